// RTF as word processors write it: each construct must give the text of the
// position model, keep document positions equal to model positions, and come
// back unchanged through the writer.

#include "platform/codepage.h"
#include "platform/rich_text_document.h"
#include "platform/rich_text_positions.h"
#include "platform/rtf_reader.h"
#include "platform/rtf_writer.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>
#include <QUrl>

#include <gtest/gtest.h>

namespace
{

// Builds the picture in memory and returns the encoded PNG, so a test can hex-dump it into RTF and
// later compare it byte for byte with what the reader stored.
QByteArray Png(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // The format has to be named, because a memory buffer has no file suffix from which Qt could
    // pick one.
    image.save(&buffer, "PNG");
    return bytes;
}

// The position must be that of a character inside a paragraph. For a paragraph mark the cursor
// would land at the start of the next block, where Qt reports the format of the character after it
// instead.
QTextCharFormat FormatAt(QTextDocument &doc, int position)
{
    QTextCursor c(&doc);
    // A cursor reports the format of the character before it, so the character at position 3 is
    // asked for with the cursor at 4.
    c.setPosition(position + 1);
    return c.charFormat();
}

// The character the document holds at a model position, in model form.
QChar DocumentCharAt(const QTextDocument &doc, int position)
{
    // Qt keeps paragraph and line breaks as Unicode separators while the model uses CR and VT;
    // both are one character, so translating them never shifts a position.
    const QChar c = doc.characterAt(position);
    if (c == QChar::ParagraphSeparator)
        return u'\r';
    if (c == QChar::LineSeparator)
        return u'\v';
    return c;
}

// An inline picture or object takes exactly one position, and this is the character that stands
// there.
const QString OBJ(QChar::ObjectReplacementCharacter);

// The expected text is in model form: CR between paragraphs, VT for a line break, TAB after a
// cell. The mark of the last paragraph is not part of it, so "a\par" expects just "a".
struct Case {
    const char *name;
    QByteArray rtf;
    QString text;
};

// Text, Size, every position, and a write-read round trip of each case.
void CheckCases(const std::vector<Case> &cases)
{
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTextDocument doc;
        CRtfReader::ReadDocument(c.rtf, &doc);
        const QString text = RichTextPlainText(&doc);
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(RichTextSize(&doc), c.text.size());
        // Compares with the text just extracted, not with the expected one, so a wrong text still
        // shows whether document and model positions agree with each other.
        for (int p = 0; p < text.size(); ++p)
            EXPECT_EQ(DocumentCharAt(doc, p), text.at(p)) << "position " << p;

        QTextDocument again;
        // The second document is filled from the writer's output alone, so whatever the writer
        // drops shows up as a difference here.
        CRtfReader::ReadDocument(CRtfWriter::Write(&doc), &again);
        EXPECT_EQ(RichTextPlainText(&again), c.text);
        EXPECT_EQ(RichTextSize(&again), c.text.size());
        // A piece written out from the middle reads back to the same piece.
        if (text.size() > 2) {
            // The two numbers are a start and an exclusive end. For "alinkb" this writes 1 to 5
            // and must read back as "link". The size check above keeps the piece at least one
            // character long.
            const QByteArray piece = CRtfWriter::Write(&doc, 1, int(text.size()) - 1);
            QTextDocument pieceDoc;
            CRtfReader::ReadDocument(piece, &pieceDoc);
            EXPECT_EQ(RichTextPlainText(&pieceDoc), text.mid(1, text.size() - 2));
        }
    }
}

} // namespace

