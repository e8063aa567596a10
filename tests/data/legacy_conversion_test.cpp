// Restore of an older archive into the open project.

#include "object_doc_fixture.h"
#include "support/full_disk_vfs.h"
#include "support/legacy_archive_writer.h"

#include "data/object_rows.h"
#include "data/pane_records.h"
#include "data/project_settings.h"
#include "data/row_cursor.h"
#include "platform/rich_text_document.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

using namespace legacy_writer;

namespace
{

// Each test hands a byte string to the fixture, which stores it as the archive file, has the
// document unpack it under prefix and then converts the unpacked members into the open project.
// The helpers read the result back from the store. The archive lies in dir and the members in
// temp, so emptying temp between two archives leaves the project's folder alone.
class LegacyConversionTest : public ObjectDocTest
{
protected:
    void SetUp() override
    {
        // Comes before the base set-up because SQLite binds a connection to its file layer when
        // the database is opened; a layer installed later would not see the project's writes.
        full_disk::Install();
        ObjectDocTest::SetUp();
        // The wording tells the kinds of refusal apart: the first names the file and a reason, the
        // second also the member at fault, and the third reports a write that the project refused.
        UseUiStrings({{102430, QStringLiteral("NOT AN ARCHIVE %s (%s)")},
                      {102431, QStringLiteral("DAMAGED %s: %s (%s)")},
                      {101981, QStringLiteral("REFUSED %s")}});
        doc->SetMessageSink(&sink);
        ASSERT_TRUE(temp.isValid());
        prefix = temp.path() + QLatin1Char('/');
        archive = dir.filePath(QStringLiteral("old.tla"));
        // A global that the conversion reads, so it is reset both before and after each test;
        // otherwise the script chosen in the Cyrillic test would leak into others.
        g_charSet = 0;
    }
    void TearDown() override
    {
        g_charSet = 0;
        ObjectDocTest::TearDown();
    }
    void Write(const QByteArray &bytes)
    {
        QFile file(archive);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }
    // Runs both stages and stops at the first that fails, so a false result alone does not tell
    // which one refused; the sink's messages do.
    bool Restore(const QByteArray &bytes)
    {
        Write(bytes);
        if (!doc->UnpackLegacyArchive(archive, prefix))
            return false;
        CRichTextDocument scratch;
        return doc->ConvertOldProject(prefix, &scratch);
    }
    // Compares names exactly, case included, and returns the first match in key order. 0 stands
    // for "not found", which is why callers assert on it before using the id.
    int Find(int topic, int field, const QString &name)
    {
        CIdArray ids;
        Store().ListKeys(topic, ids);
        for (int id : std::as_const(ids))
            if (Text(topic, id, field) == name)
                return id;
        return 0;
    }
    // Reads the rows with their blobs, since callers also compare the coded rich text. A row that
    // cannot be read is left out, so it shows up as a wrong size of the list.
    QList<CodingRow> Codings(int text)
    {
        QList<CodingRow> out;
        CIdArray ids;
        Store().ListKeys(TOPIC_CODINGS, ids);
        RowCursor row;
        for (int id : std::as_const(ids)) {
            CodingRow coding;
            if (Store().ReadRow(TOPIC_CODINGS, id, row, true) && coding.ReadFrom(row) &&
                coding.textId == text)
                out << coding;
        }
        return out;
    }
    // Runs the rich text through a scratch document, so that tests compare characters and not
    // markup. Each paragraph end comes back as a single \r, which counts as one position.
    QString Plain(const QByteArray &rtf)
    {
        CRichTextDocument d;
        d.StreamIn(&rtf, false);
        return d.GetText();
    }
    // An unreadable row and an empty field both give an empty array, so callers make sure of the
    // id first.
    QByteArray Blob(int topic, int id, int field)
    {
        RowCursor row;
        return Store().ReadRow(topic, id, row, true) ? GetRowBlob(row, field) : QByteArray();
    }
    QString VariableText(int text, const QString &name)
    {
        CIdArray ids;
        Store().GetUserFieldIds(TOPIC_TEXTS, ids);
        RowCursor row;
        Store().ReadRow(TOPIC_TEXTS, text, row, false);
        for (int id : std::as_const(ids)) {
            FieldDef def;
            Store().GetFieldDef(TOPIC_TEXTS, id, def);
            if (def.m_name == name) {
                EXPECT_EQ(def.m_state, 0x42);
                return def.m_type == FIELD_TYPE_INT ? QString::number(row.GetInt(id)) : row.GetText(id);
            }
        }
        return QStringLiteral("<none>");
    }

