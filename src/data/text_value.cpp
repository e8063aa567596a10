/*
 * Judges whether a stored rich text value is whole by setting it against what the project claims
 * about it: the size in its text row and the furthest position that codings, links and memos
 * reach. ClaimsOfText gathers both for one text, while ReachIntoTexts finds the reach for all
 * texts in one pass over each topic. JudgeTextValue unpacks the value and, where there are claims
 * to check, counts its words. JudgeTextValueByEnds works from the first and last bytes and turns
 * to JudgeTextValue only when these cannot settle the matter.
 */
#include "data/text_value.h"

#include "data/coding_fields.h"
#include "data/coding_snapshot.h"
#include "data/object_fields.h"
#include "data/packed_blob.h"
#include "data/plain_text_cache.h"
#include "data/topic.h"
#include "data/topic_ids.h"
#include "data/topic_store.h"

#include <algorithm>
#include <cstring>

namespace
{

// Zero bytes count as blank, so padding after the closing brace is trimmed as well.
bool IsBlank(char c)
{
    return c == ' ' || c == '\r' || c == '\n' || c == '\t' || c == '\0';
}

bool IsLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Whether the RTF's first group closes: control symbols and the raw bytes of
// \binN are passed over, so a brace inside them counts for nothing.
bool OuterGroupCloses(const char *data, qint64 begin, qint64 end)
{
    // The caller has checked that the data begins with a brace. "{\rtf1 {a}}" runs through depths
    // 1, 2, 1, 0 and closes; without its last brace it stops at 1.
    int depth = 0;
    for (qint64 i = begin; i < end; ++i) {
        const char c = data[i];
        if (c == '{') {
            ++depth;
        } else if (c == '}') {
            if (--depth == 0)
                return true;
        } else if (c == '\\' && i + 1 < end) {
            if (!IsLetter(data[i + 1])) {
                ++i; // \{ \} \\ \' and the other symbols
                continue;
            }
            qint64 j = i + 1;
            while (j < end && IsLetter(data[j]))
                ++j;
            // The letter count is compared first, so a longer word that merely begins with "bin"
            // does not match.
            const bool bin = j - (i + 1) == 3 && std::memcmp(data + i + 1, "bin", 3) == 0;
            qint64 count = 0;
            bool negative = false;
            if (j < end && data[j] == '-') {
                negative = true;
                ++j;
            }
            while (j < end && IsDigit(data[j])) {
                // Further digits are dropped once the count reaches 2^40, which keeps it far from
                // overflowing.
                if (count < (qint64(1) << 40))
                    count = count * 10 + (data[j] - '0');
                ++j;
            }
            // One space after a control word belongs to the word and is not among the bytes \binN
            // counts.
            if (j < end && data[j] == ' ')
                ++j;
            // A count that runs past the end also ends the loop, so a value cut off inside binary
            // data is reported as not closed.
            if (bin && !negative)
                j += count;
            // The loop adds one again. For "\bin3 }}}}" with the backslash at 0, j becomes 9 and i
            // 8, so the fourth brace is the next one read.
            i = j - 1;
        }
    }
    return false;
}

bool StartsRichText(const char *data, qint64 length)
{
    return length >= 5 && std::memcmp(data, "{\\rtf", 5) == 0;
}

// A value without words: whole only where nothing says there were any.
TextValueVerdict Wordless(const TextClaims &claims)
{
    TextValueVerdict verdict;
    verdict.whole = claims.size <= 0 && claims.reach <= 0;
    if (verdict.whole)
        verdict.length = 0;
    return verdict;
}

// The stated unpacked length of a packed value (its header).
qint64 StatedLength(const char *data)
{
    // Little-endian from byte 5: 10 27 00 00 in hex gives 10000. It reads as far as byte 8, so the
    // caller checks the head's size first.
    quint32 stated = 0;
    for (int i = 0; i < 4; ++i)
        stated |= quint32(static_cast<unsigned char>(data[5 + i])) << (8 * i);
    return stated;
}

// The most characters `bytes` of a value can hold: every character takes at
// least one byte of rich text.
bool ClaimsWithin(const TextClaims &claims, qint64 bytes)
{
    return claims.size <= bytes && claims.reach <= bytes;
}

} // namespace

TextClaims ClaimsOfText(const CTopicStore &store, int textId)
{
    TextClaims claims;
    const CTopic *texts = store.GetTopic(TOPIC_TEXTS);
    if (const unsigned char *row = texts ? texts->PeekRow(textId) : nullptr)
        claims.size = ReadIntCell(row, IntCellOffset(texts, TEXT_FIELD_SIZE));
    qint64 &reach = claims.reach;
    auto over = [&](int topicId, int parentField, int startField, int finishField) {
        const CTopic *topic = store.GetTopic(topicId);
        if (!topic)
            return;
        const int start = IntCellOffset(topic, startField);
        // A finishField of 0 means the topic has only one position, as with memos.
        const int finish = finishField ? IntCellOffset(topic, finishField) : -1;
        auto take = [&](int, const unsigned char *row) {
            reach = std::max<qint64>({reach, ReadIntCell(row, start), ReadIntCell(row, finish)});
        };
        // When the linked rows cannot be walked, every row of the topic is compared by its parent
        // cell. Only a maximum is kept, so a row met twice does no harm.
        if (!topic->ForEachLinkedRow(TOPIC_TEXTS, textId, take)) {
            const int parent = IntCellOffset(topic, parentField);
            topic->ForEachRow([&](int key, const unsigned char *row) {
                if (ReadIntCell(row, parent) == textId)
                    take(key, row);
            });
        }
    };
    over(TOPIC_CODINGS, CodingField::TEXT_ID, CodingField::START_CHAR, CodingField::FINISH_CHAR);
    over(TOPIC_LINKS, LinkField::TEXT_ID, LinkField::START_CHAR, LinkField::FINISH_CHAR);
    over(TOPIC_MEMOS, MEMO_FIELD_TEXT, MEMO_FIELD_POS, 0);
    return claims;
}

