#pragma once

#include <QRect>
#include <QString>
#include <QStringList>

// The settings file: an INI file read and written with the semantics every
// window of the program relies on. Section and key names are compared without
// regard to case; values are kept exactly as written (commas, "|" and quotes
// included, nothing is quoted or escaped); a missing key gives the caller's
// default. Every write rewrites the whole file through a temporary file and an
// atomic rename, keeping the other sections, unknown lines and comments.
class CProfile
{
public:
    CProfile() = default;
    explicit CProfile(const QString &path);

    void SetPath(const QString &path);
    QString Path() const { return m_path; }

    // Reads the file again; a missing file is an empty profile.
    void Reload();

    QString GetString(const QString &section, const QString &key,
                      const QString &defaultValue = QString()) const;
    // Leading blanks, an optional sign and decimal digits (or "0x" and hex
    // digits); a value without digits reads as 0, a missing key as the default.
    int GetInt(const QString &section, const QString &key, int defaultValue) const;
    bool HasKey(const QString &section, const QString &key) const;

    // False when the file could not be written (for example when its folder
    // does not exist), and when a file that is there could not be read (too
    // large, not readable): it is never replaced by what little memory holds.
    // Memory then keeps the file's state.
    bool WriteString(const QString &section, const QString &key, const QString &value);
    bool WriteInt(const QString &section, const QString &key, int value);

    // Removes the file (the preferences' "delete settings on exit").
    bool DeleteFile();

private:
    struct Line {
        QString text;    // the line as it stands in the file
        QString section; // lower-case name of the section it belongs to
        QString key;     // lower-case key, empty for other lines
        QString value;
    };

    const Line *Find(const QString &section, const QString &key) const;
    static void Parse(const QByteArray &bytes, QList<Line> &lines);
    bool Save(const QList<Line> &lines) const;

    QString m_path;
    QList<Line> m_lines;
    bool m_unreadable = false; // the file exists but could not be read
};

// Where the settings file lives and which UI language is in force, decided
// once at start-up from the program folder, the per-user data folder and the
// system locale. Folders are given and returned with a trailing '/'.
struct StartupSettings {
    QString profilePath; // the settings file in force
    bool portable = false;
    int uiLanguage = 1;
};

// The per-user data folder: the XDG data location of the program (named after
// the application name, which start-up sets to the product name first),
// created when missing; the home folder when it cannot be created.
QString EnsureDataFolder();

// `localeName` is the desktop's language (e.g. "de_DE"); it only matters when
// no settings file names a language and none was chosen at installation.
StartupSettings ResolveStartupSettings(const QString &programDir, const QString &dataDir,
                                       const QString &localeName);

// The ten numbers of a window placement as they are kept under "WindowPos":
// flags, show command, minimised x, y, maximised x, y, normal left, top,
// right, bottom.
struct WindowPlacement {
    quint32 flags = 0;
    quint32 showCmd = 0;
    int minX = 0, minY = 0, maxX = 0, maxY = 0;
    int left = 0, top = 0, right = 0, bottom = 0;
};

QString WindowPlacementText(const WindowPlacement &placement);
// The placement a tool window keeps: its normal rectangle, shown or minimised.
WindowPlacement ToolWindowPlacement(const QRect &normal, bool minimized);
// True only when all ten numbers parse.
bool ParseWindowPlacementText(const QString &text, WindowPlacement &placement);
