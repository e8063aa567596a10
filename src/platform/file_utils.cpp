#include "platform/file_utils.h"

#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QUrl>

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
    if (file.read(bom, 2) < 2)
        return false;
    if (bom[0] == char(0xFF) && bom[1] == char(0xFE))
        return true;
    file.seek(start);
    return false;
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

bool CopyFileToFolder(const QString &file, const QString &folder)
{
    if (!DirectoryExists(folder))
        return false;
    const QString target = JoinPath(folder, FileNameOf(file));
    if (QFileInfo::exists(target))
        return false;
    return QFile::copy(file, target);
}

QString ResolveLinkedFile(const QString &file, const QString &folder)
{
    if (DirectoryExists(folder)) {
        const QString candidate = JoinPath(folder, FileNameOf(file));
        if (FileExists(candidate))
            return candidate;
    }
    return file;
}

bool OpenLinkedFile(const QString &file, const QString &folder)
{
    const QString path = ResolveLinkedFile(file, folder);
    const QFileInfo info(path);
    // Linked files are documents; anything executable is not started.
    if (!info.exists() || info.isDir() || info.isExecutable())
        return false;
    return QDesktopServices::openUrl(QUrl::fromLocalFile(info.absoluteFilePath()));
}
