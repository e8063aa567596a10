#pragma once

#include <QString>

// What the data layer needs of the main window. The main frame implements it;
// tests put a fake in its place. Every call is optional for the document: with
// no frame set, the calls are simply not made.
class CFrameHooks
{
public:
    virtual ~CFrameHooks() = default;

    // Called after every registered window was told that an object changed or
    // was removed. The frame acts on codes with an id above 0 only (quick-code
    // list, code tool bar, the project's list of tool bar codes) and ignores
    // every other call.
    virtual void OnObjectChanged(int topic, int id) = 0;
    virtual void OnObjectRemoved(int topic, int id) = 0;

    // Empties the quick-code list of the format bar; part of resetting every pane.
    virtual void ClearCodeList() = 0;

    // Rebuilds the shared UI font (after the project's character set changed) and
    // applies it to the panes and the open overview windows.
    virtual void ApplyUiFont() = 0;

    // Shows the geo-link marks of the text open in the document browser.
    virtual void UpdateGeoLinkMarkers() = 0;

    // Sets the text of the main window; false when there is no main window yet.
    virtual bool SetMainWindowTitle(const QString &title) = 0;

    // A project is open, its own messages told: what the program left of it
    // outside the project file is told now.
    virtual void ProjectOpened() {}
};
