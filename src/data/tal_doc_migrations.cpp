// One-time corrections of projects written by older versions, and the
// maintenance tasks a support technician requests through setup values.
// Each runs in one database transaction together with its marker, so a run
// that is cut short leaves neither half its corrections nor a marker behind.

#include "data/tal_doc.h"

#include "data/coding_fields.h"
#include "data/coding_snapshot.h"
#include "data/data_engine.h"
#include "data/message_sink.h"
#include "data/object_fields.h"
#include "data/object_rows.h"
#include "data/object_transaction.h"
#include "data/packed_blob.h"
#include "data/pane_records.h"
#include "data/plain_text_cache.h"
#include "data/project_settings.h"
#include "data/range_notes.h"
#include "data/rtf_plain_text.h"
#include "data/text_value.h"
#include "platform/few_threads.h"
#include "platform/progress_text_sink.h"
#include "platform/rich_text_document.h"
#include "platform/text_utils.h"
#include "platform/ui_strings.h"

#include <QHash>
#include <QSet>
#include <QVector>

#include <algorithm>
#include <functional>
#include <limits>
#include <optional>
#include <vector>

namespace
{

constexpr int IDS_CODING_MOVED_IN = 142301; // coding of %s at %s-%s, text of %s: now %s-%s
constexpr int IDS_MEMO_MOVED_IN = 142303;   // memo %s at %s, text of %s: now at %s
constexpr int IDS_LINK_MOVED_IN = 142306;   // link at %s-%s, text of %s: now %s-%s
constexpr int IDS_CODING_BEFORE_START = 143643; // coding of %s at %s-%s, text of %s: now %s-%s
constexpr int IDS_CODING_REVERSED = 143644;     // coding of %s at %s-%s, text of %s: now %s-%s
constexpr int IDS_LINK_BEFORE_START = 143645;   // link at %s-%s, text of %s: now %s-%s
constexpr int IDS_LINK_REVERSED = 143646;       // link at %s-%s, text of %s: now %s-%s
constexpr int IDS_CODING_WITHOUT_WORDS = 180303; // coding of %s at %s held no words: removed
constexpr int IDS_LINK_WITHOUT_WORDS = 180304;   // link at %s held no words: removed
constexpr int IDS_KEY_MARK_SET_BACK = 181303;    // %s (topic): the mark %s, now %s
constexpr int IDS_TEXT_SIZE_LINE = 181303;       // %s (text): the size %s, now %s

const QString DONE_OK = QStringLiteral("OK");
// The paragraph correction of the codings. Its third form runs once more on
// projects the second one saw: their edited texts were written back with a
// range that ends with its paragraph mark ending in the next paragraph.
const QString CODINGS_PARAGRAPH_KEY = QStringLiteral("CodingsParagraph3");
// The marks an edit under way has parked (CTalDoc::NoteParkedMarks).
const QString PARKED_MARKS_KEY = QStringLiteral("EditParkedMarks");
const QString SUPPORT_RUN = QStringLiteral("run");

QString ReadMarker(CDataEngine *engine, const QString &key)
{
    QString value;
    if (engine)
        engine->GetSetupValue(key, value);
    return value;
}

void WriteMarker(CDataEngine *engine, const QString &key, const QString &value)
{
    if (engine)
        engine->SetSetupValue(key, value);
}

// Runs a one-time step of the project unless the setup value `key` already
// reads "OK", and then sets it. With `bulk` the step and the value go to the
// file in one bulk write, so neither is kept without the other.
template <typename Step> void RunOnce(CTalDoc &doc, const QString &key, bool bulk, Step &&step)
{
    if (ReadMarker(doc.m_pEngine, key) == DONE_OK)
        return;
    std::optional<CBulkWriteScope> scope;
    if (bulk)
        scope.emplace(doc);
    step();
    WriteMarker(doc.m_pEngine, key, DONE_OK);
}

// The rows of a topic grouped by the value of one integer field (a text id, a
// code id), each group in row order. Built in one pass, so per-text work over
// a million codings stays linear.
class CRowGroups
{
public:
    CRowGroups(const CTopicStore &store, int topicId, int fieldId)
    {
        CRowScanner rows(store, topicId, {fieldId});
        QHash<int, int> counts;
        for (int r = 0; r < rows.GetRowCount(); ++r)
            ++counts[rows.Get(r, 0)];
        int offset = 0;
        for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
            m_ranges.insert(it.key(), {offset, 0});
            offset += it.value();
        }
        m_keys.resize(std::size_t(offset));
        for (int r = 0; r < rows.GetRowCount(); ++r) {
            Range &range = m_ranges[rows.Get(r, 0)];
            m_keys[std::size_t(range.start + range.count++)] = rows.GetKey(r);
        }
    }

    CIdArray Keys(int value) const
    {
        CIdArray keys;
        const auto it = m_ranges.constFind(value);
        if (it == m_ranges.constEnd())
            return keys;
        keys.reserve(it->count);
        for (int i = 0; i < it->count; ++i)
            keys.append(m_keys[std::size_t(it->start + i)]);
        return keys;
    }

private:
    struct Range {
        int start;
        int count;
    };
    QHash<int, Range> m_ranges;
    std::vector<int> m_keys;
};

