#include "data/text_value.h"

#include "data/packed_blob.h"

#include <cstring>

namespace
{

bool IsBlank(char c)
{
    return c == ' ' || c == '\r' || c == '\n' || c == '\t' || c == '\0';
}

bool IsLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Whether the RTF's first group closes: control symbols and the raw bytes of
// \binN are passed over, so a brace inside them counts for nothing.
bool OuterGroupCloses(const char *data, qint64 begin, qint64 end)
{
    int depth = 0;
    for (qint64 i = begin; i < end; ++i) {
        const char c = data[i];
        if (c == '{') {
            ++depth;
        } else if (c == '}') {
            if (--depth == 0)
                return true;
        } else if (c == '\\' && i + 1 < end) {
            if (!IsLetter(data[i + 1])) {
                ++i; // \{ \} \\ \' and the other symbols
                continue;
            }
            qint64 j = i + 1;
            while (j < end && IsLetter(data[j]))
                ++j;
            const bool bin = j - (i + 1) == 3 && std::memcmp(data + i + 1, "bin", 3) == 0;
            qint64 count = 0;
            bool negative = false;
            if (j < end && data[j] == '-') {
                negative = true;
                ++j;
            }
            while (j < end && IsDigit(data[j])) {
                if (count < (qint64(1) << 40))
                    count = count * 10 + (data[j] - '0');
                ++j;
            }
            if (j < end && data[j] == ' ')
                ++j;
            if (bin && !negative)
                j += count;
            i = j - 1;
        }
    }
    return false;
}

} // namespace

bool TextValueEndsCanBeWhole(const QByteArray &head, const QByteArray &tail, qint64 length,
                             int storedSize)
{
    if (IsPackedBlob(head.constData(), length) && head.size() >= PACKED_BLOB_HEADER) {
        quint32 stated = 0;
        for (int i = 0; i < 4; ++i)
            stated |= quint32(static_cast<unsigned char>(head[5 + i])) << (8 * i);
        return storedSize <= 0 || qint64(storedSize) <= 2 * qint64(stated) + 16;
    }
    qint64 trailing = 0;
    while (trailing < tail.size() && IsBlank(tail[tail.size() - 1 - trailing]))
        ++trailing;
    if (trailing == length)
        return true; // nothing but blanks: an empty text
    if (trailing == tail.size())
        return false; // more blanks than the tail holds
    if (storedSize > 0 && qint64(storedSize) > 2 * (length - trailing) + 16)
        return false;
    qint64 begin = 0;
    while (begin < head.size() && IsBlank(head[begin]))
        ++begin;
    return head.size() - begin >= 5 && length - begin - trailing >= 5 &&
           std::memcmp(head.constData() + begin, "{\\rtf", 5) == 0 &&
           tail[tail.size() - 1 - trailing] == '}';
}

bool IsWholeTextValue(const QByteArray &value, int storedSize)
{
    const qint64 length = value.size();
    const qint64 ends = qMin<qint64>(TEXT_VALUE_END_BYTES, length);
    if (!TextValueEndsCanBeWhole(QByteArray::fromRawData(value.constData(), ends),
                                 QByteArray::fromRawData(value.constData() + length - ends, ends),
                                 length, storedSize))
        return false;
    const char *data = value.constData();
    qint64 end = length;
    while (end > 0 && IsBlank(data[end - 1]))
        --end;
    if (end == 0 || IsPackedBlob(data, length))
        return true;
    qint64 begin = 0;
    while (begin < end && IsBlank(data[begin]))
        ++begin;
    return OuterGroupCloses(data, begin, end);
}
