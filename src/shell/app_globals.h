#pragma once

#include <QFont>
#include <QString>
#include <QStringList>

// Values the whole program reads, fixed by start-up (CTalApp::InitInstance)
// unless said otherwise. Folders end in '/'.

extern QString g_programDir;  // folder of the program file
extern QString g_dataDir;     // per-user data folder
extern int g_uiLanguage;      // UI language index in force (0 German ... 10 Portuguese)
extern QString g_versionText; // version followed by the language bundle's suffix
extern QString g_appTitle;    // the application title
extern bool g_bigFont;        // MainWindow/BigFont
// The UI font as created at start-up; owner-drawn menus, trees, headers and
// the format bar's font boxes keep using it.
extern QFont g_baseUiFont;
// The current UI font; the main frame may point it at another font. Null
// before start-up and after exit.
extern QFont *g_guiFont;
extern QString g_backupDir; // MainWindow/BackUpExtDir
// [0] hide code counts, [1] code-tools bar shown, [2] visual-tools bar shown
// (main frame); [3] BETA/Models; [4] unused.
extern bool g_uiFlags[5];
// Set by the preferences: the settings file is deleted when the program ends.
extern bool g_deleteSettingsOnExit;
// Set by the UI-language commands: the program followed by its arguments (the
// open project's path as one argument of its own), started again when this
// run has ended. Empty for no restart.
extern QStringList g_restartCommandLine;
// Common-controls version as major * 100 + minor. Qt has no such library; the
// value keeps the layout rules of the modern controls.
extern int g_comctlVersion;
// The most entries the quick-code list keeps (values below 1 count as 1).
extern int g_quickCodeLimit;
// Set while a popup menu of code names is tracked.
extern bool g_richMenuText;

// UI font heights in pixels and renderer heights in twips, normal and big.
constexpr int UI_FONT_PIXELS = 11;
constexpr int UI_FONT_PIXELS_BIG = 13;
constexpr int RENDERER_TWIPS = 160;
constexpr int RENDERER_TWIPS_BIG = 190;
