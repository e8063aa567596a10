#pragma once

// What the word count and the dictionary count share: the texts and columns
// of a count, text-set membership, the pieces of retrieved segments and the
// percentage of a word.

#include "data/object_ref.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <vector>

class CTalDoc;
class CTopicStore;
class CSegmentRefArray;
class RowCursor;

struct WordCountScope {
    int kind = 0;       // 0, TOPIC_TEXTS or TOPIC_TEXTSETS
    CIdArray texts;     // in row order, the activated ones when asked
    CIdArray textSets;  // every text set
    CIdArray columns;   // the column objects of the kind
};

// Texts (activated only when the settings say so), text sets and the
// columns of a count of the given kind; any kind other than texts or text
// sets counts without columns.
WordCountScope CollectWordCountScope(CTalDoc &doc, int kind);

// Which text sets hold which texts.
class CTextSetMembers
{
public:
    CTextSetMembers(CTopicStore &store, const CIdArray &sets);
    // Whether the set at this place of the list holds the text.
    bool Holds(int setIndex, int textId) const;

private:
    std::vector<QSet<int>> m_members;
};

// One retrieved segment's range within its text.
struct SegmentPiece {
    int start = 0;
    int finish = 0; // included
};

// The segments of the list grouped by text, each text's in list order.
class CSegmentPieces
{
public:
    explicit CSegmentPieces(const CSegmentRefArray *segments);
    const QList<SegmentPiece> &Of(int textId) const;

private:
    QHash<int, QList<SegmentPiece>> m_pieces;
    QList<SegmentPiece> m_none;
};

// The characters start..finish (both included) of the text, clipped to it;
// empty when nothing of the range lies in the text.
QString SegmentCharacters(const QString &text, const SegmentPiece &piece);

// The segments of one text, each followed by one blank so that no word runs
// across two of them.
QString JoinSegmentPieces(const QString &text, const QList<SegmentPiece> &pieces);

// Count / total * 100, rounded to 2 decimals, into the percent field.
void SetPercentField(RowCursor &row, qint64 count, qint64 total);
