/*
 * Starts and ends CTalApp inside a temporary folder, with message boxes, main window and process
 * launches replaced by recorders. The fixture wires these in before a test body runs; the body
 * then lays out files in the program folder, calls InitInstance and checks the recorded calls and
 * the process-wide g_ variables. Those variables outlive a test, so the ones that steer the exit
 * are reset on both sides of it. The command line parser is also tested by itself, from a table.
 */
#include "shell/tal_app.h"

#include "data/tal_doc.h"
#include "platform/ui_strings.h"
#include "shell/app_globals.h"
#include "shell/app_ui.h"
#include "shell/profile.h"
#include "shell/program_strings.h"

#include <QCoreApplication>
#include <QDir>
#include <QLocale>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

namespace
{

// Answers the application's UI calls by noting them, so no message box waits for a click. Both
// lists grow in the same call: messages[i] and captions[i] belong together.
class CFakeUi : public CAppUi
{
public:
    void ShowErrorMessage(const QString &text, const QString &caption) override
    {
        messages.append(text);
        captions.append(caption);
    }
    void CreateRenderers(int heightTwips) override { rendererTwips = heightTwips; }
    void DestroyRenderers() override { renderersDestroyed = true; }
    void StartSplash() override { splashStarted = true; }
    void ShowAbout(QWidget *) override { aboutShown = true; }

    QStringList messages;
    QStringList captions;
    int rendererTwips = 0;
    bool renderersDestroyed = false;
    bool splashStarted = false;
    bool aboutShown = false;
};

struct StartedProcess {
    QString program;
    QStringList arguments;
    QString workingDir;
};

class TalAppTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // Both paths end in a slash because file names are appended to them directly. The data
        // folder is only named here; making it is left to the start or to a test that needs it
        // earlier.
        m_program = m_dir.path() + QStringLiteral("/program/");
        m_data = m_dir.path() + QStringLiteral("/data/");
        ASSERT_TRUE(QDir().mkpath(m_program));
        g_deleteSettingsOnExit = false;
        g_restartCommandLine.clear();
        m_app.SetUi(&m_ui);
        m_app.SetEnvironment({m_program, m_data, QStringLiteral("en_US")});
        // The lambda reads m_refuseFrame when the frame is asked for, so a test may still set it
        // after SetUp. A null result plays a main window that could not be made.
        m_app.SetMainFrameFactory([this](CTalDoc &document) -> QWidget * {
            m_frameDocument = &document;
            return m_refuseFrame ? nullptr : new QWidget;
        });
        m_app.SetProcessStarter(
            [this](const QString &program, const QStringList &arguments, const QString &dir) {
                m_started.append({program, arguments, dir});
                return true;
            });
    }
    void TearDown() override
    {
        // Runs also after a test that has already called it or whose start failed, so a repeated
        // exit has to be harmless.
        m_app.ExitInstance();
        g_deleteSettingsOnExit = false;
        g_restartCommandLine.clear();
    }

    // QFile::copy does not overwrite, so installing the same file twice in one test fails.
    void Install(const char *file)
    {
        const QString name = QString::fromLatin1(file);
        ASSERT_TRUE(QFile::copy(QStringLiteral(TALVER_BIN_DIR "/") + name, m_program + name));
    }
    void InstallAll()
    {
        Install("tl2007eng.rcc");
        Install("tl2007ger.rcc");
        Install("TALver2007.str");
    }
    QString UserProfilePath() const { return m_data + QStringLiteral("TALver2007.ini"); }

    QTemporaryDir m_dir;
    QString m_program;
    QString m_data;
    // Declared before m_app and therefore destroyed after it, which keeps the pointer given to
    // SetUi valid for the application's whole life.
    CFakeUi m_ui;
    CTalApp m_app;
    CTalDoc *m_frameDocument = nullptr;
    bool m_refuseFrame = false;
    QList<StartedProcess> m_started;
};

