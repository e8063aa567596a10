#pragma once

#include <QList>
#include <QString>

// One record of a dictionary file. Category ids and parents are those of
// the file; the loader shifts them past the dictionary's existing keys.
struct DictionaryFileRecord {
    bool isCategory = false;
    // category
    QString name;
    int type = 0;
    int id = 0;
    int parent = 0;
    int state = 0;
    // word, of the category with the file id `id`
    QString word;
    bool wholeWord = false;
    bool caseSensitive = false;
    bool wordStart = false;
};

// The dictionary file: UTF-16LE text with the mark FF FE, one record per line
// ended by CR LF, fields separated by TAB. A category line is
// "name TAB type TAB id TAB parent TAB state"; each is followed by the lines
// of its words, "TAB word TAB type TAB whole word TAB case-sensitive TAB word
// start".
class CDictionaryFile
{
public:
    // The records of a file's text, in file order. Word records carry the id
    // of the category line above them; word lines before any category line
    // and words without text are left out. The last line is read also
    // without CR LF.
    static QList<DictionaryFileRecord> Parse(const QString &text);

    static QString CategoryLine(const QString &name, int type, int id, int parent, int state);
    static QString WordLine(const QString &word, int type, bool wholeWord, bool caseSensitive,
                            bool wordStart);
};
