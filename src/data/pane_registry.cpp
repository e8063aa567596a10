#include "data/pane_registry.h"

#include "data/frame_hooks.h"
#include "data/pane_observer.h"

#include <algorithm>

namespace
{

quint64 ObjectKey(int topic, int id) { return (quint64(quint32(topic)) << 32) | quint32(id); }

// The keys of the pending removals share the set with those of the pending
// changes, told apart by this bit (topic ids never reach it).
constexpr quint64 REMOVAL_KEY = quint64(1) << 62;

bool IsPendingRemoval(const std::unordered_set<quint64> &keys, int topic, int id)
{
    return keys.count(ObjectKey(topic, id) | REMOVAL_KEY) > 0;
}

} // namespace

CPaneRegistry::~CPaneRegistry()
{
    for (CPaneObserver *pane : m_panes) {
        if (pane && pane->m_pRegistry == this)
            pane->m_pRegistry = nullptr;
    }
}

bool CPaneRegistry::Register(CPaneObserver *pane)
{
    if (!pane)
        return false;
    // A window belongs to one registry: its pointer names only one.
    if (pane->m_pRegistry && pane->m_pRegistry != this)
        pane->m_pRegistry->Unregister(pane);
    if (FindPane(pane) < 0)
        m_panes.push_back(pane);
    pane->m_pRegistry = this;
    return true;
}

bool CPaneRegistry::Unregister(CPaneObserver *pane)
{
    const int index = FindPane(pane);
    if (index < 0)
        return false;
    m_panes.erase(m_panes.begin() + index);
    // Walks in progress keep their place: a window before the current
    // position moves the rest one step down.
    for (std::size_t *position : m_walks) {
        if (std::size_t(index) < *position)
            --*position;
    }
    if (pane->m_pRegistry == this)
        pane->m_pRegistry = nullptr;
    return true;
}

int CPaneRegistry::FindPane(const CPaneObserver *pane) const
{
    if (!pane)
        return -1;
    const auto it = std::find(m_panes.begin(), m_panes.end(), pane);
    return it == m_panes.end() ? -1 : int(it - m_panes.begin());
}

CPaneObserver *CPaneRegistry::GetAt(int index) const
{
    return index >= 0 && index < GetCount() ? m_panes[std::size_t(index)] : nullptr;
}

template <typename Step>
bool CPaneRegistry::Walk(Step step)
{
    std::size_t next = 0;
    m_walks.push_back(&next);
    bool stopped = false;
    while (next < m_panes.size()) {
        CPaneObserver *pane = m_panes[next++];
        if (pane && step(pane)) {
            stopped = true;
            break;
        }
    }
    m_walks.erase(std::find(m_walks.begin(), m_walks.end(), &next));
    return stopped;
}

void CPaneRegistry::ResetAll()
{
    FlushRemovals();
    Walk([](CPaneObserver *pane) {
        pane->Reload();
        return false;
    });
    if (m_pFrame)
        m_pFrame->ClearCodeList();
}

void CPaneRegistry::ReloadAll(const std::function<void()> &refill,
                              const std::function<bool(int topic, int id)> &present)
{
    // The windows still show what the user saw before the command: its
    // gathered removals have not been told yet.
    Walk([](CPaneObserver *pane) {
        pane->KeepView();
        return false;
    });
    std::vector<std::pair<int, int>> touched;
    touched.swap(m_pendingRemovals);
    for (const auto &[topic, id] : touched)
        m_changeKeys.erase(ObjectKey(topic, id) | REMOVAL_KEY);
    if (present) {
        touched.insert(touched.end(), m_batchAdditions.begin(), m_batchAdditions.end());
        m_batchAdditions.clear();
    }
    Walk([](CPaneObserver *pane) {
        pane->Reload();
        return false;
    });
    if (refill)
        refill();
    // Told in runs of one topic, as a batch tells its removals.
    std::unordered_set<quint64> told;
    for (const auto &[topic, id] : touched) {
        if ((!present || !present(topic, id)) && told.insert(ObjectKey(topic, id)).second)
            NotifyObjectRemoved(topic, id);
    }
    FlushRemovals();
    Walk([](CPaneObserver *pane) {
        pane->GiveBackView();
        return false;
    });
}

