#pragma once

#include "data/activation_conditions.h"
#include "data/object_ref.h"
#include "ui/localized_dialog.h"

#include <QList>
#include <QPixmap>
#include <QString>
#include <QStringList>

#include <functional>

class CFlatComboBox;
class CFlatIconButton;
class CProfile;
class COwnerDrawListCtrl;
class QLabel;
class QRadioButton;
class QTreeWidgetItem;
struct CheckListItem;
struct FieldDef;

// Edits a list of conditions on the variables of texts (a variable, a
// comparison and a value, joined by AND and OR), keeps it in the profile from
// one opening to the next and in condition files. The caller reads the list
// after the dialog closed. In the cross-table form every condition is a row
// of a chart of its own, so no join is shown.
class CLogicalActivationDlg : public CLocalizedDialog
{
    Q_OBJECT

public:
    static constexpr int TEMPLATE_ID = 213;
    static constexpr int IDC_LIST = 1032;
    static constexpr int IDC_JOIN_OR = 1089;
    static constexpr int IDC_JOIN_AND = 1090;
    static constexpr int IDC_OP_EQUAL = 1091;
    static constexpr int IDC_OP_NOT_EQUAL = 1094;
    static constexpr int IDC_OP_LESS = 1095;
    static constexpr int IDC_OP_GREATER = 1096;
    static constexpr int IDC_VALUE = 1019;
    static constexpr int IDC_ADD = 1093;
    static constexpr int IDC_DELETE = 558;
    static constexpr int IDC_DELETE_ALL = 1097;
    static constexpr int IDC_LOAD = 3;
    static constexpr int IDC_SAVE = 4;

    // `fieldIds` are the variables offered; `images` the frame's object icons
    // (may be null); `profile` null means the program's profile.
    CLogicalActivationDlg(QWidget *parent, const CIdArray &fieldIds,
                          const QList<QPixmap> *images = nullptr, CProfile *profile = nullptr);

    bool m_bCrossTabs = false; // set before the dialog opens
    CConditionArray m_conditions;
    QString m_defaultPath;

    // The profile section the dialog keeps its state in.
    QString Section() const;
    // The variables offered, sorted by name at opening.
    const CIdArray &OfferedIds() const { return m_fieldIds; }

    // Replaces the list by a stored form, binding each record to the current
    // variable of its name; records of unknown names are skipped.
    void LoadConditionText(const QString &text);
    // Appends a condition for its variable (the current name is copied in);
    // false when the owner knows no such variable.
    bool AddCondition(ActivationCondition condition);
    void DeleteSelected();
    void DeleteAll(bool ask);
    // Offers the variables to choose; conditions for the chosen ones.
    void OnAddVariables();
    // Condition files; false after telling the user what went wrong.
    bool LoadFile(const QString &path);
    bool SaveFile(const QString &path);
    void OnLoadFile();
    void OnSaveFile();
    // The selected condition takes the state of the join, operator and value
    // controls.
    void OnEditControls();
    void UpdateEditControls();
    // The line the list shows for a condition.
    QString LineOf(int index) const;
    int SelectedIndex() const;
    void SelectIndex(int index);

    COwnerDrawListCtrl *List() const { return m_list; }
    CFlatComboBox *ValueBox() const { return m_value; }
    QRadioButton *JoinRadio(bool andJoin) const { return andJoin ? m_and : m_or; }
    QRadioButton *OperatorRadio(int op) const;
    CFlatIconButton *Button(int id) const;

    // What the dialog asks and tells, replaceable by tests.
    std::function<bool(const QString &question)> m_ask;
    std::function<void(const QString &text)> m_tell;
    // A file name to open (save false) or write (save true); empty cancels.
    std::function<QString(bool save)> m_promptFile;
    // The variable choice: ticks the entries and the option; false cancels.
    std::function<bool(QList<CheckListItem> &items, bool &perValue)> m_chooseVariables;

    // The list lines of date conditions whose value no date form reads.
    QStringList ConditionsWithoutDate() const;
    // The list as a file and the profile keep it: dates in the stored form.
    QString StoredConditionText() const;

    void accept() override;
    void done(int result) override;

protected:
    bool OnInitDialog() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool FieldDefOf(int fieldId, FieldDef &def) const;
    QStringList ValuesOf(int fieldId) const;
    void RewriteLine(int index);
    // After a line changed (null: after lines went).
    void FitLines(QTreeWidgetItem *changed);
    void WidenForLines();
    void FitColumn();
    void SaveProfile();
    CProfile &Profile() const;

    CIdArray m_fieldIds;
    const QList<QPixmap> *m_images;
    CProfile *m_pProfile;
    bool m_updating = false;
    int m_widestLine = 0;
    // The width the window was given, while no kept size and no user's
    // resize holds; 0 once one does.
    int m_programWidth = 0;

    COwnerDrawListCtrl *m_list = nullptr;
    QLabel *m_joinLabel = nullptr;
    QRadioButton *m_or = nullptr;
    QRadioButton *m_and = nullptr;
    QRadioButton *m_ops[4] = {};
    CFlatComboBox *m_value = nullptr;
    CFlatIconButton *m_add = nullptr;
    CFlatIconButton *m_delete = nullptr;
    CFlatIconButton *m_deleteAll = nullptr;
    CFlatIconButton *m_load = nullptr;
    CFlatIconButton *m_save = nullptr;
    CFlatIconButton *m_ok = nullptr;
    CFlatIconButton *m_cancel = nullptr;
};
