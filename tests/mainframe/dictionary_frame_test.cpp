/*
 * Drives the dictionary window through the real frame: a command opens it, click notifications
 * select a category, a context command puts a word record into it, and closing the project writes
 * it to a file. Each step rests on the one before, as the category made in the window receives the
 * word that is looked for in the file at the end. The dictionary path is set into the test's own
 * directory before the window is opened.
 */
#include "frame_fixture.h"

#include "data/object_fields.h"
#include "data/object_rich_text.h"
#include "data/pane_records.h"
#include "data/row_cursor.h"
#include "data/topic_ids.h"
#include "panes/change_listeners.h"
#include "ui/command_table.h"
#include "ui/redit4list.h"
#include "wordfreq/qnt_dic_dlg.h"
#include "wordfreq/qnt_dic_lists.h"
#include "wordfreq/qnt_dic_tree.h"
#include "wordfreq/word_files.h"

#include <QFile>

namespace
{

class DictionaryFrameTest : public FrameTest
{
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        MakeFrame();
        CDataEngine *engine = doc->OpenProjectFile(ProjectPath(), QStringLiteral("MAIN"));
        ASSERT_NE(engine, nullptr);
        ASSERT_TRUE(doc->OnProjectOpened(engine, false));
        doc->DefineMemoryTopics();
        doc->m_wordSettings.m_strDictionaryPath = dir.filePath(QStringLiteral("dict.tld"));
    }
    // Runs even when SetUp stopped at a failed ASSERT, so the frame may be missing; the test may
    // also have closed the project itself. What is still open is closed before the base fixture
    // goes.
    void TearDown() override
    {
        if (frame && doc->HasEngine())
            frame->CloseProject();
        FrameTest::TearDown();
    }
    CQntDicDlg *Window() const { return frame->DictionaryWindow(); }
};

TEST_F(DictionaryFrameTest, OneWindowItsPanesInOrderAndTheWordTableFillsItsCategory)
{
    frame->Commands()->Run(33084);
    CQntDicDlg *window = Window();
    ASSERT_NE(window, nullptr);
    frame->Commands()->Run(33084);
    EXPECT_EQ(Window(), window);
    CPaneRegistry &panes = doc->GetPanes();
    const int first = panes.FindPane(window->CategoryListener());
    EXPECT_GE(first, 0);
    // Only the places relative to the first pane count, as other panes may be registered ahead of
    // these three.
    EXPECT_EQ(panes.FindPane(window->WordListener()), first + 1);
    EXPECT_EQ(panes.FindPane(window->TreePane()), first + 2);

    window->OnNewCategory();
    CREdit4List::DestroyActive();
    CIdArray categories;
    doc->m_store.ListKeys(TOPIC_DICT_CATEGORIES, categories);
    ASSERT_EQ(categories.size(), 1);
    const int category = categories.first();
    EXPECT_EQ(frame->SelectedDictionaryCategory(), category);

    // A click on the category (from either view) selects it everywhere and
    // shows its words.
    ObjectNotify click(NTF_CLICK_OBJECT);
    click.topic = TOPIC_DICT_CATEGORIES;
    // The new category is selected already, so the selection is cleared with id 0 first; otherwise
    // the click below would prove nothing.
    click.id = 0;
    frame->OnPaneRequest(click);
    EXPECT_EQ(frame->SelectedDictionaryCategory(), 0);
    click.id = category;
    frame->OnPaneRequest(click);
    EXPECT_EQ(window->CategoryList()->GetFirstSelectedKey(), std::uint32_t(category));
    EXPECT_EQ(window->WordList()->ParentKey(), category);

    // Words of the word table into the selected category, each once.
    ASSERT_TRUE(doc->NewTextGroup());
    CIdArray groups;
    doc->m_store.ListKeys(TOPIC_TEXTGROUPS, groups);
    doc->NewTextNamed(groups.first(), QStringLiteral("T"), RichTextFromPlainText(QStringLiteral("Hund Katze")));
    doc->RunWordFrequency(0, nullptr);
    CIdArray records;
    doc->m_store.ListKeys(TOPIC_WORD_RECORDS, records);
    ASSERT_FALSE(records.isEmpty());
    // The same record is sent twice: a count of 1 in both the list and the store shows that the
    // second pass added nothing.
    for (int pass = 0; pass < 2; ++pass) {
        frame->SetCommandContext(TOPIC_WORD_RECORDS, records.first(), QPoint(), 0);
        frame->OnContextCommand(20114);
    }
    EXPECT_EQ(window->WordList()->GetRowCount(), 1);
    EXPECT_EQ(doc->m_store.GetRowCount(TOPIC_DICT_WORDS), 1);

    // Closing the project writes the dictionary of the open window.
    RowCursor row;
    // Read before the project closes, since the window and its model are gone afterwards.
    ASSERT_TRUE(doc->m_store.ReadRow(TOPIC_DICT_WORDS, window->WordList()->Model()->KeyAt(0), row, false));
    const QString word = row.GetText(DICT_WORD_FIELD_WORD);
    frame->CloseProject();
    QString text;
    ASSERT_EQ(ReadWordTextFile(dir.filePath(QStringLiteral("dict.tld")), text), WordFileStatus::Ok);
    // The tabs on both sides make this a match of a whole column, not of a part of a longer word.
    EXPECT_TRUE(text.contains(u'\t' + word + u'\t')) << text.toStdString();
    EXPECT_EQ(Window(), nullptr);
}

} // namespace