    RecordingSink sink;
    QTemporaryDir temp;
    QString prefix;
    QString archive;
};

TEST_F(LegacyConversionTest, TheSampleProjectArrivesWhole)
{
    ASSERT_TRUE(Restore(SampleArchive())) << sink.messages.join(' ').toStdString();
    EXPECT_TRUE(sink.messages.isEmpty());
    // The name is read from the unpacked members, which shows that the conversion leaves them in
    // place.
    EXPECT_EQ(doc->ReadLegacyProjectName(prefix), QStringLiteral("Old_Proj_ect"));

    // Groups and texts.
    const int interviews = Find(TOPIC_TEXTGROUPS, GROUP_FIELD_NAME, "Interviews");
    const int notes = Find(TOPIC_TEXTGROUPS, GROUP_FIELD_NAME, "Notes");
    ASSERT_NE(interviews, 0);
    ASSERT_NE(notes, 0);
    EXPECT_EQ(Int(TOPIC_TEXTGROUPS, interviews, GROUP_FIELD_STATE), 1);
    EXPECT_EQ(Int(TOPIC_TEXTGROUPS, notes, GROUP_FIELD_STATE), 0);
    const int first = Find(TOPIC_TEXTS, TEXT_FIELD_NAME, "First");
    const int second = Find(TOPIC_TEXTS, TEXT_FIELD_NAME, "Second");
    const int empty = Find(TOPIC_TEXTS, TEXT_FIELD_NAME, "Empty");
    ASSERT_TRUE(first && second && empty);
    EXPECT_EQ(Int(TOPIC_TEXTS, first, TEXT_FIELD_GROUP), interviews);
    EXPECT_EQ(Int(TOPIC_TEXTS, empty, TEXT_FIELD_GROUP), notes);
    EXPECT_EQ(Int(TOPIC_TEXTS, second, TEXT_FIELD_INDEX), 2);
    EXPECT_EQ(Plain(Blob(TOPIC_TEXTS, first, TEXT_FIELD_TEXT)), QStringLiteral("Hello\r  world\r again "));
    // 5 + 1 + 7 + 1 + 7 = 21: the size counts characters, paragraph ends and blanks included. The
    // lines therefore start at 0, 6 and 14, the offsets on which the codings and memos below rest.
    EXPECT_EQ(Int(TOPIC_TEXTS, first, TEXT_FIELD_SIZE), 21);
    // A text without words gets no blob at all, not rich text with nothing in it.
    EXPECT_TRUE(Blob(TOPIC_TEXTS, empty, TEXT_FIELD_TEXT).isEmpty());
    EXPECT_EQ(Int(TOPIC_TEXTS, empty, TEXT_FIELD_SIZE), 0);
    EXPECT_EQ(Int(TOPIC_TEXTS, first, TEXT_FIELD_CODES), 2);
    EXPECT_EQ(Int(TOPIC_TEXTS, second, TEXT_FIELD_CODES), 1);
    EXPECT_EQ(Int(TOPIC_TEXTS, first, TEXT_FIELD_MEMOS), 1);

    // Variables.
    EXPECT_EQ(VariableText(first, "age"), QStringLiteral("42"));
    EXPECT_EQ(VariableText(first, "city"), QStringLiteral("Bonn"));
    EXPECT_EQ(VariableText(second, "city"), QStringLiteral("Rome"));

    // Codes.
    const int topics = Find(TOPIC_CODEWORDS, CODE_FIELD_NAME, "Topics");
    const int work = Find(TOPIC_CODEWORDS, CODE_FIELD_NAME, "Work");
    const int other = Find(TOPIC_CODEWORDS, CODE_FIELD_NAME, "Other");
    ASSERT_TRUE(topics && work && other);
    EXPECT_EQ(Int(TOPIC_CODEWORDS, topics, CODE_FIELD_PARENT), 0);
    EXPECT_EQ(Int(TOPIC_CODEWORDS, work, CODE_FIELD_PARENT), topics);
    EXPECT_EQ(Int(TOPIC_CODEWORDS, work, CODE_FIELD_STATE), 1);
    // Counts are a code's own: Topics has 1 although its child Work has 2. Together they make up
    // the 3 codings counted after the reopening.
    EXPECT_EQ(Int(TOPIC_CODEWORDS, topics, CODE_FIELD_CODES), 1);
    EXPECT_EQ(Int(TOPIC_CODEWORDS, work, CODE_FIELD_CODES), 2);

    // Codings: line 2 from column 0 to 3 of the first text is "  wo".
    const QList<CodingRow> codings = Codings(first);
    ASSERT_EQ(codings.size(), 2);
    const CodingRow &line2 = codings[0].codeId == work ? codings[0] : codings[1];
    const CodingRow &line1 = codings[0].codeId == work ? codings[1] : codings[0];
    EXPECT_EQ(line2.startChar, 6);
    EXPECT_EQ(line2.finishChar, 10);
    EXPECT_EQ(line2.startPara, 2);
    EXPECT_EQ(line2.finishPara, 2);
    EXPECT_EQ(line2.weight, 50);
    // The coding carries the group of its text, so it must agree with the text's own group field.
    EXPECT_EQ(line2.groupId, interviews);
    EXPECT_EQ(line2.preview, QStringLiteral(" wo")); // the excerpt folds runs of blanks
    EXPECT_EQ(Plain(line2.text), QStringLiteral("  wo"));
    EXPECT_EQ(line1.startChar, 0);
    EXPECT_EQ(line1.finishChar, 5);
    EXPECT_EQ(line1.startPara, 1);
    EXPECT_EQ(Codings(second).size(), 1);

    // Memos: the code memo lands on Work through the code numbers, its path
    // "Topics.Work" names Work; the text memo sits at the start of line 2.
    const int codeMemo = Find(TOPIC_MEMOS, MEMO_FIELD_TITLE, "Code memo");
    const int textMemo = Find(TOPIC_MEMOS, MEMO_FIELD_TITLE, "Text memo");
    ASSERT_TRUE(codeMemo && textMemo);
    // The link is kept on both sides: the code's row names the memo and the memo's row names the
    // code.
    EXPECT_EQ(Int(TOPIC_CODEWORDS, work, CODE_FIELD_MEMO_ID), codeMemo);
    EXPECT_EQ(Int(TOPIC_MEMOS, codeMemo, MEMO_FIELD_CODE), work);
    const QByteArray list = Blob(TOPIC_MEMOS, codeMemo, MEMO_FIELD_CODE_LIST);
    // The list is packed as 32-bit little-endian ids, four bytes for each code, so one resolved
    // path makes four bytes.
    ASSERT_EQ(list.size(), 4);
    EXPECT_EQ(qFromLittleEndian<qint32>(list.constData()), work);
    EXPECT_EQ(Int(TOPIC_MEMOS, textMemo, MEMO_FIELD_TEXT), first);
    EXPECT_EQ(Int(TOPIC_MEMOS, textMemo, MEMO_FIELD_POS), 7);
    EXPECT_EQ(Text(TOPIC_MEMOS, textMemo, MEMO_FIELD_PREVIEW), QStringLiteral("On line two"));
    EXPECT_EQ(Plain(Blob(TOPIC_MEMOS, codeMemo, MEMO_FIELD_RTF)), QStringLiteral("About work"));
    // 3.4.1999 is kept at midnight; 31.2.1999 is no date and becomes zero.
    RowCursor row;
    MemoRow memo;
    ASSERT_TRUE(Store().ReadRow(TOPIC_MEMOS, codeMemo, row, false));
    memo.ReadFrom(row);
    EXPECT_EQ(DateTimeFromOleDate(memo.date.m_date), QDateTime(QDate(1999, 4, 3), QTime(0, 0), Qt::UTC));
    ASSERT_TRUE(Store().ReadRow(TOPIC_MEMOS, textMemo, row, false));
    memo.ReadFrom(row);
    // The same MemoRow still held the date of the code memo, so the zero must come from this row.
    EXPECT_EQ(memo.date.m_date, 0.0);

    // Reading again after reopening shows that the rows reached the file and not only the open
    // document.
    Reopen();
    EXPECT_EQ(Count(TOPIC_TEXTS), 3);
    EXPECT_EQ(Count(TOPIC_CODINGS), 3);
    EXPECT_EQ(Count(TOPIC_MEMOS), 2);
}

TEST_F(LegacyConversionTest, CyrillicBodiesFollowTheChosenScript)
{
    // Must be set before the restore, as the script is applied while the bodies are converted.
    g_charSet = 204;
    ASSERT_TRUE(Restore(SampleArchive(true)));
    const int second = Find(TOPIC_TEXTS, TEXT_FIELD_NAME, "Second");
    ASSERT_NE(second, 0);
    EXPECT_EQ(Plain(Blob(TOPIC_TEXTS, second, TEXT_FIELD_TEXT)),
              QString::fromUtf8("\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82 "
                                "\xd0\xbc\xd0\xb8\xd1\x80\r"));
}

TEST_F(LegacyConversionTest, DuplicateNumbersBadRangesAndMissingCodeNumbers)
{
    ArchiveWriter w;
    w.Add(1, 5, "abcdefghij");
    w.Add(2, 5, BreakTable({5, -9}));
    // Memo of a code without the code number member: dropped. Memo of text 5
    // on a line the table lacks: position 1. Memo of an unknown text: dropped.
    w.Add(6, 1, MemoMember(0, 0, "Lost", "a", 1, 1, 2000, {}, "x"));
    // Its path names no code of the index, so the memo arrives with an empty code list instead of
    // being dropped.
    w.Add(6, 2, MemoMember(5, 9, "Far", "a", 1, 1, 2000, {"No.Such"}, "y"));
    w.Add(6, 3, MemoMember(99, 1, "Nobody", "a", 1, 1, 2000, {}, "z"));
    // Each coding gives start line and column, end line and column, weight and text number. Two of
    // the six can be made; the other four must be reported without failing the restore.
    Code code{"C", 0,
              {{2, 0, 2, 3, 0, 5},    // made, on the first text numbered 5
               {2, 3, 1, 0, 0, 5},    // reversed: not made
               {1, -4, 1, 2, 0, 5},   // negative start: not made
               {1, 0, 3, 0, 0, 5},    // no such line: not made
               {2, 0, 2, 40, 0, 5},   // end cut to the text
               {1, 0, 1, 1, 0, 77}}}; // no such text: not made
    // A and B share the number 5. Whatever refers to that number goes to the first of them, so A
    // gets the codings and the memo, and B has no codings.
    w.Add(0, 0, IndexMember("P", {{"G", 0, {{"A", 5}, {"B", 5}}}}, {code}));
    UseUiStrings({{183510, QStringLiteral("NO PLACE:")},
                  {183511, QStringLiteral("CODING %s IN %s %s-%s")},
                  {183514, QStringLiteral("CODING %s IN NUMBER %s")}});
    ASSERT_TRUE(Restore(w.Bytes())) << sink.messages.join(' ').toStdString();
    // Each coding not made is named, once the restore is kept.
    EXPECT_EQ(sink.messages.join(u'|'),
              QStringLiteral("NO PLACE:\n\nCODING C IN A 2-1\nCODING C IN A 1-1\n"
                             "CODING C IN A 1-3\nCODING C IN NUMBER 77"));
    const int a = Find(TOPIC_TEXTS, TEXT_FIELD_NAME, "A");
    const int b = Find(TOPIC_TEXTS, TEXT_FIELD_NAME, "B");
    EXPECT_EQ(Plain(Blob(TOPIC_TEXTS, a, TEXT_FIELD_TEXT)), QStringLiteral("abcde\rfghi "));
    const QList<CodingRow> codings = Codings(a);
    ASSERT_EQ(codings.size(), 2);
    EXPECT_EQ(codings[0].startChar, 6);
    EXPECT_EQ(codings[0].finishChar, 10);
    // Column 40 would end at 6 + 40 + 1 = 47; the end is cut to the text's length, 11.
    EXPECT_EQ(codings[1].finishChar, 11);
    EXPECT_TRUE(Codings(b).isEmpty());
    // The code's count covers the codings made, not the six listed in the archive.
    EXPECT_EQ(Int(TOPIC_CODEWORDS, Find(TOPIC_CODEWORDS, CODE_FIELD_NAME, "C"), CODE_FIELD_CODES), 2);
    EXPECT_EQ(Count(TOPIC_MEMOS), 1);
    const int far = Find(TOPIC_MEMOS, MEMO_FIELD_TITLE, "Far");
    ASSERT_NE(far, 0);
    EXPECT_EQ(Int(TOPIC_MEMOS, far, MEMO_FIELD_TEXT), a);
    EXPECT_EQ(Int(TOPIC_MEMOS, far, MEMO_FIELD_POS), 1);
    EXPECT_TRUE(Blob(TOPIC_MEMOS, far, MEMO_FIELD_CODE_LIST).isEmpty());
}

TEST_F(LegacyConversionTest, HostileArchivesChangeNothing)
{
    // Gives the project content of its own, so the counts at the end show both that nothing was
    // added and that nothing was lost.
    const int group = AddGroup(QStringLiteral("Mine"));
    AddText(group, QStringLiteral("Kept"));
    ArchiveWriter reversed;
    // Line ends must not run backwards: 3 after 9.
    reversed.Add(2, 1, BreakTable({9, 3}));
    reversed.Add(0, 0, IndexMember("P", {{"G", 0, {{"T", 1}}}}, {}));
    Code deep{"c", 0, {}, {}};
    // Wraps the first code 999 times, which makes a chain of 1000 levels.
    for (int i = 0; i < 999; ++i)
        deep = Code{"c", 0, {}, {deep}};
    ArchiveWriter nested;
    nested.Add(0, 0, IndexMember("P", {}, {deep}));
    ArchiveWriter counts;
    // The index stops right after announcing 40 entries, so the count has no data behind it.
    counts.Add(0, 0, Fixed("P") + U16(0) + U16(2) + Fixed("G") + U16(0) + U16(40));
    ArchiveWriter huge;
    // The record claims 2147483647 bytes while a single one follows.
    huge.AddRaw(0, 0, 0x7FFFFFFF, "x");
    ArchiveWriter oddVars;
    oddVars.Add(4, 0, QByteArray(65, 'v'));
    oddVars.Add(0, 0, IndexMember("P", {}, {}));
    const QByteArray sample = SampleArchive();
    for (const QByteArray &bytes : {reversed.Bytes(), nested.Bytes(), counts.Bytes(), huge.Bytes(),
                                    oddVars.Bytes(), sample.left(sample.size() - 3),
                                    QByteArray("garbage")}) {
        sink.messages.clear();
        // The comma operator writes the file before the call gets its path, so each round unpacks
        // its own bytes.
        EXPECT_FALSE(doc->UnpackLegacyArchive((Write(bytes), archive), prefix));
        EXPECT_EQ(sink.messages.size(), 1);
        // Clears what a refused archive may already have unpacked, then makes the folder again
        // under the same path, because prefix still points there.
        QDir(temp.path()).removeRecursively();
        QDir().mkpath(temp.path());
    }
    EXPECT_EQ(Count(TOPIC_TEXTS), 1);
    EXPECT_EQ(Count(TOPIC_TEXTGROUPS), 1);
    EXPECT_EQ(Count(TOPIC_CODEWORDS), 0);
}

TEST_F(LegacyConversionTest, ARefusedWriteLeavesTheNewProjectEmpty)
{
    Write(SampleArchive());
    // Unpacked while there is still room, so that the refusal below can only come from the
    // conversion.
    ASSERT_TRUE(doc->UnpackLegacyArchive(archive, prefix));
    CRichTextDocument scratch;
    {
        // The disk counts as full only inside this block; the reopening further down has to work
        // normally again.
        full_disk::CScope full;
        EXPECT_FALSE(doc->ConvertOldProject(prefix, &scratch));
    }
    ASSERT_EQ(sink.messages.size(), 1);
    EXPECT_TRUE(sink.messages[0].startsWith(QStringLiteral("REFUSED")));
    EXPECT_EQ(Count(TOPIC_TEXTS), 0);
    EXPECT_EQ(Count(TOPIC_CODEWORDS), 0);
    Reopen();
    EXPECT_EQ(Count(TOPIC_TEXTS), 0);
    EXPECT_EQ(Count(TOPIC_CODINGS), 0);
}

} // namespace

