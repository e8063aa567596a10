#include "mainframe/kept_words.h"

#include "platform/file_utils.h"
#include "platform/replacing_file.h"

#include <QDir>
#include <QFileInfo>

#include <unistd.h>

namespace
{
// What the temporary file beside the target adds to its name:
// "." before it and "." + 8 hex digits + ".part" after it.
constexpr int TEMPORARY_EXTRA_BYTES = 15;
constexpr int DEFAULT_NAME_MAX = 255;

int NameLimitOf(const QString &folder)
{
    const long limit = ::pathconf(QFile::encodeName(folder).constData(), _PC_NAME_MAX);
    return limit > 0 && limit < 4096 ? int(limit) : DEFAULT_NAME_MAX;
}
} // namespace

QString KeptWordsFileName(const QString &projectTitle, const QString &holder, int number,
                          int maxNameBytes)
{
    QString base = MakeSafeFileName(projectTitle + QLatin1Char('-') + holder);
    const QString tail =
        (number > 1 ? QStringLiteral("-%1").arg(number) : QString()) + QStringLiteral(".rtf");
    const int room = maxNameBytes - TEMPORARY_EXTRA_BYTES - int(tail.toUtf8().size());
    // Cut at the end, never inside a surrogate pair.
    while (!base.isEmpty() && base.toUtf8().size() > room) {
        base.chop(1);
        if (!base.isEmpty() && base.back().isHighSurrogate())
            base.chop(1);
    }
    return base + tail;
}

KeptWordsFile KeepWordsInFile(const QString &projectPath, const QString &holder,
                              const QByteArray &rtf, const QStringList &folders)
{
    KeptWordsFile kept;
    const QString title = FileTitleOfPath(projectPath);
    for (const QString &folder : folders) {
        if (folder.isEmpty())
            continue;
        const int limit = NameLimitOf(folder);
        QString path;
        for (int number = 1;
             path.isEmpty() || QFileInfo::exists(path) || QFileInfo(path).isSymLink(); ++number)
            path = QDir(folder).filePath(KeptWordsFileName(title, holder, number, limit));
        CReplacingFile file(path);
        file.SetKeepExisting(true);
        if (file.Open() && file.Write(rtf) && file.Commit()) {
            kept.path = path;
            kept.error.clear();
            return kept;
        }
        kept.error = file.ErrorString();
    }
    return kept;
}
