#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// What an import did, for the closing message of the command that ran it.
struct ImportOutcome {
    bool ok = true;          // false: nothing was written (refused input or a failed write)
    QString error;           // why the input was refused; empty after a failed write
    int textsMade = 0;       // new texts
    int codingsMade = 0;     // new codings
    int textsUpdated = 0;    // variables: texts whose values were written
    int unmatchedLines = 0;  // variables: data lines that name no text
    int unreadableValues = 0; // variables: numbers that could not be read (stored as 0)
    QStringList refused;     // rich-text files: "path: reason" of each file left out
    QStringList withoutObjects; // rich-text files (paths) whose pictures and objects stayed out
    QStringList notes;       // variables: columns left out or made text, one line each
};

class CTalDoc;

// CTalDoc::NewTextNamed, the new text placed in the document tree right after
// the text `after` (0: first in its group).
int NewTextAfter(CTalDoc &doc, int groupId, const QString &name, const QByteArray &richText,
                 int after);

// Bounds of the files an import reads whole.
constexpr qint64 MAX_IMPORT_RTF_BYTES = qint64(256) * 1024 * 1024;
