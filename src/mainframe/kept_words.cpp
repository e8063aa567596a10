/*
 * Writes typed words to rich-text files outside the project, trying folders in order until one
 * takes the write. A file is either written once under a plain .rtf name, or bound to one text by
 * Begin and then replaced by each Save until Remove deletes it. The second kind carries its
 * project and text inside itself, so a later search can match it to a project without an index.
 * Renaming it to a plain .rtf name takes it out of that search.
 */
#include "mainframe/kept_words.h"

#include "platform/file_utils.h"
#include "platform/held_files.h"
#include "platform/replacing_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cctype>
#include <cerrno>

#include <unistd.h>

namespace
{
// What the temporary file beside the target adds to its name:
// "." before it and "." + 8 hex digits + ".part" after it.
constexpr int TEMPORARY_EXTRA_BYTES = 15;
constexpr int DEFAULT_NAME_MAX = 255;

const QString UNSAVED_EXTENSION = QStringLiteral(".unsaved.rtf");
// The group that says where the words were typed: the text's number, then the
// project file and the text's name as hex digits of their UTF-8, so that no
// character of theirs means anything to a rich-text reader.
const QByteArray ORIGIN_GROUP = QByteArrayLiteral("{\\*\\talverunsaved ");
// The group comes before the document's first group, near the file's start.
constexpr qint64 ORIGIN_READ_BYTES = 32 * 1024;

int NameLimitOf(const QString &folder)
{
    const long limit = ::pathconf(QFile::encodeName(folder).constData(), _PC_NAME_MAX);
    return limit > 0 && limit < 4096 ? int(limit) : DEFAULT_NAME_MAX;
}

// Gives folders one spelling, since they are compared as strings: "/a/b/../c/" becomes "/a/c".
// Symbolic links are not resolved.
QString CleanFolder(const QString &folder)
{
    return folder.isEmpty() ? QString() : QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
}

// A name in `folder` that no file has yet.
QString FreePathIn(const QString &folder, const QString &title, const QString &holder,
                   const QString &extension)
{
    const int limit = NameLimitOf(folder);
    QString path;
    // The exists check follows links and is false for a link whose target is missing, so isSymLink
    // is asked as well to count that name as taken.
    for (int number = 1; path.isEmpty() || QFileInfo::exists(path) || QFileInfo(path).isSymLink();
         ++number)
        path = QDir(folder).filePath(KeptWordsFileName(title, holder, number, limit, extension));
    return path;
}

QString Refusal(const QString &folder, const QString &reason)
{
    return QDir::toNativeSeparators(folder) + QStringLiteral(": ") + reason;
}

QByteArray WithOrigin(const QByteArray &rtf, const EditedWordsOrigin &origin)
{
    const QByteArray group = ORIGIN_GROUP + QByteArray::number(origin.textId) + ' ' +
                             origin.project.toUtf8().toHex() + ' ' +
                             origin.textName.toUtf8().toHex() + '}';
    // Inside the document, before its font table: readers meet it at once
    // and pass over it as over any group they do not know.
    qsizetype at = rtf.startsWith("{\\rtf") ? rtf.indexOf('{', 1) : -1;
    // Without an inner group, or without the rich-text start, the origin goes before the last
    // closing brace; bytes with no such brace stay unmarked.
    if (at < 0)
        at = rtf.lastIndexOf('}');
    if (at < 0)
        return rtf;
    QByteArray out = rtf;
    out.insert(at, group);
    return out;
}
} // namespace

QStringList KeptWordsFolders(const QString &projectPath, const QString &dataFolder)
{
    QStringList folders;
    const QString candidates[] = {projectPath.isEmpty() ? QString()
                                                        : QFileInfo(projectPath).absolutePath(),
                                  dataFolder, QDir::homePath(), QDir::tempPath()};
    for (const QString &candidate : candidates) {
        const QString folder = CleanFolder(candidate);
        if (!folder.isEmpty() && !folders.contains(folder))
            folders << folder;
    }
    return folders;
}

QString KeptWordsFileName(const QString &projectTitle, const QString &holder, int number,
                          int maxNameBytes, const QString &extension)
{
    QString base = MakeSafeFileName(projectTitle + QLatin1Char('-') + holder);
    const QString tail = (number > 1 ? QStringLiteral("-%1").arg(number) : QString()) + extension;
    // The limit counts bytes, so sizes are taken from the UTF-8 form. With 255 allowed, number 2
    // and ".unsaved.rtf", the tail has 14 bytes and the base may have 255 - 15 - 14 = 226.
    const int room = maxNameBytes - TEMPORARY_EXTRA_BYTES - int(tail.toUtf8().size());
    // Cut at the end, never inside a surrogate pair.
    while (!base.isEmpty() && base.toUtf8().size() > room) {
        base.chop(1);
        if (!base.isEmpty() && base.back().isHighSurrogate())
            base.chop(1);
    }
    return base + tail;
}

// The first folder that takes the file ends the loop and drops the refusals so far. When none
// does, the path stays empty and each folder tried has its refusal.
KeptWordsFile KeepWordsInFile(const QString &projectPath, const QString &holder,
                              const QByteArray &rtf, const QStringList &folders)
{
    KeptWordsFile kept;
    const QString title = FileTitleOfPath(projectPath);
    for (const QString &folder : folders) {
        if (folder.isEmpty())
            continue;
        const QString path = FreePathIn(folder, title, holder, QStringLiteral(".rtf"));
        CReplacingFile file(path);
        file.SetKeepExisting(true);
        if (file.Open() && file.Write(rtf) && file.Commit()) {
            kept.path = path;
            kept.refusals.clear();
            return kept;
        }
        kept.refusals << Refusal(folder, file.ErrorString());
    }
    return kept;
}

