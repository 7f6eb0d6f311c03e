#include "tform1.h"

#include "bannerprobe.h"
#include "clockpanel.h"
#include "displayaccessible.h"
#include "displayedit.h"
#include "fieldaccessible.h"
#include "errorreport.h"
#include "keymap.h"
#include "remotebanner.h"
#include "tform2.h"
#include "keypad.h"
#include "numbertext.h"
#include "theme.h"
#include "updatelibrary.h"
#include "webaddresses.h"

#include <QAccessibleWidget>
#include <QApplication>
#include <QCloseEvent>
#include <QImageReader>
#include <QLocale>
#include <QPainter>
#include <QScreen>

#include <cstdio>

namespace shell {
namespace {

// The 18 x 21 picture on the expression-calculator button: a small sheet with "f(x)".
QIcon expressionButtonPicture() {
    QPixmap picture(18, 21);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QColor(60, 90, 120));
    painter.setBrush(QColor(255, 251, 240));
    painter.drawRoundedRect(QRectF(1.5, 1.5, 15, 18), 2, 2);
    QFont font;
    font.setPixelSize(8);
    font.setBold(true);
    painter.setFont(font);
    painter.drawText(QRect(1, 2, 16, 17), Qt::AlignCenter, QStringLiteral("f(x)"));
    return QIcon(picture);
}

} // namespace

// Screen readers announce a top-level window by its frame role and title; Qt gives a plain
// widget window the role of a client area, whose title nothing reads.
QAccessibleInterface *mainWindowAsFrame(const QString &className, QObject *object) {
    if (className == QLatin1String("shell::TForm1") && object && object->isWidgetType())
        return new QAccessibleWidget(static_cast<QWidget *>(object), QAccessible::Window);
    return nullptr;
}

void nameForScreenReaders(QWidget *control) {
    control->setAccessibleName(QString::fromUtf8(engine::accessibleNameOf(control->objectName().toStdString())));
}

// Read as PNG by name: a reader left to tell the format asks every image plugin first,
// which loads them all (and the SVG and JPEG libraries) before the window can show.
QIcon programIcon() {
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 128, 256}) {
        QImageReader reader(QStringLiteral(":/icons/tessarin-%1.png").arg(size), "png");
        reader.setAutoDetectImageFormat(false);
        const QImage image = reader.read();
        if (!image.isNull())
            icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}

