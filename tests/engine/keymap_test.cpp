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
        TextDisplay display;
        RecordingVoice voice;
        Calculator calc(display, voice);
        RzNumericEdit1KeyUp(calc, c.virtualKey);
        ASSERT_FALSE(voice.prompts.isEmpty()) << c.virtualKey;
        EXPECT_EQ(voice.prompts.first().toStdString(), c.prompt);
    }
}

TEST(KeyMap, UnmappedCodesDoNothing) {
    TextDisplay display;
    RecordingVoice voice;
    Calculator calc(display, voice);
    for (int code : {0, 8, 27, 46, 48, 53, 95, 108, 112, 65, 69})
        RzNumericEdit1KeyUp(calc, code);
    EXPECT_TRUE(voice.prompts.isEmpty());
    EXPECT_EQ(display.text(), "0");
}

TEST(KeyMap, CKeepsThePendingOperationAndDResetsAll) {
    TextDisplay display;
    RecordingVoice voice;
    Calculator calc(display, voice);
    const int keys[] = {VkNumpad0 + 7, VkAdd, VkNumpad0 + 3, VkC, VkNumpad0 + 2, VkReturn};
    for (int code : keys)
        RzNumericEdit1KeyUp(calc, code);
    EXPECT_EQ(display.text(), "9");
    RzNumericEdit1KeyUp(calc, VkD);
    EXPECT_EQ(display.text(), "0");
    EXPECT_EQ(calc.Accumulator, 0);
    EXPECT_FALSE(calc.FirstOperand.isEmpty());
}

} // namespace