bool CPaneRegistry::NotifyObjectsAdded(int topic, const QList<int> &ids, int parentTopic,
                                       int parentId)
{
    if (m_batchDepth > 0) {
        for (int id : ids)
            m_batchAdditions.emplace_back(topic, id);
    }
    FlushRemovals();
    Walk([&](CPaneObserver *pane) {
        if (pane->ShowsObject(parentTopic, parentId))
            pane->OnObjectsAdded(topic, ids, parentTopic, parentId);
        return false;
    });
    return true;
}

bool CPaneRegistry::NotifyObjectInserted(int topic, int id, int position, int parentTopic,
                                         int parentId, bool select)
{
    // A new object goes in beside the gathered removals of others (a coding
    // that replaced another is told at once, the one replaced later); the
    // removals go first when the insertion names one of them: the object
    // itself (moved), its parent or the object it follows.
    if (!m_pendingRemovals.empty() &&
        (IsPendingRemoval(m_changeKeys, topic, id) ||
         IsPendingRemoval(m_changeKeys, parentTopic, parentId) ||
         (position > 0 && IsPendingRemoval(m_changeKeys, topic, position))))
        FlushRemovals();
    if (m_batchDepth > 0)
        m_batchAdditions.emplace_back(topic, id);
    Walk([&](CPaneObserver *pane) {
        if (pane->ShowsObject(parentTopic, parentId))
            pane->OnObjectInserted(topic, id, position, parentTopic, parentId, select);
        return false;
    });
    return true;
}

bool CPaneRegistry::BeginLabelEdit(int topic, int id)
{
    FlushRemovals();
    return Walk([&](CPaneObserver *pane) {
        return pane->ShowsObject(topic, id) && pane->BeginLabelEdit(topic, id);
    });
}

bool CPaneRegistry::NotifyObjectRemoved(int topic, int id)
{
    // A removal of a whole list (id 0) is told at once, after what came
    // before it.
    if (m_batchDepth > 0 && id > 0) {
        m_pendingRemovals.emplace_back(topic, id);
        m_changeKeys.insert(ObjectKey(topic, id) | REMOVAL_KEY);
        m_changeKeys.erase(ObjectKey(topic, id));
        m_moveKeys.erase(ObjectKey(topic, id));
        return true;
    }
    FlushRemovals();
    DeliverRemovals(topic, {id});
    return true;
}

void CPaneRegistry::NotifyObjectsRemoved(int topic, const QList<int> &ids)
{
    if (ids.isEmpty())
        return;
    if (m_batchDepth > 0) {
        for (int id : ids)
            NotifyObjectRemoved(topic, id);
        return;
    }
    FlushRemovals();
    DeliverRemovals(topic, ids);
}

void CPaneRegistry::DeliverRemovals(int topic, const QList<int> &ids)
{
    Walk([&](CPaneObserver *pane) {
        if (ids.size() == 1)
            pane->OnObjectRemoved(topic, ids.first());
        else
            pane->OnObjectsRemoved(topic, ids);
        return false;
    });
    if (m_pFrame) {
        for (int id : ids)
            m_pFrame->OnObjectRemoved(topic, id);
    }
}

void CPaneRegistry::NotifyObjectChanged(int topic, int id)
{
    if (m_batchDepth > 0) {
        if (m_changeKeys.insert(ObjectKey(topic, id)).second)
            m_pendingChanges.emplace_back(topic, id);
        return;
    }
    DeliverChanges(topic, {id});
}

void CPaneRegistry::NotifyObjectsMoved(int topic, const QList<int> &ids)
{
    if (ids.isEmpty())
        return;
    if (m_batchDepth > 0) {
        for (int id : ids) {
            const quint64 key = ObjectKey(topic, id);
            if (m_changeKeys.insert(key).second)
                m_pendingChanges.emplace_back(topic, id);
            m_moveKeys.insert(key);
        }
        return;
    }
    DeliverChanges(topic, ids, true);
}