namespace
{

// Why an archive is refused is told in the user's language: every reason
// comes from the string table.
TEST_F(LegacyConversionTest, RefusalReasonsComeFromTheStringTable)
{
    // Reasons are nested: the text for a short piece takes the name of that piece, so "%s ZU KURZ"
    // with "DER KOPF" becomes the reason inside the outer message.
    UseUiStrings({{102430, QStringLiteral("NOT AN ARCHIVE %s (%s)")},
                  {102431, QStringLiteral("DAMAGED %s: %s (%s)")},
                  {102409, QStringLiteral("GEWICHT")},
                  {181545, QStringLiteral("SATZ %s ABGESCHNITTEN")},
                  {181547, QStringLiteral("SATZ %s UNBEKANNT")},
                  {181550, QStringLiteral("%s ZU KURZ")},
                  {181551, QStringLiteral("DER KOPF")},
                  {181570, QStringLiteral("ZEILENENDEN DURCHEINANDER")}});
    ArchiveWriter cut;
    ArchiveWriter unknown;
    unknown.Add(9, 0, "x");
    ArchiveWriter emptyIndex;
    emptyIndex.Add(0, 0, QByteArray());
    ArchiveWriter reversed;
    reversed.Add(2, 1, BreakTable({9, 3}));
    reversed.Add(0, 0, IndexMember("P", {{"G", 0, {{"T", 1}}}}, {}));
    ArchiveWriter heavy;
    // A weight of 101 is the first value beyond the limit of 100.
    heavy.Add(0, 0, IndexMember("P", {}, {Code{"C", 0, {{1, 0, 1, 1, 101, 1}}, {}}}));
    const QString shown = QDir::toNativeSeparators(archive);
    // Faults in the sequence of records make the file "not an archive" and give the record's
    // number, counted from 1. Faults inside a well-formed record make it "damaged" and name the
    // member.
    const struct {
        const char *name;
        QByteArray bytes;
        QString message;
    } cases[] = {
        {"a record cut short", cut.Bytes() + QByteArray("\x01\x00\x00", 3),
         "NOT AN ARCHIVE " + shown + " (SATZ 1 ABGESCHNITTEN)"},
        {"a record of an unknown kind", unknown.Bytes(),
         "NOT AN ARCHIVE " + shown + " (SATZ 1 UNBEKANNT)"},
        {"an empty index", emptyIndex.Bytes(), "DAMAGED " + shown + ": 1.TOB (DER KOPF ZU KURZ)"},
        {"line ends out of order", reversed.Bytes(),
         "DAMAGED " + shown + ": 00100001.TZ (ZEILENENDEN DURCHEINANDER)"},
        {"a weight above 100", heavy.Bytes(), "DAMAGED " + shown + ": 1.TOB (GEWICHT)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        sink.messages.clear();
        Write(c.bytes);
        EXPECT_FALSE(doc->UnpackLegacyArchive(archive, prefix));
        // Comparing the whole list checks the wording and also that there is exactly one message.
        EXPECT_EQ(sink.messages, QStringList{c.message});
        QDir(temp.path()).removeRecursively();
        QDir().mkpath(temp.path());
    }
    EXPECT_EQ(Count(TOPIC_TEXTS), 0);
}

} // namespace
