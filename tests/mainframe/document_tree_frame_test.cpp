/*
 * Tests the document tree against a real frame and document, with requests sent as the tree sends
 * them and with mouse and drag events. The fixture makes one text group holding one text, and the
 * tests then compare what the tree shows with what the store holds. Drop effects are first checked
 * as a plain table without any frame, then through a request, and at last by a whole drag from the
 * press to the drop.
 */
#include "frame_fixture.h"

#include "data/object_fields.h"
#include "data/object_rows.h"
#include "data/row_cursor.h"
#include "data/topic_ids.h"
#include "panes/document_tree_wnd.h"
#include "platform/ole_date.h"
#include "support/test_strings.h"
#include "ui/redit4list.h"

#include <QDrag>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QTest>
#include <QTimer>
#include <QTreeWidgetItem>

namespace
{

// The real frame and document with the document system tree registered.
class DocTreeFrameTest : public FrameTest
{
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        MakeFrame();
        // The wrapper is needed because an ASSERT that fails inside the helper leaves only the
        // helper; without it SetUp would go on with a null tree.
        ASSERT_NO_FATAL_FAILURE(OpenProjectWithDocumentTree(tree));
        ASSERT_TRUE(doc->NewTextGroup());
        CIdArray groups;
        doc->m_store.ListKeys(TOPIC_TEXTGROUPS, groups);
        groupId = groups.first();
        textId = doc->NewText(groupId, QStringLiteral("Interview"));
        ASSERT_GT(textId, 0);
    }
    void TearDown() override
    {
        // The registry belongs to the document, so the tree is taken out of it while the document
        // still exists.
        doc->m_panes.Unregister(tree);
        FrameTest::TearDown();
    }
    // Reads the stored row anew at each call, so the tests see what was written and not what the
    // widget shows. It returns a value, which rules out ASSERT here: a failed read is reported and
    // the function goes on.
    int GroupState()
    {
        RowCursor row;
        EXPECT_TRUE(doc->m_store.ReadRow(TOPIC_TEXTGROUPS, groupId, row, false));
        return row.GetInt(GROUP_FIELD_STATE);
    }
    // Fills a memo's row in the store directly, without an editor. One cell serves for the date
    // and then for the text, so each GetField must come before the Set call that belongs to it,
    // and nothing is stored until WriteRow. A failed ASSERT leaves only this helper; the calling
    // test continues.
    void SetMemo(int memoId, const QString &title, const QString &author, const QByteArray &rtf)
    {
        RowCursor row;
        ASSERT_TRUE(doc->m_store.ReadRow(TOPIC_MEMOS, memoId, row, true));
        row.SetText(MEMO_FIELD_TITLE, title);
        row.SetText(MEMO_FIELD_AUTHOR, author);
        FieldCell cell;
        ASSERT_TRUE(row.GetField(MEMO_FIELD_DATE, cell));
        cell.SetDate(OleDateTime{39448.0, OLE_DATE_VALID}); // 1 January 2008
        ASSERT_TRUE(row.GetField(MEMO_FIELD_RTF, cell));
        cell.SetBlob(new QByteArray(rtf));
        ASSERT_TRUE(row.WriteRow(true, false));
    }

    CDocumentTreeWnd *tree = nullptr;
    int groupId = 0;
    int textId = 0;
};

