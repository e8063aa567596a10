/*
 * Checks conversion between bytes and text by code page number, the lookups between charsets and
 * code pages, the cached byte tables, and the filling of UI string formats. Much of it pins down
 * what happens with bad input: replacement characters, fallback pages, null tables and empty
 * strings. The system code page and the string provider are global, and the tests that set them
 * leave 1252 and no provider behind.
 */
#include "platform/codepage.h"
#include "platform/ui_strings.h"

#include <gtest/gtest.h>

// Each case runs both ways, so bytes and text must match exactly.
TEST(CodePage, DecodesAndEncodesCommonCodePages)
{
    struct Case {
        int codePage;
        QByteArray bytes;
        QString text;
    };
    const Case cases[] = {
        {1252, QByteArray("\x80 caf\xE9", 6), QString::fromUtf8("€ café")},
        {1251, QByteArray("\xCF\xF0\xE8", 3), QString::fromUtf8("При")},
        {932, QByteArray("\x93\xFA\x96\x7B", 4), QString::fromUtf8("日本")},
        {65001, QByteArray("\xC3\xBC", 2), QString::fromUtf8("ü")},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(DecodeCodePage(c.bytes, c.codePage), c.text) << c.codePage;
        // Starts at the opposite of the expected value, so the check fails if the encoder does not
        // write it.
        bool lossless = false;
        EXPECT_EQ(EncodeCodePage(c.text, c.codePage, &lossless), c.bytes) << c.codePage;
        EXPECT_TRUE(lossless);
    }
}

// The literal "a\x81" "b" is in two parts because b is a hex digit and would otherwise be read as
// part of the escape.
TEST(CodePage, BadInputIsReplacedNotDropped)
{
    // 0x81 is undefined in 1252; a lone lead byte at the end of a DBCS text.
    EXPECT_EQ(DecodeCodePage(QByteArray("a\x81" "b", 3), 1252), QString::fromUtf8("a\uFFFDb"));
    EXPECT_EQ(DecodeCodePage(QByteArray("a\x93", 2), 932), QString::fromUtf8("a\uFFFD"));
    bool lossless = true;
    // A character the page lacks becomes one question mark, and the flag reports the loss.
    EXPECT_EQ(EncodeCodePage(QString::fromUtf8("a日b"), 1252, &lossless), QByteArray("a?b"));
    EXPECT_FALSE(lossless);
    // Unknown code pages fall back to windows-1252.
    EXPECT_EQ(DecodeCodePage(QByteArray("\xE9", 1), 4242), QString::fromUtf8("é"));
}

TEST(CodePage, CharsetsAndSystemCodePage)
{
    EXPECT_EQ(CodePageForCharset(128), 932);
    EXPECT_EQ(CodePageForCharset(204), 1251);
    // 0 stands for a charset without a code page of its own.
    EXPECT_EQ(CodePageForCharset(2), 0);
    EXPECT_EQ(CharsetForCodePage(1250), 238);
    SetSystemAnsiCodePage(1250);
    // Charset 0 follows the system code page, so its answer changes with the setting.
    EXPECT_EQ(CodePageForCharset(0), 1250);
    // An unknown number does not keep the earlier 1250; the system page becomes 1252.
    SetSystemAnsiCodePage(999999);
    EXPECT_EQ(SystemAnsiCodePage(), 1252);
    // The same byte opens a two-byte character in 932 and is a whole character in 1252.
    EXPECT_TRUE(IsDbcsLeadByte(932, 0x93));
    EXPECT_FALSE(IsDbcsLeadByte(1252, 0x93));
}

