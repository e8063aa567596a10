#include "data/coding_snapshot.h"

#include "data/coding_fields.h"
#include "data/topic.h"
#include "data/topic_ids.h"
#include "data/topic_store.h"

#include <climits>
#include <cstring>

CRowScanner::CRowScanner(const CTopicStore &store, int topicId, std::initializer_list<int> fieldIds)
{
    m_topic = store.GetTopic(topicId);
    for (int id : fieldIds) {
        const FieldDef *def = m_topic ? m_topic->FindField(id) : nullptr;
        const bool usable = def && (def->m_type == FIELD_TYPE_INT || def->m_type == FIELD_TYPE_BOOL)
                            && def->m_offset >= 0 && def->m_offset + 4 <= m_topic->GetRowWidth();
        m_offsets.push_back(usable ? def->m_offset : -1);
    }
    if (!m_topic)
        return;
    CIdArray keys;
    m_topic->ListKeys(keys);
    m_keys.reserve(size_t(keys.size()));
    m_rows.reserve(size_t(keys.size()));
    for (int key : keys) {
        const unsigned char *row = m_topic->PeekRow(key);
        if (!row || key <= 0)
            continue;
        m_keys.push_back(key);
        m_rows.push_back(row);
        if (key > m_largestKey)
            m_largestKey = key;
    }
}

int CRowScanner::Get(int row, int n) const
{
    const int offset = m_offsets[size_t(n)];
    if (offset < 0)
        return 0;
    int value;
    std::memcpy(&value, m_rows[size_t(row)] + offset, sizeof value);
    return value;
}

CCodingSnapshot::CCodingSnapshot(const CTopicStore &store)
{
    {
        CRowScanner texts(store, TOPIC_TEXTS, {TextField::INDEX, TextField::STATE});
        m_textIndex.Reset(texts.GetLargestKey(), texts.GetRowCount(), INT_MIN);
        for (int r = 0; r < texts.GetRowCount(); ++r)
            if (texts.Get(r, 1) & ROW_STATE_ACTIVE)
                m_textIndex.Set(texts.GetKey(r), texts.Get(r, 0));
    }
    {
        CRowScanner codes(store, TOPIC_CODEWORDS, {CodeField::INDEX, CodeField::PARENT, CodeField::STATE});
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
    CRowScanner codings(store, TOPIC_CODINGS,
                        {CodingField::TEXT_ID, CodingField::CODE, CodingField::START_CHAR, CodingField::FINISH_CHAR,
                         CodingField::START_PARA, CodingField::FINISH_PARA, CodingField::WEIGHT});
    m_codings.reserve(size_t(codings.GetRowCount()));
    int lastCode = INT_MIN;
    std::vector<int> *bucket = nullptr;
    for (int r = 0; r < codings.GetRowCount(); ++r) {
        Coding c{codings.GetKey(r), codings.Get(r, 0), codings.Get(r, 1), codings.Get(r, 2),
                 codings.Get(r, 3), codings.Get(r, 4), codings.Get(r, 5), codings.Get(r, 6)};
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
