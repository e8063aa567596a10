// What the write-back of the log into the project file costs the commands a
// user runs, each through the main window as a click runs it and timed until
// the event loop has done what the command left for it (the write-back after
// a command among it), on a large generated project (200,000 codings):
//   undo_5000_coding_action   the undo of one coding action of 5,000 codings
//   delete_1000_codings       1,000 selected codings deleted
//   retrieval_mode_N          a query of mode 1, 2 or 4 applied (its result rows
//                             stored), of two codes (few rows) and of the two
//                             most used with their subcodes (many)
//   reset_activation          the activation reset after a retrieval
//   command_after_idle        20 codings made 1.7 s apart, each after the idle
//                             write-back: the 90th percentile of a coding and
//                             the longest event-loop gap meanwhile and in the
//                             3 s after the last one
//   idle_control              the longest event-loop gap over as long with
//                             nothing done: the machine's own share
//   gap_after_merge           the longest event-loop gap in the 3 s after a
//                             merge of the 200,000-coding project
//   edit_write_back           edit mode left after one character typed at the
//                             start of a text of about 1 MB with 500 codings
//                             (its own generated project), with /kept:1
//                             after an action replaced every fourth of them
//                             (kept for its undo)
//   edit_leave                edit mode left after one character typed (as a
//                             key press) near the start (/end:0) or the end
//                             (/end:1) of a text of about 1 MB with 2,000
//                             codings, memos and links (its own generated
//                             project, the frame's four panes listening as in
//                             the program): median and best of the runs
//   edit_leave_loop           five edits in a row on that text, each one
//                             character typed further into the text, then
//                             edit mode left: the median, longest and sum
//   edit_typing               12 s of typing in edit mode, a key every 80 ms,
//                             in the middle of a text of about 4 MB with 200
//                             codings (its own generated project, the frame's
//                             panes listening): the 90th percentile and the
//                             longest key, and the longest event-loop gap
//                             meanwhile (what the user feels of any work the
//                             typing leaves for later)
// It uses only what the program offered before the write-back existed, so
// that the same file builds against the build before it (run both in
// alternation on the same project for the figures):
//   bench_write_back [--project=FILE.tl3] [benchmark options]
// (the edit cases make their own projects: any small --project spares the
// large one, e.g. --benchmark_filter=edit).
// The figures of each case are its median_ms counter (and for the idle
// case p90_command_ms and longest_gap_ms); the fdatasync count of the undo:
//   strace -f -c -e trace=fdatasync,fsync bench_write_back --benchmark_filter=undo
#include "common/bench_support.h"

