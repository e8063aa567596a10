// Chart data on a large generated project: the code-by-text matrix, the code
// relations (co-occurrence) matrix of every code, the top co-occurring codes,
// the paragraph matrices, the cross table, the portrait of the longest text,
// and, side by side, the co-occurrence matrix as one SQL self-join over an
// indexed copy of the project, both warm and with the same number of runs.
//   bench_charts [--project=FILE.tl3] [benchmark options]
// Without --project a project of 2,000 texts, 500 codes and 200,000 codings is
// generated into a temporary folder first.
#include "common/bench_support.h"

#include "data/activation_conditions.h"
#include "data/coding_fields.h"
#include "data/data_engine.h"
#include "data/object_fields.h"
#include "data/pane_records.h"
#include "data/row_cursor.h"
#include "data/tal_doc.h"
#include "data/topic.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{

// Times the chart builders of one loaded document and checks its co-occurrence matrix against SQL.
// The document is loaded by the first benchmark that needs it, and its texts, codes and paragraph
// numbers are then shared by the later ones. The SQL benchmark has to run before the matrix
// benchmark, because it leaves its counts in g_sqlCells for the comparison. Both also collect
// their run times, in seconds, from which main prints best and median after the benchmarks have
// finished.
QString g_project;
QString g_sqlCopy; // the SQL side works on its own copy, so that both stay open
std::unique_ptr<CTalDoc> g_doc;
// Stays 0 until a load succeeds; main prints the load line only when it is above 0.
double g_engineLoadMs = 0.0;
CIdArray g_texts;
CTreeRowArray g_codes;
int g_longestText = 0;
int g_longestSize = 0;
CIdArray g_paragraphs;
std::vector<double> g_sqlTimes;
std::vector<double> g_matrixTimes;
// Keyed by row code and column code. The join returns no row for a pair without overlaps, so a
// missing key means 0.
std::map<std::pair<int, int>, int> g_sqlCells;

// The co-occurrence matrix as one SQL self-join: for every pair of different
// codes the number of their overlapping codings in one text.
const char *SELF_JOIN = "SELECT a.[WordID], b.[WordID], COUNT(*) FROM [Codings] a JOIN [Codings] b"
                        " ON b.[TextID] = a.[TextID] AND b.[WordID] <> a.[WordID]"
                        " AND ((a.[StartChar] < b.[StartChar] AND b.[StartChar] < a.[FinishChar])"
                        "   OR (a.[StartChar] > b.[StartChar] AND a.[StartChar] < b.[FinishChar])"
                        "   OR (a.[StartChar] = b.[StartChar] AND NOT (a.[FinishChar] <= "
                        "a.[StartChar] AND b.[FinishChar] <= b.[StartChar])))"
                        " WHERE a.[WordID] > 0 AND b.[WordID] > 0"
                        " GROUP BY a.[WordID], b.[WordID]";

// The SQL side as a careful engineer sets it up: one connection, a page cache
// that holds the index, the covering index the join needs (by text, so that
// the codings of one text are read together) and the statement prepared once.
// Its setup is timed apart as its load.
struct SqlSide {
    // Both handles are null until Open sets them. SQLite accepts null in finalize and close, so
    // the destructor also works when Open never ran or stopped halfway.
    sqlite3 *db = nullptr;
    sqlite3_stmt *stmt = nullptr;
    double openMs = 0.0;
    double indexMs = 0.0;
    std::string error;

