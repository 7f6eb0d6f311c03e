#include "rewriting.h"
#include "scriptevaluator.h"
#include "scriptworker.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <benchmark/benchmark.h>

#include <algorithm>

// One evaluation of the window's example expression, fresh script engine included.
static void EvaluateExample(benchmark::State &state) {
    const QString typed = QStringLiteral("(3-55)*(6*54)-122+(2-78*(2*2))");
    for (auto _ : state) {
        const QString result = expression::EvaluateScript(expression::BuildStatement(typed),
                                                          QStringLiteral("str"), QLatin1Char('.'));
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(EvaluateExample)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly();

// The same through the window's path: the warm worker process, IPC included.
static void EvaluateExampleInWorker(benchmark::State &state) {
    expression::ScriptWorker worker;
    const QString statement = expression::BuildStatement(QStringLiteral("(3-55)*(6*54)-122+(2-78*(2*2))"));
    worker.evaluate(statement, QStringLiteral("str"), QLatin1Char('.')); // started
    for (auto _ : state)
        benchmark::DoNotOptimize(worker.evaluate(statement, QStringLiteral("str"), QLatin1Char('.')));
}
BENCHMARK(EvaluateExampleInWorker)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly();

static void RewriteOnly(benchmark::State &state) {
    const QString typed = QStringLiteral("sin(30)+cos(60)*tan(45)-asin(0.5)+sqr(16)");
    for (auto _ : state)
        benchmark::DoNotOptimize(expression::BuildStatement(typed));
}
BENCHMARK(RewriteOnly)->Unit(benchmark::kMicrosecond);

// Pasted text of a megabyte (three kinds: open calls, many calls, nested calls), rewritten;
// "x_baseline" is its time over one pass of QString::replace on the same text, the least
// any rewrite of it costs.
static QString pastedMegabyte(int kind) {
    switch (kind) {
    case 0: return QString("sin(").repeated(262144) + ")";
    case 1: return QString("sin(1)+").repeated(149796) + "1";
    default: return QString("sin(cos(").repeated(131072) + QString("30))").repeated(4);
    }
}
static void RewriteAMegabyte(benchmark::State &state) {
    const QString typed = pastedMegabyte(int(state.range(0)));
    qint64 ours = 0, baseline = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        benchmark::DoNotOptimize(expression::BuildStatement(typed));
        ours += timer.nsecsElapsed();
        state.PauseTiming();
        timer.restart();
        QString plain = typed;
        benchmark::DoNotOptimize(plain.replace(QStringLiteral("sin("), QStringLiteral("Math.sin(")));
        baseline += timer.nsecsElapsed();
        state.ResumeTiming();
    }
    state.counters["x_baseline"] = double(ours) / double(std::max<qint64>(baseline, 1));
}
BENCHMARK(RewriteAMegabyte)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly();

// The same megabytes through the worker, rewriting included; "x_baseline" against the
// worker answering a megabyte string of the same length as the statement.
static void AnswerAMegabyteInWorker(benchmark::State &state) {
    expression::ScriptWorker worker;
    const QString typed = pastedMegabyte(int(state.range(0)));
    const QString plain = "str = '" + QString(expression::BuildStatement(typed).size(), QLatin1Char('x')) + "'.length";
    worker.evaluate(plain, QStringLiteral("str"), QLatin1Char('.')); // started
    qint64 ours = 0, baseline = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        benchmark::DoNotOptimize(worker.evaluate(expression::BuildStatement(typed), QStringLiteral("str"), QLatin1Char('.')));
        ours += timer.nsecsElapsed();
        state.PauseTiming();
        timer.restart();
        benchmark::DoNotOptimize(worker.evaluate(plain, QStringLiteral("str"), QLatin1Char('.')));
        baseline += timer.nsecsElapsed();
        state.ResumeTiming();
    }
    state.counters["x_baseline"] = double(ours) / double(std::max<qint64>(baseline, 1));
}
BENCHMARK(AnswerAMegabyteInWorker)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
