/*
 * Does integer arithmetic on colours one channel at a time: the two templates take a COLORREF
 * apart, apply a function to each channel and let MakeColorref pack the results, which keeps only
 * the low 8 bits of each.
 */
#include "platform/color_utils.h"

#include <cmath>

namespace
{

template <typename F> COLORREF PerChannel(COLORREF c, F f)
{
    return MakeColorref(f(ColorrefRed(c)), f(ColorrefGreen(c)), f(ColorrefBlue(c)));
}

template <typename F> COLORREF PerChannel2(COLORREF a, COLORREF b, F f)
{
    return MakeColorref(f(ColorrefRed(a), ColorrefRed(b)), f(ColorrefGreen(a), ColorrefGreen(b)),
                        f(ColorrefBlue(a), ColorrefBlue(b)));
}

} // namespace

QColor ColorFromColorref(COLORREF c)
{
    return QColor(ColorrefRed(c), ColorrefGreen(c), ColorrefBlue(c));
}

COLORREF ColorrefFromColor(const QColor &color)
{
    return MakeColorref(color.red(), color.green(), color.blue());
}

COLORREF DarkenColor(COLORREF c)
{
    // The change is greatest in mid-range and nil at both ends: 200 becomes 200 - 55 * 5 / 11 =
    // 175, while 0 and 255 stay.
    return PerChannel(c, [](int x) { return x - qMin(x, 255 - x) * 5 / 11; });
}

COLORREF LightenColor(COLORREF c)
{
    const int sum = ColorrefRed(c) + ColorrefGreen(c) + ColorrefBlue(c);
    // Without this step the zero channels would stay zero and pure red would not change; with it,
    // red becomes (255, 130, 130). A colour like (100, 100, 55) also has the sum 255 but no zero
    // channel to raise.
    if (sum == 255 || sum == 510) {
        // Pure primaries and their mixes get some of the missing channels first.
        c = PerChannel(c, [](int x) { return x == 0 ? 75 : x; });
    }
    return PerChannel(
        c, [](int x) { return x < 128 ? x + x / 4 + x / 2 : x + (255 - x) / 4 + (255 - x) / 2; });
}

COLORREF LightenColorHalf(COLORREF c)
{
    return PerChannel(c, [](int x) { return x < 128 ? x + x / 2 : x + (255 - x) / 2; });
}

COLORREF OffsetColor(COLORREF c, int step)
{
    // Wraps instead of clamping: 250 with step 2 gives 258, stored as 2. The 64-bit arithmetic
    // keeps 4 * step from overflowing.
    return PerChannel(c, [step](int x) { return int((qint64(x) + 4 * qint64(step)) & 0xFF); });
}

COLORREF MixColors(COLORREF a, COLORREF b)
{
    return PerChannel2(a, b, [](int x, int y) { return (x + y) / 2; });
}

COLORREF AddColors(COLORREF a, COLORREF b)
{
    return PerChannel2(a, b, [](int x, int y) { return (x + y) & 0xFF; });
}

COLORREF ScaleColor(COLORREF c, double factor)
{
    return PerChannel(c, [factor](int x) {
        const double v = std::trunc(x * factor);
        // Infinite, NaN or very large products are caught before the integer conversion, which
        // would be undefined for them. Others wrap: 200 * 1.5 = 300 gives 44.
        if (!std::isfinite(v) || std::fabs(v) > 2147483647.0)
            return 0;
        return int(qint64(v) & 0xFF);
    });
}

COLORREF ContrastTextColor(COLORREF background)
{
    if (ColorrefRed(background) < 128 || ColorrefGreen(background) < 128 ||
        ColorrefBlue(background) < 128)
        return 0xFFFFFF;
    return 0x000000;
}
