#pragma once

#include "data/pane_records.h"
#include "platform/color_utils.h"

#include <QList>
#include <QString>
#include <QVector>

#include <cstdint>
#include <functional>

// Flags of the browser's marks.
enum MarkFlag : int {
    MARK_HIGHLIGHTED = 0x1, // drawn highlighted in the stripes column
    MARK_CHANGED = 0x2,     // to be written back
    MARK_DELETED = 0x4,     // removed by an edit; always together with MARK_CHANGED
    MARK_NEW_WORDS = 0x8,   // a kept coding's words may differ from those stored
};

// One coding of the open text with the layout the stripes column draws from.
struct CodingMark
{
    CodingMark() = default;
    explicit CodingMark(const CodingRow &coding) : row(coding) {}

    CodingRow row;
    int startLine = -1;
    int endLine = -1;
    int column = 0; // 1 = nearest the text
    int top = -1;
    int bottom = -1; // -1: not on screen
    int flags = 0;
    COLORREF color = 0x008000;
    int labelLevel = 0; // rows the label is staggered by (labels that would share a row)
    int labelColumn = 0;
    int labelY = 0;
    std::uint8_t visible = 1;
    int highlight = 0; // the code's marker bits 0x8 .. 0x40

    bool IsLive() const { return !(flags & MARK_DELETED); }
    bool IsShown() const { return IsLive() && visible; }
    bool IsDrawn() const { return IsShown() && bottom >= 0; }
};

// One memo anchored in the open text.
struct MemoMark
{
    MemoMark() = default;
    explicit MemoMark(const MemoRow &m) : memo(m) {}

    MemoRow memo;
    int line = -1;
    int y = 0;
    std::int16_t level = 0;
    int flags = 0;
};

// One link whose text is the open text.
struct LinkMark
{
    LinkMark() = default;
    explicit LinkMark(const LinkRow &r) : row(r), lastStart(r.startChar), lastFinish(r.finishChar) {}

    LinkRow row;
    int lastStart = 0; // where the link effect was last applied
    int lastFinish = 0;
    int flags = 0;
    bool IsLive() const { return !(flags & MARK_DELETED); }
};

// What the mark computations need of the editor: its visual lines (a line is
// one laid-out line of a paragraph) and where characters stand on screen. The
// browser's editor implements it; tests use a table of fixed lines.
class CEditorGeometry
{
public:
    virtual ~CEditorGeometry() = default;
    virtual int TextLength() const = 0;
    // Line of a character; positions past the end give the last line.
    virtual int LineFromChar(int position) const = 0;
    virtual int LineCount() const = 0;
    // First character of a line.
    virtual int LineIndex(int line) const = 0;
    // Top of a character's line in the editor's client coordinates.
    virtual int PositionY(int position) const = 0;
    // Just below the text's last line, in client coordinates.
    virtual int TextBottom() const = 0;
    virtual int FirstVisibleLine() const = 0;
    virtual int ClientHeight() const = 0;
    // The first character whose line stands below the client area, or the
    // length + 1 when the text ends on screen. What lies from there on is
    // not asked for: a long text need not be laid out that far.
    virtual int VisibleEnd() const { return TextLength() + 1; }
    // Lays the text out as far as a character, so that its line counts
    // exactly. Geometry that is always complete has nothing to do.
    virtual void LayOutThrough(int) const {}
    // The first character whose line is not counted exactly yet (a long text
    // is laid out step by step), or the length + 1 when every line is.
    virtual int LaidOutEnd() const { return TextLength() + 1; }
};

// The label height of the stripes and the distance of a label's top above its
// stripe's middle.
inline constexpr int STRIPE_LABEL_HEIGHT = 13;

// Stripe column geometry: fills `offsets` with each column's distance from the
// edge the stripes are counted from, then the total width, and returns that
// width. Sets the marks' label levels when names are shown. `labelWidth` gives
// the width of a mark's short code name.
int ComputeStripeColumns(QVector<CodingMark> &marks, int columnCount, bool showNames,
                         const std::function<int(const CodingMark &)> &labelWidth,
                         QVector<int> &offsets);

