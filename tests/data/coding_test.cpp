#include "coding_fixture.h"
#include "support/test_strings.h"

#include "data/data_engine.h"
#include "data/object_rows.h"
#include "data/topic.h"
#include "data/topic_listener.h"
#include "platform/ole_date.h"
#include "platform/sql_database.h"
#include "platform/sql_value.h"

#include <sqlite3.h>

#include <climits>
#include <functional>
#include <ostream>

namespace
{

using CodingTest = CodingDocTest;

TEST_F(CodingTest, IdenticalRefusedNestedReplacedPartialKept)
{
    const int t = Text();
    const int c = Code();
    bool added = false;
    Mark(t, c, 20, 30, 0, 1, 1, nullptr, &added);
    EXPECT_TRUE(added);
    EXPECT_EQ(Int(TOPIC_CODEWORDS, c, CodeField::CODES), 1);
    EXPECT_EQ(Int(TOPIC_TEXTS, t, TextField::CODES), 1);

    struct Case {
        int start, finish;
        bool result; // must the retrieval run again
        QList<CodingTuple> after;
    } cases[] = {
        // Identical: nothing inserted, the caller re-runs the retrieval.
        {20, 30, true, {{t, c, 20, 30}}},
        // A larger range replaces the nested one.
        {10, 50, false, {{t, c, 10, 50}}},
        // A range inside replaces the larger one.
        {15, 25, false, {{t, c, 15, 25}}},
        // A partial overlap keeps both.
        {20, 40, false, {{t, c, 15, 25}, {t, c, 20, 40}}},
    };
    for (const Case &k : cases) {
        EXPECT_EQ(Mark(t, c, k.start, k.finish, 0, 1, 1, nullptr, &added), k.result) << k.start;
        EXPECT_EQ(Codings(), k.after) << k.start;
        EXPECT_EQ(Int(TOPIC_CODEWORDS, c, CodeField::CODES), k.after.size()) << k.start;
        EXPECT_EQ(Int(TOPIC_TEXTS, t, TextField::CODES), k.after.size()) << k.start;
    }
    EXPECT_TRUE(added); // the partial overlap replaced nothing

    // Everything was written through.
    Reopen();
    EXPECT_EQ(Codings(), cases[3].after);
    EXPECT_EQ(Int(TOPIC_CODEWORDS, c, CodeField::CODES), 2);
    EXPECT_EQ(Int(TOPIC_TEXTS, t, TextField::CODES), 2);
    CIdArray ids;
    doc->m_store.ListKeys(TOPIC_CODINGS, ids);
    RowCursor row;
    ASSERT_TRUE(doc->m_store.ReadRow(TOPIC_CODINGS, ids[0], row, true));
    FieldCell rtf;
    ASSERT_TRUE(row.GetField(CodingField::RTF, rtf));
    ASSERT_NE(rtf.GetBlob(), nullptr);
    EXPECT_EQ(*rtf.GetBlob(), QByteArray("{\\rtf1 seg}"));
    EXPECT_EQ(row.GetText(CodingField::AUTHOR), QStringLiteral("tester"));
}

// Passes everything to the engine but can refuse new rows, as a full disk would.
class CRefusingListener : public TopicListener
{
public:
    explicit CRefusingListener(TopicListener *engine) : m_engine(engine) {}
    bool SaveRow(RowCursor *cursor, bool withBlobs, bool fullRow) override
    {
        return !refuse && m_engine->SaveRow(cursor, withBlobs, fullRow);
    }
    bool SaveFieldValue(CTopic *topic, int key, const FieldCell &cell) override
    {
        return m_engine->SaveFieldValue(topic, key, cell);
    }
    bool DeleteRow(CTopic *topic, int key) override { return m_engine->DeleteRow(topic, key); }
    bool LoadBlobFields(RowCursor *cursor) override { return m_engine->LoadBlobFields(cursor); }
    bool AddField(CTopic *topic, const FieldDef &definition) override
    {
        return m_engine->AddField(topic, definition);
    }
    bool RenameField(int topicId, int fieldId, const QString &name) override
    {
        return m_engine->RenameField(topicId, fieldId, name);
    }
    bool RetypeField(int topicId, int fieldId, int type) override
    {
        return m_engine->RetypeField(topicId, fieldId, type);
    }
    bool DeleteField(CTopic *topic, const FieldDef &definition) override
    {
        return m_engine->DeleteField(topic, definition);
    }
    bool refuse = false;

private:
    TopicListener *m_engine;
};

TEST_F(CodingTest, RefusedWriteLosesNothing)
{
    const int t = Text();
    const int c = Code();
    Mark(t, c, 20, 30);
    CTopic *codings = doc->m_store.GetTopic(TOPIC_CODINGS);
    CRefusingListener listener(codings->GetListener());
    codings->SetListener(&listener);
    listener.refuse = true;
    // The larger range would replace 20..30; its write fails, so 20..30 stays.
    bool added = true;
    EXPECT_FALSE(Mark(t, c, 10, 50, 0, 1, 1, nullptr, &added));
    EXPECT_FALSE(added);
    codings->SetListener(doc->m_pEngine);
    EXPECT_EQ(Codings(), (QList<CodingTuple>{{t, c, 20, 30}}));
    EXPECT_EQ(Int(TOPIC_CODEWORDS, c, CodeField::CODES), 1);
    EXPECT_EQ(Int(TOPIC_TEXTS, t, TextField::CODES), 1);
    Reopen();
    EXPECT_EQ(Codings(), (QList<CodingTuple>{{t, c, 20, 30}}));
}

TEST_F(CodingTest, CodeZeroIsRefused)
{
    const int t = Text();
    doc->SetTextActivation(t, true, false);
    CodingRow record;
    record.textId = t;
    record.codeId = 0;
    record.finishChar = 10;
    int action = 0;
    EXPECT_FALSE(doc->InsertCoding(record, action));
    EXPECT_TRUE(Codings().isEmpty());
    EXPECT_EQ(Int(TOPIC_TEXTS, t, TextField::CODES), 0);
}

// A coding must belong to a code and a text the project holds: one asked for
// with a code or text deleted meanwhile (a window made before the deletion
// still names it) is refused with a word, and nothing reaches the file. A
// command over many passages hears of it once.
TEST_F(CodingTest, ACodeOrTextThatIsGoneIsRefusedWithAWord)
{
    struct Strings {
        Strings() { UseUiStrings({{179600, "CODE GONE"}, {179601, "TEXT GONE"}}); }
        ~Strings() { SetUiStringProvider(nullptr); }
    } strings;
    RecordingSink sink;
    doc->SetMessageSink(&sink);
    const int t = Text(), c = Code();
    const int goneText = Text(), goneCode = Code();
    ASSERT_TRUE(doc->DeleteObject(TOPIC_TEXTS, goneText));
    ASSERT_TRUE(doc->DeleteObject(TOPIC_CODEWORDS, goneCode));
    doc->SetTextActivation(t, true, false);

    struct Case {
        const char *name;
        int text, code;
        const char *told;
    } cases[] = {
        {"code gone", t, goneCode, "CODE GONE"},
        {"text gone", goneText, c, "TEXT GONE"},
        {"no text", 0, c, "TEXT GONE"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        sink.messages.clear();
        CodingRow record;
        record.textId = k.text;
        record.codeId = k.code;
        record.startChar = 10;
        record.finishChar = 20;
        record.text = QByteArray("{\\rtf1 seg}");
        int action = 0;
        bool added = true, replaced = true;
        EXPECT_FALSE(doc->InsertCoding(record, action, 0, &added, &replaced));
        EXPECT_FALSE(added);
        EXPECT_FALSE(replaced);
        EXPECT_EQ(action, 0); // no action was begun
        EXPECT_EQ(sink.messages, QStringList{QString::fromLatin1(k.told)});
        EXPECT_TRUE(Codings().isEmpty());
    }
    EXPECT_EQ(Int(TOPIC_CODEWORDS, c, CodeField::CODES), 0);
    EXPECT_EQ(Int(TOPIC_TEXTS, t, TextField::CODES), 0);

    sink.messages.clear();
    {
        CCommandScope command;
        for (int start : {0, 30, 60})
            EXPECT_FALSE(Mark(t, goneCode, start, start + 10));
    }
    EXPECT_EQ(sink.messages, QStringList{QStringLiteral("CODE GONE")});
    // The next command is told again.
    EXPECT_FALSE(Mark(t, goneCode, 0, 10));
    EXPECT_EQ(sink.messages.size(), 2);

    Reopen();
    EXPECT_TRUE(Codings().isEmpty());
    EXPECT_EQ(Int(TOPIC_CODEWORDS, c, CodeField::CODES), 0);
    EXPECT_EQ(Int(TOPIC_TEXTS, t, TextField::CODES), 0);
}

TEST_F(CodingTest, JoinsTheRetrievalOnlyWhenItWouldBeRetrieved)
{
    const int on = Text(), off = Text();
    const int parent = Code();
    const int child = Code(parent);
    doc->SetTextActivation(on, true, false);
    doc->SetCodeActivation(parent, true, false, false, false);
    doc->m_options.m_bWeightFilter = true;

    EXPECT_TRUE(Mark(on, parent, 0, 10, 50));
    EXPECT_FALSE(Mark(on, parent, 20, 30, 0));  // below the weight filter
    EXPECT_FALSE(Mark(off, parent, 0, 10, 50)); // text not activated
    EXPECT_FALSE(Mark(on, child, 40, 50, 50));  // neither activated nor folded
    doc->m_options.m_bIncludeSubcodes = true;
    EXPECT_TRUE(Mark(on, child, 60, 70, 50)); // folded into its activated parent
    doc->m_options.m_bIncludeSubcodes = false;
    doc->m_options.m_nMode = 6;
    doc->m_options.m_nInsideCode = child;
    EXPECT_TRUE(Mark(on, child, 80, 90, 50)); // the mode's code slot
}

TEST_F(CodingTest, ActionsListAndUndo)
{
    const int t = Text();
    const int group = NewRow(TOPIC_CODEWORDS, {});
    RowCursor row;
    ASSERT_TRUE(doc->m_store.ReadRow(TOPIC_CODEWORDS, group, row, false));
    row.SetText(CodeField::NAME, QStringLiteral("Emotions"));
    ASSERT_TRUE(row.WriteRow(false, false));
    const int joy = Code(group);
    ASSERT_TRUE(doc->m_store.ReadRow(TOPIC_CODEWORDS, joy, row, false));
    row.SetText(CodeField::NAME, QStringLiteral("Joy"));
    ASSERT_TRUE(row.WriteRow(false, false));
    const int other = Code();
    // A code name is shown as typed, placeholders and all.
    ASSERT_TRUE(doc->m_store.ReadRow(TOPIC_CODEWORDS, other, row, false));
    row.SetText(CodeField::NAME, QStringLiteral("Rate %2 of %1"));
    ASSERT_TRUE(row.WriteRow(false, false));

    int first = 0;
    for (int i = 0; i < 3; ++i)
        Mark(t, joy, i * 100, i * 100 + 10, 0, 1, 1, &first);
    int second = 0;
    Mark(t, other, 500, 510, 0, 1, 1, &second);
    int third = 0;
    Mark(t, other, 600, 610, 0, 1, 1, &third);
    Mark(t, other, 700, 710); // no action

    CIdArray ids;
    doc->m_store.ListKeys(TOPIC_CODINGS, ids);
    EXPECT_EQ(first, ids[0]);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Int(TOPIC_CODINGS, ids[i], CodingField::ACTION), first);
    EXPECT_EQ(Int(TOPIC_CODINGS, ids[5], CodingField::ACTION), 0);

    QStringList lines;
    EXPECT_TRUE(doc->ListRecentCodingActions(5, lines));
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0], QStringLiteral("Rate %2 of %1  (1)"));
    EXPECT_EQ(lines[2], QStringLiteral("Emotions\\Joy  (3)"));
    EXPECT_EQ(doc->CountCodingsOfAction(first), 3);

    // The second most recent action goes; the newest stays.
    EXPECT_TRUE(doc->UndoCodingAction(1));
    EXPECT_EQ(Codings().size(), 5);
    EXPECT_EQ(doc->CountCodingsOfAction(second), 0);
    EXPECT_EQ(doc->CountCodingsOfAction(third), 1);
    EXPECT_EQ(Int(TOPIC_CODEWORDS, other, CodeField::CODES), 2);
    EXPECT_FALSE(doc->UndoCodingAction(5));
    EXPECT_TRUE(doc->UndoCodingAction(0));
    EXPECT_TRUE(doc->UndoCodingAction(0));
    EXPECT_EQ(Codings(), (QList<CodingTuple>{{t, other, 700, 710}}));
    EXPECT_FALSE(doc->UndoCodingAction(0));
}

