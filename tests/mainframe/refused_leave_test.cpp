// Leaving edit mode when the project file refuses the edited text: the user
// hears which text and why, Ctrl+E leaves edit mode once the file takes it,
// the question before the words are given up says what the project holds of
// them, and a text opened after they are given up carries the open mark
// where the browser shows it.

#include "browser_edit_support.h"
#include "frame_fixture.h"
#include "text_in_browser.h"

#include "data/object_fields.h"
#include "data/object_rows.h"
#include "data/plain_text_cache.h"
#include "data/row_cursor.h"
#include "data/topic_ids.h"
#include "data/variable_list.h"
#include "panes/browser_edit_ctrl.h"
#include "panes/browser_edit_source.h"
#include "panes/document_browser_wnd.h"
#include "platform/ui_strings.h"
#include "shell/string_database.h"
#include "support/full_disk_vfs.h"

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QResource>
#include <QTest>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <functional>

namespace
{
// "Alpha beta gamma." / "Delta epsilon." / "Zeta."
const char TEXT_RTF[] = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 "
                        "Alpha beta gamma.\\par Delta epsilon.\\par Zeta.}";
const char OTHER_RTF[] = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 Other words.}";

const QString BUNDLE = QStringLiteral(TALVER_BIN_DIR "/tl2007eng.rcc");

constexpr int IDS_EDITED_TEXT_KEPT = 142200;
constexpr int IDS_EDITED_TEXT_KEPT_NOT_FOR_ROOM = 180200;
constexpr int IDS_CLOSE_UNSAVED_TEXT = 142620;
constexpr int IDS_CLOSE_PARTLY_SAVED_TEXT = 180201;
constexpr int IDS_CLOSE_CHOICES_MAKE_ROOM = 180202;
constexpr int IDS_TEXT_NOT_OPENED = 180204;
constexpr int ID_CODE_WITH_THIS_CODE = 20061;

// The frame with real message boxes where the test asks for them.
class BoxFrame : public CTestFrame
{
public:
    using CTestFrame::CTestFrame;
    bool realBoxes = false;
    int ShowMessage(const QString &text, const QString &caption, unsigned style) override
    {
        if (!realBoxes)
            return CTestFrame::ShowMessage(text, caption, style);
        messages << text;
        return CMainFrame::ShowMessage(text, caption, style);
    }
};

class RefusedLeaveTest : public FrameTest
{
protected:
    void SetUp() override
    {
        full_disk::Install();
        FrameTest::SetUp();
        // The texts as the user reads them.
        ASSERT_TRUE(strings.Open(QStringLiteral(TALVER_BIN_DIR "/TALver2007.str"), 1));
        strings.InstallAsUiStringProvider();
        // The English keys of the main window.
        ASSERT_TRUE(QResource::registerResource(BUNDLE, QStringLiteral("/lang")));
        frame = std::make_unique<BoxFrame>(doc.get(), &profile, false);
        f = static_cast<BoxFrame *>(frame.get());
        f->show();
        QApplication::processEvents();
        textId = OpenProjectWithText(*doc, ProjectPath(), TEXT_RTF, 38);
        ASSERT_GT(textId, 0);
        otherId = doc->NewText(doc->m_store.GetLinkedKey(TOPIC_TEXTS, textId, TOPIC_TEXTGROUPS),
                               QStringLiteral("Other"));
        RowCursor row;
        ASSERT_TRUE(doc->m_store.ReadRow(TOPIC_TEXTS, otherId, row, true));
        SetRowBlob(row, TEXT_FIELD_TEXT, OTHER_RTF);
        row.SetInt(TEXT_FIELD_SIZE, 12);
        ASSERT_TRUE(row.WriteRow(true, false));
        code = doc->NewCode(0, QStringLiteral("Found"), 0x0000FF);
        browser = EditInBrowser(*doc, *f, textId);
        ASSERT_NE(browser, nullptr);
        editor = browser->Editor();
        Type(0, QStringLiteral("XX"));
    }
    void TearDown() override
    {
        full_disk::SetFull(false);
        full_disk::FailWritesWith(0);
        f = nullptr;
        FrameTest::TearDown();
        QResource::unregisterResource(BUNDLE, QStringLiteral("/lang"));
        SetUiStringProvider({});
    }

