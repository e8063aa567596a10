// Rows that a merge and an exchange export copy arrive with every column as
// stored, whatever the row tables and statements do to go fast: full-length
// and non-Latin texts, dates, weights, rich texts packed and absent.

#include "object_doc_fixture.h"

#include "data/field_def.h"
#include "data/object_rows.h"
#include "data/row_buffer.h"
#include "data/row_cursor.h"
#include "platform/ole_date.h"
#include "platform/sql_database.h"

#include <QFile>

#include <sqlite3.h>

namespace
{

// The columns a copy keeps, one line per coding in key order.
QStringList CodingLines(sqlite3 *db, const char *where = "1")
{
    QStringList lines;
    sqlite3_stmt *stmt = nullptr;
    const QByteArray sql = QByteArray("SELECT Type, StartChar, FinishChar, StartPara, FinishPara, "
                                      "Weight, Preview, Text, Author, Date, Comment, TAID FROM "
                                      "Codings WHERE ") +
                           where + " ORDER BY ID";
    EXPECT_EQ(sqlite3_prepare_v2(db, sql.constData(), -1, &stmt, nullptr), SQLITE_OK)
        << sqlite3_errmsg(db);
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        QStringList cells;
        for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
            const auto *bytes = static_cast<const char *>(sqlite3_column_blob(stmt, i));
            cells << QStringLiteral("%1:%2").arg(sqlite3_column_type(stmt, i)).arg(
                         QString::fromLatin1(QByteArray(bytes, sqlite3_column_bytes(stmt, i)).toHex()));
        }
        lines << cells.join(u'|');
    }
    sqlite3_finalize(stmt);
    return lines;
}

class CopiedRowsTest : public ObjectDocTest
{
protected:
    void SetUp() override
    {
        ObjectDocTest::SetUp();
        doc->SetMessageSink(&sink);
    }

    // Codings whose cells all differ, with texts of the longest length a
    // cell holds, characters outside Latin-1 and a pair cut at the end.
    void Build()
    {
        const int group = AddGroup(QStringLiteral("G"));
        const int text = AddText(group, QStringLiteral("T"));
        const int other = AddText(0, QStringLiteral("U"));
        // Words for the codings to lie in.
        for (int t : {text, other})
            SetTextWords(t, QString(60, QLatin1Char('w')));
        const int code = AddCode(AddCode(0, QStringLiteral("P")), QStringLiteral("C"));
        const QString smile = QString::fromUtf8("\xF0\x9F\x98\x80");
        const QString texts[] = {QString(), QString::fromUtf8("Grüße aus Köln ") + smile,
                                 QString(FIELD_LONGTEXT_CHARS + 5, QLatin1Char('x')),
                                 QString(FIELD_TEXT_CHARS - 1, QLatin1Char('y')) + smile};
        for (int i = 0; i < 4; ++i) {
            const int coding = AddCoding(i % 2 ? other : text, code, texts[(i + 1) % 4]);
            RowCursor row;
            ASSERT_TRUE(Store().ReadRow(TOPIC_CODINGS, coding, row, true));
            row.SetInt(CodingField::ACTION, 7 + i);
            row.SetInt(CodingField::TYPE, 3 + i);
            row.SetInt(CodingField::START_CHAR, 10 * i);
            row.SetInt(CodingField::FINISH_CHAR, 10 * i + 9);
            row.SetInt(CodingField::START_PARA, i);
            row.SetInt(CodingField::FINISH_PARA, i + 2);
            row.SetInt(CodingField::WEIGHT, 25 * i);
            row.SetText(CodingField::PREVIEW, texts[i]);
            row.SetText(CodingField::COMMENT, texts[(i + 2) % 4]);
            FieldCell date;
            ASSERT_TRUE(row.GetField(CodingField::DATE, date));
            OleDateTime when;
            when.m_date = 40000.25 + i;
            when.m_status = OLE_DATE_VALID;
            date.SetDate(when);
            // Packed, unpacked and none.
            if (i < 3)
                SetRowBlob(row, CodingField::RTF,
                           "{\\rtf1 " + QByteArray(i == 1 ? 10 : 300, char('a' + i)) + "}");
            ASSERT_TRUE(row.WriteRow(true, false));
        }
    }

    RecordingSink sink;
};

