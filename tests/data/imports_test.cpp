// Imports into the open project: marked-up rich text, tables as texts and
// variables. Each import writes all or nothing.

#include "object_doc_fixture.h"
#include "support/full_disk_vfs.h"
#include "support/locale_scope.h"

#include "data/object_rows.h"
#include "data/tal_doc_imports.h"
#include "platform/codepage.h"
#include "platform/progress_text_sink.h"
#include "platform/table_text.h"
#include "platform/ole_date.h"
#include "platform/rich_text_document.h"
#include "platform/sql_database.h"
#include "platform/sql_value.h"

#include <QFile>
#include <QLocale>

#include <clocale>
#include <tuple>

namespace
{

// Encodes text as UTF-16 with a byte order mark, low byte first: "K" becomes 4B 00 and "ö" becomes
// F6 00. Characters outside the basic plane pass through as their two surrogates, since the loop
// runs over code units.
QByteArray Utf16Le(const QString &text)
{
    QByteArray out("\xFF\xFE", 2);
    for (QChar c : text) {
        out.append(char(c.unicode() & 0xFF));
        out.append(char(c.unicode() >> 8));
    }
    return out;
}

// Gives each import test an open project with one text group, a sink that records messages, and
// helpers that turn stored rows into short strings, so that a whole result can be compared at
// once.
class ImportTest : public ObjectDocTest
{
protected:
    void SetUp() override
    {
        // Comes before the base SetUp, which creates doc, so that it is already in place when the
        // project's database is opened. The refusal tests later switch the failure on for a single
        // block with CScope.
        full_disk::Install();
        ObjectDocTest::SetUp();
        // Fixed wordings by string id let the tests look for names, values and line numbers in a
        // message without depending on the interface language.
        UseUiStrings({{1042, QStringLiteral("Text")},
                      {57675, QStringLiteral("Code")},
                      {57669, QStringLiteral("Text group")},
                      {101981, QStringLiteral("NOT WRITTEN %s")},
                      {24003, QStringLiteral("NO HEADER")},
                      {24004, QStringLiteral("NO GROUP OR NAME")},
                      {24002, QStringLiteral("CANNOT OPEN %s")},
                      {24005, QStringLiteral("NOT A TABLE %s: %s")},
                      {24006, QStringLiteral("%s: %s")}});
        doc->SetMessageSink(&sink);
        // The group exists before any import, so a table row naming "G" or "g" must land in it
        // instead of making another.
        group = AddGroup(QStringLiteral("G"));
    }

    // The plain text of a text as the browser shows it.
    QString PlainOf(int text)
    {
        // A missing row gives a text that no test expects, so the comparison fails with a readable
        // value. The reads in these tests that go on to take a blob pass true as the last
        // argument, those of plain values pass false.
        RowCursor row;
        if (!Store().ReadRow(TOPIC_TEXTS, text, row, true))
            return QStringLiteral("<no row>");
        const QByteArray rtf = GetRowBlob(row, TEXT_FIELD_TEXT);
        CRichTextDocument rich;
        rich.StreamIn(&rtf, false);
        return rich.GetText();
    }

    // A QList can be compared whole, searched with contains, and asked for value(0), which gives 0
    // for an empty list instead of reading out of range.
    QList<int> Keys(int topic)
    {
        CIdArray ids;
        Store().ListKeys(topic, ids);
        return QList<int>(ids.begin(), ids.end());
    }

    // Code path of a code ("a\b").
    QString PathOf(int code)
    {
        // Climbs from the code to its root, putting each parent's name in front; parent 0 ends the
        // walk. For "b" below "a" the path grows from "b" to "a\b". The parents must not form a
        // circle, or the loop would not end.
        QString path = Text(TOPIC_CODEWORDS, code, CODE_FIELD_NAME);
        for (int p = Int(TOPIC_CODEWORDS, code, CODE_FIELD_PARENT); p != 0;
             p = Int(TOPIC_CODEWORDS, p, CODE_FIELD_PARENT))
            path = Text(TOPIC_CODEWORDS, p, CODE_FIELD_NAME) + QLatin1Char('\\') + path;
        return path;
    }

    // (text name, code path, coded plain text, start para, finish para) of every coding.
    QStringList CodingsText(const QList<int> &before = {})
    {
        QStringList out;
        for (int id : Keys(TOPIC_CODINGS)) {
            // Skipping the ids known beforehand leaves the codings of the latest import, for tests
            // that run several imports on one project.
            if (before.contains(id))
                continue;
            const int text = Int(TOPIC_CODINGS, id, CodingField::TEXT_ID);
            // Positions count characters of the plain text, with the finish exclusive. In
            // "intro\rcoded part\rrest" the segment starts at 6 and finishes at 16, so mid(6, 10)
            // gives "coded part". Paragraphs count from 1, which makes this one 2-2.
            const int s = Int(TOPIC_CODINGS, id, CodingField::START_CHAR);
            const int f = Int(TOPIC_CODINGS, id, CodingField::FINISH_CHAR);
            out << QStringLiteral("%1|%2|%3|%4-%5")
                       .arg(Text(TOPIC_TEXTS, text, TEXT_FIELD_NAME), PathOf(Int(TOPIC_CODINGS, id, CodingField::CODE)),
                            PlainOf(text).mid(s, f - s))
                       .arg(Int(TOPIC_CODINGS, id, CodingField::START_PARA))
                       .arg(Int(TOPIC_CODINGS, id, CodingField::FINISH_PARA));
        }
        return out;
    }

    // Imports marked-up plain text into the fixture's group. With keep set, the line of a code
    // marker stays in the text without its "#CODE"; otherwise the whole line goes. The result is
    // left in outcome.
    bool Structured(const QString &plain, bool keep = false)
    {
        CRichTextDocument rich;
        rich.SetText(&plain);
        return doc->ImportStructuredText(group, keep, &rich, &outcome);
    }

    QString WriteFile(const QByteArray &bytes)
    {
        // The counter gives every table its own file, so one import cannot read what another
        // wrote. The file is closed when the local QFile goes out of scope, before the caller
        // opens it for reading.
        const QString file = dir.filePath(QStringLiteral("table%1.txt").arg(++files));
        QFile out(file);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        return file;
    }

    // The result of the search is ignored on purpose of use: a name that is not found leaves the
    // default definition, whose id is -1, and the tests take that id as proof that no variable was
    // made.
    FieldDef Field(const QString &name)
    {
        FieldDef def;
        Store().FindFieldByName(TOPIC_TEXTS, name, def);
        return def;
    }

