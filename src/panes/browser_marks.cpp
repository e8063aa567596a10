#include "panes/browser_marks.h"

#include "platform/text_utils.h"

#include <QHash>

#include <algorithm>
#include <climits>

namespace
{
// Label spreading only moves labels down; this bounds the passes for
// pathological inputs without ever stopping a real layout early.
constexpr int MAX_SPREAD_PASSES = 10000;

bool LinesOverlap(const CodingMark &a, const CodingMark &b)
{
    return (a.startLine >= b.startLine && a.startLine <= b.endLine) ||
           (a.endLine >= b.startLine && a.endLine <= b.endLine);
}

bool Overlap(const CodingMark &a, const CodingMark &b)
{
    return LinesOverlap(a, b);
}

} // namespace

int ComputeStripeColumns(QVector<CodingMark> &marks, int columnCount, bool showNames,
                         const std::function<int(const CodingMark &)> &labelWidth,
                         QVector<int> &offsets)
{
    offsets.clear();
    if (marks.isEmpty())
        return 9;
    const int n = std::max(columnCount, 0);
    if (!showNames) {
        for (int c = 1; c <= n; ++c)
            offsets.append(4 + 9 * (c - 1));
        offsets.append(9 * n);
        return offsets.last();
    }

    // Labels whose stripes have the same middle would share a row: stagger
    // them 1, -1, 2, -2 ... rows from the outermost column inwards. Only marks
    // with the same middle meet, so they are grouped by it; within a group
    // the order is the same as over the whole array.
    QHash<qint64, QVector<int>> byMiddle;
    QVector<int> order;
    for (int k = 0; k < marks.size(); ++k) {
        const CodingMark &m = marks[k];
        if (!m.IsShown() || m.column < 1 || m.column > n)
            continue;
        // Twice the middle is a whole number.
        byMiddle[qint64(m.endLine) + m.startLine].append(k);
        order.append(k);
    }
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return marks[a].column > marks[b].column; });
    for (int jIndex : std::as_const(order)) {
        const CodingMark &j = marks[jIndex];
        for (int lIndex : std::as_const(byMiddle[qint64(j.endLine) + j.startLine])) {
            CodingMark &l = marks[lIndex];
            if (l.column >= j.column)
                continue;
            if (j.labelLevel == 0)
                l.labelLevel = 1;
            else if (j.labelLevel > 0)
                l.labelLevel = -j.labelLevel;
            else
                l.labelLevel = -j.labelLevel + 1;
        }
    }

    QVector<int> widths(n + 1, 0);
    for (const CodingMark &m : std::as_const(marks)) {
        if (!m.IsShown() || m.column < 1 || m.column > n)
            continue;
        widths[m.column] = std::max(widths[m.column], labelWidth(m) + 3 * m.column);
    }
    int d = 0;
    int widest = 0;
    for (int c = 1; c <= n; ++c) {
        offsets.append(d + 4);
        widest = std::max(widest, widths[c]);
        d += 9;
        if (c == n)
            d += widest;
    }
    offsets.append(d);
    return d;
}

void CBrowserMarks::Clear()
{
    codings.clear();
    memos.clear();
    links.clear();
    kept.clear();
    paragraphs.clear();
    paragraphY.clear();
    stripeColumnCount = 0;
    firstVisibleParagraph = 0;
    lastVisibleParagraph = -1;
    m_codingCursor = m_memoCursor = m_linkCursor = 0;
}

int CBrowserMarks::InsertCoding(const CodingMark &mark)
{
    // Marks with the same StartChar keep their order of arrival.
    auto it = std::upper_bound(codings.begin(), codings.end(), mark.row.startChar,
                               [](int start, const CodingMark &m) {
                                   return start < m.row.startChar;
                               });
    const int index = int(it - codings.begin());
    codings.insert(index, mark);
    return index;
}

int CBrowserMarks::InsertMemo(const MemoRow &memo)
{
    if (memo.pos < 0)
        return -1;
    int index = 0;
    while (index < memos.size() && memos[index].memo.pos <= memo.pos)
        ++index;
    memos.insert(index, MemoMark(memo));
    return index;
}

