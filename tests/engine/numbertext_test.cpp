#include "errors.h"
#include "numbertext.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using engine::NumberToText;
using engine::TextToNumber;

namespace {

const QChar kDot = QLatin1Char('.');

// The expected value is a long double because 1e-400 lies below a double's range and would become
// 0.
struct ParseCase {
    const char *text;
    long double value;
};

// Digits may be missing on either side of the point, or on both, so "." and ".e5" parse as 0.
// Surrounding spaces are accepted.
TEST(TextToNumber, AcceptsTheNumberGrammar) {
    const ParseCase cases[] = {
        {"0", 0},        {"0.", 0},         {"-0", 0},       {"12.5", 12.5L},
        {"2e3", 2000},   {"2E+3", 2000},    {"25e-1", 2.5L}, {"  30  ", 30},
        {".5", 0.5L},    {"5.", 5},         {".", 0},        {"-.", 0},
        {"+7", 7},       {"-07", -7},       {".e5", 0},      {"0.50", 0.5L},
        {"1e-400", 1e-400L}, // underflow is no error
    };
    for (const ParseCase &c : cases)
        EXPECT_EQ(TextToNumber(QString::fromUtf8(c.text), kDot), c.value) << c.text;
}

TEST(TextToNumber, KeepsExtendedPrecision) {
    // 2^64 + 1 needs the 64-bit mantissa, not a double's 53 bits.
    EXPECT_EQ(TextToNumber(QStringLiteral("18446744073709551617"), kDot) - 18446744073709551616.0L,
              0.0L);
    // This is 2^53 + 1, which a double would round to 9007199254740992.
    EXPECT_NE(TextToNumber(QStringLiteral("9007199254740993"), kDot), 9007199254740992.0L);
    // Negative zero compares equal to zero, so only the sign bit can show that the minus survived.
    EXPECT_TRUE(std::signbit(TextToNumber(QStringLiteral("-0"), kDot)));
}

TEST(TextToNumber, RejectsEverythingElseWithTheMessage) {
    const char *bad[] = {"",   "-",     "--2",  "30+60", "1.2.3", "1e",    "e5",  "1 2",
                         "+-1", "0x10", "1e+",  "abc",   "１",    "1,5",   "\t1", "1e99999",
                         "除数不能为零！"};
    for (const char *text : bad) {
        // Caught by hand rather than with EXPECT_THROW, since the message must quote the rejected
        // text unchanged.
        try {
            TextToNumber(QString::fromUtf8(text), kDot);
            ADD_FAILURE() << "accepted " << text;
        } catch (const engine::ConversionError &e) {
            EXPECT_EQ(std::string(e.what()),
                      "'" + std::string(text) + "' is not a valid floating point value");
        }
    }
}

TEST(TextToNumber, UsesTheGivenSeparator) {
    EXPECT_EQ(TextToNumber(QStringLiteral("1,5"), QLatin1Char(',')), 1.5L);
    EXPECT_THROW(TextToNumber(QStringLiteral("1.5"), QLatin1Char(',')), engine::ConversionError);
}

struct FormatCase {
    double value;
    const char *text;
};

// Exponent form starts at 1E15 and below 0.0001, and trailing zeros are dropped. For example,
// 1.0471975511965976 rounds to 1.04719755119660 at 15 digits and is written as 1.0471975511966.
TEST(NumberToText, WritesTheGeneralFormat) {
    const FormatCase cases[] = {
        {0.0, "0"},
        {-0.0, "0"},
        {0.1 + 0.2, "0.3"},
        {1.0 / 3, "0.333333333333333"},
        {2.0 / 3, "0.666666666666667"},
        {0.0001, "0.0001"},
        {0.00001, "1E-5"},
        {0.000123456, "0.000123456"},
        {1e14, "100000000000000"},
        {1e15, "1E15"},
        {1000000000000005.0, "1.00000000000001E15"}, // half away from zero
        {999999999999999.9, "1E15"},                 // carry into a new digit
        {123456789012345678.0, "1.23456789012346E17"},
        {-12.5, "-12.5"},
        {20, "20"},
        {-2, "-2"},
        {1.5e300, "1.5E300"},
        {-1e-10, "-1E-10"},
        {5e-324, "4.94065645841247E-324"},
        {1.7976931348623157e308, "1.79769313486232E308"},
        {0.5, "0.5"},
        {1.0471975511965976, "1.0471975511966"},
    };
    for (const FormatCase &c : cases)
        EXPECT_EQ(NumberToText(c.value, kDot).toStdString(), c.text) << c.text;
}

TEST(NumberToText, WritesSpecialValues) {
    EXPECT_EQ(NumberToText(std::numeric_limits<double>::quiet_NaN(), kDot), "NAN");
    EXPECT_EQ(NumberToText(std::numeric_limits<double>::infinity(), kDot), "INF");
    EXPECT_EQ(NumberToText(-std::numeric_limits<double>::infinity(), kDot), "-INF");
}

TEST(NumberToText, UsesTheGivenSeparator) {
    EXPECT_EQ(NumberToText(-2.5, QLatin1Char(',')), "-2,5");
    EXPECT_EQ(NumberToText(1.5e-7, QLatin1Char(',')), "1,5E-7");
}

// Texts are compared, not doubles, because 15 digits cannot restore every double exactly.
TEST(NumberToText, RoundTripsThroughTextToNumber) {
    const double values[] = {0.3, -12.5, 1e-5, 123456.789, 1.00000000000001e15, 4.2e-300};
    for (double v : values) {
        const QString text = NumberToText(v, kDot);
        EXPECT_EQ(NumberToText(double(TextToNumber(text, kDot)), kDot), text);
    }
}

TEST(ToDouble, RejectsValuesBeyondTheDoubleRange) {
    EXPECT_THROW(engine::ToDouble(1e309L), engine::ArithmeticError);
    EXPECT_THROW(engine::ToDouble(-1e4000L), engine::ArithmeticError);
    EXPECT_EQ(engine::ToDouble(1e-330L), 0.0); // underflow is no error
}

} // namespace
