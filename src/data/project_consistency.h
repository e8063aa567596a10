#pragma once

#include <QString>

class CSqlDatabase;

// What CheckProjectConsistency looks at.
enum class ConsistencyScope {
    // Rows that name other rows: codings, memos and their owners.
    References,
    // Those, and the coding counters of codes and texts, which a project
    // keeps equal to its codings (exchange and teamwork files do not).
    ReferencesAndCounters,
};

// Whether the rows of a project database of the current schema hang
// together as this program leaves them:
// - every coding's text exists, and its code unless it has none (0);
// - with counters, each code's and each text's Codes equals the number of
//   its codings that have a code;
// - every memo's owner exists: the text of a text's memo, else the group,
//   the code or the set it names;
// - no memo is the memo of two owners (two texts, groups, sets or codes
//   whose MemoID names it while it names each of them).
// False with the first fault found in `fault` (in words for a message),
// also when a table cannot be read. Read only; one pass per rule over the
// tables, with the key indexes.
bool CheckProjectConsistency(CSqlDatabase &db, ConsistencyScope scope, QString &fault);
