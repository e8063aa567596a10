// The word table and the result table of the main window over a real project.

#include "frame_fixture.h"

#include "support/test_strings.h"

#include "data/object_fields.h"
#include "data/object_rows.h"
#include "data/search_hits.h"
#include "data/row_cursor.h"
#include "data/topic.h"
#include "data/topic_ids.h"
#include "data/word_analysis.h"
#include "tools/overview_table_dlg.h"
#include "ui/object_list_ctrl.h"
#include "wordfreq/qnt_codes_dlg.h"

#include <QAction>

namespace
{

// Two paragraphs: "alpha" stands once in each, capitalised in the first, and "gamma" only in the
// first. The expected numbers of the tests rest on this: with two such texts a search for alpha
// gives 2 x 2 = 4 hits and one for gamma gives 2. Changing the wording here means recounting them.
const char TEXT_RTF[] = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 "
                        "Alpha beta gamma.\\par Delta alpha.}";

// Each test starts from an open project with two texts of the same content, Text0 and Text1, and
// one code. The tests run the document's counts and then look at the table windows through
// Window() and at the stored rows through the document's store.
class WordTablesFrameTest : public FrameTest
{
protected:
    // The steps build on each other: the engine must be open and handed to the document before a
    // text group can be made, and the group's key is needed to make the texts.
    void SetUp() override
    {
        FrameTest::SetUp();
        MakeFrame();
        CDataEngine *engine = doc->OpenProjectFile(ProjectPath(), QStringLiteral("MAIN"));
        ASSERT_NE(engine, nullptr);
        ASSERT_TRUE(doc->OnProjectOpened(engine, false));
        ASSERT_TRUE(doc->NewTextGroup());
        CIdArray groups;
        doc->m_store.ListKeys(TOPIC_TEXTGROUPS, groups);
        for (int i = 0; i < 2; ++i) {
            texts[i] = doc->NewText(groups.first(), QStringLiteral("Text%1").arg(i));
            RowCursor row;
            ASSERT_TRUE(doc->m_store.ReadRow(TOPIC_TEXTS, texts[i], row, true));
            // The content is written straight into the row, not through the document. So
            // DropPlainText follows the write, here and wherever a test replaces the blob, to keep
            // a later count from working on plain text derived from the old content.
            SetRowBlob(row, TEXT_FIELD_TEXT, QByteArray(TEXT_RTF));
            ASSERT_TRUE(row.WriteRow(true, false));
            doc->DropPlainText(texts[i]);
        }
        code = doc->NewCode(0, QStringLiteral("Topic"), 0x0000FF);
    }
    void TearDown() override
    {
        // The table windows go before the project does, so none of them outlives the data it
        // shows.
        for (int slot = TOOL_OVERVIEW_FIRST; slot <= TOOL_OVERVIEW_LAST; ++slot)
            if (QWidget *w = frame->GetToolWindow(slot))
                w->close();
        QApplication::processEvents();
        // processEvents() alone does not deliver deferred deletes when no event loop is running,
        // so they are sent explicitly. Without this, windows closed above could still exist while
        // the project is being closed.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (frame && doc->HasEngine())
            frame->CloseProject();
        FrameTest::TearDown();
    }
    // Returns the first overview window of this type in slot order, or null if there is none.
    // qobject_cast turns an empty slot or another kind of window into null, so the loop just
    // passes over it. Tests compare the returned pointers to tell a re-targeted window from a new
    // one.
    COverviewTableDlg *Window(int type)
    {
        for (int slot = TOOL_OVERVIEW_FIRST; slot <= TOOL_OVERVIEW_LAST; ++slot)
            if (auto *w = qobject_cast<COverviewTableDlg *>(frame->GetToolWindow(slot)))
                if (w->Type() == type)
                    return w;
        return nullptr;
    }
    // The command's state is updated before it is read, so the answer reflects the document at the
    // moment of the call and not the last time the interface was refreshed.
    bool Enabled(int id)
    {
        frame->Commands()->Action(id);
        frame->Commands()->UpdateCommand(id);
        return frame->Commands()->Action(id)->isEnabled();
    }
    // Stores a new row and returns its key, which lets a caller link rows: a dictionary word takes
    // the key of its category. The checks are EXPECT and not ASSERT because ASSERT cannot be used
    // in a function that returns a value; after a failure the key is still returned.
    int AddRow(int topic, std::initializer_list<std::pair<int, int>> ints,
               std::initializer_list<std::pair<int, QString>> strings)
    {
        RowCursor row;
        EXPECT_TRUE(doc->m_store.NewRow(topic, row, 0));
        for (const auto &[field, value] : ints)
            row.SetInt(field, value);
        for (const auto &[field, value] : strings)
            row.SetText(field, value);
        const int key = row.GetKey();
        EXPECT_TRUE(row.WriteRow(false, true));
        return key;
    }

