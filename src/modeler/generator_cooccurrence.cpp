// The model of codes that occur together with one or more seed codes.

#include "modeler/generator_rows.h"
#include "modeler/model_generator.h"
#include "modeler/modeler_canvas_state.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace
{
struct Span {
    int start = 0, finish = 0;
};

// Whether a coding of the other code [a, fa] and one of the seed [b, fb]
// overlap: the one that starts first must end after the other starts;
// segments that only touch do not overlap.
bool Overlap(int a, int fa, int b, int fb)
{
    if (b < a)
        return fb > a;
    if (b > a)
        return fa > b;
    return fa > a || fb > a;
}

// The codings of a code within the weight window, by text, each text's
// spans sorted by start.
QHash<int, QVector<Span>> SpansByText(CTopicStore *store, int code, int w1, int w2)
{
    QHash<int, QVector<Span>> byText;
    RowCursor row;
    for (int id : KeysByLink(store, TOPIC_CODINGS, TOPIC_CODEWORDS, code)) {
        const GenCodingRow c = ReadCodingRow(store, id, row);
        if (!c.ok || c.weight < w1 || c.weight > w2)
            continue;
        byText[c.text].append(Span{c.start, c.finish});
    }
    for (auto it = byText.begin(); it != byText.end(); ++it)
        std::sort(it->begin(), it->end(), [](const Span &x, const Span &y) { return x.start < y.start; });
    return byText;
}

// The number of overlapping pairs between the seed's spans and the other
// code's spans of one text: for each span of the other code the seed spans
// that start before it are checked one by one, and those that start at or
// after it only up to the first that starts past its end.
long long CountPairs(const QVector<Span> &seed, const QVector<Span> &other)
{
    long long count = 0;
    for (const Span &y : other) {
        const auto first = std::lower_bound(seed.begin(), seed.end(), y.start,
                                            [](const Span &s, int v) { return s.start < v; });
        for (auto it = seed.begin(); it != first; ++it)
            if (it->finish > y.start)
                ++count;
        for (auto it = first; it != seed.end(); ++it) {
            if (it->start > y.start && it->start >= y.finish)
                break;
            if (Overlap(y.start, y.finish, it->start, it->finish))
                ++count;
        }
    }
    return count;
}
} // namespace

void CModelGenerator::FindCooccurringCodes(int code, CIdArray &out, int least, int weightFrom,
                                           int weightTo)
{
    // A code that never overlaps the seed does not occur with it, whatever
    // least number an edited profile holds.
    least = std::max(least, 1);
    CTopicStore *store = m_pCanvas ? m_pCanvas->m_pStore : nullptr;
    const QHash<int, QVector<Span>> seed = SpansByText(store, code, weightFrom, weightTo);
    if (KeysByLink(store, TOPIC_CODINGS, TOPIC_CODEWORDS, code).isEmpty())
        return;
    CIdArray codes;
    if (store)
        store->ListKeys(TOPIC_CODEWORDS, codes);
    RowCursor row;
    for (int y : codes) {
        if (y == code)
            continue;
        long long count = 0;
        // Only codings in a text that the seed has codings in can overlap.
        QHash<int, QVector<Span>> other;
        for (int id : KeysByLink(store, TOPIC_CODINGS, TOPIC_CODEWORDS, y)) {
            const GenCodingRow c = ReadCodingRow(store, id, row);
            if (!c.ok || c.weight < weightFrom || c.weight > weightTo || !seed.contains(c.text))
                continue;
            other[c.text].append(Span{c.start, c.finish});
        }
        for (auto it = other.cbegin(); it != other.cend(); ++it)
            count += CountPairs(seed.value(it.key()), it.value());
        if (count >= least)
            out.append(y);
    }
}

void CModelGenerator::FindCooccurringCodesByPairs(int code, CIdArray &out, int least,
                                                  int weightFrom, int weightTo)
{
    least = std::max(least, 1);
    CTopicStore *store = m_pCanvas ? m_pCanvas->m_pStore : nullptr;
    const CIdArray seedCodings = KeysByLink(store, TOPIC_CODINGS, TOPIC_CODEWORDS, code);
    if (seedCodings.isEmpty())
        return;
    QVector<GenCodingRow> seed;
    for (int id : seedCodings)
        seed.append(ReadCodingRow(store, id));
    CIdArray codes;
    if (store)
        store->ListKeys(TOPIC_CODEWORDS, codes);
    for (int y : codes) {
        if (y == code)
            continue;
        long long count = 0;
        for (int id : KeysByLink(store, TOPIC_CODINGS, TOPIC_CODEWORDS, y)) {
            const GenCodingRow a = ReadCodingRow(store, id);
            for (const GenCodingRow &b : seed) {
                if (!a.ok || !b.ok || a.weight < weightFrom || a.weight > weightTo
                    || b.weight < weightFrom || b.weight > weightTo || a.text != b.text)
                    continue;
                if (Overlap(a.start, a.finish, b.start, b.finish))
                    ++count;
            }
        }
        if (count >= least)
            out.append(y);
    }
}

