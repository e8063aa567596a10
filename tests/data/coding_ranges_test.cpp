// Every coding, memo and link stays inside its text with its paragraphs in
// order, wherever it comes from: exchange files, merged projects, projects
// that older versions left with such rows. And autocoding reports what it
// stored.

#include "object_doc_fixture.h"
#include "project_doc_support.h"

#include "data/coding_fields.h"
#include "data/exchange_ui.h"
#include "data/object_rich_text.h"
#include "data/object_rows.h"
#include "data/pane_records.h"
#include "data/plain_text_cache.h"
#include "data/row_cursor.h"
#include "platform/text_utils.h"

#include <QFile>

#include <functional>
#include <tuple>

namespace
{

// Answers the questions of an import without a user: it pairs texts by name, agrees to all the
// flags and names the protocol file. What the texts' comparison found is kept in differences for
// the tests.
class ScriptedExchangeUi : public CExchangeUi
{
public:
    bool AssignTexts(ExchangeAssignRequest &request) override
    {
        CIdArray sources;
        request.source->ListKeys(TOPIC_TEXTS, sources);
        // Every source text is held against every candidate, so two candidates of the same name
        // would both be assigned. Tests that import again with a text of the same name must remove
        // the earlier one first.
        for (int s : sources)
            for (int c : request.candidates)
                if (request.source->GetRowText(TOPIC_TEXTS, s, false) ==
                    request.project->GetRowText(TOPIC_TEXTS, c, false)) {
                    request.assignments.append({s, c});
                    // The comparison is made here, before the import writes a row, so it describes
                    // the receiving text as the test left it.
                    differences << CompareExchangeText(*request.source, s, *request.project, c);
                    if (placeChanged)
                        request.placeChanged.insert(s);
                }
        request.flags = ExchangeFlags{true, true, true, true};
        return true;
    }
    QString ProtocolPath() override { return protocolPath; }
    void OpenProtocol(const QString &) override {}

    QString Protocol() const
    {
        QFile file(protocolPath);
        // A protocol that was not written reads as an empty string, so a check that a line is
        // absent holds then too.
        if (!file.open(QIODevice::ReadOnly))
            return QString();
        const QByteArray bytes = file.readAll();
        // The protocol is UTF-16, two bytes to a unit, hence half the byte count as the length.
        return QString::fromUtf16(reinterpret_cast<const char16_t *>(bytes.constData()),
                                  bytes.size() / 2);
    }

    // Set by a test, this asks for the codings to be placed on each assigned text even where its
    // words differ. Left false, a changed text gets none of them.
    bool placeChanged = false;
    QString protocolPath;
    QList<ExchangeTextDifference> differences;
};

// Characters start to finish, with finish just behind the last one, then the first and last
// paragraph. "gamma" in "Alpha beta gamma." is 11-16 in paragraphs 1-1.
struct Range {
    int start, finish, first, last;
    bool operator==(const Range &) const = default;
};

// GoogleTest finds this function through the namespace of Range, so the two must stay together. A
// failure then prints 15-16 (2-2) and not raw bytes.
void PrintTo(const Range &r, std::ostream *os)
{
    *os << r.start << "-" << r.finish << " (" << r.first << "-" << r.last << ")";
}

// Sets up one group and one code for the tests, and listens to the document through a message sink
// and the scripted exchange dialog. Its helpers write texts and codings with chosen positions and
// read the positions back.
class CodingRangeTest : public ObjectDocTest
{
protected:
    void SetUp() override
    {
        ObjectDocTest::SetUp();
        // Short strings take the place of the program's wording, so that the tests can check a
        // whole note with its numbers. With C, 20, 42, 30, 20 and 30 the second one reads CODING C
        // 20-42 BEYOND 30 NOW 20-30.
        UseUiStrings({{142300, QStringLiteral("CODING %s-%s OF \"%s\"")},
                      {142301, QStringLiteral("CODING %s %s-%s BEYOND %s NOW %s-%s")},
                      {142302, QStringLiteral("CODING %s %s-%s BEYOND %s LEFT OUT")},
                      {142303, QStringLiteral("MEMO %s %s BEYOND %s NOW %s")},
                      {142304, QStringLiteral("BEYOND THE END:")},
                      {142305, QStringLiteral("MENDED ON OPENING:")},
                      {142306, QStringLiteral("LINK %s-%s BEYOND %s NOW %s-%s")},
                      {143643, QStringLiteral("CODING %s %s-%s BEFORE START %s NOW %s-%s")},
                      {143644, QStringLiteral("CODING %s %s-%s REVERSED %s NOW %s-%s")},
                      {143645, QStringLiteral("LINK %s-%s BEFORE START %s NOW %s-%s")},
                      {143646, QStringLiteral("LINK %s-%s REVERSED %s NOW %s-%s")},
                      {147741, QStringLiteral("CODING %s %s-%s BEYOND ONE %s NOW %s-%s")},
                      {147743, QStringLiteral("MEMO %s %s BEYOND ONE %s NOW %s")},
                      {147744, QStringLiteral("LINK %s-%s BEYOND ONE %s NOW %s-%s")},
                      {147745, QStringLiteral("CODING %s %s-%s BEFORE START ONE %s NOW %s-%s")},
                      {142309, QStringLiteral("OTHER WORDS FROM %d")},
                      {142310, QStringLiteral("OTHER WORDS PLACED FROM %d")},
                      {140804, QStringLiteral("OTHER SIZE %d/%d")},
                      {140805, QStringLiteral("OTHER SIZE PLACED %d/%d")},
                      {102401, QStringLiteral("DAMAGED %s (%s)")},
                      {147600, QStringLiteral("CODING %s %s-%s ON ITS WORDS %s-%s")},
                      {147601, QStringLiteral("CODING %s %s-%s NOT LOOKED FOR")},
                      {180500, QStringLiteral("CODING %s %s-%s NOT FOUND, LEFT OUT")},
                      {180501, QStringLiteral("NOT WHERE THEY STOOD:")},
                      {147602, QStringLiteral("CODING %s %s-%s OWN KEPT")},
                      {147603, QStringLiteral("MEMO %s %s NOW %s")}});
        // Both belong to this document object. A reopened project is a new object, so a test that
        // goes on to import or merge after Reopen has to set what it needs again.
        doc->SetMessageSink(&sink);
        doc->SetExchangeUi(&ui);
        exchange = dir.filePath(QStringLiteral("round.tlx"));
        ui.protocolPath = dir.filePath(QStringLiteral("protocol.txt"));
        group = AddGroup(QStringLiteral("G"));
        code = AddCode(0, QStringLiteral("C"));
    }

    // A text of the plain words, its size as the program counts it.
    int AddTextOf(const QString &name, const QString &words)
    {
        const int id = AddText(group, name);
        SetWords(id, words);
        return id;
    }

