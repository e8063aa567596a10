// The log is written back into the project file once per user command, when
// the command has returned: a loop of single deletions or a command of
// several writes costs one write-back, and the file alone holds the command
// right after it.
#include "browser_edit_support.h"
#include "frame_fixture.h"
#include "text_in_browser.h"

#include "data/coding_fields.h"
#include "data/project_settings.h"
#include "panes/browser_edit_ctrl.h"
#include "platform/sql_database.h"
#include "support/full_disk_vfs.h"
#include "ui/command_table.h"
#include "ui/redit4list.h"
#include "wordfreq/qnt_dic_dlg.h"
#include "wordfreq/qnt_dic_lists.h"

#include <QDir>
#include <QTest>

#include <functional>

namespace
{

// "Alpha beta gamma." / "Delta epsilon." / "Zeta."
const char TEXT_RTF[] = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 "
                        "Alpha beta gamma.\\par Delta epsilon.\\par Zeta.}";
constexpr int CODINGS = 12;
constexpr int ID_UNDO_LATEST_ACTION = 21004;
constexpr int ID_DELETE_SELECTED_CODINGS = 20085;
constexpr int ID_DELETE_CODES = 20064;
constexpr int ID_OPEN_DICTIONARY = 33084;
constexpr int ID_RESET_ACTIVATION = 33247;

class WriteBackPerCommandTest : public FrameTest
{
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        full_disk::Install();
        MakeFrame();
        textId = OpenProjectWithText(*doc, ProjectPath(), QByteArray(TEXT_RTF), 38);
        ASSERT_NE(textId, 0);
        doc->m_options.m_bConfirmDelete = false;
        doc->GetEngine()->SetIdleWriteBack(24 * 3600 * 1000);
        doc->m_wordSettings.m_strDictionaryPath = dir.filePath(QStringLiteral("dict.tld"));
        // One action of many codings, one code each.
        int action = 0;
        for (int i = 0; i < CODINGS; ++i) {
            const int code = doc->NewCode(0, QStringLiteral("C%1").arg(i), 0x0000FF);
            codes.append(code);
            CodingRow coding;
            coding.textId = textId;
            coding.codeId = code;
            coding.startChar = (i * 3) % 30;
            coding.finishChar = coding.startChar + 4;
            coding.startPara = coding.finishPara = 1;
            doc->InsertCoding(coding, action);
        }
        doc->m_store.ListKeys(TOPIC_CODINGS, codings);
        ASSERT_EQ(codings.size(), CODINGS);
    }
    void TearDown() override
    {
        if (frame && doc->HasEngine())
            frame->CloseProject();
        FrameTest::TearDown();
    }

    CSqlDatabase *Db() const { return doc->GetEngine()->GetDatabase(); }

    // The rows of a table in a copy of the project file taken without its
    // log, as a user copies the project; -1 when the copy does not open.
    int RowsInFileAlone(const QString &table)
    {
        const QString copy = dir.filePath(QStringLiteral("copy/project.tl3"));
        QDir(dir.path()).mkpath(QStringLiteral("copy"));
        QFile::remove(copy);
        if (!QFile::copy(ProjectPath(), copy))
            return -1;
        CSqlDatabase db;
        if (!db.Open(copy, SqlOpenMode::Exclusive))
            return -1;
        return int(db.QueryValue(QStringLiteral("SELECT count(*) FROM [%1]").arg(table)).ToInt());
    }

    CIdArray codes;
    CIdArray codings;
    int textId = 0;
};

