#pragma once

#include <QString>

#include <functional>

// Where the program's file dialogs open: in the folder a file was last chosen
// in, else in the folder of the open project, else in the user's documents
// folder (never in the program's working folder).
QString FileDialogFolder();

// The start path for a dialog that proposes `name`: a name with a folder of
// its own keeps it (when that folder exists), a bare name goes into
// FileDialogFolder(); an empty name gives the folder alone.
QString FileDialogStart(const QString &name = QString());

// Remembers the folder of a file the user chose (empty: nothing).
void NoteFileDialogChoice(const QString &path);

// The open project's file, asked each time a dialog opens (empty: none).
void SetProjectFileSource(std::function<QString()> source);

// Forgets the last folder (tests).
void ResetFileDialogFolder();

// NoteFileDialogChoice(path), then path: wraps a dialog's answer.
QString NotedFileDialogChoice(const QString &path);