    RecordingSink sink;
    // Holds the result of the latest import made through the helpers.
    ImportOutcome outcome;
    int group = 0;
    int files = 0;
};

// --- marked-up rich text ------------------------------------------------------

TEST_F(ImportTest, MarkedUpTextBecomesTextsWithCodingsAndNoMarkers)
{
    // "preface" and "between" lie outside any text and are dropped, and the blanks around "First
    // one" are trimmed from the name. The line end before "#ENDTEXT" goes too, so the first text
    // ends with "rest": 5 + 1 + 10 + 1 + 4 makes the 21 characters checked below.
    ASSERT_TRUE(Structured(QStringLiteral("preface\r"
                                          "#TEXT  First one \r"
                                          "intro\r"
                                          "#CODE a\\b\r"
                                          "coded part\r"
                                          "#ENDCODE\r"
                                          "rest\r"
                                          "#ENDTEXT\r"
                                          "between\r"
                                          "#TEXT Second\r"
                                          "#CODE C\r"
                                          "one\r"
                                          "#CODE c\r"
                                          "two")));
    const QList<int> texts = Keys(TOPIC_TEXTS);
    ASSERT_EQ(texts.size(), 2);
    EXPECT_EQ(Text(TOPIC_TEXTS, texts[0], TEXT_FIELD_NAME), "First one");
    EXPECT_EQ(PlainOf(texts[0]), "intro\rcoded part\rrest");
    // The last text has no end marker: it runs to the document's end.
    EXPECT_EQ(PlainOf(texts[1]), "one\rtwo");
    EXPECT_EQ(Int(TOPIC_TEXTS, texts[0], TEXT_FIELD_SIZE), 21); // markers not counted
    EXPECT_EQ(Int(TOPIC_TEXTS, texts[1], TEXT_FIELD_SIZE), 7);
    // Two code blocks without end marker: the first ends before the second
    // marker's line; "C" and "c" are one code.
    EXPECT_EQ(CodingsText(), (QStringList{"First one|a\\b|coded part|2-2", "Second|C|one|1-1",
                                          "Second|C|two|2-2"}));
    EXPECT_EQ(outcome.textsMade, 2);
    EXPECT_EQ(outcome.codingsMade, 3);
}

TEST_F(ImportTest, MarkedUpEdgeCases)
{
    // A text marker on the last line has no body and makes no text. A code block with nothing in
    // it gets ten blanks, so that its coding has something to cover. With keep set, "#CODE  k"
    // leaves "k" as the first line of the segment, which therefore spans paragraphs 1-2 and
    // includes its last line end, while the "#ENDCODE" line goes in either mode.
    const struct {
        const char *what;
        QString plain;
        bool keep;
        QStringList texts;      // plain text of each new text
        QStringList codings;
    } cases[] = {
        {"no text marker", "just prose\r#CODE x\rmore", false, {}, {}},
        {"marker on the last line", "#TEXT A\rbody\r#TEXT B", false, {"body"}, {}},
        {"empty segment becomes ten blanks", "#TEXT A\rx\r#CODE k\r#ENDCODE\ry", false,
         {"x\r          y"}, {"A|k|          |2-2"}},
        {"last code line without line end, marker removed with the rest", "#TEXT A\rx\r#CODE k",
         false, {"x\r"}, {}},
        {"kept code line runs to the end", "#TEXT A\rx\r#CODE k", true, {"x\rk"}, {}},
        {"kept code lines stay in the segment", "#TEXT A\r#CODE  k\rline\r#ENDCODE\rafter", true,
         {"k\rline\rafter"}, {"A|k|k\rline\r|1-2"}},
        {"empty path codes nothing", "#TEXT A\r#CODE \rline\r#ENDCODE\r", false, {"line\r"}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The cases build on one project, so the ids present before each import are noted and only
        // the additions are compared. The code "k" from an earlier case may already exist.
        const QList<int> textsBefore = Keys(TOPIC_TEXTS);
        const QList<int> codingsBefore = Keys(TOPIC_CODINGS);
        // Success is expected even without a text marker: nothing to import is not an error here,
        // it just makes no text.
        ASSERT_TRUE(Structured(c.plain, c.keep));
        QStringList plains;
        for (int id : Keys(TOPIC_TEXTS))
            if (!textsBefore.contains(id))
                plains << PlainOf(id);
        EXPECT_EQ(plains, c.texts);
        EXPECT_EQ(CodingsText(codingsBefore), c.codings);
    }
}

TEST_F(ImportTest, MarkedUpRichTextKeepsItsFormattingInTextsAndSegments)
{
    // The markers are paragraphs of real rich text, and the bold word sits inside the coded
    // segment. Removing the marker paragraphs must therefore work on the formatted document and
    // not only on its characters.
    const QByteArray rtf = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\f0 "
                           "#TEXT Bold one\\par #CODE emphasis\\par plain {\\b strong} words\\par "
                           "#ENDCODE\\par tail\\par}";
    CRichTextDocument rich;
    rich.StreamIn(&rtf, false);
    ASSERT_TRUE(doc->ImportStructuredText(group, false, &rich));
    const int text = Keys(TOPIC_TEXTS).value(0);
    EXPECT_EQ(PlainOf(text), "plain strong words\rtail");
    const int coding = Keys(TOPIC_CODINGS).value(0);
    RowCursor row;
    // The coding stores its own rich copy of the segment beside a plain preview. The copy must
    // still carry the bold control word, while the preview reads as bare text.
    ASSERT_TRUE(Store().ReadRow(TOPIC_CODINGS, coding, row, true));
    EXPECT_TRUE(GetRowBlob(row, CodingField::RTF).contains("\\b")) << GetRowBlob(row, CodingField::RTF).constData();
    EXPECT_EQ(Text(TOPIC_CODINGS, coding, CodingField::PREVIEW), "plain strong words");
}

TEST_F(ImportTest, ARefusedWriteLeavesNoTextCodeOrCoding)
{
    {
        // The inner block limits the full disk to the import itself; the checks and Reopen below
        // need a database that works again.
        full_disk::CScope full;
        EXPECT_FALSE(Structured(QStringLiteral("#TEXT A\r#CODE k\rseg\r#TEXT B\rb")));
    }
    EXPECT_FALSE(outcome.ok);
    EXPECT_TRUE(Keys(TOPIC_TEXTS).isEmpty());
    EXPECT_TRUE(Keys(TOPIC_CODEWORDS).isEmpty());
    EXPECT_TRUE(Keys(TOPIC_CODINGS).isEmpty());
    // One message for the whole refused import, although two texts and a code were waiting to be
    // written.
    EXPECT_EQ(sink.messages.size(), 1);
    // The first checks cover the open project, this one what reached the disk: a rollback seen
    // only in memory would show up after reopening.
    Reopen();
    EXPECT_TRUE(Keys(TOPIC_TEXTS).isEmpty());
}

// --- tables as texts ----------------------------------------------------------

TEST_F(ImportTest, TableRowsBecomeTextsWithOneCodedParagraphPerColumn)
{
    // The header decides which cells count: the fifth column has no heading, so "ignored column"
    // is dropped, and so are the extra cells of Ben's row. The empty line makes no text. Cleo's
    // row ends after Q1, and "g" must find the group "G".
    const QString table = QStringLiteral("Textgroup\tTextname\tQ1\tQ2\\sub\t\r\n"
                                         "G\tAnna\tyes\tno\tignored column\r\n"
                                         "\r\n"
                                         "New\tBen\t\tlate\textra\textra\r\n"
                                         "g\tCleo\tshort\n");
    ASSERT_TRUE(doc->ImportTableAsDocuments(table, false, &outcome));
    const QList<int> texts = Keys(TOPIC_TEXTS);
    ASSERT_EQ(texts.size(), 3);
    EXPECT_EQ(PlainOf(texts[0]), "yes\rno\r");
    // Ben's empty Q1 cell is present, so it becomes ten blanks that are coded. Cleo's missing
    // cell, below, stays an empty paragraph.
    EXPECT_EQ(PlainOf(texts[1]), "          \rlate\r");
    EXPECT_EQ(PlainOf(texts[2]), "short\r\r");
    EXPECT_EQ(Int(TOPIC_TEXTS, texts[0], TEXT_FIELD_GROUP), group); // existing group, any case
    EXPECT_EQ(Int(TOPIC_TEXTS, texts[2], TEXT_FIELD_GROUP), group);
    EXPECT_NE(Int(TOPIC_TEXTS, texts[1], TEXT_FIELD_GROUP), group);
    // "yes\rno\r" is 3 + 1 + 2 + 1 characters: each column's paragraph ends with a line end, the
    // last one too.
    EXPECT_EQ(Int(TOPIC_TEXTS, texts[0], TEXT_FIELD_SIZE), 7);
    // A cell missing from a short row is an empty paragraph without coding.
    EXPECT_EQ(CodingsText(), (QStringList{"Anna|Q1|yes|1-1", "Anna|Q2\\sub|no|2-2",
                                          "Ben|Q1|          |1-1", "Ben|Q2\\sub|late|2-2",
                                          "Cleo|Q1|short|1-1"}));
}

// Of two columns headed as group (or name) columns the later is read; the
// earlier is no question either: it makes no code and codes no answer.
TEST_F(ImportTest, ASecondGroupAndNameColumnMakeNoCodes)
{
    ASSERT_TRUE(doc->ImportTableAsDocuments(
        QStringLiteral("Textgroup\tTextname\tQ1\tTextgruppe2\tTextname2\r\n"
                       "Old\tOld name\tyes\tG\tAnna\r\n"),
        false, &outcome));
    // The code list is checked directly, because a code made for the earlier columns but never
    // used would not show among the codings.
    QStringList codes;
    for (int id : Keys(TOPIC_CODEWORDS))
        codes << Text(TOPIC_CODEWORDS, id, CODE_FIELD_NAME);
    EXPECT_EQ(codes, QStringList{QStringLiteral("Q1")});
    const QList<int> texts = Keys(TOPIC_TEXTS);
    ASSERT_EQ(texts.size(), 1);
    // The row also names "Old", yet the text is in "G" and is called Anna: both roles come from
    // the later columns, whose headings count despite the trailing 2.
    EXPECT_EQ(Int(TOPIC_TEXTS, texts[0], TEXT_FIELD_GROUP), group);
    EXPECT_EQ(PlainOf(texts[0]), "yes\r");
    EXPECT_EQ(CodingsText(), QStringList{QStringLiteral("Anna|Q1|yes|1-1")});
}

TEST_F(ImportTest, SkippingEmptyCellsLeavesTheirParagraphUncoded)
{
    // The second argument skips empty cells: the ten blanks are still written, so paragraphs keep
    // matching columns, but no coding covers them. The headings mix German and English and differ
    // in case, and the row makes a text although its name cell is empty as well.
    ASSERT_TRUE(doc->ImportTableAsDocuments(
        QStringLiteral("TEXTGRUPPE\ttextname\tQ\r\nG\t\t\r\n"), true, &outcome));
    const int text = Keys(TOPIC_TEXTS).value(0);
    EXPECT_EQ(PlainOf(text), "          \r");
    EXPECT_TRUE(CodingsText().isEmpty());
}

TEST_F(ImportTest, TablesWithoutHeaderOrRoleColumnsCreateNothing)
{
    const QString tables[] = {
        QStringLiteral("Textgroup\tTextname\tQ1"),             // no line end
        QStringLiteral("Group\tTextname\tQ1\r\nG\tA\tx\r\n"),  // no group column
        QStringLiteral("Textgroup\tName\tQ1\r\nG\tA\tx\r\n"),  // no name column
        QString(),
    };
    for (const QString &table : tables) {
        // A new outcome for each table, so that the error checked below comes from this refusal
        // and not from the one before.
        ImportOutcome refused;
        EXPECT_FALSE(doc->ImportTableAsDocuments(table, false, &refused)) << table.toStdString();
        EXPECT_FALSE(refused.error.isEmpty());
    }
    EXPECT_TRUE(Keys(TOPIC_TEXTS).isEmpty());
    EXPECT_TRUE(Keys(TOPIC_CODEWORDS).isEmpty());
}

TEST_F(ImportTest, ARefusedTableWriteLeavesEveryTableUnchanged)
{
    {
        // The row names a group, a text and a code that do not exist yet, so a half-finished write
        // could leave traces in three tables. All of them are checked in the open project first,
        // and groups and codes again after reopening.
        full_disk::CScope full;
        EXPECT_FALSE(doc->ImportTableAsDocuments(
            QStringLiteral("Textgroup\tTextname\tQ\r\nNew\tA\tx\r\n"), false, &outcome));
    }
    EXPECT_EQ(Keys(TOPIC_TEXTGROUPS), QList<int>{group});
    EXPECT_TRUE(Keys(TOPIC_TEXTS).isEmpty());
    EXPECT_TRUE(Keys(TOPIC_CODEWORDS).isEmpty());
    Reopen();
    EXPECT_EQ(Keys(TOPIC_TEXTGROUPS), QList<int>{group});
    EXPECT_TRUE(Keys(TOPIC_CODEWORDS).isEmpty());
}

// --- variables ----------------------------------------------------------------

class VariablesImportTest : public ImportTest
{
protected:
    // Adds two texts for the variables to attach to and remembers the default locale, which is
    // shared by the whole process and which several tests change.
    void SetUp() override
    {
        ImportTest::SetUp();
        // The stored name has blanks around it while the tables say "Anna" or "anna": lines must
        // find their text regardless of outer blanks and case.
        anna = AddText(group, QStringLiteral(" Anna "));
        ben = AddText(group, QStringLiteral("Ben"));
        previous = QLocale();
    }
    void TearDown() override
    {
        QLocale::setDefault(previous);
        ImportTest::TearDown();
    }

    bool Import(const QByteArray &bytes)
    {
        // Clears the counts, notes and error of the previous import, so a test may import several
        // times and check each result alone.
        outcome = ImportOutcome();
        return doc->ImportVariables(WriteFile(bytes), false, &outcome);
    }

    QString Value(int text, const QString &name)
    {
        RowCursor row;
        FieldCell cell;
        const FieldDef def = Field(name);
        if (!Store().ReadRow(TOPIC_TEXTS, text, row, false) || !row.GetField(def.m_id, cell))
            return QStringLiteral("<none>");
        if (def.m_type == FIELD_TYPE_DOUBLE)
            return QString::number(cell.GetDouble());
        return cell.GetValueText();
    }

    int anna = 0, ben = 0;
    QLocale previous;
};

TEST_F(VariablesImportTest, ColumnTypesAreGuessedAndNumbersReadInTheUsersLocale)
{
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // Under German settings "1.234,5" is 1234.5. The empty Flag cell does not stop the column from
    // being boolean. The third data line has no Notes cell, the last has no line end, and both are
    // still read.
    const QString table = QStringLiteral("'Textgroup'\tTEXTNAME\tFlag\tScore\tCity\tNotes\r\n"
                                         "g\tanna\t1\t1.234,5\tBonn\t\r\n"
                                         "G\tBen\t0\t1,5\t\tx\r\n"
                                         "G\tNobody\t1\t2\tKöln\r\n"
                                         "G\tBen\t\t-3\tBonn\t");
    ASSERT_TRUE(Import(Utf16Le(table)));
    EXPECT_EQ(Field(QStringLiteral("Flag")).m_type, FIELD_TYPE_BOOL);
    EXPECT_EQ(Field(QStringLiteral("Score")).m_type, FIELD_TYPE_DOUBLE);
    EXPECT_EQ(Field(QStringLiteral("City")).m_type, FIELD_TYPE_TEXT);
    EXPECT_EQ(Field(QStringLiteral("Notes")).m_state, 0xC2);
    EXPECT_EQ(Value(anna, QStringLiteral("Score")), "1234.5");
    EXPECT_EQ(Value(ben, QStringLiteral("Score")), "-3"); // the later line wins
    EXPECT_EQ(Value(anna, QStringLiteral("City")), "Bonn");
    // Lines are counted, not texts: Anna once and Ben twice make 3, and the line for "Nobody" is
    // the unmatched one.
    EXPECT_EQ(outcome.textsUpdated, 3);
    EXPECT_EQ(outcome.unmatchedLines, 1);
    EXPECT_EQ(outcome.unreadableValues, 0);
    Reopen();
    EXPECT_EQ(Value(anna, QStringLiteral("Score")), "1234.5");
}

TEST_F(VariablesImportTest, ExistingVariablesTakeOnlyValuesOfTheirType)
{
    UseUiStrings({{140901, QStringLiteral("MISFITS %s\n%s")}, {140902, QStringLiteral("%s=%s@%s")}});
    // Makes the number variable that the later tables must respect; its type is settled from here
    // on and no longer guessed.
    ASSERT_TRUE(Import("Textgroup\tTextname\tAge\r\nG\tAnna\t41\r\n"));
    ASSERT_EQ(Field(QStringLiteral("Age")).m_type, FIELD_TYPE_DOUBLE);
    // Windows-1252 bytes; "AGE" names the same variable.
    ASSERT_TRUE(Import("Textgroup\tTextname\tAGE\tCaf\xe9\r\nG\tAnna\t\t\xe9t\xe9\r\nG\tBen\t7\r\n"));
    // An empty cell is a value too: Anna's 41 is overwritten with 0.
    EXPECT_EQ(Value(anna, QStringLiteral("Age")), "0");
    EXPECT_EQ(Value(ben, QStringLiteral("Age")), "7");
    EXPECT_EQ(Value(anna, QStringLiteral("Café")), "été");

    // A word in a number variable is never stored as 0: the import stops
    // with the list and changes nothing, not even a new variable.
    EXPECT_FALSE(Import("Textgroup\tTextname\tAge\tNew\r\nG\tBen\tforty\tx\r\nG\tAnna\t5\ty\r\n"));
    EXPECT_TRUE(outcome.error.contains(QStringLiteral("Age=forty@2"))) << qPrintable(outcome.error);
    EXPECT_EQ(Value(ben, QStringLiteral("Age")), "7");
    // Anna's 5 would have fitted, but the misfit in Ben's line holds it back as well.
    EXPECT_EQ(Value(anna, QStringLiteral("Age")), "0");
    EXPECT_EQ(Field(QStringLiteral("New")).m_id, -1);
}

// German dates and grouped numbers under a German interface, ISO dates in
// any locale; a column of mixed kinds becomes text rather than zeros.
TEST_F(VariablesImportTest, DatesAndGroupedNumbersAreRecognised)
{
    // Sets the reading order for dates: "01.03.2024" must be the first of March, not the third of
    // January. "15.12.2026" fits only with the day first.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const QString table = QStringLiteral("Textgruppe\tTextname\tInterview\tBetrag\tSeit\tGemischt\r\n"
                                         "G\tAnna\t01.03.2024\t1.000,00\t2023-11-30\t12,5\r\n"
                                         "G\tBen\t15.12.2026\t-2.500,75\t2024-02-29\t01.03.2024\r\n");
    ASSERT_TRUE(Import(Utf16Le(table))) << qPrintable(outcome.error);
    EXPECT_EQ(Field(QStringLiteral("Interview")).m_type, FIELD_TYPE_DATE);
    EXPECT_EQ(Field(QStringLiteral("Betrag")).m_type, FIELD_TYPE_DOUBLE);
    EXPECT_EQ(Field(QStringLiteral("Seit")).m_type, FIELD_TYPE_DATE);
    EXPECT_EQ(Field(QStringLiteral("Gemischt")).m_type, FIELD_TYPE_TEXT);
    EXPECT_EQ(Value(anna, QStringLiteral("Betrag")), "1000");
    EXPECT_EQ(Value(ben, QStringLiteral("Betrag")), "-2500.75");
    // Once a column is text its cells keep their spelling, so the date is not rewritten.
    EXPECT_EQ(Value(ben, QStringLiteral("Gemischt")), "01.03.2024");
    for (const auto &[text, name, date] :
         {std::tuple{anna, "Interview", QDate(2024, 3, 1)}, std::tuple{ben, "Interview", QDate(2026, 12, 15)},
          std::tuple{anna, "Seit", QDate(2023, 11, 30)}, std::tuple{ben, "Seit", QDate(2024, 2, 29)}}) {
        RowCursor row;
        FieldCell cell;
        ASSERT_TRUE(Store().ReadRow(TOPIC_TEXTS, text, row, false));
        ASSERT_TRUE(row.GetField(Field(QString::fromLatin1(name)).m_id, cell));
        // Validity comes first, because the date's number means nothing for an invalid date.
        ASSERT_TRUE(cell.GetDate().IsValid()) << name;
        EXPECT_EQ(DateTimeFromOleDate(cell.GetDate().m_date).date(), date) << name;
    }
}

// A colleague's table comes in: variables exported under American settings
// import under German and C settings with the same dates and times.
TEST_F(VariablesImportTest, DatesOfATableExportedUnderAmericanSettingsImportElsewhere)
{
    const CLocaleScope locales({"en_US.UTF-8", "de_DE.UTF-8"});
    if (locales.Missing() != nullptr)
        GTEST_SKIP() << locales.Missing() << " is not installed";
    std::setlocale(LC_ALL, "en_US.UTF-8");
    // "2/29/24 2:30 PM" tests several things at once: month before day, a two-digit year, a leap
    // day, and an afternoon hour that must come back as 14:30.
    ASSERT_TRUE(Import("Textgroup\tTextname\tBorn\r\nG\tAnna\tNov 5, 2023\r\nG\tBen\t2/29/24 2:30 PM\r\n"))
        << qPrintable(outcome.error);
    ASSERT_EQ(Field(QStringLiteral("Born")).m_type, FIELD_TYPE_DATE);
    const QString exported = dir.filePath(QStringLiteral("exported.txt"));
    ASSERT_TRUE(doc->ExportVariables(exported, nullptr, true));
    // The expected times are in UTC, so the comparison does not move with the time zone of the
    // machine.
    const QDateTime annaBorn(QDate(2023, 11, 5), QTime(0, 0), Qt::UTC);
    const QDateTime benBorn(QDate(2024, 2, 29), QTime(14, 30), Qt::UTC);
    // A missing row or field gives an invalid date-time, which equals neither of the expected
    // ones.
    auto born = [&](int text) {
        RowCursor row;
        FieldCell cell;
        if (!Store().ReadRow(TOPIC_TEXTS, text, row, false) ||
            !row.GetField(Field(QStringLiteral("Born")).m_id, cell))
            return QDateTime();
        return DateTimeFromOleDate(cell.GetDate().m_date);
    };
    EXPECT_EQ(born(anna), annaBorn);
    EXPECT_EQ(born(ben), benBorn);
    for (const char *reader : {"de_DE.UTF-8", "C.UTF-8"}) {
        SCOPED_TRACE(reader);
        std::setlocale(LC_ALL, reader);
        // Both dates are overwritten before each re-import. Without this the old values would
        // still be there, and an import that changed nothing would pass.
        ASSERT_TRUE(Import("Textgroup\tTextname\tBorn\r\nG\tAnna\t2000-01-01\r\nG\tBen\t2000-01-01\r\n"));
        // Reset by hand, as the next line calls the document directly and not through Import.
        outcome = ImportOutcome();
        ASSERT_TRUE(doc->ImportVariables(exported, false, &outcome)) << qPrintable(outcome.error);
        EXPECT_EQ(outcome.unreadableValues, 0);
        EXPECT_EQ(born(anna), annaBorn);
        EXPECT_EQ(born(ben), benBorn);
    }
}

// A decimal value made under a decimal comma reads the same elsewhere: the
// project keeps one form for every locale, and older projects' comma values
// read as decimals.
TEST_F(VariablesImportTest, DecimalValuesKeepTheirMeaningAcrossLocales)
{
    if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr)
        GTEST_SKIP() << "de_DE.UTF-8 is not installed";
    // The destructor also runs when an ASSERT leaves the test early, so the comma locale cannot
    // leak into later tests.
    struct Restore {
        ~Restore() { std::setlocale(LC_ALL, "C.UTF-8"); }
    } restore;
    ASSERT_TRUE(Import(Utf16Le(QStringLiteral("Textgroup\tTextname\tScore\r\nG\tAnna\t1234,5\r\nG\tBen\t0,125\r\n"))))
        << qPrintable(outcome.error);
    const int field = Field(QStringLiteral("Score")).m_id;
    // Reads the value as the database holds it, past the cells and their locale, since this test
    // is about the stored form.
    auto stored = [&](int text) {
        return doc->GetEngine()->GetDatabase()->QueryValue(
            QStringLiteral("SELECT [Value] FROM [sys_Values] WHERE [FieldID]=?1 AND [ObjectID]=?2"),
            {CSqlValue::FromInt(field), CSqlValue::FromInt(text)}).ToText();
    };
    EXPECT_EQ(stored(anna), "1234.5");
    EXPECT_EQ(stored(ben), "0.125");
    RowCursor row;
    FieldCell cell;
    ASSERT_TRUE(Store().ReadRow(TOPIC_TEXTS, anna, row, false) && row.GetField(field, cell));
    EXPECT_EQ(cell.GetValueText(), "1234,5"); // shown in the user's locale

