#pragma once

#include <QString>

// Files this process keeps locked (the open project's database). Its lock
// holds whatever else opens the file (database_lock.h); this is the second
// line: a held file, its write-ahead log or journal, under whatever name the
// user gave it (a link, a bind mount, /proc/self/fd/N), is never read or
// written by a command. Every file name the user chooses, and every stored
// one the program opens, is asked about here (CheckUserFile).
void HoldLockedFile(const QString &path, const void *holder);
void ReleaseLockedFile(const void *holder); // what `holder` holds, if anything
// Also true for a name that does not exist yet but would be the held file's
// log or journal (its folder under any name).
bool IsLockedFileOfThisProcess(const QString &path);
// The check every writer and every file prompt makes: a held project file of
// this process (as above) or of another copy of the program. Another
// program's project is found under any name of its database file, and its
// log or journal by the name beside it, whether or not that exists yet.
bool IsHeldProjectFile(const QString &path);

// Whether two names lead to the same file (hard links and symbolic links
// included); names of files that do not exist compare as cleaned paths.
bool SameFileOnDisk(const QString &a, const QString &b);
