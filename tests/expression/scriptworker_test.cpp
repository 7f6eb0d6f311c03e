#include "qtprinters.h"
#include "rewriting.h"
#include "scriptworker.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

using expression::ScriptWorker;

namespace {

// Every expression answers within this, whatever it does: the time limit and the grace
// before the worker is killed, and as much again and a second for a busy machine. It tells
// an answer from a hang, not how fast the answer comes.
constexpr int kTimeLimitMs = 2000;
constexpr int kAnswerMs = 2 * (kTimeLimitMs + ScriptWorker::kKillGraceMs) + 1000;

// Plain arithmetic is given a limit that only a hang reaches: the fresh worker that follows
// a killed one starts within its first evaluation's time, which a busy machine (and the
// sanitizer build) can stretch past two seconds.
constexpr int kPlainLimitMs = 30000;

class ScriptWorkerTest : public ::testing::Test {
protected:
    QString evaluate(const QString &typed) {
        QString why;
        const QString value = worker.evaluate(expression::BuildStatement(typed), QStringLiteral("str"),
                                              QLatin1Char('.'), kPlainLimitMs, &why);
        if (!why.isEmpty())
            std::printf("%s: %s\n", qPrintable(typed), qPrintable(why));
        return value;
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
        EXPECT_EQ(worker.evaluate(QString::fromUtf8(statement), "str", QLatin1Char('.'), kTimeLimitMs, &why), "")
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
        {"str = 'y'.repeat(5e6)", "result too long: 5000000 characters, more than 65536"},
        {"str = 'z'.repeat(65537)", "result too long: 65537 characters, more than 65536"},
        {"str = 1 +", "SyntaxError: "}, // the engine's own message follows
    };
    for (const auto &[statement, reason] : cases) {
        const qint64 before = residentKiB();
        QElapsedTimer timer;
        timer.start();
        QString why;
        EXPECT_EQ(worker.evaluate(QString::fromUtf8(statement), "str", QLatin1Char('.'), kTimeLimitMs, &why), "");
        EXPECT_TRUE(why.startsWith(QString::fromUtf8(reason))) << statement << ": " << why.toStdString();
        EXPECT_LT(timer.elapsed(), kAnswerMs) << statement;
        EXPECT_LT(residentKiB() - before, 50 * 1024) << statement;
        EXPECT_EQ(evaluate("6*7"), "42") << "after " << statement;
    }
    EXPECT_EQ(worker.evaluate("str = 'z'.repeat(65536)", "str", QLatin1Char('.')).size(), 65536);
}

// Pasted text of up to a megabyte gets an answer (the script engine's, or its time limit)
// like any other, and the worker goes on answering. That the rewriting grows in proportion
// to the text is BuildStatement's test; the script engine's own parsing is not linear at
// this size (about 2.5 times the processor time for twice the text). The speed of both:
// bench/expression_bench.
TEST_F(ScriptWorkerTest, AnswersAMegabyteOfPastedText) {
    const QString texts[] = {
        QString("sin(").repeated(262144) + ")",
        QString("sin(1)+").repeated(149796) + "1",
        QString("(").repeated(500000) + "1" + QString(")").repeated(500000),
        QString("1+").repeated(500000) + "1",
        QString("'x'+").repeated(250000) + "1",
    };
    for (const QString &typed : texts) {
        const QString statement = expression::BuildStatement(typed);
        QElapsedTimer timer;
        timer.start();
        QString why;
        const QString result = worker.evaluate(statement, "str", QLatin1Char('.'), kTimeLimitMs, &why);
        EXPECT_LT(timer.elapsed(), kAnswerMs) << typed.left(20).toStdString() << ": " << why.toStdString();
        EXPECT_TRUE(!result.isEmpty() || !why.isEmpty()) << typed.left(20).toStdString(); // a value, or why not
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

// The limit given is the one the worker applies: a script that ends by itself after 2.5 s
// (by its own clock) finishes under a longer limit and is stopped under a shorter one.
TEST_F(ScriptWorkerTest, TheLimitGivenIsTheLimitApplied) {
    const QString runsFor2500Ms =
        "var start = Date.now(); while (Date.now() - start < 2500) {} str = 'ran to its end'";
    const struct {
        int limitMs;
        const char *value, *why;
    } cases[] = {
        {8000, "ran to its end", ""},
        {300, "", "time limit reached"},
    };
    for (const auto &c : cases) {
        QString why;
        EXPECT_EQ(worker.evaluate(runsFor2500Ms, "str", QLatin1Char('.'), c.limitMs, &why), c.value) << c.limitMs;
        EXPECT_EQ(why, c.why) << c.limitMs;
    }
}

// The evaluation runs in another process: while one runs until it is stopped at its limit,
// the window's event loop goes on, and a 100 ms clock keeps ticking through it.
TEST_F(ScriptWorkerTest, TheWindowKeepsPaintingAndTickingMeanwhile) {
    int ticks = 0;
    QTimer clock;
    QObject::connect(&clock, &QTimer::timeout, [&] { ++ticks; });
    clock.start(100);
    QElapsedTimer timer;
    timer.start();
    QString why;
    EXPECT_EQ(worker.evaluate("while(1){}", "str", QLatin1Char('.'), 1000, &why), "");
    EXPECT_EQ(why, "time limit reached");
    // At least a third of the ticks the clock was due: a loop held for the evaluation
    // would see none (Qt does not make up missed ticks).
    EXPECT_GE(ticks, std::max<qint64>(3, timer.elapsed() / 300)) << timer.elapsed() << " ms";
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
