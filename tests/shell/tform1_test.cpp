/*
 * Drives the calculator's main window with Qt mouse and key events and compares what it shows and
 * announces with expected values, then checks the text that its display and the expression fields
 * give to screen readers. Window tests follow one path: the fixture shows an active window, clicks
 * or keys go in, and the result is read from the display text and from the voice's recorded
 * prompts. A click or key returns only when its readout or modal window has ended, so whatever
 * must happen in the meantime is put on a timer beforehand. Accessible factories, the update
 * handler and translators belong to the whole process, so tests that change them put them back.
 */
#include "displayaccessible.h"
#include "displayedit.h"
#include "fieldaccessible.h"
#include "pumpingvoice.h"
#include "tform1.h"
#include "translations.h"

#include <QAccessible>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QDialog>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <QTranslator>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <functional>
#include <map>
#include <vector>
#include <memory>

using shell::TForm1;

namespace {

// The window without its network side: no banner, and an update entry point that does
// nothing (the update timer and the banner have tests of their own).
shell::TForm1Options quietOptions() {
    shell::TForm1Options options;
    options.banner = false;
    options.beginUpdate = [](const char *, int) {};
    return options;
}

// Gives each test a window and a voice of its own, so the calculator starts at 0 and the prompt
// list starts empty. The helpers act on that window and return when the action is over, which lets
// a test check the result on the next line.
class MainWindowTest : public ::testing::Test {
protected:
    // Waits for the window to become active because the keyboard focus exists only in an active
    // window, and key() sends its events to the focus widget. If the wait fails, the fatal
    // assertion keeps the test body from running.
    void SetUp() override {
        form = std::make_unique<TForm1>(voice, quietOptions());
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    }

    // Looks the child up by object name and gives null when no push button has it. click() uses
    // the result unchecked, so it needs a name that exists.
    QPushButton *button(const char *name) const {
        return form->findChild<QPushButton *>(QString::fromLatin1(name));
    }
    // Sends a real press and release at the button's centre, so the focus policy takes part as it
    // does for a user; QPushButton::click() would bypass it.
    void click(const char *name) { QTest::mouseClick(button(name), Qt::LeftButton); }
    QString shown() const { return form->RzNumericEdit1->text(); }
    // Does `act` once, from the wait for the first `prompt`: inside the readout, however
    // late a busy machine runs timers.
    void duringPrompt(const QString &prompt, std::function<void()> act) {
        // As a child of the window, the timer goes away with it if the prompt is not spoken.
        auto *poll = new QTimer(form.get());
        QObject::connect(poll, &QTimer::timeout, poll, [this, poll, prompt, act] {
            // The whole list is searched, so a prompt recorded before this call would set `act`
            // off at the first poll. Callers choose one that the coming action speaks for the
            // first time, such as "等于".
            if (!voice.prompts.contains(prompt))
                return;
            // Stopped before act() and not after it: `act` clicks or types, which starts prompts
            // that run events again, and a timer still running would call `act` a second time from
            // inside itself.
            poll->stop();
            poll->deleteLater();
            act();
        });
        // An interval of zero fires whenever the event loop has nothing else to do, so the poll
        // sees the prompt while its wait is still running.
        poll->start(0);
    }

    // Keys go where the keyboard focus is, as a real keyboard's do.
    void key(int qtKey, Qt::KeyboardModifiers modifiers = Qt::KeypadModifier) {
        // The fallback to the window covers the case of no focus widget, where keyClick would have
        // no target. Because of this routing, a test that moves the focus to the expression button
        // also moves where the following keys arrive.
        QWidget *target = QApplication::focusWidget();
        QTest::keyClick(target ? target : form.get(), Qt::Key(qtKey), modifiers);
    }

    // Runs `onBox` on the error box as soon as it is shown.
    template <typename F> void whenErrorBoxShows(F onBox) {
        // Must be called before the click that causes the error, since that click does not return
        // until the box is closed. The poll looks every 10 ms from within the box's own event loop
        // and sets itself again only while no message box is the active modal widget, so `onBox`
        // runs once. `onBox` has to close the box or the window, or the click would go on waiting.
        auto poll = std::make_shared<std::function<void()>>();
        *poll = [onBox, poll] {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget()))
                onBox(box);
            else
                QTimer::singleShot(10, *poll);
        };
        QTimer::singleShot(10, *poll);
    }

    // Declared before the window, so it is destroyed after it: the window is built on this object
    // and the tests go on using it afterwards, reading prompts and changing promptMs.
    PumpingVoice voice;
    std::unique_ptr<TForm1> form;
};

TEST_F(MainWindowTest, StartsWithItsLayoutAndTheFocusOnTheDisplay) {
    // These are the values before any input. The geometry is fixed in pixels, and equal minimum
    // and maximum sizes are what stop the user from resizing the window.
    EXPECT_EQ(form->windowTitle(), "Tessarin");
    EXPECT_EQ(form->size(), QSize(260, 300));
    EXPECT_EQ(form->minimumSize(), form->maximumSize()); // cannot be resized
    EXPECT_FALSE(form->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_EQ(shown(), "0");
    EXPECT_TRUE(form->RzNumericEdit1->isReadOnly());
    EXPECT_TRUE(form->RzNumericEdit1->alignment() & Qt::AlignRight);
    EXPECT_EQ(QApplication::focusWidget(), form->RzNumericEdit1);
    EXPECT_TRUE(form->rzpnl1->text().isEmpty());
    EXPECT_EQ(form->RzNumericEdit1->geometry(), QRect(12, 11, 233, 20));
    EXPECT_EQ(form->BitBtn1->geometry(), QRect(11, 192, 137, 33));
    EXPECT_EQ(form->rzpnl1->geometry(), QRect(153, 192, 92, 33));
    EXPECT_EQ(form->bannerArea->geometry(), QRect(4, 231, 250, 60));
    EXPECT_EQ(form->BitBtn1->iconSize(), QSize(18, 21));
    // The icon follows the first paint.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !form->windowIcon().isNull(); }, 5000));
}

// One row of the keypad table. The prompt is what the voice records, which need not match the
// caption: the point button records "10".
struct ButtonCase {
    const char *name;
    QRect geometry;
    const char *prompt;
    const char *display; // from the start state
};

// What the first look does not need (the voice's sound server, the banner) starts from
// firstPainted: once, only after the window has been painted.
TEST(MainWindowStart, TellsOnceThatItHasBeenPainted) {
    PumpingVoice voice;
    TForm1 form(voice, quietOptions());
    bool painted = false;
    std::vector<bool> paintedAtSignal;
    // Watches the panel without interfering: it notes that a paint event came and returns false,
    // so the panel still gets the event and paints itself.
    struct PaintWatch : QObject {
        bool *painted;
        explicit PaintWatch(bool *p) : painted(p) {}
        bool eventFilter(QObject *, QEvent *event) override {
            if (event->type() == QEvent::Paint)
                *painted = true;
            return false;
        }
    } watch(&painted);
    form.RzPanel1->installEventFilter(&watch);
    // Stores the state of the flag at the moment of the signal, so one list tells both how often
    // the signal came and whether painting had come first.
    QObject::connect(&form, &TForm1::firstPainted, [&] { paintedAtSignal.push_back(painted); });
    QTest::qWait(100);
    EXPECT_TRUE(paintedAtSignal.empty()); // not before it shows
    form.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !paintedAtSignal.empty(); }, 10000));
    // Gives the window two more reasons to paint, an update and a hide followed by a show. A
    // signal tied to each paint would add entries to the list, which must still hold a single true
    // after the wait.
    form.RzPanel1->update();
    form.hide();
    form.show();
    QTest::qWait(300);
    EXPECT_EQ(paintedAtSignal, std::vector<bool>{true});
    EXPECT_EQ(form.windowIcon().availableSizes().size(), 7); // set once painted
}

