#include "platform/progress_text_sink.h"
#include "support/watchdog.h"
#include "ui/rich_edit50_ctrl.h"
#include "ui/text_renderer.h"
#include "ui/ui_utils.h"
#include "ui/wait_popup.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QImage>
#include <QMimeData>
#include <QPainter>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

namespace
{

// Reaches the clipboard conversions a paste or drag would use.
class CTestEdit : public CRichEdit50Ctrl
{
public:
    using CRichEdit50Ctrl::createMimeDataFromSelection;
    using CRichEdit50Ctrl::insertFromMimeData;
};

// The columns that hold any pixel different from the background.
QPair<int, int> InkColumns(const QImage &image, QRgb background)
{
    int first = -1, last = -1;
    for (int x = 0; x < image.width(); ++x) {
        for (int y = 0; y < image.height(); ++y) {
            if (image.pixel(x, y) != background) {
                if (first < 0)
                    first = x;
                last = x;
                break;
            }
        }
    }
    return {first, last};
}

} // namespace

TEST(RichEdit50Ctrl, TextOperationsAndBuffers)
{
    CRichEdit50Ctrl edit;
    const QString text = "Hello world\rsecond line";
    EXPECT_EQ(edit.SetTextUnicode(&text), 1);
    const int length = edit.GetTextLengthUnicode();
    EXPECT_EQ(length, text.size());

    std::vector<char16_t> buffer(length + 1, u'#');
    EXPECT_EQ(edit.GetTextUnicode(buffer.data(), length * 2 + 2), length);
    EXPECT_EQ(QString::fromUtf16(buffer.data()), text);
    char16_t small[4];
    EXPECT_EQ(edit.GetTextUnicode(small, sizeof small), 3);
    EXPECT_EQ(QString::fromUtf16(small), "Hel");
    EXPECT_EQ(edit.GetTextUnicode(nullptr, 10), -1);
    EXPECT_EQ(edit.GetSelTextUnicode(nullptr, 10), -1);

    const QString world = "world";
    EXPECT_EQ(edit.FindTextInRange(0, 10, FR_DOWN, &world), 6);
    EXPECT_EQ(edit.FindTextInRange(0, 9, FR_DOWN, &world), -1);
    EXPECT_EQ(edit.FindTextInRange(0, 10, FR_DOWN, nullptr), -1);
    EXPECT_EQ(edit.FindTextStruct(FR_DOWN, nullptr), -1);

    edit.SetSel(6, 11);
    EXPECT_EQ(edit.textCursor().selectedText(), "world");
    char16_t sel[16];
    EXPECT_EQ(edit.GetSelTextUnicode(sel, sizeof sel), 5);
    const QString there = "there";
    EXPECT_EQ(edit.ReplaceSelUnicode(&there), 1);
    EXPECT_EQ(edit.GetTextUnicode(), "Hello there\rsecond line");
    EXPECT_EQ(edit.ReplaceSelUnicode(nullptr), -1);
    edit.undo();
    EXPECT_EQ(edit.GetTextUnicode(), text);

    EXPECT_EQ(edit.SetTextUnicode(nullptr), -1);
    EXPECT_EQ(edit.GetTextUnicode(), text);
    const QString empty;
    EXPECT_EQ(edit.SetTextUnicode(&empty), 1);
    EXPECT_EQ(edit.GetTextLengthUnicode(), 0);
    EXPECT_EQ(edit.document()->defaultFont().family(), "Arial");
    EXPECT_DOUBLE_EQ(edit.document()->defaultFont().pointSizeF(), 10.0);
}