QHash<int, qint64> ReachIntoTexts(const CTopicStore &store)
{
    QHash<int, qint64> reach;
    auto over = [&](int topicId, int parentField, int startField, int finishField) {
        const CRowScanner rows(store, topicId, {parentField, startField, finishField});
        for (int r = 0; r < rows.GetRowCount(); ++r) {
            // Columns 0, 1 and 2 follow the order of the fields given to the scanner.
            const qint64 furthest = std::max(rows.Get(r, 1), finishField ? rows.Get(r, 2) : 0);
            if (furthest <= 0)
                continue;
            // The lookup inserts a missing text with 0. Rows without a positive position are
            // skipped before it, so a text absent from the result has no reach.
            qint64 &text = reach[rows.Get(r, 0)];
            text = std::max(text, furthest);
        }
    };
    over(TOPIC_CODINGS, CodingField::TEXT_ID, CodingField::START_CHAR, CodingField::FINISH_CHAR);
    over(TOPIC_LINKS, LinkField::TEXT_ID, LinkField::START_CHAR, LinkField::FINISH_CHAR);
    over(TOPIC_MEMOS, MEMO_FIELD_TEXT, MEMO_FIELD_POS, 0);
    return reach;
}

// If words points at an entry, that entry must belong to this value: it is used instead of reading
// the text again. If it points at an empty pointer, it receives the entry made here.
TextValueVerdict JudgeTextValue(const QByteArray &value, const TextClaims &claims,
                                std::shared_ptr<const PlainTextEntry> *words)
{
    QByteArray rtf = value;
    if (!UnpackBlob(rtf))
        return {};
    const char *data = rtf.constData();
    qint64 end = rtf.size();
    while (end > 0 && IsBlank(data[end - 1]))
        --end;
    qint64 begin = 0;
    while (begin < end && IsBlank(data[begin]))
        ++begin;
    if (begin == end)
        return Wordless(claims);
    if (!StartsRichText(data + begin, end - begin) || data[end - 1] != '}' ||
        !OuterGroupCloses(data, begin, end))
        return {};
    std::shared_ptr<const PlainTextEntry> read = words ? *words : nullptr;
    // Nothing hangs on it and its row gives no size: its words have nothing
    // to answer for.
    if (!read && claims.reach <= 0 && claims.size <= 0) {
        // No words were counted, so the verdict's length is not set.
        TextValueVerdict verdict;
        verdict.whole = true;
        return verdict;
    }
    if (!read) {
        read = CPlainTextCache::MakeEntry(rtf);
        if (words)
            *words = read;
    }
    const qint64 length = read->text.size();
    if (length == 0)
        return Wordless(claims);
    // An older count took each paragraph end for two characters, and rich
    // text readers differ by a few characters here and there.
    const qint64 paragraphs = read->bounds.size() / 2;
    // With 6400 characters in 100 paragraphs the allowance is 100 + 200, so a size up to 6700
    // passes; below 512 characters the 16 applies.
    const qint64 allowance = paragraphs + std::max<qint64>(16, length / 32);
    const bool sizeBeyond = claims.size > length + allowance;
    TextValueVerdict verdict;
    // Both claims must speak against the value. At 6400 characters, a size of 9000 with a reach of
    // 8000 means text is missing; with a reach of 6000 only the size is taken to be wrong.
    verdict.whole = !(sizeBeyond && claims.reach > length);
    if (!verdict.whole)
        return verdict;
    verdict.length = length;
    verdict.sizeWrong = claims.size != length;
    // A size that is merely too small, such as 0, is wrong but not far off.
    verdict.sizeFarOff = sizeBeyond || claims.size < 0;
    return verdict;
}

// length is that of the whole stored value; head and tail may overlap when it is short. Without
// readWhole, an open case gets a default verdict.
TextValueVerdict JudgeTextValueByEnds(const QByteArray &head, const QByteArray &tail,
                                      qint64 length, const TextClaims &claims,
                                      const std::function<QByteArray()> &readWhole)
{
    auto whole = [&] { return readWhole ? JudgeTextValue(readWhole(), claims) : TextValueVerdict(); };
    if (length <= 0)
        return Wordless(claims);
    if (IsPackedBlob(head.constData(), length) && head.size() >= PACKED_BLOB_HEADER) {
        // The header bounds the characters without unpacking: a claim of 12000 against a stated
        // 10000 forces a full read.
        if (!ClaimsWithin(claims, StatedLength(head.constData())))
            return whole();
        TextValueVerdict verdict;
        verdict.whole = true;
        return verdict;
    }
    qint64 trailing = 0;
    while (trailing < tail.size() && IsBlank(tail[tail.size() - 1 - trailing]))
        ++trailing;
    // Possible only when the tail covers the whole value.
    if (trailing == length)
        return Wordless(claims);
    qint64 leading = 0;
    while (leading < head.size() && IsBlank(head[leading]))
        ++leading;
    // Blanks as far as an end reaches: where the value itself begins or
    // ends only the whole of it shows.
    if (trailing == tail.size() || leading == head.size())
        return whole();
    if (!StartsRichText(head.constData() + leading, head.size() - leading) ||
        length - leading - trailing < 5 || tail[tail.size() - 1 - trailing] != '}')
        return {};
    // For 500 bytes between the blanks, a claim of 500 is accepted from the ends alone, while 501
    // needs the words counted.
    if (!ClaimsWithin(claims, length - leading - trailing))
        return whole();
    TextValueVerdict verdict;
    verdict.whole = true;
    return verdict;
}
