// Activation, coding retrieval in every mode and coding insertion on a large
// generated project, each retrieval query side by side with the same result
// computed by SQL over the project file.
//   bench_retrieval [--project=FILE.tl3] [--runs=N] [--skip-insert]
// Without --project a project of 2,000 texts, 500 codes and 200,000 codings is
// generated into a temporary folder first. The engine works on one copy of the
// project, SQL on another, so that both are open at once and every round runs
// one engine query and then its SQL counterpart under the same machine load.
//
// The SQL side is written as a careful engineer would: the covering indexes its
// joins need (made once in its setup, which is timed as its load), code trees
// folded into code lists before the join, join orders that keep those indexes
// (checked: a plan with an automatic index is flagged in the table), a page cache
// that holds them, statements prepared once and reset between runs, and every
// result row read into memory. Both sides run warm (one untimed run first) and
// report the best and the median of the same number of rounds. The result of
// every query is compared row by row; SQL returns its rows unsorted, while the
// engine sorts them for display, which the engine's time includes.
#include "common/bench_support.h"

#include "data/coding_fields.h"
#include "data/coding_snapshot.h"
#include "data/data_engine.h"
#include "data/pane_records.h"
#include "data/project_options.h"
#include "data/retrieval_engine.h"
#include "data/tal_doc.h"
#include "data/topic_store.h"

#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <vector>

namespace
{

int g_runs = 7;
std::string g_only; // run only the queries whose name and size contain this

template <class F> double Time(F &&f)
{
    const auto start = std::chrono::steady_clock::now();
    f();
    return SecondsSince(start) * 1e3;
}

struct Stats {
    double best = 0;
    double median = 0;
};

Stats Summarize(std::vector<double> times)
{
    Stats s;
    if (times.empty())
        return s;
    std::sort(times.begin(), times.end());
    s.best = times.front();
    const size_t n = times.size();
    s.median = n % 2 ? times[n / 2] : (times[n / 2 - 1] + times[n / 2]) / 2;
    return s;
}

// One result row as both sides give it: the coding (0 for a combined range),
// its text, its code, its range.
struct ResultRow {
    int id = 0;
    int text = 0;
    int word = 0;
    int start = 0;
    int finish = 0;
    bool operator<(const ResultRow &o) const
    {
        return std::tie(text, word, start, finish, id) <
               std::tie(o.text, o.word, o.start, o.finish, o.id);
    }
    bool operator==(const ResultRow &) const = default;
};

// ------------------------------------------------------------------ queries

struct Query {
    std::string name;
    std::string size = "few"; // "few" or "many"
    CProjectOptions options;
    bool allCodesActive = false; // mode 0: every code, else only options.m_codeIds
    bool rangesOnly = false;     // compare the distinct ranges of each text only
    std::string sql;

