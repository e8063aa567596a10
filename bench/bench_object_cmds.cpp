// Object commands of the main frame on a large generated project with every
// text and code activated: 1,000 selected codings deleted with one retrieval
// (beside the run that retrieves once per coding), the activation reset,
// 10,000 codings pasted onto a code (beside the same rows copied by one
// INSERT ... SELECT in the project file), and a status pane toggle beside the
// retrieval alone.
//   bench_object_cmds [--project=FILE.tl3] [benchmark options]
#include "common/bench_support.h"

#include "data/data_engine.h"
#include "data/coding_fields.h"
#include "data/object_rows.h"
#include "data/pane_records.h"
#include "data/tal_doc.h"
#include "data/topic_ids.h"
#include "mainframe/main_frame.h"
#include "shell/profile.h"

#include <QApplication>
#include <QFile>
#include <QResource>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdio>

namespace
{

QString g_project; // the working copy the program opens
std::unique_ptr<CTalDoc> g_doc;
std::unique_ptr<CMainFrame> g_frame;
int g_pasteSource = 0; // the code whose 10,000 codings are pasted
CIdArray g_codings; // every coding with a code, key order
int g_used = 0;     // codings of g_codings deleted so far

void RetrievalOfTwoCodes()
{
    CIdArray codes;
    g_doc->m_store.ListKeys(TOPIC_CODEWORDS, codes);
    g_doc->ActivateAllTexts(true, false);
    g_doc->ActivateAllCodes(true, false);
    g_doc->m_options.m_nMode = 1;
    g_doc->m_options.m_codeIds = {quint32(codes.value(0)), quint32(codes.value(1))};
    g_doc->RunRetrieval(g_doc->m_options, false);
}

QList<int> NextCodings(int count)
{
    QList<int> ids = g_codings.mid(g_used, count);
    g_used += count;
    return ids;
}

// The frame's delete: the retrieval runs once after the loop.
void BM_Delete1000Codings(benchmark::State &state)
{
    RetrievalOfTwoCodes();
    for (auto _ : state)
        g_frame->DeleteCodings(NextCodings(1000));
}

// As the codings were deleted before: a retrieval after each one that
// belonged to it, outside the plain mode. Timed on 20 codings.
void BM_DeletePerCodingRetrieval20(benchmark::State &state)
{
    RetrievalOfTwoCodes();
    for (auto _ : state) {
        for (int coding : NextCodings(20)) {
            const bool retrieved = g_doc->IsObjectActivated(TOPIC_CODINGS, coding);
            if (g_doc->DeleteObject(TOPIC_CODINGS, coding) && retrieved)
                g_doc->RunRetrieval(g_doc->m_options, false);
        }
    }
}

void BM_ResetActivation(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        RetrievalOfTwoCodes();
        state.ResumeTiming();
        g_frame->RunCommand(33247);
    }
}

void BM_Paste10000Codings(benchmark::State &state)
{
    const int source = g_doc->NewCode(0, QStringLiteral("bench source"), 0);
    g_pasteSource = source;
    {
        auto scope = g_frame->BeginBulkWrites();
        CIdArray texts;
        g_doc->m_store.ListKeys(TOPIC_TEXTS, texts);
        int action = 0;
        for (int i = 0; i < 10000; ++i) {
            CodingRow row;
            row.textId = texts[i % texts.size()];
            row.codeId = source;
            row.startChar = 10 + (i / texts.size()) * 7;
            row.finishChar = row.startChar + 5;
            row.startPara = row.finishPara = 1;
            row.preview = QStringLiteral("bench");
            g_doc->InsertCoding(row, action);
        }
    }
    g_doc->DeactivateAll(true, true, true);
    for (auto _ : state) {
        const int target = g_doc->NewCode(0, QStringLiteral("bench target"), 0);
        g_frame->SetCommandContext(TOPIC_CODEWORDS, source, QPoint(), 0);
        g_frame->OnContextCommand(20081);
        g_frame->SetCommandContext(TOPIC_CODEWORDS, target, QPoint(), 0);
        g_frame->OnContextCommand(20083);
        state.counters["pasted"] = g_doc->GetCodeCodingCount(target);
    }
}

