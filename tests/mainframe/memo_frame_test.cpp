#include "frame_fixture.h"
#include "text_in_browser.h"

#include "data/drag_object.h"
#include "data/object_fields.h"
#include "data/object_rows.h"
#include "data/pane_records.h"
#include "data/row_cursor.h"
#include "data/topic_ids.h"
#include "panes/logbook_dlg.h"
#include "panes/memo_dlg.h"
#include "panes/memo_format.h"
#include "panes/rich_tool_window.h"
#include "panes/text_format_bar.h"
#include "panes/browser_edit_ctrl.h"
#include "panes/code_tree_wnd.h"
#include "panes/document_browser_wnd.h"
#include "panes/tree_headers.h"
#include "platform/ui_strings.h"
#include "ui/file_prompt.h"
#include "ui/flat_combo_box.h"
#include "ui/flat_icon_button.h"
#include "ui/format_bar.h"
#include "ui/options_dlgs.h"
#include "ui/print_dialog.h"
#include "ui/spin_button.h"
#include "ui/rich_edit50_ctrl.h"

#include "shell/app_globals.h"
#include "support/pdf_text.h"
#include "support/shipped_key_tables.h"
#include "support/test_files.h"
#include "support/test_strings.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QClipboard>
#include <QFile>
#include <QTextBlock>
#include <QTextDocument>
#include <QLineEdit>
#include <QMimeData>
#include <QPrintDialog>
#include <QPrinter>
#include <QRadioButton>
#include <QRegularExpression>
#include <QAbstractTextDocumentLayout>
#include <QTest>
#include <QToolBar>

