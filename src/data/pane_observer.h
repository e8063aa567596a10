#pragma once

#include <QList>
#include <QStringList>

class CPaneRegistry;

// Drop effects answered while a project object is dragged over a window.
enum DropEffect : int {
    DROPEFFECT_NONE = 0,
    DROPEFFECT_COPY = 1,
    DROPEFFECT_MOVE = 2,
    DROPEFFECT_LINK = 4,
};

// Scroll codes of OnDragScroll: low byte horizontal (0xFF none), high byte
// vertical (0 one line up, 1 one line down).
enum DragScrollCode : unsigned {
    DRAG_SCROLL_LINE_UP = 0x00FF,
    DRAG_SCROLL_LINE_DOWN = 0x01FF,
};

// Every window that the pane registry tells of changes: the four main panes,
// the overview windows and the other change listeners. The widget side
// (CPaneWnd in src/panes) implements it on a QWidget; the data layer only
// knows this interface.
//
// Objects are named by (topic id, object id). Operations a window does not
// need keep the trivial bodies given here; the five that every window must
// answer are pure.
class CPaneObserver
{
public:
    CPaneObserver() = default;
    CPaneObserver(const CPaneObserver &) = delete;
    CPaneObserver &operator=(const CPaneObserver &) = delete;
    // Leaves the registry the window is still registered in.
    virtual ~CPaneObserver();

    // Whether the window shows the object; asked for the parent object before
    // additions and insertions are passed on.
    virtual bool ShowsObject(int topic, int id);
    virtual void OnObjectsAdded(int topic, const QList<int> &ids, int parentTopic, int parentId) = 0;
    virtual void Reload() = 0;
    // position: 0 first, -1 last, otherwise the id of the object to follow;
    // select: bring the new object into view and select it.
    virtual bool OnObjectInserted(int topic, int id, int position, int parentTopic, int parentId,
                                  bool select) = 0;
    virtual bool BeginLabelEdit(int topic, int id);
    virtual void OnObjectRemoved(int topic, int id) = 0;
    virtual void OnObjectChanged(int topic, int id) = 0;
    // Many objects of one topic at once, as a command over many codings (an
    // undo, a deletion, an autocoding) tells them. A window whose single
    // update costs a pass over everything it lists answers these with one
    // pass; the others keep the default, one single call per id in order.
    virtual void OnObjectsRemoved(int topic, const QList<int> &ids);
    virtual void OnObjectsChanged(int topic, const QList<int> &ids);
    // Objects that left one place and took another: a text given another
    // group or set, a code another parent, a memo other codes, and what hangs
    // on them (a moved text's codings and memos). A window that shows the
    // objects of one place takes or drops them as it would a new or a
    // deleted object; for every other window a move is a change.
    virtual void OnObjectsMoved(int topic, const QList<int> &ids);
    // Whether moves of objects of the topic can change what the window
    // lists; what hangs on a moved object is gathered only when one can.
    virtual bool FollowsMovesOf(int topic) const;
    virtual void ExpandObject(int topic, int id);
    virtual void RefreshObject(int topic, int id);
    // Drag and drop as the hosting view passes it on: payload type and id of
    // the dragged object, screen position.
    virtual int OnDragOver(unsigned type, unsigned id, int x, int y);
    virtual void OnDragLeave();
    virtual bool OnDrop(unsigned type, unsigned id, int x, int y);
    virtual void OnDragScroll(unsigned scrollCode);
    virtual bool OpenObject(int topic, int id);
    virtual void SelectObject(int topic, int id);
    virtual void OnDropFiles(const QStringList &paths, int x, int y);
    // Around a reload of the open project from its file: before the reset
    // the window notes what it shows (its selection, where it is scrolled
    // to), and once it is filled again it shows that again where it is still
    // there.
    virtual void KeepView();
    virtual void GiveBackView();

    // The registry this window is registered in, null when none. Set and
    // cleared by the registry only.
    CPaneRegistry *m_pRegistry = nullptr;
};
