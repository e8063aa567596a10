#include "shell/tal_app.h"

#include "data/project_settings.h"
#include "data/tal_doc.h"
#include "platform/display_loss.h"
#include "platform/ui_strings.h"
#include "platform/work_folder.h"
#include "shell/app_globals.h"
#include "shell/app_ui.h"
#include "shell/desktop_language.h"
#include "shell/display_loss_target.h"
#include "shell/end_signals.h"
#include "shell/interface_locale.h"
#include "shell/nobody_answers.h"
#include "shell/program_strings.h"
#include "shell/string_database.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QProcess>
#include <QThread>
#include <QTimer>

#include <clocale>

CTalApp theApp;

CProfile &AppProfile()
{
    return theApp.Profile();
}

namespace
{
QString WithSlash(QString dir)
{
    if (!dir.isEmpty() && !dir.endsWith(u'/'))
        dir += u'/';
    return dir;
}

// The settings are written as the program runs and when it ends; a file that
// cannot be written would lose them without a word.
bool CanWriteSettingsFile(const QString &path)
{
    const QFileInfo file(path);
    if (file.exists())
        return file.isFile() && file.isWritable();
    const QFileInfo folder(file.absolutePath());
    return folder.isDir() && folder.isWritable();
}

bool StartDetached(const QString &program, const QStringList &arguments, const QString &workingDir)
{
    // An argument list and no shell: nothing in a path can turn into a command.
    return QProcess::startDetached(program, arguments, workingDir);
}

// Qt's translations of the interface language, from start-up to the end.
CInterfaceTranslations &QtTranslations()
{
    static CInterfaceTranslations translations;
    return translations;
}
} // namespace

CommandLineInfo ParseCommandLine(const QStringList &arguments)
{
    CommandLineInfo info;
    bool options = true;
    for (const QString &argument : arguments) {
        if (options && argument == QLatin1String("--")) {
            options = false;
            continue;
        }
        if ((options && argument.startsWith(u'-')) || !info.projectPath.isEmpty() ||
            argument.isEmpty()) {
            info.ignored.append(argument);
            continue;
        }
        info.projectPath = argument;
    }
    return info;
}

QString NoDisplayAtStartUpText()
{
    constexpr int IDS_NO_DISPLAY_AT_START_UP = 29503;
    QString text;
    if (TheStringDb().IsOpen()) {
        text = UiString(IDS_NO_DISPLAY_AT_START_UP);
    } else {
        const QString dir =
            !g_programDir.isEmpty()
                ? g_programDir
                : WithSlash(QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget())
                                .absolutePath());
        CStringDatabase strings;
        if (strings.Open(dir + QStringLiteral("TALver2007.str"),
                         QLocale::system().language() == QLocale::German ? 0 : 1))
            text = strings.GetString(IDS_NO_DISPLAY_AT_START_UP);
    }
    if (text.isEmpty())
        return QString();
    return UiFormat(text, {qEnvironmentVariable("DISPLAY")});
}

CTalApp::CTalApp() : m_starter(StartDetached) {}

CTalApp::~CTalApp() = default;

void CTalApp::ShowError(const QString &text) const
{
    if (m_pUi)
        m_pUi->ShowErrorMessage(text, ProgramString(PROGRAM_STRING_PRODUCT));
}

void CTalApp::CreateFonts()
{
    QFont font = QApplication::font("QMenu");
    font.setFamily(QStringLiteral("Tahoma"));
    font.setPixelSize(g_bigFont ? UI_FONT_PIXELS_BIG : UI_FONT_PIXELS);
    g_baseUiFont = font;
    m_pGuiFont = std::make_unique<QFont>(font);
    g_guiFont = m_pGuiFont.get();
}

