// Table files as users bring them, and the whole-document check of RTF files.

#include "platform/codepage.h"
#include "platform/table_text.h"

#include "platform/ui_strings.h"

#include <gtest/gtest.h>

namespace
{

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
        EXPECT_TRUE(text.isEmpty());
    }
    QString text, error;
    EXPECT_TRUE(TableText::Decode(QByteArray(), 1252, text, error)); // empty: no header later
}

TEST(TableTextTest, LinesAndCells)
{
    EXPECT_EQ(TableText::SplitLines(QStringLiteral("a\r\nb\nc\rd\r\n")),
              (QStringList{"a", "b", "c\rd"}));
    EXPECT_EQ(TableText::SplitLines(QStringLiteral("a\r\n\r\nb")), (QStringList{"a", "", "b"}));
    EXPECT_EQ(TableText::SplitCells(QStringLiteral(" x \t\ty\t")), (QStringList{"x", "", "y", ""}));
    EXPECT_EQ(TableText::SplitCells(QStringLiteral("1\t2\t3\t4"), 2), (QStringList{"1", "2"}));
}

TEST(TableTextTest, HeaderRolesIgnoreCaseAndTheLaterCandidateCounts)
{
    auto roles = TableText::FindHeaderRoles({"TEXTGROUP", "textname", "Q1"});
    EXPECT_EQ(roles.groupColumn, 0);
    EXPECT_EQ(roles.nameColumn, 1);
    roles = TableText::FindHeaderRoles({"Textgr", "Textname", "Textgruppe", "Textnamen"});
    EXPECT_EQ(roles.groupColumn, 2);
    EXPECT_EQ(roles.nameColumn, 3);
    EXPECT_FALSE(TableText::FindHeaderRoles({"Group", "Textname"}).IsComplete());
    EXPECT_FALSE(TableText::FindHeaderRoles({"Textg", "Textnam"}).IsComplete());
}

TEST(TableTextTest, WholeRtfDocumentsPassAndDamagedOnesAreRefused)
{
    SetUiStringProvider([](int id) { return QStringLiteral("reason %1").arg(id); });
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
    }
    SetUiStringProvider(nullptr);
}

} // namespace
