#include "data/portrait_segments.h"

#include "platform/color_utils.h"

#include <algorithm>
#include <set>
#include <unordered_set>

namespace
{

bool IsWhite(const ColorPiece &p)
{
    return p.id == 0 && p.color == PORTRAIT_WHITE;
}

struct Event {
    std::int64_t at; // first position the change applies to
    int piece;
    bool add;
};

} // namespace

void CPortraitSegments::CutWhitePieces(CColorPieceArray &pieces)
{
    CColorPieceArray coded;
    CColorPieceArray whites;
    for (const ColorPiece &p : pieces)
        (IsWhite(p) ? whites : coded).push_back(p);
    if (whites.empty() || coded.empty())
        return;

    // The union of the coded stretches, as sorted disjoint runs.
    std::vector<std::pair<std::int64_t, std::int64_t>> runs;
    for (const ColorPiece &c : coded)
        if (c.start <= c.end)
            runs.push_back({c.start, c.end});
    std::sort(runs.begin(), runs.end());
    std::vector<std::pair<std::int64_t, std::int64_t>> merged;
    for (const auto &r : runs) {
        if (!merged.empty() && r.first <= merged.back().second + 1)
            merged.back().second = std::max(merged.back().second, r.second);
        else
            merged.push_back(r);
    }

    CColorPieceArray out;
    for (const ColorPiece &w : whites) {
        std::int64_t from = w.start;
        auto it = std::lower_bound(merged.begin(), merged.end(),
                                   std::make_pair(std::int64_t(w.start), std::int64_t(w.start)),
                                   [](const auto &a, const auto &b) { return a.second < b.first; });
        for (; it != merged.end() && it->first <= w.end && from <= w.end; ++it) {
            if (it->first > from)
                out.push_back({0, std::int32_t(from), std::int32_t(it->first - 1), w.color});
            from = std::max(from, it->second + 1);
        }
        if (from <= w.end)
            out.push_back({0, std::int32_t(from), w.end, w.color});
    }
    out.insert(out.end(), coded.begin(), coded.end());
    pieces.swap(out);
}

void CPortraitSegments::MixPieces(CColorPieceArray &pieces)
{
    if (pieces.size() < 2)
        return;
    // A coding that starts on the last character of another one leaves that
    // character to it: the two only meet, they do not share a stretch.
    std::unordered_set<std::int32_t> codedEnds;
    for (const ColorPiece &p : pieces)
        if (!IsWhite(p) && p.start < p.end)
            codedEnds.insert(p.end);
    std::vector<Event> events;
    events.reserve(pieces.size() * 2);
    for (int i = 0; i < int(pieces.size()); ++i) {
        const ColorPiece &p = pieces[std::size_t(i)];
        std::int64_t start = p.start;
        if (!IsWhite(p) && p.end > p.start && codedEnds.count(p.start))
            ++start;
        if (start > p.end)
            continue;
        events.push_back({start, i, true});
        events.push_back({std::int64_t(p.end) + 1, i, false});
    }
    std::sort(events.begin(), events.end(),
              [](const Event &a, const Event &b) { return a.at < b.at; });

    CColorPieceArray out;
    std::set<int> active; // row order
    for (std::size_t e = 0; e < events.size();) {
        const std::int64_t at = events[e].at;
        for (; e < events.size() && events[e].at == at; ++e) {
            if (events[e].add)
                active.insert(events[e].piece);
            else
                active.erase(events[e].piece);
        }
        if (active.empty() || e == events.size())
            continue;
        const std::int64_t until = events[e].at - 1;
        ColorPiece piece{0, std::int32_t(at), std::int32_t(until), PORTRAIT_WHITE};
        int coded = 0;
        for (int i : active) {
            const ColorPiece &p = pieces[std::size_t(i)];
            if (IsWhite(p))
                continue;
            if (coded++ == 0) {
                piece.id = p.id;
                piece.color = p.color;
            } else {
                piece.id = -1;
                piece.color = MixColors(piece.color, p.color);
            }
        }
        out.push_back(piece);
    }
    pieces.swap(out);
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
