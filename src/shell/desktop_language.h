#pragma once

#include <QString>

// The language the desktop shows its programs in, as the environment says
// (LANGUAGE, LC_ALL, LC_MESSAGES, LANG; the variable for numbers alone does
// not count): e.g. "de-DE"; "C" when none is set. The first start follows
// it when no language was chosen at installation.
QString DesktopLanguageName();
