// Window places, file dialogs and the teamwork and exchange messages of
// the main window.

#include "frame_fixture.h"

#include "mainframe/exchange_protocol.h"

#include "data/object_fields.h"
#include "data/object_rows.h"
#include "data/row_cursor.h"
#include "data/topic_ids.h"
#include "panes/code_tree_wnd.h"
#include "panes/document_tree_wnd.h"
#include "shell/string_database.h"
#include "support/test_strings.h"
#include "tools/overview_table_dlg.h"
#include "tools/overview_types.h"

#include <QBuffer>
#include <QDialog>
#include <QImage>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>
#include <QTreeWidgetItem>
#include <QtEndian>

namespace
{

// Plays everyday work against a real main frame and checks what the user would find afterwards.
// Tests make a frame, open a project in the shared doc, act through menu commands or direct calls,
// and then read the stored rows, the tree items or the collected messages. Profile, document and
// interface strings are shared state: a place or an option has to be set before the step that
// reads it, and replaced strings are put back at the end. Tool windows are closed before the
// project, and the project before the base fixture is torn down.
class FrameEverydayTest : public FrameTest
{
protected:
    // A failed ASSERT returns from this helper only, not from the test that called it, so the
    // failure is recorded but the test's next lines still run.
    void OpenProject(const QString &path)
    {
        CDataEngine *engine = doc->OpenProjectFile(path, QStringLiteral("MAIN"));
        ASSERT_NE(engine, nullptr);
        ASSERT_TRUE(doc->OnProjectOpened(engine, false));
    }
    // The order matters: windows go first, then the project they show, then the fixture. A test
    // that never made a frame skips straight to the base class.
    void TearDown() override
    {
        if (frame) {
            for (int slot = 0; slot < TOOL_WINDOW_COUNT; ++slot)
                if (QWidget *w = frame->GetToolWindow(slot))
                    w->close();
            // Deletions posted by the closes are carried out here, while the project is still
            // open, instead of at some later turn of the event loop.
            QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            if (doc->HasEngine())
                frame->CloseProject();
        }
        FrameTest::TearDown();
    }
    // Finds the window by its type, not by a fixed slot, since any slot of the overview range may
    // hold it. Returns null when no such window is open, which the tests also use to learn whether
    // a command opened one.
    QWidget *Overview(int type)
    {
        for (int slot = TOOL_OVERVIEW_FIRST; slot <= TOOL_OVERVIEW_LAST; ++slot)
            if (auto *w = qobject_cast<COverviewTableDlg *>(frame->GetToolWindow(slot)))
                if (w->Type() == type)
                    return w;
        return nullptr;
    }
};

// A window that was asked to open maximized but was then sized by hand (or by
// a desktop that does not maximize) comes back at that size.
TEST_F(FrameEverydayTest, TheMainWindowComesBackWhereItWasLeft)
{
    // The last four numbers are left, top, right and bottom: 50,50,540,540 makes 490 by 490. That
    // differs from the size set below, so the final check cannot pass on the old entry.
    profile.WriteString(QStringLiteral("MainWindow"), QStringLiteral("WindowPos"),
                        QStringLiteral("0,3,0,0,0,0,50,50,540,540"));
    CTestFrame &f = MakeFrame();
    f.setGeometry(20, 30, 640, 420);
    // Lets the pending move and resize events arrive before SaveSettings reads the window's state.
    QApplication::processEvents();
    f.SaveSettings();
    const FramePlacement saved =
        ParseFramePlacement(profile.GetString(QStringLiteral("MainWindow"), QStringLiteral("WindowPos")));
    EXPECT_EQ(saved.showCmd, 1u);
    // The saved right and bottom lie one past the window, while a QRect built from two points
    // includes both. For x, 20 + 640 is saved as 660 and 659 is the last column; for y, 450 is
    // saved and 449 is the last row.
    EXPECT_EQ(QRect(QPoint(saved.left, saved.top), QPoint(saved.right - 1, saved.bottom - 1)),
              QRect(20, 30, 640, 420));

    // The first frame is destroyed here, so f must not be used after this line. The second frame
    // can know the place only from the profile.
    frame.reset();
    CTestFrame &again = MakeFrame();
    EXPECT_FALSE(again.isMaximized());
    // Only the size is compared, so a desktop that puts the window somewhere else does not fail
    // the test.
    EXPECT_EQ(again.geometry().size(), QSize(640, 420));
}

// Tool windows without a place of their own open one below the other instead
// of on top of each other; one with a stored place opens there.
TEST_F(FrameEverydayTest, NewToolWindowsCascadeAndStoredOnesKeepTheirPlace)
{
    OpenProject(MakeProjectFile(QStringLiteral("p.tl3")));
    CTestFrame &f = MakeFrame();
    f.RunCommand(32911); // codings
    f.RunCommand(32991); // codes
    QWidget *codings = Overview(TOPIC_CODINGS);
    QWidget *codes = Overview(TOPIC_CODEWORDS);
    ASSERT_NE(codings, nullptr);
    ASSERT_NE(codes, nullptr);
    // Both coordinates have to grow: the second window stands to the right of the first as well as
    // below it.
    EXPECT_GT(codes->pos().x(), codings->pos().x());
    EXPECT_GT(codes->pos().y(), codings->pos().y());
    codes->close();
    codings->close();
    // The closed windows must really be gone, or the lookup after the next command could find the
    // old codes window instead of a new one.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // Written after the closes, so nothing the closing windows may store can replace this entry.
    profile.WriteString(OverviewSettingsSection(TOPIC_CODEWORDS), QStringLiteral("WindowPos"),
                        QStringLiteral("0,1,-1,-1,-1,-1,111,77,711,577"));
    f.RunCommand(32991);
    ASSERT_NE(Overview(TOPIC_CODEWORDS), nullptr);
    // Right and bottom are again one past the edge: 711 - 111 gives the width 600 and 577 - 77 the
    // height 500.
    EXPECT_EQ(Overview(TOPIC_CODEWORDS)->geometry(), QRect(111, 77, 600, 500));
}

// Texts imported together stand in the tree in the order they were chosen,
// ahead of those the group had, and keep that order in the project.
TEST_F(FrameEverydayTest, ImportedTextsKeepTheOrderTheyWereChosenIn)
{
    CTestFrame &f = MakeFrame();
    auto *tree = dynamic_cast<CDocumentTreeWnd *>(f.GetPane(IDC_DOCUMENT_TREE_PANE));
    ASSERT_NE(tree, nullptr);
    // Registered before the project is opened, so the tree is already among the document's panes
    // when the groups and texts arrive.
    doc->m_panes.Register(tree);
    OpenProject(MakeProjectFile(QStringLiteral("p.tl3")));
    ASSERT_TRUE(doc->NewTextGroup());
    CIdArray groups;
    doc->m_store.ListKeys(TOPIC_TEXTGROUPS, groups);
    const int group = groups.first();
    // The text the group had before the import; it has to end up behind the three new ones.
    ASSERT_GT(doc->NewText(group, QStringLiteral("Vorher")), 0);
    QStringList paths;
    for (const char *name : {"Anna", "Bernd", "Clara"}) {
        paths << dir.filePath(QLatin1String(name) + QStringLiteral(".rtf"));
        QFile file(paths.last());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 Text.\\par}");
    }
    f.ImportRtfFiles(group, paths);
    // Reads the names in the order the tree shows them, not in the order of the store's keys.
    // Without a group that has children the list stays empty and the comparison fails.
    auto names = [&] {
        QStringList shown;
        QTreeWidgetItem *groupItem = nullptr;
        // Takes the first item that has both a parent and children: the parent rules out the
        // top-level items, the children rule out the texts themselves.
        for (QTreeWidgetItemIterator it(tree->Tree()); *it; ++it)
            if ((*it)->childCount() > 0 && (*it)->parent() && !groupItem)
                groupItem = *it;
        for (int i = 0; groupItem && i < groupItem->childCount(); ++i) {
            RowCursor row;
            // The number kept in an item can be negative, while the store is asked with the plain
            // id, so the sign is dropped.
            const int id = std::abs(groupItem->child(i)->data(0, Qt::UserRole).toInt());
            // A row that cannot be read still adds an empty name, so the other names keep their
            // places and the gap shows in a failure.
            shown << (doc->m_store.ReadRow(TOPIC_TEXTS, id, row, false)
                          ? row.GetText(TEXT_FIELD_NAME)
                          : QString());
        }
        return shown;
    };
    EXPECT_EQ(names(), (QStringList{"Anna", "Bernd", "Clara", "Vorher"}));
    // Taken out again while the tree still exists, because the frame that owns the pane is
    // destroyed in the teardown.
    doc->m_panes.Unregister(tree);
}

