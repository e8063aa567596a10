/*
 * Copies text into and out of fixed-size UTF-16 cells by memcpy, so a cell needs no alignment and
 * carries no remains of an earlier, longer text.
 */
#include "platform/cell_text.h"

#include <cstring>
#include <vector>

void WriteCellText(void *cell, int units, const QString &text)
{
    if (cell == nullptr || units <= 0)
        return;
    auto *out = static_cast<unsigned char *>(cell);
    // One unit is kept for the terminator: with units 4, a text of 5 units gives count 3.
    int count = qMin<int>(text.size(), units - 1);
    // Never leave half a surrogate pair behind.
    if (count > 0 && count < text.size() && text.at(count - 1).isHighSurrogate())
        --count;
    std::memcpy(out, text.utf16(), size_t(count) * sizeof(char16_t));
    std::memset(out + size_t(count) * sizeof(char16_t), 0,
                size_t(units - count) * sizeof(char16_t));
}

QString ReadCellText(const void *cell, int units)
{
    if (cell == nullptr || units <= 0)
        return QString();
    const auto *in = static_cast<const unsigned char *>(cell);
    // Cells of up to 256 units are copied to the stack and need no allocation.
    char16_t buffer[256];
    std::vector<char16_t> large;
    char16_t *units16 = buffer;
    if (units > 256) {
        large.resize(size_t(units));
        units16 = large.data();
    }
    std::memcpy(units16, in, size_t(units) * sizeof(char16_t));
    int length = 0;
    while (length < units && units16[length] != 0)
        ++length;
    // The length is passed along because a full cell has no terminating zero to stop at.
    return QString(reinterpret_cast<const QChar *>(units16), length);
}