// Baseline of the paste: the program is closed, and the same rows (the
// source code's codings with their rich text, onto a new code, with new keys,
// one action, the author and the date) are copied by one INSERT ... SELECT in
// one transaction on the project file, opened as the program opens it
// (exclusive, WAL, synchronous NORMAL), with the index on the code the
// select needs and a warm page cache (one run first, rolled back).
void BM_PasteBaselineInsertSelect(benchmark::State &state)
{
    const QString author = g_doc ? g_doc->m_store.GetUserName() : QString();
    g_frame.reset();
    g_doc.reset();
    sqlite3 *db = nullptr;
    if (g_pasteSource == 0 ||
        sqlite3_open_v2(g_project.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr) !=
            SQLITE_OK) {
        sqlite3_close(db);
        state.SkipWithError("no paste ran, or the project does not open");
        return;
    }
    for (const char *sql : {"PRAGMA locking_mode = EXCLUSIVE", "PRAGMA journal_mode = WAL",
                            "PRAGMA synchronous = NORMAL", "PRAGMA cache_size = -524288",
                            "CREATE INDEX IF NOT EXISTS bench_codings_code ON Codings(WordID)"})
        sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
    const char *insert =
        "INSERT INTO Codings (ID, TAID, Type, TextID, WordID, StartChar, FinishChar, StartPara,"
        " FinishPara, Weight, Preview, Text, Author, Date, Comment, GroupID)"
        " SELECT m.top + ROW_NUMBER() OVER (ORDER BY c.ID), m.top + 1, c.Type, c.TextID, ?1,"
        " c.StartChar, c.FinishChar, c.StartPara, c.FinishPara, c.Weight, c.Preview, c.Text, ?3,"
        " julianday('now') - 2415018.5, '', 0"
        " FROM Codings c, (SELECT MAX(ID) AS top FROM Codings) m WHERE c.WordID = ?2";
    sqlite3_stmt *stmt = nullptr;
    if (sqlite3_prepare_v2(db, insert, -1, &stmt, nullptr) != SQLITE_OK) {
        state.SkipWithError(sqlite3_errmsg(db));
        sqlite3_close(db);
        return;
    }
    const QByteArray user = author.toUtf8();
    int target = 1 << 30;
    auto paste = [&](bool keep) {
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_bind_int(stmt, 1, ++target);
        sqlite3_bind_int(stmt, 2, g_pasteSource);
        sqlite3_bind_text(stmt, 3, user.constData(), int(user.size()), SQLITE_STATIC);
        const bool done = sqlite3_step(stmt) == SQLITE_DONE;
        sqlite3_reset(stmt);
        sqlite3_exec(db, keep ? "COMMIT" : "ROLLBACK", nullptr, nullptr, nullptr);
        return done ? sqlite3_changes(db) : -1;
    };
    paste(false);
    for (auto _ : state)
        state.counters["pasted"] = paste(true);
    sqlite3_finalize(stmt);
    sqlite3_close(db);
}

// The subcode pane toggled and the retrieval alone, alternating; best of each.
void BM_StatusToggleVersusRetrieval(benchmark::State &state)
{
    RetrievalOfTwoCodes();
    double bestToggle = 1e18, bestAlone = 1e18;
    for (auto _ : state) {
        for (int round = 0; round < 6; ++round) {
            auto t0 = std::chrono::steady_clock::now();
            g_doc->RunRetrieval(g_doc->m_options, false);
            bestAlone = std::min(bestAlone, SecondsSince(t0) * 1e3);
            t0 = std::chrono::steady_clock::now();
            g_frame->OnEditRetrievalOption(30006, 0);
            bestToggle = std::min(bestToggle, SecondsSince(t0) * 1e3);
        }
    }
    state.counters["best_retrieval_ms"] = bestAlone;
    state.counters["best_toggle_ms"] = bestToggle;
    state.counters["overhead_ms"] = bestToggle - bestAlone;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QResource::registerResource(QCoreApplication::applicationDirPath() +
                                    QStringLiteral("/tl2007eng.rcc"),
                                QStringLiteral("/lang"));
    std::vector<char *> rest;
    QString source = TakeProjectArgument(argc, argv, &rest);
    int restCount = int(rest.size());
    benchmark::Initialize(&restCount, rest.data());

    QTemporaryDir dir;
    const QString project = dir.filePath(QStringLiteral("work.tl3"));
    g_project = project;
    if (source.isEmpty() &&
        !EnsureProject(&source, dir, QStringLiteral("large.tl3"), LargeProjectOptions(), "large"))
        return 1;
    if (!QFile::copy(source, project)) {
        std::fprintf(stderr, "cannot copy %s\n", qPrintable(source));
        return 1;
    }
    CProfile profile;
    profile.SetPath(dir.filePath(QStringLiteral("bench.ini")));
    g_doc = std::make_unique<CTalDoc>();
    g_frame = std::make_unique<CMainFrame>(g_doc.get(), &profile);
    CDataEngine *engine = g_doc->OpenProjectFile(project, QStringLiteral("MAIN"));
    if (!engine || !g_doc->OnProjectOpened(engine, false)) {
        std::fprintf(stderr, "cannot open the project\n");
        return 1;
    }
    g_doc->m_options.m_bConfirmDelete = false;
    CIdArray all;
    g_doc->m_store.ListKeys(TOPIC_CODINGS, all);
    std::sort(all.begin(), all.end());
    g_codings = all;

    benchmark::RegisterBenchmark("delete_1000_codings_one_retrieval", BM_Delete1000Codings)
        ->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
    benchmark::RegisterBenchmark("delete_20_codings_retrieval_each", BM_DeletePerCodingRetrieval20)
        ->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(2);
    benchmark::RegisterBenchmark("reset_activation_33247", BM_ResetActivation)
        ->Unit(benchmark::kMillisecond)->Iterations(3);
    benchmark::RegisterBenchmark("status_toggle_versus_retrieval", BM_StatusToggleVersusRetrieval)
        ->Unit(benchmark::kMillisecond)->Iterations(1);
    benchmark::RegisterBenchmark("paste_10000_codings", BM_Paste10000Codings)
        ->Unit(benchmark::kMillisecond)->Iterations(3);
    // Closes the program: it runs last.
    benchmark::RegisterBenchmark("paste_10000_codings_baseline_insert_select",
                                 BM_PasteBaselineInsertSelect)
        ->Unit(benchmark::kMillisecond)->Iterations(3);
    RunBenchmarks(rest);
    g_frame.reset();
    g_doc.reset();
    return 0;
}
