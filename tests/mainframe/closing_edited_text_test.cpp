// Closing anything that holds a text whose edited words the disk refused:
// the program, its exit command, the project, another project opened, the
// text's window and the session's end all ask the same question once, and
// keeping the words keeps everything open.

#include "browser_edit_support.h"
#include "frame_fixture.h"
#include "text_in_browser.h"

#include "data/coding_fields.h"
#include "data/object_fields.h"
#include "data/object_rows.h"
#include "data/pane_records.h"
#include "data/project_settings.h"
#include "data/row_cursor.h"
#include "data/topic_ids.h"
#include "panes/base_view.h"
#include "panes/browser_edit_ctrl.h"
#include "panes/document_browser_wnd.h"
#include "platform/sql_database.h"
#include "platform/ui_strings.h"
#include "shell/string_database.h"
#include "support/full_disk_vfs.h"
#include "ui/control_id.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QTest>

#include <functional>
#include <map>

namespace
{
// "Alpha beta gamma." / "Delta epsilon." / "Zeta."
const char TEXT_RTF[] = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 "
                        "Alpha beta gamma.\\par Delta epsilon.\\par Zeta.}";
const QString PLAIN = QStringLiteral("Alpha beta gamma.\u2029Delta epsilon.\u2029Zeta.");

constexpr int QUESTION = 142620;
constexpr int CHOICES_MAKE_ROOM = 180202;
constexpr int ID_APP_EXIT = 57665;
constexpr int ID_OPEN_PROJECT = 32783;
constexpr int ID_VIEW_BROWSER = 32769;
constexpr int CLOSE_BUTTON_ID = 1;

// The frame with the questions it asks answered by the test, in order.
class AnsweringFrame : public CTestFrame
{
public:
    using CTestFrame::CTestFrame;
    std::deque<std::function<int()>> answers;
    int ShowMessage(const QString &text, const QString &caption, unsigned style) override
    {
        CTestFrame::ShowMessage(text, caption, style);
        if (answers.empty())
            return DefaultMessageAnswer(style);
        const auto answer = answers.front();
        answers.pop_front();
        return answer();
    }
};

class ClosingEditedTextTest;

// One way of closing; true when it went through.
struct ClosePath
{
    const char *name;
    std::function<bool(ClosingEditedTextTest &)> close;
};

void PrintTo(const ClosePath &path, std::ostream *out)
{
    *out << path.name;
}

class ClosingEditedTextTest : public FrameTest, public ::testing::WithParamInterface<ClosePath>
{
protected:
    void SetUp() override
    {
        full_disk::Install();
        FrameTest::SetUp();
        // The question as the user reads it.
        ASSERT_TRUE(strings.Open(QStringLiteral(TALVER_BIN_DIR "/TALver2007.str"), 1));
        strings.InstallAsUiStringProvider();
        ASSERT_TRUE(UiString(QUESTION).startsWith(
            QStringLiteral("The edited text \"%s\" could not be saved")));
        g_colorCodingsFilter.clear();
        otherProject = MakeProjectFile(QStringLiteral("other.tl3"));
        frame = std::make_unique<AnsweringFrame>(doc.get(), &profile, false);
        f = static_cast<AnsweringFrame *>(frame.get());
        f->show();
        QApplication::processEvents();
        textId = OpenProjectWithText(*doc, ProjectPath(), TEXT_RTF, int(PLAIN.size()));
        ASSERT_GT(textId, 0);
        for (const char *word : {"beta", "Delta epsilon.", "Zeta"})
            Code(QString::fromUtf8(word));
        storedRtf = StoredRtf();

        browser = OpenInBrowser(*doc, *f, textId);
        ASSERT_NE(browser, nullptr);
        // A tool window open beside the text: a close that is called off
        // leaves it as it was.
        toolWindow = new QWidget;
        f->SetToolWindow(TOOL_CODING_QUERY, toolWindow);

        // Words typed at the start; leaving edit mode on a full disk is
        // refused and says so once.
        f->OnToggleEditMode();
        ASSERT_TRUE(browser->IsEditMode());
        browser->Editor()->SetSel(0, 0);
        QTest::keyClicks(browser->Editor(), QStringLiteral("XX"));
        // The log is written back, as after the user's next pause, before
        // the disk fills: the closes below meet no write-back of earlier work.
        ASSERT_EQ(doc->GetEngine()->GetDatabase()->WriteBackNow(), CSqlDatabase::WriteBack::Done);
        {
            full_disk::CScope full;
            f->OnToggleEditMode();
        }
        ASSERT_TRUE(browser->IsEditMode());
        ASSERT_EQ(f->messages.size(), 1);
        f->messages.clear();
    }

