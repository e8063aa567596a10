#include "panes/browser_edit_history.h"
#include "panes/browser_marks.h"
#include "platform/text_utils.h"

#include <gtest/gtest.h>

#include <QString>

namespace
{
// Lines of fixed height from a list of line starts; line k stands at
// y = (k - first visible line) * 16.
class FakeGeometry : public CEditorGeometry
{
public:
    QVector<int> starts{0};
    int length = 100;
    int firstLine = 0;
    int height = 400;

    int TextLength() const override { return length; }
    int LineFromChar(int p) const override
    {
        int line = 0;
        for (int k = 0; k < starts.size(); ++k)
            if (starts[k] <= p)
                line = k;
        return line;
    }
    int LineCount() const override { return int(starts.size()); }
    int LineIndex(int line) const override
    {
        return starts[std::clamp(line, 0, int(starts.size()) - 1)];
    }
    int PositionY(int p) const override { return (LineFromChar(p) - firstLine) * 16; }
    int TextBottom() const override { return (LineCount() - firstLine) * 16; }
    int FirstVisibleLine() const override { return firstLine; }
    int ClientHeight() const override { return height; }
};

// Lines of 10 characters each.
FakeGeometry TenCharLines(int lines)
{
    FakeGeometry g;
    g.starts.clear();
    for (int k = 0; k < lines; ++k)
        g.starts.append(k * 10);
    g.length = lines * 10;
    return g;
}

CodingMark Coding(int id, int start, int finish, COLORREF color = 0x008000)
{
    CodingRow row;
    row.id = id;
    row.startChar = start;
    row.finishChar = finish;
    row.codeId = id;
    CodingMark m(row);
    m.color = color;
    return m;
}

// A change as the browser records it.
void Replace(CBrowserMarks &marks, int position, int removed, int added)
{
    if (removed == added && removed > 0) {
        marks.ApplyChange({TextChange::OVERWRITE, position, removed, 0});
        return;
    }
    if (removed > 0 && added > 0)
        marks.ApplyChange({TextChange::REPLACE, position, removed, 0, added});
    else if (removed > 0)
        marks.ApplyChange({TextChange::REMOVE, position, removed, 0});
    else if (added > 0)
        marks.ApplyChange({TextChange::INSERT, position, added, 0});
}

struct EditCase
{
    const char *name;
    int start, finish;    // coding before
    int pos, removed, added;
    int wantStart, wantFinish;
    bool changed, deleted;
};

TEST(BrowserMarksEdit, CodingRulesTable)
{
    const EditCase cases[] = {
        {"typing at the end grows it", 5, 10, 10, 0, 1, 5, 11, true, false},
        {"typing at the start moves it", 5, 10, 5, 0, 1, 6, 11, true, false},
        {"typing inside grows it", 5, 10, 7, 0, 3, 5, 13, true, false},
        {"typing before moves it", 5, 10, 0, 0, 2, 7, 12, true, false},
        {"typing after leaves it", 5, 10, 11, 0, 2, 5, 10, false, false},
        {"typing at 0 of a coding at 0 moves it", 0, 4, 0, 0, 1, 1, 5, true, false},
        {"exact passage deleted", 5, 10, 5, 5, 0, 5, 10, true, true},
        {"removal inside the coding shortens", 5, 10, 6, 2, 0, 5, 8, true, false},
        {"removal starting inside cuts the end", 5, 10, 8, 5, 0, 5, 8, true, false},
        {"removal ending inside moves the start", 5, 10, 3, 4, 0, 3, 6, true, false},
        {"Backspace at the end shortens", 5, 10, 9, 1, 0, 5, 9, true, false},
        {"Backspace before the start moves", 5, 10, 4, 1, 0, 4, 9, true, false},
        {"removal after leaves it", 5, 10, 12, 3, 0, 5, 10, false, false},
        {"removal before moves it", 5, 10, 0, 2, 0, 3, 8, true, false},
        {"removal down to one character keeps it", 5, 10, 6, 4, 0, 5, 6, true, false},
        {"longer replacement over the start keeps the end", 5, 10, 3, 4, 6, 9, 12, true, false},
        {"shorter replacement over the end keeps the new text", 5, 10, 8, 4, 1, 5, 9, true, false},
        {"the coded words typed over anew", 5, 10, 5, 5, 3, 5, 8, true, false},
        {"replacement at the start keeps the new text", 5, 10, 5, 2, 1, 5, 9, true, false},
        {"replacement before the start over it", 5, 10, 3, 4, 1, 4, 7, true, false},
        {"same length touching flags only", 5, 10, 8, 2, 2, 5, 10, true, false},
        {"same length away leaves it", 5, 10, 20, 2, 2, 5, 10, false, false},
    };
    for (const EditCase &c : cases) {
        SCOPED_TRACE(c.name);
        CBrowserMarks marks;
        marks.InsertCoding(Coding(1, c.start, c.finish));
        Replace(marks, c.pos, c.removed, c.added);
        const CodingMark &m = marks.codings[0];
        if (!c.deleted) {
            EXPECT_EQ(m.row.startChar, c.wantStart);
            EXPECT_EQ(m.row.finishChar, c.wantFinish);
        }
        EXPECT_EQ((m.flags & MARK_CHANGED) != 0, c.changed);
        EXPECT_EQ((m.flags & MARK_DELETED) != 0, c.deleted);
    }
}

// A coding that ends with its paragraph mark keeps its words when text comes
// right after the mark (typed, typed over a selection, dropped there, or
// brought back by an undo); text typed before the mark still grows it.
TEST(BrowserMarksEdit, CodingEndingWithItsParagraphMarkDoesNotGrowIntoTheNext)
{
    // "abc", the mark, "def": the coding holds "abc" and the mark.
    struct MarkCase {
        const char *name;
        TextChange change;
        int wantFinish;
    };
    const MarkCase cases[] = {
        {"typed after the mark", {TextChange::INSERT, 4, 3, 0, 0, true, true}, 4},
        {"typed over the next paragraph's start", {TextChange::REPLACE, 4, 1, 0, 2, true, true}, 4},
        {"dropped after the mark", {TextChange::MOVE, 5, 1, 4, 0, true, false}, 4},
        {"typed before the mark", {TextChange::INSERT, 3, 2, 0, 0, false, false}, 6},
    };
    for (const MarkCase &c : cases) {
        SCOPED_TRACE(c.name);
        CBrowserMarks marks;
        marks.InsertCoding(Coding(1, 0, 4));
        KeptCodingPlace place;
        place.startChar = 0;
        place.finishChar = 4;
        marks.SetKept({place});
        marks.ApplyChange(c.change);
        EXPECT_EQ(marks.codings[0].row.startChar, 0);
        EXPECT_EQ(marks.codings[0].row.finishChar, c.wantFinish);
        // A kept coding follows the same rule; its words change only where it grew.
        EXPECT_EQ(marks.kept[0].place.finishChar, c.wantFinish);
        EXPECT_EQ((marks.kept[0].flags & MARK_NEW_WORDS) != 0, c.wantFinish != 4);
    }

    // The first letter of the next paragraph deleted, then taken back.
    CBrowserMarks marks;
    marks.InsertCoding(Coding(1, 0, 4));
    CEditHistory history;
    history.BeginStep();
    history.Record(marks, {TextChange::REMOVE, 4, 1, 0, 0, true, true});
    history.Undo(marks);
    EXPECT_EQ(marks.codings[0].row.finishChar, 4);
    history.Redo(marks);
    history.Undo(marks);
    EXPECT_EQ(marks.codings[0].row.finishChar, 4);
}

// Text dragged elsewhere: a coding all of whose words moved goes with them;
// one the move cuts keeps what stayed, and one it lands in grows.
TEST(BrowserMarksEdit, MovedTextTakesItsCodingsAlong)
{
    struct MoveCase
    {
        const char *name;
        int start, finish;
        int from, length, to;
        int wantStart, wantFinish;
    };
    const MoveCase cases[] = {
        {"moved words forward", 20, 25, 20, 10, 50, 50, 55},
        {"moved words back", 20, 25, 18, 10, 2, 4, 9},
        {"exactly the moved words", 20, 30, 20, 10, 0, 0, 10},
        {"cut by the move", 15, 25, 20, 10, 40, 15, 20},
        {"the move lands inside", 40, 50, 10, 5, 40, 35, 50},
        {"the move passes it", 40, 50, 10, 5, 60, 35, 45},
        {"untouched before", 0, 5, 10, 5, 20, 0, 5},
    };
    for (const MoveCase &c : cases) {
        SCOPED_TRACE(c.name);
        CBrowserMarks marks;
        marks.InsertCoding(Coding(1, c.start, c.finish));
        marks.ApplyChange({TextChange::MOVE, c.from, c.length, c.to});
        EXPECT_EQ(marks.codings[0].row.startChar, c.wantStart);
        EXPECT_EQ(marks.codings[0].row.finishChar, c.wantFinish);
        EXPECT_TRUE(marks.codings[0].IsLive());
    }
}

TEST(BrowserMarksEdit, LinksGrowOnlyInsideAndMemosFollow)
{
    CBrowserMarks marks;
    LinkRow link;
    link.id = 7;
    link.startChar = 5;
    link.finishChar = 10;
    marks.links.append(LinkMark(link));
    MemoRow a, b, c;
    a.id = 1, a.pos = 3;
    b.id = 2, b.pos = 12;
    c.id = 3, c.pos = 20;
    marks.InsertMemo(a);
    marks.InsertMemo(b);
    marks.InsertMemo(c);

    EditOutcome e = marks.ApplyChange({TextChange::INSERT, 10, 2, 0}); // typed at the link's end
    EXPECT_EQ(marks.links[0].row.finishChar, 10);
    EXPECT_FALSE(e.links);
    EXPECT_EQ(marks.memos[1].memo.pos, 14);
    e = marks.ApplyChange({TextChange::INSERT, 7, 1, 0}); // inside: the link keeps its words
    EXPECT_EQ(marks.links[0].row.finishChar, 11);
    EXPECT_TRUE(e.links);

    // A memo inside a removed range goes to the range's start; none is deleted.
    marks.ApplyChange({TextChange::REMOVE, 12, 5, 0});
    EXPECT_EQ(marks.memos[1].memo.pos, 12);
    EXPECT_EQ(marks.memos[2].memo.pos, 18);
    EXPECT_EQ(marks.memos[0].memo.pos, 3);
    EXPECT_EQ(marks.memos[0].flags, 0);
    for (const MemoMark &m : marks.memos)
        EXPECT_FALSE(m.flags & MARK_DELETED);

    // A memo at a moved character goes with it; one just after the moved
    // text stays with the place.
    marks.ApplyChange({TextChange::MOVE, 12, 6, 0}); // memos at 12 and 18
    EXPECT_EQ(marks.memos[0].memo.pos, 0);  // was 12: moved along
    EXPECT_EQ(marks.memos[1].memo.pos, 9);  // was 3, after the moved text
    EXPECT_EQ(marks.memos[2].memo.pos, 18); // was 18: stays

    // A link inside a removed range is deleted.
    marks.ApplyChange({TextChange::REMOVE, 0, 30, 0});
    EXPECT_TRUE(marks.links[0].flags & MARK_DELETED);
}

// The history beside the editor's undo stack: each step takes back exactly
// its own changes, and marks made later follow.
TEST(BrowserEditHistory, UndoAndRedoPutCutMarksBackExactly)
{
    CBrowserMarks marks;
    marks.InsertCoding(Coding(1, 5, 10));
    marks.InsertCoding(Coding(2, 20, 30));
    marks.InsertCoding(Coding(3, 8, 40)); // cut at both ends below
    CEditHistory history;
    history.BeginStep();
    history.Record(marks, {TextChange::REMOVE, 5, 5, 0});
    history.Record(marks, {TextChange::INSERT, 5, 1, 0}); // one step of two changes
    const auto range = [&](int id) {
        const CodingMark &m = marks.codings[marks.FindCoding(id)];
        return std::make_tuple(m.row.startChar, m.row.finishChar, m.IsLive());
    };
    EXPECT_FALSE(std::get<2>(range(1)));
    EXPECT_EQ(range(3), std::make_tuple(6, 36, true));
    EXPECT_EQ(range(2), std::make_tuple(16, 26, true));
    history.BeginStep();
    history.Record(marks, {TextChange::REMOVE, 30, 10, 0}); // cuts 3's end

    history.Undo(marks);
    history.Undo(marks);
    EXPECT_EQ(history.RedoCount(), 2);
    EXPECT_EQ(range(1), std::make_tuple(5, 10, true));
    EXPECT_EQ(range(2), std::make_tuple(20, 30, true));
    EXPECT_EQ(range(3), std::make_tuple(8, 40, true));

    history.Redo(marks);
    EXPECT_FALSE(std::get<2>(range(1)));
    EXPECT_EQ(range(3), std::make_tuple(6, 36, true));
    history.Redo(marks);
    EXPECT_EQ(range(3), std::make_tuple(6, 30, true));
    EXPECT_EQ(history.RedoCount(), 0);
}

TEST(BrowserEditHistory, RedoAfterANewStepUndoneReappliesOnlyThatStep)
{
    CBrowserMarks marks;
    marks.InsertCoding(Coding(1, 20, 25));
    CEditHistory history;
    history.BeginStep();
    history.Record(marks, {TextChange::INSERT, 0, 3, 0}); // "abc"
    history.Undo(marks);
    // Typed over one character: the editor's step has two parts but is one step.
    history.BeginStep();
    history.Record(marks, {TextChange::OVERWRITE, 22, 1, 0});
    EXPECT_EQ(history.RedoCount(), 0) << "the undone typing cannot come back";
    history.Undo(marks);
    history.Redo(marks);
    EXPECT_EQ(marks.codings[0].row.startChar, 20);
    EXPECT_EQ(marks.codings[0].row.finishChar, 25);
}

TEST(BrowserEditHistory, MarksMadeOrPlacedLaterFollowUndoAndRedo)
{
    CBrowserMarks marks;
    MemoRow memo;
    memo.id = 1;
    memo.pos = 12;
    marks.InsertMemo(memo);
    CEditHistory history;
    history.BeginStep();
    history.Record(marks, {TextChange::REMOVE, 10, 5, 0}); // the memo goes to 10
    // Made after the removal: a coding on the words now at 20..24, and the
    // memo dropped on another line.
    marks.InsertCoding(Coding(9, 20, 24));
    marks.memos[0].memo.pos = 30;
    history.Forget(MARK_MEMO, 1);

    history.Undo(marks);
    EXPECT_EQ(marks.codings[0].row.startChar, 25);
    EXPECT_EQ(marks.codings[0].row.finishChar, 29);
    EXPECT_TRUE(marks.codings[0].flags & MARK_CHANGED);
    EXPECT_EQ(marks.memos[0].memo.pos, 35) << "where it was dropped, not where it was before";
    history.Redo(marks);
    EXPECT_EQ(marks.codings[0].row.startChar, 20);
    EXPECT_EQ(marks.memos[0].memo.pos, 30);

    // Typed text coded, then the typing undone: the coding goes with it and
    // comes back with the redo.
    history.BeginStep();
    history.Record(marks, {TextChange::INSERT, 40, 6, 0});
    marks.InsertCoding(Coding(10, 41, 45));
    history.Undo(marks);
    EXPECT_FALSE(marks.codings[marks.FindCoding(10)].IsLive());
    history.Redo(marks);
    const CodingMark &typed = marks.codings[marks.FindCoding(10)];
    EXPECT_TRUE(typed.IsLive());
    EXPECT_EQ(typed.row.startChar, 41);
    EXPECT_EQ(typed.row.finishChar, 45);
}

TEST(BrowserMarksWriteBack, EachFlaggedMarkOnceAndDeletedOnesLeave)
{
    CBrowserMarks marks;
    marks.InsertCoding(Coding(1, 5, 10));
    marks.InsertCoding(Coding(2, 20, 30));
    marks.InsertCoding(Coding(3, 40, 50));
    marks.ApplyChange({TextChange::REMOVE, 5, 5, 0}); // 1 deleted, 2 and 3 moved
    QVector<int> seen;
    QVector<bool> gone;
    CodingRow row;
    bool deleted = false;
    for (bool reset = true; marks.NextChangedCoding(reset, row, deleted); reset = false) {
        seen.append(row.id);
        gone.append(deleted);
    }
    EXPECT_EQ(seen, (QVector<int>{1, 2, 3}));
    EXPECT_EQ(gone, (QVector<bool>{true, false, false}));
    EXPECT_EQ(marks.codings.size(), 2);
    EXPECT_FALSE(marks.NextChangedCoding(true, row, deleted));
}

// Codings kept for an undo follow the text as codings on the same ranges do,
// through undo and redo, also one kept halfway; the write-back gets the moved
// and the removed ones once, with their paragraphs.
TEST(BrowserMarksWriteBack, KeptCodingsFollowAsCodingsDo)
{
    CBrowserMarks marks;
    marks.paragraphs = {0, 19, 20, 59};
    QList<KeptCodingPlace> stored;
    for (auto [id, start, finish] : {std::tuple{1, 5, 10}, {2, 22, 30}, {3, 40, 50}}) {
        marks.InsertCoding(Coding(id, start, finish));
        KeptCodingPlace place;
        place.action = 7;
        place.codingId = 10 + id;
        place.startChar = start;
        place.finishChar = finish;
        stored << place;
    }
    marks.SetKept(stored.mid(0, 2));
    marks.InsertCoding(Coding(4, 40, 50));
    CEditHistory history;
    history.BeginStep();
    history.Record(marks, {TextChange::REMOVE, 4, 8, 0});   // takes 1, moves the others
    history.Record(marks, {TextChange::REMOVE, 37, 10, 0}); // cuts 3 and 4
    // The fourth coding kept for another action now, from where it stands.
    EXPECT_EQ(marks.KeepCoding(9, 4), 2);
    EXPECT_EQ(marks.KeepCoding(9, 1), -1) << "its words are gone";
    history.Rename(MARK_CODING, 4, MARK_KEPT, 2);
    marks.codings.remove(marks.FindCoding(4));
    history.BeginStep();
    history.Record(marks, {TextChange::INSERT, 0, 3, 0});
    history.Undo(marks);
    history.Undo(marks);
    EXPECT_EQ(std::tie(marks.kept[2].place.startChar, marks.kept[2].place.finishChar),
              std::make_tuple(40, 50));
    history.Redo(marks);
    history.Record(marks, {TextChange::INSERT, 0, 3, 0});

    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        const CodingMark &coding = marks.codings[marks.FindCoding(k + 1)];
        EXPECT_EQ(marks.kept[k].IsLive(), coding.IsLive());
        if (coding.IsLive()) {
            EXPECT_EQ(marks.kept[k].place.startChar, coding.row.startChar);
            EXPECT_EQ(marks.kept[k].place.finishChar, coding.row.finishChar);
        }
    }
    const QList<KeptCodingPlace> moved = marks.TakeMovedKept();
    ASSERT_EQ(moved.size(), 3);
    EXPECT_TRUE(moved[0].deleted);
    // Only moved, the second keeps its words; the cut one gets new ones.
    EXPECT_EQ(std::tie(moved[1].codingId, moved[1].startChar, moved[1].finishChar,
                       moved[1].startPara, moved[1].finishPara, moved[1].newWords),
              std::make_tuple(12, 17, 25, 1, 2, false));
    EXPECT_EQ(std::tie(moved[2].action, moved[2].codingId, moved[2].startChar, moved[2].finishChar,
                       moved[2].startPara, moved[2].newWords),
              std::make_tuple(9, 4, 35, 40, 2, true));
    EXPECT_TRUE(marks.kept.isEmpty());
    EXPECT_TRUE(marks.TakeMovedKept().isEmpty());
}

