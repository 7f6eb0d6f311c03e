#include "qtprinters.h"
#include "rewriting.h"
#include "scriptworker.h"

#include <QElapsedTimer>
#include <QTimer>
#include <gtest/gtest.h>

using expression::ScriptWorker;

namespace {

// Every expression answers within this, whatever it does.
constexpr int kAnswerMs = 2500;

class ScriptWorkerTest : public ::testing::Test {
protected:
    QString evaluate(const QString &typed) {
        return worker.evaluate(expression::BuildStatement(typed), QStringLiteral("str"), QLatin1Char('.'));
    }
    ScriptWorker worker;
};

TEST_F(ScriptWorkerTest, EvaluatesInItsOwnProcessAndStaysWarm) {
    EXPECT_EQ(evaluate("(3-55)*(6*54)-122+(2-78*(2*2))"), "-17280");
    EXPECT_EQ(evaluate("sin(30)"), "0.5");
    EXPECT_EQ(evaluate("'中文'"), "中文");
    EXPECT_EQ(evaluate("1+"), "");
    EXPECT_EQ(worker.evaluate("str = 1.5", "str", QLatin1Char(',')), "1,5");
    EXPECT_EQ(worker.starts(), 1); // one process served them all
}

// What hostile input does: script in the result's conversion, built-ins that run long or
// allocate without bound. Each must come back empty in time, and the next one work.
TEST_F(ScriptWorkerTest, EndsEveryHostileEvaluationInTime) {
    const char *statements[] = {
        "str = {[\"to\\u0053tring\"]: function(){ while(1){} }}",
        "str = {valueOf: function(){ while(1){} }, toString: undefined}",
        "str = {[Symbol.toPrimitive]: function(){ while(1){} }}",
        "str = {get toString(){ while(1){} }}",
        "str = new Proxy({}, {get: function(){ while(1){} }})",
        "str = [1, {toString: function(){ while(1){} }}]",
        "str = 'x'.repeat(2**29)",
        "str = 'x'.repeat(2**30)",
        "var a = []; while (true) a.push(new Array(1e6).fill(1))",
        "str = (function f(){ while (true) {} })()",
    };
    for (const char *statement : statements) {
        QElapsedTimer timer;
        timer.start();
        QString why;
        EXPECT_EQ(worker.evaluate(QString::fromUtf8(statement), "str", QLatin1Char('.'), 2000, &why), "")
            << statement;
        EXPECT_FALSE(why.isEmpty()) << statement;
        EXPECT_LT(timer.elapsed(), kAnswerMs) << statement;
        EXPECT_EQ(evaluate("6*7"), "42") << "after " << statement;
    }
    EXPECT_GT(worker.starts(), 1); // the ones that could not be interrupted were killed
}

TEST_F(ScriptWorkerTest, TheWindowKeepsPaintingAndTickingMeanwhile) {
    int ticks = 0;
    QTimer clock;
    QObject::connect(&clock, &QTimer::timeout, [&] { ++ticks; });
    clock.start(100);
    EXPECT_EQ(worker.evaluate("while(1){}", "str", QLatin1Char('.'), 1000), "");
    EXPECT_GE(ticks, 5);
}

TEST(ScriptWorkerMissing, GivesEmptyResultsAndNeverHangs) {
    ScriptWorker worker("/nonexistent/tessarin-script");
    EXPECT_EQ(worker.evaluate("str = 1", "str", QLatin1Char('.')), "");
}

} // namespace
