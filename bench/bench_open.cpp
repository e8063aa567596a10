// Opening a huge project through the document, to the point where the panes
// could be filled, against a bare sqlite3 read of the same rows.
//   bench_open [--project=FILE.tl3] [benchmark options]
// Without --project a project of 10,000 texts, 1,000 codes, 1,000,000 codings
// and 20,000 memos is generated into a temporary folder first. The project is
// opened once before the measured runs, so its one-time corrections are done
// (they are reported separately) and the runs show the everyday open.

#include "common/bench_support.h"

#include "data/data_engine.h"
#include "data/tal_doc.h"

#include <QGuiApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace
{

QString g_project;
std::vector<double> g_openTimes;
std::vector<double> g_bareTimes;
long g_residentAfterOpenKiB = 0;

// Opens the project the way the main frame does: engine first, then the load.
std::unique_ptr<CTalDoc> OpenThroughDocument(QString *error)
{
    auto doc = std::make_unique<CTalDoc>();
    CDataEngine *engine = doc->OpenProjectFile(g_project, QStringLiteral("MAIN"));
    if (!engine) {
        *error = QStringLiteral("cannot open the project");
        return nullptr;
    }
    doc->ClearProjectData();
    doc->OnProjectOpened(engine, false);
    return doc;
}

void BM_OpenProject(benchmark::State &state)
{
    long rows = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        QString error;
        std::unique_ptr<CTalDoc> doc = OpenThroughDocument(&error);
        if (!doc) {
            state.SkipWithError(qPrintable(error));
            return;
        }
        g_openTimes.push_back(SecondsSince(start));
        g_residentAfterOpenKiB = std::max(g_residentAfterOpenKiB, ResidentKiB());
        rows = 0;
        for (int topic : STORED_TOPIC_IDS)
            rows += doc->m_store.GetRowCount(topic);
        state.PauseTiming();
        doc.reset(); // closes the file for the next run
        state.ResumeTiming();
    }
    state.counters["rows"] = double(rows);
}

void BM_BareSqliteRead(benchmark::State &state)
{
    const std::vector<BareTopicQuery> queries = BareTopicQueries(g_project);
    BareCellSizes cells;
    cells.longText = 256;
    cells.number = 8;
    long rows = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        std::string error;
        if (!ReadBareRows(g_project, queries, cells, &rows, &error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        g_bareTimes.push_back(SecondsSince(start));
    }
    state.counters["rows"] = double(rows);
}

BENCHMARK(BM_OpenProject)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_BareSqliteRead)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    // The one-time corrections read rich text into an off-screen document.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    std::vector<char *> rest;
    g_project = TakeProjectArgument(argc, argv, &rest);
    // The statements of the bare read, for the sqlite3 shell as the yardstick
    // of a whole-process open.
    if (rest.size() > 1 && std::string(rest[1]) == "--print-bare-sql") {
        for (const BareTopicQuery &query : BareTopicQueries(g_project))
            std::printf("%s;\n", query.sql.c_str());
        return 0;
    }
    QTemporaryDir dir;
    ProjectGeneratorOptions options;
    options.texts = 10000;
    options.codes = 1000;
    options.codings = 1000000;
    options.memos = 20000;
    options.seed = 7;
    if (!EnsureProject(&g_project, dir, QStringLiteral("huge.tl3"), options, "huge"))
        return 1;

    {
        const auto start = std::chrono::steady_clock::now();
        QString error;
        std::unique_ptr<CTalDoc> doc = OpenThroughDocument(&error);
        if (!doc) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
        std::printf("first open with the one-time corrections: %.2f s\n", SecondsSince(start));
        // The corrections alone, on the open project with their marks taken
        // away again (what a freshly made project runs on its first open);
        // the best of three.
        double best = 0;
        for (int round = 0; round < 3; ++round) {
            for (const char *key : {"RichText", "MemoParagraph", "CodingsType", "CodingsParagraph2",
                                    "CodingsTxtGroup", "CheckCodingStatistics"})
                doc->DeleteSetupKey(QString::fromLatin1(key));
            const auto began = std::chrono::steady_clock::now();
            doc->MigrateRichText();
            doc->MigrateMemoParagraph();
            doc->MigrateCodingsType();
            doc->MigrateCodingsParagraph(false);
            doc->MigrateCodingsTextGroup();
            doc->RecountCodingCounters();
            const double seconds = SecondsSince(began);
            best = round == 0 ? seconds : std::min(best, seconds);
        }
        std::printf("one-time corrections alone: %.2f s (best of 3)\n", best);
    }

    RunBenchmarks(rest);
    if (!g_openTimes.empty() && !g_bareTimes.empty()) {
        const double open = *std::min_element(g_openTimes.begin(), g_openTimes.end());
        const double bare = *std::min_element(g_bareTimes.begin(), g_bareTimes.end());
        std::printf(
            "open %.0f ms, bare sqlite3 read %.0f ms, ratio %.2f, resident after open %.0f MiB\n",
            open * 1e3, bare * 1e3, open / bare, double(g_residentAfterOpenKiB) / 1024.0);
    }
    return 0;
}