TEST(RtfWordProcessor, GroupsUnicodeAndCodePages)
{
    // The charset of a font decides how hex bytes are decoded while that font is active: 128 is
    // Shift-JIS, 134 GB2312, 204 Cyrillic and 161 Greek.
    const QByteArray fonts =
        R"({\fonttbl{\f0\fswiss\fcharset0 Arial;}{\f1\fmodern\fcharset128 MS Gothic;})"
        R"({\f2\fnil\fcharset134 SimSun;}{\f3\fcharset204 Arial Cyr;}{\f4\fcharset161 Arial Greek;}})";
    CheckCases({
        {"plain and pard reset inside nested groups",
         R"({\rtf1\ansi\deff0)" + fonts +
             R"(\pard\qc{\b bold {\plain\f3 plain} again}\par\pard x{\i it{\pard\ql in}out}\par})",
         "bold plain again\rxitinout"},
        {"uc2 fallback bytes and uc0",
         R"({\rtf1\ansi\uc2\u26085\'93\'fa\u26412\'96\'7b x{\uc0\u8364}y\u8364??z})",
         QString::fromUtf8("日本 x€y€z")},
        {"uc1 fallback as a control word",
         R"({\rtf1\uc1\u8220\ldblquote Hi\u8221\rdblquote\u8212\emdash.})",
         QString::fromUtf8("“Hi”—.")},
        {"fallback never crosses a group end", R"({\rtf1\uc2{\u1488}ab})",
         QString(QChar(0x05D0)) + "ab"},
        {"hex bytes in a DBCS font, trail bytes written literally",
         R"({\rtf1\ansi\ansicpg1252\deff0)" + fonts +
             R"(a{\f1 \'83\'5c\'83e\'83\\}b{\f2\'c4\'e3}c})",
         QString::fromUtf8("aソテソb你c")},
        {"charset changes mid-paragraph",
         R"({\rtf1\ansi\ansicpg1252\deff0)" + fonts + R"(\f0 \'e0\f3 \'e0\f4 \'e1\f0 \'e0\par})",
         QString::fromUtf8("àаαà")},
        {"an unknown code page number leaves the one in force",
         R"({\rtf1\ansi\ansicpg1251 \'cf\ansicpg4242 \'cf\ansicpg0 \'cf\ansicpg1252 \'cf})",
         QString::fromUtf8("ПППÏ")},
        {"CRLF and lone LF in the source are not text",
         "{\\rtf1 ab\r\ncd\nef\rgh\\\r\nij\\\nkl}", "abcdefgh\rij\rkl"},
        {"special characters", R"({\rtf1 a\~b\-c\_d \emdash\endash\bullet\lquote\rquote})",
         QString::fromUtf8("a\u00a0b\u00adc\u2011d —–•‘’")},
    });
}

TEST(RtfWordProcessor, FieldsListsAndHiddenDestinations)
{
    // Text in \listtext, \pntext, \fldinst, bookmark and \objdata groups must add no characters,
    // while \fldrslt and \result do. An object therefore counts as the one picture in its result.
    // After \bin4 and its single space exactly four raw bytes belong to the picture, and the brace
    // after them closes the group.
    CheckCases({
        {"hyperlink with nested instruction groups and formatted result",
         R"({\rtf1 a{\field{\*\fldinst {\rtlch\fcs1 \af0 HYPERLINK }{"http://x.org/" }}{\fldrslt {\rtlch\cs15\ul\cf2 li}{\b nk}}}b})",
         "alinkb"},
        {"tab inside a field result",
         R"({\rtf1{\field{\*\fldinst TOC \\o "1-3"}{\fldrslt {Intro\tab 1}\par}}After})",
         "Intro\t1\rAfter"},
        {"bookmarks", R"({\rtf1 a{\*\bkmkstart _Toc1}b{\*\bkmkend _Toc1}c})", "abc"},
        {"list numbers are not text",
         R"({\rtf1{\*\listtable{\list\listtemplateid1{\listlevel{\leveltext\'02\'00.;}{\levelnumbers\'01;}}}})"
         R"(\pard{\listtext\pard\plain\f1 \'b7\tab}\ls1 one\par{\listtext 2.\tab}two\par)"
         R"(\pard{\pntext\f1 \'b7\tab}{\*\pn\pnlvlblt\pnf1{\pntxtb\'b7}}three\par)"
         R"({\pn\pnlvlbody\pndec{\pntxta .}}four})",
         "one\rtwo\rthree\rfour"},
        {"object with its result",
         "{\\rtf1 a{\\object\\objemb\\objw100\\objh100{\\*\\objclass Excel}{\\*\\objdata 0105000002}"
         "{\\result{\\pict\\wmetafile8\\picw100\\pich100 0102}}}b}",
         "a" + OBJ + "b"},
        {"picture through bin", "{\\rtf1 a{\\pict\\pngblip\\bin4 \x89PN\x01}b}", "a" + OBJ + "b"},
    });

    // The link covers the whole formatted result and nothing after it.
    QTextDocument doc;
    // The instruction is split over two groups and the result over two formats, so the address
    // must be put together first and then laid over each run of the result.
    CRtfReader::ReadDocument(
        R"({\rtf1 a{\field{\*\fldinst {HYPERLINK }{"http://x.org/"}}{\fldrslt {\ul li}{\b\plain nk}}}b})",
        &doc);
    // The positions used below only mean something if the text is right, so a mismatch ends the
    // test here.
    ASSERT_EQ(RichTextPlainText(&doc), "alinkb");
    // The "a" is at 0, "link" at 1 to 4 and "b" at 5.
    for (int p = 1; p <= 4; ++p)
        EXPECT_EQ(FormatAt(doc, p).anchorHref(), "http://x.org/") << p;
    EXPECT_TRUE(FormatAt(doc, 1).fontUnderline());
    // This character follows \b\plain: the reset must clear the bold but leave the link, which
    // comes from the field and not from the character properties.
    EXPECT_FALSE(FormatAt(doc, 3).font().bold());
    EXPECT_FALSE(FormatAt(doc, 5).isAnchor());
}