    // An older project: the value as the comma locale wrote it.
    std::setlocale(LC_ALL, "C.UTF-8");
    // The project is closed first, because the direct connection below opens the same file
    // exclusively. That connection lives in its own block and is gone before Open runs.
    pane.reset();
    doc.reset();
    {
        CSqlDatabase db;
        ASSERT_TRUE(db.Open(path, SqlOpenMode::Exclusive));
        ASSERT_TRUE(db.Execute(
            QStringLiteral("UPDATE [sys_Values] SET [Value]='98,25' WHERE [FieldID]=?1 AND [ObjectID]=?2"),
            {CSqlValue::FromInt(field), CSqlValue::FromInt(ben)}));
    }
    Open();
    EXPECT_EQ(Value(anna, QStringLiteral("Score")), "1234.5");
    // The runtime locale now has a decimal point, yet "98,25" reads as 98.25 and not as 98: the
    // comma in a stored value does not depend on the locale.
    EXPECT_EQ(Value(ben, QStringLiteral("Score")), "98.25");
    ASSERT_TRUE(Store().ReadRow(TOPIC_TEXTS, anna, row, false) && row.GetField(field, cell));
    EXPECT_EQ(cell.GetValueText(), "1234.5");
}

// The variables table is for other programs: its decimals have a point
// under any locale, as the table a decimal-comma user imports shows them.
TEST_F(VariablesImportTest, ExportedDecimalsHaveAPointUnderADecimalCommaLocale)
{
    const CLocaleScope locales({"de_DE.UTF-8"});
    if (locales.Missing() != nullptr)
        GTEST_SKIP() << locales.Missing() << " is not installed";
    ASSERT_TRUE(Import(Utf16Le(QStringLiteral("Textgroup\tTextname\tScore\r\nG\tAnna\t1234,5\r\nG\tBen\t-0,125\r\n"))))
        << qPrintable(outcome.error);
    // Both encodings are written by the same export, so each must show the point; the second pass
    // overwrites the file of the first.
    for (const bool unicode : {false, true}) {
        SCOPED_TRACE(unicode);
        const QString exported = dir.filePath(QStringLiteral("exported.txt"));
        ASSERT_TRUE(doc->ExportVariables(exported, nullptr, unicode));
        QFile file(exported);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        // Skips the two bytes of the byte order mark and halves the rest to count code units. The
        // other form is read byte by byte.
        const QString text =
            unicode ? QString::fromUtf16(reinterpret_cast<const char16_t *>(bytes.constData() + 2),
                                         (bytes.size() - 2) / 2)
                    : QString::fromLatin1(bytes);
        // The tab before and the line end after the number pin down the whole cell, so neither
        // "01234.5" nor "1234.50" would match.
        EXPECT_TRUE(text.contains(QStringLiteral("\t1234.5\r\n"))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("\t-0.125\r\n"))) << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("1234,5")));
    }
}

