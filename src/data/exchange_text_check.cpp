#include "data/exchange_ui.h"

#include "data/coding_fields.h"
#include "data/object_fields.h"
#include "data/object_rows.h"
#include "data/plain_text_cache.h"
#include "data/row_cursor.h"
#include "data/topic_ids.h"
#include "data/topic_store.h"
#include "platform/text_utils.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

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
                                           CTopicStore &project, int projectText,
                                           CPlainTextCache *projectPlain)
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
    QString plain;
    const auto cached = projectPlain ? projectPlain->Get(projectText) : nullptr;
    if (cached && !cached->text.isEmpty()) {
        plain = cached->text;
        difference.projectLength = int(plain.size());
    } else {
        if (!project.ReadRow(TOPIC_TEXTS, projectText, to, true))
            return difference;
        const QByteArray rtf = GetRowBlob(to, TEXT_FIELD_TEXT);
        plain = PlainTextOf(rtf);
        if (!rtf.isEmpty())
            difference.projectLength = int(plain.size());
    }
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

namespace
{

// How far from where the codings before it put it a coding's words are
// looked for, beyond the difference of the two texts' lengths.
constexpr int PLACEMENT_REACH = 1000;

int LeadingBlanks(const QString &text)
{
    int n = 0;
    while (n < text.size() && IsBlank(text.at(n)))
        ++n;
    return n;
}

int TrailingBlanks(const QString &text)
{
    int n = 0;
    while (n < text.size() && IsBlank(text.at(text.size() - 1 - n)))
        ++n;
    return n;
}

} // namespace