TEST(UiStrings, FormatFillsPlaceholdersSafely)
{
    struct Case {
        const char *format;
        QStringList args;
        const char *expected;
    };
    // Arguments are strings already, so width, precision and type letter have no effect: %02d with
    // "3" gives "3". A missing argument becomes empty, a surplus one is ignored, and %n and %0
    // stay as written. Numbers may have two digits: %12 takes the twelfth argument, "l".
    const Case cases[] = {
        {"%s %d", {"Code", "7"}, "Code 7"},
        {"%d%% of %s", {"50"}, "50% of "},
        {"%-5s|%02d|%.2f", {"a", "3", "1.50"}, "a|3|1.50"},
        {"no placeholders", {"x"}, "no placeholders"},
        {"%s %s %s %n", {"a"}, "a   %n"},
        {"trailing %", {}, "trailing %"},
        // Numbered placeholders take their argument, whatever letter follows.
        {"The file %1 could not be written: %2", {"/x.mod", "Disk full"},
         "The file /x.mod could not be written: Disk full"},
        {"%2 before %1, %1 again", {"a", "b"}, "b before a, a again"},
        {"%1 of %3", {"a"}, "a of "},
        {"%12|%1", {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l"}, "l|a"},
        {"100 %, %0", {"a"}, "100 %, %0"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(UiFormat(QString::fromUtf8(c.format), c.args), QString::fromUtf8(c.expected))
            << c.format;

    // Without a provider a string is empty, as is one the provider does not know.
    EXPECT_EQ(UiString(5), QString());
    SetUiStringProvider([](int id) { return id == 5 ? QStringLiteral("five") : QString(); });
    EXPECT_EQ(UiString(5), QStringLiteral("five"));
    EXPECT_EQ(UiString(6), QString());
    SetUiStringProvider(nullptr);
}

// These pages are checked for decoding alone.
TEST(CodePage, LessCommonCodePagesDecode)
{
    struct Case {
        int codePage;
        QByteArray bytes;
        QString text;
    };
    const Case cases[] = {
        {20866, QByteArray("\xF0\xD2\xC9", 3), QString::fromUtf8("При")},
        {21866, QByteArray("\xA4", 1), QString::fromUtf8("є")},
        {51932, QByteArray("\xC6\xFC\xCB\xDC", 4), QString::fromUtf8("日本")},
        {51949, QByteArray("\xC7\xD1", 2), QString::fromUtf8("한")},
        {54936, QByteArray("\xC8\xD5", 2), QString::fromUtf8("日")},
        {866, QByteArray("\x8F", 1), QString::fromUtf8("П")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(DecodeCodePage(c.bytes, c.codePage), c.text) << c.codePage;
}

// Byte tables: one per code page, a bounded number kept, unknown pages refused.
TEST(CodePage, ByteTablesAreBoundedAndRefuseUnknownPages)
{
    // Compared with a count taken here, since earlier tests may have filled the cache. Refused
    // pages must not take a place in it.
    const int before = CachedByteTableCount();
    EXPECT_FALSE(IsKnownCodePage(4242));
    EXPECT_EQ(SingleByteTable(4242), nullptr);
    EXPECT_EQ(SingleByteTable(932), nullptr); // double-byte: no table
    EXPECT_EQ(CachedByteTableCount(), before);

    const int pages[] = {1250, 1251, 1252, 1253, 1254, 1255, 1256, 1257, 1258, 874, 437,
                         850,  852,  866,  28592, 28593, 28594, 28595, 28597, 20866, 21866, 10000};
    for (const int page : pages) {
        SCOPED_TRACE(page);
        const auto table = SingleByteTable(page);
        ASSERT_NE(table, nullptr);
        for (int b = 0; b < 256; ++b) {
            const QString one = DecodeCodePage(QByteArray(1, char(b)), page);
            // An entry is the one UTF-16 unit the byte decodes to, or 0xFFFD where decoding gives
            // none or several.
            ASSERT_EQ((*table)[b], one.size() == 1 ? one.at(0).unicode() : 0xFFFD) << b;
        }
        EXPECT_LE(CachedByteTableCount(), int(MAX_CACHED_BYTE_TABLES));
    }
    // A table handed out stays valid after it has left the cache.
    const auto first = SingleByteTable(1251);
    // 1251 is second in the list, so the 20 pages after it are what can push it out.
    for (const int page : pages)
        SingleByteTable(page);
    EXPECT_EQ((*first)[0xCF], u'П');
    EXPECT_EQ(SingleByteTable(1251), SingleByteTable(1251)); // kept, not built again
}