TEST(BrowserMarksLayout, StripeColumns)
{
    FakeGeometry g = TenCharLines(20);
    CBrowserMarks marks;
    marks.InsertCoding(Coding(1, 0, 10));   // line 0
    marks.InsertCoding(Coding(2, 0, 10));   // line 0
    marks.InsertCoding(Coding(3, 2, 8));    // line 0
    marks.InsertCoding(Coding(4, 50, 60));  // line 5
    marks.UpdateCodingLines(g);
    EXPECT_EQ(marks.AssignStripeColumns(), 3);
    EXPECT_EQ(marks.codings[0].column, 1);
    EXPECT_EQ(marks.codings[1].column, 2);
    EXPECT_EQ(marks.codings[2].column, 3);
    EXPECT_EQ(marks.codings[3].column, 1);

    // A long coding (lines 1 to 8) holds a short one (line 4) and follows a
    // coding whose end line overlaps the short one only.
    CBrowserMarks nested;
    nested.InsertCoding(Coding(1, 10, 90));
    nested.InsertCoding(Coding(2, 40, 50));
    nested.InsertCoding(Coding(3, 45, 130));
    nested.UpdateCodingLines(g);
    nested.AssignStripeColumns();
    for (int i = 0; i < 3; ++i)
        for (int j = i + 1; j < 3; ++j) {
            const auto &a = nested.codings[i], &b = nested.codings[j];
            const bool overlap = !(a.endLine < b.startLine || b.endLine < a.startLine);
            if (overlap) {
                EXPECT_NE(a.column, b.column) << i << " " << j;
            }
        }
}

