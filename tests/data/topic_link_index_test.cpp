// The rows found by link must always be those a full read of the table finds,
// in table order, whatever changed the rows or the layout in between.
#include <gtest/gtest.h>

#include <QMap>

#include <cstring>
#include <random>

#include "data/row_cursor.h"
#include "data/topic_store.h"

namespace
{

// Topic ids that no counter maintenance knows about.
constexpr int PARENTS = 40;
constexpr int OWNERS = 41;
constexpr int CHILDREN = 42;
constexpr int GRANDCHILDREN = 43;

// Field ids of the child topic.
constexpr int C_LABEL = 1;  // text before the links: retyping it moves them
constexpr int C_PARENT = 2; // link to PARENTS
constexpr int C_OWNER = 3;  // link to OWNERS
constexpr int C_WEIGHT = 4;

constexpr int G_CHILD = 1; // link of a grandchild to CHILDREN

constexpr int PARENT_KEYS = 12;
constexpr int OWNER_KEYS = 5;

void BuildTopics(CTopicStore &store)
{
    for (int topicId : {PARENTS, OWNERS}) {
        CTopic *topic = store.CreateTopic(topicId);
        topic->AddField(FieldDef(0, "ID", "ID", FIELD_TYPE_INT, 0, 0));
    }
    CTopic *children = store.CreateTopic(CHILDREN);
    children->AddField(FieldDef(0, "ID", "ID", FIELD_TYPE_INT, 0, 0));
    children->AddField(FieldDef(C_LABEL, "Label", "Label", FIELD_TYPE_INT, 0, 0));
    children->AddField(FieldDef(C_PARENT, "Parent", "ParentID", FIELD_TYPE_INT, 0, PARENTS));
    children->AddField(FieldDef(C_OWNER, "Owner", "OwnerID", FIELD_TYPE_INT, 0, OWNERS));
    children->AddField(FieldDef(C_WEIGHT, "Weight", "Weight", FIELD_TYPE_INT, 0, 0));
    CTopic *grandchildren = store.CreateTopic(GRANDCHILDREN);
    grandchildren->AddField(FieldDef(0, "ID", "ID", FIELD_TYPE_INT, 0, 0));
    grandchildren->AddField(FieldDef(G_CHILD, "Child", "ChildID", FIELD_TYPE_INT, 0, CHILDREN));

    RowCursor row;
    for (int i = 0; i < PARENT_KEYS; ++i)
        store.NewRow(PARENTS, row, 0) && row.WriteRow(false, false);
    for (int i = 0; i < OWNER_KEYS; ++i)
        store.NewRow(OWNERS, row, 0) && row.WriteRow(false, false);
}

// Every parent key the rows of `topicId` link to, with the linking rows in
// table order, read row by row.
QMap<int, CIdArray> ScanLinks(const CTopicStore &store, int topicId, int parentTopic)
{
    QMap<int, CIdArray> links;
    CIdArray all;
    store.ListKeys(topicId, all);
    for (int key : all)
        links[store.GetLinkedKey(topicId, key, parentTopic)].append(key);
    return links;
}

void ExpectAgreement(const CTopicStore &store, int topicId, int parentTopic, const char *step)
{
    QMap<int, CIdArray> expected = ScanLinks(store, topicId, parentTopic);
    // Parent keys no row links to answer nothing.
    for (int absent : {-1, 0, 1, 7, 1000000})
        expected.insert(absent, expected.value(absent));
    const CTopic *topic = store.GetTopic(topicId);
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        CIdArray found;
        ASSERT_TRUE(store.GetKeysByLink(topicId, parentTopic, it.key(), found)) << step;
        ASSERT_EQ(found, it.value()) << step << ": parent " << it.key();
        // The row visitor lists the same rows and hands out each row's own bytes.
        CIdArray visited;
        bool ownBytes = true;
        ASSERT_TRUE(topic->ForEachLinkedRow(parentTopic, it.key(),
                                            [&](int key, const unsigned char *row) {
                                                visited.append(key);
                                                ownBytes = ownBytes && row == topic->PeekRow(key);
                                            }))
            << step;
        ASSERT_EQ(visited, it.value()) << step << ": parent " << it.key();
        ASSERT_TRUE(ownBytes) << step;
    }
    CIdArray all, scanned;
    store.ListKeys(topicId, all);
    topic->ForEachRow([&](int key, const unsigned char *) { scanned.append(key); });
    ASSERT_EQ(scanned, all) << step;
}

void ExpectAllAgree(const CTopicStore &store, const char *step)
{
    ExpectAgreement(store, CHILDREN, PARENTS, step);
    ExpectAgreement(store, CHILDREN, OWNERS, step);
    ExpectAgreement(store, GRANDCHILDREN, CHILDREN, step);
}

