#pragma once

class QFileDialog;
class QWidget;

// File dialogs list the folder of the open project. Qt's own dialog asks the
// MIME database for each file's icon and type, and a name it does not know is
// recognised by reading the file's first bytes: the project file and its
// write-ahead log were opened and closed again, and closing any descriptor of
// a file drops every POSIX lock this process holds on it, the project's
// exclusive lock among them. Guarded dialogs name files by their suffix only.

// Makes `dialog` one of ours (never the desktop's) that reads no file it lists.
void GuardFileDialog(QFileDialog &dialog);

// Gives every file-name completer inside `window` (the print dialog's
// "Output file" among them) the same name-only icons and types.
void GuardFileCompleters(QWidget &window);

// Guards every file dialog of the application, also those the static
// QFileDialog functions make, and the completers of every other dialog,
// and keeps the desktop's dialogs out (they read
// files to learn their types as well). Safe to call more than once.
void InstallFileDialogGuard();
