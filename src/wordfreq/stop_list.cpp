/*
 * Edits and searches a sorted list of folded words that the caller owns. Single words are folded
 * first and then located by Find, whose halving relies on the order that SetText sorts into and
 * Add preserves. The list is changed in place, so whoever holds it sees the result at once.
 */
#include "wordfreq/stop_list.h"

#include "data/project_settings.h"
#include "platform/text_utils.h"
#include "wordfreq/word_text.h"

#include <algorithm>

// The insert position follows the lower bound. Looking for "d" in {"a", "c", "e"} tries "c", moves
// up to 2, tries "e", stops and returns 2 with found false. An empty list gives 0.
int CStopList::Find(const QStringList &words, const QString &folded, bool &found)
{
    int low = 0;
    int high = int(words.size()) - 1;
    int insertAt = 0;
    found = false;
    while (low <= high) {
        const int middle = (low + high) / 2;
        const int order = QStringView(folded).compare(QStringView(words[middle]));
        if (order == 0) {
            found = true;
            return middle;
        }
        if (order > 0) {
            low = middle + 1;
            insertAt = low;
        } else {
            high = middle - 1;
        }
    }
    return insertAt;
}

bool CStopList::Contains(const QString &word) const
{
    return ContainsFolded(MakeLowerByCharset(word, g_charSet));
}

bool CStopList::ContainsFolded(const QString &folded) const
{
    bool found = false;
    Find(m_words, folded, found);
    return found;
}

bool CStopList::Add(const QString &word, int *position)
{
    const QString folded = MakeLowerByCharset(word, g_charSet);
    bool found = false;
    const int at = Find(m_words, folded, found);
    // Set before the duplicate test, so a refused word still reports the place of its twin.
    if (position)
        *position = at;
    if (found)
        return false;
    m_words.insert(at, folded);
    return true;
}

bool CStopList::Remove(const QString &word)
{
    bool found = false;
    const int at = Find(m_words, MakeLowerByCharset(word, g_charSet), found);
    if (!found)
        return false;
    m_words.removeAt(at);
    return true;
}

void CStopList::SetText(QString &text, bool merge)
{
    if (!merge)
        m_words.clear();
    // The split below knows only the plain blank, so other separators must be gone by then.
    NormalizeWordText(text, true);
    // Sorting once gives the list that adding word by word gives, without
    // moving the list for every word of a long file.
    for (const QStringView piece : QStringView(text).split(u' ', Qt::SkipEmptyParts))
        m_words.append(piece.toString());
    std::sort(m_words.begin(), m_words.end(),
              [](const QString &a, const QString &b) { return QStringView(a).compare(QStringView(b)) < 0; });
    // std::unique drops only neighbouring equals, so it has to follow the sort.
    m_words.erase(std::unique(m_words.begin(), m_words.end()), m_words.end());
}

QString CStopList::Join() const
{
    QString out;
    qsizetype size = 0;
    for (const QString &word : m_words)
        size += word.size() + 2;
    out.reserve(size);
    for (const QString &word : m_words) {
        out += word;
        out += QStringLiteral("\r\n");
    }
    return out;
}
