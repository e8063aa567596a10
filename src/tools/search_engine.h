#pragma once

#include "data/search_hits.h"
#include "tools/search_options.h"

#include <QList>
#include <QString>
#include <QVector>

#include <functional>
#include <vector>

class CPlainTextCache;
class CSegmentRefArray;
class CTopicStore;

// Finds the terms of a search in the plain text of the project's texts (or
// memos) and collects one SearchHit per match. It holds a copy of the
// options: empty terms are dropped before a search, and without case
// sensitivity the terms are lower-cased (one character for one, so positions
// found in the folded text are positions of the text). Hits index Terms().
//
// Term shapes: a plain term matches as written; "pre*" and "pre?" match a word
// beginning with the fragment (with "?" exactly one more character), "*suf"
// and "?suf" a word ending with it, "<(pre)" and "(suf)>" the same without
// wildcard, "a*b" runs from a to the nearest b within 100 characters and "a?b"
// has exactly one character between them. The engine has no window: the caller
// shows the wait cursor and popup, the engine moves the popup's text.
class CSearchEngine : public CSearchOptions
{
public:
    // Texts are read through the plain-text cache when one is given, else
    // parsed from their rich text; memos are always parsed.
    CSearchEngine(CTopicStore &store, const CSearchOptions &options,
                  CPlainTextCache *cache = nullptr);
    ~CSearchEngine() override;

    // Every text (or memo, with m_bInMemos), in key order. The segments, grouped
    // by text in document order, count only for activated texts within
    // retrieved segments. False when the store has no such topic.
    bool SearchProject(const CSegmentRefArray &segments);
    // Exactly these texts, in this order, without the activation and segment
    // conditions.
    bool SearchTexts(const QList<int> &textIds);
    // Searches one plain text with its paragraph bounds and appends the hits
    // that pass the filters; returns their number. Prepare() must have run.
    int SearchText(int textId, int color, const QString &text, const QVector<int> &bounds,
                   const CSegmentRefArray &segments);
    // Empties the hits and readies the terms; SearchProject and SearchTexts
    // call it themselves.
    void Prepare();

    const QVector<SearchHit> &Hits() const { return m_hits; }
    const QStringList &Terms() const { return m_terms; }
    // The text (or memo) of every hit, each once, in order of first appearance.
    void GetHitTextIds(QList<int> &ids) const;
    // Texts or memos looked at by the last search.
    int SearchedCount() const { return m_searched; }

    // Receives the progress line; the wait popup's text by default.
    std::function<void(const QString &line)> m_progress;

private:
    struct Term;
    bool Search(const QList<int> &keys, bool memos, bool conditions,
                const CSegmentRefArray &segments);
    void FindTerm(const Term &term, int index, QStringView text, const QVector<int> &bounds,
                  int textId, int color, std::vector<SearchHit> &found) const;
    bool IsDelimiter(QChar c) const { return m_delimiters[c.unicode()]; }
    bool DelimitedBefore(QStringView text, qsizetype s) const;
    bool DelimitedAfter(QStringView text, qsizetype e) const;
    void FilterBySegments(int textId, const CSegmentRefArray &segments,
                          std::vector<SearchHit> &found) const;
    void FilterAllTerms(std::vector<SearchHit> &found) const;
    void FilterNear(std::vector<SearchHit> &found) const;
    void Progress(int searched, bool force);

    CTopicStore &m_store;
    CPlainTextCache *m_cache;
    QVector<SearchHit> m_hits;
    std::vector<Term> m_prepared;
    std::vector<bool> m_delimiters;
    int m_searched = 0;
    bool m_bConditions = true; // activation and segments count (not for listed texts)
    QString m_progressTitle;
    qint64 m_lastProgress = -1;
};

// Whether any segment of the list belongs to the text.
bool TextHasSegment(const CSegmentRefArray &segments, int textId);
