#pragma once

// What the main window's word commands do to the document: words of the word
// table put on the stop list or into a dictionary category, and the stop-list
// file.

#include "data/object_ref.h"
#include "wordfreq/word_files.h"

#include <QString>

class CTalDoc;

// Marks each word record (word table) as a stop word and adds its word to the
// stop list; records already marked are passed over. The changed records are
// reported to the panes. True when a word was added.
bool AddWordRecordsToStopList(CTalDoc &doc, const CIdArray &recordKeys);

// Creates a dictionary word in the category for each word record whose word
// the category does not hold yet; returns the new words' keys.
CIdArray AddWordRecordsToCategory(CTalDoc &doc, int categoryId, const CIdArray &recordKeys);

// Replaces the stop list by the words of the file.
WordFileStatus LoadStopListFile(CTalDoc &doc, const QString &path);
// Writes the stop list to the file through a temporary file; false, the old
// file kept, when it cannot be written.
bool SaveStopListFile(CTalDoc &doc, const QString &path, QString *error = nullptr);

// The settings' file paths after they were read: the dictionary path
// checked, empty stop-list and report paths set to their files in the data
// folder, the report path trimmed.
void CompleteWordAnalysisPaths(CTalDoc &doc);
