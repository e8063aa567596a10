/*
 * Supports the benchmark programs with process and event-loop measurements, project preparation,
 * and two ways of reading the same project. OpenLoadedDocument goes through the engine. The bare
 * path first has BareTopicQueries turn the engine's field layout into plain SQL, then ReadBareRows
 * runs that SQL on sqlite3 directly and packs the rows. The two bare steps are tied together by
 * the order of the columns: entry c of a query's types must describe result column c.
 * TakeProjectArgument comes before EnsureProject, which generates a project only when the command
 * line named none.
 */
#include "common/bench_support.h"

#include "data/data_engine.h"
#include "data/tal_doc.h"
#include "data/topic_store.h"
#include "shell/string_database.h"
#include "shell/tal_app.h"

#include <QApplication>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QResource>

#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

long ResidentKiB()
{
    // A line such as "VmRSS:   5124 kB" gives 5124: atol skips the blanks after the six-character
    // label and stops at the unit. Where the file does not exist the stream fails at once and the
    // loop never runs.
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atol(line.c_str() + 6);
    }
    return 0;
}

double SecondsSince(std::chrono::steady_clock::time_point since)
{
    // The steady clock is unaffected by changes to the system time, so a difference cannot turn
    // negative.
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

double LongestGapWhileRunning(int ms)
{
    QEventLoop loop;
    QTimer tick;
    // The default coarse timer may shift its ticks, which would show up here as gaps.
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(1);
    // Taken before the loop starts, so the wait for the first tick counts too. An idle loop
    // therefore reports about 1 ms, not 0, and a handler that blocks for 80 ms reports roughly 80.
    auto last = std::chrono::steady_clock::now();
    double longest = 0;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const auto now = std::chrono::steady_clock::now();
        longest = std::max(longest, std::chrono::duration<double>(now - last).count() * 1e3);
        last = now;
    });
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    tick.start();
    loop.exec();
    return longest;
}

QString TakeProjectArgument(int argc, char **argv, std::vector<char *> *rest)
{
    QString project;
    for (int i = 0; i < argc; ++i) {
        // Index 0 is passed through untested because it is the program name. When the option is
        // repeated the last one wins, and an empty value counts as not given. The pointers put in
        // `rest` still point into argv.
        if (i > 0 && std::strncmp(argv[i], "--project=", 10) == 0)
            project = QString::fromLocal8Bit(argv[i] + 10);
        else
            rest->push_back(argv[i]);
    }
    return project;
}

bool EnsureProject(QString *project, const QTemporaryDir &dir, const QString &fileName,
                   const ProjectGeneratorOptions &options, const char *label)
{
    if (!project->isEmpty())
        return true;
    // The caller must keep `dir` alive while the project is in use, since a QTemporaryDir removes
    // its folder when destroyed.
    if (!dir.isValid()) {
        std::fprintf(stderr, "cannot create a temporary folder\n");
        return false;
    }
    *project = dir.filePath(fileName);
    QString error;
    ProjectGeneratorStats stats;
    std::printf("Generating the %s project ...\n", label);
    // Generating can take long, so the message is pushed out before it starts.
    std::fflush(stdout);
    if (!GenerateProject(*project, options, &error, &stats)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return false;
    }
    // Megabytes are decimal here: 2500000 bytes print as 2.5 MB.
    std::printf("Generated in %.2f s, file %.1f MB\n", stats.seconds,
                double(stats.fileBytes) / 1e6);
    return true;
}

