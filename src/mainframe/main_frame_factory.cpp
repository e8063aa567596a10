/*
 * Builds the main window over the caller's document and the application profile, with About routed
 * to theApp.
 */
#include "mainframe/main_frame_factory.h"

#include "mainframe/main_frame.h"
#include "shell/tal_app.h"

QWidget *CreateMainFrame(CTalDoc &document)
{
    auto *frame = new CMainFrame(&document, &AppProfile());
    frame->SetAboutHandler([] { theApp.OnAppAbout(); });
    return frame;
}
