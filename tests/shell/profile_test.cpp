/*
 * Checks how settings are read from and written to ini files, and how a start of the program picks
 * its settings file and its language from them. The tests put a file into a temporary folder, act
 * through CProfile or ResolveStartupSettings, and then look at the returned values and at the file
 * on disk, often through a second CProfile, so that a value held only in memory cannot pass.
 * Window placement text is tested as a round trip. The desktop's language is asked of a child
 * process, which starts with the environment the test has just set.
 */
#include "shell/desktop_language.h"
#include "shell/profile.h"
#include "support/child_program.h"
#include "support/pipe_device_files.h"
#include "support/test_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace
{

TEST(ProfileTest, ReadsWithCaseInsensitiveNamesAndRawValues)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.ini"));
    // One file holds the awkward forms together: spaces around the equals sign, quotes that belong
    // to the value, an empty value, a value that is no number, and a section that comes twice
    // under names differing in case.
    WriteFile(path, "; comment\r\n[MainWindow]\r\nWindowPos=0,1,-1,-1,-1,-1,10,20,300,400\r\n"
                    "BigFont = 1 \r\nName=\"quoted\"|a,b\r\nEmpty=\r\nBad=abc\r\nHex=0x1F\r\n"
                    "[mainwindow]\r\nBigFont=7\r\n[Other]\r\nX=-5\r\n");
    CProfile profile(path);
    EXPECT_EQ(profile.GetString(QStringLiteral("MAINWINDOW"), QStringLiteral("windowpos")),
              QStringLiteral("0,1,-1,-1,-1,-1,10,20,300,400"));
    EXPECT_EQ(profile.GetString(QStringLiteral("mainwindow"), QStringLiteral("Name")),
              QStringLiteral("\"quoted\"|a,b"));
    // The first of two sections with one name is the one in force.
    EXPECT_EQ(profile.GetInt(QStringLiteral("MainWindow"), QStringLiteral("bigfont"), 0), 1);
    EXPECT_EQ(profile.GetInt(QStringLiteral("Other"), QStringLiteral("x"), 0), -5);
    // The default stands in for a missing key only. Bad is there with the text abc, so the answer
    // is 0 and not 9.
    EXPECT_EQ(profile.GetInt(QStringLiteral("MainWindow"), QStringLiteral("Bad"), 9), 0);
    // A 0x prefix is read as hexadecimal: 0x1F is 1 * 16 + 15 = 31.
    EXPECT_EQ(profile.GetInt(QStringLiteral("MainWindow"), QStringLiteral("Hex"), 9), 31);
    EXPECT_EQ(profile.GetInt(QStringLiteral("MainWindow"), QStringLiteral("Missing"), -1), -1);
    EXPECT_EQ(profile.GetInt(QStringLiteral("Nowhere"), QStringLiteral("X"), 4), 4);
    // A key with nothing after its equals sign still exists, so GetString below gives the empty
    // text and not the default d. The key Nope, which is missing, does give d.
    EXPECT_TRUE(profile.HasKey(QStringLiteral("MainWindow"), QStringLiteral("Empty")));
    EXPECT_EQ(profile.GetString(QStringLiteral("MainWindow"), QStringLiteral("Empty"),
                                QStringLiteral("d")),
              QString());
    EXPECT_EQ(profile.GetString(QStringLiteral("MainWindow"), QStringLiteral("Nope"),
                                QStringLiteral("d")),
              QStringLiteral("d"));
}

