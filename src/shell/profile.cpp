#include "shell/profile.h"
#include "shell/desktop_language.h"

#include "platform/codepage.h"
#include "platform/file_utils.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStringDecoder>

#include <limits>

namespace
{
// Settings files are small; anything far larger is not ours and is not read whole.
constexpr qint64 MAX_PROFILE_BYTES = 16 * 1024 * 1024;

QString DecodeProfileBytes(QByteArray bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    // A file written by hand in the system's 8-bit code page.
    return DecodeCodePage(bytes, SystemAnsiCodePage());
}

int ParseProfileInt(QStringView text)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && text[i].isSpace())
        ++i;
    bool negative = false;
    if (i < n && (text[i] == u'-' || text[i] == u'+')) {
        negative = text[i] == u'-';
        ++i;
    }
    int base = 10;
    if (i + 1 < n && text[i] == u'0' && (text[i + 1] == u'x' || text[i + 1] == u'X')) {
        base = 16;
        i += 2;
    }
    quint64 value = 0;
    for (; i < n; ++i) {
        const int digit =
            QChar(text[i]).isDigit() && text[i] <= u'9'        ? text[i].unicode() - u'0'
            : base == 16 && text[i] >= u'a' && text[i] <= u'f' ? text[i].unicode() - u'a' + 10
            : base == 16 && text[i] >= u'A' && text[i] <= u'F' ? text[i].unicode() - u'A' + 10
                                                               : -1;
        if (digit < 0 || digit >= base)
            break;
        value = value * base + digit;
        if (value > 0xFFFFFFFFull)
            value = 0xFFFFFFFFull;
    }
    // 32-bit wrap-around, as the numbers were always stored: 4294967295 reads as -1.
    const quint32 bits = quint32(value);
    return int(negative ? quint32(0) - bits : bits);
}
// A name that would end its line's syntax early (a "]" in a section, a "=" in
// a key) or span lines cannot be written back faithfully.
bool IsValidName(const QString &name, QChar terminator)
{
    const QString trimmed = name.trimmed();
    return !trimmed.isEmpty() && !trimmed.contains(terminator) && !trimmed.contains(u'\n') &&
           !trimmed.contains(u'\r') && !(terminator == u'=' && trimmed.startsWith(u'['));
}
} // namespace

CProfile::CProfile(const QString &path)
{
    SetPath(path);
}

void CProfile::SetPath(const QString &path)
{
    m_path = path;
    Reload();
}

void CProfile::Reload()
{
    m_lines.clear();
    m_unreadable = false;
    if (m_path.isEmpty())
        return;
    QByteArray bytes;
    const SmallFileRead read = ReadSmallRegularFile(m_path, MAX_PROFILE_BYTES, bytes);
    if (read != SmallFileRead::Ok) {
        // A pipe or device in the file's place is not read (it could block the
        // start or never end) and, like any file that is there but cannot be
        // read, is never replaced.
        m_unreadable = read != SmallFileRead::Missing;
        return;
    }
    Parse(bytes, m_lines);
}

void CProfile::Parse(const QByteArray &bytes, QList<Line> &lines)
{
    const QString text = DecodeProfileBytes(bytes);
    QString section;
    bool inSection = false;
    for (QStringView raw : QStringView(text).split(u'\n')) {
        if (raw.endsWith(u'\r'))
            raw.chop(1);
        Line line;
        line.text = raw.toString();
        const QStringView trimmed = raw.trimmed();
        if (trimmed.startsWith(u'[')) {
            const qsizetype close = trimmed.indexOf(u']');
            section = (close < 0 ? trimmed.mid(1) : trimmed.mid(1, close - 1))
                          .trimmed()
                          .toString()
                          .toLower();
            inSection = true;
            line.section = section;
        } else if (inSection) {
            line.section = section;
            const qsizetype eq = trimmed.indexOf(u'=');
            if (eq > 0) {
                line.key = trimmed.left(eq).trimmed().toString().toLower();
                line.value = trimmed.mid(eq + 1).trimmed().toString();
            }
        }
        lines.append(line);
    }
    // A file ending with a line break yields one empty line too many.
    if (!lines.isEmpty() && lines.last().text.isEmpty() && lines.last().key.isEmpty())
        lines.removeLast();
}

