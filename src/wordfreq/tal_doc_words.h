#pragma once

// Document operations of the word analysis that also say why they failed,
// for the windows and the frame.

#include "data/object_ref.h"
#include "wordfreq/word_files.h"

#include <QList>
#include <QString>

class CTalDoc;
struct MatchWord;

// Adds the categories and words of a dictionary file to the dictionary;
// the keys of the new categories go to `newKeys` when given.
WordFileStatus LoadDictionaryFile(CTalDoc &doc, const QString &path, CIdArray *newKeys);

// The text of the dictionary file for the categories in the given order.
// Without `withExpansion` the expanded bit of the categories is left out: it
// tells how the tree was looked at, not what the dictionary holds.
QString DictionaryFileText(CTalDoc &doc, const CIdArray &categories, bool withExpansion = true);

// The dictionary's words of type 0 as the search takes them.
MatchWord ReadMatchWord(CTalDoc &doc, int wordId, bool *found = nullptr);

// The dictionary load at project open: an unreadable file is remembered, so
// that it is not written over later; a file refused as too large or not text
// is reported through the document's message sink.
bool LoadDictionaryAtOpen(CTalDoc &doc, const QString &path);
