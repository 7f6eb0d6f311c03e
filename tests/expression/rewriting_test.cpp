#include "qtprinters.h"
#include "growth.h"
#include "rewriting.h"

#include <gtest/gtest.h>

#include <functional>

using namespace expression;

namespace {

struct Rewrite {
    const char *typed;
    const char *statement;
};

TEST(BuildStatement, RewritesNamesAndDegreeArguments) {
    const Rewrite cases[] = {
        {"(3-55)*(6*54)-122+(2-78*(2*2))", "str = (3-55)*(6*54)-122+(2-78*(2*2))"},
        // 30 * pi / 180 in extended precision rounds to ...989, the double nearest pi/6
        {"sin(30)", "str = Math.sin(0.5235987755982989)"},
        {"SIN(30)", "str = Math.sin(0.5235987755982989)"},
        {"Sin(30)", "str = Math.sin(0.5235987755982989)"},
        {"cos(60)", "str = Math.cos(1.0471975511965979)"},
        {"tan(45)", "str = Math.tan(0.7853981633974483)"},
        {"sin(30+60)", "str = Math.sin(30+60)"},
        {"sin( 30 )", "str = Math.sin(0.5235987755982989)"},
        {"sin (30)", "str = Math.sin (30)"},
        {"acos(0.5)", "str = Math.acos(0.5)"},  // ratios are no angles
        {"asin(0.5)", "str = Math.asin(0.5)"},
        {"atan(1)", "str = Math.atan(1)"},
        {"sqr(16)", "str = Math.sqrt(16)"},     // nor is a radicand
        {"sin(0.001)", "str = Math.sin(0.000017453292519943296)"},
        {"sin(1e-300)", "str = Math.sin(1.7453292519943295e-302)"},
        {"sin(cos(30))", "str = Math.sin(Math.cos(0.5235987755982989))"},
        {"sin(30", "str = Math.sin(30"},
        {"sin(abc)", "str = Math.sin(abc)"},
        {"sin()", "str = Math.sin()"},
        {"sin(.)", "str = Math.sin(0)"},
        {"", "str = "},
        {"Math.PI", "str = math.pi"},
        {"asin(x)+sin(90)", "str = Math.asin(x)+Math.sin(1.5707963267948966)"},
        {"cos(1e400)", "str = Math.cos(1e400)"}, // beyond the double range: left alone
        {"sin(1,5)", "str = Math.sin(1,5)"},     // "." is the separator here
        {"sin(30)*sin(30)", "str = Math.sin(0.5235987755982989)*Math.sin(0.5235987755982989)"},
        {"acosacos(1)", "str = Math.acosMath.acos(1)"},
        {"sqrt(4)", "str = Math.sqrtt(4)"},
    };
    for (const Rewrite &c : cases)
        EXPECT_EQ(BuildStatement(QString::fromUtf8(c.typed)), QString::fromUtf8(c.statement))
            << c.typed;
}

TEST(BuildStatement, ReadsACommaBetweenDigitsAsTheLocalesSeparator) {
    const Rewrite cases[] = {
        {"1,5+1", "str = 1.5+1"},
        {"sin(1,5)", "str = Math.sin(0.026179938779914945)"},
        {"1, 5", "str = 1, 5"},  // no digit on both sides: the script's own comma
        {",5", "str = ,5"},
        {"1,5,7", "str = 1.5.7"},
        {"1.5+1", "str = 1.5+1"},
    };
    for (const Rewrite &c : cases)
        EXPECT_EQ(BuildStatement(QString::fromUtf8(c.typed), QLatin1Char(',')), QString::fromUtf8(c.statement))
            << c.typed;
    EXPECT_EQ(BuildStatement("1,5+1", QLatin1Char('.')), "str = 1,5+1");
}

// Pasted text of a megabyte with a name or parenthesis every few characters: each pass
// must look at each character a bounded number of times (the old ones took 17-48 s).
// Pasted text of a megabyte: twice the text takes about twice as long, not four times
// (a quadratic rewrite took tens of seconds on a megabyte). Its speed: bench/expression_bench.
TEST(BuildStatement, RewritesAMegabyteInLinearTime) {
    const std::function<QString(int)> texts[] = { // half a megabyte at scale 1
        [](int scale) { return QString("sin(").repeated(131072 * scale) + ")"; },
        [](int scale) { return QString("sin(1)+").repeated(74898 * scale) + "1"; },
        [](int scale) { return QString("sin(cos(").repeated(65536 * scale) + QString("30))").repeated(4); },
    };
    for (const auto &text : texts) {
        const QString half = text(1), whole = text(2);
        const double ratio = doublingRatio([&](int scale) {
            const QString statement = BuildStatement(scale == 1 ? half : whole);
            EXPECT_TRUE(statement.startsWith("str = Math.sin("));
        });
        EXPECT_LT(ratio, kLinearDoublingBound) << whole.left(20).toStdString();
    }
    const QString manyCalls = texts[1](2);
    EXPECT_EQ(BuildStatement(manyCalls).count("Math.sin(0.017453292519943295)"), 149796);
}

TEST(OccurrenceCounts, ShortNamesInsideLongerOnesDoNot) {
    EXPECT_FALSE(OccurrenceCounts("acos(1)", 1, "cos"));
    EXPECT_TRUE(OccurrenceCounts("cos(1)", 0, "cos"));
    EXPECT_TRUE(OccurrenceCounts("1+cos(1)", 2, "cos"));
    EXPECT_TRUE(OccurrenceCounts("acos(1)", 0, "acos"));
    EXPECT_TRUE(OccurrenceCounts("asqr(1)", 1, "sqr"));
}

TEST(ConvertDegrees, LowersTheTextEvenWithoutAHit) {
    QString text = "ABC+Xyz";
    ConvertDegrees(text, kFunctions[6]);
    EXPECT_EQ(text, "abc+xyz");
}

TEST(JavaScriptNumber, WritesNumbersAsJavaScriptDoes) {
    const std::pair<double, const char *> cases[] = {
        {0.5, "0.5"},      {1, "1"},           {-2.5, "-2.5"},           {1e21, "1e+21"},
        {1e20, "100000000000000000000"},       {1e-6, "0.000001"},       {1e-7, "1e-7"},
        {0.1 + 0.2, "0.30000000000000004"},    {123.456, "123.456"},     {5e-324, "5e-324"},
        {1.7976931348623157e308, "1.7976931348623157e+308"},
    };
    for (const auto &[value, text] : cases)
        EXPECT_EQ(JavaScriptNumber(value), QString::fromLatin1(text)) << text;
}

} // namespace
