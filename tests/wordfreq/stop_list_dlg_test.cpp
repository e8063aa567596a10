/*
 * Drives the stop list dialog against a real document and checks three things after each step: the
 * rows shown, the word list in the document, and what the dialog reports back. The fixture
 * replaces the file chooser and the message box with hooks, so a test sets the path to be
 * "chosen", calls an operation and reads the messages collected. Some tests call the dialog's
 * methods directly, others send key events to the popup editor or the list. Document, profile and
 * recent paths outlive a single dialog, which lets a test close one and open another on the same
 * state.
 */
#include "data/object_doc_fixture.h"

#include "shell/profile.h"
#include "support/file_size_limit.h"
#include "support/shipped_key_tables.h"
#include "support/test_strings.h"
#include "ui/flat_icon_button.h"
#include "ui/rich_edit50_ctrl.h"
#include "wordfreq/stop_list_dlg.h"
#include "wordfreq/word_files.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QTest>
#include <QListWidget>

#include <cerrno>
#include <cstring>

namespace
{

// Shared state for the tests: the dialog gets raw pointers to the document, the profile and the
// recent list, so all of these must outlive it. The dialog is therefore declared last, which also
// makes it the first member to be destroyed.
class StopListDlgTest : public ObjectDocTest
{
protected:
    void SetUp() override
    {
        ObjectDocTest::SetUp();
        profile.SetPath(dir.filePath(QStringLiteral("profile.ini")));
        QString words = QStringLiteral("der\r\ndie\r\nund\r\n");
        doc->SetStopListText(words, false);
        doc->m_wordSettings.m_strStopListPath = dir.filePath(QStringLiteral("own.txt"));
        dlg = std::make_unique<CStopListDlg>(nullptr, doc.get());
        dlg->m_pProfile = &profile;
        dlg->m_pRecentPaths = &recent;
        // The hook reads the chosen path when it is called, not when it is set, so a test can
        // assign a new path before each import, merge or export. Both arguments are ignored.
        dlg->m_chooseFile = [this](int, bool) { return chosen; };
        dlg->m_tell = [this](const QString &text) { told << text; };
        dlg->show();
    }

    void TearDown() override
    {
        // The dialog was built on the raw document pointer, so it goes before the base fixture is
        // torn down.
        dlg.reset();
        ObjectDocTest::TearDown();
    }

    QStringList Rows() const
    {
        QStringList rows;
        for (int i = 0; i < dlg->List()->count(); ++i)
            rows << dlg->List()->item(i)->text();
        return rows;
    }
    QString Selected() const
    {
        // An empty result stands for no selection as well as for several selected rows, so
        // comparing with a word also proves that exactly one row is selected.
        const auto items = dlg->List()->selectedItems();
        return items.size() == 1 ? items.first()->text() : QString();
    }

