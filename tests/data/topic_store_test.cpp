/*
 * Exercises an in-memory store of topics, which are tables of rows with an integer key and a set
 * of fields that can change at run time. A row is made or read into a cursor, altered there and
 * written back; only the write puts the altered cells in the store. A fake listener is told of
 * saves and deletions and can refuse them, which shows what memory holds after a refusal. The
 * cascade tests delete rows that others refer to, then compare the remaining rows, the stored
 * counters and the two lists the store fills. Fields are addressed by number throughout, so
 * fixture rows and assertions must use the same numbers.
 */
#include <gtest/gtest.h>

#include <QHash>
#include <QSet>

#include <algorithm>

#include "data/topic_ids.h"
#include "topic_fixture.h"

namespace
{

// A small topic outside the schema: key, a number and a name.
CTopic *MakeSimpleTopic(CTopicStore &store, int id = 30)
{
    CTopic *topic = store.CreateTopic(id);
    topic->AddField(FieldDef(0, "ID", "ID", FIELD_TYPE_INT, 9, 0));
    topic->AddField(FieldDef(1, "Number", "Number", FIELD_TYPE_INT, 1, 0));
    topic->AddField(FieldDef(2, "Name", "Name", FIELD_TYPE_TEXT, 1, 0));
    // The template makes the row text the content of field 2, so GetRowText on this topic returns
    // the name.
    topic->SetTemplate("$2", TEMPLATE_NAME);
    return topic;
}

// Writes a row that is zero apart from its key and returns that key, or -1 when the store gives no
// row. Key 0 lets the store choose the number; any other value asks for exactly that key.
int NewKey(CTopicStore &store, int topic, int key = 0)
{
    RowCursor row;
    if (!store.NewRow(topic, row, key))
        return -1;
    // The key has to be read before the write, because a successful WriteRow empties the cursor.
    const int result = row.GetKey();
    EXPECT_TRUE(row.WriteRow(false, false));
    return result;
}

// Drops order and duplicates, so a test that cares about either must also check the size or the
// positions of the list itself.
QSet<QPair<int, int>> AsSet(const CObjectRefArray &refs)
{
    QSet<QPair<int, int>> set;
    for (const ObjectRef &ref : refs)
        set.insert(qMakePair(ref.m_topic, ref.m_id));
    return set;
}

} // namespace

// A new row takes the number after the largest key the topic ever held: the
// number of a removed newest row is not given again, not even after the rows
// were cleared to be filled anew; only a topic cleared for another project
// starts at 1.
TEST(TopicRows, NextKeyFollowsTheLargestKeyEverHeld)
{
    CTopicStore store;
    MakeSimpleTopic(store);
    EXPECT_EQ(NewKey(store, 30), 1);
    EXPECT_EQ(NewKey(store, 30), 2);
    EXPECT_EQ(NewKey(store, 30, 5), 5);
    // Key 5 was asked for and raised the mark from 2 to 5, so the next free number is 6; 3 and 4
    // are not filled in.
    EXPECT_EQ(NewKey(store, 30), 6);
    EXPECT_TRUE(store.RemoveRow(30, 6));
    EXPECT_EQ(NewKey(store, 30), 7);
    EXPECT_EQ(store.GetLargestKey(30), 7);
    // Keys 1, 2, 5 and 7 are left.
    EXPECT_EQ(store.GetRowCount(30), 4);
    // A row given back its old number (an undone deletion) keeps it.
    EXPECT_EQ(NewKey(store, 30, 6), 6);
    // Taking back 6 does not lower the mark, which stands at 7, so the next number is 8.
    EXPECT_EQ(NewKey(store, 30), 8);

    CTopic *topic = store.GetTopic(30);
    topic->ClearRows();
    EXPECT_EQ(NewKey(store, 30), 9);
    topic->RaiseKeyMark(20);
    // A mark below the present one has no effect: 20 stays, and the next row gets 21.
    topic->RaiseKeyMark(12);
    EXPECT_EQ(NewKey(store, 30), 21);
    topic->Clear();
    // The key field is defined again after Clear, before the next row is made.
    topic->AddField(FieldDef(0, "ID", "ID", FIELD_TYPE_INT, 9, 0));
    EXPECT_EQ(NewKey(store, 30), 1);
}

TEST(TopicRows, RemovingFromTheMiddleKeepsEveryOtherRow)
{
    CTopicStore store;
    MakeSimpleTopic(store);
    for (int i = 1; i <= 10; ++i) {
        RowCursor row;
        ASSERT_TRUE(store.NewRow(30, row, 0));
        // The number is derived from the key, so a row that ends up under another key after a
        // removal shows up as a wrong value.
        row.SetInt(1, i * 100);
        ASSERT_TRUE(row.WriteRow(false, false));
    }
    EXPECT_TRUE(store.RemoveRow(30, 4));
    EXPECT_TRUE(store.RemoveRow(30, 7));
    // Removing a key that is already gone is reported as false and must not disturb the
    // neighbours.
    EXPECT_FALSE(store.RemoveRow(30, 7));
    CIdArray keys;
    store.ListKeys(30, keys);
    EXPECT_EQ(keys, CIdArray({1, 2, 3, 5, 6, 8, 9, 10}));
    for (int key : keys) {
        RowCursor row;
        ASSERT_TRUE(store.ReadRow(30, key, row, false)) << key;
        EXPECT_EQ(row.GetInt(1), key * 100);
    }
}

