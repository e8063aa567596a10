#pragma once

#include "data/large_list.h"
#include "data/pane_records.h"
#include "panes/base_view.h"
#include "panes/browser_columns.h"
#include "panes/browser_edit_ctrl.h"
#include "panes/browser_marks.h"
#include "panes/pane_wnd.h"

#include <QFont>
#include <QHash>
#include <QList>
#include <QPixmap>
#include <QScrollBar>
#include <QTimer>
#include <QTextFormat>
#include <QVector>
#include <QWidget>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

class CProfile;
class CRichEdit50Ctrl;
class CRichTextDocument;
class CTalDoc;
class CTopicStore;
struct SegmentRef;

// One retrieved segment beside its text: a box naming group, text,
// paragraphs and code path, as tall as its rows and level with its block.
class CSegmentBox
{
public:
    CSegmentBox(const QRect &rect, const CodingRow &row, int start, int end, COLORREF normal,
                int textEnd);
    virtual ~CSegmentBox() = default;

    void SetHovered(bool hovered);
    void Shift(int delta, bool both);
    void Move(int top, int textEnd);
    void UpdateFromRow(const CodingRow &row);
    bool HitTest(const QPoint &docPoint) const { return m_rect.contains(docPoint); }

    COLORREF m_fill;
    COLORREF m_normal;
    QRect m_rect; // document coordinates
    bool m_hovered = false;
    bool m_textSideLeft = true;
    int m_textEnd = 0;
    CodingRow m_coding;
    int m_start = 0;
    int m_end = 0;
    int m_row = -1; // index of the segment in the pane's whole list
};

// Heights of the rows of a long list with sums over any prefix and the row
// at a given offset, each in logarithmic time.
class CSegmentRowHeights
{
public:
    void Assign(const QVector<int> &heights);
    // No rows; the buffers go back for the next retrieval's lists, which
    // take their pages before the next list of rows does.
    void Clear();
    // Gives each of `count` rows the height heightOf(row, its height so far,
    // or -1 for a new row), reusing the buffers: no new memory to touch.
    template <typename HeightOf> void Refill(int count, HeightOf heightOf)
    {
        const int known = int(m_heights.size());
        m_heights.resize(std::size_t(count));
        int *h = m_heights.data();
        for (int i = 0; i < count; ++i)
            h[i] = heightOf(i, i < known ? h[i] : -1);
        m_writes += quint64(count);
        BuildTree();
    }
    // `count` rows of one height.
    void Fill(int count, int height);
    int Count() const { return int(m_heights.size()); }
    int Height(int row) const { return m_heights[std::size_t(row)]; }
    void Set(int row, int height);
    // Sum of the heights of the rows before `row` (0 to Count()).
    qint64 Before(int row) const;
    qint64 Total() const { return Before(Count()); }
    // The row whose span holds offset y, within 0 .. Count() - 1 (0 when empty).
    int RowAt(qint64 y) const;
    // How many row heights were written since the list was made: every
    // update of the list costs at most a few of these per listed row.
    quint64 Writes() const { return m_writes; }

private:
    void BuildTree();

    std::vector<int, CLargeListAllocator<int>> m_heights;
    std::vector<qint64, CLargeListAllocator<qint64>> m_tree; // partial sums, from index 1
    int m_topStep = 0;
    quint64 m_writes = 0;
};

// Geometry of a box's rows for a given image size and text height.
struct SegmentRowMetrics
{
    int imageWidth = 12;
    int imageHeight = 12;
    int inset = 2;
    int verticalInset = 0;
    int RowPitch() const { return imageHeight + 2 * inset + 2 * verticalInset - 2; }
    // Height of a box whose code path has `levels` parts.
    int BoxHeight(int levels) const { return (levels + 3) * RowPitch() + 16; }
    int RowX(int left, int row) const;
    int RowY(int top, int row, int scroll) const { return top + row * RowPitch() + 12 - scroll; }
};

// The column of segment boxes. It owns the boxes and scrolls with the text.
class CSegmentColumnWnd : public QWidget
{
    Q_OBJECT

public:
    explicit CSegmentColumnWnd(QWidget *parent = nullptr);
    ~CSegmentColumnWnd() override;