TEST(BrowserMarksLayout, ComputeColumns)
{
    QVector<CodingMark> none;
    QVector<int> offsets;
    auto width = [](const CodingMark &m) { return 10 * m.row.id; };
    EXPECT_EQ(ComputeStripeColumns(none, 0, true, width, offsets), 9);

    QVector<CodingMark> marks{Coding(1, 0, 10), Coding(2, 0, 10)};
    marks[0].column = 1;
    marks[1].column = 2;
    marks[0].startLine = marks[1].startLine = 0;
    marks[0].endLine = marks[1].endLine = 0;
    EXPECT_EQ(ComputeStripeColumns(marks, 2, false, width, offsets), 18);
    EXPECT_EQ(offsets, (QVector<int>{4, 13, 18}));

    // With names: the last column adds the widest label (20 + 3 * 2).
    EXPECT_EQ(ComputeStripeColumns(marks, 2, true, width, offsets), 18 + 26);
    EXPECT_EQ(offsets, (QVector<int>{4, 13, 44}));
    // Same middle line: the inner label is staggered one row.
    EXPECT_EQ(marks[0].labelLevel, 1);
    EXPECT_EQ(marks[1].labelLevel, 0);

    QVector<CodingMark> three{Coding(1, 0, 10), Coding(2, 0, 10), Coding(3, 0, 10)};
    for (int i = 0; i < 3; ++i) {
        three[i].column = i + 1;
        three[i].startLine = three[i].endLine = 0;
    }
    ComputeStripeColumns(three, 3, true, width, offsets);
    EXPECT_EQ(three[1].labelLevel, 1);
    EXPECT_EQ(three[0].labelLevel, -1);
}