TEST(TopicRows, CursorProtocol)
{
    CTopicStore store;
    MakeSimpleTopic(store);
    RowCursor row;
    ASSERT_TRUE(store.NewRow(30, row, 0));
    row.SetInt(1, 7);
    ASSERT_TRUE(row.WriteRow(false, false));
    // A written cursor is empty; a caller must read the row again.
    EXPECT_TRUE(row.IsEmpty());
    FieldCell cell;
    EXPECT_FALSE(row.GetField(1, cell));

    // A missing key leaves the cursor as it was.
    ASSERT_TRUE(store.ReadRow(30, 1, row, false));
    EXPECT_FALSE(store.ReadRow(30, 99, row, false));
    EXPECT_EQ(row.GetKey(), 1);
    EXPECT_EQ(row.GetInt(1), 7);

    // Writing a row whose key was deleted meanwhile changes nothing and keeps the cursor.
    row.SetInt(1, 8);
    ASSERT_TRUE(store.RemoveRow(30, 1));
    EXPECT_FALSE(row.WriteRow(false, false));
    EXPECT_FALSE(row.IsEmpty());
    // The count shows that the refused write did not bring the deleted row back.
    EXPECT_EQ(store.GetRowCount(30), 0);
}

TEST(TopicRows, ListenerRefusalKeepsMemory)
{
    CTopicStore store;
    FakeListener listener;
    MakeSimpleTopic(store)->SetListener(&listener);
    const int key = NewKey(store, 30);
    RowCursor row;
    ASSERT_TRUE(store.ReadRow(30, key, row, false));
    row.SetInt(1, 99);
    // Set only after NewKey, so that the row itself is saved and just the change to 99 is refused.
    listener.refuseSaveRow = true;
    EXPECT_FALSE(row.WriteRow(false, false));
    EXPECT_FALSE(row.IsEmpty());
    RowCursor again;
    ASSERT_TRUE(store.ReadRow(30, key, again, false));
    // The 0 written by NewKey is still stored; 99 exists only in the first cursor, which keeps it
    // so that the caller can try again.
    EXPECT_EQ(again.GetInt(1), 0);

    // A single cell goes to memory first; the listener's answer is only reported.
    listener.answer = false;
    // Unlike WriteRow, this changes the stored row although it returns false, so a false answer
    // here does not mean that memory is unchanged.
    EXPECT_FALSE(again.SetFieldText(2, "kept"));
    EXPECT_EQ(listener.savedValues, 1);
    EXPECT_EQ(store.GetRowText(30, key, false), "kept");
    EXPECT_FALSE(again.IsEmpty());
}

TEST(TopicRows, CopyRowTakesCellsAndBlobs)
{
    CTopicStore store;
    FakeListener listener;
    BuildProjectTopics(store, &listener);
    const int text = AddRow(store, TOPIC_TEXTS, {{8, 3}}, "Interview", 6);
    // The bytes of a blob come from the listener when the row is copied, since stored rows hold
    // none themselves.
    listener.blobToLoad = "{\\rtf1 text}";
    RowCursor copy;
    ASSERT_TRUE(store.CopyRow(TOPIC_TEXTS, text, copy));
    // The source is the only row of the topic, so the copy gets the number right after it.
    EXPECT_EQ(copy.GetKey(), text + 1);
    EXPECT_EQ(copy.GetText(6), "Interview");
    EXPECT_EQ(copy.GetInt(8), 3);
    FieldCell blob;
    ASSERT_TRUE(copy.GetField(5, blob));
    ASSERT_NE(blob.GetBlob(), nullptr);
    EXPECT_EQ(*blob.GetBlob(), "{\\rtf1 text}");
    // The new row is in memory with zeros until the cursor is written.
    EXPECT_EQ(store.GetRowText(TOPIC_TEXTS, copy.GetKey(), false), "");
    ASSERT_TRUE(copy.WriteRow(true, true));
    EXPECT_EQ(store.GetRowText(TOPIC_TEXTS, text + 1, false), "Interview");
    EXPECT_FALSE(store.CopyRow(TOPIC_TEXTS, 99, copy));
}

