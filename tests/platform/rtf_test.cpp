/*
 * Runs RTF text through the reader into a QTextDocument, compares the document's plain text,
 * formats, blocks and picture bytes with expected values, and sends documents through the writer
 * and back. The checks rest on one position model: a paragraph mark is one "\r", a line break one
 * "\v", a cell boundary one tab, and a picture or object one U+FFFC. An index into the plain text
 * is therefore also a cursor position in the document. The later tests add selections, pasting,
 * broken input and lazy layout, and drive CRichTextDocument through its own calls. Documents are
 * built inside each test, so the tests share no state and can run in any order.
 */
#include "platform/codepage.h"
#include "platform/rich_text_document.h"
#include "platform/rich_text_positions.h"
#include "platform/rtf_reader.h"
#include "platform/rtf_writer.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QImage>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextLayout>
#include <QUrl>

#include <gtest/gtest.h>

namespace
{

// Reads into a fresh document and returns its text, so formats are lost here. Tests that look at
// formats or positions keep their own QTextDocument instead.
QString Read(const QByteArray &rtf)
{
    QTextDocument doc;
    CRtfReader::ReadDocument(rtf, &doc);
    return RichTextPlainText(&doc);
}

// Encodes a one-colour picture in memory, which gives the tests real PNG bytes without a file on
// disk. Format_RGB32 has no alpha channel, so the colour is stored opaque.
QByteArray PngBytes(int w, int h, QColor color)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// RTF carries picture data as hex digits unless \bin announces raw bytes, so pictures go through
// here before they are put into a \pict group.
QByteArray Hex(const QByteArray &bytes)
{
    return bytes.toHex();
}

// Gives the format of the character at a position, counted from 0 as in the plain text. The
// position must lie inside the text, since the cursor is placed one step after it.
QTextCharFormat FormatAt(const QTextDocument &doc, int position)
{
    // QTextCursor takes a mutable document, hence the cast; the cursor is used for reading and
    // changes nothing.
    QTextCursor c(const_cast<QTextDocument *>(&doc));
    // A cursor reports the format of the character before it, so position 0 is asked for at 1.
    // After a paragraph mark the cursor stands at the start of the next block, and Qt then reports
    // the first character of that block if it has one.
    c.setPosition(position + 1);
    return c.charFormat();
}

} // namespace

// Each construct gives the text of the position model.
TEST(RtfReader, ConstructsGiveTheModelText)
{
    // The name goes into the failure message, because an RTF string alone would not tell which
    // construct broke.
    struct Case {
        const char *name;
        QByteArray rtf;
        QString text;
    };
    // A picture or object takes one position whatever its size or kind, so a placeholder for a
    // metafile gives the same text as a decoded PNG.
    const QString obj(QChar::ObjectReplacementCharacter);
    const QByteArray png = Hex(PngBytes(2, 2, Qt::red));
    const Case cases[] = {
        {"plain", R"({\rtf1\ansi Hello\par})", "Hello"},
        {"paragraphs", R"({\rtf1 One\par Two\par\par Four})", "One\rTwo\r\rFour"},
        {"line and tab", R"({\rtf1 a\line b\tab c})", "a\vb\tc"},
        {"page and section breaks", R"({\rtf1 a\page b\sect\sectd c})", "a\rb\rc"},
        {"escapes", R"({\rtf1 \{x\}\\ y\~z})", QString("{x}\\ y") + QChar(0xA0) + "z"},
        {"hex 1252", R"({\rtf1\ansi\ansicpg1252 gr\'fc\'dfe \'80})", QString::fromUtf8("grüße €")},
        {"hex 1251 by ansicpg", R"({\rtf1\ansi\ansicpg1251 \'cf\'f0\'e8})",
         QString::fromUtf8("При")},
        {"fcharset",
         R"({\rtf1\ansi\ansicpg1252{\fonttbl{\f0 Arial;}{\f1\fcharset161 Greek;}}\f1 \'e1\f0 \'e1})",
         QString::fromUtf8("αá")},
        {"dbcs", R"({\rtf1\ansi\ansicpg932 \'82\'a0\'82\'a2})", QString::fromUtf8("あい")},
        {"unicode with fallback", R"({\rtf1\uc1\u8364?\u-3913?x})",
         QString(QChar(0x20AC)) + QChar(0xF0B7) + "x"},
        {"uc2 skips two", R"({\rtf1\uc2\u1488\'e0\'e0y})", QString(QChar(0x05D0)) + "y"},
        {"uc0", R"({\rtf1\uc0\u1488 y})", QString(QChar(0x05D0)) + "y"},
        {"surrogate pair", R"({\rtf1\uc1\u-10179?\u-8704?})", QString::fromUtf8("😀")},
        {"specials", R"({\rtf1 \emdash\endash\bullet\lquote\rquote\ldblquote\rdblquote})",
         QString::fromUtf8("—–•‘’“”")},
        {"hyperlink field result only",
         R"({\rtf1 see {\field{\*\fldinst{HYPERLINK "http://x.org/" \\o "tip"}}{\fldrslt{\ul link}}} end})",
         "see link end"},
        {"other field", R"({\rtf1 p{\field{\*\fldinst PAGE}{\fldrslt 7}}.})", "p7."},
        {"table row",
         R"({\rtf1\trowd\cellx100\cellx200\cellx300\pard\intbl a\cell b\cell c\cell\row\pard after\par})",
         "a\tb\tc\rafter"},
        {"two rows and empty cell",
         R"({\rtf1\trowd\intbl a\cell\cell c\cell\row\trowd\intbl d\cell e\cell\row})",
         "a\t\tc\rd\te"},
        {"unknown destinations",
         R"({\rtf1{\*\unknown secret}{\info{\title T}}{\stylesheet{\s0 Normal;}}x{\*\generator G;}})",
         "x"},
        {"header skipped", R"({\rtf1{\header H}{\footer F}body})", "body"},
        {"png picture", "{\\rtf1 a{\\pict\\pngblip\\picw2\\pich2 " + png + "}b}", "a" + obj + "b"},
        {"wmf placeholder", R"({\rtf1 a{\pict\wmetafile8\picw100\pich100 0102}b})",
         "a" + obj + "b"},
        {"shppict once",
         "{\\rtf1 a{\\*\\shppict{\\pict\\pngblip " + png +
             "}}{\\nonshppict{\\pict\\wmetafile8 00}}b}",
         "a" + obj + "b"},
        {"object without result", R"({\rtf1 a{\object\objemb{\*\objdata 0102}}b})",
         "a" + obj + "b"},
        {"object with result",
         "{\\rtf1 a{\\object{\\*\\objdata 01}{\\result{\\pict\\pngblip " + png + "}}}b}",
         "a" + obj + "b"},
        {"bin skipped", QByteArray("{\\rtf1 a{\\*\\x \\bin3 }}{b}c}"), "ac"},
        {"not rtf is plain text", "line one\r\nline two", "line one\rline two"},
        {"empty template", QByteArray(EMPTY_RTF_TEMPLATE), ""},
    };
    for (const Case &c : cases) {
        // EXPECT and not ASSERT, so that one failing construct does not hide the results of those
        // after it.
        EXPECT_EQ(Read(c.rtf), c.text) << c.name;
    }
}