#include "data/coding_fields.h"
#include "data/data_engine.h"
#include "data/message_sink.h"
#include "data/object_rows.h"
#include "data/pane_records.h"
#include "data/row_cursor.h"
#include "data/tal_doc.h"
#include "data/topic_ids.h"
#include "mainframe/main_frame.h"
#include "panes/browser_edit_ctrl.h"
#include "panes/code_tree_wnd.h"
#include "panes/document_browser_wnd.h"
#include "shell/profile.h"
#include "ui/command_table.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QKeyEvent>
#include <QResource>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace
{

constexpr int ID_UNDO_LATEST_ACTION = 21004;
constexpr int ID_RESET_ACTIVATION = 33247;
constexpr int ID_MERGE_PROJECT = 32977;
constexpr int ID_CODE_WITH_THIS_CODE = 20061;
constexpr int ID_TOGGLE_EDIT_MODE = 32906;

// The main window with its questions answered by their default buttons, the
// merge's file chosen beforehand and no start dialog (the project is opened
// here).
class CBenchFrame : public CMainFrame
{
public:
    CBenchFrame(CTalDoc *document, CProfile *profile) : CMainFrame(document, profile)
    {
        m_startupTimer.stop();
    }
    QString chosenFile;
    QString PromptForFile(int, const QString &) override { return chosenFile; }
    int ShowMessage(const QString &, const QString &, unsigned style) override
    {
        return DefaultMessageAnswer(style);
    }
};

QString g_source;  // the generated project, never opened for writing
QString g_project; // the working copy the program opens
QTemporaryDir *g_dir = nullptr;
std::unique_ptr<CTalDoc> g_doc;
std::unique_ptr<CBenchFrame> g_frame;
std::unique_ptr<CProfile> g_profile;
CIdArray g_codings; // codings of the generated project, key order
int g_used = 0;

// What the event loop has waiting once a command has returned (paint, the
// write-back after the command).
void Settle()
{
    QApplication::processEvents();
    QApplication::processEvents();
}

// With `panes` the frame's four panes listen to the document from the open
// on, as the program's start-up registers them.
bool OpenProject(const QString &path, bool panes = false)
{
    g_frame.reset();
    g_doc.reset();
    g_doc = std::make_unique<CTalDoc>();
    g_frame = std::make_unique<CBenchFrame>(g_doc.get(), g_profile.get());
    if (panes) {
        if (auto *codeTree = dynamic_cast<CCodeTreeWnd *>(g_frame->GetPane(IDC_CODE_TREE_PANE)))
            codeTree->SetTopicStore(&g_doc->m_store);
        for (int pane :
             {IDC_DOCUMENT_TREE_PANE, IDC_CODE_TREE_PANE, IDC_BROWSER_PANE, IDC_SEGMENTS_PANE})
            if (CPaneWnd *wnd = g_frame->GetPane(pane))
                g_doc->m_panes.Register(wnd);
    }
    CDataEngine *engine = g_doc->OpenProjectFile(path, QStringLiteral("MAIN"));
    if (!engine || !g_doc->OnProjectOpened(engine, false))
        return false;
    g_doc->m_options.m_bConfirmDelete = false;
    g_codings.clear();
    g_doc->m_store.ListKeys(TOPIC_CODINGS, g_codings);
    std::sort(g_codings.begin(), g_codings.end());
    g_used = 0;
    Settle();
    return true;
}

double MsSince(std::chrono::steady_clock::time_point t0)
{
    return SecondsSince(t0) * 1e3;
}

// Times a command until the event loop has done what it left behind.
template <typename F> double TimeCommand(F &&command)
{
    const auto t0 = std::chrono::steady_clock::now();
    command();
    Settle();
    return MsSince(t0);
}

double Median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double Percentile90(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, (v.size() * 9) / 10)];
}

int FirstCodeWithCodings(int skip = 0)
{
    CIdArray codes;
    g_doc->m_store.ListKeys(TOPIC_CODEWORDS, codes);
    std::sort(codes.begin(), codes.end());
    for (int code : codes)
        if (g_doc->GetCodeCodingCount(code) > 0 && skip-- == 0)
            return code;
    return codes.value(0);
}

void BM_Undo5000CodingAction(benchmark::State &state)
{
    CIdArray texts;
    g_doc->m_store.ListKeys(TOPIC_TEXTS, texts);
    std::vector<double> runs;
    for (auto _ : state) {
        state.PauseTiming();
        const int code = g_doc->NewCode(0, QStringLiteral("undo bench"), 0);
        {
            auto bulk = g_frame->BeginBulkWrites();
            int action = 0;
            for (int i = 0; i < 5000; ++i) {
                CodingRow row;
                row.textId = texts[i % texts.size()];
                row.codeId = code;
                row.startChar = 10 + (i / texts.size()) * 7;
                row.finishChar = row.startChar + 5;
                row.startPara = row.finishPara = 1;
                row.preview = QStringLiteral("bench");
                g_doc->InsertCoding(row, action);
            }
        }
        Settle();
        state.ResumeTiming();
        runs.push_back(TimeCommand([] { g_frame->Commands()->Run(ID_UNDO_LATEST_ACTION); }));
        state.counters["left"] = g_doc->GetCodeCodingCount(code);
    }
    state.counters["median_ms"] = Median(runs);
}

void BM_Delete1000Codings(benchmark::State &state)
{
    std::vector<double> runs;
    for (auto _ : state) {
        const QList<int> ids = g_codings.mid(g_used, 1000);
        g_used += 1000;
        runs.push_back(TimeCommand([&] { g_frame->DeleteCodings(ids); }));
    }
    state.counters["median_ms"] = Median(runs);
}

// The codes with the most codings, most first.
QList<int> MostUsedCodes(int count)
{
    CIdArray codes;
    g_doc->m_store.ListKeys(TOPIC_CODEWORDS, codes);
    std::sort(codes.begin(), codes.end(), [](int a, int b) {
        const int ca = g_doc->GetCodeCodingCount(a), cb = g_doc->GetCodeCodingCount(b);
        return ca != cb ? ca > cb : a < b;
    });
    return codes.mid(0, count);
}