TEST_F(TalAppTest, StartUpSetsTheProcessWideValuesAndRemembersTheProject)
{
    InstallAll();
    CProfile user(UserProfilePath());
    ASSERT_TRUE(QDir().mkpath(m_data));
    // The four values written here each have a check below: LangMain in g_uiLanguage and the ENG
    // suffix, BigFont in the font and renderer sizes, BackUpExtDir in g_backupDir and MODELS in
    // g_uiFlags[3].
    user.WriteInt(QStringLiteral("Basic"), QStringLiteral("LangMain"), 1);
    user.WriteInt(QStringLiteral("MainWindow"), QStringLiteral("BigFont"), 1);
    user.WriteString(QStringLiteral("MainWindow"), QStringLiteral("BackUpExtDir"),
                     QStringLiteral("/backups"));
    user.WriteInt(QStringLiteral("beta"), QStringLiteral("MODELS"), 1);
    const QString project = m_dir.path() + QStringLiteral("/my project.tl3");
    QFile file(project);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();

    ASSERT_TRUE(m_app.InitInstance({QStringLiteral("--verbose"), project}));

    EXPECT_TRUE(m_ui.messages.isEmpty()) << qPrintable(m_ui.messages.join(u'\n'));
    EXPECT_EQ(g_programDir, m_program);
    EXPECT_EQ(g_dataDir, m_data);
    EXPECT_EQ(m_app.Profile().Path(), UserProfilePath());
    EXPECT_EQ(g_uiLanguage, 1);
    EXPECT_EQ(g_versionText, ProgramString(PROGRAM_STRING_VERSION) + QStringLiteral("-ENG"));
    EXPECT_EQ(g_appTitle, QStringLiteral("TALVER 2007"));
    EXPECT_EQ(m_app.BundleFileName(), QStringLiteral("tl2007eng.rcc"));
    // The string database answers in the chosen language.
    EXPECT_EQ(UiString(29534), QStringLiteral("Close"));

    EXPECT_TRUE(g_bigFont);
    EXPECT_EQ(g_baseUiFont.pixelSize(), UI_FONT_PIXELS_BIG);
    ASSERT_NE(g_guiFont, nullptr);
    EXPECT_EQ(*g_guiFont, g_baseUiFont);
    EXPECT_EQ(m_ui.rendererTwips, RENDERER_TWIPS_BIG);
    EXPECT_TRUE(m_ui.splashStarted);
    EXPECT_EQ(g_backupDir, QStringLiteral("/backups"));
    EXPECT_TRUE(g_uiFlags[3]);

    ASSERT_NE(m_app.GetDocument(), nullptr);
    EXPECT_EQ(m_frameDocument, m_app.GetDocument());
    EXPECT_EQ(m_app.CommandLineProject(), project);
    EXPECT_EQ(m_app.GetDocument()->m_strProjectPath, project);
    ASSERT_NE(m_app.GetMainWnd(), nullptr);
    EXPECT_TRUE(m_app.GetMainWnd()->isVisible());

    // After the exit the pointers must be null and the string lookup empty. The settings file
    // stays because g_deleteSettingsOnExit is false, and nothing is started because
    // g_restartCommandLine is empty.
    m_app.ExitInstance();
    EXPECT_EQ(m_app.GetMainWnd(), nullptr);
    EXPECT_EQ(m_app.GetDocument(), nullptr);
    EXPECT_EQ(g_guiFont, nullptr);
    EXPECT_TRUE(m_ui.renderersDestroyed);
    EXPECT_TRUE(UiString(29534).isEmpty());
    EXPECT_TRUE(QFile::exists(UserProfilePath()));
    EXPECT_TRUE(m_started.isEmpty());
}

