// The text cells of codings (preview, author, comment) hold handles into the
// topic's table of texts: every reader sees the texts as written, in memory,
// in the file and after a reopen, and equal texts are held once.

#include "object_doc_fixture.h"

#include "data/coding_fields.h"
#include "data/field_def.h"
#include "data/row_cursor.h"
#include "data/text_table.h"
#include "data/topic.h"
#include "platform/sql_database.h"

#include <sqlite3.h>

namespace
{

QStringList ColumnTexts(sqlite3 *db, const char *column)
{
    QStringList texts;
    sqlite3_stmt *stmt = nullptr;
    const QByteArray sql = QByteArray("SELECT ") + column + " FROM Codings ORDER BY ID";
    EXPECT_EQ(sqlite3_prepare_v2(db, sql.constData(), -1, &stmt, nullptr), SQLITE_OK);
    while (sqlite3_step(stmt) == SQLITE_ROW)
        texts << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0)));
    sqlite3_finalize(stmt);
    return texts;
}

} // namespace

class CodingTextsTest : public ObjectDocTest
{
};

TEST_F(CodingTextsTest, TextCellsReadBackAsWrittenAfterAReopenAndEqualTextsAreHeldOnce)
{
    const QString smile = QString::fromUtf8("\xF0\x9F\x98\x80");
    const struct {
        QString written;
        QString kept;
    } previews[] = {
        {QStringLiteral("plain words"), QStringLiteral("plain words")},
        {QString::fromUtf8("Grüße aus Köln"), QString::fromUtf8("Grüße aus Köln")},
        {QString::fromUtf8("Привет, мир"), QString::fromUtf8("Привет, мир")},
        {QString(70, QLatin1Char('x')), QString(FIELD_TEXT_CHARS, QLatin1Char('x'))},
        // A pair that does not fit whole is left out whole.
        {QString(FIELD_TEXT_CHARS - 1, QLatin1Char('y')) + smile,
         QString(FIELD_TEXT_CHARS - 1, QLatin1Char('y'))},
        {QStringLiteral("cut") + QChar(0) + QStringLiteral("here"), QStringLiteral("cut")},
        {QString(), QString()},
    };
    const int text = AddText(AddGroup(QStringLiteral("G")), QStringLiteral("T"));
    const int code = AddCode(0, QStringLiteral("C"));
    QList<int> ids;
    for (const auto &p : previews) {
        const int id = AddCoding(text, code, QStringLiteral("Ada"));
        RowCursor row;
        ASSERT_TRUE(Store().ReadRow(TOPIC_CODINGS, id, row, false));
        row.SetText(CodingField::PREVIEW, p.written);
        // The comment repeats the preview: one entry serves both cells.
        row.SetText(CodingField::COMMENT, p.written);
        ASSERT_TRUE(row.WriteRow(false, false));
        ids << id;
    }

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "as written" : "after a reopen");
        QStringList kept;
        for (size_t i = 0; i < std::size(previews); ++i) {
            const int id = ids[qsizetype(i)];
            EXPECT_EQ(Text(TOPIC_CODINGS, id, CodingField::PREVIEW), previews[i].kept) << i;
            EXPECT_EQ(Text(TOPIC_CODINGS, id, CodingField::COMMENT), previews[i].kept) << i;
            EXPECT_EQ(Text(TOPIC_CODINGS, id, CodingField::AUTHOR), QStringLiteral("Ada")) << i;
            kept << previews[i].kept;
        }
        sqlite3 *db = doc->m_pEngine->GetDatabase()->Handle();
        EXPECT_EQ(ColumnTexts(db, "Preview"), kept);
        EXPECT_EQ(ColumnTexts(db, "Comment"), kept);
        EXPECT_EQ(ColumnTexts(db, "Author"), QStringList(kept.size(), QStringLiteral("Ada")));

        // Six distinct non-empty previews (the comments among them) and one author.
        const CTopic *codings = Store().GetTopic(TOPIC_CODINGS);
        ASSERT_NE(codings, nullptr);
        EXPECT_EQ(codings->GetTexts().GetCount(), 7u);
        Reopen();
    }
}

TEST_F(CodingTextsTest, ARetypedFieldCarriesItsTextsOver)
{
    const int text = AddText(0, QStringLiteral("T"));
    const int code = AddCode(0, QStringLiteral("C"));
    const int coding = AddCoding(text, code, QStringLiteral("Ada"));
    RowCursor row;
    ASSERT_TRUE(Store().ReadRow(TOPIC_CODINGS, coding, row, false));
    row.SetInt(CodingField::WEIGHT, 75);
    ASSERT_TRUE(row.WriteRow(false, false));

    CTopic *codings = Store().GetTopic(TOPIC_CODINGS);
    // A number cell becomes a text cell of the same width: it reads as the
    // number's text, never as a handle.
    codings->SetFieldType(CodingField::WEIGHT, FIELD_TYPE_TEXT);
    EXPECT_EQ(Text(TOPIC_CODINGS, coding, CodingField::WEIGHT), QStringLiteral("75"));
    codings->SetFieldType(CodingField::AUTHOR, FIELD_TYPE_INT);
    EXPECT_EQ(Int(TOPIC_CODINGS, coding, CodingField::AUTHOR), 0);
    codings->SetFieldType(CodingField::WEIGHT, FIELD_TYPE_INT);
    EXPECT_EQ(Int(TOPIC_CODINGS, coding, CodingField::WEIGHT), 75);
}
