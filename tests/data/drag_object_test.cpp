/*
 * Checks how a dragged object's type, id and id list become bytes, travel inside QMimeData and are
 * read back. The first test fixes the byte layout, the second takes the mime route and the third
 * feeds in damaged bytes. Reading either succeeds as a whole or, as the damaged cases show, leaves
 * the target object as it was. Data that doesn't name this process as its owner is refused even
 * when its bytes are well formed.
 */
#include "data/drag_object.h"

#include <gtest/gtest.h>

#include <QMimeData>

#include <memory>

namespace {

// Takes ints so that values above 0x7F can be listed without casts; each one is cut to a single
// byte.
QByteArray Bytes(std::initializer_list<int> values)
{
    QByteArray bytes;
    for (int v : values)
        bytes.append(char(v));
    return bytes;
}

TEST(DragObject, BytesFollowTheLayout)
{
    CDragObject single(8, 0x01020304);
    // Type and id take four bytes each, lowest byte first, and the count takes two. The id
    // 0x01020304 therefore appears as 4, 3, 2, 1.
    EXPECT_EQ(single.Serialize(), Bytes({8, 0, 0, 0, 4, 3, 2, 1, 0, 0}));

    CDragObject several(5, 7);
    several.m_ids = {7, 0xA0B0C0D0u};
    EXPECT_EQ(several.Serialize(), Bytes({5, 0, 0, 0, 7, 0, 0, 0, 2, 0, 7, 0, 0, 0, 0xD0,
                                          0xC0, 0xB0, 0xA0}));

    // From 0xFFFF ids on the count is escaped and follows in four bytes.
    for (int count : {0xFFFE, 0xFFFF, 0x10000}) {
        CDragObject many(25, 1);
        for (int i = 0; i < count; ++i)
            many.m_ids.append(std::uint32_t(i));
        const QByteArray bytes = many.Serialize();
        const bool wide = count >= 0xFFFF;
        // The fixed part is 8 bytes for type and id plus 2 for the count, or plus 6 when two
        // escape bytes and a four-byte count are needed. For 0x10000 those six are FF FF 00 00 01
        // 00.
        ASSERT_EQ(bytes.size(), (wide ? 14 : 10) + 4 * count) << count;
        if (wide) {
            EXPECT_EQ(bytes.mid(8, 6),
                      Bytes({0xFF, 0xFF, count & 0xFF, (count >> 8) & 0xFF, count >> 16, 0}));
        } else {
            EXPECT_EQ(bytes.mid(8, 2), Bytes({count & 0xFF, count >> 8}));
        }
        CDragObject back;
        ASSERT_TRUE(back.Deserialize(bytes)) << count;
        EXPECT_EQ(back.m_ids, many.m_ids);
        EXPECT_EQ(back.m_type, 25u);
    }
}

TEST(DragObject, RoundTripsThroughMimeData)
{
    CDragObject dragged(8, 12);
    // The ids are deliberately unsorted, because the drop must keep their order.
    dragged.m_ids = {12, 3, 99, 4};
    std::unique_ptr<QMimeData> mime(dragged.ToMimeData());
    ASSERT_TRUE(CDragObject::IsOffered(mime.get()));
    EXPECT_TRUE(mime->hasFormat(QStringLiteral("TALObject")));

    CDragObject dropped;
    ASSERT_TRUE(dropped.ReadFromMimeData(mime.get()));
    EXPECT_EQ(dropped.m_type, 8u);
    EXPECT_EQ(dropped.m_id, 12u);
    EXPECT_EQ(dropped.m_ids, dragged.m_ids);

    // Data without the format is not a project-object drag.
    QMimeData text;
    text.setText(QStringLiteral("12"));
    EXPECT_FALSE(CDragObject::IsOffered(&text));
    EXPECT_FALSE(dropped.ReadFromMimeData(&text));
    EXPECT_FALSE(dropped.ReadFromMimeData(nullptr));

    // The same bytes from another process (or from none named) name objects
    // of another project.
    for (const QByteArray &owner : {QByteArray(), QByteArray("1")}) {
        QMimeData foreign;
        foreign.setData(QStringLiteral("TALObject"), dragged.Serialize());
        // The first pass leaves the owner format out altogether; the second names another owner.
        if (!owner.isEmpty())
            foreign.setData(QString::fromLatin1(CDragObject::OWNER_FORMAT), owner);
        CDragObject refused;
        EXPECT_FALSE(refused.ReadFromMimeData(&foreign)) << owner.constData();
        EXPECT_EQ(refused.m_type, 0u);
    }
}

TEST(DragObject, RefusesShortOrInconsistentBytes)
{
    const QByteArray header = Bytes({8, 0, 0, 0, 5, 0, 0, 0});
    struct Case
    {
        const char *name;
        QByteArray bytes;
    };
    // The huge count announces 0xFFFFFFFF ids, whose size of four bytes each no longer fits in 32
    // bits, so a length check done in 32 bits would wrap around.
    const QList<Case> refused = {
        {"empty", QByteArray()},
        {"no count", header},
        {"half a count", header + Bytes({1})},
        {"fewer ids than counted", header + Bytes({2, 0, 1, 0, 0, 0})},
        {"id cut short", header + Bytes({1, 0, 1, 0, 0})},
        {"escape without the wide count", header + Bytes({0xFF, 0xFF, 1, 0})},
        {"huge wide count", header + Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 1, 0, 0, 0})},
        {"wide count past the end", header + Bytes({0xFF, 0xFF, 0, 0, 1, 0})},
    };
    for (const Case &test : refused) {
        // Starts with values that differ from the header's type 8 and id 5, so a partly applied
        // read would show.
        CDragObject object(3, 4);
        object.m_ids = {1};
        EXPECT_FALSE(object.Deserialize(test.bytes)) << test.name;
        // A refused payload leaves the object as it was.
        EXPECT_EQ(object.m_type, 3u) << test.name;
        EXPECT_EQ(object.m_id, 4u) << test.name;
        EXPECT_EQ(object.m_ids, QList<std::uint32_t>({1})) << test.name;
    }

    // Bytes after the announced ids (a padded block) are ignored.
    CDragObject padded;
    ASSERT_TRUE(padded.Deserialize(header + Bytes({1, 0, 9, 0, 0, 0, 0xEE, 0xEE})));
    EXPECT_EQ(padded.m_ids, QList<std::uint32_t>({9}));
    EXPECT_EQ(padded.m_id, 5u);
}

} // namespace
