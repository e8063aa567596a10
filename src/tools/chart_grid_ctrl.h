#pragma once

class QFontMetrics;

#include "data/activation_conditions.h"
#include "data/chart_values.h"
#include "data/object_ref.h"

#include <QAbstractScrollArea>
#include <QHash>
#include <QList>
#include <QLine>
#include <QPixmap>
#include <QVarLengthArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class CRTFTipCtrl;

// An RGB32 image for a whole-chart picture; large ones are mapped in huge
// pages (freed with the last copy of the image).
QImage MakePictureImage(int width, int height);

// What a double click on a chart cell asks of the main window.
enum ChartMessage : int {
    UM_ACTIVATE_TEXT_AND_CODE = 0x411, // text id, code id
    UM_RETRIEVE_FROM_CHART = 0x412,    // column code id, row code id
    UM_RECOMPUTE_CHART = 0x416,
    UM_SHOW_CODING_AT = 0x41A,         // paragraph number, code id
    UM_SHOW_TEXT_POSITION = 0x41B,     // paragraph number, text id
    UM_ACTIVATE_CONDITION = 0x421,     // condition index, code id
};

// The grid of a chart browser: the first column names the row objects (codes
// as a foldable tree, or texts), every further column is one column object,
// and each cell shows its value as a symbol, a number, a colour or stripes by
// chart kind. Only the rows and columns in view are painted; everything is
// drawn from the browser's arrays, which the grid only points at.
class CChartGridCtrl : public QAbstractScrollArea
{
    Q_OBJECT

public:
    static constexpr int CONTROL_ID = 1032;
    static constexpr int ROW_HEIGHT = 18;
    static constexpr int HEADER_HEIGHT = 22;
    static constexpr int HEADER_INSET = 4; // a title's room from each edge of its item
    static constexpr int SYMBOL_COLUMN = 17;
    static constexpr int NUMBER_COLUMN = 26;
    static constexpr int TITLED_COLUMN = 50;
    // The tallest header of upright titles; longer names are cut.
    static constexpr int MAX_UPRIGHT_HEADER = 140;
    static constexpr int INDENT = 19;

    explicit CChartGridCtrl(QWidget *parent = nullptr);
    ~CChartGridCtrl() override;

    // Binds the browser's arrays (not owned) and builds columns and rows.
    void Setup(int kind, const CIdArray *columnIds, CTreeRowArray *rows, const CDWordArray *values,
               const CIdArray *rowIds, const CDWordArray *values2);
    void SetViewMode(int mode);
    void ComputeRange();
    void HideLeadingColumns(int n);
    void ShowLeadingColumns(int n);
    // Folding of the code row an item shows.
    void ExpandRow(int item);
    void CollapseRow(int item);

    int Kind() const { return m_nKind; }
    int ItemCount() const { return int(m_items.size()); }
    // The index in the rows (or row keys) that an item shows.
    int RowOfItem(int item) const { return m_items.value(item, -1); }
    int DataColumnCount() const { return int(m_columns.size()); }
    // The key index of a shown data column, and its width and title.
    int ColumnKeyIndex(int column) const { return m_columns[column].key; }
    int ColumnWidth(int column) const { return m_columns[column].width; }
    QString ColumnTitle(int column) const { return m_columns[column].title; }
    // The title as the header shows it: cut at the column's width, 4 pixels
    // in from each side, without an ellipsis.
    QString HeaderText(int column, const QFontMetrics &metrics) const;
    const ChartRange &Range() const { return m_range; }
    int ColumnTopic() const { return m_nColumnTopic; }
    int RowTopic() const { return m_nRowTopic; }
    // Count of columns (keys or conditions) in the data.
    int KeyCount() const;

    // The value a cell shows: kind 0 sums a collapsed code's subtree.
    std::uint32_t CellValue(int item, int keyIndex) const;
    // Item and data column under a point of the viewport; -1 when none (the
    // first column gives column -1 with a valid item).
    bool HitTest(const QPoint &point, int &item, int &column) const;
    // A header drag of a column: the width it is held to.
    int ClampedWidth(int column, int width) const;
    // Width change of a data column by the user (kind 2: all data columns).
    void ResizeColumn(int column, int width);
    void SetFirstColumnWidth(int width);
    int FirstColumnWidth() const { return m_nFirstColWidth; }
    // The header's height: HEADER_HEIGHT, or taller for upright titles.
    int HeaderHeight() const { return m_headerHeight; }

