#pragma once

#include "panes/code_tree_wnd.h"

#include <QObject>

class CObjectListCtrl;
class CProfile;

// The flat list of the code pane: every code as a row of an object list,
// its columns the code fields. The pane shows it instead of the tree.
class CCodeObjectList : public QObject, public CCodeListView
{
    Q_OBJECT
public:
    explicit CCodeObjectList(CProfile *profile);
    ~CCodeObjectList() override;

    QWidget *Widget() override;
    void SetUp(CTopicStore *store, const QList<int> &ids, QWidget *notifyOwner) override;
    void AddRows(const QList<int> &ids) override;
    void RemoveRow(int id) override;
    void DeleteAllRows() override;
    void RedrawRow(int topic, int id) override;
    void SelectRow(int id) override;

    CObjectListCtrl *List() const { return m_list; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    CObjectListCtrl *m_list;
    CProfile *m_profile;
    bool m_setUp = false;
};
