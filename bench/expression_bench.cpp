#include "rewriting.h"
#include "scriptevaluator.h"
#include "scriptworker.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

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

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