bool CTalApp::InitInstance(const QStringList &arguments)
{
    m_started = true;

    // Folders.
    g_programDir =
        WithSlash(m_environment.programDir.isEmpty() ? QCoreApplication::applicationDirPath()
                                                     : m_environment.programDir);
    // Numbers and collation in cells follow the user's locale.
    std::setlocale(LC_ALL, "");
    if (m_environment.dataDir.isEmpty()) {
        // The data folder is named after the product.
        QCoreApplication::setApplicationName(ProgramString(PROGRAM_STRING_PRODUCT));
        g_dataDir = EnsureDataFolder();
    } else {
        g_dataDir = WithSlash(m_environment.dataDir);
        if (!QDir().mkpath(g_dataDir))
            g_dataDir = WithSlash(QDir::homePath());
    }

    // Work folders that a copy of the program killed in the middle of a
    // merge or an import left behind (those of copies still running stay).
    RemoveStaleWorkFolders();

    // Settings file and UI language.
    const StartupSettings settings = ResolveStartupSettings(
        g_programDir, g_dataDir,
        m_environment.localeName.isEmpty() ? DesktopLanguageName() : m_environment.localeName);
    m_profile.SetPath(settings.profilePath);
    m_portable = settings.portable;
    g_uiLanguage = settings.uiLanguage;

    g_versionText = ProgramString(PROGRAM_STRING_VERSION);
    g_appTitle = ProgramString(PROGRAM_STRING_TITLE);

    // Language bundle: the chosen one, else German, else the program cannot run.
    const CLanguageBundle::LoadResult bundle =
        m_bundle.Load(g_programDir, g_uiLanguage, ProgramString(PROGRAM_STRING_BUILD));
    if (!bundle.ok) {
        ShowError(bundle.message);
        return false;
    }
    if (!bundle.message.isEmpty())
        ShowError(bundle.message); // a bundle of another build still serves
    m_bundleFileName = bundle.fileName;
    g_versionText += bundle.suffix;

    // Qt's own dialogs and buttons speak the interface language, and dates
    // and numbers the program formats follow it.
    const QLocale interfaceLocale = InterfaceLocale(
        g_uiLanguage, m_environment.localeName.isEmpty() ? QLocale::system()
                                                         : QLocale(m_environment.localeName));
    QtTranslations().Install(interfaceLocale);

    // String database: without it every text is empty, but the program runs.
    CStringDatabase &strings = TheStringDb();
    if (!strings.Open(g_programDir + QStringLiteral("TALver2007.str"), g_uiLanguage))
        ShowError(strings.LastError());
    strings.InstallAsUiStringProvider();
    if (!CanWriteSettingsFile(m_profile.Path()))
        ShowError(UiFormat(UiString(29502), {QDir::toNativeSeparators(m_profile.Path())}));

    g_charSet = 0;
    g_bigFont = m_profile.GetInt(QStringLiteral("MainWindow"), QStringLiteral("BigFont"), 0) != 0;
    CreateFonts();
    if (m_pUi) {
        m_pUi->CreateRenderers(g_bigFont ? RENDERER_TWIPS_BIG : RENDERER_TWIPS);
        m_pUi->StartSplash();
    }

    g_backupDir = m_profile.GetString(QStringLiteral("MainWindow"), QStringLiteral("BackUpExtDir"));
    g_uiFlags[3] = m_profile.GetInt(QStringLiteral("BETA"), QStringLiteral("Models"), 0) != 0;

    // The one document, and the project the command line names. The project
    // itself is opened by the main frame once the window is up.
    m_pDocument = std::make_unique<CTalDoc>();
    m_pDocument->OnNewDocument();
    const CommandLineInfo commandLine = ParseCommandLine(arguments);
    if (!commandLine.projectPath.isEmpty()) {
        const QString path = QFileInfo(commandLine.projectPath).absoluteFilePath();
        if (m_pDocument->OnOpenDocument(path)) {
            m_commandLineProject = path;
        } else {
            // Say why nothing opens; the user then chooses in the start dialog.
            ShowError(UiFormat(UiString(29501), {QDir::toNativeSeparators(path)}));
        }
    }

    if (m_frameFactory)
        m_pMainWnd = m_frameFactory(*m_pDocument);
    if (!m_pMainWnd)
        return false;
    m_pMainWnd->show();
    m_pMainWnd->update();
    // From now on the end of a session, a kill or the loss of the display
    // ends the program as Exit does.
    m_pEndSignals.reset();
    m_pEndSignals = std::make_unique<CEndSignals>([this] { EndOnSignal(); });
    m_pDisplayLoss.reset();
    m_pDisplayLoss = std::make_unique<CDisplayLoss>([this] { return EndWithoutDisplay(); });
    return true;
}

int CTalApp::EndWithoutDisplay()
{
    // Exit without what needs the screen: no window is closed or destroyed,
    // nothing is shown; the process ends right after.
    auto *target = dynamic_cast<CDisplayLossTarget *>(m_pMainWnd.data());
    const bool stored = !target || target->EndWithoutDisplay();
    if (g_deleteSettingsOnExit)
        m_profile.DeleteFile();
    return stored ? 0 : 1;
}

void CTalApp::EndOnSignal()
{
    if (!m_pMainWnd || !m_pEndSignals)
        return;
    // Exit is chosen from the main event loop, once the command under way
    // (which may be what delivered the signal) has ended with its writes and
    // its windows, and a paint pump with its caller. Until then nobody is
    // there to answer: a dialog, box or menu open above the loop is closed
    // as the user closes it without choosing, and so is every one shown
    // meanwhile, so that what asks finishes and the end follows.
    if (!m_pNobodyAnswers)
        m_pNobodyAnswers = std::make_unique<CNobodyAnswers>();
    if (QThread::currentThread()->loopLevel() > 1) {
        QTimer::singleShot(100, m_pEndSignals.get(), [this] { EndOnSignal(); });
        return;
    }
    if (EndMustWait(m_pEndSignals.get(), [this] { EndOnSignal(); }))
        return;
    // Nobody answers the close either: what it tells (the last changes kept
    // in the log beside the file, typed words the disk refused kept in a
    // file of their own) goes to the error output, and nothing it would ask
    // keeps the program open.
    m_pMainWnd->close();
}

void CTalApp::ReleaseWindowsAndDocument()
{
    // The frame goes before the document it shows; the document closes the
    // database with its engine.
    delete m_pMainWnd.data();
    m_pMainWnd.clear();
    m_pDocument.reset();
}

int CTalApp::ExitInstance()
{
    if (!m_started)
        return 0;
    m_started = false;
    // Signals and the loss of the display no longer end anything: the end
    // runs to the process's return whatever comes.
    if (m_pEndSignals)
        m_pEndSignals->KeepUntilEnd();
    if (m_pDisplayLoss)
        m_pDisplayLoss->SetEnding();
    ReleaseWindowsAndDocument();
    m_pNobodyAnswers.reset();

    if (m_pUi)
        m_pUi->DestroyRenderers();
    g_guiFont = nullptr;
    m_pGuiFont.reset();
    g_baseUiFont = QFont();

    if (g_deleteSettingsOnExit)
        m_profile.DeleteFile();

    TheStringDb().Close();
    m_bundle.Unload();
    QtTranslations().Remove();

    if (!g_restartCommandLine.isEmpty() && !g_restartCommandLine.first().isEmpty() && m_starter) {
        const QStringList arguments = g_restartCommandLine.mid(1);
        m_starter(g_restartCommandLine.first(), arguments, g_programDir);
    }
    return 0;
}

void CTalApp::OnAppAbout()
{
    if (m_pUi)
        m_pUi->ShowAbout(m_pMainWnd);
}
