#include "beginupdate.h"
#include "loopbackserver.h"

#include <benchmark/benchmark.h>

// How long the caller waits in BeginUpdate; the check itself runs in a process of its own
// (one started per call).
static void BeginUpdateReturns(benchmark::State &state) {
    static LoopbackServer server;
    server.route("/softs/quorvel/Update.txt", {200, "version=0.1\n"});
    const std::string url = server.url("/softs/quorvel/Update.txt");
    for (auto _ : state)
        BeginUpdate(url.c_str(), 1);
}
BENCHMARK(BeginUpdateReturns)->Unit(benchmark::kMicrosecond)->Iterations(20);

BENCHMARK_MAIN();
