// Activation, coding retrieval in every mode and coding insertion on a large
// generated project, and, side by side for two modes, the same result computed
// by an SQL self-join over the Codings table.
//   bench_retrieval [--project=FILE.tl3] [--skip-insert] [benchmark options]
// Without --project a project of 2,000 texts, 500 codes and 200,000 codings is
// generated into a temporary folder first. The project is worked on in a copy.
#include "common/bench_support.h"

#include "data/coding_fields.h"
#include "data/coding_snapshot.h"
#include "data/data_engine.h"
#include "data/pane_records.h"
#include "data/tal_doc.h"

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <string>

namespace
{

QString g_project;
std::unique_ptr<CTalDoc> g_doc;
std::map<std::string, double> g_best; // name -> best milliseconds
std::map<std::string, int> g_results; // name -> result size
std::vector<int> g_topCodes;          // codes with the most codings, most first

bool OpenDocument()
{
    g_doc = OpenLoadedDocument(g_project);
    if (!g_doc)
        return false;
    CCodingSnapshot snapshot(g_doc->m_store);
    std::vector<std::pair<int, int>> counts;
    for (const CCodingSnapshot::Code &code : snapshot.GetCodes())
        counts.push_back({int(snapshot.CodingsOfCode(code.id).size()), code.id});
    std::sort(counts.rbegin(), counts.rend());
    g_topCodes.clear();
    for (size_t i = 0; i < counts.size() && i < 8; ++i)
        g_topCodes.push_back(counts[i].second);
    return g_topCodes.size() >= 6;
}

template <class F> double Time(F &&f)
{
    const auto start = std::chrono::steady_clock::now();
    f();
    return SecondsSince(start) * 1e3;
}

void Note(const std::string &name, double ms, int result = -1)
{
    auto it = g_best.find(name);
    if (it == g_best.end() || ms < it->second)
        g_best[name] = ms;
    if (result >= 0)
        g_results[name] = result;
}

void ActivateEverything()
{
    g_doc->m_options.m_nMode = 0;
    g_doc->DeactivateAll(false, true, true);
    g_doc->ActivateAllTexts(true, false);
    g_doc->ActivateAllCodes(true, false);
}

void BM_ActivateAllTexts(benchmark::State &state)
{
    g_doc->m_options.m_nMode = 0;
    for (auto _ : state) {
        state.PauseTiming();
        g_doc->DeactivateAll(false, true, true);
        state.ResumeTiming();
        Note("activate all texts", Time([] { g_doc->ActivateAllTexts(true, false); }));
    }
}

void BM_ActivateAllCodes(benchmark::State &state)
{
    g_doc->m_options.m_nMode = 0;
    for (auto _ : state) {
        state.PauseTiming();
        g_doc->DeactivateAll(false, false, true);
        g_doc->ActivateAllTexts(true, false);
        state.ResumeTiming();
        // Includes the retrieval of every coding that activation runs.
        Note("activate all codes (with mode 0 run)",
             Time([] { g_doc->ActivateAllCodes(true, false); }), g_doc->m_nRetrievedCodings);
    }
}

// The typical query of each mode: two to five of the most used codes.
void SetQuery(CProjectOptions &o, int mode)
{
    o.m_nMode = mode;
    o.m_codeIds.clear();
    const std::vector<int> &c = g_topCodes;
    auto list = [&](std::initializer_list<int> picks) {
        for (int i : picks)
            o.m_codeIds.append(quint32(c[size_t(i)]));
    };
    o.m_nMinCodes = 2;
    o.m_nFollowDistance = 1;
    o.m_nNearDistance = 1;
    o.m_nInsideOutput = o.m_nFollowOutput = o.m_nNearOutput = 1;
    switch (mode) {
    case 1:
    case 2:
        list({0, 1});
        break;
    case 3:
        list({0, 1, 2});
        break;
    case 4:
        list({0, 1, 2, 3});
        break;
    default:
        // Slot A and three listed codes.
        list({1, 2, 3});
        o.m_nAloneCode = o.m_nInsideCode = o.m_nWithoutCode = o.m_nFollowCode = o.m_nNearCode =
            c[0];
        break;
    }
}

void BM_Mode(benchmark::State &state)
{
    const int mode = int(state.range(0));
    const bool countOnly = state.range(1) != 0;
    ActivateEverything();
    SetQuery(g_doc->m_options, mode);
    const std::string name =
        "mode " + std::to_string(mode) + (countOnly ? " count only" : " full run");
    for (auto _ : state) {
        int n = 0;
        Note(name, Time([&] { n = g_doc->RunRetrieval(g_doc->m_options, countOnly); }), 0);
        g_results[name] = n;
        state.counters["segments"] = n;
    }
}

// Inserts 10,000 codings one by one, each written through (once: the project
// grows with every run).
void InsertCodings()
{
    ActivateEverything();
    CIdArray texts;
    g_doc->m_store.ListKeys(TOPIC_TEXTS, texts);
    std::mt19937 rng(11);
    const double ms = Time([&] {
        for (int i = 0; i < 10000; ++i) {
            CodingRow record;
            record.textId = texts[int(rng() % unsigned(texts.size()))];
            record.codeId = g_topCodes[rng() % g_topCodes.size()];
            record.startChar = int(rng() % 5000);
            record.finishChar = record.startChar + 5 + int(rng() % 200);
            record.startPara = record.finishPara = 1;
            record.weight = 0;
            record.text = "{\\rtf1\\ansi segment}";
            int action = 0;
            g_doc->InsertCoding(record, action);
        }
    });
    Note("insert 10,000 codings one by one", ms);
}

// The SQL forms of modes 1 and 6 over the project file (every text taking part).
struct SqlRun {
    double ms = 0;
    int rows = 0;
};

SqlRun RunSql(sqlite3 *db, const std::string &sql)
{
    SqlRun best{1e300, 0};
    for (int round = 0; round < 3; ++round) {
        sqlite3_stmt *stmt = nullptr;
        int rows = 0;
        const double ms = Time([&] {
            if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK)
                return;
            long long sink = 0;
            while (sqlite3_step(stmt) == SQLITE_ROW) {
                sink += sqlite3_column_int(stmt, 0) + sqlite3_column_int(stmt, 1);
                ++rows;
            }
            benchmark::DoNotOptimize(sink);
            sqlite3_finalize(stmt);
        });
        if (ms < best.ms)
            best = {ms, rows};
    }
    return best;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    std::vector<char *> rest;
    const QString source = TakeProjectArgument(argc, argv, &rest);
    const auto skip = std::find_if(rest.begin() + 1, rest.end(), [](const char *arg) {
        return std::string(arg) == "--skip-insert";
    });
    const bool skipInsert = skip != rest.end();
    if (skipInsert)
        rest.erase(skip);
    int restCount = int(rest.size());
    benchmark::Initialize(&restCount, rest.data());