    // What an exchange file brings back: every coding and memo of the project.
    void DeleteCodingsAndMemos()
    {
        // The keys are listed before the first deletion, so the loop does not walk over rows while
        // they disappear.
        CIdArray rows;
        Store().ListKeys(TOPIC_CODINGS, rows);
        for (int id : std::as_const(rows))
            ASSERT_TRUE(doc->DeleteObject(TOPIC_CODINGS, id));
        Store().ListKeys(TOPIC_MEMOS, rows);
        for (int id : std::as_const(rows))
            ASSERT_TRUE(doc->DeleteObject(TOPIC_MEMOS, id));
    }

    void SetWords(int text, const QString &words)
    {
        const QByteArray rtf = RichTextFromPlainText(words);
        RowCursor row;
        ASSERT_TRUE(Store().ReadRow(TOPIC_TEXTS, text, row, false));
        SetRowBlob(row, TEXT_FIELD_TEXT, rtf);
        // The size is counted from the rich text just made, not from the plain words, so it agrees
        // with the positions the program uses. A paragraph break counts as one character: 14 + 1 +
        // 15 gives 30 for the two-paragraph text further down.
        row.SetInt(TEXT_FIELD_SIZE, int(CPlainTextCache::MakeEntry(rtf)->text.size()));
        // Codings and memos of the text are left as they are. The tests that shorten or change a
        // text after an export therefore delete them first.
        ASSERT_TRUE(row.WriteRow(true, false));
    }

    int AddCodingOf(int text, Range r, const QString &preview = QString())
    {
        // The row gets the fixture's code and group and just the preview. Tests in which codings
        // must find their words again use CodeWords, which stores the rich text too.
        return AddRow(TOPIC_CODINGS,
                      {{CodingField::TEXT_ID, text},
                       {CodingField::CODE, code},
                       {CodingField::GROUP, group},
                       {CodingField::START_CHAR, r.start},
                       {CodingField::FINISH_CHAR, r.finish},
                       {CodingField::START_PARA, r.first},
                       {CodingField::FINISH_PARA, r.last}},
                      {{CodingField::PREVIEW, preview}});
    }

    static int ParagraphOf(QString words, int position, bool isStart)
    {
        QVector<int> bounds;
        // The words come by value, so turning line feeds into carriage returns for the search of
        // bounds leaves the caller's string alone.
        GetParagraphBoundsOfText(words.replace(u'\n', u'\r'), bounds);
        // isStart decides at an edge between paragraphs: there a start counts to the following
        // paragraph and a finish to the preceding one.
        return GetParagraphNumber(position, isStart, bounds);
    }

    // A coding of `what` in the text of `words`, as the program makes it:
    // its words as rich text and preview.
    int CodeWords(int text, const QString &words, int codeId, const QString &what)
    {
        // The first occurrence is taken. Where a word stands twice in a text, as "Regen" does in a
        // later test, the coding lies on the earlier one.
        const int start = int(words.indexOf(what));
        EXPECT_GE(start, 0) << what.toStdString();
        const int finish = start + int(what.size());
        const int id = AddRow(TOPIC_CODINGS,
                              {{CodingField::TEXT_ID, text},
                               {CodingField::CODE, codeId},
                               {CodingField::GROUP, group},
                               {CodingField::START_CHAR, start},
                               {CodingField::FINISH_CHAR, finish},
                               {CodingField::START_PARA, ParagraphOf(words, start, true)},
                               {CodingField::FINISH_PARA, ParagraphOf(words, finish, false)}},
                              {{CodingField::PREVIEW, what}});
        RowCursor row;
        // AddRow takes numbers and short texts; the rich text needs this second pass, which reads
        // the new row back and writes it with its blob.
        EXPECT_TRUE(Store().ReadRow(TOPIC_CODINGS, id, row, true));
        SetRowBlob(row, CodingField::RTF, RichTextFromPlainText(what));
        EXPECT_TRUE(row.WriteRow(true, false));
        return id;
    }

    Range RangeOf(int coding)
    {
        return {Int(TOPIC_CODINGS, coding, CodingField::START_CHAR),
                Int(TOPIC_CODINGS, coding, CodingField::FINISH_CHAR),
                Int(TOPIC_CODINGS, coding, CodingField::START_PARA),
                Int(TOPIC_CODINGS, coding, CodingField::FINISH_PARA)};
    }

    QList<Range> CodingsOf(int text)
    {
        // The order is the one GetKeysByLink gives. Tests compare whole lists, so the ranges they
        // expect must be written down in that order.
        CIdArray ids;
        Store().GetKeysByLink(TOPIC_CODINGS, TOPIC_TEXTS, text, ids);
        QList<Range> out;
        for (int id : std::as_const(ids))
            out << RangeOf(id);
        return out;
    }

    // Opens the project as the program does, with its one-time corrections.
    void OpenAsTheProgram()
    {
        // No new pane is made afterwards, so from here on the document has no recording window.
        pane.reset();
        // The assignment destroys the old document before the next step, so the file is closed
        // when it is opened again under the same path.
        doc = std::make_unique<CTalDoc>();
        // The sink must be set before the project is opened, as the corrections report while
        // OnProjectOpened runs. The exchange dialog is not needed until an import and can come
        // last.
        doc->SetMessageSink(&sink);
        CDataEngine *engine = doc->OpenProjectFile(path, QStringLiteral("MAIN"));
        ASSERT_NE(engine, nullptr);
        doc->ClearProjectData();
        ASSERT_TRUE(doc->OnProjectOpened(engine, false));
        doc->SetExchangeUi(&ui);
    }