TEST(RtfWordProcessor, TablesBreaksAndParagraphEnds)
{
    // A cell end gives TAB, except that the last one in a row merges with the row end into a
    // single CR. A \par inside a cell becomes VT, and so does the end of a nested row that another
    // row follows. One \par directly before \cell is swallowed: "b\par\par\cell" keeps one VT,
    // "a\par\cell" none. Outside tables the final \par is the document's own last mark, so
    // "a\par\par" gives "a" and one CR.
    CheckCases({
        {"line and par inside a cell",
         R"({\rtf1\trowd\cellx1000\cellx2000\pard\intbl a\line b\cell c\par d\cell\row\pard z})",
         "a\vb\tc\vd\rz"},
        {"row properties after the cells",
         R"({\rtf1\pard\intbl{a\cell b\cell}{\trowd\cellx1\cellx2\row}\pard z\par})", "a\tb\rz"},
        {"nested table",
         R"({\rtf1\pard\intbl a\cell\pard\intbl\itap2 x\nestcell y\nestcell)"
         R"({\*\nesttableprops\trowd\cellx1\cellx2\nestrow}{\nonesttables\par})"
         R"(\pard\intbl\itap2 p\nestcell q\nestcell{\*\nesttableprops\trowd\nestrow}{\nonesttables\par})"
         R"(\pard\intbl\itap1\cell\trowd\cellx1\cellx2\row\pard z})",
         "a\tx\ty\vp\tq\rz"},
        {"par right before cell adds no line",
         R"({\rtf1\trowd\cellx1\cellx2\pard\intbl a\par\cell b\par\par\cell\row)"
         R"(\trowd\cellx1\pard\intbl{c\par}\cell\row\pard z})",
         "a\tb\v\rc\rz"},
        {"section and page breaks", R"({\rtf1 a\sect\sectd b\page c\par})", "a\rb\rc"},
        {"trailing par is the final mark", R"({\rtf1 a\par})", "a"},
        {"no trailing par", R"({\rtf1 a})", "a"},
        {"two trailing pars keep one empty paragraph", R"({\rtf1 a\par\par})", "a\r"},
        {"only a par", R"({\rtf1\pard\par})", ""},
    });
}