TEST_F(MainWindowTest, EveryKeypadButtonSitsInPlaceAnnouncesAndActs) {
    const ButtonCase cases[] = {
        {"SpeedButton1", {12, 36, 41, 33}, "1", "1"},
        {"SpeedButton5", {59, 36, 41, 33}, "2", "2"},
        {"SpeedButton9", {106, 36, 41, 33}, "3", "3"},
        {"SpeedButton13", {157, 36, 41, 33}, "清除", "0"},
        {"SpeedButton17", {204, 36, 41, 33}, "归零", "0"},
        {"SpeedButton2", {12, 75, 41, 33}, "4", "4"},
        {"SpeedButton6", {59, 75, 41, 33}, "5", "5"},
        {"SpeedButton10", {106, 75, 41, 33}, "6", "6"},
        {"SpeedButton14", {157, 75, 41, 33}, "加", "0"},
        {"SpeedButton18", {204, 75, 41, 33}, "减", "0"},
        {"SpeedButton3", {12, 114, 41, 33}, "7", "7"},
        {"SpeedButton7", {59, 114, 41, 33}, "8", "8"},
        {"SpeedButton11", {106, 114, 41, 33}, "9", "9"},
        {"SpeedButton15", {157, 114, 41, 33}, "乘", "0"},
        {"SpeedButton19", {204, 114, 41, 33}, "除", "0"},
        {"SpeedButton4", {12, 153, 41, 33}, "0", "0"},
        {"SpeedButton8", {59, 153, 41, 33}, "负", "-0"},
        {"SpeedButton12", {106, 153, 41, 33}, "10", "0."},
        {"SpeedButton16", {157, 153, 41, 33}, "退位", "0"},
        {"SpeedButton20", {204, 153, 41, 33}, "等于", "0"},
    };
    for (const ButtonCase &c : cases) {
        SCOPED_TRACE(c.name);
        // A new window for each row, because the expected display holds only from the start state:
        // after the row for 1, a click on 2 in the same window would not give "2". The voice is
        // shared, so its list is cleared before the click.
        TForm1 fresh(voice, quietOptions());
        voice.prompts.clear();
        auto *b = fresh.findChild<QPushButton *>(QString::fromLatin1(c.name));
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->geometry(), c.geometry);
        EXPECT_EQ(b->focusPolicy(), Qt::NoFocus);
        EXPECT_FALSE(b->accessibleName().isEmpty());
        b->click();
        // Compares the whole list, so a second prompt fails as well as a wrong one. The operators
        // and "等于" leave "0" on the display, the sign button turns it into "-0", and the point
        // button gives "0.".
        EXPECT_EQ(voice.prompts, QStringList({QString::fromUtf8(c.prompt)}));
        EXPECT_EQ(fresh.RzNumericEdit1->text(), QString::fromUtf8(c.display));
    }
}

TEST_F(MainWindowTest, ButtonCaptionsAreTheKeypadCharacters) {
    // The captions are the full-width forms of the point, plus and minus and the multiplication
    // sign, not their ASCII look-alikes. Only the slash in the sign button's caption is ASCII.
    EXPECT_EQ(button("SpeedButton12")->text(), QString(QChar(0xFF0E)));
    EXPECT_EQ(button("SpeedButton14")->text(), QString(QChar(0xFF0B)));
    EXPECT_EQ(button("SpeedButton15")->text(), QString(QChar(0x00D7)));
    EXPECT_EQ(button("SpeedButton8")->text(), QString(QChar(0xFF0B)) + "/" + QChar(0xFF0D));
}

TEST_F(MainWindowTest, DigitButtonPassesItsCaptionAsItReadsAtTheClick) {
    // The 7 button is given the caption 9 and must then enter 9. The digit therefore comes from
    // the caption at the time of the click, so changing a digit button's text changes what it
    // enters.
    button("SpeedButton3")->setText("9");
    click("SpeedButton3");
    EXPECT_EQ(shown(), "9");
}

TEST_F(MainWindowTest, ChainedClicksComputeAndReadOut) {
    // The clicks are 2 + 3 × 4 =. Operators work from left to right, so the sum 5 is formed first
    // and then multiplied, giving 20; with precedence it would be 14. The result is read out digit
    // by digit after "等于", which gives the last three prompts.
    for (const char *name : {"SpeedButton5", "SpeedButton14", "SpeedButton9", "SpeedButton15",
                             "SpeedButton2", "SpeedButton20"})
        click(name);
    EXPECT_EQ(shown(), "20");
    EXPECT_EQ(voice.prompts.mid(voice.prompts.size() - 3), QStringList({"等于", "2", "0"}));
}

