#include "calculator.h"
#include "errors.h"
#include "recordingvoice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using engine::Calculator;

namespace {

// A calculator on doubles. Keys are one character each: digits, '.' point,
// + - * / = operators, 's' sign, 'b' backspace, 'A' full reset ("CE"), 'c' display
// reset ("C").
struct Rig {
    explicit Rig(QChar separator = QLatin1Char('.')) : calc(display, voice, separator) {}

    void press(const QString &keys) {
        for (QChar key : keys)
            pressOne(char(key.unicode()), key);
    }

    void pressOne(char c, QChar key) {
        switch (c) {
        case '.': calc.paly1_click(QStringLiteral("10")); break;
        case '+': calc.paly2_click(QStringLiteral("0")); break;
        case '-': calc.paly2_click(QStringLiteral("1")); break;
        case '/': calc.paly2_click(QStringLiteral("2")); break;
        case '*': calc.paly2_click(QStringLiteral("3")); break;
        case '=': calc.paly2_click(QStringLiteral("4")); break;
        case 's': calc.SpeedButton8Click(); break;
        case 'b': calc.SpeedButton16Click(); break;
        case 'A': calc.paly3_click(QStringLiteral("清除")); break;
        case 'c': calc.paly4_click(QStringLiteral("归零")); break;
        default: calc.paly1_click(QString(key)); break;
        }
    }

