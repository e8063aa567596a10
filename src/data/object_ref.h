#pragma once

#include <QList>

// One entry of a list of changed, deleted or selected objects: a topic (or a
// tree root id) and an object id, plus three integers that a list's user may
// give a meaning (0 otherwise). Five int32, in this order.
struct ObjectRef {
    int m_topic = 0;
    int m_id = 0;
    int m_value1 = 0;
    int m_value2 = 0;
    int m_value3 = 0;

    void Clear() { *this = ObjectRef(); }
    void Set(int topic, int id)
    {
        Clear();
        m_topic = topic;
        m_id = id;
    }
    bool operator==(const ObjectRef &other) const = default;
};

using CObjectRefArray = QList<ObjectRef>;

// Ids arrays are growable lists of int32.
using CIdArray = QList<int>;

// Removes every later repetition of a value, keeping first occurrences in order.
void RemoveDuplicateIds(CIdArray &ids);
// Keeps, in the order of `ids`, each value once for every equal value in `other`
// (a value that `other` lacks is dropped).
void IntersectIds(CIdArray &ids, const CIdArray &other);
