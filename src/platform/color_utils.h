#pragma once

#include <QColor>
#include <QtGlobal>

// Colours are stored as Windows COLORREF values, 0x00BBGGRR (red in the low
// byte); they are converted to QColor only for painting.
using COLORREF = quint32;

constexpr COLORREF MakeColorref(int r, int g, int b)
{
    return COLORREF(r & 0xFF) | COLORREF(g & 0xFF) << 8 | COLORREF(b & 0xFF) << 16;
}
constexpr int ColorrefRed(COLORREF c)
{
    return int(c & 0xFF);
}
constexpr int ColorrefGreen(COLORREF c)
{
    return int(c >> 8 & 0xFF);
}
constexpr int ColorrefBlue(COLORREF c)
{
    return int(c >> 16 & 0xFF);
}

QColor ColorFromColorref(COLORREF c);
COLORREF ColorrefFromColor(const QColor &color);

// Colour arithmetic of owner-drawn controls; each channel on its own.
COLORREF DarkenColor(COLORREF c);
COLORREF LightenColor(COLORREF c);
COLORREF LightenColorHalf(COLORREF c);
COLORREF OffsetColor(COLORREF c, int step);
COLORREF MixColors(COLORREF a, COLORREF b);
COLORREF AddColors(COLORREF a, COLORREF b);
COLORREF ScaleColor(COLORREF c, double factor);
// White on dark backgrounds (any channel below 128), else black.
COLORREF ContrastTextColor(COLORREF background);
