#include "mainframe/main_frame_factory.h"

#include "mainframe/main_frame.h"
#include "shell/tal_app.h"

QWidget *CreateMainFrame(CTalDoc &document)
{
    return new CMainFrame(&document, &AppProfile());
}