TEST_F(TalAppTest, UnknownLanguageUsesGermanAndPortableSettingsStayInTheProgramFolder)
{
    InstallAll();
    ASSERT_TRUE(QDir().mkpath(m_program + QStringLiteral("Settings")));
    CProfile portable(m_program + QStringLiteral("Settings/Settings.ini"));
    // The start must find this file beside the program and, with Portable set to 1, use it instead
    // of the one in the data folder.
    portable.WriteInt(QStringLiteral("Basic"), QStringLiteral("Portable"), 1);
    portable.WriteInt(QStringLiteral("Basic"), QStringLiteral("LangMain"), 11);

    ASSERT_TRUE(m_app.InitInstance({}));
    EXPECT_TRUE(m_ui.messages.isEmpty());
    EXPECT_TRUE(m_app.IsPortable());
    EXPECT_EQ(m_app.Profile().Path(), portable.Path());
    EXPECT_TRUE(QFileInfo(m_data).isDir()); // made in both modes
    EXPECT_FALSE(QFile::exists(UserProfilePath()));
    // The stored number is kept as it is; only the bundle and the version suffix fall back to
    // German, so 11 appears here together with -GER below.
    EXPECT_EQ(g_uiLanguage, 11);
    EXPECT_TRUE(g_versionText.endsWith(QStringLiteral("-GER")));
    EXPECT_EQ(m_app.BundleFileName(), QStringLiteral("tl2007ger.rcc"));
    EXPECT_EQ(UiString(29534), QStringLiteral("Schließen"));
    // Qt's own buttons and the program's dates follow the German interface
    // on an English system, until the program ends.
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "&No"), QStringLiteral("&Nein"));
    EXPECT_EQ(QLocale().name(), QStringLiteral("de_DE"));
    EXPECT_FALSE(g_bigFont);
    EXPECT_EQ(g_baseUiFont.pixelSize(), UI_FONT_PIXELS);
    EXPECT_EQ(m_ui.rendererTwips, RENDERER_TWIPS);
    EXPECT_TRUE(m_app.CommandLineProject().isEmpty());
    m_app.ExitInstance();
    // Translations and default locale belong to the process, so the exit has to undo both, or
    // later tests would run with German buttons and dates.
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "&No"), QStringLiteral("&No"));
    EXPECT_NE(QLocale().language(), QLocale::German);
}

TEST_F(TalAppTest, WithoutAnyLanguageBundleTheProgramEndsBeforeAnyWindow)
{
    Install("TALver2007.str");
    EXPECT_FALSE(m_app.InitInstance({}));
    EXPECT_EQ(m_ui.messages, QStringList{QStringLiteral("Language file not found")});
    EXPECT_EQ(m_ui.captions, QStringList{ProgramString(PROGRAM_STRING_PRODUCT)});
    EXPECT_FALSE(m_ui.splashStarted);
    EXPECT_EQ(m_frameDocument, nullptr);
    EXPECT_EQ(m_app.GetMainWnd(), nullptr);
    // The exit also has to work after a start that stopped before any window was made.
    EXPECT_EQ(m_app.ExitInstance(), 0);
}

TEST_F(TalAppTest, MissingStringDatabaseIsReportedAndTheProgramRuns)
{
    Install("tl2007eng.rcc");
    ASSERT_TRUE(m_app.InitInstance({}));
    ASSERT_EQ(m_ui.messages.size(), 1);
    EXPECT_FALSE(m_ui.messages[0].isEmpty());
    EXPECT_TRUE(UiString(29534).isEmpty());
    EXPECT_NE(m_app.GetMainWnd(), nullptr);
}

TEST_F(TalAppTest, UnreadableCommandLineProjectIsReportedAndLeftToTheStartDialog)
{
    InstallAll();
    const QString missing = m_dir.path() + QStringLiteral("/gone.tl3");
    ASSERT_TRUE(m_app.InitInstance({missing}));
    ASSERT_EQ(m_ui.messages.size(), 1);
    EXPECT_TRUE(m_ui.messages[0].contains(missing)) << qPrintable(m_ui.messages[0]);
    // The path is dropped in both places, application and document, so neither names the missing
    // file as the project.
    EXPECT_TRUE(m_app.CommandLineProject().isEmpty());
    EXPECT_TRUE(m_app.GetDocument()->m_strProjectPath.isEmpty());
    EXPECT_NE(m_app.GetMainWnd(), nullptr);
}