    // Paints the rows from `firstItem` on into a painter whose origin is the
    // grid's top left (header included), `width` pixels wide.
    // `fill`: the area is first filled with the window colour (false when
    // the caller did so already).
    void PaintGrid(QPainter &painter, int firstItem, int itemCount, int xOffset, int width,
                   int height, bool fill = true);
    // The whole grid as an image (the picture export).
    QImage RenderAll();
    // The name of an object as the owner gives it (cached while the grid lives).
    QString ObjectName(int topic, int id, bool full) const;
    void ClearNameCache() { m_names.clear(); }

    // Double clicks on data cells, as the kinds ask the owner to act.
    std::function<void(int message, int wParam, int lParam)> m_doubleClick;

    // Settings the browser sets directly.
    int m_nFirstColWidth = 200;
    int m_nColWidth = NUMBER_COLUMN;
    int m_nViewMode = 0;
    bool m_bNumbers = false;
    bool m_bCircles = false;
    bool m_bNoTreeBoxes = false;
    CConditionArray m_conditions;
    QStringList m_conditionTitles;
    int m_nCountMode = 0;
    bool m_bCountTexts = false;
    const QList<QPixmap> *m_objectIcons = nullptr;
    int m_nSelectedItem = -1;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    int m_headerHeight = HEADER_HEIGHT;
    class CHeader;
    friend class CHeader;
    int DividerAt(int x) const;
    void DragColumnTo(int width);
    void EndColumnDrag();

    struct Column {
        int key = 0;
        int width = 0;
        QString title;
    };
    struct ObjectLook {
        int icon = -1;
        std::uint32_t color = 0;
    };

    // A column of the view mode; `titlePad` is what a column sized to its
    // title (view mode 2) adds to the title's width.
    Column MakeColumn(int key, int titlePad = 10) const;
    // The least width that shows a numbered column's title whole; 0 for
    // columns of names.
    int NumberTitleWidth(const QString &title) const;
    QString KeyTitle(int key) const;
    void BuildRows();
    void RebuildKeepingSelection();
    void UpdateScrollBars();
    // Narrow symbol columns of objects carry their titles upright; the
    // header is as tall as the longest of them needs (within a limit).
    bool UprightTitles() const;
    void FitHeader();
    int TotalWidth() const;
    int ColumnLeft(int column) const; // from the grid's left, unscrolled
    int ExpandBoxLeft(int depth) const;
    ObjectLook LookOf(int topic, int id) const;
    // `linesLaid`: the centre lines are in the row's background already.
    void DrawRow(QPainter &painter, int item, int top, int xOffset, int width,
                 bool linesLaid = false);
    // The two parts of a row: its data cells, which read only the chart's
    // arrays (safe on a painting thread), and the first column with the
    // focus frame, which asks the owner for names and icons.
    void DrawRowCells(QPainter &painter, int item, int top, int xOffset, int width,
                      bool linesLaid, bool focused);
    void DrawRowHead(QPainter &painter, int item, int top, int xOffset, int width, bool focused);
    QColor RowBack(int item, bool focused) const;
    QImage MakeRowStrip(int xOffset, int width) const;
    // Rows [firstItem, lastItem) from `firstTop` down to `height`; `heads`
    // false leaves out the first column.
    void PaintRows(QPainter &painter, int firstItem, int lastItem, int firstTop, int xOffset,
                   int width, int height, const QImage &strip, bool fill, bool heads,
                   bool focused);
    int RowCentreLines(int top, int xOffset, int width, QVarLengthArray<QLine, 256> &lines,
                       int &firstX) const;
    void DrawCell(QPainter &painter, int item, int keyIndex, const QRect &cell, const QColor &back);
    void DrawHeader(QPainter &painter, int xOffset, int width);
    QString TipText(int item, int column, int &lines, int &labelWidth) const;
    void SendClick(int topic, int id, const QPoint &global, int keys);
    void SelectItem(int item);

    int m_nKind = 0;
    const CIdArray *m_columnIds = nullptr;
    CTreeRowArray *m_rows = nullptr;
    const CDWordArray *m_values = nullptr;
    const CIdArray *m_rowIds = nullptr;
    const CDWordArray *m_values2 = nullptr;
    int m_nColumnTopic = 0;
    int m_nRowTopic = 8;
    ChartRange m_range;
    QList<int> m_items;
    QList<Column> m_columns;
    QList<Column> m_hidden; // leading columns hidden by the slider, last hidden last
    mutable QHash<qint64, QString> m_names;
    mutable QHash<qint64, ObjectLook> m_looks;
    std::unique_ptr<CRTFTipCtrl> m_tip;
    QString m_tipText;
    CHeader *m_header = nullptr;
    int m_dragColumn = -2; // -2 none, -1 the first column
    int m_dragStartX = 0;
    int m_dragStartWidth = 0;
};