int AddChild(CTopicStore &store, int key, int parent, int owner)
{
    RowCursor row;
    if (!store.NewRow(CHILDREN, row, key))
        return 0;
    row.SetInt(C_PARENT, parent);
    row.SetInt(C_OWNER, owner);
    const int made = row.GetKey();
    return row.WriteRow(false, false) ? made : 0;
}

int AddGrandchild(CTopicStore &store, int child)
{
    RowCursor row;
    if (!store.NewRow(GRANDCHILDREN, row, 0))
        return 0;
    row.SetInt(G_CHILD, child);
    const int made = row.GetKey();
    return row.WriteRow(false, false) ? made : 0;
}

int PickKey(const CTopicStore &store, int topicId, std::mt19937 &random)
{
    CIdArray keys;
    store.ListKeys(topicId, keys);
    if (keys.isEmpty())
        return 0;
    return keys[int(random() % unsigned(keys.size()))];
}

} // namespace

TEST(TopicLinkIndex, AgreesWithScanThroughRandomChanges)
{
    CTopicStore store;
    BuildTopics(store);
    CTopic *children = store.GetTopic(CHILDREN);
    std::mt19937 random(20261214);
    auto below = [&](int n) { return int(random() % unsigned(n)); };
    // Queried before any row exists, so that every later change meets a built index.
    ExpectAllAgree(store, "empty");

    int labelType = FIELD_TYPE_INT;
    for (int step = 0; step < 3000; ++step) {
        const int op = below(100);
        const char *name = "";
        if (op < 30) {
            name = "new row";
            // Some rows take a free key below the largest, so that table
            // order and key order differ.
            int key = 0;
            if (below(4) == 0) {
                const int candidate = 1 + below(std::max(1, store.GetLargestKey(CHILDREN)));
                if (!children->HasKey(candidate))
                    key = candidate;
            }
            const int made = AddChild(store, key, below(PARENT_KEYS + 1), below(OWNER_KEYS + 1));
            if (made != 0 && below(3) == 0)
                AddGrandchild(store, made);
        } else if (op < 45) {
            name = "cursor write";
            RowCursor row;
            const int key = PickKey(store, CHILDREN, random);
            if (key != 0 && store.ReadRow(CHILDREN, key, row, false)) {
                row.SetInt(C_PARENT, below(PARENT_KEYS + 1));
                if (below(2) == 0)
                    row.SetInt(C_OWNER, below(OWNER_KEYS + 1));
                if (below(2) == 0)
                    row.WriteRow(false, true);
                else
                    row.WriteRowSilent();
            }
        } else if (op < 55) {
            name = "cell write";
            RowCursor row;
            const int key = PickKey(store, CHILDREN, random);
            if (key != 0 && store.ReadRow(CHILDREN, key, row, false))
                row.SetFieldText(below(2) ? C_PARENT : C_OWNER, QString::number(below(6)));
        } else if (op < 70) {
            name = "remove row";
            const int key = PickKey(store, CHILDREN, random);
            if (key != 0)
                store.RemoveRow(CHILDREN, key);
        } else if (op < 78) {
            name = "delete child with grandchildren";
            const int key = PickKey(store, CHILDREN, random);
            CObjectRefArray deleted, changed;
            if (key != 0)
                store.DeleteRow(CHILDREN, key, &deleted, &changed);
        } else if (op < 84) {
            name = "delete parent with children";
            // Parent keys come back at once, so later rows link to them again.
            const int parent = 1 + below(PARENT_KEYS);
            CObjectRefArray deleted, changed;
            store.DeleteRow(PARENTS, parent, &deleted, &changed);
            RowCursor row;
            store.NewRow(PARENTS, row, parent) && row.WriteRow(false, false);
        } else if (op < 88) {
            name = "remove many rows";
            // Enough removals in one go to make the table compact itself.
            CIdArray keys;
            store.ListKeys(CHILDREN, keys);
            for (int i = 0; i < keys.size(); ++i) {
                if (below(3) == 0)
                    store.RemoveRow(CHILDREN, keys[i]);
            }
        } else if (op < 91) {
            name = "bulk load";
            // Rows read from the database: appended as they come, then keyed.
            CIdArray keys;
            store.ListKeys(CHILDREN, keys);
            int largest = store.GetLargestKey(CHILDREN);
            RowCursor row;
            for (int i = 0, n = below(80); i < n; ++i) {
                children->LoadEmptyRow(row);
                std::memcpy(row.GetRowData(), &(++largest), sizeof largest);
                // Now and then a key no parent has, as damaged files hold:
                // negative or far beyond the table.
                row.SetInt(C_PARENT, below(10) == 0 ? -1 - below(3) : below(PARENT_KEYS + 1));
                row.SetInt(C_OWNER, below(10) == 0 ? 50000000 + below(3) : below(OWNER_KEYS + 1));
                children->AppendRow(row, 0);
            }
            children->RebuildKeyIndex();
        } else if (op < 93) {
            name = "clear rows";
            children->ClearRows();
        } else if (op < 97) {
            name = "retype a field before the links";
            labelType = labelType == FIELD_TYPE_INT ? FIELD_TYPE_TEXT : FIELD_TYPE_INT;
            children->SetFieldType(C_LABEL, labelType);
        } else {
            name = "add and remove a field";
            FieldDef extra(0, "Extra", "", FIELD_TYPE_DOUBLE, 0, 0);
            store.AddField(CHILDREN, extra);
            ExpectAllAgree(store, "field added");
            store.DeleteField(CHILDREN, extra.m_id);
        }
        ExpectAllAgree(store, name);
        if (HasFatalFailure())
            return;
    }
}

