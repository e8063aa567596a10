/*
 * Puts a canvas's model on a single printer page: Print lets the user choose the printer, and
 * PrintTo lays the nodes out and draws them inside the margins.
 */
#include "modeler/modeler_print_engine.h"

#include "modeler/map_painter.h"
#include "modeler/modeler_canvas.h"
#include "ui/print_dialog.h"

#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>

// Both sides lose the same whole number of units: a width of 2110 gives up 105 left and right and
// leaves 1900.
QRect CModelerPrintEngine::ContentRect(const QRect &page)
{
    const int w = page.width(), h = page.height();
    return QRect(page.left() + w / 20, page.top() + h / 20, w - 2 * (w / 20), h - 2 * (h / 20));
}

bool CModelerPrintEngine::Print(QWidget *parent)
{
    if (!m_pCanvas)
        return false;
    QPrinter printer(QPrinter::HighResolution);
    printer.setFromTo(1, 1);
    QPrintDialog dialog(&printer, parent);
    dialog.setMinMax(1, 1);
    dialog.setOption(QAbstractPrintDialog::PrintSelection, false);
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
    if (!ExecPrintDialog(dialog))
        return false;
    return PrintTo(printer);
}

bool CModelerPrintEngine::PrintTo(QPrinter &printer)
{
    if (!m_pCanvas)
        return false;
    QPainter painter;
    // Fails when the output can't be opened, such as a PDF file that can't be written.
    if (!painter.begin(&printer))
        return false;
    // The printable area in device units, its origin at the page's corner.
    m_rcPage = QRect(QPoint(0, 0), printer.pageLayout().paintRectPixels(printer.resolution()).size());
    CMapPainter::LayoutAll(m_pCanvas->State());
    CMapPainter::RenderToRect(painter, m_pCanvas->State(), ContentRect(m_rcPage));
    return painter.end();
}
