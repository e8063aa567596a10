/*
 * Holds RtfPlainTextLight, which reads the text straight from the RTF, against the text
 * CRichTextDocument gives for the same bytes. ExpectSameAsDocument carries the contract: the light
 * reading may refuse and leave its output empty, but what it does return must match exactly. Since
 * a refusal passes that check, most tests also look at the returned flag, to pin down which RTF
 * must be read and which must be refused. Written-back documents and random token sequences extend
 * the hand-written cases.
 */
#include "data/plain_text_cache.h"
#include "data/rtf_plain_text.h"
#include "platform/codepage.h"
#include "platform/rich_text_document.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QRandomGenerator>

namespace
{

// The reference text. Each call loads a new document, so no formatting or text carries over from
// an earlier case.
QString DocumentText(const QByteArray &rtf)
{
    CRichTextDocument document;
    document.StreamIn(&rtf, false);
    return document.GetText();
}

// Writes characters outside printable ASCII as hex, a tab as <9> and the euro sign as <20ac>, so
// that a mismatch in control characters can be seen in the failure message.
QString Shown(const QString &text)
{
    QString out;
    for (QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() > 0x7E)
            out += QStringLiteral("<%1>").arg(c.unicode(), 0, 16);
        else
            out += c;
    }
    return out;
}

// The light reading either gives up or gives the document's text exactly.
// Returns whether it read the RTF itself.
bool ExpectSameAsDocument(const QByteArray &rtf)
{
    QString light;
    const bool read = RtfPlainTextLight(rtf, light);
    if (read) {
        const QString full = DocumentText(rtf);
        EXPECT_EQ(Shown(light).toStdString(), Shown(full).toStdString()) << rtf.left(400).constData();
    } else {
        // Refusing halfway through must not leave the part already read in the output.
        EXPECT_TRUE(light.isEmpty());
    }
    return read;
}

// The outer group stays open, so each body brings its own closing brace, unless it is meant to be
// cut short. The final space ends \fs20; without it a body starting with a digit or letter would
// run into the control word.
const QByteArray HEADER = "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss\\fcharset0 "
                          "Arial;}{\\f1\\froman\\fcharset0 Times New Roman;}}\r\n"
                          "{\\colortbl ;\\red0\\green0\\blue0;\\red192\\green0\\blue0;}\r\n"
                          "\\viewkind4\\uc1\\pard\\f0\\fs20 ";

// RTF carries picture data as hex digits. The size of 3 by 2 matches the \picw3\pich2 used with
// it.
QByteArray PngHex()
{
    QImage image(3, 2, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toHex();
}

TEST(RtfPlainTextLight, ReadsPlainTextsAsTheDocumentDoes)
{
    struct Case {
        const char *name;
        QByteArray body; // after HEADER unless it starts a document itself
    };
    // In the last case the literal is split after \x01 and \x7f because the following c and d
    // would count as further hex digits. Its length is given since the text holds a NUL, where
    // QByteArray would otherwise stop.
    const Case cases[] = {
        {"paragraphs, final mark", "One two.\\par\r\nThree.\\par\r\n}"},
        {"empty paragraphs", "\\par\\par a\\par\\par\\par}"},
        {"text after the last mark", "a\\par b}"},
        {"only a mark", "\\par}"},
        {"line and tab", "a\\line b\\tab c\tb\\\tc\\\r\nd}"},
        {"formats", "{\\b bold}\\i0 \\ul x\\ulnone\\cf2\\highlight1 y\\plain\\fs32 z\\par}"},
        {"escapes and symbols", "\\\\ \\{ \\} a\\~b\\-c\\_d\\:e\\par}"},
        {"code page bytes", "\\'e4\\'f6\\'fc\\'80\\'81 \\'09x\\'0dy\\'4 z\\par}"},
        {"raw high bytes", "caf\xe9 na\xefve\\par}"},
        {"unicode with fallbacks", "\\u8364?\\uc2\\u8212\\'97\\'97 x\\uc0\\u228 y\\u-4064 z\\par}"},
        {"unicode fallback is a group end", "{\\uc3\\u946 }after\\par}"},
        {"unicode fallback eats a word", "\\u946\\b x\\u947\\'e4y\\u948\\\\z\\par}"},
        {"unicode controls", "a\\u9 b\\u11 c\\u13 d\\u0 e\\u8232 f\\par}"},
        {"special words", "\\bullet\\emdash\\endash\\lquote\\rquote\\ldblquote\\rdblquote\\zwj x}"},
        {"hidden text counts", "a{\\v hidden}b\\v0 c\\par}"},
        {"skipped destinations", "{\\*\\generator Msftedit;}{\\info{\\title T}}{\\*\\unknown x}"
                                 "{\\stylesheet{\\s0 Normal;}}a{\\*\\bkmkstart m}b\\par}"},
        {"star before a group", "\\*{x}y\\par}"},
        {"pages and sections", "a\\page b\\sect c\\par}"},
        {"nested groups", "{{{a}{\\b b{\\i c}}}d}\\par{e}}"},
        {"long words and params", "\\abcdefghijklmnopqrstuvwxyzabcdefghij x\\fs-5 \\li99999999999999 y}"},
        {"code page changes", "\\ansicpg1250 \\'9c\\ansicpg1251 \\'c0\\ansicpg99999 \\'c1\\mac \\'8a"
                              "\\pc \\'81\\pca \\'81\\ansi \\'e4}"},
        {"backslash newline is a mark", "a\\\nb\\\rc}"},
        {"truncated", "a\\par{\\b b"},
        {"after the document", "a}trailing text"},
        {"text in the font table", "{\\fonttbl{\\f2\\u1234?Name;}}x\\par}"},
        {"text in the colour table", "{\\colortbl ;\\red1;visible?}x}"},
        {"nul and control bytes", QByteArray("a\0b\x01" "c\x7f" "d}", 9)},
    };
    int read = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        read += ExpectSameAsDocument(HEADER + c.body);
    }
    // The plain run of texts is read without a document.
    EXPECT_EQ(read, int(std::size(cases)));

    // Complete documents without HEADER: leading white space, no text at all and a missing closing
    // brace must not make the light reading give up.
    for (const char *whole : {"{\\rtf1 x}", "  \r\n{\\rtf1\\ansi a\\par}", "{\\rtf}", "{\\rtf1"}) {
        SCOPED_TRACE(whole);
        EXPECT_TRUE(ExpectSameAsDocument(whole));
    }
}

