/*
 * Checks the platform helpers for colours, word delimiters, case folding, paragraph numbers,
 * excerpts, RTF links and files against fixed expected values. Tables of cases are run by one loop
 * each, which prints the case's name or input on failure. Paragraph numbers are also compared with
 * a plain linear walk over random texts. Several output arguments start with stale values, so a
 * helper that forgets to write them fails. The delimiter list and the default locale are shared by
 * the whole process, so the tests that change them put them back before they end.
 */
#include "platform/color_utils.h"
#include "platform/file_utils.h"
#include "platform/rich_text_document.h"
#include "platform/rtf_reader.h"
#include "platform/text_utils.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QLocale>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTextDocument>

#include <gtest/gtest.h>

TEST(ColorUtils, ChannelRules)
{
    struct Case {
        const char *name;
        COLORREF got, expected;
    };
    // A COLORREF holds red in its low byte, so 0x0000FF is red. Sums stay within their channel and
    // nothing carries into the next: AddColors takes 0xFF + 0x02 = 0x101 down to 0x01, and 0x80 +
    // 0x80 down to 0x00. One step of OffsetColor is 4 per channel, so 0xFF becomes 0x03, and 0x00
    // one step down becomes 0xFC. MixColors halves the sum and drops the remainder: 0xFF / 2 gives
    // 0x7F.
    const Case cases[] = {
        {"darken white", DarkenColor(0xFFFFFF), 0xFFFFFF},
        {"darken grey", DarkenColor(0x808080), 0x474747},
        {"darken black", DarkenColor(0x000000), 0x000000},
        {"lighten red", LightenColor(0x0000FF), 0x8282FF},
        {"lighten yellow", LightenColor(0x00FFFF), 0x82FFFF},
        {"lighten grey", LightenColor(0x404040), 0x707070},
        {"lighten half", LightenColorHalf(0x20FF80), 0x30FFBF},
        {"offset wraps", OffsetColor(0x0000FF, 1), 0x040403},
        {"offset negative", OffsetColor(0x000000, -1), 0xFCFCFC},
        {"mix", MixColors(0x0000FF, 0xFF0001), 0x7F0080},
        {"add wraps", AddColors(0x0080FF, 0x008002), 0x000001},
        {"scale", ScaleColor(0x804020, 1.5), 0xC06030},
        {"scale keeps low bits", ScaleColor(0x0000FF, 2.0), 0x0000FE},
        {"contrast dark", ContrastTextColor(0xFF7FFF), 0xFFFFFF},
        {"contrast light", ContrastTextColor(0x808080), 0x000000},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.got, c.expected) << c.name << " got " << std::hex << c.got;
    // QColor takes red first while COLORREF keeps it lowest, so red and blue swapped by mistake
    // would show here.
    EXPECT_EQ(ColorFromColorref(0x0000FF), QColor(255, 0, 0));
    EXPECT_EQ(ColorrefFromColor(QColor(0, 0, 255)), 0xFF0000u);
}