TEST(BrowserMarksLayout, PlaceStripesAndLabels)
{
    FakeGeometry g = TenCharLines(10);
    CBrowserMarks marks;
    marks.InsertCoding(Coding(1, 0, 10));  // line 0
    marks.InsertCoding(Coding(2, 90, 100)); // last line
    marks.UpdateCodingLines(g);
    marks.AssignStripeColumns();
    marks.PlaceStripes(g);
    EXPECT_EQ(marks.codings[0].top, 1);
    EXPECT_EQ(marks.codings[0].bottom, 16 - 2);
    EXPECT_EQ(marks.codings[1].bottom, 9 * 16 + 14);

    // The same single line three times: first mark's label in the middle,
    // the third 13 below it, the second 26 below it.
    CBrowserMarks same;
    for (int id = 1; id <= 3; ++id)
        same.InsertCoding(Coding(id, 20, 30));
    same.UpdateCodingLines(g);
    same.AssignStripeColumns();
    same.PlaceStripes(g);
    const int middle = (same.codings[0].bottom - same.codings[0].top) / 2 + same.codings[0].top - 7;
    EXPECT_EQ(same.codings[0].labelY, middle);
    EXPECT_EQ(same.codings[2].labelY, middle + 13);
    EXPECT_EQ(same.codings[1].labelY, middle + 26);

    // A hidden coding keeps bottom -1; nothing on screen keeps every mark off.
    same.codings[1].visible = 0;
    same.PlaceStripes(g);
    EXPECT_EQ(same.codings[1].bottom, -1);
    g.firstLine = 5;
    same.PlaceStripes(g);
    for (const CodingMark &m : same.codings)
        EXPECT_EQ(m.bottom, -1);
}

