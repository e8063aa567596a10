#pragma once

#include "ui/localized_dialog.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QSet>
#include <QString>

class CTopicStore;
class CInPlaceCombo;
class COwnerDrawListCtrl;
class QCheckBox;

class QLabel;
class QTreeWidgetItem;

// Before an exchange file is read into the project the user decides which
// text of the file goes into which project text and what is imported. The
// list proposes a project text of the same name for each file text; a double
// click on the project column opens the in-place combo over the cell. A pick
// stays however the edit ends (Return, Tab, a click elsewhere, a double
// click on another row, OK), except by Escape.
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
    ~CExchangeAssignDlg() override;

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
    CInPlaceCombo *Combo() const;
    int EditRow() const { return m_nEditRow; }

    void AutoAssign();
    void FillList();
    // Opens the cell editor on a row's project column.
    void OnListDblClk(int row);
    // The editor's result. move: 0 ends, 1 goes to the next row, other
    // values stay on the row. A cancel moves the same way and keeps the row.
    void OnCellEditDone(int move);
    void OnCellEditCancel(int move);
    void OnMemosClicked();

protected:
    bool OnInitDialog() override;
    void OnCommand(int command) override;
    void accept() override;
    void reject() override;

private:
    QString ProjectTextName(int id) const;
    // Shows whether the row's pair differs in size: a tinted row with a box
    // that lets the codings in; an unchanged pair shows no box.
    void MarkRow(QTreeWidgetItem *item);
    void PlaceEditor(int row);
    void FillEditor(int row);
    // Moves the open editor on by `move` after an edit ended; false when
    // the edit ends there.
    bool MoveEditor(int move);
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
    QPointer<QWidget> m_editor;
    int m_nEditRow = -1;
    // What the editor is bound to: the shown text and the chosen text's id.
    QString m_editText;
    int m_editValue = 0;
    QList<int> m_sourceTexts; // in row order
};