    void Type(int at, const QString &words)
    {
        editor->SetSel(at, at);
        QTest::keyClicks(editor, words);
        QApplication::processEvents();
    }

    // A string of the refused text with its name, the project and the reason.
    QString Refusal(int format, const QString &reason) const
    {
        return UiFormat(UiString(format), {QStringLiteral("Interview"),
                                           QDir::toNativeSeparators(ProjectPath()), reason});
    }
    static QString NoRoom() { return QStringLiteral("database or disk is full"); }

    bool IsOpenMarked(int text)
    {
        RowCursor row;
        return doc->m_store.ReadRow(TOPIC_TEXTS, text, row, false) &&
               (row.GetInt(TEXT_FIELD_STATE) & TEXT_STATE_OPEN);
    }
    QString StoredStart()
    {
        doc->DropPlainText(textId);
        const auto plain = doc->GetPlainTextCache().Get(textId);
        return plain ? plain->text.left(12) : QString();
    }

    CStringDatabase strings;
    BoxFrame *f = nullptr;
    CDocumentBrowserWnd *browser = nullptr;
    CBrowserEditCtrl *editor = nullptr;
    int textId = 0, otherId = 0, code = 0;
};

// Ctrl+E pressed in the text, refused on a full disk, the message box
// answered with Return: the next Ctrl+E, with room again, leaves edit mode
// and stores the words, as the tool bar button does.
TEST_F(RefusedLeaveTest, CtrlELeavesEditModeAfterARefusal)
{
    f->realBoxes = true;
    f->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(f));
    // The commands' state as the idle program keeps it.
    f->Commands()->UpdateAll();
    editor->setFocus();
    // The user reads the box and presses Return.
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&answer] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            answer.stop();
            QTest::keyClick(box, Qt::Key_Return);
        }
    });
    answer.start(10);
    {
        full_disk::CScope full;
        QTest::keyClick(editor, Qt::Key_E, Qt::ControlModifier);
    }
    ASSERT_EQ(f->messages.size(), 1);
    ASSERT_TRUE(browser->IsEditMode());
    ASSERT_TRUE(QTest::qWaitFor([] { return !QApplication::activeModalWidget(); }));

    const int caret = editor->textCursor().position();
    // The user goes on once the box is gone and the window is back in
    // front, or after a while.
    QTest::qWaitFor([this] { return QApplication::activeWindow() == f; }, 5000);
    QTest::keyClick(editor, Qt::Key_E, Qt::ControlModifier);
    EXPECT_TRUE(QTest::qWaitFor([this] { return !browser->IsEditMode(); }, 5000));
    EXPECT_EQ(editor->textCursor().position(), caret);
    EXPECT_EQ(StoredStart().toStdString(), "XXAlpha beta");
    EXPECT_EQ(f->messages.size(), 1);
}

// The message names the text, the project and what refused the words, and
// asks for room on the disk only where room was wanting.
TEST_F(RefusedLeaveTest, TheRefusalNamesTheTextAndWhatRefusedIt)
{
    const struct {
        const char *name;
        std::function<void(bool)> refuse;
        QString reason;
        int kept;
    } cases[] = {
        {"full disk", [](bool on) { full_disk::SetFull(on); }, NoRoom(), IDS_EDITED_TEXT_KEPT},
        {"read-only file system", [](bool on) { full_disk::FailWritesWith(on ? EROFS : 0); },
         QString::fromLocal8Bit(std::strerror(EROFS)), IDS_EDITED_TEXT_KEPT_NOT_FOR_ROOM},
        {"failing disk", [](bool on) { full_disk::FailWritesWith(on ? EIO : 0); },
         QStringLiteral("disk I/O error"), IDS_EDITED_TEXT_KEPT_NOT_FOR_ROOM},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        f->messages.clear();
        c.refuse(true);
        f->OnToggleEditMode();
        c.refuse(false);
        ASSERT_TRUE(browser->IsEditMode());
        EXPECT_EQ(f->messages, QStringList{Refusal(STR_EDITED_TEXT_NOT_SAVED, c.reason) +
                                           QStringLiteral("\n\n") + UiString(c.kept)});
    }
    f->OnToggleEditMode();
    EXPECT_FALSE(browser->IsEditMode());
    EXPECT_EQ(StoredStart().toStdString(), "XXAlpha beta");
}

