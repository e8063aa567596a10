#pragma once

#include "modeler/model_generator.h"

#include <QList>
#include <QStringList>

// What the option dialogs of the model kinds show and how their values are
// taken back, without widgets: the entries of each list, the entry chosen
// for a value, and the check on OK.

// Control ids of the option dialogs' lists.
enum GeneratorOptionList {
    GEN_LIST_MEMOS = 1061,   // memo limit, least co-occurrences (kind 5)
    GEN_LIST_CODES = 1062,   // code limit, depth (kinds 4 and 5)
    GEN_LIST_SEGMENTS = 3129 // segment limit
};

// The entries of a kind's list, in order; empty when the kind has no such list.
QList<int> GeneratorListEntries(int kind, int list);
// The index of the first entry that begins with the value written in
// decimals, -1 when none does (so a stored 1 chooses "10").
int GeneratorListSelection(const QStringList &entries, int value);
// The option a list of a kind sets, or null.
std::int32_t *GeneratorListOption(int kind, int list, ModelGeneratorOptions &options);
// Takes the chosen entry's text (when one is chosen) into the option and
// checks the value: limits of 0 or less become 5, depths are held to their
// range; the least number of co-occurrences is taken as it is.
void GeneratorTakeListValue(int kind, int list, const QString *chosen, ModelGeneratorOptions &options);