    void TearDown() override
    {
        f = nullptr;
        FrameTest::TearDown();
        SetUiStringProvider({});
    }

    void Code(const QString &words)
    {
        CodingRow coding;
        coding.preview = words;
        coding.textId = textId;
        coding.codeId = doc->NewCode(0, words, 0x0000FF);
        coding.startChar = PLAIN.indexOf(words);
        coding.finishChar = coding.startChar + words.size();
        int action = 0;
        doc->InsertCoding(coding, action);
    }

    QByteArray StoredRtf()
    {
        RowCursor row;
        return doc->m_store.ReadRow(TOPIC_TEXTS, textId, row, true)
                   ? GetRowBlob(row, TEXT_FIELD_TEXT)
                   : QByteArray();
    }

    QString EditedText() const { return EditorText(browser->Editor()); }

    // The question as the user reads it: the text, the project and the full
    // disk named, none of the typed words stored.
    QString Question() const
    {
        return UiFormat(UiString(QUESTION),
                        {QStringLiteral("Interview"), QDir::toNativeSeparators(ProjectPath()),
                         QStringLiteral("database or disk is full")}) +
               QStringLiteral("\n\n") + UiString(CHOICES_MAKE_ROOM);
    }

    // Closes by the path under test with the disk full, answering in turn.
    bool CloseOnFullDisk(std::initializer_list<std::function<int()>> answers)
    {
        full_disk::CScope full;
        f->answers.assign(answers.begin(), answers.end());
        const bool closed = GetParam().close(*this);
        QApplication::processEvents();
        return closed;
    }

    // The disk has room again from the moment the question is answered.
    static std::function<int()> WithRoom(int answer)
    {
        return [answer] {
            full_disk::SetFull(false);
            return answer;
        };
    }
    static std::function<int()> Answer(int answer)
    {
        return [answer] { return answer; };
    }

    // Everything as it was: the program, the project, the tool window and
    // the text in edit mode with the typed words, nothing of them stored.
    void ExpectAllKept()
    {
        ASSERT_TRUE(f->isVisible());
        ASSERT_TRUE(doc->HasEngine());
        EXPECT_EQ(doc->GetEngine()->GetDatabasePath(), ProjectPath());
        EXPECT_EQ(f->GetToolWindow(TOOL_CODING_QUERY), toolWindow);
        EXPECT_TRUE(f->IsViewCommandChecked(ID_VIEW_BROWSER));
        EXPECT_EQ(doc->m_nOpenTextId, textId);
        EXPECT_TRUE(browser->IsEditMode());
        EXPECT_TRUE(EditedText().startsWith(QStringLiteral("XXAlpha beta")));
        EXPECT_EQ(StoredRtf(), storedRtf);
    }

