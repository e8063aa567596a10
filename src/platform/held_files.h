#pragma once

#include <QString>

// Files this process keeps locked (the open project's database). A POSIX
// record lock belongs to the process and drops as soon as any descriptor of
// the file is closed, so a held file, or its write-ahead log or journal, is
// never opened a second time under whatever name the user gave it: readers
// of user-chosen files ask here first and refuse it.
void HoldLockedFile(const QString &path, const void *holder);
void ReleaseLockedFile(const void *holder); // what `holder` holds, if anything
bool IsLockedFileOfThisProcess(const QString &path);

// Whether two names lead to the same file (hard links and symbolic links
// included); names of files that do not exist compare as cleaned paths.
bool SameFileOnDisk(const QString &a, const QString &b);
