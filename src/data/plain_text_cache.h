#pragma once

#include "data/text_value.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QVector>

#include <cstdint>
#include <functional>
#include <list>
#include <memory>

// A text's plain text in the program's position model with its paragraph
// bounds (pairs as GetParagraphBoundsOfText gives them), so searches, word
// counts, link lists and charts need not parse the same rich text again.
struct PlainTextEntry {
    QString text;
    QVector<int> bounds;
};

// Plain texts of the project's texts, made on first need from their rich text
// and kept up to a byte limit (least recently used go first). The document
// drops a text's entry whenever its rich text is written or the text deleted,
// and everything when a project closes. Entries are shared: one handed out
// stays valid while held, even when dropped from the cache meanwhile.
class CPlainTextCache
{
public:
    // The rich text of a text, unpacked or as stored (packed: the cache
    // unpacks it), and what the project says of the text (JudgeTextValue);
    // false when there is no such text.
    using Loader = std::function<bool(int textId, QByteArray &rtf, TextClaims &claims)>;

    static constexpr std::int64_t DEFAULT_LIMIT = 256LL * 1024 * 1024;

    explicit CPlainTextCache(Loader loader = {}, std::int64_t limitBytes = DEFAULT_LIMIT);

    void SetLoader(Loader loader) { m_loader = std::move(loader); }
    // Told of each text whose loaded value turned out not to be a whole
    // rich text (see EntryOfStored): it is left out, and its reader says so.
    void SetUnreadableNote(std::function<void(int textId)> note) { m_unreadable = std::move(note); }
    void SetLimit(std::int64_t limitBytes);
    std::int64_t Limit() const { return m_limit; }

    // The entry of the text, read on a miss; null for a text that does not
    // exist or whose stored value cannot be read (see EntryOfStored).
    std::shared_ptr<const PlainTextEntry> Get(int textId);
    // Makes the entries of the listed texts that are not held yet: their rich
    // text is read here, in list order, and parsed on up to `threads` threads
    // at once (0: as many as the machine has, at most four). Texts that do
    // not exist are left out.
    void Prefetch(const QList<int> &textIds, int threads = 0);
    // Only what is held now; null on a miss.
    std::shared_ptr<const PlainTextEntry> Peek(int textId) const;

    // The plain text of rich text bytes, as Get makes it. Without `light`
    // every text is read into a whole rich-text document, which the light
    // reading must match character for character.
    static std::shared_ptr<PlainTextEntry> MakeEntry(const QByteArray &rtf, bool light = true);
    // The same for a text's rich text as stored, packed or not; null when
    // the value is not the text whole by what the project says of it
    // (JudgeTextValue): the text cannot be read, and nothing is made of its
    // bytes. `verdict` receives the judgement.
    static std::shared_ptr<const PlainTextEntry> EntryOfStored(const QByteArray &stored,
                                                               const TextClaims &claims,
                                                               bool light = true,
                                                               TextValueVerdict *verdict = nullptr);
    // Keeps words made elsewhere of a text's value as it is stored now.
    void Keep(int textId, std::shared_ptr<const PlainTextEntry> entry);
    // Whether entries are made with the light reading (the default); off,
    // every text goes through a whole document, for comparing the two.
    void SetLightReading(bool light) { m_light = light; }

    void Drop(int textId);
    void Clear();

    int Count() const { return static_cast<int>(m_entries.size()); }
    std::int64_t Bytes() const { return m_bytes; }

private:
    struct Slot {
        std::shared_ptr<const PlainTextEntry> entry;
        std::int64_t bytes = 0;
        std::list<int>::iterator use;
    };

    static std::int64_t SizeOf(const PlainTextEntry &entry);
    void Insert(int textId, std::shared_ptr<const PlainTextEntry> entry);
    void Trim();

    Loader m_loader;
    std::function<void(int textId)> m_unreadable;
    bool m_light = true;
    std::int64_t m_limit;
    std::int64_t m_bytes = 0;
    QHash<int, Slot> m_entries;
    std::list<int> m_uses; // most recent first
};
