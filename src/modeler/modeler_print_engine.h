#pragma once

#include <QRect>

class CModelerCanvas;
class QPrinter;
class QWidget;

// Prints a canvas's model on exactly one page: scaled to the printable area
// less a twentieth of its width or height on every side, and centred.
class CModelerPrintEngine
{
public:
    explicit CModelerPrintEngine(CModelerCanvas *canvas) : m_pCanvas(canvas) {}

    // The print dialog (one page, no selection; the PDF printer stays
    // offered), then the page. False when cancelled.
    bool Print(QWidget *parent);
    // The page on a printer already set up.
    bool PrintTo(QPrinter &printer);
    // The rectangle the model is fitted into, on a page of the size.
    static QRect ContentRect(const QRect &page);

private:
    CModelerCanvas *m_pCanvas;
    QRect m_rcPage;
};
