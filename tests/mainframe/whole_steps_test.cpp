// A user step that writes several rows (a code with its coding, memo and place
// in the tree, a coding per activated code, a colour for several codes and
// their codings, a memo and its text's count, the project's memo and the
// setting that names it, a memo's place and paragraph)
// on a disk that refuses one write somewhere in it, or is full from one on:
// after a reopen the project holds all of the step or none of it, memory is
// what the file holds, and the user hears of it once.

#include "frame_fixture.h"
#include "text_in_browser.h"

#include "data/coding_fields.h"
#include "data/data_engine.h"
#include "data/object_fields.h"
#include "data/pane_records.h"
#include "data/row_cursor.h"
#include "data/topic_ids.h"
#include "panes/browser_edit_ctrl.h"
#include "panes/document_browser_wnd.h"
#include "platform/sql_database.h"
#include "support/full_disk_vfs.h"
#include "support/test_strings.h"

#include <QApplication>
#include <QFile>

#include <functional>

namespace
{

// "Alpha beta gamma." / "Delta epsilon." / "Zeta."
const char TEXT_RTF[] = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 "
                        "Alpha beta gamma.\\par Delta epsilon.\\par Zeta.}";

constexpr int ID_OPEN_PROJECT = 32783;
constexpr int ID_NEW_CODE_FROM_SELECTION = 32904;
constexpr int ID_NEW_CODE_FOR_SELECTION_DLG = 33137;
constexpr int ID_CODE_WITH_ACTIVATED = 33203;
constexpr int ID_HIGHLIGHT_GREEN = 33146;
constexpr int ID_NEW_CODE = 20056;
constexpr int ID_AUTOCODE_NEW_CODE = 20160;
constexpr int ID_CODE_COLOR = 20070;
constexpr int ID_TEXT_MEMO = 20029;
constexpr int ID_PROJECT_MEMO = 20113;

// The new code dialog answered: a name, a colour and a memo.
class StepFrame : public CTestFrame
{
public:
    using CTestFrame::CTestFrame;
    bool AskForNewCode(QString &name, std::uint32_t &color, QString &memo) override
    {
        name = QStringLiteral("Asked");
        color = 0x00FF00;
        memo = QStringLiteral("Why it matters");
        return true;
    }
    bool RunNewCodeDialog(int, QString &name, std::uint32_t &color, QString &memo) override
    {
        return AskForNewCode(name, color, memo);
    }
    bool ShowMemoInWindow(int, bool) override { return true; }
    bool AskColor(std::uint32_t, std::uint32_t &color) override
    {
        color = 0x123456;
        return true;
    }
};

class WholeStepsTest : public FrameTest
{
protected:
    void SetUp() override
    {
        full_disk::Install();
        FrameTest::SetUp();
        UseUiStrings({{101981, QStringLiteral("NOT WRITTEN %s")}});
        frame = std::make_unique<StepFrame>(doc.get(), &profile, false);
        frame->show();
        textId = OpenProjectWithText(*doc, ProjectPath(), TEXT_RTF, 38);
        ASSERT_GT(textId, 0);
        for (const char *name : {"A", "B", "C"})
            doc->NewCode(0, QString::fromLatin1(name), 0x0000FF);
        ASSERT_GT(doc->NewTextMemo(textId, 0, 1), 0);
        // As the start-up does: the retrieved segments reach their pane.
        doc->m_panes.Register(frame->GetPane(IDC_SEGMENTS_PANE));
        OpenText();
    }
    void TearDown() override
    {
        full_disk::FailOneWriteAfter(-1);
        full_disk::FillAfter(-1);
        doc->m_panes.Unregister(frame->GetPane(IDC_SEGMENTS_PANE));
        FrameTest::TearDown();
        SetUiStringProvider(nullptr);
    }

    void OpenText()
    {
        browser = OpenInBrowser(*doc, *frame, textId);
        ASSERT_NE(browser, nullptr);
        frame->messages.clear();
    }
    // A file that does not open brings the project before it back: that one
    // must not pass for the file asked for.
    void Open(const QString &path)
    {
        frame->fileAnswers = {path};
        ASSERT_TRUE(frame->RunCommand(ID_OPEN_PROJECT));
        ASSERT_TRUE(doc->HasEngine());
        ASSERT_EQ(doc->GetEngine()->GetDatabasePath(), path)
            << frame->messages.join(u'\n').toStdString();
    }
    void Reopen()
    {
        Open(ProjectPath());
        ASSERT_NO_FATAL_FAILURE(OpenText());
    }
    // The project as the copy at `saved` holds it.
    void TakeBack(const QString &saved)
    {
        ASSERT_NO_FATAL_FAILURE(Open(MakeProjectFile(QStringLiteral("other.tl3"))));
        ASSERT_NO_FATAL_FAILURE(CopyProject(saved, ProjectPath()));
        ASSERT_NO_FATAL_FAILURE(Reopen());
    }
    // The open project's file and log as they stand: the program writes its
    // log back into the file on a thread of its own, and a copy taken while
    // that runs pairs the file before it with the log after it (such a copy
    // lacks the last commits or does not open at all).
    void SaveCopy(const QString &saved)
    {
        doc->GetEngine()->GetDatabase()->FinishWriteBack();
        CopyProject(ProjectPath(), saved);
    }
    // The file and the log beside it, which holds what was written last.
    static void CopyProject(const QString &from, const QString &to)
    {
        for (const QString &suffix : {QString(), QStringLiteral("-wal")}) {
            QFile::remove(to + suffix);
            if (QFile::exists(from + suffix))
                ASSERT_TRUE(QFile::copy(from + suffix, to + suffix));
        }
    }