int CBrowserMarks::FindCoding(int id, int hint) const
{
    if (hint >= 0 && hint < codings.size() && codings[hint].row.id == id)
        return hint;
    for (int i = 0; i < codings.size(); ++i)
        if (codings[i].row.id == id)
            return i;
    return -1;
}

int CBrowserMarks::FindMemo(int id) const
{
    for (int i = 0; i < memos.size(); ++i)
        if (memos[i].memo.id == id)
            return i;
    return -1;
}

int CBrowserMarks::FindLink(int id) const
{
    for (int i = 0; i < links.size(); ++i)
        if (links[i].row.id == id)
            return i;
    return -1;
}

bool CBrowserMarks::UpdateCodingLines(const CEditorGeometry &editor)
{
    bool changed = false;
    for (CodingMark &m : codings) {
        if (!m.IsShown())
            continue;
        const int start = editor.LineFromChar(m.row.startChar);
        const int end = std::max(start, editor.LineFromChar(m.row.finishChar - 1));
        if (start != m.startLine || end != m.endLine)
            changed = true;
        m.startLine = start;
        m.endLine = end;
    }
    return changed;
}

int CBrowserMarks::AssignStripeColumns()
{
    // Only shown marks take part. They are in StartChar order, so their start
    // lines never decrease: the marks whose lines can overlap a mark's lie in
    // one stretch, found by two binary searches. Scanning just that stretch
    // in array order gives the same columns as scanning every pair.
    QVector<int> shown;
    shown.reserve(codings.size());
    for (int i = 0; i < codings.size(); ++i)
        if (codings[i].IsShown())
            shown.append(i);
    const int count = int(shown.size());
    QVector<int> startLines(count), maxEnd(count);
    for (int k = 0; k < count; ++k) {
        const CodingMark &m = codings[shown[k]];
        startLines[k] = m.startLine;
        maxEnd[k] = std::max(k > 0 ? maxEnd[k - 1] : m.endLine, m.endLine);
    }
    // Lines not yet in step with the order (a mark whose lines were not
    // updated) fall back to scanning every pair.
    const bool sorted = std::is_sorted(startLines.begin(), startLines.end());
    // First and one past the last shown mark that can overlap mark k.
    auto stretch = [&](int k) {
        if (!sorted)
            return std::pair{0, count};
        const CodingMark &m = codings[shown[k]];
        const int lo = int(std::lower_bound(maxEnd.begin(), maxEnd.end(), m.startLine) -
                           maxEnd.begin());
        const int hi = int(std::upper_bound(startLines.begin(), startLines.end(), m.endLine) -
                           startLines.begin());
        return std::pair{lo, hi};
    };

    int largest = 0;
    for (int k = 0; k < count; ++k) {
        CodingMark &mj = codings[shown[k]];
        mj.column = 1;
        mj.labelLevel = 0;
        const auto [lo, hi] = stretch(k);
        for (int q = lo; q < std::min(hi, k); ++q) {
            const CodingMark &ml = codings[shown[q]];
            if (ml.column == mj.column && Overlap(mj, ml))
                mj.column = ml.column + 1;
        }
        largest = std::max(largest, mj.column);
    }
    // Pairs met out of order can still share a column (one mark's lines
    // holding another's): push until no overlapping pair does.
    bool changed = true;
    while (changed) {
        changed = false;
        for (int k = 0; k < count; ++k) {
            CodingMark &mj = codings[shown[k]];
            const auto [lo, hi] = stretch(k);
            for (int q = lo; q < hi; ++q) {
                if (q == k)
                    continue;
                const CodingMark &ml = codings[shown[q]];
                if (ml.column == mj.column && Overlap(mj, ml)) {
                    mj.column = ml.column + 1;
                    largest = std::max(largest, mj.column);
                    changed = true;
                }
            }
        }
    }
    stripeColumnCount = largest;
    return largest;
}

bool CBrowserMarks::FilterCoding(int index, const QList<int> &colorFilter,
                                 const std::function<bool(int)> &isCodeActivated)
{
    if (index < 0 || index >= codings.size())
        return false;
    CodingMark &m = codings[index];
    if (!m.IsLive())
        return false;
    m.visible = 1;
    if (userFilterOn) {
        if (m.row.author.compare(filterUser, Qt::CaseInsensitive) != 0)
            m.visible = 0;
    } else if (!colorFilter.contains(int(m.color))) {
        m.visible = 0;
    } else if (activatedFilterOn && isCodeActivated && !isCodeActivated(m.row.codeId)) {
        m.visible = 0;
    }
    return m.visible != 0;
}

