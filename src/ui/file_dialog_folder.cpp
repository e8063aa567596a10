/*
 * Picks the folder a file dialog starts in from a chain of candidates, taking the first that
 * exists on disk. NoteFileDialogChoice and SetProjectFileSource feed two function-local statics,
 * which FileDialogFolder reads afresh on each call and FileDialogStart uses through it.
 */
#include "ui/file_dialog_folder.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace
{
QString &LastFolder()
{
    static QString folder;
    return folder;
}

std::function<QString()> &ProjectSource()
{
    static std::function<QString()> source;
    return source;
}

bool IsFolder(const QString &path)
{
    return !path.isEmpty() && QFileInfo(path).isDir();
}
} // namespace

QString FileDialogFolder()
{
    // Checked again here because the folder may have been deleted since it was noted.
    if (IsFolder(LastFolder()))
        return LastFolder();
    if (ProjectSource()) {
        const QString project = ProjectSource()();
        if (!project.isEmpty()) {
            const QString folder = QFileInfo(project).absolutePath();
            if (IsFolder(folder))
                return folder;
        }
    }
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (IsFolder(documents))
        return documents;
    return QDir::homePath();
}

QString FileDialogStart(const QString &name)
{
    if (name.isEmpty())
        return FileDialogFolder();
    const QFileInfo info(name);
    if (info.isAbsolute() && IsFolder(info.absolutePath()))
        return name;
    // Only the last part of the name survives: "/gone/a.txt" or "sub/a.txt" becomes "a.txt" in the
    // fallback folder.
    return QDir(FileDialogFolder()).filePath(info.fileName());
}

void NoteFileDialogChoice(const QString &path)
{
    if (path.isEmpty())
        return;
    const QFileInfo info(path);
    // A chosen folder is noted itself, not its parent; the absolute form outlasts a change of
    // working directory.
    const QString folder = info.isDir() ? info.absoluteFilePath() : info.absolutePath();
    if (IsFolder(folder))
        LastFolder() = folder;
}

void SetProjectFileSource(std::function<QString()> source)
{
    ProjectSource() = std::move(source);
}

void ResetFileDialogFolder()
{
    LastFolder().clear();
}

QString NotedFileDialogChoice(const QString &path)
{
    NoteFileDialogChoice(path);
    return path;
}