CExchangePlacement::CExchangePlacement(CTopicStore &source, int sourceText, CTopicStore &project,
                                       int projectText)
{
    RowCursor row;
    CIdArray ids;
    source.GetKeysByLink(TOPIC_CODINGS, TOPIC_TEXTS, sourceText, ids);
    const QByteArray rtf = project.ReadRow(TOPIC_TEXTS, projectText, row, true)
                               ? GetRowBlob(row, TEXT_FIELD_TEXT)
                               : QByteArray();
    if (rtf.isEmpty()) {
        // No words to look for theirs in: the codings keep their characters.
        for (int id : std::as_const(ids))
            if (source.ReadRow(TOPIC_CODINGS, id, row, false))
                m_codings.insert(id, Place{How::Unchecked, row.GetInt(CodingField::START_CHAR),
                                           row.GetInt(CodingField::FINISH_CHAR)});
        return;
    }
    const auto entry = CPlainTextCache::MakeEntry(rtf);
    const QString &plain = entry->text;
    m_bounds = entry->bounds;
    m_size = int(plain.size());
    const int sourceSize =
        source.ReadRow(TOPIC_TEXTS, sourceText, row, false) ? row.GetInt(TEXT_FIELD_SIZE) : 0;
    // Sizes come from another file: the difference is taken wide, and no
    // reach goes beyond the whole text.
    const int reach = int(std::min<qint64>(std::llabs(qint64(sourceSize) - m_size),
                                           qint64(m_size)) +
                          PLACEMENT_REACH);

    // The receiving text's words as Words gives them, with where each of
    // their characters stands in the text and where each position of the
    // text falls among them.
    QString words;
    words.reserve(plain.size());
    std::vector<int> wordsToText;
    wordsToText.reserve(size_t(plain.size()));
    std::vector<int> textToWords(size_t(plain.size()) + 1, 0);
    for (qsizetype i = 0; i < plain.size(); ++i) {
        textToWords[size_t(i)] = int(words.size());
        const QChar c = plain.at(i);
        if (IsBlank(c)) {
            if (words.isEmpty() || words.back() == u' ')
                continue;
            words.append(u' ');
        } else {
            words.append(c);
        }
        wordsToText.push_back(int(i));
    }
    textToWords[size_t(plain.size())] = int(words.size());

    struct Stored {
        int id, start, finish;
        QString text;  // the words it was made on, as stored
        bool whole;    // all of them, not only their beginning
    };
    std::vector<Stored> codings;
    for (int id : std::as_const(ids)) {
        if (!source.ReadRow(TOPIC_CODINGS, id, row, true))
            continue;
        Stored c{id, row.GetInt(CodingField::START_CHAR), row.GetInt(CodingField::FINISH_CHAR),
                 PlainTextOf(GetRowBlob(row, CodingField::RTF)), true};
        if (c.text.isEmpty()) {
            // A preview holds the beginning of the words.
            c.text = row.GetText(CodingField::PREVIEW);
            c.whole = c.text.size() >= qint64(c.finish) - c.start;
        }
        Place place;
        place.start = c.start;
        place.finish = c.finish;
        m_codings.insert(id, place);
        codings.push_back(std::move(c));
    }
    std::stable_sort(codings.begin(), codings.end(),
                     [](const Stored &a, const Stored &b) { return a.start < b.start; });

    int shift = 0;
    for (const Stored &c : codings) {
        const QString wanted = Words(c.text);
        if (wanted.isEmpty() && c.finish >= c.start)
            m_codings[c.id].how = How::Unchecked;
        if (wanted.isEmpty() || c.finish < c.start)
            continue;
        const int expected = int(std::clamp<qint64>(qint64(c.start) + shift, 0, m_size));
        // Only the stretch within reach is searched, nearest first either way.
        const int low = textToWords[size_t(std::max(0, expected - reach))];
        const int high = textToWords[size_t(std::min(m_size, expected + reach))];
        const QStringView near =
            QStringView(words).mid(low, std::min<qsizetype>(words.size() - low,
                                                            high - low + wanted.size()));
        const int from = textToWords[size_t(expected)] - low;
        int best = -1, bestDistance = 0;
        for (qsizetype found : {near.indexOf(wanted, from), near.lastIndexOf(wanted, from)}) {
            if (found < 0)
                continue;
            const qsizetype at = low + found;
            const int distance = std::abs(wordsToText[size_t(at)] - expected);
            if (distance <= reach && (best < 0 || distance < bestDistance)) {
                best = int(at);
                bestDistance = distance;
            }
        }
        if (best < 0)
            continue;
        int start = wordsToText[size_t(best)];
        int finish = wordsToText[size_t(best + wanted.size() - 1)] + 1;
        const int length = int(std::min<qint64>(qint64(c.finish) - c.start, m_size));
        if (!c.whole) {
            finish = std::min(start + length, m_size);
        } else {
            // Blanks the coding began or ended with come along where the text
            // has them there.
            for (int n = LeadingBlanks(c.text); n > 0 && start > 0 && finish - start < length &&
                                                IsBlank(plain.at(start - 1));
                 --n)
                --start;
            for (int n = TrailingBlanks(c.text); n > 0 && finish < m_size &&
                                                 finish - start < length && IsBlank(plain.at(finish));
                 --n)
                ++finish;
        }
        Place &place = m_codings[c.id];
        place.start = start;
        place.finish = finish;
        if (start == c.start && finish == c.finish) {
            place.how = How::Kept;
        } else {
            place.how = How::Moved;
            GetRangeParagraphs(start, finish, m_bounds, place.startPara, place.finishPara);
        }
        shift = start - c.start;
        m_shifts.append({c.start, shift});
    }
}

int CExchangePlacement::MemoPosition(int pos, int &paragraph) const
{
    // A memo of the text as a whole has no place in it.
    if (pos < 0 || m_shifts.isEmpty())
        return pos;
    int shift = m_shifts.first().second;
    for (const auto &[start, by] : m_shifts) {
        if (start > pos)
            break;
        shift = by;
    }
    if (shift == 0)
        return pos;
    const int moved = int(std::clamp<qint64>(qint64(pos) + shift, 0, m_size));
    paragraph = GetParagraphNumber(moved, true, m_bounds);
    return moved;
}
