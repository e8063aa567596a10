#pragma once

#include <functional>

#include "panes/browser_marks.h"

#include <QHash>
#include <QList>
#include <QPixmap>
#include <QTimer>
#include <QVector>
#include <QWidget>

class CDocumentBrowserWnd;
class CRTFTipCtrl;

// The column beside the text with one vertical stripe per shown coding, in
// its code's colour, and the code's name as a label. It owns no data: it
// draws the browser's coding marks.
class CCodingStripesWnd : public QWidget
{
    Q_OBJECT

public:
    explicit CCodingStripesWnd(QWidget *parent = nullptr);
    ~CCodingStripesWnd() override;

    void SetMarks(QVector<CodingMark> *marks) { m_marks = marks; }
    void SetAnchoredLeft(bool left) { m_anchoredLeft = left; }
    bool IsAnchoredLeft() const { return m_anchoredLeft; }
    bool m_showCodeNames = true;
    bool m_tipDetails = true;

    int ComputeColumns(int columnCount);
    int HitTest(const QPoint &point) const;
    void UpdateHover();
    void ResetHover() { m_hovered = -1; }
    // Short name (after the last backslash) or the full code path.
    QString GetCodingName(int codingId, bool full);
    QString GetCodingComment(int codingId);
    QString BuildTipText(int codingId);
    void ClearNameCache();
    const QVector<int> &ColumnOffsets() const { return m_offsets; }
    // The row a mark's code name is written in (cut at its ends); null when
    // the mark's label has no place.
    QRect LabelRect(int index) const;
    // The coding's details when the mouse rests on a stripe.
    CRTFTipCtrl *Tip() const { return m_tip; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    int EdgeX(int column) const;
    void DrawStripe(QPainter &painter, int index, bool highlighted);
    void Notify(int code, const QPoint &local, int keys);

    QVector<CodingMark> *m_marks = nullptr;
    QVector<int> m_offsets;
    bool m_anchoredLeft = false;
    int m_hovered = -1;
    QHash<int, QString> m_shortNames;
    QHash<int, QString> m_comments;
    CRTFTipCtrl *m_tip = nullptr;
};

// Memo icons level with the lines that hold their anchors. In the browser
// an icon can be dragged to another line, which moves the memo's anchor.
class QMenu;

class CMemoColumnWnd : public QWidget
{
    Q_OBJECT

public:
    explicit CMemoColumnWnd(QWidget *parent = nullptr);
    ~CMemoColumnWnd() override;

    void SetMemos(QVector<MemoMark> *memos) { m_memos = memos; }
    void SetImageList(const QList<QPixmap> *icons);
    void SetBrowser(CDocumentBrowserWnd *browser) { m_browser = browser; }
    bool m_editable = true;

    int HitTest(const QPoint &point) const;
    int NeededWidth() const;
    // Width for memos stacked up to a level on one line.
    int WidthForLevels(int largestLevel) const;
    int IconWidth() const { return m_iconWidth; }

    // The read-only column's own menu (a right click beside the icons).
    static constexpr int MENU_ID = 1005;
    // Asked for the check mark of each of that menu's items.
    std::function<bool(int command)> m_isChecked;
    // The menu as shown: its actions carry their command ids as data.
    QMenu *BuildOwnMenu();
    // The memo's title line and rich text when the mouse rests on its icon.
    CRTFTipCtrl *Tip() const { return m_tip; }

signals:
    // A command of the column's own menu, for the main window.
    void CommandChosen(int commandId);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    QRect IconRect(int index) const;
    int MemoIcon(int memoId);
    void Notify(int code, int memoId, const QPoint &local, int keys);
    void ShowTip(int index);
    void OnScrollTick();

    QVector<MemoMark> *m_memos = nullptr;
    const QList<QPixmap> *m_icons = nullptr;
    CDocumentBrowserWnd *m_browser = nullptr;
    int m_iconWidth = 0;
    int m_iconHeight = 0;
    bool m_dragging = false;
    bool m_dragPending = false;
    QPoint m_press;
    int m_dragIndex = -1;
    bool m_scrollUp = false;
    QTimer m_scrollTimer;
    int m_tipIndex = -1;
    CRTFTipCtrl *m_tip = nullptr;
};

// Paragraph numbers in boxes that span each paragraph's lines, with an
// optional strip of geo-link markers.
class CParagraphColumnWnd : public QWidget
{
    Q_OBJECT

public:
    explicit CParagraphColumnWnd(QWidget *parent = nullptr);

    void SetMarks(const CBrowserMarks *marks) { m_marks = marks; }
    void SetEditor(const CEditorGeometry *editor) { m_editor = editor; }
    int m_numberWidth = 23;
    int m_markerWidth = 10;
    bool m_geoBarShown = true;
    QVector<int> m_geoLinks;

    int ParagraphAtY(int y) const;
    QString GetParagraphTip(int paragraph);
    int MeasureNumberWidth(int n) const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    int NumberLeft() const;
    void Notify(int code, const QPoint &local, int keys);

    const CBrowserMarks *m_marks = nullptr;
    const CEditorGeometry *m_editor = nullptr;
    int m_lastTipParagraph = 0;
};