    void Select(int start, int end)
    {
        browser->Editor()->SetSel(start, end);
        QApplication::processEvents();
    }

    // What a step may change: every stored object, the codes' names and
    // memos, the codings' places, the memos' places, the counters.
    std::string Digest()
    {
        QStringList out;
        for (int topic : STORED_TOPIC_IDS) {
            CIdArray keys;
            doc->m_store.ListKeys(topic, keys);
            std::sort(keys.begin(), keys.end());
            QStringList lines;
            RowCursor row;
            for (int key : std::as_const(keys)) {
                QString line = QString::number(key);
                if (!doc->m_store.ReadRow(topic, key, row, false)) {
                    lines << line;
                    continue;
                }
                // The retrieval's own rows come and go with each retrieval.
                if (topic == TOPIC_CODINGS && row.GetInt(CodingField::CODE) == 0)
                    continue;
                if (topic == TOPIC_CODEWORDS)
                    line += QStringLiteral(" %1 %2 %3 %4 %5")
                                .arg(row.GetText(CODE_FIELD_NAME))
                                .arg(row.GetInt(CODE_FIELD_MEMO_ID))
                                .arg(row.GetInt(CODE_FIELD_CODES))
                                .arg(row.GetInt(CODE_FIELD_INDEX))
                                .arg(row.GetInt(CODE_FIELD_TYPE));
                else if (topic == TOPIC_CODINGS)
                    line += QStringLiteral(" %1 %2-%3 %4")
                                .arg(row.GetInt(CodingField::CODE))
                                .arg(row.GetInt(CodingField::START_CHAR))
                                .arg(row.GetInt(CodingField::FINISH_CHAR))
                                .arg(row.GetInt(CodingField::TYPE));
                else if (topic == TOPIC_MEMOS)
                    line += QStringLiteral(" %1 %2 %3")
                                .arg(row.GetInt(MEMO_FIELD_TEXT))
                                .arg(row.GetInt(MEMO_FIELD_POS))
                                .arg(row.GetInt(MEMO_FIELD_PARAGRAPH));
                else if (topic == TOPIC_TEXTS)
                    line += QStringLiteral(" %1 %2 %3")
                                .arg(row.GetInt(TEXT_FIELD_CODES))
                                .arg(row.GetInt(TEXT_FIELD_MEMOS))
                                .arg(row.GetInt(TEXT_FIELD_MEMO_ID));
                lines << line;
            }
            out << QStringLiteral("%1: %2").arg(topic).arg(lines.join(QStringLiteral(", ")));
        }
        // The project's memo as memory and as the file's setting name it.
        QString stored;
        doc->GetEngine()->GetSetupValue(QStringLiteral("ProjectMemo"), stored);
        out << QStringLiteral("project memo: %1, stored %2").arg(doc->m_nProjectMemoId).arg(stored.toInt());
        return out.join(u'\n').toStdString();
    }