    int texts[2] = {};
    int code = 0;
};

TEST_F(WordTablesFrameTest, WordTableFollowsEveryCount)
{
    // The caption is put together from these patterns: the first takes a text phrase and a word
    // phrase, each in singular or plural. Two texts thus give "Words: 2 texts, " followed by the
    // word phrase.
    UseUiStrings({{142768, QStringLiteral("Words: %s, %s")},
                  {142769, QStringLiteral("%s text")},
                  {142770, QStringLiteral("%s texts")},
                  {142771, QStringLiteral("%s word")},
                  {142772, QStringLiteral("%s words")}});
    EXPECT_FALSE(Enabled(33067));
    doc->RunWordFrequency(0, nullptr);
    frame->ShowWordRecords(0);
    COverviewTableDlg *first = Window(TOPIC_WORD_RECORDS);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->List()->GetObjectCount(), doc->m_store.GetRowCount(TOPIC_WORD_RECORDS));
    EXPECT_EQ(first->HeaderText(), QStringLiteral("    ") + frame->WordTableCaption());
    EXPECT_TRUE(frame->WordTableCaption().contains(QString::number(doc->m_nWordTotal)));
    EXPECT_TRUE(Enabled(33067));

    // Same columns: the window is re-targeted.
    doc->RunWordFrequency(0, nullptr);
    frame->ShowWordRecords(0);
    EXPECT_EQ(Window(TOPIC_WORD_RECORDS), first);

    // A column per text: a window made for these columns replaces it.
    doc->RunWordFrequency(TOPIC_TEXTS, nullptr);
    frame->ShowWordRecords(1);
    COverviewTableDlg *second = Window(TOPIC_WORD_RECORDS);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    // The count by text changes the fields of the record table itself, so the expected columns are
    // read from the store after the count and not written down here.
    CIdArray columns;
    doc->m_store.GetFieldIds(TOPIC_WORD_RECORDS, columns, true);
    EXPECT_EQ(second->ColumnIds(), QList<int>(columns.begin(), columns.end()));
    EXPECT_EQ(second->Origin(), 1);
    // A word count after a dictionary count says so again.
    frame->ShowWordRecords(0);
    // The window is looked up again because showing the records may have replaced the one that
    // second points to.
    EXPECT_EQ(Window(TOPIC_WORD_RECORDS)->Origin(), 0);
    // The string provider is set outside the fixture's own members, so it is reset here to keep
    // these patterns out of other tests.
    SetUiStringProvider(nullptr);
}

