// The memo window and the logbook with large content: opening a 1 MB memo
// against reading its RTF alone, storing it, and a new logbook entry on top
// of 2,000 entries.
#include "data/object_fields.h"
#include "data/object_rows.h"
#include "data/packed_blob.h"
#include "data/tal_doc.h"
#include "data/topic_ids.h"
#include "panes/logbook_dlg.h"
#include "panes/memo_dlg.h"
#include "panes/memo_format.h"
#include "platform/rtf_reader.h"
#include "ui/rich_edit50_ctrl.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTextDocument>

#include <benchmark/benchmark.h>

namespace
{
// Fills one memo of a temporary project with about 1 MB of generated RTF, then times showing and
// saving it in CMemoDlg beside the bare cost of reading the RTF and of packing it. main sets
// g_doc, g_memoId and g_rtf before the benchmarks run, and they use them unchecked. The logbook
// benchmark needs none of the three and fills a window of its own.
CTalDoc *g_doc = nullptr;
int g_memoId = 0;
QByteArray g_rtf;

QByteArray MakeRtf(qsizetype targetBytes)
{
    static const char *const words[] = {"memo", "the", "research", "answer", "question",
                                        "gro\\'dfe", "family", "work", "and", "school"};
    QByteArray rtf = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}{\\colortbl ;\\red255\\green0"
                     "\\blue0;}\\pard\\fs20 ";
    quint32 seed = 7;
    // The size is tested once per paragraph of 80 words, so the result runs past the target by at
    // most a paragraph and the closing brace.
    while (rtf.size() < targetBytes) {
        for (int w = 0; w < 80; ++w) {
            seed = seed * 1103515245u + 12345u;
            // The multiplication wraps at 32 bits, and the shift leaves at most 65,535, so k stays
            // within 0 to 9; from seed 7 the first step gives 3429651764, then 52332 and k = 2,
            // the word "research".
            const int k = int(seed >> 16) % 10;
            // About one word in 23 becomes bold and red, which breaks the text into many short
            // runs of formatting.
            if ((seed >> 8) % 23 == 0)
                rtf.append("{\\b\\cf1 ").append(words[k]).append("} ");
            else
                rtf.append(words[k]).append(' ');
        }
        rtf.append("\\par\r\n");
    }
    rtf.append("}");
    return rtf;
}

// Reading the memo's bytes into a document: what opening cannot beat.
void BM_ReadRtfBaseline(benchmark::State &state)
{
    for (auto _ : state) {
        QTextDocument doc;
        CRtfReader::ReadDocument(g_rtf, &doc);
        benchmark::DoNotOptimize(doc.characterCount());
    }
    state.SetBytesProcessed(state.iterations() * g_rtf.size());
}

// Reading the row and showing it in a window made once.
void BM_OpenMemo(benchmark::State &state)
{
    CMemoDlg memo(nullptr, nullptr, nullptr, false);
    memo.show();
    for (auto _ : state) {
        // ShowMemo shows the row in the dialog's own cursor, so the read has to go there and come
        // first.
        g_doc->m_store.ReadRow(TOPIC_MEMOS, g_memoId, memo.MemoCursor(), true);
        memo.ShowMemo(false);
        benchmark::DoNotOptimize(memo.Editor()->document()->characterCount());
    }
    state.SetBytesProcessed(state.iterations() * g_rtf.size());
}

// Packing the memo's bytes as the store does (deflate at level 9): what
// every write of this memo costs whatever the memo window does.
void BM_PackBaseline(benchmark::State &state)
{
    for (auto _ : state) {
        // The copy shares g_rtf's data until PackBlob changes it, so g_rtf stays unpacked for the
        // next iteration.
        QByteArray bytes = g_rtf;
        PackBlob(bytes);
        benchmark::DoNotOptimize(bytes.size());
    }
}

void BM_SaveMemo(benchmark::State &state)
{
    CMemoDlg memo(nullptr, nullptr, nullptr, false);
    memo.show();
    g_doc->m_store.ReadRow(TOPIC_MEMOS, g_memoId, memo.MemoCursor(), true);
    memo.ShowMemo(false);
    for (auto _ : state) {
        // Each save starts from a row read afresh, with the timer stopped so that the reading is
        // not counted.
        state.PauseTiming();
        g_doc->m_store.ReadRow(TOPIC_MEMOS, g_memoId, memo.MemoCursor(), true);
        state.ResumeTiming();
        if (!memo.SaveMemo())
            state.SkipWithError("save refused");
    }
}

void BM_NewLogbookEntry(benchmark::State &state)
{
    CLogbookDlg log(nullptr, nullptr);
    log.m_now = [] { return QStringLiteral("14.12.2026 10:00"); };
    log.SetUserName(QStringLiteral("ann"));
    log.show();
    // Untimed groundwork, done again for each repetition; the 20 timed calls then take the log
    // from 2,000 entries to 2,020.
    for (int i = 0; i < 2000; ++i) {
        log.NewEntry();
        const QString words = QStringLiteral("A day of coding and some notes on it.");
        log.Editor()->ReplaceSelUnicode(&words);
    }
    for (auto _ : state)
        log.NewEntry();
}

BENCHMARK(BM_ReadRtfBaseline)->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly(false);
BENCHMARK(BM_OpenMemo)->Unit(benchmark::kMillisecond)->Repetitions(3);
BENCHMARK(BM_PackBaseline)->Unit(benchmark::kMillisecond)->Repetitions(3);
BENCHMARK(BM_SaveMemo)->Unit(benchmark::kMillisecond)->Repetitions(3);
BENCHMARK(BM_NewLogbookEntry)->Unit(benchmark::kMillisecond)->Iterations(20)->Repetitions(3);
} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    // Declared after dir and so destroyed before it: the project is let go before its folder is
    // removed.
    auto doc = std::make_unique<CTalDoc>();
    CDataEngine *engine =
        doc->OpenProjectFile(dir.filePath(QStringLiteral("memos.tl3")), QStringLiteral("MAIN"));
    if (!engine || !doc->OnProjectOpened(engine, false)) {
        std::fprintf(stderr, "cannot make the project\n");
        return 1;
    }
    g_doc = doc.get();
    bool created = false;
    g_memoId = doc->GetOrCreateProjectMemo(created, true);
    g_rtf = MakeRtf(1 << 20);
    RowCursor row;
    if (!g_memoId || !doc->m_store.ReadRow(TOPIC_MEMOS, g_memoId, row, true)) {
        std::fprintf(stderr, "no memo\n");
        return 1;
    }
    // SetRowBlob changes the row in the cursor and WriteRow stores it; the benchmarks later read
    // the memo back from the store.
    SetRowBlob(row, MEMO_FIELD_RTF, g_rtf);
    row.WriteRow(true, true);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
