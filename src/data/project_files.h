#pragma once

#include <QString>

class CDataEngine;

// Making project files without putting an existing one at risk: the new
// database is complete under a temporary name beside the target before it
// takes the target's name, so a failure leaves the old file as it was.
namespace ProjectFiles
{
// True when both paths name the same file (after links), or the same path
// when neither exists yet.
bool SameFile(const QString &a, const QString &b);
// True when a database engine (this program's or another) holds the file.
bool IsHeldByAnEngine(const QString &path);
// A free temporary name in the target's folder.
QString TemporaryNameBeside(const QString &target);
// Moves a complete database over the target: refused (false, with the
// reason's string number in `error`) when the target is `openProject`'s file
// or held by an engine. The target's stale log files go before the rename,
// so the new database never takes their pages.
bool MoveOver(const QString &temporary, const QString &target, const QString &openProject,
              QString &error);
// Makes an empty project database at the target in that way.
bool CreateEmptyProject(const QString &target, const QString &openProject, QString &error);
// Writes a compacted copy of the engine's project to the target in that way.
bool WriteCompactedCopy(CDataEngine &engine, const QString &target, QString &error);
} // namespace ProjectFiles
