/*
 * Tests writing and loading dictionary files of categories and words, and the choice of the
 * dictionary path. The fixture holds a document with in-memory tables and a temporary folder;
 * helpers add rows directly, write raw file bytes and turn the tables back into short strings for
 * comparison. Most checks thus go from bytes to rows, and one test goes the other way first.
 * Loading adds to what the document already holds: ids from the file are shifted past the largest
 * existing key, which is why the tests care about what is in the tables beforehand.
 */
#include "data/object_fields.h"
#include "data/row_cursor.h"
#include "data/tal_doc.h"
#include "data/topic_ids.h"
#include "shell/app_globals.h"
#include "wordfreq/tal_doc_words.h"
#include "wordfreq/word_files.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

namespace
{

class DictionaryFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        doc.DefineMemoryTopics();
    }

    // Adds a category under a fixed key, leaving its word count alone. The state 7 is an arbitrary
    // mark that can be recognised in a written file. EXPECT is used because ASSERT needs a
    // function returning void.
    int AddCategory(int key, const QString &name, int parent = 0, int type = 0)
    {
        RowCursor row;
        EXPECT_TRUE(doc.GetStore().NewRow(TOPIC_DICT_CATEGORIES, row, key));
        row.SetText(CATEGORY_FIELD_NAME, name);
        row.SetInt(DICT_CATEGORY_FIELD_TYPE, type);
        row.SetInt(CATEGORY_FIELD_PARENT, parent);
        row.SetInt(CATEGORY_FIELD_STATE, 7);
        EXPECT_TRUE(row.WriteRow(false, true));
        return key;
    }
    // Passes key 0 so that the store assigns the key itself, and returns it. In an empty table the
    // first words get 1 and 2, which some tests rely on.
    int AddWord(int category, const QString &word, int type = 0, bool whole = false, bool cs = false,
                bool start = false)
    {
        RowCursor row;
        EXPECT_TRUE(doc.GetStore().NewRow(TOPIC_DICT_WORDS, row, 0));
        row.SetInt(DICT_WORD_FIELD_CAT, category);
        row.SetInt(DICT_WORD_FIELD_TYPE, type);
        row.SetText(DICT_WORD_FIELD_WORD, word);
        row.SetInt(DICT_WORD_FIELD_WHOLE_WORD, whole);
        row.SetInt(DICT_WORD_FIELD_CASE, cs);
        row.SetInt(DICT_WORD_FIELD_WORD_START, start);
        const int key = row.GetKey();
        EXPECT_TRUE(row.WriteRow(false, true));
        return key;
    }
    // The file object is closed when the function returns, so the bytes are on disk before the
    // caller opens the path.
    QString WriteFile(const QString &name, const QByteArray &bytes)
    {
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return dir.filePath(name);
    }
    // Builds the bytes by hand, low byte first after the mark FF FE, so the expected file does not
    // depend on the encoder under test. "A" becomes 41 00.
    static QByteArray Utf16(const QString &text)
    {
        QByteArray out("\xFF\xFE", 2);
        for (QChar c : text) {
            out.append(char(c.unicode() & 0xFF));
            out.append(char(c.unicode() >> 8));
        }
        return out;
    }
    // "key:name:parent:word count" per category, "category:word:type:flags" per word, in row order.
    QStringList Categories()
    {
        QStringList out;
        CIdArray keys;
        doc.GetStore().ListKeys(TOPIC_DICT_CATEGORIES, keys);
        for (int key : keys) {
            RowCursor row;
            doc.GetStore().ReadRow(TOPIC_DICT_CATEGORIES, key, row, false);
            out << QStringLiteral("%1:%2:%3:%4")
                       .arg(key)
                       .arg(row.GetText(CATEGORY_FIELD_NAME))
                       .arg(row.GetInt(CATEGORY_FIELD_PARENT))
                       .arg(row.GetInt(DICT_CATEGORY_FIELD_WORD_COUNT));
        }
        return out;
    }
    // The last field joins three flags in the order whole word, case, word start: "101" is a whole
    // word matched at a word start without regard to case.
    QStringList Words()
    {
        QStringList out;
        CIdArray keys;
        doc.GetStore().ListKeys(TOPIC_DICT_WORDS, keys);
        for (int key : keys) {
            RowCursor row;
            doc.GetStore().ReadRow(TOPIC_DICT_WORDS, key, row, false);
            out << QStringLiteral("%1:%2:%3:%4%5%6")
                       .arg(row.GetInt(DICT_WORD_FIELD_CAT))
                       .arg(row.GetText(DICT_WORD_FIELD_WORD))
                       .arg(row.GetInt(DICT_WORD_FIELD_TYPE))
                       .arg(row.GetInt(DICT_WORD_FIELD_WHOLE_WORD))
                       .arg(row.GetInt(DICT_WORD_FIELD_CASE))
                       .arg(row.GetInt(DICT_WORD_FIELD_WORD_START));
        }
        return out;
    }

    QTemporaryDir dir;
    CTalDoc doc;
};

