#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// Typed words that the project refused when the program ended, kept in a
// rich-text file of their own named after the project and what held them
// ("<project>-<text>.rtf"). The first folder that takes the file wins; no
// file there is ever replaced ("-2", "-3" ... are tried).

// The folders such words go to, in the order they are tried: beside the
// project, the program's data folder, the home folder and the temporary
// folder, each once.
QStringList KeptWordsFolders(const QString &projectPath, const QString &dataFolder);

// The file name for `projectTitle` and `holder` with `number` (1 for none)
// and `extension`, cut so that a file system whose names take at most
// `maxNameBytes` bytes (UTF-8) takes it and the temporary file written
// beside it first.
QString KeptWordsFileName(const QString &projectTitle, const QString &holder, int number,
                          int maxNameBytes, const QString &extension = QStringLiteral(".rtf"));

struct KeptWordsFile {
    QString path;         // empty when no folder took the file
    QStringList refusals; // each folder that refused it, and why ("folder: reason")
};
KeptWordsFile KeepWordsInFile(const QString &projectPath, const QString &holder,
                              const QByteArray &rtf, const QStringList &folders);

// Words typed in edit mode that the project does not hold yet, on the disk
// while the user goes on typing: should the program never get to store them
// (a crash, a power cut), the next opening of the project finds them. The
// file is "<project>-<text>.unsaved.rtf" in the first kept-words folder that
// takes it: the text as typed, which any word processor opens, with where it
// was typed in a group that rich-text readers pass over.
struct EditedWordsOrigin {
    QString project; // the project file
    int textId = 0;
    QString textName;
};

class CEditedWordsFile
{
public:
    // A new edit: nothing is written before the first Save.
    void Begin(const EditedWordsOrigin &origin, const QStringList &folders);
    // Replaces the file with `rtf`, whole or not at all, in the first folder
    // that takes it; false with each folder's refusal.
    bool Save(const QByteArray &rtf, QStringList &refusals);
    // The words are stored, kept elsewhere or given up: the file goes.
    void Remove();
    QString Path() const { return m_path; }

private:
    EditedWordsOrigin m_origin;
    QStringList m_folders;
    QString m_path;
};

// What such a file says of itself; false for any other file.
bool ReadEditedWordsOrigin(const QString &path, EditedWordsOrigin &origin);

struct LeftEditedWords {
    QString path;
    EditedWordsOrigin origin;
};
// The files of words typed into the project at `projectPath` that no session
// stored or removed. A file beside the project whose own project file is gone
// (the project was renamed) counts when `hasText` knows its text by number
// and name.
QList<LeftEditedWords>
FindLeftEditedWords(const QString &projectPath, const QStringList &folders,
                    const std::function<bool(int textId, const QString &name)> &hasText);
// Gives such a file the name of kept words ("<project>-<text>.rtf", never
// replacing one), so that it is told once and no later edit writes over it.
// Its path afterwards (the old one when the renaming failed).
QString KeepLeftEditedWords(const LeftEditedWords &left);
