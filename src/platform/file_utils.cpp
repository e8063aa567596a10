#include "platform/file_utils.h"

#include "platform/held_files.h"
#include "platform/replacing_file.h"
#include "platform/ui_strings.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QMimeDatabase>
#include <QUrl>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

// Stored paths may come from Windows projects, so both separators count.
qsizetype LastSeparator(const QString &path)
{
    return qMax(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
}

QString FileNameOf(const QString &path)
{
    return path.mid(LastSeparator(path) + 1);
}

QString JoinPath(const QString &folder, const QString &name)
{
    if (folder.endsWith(u'/'))
        return folder + name;
    return folder + u'/' + name;
}

} // namespace

bool WriteUnicodeBom(QIODevice &file)
{
    static const char bom[2] = {char(0xFF), char(0xFE)};
    return file.write(bom, 2) == 2;
}

bool ReadUnicodeBom(QIODevice &file)
{
    const qint64 start = file.pos();
    char bom[2];
    const qint64 got = file.read(bom, 2);
    if (got == 2 && bom[0] == char(0xFF) && bom[1] == char(0xFE))
        return true;
    // Also a one-byte file goes back to its start, so that its byte is read as text.
    if (got > 0)
        file.seek(start);
    return false;
}

bool WriteFileReplacing(const QString &path, const QByteArray &bytes, QString *error)
{
    CReplacingFile file(path);
    if (file.Open() && file.Write(bytes) && file.Commit())
        return true;
    if (error)
        *error = file.ErrorString();
    return false;
}

namespace
{
bool CopyFileThrough(const QString &source, const QString &path, bool keepExisting,
                     QString *error)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        if (error)
            *error = in.errorString();
        return false;
    }
    CReplacingFile file(path);
    file.SetKeepExisting(keepExisting);
    bool ok = file.Open();
    QByteArray chunk;
    while (ok && !in.atEnd()) {
        chunk = in.read(qint64(1) << 20);
        if (chunk.isEmpty() && in.error() != QFileDevice::NoError) {
            if (error)
                *error = in.errorString();
            return false; // the temporary file goes with `file`
        }
        ok = file.Write(chunk);
    }
    if (ok && file.Commit())
        return true;
    if (error)
        *error = file.ErrorString();
    return false;
}
} // namespace

bool CopyFileReplacing(const QString &source, const QString &path, QString *error)
{
    return CopyFileThrough(source, path, false, error);
}

bool CopyFileNew(const QString &source, const QString &path, QString *error)
{
    return CopyFileThrough(source, path, true, error);
}

bool IsNoRoomErrno(int error)
{
    return error == ENOSPC || error == EDQUOT || error == EFBIG;
}

bool FilesHaveSameBytes(const QString &first, const QString &second)
{
    QFile a(first);
    QFile b(second);
    if (!a.open(QIODevice::ReadOnly) || !b.open(QIODevice::ReadOnly) || a.size() != b.size())
        return false;
    while (!a.atEnd()) {
        const QByteArray left = a.read(qint64(1) << 20);
        if (left.isEmpty() || b.read(left.size()) != left)
            return false;
    }
    return b.atEnd();
}

bool DirectoryExists(const QString &path)
{
    if (path.isEmpty() || path.endsWith(u'\\'))
        return false;
    const QFileInfo info(path);
    return info.exists() && info.isDir();
}

bool FileExists(const QString &path)
{
    if (path.isEmpty())
        return false;
    const QFileInfo info(path);
    return info.exists() && !info.isDir();
}

QString MakeSafeFileName(const QString &text)
{
    QString out = text;
    for (QChar &c : out) {
        switch (c.unicode()) {
        case u' ':
        case u'\\':
        case u'/':
        case u':':
        case u'*':
        case u'?':
        case u'"':
        case u'<':
        case u'>':
        case u'|':
            c = u'_';
            break;
        default:
            break;
        }
    }
    return out;
}

