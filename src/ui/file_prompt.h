#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class CMessageSink;
class QWidget;

// Every file name the user chooses passes here: the dialogs of every command
// and window are run by PromptFileNames, and a name that is the file of a
// project held by this or another copy of the program, its log or journal
// (IsHeldProjectFile), is refused with one message, so no command reads or
// writes it.

enum class FilePromptMode {
    Open,     // one existing file
    OpenMany, // any number of existing files
    Save,     // a file to write (asks before replacing one, unless told not to)
    Folder,   // an existing folder
};

struct FilePrompt {
    // Names the prompt among all of the program's (the command or button
    // that opens it); the tests of the project file's safety list each one.
    const char *site = "";
    FilePromptMode mode = FilePromptMode::Open;
    QString title;
    // The folder to open in, or a proposed file name (see FileDialogStart).
    QString start;
    QString filter; // entries separated by ";;"
    // Added to a name without any dot when the filter names no extension.
    QString defaultSuffix;
    bool confirmOverwrite = true;
    // In: the filter entry to preselect; out: the one the user chose, for a
    // save prompt the type of the file written (see PromptFileNames).
    QString *selectedFilter = nullptr;
};

// A prompt with the fields most take; the rest keep their defaults.
FilePrompt MakeFilePrompt(const char *site, FilePromptMode mode, const QString &title,
                          const QString &start = QString(), const QString &filter = QString());

// Runs the dialog; the chosen names, or none when it was cancelled or a name
// was refused. The folder of the first name is remembered for the next dialog.
// A save prompt writes the type the user chose: a name ending in an extension
// of one of the offered entries keeps it, and that entry is the type; any
// other name takes the type chosen and gets its (first) extension, so the
// name always tells the format written. An entry without an extension of its
// own ("All files (*)") leaves the name as it is but for the default suffix
// of a name without any dot. The question whether to replace an existing file
// is asked of that final name; No brings the dialog back with that name and
// type, for another name or a cancel.
QStringList PromptFileNames(QWidget *parent, const FilePrompt &prompt);
// The first of PromptFileNames, or an empty text.
QString PromptFileName(QWidget *parent, const FilePrompt &prompt);

// The refusal itself, for a name that reaches a command some other way (a
// drop): false, after the message, when the name is a held project file.
// `toRead`: the file was chosen to be read.
bool AcceptUserFile(QWidget *parent, const QString &path, bool toRead = false);

// Where the refusal is told (the main window); null: a message box.
void SetFilePromptMessageSink(CMessageSink *sink);

// Tests answer in place of the dialog: the names the "user" chose for this
// prompt (none: cancelled). The filter entry shown as chosen is
// *prompt.selectedFilter (always set; the first entry unless preselected),
// and an answer may choose another by writing it there. The names still pass
// the completion, the refusal and then the question whether to replace an
// existing file, which goes to the message sink like every other message of
// the prompt; after a No the answer is asked again, the name proposed in
// prompt.start.
using FilePromptAnswer = std::function<QStringList(const FilePrompt &)>;
void SetFilePromptAnswer(FilePromptAnswer answer);