bool CPaneRegistry::AnyFollowsMovesOf(int topic) const
{
    return std::any_of(m_panes.begin(), m_panes.end(), [topic](const CPaneObserver *pane) {
        return pane && pane->FollowsMovesOf(topic);
    });
}

void CPaneRegistry::DeliverChanges(int topic, const QList<int> &ids, bool moved)
{
    Walk([&](CPaneObserver *pane) {
        if (moved)
            pane->OnObjectsMoved(topic, ids);
        else if (ids.size() == 1)
            pane->OnObjectChanged(topic, ids.first());
        else
            pane->OnObjectsChanged(topic, ids);
        return false;
    });
    if (m_pFrame) {
        for (int id : ids)
            m_pFrame->OnObjectChanged(topic, id);
    }
}

void CPaneRegistry::BeginBatch() { ++m_batchDepth; }

void CPaneRegistry::EndBatch()
{
    if (m_batchDepth <= 0 || --m_batchDepth > 0)
        return;
    m_batchAdditions.clear();
    Flush(true);
}

void CPaneRegistry::FlushRemovals()
{
    if (!m_pendingRemovals.empty())
        Flush(false);
}

void CPaneRegistry::Flush(bool changes)
{
    // A window told here may change more objects: those are gathered anew
    // (within a batch) or told at once (after it), never lost.
    for (;;) {
        if (!m_pendingRemovals.empty()) {
            std::vector<std::pair<int, int>> removals;
            removals.swap(m_pendingRemovals);
            for (const auto &[topic, id] : removals)
                m_changeKeys.erase(ObjectKey(topic, id) | REMOVAL_KEY);
            for (std::size_t i = 0; i < removals.size();) {
                const int topic = removals[i].first;
                QList<int> ids;
                for (; i < removals.size() && removals[i].first == topic; ++i)
                    ids.append(removals[i].second);
                DeliverRemovals(topic, ids);
            }
            continue;
        }
        if (!changes || m_pendingChanges.empty())
            break;
        std::vector<std::pair<int, int>> pending;
        pending.swap(m_pendingChanges);
        // One call per topic, topics in the order they first changed; the
        // moves of a topic in a call of their own.
        struct Run {
            int topic;
            bool moved;
            QList<int> ids;
        };
        std::vector<Run> runs;
        for (const auto &[topic, id] : pending) {
            const quint64 key = ObjectKey(topic, id);
            if (m_changeKeys.erase(key) == 0)
                continue; // removed since, or told already
            const bool moved = m_moveKeys.erase(key) > 0;
            auto it = std::find_if(runs.begin(), runs.end(), [t = topic, moved](const Run &run) {
                return run.topic == t && run.moved == moved;
            });
            if (it == runs.end()) {
                runs.push_back(Run{topic, moved, {}});
                it = runs.end() - 1;
            }
            it->ids.append(id);
        }
        for (const Run &run : runs)
            DeliverChanges(run.topic, run.ids, run.moved);
    }
}

void CPaneRegistry::RefreshObject(int topic, int id)
{
    FlushRemovals();
    Walk([&](CPaneObserver *pane) {
        if (pane->ShowsObject(topic, id))
            pane->RefreshObject(topic, id);
        return false;
    });
}

bool CPaneRegistry::OpenObject(int topic, int id)
{
    FlushRemovals();
    return Walk([&](CPaneObserver *pane) { return pane->OpenObject(topic, id); });
}

void CPaneRegistry::SelectObject(int topic, int id)
{
    FlushRemovals();
    Walk([&](CPaneObserver *pane) {
        pane->SelectObject(topic, id);
        return false;
    });
}

void CPaneRegistry::RefreshFonts()
{
    if (m_pFrame)
        m_pFrame->ApplyUiFont();
}
