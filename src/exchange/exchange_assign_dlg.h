#pragma once

#include "ui/localized_dialog.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QComboBox>
#include <QPointer>
#include <QSet>
#include <QString>

class CTopicStore;
class COwnerDrawListCtrl;
class QCheckBox;

class QLabel;
class QTreeWidgetItem;

// Before an exchange file is read into the project the user decides which
// text of the file goes into which project text and what is imported. The
// list proposes a project text of the same name for each file text; a double
// click on the project column opens a combo box over the cell.
class CExchangeAssignDlg : public CLocalizedAccelDialog
{
    Q_OBJECT
public:
    static constexpr int TEMPLATE_ID = 3117;
    static constexpr int ID_LIST = 33105;
    static constexpr int ID_HEADER = 1141;
    static constexpr int ID_VARIABLES = 1085;
    static constexpr int ID_CODINGS = 1086;
    static constexpr int ID_MEMOS = 1088;
    static constexpr int ID_PROTOCOL = 1089;
    static constexpr int ID_COMBO = 101;

    CExchangeAssignDlg(CTopicStore *source, CTopicStore *project, const QString &sourceProject,
                       QWidget *parent = nullptr);

    // Set by the caller before the dialog is shown, read after OK.
    bool m_bVariables = true;
    bool m_bCodings = true;
    bool m_bMemos = true;
    bool m_bProtocol = true;
    QList<int> m_candidates;
    // Source text -> project text (0: none); no entry: no assignment.
    QHash<int, int> m_assignments;
    // Source texts whose project text has another size and whose codings the
    // user confirmed (the box in the row's last column); read after OK.
    QSet<int> m_placeChanged;

    // The assignments in the file's text order.
    QList<QPair<int, int>> Assignments() const;
    // True when the row's file text and its project text differ in size.
    bool IsRowChanged(int row) const;

    COwnerDrawListCtrl *List() const { return m_pList; }
    // The open cell editor, or null.
    QComboBox *Combo() const { return m_pCombo; }
    int EditRow() const { return m_nEditRow; }

    void AutoAssign();
    void FillList();
    // Opens the cell editor on a row's project column.
    void OnListDblClk(int row);
    // move: 0 ends, 1 goes to the next row, other values stay on the row.
    void OnCellEditDone(int move);
    void OnCellEditCancel();
    void OnMemosClicked();

protected:
    bool OnInitDialog() override;
    void OnCommand(int command) override;
    void accept() override;

private:
    QString ProjectTextName(int id) const;
    // Shows whether the row's pair differs in size: a tinted row with a box
    // that lets the codings in; an unchanged pair shows no box.
    void MarkRow(QTreeWidgetItem *item);
    void PlaceEditor(int row);
    void FillEditor(int row);
    void CloseEditor();
    void MoveFocusToNextControl();

    CTopicStore *m_pSource;
    CTopicStore *m_pProject;
    QString m_strSourceProject;
    QLabel *m_pHeader = nullptr;
    COwnerDrawListCtrl *m_pList = nullptr;
    QCheckBox *m_pVariables = nullptr;
    QCheckBox *m_pCodings = nullptr;
    QCheckBox *m_pMemos = nullptr;
    QCheckBox *m_pProtocol = nullptr;
    QPointer<QComboBox> m_pCombo;
    int m_nEditRow = -1;
    QList<int> m_sourceTexts; // in row order
};