const CProfile::Line *CProfile::Find(const QString &section, const QString &key) const
{
    const QString s = section.trimmed().toLower();
    const QString k = key.trimmed().toLower();
    // The first section of that name is the one in force, as with any reader of these files.
    bool seen = false;
    bool inFirst = false;
    for (const Line &line : m_lines) {
        const bool header = line.key.isEmpty() && line.text.trimmed().startsWith(u'[');
        if (header) {
            if (inFirst)
                return nullptr;
            if (line.section == s && !seen) {
                seen = true;
                inFirst = true;
            }
            continue;
        }
        if (inFirst && line.key == k && !k.isEmpty())
            return &line;
    }
    return nullptr;
}

QString CProfile::GetString(const QString &section, const QString &key,
                            const QString &defaultValue) const
{
    const Line *line = Find(section, key);
    return line ? line->value : defaultValue;
}

int CProfile::GetInt(const QString &section, const QString &key, int defaultValue) const
{
    const Line *line = Find(section, key);
    return line ? ParseProfileInt(line->value) : defaultValue;
}

bool CProfile::HasKey(const QString &section, const QString &key) const
{
    return Find(section, key) != nullptr;
}

bool CProfile::WriteInt(const QString &section, const QString &key, int value)
{
    return WriteString(section, key, QString::number(value));
}

bool CProfile::WriteString(const QString &section, const QString &key, const QString &value)
{
    if (m_path.isEmpty() || !IsValidName(section, u']') || !IsValidName(key, u'='))
        return false;
    // Another window may have written the file since it was read: start from the disk.
    Reload();
    if (m_unreadable)
        return false;
    QList<Line> lines = m_lines;
    const QString s = section.trimmed().toLower();
    const QString k = key.trimmed().toLower();
    // A value is one line; a line break would split it into a key of its own.
    QString flat = value;
    flat.replace(u'\r', u' ').replace(u'\n', u' ');

    qsizetype sectionStart = -1;
    qsizetype insertAt = -1;
    bool written = false;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        Line &line = lines[i];
        const bool header = line.key.isEmpty() && line.text.trimmed().startsWith(u'[');
        if (header) {
            if (sectionStart >= 0)
                break;
            if (line.section == s) {
                sectionStart = i;
                insertAt = i + 1;
            }
            continue;
        }
        if (sectionStart < 0)
            continue;
        if (line.key == k) {
            const QString name = line.text.left(line.text.indexOf(u'=')).trimmed();
            line.text = name + u'=' + flat;
            line.value = flat.trimmed();
            written = true;
            break;
        }
        if (!line.text.trimmed().isEmpty())
            insertAt = i + 1;
    }
    if (!written) {
        Line line;
        line.section = s;
        line.key = k;
        line.value = flat.trimmed();
        line.text = key.trimmed() + u'=' + flat;
        if (sectionStart < 0) {
            Line header;
            header.section = s;
            header.text = u'[' + section.trimmed() + u']';
            lines.append(header);
            lines.append(line);
        } else {
            lines.insert(insertAt, line);
        }
    }
    if (!Save(lines))
        return false;
    m_lines = lines;
    return true;
}