    CDocumentBrowserWnd *browser = nullptr;
    int textId = 0;
};

// The steps this covers, each run through the frame as the user runs it.
TEST_F(WholeStepsTest, EachStepIsWrittenWholeOrNotAtAll)
{
    const struct {
        const char *name;
        std::function<void()> run;
        // What the step needs that is no part of it, made again after a
        // reopen: a retrieval.
        std::function<void()> prepare;
    } cases[] = {
        {"new code from the selection",
         [this] {
             Select(6, 10);
             frame->RunCommand(ID_NEW_CODE_FROM_SELECTION);
         }},
        {"new code for the selection, with its memo",
         [this] {
             Select(11, 16);
             frame->RunCommand(ID_NEW_CODE_FOR_SELECTION_DLG);
         }},
        {"highlight",
         [this] {
             Select(18, 23);
             frame->RunCommand(ID_HIGHLIGHT_GREEN);
         }},
        {"code with every activated code",
         [this] {
             doc->ActivateAllCodes(true, false);
             Select(24, 31);
             frame->RunCommand(ID_CODE_WITH_ACTIVATED);
         }},
        {"new code for the retrieved segments", [this] { frame->RunCommand(ID_AUTOCODE_NEW_CODE); },
         [this] {
             doc->SetTextActivation(textId, true, true);
             doc->ActivateAllCodes(true, false);
             doc->m_nRetrievedCodings = doc->RunRetrieval(doc->m_options, false);
             QApplication::processEvents();
         }},
        {"new code with its memo",
         [this] {
             frame->SetCommandContext(TOPIC_CODE_ROOT, 0, QPoint(10, 10), 0);
             frame->OnContextCommand(ID_NEW_CODE);
         }},
        {"colour of the chosen codes",
         [this] {
             CIdArray codes;
             doc->m_store.ListKeys(TOPIC_CODEWORDS, codes);
             ObjectNotify click(NTF_RCLICK_OBJECT);
             click.topic = TOPIC_CODEWORDS;
             click.id = codes.first();
             for (int code : std::as_const(codes))
                 click.selection << std::uint32_t(code);
             frame->SetCommandContext(TOPIC_CODEWORDS, codes.first(), QPoint(10, 10), 0);
             frame->OnPaneContextMenu(click);
             frame->OnContextCommand(ID_CODE_COLOR);
         }},
        {"a text's memo",
         [this] {
             frame->SetCommandContext(TOPIC_TEXTS, textId, QPoint(10, 10), 0);
             frame->OnContextCommand(ID_TEXT_MEMO);
         }},
        {"the project's memo",
         [this] {
             frame->SetCommandContext(TOPIC_TEXT_ROOT, 0, QPoint(10, 10), 0);
             frame->OnContextCommand(ID_PROJECT_MEMO);
         }},
        {"memo moved in the memo column",
         [this] {
             CBrowserEditCtrl *editor = browser->Editor();
             const int y = editor->PositionY(editor->LineIndex(2)) + 3;
             browser->MoveMemoTo(0, y);
         }},
    };
    const QString saved = dir.filePath(QStringLiteral("saved.tl3"));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string before = Digest();
        // What the step comes to on a disk with room.
        ASSERT_NO_FATAL_FAILURE(Reopen());
        ASSERT_NO_FATAL_FAILURE(SaveCopy(saved));
        const auto run = [&](const std::function<void()> &plantRefusal) {
            if (c.prepare)
                c.prepare();
            frame->messages.clear();
            if (plantRefusal)
                plantRefusal();
            c.run();
            QApplication::processEvents();
        };
        ASSERT_NO_FATAL_FAILURE(run(nullptr));
        EXPECT_FALSE(frame->messages.join(u'\n').contains(QStringLiteral("NOT WRITTEN")))
            << frame->messages.join(u'\n').toStdString();
        ASSERT_NO_FATAL_FAILURE(Reopen());
        const std::string after = Digest();
        ASSERT_NE(after, before);
        ASSERT_NO_FATAL_FAILURE(TakeBack(saved));
        ASSERT_EQ(Digest(), before);
        // A disk that refuses one write and has room again after it (the
        // rollback freed some), and one that stays full.
        for (const bool staysFull : {false, true}) {
            SCOPED_TRACE(staysFull ? "stays full" : "one write refused");
            for (int writes = 0;; ++writes) {
                SCOPED_TRACE(writes);
                ASSERT_LT(writes, 200);
                run([&] {
                    if (staysFull)
                        full_disk::FillAfter(writes);
                    else
                        full_disk::FailOneWriteAfter(writes);
                });
                const bool refused = staysFull ? full_disk::g_writesUntilFull == 0
                                               : full_disk::g_writesBeforeFailure < 0;
                full_disk::FillAfter(-1);
                full_disk::FailOneWriteAfter(-1);
                const std::string memory = Digest();
                const QStringList told = frame->messages;
                ASSERT_NO_FATAL_FAILURE(Reopen());
                EXPECT_EQ(Digest(), memory) << "memory is not the file";
                // A refused write that was no part of it (the log's
                // write-back) may leave all of it written.
                if (memory == after) {
                    ASSERT_NO_FATAL_FAILURE(TakeBack(saved));
                    if (!refused)
                        break;
                    continue;
                }
                EXPECT_EQ(told.size(), 1) << told.join(u'\n').toStdString();
                if (memory != before) {
                    ADD_FAILURE() << "half of it written:\n" << memory;
                    ASSERT_NO_FATAL_FAILURE(TakeBack(saved));
                    break;
                }
            }
        }
        // The next step starts from this one's work.
        ASSERT_NO_FATAL_FAILURE(run(nullptr));
    }
}

} // namespace
