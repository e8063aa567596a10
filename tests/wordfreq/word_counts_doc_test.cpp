/*
 * Checks the counts that a document writes into its result tables: word frequency, dictionary
 * hits, and codes against dictionary categories. Helpers add texts, sets, categories, dictionary
 * words and codings as rows in the store; a count then fills a result topic, and WordRows or
 * CategoryRows turn its rows into short strings to compare. A run replaces the rows of the run
 * before it, while settings, the stop list and added rows stay on the document through a test, so
 * the order of steps inside a test matters.
 */
#include "data/object_doc_fixture.h"

#include "data/object_rich_text.h"
#include "data/object_rows.h"
#include "data/segment_ref.h"
#include "data/topic.h"
#include "platform/rich_text_document.h"
#include "wordfreq/tal_doc_words.h"
#include "wordfreq/word_text.h"

#include <QFile>
#include <QMap>

namespace
{

class WordCountsDocTest : public ObjectDocTest
{
protected:
    void SetUp() override
    {
        ObjectDocTest::SetUp();
        doc->DefineMemoryTopics();
        group = AddGroup(QStringLiteral("G"));
    }

    int MakeText(const QString &name, const QString &plain)
    {
        return doc->NewTextNamed(group, name, RichTextFromPlainText(plain));
    }
    int MakeSet(const QString &name, const CIdArray &texts)
    {
        const int set = AddRow(TOPIC_TEXTSETS, {}, {{GROUP_FIELD_NAME, name}});
        for (int text : texts)
            AddRow(TOPIC_TEXTLINKS, {{SETLINK_FIELD_SET, set}, {SETLINK_FIELD_MEMBER, text}});
        return set;
    }
    int Category(const QString &name, int type = 0)
    {
        RowCursor row;
        // Key 0 leaves the choice of key to the store, so the key is read back from the row. The
        // validation test asks for key 4 instead and gets it.
        EXPECT_TRUE(Store().NewRow(TOPIC_DICT_CATEGORIES, row, 0));
        row.SetText(CATEGORY_FIELD_NAME, name);
        row.SetInt(DICT_CATEGORY_FIELD_TYPE, type);
        const int key = row.GetKey();
        EXPECT_TRUE(row.WriteRow(false, true));
        return key;
    }
    // The type decides whether a count looks for the word: 0 is counted, 1 is kept in the
    // dictionary but skipped. Category has the same parameter, and there type 1 means no column in
    // the code table.
    int DictWord(int category, const QString &word, int type = 0)
    {
        RowCursor row;
        EXPECT_TRUE(Store().NewRow(TOPIC_DICT_WORDS, row, 0));
        row.SetInt(DICT_WORD_FIELD_CAT, category);
        row.SetInt(DICT_WORD_FIELD_TYPE, type);
        row.SetText(DICT_WORD_FIELD_WORD, word);
        const int key = row.GetKey();
        EXPECT_TRUE(row.WriteRow(false, true));
        return key;
    }
    // A coding of the code over start..finish whose stored segment is `plain`.
    int Segment(int text, int code, int start, int finish, const QString &plain)
    {
        const int coding = AddCoding(text, code);
        RowCursor row;
        EXPECT_TRUE(Store().ReadRow(TOPIC_CODINGS, coding, row, true));
        // Both ends are inclusive, and plain has to be the text between them: in "gut und
        // schlecht, gut" 8..15 is "schlecht", eight characters.
        row.SetInt(CodingField::START_CHAR, start);
        row.SetInt(CodingField::FINISH_CHAR, finish);
        SetRowBlob(row, CodingField::RTF, RichTextFromPlainText(plain));
        EXPECT_TRUE(row.WriteRow(true, false));
        return coding;
    }