// Spreadsheets save semicolons (where the comma is the decimal mark) or
// commas, quoting cells that hold them; a tab in the header line wins.
TEST_F(VariablesImportTest, SemicolonAndCommaTablesAreReadAsTabbedOnes)
{
    // In the first table the quotes keep "Bonn; Rhein" in one cell. In the second, doubled quotes
    // become single ones and the blanks around Anna are trimmed. In the third the header holds
    // tabs, so semicolon, comma and quotes in a cell are ordinary characters and stay.
    const struct {
        const char *what;
        QString table;
        QString age, note;
    } cases[] = {
        {"semicolons", "Textgruppe;Textname;Age;Note\r\nG;Anna;41;\"Bonn; Rhein\"\r\n", "41",
         "Bonn; Rhein"},
        {"commas", "'Textgroup',Textname,Age,Note\r\nG, Anna ,42,\"say \"\"hi\"\", then go\"\r\n", "42",
         "say \"hi\", then go"},
        {"tabs", "Textgroup\tTextname\tAge\tNote\r\nG\tAnna\t43\ta;b,\"c\"\r\n", "43", "a;b,\"c\""},
    };
    // The cases share the project: the first makes Age and Note, the others overwrite them, and so
    // each case expects different values.
    for (const auto &c : cases) {
        ASSERT_TRUE(Import(c.table.toUtf8())) << c.what << ": " << qPrintable(outcome.error);
        EXPECT_EQ(outcome.textsUpdated, 1) << c.what;
        EXPECT_EQ(Value(anna, QStringLiteral("Age")), c.age) << c.what;
        EXPECT_EQ(Value(anna, QStringLiteral("Note")), c.note) << c.what;
    }
    EXPECT_EQ(Field(QStringLiteral("Age")).m_type, FIELD_TYPE_DOUBLE);
}

