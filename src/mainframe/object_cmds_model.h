#pragma once

// What the object commands compute without any window: the rows and caption
// of an overview table, which commands wait for windows not built yet, and
// the small number rules of the retrieval and editing commands.

#include "data/object_ref.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

class CTalDoc;

// The rows an overview table shows and how it is titled: the object type of
// its rows, the scope (an object kind and its id) and the caption.
struct OverviewRequest {
    int type = 0;
    int scopeKind = 0;
    int scopeId = 0;
    CIdArray rows;
    QString caption;
};

// The overview of an object command on the context (kind, id), already
// renumbered; false when the command shows no overview or its object is
// missing. Codings made by the retrieval are left out and repeated rows
// listed once.
bool BuildObjectOverview(CTalDoc &doc, int command, int kind, int id, OverviewRequest &out);

// Whether the object `id` of an overview's type (5 texts, 8 codes, 10
// codings, 11 memos) belongs to the scope (kind, id) the overview was opened
// with, by the rules the overview's rows were picked by. Kind 0 is every
// object of the type; a fixed scope (the retrieved segments, a pick) holds
// no new object. Reads a few rows: told for every new object.
bool OverviewScopeHolds(CTalDoc &doc, int type, int scopeKind, int scopeId, int id);

// The object commands the dispatcher acts on (their ids as the menus carry
// them); the others of its range are not its, so they show disabled unless a
// handler of their own takes them.
bool IsDispatchedObjectCommand(int command);

// A coding weight typed into the weight input: at most 100, at least 0,
// otherwise its integer part.
int ClampCodingWeight(double typed);

// The segment sort order after a double click on its status pane: 1, 2, 3
// and round again; any other value stays.
int NextSortOrder(int order);

// The wrap width as the profile holds it: below 20 counts as 20.
int StoredWrapWidth(int stored);

// The font list rule: a face enters once (compared without case), empty
// names and raster fonts never. `folded` holds the case-folded names so far.
// True when it was added.
bool AddFontNameTo(QStringList &names, QSet<QString> &folded, const QString &face, bool raster);