// One change of the open text as the marks follow it: `length` characters
// typed at `position` (INSERT) or removed there (REMOVE); `length` characters
// there replaced by `added` others (REPLACE: a removal, then the new text in
// its place) or by as many others (OVERWRITE: nothing moves); `length`
// characters moved from `position` so that they start at `target` (MOVE).
struct TextChange
{
    enum Kind : std::uint8_t { INSERT, REMOVE, REPLACE, OVERWRITE, MOVE };
    Kind kind = INSERT;
    int position = 0;
    int length = 0;
    int target = 0; // MOVE
    int added = 0;  // REPLACE
    // Whether the text this change puts in (at `position`, at `target` for a
    // MOVE) comes right after a paragraph mark, and the same for its inverse.
    // A coding that ends with its paragraph mark does not grow by it: the
    // text belongs to the next paragraph.
    bool afterBreak = false;
    bool inverseAfterBreak = false;

    // The change that takes this one back.
    TextChange Inverse() const;
    bool operator==(const TextChange &) const = default;
};

// A coding of the open text kept for the undo of the action that replaced
// it: the edit moves it by the rules of the codings, so that the undo gives
// it back on its words. Never drawn.
struct KeptMark {
    KeptMark() = default;
    explicit KeptMark(const KeptCodingPlace &p) : place(p) {}

    KeptCodingPlace place;
    int flags = 0;
    bool IsLive() const { return !(flags & MARK_DELETED); }
};

// Where a mark stands: a coding's or link's range, a memo's anchor (start and
// finish both), and whether an edit removed it.
struct MarkPlace
{
    int start = 0;
    int finish = 0;
    bool deleted = false;
    bool operator==(const MarkPlace &) const = default;
};

// A kept coding's id in the edit history is its index among the kept marks.
enum MarkKind : int { MARK_CODING = 10, MARK_MEMO = 11, MARK_LINK = 12, MARK_KEPT = 110 };

// A mark that a change moved in a way its inverse cannot take back by rule
// (a range cut, a coding deleted): where it stood before and after.
struct MarkEntry
{
    int kind = 0;
    int id = 0;
    MarkPlace before;
    MarkPlace after;
};

// What a change did, for the relayout that follows.
struct EditOutcome
{
    bool codings = false;   // a coding moved or was flagged
    bool links = false;     // a link moved or was flagged
    bool memos = false;     // a memo moved or was flagged
    bool reordered = false; // the arrays were sorted again
    EditOutcome &operator|=(const EditOutcome &o)
    {
        codings |= o.codings;
        links |= o.links;
        memos |= o.memos;
        reordered |= o.reordered;
        return *this;
    }
};

// The marks of the open text and every computation over them that needs no
// window: lines, stripe columns, stripe and label placement, paragraphs,
// memo rows, links, filters, edit tracking and the write-back walks.
class CBrowserMarks
{
public:
    QVector<CodingMark> codings; // ascending StartChar
    QVector<MemoMark> memos;     // ascending Pos
    QVector<LinkMark> links;     // in the order added
    QVector<KeptMark> kept;      // only while editing; in the order added
    QVector<int> paragraphs;     // start, end per paragraph, ascending
    QVector<int> paragraphY;     // top, bottom per paragraph
    int stripeColumnCount = 0;
    int firstVisibleParagraph = 0; // even indexes into paragraphY
    int lastVisibleParagraph = -1;

    // Coding filter settings.
    bool userFilterOn = false;
    QString filterUser;
    bool activatedFilterOn = false;

    void Clear();

    // Inserts after every mark with the same or a smaller StartChar.
    int InsertCoding(const CodingMark &mark);
    // Memos with a negative Pos are not anchored: -1.
    int InsertMemo(const MemoRow &memo);
    // `hint`: where the mark stood last (taken when it still stands there).
    int FindCoding(int id, int hint = -1) const;
    int FindMemo(int id) const;
    int FindLink(int id) const;