bool CProfile::Save(const QList<Line> &lines) const
{
    QString text;
    for (const Line &line : lines) {
        text += line.text;
        text += QLatin1String("\n");
    }
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QByteArray bytes = text.toUtf8();
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

bool CProfile::DeleteFile()
{
    m_lines.clear();
    return !m_path.isEmpty() && QFile::remove(m_path);
}

QString EnsureDataFolder()
{
    QString dir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (dir.isEmpty() || !QDir().mkpath(dir))
        dir = QDir::homePath();
    if (!dir.endsWith(u'/'))
        dir += u'/';
    return dir;
}

QString DesktopLanguageName()
{
    // The languages the user's desktop asks programs to speak, first choice
    // first; the locale's name for numbers may be another one.
    const QStringList languages = QLocale::system().uiLanguages();
    return languages.isEmpty() ? QLocale::system().name() : languages.first();
}

StartupSettings ResolveStartupSettings(const QString &programDir, const QString &dataDir,
                                       const QString &localeName)
{
    StartupSettings result;
    // The program folder's own settings file decides whether the program runs portable.
    CProfile programProfile(programDir + QStringLiteral("Settings/Settings.ini"));
    result.portable =
        programProfile.GetInt(QStringLiteral("Basic"), QStringLiteral("Portable"), 0) != 0;
    int language = programProfile.GetInt(QStringLiteral("Basic"), QStringLiteral("LangMain"), -1);
    if (language < 0) {
        // The language chosen at installation, if one was; without it the
        // desktop's language decides below.
        language = programProfile.GetInt(QStringLiteral("Basic"), QStringLiteral("LangSetup"), -1);
        // Only lands when the "Settings" folder exists; otherwise nothing is created.
        if (language >= 0)
            programProfile.WriteInt(QStringLiteral("Basic"), QStringLiteral("LangMain"), language);
    }
    CProfile *inForce = &programProfile;
    CProfile userProfile;
    if (!result.portable) {
        userProfile.SetPath(dataDir + QStringLiteral("TALver2007.ini"));
        language =
            userProfile.GetInt(QStringLiteral("Basic"), QStringLiteral("LangMain"), language);
        inForce = &userProfile;
    }
    if (language < 0) {
        // No stored choice at all: follow the desktop's language.
        language = localeName.startsWith(QStringLiteral("de"), Qt::CaseInsensitive) ? 0 : 1;
        inForce->WriteInt(QStringLiteral("Basic"), QStringLiteral("LangMain"), language);
    }
    result.profilePath = inForce->Path();
    result.uiLanguage = language;
    return result;
}

WindowPlacement ToolWindowPlacement(const QRect &normal, bool minimized)
{
    WindowPlacement placement;
    placement.showCmd = minimized ? 2 : 1;
    placement.minX = placement.minY = placement.maxX = placement.maxY = -1;
    placement.left = normal.left();
    placement.top = normal.top();
    placement.right = normal.left() + normal.width();
    placement.bottom = normal.top() + normal.height();
    return placement;
}

QString WindowPlacementText(const WindowPlacement &p)
{
    return QStringLiteral("%1,%2,%3,%4,%5,%6,%7,%8,%9,%10")
        .arg(p.flags)
        .arg(p.showCmd)
        .arg(p.minX)
        .arg(p.minY)
        .arg(p.maxX)
        .arg(p.maxY)
        .arg(p.left)
        .arg(p.top)
        .arg(p.right)
        .arg(p.bottom);
}

bool ParseWindowPlacementText(const QString &text, WindowPlacement &placement)
{
    const QStringList parts = text.split(u',');
    if (parts.size() != 10)
        return false;
    qint64 values[10];
    for (int i = 0; i < 10; ++i) {
        bool ok = false;
        values[i] = parts[i].trimmed().toLongLong(&ok);
        const qint64 low = i < 2 ? 0 : std::numeric_limits<int>::min();
        const qint64 high =
            i < 2 ? qint64(std::numeric_limits<quint32>::max()) : std::numeric_limits<int>::max();
        if (!ok || values[i] < low || values[i] > high)
            return false;
    }
    WindowPlacement p;
    p.flags = quint32(values[0]);
    p.showCmd = quint32(values[1]);
    p.minX = int(values[2]);
    p.minY = int(values[3]);
    p.maxX = int(values[4]);
    p.maxY = int(values[5]);
    p.left = int(values[6]);
    p.top = int(values[7]);
    p.right = int(values[8]);
    p.bottom = int(values[9]);
    placement = p;
    return true;
}
