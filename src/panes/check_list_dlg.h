#pragma once

#include "panes/tick_list_dlg.h"

#include <QList>
#include <QString>

class CFlatIconButton;
class QCheckBox;
class QListWidget;

// One entry of a CCheckListDlg.
struct CheckListItem {
    int id = 0;
    bool ticked = false;    // in: ticked at opening; out: ticked at OK
    bool isDefault = false; // restored by the defaults button
    QString name;
};

// A list of named entries with check boxes, buttons to tick or clear all and,
// when wanted, to restore each entry's default, and an optional option box.
// The opener fills the items and reads them back after OK.
class CCheckListDlg : public CTickListDlg
{
    Q_OBJECT

public:
    void accept() override;
    static constexpr int TEMPLATE_ID = 198;
    static constexpr int ALT_CAPTION = 57724;
    static constexpr int NAME_LIMIT = 512;

    CCheckListDlg(QWidget *parent, bool altCaption, bool option);

    QList<CheckListItem> m_items;
    bool m_option; // in: ticks the box, false hides it; out: its state
    bool m_showDefaults = false;

    QListWidget *List() const { return m_list; }
    QCheckBox *OptionBox() const { return m_optionBox; }
    CFlatIconButton *DefaultsButton() const { return m_defaultsButton; }
    void OnRestoreDefaults();

protected:
    bool OnInitDialog() override;

private:
    bool m_altCaption;
    QCheckBox *m_optionBox = nullptr;
    CFlatIconButton *m_defaultsButton = nullptr;
};

// One code of a CCodeCheckListDlg.
struct CodeCheckItem {
    int id = 0;
    int order = 0; // the code's place in the code system
    bool ticked = true;
    QString name;
};

// Lists codes in code-system order with check boxes; the opener reads the
// ticks after OK.
class CCodeCheckListDlg : public CTickListDlg
{
    Q_OBJECT

public:
    void accept() override;
    static constexpr int TEMPLATE_ID = 3126;
    static constexpr int NAME_LIMIT = 511;

    explicit CCodeCheckListDlg(QWidget *parent = nullptr);

    QList<CodeCheckItem> m_items;

    QListWidget *List() const { return m_list; }

protected:
    bool OnInitDialog() override;
};
