// Numbers that other files hand in (sizes, counts, places) at the limits of an
// int, negative, and beyond the text they belong to: every reader refuses such
// a file with one message, or leaves the row out with a word, and never reads
// or writes out of bounds. The sanitizer build runs these tables too.

#include "object_doc_fixture.h"
#include "project_doc_support.h"
#include "support/legacy_archive_writer.h"

#include "data/coding_fields.h"
#include "data/exchange_ui.h"
#include "data/field_def.h"
#include "data/object_rich_text.h"
#include "data/object_rows.h"
#include "data/plain_text_cache.h"
#include "data/row_cursor.h"
#include "data/tal_doc_imports.h"
#include "platform/rich_text_document.h"
#include "platform/sql_database.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <climits>
#include <functional>

using namespace legacy_writer;

namespace
{

// Kept as strings because they are pasted into SQL statements and into the text of table and
// activation files.
const QString MAX = QString::number(INT_MAX);
const QString MIN = QString::number(INT_MIN);

// Assigns every text of the file to the project's text of its name, takes
// everything, and places codings and memos in texts whose words changed.
class PlacingExchangeUi : public CExchangeUi
{
public:
    // Pairs texts by exact name, comparing each text of the file with each candidate. Names decide
    // alone: two candidates of one name would both be paired with the same source. A matched
    // source also goes into `placeChanged`, which asks for its codings and memos to be placed
    // although the words differ; the size and position rows of the exchange table depend on that.
    bool AssignTexts(ExchangeAssignRequest &request) override
    {
        CIdArray sources;
        request.source->ListKeys(TOPIC_TEXTS, sources);
        for (int s : sources)
            for (int c : request.candidates)
                if (request.source->GetRowText(TOPIC_TEXTS, s, false) ==
                    request.project->GetRowText(TOPIC_TEXTS, c, false)) {
                    request.assignments.append({s, c});
                    request.placeChanged.insert(s);
                }
        request.flags = ExchangeFlags{true, true, true, false};
        return true;
    }
    QString ProtocolPath() override { return QString(); }
    void OpenProtocol(const QString &) override {}
};

// What a reader made of a file.
enum class Outcome {
    Refused,   // false, one message, nothing changed
    LeftOut,   // read; a row that lies beyond its text is told and left out
    Read,      // read, without a word
};

// One damaged copy of a file: `sql` is run on the copy before a reader gets it, and `outcome` says
// what the reader must make of it. Statements without a WHERE clause change all rows of their
// table.
struct Mutation {
    const char *name;
    QString sql;
    Outcome outcome;
    // Looked for as a part of the message, read as Latin-1. Rows with the outcome Read leave it
    // empty, since RunTable then wants no message at all and does not look at this field.
    const char *word = ""; // what the message holds
};

class ReaderBoundsTest : public ObjectDocTest
{
protected:
    void SetUp() override
    {
        ObjectDocTest::SetUp();
        // Short templates stand in for the program's own strings, so that the tables can tell by a
        // fragment which check refused a file. Template 142302, filled with C, 100, 120 and 28,
        // gives "CODING C 100-120 BEYOND 28 LEFT OUT". A changed wording here has to be followed
        // in the tables below.
        UseUiStrings({{102401, QStringLiteral("DAMAGED %s (%s)")},
                      {102409, QStringLiteral("WEIGHT")},
                      {102430, QStringLiteral("NOT AN ARCHIVE %s (%s)")},
                      {102431, QStringLiteral("DAMAGED ARCHIVE %s: %s (%s)")},
                      {142300, QStringLiteral("RANGE %s-%s OF %s")},
                      {142302, QStringLiteral("CODING %s %s-%s BEYOND %s LEFT OUT")},
                      {142304, QStringLiteral("BEYOND THE END:")},
                      {180501, QStringLiteral("NOT WHERE THEY STOOD:")},
                      {171303, QStringLiteral("UNDER A MISSING CODE %s")},
                      {181500, QStringLiteral("TEXT %s OF SIZE %s")},
                      {181501, QStringLiteral("CODING %s-%s OF %s BEYOND ANY TEXT")},
                      {181502, QStringLiteral("MEMO %s AT %s")},
                      {181520, QStringLiteral("NAMES NO CODE %s (%s)")}});
        doc->SetMessageSink(&sink);
        doc->SetExchangeUi(&ui);
        group = AddGroup(QStringLiteral("G"));
        code = AddCode(0, QStringLiteral("C"));
        text = AddText(group, QStringLiteral("T"));
        // 40 characters, with "three" at 8 to 13; the exchange and teamwork tests code that word
        // by its position.
        SetWords(text, QStringLiteral("One two three four five six seven eight."));
    }