// The question before the words are given up says what the project holds:
// nothing of the edit yet, or the text as it was stored for a coding made
// among the typed words. Given up, the project holds just that.
TEST_F(RefusedLeaveTest, TheQuestionSaysWhatTheProjectHolds)
{
    for (const bool codedAmongThem : {false, true}) {
        SCOPED_TRACE(codedAmongThem ? "coded among the typed words" : "only typed");
        if (codedAmongThem) {
            // "XXAlpha" coded: the words typed so far are stored first.
            editor->SetSel(0, 7);
            f->SetCommandContext(TOPIC_CODEWORDS, code, QPoint(), 0);
            ASSERT_TRUE(f->RunCommand(ID_CODE_WITH_THIS_CODE));
            Type(0, QStringLiteral("YY"));
        }
        {
            full_disk::CScope full;
            f->OnToggleEditMode();
        }
        ASSERT_TRUE(browser->IsEditMode());
        f->messages.clear();
        f->messageAnswers = {ANSWER_NO};
        {
            full_disk::CScope full;
            ASSERT_TRUE(f->ReleaseEditedText());
        }
        const int head = codedAmongThem ? IDS_CLOSE_PARTLY_SAVED_TEXT : IDS_CLOSE_UNSAVED_TEXT;
        EXPECT_EQ(f->messages, QStringList{Refusal(head, NoRoom()) + QStringLiteral("\n\n") +
                                           UiString(IDS_CLOSE_CHOICES_MAKE_ROOM)});
        EXPECT_FALSE(browser->IsEditMode());
        EXPECT_EQ(StoredStart().toStdString(), codedAmongThem ? "XXAlpha beta" : "Alpha beta g");
        if (!codedAmongThem) {
            ASSERT_TRUE(f->EnterEditMode());
            Type(0, QStringLiteral("XX"));
        }
    }
}

// Another text opened from the tree while the disk is full, the typed words
// given up: the file cannot record the other text as open, so the text
// opened before stays open, with its mark, as stored; the user hears why.
TEST_F(RefusedLeaveTest, AGivenUpTextKeepsTheOpenMarkWhereTheBrowserShowsIt)
{
    {
        full_disk::CScope full;
        f->OnToggleEditMode();
        f->messages.clear();
        f->messageAnswers = {ANSWER_NO};
        OpenInBrowser(*doc, *f, otherId);
    }
    ASSERT_EQ(f->messages.size(), 2);
    EXPECT_EQ(f->messages[1].toStdString(),
              UiFormat(UiString(IDS_TEXT_NOT_OPENED),
                       {QStringLiteral("Other"), QDir::toNativeSeparators(ProjectPath()), NoRoom()})
                  .toStdString());
    EXPECT_FALSE(browser->IsEditMode());
    EXPECT_EQ(browser->GetOpenTextId(), textId);
    EXPECT_EQ(doc->m_nOpenTextId, textId);
    EXPECT_TRUE(EditorText(editor).startsWith(QStringLiteral("Alpha beta")));
    EXPECT_TRUE(IsOpenMarked(textId));
    EXPECT_FALSE(IsOpenMarked(otherId));

    // With room the other text opens, and the mark goes with it.
    f->messages.clear();
    ASSERT_NE(OpenInBrowser(*doc, *f, otherId), nullptr);
    EXPECT_EQ(f->messages, QStringList());
    EXPECT_FALSE(IsOpenMarked(textId));
    EXPECT_TRUE(IsOpenMarked(otherId));
}

} // namespace
