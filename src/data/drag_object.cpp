/*
 * Turns a dragged selection into bytes and back, and carries them in a QMimeData together with the
 * id of the process that wrote them. Writing goes through Serialize; reading first compares the
 * process id and then lets Deserialize check the lengths before it changes any member. Both
 * directions must keep the same field order and widths.
 */
#include "data/drag_object.h"

#include <QCoreApplication>
#include <QMimeData>

#include <cstring>

namespace {

constexpr int HEADER_SIZE = 8;          // type and id
constexpr std::uint16_t WIDE_COUNT = 0xFFFF; // the count follows in 4 bytes

void AppendU16(QByteArray &bytes, std::uint16_t value)
{
    const char raw[2] = {char(value & 0xFF), char(value >> 8)};
    bytes.append(raw, 2);
}

void AppendU32(QByteArray &bytes, std::uint32_t value)
{
    const char raw[4] = {char(value & 0xFF), char((value >> 8) & 0xFF),
                         char((value >> 16) & 0xFF), char(value >> 24)};
    bytes.append(raw, 4);
}

// The caller checks the bounds. Bytes are read as unsigned, since a signed char of 0x80 or more
// would spoil the higher bits; 34 12 in hex gives 0x1234.
std::uint16_t ReadU16(const QByteArray &bytes, qsizetype at)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.constData()) + at;
    return std::uint16_t(p[0] | (p[1] << 8));
}

std::uint32_t ReadU32(const QByteArray &bytes, qsizetype at)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.constData()) + at;
    // Each byte is widened before its shift, as p[3] << 24 in a signed int could reach the sign
    // bit.
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
           (std::uint32_t(p[3]) << 24);
}

} // namespace

QByteArray CDragObject::Serialize() const
{
    QByteArray bytes;
    const auto count = std::uint64_t(m_ids.size());
    // Room for the longer count field of 6 bytes; three ids use only 8 + 2 + 12 = 22.
    bytes.reserve(HEADER_SIZE + 6 + qsizetype(count) * 4);
    AppendU32(bytes, m_type);
    AppendU32(bytes, m_id);
    // Exactly 65535 ids must take the wide form, because 0xFFFF in the short field is the marker.
    if (count < WIDE_COUNT) {
        AppendU16(bytes, std::uint16_t(count));
    } else {
        AppendU16(bytes, WIDE_COUNT);
        AppendU32(bytes, std::uint32_t(count));
    }
    for (std::uint32_t id : m_ids)
        AppendU32(bytes, id);
    return bytes;
}

bool CDragObject::Deserialize(const QByteArray &bytes)
{
    const qsizetype size = bytes.size();
    if (size < HEADER_SIZE + 2)
        return false;
    qsizetype at = HEADER_SIZE;
    std::uint64_t count = ReadU16(bytes, at);
    at += 2;
    if (count == WIDE_COUNT) {
        if (size - at < 4)
            return false;
        count = ReadU32(bytes, at);
        at += 4;
    }
    // The ids announced must all be there; compare in 64 bits so a huge count
    // cannot wrap round.
    if (count * 4 > std::uint64_t(size - at))
        return false;

    // Collected apart from m_ids, and reserved only after the length check, so a false count
    // cannot ask for a huge block. With 12 bytes left, 3 ids pass and 4 are refused.
    QList<std::uint32_t> ids;
    ids.reserve(qsizetype(count));
    for (std::uint64_t i = 0; i < count; ++i, at += 4)
        ids.append(ReadU32(bytes, at));
    m_type = ReadU32(bytes, 0);
    m_id = ReadU32(bytes, 4);
    m_ids = std::move(ids);
    return true;
}

QMimeData *CDragObject::ToMimeData() const
{
    auto *mime = new QMimeData;
    WriteToMimeData(mime);
    return mime;
}

void CDragObject::WriteToMimeData(QMimeData *mime) const
{
    if (!mime)
        return;
    mime->setData(QString::fromLatin1(MIME_FORMAT), Serialize());
    mime->setData(QString::fromLatin1(OWNER_FORMAT),
                  QByteArray::number(QCoreApplication::applicationPid()));
}

// True for another process's payload as well, which ReadFromMimeData then refuses.
bool CDragObject::IsOffered(const QMimeData *mime)
{
    return mime && mime->hasFormat(QString::fromLatin1(MIME_FORMAT));
}

bool CDragObject::ReadFromMimeData(const QMimeData *mime)
{
    if (!IsOffered(mime))
        return false;
    // The ids name objects of the project open in the process that made the
    // payload; another process may have another project open.
    if (mime->data(QString::fromLatin1(OWNER_FORMAT)) !=
        QByteArray::number(QCoreApplication::applicationPid()))
        return false;
    return Deserialize(mime->data(QString::fromLatin1(MIME_FORMAT)));
}