    // Replaces rich text and size in one write, so that the two agree. It returns void because the
    // ASSERT macros need that; a failed one leaves this helper but not its caller, unless the
    // caller wraps the call in ASSERT_NO_FATAL_FAILURE.
    void SetWords(int id, const QString &words)
    {
        const QByteArray rtf = RichTextFromPlainText(words);
        RowCursor row;
        ASSERT_TRUE(Store().ReadRow(TOPIC_TEXTS, id, row, false));
        SetRowBlob(row, TEXT_FIELD_TEXT, rtf);
        // The size comes from the plain text that the cache reads out of the RTF, not from
        // `words`, so it is counted in the program's way.
        row.SetInt(TEXT_FIELD_SIZE, int(CPlainTextCache::MakeEntry(rtf)->text.size()));
        ASSERT_TRUE(row.WriteRow(true, false));
    }

    // A coding of `words` as the program makes it, with its words and preview.
    void CodeWords(CTopicStore &store, int textId, int codeId, int start, const QString &words)
    {
        RowCursor row;
        ASSERT_TRUE(store.NewRow(TOPIC_CODINGS, row, 0));
        row.SetInt(CodingField::TEXT_ID, textId);
        row.SetInt(CodingField::CODE, codeId);
        row.SetInt(CodingField::START_CHAR, start);
        // The end is the position after the last character: "three" at 8 gives 8 to 13. Both
        // paragraph numbers below are 1, so this helper suits words in the first paragraph alone.
        row.SetInt(CodingField::FINISH_CHAR, start + int(words.size()));
        row.SetInt(CodingField::START_PARA, 1);
        row.SetInt(CodingField::FINISH_PARA, 1);
        row.SetText(CodingField::PREVIEW, words);
        SetRowBlob(row, CodingField::RTF, RichTextFromPlainText(words));
        ASSERT_TRUE(row.WriteRow(true, false));
    }

    void AddMemoAt(CTopicStore &store, int textId, int pos)
    {
        RowCursor row;
        ASSERT_TRUE(store.NewRow(TOPIC_MEMOS, row, 0));
        row.SetInt(MEMO_FIELD_TEXT, textId);
        row.SetInt(MEMO_FIELD_POS, pos);
        // The refusals quote this title: the tables look for "MEMO Note AT".
        row.SetText(MEMO_FIELD_TITLE, QStringLiteral("Note"));
        ASSERT_TRUE(row.WriteRow(false, false));
    }

    void DeleteCodingsAndMemos()
    {
        for (int topic : {TOPIC_CODINGS, TOPIC_MEMOS}) {
            CIdArray rows;
            // The keys are gathered before the first deletion, so the loop does not walk a table
            // that is changing under it.
            Store().ListKeys(topic, rows);
            for (int id : std::as_const(rows))
                ASSERT_TRUE(doc->DeleteObject(topic, id));
        }
    }

    // A copy of `file` changed by `sql`, as a damaged or made-up file would be.
    QString Spoiled(const QString &file, const QString &sql)
    {
        // The counter gives each copy a name of its own, which matters because QFile::copy does
        // not overwrite an existing file. The old name stays at the end and keeps its extension,
        // as in "spoiled-1-t.tlx".
        const QString copy = dir.filePath(QStringLiteral("spoiled-%1-%2")
                                              .arg(++spoiled)
                                              .arg(QFileInfo(file).fileName()));
        // EXPECT and not ASSERT, here and below: the function returns a value, and the ASSERT
        // macros compile only in functions returning void.
        EXPECT_TRUE(QFile::copy(file, copy));
        CSqlDatabase db;
        EXPECT_TRUE(db.Open(copy, SqlOpenMode::Exclusive));
        EXPECT_TRUE(db.Execute(sql)) << sql.toStdString();
        // Closed before the path is handed on, because the database was opened exclusively and the
        // reader under test has to open the same file.
        db.Close();
        return copy;
    }