TEST(TextUtils, WordDelimiters)
{
    EXPECT_EQ(g_wordDelimiterChars.size(), 43);
    EXPECT_EQ(g_wordDelimiterChars.front(), u'@');
    // Typographic quotes and apostrophes part words as the plain ones do.
    for (char16_t c : {u'~', u'\u201C', u'\u201D', u'\u201E', u'\u2018', u'\u2019', u'\u00AB',
                       u'\u00BB', u'\u201A', u'\u2039', u'\u203A'})
        EXPECT_TRUE(g_wordDelimiterChars.contains(QChar(c))) << int(c);
    // The set used for lookup is the visible list plus line breaks and tabs, which are no part of
    // the list itself.
    EXPECT_EQ(g_wordDelimiterSet, g_wordDelimiterChars + "\n\r\t\v");
    EXPECT_TRUE(IsWordDelimiter(QChar(0xA7)));
    EXPECT_TRUE(IsWordDelimiter(u'\v'));
    EXPECT_FALSE(IsWordDelimiter(u'-'));

    // The list is global. EXPECT lets the test run on after a failure, so the list is restored
    // below even then.
    const QString saved = g_wordDelimiterChars;
    // Spaces in the given list are dropped, which leaves "-;". A space still delimits, by the rule
    // for Unicode spaces and not by the list.
    SetWordDelimiters(" - ; ");
    EXPECT_EQ(GetWordDelimiters(false), "-;");
    EXPECT_EQ(GetWordDelimiters(true), "-;\n\r\t\v");
    EXPECT_TRUE(IsWordDelimiter(u'-'));
    EXPECT_TRUE(IsWordDelimiter(u' '));
    // Every Unicode space delimits, whatever the user's list holds.
    for (char16_t c : {u'\u00A0', u'\u2009', u'\u202F', u'\u3000'})
        EXPECT_TRUE(IsWordDelimiter(QChar(c))) << int(c);
    // The new list replaces the old one and is not added to it, so the full stop no longer parts
    // words.
    EXPECT_FALSE(IsWordDelimiter(u'.'));
    SetWordDelimiters(saved);
    EXPECT_TRUE(IsWordDelimiter(u'.'));

    // The charset decides whether case is folded at all: with 0 the text is lowered, with 178 it
    // comes back unchanged.
    EXPECT_EQ(MakeLowerByCharset("ÄBC", 0), "äbc");
    EXPECT_EQ(MakeLowerByCharset("ÄBC", 178), "ÄBC");
}

// Positions found in folded text are used on the text itself, so folding
// must put one character for one, and fold a character the same wherever it
// stands (a search for one letter finds it at the end of a word too).
TEST(TextUtils, CaseFoldKeepsEveryCharacterInPlace)
{
    struct Case {
        const char *name;
        QString text, folded;
    };
    // These are the characters where ordinary lowering changes the length or depends on the
    // neighbours. Full lowering turns U+0130 into an i and a combining dot, two characters, and
    // gives a sigma at a word's end its own form; here both must come out as one fixed character.
    // A surrogate pair folds as a whole, and half a pair standing alone is kept as it is.
    const Case cases[] = {
        {"dotted capital I", QString::fromUtf8("\u0130stanbul"), QStringLiteral("istanbul")},
        {"final sigma", QString::fromUtf8("\u039F\u0394\u039F\u03A3 \u03A3"),
         QString::fromUtf8("\u03BF\u03B4\u03BF\u03C3 \u03C3")},
        {"sharp s", QString::fromUtf8("STRA\u1E9EE stra\u00DFe"),
         QString::fromUtf8("stra\u00DFe stra\u00DFe")},
        {"surrogate pair", QString::fromUtf8("A\U00010400b\U0001D400"),
         QString::fromUtf8("a\U00010428b\U0001D400")},
        {"lone surrogates", QString(QChar(0xD801)) + u'X' + QChar(0xDC00),
         QString(QChar(0xD801)) + u'x' + QChar(0xDC00)},
        {"dotless i and ligature", QString::fromUtf8("\u0131I\uFB00"),
         QString::fromUtf8("\u0131i\uFB00")},
    };
    for (const Case &c : cases) {
        const QString folded = FoldCaseKeepLength(c.text);
        EXPECT_EQ(folded, c.folded) << c.name;
        // The loop below uses positions of the original text in the folded one, so it must not run
        // when the sizes differ.
        ASSERT_EQ(folded.size(), c.text.size()) << c.name;
        EXPECT_EQ(MakeLowerByCharset(c.text, 0), folded) << c.name;
        // Each character folds alone as it folds inside the text.
        for (qsizetype i = 0; i < c.text.size(); ++i) {
            // A complete surrogate pair is taken as one piece of 2, since its halves cannot be
            // folded apart. A lone half, also one at the very end, counts as 1.
            const qsizetype n = c.text.at(i).isHighSurrogate() && i + 1 < c.text.size() &&
                                        c.text.at(i + 1).isLowSurrogate()
                                    ? 2
                                    : 1;
            EXPECT_EQ(FoldCaseKeepLength(c.text.mid(i, n)), folded.mid(i, n)) << c.name << i;
            // The loop adds one itself, so only the second half of a pair is left to skip.
            i += n - 1;
        }
    }

    // A Turkish user's capital I has no dot in lower case; the length stays.
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::Turkish, QLocale::Turkey));
    EXPECT_EQ(FoldCaseKeepLength(QString::fromUtf8("I\u0130i")), QString::fromUtf8("\u0131ii"));
    QLocale::setDefault(saved);
    EXPECT_EQ(FoldCaseKeepLength(QStringLiteral("I")), QStringLiteral("i"));
}