TEST(TopicLinkIndex, CascadeLeavesNoDeletedRowsBehind)
{
    CTopicStore store;
    BuildTopics(store);
    // Children of parent 1 and 2 interleaved, each with a grandchild.
    for (int i = 0; i < 200; ++i) {
        const int child = AddChild(store, 0, 1 + i % 2, 1);
        AddGrandchild(store, child);
    }
    ExpectAllAgree(store, "filled");

    CObjectRefArray deleted, changed;
    ASSERT_TRUE(store.DeleteRow(PARENTS, 1, &deleted, &changed));
    EXPECT_EQ(deleted.size(), 200); // 100 children and their grandchildren
    CIdArray left;
    store.GetKeysByLink(CHILDREN, PARENTS, 1, left);
    EXPECT_TRUE(left.isEmpty());
    store.GetKeysByLink(CHILDREN, OWNERS, 1, left);
    EXPECT_EQ(left.size(), 100);
    ExpectAllAgree(store, "after cascade");

    // A row added after the compaction comes last among its parent's rows.
    const int late = AddChild(store, 0, 2, 1);
    AddGrandchild(store, late);
    CIdArray ofTwo;
    store.GetKeysByLink(CHILDREN, PARENTS, 2, ofTwo);
    ASSERT_EQ(ofTwo.size(), 101);
    EXPECT_EQ(ofTwo.last(), late);
    ExpectAllAgree(store, "after new rows");
}

TEST(TopicLinkIndex, LayoutChangesOfTheLinkField)
{
    CTopicStore store;
    BuildTopics(store);
    for (int i = 0; i < 30; ++i)
        AddChild(store, 0, i % 4, i % 3);
    ExpectAllAgree(store, "filled");

    // A field removed before the links moves their cells.
    ASSERT_TRUE(store.DeleteField(CHILDREN, C_LABEL));
    AddChild(store, 0, 3, 2);
    ExpectAllAgree(store, "label removed");

    // A link retyped to an 8-byte number and back is carried over through its
    // text. Meanwhile the rows are found by what their link cells hold now,
    // as a row-by-row read finds them, never by what an index built for the
    // old layout remembers.
    CIdArray ofThree;
    ASSERT_TRUE(store.GetKeysByLink(CHILDREN, PARENTS, 3, ofThree));
    ASSERT_EQ(ofThree.size(), 8); // every fourth of 30, and the one added since
    CTopic *children = store.GetTopic(CHILDREN);
    ASSERT_TRUE(children->SetFieldType(C_PARENT, FIELD_TYPE_DOUBLE));
    CIdArray asDouble;
    EXPECT_TRUE(store.GetKeysByLink(CHILDREN, PARENTS, 3, asDouble));
    EXPECT_EQ(asDouble, ScanLinks(store, CHILDREN, PARENTS).value(3));
    ExpectAgreement(store, CHILDREN, PARENTS, "link as 8-byte number");
    ASSERT_TRUE(children->SetFieldType(C_PARENT, FIELD_TYPE_INT));
    ExpectAllAgree(store, "link retyped");
    CIdArray again;
    ASSERT_TRUE(store.GetKeysByLink(CHILDREN, PARENTS, 3, again));
    EXPECT_EQ(again, ofThree);

    // Without its link field the topic answers false, as it did before.
    ASSERT_TRUE(store.DeleteField(CHILDREN, C_PARENT));
    CIdArray keys;
    EXPECT_FALSE(store.GetKeysByLink(CHILDREN, PARENTS, 3, keys));
    ExpectAgreement(store, CHILDREN, OWNERS, "link removed");
}