TEST_F(MainWindowTest, KeypadClicksNeverMoveTheFocus) {
    for (int i = 0; i < 20; ++i)
        QTest::mouseClick(form->keypadButton(i), Qt::LeftButton);
    EXPECT_EQ(QApplication::focusWidget(), form->RzNumericEdit1);
}

TEST_F(MainWindowTest, KeypadKeysDriveTheCalculatorOnRelease) {
    // The keys are 7 + 3, then C, 2 and Enter. C drops only the entry 3 and keeps the waiting 7 +,
    // so the result is 7 + 2 = 9; had it cleared the sum too, the display would show 2.
    key(Qt::Key_7);
    key(Qt::Key_Plus);
    key(Qt::Key_3);
    key(Qt::Key_C, Qt::ShiftModifier);
    key(Qt::Key_2);
    key(Qt::Key_Enter);
    EXPECT_EQ(shown(), "9");
    EXPECT_TRUE(voice.prompts.contains("清除"));
    // After a result, the point starts a new number, "0.", instead of being added to the 9. D then
    // resets the calculator and announces it.
    key(Qt::Key_Period);
    EXPECT_EQ(shown(), "0.");
    key(Qt::Key_D);
    EXPECT_EQ(shown(), "0");
    EXPECT_EQ(voice.prompts.last(), "归零");
}

TEST_F(MainWindowTest, OnlyTheFinalReleaseOfAHeldKeyActs) {
    auto *display = form->RzNumericEdit1;
    // Imitates a held key whose repeats arrive as pairs of release and press. Only the first press
    // has no repeat flag, and each release in the loop has one, so nothing may be entered yet; the
    // last release, without the flag, enters a single 5.
    for (int i = 0; i < 5; ++i) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_5, Qt::KeypadModifier, "5", i > 0);
        QApplication::sendEvent(display, &press);
        QKeyEvent repeatRelease(QEvent::KeyRelease, Qt::Key_5, Qt::KeypadModifier, "5", true);
        QApplication::sendEvent(display, &repeatRelease);
    }
    EXPECT_EQ(shown(), "0");
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_5, Qt::KeypadModifier, "5", false);
    QApplication::sendEvent(display, &release);
    EXPECT_EQ(shown(), "5");
    EXPECT_EQ(voice.prompts, QStringList({"5"}));
}

// A key event as X11 and Wayland deliver it: keysym and XKB keycode, and on Wayland no
// keypad modifier.
void sendNative(QWidget *target, QEvent::Type type, int qtKey, quint32 keysym, quint32 scanCode) {
    // QKeyEvent takes the scan code before the virtual key, the reverse of this helper's
    // parameters. The modifiers stay empty on purpose, so the window can tell a keypad key only by
    // its native codes.
    QKeyEvent event(type, qtKey, Qt::NoModifier, scanCode, keysym, 0);
    QApplication::sendEvent(target, &event);
}

TEST_F(MainWindowTest, KeypadKeysWorkAsWaylandDeliversThem) {
    struct {
        int qtKey;
        quint32 keysym, scanCode;
    } const keys[] = {
        {Qt::Key_1, 0xffb1, 87}, {Qt::Key_Period, 0xffae, 91}, {Qt::Key_5, 0xffb5, 84},
        {Qt::Key_Plus, 0xffab, 86}, {Qt::Key_2, 0xffb2, 88}, {Qt::Key_Enter, 0xff8d, 104},
    };
    // The sequence is 1 . 5 + 2 Enter, so 1.5 + 2 = 3.5. Press and release are both sent because a
    // release counts only after its own press.
    for (const auto &k : keys) {
        sendNative(form->RzNumericEdit1, QEvent::KeyPress, k.qtKey, k.keysym, k.scanCode);
        sendNative(form->RzNumericEdit1, QEvent::KeyRelease, k.qtKey, k.keysym, k.scanCode);
    }
    EXPECT_EQ(shown(), "3.5");
    EXPECT_EQ(voice.prompts.mid(0, 6), QStringList({"1", "10", "5", "加", "2", "等于"}));
    // The main keyboard's digits, with the same Qt key codes, still do nothing.
    sendNative(form->RzNumericEdit1, QEvent::KeyPress, Qt::Key_1, '1', 10);
    // Qt's key code and the empty modifiers are the same as for the keypad's 1 above; only the
    // keysym and the scan code differ. Deciding by Qt's key code alone would let this digit
    // through.
    sendNative(form->RzNumericEdit1, QEvent::KeyRelease, Qt::Key_1, '1', 10);
    EXPECT_EQ(shown(), "3.5");
}

TEST_F(MainWindowTest, AReleaseWhosePressWentElsewhereDoesNothing) {
    auto *display = form->RzNumericEdit1;
    key(Qt::Key_7);
    // The list is copied here so that a stray release can be shown to add nothing. Pressing 7
    // first gives Enter something to work on, and a wrongly accepted release would at least record
    // "等于".
    const QStringList before = voice.prompts;
    // Enter pressed on another window (or taken by a screen reader), released here.
    QKeyEvent enterRelease(QEvent::KeyRelease, Qt::Key_Enter, Qt::KeypadModifier);
    QApplication::sendEvent(display, &enterRelease);
    sendNative(display, QEvent::KeyRelease, Qt::Key_Return, 0xff0d, 36);
    EXPECT_EQ(voice.prompts, before);
    EXPECT_EQ(shown(), "7");
    // A press seen before the focus left does not count after it comes back.
    sendNative(display, QEvent::KeyPress, Qt::Key_Return, 0xff0d, 36);
    // Moving the focus away and back between press and release must make the window forget the
    // press. If it kept it, the release that follows would count as a whole key stroke and
    // calculate.
    form->BitBtn1->setFocus();
    display->setFocus();
    sendNative(display, QEvent::KeyRelease, Qt::Key_Return, 0xff0d, 36);
    EXPECT_EQ(voice.prompts, before);
    // A whole key press still acts.
    sendNative(display, QEvent::KeyPress, Qt::Key_Return, 0xff0d, 36);
    sendNative(display, QEvent::KeyRelease, Qt::Key_Return, 0xff0d, 36);
    // Only the first new prompt is compared, since the readout of the result may follow it.
    EXPECT_EQ(voice.prompts.mid(before.size(), 1), QStringList({"等于"}));
}