    // Every coding and memo of the project lies inside its text.
    void ExpectEveryRowInsideItsText()
    {
        CIdArray ids;
        Store().ListKeys(TOPIC_CODINGS, ids);
        for (int id : std::as_const(ids)) {
            const int size = Int(TOPIC_TEXTS, Int(TOPIC_CODINGS, id, CodingField::TEXT_ID),
                                 TEXT_FIELD_SIZE);
            const int start = Int(TOPIC_CODINGS, id, CodingField::START_CHAR);
            const int finish = Int(TOPIC_CODINGS, id, CodingField::FINISH_CHAR);
            // An empty range passes, and so does one that ends exactly at the size, since the end
            // is exclusive: 23 is a valid end in a text of 23 characters.
            EXPECT_TRUE(0 <= start && start <= finish && finish <= size)
                << "coding " << id << " at " << start << "-" << finish << " of " << size;
            EXPECT_GE(Int(TOPIC_CODINGS, id, CodingField::START_PARA), 0);
            // A text of n characters holds at most n paragraph marks and so at most n + 1
            // paragraphs; 28 characters allow a last paragraph of 29. This is an outer bound and
            // does not show that the paragraph fits the character position.
            EXPECT_LE(Int(TOPIC_CODINGS, id, CodingField::FINISH_PARA), size + 1);
        }
        Store().ListKeys(TOPIC_MEMOS, ids);
        for (int id : std::as_const(ids)) {
            const int textId = Int(TOPIC_MEMOS, id, MEMO_FIELD_TEXT);
            // A memo with text 0 belongs to no text, so there is no size to hold its position
            // against.
            if (textId == 0)
                continue;
            const int pos = Int(TOPIC_MEMOS, id, MEMO_FIELD_POS);
            // -1 is accepted besides the places from 0 to the size; anything lower fails, as the
            // -7 in the merge table would if it were let in.
            EXPECT_TRUE(pos >= -1 && pos <= Int(TOPIC_TEXTS, textId, TEXT_FIELD_SIZE))
                << "memo " << id << " at " << pos;
        }
    }

    // Runs `read` on each spoiled copy of `file` and checks what it made of it.
    void RunTable(const QString &file, const QList<Mutation> &mutations,
                  const std::function<bool(const QString &)> &read,
                  const std::function<void()> &reset = {})
    {
        // All rows run against the same project, one after the other. Whatever a successful read
        // adds is still there for the next row unless `reset` takes it away.
        for (const Mutation &m : mutations) {
            SCOPED_TRACE(m.name);
            const QString spoiledFile = Spoiled(file, m.sql);
            // Cleared after the copy is made and right before the read, so that the messages
            // counted below come from this read alone.
            sink.messages.clear();
            // Taken anew for each row, since earlier rows may have added objects. They serve the
            // refused case, where the four tables must keep their number of rows.
            const int texts = Count(TOPIC_TEXTS), codings = Count(TOPIC_CODINGS),
                      codes = Count(TOPIC_CODEWORDS), memos = Count(TOPIC_MEMOS);
            const bool ok = read(spoiledFile);
            const QString told = sink.messages.join(u'\n');
            if (m.outcome == Outcome::Refused) {
                EXPECT_FALSE(ok);
                // A failure here ends RunTable at once: the remaining mutations and the reset are
                // skipped. The comparisons by EXPECT let the table go on.
                ASSERT_EQ(sink.messages.size(), 1);
                EXPECT_TRUE(told.contains(QLatin1String(m.word))) << told.toStdString();
                EXPECT_EQ(Count(TOPIC_TEXTS), texts);
                EXPECT_EQ(Count(TOPIC_CODINGS), codings);
                EXPECT_EQ(Count(TOPIC_CODEWORDS), codes);
                EXPECT_EQ(Count(TOPIC_MEMOS), memos);
            } else {
                EXPECT_TRUE(ok) << told.toStdString();
                if (m.outcome == Outcome::LeftOut) {
                    ASSERT_EQ(sink.messages.size(), 1);
                    EXPECT_TRUE(told.contains(QLatin1String(m.word))) << told.toStdString();
                } else {
                    EXPECT_TRUE(sink.messages.isEmpty()) << told.toStdString();
                }
                // Checked after silent reads too, so a row that was wrongly taken in shows up even
                // when the reader gave no message.
                ExpectEveryRowInsideItsText();
            }
            // An empty function counts as false, which makes the reset optional. The wrapper stops
            // the table when the reset itself fails, since the next row would start from
            // leftovers.
            if (reset)
                ASSERT_NO_FATAL_FAILURE(reset());
        }
    }