// The hidden rich edit of a migration: rich text in, plain text in the
// program's position model out. Plain paragraphs (most texts) are read by the
// light reader; a document is built only for the rest.
class CScratchText
{
public:
    QString PlainText(const QByteArray &rtf)
    {
        QString plain;
        if (rtf.isEmpty() || RtfPlainTextLight(rtf, plain))
            return plain;
        m_text.StreamIn(&rtf, false);
        plain = m_text.GetText();
        m_text.StreamIn(nullptr, false);
        return plain;
    }

private:
    CRichTextDocument m_text;
};

// Reads the plain text (and its paragraph bounds) of each listed text and
// hands it to `use`, in list order, on this thread, with the judgement of the
// text's stored value. The stored rich text is fetched here still packed;
// unpacking, judging and reading it, most of the cost of a pass over every
// text, run on a few threads a batch at a time, so that only one batch of
// texts is in memory at once. Texts that do not exist are left out, and so
// are those whose stored value is not the text whole by what the project
// says of it (JudgeTextValue): every correction takes a text's words from
// here, and nothing is made of bytes that are not its words: they are noted
// as rows that could not be read, as a read of them would have refused
// them, to be told to the user.
void ForEachPlainText(
    CTopicStore &store, const CIdArray &texts,
    const std::function<void(int text, const PlainTextEntry &entry,
                             const TextValueVerdict &verdict)> &use)
{
    constexpr int BATCH = 64;
    const QHash<int, qint64> reach = ReachIntoTexts(store);
    std::vector<int> ids;
    std::vector<QByteArray> rtfs;
    std::vector<TextClaims> claims;
    std::vector<std::shared_ptr<const PlainTextEntry>> made;
    std::vector<TextValueVerdict> verdicts;
    auto run = [&] {
        made.assign(ids.size(), nullptr);
        verdicts.assign(ids.size(), TextValueVerdict());
        ForEachOnFewThreads(ids.size(), [&](size_t i) {
            made[i] = CPlainTextCache::EntryOfStored(rtfs[i], claims[i], true, &verdicts[i]);
            rtfs[i] = QByteArray();
        });
        for (size_t i = 0; i < ids.size(); ++i) {
            if (made[i])
                use(ids[i], *made[i], verdicts[i]);
            else
                store.GetTopic(TOPIC_TEXTS)->NoteUnreadableRow(ids[i]);
        }
        ids.clear();
        rtfs.clear();
        claims.clear();
        made.clear();
    };
    RowCursor row;
    for (int text : texts) {
        {
            const CKeepPackedBlobs packed;
            if (!store.ReadRow(TOPIC_TEXTS, text, row, true))
                continue;
        }
        ids.push_back(text);
        rtfs.push_back(GetRowBlob(row, TEXT_FIELD_TEXT));
        claims.push_back({row.GetInt(TEXT_FIELD_SIZE), reach.value(text)});
        row.Free();
        if (int(ids.size()) == BATCH)
            run();
    }
    if (!ids.empty())
        run();
}

// Takes the hyperlinks out of the rich text of the text row and stores it
// again when there were any; the rich text as it stands afterwards.
QByteArray StripStoredHyperlinks(RowCursor &row)
{
    QByteArray rtf = GetRowBlob(row, TEXT_FIELD_TEXT);
    if (StripRtfHyperlinks(rtf)) {
        SetRowBlob(row, TEXT_FIELD_TEXT, rtf);
        row.WriteRow(true, false);
    }
    return rtf;
}

// Delimiters become blanks (one character for one, so positions stay), case
// is folded, and one blank closes the text: the form in which words are looked for.
QString NormalizeForWordSearch(const QString &text)
{
    QString out = MakeLowerByCharset(text, g_charSet);
    for (QChar &c : out)
        if (c.isSpace() || IsWordDelimiter(c))
            c = u' ';
    out += u' ';
    return out;
}

// Gives every coding the value of a field of the row it belongs to (its
// code's colour, its text's group). Codings of a missing owner get 0 when
// `missingAsZero`, else stay as they are. Codings that already hold the value
// are left alone: writing them again would change nothing but cost a
// statement each.
void CopyOwnerValueToCodings(CTopicStore &store, int ownerTopic, int ownerField, int linkField,
                             int targetField, bool missingAsZero)
{
    QHash<int, int> values;
    {
        CRowScanner owners(store, ownerTopic, {ownerField});
        for (int r = 0; r < owners.GetRowCount(); ++r)
            values.insert(owners.GetKey(r), owners.Get(r, 0));
    }
    CIdArray stale;
    {
        CRowScanner codings(store, TOPIC_CODINGS, {linkField, targetField});
        for (int r = 0; r < codings.GetRowCount(); ++r) {
            const auto it = values.constFind(codings.Get(r, 0));
            if (it == values.constEnd() && !missingAsZero)
                continue;
            const int value = it == values.constEnd() ? 0 : it.value();
            if (value != codings.Get(r, 1))
                stale.append(codings.GetKey(r));
        }
    }
    RowCursor row;
    for (int coding : std::as_const(stale)) {
        if (!store.ReadRow(TOPIC_CODINGS, coding, row, false))
            continue;
        row.SetInt(targetField, values.value(row.GetInt(linkField)));
        row.WriteRow(false, false);
    }
}

} // namespace