    void SetImages(const QList<QPixmap> *images, int width, int height);
    const SegmentRowMetrics &Metrics() const { return m_metrics; }
    int MinimumWidth() const { return 3 * m_metrics.imageWidth + 2 * m_metrics.inset; }

    void InsertBox(CSegmentBox *box, int index);
    // Destroys the box of the coding and shifts later boxes up by its block
    // length; the caller has removed the block from the text.
    bool RemoveBox(int codingId);
    void Clear(bool repaint);
    int FindBox(int codingId) const;
    bool GetRange(int codingId, int &start, int &end) const;
    void SetWidth(int width);
    void SetSide(bool textSideLeft);
    bool TextSideLeft() const { return m_textSideLeft; }
    void SetScroll(int scroll, bool force);
    int Scroll() const { return m_scroll; }
    bool FitWidth(bool lastOnly);

    // Widths a box needs to show its rows in full, from names measured once
    // each (per font): the text's group and name, a paragraph range, the
    // levels of a code's name.
    int NameWidth(const QString &name) const;
    int TextRowsWidth(int textId) const;
    int ParagraphRowWidth(int startPara, int finishPara) const;
    int CodeRowsWidth(int codeId) const;
    int BoxWidth(const CodingRow &coding) const;

    const QVector<CSegmentBox *> &Boxes() const { return m_boxes; }
    int HoveredIndex() const { return m_hovered; }

    // Names shown in a box: group and text from the text's full name, the
    // levels of the code's full name.
    static void SplitTextName(const QString &fullName, QString &group, QString &text);
    QString FullName(int topic, int id) const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void PaintBox(QPainter &p, const CSegmentBox &box);
    int HitBox(const QPoint &local) const;
    void Notify(int code, int index, const QPoint &local);
    void SetHoveredIndex(int index);

    QVector<CSegmentBox *> m_boxes;
    bool m_textSideLeft = true;
    int m_scroll = 0;
    SegmentRowMetrics m_metrics;
    const QList<QPixmap> *m_images = nullptr;
    int m_hovered = -1;
    int m_lastHit = -1;
    int m_dragCandidate = 0;
    QPoint m_press;
    mutable QHash<QString, int> m_nameWidths; // advances in m_nameFont
    mutable QFont m_nameFont;
};

// The text of all segments, read-only; it answers line and pixel questions
// like the browser's editor.
class CSegmentsEditCtrl : public CBrowserEditCtrl
{
    Q_OBJECT

public:
    explicit CSegmentsEditCtrl(QWidget *parent = nullptr);
    bool m_resync = false;

protected:
    void keyPressEvent(QKeyEvent *event) override;
};

// The fourth main pane: the segments of the last retrieval with their boxes
// and the memos anchored inside them. Only a window of the list around the
// view is laid out; the rest is known by row and estimated height, and a
// segment's text is read when it comes near the view.
class CRetrievedSegmentsWnd : public CPaneWnd, public CPaneViewClient
{
    Q_OBJECT

public:
    static constexpr int EDITOR_ID = 7;
    static constexpr int COLUMN_ID = 98;
    static constexpr int MEMO_COLUMN_ID = 502;
    static constexpr int HEADER_ID = 505;
    static constexpr int MIN_MEMO_WIDTH = 23;
    static constexpr int MIN_BOX_WIDTH = 50;
    static constexpr int MAX_BOX_WIDTH = 200;

    explicit CRetrievedSegmentsWnd(QWidget *parent = nullptr);
    ~CRetrievedSegmentsWnd() override;

    void SetTopicStore(CTopicStore *store) { m_store = store; }
    void SetProfile(CProfile *profile);
    void SaveSettings();
    void SetMemoIcons(const QList<QPixmap> *icons);

    // -- pane operations --
    bool ShowsObject(int topic, int id) override;
    void OnObjectsAdded(int topic, const QList<int> &ids, int parentTopic, int parentId) override;
    void Reload() override;
    bool OnObjectInserted(int topic, int id, int position, int parentTopic, int parentId,
                          bool select) override;
    void OnObjectRemoved(int topic, int id) override;
    void OnObjectChanged(int topic, int id) override;
    // Many codings at once in one pass over the list (with one layout of the
    // window), however many there are.
    void OnObjectsRemoved(int topic, const QList<int> &ids) override;
    void OnObjectsChanged(int topic, const QList<int> &ids) override;
    void SelectObject(int topic, int id) override;