// Each case reads dragged topic and id, target topic and id, keys, expected effect. A text (5) on
// a group (2) gives 2, and with keys 2 it gives 1. An item dropped on itself gives 0, but topics 5
// and 8 give 1 there when keys is 2. Dragging topic 2 onto topic 3 gives 4 with either value of
// keys.
TEST(DropAcceptance, EveryPairOfTheTable)
{
    struct Case {
        int dragged, draggedId, target, targetId, keys, effect;
    } cases[] = {
        {2, 1, 1, 0, 0, 2},  {2, 1, 2, 2, 0, 2},  {2, 1, 2, 1, 0, 0},  {2, 1, 3, 0, 0, 4},
        {2, 1, 3, 0, 2, 4},  {4, 1, 3, 0, 0, 2},  {4, 1, 4, 2, 0, 2},  {4, 1, 4, 1, 0, 0},
        {5, 1, 1, 0, 0, 2},  {5, 1, 1, 0, 2, 1},  {5, 1, 2, 3, 0, 2},  {5, 1, 2, 3, 2, 1},
        {5, 1, 4, 3, 0, 4},  {5, 1, 5, 2, 0, 2},  {5, 1, 5, 1, 0, 0},  {5, 1, 5, 1, 2, 1},
        {5, 1, 15, 0, 0, 4}, {5, 9, 15, 0, 0, 0}, {6, 1, 4, 2, 0, 2},  {6, 1, 6, 2, 0, 2},
        {6, 1, 6, 1, 0, 0},  {8, 1, 7, 0, 0, 2},  {8, 1, 7, 0, 2, 1},  {8, 1, 8, 2, 0, 2},
        {8, 1, 8, 1, 0, 0},  {8, 1, 8, 1, 2, 1},  {15, 0, 8, 3, 0, 2}, {4, 1, 1, 0, 0, 0},
        {2, 1, 5, 1, 0, 0},  {6, 1, 5, 1, 0, 0},  {8, 1, 5, 1, 0, 0},  {5, 1, 6, 1, 0, 0},
    };
    // The 9 is the same for all cases and matters to the one that drags text 9 onto topic 15: it
    // gives 0 where text 1 gives 4.
    for (const Case &c : cases)
        EXPECT_EQ(DropEffectOf(c.dragged, c.draggedId, c.target, c.targetId, c.keys, 9, false),
                  c.effect)
            << c.dragged << " on " << c.target << " keys " << c.keys;
    // A code on the browser's text needs a selection there and a real code.
    EXPECT_EQ(DropEffectOf(8, 3, 15, 0, 0, 9, false), 0);
    // Only the last argument differs from the line above, and it alone turns 0 into 2. The next
    // line keeps it set and shows that id 0 is still refused.
    EXPECT_EQ(DropEffectOf(8, 3, 15, 0, 0, 9, true), 2);
    EXPECT_EQ(DropEffectOf(8, 0, 15, 0, 0, 9, true), 0);
}

TEST_F(DocTreeFrameTest, QueryModeAnswersTheEffectAndChangesNothing)
{
    DropRequest query;
    query.SetSender(tree, 509);
    // Mode 0 only asks for the effect. Had the copy been carried out, the store would hold two
    // texts instead of the one from SetUp.
    query.mode = 0;
    query.draggedTopic = 5;
    query.draggedId = textId;
    query.targetTopic = 2;
    query.targetId = groupId;
    query.keys = 2;
    EXPECT_TRUE(tree->SendNotify(query));
    EXPECT_TRUE(query.answered);
    EXPECT_EQ(query.Effect(), DROPEFFECT_COPY);
    EXPECT_EQ(doc->m_store.GetRowCount(TOPIC_TEXTS), 1);

    // A drop that is no drop at all stays unanswered, as without a document.
    DropRequest none = query;
    // Mode 1 asks for the drop itself, but a text on topic 6 has effect 0 in the table above.
    // SendNotify returns true here too, so only the answered flag tells the two outcomes apart.
    none.mode = 1;
    none.targetTopic = 6;
    EXPECT_TRUE(tree->SendNotify(none));
    EXPECT_FALSE(none.answered);
    CTalDoc *saved = doc.get();
    (void)saved;
}

TEST_F(DocTreeFrameTest, TreeShowsTheProjectAndKeepsCollapseAndRename)
{
    QTreeWidgetItem *group = tree->FindItem(2, groupId);
    ASSERT_NE(group, nullptr);
    ASSERT_NE(tree->FindItem(5, textId), nullptr);
    EXPECT_EQ(tree->FindItem(5, textId)->parent(), group);
    group->setExpanded(true);
    // Bit 0 of the stored state follows the item at once, set when expanded and cleared when
    // collapsed. The mask keeps other bits of the state out of the comparison.
    EXPECT_EQ(GroupState() & 1, 1);
    group->setExpanded(false);
    EXPECT_EQ(GroupState() & 1, 0);

    // Opened again (the panes rebuilt from the project), it stays collapsed.
    doc->m_panes.ResetAll();
    doc->PopulatePanes(false);
    // Looked up again because the rebuild replaces the tree's items; the pointer from before must
    // not be used any more.
    group = tree->FindItem(2, groupId);
    ASSERT_NE(group, nullptr);
    EXPECT_FALSE(group->isExpanded());

    // A blank name is refused by the document, a long one cut to 63.
    ObjectInfoRequest write;
    write.SetSender(tree, 509);
    write.topic = 2;
    write.id = groupId;
    write.bits = OIR_NAME;
    // With read false the request writes, and bits limits it to the name. The same request is sent
    // again below with another name.
    write.read = false;
    write.name = QStringLiteral("   ");
    tree->SendNotify(write);
    RowCursor row;
    ASSERT_TRUE(doc->m_store.ReadRow(TOPIC_TEXTGROUPS, groupId, row, false));
    // Checked in the store, not in the request, which still carries the blank name.
    EXPECT_FALSE(row.GetText(GROUP_FIELD_NAME).trimmed().isEmpty());
    write.name = QString(80, QLatin1Char('n'));
    tree->SendNotify(write);
    ASSERT_TRUE(doc->m_store.ReadRow(TOPIC_TEXTGROUPS, groupId, row, false));
    EXPECT_EQ(row.GetText(GROUP_FIELD_NAME).size(), 63);
}