TEST(RtfWordProcessor, PictureSizeFollowsGoalAndScale)
{
    // The image is 8 by 6 so that width and height cannot be mixed up unnoticed.
    const QByteArray png = Png(8, 6);
    struct PictureCase {
        const char *name;
        QByteArray rtf;
        // Expected display size in pixels, after goal and scale are applied.
        int width, height;
    };
    // At 96 pixels an inch one pixel is 15 twips: a goal of 120 is 8 pixels and half of that is 4,
    // while 90 is 6 pixels and doubled is 12. Without a goal the scale works on the image's own
    // size, so 8 by 6 at 200 and 50 percent is 16 by 3. Metafile sizes are in hundredths of a
    // millimetre, so 2540 is one inch or 96 pixels. Huge values must end at the limit, not
    // overflow on the way.
    const PictureCase cases[] = {
        {"goal and scale",
         "{\\rtf1 {\\pict\\pngblip\\picw8\\pich6\\picwgoal120\\pichgoal90\\picscalex50\\picscaley200 " +
             png.toHex() + "}}",
         4, 12},
        {"scale of the image's own size",
         "{\\rtf1 {\\pict\\pngblip\\picscalex200\\picscaley50 " + png.toHex() + "}}", 16, 3},
        {"raw bytes", "{\\rtf1 {\\pict\\pngblip\\bin" + QByteArray::number(png.size()) + " " + png + "}}",
         8, 6},
        {"goal and scale far past any screen",
         "{\\rtf1 {\\pict\\pngblip\\picwgoal2147483647\\pichgoal2147483647\\picscalex1000"
         "\\picscaley1000 " + png.toHex() + "}}",
         CRtfReader::MAX_PICTURE_PIXELS, CRtfReader::MAX_PICTURE_PIXELS},
        {"metafile far past any screen",
         R"({\rtf1 {\pict\wmetafile8\picw2147483647\pich2147483647\picscalex1000 01}})",
         CRtfReader::MAX_PICTURE_PIXELS, CRtfReader::MAX_PICTURE_PIXELS},
        {"metafile in hundredths of a millimetre",
         R"({\rtf1 {\pict\wmetafile8\picw2540\pich1270 0102}})", 96, 48},
        {"scaled metafile", R"({\rtf1 {\pict\wmetafile8\picw2540\pich2540\picscalex50\picscaley25 01}})",
         48, 24},
    };
    for (const PictureCase &c : cases) {
        SCOPED_TRACE(c.name);
        QTextDocument doc;
        CRtfReader::ReadDocument(c.rtf, &doc);
        // The picture must be the only content, since its format is read at position 0 next.
        ASSERT_EQ(RichTextPlainText(&doc), OBJ);
        QTextImageFormat image = FormatAt(doc, 0).toImageFormat();
        EXPECT_EQ(qRound(image.width()), c.width);
        EXPECT_EQ(qRound(image.height()), c.height);
        // The name in the image format is the key under which the document holds the picture data.
        const QByteArray bytes =
            doc.resource(QTextDocument::ImageResource, QUrl(image.name())).toByteArray();
        // The metafile cases carry a few filler bytes instead of the PNG, so theirs are only
        // compared between the first and the second read.
        if (RtfPicture::KindOfName(image.name()) == "png")
            EXPECT_EQ(bytes, png);

        QTextDocument again;
        CRtfReader::ReadDocument(CRtfWriter::Write(&doc), &again);
        ASSERT_EQ(RichTextPlainText(&again), OBJ);
        // The format is fetched again because the name must be the one the second document uses
        // for its own resource.
        image = FormatAt(again, 0).toImageFormat();
        EXPECT_EQ(qRound(image.width()), c.width);
        EXPECT_EQ(qRound(image.height()), c.height);
        EXPECT_EQ(again.resource(QTextDocument::ImageResource, QUrl(image.name())).toByteArray(),
                  bytes);
    }
}

// Switching between many code page numbers keeps few tables and no converters.
TEST(RtfWordProcessor, ManyCodePageNumbersStayCheap)
{
    QByteArray rtf = "{\\rtf1\\ansi ";
    QString expected;
    const int known[] = {1250, 1251, 1253, 1254, 1257, 866, 437, 850, 28595, 20866};
    // Each 50th number is a real code page, 400 in all, taking turns through the ten listed; the
    // other 19600 are all different, so a cache that kept an entry per number would grow far past
    // the limit.
    for (int n = 1; n <= 20000; ++n) {
        const int page = n % 50 == 0 ? known[(n / 50) % std::size(known)] : 100000 + n;
        // The space ends the control word and is not text, so each round adds exactly one
        // character and the size must be 20000.
        rtf += "\\ansicpg" + QByteArray::number(page) + " \\'e9";
    }
    rtf += "}";
    QTextDocument doc;
    CRtfReader::ReadDocument(rtf, &doc);
    EXPECT_EQ(RichTextSize(&doc), 20000);
    EXPECT_LE(CachedByteTableCount(), int(MAX_CACHED_BYTE_TABLES));
}