    // -- CPaneViewClient --
    void GetPaneCommands(int *commandIds, int capacity) override;
    void OnPaneCommand(int commandId) override;

    // -- for the frame --
    // The number of segments listed; reads every row the background fill
    // has not read yet (a row that cannot be read is not listed).
    int GetSegmentCount() const;
    // Whether any segment is listed: reads rows only until one can be read,
    // as a rule none, so that asking often (the command bars) costs nothing
    // however long the list.
    bool HasSegments() const;
    void GetSegmentIds(QList<std::uint32_t> &ids) const;
    void GetSegmentRefs(QVector<SegmentRef> &refs) const;
    bool GetNextSegment(CodingRow &row, bool restart);
    // Writes the list with its headers as RTF; false with `error` set when
    // the file cannot be written (an existing file is then left as it was).
    bool ExportToFile(const QString &path, QString *error = nullptr);
    bool Print(bool withMemos, CTalDoc *document);
    void RenderTo(CRichEdit50Ctrl *target, bool withMemos, CTalDoc *document);
    void ShowMemos() { m_showMemos = true; }
    void HideMemos() { m_showMemos = false; }
    bool ShowsMemos() const { return m_showMemos; }
    void RedrawSegmentColumn() { m_column->update(); }
    void Relayout();

    // Box column side and width (settings, header).
    bool BoxColumnLeft() const { return m_headerOrder[0] == 0; }
    int BoxColumnWidth() const;
    void SetBoxColumn(bool left, int width);
    // Applies a divider drag: the box column's new width within its limits.
    int TrackDivider(int boxWidth);
    static void ParseSettings(const QString &value, bool &left, int &width);

    // More gap paragraphs changed at once than this lay the text out afresh
    // instead of re-laying the changed range (both place the same).
    void SetFreshLayoutLimit(int changes) { m_freshLayoutChanges = changes; }
    // Lists of up to this many segments are laid out whole; longer ones only
    // around the view.
    void SetWholeListLimit(int segments) { m_wholeListLimit = segments; }
    // The export renders this many segments at a time.
    void SetExportPiece(int segments) { m_exportPiece = qMax(1, segments); }

    // The laid-out window: rows [FirstShownRow(), EndShownRow()) of the list.
    int FirstShownRow() const { return m_first; }
    int EndShownRow() const { return m_last; }
    // The list's own scroll bar: pixels over the whole list.
    QScrollBar *ListScrollBar() const { return m_scrollBar; }
    // Pixels of the whole list above the view's top.
    int ViewTop() const;
    // Shows the list from pixel y of the whole list.
    void ScrollListTo(int y);
    // Rows still to be read by the fill running in the background.
    bool FillRunning() const { return m_readNext < m_rows.size(); }
    // Reads what the background fill has left at once.
    void FinishFill() const;
    // Row heights written since the pane was made (see CSegmentRowHeights).
    quint64 RowHeightWrites() const { return m_heights.Writes(); }

