// The one pass over a table's stored blobs that a copy takes them from key
// by key: what it gives is what reading the row by its key gives, in any
// order of asking and whatever its limit, and what it cannot give it says.

#include "object_doc_fixture.h"

#include "data/coding_fields.h"
#include "data/object_rows.h"
#include "data/packed_blob.h"
#include "data/row_cursor.h"
#include "data/stored_blob_stream.h"

#include <algorithm>

namespace
{

class StoredBlobStreamTest : public ObjectDocTest
{
protected:
    // Codings of one text with rich texts short, long (stored packed) and none.
    void SetUp() override
    {
        ObjectDocTest::SetUp();
        const int text = AddText(0, QStringLiteral("T"));
        const int code = AddCode(0, QStringLiteral("C"));
        for (int i = 0; i < 12; ++i) {
            RowCursor row;
            ASSERT_TRUE(Store().NewRow(TOPIC_CODINGS, row, 0));
            keys << row.GetKey();
            row.SetInt(CodingField::TEXT_ID, text);
            row.SetInt(CodingField::CODE, code);
            if (i % 4 != 3)
                SetRowBlob(row, CodingField::RTF,
                           "{\\rtf1 " + QByteArray(i % 2 ? 400 : 3, char('a' + i)) + "}");
            ASSERT_TRUE(row.WriteRow(true, false));
        }
    }

    QByteArray ByKey(int key)
    {
        CKeepPackedBlobs stored;
        RowCursor row;
        EXPECT_TRUE(Store().ReadRow(TOPIC_CODINGS, key, row, true));
        bool exists = false;
        const QByteArray bytes = GetRowBlob(row, CodingField::RTF, &exists);
        return exists ? bytes : QByteArray();
    }

    CIdArray keys;
};

TEST_F(StoredBlobStreamTest, GivesWhatTheRowGivesInAnyOrderOrSaysItCannot)
{
    ASSERT_TRUE(IsPackedBlob(ByKey(keys[1]).constData(), ByKey(keys[1]).size()));
    ASSERT_TRUE(ByKey(keys[3]).isNull());
    CIdArray reversed = keys;
    std::reverse(reversed.begin(), reversed.end());
    CIdArray shuffled{keys[5], keys[0], keys[11], keys[2], keys[7], keys[1],
                      keys[9], keys[3], keys[10], keys[4], keys[8], keys[6]};
    const struct {
        const char *what;
        CIdArray order;
        qint64 limit;
        bool all; // every key given
    } cases[] = {
        {"file order", keys, 0, true},
        {"reversed, room for all", reversed, qint64(1) << 20, true},
        {"shuffled, room for all", shuffled, qint64(1) << 20, true},
        {"reversed, no room", reversed, 0, false},
        {"shuffled, little room", shuffled, 20, false},
    };
    CTopic *codings = Store().GetTopic(TOPIC_CODINGS);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        CStoredBlobStream stream(doc->GetEngine(), codings, CodingField::RTF, keys, c.limit);
        ASSERT_TRUE(stream.IsOpen());
        int given = 0;
        for (int key : c.order) {
            QByteArray bytes("untouched");
            if (!stream.Take(key, bytes))
                continue;
            ++given;
            EXPECT_EQ(bytes, ByKey(key)) << key;
            EXPECT_EQ(bytes.isNull(), ByKey(key).isNull()) << key;
            // Each is given once.
            EXPECT_FALSE(stream.Take(key, bytes));
        }
        if (c.all)
            EXPECT_EQ(given, keys.size());
        else
            EXPECT_LT(given, keys.size());
    }
    // A key it was not asked to keep, and a column the table lacks.
    CStoredBlobStream some(doc->GetEngine(), codings, CodingField::RTF, {keys[4]});
    QByteArray bytes;
    EXPECT_FALSE(some.Take(keys[2], bytes));
    EXPECT_TRUE(some.Take(keys[4], bytes));
    EXPECT_EQ(bytes, ByKey(keys[4]));
    CStoredBlobStream none(doc->GetEngine(), codings, CodingField::PREVIEW, keys);
    EXPECT_FALSE(none.IsOpen());
    EXPECT_FALSE(none.Take(keys[0], bytes));
}

} // namespace