void CTalDoc::MendKeyMarks()
{
    m_keyMarkNotes.clear();
    if (!m_pEngine)
        return;
    // A project never gives so many numbers of one kind; a mark so high is
    // damage, not the trace of objects made and deleted.
    constexpr int NEAR_LIMIT = 1 << 20;
    constexpr qint64 FAR_ABOVE = qint64(1) << 28;
    QStringList notes;
    QList<std::pair<CTopic *, int>> lowered;
    {
        CBulkWriteScope bulk(*this);
        for (int id : STORED_TOPIC_IDS) {
            CTopic *topic = m_store.GetTopic(id);
            if (!topic)
                continue;
            const int mark = topic->GetKeyMark();
            const int largest = topic->GetLargestKey();
            if (mark <= largest ||
                (mark < std::numeric_limits<int>::max() - NEAR_LIMIT &&
                 qint64(mark) - largest <= FAR_ABOVE))
                continue;
            if (!m_pEngine->StoreKeyMark(id, largest))
                return;
            lowered.append({topic, largest});
            notes << UiFormat(UiString(IDS_KEY_MARK_SET_BACK),
                              {topic->GetName().left(FIELD_NAME_CHARS), QString::number(mark),
                               QString::number(largest)});
        }
        if (!bulk.Commit())
            return;
    }
    for (const auto &[topic, mark] : std::as_const(lowered))
        topic->LowerKeyMark(mark);
    m_keyMarkNotes = notes;
}

void CTalDoc::FindUnreadableTexts()
{
    m_textSizesToMend.clear();
    CTopic *topic = m_store.GetTopic(TOPIC_TEXTS);
    if (!topic)
        return;
    // What hangs on each text and the row's size decide whether the ends of
    // its value and its length tell enough; the value is read whole only for
    // the texts where they do not (JudgeTextValueByEnds), so that the
    // everyday opening does not unpack and read every text. Whether a packed
    // value unpacks and where the words of a rich text end is otherwise
    // asked when the text is read (and, at a file's first opening, by the
    // corrections, which read every text).
    const QHash<int, qint64> reach = ReachIntoTexts(m_store);
    const auto judge = [&](int text, int size, qint64 length, const QByteArray &head,
                           const QByteArray &tail, const std::function<QByteArray()> &whole) {
        const TextValueVerdict verdict =
            JudgeTextValueByEnds(head, tail, length, {size, reach.value(text)}, whole);
        if (!verdict.whole)
            topic->NoteUnreadableRow(text);
        else if (verdict.sizeWrong)
            m_textSizesToMend.insert(text, verdict.length);
    };
    const auto storedValue = [this, topic](int text) {
        QList<QByteArray> bytes;
        if (!m_pEngine || !m_pEngine->ReadStoredBlobs(topic, TEXT_FIELD_TEXT, {text}, bytes) ||
            bytes.isEmpty())
            return QByteArray();
        return bytes.first();
    };
    if (m_pEngine && m_pEngine->ReadStoredBlobEnds(
                         topic, TEXT_FIELD_TEXT, TEXT_FIELD_SIZE, TEXT_VALUE_END_BYTES,
                         [&](int text, int size, qint64 length, const QByteArray &head,
                             const QByteArray &tail) {
                             judge(text, size, length, head, tail,
                                   [&] { return storedValue(text); });
                         }))
        return;
    CIdArray texts;
    m_store.ListKeys(TOPIC_TEXTS, texts);
    RowCursor row;
    for (int text : std::as_const(texts)) {
        {
            const CKeepPackedBlobs stored;
            if (!m_store.ReadRow(TOPIC_TEXTS, text, row, true))
                continue;
        }
        const QByteArray value = GetRowBlob(row, TEXT_FIELD_TEXT);
        const int size = row.GetInt(TEXT_FIELD_SIZE);
        row.Free();
        judge(text, size, value.size(), value.left(TEXT_VALUE_END_BYTES),
              value.right(TEXT_VALUE_END_BYTES), [&value] { return value; });
    }
}

void CTalDoc::NoteTextSizeSet(int textId, qint64 length)
{
    QString stored;
    if (m_pEngine)
        stored = m_pEngine->StoredCellText(m_store.GetTopic(TOPIC_TEXTS), textId, TEXT_FIELD_SIZE);
    if (stored.isEmpty())
        stored = QString::number(ClaimsOfText(m_store, textId).size);
    m_textSizeNotes << UiFormat(UiString(IDS_TEXT_SIZE_LINE),
                                {m_store.GetRowText(TOPIC_TEXTS, textId, false), stored,
                                 QString::number(length)});
}

void CTalDoc::MendTextSizes()
{
    const QHash<int, qint64> sizes = std::exchange(m_textSizesToMend, {});
    if (sizes.isEmpty())
        return;
    QList<int> texts = sizes.keys();
    std::sort(texts.begin(), texts.end());
    CBulkWriteScope bulk(*this);
    RowCursor row;
    for (int text : std::as_const(texts)) {
        if (!m_store.ReadRow(TOPIC_TEXTS, text, row, false))
            continue;
        const qint64 length = sizes.value(text);
        NoteTextSizeSet(text, length);
        row.SetInt(TEXT_FIELD_SIZE, int(length));
        if (!row.WriteRow(false, false))
            return;
    }
    bulk.Commit();
}

