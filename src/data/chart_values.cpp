/*
 * Works out what a chart shows from a flat array of cell values: which rows are visible, the range
 * and symbol of a cell, its text, and the export of the whole chart. The tree functions rely on
 * rows lying in tree order, each code directly followed by the deeper rows below it.
 * ComputeChartRange is to run before ChartSymbolFor, which scales a value over the range it left.
 * The functions share no state; arrays and ranges come from the caller.
 */
#include "data/chart_values.h"

#include "data/pane_records.h"
#include "platform/codepage.h"
#include "platform/file_utils.h"


#include <algorithm>

int ChartValueIndex(int kind, int row, int column, int columnCount)
{
    // With 3 conditions the stride is 4, so row 2, column 1 lies at 2 * 4 + 1 = 9, and column 3 is
    // the row's total.
    const int stride = kind == CHART_CONDITIONS ? columnCount + 1 : columnCount;
    return row * stride + column;
}

QList<int> VisibleChartRows(const CTreeRowArray &rows)
{
    QList<int> visible;
    int hiddenBelowDepth = -1; // rows deeper than this lie below a collapsed code
    for (int i = 0; i < int(rows.size()); ++i) {
        const TreeRow &row = rows[std::size_t(i)];
        if (hiddenBelowDepth >= 0) {
            if (row.depth > hiddenBelowDepth)
                continue;
            // A row no deeper than the collapsed code ends the hidden part. It is then shown and
            // may itself be collapsed, so the code goes on instead of skipping it.
            hiddenBelowDepth = -1;
        }
        visible.append(i);
        if (row.hasChildren && !row.expanded)
            hiddenBelowDepth = row.depth;
    }
    return visible;
}

std::uint32_t ChartSubtreeSum(const CDWordArray &values, const CTreeRowArray &rows, int row,
                              int column, int columnCount)
{
    const auto at = [&](int r) -> std::uint32_t {
        // An array shorter than the tree counts as 0 for the cells it lacks.
        const std::size_t index = std::size_t(r) * std::size_t(columnCount) + std::size_t(column);
        return index < values.size() ? values[index] : 0;
    };
    std::uint32_t sum = at(row);
    const int depth = rows[std::size_t(row)].depth;
    // The subtree ends at the first row that is not deeper. Depths 0, 1, 2, 1, 0 give the first
    // row a sum over four rows.
    for (int r = row + 1; r < int(rows.size()) && rows[std::size_t(r)].depth > depth; ++r)
        sum += at(r);
    return sum;
}

void ComputeChartRange(int kind, const CDWordArray &values, const CTreeRowArray &rows,
                       int columnCount, ChartRange &range)
{
    // Leaves the range untouched, whereas an array of zeros only sets both ends to 0 below.
    if (values.empty())
        return;
    bool any = false;
    std::uint32_t low = 0, high = 0;
    for (std::uint32_t v : values) {
        if (v == 0)
            continue;
        low = any ? std::min(low, v) : v;
        high = std::max(high, v);
        any = true;
    }
    if (!any) {
        range.low = 0;
        range.high = 0;
        return;
    }
    // A collapsed code shows its subtree's sum, so the scale reaches it.
    if (kind == CHART_CODE_MATRIX && columnCount > 0 &&
        rows.size() * std::size_t(columnCount) <= values.size()) {
        // The check above keeps this to arrays that cover the whole tree. Only the upper end
        // moves; low stays the smallest single cell.
        for (int r = 0; r < int(rows.size()); ++r) {
            if (!rows[std::size_t(r)].hasChildren)
                continue;
            for (int c = 0; c < columnCount; ++c)
                high = std::max(high, ChartSubtreeSum(values, rows, r, c, columnCount));
        }
    }
    // Values are unsigned 32-bit, the range is int: larger ones are capped instead of turning
    // negative.
    range.low = int(std::min<std::uint32_t>(low, 0x7FFFFFFF));
    range.high = int(std::min<std::uint32_t>(high, 0x7FFFFFFF));
    range.colorStep = double(range.high - range.low) / 255.0;
    range.sizeStep = double(range.high - range.low) / 6.0;
}