void CModelGenerator::BuildCooccurrenceModel()
{
    if (!m_pCanvas || m_seedNodeIds.isEmpty() || m_nPromptNodeId == 0
        || m_pCanvas->FindNode(m_nPromptNodeId) < 0)
        return;
    CModelerCanvasState &canvas = *m_pCanvas;
    CTopicStore *store = canvas.m_pStore;
    if (m_pHost)
        m_pHost->SetWaitCursor(true);
    const float cx = m_ptCentre.x;
    float cy = m_ptCentre.y;

    CObjectRefArray seeds, subcodes, cooccurring;
    CIdArray allFound;
    int k = 0;
    for (std::uint32_t seedId : m_seedNodeIds) {
        const int index = canvas.FindNode(int(seedId));
        if (index < 0)
            continue;
        const int s = canvas.m_nodes[index].m_nObjectId;
        seeds.append(MakeRef(TOPIC_CODEWORDS, s, 0, 0, int(seedId)));
        if (m_nDepth > 0) {
            CIdArray subs;
            CollectSubcodesToDepth(s, subs, m_bActivatedCodesOnly, 0, m_nDepth);
            for (int sub : subs) {
                int shownBy = 0;
                for (std::uint32_t other : m_seedNodeIds) {
                    const int j = canvas.FindNode(int(other));
                    if (j >= 0 && canvas.m_nodes[j].m_nObjectTopic == TOPIC_CODEWORDS
                        && canvas.m_nodes[j].m_nObjectId == sub) {
                        shownBy = int(other);
                        break;
                    }
                }
                if (shownBy == 0)
                    ++k;
                subcodes.append(MakeRef(TOPIC_CODEWORDS, sub, int(seedId), s, shownBy));
            }
        }
        CIdArray found;
        FindCooccurringCodes(s, found, m_nMinCooccurrences, m_nWeightFrom, m_nWeightTo);
        for (int y : found) {
            cooccurring.append(MakeRef(TOPIC_CODEWORDS, y, int(seedId), s));
            allFound.append(y);
        }
    }
    RemoveDuplicateIds(allFound);
    const int u = int(allFound.size());

    const MapNode &prompt = canvas.m_nodes[canvas.FindNode(m_nPromptNodeId)];
    float r = (prompt.m_y + prompt.m_h / 2) - LongTitleLine();
    if (GEN_TWO_PI * r < float(u) * 150) {
        const float grown = 150 * float(u) / GEN_TWO_PI;
        cy += grown - r;
        r = grown;
    }

    const int s = int(m_seedNodeIds.size());
    if (s == 1) {
        CentreNode(int(m_seedNodeIds.first()), cx, cy);
    } else {
        for (int j = 0; j < s; ++j) {
            const float a = float(j) * GEN_TWO_PI / float(s);
            CentreNode(int(m_seedNodeIds[j]), cx + 0.45f * r * std::cos(a), cy - 0.45f * r * std::sin(a));
        }
    }

    if (k > 0) {
        const float step = GEN_TWO_PI / float(k);
        float a = 3.14159265f / float(k);
        for (ObjectRef &sub : subcodes) {
            if (sub.m_value3 == 0) {
                const GenCodeRow row = ReadCodeRow(store, sub.m_id);
                sub.m_value3 = AddNode(TOPIC_CODEWORDS, sub.m_id, row.name, row.color);
                CentreNode(sub.m_value3, cx + 1.5f * r * std::cos(a), cy - r * std::sin(a));
                a += step;
            }
            if (canvas.FindNode(sub.m_value3) >= 0)
                AddGeneratedLink(sub.m_value3, sub.m_value1, 1, 0xFFC40000);
        }
    } else {
        // Subcodes that seeds show are joined to their seed all the same.
        for (const ObjectRef &sub : subcodes)
            if (sub.m_value3 != 0 && canvas.FindNode(sub.m_value3) >= 0)
                AddGeneratedLink(sub.m_value3, sub.m_value1, 1, 0xFFC40000);
    }

    if (u > 0) {
        const float step = GEN_TWO_PI / float(u);
        float a = 0;
        for (ObjectRef &code : cooccurring) {
            int node = canvas.FindObjectNode(TOPIC_CODEWORDS, code.m_id);
            if (node == 0) {
                const GenCodeRow row = ReadCodeRow(store, code.m_id);
                node = AddNode(TOPIC_CODEWORDS, code.m_id, row.name, row.color);
                CentreNode(node, cx + 1.5f * (r + 100) * std::cos(a), cy - (r + 100) * std::sin(a));
                a += step;
            }
            code.m_value3 = node;
            if (canvas.FindNode(node) >= 0)
                AddGeneratedLink(node, code.m_value1);
        }
    }
    if (m_pHost)
        m_pHost->SetWaitCursor(false);
    Finish();
}