// The undo of a large action lowers the counters of one text and one code
// once per coding; the file gets each counter once, in its final state, and
// holds it after a reopen. (Written once per coding, such an undo took longer
// than the action.) Its deletions, each a write of its own when made alone,
// are parts of its one transaction: no savepoint of each, for which the
// library kept every page a deletion touched once more.
TEST_F(CodingTest, UndoWritesEachCounterOnce)
{
    const int t = Text();
    const int code = Code();
    const int kept = Code();
    Mark(t, kept, 0, 5);
    int action = 0;
    const int n = 40;
    for (int i = 0; i < n; ++i)
        Mark(t, code, 10 + i * 10, 15 + i * 10, 0, 1, 1, &action);
    ASSERT_EQ(doc->CountCodingsOfAction(action), n);

    // Every statement that writes a text or code row, and every savepoint.
    struct Counted {
        int writes = 0;
        int savepoints = 0;
    } counted;
    sqlite3 *db = doc->m_pEngine->GetDatabase()->Handle();
    sqlite3_trace_v2(
        db, SQLITE_TRACE_STMT,
        [](unsigned, void *context, void *statement, void *) {
            const QByteArray sql = sqlite3_sql(static_cast<sqlite3_stmt *>(statement));
            if ((sql.startsWith("UPDATE [Texts]") || sql.startsWith("UPDATE [Codewords]") ||
                 sql.startsWith("INSERT INTO [Texts]") || sql.startsWith("INSERT INTO [Codewords]")))
                ++static_cast<Counted *>(context)->writes;
            if (sql.startsWith("SAVEPOINT"))
                ++static_cast<Counted *>(context)->savepoints;
            return 0;
        },
        &counted);
    EXPECT_TRUE(doc->UndoCodingAction(0));
    sqlite3_trace_v2(db, 0, nullptr, nullptr);

    EXPECT_GE(counted.writes, 1);
    EXPECT_LE(counted.writes, 2); // the text and the code, once each
    EXPECT_EQ(counted.savepoints, 1); // the transaction's own
    Reopen();
    EXPECT_EQ(Codings().size(), 1);
    EXPECT_EQ(Int(TOPIC_TEXTS, t, TextField::CODES), 1);
    EXPECT_EQ(Int(TOPIC_CODEWORDS, code, CodeField::CODES), 0);
    EXPECT_EQ(Int(TOPIC_CODEWORDS, kept, CodeField::CODES), 1);
}

