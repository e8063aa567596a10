#include "mainframe/main_frame_factory.h"
#include "platform/display_loss.h"
#include "platform/replacing_file.h"
#include "platform/sql_database.h"
#include "shell/tal_app.h"
#include "ui/app_ui_services.h"
#include "ui/file_dialog_guard.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    IgnoreFileSizeLimitSignal();
    ConfigureSqlLibrary();
    // Until the main window is up nothing is open: a display that cannot be
    // reached, or that goes away now, ends the program at once with a word
    // on the error output.
    CDisplayLoss::WatchStartUp(NoDisplayAtStartUpText);
    QApplication qtApp(argc, argv);
    CDisplayLoss::Connected();
    QApplication::setApplicationName(QStringLiteral("TALVER2007"));
    QApplication::setDesktopFileName(QStringLiteral("talver"));
    InstallFileDialogGuard();

    CAppUiServices ui;
    theApp.SetUi(&ui);
    theApp.SetMainFrameFactory([](CTalDoc &document) { return CreateMainFrame(document); });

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
