// Ctrl+click on the code system's root in the whole program, timed from the
// click to the first screen painted, beside the retrieval engine alone.
//   tal_activation_paint PROJECT.tl3 [--rounds=N] [--engine-first]
// The program starts as it does for the user and opens the project; every
// text is activated once (Ctrl+click on the text root). Each round then
//   1. deactivates every code (a retrieval that finds nothing, untimed),
//   2. Ctrl+clicks the code root and paints the main window: the wait the
//      user sees, with the resident memory it added,
//   3. runs the same retrieval again as a count only (no result handed to
//      the panes, nothing painted): the engine alone, warm.
// It prints each round, then the best and the median of both and their
// ratio. The first round's click is the first large run after opening; with
// --engine-first the engine alone runs once before the rounds instead, cold
// as the first click would find it (start a second run of the bench for the
// first click itself). Work on a copy of the project: nothing is saved, but
// the file is opened for writing.

#include "common/bench_support.h"

#include "data/pane_records.h"
#include "data/segment_ref.h"
#include "data/tal_doc.h"
#include "data/topic_ids.h"
#include "mainframe/main_frame.h"
#include "mainframe/main_frame_factory.h"
#include "shell/tal_app.h"
#include "ui/app_ui_services.h"

#include <QApplication>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace
{

constexpr int CTRL_KEY = 2; // the click's modifier bits

void CtrlClickRoot(CMainFrame &frame, int rootTopic)
{
    ObjectNotify click;
    click.topic = rootTopic;
    click.keys = CTRL_KEY;
    frame.OnObjectClicked(click);
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Every code on without a retrieval of them (one of no listed codes runs),
// then the retrieval of every coding as a count: the engine on fresh lists.
void RunEngineFirst(CTalDoc &doc)
{
    const CProjectOptions options = doc.m_options;
    doc.m_options.m_nMode = RETRIEVAL_OVERLAP_ALL;
    doc.m_options.m_codeIds.clear();
    doc.ActivateAllCodes(true, false);
    doc.m_options = options;
    const long before = ResidentKiB();
    const auto start = std::chrono::steady_clock::now();
    const int counted = doc.RunRetrieval(doc.m_options, true);
    std::printf("engine alone, first run after opening: %.0f ms (+%.0f MiB resident, %d segments)\n",
                SecondsSince(start) * 1e3, double(ResidentKiB() - before) / 1024.0, counted);
}

void RunRounds(CTalDoc &doc, CMainFrame &frame, int rounds, bool engineFirst)
{
    using clock = std::chrono::steady_clock;
    CtrlClickRoot(frame, TOPIC_TEXT_ROOT);
    frame.repaint();
    if (engineFirst)
        RunEngineFirst(doc);
    std::vector<double> clicks, engines;
    for (int round = 0; round < rounds; ++round) {
        doc.ActivateAllCodes(false, false);
        frame.repaint();
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);

        const long before = ResidentKiB();
        auto start = clock::now();
        CtrlClickRoot(frame, TOPIC_CODE_ROOT);
        frame.repaint();
        const double click = SecondsSince(start) * 1e3;
        const long grown = ResidentKiB() - before;
        const int retrieved = doc.m_nRetrievedCodings;

        start = clock::now();
        const int counted = doc.RunRetrieval(doc.m_options, true);
        const double engine = SecondsSince(start) * 1e3;
        clicks.push_back(click);
        engines.push_back(engine);
        std::printf("round %d: click to first screen %.0f ms (+%.0f MiB resident, %d segments), "
                    "engine alone %.0f ms (%d segments)\n",
                    round + 1, click, double(grown) / 1024.0, retrieved, engine, counted);
        // The rest of the fill runs between rounds as it would while the
        // user looks at the first screen.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    const double bestClick = *std::min_element(clicks.begin(), clicks.end());
    const double bestEngine = *std::min_element(engines.begin(), engines.end());
    std::printf("click to first screen: best %.0f ms, median %.0f ms; engine alone: best %.0f ms, "
                "median %.0f ms; ratio of the medians %.2f, of the best %.2f; resident %.0f MiB\n",
                bestClick, Median(clicks), bestEngine, Median(engines),
                Median(clicks) / std::max(1e-9, Median(engines)),
                bestClick / std::max(1e-9, bestEngine), double(ResidentKiB()) / 1024.0);
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    int rounds = 5;
    bool engineFirst = false;
    QStringList arguments;
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if (arg.startsWith(QLatin1String("--rounds=")))
            rounds = std::max(1, arg.mid(9).toInt());
        else if (arg == QLatin1String("--engine-first"))
            engineFirst = true;
        else
            arguments << arg;
    }
    int qtArgc = 1;
    QApplication qtApp(qtArgc, argv);
    QApplication::setApplicationName(QStringLiteral("TALVER2007"));
    if (arguments.isEmpty()) {
        std::fprintf(stderr, "usage: tal_activation_paint PROJECT.tl3 [--rounds=N] [--engine-first]\n");
        return 2;
    }

    CAppUiServices ui;
    theApp.SetUi(&ui);
    theApp.SetMainFrameFactory([](CTalDoc &document) { return CreateMainFrame(document); });
    if (!theApp.InitInstance(arguments))
        return 1;

    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget *window = nullptr;
        CTalDoc *doc = ProjectShown(&window);
        auto *frame = dynamic_cast<CMainFrame *>(window);
        if (!doc || !frame)
            return;
        poll.stop();
        frame->repaint();
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        std::printf("%d codings, %d texts\n", doc->m_store.GetRowCount(TOPIC_CODINGS),
                    doc->m_store.GetRowCount(TOPIC_TEXTS));
        RunRounds(*doc, *frame, rounds, engineFirst);
        std::fflush(stdout);
        std::_Exit(0);
    });
    poll.start(0);
    return qtApp.exec();
}
