/*
 * Turns the stored rich text of texts into plain text with paragraph bounds and holds the results
 * in memory up to a byte limit. A miss goes through the loader, then EntryOfStored, which judges
 * the stored value before any entry is handed on, then Insert and Trim. The hash finds an entry by
 * text id, while the list keeps the order of use with the newest in front; each slot holds its
 * place in that list, so both must change together, along with the byte total. Worker threads only
 * make entries; the cache itself is changed on the calling thread.
 */
#include "data/plain_text_cache.h"

#include "data/packed_blob.h"
#include "data/rtf_plain_text.h"
#include "data/text_value.h"
#include "platform/few_threads.h"
#include "platform/rich_text_document.h"
#include "platform/text_utils.h"

#include <algorithm>
#include <vector>

CPlainTextCache::CPlainTextCache(Loader loader, std::int64_t limitBytes)
    : m_loader(std::move(loader)), m_limit(limitBytes > 0 ? limitBytes : DEFAULT_LIMIT)
{
}

void CPlainTextCache::SetLimit(std::int64_t limitBytes)
{
    // Zero or a negative limit means the default, not an empty or unlimited cache. A lower limit
    // takes effect at once through Trim, which still leaves one entry.
    m_limit = limitBytes > 0 ? limitBytes : DEFAULT_LIMIT;
    Trim();
}

std::shared_ptr<PlainTextEntry> CPlainTextCache::MakeEntry(const QByteArray &rtf, bool light)
{
    auto entry = std::make_shared<PlainTextEntry>();
    // Most texts are paragraphs of characters; only the others need a whole
    // document built.
    if (!rtf.isEmpty() && !(light && RtfPlainTextLight(rtf, entry->text))) {
        CRichTextDocument document;
        document.StreamIn(&rtf, false);
        entry->text = document.GetText();
    }
    // Bounds are made for an empty rich text too, from the empty string.
    GetParagraphBoundsOfText(entry->text, entry->bounds);
    return entry;
}

std::shared_ptr<const PlainTextEntry> CPlainTextCache::EntryOfStored(const QByteArray &stored,
                                                                     const TextClaims &claims,
                                                                     bool light,
                                                                     TextValueVerdict *verdict)
{
    // Words made the whole way are what the judgement reads then, too.
    std::shared_ptr<const PlainTextEntry> words;
    QByteArray rtf;
    if (!light) {
        // Unpacked in a copy, because the judgement below needs the value as it was stored.
        rtf = stored;
        if (UnpackBlob(rtf))
            words = MakeEntry(rtf, false);
    }
    const TextValueVerdict judged = JudgeTextValue(stored, claims, &words);
    if (verdict)
        *verdict = judged;
    if (!judged.whole)
        return nullptr;
    // Words that are already there are not made a second time.
    if (!words) {
        rtf = stored;
        UnpackBlob(rtf);
        words = MakeEntry(rtf, light);
    }
    return words;
}

void CPlainTextCache::Keep(int textId, std::shared_ptr<const PlainTextEntry> entry)
{
    // A null entry changes nothing: one already held for the text stays.
    if (!entry)
        return;
    Insert(textId, std::move(entry));
    Trim();
}

std::shared_ptr<const PlainTextEntry> CPlainTextCache::Peek(int textId) const
{
    // Looking here does not count as a use, so the order in which entries are dropped stays as it
    // was.
    const auto it = m_entries.constFind(textId);
    return it == m_entries.cend() ? nullptr : it->entry;
}

std::shared_ptr<const PlainTextEntry> CPlainTextCache::Get(int textId)
{
    auto it = m_entries.find(textId);
    if (it != m_entries.end()) {
        // The splice moves the list node without invalidating its iterator, so the slot's `use`
        // stays correct.
        m_uses.splice(m_uses.begin(), m_uses, it->use);
        return it->entry;
    }
    QByteArray rtf;
    TextClaims claims;
    if (!m_loader || !m_loader(textId, rtf, claims))
        return nullptr;
    std::shared_ptr<const PlainTextEntry> entry = EntryOfStored(rtf, claims, m_light);
    if (!entry) {
        // Nothing is kept for such a text, so each later Get loads and judges it again, and tells
        // of it again. A text the loader does not find is not reported here.
        if (m_unreadable)
            m_unreadable(textId);
        return nullptr;
    }
    Insert(textId, entry);
    Trim();
    return entry;
}

void CPlainTextCache::Insert(int textId, std::shared_ptr<const PlainTextEntry> entry)
{
    // An entry already held for the id goes first; otherwise its bytes would stay in the total and
    // its node in the list, and Trim would meet the id twice.
    Drop(textId);
    Slot slot;
    // Measured before the move below empties `entry`.
    slot.bytes = SizeOf(*entry);
    slot.entry = std::move(entry);
    m_uses.push_front(textId);
    slot.use = m_uses.begin();
    m_bytes += slot.bytes;
    m_entries.insert(textId, slot);
}

void CPlainTextCache::Prefetch(const QList<int> &textIds, int threads)
{
    std::vector<int> ids;
    std::vector<QByteArray> rtfs;
    std::vector<TextClaims> claims;
    for (int id : textIds) {
        QByteArray rtf;
        TextClaims claimed;
        // Ids already held or repeated in the list are skipped before the loader is asked. `ids`,
        // `rtfs` and `claims` grow together, so one index means the same text in all three.
        if (m_entries.contains(id) || std::find(ids.begin(), ids.end(), id) != ids.end() ||
            !m_loader || !m_loader(id, rtf, claimed))
            continue;
        ids.push_back(id);
        rtfs.push_back(std::move(rtf));
        claims.push_back(claimed);
    }
    if (ids.empty())
        return;
    // Each text is parsed into a document of its own; nothing is shared.
    std::vector<std::shared_ptr<const PlainTextEntry>> made(ids.size());
    ForEachOnFewThreads(
        ids.size(),
        [&](size_t i) {
            // The loader may give a text as it is stored: it is unpacked
            // here, on the threads, too.
            made[i] = EntryOfStored(rtfs[i], claims[i], m_light);
            // Frees the rich text as soon as its entry is made, rather than holding all of them
            // until the last is done.
            rtfs[i] = QByteArray();
        },
        threads);
    for (size_t i = 0; i < ids.size(); ++i) {
        if (made[i])
            Insert(ids[i], std::move(made[i]));
        else if (m_unreadable)
            m_unreadable(ids[i]);
    }
    // Trimmed once, after all inserts: when the batch exceeds the limit, the ids read first are
    // dropped first and the last one inserted stays.
    Trim();
}

void CPlainTextCache::Drop(int textId)
{
    const auto it = m_entries.find(textId);
    if (it == m_entries.end())
        return;
    m_bytes -= it->bytes;
    // The list node goes before the slot, since the slot holds the only iterator to it.
    m_uses.erase(it->use);
    m_entries.erase(it);
}

void CPlainTextCache::Clear()
{
    m_entries.clear();
    m_uses.clear();
    m_bytes = 0;
}

std::int64_t CPlainTextCache::SizeOf(const PlainTextEntry &entry)
{
    // An estimate: two bytes per character, four per bound and a flat 64 for the rest. 1000
    // characters with 10 bounds count as 64 + 2000 + 40 = 2104.
    return 64 + std::int64_t(entry.text.size()) * 2 + std::int64_t(entry.bounds.size()) * 4;
}

void CPlainTextCache::Trim()
{
    // The entry just made stays even when it alone is over the limit: the
    // caller holds it anyway.
    while (m_bytes > m_limit && m_uses.size() > 1) {
        const int oldest = m_uses.back();
        Drop(oldest);
    }
}