namespace
{
// Geometry of a long text that notes how far down it was asked for places:
// asking a real editor for a place lays its text out down to there.
class DeepestAskedGeometry : public FakeGeometry
{
public:
    mutable int deepest = -1;
    int PositionY(int p) const override
    {
        deepest = std::max(deepest, p);
        return FakeGeometry::PositionY(p);
    }
    int VisibleEnd() const override
    {
        for (int k = firstLine; k < LineCount(); ++k)
            if ((k - firstLine) * 16 > height)
                return LineIndex(k);
        return TextLength() + 1;
    }
};
} // namespace

// Stripes, memo icons and paragraph numbers are placed from what shows: a
// coding or memo far below the client area is known to be below without its
// place being asked for.
TEST(BrowserMarksLayout, PlacingAsksForThePlacesOfWhatShows)
{
    DeepestAskedGeometry g;
    g.starts.clear();
    for (int k = 0; k < 1000; ++k)
        g.starts.append(k * 10);
    g.length = 10000;
    g.height = 400; // lines 0 to 25 show
    CBrowserMarks marks;
    marks.InsertCoding(Coding(1, 20, 60));     // lines 2-5
    marks.InsertCoding(Coding(2, 5000, 5100)); // line 500
    marks.InsertCoding(Coding(3, 9900, 9990)); // line 990
    for (int pos : {30, 6000, 9950}) {
        MemoRow memo;
        memo.id = pos;
        memo.pos = pos;
        marks.InsertMemo(memo);
    }
    for (int p = 0; p < 100; ++p)
        marks.paragraphs << p * 100 << p * 100 + 99;
    marks.UpdateCodingLines(g);
    marks.AssignStripeColumns();

    marks.PlaceStripes(g);
    marks.PlaceMemoMarks(g);
    marks.UpdateParagraphPixels(g);
    EXPECT_LT(g.deepest, 400) << "asked down to character " << g.deepest;
    EXPECT_TRUE(marks.codings[0].IsDrawn());
    EXPECT_EQ(marks.codings[0].bottom, 6 * 16 - 2);
    EXPECT_FALSE(marks.codings[1].IsDrawn());
    EXPECT_EQ(marks.memos[0].y, 3 * 16);
    EXPECT_GT(marks.memos[1].y, g.height);
    EXPECT_EQ(marks.lastVisibleParagraph, 2 * 2);
}