    // The project as a new start of the program finds it: the stored text
    // begins with `start` and every coding covers the words it was made on.
    void ExpectStoredText(const QString &start)
    {
        frame.reset();
        f = nullptr;
        doc.reset();
        doc = std::make_unique<CTalDoc>();
        CDataEngine *engine = doc->OpenProjectFile(ProjectPath(), QStringLiteral("MAIN"));
        ASSERT_NE(engine, nullptr);
        ASSERT_TRUE(doc->OnProjectOpened(engine, false));
        const auto plain = doc->GetPlainTextCache().Get(textId);
        ASSERT_TRUE(plain);
        EXPECT_TRUE(plain->text.startsWith(start)) << plain->text.toStdString();
        CIdArray ids;
        doc->m_store.GetKeysByLink(TOPIC_CODINGS, TOPIC_TEXTS, textId, ids);
        EXPECT_EQ(ids.size(), 3);
        for (int id : std::as_const(ids)) {
            RowCursor row;
            ASSERT_TRUE(doc->m_store.ReadRow(TOPIC_CODINGS, id, row, false));
            const int s = row.GetInt(CodingField::START_CHAR);
            const QString words = plain->text.mid(s, row.GetInt(CodingField::FINISH_CHAR) - s);
            EXPECT_EQ(words.toStdString(), row.GetText(CodingField::PREVIEW).toStdString());
        }
    }

public:
    CTalDoc *Doc() const { return doc.get(); }
    AnsweringFrame *f = nullptr;
    CDocumentBrowserWnd *browser = nullptr;
    QWidget *toolWindow = nullptr;
    QString otherProject;
    QByteArray storedRtf;
    int textId = 0;
    CStringDatabase strings;
};

const ClosePath CLOSE_PATHS[] = {
    {"ProgramWindow", [](ClosingEditedTextTest &t) { return t.f->close(); }},
    {"ExitCommand",
     [](ClosingEditedTextTest &t) {
         t.f->RunCommand(ID_APP_EXIT);
         return !t.f->isVisible();
     }},
    {"ProjectClose", [](ClosingEditedTextTest &t) { return t.f->CloseProject(); }},
    {"OtherProjectOpened",
     [](ClosingEditedTextTest &t) {
         t.f->fileAnswers = {t.otherProject};
         t.f->RunCommand(ID_OPEN_PROJECT);
         return t.Doc()->HasEngine() && t.Doc()->GetEngine()->GetDatabasePath() == t.otherProject;
     }},
    {"TextWindow",
     [](ClosingEditedTextTest &t) {
         // The close button in the caption of the browser's view.
         QWidget *view = t.browser->parentWidget();
         if (!view)
             return true;
         for (auto *button : view->findChildren<QAbstractButton *>())
             if (ControlId(button) == CLOSE_BUTTON_ID && button->parentWidget() == view)
                 button->click();
         QApplication::processEvents();
         return !t.f->IsViewCommandChecked(ID_VIEW_BROWSER);
     }},
    {"SessionEnd", [](ClosingEditedTextTest &t) { return t.f->SaveForSession([] { return true; }); }},
};

} // namespace

// Cancel keeps everything; saving again on a disk still full is refused,
// said, and keeps everything too; with room again saving stores the words
// with every coding on its words.
TEST_P(ClosingEditedTextTest, AskedOnceKeptUntilTheWordsAreStored)
{
    EXPECT_FALSE(CloseOnFullDisk({Answer(ANSWER_CANCEL)}));
    EXPECT_EQ(f->messages, QStringList{Question()});
    ExpectAllKept();

    f->messages.clear();
    EXPECT_FALSE(CloseOnFullDisk({Answer(ANSWER_YES)}));
    ASSERT_EQ(f->messages.size(), 2);
    EXPECT_EQ(f->messages[0], Question());
    EXPECT_NE(f->messages[1], Question()); // the refusal
    ExpectAllKept();

    f->messages.clear();
    EXPECT_TRUE(CloseOnFullDisk({WithRoom(ANSWER_YES)}));
    EXPECT_EQ(f->messages, QStringList{Question()});
    ExpectStoredText(QStringLiteral("XXAlpha beta gamma."));
}

// Discarding closes without storing a word: the text and its codings stay
// as they were stored.
TEST_P(ClosingEditedTextTest, DiscardClosesWithoutStoring)
{
    EXPECT_TRUE(CloseOnFullDisk({WithRoom(ANSWER_NO)}));
    EXPECT_EQ(f->messages, QStringList{Question()});
    if (doc->m_nOpenTextId == textId) { // the browser shows what is stored
        EXPECT_TRUE(EditedText().startsWith(QStringLiteral("Alpha beta")));
    }
    ExpectStoredText(QStringLiteral("Alpha beta gamma."));
}

INSTANTIATE_TEST_SUITE_P(EveryClosePath, ClosingEditedTextTest, ::testing::ValuesIn(CLOSE_PATHS),
                         [](const auto &info) { return std::string(info.param.name); });
