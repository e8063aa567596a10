// The options record of a search, its text form and search files.

#include "platform/codepage.h"
#include "tools/search_options.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace
{

// Follows a search's options from the record to text, to bytes and to a file, and back again. The
// text holds eight settings separated by bars, with the terms behind them; ToString and FromString
// convert it, SearchFileBytes and SearchFileText add and remove the byte layer, and
// WriteSearchFile and ReadSearchFile work on disk. The expected values here stand in the order of
// the text's fields, so a row can be read from left to right against its string.
struct ParseCase {
    const char *text;
    bool inMemos, allTerms, near;
    int distance;
    bool wholeWords, caseSensitive, onlyActivated, inSegments;
    QStringList terms;
};

TEST(SearchOptions, FromStringReadsWhatTheTextSays)
{
    // Missing settings become false, and a missing distance 1. Numbers are read as far as they go:
    // " 5abc" gives 5 and so true, "x" gives 0 and so false, and -7 is true because it is not 0. A
    // bar after the eighth setting already starts a term, so it yields one empty term, while a
    // text without that bar yields none.
    const ParseCase cases[] = {
        {"", false, false, false, 1, false, false, false, false, {}},
        {"1", true, false, false, 1, false, false, false, false, {}},
        {"0|1", false, true, false, 1, false, false, false, false, {}},
        {"0|0|0|0|0|0|0|0", false, false, false, 0, false, false, false, false, {}},
        {"0|0|0|1|0|0|0|0|", false, false, false, 1, false, false, false, false, {QString()}},
        {"0|0|0|1|0|0|0|0|a||b", false, false, false, 1, false, false, false, false,
         {"a", "", "b"}},
        {"0|0|0|1|1|0|0|0|house|home*", false, false, false, 1, true, false, false, false,
         {"house", "home*"}},
        {"x|2|-7|-3|y|1|1|1", false, true, true, -3, false, true, true, true, {}},
        {"1|1|1|99999999999|1", true, true, true, 2147483647, true, false, false, false, {}},
        {" 5abc|0|0|+4", true, false, false, 4, false, false, false, false, {}},
        {"0|0|0|1|0|0|0|0|a b |<(c)", false, false, false, 1, false, false, false, false,
         {"a b ", "<(c)"}},
    };
    for (const ParseCase &c : cases) {
        SCOPED_TRACE(c.text);
        CSearchOptions options;
        // The record starts with an old term and a set flag, so a row fails if FromString leaves
        // either in place when the text does not mention it.
        options.m_terms = {QStringLiteral("stale")};
        options.m_bWholeWords = true;
        options.FromString(QString::fromUtf8(c.text));
        EXPECT_EQ(options.m_bInMemos, c.inMemos);
        EXPECT_EQ(options.m_bAllTerms, c.allTerms);
        EXPECT_EQ(options.m_bNear, c.near);
        EXPECT_EQ(options.m_nNearDistance, c.distance);
        EXPECT_EQ(options.m_bWholeWords, c.wholeWords);
        EXPECT_EQ(options.m_bCaseSensitive, c.caseSensitive);
        EXPECT_EQ(options.m_bOnlyActivated, c.onlyActivated);
        EXPECT_EQ(options.m_bInRetrievedSegments, c.inSegments);
        EXPECT_EQ(options.m_terms, c.terms);
    }
}

TEST(SearchOptions, TextFormRoundTripsAndCopies)
{
    CSearchOptions options;
    options.m_terms = {QStringLiteral("house"), QStringLiteral("home*"), QStringLiteral("\u0130stanbul"),
                       QStringLiteral(" spaced ")};
    options.m_bAllTerms = true;
    options.m_bNear = true;
    options.m_nNearDistance = 12;
    options.m_bCaseSensitive = true;
    options.m_bOnlyActivated = true;
    EXPECT_EQ(options.ToString(),
              QStringLiteral("0|1|1|12|0|1|1|0|house|home*|\u0130stanbul| spaced "));
    CSearchOptions back;
    back.FromString(options.ToString());
    EXPECT_TRUE(back.SameAs(options));
    const CSearchOptions copy(options);
    EXPECT_TRUE(copy.SameAs(options));
    CSearchOptions none;
    // Without terms the text ends at the eighth setting. A trailing bar would be read back as one
    // empty term.
    EXPECT_EQ(none.ToString(), QStringLiteral("0|0|0|1|0|0|0|0"));
}

TEST(SearchOptions, SearchFileBytes)
{
    CSearchOptions options;
    options.m_terms = {QStringLiteral("H\u00e4user")};
    // The text has 16 characters of settings and 6 of the term, so 2 + 2 * 22 gives 46 bytes.
    const QByteArray bytes = SearchFileBytes(options);
    // The mark, then two bytes per character, low byte first, nothing after.
    ASSERT_EQ(bytes.size(), 2 + 2 * options.ToString().size());
    EXPECT_EQ(uchar(bytes[0]), 0xFF);
    EXPECT_EQ(uchar(bytes[1]), 0xFE);
    // The length is given because the literal contains zero bytes, at which a plain C string would
    // end.
    EXPECT_EQ(bytes.mid(2, 4), QByteArray("0\0|\0", 4));
    EXPECT_EQ(bytes.right(2), QByteArray("r\0", 2));
    EXPECT_EQ(SearchFileText(bytes), options.ToString());

    // An odd last byte is no character.
    EXPECT_EQ(SearchFileText(bytes + 'x'), options.ToString());
    // The literal is split so that the digit is not taken into the hex escape before it. One byte
    // after the mark is half a character, hence the empty text.
    EXPECT_EQ(SearchFileText(QByteArray("\xFF\xFE" "1", 3)), QString());

    // Without the mark: 8-bit text of the ANSI code page.
    SetSystemAnsiCodePage(1252);
    // The byte E4 is the letter ä in code page 1252, so the code page has to be set before this
    // call.
    EXPECT_EQ(SearchFileText(QByteArray("0|0|0|1|0|0|0|0|H\xe4user")),
              QStringLiteral("0|0|0|1|0|0|0|0|H\u00e4user"));
}

TEST(SearchOptions, SearchFilesOnDisk)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    CSearchOptions options;
    options.m_terms = {QStringLiteral("a"), QStringLiteral("b*")};
    options.m_bWholeWords = true;
    const QString path = dir.filePath(QStringLiteral("x.sea"));
    ASSERT_EQ(WriteSearchFile(path, options), SearchFileStatus::Ok);
    CSearchOptions read;
    ASSERT_EQ(ReadSearchFile(path, read), SearchFileStatus::Ok);
    EXPECT_TRUE(read.SameAs(options));

    // Failures leave the record as it was.
    CSearchOptions kept = options;
    EXPECT_EQ(ReadSearchFile(dir.filePath(QStringLiteral("missing.sea")), kept),
              SearchFileStatus::Missing);
    // A folder is there but cannot be read as a file, which is reported differently from a missing
    // path.
    EXPECT_EQ(ReadSearchFile(dir.path(), kept), SearchFileStatus::Unreadable);
    QFile big(dir.filePath(QStringLiteral("big.sea")));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    // One byte over the limit is enough for the file to be refused.
    big.write(QByteArray(SEARCH_FILE_MAX_BYTES + 1, '1'));
    big.close();
    EXPECT_EQ(ReadSearchFile(big.fileName(), kept), SearchFileStatus::TooLarge);
    // One comparison covers the three failed reads above, since a change by any of them would
    // still show here.
    EXPECT_TRUE(kept.SameAs(options));

    // A folder that does not exist takes no file.
    EXPECT_EQ(WriteSearchFile(dir.filePath(QStringLiteral("no/such.sea")), options),
              SearchFileStatus::WriteFailed);
    // The slash is added when the folder lacks one and not doubled when it is there.
    EXPECT_EQ(LastSearchPath(QStringLiteral("/data")), QStringLiteral("/data/Last.sea"));
    EXPECT_EQ(LastSearchPath(QStringLiteral("/data/")), QStringLiteral("/data/Last.sea"));
}

} // namespace
