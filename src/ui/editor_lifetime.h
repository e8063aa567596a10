#pragma once

class QWidget;

// An in-place editor ends inside events that may still be on their way to
// it: the key or focus change that ended it, or a click on it that a window
// beneath answered with a menu or a box, in whose own event loop the edit
// then ended. Deleting it there would leave those deliveries with a freed
// widget once the inner loop returns. So an ended editor is hidden at once
// and deleted only from the event loop it was opened in (or an outer one),
// when that loop has control again.
class CEditorLifetime
{
public:
    // Notes the event loop the editor opens in.
    CEditorLifetime();

    // Hides `editor` and deletes it as soon as no event to it can be under
    // way; nothing is deleted while an inner event loop runs. However the
    // edit ended (Enter, Escape, its owner closing it), an editor that holds
    // the keys gives them back to the list or tree it lies over: a focused
    // widget that is hidden hands them on as Tab does, to whatever window
    // comes next, where the next F2 or Delete would land. When that list
    // has gone from the screen too, the keys go home (CKeysHome).
    void Retire(QWidget *editor) const;

private:
    int m_loopLevel;
};
