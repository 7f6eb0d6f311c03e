#include "theme.h"

#include <QFontMetrics>

#include <QStringList>

namespace shell {

QFont windowFont() {
    QFont font;
    font.setFamilies({QStringLiteral("SimSun"), QStringLiteral("宋体"),
                      QStringLiteral("AR PL UMing CN"), QStringLiteral("AR PL UMing TW"),
                      QStringLiteral("Noto Serif CJK SC"), QStringLiteral("serif")});
    font.setPixelSize(12);
    return font;
}

QFont clockFont() {
    QFont font;
    font.setFamilies({QStringLiteral("Terminal"), QStringLiteral("DejaVu Sans Mono"),
                      QStringLiteral("Liberation Mono"), QStringLiteral("monospace")});
    font.setStyleHint(QFont::TypeWriter);
    font.setPixelSize(16);
    font.setBold(true);
    return font;
}

// A 12-hour time with its marker ("下午 9:05:07", "9:05:07 PM") is wider than the panel
// at the clock's own size: it steps down until the whole time fits.
QFont clockFontFitting(const QString &text, int width) {
    QFont font = clockFont();
    while (font.pixelSize() > 8 && QFontMetrics(font).horizontalAdvance(text) > width)
        font.setPixelSize(font.pixelSize() - 1);
    return font;
}

} // namespace shell