    RecordingSink sink;
    PlacingExchangeUi ui;
    int group = 0, code = 0, text = 0;
    int spoiled = 0;
};

// Exchange files are read into a text whose words changed since the export,
// with its codings and memos placed anyway: the placement works with the
// file's sizes and places.
TEST_F(ReaderBoundsTest, ExchangeFiles)
{
    CodeWords(Store(), text, code, 8, QStringLiteral("three"));
    AddMemoAt(Store(), text, 10);
    const QString exchange = dir.filePath(QStringLiteral("t.tlx"));
    // The order matters: the file must hold the coding and the memo, and the project must then
    // lose them and get other words. Otherwise the import would not have to place anything in a
    // changed text.
    ASSERT_TRUE(doc->ExportExchangeFile(exchange, 0, 0));
    ASSERT_NO_FATAL_FAILURE(DeleteCodingsAndMemos());
    // 28 characters instead of 40. "three" still stands at 8 to 13, so an undamaged coding can
    // find its words again.
    SetWords(text, QStringLiteral("One two three four five six."));

    // The numbers beyond an int are chosen to look right once cut to 32 bits. 4294967324 is 2^32 +
    // 28, the size of the receiving text; 4294967304 and 4294967309 are 2^32 + 8 and 2^32 + 13,
    // the true place of the coding. A reader that narrows before it checks would take them without
    // a word. A size of 100000 is wrong too but is read, so a mismatch alone is no ground for
    // refusal.
    const QList<Mutation> mutations{
        {"size at the largest int", "UPDATE Texts SET Size=" + MAX, Outcome::Refused, "TEXT T OF SIZE"},
        {"size at the smallest int", "UPDATE Texts SET Size=" + MIN, Outcome::Refused, "TEXT T OF SIZE"},
        {"negative size", "UPDATE Texts SET Size=-1", Outcome::Refused, "TEXT T OF SIZE"},
        // Whose low 32 bits would be the size of the receiving text.
        {"size beyond an int", "UPDATE Texts SET Size=4294967324", Outcome::Refused,
         "TEXT T OF SIZE 4294967324"},
        {"size at 2^40", "UPDATE Texts SET Size=1099511627776", Outcome::Refused,
         "TEXT T OF SIZE 1099511627776"},
        {"size as a real number", "UPDATE Texts SET Size=1e20", Outcome::Refused,
         "TEXT T OF SIZE 1.0e+20"},
        {"coding beyond an int", "UPDATE Codings SET StartChar=4294967304,FinishChar=4294967309",
         Outcome::Refused, "BEYOND ANY TEXT"},
        {"coding at the largest int", "UPDATE Codings SET StartChar=" + MAX + ",FinishChar=" + MAX,
         Outcome::Refused, "BEYOND ANY TEXT"},
        {"coding up to the largest int", "UPDATE Codings SET FinishChar=" + MAX, Outcome::Refused,
         "BEYOND ANY TEXT"},
        {"coding from the smallest int", "UPDATE Codings SET StartChar=" + MIN, Outcome::Refused,
         "RANGE"},
        {"paragraphs at the largest int", "UPDATE Codings SET StartPara=" + MAX + ",FinishPara=" + MAX,
         Outcome::Refused, "BEYOND ANY TEXT"},
        {"last paragraph at the largest int", "UPDATE Codings SET FinishPara=" + MAX,
         Outcome::Refused, "BEYOND ANY TEXT"},
        {"memo at the largest int", "UPDATE Memos SET Pos=" + MAX, Outcome::Refused, "MEMO Note AT"},
        {"memo at the smallest int", "UPDATE Memos SET Pos=" + MIN, Outcome::Refused, "MEMO Note AT"},
        {"code counter at the largest int", "UPDATE Codewords SET Codes=" + MAX, Outcome::Read},
        {"a size beyond the text", "UPDATE Texts SET Size=100000", Outcome::Read},
        // Without its words a coding keeps its characters, which lie
        // beyond the text here.
        {"coding beyond the text",
         "UPDATE Codings SET StartChar=100,FinishChar=120,Preview='',Text=NULL", Outcome::LeftOut,
         "CODING C 100-120 BEYOND 28 LEFT OUT"},
    };
    RunTable(
        exchange, mutations,
        [&](const QString &file) { return doc->ImportExchangeFile(file, 0, 0); },
        [&] {
            // Takes away what the import placed, so that each row begins with the same text and no
            // codings or memos.
            ASSERT_NO_FATAL_FAILURE(DeleteCodingsAndMemos());
            // Written directly, so that neither the INT_MAX of the counter row nor any change made
            // by an import or a deletion is carried into the next row.
            SetInt(TOPIC_CODEWORDS, code, CODE_FIELD_CODES, 0);
        });
}

// A merged project brings its texts with their rich texts, codings and memos.
TEST_F(ReaderBoundsTest, MergedProjects)
{
    const QString other = dir.filePath(QStringLiteral("other.tl3"));
    {
        // The inner block destroys this document before RunTable copies its file, so the copies
        // are not taken from a project that is still open.
        std::unique_ptr<CTalDoc> docB;
        ASSERT_NO_FATAL_FAILURE(OpenProjectDocument(docB, other));
        RowCursor row;
        ASSERT_TRUE(docB->m_store.NewRow(TOPIC_TEXTS, row, 0));
        // The key is taken from the new row right away, because the cursor is used again for the
        // code below while the coding and the memo still need the text's key.
        const int textB = row.GetKey();
        const QByteArray rtf = RichTextFromPlainText(QStringLiteral("Alpha beta gamma delta."));
        row.SetText(TEXT_FIELD_NAME, QStringLiteral("M"));
        SetRowBlob(row, TEXT_FIELD_TEXT, rtf);
        // The length of "Alpha beta gamma delta.", in which "beta" covers 6 to 10. The message of
        // the left-out coding quotes this 23.
        row.SetInt(TEXT_FIELD_SIZE, 23);
        ASSERT_TRUE(row.WriteRow(true, false));
        ASSERT_TRUE(docB->m_store.NewRow(TOPIC_CODEWORDS, row, 0));
        const int codeB = row.GetKey();
        row.SetText(CODE_FIELD_NAME, QStringLiteral("D"));
        // Matches the single coding made below; CodeWords writes the coding row and does not touch
        // the code's counter.
        row.SetInt(CODE_FIELD_CODES, 1);
        ASSERT_TRUE(row.WriteRow(false, false));
        CodeWords(docB->m_store, textB, codeB, 6, QStringLiteral("beta"));
        AddMemoAt(docB->m_store, textB, 5);
    }
    // 4294967296 is 2^32 and would become 0 when cut to 32 bits, an end before the coding's start
    // at 6. The two counter rows must be read without a message, and the reader function below
    // checks what became of the counter.
    const QList<Mutation> mutations{
        {"size at the largest int", "UPDATE Texts SET Size=" + MAX, Outcome::Refused, "TEXT M OF SIZE"},
        {"size at the smallest int", "UPDATE Texts SET Size=" + MIN, Outcome::Refused, "TEXT M OF SIZE"},
        {"size at 2^40", "UPDATE Texts SET Size=1099511627776", Outcome::Refused,
         "TEXT M OF SIZE 1099511627776"},
        {"size as a real number", "UPDATE Texts SET Size=1e20", Outcome::Refused,
         "TEXT M OF SIZE 1.0e+20"},
        {"coding up to the largest int", "UPDATE Codings SET FinishChar=" + MAX, Outcome::Refused,
         "BEYOND ANY TEXT"},
        {"coding up to beyond an int", "UPDATE Codings SET FinishChar=4294967296", Outcome::Refused,
         "BEYOND ANY TEXT"},
        {"coding from the smallest int", "UPDATE Codings SET StartChar=" + MIN, Outcome::Refused,
         "RANGE"},
        {"last paragraph at the largest int", "UPDATE Codings SET FinishPara=" + MAX,
         Outcome::Refused, "BEYOND ANY TEXT"},
        {"memo at the largest int", "UPDATE Memos SET Pos=" + MAX, Outcome::Refused, "MEMO Note AT"},
        {"memo before the text", "UPDATE Memos SET Pos=-7", Outcome::Refused, "MEMO Note AT"},
        {"code counter at the largest int", "UPDATE Codewords SET Codes=" + MAX, Outcome::Read},
        {"code counter at the smallest int", "UPDATE Codewords SET Codes=" + MIN, Outcome::Read},
        {"coding beyond the text", "UPDATE Codings SET StartChar=100,FinishChar=120",
         Outcome::LeftOut, "CODING D 100-120 BEYOND 23 LEFT OUT"},
    };
    // No reset is passed, so codings from merges that went through stay in the project. The
    // expected counter is therefore counted from the rows each time and not written down as a
    // fixed number.
    RunTable(other, mutations, [&](const QString &file) {
        const bool ok = doc->MergeProjectFile(file, [] { return false; });
        // The counters are those of the rows that arrived.
        const int d = doc->FindOrCreateCodePath(0, QStringLiteral("D"), false);
        // Checked after successful merges in which code D can be found; a refused file is judged
        // by RunTable's row counts.
        if (ok && d != 0) {
            CIdArray codings;
            Store().ListKeys(TOPIC_CODINGS, codings);
            int n = 0;
            // The comparison adds 1 for a coding of D and 0 for others, over the whole project.
            for (int id : std::as_const(codings))
                n += Int(TOPIC_CODINGS, id, CodingField::CODE) == d;
            // Fails if the file's own counter is copied or added: INT_MAX from the file must end
            // up as the few codings that exist.
            EXPECT_EQ(Int(TOPIC_CODEWORDS, d, CODE_FIELD_CODES), n);
        }
        return ok;
    });
}

// A teamwork file brings codes and code memos; its counters are not taken.
TEST_F(ReaderBoundsTest, TeamworkFiles)
{
    CodeWords(Store(), text, code, 8, QStringLiteral("three"));
    // Set by hand, because CodeWords leaves the counter alone. The project then holds a known 1
    // that none of the imports may change.
    SetInt(TOPIC_CODEWORDS, code, CODE_FIELD_CODES, 1);
    const QString teamwork = dir.filePath(QStringLiteral("t.ttr"));
    ASSERT_TRUE(doc->ExportTeamworkFile(teamwork));
    const QList<Mutation> mutations{
        {"counter at the largest int", "UPDATE Codewords SET Codes=" + MAX, Outcome::Read},
        {"counter at the smallest int", "UPDATE Codewords SET Codes=" + MIN, Outcome::Read},
        {"parent at the largest int", "UPDATE Codewords SET WordID=" + MAX, Outcome::Refused,
         "UNDER A MISSING CODE"},
        {"parent at the smallest int", "UPDATE Codewords SET WordID=" + MIN, Outcome::Refused,
         "UNDER A MISSING CODE"},
    };
    RunTable(teamwork, mutations, [&](const QString &file) {
        const bool ok = doc->ImportTeamworkFile(file);
        // Holds for refused files as well as for those read, so it does not depend on `ok`.
        EXPECT_EQ(Int(TOPIC_CODEWORDS, code, CODE_FIELD_CODES), 1);
        return ok;
    });
}

// Tables, variables and activation files hold numbers only as text: those at
// the limits of an int are words of a text, values of a variable that holds
// them, or names of no code.
TEST_F(ReaderBoundsTest, TablesVariablesAndActivationFiles)
{
    // A table's cells become paragraphs, coded by their column.
    ImportOutcome outcome;
    // The first line holds the headings, and the two lines after it give the two texts. In the
    // first, the limits serve as group and text names; in the second, INT_MAX is the cell's
    // content.
    ASSERT_TRUE(doc->ImportTableAsDocuments(
        "Textgroup\tTextname\tQ\r\n" + MAX + "\t" + MIN + "\t-1\r\nG\tN\t" + MAX + "\r\n", false,
        &outcome));
    EXPECT_EQ(outcome.textsMade, 2);
    ExpectEveryRowInsideItsText();

    // An integer variable takes every int; a table with a value beyond is
    // refused, and nothing changes.
    FieldDef def(0, QStringLiteral("N"), QString(), FIELD_TYPE_INT,
                 FIELD_STATE_USER | FIELD_STATE_VISIBLE, 0);
    // Comes before the first import, because the column "N" has to name an existing variable;
    // readValue finds the cell through `def.m_id`.
    ASSERT_TRUE(Store().AddField(TOPIC_TEXTS, def));
    const QString table = dir.filePath(QStringLiteral("variables.txt"));
    // Writes a table with one value for text T of group G, which the fixture made, imports it and
    // reads the cell back. `stored` is set if the cell can be read and otherwise keeps its former
    // value; the return value tells whether the import succeeded.
    auto readValue = [&](const QString &value, int &stored) {
        QFile file(table);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return false;
        file.write(("Textgroup\tTextname\tN\r\nG\tT\t" + value + "\r\n").toLatin1());
        file.close();
        // A fresh outcome, so that an error or a count from the previous value cannot be taken for
        // this one's.
        outcome = ImportOutcome();
        const bool ok = doc->ImportVariables(table, false, &outcome);
        RowCursor row;
        FieldCell cell;
        if (Store().ReadRow(TOPIC_TEXTS, text, row, false) && row.GetField(def.m_id, cell))
            stored = cell.GetInt();
        return ok;
    };
    // The two limits, then the first number beyond each of them, then one that does not fit 64
    // bits either.
    const struct {
        QString value;
        bool taken;
    } values[] = {{MAX, true}, {MIN, true}, {QStringLiteral("2147483648"), false},
                  {QStringLiteral("-2147483649"), false},
                  {QStringLiteral("99999999999999999999999"), false}};
    int stored = 0;
    for (const auto &v : values) {
        SCOPED_TRACE(v.value.toStdString());
        // Remembered before the call, which overwrites `stored`. The values build on each other:
        // after INT_MIN is taken, the cell holds -2147483648, and the three refused values must
        // leave it so. Changing their order changes what the refusals are compared with.
        const int before = stored;
        EXPECT_EQ(readValue(v.value, stored), v.taken) << outcome.error.toStdString();
        EXPECT_EQ(outcome.ok, v.taken);
        EXPECT_EQ(stored, v.taken ? v.value.toInt() : before);
    }

    // An activation file of numbers names no code: refused, counted.
    const QString activation = dir.filePath(QStringLiteral("numbers.act"));
    {
        // The block closes the file, so its lines are written out before the activation is loaded
        // from it.
        QFile file(activation);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write((MAX + "\r\n" + MIN + "\r\n").toLatin1());
    }
    // The code is activated first, so that the last check can show that the refused file did not
    // clear the activation.
    doc->SetCodeActivation(code, true, false, false, false);
    sink.messages.clear();
    EXPECT_FALSE(doc->LoadCodeActivation(activation));
    // Compares the whole list: exactly one message, with the path in the platform's notation and
    // the 2 lines that match no code.
    EXPECT_EQ(sink.messages,
              QStringList{"NAMES NO CODE " + QDir::toNativeSeparators(activation) + " (2)"});
    EXPECT_TRUE(doc->IsCodeActivated(code));
}

// Archives of the older program: record lengths, break offsets, columns,
// weights and memo lines at the limits of their fields.
TEST_F(ReaderBoundsTest, LegacyArchives)
{
    QTemporaryDir members;
    ASSERT_TRUE(members.isValid());
    // Ends in a slash because it is put in front of the names of the unpacked members.
    const QString prefix = members.path() + QLatin1Char('/');
    const QString archive = dir.filePath(QStringLiteral("old.tla"));
    // Builds a small archive around text number 5: ten characters, their break table, a memo, and
    // an index that calls the text "A" in group "G" with code "C". The cases vary the breaks, the
    // coding and the memo's line, and leave the rest as it is.
    auto project = [](const QList<qint32> &breaks, const Coding &coding, int memoLine) {
        ArchiveWriter w;
        w.Add(1, 5, "abcdefghij");
        w.Add(2, 5, BreakTable(breaks));
        w.Add(6, 1, MemoMember(5, memoLine, "Note", "a", 1, 1, 2000, {}, "x"));
        w.Add(0, 0, IndexMember("P", {{"G", 0, {{"A", 5}}}}, {Code{"C", 0, {coding}, {}}}));
        return w.Bytes();
    };
    const Coding plain{2, 0, 2, 3, 50, 5};
    // AddRaw takes the stated length apart from the data, so a record can claim INT_MAX bytes and
    // carry three.
    ArchiveWriter longest, shortest;
    longest.AddRaw(1, 5, INT_MAX, "abc");
    shortest.AddRaw(0, 0, INT_MIN, "");
    // `restored` is true where unpacking and converting must both succeed. Lines and columns out
    // of range do not stop a conversion, while the weights -1 and 32767 do. The limits 32767 and
    // -32768 are those of a 16-bit number.
    const struct {
        const char *name;
        QByteArray bytes;
        bool restored;
    } cases[] = {
        {"record of the largest length", longest.Bytes(), false},
        {"record of the smallest length", shortest.Bytes(), false},
        {"line end at the largest int", project({5, INT_MAX}, plain, 1), true},
        {"line end at the smallest int", project({5, INT_MIN}, plain, 1), true},
        {"first line end at the smallest int", project({INT_MIN}, plain, 1), true},
        {"columns at the limits", project({5, -9}, {1, -32768, 2, 32767, 50, 5}, 1), true},
        {"columns on a line that starts at the largest int",
         project({5, INT_MAX - 1, INT_MAX}, {3, 32767, 3, 32767, 50, 5}, 1), true},
        {"memo on a line that starts at the largest int",
         project({5, INT_MAX - 1, INT_MAX}, plain, 3), true},
        {"lines at the limits", project({5, -9}, {32767, 0, -32768, 0, 50, 5}, 1), true},
        {"memo on a line beyond the text", project({5, INT_MAX}, plain, 2), true},
        {"memo on the last line", project({5, -9}, plain, 32767), true},
        {"text number at the limit", project({5, -9}, {2, 0, 2, 3, 50, -32768}, -32768), true},
        {"negative weight", project({5, -9}, {2, 0, 2, 3, -1, 5}, 1), false},
        {"weight at the limit", project({5, -9}, {2, 0, 2, 3, 32767, 5}, 1), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The folder is emptied and made again for each case; otherwise members unpacked from the
        // previous archive could be converted in place of those missing from this one.
        QDir(members.path()).removeRecursively();
        QDir().mkpath(members.path());
        {
            QFile file(archive);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(c.bytes);
        }
        sink.messages.clear();
        // Counted for each case, since the texts of restored archives stay in the project.
        const int texts = Count(TOPIC_TEXTS);
        CRichTextDocument scratch;
        // Conversion starts only after a successful unpacking, so a refused archive gives its one
        // message from whichever of the two steps failed.
        const bool restored =
            doc->UnpackLegacyArchive(archive, prefix) && doc->ConvertOldProject(prefix, &scratch);
        EXPECT_EQ(restored, c.restored) << sink.messages.join(u'\n').toStdString();
        if (!c.restored) {
            EXPECT_EQ(sink.messages.size(), 1);
            EXPECT_EQ(Count(TOPIC_TEXTS), texts);
        }
        // For the restored cases this is the real test of the positions: lines and columns at
        // their limits must have ended up inside the converted text.
        ExpectEveryRowInsideItsText();
    }
}

} // namespace