TEST(ProfileTest, WritesKeepOtherSectionsAndComments)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.ini"));
    WriteFile(path, "; keep me\n[Basic]\nLangMain=1\n\n[Project]\nOptions=0|0|1\n");
    CProfile profile(path);
    // The names differ in case from those in the file. The write must find the existing line and
    // change its value there, keeping the file's own spelling, and must not add a second key.
    ASSERT_TRUE(profile.WriteInt(QStringLiteral("BASIC"), QStringLiteral("langmain"), 0));
    ASSERT_TRUE(profile.WriteString(QStringLiteral("Basic"), QStringLiteral("LangSetup"),
                                    QStringLiteral("2")));
    // No section has this name yet, so it is added at the end of the file. LangSetup above went
    // into an existing section instead: it lands after the last key of [Basic] and before the
    // blank line that closes it.
    ASSERT_TRUE(
        profile.WriteString(QStringLiteral("New"), QStringLiteral("Key"), QStringLiteral("a,b|c")));
    EXPECT_EQ(
        QString::fromUtf8(ReadFile(path)),
        QStringLiteral("; keep me\n[Basic]\nLangMain=0\nLangSetup=2\n\n[Project]\nOptions=0|0|1\n"
                       "[New]\nKey=a,b|c\n"));
    // A fresh reader sees the same values.
    CProfile again(path);
    EXPECT_EQ(again.GetString(QStringLiteral("new"), QStringLiteral("key")),
              QStringLiteral("a,b|c"));
    EXPECT_EQ(again.GetInt(QStringLiteral("Basic"), QStringLiteral("LangMain"), -1), 0);
    // A value cannot smuggle in a key of its own.
    ASSERT_TRUE(again.WriteString(QStringLiteral("New"), QStringLiteral("Key"),
                                  QStringLiteral("x\n[Basic]\nLangMain=5")));
    // A new CProfile reads the file itself, so this shows what was stored and not what `again`
    // remembers. LangMain is still the 0 written above, not 5.
    EXPECT_EQ(CProfile(path).GetInt(QStringLiteral("Basic"), QStringLiteral("LangMain"), -1), 0);
    // Names that would break the file's syntax are refused, and the file stays as it was.
    const QByteArray before = ReadFile(path);
    // Each pair would be read back as something else: a bracket ends the section name early, an
    // equals sign splits the key, a key in brackets looks like a section line, and a line break
    // starts a new line. Empty and blank names are refused too.
    for (const auto &[section, key] :
         {std::pair{"A]B", "K"}, std::pair{"A", "K=V"}, std::pair{"", "K"}, std::pair{"A", " "},
          std::pair{"A", "[B]"}, std::pair{"A\nB", "K"}})
        EXPECT_FALSE(again.WriteString(QString::fromLatin1(section), QString::fromLatin1(key),
                                       QStringLiteral("1")))
            << section << " / " << key;
    EXPECT_EQ(ReadFile(path), before);
}

TEST(ProfileTest, WriteIntoAMissingFolderFailsAndLeavesNothing)
{
    QTemporaryDir dir;
    // The Settings folder is deliberately not made. A write must fail without creating it, because
    // the startup tests below treat a program folder without Settings as a case of its own.
    const QString path = dir.filePath(QStringLiteral("Settings/Settings.ini"));
    CProfile profile(path);
    EXPECT_FALSE(profile.WriteInt(QStringLiteral("Basic"), QStringLiteral("LangMain"), 1));
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_FALSE(QDir(dir.filePath(QStringLiteral("Settings"))).exists());
}

