#pragma once

// A window whose place, columns and switches live in the profile. Its own
// close stores them; where it goes without that close (the project closes,
// the program ends, the display is lost) the main window stores them
// through this, so that what the user set is there next time either way.
class CStoredSettingsWindow
{
public:
    virtual ~CStoredSettingsWindow() = default;
    // Writes to the profile what the window's close writes there. Asks
    // nothing, shows nothing, and leaves the window and the project as
    // they are.
    virtual void StoreWindowSettings() = 0;
};
