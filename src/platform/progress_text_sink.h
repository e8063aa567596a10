#pragma once

class QString;

// Long document operations move the text of the main frame's wait popup
// through this interface, so the data layer needs no widgets. The popup sets
// the global while it exists; operations only update its text, they never
// open or close it.
class CProgressTextSink
{
public:
    virtual ~CProgressTextSink() = default;
    virtual void SetText(const QString &text) = 0;
};

// The wait popup of the main frame while it is open, else null.
extern CProgressTextSink *g_pWaitPopup;

// Shows the text when a popup is open.
void SetProgressText(const QString &text);
