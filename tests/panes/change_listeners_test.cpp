/*
 * Sets the memo and list change listeners against hand-written owners and checks which
 * notifications make an owner act. Each fake answers the listener's questions from plain fields
 * and records the calls it gets back. A test therefore sets the fields, sends a notification
 * straight to the listener or through a CPaneRegistry, and reads the records. A topic and an id
 * together name an object, so several checks change just one of the two. Tests that register a
 * listener unregister it before both go out of scope.
 */
#include "data/pane_registry.h"
#include "data/topic_ids.h"
#include "panes/change_listeners.h"

#include <gtest/gtest.h>

namespace {

// Starts as the window of stored memo 7, present in memory and still allowed to write.
// MemoRowInMemory needs both flags, so clearing hasRow alone also makes the memo count as gone
// from memory.
struct FakeMemoWindow : CMemoListenerOwner {
    bool hasRow = true;
    int memoId = 7;
    bool writeFlags = true;
    bool inMemory = true;
    int closeRequests = 0;
    bool HoldsMemoRow() const override { return hasRow; }
    int GetMemoId() const override { return memoId; }
    bool MemoRowInMemory() const override { return hasRow && inMemory; }
    void ClearWriteFlags() override { writeFlags = false; }
    void PostClose() override { ++closeRequests; }
};

struct FakeList : CListListenerOwner {
    int topic = TOPIC_CODEWORDS;
    int filterTopic = 0;
    int filterId = 0;
    // Holds object ids, with the position as row number. RepaintRow is given a position, while
    // RemoveRow and SelectRow are given an id.
    QList<int> rows;
    QList<int> repainted;
    QList<int> selected;
    int GetListTopic() const override { return topic; }
    int GetParentFilterTopic() const override { return filterTopic; }
    int GetParentFilterId() const override { return filterId; }
    int GetRowCount() const override { return int(rows.size()); }
    int GetRowObjectId(int row) const override { return rows.at(row); }
    void AddRows(const QList<int> &ids) override { rows += ids; }
    void AddRow(int id) override { rows << id; }
    bool RemoveRow(int id) override { return rows.removeOne(id); }
    void RepaintRow(int row) override { repainted << row; }
    void SelectRow(int id) override { selected << id; }
};

TEST(MemoChangeListener, ClosesOnlyForItsOwnStoredMemo)
{
    FakeMemoWindow window;
    CMemoChangeListener listener;
    listener.SetOwner(&window);

    // Same topic with another id, then the same id under another topic: neither may close the
    // window.
    EXPECT_FALSE(listener.RemoveObject(TOPIC_MEMOS, 8));
    EXPECT_FALSE(listener.RemoveObject(TOPIC_CODEWORDS, 7));
    EXPECT_EQ(window.closeRequests, 0);
    EXPECT_TRUE(window.writeFlags);

    // Its own memo: closed without writing the deleted memo back.
    EXPECT_TRUE(listener.RemoveObject(TOPIC_MEMOS, 7));
    EXPECT_EQ(window.closeRequests, 1);
    EXPECT_FALSE(window.writeFlags);
    // PostClose only counts a request here, so the window still has its memo and the listener
    // keeps answering for it.
    EXPECT_TRUE(listener.ShowsObject(TOPIC_MEMOS, 7));
}

TEST(MemoChangeListener, NewMemoWithoutRowStaysOpenAndResetCloses)
{
    FakeMemoWindow window;
    window.hasRow = false;
    window.memoId = 0;
    CMemoChangeListener listener;
    listener.SetOwner(&window);
    CPaneRegistry registry;
    registry.Register(&listener);
    // Id 0 equals the window's own memoId, so only the missing row keeps this removal from closing
    // it.
    registry.NotifyObjectRemoved(TOPIC_MEMOS, 0);
    registry.NotifyObjectRemoved(TOPIC_MEMOS, 3);
    EXPECT_EQ(window.closeRequests, 0);
    EXPECT_TRUE(window.writeFlags);

    // With hasRow false, MemoRowInMemory is false too, which is what lets the reset ask for the
    // close.
    registry.ResetAll();
    EXPECT_EQ(window.closeRequests, 1);
    registry.Unregister(&listener);
}

// A reset after which memory still holds the memo (the project reloaded from
// its file) keeps the window; one without it (the project closed) ends it.
TEST(MemoChangeListener, ResetClosesOnlyWhenTheMemoLeftMemory)
{
    FakeMemoWindow window;
    CMemoChangeListener listener;
    listener.SetOwner(&window);
    CPaneRegistry registry;
    registry.Register(&listener);
    // The callback changes nothing and inMemory stays true, so the memo is found again after the
    // reload.
    registry.ReloadAll([] {});
    EXPECT_EQ(window.closeRequests, 0);
    window.inMemory = false;
    registry.ResetAll();
    EXPECT_EQ(window.closeRequests, 1);
    // A close after a reset leaves the write flags alone, unlike the removal of the memo itself.
    EXPECT_TRUE(window.writeFlags);
    registry.Unregister(&listener);
}

TEST(ListChangeListener, AdditionsFollowTheParentFilterAndNeverTheOpenText)
{
    FakeList list;
    list.filterTopic = TOPIC_CODEWORDS;
    list.filterId = 4;
    CListChangeListener listener;
    listener.SetOwner(&list);
    CPaneRegistry registry;
    registry.Register(&listener);

    // The list shows what lies under code 4. Ids 10 and 11 arrive with that parent; 12 comes under
    // 5 and 13 under 9, so both stay out.
    registry.NotifyObjectsAdded(TOPIC_CODEWORDS, {10, 11}, TOPIC_CODEWORDS, 4);
    registry.NotifyObjectsAdded(TOPIC_CODEWORDS, {12}, TOPIC_CODEWORDS, 5);
    registry.NotifyObjectInserted(TOPIC_CODEWORDS, 13, 0, TOPIC_CODEWORDS, 9, true);
    EXPECT_EQ(list.rows, (QList<int>{10, 11}));

    FakeList codings;
    codings.topic = TOPIC_CODINGS;
    CListChangeListener codingListener;
    codingListener.SetOwner(&codings);
    // This list has no parent filter, so it is the open text as parent that turns the additions
    // away, not a filter mismatch.
    EXPECT_FALSE(codingListener.AddObjects(TOPIC_CODINGS, {1, 2}, TOPIC_OPEN_TEXT, 3));
    EXPECT_FALSE(codingListener.OnObjectInserted(TOPIC_CODINGS, 1, 0, TOPIC_OPEN_TEXT, 3, false));
    EXPECT_TRUE(codings.rows.isEmpty());
    registry.Unregister(&listener);
}

TEST(ListChangeListener, InsertTwiceOnceThenRepaintSelectRemove)
{
    FakeList list;
    CListChangeListener listener;
    listener.SetOwner(&list);
    EXPECT_TRUE(listener.OnObjectInserted(TOPIC_CODEWORDS, 5, 0, TOPIC_CODE_ROOT, 0, true));
    // Id 5 is already in the rows, so the second insertion reports false and adds no duplicate.
    EXPECT_FALSE(listener.OnObjectInserted(TOPIC_CODEWORDS, 5, 0, TOPIC_CODE_ROOT, 0, true));
    EXPECT_FALSE(listener.OnObjectInserted(TOPIC_TEXTS, 6, 0, TOPIC_TEXTGROUPS, 0, true));
    EXPECT_EQ(list.rows, QList<int>{5});
    EXPECT_TRUE(listener.ShowsObject(TOPIC_CODEWORDS, 5));
    EXPECT_TRUE(listener.ShowsObject(TOPIC_CODE_ROOT, 0)); // no filter: any parent 0
    EXPECT_FALSE(listener.ShowsObject(TOPIC_TEXTS, 5));

    // Code 5 sits in row 0, so the repaint records 0 while the selection records the id 5. The
    // change of text 5 must leave no trace.
    listener.OnObjectChanged(TOPIC_CODEWORDS, 5);
    listener.OnObjectChanged(TOPIC_TEXTS, 5);
    listener.SelectObject(TOPIC_CODEWORDS, 5);
    EXPECT_EQ(list.repainted, QList<int>{0});
    EXPECT_EQ(list.selected, QList<int>{5});
    EXPECT_FALSE(listener.RemoveObject(TOPIC_TEXTS, 5));
    EXPECT_TRUE(listener.RemoveObject(TOPIC_CODEWORDS, 5));
    EXPECT_TRUE(list.rows.isEmpty());
}

TEST(ChangeListeners, WithoutOwnerEveryNotificationIsIgnored)
{
    // SetOwner is not called for either listener. The memo is asked about id 0 as well, because
    // having no owner must not pass for a match with an empty id.
    CListChangeListener list;
    CMemoChangeListener memo;
    EXPECT_FALSE(list.ShowsObject(TOPIC_CODEWORDS, 0));
    EXPECT_FALSE(list.AddObjects(TOPIC_CODEWORDS, {1}, TOPIC_CODE_ROOT, 0));
    EXPECT_FALSE(list.OnObjectInserted(TOPIC_CODEWORDS, 1, 0, TOPIC_CODE_ROOT, 0, true));
    EXPECT_FALSE(list.RemoveObject(TOPIC_CODEWORDS, 1));
    list.OnObjectChanged(TOPIC_CODEWORDS, 1);
    list.SelectObject(TOPIC_CODEWORDS, 1);
    EXPECT_FALSE(memo.ShowsObject(TOPIC_MEMOS, 0));
    EXPECT_FALSE(memo.RemoveObject(TOPIC_MEMOS, 0));
    memo.Reload();
    EXPECT_FALSE(memo.BeginLabelEdit(TOPIC_MEMOS, 0));
    EXPECT_EQ(memo.OnDragOver(5, 1, 0, 0), 0);
}

} // namespace