TEST(ProfileTest, FileThatCannotBeReadIsNeverReplaced)
{
    QTemporaryDir dir;
    // Far beyond any settings file: it is not read, and a write must not
    // replace it by the one key it would hold.
    const QString path = dir.filePath(QStringLiteral("TALver2007.ini"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[Basic]\nLangMain=0\n");
        // Growing the file keeps its valid first lines. A reader that took just the beginning
        // would find LangMain=0, so the -1 below proves that nothing was read at all.
        ASSERT_TRUE(file.resize(17 * 1024 * 1024));
    }
    CProfile profile(path);
    EXPECT_EQ(profile.GetInt(QStringLiteral("Basic"), QStringLiteral("LangMain"), -1), -1);
    EXPECT_FALSE(profile.WriteInt(QStringLiteral("Basic"), QStringLiteral("LangMain"), 1));
    // The unchanged size shows that the refused write did not put a short file with one key in its
    // place.
    EXPECT_EQ(QFileInfo(path).size(), 17 * 1024 * 1024);

    // A folder in the file's place is not a settings file either.
    const QString folder = dir.filePath(QStringLiteral("Folder.ini"));
    ASSERT_TRUE(QDir().mkpath(folder));
    CProfile other(folder);
    EXPECT_FALSE(other.WriteInt(QStringLiteral("Basic"), QStringLiteral("LangMain"), 1));
    EXPECT_TRUE(QFileInfo(folder).isDir());
}

TEST(ProfileTest, PipeOrEndlessDeviceInTheFilesPlaceIsNeitherReadNorReplaced)
{
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("Fifo.ini"));
    ASSERT_TRUE(MakeFifo(fifo));
    {
        // Opening a pipe for reading normally blocks until someone opens it for writing, and
        // nobody here does. Both the read and the write run while the guard exists, and it must
        // not have fired after either of them.
        FifoHangGuard guard(fifo);
        CProfile profile(fifo);
        EXPECT_EQ(profile.GetInt(QStringLiteral("Basic"), QStringLiteral("LangMain"), -1), -1);
        EXPECT_FALSE(profile.WriteInt(QStringLiteral("Basic"), QStringLiteral("LangMain"), 1));
        EXPECT_FALSE(guard.Fired()) << "reading the settings waited on the pipe";
    }
    // Had the write put a new settings file in place of the pipe, this would be a regular file.
    EXPECT_FALSE(QFileInfo(fifo).isFile());

    const QString zero = dir.filePath(QStringLiteral("Zero.ini"));
    ASSERT_TRUE(MakeLinkToDevZero(zero));
    CProfile profile(zero);
    // /dev/zero never reports an end, so reading it to the end would not return. The lookup has to
    // come back with the empty default instead.
    EXPECT_EQ(profile.GetString(QStringLiteral("Basic"), QStringLiteral("LangMain")), QString());
    EXPECT_FALSE(profile.WriteInt(QStringLiteral("Basic"), QStringLiteral("LangMain"), 1));
    // The link itself must survive: replacing it with a regular file would leave no link target.
    EXPECT_EQ(QFileInfo(zero).symLinkTarget(), QStringLiteral("/dev/zero"));
}

TEST(ProfileTest, WindowPlacementText)
{
    WindowPlacement p;
    p.flags = 2;
    p.showCmd = 1;
    p.minX = p.minY = p.maxX = p.maxY = -1;
    p.left = 10;
    p.top = 20;
    p.right = 800;
    p.bottom = 600;
    const QString text = WindowPlacementText(p);
    // The order is flags, showCmd, the minimised position, the maximised position, then left, top,
    // right and bottom. The text is stored in settings, so a changed order would misread the
    // placements already saved.
    EXPECT_EQ(text, QStringLiteral("2,1,-1,-1,-1,-1,10,20,800,600"));
    WindowPlacement back;
    ASSERT_TRUE(ParseWindowPlacementText(text, back));
    EXPECT_EQ(back.right, 800);
    EXPECT_EQ(back.minX, -1);
    // Anything short of ten numbers leaves the placement alone.
    for (const char *bad : {"", "1,2,3", "2,1,-1,-1,-1,-1,10,20,800,x",
                            "2,1,-1,-1,-1,-1,10,20,800,600,7", "-2,1,-1,-1,-1,-1,10,20,800,600"}) {
        // Refused as well are an eleventh number and a negative first one. In the third text nine
        // numbers are good and only the last is not, so the 42 in `left` shows that no field is
        // set before the whole text has been accepted.
        WindowPlacement untouched;
        untouched.left = 42;
        EXPECT_FALSE(ParseWindowPlacementText(QString::fromLatin1(bad), untouched)) << bad;
        EXPECT_EQ(untouched.left, 42);
    }
}

// Gives each test an empty program folder and an empty data folder. The Settings folder is missing
// until MakeSettingsFolder is called, since its presence changes where a first start keeps the
// language.
class StartupSettingsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // Both paths end in a slash, because file names are appended to them directly.
        m_program = m_dir.filePath(QStringLiteral("prog")) + u'/';
        m_data = m_dir.filePath(QStringLiteral("data")) + u'/';
        QDir().mkpath(m_program);
        QDir().mkpath(m_data);
    }
    void MakeSettingsFolder(const QByteArray &contents)
    {
        QDir().mkpath(m_program + QStringLiteral("Settings"));
        WriteFile(m_program + QStringLiteral("Settings/Settings.ini"), contents);
    }

    QTemporaryDir m_dir;
    QString m_program;
    QString m_data;
};

