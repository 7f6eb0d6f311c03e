#pragma once

#include <QColor>
#include <QFont>

namespace shell {

// Fonts chosen by family lists: the first one installed wins.
QFont windowFont();  // a Song/Ming style CJK face, 12 px
QFont clockFont();   // a bold monospace face, 16 px
// The clock's face at the largest size (down to 8 px) at which `text` fits in `width`.
QFont clockFontFitting(const QString &text, int width);

inline const QColor kCream(255, 251, 240);

} // namespace shell