    CProfile profile;
    QStringList recent;
    QString chosen;
    QStringList told;
    std::unique_ptr<CStopListDlg> dlg;
};

TEST_F(StopListDlgTest, EditsKeepRowsInListOrderAndOneRowPerWord)
{
    ASSERT_EQ(Rows(), (QStringList{"der", "die", "und"}));
    // Der renamed to Die with die present: der goes, die is selected, no twin.
    dlg->CommitEdit(0, QStringLiteral("Die"), true);
    EXPECT_EQ(doc->m_wordList, (QStringList{"die", "und"}));
    EXPECT_EQ(Rows(), (QStringList{"die", "und"}));
    EXPECT_EQ(Selected(), QStringLiteral("die"));
    EXPECT_TRUE(dlg->IsChanged());

    struct Case { QString typed; bool accepted; QStringList rows; };
    const Case cases[] = {
        {QStringLiteral("Haus."), true, {"die", "haus", "und"}},      // stop → blank, folded
        {QStringLiteral("zwei Wörter"), true, {"die", "und", "zwei"}}, // first word only
        {QStringLiteral(".x"), true, {"die", "und"}},                  // starts with a delimiter
        {QStringLiteral("abc"), false, {"die", "und"}},                // cancelled
    };
    // Each round starts again from die and und. The new row is always row 0, and the word must
    // then move to its sorted place: "Haus." ends up between die and und, "zwei" after both.
    for (const Case &c : cases) {
        QString words = QStringLiteral("die\r\nund\r\n");
        doc->SetStopListText(words, false);
        dlg->FillList();
        dlg->OnNewWord(); // a new empty row at the top, its editor open
        ASSERT_EQ(dlg->List()->count(), 3);
        // Closes the editor that OnNewWord opened, so that the next call alone decides what
        // becomes of the empty row.
        CREdit4List::DestroyActive();
        dlg->CommitEdit(0, c.typed, c.accepted);
        EXPECT_EQ(Rows(), c.rows) << c.typed.toStdString();
        EXPECT_EQ(doc->m_wordList, c.rows) << c.typed.toStdString();
    }

    // An existing row edited to nothing stays as it was.
    dlg->CommitEdit(0, QStringLiteral("..."), true);
    EXPECT_EQ(Rows(), (QStringList{"die", "und"}));

    // Row 1 is "und"; deleting must take it out of the document as well as out of the view.
    dlg->List()->item(1)->setSelected(true);
    dlg->DeleteSelected();
    EXPECT_EQ(doc->m_wordList, (QStringList{"die"}));
    EXPECT_EQ(Rows(), (QStringList{"die"}));
}

TEST_F(StopListDlgTest, FilesReplaceJoinAndWriteTheList)
{
    // 8-bit file without a mark: read in the system code page.
    const QString eightBit = dir.filePath(QStringLiteral("plain.txt"));
    {
        // The inner scope closes the file, so its bytes are on disk before the import reads them.
        QFile f(eightBit);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("oder\r\naber\r\n");
    }
    chosen = eightBit;
    dlg->OnImport();
    EXPECT_EQ(Rows(), (QStringList{"aber", "oder"}));
    EXPECT_EQ(doc->m_wordSettings.m_strStopListPath, eightBit);
    EXPECT_EQ(recent, (QStringList{eightBit}));
    EXPECT_EQ(dlg->DefaultFolder(), dir.path() + u'/');

    const QString marked = dir.filePath(QStringLiteral("marked.txt"));
    ASSERT_TRUE(WriteWordTextFile(marked, QStringLiteral("denn\r\naber\r\n")));
    chosen = marked;
    dlg->OnMerge();
    // "aber" is in both lists but appears once, and the joined list is sorted again.
    EXPECT_EQ(Rows(), (QStringList{"aber", "denn", "oder"}));
    EXPECT_EQ(doc->m_wordSettings.m_strStopListPath, eightBit); // merge keeps the path
    EXPECT_EQ(recent.size(), 1);

    // A binary file is refused with a message; nothing changes.
    const QString binary = dir.filePath(QStringLiteral("binary.txt"));
    {
        QFile f(binary);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The length is given because the zero byte would otherwise end the array after "ab",
        // leaving a plain text file.
        f.write(QByteArray("ab\0cd", 5));
    }
    chosen = binary;
    dlg->OnImport();
    EXPECT_EQ(told.size(), 1);
    EXPECT_EQ(Rows(), (QStringList{"aber", "denn", "oder"}));

    const QString out = dir.filePath(QStringLiteral("out.txt"));
    chosen = out;
    dlg->OnExport();
    QFile f(out);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Export writes UTF-16, little-endian, with its byte order mark, and "aber" sorts first, hence
    // a and b as two bytes each. The literal is split after \xFE because the following a would
    // otherwise be read as another hex digit.
    EXPECT_TRUE(f.readAll().startsWith(QByteArray("\xFF\xFE" "a\0b\0", 6)));
    EXPECT_EQ(recent.first(), out);
    EXPECT_EQ(doc->m_wordSettings.m_strStopListPath, out);
}

// A failed write names the reason, and speaks of an earlier file only where
// there is one (kept as it was).
TEST_F(StopListDlgTest, AFailedExportNamesTheReasonAndOnlyAnEarlierFile)
{
    UseUiStrings({{105904, QStringLiteral("not written %s: %s; the earlier file is kept")},
                  {105906, QStringLiteral("not written %s: %s")}});
    // The folder does not exist, so opening the target fails with ENOENT and there is no earlier
    // file to mention.
    chosen = dir.filePath(QStringLiteral("no folder/out.txt"));
    dlg->OnExport();
    ASSERT_EQ(told.size(), 1);
    EXPECT_EQ(told[0], QStringLiteral("not written %1: %2").arg(chosen, QString::fromLocal8Bit(std::strerror(ENOENT))));

    chosen = dir.filePath(QStringLiteral("kept.txt"));
    {
        QFile earlier(chosen);
        ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
        earlier.write("earlier");
    }
    {
        // The limit lives only in this block, around the export, so that the later file access
        // runs without it.
        CFileSizeLimit full(2);
        dlg->OnExport();
    }
    ASSERT_EQ(told.size(), 2);
    const QString prefix = QStringLiteral("not written %1: ").arg(chosen);
    const QString suffix = QStringLiteral("; the earlier file is kept");
    // The wording of the reason is left open here; the size comparison only demands that some text
    // stands between prefix and suffix.
    EXPECT_TRUE(told[1].startsWith(prefix) && told[1].endsWith(suffix) &&
                told[1].size() > prefix.size() + suffix.size())
        << told[1].toStdString();
    QFile earlier(chosen);
    ASSERT_TRUE(earlier.open(QIODevice::ReadOnly));
    EXPECT_EQ(earlier.readAll(), QByteArray("earlier"));
    SetUiStringProvider(nullptr);
}

TEST_F(StopListDlgTest, ResultTellsWhetherTheListChanged)
{
    // Only an export: not a change, so the caller leaves the file alone.
    chosen = dir.filePath(QStringLiteral("out.txt"));
    dlg->OnExport();
    dlg->OnClose();
    EXPECT_EQ(dlg->result(), QDialog::Rejected);
    EXPECT_EQ(profile.GetString(QStringLiteral("StoppList"), QStringLiteral("DefaultPath")), dir.path() + u'/');

    // A second dialog on the same document and profile must start in the folder the first one
    // ended in. Deleting a word then makes the result Accepted, where the export alone gave
    // Rejected.
    dlg = std::make_unique<CStopListDlg>(nullptr, doc.get());
    dlg->m_pProfile = &profile;
    dlg->show();
    EXPECT_EQ(dlg->DefaultFolder(), dir.path() + u'/');
    dlg->List()->item(0)->setSelected(true);
    dlg->DeleteSelected();
    dlg->OnClose();
    EXPECT_EQ(dlg->result(), QDialog::Accepted);
}

TEST_F(StopListDlgTest, KeyTableLeavesThePopupEditorItsKeysAndEscCloses)
{
    // With the dialog's key table active, Enter, Ctrl+C, Esc and Tab must still reach the popup
    // editor while it is open.
    dlg->SetAccelerators(ShippedKeyTable(CLocalizedAccelDialog::ACCELERATOR_TABLE));
    // Enter in the popup editor takes the word; Ctrl+C copies from it.
    dlg->OnNewWord();
    ASSERT_NE(CREdit4List::Active(), nullptr);
    // Valid only while this editor is open: the pointer is fetched again after each OnNewWord.
    CRichEdit50Ctrl *edit = CREdit4List::Active()->EditControl();
    QTest::keyClicks(edit, QStringLiteral("haus"));
    edit->selectAll();
    // Emptied first, so that text left from before cannot pass for a successful copy.
    QApplication::clipboard()->clear();
    QTest::keyClick(edit, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("haus"));
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(CREdit4List::Active(), nullptr);
    EXPECT_EQ(doc->m_wordList, (QStringList{"der", "die", "haus", "und"}));

    // Esc in the popup editor drops what was typed.
    dlg->OnNewWord();
    ASSERT_NE(CREdit4List::Active(), nullptr);
    edit = CREdit4List::Active()->EditControl();
    QTest::keyClicks(edit, QStringLiteral("baum"));
    QTest::keyClick(edit, Qt::Key_Escape);
    EXPECT_EQ(CREdit4List::Active(), nullptr);
    EXPECT_FALSE(doc->m_wordList.contains(QStringLiteral("baum")));
    // Esc ended only the popup editor; the same key sent to the list further down closes the
    // dialog.
    EXPECT_TRUE(dlg->isVisible());

    // Tab leaves the popup editor, taking the word as a click elsewhere does.
    dlg->OnNewWord();
    ASSERT_NE(CREdit4List::Active(), nullptr);
    edit = CREdit4List::Active()->EditControl();
    QTest::keyClicks(edit, QStringLiteral("wald"));
    QTest::keyClick(edit, Qt::Key_Tab);
    EXPECT_EQ(CREdit4List::Active(), nullptr);
    EXPECT_TRUE(doc->m_wordList.contains(QStringLiteral("wald")));

    // Esc in the list closes the dialog, reporting the change.
    QTest::keyClick(dlg->List(), Qt::Key_Escape);
    EXPECT_FALSE(dlg->isVisible());
    EXPECT_EQ(dlg->result(), QDialog::Accepted);
}

TEST_F(StopListDlgTest, RecentPathsKeepTenNewestFirst)
{
    for (int i = 0; i < 12; ++i)
        dlg->AddRecentPath(QStringLiteral("/p%1").arg(i));
    // After the loop the list runs from /p11 down to /p2, as /p0 and /p1 have dropped out. Adding
    // /p5 again moves it to the front instead of storing it twice, so the size stays at ten and
    // /p11 becomes second.
    dlg->AddRecentPath(QStringLiteral("/p5"));
    ASSERT_EQ(recent.size(), 10);
    EXPECT_EQ(recent.first(), QStringLiteral("/p5"));
    EXPECT_EQ(recent[1], QStringLiteral("/p11"));
    EXPECT_EQ(recent.count(QStringLiteral("/p5")), 1);
    EXPECT_FALSE(recent.contains(QStringLiteral("/p1")));
}

} // namespace

