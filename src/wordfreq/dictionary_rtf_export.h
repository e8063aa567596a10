#pragma once

#include <QString>

#include <vector>

class CTalDoc;

// One category of the dictionary's tree, with its depth below the root (0 for
// a top-level category).
struct DictionaryExportLine {
    int categoryId;
    int level;
};

// Writes the categories, in the order given, as rich text: each category on a
// line of `level` tabs and its name in bold, then its words, one tab deeper,
// in regular type; Arial 10 pt, black. The file is written whole or not at
// all: a failure leaves an existing file as it was and is told in *error.
bool WriteDictionaryRtf(CTalDoc &doc, const std::vector<DictionaryExportLine> &categories,
                        const QString &path, QString *error);
