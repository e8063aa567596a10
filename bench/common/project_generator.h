#pragma once

#include <QString>

#include <cstdint>

// Writes a synthetic but realistic project through the data engine, the same
// for the same seed: texts of real RTF (paragraphs of plain ASCII prose, so
// character positions are plain-text positions with one character per
// paragraph end), a code tree three levels deep, codings on real character and
// paragraph positions, memos and a few text variables.
struct ProjectGeneratorOptions {
    int texts = 100;
    int codes = 50;
    int codings = 2000;
    int memos = 100;
    uint64_t seed = 1;
    int textBytes = 20000; // about this much RTF per text
    int variables = 3;     // text variables
    // The document system beyond groups; all off by default, so that the
    // projects of the other benchmarks stay as they were.
    int rootTexts = 0;       // the last texts stand directly under the root
    int textSets = 0;        // sets of texts, each with members
    int codeSets = 0;        // sets of codes, each with members
    bool textColors = false; // every seventh text gets a colour
    int linkPairs = 0;       // links between two anchors (two link rows each)
    int fileLinks = 0;       // links to files; every third one a ".kml" geo link
    bool memoCodes = false;  // memos name 0 to 3 linked codes
};

struct ProjectGeneratorStats {
    double seconds = 0.0;
    long long fileBytes = 0;
    long long rtfBytes = 0; // unpacked rich text written
};

// Creates the project at `path`, which must not exist yet. False with a
// message in `error` when anything fails; a half-written file is removed.
bool GenerateProject(const QString &path, const ProjectGeneratorOptions &options, QString *error,
                     ProjectGeneratorStats *stats = nullptr);

// The project sizes used by the benchmarks.
ProjectGeneratorOptions LargeProjectOptions();
// Two texts of about 1 MB with 2,000 codings and 20 memos each: a text as
// densely coded as a long interview gets.
ProjectGeneratorOptions DenseProjectOptions();
// Two texts of about 4 MB with 200 codings each: the longest texts users
// open and type into.
ProjectGeneratorOptions BigTextProjectOptions();
