#pragma once

#include "common/project_generator.h"

#include "data/topic_ids.h"

#include <QString>

class CStringDatabase;

#include <chrono>
#include <memory>
#include <string>
#include <vector>

class CTalDoc;
class QTemporaryDir;
class QWidget;

// Resident memory of this process in KiB (0 where it cannot be read).
long ResidentKiB();

// Seconds passed since `since`.
double SecondsSince(std::chrono::steady_clock::time_point since);

// The longest time in ms the event loop stood still while it ran for `ms`:
// a timer of 1 ms notes when it was served.
double LongestGapWhileRunning(int ms);

// Takes "--project=FILE" out of the command line: its value (empty when not
// given), with every other argument, the program name first, left in `rest`.
QString TakeProjectArgument(int argc, char **argv, std::vector<char *> *rest);

// Leaves `*project` alone when it is set; otherwise generates a project of
// `options` as `fileName` in `dir` and points `*project` at it. False, with
// the reason on stderr, when generating fails.
bool EnsureProject(QString *project, const QTemporaryDir &dir, const QString &fileName,
                   const ProjectGeneratorOptions &options, const char *label);

// Runs the benchmarks the remaining command line selects.
void RunBenchmarks(std::vector<char *> &rest);

// A document holding the engine of `path` with every stored topic loaded;
// null when the file cannot be opened or a topic cannot be loaded.
std::unique_ptr<CTalDoc> OpenLoadedDocument(const QString &path);

// The bare sqlite3 counterpart of the engine's load: one statement a stored
// topic, with the columns the engine keeps (everything but blobs, transient
// fields and variables) in its row order.
struct BareTopicQuery {
    std::string sql;
    std::string countSql;   // the number of rows, to reserve the table as the engine does
    std::vector<int> types; // field type per column
};

std::vector<BareTopicQuery> BareTopicQueries(const QString &project);

// Bytes a cell of each field type takes in the packed rows of the bare read.
struct BareCellSizes {
    int text = 128;
    int longText = 128;
    int number = 12; // doubles
    int date = 12;
};

// Reads every row of `queries` from `project` into packed in-memory tables,
// the way a hand-written loader would. False with the reason in `error`.
bool ReadBareRows(const QString &project, const std::vector<BareTopicQuery> &queries,
                  const BareCellSizes &cells, long *rows, std::string *error);

// The document of the program started through the application object, once
// its project is open and shown: the document has its engine and rows and no
// wait cursor is up any more (the open shows one from start to end). Null
// before; `frame` then receives the main window.
CTalDoc *ProjectShown(QWidget **frame);

// Registers the English language bundle found beside the program and opens its
// string database as the source of the program's texts. Without the bundle it
// says so and answers false; without the string database only when `needStrings`.
bool LoadLanguageBundle(CStringDatabase &strings, bool needStrings);
