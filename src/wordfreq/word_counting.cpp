/*
 * Prepares what a word count works on: the texts and columns in scope, the texts each text set
 * holds, and the character ranges to read from a text. Sets are addressed by their position in the
 * array given to CTextSetMembers, not by key, so callers must keep that order.
 */
#include "wordfreq/word_counting.h"

#include "data/coding_fields.h"
#include "data/object_fields.h"
#include "data/row_cursor.h"
#include "data/segment_ref.h"
#include "data/tal_doc.h"
#include "data/topic.h"
#include "data/topic_ids.h"
#include "platform/text_utils.h"

#include <cstring>

WordCountScope CollectWordCountScope(CTalDoc &doc, int kind)
{
    WordCountScope scope;
    // Any other kind becomes 0, which leaves the columns empty.
    scope.kind = kind == TOPIC_TEXTS || kind == TOPIC_TEXTSETS ? kind : 0;
    CTopicStore &store = doc.GetStore();
    CIdArray all;
    store.ListKeys(TOPIC_TEXTS, all);
    const WordAnalysisSettings &settings = doc.m_wordSettings;
    const bool onlyActivated = settings.m_bOnlyActivatedTexts || settings.m_bOnlyActivatedSegments;
    if (onlyActivated) {
        const CTopic *topic = store.GetTopic(TOPIC_TEXTS);
        const FieldDef *state = topic ? topic->FindField(TEXT_FIELD_STATE) : nullptr;
        for (int id : std::as_const(all)) {
            const unsigned char *row = topic ? topic->PeekRow(id) : nullptr;
            int value = 0;
            // A missing row or field leaves the value 0, so the text counts as not active and is
            // left out.
            if (row && state)
                std::memcpy(&value, row + state->m_offset, sizeof value);
            if (value & ROW_STATE_ACTIVE)
                scope.texts.append(id);
        }
    } else {
        scope.texts = all;
    }
    store.ListKeys(TOPIC_TEXTSETS, scope.textSets);
    if (scope.kind == TOPIC_TEXTS)
        scope.columns = scope.texts;
    else if (scope.kind == TOPIC_TEXTSETS)
        scope.columns = scope.textSets;
    return scope;
}

CTextSetMembers::CTextSetMembers(CTopicStore &store, const CIdArray &sets)
{
    m_members.resize(size_t(sets.size()));
    if (sets.isEmpty())
        return;
    QHash<int, int> place;
    for (int i = 0; i < sets.size(); ++i)
        place.insert(sets[i], i);
    CIdArray links;
    store.ListKeys(TOPIC_TEXTLINKS, links);
    RowCursor row;
    for (int link : std::as_const(links)) {
        if (!store.ReadRow(TOPIC_TEXTLINKS, link, row, false))
            continue;
        // Links to sets outside the given array are ignored.
        const auto at = place.constFind(row.GetInt(TextlinkField::SET));
        if (at != place.cend())
            m_members[size_t(at.value())].insert(row.GetInt(TextlinkField::TEXT));
    }
}

bool CTextSetMembers::Holds(int setIndex, int textId) const
{
    return setIndex >= 0 && size_t(setIndex) < m_members.size() && m_members[size_t(setIndex)].contains(textId);
}

CSegmentPieces::CSegmentPieces(const CSegmentRefArray *segments)
{
    if (!segments)
        return;
    for (const SegmentRef &seg : *segments)
        m_pieces[seg.TextID].append(SegmentPiece{seg.StartChar, seg.FinishChar});
}

// Without pieces for the text this returns the member m_none, so the reference holds only while
// this object lives.
const QList<SegmentPiece> &CSegmentPieces::Of(int textId) const
{
    const auto found = m_pieces.constFind(textId);
    return found == m_pieces.cend() ? m_none : found.value();
}

QString SegmentCharacters(const QString &text, const SegmentPiece &piece)
{
    // Both ends are inclusive and cut to the text: in 10 characters, a piece from 8 to 20 becomes
    // 8 to 9 and gives two. An empty text makes finish -1 and so gives nothing.
    const int start = qMax(0, piece.start);
    const int finish = qMin(int(text.size()) - 1, piece.finish);
    if (start > finish)
        return QString();
    return text.mid(start, finish - start + 1);
}

QString JoinSegmentPieces(const QString &text, const QList<SegmentPiece> &pieces)
{
    QString out;
    for (const SegmentPiece &piece : pieces) {
        const QString chars = SegmentCharacters(text, piece);
        if (chars.isEmpty())
            continue;
        out += chars;
        // The space keeps the last word of one piece from running into the first of the next: "ab"
        // and "cd" give "ab cd ".
        out += u' ';
    }
    return out;
}

void SetPercentField(RowCursor &row, qint64 count, qint64 total)
{
    FieldCell cell;
    // A total of zero skips the division and leaves the field as it was; 1 of 3 gives 33.33.
    if (total > 0 && row.GetField(WORD_RECORD_FIELD_PERCENT, cell))
        cell.SetDouble(RoundToDecimals(double(count) / double(total) * 100.0, 2));
}
