/*
 * Turns a released key into a virtual-key code and runs the calculator operation bound to that
 * code. virtualKeyFrom decodes the keysym when there is one and otherwise Qt's key code;
 * RzNumericEdit1KeyUp then looks the code up in kKeyMap, and run() calls the matching Calculator
 * method. Nothing is remembered between keys, so the constant tables decide the behaviour.
 */
#include "keymap.h"

#include "calculator.h"

#include <array>

namespace engine {
namespace {

struct KeypadKey {
    int qtKey;
    int virtualKey;
};

const std::array<KeypadKey, 6> kKeypadKeys = {{
    {Qt::Key_Period, VkDecimal},
    {Qt::Key_Comma, VkDecimal}, // keypads whose point key is a comma
    {Qt::Key_Plus, VkAdd},
    {Qt::Key_Minus, VkSubtract},
    {Qt::Key_Asterisk, VkMultiply},
    {Qt::Key_Slash, VkDivide},
}};

struct KeysymKey {
    quint32 keysym;
    int virtualKey;
};

// Letters are listed in lower case only, because virtualKeyFromKeysym folds capitals before it
// searches.
const std::array<KeysymKey, 11> kKeysyms = {{
    {0xff0d, VkReturn},   // Return
    {0xff8d, VkReturn},   // KP_Enter
    {0xffae, VkDecimal},  // KP_Decimal
    {0xffac, VkDecimal},  // KP_Separator: keypads whose point key is a comma
    {0xffab, VkAdd},      // KP_Add
    {0xffad, VkSubtract}, // KP_Subtract
    {0xffaa, VkMultiply}, // KP_Multiply
    {0xffaf, VkDivide},   // KP_Divide
    {'c', VkC},
    {'d', VkD},
    {0xffb0, VkNumpad0}, // KP_0; KP_1 to KP_9 follow it
}};

// XKB keycodes (evdev + 8) of the US layout's C and D keys.
constexpr quint32 kScanCodeC = 54;
constexpr quint32 kScanCodeD = 40;

bool isLatinLetter(quint32 keysym) {
    return (keysym >= 'A' && keysym <= 'Z') || (keysym >= 'a' && keysym <= 'z');
}

// Keysyms below 0xff00 (and Unicode ones) stand for characters; above, for functions.
bool isCharacter(quint32 keysym) { return keysym < 0xff00 || keysym >= 0x01000000; }

// Tries the symbol first and the key's position last, so a layout with Latin letters is taken at
// its word: on Dvorak the key in the C position types j and gives VkNone.
int virtualKeyFromKeysym(quint32 keysym, quint32 scanCode) {
    if (keysym >= 0xffb0 && keysym <= 0xffb9)
        return VkNumpad0 + int(keysym - 0xffb0);
    if (keysym >= 'A' && keysym <= 'Z')
        keysym += 'a' - 'A';
    for (const KeysymKey &key : kKeysyms)
        if (key.keysym == keysym)
            return key.virtualKey;
    // Cyrillic es, 0x6d3, is a character but not a Latin letter, so scan code 54 makes it C.
    // Function keysyms are kept out of this test by position.
    if (isCharacter(keysym) && !isLatinLetter(keysym)) {
        if (scanCode == kScanCodeC)
            return VkC;
        if (scanCode == kScanCodeD)
            return VkD;
    }
    return VkNone;
}

enum class Operation { Entry, Operator, FullReset, DisplayReset };

struct KeyBinding {
    int first;
    int last;
    Operation operation;
    const char *argument; // nullptr: the digit, code minus VkNumpad0
};

// In the order the codes are tested.
const std::array<KeyBinding, 9> kKeyMap = {{
    {VkDecimal, VkDecimal, Operation::Entry, "10"},
    {VkNumpad0, VkNumpad9, Operation::Entry, nullptr},
    {VkSubtract, VkSubtract, Operation::Operator, "1"},
    {VkAdd, VkAdd, Operation::Operator, "0"},
    {VkMultiply, VkMultiply, Operation::Operator, "3"},
    {VkDivide, VkDivide, Operation::Operator, "2"},
    {VkReturn, VkReturn, Operation::Operator, "4"},
    {VkC, VkC, Operation::DisplayReset, "清除"},
    {VkD, VkD, Operation::FullReset, "归零"},
}};

void run(Calculator &calculator, const KeyBinding &binding, int virtualKey) {
    // Without an argument the code itself gives the digit: 101 - 96 passes "5".
    const QString argument = binding.argument
                                 ? QString::fromUtf8(binding.argument)
                                 : QString::number(virtualKey - VkNumpad0);
    switch (binding.operation) {
    case Operation::Entry:
        calculator.paly1_click(argument);
        break;
    case Operation::Operator:
        calculator.paly2_click(argument);
        break;
    case Operation::FullReset:
        calculator.paly3_click(argument);
        break;
    case Operation::DisplayReset:
        calculator.paly4_click(argument);
        break;
    }
}

} // namespace

int virtualKeyFromQt(int qtKey, Qt::KeyboardModifiers modifiers) {
    if (qtKey == Qt::Key_Return || qtKey == Qt::Key_Enter)
        return VkReturn;
    if (qtKey == Qt::Key_C)
        return VkC;
    if (qtKey == Qt::Key_D)
        return VkD;
    // Return, C and D count from either part of the keyboard; from here on only keypad keys do, so
    // a 5 in the main digit row gives VkNone.
    if (!(modifiers & Qt::KeypadModifier))
        return VkNone;
    if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9)
        return VkNumpad0 + (qtKey - Qt::Key_0);
    for (const KeypadKey &key : kKeypadKeys)
        if (key.qtKey == qtKey)
            return key.virtualKey;
    return VkNone;
}

int virtualKeyFrom(const KeyRelease &key) {
    // A known keysym is final: if it maps to VkNone, Qt's key code is not consulted.
    if (key.keysym != 0)
        return virtualKeyFromKeysym(key.keysym, key.scanCode);
    return virtualKeyFromQt(key.qtKey, key.modifiers);
}

void RzNumericEdit1KeyUp(Calculator &calculator, int virtualKey) {
    for (const KeyBinding &binding : kKeyMap) {
        // Both ends are inclusive and the first match wins; VkNone lies in no range, so ignored
        // keys do nothing.
        if (virtualKey >= binding.first && virtualKey <= binding.last) {
            run(calculator, binding, virtualKey);
            return;
        }
    }
}

} // namespace engine