TEST(TopicFields, AddAndRemoveChangeTheLayout)
{
    CTopicStore store;
    FakeListener listener;
    CTopic *topic = MakeSimpleTopic(store);
    topic->SetListener(&listener);
    const int width = topic->GetRowWidth();
    // The number, the key and the text each take four bytes in the row; the text cell does not
    // grow with the length of its string.
    EXPECT_EQ(width, 4 + 4 + 4);

    // A memo field has no cell: refused, but its definition stays.
    FieldDef memo(0, "Notes", "", FIELD_TYPE_MEMO, 1, 0);
    EXPECT_FALSE(store.AddField(30, memo));
    // The caller's definition is filled in even though the call returns false: the id is the one
    // after the largest, 2, and the source is F followed by the id in nine digits.
    EXPECT_EQ(memo.m_id, 3);
    EXPECT_EQ(memo.m_source, "F000000003");
    ASSERT_NE(topic->FindField(3), nullptr);
    EXPECT_EQ(topic->FindField(3)->m_size, 0);
    EXPECT_EQ(topic->GetRowWidth(), width);

    listener.refuseAddField = true;
    FieldDef refused(0, "Refused", "", FIELD_TYPE_INT, 3, 0);
    EXPECT_FALSE(store.AddField(30, refused));
    // 4 would have been the next id after the memo's 3. A refusal by the listener leaves no
    // definition behind, unlike the refusal of a memo field.
    EXPECT_EQ(topic->FindField(4), nullptr);
    listener.refuseAddField = false;

    // Removing a field from a topic without rows narrows the rows made later.
    EXPECT_TRUE(store.DeleteField(30, 1));
    EXPECT_EQ(topic->GetRowWidth(), width - 4);
    RowCursor row;
    ASSERT_TRUE(store.NewRow(30, row, 0));
    // Without field 1 a row is 12 - 4 = 8 bytes wide, and a new cursor takes its size from the
    // changed layout.
    EXPECT_EQ(row.GetRowSize(), width - 4);
    row.SetText(2, "after");
    ASSERT_TRUE(row.WriteRow(false, false));

    // With rows: the values of the other fields survive both changes.
    FieldDef extra(0, "Extra", "", FIELD_TYPE_INT, FIELD_STATE_USER | FIELD_STATE_VARIABLE, 0);
    ASSERT_TRUE(store.AddField(30, extra));
    EXPECT_EQ(topic->GetVariableCount(), 1);
    ASSERT_TRUE(store.ReadRow(30, 1, row, false));
    EXPECT_EQ(row.GetText(2), "after");
    // A row that existed before the field was added reads 0 in it.
    EXPECT_EQ(row.GetInt(extra.m_id), 0);
    row.SetInt(extra.m_id, 5);
    ASSERT_TRUE(row.WriteRow(false, false));
    listener.refuseDeleteField = true;
    EXPECT_FALSE(store.DeleteField(30, 2));
    listener.refuseDeleteField = false;
    EXPECT_TRUE(store.DeleteField(30, 2));
    ASSERT_TRUE(store.ReadRow(30, 1, row, false));
    // Extra lies behind the deleted text field, so its cell moves forward in the stored row; the 5
    // shows that the value moved with it.
    EXPECT_EQ(row.GetInt(extra.m_id), 5);
    EXPECT_EQ(topic->GetVariableCount(), 1);
}

TEST(TopicFields, SetFieldTypeConvertsCellsWhenTheSizeChanges)
{
    CTopicStore store;
    CTopic *topic = MakeSimpleTopic(store);
    topic->AddField(FieldDef(3, "Amount", "Amount", FIELD_TYPE_DOUBLE, 1, 0));
    topic->AddField(FieldDef(4, "Tail", "Tail", FIELD_TYPE_INT, 1, 0));
    RowCursor row;
    ASSERT_TRUE(store.NewRow(30, row, 0));
    row.SetInt(1, 42);
    row.SetText(2, "17 apples");
    row.SetInt(4, -9);
    FieldCell amount;
    row.GetField(3, amount);
    // A value other than zero matters here: if its bytes were kept when the field becomes a blob,
    // they would read as a non-null pointer.
    amount.SetDouble(2.5);
    ASSERT_TRUE(row.WriteRow(false, false));
    RowCursor stale;
    // Read before any type changes, so this cursor still has the old row layout when it is written
    // near the end of the test.
    ASSERT_TRUE(store.ReadRow(30, 1, stale, false));

    // A topic in memory only has no listener: the type changes, the answer is false.
    EXPECT_FALSE(store.SetFieldType(30, 1, FIELD_TYPE_TEXT));
    EXPECT_EQ(topic->FindField(1)->m_type, FIELD_TYPE_TEXT);
    // Number and text cells are both four bytes, so the width does not tell whether a cell needs
    // converting; the values are checked further down.
    EXPECT_EQ(topic->FindField(1)->m_size, 4);
    EXPECT_FALSE(store.SetFieldType(30, 2, FIELD_TYPE_INT));
    EXPECT_FALSE(store.SetFieldType(30, 3, FIELD_TYPE_BLOB)); // a double never becomes a pointer
    // The key field refuses a new type, and the check below confirms that it is still a number.
    EXPECT_FALSE(store.SetFieldType(30, 0, FIELD_TYPE_TEXT));
    EXPECT_EQ(topic->FindField(0)->m_type, FIELD_TYPE_INT);

    // Fields must lie in the row without gaps: each offset is the sum of the sizes before it, and
    // the final sum is the row width.
    int offset = 0;
    for (int i = 0; i < topic->GetFieldCount(); ++i) {
        EXPECT_EQ(topic->GetFieldAt(i)->m_offset, offset);
        offset += topic->GetFieldAt(i)->m_size;
    }
    EXPECT_EQ(topic->GetRowWidth(), offset);

    ASSERT_TRUE(store.ReadRow(30, 1, row, false));
    // The values are converted, not reinterpreted: 42 becomes the text "42", and "17 apples"
    // yields its leading number, 17.
    EXPECT_EQ(row.GetText(1), "42");
    EXPECT_EQ(row.GetInt(2), 17);
    FieldCell blob;
    ASSERT_TRUE(row.GetField(3, blob));
    EXPECT_EQ(blob.GetBlob(), nullptr);
    // Tail lies behind all the changed fields, so it would be the first to read wrongly if a cell
    // had been moved to the wrong offset.
    EXPECT_EQ(row.GetInt(4), -9);
    row.Free(); // must not free the old double as a pointer

    // A cursor taken under the old layout is not written back.
    EXPECT_FALSE(stale.WriteRow(false, false));

    FakeListener listener;
    topic->SetListener(&listener);
    // With a listener that accepts, the same call now answers true.
    EXPECT_TRUE(store.SetFieldType(30, 4, FIELD_TYPE_BOOL));
    ASSERT_TRUE(store.ReadRow(30, 1, row, false));
    EXPECT_EQ(row.GetInt(4), -9); // same size: the bytes stay, read as true
    EXPECT_FALSE(store.SetFieldType(30, 99, FIELD_TYPE_INT));
}

