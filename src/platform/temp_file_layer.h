#pragma once

#include "platform/sql_error.h"

#include <QString>

// Puts a thin file layer in front of the library's default one, for every
// database opened afterwards: temporary files (the journals a transaction
// keeps in memory until they outgrow it, temporary tables, sorting) take
// writes of any length, and a write they have no room for is noted with
// their folder (TakeTempFileRefusal); everything else is the default
// layer's own. Called by ConfigureSqlLibrary; further calls do nothing.
void InstallTempFileLayer();

// A write one of the library's temporary files had no room for (a full
// disk, a quota, a file-size limit).
struct TempFileRefusal {
    QString folder;   // where the library keeps its temporary files
    qint64 bytes = 0; // the length the file was to reach
    int systemError = 0;
};
// The last such refusal on this thread since the last call, taken once:
// the failure the library reports next is the one it caused.
bool TakeTempFileRefusal(TempFileRefusal &refusal);

// What the user is told of a temporary folder without room: the folder and
// the room the work needs there (at least `bytes`).
QString TemporaryFolderFullText(const QString &folder, qint64 bytes);
// The reason of a database failure as the user is told it: one of a
// temporary folder without room by that folder and the room needed, any
// other by its message.
QString FailureReasonText(const CSqlError &error);
