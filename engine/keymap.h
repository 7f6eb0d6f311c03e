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

// A released key as the window system reports it.
struct KeyRelease {
    int qtKey = 0;
    Qt::KeyboardModifiers modifiers;
    quint32 keysym = 0;   // XKB keysym (QKeyEvent::nativeVirtualKey), 0 if unknown
    quint32 scanCode = 0; // XKB keycode (QKeyEvent::nativeScanCode), 0 if unknown
};

// The virtual-key code of a released key, or VkNone for keys the calculator ignores.
// The keysym tells keypad keys from the main keyboard's on X11 and Wayland alike; with
// Num Lock off the keypad digits arrive as navigation keysyms and map to nothing. Where
// the layout gives no Latin letter (Cyrillic, Greek...), C and D are the keys in the US
// layout's C and D positions. Without a keysym (synthetic events) Qt's key code and
// Qt::KeypadModifier decide.
int virtualKeyFrom(const KeyRelease &key);
int virtualKeyFromQt(int qtKey, Qt::KeyboardModifiers modifiers);

// Runs the calculator operation mapped to the code, testing the map in its fixed order.
void RzNumericEdit1KeyUp(Calculator &calculator, int virtualKey);

} // namespace engine
