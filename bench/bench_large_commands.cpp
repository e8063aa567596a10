// The commands of a day's work on a large project, through the program's own
// frame with its four panes listening, every text and code activated so that
// the retrieved segments pane lists every coding:
//   1. activate every text and every code (the frame's commands),
//   2. a lexical search of one word (about 50,000 hits) into the hits table,
//   3. the autocoding of those hits with an activated code,
//   4. its undo through the recent coding actions,
//   5. the codings list of one text group (codings table),
//   6. the deletion of those codings (select all, Delete coding).
// Each step prints its time (until the command returns, and until the event
// loop has done what it left, which the summaries count) and the rows the
// segments pane lists before and after it.
//   bench_large_commands [--project=FILE.tl3] [--term=WORD] [--hits=N] [--rounds=R]
// --hits keeps the first N hits of the search; --rounds codes them and undoes
// that R times in a row, each round printed, then the best and the median of
// the autocoding and of its undo.
// Without --project the project is generated first (2,000 texts, 300 codes,
// 200,000 codings, 200 memos, seed 7, as tal_make_project makes it); a given
// project is copied first and left as it was.

#include "common/bench_support.h"

#include "data/data_engine.h"
#include "data/message_sink.h"
#include "data/pane_records.h"
#include "data/segment_ref.h"
#include "data/tal_doc.h"
#include "data/topic_ids.h"
#include "mainframe/main_frame.h"
#include "panes/code_tree_wnd.h"
#include "panes/retrieved_segments_wnd.h"
#include "shell/profile.h"
#include "shell/string_database.h"
#include "tools/auto_code_dlg.h"
#include "tools/overview_table_dlg.h"
#include "tools/search_engine.h"
#include "tools/search_options.h"
#include "ui/format_bar.h"
#include "ui/object_list_ctrl.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QMenu>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>
#include <vector>

