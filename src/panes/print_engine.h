#pragma once

#include <QFont>
#include <QList>
#include <QRect>
#include <QString>

#include <memory>

class CRichEdit50Ctrl;
class QPainter;
class QPrinter;
class QTextDocument;
class QWidget;

// Prints formatted text page by page: a header line with a left and a right
// text, the text inside fixed margins, and the page number centred at the
// foot. A caller fills the engine's own hidden text control and prints; the
// engine lays out a copy of the text at the printer's width, so that every
// page holds whole lines.
class CPrintEngine
{
public:
    CPrintEngine();
    CPrintEngine(const QString &leftHeader, const QString &rightHeader);
    ~CPrintEngine();
    CPrintEngine(const CPrintEngine &) = delete;
    CPrintEngine &operator=(const CPrintEngine &) = delete;

    // The text to print; callers fill it as they want it printed.
    CRichEdit50Ctrl *TextControl() const { return m_text.get(); }

    // Copies the source's content when one is given, then asks for a printer
    // and a page range and prints. False when the dialog was cancelled.
    bool PrintRichText(CRichEdit50Ctrl *source, QWidget *dialogParent = nullptr);
    // Prints on a printer set up by the caller (its page range included),
    // without a dialog. Returns the number of pages printed.
    int Print(QPrinter &printer);

    // Today's date as every print heads its pages with it: in the user's own
    // date format, whatever language the interface speaks.
    static QString TodayText();

    const QString &LeftHeader() const { return m_leftHeader; }
    const QString &RightHeader() const { return m_rightHeader; }

    // Metrics of the last job (device units of its printer; twips on request).
    QRect GetPageRect(bool twips = false) const;
    QRect GetPrintRect(bool twips = false) const;
    int UnitsPerMillimetre() const { return m_unitsPerMm; }
    int TopMargin() const { return m_top; }
    int BottomMargin() const { return m_bottom; }
    int LeftMargin() const { return m_left; }
    int RightMargin() const { return m_right; }
    // The page numbers whose pages the last job printed.
    const QList<int> &PrintedPages() const { return m_printed; }
    // Character positions at which the pages of the last layout begin.
    const QList<int> &PageStarts() const { return m_pageStarts; }

    // A block property: the paragraph stays on the page of the paragraph after
    // it (a heading and what it heads are not parted by a page break).
    static constexpr int KEEP_WITH_NEXT = 0x100000 + 0x4B57; // above QTextFormat::UserProperty

    // One printed page of a laid-out document: the position of its first
    // character and the band of the layout it shows, from the top of its
    // first line to the top of the next page's first line.
    struct Page {
        int start = 0;
        double top = 0;
        double bottom = 0;
        // How far the shortest line at the page's top reaches down into it.
        double firstLineHeight = 0;
        // Numbers of the paragraphs that began on an earlier page and go on
        // here (in a table, one per cell the break passes through).
        QList<int> continued;
    };
    // The pages of a document laid out with a page height: every page holds
    // whole lines (a line taller than a page goes on over the next ones), and
    // a break never falls after a paragraph kept with the next one unless
    // that would leave its page empty. A table breaks where the layout broke
    // its pages, which moved the lines of every cell that would have crossed
    // the break to the next page (the document's page height is then that of
    // the pages). Empty for a document without characters.
    static QList<Page> Paginate(QTextDocument *doc, double pageHeight, int textLength);
    // The print dialog with a page range to choose and a file to print to;
    // false when the user cancels.
    static bool RunPrintDialog(QPrinter &printer, QWidget *dialogParent);
    // The pages of 1 to `pages` the printer asks for; false when none.
    static bool PrintedPageRange(const QPrinter &printer, int pages, int &from, int &to);
    // Paints the lines of one page of `Paginate` into the area.
    static void DrawTextPage(QPainter &painter, QTextDocument *doc, const QRect &area,
                             const Page &page);

    // Draws the header line and the page number of page n in the metrics of
    // the last job.
    void DrawHeaderFooter(QPainter &painter, int page);

private:
    void ReadPrinterMetrics(QPrinter &printer);
    void LayoutPage(QPrinter &printer);

    std::unique_ptr<CRichEdit50Ctrl> m_text;
    QRect m_pageRect;
    QRect m_printRect;
    double m_twipsX = 1.0;
    double m_twipsY = 1.0;
    int m_nextChar = 0;
    QFont m_headerFont;
    int m_unitsPerMm = 1;
    int m_pageOfNextChar = 1;
    int m_top = 0;
    int m_bottom = 0;
    int m_left = 0;
    int m_right = 0;
    QString m_leftHeader;
    QString m_rightHeader;
    QList<int> m_printed;
    QList<int> m_pageStarts;
    QList<Page> m_pages;
};