TEST(BrowserMarksLayout, LabelColumnBeyondCrossedStripes)
{
    CBrowserMarks marks;
    marks.InsertCoding(Coding(1, 0, 10));
    marks.InsertCoding(Coding(2, 0, 10));
    marks.InsertCoding(Coding(3, 0, 10));
    int col = 1;
    for (CodingMark &m : marks.codings) {
        m.column = col++;
        m.top = 0;
        m.bottom = 100;
        m.labelY = 40;
    }
    marks.codings[1].top = 200; // column 2 is elsewhere
    marks.codings[1].bottom = 300;
    marks.codings[1].labelY = 250;
    marks.SpreadStripeLabels(0, 2);
    EXPECT_EQ(marks.codings[0].labelColumn, 3);
}

TEST(BrowserMarksParagraphs, ParagraphAtBounds)
{
    CBrowserMarks marks;
    EXPECT_EQ(marks.ParagraphAt(50, true), 1);
    marks.paragraphs = {0, 9, 10, 19, 25, 30}; // a gap 20..24
    struct Case
    {
        int pos;
        bool strict;
        int want;
    } cases[] = {
        {9, true, 1},  {9, false, 1},  {10, true, 2}, {10, false, 1},
        {19, true, 2}, {19, false, 2}, {22, true, 3}, {22, false, 2},
        {30, true, 3}, {31, true, 0},  {31, false, 3}, {0, true, 1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(marks.ParagraphAt(c.pos, c.strict), c.want) << c.pos << " " << c.strict;

    marks.InsertCoding(Coding(1, 12, 27));
    marks.UpdateCodingParagraphs();
    EXPECT_EQ(marks.codings[0].row.startPara, 2);
    EXPECT_EQ(marks.codings[0].row.finishPara, 3);
}

// The table a text with empty paragraphs gives: a position on no paragraph
// leaves a coding's paragraph as it was.
TEST(BrowserMarksParagraphs, PositionsOnATextsTable)
{
    CBrowserMarks marks;
    GetParagraphBoundsOfText(QStringLiteral("\rab\r\rcd\r"), marks.paragraphs);
    ASSERT_EQ(marks.paragraphs, QVector<int>({1, 3, 5, 7, 8, 7}));
    struct Case {
        int pos;
        int strict; // ParagraphAt
        int loose;
    } cases[] = {
        {0, 1, 0}, {1, 1, 1}, {3, 1, 1}, {4, 2, 1}, {5, 2, 1}, {7, 2, 2}, {8, 0, 2}, {9, 0, 3},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(marks.ParagraphAt(c.pos, true), c.strict) << c.pos;
        EXPECT_EQ(marks.ParagraphAt(c.pos, false), c.loose) << c.pos;
    }
}

TEST(BrowserMarksMemos, LevelsOnOneLine)
{
    FakeGeometry g = TenCharLines(5);
    CBrowserMarks marks;
    for (int id = 1; id <= 3; ++id) {
        MemoRow m;
        m.id = id;
        m.pos = 10 + id;
        marks.InsertMemo(m);
    }
    for (int id : {4, 6}) {
        MemoRow other;
        other.id = id;
        other.pos = 30 + id;
        marks.InsertMemo(other);
    }
    MemoRow whole;
    whole.id = 5;
    whole.pos = -1;
    EXPECT_EQ(marks.InsertMemo(whole), -1);
    EXPECT_EQ(marks.AssignMemoSlots(g), 2);
    EXPECT_EQ(marks.memos[0].level, 0);
    EXPECT_EQ(marks.memos[1].level, 1);
    EXPECT_EQ(marks.memos[2].level, 2);
    EXPECT_EQ(marks.memos[3].level, 0);
    EXPECT_EQ(marks.memos[4].level, 1);
}

TEST(BrowserMarksFilter, ColourAuthorAndActivation)
{
    CBrowserMarks marks;
    marks.InsertCoding(Coding(1, 0, 5, 0x0000FF));
    marks.InsertCoding(Coding(2, 5, 9, 0xFF0000));
    marks.codings[0].row.author = QStringLiteral("Anna");
    marks.codings[1].row.author = QStringLiteral("Ben");
    auto allActive = [](int) { return true; };

    marks.FilterCodings({}, allActive);
    EXPECT_FALSE(marks.codings[0].visible || marks.codings[1].visible) << "empty list hides all";

    marks.FilterCodings({0x0000FF}, allActive);
    EXPECT_TRUE(marks.codings[0].visible);
    EXPECT_FALSE(marks.codings[1].visible);

    marks.userFilterOn = true;
    marks.filterUser = QStringLiteral("ben");
    marks.FilterCodings({}, allActive);
    EXPECT_FALSE(marks.codings[0].visible);
    EXPECT_TRUE(marks.codings[1].visible);

    marks.userFilterOn = false;
    marks.activatedFilterOn = true;
    marks.FilterCodings({0x0000FF, 0xFF0000}, [](int code) { return code == 2; });
    EXPECT_FALSE(marks.codings[0].visible);
    EXPECT_TRUE(marks.codings[1].visible);
}

TEST(BrowserMarksLinks, LookupAndPageFlags)
{
    CBrowserMarks marks;
    LinkRow a;
    a.id = 1, a.startChar = 5, a.finishChar = 10;
    marks.links.append(LinkMark(a));
    EXPECT_EQ(marks.LinkAt(6, 8), 0);
    EXPECT_EQ(marks.LinkAt(4, 8), -1);
    EXPECT_TRUE(marks.SelectionTouchesLink(0, 5));
    EXPECT_TRUE(marks.SelectionTouchesLink(0, 20));
    EXPECT_FALSE(marks.SelectionTouchesLink(11, 20));

    marks.InsertCoding(Coding(1, 10, 30));
    EXPECT_EQ(marks.GetCodingMarkPageFlags(0, 0, 50), 1 | 2 | 4);
    EXPECT_EQ(marks.GetCodingMarkPageFlags(0, 20, 50), 1 | 4);
    EXPECT_EQ(marks.GetCodingMarkPageFlags(0, 0, 20), 1 | 2);
    EXPECT_EQ(marks.GetCodingMarkPageFlags(0, 30, 50), 0);
    marks.codings[0].visible = 0;
    EXPECT_EQ(marks.GetCodingMarkPageFlags(0, 0, 50), 0);
}
} // namespace