TEST_F(StartupSettingsTest, PortableKeepsEverythingInTheProgramFolder)
{
    // The user's file says 3 and would win without Portable=1. The expected 0 comes from the
    // program folder, so the user's file must not even be consulted for the language.
    MakeSettingsFolder("[Basic]\nPortable=1\nLangMain=0\n");
    WriteFile(m_data + QStringLiteral("TALver2007.ini"), "[Basic]\nLangMain=3\n");
    const StartupSettings s = ResolveStartupSettings(m_program, m_data, QStringLiteral("en_US"));
    EXPECT_TRUE(s.portable);
    EXPECT_EQ(s.profilePath, m_program + QStringLiteral("Settings/Settings.ini"));
    EXPECT_EQ(s.uiLanguage, 0);
}

TEST_F(StartupSettingsTest, PerUserFileOverridesTheProgramFolder)
{
    MakeSettingsFolder("[Basic]\nLangMain=0\n");
    // The desktop is German and the program folder says 0, so only this file can lead to the 3
    // expected below. Its names are in lower case to show that case does not matter here either.
    WriteFile(m_data + QStringLiteral("TALver2007.ini"), "[basic]\nlangmain=3\n");
    const StartupSettings s = ResolveStartupSettings(m_program, m_data, QStringLiteral("de_DE"));
    EXPECT_FALSE(s.portable);
    EXPECT_EQ(s.profilePath, m_data + QStringLiteral("TALver2007.ini"));
    EXPECT_EQ(s.uiLanguage, 3);
}

TEST_F(StartupSettingsTest, FirstStartTakesTheSetupLanguage)
{
    // Without any settings the setup language is used and remembered in the
    // program folder's file when that folder exists.
    MakeSettingsFolder("[Basic]\nLangSetup=5\n");
    // A German desktop alone would give 0, so the 5 shows that LangSetup goes before the desktop.
    // The call also writes: LangMain=5 is in the program folder's file afterwards.
    StartupSettings s = ResolveStartupSettings(m_program, m_data, QStringLiteral("de_DE"));
    EXPECT_EQ(s.uiLanguage, 5);
    EXPECT_EQ(CProfile(m_program + QStringLiteral("Settings/Settings.ini"))
                  .GetInt(QStringLiteral("Basic"), QStringLiteral("LangMain"), -1),
              5);
}

// No language chosen at installation (no "Settings" folder, or one without
// a setup language): the first start speaks the desktop's language, German
// for a German desktop and English for any other, and keeps it in the
// user's settings file.
TEST_F(StartupSettingsTest, FirstStartWithoutASetupLanguageFollowsTheDesktop)
{
    struct Case {
        const char *settingsFolder; // nullptr: none
        const char *desktop;
        int language;
    };
    for (const Case c : {Case{nullptr, "de_DE", 0}, Case{nullptr, "de-AT", 0},
                         Case{nullptr, "en_US", 1}, Case{nullptr, "C", 1},
                         Case{"[Basic]\nPortable=0\n", "de-CH", 0},
                         Case{"[Basic]\nPortable=0\n", "fr-FR", 1}}) {
        SCOPED_TRACE(c.desktop);
        // Every case needs folders of its own, because the call stores the language it chose. A
        // file left by the case before would decide the next one.
        QTemporaryDir root;
        const QString program = root.filePath(QStringLiteral("p")) + u'/';
        const QString data = root.filePath(QStringLiteral("d")) + u'/';
        QDir().mkpath(program);
        QDir().mkpath(data);
        // A null pointer leaves the Settings folder out altogether, which is a different case from
        // a folder whose file names no setup language. Both must end with the language in the
        // user's file.
        if (c.settingsFolder) {
            QDir().mkpath(program + QStringLiteral("Settings"));
            WriteFile(program + QStringLiteral("Settings/Settings.ini"), c.settingsFolder);
        }
        const StartupSettings s =
            ResolveStartupSettings(program, data, QString::fromLatin1(c.desktop));
        EXPECT_EQ(s.uiLanguage, c.language);
        EXPECT_EQ(s.profilePath, data + QStringLiteral("TALver2007.ini"));
        EXPECT_EQ(CProfile(s.profilePath)
                      .GetInt(QStringLiteral("Basic"), QStringLiteral("LangMain"), -1),
                  c.language);
        // The next start reads the language kept, whatever the desktop says then.
        EXPECT_EQ(ResolveStartupSettings(program, data, QStringLiteral("en_US")).uiLanguage,
                  c.language);
    }
}