TEST_F(MainWindowTest, NumLockOffAndMainKeyboardKeysDoNothing) {
    key(Qt::Key_Clear);                    // keypad 5, Num Lock off
    key(Qt::Key_Delete);                   // keypad point, Num Lock off
    key(Qt::Key_5, Qt::NoModifier);        // main keyboard
    key(Qt::Key_Backspace, Qt::NoModifier);
    key(Qt::Key_Escape, Qt::NoModifier);
    EXPECT_EQ(shown(), "0");
    EXPECT_TRUE(voice.prompts.isEmpty());
    // Uses the keypad modifier, like Num Lock's own keys above, and shows that the silence so far
    // was due to the keys and not to a window that receives nothing.
    key(Qt::Key_Plus); // the operators still work
    EXPECT_EQ(voice.prompts, QStringList({"加"}));
}

// Pressed and let go off the button: no window opens, and the button keeps the focus.
TEST_F(MainWindowTest, KeysDoNothingAfterTheExpressionButtonTookTheFocus) {
    click("SpeedButton1");
    click("SpeedButton5");
    click("SpeedButton12");
    click("SpeedButton6");
    QTest::mousePress(form->BitBtn1, Qt::LeftButton);
    // Letting go at (-5, -5), outside the button, cancels the click, while the press alone has
    // already moved the focus. The display shows 12.5 at this point and the 9 typed next goes to
    // the button, so it must not change.
    QTest::mouseRelease(form->BitBtn1, Qt::LeftButton, {}, QPoint(-5, -5));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(QApplication::focusWidget(), form->BitBtn1);
    key(Qt::Key_9);
    EXPECT_EQ(shown(), "12.5");
    QTest::mouseClick(form->RzNumericEdit1, Qt::LeftButton);
    EXPECT_EQ(QApplication::focusWidget(), form->RzNumericEdit1);
    EXPECT_EQ(shown(), "12.5");
    // Giving the display the focus by mouse keeps the entry open: the 9 is added to 12.5 and does
    // not start a new number.
    key(Qt::Key_9);
    EXPECT_EQ(shown(), "12.59");
}

// The keyboard alone: Tab and Shift+Tab between the display and the expression button,
// Space or Enter on the button opens the expression window, and back on the display the
// keys act again.
TEST_F(MainWindowTest, TheKeyboardAloneReachesTheExpressionWindowAndComesBack) {
    key(Qt::Key_4);
    for (const int opener : {int(Qt::Key_Space), int(Qt::Key_Return), int(Qt::Key_Enter)}) {
        key(Qt::Key_Tab, Qt::NoModifier);
        ASSERT_EQ(QApplication::focusWidget(), form->BitBtn1);
        bool opened = false;
        // The opener key does not return while the modal window is open, so the window has to be
        // closed from a timer set beforehand. The timer runs inside that call, which is why it can
        // refer to locals of the loop.
        QTimer::singleShot(50, [&] {
            if (auto *window = qobject_cast<QDialog *>(QApplication::activeModalWidget())) {
                opened = window->windowTitle() == "表达式计算器";
                window->close();
            }
        });
        key(opener, Qt::NoModifier);
        EXPECT_TRUE(opened) << opener;
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
        EXPECT_EQ(QApplication::focusWidget(), form->RzNumericEdit1) << opener; // back by itself
    }
    // The 4 entered before the loop has survived three visits to the expression window, so a 2 now
    // makes 42.
    key(Qt::Key_2);
    EXPECT_EQ(shown(), "42");
    key(Qt::Key_Tab, Qt::NoModifier);
    key(Qt::Key_Tab, Qt::NoModifier); // round to the display again
    EXPECT_EQ(QApplication::focusWidget(), form->RzNumericEdit1);
}

TEST_F(MainWindowTest, AnErrorShowsTheBoxAndTheCalculatorGoesOn) {
    // The clicks are 8 - 10 =, which leaves -2 on the display. The sign button puts a minus in
    // front of the text instead of toggling it, so the next click makes "--2", which is no number
    // and brings up the error box.
    for (const char *name : {"SpeedButton7", "SpeedButton18", "SpeedButton1", "SpeedButton4",
                             "SpeedButton20"})
        click(name);
    ASSERT_EQ(shown(), "-2");
    QString title, text;
    whenErrorBoxShows([&](QMessageBox *box) {
        title = box->windowTitle();
        text = box->text();
        box->close();
    });
    click("SpeedButton8");
    EXPECT_EQ(title, "Tessarin");
    EXPECT_EQ(text, "'--2' is not a valid floating point value.");
    // The invalid text stays on the display after the box is closed. Resetting with "归零" is what
    // lets the next digit start cleanly at 5.
    EXPECT_EQ(shown(), "--2");
    click("SpeedButton17");
    click("SpeedButton6");
    EXPECT_EQ(shown(), "5");
}

TEST_F(MainWindowTest, ClickDuringTheReadoutRunsInsideIt) {
    for (const char *name : {"SpeedButton1", "SpeedButton5", "SpeedButton14", "SpeedButton9"})
        click(name);
    // The sum is 12 + 3 = 15, and the 7 is clicked while "等于" is being spoken. The click is
    // handled to its end inside the readout, so "7" is recorded next; the readout then goes on
    // with "1" and an empty prompt where the 5 would have come, and the display keeps the 7.
    duringPrompt("等于", [this] { click("SpeedButton3"); });
    click("SpeedButton20");
    EXPECT_EQ(shown(), "7");
    EXPECT_EQ(voice.prompts.mid(voice.prompts.indexOf("等于")),
              QStringList({"等于", "7", "1", ""}));
}

TEST_F(MainWindowTest, KeyDuringTheReadoutRunsInsideIt) {
    for (int k : {Qt::Key_4, Qt::Key_Asterisk, Qt::Key_5})
        key(k);
    // A second Enter during the readout of 4 * 5 = 20 runs completely, with "等于", "2" and "0",
    // before the first readout goes on with its own "2" and "0". That nesting gives the six
    // prompts expected below.
    duringPrompt("等于", [this] { key(Qt::Key_Enter); });
    key(Qt::Key_Enter);
    EXPECT_EQ(shown(), "20");
    EXPECT_EQ(voice.prompts.mid(voice.prompts.indexOf("等于")),
              QStringList({"等于", "等于", "2", "0", "2", "0"}));
}