TEST(RtfPlainTextLight, LeavesWhatItDoesNotKnowToTheDocument)
{
    const QByteArray png = PngHex();
    // Each entry holds something that must be refused, such as pictures, objects, fields, tables,
    // lists, a double-byte code page or a font with another charset. The four braces after \bin4
    // are raw data and close no group. -10179 and -8704 are the signed forms of 0xD83D and 0xDE00,
    // a surrogate pair. The last entry nests 600 groups.
    const QByteArray cases[] = {
        "not rtf at all\r\nsecond",
        "",
        HEADER + "a{\\pict\\pngblip\\picw3\\pich2 " + png + "}b\\par}",
        HEADER + "{\\*\\shppict{\\pict\\pngblip " + png + "}}{\\nonshppict x}\\par}",
        HEADER + "{\\object\\objemb{\\*\\objdata 01}{\\result x}}\\par}",
        HEADER + "{\\field{\\*\\fldinst HYPERLINK \"http://a.b\"}{\\fldrslt link}}\\par}",
        HEADER + "\\trowd\\cellx100\\cellx200\\intbl a\\cell b\\cell\\row c\\par}",
        HEADER + "{\\*\\listtable{\\list{\\listlevel\\levelnfc0{\\leveltext\\'02\\'00.;}}\\listid1}}"
                 "{\\*\\listoverridetable{\\listoverride\\listid1\\ls1}}\\pard\\ls1 a\\par b\\par}",
        HEADER + "{\\pntext 1.\\tab}{\\*\\pn\\pnlvlbody\\pndec}a\\par}",
        HEADER + "a{\\*\\blipuid \\bin4 }}}}b}\\par}",
        "{\\rtf1\\ansi\\ansicpg932{\\fonttbl{\\f0\\fcharset0 MS;}}\\'82\\'a0\\par}",
        "{\\rtf1\\ansi{\\fonttbl{\\f0\\fcharset0 A;}{\\f1\\fcharset204 Cyr;}}\\f1\\'c0\\par}",
        HEADER + "\\u8233 \\par}",
        HEADER + "\\u-10179?\\u-8704?\\par}",
        HEADER + "\\u65532?\\par}",
        "{\\rtf1" + QByteArray(600, '{') + "x" + QByteArray(600, '}') + "}",
    };
    for (const QByteArray &rtf : cases) {
        SCOPED_TRACE(rtf.left(120).constData());
        // False means refused, and the helper has then also checked that the output stayed empty.
        EXPECT_FALSE(ExpectSameAsDocument(rtf));
        // The cache gives the document's text either way.
        EXPECT_EQ(CPlainTextCache::MakeEntry(rtf)->text, DocumentText(rtf));
    }
}

TEST(RtfPlainTextLight, FollowsTheSystemCodePage)
{
    // The code page outlives this test, so it is put back at the end. The checks between use
    // EXPECT, because a failing ASSERT would return before that.
    const int before = SystemAnsiCodePage();
    SetSystemAnsiCodePage(1251);
    // Neither text names a code page with \ansicpg, so the bytes have to be read by the system's:
    // \'c0 is a Cyrillic letter in 1251 but a Latin one in 1252.
    EXPECT_TRUE(ExpectSameAsDocument("{\\rtf1\\ansi \\'c0\\'e4\\par}"));
    EXPECT_TRUE(ExpectSameAsDocument("{\\rtf1 \\'c0\\par}"));
    SetSystemAnsiCodePage(before);
}