TEST(RichEdit50Ctrl, StreamsAndFormats)
{
    CRichEdit50Ctrl edit;
    const QByteArray rtf = R"({\rtf1{\fonttbl{\f0 Arial;}}\f0\fs20 plain {\b bold} text\par next})";
    edit.StreamInRtf(&rtf, false);
    EXPECT_EQ(edit.GetTextUnicode(), "plain bold text\rnext");

    edit.SetSel(6, 10);
    RichCharFormat got = edit.GetSelCharFormat();
    EXPECT_TRUE(got.effects & CFE_BOLD);
    RichCharFormat colour;
    colour.mask = CFM_COLOR | CFM_ITALIC;
    colour.effects = CFE_ITALIC;
    colour.textColor = 0xFF0000; // blue
    EXPECT_NE(edit.SetSelCharFormat2(colour), 0);

    // The selection goes out, and back in over another selection.
    QByteArray piece = QByteArray(500, 'x');
    edit.StreamOutRtf(piece, true, true);
    EXPECT_FALSE(piece.contains("xxx"));
    edit.SetSel(16, 20);
    edit.StreamInRtf(&piece, true);
    EXPECT_EQ(edit.GetTextUnicode(), "plain bold text\rbold");
    edit.SetSel(16, 17);
    got = edit.GetSelCharFormat();
    EXPECT_TRUE(got.effects & CFE_BOLD);
    EXPECT_TRUE(got.effects & CFE_ITALIC);
    EXPECT_EQ(got.textColor, 0xFF0000u);

    // A whole document out and in again; a null stream clears it.
    QByteArray whole;
    edit.StreamOutRtf(whole, false, true);
    CRichEdit50Ctrl other;
    other.StreamInRtf(&whole, false);
    EXPECT_EQ(other.GetTextUnicode(), edit.GetTextUnicode());
    other.StreamInRtf(nullptr, false);
    EXPECT_EQ(other.GetTextLengthUnicode(), 0);
    EXPECT_EQ(other.document()->defaultFont().family(), "Arial");

    EXPECT_EQ(edit.SetBackgroundColor(0x00FFFF), 0xFFFFFFu);
    EXPECT_EQ(edit.palette().color(QPalette::Base), QColor(255, 255, 0));
    EXPECT_EQ(edit.SetBackgroundColor(0xFFFFFF), 0x00FFFFu);
}

namespace
{

// Paragraphs of short words, `characters` in all.
QByteArray ShortWordsRtf(int characters)
{
    QByteArray rtf = "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 ";
    const QByteArray word = "so we are in it ";
    for (int n = 0; n < characters; n += word.size()) {
        rtf += word;
        if (n % 3000 < word.size())
            rtf += "\\par ";
    }
    return rtf + "}";
}

int LaidOutBlocks(const QTextDocument *doc)
{
    int blocks = 0;
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next())
        blocks += block.layout()->lineCount() > 0 ? 1 : 0;
    return blocks;
}

// The bottom of a tenth of the text, laid out as far as that, times ten.
qreal ExtrapolatedHeight(const QTextDocument *doc)
{
    const QTextBlock tenth = doc->findBlockByNumber(doc->blockCount() / 10);
    return doc->documentLayout()->blockBoundingRect(tenth).bottom() * 10;
}

} // namespace

// A new text comes in without its end being laid out for the caret: the
// caret waits at the start, and what is laid out is the start of the text.
TEST(RichEdit50Ctrl, ALongTextStreamedInLeavesTheCaretAtItsStart)
{
    CRichEdit50Ctrl edit;
    edit.resize(400, 300);
    edit.show();
    const QByteArray before = R"({\rtf1 an earlier text})";
    edit.StreamInRtf(&before, false);
    edit.SetSel(5, 10);
    const QByteArray rtf = ShortWordsRtf(400000);
    edit.StreamInRtf(&rtf, false);
    EXPECT_EQ(edit.textCursor().position(), 0);
    EXPECT_FALSE(edit.textCursor().hasSelection());
    EXPECT_LT(LaidOutBlocks(edit.document()), edit.document()->blockCount() / 10);
}

