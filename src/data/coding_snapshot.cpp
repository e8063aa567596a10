#include "data/coding_snapshot.h"

#include "data/coding_fields.h"
#include "data/topic.h"
#include "data/topic_ids.h"
#include "data/topic_store.h"

#include <algorithm>
#include <climits>
#include <cstring>

int IntCellOffset(const CTopic *topic, int fieldId)
{
    const FieldDef *def = topic ? topic->FindField(fieldId) : nullptr;
    const bool usable = def && (def->m_type == FIELD_TYPE_INT || def->m_type == FIELD_TYPE_BOOL) &&
                        def->m_offset >= 0 && def->m_offset + 4 <= topic->GetRowWidth();
    return usable ? def->m_offset : -1;
}

int ReadIntCell(const unsigned char *row, int offset, int missing)
{
    if (offset < 0)
        return missing;
    int value = 0;
    std::memcpy(&value, row + offset, sizeof value);
    return value;
}

CRowScanner::CRowScanner(const CTopicStore &store, int topicId, std::initializer_list<int> fieldIds)
{
    const CTopic *topic = store.GetTopic(topicId);
    std::vector<int> offsets;
    for (int id : fieldIds)
        offsets.push_back(IntCellOffset(topic, id));
    m_fieldCount = offsets.size();
    for (int offset : offsets)
        m_readable.push_back(offset >= 0);
    if (!topic)
        return;
    CIdArray keys;
    topic->ListKeys(keys);
    m_keys.reserve(std::size_t(keys.size()));
    m_values.reserve(std::size_t(keys.size()) * m_fieldCount);
    for (int key : keys) {
        const unsigned char *row = topic->PeekRow(key);
        if (!row || key <= 0)
            continue;
        m_keys.push_back(key);
        if (key > m_largestKey)
            m_largestKey = key;
        for (int offset : offsets)
            m_values.push_back(ReadIntCell(row, offset));
    }
}

CCodingSnapshot::CCodingSnapshot(const CTopicStore &store, bool withCodings) : m_store(store)
{
    {
        CRowScanner texts(store, TOPIC_TEXTS, {TextField::INDEX, TextField::STATE});
        m_textIndex.Reset(texts.GetLargestKey(), texts.GetRowCount(), INT_MIN);
        for (int r = 0; r < texts.GetRowCount(); ++r)
            if (texts.Get(r, 1) & ROW_STATE_ACTIVE)
                m_textIndex.Set(texts.GetKey(r), texts.Get(r, 0));
    }
    {
        CRowScanner codes(store, TOPIC_CODEWORDS,
                          {CodeField::INDEX, CodeField::PARENT, CodeField::STATE});
        m_codePos.Reset(codes.GetLargestKey(), codes.GetRowCount(), -1);
        m_codes.reserve(size_t(codes.GetRowCount()));
        for (int r = 0; r < codes.GetRowCount(); ++r) {
            Code c;
            c.id = codes.GetKey(r);
            c.index = codes.Get(r, 0);
            c.parent = codes.Get(r, 1);
            c.state = codes.Get(r, 2);
            m_codePos.Set(c.id, int(m_codes.size()));
            m_children[c.parent].push_back(c.id);
            m_codes.push_back(c);
        }
    }
    if (withCodings)
        LoadCodings(nullptr);
}

void CCodingSnapshot::AppendSubtree(int codeId, std::vector<int> &codes) const
{
    // Breadth first over the children lists; a code reached twice (a cycle)
    // is not walked again.
    std::vector<char> seen(m_codes.size(), 0);
    std::vector<int> queue{codeId};
    for (size_t i = 0; i < queue.size(); ++i) {
        const int c = queue[i];
        const int pos = m_codePos.Get(c);
        if (pos >= 0) {
            if (seen[size_t(pos)])
                continue;
            seen[size_t(pos)] = 1;
        }
        codes.push_back(c);
        for (int child : ChildrenOf(c))
            queue.push_back(child);
    }
}