QString FileTitleOfPath(const QString &path)
{
    const QString name = FileNameOf(path);
    const qsizetype dot = name.indexOf(u'.');
    return dot >= 0 ? name.left(dot) : name;
}

QString ShortenPathForDisplay(const QString &path)
{
    const qsizetype last = LastSeparator(path);
    if (last <= 0)
        return path;
    return QStringLiteral("..") + path.mid(last + 1);
}

void SplitAtFirst(QString &text, QStringList &parts, const QString &separator)
{
    parts.clear();
    const qsizetype at = separator.isEmpty() ? -1 : text.indexOf(separator);
    if (at < 0) {
        parts << QString() << text;
    } else {
        parts << text.left(at) << text.mid(at + separator.size());
    }
    text.clear();
}

void SplitString(QString &text, QStringList &parts, QChar separator)
{
    parts.clear();
    if (text.startsWith(separator))
        text.remove(0, 1);
    qsizetype from = 0;
    for (;;) {
        const qsizetype at = text.indexOf(separator, from);
        if (at >= from + 1) {
            parts << text.mid(from, at - from);
            from = at + 1;
        } else {
            if (from < text.size())
                parts << text.mid(from);
            break;
        }
    }
    text.clear();
}

SmallFileRead ReadSmallRegularFile(const QString &path, qint64 maxBytes, QByteArray &bytes)
{
    return ReadSmallRegularFile(path, maxBytes, bytes, {});
}

SmallFileRead ReadSmallRegularFile(const QString &path, qint64 maxBytes, QByteArray &bytes,
                                   const std::function<bool(QByteArrayView)> &accept)
{
    bytes.clear();
    if (path.isEmpty())
        return SmallFileRead::Missing;
    // Opening and closing the open project's file would drop its lock.
    if (IsLockedFileOfThisProcess(path))
        return SmallFileRead::Unreadable;
    // Without O_NONBLOCK opening a pipe waits for a writer; the type is then
    // taken from the open file itself, so nothing can be swapped in between.
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return (errno == ENOENT || errno == ENOTDIR) ? SmallFileRead::Missing
                                                     : SmallFileRead::Unreadable;
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        ::close(fd);
        return SmallFileRead::Unreadable;
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return SmallFileRead::NotRegular;
    }
    if (st.st_size > maxBytes) {
        ::close(fd);
        return SmallFileRead::TooLarge;
    }
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return SmallFileRead::Unreadable;
    }
    // Read in chunks, so that memory follows the file and not the bound; one
    // byte more than allowed tells a file that grew past the bound.
    QByteArray read;
    read.reserve(qsizetype(std::min<qint64>(st.st_size, maxBytes)));
    constexpr qint64 CHUNK = qint64(64) << 10;
    while (read.size() <= maxBytes) {
        const qsizetype had = read.size();
        const qint64 want = std::min<qint64>(CHUNK, maxBytes + 1 - had);
        read.resize(had + qsizetype(want));
        const qint64 got = file.read(read.data() + had, want);
        if (got < 0 || file.error() != QFileDevice::NoError)
            return SmallFileRead::Unreadable;
        read.resize(had + qsizetype(got));
        if (got == 0)
            break;
        if (accept && !accept(QByteArrayView(read).sliced(had)))
            return SmallFileRead::TooLarge;
    }
    if (read.size() > maxBytes)
        return SmallFileRead::TooLarge;
    bytes = std::move(read);
    return SmallFileRead::Ok;
}

bool CopyFileToFolder(const QString &file, const QString &folder)
{
    if (!DirectoryExists(folder))
        return false;
    const QString target = JoinPath(folder, FileNameOf(file));
    if (QFileInfo::exists(target) || IsLockedFileOfThisProcess(file))
        return false;
    return QFile::copy(file, target);
}