TEST_F(WordTablesFrameTest, CategoryTableFromTheCodeChoiceAndItsHits)
{
    const int category = AddRow(TOPIC_DICT_CATEGORIES, {}, {{CATEGORY_FIELD_NAME, QStringLiteral("Letters")}});
    AddRow(TOPIC_DICT_WORDS, {{DICT_WORD_FIELD_CAT, category}}, {{DICT_WORD_FIELD_WORD, QStringLiteral("alpha")}});
    // A choice is saved before the dialog first runs: the code's id in square brackets and depth
    // 1. The hook below checks that the dialog starts out with exactly these values.
    ASSERT_TRUE(doc->SetSetupValue(QStringLiteral("QntCodes"), QStringLiteral("[%1]").arg(code)));
    ASSERT_TRUE(doc->SetSetupValue(QStringLiteral("QntDepth"), QStringLiteral("1")));
    EXPECT_FALSE(Enabled(33098));
    EXPECT_FALSE(Enabled(1180));

    int runs = 0;
    unsigned depth = 0;
    // Starts at a depth that no step of this test uses, so a hook that never ran cannot pass for
    // one that was shown the saved depth 1.
    unsigned shownDepth = 99;
    bool shownChecked = false;
    // The hook takes the place of the user: it notes what the dialog offers, changes the choice
    // and returns true for OK. It holds depth by reference, so one hook serves both runs: depth 0
    // unchecks the code, depth 1 checks it again.
    frame->m_runCodesDialog = [&](CQntCodesDlg &dlg) {
        ++runs;
        shownDepth = dlg.m_nDepth;
        EXPECT_EQ(dlg.m_texts.size(), 2);
        EXPECT_FALSE(dlg.m_bActivatedAvailable); // no text activated
        for (CodeChoice &c : dlg.m_codes)
            if (c.id == code) {
                shownChecked = c.checked;
                c.checked = depth != 0;
            }
        dlg.m_nDepth = depth;
        return true;
    };
    // The saved choice is offered.
    frame->OnCodeFrequency(TOPIC_TEXT_ROOT, 0);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(shownDepth, 1u);
    EXPECT_TRUE(shownChecked);
    // Accepting the dialog writes its values back to the setup, so the depth of 1 saved above is
    // now 0.
    QString saved;
    ASSERT_TRUE(doc->GetSetupValue(QStringLiteral("QntDepth"), saved));
    EXPECT_EQ(saved, QStringLiteral("0"));
    ASSERT_TRUE(doc->GetSetupValue(QStringLiteral("QntCodes"), saved));
    EXPECT_EQ(saved, QString());
    COverviewTableDlg *perText = Window(TOPIC_WORD_RESULTS);
    ASSERT_NE(perText, nullptr);
    EXPECT_EQ(perText->Origin(), 0);
    // At depth 0 the table has one row for each text.
    EXPECT_EQ(perText->List()->GetObjectCount(), 2);
    EXPECT_TRUE(Enabled(1178));
    EXPECT_TRUE(Enabled(33098));

    // All hits of the table: the word twice in each text.
    ASSERT_EQ(doc->m_categoryHits.size(), 4);
    EXPECT_TRUE(Enabled(1180));
    frame->RunCommand(1180);
    COverviewTableDlg *hits = Window(TOPIC_SEARCH_HITS);
    ASSERT_NE(hits, nullptr);
    EXPECT_EQ(doc->m_store.GetRowCount(TOPIC_SEARCH_HITS), 4);
    EXPECT_EQ(doc->m_nHitTextCount, 2);
    CIdArray rows;
    doc->m_store.ListKeys(TOPIC_SEARCH_HITS, rows);
    RowCursor row;
    // The last hit is the "alpha" of "Delta alpha.", the second paragraph of its text. The
    // expected 2 shows that paragraphs are counted from 1.
    ASSERT_TRUE(doc->m_store.ReadRow(TOPIC_SEARCH_HITS, rows.last(), row, false));
    EXPECT_EQ(row.GetText(HitField::TERM), QStringLiteral("alpha"));
    EXPECT_EQ(row.GetInt(HitField::PARAGRAPH), 2);
    // A row of the table: the hits of its text; its word count is no
    // dictionary word and filters nothing.
    CIdArray tableRows;
    doc->m_store.ListKeys(TOPIC_WORD_RESULTS, tableRows);
    // Rows are found by the text id they carry, as their keys are not known beforehand. Zero
    // stands for not found and is ruled out before the key is used.
    int rowOfSecond = 0;
    for (int key : std::as_const(tableRows))
        if (doc->m_store.ReadRow(TOPIC_WORD_RESULTS, key, row, false) &&
            row.GetInt(CODE_CATEGORY_FIELD_TEXT_ID) == texts[1])
            rowOfSecond = key;
    ASSERT_NE(rowOfSecond, 0);
    // The command takes its row from the context, so this must be set first. With the row of the
    // second text, the 4 hits in 2 texts shrink to 2 hits in 1 text.
    frame->SetCommandContext(TOPIC_WORD_RESULTS, rowOfSecond, QPoint(), 0);
    EXPECT_TRUE(frame->RunCommand(20117));
    EXPECT_EQ(doc->m_store.GetRowCount(TOPIC_SEARCH_HITS), 2);
    EXPECT_EQ(doc->m_nHitTextCount, 1);

    // By code: a new window whose origin is the depth, so its columns are
    // not turned into text variables.
    depth = 1;
    frame->OnCodeFrequency(TOPIC_TEXT_ROOT, 0);
    QApplication::processEvents();
    COverviewTableDlg *byCode = Window(TOPIC_WORD_RESULTS);
    ASSERT_NE(byCode, nullptr);
    EXPECT_EQ(byCode->Origin(), 1);
    EXPECT_FALSE(Enabled(1178));
    ASSERT_TRUE(doc->GetSetupValue(QStringLiteral("QntCodes"), saved));
    EXPECT_EQ(saved, QStringLiteral("[%1]").arg(code));

    // Cancel leaves setup and table as they were.
    frame->m_runCodesDialog = [](CQntCodesDlg &) { return false; };
    frame->OnCodeFrequency(TOPIC_TEXT_ROOT, 0);
    EXPECT_EQ(Window(TOPIC_WORD_RESULTS), byCode);
}