    bool Open()
    {
        // SQLite takes file names in UTF-8. The named array keeps the bytes alive while their
        // pointer is in use.
        const QByteArray file = g_sqlCopy.toUtf8();
        auto start = std::chrono::steady_clock::now();
        // Without the create flag a missing file is an error instead of a new, empty database.
        if (sqlite3_open_v2(file.constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
            error = "cannot open the project copy";
            return false;
        }
        // A negative cache size counts KiB rather than pages: 524288 KiB are 512 MiB. It holds for
        // this connection only.
        sqlite3_exec(db, "PRAGMA cache_size = -524288", nullptr, nullptr, nullptr);
        openMs = SecondsSince(start) * 1e3;
        start = std::chrono::steady_clock::now();
        char *message = nullptr;
        // The index holds all four columns the join names, so the join can be answered without
        // reading the table. ANALYZE gathers the statistics the query planner chooses by, and its
        // time counts as part of the index time.
        if (sqlite3_exec(db,
                         "CREATE INDEX IF NOT EXISTS CodingsByText ON Codings(TextID, WordID, "
                         "StartChar, FinishChar); ANALYZE;",
                         nullptr, nullptr, &message) != SQLITE_OK) {
            // The text is copied before SQLite's buffer is freed. The message may be null, which
            // sqlite3_free accepts.
            error = message ? message : "cannot create the index";
            sqlite3_free(message);
            return false;
        }
        indexMs = SecondsSince(start) * 1e3;
        // The join counts half-open ranges. Codings 0-10 and 5-15 overlap, but 0-10 and 10-20 only
        // touch and do not count. Two codings with the same start count unless both are empty.
        // Each overlap is found from both sides, as (a, b) and as (b, a), so the result is
        // symmetric like a full matrix.
        if (sqlite3_prepare_v2(db, SELF_JOIN, -1, &stmt, nullptr) != SQLITE_OK) {
            error = sqlite3_errmsg(db);
            return false;
        }
        return true;
    }

    ~SqlSide()
    {
        // The statement goes first: sqlite3_close refuses to close a connection that still has
        // unfinalized statements.
        sqlite3_finalize(stmt);
        sqlite3_close(db);
    }
};

SqlSide g_sql;

// Loads the project and fills the shared lists on the first call; later calls return at once.
// After a failed load g_doc is still empty, so the next benchmark tries again.
bool LoadDocument()
{
    if (g_doc)
        return true;
    const auto start = std::chrono::steady_clock::now();
    std::unique_ptr<CTalDoc> doc = OpenLoadedDocument(g_project);
    if (!doc)
        return false;
    // Taken before the lists below are built, so the figure covers the opening of the document
    // alone.
    g_engineLoadMs = SecondsSince(start) * 1e3;
    g_doc = std::move(doc);
    CTopicStore &store = g_doc->m_store;
    store.ListKeys(TOPIC_TEXTS, g_texts);
    CIdArray codes;
    store.ListKeys(TOPIC_CODEWORDS, codes);
    for (int code : codes) {
        TreeRow row;
        row.id = code;
        g_codes.push_back(row);
    }
    RowCursor row;
    for (int text : g_texts) {
        // The strict comparison keeps the first of several equally long texts. As the size starts
        // at 0, an empty text is never chosen.
        if (store.ReadRow(TOPIC_TEXTS, text, row, false) &&
            row.GetInt(TEXT_FIELD_SIZE) > g_longestSize) {
            g_longestSize = row.GetInt(TEXT_FIELD_SIZE);
            g_longestText = text;
        }
    }
    // Begins at 1, so that there is a paragraph column even in a project without codings.
    int paragraphs = 1;
    CIdArray codings;
    store.ListKeys(TOPIC_CODINGS, codings);
    for (int coding : codings)
        if (store.ReadRow(TOPIC_CODINGS, coding, row, false))
            paragraphs = std::max(paragraphs, row.GetInt(CodingField::FINISH_PARA));
    // Paragraph numbers count from 1 and stop at 200: a highest coded paragraph of 350 gives 1 to
    // 200, one of 12 gives 1 to 12.
    for (int p = 1; p <= std::min(paragraphs, 200); ++p)
        g_paragraphs.append(p);
    std::printf("Loaded: %lld texts, %lld codes, %lld codings; longest text %d characters; %lld "
                "paragraphs\n",
                (long long)g_texts.size(), (long long)g_codes.size(), (long long)codings.size(),
                g_longestSize, (long long)g_paragraphs.size());
    return true;
}

void BM_SqlSelfJoinCooccurrence(benchmark::State &state)
{
    // Opening and indexing happen before the timed loop and are reported by main as the SQL side's
    // load.
    if (!g_sql.db && !g_sql.Open()) {
        state.SkipWithError(g_sql.error.c_str());
        return;
    }
    struct Cell {
        int row, column, count;
    };
    std::vector<Cell> cells;
    // Reads the whole result, since SQLite computes rows only as they are stepped through. The
    // reset at the end makes the prepared statement ready to run again from the start.
    auto run = [&] {
        cells.clear();
        while (sqlite3_step(g_sql.stmt) == SQLITE_ROW)
            cells.push_back({sqlite3_column_int(g_sql.stmt, 0), sqlite3_column_int(g_sql.stmt, 1),
                             sqlite3_column_int(g_sql.stmt, 2)});
        sqlite3_reset(g_sql.stmt);
    };
    run(); // warm, as the engine's matrix is after its load
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        run();
        g_sqlTimes.push_back(SecondsSince(start));
    }
    // Takes the counts of the last run. Building the map is left out of the timing, as it serves
    // only the comparison in BM_CooccurrenceMatrix.
    g_sqlCells.clear();
    for (const Cell &c : cells)
        g_sqlCells[{c.row, c.column}] = c.count;
    state.counters["cells"] = double(g_sqlCells.size());
}