TEST_F(CopiedRowsTest, AMergedCopyKeepsEveryCellOfEveryCoding)
{
    Build();
    Reopen();
    doc->SetMessageSink(&sink);
    const QString other = dir.filePath(QStringLiteral("other.tl3"));
    ASSERT_TRUE(QFile::copy(path, other));
    {
        // As an opening by this program leaves it: a project it never opened
        // is merged as its first opening corrects it.
        CDataEngine engine;
        ASSERT_TRUE(engine.OpenDatabase(other));
        for (const char *key : {"MemoParagraph", "CodingsType", "CodingsParagraph3",
                                "CodingsTxtGroup", "RangesInTexts2"})
            ASSERT_TRUE(engine.SetSetupValue(QLatin1String(key), QStringLiteral("OK")));
        ASSERT_TRUE(engine.SetSetupValue(QStringLiteral("RichText"), QStringLiteral("2")));
        ASSERT_FALSE(CTalDoc::HasPendingCorrections(&engine));
    }
    sqlite3 *db = doc->m_pEngine->GetDatabase()->Handle();
    QStringList before = CodingLines(db);
    ASSERT_EQ(before.size(), 4);
    ASSERT_TRUE(doc->MergeProjectFile(other, [] { return false; }))
        << sink.messages.join(u'\n').toStdString();
    // The copies come in the order the other file holds them, and no action
    // of this project made them.
    QStringList expected;
    for (int i : {0, 1, 2, 3})
        expected << before[i].section(u'|', 0, -2) + QStringLiteral("|1:30");
    const QStringList copies = CodingLines(db, "ID > 4");
    EXPECT_EQ(copies, expected);
    EXPECT_EQ(CodingLines(db, "ID <= 4"), before);
    // Memory holds what the file holds.
    const QList<QString> previews = {Text(TOPIC_CODINGS, 5, CodingField::PREVIEW),
                                     Text(TOPIC_CODINGS, 7, CodingField::AUTHOR)};
    Reopen();
    EXPECT_EQ(Text(TOPIC_CODINGS, 5, CodingField::PREVIEW), previews[0]);
    EXPECT_EQ(Text(TOPIC_CODINGS, 7, CodingField::AUTHOR), previews[1]);
    EXPECT_EQ(CodingLines(doc->m_pEngine->GetDatabase()->Handle(), "ID > 4"), expected);
}

TEST_F(CopiedRowsTest, AnExportedCodingKeepsEveryCellItCarries)
{
    Build();
    Reopen();
    doc->SetMessageSink(&sink);
    const QStringList before = CodingLines(doc->m_pEngine->GetDatabase()->Handle());
    const QString exchange = dir.filePath(QStringLiteral("all.tlx"));
    ASSERT_TRUE(doc->ExportExchangeFile(exchange, 0, 0)) << sink.messages.join(u'\n').toStdString();
    sqlite3 *file = nullptr;
    ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(exchange).constData(), &file, SQLITE_OPEN_READONLY,
                              nullptr),
              SQLITE_OK);
    QStringList expected;
    for (int i : {0, 2, 1, 3})
        expected << before[i].section(u'|', 0, -2) + QStringLiteral("|1:30");
    // Texts are written in key order, each with its codings.
    EXPECT_EQ(CodingLines(file), expected);
    sqlite3_close(file);
}

// A table large enough for a mapping of its own keeps its bytes when it
// grows, shrinks and trades places with a small one.
TEST(RowBufferTest, ALargeTableKeepsItsBytesThroughGrowthAndSwaps)
{
    CRowBuffer large;
    const size_t small = size_t(1) << 20, big = size_t(24) << 20;
    ASSERT_TRUE(large.Resize(small));
    for (size_t i = 0; i < small; ++i)
        large.data()[i] = static_cast<unsigned char>(i * 7);
    // From the heap into a mapping, then a larger mapping.
    for (size_t size : {big, 3 * big}) {
        ASSERT_TRUE(large.Resize(size));
        ASSERT_GE(large.capacity(), size);
        bool same = true;
        for (size_t i = 0; i < small && same; ++i)
            same = large.data()[i] == static_cast<unsigned char>(i * 7);
        EXPECT_TRUE(same);
        EXPECT_EQ(large.data()[size - 1], 0);
        large.data()[size - 1] = 0x5A;
    }
    ASSERT_TRUE(large.Resize(big));
    EXPECT_EQ(large.size(), big);
    CRowBuffer other;
    ASSERT_TRUE(other.Resize(16));
    std::memset(other.data(), 0x11, 16);
    large.Swap(other);
    EXPECT_EQ(large.size(), 16u);
    EXPECT_EQ(large.data()[15], 0x11);
    EXPECT_EQ(other.data()[small - 1], static_cast<unsigned char>((small - 1) * 7));
    other.Release();
    EXPECT_EQ(other.data(), nullptr);
    EXPECT_TRUE(other.Resize(big));
    EXPECT_EQ(other.data()[big - 1], 0);
}

} // namespace
