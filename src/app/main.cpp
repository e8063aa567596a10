#include "shell/app_globals.h"
#include "shell/tal_app.h"
#include "ui/app_ui_services.h"

#include <QApplication>
#include <QMainWindow>

// The main frame layer provides `QWidget *CreateMainFrame(CTalDoc &)` in this
// header; until it exists the program runs with an empty main window.
#if __has_include("mainframe/main_frame_factory.h")
#include "mainframe/main_frame_factory.h"
#define TALVER_HAS_MAIN_FRAME 1
#endif

int main(int argc, char *argv[])
{
    QApplication qtApp(argc, argv);
    QApplication::setApplicationName(QStringLiteral("TALVER2007"));
    QApplication::setDesktopFileName(QStringLiteral("talver"));

    CAppUiServices ui;
    theApp.SetUi(&ui);
#ifdef TALVER_HAS_MAIN_FRAME
    theApp.SetMainFrameFactory([](CTalDoc &document) { return CreateMainFrame(document); });
#else
    theApp.SetMainFrameFactory([](CTalDoc &) -> QWidget * {
        auto *window = new QMainWindow;
        window->setWindowTitle(g_appTitle);
        window->resize(1024, 768);
        return window;
    });
#endif

    // Qt has taken its own options out of the arguments already.
    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();
    int result = 1;
    if (theApp.InitInstance(arguments))
        result = qtApp.exec();
    theApp.ExitInstance();
    theApp.SetUi(nullptr);
    return result;
}
