// Table files as users bring them, and the whole-document check of RTF files.

#include "platform/codepage.h"
#include "platform/file_utils.h"
#include "platform/table_text.h"

#include "platform/ui_strings.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

namespace
{

// Writes each code unit low byte first, so U+00FC becomes FC 00. Without the mark the result can
// be appended to other UTF-16 bytes; a second mark would land inside the text as a character.
QByteArray Utf16Le(const QString &text, bool bom = true)
{
    QByteArray out = bom ? QByteArray("\xFF\xFE", 2) : QByteArray();
    for (QChar c : text) {
        out.append(char(c.unicode() & 0xFF));
        out.append(char(c.unicode() >> 8));
    }
    return out;
}

TEST(TableTextTest, EncodingsAreToldApartByTheirMarksAndBytes)
{
    // The ü is what separates the last two cases: UTF-8 stores it as C3 BC, code page 1252 as a
    // single FC, which is not valid UTF-8. With plain ASCII both would be the same bytes.
    const QString expected = QStringLiteral("Textgruppe\tName\r\nG\tMüller\r\n");
    QByteArray be("\xFE\xFF", 2);
    for (QChar c : expected) {
        be.append(char(c.unicode() >> 8));
        be.append(char(c.unicode() & 0xFF));
    }
    const struct {
        const char *what;
        QByteArray bytes;
        TableText::Encoding encoding;
    } cases[] = {
        {"utf-16le", Utf16Le(expected), TableText::Encoding::Utf16LE},
        {"utf-16be", be, TableText::Encoding::Utf16BE},
        {"utf-8 bom", QByteArray("\xEF\xBB\xBF") + expected.toUtf8(), TableText::Encoding::Utf8},
        {"utf-8", expected.toUtf8(), TableText::Encoding::Utf8},
        {"windows-1252", EncodeCodePage(expected, 1252), TableText::Encoding::CodePage},
    };
    // Code page 1252 is passed for each case, yet only the bytes without a mark that are not UTF-8
    // may be read with it.
    for (const auto &c : cases) {
        QString text, error;
        TableText::Encoding encoding{};
        ASSERT_TRUE(TableText::Decode(c.bytes, 1252, text, error, &encoding)) << c.what;
        EXPECT_EQ(text, expected) << c.what;
        EXPECT_EQ(encoding, c.encoding) << c.what;
    }
}

TEST(TableTextTest, BytesThatCannotBeTextAreRefused)
{
    // D800 is a high surrogate with nothing after it, DC00 a low one between two letters. The
    // lengths are given because a zero byte would otherwise end the literal.
    const QByteArray loneHigh = Utf16Le(QStringLiteral("a")) + QByteArray("\x00\xD8", 2);
    const QByteArray loneLow = Utf16Le(QStringLiteral("a")) + QByteArray("\x00\xDC", 2) +
                               Utf16Le(QStringLiteral("b"), false);
    const QByteArray cases[] = {
        QByteArray("\xFF\xFE\x41", 3),                    // odd length
        loneHigh, loneLow,                                 // lone surrogates
        QByteArray("\xEF\xBB\xBF\xC3\x28", 5),            // bad UTF-8 after its mark
        QByteArray("Textgroup\tTextname\r\n\x00\x01", 23), // binary
        QByteArray("\x89PNG\r\n\x1a\n\x00\x00\x00\x0dIHDR", 16),
    };
    for (const QByteArray &bytes : cases) {
        QString text, error;
        EXPECT_FALSE(TableText::Decode(bytes, 1252, text, error)) << bytes.toHex().constData();
        // A refusal must not leave partly decoded text for the caller.
        EXPECT_TRUE(text.isEmpty());
    }
    QString text, error;
    EXPECT_TRUE(TableText::Decode(QByteArray(), 1252, text, error)); // empty: no header later
}

TEST(TableTextTest, LinesAndCells)
{
    // A lone carriage return stays inside its line, and a line end at the close of the text starts
    // no further line. Empty lines in the middle are kept, so line numbers still match the file.
    EXPECT_EQ(TableText::SplitLines(QStringLiteral("a\r\nb\nc\rd\r\n")),
              (QStringList{"a", "b", "c\rd"}));
    EXPECT_EQ(TableText::SplitLines(QStringLiteral("a\r\n\r\nb")), (QStringList{"a", "", "b"}));
    EXPECT_EQ(TableText::SplitCells(QStringLiteral(" x \t\ty\t")), (QStringList{"x", "", "y", ""}));
    // Cells past the limit are dropped, not joined to the last one.
    EXPECT_EQ(TableText::SplitCells(QStringLiteral("1\t2\t3\t4"), 2), (QStringList{"1", "2"}));
}

TEST(TableTextTest, TheHeaderLineTellsTheSeparatorAndQuotesHoldIt)
{
    // A tab wins even when semicolons and commas are present, and a semicolon wins over a comma.
    // The one inside quotes does not count, so the third header splits at commas. A header with no
    // separator falls back to the tab.
    const struct {
        const char *header;
        char separator;
    } headers[] = {
        {"Textgroup\tTextname;Age,Note", '\t'},
        {"Textgruppe;Textname;Alter, Jahre", ';'},
        {"Textgroup,Textname,\"Age; years\"", ','},
        {"Textgroup", '\t'},
    };
    for (const auto &h : headers)
        EXPECT_EQ(TableText::DetectSeparator(QString::fromUtf8(h.header)), QLatin1Char(h.separator)) << h.header;

    // A quote opens a quoted cell only at the cell's start, spaces aside, so x"y" keeps its
    // quotes. Inside, a doubled quote stands for one, and a quote left open takes the rest of the
    // line. A limit of -1 means no limit.
    const struct {
        const char *line;
        char separator;
        int maxCells;
        QStringList cells;
    } lines[] = {
        {" a ;\"b;c\"; \"d \"\"e\"\"\" ;", ';', -1, {"a", "b;c", "d \"e\"", ""}},
        {"x\"y\",\"1,5\",\"open, to the end", ',', -1, {"x\"y\"", "1,5", "open, to the end"}},
        {"1;2;3;4", ';', 2, {"1", "2"}},
        {"\"a\"\tb;c", '\t', -1, {"\"a\"", "b;c"}}, // tabs split as they always did
    };
    for (const auto &l : lines)
        EXPECT_EQ(TableText::SplitCells(QString::fromUtf8(l.line), l.maxCells, QLatin1Char(l.separator)), l.cells)
            << l.line;
}

// The bound looks at the bytes as they come, in chunks of any size; a
// UTF-16 file counts its line feed code units, not stray 0A bytes.
TEST(TableTextTest, ALineLongerThanTheBoundIsTurnedDownAsItIsRead)
{
    const QByteArray utf16 = Utf16Le(QStringLiteral("ab\ncdef\n\u0A0A\u0A0Axy"));
    const struct {
        const char *what;
        QByteArray bytes;
        qsizetype max;
        bool exceeded;
        qsizetype line;
    } cases[] = {
        {"8-bit within", "abcd\nefgh\nij", 4, false, 3},
        {"8-bit over", "abcd\nefghi\nj", 4, true, 2},
        {"utf-16 within", utf16, 8, false, 3}, // the mark counts on line 1
        {"utf-16 over", utf16, 7, true, 2},
    };
    for (const auto &c : cases) {
        // Chunks of one and three bytes cut through the mark and through code units, so the bound
        // has to carry its state from one call to the next. The last size feeds everything at
        // once.
        for (qsizetype chunk : {qsizetype(1), qsizetype(3), c.bytes.size()}) {
            TableText::LineBound bound(c.max);
            bool accepted = true;
            for (qsizetype at = 0; accepted && at < c.bytes.size(); at += chunk)
                accepted = bound.Feed(QByteArrayView(c.bytes).sliced(at, std::min(chunk, c.bytes.size() - at)));
            EXPECT_EQ(bound.Exceeded(), c.exceeded) << c.what << " in chunks of " << chunk;
            EXPECT_EQ(accepted, !c.exceeded) << c.what;
            EXPECT_EQ(bound.Line(), c.line) << c.what << " in chunks of " << chunk;
        }
    }

    // A file of one endless line is read only as far as the bound.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("wide.txt"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // These 22 bytes end one line and begin the second, which the zeros then extend to the
        // file's full 200 MiB.
        ASSERT_EQ(file.write("Textgroup\tTextname\r\nG\t"), 22);
        ASSERT_TRUE(file.resize(qint64(200) << 20)); // zeros, no line end
        file.close();
    }
    TableText::LineBound bound;
    qint64 seen = 0;
    QByteArray bytes;
    EXPECT_EQ(ReadSmallRegularFile(path, TableText::MAX_TABLE_BYTES, bytes,
                                   [&](QByteArrayView chunk) {
                                       // Counted before the bound judges the chunk, so the chunk
                                       // that is turned down is included. The later check allows 1
                                       // MiB beyond the line limit for that.
                                       seen += chunk.size();
                                       return bound.Feed(chunk);
                                   }),
              SmallFileRead::TooLarge);
    // These two show that the line bound ended the read, which the result value alone does not
    // tell.
    EXPECT_TRUE(bound.Exceeded());
    EXPECT_EQ(bound.Line(), 2);
    EXPECT_LE(seen, TableText::MAX_LINE_BYTES + (qint64(1) << 20));
    EXPECT_TRUE(bytes.isEmpty());
}

