#pragma once

#include "panes/pane_wnd.h"

#include <QList>

// What a memo window offers the listener that keeps it in step with the
// project.
class CMemoListenerOwner
{
public:
    virtual ~CMemoListenerOwner() = default;
    // Whether the window holds a stored memo row (a new memo has none yet),
    // and that row's key.
    virtual bool HoldsMemoRow() const = 0;
    virtual int GetMemoId() const = 0;
    // Whether the project in memory still has that row: a reload from the
    // file keeps it, a project that closes does not.
    virtual bool MemoRowInMemory() const = 0;
    // Clears both reasons for writing the memo when the window closes (the
    // one it was opened with and the one every edit sets).
    virtual void ClearWriteFlags() = 0;
    // Asks the window to close once the current change has been told.
    virtual void PostClose() = 0;
};

// What a list of project objects offers its listener.
class CListListenerOwner
{
public:
    virtual ~CListListenerOwner() = default;
    virtual int GetListTopic() const = 0;
    // The parent filter: topic 0 when the list shows objects of any parent.
    virtual int GetParentFilterTopic() const = 0;
    virtual int GetParentFilterId() const = 0;
    virtual int GetRowCount() const = 0;
    // The object id a row stands for.
    virtual int GetRowObjectId(int row) const = 0;
    virtual void AddRows(const QList<int> &ids) = 0;
    virtual void AddRow(int id) = 0;
    virtual bool RemoveRow(int id) = 0;
    virtual void RepaintRow(int row) = 0;
    // Many at once; a list that can do better than a call per row says so.
    virtual void RemoveRows(const QList<int> &ids)
    {
        for (int id : ids)
            RemoveRow(id);
    }
    virtual void RepaintRows(const QList<int> &rows)
    {
        for (int row : rows)
            RepaintRow(row);
    }
    virtual void SelectRow(int id) = 0;
    // A list whose rows are the objects of a scope (the codings of a text,
    // the texts of a group, all memos) decides for each new object of its
    // topic whether it belongs: the parent a change is told under does not
    // say so. Such a list hears every parent.
    virtual bool JudgesAdditions() const { return false; }
    virtual bool TakesObject(int id) const
    {
        Q_UNUSED(id);
        return true;
    }
    // Whether the list's rows follow their objects when they move: a list of
    // a scope takes an object that moves into it and drops one that moves
    // out, by the same judgement as a new object. A list of rows picked once
    // (a search's result) keeps them.
    virtual bool FollowsMoves() const { return false; }
};

// Forwards the registry's changes to a memo window: the window closes without
// writing when its memo is deleted, and when the panes are reset without its
// memo in memory (the project closed).
class CMemoChangeListener : public CPaneWnd
{
    Q_OBJECT

public:
    explicit CMemoChangeListener(QWidget *parent = nullptr) : CPaneWnd(parent) {}
    void SetOwner(CMemoListenerOwner *owner) { m_pOwner = owner; }
    CMemoListenerOwner *GetOwner() const { return m_pOwner; }

    bool ShowsObject(int topic, int id) override;
    void OnObjectsAdded(int topic, const QList<int> &ids, int parentTopic, int parentId) override;
    void Reload() override;
    bool OnObjectInserted(int topic, int id, int position, int parentTopic, int parentId,
                          bool select) override;
    void OnObjectRemoved(int topic, int id) override;
    // The registry's removal call has no answer; this one says whether the
    // window's memo was the one removed.
    bool RemoveObject(int topic, int id);
    void OnObjectChanged(int topic, int id) override;

private:
    CMemoListenerOwner *m_pOwner = nullptr;
};

// Keeps a list of project objects in step: rows are added, removed, repainted
// and selected as the objects change.
class CListChangeListener : public CPaneWnd
{
    Q_OBJECT

public:
    explicit CListChangeListener(QWidget *parent = nullptr) : CPaneWnd(parent) {}
    void SetOwner(CListListenerOwner *owner) { m_pOwner = owner; }
    CListListenerOwner *GetOwner() const { return m_pOwner; }

    bool ShowsObject(int topic, int id) override;
    void OnObjectsAdded(int topic, const QList<int> &ids, int parentTopic, int parentId) override;
    // The same with the answer whether the rows were taken.
    bool AddObjects(int topic, const QList<int> &ids, int parentTopic, int parentId);
    void Reload() override {}
    bool OnObjectInserted(int topic, int id, int position, int parentTopic, int parentId,
                          bool select) override;
    void OnObjectRemoved(int topic, int id) override;
    bool RemoveObject(int topic, int id);
    void OnObjectChanged(int topic, int id) override;
    // One pass over the list for all of them.
    void OnObjectsRemoved(int topic, const QList<int> &ids) override;
    void OnObjectsChanged(int topic, const QList<int> &ids) override;
    // Objects that moved enter or leave the list as its scope judges them.
    void OnObjectsMoved(int topic, const QList<int> &ids) override;
    bool FollowsMovesOf(int topic) const override;
    void SelectObject(int topic, int id) override;
    // A reload of the project from its file keeps the list's rows (and so
    // its count and selection): the windows' refill that follows announces
    // the project's objects anew, and the list takes none of them.
    void KeepView() override { m_keepingRows = true; }
    void GiveBackView() override { m_keepingRows = false; }

private:
    // Whether additions under that parent belong in the list.
    bool TakesAdditions(int topic, int parentTopic, int parentId) const;
    int FindRow(int id) const;

    CListListenerOwner *m_pOwner = nullptr;
    bool m_keepingRows = false;
};