TEST_F(DictionaryFileTest, WritesAndLoadsShiftedPastTheExistingKeys)
{
    AddCategory(3, QStringLiteral("Emotion"));
    AddCategory(7, QStringLiteral("Angst"), 3, 1);
    AddWord(3, QStringLiteral("froh"), 0, true, false, true);
    AddWord(7, QStringLiteral("Furcht*"), 1, false, true, false);
    const QString path = dir.filePath(QStringLiteral("d.tld"));
    // There is no category 99; it must be left out without making the writing fail.
    ASSERT_TRUE(doc.WriteDictionaryFile(path, {3, 7, 99}));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // A category line holds name, type, id, parent and state. A word line starts with a tab and
    // holds word, type, whole word, case and word start; it belongs to the category line above it.
    EXPECT_EQ(file.readAll(), Utf16(QStringLiteral("Emotion\t0\t3\t0\t7\r\n\tfroh\t0\t1\t0\t1\r\n"
                                                   "Angst\t1\t7\t3\t7\r\n\tFurcht*\t1\t0\t1\t0\r\n")));

    // Makes 10 the largest key, so the ids in the file move by 10: 3 becomes 13 and 7 becomes 17.
    // The parent 3 of "Angst" moves along to 13, while parent 0 stays 0 because it means no
    // parent.
    AddCategory(10, QStringLiteral("Other"));
    CIdArray added;
    ASSERT_TRUE(doc.LoadDictionary(path, &added));
    EXPECT_EQ(added, (CIdArray{13, 17}));
    EXPECT_EQ(Categories(), (QStringList{QStringLiteral("3:Emotion:0:0"), QStringLiteral("7:Angst:3:0"),
                                         QStringLiteral("10:Other:0:0"), QStringLiteral("13:Emotion:0:1"),
                                         QStringLiteral("17:Angst:13:1")}));
    // Skips the two words added by hand. Their categories show a word count of 0 above, since that
    // count is set by loading and not by AddWord().
    EXPECT_EQ(Words().mid(2), (QStringList{QStringLiteral("13:froh:0:101"), QStringLiteral("17:Furcht*:1:010")}));

    // Look-ups: names without regard to case, words exactly.
    EXPECT_EQ(doc.FindCategoryByName(QStringLiteral("EMOTION")), 3);
    EXPECT_EQ(doc.FindCategoryWord(7, QStringLiteral("Furcht*")), 2);
    // 0 stands for not found, here and for the unknown word below.
    EXPECT_EQ(doc.FindCategoryWord(7, QStringLiteral("furcht*")), 0);
    EXPECT_EQ(doc.GetDictWordCategory(2), 7);
    EXPECT_EQ(doc.GetDictWordCategory(99), 0);
}