// Under German settings "2.500" is 2500, while "3.5" only reads plainly:
// in one column nobody can tell which was meant, so nothing is imported.
// Numbers of one form are read as before.
TEST_F(VariablesImportTest, NumbersThatReadTwoWaysInOneColumnStopTheImport)
{
    if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr)
        GTEST_SKIP() << "de_DE.UTF-8 is not installed";
    struct Restore {
        ~Restore() { std::setlocale(LC_ALL, "C.UTF-8"); }
    } restore;
    UseUiStrings({{142501, QStringLiteral("%s=%s@%s|%s@%s")}, {142502, QStringLiteral("TWO WAYS %s\n%s")}});
    // A dot groups only when three digits follow, so "2.500" can be 2500 or 2.5 while "3.5" has
    // just the plain reading. Beside "3,5" the first is clearly 2500. "1.000,5" and "3.5" may
    // share a column, as neither has a second reading. In the last case the runtime reads a point
    // and the interface a comma, which again leaves "2.500" open.
    const struct {
        const char *runtime;
        const char *anna, *ben;
        const char *refusal; // empty: imported
        double annaValue, benValue;
    } cases[] = {
        {"de_DE.UTF-8", "2.500", "3.5", "=2.500@2|3.5@3", 0, 0},
        {"de_DE.UTF-8", "2.500", "3,5", "", 2500, 3.5},
        {"de_DE.UTF-8", "2.5", "3.5", "", 2.5, 3.5},
        {"de_DE.UTF-8", "1.000,5", "3.5", "", 1000.5, 3.5}, // only one form reads each
        {"C.UTF-8", "2.500", "3,5", "=2.500@2|3,5@3", 0, 0}, // with a German interface
    };
    // The interface stays German throughout; only the runtime locale changes from case to case.
    // TearDown puts the default back.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.runtime) + " " + c.anna + " " + c.ben);
        std::setlocale(LC_ALL, c.runtime);
        // A new name for each case, V1 to V5, so that the type is guessed afresh and values of
        // earlier cases cannot interfere.
        const QString name = QStringLiteral("V%1").arg(++n);
        const QString table = QStringLiteral("Textgroup\tTextname\t%1\r\nG\tAnna\t%2\r\nG\tBen\t%3\r\n")
                                  .arg(name, QString::fromUtf8(c.anna), QString::fromUtf8(c.ben));
        // An empty string means that the import should succeed. Otherwise name and refusal join
        // to, for instance, "V1=2.500@2|3.5@3": both conflicting values with their lines.
        if (*c.refusal) {
            EXPECT_FALSE(Import(table.toUtf8()));
            EXPECT_TRUE(outcome.error.contains(name + QString::fromUtf8(c.refusal))) << qPrintable(outcome.error);
            EXPECT_EQ(Field(name).m_id, -1);
            continue;
        }
        ASSERT_TRUE(Import(table.toUtf8())) << qPrintable(outcome.error);
        EXPECT_EQ(Value(anna, name).toDouble(), c.annaValue);
        EXPECT_EQ(Value(ben, name).toDouble(), c.benValue);
    }
    // An existing number variable is held to the same rule.
    std::setlocale(LC_ALL, "de_DE.UTF-8");
    // V2 is already a number variable from the second case, so no type is guessed here. "1.250"
    // and "0.5" conflict all the same, and Anna keeps her 2500.
    EXPECT_FALSE(Import("Textgroup\tTextname\tV2\r\nG\tAnna\t1.250\r\nG\tBen\t0.5\r\n"));
    EXPECT_TRUE(outcome.error.contains(QStringLiteral("V2=1.250@2|0.5@3"))) << qPrintable(outcome.error);
    EXPECT_EQ(Value(anna, QStringLiteral("V2")).toDouble(), 2500);
}