// Qt cannot lay a text out taller than 8,388,607 pixels (its layout loops for
// good). A text that a narrow window would lay out that tall is laid out
// wider; a window wide enough gets its own width back.
TEST(RichEdit50Ctrl, ALongTextInANarrowWindowStaysWithinWhatTheLayoutCanDo)
{
    constexpr qreal QT_LAYOUT_LIMIT = 8388607;
    CRichEdit50Ctrl edit;
    edit.resize(800, 300);
    edit.show();
    QApplication::processEvents();
    const QByteArray rtf = ShortWordsRtf(3000000);
    edit.StreamInRtf(&rtf, false);
    EXPECT_EQ(edit.LayoutWidthFloor(), 0);

    // Narrowed with the text in it, and given the text while narrow.
    edit.resize(30, 300);
    QApplication::processEvents();
    ASSERT_LT(ExtrapolatedHeight(edit.document()), QT_LAYOUT_LIMIT / 2);
    EXPECT_GT(edit.LayoutWidthFloor(), edit.viewport()->width());
    edit.StreamInRtf(nullptr, false);
    EXPECT_EQ(edit.LayoutWidthFloor(), 0) << "an empty text needs no width";
    edit.StreamInRtf(&rtf, false);
    EXPECT_LT(ExtrapolatedHeight(edit.document()), QT_LAYOUT_LIMIT / 2);
    EXPECT_GT(edit.LayoutWidthFloor(), edit.viewport()->width());

    edit.resize(800, 300);
    QApplication::processEvents();
    EXPECT_EQ(edit.LayoutWidthFloor(), 0);
    EXPECT_EQ(edit.lineWrapMode(), QTextEdit::WidgetWidth);
}

// The width that keeps the layout within reach is reckoned with the fonts the
// text really has, after every change of the text and before Qt lays the change
// out: a long text at 36 pt in a window a few letters wide is laid out within
// seconds however it comes in (a whole text, pasted, typed over a selection,
// made larger where it stands, or back by an undo of a smaller size). A layout
// that never ends fails the test by its watchdog.
TEST(RichEdit50Ctrl, ALongTextInALargeFontStaysWithinWhatTheLayoutCanDo)
{
    constexpr qreal QT_LAYOUT_LIMIT = 8388607;
    const CTestWatchdog watchdog(std::chrono::seconds(180));
    const QByteArray normal = ShortWordsRtf(1000000);
    QByteArray large = normal;
    large.replace("\\fs20", "\\fs72");
    enum class Way { Whole, Pasted, Replaced, MadeLarger, SmallerUndone };
    for (const Way way :
         {Way::Whole, Way::Pasted, Way::Replaced, Way::MadeLarger, Way::SmallerUndone}) {
        SCOPED_TRACE(int(way));
        CTestEdit edit;
        edit.resize(60, 300);
        edit.show();
        QApplication::processEvents();
        QElapsedTimer clock;
        clock.start();
        if (way == Way::Whole) {
            edit.StreamInRtf(&large, false);
        } else if (way == Way::Pasted) {
            QMimeData data;
            data.setData(QStringLiteral("text/rtf"), large);
            edit.insertFromMimeData(&data);
        } else if (way == Way::Replaced) {
            const QByteArray word = R"({\rtf1\fs72 word})";
            edit.StreamInRtf(&word, false);
            edit.SetSel(0, -1);
            const QString words =
                (QString(QStringLiteral("so we are in it ")).repeated(200) + u'\r').repeated(350);
            edit.ReplaceSelUnicode(&words);
        } else {
            edit.StreamInRtf(way == Way::MadeLarger ? &normal : &large, false);
            edit.SetSel(0, -1);
            RichCharFormat size;
            size.mask = CFM_SIZE;
            size.height = (way == Way::MadeLarger ? 36 : 10) * 20;
            edit.SetSelCharFormat2(size);
            if (way == Way::SmallerUndone) {
                edit.undo();
                ASSERT_EQ(edit.GetSelCharFormat().height, 36 * 20);
            }
        }
        const qreal height = edit.document()->documentLayout()->documentSize().height();
        EXPECT_LT(height, QT_LAYOUT_LIMIT);
        EXPECT_LT(clock.elapsed(), 30000);
        EXPECT_GT(edit.document()->characterCount(), 1000000);
    }
}