// A size set on a picture by other code is bounded when written, never
// wrapped around.
TEST(RtfWordProcessor, OversizedPictureIsWrittenAtTheLargestSize)
{
    QTextDocument doc;
    doc.addResource(QTextDocument::ImageResource, QUrl("wide.png"), Png(8, 6));
    QTextImageFormat image;
    image.setName("wide.png");
    // In twips this is 1.5e11, more than a 32-bit integer holds, so the bound has to be applied
    // before the value is narrowed.
    image.setWidth(1e10);
    image.setHeight(40);
    QTextCursor(&doc).insertImage(image);

    QTextDocument again;
    CRtfReader::ReadDocument(CRtfWriter::Write(&doc), &again);
    ASSERT_EQ(RichTextPlainText(&again), OBJ);
    const QTextImageFormat read = FormatAt(again, 0).toImageFormat();
    EXPECT_EQ(qRound(read.width()), CRtfReader::MAX_PICTURE_PIXELS);
    // Width and height are bounded separately: a normal height stays as it is next to a width that
    // was cut.
    EXPECT_EQ(qRound(read.height()), 40);
}

// Hidden text keeps its characters and positions, and its hidden property
// through a write and read.
TEST(RtfWordProcessor, HiddenTextStaysHiddenInPlace)
{
    // Hiding ends in three different ways here: with its group, through \plain inside the group,
    // and through \v0.
    const QByteArray rtf =
        R"({\rtf1 a{\v hid}b{\v\ul u}{\v x\plain p}\v y\v0 z\par})";
    QTextDocument doc;
    CRtfReader::ReadDocument(rtf, &doc);
    const QString text = "ahidbuxpyz";
    //                     0123456789
    const QString hiddenMask = "0111011010";
    // The first round checks what was read from the source, the second what the writer made of it;
    // reading into the same document must replace its content, or the text would not match.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_EQ(RichTextPlainText(&doc), text);
        for (int p = 0; p < text.size(); ++p) {
            const QTextCharFormat f = FormatAt(doc, p);
            EXPECT_EQ(RtfFormat::IsHidden(f), hiddenMask.at(p) == u'1') << p;
            EXPECT_EQ(f.fontUnderline(), p == 5) << p; // the mark is no underline
            // Hidden text is marked with a dotted underline. The "u" at 5 has a real underline as
            // well, and that one must win over the mark.
            if (RtfFormat::IsHidden(f) && p != 5) {
                EXPECT_EQ(f.underlineStyle(), QTextCharFormat::DotLine) << p;
            }
        }
        const QByteArray written = CRtfWriter::Write(&doc);
        EXPECT_TRUE(written.contains("\\v ")) << written.constData();
        CRtfReader::ReadDocument(written, &doc);
    }
}

namespace
{

// Which blocks share a list, by block number: -1 for none, else the number of
// the first block of the same list.
std::vector<int> ListPartition(const QTextDocument &doc)
{
    std::vector<int> partition;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        int first = -1;
        if (QTextList *list = b.textList())
            first = list->item(0).blockNumber();
        partition.push_back(first);
    }
    return partition;
}

// A level of -1 stands for a paragraph outside any list; the other fields then carry no meaning.
struct ListItem {
    int style;
    int level;
    QString prefix, suffix;
    bool operator==(const ListItem &) const = default;
};

std::vector<ListItem> ListItems(const QTextDocument &doc)
{
    std::vector<ListItem> items;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        const QTextList *list = b.textList();
        if (!list) {
            items.push_back({0, -1, {}, {}});
            continue;
        }
        const QTextListFormat f = list->format();
        // Qt returns 0 for an integer property that was never set, so a list without a level looks
        // the same as one at the top level.
        items.push_back({int(f.style()), f.intProperty(RtfFormat::LIST_LEVEL), f.numberPrefix(),
                         f.numberSuffix()});
    }
    return items;
}

} // namespace