// The type of a column comes from its first values, with the wait popup
// telling how far the guess is; a later value of another kind still turns
// the column into text rather than a number it is not.
TEST_F(VariablesImportTest, TypesAreGuessedFromTheFirstValuesWithProgress)
{
    UseUiStrings({{142503, QStringLiteral("TYPES %s/%s")}});
    // Collects every progress text, so the test can look for single steps afterwards.
    struct Popup : CProgressTextSink {
        QStringList texts;
        void SetText(const QString &text) override { texts << text; }
    } popup;
    g_pWaitPopup = &popup;
    // Declared after popup and so destroyed before it: the global pointer is cleared while its
    // target still exists, also when an ASSERT ends the test early.
    struct Restore {
        ~Restore() { g_pWaitPopup = nullptr; }
    } restore;
    QString table = QStringLiteral("Textgroup\tTextname\tLate word\tNumbers\tFlags\r\n");
    for (int i = 0; i < 80; ++i)
        table += QStringLiteral("G\tNobody %1\t%1\t%1.5\t%2\r\n").arg(i).arg(i % 2);
    table += QStringLiteral("G\tAnna\tn/a\t7\t1\r\n");
    ASSERT_TRUE(Import(table.toUtf8())) << qPrintable(outcome.error);
    EXPECT_EQ(Field(QStringLiteral("Late word")).m_type, FIELD_TYPE_TEXT);
    EXPECT_EQ(Value(anna, QStringLiteral("Late word")), "n/a");
    EXPECT_EQ(Field(QStringLiteral("Numbers")).m_type, FIELD_TYPE_DOUBLE);
    EXPECT_EQ(Field(QStringLiteral("Flags")).m_type, FIELD_TYPE_BOOL);
    // The five columns include those for group and name, so 3/5 stands for "Late word", the first
    // variable, and 5/5 for the last column.
    EXPECT_TRUE(popup.texts.contains(QStringLiteral("TYPES 3/5"))) << qPrintable(popup.texts.join(u','));
    EXPECT_TRUE(popup.texts.contains(QStringLiteral("TYPES 5/5"))) << qPrintable(popup.texts.join(u','));
}

