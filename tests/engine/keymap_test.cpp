/*
 * Checks the way from a key release to a calculator operation in its two stages. Translation turns
 * either a keysym with its scan code, or a Qt key with its modifiers, into a virtual key, and
 * VkNone marks a key to be ignored. RzNumericEdit1KeyUp then runs the operation for that virtual
 * key on a Calculator. The second stage is observed from outside, through the text on a
 * TextDisplay and the prompts that a RecordingVoice collects.
 */
#include "calculator.h"
#include "keymap.h"
#include "recordingvoice.h"

#include <gtest/gtest.h>

using namespace engine;

namespace {

struct QtKeyCase {
    int qtKey;
    Qt::KeyboardModifiers modifiers;
    int virtualKey;
};

// Digits, point and operators count only with KeypadModifier, so Key_5 without it gives VkNone.
// Return, C and D need no such modifier, and Shift or Ctrl with Alt does not stop the letters.
TEST(KeyMap, TranslatesQtKeysToVirtualKeys) {
    const auto kp = Qt::KeypadModifier;
    const QtKeyCase cases[] = {
        {Qt::Key_0, kp, VkNumpad0},
        {Qt::Key_7, kp, VkNumpad0 + 7},
        {Qt::Key_9, kp, VkNumpad9},
        {Qt::Key_Period, kp, VkDecimal},
        {Qt::Key_Comma, kp, VkDecimal},
        {Qt::Key_Plus, kp, VkAdd},
        {Qt::Key_Minus, kp, VkSubtract},
        {Qt::Key_Asterisk, kp, VkMultiply},
        {Qt::Key_Slash, kp, VkDivide},
        {Qt::Key_Enter, kp, VkReturn},
        {Qt::Key_Return, Qt::NoModifier, VkReturn},
        {Qt::Key_C, Qt::NoModifier, VkC},
        {Qt::Key_C, Qt::ShiftModifier, VkC},
        {Qt::Key_D, Qt::ControlModifier | Qt::AltModifier, VkD},
        // main keyboard and Num Lock off: nothing
        {Qt::Key_5, Qt::NoModifier, VkNone},
        {Qt::Key_Plus, Qt::NoModifier, VkNone},
        {Qt::Key_Period, Qt::NoModifier, VkNone},
        {Qt::Key_Backspace, Qt::NoModifier, VkNone},
        {Qt::Key_Delete, Qt::NoModifier, VkNone},
        {Qt::Key_Escape, Qt::NoModifier, VkNone},
        {Qt::Key_End, kp, VkNone},    // keypad 1 with Num Lock off
        {Qt::Key_Clear, kp, VkNone},  // keypad 5 with Num Lock off
        {Qt::Key_Delete, kp, VkNone}, // keypad point with Num Lock off
    };
    for (const QtKeyCase &c : cases)
        EXPECT_EQ(virtualKeyFromQt(c.qtKey, c.modifiers), c.virtualKey) << std::hex << c.qtKey;
}

struct NativeKeyCase {
    const char *what;
    quint32 keysym;
    quint32 scanCode;
    int virtualKey;
};

// What X11 and Wayland report: the keysym and the XKB keycode. Wayland sets no
// Qt::KeypadModifier, so the keysym alone must tell the keypad apart.
TEST(KeyMap, TranslatesKeysymsAndScanCodes) {
    // The scan code matters only when the keysym is a letter of another script: 0x6d3 gives VkC at
    // code 54 but VkNone at 55. A Latin keysym decides by itself, so 'j' at code 54 stays VkNone
    // although that position holds C on other layouts.
    const NativeKeyCase cases[] = {
        {"KP_0", 0xffb0, 90, VkNumpad0},
        {"KP_1", 0xffb1, 87, VkNumpad0 + 1},
        {"KP_9", 0xffb9, 81, VkNumpad9},
        {"KP_Decimal", 0xffae, 91, VkDecimal},
        {"KP_Separator", 0xffac, 91, VkDecimal},
        {"KP_Add", 0xffab, 86, VkAdd},
        {"KP_Subtract", 0xffad, 82, VkSubtract},
        {"KP_Multiply", 0xffaa, 63, VkMultiply},
        {"KP_Divide", 0xffaf, 106, VkDivide},
        {"KP_Enter", 0xff8d, 104, VkReturn},
        {"Return", 0xff0d, 36, VkReturn},
        {"c", 'c', 54, VkC},
        {"C (Shift or Caps Lock)", 'C', 54, VkC},
        {"d", 'd', 40, VkD},
        {"D", 'D', 40, VkD},
        {"Cyrillic es on the C key", 0x6d3, 54, VkC},
        {"Cyrillic ve on the D key", 0x6d7, 40, VkD},
        {"Greek psi on the C key", 0x7f8, 54, VkC},
        {"Greek delta on the D key", 0x7e4, 40, VkD},
        {"Dvorak j on the C key", 'j', 54, VkNone},
        {"Dvorak e on the D key", 'e', 40, VkNone},
        {"Cyrillic es elsewhere", 0x6d3, 55, VkNone},
        // Num Lock off, main keyboard, other keys: nothing
        {"KP_End (1, Num Lock off)", 0xff9c, 87, VkNone},
        {"KP_Begin (5, Num Lock off)", 0xff9d, 84, VkNone},
        {"KP_Delete (point, Num Lock off)", 0xff9f, 91, VkNone},
        {"main 1", '1', 10, VkNone},
        {"main plus", '+', 21, VkNone},
        {"main period", '.', 60, VkNone},
        {"BackSpace", 0xff08, 22, VkNone},
        {"Escape", 0xff1b, 9, VkNone},
        {"Delete", 0xffff, 119, VkNone},
        {"Caps Lock on the D key's neighbour", 0xffe5, 66, VkNone},
    };
    for (const NativeKeyCase &c : cases) {
        KeyRelease key;
        key.keysym = c.keysym;
        key.scanCode = c.scanCode;
        // The same Qt key goes into each row, so differing results can come only from the keysym
        // and scan code.
        key.qtKey = Qt::Key_A; // ignored when the keysym is known
        EXPECT_EQ(virtualKeyFrom(key), c.virtualKey) << c.what;
    }
}

// Keysym and scan code keep their defaults here, which leaves the Qt key and modifiers to decide.
// Dropping KeypadModifier alone turns the numpad 5 into VkNone.
TEST(KeyMap, WithoutAKeysymFallsBackToQtKeys) {
    KeyRelease key;
    key.qtKey = Qt::Key_5;
    key.modifiers = Qt::KeypadModifier;
    EXPECT_EQ(virtualKeyFrom(key), VkNumpad0 + 5);
    key.modifiers = Qt::NoModifier;
    EXPECT_EQ(virtualKeyFrom(key), VkNone);
}

// The prompt is the first one spoken; a key may speak more, as equals does when it reads out a
// result.
struct KeyEffect {
    int virtualKey;
    const char *prompt;
};

TEST(KeyMap, RunsTheMappedOperationWithItsPrompt) {
    const KeyEffect cases[] = {
        {VkDecimal, "10"}, {VkNumpad0 + 3, "3"}, {VkSubtract, "减"}, {VkAdd, "加"},
        {VkMultiply, "乘"}, {VkDivide, "除"},    {VkReturn, "等于"},  {VkC, "清除"},
        {VkD, "归零"},
    };
    for (const KeyEffect &c : cases) {
        // A new calculator for each row keeps an operator or digit from an earlier row from
        // changing what this key says.
        TextDisplay display;
        RecordingVoice voice;
        Calculator calc(display, voice);
        RzNumericEdit1KeyUp(calc, c.virtualKey);
        // A fatal check, because first() must not be called on an empty list.
        ASSERT_FALSE(voice.prompts.isEmpty()) << c.virtualKey;
        EXPECT_EQ(voice.prompts.first().toStdString(), c.prompt);
    }
}

TEST(KeyMap, UnmappedCodesDoNothing) {
    TextDisplay display;
    RecordingVoice voice;
    Calculator calc(display, voice);
    // One calculator takes all these codes in turn, so a single mapped one among them would leave
    // a prompt behind.
    for (int code : {0, 8, 27, 46, 48, 53, 95, 108, 112, 65, 69})
        RzNumericEdit1KeyUp(calc, code);
    EXPECT_TRUE(voice.prompts.isEmpty());
    EXPECT_EQ(display.text(), "0");
}

TEST(KeyMap, CKeepsThePendingOperationAndDResetsAll) {
    TextDisplay display;
    RecordingVoice voice;
    Calculator calc(display, voice);
    // Traced: 7 and add store 7, 3 is typed, C puts the display back to 0 with the add still
    // pending, 2 replaces that 0, and Return computes 7 + 2 = 9.
    const int keys[] = {VkNumpad0 + 7, VkAdd, VkNumpad0 + 3, VkC, VkNumpad0 + 2, VkReturn};
    for (int code : keys)
        RzNumericEdit1KeyUp(calc, code);
    EXPECT_EQ(display.text(), "9");
    RzNumericEdit1KeyUp(calc, VkD);
    EXPECT_EQ(display.text(), "0");
    EXPECT_EQ(calc.Accumulator, 0);
    // The full reset zeroes the accumulator but leaves the text of the first operand in place.
    EXPECT_FALSE(calc.FirstOperand.isEmpty());
}

} // namespace
