#include "panes/change_listeners.h"

#include "data/topic_ids.h"

#include <QSet>

// ---------------------------------------------------------------------------
// Memo window

bool CMemoChangeListener::ShowsObject(int topic, int id)
{
    return m_pOwner && topic == TOPIC_MEMOS && m_pOwner->HoldsMemoRow() &&
           m_pOwner->GetMemoId() == id;
}

void CMemoChangeListener::OnObjectsAdded(int, const QList<int> &, int, int) {}

void CMemoChangeListener::Reload()
{
    // A project that closes ends its memo windows. A reload of the project
    // from its file (a write the disk refused) keeps the window with what is
    // typed in it: its memo is still there to be written.
    if (m_pOwner && !m_pOwner->MemoRowInMemory())
        m_pOwner->PostClose();
}

bool CMemoChangeListener::OnObjectInserted(int, int, int, int, int, bool)
{
    return false;
}

void CMemoChangeListener::OnObjectRemoved(int topic, int id)
{
    RemoveObject(topic, id);
}

bool CMemoChangeListener::RemoveObject(int topic, int id)
{
    if (!m_pOwner || topic != TOPIC_MEMOS || !m_pOwner->HoldsMemoRow() ||
        m_pOwner->GetMemoId() != id)
        return false;
    // Closing must not write back the memo that is gone.
    m_pOwner->ClearWriteFlags();
    m_pOwner->PostClose();
    return true;
}

void CMemoChangeListener::OnObjectChanged(int, int) {}

// ---------------------------------------------------------------------------
// Object list

int CListChangeListener::FindRow(int id) const
{
    const int rows = m_pOwner->GetRowCount();
    for (int row = 0; row < rows; ++row)
        if (m_pOwner->GetRowObjectId(row) == id)
            return row;
    return -1;
}

bool CListChangeListener::ShowsObject(int topic, int id)
{
    if (!m_pOwner)
        return false;
    // The retrieval tells its result under the id -1: codings that exist
    // already, none of them new.
    if (m_pOwner->JudgesAdditions())
        return topic != TOPIC_OPEN_TEXT && id >= 0;
    const int filterTopic = m_pOwner->GetParentFilterTopic();
    if (filterTopic != 0 && topic == filterTopic && id == m_pOwner->GetParentFilterId())
        return true;
    if (filterTopic == 0 && id == 0)
        return true;
    // A new coding is announced under its text and its code, which an
    // unfiltered list of codings does not hold: it must still hear of it.
    if (filterTopic == 0 && m_pOwner->GetListTopic() == TOPIC_CODINGS &&
        (topic == TOPIC_TEXTS || topic == TOPIC_CODEWORDS))
        return true;
    return topic == m_pOwner->GetListTopic() && FindRow(id) >= 0;
}

bool CListChangeListener::TakesAdditions(int topic, int parentTopic, int parentId) const
{
    // Objects of the open text are the browser's business, never a list's.
    if (m_keepingRows || parentTopic == TOPIC_OPEN_TEXT || topic != m_pOwner->GetListTopic())
        return false;
    if (m_pOwner->JudgesAdditions())
        return true;
    const int filterTopic = m_pOwner->GetParentFilterTopic();
    return filterTopic == 0 ||
           (parentTopic == filterTopic && parentId == m_pOwner->GetParentFilterId());
}

void CListChangeListener::OnObjectsAdded(int topic, const QList<int> &ids, int parentTopic,
                                         int parentId)
{
    AddObjects(topic, ids, parentTopic, parentId);
}

bool CListChangeListener::AddObjects(int topic, const QList<int> &ids, int parentTopic,
                                     int parentId)
{
    if (!m_pOwner || !TakesAdditions(topic, parentTopic, parentId))
        return false;
    if (!m_pOwner->JudgesAdditions()) {
        m_pOwner->AddRows(ids);
        return true;
    }
    // Of a batch (a copy, a merge) only the objects of the scope, each once.
    QSet<int> listed;
    const int rows = m_pOwner->GetRowCount();
    listed.reserve(rows);
    for (int row = 0; row < rows; ++row)
        listed.insert(m_pOwner->GetRowObjectId(row));
    QList<int> own;
    for (int id : ids) {
        if (!listed.contains(id) && m_pOwner->TakesObject(id)) {
            listed.insert(id);
            own.append(id);
        }
    }
    if (own.isEmpty())
        return false;
    m_pOwner->AddRows(own);
    return true;
}

