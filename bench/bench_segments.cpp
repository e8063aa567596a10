// The retrieved segments pane on the large generated project: filling it
// with 1,000, 10,000 and all segments (against streaming the same rich texts
// into a bare editor, which every fill needs anyway): the first screen, the
// whole fill in the background with its longest slice, steps of the scroll
// bar anywhere in the list and the memory the list takes; exporting 1,000
// and all segments with their headers (against the RTF writer alone over one
// document of the same segments); printing the longest text with its
// coding stripes to PDF (against the plain rich-text print of the same text).
//   bench_segments [--project=FILE.tl3] [benchmark options]

#include "common/bench_support.h"

#include "data/row_cursor.h"
#include "data/tal_doc.h"
#include "data/topic_ids.h"
#include "data/object_fields.h"
#include "panes/browser_edit_ctrl.h"
#include "panes/coded_text_print_engine.h"
#include "panes/document_browser_wnd.h"
#include "panes/print_engine.h"
#include "panes/retrieved_segments_wnd.h"
#include "platform/file_utils.h"
#include "platform/rtf_reader.h"
#include "platform/rtf_writer.h"
#include "ui/rich_edit50_ctrl.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPageSize>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTextCursor>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <memory>
#include <vector>

namespace
{

class Host : public QWidget, public CPaneRequestReceiver
{
public:
    explicit Host(CTalDoc *doc) : m_doc(doc) {}
    bool OnPaneRequest(PaneRequest &request) override
    {
        m_doc->AnswerRequest(request);
        return true;
    }

private:
    CTalDoc *m_doc;
};

QString g_project;
std::unique_ptr<CTalDoc> g_doc;
std::unique_ptr<Host> g_host;
CRetrievedSegmentsWnd *g_pane = nullptr;
QList<int> g_ids;

bool Ready(benchmark::State &state)
{
    if (!g_doc) {
        g_doc = OpenLoadedDocument(g_project);
        if (!g_doc)
            return false;
        CIdArray ids;
        g_doc->m_store.ListKeys(TOPIC_CODINGS, ids);
        g_ids = ids;
        g_host = std::make_unique<Host>(g_doc.get());
        g_host->resize(900, 700);
        g_pane = new CRetrievedSegmentsWnd(g_host.get());
        g_pane->SetNotifyOwner(g_host.get());
        g_pane->SetTopicStore(&g_doc->m_store);
        g_pane->setGeometry(0, 0, 900, 700);
        g_host->show();
        QApplication::processEvents();
    }
    if (!g_doc) {
        state.SkipWithError("project not opened");
        return false;
    }
    return true;
}

QList<int> Take(benchmark::State &state)
{
    const int n = state.range(0) == 0 ? int(g_ids.size()) : int(state.range(0));
    state.counters["segments"] = std::min<int>(n, int(g_ids.size()));
    return g_ids.mid(0, n);
}

// Baseline: the same segments' rich texts read from the store and streamed
// one after the other into a bare editor.
void BM_StreamSegmentsBare(benchmark::State &state)
{
    if (!Ready(state))
        return;
    const QList<int> ids = Take(state);
    for (auto _ : state) {
        CRichEdit50Ctrl editor;
        editor.document()->setUndoRedoEnabled(false);
        for (int id : ids) {
            RowCursor row;
            CodingRow coding;
            if (!g_doc->m_store.ReadRow(TOPIC_CODINGS, id, row, true) || !coding.ReadFrom(row))
                continue;
            QTextCursor c(editor.document());
            c.movePosition(QTextCursor::End);
            editor.setTextCursor(c);
            editor.StreamInRtf(&coding.text, true);
        }
        benchmark::DoNotOptimize(editor.document()->characterCount());
    }
}

// Resident memory of the process, in MB (the peak with `peak`).
double ResidentMb(bool peak = false)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray key = peak ? "VmHWM:" : "VmRSS:";
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

// The first screen: the list handed over, its window laid out and painted.
void BM_FillPane(benchmark::State &state)
{
    if (!Ready(state))
        return;
    const QList<int> ids = Take(state);
    for (auto _ : state) {
        g_pane->OnObjectsAdded(TOPIC_CODINGS, ids, TOPIC_CODINGS, -1);
        g_pane->repaint();
        state.PauseTiming();
        g_pane->FinishFill();
        state.counters["listed"] = g_pane->GetSegmentCount();
        g_pane->Reload();
        state.ResumeTiming();
    }
}

// The whole fill: first screen, then the rest read in the background while
// the event loop runs. Counts the longest time input waited (one slice) and
// the memory the filled list holds.
void BM_FillPaneWhole(benchmark::State &state)
{
    if (!Ready(state))
        return;
    const QList<int> ids = Take(state);
    for (auto _ : state) {
        const double before = ResidentMb();
        QElapsedTimer slice;
        slice.start();
        g_pane->OnObjectsAdded(TOPIC_CODINGS, ids, TOPIC_CODINGS, -1);
        g_pane->repaint();
        double longest = 0;
        while (g_pane->FillRunning()) {
            slice.restart();
            QApplication::processEvents();
            longest = std::max(longest, slice.nsecsElapsed() / 1e6);
        }
        state.PauseTiming();
        state.counters["longest_slice_ms"] = longest;
        state.counters["rss_growth_mb"] = ResidentMb() - before;
        state.counters["listed"] = g_pane->GetSegmentCount();
        g_pane->Reload();
        state.ResumeTiming();
    }
}

// CPU time of the calling thread, in milliseconds.
double ThreadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// Scrolling a filled list: each iteration is one step of the bar, painted;
// even arguments jump anywhere, odd ones move a wheel step down. Besides the
// mean, the longest step and the 99th percentile, by the clock and in CPU
// time of the thread (a step that waited for a core shows only in the first).
void BM_ScrollStep(benchmark::State &state)
{
    if (!Ready(state))
        return;
    const bool jump = state.range(1) == 0;
    const QList<int> ids = Take(state);
    g_pane->OnObjectsAdded(TOPIC_CODINGS, ids, TOPIC_CODINGS, -1);
    // Filled in the background as in the program, which fits the columns to
    // what the rows read need as it goes.
    while (g_pane->FillRunning())
        QApplication::processEvents();
    QScrollBar *bar = g_pane->ListScrollBar();
    QRandomGenerator random(7);
    std::vector<double> wall, cpu;
    for (auto _ : state) {
        QElapsedTimer step;
        step.start();
        const double cpuStart = ThreadCpuMs();
        int target = jump ? int(random.bounded(bar->maximum() + 1)) : bar->value() + 60;
        if (!jump && target > bar->maximum())
            target = 0;
        bar->setValue(target);
        g_pane->repaint();
        QApplication::processEvents();
        wall.push_back(step.nsecsElapsed() / 1e6);
        cpu.push_back(ThreadCpuMs() - cpuStart);
    }
    const auto percentile = [](std::vector<double> v, double p) {
        if (v.empty())
            return 0.0;
        std::sort(v.begin(), v.end());
        return v[std::min(v.size() - 1, size_t(p * (v.size() - 1) + 0.5))];
    };
    state.counters["longest_ms"] = percentile(wall, 1.0);
    state.counters["p99_ms"] = percentile(wall, 0.99);
    state.counters["longest_cpu_ms"] = percentile(cpu, 1.0);
    state.counters["p99_cpu_ms"] = percentile(cpu, 0.99);
    state.counters["height_px"] = bar->maximum();
    g_pane->Reload();
}

void BM_Export(benchmark::State &state)
{
    if (!Ready(state))
        return;
    const QList<int> ids = Take(state);
    g_pane->OnObjectsAdded(TOPIC_CODINGS, ids, TOPIC_CODINGS, -1);
    g_pane->FinishFill();
    // EXPORT_PIECE=N renders N segments at a time (one piece for all: as
    // the whole list was written before); EXPORT_KEEP=FOLDER keeps the file
    // there, to compare the bytes of two ways.
    if (qEnvironmentVariableIsSet("EXPORT_PIECE"))
        g_pane->SetExportPiece(qEnvironmentVariableIntValue("EXPORT_PIECE"));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("segments.rtf"));
    const double before = ResidentMb();
    for (auto _ : state)
        benchmark::DoNotOptimize(g_pane->ExportToFile(path));
    state.counters["peak_rss_mb"] = ResidentMb(true);
    state.counters["rss_before_mb"] = before;
    state.counters["file_mb"] = QFileInfo(path).size() / 1048576.0;
    const QString keep = qEnvironmentVariable("EXPORT_KEEP");
    if (!keep.isEmpty())
        QFile::copy(path, keep + QStringLiteral("/segments-%1.rtf").arg(state.range(0)));
    g_pane->Reload();
}

