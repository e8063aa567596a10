#pragma once

// The dialog that changes the current user name: an editable list of the
// names used before. It only shows and returns a name and the list; the
// caller stores them.

#include "ui/localized_dialog.h"

#include <QStringList>

class CFlatComboBox;
class CFlatIconButton;
class QLabel;

// The entries of the name list: the history in order, then the current name
// when no history name equals it without regard to case (an empty history
// gives the current name alone).
QStringList UserComboEntries(const QStringList &history, const QString &current);

// The history after a change of user: `name` appended when no entry equals it
// without regard to case; empty names and duplicates are left out.
QStringList MergeUserHistory(const QStringList &history, const QString &name);

// Whether `name` can be stored: the list of names separates them by "|".
bool IsStorableUserName(const QString &name);

class CUserNameDlg : public CLocalizedDialog
{
    Q_OBJECT

public:
    static constexpr int TEMPLATE_ID = 3118;
    static constexpr int NAME_ID = 100;
    static constexpr int LABEL_ID = 1162;

    explicit CUserNameDlg(QWidget *parent = nullptr);

    QStringList m_history;
    QString m_currentName;

    CFlatComboBox *Combo() const { return m_combo; }

    void accept() override;

protected:
    bool OnInitDialog() override;
    // Enter that the controls leave is the OK button's.
    void keyPressEvent(QKeyEvent *event) override;

private:
    CFlatComboBox *m_combo = nullptr;
    CFlatIconButton *m_ok = nullptr;
    CFlatIconButton *m_cancel = nullptr;
    QLabel *m_label = nullptr;
};
