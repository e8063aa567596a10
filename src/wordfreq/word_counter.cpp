#include "wordfreq/word_counter.h"

#include "data/project_settings.h"
#include "platform/text_utils.h"

#include <cstring>

// --- fold table ----------------------------------------------------------------

CFoldTable::CFoldTable(int charSet) : m_table(65536)
{
    for (int c = 0; c < 65536; ++c)
        m_table[size_t(c)] = char16_t(c);
    if (charSet == 178)
        return;
    // The rules of MakeLowerByCharset character by character; surrogate
    // halves stay, pairs are the caller's.
    QString all(65536 - 2048, Qt::Uninitialized);
    int n = 0;
    for (int c = 0; c < 65536; ++c)
        if (c < 0xD800 || c > 0xDFFF)
            all[n++] = QChar(char16_t(c));
    const QString folded = MakeLowerByCharset(all, charSet);
    n = 0;
    for (int c = 0; c < 65536; ++c)
        if (c < 0xD800 || c > 0xDFFF)
            m_table[size_t(c)] = folded[n++].unicode();
}

// --- word table ------------------------------------------------------------------

CWordTable::CWordTable()
{
    m_slots.assign(1 << 14, 0);
}

quint32 CWordTable::Hash(const char16_t *word, int length)
{
    quint32 h = 2166136261u;
    for (int i = 0; i < length; ++i) {
        h ^= word[i];
        h *= 16777619u;
    }
    return h;
}

int CWordTable::Find(const char16_t *word, int length, quint32 hash) const
{
    const size_t mask = m_slots.size() - 1;
    for (size_t at = hash & mask;; at = (at + 1) & mask) {
        const int slot = m_slots[at];
        if (slot == 0)
            return -1;
        const Entry &e = m_entries[size_t(slot - 1)];
        if (e.hash != hash || e.length != length)
            continue;
        // Words are short: comparing in place beats a call to memcmp.
        const char16_t *stored = m_chars.data() + e.offset;
        int i = 0;
        while (i < length && stored[i] == word[i])
            ++i;
        if (i == length)
            return slot - 1;
    }
}

int CWordTable::Insert(const char16_t *word, int length, quint32 hash)
{
    const int found = Find(word, length, hash);
    if (found >= 0)
        return found;
    if ((m_entries.size() + 1) * 2 > m_slots.size())
        Grow();
    const int index = int(m_entries.size());
    m_entries.push_back({hash, quint32(m_chars.size()), length});
    m_chars.insert(m_chars.end(), word, word + length);
    const size_t mask = m_slots.size() - 1;
    size_t at = hash & mask;
    while (m_slots[at] != 0)
        at = (at + 1) & mask;
    m_slots[at] = index + 1;
    return index;
}

void CWordTable::Grow()
{
    m_slots.assign(m_slots.size() * 2, 0);
    const size_t mask = m_slots.size() - 1;
    for (size_t i = 0; i < m_entries.size(); ++i) {
        size_t at = m_entries[i].hash & mask;
        while (m_slots[at] != 0)
            at = (at + 1) & mask;
        m_slots[at] = int(i) + 1;
    }
}

QString CWordTable::Word(int index) const
{
    const Entry &e = m_entries[size_t(index)];
    return QString(reinterpret_cast<const QChar *>(m_chars.data() + e.offset), e.length);
}

// --- filter ----------------------------------------------------------------------

CWordFilter::CWordFilter(const WordAnalysisSettings &settings, const QStringList &stopList)
    : m_minChars(settings.m_nMinChars), m_caseSensitive(settings.m_bCaseSensitive),
      m_useStopList(settings.m_bUseStopList != 0)
{
    if (!m_useStopList)
        return;
    for (const QString &word : stopList) {
        const auto *chars = reinterpret_cast<const char16_t *>(word.utf16());
        m_stopWords.Insert(chars, int(word.size()), CWordTable::Hash(chars, int(word.size())));
    }
}

bool CWordFilter::Takes(QStringView run) const
{
    if (!LengthTaken(int(run.size())))
        return false;
    if (!UsesStopWords())
        return true;
    const QString folded = m_caseSensitive ? MakeLowerByCharset(run.toString(), g_charSet) : run.toString();
    const auto *chars = reinterpret_cast<const char16_t *>(folded.utf16());
    return !IsStopWord(chars, int(folded.size()), CWordTable::Hash(chars, int(folded.size())));
}

// --- counter ---------------------------------------------------------------------