    CSegmentsEditCtrl *Editor() const { return m_editor; }
    CSegmentColumnWnd *Column() const { return m_column; }
    CMemoColumnWnd *MemoColumn() const { return m_memoColumn; }
    const QVector<MemoMark> &Memos() const { return m_marks.memos; }
    int MemoColumnWidth() const { return m_memoWidth; }
    // Document y of a character (pixels from the top of the text).
    int DocY(int position) const;

signals:
    // A caption command of the pane, for the frame.
    void CommandRequested(int commandId);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // One listed segment: what its box shows and its height needs, without
    // its text. A million of them stand in memory after a large retrieval,
    // so the rest of the coding's row is read where it is wanted.
    struct SegmentEntry
    {
        int id = 0;
        int textId = 0;
        int codeId = 0;
        int startChar = 0;
        int finishChar = 0;
        int startPara = 0;
        int finishPara = 0;
        int weight = 0;
        std::int16_t levels = 1;
        bool read : 1 = false;     // the row was read
        bool gone : 1 = false;     // the row could not be read: not listed
        bool measured : 1 = false; // its height is from a layout
    };
    // The rows in memory meant for large lists: a million of them are made
    // at once on the first large retrieval.
    class CEntryList
    {
    public:
        qsizetype size() const { return qsizetype(m_entries.size()); }
        bool isEmpty() const { return m_entries.empty(); }
        SegmentEntry *data() { return m_entries.data(); }
        SegmentEntry &operator[](qsizetype i) { return m_entries[std::size_t(i)]; }
        const SegmentEntry &operator[](qsizetype i) const { return m_entries[std::size_t(i)]; }
        const SegmentEntry &at(qsizetype i) const { return m_entries[std::size_t(i)]; }
        auto begin() const { return m_entries.begin(); }
        auto end() const { return m_entries.end(); }
        void resize(qsizetype n) { m_entries.resize(std::size_t(n)); }
        // Appends a row not read yet for each id, in one pass.
        void AppendIds(const QList<int> &ids)
        {
            const std::size_t needed = m_entries.size() + std::size_t(ids.size());
            if (needed > m_entries.capacity())
                m_entries.reserve(std::max(needed, 2 * m_entries.capacity()));
            for (int id : ids)
                m_entries.emplace_back().id = id;
        }
        void insert(qsizetype at, const SegmentEntry &e) { m_entries.insert(m_entries.begin() + at, e); }
        // Gives the memory back: the next retrieval's lists take its pages.
        void clear() { decltype(m_entries)().swap(m_entries); }

    private:
        std::vector<SegmentEntry, CLargeListAllocator<SegmentEntry>> m_entries;
    };

    bool ReadCoding(int id, CodingRow &row, bool loadBlobs = true) const;
    int CodeLevels(int codeId) const;
    void AppendQuick(CodingRow &row, int listRow);
    // Inserts a segment's text and box at text position `at` as box
    // `boxIndex` (-1: after the last).
    void InsertQuick(CodingRow &row, int listRow, int at, int boxIndex);
    // Takes the listed codings of `ids` out of the list in one pass.
    void RemoveCodings(const QList<int> &ids);
    // Re-reads the listed codings of `ids` in one pass.
    void ChangeCodings(const QList<int> &ids);
    // Widens the box column for the renamed codes or texts that it lists.
    void RefitNames(int topic, const QList<int> &ids);
    void AddSegmentMemos(const CodingRow &row, int start);
    void Resync(bool forcePlace);
    void PlaceBoxes();
    // Document y of the end of a box's text (the top of its gap).
    int TextBottom(const CSegmentBox &box) const;
    struct GapChange
    {
        int position;
        QTextBlockFormat format;
    };
    // Appends the formats that give the empty paragraphs before `end` the gap.
    void CollectGap(int end, int gap, QVector<GapChange> &changes) const;
    void UpdateMemos();
    void PresetMemoWidth();
    void LayoutPane();
    void ClearList();
    void OnHeaderResized(int logical, int oldSize, int newSize);
    void OnHeaderMoved();
    void QueueResync();

    // -- the list --
    static void SetEntry(SegmentEntry &entry, const CodingRow &row);
    // The fields an entry keeps; the rest of the row stays as it is.
    static void EntryToRow(const SegmentEntry &entry, CodingRow &row);
    bool ReadEntry(int index) const;
    int EstimateHeight(const SegmentEntry &entry) const;
    void UpdateEstimates() const;
    void ResetHeights(bool keepMeasured);
    int FindRow(int codingId) const;
    void StartFill();
    void ReadSome();
    // -- the window --
    void ClearWindow();
    void BuildWindow(int anchor, int offset);
    // Reads a row of the window with its text; false when it cannot be
    // read (it is then no longer listed).
    bool ReadWindowRow(int index, CodingRow &row);
    void AppendRows(int end);
    // Lays out the rows from `first` to the window's first row before it.
    void PrependRows(int first);
    void MeasureWindow();
    void CheckTextWidth();
    void KeepWindowAround();
    void SyncScrollBar();
    void ScrollEditorTo(int localY);
    int WindowHeight() const;
    void FitBoxColumn();
    // The widest row a box of the new list can show, before its first
    // screen: every code's levels and every text's names.
    void PresetBoxWidth();
    // Folds a read row's names into the widest row of the list, and its
    // memos into the most the memo column shows side by side.
    void NoteBoxWidth(const SegmentEntry &entry) const;
    void NoteMemoLevels(const SegmentEntry &entry) const;
    // Widens the box and memo columns to what the rows read so far need.
    void FitColumnsToList();
    void RenderInto(CRichTextDocument &target, bool withMemos, CTalDoc *document);
    // Renders `count` segments from row `from` on; returns the row after the
    // last one rendered. `firstDone` tells whether a segment went before;
    // `keepHeaders` keeps each header on the page of its segment's text.
    int RenderRows(CRichTextDocument &target, int from, int count, bool &firstDone,
                   bool withMemos, CTalDoc *document, bool keepHeaders = false);