// A query of mode range(0): with range(1) 0 of the first two codes with
// codings (few rows), else of the two most used codes with their subcodes
// (many rows).
void BM_Retrieval(benchmark::State &state)
{
    const int mode = int(state.range(0));
    g_doc->ActivateAllTexts(true, false);
    g_doc->ActivateAllCodes(true, false);
    g_doc->m_options.m_nMode = mode;
    g_doc->m_options.m_bIncludeSubcodes = state.range(1) != 0;
    if (state.range(1) == 0) {
        g_doc->m_options.m_codeIds = {quint32(FirstCodeWithCodings(0)),
                                      quint32(FirstCodeWithCodings(1))};
    } else {
        g_doc->m_options.m_codeIds.clear();
        for (int code : MostUsedCodes(2))
            g_doc->m_options.m_codeIds.append(quint32(code));
    }
    g_frame->OnQueryApplied(); // the first run stores the rows the next ones replace
    Settle();
    std::vector<double> runs;
    for (auto _ : state)
        runs.push_back(TimeCommand([] { g_frame->OnQueryApplied(); }));
    state.counters["median_ms"] = Median(runs);
    state.counters["retrieved"] = g_doc->m_nRetrievedCodings;
}

void BM_ResetActivation(benchmark::State &state)
{
    std::vector<double> runs;
    for (auto _ : state) {
        state.PauseTiming();
        g_doc->ActivateAllTexts(true, false);
        g_doc->ActivateAllCodes(true, false);
        g_doc->m_options.m_nMode = 1;
        g_doc->m_options.m_bIncludeSubcodes = false;
        g_doc->m_options.m_codeIds = {quint32(FirstCodeWithCodings(0)),
                                      quint32(FirstCodeWithCodings(1))};
        g_doc->RunRetrieval(g_doc->m_options, false);
        Settle();
        state.ResumeTiming();
        runs.push_back(TimeCommand([] { g_frame->Commands()->Run(ID_RESET_ACTIVATION); }));
    }
    state.counters["median_ms"] = Median(runs);
}

// Codings made through the window, 1.7 s apart: the write-back when the
// program is idle comes between any two.
void BM_CommandAfterIdle(benchmark::State &state)
{
    CIdArray texts;
    g_doc->m_store.ListKeys(TOPIC_TEXTS, texts);
    std::sort(texts.begin(), texts.end());
    CDocumentBrowserWnd *browser = g_frame->GetDocumentBrowser();
    if (!browser || texts.isEmpty()) {
        state.SkipWithError("no browser or no text");
        return;
    }
    if (!browser->m_pRegistry)
        g_doc->m_panes.Register(browser);
    g_doc->OpenText(texts.first());
    Settle();
    const int code = g_doc->NewCode(0, QStringLiteral("idle bench"), 0);
    Settle();
    std::vector<double> commands;
    double longest = 0;
    for (auto _ : state) {
        for (int i = 0; i < 20; ++i) {
            longest = std::max(longest, LongestGapWhileRunning(1700));
            browser->Editor()->SetSel(5 + i * 12, 12 + i * 12);
            g_frame->SetCommandContext(TOPIC_CODEWORDS, code, QPoint(), 0);
            commands.push_back(
                TimeCommand([] { g_frame->Commands()->Run(ID_CODE_WITH_THIS_CODE); }));
        }
        longest = std::max(longest, LongestGapWhileRunning(3000));
    }
    state.counters["codings"] = g_doc->GetCodeCodingCount(code);
    state.counters["p90_command_ms"] = Percentile90(commands);
    state.counters["median_command_ms"] = Median(commands);
    state.counters["longest_gap_ms"] = longest;
}

// The same watch over the event loop with nothing done meanwhile (the
// project open, the window idle): what the machine alone makes of it.
void BM_IdleControl(benchmark::State &state)
{
    double longest = 0;
    for (auto _ : state)
        for (int i = 0; i < 20; ++i)
            longest = std::max(longest, LongestGapWhileRunning(1700));
    state.counters["longest_gap_ms"] = longest;
}