TEST(TableTextTest, HeaderRolesIgnoreCaseAndTheLaterCandidateCounts)
{
    auto roles = TableText::FindHeaderRoles({"TEXTGROUP", "textname", "Q1"});
    EXPECT_EQ(roles.groupColumn, 0);
    EXPECT_EQ(roles.nameColumn, 1);
    // Both roles have two candidates here; columns 2 and 3 must win over 0 and 1.
    roles = TableText::FindHeaderRoles({"Textgr", "Textname", "Textgruppe", "Textnamen"});
    EXPECT_EQ(roles.groupColumn, 2);
    EXPECT_EQ(roles.nameColumn, 3);
    EXPECT_FALSE(TableText::FindHeaderRoles({"Group", "Textname"}).IsComplete());
    // Shortened names count only down to a certain length; these are too short for either role.
    EXPECT_FALSE(TableText::FindHeaderRoles({"Textg", "Textnam"}).IsComplete());
}

TEST(TableTextTest, WholeRtfDocumentsPassAndDamagedOnesAreRefused)
{
    // Puts the message number into the text, so the refusals below can be told apart whatever the
    // wording or language.
    SetUiStringProvider([](int id) { return QStringLiteral("reason %1").arg(id); });
    // In the \bin3 case the three opening braces are data, and the two closing ones end the
    // picture group and the document. Line ends may follow the last brace, other text may not. The
    // 600 nested groups are balanced and still refused, for their depth.
    const struct {
        QByteArray rtf;
        bool ok;
    } cases[] = {
        {"{\\rtf1\\ansi Hello\\par}", true},
        {"{\\rtf1 a \\{ b \\} c \\\\}\r\n\r\n", true},
        {"{\\rtf1 {\\*\\pict\\bin3 {{{}}", true}, // braces inside binary data are data
        {"{\\rtf1\\ansi Hello", false},             // truncated
        {"{\\rtf1 {\\b bold}", false},
        {"{\\rtf1 \\bin999 ab}", false},            // binary past the end
        {"{\\rtf1 x} trailing", false},
        {"plain text, renamed", false},
        {"", false},
        {"\x89PNG\r\n", false},
        {"{\\rtf1 " + QByteArray(600, '{') + QByteArray(600, '}') + "}", false},
    };
    for (const auto &c : cases) {
        QString error;
        EXPECT_EQ(CheckRtfComplete(c.rtf, error), c.ok) << c.rtf.left(40).constData();
        EXPECT_EQ(error.isEmpty(), c.ok) << c.rtf.left(40).constData();
        // A file that is no RTF at all is called so, not a damaged RTF document.
        const QString refusal = RtfImportRefusal(c.rtf, QStringLiteral("f"));
        // The start of the bytes picks the message: "{\rtf" without a complete document gives
        // 24001, anything else, empty input included, gives 24023.
        EXPECT_EQ(refusal, c.ok                         ? QString()
                           : c.rtf.startsWith("{\\rtf") ? QStringLiteral("reason 24001")
                                                         : QStringLiteral("reason 24023"))
            << c.rtf.left(40).constData();
    }
    // The provider is shared state and would reach later tests. The loop uses only EXPECT checks,
    // so a failed case does not skip this reset.
    SetUiStringProvider(nullptr);
}

} // namespace