TEST_F(TalAppTest, SettingsFileThatCannotBeWrittenIsReportedAndTheProgramRuns)
{
    InstallAll();
    // A folder in the settings file's place cannot be written even by root.
    ASSERT_TRUE(QDir().mkpath(UserProfilePath()));
    ASSERT_TRUE(m_app.InitInstance({}));
    ASSERT_EQ(m_ui.messages.size(), 1);
    EXPECT_TRUE(m_ui.messages[0].contains(QDir::toNativeSeparators(UserProfilePath())))
        << qPrintable(m_ui.messages[0]);
    EXPECT_NE(m_app.GetMainWnd(), nullptr);
    EXPECT_TRUE(QFileInfo(UserProfilePath()).isDir());
}

TEST_F(TalAppTest, NoMainWindowEndsStartUp)
{
    InstallAll();
    m_refuseFrame = true;
    EXPECT_FALSE(m_app.InitInstance({}));
    // The document exists before the frame is asked for, hence the factory has seen it although
    // the start failed. The pointer is only compared with null here, never followed.
    EXPECT_NE(m_frameDocument, nullptr);
}

TEST_F(TalAppTest, ExitDeletesTheSettingsFileWhenAskedAndRestartsWithSeparateArguments)
{
    InstallAll();
    ASSERT_TRUE(m_app.InitInstance({}));
    ASSERT_TRUE(m_app.Profile().WriteInt(QStringLiteral("Basic"), QStringLiteral("LangMain"), 0));
    ASSERT_TRUE(QFile::exists(UserProfilePath()));
    g_deleteSettingsOnExit = true;
    // Quotes, spaces and a semicolon would be split or interpreted if the command went through a
    // shell; the name must arrive as the single argument after the program.
    const QString project = QStringLiteral("/data/a \"quoted\" name; rm -rf x.tl3");
    g_restartCommandLine = {QStringLiteral("/opt/talver/talver"), project};

    m_app.ExitInstance();
    EXPECT_FALSE(QFile::exists(UserProfilePath()));
    ASSERT_EQ(m_started.size(), 1);
    EXPECT_EQ(m_started[0].program, QStringLiteral("/opt/talver/talver"));
    EXPECT_EQ(m_started[0].arguments, QStringList{project});
    EXPECT_EQ(m_started[0].workingDir, m_program);

    // A second exit does nothing more.
    m_app.ExitInstance();
    EXPECT_EQ(m_started.size(), 1);
}

TEST(CommandLineTest, FirstPlainArgumentIsTheProject)
{
    // `ignored` counts the arguments passed over. After a bare -- a leading dash no longer marks
    // an option, so -odd.tl3 is the project with 0 ignored. An empty argument is passed over but
    // counted, and of two plain names the first wins and the second is counted.
    struct Case {
        QStringList arguments;
        const char *project;
        int ignored;
    };
    const Case cases[] = {
        {{}, "", 0},
        {{QStringLiteral("a.tl3")}, "a.tl3", 0},
        {{QStringLiteral("-style"), QStringLiteral("/p/a.tl3")}, "/p/a.tl3", 1},
        {{QStringLiteral("--"), QStringLiteral("-odd.tl3")}, "-odd.tl3", 0},
        {{QStringLiteral("a.tl3"), QStringLiteral("b.tl3")}, "a.tl3", 1},
        {{QString(), QStringLiteral("b.tl3")}, "b.tl3", 1},
    };
    for (const Case &c : cases) {
        const CommandLineInfo info = ParseCommandLine(c.arguments);
        EXPECT_EQ(info.projectPath, QString::fromUtf8(c.project))
            << qPrintable(c.arguments.join(u' '));
        EXPECT_EQ(info.ignored.size(), c.ignored) << qPrintable(c.arguments.join(u' '));
    }
}

} // namespace
