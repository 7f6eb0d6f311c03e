/*
 * Follows an expression from typed text to displayed result: the rewriting turns it into a script
 * that assigns to str, and the evaluator runs that script and gives the variable's value as text.
 * Failures come back as empty text. Tests that need several statements or a time limit pass a
 * script to the evaluator directly.
 */
#include "qtprinters.h"
#include "rewriting.h"
#include "scriptevaluator.h"

#include <gtest/gtest.h>

using namespace expression;

namespace {

// The separator goes to the evaluator alone, so it shapes the result and not how typed text is
// read. For sin(30) the script is str = Math.sin(0.5235987755982989), which gives 0.5.
QString evaluate(const QString &typed, QChar separator = QLatin1Char('.')) {
    return EvaluateScript(BuildStatement(typed), QStringLiteral("str"), separator);
}

struct Evaluation {
    const char *typed;
    const char *result;
};

TEST(Evaluate, GivesTheValueAsText) {
    // Expected numbers carry at most 15 significant digits: 1/3 stops after fifteen threes.
    // Math.PI is empty because the rewriting lowers it to math.pi, a name the engine does not
    // know.
    const Evaluation cases[] = {
        {"(3-55)*(6*54)-122+(2-78*(2*2))", "-17280"},
        {"sin(30)", "0.5"},
        {"SIN(30)", "0.5"},
        {"cos(60)", "0.5"},
        {"tan(45)", "1"},
        {"sin(30+60)", "0.893996663600558"}, // 90 radians
        {"sin (30)", "-0.988031624092862"},  // not converted
        {"asin(0.5)", "0.523598775598299"},
        {"acos(0.5)", "1.0471975511966"},
        {"sqr(16)", "4"},
        {"sqr(-1)", "NAN"},
        {"1/0", "INF"},
        {"-1/0", "-INF"},
        {"1/3", "0.333333333333333"},
        {"2e20*1000", "2E23"},
        {"'abc'", "abc"},
        {"1 < 2", "true"},
        {"", ""},
        {"Math.PI", ""},
        {"sin(30", ""},
        {"sin(abc)", ""},
        {"null", ""},
        {"undefined", ""},
        {"1+", ""},
    };
    for (const Evaluation &c : cases)
        EXPECT_EQ(evaluate(QString::fromUtf8(c.typed)), QString::fromUtf8(c.result)) << c.typed;
}

TEST(Evaluate, WritesResultsWithTheLocaleSeparatorButReadsJavaScript) {
    EXPECT_EQ(evaluate("1.5+1", QLatin1Char(',')), "2,5");
    EXPECT_EQ(evaluate("sin(30)", QLatin1Char(',')), "0,5");
}

TEST(Evaluate, KeepsNothingBetweenEvaluations) {
    // If globals survived, the second script would find kept and give 5.
    EXPECT_EQ(EvaluateScript("str = 1; var kept = 5", "str", QLatin1Char('.')), "1");
    EXPECT_EQ(EvaluateScript("str = kept", "str", QLatin1Char('.')), "");
}

TEST(Evaluate, HasNoWayOutOfTheSandbox) {
    const char *attempts[] = {"console.log(1)", "Qt.quit()", "print(1)", "require('fs')",
                              "new XMLHttpRequest()", "import('x')"};
    for (const char *typed : attempts)
        EXPECT_EQ(evaluate(QString::fromUtf8(typed)), "") << typed;
}

TEST(Evaluate, InterruptsARunawayScript) {
    // The loop would end by its own clock after 30 s and give 1: the limit ended it if not.
    QString why;
    // str already holds 0 when the 200 ms limit strikes, yet the result must be empty: a
    // half-finished value is not handed back.
    EXPECT_EQ(EvaluateScript("str = 0; var t = Date.now(); while (Date.now() - t < 30000) {} str = 1", "str",
                             QLatin1Char('.'), 200, &why),
              "");
    EXPECT_EQ(why, "time limit reached");
    EXPECT_EQ(evaluate("2*3"), "6"); // and the next evaluation works as before
}

TEST(Evaluate, SurvivesHostileInput) {
    // The literal is split before its 2 because a \x escape would take that digit in as well.
    const QString inputs[] = {
        QString(1 << 20, QLatin1Char('(')),
        QString(100000, QLatin1Char('(')) + "1" + QString(100000, QLatin1Char(')')),
        QString(1 << 20, QLatin1Char('1')),
        "sin(" + QString(1 << 20, QLatin1Char('9')) + ")",
        QString::fromUtf8("1+\xe2\x80\xae" "2\xf0\x9f\x98\x80"),
        QString("1+") + QChar(0) + "2",
        "))))((((",
        QString(50000, QLatin1Char('-')) + "1",
    };
    for (const QString &input : inputs) {
        const QString result = evaluate(input);
        EXPECT_TRUE(result.isEmpty() || !result.isNull());
    }
    EXPECT_EQ(evaluate("1+1"), "2");
}

} // namespace