// A text whose stored words cannot be read whole is left out of the count,
// which says so, naming it. The search of the counted words looks in the
// texts counted: it finds the words in the sound text and has nothing more
// to say of the one left out.
TEST_F(WordTablesFrameTest, CountAndSearchNameTheTextTheyLeftOut)
{
    UseUiStrings({{181300, QStringLiteral("LEFT OUT %s")}});
    RowCursor row;
    ASSERT_TRUE(doc->m_store.ReadRow(TOPIC_TEXTS, texts[1], row, false));
    // The outer group is never closed, which makes this text unreadable as a whole. It still
    // contains "Alpha", so counting or searching it anyway could show up in the numbers.
    SetRowBlob(row, TEXT_FIELD_TEXT, QByteArray("{\\rtf1\\ansi Alpha cut"));
    ASSERT_TRUE(row.WriteRow(true, false));
    doc->DropPlainText(texts[1]);
    frame->messages.clear();
    doc->RunWordFrequency(0, nullptr);
    EXPECT_EQ(frame->messages.filter(QStringLiteral("LEFT OUT")),
              QStringList{QStringLiteral("LEFT OUT Text1")});
    frame->ShowWordRecords(0);
    COverviewTableDlg *words = Window(TOPIC_WORD_RECORDS);
    ASSERT_NE(words, nullptr);
    CIdArray keys;
    doc->m_store.ListKeys(TOPIC_WORD_RECORDS, keys);
    // The word is looked up in lower case, although the first paragraph writes it with a capital.
    // The selection made here is what SearchSelectedWords works on.
    for (int key : std::as_const(keys))
        if (doc->m_store.ReadRow(TOPIC_WORD_RECORDS, key, row, false) &&
            row.GetText(WORD_RECORD_FIELD_WORD) == QStringLiteral("alpha"))
            words->SelectRow(key);
    // Emptied again so that the last check sees only what the search reports, not the message of
    // the count before it.
    frame->messages.clear();
    frame->SearchSelectedWords();
    EXPECT_EQ(doc->m_store.GetRowCount(TOPIC_SEARCH_HITS), 2); // in the sound text only
    EXPECT_TRUE(frame->messages.isEmpty()) << frame->messages.join(u'\n').toStdString();
    SetUiStringProvider(nullptr);
}