void CBrowserMarks::FilterCodings(const QList<int> &colorFilter,
                                  const std::function<bool(int)> &isCodeActivated)
{
    for (int i = 0; i < codings.size(); ++i)
        FilterCoding(i, colorFilter, isCodeActivated);
}

void CBrowserMarks::LayOutShown(const CEditorGeometry &editor, int visibleEnd) const
{
    int through = -1;
    for (const CodingMark &m : codings) {
        if (m.row.startChar >= visibleEnd)
            break;
        if (m.IsShown())
            through = std::max(through, m.row.finishChar - 1);
    }
    if (through >= visibleEnd)
        editor.LayOutThrough(through);
}

void CBrowserMarks::PlaceStripes(const CEditorGeometry &editor)
{
    for (CodingMark &m : codings) {
        m.bottom = -1;
        m.labelY = 0;
    }
    const int firstChar = editor.LineIndex(editor.FirstVisibleLine());
    const int visibleEnd = editor.VisibleEnd();
    // The lines of the marks' ends are counted after the layout got there:
    // the lines the marks were given may predate the layout of a long text.
    LayOutShown(editor, visibleEnd);
    const int height = editor.ClientHeight();
    int first = 0;
    int last = int(codings.size()) - 1;
    bool firstSeen = false;
    for (int k = 0; k < codings.size(); ++k) {
        CodingMark &m = codings[k];
        if (!m.IsShown())
            continue;
        const bool before = m.row.startChar < firstChar && m.row.finishChar < firstChar;
        if (before)
            continue; // above the screen
        const int y = m.row.startChar < visibleEnd ? editor.PositionY(m.row.startChar) : height + 1;
        if (y > height) {
            // Marks are in StartChar order: every later one is below too.
            last = k - 1;
            break;
        }
        if (!firstSeen) {
            first = k;
            firstSeen = true;
        }
        m.top = y + 1;
        const int endChar = std::max(m.row.startChar, m.row.finishChar - 1);
        const int endLine =
            std::max(editor.LineFromChar(m.row.startChar), editor.LineFromChar(endChar));
        if (endLine >= editor.LineCount() - 1)
            m.bottom = editor.PositionY(editor.LineIndex(endLine)) + 14;
        else
            m.bottom = editor.PositionY(editor.LineIndex(endLine + 1)) - 2;
        m.labelY = m.labelLevel * STRIPE_LABEL_HEIGHT + (m.bottom - m.top) / 2 + m.top - 7;
    }
    SpreadStripeLabels(first, last);
}

void CBrowserMarks::SpreadStripeLabels(int first, int last)
{
    first = std::max(first, 0);
    last = std::min(last, int(codings.size()) - 1);
    constexpr int h = STRIPE_LABEL_HEIGHT;
    bool changed = true;
    for (int pass = 0; changed && pass < MAX_SPREAD_PASSES; ++pass) {
        changed = false;
        for (int i = first; i <= last; ++i) {
            if (!codings[i].IsDrawn())
                continue;
            for (int l = i + 1; l <= last; ++l) {
                const CodingMark &ml = codings[l];
                if (!ml.IsLive() || ml.bottom < 0)
                    continue;
                const int yi = codings[i].labelY;
                const int yl = ml.labelY;
                if (yl < yi && yi < yl + h) {
                    codings[i].labelY = yl + h;
                    PushLabelsDown(i, first, last, yl + h, h);
                    changed = true;
                } else if ((yi < yl && yl < yi + h) || yl == yi) {
                    codings[l].labelY = yi + h;
                    PushLabelsDown(l, first, last, yi + h, h);
                    changed = true;
                }
            }
        }
    }
    // A label is written beyond the outermost stripe its row would cross.
    for (int i = first; i <= last; ++i) {
        CodingMark &mi = codings[i];
        if (!mi.IsLive() || mi.bottom < 0)
            continue;
        mi.labelColumn = 1;
        for (int j = first; j <= last; ++j) {
            const CodingMark &mj = codings[j];
            if (!mj.IsDrawn())
                continue;
            if (mi.labelColumn < mj.column && mi.labelY + h >= mj.top && mi.labelY <= mj.bottom)
                mi.labelColumn = mj.column;
        }
    }
}

