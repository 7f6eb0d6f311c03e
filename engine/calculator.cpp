/*
 * Turns key presses into display text, arithmetic and spoken prompts. The display holds the number
 * being typed, Accumulator the left operand, OpCode the operation waiting for its right operand,
 * and Entering whether a number has been typed since the last operator. An operator key applies
 * the waiting operation before storing its own, so evaluation runs left to right without
 * precedence: 2 + 3 × 4 = gives 20. Equals also speaks the result, and keys handled during that
 * readout change the same state.
 */
#include "calculator.h"

#include "errors.h"
#include "numbertext.h"

#include <array>

namespace engine {

const QString Calculator::DivideByZeroMessage = QStringLiteral("除数不能为零！");

namespace {

const QString kNegative = QStringLiteral("负");
const QString kPositive = QStringLiteral("正");
const QString kPointKey = QStringLiteral("10");
const QString kBackspacePrompt = QStringLiteral("退位");

// Indexed by operator code.
const std::array<QString, 5> kOperatorPrompts = {
    QStringLiteral("加"), QStringLiteral("减"), QStringLiteral("除"), QStringLiteral("乘"),
    QStringLiteral("等于")};

int operatorCode(const QString &key) {
    bool ok = false;
    const int code = key.toInt(&ok);
    if (!ok || code < OpAdd || code > OpEquals)
        throw CalcError("unknown operator key " + key.toStdString());
    return code;
}

// Tests for zero itself because floating-point division would give an infinity or NaN instead of
// an exception.
long double divide(long double dividend, long double divisor) {
    if (divisor == 0)
        throw ArithmeticError(dividend == 0 ? "Invalid floating point operation"
                                            : "Floating point division by zero");
    return dividend / divisor;
}

} // namespace

QString readoutPrompt(const QString &character, QChar separator) {
    if (character == QLatin1String("-"))
        return kNegative;
    if (character == QString(separator))
        return kPointKey;
    return character;
}

Calculator::Calculator(Display &display, Voice &voice, QChar decimalSeparator)
    : display_(display), voice_(voice), separator_(decimalSeparator) {}

// Parses in extended precision so that applyOperator rounds to double once, after the arithmetic.
// Throws ConversionError when the display holds no number, as with the divide-by-zero message.
long double Calculator::displayExtended() const {
    return TextToNumber(display_.text(), separator_);
}

double Calculator::displayValue() const { return ToDouble(displayExtended()); }

void Calculator::paly1_click(const QString &key) {
    voice_.PlayPrompt(key);
    if (key == kNegative)
        enterSign(true);
    else if (key == kPositive)
        enterSign(false);
    else
        enterDigitOrPoint(key);
}

void Calculator::enterSign(bool negative) {
    QString text = display_.text();
    if (negative) {
        text.prepend(QLatin1Char('-'));
    } else {
        const int minus = text.indexOf(QLatin1Char('-'));
        if (minus >= 0)
            text.remove(0, minus + 1);
    }
    display_.setText(text);
    if (Accumulator != 0)
        Accumulator = displayValue();
}

void Calculator::enterDigitOrPoint(const QString &key) {
    // Counted before anything else, so that a paly2_click still inside its readout can tell that
    // typing has begun.
    ++numberEntries_;
    const bool point = key == kPointKey;
    // After equals a digit starts a new calculation: with 0 and OpAdd in place, the next operator
    // computes 0 plus the typed number.
    if (OpCode == OpEquals) {
        Accumulator = 0;
        display_.setText(QString());
        OpCode = OpAdd;
    }
    if (display_.text() == DivideByZeroMessage)
        display_.setText(QString());
    if (Entering == 0)
        display_.setText(QString());
    Entering = 1;
    const QString text = display_.text();
    if (point) {
        if (PointEntered == 0) {
            display_.setText(text.isEmpty() ? QStringLiteral("0") + separator_ : text + separator_);
            PointEntered = 1;
        }
        return;
    }
    display_.setText(text == QLatin1String("0") ? key : text + key);
}

void Calculator::SpeedButton8Click() {
    if (!NegMark.isEmpty()) {
        paly1_click(kPositive);
        NegMark.clear();
    } else {
        paly1_click(kNegative);
        NegMark = QStringLiteral("1");
    }
}

void Calculator::SpeedButton16Click() {
    voice_.PlayPrompt(kBackspacePrompt);
    QString text = display_.text();
    if (text == QLatin1String("0") || text.isEmpty())
        return;
    // Removing the last digit leaves an empty display; paly2_click turns that into 0 before it
    // parses.
    text.chop(1);
    display_.setText(text);
}

void Calculator::paly3_click(const QString &prompt) {
    voice_.PlayPrompt(prompt);
    PointEntered = 0;
    Accumulator = 0;
    Entering = 0;
    OpCode = OpAdd;
    NegMark.clear();
    display_.setText(QStringLiteral("0"));
}

// Keeps Accumulator and OpCode, so only the right operand is dropped: 12 + 5, this key, then 3 =
// gives 15.
void Calculator::paly4_click(const QString &prompt) {
    voice_.PlayPrompt(prompt);
    NegMark.clear();
    display_.setText(QStringLiteral("0"));
}

void Calculator::paly2_click(const QString &key) {
    voice_.CloseDevice();
    if (display_.text().isEmpty())
        display_.setText(QStringLiteral("0"));
    try {
        const int code = operatorCode(key);
        voice_.OpenAndPlay(kOperatorPrompts[code]);
        // No number since the last operator: the new key only replaces the waiting one, so 5 + × 3
        // = gives 15.
        if (Entering == 0) {
            OpCode = code;
            return;
        }
        if (FirstOperand.isEmpty()) {
            Accumulator = displayValue();
            FirstOperand = display_.text();
        } else {
            if (OpCode == OpDivide && display_.text() == QLatin1String("0")) {
                // Returns with the dividend and OpDivide kept; the next digit clears the message,
                // so 8 ÷ 0 = 2 = gives 4.
                display_.setText(DivideByZeroMessage);
                return;
            }
            applyOperator(OpCode);
            display_.setText(NumberToText(Accumulator, separator_));
        }
        // Stored before the readout, so a digit handled during it sees OpEquals and starts a new
        // calculation.
        OpCode = code;
        const int entriesBefore = numberEntries_;
        if (code == OpEquals)
            readOut();
        // A number typed on during the readout is the number being typed: only a readout
        // nobody typed into ends with the result counted as no longer typed.
        if (numberEntries_ == entriesBefore) {
            Entering = 0;
            PointEntered = 0;
        }
    } catch (...) {
        // The operator keys fail silently: the state stays as far as it got.
    }
}

void Calculator::applyOperator(int code) {
    const long double acc = Accumulator;
    switch (code) {
    case OpAdd:
        Accumulator = ToDouble(displayExtended() + acc);
        break;
    case OpSubtract:
        Accumulator = ToDouble(acc - displayExtended());
        break;
    case OpDivide:
        Accumulator = ToDouble(divide(acc, displayExtended()));
        break;
    case OpMultiply:
        Accumulator = ToDouble(displayExtended() * acc);
        break;
    default: // equals: nothing pending to apply
        break;
    }
}

void Calculator::readOut() {
    if (readoutDepth_ >= kMaxNestedReadouts)
        return;
    struct Depth {
        int &depth;
        explicit Depth(int &d) : depth(++d) {}
        ~Depth() { --depth; }
    } nested(readoutDepth_);
    // The length is fixed at the start but the text is read again for each step, since a key may
    // change the display meanwhile; positions past a shortened text play the empty prompt.
    const int length = display_.text().size();
    for (int p = 0; p < length; ++p) {
        const QString text = display_.text();
        const QString character = p < text.size() ? text.mid(p, 1) : QString();
        voice_.WaitPromptEnd();
        voice_.PlayPrompt(character.isEmpty() ? QString() : readoutPrompt(character, separator_));
    }
}

} // namespace engine