TEST_F(CodingTest, PasteCopiesAsOneActionAndMovesWithoutAction)
{
    const int t = Text();
    const int from = Code(), to = Code(), moved = Code();
    Mark(t, from, 0, 10, 40);
    Mark(t, from, 20, 30, 60);

    doc->m_nClipboardCodeId = from;
    doc->m_bCopyCodings = true;
    doc->PasteCodings(to);
    EXPECT_EQ(doc->m_nClipboardCodeId, 0);
    EXPECT_EQ(Int(TOPIC_CODEWORDS, from, CodeField::CODES), 2);
    EXPECT_EQ(Int(TOPIC_CODEWORDS, to, CodeField::CODES), 2);
    int code = 0;
    const int action = doc->FindPrevCodingAction(code, 0);
    EXPECT_EQ(code, to);
    EXPECT_EQ(doc->CountCodingsOfAction(action), 2);

    // Moving onto the same code would only delete them: refused.
    doc->m_nClipboardCodeId = to;
    doc->m_bCopyCodings = false;
    doc->PasteCodings(to);
    EXPECT_EQ(Int(TOPIC_CODEWORDS, to, CodeField::CODES), 2);

    doc->PasteCodings(moved);
    EXPECT_EQ(Int(TOPIC_CODEWORDS, to, CodeField::CODES), 0);
    EXPECT_EQ(Int(TOPIC_CODEWORDS, moved, CodeField::CODES), 2);
    CIdArray ids;
    doc->m_store.GetKeysByLink(TOPIC_CODINGS, TOPIC_CODEWORDS, moved, ids);
    ASSERT_EQ(ids.size(), 2);
    for (int id : ids)
        EXPECT_EQ(Int(TOPIC_CODINGS, id, CodingField::ACTION), 0);
    EXPECT_EQ(Int(TOPIC_CODINGS, ids[1], CodingField::WEIGHT), 60);
    // Moved codings belong to no action; the copies' action left with them.
    QStringList lines;
    doc->ListRecentCodingActions(9, lines);
    EXPECT_TRUE(lines.isEmpty());
}