// Pictures of imported RTF files stay out unless the preferences keep them;
// the user learns which files lost theirs and which option keeps them, in
// the one message that also names a file left out as a whole.
TEST_F(FrameEverydayTest, PicturesLeftOutOfImportedFilesAreNamedWithTheOptionThatKeepsThem)
{
    CTestFrame &f = MakeFrame();
    OpenProject(MakeProjectFile(QStringLiteral("p.tl3")));
    ASSERT_TRUE(doc->NewTextGroup());
    CIdArray groups;
    doc->m_store.ListKeys(TOPIC_TEXTGROUPS, groups);
    // The option's caption carries a shortcut mark and a second line. The message expected below
    // quotes it as "Keep pictures", so both the ampersand and everything after the line break have
    // to be dropped.
    UseUiStrings({{24023, QStringLiteral("%s is not an RTF document.")},
                  {101110, QStringLiteral("&Keep pictures\nof imported files")},
                  {180503, QStringLiteral("PICTURES LEFT OUT OF %s; TICK \"%s\"")}});
    QImage image(2, 2, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    // RTF holds picture data as hex digits, hence toHex. The picture stands between two pieces of
    // text, in the middle of the paragraph.
    const QString pictured = MakeFile(QStringLiteral("Bild.rtf"),
                                      "{\\rtf1\\ansi Vor{\\pict\\pngblip\\picw2\\pich2 " +
                                          png.toHex() + "}nach.\\par}");
    const QString plain = MakeFile(QStringLiteral("Text.rtf"), "{\\rtf1\\ansi Nur Text.\\par}");
    const QString notes = MakeFile(QStringLiteral("Notiz.rtf"), "Nur eine Notiz.");
    // Gives the id of the first text with this name, or 0 when there is none.
    auto textNamed = [&](const QString &name) {
        CIdArray texts;
        doc->m_store.ListKeys(TOPIC_TEXTS, texts);
        for (int id : std::as_const(texts))
            if (doc->m_store.GetRowText(TOPIC_TEXTS, id, false) == name)
                return id;
        return 0;
    };
    // Returns the text as it is stored, or an empty array when no such row can be read. A result
    // that is not empty therefore shows that the text came in.
    auto stored = [&](const QString &name) {
        RowCursor row;
        return doc->m_store.ReadRow(TOPIC_TEXTS, textNamed(name), row, true)
                   ? GetRowBlob(row, TEXT_FIELD_TEXT)
                   : QByteArray();
    };

    doc->m_options.m_bKeepImportedRtf = false;
    // Three files, one message: the note is refused, the pictured file comes in without its
    // picture, and the plain one has nothing to report.
    f.ImportRtfFiles(groups.first(), {pictured, plain, notes});
    ASSERT_EQ(f.messages.size(), 1) << f.messages.join(u'\n').toStdString();
    EXPECT_EQ(f.messages[0], QDir::toNativeSeparators(notes) +
                                 QStringLiteral(" is not an RTF document.\n\nPICTURES LEFT OUT OF ") +
                                 QDir::toNativeSeparators(pictured) +
                                 QStringLiteral("; TICK \"Keep pictures\""));
    EXPECT_FALSE(stored(QStringLiteral("Bild")).contains("\\pict"));
    EXPECT_FALSE(stored(QStringLiteral("Text")).isEmpty());

    // Kept, they come without a word.
    ASSERT_TRUE(doc->DeleteObject(TOPIC_TEXTS, textNamed(QStringLiteral("Bild"))));
    // Cleared so that the check for silence covers the second import alone. The first "Bild" has
    // been deleted for a like reason: the name must now lead to the newly imported text.
    f.messages.clear();
    doc->m_options.m_bKeepImportedRtf = true;
    f.ImportRtfFiles(groups.first(), {pictured});
    EXPECT_TRUE(f.messages.isEmpty()) << f.messages.join(u'\n').toStdString();
    EXPECT_TRUE(stored(QStringLiteral("Bild")).contains("\\pict"));
    UseUiStrings({});
}

// RTF files chosen in the import dialog with a plain text typed beside them:
// the dialog itself kept only the files its list shows; now the RTF files
// come in and one message names the plain text and why it stayed out.
TEST_F(FrameEverydayTest, AFileTheImportCannotTakeIsNamedAndTheOthersComeIn)
{
    CTestFrame &f = MakeFrame();
    OpenProject(MakeProjectFile(QStringLiteral("p.tl3")));
    ASSERT_TRUE(doc->NewTextGroup());
    CIdArray groups;
    doc->m_store.ListKeys(TOPIC_TEXTGROUPS, groups);
    UseUiStrings({{24001, QStringLiteral("%s is not a complete RTF document (%s).")},
                  {24023, QStringLiteral("%s is not an RTF document.")}});
    // A folder of its own, so that the dialog's list holds nothing but the files written here.
    const QString folder = dir.filePath(QStringLiteral("chosen"));
    ASSERT_TRUE(QDir().mkpath(folder));
    for (const char *name : {"eins.rtf", "zwei.rtf", "notizen.txt"}) {
        QFile file(folder + u'/' + QLatin1String(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(name).endsWith(".rtf") ? "{\\rtf1\\ansi Text.\\par}" : "Nur Text.\n");
    }
    // The user opens the folder, sees its two RTF files and types all three
    // names; the two listed ones are chosen in the list as they are typed.
    bool typed = false;
    // The dialog blocks inside ImportRtfFiles, so its user has to be played from timers. The
    // function captures itself by reference in order to run again every 20 ms until the dialog and
    // its two widgets exist; it must stay alive until the import returns.
    std::function<void()> drive = [&] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        auto *name =
            dialog ? dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")) : nullptr;
        auto *list = dialog ? dialog->findChild<QListView *>(QStringLiteral("listView")) : nullptr;
        if (!dialog || !name || !list) {
            QTimer::singleShot(20, drive);
            return;
        }
        if (dialog->directory().absolutePath() != folder)
            dialog->setDirectory(folder);
        // The file dialog fills its list in the background. Two rows are awaited, not three,
        // because the filter for RTF files hides the plain text.
        if (list->model()->rowCount(list->rootIndex()) < 2) {
            QTimer::singleShot(20, drive);
            return;
        }
        // Typed keys need an active window and the focus in the name field before they have their
        // usual effect.
        dialog->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(dialog));
        name->setFocus();
        // The quotes separate several names in one field, as the Qt file dialog expects them.
        QTest::keyClicks(name, QStringLiteral("\"eins.rtf\" \"zwei.rtf\" \"notizen.txt\""));
        EXPECT_EQ(list->selectionModel()->selectedRows().size(), 2);
        // Set before Return is sent, since that key may end the dialog. The assertion after the
        // import uses it to tell a finished script from a dialog that never came.
        typed = true;
        QTest::keyClick(name, Qt::Key_Return);
    };
    // Queued before the call that blocks, so it fires inside the dialog's own event loop. The
    // empty path list in that call is what makes the frame ask for files.
    QTimer::singleShot(0, drive);
    f.ImportRtfFiles(groups.first(), {});
    ASSERT_TRUE(typed);
    QStringList names;
    CIdArray texts;
    doc->m_store.ListKeys(TOPIC_TEXTS, texts);
    for (int id : texts) {
        RowCursor row;
        if (doc->m_store.ReadRow(TOPIC_TEXTS, id, row, false))
            names << row.GetText(TEXT_FIELD_NAME);
    }
    // Sorted because this test is about which files came in, not about their order.
    names.sort();
    EXPECT_EQ(names, (QStringList{"eins", "zwei"}));
    const QString shown = QDir::toNativeSeparators(folder + QStringLiteral("/notizen.txt"));
    EXPECT_EQ(f.messages,
              QStringList{shown + QStringLiteral(" is not an RTF document.")});
    UseUiStrings({});
}