    CSegmentsEditCtrl *m_editor = nullptr;
    CBrowserHeader *m_header = nullptr;
    CSegmentColumnWnd *m_column = nullptr;
    CMemoColumnWnd *m_memoColumn = nullptr;
    QScrollBar *m_scrollBar = nullptr;
    CBrowserMarks m_marks; // only its memos are used
    QHash<int, QVector<MemoRow>> m_memoCache; // memos by text, during a fill
    QList<QPixmap> m_rowImages;
    CTopicStore *m_store = nullptr;
    CProfile *m_profile = nullptr;
    int m_headerOrder[2] = {0, 1};
    int m_memoWidth = MIN_MEMO_WIDTH;
    int m_lineCount = -1;
    int m_runningEnd = 0;
    int m_iterator = -1;
    bool m_showMemos = true;
    bool m_layingOut = false;
    bool m_resyncQueued = false;
    bool m_building = false;
    bool m_layoutDirty = false; // the text was laid out since the boxes were placed
    bool m_syncingBar = false;
    bool m_userBoxWidth = false; // the divider was dragged: the width is the user's
    int m_freshLayoutChanges = 64;
    int m_wholeListLimit = 64;
    int m_exportPiece = 256;
    int m_textWidth = -1; // the text width the heights were measured at
    COLORREF m_boxColor = 0xC8FFFF;

    // Every listed segment, in order, and their heights (measured in the
    // window, estimated elsewhere). Mutable: reading rows ahead of the
    // background fill is no change of what the pane lists.
    mutable CEntryList m_rows;
    mutable CSegmentRowHeights m_heights;
    // Row of each listed coding, made on the first look-up after the list
    // changed (a look-up per coding of a long list was a pass each).
    mutable QHash<int, int> m_rowOf;
    mutable bool m_rowOfValid = false;
    mutable int m_readNext = 0;   // the background fill reads from here
    mutable int m_goneCount = 0;  // rows found unreadable, not yet dropped
    mutable QHash<int, int> m_levelCache;
    // The widest row any box of the list needs, with the widths known by
    // code and text and the paragraph ranges by their digit counts.
    mutable int m_namesWidth = 0;
    mutable QHash<int, int> m_codeWidths;
    mutable QHash<int, int> m_textWidths;
    mutable QHash<int, int> m_paragraphWidths;
    // Every text's width from the last preset, kept from list to list while
    // no row but those of codes and codings was written and the font is the
    // same: a new retrieval of the same project then asks for no text's name.
    struct TextPreset
    {
        const CTopicStore *store = nullptr;
        std::vector<std::pair<int, quint64>> stamps;
        QFont font;
        QHash<int, int> widths;
        int widest = 0;
    };
    TextPreset m_textPreset;
    // Memo anchors by text (position, paragraph), and the largest memo level
    // of the rows read (-1: none).
    mutable QHash<int, QVector<QPair<int, int>>> m_textMemos;
    mutable int m_memoLevels = -1;
    struct Estimate
    {
        int charWidth = 7;
        int lineHeight = 16;
        int width = 400;
    };
    mutable Estimate m_estimate;
    int m_first = 0; // the window: rows [m_first, m_last)
    QTextBlockFormat m_startBlockFormat; // of a segment's first paragraph
    QTextCharFormat m_startCharFormat;
    int m_last = 0;
    QTimer *m_fillTimer = nullptr;
};
