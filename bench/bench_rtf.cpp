// Reading and writing the RTF of large texts, and the plain text and paragraph
// table of the same documents. Figures are bytes of RTF per second.
#include "platform/rich_text_positions.h"
#include "platform/rtf_reader.h"
#include "platform/rtf_writer.h"

#include <QGuiApplication>
#include <QTextDocument>

#include <benchmark/benchmark.h>

namespace
{

// An interview-like text: paragraphs of words with some bold, italic and
// coloured runs, a few umlauts and non-Latin characters.
QByteArray MakeRtf(qsizetype targetBytes)
{
    static const char *const words[] = {"interview", "the",      "research",  "answer",
                                        "question",  "Daten",    "gro\\'dfe", "family",
                                        "work",      "\\u1488?", "and",       "school"};
    QByteArray rtf = "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0 Arial;}{\\f1 Times New "
                     "Roman;}}{\\colortbl ;\\red255\\green0\\blue0;}\\viewkind4\\uc1\\pard\\fs20 ";
    rtf.reserve(targetBytes + 1024);
    // A fixed seed gives the same text on every run, which keeps figures comparable.
    quint32 seed = 12345;
    int paragraph = 0;
    // Size is checked only between paragraphs, so the result runs past the target by up to a
    // paragraph.
    while (rtf.size() < targetBytes) {
        // Gives 40 to 159 words; the starting seed 12345 leaves 105, so the first paragraph has
        // 145.
        const int count = 40 + int(seed % 120);
        for (int w = 0; w < count; ++w) {
            seed = seed * 1103515245u + 12345u;
            // The shift leaves at most 65535, so the cast to int cannot turn negative and k stays
            // within 0 to 11.
            const int k = int(seed >> 16) % 12;
            if ((seed >> 8) % 29 == 0)
                rtf.append("{\\b ").append(words[k]).append("} ");
            else if ((seed >> 8) % 31 == 0)
                rtf.append("{\\i\\cf1 ").append(words[k]).append("} ");
            else
                rtf.append(words[k]).append(' ');
        }
        // \pard resets the paragraph format, so the centring of every seventh paragraph does not
        // carry over to the next.
        rtf.append(++paragraph % 7 == 0 ? "\\par\\pard\\qc " : "\\par\\pard ");
        rtf.append("\r\n");
    }
    rtf.append("}");
    return rtf;
}

const QByteArray &Rtf(int megabytes)
{
    // The first call builds both texts, whichever is asked for; the benchmarks make it before
    // their timed loops.
    static QByteArray one = MakeRtf(1 << 20);
    static QByteArray twenty = MakeRtf(20 << 20);
    return megabytes == 1 ? one : twenty;
}

void BM_ReadRtf(benchmark::State &state)
{
    const QByteArray &rtf = Rtf(int(state.range(0)));
    for (auto _ : state) {
        // On the heap, so that its destruction can be placed inside the paused stretch.
        auto *doc = new QTextDocument;
        CRtfReader::ReadDocument(rtf, doc);
        benchmark::DoNotOptimize(doc->characterCount());
        // Freeing the document is not part of reading.
        state.PauseTiming();
        delete doc;
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * rtf.size());
}

void BM_WriteRtf(benchmark::State &state)
{
    QTextDocument doc;
    CRtfReader::ReadDocument(Rtf(int(state.range(0))), &doc);
    qsizetype bytes = 0;
    for (auto _ : state) {
        const QByteArray out = CRtfWriter::Write(&doc);
        // Counts the RTF written, which need not be as long as the RTF read.
        bytes += out.size();
        benchmark::DoNotOptimize(out.size());
    }
    state.SetBytesProcessed(bytes);
}

void BM_PlainText(benchmark::State &state)
{
    QTextDocument doc;
    CRtfReader::ReadDocument(Rtf(int(state.range(0))), &doc);
    for (auto _ : state) {
        const QString text = RichTextPlainText(&doc);
        benchmark::DoNotOptimize(text.size());
    }
    // The rate refers to the source RTF, not to the shorter plain text.
    state.SetBytesProcessed(state.iterations() * Rtf(int(state.range(0))).size());
}

void BM_ParagraphTable(benchmark::State &state)
{
    QTextDocument doc;
    CRtfReader::ReadDocument(Rtf(int(state.range(0))), &doc);
    for (auto _ : state) {
        const CParagraphTable table(&doc);
        benchmark::DoNotOptimize(table.Count());
    }
    state.SetBytesProcessed(state.iterations() * Rtf(int(state.range(0))).size());
}

} // namespace

BENCHMARK(BM_ReadRtf)->Arg(1)->Arg(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteRtf)->Arg(1)->Arg(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainText)->Arg(1)->Arg(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParagraphTable)->Arg(1)->Arg(20)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    // Must precede the application object, which picks its platform plugin when constructed; no
    // display is needed then.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