// After a count has said that it left a text out, its table's caption
// counts the texts it counted, not the texts it was asked to count: for the
// word frequency and for the dictionary count alike.
TEST_F(WordTablesFrameTest, TheCaptionCountsTheTextsCounted)
{
    UseUiStrings({{181300, QStringLiteral("LEFT OUT %s")},
                  {142768, QStringLiteral("COUNTED %s, %s")},
                  {142769, QStringLiteral("%s text")},
                  {142770, QStringLiteral("%s texts")},
                  {142771, QStringLiteral("%s word")},
                  {142772, QStringLiteral("%s words")}});
    const int category = AddRow(TOPIC_DICT_CATEGORIES, {}, {{CATEGORY_FIELD_NAME, QStringLiteral("Letters")}});
    // "gamma" also stands in the text that stays sound, so the dictionary count still has
    // something to count after the other text is damaged.
    AddRow(TOPIC_DICT_WORDS, {{DICT_WORD_FIELD_CAT, category}}, {{DICT_WORD_FIELD_WORD, QStringLiteral("gamma")}});
    // First a count with both texts sound: the caption says 2, so the 1 expected later can only
    // come from the text left out.
    doc->RunWordFrequency(0, nullptr);
    EXPECT_TRUE(frame->WordTableCaption().startsWith(QStringLiteral("COUNTED 2 texts, ")))
        << frame->WordTableCaption().toStdString();

    RowCursor row;
    ASSERT_TRUE(doc->m_store.ReadRow(TOPIC_TEXTS, texts[1], row, false));
    SetRowBlob(row, TEXT_FIELD_TEXT, QByteArray("{\\rtf1\\ansi Alpha cut"));
    ASSERT_TRUE(row.WriteRow(true, false));
    doc->DropPlainText(texts[1]);
    // Both kinds of count go through the same checks; the name tells in a failure message which of
    // them was running.
    const struct {
        const char *name;
        std::function<void()> count;
    } counts[] = {
        {"word frequency", [&] { doc->RunWordFrequency(0, nullptr); }},
        {"dictionary count", [&] { doc->CountDictionaryWords(0, nullptr); }},
    };
    for (const auto &c : counts) {
        SCOPED_TRACE(c.name);
        frame->messages.clear();
        c.count();
        // The whole list is compared, so a count must give this one message and no other. The list
        // is emptied before each count, or the second would also see the first one's message.
        EXPECT_EQ(frame->messages, QStringList{QStringLiteral("LEFT OUT Text1")});
        // One text takes the singular pattern; the comma in the expected start keeps "1 texts"
        // from matching.
        EXPECT_TRUE(frame->WordTableCaption().startsWith(QStringLiteral("COUNTED 1 text, ")))
            << frame->WordTableCaption().toStdString();
    }
    SetUiStringProvider(nullptr);
}

TEST_F(WordTablesFrameTest, HitsOfWordRecordsByOrigin)
{
    // A word count: the selected words are searched as whole words.
    doc->RunWordFrequency(0, nullptr);
    frame->ShowWordRecords(0);
    COverviewTableDlg *words = Window(TOPIC_WORD_RECORDS);
    ASSERT_NE(words, nullptr);
    // Zero means that no record was found, which the check after the loop rules out before the key
    // is selected.
    int alpha = 0;
    CIdArray keys;
    doc->m_store.ListKeys(TOPIC_WORD_RECORDS, keys);
    RowCursor row;
    for (int key : std::as_const(keys))
        if (doc->m_store.ReadRow(TOPIC_WORD_RECORDS, key, row, false) &&
            row.GetText(WORD_RECORD_FIELD_WORD) == QStringLiteral("alpha"))
            alpha = key;
    ASSERT_NE(alpha, 0);
    words->SelectRow(alpha);
    frame->SearchSelectedWords();
    EXPECT_EQ(doc->m_store.GetRowCount(TOPIC_SEARCH_HITS), 4); // "Alpha" and "alpha" in both texts
    ASSERT_NE(Window(TOPIC_SEARCH_HITS), nullptr);

    // A dictionary count: the hits of the record's dictionary word.
    const int category = AddRow(TOPIC_DICT_CATEGORIES, {}, {{CATEGORY_FIELD_NAME, QStringLiteral("Letters")}});
    AddRow(TOPIC_DICT_WORDS, {{DICT_WORD_FIELD_CAT, category}}, {{DICT_WORD_FIELD_WORD, QStringLiteral("gamma")}});
    doc->CountDictionaryWords(0, nullptr);
    frame->ShowWordRecords(1);
    // These keys belong to the records of the earlier word count, so the list is emptied before it
    // is filled from the dictionary count.
    keys.clear();
    doc->m_store.ListKeys(TOPIC_WORD_RECORDS, keys);
    // The dictionary holds a single word, so the count leaves a single record. "gamma" stands once
    // in each of the two texts, hence the 2 hits below.
    ASSERT_EQ(keys.size(), 1);
    EXPECT_TRUE(frame->ShowWordRecordHits(keys.first()));
    EXPECT_EQ(doc->m_store.GetRowCount(TOPIC_SEARCH_HITS), 2);
    // A record that is not there changes nothing.
    EXPECT_FALSE(frame->ShowWordRecordHits(keys.first() + 1000));
    EXPECT_EQ(doc->m_store.GetRowCount(TOPIC_SEARCH_HITS), 2);
}

} // namespace