// List numbers and bullets are paragraph formats: no characters, the same
// positions, and the same lists after a write and read.
TEST(RtfWordProcessor, ListsAreParagraphFormatsThatComeBack)
{
    // The \ls number leads to an override, and that to a list by its id. List 200 has two levels,
    // which \ilvl1 switches between. "dot two" and "old two" have no \pard before them and so
    // inherit the list of the paragraph above. The last lists use the older \pn form, which
    // describes the numbering in the paragraph itself.
    const QByteArray rtf =
        R"({\rtf1\ansi{\fonttbl{\f0 Arial;}{\f1\fcharset2 Symbol;}})"
        R"({\*\listtable{\list\listtemplateid7{\listlevel\levelnfc23\levelstartat1)"
        R"({\leveltext\'01\u-3913 ?;}{\levelnumbers;}\fi-360\li720}\listid100})"
        R"({\list\listtemplateid8{\listlevel\levelnfc0{\leveltext\'02\'00);}{\levelnumbers\'01;}})"
        R"({\listlevel\levelnfc4{\leveltext\'03(\'01);}{\levelnumbers\'02;}}\listid200}})"
        R"({\*\listoverridetable{\listoverride\listid100\listoverridecount0\ls1})"
        R"({\listoverride\listid200\listoverridecount0\ls2}})"
        R"(\pard{\listtext\f1 \'b7\tab}\ls1\fi-360\li720 dot one\par)"
        R"({\listtext\f1 \'b7\tab}dot two\par)"
        R"(\pard{\listtext 1)\tab}\ls2 num one\par)"
        R"(\pard{\listtext (a)\tab}\ls2\ilvl1\li1440 sub a\par)"
        R"(\pard plain\par)"
        R"(\pard{\listtext 2)\tab}\ls2 num two\par)"
        R"(\pard{\pntext\f1 \'b7\tab}{\*\pn\pnlvlblt\pnf1\pnindent0{\pntxtb\'b7}}\fi-360\li720 old dot\par)"
        R"(\pard{\pntext 1.\tab}{\*\pn\pnlvlbody\pnf0\pnindent0\pnstart1\pndec{\pntxta.}}old one\par)"
        R"({\pntext 2.\tab}old two\par)"
        R"(\pard end\par})";
    QTextDocument doc;
    CRtfReader::ReadDocument(rtf, &doc);
    const QString text =
        "dot one\rdot two\rnum one\rsub a\rplain\rnum two\rold dot\rold one\rold two\rend";
    ASSERT_EQ(RichTextPlainText(&doc), text);
    EXPECT_EQ(RichTextSize(&doc), text.size());

    using S = QTextListFormat;
    const std::vector<ListItem> expected = {
        {S::ListDisc, 0, "", "."},         {S::ListDisc, 0, "", "."},
        {S::ListDecimal, 0, "", ")"},      {S::ListLowerAlpha, 1, "(", ")"},
        {0, -1, "", ""},                   {S::ListDecimal, 0, "", ")"},
        {S::ListDisc, 0, "", "."},         {S::ListDecimal, 0, "", "."},
        {S::ListDecimal, 0, "", "."},      {0, -1, "", ""},
    };
    // "num two", block 5, belongs to the list begun by block 2 although a sublevel and a plain
    // paragraph lie between. "sub a" is a list of its own, because each level becomes a separate
    // list in the document.
    const std::vector<int> partition = {0, 0, 2, 3, -1, 2, 6, 7, 7, -1};
    // A failed ASSERT leaves only this lambda, so the test goes on after a size mismatch.
    auto check = [&](const QTextDocument &d) {
        const std::vector<ListItem> items = ListItems(d);
        ASSERT_EQ(items.size(), expected.size());
        for (size_t i = 0; i < items.size(); ++i) {
            if (expected[i].level < 0) {
                EXPECT_EQ(items[i].level, -1) << i;
                continue;
            }
            EXPECT_EQ(items[i].style, expected[i].style) << i;
            EXPECT_EQ(items[i].level, expected[i].level) << i;
            // Prefix and suffix are not compared for bullets, where they say nothing about the
            // look.
            if (expected[i].style != S::ListDisc) {
                EXPECT_EQ(items[i].prefix, expected[i].prefix) << i;
                EXPECT_EQ(items[i].suffix, expected[i].suffix) << i;
            }
        }
        EXPECT_EQ(ListPartition(d), partition);
    };
    check(doc);
    // Numbering goes on across the plain paragraph.
    const QTextBlock numTwo = doc.findBlockByNumber(5);
    // The number comes from the place within the list, not in the document: "sub a" is in another
    // list and does not count.
    EXPECT_EQ(numTwo.textList()->itemText(numTwo), "2)");

    const QByteArray written = CRtfWriter::Write(&doc);
    QTextDocument again;
    CRtfReader::ReadDocument(written, &again);
    EXPECT_EQ(RichTextPlainText(&again), text);
    check(again);
    // Readers that know no lists see the numbers as text.
    EXPECT_TRUE(written.contains("{\\listtext 2)\\tab}")) << written.constData();

    // Lists made in the editor, with no properties of their own, come back
    // as they are drawn.
    QTextDocument made;
    QTextCursor cursor(&made);
    cursor.insertText("x");
    QTextListFormat numbered;
    numbered.setStyle(S::ListUpperRoman);
    cursor.createList(numbered);
    // A new block takes over the block format and with it the list, so "y" becomes the second
    // item.
    cursor.insertBlock();
    cursor.insertText("y");
    QTextDocument madeAgain;
    CRtfReader::ReadDocument(CRtfWriter::Write(&made), &madeAgain);
    const QTextBlock second = madeAgain.lastBlock();
    ASSERT_NE(second.textList(), nullptr);
    // The format sets neither prefix nor suffix; the full stop is what Qt draws by default, and it
    // must survive the trip through RTF.
    EXPECT_EQ(second.textList()->itemText(second), "II.");
    EXPECT_EQ(second.textList()->count(), 2);

    // A piece from the middle of a list keeps its list.
    QTextDocument piece;
    // The range runs from 20 to 24, from the middle of "num one" up to and including its paragraph
    // mark. The list must come along although the start of its paragraph does not.
    CRtfReader::ReadDocument(CRtfWriter::Write(&doc, int(text.indexOf("num one")) + 4,
                                                 int(text.indexOf("sub a"))), &piece);
    EXPECT_EQ(RichTextPlainText(&piece), "one\r");
    ASSERT_NE(piece.begin().textList(), nullptr);
    EXPECT_EQ(piece.begin().textList()->format().style(), S::ListDecimal);
}

