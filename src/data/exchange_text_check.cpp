#include "data/exchange_ui.h"

#include "data/coding_fields.h"
#include "data/object_fields.h"
#include "data/object_rows.h"
#include "data/plain_text_cache.h"
#include "data/row_cursor.h"
#include "data/topic_ids.h"
#include "data/topic_store.h"

namespace
{

bool IsBlank(QChar c)
{
    const char16_t u = c.unicode();
    return u == u' ' || u == u'\r' || u == u'\n' || u == u'\t' || u == 0x0B || u == 0x0C ||
           u == 0x2028 || u == 0x2029 || c.isSpace();
}

// The words of a stretch of text with every run of blanks, breaks and tabs
// as one blank, without blanks at either end: previews are made that way.
QString Words(QStringView text)
{
    // Written straight into a buffer of the input's size: a comparison runs
    // this on every coding of every text.
    QString out(text.size(), Qt::Uninitialized);
    char16_t *to = reinterpret_cast<char16_t *>(out.data());
    qsizetype n = 0;
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (IsBlank(c)) {
            if (n == 0 || to[n - 1] == u' ')
                continue;
            to[n++] = u' ';
        } else {
            to[n++] = u;
        }
    }
    if (n > 0 && to[n - 1] == u' ')
        --n;
    out.truncate(n);
    return out;
}

// Whether Words(text) begins with `words` (a result of Words), reading
// `text` only as far as needed.
bool WordsBeginWith(QStringView text, QStringView words)
{
    qsizetype n = 0;
    bool blank = false;
    for (QChar c : text) {
        if (n == words.size())
            return true;
        if (IsBlank(c)) {
            blank = true;
            continue;
        }
        if (blank && n > 0) {
            if (words.at(n) != u' ')
                return false;
            if (++n == words.size())
                return true;
        }
        blank = false;
        if (words.at(n) != c)
            return false;
        ++n;
    }
    return n == words.size();
}

QString PlainTextOf(const QByteArray &rtf)
{
    if (rtf.isEmpty())
        return QString();
    return CPlainTextCache::MakeEntry(rtf)->text;
}

// Whether the coding's stored words are those at its place in `plain`:
// its preview begins the words there, or, where the preview does not tell,
// its rich text holds them.
bool CodingFits(CTopicStore &source, int codingId, const QString &plain)
{
    RowCursor row;
    if (!source.ReadRow(TOPIC_CODINGS, codingId, row, false))
        return true;
    const int start = row.GetInt(CodingField::START_CHAR);
    const int finish = row.GetInt(CodingField::FINISH_CHAR);
    if (start < 0 || finish < start || finish > plain.size())
        return false;
    const QStringView range = QStringView(plain).mid(start, finish - start);
    const QString preview = Words(row.GetText(CodingField::PREVIEW));
    if (!preview.isEmpty() && WordsBeginWith(range, preview))
        return true;
    const QString here = Words(range);
    if (!source.ReadRow(TOPIC_CODINGS, codingId, row, true))
        return preview.isEmpty();
    const QByteArray rtf = GetRowBlob(row, CodingField::RTF);
    if (rtf.isEmpty())
        return preview.isEmpty();
    return Words(PlainTextOf(rtf)) == here;
}

} // namespace

ExchangeTextDifference CompareExchangeText(CTopicStore &source, int sourceText,
                                           CTopicStore &project, int projectText)
{
    ExchangeTextDifference difference;
    RowCursor from;
    RowCursor to;
    if (!source.ReadRow(TOPIC_TEXTS, sourceText, from, false) ||
        !project.ReadRow(TOPIC_TEXTS, projectText, to, false)) {
        difference.changed = true;
        return difference;
    }
    difference.sourceSize = from.GetInt(TEXT_FIELD_SIZE);
    difference.projectSize = to.GetInt(TEXT_FIELD_SIZE);
    if (difference.sourceSize != difference.projectSize) {
        difference.changed = true;
        return difference;
    }
    // Of equal length, a text may still hold other words (a word added in
    // one place and one taken out in another). What the file holds of the
    // exported text is compared with the receiving text: the text itself
    // where it came along, else the words each coding was made on.
    CIdArray codings;
    source.GetKeysByLink(TOPIC_CODINGS, TOPIC_TEXTS, sourceText, codings);
    if (!source.ReadRow(TOPIC_TEXTS, sourceText, from, true))
        return difference;
    const QString exported = PlainTextOf(GetRowBlob(from, TEXT_FIELD_TEXT));
    if (exported.isEmpty() && codings.isEmpty())
        return difference;
    if (!project.ReadRow(TOPIC_TEXTS, projectText, to, true))
        return difference;
    const QByteArray rtf = GetRowBlob(to, TEXT_FIELD_TEXT);
    const QString plain = PlainTextOf(rtf);
    if (!rtf.isEmpty())
        difference.projectLength = int(plain.size());
    // A text without words holds nothing to compare with.
    if (plain.isEmpty())
        return difference;
    if (!exported.isEmpty()) {
        if (exported == plain)
            return difference;
        qsizetype at = 0;
        while (at < exported.size() && at < plain.size() && exported.at(at) == plain.at(at))
            ++at;
        difference.changed = true;
        difference.firstDifference = int(at);
        return difference;
    }
    for (int coding : std::as_const(codings)) {
        if (CodingFits(source, coding, plain))
            continue;
        RowCursor row;
        source.ReadRow(TOPIC_CODINGS, coding, row, false);
        const int start = row.GetInt(CodingField::START_CHAR);
        if (!difference.changed || start < difference.firstDifference)
            difference.firstDifference = start;
        difference.changed = true;
    }
    return difference;
}

bool ExchangeTextChanged(CTopicStore &source, int sourceText, CTopicStore &project,
                         int projectText)
{
    return CompareExchangeText(source, sourceText, project, projectText).changed;
}
