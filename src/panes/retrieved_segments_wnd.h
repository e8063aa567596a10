#pragma once

#include "data/pane_records.h"
#include "panes/base_view.h"
#include "panes/browser_columns.h"
#include "panes/browser_edit_ctrl.h"
#include "panes/browser_marks.h"
#include "panes/pane_wnd.h"

#include <QHash>
#include <QList>
#include <QPixmap>
#include <QTextFormat>
#include <QVector>
#include <QWidget>

#include <functional>
#include <memory>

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
// and the memos anchored inside them.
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
    void SelectObject(int topic, int id) override;

    // -- CPaneViewClient --
    void GetPaneCommands(int *commandIds, int capacity) override;
    void OnPaneCommand(int commandId) override;

    // -- for the frame --
    int GetSegmentCount() const;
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

private:
    bool ReadCoding(int id, CodingRow &row);
    int CodeLevels(int codeId);
    void AppendQuick(CodingRow &row);
    bool AppendSingle(CodingRow &row, bool select);
    void AddSegmentMemos(const CodingRow &row, int start);
    void Resync(bool forcePlace);
    void PlaceBoxes();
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

    CSegmentsEditCtrl *m_editor = nullptr;
    CBrowserHeader *m_header = nullptr;
    CSegmentColumnWnd *m_column = nullptr;
    CMemoColumnWnd *m_memoColumn = nullptr;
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
    int m_freshLayoutChanges = 64;
    COLORREF m_boxColor = 0xC8FFFF;
};
