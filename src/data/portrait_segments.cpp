#include "data/portrait_segments.h"

#include "platform/color_utils.h"

#include <algorithm>

namespace
{

bool IsWhite(const ColorPiece &p)
{
    return p.id == 0 && p.color == PORTRAIT_WHITE;
}

// The splitting rules look at one pair of pieces at a time: the first pair
// (in array order, i < j) that a rule changes is changed, its replacement
// pieces take the place of the changed ones, and the search starts again from
// the first pair. The result depends on that order (colours are mixed two at
// a time, and a pair that only meets is left alone), so the search must find
// exactly that first pair. It need not test every pair again: pairs of pieces
// before the first changed index were tested against every piece that is
// still there, so for them only the new pieces need a look.
struct Change {
    int first = 0;              // lowest index whose piece changed
    int newFrom = 0, newTo = 0; // where the replacement pieces now stand
};

// `apply` (pieces, i, j, change) changes the pair and returns true, or
// returns false and leaves everything as it is.
template <typename Apply> void SplitUntilStable(CColorPieceArray &pieces, Apply apply)
{
    // A reversed piece covers nothing, and splitting it would never end.
    std::erase_if(pieces, [](const ColorPiece &p) { return p.end < p.start; });
    Change last{0, 0, 0};
    for (;;) {
        bool changed = false;
        const int n = int(pieces.size());
        for (int i = 0; i < last.first && !changed; ++i)
            for (int j = std::max(i + 1, last.newFrom); j < last.newTo && !changed; ++j)
                changed = apply(pieces, i, j, last);
        for (int i = last.first; i < n && !changed; ++i)
            for (int j = i + 1; j < n && !changed; ++j)
                changed = apply(pieces, i, j, last);
        if (!changed)
            return;
    }
}

// Mixing: the common stretch of two pieces, and their parts before and after it.
bool MixPair(CColorPieceArray &pieces, int i, int j, Change &change)
{
    const ColorPiece a = pieces[std::size_t(i)];
    const ColorPiece b = pieces[std::size_t(j)];
    const ColorPiece &first = a.start <= b.start ? a : b; // starts first
    const ColorPiece &later = a.start <= b.start ? b : a;
    const bool within = (first.start <= later.start && later.end <= first.end) ||
                        (later.start <= first.start && first.end <= later.end);
    // Pieces that only meet (the later starts on the earlier's last
    // character and ends after it) keep that character both.
    if (!within && !(later.start < first.end))
        return false;

    const std::int32_t commonEnd = std::min(first.end, later.end);
    std::int32_t id = -1;
    if (a.id == 0)
        id = b.id;
    else if (b.id == 0)
        id = a.id;
    std::uint32_t color = 0;
    if (IsWhite(a))
        color = b.color;
    else if (IsWhite(b))
        color = a.color;
    else
        color = MixColors(a.color, b.color);

    ColorPiece parts[3];
    int count = 0;
    if (first.start != later.start)
        parts[count++] = {first.id, first.start, later.start - 1, first.color};
    parts[count++] = {id, later.start, commonEnd, color};
    if (first.end != later.end) {
        const ColorPiece &longer = first.end > later.end ? first : later;
        parts[count++] = {longer.id, commonEnd + 1, longer.end, longer.color};
    }

    pieces.erase(pieces.begin() + j);
    pieces[std::size_t(i)] = parts[0];
    pieces.insert(pieces.begin() + i + 1, parts + 1, parts + count);
    change = {i, i, i + count};
    return true;
}

// Cutting: a white piece loses what a coded piece covers of it. A coded
// piece that only meets the white one at its first or last character
// leaves that character white.
bool CutPair(CColorPieceArray &pieces, int i, int j, Change &change)
{
    const bool whiteI = IsWhite(pieces[std::size_t(i)]);
    if (whiteI == IsWhite(pieces[std::size_t(j)]))
        return false;
    const int w = whiteI ? i : j;
    const ColorPiece white = pieces[std::size_t(w)];
    const ColorPiece &coded = pieces[std::size_t(whiteI ? j : i)];
    const std::int32_t ws = white.start, we = white.end, cs = coded.start, ce = coded.end;

    ColorPiece parts[2];
    int count = 0;
    auto keep = [&](std::int32_t from, std::int32_t to) {
        if (from <= to)
            parts[count++] = {white.id, from, to, white.color};
    };
    if (ws <= cs && ce <= we) {
        keep(ws, cs - 1);
        keep(ce + 1, we);
    } else if (cs < ws && ws < ce && ce <= we) {
        keep(ce + 1, we);
    } else if (ws <= cs && cs < we && we < ce) {
        keep(ws, cs - 1);
    } else if (!(cs <= ws && we <= ce)) {
        return false;
    }

    pieces.erase(pieces.begin() + w);
    pieces.insert(pieces.begin() + w, parts, parts + count);
    change = {i, w, w + count};
    return true;
}

} // namespace

