#pragma once

#include <QString>

class QDialog;
class QWidget;

// The text of a plain text file as the program writes them: UTF-16 (little
// endian, with or without a byte order mark) or UTF-8.
QString ReadPlainTextFile(const QString &path, bool *ok = nullptr);

// Shows a plain text file read-only in a window of the program (over
// `parent`, closed and deleted by the user); the window's object name is
// "textFileWindow" and its title `title` (empty: the file's name). Null when
// the file cannot be read: a warning says why.
QDialog *ShowTextFileWindow(QWidget *parent, const QString &path,
                            const QString &title = QString());