TEST_F(DictionaryFileTest, ReadsMalformedAndForeignFilesAsFarAsTheyGo)
{
    // One file content and the rows it must leave behind, written in the form that Categories()
    // and Words() return.
    struct Case {
        const char *name;
        QByteArray bytes;
        QStringList categories;
        QStringList words;
        bool withBase = false; // one category (key 1) before loading
    };
    // The limit cases turn on the shift. With a base category of key 1, an id or parent of INT_MAX
    // would become INT_MAX + 1, and -3 becomes -2, so those categories go together with their
    // words, while id 3 becomes 4 and stays. In an empty table there is no shift: INT_MAX itself
    // is a valid id, but the following category without an id has no number left.
    const QString big = QString::number(qint64(INT_MAX));
    // In the first case the second "x" under A is dropped, but the "x" under B stays, as
    // duplicates count per category. For "y" the type 5 and the flag 2 are out of range and read
    // as 0. Fields cut off at the end of a line also read as 0. In the 8-bit case the literal is
    // split after \xFC, because "b" and "e" would otherwise be taken as further hex digits.
    const Case cases[] = {
        {"word before any category, duplicate word, same word in two categories",
         Utf16(QStringLiteral("\torphan\r\nA\t0\t1\t0\t0\r\n\tx\r\n\tx\t0\r\n\ty\t5\t2\t1\t0\r\nB\t0\t2\r\n\tx\r\n")),
         {QStringLiteral("1:A:0:2"), QStringLiteral("2:B:0:1")},
         {QStringLiteral("1:x:0:000"), QStringLiteral("1:y:0:010"), QStringLiteral("2:x:0:000")},
         false},
        {"type without id follows id 4; last line without CR LF is read",
         Utf16(QStringLiteral("A\t0\t4\r\nB\t0\r\n\tlast")),
         {QStringLiteral("4:A:0:0"), QStringLiteral("5:B:0:1")},
         {QStringLiteral("5:last:0:000")},
         false},
        {"8-bit file without mark",
         QByteArray("\xC4rger\t0\t1\t0\t0\r\n\t\xFC" "ber\t0\t0\t0\t0\r\n"),
         {QStringLiteral("1:\u00c4rger:0:1")},
         {QStringLiteral("1:\u00fcber:0:000")},
         false},
        {"ids that leave the key range are skipped with their words",
         Utf16(QStringLiteral("A\t0\t%1\r\n\tlost\r\nB\t0\t-3\r\n\tlost\r\nC\t0\t2\t%1\r\n\tlost\r\nD\t0\t3\r\n\tkept\r\n")
                   .arg(big)),
         {QStringLiteral("1:Base:0:0"), QStringLiteral("4:D:0:1")},
         {QStringLiteral("4:kept:0:000")},
         true},
        {"a category without id after the largest id has none; ids and parents at the smallest int",
         Utf16(QStringLiteral("A\t0\t%1\r\nB\t0\r\n\tlost\r\nC\t%2\t%2\t%2\t%2\r\n\tlost\r\n")
                   .arg(big, QString::number(qint64(INT_MIN)))),
         {QStringLiteral("%1:A:0:0").arg(big)},
         {},
         false},
        {"no line ends at all", Utf16(QStringLiteral("Only\t0\t1")), {QStringLiteral("1:Only:0:0")}, {}, false},
    };
    for (const Case &c : cases) {
        // The cases share one document. Rows left from the case before would shift the ids of the
        // next one, so both tables are emptied first.
        doc.GetStore().GetTopic(TOPIC_DICT_CATEGORIES)->ClearRows();
        doc.GetStore().GetTopic(TOPIC_DICT_WORDS)->ClearRows();
        if (c.withBase)
            AddCategory(1, QStringLiteral("Base"));
        // Loading succeeds even when lines are skipped; the losses show in the rows alone.
        ASSERT_TRUE(doc.LoadDictionary(WriteFile(QStringLiteral("f.tld"), c.bytes))) << c.name;
        EXPECT_EQ(Categories(), c.categories) << c.name;
        EXPECT_EQ(Words(), c.words) << c.name;
    }
}

