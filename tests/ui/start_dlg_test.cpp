/*
 * Tests the start dialog by filling its public fields, showing it without a modal loop, working
 * its controls and reading the fields back. The fields are input until show, which builds the list
 * of recent projects and the user box from them. Accepting, by call, double click or Enter, writes
 * the choice, path and user back; cancelling leaves the fields as they were. The dialog's users
 * and the account name are supplied by the tests, so results do not depend on the machine.
 */
#include "ui/start_dlg.h"

#include "ui/control_id.h"
#include "ui/flat_combo_box.h"

#include <QListWidget>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

namespace
{

class StartDlgTest : public ::testing::Test
{
protected:
    // The fields are set before show because the controls are filled from them then; later changes
    // to the fields are not what these tests exercise.
    void Open(const QStringList &recent, const QStringList &users, const QString &user)
    {
        m_dlg.m_recentPaths = recent;
        m_dlg.m_userNames = users;
        m_dlg.m_strUser = user;
        m_dlg.m_nChoice = CStartDlg::CHOICE_OPEN;
        // A fixed name in place of the real account, seen when the last user has been removed from
        // the box.
        m_dlg.m_accountName = [] { return QStringLiteral("login"); };
        m_dlg.show();
    }
    QStringList ComboEntries() const
    {
        QStringList names;
        for (int i = 0; i < m_dlg.UserBox()->count(); ++i)
            names.append(m_dlg.UserBox()->GetItemText(i));
        return names;
    }
    // Gives null when the control is missing or is no radio button.
    QRadioButton *Radio(int id) const
    {
        return qobject_cast<QRadioButton *>(FindControl(&m_dlg, id));
    }

