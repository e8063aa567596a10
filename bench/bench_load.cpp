// Loads every topic of a large generated project through the data engine and,
// side by side, reads the same rows with a bare sqlite3 statement loop.
//   bench_load [--project=FILE.tl3] [benchmark options]
// Without --project a project of 2,000 texts, 500 codes, 200,000 codings and
// 5,000 memos is generated into a temporary folder first.
#include "common/bench_support.h"

#include "data/data_engine.h"
#include "data/topic_store.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace
{

// Loads the stored topics of one project through CDataEngine and CTopicStore, then reads the same
// project with plain sqlite3 statements, and compares the fastest run of each. main sets g_project
// before the benchmarks start and reads the two time vectors after RunBenchmarks returns. A
// benchmark left out by a filter leaves its vector empty, and then no comparison is printed.
QString g_project;
std::vector<double> g_engineTimes;
std::vector<double> g_bareTimes;

void BM_EngineLoad(benchmark::State &state)
{
    long rows = 0;
    long rss = 0;
    for (auto _ : state) {
        const long before = ResidentKiB();
        const auto start = std::chrono::steady_clock::now();
        // Engine and store are made anew in each iteration, so opening the file is part of the
        // measured load.
        CDataEngine engine;
        CTopicStore store;
        if (!engine.OpenDatabase(g_project)) {
            state.SkipWithError("cannot open the project");
            return;
        }
        store.SetEngine(&engine);
        // Set back each time, so the counter shows the rows of one load, not the sum of five.
        rows = 0;
        for (int id : STORED_TOPIC_IDS) {
            CTopic *topic = store.CreateTopic(id);
            if (!engine.LoadTopic(topic)) {
                state.SkipWithError("cannot load a topic");
                return;
            }
            rows += topic->GetRowCount();
        }
        // Both figures are taken while engine and store still live, so this time leaves out their
        // destruction and the memory growth is what the loaded project holds.
        g_engineTimes.push_back(SecondsSince(start));
        rss = ResidentKiB() - before;
    }
    state.counters["rows"] = double(rows);
    state.counters["rss_growth_MiB"] = double(rss) / 1024.0;
}

void BM_BareSqliteLoop(benchmark::State &state)
{
    const std::vector<BareTopicQuery> queries = BareTopicQueries(g_project);
    long rows = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        std::string error;
        if (!ReadBareRows(g_project, queries, BareCellSizes(), &rows, &error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        g_bareTimes.push_back(SecondsSince(start));
    }
    state.counters["rows"] = double(rows);
}

BENCHMARK(BM_EngineLoad)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_BareSqliteLoop)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    std::vector<char *> rest;
    g_project = TakeProjectArgument(argc, argv, &rest);
    QTemporaryDir dir;
    if (!EnsureProject(&g_project, dir, QStringLiteral("large.tl3"), LargeProjectOptions(),
                       "large"))
        return 1;
    RunBenchmarks(rest);
    if (!g_engineTimes.empty() && !g_bareTimes.empty()) {
        // The minimum is used since other load on the machine only adds time; 300 ms against 200
        // ms gives a ratio of 1.50.
        const double engine = *std::min_element(g_engineTimes.begin(), g_engineTimes.end());
        const double bare = *std::min_element(g_bareTimes.begin(), g_bareTimes.end());
        std::printf("engine load %.1f ms, bare sqlite3 loop %.1f ms, ratio %.2f\n", engine * 1e3,
                    bare * 1e3, engine / bare);
    }
    return 0;
}