bool CListChangeListener::OnObjectInserted(int topic, int id, int, int parentTopic, int parentId,
                                           bool)
{
    // The scope's test reads one row; the search of the list's rows comes
    // after it, for the objects that belong only.
    if (!m_pOwner || !TakesAdditions(topic, parentTopic, parentId) ||
        (m_pOwner->JudgesAdditions() && !m_pOwner->TakesObject(id)) || FindRow(id) >= 0)
        return false;
    m_pOwner->AddRow(id);
    return true;
}

void CListChangeListener::OnObjectRemoved(int topic, int id)
{
    RemoveObject(topic, id);
}

bool CListChangeListener::RemoveObject(int topic, int id)
{
    if (!m_pOwner || topic != m_pOwner->GetListTopic())
        return false;
    return m_pOwner->RemoveRow(id);
}

void CListChangeListener::OnObjectChanged(int topic, int id)
{
    if (!m_pOwner || topic != m_pOwner->GetListTopic())
        return;
    const int row = FindRow(id);
    if (row >= 0)
        m_pOwner->RepaintRow(row);
}

void CListChangeListener::OnObjectsRemoved(int topic, const QList<int> &ids)
{
    if (m_pOwner && topic == m_pOwner->GetListTopic())
        m_pOwner->RemoveRows(ids);
}

void CListChangeListener::OnObjectsChanged(int topic, const QList<int> &ids)
{
    if (!m_pOwner || topic != m_pOwner->GetListTopic())
        return;
    const QSet<int> wanted(ids.begin(), ids.end());
    QList<int> rows;
    const int count = m_pOwner->GetRowCount();
    for (int row = 0; row < count; ++row)
        if (wanted.contains(m_pOwner->GetRowObjectId(row)))
            rows.append(row);
    if (!rows.isEmpty())
        m_pOwner->RepaintRows(rows);
}

void CListChangeListener::OnObjectsMoved(int topic, const QList<int> &ids)
{
    if (!m_pOwner || topic != m_pOwner->GetListTopic())
        return;
    if (m_keepingRows || !FollowsMovesOf(topic)) {
        OnObjectsChanged(topic, ids);
        return;
    }
    QSet<int> listed;
    const int rows = m_pOwner->GetRowCount();
    listed.reserve(rows);
    for (int row = 0; row < rows; ++row)
        listed.insert(m_pOwner->GetRowObjectId(row));
    QList<int> leaving, entering, staying;
    QSet<int> judged;
    for (int id : ids) {
        if (judged.contains(id))
            continue;
        judged.insert(id);
        const bool inList = listed.contains(id);
        const bool belongs = m_pOwner->TakesObject(id);
        if (inList && !belongs)
            leaving.append(id);
        else if (!inList && belongs)
            entering.append(id);
        else if (inList)
            staying.append(id);
    }
    if (!leaving.isEmpty())
        m_pOwner->RemoveRows(leaving);
    if (!entering.isEmpty())
        m_pOwner->AddRows(entering);
    // What stays shows where it is now (a text's group, a code's path).
    if (!staying.isEmpty())
        OnObjectsChanged(topic, staying);
}

bool CListChangeListener::FollowsMovesOf(int topic) const
{
    return m_pOwner && topic == m_pOwner->GetListTopic() && m_pOwner->JudgesAdditions() &&
           m_pOwner->FollowsMoves();
}

void CListChangeListener::SelectObject(int topic, int id)
{
    if (m_pOwner && topic == m_pOwner->GetListTopic())
        m_pOwner->SelectRow(id);
}
