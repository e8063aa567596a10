// The HTML table of a list on a disk that fills up while it is written: the
// table is whole at the target, or the user is told once and the target is
// as it was.

#include "support/file_size_limit.h"
#include "support/test_files.h"
#include "ui/list_exports.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

namespace
{

// Rows "Text n" with a second cell, enough for many writes of the stream.
class CRowsSource : public CListExportSource
{
public:
    // Keys run from 1 to rows, so 5002 rows end with "Text 5002", the text the test looks for as
    // proof that the last row was written.
    explicit CRowsSource(int rows)
    {
        m_columns = {{QStringLiteral("Name")}, {QStringLiteral("Words")}};
        for (int i = 0; i < rows; ++i)
            m_keys << std::uint32_t(i + 1);
    }
    const QList<ListExportColumn> &Columns() const override { return m_columns; }
    const QList<std::uint32_t> &ExportKeys() const override { return m_keys; }
    const QList<std::uint32_t> &AllKeys() const override { return m_keys; }
    bool Cells(std::uint32_t key, QStringList &cells) override
    {
        // The second cell holds one to seven words: key 6 gives 6 % 7 + 1 = 7 of them, key 7 gives
        // 1. Rows therefore differ in length.
        cells = {QStringLiteral("Text %1").arg(key), QStringLiteral("word ").repeated(int(key % 7) + 1)};
        return true;
    }
    bool LongText(std::uint32_t, QString &text) override
    {
        text.clear();
        return true;
    }

private:
    QList<ListExportColumn> m_columns;
    QList<std::uint32_t> m_keys;
};

TEST(ListHtmlFullDisk, TheTableIsWholeOrToldAndTheOldFileStays)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("table.htm"));
    CRowsSource source(5002);
    ListHtmlOptions options;
    options.title = QStringLiteral("Texts");
    QString error;
    // This run without a limit gives the reference bytes. Its size sets the limits below, and a
    // later success must match it byte for byte.
    ASSERT_TRUE(WriteListHtmlFile(path, source, options, &error)) << error.toStdString();
    const QByteArray whole = ReadFile(path);
    ASSERT_TRUE(whole.contains("Text 5002"));
    const qint64 size = whole.size();

    for (const bool existing : {true, false}) {
        // The limits stop the write at the first byte, early, midway and one byte before the end.
        // With size - 1 only the very last byte fails, so an error that shows up as late as the
        // final flush must still be reported. Only size * 2 leaves enough room.
        for (const qint64 room : {qint64(0), qint64(100), qint64(20000), size / 2, size - 1, size * 2}) {
            const std::string at = std::to_string(room) + (existing ? " over a file" : "");
            // An earlier round may have left a table or "old" here, so each round sets up its own
            // starting state.
            QFile::remove(path);
            if (existing)
                WriteFile(path, "old");
            error.clear();
            bool ok = false;
            {
                // The inner block ends the guard's life before the checks and before the next
                // round writes "old".
                CFileSizeLimit full{rlim_t(room)};
                ok = WriteListHtmlFile(path, source, options, &error);
            }
            EXPECT_EQ(ok, room >= size) << at;
            if (ok) {
                EXPECT_EQ(ReadFile(path), whole) << at;
            } else {
                EXPECT_TRUE(error.startsWith(QDir::toNativeSeparators(path) + QStringLiteral(": ")))
                    << at << " " << error.toStdString();
                // The 2 counts the ": " after the path, so the message must go on beyond that
                // prefix.
                EXPECT_GT(error.size(), path.size() + 2) << at << " no reason given";
                EXPECT_EQ(QFile::exists(path), existing) << at;
                if (existing) {
                    EXPECT_EQ(ReadFile(path), "old") << at;
                }
            }
            // The condition reads as (ok || existing) ? 1 : 0. Hidden files count too, so a partly
            // written temporary file left beside the target fails the check.
            EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(),
                      ok || existing ? 1 : 0)
                << at;
        }
    }
}

} // namespace