void CTalDoc::MigrateRichText()
{
    const QString key = QStringLiteral("RichText");
    const QString marker = ReadMarker(m_pEngine, key);
    // Positions that counted a paragraph end as two characters exist only in
    // files that came through the schema upgrade, which leaves "1" here. A
    // project this program created has no marker yet and already counts one
    // character per paragraph end; shifting its positions would corrupt them.
    // Any other value is no request of this program's (a damaged or foreign
    // one): the positions and the value stay as they are.
    const bool shift = marker == QLatin1String("1") || !m_pEngine;
    if (!shift && !marker.isEmpty())
        return;
    CBulkWriteScope bulk(*this);
    if (shift) {
        const CRowGroups codingsByText(m_store, TOPIC_CODINGS, CodingField::TEXT_ID);
        const CRowGroups memosByText(m_store, TOPIC_MEMOS, MEMO_FIELD_TEXT);
        CIdArray texts;
        m_store.ListKeys(TOPIC_TEXTS, texts);
        ForEachPlainText(m_store, texts, [&](int text, const PlainTextEntry &entry, const TextValueVerdict &) {
            QVector<int> breaks;
            GetParagraphBreaksOfText(entry.text, breaks);
            if (breaks.isEmpty())
                return;
            RowCursor row;
            for (int coding : codingsByText.Keys(text)) {
                if (!m_store.ReadRow(TOPIC_CODINGS, coding, row, false))
                    continue;
                int start = row.GetInt(CodingField::START_CHAR);
                int finish = row.GetInt(CodingField::FINISH_CHAR);
                bool changed = false;
                for (int b : std::as_const(breaks)) {
                    if (b < start) {
                        --start;
                        changed = true;
                    }
                    if (b >= finish)
                        break;
                    --finish;
                    changed = true;
                }
                if (changed) {
                    row.SetInt(CodingField::START_CHAR, start);
                    row.SetInt(CodingField::FINISH_CHAR, finish);
                    row.WriteRow(false, false);
                }
            }
            for (int memo : memosByText.Keys(text)) {
                if (!m_store.ReadRow(TOPIC_MEMOS, memo, row, false))
                    continue;
                int pos = row.GetInt(MEMO_FIELD_POS);
                const int before = pos;
                for (int b : std::as_const(breaks)) {
                    if (b >= pos)
                        break;
                    --pos;
                }
                if (pos != before) {
                    row.SetInt(MEMO_FIELD_POS, pos);
                    row.WriteRow(false, false);
                }
            }
        });
    }
    WriteMarker(m_pEngine, key, QStringLiteral("2"));
}

void CTalDoc::MigrateMemoParagraph()
{
    RunOnce(*this, QStringLiteral("MemoParagraph"), true, [this] {
        const CRowGroups memosByText(m_store, TOPIC_MEMOS, MEMO_FIELD_TEXT);
        // The paragraph correction of the codings comes next and needs the
        // same bounds: kept for it rather than read from every text again.
        const bool keepBounds = ReadMarker(m_pEngine, CODINGS_PARAGRAPH_KEY) != DONE_OK;
        CIdArray texts;
        m_store.ListKeys(TOPIC_TEXTS, texts);
        RowCursor row;
        ForEachPlainText(m_store, texts, [&](int text, const PlainTextEntry &entry, const TextValueVerdict &verdict) {
            if (keepBounds)
                m_openTextBounds.insert(text, entry.bounds);
            if (!m_store.ReadRow(TOPIC_TEXTS, text, row, false))
                return;
            const CIdArray memos = memosByText.Keys(text);
            const int group = row.GetInt(TEXT_FIELD_GROUP);
            // Rows that hold the right figures already are not written again.
            // A size an older count of paragraph ends explains is set right
            // without a word.
            if (verdict.sizeFarOff)
                NoteTextSizeSet(text, entry.text.size());
            if (row.GetInt(TEXT_FIELD_SIZE) != int(entry.text.size()) ||
                row.GetInt(TEXT_FIELD_MEMOS) != int(memos.size())) {
                row.SetInt(TEXT_FIELD_SIZE, int(entry.text.size()));
                row.SetInt(TEXT_FIELD_MEMOS, int(memos.size()));
                row.WriteRow(false, false);
            }
            for (int memo : memos) {
                if (!m_store.ReadRow(TOPIC_MEMOS, memo, row, false))
                    continue;
                const int paragraph =
                    GetParagraphNumber(row.GetInt(MEMO_FIELD_POS), true, entry.bounds);
                if (row.GetInt(MEMO_FIELD_PARAGRAPH) == paragraph &&
                    row.GetInt(MEMO_FIELD_GROUP) == group)
                    continue;
                row.SetInt(MEMO_FIELD_PARAGRAPH, paragraph);
                row.SetInt(MEMO_FIELD_GROUP, group);
                row.WriteRow(false, false);
            }
        });
    });
}

void CTalDoc::MigrateCodingsType()
{
    RunOnce(*this, QStringLiteral("CodingsType"), true, [this] {
        CopyOwnerValueToCodings(m_store, TOPIC_CODEWORDS, CODE_FIELD_TYPE, CodingField::CODE,
                                CodingField::TYPE, false);
    });
}