void CBrowserMarks::PushLabelsDown(int except, int first, int last, int y, int height)
{
    // Iterative form of the chain: each pushed label pushes the ones in its
    // new band. Bands move strictly down, so the chain ends.
    QVector<std::pair<int, int>> work{{except, y}};
    int guard = 0;
    while (!work.isEmpty() && guard++ < MAX_SPREAD_PASSES) {
        const auto [skip, top] = work.takeLast();
        for (int i = first; i <= last; ++i) {
            CodingMark &m = codings[i];
            if (i == skip || !m.IsDrawn())
                continue;
            if (m.labelY >= top && m.labelY <= top + height) {
                m.labelY = top + height;
                work.append({i, top + height});
            }
        }
    }
}

void CBrowserMarks::UpdateCodingParagraphs(bool all)
{
    for (CodingMark &m : codings) {
        if (!m.IsLive() || (!all && !m.visible))
            continue;
        RangeParagraphs(m.row.startChar, m.row.finishChar, m.row.startPara, m.row.finishPara);
    }
}

void CBrowserMarks::RangeParagraphs(int start, int finish, int &startPara, int &finishPara) const
{
    GetRangeParagraphs(start, finish, paragraphs, startPara, finishPara);
}

int CBrowserMarks::ParagraphAt(int position, bool strict) const
{
    return GetParagraphNumber(position, strict, paragraphs);
}

int CBrowserMarks::GetParagraphStart(int k) const
{
    if (k < 0 || k >= GetParagraphCount())
        return -1;
    return paragraphs[2 * k];
}

void CBrowserMarks::UpdateParagraphPixels(const CEditorGeometry &editor)
{
    paragraphY.resize(paragraphs.size());
    std::fill(paragraphY.begin(), paragraphY.end(), 0);
    const int f = editor.LineIndex(editor.FirstVisibleLine());
    const int height = editor.ClientHeight();
    const int length = editor.TextLength();
    firstVisibleParagraph = 0;
    lastVisibleParagraph = -1;
    bool firstSeen = false;
    for (int k = 0; k < GetParagraphCount(); ++k) {
        const int start = paragraphs[2 * k];
        const int end = paragraphs[2 * k + 1];
        if (end < f)
            continue;
        const int top = editor.PositionY(start);
        paragraphY[2 * k] = top;
        if (top > height) {
            lastVisibleParagraph = 2 * k - 2;
            break;
        }
        paragraphY[2 * k + 1] =
            (end + 1 < length ? editor.PositionY(end + 1) : editor.TextBottom()) - 1;
        lastVisibleParagraph = 2 * k;
        if (!firstSeen) {
            firstVisibleParagraph = 2 * k;
            firstSeen = true;
        }
    }
}

int CBrowserMarks::AssignMemoSlots(const CEditorGeometry &editor)
{
    // The memos of one line stand side by side in their order: a memo's
    // level is the number of memos before it on its line. Counted per line,
    // so a long list of memos costs no more than its length.
    int largest = -1;
    const int known = editor.LaidOutEnd();
    QHash<int, int> onLine;
    onLine.reserve(memos.size());
    for (MemoMark &m : memos) {
        m.line = editor.LineFromChar(m.memo.pos);
        int &count = onLine[m.line];
        m.level = std::int16_t(count++);
        if (m.memo.pos < known)
            largest = std::max(largest, int(m.level));
    }
    return largest;
}

void CBrowserMarks::PlaceMemoMarks(const CEditorGeometry &editor)
{
    // A memo further down is only known to be below the client area: its
    // place would need the text laid out down to it.
    const int visibleEnd = editor.VisibleEnd();
    const int below = editor.ClientHeight() + 1;
    for (MemoMark &m : memos)
        m.y = m.memo.pos < visibleEnd ? editor.PositionY(m.memo.pos) : below;
}

int CBrowserMarks::LinkAt(int from, int to) const
{
    for (int i = 0; i < links.size(); ++i)
        if (links[i].row.startChar <= from && links[i].row.finishChar >= to)
            return i;
    return -1;
}

