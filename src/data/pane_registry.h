#pragma once

#include <QList>

#include <functional>
#include <unordered_set>
#include <utility>
#include <vector>

class CPaneObserver;
class CFrameHooks;

// The document's observer list: every window that shows project objects
// registers here and is told of each change, in registration order. The
// registry owns neither the windows nor the frame.
class CPaneRegistry
{
public:
    CPaneRegistry() = default;
    CPaneRegistry(const CPaneRegistry &) = delete;
    CPaneRegistry &operator=(const CPaneRegistry &) = delete;
    // Windows that are still registered forget this registry, so that their
    // own destruction later does not reach back into freed memory.
    ~CPaneRegistry();

    bool Register(CPaneObserver *pane);
    bool Unregister(CPaneObserver *pane);
    int FindPane(const CPaneObserver *pane) const;
    int GetCount() const { return int(m_panes.size()); }
    CPaneObserver *GetAt(int index) const;

    // The main frame; its hooks are called only while it is set.
    void SetFrame(CFrameHooks *frame) { m_pFrame = frame; }
    CFrameHooks *GetFrame() const { return m_pFrame; }

    // Every window reloads (and so shows nothing of a closed project); the
    // frame empties its quick-code list.
    void ResetAll();
    // The open project loaded again from its file (a write it refused):
    // every window resets and `refill` fills them as an opening does; each
    // window then shows again what it showed before, where that is still
    // there. The windows note their view before any removal the batch
    // gathered is told; after the refill, of the objects the batch removed
    // or added only those `present` does not find are told as removed, so
    // that windows which keep their rows across a reset (the object lists,
    // the quick-code list) lose no row of an object that came back.
    void ReloadAll(const std::function<void()> &refill,
                   const std::function<bool(int topic, int id)> &present = nullptr);
    // To every window that shows the parent object.
    bool NotifyObjectsAdded(int topic, const QList<int> &ids, int parentTopic, int parentId);
    bool NotifyObjectInserted(int topic, int id, int position, int parentTopic, int parentId,
                              bool select);
    // The first window that shows the object and starts renaming it ends the
    // walk; true when one did.
    bool BeginLabelEdit(int topic, int id);
    // To every window, then to the frame.
    bool NotifyObjectRemoved(int topic, int id);
    void NotifyObjectChanged(int topic, int id);
    // Objects that moved (see CPaneObserver::OnObjectsMoved): to every
    // window, then to the frame as a change of each. Within a batch they are
    // gathered as changes are; an object both changed and moved is told once,
    // as moved.
    void NotifyObjectsMoved(int topic, const QList<int> &ids);
    // Whether a window would take or drop objects of the topic that move.
    bool AnyFollowsMovesOf(int topic) const;
    // To every window that shows the object.
    void RefreshObject(int topic, int id);
    // The first window that opens the object ends the walk; true when one did.
    bool OpenObject(int topic, int id);
    // To every window.
    void SelectObject(int topic, int id);
    // The frame rebuilds the UI font and applies it to every window.
    void RefreshFonts();

    // Removals of many objects of one topic: every window is told of all of
    // them in one call (see CPaneObserver::OnObjectsRemoved), then the frame
    // of each.
    void NotifyObjectsRemoved(int topic, const QList<int> &ids);

    // While a batch is open (pairs nest; the outermost one counts), removals
    // and changes are gathered instead of told one by one. Removals keep
    // their order and go out as runs of one topic; a change is told once,
    // with the object as it is at the end, and not at all for an object
    // removed after it. The gathered removals go out before any other
    // broadcast of the batch (an insertion, a fill, a reset), so that every
    // window sees them in the order they happened; the changes go out when
    // the batch ends. Every bulk write of the document opens one, so that a
    // command over many codings costs each window one pass over what it
    // lists, not one per coding.
    void BeginBatch();
    void EndBatch();
    bool InBatch() const { return m_batchDepth > 0; }

private:
    // Tells the gathered removals, then (with `changes`) the gathered changes.
    void Flush(bool changes);
    void FlushRemovals();
    void DeliverRemovals(int topic, const QList<int> &ids);
    // Tells the windows (one call for one id, one for many; moves as moves)
    // and the frame.
    void DeliverChanges(int topic, const QList<int> &ids, bool moved = false);

    // Calls `step` on each registered window in order until it returns true.
    // A window that registers during the walk is reached at the end; one that
    // unregisters (itself or another) neither shifts the rest nor is called
    // afterwards, so every other window is still reached exactly once.
    template <typename Step>
    bool Walk(Step step);

    std::vector<CPaneObserver *> m_panes;
    CFrameHooks *m_pFrame = nullptr;
    // Positions of the walks in progress (broadcasts may nest when a window
    // changes an object while it is being told of another change).
    std::vector<std::size_t *> m_walks;

    int m_batchDepth = 0;
    std::vector<std::pair<int, int>> m_pendingRemovals;
    // Objects told as added while the batch is open: a reload within it
    // (a refused bulk write) must take them out of the windows again.
    std::vector<std::pair<int, int>> m_batchAdditions;
    std::vector<std::pair<int, int>> m_pendingChanges;
    // The changes still to be told (a removal takes its object's out).
    std::unordered_set<quint64> m_changeKeys;
    // Those of them that are moves.
    std::unordered_set<quint64> m_moveKeys;
};

// Holds a batch of the registry open for its lifetime.
class CPaneBatchScope
{
public:
    explicit CPaneBatchScope(CPaneRegistry &registry) : m_registry(registry)
    {
        m_registry.BeginBatch();
    }
    ~CPaneBatchScope() { m_registry.EndBatch(); }
    CPaneBatchScope(const CPaneBatchScope &) = delete;
    CPaneBatchScope &operator=(const CPaneBatchScope &) = delete;

private:
    CPaneRegistry &m_registry;
};
