/*
 * Reads integer cells straight from the stored rows and keeps them in compact lists, so that later
 * lookups need not go through the store. Field offsets are worked out once per topic and then
 * applied to each row. Texts and codes are read when first asked for, while codings are loaded in
 * bulk, through the link index where that pays and otherwise by a pass over the table. Lookups
 * declared const fill the caches they share, and a cached value is not refreshed when the store
 * changes.
 */
#include "data/coding_snapshot.h"

#include "data/coding_fields.h"
#include "data/topic.h"
#include "data/topic_ids.h"
#include "data/topic_store.h"

#include <algorithm>
#include <climits>
#include <cstring>


// Gives -1 for a missing topic or field, a type that is not int or bool, or a cell that would run
// past the row. In a row of 40 bytes an offset of 36 still fits the four bytes read, 37 does not.
int IntCellOffset(const CTopic *topic, int fieldId)
{
    const FieldDef *def = topic ? topic->FindField(fieldId) : nullptr;
    const bool usable = def && (def->m_type == FIELD_TYPE_INT || def->m_type == FIELD_TYPE_BOOL) &&
                        def->m_offset >= 0 && def->m_offset + 4 <= topic->GetRowWidth();
    return usable ? def->m_offset : -1;
}

// A negative offset from IntCellOffset yields `missing`, so callers need no check of their own.
// The bytes are copied because a cell may lie at an address not aligned for an int.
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
    if (!topic)
        return;
    const std::size_t rows = std::size_t(topic->GetRowCount());
    m_keys.reserve(rows);
    m_values.reserve(rows * m_fieldCount);
    topic->ForEachRow([&](int key, const unsigned char *row) {
        if (key <= 0)
            return;
        m_keys.push_back(key);
        if (key > m_largestKey)
            m_largestKey = key;
        // Each kept row adds one value per requested field, in the order requested, even for a
        // field that cannot be read. The values thus stay in step with m_keys.
        for (int offset : offsets)
            m_values.push_back(ReadIntCell(row, offset));
    });
}

namespace
{

// Marks a text whose row has not been read yet.
constexpr int TEXT_NOT_READ = INT_MIN + 1;

} // namespace

// The topic pointers taken here are used by the later lookups, so the topics must outlive the
// snapshot.
CCodingSnapshot::CCodingSnapshot(const CTopicStore &store, bool withCodings) : m_store(store)
{
    m_textTopic = store.GetTopic(TOPIC_TEXTS);
    m_textIndexOffset = IntCellOffset(m_textTopic, TextField::INDEX);
    m_textStateOffset = IntCellOffset(m_textTopic, TextField::STATE);
    if (m_textTopic)
        m_textIndex.Reset(m_textTopic->GetLargestKey(), m_textTopic->GetRowCount(), TEXT_NOT_READ);
    m_codeTopic = store.GetTopic(TOPIC_CODEWORDS);
    const int codeFields[] = {CodeField::INDEX, CodeField::PARENT, CodeField::STATE};
    for (int i = 0; i < 3; ++i)
        m_codeOffsets[i] = IntCellOffset(m_codeTopic, codeFields[i]);
    m_codingTopic = store.GetTopic(TOPIC_CODINGS);
    // The order is a contract: ReadCoding takes the offsets by position, and the loading methods
    // use position 1 as the code.
    const int codingFields[] = {CodingField::TEXT_ID,    CodingField::CODE,
                                CodingField::START_CHAR, CodingField::FINISH_CHAR,
                                CodingField::START_PARA, CodingField::FINISH_PARA,
                                CodingField::WEIGHT};
    for (int i = 0; i < 7; ++i)
        m_codingOffsets[i] = IntCellOffset(m_codingTopic, codingFields[i]);
    if (withCodings)
        LoadCodings(nullptr);
}

CCodingSnapshot::~CCodingSnapshot() = default;

void CCodingSnapshot::ReleaseCodings()
{
    // The list's pages go to the next large list of the run (see large_list.h).
    CodingList().swap(m_codings);
    // The buckets hold positions in m_codings and mean nothing once that list is gone.
    m_byCode.clear();
}

// Runs its pass once; afterwards FindCode answers from m_codes instead of reading single rows.
void CCodingSnapshot::LoadAllCodes() const
{
    if (m_allCodes)
        return;
    m_allCodes = true;
    m_codes.clear();
    if (!m_codeTopic) {
        m_codePos.Reset(0, 0, -1);
        return;
    }
    m_codes.reserve(size_t(m_codeTopic->GetRowCount()));
    int largest = 0;
    m_codeTopic->ForEachRow([&](int key, const unsigned char *row) {
        if (key <= 0)
            return;
        Code c;
        c.id = key;
        c.index = ReadIntCell(row, m_codeOffsets[0]);
        c.parent = ReadIntCell(row, m_codeOffsets[1]);
        c.state = ReadIntCell(row, m_codeOffsets[2]);
        largest = std::max(largest, key);
        m_codes.push_back(c);
    });
    // The position map is sized after the pass, when the largest accepted key is known. A code
    // without a row answers -1.
    m_codePos.Reset(largest, int(m_codes.size()), -1);
    for (size_t i = 0; i < m_codes.size(); ++i)
        m_codePos.Set(m_codes[i].id, int(i));
}