TEST_F(MainWindowTest, TheNextSumTypedDuringTheReadoutCounts) {
    for (int k : {Qt::Key_1, Qt::Key_2, Qt::Key_Plus, Qt::Key_3})
        key(k);
    // Typed while the first sum is being read out: D drops 12 + 3, and 1 + 2 is left waiting with
    // 2 on the display. The first Enter must not overwrite that state when its readout ends, so
    // the second Enter gives 3 and not something based on 15.
    QTimer::singleShot(5, [this] {
        for (int k : {Qt::Key_D, Qt::Key_1, Qt::Key_Plus, Qt::Key_2})
            key(k);
    });
    key(Qt::Key_Enter);
    EXPECT_EQ(shown(), "2");
    EXPECT_TRUE(voice.prompts.contains("归零"));
    key(Qt::Key_Enter);
    EXPECT_EQ(shown(), "3");
}

TEST_F(MainWindowTest, ClosingDuringTheReadoutEndsItCleanly) {
    for (const char *name : {"SpeedButton9", "SpeedButton15", "SpeedButton9"})
        click(name);
    // With prompts this long, the close at 20 ms falls within the readout that the next click
    // starts, and the click has to come back from a window that is already hidden.
    voice.promptMs = 200;
    QTimer::singleShot(20, [this] { form->close(); });
    click("SpeedButton20");
    EXPECT_FALSE(form->isVisible());
    EXPECT_LT(voice.prompts.size(), 8); // the readout did not go on
    // Destroys the window here, after the readout has returned and while the voice still exists,
    // so that trouble in the destructor shows up in this test.
    form.reset();
}

TEST_F(MainWindowTest, ClosingWhileTheErrorBoxWaitsEndsCleanly) {
    for (const char *name : {"SpeedButton7", "SpeedButton18", "SpeedButton1", "SpeedButton4",
                             "SpeedButton20"})
        click(name);
    // The box itself is left alone and only the window is closed. That has to end the box as well,
    // or the click below would not return.
    whenErrorBoxShows([this](QMessageBox *) { form->close(); });
    click("SpeedButton8");
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    form.reset();
}

TEST_F(MainWindowTest, ExpressionButtonOpensAModalWindowAndTheDisplayHasTheFocusAfter) {
    QString title;
    bool keypadBlocked = false;
    QTimer::singleShot(50, [&] {
        QWidget *modal = QApplication::activeModalWidget();
        ASSERT_NE(modal, nullptr);
        title = modal->windowTitle();
        keypadBlocked = QApplication::activeModalWidget() != form.get();
        modal->close();
    });
    QTest::mouseClick(form->BitBtn1, Qt::LeftButton);
    EXPECT_EQ(title, "表达式计算器");
    EXPECT_TRUE(keypadBlocked);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    EXPECT_EQ(QApplication::focusWidget(), form->RzNumericEdit1);
    EXPECT_FALSE(form->RzNumericEdit1->hasSelectedText());
    key(Qt::Key_7); // the keypad works at once
    EXPECT_EQ(shown(), "7");
}

// Onto the read-only display by Tab or Shift+Tab, the value is not selected: a screen
// reader would say "selected" with it, and "unselected" over the next key's prompt.
TEST_F(MainWindowTest, TabAndShiftTabOntoTheDisplaySelectNothing) {
    click("SpeedButton3");
    click("SpeedButton4");
    std::vector<QAccessible::Event> events;
    // The update handler is a plain function pointer, so the lambda cannot capture the local list
    // and reaches it through this static pointer instead.
    static std::vector<QAccessible::Event> *seen = nullptr;
    seen = &events;
    const bool wasActive = QAccessible::isActive();
    QAccessible::setActive(true); // events reach the handler only then
    QAccessible::installUpdateHandler([](QAccessibleEvent *event) {
        if (seen && event->object() && event->object()->objectName() == "RzNumericEdit1")
            seen->push_back(event->type());
    });
    for (const auto &[tab, modifiers] : {std::pair{Qt::Key_Tab, Qt::NoModifier},
                                         std::pair{Qt::Key_Backtab, Qt::ShiftModifier}}) {
        // Each round starts by going from the display to the button, and the list is cleared
        // there, so only events from the way back are counted. Tab and Shift+Tab both end on the
        // display because the two widgets are the only stops in the tab order.
        key(Qt::Key_Tab, Qt::NoModifier);
        ASSERT_EQ(QApplication::focusWidget(), form->BitBtn1);
        events.clear();
        key(tab, modifiers); // round, or back, to the display
        ASSERT_EQ(QApplication::focusWidget(), form->RzNumericEdit1) << tab;
        EXPECT_FALSE(form->RzNumericEdit1->hasSelectedText()) << tab;
        EXPECT_EQ(QAccessible::queryAccessibleInterface(form->RzNumericEdit1)->textInterface()->selectionCount(), 0);
        EXPECT_EQ(std::count(events.begin(), events.end(), QAccessible::TextSelectionChanged), 0) << tab;
    }
    // Cleared because the list is local to this test; the handler checks the pointer, so a late
    // event cannot write to a list that is gone. The handler and the active state are then
    // restored for the tests that follow.
    seen = nullptr;
    QAccessible::installUpdateHandler(nullptr);
    QAccessible::setActive(wasActive);
    key(Qt::Key_2);
    EXPECT_EQ(shown(), "702");
}

TEST(QtTranslations, GiveTheErrorBoxAChineseButton) {
    QTranslator *translator = shell::installQtTranslations(QLocale(QLocale::Chinese, QLocale::China));
    ASSERT_NE(translator, nullptr) << "qtbase_zh_CN.qm missing (qt6-translations-l10n)";
    // The box is created after the translator is installed, so that its OK button gets the
    // translated caption.
    QMessageBox box(QMessageBox::Critical, "Tessarin", "x.", QMessageBox::Ok);
    EXPECT_EQ(box.button(QMessageBox::Ok)->text(), "确定");
    // The caller owns the translator. It is taken out of the application and deleted so that later
    // tests see Qt's usual texts; a language without a translation, like the one below, gives null
    // and leaves nothing to remove.
    QCoreApplication::removeTranslator(translator);
    delete translator;
    EXPECT_EQ(shell::installQtTranslations(QLocale(QLocale::Zulu, QLocale::SouthAfrica)), nullptr);
}

