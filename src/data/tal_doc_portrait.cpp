// The document portrait: one text's codings as a grid of coloured cells.

#include "data/tal_doc.h"

#include "data/coding_fields.h"
#include "data/object_color.h"
#include "data/object_fields.h"
#include "data/portrait_segments.h"
#include "data/row_cursor.h"
#include "data/topic_ids.h"

#include <unordered_map>

// Turns the codings of one text into a row of cells, each with a colour and a coding key. Codings
// become pieces with a start, a finish and a colour, joined by a white piece for the whole text
// unless codingsOnly is set; CPortraitSegments then resolves them and fills the cells. Both arrays
// are zeroed before the text is read, but stay untouched when cells is not positive.
bool CTalDoc::BuildColorSegments(int textId, int cells, bool codingsOnly, bool mix,
                                 CDWordArray &colors, std::vector<std::int32_t> &ids,
                                 bool activatedCodesOnly)
{
    if (cells <= 0)
        return false;
    colors.assign(std::size_t(cells), 0);
    ids.assign(std::size_t(cells), 0);

    CColorPieceArray pieces;
    RowCursor row;
    if (!codingsOnly) {
        if (!m_store.ReadRow(TOPIC_TEXTS, textId, row, false))
            return false;
        // The finish is inclusive: a size of 100 gives a white piece from 0 to 99. Its key is 0,
        // as no coding stands behind it.
        const int size = row.GetInt(TEXT_FIELD_SIZE);
        // An empty text has no white stretch; its cells stay empty.
        if (size > 0)
            pieces.push_back({0, 0, size - 1, PORTRAIT_WHITE});
    }

    // Remembers the answer for each code, so IsCodeActivated is asked once per code and not once
    // per coding.
    std::unordered_map<int, bool> activeCode;
    CIdArray keys;
    m_store.GetKeysByLink(TOPIC_CODINGS, TOPIC_TEXTS, textId, keys);
    for (int key : keys) {
        if (!m_store.ReadRow(TOPIC_CODINGS, key, row, false))
            continue;
        const int code = row.GetInt(CodingField::CODE);
        if (code == 0) // results of the last retrieval, not codings
            continue;
        if (activatedCodesOnly) {
            auto it = activeCode.find(code);
            if (it == activeCode.end())
                it = activeCode.emplace(code, IsCodeActivated(code)).first;
            if (!it->second)
                continue;
        }
        const int start = row.GetInt(CodingField::START_CHAR);
        const int finish = row.GetInt(CodingField::FINISH_CHAR);
        // A reversed range would run the layout backwards.
        if (finish < start)
            continue;
        pieces.push_back({key, start, finish, ColorFromStored(row.GetInt(CodingField::TYPE))});
    }

    // When mixing, the white piece goes through MixPieces with the codings. White is cut only when
    // it was added and nothing is mixed.
    if (mix)
        CPortraitSegments::MixPieces(pieces);
    else if (!codingsOnly)
        CPortraitSegments::CutWhitePieces(pieces);
    CPortraitSegments::FillCells(pieces, cells, codingsOnly, mix, colors, ids);
    return true;
}

bool CTalDoc::CountColorSegmentsInRange(const CColorPieceArray &pieces, double from, double to,
                                        int &count)
{
    return CPortraitSegments::CountInRange(pieces, from, to, count);
}

int CTalDoc::CompareColorSegmentsByStart(const ColorPiece &a, const ColorPiece &b)
{
    return CPortraitSegments::CompareByStart(a, b);
}