// A merge of the generated project into a small one, through the window.
void BM_GapAfterMerge(benchmark::State &state)
{
    ProjectGeneratorOptions options;
    options.texts = 20;
    options.codes = 20;
    options.codings = 200;
    options.memos = 10;
    QString error;
    std::vector<double> gaps;
    for (auto _ : state) {
        state.PauseTiming();
        const QString target = g_dir->filePath(QStringLiteral("small%1.tl3").arg(gaps.size()));
        if (!GenerateProject(target, options, &error) || !OpenProject(target)) {
            state.SkipWithError("cannot make the small project");
            return;
        }
        g_frame->chosenFile = g_source;
        state.ResumeTiming();
        const auto t0 = std::chrono::steady_clock::now();
        g_frame->Commands()->Run(ID_MERGE_PROJECT);
        state.counters["merge_ms"] = MsSince(t0);
        gaps.push_back(LongestGapWhileRunning(3000));
    }
    state.counters["codings"] = g_doc->m_store.GetRowCount(TOPIC_CODINGS);
    state.counters["longest_gap_ms"] = *std::max_element(gaps.begin(), gaps.end());
}

// Generates a project of two texts of about 1 MB and opens it: the text with
// the most codings (0 when the project cannot be made) and its codings.
int OpenDenseProject(benchmark::State &state, const QString &name,
                     const ProjectGeneratorOptions &dense, CIdArray &codings, bool panes = false)
{
    QString error;
    if (!GenerateProject(g_dir->filePath(name), dense, &error) ||
        !OpenProject(g_dir->filePath(name), panes)) {
        state.SkipWithError("cannot make the dense project");
        return 0;
    }
    CIdArray texts;
    g_doc->m_store.ListKeys(TOPIC_TEXTS, texts);
    int text = 0;
    codings.clear();
    for (int id : std::as_const(texts)) {
        CIdArray of;
        g_doc->m_store.GetKeysByLink(TOPIC_CODINGS, TOPIC_TEXTS, id, of);
        if (of.size() > codings.size()) {
            codings = of;
            text = id;
        }
    }
    return text;
}

// The browser of the frame, listening to the document, with `text` open.
CDocumentBrowserWnd *OpenInBrowser(benchmark::State &state, int text)
{
    CDocumentBrowserWnd *browser = g_frame->GetDocumentBrowser();
    if (!browser) {
        state.SkipWithError("no browser");
        return nullptr;
    }
    if (!browser->m_pRegistry)
        g_doc->m_panes.Register(browser);
    g_doc->OpenText(text);
    Settle();
    return browser;
}

void BM_EditWriteBack(benchmark::State &state)
{
    const bool kept = state.range(0) != 0;
    ProjectGeneratorOptions dense = DenseProjectOptions();
    dense.codings = 1000;
    CIdArray codings;
    const int text =
        OpenDenseProject(state, QStringLiteral("dense%1.tl3").arg(int(kept)), dense, codings);
    if (!text)
        return;
    int replaced = 0;
    if (kept) {
        // A coding inside each fourth one, of its code, takes its place.
        auto bulk = g_frame->BeginBulkWrites();
        int action = 0;
        for (int i = 0; i < codings.size(); i += 4) {
            RowCursor row;
            if (!g_doc->m_store.ReadRow(TOPIC_CODINGS, codings[i], row, false))
                continue;
            CodingRow inner;
            inner.textId = text;
            inner.codeId = row.GetInt(CodingField::CODE);
            inner.startChar = row.GetInt(CodingField::START_CHAR) + 1;
            inner.finishChar =
                std::max(inner.startChar + 1, row.GetInt(CodingField::FINISH_CHAR) - 1);
            inner.startPara = row.GetInt(CodingField::START_PARA);
            inner.finishPara = row.GetInt(CodingField::FINISH_PARA);
            inner.preview = QStringLiteral("inner");
            bool added = true;
            g_doc->InsertCoding(inner, action, 0, &added);
            replaced += added ? 0 : 1;
        }
    }
    CDocumentBrowserWnd *browser = OpenInBrowser(state, text);
    if (!browser)
        return;
    std::vector<double> runs;
    for (auto _ : state) {
        state.PauseTiming();
        g_frame->Commands()->Run(ID_TOGGLE_EDIT_MODE);
        QTextCursor cursor(browser->Editor()->document());
        cursor.setPosition(0);
        cursor.insertText(QStringLiteral("x"));
        Settle();
        state.ResumeTiming();
        runs.push_back(TimeCommand([] { g_frame->Commands()->Run(ID_TOGGLE_EDIT_MODE); }));
    }
    state.counters["codings"] = int(codings.size());
    state.counters["replaced"] = replaced;
    state.counters["median_ms"] = Median(runs);
}

