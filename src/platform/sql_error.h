#pragma once

#include <QString>

// A database failure as a value: the SQLite result code (0 when there was no
// failure) and the engine's message.
struct CSqlError {
    int code = 0;
    QString message;
    // A write that one of the library's temporary files (a statement's
    // journal, a sort, a temporary table) had no room for, rather than the
    // database file: the folder those files go to and the length the file
    // was to reach there. Empty and 0 for any other failure.
    QString tempFolder;
    qint64 tempBytes = 0;

    bool IsError() const { return code != 0; }
    bool InTemporaryFolder() const { return !tempFolder.isEmpty(); }
    void Clear()
    {
        code = 0;
        message.clear();
        tempFolder.clear();
        tempBytes = 0;
    }
    void Set(int errorCode, const QString &text)
    {
        code = errorCode;
        message = text;
        tempFolder.clear();
        tempBytes = 0;
    }
};