// One endless list costs the document the square of its length: past a
// bound the paragraphs come in without their list, and nothing else is lost.
TEST(RtfWordProcessor, EndlessListIsReadInBoundedTime)
{
    QByteArray rtf = "{\\rtf1\\ansi ";
    const int items = 60000;
    // Odd and even paragraphs differ in their indent, so the end of the document can show that
    // each keeps its own margin. No list table is given; \ls1 alone must be enough to make a list.
    for (int i = 0; i < items; ++i)
        rtf += (i % 2 ? "\\pard\\ls1 x\\par" : "\\pard\\ls1\\li720 x\\par");
    rtf += "}";
    QElapsedTimer timer;
    timer.start();
    QTextDocument doc;
    CRtfReader::ReadDocument(rtf, &doc);
    EXPECT_LT(timer.elapsed(), 60000); // unbounded, this took hours
    // The last \par is the final mark of the document, so there is no extra empty block.
    ASSERT_EQ(doc.blockCount(), items);
    ASSERT_NE(doc.begin().textList(), nullptr);
    const int listed = doc.begin().textList()->count();
    // The bound must lie well above the length of ordinary lists, yet below the 60000 items here.
    EXPECT_GT(listed, 1000);
    EXPECT_LT(listed, items);
    EXPECT_EQ(doc.lastBlock().textList(), nullptr);
    // The last item has index 59999, which is odd and has no \li. The one before it has \li720,
    // and 720 twips are 36 points.
    EXPECT_DOUBLE_EQ(doc.lastBlock().blockFormat().leftMargin(), 0.0);
    EXPECT_DOUBLE_EQ(doc.lastBlock().previous().blockFormat().leftMargin(), 36.0);
}

