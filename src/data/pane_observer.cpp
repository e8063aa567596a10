/*
 * Gives a window its default answers, which decline or do nothing, so that it overrides just what
 * it needs. Batch notices fall back step by step: moves become changes, and each id then goes to
 * the single-object method in list order.
 */
#include "data/pane_observer.h"

#include "data/pane_registry.h"

CPaneObserver::~CPaneObserver()
{
    // Null means that no registry holds the window.
    if (m_pRegistry)
        m_pRegistry->Unregister(this);
}

bool CPaneObserver::ShowsObject(int, int) { return false; }
bool CPaneObserver::BeginLabelEdit(int, int) { return false; }
void CPaneObserver::ExpandObject(int, int) {}
void CPaneObserver::RefreshObject(int, int) {}
int CPaneObserver::OnDragOver(unsigned, unsigned, int, int) { return DROPEFFECT_NONE; }
void CPaneObserver::OnDragLeave() {}
bool CPaneObserver::OnDrop(unsigned, unsigned, int, int) { return false; }
void CPaneObserver::OnDragScroll(unsigned) {}
bool CPaneObserver::OpenObject(int, int) { return false; }
void CPaneObserver::SelectObject(int, int) {}
void CPaneObserver::OnDropFiles(const QStringList &, int, int) {}
void CPaneObserver::KeepView() {}
void CPaneObserver::GiveBackView() {}

void CPaneObserver::OnObjectsRemoved(int topic, const QList<int> &ids)
{
    for (int id : ids)
        OnObjectRemoved(topic, id);
}

void CPaneObserver::OnObjectsChanged(int topic, const QList<int> &ids)
{
    for (int id : ids)
        OnObjectChanged(topic, id);
}

void CPaneObserver::OnObjectsMoved(int topic, const QList<int> &ids)
{
    // Goes through the virtual batch method, so a window's own one-pass override serves moves too.
    OnObjectsChanged(topic, ids);
}

bool CPaneObserver::FollowsMovesOf(int) const
{
    return false;
}