CWordCounter::CWordCounter(const WordAnalysisSettings &settings, const QStringList &stopList, int columns)
    : m_filter(settings, stopList), m_fold(g_charSet), m_folding(!settings.m_bCaseSensitive),
      m_chars(65536), m_columns(size_t(columns > 0 ? columns : 0))
{
    for (quint32 c = 0; c < 65536; ++c) {
        const char16_t counted = m_folding ? m_fold[char16_t(c)] : char16_t(c);
        quint32 bits = counted;
        if (m_delimiters.IsDelimiter(counted))
            bits |= CHAR_DELIMITER;
        if (QChar::isHighSurrogate(c))
            bits |= CHAR_HIGH_SURROGATE;
        m_chars[c] = bits;
    }
}

void CWordCounter::TakeWord(const char16_t *word, int length, quint32 hash, const char16_t *folded,
                            quint32 foldedHash, std::unordered_map<int, int> *column, int &taken)
{
    if (!m_filter.LengthTaken(length))
        return;
    if (m_filter.UsesStopWords() && m_filter.IsStopWord(folded, length, foldedHash))
        return;
    const int index = m_words.Insert(word, length, hash);
    if (size_t(index) == m_totals.size())
        m_totals.push_back(0);
    ++m_totals[size_t(index)];
    ++taken;
    if (column)
        ++(*column)[index];
}

int CWordCounter::Tally(const QString &plainText, int column)
{
    std::unordered_map<int, int> *columnMap =
        column >= 0 && size_t(column) < m_columns.size() ? &m_columns[size_t(column)] : nullptr;
    const auto *text = reinterpret_cast<const char16_t *>(plainText.utf16());
    const int n = int(plainText.size());
    const quint32 *chars = m_chars.data();
    // The word as counted (folded unless case is kept) and its folded form
    // for the stop list; a word longer than any taken is only measured.
    char16_t word[MAX_WORD_CHARS + 1];
    char16_t folded[MAX_WORD_CHARS + 1];
    int length = 0;
    quint32 hash = 2166136261u;
    quint32 foldedHash = 2166136261u;
    int taken = 0;
    const bool needFolded = !m_folding && m_filter.UsesStopWords();
    auto push = [&](char16_t counted, char16_t foldedChar) {
        if (length < MAX_WORD_CHARS + 1) {
            word[length] = counted;
            hash = (hash ^ counted) * 16777619u;
            if (needFolded) {
                folded[length] = foldedChar;
                foldedHash = (foldedHash ^ foldedChar) * 16777619u;
            }
        }
        ++length;
    };
    auto endWord = [&] {
        if (length > 0)
            TakeWord(word, length, hash, m_folding ? word : folded, m_folding ? hash : foldedHash,
                     columnMap, taken);
        length = 0;
        hash = foldedHash = 2166136261u;
    };
    for (int i = 0; i < n; ++i) {
        const char16_t c = text[i];
        const quint32 bits = chars[c];
        if ((bits & (CHAR_DELIMITER | CHAR_HIGH_SURROGATE)) == 0) {
            // The common case: a character inside a word.
            if (needFolded) {
                push(char16_t(bits), m_fold[c]);
                continue;
            }
            if (length <= MAX_WORD_CHARS) {
                word[length] = char16_t(bits);
                hash = (hash ^ char16_t(bits)) * 16777619u;
            }
            ++length;
            continue;
        }
        if ((bits & CHAR_HIGH_SURROGATE) && i + 1 < n && QChar::isLowSurrogate(text[i + 1])) {
            // A pair folds as one character.
            const char16_t low = text[i + 1];
            const QString two =
                MakeLowerByCharset(QString(reinterpret_cast<const QChar *>(text + i), 2), g_charSet);
            const char16_t f = two[0].unicode();
            const char16_t lowFolded = two[1].unicode();
            if (m_delimiters.IsDelimiter(m_folding ? f : c)) {
                endWord();
                continue;
            }
            push(m_folding ? f : c, f);
            push(m_folding ? lowFolded : low, lowFolded);
            ++i;
            continue;
        }
        if (bits & CHAR_DELIMITER) {
            endWord();
            continue;
        }
        // A lone high surrogate counts as it is.
        push(char16_t(bits), m_fold[c]);
    }
    endWord();
    return taken;
}

int CWordCounter::ColumnCount(int column, int index) const
{
    if (column < 0 || size_t(column) >= m_columns.size())
        return 0;
    const auto &map = m_columns[size_t(column)];
    const auto found = map.find(index);
    return found == map.end() ? 0 : found->second;
}