// A macro rather than a function, because its return has to leave the benchmark that uses it. It
// stands before the timed loop, so the load never counts as part of a chart.
#define NEED_DOCUMENT()                                                                            \
    if (!LoadDocument()) {                                                                         \
        state.SkipWithError("cannot load the project");                                            \
        return;                                                                                    \
    }

void BM_CooccurrenceMatrix(benchmark::State &state)
{
    NEED_DOCUMENT();
    // Argument 0 is the plain overlap count, 1 the variant with nearby codings. Only the plain one
    // is timed for the summary and compared, since the join knows overlaps alone.
    const bool nearby = state.range(0) != 0;
    CDWordArray matrix;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        // A fresh copy for each pass, so that nothing the call does to the columns carries over to
        // the next one. The copying is part of the measured time.
        CTreeRowArray columns = g_codes;
        g_doc->BuildCooccurrenceMatrix(columns, g_codes, matrix, false, nearby, 1);
        benchmark::DoNotOptimize(matrix.data());
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!nearby)
            g_matrixTimes.push_back(seconds);
    }
    // Skipped when the SQL benchmark was filtered out or failed, as there is then nothing to
    // compare with.
    if (!nearby && !g_sqlCells.empty()) {
        // Both ways must give the same numbers.
        long long mismatches = 0;
        const std::size_t n = g_codes.size();
        for (std::size_t r = 0; r < n; ++r)
            for (std::size_t c = 0; c < n; ++c) {
                // The matrix is stored row by row: with 500 codes, row 2 and column 3 are at 2 *
                // 500 + 3 = 1003. The join leaves out pairs of a code with itself, so the diagonal
                // is expected to be 0.
                auto it = g_sqlCells.find({g_codes[r].id, g_codes[c].id});
                const int sql = it == g_sqlCells.end() ? 0 : it->second;
                mismatches += int(matrix[r * n + c]) != sql;
            }
        state.counters["mismatches_vs_sql"] = double(mismatches);
    }
    state.counters["codes"] = double(g_codes.size());
}

void BM_TopCooccurringCodes(benchmark::State &state)
{
    NEED_DOCUMENT();
    for (auto _ : state) {
        CTreeRowArray items = g_codes;
        // Asks about the code in the middle of the list, index 250 of 500.
        g_doc->CollectTopCooccurringCodes(g_codes[g_codes.size() / 2].id, items);
        benchmark::DoNotOptimize(g_doc->m_topCodeIds);
    }
}

void BM_CodeByTextMatrix(benchmark::State &state)
{
    NEED_DOCUMENT();
    CDWordArray matrix;
    for (auto _ : state) {
        g_doc->BuildCodeMatrix(g_texts, g_codes, matrix);
        benchmark::DoNotOptimize(matrix.data());
    }
    state.counters["cells"] = double(matrix.size());
}

void BM_CodeParagraphMatrix(benchmark::State &state)
{
    NEED_DOCUMENT();
    CDWordArray matrix;
    for (auto _ : state) {
        CTreeRowArray codes = g_codes;
        // The paragraph numbers come from the codings of the whole project, so they may run past
        // the end of this text. The benchmark argument switches the last flag.
        g_doc->BuildCodeParagraphMatrix(g_longestText, g_paragraphs, codes, matrix,
                                        state.range(0) != 0);
        benchmark::DoNotOptimize(matrix.data());
    }
}

void BM_ParagraphColorMatrix(benchmark::State &state)
{
    NEED_DOCUMENT();
    CDWordArray cells, colors;
    for (auto _ : state) {
        // Emptied for each pass, so that the counter below tells the colours of one pass and not a
        // running total.
        colors.clear();
        g_doc->BuildParagraphColorMatrix(g_paragraphs, g_texts, cells, colors, false);
        benchmark::DoNotOptimize(cells.data());
    }
    state.counters["colours"] = double(colors.size());
}