namespace
{

// Packs many constructs close together, nested tables, fields, multibyte text, hex and binary
// pictures among them, so that a cut or a random edit is likely to land inside one of them.
QByteArray RichSample()
{
    return R"({\rtf1\ansi\ansicpg1252\deff0{\fonttbl{\f0 Arial;}{\f1\fcharset128 MS Gothic;}{\f2\fcharset204 Cyr;}})"
           R"({\colortbl ;\red255\green0\blue0;}{\*\listtable{\list{\listlevel{\leveltext\'01\u-3913 ?;}}}})"
           R"(\uc1\pard\qc{\listtext\'b7\tab}{\b T\u252?tel\plain x}\par)"
           R"({\f1 \'83\'5c\'83e}{\f2\'e0}\uc2\u26085\'93\'fa{\field{\*\fldinst {HYPERLINK }{"x"}})"
           R"({\fldrslt{\ul L\tab}}}\line\~\-\_\emdash{\*\bkmkstart b}\sect)"
           R"(\trowd\cellx1\pard\intbl a\line b\cell\pard\intbl\itap2 n\nestcell{\*\nesttableprops\nestrow})"
           R"({\nonesttables\par}\pard\intbl\itap1\cell\row\pard)"
           R"({\pict\pngblip\picw2\pich2\picscalex50 89504e470d0a1a0a}{\pict\bin3 abc})"
           R"({\object{\*\objdata 0102}{\result{\pict\wmetafile8 00}}}\page end\par})";
}

// Whatever is read from damaged input is bounded and survives a round trip.
void CheckDamaged(const QByteArray &damaged, const char *what, int n)
{
    QTextDocument doc;
    CRtfReader::ReadDocument(damaged, &doc);
    const QString text = RichTextPlainText(&doc);
    // No input may yield more characters than it has bytes, apart from one extra.
    ASSERT_LE(text.size(), damaged.size() + 1) << what << " " << n;
    ASSERT_EQ(RichTextSize(&doc), text.size()) << what << " " << n;
    QTextDocument again;
    CRtfReader::ReadDocument(CRtfWriter::Write(&doc), &again);
    ASSERT_EQ(RichTextPlainText(&again), text) << what << " " << n << " " << damaged.toStdString();
    QTextCursor cursor(&doc);
    cursor.setPosition(text.size() / 2);
    // Inserting at a cursor in the middle of existing content is a different entry from reading a
    // whole document. Nothing is compared afterwards; the call just has to come back.
    CRtfReader::Insert(damaged, cursor);
}

} // namespace

TEST(RtfWordProcessor, TruncationAtEveryByteAndRandomDamage)
{
    const QByteArray source = RichSample();
    // Runs from the empty input up to and including the undamaged sample.
    for (int at = 0; at <= source.size(); ++at)
        CheckDamaged(source.left(at), "truncated at", at);

    // The fixed seed makes each run produce the same damage, so a reported round can be repeated.
    // It must not be zero, as this shift and xor generator would then yield nothing but zeros.
    quint64 seed = 0x9E3779B97F4A7C15ull;
    auto next = [&seed] {
        seed ^= seed << 13;
        seed ^= seed >> 7;
        seed ^= seed << 17;
        return quint32(seed >> 16);
    };
    // Fragments that open, close or redirect parsing, some of them cut off before their number or
    // second hex digit.
    static const char pieces[][12] = {"{", "}", "\\", "\\'", "\\u-", "\\bin", "\\uc9",
                                      "\\par", "\\cell", "\\pict", "\\*", "\\'8"};
    for (int round = 0; round < 1500; ++round) {
        QByteArray damaged = source;
        const int edits = 1 + int(next() % 8);
        // Earlier removals can use up all the bytes, and the remainder by the size below would
        // then divide by zero.
        for (int e = 0; e < edits && !damaged.isEmpty(); ++e) {
            const int at = int(next() % damaged.size());
            switch (next() % 5) {
            case 0:
                // Removes up to 15 bytes; a count that runs past the end just cuts the tail off.
                damaged.remove(at, int(next() % 16));
                break;
            case 1:
                damaged.insert(at, pieces[next() % std::size(pieces)]);
                break;
            case 2:
                damaged[at] = char(next());
                break;
            case 3:
                // Gives values from -2147483647 to 2147483648, one more than a 32-bit int can
                // hold. Landing behind a control word, the digits become its parameter.
                damaged.insert(at, QByteArray::number(qint64(next()) - 0x7FFFFFFF));
                break;
            case 4: {
                // Copies up to 39 bytes from elsewhere in the input, which repeats or nests
                // constructs that are valid on their own.
                const int from = int(next() % damaged.size());
                damaged.insert(at, damaged.mid(from, int(next() % 40)));
                break;
            }
            }
        }
        CheckDamaged(damaged, "round", round);
    }
}

// RTF handed over as text keeps its bytes, and characters no byte can hold.
TEST(RtfWordProcessor, RtfGivenAsTextKeepsEveryCharacter)
{
    CRichTextDocument core;
    // Mixes hex escapes in the code page, a literal character the code page has, and characters it
    // lacks; the emoji is a surrogate pair, so both halves have to come through together.
    const QString rtf = QString::fromUtf8(R"({\rtf1\ansi\ansicpg1252 gr\'fc\'df ä 日本 😀\par})");
    EXPECT_EQ(core.SetText(&rtf), 1);
    EXPECT_EQ(core.GetText(), QString::fromUtf8("grüß ä 日本 😀"));
}
