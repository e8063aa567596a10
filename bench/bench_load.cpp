// Loads every topic of a large generated project through the data engine and,
// side by side, reads the same rows with a bare sqlite3 statement loop.
//   bench_load [--project=FILE.tl3] [benchmark options]
// Without --project a project of 2,000 texts, 500 codes, 200,000 codings and
// 5,000 memos is generated into a temporary folder first.
#include "common/project_generator.h"

#include "data/data_engine.h"
#include "data/topic_store.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <vector>

namespace
{

QString g_project;
const int TOPICS[] = {TOPIC_TEXTGROUPS, TOPIC_TEXTSETS, TOPIC_TEXTS, TOPIC_TEXTLINKS,
                      TOPIC_CODEWORDS,  TOPIC_CODINGS,  TOPIC_MEMOS, TOPIC_LINKS,
                      TOPIC_WORDSETS,   TOPIC_WORDLINKS};
std::vector<double> g_engineTimes;
std::vector<double> g_bareTimes;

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

// The statements the engine runs for each topic, read once from the file.
struct TopicQuery {
    std::string sql;
    std::vector<int> kinds; // sqlite type expected per column
};

std::vector<TopicQuery> BareQueries()
{
    // The same columns and order as the engine: every column but the blobs.
    std::vector<TopicQuery> queries;
    CDataEngine engine;
    if (!engine.OpenDatabase(g_project))
        return queries;
    CTopicStore store;
    for (int id : TOPICS) {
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
            columns << "[" + def->m_source + "]";
            query.kinds.push_back(def->m_type);
        }
        const QString sort = topic->GetSortField();
        const QString order =
            sort.compare("ID", Qt::CaseInsensitive) == 0 ? "[ID]" : "[" + sort + "],[ID]";
        query.sql = QStringLiteral("SELECT %1 FROM [%2] ORDER BY %3")
                        .arg(columns.join(','), topic->GetSource(), order)
                        .toStdString();
        queries.push_back(query);
    }
    return queries;
}

void BM_EngineLoad(benchmark::State &state)
{
    long rows = 0;
    long rss = 0;
    for (auto _ : state) {
        const long before = ResidentKiB();
        const auto start = std::chrono::steady_clock::now();
        CDataEngine engine;
        CTopicStore store;
        if (!engine.OpenDatabase(g_project)) {
            state.SkipWithError("cannot open the project");
            return;
        }
        store.SetEngine(&engine);
        rows = 0;
        for (int id : TOPICS) {
            CTopic *topic = store.CreateTopic(id);
            if (!engine.LoadTopic(topic)) {
                state.SkipWithError("cannot load a topic");
                return;
            }
            rows += topic->GetRowCount();
        }
        g_engineTimes.push_back(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        rss = ResidentKiB() - before;
    }
    state.counters["rows"] = double(rows);
    state.counters["rss_growth_MiB"] = double(rss) / 1024.0;
}

void BM_BareSqliteLoop(benchmark::State &state)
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
        unsigned char row[2048];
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
                for (size_t c = 0; c < query.kinds.size(); ++c) {
                    switch (query.kinds[c]) {
                    case FIELD_TYPE_TEXT:
                    case FIELD_TYPE_LONGTEXT: {
                        const void *text = sqlite3_column_text16(stmt, int(c));
                        const int bytes = std::min(sqlite3_column_bytes16(stmt, int(c)), 126);
                        std::memset(row + offset, 0, 128);
                        if (text)
                            std::memcpy(row + offset, text, size_t(bytes));
                        offset += 128;
                        break;
                    }
                    case FIELD_TYPE_DOUBLE:
                    case FIELD_TYPE_DATE: {
                        const double value = sqlite3_column_double(stmt, int(c));
                        std::memcpy(row + offset, &value, sizeof value);
                        offset += 12;
                        break;
                    }
                    default: {
                        const int value = sqlite3_column_int(stmt, int(c));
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
        g_bareTimes.push_back(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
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
    for (int i = 0; i < argc; ++i) {
        if (std::strncmp(argv[i], "--project=", 10) == 0)
            g_project = QString::fromLocal8Bit(argv[i] + 10);
        else
            rest.push_back(argv[i]);
    }
    QTemporaryDir dir;
    if (g_project.isEmpty()) {
        g_project = dir.filePath("large.tl3");
        QString error;
        ProjectGeneratorStats stats;
        std::printf("Generating the large project ...\n");
        if (!GenerateProject(g_project, LargeProjectOptions(), &error, &stats)) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
        std::printf("Generated in %.2f s, file %.1f MB\n", stats.seconds,
                    double(stats.fileBytes) / 1e6);
    }
    int count = int(rest.size());
    benchmark::Initialize(&count, rest.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (!g_engineTimes.empty() && !g_bareTimes.empty()) {
        const double engine = *std::min_element(g_engineTimes.begin(), g_engineTimes.end());
        const double bare = *std::min_element(g_bareTimes.begin(), g_bareTimes.end());
        std::printf("engine load %.1f ms, bare sqlite3 loop %.1f ms, ratio %.2f\n", engine * 1e3,
                    bare * 1e3, engine / bare);
    }
    return 0;
}