    CStartDlg m_dlg;
};

TEST_F(StartDlgTest, OpeningListsRecentProjectsAndUsers)
{
    Open({QStringLiteral("/p/a.tl3"), QStringLiteral("/p/b.tl3")},
         {QStringLiteral("Anna"), QStringLiteral("Ben")}, QStringLiteral("carl"));
    QListWidget *list = m_dlg.RecentList();
    // Two recent paths plus the fixed entry in row 0, so path i stands in row i + 1.
    ASSERT_EQ(list->count(), 3);
    EXPECT_EQ(list->item(1)->text(), QStringLiteral("/p/a.tl3"));
    EXPECT_EQ(list->currentRow(), 0);
    EXPECT_TRUE(list->isEnabled());
    // The current user joins the list when no entry names them.
    EXPECT_EQ(ComboEntries(),
              (QStringList{QStringLiteral("Anna"), QStringLiteral("Ben"), QStringLiteral("carl")}));
    EXPECT_EQ(m_dlg.UserBox()->currentText(), QStringLiteral("carl"));

    // The new-project choice disables the list.
    Radio(CStartDlg::IDC_NEW_PROJECT)->setChecked(true);
    EXPECT_FALSE(list->isEnabled());
}

TEST_F(StartDlgTest, KnownUserIsNotAddedTwiceAndAnEmptyListHoldsTheCurrentUser)
{
    Open({}, {QStringLiteral("Anna")}, QStringLiteral("ANNA"));
    // Names are compared without regard to case: "ANNA" finds "Anna", and the entry keeps its own
    // spelling.
    EXPECT_EQ(ComboEntries(), QStringList{QStringLiteral("Anna")});
    CStartDlg other;
    other.m_strUser = QStringLiteral("Dora");
    other.show();
    EXPECT_EQ(other.UserBox()->count(), 1);
    EXPECT_EQ(other.UserBox()->GetItemText(0), QStringLiteral("Dora"));
}

TEST_F(StartDlgTest, AcceptingReturnsChoicePathAndUsers)
{
    struct Case {
        int choice;
        int row;
        const char *path;
    };
    const Case cases[] = {
        {CStartDlg::CHOICE_OPEN, 2, "/p/b.tl3"},
        {CStartDlg::CHOICE_OPEN, 0, ""}, // "another project": the caller asks for a file
        {CStartDlg::CHOICE_NEW, 1, ""},
    };
    for (const Case &c : cases) {
        CStartDlg dlg;
        dlg.m_recentPaths = {QStringLiteral("/p/a.tl3"), QStringLiteral("/p/b.tl3")};
        dlg.m_userNames = {QStringLiteral("Anna")};
        dlg.m_strUser = QStringLiteral("Anna");
        // Left-over value that accepting has to overwrite, even when the resulting path is empty.
        dlg.m_strPath = QStringLiteral("stale");
        dlg.show();
        qobject_cast<QRadioButton *>(FindControl(&dlg, c.choice == CStartDlg::CHOICE_OPEN
                                                           ? CStartDlg::IDC_OPEN_PROJECT
                                                           : CStartDlg::IDC_NEW_PROJECT))
            ->setChecked(true);
        dlg.RecentList()->setCurrentRow(c.row);
        dlg.UserBox()->setEditText(QStringLiteral("Eva"));
        dlg.AcceptChoice();
        EXPECT_EQ(dlg.result(), QDialog::Accepted);
        EXPECT_EQ(dlg.m_nChoice, c.choice);
        EXPECT_EQ(dlg.m_strPath, QString::fromLatin1(c.path)) << c.row;
        EXPECT_EQ(dlg.m_strUser, QStringLiteral("Eva"));
        // A name typed into the box comes back as the current user but is not added to the list of
        // users.
        EXPECT_EQ(dlg.m_userNames, QStringList{QStringLiteral("Anna")});
    }
}

TEST_F(StartDlgTest, DoubleClickOnARecentProjectAccepts)
{
    Open({QStringLiteral("/p/a.tl3")}, {QStringLiteral("Anna"), QStringLiteral("Ben")},
         QStringLiteral("Ben"));
    QListWidget *list = m_dlg.RecentList();
    list->setCurrentRow(1);
    // The signal is emitted directly, so no mouse press selects the row; that is why it was made
    // current beforehand.
    emit list->itemDoubleClicked(list->item(1));
    EXPECT_EQ(m_dlg.result(), QDialog::Accepted);
    EXPECT_EQ(m_dlg.m_strPath, QStringLiteral("/p/a.tl3"));
    EXPECT_EQ(m_dlg.m_strUser, QStringLiteral("Ben"));
    EXPECT_EQ(m_dlg.m_userNames, (QStringList{QStringLiteral("Anna"), QStringLiteral("Ben")}));
}

TEST_F(StartDlgTest, EnterInTheUserBoxAcceptsAndEscapeCancels)
{
    Open({QStringLiteral("/p/a.tl3")}, {}, QStringLiteral("Anna"));
    m_dlg.RecentList()->setCurrentRow(1);
    // The key goes to the user box, not to the dialog, to show that the box does not swallow it.
    QTest::keyClick(m_dlg.UserBox(), Qt::Key_Escape);
    EXPECT_EQ(m_dlg.result(), QDialog::Rejected);
    EXPECT_TRUE(m_dlg.m_strPath.isEmpty());
    // The same dialog is used again after the cancel, so its result has to change from Rejected to
    // Accepted.
    m_dlg.show();
    m_dlg.RecentList()->setCurrentRow(1);
    QTest::keyClick(m_dlg.UserBox(), Qt::Key_Return);
    EXPECT_EQ(m_dlg.result(), QDialog::Accepted);
    EXPECT_EQ(m_dlg.m_strPath, QStringLiteral("/p/a.tl3"));
}

TEST_F(StartDlgTest, CancelChangesNothing)
{
    Open({QStringLiteral("/p/a.tl3")}, {QStringLiteral("Anna")}, QStringLiteral("Anna"));
    m_dlg.RecentList()->setCurrentRow(1);
    m_dlg.UserBox()->setEditText(QStringLiteral("Zoe"));
    // Both the selected row and the typed name are dropped: the path stays empty and the user
    // stays Anna.
    m_dlg.reject();
    EXPECT_EQ(m_dlg.result(), QDialog::Rejected);
    EXPECT_TRUE(m_dlg.m_strPath.isEmpty());
    EXPECT_EQ(m_dlg.m_strUser, QStringLiteral("Anna"));
    EXPECT_EQ(m_dlg.m_userNames, QStringList{QStringLiteral("Anna")});
}

TEST_F(StartDlgTest, RemovingUsersMatchesThePrefixAndNeverLeavesTheListEmpty)
{
    Open({}, {QStringLiteral("Anna"), QStringLiteral("Bernd"), QStringLiteral("Benjamin")},
         QStringLiteral("Anna"));
    m_dlg.UserBox()->setEditText(QStringLiteral("be"));
    // "be" is a prefix of both Bernd and Benjamin, ignoring case. Just the first match in list
    // order, Bernd, is removed, and the box then shows the first remaining entry, Anna.
    m_dlg.RemoveUser();
    EXPECT_EQ(ComboEntries(), (QStringList{QStringLiteral("Anna"), QStringLiteral("Benjamin")}));
    EXPECT_EQ(m_dlg.UserBox()->currentText(), QStringLiteral("Anna"));

    // Each removal acts on the name the box shows after the one before. When Benjamin goes the
    // list would be empty, so the account name "login" takes its place.
    m_dlg.RemoveUser(); // Anna
    m_dlg.RemoveUser(); // Benjamin, the last one
    EXPECT_EQ(ComboEntries(), QStringList{QStringLiteral("login")});
    EXPECT_EQ(m_dlg.UserBox()->currentText(), QStringLiteral("login"));
}

TEST(AccountUserNameTest, IsTheLoginNameCutToTwentyCharacters)
{
    // The real name depends on the machine, so just its limits are checked.
    const QString name = AccountUserName();
    EXPECT_FALSE(name.isEmpty());
    EXPECT_LE(name.size(), 20);
}

} // namespace
