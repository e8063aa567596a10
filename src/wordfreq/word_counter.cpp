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

int CWordTable::Add(const char16_t *word, int length, quint32 hash)
{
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
    if (!LengthTaken(int(run.size())) || !HasWordCharacter(run))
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
        if (IsWordCharacter(char16_t(c)))
            bits |= CHAR_WORD;
        m_chars[c] = bits;
    }
}

void CWordCounter::TakeWord(const char16_t *word, int length, quint64 hash, const char16_t *folded,
                            quint64 foldedHash, std::unordered_map<int, int> *column, int &taken)
{
    if (!m_filter.LengthTaken(length))
        return;
    // Punctuation alone is no word; a word's first character mostly tells.
    int k = 0;
    while (k < length && !(m_chars[word[k]] & CHAR_WORD))
        ++k;
    if (k == length)
        return;
    if (m_filter.UsesStopWords() &&
        m_filter.IsStopWord(folded, length, CWordTable::Finish(foldedHash, length)))
        return;
    const int index = m_words.Insert(word, length, CWordTable::Finish(hash, length));
    if (size_t(index) == m_totals.size())
        m_totals.push_back(0);
    ++m_totals[size_t(index)];
    ++taken;
    if (column)
        ++(*column)[index];
}

namespace
{

struct WordRun {
    const char16_t *end;
    int length;
    quint64 hash;
};

// The characters inside a word from `at` on, as counted, into `word`: one
// table read each, the state in registers. A run longer than any word
// taken is only measured. Ends at the first delimiter or high surrogate.
WordRun ReadWordRun(const char16_t *at, const char16_t *end, const quint32 *chars, char16_t *word,
                    int length, quint64 hash, quint32 stopBits)
{
    for (; at != end; ++at) {
        const quint32 bits = chars[*at];
        if (bits & stopBits)
            break;
        word[length < MAX_WORD_CHARS ? length : MAX_WORD_CHARS] = char16_t(bits);
        hash = CWordTable::Step(hash, char16_t(bits));
        ++length;
    }
    return {at, length, hash};
}

} // namespace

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
    quint64 hash = 0;
    quint64 foldedHash = 0;
    int taken = 0;
    const bool needFolded = !m_folding && m_filter.UsesStopWords();
    auto push = [&](char16_t counted, char16_t foldedChar) {
        if (length <= MAX_WORD_CHARS) {
            word[length] = counted;
            folded[length] = foldedChar;
            hash = CWordTable::Step(hash, counted);
            foldedHash = CWordTable::Step(foldedHash, foldedChar);
        }
        ++length;
    };
    auto endWord = [&] {
        if (length > 0)
            TakeWord(word, length, hash, m_folding ? word : folded, m_folding ? hash : foldedHash,
                     columnMap, taken);
        length = 0;
        hash = foldedHash = 0;
    };
    int i = 0;
    while (i < n) {
        if (!needFolded) {
            // The common case: the characters inside a word, one table read
            // each, the length and the hash kept where the compiler can hold
            // them. A run longer than any word taken is only measured.
            const WordRun run = ReadWordRun(text + i, text + n, chars, word, length, hash,
                                            CHAR_DELIMITER | CHAR_HIGH_SURROGATE);
            i = int(run.end - text);
            length = run.length;
            hash = run.hash;
            if (i == n)
                break;
        }
        const char16_t c = text[i];
        const quint32 bits = chars[c];
        if ((bits & CHAR_HIGH_SURROGATE) && i + 1 < n && QChar::isLowSurrogate(text[i + 1])) {
            // A pair folds as one character.
            const char16_t low = text[i + 1];
            const QString two =
                MakeLowerByCharset(QString(reinterpret_cast<const QChar *>(text + i), 2), g_charSet);
            const char16_t f = two[0].unicode();
            const char16_t lowFolded = two[1].unicode();
            if (m_delimiters.IsDelimiter(m_folding ? f : c)) {
                // Only the high half parts words; the low one is read on its own.
                endWord();
                ++i;
                continue;
            }
            push(m_folding ? f : c, f);
            push(m_folding ? lowFolded : low, lowFolded);
            i += 2;
            continue;
        }
        if (bits & CHAR_DELIMITER)
            endWord();
        else // inside a word with the stop list's folded copy, or a lone high surrogate
            push(char16_t(bits), m_fold[c]);
        ++i;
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
