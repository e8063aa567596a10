// A cascade over many rows lists every changed object once, also those the
// caller's list held before.
#include <gtest/gtest.h>

#include <QSet>

#include "topic_fixture.h"

TEST(TopicCascadeChanges, EachChangedObjectListedOnce)
{
    CTopicStore store;
    BuildProjectTopics(store);
    const int group = AddRow(store, TOPIC_TEXTGROUPS, {}, "Group", 3);
    CIdArray texts;
    for (int i = 0; i < 5; ++i)
        texts.append(AddRow(store, TOPIC_TEXTS, {{2, group}}, "Text", 6));
    const int code = AddRow(store, TOPIC_CODEWORDS, {}, "Code", 5);
    const int subcode = AddRow(store, TOPIC_CODEWORDS, {{2, code}}, "Sub", 5);
    for (int i = 0; i < 300; ++i)
        AddRow(store, TOPIC_CODINGS, {{3, texts[i % 5]}, {4, i % 3 ? code : subcode}});

    for (int round = 0; round < 2; ++round) {
        // The caller's list already names the code root, and the second
        // round reuses the list of the first.
        CObjectRefArray deleted, changed;
        ObjectRef root;
        root.Set(TOPIC_CODE_ROOT, 0);
        changed.append(root);
        const int target = round == 0 ? subcode : code;
        ASSERT_TRUE(store.DeleteRow(TOPIC_CODEWORDS, target, &deleted, &changed));

        QSet<QPair<int, int>> unique;
        for (const ObjectRef &ref : changed)
            unique.insert(qMakePair(ref.m_topic, ref.m_id));
        EXPECT_EQ(unique.size(), changed.size()) << "round " << round;
        EXPECT_TRUE(unique.contains(qMakePair(TOPIC_TEXTGROUPS, group)));
        for (int text : texts)
            EXPECT_TRUE(unique.contains(qMakePair(TOPIC_TEXTS, text))) << text;
    }
    EXPECT_EQ(store.GetRowCount(TOPIC_CODINGS), 0);
}