// What the program writes back, the shipped pages, and random token soup:
// wherever the light reading answers, it answers as the document does.
TEST(RtfPlainTextLight, MatchesTheDocumentOnWrittenAndRandomRtf)
{
    const QString pages = QDir::cleanPath(QStringLiteral(TALVER_FIXTURES_DIR "/../../resources/lang"));
    QStringList files;
    for (const QString &language : QDir(pages).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString folder = pages + u'/' + language + QStringLiteral("/pages");
        for (const QString &name : QDir(folder).entryList({QStringLiteral("*.rtf")}))
            files << folder + u'/' + name;
    }
    // With a wrong path the loop below would have nothing to check and the test would pass
    // unnoticed.
    EXPECT_FALSE(files.isEmpty());
    for (const QString &path : files) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        SCOPED_TRACE(path.toStdString());
        const QByteArray rtf = file.readAll();
        // The flag is ignored here, as a page may contain something the light reading leaves to
        // the document.
        ExpectSameAsDocument(rtf);
        // Written back by the program, too.
        CRichTextDocument document;
        document.StreamIn(&rtf, false);
        QByteArray written;
        document.StreamOut(written, false, true);
        ExpectSameAsDocument(written);
    }

    // The program's own writing of edited texts.
    CRichTextDocument edited;
    // Mixes letters from several scripts with a tab, a line break (\v) and paragraph marks (\r),
    // including an empty paragraph and text after the last mark.
    const QString typed = QStringLiteral("Größe \u20AC \u0130stanbul \u4E2D\u6587\tTab\vline\rpara\r\rend");
    edited.SetText(&typed);
    RichCharFormat bold;
    bold.mask = CFM_BOLD | CFM_COLOR | CFM_SIZE;
    bold.effects = CFE_BOLD;
    bold.textColor = 0x0000FF;
    bold.height = 280;
    // The selection covers "ße € İsta", so the format changes in the middle of two words and the
    // written run holds characters beyond ASCII.
    edited.SetSel(3, 12);
    edited.SetSelCharFormat(bold);
    QByteArray written;
    edited.StreamOut(written, false, true);
    EXPECT_TRUE(ExpectSameAsDocument(written)) << written.constData();
    // Agreement between the two readers is not enough: writing and reading back must return the
    // typed text unchanged.
    EXPECT_EQ(DocumentText(written), typed);

    // Many tokens are incomplete by themselves, such as \'8 or an opening group, so that
    // neighbours join into sequences nobody would write by hand.
    const char *const tokens[] = {
        "\\par ", "\\par\r\n", "\\line ", "\\tab ", "\\b ", "\\b0 ", "\\i ", "\\v ", "\\v0 ",
        "\\u8364?", "\\u-3 ", "\\u946 ", "\\uc0 ", "\\uc2 ", "\\'e4", "\\'8", "\\'41", "{", "}",
        "{\\*\\x ", "{\\info ", "{\\fonttbl ", "{\\colortbl ", "\\*", "\\\\", "\\{", "\\}", "\\~",
        "\\-", "\\_", "\\;", "\\\n", "\t", "word ", "Wort", " ", "\xe9", "\xc4", "\\pard ",
        "\\plain ", "\\f1 ", "\\fs24 ", "\\ansicpg1250 ", "\\mac ", "\\bullet ", "\\emdash ",
        "\\page ", "\\sect ", "\\u11 ", "\\u9 ", "\\u13 ", "\\fcharset0 ", "\\shp ", "\\sp ",
        "\\lquote ", "x\\abcdefghijklmnopqrstuvwxyzabcdefgh y", "\\uc1 ", "\\'0d", "\\'09",
        "\\ansicpg1251 ", "\\u8233 ", "{\\*\\generator ", "\\ ", "\\\t", "\r\n", "\\par}",
    };
    QRandomGenerator random(28);
    int read = 0;
    for (int round = 0; round < 3000; ++round) {
        QByteArray rtf = "{\\rtf1\\ansi\\deff0 ";
        const int count = random.bounded(1, 40);
        for (int i = 0; i < count; ++i)
            rtf += tokens[random.bounded(int(std::size(tokens)))];
        // About one document in four lacks the closing brace, and stray closing braces may end
        // others early.
        if (random.bounded(4) != 0)
            rtf += '}';
        read += ExpectSameAsDocument(rtf);
        // Stops at the first mismatch instead of repeating it for thousands of rounds. It also
        // sees failures from earlier in this test, and then ends after one round.
        if (::testing::Test::HasFailure())
            break;
    }
    // A reader that refused everything would pass each round, so more than two thirds of the 3000
    // documents must really be read.
    EXPECT_GT(read, 2000);
}

} // namespace
