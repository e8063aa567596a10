#pragma once

#include <QString>

// Text cells of fixed-width rows hold UTF-16 code units (char16_t) with a
// terminating zero. `units` is the cell's capacity in code units, terminator
// included (64 for a 128-byte cell). Cells may sit unaligned inside a row, so
// they are only ever accessed with memcpy.

// Writes at most units - 1 code units of the text and zero-fills the rest of
// the cell. A surrogate pair that would be cut in half is left out whole.
void WriteCellText(void *cell, int units, const QString &text);

// The text up to the first zero, or the whole cell when it holds no zero.
QString ReadCellText(const void *cell, int units);
