#pragma once

#include "calculator.h"
#include "clockformat.h"
#include "keymap.h"
#include "ports.h"
#include "scriptworker.h"
#include "updatelibrary.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>

namespace shell {

class DisplayEdit;

// What the window takes from outside: the web host, the update entry point, the clock.
struct TForm1Options {
    QString webHost; // of the banner page and the update list; the program's own is set at build time
    BeginUpdateFunction beginUpdate = nullptr; // nullptr: libupdate.so's, loaded at the tick
    bool banner = true;
    std::function<QTime()> now = [] { return QTime::currentTime(); };
    TimeFormat timeFormat = timeFormatOf(QLocale::system());
};

// The main window: display, keypad, expression-calculator button, clock panel and banner.
// It holds the calculator and is its display; the voice comes from outside.
class TForm1 : public QWidget, public engine::Display {
    Q_OBJECT
public:
    explicit TForm1(engine::Voice &voice, TForm1Options options = {}, QWidget *parent = nullptr);
    ~TForm1() override;

    // engine::Display
    QString text() const override;
    void setText(const QString &text) override;

    engine::Calculator &calculator() { return calculator_; }
    QPushButton *keypadButton(int index) const { return keypad_[std::size_t(index)]; }

    QWidget *RzPanel1 = nullptr;
    DisplayEdit *RzNumericEdit1 = nullptr;
    QPushButton *BitBtn1 = nullptr;
    QLabel *rzpnl1 = nullptr;
    QWidget *bannerArea = nullptr;
    QPointer<QWidget> WebBrowser1; // the web view, once the banner page has answered, until its page ends
    QTimer *tmr1 = nullptr;
    QTimer *tmr3 = nullptr;

    static constexpr int kClientWidth = 260;
    static constexpr int kClientHeight = 300;

signals:
    // The window has been painted for the first time: what the first look does not need
    // starts from here.
    void firstPainted();
    // The banner's fate is decided: a web view, or a plain panel for good.
    void bannerSettled(bool shown);

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildPanel();
    void buildDisplay();
    void buildKeypad();
    void buildSideControls();
    void onKeypadClicked(int index);
    void RzNumericEdit1KeyUp(const engine::KeyRelease &key);
    void BitBtn1Click();
    void FormCreate();
    void afterFirstPaint();
    void startBanner();
    void tmr1Timer();
    void tmr3Timer();
    void startTimers();
    QTimer *makeTimer(const QString &name, int intervalMs, std::function<void()> handler);

    TForm1Options options_;
    engine::Voice &voice_;
    engine::Calculator calculator_;
    std::array<QPushButton *, 20> keypad_{};
    std::unique_ptr<expression::ScriptWorker> scriptWorker_;
};

// The window's icon at every size it ships.
QIcon programIcon();

// Gives a control its accessible name from the names table, by its object name.
void nameForScreenReaders(QWidget *control);

} // namespace shell
