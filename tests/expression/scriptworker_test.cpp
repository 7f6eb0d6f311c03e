#include "qtprinters.h"
#include "rewriting.h"
#include "scriptworker.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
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

qint64 residentKiB() {
    QFile status("/proc/self/status");
    status.open(QIODevice::ReadOnly);
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    return 0;
}

// The reason for an empty result says what happened; a result too long to show never
// reaches the program.
TEST_F(ScriptWorkerTest, TellsWhyAResultIsEmpty) {
    const std::pair<const char *, const char *> cases[] = {
        {"while(1){}", "time limit reached"},
#ifndef __SANITIZE_ADDRESS__ // there the worker runs without its cap (ASan reserves terabytes)
        {"str = 'x'.repeat(2**29)", "memory limit reached (512 MB)"},
#endif
        {"str = 'y'.repeat(5e7)", "result too long: 50000000 characters, more than 65536"},
        {"str = 'z'.repeat(65537)", "result too long: 65537 characters, more than 65536"},
        {"str = 1 +", "SyntaxError: "}, // the engine's own message follows
    };
    for (const auto &[statement, reason] : cases) {
        const qint64 before = residentKiB();
        QElapsedTimer timer;
        timer.start();
        QString why;
        EXPECT_EQ(worker.evaluate(QString::fromUtf8(statement), "str", QLatin1Char('.'), 2000, &why), "");
        EXPECT_TRUE(why.startsWith(QString::fromUtf8(reason))) << statement << ": " << why.toStdString();
        EXPECT_LT(timer.elapsed(), kAnswerMs) << statement;
        EXPECT_LT(residentKiB() - before, 50 * 1024) << statement;
        EXPECT_EQ(evaluate("6*7"), "42") << "after " << statement;
    }
    EXPECT_EQ(worker.evaluate("str = 'z'.repeat(65536)", "str", QLatin1Char('.')).size(), 65536);
}

// Pasted text of up to a megabyte, rewriting included, answers in time.
TEST_F(ScriptWorkerTest, AnswersAMegabyteOfPastedTextInTime) {
    const QString texts[] = {
        QString("sin(").repeated(262144) + ")",
        QString("sin(1)+").repeated(149796) + "1",
        QString("(").repeated(500000) + "1" + QString(")").repeated(500000),
        QString("1+").repeated(500000) + "1",
        QString("'x'+").repeated(250000) + "1",
    };
    for (const QString &typed : texts) {
        QElapsedTimer timer;
        timer.start();
        QString why;
        worker.evaluate(expression::BuildStatement(typed), "str", QLatin1Char('.'), 2000, &why);
        EXPECT_LT(timer.elapsed(), kAnswerMs) << typed.left(20).toStdString() << ": " << why.toStdString();
        EXPECT_EQ(evaluate("6*7"), "42");
    }
}

TEST(ScriptWorkerCrash, IsToldAsACrash) {
    QTemporaryDir dir;
    QFile script(dir.filePath("crashing-worker"));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\nhead -c 1 >/dev/null\nkill -SEGV $$\n");
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::ExeOwner);
    ScriptWorker worker(script.fileName());
    QString why;
    EXPECT_EQ(worker.evaluate("str = 1", "str", QLatin1Char('.'), 2000, &why), "");
    EXPECT_EQ(why, "the script engine crashed");
}

TEST_F(ScriptWorkerTest, TheWindowKeepsPaintingAndTickingMeanwhile) {
    int ticks = 0;
    QTimer clock;
    QObject::connect(&clock, &QTimer::timeout, [&] { ++ticks; });
    clock.start(100);
    EXPECT_EQ(worker.evaluate("while(1){}", "str", QLatin1Char('.'), 1000), "");
    EXPECT_GE(ticks, 5);
}

TEST_F(ScriptWorkerTest, CancelEndsTheWaitingEvaluationAndRefusesNesting) {
    QString nestedWhy, nestedValue = "unset";
    QTimer::singleShot(50, [&] {
        nestedValue = worker.evaluate("str = 1", "str", QLatin1Char('.'), 2000, &nestedWhy);
        worker.cancel();
    });
    QString why;
    EXPECT_EQ(worker.evaluate("while(1){}", "str", QLatin1Char('.'), 60000, &why), "");
    EXPECT_EQ(why, "evaluation cancelled"); // long before the minute was up
    EXPECT_EQ(nestedValue, "");
    EXPECT_EQ(nestedWhy, "another evaluation is under way");
    EXPECT_EQ(evaluate("6*7"), "42");
    worker.cancel(); // nothing waits: nothing happens
    EXPECT_EQ(evaluate("6*8"), "48");
}

TEST(ScriptWorkerMissing, GivesEmptyResultsAndNeverHangs) {
    ScriptWorker worker("/nonexistent/tessarin-script");
    EXPECT_EQ(worker.evaluate("str = 1", "str", QLatin1Char('.')), "");
}

} // namespace