// Moved codings are the same codings under another code: twins (one range,
// one code, other weight, author and comment) all arrive, each with its
// weight and comment, and only a range the target code had before the move
// takes a moved coding in. Author and date are the move's.
TEST_F(CodingTest, MovedTwinsArriveEachWithItsOwnWeightAndComment)
{
    const int t = Text();
    const int from = Code(), to = Code();
    struct Source {
        int start, finish, weight;
        const char *author, *comment;
    } sources[] = {
        {10, 40, 20, "ann", "first reading"},
        {10, 40, 80, "bob", "second reading"},
        {10, 40, 80, "bob", "third reading"},
        {15, 25, 50, "ann", "inner"},
        {60, 70, 30, "bob", "already there"},
    };
    const int existing = NewRow(TOPIC_CODINGS, {{CodingField::TEXT_ID, t},
                                                {CodingField::CODE, to},
                                                {CodingField::START_CHAR, 60},
                                                {CodingField::FINISH_CHAR, 70},
                                                {CodingField::WEIGHT, 90}});
    for (const Source &s : sources) {
        RowCursor row;
        ASSERT_TRUE(doc->m_store.NewRow(TOPIC_CODINGS, row, 0));
        row.SetInt(CodingField::TEXT_ID, t);
        row.SetInt(CodingField::CODE, from);
        row.SetInt(CodingField::START_CHAR, s.start);
        row.SetInt(CodingField::FINISH_CHAR, s.finish);
        row.SetInt(CodingField::WEIGHT, s.weight);
        row.SetText(CodingField::AUTHOR, QLatin1String(s.author));
        row.SetText(CodingField::COMMENT, QLatin1String(s.comment));
        FieldCell date;
        ASSERT_TRUE(row.GetField(CodingField::DATE, date));
        date.SetDate({OleDateFromDateTime(QDateTime(QDate(2024, 3, 5), QTime(9, 30))), OLE_DATE_VALID});
        ASSERT_TRUE(row.WriteRow(false, false));
    }
    // The counters as the codings' own insertion would have left them.
    for (auto [topic, id, count] : {std::tuple{TOPIC_CODEWORDS, from, 5},
                                    std::tuple{TOPIC_CODEWORDS, to, 1}, std::tuple{TOPIC_TEXTS, t, 6}}) {
        RowCursor row;
        ASSERT_TRUE(doc->m_store.ReadRow(topic, id, row, false));
        row.SetInt(topic == TOPIC_TEXTS ? TextField::CODES : CodeField::CODES, count);
        ASSERT_TRUE(row.WriteRow(false, false));
    }
    doc->m_nClipboardCodeId = from;
    doc->m_bCopyCodings = false;
    doc->PasteCodings(to);

    Reopen();
    // Texts as std::string, so that a failure prints them.
    using Moved = std::tuple<int, int, int, std::string>;
    QList<Moved> arrived;
    CIdArray ids;
    doc->m_store.GetKeysByLink(TOPIC_CODINGS, TOPIC_CODEWORDS, to, ids);
    for (int id : ids) {
        if (id == existing)
            continue;
        RowCursor row;
        ASSERT_TRUE(doc->m_store.ReadRow(TOPIC_CODINGS, id, row, false));
        FieldCell date;
        ASSERT_TRUE(row.GetField(CodingField::DATE, date));
        arrived.append({row.GetInt(CodingField::START_CHAR), row.GetInt(CodingField::FINISH_CHAR),
                        row.GetInt(CodingField::WEIGHT),
                        row.GetText(CodingField::COMMENT).toStdString()});
        EXPECT_EQ(row.GetText(CodingField::AUTHOR), doc->m_store.GetUserName());
        EXPECT_GT(DateTimeFromOleDate(date.GetDate().m_date).date().year(), 2024);
    }
    std::sort(arrived.begin(), arrived.end());
    QList<Moved> expected;
    for (int i = 0; i < 4; ++i)
        expected.append({sources[i].start, sources[i].finish, sources[i].weight, sources[i].comment});
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(arrived, expected);
    // The range the target had keeps its coding; the source's went into it.
    EXPECT_EQ(Int(TOPIC_CODINGS, existing, CodingField::WEIGHT), 90);
    EXPECT_EQ(ids.size(), 5);
    EXPECT_EQ(Int(TOPIC_CODEWORDS, to, CodeField::CODES), 5);
    EXPECT_EQ(Int(TOPIC_CODEWORDS, from, CodeField::CODES), 0);
    EXPECT_EQ(Int(TOPIC_TEXTS, t, TextField::CODES), 5);
}

TEST_F(CodingTest, EditsDefaultWeightAndLinks)
{
    const int t = Text();
    const int c = Code();
    Mark(t, c, 0, 10, 0);
    Mark(t, c, 20, 30, 70);

    // The text was edited: the coding takes its new place and rich text.
    CIdArray codings;
    doc->m_store.ListKeys(TOPIC_CODINGS, codings);
    CodingRow moved;
    moved.id = codings[1];
    moved.startChar = 25;
    moved.finishChar = 35;
    moved.startPara = moved.finishPara = 2;
    moved.preview = QStringLiteral("moved");
    moved.text = "{\\rtf1 moved}";
    EXPECT_TRUE(doc->UpdateCodingFromEdit(moved));
    CodingRow missing;
    missing.id = 999;
    EXPECT_FALSE(doc->UpdateCodingFromEdit(missing));
    Reopen();
    EXPECT_EQ(Codings(), (QList<CodingTuple>{{t, c, 0, 10}, {t, c, 25, 35}}));
    EXPECT_EQ(Int(TOPIC_CODINGS, codings[1], CodingField::START_PARA), 2);
    EXPECT_EQ(Int(TOPIC_CODINGS, codings[1], CodingField::WEIGHT), 70);
    EXPECT_FALSE(doc->SetDefaultWeight(0));
    EXPECT_TRUE(doc->SetDefaultWeight(30));
    CIdArray ids;
    doc->m_store.ListKeys(TOPIC_CODINGS, ids);
    EXPECT_EQ(Int(TOPIC_CODINGS, ids[0], CodingField::WEIGHT), 30);
    EXPECT_EQ(Int(TOPIC_CODINGS, ids[1], CodingField::WEIGHT), 70);

    LinkRow first{0, t, 5, 9, 0, "{\\rtf1 a}"};
    LinkRow second{0, t, 50, 59, 0, "{\\rtf1 b}"};
    EXPECT_TRUE(doc->AddLink(first));
    EXPECT_EQ(first.linkId, 0);
    EXPECT_TRUE(doc->AddLink(second));
    EXPECT_EQ(second.linkId, first.id);
    EXPECT_EQ(Int(TOPIC_LINKS, first.id, LinkField::PARTNER), second.id);
    LinkRow third{0, t, 70, 79, 0, "{\\rtf1 c}"};
    doc->AddLink(third);
    doc->DeletePendingLink();
    EXPECT_EQ(Int(TOPIC_LINKS, third.id, LinkField::PARTNER), -999);
    EXPECT_EQ(Int(TOPIC_LINKS, first.id, LinkField::PARTNER), second.id);
}

} // namespace