TEST_F(MainWindowTest, ControlsCarryAccessibleNamesAndTheDisplayItsText) {
    // Accessible names say what a control does and are kept apart from the spoken prompts. The
    // sign button is named "正负号" but announces "负", and button 16 is named "退格" but announces
    // "退位", so changing one does not change the other.
    const std::map<std::string, std::string> names = {
        {"SpeedButton1", "1"},      {"SpeedButton13", "清除"}, {"SpeedButton17", "归零"},
        {"SpeedButton14", "加"},    {"SpeedButton18", "减"},   {"SpeedButton15", "乘"},
        {"SpeedButton19", "除"},    {"SpeedButton8", "正负号"}, {"SpeedButton12", "小数点"},
        {"SpeedButton16", "退格"},  {"SpeedButton20", "等于"}, {"BitBtn1", "表达式计算器"},
        {"RzNumericEdit1", "显示"}, {"bannerArea", "横幅广告"},
    };
    for (const auto &[object, name] : names) {
        auto *widget = form->findChild<QWidget *>(QString::fromStdString(object));
        ASSERT_NE(widget, nullptr) << object;
        QAccessibleInterface *a11y = QAccessible::queryAccessibleInterface(widget);
        EXPECT_EQ(a11y->text(QAccessible::Name).toStdString(), name) << object;
    }
    click("SpeedButton7");
    QAccessibleInterface *display = QAccessible::queryAccessibleInterface(form->RzNumericEdit1);
    ASSERT_NE(display, nullptr);
    EXPECT_EQ(display->text(QAccessible::Value), "8");
    ASSERT_NE(display->textInterface(), nullptr);
    EXPECT_EQ(display->textInterface()->text(0, display->textInterface()->characterCount()), "8");
    EXPECT_EQ(display->text(QAccessible::Description), ""); // not the value a second time
    // One run of attributes over the whole text, wherever the caret is: screen readers read
    // the value run by run, and an empty run at the caret left the display unread on focus.
    for (int offset : {0, 1}) {
        int start = -1, end = -1;
        display->textInterface()->attributes(offset, &start, &end);
        EXPECT_EQ(std::make_pair(start, end), std::make_pair(0, 1)) << offset;
    }
    EXPECT_TRUE(display->state().readOnly);
    // The window is a frame named by its title, as screen readers expect a main window.
    QAccessibleInterface *window = QAccessible::queryAccessibleInterface(form.get());
    EXPECT_EQ(window->role(), QAccessible::Window);
    EXPECT_EQ(window->text(QAccessible::Name), "Tessarin");
    // The clock's name is the time it shows, once its first tick has set one.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form->rzpnl1->text().isEmpty(); }, 10000));
    QAccessibleInterface *clock = QAccessible::queryAccessibleInterface(form->rzpnl1);
    EXPECT_EQ(clock->text(QAccessible::Name), form->rzpnl1->text());
    EXPECT_FALSE(clock->text(QAccessible::Name).isEmpty());
}

TEST(DisplayText, GivesThePieceAroundAnOffsetByBoundary) {
    // Each row gives a text, an offset and a boundary, then the expected piece with its range,
    // where end is one past the last character: in "-12.5" the point at offset 3 is 3 to 4. An
    // empty text, or an offset beyond the length such as 2 in "7", gives no piece and the range
    // -1, -1.
    const struct {
        const char *text;
        int offset;
        QAccessible::TextBoundaryType boundary;
        const char *piece;
        int start, end;
    } cases[] = {
        {"-12.5", 0, QAccessible::CharBoundary, "-", 0, 1},
        {"-12.5", 3, QAccessible::CharBoundary, ".", 3, 4},
        {"-12.5", 5, QAccessible::CharBoundary, "5", 4, 5}, // at the end: the last one
        {"-12.5", 2, QAccessible::LineBoundary, "-12.5", 0, 5},
        {"-12.5", 5, QAccessible::LineBoundary, "-12.5", 0, 5},
        {"-12.5", 0, QAccessible::NoBoundary, "-12.5", 0, 5},
        {"1e+21", 2, QAccessible::SentenceBoundary, "1e+21", 0, 5},
        {"12 34", 1, QAccessible::WordBoundary, "12", 0, 2},
        {"12 34", 4, QAccessible::WordBoundary, "34", 3, 5},
        {"", 0, QAccessible::CharBoundary, "", -1, -1},
        {"7", 2, QAccessible::LineBoundary, "", -1, -1},
    };
    for (const auto &c : cases) {
        int start = 0, end = 0;
        const QString piece = shell::pieceAt(QString::fromUtf8(c.text), c.offset, c.boundary, &start, &end);
        EXPECT_EQ(piece.toStdString(), c.piece) << c.text << " @" << c.offset;
        EXPECT_EQ(std::make_pair(start, end), std::make_pair(c.start, c.end)) << c.text << " @" << c.offset;
    }
}

