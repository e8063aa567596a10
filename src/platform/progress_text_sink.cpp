/*
 * Passes progress text to the open popup, or drops it.
 */
#include "platform/progress_text_sink.h"

#include <QString>

CProgressTextSink *g_pWaitPopup = nullptr;

void SetProgressText(const QString &text)
{
    if (g_pWaitPopup)
        g_pWaitPopup->SetText(text);
}