bool CBrowserMarks::SelectionTouchesLink(int start, int end) const
{
    for (const LinkMark &l : links) {
        const int s = l.row.startChar, f = l.row.finishChar;
        if ((start >= s && start <= f) || (end >= s && end <= f) || (start <= s && end >= f))
            return true;
    }
    return false;
}

int CBrowserMarks::SaveLinkPositions()
{
    int count = 0;
    for (LinkMark &l : links) {
        if (l.IsLive() && (l.flags & MARK_CHANGED)) {
            l.lastStart = l.row.startChar;
            l.lastFinish = l.row.finishChar;
            ++count;
        }
    }
    return count;
}

int CBrowserMarks::GetCodingMarkPageFlags(int index, int from, int to) const
{
    if (index < 0 || index >= codings.size())
        return 0;
    const CodingMark &m = codings[index];
    if (!m.IsShown() || m.row.finishChar <= from || m.row.startChar >= to)
        return 0;
    int flags = 1;
    if (m.row.startChar >= from)
        flags |= 2;
    if (m.row.finishChar <= to)
        flags |= 4;
    return flags;
}

bool CBrowserMarks::IsMemoMarkInRange(int index, int from, int to) const
{
    if (index < 0 || index >= memos.size())
        return false;
    const int p = memos[index].memo.pos;
    return p >= from && p <= to;
}

// ---------------------------------------------------------------------------
// Edit tracking

TextChange TextChange::Inverse() const
{
    TextChange back = *this;
    std::swap(back.afterBreak, back.inverseAfterBreak);
    switch (kind) {
    case INSERT:
        back.kind = REMOVE;
        break;
    case REMOVE:
        back.kind = INSERT;
        break;
    case REPLACE:
        std::swap(back.length, back.added);
        break;
    case OVERWRITE:
        break;
    case MOVE:
        std::swap(back.position, back.target);
        break;
    }
    return back;
}