void CCodingSnapshot::LoadCodings(const std::vector<int> *wantedCodes, std::vector<int> *codeless)
{
    m_codings.clear();
    m_byCode.clear();
    if (wantedCodes) {
        if (LoadFewCodes(*wantedCodes, codeless))
            return;
        m_codings.clear();
        m_byCode.clear();
        if (codeless)
            codeless->clear();
    }
    CRowScanner codings(m_store, TOPIC_CODINGS,
                        {CodingField::TEXT_ID, CodingField::CODE, CodingField::START_CHAR,
                         CodingField::FINISH_CHAR, CodingField::START_PARA,
                         CodingField::FINISH_PARA, CodingField::WEIGHT});
    // Without a readable code cell every row would read as code 0, which
    // marks a retrieval result: then no row is taken for one.
    if (!codings.HasField(1))
        codeless = nullptr;
    CKeyMap<char> wanted;
    if (wantedCodes) {
        int largest = 0;
        for (int c : *wantedCodes)
            largest = std::max(largest, c);
        wanted.Reset(largest, int(wantedCodes->size()), 0);
        for (int c : *wantedCodes)
            wanted.Set(c, 1);
    } else {
        m_codings.reserve(std::size_t(codings.GetRowCount()));
    }
    int lastCode = INT_MIN;
    std::vector<int> *bucket = nullptr;
    for (int r = 0; r < codings.GetRowCount(); ++r) {
        const int codeId = codings.Get(r, 1);
        if (codeId == 0 && codeless)
            codeless->push_back(codings.GetKey(r));
        if (wantedCodes && !wanted.Get(codeId))
            continue;
        Coding c{codings.GetKey(r), codings.Get(r, 0), codeId,
                 codings.Get(r, 2), codings.Get(r, 3), codings.Get(r, 4),
                 codings.Get(r, 5), codings.Get(r, 6)};
        // Codings of one code often follow one another; skip the hash lookup then.
        if (c.codeId != lastCode || !bucket) {
            bucket = &m_byCode[c.codeId];
            lastCode = c.codeId;
        }
        bucket->push_back(int(m_codings.size()));
        m_codings.push_back(c);
    }
}

const std::vector<int> &CCodingSnapshot::CodingsOfCode(int codeId) const
{
    auto it = m_byCode.find(codeId);
    return it == m_byCode.end() ? m_none : it->second;
}

bool CCodingSnapshot::IsTextActive(int textId, int *index) const
{
    const int value = m_textIndex.Get(textId);
    if (value == INT_MIN) {
        if (index)
            *index = 0;
        return false;
    }
    if (index)
        *index = value;
    return true;
}

const CCodingSnapshot::Code *CCodingSnapshot::FindCode(int codeId) const
{
    const int pos = m_codePos.Get(codeId);
    return pos < 0 ? nullptr : &m_codes[size_t(pos)];
}

const std::vector<int> &CCodingSnapshot::ChildrenOf(int codeId) const
{
    auto it = m_children.find(codeId);
    return it == m_children.end() ? m_none : it->second;
}

bool CCodingSnapshot::LoadFewCodes(const std::vector<int> &wantedCodes, std::vector<int> *codeless)
{
    // A query of a few codes reads their rows only: one light pass over the
    // table per code finds their keys, which costs less than copying every row.
    constexpr size_t FEW_CODES = 4;
    std::vector<int> codes = wantedCodes;
    std::sort(codes.begin(), codes.end());
    codes.erase(std::unique(codes.begin(), codes.end()), codes.end());
    if (codes.size() > FEW_CODES)
        return false;
    const CTopic *topic = m_store.GetTopic(TOPIC_CODINGS);
    if (!topic)
        return false;
    const int fields[] = {CodingField::TEXT_ID,    CodingField::CODE,
                          CodingField::START_CHAR, CodingField::FINISH_CHAR,
                          CodingField::START_PARA, CodingField::FINISH_PARA,
                          CodingField::WEIGHT};
    int offsets[7];
    for (int i = 0; i < 7; ++i)
        offsets[i] = IntCellOffset(topic, fields[i]);
    if (offsets[1] < 0)
        return false;
    CIdArray keys;
    if (codeless) {
        if (!m_store.GetKeysByLink(TOPIC_CODINGS, TOPIC_CODEWORDS, 0, keys))
            return false;
        codeless->assign(keys.begin(), keys.end());
    }
    for (int code : codes) {
        keys.clear();
        if (!m_store.GetKeysByLink(TOPIC_CODINGS, TOPIC_CODEWORDS, code, keys))
            return false;
        std::vector<int> &bucket = m_byCode[code];
        for (int key : keys) {
            const unsigned char *row = topic->PeekRow(key);
            if (!row)
                continue;
            int v[7];
            for (int i = 0; i < 7; ++i)
                v[i] = ReadIntCell(row, offsets[i]);
            bucket.push_back(int(m_codings.size()));
            m_codings.push_back(Coding{key, v[0], v[1], v[2], v[3], v[4], v[5], v[6]});
        }
    }
    return true;
}