TEST(TextUtils, SearchPatterns)
{
    struct Case {
        const char *term;
        int kind;
        const char *prefix, *suffix;
    };
    // The kinds are 1 for a star, 2 for a question mark, 3 for "<(...)", 4 for "(...)>" and 0 for
    // no usable pattern. "a*b?c" is split at the star alone, so the question mark stays in the
    // suffix "b?c". A star or an empty group without any letters gives 0.
    const Case cases[] = {
        {"  inter*view  ", 1, "inter", "view"},
        {"*", 0, "", ""},
        {"a?c", 2, "a", "c"},
        {"?x", 2, "", "x"},
        {"a*b?c", 1, "a", "b?c"},
        {"<(soc)", 3, "soc", ""},
        {"(ing)>", 4, "ing", ""},
        {"<( )", 0, "", ""},
        {"a>b", 0, "", ""},
        {"plain", 0, "", ""},
    };
    for (const Case &c : cases) {
        // Kinds 3 and 4 leave the suffix empty, which shows only if the old value is really
        // overwritten.
        QString prefix = "old", suffix = "old";
        EXPECT_EQ(ParseSearchPattern(c.term, prefix, suffix), c.kind) << c.term;
        // With kind 0 the two strings carry no meaning, so their content is left open.
        if (c.kind) {
            EXPECT_EQ(prefix, c.prefix) << c.term;
            EXPECT_EQ(suffix, c.suffix) << c.term;
        }
    }
}

TEST(TextUtils, RoundToDecimals)
{
    // Halves are rounded away from zero: 2.345 goes up to 2.35 and -2.345 down to -2.35.
    EXPECT_DOUBLE_EQ(RoundToDecimals(2.345, 2), 2.35);
    EXPECT_DOUBLE_EQ(RoundToDecimals(2.344, 2), 2.34);
    EXPECT_DOUBLE_EQ(RoundToDecimals(-2.345, 2), -2.35);
    EXPECT_DOUBLE_EQ(RoundToDecimals(7.0, 0), 7.0);
    // Values too large for the 32-bit scaled form are not wrapped round.
    EXPECT_DOUBLE_EQ(RoundToDecimals(3e9, 2), 3e9);
    // Scaled by 100 this is -2500000050, below the 32-bit minimum of -2147483648, so the value
    // comes back as it was.
    EXPECT_DOUBLE_EQ(RoundToDecimals(-25000000.5, 2), -25000000.5);
}

