#include "wordfreq/word_counter.h"

#include "data/project_settings.h"
#include "platform/text_utils.h"

CWordFilter::CWordFilter(const WordAnalysisSettings &settings, const QStringList &stopList)
    : m_minChars(settings.m_nMinChars), m_caseSensitive(settings.m_bCaseSensitive),
      m_useStopList(settings.m_bUseStopList != 0)
{
    if (m_useStopList) {
        m_stopWords.reserve(size_t(stopList.size()) * 2);
        for (const QString &word : stopList)
            m_stopWords.insert(QStringView(word));
    }
}

bool CWordFilter::Takes(QStringView run) const
{
    if (run.isEmpty() || run.size() > MAX_WORD_CHARS || run.size() < m_minChars)
        return false;
    if (!m_useStopList || m_stopWords.empty())
        return true;
    if (!m_caseSensitive)
        return m_stopWords.find(run) == m_stopWords.end();
    const QString folded = MakeLowerByCharset(run.toString(), g_charSet);
    return m_stopWords.find(QStringView(folded)) == m_stopWords.end();
}

CWordCounter::CWordCounter(const WordAnalysisSettings &settings, const QStringList &stopList,
                           int columns)
    : m_filter(settings, stopList), m_fold(!settings.m_bCaseSensitive),
      m_columns(size_t(columns > 0 ? columns : 0))
{
    m_index.reserve(10000);
}

int CWordCounter::Tally(const QString &plainText, int column)
{
    if (m_fold)
        return TallyFolded(MakeLowerByCharset(plainText, g_charSet), column);
    return TallyFolded(plainText, column);
}

int CWordCounter::TallyFolded(QStringView text, int column)
{
    std::unordered_map<int, int> *columnMap =
        column >= 0 && size_t(column) < m_columns.size() ? &m_columns[size_t(column)] : nullptr;
    int taken = 0;
    ForEachWordRun(text, m_delimiters, [&](QStringView run) {
        if (!m_filter.Takes(run))
            return;
        int index;
        const auto found = m_index.find(run);
        if (found == m_index.end()) {
            index = int(m_words.size());
            m_words.push_back(run.toString());
            m_totals.push_back(1);
            m_index.emplace(QStringView(m_words.back()), index);
        } else {
            index = found->second;
            ++m_totals[size_t(index)];
        }
        ++taken;
        if (columnMap)
            ++(*columnMap)[index];
    });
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