    Query(std::string n, std::string s, const CProjectOptions &o)
        : name(std::move(n)), size(std::move(s)), options(o)
    {
    }
};

std::string List(const std::vector<int> &codes)
{
    std::string out;
    for (int c : codes)
        out += (out.empty() ? "" : ",") + std::to_string(c);
    return out;
}

// The strict overlap of two codings a and b of one text.
const char *STRICT_OVERLAP =
    "((a.StartChar < b.StartChar AND b.StartChar < a.FinishChar)"
    " OR (a.StartChar > b.StartChar AND a.StartChar < b.FinishChar)"
    " OR (a.StartChar = b.StartChar AND (a.FinishChar > a.StartChar OR b.FinishChar > "
    "b.StartChar)))";

// The codes of a project ordered as the retrieval needs them.
struct CodeFacts {
    std::vector<int> byCodings; // every code, most codings first
    std::vector<int> topByTree; // top-level codes, most codings in their subtree first
    std::map<int, int> index;   // code -> Index
    std::map<int, int> codings; // code -> number of codings
    std::map<int, int> subtree; // top-level code -> codings in its subtree
};

CodeFacts ReadCodeFacts(const CTopicStore &store)
{
    CodeFacts f;
    CCodingSnapshot snapshot(store);
    std::vector<std::pair<int, int>> counts, trees;
    for (const CCodingSnapshot::Code &code : snapshot.GetCodes()) {
        const int n = int(snapshot.CodingsOfCode(code.id).size());
        counts.push_back({n, code.id});
        f.index[code.id] = code.index;
        f.codings[code.id] = n;
    }
    for (const CCodingSnapshot::Code &code : snapshot.GetCodes()) {
        if (code.parent != 0)
            continue;
        std::vector<int> tree;
        snapshot.AppendSubtree(code.id, tree);
        int n = 0;
        for (int c : tree)
            n += int(snapshot.CodingsOfCode(c).size());
        trees.push_back({n, code.id});
        f.subtree[code.id] = n;
    }
    std::sort(counts.rbegin(), counts.rend());
    std::sort(trees.rbegin(), trees.rend());
    for (const auto &c : counts)
        f.byCodings.push_back(c.second);
    for (const auto &t : trees)
        f.topByTree.push_back(t.second);
    return f;
}

// Of two codes, the one whose segments come first in document order within a
// text (the smaller Index; the larger id on equal Index).
std::pair<int, int> DocumentOrder(const CodeFacts &f, int x, int y)
{
    const int ix = f.index.at(x), iy = f.index.at(y);
    if (ix < iy || (ix == iy && x > y))
        return {x, y};
    return {y, x};
}

void SetCodes(CProjectOptions &o, const std::vector<int> &codes)
{
    o.m_codeIds.clear();
    for (int c : codes)
        o.m_codeIds.append(quint32(c));
}

std::vector<Query> MakeQueries(const CodeFacts &f, int manyCodes)
{
    std::vector<Query> queries;
    const std::vector<int> &top = f.byCodings;
    const std::vector<int> few(top.begin(), top.begin() + 4);
    const std::vector<int> many(top.begin(), top.begin() + std::min<size_t>(manyCodes, top.size()));
    auto base = [](int mode) {
        CProjectOptions o;
        o.m_nMode = mode;
        o.m_nMinCodes = 2;
        o.m_nFollowDistance = 1;
        o.m_nNearDistance = 1;
        o.m_nInsideOutput = o.m_nFollowOutput = o.m_nNearOutput = 1;
        o.m_bIncludeSubcodes = false;
        o.m_bWeightFilter = false;
        o.m_nSortOrder = SORT_DOCUMENT_ORDER;
        return o;
    };
    const char *cols = "SELECT %s.ID, %s.TextID, %s.WordID, %s.StartChar, %s.FinishChar";
    auto select = [&](const char *alias) {
        char buf[200];
        std::snprintf(buf, sizeof buf, cols, alias, alias, alias, alias, alias);
        return std::string(buf);
    };
    // The duplicate removal of modes 6 to 9 keeps the first of the codings of
    // one code with one range in a text.
    auto firstOfEach = [](const std::string &alias) {
        return "SELECT MIN(" + alias + ".ID), " + alias + ".TextID, " + alias + ".WordID, " +
               alias + ".StartChar, " + alias + ".FinishChar";
    };
    auto groups = [](const std::string &alias) {
        return " GROUP BY " + alias + ".TextID, " + alias + ".WordID, " + alias + ".StartChar, " +
               alias + ".FinishChar";
    };

    // Mode 0: every coding of the activated codes.
    {
        Query q{"mode 0 activated codes", "few", base(0)};
        SetCodes(q.options, {top[0]});
        q.sql = select("c") + " FROM Codings c WHERE c.WordID = " + std::to_string(top[0]);
        queries.push_back(q);
        Query m{"mode 0 activated codes", "many", base(0)};
        m.allCodesActive = true;
        m.sql = select("c") + " FROM Codings c WHERE c.WordID IN (" + List(top) + ")";
        queries.push_back(m);
    }
    // Modes 1 and 2: the overlap of two codes; many results come from two
    // whole code trees (subcodes included).
    for (int mode : {1, 2}) {
        const bool span = mode == 2;
        const std::string range =
            span ? "MIN(a.StartChar, b.StartChar), MAX(a.FinishChar, b.FinishChar)"
                 : "MAX(a.StartChar, b.StartChar), MIN(a.FinishChar, b.FinishChar)";
        const char *name = span ? "mode 2 overlap of all, span" : "mode 1 overlap of all";
        {
            auto [x, y] = DocumentOrder(f, top[0], top[1]);
            Query q{name, "few", base(mode)};
            SetCodes(q.options, {top[0], top[1]});
            // CROSS JOIN keeps the codings of x outside: each finds the
            // codings of y in its text through the index by text.
            q.sql = "SELECT DISTINCT 0, a.TextID, " + std::string(span ? "0" : std::to_string(x)) +
                    ", " + range +
                    " FROM Codings a CROSS JOIN Codings b ON b.TextID = a.TextID AND b.WordID = " +
                    std::to_string(y) + " AND " + STRICT_OVERLAP +
                    " WHERE a.WordID = " + std::to_string(x);
            queries.push_back(q);
        }
        {
            const int x = f.topByTree[0], y = f.topByTree[1];
            Query q{name, "many", base(mode)};
            SetCodes(q.options, {x, y});
            q.options.m_bIncludeSubcodes = true;
            // Which code a combined range keeps depends on the order of folded
            // subcodes; the stored range carries no code, so ranges are compared.
            q.rangesOnly = true;
            // Each code tree is folded into its list of codes first; the
            // codings of x's tree are read by code, and each looks up the
            // codings of y's tree in its own text through the index by text
            // (CROSS JOIN keeps that order, so SQLite builds no index of its
            // own on every run).
            auto tree = [](const char *name, int root) {
                return std::string(name) + "(id) AS (VALUES (" + std::to_string(root) +
                       ") UNION ALL SELECT c.ID FROM Codewords c JOIN " + name +
                       " ON c.WordID = " + name + ".id)";
            };
            q.sql = "WITH RECURSIVE " + tree("tx", x) + ", " + tree("ty", y) +
                    " SELECT DISTINCT 0, a.TextID, 0, " + range +
                    " FROM Codings a CROSS JOIN Codings b ON b.TextID = a.TextID AND b.WordID IN "
                    "(SELECT id FROM ty) AND " +
                    STRICT_OVERLAP + " WHERE a.WordID IN (SELECT id FROM tx)";
            queries.push_back(q);
        }
    }
    // Mode 3: the listed codes where no other listed code overlaps them.
    for (const auto *codes : {&few, &many}) {
        const bool isFew = codes == &few;
        const std::vector<int> listed(codes->begin(), codes->begin() + (isFew ? 3 : codes->size()));
        Query q{"mode 3 codes alone", isFew ? "few" : "many", base(3)};
        SetCodes(q.options, listed);
        q.sql = select("a") + " FROM Codings a WHERE a.WordID IN (" + List(listed) +
                ") AND NOT EXISTS (SELECT 1 FROM Codings b WHERE b.TextID = a.TextID AND b.WordID "
                "IN (" +
                List(listed) + ") AND b.WordID <> a.WordID AND " + STRICT_OVERLAP + ")";
        queries.push_back(q);
    }
    // Mode 4: the common parts of at least two of the listed codes.
    for (const auto *codes : {&few, &many}) {
        const bool isFew = codes == &few;
        Query q{"mode 4 overlap of at least 2", isFew ? "few" : "many", base(4)};
        SetCodes(q.options, *codes);
        q.sql = "SELECT DISTINCT 0, a.TextID, 0, MAX(a.StartChar, b.StartChar), MIN(a.FinishChar, "
                "b.FinishChar) FROM Codings a CROSS JOIN Codings b ON b.TextID = a.TextID AND "
                "b.WordID IN (" +
                List(*codes) + ") AND b.WordID <> a.WordID AND " + STRICT_OVERLAP +
                " WHERE a.WordID IN (" + List(*codes) + ")";
        queries.push_back(q);
    }
    // Modes 5 to 9: code A (the most used code) against the other listed codes.
    for (int mode = 5; mode <= 9; ++mode) {
        for (const auto *codes : {&few, &many}) {
            const bool isFew = codes == &few;
            const int a = (*codes)[0];
            const std::vector<int> others(codes->begin() + 1, codes->end());
            const std::string A = std::to_string(a), L = List(others);
            CProjectOptions o = base(mode);
            SetCodes(o, others);
            o.m_nAloneCode = o.m_nInsideCode = o.m_nWithoutCode = o.m_nFollowCode = o.m_nNearCode =
                a;
            Query q{"", isFew ? "few" : "many", o};
            const std::string pair = " FROM Codings a JOIN Codings s ON s.TextID = a.TextID AND "
                                     "s.WordID IN (" +
                                     L + ")";
            switch (mode) {
            case 5:
                q.name = "mode 5 code A alone";
                q.sql = select("a") + " FROM Codings a WHERE a.WordID = " + A +
                        " AND NOT EXISTS (SELECT 1 FROM Codings b WHERE b.TextID = a.TextID AND "
                        "b.WordID IN (" +
                        L + ") AND b.StartChar < a.FinishChar AND a.StartChar < b.FinishChar)";
                break;
            case 6:
                q.name = "mode 6 inside code A";
                q.sql = firstOfEach("s") + pair +
                        " AND s.StartChar >= a.StartChar AND s.FinishChar <= a.FinishChar"
                        " WHERE a.WordID = " +
                        A + groups("s");
                break;
            case 7:
                q.name = "mode 7 without code A";
                q.sql = firstOfEach("b") + " FROM Codings b WHERE b.WordID IN (" + L +
                        ") AND NOT EXISTS (SELECT 1 FROM Codings a WHERE a.WordID = " + A +
                        " AND a.TextID = b.TextID AND " + STRICT_OVERLAP + ")" + groups("b");
                break;
            case 8:
                q.name = "mode 8 followed by code A";
                q.sql = firstOfEach("s") + pair + " WHERE a.WordID = " + A +
                        " AND ((a.StartPara - s.FinishPara BETWEEN 0 AND 1)"
                        " OR (a.StartPara < s.FinishPara AND a.StartChar >= s.StartChar))" +
                        groups("s");
                break;
            default:
                q.name = "mode 9 near code A";
                q.sql = firstOfEach("s") + pair + " WHERE a.WordID = " + A +
                        " AND ((a.StartChar <= s.FinishChar AND s.StartChar <= a.FinishChar)"
                        " OR abs(a.StartPara - s.FinishPara) <= 1"
                        " OR abs(a.FinishPara - s.StartPara) <= 1)" +
                        groups("s");
                break;
            }
            queries.push_back(q);
        }
    }
    return queries;
}

// ------------------------------------------------------------------ engine side

// The engine's result list of a query, computed as the count-only retrieval
// computes it, for the comparison with SQL.
std::vector<ResultRow> EngineRows(CTalDoc &doc, const Query &q)
{
    const CProjectOptions &o = q.options;
    const int mode = o.m_nMode;
    CIdArray codes;
    if (mode == RETRIEVAL_ACTIVATED) {
        CCodingSnapshot snapshot(doc.m_store, false);
        for (const CCodingSnapshot::Code &code : snapshot.GetCodes())
            if (code.state & ROW_STATE_ACTIVE)
                codes.append(code.id);
    } else {
        for (quint32 c : o.m_codeIds)
            codes.append(int(c));
    }
    const int slotA = mode >= RETRIEVAL_CODE_ALONE ? ModeCodeSlot(o) : 0;
    CSegmentRefArray b, a;
    doc.CollectSegments(b, slotA, o, &codes);
    if (mode == RETRIEVAL_ACTIVATED)
        CRetrievalEngine::SortSegments(b, o.m_nSortOrder);
    else if (mode <= RETRIEVAL_OVERLAP_MIN)
        CRetrievalEngine::SortSegments(b, SORT_DOCUMENT_ORDER);
    else
        CRetrievalEngine::SortSegments(b, SORT_CODE_SYSTEM_ORDER);
    RetrievalQuery rq;
    rq.mode = mode;
    rq.codeCount = int(o.m_codeIds.size());
    rq.minCodes = o.m_nMinCodes;
    rq.slotA = slotA;
    rq.insideOutput = o.m_nInsideOutput;
    rq.followDistance = o.m_nFollowDistance;
    rq.followOutput = o.m_nFollowOutput;
    rq.nearDistance = o.m_nNearDistance;
    rq.nearOutput = o.m_nNearOutput;
    CSegmentRefArray *result = &b;
    if (mode != RETRIEVAL_ACTIVATED) {
        CRetrievalEngine::ComputeResult(rq, b, a);
        result = &a;
    }
    std::vector<ResultRow> rows;
    rows.reserve(result->size());
    const bool combined = mode == 1 || mode == 2 || mode == 4;
    for (const SegmentRef &s : *result)
        rows.push_back({combined ? 0 : s.ID, s.TextID, s.WordID, s.StartChar, s.FinishChar});
    return rows;
}

void SetActivation(CTalDoc &doc, const Query &q)
{
    doc.m_options.m_nMode = 0;
    doc.DeactivateAll(false, false, true);
    if (q.options.m_nMode != RETRIEVAL_ACTIVATED || q.allCodesActive) {
        doc.ActivateAllCodes(true, false);
        return;
    }
    for (quint32 c : q.options.m_codeIds)
        doc.SetCodeActivation(int(c), true, false, false, false);
}

// ------------------------------------------------------------------ SQL side

struct SqlSide {
    sqlite3 *db = nullptr;
    double openMs = 0;
    double indexMs = 0;
    std::vector<ResultRow> rows; // reused between runs