// Reading a teamwork file says what came in, in the interface's words (a
// count of one takes the singular), and the code tree shows the new codes
// after those the project had, which keep their order.
TEST_F(FrameEverydayTest, ReadingATeamworkFileSaysWhatItBroughtAndAddsItAfter)
{
    const QString teamwork = dir.filePath(QStringLiteral("codes.ttr"));
    {
        CTalDoc other;
        CDataEngine *engine = other.OpenProjectFile(MakeProjectFile(QStringLiteral("other.tl3")),
                                                    QStringLiteral("MAIN"));
        ASSERT_NE(engine, nullptr);
        ASSERT_TRUE(other.OnProjectOpened(engine, false));
        // The path creates two codes, "Ärger" and "Stress" below it. With the one memo this gives
        // the "2 neue Codes, 1 neues Memo" of the expected message, a plural and a singular in one
        // sentence.
        const int code = other.FindOrCreateCodePath(0, QStringLiteral("Ärger\\Stress"), true);
        bool created = false;
        ASSERT_GT(other.GetOrCreateCodeMemo(code, created, QStringLiteral("Notiz"), true), 0);
        ASSERT_TRUE(other.ExportTeamworkFile(teamwork));
    }
    CStringDatabase strings;
    ASSERT_TRUE(strings.Open(QStringLiteral(TALVER_BIN_DIR "/TALver2007.str"), 0));
    strings.InstallAsUiStringProvider();
    // A QLocale made without arguments is a copy of the current default, kept here so it can be
    // set again later.
    const QLocale savedLocale;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    CTestFrame &f = MakeFrame();
    auto *tree = dynamic_cast<CCodeTreeWnd *>(f.GetPane(IDC_CODE_TREE_PANE));
    ASSERT_NE(tree, nullptr);
    tree->SetTopicStore(&doc->m_store);
    doc->m_panes.Register(tree);
    OpenProject(MakeProjectFile(QStringLiteral("p.tl3")));
    doc->NewCode(0, QStringLiteral("Zeit"), 0x0000FF);
    doc->NewCode(0, QStringLiteral("Apfel"), 0x0000FF);
    f.messages.clear();
    f.fileAnswers.push_back(teamwork);
    f.RunCommand(20060);
    QStringList shown;
    // Collects the children of the first top-level item that has any. Only direct children are
    // read, so "Stress" does not appear in the list.
    for (int top = 0; top < tree->Tree()->topLevelItemCount() && shown.isEmpty(); ++top) {
        QTreeWidgetItem *root = tree->Tree()->topLevelItem(top);
        for (int i = 0; i < root->childCount(); ++i)
            shown << doc->m_store.GetRowText(
                TOPIC_CODEWORDS, std::abs(root->child(i)->data(0, Qt::UserRole).toInt()), false);
    }
    doc->m_panes.Unregister(tree);
    // Locale and strings are put back before the checks on the result, because a failing ASSERT
    // there leaves the test at once.
    QLocale::setDefault(savedLocale);
    SetUiStringProvider({});
    ASSERT_EQ(f.messages.size(), 1);
    EXPECT_EQ(f.messages[0],
              QStringLiteral("Die Teamworkdatei %1 wurde eingelesen: 2 neue Codes, 1 neues Memo.")
                  .arg(QDir::toNativeSeparators(teamwork)));
    // "Zeit" was made first, yet "Apfel" stands before it: a new code goes to the front. "Ärger"
    // comes last, where an alphabetical order would have put it between the two.
    EXPECT_EQ(shown, (QStringList{QStringLiteral("Apfel"), QStringLiteral("Zeit"),
                                  QStringLiteral("Ärger")}));
}