    RecordingSink sink;
    ScriptedExchangeUi ui;
    QString exchange;
    int group = 0, code = 0;
};

TEST_F(CodingRangeTest, AParagraphRangeIsStoredForwardWhateverWritesIt)
{
    // The empty middle paragraph has no number: a coding of it alone starts
    // in the paragraph after it and ends in the one before.
    const int text = AddTextOf(QStringLiteral("T"),
                               QStringLiteral("Erster Absatz.\n\nDritter Absatz."));
    // The breaks stand at 14 and 15, and the range 15-16 holds just the second. Its start gives
    // paragraph 2 and its finish 1; the finish is raised to 2.
    const int coding = AddCodingOf(text, {15, 16, 2, 1});
    // This reads 2-2 before the reopening, and the check after it shows that the file holds the
    // same.
    EXPECT_EQ(RangeOf(coding), (Range{15, 16, 2, 2}));
    Reopen();
    EXPECT_EQ(RangeOf(coding), (Range{15, 16, 2, 2}));
}

TEST_F(CodingRangeTest, AnExchangeFileWithBackwardParagraphsIsReadAndMended)
{
    // A file written before the rule: the coding's characters are sound.
    const int text = AddTextOf(QStringLiteral("T"),
                               QStringLiteral("Erster Absatz.\n\nDritter Absatz."));
    const int coding = AddCodingOf(text, {15, 16, 2, 2});
    ASSERT_TRUE(doc->ExportExchangeFile(exchange, 0, 0));
    {
        // A separate engine changes the exchange file by SQL, because a row written through the
        // document would have its paragraphs put in order at once. The block closes the file
        // before the import opens it.
        CDataEngine file(QString::fromLatin1(DATA_ROLE_EXCHANGE));
        ASSERT_TRUE(file.OpenDatabase(exchange));
        ASSERT_TRUE(file.Execute(QStringLiteral("UPDATE Codings SET StartPara = 2, FinishPara = 1;")));
        file.Close();
    }
    // Without this the project's own sound coding would be there to find, and the check below
    // would say nothing about what the import brought.
    ASSERT_TRUE(doc->DeleteObject(TOPIC_CODINGS, coding));
    ASSERT_TRUE(doc->ImportExchangeFile(exchange, 0, 0)) << sink.messages.join(u'\n').toStdString();
    EXPECT_EQ(CodingsOf(text), (QList<Range>{{15, 16, 2, 2}}));
    Reopen();
    EXPECT_EQ(CodingsOf(text), (QList<Range>{{15, 16, 2, 2}}));
}

TEST_F(CodingRangeTest, ARefusedFileNamesItsFirstBadCoding)
{
    const int text = AddTextOf(QStringLiteral("Interview 7"), QStringLiteral("Alpha beta gamma."));
    AddCodingOf(text, {6, 10, 1, 1});
    ASSERT_TRUE(doc->ExportExchangeFile(exchange, 0, 0));
    // Backward or negative characters make the import refuse the file, whereas backward
    // paragraphs, as in the test before, are mended.
    const struct {
        const char *name;
        const char *spoil;
        const char *named;
    } cases[] = {
        {"reversed", "UPDATE Codings SET StartChar = 50;", "CODING 50-10 OF \"Interview 7\""},
        {"negative", "UPDATE Codings SET StartChar = -4;", "CODING -4-10 OF \"Interview 7\""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case spoils a fresh copy. In one shared file the second statement would add its
        // damage to that of the first.
        const QString copy = dir.filePath(QString::fromLatin1(c.name) + QStringLiteral(".tlx"));
        ASSERT_TRUE(QFile::copy(exchange, copy));
        {
            CDataEngine file(QString::fromLatin1(DATA_ROLE_EXCHANGE));
            ASSERT_TRUE(file.OpenDatabase(copy));
            ASSERT_TRUE(file.Execute(QString::fromLatin1(c.spoil)));
            file.Close();
        }
        sink.messages.clear();
        EXPECT_FALSE(doc->ImportExchangeFile(copy, 0, 0));
        // One message for the refusal, and it must name the range as it stands in the file: 50-10,
        // with the text's name.
        ASSERT_EQ(sink.messages.size(), 1);
        EXPECT_TRUE(sink.messages[0].contains(QLatin1String(c.named)))
            << sink.messages[0].toStdString();
        // This is the project's own coding from the start of the test; the refused file has added
        // nothing to it.
        EXPECT_EQ(CodingsOf(text).size(), 1);
    }
}

TEST_F(CodingRangeTest, OpeningBringsRowsBeyondTheirTextIntoItOnceAndNamesThem)
{
    // A project of this version, to which rows come that an older one wrote.
    OpenAsTheProgram();
    ASSERT_TRUE(sink.messages.isEmpty());
    // The entry marks the correction as done. Once it is gone, the next opening runs the
    // correction again, over the rows that are added now.
    ASSERT_TRUE(doc->m_pEngine->DeleteSetup(QStringLiteral("RangesInTexts2")));
    // 30 characters in two paragraphs (the break at 14).
    const int text = AddTextOf(QStringLiteral("T"),
                               QStringLiteral("Erster Absatz.\nZweiter Absatz."));
    ASSERT_EQ(Int(TOPIC_TEXTS, text, TEXT_FIELD_SIZE), 30);
    const int inside = AddCodingOf(text, {0, 5, 1, 1});
    // The crossing coding starts inside the 30 characters and loses just its tail. The one after
    // it starts behind the end and has no character of its own in the text, so it is put on the
    // last one, 29-30.
    const int crossing = AddCodingOf(text, {20, 42, 2, 2});
    const int beyond = AddCodingOf(text, {35, 40, 2, 2});
    // A memo is a point and may stand directly behind the last character, so 44 becomes 30 and not
    // 29.
    const int memo = AddRow(TOPIC_MEMOS, {{MEMO_FIELD_TEXT, text}, {MEMO_FIELD_POS, 44}},
                            {{MEMO_FIELD_TITLE, QStringLiteral("Note")}});
    const int link = AddRow(TOPIC_LINKS, {{LinkField::TEXT_ID, text},
                                          {LinkField::START_CHAR, 25},
                                          {LinkField::FINISH_CHAR, 33}});
    auto addLink = [&](int start, int finish) {
        return AddRow(TOPIC_LINKS, {{LinkField::TEXT_ID, text},
                                    {LinkField::START_CHAR, start},
                                    {LinkField::FINISH_CHAR, finish}});
    };
    // Links follow the rules of codings: -8 to -3 lies wholly before the text and goes onto its
    // first character, 9 to 4 is turned round.
    const int linkBefore = addLink(-8, -3);
    const int linkReversed = addLink(9, 4);
    const int wideParagraphs = AddCodingOf(text, {16, 20, 2, 2});
    // Rows that an older version or another program wrote without the rule.
    const int before = AddCodingOf(text, {0, 5, 1, 1});
    // These codings start out alike and sound; the SQL below gives each its own kind of damage,
    // found again by the row's id.
    const int reversed = AddCodingOf(text, {0, 5, 1, 1});
    const int crossingStart = AddCodingOf(text, {0, 5, 1, 1});
    {
        CDataEngine *engine = doc->m_pEngine;
        // Writing a row puts its paragraphs in order, as the first test shows, so backward ones
        // can get in by SQL alone.
        ASSERT_TRUE(engine->Execute(
            QStringLiteral("UPDATE Codings SET StartPara = 2, FinishPara = 1 WHERE ID = %1;")
                .arg(inside)));
        // The characters 16-20 are sound, so the paragraphs must come from them again: both lie
        // behind the break at 14, in paragraph 2. Values this far out also show that the stored
        // numbers are not used to look anything up.
        ASSERT_TRUE(engine->Execute(
            QStringLiteral("UPDATE Codings SET StartPara = -7, FinishPara = 2000000000 WHERE ID = %1;")
                .arg(wideParagraphs)));
        // One range lies wholly before the text, one is reversed and one reaches in from before
        // the start. They are to become 0-1, 3-12 and 0-6.
        for (const auto &[id, start, finish] :
             {std::tuple{before, -50, -10}, std::tuple{reversed, 12, 3},
              std::tuple{crossingStart, -4, 6}})
            ASSERT_TRUE(engine->Execute(
                QStringLiteral("UPDATE Codings SET StartChar = %2, FinishChar = %3 WHERE ID = %1;")
                    .arg(id)
                    .arg(start)
                    .arg(finish)));
    }
    OpenAsTheProgram();
    // The characters were right and stay; the paragraphs 2-1 become 1-1 again.
    EXPECT_EQ(RangeOf(inside), (Range{0, 5, 1, 1}));
    EXPECT_EQ(RangeOf(crossing), (Range{20, 30, 2, 2}));
    EXPECT_EQ(RangeOf(beyond), (Range{29, 30, 2, 2}));
    EXPECT_EQ(Int(TOPIC_MEMOS, memo, MEMO_FIELD_POS), 30);
    EXPECT_EQ(Int(TOPIC_LINKS, link, LinkField::FINISH_CHAR), 30);
    EXPECT_EQ(RangeOf(wideParagraphs), (Range{16, 20, 2, 2}));
    // No character of -50 to -10 is in the text. The coding is kept all the same, on the first
    // character, since a range of no length would mark nothing.
    EXPECT_EQ(RangeOf(before), (Range{0, 1, 1, 1}));
    EXPECT_EQ(RangeOf(reversed), (Range{3, 12, 1, 1}));
    EXPECT_EQ(RangeOf(crossingStart), (Range{0, 6, 1, 1}));
    EXPECT_EQ(Int(TOPIC_LINKS, linkBefore, LinkField::START_CHAR), 0);
    EXPECT_EQ(Int(TOPIC_LINKS, linkBefore, LinkField::FINISH_CHAR), 1);
    EXPECT_EQ(Int(TOPIC_LINKS, linkReversed, LinkField::START_CHAR), 4);
    EXPECT_EQ(Int(TOPIC_LINKS, linkReversed, LinkField::FINISH_CHAR), 9);
    // All corrected rows of the project share a single message, so the user is not stopped once
    // for each.
    ASSERT_EQ(sink.messages.size(), 1) << sink.messages.join(u'\n').toStdString();
    const QString told = sink.messages[0];
    // Each line gives the old range, the text's length and the new range. In -50--10 the first of
    // the two dashes parts the numbers, the second is the minus sign of -10.
    for (const char *line : {"MENDED ON OPENING:", "T: CODING C 20-42 BEYOND 30 NOW 20-30",
                             "T: CODING C 35-40 BEYOND 30 NOW 29-30",
                             "T: CODING C -50--10 BEFORE START 30 NOW 0-1",
                             "T: CODING C 12-3 REVERSED 30 NOW 3-12",
                             "T: CODING C -4-6 BEFORE START 30 NOW 0-6",
                             "T: MEMO Note 44 BEYOND 30 NOW 30", "T: LINK 25-33 BEYOND 30 NOW 25-30",
                             "T: LINK -8--3 BEFORE START 30 NOW 0-1",
                             "T: LINK 9-4 REVERSED 30 NOW 4-9"})
        EXPECT_TRUE(told.contains(QLatin1String(line))) << line << "\n" << told.toStdString();
    // The coding 0-5 had its paragraphs mended but kept its characters, and such a change is not
    // told.
    EXPECT_FALSE(told.contains(QLatin1String("0-5"))) << told.toStdString();

    sink.messages.clear();
    // The second opening finds the correction marked as done. It must stay silent and leave the
    // mended ranges as they are.
    OpenAsTheProgram();
    EXPECT_TRUE(sink.messages.isEmpty()) << sink.messages.join(u'\n').toStdString();
    EXPECT_EQ(RangeOf(crossing), (Range{20, 30, 2, 2}));
}

TEST_F(CodingRangeTest, NotesOnATextOfOneCharacterSpeakOfOneCharacter)
{
    OpenAsTheProgram();
    ASSERT_TRUE(doc->m_pEngine->DeleteSetup(QStringLiteral("RangesInTexts2")));
    const int text = AddTextOf(QStringLiteral("T"), QStringLiteral("x"));
    ASSERT_EQ(Int(TOPIC_TEXTS, text, TEXT_FIELD_SIZE), 1);
    // With one character the first and the last position are the same, so a coding beyond the end
    // and one before the start both finish as 0-1.
    AddCodingOf(text, {0, 5, 1, 1});
    const int before = AddCodingOf(text, {0, 1, 1, 1});
    AddRow(TOPIC_MEMOS, {{MEMO_FIELD_TEXT, text}, {MEMO_FIELD_POS, 4}},
           {{MEMO_FIELD_TITLE, QStringLiteral("Note")}});
    AddRow(TOPIC_LINKS,
           {{LinkField::TEXT_ID, text}, {LinkField::START_CHAR, 0}, {LinkField::FINISH_CHAR, 3}});
    // The coding was written as 0-1 and is moved before the start by SQL, after the entry of the
    // correction has been removed.
    ASSERT_TRUE(doc->m_pEngine->Execute(
        QStringLiteral("UPDATE Codings SET StartChar = -4, FinishChar = -2 WHERE ID = %1;")
            .arg(before)));
    OpenAsTheProgram();
    ASSERT_EQ(sink.messages.size(), 1) << sink.messages.join(u'\n').toStdString();
    const QString told = sink.messages[0];
    // ONE belongs to the string for a length of one, the 1 after it is the length itself. The
    // wording for several characters lacks ONE and would fail here.
    for (const char *line :
         {"T: CODING C 0-5 BEYOND ONE 1 NOW 0-1", "T: CODING C -4--2 BEFORE START ONE 1 NOW 0-1",
          "T: MEMO Note 4 BEYOND ONE 1 NOW 1", "T: LINK 0-3 BEYOND ONE 1 NOW 0-1"})
        EXPECT_TRUE(told.contains(QLatin1String(line))) << line << "\n" << told.toStdString();
}

TEST_F(CodingRangeTest, PlacedAnywayOnAShorterTextNothingLiesBeyondItsEnd)
{
    const int text = AddTextOf(QStringLiteral("T"),
                               QStringLiteral("One two three four five six seven eight."));
    ASSERT_EQ(Int(TOPIC_TEXTS, text, TEXT_FIELD_SIZE), 40);
    // The three codings cover the cases for an end at 28: 4-13 lies inside, 24-40 crosses it and
    // 35-40 starts behind it.
    AddCodingOf(text, {4, 13, 1, 1});
    AddCodingOf(text, {24, 40, 1, 1});
    AddCodingOf(text, {35, 40, 1, 1});
    AddRow(TOPIC_MEMOS, {{MEMO_FIELD_TEXT, text}, {MEMO_FIELD_POS, 38}},
           {{MEMO_FIELD_TITLE, QStringLiteral("Note")}});
    ASSERT_TRUE(doc->ExportExchangeFile(exchange, 0, 0));

    // The receiving copy of the text lost words at its end.
    ASSERT_NO_FATAL_FAILURE(DeleteCodingsAndMemos());
    SetWords(text, QStringLiteral("One two three four five six."));
    ASSERT_EQ(Int(TOPIC_TEXTS, text, TEXT_FIELD_SIZE), 28);
    ui.placeChanged = true;
    sink.messages.clear();
    ASSERT_TRUE(doc->ImportExchangeFile(exchange, 0, 0)) << sink.messages.join(u'\n').toStdString();

    // A coding wholly behind the end is left out here. The correction on opening keeps such a
    // coding on the last character, but an import can leave it in the colleague's file.
    const QList<Range> expected{{4, 13, 1, 1}, {24, 28, 1, 1}};
    EXPECT_EQ(CodingsOf(text), expected);
    CIdArray memos;
    Store().GetKeysByLink(TOPIC_MEMOS, TOPIC_TEXTS, text, memos);
    ASSERT_EQ(memos.size(), 1);
    EXPECT_EQ(Int(TOPIC_MEMOS, memos[0], MEMO_FIELD_POS), 28);
    const QString protocol = ui.Protocol();
    for (const char *line : {"CODING C 24-40 BEYOND 28 NOW 24-28", "CODING C 35-40 BEYOND 28 LEFT OUT",
                             "MEMO Note 38 BEYOND 28 NOW 28"}) {
        // The protocol and the message carry the same notes; in the message the text's name stands
        // before each.
        EXPECT_TRUE(protocol.contains(QLatin1String(line))) << line;
        ASSERT_EQ(sink.messages.size(), 1);
        EXPECT_TRUE(sink.messages[0].contains(QStringLiteral("T: ") + QLatin1String(line)))
            << sink.messages[0].toStdString();
    }
    // The text's count follows the codings that were stored, two, and not the three in the file.
    EXPECT_EQ(Int(TOPIC_TEXTS, text, TEXT_FIELD_CODES), 2);
    Reopen();
    EXPECT_EQ(CodingsOf(text), expected);

    // A merged project brings its rows in the same way.
    const QString other = dir.filePath(QStringLiteral("other.tl3"));
    {
        // The block closes the second project before the merge reads its file. One cursor serves
        // for all three rows, so each key is taken before the cursor moves on to the next.
        std::unique_ptr<CTalDoc> docB;
        ASSERT_NO_FATAL_FAILURE(OpenProjectDocument(docB, other));
        RowCursor row;
        ASSERT_TRUE(docB->m_store.NewRow(TOPIC_TEXTS, row, 0));
        const int textB = row.GetKey();
        row.SetText(TEXT_FIELD_NAME, QStringLiteral("M"));
        row.SetInt(TEXT_FIELD_SIZE, 20);
        SetRowBlob(row, TEXT_FIELD_TEXT, RichTextFromPlainText(QString(20, u'm')));
        ASSERT_TRUE(row.WriteRow(true, false));
        ASSERT_TRUE(docB->m_store.NewRow(TOPIC_CODEWORDS, row, 0));
        const int codeB = row.GetKey();
        row.SetText(CODE_FIELD_NAME, QStringLiteral("D"));
        ASSERT_TRUE(row.WriteRow(false, false));
        ASSERT_TRUE(docB->m_store.NewRow(TOPIC_CODINGS, row, 0));
        row.SetInt(CodingField::TEXT_ID, textB);
        row.SetInt(CodingField::CODE, codeB);
        // The text has 20 characters, so the coding 12-31 crosses its end and is to be cut to
        // 12-20.
        row.SetInt(CodingField::START_CHAR, 12);
        row.SetInt(CodingField::FINISH_CHAR, 31);
        ASSERT_TRUE(row.WriteRow(false, false));
    }
    // The reopening above made a new document, which does not know the sink yet.
    doc->SetMessageSink(&sink);
    sink.messages.clear();
    ASSERT_TRUE(doc->MergeProjectFile(other, [] { return false; }));
    CIdArray texts;
    Store().ListKeys(TOPIC_TEXTS, texts);
    ASSERT_EQ(texts.size(), 2);
    // The merged text has the highest key and is listed last. Its coding was written without
    // paragraph numbers, and the merge leaves these at 0-0 while it cuts the characters.
    EXPECT_EQ(CodingsOf(texts.last()), (QList<Range>{{12, 20, 0, 0}}));
    ASSERT_EQ(sink.messages.size(), 1);
    EXPECT_TRUE(sink.messages[0].contains(QLatin1String("M: CODING D 12-31 BEYOND 20 NOW 12-20")))
        << sink.messages[0].toStdString();
}

TEST_F(CodingRangeTest, ACopyReadsATextForItsLengthOnlyPastItsStoredSizeAndOnlyOnce)
{
    const int text = AddTextOf(QStringLiteral("T"),
                               QStringLiteral("One two three four five six seven eight."));
    // This text has 17 characters and its coding ends at 10, within the stored size, so its words
    // need not be read during the import.
    const int other = AddTextOf(QStringLiteral("U"), QStringLiteral("Alpha beta gamma."));
    // Against the stale size 20 and the true length 28: 4-13 is inside both, 22-27 is beyond the
    // first but inside the second, 24-40 crosses the true end and 35-40 starts behind it.
    for (Range r : {Range{4, 13, 1, 1}, Range{22, 27, 1, 1}, Range{24, 40, 1, 1},
                    Range{35, 40, 1, 1}})
        AddCodingOf(text, r);
    AddCodingOf(other, {6, 10, 1, 1}, QStringLiteral("beta"));
    AddRow(TOPIC_MEMOS, {{MEMO_FIELD_TEXT, text}, {MEMO_FIELD_POS, 38}},
           {{MEMO_FIELD_TITLE, QStringLiteral("Note")}});
    ASSERT_TRUE(doc->ExportExchangeFile(exchange, 0, 0));
    ASSERT_NO_FATAL_FAILURE(DeleteCodingsAndMemos());
    // The receiving text lost words at its end (28 characters now), and its
    // stored size is stale: smaller than its words.
    SetWords(text, QStringLiteral("One two three four five six."));
    {
        RowCursor row;
        ASSERT_TRUE(Store().ReadRow(TOPIC_TEXTS, text, row, false));
        // The size alone is written and the words stay, so from here on the two disagree: 20
        // against 28.
        row.SetInt(TEXT_FIELD_SIZE, 20);
        ASSERT_TRUE(row.WriteRow(false, false));
    }
    ui.placeChanged = true;
    sink.messages.clear();
    ASSERT_TRUE(doc->ImportExchangeFile(exchange, 0, 0)) << sink.messages.join(u'\n').toStdString();

    // Held against the words, not the stale size: what lies inside them stays.
    EXPECT_EQ(CodingsOf(text), (QList<Range>{{4, 13, 1, 1}, {22, 27, 1, 1}, {24, 28, 1, 1}}));
    CIdArray memos;
    Store().GetKeysByLink(TOPIC_MEMOS, TOPIC_TEXTS, text, memos);
    ASSERT_EQ(memos.size(), 1);
    EXPECT_EQ(Int(TOPIC_MEMOS, memos[0], MEMO_FIELD_POS), 28);
    EXPECT_EQ(CodingsOf(other), (QList<Range>{{6, 10, 1, 1}}));
    ASSERT_EQ(sink.messages.size(), 1);
    for (const char *line : {"T: CODING C 24-40 BEYOND 28 NOW 24-28",
                             "T: CODING C 35-40 BEYOND 28 LEFT OUT", "T: MEMO Note 38 BEYOND 28 NOW 28"})
        EXPECT_TRUE(sink.messages[0].contains(QLatin1String(line)))
            << line << "\n" << sink.messages[0].toStdString();
    // The coding 22-27 lies beyond the stored size but inside the words, so it is neither cut nor
    // mentioned.
    EXPECT_FALSE(sink.messages[0].contains(QLatin1String("22-27"))) << sink.messages[0].toStdString();
    // The text whose memo and codings reach past its stored size is read once
    // for both; the other one not at all.
    EXPECT_EQ(doc->CopyTextsMeasured(), 1);
}

TEST_F(CodingRangeTest, ATextOfTheSameLengthWithOtherWordsIsChanged)
{
    // "gamma" at 11-16; each edit keeps the length.
    const QString exported = QStringLiteral("Alpha beta gamma.\nDelta epsilon.");
    // A difference counts where it touches what the coding relies on. The third text differs in
    // its last character, far behind the coding's end at 16, and is taken as unchanged; there the
    // first difference is reported as -1.
    const struct {
        const char *name;
        const char *now;
        bool changed;
        int from;
    } cases[] = {
        {"unchanged", "Alpha beta gamma.\nDelta epsilon.", false, -1},
        {"a word longer, one shorter before the coding", "Alpha betaa gamm.\nDelta epsilon.",
         true, 11},
        {"the same after the coding", "Alpha beta gamma.\nDelta epsilonX", false, -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts on a new document object, so the sink and the dialog are set again.
        ASSERT_NO_FATAL_FAILURE(Reopen());
        doc->SetMessageSink(&sink);
        doc->SetExchangeUi(&ui);
        CIdArray texts;
        Store().ListKeys(TOPIC_TEXTS, texts);
        // The text of the case before has the same name T and would be paired as well, which would
        // give two differences where one is expected.
        for (int id : std::as_const(texts))
            ASSERT_TRUE(doc->DeleteObject(TOPIC_TEXTS, id));
        const int text = AddTextOf(QStringLiteral("T"), exported);
        AddCodingOf(text, {11, 16, 1, 1}, QStringLiteral("gamma"));
        ASSERT_TRUE(doc->ExportExchangeFile(exchange, 0, 0));
        CIdArray codings;
        Store().ListKeys(TOPIC_CODINGS, codings);
        for (int id : std::as_const(codings))
            ASSERT_TRUE(doc->DeleteObject(TOPIC_CODINGS, id));
        // Done after the export, so the file holds the old words and the project the new ones.
        // Both are equally long, and the size can't tell them apart.
        SetWords(text, QString::fromLatin1(c.now));
        ui.differences.clear();
        ASSERT_TRUE(doc->ImportExchangeFile(exchange, 0, 0)) << sink.messages.join(u'\n').toStdString();
        ASSERT_EQ(ui.differences.size(), 1);
        EXPECT_EQ(ui.differences[0].changed, c.changed);
        EXPECT_EQ(ui.differences[0].firstDifference, c.from);
        // Changed, its coding waits for the user's word; else it comes.
        EXPECT_EQ(CodingsOf(text).size(), c.changed ? 0 : 1);
        // The protocol must name the place if the text is changed and must not hold the line
        // otherwise; for the unchanged cases the line looked for ends in -1.
        EXPECT_EQ(ui.Protocol().contains(QStringLiteral("OTHER WORDS FROM %1").arg(c.from)),
                  c.changed);
    }
}

TEST_F(CodingRangeTest, PlacedAnywayCodingsGoOntoTheirWordsAndTheTextsOwnStay)
{
    // The colleague inserted words before most codings; the receiving text
    // is the older one.
    const QString before = QStringLiteral(
        "Es war gut.\nDann kam der Regen und es war ganz nass.\nSpäter schien die Sonne.\nEnde.");
    const QString inserted = QStringLiteral(", ein kalter Regen zehn Minuten lang");
    // The insertion goes in at position 30, directly behind the first "Regen". What stands before
    // it has the same position in both texts, what follows lies 36 characters further on in the
    // longer one.
    QString after = before;
    after.insert(before.indexOf(QStringLiteral(" und es")), inserted);
    const int other = AddCode(0, QStringLiteral("D"));
    const int third = AddCode(0, QStringLiteral("E"));
    const int text = AddTextOf(QStringLiteral("T"), after);

    auto codeWords = [&](const QString &words, int codeId, const QString &what) {
        return CodeWords(text, words, codeId, what);
    };
    // Title and preview come out the same for both users' memos, so the memo Wetter differs just
    // in its position until it is moved.
    auto addMemo = [&](const QString &words, const QString &title, const QString &at) {
        const int pos = int(words.indexOf(at));
        return AddRow(TOPIC_MEMOS,
                      {{MEMO_FIELD_TEXT, text},
                       {MEMO_FIELD_GROUP, group},
                       {MEMO_FIELD_POS, pos},
                       {MEMO_FIELD_PARAGRAPH, ParagraphOf(words, pos, true)}},
                      {{MEMO_FIELD_TITLE, title}, {MEMO_FIELD_PREVIEW, title + QStringLiteral(".")}});
    };

    // The colleague's codings and memos, on the longer text.
    codeWords(after, code, QStringLiteral("gut"));
    // The space in front belongs to the coding, so this also checks that a moved coding is not
    // trimmed to the bare word.
    codeWords(after, code, QStringLiteral(" ganz"));
    codeWords(after, code, QStringLiteral("Sonne"));
    // These words stand in the inserted part alone, at 36-48, so the receiving text has no place
    // for them.
    codeWords(after, third, QStringLiteral("kalter Regen"));
    // This is the first "Regen", 25-30. The receiving user has a coding of the same code D around
    // it, and that one must win.
    codeWords(after, other, QStringLiteral("Regen"));
    addMemo(after, QStringLiteral("Wetter"), QStringLiteral("Später"));
    addMemo(after, QStringLiteral("Sonne"), QStringLiteral("Sonne"));
    ASSERT_TRUE(doc->ExportExchangeFile(exchange, 0, 0));

    // The receiving user's own work on the older words.
    ASSERT_NO_FATAL_FAILURE(DeleteCodingsAndMemos());
    SetWords(text, before);
    codeWords(before, code, QStringLiteral("gut"));
    codeWords(before, code, QStringLiteral(" ganz"));
    // This coding covers 12-52 and holds the colleague's shorter coding of code D. It must not be
    // cut or doubled when that one arrives.
    codeWords(before, other, QStringLiteral("Dann kam der Regen und es war ganz nass."));
    addMemo(before, QStringLiteral("Wetter"), QStringLiteral("Später"));
    ui.placeChanged = true;
    sink.messages.clear();
    ASSERT_TRUE(doc->ImportExchangeFile(exchange, 0, 0)) << sink.messages.join(u'\n').toStdString();
    ASSERT_EQ(ui.differences.size(), 1);
    ASSERT_TRUE(ui.differences[0].changed);

    // What every coding of the text marks, by code.
    auto marked = [&] {
        QStringList out;
        CIdArray ids;
        Store().GetKeysByLink(TOPIC_CODINGS, TOPIC_TEXTS, text, ids);
        for (int id : std::as_const(ids)) {
            const int start = Int(TOPIC_CODINGS, id, CodingField::START_CHAR);
            const int finish = Int(TOPIC_CODINGS, id, CodingField::FINISH_CHAR);
            const int codeId = Int(TOPIC_CODINGS, id, CodingField::CODE);
            // The ranges are read against the older words, since these are what the project holds
            // now. A coding left on its old position would show up here as the wrong words.
            out << QString(codeId == code ? u'C' : codeId == other ? u'D' : u'E') + u':' +
                       before.mid(start, finish - start);
        }
        out.sort();
        return out.join(QStringLiteral(" | ")).toStdString();
    };
    // The moved colleague's coding lies on its own words; the coding of
    // words only the colleague's text holds stays out; the codings both
    // had are there once; the receiving user's long coding stays whole.
    const int lost = int(after.indexOf(QStringLiteral("kalter Regen")));
    const QStringList expected{QStringLiteral("C: ganz"), QStringLiteral("C:Sonne"),
                               QStringLiteral("C:gut"),
                               QStringLiteral("D:Dann kam der Regen und es war ganz nass.")};
    QStringList sortedList = expected;
    // Sorted the same way as the marked words, so that neither the order of rows nor of the list
    // above matters.
    sortedList.sort();
    const std::string sorted = sortedList.join(QStringLiteral(" | ")).toStdString();
    EXPECT_EQ(marked(), sorted);
    CIdArray ids;
    Store().GetKeysByLink(TOPIC_CODINGS, TOPIC_TEXTS, text, ids);
    // Only the moved coding starts at this word. Besides the characters, its paragraph must fit
    // the receiving text, where "Sonne" stands in the third.
    for (int id : std::as_const(ids))
        if (Int(TOPIC_CODINGS, id, CodingField::START_CHAR) == before.indexOf(QStringLiteral("Sonne")))
            EXPECT_EQ(RangeOf(id), (Range{int(before.indexOf(QStringLiteral("Sonne"))),
                                          int(before.indexOf(QStringLiteral("Sonne"))) + 5, 3, 3}));
    // Three codings are the receiving user's own, and just one of the file's five is added:
    // "Sonne".
    EXPECT_EQ(Int(TOPIC_TEXTS, text, TEXT_FIELD_CODES), 4);
    ASSERT_EQ(sink.messages.size(), 1);
    // The numbers are those of the file, 36-48, since the coding has no position in the receiving
    // text.
    EXPECT_TRUE(sink.messages[0].contains(
        QStringLiteral("T: CODING E %1-%2 NOT FOUND, LEFT OUT").arg(lost).arg(lost + 12)))
        << sink.messages[0].toStdString();

    // The memo the text had is not there twice; the new one stands by its word.
    QStringList memos;
    CIdArray memoIds;
    Store().GetKeysByLink(TOPIC_MEMOS, TOPIC_TEXTS, text, memoIds);
    for (int id : std::as_const(memoIds)) {
        RowCursor row;
        ASSERT_TRUE(Store().ReadRow(TOPIC_MEMOS, id, row, false));
        memos << QStringLiteral("%1@%2/%3")
                     .arg(row.GetText(MEMO_FIELD_TITLE))
                     .arg(row.GetInt(MEMO_FIELD_POS))
                     .arg(row.GetInt(MEMO_FIELD_PARAGRAPH));
    }
    memos.sort();
    // Title, position and paragraph together: a second Wetter or a memo left on the colleague's
    // position would change the joined string.
    EXPECT_EQ(memos.join(u' ').toStdString(), (QStringList{QStringLiteral("Sonne@%1/3").arg(before.indexOf(QStringLiteral("Sonne"))),
                                  QStringLiteral("Wetter@%1/3").arg(before.indexOf(QStringLiteral("Später")))}
                                  .join(u' ')
                                  .toStdString()));

    const QString protocol = ui.Protocol();
    const int sonne = int(after.indexOf(QStringLiteral("Sonne")));
    const int regen = int(after.indexOf(QStringLiteral("Regen")));
    // The protocol tells what became of each coding that did not simply stay. The first range in a
    // line belongs to the longer text, the one after ON ITS WORDS to the receiving text, 36
    // characters earlier.
    for (const QString &line :
         {QStringLiteral("CODING E %1-%2 NOT FOUND, LEFT OUT").arg(lost).arg(lost + 12),
          QStringLiteral("CODING C %1-%2 ON ITS WORDS %3-%4")
              .arg(sonne)
              .arg(sonne + 5)
              .arg(before.indexOf(QStringLiteral("Sonne")))
              .arg(before.indexOf(QStringLiteral("Sonne")) + 5),
          QStringLiteral("CODING D %1-%2 OWN KEPT").arg(regen).arg(regen + 5),
          QStringLiteral("MEMO Sonne %1 NOW %2").arg(sonne).arg(before.indexOf(QStringLiteral("Sonne")))})
        EXPECT_TRUE(protocol.contains(line)) << line.toStdString() << "\n" << protocol.toStdString();

    // Read in once more, nothing is added.
    ASSERT_TRUE(doc->ImportExchangeFile(exchange, 0, 0)) << sink.messages.join(u'\n').toStdString();
    // By now the project holds the moved coding and memo itself, so the second import must
    // recognise them as well as those both users had from the start.
    EXPECT_EQ(marked(), sorted);
    memoIds.clear();
    Store().GetKeysByLink(TOPIC_MEMOS, TOPIC_TEXTS, text, memoIds);
    EXPECT_EQ(memoIds.size(), 2);
    Reopen();
    EXPECT_EQ(marked(), sorted);
}

// Words typed at the start of the colleague's text and coded there: the
// receiving text lacks them, and on their characters the coding would mark
// the receiving text's first words and run on into its next paragraph.
// Placed anyway, it stays out and the user is told which coding; the coding
// of words both texts hold goes onto them.
TEST_F(CodingRangeTest, PlacedAnywayACodingOfWordsTheTextLacksStaysOutAndIsNamed)
{
    const QString before = QStringLiteral("Es war kalt.\nDann kam die Sonne heraus.");
    const QString typed = QStringLiteral("Am Morgen lag noch Schnee.");
    const QString after = typed + u' ' + before;
    // The typed sentence has 26 characters and a space follows, so the words both texts share lie
    // 27 further on in the file.
    const int text = AddTextOf(QStringLiteral("T"), after);
    CodeWords(text, after, code, typed);
    CodeWords(text, after, code, QStringLiteral("Sonne"));
    ASSERT_TRUE(doc->ExportExchangeFile(exchange, 0, 0));

    ASSERT_NO_FATAL_FAILURE(DeleteCodingsAndMemos());
    SetWords(text, before);
    ui.placeChanged = true;
    sink.messages.clear();
    ASSERT_TRUE(doc->ImportExchangeFile(exchange, 0, 0)) << sink.messages.join(u'\n').toStdString();
    ASSERT_TRUE(ui.differences.value(0).changed);

    const int sonne = int(before.indexOf(QStringLiteral("Sonne")));
    // "Sonne" moves from 53-58 in the file to 26-31, in the second paragraph. The coding of the
    // typed sentence must leave nothing behind.
    const QList<Range> expected{{sonne, sonne + 5, 2, 2}};
    EXPECT_EQ(CodingsOf(text), expected);
    // The counts of the text and of the code must both leave out the coding that stayed behind.
    EXPECT_EQ(Int(TOPIC_TEXTS, text, TEXT_FIELD_CODES), 1);
    EXPECT_EQ(Int(TOPIC_CODEWORDS, code, CODE_FIELD_CODES), 1);
    // The range is that of the file, 0-26. The same characters of the receiving text would run
    // over its first break at 12.
    const QString note = QStringLiteral("CODING C 0-%1 NOT FOUND, LEFT OUT").arg(typed.size());
    EXPECT_TRUE(ui.Protocol().contains(note)) << ui.Protocol().toStdString();
    ASSERT_EQ(sink.messages.size(), 1) << sink.messages.join(u'\n').toStdString();
    // The message opens with the heading for codings that lost their place, not with the one for
    // rows beyond the end.
    EXPECT_TRUE(sink.messages[0].startsWith(QStringLiteral("NOT WHERE THEY STOOD:")));
    EXPECT_TRUE(sink.messages[0].contains(QStringLiteral("T: ") + note))
        << sink.messages[0].toStdString();
    Reopen();
    EXPECT_EQ(CodingsOf(text), expected);
}

// Placed anyway, the file's codings of one code that nest in each other, or
// lie on one range with other weights, all come: none of them is the
// receiving text's own coding there.
TEST_F(CodingRangeTest, PlacedAnywayNestedAndTwinCodingsOfTheFileAllCome)
{
    const QString before = QStringLiteral("Es war gut.\nDann kam der Regen und es war ganz nass.");
    // Seven characters in front move every coding, so none can stay on its old position and all
    // have to be looked for by their words.
    const QString after = QStringLiteral("Heute: ") + before;
    const int text = AddTextOf(QStringLiteral("T"), after);
    // Returns nothing so that ASSERT can be used inside; the wrapper around each call then ends
    // the test on a failure.
    auto codeWords = [&](const QString &what, int weight) {
        const int start = int(after.indexOf(what));
        const int id = AddRow(TOPIC_CODINGS,
                              {{CodingField::TEXT_ID, text},
                               {CodingField::CODE, code},
                               {CodingField::GROUP, group},
                               {CodingField::START_CHAR, start},
                               {CodingField::FINISH_CHAR, start + int(what.size())},
                               {CodingField::START_PARA, 2},
                               {CodingField::FINISH_PARA, 2},
                               {CodingField::WEIGHT, weight}},
                              {{CodingField::PREVIEW, what}});
        RowCursor row;
        ASSERT_TRUE(Store().ReadRow(TOPIC_CODINGS, id, row, true));
        SetRowBlob(row, CodingField::RTF, RichTextFromPlainText(what));
        ASSERT_TRUE(row.WriteRow(true, false));
    };
    // The long coding holds the other three, and the two of "Regen" share one range with the
    // weights 20 and 80. All have the same code.
    const QStringList words{QStringLiteral("Dann kam der Regen und es war ganz nass."),
                            QStringLiteral("Regen"), QStringLiteral("Regen"), QStringLiteral("ganz")};
    const int weights[] = {0, 20, 80, 0};
    for (int i = 0; i < words.size(); ++i)
        ASSERT_NO_FATAL_FAILURE(codeWords(words[i], weights[i]));
    ASSERT_TRUE(doc->ExportExchangeFile(exchange, 0, 0));

    ASSERT_NO_FATAL_FAILURE(DeleteCodingsAndMemos());
    SetWords(text, before);
    ui.placeChanged = true;
    ASSERT_TRUE(doc->ImportExchangeFile(exchange, 0, 0)) << sink.messages.join(u'\n').toStdString();
    ASSERT_TRUE(ui.differences.value(0).changed);
    Reopen();
    QStringList marked;
    CIdArray ids;
    Store().GetKeysByLink(TOPIC_CODINGS, TOPIC_TEXTS, text, ids);
    for (int id : std::as_const(ids)) {
        const int start = Int(TOPIC_CODINGS, id, CodingField::START_CHAR);
        const int finish = Int(TOPIC_CODINGS, id, CodingField::FINISH_CHAR);
        marked << before.mid(start, finish - start) + u'@' +
                      QString::number(Int(TOPIC_CODINGS, id, CodingField::WEIGHT));
    }
    marked.sort();
    // In the test above a coding inside the receiving user's own was dropped. Here the surrounding
    // one came with the same file, so nothing may be dropped, and the two weights keep the twins
    // apart.
    EXPECT_EQ(marked.join(u'|').toStdString(),
              "Dann kam der Regen und es war ganz nass.@0|Regen@20|Regen@80|ganz@0");
    // The receiving text has no codings of its own at this point, so the protocol has no reason to
    // speak of kept ones.
    EXPECT_FALSE(ui.Protocol().contains(QLatin1String("OWN KEPT"))) << ui.Protocol().toStdString();
}

TEST_F(CodingRangeTest, AutocodingCountsWhatItStoredAndWhatWasCodedAlready)
{
    const int text = AddTextOf(QStringLiteral("T"),
                               QStringLiteral("One two three four five six seven eight."));
    QList<Range> ranges{{0, 3, 1, 1}, {4, 7, 1, 1}, {8, 13, 1, 1}, {14, 18, 1, 1}};
    for (const Range &r : ranges)
        AddCodingOf(text, r);
    // A new document over the same file, so the autocoding meets the four codings as stored rows.
    Reopen();
    doc->SetMessageSink(&sink);
    auto passages = [&](const QList<Range> &rs) {
        QList<CodingRow> rows;
        for (const Range &r : rs) {
            CodingRow row;
            // The passages carry no code; it is handed to AutoCodePassages for all of them
            // together.
            row.textId = text;
            row.startChar = r.start;
            row.finishChar = r.finish;
            row.startPara = r.first;
            row.finishPara = r.last;
            rows << row;
        }
        return rows;
    };
    bool rerun = true;
    // Both start at -1, a value no count can have, so a result that is not filled in would be
    // noticed.
    int replaced = -1, already = -1;
    QList<CodingRow> rows = passages(ranges);
    // The return value counts what was newly stored. All four passages are coded already, so it is
    // 0, and they turn up in the other count.
    EXPECT_EQ(doc->AutoCodePassages(rows, code, 50, rerun, &replaced, &already), 0);
    EXPECT_EQ(already, 4);
    EXPECT_EQ(replaced, 0);
    EXPECT_FALSE(rerun);
    EXPECT_EQ(Count(TOPIC_CODINGS), 4);

    // Two new passages and one the run itself codes twice.
    rows = passages({{0, 3, 1, 1}, {19, 23, 1, 1}, {24, 27, 1, 1}, {19, 23, 1, 1}});
    EXPECT_EQ(doc->AutoCodePassages(rows, code, 50, rerun, &replaced, &already), 2);
    EXPECT_EQ(already, 1);
    EXPECT_EQ(Count(TOPIC_CODINGS), 6);
}

} // namespace