// Two texts of about 1 MB with 2,000 codings each, with memos and links.
ProjectGeneratorOptions TwoThousandCodingsOptions()
{
    ProjectGeneratorOptions dense = DenseProjectOptions();
    dense.linkPairs = 20;
    return dense;
}

// Edit mode on, one character typed as the user types it at `position`.
void TypeOneCharacter(CDocumentBrowserWnd *browser, int position)
{
    g_frame->Commands()->Run(ID_TOGGLE_EDIT_MODE);
    browser->Editor()->SetSel(position, position);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
    QApplication::sendEvent(browser->Editor(), &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
    QApplication::sendEvent(browser->Editor(), &release);
    Settle();
}

int CodingsFrom(int text, int position)
{
    CIdArray codings;
    g_doc->m_store.GetKeysByLink(TOPIC_CODINGS, TOPIC_TEXTS, text, codings);
    int after = 0;
    for (int id : std::as_const(codings)) {
        RowCursor row;
        if (g_doc->m_store.ReadRow(TOPIC_CODINGS, id, row, false) &&
            row.GetInt(CodingField::START_CHAR) >= position)
            ++after;
    }
    return after;
}

void BM_EditLeave(benchmark::State &state)
{
    const bool nearEnd = state.range(0) != 0;
    CIdArray codings;
    const int text = OpenDenseProject(state, QStringLiteral("leave%1.tl3").arg(int(nearEnd)),
                                      TwoThousandCodingsOptions(), codings, true);
    CDocumentBrowserWnd *browser = text ? OpenInBrowser(state, text) : nullptr;
    if (!browser)
        return;
    const int position = nearEnd ? std::max(0, browser->Editor()->TextLength() - 10) : 10;
    const int after = CodingsFrom(text, position);
    std::vector<double> runs;
    for (auto _ : state) {
        state.PauseTiming();
        TypeOneCharacter(browser, position);
        state.ResumeTiming();
        runs.push_back(TimeCommand([] { g_frame->Commands()->Run(ID_TOGGLE_EDIT_MODE); }));
    }
    state.counters["codings"] = int(codings.size());
    state.counters["codings_after"] = after;
    state.counters["median_ms"] = Median(runs);
    state.counters["best_ms"] = *std::min_element(runs.begin(), runs.end());
}

void BM_EditLeaveLoop(benchmark::State &state)
{
    CIdArray codings;
    const int text = OpenDenseProject(state, QStringLiteral("loop.tl3"),
                                      TwoThousandCodingsOptions(), codings, true);
    CDocumentBrowserWnd *browser = text ? OpenInBrowser(state, text) : nullptr;
    if (!browser)
        return;
    constexpr int EDITS = 5;
    std::vector<double> runs;
    for (auto _ : state) {
        for (int i = 0; i < EDITS; ++i) {
            state.PauseTiming();
            TypeOneCharacter(browser, 10 + i * browser->Editor()->TextLength() / (2 * EDITS));
            state.ResumeTiming();
            runs.push_back(TimeCommand([] { g_frame->Commands()->Run(ID_TOGGLE_EDIT_MODE); }));
        }
    }
    state.counters["codings"] = int(codings.size());
    state.counters["median_ms"] = Median(runs);
    state.counters["longest_ms"] = *std::max_element(runs.begin(), runs.end());
    double sum = 0;
    for (double ms : runs)
        sum += ms;
    state.counters["sum_ms"] = sum;
}

void BM_EditTyping(benchmark::State &state)
{
    CIdArray codings;
    const int text = OpenDenseProject(state, QStringLiteral("typing.tl3"), BigTextProjectOptions(),
                                      codings, true);
    CDocumentBrowserWnd *browser = text ? OpenInBrowser(state, text) : nullptr;
    if (!browser)
        return;
    g_frame->Commands()->Run(ID_TOGGLE_EDIT_MODE);
    Settle();
    CBrowserEditCtrl *editor = browser->Editor();
    const int middle = editor->TextLength() / 2;
    editor->SetSel(middle, middle);
    std::vector<double> keys;
    double longestGap = 0;
    for (auto _ : state) {
        QEventLoop loop;
        QTimer tick;
        tick.setTimerType(Qt::PreciseTimer);
        tick.setInterval(1);
        auto last = std::chrono::steady_clock::now();
        QObject::connect(&tick, &QTimer::timeout, [&] {
            const auto now = std::chrono::steady_clock::now();
            longestGap = std::max(longestGap, MsSince(last) - 1);
            last = now;
        });
        QTimer typing;
        typing.setTimerType(Qt::PreciseTimer);
        typing.setInterval(80);
        int n = 0;
        QObject::connect(&typing, &QTimer::timeout, [&] {
            const auto t0 = std::chrono::steady_clock::now();
            const bool enter = ++n % 30 == 0;
            const QString key = enter ? QStringLiteral("\r") : QStringLiteral("x");
            const int code = enter ? Qt::Key_Return : Qt::Key_X;
            QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier, key);
            QApplication::sendEvent(editor, &press);
            QKeyEvent release(QEvent::KeyRelease, code, Qt::NoModifier, key);
            QApplication::sendEvent(editor, &release);
            keys.push_back(MsSince(t0));
        });
        QTimer::singleShot(12000, &loop, &QEventLoop::quit);
        tick.start();
        typing.start();
        loop.exec();
    }
    g_frame->Commands()->Run(ID_TOGGLE_EDIT_MODE);
    Settle();
    state.counters["chars"] = editor->TextLength();
    state.counters["keys"] = double(keys.size());
    state.counters["p90_key_ms"] = Percentile90(keys);
    state.counters["longest_key_ms"] = *std::max_element(keys.begin(), keys.end());
    state.counters["longest_gap_ms"] = longestGap;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QResource::registerResource(QCoreApplication::applicationDirPath() +
                                    QStringLiteral("/tl2007eng.rcc"),
                                QStringLiteral("/lang"));
    std::vector<char *> rest;
    QString source = TakeProjectArgument(argc, argv, &rest);

    QTemporaryDir dir;
    g_dir = &dir;
    if (source.isEmpty() &&
        !EnsureProject(&source, dir, QStringLiteral("large.tl3"), LargeProjectOptions(), "large"))
        return 1;
    g_source = source;
    g_project = dir.filePath(QStringLiteral("work.tl3"));
    if (!QFile::copy(source, g_project)) {
        std::fprintf(stderr, "cannot copy %s\n", qPrintable(source));
        return 1;
    }
    g_profile = std::make_unique<CProfile>();
    g_profile->SetPath(dir.filePath(QStringLiteral("bench.ini")));
    if (!OpenProject(g_project)) {
        std::fprintf(stderr, "cannot open the project\n");
        return 1;
    }

    benchmark::RegisterBenchmark("undo_5000_coding_action", BM_Undo5000CodingAction)
        ->Unit(benchmark::kMillisecond)->Iterations(5);
    benchmark::RegisterBenchmark("delete_1000_codings", BM_Delete1000Codings)
        ->Unit(benchmark::kMillisecond)->Iterations(5);
    benchmark::RegisterBenchmark("retrieval_mode", BM_Retrieval)
        ->ArgsProduct({{1, 2, 4}, {0, 1}})->ArgNames({"", "many"})
        ->Unit(benchmark::kMillisecond)->Iterations(5);
    benchmark::RegisterBenchmark("reset_activation", BM_ResetActivation)
        ->Unit(benchmark::kMillisecond)->Iterations(5);
    benchmark::RegisterBenchmark("command_after_idle", BM_CommandAfterIdle)
        ->Unit(benchmark::kMillisecond)->Iterations(1);
    benchmark::RegisterBenchmark("idle_control", BM_IdleControl)
        ->Unit(benchmark::kMillisecond)->Iterations(1);
    // Open other projects: they run last.
    benchmark::RegisterBenchmark("edit_write_back", BM_EditWriteBack)
        ->Arg(0)
        ->Arg(1)
        ->ArgName("kept")
        ->Unit(benchmark::kMillisecond)
        ->Iterations(5);
    benchmark::RegisterBenchmark("edit_leave", BM_EditLeave)
        ->Arg(0)
        ->Arg(1)
        ->ArgName("end")
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3);
    benchmark::RegisterBenchmark("edit_leave_loop", BM_EditLeaveLoop)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
    benchmark::RegisterBenchmark("edit_typing", BM_EditTyping)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
    benchmark::RegisterBenchmark("gap_after_merge", BM_GapAfterMerge)
        ->Unit(benchmark::kMillisecond)->Iterations(2);
    RunBenchmarks(rest);
    g_frame.reset();
    g_doc.reset();
    return 0;
}