void CTalDoc::MigrateCodingsParagraph(bool forced)
{
    const QString &key = CODINGS_PARAGRAPH_KEY;
    // Bounds kept by the memo correction hold only for this opening's texts.
    QHash<int, QVector<int>> kept;
    kept.swap(m_openTextBounds);
    if (!forced && ReadMarker(m_pEngine, key) == DONE_OK)
        return;
    CBulkWriteScope bulk(*this);
    const CRowGroups codingsByText(m_store, TOPIC_CODINGS, CodingField::TEXT_ID);
    CIdArray texts, unread;
    m_store.ListKeys(TOPIC_TEXTS, texts);
    RowCursor row;
    auto correct = [&](int text, const QVector<int> &bounds) {
        for (int coding : codingsByText.Keys(text)) {
            if (!m_store.ReadRow(TOPIC_CODINGS, coding, row, false))
                continue;
            int s = 0, f = 0;
            GetRangeParagraphs(row.GetInt(CodingField::START_CHAR),
                               row.GetInt(CodingField::FINISH_CHAR), bounds, s, f);
            if (s == row.GetInt(CodingField::START_PARA) &&
                f == row.GetInt(CodingField::FINISH_PARA))
                continue;
            row.SetInt(CodingField::START_PARA, s);
            row.SetInt(CodingField::FINISH_PARA, f);
            row.WriteRow(false, false);
        }
    };
    for (int text : std::as_const(texts)) {
        if (codingsByText.Keys(text).isEmpty())
            continue;
        const auto it = forced ? kept.constEnd() : kept.constFind(text);
        if (it != kept.constEnd())
            correct(text, it.value());
        else
            unread.append(text);
    }
    kept.clear();
    ForEachPlainText(m_store, unread,
                     [&](int text, const PlainTextEntry &entry, const TextValueVerdict &) {
                         correct(text, entry.bounds);
                     });
    if (!forced)
        WriteMarker(m_pEngine, key, DONE_OK);
}

void CTalDoc::MigrateCodingsTextGroup()
{
    RunOnce(*this, QStringLiteral("CodingsTxtGroup"), true, [this] {
        CopyOwnerValueToCodings(m_store, TOPIC_TEXTS, TEXT_FIELD_GROUP, CodingField::TEXT_ID,
                                CodingField::GROUP, true);
    });
}