void CEditedWordsFile::Begin(const EditedWordsOrigin &origin, const QStringList &folders)
{
    m_origin = origin;
    m_folders = folders;
    // Forgets the previous file without deleting it, so the next Save takes a new name; call
    // Remove first when the old file should go.
    m_path.clear();
}

// Refusals can be filled even on success, with the folders tried before the one that took the
// file. On failure m_path still names the last copy written.
bool CEditedWordsFile::Save(const QByteArray &rtf, QStringList &refusals)
{
    refusals.clear();
    const QByteArray bytes = WithOrigin(rtf, m_origin);
    const QString title = FileTitleOfPath(m_origin.project);
    for (const QString &folder : std::as_const(m_folders)) {
        // Its own file is replaced; in another folder a new name is taken.
        const bool own =
            !m_path.isEmpty() && CleanFolder(QFileInfo(m_path).absolutePath()) == folder;
        // The test above compares strings, so the folders given to Begin must be in the cleaned
        // form that KeptWordsFolders returns.
        const QString path =
            own ? m_path : FreePathIn(folder, title, m_origin.textName, UNSAVED_EXTENSION);
        CReplacingFile file(path);
        file.SetKeepExisting(!own);
        if (file.Open() && file.Write(bytes) && file.Commit()) {
            // The copy in the other folder goes only after the new one is committed, so a failed
            // write does not cost the last saved words.
            if (!own && !m_path.isEmpty())
                QFile::remove(m_path);
            m_path = path;
            return true;
        }
        refusals << Refusal(folder, file.ErrorString());
    }
    return false;
}

void CEditedWordsFile::Remove()
{
    if (!m_path.isEmpty())
        QFile::remove(m_path);
    m_path.clear();
}

bool ReadEditedWordsOrigin(const QString &path, EditedWordsOrigin &origin)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = file.read(ORIGIN_READ_BYTES);
    const qsizetype at = head.indexOf(ORIGIN_GROUP);
    const qsizetype end = at < 0 ? -1 : head.indexOf('}', at);
    if (end < 0)
        return false;
    const QList<QByteArray> parts =
        head.mid(at + ORIGIN_GROUP.size(), end - at - ORIGIN_GROUP.size()).split(' ');
    // For example "12 2f61 62" gives text 12, project "/a" and name "b". An empty name still
    // leaves three parts, the last one empty.
    if (parts.size() != 3)
        return false;
    bool isNumber = false;
    const int textId = parts[0].toInt(&isNumber);
    const auto isHex = [](const QByteArray &bytes) {
        return bytes.size() % 2 == 0 && std::all_of(bytes.cbegin(), bytes.cend(),
                                                    [](char c) { return std::isxdigit(uchar(c)); });
    };
    // QByteArray::fromHex skips characters that are not hex digits, so damaged parts are turned
    // away here. The name may be empty, the project may not.
    if (!isNumber || parts[1].isEmpty() || !isHex(parts[1]) || !isHex(parts[2]))
        return false;
    origin.textId = textId;
    origin.project = QString::fromUtf8(QByteArray::fromHex(parts[1]));
    origin.textName = QString::fromUtf8(QByteArray::fromHex(parts[2]));
    return true;
}

QList<LeftEditedWords>
FindLeftEditedWords(const QString &projectPath, const QStringList &folders,
                    const std::function<bool(int textId, const QString &name)> &hasText)
{
    QList<LeftEditedWords> found;
    const QString projectFolder = CleanFolder(QFileInfo(projectPath).absolutePath());
    for (const QString &folder : folders) {
        const QFileInfoList files =
            QDir(folder).entryInfoList({QLatin1Char('*') + UNSAVED_EXTENSION}, QDir::Files);
        for (const QFileInfo &info : files) {
            LeftEditedWords left;
            left.path = info.absoluteFilePath();
            if (!ReadEditedWordsOrigin(left.path, left.origin))
                continue;
            const bool ours = SameFileOnDisk(left.origin.project, projectPath);
            // The project renamed in its folder: the words' own file is gone,
            // and this project has their text.
            const bool renamed = !ours && !QFileInfo::exists(left.origin.project) &&
                                 CleanFolder(folder) == projectFolder && hasText &&
                                 hasText(left.origin.textId, left.origin.textName);
            // A file made for /p/old is also offered to /p/new when /p/old no longer exists, the
            // file lies in /p and hasText knows its text; without hasText only the same project
            // counts.
            if (ours || renamed)
                found << left;
        }
    }
    return found;
}

QString KeepLeftEditedWords(const LeftEditedWords &left)
{
    const QFileInfo info(left.path);
    QString base = info.fileName();
    // Expects a name with the unsaved extension, as the search delivers: "a-b.unsaved.rtf" becomes
    // "a-b.rtf", or "a-b-2.rtf" if that is taken.
    base.chop(UNSAVED_EXTENSION.size());
    // Shorter than the name it had, so the file system takes it.
    for (int number = 1; number < 1000; ++number) {
        const QString path = info.dir().filePath(
            base + (number > 1 ? QStringLiteral("-%1").arg(number) : QString()) +
            QStringLiteral(".rtf"));
        if (RenameWithoutReplacing(left.path, path))
            return path;
        // Nothing may run between the rename and this test, or errno could change. Only a taken
        // name is worth another number; after other errors the old path is returned.
        if (errno != EEXIST)
            break;
    }
    return left.path;
}