TEST(RichEdit50Ctrl, ClipboardKeepsRichTextAndPositions)
{
    CTestEdit edit;
    const QByteArray rtf = R"({\rtf1 one {\i two}\par three\tab four})";
    edit.StreamInRtf(&rtf, false);
    edit.SetSel(4, 13);
    std::unique_ptr<QMimeData> data(edit.createMimeDataFromSelection());
    ASSERT_TRUE(data->hasFormat("text/rtf"));
    EXPECT_EQ(data->text(), "two\nthree");

    edit.SetSel(edit.GetTextLengthUnicode(), -1);
    edit.insertFromMimeData(data.get());
    EXPECT_EQ(edit.GetTextUnicode(), "one two\rthree\tfourtwo\rthree");
    int start = 0, end = 0;
    edit.GetSel(start, end);
    EXPECT_EQ(start, edit.GetTextLengthUnicode());

    // Plain text from elsewhere keeps to the model: one mark per line end.
    QMimeData plain;
    plain.setText("a\r\nb\nc");
    edit.SetSel(0, 0);
    edit.insertFromMimeData(&plain);
    EXPECT_TRUE(edit.GetTextUnicode().startsWith("a\rb\rcone"));
}

TEST(RichEdit50Ctrl, ScratchEditor)
{
    std::unique_ptr<CRichEdit50Ctrl> edit(CreateScratchRichEdit());
    ASSERT_TRUE(edit);
    EXPECT_EQ(edit->ControlId(), 506);
    EXPECT_TRUE(edit->isReadOnly());
    EXPECT_FALSE(edit->isVisible());
    EXPECT_EQ(edit->GetLimitText(), 10000000);
    EXPECT_EQ(edit->document()->defaultFont().family(), "Arial");
    EXPECT_DOUBLE_EQ(edit->document()->defaultFont().pointSizeF(), 10.0);
}

TEST(TextRenderer, DrawsAlignedTextAndNothingForEmptyText)
{
    QImage image(240, 30, QImage::Format_RGB32);
    const QRgb white = qRgb(255, 255, 255);
    CTextRenderer right, left;
    ASSERT_TRUE(right.Create(&image, CTextRenderer::ALIGN_RIGHT, "DejaVu Sans", 200));
    ASSERT_TRUE(left.Create(&image, CTextRenderer::ALIGN_LEFT, "DejaVu Sans", 200));
    EXPECT_GT(right.TwipsPerPixelX(), 1.0);

    image.fill(white);
    {
        QPainter p(&image);
        right.DrawText(&p, "", 0, 0, 240, 30, 0x000000, 0xFFFFFF, false, false);
    }
    EXPECT_EQ(InkColumns(image, white).first, -1);

    {
        QPainter p(&image);
        right.DrawText(&p, "Label", 0, 0, 240, 30, 0x000000, 0xFFFFFF, true, false);
    }
    const auto inkRight = InkColumns(image, white);
    EXPECT_GT(inkRight.first, 150);
    EXPECT_GE(inkRight.second, 225);
    EXPECT_EQ(right.GetTextLengthUnicode(), 0); // emptied after drawing

    image.fill(white);
    {
        QPainter p(&image);
        left.DrawText(&p, "Label", 20, 0, 240, 30, 0x0000FF, 0xFFFFFF, false, true);
    }
    const auto inkLeft = InkColumns(image, white);
    EXPECT_GE(inkLeft.first, 20);
    EXPECT_LT(inkLeft.first, 30);
    EXPECT_LT(inkLeft.second, 120);
}