// Where no program opens text files, the exchange protocol is shown in a
// window of the program, in its own characters.
TEST_F(FrameEverydayTest, TheExchangeProtocolOpensInAWindowWhenNoProgramTakesIt)
{
    const QString path = dir.filePath(QStringLiteral("Protocol.txt"));
    const QString text = QStringLiteral("15.12.2026\r\nÜbernommen: Interview Müller\r\n");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Two bytes for each UTF-16 unit, low byte first and without a byte order mark, so the reader
    // has to manage without one.
    QByteArray bytes(text.size() * 2, Qt::Uninitialized);
    qToLittleEndian<quint16>(text.utf16(), text.size(), bytes.data());
    file.write(bytes);
    file.close();

    UseUiStrings({{142610, QStringLiteral("Exchange protocol")}});
    QWidget parent;
    QStringList offered;
    // An opener that returns true has taken the file, so no window is made and the result is null.
    EXPECT_EQ(ShowExchangeProtocol(&parent, path, [&](const QString &p) {
                  offered << p;
                  return true;
              }),
              nullptr);
    QDialog *window = ShowExchangeProtocol(&parent, path, [](const QString &) { return false; });
    ASSERT_NE(window, nullptr);
    // Only the first opener records its path, so one entry means it was called exactly once and
    // with the full path.
    EXPECT_EQ(offered, QStringList{path});
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Exchange protocol"));
    auto *view = window->findChild<QPlainTextEdit *>();
    ASSERT_NE(view, nullptr);
    // The file ends its lines with CR LF, but the view gives back plain LF.
    EXPECT_EQ(view->toPlainText(), QStringLiteral("15.12.2026\nÜbernommen: Interview Müller\n"));
    EXPECT_TRUE(view->isReadOnly());
    window->close();
    SetUiStringProvider({});
}

} // namespace