namespace
{
// A range where `n` characters at `o` were removed. The first matching row
// applies: inside (deleted), starts inside, ends inside, covers, before,
// after. `touched` tells whether the removal reached the range.
MarkPlace RemoveFromRange(MarkPlace p, int o, int n, bool &touched)
{
    const int g = o + n;
    int &s = p.start;
    int &f = p.finish;
    touched = true;
    if (s >= o && f <= g) {
        p.deleted = true;
    } else if (o <= s && s <= g && f > g) {
        s = o;
        f -= n;
    } else if (o <= f && f <= g && s < o) {
        f = o;
    } else if (s <= o && f >= g) {
        f -= n;
    } else if (s <= g) {
        touched = false;
    } else {
        s -= n;
        f -= n;
    }
    return p;
}

// A range where `n` characters came in at `at`: a range that starts there
// moves; one that ends there grows only when `growAtEnd` is set.
MarkPlace InsertIntoRange(MarkPlace p, int at, int n, bool growAtEnd, bool &touched)
{
    touched = true;
    if (p.start >= at) {
        p.start += n;
        p.finish += n;
    } else if (at < p.finish || (growAtEnd && at == p.finish)) {
        p.finish += n;
    } else {
        touched = false;
    }
    return p;
}

// A memo's anchor: inside a removed range it goes to the range's start; text
// typed at the anchor comes before it.
int RemoveFromAnchor(int pos, int o, int n, bool &touched)
{
    touched = true;
    if (o < pos && pos < o + n)
        return o;
    if (pos == o)
        return pos;
    if (pos >= o + n)
        return pos - n;
    touched = false;
    return pos;
}

int InsertAtAnchor(int pos, int at, int n, bool &touched)
{
    touched = pos >= at;
    return touched ? pos + n : pos;
}

// Where a mark goes with one change. Codings grow with text typed at their
// end (unless that end is their paragraph mark) and are deleted when nothing of them is left; links grow only with
// text typed inside them. A deleted mark stays where it was deleted, so that
// taking the edit back finds it there.
MarkPlace Follow(int kind, MarkPlace p, const TextChange &c, bool &touched)
{
    touched = false;
    if (p.deleted || c.length <= 0)
        return p;
    const int n = c.length;
    if (kind == MARK_MEMO) {
        int pos = p.start;
        switch (c.kind) {
        case TextChange::INSERT:
            pos = InsertAtAnchor(pos, c.position, n, touched);
            break;
        case TextChange::REMOVE:
            pos = RemoveFromAnchor(pos, c.position, n, touched);
            break;
        case TextChange::REPLACE:
            if (pos == c.position) {
                // At the first replaced character: the new text takes its
                // place, the memo stays before it.
                touched = true;
            } else {
                bool removed = false;
                pos = RemoveFromAnchor(pos, c.position, n, removed);
                pos = InsertAtAnchor(pos, c.position, c.added, touched);
                touched |= removed;
            }
            break;
        case TextChange::OVERWRITE:
            break;
        case TextChange::MOVE:
            if (c.position <= pos && pos < c.position + n) {
                // Anchored at a moved character: it goes with it.
                pos += c.target - c.position;
                touched = true;
            } else {
                bool removed = false;
                pos = RemoveFromAnchor(pos, c.position, n, removed);
                pos = InsertAtAnchor(pos, c.target, n, touched);
                touched |= removed;
            }
            break;
        }
        return {pos, pos, false};
    }
    const bool coding = kind == MARK_CODING || kind == MARK_KEPT;
    // A coding grows by text typed at its end, unless its last character is
    // a paragraph mark: text typed there starts the next paragraph.
    const bool growAtEnd = coding && !c.afterBreak;
    auto remove = [&](MarkPlace q, bool &t) {
        q = RemoveFromRange(q, c.position, n, t);
        if (coding && !q.deleted && q.start >= q.finish)
            q.deleted = true;
        return q;
    };
    switch (c.kind) {
    case TextChange::INSERT:
        return InsertIntoRange(p, c.position, n, growAtEnd, touched);
    case TextChange::REMOVE:
        return remove(p, touched);
    case TextChange::REPLACE: {
        // A mark that held the first replaced character holds the text
        // typed in its place, even when nothing else of it is left; any
        // other mark sees a removal and then text typed there.
        const bool held = p.start <= c.position && c.position < p.finish;
        MarkPlace q = remove(p, touched);
        if (held) {
            if (q.deleted)
                q = {c.position, c.position, false};
            q.finish += c.added;
            touched = true;
        } else if (!q.deleted) {
            bool inserted = false;
            q = InsertIntoRange(q, c.position, c.added, growAtEnd, inserted);
            touched |= inserted;
        }
        return q;
    }
    case TextChange::OVERWRITE: {
        // The same place took new characters: nothing moves, what touches
        // them is written again.
        const int cs = c.position, ce = c.position + n;
        const int s = p.start, f = p.finish;
        touched = (f >= cs && f <= ce - 1) || (s >= cs + 1 && s <= ce) || (s <= cs && f >= ce);
        return p;
    }
    case TextChange::MOVE:
        if (c.position <= p.start && p.finish <= c.position + n && p.start < p.finish) {
            // All its words moved: it goes with them.
            const int shift = c.target - c.position;
            touched = shift != 0;
            return {p.start + shift, p.finish + shift, false};
        } else {
            bool removed = false;
            MarkPlace q = remove(p, removed);
            if (!q.deleted)
                q = InsertIntoRange(q, c.target, n, growAtEnd, touched);
            touched |= removed;
            return q;
        }
    }
    return p;
}

// Whether a change can alter the words of a range, rather than only move
// it or pass it by (a range wholly moved keeps its words). Errs towards yes.
bool ReachesInto(const TextChange &c, int start, int finish)
{
    const auto overlaps = [&](int from, int to) { return from < finish && to > start; };
    // Typed at its end, a coding grows (not after its own paragraph mark).
    const auto typedIn = [&](int at) {
        return at > start && (at < finish || (at == finish && !c.afterBreak));
    };
    switch (c.kind) {
    case TextChange::INSERT:
        return typedIn(c.position);
    case TextChange::REMOVE:
    case TextChange::OVERWRITE:
        return overlaps(c.position, c.position + c.length);
    case TextChange::REPLACE:
        return overlaps(c.position, c.position + c.length) || typedIn(c.position);
    case TextChange::MOVE:
        if (c.position <= start && finish <= c.position + c.length)
            return false;
        return finish > std::min(c.position, c.target) &&
               start < std::max(c.position, c.target) + c.length;
    }
    return true;
}

qint64 MarkKey(int kind, int id)
{
    return (qint64(kind) << 32) | quint32(id);
}

} // namespace