TEST(TextUtils, ParagraphBoundsAndNumbers)
{
    struct Case {
        const char *name;
        QString text;
        QVector<int> bounds;
    };
    // Bounds are pairs of first and last position, both inclusive, and a paragraph's mark belongs
    // to it: in "ab\rcde" the first pair is 0 to 2. Empty paragraphs get no pair, so
    // "\r\rab\r\rcd" starts at 2 and skips position 5. After a closing mark the last pair is
    // inverted, 3 to 2 for "ab\r", so code that takes lengths from pairs must expect that. A last
    // paragraph of one character gets no pair either.
    const Case cases[] = {
        {"empty", "", {}},
        {"one", "Hello", {0, 4}},
        {"two", "ab\rcde", {0, 2, 3, 5}},
        {"leading and empty paragraphs", "\r\rab\r\rcd", {2, 4, 6, 7}},
        {"trailing mark keeps the empty last paragraph", "ab\r", {0, 2, 3, 2}},
        {"one-character last paragraph", "ab\rc", {0, 2}},
    };
    for (const Case &c : cases) {
        QVector<int> bounds{99};
        GetParagraphBoundsOfText(c.text, bounds);
        EXPECT_EQ(bounds, c.bounds) << c.name;
    }
    // Three paragraphs: 0 to 5, 6 to 10 and 11 to 20. An end position is exclusive, so 11 as an
    // end still belongs to paragraph 2, while 11 as a start would be in 3. A start past the last
    // bound gives 0, but an end there counts as the last paragraph.
    const QVector<int> b{0, 5, 6, 10, 11, 20};
    EXPECT_EQ(GetParagraphNumber(6, true, b), 2);
    EXPECT_EQ(GetParagraphNumber(11, false, b), 2);
    EXPECT_EQ(GetParagraphNumber(0, true, b), 1);
    EXPECT_EQ(GetParagraphNumber(15, true, b), 3);
    EXPECT_EQ(GetParagraphNumber(21, true, b), 0);
    EXPECT_EQ(GetParagraphNumber(5000, false, b), 3);
    // With a single pair the answer is 1 whatever the position.
    EXPECT_EQ(GetParagraphNumber(77, true, {0, 4}), 1);

    CRichTextDocument doc;
    const QString text = "one\r\rtwo";
    doc.SetText(&text);
    QVector<int> breaks;
    GetParagraphBreaks(&doc, breaks);
    EXPECT_EQ(breaks, (QVector<int>{3, 4}));
    QVector<int> bounds;
    GetParagraphBounds(&doc, bounds);
    EXPECT_EQ(bounds, (QVector<int>{0, 3, 5, 7}));
}

// The paragraph rules as words: the pairs tried in order, the first match
// wins. The numbers found by halving must be the same everywhere.
int ParagraphByWalk(int p, bool isStart, const QVector<int> &bounds)
{
    const int pairs = int(bounds.size() / 2);
    // This covers an empty list too, so a text without bounds also has paragraph number 1.
    if (pairs <= 1)
        return 1;
    for (int k = 0; k < pairs; ++k) {
        // A start is matched from the end of the pair before, so a start in an empty paragraph
        // goes to the next one; an end is matched up to the next pair's start, so it goes to the
        // one before. With bounds {2, 4, 6, 7}, position 5 is paragraph 2 as a start and 1 as an
        // end. Neighbouring ranges can share a position, which is why the order of the walk
        // matters.
        const bool match =
            isStart ? (k == 0 ? 0 : bounds[2 * k - 1]) <= p && p <= bounds[2 * k + 1]
                    : bounds[2 * k] <= p && p <= (k + 1 < pairs ? bounds[2 * k + 2] : 999999999);
        if (match)
            return k + 1;
    }
    // Reached by an end before the first pair, or by a start that is negative or past the last
    // bound.
    return 0;
}

TEST(TextUtils, ParagraphNumbersByHalvingAreThoseOfTheWalk)
{
    // The fixed seed gives the same texts on every run, so a failure can be repeated.
    QRandomGenerator random(28);
    for (int round = 0; round < 300; ++round) {
        QString text;
        const int length = int(random.bounded(0, 60));
        for (int i = 0; i < length; ++i)
            text += random.bounded(4) == 0 ? u'\r' : u'x';
        QVector<int> bounds;
        GetParagraphBoundsOfText(text, bounds);
        // Two positions beyond either end are tried as well, to cover the answers for positions
        // outside the text.
        for (int p = -2; p <= length + 2; ++p)
            for (bool isStart : {true, false})
                ASSERT_EQ(GetParagraphNumber(p, isStart, bounds),
                          ParagraphByWalk(p, isStart, bounds))
                    << text.toStdString() << " at " << p << (isStart ? " start" : " end");
    }
}