TEST_F(DocTreeFrameTest, RenumberingWritesOnlyChangedOrderNumbers)
{
    for (int i = 0; i < 5; ++i)
        doc->NewText(groupId, QStringLiteral("T%1").arg(i));
    // The first pass may write, as it brings the stored numbers in line with the tree. The counter
    // is registered only after it, so that it sees the second pass alone.
    tree->StoreTreeOrder();
    const qint64 before = doc->m_store.GetTopic(TOPIC_TEXTS)->GetRowCount();
    // Numbers match the tree now: a second pass changes no row.
    int changes = 0;
    // Counts change notices for texts and ignores those for other topics; the comparison adds 1 or
    // 0. The other callbacks are there only because the interface asks for them.
    struct Counter : CPaneObserver {
        int *n;
        void OnObjectsAdded(int, const QList<int> &, int, int) override {}
        void Reload() override {}
        bool OnObjectInserted(int, int, int, int, int, bool) override { return true; }
        void OnObjectRemoved(int, int) override {}
        void OnObjectChanged(int topic, int) override { *n += topic == TOPIC_TEXTS; }
    } counter;
    // Must be set before the counter is registered, as the callback writes through this pointer.
    counter.n = &changes;
    doc->m_panes.Register(&counter);
    tree->StoreTreeOrder();
    EXPECT_EQ(changes, 0);
    // The counter is a local object, so it has to leave the registry before the test returns.
    doc->m_panes.Unregister(&counter);
    EXPECT_EQ(doc->m_store.GetTopic(TOPIC_TEXTS)->GetRowCount(), before);
    // The tree's order is the stored order.
    const QList<int> ids = tree->GetDocumentIds();
    RowCursor row;
    // Six texts, one from SetUp and five from the loop, make five neighbouring pairs. The
    // comparison is strict: two texts with the same number fail as well.
    for (int i = 0; i < ids.size(); ++i) {
        ASSERT_TRUE(doc->m_store.ReadRow(TOPIC_TEXTS, ids[i], row, false));
        if (i > 0) {
            RowCursor prev;
            ASSERT_TRUE(doc->m_store.ReadRow(TOPIC_TEXTS, ids[i - 1], prev, false));
            EXPECT_LT(prev.GetInt(TEXT_FIELD_INDEX), row.GetInt(TEXT_FIELD_INDEX));
        }
    }
}

TEST_F(DocTreeFrameTest, HoverContentsOfMemosAndTexts)
{
    // Labels of known wording, so that the lines of the hover text can be compared exactly.
    UseUiStrings({{51005, QStringLiteral("Size")},
                  {57837, QStringLiteral("Date")},
                  {1041, QStringLiteral("Author")},
                  {57838, QStringLiteral("Codings")},
                  {5769, QStringLiteral("Memos")}});
    const int memo = doc->NewTextMemo(textId, 0, 1);
    ASSERT_GT(memo, 0);
    const QByteArray rtf("{\\rtf1\\ansi hello\\par}");
    SetMemo(memo, QStringLiteral("Idea"), QStringLiteral("ann"), rtf);
    QString text;
    QByteArray rich;
    ASSERT_TRUE(tree->GetPopupContent(TOPIC_MEMOS, memo, text, rich));
    // The day is cut out of the text itself, so the test does not depend on the date's format:
    // "Idea (" is 6 characters long, and the day runs from there to the comma before the author.
    // The whole text is then compared with that day put back in.
    const QString day = text.mid(6, text.indexOf(u',') - 6);
    EXPECT_FALSE(day.isEmpty());
    EXPECT_EQ(text, QStringLiteral("Idea (%1, ann)\r").arg(day));
    EXPECT_EQ(rich, rtf);
    // Without an author the comma goes too, leaving only the day in the brackets.
    SetMemo(memo, QStringLiteral("Idea"), QString(), rtf);
    ASSERT_TRUE(tree->GetPopupContent(TOPIC_MEMOS, memo, text, rich));
    EXPECT_EQ(text, QStringLiteral("Idea (%1)\r").arg(day));

    ASSERT_TRUE(tree->GetPopupContent(TOPIC_TEXTS, textId, text, rich));
    EXPECT_TRUE(rich.isEmpty());
    // Each line ends in a carriage return, so the empty piece after the last one is skipped and
    // five remain. The memo made above is the 1 in the last line.
    const QStringList lines = text.split(u'\r', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 5);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("Size:\t\t")));
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("Date:\t")));
    EXPECT_TRUE(lines[2].startsWith(QStringLiteral("Author:\t\t")));
    EXPECT_EQ(lines[3], QStringLiteral("Codings:\t0"));
    EXPECT_EQ(lines[4], QStringLiteral("Memos:\t1"));
    // Groups have no hover content, and a memo id that is not in the store gives none either.
    EXPECT_FALSE(tree->GetPopupContent(TOPIC_TEXTGROUPS, groupId, text, rich));
    EXPECT_FALSE(tree->GetPopupContent(TOPIC_MEMOS, 9999, text, rich));
}