void CTalDoc::MendRangesOutsideTexts()
{
    m_copyRangeNotes.clear();
    // The second form of the mend also turns paragraph ranges that lie
    // outside their text: it runs once more on projects the first one saw.
    RunOnce(*this, QStringLiteral("RangesInTexts2"), true, [this] {
        // A text's stored size may be stale (written by another program, or
        // by an older version): every text that holds a positioned row is
        // read once, and its read length is what counts.
        QSet<int> suspects;
        {
            CRowScanner codings(m_store, TOPIC_CODINGS, {CodingField::TEXT_ID});
            for (int r = 0; r < codings.GetRowCount(); ++r)
                suspects.insert(codings.Get(r, 0));
            CRowScanner links(m_store, TOPIC_LINKS, {LinkField::TEXT_ID});
            for (int r = 0; r < links.GetRowCount(); ++r)
                suspects.insert(links.Get(r, 0));
            CRowScanner memos(m_store, TOPIC_MEMOS, {MEMO_FIELD_TEXT, MEMO_FIELD_POS});
            for (int r = 0; r < memos.GetRowCount(); ++r)
                if (memos.Get(r, 1) >= 0)
                    suspects.insert(memos.Get(r, 0));
        }
        suspects.remove(0);
        if (suspects.isEmpty())
            return;
        CIdArray texts(suspects.cbegin(), suspects.cend());
        std::sort(texts.begin(), texts.end());
        const CRowGroups codingsByText(m_store, TOPIC_CODINGS, CodingField::TEXT_ID);
        const CRowGroups linksByText(m_store, TOPIC_LINKS, LinkField::TEXT_ID);
        const CRowGroups memosByText(m_store, TOPIC_MEMOS, MEMO_FIELD_TEXT);
        RowCursor row;
        ForEachPlainText(m_store, texts, [&](int text, const PlainTextEntry &entry, const TextValueVerdict &) {
            const int length = int(entry.text.size());
            // A text without words (never read in, or lost) tells nothing of
            // where its rows belong: they stay as they are.
            if (length == 0)
                return;
            const QString textName = m_store.GetRowText(TOPIC_TEXTS, text, false);
            auto codeName = [this](int code) {
                RowCursor named;
                return m_store.ReadRow(TOPIC_CODEWORDS, code, named, false)
                           ? named.GetText(CODE_FIELD_NAME)
                           : QString();
            };
            // A range inside the text stays; one that runs backwards turns
            // round; one that reaches outside keeps what of it lies inside,
            // or, when nothing does, the text's first character (a range
            // before the start) or its last (one beyond the end). Tells
            // what was wrong with it, or `Sound` when it stays.
            enum class Misplaced { Sound, Reversed, BeforeStart, BeyondEnd };
            auto mend = [&](int &start, int &finish) {
                if (start >= 0 && start <= finish && finish <= length)
                    return Misplaced::Sound;
                const Misplaced kind = finish < start ? Misplaced::Reversed
                                       : start < 0    ? Misplaced::BeforeStart
                                                      : Misplaced::BeyondEnd;
                if (finish < start)
                    std::swap(start, finish);
                const bool beforeStart = finish <= 0;
                if (!KeepRangeInText(start, finish, length)) {
                    start = beforeStart ? 0 : length - 1;
                    finish = start + 1;
                }
                return kind;
            };
            auto noteId = [](Misplaced kind, int reversed, int beforeStart, int beyondEnd) {
                return kind == Misplaced::Reversed      ? reversed
                       : kind == Misplaced::BeforeStart ? beforeStart
                                                        : beyondEnd;
            };
            // Paragraph numbers run from 1 to the text's count (0: none).
            const int paragraphs = std::max(1, int(entry.bounds.size() / 2));
            // The string's arguments: what `lead` names, then the positions.
            auto note = [&](int id, QStringList lead, int wasStart, int wasFinish, int start,
                            int finish) {
                lead << QString::number(wasStart) << QString::number(wasFinish)
                     << QString::number(length) << QString::number(start)
                     << QString::number(finish);
                m_copyRangeNotes << textName + QStringLiteral(": ") +
                                        UiFormat(UiString(RangeNoteId(id, length)), lead);
            };
            for (int coding : codingsByText.Keys(text)) {
                if (!m_store.ReadRow(TOPIC_CODINGS, coding, row, false))
                    continue;
                int start = row.GetInt(CodingField::START_CHAR);
                int finish = row.GetInt(CodingField::FINISH_CHAR);
                const int wasStart = start, wasFinish = finish;
                const int code = row.GetInt(CodingField::CODE);
                const Misplaced kind = mend(start, finish);
                const bool moved = kind != Misplaced::Sound;
                int first = 0, last = 0;
                GetRangeParagraphs(start, finish, entry.bounds, first, last);
                const int storedFirst = row.GetInt(CodingField::START_PARA);
                const int storedLast = row.GetInt(CodingField::FINISH_PARA);
                if (!moved && storedFirst >= 0 && storedFirst <= storedLast &&
                    storedLast <= paragraphs)
                    continue;
                row.SetInt(CodingField::START_CHAR, start);
                row.SetInt(CodingField::FINISH_CHAR, finish);
                row.SetInt(CodingField::START_PARA, first);
                row.SetInt(CodingField::FINISH_PARA, last);
                row.WriteRow(false, false);
                if (moved)
                    note(noteId(kind, IDS_CODING_REVERSED, IDS_CODING_BEFORE_START,
                                IDS_CODING_MOVED_IN),
                         {codeName(code)}, wasStart, wasFinish, start, finish);
            }
            for (int link : linksByText.Keys(text)) {
                if (!m_store.ReadRow(TOPIC_LINKS, link, row, false))
                    continue;
                int start = row.GetInt(LinkField::START_CHAR);
                int finish = row.GetInt(LinkField::FINISH_CHAR);
                const int wasStart = start, wasFinish = finish;
                const Misplaced kind = mend(start, finish);
                if (kind == Misplaced::Sound)
                    continue;
                row.SetInt(LinkField::START_CHAR, start);
                row.SetInt(LinkField::FINISH_CHAR, finish);
                row.WriteRow(false, false);
                note(noteId(kind, IDS_LINK_REVERSED, IDS_LINK_BEFORE_START, IDS_LINK_MOVED_IN), {},
                     wasStart, wasFinish, start, finish);
            }
            for (int memo : memosByText.Keys(text)) {
                if (!m_store.ReadRow(TOPIC_MEMOS, memo, row, false))
                    continue;
                const int pos = row.GetInt(MEMO_FIELD_POS);
                if (pos <= length)
                    continue;
                const QString title = row.GetText(MEMO_FIELD_TITLE);
                row.SetInt(MEMO_FIELD_POS, length);
                row.SetInt(MEMO_FIELD_PARAGRAPH, GetParagraphNumber(length, true, entry.bounds));
                row.WriteRow(false, false);
                m_copyRangeNotes << textName + QStringLiteral(": ") +
                                        UiFormat(UiString(RangeNoteId(IDS_MEMO_MOVED_IN, length)),
                                                 {title,
                                                  QString::number(pos), QString::number(length),
                                                  QString::number(length)});
            }
        });
    });
}

void CTalDoc::NoteParkedMarks(int textId, const QList<std::pair<int, int>> &marks,
                              const QList<KeptCodingPlace> &kept)
{
    // "t<text>|c<coding>|l<link>|k<action>.<coding>|...", empty for none.
    QStringList entries;
    if (!marks.isEmpty() || !kept.isEmpty())
        entries << QStringLiteral("t%1").arg(textId);
    for (const auto &[topic, id] : marks)
        entries << (topic == TOPIC_CODINGS ? QStringLiteral("c%1") : QStringLiteral("l%1")).arg(id);
    for (const KeptCodingPlace &place : kept)
        entries << QStringLiteral("k%1.%2").arg(place.action).arg(place.codingId);
    WriteMarker(m_pEngine, PARKED_MARKS_KEY, entries.join(u'|'));
}

