// A pass over every stored row whose rows are read ahead on a thread of
// their own: each row comes out as loading the project reads it (odd values
// planted in the file included), over many batches, and a pass stopped
// early leaves the file free for the next statement.

#include "object_doc_fixture.h"

#include "data/object_rows.h"
#include "data/packed_blob.h"
#include "data/row_cursor.h"
#include "data/topic.h"
#include "data/topic_store.h"
#include "platform/sql_database.h"

#include <QMap>

namespace
{

class ReadAheadTest : public ObjectDocTest
{
protected:
    // Codings enough for several batches, with rich texts short, long
    // (stored packed) and none, and previews plain and not.
    void Build(int count)
    {
        const int text = AddText(0, QStringLiteral("T"));
        const int code = AddCode(0, QStringLiteral("C"));
        for (int i = 0; i < count; ++i) {
            RowCursor row;
            ASSERT_TRUE(Store().NewRow(TOPIC_CODINGS, row, 0));
            keys << row.GetKey();
            row.SetInt(CodingField::TEXT_ID, text);
            row.SetInt(CodingField::CODE, code);
            row.SetInt(CodingField::START_CHAR, i);
            row.SetInt(CodingField::FINISH_CHAR, i + 5);
            row.SetText(CodingField::PREVIEW,
                        (i % 5 ? QStringLiteral("plain %1") : QStringLiteral("Grüße ☺ %1")).arg(i));
            if (i % 3 != 2)
                SetRowBlob(row, CodingField::RTF,
                           "{\\rtf1 " + QByteArray(i % 3 ? 400 : 3, char('a' + i % 26)) + "}");
            ASSERT_TRUE(row.WriteRow(true, false));
        }
    }

    void Plant(const QString &sql, const QList<CSqlValue> &values)
    {
        ASSERT_TRUE(doc->GetEngine()->GetDatabase()->Execute(sql, values)) << qPrintable(sql);
    }

    // Every cell of a row as text, by field type.
    static QStringList Cells(const RowCursor &row)
    {
        QStringList cells;
        const CTopic *topic = row.GetTopic();
        for (int i = 0; i < topic->GetFieldCount(); ++i) {
            const FieldDef *def = topic->GetFieldAt(i);
            FieldCell cell;
            if (!row.GetField(def->m_id, cell))
                continue;
            QString value;
            switch (def->m_type) {
            case FIELD_TYPE_TEXT:
            case FIELD_TYPE_LONGTEXT:
                value = cell.GetText();
                break;
            case FIELD_TYPE_DOUBLE:
                value = QString::number(cell.GetDouble(), 'g', 17);
                break;
            case FIELD_TYPE_DATE:
                value = QString::number(cell.GetDate().m_date, 'g', 17);
                break;
            case FIELD_TYPE_BLOB: {
                const QByteArray *bytes = cell.GetBlob();
                value = bytes ? QString::fromLatin1(bytes->toHex()) : QStringLiteral("none");
                break;
            }
            default:
                value = QString::number(cell.GetInt());
            }
            cells << QStringLiteral("%1=%2").arg(def->m_id).arg(value);
        }
        return cells;
    }

    // The rows one pass gives, by key; `stopAt` rows and it stops.
    QMap<int, QStringList> Pass(bool *read, int stopAt = -1)
    {
        CTopicStore other;
        CTopic *codings = other.CreateTopic(TOPIC_CODINGS);
        QMap<int, QStringList> rows;
        *read = doc->GetEngine()->LoadTopicDefinition(codings) &&
                doc->GetEngine()->ReadEveryRow(codings, [&](int key, RowCursor &row) {
                    rows.insert(key, Cells(row));
                    return int(rows.size()) != stopAt;
                });
        return rows;
    }

    CIdArray keys;
};

TEST_F(ReadAheadTest, EveryRowComesOutAsTheProjectLoadsItOverManyBatches)
{
    ASSERT_NO_FATAL_FAILURE(Build(1500));
    // Values the program does not write, as a damaged or foreign file may
    // hold them: past a text cell's room (ending on half a character pair),
    // not ASCII and past its room, nulls, and values of another kind.
    const QString longComment = QString(62, QLatin1Char('x')) + QStringLiteral("😀 and more");
    Plant(QStringLiteral("UPDATE [Codings] SET [Comment]=?1 WHERE [ID]=?2"),
          {CSqlValue::FromText(longComment), CSqlValue::FromInt(keys[7])});
    Plant(QStringLiteral("UPDATE [Codings] SET [Comment]=?1 WHERE [ID]=?2"),
          {CSqlValue::FromText(QString(100, QChar(0xe9))), CSqlValue::FromInt(keys[300])});
    Plant(QStringLiteral("UPDATE [Codings] SET [Weight]=NULL, [Date]=NULL, [StartChar]='12abc', "
                         "[Preview]=x'4142', [Text]=NULL WHERE [ID]=?1"),
          {CSqlValue::FromInt(keys[600])});
    Reopen();

    bool read = false;
    const QMap<int, QStringList> rows = Pass(&read);
    ASSERT_TRUE(read);
    ASSERT_EQ(rows.size(), keys.size());
    const CKeepPackedBlobs asStored;
    for (int key : std::as_const(keys)) {
        RowCursor loaded;
        ASSERT_TRUE(Store().ReadRow(TOPIC_CODINGS, key, loaded, true));
        EXPECT_EQ(rows.value(key), Cells(loaded)) << "coding " << key;
    }
    // The planted values read as loading reads them.
    EXPECT_EQ(Text(TOPIC_CODINGS, keys[7], CodingField::COMMENT), QString(62, QLatin1Char('x')));
    EXPECT_EQ(Text(TOPIC_CODINGS, keys[300], CodingField::COMMENT), QString(63, QChar(0xe9)));
    EXPECT_EQ(Int(TOPIC_CODINGS, keys[600], CodingField::START_CHAR), 12);
    EXPECT_EQ(Text(TOPIC_CODINGS, keys[600], CodingField::PREVIEW), QString());
}

TEST_F(ReadAheadTest, APassStoppedEarlyLeavesTheFileToTheNextStatement)
{
    ASSERT_NO_FATAL_FAILURE(Build(1500));
    Reopen();
    bool read = false;
    EXPECT_EQ(Pass(&read, 300).size(), 300);
    EXPECT_TRUE(read);
    // The file is free: it is read whole, and written to.
    EXPECT_EQ(Pass(&read).size(), 1500);
    EXPECT_TRUE(read);
    const int code = AddCode(0, QStringLiteral("After"));
    Reopen();
    EXPECT_EQ(Text(TOPIC_CODEWORDS, code, CODE_FIELD_NAME), QStringLiteral("After"));
}

} // namespace