namespace
{

// The first entry of Coding > Recent coding actions: the latest action.
constexpr int UNDO_LATEST_ACTION = 21004;

// The frame with its dialogs answered: the autocoding dialog takes the
// exact hits, messages are printed, menus are not shown.
class CBenchFrame : public CMainFrame
{
public:
    CBenchFrame(CTalDoc *doc, CProfile *profile) : CMainFrame(doc, profile)
    {
        m_startupTimer.stop();
    }
    bool RunAutoCodeDialog(CAutoCodeDlg &dialog) override
    {
        dialog.m_contextMode = 0;
        return true;
    }
    QAction *ExecPopupMenu(QMenu *, const QPoint &) override { return nullptr; }
    int ShowMessage(const QString &text, const QString &, unsigned style) override
    {
        std::printf("    message: %s\n", qPrintable(QString(text).replace(QLatin1Char('\n'), QLatin1String(" / "))));
        return DefaultMessageAnswer(style);
    }
};

// Takes "--NAME=VALUE" out of the arguments: its value, or `fallback`.
QString TakeOption(std::vector<char *> &rest, const char *name, const QString &fallback)
{
    const QString prefix = QStringLiteral("--%1=").arg(QLatin1String(name));
    QString value = fallback;
    for (auto it = rest.begin(); it != rest.end();) {
        const QString arg = QString::fromLocal8Bit(*it);
        if (arg.startsWith(prefix)) {
            value = arg.mid(prefix.size());
            it = rest.erase(it);
        } else {
            ++it;
        }
    }
    return value;
}

double BestOf(const std::vector<double> &runs)
{
    return runs.empty() ? 0 : *std::min_element(runs.begin(), runs.end());
}

double MedianOf(std::vector<double> runs)
{
    if (runs.empty())
        return 0;
    std::sort(runs.begin(), runs.end());
    return runs[runs.size() / 2];
}

struct Step
{
    CRetrievedSegmentsWnd *pane;
    const char *name;
    QElapsedTimer clock;
    std::clock_t cpu;
    int before;
    Step(CRetrievedSegmentsWnd *p, const char *n) : pane(p), name(n)
    {
        QApplication::processEvents();
        before = pane->GetSegmentCount();
        clock.start();
        cpu = std::clock();
    }
    double Done(const char *note = "")
    {
        const double seconds = double(clock.nsecsElapsed()) / 1e9;
        // What the user waits for includes the first paint, and what the
        // main window does then: the command's wait popup has gone and the
        // window is the user's again (the offscreen platform hands the
        // activation to the popup, a screen does not), so its command bars
        // are brought up to date as the program waits.
        pane->window()->activateWindow();
        QApplication::processEvents();
        const double painted = double(clock.nsecsElapsed()) / 1e9;
        // On a busy machine the processor time tells more than the clock.
        const double processor = double(std::clock() - cpu) / CLOCKS_PER_SEC;
        // What the command still leaves to the window afterwards: the
        // longest it stands still in the next half second.
        halt = LongestGapWhileRunning(500) / 1e3;
        std::printf("%-34s %8.2f s (%.2f s painted, %.2f s processor, then halts up to %.2f s)"
                    "  segments %d -> %d %s\n",
                    name, seconds, painted, processor, halt, before, pane->GetSegmentCount(), note);
        std::fflush(stdout);
        return painted;
    }
    double halt = 0;
};

// The offscreen platform says at every raise of the wait popup that it
// cannot raise windows; the figures are easier to read without that.
void QuietPlatform(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (message.contains(QLatin1String("This plugin does not support")))
        return;
    std::fprintf(stderr, "%s%s\n", type == QtWarningMsg ? "warning: " : "", qPrintable(message));
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler(QuietPlatform);
    QApplication app(argc, argv);
    std::vector<char *> rest;
    QString project = TakeProjectArgument(argc, argv, &rest);
    const QString term = TakeOption(rest, "term", QStringLiteral("river"));
    const int hitLimit = TakeOption(rest, "hits", QStringLiteral("0")).toInt();
    const int rounds = std::max(1, TakeOption(rest, "rounds", QStringLiteral("1")).toInt());
    QTemporaryDir dir;
    ProjectGeneratorOptions options;
    options.texts = 2000;
    options.codes = 300;
    options.codings = 200000;
    options.memos = 200;
    options.seed = 7;
    if (!EnsureProject(&project, dir, QStringLiteral("big.tl3"), options, "big"))
        return 1;
    // The steps change the project: a given one is worked on in a copy, so
    // that every run starts from the same file.
    const QString copy = dir.filePath(QStringLiteral("work.tl3"));
    if (!QFile::copy(project, copy)) {
        std::fprintf(stderr, "cannot copy %s\n", qPrintable(project));
        return 1;
    }
    project = copy;
    CStringDatabase strings;
    if (!LoadLanguageBundle(strings, false))
        return 1;

    auto doc = std::make_unique<CTalDoc>();
    CProfile profile;
    profile.SetPath(dir.filePath(QStringLiteral("bench.ini")));
    profile.WriteString(QStringLiteral("MainWindow"), QStringLiteral("WindowPos"),
                        QStringLiteral("0,1,0,0,0,0,0,0,1280,900"));
    CBenchFrame frame(doc.get(), &profile);
    frame.show();
    QApplication::processEvents();
    // What the deferred start-up does: every pane listens to the document.
    doc->SetFrame(&frame);
    auto *codeTree = dynamic_cast<CCodeTreeWnd *>(frame.GetPane(IDC_CODE_TREE_PANE));
    if (codeTree)
        codeTree->SetTopicStore(&doc->m_store);
    for (int pane : {IDC_DOCUMENT_TREE_PANE, IDC_CODE_TREE_PANE, IDC_BROWSER_PANE, IDC_SEGMENTS_PANE})
        if (CPaneObserver *observer = dynamic_cast<CPaneObserver *>(frame.GetPane(pane)))
            doc->m_panes.Register(observer);
    auto *segments = dynamic_cast<CRetrievedSegmentsWnd *>(frame.GetPane(IDC_SEGMENTS_PANE));
    if (!segments) {
        std::fprintf(stderr, "no segments pane\n");
        return 1;
    }

    QElapsedTimer open;
    open.start();
    CDataEngine *engine = doc->OpenProjectFile(project, QStringLiteral("MAIN"));
    if (!engine || !doc->OnProjectOpened(engine, false)) {
        std::fprintf(stderr, "cannot open the project\n");
        return 1;
    }
    QApplication::processEvents();
    CIdArray codings, groups, codes;
    doc->m_store.ListKeys(TOPIC_CODINGS, codings);
    doc->m_store.ListKeys(TOPIC_TEXTGROUPS, groups);
    doc->m_store.ListKeys(TOPIC_CODEWORDS, codes);
    std::printf("project %s: %lld codings, %lld groups, %lld codes; opened in %.2f s\n",
                qPrintable(project), (long long)codings.size(), (long long)groups.size(),
                (long long)codes.size(), double(open.nsecsElapsed()) / 1e9);
    doc->m_options.m_bConfirmDelete = false;

    {
        Step step(segments, "activate all texts");
        frame.SetCommandContext(TOPIC_TEXT_ROOT, 0, QPoint(), IDC_DOCUMENT_TREE_PANE);
        frame.OnContextCommand(20008);
        step.Done();
    }
    {
        Step step(segments, "activate all codes");
        frame.SetCommandContext(TOPIC_CODE_ROOT, 0, QPoint(), IDC_CODE_TREE_PANE);
        frame.OnContextCommand(20051);
        step.Done();
    }
    {
        Step step(segments, "lexical search");
        CSearchOptions search;
        search.m_terms = {term};
        search.m_bWholeWords = true;
        CSearchEngine engine(doc->m_store, search, &doc->GetPlainTextCache());
        engine.SearchProject(CSegmentRefArray());
        QList<CTalDoc::SearchHitRow> hits;
        for (const SearchHit &hit : engine.Hits()) {
            CTalDoc::SearchHitRow row;
            row.color = hit.m_nColor;
            row.textId = hit.m_nTextId;
            row.start = hit.m_nStart;
            row.end = hit.m_nEnd;
            row.paragraph = hit.m_nParagraph;
            row.term = term;
            hits.append(row);
            if (hits.size() == hitLimit)
                break;
        }
        doc->SetSearchHitRows(hits, false);
        CIdArray rows;
        doc->m_store.ListKeys(TOPIC_SEARCH_HITS, rows);
        QList<std::uint32_t> keys;
        for (int key : rows)
            keys.append(std::uint32_t(key));
        frame.OpenOverview(TOPIC_SEARCH_HITS, keys, QStringLiteral("hits"));
        step.Done(qPrintable(QStringLiteral("(%1 hits of \"%2\")").arg(hits.size()).arg(term)));
    }
    // The code of the autocoding: activated (as every code is), so that the
    // new codings join the retrieval.
    const int code = codes.isEmpty() ? 0 : codes.first();
    frame.FormatBar()->AddRecentCode(code);
    std::vector<double> codingRuns, undoRuns, codingHalts, undoHalts;
    for (int round = 0; round < rounds; ++round) {
        // The user works in the main window (its menus, the recent coding
        // actions): it is active, and its command bars are updated while
        // the program waits, as they are then.
        frame.activateWindow();
        QApplication::processEvents();
        {
            Step step(segments, "autocode the hits");
            frame.OnAutoCodeHits();
            codingRuns.push_back(step.Done());
            codingHalts.push_back(step.halt);
        }
        {
            Step step(segments, "undo the autocoding");
            frame.RunCommand(UNDO_LATEST_ACTION);
            undoRuns.push_back(step.Done());
            undoHalts.push_back(step.halt);
        }
    }
    const double coding = MedianOf(codingRuns), undo = MedianOf(undoRuns);
    if (rounds > 1)
        std::printf("%d rounds: autocoding best %.0f ms, median %.0f ms, halt after it %.0f ms; "
                    "undo best %.0f ms, median %.0f ms, halt after it %.0f ms\n",
                    rounds, BestOf(codingRuns) * 1e3, coding * 1e3, MedianOf(codingHalts) * 1e3,
                    BestOf(undoRuns) * 1e3, undo * 1e3, MedianOf(undoHalts) * 1e3);
    // The group with the most codings (the generator spreads them evenly).
    const int group = groups.isEmpty() ? 0 : groups.first();
    COverviewTableDlg *table = nullptr;
    double list = 0, deletion = 0;
    int listed = 0;
    {
        Step step(segments, "codings list of one group");
        frame.SetCommandContext(TOPIC_TEXTGROUPS, group, QPoint(), IDC_DOCUMENT_TREE_PANE);
        frame.OnContextCommand(20010);
        table = frame.OverviewWindow(TOPIC_CODINGS);
        listed = table ? table->GetRowCount() : 0;
        list = step.Done(qPrintable(QStringLiteral("(%1 rows)").arg(listed)));
    }
    if (table) {
        Step step(segments, "delete the group's codings");
        CObjectListCtrl *rows = table->List();
        QList<int> keys;
        for (int r = 0; r < table->GetRowCount(); ++r)
            keys.append(table->GetRowObjectId(r));
        ObjectNotify notify;
        notify.topic = TOPIC_CODINGS;
        notify.id = keys.isEmpty() ? 0 : keys.first();
        for (int key : keys)
            notify.selection.append(std::uint32_t(key));
        notify.from = rows;
        frame.OnPaneContextMenu(notify);
        frame.OnContextCommand(20085);
        deletion = step.Done(qPrintable(QStringLiteral("(list keeps %1 rows)").arg(table->GetRowCount())));
    }
    std::printf("undo %.2f s %s the autocoding %.2f s; autocoding %s 3 s; deletion of %d %.2f s; "
                "codings list %.2f s\n",
                undo, undo <= coding ? "<=" : ">", coding, coding <= 3 ? "<=" : ">", listed,
                deletion, list);
    doc->m_panes.ResetAll();
    for (int pane : {IDC_DOCUMENT_TREE_PANE, IDC_CODE_TREE_PANE, IDC_BROWSER_PANE, IDC_SEGMENTS_PANE})
        if (CPaneObserver *observer = dynamic_cast<CPaneObserver *>(frame.GetPane(pane)))
            doc->m_panes.Unregister(observer);
    return 0;
}
