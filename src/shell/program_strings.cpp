/*
 * Maps a number to a text compiled into the program, so a lookup needs neither the string database
 * nor a file.
 */
#include "shell/program_strings.h"

QString ProgramString(int id)
{
    switch (id) {
    case PROGRAM_STRING_BUILD: return QStringLiteral("3013");
    case PROGRAM_STRING_VERSION: return QStringLiteral("2007  R161210");
    case PROGRAM_STRING_PRODUCT: return QStringLiteral("TALVER2007");
    case PROGRAM_STRING_TITLE: return QStringLiteral("TALVER 2007");
    default: return QString();
    }
}
