// Opening a huge project through the document, to the point where the panes
// could be filled, against a bare sqlite3 read of the same rows.
//   bench_open [--project=FILE.tl3] [benchmark options]
// Without --project a project of 10,000 texts, 1,000 codes, 1,000,000 codings
// and 20,000 memos is generated into a temporary folder first. The project is
// opened once before the measured runs, so its one-time corrections are done
// (they are reported separately) and the runs show the everyday open.

#include "common/project_generator.h"

#include "data/data_engine.h"
#include "data/tal_doc.h"

#include <QGuiApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace
{

QString g_project;
std::vector<double> g_openTimes;
std::vector<double> g_bareTimes;
long g_residentAfterOpenKiB = 0;

long ResidentKiB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atol(line.c_str() + 6);
    }
    return 0;
}

double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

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
        g_openTimes.push_back(Seconds(start));
        g_residentAfterOpenKiB = std::max(g_residentAfterOpenKiB, ResidentKiB());
        rows = 0;
        for (int topic :
             {TOPIC_TEXTGROUPS, TOPIC_TEXTS, TOPIC_TEXTSETS, TOPIC_TEXTLINKS, TOPIC_CODEWORDS,
              TOPIC_WORDSETS, TOPIC_WORDLINKS, TOPIC_CODINGS, TOPIC_MEMOS, TOPIC_LINKS})
            rows += doc->m_store.GetRowCount(topic);
        state.PauseTiming();
        doc.reset(); // closes the file for the next run
        state.ResumeTiming();
    }
    state.counters["rows"] = double(rows);
}

// The columns the engine keeps of each stored topic (everything but blobs,
// transient fields and variables), in its row order.
struct TopicQuery {
    std::string sql;
    std::vector<int> types;
};

std::vector<TopicQuery> BareQueries()
{
    std::vector<TopicQuery> queries;
    CDataEngine engine;
    if (!engine.OpenDatabase(g_project))
        return queries;
    CTopicStore store;
    for (int id : {TOPIC_TEXTGROUPS, TOPIC_TEXTS, TOPIC_TEXTSETS, TOPIC_TEXTLINKS, TOPIC_CODEWORDS,
                   TOPIC_WORDSETS, TOPIC_WORDLINKS, TOPIC_CODINGS, TOPIC_MEMOS, TOPIC_LINKS}) {
        CTopic *topic = store.CreateTopic(id);
        if (!engine.LoadTopic(topic) || topic->GetSource().isEmpty())
            continue;
        TopicQuery query;
        QStringList columns;
        for (int i = 0; i < topic->GetFieldCount(); ++i) {
            const FieldDef *def = topic->GetFieldAt(i);
            if (def->m_type == FIELD_TYPE_BLOB || def->m_size == 0 ||
                (def->m_state & (FIELD_STATE_TRANSIENT | FIELD_STATE_VARIABLE)))
                continue;
            columns << QLatin1Char('[') + def->m_source + QLatin1Char(']');
            query.types.push_back(def->m_type);
        }
        const QString sort = topic->GetSortField();
        const QString order = sort.compare(QLatin1String("ID"), Qt::CaseInsensitive) == 0
                                  ? QStringLiteral("[ID]")
                                  : QLatin1Char('[') + sort + QStringLiteral("],[ID]");
        query.sql = QStringLiteral("SELECT %1 FROM [%2] ORDER BY %3")
                        .arg(columns.join(QLatin1Char(',')), topic->GetSource(), order)
                        .toStdString();
        queries.push_back(query);
        store.ClearAll();
    }
    return queries;
}

void BM_BareSqliteRead(benchmark::State &state)
{
    const std::vector<TopicQuery> queries = BareQueries();
    const QByteArray file = g_project.toUtf8();
    long rows = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        sqlite3 *db = nullptr;
        if (sqlite3_open_v2(file.constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
            state.SkipWithError("cannot open the project");
            sqlite3_close(db);
            return;
        }
        rows = 0;
        unsigned char row[4096];
        for (const TopicQuery &query : queries) {
            sqlite3_stmt *stmt = nullptr;
            if (sqlite3_prepare_v2(db, query.sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
                state.SkipWithError(sqlite3_errmsg(db));
                sqlite3_close(db);
                return;
            }
            std::vector<unsigned char> table;
            while (sqlite3_step(stmt) == SQLITE_ROW) {
                int offset = 0;
                for (size_t c = 0; c < query.types.size(); ++c) {
                    const int column = int(c);
                    switch (query.types[c]) {
                    case FIELD_TYPE_TEXT:
                    case FIELD_TYPE_LONGTEXT: {
                        const int cell = query.types[c] == FIELD_TYPE_TEXT ? 128 : 256;
                        const void *text = sqlite3_column_text16(stmt, column);
                        const int bytes = std::min(sqlite3_column_bytes16(stmt, column), cell - 2);
                        std::memset(row + offset, 0, size_t(cell));
                        if (text)
                            std::memcpy(row + offset, text, size_t(bytes));
                        offset += cell;
                        break;
                    }
                    case FIELD_TYPE_DOUBLE: {
                        const double value = sqlite3_column_double(stmt, column);
                        std::memcpy(row + offset, &value, sizeof value);
                        offset += 8;
                        break;
                    }
                    case FIELD_TYPE_DATE: {
                        const double value = sqlite3_column_double(stmt, column);
                        std::memcpy(row + offset, &value, sizeof value);
                        std::memset(row + offset + 8, 0, 4);
                        offset += 12;
                        break;
                    }
                    default: {
                        const int value = sqlite3_column_int(stmt, column);
                        std::memcpy(row + offset, &value, sizeof value);
                        offset += 4;
                        break;
                    }
                    }
                }
                table.insert(table.end(), row, row + offset);
                ++rows;
            }
            sqlite3_finalize(stmt);
            benchmark::DoNotOptimize(table.data());
        }
        sqlite3_close(db);
        g_bareTimes.push_back(Seconds(start));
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
    for (int i = 0; i < argc; ++i) {
        if (std::strncmp(argv[i], "--project=", 10) == 0)
            g_project = QString::fromLocal8Bit(argv[i] + 10);
        else
            rest.push_back(argv[i]);
    }
    QTemporaryDir dir;
    if (g_project.isEmpty()) {
        g_project = dir.filePath(QStringLiteral("huge.tl3"));
        ProjectGeneratorOptions options;
        options.texts = 10000;
        options.codes = 1000;
        options.codings = 1000000;
        options.memos = 20000;
        options.seed = 7;
        QString error;
        ProjectGeneratorStats stats;
        std::printf("Generating the huge project ...\n");
        if (!GenerateProject(g_project, options, &error, &stats)) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
        std::printf("Generated in %.1f s, file %.1f MB\n", stats.seconds,
                    double(stats.fileBytes) / 1e6);
    }

    {
        const auto start = std::chrono::steady_clock::now();
        QString error;
        if (!OpenThroughDocument(&error)) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
        std::printf("first open with the one-time corrections: %.2f s\n", Seconds(start));
    }

    int count = int(rest.size());
    benchmark::Initialize(&count, rest.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (!g_openTimes.empty() && !g_bareTimes.empty()) {
        const double open = *std::min_element(g_openTimes.begin(), g_openTimes.end());
        const double bare = *std::min_element(g_bareTimes.begin(), g_bareTimes.end());
        std::printf(
            "open %.0f ms, bare sqlite3 read %.0f ms, ratio %.2f, resident after open %.0f MiB\n",
            open * 1e3, bare * 1e3, open / bare, double(g_residentAfterOpenKiB) / 1024.0);
    }
    return 0;
}