TEST(TopicFields, NamesAndLists)
{
    CTopicStore store;
    FakeListener listener;
    BuildProjectTopics(store, &listener);

    FieldDef variable(0, "Age", "", FIELD_TYPE_INT,
                      FIELD_STATE_VISIBLE | FIELD_STATE_USER | FIELD_STATE_VARIABLE, 0);
    ASSERT_TRUE(store.AddField(TOPIC_TEXTS, variable));
    // The fields of this topic go up to 12, so the new one gets 13.
    EXPECT_EQ(variable.m_id, 13);
    EXPECT_EQ(variable.m_source, "F000000013");
    EXPECT_EQ(store.CountUserFields(TOPIC_TEXTS), 1);

    QString longName(70, 'n');
    EXPECT_TRUE(store.RenameField(TOPIC_TEXTS, 13, longName));
    // The name is cut in the caller's string too, from 70 to 63 characters, so the caller sees
    // what was stored.
    EXPECT_EQ(longName.size(), 63);
    FieldDef found;
    // The stored name is in small letters and the one searched for in capitals: the lookup ignores
    // case.
    ASSERT_TRUE(store.FindFieldByName(TOPIC_TEXTS, QString(63, 'N'), found));
    EXPECT_EQ(found.m_id, 13);
    EXPECT_FALSE(store.FindFieldByName(TOPIC_TEXTS, "missing", found));

    CIdArray ids;
    store.GetFieldIds(TOPIC_TEXTS, ids, true);
    EXPECT_EQ(ids, CIdArray({4, 2, 6, 7, 8, 9, 11, 12, 13}));
    // The list is replaced and not extended, unlike in GetKeysByLink. The flag decides whether
    // field 4 is put in front.
    store.GetFieldIds(TOPIC_TEXTS, ids, false);
    EXPECT_EQ(ids, CIdArray({2, 6, 7, 8, 9, 11, 12, 13}));
    EXPECT_FALSE(store.GetFieldIds(99, ids, false));
}

TEST(TopicRendering, NamesAnnotationsAndLimits)
{
    CTopicStore store;
    BuildProjectTopics(store);
    const int a = AddRow(store, TOPIC_CODEWORDS, {}, "A", 5);
    const int b = AddRow(store, TOPIC_CODEWORDS, {{2, a}}, "B", 5);
    const int coding = AddRow(store, TOPIC_CODINGS, {{4, b}, {9, 50}});
    EXPECT_EQ(store.GetRowText(TOPIC_CODEWORDS, a, true), "A");
    // A code is rendered with its parents in front, parted by a backslash; with the flag off only
    // its own name is given.
    EXPECT_EQ(store.GetRowText(TOPIC_CODEWORDS, b, true), "A\\B");
    EXPECT_EQ(store.GetRowText(TOPIC_CODEWORDS, b, false), "B");
    // Field 4 leads to the code, rendered with its path, and the 50 of field 9 follows in brackets
    // on a second line.
    EXPECT_EQ(store.GetRowAnnotation(TOPIC_CODINGS, coding), "A\\B\n[50]");

    // A text whose group is missing renders its name alone.
    const int text = AddRow(store, TOPIC_TEXTS, {{2, 77}}, "Interview one", 6);
    EXPECT_EQ(store.GetRowText(TOPIC_TEXTS, text, true), "Interview one");
    EXPECT_EQ(store.GetRowText(TOPIC_TEXTS, 99, true), "");

    QString buffer(500, '.');
    EXPECT_TRUE(store.AppendRowText(TOPIC_TEXTS, text, true, buffer));
    // Text is appended up to 511 characters in all: 500 are there already, so only the first 11 of
    // "Interview one" fit.
    EXPECT_EQ(buffer.size(), 511);
    EXPECT_TRUE(buffer.endsWith("Interview o"));
    buffer = "x";
    EXPECT_FALSE(store.AppendRowText(TOPIC_TEXTS, 99, true, buffer));
    // A missing row adds nothing and leaves the caller's text as it was.
    EXPECT_EQ(buffer, "x");

    // Damaged data: two codes that are each other's parent still render.
    RowCursor row;
    ASSERT_TRUE(store.ReadRow(TOPIC_CODEWORDS, a, row, false));
    // B already has A as its parent, so this closes the circle; rendering must still come to an
    // end within the length limit.
    row.SetInt(2, b);
    ASSERT_TRUE(row.WriteRow(false, false));
    EXPECT_LE(store.GetRowText(TOPIC_CODEWORDS, b, true).size(), 511);
    EXPECT_FALSE(store.GetRowAnnotation(TOPIC_CODEWORDS, b).isEmpty());
}

