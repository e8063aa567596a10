/*
 * Checks the packed form of stored values: the marker *ZIP*, four length bytes and a zlib stream.
 * Packing works in place and leaves a value alone when it does not pay; unpacking gives the
 * original bytes plus a closing zero. The refused values put a forged length before a real stream,
 * or the right length before a broken one, and must leave both the array and the target as they
 * were.
 */
#include "data/packed_blob.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

namespace
{

QByteArray RandomBytes(int size)
{
    // The fixed seed gives the same bytes on every run, so whether they shrink cannot vary.
    QRandomGenerator random(7);
    QByteArray bytes(size, '\0');
    for (char &c : bytes)
        c = char(random.bounded(256));
    return bytes;
}

// Lowest byte first: 500 is 0x1F4 and gives F4 01 00 00 after the marker.
QByteArray Header(quint32 length)
{
    QByteArray header("*ZIP*");
    for (int i = 0; i < 4; ++i)
        header += char((length >> (8 * i)) & 0xFF);
    return header;
}

} // namespace

TEST(PackedBlob, PacksOnlyWhenItPaysAndRoundTrips)
{
    const struct {
        const char *name;
        QByteArray bytes;
        bool packed;
    } cases[] = {
        {"49 repeated", QByteArray(49, 'a'), false},
        {"50 repeated", QByteArray(50, 'a'), true},
        {"100 random", RandomBytes(100), false},
        {"1000 text", QByteArray("lorem ipsum ").repeated(84).left(1000), true},
    };
    for (const auto &c : cases) {
        QByteArray bytes = c.bytes;
        PackBlob(bytes);
        EXPECT_EQ(bytes.startsWith("*ZIP*"), c.packed) << c.name;
        if (!c.packed) {
            EXPECT_EQ(bytes, c.bytes) << c.name;
            continue;
        }
        EXPECT_EQ(bytes.mid(5, 4), Header(quint32(c.bytes.size())).mid(5)) << c.name;
        EXPECT_EQ(quint8(bytes[9]), 0x78) << c.name; // a zlib stream header follows
        QByteArray unpacked = bytes;
        ASSERT_TRUE(UnpackBlob(unpacked)) << c.name;
        // The length in the header leaves out the added zero: 50 bytes are recorded as 50 and come
        // back as 51.
        EXPECT_EQ(unpacked, c.bytes + '\0') << c.name;
        QByteArray from("untouched");
        ASSERT_TRUE(UnpackBlobFrom(bytes.constData(), bytes.size(), from));
        EXPECT_EQ(from, c.bytes + '\0') << c.name;
    }
}

TEST(PackedBlob, PlainAndDamagedValuesStayAsTheyAre)
{
    QByteArray packed = QByteArray(500, 'x');
    PackBlob(packed);
    // Marker and length take 5 + 4 bytes, so this is the bare stream of 500 bytes; 501 and 499
    // below miss by one on either side.
    const QByteArray stream = packed.mid(9);

    const struct {
        const char *name;
        QByteArray stored;
        bool ok;
    } cases[] = {
        {"plain", QByteArray("no marker here, just bytes"), true},
        {"marker only", QByteArray("*ZIP*12"), true}, // shorter than the header: not packed
        {"length beyond stream", Header(501) + stream, false},
        {"length short of stream", Header(499) + stream, false},
        {"truncated stream", Header(500) + stream.left(stream.size() / 2), false},
        {"garbage stream", Header(500) + QByteArray(40, '\x55'), false},
        {"beyond the cap", Header(0xFFFFFFFFu) + stream, false},
        {"beyond what deflate can shrink", Header(200000000) + stream, false},
    };
    for (const auto &c : cases) {
        QByteArray bytes = c.stored;
        EXPECT_EQ(UnpackBlob(bytes), c.ok) << c.name;
        EXPECT_EQ(bytes, c.stored) << c.name;
        QByteArray target("kept");
        EXPECT_EQ(UnpackBlobFrom(c.stored.constData(), c.stored.size(), target), c.ok) << c.name;
        // True does not mean filled: a plain value returns true and still leaves the target alone,
        // so a caller must then use the stored bytes.
        EXPECT_EQ(target, QByteArray("kept")) << c.name;
    }
}

TEST(PackedBlob, MostCompressibleValuesStillUnpack)
{
    // Runs of one byte reach deflate's best ratio; the header check that
    // refuses forged lengths must still let them through.
    const QByteArray zeros(4 * 1024 * 1024, '\0');
    QByteArray bytes = zeros;
    PackBlob(bytes);
    // 4194304 / 900 is 4660; deflate's limit of about 1032 to 1 would give some 4064 bytes.
    ASSERT_LT(bytes.size(), zeros.size() / 900);
    ASSERT_TRUE(UnpackBlob(bytes));
    EXPECT_EQ(bytes, zeros + '\0');
}