TEST_F(DictionaryFileTest, RefusesWhatIsNotTextAndRemembersAnUnreadableFileAtOpen)
{
    // The length is given because the bytes contain zeros, at which a plain string would end.
    const QString binary = WriteFile(QStringLiteral("b.tld"), QByteArray("\x01\x00\x02\x00zz", 6));
    EXPECT_EQ(LoadDictionaryFile(doc, binary, nullptr), WordFileStatus::Binary);
    EXPECT_EQ(doc.GetStore().GetRowCount(TOPIC_DICT_CATEGORIES), 0);
    EXPECT_FALSE(LoadDictionaryAtOpen(doc, binary));
    EXPECT_TRUE(doc.m_bDictionaryUnreadable);
    // A file that does not exist is no unreadable one: the call fails as well, but it must also
    // clear the flag that the binary file has just set.
    EXPECT_FALSE(LoadDictionaryAtOpen(doc, dir.filePath(QStringLiteral("missing.tld"))));
    EXPECT_FALSE(doc.m_bDictionaryUnreadable);
}

TEST_F(DictionaryFileTest, CheckDictionaryPathNeverEmptiesAFile)
{
    // The data folder is a global that other tests see too, so the old value is kept and put back
    // at the end.
    const QString savedDataDir = g_dataDir;
    g_dataDir = dir.path() + u'/';
    // A reference, so that the path the document chooses can be read here after each check.
    QString &path = doc.m_wordSettings.m_strDictionaryPath;

    // An empty path is replaced by the default one, but the default file is not created.
    path.clear();
    doc.CheckDictionaryPath();
    EXPECT_EQ(path, dir.filePath(QStringLiteral("Default.tld")));
    EXPECT_FALSE(QFile::exists(path));

    // The folder exists and the file does not, so the path stays and an empty file is created
    // there.
    path = dir.filePath(QStringLiteral("new.tld"));
    doc.CheckDictionaryPath();
    EXPECT_EQ(path, dir.filePath(QStringLiteral("new.tld")));
    EXPECT_TRUE(QFile::exists(path));

    const QString kept = WriteFile(QStringLiteral("kept.tld"), QByteArray("A\t0\t1\r\n"));
    // The file can be written but not read. Code that took this for a file yet to be created would
    // open it for writing and cut it to nothing.
    QFile::setPermissions(kept, QFileDevice::WriteOwner);
    path = kept;
    doc.CheckDictionaryPath();
    EXPECT_EQ(path, kept);
    // Reading must be allowed again before the content can be compared.
    QFile::setPermissions(kept, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QFile file(kept);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("A\t0\t1\r\n"));

    // Nothing can be created in a folder that does not exist, so the path falls back to the
    // default.
    path = dir.filePath(QStringLiteral("no/such/folder/x.tld"));
    doc.CheckDictionaryPath();
    EXPECT_EQ(path, dir.filePath(QStringLiteral("Default.tld")));
    g_dataDir = savedDataDir;
}

TEST_F(DictionaryFileTest, UniqueWordsKeepTheLastOfEqualTextsPerKind)
{
    AddCategory(1, QStringLiteral("A"));
    AddCategory(2, QStringLiteral("B"));
    const int haus = AddWord(1, QStringLiteral("haus"));
    // Equals "haus" without regard to case and has the same type, though it is in another
    // category, so this later one is kept and the first is dropped.
    const int hausUpper = AddWord(2, QStringLiteral("Haus"));
    const int baum = AddWord(1, QStringLiteral("baum"));
    // Type 1 is another kind than the 0 of "baum", so both stay although the texts are equal
    // without regard to case.
    const int baumKept = AddWord(2, QStringLiteral("Baum"), 1);
    CIdArray ids;
    doc.GetUniqueDictionaryWords(ids);
    EXPECT_EQ(ids, (CIdArray{hausUpper, baum, baumKept}));
    Q_UNUSED(haus);
}

} // namespace
