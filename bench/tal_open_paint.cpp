// The whole program up to the first paint of an opened project, for timing
// the start from outside (farm-bench): it starts as the program starts, opens
// the project named on the command line, and once the project is open and the
// main window has painted it, prints the time since the start and the
// resident memory and ends at once (no teardown of a million rows is timed).
//   tal_open_paint PROJECT.tl3
// Beside it, the yardstick: the sqlite3 shell reading the same columns,
//   bench_open --project=PROJECT.tl3 --print-bare-sql > bare.sql
//   sqlite3 PROJECT.tl3 < bare.sql > /dev/null

#include "common/bench_support.h"

#include "data/tal_doc.h"
#include "data/topic_ids.h"
#include "mainframe/main_frame_factory.h"
#include "shell/tal_app.h"
#include "ui/app_ui_services.h"

#include <QApplication>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>

int main(int argc, char *argv[])
{
    const auto start = std::chrono::steady_clock::now();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qtApp(argc, argv);
    QApplication::setApplicationName(QStringLiteral("TALVER2007"));

    CAppUiServices ui;
    theApp.SetUi(&ui);
    theApp.SetMainFrameFactory([](CTalDoc &document) { return CreateMainFrame(document); });
    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();
    if (arguments.isEmpty()) {
        std::fprintf(stderr, "usage: tal_open_paint PROJECT.tl3\n");
        return 2;
    }
    if (!theApp.InitInstance(arguments))
        return 1;

    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget *frame = nullptr;
        CTalDoc *doc = ProjectShown(&frame);
        if (!doc)
            return;
        poll.stop();
        frame->repaint();
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        std::printf("open to first paint: %.0f ms, resident %.0f MiB, %d codings\n",
                    SecondsSince(start) * 1e3, double(ResidentKiB()) / 1024.0,
                    doc->m_store.GetRowCount(TOPIC_CODINGS));
        std::fflush(stdout);
        std::_Exit(0);
    });
    poll.start(0);
    return qtApp.exec();
}