// The latest action is kept between changes; after every kind of change it
// must still be what a fresh look at every coding finds.
TEST_F(CodingTest, LatestActionFollowsEveryChangeOfTheCodings)
{
    const int t = Text();
    const int a = Code(), b = Code(), c = Code();
    auto expectFresh = [&](int expectedCode, const char *step) {
        int kept = 0, fresh = 0;
        const int action = doc->FindPrevCodingAction(kept, 0);
        EXPECT_EQ(action, doc->FindPrevCodingAction(fresh, INT_MAX)) << step;
        EXPECT_EQ(kept, fresh) << step;
        EXPECT_EQ(kept, expectedCode) << step;
        // Asked again without a change: the same answer.
        int again = 0;
        EXPECT_EQ(doc->FindPrevCodingAction(again, 0), action) << step;
        EXPECT_EQ(again, kept) << step;
    };
    expectFresh(0, "empty");

    int first = 0;
    Mark(t, a, 0, 10, 0, 1, 1, &first);
    expectFresh(a, "first action");
    int second = 0;
    Mark(t, b, 100, 110, 0, 1, 1, &second); // starts the action
    Mark(t, c, 200, 210, 0, 1, 1, &second); // same action, another code
    expectFresh(b, "second action");
    Mark(t, c, 300, 310); // no action
    expectFresh(b, "coding without action");
    Mark(t, c, 302, 308, 0, 1, 1, &first); // replaces 300..310, older action
    expectFresh(b, "replacing coding of an older action");

    // Deleting another coding keeps the answer; deleting the coding that gave
    // it hands the code to the next coding of the action.
    CIdArray ids;
    doc->m_store.ListKeys(TOPIC_CODINGS, ids);
    doc->DeleteObject(TOPIC_CODINGS, ids.last());
    expectFresh(b, "other coding deleted");
    doc->DeleteObject(TOPIC_CODINGS, second);
    expectFresh(c, "answering coding deleted");

    // A cell written straight into the store.
    Mark(t, a, 400, 410); // no action
    RowCursor row;
    doc->m_store.ListKeys(TOPIC_CODINGS, ids);
    ASSERT_TRUE(doc->m_store.ReadRow(TOPIC_CODINGS, ids.last(), row, false));
    row.SetInt(CodingField::ACTION, 100000);
    ASSERT_TRUE(row.WriteRow(false, false));
    expectFresh(a, "action written directly");

    EXPECT_TRUE(doc->UndoCodingAction(0));
    expectFresh(c, "latest action undone");
    EXPECT_TRUE(doc->UndoCodingAction(0));
    expectFresh(a, "second action undone");
    EXPECT_TRUE(doc->UndoCodingAction(0));
    expectFresh(0, "every action undone");
}

namespace
{

// Every stored cell of a coding, read from memory and the file.
struct StoredCoding {
    int key = 0, action = 0, type = 0, text = 0, code = 0, start = 0, finish = 0;
    int startPara = 0, finishPara = 0, weight = 0, group = 0;
    QString preview, author, comment;
    double date = 0;
    QByteArray rtf;
    bool operator==(const StoredCoding &) const = default;
};

void PrintTo(const StoredCoding &c, std::ostream *os)
{
    *os << "coding " << c.key << " action " << c.action << " code " << c.code << " " << c.start
        << ".." << c.finish << " weight " << c.weight << " comment '"
        << c.comment.toStdString() << "' author '" << c.author.toStdString() << "'";
}

class CodingUndoTest : public CodingDocTest
{
protected:
    StoredCoding Stored(int id)
    {
        StoredCoding c;
        RowCursor row;
        if (!doc->m_store.ReadRow(TOPIC_CODINGS, id, row, true))
            return c;
        c.key = id;
        c.action = row.GetInt(CodingField::ACTION);
        c.type = row.GetInt(CodingField::TYPE);
        c.text = row.GetInt(CodingField::TEXT_ID);
        c.code = row.GetInt(CodingField::CODE);
        c.start = row.GetInt(CodingField::START_CHAR);
        c.finish = row.GetInt(CodingField::FINISH_CHAR);
        c.startPara = row.GetInt(CodingField::START_PARA);
        c.finishPara = row.GetInt(CodingField::FINISH_PARA);
        c.weight = row.GetInt(CodingField::WEIGHT);
        c.group = row.GetInt(CodingField::GROUP);
        c.preview = row.GetText(CodingField::PREVIEW);
        c.author = row.GetText(CodingField::AUTHOR);
        c.comment = row.GetText(CodingField::COMMENT);
        FieldCell cell;
        if (row.GetField(CodingField::DATE, cell))
            c.date = cell.GetDate().m_date;
        if (row.GetField(CodingField::RTF, cell) && cell.GetBlob())
            c.rtf = *cell.GetBlob();
        return c;
    }

    // A coding made by hand as its own action, then given a weight, a
    // comment, another author and an older date, as the user would.
    int HandCoding(int text, int code, int start, int finish)
    {
        CodingRow record;
        record.textId = text;
        record.codeId = code;
        record.startChar = start;
        record.finishChar = finish;
        record.startPara = 2;
        record.finishPara = 3;
        record.weight = 40;
        record.preview = QStringLiteral("a hand-made passage");
        record.text = Rtf({QStringLiteral("hand %1").arg(start)});
        int action = 0;
        doc->InsertCoding(record, action);
        CIdArray ids;
        doc->m_store.ListKeys(TOPIC_CODINGS, ids);
        const int id = ids.last();
        RowCursor row;
        EXPECT_TRUE(doc->m_store.ReadRow(TOPIC_CODINGS, id, row, false));
        row.SetInt(CodingField::WEIGHT, 85);
        row.SetText(CodingField::COMMENT, QStringLiteral("central to the argument"));
        row.SetText(CodingField::AUTHOR, QStringLiteral("Maria"));
        FieldCell date;
        EXPECT_TRUE(row.GetField(CodingField::DATE, date));
        OleDateTime then;
        then.m_date = 39000.5;
        then.m_status = OLE_DATE_VALID;
        date.SetDate(then);
        EXPECT_TRUE(row.WriteRow(false, false));
        return id;
    }

    static CodingRow Passage(int text, int start, int finish)
    {
        CodingRow row;
        row.textId = text;
        row.startChar = start;
        row.finishChar = finish;
        row.startPara = 1;
        row.finishPara = 1;
        row.preview = QStringLiteral("auto");
        row.text = "{\\rtf1 auto}";
        return row;
    }