    bool Open(const QString &path)
    {
        openMs = Time([&] {
            if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr) !=
                SQLITE_OK)
                return;
            // Room for the whole index and the rows the queries touch.
            sqlite3_exec(db, "PRAGMA cache_size = -524288", nullptr, nullptr, nullptr);
            sqlite3_exec(db, "PRAGMA temp_store = MEMORY", nullptr, nullptr, nullptr);
        });
        if (!db)
            return false;
        // The indexes the queries need, covering every column they read: by
        // code for the lists of a code, by text for the pairs within a text.
        char *error = nullptr;
        indexMs = Time([&] {
            sqlite3_exec(db,
                         "CREATE INDEX IF NOT EXISTS CodingsByCode ON Codings(WordID, TextID, "
                         "StartChar, FinishChar, StartPara, FinishPara, ID);"
                         "CREATE INDEX IF NOT EXISTS CodingsByText ON Codings(TextID, WordID, "
                         "StartChar, FinishChar, StartPara, FinishPara, ID);"
                         "CREATE INDEX IF NOT EXISTS CodewordsByParent ON Codewords(WordID, ID);"
                         "ANALYZE;",
                         nullptr, nullptr, &error);
        });
        if (error) {
            std::fprintf(stderr, "SQL setup: %s\n", error);
            sqlite3_free(error);
            return false;
        }
        return true;
    }

    sqlite3_stmt *Prepare(const std::string &sql)
    {
        sqlite3_stmt *stmt = nullptr;
        if (sqlite3_prepare_v3(db, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) !=
            SQLITE_OK) {
            std::fprintf(stderr, "SQL: %s\n%s\n", sqlite3_errmsg(db), sql.c_str());
            return nullptr;
        }
        return stmt;
    }

    // The lines of SQLite's plan for a statement.
    std::vector<std::string> Plan(const std::string &sql)
    {
        std::vector<std::string> lines;
        sqlite3_stmt *stmt = nullptr;
        if (sqlite3_prepare_v2(db, ("EXPLAIN QUERY PLAN " + sql).c_str(), -1, &stmt, nullptr) !=
            SQLITE_OK)
            return lines;
        while (sqlite3_step(stmt) == SQLITE_ROW)
            lines.push_back(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 3)));
        sqlite3_finalize(stmt);
        return lines;
    }

    // Runs a prepared statement and keeps its rows.
    void Run(sqlite3_stmt *stmt)
    {
        rows.clear();
        while (sqlite3_step(stmt) == SQLITE_ROW)
            rows.push_back({sqlite3_column_int(stmt, 0), sqlite3_column_int(stmt, 1),
                            sqlite3_column_int(stmt, 2), sqlite3_column_int(stmt, 3),
                            sqlite3_column_int(stmt, 4)});
        sqlite3_reset(stmt);
    }

    ~SqlSide() { sqlite3_close(db); }
};