TEST(TopicQueries, LinksAndDistinctValues)
{
    CTopicStore store;
    BuildProjectTopics(store);
    AddRow(store, TOPIC_CODINGS, {{3, 1}, {9, 10}});
    AddRow(store, TOPIC_CODINGS, {{3, 2}, {9, 0}});
    AddRow(store, TOPIC_CODINGS, {{3, 1}, {9, 10}});
    CIdArray keys;
    EXPECT_TRUE(store.GetKeysByLink(TOPIC_CODINGS, TOPIC_TEXTS, 1, keys));
    // Called twice on the same list to show that keys are appended. A caller that reuses a list
    // has to clear it first, or it gets 1, 3, 1, 3 as here.
    EXPECT_TRUE(store.GetKeysByLink(TOPIC_CODINGS, TOPIC_TEXTS, 1, keys));
    EXPECT_EQ(keys, CIdArray({1, 3, 1, 3}));
    EXPECT_FALSE(store.GetKeysByLink(TOPIC_CODINGS, TOPIC_MEMOS, 1, keys));
    EXPECT_EQ(store.GetLinkedKey(TOPIC_CODINGS, 2, TOPIC_TEXTS), 2);
    // Row 9 does not exist; the answer is 0, which is not a key the store hands out.
    EXPECT_EQ(store.GetLinkedKey(TOPIC_CODINGS, 9, TOPIC_TEXTS), 0);

    QStringList values = {"5"};
    EXPECT_TRUE(store.GetDistinctValues(TOPIC_CODINGS, 9, &values));
    // Values are compared as text, so "10" comes before "5". It occurs in two rows but is listed
    // once, and the "5" that was already in the list stays.
    EXPECT_EQ(values, QStringList({"0", "10", "5"}));
    // A caller's unsorted list: each value goes before the first greater one.
    values = QStringList({"z", "a"});
    EXPECT_TRUE(store.GetDistinctValues(TOPIC_CODINGS, 9, &values));
    // 10 goes before "z", the first greater entry, then 0 goes before 10; "a" behind "z" is never
    // moved.
    EXPECT_EQ(values, QStringList({"0", "10", "z", "a"}));
    EXPECT_FALSE(store.GetDistinctValues(TOPIC_CODINGS, 9, nullptr));
}

// A project with a group, a set, a text in both, codes A > B with B's text
// variable, codings, memos and two partner links.
class CascadeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        BuildProjectTopics(store, &listener);
        FieldDef variable(0, "B count", "", FIELD_TYPE_INT,
                          FIELD_STATE_VISIBLE | FIELD_STATE_USER | FIELD_STATE_VARIABLE |
                              FIELD_STATE_CODE_VARIABLE,
                          0);
        ASSERT_TRUE(store.AddField(TOPIC_TEXTS, variable));
        variableField = variable.m_id;
        group = AddRow(store, TOPIC_TEXTGROUPS, {}, "Group", 3);
        set = AddRow(store, TOPIC_TEXTSETS, {}, "Set", 3);
        // The counters are set by hand and must match the rows added below: two codings in field
        // 8, one memo in field 9 and one coding of B in the variable.
        text =
            AddRow(store, TOPIC_TEXTS, {{2, group}, {8, 2}, {9, 1}, {variableField, 1}}, "Text", 6);
        textlink = AddRow(store, TOPIC_TEXTLINKS, {{2, set}, {3, text}});
        codeA = AddRow(store, TOPIC_CODEWORDS, {{7, 1}}, "A", 5);
        // Field 2 names the parent code, 7 counts the codings and 11 names the text field in which
        // codings of this code are counted.
        codeB = AddRow(store, TOPIC_CODEWORDS, {{2, codeA}, {7, 1}, {11, variableField}}, "B", 5);
        codingB = AddRow(store, TOPIC_CODINGS, {{3, text}, {4, codeB}});
        codingA = AddRow(store, TOPIC_CODINGS, {{3, text}, {4, codeA}});
        memoB = AddRow(store, TOPIC_MEMOS, {{4, codeB}});
        // The -1 in field 7 makes this a memo on the whole text, the kind that the text refers to
        // in field 10.
        memoText = AddRow(store, TOPIC_MEMOS, {{2, text}, {7, -1}});
        // Code and memo name each other, so one of the two references can only be written once
        // both rows exist. The text memo and the two links are closed in the same way.
        SetInt(TOPIC_CODEWORDS, codeB, 6, memoB);
        SetInt(TOPIC_TEXTS, text, 10, memoText);
        link1 = AddRow(store, TOPIC_LINKS, {{1, text}});
        link2 = AddRow(store, TOPIC_LINKS, {{1, text}, {4, link1}});
        SetInt(TOPIC_LINKS, link1, 4, link2);
    }

    void SetInt(int topic, int key, int field, int value)
    {
        RowCursor row;
        // A fatal assertion in a helper leaves only the helper; the test that called it goes on.
        ASSERT_TRUE(store.ReadRow(topic, key, row, false));
        row.SetInt(field, value);
        ASSERT_TRUE(row.WriteRow(false, false));
    }

    int GetInt(int topic, int key, int field)
    {
        RowCursor row;
        // The odd number makes a missing row fail a comparison, where 0 would look like a cleared
        // counter.
        return store.ReadRow(topic, key, row, false) ? row.GetInt(field) : -12345;
    }

    CTopicStore store;
    FakeListener listener;
    int variableField = 0, group = 0, set = 0, text = 0, textlink = 0, codeA = 0, codeB = 0;
    int codingA = 0, codingB = 0, memoB = 0, memoText = 0, link1 = 0, link2 = 0;
};

TEST_F(CascadeTest, DeletingACodingLowersCountsAndListsWhatChanged)
{
    CObjectRefArray deleted, changed;
    ASSERT_TRUE(store.DeleteRow(TOPIC_CODINGS, codingB, &deleted, &changed));
    EXPECT_TRUE(deleted.isEmpty());
    EXPECT_EQ(GetInt(TOPIC_CODEWORDS, codeB, 7), 0);
    // One of the two codings is gone, so 2 becomes 1, while the variable, which counts only those
    // of B, drops from 1 to 0.
    EXPECT_EQ(GetInt(TOPIC_TEXTS, text, 8), 1);
    EXPECT_EQ(GetInt(TOPIC_TEXTS, text, variableField), 0);
    // The text's new count is also passed on to where the text is shown: its group, its entry in
    // the set, the set itself and the roots, which have id 0.
    const QSet<QPair<int, int>> expected = {{TOPIC_CODEWORDS, codeB},  {TOPIC_TEXTS, text},
                                            {TOPIC_TEXTGROUPS, group}, {TOPIC_TEXTLINKS, textlink},
                                            {TOPIC_TEXTSETS, set},     {TOPIC_TEXT_ROOT, 0},
                                            {TOPIC_SET_ROOT, 0},       {TOPIC_CODE_ROOT, 0}};
    EXPECT_EQ(AsSet(changed), expected);
    EXPECT_EQ(changed.size(), expected.size()) << "each changed object once";
    EXPECT_EQ(store.GetRowCount(TOPIC_CODINGS), 1);
    // The listener is told of the requested row, whereas the deleted list names only the rows that
    // went along with it.
    EXPECT_EQ(listener.deletedRows, (std::vector<std::pair<int, int>>{{TOPIC_CODINGS, codingB}}));
}