TEST_F(DocTreeFrameTest, GroupsDragByMouseOntoTheSetsRootExpandedOrNot)
{
    CDocumentTreeCtrl *control = tree->Tree();
    QWidget *viewport = control->viewport();
    for (const bool expanded : {false, true}) {
        SCOPED_TRACE(expanded ? "expanded" : "collapsed");
        QTreeWidgetItem *group = tree->FindItem(2, groupId);
        ASSERT_NE(group, nullptr);
        group->setExpanded(expanded);
        // The current item: a press on its name also arms its rename.
        control->setCurrentItem(group);
        QApplication::processEvents();
        CREdit4List::DestroyActive(); // the new group's name editor
        // Counted in each round, since the collapsed round has already left a set behind when the
        // expanded one begins.
        const int setsBefore = doc->m_store.GetRowCount(TOPIC_TEXTSETS);
        const QPoint press(tree->TextRect(group).left() + 8, tree->TextRect(group).center().y());

        // Pressed, held still a moment, then moved a row down: the drag
        // begins. This platform runs no drag loop, so the drag object is
        // caught as it leaves and its payload carried over by hand.
        QTest::mousePress(viewport, Qt::LeftButton, {}, press);
        // Held longer than the double-click interval, so that a rename armed by the press would
        // have time to open its editor. The check for an active editor after the drag has begun
        // shows that it did not.
        QTest::qWait(QApplication::doubleClickInterval() + 150);
        const QPoint started = press + QPoint(0, CDocumentTreeWnd::ROW_HEIGHT);
        QTest::mouseMove(viewport, press + QPoint(0, 2));
        QTest::mouseMove(viewport, started);
        QDrag *drag = control->findChild<QDrag *>();
        ASSERT_NE(drag, nullptr);
        ASSERT_NE(drag->mimeData(), nullptr);
        EXPECT_EQ(CREdit4List::Active(), nullptr);
        // A copy of its own, because the drag object and its data may be deleted once the mouse is
        // released and the deferred deletions run, while the events below still need the payload.
        QMimeData payload;
        for (const QString &format : drag->mimeData()->formats())
            payload.setData(format, drag->mimeData()->data(format));
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, started);
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        // The drag enters the view where it began (below the group: its
        // first text when expanded, where it cannot land), then moves to
        // the sets root, which shows where it lands; the drop makes a set.
        auto viewAt = [&](const QPoint &point, QPoint &local) {
            // Finds the widget that would receive the drag: the topmost one under the point, or
            // its nearest ancestor that accepts drops. The local point is set only when there is
            // one; otherwise the result is null.
            const QPoint global = viewport->mapToGlobal(point);
            QWidget *under = QApplication::widgetAt(global);
            while (under && !under->acceptDrops())
                under = under->parentWidget();
            if (under)
                local = under->mapFromGlobal(global);
            return under;
        };
        const QRect setsRoot = tree->TextRect(tree->SetsRoot());
        QPoint from, to;
        QWidget *view = viewAt(started, from);
        ASSERT_NE(view, nullptr);
        // Both points must lie in the same view, since a single enter event there has to cover the
        // move and the drop that follow.
        ASSERT_EQ(viewAt(QPoint(setsRoot.left() + 8, setsRoot.center().y()), to), view);
        const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
        QDragEnterEvent enter(from, actions, &payload, Qt::LeftButton, {});
        QApplication::sendEvent(view, &enter);
        QDragMoveEvent move(to, actions, &payload, Qt::LeftButton, {});
        QApplication::sendEvent(view, &move);
        EXPECT_TRUE(move.isAccepted());
        // The mark is checked before the drop, while the drag still hovers over the root.
        EXPECT_EQ(tree->InsertMarkItem(), tree->SetsRoot());
        // No button is held any more, as letting it go is what makes the drop.
        QDropEvent drop(to, actions, &payload, Qt::NoButton, {});
        QApplication::sendEvent(view, &drop);
        EXPECT_EQ(doc->m_store.GetRowCount(TOPIC_TEXTSETS), setsBefore + 1);
        // The same wait as after the press, so that a rename left armed by the drag would show
        // itself before the check.
        QTest::qWait(QApplication::doubleClickInterval() + 150);
        EXPECT_EQ(CREdit4List::Active(), nullptr); // and none after the drag either
        CREdit4List::DestroyActive();
    }
}

} // namespace
