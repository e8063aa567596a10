#pragma once

// What the main window does when the display is gone: it stores what the
// user typed (edited text, memo, logbook, dictionary, settings) and closes
// the project, showing nothing and asking nothing. False when something could
// not be stored.
class CDisplayLossTarget
{
public:
    virtual ~CDisplayLossTarget() = default;
    virtual bool EndWithoutDisplay() = 0;
};
