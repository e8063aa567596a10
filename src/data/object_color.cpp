#include "data/object_color.h"

ColorRef ColorFromStored(std::int32_t stored)
{
    if (stored >= 0 && stored < OBJECT_COLOR_COUNT)
        return OBJECT_COLOR_TABLE[stored];
    return static_cast<ColorRef>(stored);
}

std::int32_t StoredFromColor(ColorRef color)
{
    if (color == DEFAULT_OBJECT_COLOR)
        return 0;
    // A colour whose value is a palette index (black, the darkest reds) would
    // read back as that palette colour. One step more blue looks the same and
    // stays a colour of its own.
    if (color < ColorRef(OBJECT_COLOR_COUNT))
        return static_cast<std::int32_t>(color | NEAR_COLOR_BLUE_STEP);
    return static_cast<std::int32_t>(color);
}

ColorRef ShownColor(ColorRef color)
{
    if (color >= NEAR_COLOR_BLUE_STEP && color < NEAR_COLOR_BLUE_STEP + ColorRef(OBJECT_COLOR_COUNT))
        return color - NEAR_COLOR_BLUE_STEP;
    return color;
}

int MarkerPaletteIndex(int state)
{
    if (state & ROW_STATE_MARKER_GREEN)
        return 0;
    if (state & ROW_STATE_MARKER_BLUE)
        return 2;
    if (state & ROW_STATE_MARKER_RED)
        return 3;
    if (state & ROW_STATE_MARKER_PURPLE)
        return 4;
    return -1;
}

ColorRef MarkerBackColor(int state)
{
    if (state & ROW_STATE_MARKER_GREEN)
        return 0x80FF80;
    if (state & ROW_STATE_MARKER_BLUE)
        return 0xFF8080;
    if (state & ROW_STATE_MARKER_RED)
        return 0x8080FF;
    if (state & ROW_STATE_MARKER_PURPLE)
        return 0xFF80FF;
    return 0;
}

int CompareColorValues(ColorRef a, ColorRef b)
{
    return a < b ? -1 : (a > b ? 1 : 0);
}