EditOutcome CBrowserMarks::ApplyChange(const TextChange &change, const QVector<MarkEntry> *restore,
                                       QVector<MarkEntry> *lossy)
{
    EditOutcome outcome;
    QHash<qint64, const MarkEntry *> entries;
    if (restore) {
        entries.reserve(restore->size());
        for (const MarkEntry &e : *restore)
            entries.insert(MarkKey(e.kind, e.id), &e);
    }
    const TextChange inverse = change.Inverse();
    // One mark: back to where the entry had it, or on by the rule. True
    // when the mark is to be written again.
    auto follow = [&](int kind, int id, MarkPlace &place) {
        if (!entries.isEmpty()) {
            const auto it = entries.constFind(MarkKey(kind, id));
            if (it != entries.constEnd() && (*it)->after == place) {
                place = (*it)->before;
                return true;
            }
        }
        bool touched = false;
        const MarkPlace moved = Follow(kind, place, change, touched);
        if (lossy) {
            bool back = false;
            if (Follow(kind, moved, inverse, back) != place)
                lossy->append({kind, id, place, moved});
        }
        place = moved;
        return touched;
    };

    // Codings, links and kept codings: a range with flags; true when it
    // moved or was flagged.
    const auto followRange = [&](int kind, int id, int &start, int &finish, int &flags) {
        MarkPlace place{start, finish, (flags & MARK_DELETED) != 0};
        if (!follow(kind, id, place))
            return false;
        start = place.start;
        finish = place.finish;
        flags = (flags & ~MARK_DELETED) | MARK_CHANGED | (place.deleted ? MARK_DELETED : 0);
        return true;
    };
    for (CodingMark &m : codings)
        outcome.codings |=
            followRange(MARK_CODING, m.row.id, m.row.startChar, m.row.finishChar, m.flags);
    for (LinkMark &l : links)
        outcome.links |=
            followRange(MARK_LINK, l.row.id, l.row.startChar, l.row.finishChar, l.flags);
    // Never drawn: nothing to lay out again. Their rich text is made anew at
    // the write-back only where their words may have changed.
    for (int i = 0; i < kept.size(); ++i) {
        KeptCodingPlace &k = kept[i].place;
        const bool reaches = ReachesInto(change, k.startChar, k.finishChar);
        if (followRange(MARK_KEPT, i, k.startChar, k.finishChar, kept[i].flags) && reaches)
            kept[i].flags |= MARK_NEW_WORDS;
    }
    for (MemoMark &m : memos) {
        MarkPlace place{m.memo.pos, m.memo.pos, false};
        if (!follow(MARK_MEMO, m.memo.id, place))
            continue;
        m.memo.pos = place.start;
        m.flags |= MARK_CHANGED;
        outcome.memos = true;
    }
    if (outcome.codings || outcome.memos)
        outcome.reordered = SortByPosition();
    return outcome;
}

bool CBrowserMarks::SortByPosition()
{
    // Only live marks need the order (the layout skips deleted ones); a
    // deleted mark keeps the place it was deleted at.
    const bool codingsSorted = [this] {
        int last = INT_MIN;
        for (const CodingMark &m : std::as_const(codings)) {
            if (!m.IsLive())
                continue;
            if (m.row.startChar < last)
                return false;
            last = m.row.startChar;
        }
        return true;
    }();
    bool sorted = false;
    if (!codingsSorted) {
        std::stable_sort(codings.begin(), codings.end(), [](const CodingMark &a, const CodingMark &b) {
            return a.row.startChar < b.row.startChar;
        });
        sorted = true;
    }
    const auto byPos = [](const MemoMark &a, const MemoMark &b) { return a.memo.pos < b.memo.pos; };
    if (!std::is_sorted(memos.cbegin(), memos.cend(), byPos)) {
        std::stable_sort(memos.begin(), memos.end(), byPos);
        sorted = true;
    }
    return sorted;
}

// ---------------------------------------------------------------------------
// Kept codings

