#pragma once

#include <cstdint>
#include <vector>

// A stretch of a text with one colour: a coding (id > 0), uncoded text
// (id 0, white) or a stretch covered by several codings (id -1). Both bounds
// are characters of the stretch.
struct ColorPiece {
    std::int32_t id = 0;
    std::int32_t start = 0;
    std::int32_t end = 0;
    std::uint32_t color = 0;
    bool operator==(const ColorPiece &) const = default;
};

using CColorPieceArray = std::vector<ColorPiece>;

inline constexpr std::uint32_t PORTRAIT_WHITE = 0xFFFFFF;

// Turns the pieces of one text into the cells of the document portrait: the
// text is laid out as one line, cut into equal cells, and each cell gets a
// colour and the coding that is found there.
class CPortraitSegments
{
public:
    // Cuts the coded stretches out of the white pieces, one pair at a time;
    // coded pieces stay as they are and may overlap each other. A coding
    // that only meets a white piece at its first or last character leaves
    // that character white.
    static void CutWhitePieces(CColorPieceArray &pieces);
    // Splits the pieces, one pair at a time, until no two share a stretch:
    // the shared stretch of two codings becomes one piece with id -1 and the
    // average of their colours, so with three or more codings the order of
    // the pairs decides the weights; a coding over white keeps its own id
    // and colour. Pieces that only meet (one starts on the other's last
    // character and ends after it) keep that character both.
    static void MixPieces(CColorPieceArray &pieces);

    // Lays out pieces sorted by start and fills `cells` colours and ids.
    static void FillCells(const CColorPieceArray &pieces, int cells, bool codingsOnly, bool mix,
                          std::vector<std::uint32_t> &colors, std::vector<std::int32_t> &ids);

    // Walks the pieces one unit apart; the number of pieces reaching into
    // [from, to] goes to `count`; true when one of them is white.
    static bool CountInRange(const CColorPieceArray &pieces, double from, double to, int &count);
    static int CompareByStart(const ColorPiece &a, const ColorPiece &b);
};