// The display's text, piece by piece, as Qt's own line edit gives it to screen readers,
// for every boundary at the start, inside and at the end.
TEST(DisplayText, GivesThePiecesQtsLineEditGives) {
    using B = QAccessible::TextBoundaryType;
    const B boundaries[] = {QAccessible::CharBoundary, QAccessible::WordBoundary, QAccessible::SentenceBoundary,
                            QAccessible::LineBoundary, QAccessible::ParagraphBoundary};
    // A text added here needs rows below for the character, word and sentence at its end, and one
    // for the word at 0 if it does not begin with a word.
    const char *texts[] = {"1234.5", "除数不能为零！", "-12.5", "1E-5", "12 34", "0."};
    // Where the line edit answers nothing at the end or loops for ever (a word or sentence
    // at the end, a word at a start that is no word), the display gives the piece there.
    const struct {
        const char *text;
        B boundary;
        int offset;
        const char *piece;
        int start, end;
    } ownAnswers[] = {
        {"1234.5", QAccessible::CharBoundary, 6, "5", 5, 6},
        {"1234.5", QAccessible::WordBoundary, 6, "1234.5", 0, 6},
        {"1234.5", QAccessible::SentenceBoundary, 6, "1234.5", 0, 6},
        {"除数不能为零！", QAccessible::CharBoundary, 7, "！", 6, 7},
        {"除数不能为零！", QAccessible::WordBoundary, 0, "除数不能为零！", 0, 7},
        {"除数不能为零！", QAccessible::WordBoundary, 7, "除数不能为零！", 0, 7},
        {"除数不能为零！", QAccessible::SentenceBoundary, 7, "除数不能为零！", 0, 7},
        {"-12.5", QAccessible::CharBoundary, 5, "5", 4, 5},
        {"-12.5", QAccessible::WordBoundary, 0, "-", 0, 1},
        {"-12.5", QAccessible::WordBoundary, 5, "12.5", 1, 5},
        {"-12.5", QAccessible::SentenceBoundary, 5, "-12.5", 0, 5},
        {"1E-5", QAccessible::CharBoundary, 4, "5", 3, 4},
        {"1E-5", QAccessible::WordBoundary, 4, "5", 3, 4},
        {"1E-5", QAccessible::SentenceBoundary, 4, "1E-5", 0, 4},
        {"12 34", QAccessible::CharBoundary, 5, "4", 4, 5},
        {"12 34", QAccessible::WordBoundary, 5, "34", 3, 5},
        {"12 34", QAccessible::SentenceBoundary, 5, "12 34", 0, 5},
        {"0.", QAccessible::CharBoundary, 2, ".", 1, 2},
        {"0.", QAccessible::WordBoundary, 2, ".", 1, 2},
        {"0.", QAccessible::SentenceBoundary, 2, "0.", 0, 2},
    };
    using Query = QString (QAccessibleTextInterface::*)(int, B, int *, int *) const;
    const std::pair<const char *, Query> queries[] = {
        {"before", &QAccessibleTextInterface::textBeforeOffset},
        {"at", &QAccessibleTextInterface::textAtOffset},
        {"after", &QAccessibleTextInterface::textAfterOffset},
    };
    // Without this, the program's factory would also answer for `plain`, and the display's pieces
    // would not be compared with Qt's own. It is installed again after the loops.
    QAccessible::removeFactory(&shell::FieldAccessible::factory); // Qt's own for `plain`
    for (const char *text : texts) {
        QLineEdit plain(QString::fromUtf8(text)), display(QString::fromUtf8(text));
        QAccessibleTextInterface *qt = QAccessible::queryAccessibleInterface(&plain)->textInterface();
        shell::DisplayAccessible ours(&display);
        const int n = int(plain.text().size());
        // Tries both ends, their neighbours and the middle of the text. For "0." with n = 2 the
        // offsets are 0, 1, 1, 1, 2; the repeats do no harm.
        for (B boundary : boundaries)
            for (int offset : {0, 1, n / 2, n - 1, n})
                for (const auto &[name, query] : queries) {
                    const std::string where = std::string(text) + " " + name + " " + std::to_string(offset) +
                                              " boundary " + std::to_string(int(boundary));
                    int start = 0, end = 0;
                    const QString piece = (ours.*query)(offset, boundary, &start, &end);
                    QString expected;
                    int expectedStart = -1, expectedEnd = -1;
                    bool own = false;
                    // The table applies only to the "at" query. For "before" and "after", and
                    // wherever no row matches, Qt's line edit supplies the expected piece.
                    for (const auto &answer : ownAnswers)
                        if (std::string(name) == "at" && answer.text == std::string(text) &&
                            answer.boundary == boundary && answer.offset == offset) {
                            expected = QString::fromUtf8(answer.piece);
                            expectedStart = answer.start;
                            expectedEnd = answer.end;
                            own = true;
                        }
                    if (!own) {
                        // Checked before Qt is asked, because a query that loops would hang the
                        // test program instead of failing. Line and paragraph are let through at
                        // the end, where Qt does answer.
                        ASSERT_FALSE(std::string(name) == "at" && offset == n && boundary != QAccessible::LineBoundary &&
                                     boundary != QAccessible::ParagraphBoundary)
                            << where << ": Qt's line edit would loop here; give the display's own answer";
                        expected = (qt->*query)(offset, boundary, &expectedStart, &expectedEnd);
                        if (expected.isEmpty()) // Qt says "none" as (-1, 0) at times
                            expectedStart = expectedEnd = -1;
                    }
                    EXPECT_EQ(piece.toStdString(), expected.toStdString()) << where;
                    EXPECT_EQ(std::make_pair(start, end), std::make_pair(expectedStart, expectedEnd)) << where;
                }
    }
    QAccessible::installFactory(&shell::FieldAccessible::factory);
}

// Ends the test program when a query does not return in time: a screen reader's query
// that loops would hang the window.
class Watchdog {
public:
    // The waiting runs in a thread of its own, since the guarded code may block the calling thread
    // for good. `what` is copied into the lambda, so the text is there whenever it is needed.
    Watchdog(std::string what, int ms) : thread_([this, what, ms] {
        std::unique_lock<std::mutex> lock(mutex_);
        // The predicate makes the order harmless: if the query finishes before this thread starts
        // to wait, done_ is already true and the wait ends at once. It also filters out spurious
        // wake-ups.
        if (!ended_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return done_; })) {
            std::fprintf(stderr, "%s: no answer within %d ms\n", what.c_str(), ms);
            // Ends the process without running destructors or exit handlers, because the thread
            // being watched is stuck and cannot be unwound.
            std::_Exit(1);
        }
    }) {}
    ~Watchdog() {
        {
            // The flag is set under the lock so that the waiting thread cannot miss it between
            // testing it and going to sleep. Joining afterwards keeps the members alive until the
            // thread has finished with them.
            std::lock_guard<std::mutex> lock(mutex_);
            done_ = true;
        }
        ended_.notify_one();
        thread_.join();
    }

private:
    std::mutex mutex_;
    std::condition_variable ended_;
    bool done_ = false;
    // Must stay the last member: members are built in the order of declaration, and the thread
    // uses the mutex, the condition and the flag as soon as it starts.
    std::thread thread_;
};

