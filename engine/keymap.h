#pragma once

#include <Qt>

namespace engine {

class Calculator;

// Windows virtual-key codes, the vocabulary of the key map.
enum VirtualKey : int {
    VkNone = 0,
    VkReturn = 13,
    VkC = 67,
    VkD = 68,
    VkNumpad0 = 96,
    VkNumpad9 = 105,
    VkMultiply = 106,
    VkAdd = 107,
    VkSubtract = 109,
    VkDecimal = 110,
    VkDivide = 111,
};

// The virtual-key code of a released key, or VkNone for keys the calculator ignores.
// Keypad keys are recognised by Qt::KeypadModifier; with Num Lock off the keypad digits
// arrive as navigation keys and map to nothing.
int virtualKeyFromQt(int qtKey, Qt::KeyboardModifiers modifiers);

// Runs the calculator operation mapped to the code, testing the map in its fixed order.
void RzNumericEdit1KeyUp(Calculator &calculator, int virtualKey);

} // namespace engine