TEST_F(CascadeTest, DeletingACodeTakesItsSubtreeDeepestFirst)
{
    CObjectRefArray deleted, changed;
    ASSERT_TRUE(store.DeleteRow(TOPIC_CODEWORDS, codeA, &deleted, &changed));
    EXPECT_EQ(store.GetRowCount(TOPIC_CODEWORDS), 0);
    EXPECT_EQ(store.GetRowCount(TOPIC_CODINGS), 0);
    // The memo on the text stays; only the memo on code B goes with the subtree.
    EXPECT_EQ(store.GetRowCount(TOPIC_MEMOS), 1);
    EXPECT_EQ(GetInt(TOPIC_TEXTS, text, 8), 0);
    EXPECT_EQ(GetInt(TOPIC_TEXTS, text, variableField), 0);

    // Returns -1 for a row that is not listed. As -1 is smaller than any position, the order
    // checks mean something only after the checks for at least 0.
    auto position = [&](int topic, int id) {
        for (int i = 0; i < deleted.size(); ++i)
            if (deleted[i].m_topic == topic && deleted[i].m_id == id)
                return i;
        return -1;
    };
    // Both codings, the memo on B and B itself.
    EXPECT_EQ(deleted.size(), 4);
    EXPECT_GE(position(TOPIC_CODINGS, codingB), 0);
    EXPECT_GE(position(TOPIC_MEMOS, memoB), 0);
    EXPECT_LT(position(TOPIC_CODINGS, codingB), position(TOPIC_CODEWORDS, codeB));
    EXPECT_LT(position(TOPIC_MEMOS, memoB), position(TOPIC_CODEWORDS, codeB));
    EXPECT_GE(position(TOPIC_CODINGS, codingA), 0);
    EXPECT_EQ(position(TOPIC_CODEWORDS, codeA), -1) << "the row itself is not listed";
    // The four listed rows and code A.
    EXPECT_EQ(listener.deletedRows.size(), 5u);
}

TEST_F(CascadeTest, DeletingATextClearsEverythingOnIt)
{
    CObjectRefArray deleted, changed;
    ASSERT_TRUE(store.DeleteRow(TOPIC_TEXTS, text, &deleted, &changed));
    EXPECT_EQ(store.GetRowCount(TOPIC_TEXTS), 0);
    EXPECT_EQ(store.GetRowCount(TOPIC_TEXTLINKS), 0);
    EXPECT_EQ(store.GetRowCount(TOPIC_CODINGS), 0);
    EXPECT_EQ(store.GetRowCount(TOPIC_MEMOS), 1);
    EXPECT_EQ(store.GetRowCount(TOPIC_LINKS), 0);
    EXPECT_EQ(GetInt(TOPIC_CODEWORDS, codeA, 7), 0);
    EXPECT_EQ(GetInt(TOPIC_CODEWORDS, codeB, 7), 0);
    // The entry in the set, two codings, the memo on the text and both partner links.
    EXPECT_EQ(deleted.size(), 6);
    // The code's memo and the codes stay reachable after the compaction.
    EXPECT_EQ(store.GetRowText(TOPIC_CODEWORDS, codeB, true), "A\\B");
    RowCursor memo;
    EXPECT_TRUE(store.ReadRow(TOPIC_MEMOS, memoB, memo, false));
}

TEST_F(CascadeTest, MemoDeletionClearsBackReferences)
{
    CObjectRefArray deleted, changed;
    ASSERT_TRUE(store.DeleteRow(TOPIC_MEMOS, memoB, &deleted, &changed));
    EXPECT_EQ(GetInt(TOPIC_CODEWORDS, codeB, 6), 0);
    // The text is not listed: a memo on a code changes nothing but that code.
    EXPECT_EQ(AsSet(changed), (QSet<QPair<int, int>>{{TOPIC_CODEWORDS, codeB}}));

    // DeleteRow adds to the lists it is given, so they are emptied between two deletions that are
    // checked apart.
    changed.clear();
    ASSERT_TRUE(store.DeleteRow(TOPIC_MEMOS, memoText, &deleted, &changed));
    EXPECT_EQ(GetInt(TOPIC_TEXTS, text, 10), 0);
    // Field 9 counts memos and field 10 refers to one; deleting the memo on the whole text has to
    // correct both.
    EXPECT_EQ(GetInt(TOPIC_TEXTS, text, 9), 0);
    EXPECT_EQ(AsSet(changed), (QSet<QPair<int, int>>{{TOPIC_TEXTS, text}}));
}