// Mixes the constructs whose RTF length differs most from their length in the text, then checks
// that indices, cursor positions and the paragraph table agree on where each character is.
TEST(RtfReader, PositionsOfChosenCharacters)
{
    QTextDocument doc;
    const QByteArray png = Hex(PngBytes(3, 3, Qt::blue));
    CRtfReader::ReadDocument(
        "{\\rtf1 ab\\par {\\pict\\pngblip " + png +
            "}c\\line d\\tab e{\\field{\\*\\fldinst HYPERLINK \"u\"}"
            "{\\fldrslt LINK}}f\\par\\trowd\\pard\\intbl g\\cell h\\cell\\row\\pard z}",
        &doc);
    // The link takes four positions, 9 to 12, for its result text; its instruction and address
    // take none and are found in the character format instead.
    const QString text = RichTextPlainText(&doc);
    // a b CR obj c LS d TAB e L I N K f CR g TAB h CR z
    ASSERT_EQ(text, QString("ab\r") + QChar(0xFFFC) + "c\vd\teLINKf\rg\th\rz");
    EXPECT_EQ(RichTextSize(&doc), text.size());
    EXPECT_EQ(text.indexOf("LINK"), 9);
    EXPECT_EQ(text.indexOf('g'), 15);
    EXPECT_EQ(text.indexOf('z'), 19);
    // The document's own positions are the model's.
    QTextCursor c(&doc);
    // Selecting by the plain-text index must give exactly "LINK". If the document held anything
    // hidden, such as the field instruction, the selection would be shifted.
    c.setPosition(9);
    c.setPosition(13, QTextCursor::KeepAnchor);
    EXPECT_EQ(c.selectedText(), "LINK");
    EXPECT_EQ(FormatAt(doc, 9).anchorHref(), "u");
    EXPECT_TRUE(FormatAt(doc, 3).isImageFormat());

    const CParagraphTable table(&doc);
    // The paragraphs start at 0, 3, 15 and 19. The table row is one paragraph whose cells are
    // parted by tabs, not a QTextTable with positions of its own.
    ASSERT_EQ(table.Count(), 4);
    EXPECT_EQ(table.ParagraphOf(2), 0); // the CR belongs to its paragraph
    EXPECT_EQ(table.ParagraphOf(3), 1);
    EXPECT_EQ(table.Start(2), 15);
    // End stops before the paragraph mark: "g", tab and "h" are 15 to 17, the mark is 18, and the
    // next paragraph starts at 19. The last paragraph has no mark, so its end is the text size,
    // 20.
    EXPECT_EQ(table.End(2), 18);
    EXPECT_EQ(table.End(3), 20);
    // A position beyond the text is answered with the last paragraph, not with an error value.
    EXPECT_EQ(table.ParagraphOf(999), 3);
    // A table built from the text alone must match the one built from the document, so callers can
    // use either.
    const CParagraphTable fromText = CParagraphTable::FromPlainText(text);
    EXPECT_EQ(fromText.Count(), 4);
    EXPECT_EQ(fromText.Start(3), 19);
}