// Baseline of the export: the RTF writer alone over one document that
// already holds the same segments' rich texts, each after a line of its
// text's name (made before the clock starts), and the file written.
void BM_ExportWriterOnly(benchmark::State &state)
{
    if (!Ready(state))
        return;
    const QList<int> ids = Take(state);
    QTextDocument whole;
    {
        QTextCursor c(&whole);
        for (int id : ids) {
            RowCursor row;
            CodingRow coding;
            if (!g_doc->m_store.ReadRow(TOPIC_CODINGS, id, row, true) || !coding.ReadFrom(row))
                continue;
            c.movePosition(QTextCursor::End);
            c.insertText(QStringLiteral("Text:\t\t%1\nPosition:\t%2 - %3\n")
                             .arg(coding.textId)
                             .arg(coding.startPara)
                             .arg(coding.finishPara));
            CRtfReader::Insert(coding.text, c);
            c.movePosition(QTextCursor::End);
            c.insertText(QString(5, u'\n'));
        }
    }
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("segments.rtf"));
    const double before = ResidentMb();
    for (auto _ : state)
        benchmark::DoNotOptimize(WriteFileReplacing(path, CRtfWriter::Write(&whole)));
    state.counters["rss_before_mb"] = before;
    state.counters["file_mb"] = QFileInfo(path).size() / 1048576.0;
}

