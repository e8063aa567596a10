#pragma once

#include <QHash>

// Old-to-new ids of one kind of object during one copy between two stores:
// every store numbers its rows itself, so whatever refers to a source object
// is written with the id its counterpart has in the target. A source id that
// is not in the map has no counterpart.
class IdMap
{
public:
    void Set(int sourceId, int targetId) { m_map.insert(sourceId, targetId); }
    bool Contains(int sourceId) const { return m_map.contains(sourceId); }
    // The target id, or 0 when the source id has no counterpart.
    int Value(int sourceId) const { return m_map.value(sourceId, 0); }
    bool Lookup(int sourceId, int &targetId) const
    {
        const auto found = m_map.constFind(sourceId);
        if (found == m_map.cend())
            return false;
        targetId = found.value();
        return true;
    }
    int Count() const { return int(m_map.size()); }
    void Clear() { m_map.clear(); }
    const QHash<int, int> &Entries() const { return m_map; }

private:
    QHash<int, int> m_map;
};