TEST(WaitPopup, DrawsCentredTextAndServesAsProgressSink)
{
    CWaitPopup popup;
    ASSERT_TRUE(popup.Create(nullptr, nullptr, -1));
    EXPECT_EQ(popup.size(), QSize(300, 50));
    g_pWaitPopup = &popup;
    SetProgressText("Loading texts");
    EXPECT_EQ(popup.Text(), "Loading texts");

    QImage image(300, 50, QImage::Format_RGB32);
    image.fill(Qt::magenta);
    {
        QPainter p(&image);
        popup.Draw(&p);
    }
    const QRgb face = popup.palette().color(QPalette::Button).rgb();
    EXPECT_EQ(image.pixel(150, 2) & 0xFFFFFF, face & 0xFFFFFF);
    // Text ink, ignoring the frame: centred in the inner area.
    const QImage inner = image.copy(2, 2, 296, 46);
    const auto ink = InkColumns(inner, face);
    ASSERT_GE(ink.first, 0);
    EXPECT_NEAR(ink.first, 295 - ink.second, 4);

    // A window waiting for paint is painted before SetText returns.
    struct CCounter : QWidget {
        int paints = 0;
        void paintEvent(QPaintEvent *) override { ++paints; }
    } counter;
    counter.resize(50, 50);
    counter.show();
    QApplication::processEvents();
    const int before = counter.paints;
    counter.update();
    popup.SetText("Step 2");
    EXPECT_GT(counter.paints, before);

    // A timer that falls due during the operation waits until it is over.
    bool fired = false;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, [&fired] { fired = true; });
    timer.start(1);
    QThread::msleep(20);
    popup.SetText("Step 3");
    EXPECT_FALSE(fired);
    QElapsedTimer waited;
    waited.start();
    while (!fired && waited.elapsed() < 60000)
        QApplication::processEvents();
    EXPECT_TRUE(fired);
    g_pWaitPopup = nullptr;
}

TEST(RichEdit50Ctrl, DetectedAddressesAreNotStored)
{
    CRichEdit50Ctrl edit;
    const QString text = "See https://example.org/a?b=1. or www.test.de, mail mailto:x@y.z";
    edit.SetTextUnicode(&text);
    QByteArray before;
    edit.StreamOutRtf(before, false, true);
    EXPECT_EQ(edit.AutoUrlDetect(true), 0);
    int start = 0, end = 0;
    EXPECT_EQ(edit.UrlAt(10, &start, &end), "https://example.org/a?b=1");
    EXPECT_EQ(start, 4);
    EXPECT_EQ(end, 29);
    EXPECT_EQ(edit.UrlAt(35), "www.test.de");
    EXPECT_EQ(edit.UrlAt(text.size() - 2), "mailto:x@y.z");
    EXPECT_EQ(edit.UrlAt(1), "");
    QByteArray after;
    edit.StreamOutRtf(after, false, true);
    EXPECT_EQ(after, before);
    EXPECT_FALSE(after.contains("HYPERLINK"));
}

TEST(UiUtils, ClipboardHyperlinksAndWindowImages)
{
    auto *data = new QMimeData;
    data->setData("text/rtf",
                  QByteArray(R"({\rtf1{\field{\*\fldinst{HYPERLINK "http://a/" \\t "_blank"}})"
                             R"({\fldrslt a}}})") +
                      QByteArray(1, '\0') + "junk");
    QApplication::clipboard()->setMimeData(data);
    EXPECT_TRUE(StripClipboardRtfHyperlinks());
    EXPECT_EQ(QApplication::clipboard()->mimeData()->data("text/rtf"),
              R"({\rtf1{\field{\*\fldinst{HYPERLINK "http://a/"}}{\fldrslt a}}})");
    EXPECT_FALSE(StripClipboardRtfHyperlinks());

    QTemporaryDir dir;
    QWidget window;
    window.resize(40, 30);
    const QString path = dir.filePath("window.bmp");
    EXPECT_TRUE(SaveWindowAsBmp(&window, path));
    const QImage saved(path, "BMP");
    EXPECT_EQ(saved.size(), QSize(40, 30));
    EXPECT_FALSE(SaveWindowAsBmp(nullptr, path));

    // A child window saves itself, not the window around it.
    QWidget chart(&window);
    chart.setGeometry(5, 5, 20, 10);
    EXPECT_TRUE(SaveWindowAsBmp(&chart, path));
    EXPECT_EQ(QImage(path, "BMP").size(), QSize(20, 10));
}
