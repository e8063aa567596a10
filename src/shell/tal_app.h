#pragma once

#include "shell/language_bundle.h"
#include "shell/profile.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>

class CAppUi;
class CDisplayLoss;
class CEndSignals;
class CNobodyAnswers;
class CTalDoc;

// What the command line asks for. The first argument that is not an option
// names the project to open; "--" ends the options, so a file whose name
// starts with '-' can be given after it. Options are not part of the
// program's interface and are skipped.
struct CommandLineInfo {
    QString projectPath; // empty: no project given
    QStringList ignored; // options and surplus arguments that were skipped
};

// `arguments` without the program itself.
CommandLineInfo ParseCommandLine(const QStringList &arguments);

// What the error output says when the display cannot be reached or goes away
// before the main window is up. Before start-up has opened the string
// database, the one beside the program is read, in German on a German
// system and in English otherwise.
QString NoDisplayAtStartUpText();

// The application object: start-up and exit of the program. There is one,
// `theApp`; main() runs InitInstance, the event loop, then ExitInstance.
class CTalApp
{
public:
    // Command id of the About dialog.
    static constexpr int ID_APP_ABOUT = 57664;
    // Bitmap of the splash picture and the time it stays at most.
    static constexpr int SPLASH_BITMAP = 116;
    static constexpr int SPLASH_TIMEOUT_MS = 30000;

    // The main window of the single document, made by the main frame layer
    // (which the shell does not know). It receives the document and must not
    // show itself; null when it cannot be created. main() plugs in
    // `CreateMainFrame` of "mainframe/main_frame_factory.h" when that exists.
    using MainFrameFactory = std::function<QWidget *(CTalDoc &document)>;

    // Where start-up looks; empty fields take the real places (the folder of
    // the program file, the XDG data folder, the system locale).
    struct Environment {
        QString programDir;
        QString dataDir;
        QString localeName;
    };

    CTalApp();
    ~CTalApp();
    CTalApp(const CTalApp &) = delete;
    CTalApp &operator=(const CTalApp &) = delete;

    void SetUi(CAppUi *ui) { m_pUi = ui; }
    void SetMainFrameFactory(MainFrameFactory factory) { m_frameFactory = std::move(factory); }
    void SetEnvironment(const Environment &environment) { m_environment = environment; }

    // True when the event loop is to run; false when the program must end at
    // once (no language bundle, or no main window). `arguments` without the
    // program itself.
    bool InitInstance(const QStringList &arguments);
    // Releases what start-up made and starts the program again when a
    // language change asked for it. Returns 0.
    int ExitInstance();

    // ID_APP_ABOUT.
    void OnAppAbout();

    // The settings file in force.
    CProfile &Profile() { return m_profile; }
    CTalDoc *GetDocument() const { return m_pDocument.get(); }
    QWidget *GetMainWnd() const { return m_pMainWnd; }
    // The project named on the command line (as the document remembered it),
    // or empty; the main frame opens it in its deferred start-up.
    QString CommandLineProject() const { return m_commandLineProject; }
    // The bundle file in use, e.g. "tl2007eng.rcc".
    QString BundleFileName() const { return m_bundleFileName; }
    bool IsPortable() const { return m_portable; }

    // How the program is started again after a language change: the program
    // and its arguments; empty when no restart was asked for. Tests replace
    // the starter.
    using ProcessStarter = std::function<bool(const QString &program, const QStringList &arguments,
                                              const QString &workingDir)>;
    void SetProcessStarter(ProcessStarter starter) { m_starter = std::move(starter); }

private:
    void ShowError(const QString &text) const;
    void CreateFonts();
    void ReleaseWindowsAndDocument();
    void EndOnSignal();
    int EndWithoutDisplay();

    CAppUi *m_pUi = nullptr;
    MainFrameFactory m_frameFactory;
    ProcessStarter m_starter;
    Environment m_environment;
    CProfile m_profile;
    CLanguageBundle m_bundle;
    std::unique_ptr<CTalDoc> m_pDocument;
    QPointer<QWidget> m_pMainWnd;
    std::unique_ptr<CEndSignals> m_pEndSignals;
    std::unique_ptr<CNobodyAnswers> m_pNobodyAnswers;
    std::unique_ptr<CDisplayLoss> m_pDisplayLoss;
    std::unique_ptr<QFont> m_pGuiFont;
    QString m_commandLineProject;
    QString m_bundleFileName;
    bool m_portable = false;
    bool m_started = false;
};

// The one application object of the program.
extern CTalApp theApp;

// The settings file of the running program (theApp's profile).
CProfile &AppProfile();
