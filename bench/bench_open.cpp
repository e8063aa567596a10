// Opening a huge project through the document, to the point where the panes
// could be filled, against a bare sqlite3 read of the same rows.
//   bench_open [--project=FILE.tl3] [benchmark options]
// BM_OpenTakingInALog opens a copy of the project with the log of a session
// that did not end beside it (one changed setup value), as after a crash:
// the copies of both files and the check of the rows come on top of the
// everyday open. BM_ConsistencyCheck times that check alone.
// Without --project a project of 10,000 texts, 1,000 codes, 1,000,000 codings
// and 20,000 memos is generated into a temporary folder first. The project is
// opened once before the measured runs, so its one-time corrections are done
// (they are reported separately) and the runs show the everyday open.

#include "common/bench_support.h"

#include "data/data_engine.h"
#include "data/project_consistency.h"
#include "data/tal_doc.h"
#include "platform/sql_database.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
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
std::vector<double> g_logOpenTimes;
std::vector<double> g_checkTimes;
long g_residentAfterOpenKiB = 0;

// Opens the project the way the main frame does: engine first, then the load.
std::unique_ptr<CTalDoc> OpenThroughDocument(QString *error, const QString &path = g_project)
{
    auto doc = std::make_unique<CTalDoc>();
    CDataEngine *engine = doc->OpenProjectFile(path, QStringLiteral("MAIN"));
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

// The judgement of every text's stored value that each opening makes, alone
// (on the open project): the share of BM_OpenProject that grows with the
// texts' values rather than with their rows.
void BM_FindUnreadableTexts(benchmark::State &state)
{
    QString error;
    std::unique_ptr<CTalDoc> doc = OpenThroughDocument(&error);
    if (!doc) {
        state.SkipWithError(qPrintable(error));
        return;
    }
    for (auto _ : state) {
        doc->FindUnreadableTexts();
        state.PauseTiming();
        if (CTopic *texts = doc->m_store.GetTopic(TOPIC_TEXTS))
            state.counters["unreadable"] = double(texts->TakeUnreadableRows().size());
        state.ResumeTiming();
    }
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

// A copy of the project with the log of a session that ended before the log
// was written back; false when it cannot be made.
bool MakeCrashedPair(const QString &folder, QString &file, QString &log)
{
    const QString base = folder + QStringLiteral("/base.tl3");
    file = folder + QStringLiteral("/crashed.tl3");
    log = file + QStringLiteral("-wal");
    if (!QFile::copy(g_project, base))
        return false;
    CSqlDatabase db;
    if (!db.Open(base, SqlOpenMode::Exclusive) ||
        !db.Execute(QStringLiteral("INSERT INTO [sys_Setup] ([Key],[Value]) VALUES "
                                   "('BenchCrash','1')")))
        return false;
    // Taken while the session still runs, as a crash leaves them.
    const bool copied = QFile::copy(base, file) && QFile::copy(base + QStringLiteral("-wal"), log);
    db.Close();
    QFile::remove(base);
    return copied && QFileInfo(log).size() > 0;
}

void BM_OpenTakingInALog(benchmark::State &state)
{
    QTemporaryDir folder(QFileInfo(g_project).absolutePath() + QStringLiteral("/logXXXXXX"));
    QString pairFile, pairLog;
    if (!folder.isValid() || !MakeCrashedPair(folder.path(), pairFile, pairLog)) {
        state.SkipWithError("cannot make the crashed copy");
        return;
    }
    const QString run = folder.filePath(QStringLiteral("run.tl3"));
    for (auto _ : state) {
        state.PauseTiming();
        for (const QString &name : QDir(folder.path()).entryList({QStringLiteral("run.*")}))
            QFile::remove(folder.filePath(name));
        QFile::copy(pairFile, run);
        QFile::copy(pairLog, run + QStringLiteral("-wal"));
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        QString error;
        std::unique_ptr<CTalDoc> doc = OpenThroughDocument(&error, run);
        if (!doc || !doc->GetEngine() || doc->GetEngine()->RecoveryFileCopy().isEmpty()) {
            state.SkipWithError("the log was not taken in");
            return;
        }
        g_logOpenTimes.push_back(SecondsSince(start));
        state.PauseTiming();
        doc.reset();
        state.ResumeTiming();
    }
}

void BM_ConsistencyCheck(benchmark::State &state)
{
    CSqlDatabase db;
    if (!db.Open(g_project, SqlOpenMode::Exclusive)) {
        state.SkipWithError("cannot open the project");
        return;
    }
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        QString fault;
        if (!CheckProjectConsistency(db, ConsistencyScope::ReferencesAndCounters, fault)) {
            state.SkipWithError(qPrintable(fault));
            return;
        }
        g_checkTimes.push_back(SecondsSince(start));
    }
}

BENCHMARK(BM_OpenProject)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_OpenTakingInALog)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ConsistencyCheck)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_FindUnreadableTexts)->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(3);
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
    if (!g_openTimes.empty() && !g_logOpenTimes.empty() && !g_checkTimes.empty()) {
        const double open = *std::min_element(g_openTimes.begin(), g_openTimes.end());
        const double withLog = *std::min_element(g_logOpenTimes.begin(), g_logOpenTimes.end());
        const double check = *std::min_element(g_checkTimes.begin(), g_checkTimes.end());
        std::printf("open taking in a log %.0f ms (ratio %.2f to the open without one), of it "
                    "the check of the rows %.0f ms; project file %.0f MiB\n",
                    withLog * 1e3, withLog / open, check * 1e3,
                    double(QFileInfo(g_project).size()) / 1048576.0);
    }
    return 0;
}