// The longest German label gets its whole width, at the window's first size
// and after the user made the window narrower.
TEST_F(StopListDlgTest, ButtonsAreWideEnoughForTheirLabels)
{
    UseUiStrings({{105911, QStringLiteral("Neues Wort")}, {105912, QStringLiteral("Löschen")},
                  {105913, QStringLiteral("Importieren...")},
                  {105914, QStringLiteral("Zusammenführen...")},
                  {105915, QStringLiteral("Exportieren...")}, {105916, QStringLiteral("Schließen")}});
    // The fixture's dialog was built before these strings were set, so a new one is made to pick
    // up the German labels.
    dlg = std::make_unique<CStopListDlg>(nullptr, doc.get());
    dlg->m_pProfile = &profile;
    dlg->show();
    QApplication::processEvents();
    // 0 stands for the size the window opens with, 200 for the narrowed one. A minimum size may
    // hold the window wider than 200, so the checks compare with the actual geometry.
    for (int width : {0, 200}) {
        if (width)
            dlg->resize(width, dlg->height());
        QApplication::processEvents();
        const QList<CFlatIconButton *> buttons = dlg->findChildren<CFlatIconButton *>();
        ASSERT_EQ(buttons.size(), 6);
        for (const CFlatIconButton *b : buttons) {
            SCOPED_TRACE(qPrintable(b->text()));
            EXPECT_FALSE(b->text().startsWith(QStringLiteral("@STR")));
            EXPECT_GE(b->width(), b->sizeHint().width());
            // A widget's geometry is relative to its parent, so this check and the next hold only
            // while buttons and list are direct children of the dialog.
            EXPECT_TRUE(dlg->rect().contains(b->geometry()));
            EXPECT_FALSE(b->geometry().intersects(dlg->List()->geometry()));
        }
    }
}
