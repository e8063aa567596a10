#pragma once

#include "platform/replacing_file.h"

#include <QString>
#include <QStringList>

// Writes a tab-separated table for other programs: lines end with CR LF,
// fields are joined by one TAB without quoting. The text is UTF-16LE after
// the mark FF FE, or 8-bit in a code page (each line converted as a whole,
// characters outside it replaced). The file appears only when complete.
class CTableWriter
{
public:
    CTableWriter(const QString &path, bool unicode, int codePage);
    // Creates the file; false with the reason in ErrorText().
    bool Open();
    void WriteLine(const QStringList &fields);
    // Puts the file in place; false (and no file) when anything failed.
    bool Commit();
    QString ErrorText() const { return m_file.ErrorString(); }

private:
    CReplacingFile m_file;
    bool m_unicode;
    int m_codePage;
};