    // Lines of the shown marks; true when one changed.
    bool UpdateCodingLines(const CEditorGeometry &editor);
    // Stripe columns of the shown marks (overlapping line ranges never share
    // one); returns the largest column and resets the label levels.
    int AssignStripeColumns();
    // Visibility of one mark; `isCodeActivated` answers for a code id
    // (true when the code is activated or its row is unknown).
    bool FilterCoding(int index, const QList<int> &colorFilter,
                      const std::function<bool(int)> &isCodeActivated);
    void FilterCodings(const QList<int> &colorFilter,
                       const std::function<bool(int)> &isCodeActivated);
    // A long text is laid out step by step from its start. Lays out what
    // shows (up to `visibleEnd`) and every line of a shown stripe that
    // reaches into it, so that their lines count exactly; lines further down
    // are counted roughly until the layout gets there.
    void LayOutShown(const CEditorGeometry &editor, int visibleEnd) const;
    // Stripe extents and label rows from the editor's current view.
    void PlaceStripes(const CEditorGeometry &editor);
    void SpreadStripeLabels(int first, int last);
    void PushLabelsDown(int except, int first, int last, int y, int height);
    // Paragraphs of the shown marks (all live ones with `all`).
    void UpdateCodingParagraphs(bool all = false);
    // The paragraphs a coding's range is numbered with (GetRangeParagraphs).
    void RangeParagraphs(int start, int finish, int &startPara, int &finishPara) const;

    // 1-based paragraph of a position; 0 when none.
    int ParagraphAt(int position, bool strict) const;
    int GetParagraphCount() const { return int(paragraphs.size() / 2); }
    int GetParagraphStart(int k) const;
    void UpdateParagraphPixels(const CEditorGeometry &editor);

    // Memo lines and levels; returns the largest level of the memos whose
    // lines are known (-1 without such memos): further down a text that is
    // still being laid out, a paragraph counts as one line.
    int AssignMemoSlots(const CEditorGeometry &editor);
    void PlaceMemoMarks(const CEditorGeometry &editor);

    // Links.
    int LinkAt(int from, int to) const;
    bool SelectionTouchesLink(int start, int end) const;
    int SaveLinkPositions();

    // Printing.
    int GetCodingMarkPageFlags(int index, int from, int to) const;
    bool IsMemoMarkInRange(int index, int from, int to) const;

    // Edit tracking. Applies one change to every mark and flags what it
    // moved. A mark listed in `restore` that still stands where that entry
    // left it goes back to the entry's `before` instead of following the rule
    // (undo and redo put such marks back exactly); every mark the rule moves
    // beyond what the inverse change could take back is added to `lossy`.
    EditOutcome ApplyChange(const TextChange &change, const QVector<MarkEntry> *restore = nullptr,
                            QVector<MarkEntry> *lossy = nullptr);

    // Kept codings: those of the text, as stored, when editing begins; and
    // one of its codings kept while editing, from where the edit has its
    // mark: its index among the kept marks, or -1 without a live mark.
    void SetKept(const QList<KeptCodingPlace> &places);
    int KeepCoding(int action, int codingId);
    // The kept codings the edit moved or removed, paragraphs filled and
    // `newWords` told; the kept marks are gone afterwards.
    QList<KeptCodingPlace> TakeMovedKept();

    // Write-back walks: each flagged mark is handed out once per reset; a
    // deleted one leaves its array.
    bool NextChangedCoding(bool reset, CodingRow &row, bool &deleted);
    bool NextChangedMemo(bool reset, MemoRow &row, bool &deleted);
    bool NextChangedLink(bool reset, LinkRow &row, bool &deleted);
    // Whether a live mark waits to be written.
    bool HasChanges() const;
    // The text was stored with its marks where they stand and editing goes
    // on: the live marks no longer wait; those whose words are gone wait on
    // for the end of editing.
    void MarkStored();

private:
    bool SortByPosition();

    int m_codingCursor = 0;
    int m_memoCursor = 0;
    int m_linkCursor = 0;
};
