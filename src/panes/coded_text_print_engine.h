#pragma once

#include "panes/browser_marks.h"
#include "panes/print_engine.h"
#include "platform/color_utils.h"

#include <QFont>
#include <QList>
#include <QRect>
#include <QString>
#include <QVector>

#include <memory>

class CDocumentBrowserWnd;
class QPainter;
class QPrinter;
class QTextDocument;
class QWidget;

// One coding stripe on the page being printed.
struct PrintStripe
{
    int mark = 0;        // index of the coding mark in the browser
    int top = 0;         // device y where the stripe begins
    int bottom = 0;      // device y where it ends
    int column = 0;      // stripe column; counted leftwards from the code column's right edge
    int labelTop = 0;    // device y of the code name's top
    int labelColumn = 0; // highest stripe column crossing the label's row (at least 1)
    COLORREF color = 0;
    int pageFlags = 0; // 1 on the page, 2 begins on it, 4 ends on it
};

// The columns of a printed page, in device units of the printer.
struct CodedPageLayout
{
    int unitsPerMm = 1;
    int topMargin = 0;
    int bottomMargin = 0;
    int leftMargin = 0;
    int rightMargin = 0;
    QRect codeColumn;
    QRect memoColumn;
    QRect paragraphColumn;
    QRect textRect;
    int stripeSpacing = 50;
};

// Computes the columns of a page from the page rectangle, the units per
// millimetre, the number of digits of the largest paragraph number, the
// widest code label, the number of stripe columns and the stripe spacing in
// force (the spacing is set to 2.5 mm afterwards).
CodedPageLayout ComputeCodedPageLayout(const QRect &page, int unitsPerMm, int digits,
                                       bool withCodings, int widestLabel, int stripeColumns,
                                       int stripeSpacing);

// Moves label tops apart until no two are less than `height` apart, then
// sets each entry's label column.
void SeparateStripeLabels(QVector<PrintStripe> &stripes, int height);

// The editor-geometry answers for a laid-out copy of a text.
class CDocumentCopyGeometry : public CEditorGeometry
{
public:
    explicit CDocumentCopyGeometry(QTextDocument *doc);
    int TextLength() const override;
    int LineFromChar(int position) const override;
    int LineCount() const override;
    int LineIndex(int line) const override;
    int PositionY(int position) const override;
    int TextBottom() const override;
    int FirstVisibleLine() const override { return 0; }
    int ClientHeight() const override;
    // Bottom of the line holding a character, in document coordinates.
    double LineBottom(int position) const;
    double LineTop(int position) const;

private:
    QTextDocument *m_doc;
    QVector<int> m_blockFirstLine;
    int m_lineCount = 0;
};

// Prints the text open in the document browser as the browser shows it: grey
// paragraph numbers beside the text and, when asked, memo markers and the
// coding stripes with their code names; a header with the text's full name
// and the date, and the page number at the foot.
//
// The engine lays out a copy of the browser's text at the printer's width and
// computes the marks' lines, stripe columns and labels against that copy, so
// the browser on screen is never touched.
class CCodedTextPrintEngine
{
public:
    CCodedTextPrintEngine();
    CCodedTextPrintEngine(CDocumentBrowserWnd *browser, bool withCodings);
    ~CCodedTextPrintEngine();
    CCodedTextPrintEngine(const CCodedTextPrintEngine &) = delete;
    CCodedTextPrintEngine &operator=(const CCodedTextPrintEngine &) = delete;

    // Asks for a printer and a page range and prints. False when the dialog
    // was cancelled or there is nothing to print.
    bool Print(QWidget *dialogParent);
    // Prints on a printer set up by the caller. Returns the pages printed.
    int Print(QPrinter &printer);

    // Metrics and stripes of the last job.
    const CodedPageLayout &Layout() const { return m_layout; }
    QRect GetPageRect() const { return m_pageRect; }
    QRect GetTextRect() const { return m_layout.textRect; }
    int LineHeight() const { return m_lineHeight; }
    const QList<int> &PageStarts() const { return m_pageStarts; }
    // Per printed page: its stripes, and the memo marks and paragraph numbers
    // drawn on it.
    const QList<QVector<PrintStripe>> &PageStripes() const { return m_pageStripes; }
    const QList<QList<int>> &PageMemos() const { return m_pageMemos; }
    const QList<QList<int>> &PageParagraphs() const { return m_pageParagraphs; }

private:
    bool LayoutCopy(QPrinter &printer);
    int Measure(int s, int p) const;
    void DrawHeaderFooter(QPainter &painter, int page);
    void DrawParagraphNumbers(QPainter &painter, int s, int e);
    void DrawMemoMarks(QPainter &painter, int s, int e);
    void DrawCodingStripes(QPainter &painter, int s, int e);

    CDocumentBrowserWnd *m_browser = nullptr;
    bool m_withCodings = true;
    QRect m_pageRect;
    CodedPageLayout m_layout;
    int m_lineHeight = 20;
    QFont m_numberFont;
    QFont m_headerFont;
    QString m_title;
    QString m_date;

    std::unique_ptr<QTextDocument> m_copy;
    std::unique_ptr<CDocumentCopyGeometry> m_geometry;
    CBrowserMarks m_marks;
    QStringList m_labels;
    int m_length = 0;
    double m_pageHeight = 1;
    int m_pageIndex = 0;
    QList<int> m_pageStarts;
    QList<CPrintEngine::Page> m_pages;
    QList<QVector<PrintStripe>> m_pageStripes;
    QList<QList<int>> m_pageMemos;
    QList<QList<int>> m_pageParagraphs;
};
