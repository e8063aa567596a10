#pragma once

#include "data/object_ref.h"
#include "data/word_analysis.h"
#include "wordfreq/dictionary_matcher.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class CRichTextDocument;
class CTalDoc;

// Counts the words of the counted dictionary categories in pieces of text:
// one column per category of type 0 (in category row order), its words of
// type 0 in word row order, all searched in one pass per piece.
class CCodeCategoryCounter
{
public:
    explicit CCodeCategoryCounter(CTalDoc &doc);

    const CIdArray &Categories() const { return m_categories; }
    const QStringList &Names() const { return m_names; }

    // Adds the piece's hits per column to `values` (one entry per category)
    // and returns the hits, by category and start.
    QList<DictionaryHit> Count(int textId, const QString &piece, int offset, std::vector<int> &values);

private:
    CIdArray m_categories;
    QStringList m_names;
    std::vector<int> m_columnOfWord;
    std::unique_ptr<CDictionaryMatcher> m_matcher;
    bool m_oneWordCount = false;
    CHitSet m_hits;
    std::vector<int> m_counts;
};

// Inserts a marker "[category]" after the last character of every hit
// (Tahoma 9 pt on yellow), shifting later hits by the markers before them.
// The hits' positions are those of the document's text.
void InsertHitMarkers(CRichTextDocument &document, QList<DictionaryHit> hits);
