// Exchange files on the large project: every text written to a new exchange
// file, and that file read into a copy of the project (every text assigned
// by name, every flag on), beside copying the same rows between the two
// files with ATTACH and INSERT ... SELECT in bare sqlite3. The program and
// the baselines take turns run by run; wall and CPU time are both told.

#include "common/bench_support.h"

#include "data/data_engine.h"
#include "data/exchange_ui.h"
#include "data/tal_doc.h"
#include "data/topic_store.h"
#include "exchange/exchange_auto_assign.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <vector>

namespace
{

class AssignAllByName : public CExchangeUi
{
public:
    explicit AssignAllByName(QString protocol) : m_protocol(std::move(protocol)) {}
    bool AssignTexts(ExchangeAssignRequest &request) override
    {
        QList<QPair<int, QString>> sources, candidates;
        CIdArray ids;
        request.source->ListKeys(TOPIC_TEXTS, ids);
        for (int id : std::as_const(ids))
            sources.append({id, request.source->GetRowText(TOPIC_TEXTS, id, false)});
        for (int id : std::as_const(request.candidates))
            candidates.append({id, request.project->GetRowText(TOPIC_TEXTS, id, false)});
        const QHash<int, int> map = AutoAssignTexts(sources, candidates);
        for (int id : std::as_const(ids))
            if (map.contains(id))
                request.assignments.append({id, map.value(id)});
        assigned = int(request.assignments.size());
        request.flags = ExchangeFlags{};
        return true;
    }
    QString ProtocolPath() override { return m_protocol; }
    void OpenProtocol(const QString &) override {}
    int assigned = 0;

private:
    QString m_protocol;
};

// Wall and CPU time (of the whole process: every thread SQLite or Qt uses)
// from Start to Stop.
class Stopwatch
{
public:
    void Start()
    {
        m_start = std::chrono::steady_clock::now();
        m_cpu = ProcessCpuSeconds();
    }
    double Stop()
    {
        lastCpu = ProcessCpuSeconds() - m_cpu;
        return SecondsSince(m_start);
    }
    double lastCpu = 0;

private:
    static double ProcessCpuSeconds()
    {
        timespec t{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
        return double(t.tv_sec) + t.tv_nsec / 1e9;
    }
    std::chrono::steady_clock::time_point m_start;
    double m_cpu = 0;
};
Stopwatch g_watch;

bool Exec(sqlite3 *db, const char *sql)
{
    char *error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        std::fprintf(stderr, "%s: %s\n", sql, error ? error : "?");
        sqlite3_free(error);
        return false;
    }
    return true;
}

// The target file opened as the program opens it, the source attached as
// "src", and a transaction begun.
sqlite3 *BeginBareCopy(const QString &from, const QString &to)
{
    sqlite3 *db = nullptr;
    sqlite3_open(QFile::encodeName(to).constData(), &db);
    Exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;");
    const QByteArray attach = "ATTACH DATABASE '" + QFile::encodeName(from) + "' AS src;";
    Exec(db, attach.constData());
    Exec(db, "BEGIN;");
    return db;
}

// The rows the exchange moves, copied between two files of the schema by
// bare SQL in one transaction.
double BareCopy(const QString &from, const QString &to)
{
    g_watch.Start();
    sqlite3 *db = BeginBareCopy(from, to);
    Exec(db, "INSERT INTO Codewords SELECT * FROM src.Codewords;");
    Exec(db, "INSERT INTO Texts(ID, [Index], GroupID, State, Type, Name, Date, Codes, Memos, "
             "MemoID, Author, Size) SELECT ID, [Index], 0, State, Type, Name, Date, Codes, 0, 0, "
             "Author, Size FROM src.Texts;");
    Exec(db, "INSERT INTO sys_Values SELECT * FROM src.sys_Values;");
    Exec(db, "INSERT INTO Codings SELECT * FROM src.Codings;");
    Exec(db, "INSERT INTO Memos SELECT * FROM src.Memos;");
    Exec(db, "COMMIT;");
    sqlite3_close(db);
    return g_watch.Stop();
}

// What a merge of a project into a copy of itself writes, in bare SQL: every
// group, text (with its values), coding, memo, set and set member of the
// source appended to the target with its ids moved past the target's own,
// in one transaction.
double BareMerge(const QString &from, const QString &to)
{
    g_watch.Start();
    sqlite3 *db = BeginBareCopy(from, to);
    Exec(db, "CREATE TEMP TABLE o AS SELECT "
             "(SELECT ifnull(max(ID),0) FROM main.Textgroups) AS g, "
             "(SELECT ifnull(max(ID),0) FROM main.Texts) AS t, "
             "(SELECT ifnull(max(ID),0) FROM main.Codings) AS c, "
             "(SELECT ifnull(max(ID),0) FROM main.Memos) AS m, "
             "(SELECT ifnull(max(ID),0) FROM main.Textsets) AS s, "
             "(SELECT ifnull(max(ID),0) FROM main.Textlinks) AS l;");
    Exec(db, "INSERT INTO Textgroups SELECT ID+o.g, [Index], State, Name, CASE MemoID WHEN 0 "
             "THEN 0 ELSE MemoID+o.m END "
             "FROM src.Textgroups, o;");
    Exec(db, "INSERT INTO Texts SELECT ID+o.t, [Index], CASE GroupID WHEN 0 THEN 0 ELSE "
             "GroupID+o.g END, State, Type, Text, Name, Date, Codes, Memos, "
             "CASE MemoID WHEN 0 THEN 0 ELSE MemoID+o.m END, Author, Size FROM src.Texts, o;");
    Exec(db, "INSERT INTO sys_Values SELECT TopicID, FieldID, ObjectID+o.t, Value "
             "FROM src.sys_Values, o WHERE TopicID=5;");
    Exec(db, "INSERT INTO Codings SELECT ID+o.c, TAID, Type, TextID+o.t, WordID, StartChar, "
             "FinishChar, StartPara, FinishPara, Weight, Preview, Text, Author, Date, Comment, "
             "CASE GroupID WHEN 0 THEN 0 ELSE GroupID+o.g END FROM src.Codings, o;");
    Exec(db, "INSERT INTO Memos SELECT ID+o.m, CASE GroupID WHEN 0 THEN 0 ELSE GroupID+o.g END, "
             "CASE TextID WHEN 0 THEN 0 ELSE TextID+o.t END, Paragraph, WordID, 0, Type, Pos, "
             "Title, Author, Date, Text, Codewords, Preview FROM src.Memos, o WHERE WordID=0;");
    Exec(db, "INSERT INTO Textsets SELECT ID+o.s, [Index], State, Name, 0 FROM src.Textsets, o;");
    Exec(db, "INSERT INTO Textlinks SELECT ID+o.l, [Index], SetID+o.s, TextID+o.t "
             "FROM src.Textlinks, o;");
    Exec(db, "COMMIT;");
    sqlite3_close(db);
    return g_watch.Stop();
}

// One contender of a comparison: `prepare` runs outside the timing, `once`
// starts and stops g_watch around its timed part and returns its wall time
// (negative on a failure).
struct Contender {
    const char *what;
    std::function<void()> prepare;
    std::function<double()> once;
    double wall = -1, cpu = -1; // the best of the runs
};

// The contenders take turns, run by run, so that what else the machine does
// falls on all of them alike; each run is told on stderr. False on a failure.
bool Alternately(int runs, std::vector<Contender *> contenders)
{
    for (int i = 0; i < runs; ++i) {
        for (Contender *c : contenders) {
            c->prepare();
            const double seconds = c->once();
            if (seconds < 0) {
                std::fprintf(stderr, "%s failed\n", c->what);
                return false;
            }
            std::fprintf(stderr, "%s, run %d: %.2f s wall, %.2f s CPU\n", c->what, i + 1,
                         seconds, g_watch.lastCpu);
            if (c->wall < 0 || seconds < c->wall)
                c->wall = seconds;
            if (c->cpu < 0 || g_watch.lastCpu < c->cpu)
                c->cpu = g_watch.lastCpu;
        }
    }
    return true;
}

void RemoveDatabase(const QString &path)
{
    for (const char *suffix : {"", "-wal", "-shm", "-journal"})
        QFile::remove(path + QLatin1String(suffix));
}

void FreshCopy(const QString &from, const QString &to)
{
    RemoveDatabase(to);
    QFile::copy(from, to);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    std::vector<char *> rest;
    QString project = TakeProjectArgument(argc, argv, &rest);
    // --runs=N: every timing, the program's and the baselines', is the best of N.
    // --merge-only: the merge and its baseline alone.
    // --keep=DIR: the exchange file and the projects the last import and
    // merge wrote are copied there, to compare what two builds write.
    int runs = 3;
    bool mergeOnly = false;
    QString keep;
    for (char *arg : rest) {
        if (std::strncmp(arg, "--runs=", 7) == 0)
            runs = std::max(1, std::atoi(arg + 7));
        else if (std::strcmp(arg, "--merge-only") == 0)
            mergeOnly = true;
        else if (std::strncmp(arg, "--keep=", 7) == 0)
            keep = QString::fromLocal8Bit(arg + 7);
    }
    QTemporaryDir dir;
    if (!EnsureProject(&project, dir, QStringLiteral("large.tl3"), LargeProjectOptions(), "large"))
        return 1;

    // Export: every text into a new file; import of that file into a copy of
    // the project; the baseline: the same rows between two fresh files of the
    // schema. Run by run in turn.
    const QString exchange = dir.filePath(QStringLiteral("all.tlx"));
    const QString copy = dir.filePath(QStringLiteral("copy.tl3"));
    const QString bareTarget = dir.filePath(QStringLiteral("bare.tlx"));
    long peakKiB = 0;
    int assigned = 0;
    int importMeasured = 0, mergeMeasured = 0; // texts read for their length
    Contender exporting{"export", [&] { RemoveDatabase(exchange); },
                        [&]() -> double {
                            auto doc = OpenLoadedDocument(project);
                            if (!doc)
                                return -1;
                            g_watch.Start();
                            if (!doc->ExportExchangeFile(exchange, 0, 0))
                                return -1;
                            return g_watch.Stop();
                        }};
    // The exchange file read into the project at `target`, timed; `after`
    // looks at the document and its answers once the clock has stopped.
    const auto importInto = [&](const QString &target, const auto &after) -> double {
        auto doc = OpenLoadedDocument(target);
        if (!doc)
            return -1;
        AssignAllByName ui(dir.filePath(QStringLiteral("Protocol.txt")));
        doc->SetExchangeUi(&ui);
        g_watch.Start();
        if (!doc->ImportExchangeFile(exchange, 0, 0))
            return -1;
        const double seconds = g_watch.Stop();
        after(*doc, ui);
        return seconds;
    };
    Contender importing{"import", [&] { FreshCopy(project, copy); },
                        [&]() -> double {
                            return importInto(copy, [&](CTalDoc &doc, AssignAllByName &ui) {
                                peakKiB = std::max(peakKiB, ResidentKiB());
                                assigned = ui.assigned;
                                importMeasured = doc.CopyTextsMeasured();
                            });
                        }};
    // The same file read into a copy that lacks every tenth coding: those
    // come back beside the codings they nest in or surround.
    const QString lacking = dir.filePath(QStringLiteral("lacking.tl3"));
    int lackingCodings = 0, lackingAfter = 0;
    Contender importingLacking{
        "import into a copy lacking codings",
        [&] {
            FreshCopy(project, lacking);
            sqlite3 *db = nullptr;
            sqlite3_open(QFile::encodeName(lacking).constData(), &db);
            Exec(db, "DELETE FROM Codings WHERE ID % 10 = 0;");
            lackingCodings = sqlite3_changes(db);
            sqlite3_close(db);
        },
        [&]() -> double {
            return importInto(lacking, [&](CTalDoc &doc, AssignAllByName &) {
                lackingAfter = doc.GetStore().GetRowCount(TOPIC_CODINGS);
            });
        }};
    Contender bare{"bare copy",
                   [&] {
                       RemoveDatabase(bareTarget);
                       CDataEngine engine(QString::fromLatin1(DATA_ROLE_EXCHANGE));
                       engine.OpenDatabase(bareTarget);
                   },
                   [&] { return BareCopy(project, bareTarget); }};
    if (!mergeOnly && !Alternately(runs, {&exporting, &importing, &importingLacking, &bare}))
        return 1;
    if (!mergeOnly && !keep.isEmpty()) {
        FreshCopy(exchange, keep + QStringLiteral("/all.tlx"));
        FreshCopy(copy, keep + QStringLiteral("/imported.tl3"));
    }

    // Merge of the project into a copy of itself, beside the same rows
    // appended in bare SQL, run by run in turn.
    const QString mergeTarget = dir.filePath(QStringLiteral("merge.tl3"));
    const QString bareMergeTarget = dir.filePath(QStringLiteral("bare-merge.tl3"));
    long mergeKiB = 0;
    Contender merging{"merge", [&] { FreshCopy(project, mergeTarget); },
                      [&]() -> double {
                          auto doc = OpenLoadedDocument(mergeTarget);
                          if (!doc)
                              return -1;
                          g_watch.Start();
                          if (!doc->MergeProjectFile(project, [] { return false; }))
                              return -1;
                          const double seconds = g_watch.Stop();
                          mergeKiB = std::max(mergeKiB, ResidentKiB());
                          mergeMeasured = doc->CopyTextsMeasured();
                          return seconds;
                      }};
    Contender bareMerge{"bare merge", [&] { FreshCopy(project, bareMergeTarget); },
                        [&] { return BareMerge(project, bareMergeTarget); }};
    if (!Alternately(runs, {&merging, &bareMerge}))
        return 1;
    if (!keep.isEmpty())
        FreshCopy(mergeTarget, keep + QStringLiteral("/merged.tl3"));

    double tableSeconds = 0, tableSubSeconds = 0, variablesSeconds = 0;
    if (!mergeOnly) {
        auto doc = OpenLoadedDocument(project);
        auto t0 = std::chrono::steady_clock::now();
        doc->m_options.m_bIncludeSubcodes = false;
        doc->ExportTable(dir.filePath(QStringLiteral("t.txt")), false, true);
        tableSeconds = SecondsSince(t0);
        t0 = std::chrono::steady_clock::now();
        doc->m_options.m_bIncludeSubcodes = true;
        doc->ExportTable(dir.filePath(QStringLiteral("t2.txt")), false, true);
        tableSubSeconds = SecondsSince(t0);
        t0 = std::chrono::steady_clock::now();
        doc->ExportVariables(dir.filePath(QStringLiteral("v.txt")), nullptr, true);
        variablesSeconds = SecondsSince(t0);
    }
    std::printf("best of %d runs each, taken in turn; wall (CPU) seconds\n", runs);
    std::printf("merge into a copy of itself %.2f (%.2f) s (resident %ld KiB, %d texts read "
                "for their length), bare ATTACH + "
                "INSERT ... SELECT of the same rows %.2f (%.2f) s, ratio %.1f (CPU %.1f); "
                "code-by-text table %.2f s, with subcodes %.2f s; variables table %.2f s\n",
                merging.wall, merging.cpu, mergeKiB, mergeMeasured, bareMerge.wall, bareMerge.cpu,
                merging.wall / bareMerge.wall, merging.cpu / bareMerge.cpu, tableSeconds,
                tableSubSeconds, variablesSeconds);
    if (mergeOnly)
        return 0;
    std::printf("import into a copy lacking %d of its codings %.2f (%.2f) s, %d codings after\n",
                lackingCodings, importingLacking.wall, importingLacking.cpu, lackingAfter);
    std::printf("export of every text %.2f (%.2f) s, import into a copy %.2f (%.2f) s (%d texts "
                "assigned, %d read for their length), bare ATTACH + INSERT ... SELECT of the same rows %.2f (%.2f) s; "
                "ratios %.1f and %.1f (CPU %.1f and %.1f); resident memory after the import "
                "%ld KiB\n",
                exporting.wall, exporting.cpu, importing.wall, importing.cpu, assigned,
                importMeasured, bare.wall,
                bare.cpu, exporting.wall / bare.wall, importing.wall / bare.wall,
                exporting.cpu / bare.cpu, importing.cpu / bare.cpu, peakKiB);
    return 0;
}
