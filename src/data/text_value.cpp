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

bool IsWholeTextValue(const QByteArray &value, int storedSize)
{
    const char *data = value.constData();
    qint64 end = value.size();
    while (end > 0 && IsBlank(data[end - 1]))
        --end;
    if (end == 0)
        return true;
    qint64 bytes = end;
    if (IsPackedBlob(data, value.size())) {
        quint32 length = 0;
        for (int i = 0; i < 4; ++i)
            length |= quint32(static_cast<unsigned char>(data[5 + i])) << (8 * i);
        bytes = length;
    }
    if (storedSize > 0 && qint64(storedSize) > 2 * bytes + 16)
        return false;
    if (IsPackedBlob(data, value.size()))
        return true;
    qint64 begin = 0;
    while (begin < end && IsBlank(data[begin]))
        ++begin;
    if (end - begin < 5 || std::memcmp(data + begin, "{\\rtf", 5) != 0)
        return false;
    return OuterGroupCloses(data, begin, end);
}
