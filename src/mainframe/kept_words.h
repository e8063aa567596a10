#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Typed words that the project refused when the program ended, kept in a
// rich-text file of their own named after the project and what held them
// ("<project>-<text>.rtf"). The first folder that takes the file wins; no
// file there is ever replaced ("-2", "-3" ... are tried).

// The file name for `projectTitle` and `holder` with `number` (1 for none),
// cut so that a file system whose names take at most `maxNameBytes` bytes
// (UTF-8) takes it and the temporary file written beside it first.
QString KeptWordsFileName(const QString &projectTitle, const QString &holder, int number,
                          int maxNameBytes);

struct KeptWordsFile {
    QString path;  // empty when no folder took the file
    QString error; // why the last folder refused it
};
KeptWordsFile KeepWordsInFile(const QString &projectPath, const QString &holder,
                              const QByteArray &rtf, const QStringList &folders);