void CTalDoc::DropParkedMarks(int textId, const QList<std::pair<int, int>> &marks,
                              QList<KeptCodingPlace> kept, QStringList *removed)
{
    CBulkWriteScope bulk(*this);
    RowCursor row;
    for (const auto &[topic, id] : marks) {
        // Given its words back (by an undo) and stored since, or a row of
        // another text the list does not speak for (a list damaged or left
        // from another session): it stays.
        const bool coding = topic == TOPIC_CODINGS;
        const int startField = coding ? CodingField::START_CHAR : LinkField::START_CHAR;
        if (!m_store.ReadRow(topic, id, row, false) ||
            row.GetInt(coding ? CodingField::TEXT_ID : LinkField::TEXT_ID) != textId ||
            row.GetInt(startField) !=
                row.GetInt(coding ? CodingField::FINISH_CHAR : LinkField::FINISH_CHAR))
            continue;
        const QString at = QString::number(row.GetInt(startField));
        QString note;
        if (removed && coding) {
            RowCursor code;
            const int codeId = row.GetInt(CodingField::CODE);
            note = UiFormat(UiString(IDS_CODING_WITHOUT_WORDS),
                            {m_store.ReadRow(TOPIC_CODEWORDS, codeId, code, false)
                                 ? code.GetText(CODE_FIELD_NAME)
                                 : QString(),
                             at});
        } else if (removed) {
            note = UiFormat(UiString(IDS_LINK_WITHOUT_WORDS), {at});
        }
        row.Free();
        if (DeleteObject(topic, id) && removed)
            *removed << m_store.GetRowText(TOPIC_TEXTS, textId, false) + QStringLiteral(": ") + note;
    }
    // Likewise only the kept rows of the undo that lie empty in this text
    // go; an intact one stays for its undo to give back.
    QList<KeptCodingPlace> emptied;
    if (m_pEngine && !kept.isEmpty()) {
        QHash<int, QSet<int>> asked; // action -> kept codings the list names
        for (const KeptCodingPlace &place : std::as_const(kept))
            asked[place.action].insert(place.codingId);
        for (auto it = asked.cbegin(); it != asked.cend(); ++it) {
            m_pEngine->ReadReplacedCodings(
                m_store.GetTopic(TOPIC_CODINGS), it.key(),
                [&](const CDataEngine::ReplacedCoding &row, const CDataEngine::FillRow &) {
                    if (it.value().contains(row.key) && row.textId == textId &&
                        row.start == row.finish) {
                        KeptCodingPlace place;
                        place.action = it.key();
                        place.codingId = row.key;
                        place.deleted = true;
                        emptied.append(place);
                    }
                    return true;
                });
        }
    }
    MoveReplacedCodingsWithEdit(textId, emptied);
    NoteParkedMarks(textId, {}, {});
}

void CTalDoc::DropMarksWithoutWords()
{
    m_bMarksDropped = false;
    const QString parked = ReadMarker(m_pEngine, PARKED_MARKS_KEY);
    if (parked.isEmpty())
        return;
    int textId = 0;
    QList<std::pair<int, int>> marks;
    QList<KeptCodingPlace> kept;
    for (const QString &entry : parked.split(u'|', Qt::SkipEmptyParts)) {
        // A damaged list may hold anything: an entry that is not a number
        // where one belongs names nothing, and the text is the first named.
        bool valid = false;
        const int id = entry.mid(1).section(u'.', 0, 0).toInt(&valid);
        if (!valid || id <= 0)
            continue;
        switch (entry.at(0).unicode()) {
        case u't':
            if (textId == 0)
                textId = id;
            break;
        case u'c':
            marks.append({TOPIC_CODINGS, id});
            break;
        case u'l':
            marks.append({TOPIC_LINKS, id});
            break;
        case u'k': {
            KeptCodingPlace place;
            place.action = id;
            place.codingId = entry.section(u'.', 1, 1).toInt(&valid);
            if (valid && place.codingId > 0)
                kept.append(place);
            break;
        }
        default:
            break;
        }
    }
    const qsizetype before = m_copyRangeNotes.size();
    DropParkedMarks(textId, marks, kept, &m_copyRangeNotes);
    m_bMarksDropped = m_copyRangeNotes.size() > before;
}

void CTalDoc::MigrateColorFilterState()
{
    RunOnce(*this, QStringLiteral("ColorCodingsFilter_State"), false, [this] {
        if (!g_colorCodingsFilter.isEmpty())
            return;
        QList<std::uint32_t> colors;
        GetUsedColors(colors, TOPIC_CODEWORDS);
        for (std::uint32_t color : std::as_const(colors))
            g_colorCodingsFilter.append(int(color));
        // Stored at once, together with the mark that this ran: otherwise a
        // program ending before the project's settings are saved leaves the
        // mark with an empty filter, and no stripe shows again.
        StoreCodingsFilter();
    });
}

void CTalDoc::CheckOptionsSetting()
{
    RunOnce(*this, QStringLiteral("CheckOptions"), false, [this] {
        // The stored options are replaced by those read into memory, in one
        // write: a crash before the close still finds options in the file.
        if (m_pEngine) {
            QString options;
            m_options.ToString(options, false);
            m_pEngine->SetSetupValue(QStringLiteral("Options"), options);
        }
    });
}