// The numbers a range is stored with: a range that ends with its paragraph
// mark ends in that paragraph, one that holds only empty paragraphs counts as
// the paragraph it starts in.
TEST(TextUtils, RangeParagraphs)
{
    // "One.\rTwo.\r\rFour." : the empty third paragraph has no number.
    QVector<int> bounds;
    GetParagraphBoundsOfText(QStringLiteral("One.\rTwo.\r\rFour."), bounds);
    ASSERT_EQ(bounds, (QVector<int>{0, 4, 5, 9, 11, 15}));
    // The finish is exclusive: 5 to 10 covers "Two." and its mark at 9. For 10 to 11, the empty
    // paragraph, the start rule gives 3 but the end rule gives 2, as 11 is still within reach of
    // the second pair; the last number must then be raised to the first.
    const struct {
        const char *name;
        int start, finish, first, last;
    } cases[] = {
        {"a paragraph without its mark", 5, 9, 2, 2},
        {"a paragraph with its mark", 5, 10, 2, 2},
        {"from a mark into the next paragraph", 4, 7, 1, 2},
        {"across the empty paragraph", 7, 13, 2, 3},
        {"the empty paragraph alone", 10, 11, 3, 3},
        {"to the text's end", 11, 16, 3, 3},
        {"the whole text", 0, 16, 1, 3},
    };
    for (const auto &c : cases) {
        int first = -1, last = -1;
        GetRangeParagraphs(c.start, c.finish, bounds, first, last);
        EXPECT_EQ(std::pair(first, last), std::pair(c.first, c.last)) << c.name;
    }
}

