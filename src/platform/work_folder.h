#pragma once

#include <QString>

// A private folder for work on copies of other files (the copy of a project
// that is merged or imported, so that the user's file stays as it is). The
// folders live under one folder of the program's own in the system's
// temporary folder. A folder in use holds a lock that outlives nothing but
// its process: a folder a killed copy of the program left behind is known by
// the lock no one holds, and the next start (or the next work folder made)
// removes it. A folder another running copy is working in is left alone.
class CWorkFolder
{
public:
    CWorkFolder();
    ~CWorkFolder(); // removes the folder and all it holds
    CWorkFolder(const CWorkFolder &) = delete;
    CWorkFolder &operator=(const CWorkFolder &) = delete;

    bool IsValid() const { return m_lockFd >= 0; }
    // Why the folder could not be made (when not valid), for the user: the
    // folder it concerns and what is wrong with it.
    QString ErrorString() const { return m_error; }
    QString Path() const { return m_path; }
    QString FilePath(const QString &name) const;

    // Copies a file into the folder under its own name, with the log that
    // lies beside it (name + "-wal") when there is one: the copy is what the
    // file holds with its last changes. The copy's path goes into `copy`;
    // on failure `reason` is the system's reason. Nothing is synced to the
    // disk: the copy lives no longer than the folder.
    enum class CopyOutcome { Copied, Unreadable, NoRoom, NotWritten };
    CopyOutcome CopyIn(const QString &source, QString &copy, QString &reason) const;

private:
    QString m_path;
    QString m_error;
    int m_lockFd = -1;
};

// The folder all work folders live in (made on first use, for this user
// only; one that is not this user's own folder is never used).
QString WorkFoldersRoot();
// Lets tests put the work folders elsewhere; an empty path restores the default.
void SetWorkFoldersRoot(const QString &path);
// Removes the work folders that no running copy of the program holds: those
// left behind by a copy that was killed or crashed, and only this user's
// own. Called as the program starts and whenever a work folder is made.
void RemoveStaleWorkFolders();
