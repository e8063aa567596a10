/*
 * Keeps the rules of the option dialogs apart from any widget. GeneratorListEntries is the one
 * table of which kind has which list; GeneratorListOption asks it first and then returns a pointer
 * into the caller's options, and GeneratorTakeListValue writes and checks the value through that
 * pointer. A list without entries therefore has no option, and taking its value changes nothing.
 */
#include "modeler/generator_options.h"

#include <algorithm>

QList<int> GeneratorListEntries(int kind, int list)
{
    const QList<int> limits{5, 10, 15, 20};
    switch (kind) {
    case MODEL_KIND_ONE_CASE:
        if (list == GEN_LIST_MEMOS || list == GEN_LIST_CODES)
            return limits;
        if (list == GEN_LIST_SEGMENTS)
            return {3, 5, 10};
        break;
    case MODEL_KIND_ONE_CODE:
        if (list == GEN_LIST_MEMOS)
            return limits;
        if (list == GEN_LIST_SEGMENTS)
            return {5, 10, 20, 25};
        break;
    case MODEL_KIND_CODE_THEORY:
        if (list == GEN_LIST_MEMOS)
            return {5, 10, 15, 20, 25, 30, 35, 40};
        // The highest depth, 2, is also the bound GeneratorTakeListValue clamps to for this kind;
        // change both together.
        if (list == GEN_LIST_CODES)
            return {0, 1, 2};
        break;
    case MODEL_KIND_CODE_COOCCURRENCE:
        if (list == GEN_LIST_MEMOS) {
            QList<int> out;
            for (int i = 1; i <= 20; ++i)
                out << i;
            out << 25 << 30 << 35 << 40 << 45 << 50 << 60 << 70 << 80 << 90 << 100;
            return out;
        }
        if (list == GEN_LIST_CODES) {
            QList<int> out;
            // The depths 0 to 10 match the other clamp bound in GeneratorTakeListValue.
            for (int i = 0; i <= 10; ++i)
                out << i;
            return out;
        }
        break;
    case MODEL_KIND_CODE_SUBCODE:
        if (list == GEN_LIST_CODES)
            return limits;
        if (list == GEN_LIST_SEGMENTS)
            return {3, 5, 10};
        break;
    default: break;
    }
    return {};
}

int GeneratorListSelection(const QStringList &entries, int value)
{
    const QString prefix = QString::number(value);
    // Ascending entries make the exact one win: for 2 among 1 to 20, "2" is met before "20".
    for (int i = 0; i < entries.size(); ++i)
        if (entries[i].startsWith(prefix))
            return i;
    return -1;
}

std::int32_t *GeneratorListOption(int kind, int list, ModelGeneratorOptions &o)
{
    if (GeneratorListEntries(kind, list).isEmpty())
        return nullptr;
    switch (list) {
    case GEN_LIST_MEMOS:
        return kind == MODEL_KIND_CODE_COOCCURRENCE ? &o.m_nMinCooccurrences : &o.m_nMemoLimit;
    case GEN_LIST_CODES:
        return (kind == MODEL_KIND_CODE_THEORY || kind == MODEL_KIND_CODE_COOCCURRENCE) ? &o.m_nDepth
                                                                                        : &o.m_nCodeLimit;
    case GEN_LIST_SEGMENTS: return &o.m_nSegmentLimit;
    default: return nullptr;
    }
}

void GeneratorTakeListValue(int kind, int list, const QString *chosen, ModelGeneratorOptions &o)
{
    std::int32_t *value = GeneratorListOption(kind, list, o);
    if (!value)
        return;
    // Without a chosen entry the stored value still goes through the checks below.
    if (chosen) {
        bool ok = false;
        // Text that is not a whole number leaves ok false and the stored value as it was.
        const int v = chosen->trimmed().toInt(&ok);
        if (ok)
            *value = v;
    }
    if (value == &o.m_nMinCooccurrences)
        return;
    // The address tells a depth from a limit, as one control serves both. A depth of 7 becomes 2
    // for the code theory kind and stays 7 for co-occurrences.
    if (value == &o.m_nDepth) {
        *value = std::clamp(*value, 0, kind == MODEL_KIND_CODE_THEORY ? 2 : 10);
        return;
    }
    if (*value <= 0)
        *value = 5;
}
