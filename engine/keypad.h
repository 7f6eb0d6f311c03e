#pragma once

#include <array>

namespace engine {

enum class KeyAction { Digit, Point, Operator, FullReset, DisplayReset, Sign, Backspace };

// One keypad button: its object name, caption, grid place, what it does and the text it
// passes (digits pass their caption as read at the moment of the click instead).
struct KeypadButton {
    const char *name;
    const char *caption;
    int row;
    int column;
    KeyAction action;
    const char *argument;
    const char *accessibleName;
};

inline constexpr std::array<KeypadButton, 20> kKeypad = {{
    {"SpeedButton1", "1", 0, 0, KeyAction::Digit, nullptr, "One"},
    {"SpeedButton5", "2", 0, 1, KeyAction::Digit, nullptr, "Two"},
    {"SpeedButton9", "3", 0, 2, KeyAction::Digit, nullptr, "Three"},
    {"SpeedButton13", "CE", 0, 3, KeyAction::FullReset, "清除", "Clear all"},
    {"SpeedButton17", "C", 0, 4, KeyAction::DisplayReset, "归零", "Clear display"},
    {"SpeedButton2", "4", 1, 0, KeyAction::Digit, nullptr, "Four"},
    {"SpeedButton6", "5", 1, 1, KeyAction::Digit, nullptr, "Five"},
    {"SpeedButton10", "6", 1, 2, KeyAction::Digit, nullptr, "Six"},
    {"SpeedButton14", "＋", 1, 3, KeyAction::Operator, "0", "Add"},
    {"SpeedButton18", "－", 1, 4, KeyAction::Operator, "1", "Subtract"},
    {"SpeedButton3", "7", 2, 0, KeyAction::Digit, nullptr, "Seven"},
    {"SpeedButton7", "8", 2, 1, KeyAction::Digit, nullptr, "Eight"},
    {"SpeedButton11", "9", 2, 2, KeyAction::Digit, nullptr, "Nine"},
    {"SpeedButton15", "×", 2, 3, KeyAction::Operator, "3", "Multiply"},
    {"SpeedButton19", "÷", 2, 4, KeyAction::Operator, "2", "Divide"},
    {"SpeedButton4", "0", 3, 0, KeyAction::Digit, nullptr, "Zero"},
    {"SpeedButton8", "＋/－", 3, 1, KeyAction::Sign, nullptr, "Change sign"},
    {"SpeedButton12", "．", 3, 2, KeyAction::Point, "10", "Decimal point"},
    {"SpeedButton16", "←", 3, 3, KeyAction::Backspace, nullptr, "Backspace"},
    {"SpeedButton20", "＝", 3, 4, KeyAction::Operator, "4", "Equals"},
}};

// Pixel grid at 96 dpi.
inline constexpr std::array<int, 5> kKeypadColumns = {12, 59, 106, 157, 204};
inline constexpr std::array<int, 4> kKeypadRows = {36, 75, 114, 153};
inline constexpr int kKeypadButtonWidth = 41;
inline constexpr int kKeypadButtonHeight = 33;

} // namespace engine
