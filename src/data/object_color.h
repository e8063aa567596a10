#pragma once

#include <QList>

#include <cstdint>

// Colours of texts, codes and codings are kept as Windows COLORREF values
// (0x00BBGGRR). The Type field of those rows holds either an index into a small
// palette (0..10) or the COLORREF itself, so both live in one integer.

using ColorRef = std::uint32_t;

inline constexpr int OBJECT_COLOR_COUNT = 11;
inline constexpr ColorRef OBJECT_COLOR_TABLE[OBJECT_COLOR_COUNT] = {
    0x008000, 0x00C4C4, 0x800000, 0x0000A4, 0xA400A4, 0x808080,
    0x00FF00, 0x00FFFF, 0xFF0000, 0x0000FF, 0xFF00FF,
};

// Green, palette entry 0; also what a missing object reports.
inline constexpr ColorRef DEFAULT_OBJECT_COLOR = 0x008000;

// State bits of a code that make it one of the four marker codes.
inline constexpr int ROW_STATE_MARKER_GREEN = 0x8;
inline constexpr int ROW_STATE_MARKER_BLUE = 0x10;
inline constexpr int ROW_STATE_MARKER_RED = 0x20;
inline constexpr int ROW_STATE_MARKER_PURPLE = 0x40;
inline constexpr int ROW_STATE_MARKERS = 0x78;

// The COLORREF a stored Type value stands for.
ColorRef ColorFromStored(std::int32_t stored);

// What a colour of the value of a palette index (black, RGB(1..10, 0, 0)) is
// stored with, so that it reads back as itself rather than as the palette's.
inline constexpr ColorRef NEAR_COLOR_BLUE_STEP = 0x010000;

// The value stored for a colour: the default green goes in as palette index 0,
// a colour whose value is a palette index with NEAR_COLOR_BLUE_STEP added (so
// black reads back as 0x010000), every other COLORREF unchanged.
std::int32_t StoredFromColor(ColorRef color);

// The colour to show the user for an object's colour: the stand-ins that
// StoredFromColor keeps for black and the darkest reds read as the colour
// the user picked (0x010000 shows as black).
ColorRef ShownColor(ColorRef color);

// The palette index a new code gets for its marker bit, or -1 when the state
// carries none (the bits are tested green, blue, red, purple).
int MarkerPaletteIndex(int state);
// The light background the browser paints under a marker code's codings; 0
// for a state without marker bits.
ColorRef MarkerBackColor(int state);

// Ascending order as unsigned 32-bit numbers: <0, 0 or >0.
int CompareColorValues(ColorRef a, ColorRef b);