    TextDisplay display;
    RecordingVoice voice;
    Calculator calc;
};

class CalculatorTest : public ::testing::Test, public Rig {};

TEST_F(CalculatorTest, StartsInTheInitialState) {
    EXPECT_EQ(display.text(), "0");
    EXPECT_EQ(calc.OpCode, 0);
    EXPECT_EQ(calc.Entering, 0);
    EXPECT_EQ(calc.PointEntered, 0);
    EXPECT_EQ(calc.Accumulator, 0);
    EXPECT_TRUE(calc.NegMark.isEmpty());
    EXPECT_TRUE(calc.FirstOperand.isEmpty());
}

struct Sequence {
    const char *keys;
    const char *display;
};

// Each row starts from a fresh calculator.
const Sequence kSequences[] = {
    {"5", "5"},
    {"0", "0"},
    {"07", "7"},
    {"0s7", "-07"}, // only an exact "0" is replaced
    {".", "0."},
    {"5.", "5."},
    {"5..", "5."},
    {"1.5bb", "1"},
    {"1.5bb.", "1"}, // the point stays blocked after backspacing it
    {"1.5bb.2", "12"},
    {"1.5c", "0"},
    {"1.5c.", "0"},
    {"1.5c.7", "7"},
    {"2+3=4", "4"}, // a digit after equals starts anew
    {"2+3=.", "0."},
    {"5+3=s", "-8"},
    {"5+3=s+2=", "-6"}, // the signed result is the running result
    {"5+3=s2", "2"},
    {"3+5s=", "-10"},
    {"7/0=", "除数不能为零！"},
    {"7/0=4", "4"},
    {"7/0=4=", "1.75"}, // the division stays pending
    {"7/0=b", "除数不能为零"},
    {"7/0=+", "除数不能为零！"}, // the message is no number: nothing happens
    {"b", "0"},
    {"5b", ""},
    {"5bb", ""},
    {"5b7", "7"},
    {"s", "-0"},
    {"s5", "5"},
    {"s5s", "5"},
    {"s5ss", "-5"},
    {"12s3", "-123"},
    {"2+A5=", "5"}, // after a full reset the pending add starts from 0
    {"2+3*4=", "20"}, // strictly left to right
    {"5+*2=", "10"},
    {"0.50=", "0.50"}, // the first operand is kept as typed
    {"0.50=*1=", "0.5"},
    {"0-12.5=", "-12.5"},
    {"7/0.=", "0."}, // a zero written otherwise fails silently
    {"0*5s=", "0"},  // negative zero shows as 0
    {"5b+", "0"},
    {"5+b+", "0"},
    {"1/100000=", "1E-5"},
    {"0.1+0.2=", "0.3"},
    {"1/3=", "0.333333333333333"},
    {"2/3=", "0.666666666666667"},
    {"7+3c2=", "9"}, // the display reset keeps the pending add
    {"5-=", "5"},    // an operator with nothing typed only changes OpCode
    {"100000000000000*10=", "1E15"},
    {"10000000000000*10=", "100000000000000"},
    {"1+1.5bb=", "2"}, // "1" after backspacing the fraction
};

TEST(CalculatorSequences, ShowTheExpectedDisplay) {
    for (const Sequence &s : kSequences) {
        Rig rig;
        rig.press(QString::fromUtf8(s.keys));
        EXPECT_EQ(rig.display.text().toStdString(), s.display) << "keys: " << s.keys;
    }
}

TEST_F(CalculatorTest, EachKeyAnnouncesItselfBeforeActing) {
    press(QStringLiteral("1.s+2b=cA"));
    const QStringList expected = {"1", "10", "负", "加", "2", "退位", "等于", "负", "1", "归零", "清除"};
    EXPECT_EQ(voice.prompts, expected);
}

TEST_F(CalculatorTest, EqualsReadsTheResultAfterItsOwnPrompt) {
    press(QStringLiteral("2+3*4="));
    EXPECT_EQ(voice.timeline.mid(voice.timeline.indexOf("等于")),
              QStringList({"等于", "|", "2", "|", "0"}));
    EXPECT_EQ(calc.Entering, 0);
    EXPECT_EQ(calc.OpCode, engine::OpEquals);
}

struct Readout {
    const char *keys;
    QStringList prompts;
};

TEST(CalculatorReadout, MapsSignPointAndExponent) {
    const Readout cases[] = {
        {"0-12.5=", {"负", "1", "2", "10", "5"}},
        {"0.50=", {"0", "10", "5", "0"}},
        {"1/100000=", {"1", "E", "负", "5"}},
    };
    for (const Readout &r : cases) {
        Rig rig;
        rig.press(QString::fromUtf8(r.keys));
        const QStringList &all = rig.voice.prompts;
        EXPECT_EQ(all.mid(all.lastIndexOf("等于") + 1), r.prompts) << r.keys;
    }
}

TEST_F(CalculatorTest, SecondEqualsOnlyAnnounces) {
    press(QStringLiteral("2+3="));
    voice.prompts.clear();
    press(QStringLiteral("="));
    EXPECT_EQ(voice.prompts, QStringList({"等于"}));
    EXPECT_EQ(display.text(), "5");
}

TEST_F(CalculatorTest, EqualsClosesTheDeviceEvenOnAnEmptyDisplay) {
    press(QStringLiteral("5b"));
    const int closesBefore = voice.closes;
    press(QStringLiteral("="));
    EXPECT_EQ(voice.closes, closesBefore + 1 + 1); // before the guard, then the readout's "0"
    EXPECT_EQ(display.text(), "0");
}

TEST_F(CalculatorTest, RefusedDivisionReadsNothingAndKeepsState) {
    press(QStringLiteral("7/0"));
    voice.prompts.clear();
    press(QStringLiteral("="));
    EXPECT_EQ(voice.prompts, QStringList({"等于"}));
    EXPECT_EQ(calc.OpCode, engine::OpDivide);
    EXPECT_EQ(calc.Entering, 1);
    EXPECT_EQ(calc.Accumulator, 7);
}

TEST_F(CalculatorTest, OverflowLeavesDisplayAndAccumulator) {
    const QString big = QStringLiteral("1") + QString(200, QLatin1Char('0'));
    press(big + "*" + big + "=");
    EXPECT_EQ(display.text(), big);
    EXPECT_EQ(calc.Accumulator, 1e200);
    EXPECT_EQ(calc.OpCode, engine::OpMultiply);
    EXPECT_EQ(calc.Entering, 1);
}

TEST_F(CalculatorTest, ArithmeticUsesExtendedPrecision) {
    // 2^53 + 1 is no double, but extended precision keeps it until the sum is stored.
    press(QStringLiteral("9007199254740993-9007199254740992="));
    EXPECT_EQ(calc.Accumulator, 0); // the first operand was stored as a double
    Rig rig;
    rig.press(QStringLiteral("1+9007199254740993-9007199254740992="));
    EXPECT_EQ(rig.display.text(), "2");
}

TEST_F(CalculatorTest, SignKeyOnResultFailsWithTheConversionMessage) {
    press(QStringLiteral("8-10="));
    try {
        calc.SpeedButton8Click();
        FAIL() << "expected a conversion error";
    } catch (const engine::ConversionError &e) {
        EXPECT_STREQ(e.what(), "'--2' is not a valid floating point value");
    }
    EXPECT_EQ(display.text(), "--2");
    EXPECT_EQ(calc.Accumulator, -2);
    EXPECT_TRUE(calc.NegMark.isEmpty());
    EXPECT_THROW(calc.SpeedButton8Click(), engine::ConversionError);
    EXPECT_EQ(display.text(), "---2");
    press(QStringLiteral("c"));
    EXPECT_EQ(display.text(), "0");
}

TEST_F(CalculatorTest, PositiveSignRemovesUpToTheFirstMinus) {
    const Sequence cases[] = {{"-12", "12"}, {"--5", "-5"}, {"12", "12"}, {"", ""}};
    for (const Sequence &c : cases) {
        display.setText(QString::fromUtf8(c.keys));
        calc.paly1_click(QStringLiteral("正"));
        EXPECT_EQ(display.text().toStdString(), c.display);
    }
}

TEST_F(CalculatorTest, SignLoadsTheAccumulatorOnlyWhenItIsNotZero) {
    press(QStringLiteral("5+3=s"));
    EXPECT_EQ(calc.Accumulator, -8);
    EXPECT_EQ(calc.NegMark, "1");
    Rig fresh;
    fresh.press(QStringLiteral("4s"));
    EXPECT_EQ(fresh.calc.Accumulator, 0);
}

TEST_F(CalculatorTest, ResetsClearWhatTheySay) {
    press(QStringLiteral("2+3.s"));
    press(QStringLiteral("c"));
    EXPECT_EQ(display.text(), "0");
    EXPECT_TRUE(calc.NegMark.isEmpty());
    EXPECT_EQ(calc.Entering, 1);
    EXPECT_EQ(calc.PointEntered, 1);
    EXPECT_EQ(calc.Accumulator, -3);
    press(QStringLiteral("A"));
    EXPECT_EQ(calc.Entering, 0);
    EXPECT_EQ(calc.PointEntered, 0);
    EXPECT_EQ(calc.Accumulator, 0);
    EXPECT_EQ(calc.OpCode, 0);
    EXPECT_EQ(calc.FirstOperand, "2"); // never cleared again
}

TEST_F(CalculatorTest, PromptFailureLeavesStateUnchanged) {
    voice.failOn = QStringLiteral("5");
    EXPECT_THROW(press(QStringLiteral("5")), std::runtime_error);
    EXPECT_EQ(display.text(), "0");
    EXPECT_EQ(calc.Entering, 0);
}

TEST_F(CalculatorTest, PromptFailureDuringReadoutStopsItSilently) {
    voice.failOn = QStringLiteral("0");
    press(QStringLiteral("4*5="));
    EXPECT_EQ(display.text(), "20");
    EXPECT_EQ(calc.Accumulator, 20);
    EXPECT_EQ(calc.OpCode, engine::OpEquals);
    EXPECT_EQ(calc.Entering, 1); // step 10 never ran
}

TEST_F(CalculatorTest, OperatorPromptFailureChangesNothing) {
    voice.failOn = QStringLiteral("加");
    press(QStringLiteral("4+"));
    EXPECT_EQ(calc.Entering, 1);
    EXPECT_TRUE(calc.FirstOperand.isEmpty());
}

// Keys pressed while the readout waits run nested inside it.
TEST_F(CalculatorTest, DigitDuringReadoutShortensIt) {
    press(QStringLiteral("12+3"));
    voice.timeline.clear();
    voice.duringWait[1] = [this] { press(QStringLiteral("7")); };
    press(QStringLiteral("="));
    EXPECT_EQ(voice.timeline, QStringList({"等于", "|", "7", "1", "|", ""}));
    EXPECT_EQ(display.text(), "7");
    EXPECT_EQ(calc.Entering, 1); // the number typed during the readout is still being typed
    press(QStringLiteral("8"));
    EXPECT_EQ(display.text(), "78");
}

struct TypedDuringReadout {
    const char *before; // ends with the equals key whose readout is typed into
    int wait;           // which wait of the readout the keys fall into
    const char *during;
    const char *after;  // pressed once everything has returned
    const char *display;
    int entering;
};

// Typing on while a result is read: a number begun inside the readout stays the number
// being typed; a readout nobody typed a digit into ends as before.
const TypedDuringReadout kTypedDuringReadout[] = {
    {"12+3=", 1, "A1+2", "=", "3", 0},
    {"12+3=", 2, "A1+2", "=", "3", 0},
    {"12+3=", 1, "7", "", "7", 1},
    {"12+3=", 1, "7", "8", "78", 1},
    {"12+3=", 1, "7", "+2=", "9", 0},
    {"12+3=", 1, "7+", "2=", "9", 0},
    {"12+3=", 1, "1.", "5", "1.5", 1},
    {"12+3=", 1, "1.", ".5", "1.5", 1},
    {"12+3=", 1, "7=", "+1=", "8", 0},       // equals typed during it computes 0 + 7
    {"12+3=", 1, "7s", "", "-7", 1},
    {"12+3=", 2, "=", "+1=", "16", 0},       // nested equals: as before
    {"12+3=", 1, "", "4", "4", 1},           // no keys: a digit starts anew
    {"12+3=", 1, "", "+1=", "16", 0},
    {"12+3=", 1, "b", "+", "1", 0},          // no digit typed: the result no longer counts
    {"12+3=", 1, "c", "4+1=", "5", 0},
    {"9*9=", 2, "A", "", "0", 0},
};

TEST(CalculatorTypingDuringReadout, KeepsTheNumberBegunInsideIt) {
    for (const TypedDuringReadout &c : kTypedDuringReadout) {
        Rig rig;
        const QString before = QString::fromUtf8(c.before);
        rig.press(before.chopped(1));
        rig.voice.duringWait[rig.voice.waits + c.wait] = [&] { rig.press(QString::fromUtf8(c.during)); };
        rig.press(before.right(1));
        rig.press(QString::fromUtf8(c.after));
        const std::string label = std::string(c.before) + " [" + c.during + "] " + c.after;
        EXPECT_EQ(rig.display.text().toStdString(), c.display) << label;
        EXPECT_EQ(rig.calc.Entering, c.entering) << label;
        if (c.entering == 0) {
            EXPECT_EQ(rig.calc.PointEntered, 0) << label;
        }
    }
}

TEST_F(CalculatorTest, EqualsDuringReadoutReadsAgainThenResumes) {
    press(QStringLiteral("12+3"));
    voice.timeline.clear();
    voice.duringWait[2] = [this] { press(QStringLiteral("=")); };
    press(QStringLiteral("="));
    EXPECT_EQ(voice.timeline,
              QStringList({"等于", "|", "1", "|", "等于", "|", "1", "|", "5", "5"}));
    EXPECT_EQ(display.text(), "15");
    EXPECT_EQ(calc.Accumulator, 15);
}

// Equals held down during readouts, thousands of times over: bounded, and the state right.
TEST_F(CalculatorTest, NestedReadoutsAreBounded) {
    press(QStringLiteral("12+3"));
    int depth = 0, deepest = 0, equals = 0;
    for (int wait = 1; wait <= 20000; ++wait)
        voice.duringWait[wait] = [&] {
            ++depth;
            deepest = std::max(deepest, depth);
            ++equals;
            press(QStringLiteral("="));
            --depth;
        };
    press(QStringLiteral("="));
    EXPECT_EQ(display.text(), "15");
    EXPECT_EQ(calc.Accumulator, 15);
    EXPECT_EQ(calc.Entering, 0);
    EXPECT_EQ(deepest, engine::Calculator::kMaxNestedReadouts);
    EXPECT_GT(equals, engine::Calculator::kMaxNestedReadouts); // presses past the bound acted too
    EXPECT_EQ(voice.prompts.count("等于"), equals + 1);
}

TEST_F(CalculatorTest, ResetDuringReadoutReadsPastTheEndAsEmpty) {
    press(QStringLiteral("99*99"));
    voice.timeline.clear();
    voice.duringWait[2] = [this] { press(QStringLiteral("A")); };
    press(QStringLiteral("="));
    EXPECT_EQ(voice.timeline,
              QStringList({"等于", "|", "9", "|", "清除", "8", "|", "", "|", ""}));
    EXPECT_EQ(display.text(), "0");
}

class CommaLocaleTest : public ::testing::Test {
protected:
    Rig rig{QLatin1Char(',')};
};

TEST_F(CommaLocaleTest, ComputesAndReadsWithTheLocaleSeparator) {
    rig.press(QStringLiteral("1.5+1="));
    EXPECT_EQ(rig.display.text(), "2,5");
    const QStringList &all = rig.voice.prompts;
    EXPECT_EQ(all.mid(all.lastIndexOf("等于") + 1), QStringList({"2", "10", "5"}));
    rig.press(QStringLiteral("."));
    EXPECT_EQ(rig.display.text(), "0,");
}

TEST(ReadoutPrompt, NamesEveryCharacter) {
    const QChar dot = QLatin1Char('.');
    EXPECT_EQ(engine::readoutPrompt("-", dot), "负");
    EXPECT_EQ(engine::readoutPrompt(".", dot), "10");
    EXPECT_EQ(engine::readoutPrompt("E", dot), "E");
    EXPECT_EQ(engine::readoutPrompt("7", dot), "7");
    EXPECT_EQ(engine::readoutPrompt(",", QLatin1Char(',')), "10");
}

} // namespace