// A built-in field's name is a caption in the interface's language ("Datum"
// for the date in German, "Date" here), which the user's own variable may
// carry: a column of that name fills the variable. A column that is left
// out is named in the closing message, and so is each column that one
// value made text, with that value and its line.
TEST_F(VariablesImportTest, ColumnsLeftOutOrMadeTextAreNamed)
{
    UseUiStrings({{143640, QStringLiteral("SKIPPED BUILT-IN \"%s\"")},
                  {143641, QStringLiteral("SKIPPED UNNAMED %s")},
                  {143642, QStringLiteral("TEXT \"%s\" BECAUSE \"%s\" LINE %s")}});
    FieldDef builtIn;
    ASSERT_TRUE(Store().GetFieldDef(TOPIC_TEXTS, TEXT_FIELD_DATE, builtIn));
    // The user's variable shares its name with the built-in date field but is text. AddField
    // receives this object, and its id is used below to read the values back.
    FieldDef date(0, builtIn.m_name, QString(), FIELD_TYPE_TEXT, 0xC2, 0);
    ASSERT_TRUE(Store().AddField(TOPIC_TEXTS, date));
    FieldDef codes;
    ASSERT_TRUE(Store().GetFieldDef(TOPIC_TEXTS, TEXT_FIELD_CODES, codes));
    const QString table =
        QStringLiteral("Textgroup\tTextname\t%1\t%2\tPages\tCity\tWhen\t\r\n"
                       "G\tAnna\tspring\t7\t12\tBonn\t2023-11-13\tx\r\n"
                       "G\tBen\tsummer\t8\tca. 12\tKöln\t5\t\r\n")
            .arg(builtIn.m_name, codes.m_name);
    ASSERT_TRUE(Import(table.toUtf8())) << qPrintable(outcome.error);
    // Reads by id, because the name alone would not tell the user's variable from the built-in
    // field.
    auto userValue = [&](int text) {
        RowCursor row;
        FieldCell cell;
        return Store().ReadRow(TOPIC_TEXTS, text, row, false) && row.GetField(date.m_id, cell)
                   ? cell.GetText()
                   : QStringLiteral("<none>");
    };
    EXPECT_EQ(userValue(anna), "spring");
    EXPECT_EQ(userValue(ben), "summer");
    // The column named like the built-in code count held 7 for Anna, but the field still has its
    // own value.
    EXPECT_EQ(Int(TOPIC_TEXTS, anna, TEXT_FIELD_CODES), 0);
    EXPECT_EQ(Field(QStringLiteral("Pages")).m_type, FIELD_TYPE_TEXT); // a mixed column stays text
    EXPECT_EQ(Field(QStringLiteral("City")).m_type, FIELD_TYPE_TEXT);
    EXPECT_EQ(Field(QStringLiteral("When")).m_type, FIELD_TYPE_TEXT);
    // Skipped columns come first, then those made text. The unnamed column is the eighth, counted
    // from the group column. "When" turns to text because of the "5" under a date, while City,
    // which holds only words, is not mentioned.
    EXPECT_EQ(outcome.notes,
              (QStringList{QStringLiteral("SKIPPED BUILT-IN \"%1\"").arg(codes.m_name),
                           QStringLiteral("SKIPPED UNNAMED 8"),
                           QStringLiteral("TEXT \"Pages\" BECAUSE \"ca. 12\" LINE 3"),
                           QStringLiteral("TEXT \"When\" BECAUSE \"5\" LINE 3")}));

    // A value of words first is named as well; a column of words is not.
    ASSERT_TRUE(Import("Textgroup\tTextname\tScore\tNote\r\nG\tAnna\tn/a\tgood\r\nG\tBen\t4.5\tok\r\n"))
        << qPrintable(outcome.error);
    EXPECT_EQ(outcome.notes, QStringList{QStringLiteral("TEXT \"Score\" BECAUSE \"n/a\" LINE 2")});

    // Among words and numbers the odd one out is named, whichever came first.
    ASSERT_TRUE(Import("Textgroup\tTextname\tOrt\tRank\r\nG\tAnna\tK\xC3\xB6ln\t3\r\n"
                       "G\tBen\t3\t4\r\nG\tCarl\tBerlin\tlast\r\nG\tDora\tBonn\t1\r\n"))
        << qPrintable(outcome.error);
    // In Ort one number stands among three words, in Rank one word among three numbers, and each
    // time the single one is named. The lines for Carl and Dora match no text but still count
    // towards this choice.
    EXPECT_EQ(outcome.notes, (QStringList{QStringLiteral("TEXT \"Ort\" BECAUSE \"3\" LINE 3"),
                                          QStringLiteral("TEXT \"Rank\" BECAUSE \"last\" LINE 4")}));
}

// A table written with decimal commas, read on a desktop whose decimal mark
// is the point: the column becomes text, and the value named is one that is
// no number here (the commas), not the one clean number among them.
TEST_F(VariablesImportTest, ADecimalCommaColumnNamesAValueThatIsNoNumberHere)
{
    const CLocaleScope locales({"en_US.UTF-8"});
    if (locales.Missing() != nullptr)
        GTEST_SKIP() << locales.Missing() << " is not installed";
    // Two wordings for two situations: a value that does not fit with the others, and one that
    // looks numeric but is no number under the current decimal mark.
    UseUiStrings({{143642, QStringLiteral("TEXT \"%s\" BECAUSE \"%s\" LINE %s")},
                  {185300, QStringLiteral("TEXT \"%s\" NO NUMBER HERE \"%s\" LINE %s")}});
    ASSERT_TRUE(Import("Textgroup\tTextname\tScore\tCity\r\nG\tAnna\t3,5\tBonn\r\n"
                       "G\tBen\t7\t3.5\r\nG\tCarl\t2,25\tBerlin\r\n"))
        << qPrintable(outcome.error);
    // With a decimal point, "3,5" and "2,25" are no numbers and only "7" is. Naming "7" as the odd
    // one would mislead, so the first comma value is named with its line, and the cells keep their
    // spelling.
    EXPECT_EQ(Field(QStringLiteral("Score")).m_type, FIELD_TYPE_TEXT);
    EXPECT_EQ(Value(anna, QStringLiteral("Score")), "3,5");
    // A number among words is still the odd one out.
    EXPECT_EQ(outcome.notes,
              (QStringList{QStringLiteral("TEXT \"Score\" NO NUMBER HERE \"3,5\" LINE 2"),
                           QStringLiteral("TEXT \"City\" BECAUSE \"3.5\" LINE 3")}));
}

