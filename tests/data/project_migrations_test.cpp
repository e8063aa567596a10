// The one-time corrections of older projects and the maintenance tasks, on a
// real project file: each runs when its marker asks for it, and only then.

#include "object_doc_fixture.h"
#include "project_doc_support.h"

#include "data/coding_fields.h"
#include "data/message_sink.h"
#include "data/object_color.h"
#include "data/object_rich_text.h"
#include "data/object_rows.h"
#include "data/packed_blob.h"
#include "data/project_settings.h"
#include "platform/progress_text_sink.h"
#include "platform/sql_database.h"

#include <QFile>

#include <functional>
#include <vector>

namespace
{

// Paragraph ends at 10 and 20 of a 31-character text.
const QString THREE_PARAGRAPHS = QStringLiteral("AAAAAAAAAA\nBBBBBBBBB\nCCCCCCCCCC");

// What the file holds of one text and its marks: its size and stored rich
// text, its codings' ranges, paragraphs and authors, its memos' places.
QString StoredTextState(const QString &path, int text)
{
    // The exclusive open needs the project closed, so callers reset their document first. The
    // function returns a value, which rules out the ASSERT macros here; a failed open comes back
    // as a text of its own.
    CSqlDatabase db;
    if (!db.Open(path, SqlOpenMode::Exclusive))
        return QStringLiteral("<not opened>");
    // One bound id serves all three queries. hex() turns the stored blob into comparable text, and
    // the inner ORDER BY gives group_concat its rows by ID, so two states of the same rows compare
    // equal. In SQL, joining with NULL gives NULL, and group_concat skips NULLs: a coding or memo
    // with a NULL column drops out of the list instead of showing an empty place.
    const QList<CSqlValue> id{CSqlValue::FromInt(text)};
    return db.QueryValue(QStringLiteral("SELECT Size || ' ' || hex(Text) FROM Texts WHERE ID=?1"),
                         id)
               .ToText() +
           QStringLiteral("\n") +
           db.QueryValue(QStringLiteral("SELECT group_concat(ID || ':' || StartChar || '-' || "
                                        "FinishChar || '/' || StartPara || '-' || FinishPara || "
                                        "' ' || Author, ', ') FROM (SELECT * FROM Codings "
                                        "WHERE TextID=?1 ORDER BY ID)"),
                         id)
               .ToText() +
           QStringLiteral("\n") +
           db.QueryValue(QStringLiteral("SELECT group_concat(ID || ':' || Pos || '/' || Paragraph, "
                                        "', ') FROM (SELECT * FROM Memos WHERE TextID=?1 "
                                        "ORDER BY ID)"),
                         id)
               .ToText();
}

// Adds to the document fixture what these tests share: raw access to the rich text of a row,
// codings placed at chosen characters, and the setup values that serve as markers. The tests write
// a state no correction has touched, set or clear a marker, call the correction directly or
// through an opening, and read the fields back.
class MigrationTest : public ObjectDocTest
{
protected:
    void SetUp() override
    {
        // The base class goes first, because it provides the document that the next line uses.
        ObjectDocTest::SetUp();
        doc->SetMessageSink(&sink);
        // The colour filter is a global and outlives each test. The colour filter case below first
        // expects its colour to be absent, so a filter left by an earlier test would spoil it.
        g_colorCodingsFilter.clear();
    }

    // Writes this one field and nothing derived from it: tests that need a matching text size set
    // it themselves. A failed ASSERT in here ends only this helper, not the test that called it.
    void SetRtf(int topic, int id, int field, const QByteArray &rtf)
    {
        RowCursor row;
        ASSERT_TRUE(Store().ReadRow(topic, id, row, false));
        SetRowBlob(row, field, rtf);
        ASSERT_TRUE(row.WriteRow(true, false));
    }

    QByteArray Rtf(int topic, int id, int field)
    {
        RowCursor row;
        return Store().ReadRow(topic, id, row, true) ? GetRowBlob(row, field) : QByteArray();
    }

    // Paragraph fields are not given, so the paragraph corrections have something to fill in. The
    // author is fixed to "Ada" because the support task tests look for a "?" put before it.
    // Without a segment no rich text is stored for the coding.
    int AddPositionedCoding(int text, int code, int start, int finish,
                            const QString &segment = QString())
    {
        const int id = AddRow(TOPIC_CODINGS,
                              {{CodingField::TEXT_ID, text},
                               {CodingField::CODE, code},
                               {CodingField::START_CHAR, start},
                               {CodingField::FINISH_CHAR, finish}},
                              {{CodingField::AUTHOR, QStringLiteral("Ada")}});
        if (!segment.isEmpty())
            SetRtf(TOPIC_CODINGS, id, CodingField::RTF, RichTextFromPlainText(segment));
        return id;
    }

