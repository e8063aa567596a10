#pragma once

#include <QString>

// A database failure as a value: the SQLite result code (0 when there was no
// failure) and the engine's message.
struct CSqlError {
    int code = 0;
    QString message;

    bool IsError() const { return code != 0; }
    void Clear()
    {
        code = 0;
        message.clear();
    }
    void Set(int errorCode, const QString &text)
    {
        code = errorCode;
        message = text;
    }
};