    // word -> "count percent [column values]" of the word result table.
    QMap<QString, QString> WordRows(const CIdArray &columns = {})
    {
        QMap<QString, QString> out;
        CIdArray keys;
        Store().ListKeys(TOPIC_WORD_RECORDS, keys);
        for (int key : keys) {
            RowCursor row;
            Store().ReadRow(TOPIC_WORD_RECORDS, key, row, false);
            FieldCell percent;
            row.GetField(WORD_RECORD_FIELD_PERCENT, percent);
            QString line = QStringLiteral("%1 %2").arg(row.GetInt(WORD_RECORD_FIELD_COUNT)).arg(percent.GetDouble());
            // The field of a column has the id COLUMN_KEY_BASE plus the key of its text or set.
            // Callers pass those keys, and the values follow in the order they were passed.
            for (int c : columns)
                line += QStringLiteral(" %1").arg(row.GetInt(COLUMN_KEY_BASE + c));
            out.insert(row.GetText(WORD_RECORD_FIELD_WORD), line);
        }
        return out;
    }
    // Per row of the code-category table: "text code words cat..." .
    QStringList CategoryRows()
    {
        QStringList out;
        CTopic *topic = Store().GetTopic(TOPIC_WORD_RESULTS);
        CIdArray keys;
        Store().ListKeys(TOPIC_WORD_RESULTS, keys);
        for (int key : keys) {
            RowCursor row;
            Store().ReadRow(TOPIC_WORD_RESULTS, key, row, false);
            QStringList cells;
            // The loop starts behind the first three fields and leaves out the text id field. With
            // nine fields and two categories that gives five cells: text, code, words and one for
            // each category.
            for (int p = 3; p < topic->GetFieldCount(); ++p)
                if (topic->GetFieldAt(p)->m_id != CODE_CATEGORY_FIELD_TEXT_ID)
                    cells << QString::number(row.GetInt(topic->GetFieldAt(p)->m_id));
            out << cells.join(u' ');
        }
        return out;
    }

