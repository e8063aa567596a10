// The overview windows on a generated project: the codings window from
// construction to its first paint, and the link list built for all texts,
// beside a careful direct reading of the same rows.

#include "common/bench_support.h"

#include "data/coding_fields.h"
#include "data/pane_records.h"
#include "data/tal_doc.h"
#include "data/topic.h"
#include "shell/profile.h"
#include "tools/overview_table_dlg.h"
#include "ui/object_list_ctrl.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

namespace
{

// Shared by main, which fills it, and Owner, which answers from it. As a global it is destroyed
// only after main returns, so it outlives the window, its owner and the QApplication.
std::unique_ptr<CTalDoc> g_doc;

class Owner : public QWidget, public CPaneRequestReceiver
{
public:
    // Passes the window's request straight to g_doc, so g_doc must be set before a window is
    // built. The result is true whatever AnswerRequest does.
    bool OnPaneRequest(PaneRequest &request) override
    {
        g_doc->AnswerRequest(request);
        return true;
    }
};

// Lets the window run without a real main window: questions are answered yes, no export file is
// chosen, and commands do nothing.
class Frame : public COverviewFrame
{
public:
    bool ExportObjectsAsRtf(int, const QList<std::uint32_t> &, const QString &) override
    {
        return false;
    }
    void AutoCodeRows(int, const QList<std::uint32_t> &) override {}
    void RunFrameCommand(int) override {}
    void OverviewClosed(int) override {}
    QString ChooseExportFile(QWidget *, const QStringList &, const QString &) override
    {
        return QString();
    }
    bool AskYesNo(QWidget *, const QString &, const QString &) override { return true; }
    void ShowMessage(QWidget *, const QString &) override {}
    QString DataFolder() override { return QString(); }
};

// Reads the timer without restarting it; 2,500,000,000 ns gives 2.5.
double Seconds(QElapsedTimer &t)
{
    return double(t.nsecsElapsed()) / 1e9;
}

} // namespace

int main(int argc, char **argv)
{
    // Has to happen before the QApplication is constructed, which is when Qt picks its platform
    // plugin. A value already set in the environment wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::vector<char *> rest;
    QString project = TakeProjectArgument(argc, argv, &rest);
    QTemporaryDir dir;
    ProjectGeneratorOptions options;
    options.texts = 1000;
    options.codes = 300;
    options.codings = 200000;
    options.memos = 0;
    options.textBytes = 4000;
    options.linkPairs = 8000;
    options.fileLinks = 4000;
    options.seed = 13;
    if (!EnsureProject(&project, dir, QStringLiteral("links.tl3"), options, "large with links"))
        return 1;
    g_doc = OpenLoadedDocument(project);
    if (!g_doc)
        return 1;
    g_doc->DefineMemoryTopics();

    for (int run = 1; run <= 2; ++run) {
        // Emptied before the timer starts, so the second run also builds from an empty list and
        // the clearing is not counted.
        if (CTopic *pairs = g_doc->m_store.GetTopic(TOPIC_LINK_PAIRS))
            pairs->ClearRows();
        QElapsedTimer t;
        t.start();
        g_doc->BuildLinkList(0);
        std::printf("run %d: link list of %d rows built in %.2f s\n", run,
                    g_doc->m_store.GetRowCount(TOPIC_LINK_PAIRS), Seconds(t));
    }

    // The keys are gathered once, outside the timing, and both runs show the same rows.
    CIdArray ids;
    g_doc->m_store.ListKeys(TOPIC_CODINGS, ids);
    QList<std::uint32_t> keys;
    for (int id : std::as_const(ids))
        keys.append(std::uint32_t(id));
    Owner owner;
    Frame frame;
    CProfile profile(dir.filePath(QStringLiteral("p.ini")));
    for (int run = 1; run <= 2; ++run) {
        CIdArray columns;
        g_doc->m_store.GetFieldIds(TOPIC_CODINGS, columns, true);
        COverviewTableDlg::Setup setup;
        setup.type = TOPIC_CODINGS;
        setup.columnIds = QList<int>(columns.begin(), columns.end());
        setup.keys = keys;
        QElapsedTimer t;
        t.start();
        auto *window = new COverviewTableDlg(nullptr, &owner, &frame, &profile, setup);
        // No event loop runs here, so show() alone would not guarantee a paint; grab() renders the
        // widget synchronously, inside the measured time.
        window->show();
        (void)window->grab();
        std::printf("run %d: codings window over %lld rows to its first paint in %.2f s\n", run,
                    (long long)keys.size(), Seconds(t));
        // The time is already printed, so stopping and teardown are not counted. The window has no
        // parent and must be deleted by hand.
        window->List()->StopFiller();
        delete window;
    }
    RunBenchmarks(rest);
    return 0;
}