#include <clocale>
#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace
{
const char TEXT_RTF[] = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 "
                        "Alpha beta gamma.\\par Delta epsilon.}";

// A project with one text, two codes and two memos on the text, in a frame.
class MemoFrameTest : public FrameTest
{
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        MakeFrame();
        OpenProject();
        ASSERT_TRUE(doc->NewTextGroup());
        CIdArray groups;
        doc->m_store.ListKeys(TOPIC_TEXTGROUPS, groups);
        textId = doc->NewText(groups.first(), QStringLiteral("Interview"));
        RowCursor row;
        ASSERT_TRUE(doc->m_store.ReadRow(TOPIC_TEXTS, textId, row, true));
        SetRowBlob(row, TEXT_FIELD_TEXT, QByteArray(TEXT_RTF));
        ASSERT_TRUE(row.WriteRow(true, false));
        codeA = doc->NewCode(0, QStringLiteral("Alpha"), 0x0000FF);
        codeB = doc->NewCode(0, QStringLiteral("Beta"), 0xFF0000);
        memo1 = doc->NewTextMemo(textId, 0, 1);
        memo2 = doc->NewTextMemo(textId, 6, 1);
        ASSERT_NE(memo1, 0);
        ASSERT_NE(memo2, 0);
    }
    void TearDown() override
    {
        if (frame && doc->HasEngine())
            frame->CloseProject();
        FrameTest::TearDown();
    }
    void OpenProject()
    {
        CDataEngine *engine = doc->OpenProjectFile(ProjectPath(), QStringLiteral("MAIN"));
        ASSERT_NE(engine, nullptr);
        ASSERT_TRUE(doc->OnProjectOpened(engine, false));
    }
    CMemoDlg *Memo() const { return qobject_cast<CMemoDlg *>(frame->GetToolWindow(TOOL_MEMO)); }
    CLogbookDlg *Logbook() const
    {
        return qobject_cast<CLogbookDlg *>(frame->GetToolWindow(TOOL_LOGBOOK));
    }
    MemoRow Stored(int id)
    {
        RowCursor cursor;
        MemoRow row;
        EXPECT_TRUE(doc->m_store.ReadRow(TOPIC_MEMOS, id, cursor, true));
        row.ReadFrom(cursor);
        return row;
    }
    // The memo window goes without its close handling, the project closes,
    // and the memo's row is read from the file opened anew.
    MemoRow StoredAfterTheProjectCloses(int id)
    {
        delete Memo();
        frame->CloseProject();
        doc->CloseProjectFile();
        CTalDoc reopened;
        CDataEngine *engine = reopened.OpenProjectFile(ProjectPath(), QStringLiteral("MAIN"));
        MemoRow row;
        RowCursor cursor;
        if (!engine || !reopened.OnProjectOpened(engine, false) ||
            !reopened.m_store.ReadRow(TOPIC_MEMOS, id, cursor, true)) {
            ADD_FAILURE() << "memo " << id << " not read after the reopen";
            return row;
        }
        row.ReadFrom(cursor);
        return row;
    }
    // The ways the memo window's words reach the file: its close, the
    // session manager's save, the project's close.
    struct WayToStore {
        const char *name;
        std::function<void()> store;
    };
    std::vector<WayToStore> WaysToStore()
    {
        return {
            {"closed", [this] { CloseWindow(Memo()); }},
            {"saved", [this] { frame->SaveForSession([] { return true; }); }},
            {"ended", [this] { frame->CloseProject(); }},
        };
    }
    // Closes the window as the user does and lets the deletion run.
    void CloseWindow(QWidget *w)
    {
        w->close();
        QApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // The memo window and the logbook, each opened on its own.
    struct FormattedWindow {
        const char *name;
        std::function<CRichToolWindow *()> open;
    };
    std::vector<FormattedWindow> FormattedWindows()
    {
        return {{"memo", [this]() -> CRichToolWindow * {
                     return frame->OpenMemo(memo1, false) ? Memo() : nullptr;
                 }},
                {"logbook", [this]() -> CRichToolWindow * {
                     frame->OpenLogbook();
                     return Logbook();
                 }}};
    }
    // A window open for the scope, closed as the user closes it at its end.
    struct WindowOpen {
        WindowOpen(MemoFrameTest *test, const FormattedWindow &opened)
            : test(test), window(opened.open()), guard(window)
        {
        }
        ~WindowOpen()
        {
            if (guard)
                test->CloseWindow(guard);
        }
        MemoFrameTest *test;
        CRichToolWindow *window;
        QPointer<CRichToolWindow> guard;
    };
    int textId = 0, codeA = 0, codeB = 0, memo1 = 0, memo2 = 0;
};

TEST_F(MemoFrameTest, SaveMemoWritesEveryField)
{
    ASSERT_TRUE(frame->OpenMemo(memo1, false));
    CMemoDlg *memo = Memo();
    ASSERT_NE(memo, nullptr);
    EXPECT_EQ(memo->GetMemoId(), memo1);
    memo->TitleEdit()->setText(QString(70, QLatin1Char('t')));
    memo->AuthorEdit()->setText(QString(100, QLatin1Char('a')));
    EXPECT_TRUE(memo->AddCode(codeB));
    EXPECT_TRUE(memo->AddCode(codeA));
    EXPECT_FALSE(memo->AddCode(codeA)); // listed already
    EXPECT_FALSE(memo->AddCode(99999)); // no such code
    memo->SelectType(4);
    const QString words = QStringLiteral("Some memo words\nover two lines");
    memo->Editor()->SetTextUnicode(&words);
    ASSERT_TRUE(memo->SaveMemo());
    EXPECT_EQ(memo->GetMemoId(), memo1); // the window still holds its memo

    const MemoRow row = Stored(memo1);
    EXPECT_EQ(row.title, QString(63, QLatin1Char('t')));
    EXPECT_EQ(row.author, QString(63, QLatin1Char('a')));
    EXPECT_EQ(row.codewords, PackCodewords({codeB, codeA}));
    EXPECT_EQ(row.type, 4);
    EXPECT_EQ(row.preview, QStringLiteral("Some memo words over two lines"));
    EXPECT_TRUE(row.text.startsWith("{\\rtf"));
    EXPECT_EQ(row.textId, textId); // the owner is never changed
}

TEST_F(MemoFrameTest, TypeButtonsAndBackgroundColour)
{
    ASSERT_TRUE(frame->OpenMemo(memo1, false));
    CMemoDlg *memo = Memo();
    const int type = memo->MemoType();
    ASSERT_GE(type, 0);
    memo->TypeButton(type)->click();
    EXPECT_FALSE(memo->IsChanged()); // the pushed button changes nothing
    EXPECT_TRUE(memo->TypeButton(type)->IsDown());
    memo->TypeButton((type + 1) % 11)->click();
    EXPECT_TRUE(memo->IsChanged());
    EXPECT_FALSE(memo->TypeButton(type)->IsDown());

    memo->OnToolCommand(3015);
    EXPECT_EQ(memo->Editor()->Core().BackgroundColor(), 0xC8C8C8u);
    memo->OnToolCommand(3002);
    EXPECT_EQ(memo->Editor()->Core().BackgroundColor(), 0xFFFFFFu);
}

// The memo window's format bar follows every change of the selection, also
// one that leaves the caret where it was: the whole text selected from its
// end, over bold and plain words at 10 points, shows neither bold nor the size
// chosen for what was to be typed at the end. A size typed into the bar's box
// is applied as typed, not completed to a listed size, and once: one undo
// takes it back.
TEST_F(MemoFrameTest, TheFormatBarFollowsTheSelectionAndTakesATypedSize)
{
    ASSERT_TRUE(frame->OpenMemo(memo1, false));
    CMemoDlg *memo = Memo();
    ASSERT_NE(memo, nullptr);
    CRichEdit50Ctrl *editor = memo->Editor();
    const QByteArray rtf =
        R"({\rtf1\ansi{\fonttbl{\f0 Arial;}}\f0\fs20 plain words {\b bold words}})";
    editor->StreamInRtf(&rtf, false);
    CCharFormatBar *bar = memo->FormatBar();
    ASSERT_NE(bar, nullptr);
    // Typed as a user does: into the box that has the focus, in the window
    // that is active.
    auto typeSize = [memo, bar](const QString &size) {
        QApplication::setActiveWindow(memo);
        CFlatComboBox *box = bar->SizeBox();
        box->setFocus();
        QApplication::processEvents();
        ASSERT_TRUE(box->hasFocus());
        box->lineEdit()->selectAll();
        QTest::keyClicks(QApplication::focusWidget(), size);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    };
    editor->setFocus();
    QTest::keyClick(editor, Qt::Key_End, Qt::ControlModifier);
    ASSERT_TRUE(bar->IsButtonChecked(ID_FORMAT_BOLD));
    typeSize(QStringLiteral("36"));
    ASSERT_EQ(bar->SizeBox()->currentText(), QStringLiteral("36"));

    editor->setFocus();
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    ASSERT_EQ(editor->GetSelTextUnicode(), QStringLiteral("plain words bold words"));
    EXPECT_FALSE(bar->IsButtonChecked(ID_FORMAT_BOLD));
    EXPECT_EQ(bar->SizeBox()->currentText(), QStringLiteral("10"));

    typeSize(QStringLiteral("3"));
    EXPECT_EQ(editor->GetSelCharFormat().height, 3 * 20);
    EXPECT_EQ(bar->SizeBox()->currentText(), QStringLiteral("3"));
    typeSize(QStringLiteral("48"));
    EXPECT_EQ(editor->GetSelCharFormat().height, 48 * 20);
    editor->setFocus();
    QTest::keyClick(editor, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(editor->GetSelCharFormat().height, 3 * 20);

    // Over words of two sizes the box shows none.
    editor->SetSel(0, 5);
    typeSize(QStringLiteral("16"));
    editor->setFocus();
    QTest::keyClick(editor, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(bar->SizeBox()->currentText(), QString());
}

namespace
{
// Types `text` and Return into `box` as a user does: into the box with the
// focus, in the window that is active.
void TypeIntoBox(QWidget *window, CFlatComboBox *box, const QString &text)
{
    QElapsedTimer clock;
    clock.start();
    do {
        QApplication::setActiveWindow(window);
        box->setFocus();
        QApplication::processEvents();
    } while (!box->hasFocus() && clock.elapsed() < 10000);
    ASSERT_TRUE(box->hasFocus());
    box->lineEdit()->selectAll();
    QTest::keyClicks(QApplication::focusWidget(), text);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
}
} // namespace

// A size or a font typed into the bar and ended with Return gives the keys
// back to the editor: what is typed next lands in the text, in the format
// chosen, and a second Return makes a new line instead of taking the typed
// words for a font.
TEST_F(MemoFrameTest, AfterATypedSizeOrFontTheEditorHasTheKeys)
{
    for (const FormattedWindow &opened : FormattedWindows()) {
        SCOPED_TRACE(opened.name);
        WindowOpen w(this, opened);
        ASSERT_NE(w.window, nullptr);
        w.window->AcceleratorKeys()->SetTable(ShippedKeyTable(1001));
        CRichEdit50Ctrl *editor = w.window->Editor();
        CCharFormatBar *bar = w.window->FormatBar();
        editor->clear();
        editor->setFocus();
        const QString face = bar->NameBox()->currentText();

        ASSERT_NO_FATAL_FAILURE(TypeIntoBox(w.window, bar->SizeBox(), QStringLiteral("18")));
        EXPECT_EQ(QApplication::focusWidget(), editor);
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("xy"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        ASSERT_NO_FATAL_FAILURE(TypeIntoBox(w.window, bar->NameBox(), QStringLiteral("Courier New")));
        EXPECT_EQ(QApplication::focusWidget(), editor);
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("z"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);

        EXPECT_EQ(editor->toPlainText(), QStringLiteral("xy\nz\n"));
        editor->SetSel(0, 2);
        EXPECT_EQ(editor->GetSelCharFormat().height, 18 * 20);
        EXPECT_EQ(editor->GetSelCharFormat().faceName, face);
        editor->SetSel(3, 4);
        EXPECT_EQ(editor->GetSelCharFormat().faceName, QStringLiteral("Courier New"));
        EXPECT_EQ(editor->GetSelCharFormat().height, 18 * 20);
        EXPECT_EQ(bar->NameBox()->currentText(), QStringLiteral("Courier New"));
    }
}

// A size or a face typed into a bar's box is applied only when the user
// ends it with Return (or picks it from the list). Left by a click elsewhere
// or by Tab, it applies nothing and the keys stay where the user put them:
// what is typed next goes there, not over the words selected in the text.
// So in the memo window's bar, the logbook's and the main window's in edit
// mode.
TEST_F(MemoFrameTest, AValueTypedIntoAFormatBoxAndLeftAppliesNothing)
{
    struct Bar {
        const char *name;
        QWidget *window;
        QTextEdit *editor;
        CFlatComboBox *size;
        CFlatComboBox *face;
    };
    std::vector<Bar> bars;
    ASSERT_TRUE(frame->OpenMemo(memo1, false));
    ASSERT_TRUE(Memo());
    bars.push_back({"memo", Memo(), Memo()->Editor(), Memo()->FormatBar()->SizeBox(),
                    Memo()->FormatBar()->NameBox()});
    frame->OpenLogbook();
    ASSERT_TRUE(Logbook());
    bars.push_back({"logbook", Logbook(), Logbook()->Editor(), Logbook()->FormatBar()->SizeBox(),
                    Logbook()->FormatBar()->NameBox()});
    CDocumentBrowserWnd *browser = OpenInBrowser(*doc, *frame, textId);
    ASSERT_NE(browser, nullptr);
    ASSERT_TRUE(frame->EnterEditMode());
    bars.push_back({"main window in edit mode", frame.get(), browser->Editor(),
                    frame->FormatBar()->FontSizeBox(), frame->FormatBar()->FontNameBox()});

    const QByteArray rtf = R"({\rtf1\ansi{\fonttbl{\f0 Arial;}}\f0\fs20 plain words})";
    for (const Bar &bar : bars) {
        SCOPED_TRACE(bar.name);
        auto *rich = qobject_cast<CRichEdit50Ctrl *>(bar.editor);
        ASSERT_NE(rich, nullptr);
        const auto click = [&](QWidget *target) {
            QWidget *at = target;
            if (auto *box = qobject_cast<CFlatComboBox *>(target); box && box->lineEdit())
                at = box->lineEdit();
            ASSERT_TRUE(QTest::qWaitFor([&] { return at->isVisible(); }, 60000));
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            QTest::mouseClick(bar.window->windowHandle(), Qt::LeftButton, {},
                              at->mapTo(bar.window, at->rect().center()));
        };
        const auto leave = [&](const auto &typed) {
            if (typed.byTab)
                QTest::keyClick(bar.window->windowHandle(), Qt::Key_Tab);
            else
                ASSERT_NO_FATAL_FAILURE(click(typed.other));
            QApplication::processEvents();
        };
        const auto keysIn = [](const QWidget *widget) {
            QWidget *focus = QApplication::focusWidget();
            return focus && (focus == widget || widget->isAncestorOf(focus));
        };
        struct Typed {
            CFlatComboBox *box;
            QString value;
            bool byTab; // else by a click on the other box
            CFlatComboBox *other;
        };
        // Faces of the list other than the words' own and the one shown.
        QStringList faces;
        for (int i = 0; i < bar.face->count() && faces.size() < 2; ++i)
            if (bar.face->itemText(i) != QLatin1String("Arial") && i != bar.face->currentIndex())
                faces << bar.face->itemText(i);
        ASSERT_EQ(faces.size(), 2);
        // Each with a value of its own, one the box does not show yet.
        for (const Typed &typed : {Typed{bar.size, QStringLiteral("14"), false, bar.face},
                                   Typed{bar.size, QStringLiteral("16"), true, bar.face},
                                   Typed{bar.face, faces[0], false, bar.size},
                                   Typed{bar.face, faces[1], true, bar.size}}) {
            SCOPED_TRACE(typed.value.toStdString() +
                         (typed.byTab ? " left by Tab" : " left by a click on the other box"));
            bar.window->activateWindow();
            ASSERT_TRUE(
                QTest::qWaitFor([&] { return QApplication::activeWindow() == bar.window; }, 60000));
            rich->StreamInRtf(&rtf, false);
            const QString words = bar.editor->toPlainText();
            rich->SetSel(0, 5);
            // Where the user's click or Tab puts the keys when nothing was
            // typed: there they are to stay.
            ASSERT_NO_FATAL_FAILURE(click(typed.box));
            ASSERT_NO_FATAL_FAILURE(leave(typed));
            QWidget *holder = QApplication::focusWidget();
            ASSERT_FALSE(keysIn(typed.box));

            ASSERT_NO_FATAL_FAILURE(click(typed.box));
            ASSERT_TRUE(keysIn(typed.box));
            const QString shown = typed.box->currentText();
            QTest::keyClick(bar.window->windowHandle(), Qt::Key_A, Qt::ControlModifier);
            for (QChar c : typed.value)
                QTest::keyClick(bar.window->windowHandle(), c.toLatin1());
            ASSERT_NO_FATAL_FAILURE(leave(typed));
            if (!typed.byTab) {
                EXPECT_TRUE(keysIn(typed.other));
            }
            EXPECT_EQ(QApplication::focusWidget(), holder)
                << "the keys went to " << QApplication::focusWidget()->metaObject()->className();
            // Nothing applied: the words keep their size and face, and the
            // box shows again what it showed.
            QStringList changed;
            for (int at = 1; at <= words.size(); ++at) {
                QTextCursor one(bar.editor->document());
                one.setPosition(at);
                const QTextCharFormat format = one.charFormat();
                const QString face = format.fontFamilies().toStringList().value(0);
                if (format.fontPointSize() != 10 || face != QLatin1String("Arial"))
                    changed << QStringLiteral("%1: %2 %3")
                                   .arg(at)
                                   .arg(face)
                                   .arg(format.fontPointSize());
            }
            EXPECT_TRUE(changed.isEmpty()) << changed.join(u',').toStdString();
            EXPECT_EQ(bar.editor->toPlainText(), words);
            EXPECT_EQ(typed.box->currentText(), shown);
            // What is typed next goes where the keys are.
            if (holder != bar.editor) {
                for (QChar c : QStringLiteral("xy"))
                    QTest::keyClick(bar.window->windowHandle(), c.toLatin1());
                EXPECT_EQ(bar.editor->toPlainText(), words);
            }
        }

        // A size picked from the list is applied, and the text takes the keys.
        bar.window->activateWindow();
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return QApplication::activeWindow() == bar.window; }, 60000));
        rich->StreamInRtf(&rtf, false);
        rich->SetSel(0, 5);
        ASSERT_NO_FATAL_FAILURE(click(bar.size));
        QTest::keyClick(bar.window->windowHandle(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(bar.window->windowHandle(), '1');
        bar.size->showPopup();
        QAbstractItemView *list = bar.size->view();
        ASSERT_TRUE(QTest::qWaitFor([&] { return list->isVisible(); }, 60000));
        const QModelIndex eighteen =
            list->model()->index(bar.size->findText(QStringLiteral("18")), 0);
        list->scrollTo(eighteen);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualRect(eighteen).center());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !list->isVisible(); }, 60000));
        QTextCursor first(bar.editor->document());
        first.setPosition(1);
        EXPECT_EQ(first.charFormat().fontPointSize(), 18);
        EXPECT_EQ(QApplication::focusWidget(), bar.editor);
    }
    frame->DiscardEditedText();
}