TEST(TopicCascade, GroupOfManyTextsListsEachTextAfterItsCodings)
{
    // Deleting a group goes through its texts one after another; every text
    // must take exactly its own codings, also those written in a different
    // order than the texts, and the other group keeps all of its rows.
    CTopicStore store;
    FakeListener listener;
    BuildProjectTopics(store, &listener);
    const int doomed = AddRow(store, TOPIC_TEXTGROUPS, {});
    const int kept = AddRow(store, TOPIC_TEXTGROUPS, {});
    // Counts all codings made below: four texts with three each.
    const int code = AddRow(store, TOPIC_CODEWORDS, {{7, 12}});
    CIdArray texts;
    for (int i = 0; i < 4; ++i)
        texts << AddRow(store, TOPIC_TEXTS, {{2, i == 2 ? kept : doomed}});
    QHash<int, CIdArray> codingsOf;
    for (int round = 0; round < 3; ++round) {
        // Runs backwards through the texts, so that the codings of one text are neither next to
        // each other nor in the order of the texts.
        for (int i = 3; i >= 0; --i)
            codingsOf[texts[i]] << AddRow(store, TOPIC_CODINGS, {{3, texts[i]}, {4, code}});
    }
    CObjectRefArray deleted, changed;
    ASSERT_TRUE(store.DeleteRow(TOPIC_TEXTGROUPS, doomed, &deleted, &changed));

    CObjectRefArray expected;
    // Index 2 is left out because that text belongs to the group that is kept.
    for (int i : {0, 1, 3}) {
        for (int coding : codingsOf[texts[i]])
            expected.append(ObjectRef{TOPIC_CODINGS, coding});
        expected.append(ObjectRef{TOPIC_TEXTS, texts[i]});
    }
    ASSERT_EQ(deleted.size(), expected.size());
    for (int i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(deleted[i].m_topic, expected[i].m_topic) << i;
        EXPECT_EQ(deleted[i].m_id, expected[i].m_id) << i;
    }
    CIdArray left;
    store.GetKeysByLink(TOPIC_CODINGS, TOPIC_TEXTS, texts[2], left);
    EXPECT_EQ(left, codingsOf[texts[2]]);
    EXPECT_EQ(store.GetRowCount(TOPIC_CODINGS), 3);
    RowCursor row;
    ASSERT_TRUE(store.ReadRow(TOPIC_CODEWORDS, code, row, false));
    // Nine of the twelve codings went with the three deleted texts, so 12 - 9 = 3 are left.
    EXPECT_EQ(row.GetInt(7), 3);

    // A second delete in the same store sees the rows as they are now.
    deleted.clear();
    ASSERT_TRUE(store.DeleteRow(TOPIC_TEXTGROUPS, kept, &deleted, &changed));
    // Three codings and their text; the group itself is again not listed.
    EXPECT_EQ(deleted.size(), 4);
    EXPECT_EQ(store.GetRowCount(TOPIC_CODINGS), 0);
}

TEST_F(CascadeTest, StrayMemoLeavesTheOwnersOwnMemo)
{
    // Second memos that name the code or the whole text as well (imported or
    // moved there): deleting them must not cut the owners off their own memo.
    const int strayCodeMemo = AddRow(store, TOPIC_MEMOS, {{4, codeB}});
    const int strayTextMemo = AddRow(store, TOPIC_MEMOS, {{2, text}, {7, -1}});
    // Raised by hand to count the second memo as well, since the fixture row was written with 1.
    SetInt(TOPIC_TEXTS, text, 9, 2);
    CObjectRefArray deleted, changed;
    ASSERT_TRUE(store.DeleteRow(TOPIC_MEMOS, strayCodeMemo, &deleted, &changed));
    ASSERT_TRUE(store.DeleteRow(TOPIC_MEMOS, strayTextMemo, &deleted, &changed));
    EXPECT_EQ(GetInt(TOPIC_CODEWORDS, codeB, 6), memoB);
    EXPECT_EQ(GetInt(TOPIC_TEXTS, text, 10), memoText);
    EXPECT_EQ(GetInt(TOPIC_TEXTS, text, 9), 1); // the count still follows
    // Both owners are reported as changed although their references to their own memos stay as
    // they were.
    EXPECT_EQ(AsSet(changed),
              (QSet<QPair<int, int>>{{TOPIC_CODEWORDS, codeB}, {TOPIC_TEXTS, text}}));
}

TEST_F(CascadeTest, PartnerLinksGoTogether)
{
    CObjectRefArray deleted, changed;
    ASSERT_TRUE(store.DeleteRow(TOPIC_LINKS, link1, &deleted, &changed));
    EXPECT_EQ(store.GetRowCount(TOPIC_LINKS), 0);
    // The requested link is not listed, only its partner, even though the two refer to each other.
    ASSERT_EQ(deleted.size(), 1);
    EXPECT_EQ(deleted[0].m_id, link2);
    EXPECT_FALSE(store.DeleteRow(TOPIC_LINKS, link1, &deleted, &changed));
}

TEST_F(CascadeTest, CircularParentsDoNotLoop)
{
    SetInt(TOPIC_CODEWORDS, codeA, 2, codeB); // A under B under A
    CObjectRefArray deleted, changed;
    EXPECT_TRUE(store.DeleteRow(TOPIC_CODEWORDS, codeA, &deleted, &changed));
    // Each code is below the other, yet both are deleted once and the call returns.
    EXPECT_EQ(store.GetRowCount(TOPIC_CODEWORDS), 0);
}

