/*
 * Checks the RTF export of a dictionary by writing it to a file, reading the file back through
 * CRichTextDocument and comparing lines and character formats. The fixture puts categories and
 * words straight into the document. WriteDictionaryRtf is given only the categories, as pairs of
 * id and level, and takes their words from the document.
 */
#include "data/object_doc_fixture.h"

#include "data/word_analysis.h"
#include "platform/rich_text_document.h"
#include "wordfreq/dictionary_rtf_export.h"

#include <QFile>
#include <QRegularExpression>

namespace
{

class DictionaryRtfExportTest : public ObjectDocTest
{
protected:
    void SetUp() override
    {
        ObjectDocTest::SetUp();
        doc->DefineMemoryTopics();
    }
    // Returns the key of the new row; parent 0 makes a top-level category.
    int AddCategory(int parent, const QString &name)
    {
        return AddRow(TOPIC_DICT_CATEGORIES, {{CATEGORY_FIELD_PARENT, parent}}, {{CATEGORY_FIELD_NAME, name}});
    }
    void AddWord(int category, const QString &word)
    {
        AddRow(TOPIC_DICT_WORDS, {{DICT_WORD_FIELD_CAT, category}}, {{DICT_WORD_FIELD_WORD, word}});
    }
};

TEST_F(DictionaryRtfExportTest, LevelsGiveTabsAndOnlyCategoriesAreBold)
{
    const int animals = AddCategory(0, QStringLiteral("Animals"));
    const int pets = AddCategory(animals, QStringLiteral("Pets"));
    const int dogs = AddCategory(pets, QStringLiteral("Dogs"));
    AddWord(animals, QStringLiteral("zoo"));
    AddWord(dogs, QStringLiteral("poodle"));
    AddWord(dogs, QStringLiteral("terrier"));
    const QString file = dir.filePath(QStringLiteral("dict.rtf"));
    // Starts with a text in it, to show that a successful export empties the error.
    QString error = QStringLiteral("stale");
    // The level is the number of tabs before the category. Its words stand one tab deeper and
    // before its subcategories, so "zoo" comes before "Pets".
    ASSERT_TRUE(WriteDictionaryRtf(*doc, {{animals, 0}, {pets, 1}, {dogs, 2}}, file, &error));
    EXPECT_TRUE(error.isEmpty());

    QFile in(file);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    const QByteArray rtf = in.readAll();
    ASSERT_TRUE(rtf.startsWith("{\\rtf"));
    CRichTextDocument read;
    read.StreamIn(&rtf, false);
    const QString text = read.GetText();
    // A paragraph end may be read back as any of these three characters. Skipping empty parts also
    // drops what follows the last one.
    const QStringList lines = text.split(QRegularExpression(QStringLiteral("[\r\n\u2029]")), Qt::SkipEmptyParts);
    const QStringList expected = {QStringLiteral("Animals"),       QStringLiteral("\tzoo"),
                                  QStringLiteral("\tPets"),        QStringLiteral("\t\tDogs"),
                                  QStringLiteral("\t\t\tpoodle"), QStringLiteral("\t\t\tterrier")};
    // Must hold before the loop, which uses the line number as index into the six values of bold.
    ASSERT_EQ(lines, expected);
    const bool bold[] = {true, false, true, true, false, false};
    // Each search starts where the previous line ended, so a line is not found inside an earlier
    // one.
    int at = 0;
    for (int i = 0; i < lines.size(); ++i) {
        const int start = int(text.indexOf(lines[i], at));
        ASSERT_GE(start, 0);
        // lastIndexOf gives -1 without a tab, so "Animals" has 0 tabs, and "Dogs" has 1 + 1 = 2.
        // The selection starts after them, so only the name's format is read.
        const int tabs = int(lines[i].lastIndexOf(QLatin1Char('\t'))) + 1;
        read.SetSel(start + tabs, start + int(lines[i].size()));
        const RichCharFormat format = read.GetSelCharFormat();
        EXPECT_EQ((format.effects & CFE_BOLD) != 0, bold[i]) << lines[i].toStdString();
        EXPECT_EQ(format.faceName, QStringLiteral("Arial"));
        EXPECT_EQ(format.height, 200);
        EXPECT_EQ(format.textColor, COLORREF(0));
        at = start + int(lines[i].size());
    }
}

TEST_F(DictionaryRtfExportTest, FailureIsToldAndLeavesNothingHalfWritten)
{
    const int cat = AddCategory(0, QStringLiteral("Only"));
    QString error;
    // The folder is missing, so the file cannot be created there.
    const QString missingFolder = dir.filePath(QStringLiteral("no/such/folder/d.rtf"));
    EXPECT_FALSE(WriteDictionaryRtf(*doc, {{cat, 0}}, missingFolder, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(QFile::exists(missingFolder));

    // A large dictionary is written whole: no limit on the text.
    for (int i = 0; i < 20000; ++i)
        AddWord(cat, QStringLiteral("word%1").arg(i));
    const QString file = dir.filePath(QStringLiteral("big.rtf"));
    ASSERT_TRUE(WriteDictionaryRtf(*doc, {{cat, 0}}, file, &error));
    QFile in(file);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    const QByteArray rtf = in.readAll();
    // The last word added shows that the end of the text was written too.
    EXPECT_TRUE(rtf.contains("word19999"));
    EXPECT_GT(rtf.size(), 100000);
}

} // namespace