TEST_F(WriteBackPerCommandTest, EachCommandWritesTheLogBackOnceWhenItHasReturned)
{
    struct Path {
        const char *name;
        std::function<void()> prepare; // not counted
        std::function<void()> run;     // the user's command, as the window runs it
        int topic;                     // its rows in the file alone show the command (0: none)
    };
    CQntDicDlg *dictionary = nullptr;
    auto selectCodings = [this](int kind, const CIdArray &ids) {
        frame->SetCommandContext(kind, ids.first(), QPoint(10, 10), 0);
        ObjectNotify click(NTF_RCLICK_OBJECT);
        click.topic = kind;
        click.id = ids.first();
        for (int id : ids)
            click.selection << std::uint32_t(id);
        frame->OnPaneContextMenu(click);
    };
    auto reinsert = [this] {
        int action = 0;
        for (int i = 0; i < CODINGS; ++i) {
            CodingRow coding;
            coding.textId = textId;
            coding.codeId = codes[i];
            coding.startChar = i * 2;
            coding.finishChar = coding.startChar + 2;
            coding.startPara = coding.finishPara = 1;
            doc->InsertCoding(coding, action);
        }
        codings.clear();
        doc->m_store.ListKeys(TOPIC_CODINGS, codings);
    };
    auto activateAll = [this] {
        doc->ActivateAllTexts(true, false);
        doc->ActivateAllCodes(true, false);
    };
    auto retrieval = [this](int mode) {
        return [this, mode] {
            doc->m_options.m_nMode = mode;
            doc->m_options.m_codeIds = {quint32(codes[0]), quint32(codes[1])};
            frame->OnQueryApplied();
        };
    };
    const QList<Path> paths = {
        {"undo of a coding action", [] {},
         [this] { frame->Commands()->Run(ID_UNDO_LATEST_ACTION); }, TOPIC_CODINGS},
        {"deleting selected codings", reinsert,
         [&] {
             selectCodings(TOPIC_CODINGS, codings);
             frame->OnContextCommand(ID_DELETE_SELECTED_CODINGS);
         },
         TOPIC_CODINGS},
        {"retrieval of mode 1", activateAll, retrieval(1), TOPIC_CODINGS},
        {"retrieval of mode 2", activateAll, retrieval(2), TOPIC_CODINGS},
        {"retrieval of mode 4", activateAll, retrieval(4), TOPIC_CODINGS},
        {"resetting the activation", activateAll,
         [this] { frame->Commands()->Run(ID_RESET_ACTIVATION); }, TOPIC_CODEWORDS},
        {"leaving edit mode after codings and a memo were removed",
         [&] {
             reinsert();
             doc->NewTextMemo(textId, 11, 1);
             CDocumentBrowserWnd *browser = OpenInBrowser(*doc, *frame, textId);
             ASSERT_NE(browser, nullptr);
             frame->Commands()->Run(ID_EDIT_MODE);
             ASSERT_TRUE(browser->IsEditMode());
             browser->Editor()->SetSel(0, 37);
             QTest::keyClick(browser->Editor(), Qt::Key_Delete);
         },
         [this] { frame->Commands()->Run(ID_EDIT_MODE); }, TOPIC_CODINGS},
        {"deleting several codes", [] {},
         [&] {
             selectCodings(TOPIC_CODEWORDS, codes.mid(CODINGS / 2));
             frame->OnContextCommand(ID_DELETE_CODES);
         },
         TOPIC_CODEWORDS},
        {"the dictionary's delete words",
         [&] {
             frame->Commands()->Run(ID_OPEN_DICTIONARY);
             dictionary = frame->DictionaryWindow();
             ASSERT_NE(dictionary, nullptr);
             dictionary->m_ask = [](int) { return true; };
             dictionary->OnNewCategory();
             CREdit4List::DestroyActive();
             for (int i = 0; i < CODINGS; ++i)
                 dictionary->OnNewWord();
             CIdArray words;
             doc->m_store.ListKeys(TOPIC_DICT_WORDS, words);
             ASSERT_EQ(words.size(), CODINGS);
             for (int word : words)
                 dictionary->WordList()->SelectRow(word);
         },
         [&] { dictionary->RunCommand(CQntDicDlg::CMD_DELETE_WORDS); },
         0},
        {"the dictionary's delete all categories",
         [&] {
             for (int i = 0; i < CODINGS; ++i) {
                 dictionary->OnNewCategory();
                 CREdit4List::DestroyActive();
             }
         },
         [&] { dictionary->RunCommand(CQntDicDlg::CMD_DELETE_ALL); },
         0},
    };
    for (const Path &path : paths) {
        SCOPED_TRACE(path.name);
        path.prepare();
        QApplication::processEvents();
        ASSERT_EQ(Db()->WriteBackNow(), CSqlDatabase::WriteBack::Done);
        const int writeBacks = Db()->WriteBacksDone();
        full_disk::g_syncs = 0;
        const int syncsHere = full_disk::SyncsOnThisThread();

        path.run();
        // Once the command has returned: the write-back when the program is
        // idle is put off beyond the test, so this one is the command's.
        QTest::qWaitFor([this] { return !Db()->WriteBackDue(); }, 60000);
        // One write-back at most: the log written (a sync), taken into the
        // file (a sync) and started afresh for the next command (a sync of
        // its head). The dictionary lives in memory and writes nothing.
        EXPECT_LE(full_disk::SyncCount(), 3);
        // None of them on the window's thread: the window never waits for the disk.
        EXPECT_EQ(full_disk::SyncsOnThisThread(), syncsHere);
        EXPECT_LE(Db()->WriteBacksDone(), writeBacks + 1);
        EXPECT_FALSE(Db()->WriteBackDue());
        if (path.topic != 0) {
            const QString table =
                path.topic == TOPIC_CODINGS ? QStringLiteral("Codings") : QStringLiteral("Codewords");
            EXPECT_EQ(RowsInFileAlone(table), doc->m_store.GetRowCount(path.topic));
        }
    }
    EXPECT_EQ(doc->m_store.GetRowCount(TOPIC_DICT_CATEGORIES), 0);
    EXPECT_TRUE(frame->messages.isEmpty()) << frame->messages.join(QLatin1Char('\n')).toStdString();
}

} // namespace
