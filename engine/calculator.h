#pragma once

#include "ports.h"

#include <QChar>
#include <QString>

namespace engine {

enum OpCodes { OpAdd = 0, OpSubtract = 1, OpDivide = 2, OpMultiply = 3, OpEquals = 4 };

// The spoken four-function calculator: its state and the operations the keypad and
// the keyboard call. Talks to the window only through Display and Voice.
class Calculator {
public:
    Calculator(Display &display, Voice &voice, QChar decimalSeparator = QLatin1Char('.'));

    void paly1_click(const QString &key);
    void paly2_click(const QString &key);
    void paly3_click(const QString &prompt);
    void paly4_click(const QString &prompt);
    void SpeedButton8Click();  // sign key
    void SpeedButton16Click(); // backspace

    static const QString DivideByZeroMessage;
    // Equals pressed during a readout reads the result again, nested inside it; beyond
    // this depth it computes and shows as always but reads nothing more, so that no key
    // sequence can exhaust the stack.
    static constexpr int kMaxNestedReadouts = 16;

    int OpCode = 0;
    int Entering = 0;
    int PointEntered = 0;
    double Accumulator = 0;
    QString NegMark;
    QString FirstOperand;

    QChar separator() const { return separator_; }

private:
    void enterSign(bool negative);
    void enterDigitOrPoint(const QString &key);
    void applyOperator(int code);
    void readOut();
    double displayValue() const;
    long double displayExtended() const;

    Display &display_;
    Voice &voice_;
    QChar separator_;
    int readoutDepth_ = 0;
    int numberEntries_ = 0; // digit and point keys handled so far
};

// The prompt the readout plays for one display character (empty: past the end).
QString readoutPrompt(const QString &character, QChar separator);

} // namespace engine
