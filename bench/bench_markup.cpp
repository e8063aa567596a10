// Parses a generated 50 MB XML document and writes one of the same size
// through the write stream; the figures are MB/s of the UTF-8 file.
#include "platform/markup_document.h"

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace
{
// Measures CMarkupDocument on about 50 MB of XML: parsing a string, loading a file, and writing
// through a stream, once with ready-made sub-documents and once element by element. The two
// reading benchmarks share SampleFile, while the writers make their own content and keep a rough
// count to know when to stop. Throughput is worked out from the sample's size for reading and from
// the size of the finished file for writing.
constexpr qsizetype TARGET_BYTES = 50 * 1024 * 1024;

// The bytes are built on the first call and kept, so each reading benchmark calls this before its
// timed loop.
const QByteArray &SampleFile()
{
    static const QByteArray bytes = [] {
        QByteArray out;
        // The loop stops only after passing the target, and the spare 4,096 bytes take that last
        // element without a reallocation.
        out.reserve(TARGET_BYTES + 4096);
        out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<project>\n";
        for (int i = 0; out.size() < TARGET_BYTES; ++i) {
            out +=
                "  <text id=\"" + QByteArray::number(i) + "\" group=\"Interviews\" state=\"1\">\n";
            out += "    <name>Interview " + QByteArray::number(i) + "</name>\n";
            out += "    <coding code=\"Topics\\Work\" weight=\"50\" start=\"" +
                   QByteArray::number(i * 7) + "\"/>\n";
            // The literal is split after \xC3\x9F because the following e is a hex digit and would
            // be read as part of the escape.
            out += "    <body>Die Befragte erz\xC3\xA4hlt &amp; beschreibt ihren Arbeitsalltag, "
                   "<![CDATA[x < y]]> und die Gr\xC3\xBC\xC3\x9F"
                   "e des Teams.</body>\n";
            out += "    <!-- reviewed -->\n  </text>\n";
        }
        out += "</project>\n";
        return out;
    }();
    return bytes;
}

void BM_ParseDocument(benchmark::State &state)
{
    // Converted outside the loop, so only the parsing is timed; the rate still counts UTF-8 bytes,
    // not the UTF-16 units parsed.
    const QString text = QString::fromUtf8(SampleFile());
    for (auto _ : state) {
        CMarkupDocument doc;
        const bool ok = doc.SetDoc(text);
        benchmark::DoNotOptimize(ok);
        if (!ok)
            state.SkipWithError("generated document is not well formed");
    }
    state.SetBytesProcessed(state.iterations() * SampleFile().size());
}
BENCHMARK(BM_ParseDocument)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_LoadFile(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("sample.xml"));
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(SampleFile());
    file.close();
    for (auto _ : state) {
        CMarkupDocument doc;
        const bool ok = doc.LoadFile(path);
        benchmark::DoNotOptimize(ok);
        if (!ok)
            state.SkipWithError("load failed");
    }
    state.SetBytesProcessed(state.iterations() * SampleFile().size());
}
BENCHMARK(BM_LoadFile)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_WriteStream(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("out.xml"));
    qint64 written = 0;
    for (auto _ : state) {
        CMarkupDocument doc;
        doc.OpenStream(path, 0x24);
        doc.AddElement(QStringLiteral("project"));
        doc.IntoElement();
        qint64 approx = 0;
        for (int i = 0; approx < TARGET_BYTES; ++i) {
            // Each text element is built in a document of its own, and its markup is then added to
            // the stream in one piece.
            CMarkupDocument row;
            row.AddElement(QStringLiteral("text"));
            row.SetAttribute(QStringLiteral("id"), i);
            row.SetAttribute(QStringLiteral("group"), QStringLiteral("Interviews"));
            row.IntoElement();
            row.AddElement(QStringLiteral("name"), QStringLiteral("Interview %1").arg(i));
            row.AddElement(
                QStringLiteral("body"),
                QString::fromUtf8("Die Befragte erzählt & beschreibt ihren Arbeitsalltag, "
                                  "x < y und die Größe des Teams."));
            doc.AddSubDoc(row.GetDoc());
            // Counts UTF-16 units, so ä is one here and two bytes in the file; this only ends the
            // loop, and the rate uses the real file size.
            approx += row.GetDoc().size() + 2;
        }
        doc.OutOfElement();
        doc.CloseStream();
        written = QFile(path).size();
    }
    state.SetBytesProcessed(state.iterations() * written);
}
BENCHMARK(BM_WriteStream)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same content added element by element straight into the stream.
void BM_WriteStreamElements(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("out.xml"));
    const QString body = QString::fromUtf8("Die Befragte erzählt & beschreibt ihren Arbeitsalltag, "
                                           "x < y und die Größe des Teams.");
    qint64 written = 0;
    for (auto _ : state) {
        CMarkupDocument doc;
        doc.OpenStream(path, 0x24);
        doc.AddElement(QStringLiteral("project"));
        doc.IntoElement();
        qint64 approx = 0;
        for (int i = 0; approx < TARGET_BYTES; ++i) {
            doc.AddElement(QStringLiteral("text"));
            doc.SetAttribute(QStringLiteral("id"), i);
            doc.SetAttribute(QStringLiteral("group"), QStringLiteral("Interviews"));
            doc.IntoElement();
            doc.AddElement(QStringLiteral("name"), QStringLiteral("Interview %1").arg(i));
            doc.AddElement(QStringLiteral("body"), body);
            // Back to the level of project, so the next text becomes a sibling and not a child.
            doc.OutOfElement();
            // At 200 a piece the loop writes 52,428,800 / 200 = 262,144 elements.
            approx += 200; // bytes one text element takes in the file
        }
        doc.OutOfElement();
        doc.CloseStream();
        written = QFile(path).size();
    }
    state.SetBytesProcessed(state.iterations() * written);
}
BENCHMARK(BM_WriteStreamElements)->Unit(benchmark::kMillisecond)->Iterations(3);
} // namespace

BENCHMARK_MAIN();
