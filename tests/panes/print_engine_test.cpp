#include "panes/print_engine.h"
#include "ui/rich_edit50_ctrl.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QPrinter>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace {

QString Paragraphs(int count)
{
    QStringList lines;
    for (int i = 1; i <= count; ++i)
        lines << QStringLiteral("Paragraph %1 of a known text that fills the pages.").arg(i);
    return lines.join(u'\n');
}

struct PdfPrint {
    QTemporaryDir dir;
    QString path;
    QPrinter printer{QPrinter::HighResolution};
    explicit PdfPrint(int dpi = 600)
    {
        path = dir.filePath(QStringLiteral("out.pdf"));
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(path);
        printer.setResolution(dpi);
        printer.setPageSize(QPageSize(QPageSize::A4));
    }
    int PdfPages() const
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return 0;
        const QString pdf = QString::fromLatin1(file.readAll());
        return int(pdf.count(QRegularExpression(QStringLiteral("/Type\\s*/Page[^s]"))));
    }
};

TEST(PrintEngine, MarginsAt600DpiAndPageCountOfThePdf)
{
    CPrintEngine engine(QStringLiteral("Title"), QStringLiteral("1/1/2008"));
    const QString text = Paragraphs(300);
    engine.TextControl()->SetTextUnicode(&text);
    PdfPrint out;
    const int pages = engine.Print(out.printer);
    EXPECT_EQ(engine.UnitsPerMillimetre(), 23);
    EXPECT_EQ(engine.TopMargin(), 345);
    EXPECT_EQ(engine.BottomMargin(), 575);
    EXPECT_EQ(engine.LeftMargin(), 230);
    EXPECT_EQ(engine.RightMargin(), 345);
    EXPECT_EQ(engine.GetPrintRect(), engine.GetPageRect().adjusted(230, 345, -345, -575));
    EXPECT_GT(pages, 3);
    EXPECT_EQ(out.PdfPages(), pages);
    // Every page begins after the one before: pages only go forward.
    const QList<int> &starts = engine.PageStarts();
    ASSERT_EQ(starts.size(), pages);
    for (int i = 1; i < starts.size(); ++i)
        EXPECT_GT(starts[i], starts[i - 1]);
    EXPECT_EQ(starts.first(), 0);
}

TEST(PrintEngine, PageRangeFromThreeStartsWithFooterThree)
{
    CPrintEngine engine;
    const QString text = Paragraphs(300);
    engine.TextControl()->SetTextUnicode(&text);
    PdfPrint out;
    out.printer.setFromTo(3, 4);
    EXPECT_EQ(engine.Print(out.printer), 2);
    EXPECT_EQ(engine.PrintedPages(), (QList<int>{3, 4}));
    EXPECT_EQ(out.PdfPages(), 2);
}

TEST(PrintEngine, EmptyTextPrintsNothingAndOneCharacterOnePage)
{
    CPrintEngine empty;
    PdfPrint out;
    EXPECT_EQ(empty.Print(out.printer), 0);
    EXPECT_TRUE(empty.PrintedPages().isEmpty());

    CPrintEngine one{QString(), QString()};
    const QString x = QStringLiteral("x");
    one.TextControl()->SetTextUnicode(&x);
    PdfPrint out2;
    EXPECT_EQ(one.Print(out2.printer), 1);
    EXPECT_EQ(out2.PdfPages(), 1);
}

} // namespace
