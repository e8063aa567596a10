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
};

using CColorPieceArray = std::vector<ColorPiece>;

inline constexpr std::uint32_t PORTRAIT_WHITE = 0xFFFFFF;

// Turns the pieces of one text into the cells of the document portrait: the
// text is laid out as one line, cut into equal cells, and each cell gets a
// colour and the coding that is found there.
class CPortraitSegments
{
public:
    // Uncoded stretches are what is left of the white piece once every
    // coded stretch is taken out; coded pieces stay as they are and may
    // overlap each other.
    static void CutWhitePieces(CColorPieceArray &pieces);
    // Splits the pieces so that no two cover the same stretch: a stretch
    // covered by several codings becomes one piece with id -1 and the mixed
    // colour of those codings (mixed in row order); a stretch of one coding
    // over white keeps that coding's id and colour. Codings that only meet
    // at one character are not mixed there.
    static void MixPieces(CColorPieceArray &pieces);

    // Lays out pieces sorted by start and fills `cells` colours and ids.
    static void FillCells(const CColorPieceArray &pieces, int cells, bool codingsOnly, bool mix,
                          std::vector<std::uint32_t> &colors, std::vector<std::int32_t> &ids);

    // Walks the pieces one unit apart; the number of pieces reaching into
    // [from, to] goes to `count`; true when one of them is white.
    static bool CountInRange(const CColorPieceArray &pieces, double from, double to, int &count);
    static int CompareByStart(const ColorPiece &a, const ColorPiece &b);
};