void BM_CrossTab(benchmark::State &state)
{
    NEED_DOCUMENT();
    // Used when the texts have no field named Age, so that the table is still computed.
    int ageField = TextField::INDEX;
    const CTopic *texts = g_doc->m_store.GetTopic(TOPIC_TEXTS);
    for (int i = 0; texts && i < texts->GetFieldCount(); ++i)
        if (texts->GetFieldAt(i)->m_name == QLatin1String("Age"))
            ageField = texts->GetFieldAt(i)->m_id;
    CConditionArray conditions;
    // Both comparisons are strict, so the limits 40 and 39 split whole ages without gap or
    // overlap: 39 is only below 40, and 40 is only above 39.
    ActivationCondition young;
    young.m_fieldId = ageField;
    young.m_operator = ACTIVATION_OP_LESS;
    young.m_value = QStringLiteral("40");
    ActivationCondition old = young;
    old.m_operator = ACTIVATION_OP_GREATER;
    old.m_value = QStringLiteral("39");
    conditions.Add(young);
    conditions.Add(old);
    CIdArray codes;
    for (const TreeRow &row : g_codes)
        codes.append(row.id);
    CDWordArray codingMatrix, textMatrix;
    for (auto _ : state) {
        g_doc->BuildCrossTab(conditions, codes, codingMatrix, textMatrix, false);
        benchmark::DoNotOptimize(codingMatrix.data());
    }
}

void BM_PortraitOfLongestText(benchmark::State &state)
{
    NEED_DOCUMENT();
    CDWordArray colors;
    std::vector<std::int32_t> ids;
    // One iteration computes all four pictures into the same two arrays, so the reported time is
    // their sum.
    for (auto _ : state) {
        // The four variants the portrait window switches between.
        for (bool mix : {false, true})
            for (bool codingsOnly : {true, false})
                g_doc->BuildColorSegments(g_longestText, 1200, codingsOnly, mix, colors, ids,
                                          false);
        benchmark::DoNotOptimize(colors.data());
    }
}

// Benchmarks run in the order they are registered, so this one must stay above
// BM_CooccurrenceMatrix for the comparison to take place. Both run 5 times, which gives the
// medians equal footing.
BENCHMARK(BM_SqlSelfJoinCooccurrence)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_CooccurrenceMatrix)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_TopCooccurringCodes)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_CodeByTextMatrix)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_CodeParagraphMatrix)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_ParagraphColorMatrix)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_CrossTab)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_PortraitOfLongestText)->Unit(benchmark::kMillisecond)->Iterations(10);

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
    // The SQL side writes an index into its file. Working on a copy leaves a project given with
    // --project unchanged.
    g_sqlCopy = dir.filePath(QStringLiteral("sql-copy.tl3"));
    if (!QFile::copy(g_project, g_sqlCopy)) {
        std::fprintf(stderr, "cannot copy the project for the SQL side\n");
        return 1;
    }
    RunBenchmarks(rest);
    // Closes the document while the temporary folder it may have come from still exists.
    g_doc.reset();
    // Takes the times by value, because it sorts them. The list must not be empty. Of 5 runs the
    // median is the third smallest, of 4 the mean of the second and third; results are in
    // milliseconds.
    auto summary = [](std::vector<double> times, double *best, double *median) {
        std::sort(times.begin(), times.end());
        *best = times.front() * 1e3;
        const size_t n = times.size();
        *median = (n % 2 ? times[n / 2] : (times[n / 2 - 1] + times[n / 2]) / 2) * 1e3;
    };
    // Needs both sides to have been loaded, which a benchmark filter can prevent.
    if (g_engineLoadMs > 0.0 && g_sql.db)
        std::printf("load: engine %.1f ms (every topic into memory); SQL open %.1f ms, creating "
                    "its index %.1f ms (once per file)\n",
                    g_engineLoadMs, g_sql.openMs, g_sql.indexMs);
    if (!g_sqlTimes.empty() && !g_matrixTimes.empty()) {
        double mb, mm, sb, sm;
        summary(g_matrixTimes, &mb, &mm);
        summary(g_sqlTimes, &sb, &sm);
        // The last figure is SQL time over engine time: medians of 300 ms and 20 ms print 15.0,
        // and a value below 1 means that SQL was faster.
        std::printf("co-occurrence matrix: engine best %.1f ms, median %.1f ms; indexed SQL "
                    "self-join (warm) best %.1f ms, median %.1f ms; SQL/engine (medians) %.1f\n",
                    mb, mm, sb, sm, sm / mm);
    }
    return 0;
}
