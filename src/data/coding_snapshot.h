#pragma once

#include "data/large_list.h"

#include <QHash>

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <unordered_map>
#include <vector>

class CTopic;
class CTopicStore;

// Where an integer field's 4-byte cell lies in the rows of a topic; -1 when the
// topic lacks the field or its cell holds no integer (the field definitions
// come from the project file, which may declare any type or none).
int IntCellOffset(const CTopic *topic, int fieldId);

// The integer in a row at an offset from IntCellOffset; `missing` for -1.
int ReadIntCell(const unsigned char *row, int offset, int missing = 0);

// Maps row keys to small values: a plain vector while the keys are dense, a
// hash map when a damaged or merged project has scattered keys.
template <class T> class CKeyMap
{
public:
    void Reset(int largestKey, int rowCount, T missing)
    {
        m_missing = missing;
        m_dense = largestKey >= 0 && int64_t(largestKey) <= int64_t(rowCount) * 8 + 4096;
        m_vector.assign(m_dense ? std::size_t(largestKey) + 1 : 0, missing);
        m_map.clear();
    }
    void Set(int key, T value)
    {
        if (m_dense) {
            if (key >= 0 && std::size_t(key) < m_vector.size())
                m_vector[std::size_t(key)] = value;
        } else {
            m_map[key] = value;
        }
    }
    T Get(int key) const
    {
        if (m_dense)
            return key >= 0 && std::size_t(key) < m_vector.size() ? m_vector[std::size_t(key)]
                                                                  : m_missing;
        auto it = m_map.find(key);
        return it == m_map.end() ? m_missing : it->second;
    }

private:
    bool m_dense = true;
    T m_missing{};
    std::vector<T> m_vector;
    std::unordered_map<int, T> m_map;
};

// The integer cells of one stored topic read straight from its rows, in row
// order, into one compact table. The retrieval and the counters read every
// coding of a project; going through one row copy per coding would cost more
// than the work itself, and each row is touched once only.
class CRowScanner
{
public:
    CRowScanner(const CTopicStore &store, int topicId, std::initializer_list<int> fieldIds);

    int GetRowCount() const { return int(m_keys.size()); }
    int GetLargestKey() const { return m_largestKey; }
    int GetKey(int row) const { return m_keys[std::size_t(row)]; }
    // The value of the n-th requested field in a row; 0 when the topic lacks
    // the field or it is not an integer.
    int Get(int row, int n) const
    {
        return m_values[std::size_t(row) * m_fieldCount + std::size_t(n)];
    }

private:
    std::vector<int> m_keys;
    std::vector<int> m_values;
    std::size_t m_fieldCount = 0;
    int m_largestKey = 0;
};

// The number of codings of each code and of each text of a store, in one
// pass; segments made by the retrieval (no code) count for neither.
void CountCodingsPerCodeAndText(const CTopicStore &store, QHash<int, int> &perCode,
                                QHash<int, int> &perText);

// The texts, codes and codings of a store, for the duration of one activation
// or retrieval operation, which changes no text or code while it lives. The
// codings are read when it is made or by LoadCodings, texts and codes when
// first asked for, and the codings of a few codes through the link index, so
// that a query of a few codes touches their rows only, however large the
// project.
class CCodingSnapshot
{
public:
    struct Coding {
        int32_t id;
        int32_t textId;
        int32_t codeId;
        int32_t startChar;
        int32_t finishChar;
        int32_t startPara;
        int32_t finishPara;
        int32_t weight;
    };
    using CodingList = std::vector<Coding, CLargeListAllocator<Coding>>;
    struct Code {
        int32_t id = 0;
        int32_t index = 0;
        int32_t parent = 0;
        int32_t state = 0;
    };

    // Reads every coding unless told to wait for LoadCodings.
    explicit CCodingSnapshot(const CTopicStore &store, bool withCodings = true);
    ~CCodingSnapshot();
    CCodingSnapshot(const CCodingSnapshot &) = delete;
    CCodingSnapshot &operator=(const CCodingSnapshot &) = delete;
    // Reads the codings; with `wantedCodes`, only those of these codes. The
    // keys of codings without a code go to `codeless` when given.
    void LoadCodings(const std::vector<int> *wantedCodes, std::vector<int> *codeless = nullptr);
    // Gives the codings' memory back once the run has taken what it needs.
    void ReleaseCodings();
    // The code and every code below it (cycles in damaged projects end).
    void AppendSubtree(int codeId, std::vector<int> &codes) const;

    const CodingList &GetCodings() const { return m_codings; }
    // Positions (in GetCodings) of the codings of a code, in row order.
    const std::vector<int> &CodingsOfCode(int codeId) const;

    // Whether the text exists and is activated; its Index when so.
    bool IsTextActive(int textId, int *index = nullptr) const;

    // Null for a missing code; the pointer stays valid as long as the snapshot.
    const Code *FindCode(int codeId) const;
    // The codes in row order.
    const std::vector<Code> &GetCodes() const;
    // Direct subcodes of a code (0: top level), in row order.
    const std::vector<int> &ChildrenOf(int codeId) const;

private:
    void LoadAllCodes() const;
    bool LoadLinkedCodings(const std::vector<int> &wantedCodes, std::vector<int> *codeless);
    Coding ReadCoding(int key, const unsigned char *row) const;

    CodingList m_codings;
    std::unordered_map<int, std::vector<int>> m_byCode;
    const CTopic *m_textTopic = nullptr;
    int m_textIndexOffset = -1;
    int m_textStateOffset = -1;
    mutable CKeyMap<int> m_textIndex; // TEXT_NOT_READ, INT_MIN (missing or not active), Index
    const CTopic *m_codeTopic = nullptr;
    int m_codeOffsets[3] = {-1, -1, -1}; // Index, parent, state
    mutable bool m_allCodes = false;
    mutable std::vector<Code> m_codes;
    mutable CKeyMap<int> m_codePos;                    // -1: missing
    mutable std::unordered_map<int, Code> m_codesRead; // read one by one before m_allCodes
    mutable bool m_childrenBuilt = false;
    mutable std::unordered_map<int, std::vector<int>> m_children;
    const CTopic *m_codingTopic = nullptr;
    int m_codingOffsets[7] = {-1, -1, -1, -1, -1, -1, -1};
    std::vector<int> m_none;
    const CTopicStore &m_store;
};
