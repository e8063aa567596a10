#include "shell/app_globals.h"

#include "shell/program_strings.h"

QString g_programDir;
QString g_dataDir;
int g_uiLanguage = 0;
QString g_versionText;
// Titled before start-up too, so every message box carries the one title.
QString g_appTitle = ProgramString(PROGRAM_STRING_TITLE);
bool g_bigFont = false;
QFont g_baseUiFont;
QFont *g_guiFont = nullptr;
QString g_backupDir;
bool g_uiFlags[5] = {};
bool g_deleteSettingsOnExit = false;
QStringList g_restartCommandLine;
int g_comctlVersion = 600;
int g_quickCodeLimit = 20;
bool g_richMenuText = false;