// The desktop's language as a program started under it reads it: the
// variables that name the language of messages count, in their order, and
// the one for numbers alone does not.
TEST_CHILD_PART(SaysTheDesktopLanguage)
{
    TellParent(DesktopLanguageName().toUtf8());
    return 0;
}

TEST(DesktopLanguageTest, TheEnvironmentsLanguageOfMessagesDecides)
{
    const char *const names[] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG", "LC_NUMERIC"};
    struct Case {
        const char *values[5]; // in the order of `names`; nullptr: unset
        bool german;
    };
    // LC_ALL goes before LC_MESSAGES, and that before LANG. In the fourth row LC_ALL is English
    // and beats two German variables; in the fifth only LC_NUMERIC is German, which does not
    // count. LANGUAGE is unset in all rows so that the tester's own setting cannot decide.
    const Case cases[] = {
        {{nullptr, nullptr, nullptr, "de_DE.UTF-8", nullptr}, true},
        {{nullptr, nullptr, "de_DE.UTF-8", "C.UTF-8", nullptr}, true},
        {{nullptr, "de_AT.UTF-8", nullptr, "en_US.UTF-8", nullptr}, true},
        {{nullptr, "en_US.UTF-8", "de_DE.UTF-8", "de_DE.UTF-8", nullptr}, false},
        {{nullptr, nullptr, nullptr, "en_GB.UTF-8", "de_DE.UTF-8"}, false},
        {{nullptr, nullptr, nullptr, "C.UTF-8", nullptr}, false},
    };
    QByteArray saved[5];
    bool had[5];
    for (int i = 0; i < 5; ++i) {
        // qgetenv gives an empty array both for an unset variable and for an empty one, so whether
        // it was set is kept separately for the restoring loop at the end.
        had[i] = qEnvironmentVariableIsSet(names[i]);
        saved[i] = qgetenv(names[i]);
    }
    for (const Case &c : cases) {
        std::string trace;
        for (int i = 0; i < 5; ++i) {
            if (c.values[i]) {
                qputenv(names[i], c.values[i]);
                trace += std::string(names[i]) + "=" + c.values[i] + " ";
            } else {
                qunsetenv(names[i]);
            }
        }
        SCOPED_TRACE(trace);
        // The child has to start after the variables are set, as it takes its environment at its
        // start.
        CChildProgram child("SaysTheDesktopLanguage");
        const QString said = QString::fromUtf8(child.NextLine());
        EXPECT_EQ(child.Finish(), 0);
        // An empty answer does not begin with "de" and would pass for the cases that are not
        // German.
        EXPECT_FALSE(said.isEmpty());
        EXPECT_EQ(said.startsWith(QStringLiteral("de"), Qt::CaseInsensitive), c.german)
            << said.toStdString();
    }
    // The environment belongs to the whole test process, so later tests would otherwise run with
    // the last case's values.
    for (int i = 0; i < 5; ++i) {
        if (had[i])
            qputenv(names[i], saved[i]);
        else
            qunsetenv(names[i]);
    }
}

TEST_F(StartupSettingsTest, NegativeLanguagesFallBackToTheSystemLocale)
{
    struct Case {
        const char *locale;
        int language;
    };
    for (const Case c : {Case{"de_AT", 0}, Case{"en_GB", 1}, Case{"fr_FR", 1}}) {
        // Written anew for each case, because the call replaces the -1 with the language it chose.
        // Without this the second case would read the first one's 0.
        WriteFile(m_data + QStringLiteral("TALver2007.ini"), "[Basic]\nLangMain=-1\n");
        const StartupSettings s =
            ResolveStartupSettings(m_program, m_data, QString::fromLatin1(c.locale));
        EXPECT_EQ(s.uiLanguage, c.language) << c.locale;
        EXPECT_EQ(
            CProfile(s.profilePath).GetInt(QStringLiteral("Basic"), QStringLiteral("LangMain"), -1),
            c.language);
    }
}

} // namespace