void RunBenchmarks(std::vector<char *> &rest)
{
    // Initialize removes the flags it recognises from the array and lowers `count`, while the size
    // of `rest` stays as it was.
    int count = int(rest.size());
    benchmark::Initialize(&count, rest.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
}

std::unique_ptr<CTalDoc> OpenLoadedDocument(const QString &path)
{
    auto doc = std::make_unique<CTalDoc>();
    auto *engine = new CDataEngine;
    // Handed over before the first early return, so that a failed open or load frees the engine
    // together with the document.
    doc->m_pEngine = engine; // the document deletes it
    if (!engine->OpenDatabase(path))
        return nullptr;
    doc->m_store.SetEngine(engine);
    for (int topic : STORED_TOPIC_IDS) {
        if (!engine->LoadTopic(doc->m_store.GetTopic(topic)))
            return nullptr;
    }
    return doc;
}

std::vector<BareTopicQuery> BareTopicQueries(const QString &project)
{
    std::vector<BareTopicQuery> queries;
    // The engine and store are needed only to learn each topic's source, fields and sort field. A
    // project that cannot be opened gives an empty list, and a topic that fails to load or has no
    // source is left out.
    CDataEngine engine;
    if (!engine.OpenDatabase(project))
        return queries;
    CTopicStore store;
    for (int id : STORED_TOPIC_IDS) {
        CTopic *topic = store.CreateTopic(id);
        if (!engine.LoadTopic(topic) || topic->GetSource().isEmpty())
            continue;
        BareTopicQuery query;
        QStringList columns;
        for (int i = 0; i < topic->GetFieldCount(); ++i) {
            const FieldDef *def = topic->GetFieldAt(i);
            if (def->m_type == FIELD_TYPE_BLOB || def->m_size == 0 ||
                (def->m_state & (FIELD_STATE_TRANSIENT | FIELD_STATE_VARIABLE)))
                continue;
            // Column and type are appended together, which keeps the select list and `types` in
            // step for PackRow. The brackets quote names that SQLite would otherwise misread.
            columns << QLatin1Char('[') + def->m_source + QLatin1Char(']');
            query.types.push_back(def->m_type);
        }
        // ID breaks ties so that equal sort values have a fixed order: a sort field Name gives
        // "[Name],[ID]". When ID is the sort field itself it is named once.
        const QString sort = topic->GetSortField();
        const QString order = sort.compare(QLatin1String("ID"), Qt::CaseInsensitive) == 0
                                  ? QStringLiteral("[ID]")
                                  : QLatin1Char('[') + sort + QStringLiteral("],[ID]");
        // The three texts are filled in by one arg call, so a percent sign within a name is not
        // taken for a placeholder.
        query.sql = QStringLiteral("SELECT %1 FROM [%2] ORDER BY %3")
                        .arg(columns.join(QLatin1Char(',')), topic->GetSource(), order)
                        .toStdString();
        query.countSql =
            QStringLiteral("SELECT count(*) FROM [%1]").arg(topic->GetSource()).toStdString();
        queries.push_back(query);
        store.ClearAll(); // only the statement is kept, not the rows
    }
    return queries;
}

namespace
{

// Packs the current row of `stmt` into `row`; the number of bytes written.
int PackRow(sqlite3_stmt *stmt, const std::vector<int> &types, const BareCellSizes &cells,
            unsigned char *row, int capacity)
{
    // Cells lie back to back without padding. A cell that no longer fits ends the row early, and
    // the offset reached so far is the row's length.
    int offset = 0;
    for (size_t c = 0; c < types.size(); ++c) {
        const int column = int(c);
        switch (types[c]) {
        case FIELD_TYPE_TEXT:
        case FIELD_TYPE_LONGTEXT: {
            const int cell = types[c] == FIELD_TYPE_TEXT ? cells.text : cells.longText;
            if (offset + cell > capacity)
                return offset;
            std::memset(row + offset, 0, size_t(cell));
            // As the program reads them: ASCII bytes widened in place, only
            // other texts converted by the library.
            const auto *utf8 = sqlite3_column_text(stmt, column);
            // The byte count is asked for after the text, so it refers to the UTF-8 form. A cell
            // of 128 bytes holds 63 UTF-16 units, with the last two bytes left zero as the end
            // mark.
            const int length = std::min(sqlite3_column_bytes(stmt, column), cell / 2 - 1);
            int ascii = 0;
            while (utf8 && ascii < length && utf8[ascii] < 0x80) {
                const char16_t unit = utf8[ascii];
                std::memcpy(row + offset + 2 * ascii, &unit, 2);
                ++ascii;
            }
            // The loop stopped at a non-ASCII byte, so the whole text is converted and written
            // from the start of the cell, over the units widened so far. A NULL column has no text
            // and leaves the cell zeroed.
            if (utf8 && ascii < length) {
                const void *text = sqlite3_column_text16(stmt, column);
                const int bytes = std::min(sqlite3_column_bytes16(stmt, column), cell - 2);
                if (text)
                    std::memcpy(row + offset, text, size_t(bytes));
            }
            offset += cell;
            break;
        }
        case FIELD_TYPE_DOUBLE:
        case FIELD_TYPE_DATE: {
            const int cell = types[c] == FIELD_TYPE_DOUBLE ? cells.number : cells.date;
            if (offset + cell > capacity)
                return offset;
            const double value = sqlite3_column_double(stmt, column);
            std::memcpy(row + offset, &value, sizeof value);
            // With the default cell of 12 bytes, 8 hold the value and the remaining 4 are cleared.
            if (cell > int(sizeof value))
                std::memset(row + offset + sizeof value, 0, size_t(cell) - sizeof value);
            offset += cell;
            break;
        }
        default: {
            if (offset + 4 > capacity)
                return offset;
            const int value = sqlite3_column_int(stmt, column);
            std::memcpy(row + offset, &value, sizeof value);
            offset += 4;
            break;
        }
        }
    }
    return offset;
}

// Bytes of one packed row.
int RowBytes(const std::vector<int> &types, const BareCellSizes &cells)
{
    // Must follow the same sizes per type as PackRow. With the default cells, a text, an integer
    // and a double take 128 + 4 + 12 = 144 bytes.
    int bytes = 0;
    for (int type : types) {
        switch (type) {
        case FIELD_TYPE_TEXT:
            bytes += cells.text;
            break;
        case FIELD_TYPE_LONGTEXT:
            bytes += cells.longText;
            break;
        case FIELD_TYPE_DOUBLE:
            bytes += cells.number;
            break;
        case FIELD_TYPE_DATE:
            bytes += cells.date;
            break;
        default:
            bytes += 4;
            break;
        }
    }
    return std::min(bytes, 4096); // a row is packed into at most this much
}

} // namespace

bool ReadBareRows(const QString &project, const std::vector<BareTopicQuery> &queries,
                  const BareCellSizes &cells, long *rows, std::string *error)
{
    const QByteArray file = project.toUtf8();
    sqlite3 *db = nullptr;
    // One thread uses the connection, as in the program: no locking per call.
    if (sqlite3_open_v2(file.constData(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK) {
        *error = "cannot open the project";
        // sqlite3 can hand out a connection even when opening fails, and it has to be closed all
        // the same.
        sqlite3_close(db);
        return false;
    }
    *rows = 0;
    unsigned char row[4096];
    for (const BareTopicQuery &query : queries) {
        sqlite3_stmt *stmt = nullptr;
        if (sqlite3_prepare_v2(db, query.sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
            *error = sqlite3_errmsg(db);
            // The message belongs to the connection, so it is copied into `error` before closing.
            sqlite3_close(db);
            return false;
        }
        // Like the engine, count the rows first and take the room for all of
        // them at once.
        long expected = 0;
        sqlite3_stmt *count = nullptr;
        if (sqlite3_prepare_v2(db, query.countSql.c_str(), -1, &count, nullptr) == SQLITE_OK &&
            sqlite3_step(count) == SQLITE_ROW)
            expected = long(sqlite3_column_int64(count, 0));
        // If counting fails, `expected` stays 0 and the table simply grows as rows arrive.
        // Finalizing a null statement does nothing.
        sqlite3_finalize(count);
        std::vector<unsigned char> table;
        table.reserve(size_t(expected) * size_t(RowBytes(query.types, cells)));
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            const int bytes = PackRow(stmt, query.types, cells, row, int(sizeof row));
            table.insert(table.end(), row, row + bytes);
            ++*rows;
        }
        sqlite3_finalize(stmt);
        // Keeps the compiler from dropping the packing work, as nothing else reads the table.
        benchmark::DoNotOptimize(table.data());
    }
    sqlite3_close(db);
    return true;
}

CTalDoc *ProjectShown(QWidget **frame)
{
    // `frame` is written even when the answer is null, so callers must test the returned document
    // and not the frame.
    CTalDoc *doc = theApp.GetDocument();
    *frame = theApp.GetMainWnd();
    if (!doc || !*frame || !doc->HasEngine() || QApplication::overrideCursor() ||
        doc->m_store.GetRowCount(TOPIC_TEXTS) == 0)
        return nullptr;
    return doc;
}

namespace
{

QString FindBundle()
{
    // The folder of the executable is tried first, then a bin folder next to it. An empty result
    // means neither has the bundle.
    const QString dir = QCoreApplication::applicationDirPath();
    for (const QString &candidate :
         {dir + QStringLiteral("/tl2007eng.rcc"), dir + QStringLiteral("/../bin/tl2007eng.rcc")})
        if (QFile::exists(candidate))
            return candidate;
    return QString();
}

} // namespace

bool LoadLanguageBundle(CStringDatabase &strings, bool needStrings)
{
    const QString bundle = FindBundle();
    if (bundle.isEmpty() || !QResource::registerResource(bundle, QStringLiteral("/lang"))) {
        std::fprintf(stderr, "no language bundle beside the program\n");
        return false;
    }
    // The string database is looked for in the folder where the bundle was found, not always
    // beside the executable. Only a successful open installs it as the provider.
    if (strings.Open(QFileInfo(bundle).absolutePath() + QStringLiteral("/TALver2007.str"), 1)) {
        strings.InstallAsUiStringProvider();
        return true;
    }
    if (!needStrings)
        return true;
    std::fprintf(stderr, "no string database beside the program\n");
    return false;
}
