#pragma once

#include <array>
#include <string_view>

namespace engine {

enum class KeyAction { Digit, Point, Operator, FullReset, DisplayReset, Sign, Backspace };

// One keypad button: its object name, caption, grid place, what it does, the text it
// passes (digits pass their caption as read at the moment of the click instead), and the
// name a screen reader reads for it, in the interface's language.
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
    {"SpeedButton1", "1", 0, 0, KeyAction::Digit, nullptr, "1"},
    {"SpeedButton5", "2", 0, 1, KeyAction::Digit, nullptr, "2"},
    {"SpeedButton9", "3", 0, 2, KeyAction::Digit, nullptr, "3"},
    {"SpeedButton13", "CE", 0, 3, KeyAction::FullReset, "清除", "清除"},
    {"SpeedButton17", "C", 0, 4, KeyAction::DisplayReset, "归零", "归零"},
    {"SpeedButton2", "4", 1, 0, KeyAction::Digit, nullptr, "4"},
    {"SpeedButton6", "5", 1, 1, KeyAction::Digit, nullptr, "5"},
    {"SpeedButton10", "6", 1, 2, KeyAction::Digit, nullptr, "6"},
    {"SpeedButton14", "＋", 1, 3, KeyAction::Operator, "0", "加"},
    {"SpeedButton18", "－", 1, 4, KeyAction::Operator, "1", "减"},
    {"SpeedButton3", "7", 2, 0, KeyAction::Digit, nullptr, "7"},
    {"SpeedButton7", "8", 2, 1, KeyAction::Digit, nullptr, "8"},
    {"SpeedButton11", "9", 2, 2, KeyAction::Digit, nullptr, "9"},
    {"SpeedButton15", "×", 2, 3, KeyAction::Operator, "3", "乘"},
    {"SpeedButton19", "÷", 2, 4, KeyAction::Operator, "2", "除"},
    {"SpeedButton4", "0", 3, 0, KeyAction::Digit, nullptr, "0"},
    {"SpeedButton8", "＋/－", 3, 1, KeyAction::Sign, nullptr, "正负号"},
    {"SpeedButton12", "．", 3, 2, KeyAction::Point, "10", "小数点"},
    {"SpeedButton16", "←", 3, 3, KeyAction::Backspace, nullptr, "退格"},
    {"SpeedButton20", "＝", 3, 4, KeyAction::Operator, "4", "等于"},
}};

// What a screen reader reads for the other controls, by object name. The clock has none:
// its name is the time it shows.
struct ControlName {
    const char *objectName;
    const char *accessibleName;
};

inline constexpr std::array<ControlName, 6> kControlNames = {{
    {"RzPanel1", "计算器"},
    {"RzNumericEdit1", "显示"},
    {"BitBtn1", "表达式计算器"}, // its caption
    {"bannerArea", "横幅广告"},
    {"edt1", "请输入表达式"}, // the fields of the expression window, by their labels
    {"edt2", "计算结果"},
}};

// The name for `objectName` from the table above; empty if it has none.
inline const char *accessibleNameOf(std::string_view objectName) {
    for (const ControlName &control : kControlNames)
        if (objectName == control.objectName)
            return control.accessibleName;
    return "";
}

// Pixel grid at 96 dpi.
inline constexpr std::array<int, 5> kKeypadColumns = {12, 59, 106, 157, 204};
inline constexpr std::array<int, 4> kKeypadRows = {36, 75, 114, 153};
inline constexpr int kKeypadButtonWidth = 41;
inline constexpr int kKeypadButtonHeight = 33;

} // namespace engine