    // The counters of the code and of the text (that of the code's codings
    // unless given) and the codings the code has.
    void ExpectCounts(int text, int code, int codings, const char *step, int inText = -1)
    {
        EXPECT_EQ(Int(TOPIC_CODEWORDS, code, CodeField::CODES), codings) << step;
        EXPECT_EQ(Int(TOPIC_TEXTS, text, TextField::CODES), inText < 0 ? codings : inText)
            << step;
        CIdArray ids;
        doc->m_store.GetKeysByLink(TOPIC_CODINGS, TOPIC_CODEWORDS, code, ids);
        EXPECT_EQ(ids.size(), codings) << step;
    }
};

TEST_F(CodingUndoTest, UndoOfAnAutocodingGivesBackTheCodingsItReplaced)
{
    const int t = Text();
    const int c = Code();
    const int inner = HandCoding(t, c, 20, 60);   // a passage inside it replaces it
    const int outer = HandCoding(t, c, 100, 110); // a passage around it replaces it
    const int apart = HandCoding(t, c, 150, 160); // untouched
    const StoredCoding before[] = {Stored(inner), Stored(outer), Stored(apart)};
    ExpectCounts(t, c, 3, "by hand");

    QList<CodingRow> passages{Passage(t, 25, 55), Passage(t, 30, 40), Passage(t, 95, 120),
                              Passage(t, 170, 180)};
    bool rerun = false;
    int replaced = 0;
    EXPECT_EQ(doc->AutoCodePassages(passages, c, 50, rerun, &replaced), 4);
    EXPECT_EQ(replaced, 2); // 30..40 stays beside the run's own 25..55
    EXPECT_FALSE(RowExists(doc->m_store, TOPIC_CODINGS, inner));
    EXPECT_FALSE(RowExists(doc->m_store, TOPIC_CODINGS, outer));
    ExpectCounts(t, c, 5, "autocoded");

    EXPECT_TRUE(doc->UndoCodingAction(0));
    for (const StoredCoding &coding : before)
        EXPECT_EQ(Stored(coding.key), coding);
    ExpectCounts(t, c, 3, "undone");
    EXPECT_TRUE(pane->Saw(QStringLiteral("inserted"), TOPIC_CODINGS, inner));

    Reopen();
    for (const StoredCoding &coding : before)
        EXPECT_EQ(Stored(coding.key), coding);
    ExpectCounts(t, c, 3, "reopened");
    // What was kept for the undo is not kept any longer: undoing the hand
    // codings one by one leaves nothing behind.
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(doc->UndoCodingAction(0));
    EXPECT_TRUE(Codings().isEmpty());
    ExpectCounts(t, c, 0, "every action undone");
}

TEST_F(CodingUndoTest, EveryReplacingPathIsUndoneWithWhatItReplaced)
{
    struct Path {
        const char *name;
        std::function<void(int text, int code)> replace;
        int othersInText; // codings of other codes the path made in the text
    } paths[] = {
        {"coding a selection",
         [this](int text, int code) {
             CodingRow row = Passage(text, 10, 80);
             row.codeId = code;
             int action = 0;
             doc->InsertCoding(row, action);
         },
         0},
        {"pasting copied codings",
         [this](int text, int code) {
             const int source = Code();
             Mark(text, source, 30, 40);
             doc->m_nClipboardCodeId = source;
             doc->m_bCopyCodings = true;
             doc->PasteCodings(code);
         },
         1},
        {"autocoding passages across the project",
         [this](int text, int code) {
             QList<CodingRow> rows{Passage(text, 25, 45)};
             bool rerun = false;
             doc->AutoCodePassages(rows, code, 30, rerun);
         },
         0},
    };
    for (const Path &path : paths) {
        const int t = Text();
        const int c = Code();
        const int hand = HandCoding(t, c, 20, 50);
        const StoredCoding before = Stored(hand);
        path.replace(t, c);
        EXPECT_FALSE(RowExists(doc->m_store, TOPIC_CODINGS, hand)) << path.name;
        ExpectCounts(t, c, 1, path.name, 1 + path.othersInText);
        EXPECT_TRUE(doc->UndoCodingAction(0)) << path.name;
        EXPECT_EQ(Stored(hand), before) << path.name;
        ExpectCounts(t, c, 1, path.name, 1 + path.othersInText);
    }
    Reopen();
    CIdArray ids;
    doc->m_store.ListKeys(TOPIC_CODINGS, ids);
    int comments = 0;
    for (int id : ids)
        comments += Stored(id).comment == QStringLiteral("central to the argument") ? 1 : 0;
    EXPECT_EQ(comments, 3);
}

// Undoing an older action first takes its codings for good: a later action
// that had replaced one of them gives back only what was not undone.
TEST_F(CodingUndoTest, UndoneActionsStayUndone)
{
    const int t = Text();
    const int c = Code();
    int first = 0;
    CodingRow a = Passage(t, 10, 20), b = Passage(t, 100, 120);
    a.codeId = b.codeId = c;
    doc->InsertCoding(a, first);
    doc->InsertCoding(b, first);
    const int hand = HandCoding(t, c, 60, 90);
    QList<CodingRow> rows{Passage(t, 5, 25), Passage(t, 65, 85)};
    bool rerun = false;
    EXPECT_EQ(doc->AutoCodePassages(rows, c, 0, rerun), 2);
    ExpectCounts(t, c, 3, "autocoded");

    // The hand coding's action has no coding left until the undo.
    EXPECT_TRUE(doc->UndoCodingAction(1)); // the first action: 100..120 goes
    EXPECT_TRUE(doc->UndoCodingAction(0)); // the autocoding
    EXPECT_EQ(Codings(), (QList<CodingTuple>{{t, c, 60, 90}}));
    EXPECT_EQ(Stored(hand).comment, QStringLiteral("central to the argument"));
    ExpectCounts(t, c, 1, "both undone");
}

// What is kept for undos, read from the file itself.
class KeptCodingsTest : public CodingUndoTest
{
protected:
    void TearDown() override { SetUiStringProvider(nullptr); }

    int KeptRows(const QString &where, std::initializer_list<int> values = {})
    {
        QList<CSqlValue> bound;
        for (int v : values)
            bound << CSqlValue::FromInt(v);
        CSqlDatabase *db = doc->GetEngine()->GetDatabase();
        if (db->QueryValue(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE "
                                          "name='sys_ReplacedCodings';"))
                .ToInt() == 0)
            return 0;
        return int(
            db->QueryValue(
                  QStringLiteral("SELECT count(*) FROM [sys_ReplacedCodings] WHERE %1;").arg(where),
                  bound)
                .ToInt());
    }

    // Opens the project as the program does, with its corrections and tasks.
    void OpenAsTheProgram()
    {
        pane.reset();
        doc.reset();
        ASSERT_NO_FATAL_FAILURE(OpenProjectAsTheProgram(doc, path, &sink));
        doc->m_store.SetUserName(QStringLiteral("tester"));
        pane = std::make_unique<CRecordingPane>();
        doc->m_panes.Register(pane.get());
    }