// Gives each character of the first paragraph its own format, so the index in "nbiusrhtxpq" names
// the property under test: 1 is bold, 5 is coloured, 10 is subscript. The plain "n" at 0 shows the
// defaults.
TEST(RtfReader, CharacterAndParagraphFormats)
{
    QTextDocument doc;
    CRtfReader::ReadDocument(
        R"({\rtf1\ansi\deff0{\fonttbl{\f0\fswiss Arial;}{\f1\froman Times New Roman;}})"
        R"({\colortbl ;\red255\green0\blue0;\red0\green0\blue255;})"
        R"(\pard\qc\li720\ri360\fi-360 n{\b b}{\i i}{\ul u}{\strike s}{\cf1 r}{\highlight2 h}{\f1 t}{\fs40 x}{\super p}{\sub q}\par)"
        R"(\pard\qr right\par\pard\qj just})",
        &doc);
    // An ASSERT, because the format checks below go by position and would mean nothing if the text
    // were shifted.
    ASSERT_EQ(RichTextPlainText(&doc), "nbiusrhtxpq\rright\rjust");
    EXPECT_FALSE(FormatAt(doc, 0).font().bold());
    EXPECT_TRUE(FormatAt(doc, 1).font().bold());
    EXPECT_TRUE(FormatAt(doc, 2).fontItalic());
    EXPECT_TRUE(FormatAt(doc, 3).fontUnderline());
    EXPECT_TRUE(FormatAt(doc, 4).fontStrikeOut());
    // The colour table opens with a bare ";", which makes entry 0 the automatic colour. \cf1 is
    // therefore the first colour written out, red, and \highlight2 the second, blue.
    EXPECT_EQ(FormatAt(doc, 5).foreground().color(), QColor(255, 0, 0));
    EXPECT_EQ(FormatAt(doc, 6).background().color(), QColor(0, 0, 255));
    EXPECT_EQ(FormatAt(doc, 7).fontFamilies().toStringList().value(0), "Times New Roman");
    EXPECT_EQ(FormatAt(doc, 0).fontFamilies().toStringList().value(0), "Arial");
    // Font names in the code page of their character set.
    QTextDocument named;
    // Bytes 82 6C and 82 72 are the full-width letters M and S in code page 932, which character
    // set 128 selects. Decoded in the document's own code page, the family name would match no
    // font.
    CRtfReader::ReadDocument(R"({\rtf1{\fonttbl{\f0\fcharset128 \'82\'6c\'82\'72 Mincho;}}\f0 x})",
                             &named);
    EXPECT_EQ(FormatAt(named, 0).fontFamilies().toStringList().value(0),
              QString::fromUtf8("ＭＳ Mincho"));
    // \fs counts half points, so \fs40 is 20 points. Text without \fs gets RTF's default of 24
    // half points, 12 points.
    EXPECT_DOUBLE_EQ(FormatAt(doc, 8).fontPointSize(), 20.0);
    EXPECT_DOUBLE_EQ(FormatAt(doc, 0).fontPointSize(), 12.0);
    EXPECT_EQ(FormatAt(doc, 9).verticalAlignment(), QTextCharFormat::AlignSuperScript);
    EXPECT_EQ(FormatAt(doc, 10).verticalAlignment(), QTextCharFormat::AlignSubScript);
    const QTextBlock first = doc.begin();
    EXPECT_EQ(first.blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    // Indents are given in twips, 20 to the point: 720 is 36, 360 is 18, and the negative \fi-360
    // is a hanging first line of -18.
    EXPECT_DOUBLE_EQ(first.blockFormat().leftMargin(), 36.0);
    EXPECT_DOUBLE_EQ(first.blockFormat().rightMargin(), 18.0);
    EXPECT_DOUBLE_EQ(first.blockFormat().textIndent(), -18.0);
    EXPECT_EQ(first.next().blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
    EXPECT_EQ(doc.lastBlock().blockFormat().alignment() & Qt::AlignHorizontal_Mask,
              Qt::AlignJustify);
}

// What the writer produces reads back to the same text, positions and formats.
TEST(RtfWriter, RoundTripKeepsTextPositionsFormatsAndPictures)
{
    const QByteArray png = PngBytes(4, 3, QColor(10, 200, 30));
    // Goes beyond plain formats on purpose: a font name and a link address with characters outside
    // ASCII, a picture with both pixel and goal size, and a metafile whose bytes are no real
    // picture. The goal size of 60 by 45 twips is 4 by 3 pixels at 96 to the inch, which agrees
    // with \picw4\pich3.
    const QByteArray source =
        R"({\rtf1\ansi\ansicpg1252\deff0{\fonttbl{\f0 Arial;}{\f1 Courier New;}{\f2 \u1488?Font;}})"
        R"({\colortbl ;\red255\green0\blue0;\red0\green128\blue0;}{\f2 x})"
        R"(\pard\qc Title {\b\i bold italic} {\ul\cf1 red} {\highlight2 bg}\par)"
        R"(\pard\li720\fi-360 {\f1\fs18 mono} \u1488? gr\'fc\'dfe {\super 2} a\line b\tab c {\strike x}\par)"
        R"(\pard\qr {\field{\*\fldinst HYPERLINK "http://example.org/\'e4 \u8364?"}{\fldrslt site}} {\pict\pngblip\picw4\pich3\picwgoal60\pichgoal45 )" +
        png.toHex() + R"(} {\pict\wmetafile8\picw2540\pich2540 0102030405}\par}\par})";
    QTextDocument first;
    CRtfReader::ReadDocument(source, &first);
    const QByteArray written = CRtfWriter::Write(&first);
    QTextDocument second;
    CRtfReader::ReadDocument(written, &second);

    // Text, size and block count must match before anything is compared in pairs, since the loops
    // below use one position or step for both documents.
    ASSERT_EQ(RichTextPlainText(&second), RichTextPlainText(&first));
    ASSERT_EQ(RichTextSize(&second), RichTextSize(&first));
    ASSERT_EQ(first.blockCount(), second.blockCount());
    for (int pos = 0; pos < RichTextSize(&first); ++pos) {
        const QTextCharFormat a = FormatAt(first, pos);
        const QTextCharFormat b = FormatAt(second, pos);
        // Adds the position to the message of any check that fails in this pass.
        SCOPED_TRACE(pos);
        EXPECT_EQ(a.font().bold(), b.font().bold());
        EXPECT_EQ(a.fontItalic(), b.fontItalic());
        EXPECT_EQ(a.fontUnderline(), b.fontUnderline());
        EXPECT_EQ(a.fontStrikeOut(), b.fontStrikeOut());
        EXPECT_EQ(a.foreground(), b.foreground());
        EXPECT_EQ(a.background(), b.background());
        EXPECT_EQ(a.fontFamilies(), b.fontFamilies());
        EXPECT_EQ(a.fontPointSize(), b.fontPointSize());
        EXPECT_EQ(a.verticalAlignment(), b.verticalAlignment());
        EXPECT_EQ(a.anchorHref(), b.anchorHref());
        EXPECT_EQ(a.isImageFormat(), b.isImageFormat());
    }
    // Only the first document's blocks are tested for the end. The second list cannot run out
    // earlier, because the block counts were asserted equal.
    for (QTextBlock a = first.begin(), b = second.begin(); a.isValid();
         a = a.next(), b = b.next()) {
        EXPECT_EQ(a.blockFormat().alignment(), b.blockFormat().alignment());
        EXPECT_EQ(a.blockFormat().leftMargin(), b.blockFormat().leftMargin());
        EXPECT_EQ(a.blockFormat().textIndent(), b.blockFormat().textIndent());
    }
    // The pictures keep their bytes and size.
    const QString text = RichTextPlainText(&second);
    // The PNG is the first object character in the text and the metafile the last, so searching
    // from either end finds each without counting positions.
    const int pict = int(text.indexOf(QChar::ObjectReplacementCharacter));
    ASSERT_GE(pict, 0);
    const QTextImageFormat image = FormatAt(second, pict).toImageFormat();
    // The image format holds just a name; the data is a document resource under that name as a
    // URL. Comparing with the encoded PNG shows that the bytes were passed through, not decoded
    // and compressed again.
    EXPECT_EQ(second.resource(QTextDocument::ImageResource, QUrl(image.name())).toByteArray(), png);
    EXPECT_EQ(int(image.width()), 4);
    EXPECT_EQ(int(image.height()), 3);
    const int wmf = int(text.lastIndexOf(QChar::ObjectReplacementCharacter));
    const QTextImageFormat meta = FormatAt(second, wmf).toImageFormat();
    EXPECT_EQ(second.resource(QTextDocument::ImageResource, QUrl(meta.name())).toByteArray(),
              QByteArray::fromHex("0102030405"));
    EXPECT_EQ(FormatAt(second, text.indexOf("site")).anchorHref(),
              QString::fromUtf8("http://example.org/ä €"));
    EXPECT_EQ(FormatAt(second, 0).fontFamilies().toStringList().value(0),
              QString(QChar(0x05D0)) + "Font");
}

// With the last argument false a picture is written as one blank. Its position is kept, so "a",
// picture, "b" still has three characters and later positions do not move.
TEST(RtfWriter, WithoutObjectsPicturesBecomeBlanks)
{
    QTextDocument doc;
    CRtfReader::ReadDocument("{\\rtf1 a{\\pict\\pngblip " + PngBytes(1, 1, Qt::red).toHex() + "}b}",
                             &doc);
    // Start 0 with end -1 covers the whole document.
    const QByteArray rtf = CRtfWriter::Write(&doc, 0, -1, false);
    EXPECT_FALSE(rtf.contains("\\pict"));
    EXPECT_EQ(Read(rtf), "a b");
}

// A selection written out and read back in lands at the same positions.
TEST(RtfWriter, SelectionStreamsOutAndBackIn)
{
    // A range is half open: start is the first position taken, end the first one left out.
    struct Case {
        int start, end;
    };
    const QByteArray rtf = R"({\rtf1 First {\b para}\par Second\line line\par Third\par})";
    // The text is "First para\rSecond\vline\rThird", 28 positions. The ranges stop inside a
    // paragraph (2, 9), just after a mark (6, 11 and 0, 11), just after a line break (11, 18),
    // span several paragraphs (13, 28), take the last one (23, 28) or are empty (4, 4).
    const Case cases[] = {{2, 9}, {6, 11}, {0, 11}, {11, 18}, {13, 28}, {23, 28}, {4, 4}};
    for (const Case &c : cases) {
        QTextDocument doc;
        CRtfReader::ReadDocument(rtf, &doc);
        const QString before = RichTextPlainText(&doc);
        const QByteArray piece = CRtfWriter::Write(&doc, c.start, c.end);
        const QString pieceText = before.mid(c.start, c.end - c.start);
        // For 0..11 the piece must read back as "First para\r". Reading drops one closing \par, so
        // the writer has to close the piece in a way that leaves the selected mark in place.
        EXPECT_EQ(Read(piece), pieceText) << c.start << ".." << c.end;

        // Pasted back over the same range, the document is unchanged.
        QTextCursor cursor(&doc);
        cursor.setPosition(c.start);
        cursor.setPosition(c.end, QTextCursor::KeepAnchor);
        // Insert replaces the cursor's selection, returns the number of positions put in, and
        // leaves the cursor behind them. For the empty range 4..4 that is 0 and the cursor stays
        // at 4.
        const int n = CRtfReader::Insert(piece, cursor);
        EXPECT_EQ(n, c.end - c.start);
        EXPECT_EQ(cursor.position(), c.end);
        EXPECT_EQ(RichTextPlainText(&doc), before) << c.start << ".." << c.end;
        // Inserted at the start, every later position moves by the piece's length.
        QTextCursor atStart(&doc);
        CRtfReader::Insert(piece, atStart);
        EXPECT_EQ(RichTextPlainText(&doc), pieceText + before);
    }
}

// Read before "story": a whole document's last paragraph mark is its own
// final mark and a stored passage's closes it, but a paste keeps every mark
// it carries, so that "end" pasted with its paragraph mark stays a paragraph.
TEST(RtfReader, APasteKeepsTheParagraphMarksItCarries)
{
    // The same RTF has three expected results: read as a whole document, inserted before "story",
    // and pasted before "story".
    struct Case {
        QByteArray rtf;
        QString document, inserted, pasted;
    };
    // In the last case the second paragraph is empty. As a document it leaves "a\r", Insert lets
    // "story" take over that empty paragraph, and Paste keeps its mark too, giving "a\r\rstory".
    const Case cases[] = {
        {R"({\rtf1 end\par})", "end", "endstory", "end\rstory"},
        {R"({\rtf1 end})", "end", "endstory", "endstory"},
        {R"({\rtf1 a\par b\par})", "a\rb", "a\rbstory", "a\rb\rstory"},
        {R"({\rtf1 a\par\pard\qc\par})", "a\r", "a\rstory", "a\r\rstory"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.rtf.toStdString());
        EXPECT_EQ(Read(c.rtf), c.document);
        for (const bool paste : {false, true}) {
            QTextDocument doc;
            CRtfReader::ReadDocument("{\\rtf1 story}", &doc);
            QTextCursor cursor(&doc);
            const int n =
                paste ? CRtfReader::Paste(c.rtf, cursor) : CRtfReader::Insert(c.rtf, cursor);
            const QString expected = paste ? c.pasted : c.inserted;
            EXPECT_EQ(RichTextPlainText(&doc), expected);
            // "story" is 5 characters long, so the rest is what was put in: "end\rstory" has 9,
            // which makes 4, counting the mark.
            EXPECT_EQ(n, expected.size() - 5);
            EXPECT_EQ(cursor.position(), n);
        }
    }
}

// A selection copied as the clipboard carries it pastes back as it was
// taken: the paragraph marks inside it and none added after it.
TEST(RtfWriter, ACopiedSelectionPastesBackAsItWas)
{
    // WriteClip goes with Paste as Write goes with Insert. Paste keeps each mark it is given, so a
    // closing \par added by the writer would show up here as an extra paragraph.
    const QByteArray rtf = R"({\rtf1 First {\b para}\par Second\line line\par Third\par})";
    // "First para" 0..10, its mark 10, "Second" 11, the line break 17, "Third" 23..28.
    const std::pair<int, int> ranges[] = {{2, 9},   {6, 11},  {0, 11}, {11, 18},
                                          {13, 28}, {23, 28}, {4, 4}};
    for (const auto &[start, end] : ranges) {
        SCOPED_TRACE(std::to_string(start) + ".." + std::to_string(end));
        QTextDocument doc;
        CRtfReader::ReadDocument(rtf, &doc);
        const QString before = RichTextPlainText(&doc);
        const QByteArray clip = CRtfWriter::WriteClip(&doc, start, end);
        QTextCursor cursor(&doc);
        cursor.setPosition(start);
        cursor.setPosition(end, QTextCursor::KeepAnchor);
        // The count must equal the length of the range: 0..11 puts in 11 positions including its
        // mark, and 2..9 puts in 7 with no mark.
        EXPECT_EQ(CRtfReader::Paste(clip, cursor), end - start);
        EXPECT_EQ(RichTextPlainText(&doc), before);
        QTextCursor atStart(&doc);
        CRtfReader::Paste(clip, atStart);
        EXPECT_EQ(RichTextPlainText(&doc), before.mid(start, end - start) + before);
    }
}

TEST(RtfReader, BrokenInputGivesTheTextReadSoFar)
{
    struct Case {
        const char *name;
        QByteArray rtf;
        QString text;
    };
    // Opens 100000 groups with one "x" in each and closes none, to go far beyond any nesting depth
    // the reader keeps.
    QByteArray deep = "{\\rtf1 start";
    for (int i = 0; i < 100000; ++i)
        deep.append("{x");
    // The text before the damage has to survive, and a picture cut short still takes its one
    // position. In "bad hex" a \' without two digits is dropped, so "zz" stays as text, and the
    // brace after \'4 still closes the document before "c". In "deep nesting" the outer group with
    // "start" uses one of 512 levels, which leaves 511 for an "x" each. The NUL case passes its
    // length because the string would otherwise end at the NUL.
    const Case cases[] = {
        {"truncated", R"({\rtf1 Hello wor)", "Hello wor"},
        {"truncated in a control word", R"({\rtf1 Hello\pa)", "Hello"},
        {"truncated after backslash", "{\\rtf1 Hello\\", "Hello"},
        {"truncated in hex", R"({\rtf1 Hello\'f)", "Hello"},
        {"unbalanced close", R"({\rtf1 a}} b})", "a"},
        {"unclosed groups", R"({\rtf1 a{\b b{\i c)", "abc"},
        {"bad hex", R"({\rtf1 a\'zzb\'4}c})", "azzb"},
        {"huge bin", "{\\rtf1 a{\\pict\\bin99999999999 xyz", QString("a") + QChar(0xFFFC)},
        {"negative bin", R"({\rtf1 a\bin-5 b})", "ab"},
        {"huge parameter", R"({\rtf1 a\fs99999999999999999 b\u99999999999? c})", "ab"},
        {"deep nesting", deep, "start" + QString(512 - 1, u'x')},
        {"nul bytes", QByteArray("{\\rtf1 a\0b}", 10), "ab"},
        {"truncated picture", R"({\rtf1 a{\pict\pngblip 89504e)", QString("a") + QChar(0xFFFC)},
    };
    for (const Case &c : cases) {
        const QString text = Read(c.rtf);
        // The parameters do not fit an int, and what they turn into is left open. The text before
        // them is all that is pinned.
        if (QByteArray(c.name) == "huge parameter") {
            EXPECT_TRUE(text.startsWith("ab")) << c.name;
            continue;
        }
        EXPECT_EQ(text, c.text) << c.name;
    }
}

// A document read whole is laid out as a text set at once: what is asked for
// first, the rest step by step from the event loop. Read as an insertion into
// an emptied document, all of it would be laid out before the read returned.
TEST(RtfReader, AWholeDocumentIsLaidOutWhenAskedFor)
{
    QByteArray rtf = "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 ";
    for (int i = 0; i < 2000; ++i)
        rtf += "Paragraph " + QByteArray::number(i) + " with a few words in it.\\par ";
    rtf += "}";
    // Counts blocks that have lines. A block not yet laid out has a layout object with no lines,
    // and asking for the count does not lay it out.
    auto laidOut = [](const QTextDocument &doc) {
        int blocks = 0;
        for (QTextBlock block = doc.begin(); block.isValid(); block = block.next())
            blocks += block.layout()->lineCount() > 0 ? 1 : 0;
        return blocks;
    };
    QTextDocument doc;
    doc.setTextWidth(300); // laid out at a width, as a text in a window
    CRtfReader::ReadDocument("{\\rtf1 an earlier text}", &doc);
    // Asking for the size forces a full layout, so the second read replaces a text that has
    // already been shown and not an untouched document.
    doc.documentLayout()->documentSize(); // shown whole
    CRtfReader::ReadDocument(rtf, &doc);
    EXPECT_TRUE(RichTextPlainText(&doc).endsWith("Paragraph 1999 with a few words in it."));
    // There are 2000 paragraphs, so fewer than 200 may have lines at this point. No event loop
    // runs in between that could lay out more.
    EXPECT_LT(laidOut(doc), doc.blockCount() / 10);

    // Asking for the size again finishes the layout, which shows that the blocks were postponed
    // and not left out.
    doc.documentLayout()->documentSize();
    EXPECT_EQ(laidOut(doc), doc.blockCount());
}

// Drives the editing core in one sequence, and later steps depend on the text and formats left by
// earlier ones. The positions used are "Alpha" 0, "beta" 6, the mark 10, "Gamma" 11, "alphabet" 17
// and "ALPHA" 26.
TEST(RichTextDocument, CoreOperations)
{
    CRichTextDocument core;
    const QString text = "Alpha beta\rGamma alphabet ALPHA";
    EXPECT_EQ(core.SetText(&text), 1);
    EXPECT_EQ(core.GetText(), text);
    EXPECT_EQ(core.GetTextLength(), text.size());
    // A null text is refused with -1 and leaves the content alone, whereas an empty string further
    // down is accepted and clears it.
    EXPECT_EQ(core.SetText(nullptr), -1);
    EXPECT_EQ(core.GetText(), text);

    const QString alpha = "alpha";
    EXPECT_EQ(core.FindTextInRange(0, -1, FR_DOWN, &alpha), 0);
    // Starting at 1 passes over "Alpha", so the next match is inside "alphabet". Matching case
    // also finds that one, while whole words skip it and reach "ALPHA" at 26.
    EXPECT_EQ(core.FindTextInRange(1, -1, FR_DOWN, &alpha), 17);
    EXPECT_EQ(core.FindTextInRange(1, -1, FR_DOWN | FR_MATCHCASE, &alpha), 17);
    EXPECT_EQ(core.FindTextInRange(1, -1, FR_DOWN | FR_WHOLEWORD, &alpha), 26);
    EXPECT_EQ(core.FindTextInRange(0, -1, 0, &alpha), 26); // backwards: the last one
    // The last position is part of the range.
    const QString beta = "beta";
    // "beta" fills 6 to 9, so an end of 9 still finds it and 8 does not. This differs from SetSel
    // below, where 6 to 10 selects the same word.
    EXPECT_EQ(core.FindTextInRange(0, 9, FR_DOWN, &beta), 6);
    EXPECT_EQ(core.FindTextInRange(0, 8, FR_DOWN, &beta), -1);
    EXPECT_EQ(core.FindTextInRange(0, 9, FR_DOWN, nullptr), -1);
    RichFindText find{11, -1, "gamma"};
    EXPECT_EQ(core.FindText(FR_DOWN, &find), 11);
    {
        // Letters are matched as the search folds them, one for one, so the
        // found place is the same in the text.
        CRichTextDocument greek;
        // Full lower-casing turns U+0130 into two characters, which would move every later match
        // by one, and turns a capital sigma at the end of a word into its final form, which would
        // not match U+03C3. Folding one for one keeps the sigma at 12 and "end" at 14.
        const QString words = QString::fromUtf8("\u0130stanbul \u039F\u0394\u039F\u03A3 end");
        greek.SetText(&words);
        const QString city = "istanbul", sigma = QString::fromUtf8("\u03C3"), end = "END";
        EXPECT_EQ(greek.FindTextInRange(0, -1, FR_DOWN, &city), 0);
        EXPECT_EQ(greek.FindTextInRange(0, -1, FR_DOWN | FR_MATCHCASE, &city), -1);
        EXPECT_EQ(greek.FindTextInRange(0, -1, 0, &sigma), 12);
        EXPECT_EQ(greek.FindTextInRange(0, -1, FR_DOWN | FR_WHOLEWORD, &end), 14);
    }

    core.SetSel(6, 10);
    EXPECT_EQ(core.GetSelText(), "beta");
    RichCharFormat bold;
    // The mask says which properties to apply and the effects give their values; the other
    // properties of the selection stay as they are.
    bold.mask = CFM_BOLD | CFM_COLOR;
    bold.effects = CFE_BOLD;
    bold.textColor = 0x0000FF; // red
    core.SetSelCharFormat(bold);
    core.SetSel(6, 8);
    RichCharFormat got = core.GetSelCharFormat();
    EXPECT_TRUE(got.effects & CFE_BOLD);
    EXPECT_EQ(got.textColor, 0x0000FFu);
    // Position 4 is the plain "a" of "Alpha" and 6 and 7 are bold, so bold has no single value
    // here. The cleared mask bit says so, and the effect bit is not to be relied on.
    core.SetSel(4, 8);
    got = core.GetSelCharFormat();
    EXPECT_FALSE(got.mask & CFM_BOLD); // mixed over the selection

    const QString replacement = "B\vE";
    core.SetSel(6, 10);
    // "beta" at 6 to 9 becomes three characters, so the paragraph mark moves from 10 to 9 and "G"
    // to 10. The range 0 to 11 therefore ends with "G".
    core.ReplaceSel(&replacement);
    EXPECT_EQ(core.GetTextRange(0, 11), "Alpha B\vE\rG");

    // Whole text and selection out and back in.
    QByteArray whole = "stale bytes that must go away ................................";
    core.StreamOut(whole, false, true);
    CRichTextDocument copy;
    copy.StreamIn(&whole, false);
    EXPECT_EQ(copy.GetText(), core.GetText());
    core.SetSel(6, 9);
    QByteArray sel;
    core.StreamOut(sel, true, true);
    // An empty selection at 0 makes the stream-in a pure insertion, so the old text has to follow
    // directly after the piece.
    copy.SetSel(0, 0);
    copy.StreamIn(&sel, true);
    EXPECT_TRUE(copy.GetText().startsWith("B\vEAlpha"));

    // Clearing: null stream-in and the empty text give the empty Arial 10 pt document.
    copy.StreamIn(nullptr, false);
    EXPECT_EQ(copy.GetTextLength(), 0);
    EXPECT_EQ(copy.Document()->defaultFont().family(), "Arial");
    EXPECT_DOUBLE_EQ(copy.Document()->defaultFont().pointSizeF(), 10.0);
    const QString empty;
    EXPECT_EQ(core.SetText(&empty), 1);
    EXPECT_EQ(core.GetTextLength(), 0);

    // Two stream-ins in a row each read their own buffer from the start.
    QByteArray longRtf = "{\\rtf1 " + QByteArray(4096 - 8, 'a') + "}";
    QByteArray shortRtf = "{\\rtf1 bc}";
    core.StreamIn(&longRtf, false);
    core.StreamIn(&shortRtf, false);
    EXPECT_EQ(core.GetText(), "bc");
}

// Damaged copies of a real-looking document: reading never crashes, never
// grows without bound, and the writer's output of whatever was read reads back
// to the same text.
TEST(RtfReader, DamagedDocumentsReadSafely)
{
    // Damages a document that uses most of the reader's branches: code pages, fields, table rows,
    // pictures, ignored groups and \bin.
    const QByteArray png = PngBytes(2, 2, Qt::green).toHex();
    const QByteArray source =
        R"({\rtf1\ansi\ansicpg1252\deff0{\fonttbl{\f0 Arial;}{\f1\fcharset128 MS Mincho;}})"
        R"({\colortbl ;\red255\green0\blue0;}\uc1\pard\qc {\b T\u252?tel}\par)"
        R"({\f1 \'82\'a0}{\field{\*\fldinst HYPERLINK "x"}{\fldrslt L}}\line\tab)"
        R"(\trowd\intbl a\cell b\cell\row {\pict\pngblip )" +
        png + R"(}{\*\x y}\bin2 ab\par})";
    // The seed is fixed, so each run damages the source in the same 400 ways and a failure can be
    // repeated.
    quint32 seed = 7;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        // The product wraps at 32 bits, and the low bits of such a generator repeat after few
        // steps. Dropping the lowest eight matters because the callers take small remainders.
        return seed >> 8;
    };
    for (int round = 0; round < 400; ++round) {
        QByteArray damaged = source;
        const int edits = 1 + int(next() % 6);
        for (int e = 0; e < edits; ++e) {
            const int at = int(next() % damaged.size());
            switch (next() % 4) {
            case 0:
                // Removes 0 to 7 bytes; QByteArray cuts the count off at the end of the data.
                damaged.remove(at, int(next() % 8));
                break;
            case 1:
                // The string holds seven characters, hence the remainder by 7. They are the ones
                // that open or close groups and start control words, so an insertion tends to
                // change the structure and not just a letter.
                damaged.insert(at, "{}\\'\\u-"[next() % 7]);
                break;
            case 2:
                damaged[at] = char(next());
                break;
            case 3:
                damaged.truncate(at);
                break;
            }
            // An edit can take away the last byte, and the next one takes a remainder by the size,
            // which must not be zero.
            if (damaged.isEmpty())
                damaged = "{";
        }
        QTextDocument doc;
        CRtfReader::ReadDocument(damaged, &doc);
        const QString text = RichTextPlainText(&doc);
        // A position costs at least one byte of input, so the input's length bounds the text. A
        // repeat or length parameter gone wild would break this bound.
        ASSERT_LE(text.size(), damaged.size()) << round;
        QTextDocument again;
        CRtfReader::ReadDocument(CRtfWriter::Write(&doc), &again);
        // The text is compared with that of the first read, since damaged input has no expected
        // text of its own. The message carries the round and the damaged bytes, so the case can be
        // tried alone.
        ASSERT_EQ(RichTextPlainText(&again), text) << round << " " << damaged.toStdString();
    }
}