TForm1::TForm1(engine::Voice &voice, TForm1Options options, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      options_(std::move(options)), voice_(voice),
      calculator_(*this, voice, engine::SystemDecimalSeparator()) {
    static const bool factoriesInstalled = (QAccessible::installFactory(&mainWindowAsFrame),
                                            QAccessible::installFactory(&DisplayAccessible::factory),
                                            QAccessible::installFactory(&FieldAccessible::factory), true);
    (void)factoriesInstalled;
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Tessarin"));
    setFont(windowFont());
    setFixedSize(kClientWidth, kClientHeight);
    buildPanel();
    buildDisplay();
    buildKeypad();
    buildSideControls();
    startTimers();
    FormCreate();
    if (QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    RzNumericEdit1->setFocus();
}

TForm1::~TForm1() = default;

void TForm1::buildPanel() {
    RzPanel1 = new QWidget(this);
    RzPanel1->setObjectName(QStringLiteral("RzPanel1"));
    RzPanel1->setGeometry(0, 0, kClientWidth, kClientHeight);
    RzPanel1->setAutoFillBackground(true);
    QPalette palette = RzPanel1->palette();
    palette.setColor(QPalette::Window, kCream);
    RzPanel1->setPalette(palette);
    nameForScreenReaders(RzPanel1);
}

void TForm1::buildDisplay() {
    RzNumericEdit1 = new DisplayEdit(RzPanel1);
    RzNumericEdit1->setObjectName(QStringLiteral("RzNumericEdit1"));
    RzNumericEdit1->setGeometry(12, 11, 233, 20);
    RzNumericEdit1->setFont(windowFont());
    QPalette palette = RzNumericEdit1->palette();
    palette.setColor(QPalette::Base, palette.color(QPalette::ToolTipBase));
    palette.setColor(QPalette::Text, palette.color(QPalette::WindowText));
    RzNumericEdit1->setPalette(palette);
    RzNumericEdit1->setText(QStringLiteral("0"));
    nameForScreenReaders(RzNumericEdit1);
    connect(RzNumericEdit1, &DisplayEdit::keyReleased, this,
            guarded([this](const engine::KeyRelease &key) { RzNumericEdit1KeyUp(key); }));
}

void TForm1::buildKeypad() {
    for (std::size_t i = 0; i < engine::kKeypad.size(); ++i) {
        const engine::KeypadButton &key = engine::kKeypad[i];
        auto *button = new QPushButton(QString::fromUtf8(key.caption), RzPanel1);
        button->setObjectName(QString::fromLatin1(key.name));
        button->setGeometry(engine::kKeypadColumns[std::size_t(key.column)],
                            engine::kKeypadRows[std::size_t(key.row)], engine::kKeypadButtonWidth,
                            engine::kKeypadButtonHeight);
        button->setFocusPolicy(Qt::NoFocus);
        button->setAccessibleName(QString::fromUtf8(key.accessibleName));
        connect(button, &QPushButton::clicked, this,
                guarded([this, i](bool) { onKeypadClicked(int(i)); }));
        keypad_[i] = button;
    }
}

void TForm1::buildSideControls() {
    BitBtn1 = new QPushButton(expressionButtonPicture(), QStringLiteral("表达式计算器"), RzPanel1);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setGeometry(11, 192, 137, 33);
    BitBtn1->setIconSize(QSize(18, 21));
    // Reached from the display by Tab, so that the keyboard alone opens the expression
    // window: Space or Enter on it, as on a dialog's button.
    BitBtn1->setFocusPolicy(Qt::StrongFocus);
    BitBtn1->setAutoDefault(true);
    nameForScreenReaders(BitBtn1);
    connect(BitBtn1, &QPushButton::clicked, this, guarded([this](bool) { BitBtn1Click(); }));

    rzpnl1 = new ClockPanel(RzPanel1);
    rzpnl1->setObjectName(QStringLiteral("rzpnl1"));
    rzpnl1->setGeometry(153, 192, 92, 33);
    rzpnl1->setAlignment(Qt::AlignCenter);
    rzpnl1->setFont(clockFont());
    rzpnl1->setLayoutDirection(Qt::LeftToRight);
    rzpnl1->setAccessibleDescription(QStringLiteral("时钟")); // its name is the time it shows

    bannerArea = new QWidget(RzPanel1);
    bannerArea->setObjectName(QStringLiteral("bannerArea"));
    bannerArea->setGeometry(4, 231, 250, 60);
    nameForScreenReaders(bannerArea);
}

QString TForm1::text() const { return RzNumericEdit1->text(); }

// The value reaches screen readers as the display's text; a description repeating it made
// "where am I" say it twice.
void TForm1::setText(const QString &text) { RzNumericEdit1->setText(text); }

void TForm1::onKeypadClicked(int index) {
    const engine::KeypadButton &key = engine::kKeypad[std::size_t(index)];
    switch (key.action) {
    case engine::KeyAction::Digit:
        calculator_.paly1_click(keypad_[std::size_t(index)]->text()); // the caption, as it reads now
        break;
    case engine::KeyAction::Point:
        calculator_.paly1_click(QString::fromUtf8(key.argument));
        break;
    case engine::KeyAction::Operator:
        calculator_.paly2_click(QString::fromUtf8(key.argument));
        break;
    case engine::KeyAction::FullReset:
        calculator_.paly3_click(QString::fromUtf8(key.argument));
        break;
    case engine::KeyAction::DisplayReset:
        calculator_.paly4_click(QString::fromUtf8(key.argument));
        break;
    case engine::KeyAction::Sign:
        calculator_.SpeedButton8Click();
        break;
    case engine::KeyAction::Backspace:
        calculator_.SpeedButton16Click();
        break;
    }
}

void TForm1::RzNumericEdit1KeyUp(const engine::KeyRelease &key) {
    engine::RzNumericEdit1KeyUp(calculator_, engine::virtualKeyFrom(key));
}

void TForm1::startTimers() {
    tmr1 = makeTimer(QStringLiteral("tmr1"), 1000, [this] { tmr1Timer(); });
    tmr3 = makeTimer(QStringLiteral("tmr3"), 5000, [this] { tmr3Timer(); });
}

QTimer *TForm1::makeTimer(const QString &name, int intervalMs, std::function<void()> handler) {
    auto *timer = new QTimer(this);
    timer->setObjectName(name);
    timer->setInterval(intervalMs);
    timer->setTimerType(Qt::PreciseTimer); // coarse timers may fire 5 % early
    connect(timer, &QTimer::timeout, this, guarded(std::move(handler)));
    timer->start();
    return timer;
}

// The banner, like the voice, waits for the first paint.
void TForm1::FormCreate() {
    RzPanel1->installEventFilter(this);
}

bool TForm1::eventFilter(QObject *watched, QEvent *event) {
    if (watched == RzPanel1 && event->type() == QEvent::Paint) {
        RzPanel1->removeEventFilter(this);
        QTimer::singleShot(0, this, &TForm1::afterFirstPaint); // once the picture is on the screen
    }
    return QWidget::eventFilter(watched, event);
}

// The icon too: desktops take a window's icon whenever it is set, and its seven sizes take
// a while to decode.
void TForm1::afterFirstPaint() {
    if (QApplication::windowIcon().isNull())
        QApplication::setWindowIcon(programIcon()); // this window's and every later one's
    emit firstPainted();
    if (options_.banner)
        startBanner();
}

// The web engine only once the page is known to answer: otherwise the area stays a plain
// panel and no browser process is ever started.
void TForm1::startBanner() {
    const QString blocked = bannerBlockedReason();
    if (!blocked.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(blocked));
        return;
    }
    auto *probe = new BannerProbe(this);
    connect(probe, &BannerProbe::answered, this, [this, probe](bool answers) {
        probe->deleteLater();
        if (answers)
            WebBrowser1 = new RemoteBanner(bannerArea, QCoreApplication::applicationDirPath() +
                                                           QStringLiteral("/tessarin-banner"),
                                           bannerAddress(options_.webHost));
        emit bannerSettled(WebBrowser1 != nullptr);
    });
    probe->start(bannerAddress(options_.webHost), 3000);
}

void TForm1::tmr1Timer() {
    const QString time = formatLongTime(options_.now(), options_.timeFormat);
    rzpnl1->setFont(clockFontFitting(time, rzpnl1->contentsRect().width()));
    rzpnl1->setText(time);
}

void TForm1::tmr3Timer() {
    tmr3->stop();
    BeginUpdateFunction beginUpdate = options_.beginUpdate;
    if (!beginUpdate)
        beginUpdate = loadBeginUpdate(QCoreApplication::applicationDirPath());
    if (beginUpdate)
        beginUpdate(updateListAddress(options_.webHost).toUtf8().constData(), 1);
}

void TForm1::BitBtn1Click() {
    if (!scriptWorker_) // the script engine's process starts with the first expression window
        scriptWorker_ = std::make_unique<expression::ScriptWorker>();
    // Back on the display, where the keypad works: left on the button, a user typing on
    // would find the keys silent, and Enter opening the window again.
    expression::openExpressionWindow(this, *scriptWorker_, &voice_, RzNumericEdit1);
}

// Closing while a readout or a box waits: end those waits so the handlers under them
// unwind before the window goes away.
void TForm1::closeEvent(QCloseEvent *event) {
    voice_.abortWaits();
    if (QWidget *modal = QApplication::activeModalWidget())
        modal->close();
    QWidget::closeEvent(event);
}

} // namespace shell
