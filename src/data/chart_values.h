#pragma once

#include "data/code_relations.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// The kinds of chart browser.
enum ChartBrowserKind : int {
    CHART_CODE_MATRIX = 0,     // codes x texts
    CHART_CODE_RELATIONS = 1,  // codes x codes
    CHART_CODE_SEQUENCE = 2,   // codes x paragraphs of one text
    CHART_TEXT_PARAGRAPHS = 3, // texts x paragraphs
    CHART_CONDITIONS = 4,      // codes x variable conditions, with totals
    CHART_KIND_COUNT = 5,
};

// Where the value of a cell lies: row-major, and in the condition chart each
// row has one more entry (its total) and one more row holds the column totals.
int ChartValueIndex(int kind, int row, int column, int columnCount);

// Rows of a code chart shown once collapsed codes hide the rows below them:
// indexes into `rows` in order.
QList<int> VisibleChartRows(const CTreeRowArray &rows);
// The value of a code row's cell with the values of every code below it.
std::uint32_t ChartSubtreeSum(const CDWordArray &values, const CTreeRowArray &rows, int row,
                              int column, int columnCount);

// The range the symbols of a chart scale over.
struct ChartRange {
    int low = 0;
    int high = 0;
    double colorStep = 1.0;
    double sizeStep = 1.0;
};
// Low is the smallest value above 0, high the largest; in the code matrix
// the largest counts a code with all codes below it, since a collapsed code
// shows that sum. With no value above 0 low is 0 and the steps stay. When
// every value above 0 is the same, both steps are 0 and every symbol is the
// smallest at level 0.
void ComputeChartRange(int kind, const CDWordArray &values, const CTreeRowArray &rows,
                       int columnCount, ChartRange &range);

// The symbol of a value: false for a value below 1. `side` is 2 s + 3 for
// the size step s (0..6), `level` the colour step (0..255); the colour is
// red `level`, green 0 and blue 255 - `level`.
bool ChartSymbolFor(int value, const ChartRange &range, int &side, int &level);

// The text of a condition chart cell: codings (or texts) as "%d" in count
// mode 0, as a percentage of the row (1) or column (2) total otherwise; empty
// for a value not above 0 or a total of 0. `forExport` gives the text export's
// "%.1f" form (0.0 for a zero total) instead of the grid's.
QString ConditionChartCellText(const CDWordArray &values, int row, int column, int conditionCount,
                               int countMode, bool forExport);

// Writes a chart as tab-separated lines: the header (a tab before each
// column title), then per row its name and a tab before each cell. UTF-16LE
// with a byte-order mark, or 8-bit text in the system's 8-bit code page. Every line ends with "\r\n". False with the reason in `error`
// when the file cannot be written; an existing file then stays as it was.
bool WriteChartText(const QString &path, bool unicode, const QStringList &columnTitles,
                    const QStringList &rowNames,
                    const std::function<QString(int row, int column)> &cell, QString *error);

// A column width as the header holds it while a column is dragged.
int ClampChartColumnWidth(int kind, int viewMode, bool columnsHaveTopic, bool firstColumn,
                          int width);