CDocumentBrowserWnd *g_browser = nullptr;

bool BrowserReady(benchmark::State &state)
{
    if (!Ready(state))
        return false;
    if (!g_browser) {
        int longest = 0, size = -1;
        CIdArray texts;
        g_doc->m_store.ListKeys(TOPIC_TEXTS, texts);
        for (int text : std::as_const(texts)) {
            RowCursor row;
            if (g_doc->m_store.ReadRow(TOPIC_TEXTS, text, row, false) &&
                row.GetInt(TEXT_FIELD_SIZE) > size) {
                size = row.GetInt(TEXT_FIELD_SIZE);
                longest = text;
            }
        }
        g_browser = new CDocumentBrowserWnd(g_host.get());
        g_browser->SetNotifyOwner(g_host.get());
        g_browser->setGeometry(0, 0, 900, 700);
        g_browser->show();
        g_doc->m_nOpenTextId = longest;
        g_browser->OpenObject(TOPIC_TEXTS, longest);
        CIdArray codings, memos;
        g_doc->m_store.GetKeysByLink(TOPIC_CODINGS, TOPIC_TEXTS, longest, codings);
        g_browser->OnObjectsAdded(TOPIC_CODINGS, codings, TOPIC_TEXTS, longest);
        g_doc->m_store.GetKeysByLink(TOPIC_MEMOS, TOPIC_TEXTS, longest, memos);
        g_browser->OnObjectsAdded(TOPIC_MEMOS, memos, TOPIC_TEXTS, longest);
        g_browser->UpdateLayout();
        QApplication::processEvents();
        std::printf("Longest text %d: %d characters, %d codings\n", longest, size,
                    int(g_browser->Marks().codings.size()));
    }
    return g_browser->GetOpenTextId() != 0;
}

void PdfPrinter(QPrinter &printer, const QString &path)
{
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    printer.setResolution(600);
    printer.setPageSize(QPageSize(QPageSize::A4));
}

// Baseline: the same text printed as plain rich text, without columns.
void BM_PrintTextPlain(benchmark::State &state)
{
    if (!BrowserReady(state))
        return;
    QTemporaryDir dir;
    for (auto _ : state) {
        CPrintEngine engine;
        QPrinter printer(QPrinter::HighResolution);
        PdfPrinter(printer, dir.filePath(QStringLiteral("plain.pdf")));
        QByteArray rtf = g_browser->GetTextRtf();
        engine.TextControl()->StreamInRtf(&rtf, false);
        state.counters["pages"] = engine.Print(printer);
    }
}

void BM_PrintCodedText(benchmark::State &state)
{
    if (!BrowserReady(state))
        return;
    QTemporaryDir dir;
    for (auto _ : state) {
        CCodedTextPrintEngine engine(g_browser, true);
        QPrinter printer(QPrinter::HighResolution);
        PdfPrinter(printer, dir.filePath(QStringLiteral("coded.pdf")));
        state.counters["pages"] = engine.Print(printer);
    }
}

} // namespace

BENCHMARK(BM_PrintTextPlain)->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(BM_PrintCodedText)->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(BM_StreamSegmentsBare)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(BM_FillPane)->Arg(1000)->Arg(10000)->Arg(40000)->Arg(0)->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(BM_FillPaneWhole)->Arg(10000)->Arg(0)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScrollStep)->Args({0, 0})->Args({0, 1})->Iterations(300)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Export)->Arg(1000)->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(BM_Export)->Arg(0)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExportWriterOnly)->Arg(1000)->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(BM_ExportWriterOnly)->Arg(0)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    std::vector<char *> rest;
    g_project = TakeProjectArgument(argc, argv, &rest);
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    QTemporaryDir dir;
    if (!EnsureProject(&g_project, dir, QStringLiteral("large.tl3"), LargeProjectOptions(),
                       "large project"))
        return 1;
    RunBenchmarks(rest);
    delete g_browser;
    if (g_pane)
        delete g_pane;
    g_host.reset();
    g_doc.reset();
    return 0;
}
