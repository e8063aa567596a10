#pragma once

#include <QHeaderView>
#include <QList>
#include <QPixmap>

class QFontMetrics;
class QStandardItemModel;

// The three-column header over the system trees: names, memo icons and
// counts, each column showing only an image. The user can neither resize nor
// move the columns: the pane lays out the name column, the other two keep
// their widths.
class CCodeTreeHeader : public QHeaderView
{
    Q_OBJECT

public:
    static constexpr int NAME_COLUMN = 0;
    static constexpr int MEMO_COLUMN = 1;
    static constexpr int COUNT_COLUMN = 2;
    static constexpr int HEADER_BITMAP = 141;

    explicit CCodeTreeHeader(QWidget *parent = nullptr);

    // The code tree hides its count column when the project option says so;
    // applies the option (first byte of g_uiFlags) again.
    virtual void UpdateColumnWidths();
    int ColumnWidth(int column) const { return sectionSize(column); }
    // Left and right ends of a column in the header's coordinates.
    int ColumnLeft(int column) const { return sectionViewportPosition(column); }
    int ColumnRight(int column) const { return ColumnLeft(column) + sectionSize(column); }
    void SetNameColumnWidth(int width);
    // Widens the count column (never below its usual width) so that the
    // largest count shows whole in the given font; the name column gives the
    // room. Nothing while the column is hidden, but the width is kept for when
    // it shows again.
    void FitCountColumn(const QFontMetrics &metrics, int largestCount);
    const QList<QPixmap> &Images() const { return m_images; }

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

    // The count column's width without the scroll bar beside it.
    int CountWidth() const { return m_countWidth; }

    QStandardItemModel *m_model = nullptr;
    QList<QPixmap> m_images;
    int m_countWidth = 43;
};

// The document system tree's header: the same columns, always with counts.
class CDocumentTreeHeader : public CCodeTreeHeader
{
    Q_OBJECT

public:
    explicit CDocumentTreeHeader(QWidget *parent = nullptr);
    void UpdateColumnWidths() override;
};

// Depth of a tree item (1 at the top level) and, per ancestor level from the
// top down to the parent, 1 when that ancestor has a next sibling.
class QTreeWidgetItem;
int GetTreeAncestorFlags(const QTreeWidgetItem *item, QList<quint8> &flags);

// The text as it is when it fits into width minus extra; else cut from the
// end until the rest and "..." fit, with "..." appended.
class QFontMetrics;
QString ShortenWithEllipsis(const QFontMetrics &metrics, const QString &text, int width,
                            int extra);
