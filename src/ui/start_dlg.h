#pragma once

#include "ui/localized_dialog.h"

#include <QStringList>

class CFlatComboBox;
class CFlatIconButton;
class QListWidget;
class QRadioButton;

// The dialog that greets the user at start-up: start a new project or open
// one (a recent project, or another through the file dialog), under which
// user name. The caller fills the members, runs it modally and reads them
// back after OK; Cancel changes nothing.
class CStartDlg : public CLocalizedDialog
{
    Q_OBJECT
public:
    static constexpr int TEMPLATE_ID = 212;
    enum ControlIds {
        IDC_NEW_PROJECT = 1103,
        IDC_OPEN_PROJECT = 1104,
        IDC_RECENT_LIST = 1105,
        IDC_USER = 100,
        IDC_REMOVE_USER = 558,
    };
    enum Choice { CHOICE_NEW = 0, CHOICE_OPEN = 1 };

    explicit CStartDlg(QWidget *parent = nullptr);
    ~CStartDlg() override;

    int m_nChoice = CHOICE_OPEN;
    QStringList m_recentPaths; // most recent first
    QString m_strPath;         // result: empty for "another project" or a new one
    QStringList m_userNames;   // in: known users; out: the combo box's entries
    QString m_strUser;         // in and out

    // The login name used when the last user is removed (tests replace it).
    std::function<QString()> m_accountName;

    // Removes the user the combo box names (button 558).
    void RemoveUser();
    // OK, or a double click on a row of the list.
    void AcceptChoice();

    QListWidget *RecentList() const { return m_pList; }
    CFlatComboBox *UserBox() const { return m_pUsers; }

protected:
    bool OnInitDialog() override;
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void UpdateListState();

    QRadioButton *m_pNew = nullptr;
    QRadioButton *m_pOpen = nullptr;
    QListWidget *m_pList = nullptr;
    CFlatComboBox *m_pUsers = nullptr;
    CFlatIconButton *m_pRemove = nullptr;
    CFlatIconButton *m_pOk = nullptr;
    CFlatIconButton *m_pCancel = nullptr;
    QList<QPixmap> m_images; // new and open, 32 pixels
};

// The login name of the user running the program, at most 20 characters.
QString AccountUserName();