    // One coding of the code in the text at 25..45, in the caller's action.
    void CodeAt(int text, int code, int &action, int start = 25, int finish = 45)
    {
        CodingRow row = Passage(text, start, finish);
        row.codeId = code;
        doc->InsertCoding(row, action);
    }

    RecordingSink sink;
};

// A deleted text or code takes what is kept of its codings along, however it
// goes; the action's undo then gives nothing back onto the text or code that
// is given its number.
TEST_F(KeptCodingsTest, KeptCodingsGoWithTheirTextOrCode)
{
    struct Path {
        const char *name;
        bool text; // the text goes, else the code
        std::function<void(int group, int text, int parent, int code)> remove;
    } paths[] = {
        {"a text", true, [this](int, int t, int, int) { doc->DeleteObject(TOPIC_TEXTS, t); }},
        {"texts, many", true,
         [this](int, int t, int, int) { doc->DeleteObjects(TOPIC_TEXTS, CIdArray{t}); }},
        {"the text's group", true,
         [this](int g, int, int, int) { doc->DeleteObject(TOPIC_TEXTGROUPS, g); }},
        {"a code", false, [this](int, int, int, int c) { doc->DeleteObject(TOPIC_CODEWORDS, c); }},
        {"codes, many", false,
         [this](int, int, int, int c) { doc->DeleteObjects(TOPIC_CODEWORDS, CIdArray{c}); }},
        {"the code's parent", false,
         [this](int, int, int p, int) { doc->DeleteObject(TOPIC_CODEWORDS, p); }},
    };
    for (const Path &path : paths) {
        SCOPED_TRACE(path.name);
        // The victim text and code have the largest numbers; a program that
        // gave numbers again would give the next text or code made that one.
        const int other = Text();
        const int parent = Code();
        const int otherCode = Code();
        const int group = Group();
        const int text = Text(group);
        const int code = Code(parent);
        // Hand codings of both codes in both texts, all replaced by one action.
        const int kept = HandCoding(other, otherCode, 20, 50);
        HandCoding(other, code, 20, 50);
        HandCoding(text, otherCode, 20, 50);
        HandCoding(text, code, 20, 50);
        int action = 0;
        for (int t : {other, text})
            for (int c : {otherCode, code})
                CodeAt(t, c, action);
        ASSERT_EQ(KeptRows(QStringLiteral("[Action]=?1"), {action}), 4);

        path.remove(group, text, parent, code);
        const int gone = path.text ? text : code;
        EXPECT_EQ(
            KeptRows(path.text ? QStringLiteral("[TextID]=?1") : QStringLiteral("[WordID]=?1"),
                     {gone}),
            0);
        EXPECT_EQ(KeptRows(QStringLiteral("[Action]=?1"), {action}), 2);
        const QByteArray rtf = Rtf({QString(200, QLatin1Char('x'))});
        const int again = path.text ? NewRow(TOPIC_TEXTS, {}, &rtf, TextField::TEXT, gone)
                                    : NewRow(TOPIC_CODEWORDS, {}, nullptr, 0, gone);
        ASSERT_EQ(again, gone);

        EXPECT_TRUE(doc->UndoCodingAction(0));
        Reopen();
        const int keptCode = path.text ? code : otherCode;
        const int keptText = path.text ? other : text;
        QList<CodingTuple> expected{{other, otherCode, 20, 50}, {keptText, keptCode, 20, 50}};
        QList<CodingTuple> found;
        for (const CodingTuple &c : Codings())
            if (std::get<0>(c) == other || std::get<0>(c) == text || std::get<1>(c) == again)
                found << c;
        std::sort(expected.begin(), expected.end());
        std::sort(found.begin(), found.end());
        EXPECT_EQ(found, expected);
        EXPECT_EQ(Stored(kept).comment, QStringLiteral("central to the argument"));
        doc->DeleteObjects(TOPIC_TEXTS, CIdArray{other, text});
    }
}

// Two codings of one code on one range (another weight, another author),
// as generated projects and older files hold them: both come back.
TEST_F(KeptCodingsTest, TwinCodingsBothComeBack)
{
    const int t = Text();
    const int c = Code();
    const int first = HandCoding(t, c, 20, 50);
    const int twin = NewRow(TOPIC_CODINGS, {{CodingField::TEXT_ID, t},
                                            {CodingField::CODE, c},
                                            {CodingField::START_CHAR, 20},
                                            {CodingField::FINISH_CHAR, 50},
                                            {CodingField::WEIGHT, 10}});
    const StoredCoding before[] = {Stored(first), Stored(twin)};
    // Each passage takes the place of one of them.
    QList<CodingRow> passages{Passage(t, 25, 45), Passage(t, 30, 40)};
    bool rerun = false;
    int replaced = 0;
    doc->AutoCodePassages(passages, c, 50, rerun, &replaced);
    ASSERT_FALSE(RowExists(doc->m_store, TOPIC_CODINGS, first));
    ASSERT_FALSE(RowExists(doc->m_store, TOPIC_CODINGS, twin));

    EXPECT_TRUE(doc->UndoCodingAction(0));
    Reopen();
    for (const StoredCoding &coding : before)
        EXPECT_EQ(Stored(coding.key), coding);
    EXPECT_EQ(Codings(), (QList<CodingTuple>{{t, c, 20, 50}, {t, c, 20, 50}}));

    // One of the two replaced: the other, still there, is not the one
    // replaced, which comes back beside it.
    QList<CodingRow> one{Passage(t, 25, 45)};
    doc->AutoCodePassages(one, c, 50, rerun, &replaced);
    ASSERT_EQ(replaced, 1);
    ASSERT_EQ(Codings().size(), 2);
    EXPECT_TRUE(doc->UndoCodingAction(0));
    Reopen();
    for (const StoredCoding &coding : before)
        EXPECT_EQ(Stored(coding.key), coding);
    EXPECT_EQ(Codings(), (QList<CodingTuple>{{t, c, 20, 50}, {t, c, 20, 50}}));
}

