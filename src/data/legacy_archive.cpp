/*
 * Unpacks a project archive into separate member files, copying in chunks so that a large member
 * never has to fit in memory. ExtractLegacyArchiveTo checks the magic and the header length, then
 * walks the records in file order, with pos kept in step with the file's own read position.
 * LegacyMemberName turns a record's kind and number into a file name, and the last name found
 * carries over to a record of unknown kind. A refusal goes through Fail, which passes the reason
 * on.
 */
#include "data/legacy_archive.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include "platform/ui_strings.h"

namespace {

constexpr char MAGIC[] = "TAL-ARC";
constexpr qint64 MAGIC_SIZE = 7;
constexpr qint64 HEADER_SIZE = 37;
constexpr qint64 RECORD_HEAD = 8;
constexpr qint64 COPY_CHUNK = 1 << 20;

// Why an archive is refused, in the user's language.
constexpr int IDS_PATH_IS_FOLDER = 181540;
constexpr int IDS_ARCHIVE_UNREADABLE = 181541;
constexpr int IDS_NO_MAGIC = 181542;
constexpr int IDS_HEADER_CUT = 181543;
constexpr int IDS_NO_FOLDER = 181544;
constexpr int IDS_RECORD_CUT = 181545;       // record %s
constexpr int IDS_RECORD_TOO_LONG = 181546;  // record %s
constexpr int IDS_RECORD_KIND = 181547;      // record %s
constexpr int IDS_MEMBER_OUTSIDE = 181548;   // member %s
constexpr int IDS_MEMBER_NOT_WRITTEN = 181549; // member %s

// Returns false so that a caller can set the reason and leave in one statement; a null reason is
// allowed.
bool Fail(QString *reason, const QString &text)
{
    if (reason)
        *reason = text;
    return false;
}

} // namespace

QString LegacyMemberName(int kind, int number)
{
    // Padded with zeros to five digits, enough for any 16-bit number: kind 1 with number 7 gives
    // 00100007.TT.
    const QString n5 = QStringLiteral("%1").arg(number, 5, 10, QLatin1Char('0'));
    switch (kind) {
    case 0:
        return QStringLiteral("1.TOB");
    case 1:
        return QStringLiteral("001%1.TT").arg(n5);
    case 2:
        return QStringLiteral("001%1.TZ").arg(n5);
    case 3:
        return QStringLiteral("001%1.TVR").arg(n5);
    case 4:
        return QStringLiteral("1.TVT");
    case 5:
        return QStringLiteral("1.TLG");
    case 6:
        return QStringLiteral("%1.001").arg(number, 8, 10, QLatin1Char('0'));
    case 7:
        return QStringLiteral("1.TLM");
    case 8:
        return QStringLiteral("1.TWN");
    default:
        return QString();
    }
}

bool ExtractLegacyArchiveTo(const QString &archivePath, const QString &folder, QString *reason)
{
    const QFileInfo info(archivePath);
    if (info.isDir())
        return Fail(reason, UiString(IDS_PATH_IS_FOLDER));
    QFile archive(archivePath);
    if (!archive.open(QIODevice::ReadOnly))
        return Fail(reason, UiString(IDS_ARCHIVE_UNREADABLE));
    const qint64 length = archive.size();
    const QByteArray magic = archive.read(MAGIC_SIZE);
    if (magic.size() != MAGIC_SIZE || magic != QByteArray(MAGIC))
        return Fail(reason, UiString(IDS_NO_MAGIC));
    if (length < HEADER_SIZE)
        return Fail(reason, UiString(IDS_HEADER_CUT));
    if (!archive.seek(HEADER_SIZE))
        return Fail(reason, UiString(IDS_ARCHIVE_UNREADABLE));

    const QDir dir(folder);
    // The canonical path is empty when the folder does not exist, so this also tests for
    // existence.
    const QString root = QFileInfo(folder).canonicalFilePath();
    if (root.isEmpty())
        return Fail(reason, UiString(IDS_NO_FOLDER));
    QString member;
    qint64 pos = HEADER_SIZE;
    int record = 0;
    while (pos < length) {
        ++record;
        if (length - pos < RECORD_HEAD)
            return Fail(reason, UiFormat(UiString(IDS_RECORD_CUT), {QString::number(record)}));
        const QByteArray head = archive.read(RECORD_HEAD);
        // The length test above has passed, so a short read here is a read error, not a truncated
        // archive.
        if (head.size() != RECORD_HEAD)
            return Fail(reason, UiString(IDS_ARCHIVE_UNREADABLE));
        const auto *h = reinterpret_cast<const uchar *>(head.constData());
        const int kind = qFromLittleEndian<quint16>(h);
        const int number = qFromLittleEndian<quint16>(h + 2);
        const qint32 n = qFromLittleEndian<qint32>(h + 4);
        // A zero or negative length counts as empty: the record still creates its member, or
        // empties it.
        const qint64 size = n < 1 ? 0 : qint64(n);
        pos += RECORD_HEAD;
        if (size > length - pos)
            return Fail(reason, UiFormat(UiString(IDS_RECORD_TOO_LONG), {QString::number(record)}));
        const QString name = LegacyMemberName(kind, number);
        if (!name.isEmpty())
            member = name;
        // Reached only when no record so far had a known kind, so there is no earlier member to
        // fall back on.
        if (member.isEmpty())
            return Fail(reason, UiFormat(UiString(IDS_RECORD_KIND), {QString::number(record)}));
        // Names are made of digits and a fixed extension; the check keeps it so.
        const QString path = dir.filePath(member);
        // The plain comparison settles the usual case; the canonical one accepts a folder that was
        // given through a symbolic link.
        if (QFileInfo(path).absolutePath() != root && QFileInfo(QFileInfo(path).absolutePath()).canonicalFilePath() != root)
            return Fail(reason, UiFormat(UiString(IDS_MEMBER_OUTSIDE), {member}));
        QFile out(path);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return Fail(reason, UiFormat(UiString(IDS_MEMBER_NOT_WRITTEN), {member}));
        qint64 left = size;
        while (left > 0) {
            // A short read only leads to another round; an empty one has to fail, or the loop
            // would never end.
            const QByteArray chunk = archive.read(qMin(left, COPY_CHUNK));
            if (chunk.isEmpty())
                return Fail(reason, UiString(IDS_ARCHIVE_UNREADABLE));
            if (out.write(chunk) != chunk.size())
                return Fail(reason, UiFormat(UiString(IDS_MEMBER_NOT_WRITTEN), {member}));
            left -= chunk.size();
        }
        // QFile buffers its writes, so a full disk may show only when the buffer is flushed.
        if (!out.flush())
            return Fail(reason, UiFormat(UiString(IDS_MEMBER_NOT_WRITTEN), {member}));
        out.close();
        pos += size;
    }
    return true;
}