// ------------------------------------------------------------------ reports

struct Line {
    std::string name, size;
    int engineCount = 0, sqlCount = 0;
    Stats engine, sql;
    bool same = false;
    bool rangesOnly = false;
    // A plan that builds an index on every run measures SQLite's index build,
    // not the query: such a line is flagged and its plan printed.
    std::vector<std::string> automaticPlan;
};

void PrintLines(const std::vector<Line> &lines)
{
    std::printf("\n%-30s %-5s %9s %11s %11s %11s %11s %7s %5s\n", "query", "size", "results",
                "engine best", "engine med", "SQL best", "SQL med", "SQL/eng", "same");
    for (const Line &l : lines) {
        std::printf("%-30s %-5s %9d %11.3f %11.3f %11.3f %11.3f %7.2f %5s\n", l.name.c_str(),
                    l.size.c_str(), l.engineCount, l.engine.best, l.engine.median, l.sql.best,
                    l.sql.median, l.engine.median > 0 ? l.sql.median / l.engine.median : 0.0,
                    l.same ? "yes" : "NO");
        if (l.rangesOnly && l.engineCount != l.sqlCount)
            std::printf("    SQL gave %d distinct ranges; the engine keeps a range once under "
                        "each code it came under\n",
                        l.sqlCount);
        else if (l.engineCount != l.sqlCount)
            std::printf("    SQL gave %d rows\n", l.sqlCount);
        if (!l.automaticPlan.empty()) {
            std::printf("    UNFAIR BASELINE: SQLite builds an automatic index on every run:\n");
            for (const std::string &p : l.automaticPlan)
                std::printf("      %s\n", p.c_str());
        }
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    std::vector<char *> rest;
    const QString source = TakeProjectArgument(argc, argv, &rest);
    bool skipInsert = false;
    for (size_t i = 1; i < rest.size(); ++i) {
        if (std::strcmp(rest[i], "--skip-insert") == 0)
            skipInsert = true;
        else if (std::strncmp(rest[i], "--only=", 7) == 0)
            g_only = rest[i] + 7;
        else if (std::strncmp(rest[i], "--runs=", 7) == 0)
            g_runs = std::max(1, std::atoi(rest[i] + 7));
        else {
            std::fprintf(stderr, "usage: bench_retrieval [--project=FILE.tl3] [--runs=N] "
                                 "[--only=TEXT] [--skip-insert]\n");
            return 2;
        }
    }

    QTemporaryDir dir;
    const QString engineFile = dir.filePath(QStringLiteral("engine.tl3"));
    const QString sqlFile = dir.filePath(QStringLiteral("sql.tl3"));
    if (source.isEmpty()) {
        QString error;
        std::printf("Generating the large project ...\n");
        std::fflush(stdout);
        if (!GenerateProject(engineFile, LargeProjectOptions(), &error)) {
            std::fprintf(stderr, "generating the project failed: %s\n", qPrintable(error));
            return 1;
        }
    } else if (!QFile::copy(source, engineFile)) {
        std::fprintf(stderr, "cannot copy %s\n", qPrintable(source));
        return 1;
    }
    if (!QFile::copy(engineFile, sqlFile)) {
        std::fprintf(stderr, "cannot copy the project\n");
        return 1;
    }

    // Load, each side on its own.
    std::unique_ptr<CTalDoc> doc;
    const double engineLoadMs = Time([&] { doc = OpenLoadedDocument(engineFile); });
    if (!doc) {
        std::fprintf(stderr, "cannot open the project\n");
        return 1;
    }
    // The first query by code after the load (the lists of codings per code).
    CIdArray probe;
    const double firstLinkMs =
        Time([&] { doc->m_store.GetKeysByLink(TOPIC_CODINGS, TOPIC_CODEWORDS, 1, probe); });
    // What the load spends on the key index and the link indexes of the codings.
    const double keyIndexesMs =
        Time([&] { doc->m_store.GetTopic(TOPIC_CODINGS)->RebuildKeyIndex(); });
    SqlSide sql;
    if (!sql.Open(sqlFile))
        return 1;
    const int codings = doc->m_store.GetRowCount(TOPIC_CODINGS);
    std::printf("\nproject: %d texts, %d codes, %d codings; %d rounds a query (load avg: ",
                doc->m_store.GetRowCount(TOPIC_TEXTS), doc->m_store.GetRowCount(TOPIC_CODEWORDS),
                codings, g_runs);
    if (FILE *f = std::fopen("/proc/loadavg", "r")) {
        char buf[64] = {};
        if (std::fgets(buf, sizeof buf, f))
            buf[std::strcspn(buf, " ")] = 0;
        std::printf("%s)\n", buf);
        std::fclose(f);
    }
    std::printf("load: engine %.1f ms (every topic into memory; of it the key and link indexes "
                "of the codings %.1f ms); first coding list by code after it %.3f ms\n",
                engineLoadMs, keyIndexesMs, firstLinkMs);
    std::printf("load: SQL open %.1f ms, creating its indexes %.1f ms (once per file)\n",
                sql.openMs, sql.indexMs);

    // Activation.
    if (g_only.empty()) {
        std::vector<double> texts, codesAll;
        int segments = 0;
        doc->m_options.m_nMode = 0;
        for (int r = 0; r < g_runs; ++r) {
            doc->DeactivateAll(false, true, true);
            texts.push_back(Time([&] { doc->ActivateAllTexts(true, false); }));
            codesAll.push_back(Time([&] { doc->ActivateAllCodes(true, false); }));
            segments = doc->m_nRetrievedCodings; // read after the run
        }
        const Stats t = Summarize(texts), c = Summarize(codesAll);
        std::printf("activate all texts: best %.2f ms, median %.2f ms\n", t.best, t.median);
        std::printf("activate all codes (with its mode 0 run): best %.2f ms, median %.2f ms, %d "
                    "segments\n",
                    c.best, c.median, segments);
    }

    doc->m_options.m_nMode = 0;
    doc->ActivateAllTexts(true, false); // every text takes part in every query
    const CodeFacts facts = ReadCodeFacts(doc->m_store);
    const std::vector<Query> queries = MakeQueries(facts, 40);
    std::vector<Line> lines;
    for (const Query &q : queries) {
        if (!g_only.empty() && (q.name + " " + q.size).find(g_only) == std::string::npos)
            continue;
        SetActivation(*doc, q);
        CProjectOptions options = q.options;
        sqlite3_stmt *stmt = sql.Prepare(q.sql);
        if (!stmt)
            return 1;
        Line line;
        line.name = q.name;
        line.size = q.size;
        line.rangesOnly = q.rangesOnly;
        {
            const std::vector<std::string> plan = sql.Plan(q.sql);
            for (const std::string &p : plan)
                if (p.find("AUTOMATIC") != std::string::npos) {
                    line.automaticPlan = plan;
                    break;
                }
        }
        // Warm: one untimed run of each.
        line.engineCount = doc->RunRetrieval(options, true);
        sql.Run(stmt);
        std::vector<double> engineTimes, sqlTimes;
        for (int r = 0; r < g_runs; ++r) {
            int n = 0;
            engineTimes.push_back(Time([&] { n = doc->RunRetrieval(options, true); }));
            benchmark::DoNotOptimize(n);
            sqlTimes.push_back(Time([&] { sql.Run(stmt); }));
        }
        sqlite3_finalize(stmt);
        line.engine = Summarize(engineTimes);
        line.sql = Summarize(sqlTimes);
        line.sqlCount = int(sql.rows.size());
        // The same rows, whatever their order.
        std::vector<ResultRow> mine = EngineRows(*doc, q), theirs = sql.rows;
        const bool complete = int(mine.size()) == line.engineCount;
        for (auto *rows : {&mine, &theirs}) {
            if (q.rangesOnly)
                for (ResultRow &r : *rows)
                    r.word = 0;
            std::sort(rows->begin(), rows->end());
            if (q.rangesOnly)
                rows->erase(std::unique(rows->begin(), rows->end()), rows->end());
        }
        line.same = complete && mine == theirs;
        lines.push_back(line);
        std::fprintf(stderr, "%s (%s): %d results\n", q.name.c_str(), q.size.c_str(),
                     line.engineCount);
    }
    PrintLines(lines);

    // Full runs (they store the result ranges of modes 1 to 5 in the file).
    {
        std::printf("\nfull runs (storing result rows, telling the panes), best of %d:\n", g_runs);
        for (const Query &q : queries) {
            if (q.size != "few" ||
                (!g_only.empty() && (q.name + " " + q.size).find(g_only) == std::string::npos))
                continue;
            SetActivation(*doc, q);
            CProjectOptions options = q.options;
            std::vector<double> times;
            int n = 0;
            for (int r = 0; r < g_runs; ++r)
                times.push_back(Time([&] { n = doc->RunRetrieval(options, false); }));
            std::printf("  %-30s %6d results %9.3f ms\n", q.name.c_str(), n, Summarize(times).best);
        }
    }

    // The memory a retrieval keeps: after a run over every code, and after a
    // run of the least used code that follows it.
    if (g_only.empty()) {
        doc->m_options.m_nMode = 0;
        doc->DeactivateAll(false, false, true);
        const long before = ResidentKiB();
        doc->ActivateAllCodes(true, false);
        const int all = doc->m_nRetrievedCodings;
        const long afterAll = ResidentKiB();
        doc->DeactivateAll(false, false, true);
        doc->SetCodeActivation(facts.byCodings.back(), true, true, false, false);
        const int few = doc->m_nRetrievedCodings;
        const long afterFew = ResidentKiB();
        std::printf("\nresident: %.0f MiB before, %.0f MiB after a run of %d segments, %.0f MiB "
                    "after a run of %d segments that follows it\n",
                    before / 1024.0, afterAll / 1024.0, all, afterFew / 1024.0, few);
    }

    // Inserts 10,000 codings one by one, each written through (once: the
    // project grows with every run).
    if (!skipInsert) {
        doc->m_options.m_nMode = 0;
        doc->ActivateAllCodes(true, false);
        CIdArray texts;
        doc->m_store.ListKeys(TOPIC_TEXTS, texts);
        std::mt19937 rng(11);
        const double ms = Time([&] {
            for (int i = 0; i < 10000; ++i) {
                CodingRow record;
                record.textId = texts[int(rng() % unsigned(texts.size()))];
                record.codeId = facts.byCodings[rng() % 8];
                record.startChar = int(rng() % 5000);
                record.finishChar = record.startChar + 5 + int(rng() % 200);
                record.startPara = record.finishPara = 1;
                record.weight = 0;
                record.text = "{\\rtf1\\ansi segment}";
                int action = 0;
                doc->InsertCoding(record, action);
            }
        });
        std::printf("\ninsert 10,000 codings one by one: %.0f ms\n", ms);
    }
    doc.reset();
    return 0;
}
