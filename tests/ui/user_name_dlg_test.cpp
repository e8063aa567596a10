/*
 * Tests the user name dialog: history and current name are set as fields, showing the dialog fills
 * the combo box, and accepting it writes the edited text back to the current name.
 */
#include "ui/flat_combo_box.h"
#include "ui/user_name_dlg.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTest>

TEST(UserNameDlg, FillsSelectsAndReturnsTheList)
{
    CUserNameDlg dialog;
    dialog.m_history = {QStringLiteral("Anna"), QStringLiteral("Bob")};
    // Both fields must be set before show(), which is when the list is filled and the matching
    // entry selected.
    dialog.m_currentName = QStringLiteral("bob");
    dialog.show();
    QApplication::processEvents();
    CFlatComboBox *combo = dialog.Combo();
    ASSERT_EQ(combo->count(), 2); // "bob" equals "Bob" without regard to case
    EXPECT_EQ(combo->currentIndex(), 1);

    combo->setEditText(QStringLiteral("Carl"));
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.m_currentName, QStringLiteral("Carl"));
    // A typed name is not put into the list by the dialog.
    EXPECT_EQ(dialog.m_history, (QStringList{"Anna", "Bob"}));
}

TEST(UserNameDlg, EmptyHistoryAndNameGiveOneEmptyEntry)
{
    CUserNameDlg dialog;
    dialog.show();
    QApplication::processEvents();
    ASSERT_EQ(dialog.Combo()->count(), 1);
    EXPECT_TRUE(dialog.Combo()->itemText(0).isEmpty());
}

TEST(UserNameDlg, EnterAcceptsTheTypedName)
{
    CUserNameDlg dialog;
    dialog.m_currentName = QStringLiteral("Anna");
    dialog.show();
    QApplication::processEvents();
    QLineEdit *edit = dialog.Combo()->lineEdit();
    ASSERT_NE(edit, nullptr);
    // The typed text has to replace the preset name; without the selection it would be added to
    // "Anna".
    edit->selectAll();
    QTest::keyClicks(edit, QStringLiteral("Dora"));
    // The key goes to the edit field, not the dialog, so it must travel on from there to accept
    // the dialog.
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.m_currentName, QStringLiteral("Dora"));
}
