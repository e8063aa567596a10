#include "data/packed_blob.h"

#include <zlib.h>

#include <climits>
#include <cstring>

namespace
{

constexpr char MARKER[5] = {'*', 'Z', 'I', 'P', '*'};

quint32 ReadLength(const char *data)
{
    const auto *b = reinterpret_cast<const unsigned char *>(data);
    return quint32(b[0]) | (quint32(b[1]) << 8) | (quint32(b[2]) << 16) | (quint32(b[3]) << 24);
}

// One deflate state per thread, reset for every value: setting up a level 9
// state costs more than packing a small value, and writes pack many of them.
class CDeflater
{
public:
    CDeflater()
    {
        std::memset(&m_stream, 0, sizeof m_stream);
        m_ready = deflateInit(&m_stream, 9) == Z_OK;
    }
    ~CDeflater()
    {
        if (m_ready)
            deflateEnd(&m_stream);
    }
    // Packs into `out` (room for `room` bytes); the stream's length, or -1 when
    // it does not fit.
    qint64 Pack(const char *data, qint64 size, char *out, qint64 room)
    {
        if (!m_ready || deflateReset(&m_stream) != Z_OK || size > qint64(UINT_MAX) ||
            room > qint64(UINT_MAX))
            return -1;
        m_stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data));
        m_stream.avail_in = uInt(size);
        m_stream.next_out = reinterpret_cast<Bytef *>(out);
        m_stream.avail_out = uInt(room);
        const int rc = deflate(&m_stream, Z_FINISH);
        return rc == Z_STREAM_END ? qint64(m_stream.total_out) : -1;
    }

private:
    z_stream m_stream;
    bool m_ready = false;
};

thread_local int t_keepPacked = 0;

// The marker, a length, and the header of a zlib stream (deflate with its
// check bits right): what PackBlob writes, and no other value starts so.
bool IsPackedStream(const QByteArray &bytes)
{
    if (bytes.size() < PACKED_BLOB_HEADER + 2 || !IsPackedBlob(bytes.constData(), bytes.size()))
        return false;
    const auto cmf = static_cast<unsigned char>(bytes.at(PACKED_BLOB_HEADER));
    const auto flg = static_cast<unsigned char>(bytes.at(PACKED_BLOB_HEADER + 1));
    return (cmf & 0x0F) == 8 && (cmf >> 4) <= 7 && (cmf * 256 + flg) % 31 == 0;
}

} // namespace

CKeepPackedBlobs::CKeepPackedBlobs()
{
    ++t_keepPacked;
}

CKeepPackedBlobs::~CKeepPackedBlobs()
{
    --t_keepPacked;
}

bool KeepingPackedBlobs()
{
    return t_keepPacked > 0;
}

bool IsPackedBlob(const char *data, qint64 length)
{
    return data && length >= PACKED_BLOB_HEADER && std::memcmp(data, MARKER, 5) == 0;
}

void PackBlob(QByteArray &bytes)
{
    const qint64 size = bytes.size();
    if (size < PACKED_BLOB_MIN_SIZE || size > qint64(0xFFFFFFFFu) || IsPackedStream(bytes))
        return;
    // The stream must fit into as many bytes as the value has.
    QByteArray packed(PACKED_BLOB_HEADER + size, Qt::Uninitialized);
    thread_local CDeflater deflater;
    const qint64 streamSize =
        deflater.Pack(bytes.constData(), size, packed.data() + PACKED_BLOB_HEADER, size);
    if (streamSize < 0)
        return;
    std::memcpy(packed.data(), MARKER, 5);
    const quint32 length = quint32(size);
    unsigned char *b = reinterpret_cast<unsigned char *>(packed.data() + 5);
    b[0] = length & 0xFF;
    b[1] = (length >> 8) & 0xFF;
    b[2] = (length >> 16) & 0xFF;
    b[3] = (length >> 24) & 0xFF;
    packed.truncate(PACKED_BLOB_HEADER + qint64(streamSize));
    bytes = packed;
}

bool UnpackBlobFrom(const char *data, qint64 length, QByteArray &bytes)
{
    if (!IsPackedBlob(data, length))
        return true;
    const qint64 unpacked = ReadLength(data + 5);
    // Deflate shrinks at most 1032 to 1, so a length beyond that ratio is a
    // damaged or forged header; it must not make us reserve memory for it.
    const qint64 streamLength = length - PACKED_BLOB_HEADER;
    if (unpacked > PACKED_BLOB_MAX_UNPACKED || unpacked > (streamLength + 1) * 1032)
        return false;
    QByteArray out(unpacked + 1, Qt::Uninitialized);

    z_stream stream;
    std::memset(&stream, 0, sizeof stream);
    if (inflateInit(&stream) != Z_OK)
        return false;
    // zlib counts in 32-bit units; feed the input in pieces that fit.
    const Bytef *in = reinterpret_cast<const Bytef *>(data + PACKED_BLOB_HEADER);
    qint64 inLeft = streamLength;
    stream.next_out = reinterpret_cast<Bytef *>(out.data());
    stream.avail_out = uInt(unpacked);
    int rc = Z_OK;
    while (rc == Z_OK) {
        if (stream.avail_in == 0 && inLeft > 0) {
            const uInt piece = uInt(qMin<qint64>(inLeft, 1 << 30));
            stream.next_in = const_cast<Bytef *>(in);
            stream.avail_in = piece;
            in += piece;
            inLeft -= piece;
        }
        rc = inflate(&stream, Z_NO_FLUSH);
        if (rc == Z_BUF_ERROR && stream.avail_in == 0 && inLeft == 0)
            break; // the stream ended early
        if (rc == Z_OK && stream.avail_out == 0 && stream.avail_in == 0 && inLeft == 0)
            rc = inflate(&stream, Z_FINISH);
    }
    const bool complete = rc == Z_STREAM_END && qint64(stream.total_out) == unpacked;
    inflateEnd(&stream);
    // A stream that delivers fewer or more bytes than stored is damaged.
    if (!complete)
        return false;
    out[unpacked] = '\0';
    bytes = out;
    return true;
}

bool UnpackBlob(QByteArray &bytes)
{
    if (!IsPackedBlob(bytes.constData(), bytes.size()))
        return true;
    QByteArray result;
    if (!UnpackBlobFrom(bytes.constData(), bytes.size(), result))
        return false;
    bytes = result;
    return true;
}

void DropUnpackedZero(QByteArray &bytes, int unit)
{
    if (bytes.size() <= PACKED_BLOB_MIN_SIZE || !bytes.endsWith('\0') || IsPackedStream(bytes))
        return;
    if (unit > 1 && bytes.size() % unit != 1)
        return;
    bytes.chop(1);
}
