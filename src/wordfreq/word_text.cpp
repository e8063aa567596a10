/*
 * Parts text into words at Unicode spaces, word dashes and the configured delimiters.
 * NormalizeWordText rewrites the text with blanks, while CountWordsInText leaves it alone and
 * looks delimiters up in a bit table. Both must know the same delimiters, or they would split
 * differently.
 */
#include "wordfreq/word_text.h"

#include "data/project_settings.h"
#include "platform/text_utils.h"

void NormalizeWordText(QString &text, bool fold)
{
    if (fold)
        text = MakeLowerByCharset(text, g_charSet);
    const QString &set = g_wordDelimiterSet;
    QChar *d = text.data();
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i)
        if (d[i].isSpace() || IsWordDash(d[i].unicode()) || set.contains(d[i]))
            d[i] = u' ';
    text.append(u' ');
}

int CountWordsInText(const QString &text)
{
    const CWordDelimiterTable delimiters;
    int count = 0;
    ForEachWordRun(text, delimiters, [&count](QStringView run) {
        if (run.size() <= MAX_WORD_CHARS && HasWordCharacter(run))
            ++count;
    });
    return count;
}

CWordDelimiterTable::CWordDelimiterTable()
{
    // 1024 words of 64 bits cover all 65536 code units: 0x2013 sets bit 19 of word 128.
    auto set = [this](char16_t c) { m_bits[c >> 6] |= quint64(1) << (c & 63); };
    // Every Unicode space (a no-break space or a thin space parts words too)
    // and every dash.
    for (char32_t c = 0; c <= 0xFFFF; ++c)
        if (QChar::isSpace(c) || IsWordDash(char16_t(c)))
            set(char16_t(c));
    for (QChar c : g_wordDelimiterSet)
        set(c.unicode());
}