    QString Setup(const QString &key)
    {
        // The read has to succeed even where a test then expects an empty value, so that an empty
        // result means an unset marker and not a failed read.
        QString value;
        EXPECT_TRUE(doc->GetSetupValue(key, value));
        return value;
    }
    void SetSetup(const QString &key, const QString &value)
    {
        ASSERT_TRUE(doc->SetSetupValue(key, value));
    }

    RecordingSink sink;
};

// Positions are given in the old count, where a paragraph end takes two characters. Start 15 has
// one end before it and becomes 14; finish 25 has two before it and becomes 23. The memo at 5 lies
// before the first end and stays, the one at 15 becomes 14.
TEST_F(MigrationTest, RichTextPositionsLoseOneCharacterPerParagraphEndBefore)
{
    const int group = AddGroup(QStringLiteral("G"));
    const int text = AddText(group, QStringLiteral("T"));
    SetRtf(TOPIC_TEXTS, text, TEXT_FIELD_TEXT, RichTextFromPlainText(THREE_PARAGRAPHS));
    const int code = AddCode(0, QStringLiteral("C"));
    const int coding = AddPositionedCoding(text, code, 15, 25);
    const int early = AddRow(TOPIC_MEMOS, {{MEMO_FIELD_TEXT, text}, {MEMO_FIELD_POS, 5}});
    const int late = AddRow(TOPIC_MEMOS, {{MEMO_FIELD_TEXT, text}, {MEMO_FIELD_POS, 15}});

    // As the schema upgrade leaves a file from before the change.
    SetSetup(QStringLiteral("RichText"), QStringLiteral("1"));
    doc->MigrateRichText();
    EXPECT_EQ(Int(TOPIC_CODINGS, coding, CodingField::START_CHAR), 14);
    EXPECT_EQ(Int(TOPIC_CODINGS, coding, CodingField::FINISH_CHAR), 23);
    EXPECT_EQ(Int(TOPIC_MEMOS, early, MEMO_FIELD_POS), 5);
    EXPECT_EQ(Int(TOPIC_MEMOS, late, MEMO_FIELD_POS), 14);
    EXPECT_EQ(Setup(QStringLiteral("RichText")), QStringLiteral("2"));

    // Written through, and never applied twice.
    Reopen();
    // The marker is now "2". A second pass would take 14 to 13 and 23 to 21, so unchanged values
    // show that the marker was stored along with the positions.
    doc->MigrateRichText();
    EXPECT_EQ(Int(TOPIC_CODINGS, coding, CodingField::START_CHAR), 14);
    EXPECT_EQ(Int(TOPIC_CODINGS, coding, CodingField::FINISH_CHAR), 23);
}

TEST_F(MigrationTest, RichTextLeavesPositionsOfAProjectMadeByThisVersion)
{
    // A file this program created carries no marker yet, but already counts
    // one character per paragraph end.
    const int text = AddText(AddGroup(QStringLiteral("G")), QStringLiteral("T"));
    SetRtf(TOPIC_TEXTS, text, TEXT_FIELD_TEXT, RichTextFromPlainText(THREE_PARAGRAPHS));
    const int coding = AddPositionedCoding(text, AddCode(0, QStringLiteral("C")), 15, 25);
    // Guards the premise: with a marker already present the test would no longer cover the
    // unmarked case. The coding has the same 15 to 25 that the test above sees moved to 14 and 23,
    // and only the marker differs.
    ASSERT_EQ(Setup(QStringLiteral("RichText")), QString());
    doc->MigrateRichText();
    EXPECT_EQ(Int(TOPIC_CODINGS, coding, CodingField::START_CHAR), 15);
    EXPECT_EQ(Int(TOPIC_CODINGS, coding, CodingField::FINISH_CHAR), 25);
    EXPECT_EQ(Setup(QStringLiteral("RichText")), QStringLiteral("2"));
}

// Only the value the schema upgrade leaves ("1") asks for positions that
// counted a paragraph end as two characters. Any other value (damaged, or
// left by another program) leaves positions and value as they are, at every
// opening, where it once moved them by one character per paragraph end.
TEST_F(MigrationTest, RichTextActsOnlyOnTheValueThatAsksForIt)
{
    const int text = AddText(AddGroup(QStringLiteral("G")), QStringLiteral("T"));
    SetRtf(TOPIC_TEXTS, text, TEXT_FIELD_TEXT, RichTextFromPlainText(THREE_PARAGRAPHS));
    // SetRtf leaves the size field alone, so it is set here to the 31 characters the text has.
    SetInt(TOPIC_TEXTS, text, TEXT_FIELD_SIZE, int(THREE_PARAGRAPHS.size()));
    AddPositionedCoding(text, AddCode(0, QStringLiteral("C")), 15, 25);
    AddRow(TOPIC_MEMOS, {{MEMO_FIELD_TEXT, text}, {MEMO_FIELD_POS, 15}});
    // The corrections of a first opening are done.
    pane.reset();
    doc.reset();
    ASSERT_NO_FATAL_FAILURE(OpenProjectAsTheProgram(doc, path, &sink));
    // Closed before the state is read, since StoredTextState opens the file exclusively. The state
    // is taken after a full opening, so whatever that opening corrects is already in it and a
    // later difference can only come from the markers tried below.
    doc.reset();
    const QString stored = StoredTextState(path, text);
    // The values lie close to the two that mean something. A comparison that trimmed or converted
    // to a number would take "1 " and "01" for "1"; one that read only leading digits would take
    // "2a" for "2".
    for (const char *marker : {"3", "1 ", "01", "x", "2a"}) {
        SCOPED_TRACE(marker);
        {
            // The marker is written past the document, into the closed file. The inner block ends
            // the exclusive connection before the program opens the project again.
            CSqlDatabase db;
            ASSERT_TRUE(db.Open(path, SqlOpenMode::Exclusive));
            ASSERT_TRUE(db.Execute(QStringLiteral("UPDATE sys_Setup SET [Value]=?1 WHERE [Key]='RichText'"),
                                   {CSqlValue::FromText(QString::fromLatin1(marker))}));
        }
        // Two openings, because a correction that left the marker as it was would run again and
        // move the positions further each time. Resetting the document first closes the project
        // between them.
        for (int opening = 1; opening <= 2; ++opening) {
            doc.reset();
            ASSERT_NO_FATAL_FAILURE(OpenProjectAsTheProgram(doc, path, &sink));
        }
        EXPECT_EQ(Setup(QStringLiteral("RichText")), QString::fromLatin1(marker));
        doc.reset();
        EXPECT_EQ(StoredTextState(path, text).toStdString(), stored.toStdString());
    }
    ASSERT_NO_FATAL_FAILURE(Open());
}

// Every correction is run twice over the same rows: once with its marker set, when it must do
// nothing, and once with the marker cleared, when it must do its work and set the marker again.
TEST_F(MigrationTest, EachCorrectionRunsUntilItsMarkerIsSet)
{
    const int group = AddGroup(QStringLiteral("G"));
    const int text = AddText(group, QStringLiteral("T"));
    SetRtf(TOPIC_TEXTS, text, TEXT_FIELD_TEXT, RichTextFromPlainText(THREE_PARAGRAPHS));
    const int code = AddCode(0, QStringLiteral("C"));
    // These values are wrong on purpose, so that each check below starts out false: the coding has
    // not taken over type 9 from its code, the text claims 7 codings where there are 2, and the
    // stored options match nothing in memory.
    SetInt(TOPIC_CODEWORDS, code, CODE_FIELD_TYPE, 9);
    SetInt(TOPIC_TEXTS, text, TEXT_FIELD_CODES, 7);
    const int coding = AddPositionedCoding(text, code, 15, 25);
    AddPositionedCoding(text, code, 1, 2);
    const int memo = AddRow(TOPIC_MEMOS, {{MEMO_FIELD_TEXT, text}, {MEMO_FIELD_POS, 15}});
    SetSetup(QStringLiteral("Options"), QStringLiteral("stale"));

    // `done` is the value the correction leaves in its marker, and `fixed` tells whether its
    // result is in the rows. `fixed` is asked both before and after the work, so it must be false
    // on the untouched rows.
    struct Case {
        const char *key;
        const char *done;
        std::function<void()> run;
        std::function<bool()> fixed;
    };
    const Case cases[] = {
        {"MemoParagraph", "OK", [&] { doc->MigrateMemoParagraph(); },
         [&] {
             // Position 15 lies in the second paragraph, which covers 11 to 19. The same
             // correction also fills the memo's group, the text's size of 31 and its memo count,
             // so all four are checked under the one marker.
             return Int(TOPIC_MEMOS, memo, MEMO_FIELD_PARAGRAPH) == 2 &&
                    Int(TOPIC_MEMOS, memo, MEMO_FIELD_GROUP) == group &&
                    Int(TOPIC_TEXTS, text, TEXT_FIELD_SIZE) == 31 &&
                    Int(TOPIC_TEXTS, text, TEXT_FIELD_MEMOS) == 1;
         }},
        {"CodingsType", "OK", [&] { doc->MigrateCodingsType(); },
         [&] { return Int(TOPIC_CODINGS, coding, CodingField::TYPE) == 9; }},
        {"CodingsParagraph3", "OK", [&] { doc->MigrateCodingsParagraph(false); },
         [&] {
             // The coding runs from 15 to 25 and crosses the paragraph end at 20: it starts in
             // paragraph 2 and finishes in paragraph 3. A coding within one paragraph could not
             // tell the two fields apart.
             return Int(TOPIC_CODINGS, coding, CodingField::START_PARA) == 2 &&
                    Int(TOPIC_CODINGS, coding, CodingField::FINISH_PARA) == 3;
         }},
        {"CodingsTxtGroup", "OK", [&] { doc->MigrateCodingsTextGroup(); },
         [&] { return Int(TOPIC_CODINGS, coding, CodingField::GROUP) == group; }},
        {"CheckCodingStatistics", "1", [&] { doc->RecountCodingCounters(); },
         [&] {
             return Int(TOPIC_CODEWORDS, code, CODE_FIELD_CODES) == 2 &&
                    Int(TOPIC_TEXTS, text, TEXT_FIELD_CODES) == 2;
         }},
        // The stored options are replaced by those in memory, never removed
        // in the meantime.
        {"CheckOptions", "OK", [&] { doc->CheckOptionsSetting(); },
         [&] {
             QString options;
             doc->m_options.ToString(options, false);
             return !options.isEmpty() && Setup(QStringLiteral("Options")) == options;
         }},
        {"ColorCodingsFilter_State", "OK", [&] { doc->MigrateColorFilterState(); },
         [&] {
             // The filter reaches the file with the mark, not only at close.
             return g_colorCodingsFilter.contains(int(ColorFromStored(9))) &&
                    !Setup(QStringLiteral("ColorCodingsFilter")).isEmpty();
         }},
    };
    // The cases share one project and each leaves its result behind. A correction that also did
    // the work of a later case would make that case's first check fail.
    for (const Case &c : cases) {
        const QString key = QString::fromLatin1(c.key);
        SetSetup(key, QString::fromLatin1(c.done));
        c.run();
        EXPECT_FALSE(c.fixed()) << c.key << " ran although marked done";
        // The counter check is asked for with "0", the other corrections with an empty value.
        SetSetup(key,
                 key == QLatin1String("CheckCodingStatistics") ? QStringLiteral("0") : QString());
        c.run();
        EXPECT_TRUE(c.fixed()) << c.key;
        EXPECT_EQ(Setup(key), QString::fromLatin1(c.done)) << c.key;
    }

    // The corrections reached the file.
    Reopen();
    EXPECT_EQ(Int(TOPIC_CODINGS, coding, CodingField::TYPE), 9);
    EXPECT_EQ(Int(TOPIC_CODINGS, coding, CodingField::START_PARA), 2);
    EXPECT_EQ(Int(TOPIC_CODEWORDS, code, CODE_FIELD_CODES), 2);
}

// The opening's paragraph corrections over more texts than are read at once,
// short ones and long ones (stored packed), in the order the opening runs
// them: every text's codings and memos get that text's own paragraphs.
TEST_F(MigrationTest, ParagraphCorrectionsGiveEachTextItsOwnParagraphs)
{
    const int group = AddGroup(QStringLiteral("G"));
    const int code = AddCode(0, QStringLiteral("C"));
    struct Expected {
        int text, coding, memo, paragraphs, size;
    };
    std::vector<Expected> expected;
    for (int k = 0; k < 150; ++k) {
        // Every tenth text has 40 paragraphs, the rest 1 to 4 in turn. Neighbouring texts
        // therefore never have the same count, and paragraphs taken from the text next to it would
        // show.
        const int paragraphs = k % 10 == 0 ? 40 : k % 4 + 1;
        QStringList lines;
        for (int i = 0; i < paragraphs; ++i)
            lines << QString(10 + (k + i) % 7, QChar(u'a' + i % 26));
        const QString plain = lines.join(u'\n');
        const int text = AddText(group, QStringLiteral("T%1").arg(k));
        SetRtf(TOPIC_TEXTS, text, TEXT_FIELD_TEXT, RichTextFromPlainText(plain));
        // The last paragraph starts at the size less its own length. For k = 1 the lines have 11
        // and 12 characters, the text 24 with its paragraph end, and the last line starts at 12.
        // The coding runs from 12 to 24: a finish equal to the text's size still belongs to the
        // last paragraph.
        const int last = int(plain.size() - lines.last().size());
        const int coding = AddPositionedCoding(text, code, last, int(plain.size()));
        const int memo = AddRow(TOPIC_MEMOS, {{MEMO_FIELD_TEXT, text}, {MEMO_FIELD_POS, last}});
        expected.push_back({text, coding, memo, paragraphs, int(plain.size())});
    }
    // A marker already set would make the paragraph correction do nothing.
    ASSERT_EQ(Setup(QStringLiteral("CodingsParagraph3")), QString());
    doc->MigrateMemoParagraph();
    doc->MigrateCodingsType();
    doc->MigrateCodingsParagraph(false);
    EXPECT_TRUE(doc->m_openTextBounds.isEmpty()); // nothing kept past the corrections
    Reopen();
    for (const Expected &e : expected) {
        EXPECT_EQ(Int(TOPIC_TEXTS, e.text, TEXT_FIELD_SIZE), e.size) << e.text;
        EXPECT_EQ(Int(TOPIC_TEXTS, e.text, TEXT_FIELD_MEMOS), 1) << e.text;
        EXPECT_EQ(Int(TOPIC_MEMOS, e.memo, MEMO_FIELD_PARAGRAPH), e.paragraphs) << e.text;
        EXPECT_EQ(Int(TOPIC_CODINGS, e.coding, CodingField::START_PARA), e.paragraphs) << e.text;
        EXPECT_EQ(Int(TOPIC_CODINGS, e.coding, CodingField::FINISH_PARA), e.paragraphs) << e.text;
    }
}

TEST_F(MigrationTest, SupportTasksRepairShiftedCodingsAndMarkDoubtfulOnes)
{
    const int text = AddText(AddGroup(QStringLiteral("G")), QStringLiteral("T"));
    SetRtf(TOPIC_TEXTS, text, TEXT_FIELD_TEXT,
           RichTextFromPlainText(QStringLiteral("The quick brown fox\njumps over the cat cat")));
    const int code = AddCode(0, QStringLiteral("C"));
    // The stored segment decides where a coding belongs. "brown fox" starts at 10 and has 9
    // characters, so 13 to 22 is three too far and becomes 10 to 19. "quick" already stands at 4
    // to 9. "giraffe" is not in the text, so that coding keeps its place and gets a "?" before its
    // author.
    const int shifted = AddPositionedCoding(text, code, 13, 22, QStringLiteral("brown fox"));
    const int right = AddPositionedCoding(text, code, 4, 9, QStringLiteral("quick"));
    const int lost = AddPositionedCoding(text, code, 0, 3, QStringLiteral("giraffe"));
    // "cat" at 35 and 39, both two characters away from 37: the earlier wins.
    const int tie = AddPositionedCoding(text, code, 37, 40, QStringLiteral("cat"));

    SetSetup(QStringLiteral("Support#2"), QStringLiteral("run"));
    doc->RunSupportTask2();
    EXPECT_EQ(Int(TOPIC_CODINGS, shifted, CodingField::START_CHAR), 10);
    EXPECT_EQ(Int(TOPIC_CODINGS, shifted, CodingField::FINISH_CHAR), 19);
    EXPECT_EQ(Int(TOPIC_CODINGS, shifted, CodingField::START_PARA), 1);
    EXPECT_EQ(Int(TOPIC_CODINGS, right, CodingField::START_CHAR), 4);
    EXPECT_EQ(Int(TOPIC_CODINGS, lost, CodingField::START_CHAR), 0);
    EXPECT_EQ(Text(TOPIC_CODINGS, lost, CodingField::AUTHOR), QStringLiteral("?Ada"));
    EXPECT_EQ(Int(TOPIC_CODINGS, tie, CodingField::START_CHAR), 35);
    // The counts add up to the four codings: "quick" is right, "brown fox" and "cat" were moved,
    // "giraffe" was not found.
    EXPECT_EQ(sink.messages,
              QStringList{QStringLiteral("Support#1\r\rOK = 1;  Repaired = 2;  ? = 1")});
    // A support task empties its marker when it has run, unlike the corrections, which leave a
    // done value. The next call therefore finds no request.
    EXPECT_EQ(Setup(QStringLiteral("Support#2")), QString());

    // Not requested: nothing happens.
    sink.messages.clear();
    doc->RunSupportTask2();
    EXPECT_TRUE(sink.messages.isEmpty());

    SetSetup(QStringLiteral("Support#3"), QStringLiteral("run"));
    doc->RunSupportTask3();
    // Task 3 takes the "?" off again and leaves the author as it was before task 2.
    EXPECT_EQ(Text(TOPIC_CODINGS, lost, CodingField::AUTHOR), QStringLiteral("Ada"));
    EXPECT_EQ(Setup(QStringLiteral("Support#3")), QString());
}

// Letters whose full lower case is longer ("\u0130" gives two characters)
// must not move the codings after them: every coding here is where it
// belongs, so none is repaired. A text name with placeholders is shown as it
// stands in the progress line.
TEST_F(MigrationTest, SupportTaskTwoKeepsCodingsAfterSpecialLetters)
{
    // The name holds "%2" and "%1", which QString::arg would fill in if the name were inserted
    // before the other values of the progress line.
    const QString name = QStringLiteral("Rate %2 of %1");
    const int text = AddText(AddGroup(QStringLiteral("G")), name);
    const QString plain =
        QString::fromUtf8("\u0130zmir, \u03A3\u039F\u03A6\u039F\u03A3 \U00010400 Ankara\n"
                          "\u0130ris hier");
    SetRtf(TOPIC_TEXTS, text, TEXT_FIELD_TEXT, RichTextFromPlainText(plain));
    const int code = AddCode(0, QStringLiteral("C"));
    QList<int> codings;
    QList<int> starts;
    for (const QString &segment :
         {QString::fromUtf8("\u03A3\u039F\u03A6\u039F\u03A3"), QStringLiteral("Ankara"),
          QString::fromUtf8("\u0130ris"), QStringLiteral("hier")}) {
        const int start = int(plain.indexOf(segment));
        // indexOf gives -1 for a segment that is not found, which would otherwise be stored as a
        // position.
        ASSERT_GE(start, 0);
        starts << start;
        codings << AddPositionedCoding(text, code, start, start + int(segment.size()), segment);
    }

    class RecordingPopup : public CProgressTextSink
    {
    public:
        void SetText(const QString &line) override { texts << line; }
        QStringList texts;
    } popup;
    SetSetup(QStringLiteral("Support#2"), QStringLiteral("run"));
    // The global points to a local object, so it must be cleared before the test returns. No
    // ASSERT stands between setting and clearing it, as that could leave early with the pointer
    // still set.
    g_pWaitPopup = &popup;
    doc->RunSupportTask2();
    g_pWaitPopup = nullptr;

    for (int i = 0; i < codings.size(); ++i)
        EXPECT_EQ(Int(TOPIC_CODINGS, codings[i], CodingField::START_CHAR), starts[i]) << i;
    // The unchanged starts alone would not show how the task judged the codings; the counts show
    // that all four were found in place.
    EXPECT_EQ(sink.messages,
              QStringList{QStringLiteral("Support#1\r\rOK = 4;  Repaired = 0;  ? = 0")});
    EXPECT_TRUE(popup.texts.contains(QStringLiteral("#1: 'Rate %2 of %1': 1")))
        << popup.texts.join(u'|').toStdString();
}

TEST_F(MigrationTest, SupportTaskOneStripsHyperlinkSwitches)
{
    const int text = AddText(AddGroup(QStringLiteral("G")), QStringLiteral("T"));
    // In the rich text a doubled backslash stands for one, so the field instruction carries the
    // switch \o with the tip as its argument. The link target has to stay and the switch with its
    // argument has to go, down to the space before the closing brace.
    const QByteArray rtf =
        QByteArrayLiteral("{\\rtf1\\ansi{\\field{\\*\\fldinst HYPERLINK \"http://example.org\" "
                          "\\\\o \"tip\"}{\\fldrslt link}} "
                          "padding to make the text long enough to be packed when it is stored}");
    SetRtf(TOPIC_TEXTS, text, TEXT_FIELD_TEXT, rtf);

    doc->RunSupportTask1();
    // Compares only as many bytes as were written, so that anything stored behind them does not
    // count.
    EXPECT_EQ(Rtf(TOPIC_TEXTS, text, TEXT_FIELD_TEXT).left(rtf.size()), rtf)
        << "ran without being asked";

    SetSetup(QStringLiteral("Support#1"), QStringLiteral("run"));
    doc->RunSupportTask1();
    Reopen();
    const QByteArray stored = Rtf(TOPIC_TEXTS, text, TEXT_FIELD_TEXT);
    EXPECT_TRUE(stored.contains("HYPERLINK \"http://example.org\"}")) << stored.constData();
    EXPECT_FALSE(stored.contains("tip"));
    EXPECT_EQ(Setup(QStringLiteral("Support#1")), QString());
}

// A text whose stored value no longer unpacks (bytes changed inside its
// packed form; the file itself is sound) is left alone by every correction,
// task and write of an opening: its rich text, size, codings and memos stay
// as stored, and the opening names it once. Each case asks for one step;
// the last asks for all of them, as a project never opened here does.
// Covered: the shift of positions past paragraph ends, the memo paragraphs
// and text sizes, the coding paragraphs, the ranges outside their texts, the
// resave of a converted project, support tasks 1 and 2; opening the text
// itself is refused and said.
TEST_F(MigrationTest, AnUnreadableTextIsLeftAloneByEveryCorrection)
{
    // Both unreadable messages begin with the same word, so the filter further down counts a text
    // named in either form.
    UseUiStrings({{180300, QStringLiteral("UNREADABLE %s")},
                  {180301, QStringLiteral("UNREADABLE:")},
                  {142305, QStringLiteral("MENDED:")}});
    QStringList paragraphs;
    for (int i = 1; i <= 60; ++i)
        paragraphs << QStringLiteral("Paragraph %1 holds a few words said in an interview.").arg(i);
    const QString words = paragraphs.join(u'\n');
    const int group = AddGroup(QStringLiteral("G"));
    const int text = AddText(group, QStringLiteral("Interview"));
    SetRtf(TOPIC_TEXTS, text, TEXT_FIELD_TEXT, RichTextFromPlainText(words));
    SetInt(TOPIC_TEXTS, text, TEXT_FIELD_SIZE, int(words.size()));
    const int code = AddCode(0, QStringLiteral("C"));
    for (int i = 0; i < 40; ++i) {
        // The text has 3170 characters, so the 40 codings start 79 apart, and the last runs from
        // 3081 to 3101, still inside the text. None is out of range, so no correction could have a
        // reason of its own to change them.
        const int start = i * int(words.size() / 40);
        AddPositionedCoding(text, code, start, start + 20);
    }
    AddRow(TOPIC_MEMOS, {{MEMO_FIELD_TEXT, text}, {MEMO_FIELD_POS, int(words.size()) - 5}});
    // A sound text with a coding beyond its end: the corrections do run.
    const int other = AddText(group, QStringLiteral("Other"));
    SetRtf(TOPIC_TEXTS, other, TEXT_FIELD_TEXT, RichTextFromPlainText(QStringLiteral("Short.")));
    // The text has six characters and the coding claims 40 to 50. The last case reads it back to
    // show that the range correction did run and passed over only the unreadable text.
    const int beyond = AddPositionedCoding(other, code, 40, 50);
    pane.reset();
    doc.reset();
    {
        CSqlDatabase db;
        ASSERT_TRUE(db.Open(path, SqlOpenMode::Exclusive));
        const QString select = QStringLiteral("SELECT Text FROM Texts WHERE ID=?1");
        QByteArray stored = db.QueryValue(select, {CSqlValue::FromInt(text)}).ToBlob();
        // The damage works only on a packed value: in plain rich text, changed bytes would still
        // read as text.
        ASSERT_TRUE(IsPackedBlob(stored.constData(), stored.size()));
        // Eight bytes in the middle change while the length and the start of the value stay. XOR
        // with a nonzero value changes every byte it meets, whatever stood there.
        for (int i = 0; i < 8; ++i)
            stored[stored.size() / 2 + i] = char(stored[stored.size() / 2 + i] ^ 0x5A);
        // UnpackBlob works on the array it is given, so it tries a copy and `stored` stays as it
        // is for the file.
        QByteArray probe = stored;
        ASSERT_FALSE(UnpackBlob(probe));
        ASSERT_TRUE(db.Execute(QStringLiteral("UPDATE Texts SET Text=?1 WHERE ID=?2"),
                               {CSqlValue::FromBlob(stored), CSqlValue::FromInt(text)}));
        ASSERT_EQ(db.QueryValue(QStringLiteral("PRAGMA quick_check")).ToText(), "ok");
    }
    const QString damaged = StoredTextState(path, text);

    struct Case {
        const char *name;
        QList<std::pair<QString, QString>> asked; // setup values, over all corrections done
        bool converted;
    };
    const QList<std::pair<QString, QString>> done = {
        {QStringLiteral("RichText"), QStringLiteral("2")},
        {QStringLiteral("MemoParagraph"), QStringLiteral("OK")},
        {QStringLiteral("CodingsType"), QStringLiteral("OK")},
        {QStringLiteral("CodingsParagraph2"), QStringLiteral("OK")},
        {QStringLiteral("CodingsTxtGroup"), QStringLiteral("OK")},
        {QStringLiteral("RangesInTexts2"), QStringLiteral("OK")},
        {QStringLiteral("ColorCodingsFilter_State"), QStringLiteral("OK")},
        {QStringLiteral("CheckOptions"), QStringLiteral("OK")},
        {QStringLiteral("CheckCodingStatistics"), QStringLiteral("1")}};
    // Clears every marker in `done`, then asks for the position shift and two support tasks.
    // RichText is in the list twice; the values are written in order, so the later "1" holds.
    const auto never = [&] {
        QList<std::pair<QString, QString>> all;
        for (const auto &[key, value] : done)
            all.append({key, QString()});
        all.append({QStringLiteral("RichText"), QStringLiteral("1")});
        all.append({QStringLiteral("Support#1"), QStringLiteral("run")});
        all.append({QStringLiteral("Support#2"), QStringLiteral("run")});
        return all;
    };
    const Case cases[] = {
        {"ParagraphEndShift", {{QStringLiteral("RichText"), QStringLiteral("1")}}, false},
        {"MemoParagraphsAndSizes", {{QStringLiteral("MemoParagraph"), QString()}}, false},
        {"CodingParagraphs", {{QStringLiteral("CodingsParagraph2"), QString()}}, false},
        {"RangesOutsideTexts", {{QStringLiteral("RangesInTexts2"), QString()}}, false},
        {"ResaveOfAConvertedProject", {}, true},
        {"SupportTask1", {{QStringLiteral("Support#1"), QStringLiteral("run")}}, false},
        {"SupportTask2", {{QStringLiteral("Support#2"), QStringLiteral("run")}}, false},
        {"NeverOpenedHere", never(), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case works on its own copy of the damaged project, so no marker or mended row
        // carries over to the next.
        const QString copy = dir.filePath(QStringLiteral("%1.tl3").arg(QLatin1String(c.name)));
        ASSERT_TRUE(QFile::copy(path, copy));
        {
            std::unique_ptr<CTalDoc> asking;
            ASSERT_NO_FATAL_FAILURE(OpenProjectDocument(asking, copy));
            // The done values go in first and the case's own values over them, which leaves just
            // the requested steps to run. The document closes at the end of the block, before the
            // project is opened for the check.
            for (const auto &[key, value] : done)
                ASSERT_TRUE(asking->SetSetupValue(key, value));
            for (const auto &[key, value] : c.asked)
                ASSERT_TRUE(asking->SetSetupValue(key, value));
        }
        RecordingSink told;
        {
            CTalDoc opened;
            opened.SetMessageSink(&told);
            CDataEngine *engine = opened.OpenProjectFile(copy, QStringLiteral("MAIN"));
            ASSERT_NE(engine, nullptr);
            ASSERT_TRUE(opened.OnProjectOpened(engine, c.converted));
            const QStringList named = told.messages.filter(QStringLiteral("UNREADABLE"));
            // In the last case several steps meet the same unreadable text in one opening, and it
            // must still be named a single time.
            EXPECT_EQ(named.size(), 1) << told.messages.join(u'|').toStdString();
            // value(0) gives an empty string for an empty list, so a missing message fails the
            // check instead of reading past the end.
            EXPECT_TRUE(named.value(0).contains(QStringLiteral("Interview")));
            if (QLatin1String(c.name) == QLatin1String("NeverOpenedHere")) {
                RowCursor row;
                ASSERT_TRUE(opened.m_store.ReadRow(TOPIC_CODINGS, beyond, row, false));
                EXPECT_LE(row.GetInt(CodingField::FINISH_CHAR), 6); // the sound text's, mended
                // The opening has already named the text. Clearing the messages leaves only what
                // OpenText says.
                told.messages.clear();
                EXPECT_FALSE(opened.OpenText(text));
                EXPECT_NE(opened.m_nOpenTextId, text);
                EXPECT_EQ(told.messages, QStringList{QStringLiteral("UNREADABLE Interview")});
            }
        }
        // The block above has closed the document, so the exclusive read can open the copy. The
        // result is compared with the state taken right after the damage.
        EXPECT_EQ(StoredTextState(copy, text).toStdString(), damaged.toStdString());
    }
}

} // namespace