// A line longer than the bound is refused when the reading reaches it, and
// nothing is made.
TEST_F(VariablesImportTest, AnOverlongLineIsRefusedAsItIsRead)
{
    UseUiStrings({{142500, QStringLiteral("LINE %s LONGER THAN %s MB")}, {24006, QStringLiteral("%s: %s")}});
    QByteArray bytes = "Textgroup\tTextname\tAge\r\nG\tBen\t4\r\nG\tAnna\t";
    bytes += QByteArray(TableText::MAX_LINE_BYTES, '1');
    bytes += "\r\n";
    EXPECT_FALSE(Import(bytes));
    // Only the end is compared, since the message begins with the file's path.
    EXPECT_TRUE(outcome.error.endsWith(QStringLiteral("LINE 3 LONGER THAN 8 MB"))) << qPrintable(outcome.error);
    EXPECT_EQ(Field(QStringLiteral("Age")).m_id, -1);
}

// A table none of whose lines names a text of the project (another
// project's, say) makes nothing, not even a variable: the right table, whose
// values would not fit the types guessed from the wrong one, comes in after it.
TEST_F(VariablesImportTest, ATableThatNamesNoTextMakesNothing)
{
    UseUiStrings({{178100, QStringLiteral("NO TEXT IN %s: LINE %s \"%s\" OF \"%s\"")},
                  {178101, QStringLiteral("NO VALUES IN %s")}});
    // Types guessed from this table would be text for Age and number for City, just the reverse of
    // what the right table needs. The message names the first line that found no text.
    EXPECT_FALSE(Import("Textgroup\tTextname\tAge\tCity\r\n"
                        "Other\tCarla\tforty\t12\r\nOther\tDan\tfifty\t7\r\n"));
    EXPECT_TRUE(outcome.error.contains(QStringLiteral("LINE 2 \"Carla\" OF \"Other\"")))
        << qPrintable(outcome.error);
    // A header with no lines below it is refused with its own message, as there is no text name to
    // report.
    EXPECT_FALSE(Import("Textgroup\tTextname\tAge\tCity\r\n"));
    EXPECT_TRUE(outcome.error.startsWith(QStringLiteral("NO VALUES IN "))) << qPrintable(outcome.error);
    EXPECT_EQ(Field(QStringLiteral("Age")).m_id, -1);
    EXPECT_EQ(Field(QStringLiteral("City")).m_id, -1);

    // The types now come from this table alone, which shows that the refused ones left nothing
    // behind.
    ASSERT_TRUE(Import("Textgroup\tTextname\tAge\tCity\r\nG\tAnna\t41\tBonn\r\nG\tBen\t7\tHamburg\r\n"))
        << qPrintable(outcome.error);
    EXPECT_EQ(Field(QStringLiteral("Age")).m_type, FIELD_TYPE_DOUBLE);
    EXPECT_EQ(Field(QStringLiteral("City")).m_type, FIELD_TYPE_TEXT);
    EXPECT_EQ(Value(anna, QStringLiteral("Age")), "41");
    EXPECT_EQ(Value(ben, QStringLiteral("City")), "Hamburg");
}

TEST_F(VariablesImportTest, RefusedTablesAddNoVariable)
{
    // The lengths are explicit where the bytes need it: the third case is a byte order mark and
    // half a code unit, and the fourth holds a NUL that would otherwise cut the array short. Its
    // 31 bytes are 24 of header and 7 of data.
    const QByteArray cases[] = {
        "Textgroup\tTextname\tAge",                           // no line end
        "Cluster\tTextname\tAge\r\nG\tAnna\t4\r\n",           // no group column
        QByteArray("\xFF\xFE\x41", 3),                        // odd UTF-16
        QByteArray("Textgroup\tTextname\tAge\r\nG\0A\t4\r\n", 31), // NUL
        QByteArray(),
    };
    // Each refusal must return false and also give a reason, so that the user is not left with
    // silence.
    for (const QByteArray &bytes : cases) {
        EXPECT_FALSE(Import(bytes)) << bytes.toHex().constData();
        EXPECT_FALSE(outcome.error.isEmpty());
    }
    EXPECT_FALSE(doc->ImportVariables(dir.filePath(QStringLiteral("missing.txt")), false, &outcome));
    EXPECT_EQ(Field(QStringLiteral("Age")).m_id, -1);
}

// --- rich-text files ----------------------------------------------------------

TEST_F(ImportTest, RichTextFilesAreNamedAfterTheFileAndDamagedOnesLeftOut)
{
    UseUiStrings({{24001, QStringLiteral("DAMAGED %s")}, {24002, QStringLiteral("UNREADABLE %s")}});
    // The name of the text ends at the first dot, so "Interview.one.rtf" becomes "Interview".
    const QString good = dir.filePath(QStringLiteral("Interview.one.rtf"));
    const QString second = dir.filePath(QStringLiteral("Second.rtf"));
    const QString truncated = dir.filePath(QStringLiteral("Broken.rtf"));
    for (const auto &[file, bytes] : {std::pair{good, QByteArray("{\\rtf1 first}")},
                                      std::pair{truncated, QByteArray("{\\rtf1 {\\b cut")},
                                      std::pair{second, QByteArray("{\\rtf1 second}")}}) {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
    }
    // Unlike the table imports, this one succeeds although two of the four files fail: the
    // readable ones come in and the others are listed.
    ASSERT_TRUE(doc->ImportRichTextFiles(group, {good, truncated, dir.filePath("none.rtf"), second},
                                         false, &outcome));
    const QList<int> texts = Keys(TOPIC_TEXTS);
    ASSERT_EQ(texts.size(), 2);
    EXPECT_EQ(Text(TOPIC_TEXTS, texts[0], TEXT_FIELD_NAME), "Interview");
    EXPECT_EQ(Text(TOPIC_TEXTS, texts[1], TEXT_FIELD_NAME), "Second");
    EXPECT_EQ(PlainOf(texts[1]), "second");
    // The refusals keep the order of the file list: the file with unclosed groups first, then the
    // one that does not exist.
    ASSERT_EQ(outcome.refused.size(), 2);
    EXPECT_TRUE(outcome.refused[0].startsWith("DAMAGED"));
    EXPECT_TRUE(outcome.refused[1].startsWith("UNREADABLE"));
}

} // namespace
