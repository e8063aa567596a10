#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// What a lexical search looks for: the terms and eight settings. The search
// dialog edits it, the engine runs it, and it travels as a one-line text
// ("%d|%d|%d|%d|%d|%d|%d|%d" followed by "|term" per term), also in search
// files (".sea") and as the last search of the data folder.
class CSearchOptions
{
public:
    CSearchOptions() = default;
    CSearchOptions(const CSearchOptions &other);
    CSearchOptions &operator=(const CSearchOptions &other);
    virtual ~CSearchOptions();

    // Replaces `text` with the options string.
    void ToString(QString &text) const;
    QString ToString() const;
    // Replaces the whole record by what the text says. Never fails: missing
    // parts keep their defaults, parts without digits read as 0, and every
    // piece after the eighth number is a term (also an empty one).
    void FromString(const QString &text);

    bool SameAs(const CSearchOptions &other) const;

    QStringList m_terms;
    bool m_bInMemos = false;
    bool m_bAllTerms = false;
    bool m_bNear = false;
    int m_nNearDistance = 1; // paragraphs; 0 or less leaves no hit in a near search
    bool m_bWholeWords = false;
    bool m_bCaseSensitive = false;
    bool m_bOnlyActivated = false;
    bool m_bInRetrievedSegments = false;
};

// A search file holds the options string as UTF-16LE after the mark FF FE,
// without terminating zero or line break; a file without the mark is 8-bit
// text in the system ANSI code page.
QByteArray SearchFileBytes(const CSearchOptions &options);
// The options string of a search file's bytes; an odd last byte of UTF-16
// text is no character and is left out.
QString SearchFileText(const QByteArray &bytes);

// Search files are one line; anything larger is no search file.
constexpr qint64 SEARCH_FILE_MAX_BYTES = 1024 * 1024;

enum class SearchFileStatus {
    Ok,
    Missing,
    Unreadable, // not a regular file, no permission, an input/output error
    TooLarge,
    WriteFailed,
};

// Reads a search file into the record; anything but Ok leaves the record as
// it was.
SearchFileStatus ReadSearchFile(const QString &path, CSearchOptions &options);
// Writes the record as a search file; an existing file is replaced only once
// the new one is complete.
SearchFileStatus WriteSearchFile(const QString &path, const CSearchOptions &options);

// The last search in the data folder ("<folder>Last.sea").
QString LastSearchPath(const QString &dataFolder);