QString ResolveLinkedFile(const QString &file, const QString &folder)
{
    // The linked file itself while it is there: the backup folder is keyed
    // by bare name, so its copy may be another file's of the same name.
    if (FileExists(file))
        return file;
    if (DirectoryExists(folder)) {
        const QString candidate = JoinPath(folder, FileNameOf(file));
        if (FileExists(candidate))
            return candidate;
    }
    return file;
}

namespace
{

// Types the desktop would run rather than show, with the types they are
// subclassed from (most scripts are subclasses of application/x-executable).
constexpr const char *PROGRAM_TYPES[] = {
    "application/x-executable",
    "application/x-sharedlib",
    "application/x-pie-executable",
    "application/x-object",
    "application/x-shellscript",
    "application/x-csh",
    "application/x-perl",
    "text/x-python",
    "text/x-python3",
    "application/x-ruby",
    "application/x-php",
    "text/x-tcl",
    "application/javascript",
    "application/x-desktop",
    "application/x-ms-dos-executable",
    "application/x-msdownload",
    "application/vnd.microsoft.portable-executable",
    "application/x-msi",
    "application/x-ms-shortcut",
    "application/x-bat",
    "application/x-java-archive",
    "application/x-java-jnlp-file",
    "application/x-appimage",
    "application/vnd.appimage",
    "application/vnd.flatpak.ref",
    "application/x-deb",
    "application/vnd.debian.binary-package",
    "application/x-rpm",
};

// Windows programs and scripts, which not every MIME database knows (a batch
// file may read as plain text, yet an emulator's desktop entry runs it).
constexpr const char *WINDOWS_PROGRAM_SUFFIXES[] = {
    "bat", "cmd", "com", "exe", "msi", "pif", "scr", "vbs", "vbe", "wsf", "ps1", "lnk",
};

bool HasWindowsProgramSuffix(const QFileInfo &info)
{
    const QString suffix = info.suffix();
    for (const char *name : WINDOWS_PROGRAM_SUFFIXES)
        if (suffix.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

bool IsProgramType(const QMimeType &type)
{
    if (!type.isValid())
        return false;
    for (const char *name : PROGRAM_TYPES)
        if (type.inherits(QLatin1String(name)))
            return true;
    return false;
}

} // namespace

LinkedFileCheck CheckLinkedFile(const QString &path)
{
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists())
        return LinkedFileCheck::Missing;
    if (!info.isFile())
        return LinkedFileCheck::NotAFile;
    // Both the name and the contents must say "document": a program renamed
    // to look like one is still a program, and a script keeps its suffix.
    // The open project's own file is not read: closing the reading
    // descriptor would drop the project's lock.
    const QMimeDatabase types;
    if (HasWindowsProgramSuffix(info) ||
        IsProgramType(types.mimeTypeForFile(info, QMimeDatabase::MatchExtension)) ||
        (!IsLockedFileOfThisProcess(path) &&
         IsProgramType(types.mimeTypeForFile(info, QMimeDatabase::MatchContent))))
        return LinkedFileCheck::Program;
    return LinkedFileCheck::Document;
}

bool OpenLinkedFile(const QString &file, const QString &folder, QString *reason)
{
    const QString path = ResolveLinkedFile(file, folder);
    const QString shown = QDir::toNativeSeparators(path);
    int refusal = 0;
    switch (CheckLinkedFile(path)) {
    case LinkedFileCheck::Document:
        if (QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath())))
            return true;
        refusal = STR_LINKED_FILE_NO_HANDLER;
        break;
    case LinkedFileCheck::Missing:
        refusal = STR_LINKED_FILE_MISSING;
        break;
    case LinkedFileCheck::NotAFile:
        refusal = STR_LINKED_FILE_NOT_A_FILE;
        break;
    case LinkedFileCheck::Program:
        refusal = STR_LINKED_FILE_PROGRAM;
        break;
    }
    if (reason)
        *reason = UiFormat(UiString(refusal), {shown});
    return false;
}
