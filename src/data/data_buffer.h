#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>

// A growable byte array with a cursor, through which the modeler writes and
// reads its model blocks. All numbers are 32-bit little-endian; a float is
// the 32 bits of its single-precision value; a string is a 32-bit character
// count followed by the characters, two bytes each (UTF-16LE) when wide, one
// byte each in the system ANSI code page otherwise, without terminator.
//
// Writes that do not fit and reads that find too few bytes fail without
// moving the cursor. Sizes are counted first (the Add*Size operations add to
// the caller's running count), then the array is allocated and filled.
class CDataBuffer : public QByteArray
{
public:
    CDataBuffer() = default;
    CDataBuffer(const QByteArray &bytes) : QByteArray(bytes) {}
    CDataBuffer &operator=(const QByteArray &bytes)
    {
        QByteArray::operator=(bytes);
        m_nPos = 0;
        m_bShortRead = false;
        return *this;
    }

    void Rewind()
    {
        m_nPos = 0;
        m_bShortRead = false;
    }
    // Sizes the array to `bytes` rounded up to a multiple of 16, all zero,
    // with the cursor at the start.
    void Allocate(std::int64_t bytes);
    std::int64_t Remaining() const;

    static void AddByteSize(std::int64_t &count) { count += 1; }
    static void AddIntSize(std::int64_t &count) { count += 4; }
    // Blocks are always written wide.
    static void AddStringSize(std::int64_t &count, const QString &text)
    {
        count += 4 + 2 * std::int64_t(text.size());
    }

    bool WriteByte(std::uint8_t value);
    bool WriteInt(std::int32_t value);
    bool WriteUInt(std::uint32_t value) { return WriteInt(std::int32_t(value)); }
    bool WriteFloat(float value);
    bool WriteString(const QString &text);

    // On failure the output is unchanged (a string is left empty) and the
    // cursor stays where it was.
    bool ReadByte(std::uint8_t &value);
    bool ReadByte(bool &value);
    bool ReadInt(std::int32_t &value);
    bool ReadUInt(std::uint32_t &value);
    bool ReadFloat(float &value);
    bool ReadString(QString &text);

    std::int64_t m_nPos = 0;
    bool m_bWide = true;
    // Set by a read that found too few bytes, until the next Rewind: the
    // block ended inside what was read.
    bool m_bShortRead = false;
};
