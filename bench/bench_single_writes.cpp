// Single writes through the topics, each its own transaction as in normal
// use: 10,000 new codings, then 10,000 single cell changes.
#include "data/data_engine.h"
#include "data/topic_store.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace
{

// The project is created anew with the timer stopped, so each iteration starts from an empty topic
// and the same keys.
void BM_SingleRowWrites(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        CDataEngine engine;
        CTopicStore store;
        if (!engine.OpenDatabase(dir.filePath("w.tl3"))) {
            state.SkipWithError("cannot create the project");
            return;
        }
        store.SetEngine(&engine);
        engine.LoadTopic(store.CreateTopic(TOPIC_CODINGS));
        RowCursor cursor;
        state.ResumeTiming();
        for (int i = 0; i < 10000; ++i) {
            store.NewRow(TOPIC_CODINGS, cursor, 0);
            // Row 123 gets text 24, code 4 and characters 1230 to 1280; the pairs of text and code
            // repeat after 100 rows.
            cursor.SetInt(3, 1 + i % 50);
            cursor.SetInt(4, 1 + i % 20);
            cursor.SetInt(5, i * 10);
            cursor.SetInt(6, i * 10 + 50);
            cursor.SetText(12, QStringLiteral("author"));
            if (!cursor.WriteRow(false, false)) {
                state.SkipWithError("a write failed");
                return;
            }
        }
        // Counts on the new rows having received the keys 1 to 10000 in order. SetFieldText makes
        // the change by itself, with no WriteRow after it, so this half times the path for one
        // cell.
        for (int key = 1; key <= 10000; ++key) {
            store.ReadRow(TOPIC_CODINGS, key, cursor, false);
            cursor.SetFieldText(9, QString::number(key % 100));
        }
        cursor.Free();
    }
}

BENCHMARK(BM_SingleRowWrites)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