void CPortraitSegments::CutWhitePieces(CColorPieceArray &pieces)
{
    SplitUntilStable(pieces, CutPair);
}

void CPortraitSegments::MixPieces(CColorPieceArray &pieces)
{
    SplitUntilStable(pieces, MixPair);
}

int CPortraitSegments::CompareByStart(const ColorPiece &a, const ColorPiece &b)
{
    return a.start < b.start ? -1 : a.start > b.start ? 1 : 0;
}

bool CPortraitSegments::CountInRange(const CColorPieceArray &pieces, double from, double to,
                                     int &count)
{
    count = 0;
    bool white = false;
    double sum = 0.0;
    for (const ColorPiece &p : pieces) {
        if (sum > to)
            break;
        sum += double(p.end) - double(p.start) + 1.0;
        if (from <= sum) {
            ++count;
            if (IsWhite(p))
                white = true;
        }
        sum += 1.0;
    }
    return white;
}

void CPortraitSegments::FillCells(const CColorPieceArray &input, int cells, bool codingsOnly,
                                  bool mix, std::vector<std::uint32_t> &colors,
                                  std::vector<std::int32_t> &ids)
{
    colors.assign(std::size_t(std::max(cells, 0)), 0);
    ids.assign(colors.size(), 0);
    if (cells <= 0 || input.empty())
        return;
    CColorPieceArray pieces = input;
    std::stable_sort(pieces.begin(), pieces.end(), [](const ColorPiece &a, const ColorPiece &b) {
        return CompareByStart(a, b) < 0;
    });

    // The pieces end to end on one line, 0.01 apart.
    std::vector<double> from(pieces.size()), to(pieces.size());
    double total = 0.0;
    for (std::size_t k = 0; k < pieces.size(); ++k) {
        const double length = double(pieces[k].end) - double(pieces[k].start) + 1.0;
        total += length;
        from[k] = k == 0 ? 0.0 : to[k - 1] + 0.01;
        to[k] = from[k] + length;
    }
    const double w = total / cells;
    if (!(w > 0.0))
        return;

    std::size_t first = 0;
    for (int c = 0; c < cells; ++c) {
        const double cellStart = c * w, cellEnd = cellStart + w;
        // Positions grow along the sorted list: pieces that ended before this
        // cell cannot reach any later one.
        while (first < pieces.size() && to[first] < cellStart)
            ++first;
        std::uint32_t chosen = 0, mixed = 0;
        bool found = false, counted = false, hasWhite = false;
        int count = 0;
        std::int32_t id = 0;
        for (std::size_t k = first; k < pieces.size() && from[k] <= cellEnd; ++k) {
            if (to[k] < cellStart)
                continue;
            const ColorPiece &p = pieces[k];
            const double f = (std::min(to[k], cellEnd) - std::max(from[k], cellStart)) / w;
            // The cell leads to the last coding found in it; a stretch of
            // several codings gives -1, uncoded text leaves the id alone.
            if (p.id != 0)
                id = p.id;
            if (!mix) {
                chosen = p.color;
                found = true;
            } else if (!codingsOnly) {
                if (!counted) {
                    hasWhite = CountInRange(pieces, cellStart, cellEnd, count);
                    counted = true;
                }
                if (!hasWhite || (count != 1 && count != 2)) {
                    mixed = AddColors(mixed, ScaleColor(p.color, f));
                } else if (count == 1) {
                    chosen = PORTRAIT_WHITE;
                    found = true;
                } else if (IsWhite(p)) {
                    mixed = AddColors(mixed, ScaleColor(p.color, f));
                } else {
                    chosen = p.color;
                    found = true;
                }
            } else {
                mixed = AddColors(mixed, ScaleColor(p.color, f));
                if (mixed == 0) {
                    chosen = p.color;
                    found = true;
                } else if (p.color != chosen) {
                    found = false;
                }
            }
        }
        colors[std::size_t(c)] = found ? chosen : mixed;
        ids[std::size_t(c)] = id;
    }
}
