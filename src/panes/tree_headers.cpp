/*
 * Provides the three-column headers above the trees, whose widths are set by code and not by the
 * user, and two helpers for tree rows. The name column takes the width it is given, the memo
 * column is narrow, and the count column holds the largest number plus the width of a scroll bar.
 * m_countWidth remembers the number's share, so the count column can be closed and opened again
 * without measuring.
 */
#include "panes/tree_headers.h"

#include "shell/app_globals.h"
#include "ui/ui_utils.h"

#include <QApplication>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QStandardItemModel>
#include <QStyle>
#include <QTreeWidgetItem>

CCodeTreeHeader::CCodeTreeHeader(QWidget *parent) : QHeaderView(Qt::Horizontal, parent)
{
    m_images = LoadBundleImages(HEADER_BITMAP, QColor(0xFF, 0x00, 0xFF), 9);
    m_model = new QStandardItemModel(0, 3, this);
    // Column images: names 0, memos 2, counts 1.
    const int images[3] = {0, 2, 1};
    for (int c = 0; c < 3; ++c) {
        auto *item = new QStandardItem;
        // When the bitmap yields too few images, the column goes without one.
        if (images[c] < m_images.size())
            item->setData(m_images.at(images[c]), Qt::DecorationRole);
        m_model->setHorizontalHeaderItem(c, item);
    }
    // The sections exist only once the model is set, so the resizeSection calls below must come
    // after this.
    setModel(m_model);
    setSectionsMovable(false);
    setSectionsClickable(false);
    setStretchLastSection(false);
    setMinimumSectionSize(0);
    setSectionResizeMode(QHeaderView::Fixed);
    setDefaultAlignment(Qt::AlignCenter);
    const int scrollBar = qApp->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    resizeSection(NAME_COLUMN, 100);
    resizeSection(MEMO_COLUMN, 19);
    resizeSection(COUNT_COLUMN, scrollBar + m_countWidth);
}

void CCodeTreeHeader::UpdateColumnWidths()
{
    const int scrollBar = qApp->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    // With the flag set the count column closes and the memo column takes over the scroll bar's
    // width, so that strip stays covered at the right end.
    if (g_uiFlags[0]) {
        resizeSection(MEMO_COLUMN, 19 + scrollBar);
        resizeSection(COUNT_COLUMN, 0);
    } else {
        resizeSection(MEMO_COLUMN, 19);
        resizeSection(COUNT_COLUMN, scrollBar + m_countWidth);
    }
}

void CCodeTreeHeader::SetNameColumnWidth(int width)
{
    resizeSection(NAME_COLUMN, qMax(0, width));
}

void CCodeTreeHeader::FitCountColumn(const QFontMetrics &metrics, int largestCount)
{
    // The pane draws the count 7 pixels short of the column's right end,
    // beside the scroll bar.
    const int needed = metrics.horizontalAdvance(QString::number(largestCount)) + 8;
    // Never narrower than 43. Digits 50 pixels wide need 58, so from 43 the count column grows by
    // 15 and the name column gives up 15, keeping the total width while the name column has that
    // much to give.
    const int width = qMax(43, needed);
    if (width == m_countWidth)
        return;
    const int delta = width - m_countWidth;
    m_countWidth = width;
    // A closed column stays closed; the new width is used when UpdateColumnWidths opens it again.
    if (sectionSize(COUNT_COLUMN) == 0)
        return;
    resizeSection(COUNT_COLUMN, sectionSize(COUNT_COLUMN) + delta);
    resizeSection(NAME_COLUMN, qMax(0, sectionSize(NAME_COLUMN) - delta));
}

// Neither tracking nor dragging of columns: the widths are the pane's.
void CCodeTreeHeader::mousePressEvent(QMouseEvent *event)
{
    // The base class is not called, so QHeaderView starts no resize or drag of its own.
    event->accept();
}

void CCodeTreeHeader::mouseMoveEvent(QMouseEvent *event)
{
    event->accept();
}

CDocumentTreeHeader::CDocumentTreeHeader(QWidget *parent) : CCodeTreeHeader(parent) {}

// Unlike the code tree's header, this one ignores g_uiFlags and keeps the count column open.
void CDocumentTreeHeader::UpdateColumnWidths()
{
    const int scrollBar = qApp->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    resizeSection(MEMO_COLUMN, 19);
    resizeSection(COUNT_COLUMN, scrollBar + m_countWidth);
}

// Returns the item's level, 1 for a top-level item and 0 for null, and fills flags from the
// outermost ancestor inwards, 1 where that ancestor has a later sibling. For an item below B, the
// last child of A, where A is followed by another top-level item, flags are 1, 0 and the result is
// 3.
int GetTreeAncestorFlags(const QTreeWidgetItem *item, QList<quint8> &flags)
{
    flags.clear();
    if (!item)
        return 0;
    QList<const QTreeWidgetItem *> chain;
    for (const QTreeWidgetItem *p = item->parent(); p; p = p->parent())
        chain.prepend(p);
    for (const QTreeWidgetItem *ancestor : chain) {
        const QTreeWidgetItem *up = ancestor->parent();
        bool hasNext;
        if (up) {
            hasNext = up->indexOfChild(const_cast<QTreeWidgetItem *>(ancestor)) <
                      up->childCount() - 1;
        } else {
            // Top-level items have no parent to ask, so their position comes from the tree; an
            // item in no tree counts as having no later sibling.
            const QTreeWidget *tree = ancestor->treeWidget();
            hasNext = tree && tree->indexOfTopLevelItem(const_cast<QTreeWidgetItem *>(ancestor)) <
                                  tree->topLevelItemCount() - 1;
        }
        flags.append(hasNext ? 1 : 0);
    }
    return int(chain.size()) + 1;
}

QString ShortenWithEllipsis(const QFontMetrics &metrics, const QString &text, int width, int extra)
{
    if (metrics.horizontalAdvance(text) + extra <= width)
        return text;
    const QString dots = QStringLiteral("...");
    QString cut = text;
    // With 5 pixels a character and a width of 40, ten characters are cut to five plus the dots.
    // When even the dots are too wide, they are returned alone.
    while (!cut.isEmpty() && metrics.horizontalAdvance(cut + dots) > width)
        cut.chop(1);
    return cut + dots;
}