TEST(TextUtils, Excerpts)
{
    struct Case {
        QString text;
        int max;
        QString excerpt;
    };
    // Runs of white space become one space before the limit is applied: "alpha  \r\n  beta gamma"
    // with 12 still holds "alpha beta", while 12 raw characters would end inside "beta". A cut
    // inside a word goes back to the word before, so 8 gives "alpha", and a space at the cut is
    // dropped, as with 11. A single word longer than the limit is cut hard.
    const Case cases[] = {
        {"short", 63, "short"},
        {"one\r\ntwo\rthree   four", 63, "one two three four"},
        {"alpha beta gamma", 10, "alpha beta"},
        {"alpha beta gamma", 8, "alpha"},
        {"alpha beta gamma", 11, "alpha beta"},
        {"alpha beta gamma", 16, "alpha beta gamma"},
        {"abcdefghijkl", 5, "abcde"},
        {QString::fromUtf16(u"memo\nline\u2029next  para"), 63, "memo line next para"},
        {"alpha  \r\n  beta gamma", 12, "alpha beta"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(PlainTextExcerpt(c.text, c.max), c.excerpt) << c.text.toStdString();

    CRichTextDocument doc;
    const QString text = "First paragraph\rSecond one";
    doc.SetText(&text);
    // The finish 22 is exclusive and falls right behind "Second"; the paragraph mark at 15 turns
    // into a space.
    EXPECT_EQ(GetPlainTextExcerpt(&doc, 6, 22, 63), "paragraph Second");
    EXPECT_EQ(GetPlainTextExcerpt(nullptr, 0, 5, 63), "");
}

TEST(TextUtils, EllipsizeText)
{
    const QFontMetrics metrics(QFont("DejaVu Sans", 10));
    QString fits = "Short";
    EllipsizeText(metrics, fits, 500, 0);
    EXPECT_EQ(fits, "Short");
    QString cut = "A rather long label for a narrow column";
    // The width is measured with the same metrics that do the cutting, so the test holds whichever
    // font the system puts in place of the named one.
    const int width = metrics.horizontalAdvance("A rather...") + 2;
    EllipsizeText(metrics, cut, width, 0);
    EXPECT_TRUE(cut.endsWith("..."));
    EXPECT_LE(metrics.horizontalAdvance(cut), width);
    EXPECT_GT(cut.size(), 4);
    QString tiny = "Label";
    // Not even the dots fit into a width of 1, so the result may be wider than the column.
    EllipsizeText(metrics, tiny, 1, 0);
    EXPECT_EQ(tiny, "L..."); // at least one character stays
}

TEST(TextUtils, StripRtfHyperlinks)
{
    QByteArray rtf = R"({\field{\*\fldinst{HYPERLINK "http://a.org/" \\o "tip"}}{\fldrslt a}} )"
                     R"({\field{\*\fldinst{HYPERLINK "http://b.org/"}}{\fldrslt b}})";
    EXPECT_TRUE(StripRtfHyperlinks(rtf));
    EXPECT_EQ(rtf, R"({\field{\*\fldinst{HYPERLINK "http://a.org/"}}{\fldrslt a}} )"
                   R"({\field{\*\fldinst{HYPERLINK "http://b.org/"}}{\fldrslt b}})");
    // The return value tells whether anything was changed, so a second pass over stripped text
    // gives false.
    EXPECT_FALSE(StripRtfHyperlinks(rtf));
    QByteArray other = R"({\field{\*\fldinst PAGE "x" abc}{\fldrslt 1}})";
    EXPECT_FALSE(StripRtfHyperlinks(other));

    // Escaped braces in a tool tip are text; groups in the instruction stay
    // balanced, and the field keeps its result.
    struct Case {
        QByteArray rtf, stripped;
    };
    // Only a switch at the same level as the address is removed, up to the brace that really
    // closes the instruction; the escaped braces in the first case do not count. A switch inside a
    // group of its own is left alone, and so is an instruction that breaks off before its end.
    const Case cases[] = {
        {R"({\field{\*\fldinst HYPERLINK "u" \\o "a\}b\{c"}{\fldrslt R}})",
         R"({\field{\*\fldinst HYPERLINK "u"}{\fldrslt R}})"},
        {R"({\field{\*\fldinst {HYPERLINK }{"u" }{\\o "tip"}}{\fldrslt R}})",
         R"({\field{\*\fldinst {HYPERLINK }{"u" }{\\o "tip"}}{\fldrslt R}})"},
        {R"({\field{\*\fldinst HYPERLINK "u" {\\o "tip"}}{\fldrslt R}})",
         R"({\field{\*\fldinst HYPERLINK "u" {\\o "tip"}}{\fldrslt R}})"},
        {R"({\field{\*\fldinst HYPERLINK "u" \\o "t)", R"({\field{\*\fldinst HYPERLINK "u" \\o "t)"},
    };
    for (const Case &c : cases) {
        // Stripping works in place, and the untouched input is still needed for the messages and
        // the check below.
        QByteArray rtf = c.rtf;
        StripRtfHyperlinks(rtf);
        EXPECT_EQ(rtf, c.stripped) << c.rtf.toStdString();
        QTextDocument doc;
        CRtfReader::ReadDocument("{\\rtf1 " + rtf + "}", &doc);
        // The case that breaks off has no result group, so only complete fields must read as "R".
        if (c.rtf.endsWith("}}"))
            EXPECT_EQ(doc.toPlainText(), "R") << c.rtf.toStdString();
    }
}

TEST(FileUtils, NamesAndSplitting)
{
    // The title ends at the first dot, not the last, so "Interview 1.2.rtf" loses ".2" too.
    EXPECT_EQ(FileTitleOfPath("/home/r/Interview 1.2.rtf"), "Interview 1");
    // Both kinds of slash part folders on every platform, since a project may carry paths from
    // another system.
    EXPECT_EQ(FileTitleOfPath("C:\\data\\Interview 1.2.rtf"), "Interview 1");
    EXPECT_EQ(FileTitleOfPath("Memo.rtf"), "Memo");
    EXPECT_EQ(ShortenPathForDisplay("/home/r/map.kml"), "..map.kml");
    EXPECT_EQ(ShortenPathForDisplay("C:\\maps\\map.kml"), "..map.kml");
    EXPECT_EQ(ShortenPathForDisplay("/map.kml"), "/map.kml");
    EXPECT_EQ(ShortenPathForDisplay("map.kml"), "map.kml");
    EXPECT_EQ(MakeSafeFileName("a b\\c/d:e*f?g\"h<i>j|k"), "a_b_c_d_e_f_g_h_i_j_k");

    struct Case {
        QString text;
        QStringList parts;
    };
    // One leading separator is skipped and a closing one adds no empty part. In a doubled
    // separator the second stays as text at the head of the next part: "A\\\\B" gives "A" and
    // "\\B".
    const Case cases[] = {
        {"\\Top\\Sub\\Leaf", {"Top", "Sub", "Leaf"}},
        {"A\\\\B", {"A", "\\B"}},
        {"A\\", {"A"}},
        {"", {}},
        {"plain", {"plain"}},
    };
    for (Case c : cases) {
        QStringList parts{"stale"};
        QString text = c.text;
        SplitString(text, parts, u'\\');
        EXPECT_EQ(parts, c.parts) << c.text.toStdString();
        // The text is used up by the splitting, so a caller who needs it later must pass a copy.
        EXPECT_TRUE(text.isEmpty());
    }
    QString text = "key=value=more";
    QStringList parts;
    SplitAtFirst(text, parts, "=");
    EXPECT_EQ(parts, (QStringList{"key", "value=more"}));
    // Without a separator the whole text goes into the second part and the first is empty, so a
    // missing key still gives two parts.
    text = "novalue";
    SplitAtFirst(text, parts, "=");
    EXPECT_EQ(parts, (QStringList{"", "novalue"}));
    EXPECT_TRUE(text.isEmpty());
}

TEST(FileUtils, FilesFoldersAndMarks)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString source = dir.filePath("doc.txt");
    {
        QFile f(source);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(WriteUnicodeBom(f));
        // The length is given because the text holds a zero byte, where a plain C string would
        // end. The file closes with this block, so the checks below read it complete.
        f.write("a\0", 2);
    }
    EXPECT_TRUE(FileExists(source));
    EXPECT_FALSE(FileExists(dir.path()));
    EXPECT_FALSE(FileExists(""));
    EXPECT_TRUE(DirectoryExists(dir.path()));
    EXPECT_FALSE(DirectoryExists(source));
    EXPECT_FALSE(DirectoryExists(""));

    QDir(dir.path()).mkdir("linked");
    const QString folder = dir.filePath("linked");
    // Neither the path nor a copy in the folder exists yet, so the path comes back as it was. This
    // must stand before the copying, after which the name would be found in the folder.
    EXPECT_EQ(ResolveLinkedFile("/elsewhere/doc.txt", folder), "/elsewhere/doc.txt");
    EXPECT_TRUE(CopyFileToFolder(source, folder));
    EXPECT_FALSE(CopyFileToFolder(source, folder)); // never overwrites
    EXPECT_FALSE(CopyFileToFolder(source, dir.filePath("missing")));
    // The file name is taken from behind the last backslash, so a Windows path finds its copy as
    // well.
    EXPECT_EQ(ResolveLinkedFile("C:\\old\\doc.txt", folder), folder + "/doc.txt");
    // The file itself while it exists, though the folder holds a copy of its name.
    EXPECT_EQ(ResolveLinkedFile(source, folder), source);

    QFile f(source);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(ReadUnicodeBom(f));
    // Reading stops right behind the two bytes of the mark, where the text begins.
    EXPECT_EQ(f.pos(), 2);
    QBuffer ansi;
    ansi.setData("abc");
    ansi.open(QIODevice::ReadOnly);
    EXPECT_FALSE(ReadUnicodeBom(ansi));
    // Without a mark the position goes back to the start, so the bytes looked at are read again as
    // text.
    EXPECT_EQ(ansi.pos(), 0);
    QBuffer tiny;
    tiny.setData("A");
    tiny.open(QIODevice::ReadOnly);
    EXPECT_FALSE(ReadUnicodeBom(tiny));
    EXPECT_EQ(tiny.readAll(), "A"); // a one-byte text is not lost
}