TEST(ObjectRefs, IdArrayHelpers)
{
    CIdArray ids = {3, 1, 3, 2, 1};
    RemoveDuplicateIds(ids);
    // The first occurrence of each id stays in its place; nothing is sorted.
    EXPECT_EQ(ids, CIdArray({3, 1, 2}));
    ids = {1, 2, 3, 2};
    IntersectIds(ids, CIdArray({2, 3, 9}));
    // Only ids missing from the second list are taken out, so the duplicate 2 survives.
    EXPECT_EQ(ids, CIdArray({2, 3, 2}));
    EXPECT_TRUE(IsSameText("Abc", "Abc"));
    EXPECT_FALSE(IsSameText("Abc", "abc"));
    ObjectRef ref{1, 2, 3, 4, 5};
    ref.Set(8, 9);
    // Set changes topic and id and resets the other three members to 0, so nothing of the earlier
    // reference is carried over.
    EXPECT_EQ(ref, (ObjectRef{8, 9, 0, 0, 0}));
}

TEST(TopicRows, ManyRemovalsKeepRowsAndOrderIntact)
{
    // Enough removals to cross the point where removed rows are compacted away,
    // mixed with reads, new rows and a field change in between.
    CTopicStore store;
    MakeSimpleTopic(store);
    constexpr int ROWS = 2000;
    for (int i = 1; i <= ROWS; ++i) {
        RowCursor row;
        ASSERT_TRUE(store.NewRow(30, row, 0));
        row.SetInt(1, i * 3);
        ASSERT_TRUE(row.WriteRow(false, false));
    }
    CIdArray expected;
    for (int key = 1; key <= ROWS; ++key) {
        // Takes out every third key and the last one: 666 + 1 rows, which leaves 1333 of the 2000.
        if (key % 3 == 0 || key == ROWS) {
            ASSERT_TRUE(store.RemoveRow(30, key)) << key;
        } else {
            expected.append(key);
        }
        // Halfway through, with 333 rows already removed, the rows get a wider layout; both
        // changes have to fit together.
        if (key == ROWS / 2) {
            FieldDef extra(0, "Extra", "", FIELD_TYPE_LONGTEXT, 1, 0);
            ASSERT_TRUE(store.AddField(30, extra));
        }
    }
    EXPECT_EQ(store.GetRowCount(30), expected.size());
    // Key 2000 was removed and 1999 is not divisible by 3, so 1999 is the largest one left.
    EXPECT_EQ(store.GetLargestKey(30), ROWS - 1);
    CIdArray keys;
    store.ListKeys(30, keys);
    EXPECT_EQ(keys, expected);
    for (int key : expected) {
        RowCursor row;
        ASSERT_TRUE(store.ReadRow(30, key, row, false)) << key;
        ASSERT_EQ(row.GetInt(1), key * 3) << key;
    }
    RowCursor row;
    EXPECT_FALSE(store.ReadRow(30, 3, row, false));
    EXPECT_EQ(NewKey(store, 30), ROWS + 1);
    // An index built anew from the rows must give the same keys in the same order as the one kept
    // up to date by the removals.
    store.GetTopic(30)->RebuildKeyIndex();
    store.ListKeys(30, keys);
    expected.append(ROWS + 1);
    EXPECT_EQ(keys, expected);
    ASSERT_TRUE(store.ReadRow(30, ROWS - 1, row, false));
    EXPECT_EQ(row.GetInt(1), (ROWS - 1) * 3);

    // Removing the newest rows oldest first still finds the largest key.
    for (int key = ROWS - 20; key <= ROWS + 1; ++key)
        store.RemoveRow(30, key);
    // Keys 1980 to 2001 are gone, some of them since the first loop, which is why the results of
    // RemoveRow are not checked. 1979 is not divisible by 3 and remains.
    EXPECT_EQ(store.GetLargestKey(30), ROWS - 21);
    // The mark still stands at 2001, so 2002 follows although the largest key is now 1979.
    EXPECT_EQ(NewKey(store, 30), ROWS + 2);
}

TEST(TopicRows, BulkLoadAppendsThenIndexes)
{
    CTopicStore store;
    FakeListener listener;
    BuildProjectTopics(store, &listener);
    CTopic *texts = store.GetTopic(TOPIC_TEXTS);
    RowCursor row;
    for (int key : {7, 3, 5}) {
        ASSERT_TRUE(texts->LoadEmptyRow(row));
        // A loaded row brings its own key, which is set like any other cell; no number is handed
        // out by the store.
        row.SetInt(0, key);
        row.SetText(6, QString("Text %1").arg(key));
        FieldCell blob;
        ASSERT_TRUE(row.GetField(5, blob));
        blob.SetBlob(new QByteArray("stays with the cursor"));
        ASSERT_TRUE(texts->AppendRow(row, 3));
    }
    row.Free();
    // Comes after the last AppendRow and before the first lookup by key, because the index is
    // built from all the rows at once.
    texts->RebuildKeyIndex();
    CIdArray keys;
    store.ListKeys(TOPIC_TEXTS, keys);
    EXPECT_EQ(keys, CIdArray({7, 3, 5})); // load order, not key order
    EXPECT_EQ(store.GetLargestKey(TOPIC_TEXTS), 7);
    EXPECT_EQ(store.GetRowText(TOPIC_TEXTS, 3, false), "Text 3");
    ASSERT_TRUE(store.ReadRow(TOPIC_TEXTS, 5, row, false));
    FieldCell blob;
    ASSERT_TRUE(row.GetField(5, blob));
    // The cursor had an array in this field when the row was appended, but the stored copy has
    // none, so the two never share one.
    EXPECT_EQ(blob.GetBlob(), nullptr) << "stored rows own no byte arrays";
    // Loading must not reach the listener, or every row just read would be saved again.
    EXPECT_EQ(listener.saveRows, 0);
}
