/*
 * Moves numbers and strings between memory and a byte array, at a cursor shared by reading and
 * writing. Floats and unsigned integers go through the 32-bit integer methods, and so does a
 * string's leading count, so byte order is settled in one place. A caller allocates the array,
 * writes from the start, and rewinds before reading back in the same order, since the bytes carry
 * no type marks.
 */
#include "data/data_buffer.h"

#include "platform/codepage.h"

#include <cstring>

void CDataBuffer::Allocate(std::int64_t bytes)
{
    if (bytes < 0)
        bytes = 0;
    // Whole-number division rounds up: 17 bytes give 32 / 16 * 16 = 32, while 16 stay 16.
    const std::int64_t rounded = (bytes + 15) / 16 * 16;
    resize(qsizetype(rounded));
    // Resizing leaves new bytes undefined; zeroing them also gives the padding a fixed value.
    fill('\0');
    m_nPos = 0;
}

std::int64_t CDataBuffer::Remaining() const
{
    // The cursor is a public member and may lie past the end, hence the clamp to zero.
    const std::int64_t left = std::int64_t(size()) - m_nPos;
    return left > 0 ? left : 0;
}

bool CDataBuffer::WriteByte(std::uint8_t value)
{
    if (Remaining() < 1)
        return false;
    data()[m_nPos++] = char(value);
    return true;
}

bool CDataBuffer::WriteInt(std::int32_t value)
{
    if (Remaining() < 4)
        return false;
    // Shifting an unsigned copy makes the stored order independent of the host: 0x01020304 becomes
    // 04 03 02 01.
    const auto bits = std::uint32_t(value);
    char *at = data() + m_nPos;
    for (int i = 0; i < 4; ++i)
        at[i] = char((bits >> (8 * i)) & 0xFF);
    m_nPos += 4;
    return true;
}

bool CDataBuffer::WriteFloat(float value)
{
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, 4);
    return WriteUInt(bits);
}

bool CDataBuffer::WriteString(const QString &text)
{
    if (!WriteInt(std::int32_t(text.size())))
        return false;
    if (m_bWide) {
        if (Remaining() < 2 * std::int64_t(text.size()))
            return false;
        char *at = data() + m_nPos;
        for (qsizetype i = 0; i < text.size(); ++i) {
            const char16_t c = text.at(i).unicode();
            at[2 * i] = char(c & 0xFF);
            at[2 * i + 1] = char(c >> 8);
        }
        m_nPos += 2 * std::int64_t(text.size());
        return true;
    }
    // One byte a character: characters the code page lacks become '?'.
    QByteArray bytes = EncodeCodePage(text, SystemAnsiCodePage());
    // The count already written is in UTF-16 units, so the encoded bytes are padded or cut to that
    // number.
    bytes.resize(text.size(), '?');
    if (Remaining() < bytes.size())
        return false;
    std::memcpy(data() + m_nPos, bytes.constData(), size_t(bytes.size()));
    m_nPos += bytes.size();
    return true;
}

bool CDataBuffer::ReadByte(std::uint8_t &value)
{
    if (Remaining() < 1) {
        m_bShortRead = true;
        return false;
    }
    value = std::uint8_t(constData()[m_nPos++]);
    return true;
}

bool CDataBuffer::ReadByte(bool &value)
{
    std::uint8_t byte = 0;
    if (!ReadByte(byte))
        return false;
    value = byte != 0;
    return true;
}

bool CDataBuffer::ReadInt(std::int32_t &value)
{
    if (Remaining() < 4) {
        m_bShortRead = true;
        return false;
    }
    const auto *at = reinterpret_cast<const unsigned char *>(constData() + m_nPos);
    value = std::int32_t(std::uint32_t(at[0]) | std::uint32_t(at[1]) << 8 |
                         std::uint32_t(at[2]) << 16 | std::uint32_t(at[3]) << 24);
    m_nPos += 4;
    return true;
}

bool CDataBuffer::ReadUInt(std::uint32_t &value)
{
    // A local takes the result, so a failed read leaves the caller's value alone.
    std::int32_t v = 0;
    if (!ReadInt(v))
        return false;
    value = std::uint32_t(v);
    return true;
}

bool CDataBuffer::ReadFloat(float &value)
{
    std::uint32_t bits = 0;
    if (!ReadUInt(bits))
        return false;
    std::memcpy(&value, &bits, 4);
    return true;
}

bool CDataBuffer::ReadString(QString &text)
{
    text.clear();
    const std::int64_t start = m_nPos;
    std::int32_t count = 0;
    if (!ReadInt(count))
        return false;
    // The product is 64-bit because a large count doubled would overflow 32 bits.
    const std::int64_t bytes = std::int64_t(count) * (m_bWide ? 2 : 1);
    // A negative count needs its own test: -1 gives -2 bytes, which never exceeds what remains.
    // Restoring the cursor also takes back the count just read.
    if (count < 0 || bytes > Remaining()) {
        m_nPos = start;
        m_bShortRead = true;
        return false;
    }
    const char *at = constData() + m_nPos;
    if (m_bWide) {
        text.resize(count);
        QChar *out = text.data();
        for (std::int32_t i = 0; i < count; ++i)
            out[i] = QChar(char16_t(std::uint8_t(at[2 * i]) | std::uint8_t(at[2 * i + 1]) << 8));
    } else {
        text = DecodeCodePage(QByteArray(at, qsizetype(count)), SystemAnsiCodePage());
    }
    m_nPos += bytes;
    return true;
}
