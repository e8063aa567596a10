#pragma once

// The program in a process of its own, started as its users start it, for
// the tests that end it from outside (a signal, the display's loss): its
// start-up on a project, edit mode on a text, and its event loop to the end.
// A process that does not get where it should ends with status 10 to 12.

#include "text_in_browser.h"

#include "mainframe/main_frame_factory.h"
#include "panes/browser_edit_ctrl.h"
#include "shell/tal_app.h"
#include "ui/app_ui_services.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>

#include <unistd.h>

// The program's start-up with `project` on its command line, until the
// project is open. The main window; the process ends with status 10 when it
// does not get there.
inline CMainFrame *StartProgram(const QString &dataDir, const QString &project)
{
    static CAppUiServices ui;
    theApp.SetUi(&ui);
    theApp.SetEnvironment({QStringLiteral(TALVER_BIN_DIR), dataDir, QStringLiteral("en_US")});
    theApp.SetMainFrameFactory([](CTalDoc &document) { return CreateMainFrame(document); });
    if (!theApp.InitInstance({project}))
        _exit(10);
    auto *frame = qobject_cast<CMainFrame *>(theApp.GetMainWnd());
    CTalDoc *doc = theApp.GetDocument();
    QElapsedTimer clock;
    clock.start();
    while (!doc->HasEngine() && clock.elapsed() < 30000)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    if (!frame || !doc->HasEngine())
        _exit(10);
    return frame;
}

// The program started as above, the project's first text opened, edit mode
// on and `word` typed at its start. The browser; the process ends with status
// 10 to 12 when it does not get there.
inline CDocumentBrowserWnd *StartEditing(const QString &dataDir, const QString &project,
                                         const QString &word)
{
    CMainFrame *frame = StartProgram(dataDir, project);
    CTalDoc *doc = theApp.GetDocument();
    CIdArray texts;
    doc->m_store.ListKeys(TOPIC_TEXTS, texts);
    CDocumentBrowserWnd *browser =
        texts.isEmpty() ? nullptr : OpenInBrowser(*doc, *frame, texts.first());
    if (!browser)
        _exit(11);
    frame->OnToggleEditMode();
    if (!browser->IsEditMode())
        _exit(12);
    browser->Editor()->SetSel(0, 0);
    QTest::keyClicks(browser->Editor(), word);
    return browser;
}

// The event loop until the program ends; the process's exit code is the
// loop's.
[[noreturn]] inline void RunUntilTheEnd()
{
    const int result = QApplication::exec();
    theApp.ExitInstance();
    theApp.SetUi(nullptr);
    _exit(result);
}
