/*
 * Searches a text for many strings at once. Add collects the distinct strings, Build turns them
 * into a trie, flattens it into node and edge arrays and links the nodes, and Scan then walks the
 * text without stepping back. Build has to follow the last new string, because Add clears m_built
 * and Scan finds nothing while it is clear.
 */
#include "wordfreq/pattern_index.h"

#include <algorithm>
#include <map>

CPatternIndex::CPatternIndex() = default;

int CPatternIndex::Add(const QString &pattern)
{
    if (pattern.isEmpty())
        return -1;
    const auto found = m_ids.constFind(pattern);
    if (found != m_ids.cend())
        return found.value();
    // The id is the next free index, the same in m_lengths and m_patterns.
    const int id = int(m_lengths.size());
    m_ids.insert(pattern, id);
    m_lengths.push_back(int(pattern.size()));
    m_patterns.push_back(pattern);
    m_built = false;
    return id;
}

int CPatternIndex::Child(int node, char16_t c) const
{
    const Node &n = m_nodes[size_t(node)];
    const Edge *first = m_edges.data() + n.firstEdge;
    const Edge *last = first + n.edgeCount;
    // Up to eight edges are compared one by one; longer runs use a binary search, which needs the
    // edges sorted by unit. Build gets that order from std::map.
    if (n.edgeCount <= 8) {
        for (const Edge *e = first; e != last; ++e)
            if (e->c == c)
                return e->target;
        return -1;
    }
    const Edge *e = std::lower_bound(first, last, c, [](const Edge &edge, char16_t v) { return edge.c < v; });
    return e != last && e->c == c ? e->target : -1;
}

void CPatternIndex::Build()
{
    // The trie with ordered children first, then flattened.
    std::vector<std::map<char16_t, int>> children(1);
    std::vector<int> out(1, -1);
    for (size_t id = 0; id < m_patterns.size(); ++id) {
        int node = 0;
        for (QChar ch : m_patterns[id]) {
            const char16_t c = ch.unicode();
            auto it = children[size_t(node)].find(c);
            if (it == children[size_t(node)].end()) {
                const int next = int(children.size());
                children[size_t(node)].emplace(c, next);
                children.emplace_back();
                out.push_back(-1);
                node = next;
            } else {
                node = it->second;
            }
        }
        // The node where a string ends keeps its id. As Add refuses duplicates, no second string
        // can end at the same node.
        out[size_t(node)] = int(id);
    }
    m_nodes.assign(children.size(), Node());
    m_edges.clear();
    for (size_t i = 0; i < children.size(); ++i) {
        m_nodes[i].firstEdge = int(m_edges.size());
        m_nodes[i].edgeCount = int(children[i].size());
        m_nodes[i].out = out[i];
        for (const auto &[c, target] : children[i])
            m_edges.push_back({c, target});
    }
    // Units that start no string lead back to the root, so the root step needs no search.
    m_rootNext.assign(65536, 0);
    for (const auto &[c, target] : children[0])
        m_rootNext[c] = target;

    // Failure links breadth first.
    std::vector<int> queue;
    queue.reserve(m_nodes.size());
    for (const auto &[c, target] : children[0]) {
        m_nodes[size_t(target)].fail = 0;
        queue.push_back(target);
    }
    for (size_t head = 0; head < queue.size(); ++head) {
        const int node = queue[head];
        for (const auto &[c, target] : children[size_t(node)]) {
            // The failure link is found by trying the same unit from the parent's failure node,
            // then from that node's own, down to the root. Breadth-first order ensures that these
            // shallower nodes are finished already.
            int f = m_nodes[size_t(node)].fail;
            int next;
            while (true) {
                if (f == 0) {
                    next = m_rootNext[c];
                    break;
                }
                const int child = Child(f, c);
                if (child >= 0) {
                    next = child;
                    break;
                }
                f = m_nodes[size_t(f)].fail;
            }
            Node &t = m_nodes[size_t(target)];
            t.fail = next == target ? 0 : next;
            const Node &failNode = m_nodes[size_t(t.fail)];
            // Skipping failure nodes without a string lets Scan jump from one hit to the next.
            t.dictLink = failNode.out >= 0 ? t.fail : failNode.dictLink;
            queue.push_back(target);
        }
    }
    m_built = true;
}

void CPatternIndex::Scan(QStringView text, std::vector<std::vector<int>> &starts) const
{
    starts.resize(m_lengths.size());
    for (auto &list : starts)
        list.clear();
    if (m_lengths.empty() || !m_built)
        return;
    const char16_t *data = reinterpret_cast<const char16_t *>(text.utf16());
    const int n = int(text.size());
    int state = 0;
    for (int i = 0; i < n; ++i) {
        const char16_t c = data[i];
        while (true) {
            if (state == 0) {
                state = m_rootNext[c];
                break;
            }
            const int child = Child(state, c);
            if (child >= 0) {
                state = child;
                break;
            }
            state = m_nodes[size_t(state)].fail;
        }
        if (state == 0)
            continue;
        const Node &node = m_nodes[size_t(state)];
        // With "she" and "he" added, the text "she" reaches the node of "she" at i = 2 and records
        // 2 - 3 + 1 = 0. Its dictLink leads to "he", which records 2 - 2 + 1 = 1.
        int v = node.out >= 0 ? state : node.dictLink;
        while (v > 0) {
            const Node &hit = m_nodes[size_t(v)];
            starts[size_t(hit.out)].push_back(i - m_lengths[size_t(hit.out)] + 1);
            v = hit.dictLink;
        }
    }
}