// The bar shows what an undo or a redo of a format leaves at the caret,
// which stays where it was.
TEST_F(MemoFrameTest, TheFormatBarsFollowAnUndoAndARedoOfAFormat)
{
    for (const FormattedWindow &opened : FormattedWindows()) {
        SCOPED_TRACE(opened.name);
        WindowOpen w(this, opened);
        ASSERT_NE(w.window, nullptr);
        CRichEdit50Ctrl *editor = w.window->Editor();
        CCharFormatBar *bar = w.window->FormatBar();
        const QByteArray rtf = R"({\rtf1\ansi{\fonttbl{\f0 Arial;}}\f0\fs20 plain words})";
        editor->StreamInRtf(&rtf, false);
        editor->SetSel(0, 5);
        ASSERT_EQ(bar->SizeBox()->currentText(), QStringLiteral("10"));
        ASSERT_NO_FATAL_FAILURE(TypeIntoBox(w.window, bar->SizeBox(), QStringLiteral("18")));
        w.window->OnToolCommand(ID_FORMAT_BOLD);
        ASSERT_EQ(bar->SizeBox()->currentText(), QStringLiteral("18"));
        ASSERT_TRUE(bar->IsButtonChecked(ID_FORMAT_BOLD));

        editor->setFocus();
        QTest::keyClick(editor, Qt::Key_Z, Qt::ControlModifier);
        EXPECT_FALSE(bar->IsButtonChecked(ID_FORMAT_BOLD));
        EXPECT_EQ(bar->SizeBox()->currentText(), QStringLiteral("18"));
        QTest::keyClick(editor, Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(bar->SizeBox()->currentText(), QStringLiteral("10"));
        QTest::keyClick(editor, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        EXPECT_EQ(bar->SizeBox()->currentText(), QStringLiteral("18"));
        QTest::keyClick(editor, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        EXPECT_TRUE(bar->IsButtonChecked(ID_FORMAT_BOLD));
    }
}

// Ctrl+B, Ctrl+I and Ctrl+U work in the editor of the memo window and of the
// logbook as in the main window's text, each key once.
TEST_F(MemoFrameTest, TheCharacterFormatKeysWorkInTheEditorWindows)
{
    for (const FormattedWindow &opened : FormattedWindows()) {
        SCOPED_TRACE(opened.name);
        WindowOpen w(this, opened);
        ASSERT_NE(w.window, nullptr);
        w.window->AcceleratorKeys()->SetTable(ShippedKeyTable(1001));
        w.window->SetFormatKeys(ShippedKeyTable(128));
        CRichEdit50Ctrl *editor = w.window->Editor();
        CCharFormatBar *bar = w.window->FormatBar();
        const QByteArray rtf = R"({\rtf1\ansi{\fonttbl{\f0 Arial;}}\f0\fs20 plain words})";
        editor->StreamInRtf(&rtf, false);
        QApplication::setActiveWindow(w.window);
        editor->setFocus();
        editor->SetSel(6, 11);
        const struct {
            Qt::Key key;
            quint32 effect;
            int button;
        } keys[] = {{Qt::Key_B, CFE_BOLD, ID_FORMAT_BOLD},
                    {Qt::Key_I, CFE_ITALIC, ID_FORMAT_ITALIC},
                    {Qt::Key_U, CFE_UNDERLINE, ID_FORMAT_UNDERLINE}};
        for (const auto &k : keys) {
            SCOPED_TRACE(k.button);
            QTest::keyClick(editor, k.key, Qt::ControlModifier);
            EXPECT_TRUE(editor->GetSelCharFormat().effects & k.effect);
            EXPECT_TRUE(bar->IsButtonChecked(k.button));
            QTest::keyClick(editor, k.key, Qt::ControlModifier);
            EXPECT_FALSE(editor->GetSelCharFormat().effects & k.effect);
            EXPECT_FALSE(bar->IsButtonChecked(k.button));
        }
        EXPECT_EQ(editor->toPlainText(), QStringLiteral("plain words"));
    }
}

// The window's caption names the memo and what it belongs to, and follows
// the title as it is typed.
TEST_F(MemoFrameTest, CaptionShowsTheMemoTitleAndItsOwner)
{
    UseUiStrings({{CMemoDlg::IDS_CAPTION_FORMAT, QStringLiteral("%1 - %2")},
                  {CMemoDlg::IDS_UNTITLED, QStringLiteral("(untitled)")}});
    ASSERT_TRUE(frame->OpenMemo(memo1, false));
    CMemoDlg *memo = Memo();
    ASSERT_NE(memo, nullptr);
    const QString owner = memo->GetOwnerName().trimmed();
    EXPECT_TRUE(owner.contains(QStringLiteral("Interview"))) << qPrintable(owner);
    const QString stored = memo->TitleEdit()->text().trimmed();
    EXPECT_EQ(memo->windowTitle(),
              (stored.isEmpty() ? QStringLiteral("(untitled)") : stored) + " - " + owner);
    memo->TitleEdit()->selectAll();
    QTest::keyClicks(memo->TitleEdit(), QStringLiteral("Findings"));
    EXPECT_EQ(memo->windowTitle(), QStringLiteral("Findings - ") + owner);
    SetUiStringProvider({});
}

TEST_F(MemoFrameTest, KeyTableMovesBetweenFieldsWhileTheEditorKeepsItsKeys)
{
    ASSERT_TRUE(frame->OpenMemo(memo1, false));
    CMemoDlg *memo = Memo();
    memo->AcceleratorKeys()->SetTable(ShippedKeyTable(1001));
    // The frame may take the activation back once its own events are through.
    QCoreApplication::processEvents();
    memo->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(memo));
    QLineEdit *title = memo->TitleEdit();
    title->setFocus();
    title->clear();
    QTest::keyClicks(title, QStringLiteral("Heading"));
    EXPECT_EQ(title->text(), QStringLiteral("Heading"));
    title->selectAll();
    QTest::keyClick(title, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("Heading"));
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Tab}) {
        title->setFocus();
        QTest::keyClick(title, key);
        EXPECT_NE(QApplication::focusWidget(), title) << key;
        EXPECT_EQ(title->text(), QStringLiteral("Heading"));
    }

    // Enter and Tab in the editor stay in the text.
    memo->Editor()->setFocus();
    memo->Editor()->clear();
    QTest::keyClicks(memo->Editor(), QStringLiteral("one"));
    QTest::keyClick(memo->Editor(), Qt::Key_Return);
    QTest::keyClick(memo->Editor(), Qt::Key_Tab);
    QTest::keyClicks(memo->Editor(), QStringLiteral("two"));
    EXPECT_EQ(memo->Editor()->toPlainText(), QStringLiteral("one\n\ttwo"));
    EXPECT_EQ(QApplication::focusWidget(), memo->Editor());
    memo->Editor()->selectAll();
    QTest::keyClick(memo->Editor(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("one\n\ttwo"));

    // Esc still closes the window, from a field as from the editor.
    title->setFocus();
    QTest::keyClick(title, Qt::Key_Escape);
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(Memo(), nullptr);
}

TEST_F(MemoFrameTest, NewMemoIsStoredOnCloseAndReopensAsTyped)
{
    ASSERT_TRUE(frame->OpenMemo(memo1, true));
    CMemoDlg *memo = Memo();
    // Every tool bar button takes the clicks at its place: nothing lies over it.
    auto *bar = memo->findChild<QToolBar *>(QStringLiteral("memoToolBar"));
    ASSERT_NE(bar, nullptr);
    for (QAction *action : bar->actions()) {
        QWidget *button = bar->widgetForAction(action);
        if (action->isSeparator() || !button)
            continue;
        const QPoint center = button->mapTo(memo, button->rect().center());
        EXPECT_EQ(memo->childAt(center), button) << action->data().toInt();
    }
    memo->AddCode(codeA);
    // Bold red text typed into the memo.
    memo->Editor()->setFocus();
    QTest::keyClicks(memo->Editor(), QStringLiteral("Plain "));
    memo->OnToolCommand(ID_FORMAT_BOLD);
    memo->OnToolCommand(3002);
    const RichCharFormat typed = ParseTextFormat(TextFormatText(memo->Editor()->GetSelCharFormat()));
    QTest::keyClicks(memo->Editor(), QStringLiteral("loud"));
    CloseWindow(memo);
    EXPECT_EQ(Memo(), nullptr);
    MemoRow row = Stored(memo1);
    EXPECT_EQ(row.codewords, PackCodewords({codeA}));
    EXPECT_EQ(row.preview, QStringLiteral("Plain loud"));

    ASSERT_TRUE(frame->OpenMemo(memo1, false));
    memo = Memo();
    EXPECT_EQ(memo->Editor()->GetTextUnicode(), QStringLiteral("Plain loud"));
    // The text streamed in without a layout; the view lays it out again at
    // its own width.
    EXPECT_GT(memo->Editor()->document()->pageSize().width(), 0);
    EXPECT_GT(memo->Editor()->document()->documentLayout()->documentSize().height(), 0);
    memo->Editor()->SetSel(7, 9);
    const RichCharFormat shown = memo->Editor()->GetSelCharFormat();
    EXPECT_TRUE(shown.effects & CFE_BOLD);
    EXPECT_EQ(shown.textColor, GetMenuColor(3002));
    EXPECT_EQ(memo->CodeList()->Codes(), QList<int>{codeA});
    (void)typed;
}

// The session manager's save request leaves the memo window open with its
// memo: what is typed after it is stored at the window's close, at the next
// save and at the project's close, and is there when the project is opened
// again.
TEST_F(MemoFrameTest, WordsTypedAfterASessionSaveAreStored)
{
    const std::vector<WayToStore> stores = WaysToStore();
    for (const auto &s : stores) {
        SCOPED_TRACE(s.name);
        if (!doc->HasEngine())
            OpenProject();
        ASSERT_TRUE(frame->OpenMemo(memo1, false));
        CMemoDlg *memo = Memo();
        memo->Editor()->selectAll();
        QTest::keyClicks(memo->Editor(), QString::fromLatin1(s.name));
        ASSERT_TRUE(frame->SaveForSession([] { return true; }));
        EXPECT_EQ(memo->GetMemoId(), memo1);
        QTest::keyClicks(memo->Editor(), QStringLiteral(" later"));
        s.store();
        // Whatever did not store the words by now loses them.
        const MemoRow row = StoredAfterTheProjectCloses(memo1);
        EXPECT_EQ(row.preview, QString::fromLatin1(s.name) + QStringLiteral(" later"));
        EXPECT_TRUE(row.text.contains(" later"));
    }
}

// The browser moves a memo while its window is open: its icon dragged to
// another line, or words typed before it while the text is edited. The
// window stores its words wherever the memo stands by then, however they are
// stored, and the project opened again has the memo at its new place.
TEST_F(MemoFrameTest, AMemoMovedWhileItsWindowIsOpenKeepsItsNewPlace)
{
    const std::vector<WayToStore> stores = WaysToStore();
    frame->GetDocumentBrowser()->resize(500, 300);
    frame->GetDocumentBrowser()->show();
    for (const bool typedBefore : {false, true}) {
        for (const auto &s : stores) {
            SCOPED_TRACE(std::string(typedBefore ? "typed before, " : "dragged, ") + s.name);
            if (!doc->HasEngine())
                OpenProject();
            // The text as it was made, and the second memo at "beta".
            RowCursor row;
            ASSERT_TRUE(doc->m_store.ReadRow(TOPIC_TEXTS, textId, row, true));
            SetRowBlob(row, TEXT_FIELD_TEXT, QByteArray(TEXT_RTF));
            row.SetInt(TEXT_FIELD_SIZE, 32);
            ASSERT_TRUE(row.WriteRow(true, false));
            ASSERT_TRUE(doc->m_store.ReadRow(TOPIC_MEMOS, memo2, row, false));
            row.SetInt(MEMO_FIELD_POS, 6);
            row.SetInt(MEMO_FIELD_PARAGRAPH, 1);
            ASSERT_TRUE(row.WriteRow(false, false));
            doc->m_panes.NotifyObjectChanged(TOPIC_MEMOS, memo2);

            CDocumentBrowserWnd *browser = OpenInBrowser(*doc, *frame, textId);
            ASSERT_NE(browser, nullptr);
            ASSERT_TRUE(frame->OpenMemo(memo2, false));
            const QString words = QStringLiteral("Words ") + QString::fromLatin1(s.name);
            Memo()->Editor()->selectAll();
            QTest::keyClicks(Memo()->Editor(), words);

            int pos = 0, paragraph = 0;
            CBrowserEditCtrl *editor = browser->Editor();
            if (typedBefore) {
                frame->OnToggleEditMode();
                ASSERT_TRUE(browser->IsEditMode());
                editor->SetSel(0, 0);
                QTest::keyClicks(editor, QStringLiteral("So: "));
                frame->OnToggleEditMode();
                ASSERT_FALSE(browser->IsEditMode());
                pos = 10; // still before "beta"
                paragraph = 1;
            } else {
                const int line = editor->LineFromChar(20); // "Delta epsilon."
                browser->MoveMemoTo(browser->Marks().FindMemo(memo2),
                                    editor->PositionY(editor->LineIndex(line)) + 3);
                pos = editor->LineIndex(line);
                paragraph = 2;
            }
            ASSERT_NE(Stored(memo2).pos, 6);

            s.store();
            const MemoRow memo = StoredAfterTheProjectCloses(memo2);
            EXPECT_EQ(memo.preview, words);
            EXPECT_EQ(memo.pos, pos);
            EXPECT_EQ(memo.paragraph, paragraph);
            EXPECT_EQ(memo.textId, textId);
        }
    }
}

TEST_F(MemoFrameTest, SaveOnCloseFillsPreviewWithoutEdits)
{
    RowCursor cursor;
    ASSERT_TRUE(doc->m_store.ReadRow(TOPIC_MEMOS, memo1, cursor, true));
    SetRowBlob(cursor, MEMO_FIELD_RTF, QByteArray("{\\rtf1 Kept words}"));
    SetRowBlob(cursor, MEMO_FIELD_CODE_LIST, PackCodewords({codeA, 424242}) + QByteArray("\x01", 1));
    cursor.SetText(MEMO_FIELD_PREVIEW, QString());
    ASSERT_TRUE(cursor.WriteRow(true, true));
    ASSERT_TRUE(frame->OpenMemo(memo1, true));
    // The deleted code and the odd tail are left out of the list.
    EXPECT_EQ(Memo()->CodeList()->Codes(), QList<int>{codeA});
    CloseWindow(Memo());
    const MemoRow row = Stored(memo1);
    EXPECT_EQ(row.preview, QStringLiteral("Kept words"));
    EXPECT_EQ(row.codewords, PackCodewords({codeA}));
}

TEST_F(MemoFrameTest, SecondMemoSavesTheFirstInTheSameWindow)
{
    ASSERT_TRUE(frame->OpenMemo(memo1, false));
    CMemoDlg *memo = Memo();
    memo->TitleEdit()->setText(QStringLiteral("First"));
    ASSERT_TRUE(frame->OpenMemo(memo2, false));
    EXPECT_EQ(Memo(), memo);
    EXPECT_EQ(memo->GetMemoId(), memo2);
    EXPECT_EQ(Stored(memo1).title, QStringLiteral("First"));
    EXPECT_NE(memo->TitleEdit()->text(), QStringLiteral("First"));
    // A memo that cannot be read makes no window.
    CloseWindow(memo);
    EXPECT_FALSE(frame->OpenMemo(987654, false));
    EXPECT_EQ(Memo(), nullptr);
}

TEST_F(MemoFrameTest, DeletedMemoClosesUnwritten)
{
    ASSERT_TRUE(frame->OpenMemo(memo1, true));
    QPointer<CMemoDlg> memo = Memo();
    memo->TitleEdit()->setText(QStringLiteral("Never stored"));
    ASSERT_TRUE(doc->DeleteObject(TOPIC_MEMOS, memo1));
    QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(memo.isNull());
    RowCursor cursor;
    EXPECT_FALSE(doc->m_store.ReadRow(TOPIC_MEMOS, memo1, cursor, false));
}

TEST_F(MemoFrameTest, CodeListTakesOnlyCodesAndQuickListMayBeEmpty)
{
    ASSERT_TRUE(frame->OpenMemo(memo1, false));
    CMemoDlg *memo = Memo();
    QMimeData text, code, foreign;
    CDragObject(TOPIC_TEXTS, textId).WriteToMimeData(&text);
    CDragObject(TOPIC_CODEWORDS, codeA).WriteToMimeData(&code);
    foreign.setData(QString::fromLatin1(CDragObject::MIME_FORMAT), QByteArray("\x08\x00", 2));
    EXPECT_EQ(CMemoCodeList::DropEffectFor(&text), 0);
    EXPECT_EQ(CMemoCodeList::DropEffectFor(&code), 4);
    EXPECT_EQ(CMemoCodeList::DropEffectFor(&foreign), 0);

    QStringList told;
    memo->m_tell = [&](const QString &t) { told << t; };
    memo->m_quickCodes = [](QList<int> &, QStringList &) {};
    memo->OnToolCommand(ID_MEMO_ADD_CODE);
    EXPECT_EQ(told, QStringList{UiString(57744)});
    EXPECT_TRUE(memo->CodeList()->Codes().isEmpty());

    memo->m_quickCodes = [this](QList<int> &ids, QStringList &texts) {
        ids = {codeA, codeB};
        texts = {QStringLiteral("Alpha"), QStringLiteral("Beta")};
    };
    memo->m_chooseCode = [](const QStringList &, QPoint) { return 1; };
    memo->OnToolCommand(ID_MEMO_ADD_CODE);
    EXPECT_EQ(memo->CodeList()->Codes(), QList<int>{codeB});
    memo->CodeList()->topLevelItem(0)->setSelected(true);
    memo->OnToolCommand(ID_MEMO_REMOVE_CODES);
    EXPECT_TRUE(memo->CodeList()->Codes().isEmpty());
}

TEST_F(MemoFrameTest, DamagedMemoTextIsShownReadOnlyAndNotOverwritten)
{
    RowCursor cursor;
    ASSERT_TRUE(doc->m_store.ReadRow(TOPIC_MEMOS, memo1, cursor, true));
    static const char raw[] = "\x78\x9c\x01\x02 not rich text";
    const QByteArray damaged(raw, sizeof raw - 1);
    SetRowBlob(cursor, MEMO_FIELD_RTF, damaged);
    ASSERT_TRUE(cursor.WriteRow(true, true));
    ASSERT_TRUE(frame->OpenMemo(memo1, true));
    CMemoDlg *memo = Memo();
    EXPECT_TRUE(memo->IsReadOnly());
    CloseWindow(memo);
    EXPECT_EQ(Stored(memo1).text, damaged);
}

TEST_F(MemoFrameTest, ExportWritesHeaderAndTextAndReportsFailures)
{
    ASSERT_TRUE(frame->OpenMemo(memo1, false));
    CMemoDlg *memo = Memo();
    memo->TitleEdit()->setText(QStringLiteral("A/B"));
    memo->AddCode(codeA);
    const QString words = QStringLiteral("Body");
    memo->Editor()->SetTextUnicode(&words);
    QString proposed;
    const QString path = dir.filePath(QStringLiteral("memo.rtf"));
    memo->m_chooseExportPath = [&](const QString &p) {
        proposed = p;
        return path;
    };
    memo->OnToolCommand(ID_MEMO_SAVE_RTF);
    EXPECT_FALSE(proposed.contains(QLatin1Char('/')));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    CRichEdit50Ctrl back;
    const QByteArray rtf = file.readAll();
    back.StreamInRtf(&rtf, false);
    const QString text = back.GetTextUnicode().replace(QLatin1Char('\r'), QLatin1Char('\n'));
    EXPECT_TRUE(text.startsWith(QStringLiteral("A/B\n\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("Interview")));
    EXPECT_TRUE(text.contains(QStringLiteral("Alpha")));
    EXPECT_TRUE(text.endsWith(QStringLiteral("Body")));
    EXPECT_EQ(back.document()->firstBlock().blockFormat().alignment() & Qt::AlignHorizontal_Mask,
              Qt::AlignHCenter);

    QStringList told;
    memo->m_tell = [&](const QString &t) { told << t; };
    EXPECT_FALSE(memo->ExportRtf(dir.filePath(QStringLiteral("missing/dir/x.rtf"))));
    EXPECT_EQ(told.size(), 1);
}

// A memo with a table whose rows cross page breaks, printed from its window
// to a PDF file: every word of the table stands in the file's text once.
TEST_F(MemoFrameTest, PrintedMemoTableKeepsEveryWord)
{
    ASSERT_TRUE(frame->OpenMemo(memo1, false));
    int words = 0;
    QByteArray rtf = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 Notes.\\par ";
    for (int r = 0; r < 25; ++r) {
        rtf += "\\trowd\\cellx3000\\cellx6000 ";
        for (int c = 0; c < 2; ++c)
            rtf += "\\pard\\intbl " +
                   pdf_text::NumberedWords(words, r == 9 && c == 0 ? 900 : 20 + r % 7).toLatin1() +
                   "\\par " + pdf_text::NumberedWords(words, 5).toLatin1() + "\\cell ";
        rtf += "\\row ";
    }
    rtf += "}";
    Memo()->Editor()->StreamInRtf(&rtf, false);
    const QString pdf = dir.filePath(QStringLiteral("memo.pdf"));
    SetPrintDialogAnswer([&pdf](QPrintDialog &dialog) {
        dialog.printer()->setOutputFormat(QPrinter::PdfFormat);
        dialog.printer()->setOutputFileName(pdf);
        return true;
    });
    Memo()->OnToolCommand(ID_MEMO_PRINT);
    SetPrintDialogAnswer({});
    ASSERT_GT(pdf_text::PageTexts(pdf).size(), 2);
    const QStringList wrong = pdf_text::WrongWordCounts(pdf_text::NumberedWordCounts(pdf, words));
    EXPECT_TRUE(wrong.isEmpty()) << wrong.mid(0, 20).join(u' ').toStdString();
}

// "Save as RTF" of the memo window and the logbook, with the name typed
// without ".rtf": the file written is the one asked about.
TEST_F(MemoFrameTest, SaveAsRtfAsksBeforeReplacingTheFileItWrites)
{
    ASSERT_TRUE(frame->OpenMemo(memo1, false));
    frame->OpenLogbook();
    const std::map<QString, std::function<void()>> windows = {
        {"memo", [this] { Memo()->OnToolCommand(ID_MEMO_SAVE_RTF); }},
        {"logbook", [this] { Logbook()->OnToolCommand(ID_MEMO_SAVE_RTF); }},
    };
    UseUiStrings({{142001, QStringLiteral("REPLACE %s")}});
    QString typed;
    int dialogs = 0;
    // The dialog back after a No to replacing is cancelled.
    SetFilePromptAnswer([&](const FilePrompt &) {
        return dialogs++ > 0 ? QStringList() : QStringList{typed};
    });
    for (const auto &[window, save] : windows) {
        SCOPED_TRACE(window.toStdString());
        // An existing file: asked, and the answer No keeps it.
        const QString existing = dir.filePath(window + QStringLiteral("-notes.rtf"));
        WriteFile(existing, "old");
        typed = existing.chopped(4);
        frame->messages.clear();
        dialogs = 0;
        save();
        EXPECT_EQ(frame->messages, QStringList{QStringLiteral("REPLACE ") + QDir::toNativeSeparators(existing)});
        EXPECT_EQ(ReadFile(existing), "old");
        EXPECT_FALSE(QFileInfo::exists(typed));
        // A new name gets the suffix without a question.
        typed = dir.filePath(window + QStringLiteral("-fresh"));
        frame->messages.clear();
        dialogs = 0;
        save();
        EXPECT_TRUE(frame->messages.isEmpty()) << frame->messages.join(QStringLiteral(" | ")).toStdString();
        EXPECT_TRUE(ReadFile(typed + QStringLiteral(".rtf")).startsWith("{\\rtf"));
    }
    SetFilePromptAnswer({});
    SetUiStringProvider({});
}

namespace
{
// While one lives the interface speaks English and the user's dates are
// German; `German` is false when that locale is not installed.
class CEnglishOnGermanDates
{
public:
    CEnglishOnGermanDates()
        : m_before(std::setlocale(LC_TIME, nullptr)),
          m_german(std::setlocale(LC_TIME, "de_DE.UTF-8") != nullptr)
    {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }
    ~CEnglishOnGermanDates()
    {
        std::setlocale(LC_TIME, m_before.constData());
        QLocale::setDefault(m_interface);
    }
    bool German() const { return m_german; }

private:
    const QLocale m_interface;
    const QByteArray m_before;
    const bool m_german;
};
} // namespace

// An English interface under German settings: the entry is dated the German way.
TEST_F(MemoFrameTest, ANewLogbookEntryIsDatedInTheUsersOwnLocale)
{
    std::optional<CEnglishOnGermanDates> locales(std::in_place);
    if (!locales->German())
        GTEST_SKIP() << "de_DE.UTF-8 is not installed";
    frame->OpenLogbook();
    CLogbookDlg *log = Logbook();
    ASSERT_NE(log, nullptr);
    log->SetUserName(QStringLiteral("ann"));
    log->OnToolCommand(ID_LOG_NEW_ENTRY);
    const QString heading = log->Editor()->GetTextUnicode().section(QLatin1Char('\r'), 0, 0).section(
        QLatin1Char('\n'), 0, 0);
    locales.reset();
    const QRegularExpression german(QStringLiteral("^\\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d ann$"));
    EXPECT_TRUE(german.match(heading).hasMatch()) << heading.toStdString();
    EXPECT_TRUE(heading.contains(QString::number(QDate::currentDate().year()))) << heading.toStdString();
    CloseWindow(log);
}

// The same for the memo's date stamp, put in from its format bar's button.
TEST_F(MemoFrameTest, TheMemosDateStampIsInTheUsersOwnLocale)
{
    std::optional<CEnglishOnGermanDates> locales(std::in_place);
    if (!locales->German())
        GTEST_SKIP() << "de_DE.UTF-8 is not installed";
    ASSERT_TRUE(frame->OpenMemo(memo1, false));
    CMemoDlg *memo = Memo();
    ASSERT_NE(memo, nullptr);
    memo->Editor()->clear();
    QAction *stamp = memo->FormatBar()->ButtonAction(ID_FORMAT_DATE_STAMP);
    ASSERT_NE(stamp, nullptr);
    stamp->trigger();
    const QString text = memo->Editor()->GetTextUnicode();
    locales.reset();
    const QRegularExpression german(QStringLiteral("^\\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d$"));
    EXPECT_TRUE(german.match(text).hasMatch()) << text.toStdString();
    EXPECT_TRUE(text.contains(QString::number(QDate::currentDate().year()))) << text.toStdString();
}

// An English interface under German settings: the memo and the logbook print
// head their pages with today's date the German way, as every print does, and
// the memo's own date line in the print says it the same way.
TEST_F(MemoFrameTest, MemoAndLogbookPrintsAreDatedInTheUsersOwnLocale)
{
    std::optional<CEnglishOnGermanDates> locales(std::in_place);
    if (!locales->German())
        GTEST_SKIP() << "de_DE.UTF-8 is not installed";
    ASSERT_TRUE(frame->OpenMemo(memo1, false));
    frame->OpenLogbook();
    ASSERT_NE(Logbook(), nullptr);
    QByteArray notes = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 Notes.}";
    Logbook()->Editor()->StreamInRtf(&notes, false);
    QString pdf;
    SetPrintDialogAnswer([&pdf](QPrintDialog &dialog) {
        dialog.printer()->setOutputFormat(QPrinter::PdfFormat);
        dialog.printer()->setOutputFileName(pdf);
        return true;
    });
    const struct {
        const char *window;
        int todays; // the page's header, and the memo's own date line
    } cases[] = {{"memo", 2}, {"logbook", 1}};
    QStringList printed;
    for (const auto &c : cases) {
        pdf = dir.filePath(QLatin1String(c.window) + QStringLiteral(".pdf"));
        if (QLatin1String(c.window) == QLatin1String("memo"))
            Memo()->OnToolCommand(ID_MEMO_PRINT);
        else
            Logbook()->OnToolCommand(ID_MEMO_PRINT);
        printed << pdf_text::PageTexts(pdf).value(0);
    }
    SetPrintDialogAnswer({});
    const QString today = QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy"));
    locales.reset();
    const QRegularExpression englishDate(QStringLiteral("\\d+/\\d+/\\d+"));
    for (int i = 0; i < int(std::size(cases)); ++i) {
        SCOPED_TRACE(cases[i].window);
        EXPECT_EQ(printed[i].count(today), cases[i].todays) << printed[i].toStdString();
        EXPECT_FALSE(englishDate.match(printed[i]).hasMatch()) << printed[i].toStdString();
    }
}

TEST_F(MemoFrameTest, LogbookEntriesSurviveClosingTheProject)
{
    frame->OpenLogbook();
    CLogbookDlg *log = Logbook();
    ASSERT_NE(log, nullptr);
    // Closing without a change stores nothing.
    CloseWindow(log);
    QByteArray stored;
    ASSERT_TRUE(doc->GetSetupData(QStringLiteral("LOG"), stored));
    EXPECT_TRUE(stored.isEmpty());

    frame->OpenLogbook();
    log = Logbook();
    int n = 0;
    log->m_now = [&n] { return QStringLiteral("day%1").arg(++n); };
    log->SetUserName(QStringLiteral("ann"));
    log->OnToolCommand(ID_LOG_NEW_ENTRY);
    QTest::keyClicks(log->Editor(), QStringLiteral("first"));
    log->OnToolCommand(ID_LOG_NEW_ENTRY);
    QTest::keyClicks(log->Editor(), QStringLiteral("second"));
    // What is typed under the bold heading is plain.
    log->Editor()->SetSel(log->Editor()->GetTextUnicode().indexOf(QLatin1String("second")) + 1,
                          log->Editor()->GetTextUnicode().indexOf(QLatin1String("second")) + 2);
    EXPECT_FALSE(log->Editor()->GetSelCharFormat().effects & CFE_BOLD);
    frame->CloseProject();
    EXPECT_EQ(Logbook(), nullptr);

    // What the project file holds now.
    ASSERT_TRUE(doc->GetSetupData(QStringLiteral("LOG"), stored));
    CRichEdit50Ctrl back;
    back.StreamInRtf(&stored, false);
    EXPECT_EQ(back.GetTextUnicode().replace(QLatin1Char('\r'), QLatin1Char('\n')),
              QStringLiteral("day2 ann\nsecond\n\nday1 ann\nfirst\n\n"));
}

TEST_F(MemoFrameTest, LogbookExportKeepsSelectionAndDamagedLogIsReadOnly)
{
    frame->OpenLogbook();
    CLogbookDlg *log = Logbook();
    QString many;
    for (int i = 0; i < 200; ++i)
        many += QStringLiteral("line %1\n").arg(i);
    log->Editor()->SetTextUnicode(&many);
    log->Editor()->SetSel(500, 510);
    const QString path = dir.filePath(QStringLiteral("log.rtf"));
    log->m_chooseExportPath = [&] { return path; };
    log->OnToolCommand(ID_MEMO_SAVE_RTF);
    int s = 0, e = 0;
    log->Editor()->GetSel(s, e);
    EXPECT_EQ(s, 500);
    EXPECT_EQ(e, 510);
    EXPECT_TRUE(QFile::exists(path));
    CloseWindow(log);

    QByteArray damaged("garbage that is no logbook");
    ASSERT_TRUE(doc->SetSetupData(QStringLiteral("LOG"), damaged));
    frame->OpenLogbook();
    log = Logbook();
    QStringList told;
    log->m_tell = [&](const QString &t) { told << t; };
    ASSERT_NE(log, nullptr);
    EXPECT_TRUE(log->IsReadOnly());
}

TEST_F(MemoFrameTest, PreferencesApplyWeightBackupAndProfile)
{
    CPreferencesDlg dialog;
    dialog.m_nDefaultWeight = 250;
    dialog.m_backupDir = QStringLiteral("  ") + dir.path() + QStringLiteral("//  ");
    dialog.m_bTreeLeft = false;
    frame->ApplyPreferences(dialog);
    EXPECT_EQ(doc->m_options.m_nDefaultWeight, 100);
    EXPECT_EQ(g_backupDir, dir.path());
    EXPECT_EQ(profile.GetInt(QStringLiteral("MainWindow"), QStringLiteral("TreeLeft"), 1), 0);
    EXPECT_TRUE(frame->messages.isEmpty());
    dialog.m_backupDir = dir.filePath(QStringLiteral("nope"));
    frame->ApplyPreferences(dialog);
    EXPECT_EQ(frame->messages.size(), 1);
    // Too short to be a folder: stored empty, and nothing to complain about.
    dialog.m_backupDir = QStringLiteral(" ab/ ");
    frame->ApplyPreferences(dialog);
    EXPECT_EQ(g_backupDir, QString());
    EXPECT_EQ(profile.GetString(QStringLiteral("MainWindow"), QStringLiteral("BackUpExtDir")), QString());
    EXPECT_EQ(frame->messages.size(), 1);
    g_backupDir.clear();
}

TEST_F(MemoFrameTest, HidingCodeCountsTakesEffectWhenThePreferencesClose)
{
    auto *tree = dynamic_cast<CCodeTreeWnd *>(frame->GetPane(IDC_CODE_TREE_PANE));
    ASSERT_NE(tree, nullptr);
    auto *header = tree->findChild<CCodeTreeHeader *>();
    ASSERT_NE(header, nullptr);
    ASSERT_FALSE(g_uiFlags[0]);
    const int count = header->ColumnWidth(CCodeTreeHeader::COUNT_COLUMN);
    const int name = header->ColumnWidth(CCodeTreeHeader::NAME_COLUMN);
    ASSERT_GT(count, 0);

    CPreferencesDlg dialog;
    dialog.m_nDefaultWeight = doc->m_options.m_nDefaultWeight;
    dialog.m_bHideCodeCounts = true;
    frame->ApplyPreferences(dialog);
    EXPECT_EQ(header->ColumnWidth(CCodeTreeHeader::COUNT_COLUMN), 0);
    EXPECT_GT(header->ColumnWidth(CCodeTreeHeader::NAME_COLUMN), name);

    dialog.m_bHideCodeCounts = false;
    frame->ApplyPreferences(dialog);
    EXPECT_EQ(header->ColumnWidth(CCodeTreeHeader::COUNT_COLUMN), count);
    EXPECT_EQ(header->ColumnWidth(CCodeTreeHeader::NAME_COLUMN), name);
    g_uiFlags[0] = false;
}
} // namespace

TEST(OptionsDialogs, ProjectOptionsKeepEditsOnCancelAndRefuseBadCounts)
{
    CProjectOptionsDlg dialog;
    QStringList told;
    dialog.m_tell = [&](const QString &t) { told << t; };
    dialog.m_nChoice = 1;
    dialog.m_nBefore = 2;
    dialog.m_nAfter = 3;
    dialog.show();
    EXPECT_FALSE(dialog.ParagraphControlsEnabled());
    dialog.Radio(2)->click();
    EXPECT_TRUE(dialog.ParagraphControlsEnabled());
    dialog.BeforeEdit()->setText(QStringLiteral("150"));
    dialog.accept();
    EXPECT_TRUE(dialog.isVisible()); // kept open
    EXPECT_EQ(told.size(), 1);
    EXPECT_EQ(dialog.m_nBefore, 2);
    dialog.BeforeEdit()->setText(QStringLiteral("x"));
    dialog.AfterEdit()->setText(QStringLiteral("7"));
    dialog.reject();
    EXPECT_EQ(dialog.m_nChoice, 2); // Cancel keeps the choice
    EXPECT_EQ(dialog.m_nAfter, 7);
    EXPECT_EQ(dialog.m_nBefore, 2); // the bad count is not taken
    EXPECT_EQ(told.size(), 2);
}

TEST(OptionsDialogs, PreferencesClampTheWeightAndCancelChangesNothing)
{
    CPreferencesDlg dialog;
    dialog.m_nDefaultWeight = 5;
    dialog.show();
    dialog.WeightEdit()->setText(QStringLiteral("-3"));
    dialog.ClampWeight();
    EXPECT_EQ(dialog.WeightEdit()->text(), QStringLiteral("0"));
    dialog.WeightEdit()->setText(QStringLiteral("250"));
    dialog.reject();
    EXPECT_EQ(dialog.m_nDefaultWeight, 5);
    dialog.show();
    dialog.accept(); // Enter without leaving the field
    EXPECT_EQ(dialog.m_nDefaultWeight, 100);
}

// The number fields with a range have arrows that step within it; the backup
// folder's field is wide enough to read a path.
TEST(OptionsDialogs, NumberFieldsStepWithinTheirRange)
{
    CPreferencesDlg preferences;
    preferences.m_nDefaultWeight = 99;
    preferences.m_backupDir = QStringLiteral("/home/user/backups/projects");
    preferences.show();
    QLineEdit *backup = preferences.findChild<QLineEdit *>(QStringLiteral("backup"));
    ASSERT_NE(backup, nullptr);
    EXPECT_GE(backup->width(), backup->fontMetrics().horizontalAdvance(preferences.m_backupDir));

    CProjectOptionsDlg options;
    options.m_nChoice = 2;
    options.show();
    QApplication::processEvents(); // controls made while opening show once the events are through
    struct Case {
        QLineEdit *edit;
        const char *start;
        int steps;
        const char *after;
    } cases[] = {
        {preferences.WeightEdit(), "99", 3, "100"}, {preferences.WeightEdit(), "1", -4, "0"},
        {preferences.WeightEdit(), "x", 2, "2"},    {options.BeforeEdit(), "0", -1, "0"},
        {options.AfterEdit(), "98", 5, "100"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.start);
        CSpinButton *spin = nullptr;
        for (CSpinButton *s : c.edit->window()->findChildren<CSpinButton *>())
            if (s->Buddy() == c.edit)
                spin = s;
        ASSERT_NE(spin, nullptr);
        EXPECT_TRUE(spin->isVisible());
        c.edit->setText(QString::fromLatin1(c.start));
        for (int i = 0; i < std::abs(c.steps); ++i)
            QTest::keyClick(c.edit, c.steps > 0 ? Qt::Key_Up : Qt::Key_Down);
        EXPECT_EQ(c.edit->text(), QString::fromLatin1(c.after));
    }
    // The arrows follow the paragraph fields when those are switched off.
    options.Radio(0)->click();
    for (CSpinButton *s : options.findChildren<CSpinButton *>())
        EXPECT_FALSE(s->isEnabled());
}
