/*
 * Runs the commands that work on the words of a finished word count, and those for stop list
 * files, on a document from the ObjectDocTest fixture. SetUp counts one short text, so a test
 * starts with a filled word table and a map from word to record key. The first test hands those
 * keys to the stop list and category commands; the second uses the document's settings and stop
 * list with files in the fixture's directory.
 */
#include "data/object_doc_fixture.h"

#include "data/object_rich_text.h"
#include "shell/app_globals.h"
#include "wordfreq/word_commands.h"

#include <QFile>

namespace
{

class WordCommandsTest : public ObjectDocTest
{
protected:
    void SetUp() override
    {
        ObjectDocTest::SetUp();
        doc->DefineMemoryTopics();
        doc->NewTextNamed(AddGroup(QStringLiteral("G")), QStringLiteral("T"),
                          RichTextFromPlainText(QStringLiteral("Der Hund, der Hund und die Katze")));
        // The count fills the word table, so it has to follow the text and come before ListKeys.
        // Case is folded: "Der" and "der" share the record "der".
        doc->RunWordFrequency(0, nullptr);
        CIdArray keys;
        Store().ListKeys(TOPIC_WORD_RECORDS, keys);
        for (int key : keys)
            records.insert(Text(TOPIC_WORD_RECORDS, key, WORD_RECORD_FIELD_WORD), key);
    }

    QHash<QString, int> records;
};

TEST_F(WordCommandsTest, WordsOfTheTableGoOnTheStopListAndIntoACategory)
{
    const CIdArray two = {records.value(QStringLiteral("der")), records.value(QStringLiteral("und"))};
    EXPECT_TRUE(AddWordRecordsToStopList(*doc, two));
    EXPECT_EQ(doc->m_wordList, (QStringList{QStringLiteral("der"), QStringLiteral("und")}));
    EXPECT_EQ(Int(TOPIC_WORD_RECORDS, two[0], WORD_RECORD_FIELD_TYPE), 1);
    EXPECT_EQ(pane->Lines(QStringLiteral("changed 17")).size(), 2);
    // Marked already: nothing new, so no save is asked for.
    EXPECT_FALSE(AddWordRecordsToStopList(*doc, two));

    RowCursor row;
    ASSERT_TRUE(Store().NewRow(TOPIC_DICT_CATEGORIES, row, 0));
    const int category = row.GetKey();
    row.SetText(CATEGORY_FIELD_NAME, QStringLiteral("Tiere"));
    ASSERT_TRUE(row.WriteRow(false, true));
    const CIdArray animals = {records.value(QStringLiteral("hund")), records.value(QStringLiteral("katze"))};
    // The new keys come back in the order of the records passed in, so added[1] is the word made
    // from "katze".
    const CIdArray added = AddWordRecordsToCategory(*doc, category, animals);
    EXPECT_EQ(added.size(), 2);
    EXPECT_EQ(doc->FindCategoryWord(category, QStringLiteral("katze")), added[1]);
    EXPECT_TRUE(AddWordRecordsToCategory(*doc, category, animals).isEmpty()); // held already
    EXPECT_TRUE(AddWordRecordsToCategory(*doc, category + 100, animals).isEmpty());
}

TEST_F(WordCommandsTest, StopListFileRoundTripAndDefaultPaths)
{
    const QString savedDataDir = g_dataDir;
    // The default paths are built from this process-wide folder, so it is put back at the end for
    // later tests.
    g_dataDir = dir.path() + u'/';
    WordAnalysisSettings &w = doc->m_wordSettings;
    w.m_strStopListPath.clear();
    w.m_strValidatePath = QStringLiteral("  ");
    CompleteWordAnalysisPaths(*doc);
    EXPECT_EQ(w.m_strStopListPath, dir.filePath(QStringLiteral("StopList.txt")));
    EXPECT_EQ(w.m_strValidatePath, dir.filePath(QStringLiteral("Validate.rtf")));
    EXPECT_EQ(w.m_strDictionaryPath, dir.filePath(QStringLiteral("Default.tld")));

    doc->m_wordList = {QStringLiteral("aber"), QStringLiteral("und")};
    ASSERT_TRUE(SaveStopListFile(*doc, w.m_strStopListPath));
    doc->m_wordList.clear();
    EXPECT_EQ(LoadStopListFile(*doc, w.m_strStopListPath), WordFileStatus::Ok);
    EXPECT_EQ(doc->m_wordList, (QStringList{QStringLiteral("aber"), QStringLiteral("und")}));

    // A binary file is refused and the list kept.
    QFile binary(dir.filePath(QStringLiteral("b.txt")));
    ASSERT_TRUE(binary.open(QIODevice::WriteOnly));
    // The length 3 is given because the literal would otherwise end at the zero byte, and that
    // byte is what makes the file binary.
    binary.write(QByteArray("x\0y", 3));
    binary.close();
    EXPECT_EQ(LoadStopListFile(*doc, binary.fileName()), WordFileStatus::Binary);
    EXPECT_EQ(doc->m_wordList.size(), 2);
    g_dataDir = savedDataDir;
}

} // namespace