void CTalDoc::RecountCodingCounters()
{
    const QString key = QStringLiteral("CheckCodingStatistics");
    if (ReadMarker(m_pEngine, key) == QLatin1String("1"))
        return;
    CBulkWriteScope bulk(*this);
    WriteMarker(m_pEngine, key, QStringLiteral("1"));
    QHash<int, int> perCode, perText;
    CountCodingsPerCodeAndText(m_store, perCode, perText);
    auto recount = [this](int topic, int field, const QHash<int, int> &counts) {
        CIdArray stale;
        {
            CRowScanner rows(m_store, topic, {field});
            for (int r = 0; r < rows.GetRowCount(); ++r)
                if (rows.Get(r, 0) != counts.value(rows.GetKey(r)))
                    stale.append(rows.GetKey(r));
        }
        RowCursor row;
        for (int id : std::as_const(stale)) {
            if (!m_store.ReadRow(topic, id, row, false))
                continue;
            row.SetInt(field, counts.value(id));
            row.WriteRow(false, false);
        }
    };
    recount(TOPIC_CODEWORDS, CODE_FIELD_CODES, perCode);
    recount(TOPIC_TEXTS, TEXT_FIELD_CODES, perText);
}

void CTalDoc::RunSupportTask1()
{
    const QString key = QStringLiteral("Support#1");
    if (ReadMarker(m_pEngine, key) != SUPPORT_RUN)
        return;
    CBulkWriteScope bulk(*this);
    WriteMarker(m_pEngine, key, QString());
    ForEachRow(m_store, TOPIC_TEXTS, true, [](int, RowCursor &row) {
        StripStoredHyperlinks(row);
        row.Free();
    });
}

void CTalDoc::RunSupportTask2()
{
    const QString key = QStringLiteral("Support#2");
    if (ReadMarker(m_pEngine, key) != SUPPORT_RUN)
        return;
    int ok = 0, repaired = 0, doubtful = 0;
    {
        CBulkWriteScope bulk(*this);
        WriteMarker(m_pEngine, key, QString());
        const CRowGroups codingsByText(m_store, TOPIC_CODINGS, CodingField::TEXT_ID);
        CScratchText scratch;
        CIdArray texts;
        m_store.ListKeys(TOPIC_TEXTS, texts);
        RowCursor row;
        for (int text : std::as_const(texts)) {
            if (!m_store.ReadRow(TOPIC_TEXTS, text, row, true))
                continue;
            const QString name = row.GetText(TEXT_FIELD_NAME);
            QByteArray rtf = StripStoredHyperlinks(row);
            row.Free();
            const QString plain = NormalizeForWordSearch(scratch.PlainText(rtf));
            rtf.clear();

            int n = 0;
            for (int coding : codingsByText.Keys(text)) {
                ++n;
                SetProgressText(QStringLiteral("#1: '%1': %2").arg(name, QString::number(n)));
                if (!m_store.ReadRow(TOPIC_CODINGS, coding, row, true))
                    continue;
                QString segment =
                    NormalizeForWordSearch(scratch.PlainText(GetRowBlob(row, CodingField::RTF)));
                while (segment.endsWith(u' '))
                    segment.chop(1);
                // The rich text is not written back; drop it before any write.
                SetRowBlob(row, CodingField::RTF, QByteArray());
                const int start = row.GetInt(CodingField::START_CHAR);
                const int first = segment.isEmpty() ? -1 : int(plain.indexOf(segment));
                if (first < 0) {
                    ++doubtful;
                    const QString author = row.GetText(CodingField::AUTHOR);
                    if (!author.startsWith(u'?')) {
                        row.SetText(CodingField::AUTHOR,
                                    (QStringLiteral("?") + author).left(FIELD_TEXT_CHARS));
                        row.WriteRow(false, false);
                    }
                    row.Free();
                    continue;
                }
                int best = first;
                if (first != start) {
                    for (int at = plain.indexOf(segment, first + segment.size()); at >= 0;
                         at = plain.indexOf(segment, at + segment.size())) {
                        if (std::abs(at - start) < std::abs(best - start))
                            best = at;
                    }
                }
                if (best != start) {
                    row.SetInt(CodingField::FINISH_CHAR,
                               row.GetInt(CodingField::FINISH_CHAR) + best - start);
                    row.SetInt(CodingField::START_CHAR, best);
                    row.WriteRow(false, false);
                    ++repaired;
                } else {
                    ++ok;
                }
                row.Free();
            }
        }
        if (repaired > 0)
            MigrateCodingsParagraph(true);
    }
    ShowMessage(QStringLiteral("Support#1\r\rOK = %1;  Repaired = %2;  ? = %3")
                    .arg(ok)
                    .arg(repaired)
                    .arg(doubtful),
                QString(), MSG_OK);
}

void CTalDoc::RunSupportTask3()
{
    const QString key = QStringLiteral("Support#3");
    if (ReadMarker(m_pEngine, key) != SUPPORT_RUN)
        return;
    CBulkWriteScope bulk(*this);
    WriteMarker(m_pEngine, key, QString());
    ForEachRow(m_store, TOPIC_CODINGS, false, [](int, RowCursor &row) {
        const QString author = row.GetText(CodingField::AUTHOR);
        if (author.startsWith(u'?')) {
            row.SetText(CodingField::AUTHOR, author.mid(1));
            row.WriteRow(false, false);
        }
    });
}
