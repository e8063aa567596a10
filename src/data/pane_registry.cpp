#include "data/pane_registry.h"

#include "data/frame_hooks.h"
#include "data/pane_observer.h"

#include <algorithm>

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
    Walk([](CPaneObserver *pane) {
        pane->Reload();
        return false;
    });
    if (m_pFrame)
        m_pFrame->ClearCodeList();
}

bool CPaneRegistry::NotifyObjectsAdded(int topic, const QList<int> &ids, int parentTopic,
                                       int parentId)
{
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
    Walk([&](CPaneObserver *pane) {
        if (pane->ShowsObject(parentTopic, parentId))
            pane->OnObjectInserted(topic, id, position, parentTopic, parentId, select);
        return false;
    });
    return true;
}

bool CPaneRegistry::BeginLabelEdit(int topic, int id)
{
    return Walk([&](CPaneObserver *pane) {
        return pane->ShowsObject(topic, id) && pane->BeginLabelEdit(topic, id);
    });
}

bool CPaneRegistry::NotifyObjectRemoved(int topic, int id)
{
    Walk([&](CPaneObserver *pane) {
        pane->OnObjectRemoved(topic, id);
        return false;
    });
    if (m_pFrame)
        m_pFrame->OnObjectRemoved(topic, id);
    return true;
}

void CPaneRegistry::NotifyObjectChanged(int topic, int id)
{
    Walk([&](CPaneObserver *pane) {
        pane->OnObjectChanged(topic, id);
        return false;
    });
    if (m_pFrame)
        m_pFrame->OnObjectChanged(topic, id);
}

void CPaneRegistry::RefreshObject(int topic, int id)
{
    Walk([&](CPaneObserver *pane) {
        if (pane->ShowsObject(topic, id))
            pane->RefreshObject(topic, id);
        return false;
    });
}

bool CPaneRegistry::OpenObject(int topic, int id)
{
    return Walk([&](CPaneObserver *pane) { return pane->OpenObject(topic, id); });
}

void CPaneRegistry::SelectObject(int topic, int id)
{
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