// The expression window's fields answer a screen reader's word and sentence at the end of
// their text, where Qt's own line edit loops for ever; elsewhere they give Qt's pieces.
TEST(ExpressionFields, AnswerEveryPieceAlsoAtTheEndOfTheText) {
    PumpingVoice voice;
    TForm1 form(voice, quietOptions()); // the program's accessible factories
    using B = QAccessible::TextBoundaryType;
    const auto W = QAccessible::WordBoundary, S = QAccessible::SentenceBoundary, C = QAccessible::CharBoundary,
               L = QAccessible::LineBoundary;
    enum Query { Before, At, After };
    // In "(3-55)*6" the word pieces are ( at 0, 3 at 1, - at 2, 55 from 3 to 5, )* from 5 to 7 and
    // 6 at 7. So the piece after offset 3 is )*, not 6, and after offset 7 there is none. Blanks
    // form pieces too, as "12 34" shows.
    const struct {
        const char *text;
        Query query;
        B boundary;
        int offset;
        const char *piece;
        int start, end;
    } cases[] = {
        {"(3-55)*6", At, W, 8, "6", 7, 8},         // the end: Qt's loops here
        {"(3-55)*6", At, S, 8, "(3-55)*6", 0, 8},  // and here
        {"(3-55)*6", At, C, 8, "6", 7, 8},         // Qt's gives nothing here
        {"(3-55)*6", At, W, 2, "-", 2, 3},  // pieces: ( 3 - 55 )* 6
        {"(3-55)*6", At, W, 3, "55", 3, 5},
        {"(3-55)*6", At, W, 4, "55", 3, 5},
        {"(3-55)*6", Before, W, 8, "6", 7, 8},
        {"(3-55)*6", Before, W, 5, "55", 3, 5},
        {"(3-55)*6", After, W, 3, ")*", 5, 7},
        {"(3-55)*6", After, W, 7, "", -1, -1},
        {"(3-55)*6", At, L, 8, "(3-55)*6", 0, 8},
        {"sin(30)", At, W, 7, ")", 6, 7},
        {"sin(30)", At, W, 0, "sin", 0, 3},
        {"sin(30)", Before, C, 7, ")", 6, 7},
        {"12 34", At, W, 5, "34", 3, 5},
        {"12 34", After, W, 0, " ", 2, 3},
        {"", At, W, 0, "", -1, -1},
    };
    for (const auto &c : cases) {
        QLineEdit field(QString::fromUtf8(c.text));
        field.setObjectName(QStringLiteral("edt1"));
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(&field);
        ASSERT_NE(accessible->textInterface(), nullptr);
        ASSERT_NE(accessible->editableTextInterface(), nullptr);
        const std::string where = std::string(c.text) + " query " + std::to_string(int(c.query)) + " boundary " +
                                  std::to_string(int(c.boundary)) + " @" + std::to_string(c.offset);
        int start = 0, end = 0;
        QString piece;
        {
            // The block limits the watch to the query itself: leaving it stops the timer before
            // the results are compared. `piece` is declared outside so that it outlives the block.
            Watchdog watchdog(where, 5000);
            QAccessibleTextInterface *text = accessible->textInterface();
            piece = c.query == Before ? text->textBeforeOffset(c.offset, c.boundary, &start, &end)
                    : c.query == At   ? text->textAtOffset(c.offset, c.boundary, &start, &end)
                                      : text->textAfterOffset(c.offset, c.boundary, &start, &end);
        }
        EXPECT_EQ(piece.toStdString(), c.piece) << where;
        EXPECT_EQ(std::make_pair(start, end), std::make_pair(c.start, c.end)) << where;
    }
}

// What else a screen reader does with a field: its value, state, caret and editing.
TEST(ExpressionFields, AreEditableTextWithTheirValue) {
    PumpingVoice voice;
    TForm1 form(voice, quietOptions());
    QLineEdit field(QStringLiteral("1+2"));
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(&field);
    EXPECT_EQ(accessible->role(), QAccessible::EditableText);
    EXPECT_EQ(accessible->text(QAccessible::Value), "1+2");
    EXPECT_TRUE(accessible->state().editable);
    EXPECT_FALSE(accessible->state().readOnly);
    // Positions are counted in the text as it stands, with the end exclusive. Inserting at 3 turns
    // 1+2 into 1+2*3, replacing 0 to 1 gives 7+2*3, and deleting 1 to 3 removes "+2" and leaves
    // 7*3.
    accessible->editableTextInterface()->insertText(3, QStringLiteral("*3"));
    EXPECT_EQ(field.text(), "1+2*3");
    accessible->editableTextInterface()->replaceText(0, 1, QStringLiteral("7"));
    EXPECT_EQ(field.text(), "7+2*3");
    accessible->editableTextInterface()->deleteText(1, 3);
    EXPECT_EQ(field.text(), "7*3");
    EXPECT_EQ(accessible->textInterface()->characterCount(), 3);
    accessible->textInterface()->setCursorPosition(1);
    EXPECT_EQ(field.cursorPosition(), 1);
    field.setReadOnly(true);
    EXPECT_TRUE(accessible->state().readOnly);
    // A read-only field offers no editing interface, so it has to be asked for again after the
    // state changes and checked for null.
    EXPECT_EQ(accessible->editableTextInterface(), nullptr);
    QLineEdit password(QStringLiteral("secret"));
    password.setEchoMode(QLineEdit::Password); // left to Qt, which hides the text
    EXPECT_EQ(dynamic_cast<shell::FieldAccessible *>(QAccessible::queryAccessibleInterface(&password)), nullptr);
}

TEST_F(MainWindowTest, RendersTheCreamPanelAndTheTooltipColouredDisplay) {
    const QImage shot = form->grab().toImage();
    ASSERT_EQ(shot.size() / shot.devicePixelRatio(), QSize(260, 300));
    // A grab on a scaled screen has more pixels than the window has units, so the points are
    // multiplied by the ratio: with a ratio of 2, (2, 150) is read at pixel (4, 300).
    const qreal r = shot.devicePixelRatio();
    // Both points lie on bare panel: x = 2 is left of the first button column, which starts at 12,
    // and x = 250 is right of the display, which ends at 245.
    EXPECT_EQ(shot.pixelColor(int(2 * r), int(150 * r)), QColor(255, 251, 240));
    EXPECT_EQ(shot.pixelColor(int(250 * r), int(20 * r)), QColor(255, 251, 240));
    const QColor tooltip = form->palette().color(QPalette::ToolTipBase);
    // This point is inside the display, and the right-aligned "0" is far from x = 100, so the
    // background is read and not a glyph.
    EXPECT_EQ(shot.pixelColor(int(100 * r), int(21 * r)), tooltip);
    // a keypad button is drawn where the table puts it, not in cream
    EXPECT_NE(shot.pixelColor(int(32 * r), int(40 * r)), QColor(255, 251, 240));
}

} // namespace
