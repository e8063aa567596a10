#pragma once

#include <QHash>
#include <QString>
#include <QStringView>

#include <vector>

// Finds every occurrence (overlapping ones too) of many strings in a text in
// one pass over the text: a trie of the strings with failure links, whose
// root has a direct table for every UTF-16 unit.
class CPatternIndex
{
public:
    CPatternIndex();

    // The id of the string (equal strings share one id); -1 for an empty one.
    int Add(const QString &pattern);
    int Count() const { return int(m_lengths.size()); }
    int Length(int id) const { return m_lengths[size_t(id)]; }

    // Must run after the last Add and before Scan.
    void Build();

    // starts[id] receives the start of every occurrence of string id, in
    // ascending order; every list is emptied first.
    void Scan(QStringView text, std::vector<std::vector<int>> &starts) const;

private:
    struct Node {
        int fail = 0;
        int out = -1;      // string ending here
        int dictLink = -1; // nearest node on the failure chain with a string
        int firstEdge = 0;
        int edgeCount = 0;
    };
    struct Edge {
        char16_t c;
        int target;
    };

    int Child(int node, char16_t c) const;

    QHash<QString, int> m_ids;
    std::vector<int> m_lengths;
    std::vector<QString> m_patterns;
    std::vector<Node> m_nodes;
    std::vector<Edge> m_edges;  // each node's edges sorted by unit
    std::vector<int> m_rootNext; // 65536 entries
    bool m_built = false;
};