    int group = 0;
};

TEST_F(WordCountsDocTest, WordFrequencyTotalsColumnsSetsAndSegments)
{
    // With case folded T1 holds 7 words: a 3, b 2, c 1 and d 1. T2 and T3 add one each, so the
    // total is 9 and a has 3 / 9 = 33.33 percent.
    const int t1 = MakeText(QStringLiteral("T1"), QStringLiteral("a a a b. B c d"));
    const int t2 = MakeText(QStringLiteral("T2"), QStringLiteral("only"));
    const int t3 = MakeText(QStringLiteral("T3"), QStringLiteral("nowhere"));
    const int setA = MakeSet(QStringLiteral("A"), {t1, t2});
    const int setB = MakeSet(QStringLiteral("B"), {t2});

    doc->RunWordFrequency(0, nullptr);
    QMap<QString, QString> rows = WordRows();
    EXPECT_EQ(rows.value(QStringLiteral("a")), QStringLiteral("3 33.33"));
    EXPECT_EQ(rows.size(), 6);
    EXPECT_EQ(doc->m_nWordTotal, 9);
    EXPECT_EQ(doc->m_countedTextIds, (CIdArray{t1, t2, t3}));

    // 3 of 7 is 42.86; columns per text; a word only in the second text.
    doc->m_wordList = {QStringLiteral("nowhere"), QStringLiteral("only")};
    doc->RunWordFrequency(TOPIC_TEXTS, nullptr);
    rows = WordRows({t1, t2, t3});
    EXPECT_EQ(rows.value(QStringLiteral("a")), QStringLiteral("3 42.86 3 0 0"));
    EXPECT_EQ(rows.value(QStringLiteral("b")), QStringLiteral("2 28.57 2 0 0"));
    EXPECT_FALSE(rows.contains(QStringLiteral("only")));
    // Seven fixed fields and three text columns. The run by sets below has two columns and so 7 +
    // 2 = 9 fields.
    EXPECT_EQ(Store().GetTopic(TOPIC_WORD_RECORDS)->GetFieldCount(), 10);
    doc->m_wordList.clear();

    // Per set: T2 counts once in each set, T3 in none.
    doc->RunWordFrequency(TOPIC_TEXTSETS, nullptr);
    rows = WordRows({setA, setB});
    EXPECT_EQ(rows.value(QStringLiteral("only")), QStringLiteral("2 22.22 1 1"));
    EXPECT_EQ(rows.value(QStringLiteral("a")), QStringLiteral("3 33.33 3 0"));
    EXPECT_FALSE(rows.contains(QStringLiteral("nowhere")));
    // T2 is counted for both sets and T3 for none: 7 + 1 + 1 = 9, the same number as in the first
    // run but from other words.
    EXPECT_EQ(doc->m_nWordTotal, 9);
    EXPECT_EQ(doc->m_countedTextIds, (CIdArray{t1, t2, t2}));
    EXPECT_EQ(Store().GetTopic(TOPIC_WORD_RECORDS)->GetFieldCount(), 9); // the first run's columns are gone

    // Segments of one text are joined by a blank: "aa" and "ab" stay apart.
    const int t4 = MakeText(QStringLiteral("T4"), QStringLiteral("xaa abx"));
    doc->m_wordSettings.m_bOnlyActivatedSegments = 1;
    SetInt(TOPIC_TEXTS, t4, TEXT_FIELD_STATE, OBJECT_STATE_ACTIVE);
    // Positions start at 0 and both ends are included: in "xaa abx" 1..2 is "aa" and 4..5 is "ab".
    // The x at either side would turn up in a word if a bound were off by one.
    CSegmentRefArray segments(2);
    segments[0].TextID = t4;
    segments[0].StartChar = 1;
    segments[0].FinishChar = 2;
    segments[1].TextID = t4;
    segments[1].StartChar = 4;
    segments[1].FinishChar = 5;
    doc->RunWordFrequency(0, &segments);
    EXPECT_EQ(WordRows().keys(), (QStringList{QStringLiteral("aa"), QStringLiteral("ab")}));
    EXPECT_EQ(doc->m_countedTextIds, CIdArray{t4});

    // Activated texts only, none activated: no rows, the total stays.
    doc->m_wordSettings.m_bOnlyActivatedSegments = 0;
    doc->m_wordSettings.m_bOnlyActivatedTexts = 1;
    SetInt(TOPIC_TEXTS, t4, TEXT_FIELD_STATE, 0);
    doc->RunWordFrequency(0, nullptr);
    EXPECT_TRUE(WordRows().isEmpty());
    // 2 is still the total of the segment run, "aa" and "ab". A word count that finds no texts
    // clears the rows but leaves m_nWordTotal alone, whereas a dictionary count without words sets
    // it to 0.
    EXPECT_EQ(doc->m_nWordTotal, 2);
}

// Dashes, dots and other punctuation standing between blanks are no words:
// neither rows nor part of the total; a word with a hyphen or a digit is.
TEST_F(WordCountsDocTest, PunctuationAloneIsNoWord)
{
    MakeText(QStringLiteral("T"), QStringLiteral("Haus \u2013 Haus \u00b7 - -- \u2026 \u20ac Maus-Falle 3 \u00e9t\u00e9"));
    doc->RunWordFrequency(0, nullptr);
    const QMap<QString, QString> rows = WordRows();
    EXPECT_EQ(rows.keys(), (QStringList{QStringLiteral("3"), QStringLiteral("haus"), QStringLiteral("maus-falle"),
                                        QStringLiteral("\u00e9t\u00e9")}));
    EXPECT_EQ(rows.value(QStringLiteral("haus")), QStringLiteral("2 40"));
    EXPECT_EQ(doc->m_nWordTotal, 5);
    EXPECT_EQ(CountWordsInText(QStringLiteral("Haus \u2013 Maus \u00b7 -")), 2);
}

TEST_F(WordCountsDocTest, DictionaryCountRowsHitsAndSetColumns)
{
    const int t1 = MakeText(QStringLiteral("T1"), QStringLiteral("Haushalt und Haus"));
    const int t2 = MakeText(QStringLiteral("T2"), QStringLiteral("haus Baum"));
    const int setA = MakeSet(QStringLiteral("A"), {t1, t2});
    const int setB = MakeSet(QStringLiteral("B"), {t2});
    const int emotion = Category(QStringLiteral("E"));
    const int haus = DictWord(emotion, QStringLiteral("haus"));
    DictWord(emotion, QStringLiteral("baum"), 1); // kept aside, never searched

    doc->CountDictionaryWords(0, nullptr);
    // The search ignores case and also finds the word inside longer ones: "Haushalt" and "Haus" in
    // T1 and "haus" in T2 make 3. The percentage is the share of the hits, not of the words in the
    // texts.
    EXPECT_EQ(WordRows(), (QMap<QString, QString>{{QStringLiteral("haus"), QStringLiteral("3 100")}}));
    EXPECT_EQ(doc->m_nWordTotal, 3);
    ASSERT_EQ(doc->m_dictionaryHits.size(), 3);
    EXPECT_EQ(doc->m_dictionaryHits[0].textId, t1);
    // end is one past the last character of the hit: "Haus" at 0..3 gives 4, and the one at 13..16
    // gives 17.
    EXPECT_EQ(doc->m_dictionaryHits[0].end, 4);
    EXPECT_EQ(doc->m_dictionaryHits[1].end, 17);
    EXPECT_EQ(doc->m_dictionaryHits[2].textId, t2);
    EXPECT_EQ(doc->m_dictionaryHits[2].wordId, haus);

    // Each set counts every text it holds; the total counts each hit once.
    doc->CountDictionaryWords(TOPIC_TEXTSETS, nullptr);
    EXPECT_EQ(WordRows({setA, setB}).value(QStringLiteral("haus")), QStringLiteral("3 100 3 1"));
    EXPECT_EQ(doc->m_nWordTotal, 3);
    EXPECT_EQ(doc->m_dictionaryHits.size(), 3);
    EXPECT_EQ(doc->m_countedTextIds, (CIdArray{t1, t2, t2}));

    // A dictionary word now counts once per text at most: the two hits in T1 become 1, and with T2
    // the total is 2.
    doc->m_wordSettings.m_bOneWordCount = true;
    doc->CountDictionaryWords(TOPIC_TEXTS, nullptr);
    EXPECT_EQ(WordRows({t1, t2}).value(QStringLiteral("haus")), QStringLiteral("2 100 1 1"));

    // No counted words: no rows, total 0.
    Store().GetTopic(TOPIC_DICT_WORDS)->ClearRows();
    doc->CountDictionaryWords(0, nullptr);
    EXPECT_TRUE(WordRows().isEmpty());
    EXPECT_EQ(doc->m_nWordTotal, 0);
}

TEST_F(WordCountsDocTest, CodeCategoryTableByDepthWithReportAndVariables)
{
    const int t1 = MakeText(QStringLiteral("T1"), QStringLiteral("gut und schlecht, gut"));
    const int t2 = MakeText(QStringLiteral("T2"), QStringLiteral("nichts"));
    const int positiv = Category(QStringLiteral("Positiv"));
    const int negativ = Category(QStringLiteral("Negativ"));
    const int aside = Category(QStringLiteral("Aside"), 1);
    DictWord(positiv, QStringLiteral("gut"));
    DictWord(negativ, QStringLiteral("schlecht"));
    DictWord(negativ, QStringLiteral("und"), 1);
    DictWord(aside, QStringLiteral("nichts"));

    const int top = AddCode(0, QStringLiteral("Top"));
    const int sub1 = AddCode(top, QStringLiteral("S1"));
    const int sub2 = AddCode(top, QStringLiteral("S2"));
    const int sub3 = AddCode(top, QStringLiteral("S3"));
    Segment(t1, sub1, 0, 2, QStringLiteral("gut"));
    Segment(t1, sub2, 8, 15, QStringLiteral("schlecht"));

    // Depth 0: one row per text; the type-1 category has no column.
    ASSERT_TRUE(doc->BuildCodeCategoryTable({t1, t2}, {}, 0));
    EXPECT_EQ(Store().GetTopic(TOPIC_WORD_RESULTS)->GetFieldCount(), 9);
    // T1 has 4 words, with "gut" twice and "schlecht" once; "und" is of type 1 and adds nothing to
    // Negativ. The one word of T2 belongs to the category without a column, so both its counts are
    // 0. The code cell is 0 because no code was asked for.
    EXPECT_EQ(CategoryRows(), (QStringList{QStringLiteral("%1 0 4 2 1").arg(t1), QStringLiteral("%1 0 1 0 0").arg(t2)}));
    EXPECT_EQ(doc->m_categoryHits.size(), 3);

    // Columns into variables: Positiv and Negativ for every text of the table.
    doc->ResultColumnsToVariables();
    const int positivVar = doc->FindTextVariableByName(QStringLiteral("Positiv"));
    const int negativVar = doc->FindTextVariableByName(QStringLiteral("Negativ"));
    EXPECT_EQ(Int(TOPIC_TEXTS, t1, positivVar), 2);
    EXPECT_EQ(Int(TOPIC_TEXTS, t1, negativVar), 1);
    EXPECT_EQ(Int(TOPIC_TEXTS, t2, positivVar), 0);
    EXPECT_GT(positivVar, 0);

    // Depth 2 below the top code: one row per subcode, S3 empty.
    ASSERT_TRUE(doc->BuildCodeCategoryTable({t1}, {top}, 2));
    EXPECT_EQ(CategoryRows(), (QStringList{QStringLiteral("%1 %2 1 1 0").arg(t1).arg(sub1),
                                           QStringLiteral("%1 %2 1 0 1").arg(t1).arg(sub2),
                                           QStringLiteral("%1 %2 0 0 0").arg(t1).arg(sub3)}));
    ASSERT_EQ(doc->m_categoryHits.size(), 2);
    // The offset ties the hit to the whole text: 8 is where the segment with "schlecht" starts in
    // T1.
    EXPECT_EQ(doc->m_categoryHits[1].offset, 8);
    // With this on, a row without words is left out, here that of S3, so two of the three rows
    // remain.
    doc->m_wordSettings.m_bNoEmptyItems = true;
    ASSERT_TRUE(doc->BuildCodeCategoryTable({t1}, {top}, 2));
    EXPECT_EQ(CategoryRows().size(), 2);
    // Depth 3 below codes without children: nothing.
    ASSERT_TRUE(doc->BuildCodeCategoryTable({t1}, {top}, 3));
    EXPECT_TRUE(CategoryRows().isEmpty());

    // The variables were written to the project.
    Reopen();
    FieldDef def;
    // Reading after Reopen shows what was saved and not what was still in memory, and the field is
    // looked up anew by its name.
    ASSERT_TRUE(Store().FindFieldByName(TOPIC_TEXTS, QStringLiteral("Positiv"), def));
    EXPECT_EQ(Int(TOPIC_TEXTS, t1, def.m_id), 2);
}

TEST_F(WordCountsDocTest, ValidationReportMarksEveryHitAndReadsBack)
{
    // Hits of category 4 end at 10 and 20: markers go to 10 and 23.
    const int text = MakeText(QStringLiteral("T1"), QStringLiteral("xxxxxxxgut xxxxxxgut"));
    RowCursor row;
    // The key is fixed at 4 because the marker in the report prints the category key.
    ASSERT_TRUE(Store().NewRow(TOPIC_DICT_CATEGORIES, row, 4));
    row.SetText(CATEGORY_FIELD_NAME, QStringLiteral("Four"));
    ASSERT_TRUE(row.WriteRow(false, true));
    DictWord(4, QStringLiteral("gut"));
    doc->m_wordSettings.m_bValidate = true;
    doc->m_wordSettings.m_strValidatePath = dir.filePath(QStringLiteral("Validate.rtf"));
    ASSERT_TRUE(doc->BuildCodeCategoryTable({text}, {}, 0));

    QFile file(doc->m_wordSettings.m_strValidatePath);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray rtf = file.readAll();
    CRichTextDocument report;
    report.StreamIn(&rtf, false);
    const QString marker = QStringLiteral("[4]");
    const QString body = QStringLiteral("xxxxxxxgut[4] xxxxxxgut[4]");
    const QString all = report.GetText();
    EXPECT_TRUE(all.contains(QStringLiteral("T1\r\r") + body + QStringLiteral("\r\r"))) << all.toStdString();
    EXPECT_EQ(all.indexOf(body) + 10, all.indexOf(marker));
    // The first marker is three characters long and pushes the second from 20 to 23. Both are
    // measured from the body, since the heading stands before it.
    EXPECT_EQ(all.indexOf(body) + 23, all.lastIndexOf(marker));

    // The heading is bold, the marker on yellow.
    report.SetSel(0, 1);
    EXPECT_TRUE(report.GetSelCharFormat().effects & CFE_BOLD);
    const int at = int(report.GetText().indexOf(marker));
    report.SetSel(at, at + 1);
    const RichCharFormat markerFormat = report.GetSelCharFormat();
    // COLORREF keeps red in the low byte, then green, then blue, so 0x0000FFFF is full red and
    // full green.
    EXPECT_EQ(markerFormat.backColor, COLORREF(0x0000FFFF));
    EXPECT_EQ(markerFormat.faceName, QStringLiteral("Tahoma"));

    // A report that cannot be written is told; the table is complete.
    doc->m_wordSettings.m_strValidatePath = dir.filePath(QStringLiteral("no/such/dir/v.rtf"));
    // A failed report does not fail the build: the call still returns true and the row for the
    // text is there.
    ASSERT_TRUE(doc->BuildCodeCategoryTable({text}, {}, 0));
    EXPECT_EQ(Store().GetRowCount(TOPIC_WORD_RESULTS), 1);
}

} // namespace