    QTemporaryDir dir;
    g_project = dir.filePath(QStringLiteral("work.tl3"));
    if (source.isEmpty()) {
        QString error;
        if (!GenerateProject(g_project, LargeProjectOptions(), &error)) {
            std::fprintf(stderr, "generating the project failed: %s\n", qPrintable(error));
            return 1;
        }
    } else if (!QFile::copy(source, g_project)) {
        std::fprintf(stderr, "cannot copy %s\n", qPrintable(source));
        return 1;
    }
    if (!OpenDocument()) {
        std::fprintf(stderr, "cannot open the project\n");
        return 1;
    }
    std::fprintf(stderr, "codes of the queries (most used first):");
    for (int c : g_topCodes)
        std::fprintf(stderr, " %d", c);
    std::fprintf(stderr, "\n");

    benchmark::RegisterBenchmark("activate_all_texts", BM_ActivateAllTexts)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("activate_all_codes", BM_ActivateAllCodes)
        ->Unit(benchmark::kMillisecond);
    for (int mode = 0; mode <= 9; ++mode) {
        benchmark::RegisterBenchmark("retrieval_full", BM_Mode)
            ->Args({mode, 0})
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("retrieval_count", BM_Mode)
            ->Args({mode, 1})
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RunSpecifiedBenchmarks();

    // The SQL side reads the file on its own connection, so the document goes
    // first; the insertions come after it, so that both read the same codings.
    CProjectOptions q1, q6;
    SetQuery(q1, 1);
    SetQuery(q6, 6);
    g_doc.reset();
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(g_project.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) !=
        SQLITE_OK) {
        std::fprintf(stderr, "cannot open the project with sqlite3\n");
        return 1;
    }
    const std::string sql1 =
        "SELECT DISTINCT a.TextID, MAX(a.StartChar, b.StartChar), MIN(a.FinishChar, b.FinishChar) "
        "FROM Codings a JOIN Codings b ON b.TextID = a.TextID "
        "WHERE a.WordID = " +
        std::to_string(q1.m_codeIds[0]) + " AND b.WordID = " + std::to_string(q1.m_codeIds[1]) +
        " AND a.StartChar < b.FinishChar AND b.StartChar < a.FinishChar";
    const std::string sql6 =
        "SELECT DISTINCT s.ID, s.TextID FROM Codings a JOIN Codings s ON s.TextID = a.TextID "
        "WHERE a.WordID = " +
        std::to_string(q6.m_nInsideCode) + " AND s.WordID IN (" + std::to_string(q6.m_codeIds[0]) +
        "," + std::to_string(q6.m_codeIds[1]) + "," + std::to_string(q6.m_codeIds[2]) +
        ") AND s.StartChar >= a.StartChar AND s.FinishChar <= a.FinishChar";
    const SqlRun s1 = RunSql(db, sql1), s6 = RunSql(db, sql6);
    sqlite3_close(db);

    if (!OpenDocument()) {
        std::fprintf(stderr, "cannot open the project again\n");
        return 1;
    }
    if (!skipInsert)
        InsertCodings();
    g_doc.reset();

    std::printf("\n%-42s %10s %10s\n", "operation", "best ms", "segments");
    for (const auto &[name, ms] : g_best) {
        auto r = g_results.find(name);
        std::printf("%-42s %10.2f %10s\n", name.c_str(), ms,
                    r == g_results.end() ? "" : std::to_string(r->second).c_str());
    }
    auto ratio = [&](const char *mode, const SqlRun &sql) {
        const double full = g_best[std::string(mode) + " full run"];
        const double count = g_best[std::string(mode) + " count only"];
        std::printf("%s: SQL self-join %.2f ms (%d rows) vs engine %.2f ms count only (%d), %.2f "
                    "ms full run: "
                    "%.1fx / %.1fx faster\n",
                    mode, sql.ms, sql.rows, count, g_results[std::string(mode) + " count only"],
                    full, sql.ms / count, sql.ms / full);
    };
    ratio("mode 1", s1);
    ratio("mode 6", s6);
    return 0;
}
