#pragma once

// The two object lists of the dictionary window: the categories as a flat
// list and the words of one category. Each takes drops of project objects.

#include "data/drag_object.h"
#include "panes/change_listeners.h"
#include "ui/object_list_ctrl.h"

class CQntDicDlg;

// An object list of the dictionary window that its change listener keeps
// current.
class CQntDicListBase : public CObjectListCtrl, public CListListenerOwner
{
    Q_OBJECT

public:
    explicit CQntDicListBase(QWidget *parent = nullptr);
    void SetDialog(CQntDicDlg *dialog) { m_dialog = dialog; }

    // CListListenerOwner
    int GetListTopic() const override { return Topic(); }
    int GetParentFilterTopic() const override { return 0; }
    int GetParentFilterId() const override { return 0; }
    int GetRowCount() const override;
    int GetRowObjectId(int row) const override;
    void AddRows(const QList<int> &ids) override;
    void AddRow(int id) override;
    bool RemoveRow(int id) override;
    void RepaintRow(int row) override;
    void SelectRow(int id) override;

    // The drop rules without a drag: the effect for a payload over the row
    // key, and the drop.
    virtual int DragOverPayload(const CDragObject &payload, int rowKey) = 0;
    virtual bool DropPayload(const CDragObject &payload, int rowKey) = 0;

protected:
    // Return in the cell editor ends the edit of the word: the next row is
    // another word, not the next value of a table.
    bool eventFilter(QObject *watched, QEvent *event) override;
    // A check box cell changes with one click, as check boxes do.
    bool IsCheckBoxAt(const QPoint &viewportPos) const;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

    // Key of the row under a viewport point; 0 for none or the placeholder.
    int KeyAt(const QPoint &viewportPos) const;

    CQntDicDlg *m_dialog = nullptr;
};

// The categories as a flat list; words dropped on a row move into that
// category.
class CQntDicCategoryList : public CQntDicListBase
{
    Q_OBJECT

public:
    using CQntDicListBase::CQntDicListBase;
    int DragOverPayload(const CDragObject &payload, int rowKey) override;
    bool DropPayload(const CDragObject &payload, int rowKey) override;
};

// The words of the category shown; word records of the word table dropped
// on it become words of the selected category.
class CQntDicWordList : public CQntDicListBase
{
    Q_OBJECT

public:
    using CQntDicListBase::CQntDicListBase;
    int GetParentFilterTopic() const override;
    int GetParentFilterId() const override { return ParentKey(); }
    int DragOverPayload(const CDragObject &payload, int rowKey) override;
    bool DropPayload(const CDragObject &payload, int rowKey) override;
};
