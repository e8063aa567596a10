#pragma once

#include "data/tal_doc.h"

#include <QList>
#include <QString>

class QWidget;

// What the overview commands need of the lexical search: running it, the
// rich-text export of hits and a hit's context. The search installs its
// service; without one the search commands stay disabled, the hits window
// still shows the rows of topic 9.
class CSearchHitService
{
public:
    virtual ~CSearchHitService() = default;
    // Runs the search dialog and the search. Text hits come back as rows;
    // a memo search gives the ids of the memos with hits instead.
    virtual bool RunLexicalSearch(QWidget *parent, CTalDoc &doc,
                                  QList<CTalDoc::SearchHitRow> &hits, bool &inMemos,
                                  CIdArray &memoIds) = 0;
    // Writes the hits as rich text in the context mode; false when the file
    // could not be written.
    virtual bool ExportSearchHits(CTalDoc &doc, const CIdArray &hitIds, const QString &path,
                                  int contextMode) = 0;
    // A hit's context as the search shows it.
    virtual QString HitContext(CTalDoc &doc, int hitKey, int contextMode) = 0;
};

CSearchHitService *SearchHitService();
void SetSearchHitService(CSearchHitService *service);

// The hit context mode as read from the options: 0 the hit, 1 its sentence,
// 2 its paragraphs; anything else is taken as 0, so that an export never
// writes an empty file and calls it a success.
int ValidHitContextMode(int mode);