void CBrowserMarks::SetKept(const QList<KeptCodingPlace> &places)
{
    kept.clear();
    kept.reserve(places.size());
    for (const KeptCodingPlace &place : places)
        kept.append(KeptMark(place));
}

int CBrowserMarks::KeepCoding(int action, int codingId)
{
    const int at = FindCoding(codingId);
    if (at < 0 || !codings[at].IsLive())
        return -1;
    const CodingRow &row = codings[at].row;
    KeptCodingPlace place;
    place.action = action;
    place.codingId = codingId;
    place.startChar = row.startChar;
    place.finishChar = row.finishChar;
    place.startPara = row.startPara;
    place.finishPara = row.finishPara;
    KeptMark mark(place);
    // What was kept is the coding as stored, from before the edit.
    mark.flags = MARK_CHANGED | MARK_NEW_WORDS;
    kept.append(mark);
    return int(kept.size() - 1);
}

QList<KeptCodingPlace> CBrowserMarks::TakeMovedKept()
{
    QList<KeptCodingPlace> moved;
    for (KeptMark &k : kept) {
        if (!(k.flags & MARK_CHANGED))
            continue;
        k.place.deleted = !k.IsLive();
        k.place.newWords = !k.place.deleted && (k.flags & MARK_NEW_WORDS);
        if (!k.place.deleted)
            RangeParagraphs(k.place.startChar, k.place.finishChar, k.place.startPara,
                            k.place.finishPara);
        moved.append(k.place);
    }
    kept.clear();
    return moved;
}

// ---------------------------------------------------------------------------
// Write-back

bool CBrowserMarks::NextChangedCoding(bool reset, CodingRow &row, bool &deleted)
{
    if (reset)
        m_codingCursor = 0;
    while (m_codingCursor < codings.size()) {
        CodingMark &m = codings[m_codingCursor];
        if (!(m.flags & MARK_CHANGED)) {
            ++m_codingCursor;
            continue;
        }
        row = m.row;
        if (m.flags & MARK_DELETED) {
            deleted = true;
            codings.remove(m_codingCursor);
            return true;
        }
        m.flags &= ~MARK_CHANGED;
        deleted = false;
        ++m_codingCursor;
        return true;
    }
    return false;
}

bool CBrowserMarks::NextChangedMemo(bool reset, MemoRow &row, bool &deleted)
{
    if (reset)
        m_memoCursor = 0;
    while (m_memoCursor < memos.size()) {
        MemoMark &m = memos[m_memoCursor];
        if (!(m.flags & MARK_CHANGED)) {
            ++m_memoCursor;
            continue;
        }
        row = m.memo;
        if (m.flags & MARK_DELETED) {
            deleted = true;
            memos.remove(m_memoCursor);
            return true;
        }
        m.flags &= ~MARK_CHANGED;
        deleted = false;
        ++m_memoCursor;
        return true;
    }
    return false;
}

bool CBrowserMarks::NextChangedLink(bool reset, LinkRow &row, bool &deleted)
{
    if (reset)
        m_linkCursor = 0;
    while (m_linkCursor < links.size()) {
        LinkMark &m = links[m_linkCursor];
        if (!(m.flags & MARK_CHANGED)) {
            ++m_linkCursor;
            continue;
        }
        row = m.row;
        if (m.flags & MARK_DELETED) {
            deleted = true;
            links.remove(m_linkCursor);
            return true;
        }
        m.flags &= ~MARK_CHANGED;
        deleted = false;
        ++m_linkCursor;
        return true;
    }
    return false;
}

bool CBrowserMarks::HasChanges() const
{
    auto changed = [](const auto &array) {
        return std::any_of(array.begin(), array.end(), [](const auto &m) {
            return (m.flags & (MARK_CHANGED | MARK_DELETED)) == MARK_CHANGED;
        });
    };
    return changed(codings) || changed(memos) || changed(links) || changed(kept);
}

void CBrowserMarks::MarkStored()
{
    auto stored = [](auto &array) {
        for (auto &m : array)
            if (!(m.flags & MARK_DELETED))
                m.flags &= ~(MARK_CHANGED | MARK_NEW_WORDS);
    };
    stored(codings);
    stored(memos);
    stored(links);
    stored(kept);
}