bool ChartSymbolFor(int value, const ChartRange &range, int &side, int &level)
{
    if (value < 1)
        return false;
    // (v - low) / ((high - low) / n) in whole numbers, so that the highest
    // value reaches the top step exactly; equal values give steps of 0 and
    // the smallest symbol at level 0.
    const qint64 above = std::max<qint64>(0, qint64(value) - range.low);
    // In 64 bits, so neither the span nor the products overflow. With low 2, high 14 and value 8,
    // above is 6 and span 12: size 6 * 6 / 12 = 3 gives side 9, and level is 6 * 255 / 12 = 127.
    const qint64 span = qint64(range.high) - range.low;
    const int size = span > 0 ? int(above * 6 / span) : 0;
    level = span > 0 ? int(std::min<qint64>(above * 255 / span, 255)) : 0;
    side = 2 * std::clamp(size, 0, 6) + 3;
    level = std::clamp(level, 0, 255);
    return true;
}

QString ConditionChartCellText(const CDWordArray &values, int row, int column, int conditionCount,
                               int countMode, bool forExport)
{
    const int stride = conditionCount + 1;
    const auto at = [&](int r, int c) -> double {
        const std::size_t index = std::size_t(r) * std::size_t(stride) + std::size_t(c);
        return index < values.size() ? double(values[index]) : 0.0;
    };
    const double value = at(row, column);
    if (countMode == 0)
        return forExport ? QString::number(value, 'f', 1)
                         : (value > 0 ? QString::number(qint64(value)) : QString());
    // Row totals stand in the last column, column totals in the extra row.
    const int rowCount = stride > 0 ? int(values.size()) / stride - 1 : 0;
    const double total = countMode == 1 ? at(row, conditionCount) : at(rowCount, column);
    if (total <= 0)
        return forExport ? QStringLiteral("0.0") : QString();
    // A cell of 3 with a total of 12 gives "25.0" in the export and "25.0%" in the grid.
    const double percent = value / total * 100.0;
    if (forExport)
        return QString::number(percent, 'f', 1);
    return value > 0 ? QString::number(percent, 'f', 1) + QLatin1Char('%') : QString();
}

bool WriteChartText(const QString &path, bool unicode, const QStringList &columnTitles,
                    const QStringList &rowNames,
                    const std::function<QString(int row, int column)> &cell, QString *error)
{
    QString text;
    // The tab before the first title leaves the corner above the row names empty, so titles line
    // up with their cells.
    for (const QString &title : columnTitles)
        text += QLatin1Char('\t') + title;
    text += QStringLiteral("\r\n");
    for (int r = 0; r < rowNames.size(); ++r) {
        text += rowNames[r];
        for (int c = 0; c < columnTitles.size(); ++c)
            text += QLatin1Char('\t') + cell(r, c);
        text += QStringLiteral("\r\n");
    }
    QByteArray bytes;
    if (unicode) {
        // Two bytes a character and two for the byte-order mark.
        bytes.reserve((text.size() + 1) * 2);
        bytes.append(char(0xFF));
        bytes.append(char(0xFE));
        for (QChar ch : std::as_const(text)) {
            bytes.append(char(ch.unicode() & 0xFF));
            bytes.append(char(ch.unicode() >> 8));
        }
    } else {
        bytes = EncodeCodePage(text, SystemAnsiCodePage());
    }
    return WriteFileReplacing(path, bytes, error);
}

int ClampChartColumnWidth(int kind, int viewMode, bool columnsHaveTopic, bool firstColumn,
                          int width)
{
    // The name column has its own least width, whatever the view mode; the rules below are for
    // value columns.
    if (firstColumn)
        return std::max(width, 150);
    if (viewMode == 0) {
        if (columnsHaveTopic)
            return 17;
        // Numbered columns may be widened, so that a title can be shown whole.
        return std::max(width, kind == CHART_CODE_SEQUENCE ? 20 : 26);
    }
    return std::max(width, 50);
}