// A kept coding whose range the text no longer holds (the text was
// shortened while what was kept stood still, as earlier versions left it)
// is not given back; the undo says so, and the others come back.
TEST_F(KeptCodingsTest, CodingsBeyondTheTextAreLeftOutAndTold)
{
    doc->SetMessageSink(&sink);
    const int t = Text();
    const int c = Code();
    HandCoding(t, c, 20, 50);
    HandCoding(t, c, 150, 190);
    HandCoding(t, c, 90, 120); // reaches over the new end
    QList<CodingRow> passages{Passage(t, 25, 45), Passage(t, 160, 180), Passage(t, 95, 110)};
    bool rerun = false;
    doc->AutoCodePassages(passages, c, 50, rerun);
    RowCursor text;
    ASSERT_TRUE(doc->m_store.ReadRow(TOPIC_TEXTS, t, text, true));
    SetRowBlob(text, TextField::TEXT, Rtf({QString(100, QLatin1Char('x'))}));
    text.SetInt(TEXT_FIELD_SIZE, 100);
    ASSERT_TRUE(text.WriteRow(true, false));
    doc->DropPlainText(t);

    UseUiStrings(
        {{179100, QStringLiteral("ONE LEFT OUT")}, {179101, QStringLiteral("%s LEFT OUT")}});
    EXPECT_TRUE(doc->UndoCodingAction(0));
    EXPECT_EQ(sink.messages, QStringList{QStringLiteral("2 LEFT OUT")});

    // One alone is told as one.
    sink.messages.clear();
    HandCoding(t, c, 160, 170);
    QList<CodingRow> again{Passage(t, 162, 168)};
    doc->AutoCodePassages(again, c, 50, rerun);
    EXPECT_TRUE(doc->UndoCodingAction(0));
    EXPECT_EQ(sink.messages, QStringList{QStringLiteral("ONE LEFT OUT")});

    Reopen();
    EXPECT_EQ(Codings(), (QList<CodingTuple>{{t, c, 20, 50}}));
}

// What an action kept stays in the file while the action has codings, however
// many actions came after it, and while undoing an action with codings can
// bring it back; an action whose codings are all gone takes it along at the
// next undo or opening.
TEST_F(KeptCodingsTest, WhatTheUndoCanReachIsKept)
{
    const int t = Text();
    const int c = Code();

    // Behind more actions than the menu offers: kept.
    HandCoding(t, c, 20, 50);
    int old = 0;
    CodeAt(t, c, old);
    for (int i = 0; i < OFFERED_CODING_ACTIONS; ++i) {
        int action = 0;
        CodeAt(t, Code(), action, 60 + i, 61 + i);
    }
    HandCoding(t, c, 100, 120);
    int latest = 0;
    CodeAt(t, c, latest, 105, 110);
    EXPECT_EQ(KeptRows(QStringLiteral("[Action]=?1"), {old}), 1);
    EXPECT_EQ(KeptRows(QStringLiteral("[Action]=?1"), {latest}), 1);

    // Replaced in turn by a later action, whose undo brings it back: kept.
    const int third = Text();
    const int hand = HandCoding(third, c, 20, 50);
    int replacing = 0;
    CodeAt(third, c, replacing);
    int later = 0;
    CodeAt(third, c, later, 30, 40);
    ASSERT_EQ(KeptRows(QStringLiteral("[Action]=?1 AND [TAID]=?2"), {later, replacing}), 1);

    // Its codings gone (as when an import replaces them): dropped with the
    // next undo, and at the next opening of the project.
    for (const bool byUndo : {true, false}) {
        SCOPED_TRACE(byUndo ? "undo" : "opening");
        const int other = Text();
        HandCoding(other, c, 20, 50);
        int gone = 0;
        CodeAt(other, c, gone);
        ASSERT_EQ(KeptRows(QStringLiteral("[Action]=?1"), {gone}), 1);
        CIdArray ofGone;
        doc->m_store.GetKeysByLink(TOPIC_CODINGS, TOPIC_TEXTS, other, ofGone);
        doc->DeleteObjects(TOPIC_CODINGS, ofGone);
        if (byUndo) {
            int last = 0;
            CodeAt(other, Code(), last);
            EXPECT_TRUE(doc->UndoCodingAction(0));
        } else {
            ASSERT_NO_FATAL_FAILURE(OpenAsTheProgram());
        }
        EXPECT_EQ(KeptRows(QStringLiteral("[Action]=?1"), {gone}), 0);
        EXPECT_EQ(KeptRows(QStringLiteral("[Action]=?1"), {replacing}), 1);
        EXPECT_EQ(KeptRows(QStringLiteral("[Action]=?1"), {old}), 1);
    }
    EXPECT_TRUE(doc->UndoCodingAction(0));
    EXPECT_TRUE(doc->UndoCodingAction(0));
    EXPECT_EQ(Stored(hand).comment, QStringLiteral("central to the argument"));
    EXPECT_EQ(Stored(hand).start, 20);
}

// Seven actions undone one after the other, the project reopened before and
// after: each gives back what it replaced, the oldest too, though it was
// beyond the menu's reach until the later ones were undone.
TEST_F(KeptCodingsTest, SevenActionsUndoneInARowGiveAllBack)
{
    const int t = Text();
    constexpr int ACTIONS = OFFERED_CODING_ACTIONS + 1;
    QList<StoredCoding> before;
    QList<int> codes;
    for (int i = 0; i < ACTIONS; ++i) {
        codes << Code();
        before << Stored(HandCoding(t, codes.last(), 20, 50))
               << Stored(HandCoding(t, codes.last(), 100, 150));
    }
    for (const int code : std::as_const(codes)) {
        QList<CodingRow> passages{Passage(t, 25, 45), Passage(t, 110, 140)};
        bool rerun = false;
        int replaced = 0;
        doc->AutoCodePassages(passages, code, 50, rerun, &replaced);
        ASSERT_EQ(replaced, 2);
    }
    ASSERT_NO_FATAL_FAILURE(OpenAsTheProgram());
    for (int i = 0; i < ACTIONS; ++i) {
        QStringList lines;
        doc->ListRecentCodingActions(OFFERED_CODING_ACTIONS, lines);
        ASSERT_FALSE(lines.isEmpty()) << i;
        EXPECT_TRUE(doc->UndoCodingAction(0)) << i;
    }
    ASSERT_NO_FATAL_FAILURE(OpenAsTheProgram());
    for (const StoredCoding &coding : std::as_const(before))
        EXPECT_EQ(Stored(coding.key), coding);
    EXPECT_EQ(Codings().size(), before.size());
    EXPECT_EQ(KeptRows(QStringLiteral("1")), 0);
}

} // namespace