const std::vector<CCodingSnapshot::Code> &CCodingSnapshot::GetCodes() const
{
    LoadAllCodes();
    return m_codes;
}

// Appends the starting code itself first, even when it has no row, then its subcodes level by
// level.
void CCodingSnapshot::AppendSubtree(int codeId, std::vector<int> &codes) const
{
    LoadAllCodes();
    // Breadth first over the children lists; a code reached twice (a cycle)
    // is not walked again.
    std::vector<char> seen(m_codes.size(), 0);
    std::vector<int> queue{codeId};
    for (size_t i = 0; i < queue.size(); ++i) {
        const int c = queue[i];
        const int pos = m_codePos.Get(c);
        // Only the starting code can lack a position, 0 for instance, because the children come
        // from m_codes. It needs no mark, as no child can lead back to it.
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

CCodingSnapshot::Coding CCodingSnapshot::ReadCoding(int key, const unsigned char *row) const
{
    const int *o = m_codingOffsets;
    return Coding{key,
                  ReadIntCell(row, o[0]),
                  ReadIntCell(row, o[1]),
                  ReadIntCell(row, o[2]),
                  ReadIntCell(row, o[3]),
                  ReadIntCell(row, o[4]),
                  ReadIntCell(row, o[5]),
                  ReadIntCell(row, o[6])};
}

// A null `wantedCodes` loads the codings of every code. `codeless`, when given, receives the keys
// of the rows whose code is 0. Earlier codings are dropped first, so positions and references from
// a previous load are no longer valid.
void CCodingSnapshot::LoadCodings(const std::vector<int> *wantedCodes, std::vector<int> *codeless)
{
    m_codings.clear();
    m_byCode.clear();
    if (codeless)
        codeless->clear();
    if (!m_codingTopic)
        return;
    // Without a readable code cell every row would read as code 0, which
    // marks a retrieval result: then no row is taken for one.
    if (m_codingOffsets[1] < 0)
        codeless = nullptr;
    if (wantedCodes) {
        if (LoadLinkedCodings(*wantedCodes, codeless))
            return;
        // The attempt through the links may have failed halfway, after adding some codes; the pass
        // below would list those codings twice.
        m_codings.clear();
        m_byCode.clear();
        if (codeless)
            codeless->clear();
    }
    // The whole table may be taken: room for every row is set aside at once
    // (untouched room costs no memory), not grown by copying.
    m_codings.reserve(std::size_t(m_codingTopic->GetRowCount()));
    CKeyMap<char> wanted;
    if (wantedCodes) {
        int largest = 0;
        for (int c : *wantedCodes)
            largest = std::max(largest, c);
        wanted.Reset(largest, int(wantedCodes->size()), 0);
        for (int c : *wantedCodes)
            wanted.Set(c, 1);
    }
    int lastCode = INT_MIN;
    std::vector<int> *bucket = nullptr;
    m_codingTopic->ForEachRow([&](int key, const unsigned char *row) {
        if (key <= 0)
            return;
        const int codeId = ReadIntCell(row, m_codingOffsets[1]);
        // This comes before the filter, so a row with code 0 is reported even when 0 is not among
        // the wanted codes.
        if (codeId == 0 && codeless)
            codeless->push_back(key);
        if (wantedCodes && !wanted.Get(codeId))
            return;
        // Codings of one code often follow one another; skip the hash lookup then.
        if (codeId != lastCode || !bucket) {
            // The pointer is renewed in the same step that may insert into the map, so it is not
            // used across a later insertion.
            bucket = &m_byCode[codeId];
            lastCode = codeId;
        }
        // The size before the append is the position of the new coding. Rows with codes 5, 5, 7, 5
        // give bucket 5 the positions 0, 1, 3 and bucket 7 the position 2.
        bucket->push_back(int(m_codings.size()));
        m_codings.push_back(ReadCoding(key, row));
    });
}

// The result holds positions in m_codings, not coding ids, and is empty for a code without loaded
// codings.
const std::vector<int> &CCodingSnapshot::CodingsOfCode(int codeId) const
{
    auto it = m_byCode.find(codeId);
    return it == m_byCode.end() ? m_none : it->second;
}

// One cached number carries both answers: INT_MIN for a text that is inactive or has no row,
// otherwise the Index of an active one. State 5 contains the bit 4, so with Index 12 the answer is
// true and 12; state 1 gives false and 0.
bool CCodingSnapshot::IsTextActive(int textId, int *index) const
{
    int value = m_textIndex.Get(textId);
    if (value == TEXT_NOT_READ) {
        value = INT_MIN;
        const unsigned char *row =
            m_textTopic && textId > 0 ? m_textTopic->PeekRow(textId) : nullptr;
        if (row && (ReadIntCell(row, m_textStateOffset) & ROW_STATE_ACTIVE))
            value = ReadIntCell(row, m_textIndexOffset);
        // An Index that happens to equal a marker is read as it is each time.
        if (value != TEXT_NOT_READ)
            m_textIndex.Set(textId, value);
    }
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
    if (m_allCodes) {
        const int pos = m_codePos.Get(codeId);
        return pos < 0 ? nullptr : &m_codes[size_t(pos)];
    }
    auto found = m_codesRead.find(codeId);
    if (found == m_codesRead.end()) {
        const unsigned char *row =
            m_codeTopic && codeId > 0 ? m_codeTopic->PeekRow(codeId) : nullptr;
        // A miss is not remembered, so a code without a row is looked up again on the next call.
        if (!row)
            return nullptr;
        Code c;
        c.id = codeId;
        c.index = ReadIntCell(row, m_codeOffsets[0]);
        c.parent = ReadIntCell(row, m_codeOffsets[1]);
        c.state = ReadIntCell(row, m_codeOffsets[2]);
        found = m_codesRead.emplace(codeId, c).first;
    }
    return &found->second;
}

const std::vector<int> &CCodingSnapshot::ChildrenOf(int codeId) const
{
    LoadAllCodes();
    if (!m_childrenBuilt) {
        m_childrenBuilt = true;
        // Parents are taken as stored, so the codes with parent 0 form the list of key 0. Each
        // list keeps the order of m_codes.
        for (const Code &c : m_codes)
            m_children[c.parent].push_back(c.id);
    }
    auto it = m_children.find(codeId);
    return it == m_children.end() ? m_none : it->second;
}

// Returns false when the table has to be read instead, possibly with the lists partly filled;
// LoadCodings clears them then. Codings loaded here stand grouped by ascending code, whereas the
// pass over the table keeps row order.
bool CCodingSnapshot::LoadLinkedCodings(const std::vector<int> &wantedCodes,
                                        std::vector<int> *codeless)
{
    // The link index lists the rows of each code: reading those rows only
    // costs less than reading the table, unless the codes cover most of it.
    if (m_codingOffsets[1] < 0)
        return false;
    std::vector<int> codes = wantedCodes;
    std::sort(codes.begin(), codes.end());
    // A code listed twice would otherwise have its codings loaded twice.
    codes.erase(std::unique(codes.begin(), codes.end()), codes.end());
    const int allCodes = m_codeTopic ? m_codeTopic->GetRowCount() : 0;
    // Up to 16 codes go through the links whatever the total. Beyond that they may cover at most
    // half of the codes: 20 of 40 still pass, 20 of 39 do not.
    if (codes.size() > 16 && int(codes.size()) * 2 > allCodes)
        return false;
    if (codeless &&
        !m_codingTopic->ForEachLinkedRow(
            TOPIC_CODEWORDS, 0, [&](int key, const unsigned char *) { codeless->push_back(key); }))
        return false;
    for (int code : codes) {
        std::vector<int> *bucket = nullptr;
        const bool linked = m_codingTopic->ForEachLinkedRow(
            TOPIC_CODEWORDS, code, [&](int key, const unsigned char *row) {
                if (key <= 0)
                    return;
                // The bucket is made at the first row, so a code without codings leaves no entry,
                // as in the pass over the table.
                if (!bucket)
                    bucket = &m_byCode[code];
                bucket->push_back(int(m_codings.size()));
                m_codings.push_back(ReadCoding(key, row));
            });
        if (!linked)
            return false;
    }
    return true;
}

// Adds to whatever the two hashes already hold, so a caller that wants plain totals passes them
// empty. Rows with code 0 count for neither the code nor the text.
void CountCodingsPerCodeAndText(const CTopicStore &store, QHash<int, int> &perCode,
                                QHash<int, int> &perText)
{
    CRowScanner codings(store, TOPIC_CODINGS, {CodingField::CODE, CodingField::TEXT_ID});
    for (int r = 0; r < codings.GetRowCount(); ++r) {
        if (codings.Get(r, 0) == 0)
            continue;
        ++perCode[codings.Get(r, 0)];
        ++perText[codings.Get(r, 1)];
    }
}
