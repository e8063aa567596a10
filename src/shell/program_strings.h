#pragma once

#include <QString>

// The program's own small string table, independent of the UI language.
constexpr int PROGRAM_STRING_BUILD = 1;
constexpr int PROGRAM_STRING_VERSION = 2;
constexpr int PROGRAM_STRING_PRODUCT = 3;
constexpr int PROGRAM_STRING_TITLE = 4;

// Empty for any other number.
QString ProgramString(int id);
