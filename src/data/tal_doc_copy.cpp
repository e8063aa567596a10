// Copies of codes, texts, codings, memos and variables between two stores:
// the document's own and the store of a second project database (exchange
// file, teamwork file, merged project). Objects keep their meaning but not
// their ids; ids travel through the run's maps.

#include "data/tal_doc.h"

#include "data/coding_fields.h"
#include "data/coding_snapshot.h"
#include "data/data_engine.h"
#include "data/exchange_store.h"
#include "data/exchange_ui.h"
#include "data/field_def.h"
#include "data/id_map.h"
#include "data/message_sink.h"
#include "data/object_fields.h"
#include "data/object_rows.h"
#include "data/packed_blob.h"
#include "data/pane_records.h"
#include "data/plain_text_cache.h"
#include "data/range_notes.h"
#include "data/stored_blob_stream.h"
#include "data/row_cursor.h"
#include "data/rows_written_ahead.h"
#include "data/text_table.h"
#include "data/text_value.h"
#include "data/topic_ids.h"
#include "platform/text_utils.h"
#include "platform/ui_strings.h"

#include <QDir>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

namespace
{
constexpr int IDS_CODINGS = 661;
constexpr int IDS_VARIABLES = 663;
constexpr int IDS_MEMOS = 664;
constexpr int IDS_SOURCE = 1040;
constexpr int IDS_PARAGRAPHS = 57833;
constexpr int IDS_CODING_MOVED_IN = 142301;  // coding of %s at %s-%s, text of %s: now %s-%s
constexpr int IDS_CODING_LEFT_OUT = 142302;  // coding of %s at %s-%s, text of %s: left out
constexpr int IDS_MEMO_MOVED_IN = 142303;    // memo %s at %s, text of %s: now at %s
// Codings and memos placed in a text whose words differ from the exported ones.
constexpr int IDS_CODING_ON_ITS_WORDS = 147600; // coding of %s at %s-%s: words at %s-%s
constexpr int IDS_CODING_UNCHECKED = 147601;    // coding of %s at %s-%s: words not looked for
constexpr int IDS_CODING_NOT_FOUND = 180500;    // coding of %s at %s-%s: words not found, left out
constexpr int IDS_CODING_KEPT_OWN = 147602;     // coding of %s at %s-%s: the text's own kept
constexpr int IDS_MEMO_MOVED_ALONG = 147603;    // memo %s at %s: now at %s
// Rows of the source that cannot be copied: code path, id; variable name.
constexpr int IDS_UNNAMED_CODE_LEVEL = 181531;
constexpr int IDS_VARIABLE_NOT_ADDED = 181533;
// Texts of the source whose stored words cannot be read, left out: the text
// and the file; the file, then one name a line.
constexpr int IDS_SOURCE_TEXT_UNREADABLE = 183500;
constexpr int IDS_SOURCE_TEXTS_UNREADABLE = 183501;
// What a copy into a second file left out for its reader would refuse it:
// code path, range, paragraphs, weight, text; memo title, place, text.
constexpr int IDS_CODING_NOT_WRITTEN = 183508;
constexpr int IDS_MEMO_NOT_WRITTEN = 183509;
// Lines of a message beyond which the rest is only counted.
constexpr int MAX_NOTE_LINES = 20;

// How deep a code path may run; deeper chains (or circles) of a damaged
// file are not followed.
constexpr int MAX_PATH_DEPTH = 64;

// The full path of a code ("a\b\c") from its store's rows, not cut; empty
// for a missing code or a chain of parents that circles or runs too deep.
QString CodePathOf(CTopicStore &store, int codeId)
{
    QStringList names;
    RowCursor row;
    int current = codeId;
    while (current != 0) {
        if (names.size() >= MAX_PATH_DEPTH || !store.ReadRow(TOPIC_CODEWORDS, current, row, false))
            return QString();
        names.prepend(row.GetText(CODE_FIELD_NAME));
        current = row.GetInt(CODE_FIELD_PARENT);
    }
    return names.join(QLatin1Char('\\'));
}

// Codings per code of one text, from one pass over the text's codings.
QHash<int, int> CodingsPerCode(const CTopicStore &store, int textId)
{
    QHash<int, int> counts;
    const CTopic *codings = store.GetTopic(TOPIC_CODINGS);
    if (!codings)
        return counts;
    const FieldDef *code = codings->FindField(CodingField::CODE);
    if (!code)
        return counts;
    codings->ForEachLinkedRow(TOPIC_TEXTS, textId, [&](int, const unsigned char *row) {
        int id;
        std::memcpy(&id, row + code->m_offset, sizeof id);
        ++counts[id];
    });
    return counts;
}

// The sum of two coding counters. A damaged file may hold any number in a
// counter: the sum stays within what a counter can hold, and a negative
// count counts as none.
int AddCounts(int a, int b)
{
    const qint64 sum = qint64(std::max(a, 0)) + qint64(std::max(b, 0));
    return int(std::min<qint64>(sum, std::numeric_limits<int>::max()));
}

// An integer cell of a topic's rows; null when there is none.
const FieldDef *IntField(const CTopic *topic, int fieldId)
{
    const FieldDef *def = topic->FindField(fieldId);
    return def && (def->m_type == FIELD_TYPE_INT || def->m_type == FIELD_TYPE_BOOL) ? def : nullptr;
}

// The size a text's row gives; 0 when the row is missing or tells none.
int StoredTextSize(CTopicStore &store, int textId)
{
    RowCursor row;
    return store.ReadRow(TOPIC_TEXTS, textId, row, false) ? row.GetInt(TEXT_FIELD_SIZE) : 0;
}

// A text's length: that of its words where the row holds them (a stored
// size may be stale), else the size the row gives; 0 when it tells none.
int TextSizeOf(CTopicStore &store, int textId)
{
    RowCursor row;
    if (!store.ReadRow(TOPIC_TEXTS, textId, row, true))
        return 0;
    const QByteArray rtf = GetRowBlob(row, TEXT_FIELD_TEXT);
    if (rtf.isEmpty())
        return row.GetInt(TEXT_FIELD_SIZE);
    return int(CPlainTextCache::MakeEntry(rtf)->text.size());
}

// Whether the text holds a memo of this title and these words, wherever it
// stands.
bool HasTextMemoLike(CTopicStore &store, int textId, const QString &title, const QString &preview)
{
    RowCursor row;
    CIdArray memos;
    store.GetKeysByLink(TOPIC_MEMOS, TOPIC_TEXTS, textId, memos);
    for (int memoId : std::as_const(memos)) {
        if (store.ReadRow(TOPIC_MEMOS, memoId, row, false) &&
            IsSameText(row.GetText(MEMO_FIELD_TITLE), title) &&
            row.GetText(MEMO_FIELD_PREVIEW) == preview)
            return true;
    }
    return false;
}

// Keys of the rows of `topic` linked to the parent, in row order.
CIdArray LinkedKeys(const CTopicStore &store, int topic, int parentTopic, int parentId)
{
    CIdArray ids;
    store.GetKeysByLink(topic, parentTopic, parentId, ids);
    return ids;
}

// Copies a variable value between two cells of the same type by its value,
// never by its bytes (a cell may hold a pointer).
bool CopyTypedValue(const FieldCell &from, FieldCell &to)
{
    if (from.m_type != to.m_type || !from.IsBound() || !to.IsBound())
        return false;
    switch (from.m_type) {
    case FIELD_TYPE_INT:
    case FIELD_TYPE_BOOL:
        to.SetInt(from.GetInt());
        return true;
    case FIELD_TYPE_TEXT:
    case FIELD_TYPE_LONGTEXT:
        to.SetText(from.GetText());
        return true;
    case FIELD_TYPE_DOUBLE:
        to.SetDouble(from.GetDouble());
        return true;
    case FIELD_TYPE_DATE:
        to.SetDate(from.GetDate());
        return true;
    default:
        return false;
    }
}

// Whether two cells of one type hold the same value already.
bool SameTypedValue(const FieldCell &a, const FieldCell &b)
{
    if (a.m_type != b.m_type || !a.IsBound() || !b.IsBound())
        return false;
    switch (a.m_type) {
    case FIELD_TYPE_INT:
    case FIELD_TYPE_BOOL:
        return a.GetInt() == b.GetInt();
    case FIELD_TYPE_TEXT:
    case FIELD_TYPE_LONGTEXT:
        return a.GetText() == b.GetText();
    case FIELD_TYPE_DOUBLE:
        return a.GetDouble() == b.GetDouble();
    case FIELD_TYPE_DATE: {
        const OleDateTime x = a.GetDate(), y = b.GetDate();
        return x.m_status == y.m_status && x.m_date == y.m_date;
    }
    default:
        return false;
    }
}

// Where the cells of a coding that go over unchanged lie in the rows of two
// stores. Where both stores lay every one of them out alike, a copy moves
// their bytes: what reading the row into a record and writing the record
// into the new row gives, without a string made and parsed for each text
// cell of every coding. Not usable when a cell is missing or differs in type
// or size; the record does the copy then.
struct CodingCellCopy {
    enum Kind { Bytes, Text, Blob };
    struct Cell {
        int from;
        int to;
        int size;
        Kind kind;
        // The tables of a text cell's handles in the two rows.
        const CTextTable *fromTexts;
        CTextTable *toTexts;
    };
    std::vector<Cell> cells;
    bool usable = false;
};

CodingCellCopy PlanCodingCellCopy(const CTopic *source, const CTopic *target)
{
    using namespace CodingField;
    CodingCellCopy plan;
    if (!source || !target)
        return plan;
    // The cells a copied coding takes from its source, with the cell types a
    // record reads and writes them as.
    const struct {
        int id;
        int type1, type2;
        CodingCellCopy::Kind kind;
    } wanted[] = {
        {TYPE, FIELD_TYPE_INT, FIELD_TYPE_BOOL, CodingCellCopy::Bytes},
        {START_CHAR, FIELD_TYPE_INT, FIELD_TYPE_BOOL, CodingCellCopy::Bytes},
        {FINISH_CHAR, FIELD_TYPE_INT, FIELD_TYPE_BOOL, CodingCellCopy::Bytes},
        {START_PARA, FIELD_TYPE_INT, FIELD_TYPE_BOOL, CodingCellCopy::Bytes},
        {FINISH_PARA, FIELD_TYPE_INT, FIELD_TYPE_BOOL, CodingCellCopy::Bytes},
        {WEIGHT, FIELD_TYPE_INT, FIELD_TYPE_BOOL, CodingCellCopy::Bytes},
        {PREVIEW, FIELD_TYPE_TEXT, FIELD_TYPE_LONGTEXT, CodingCellCopy::Text},
        {RTF, FIELD_TYPE_BLOB, FIELD_TYPE_BLOB, CodingCellCopy::Blob},
        {AUTHOR, FIELD_TYPE_TEXT, FIELD_TYPE_LONGTEXT, CodingCellCopy::Text},
        {DATE, FIELD_TYPE_DATE, FIELD_TYPE_DATE, CodingCellCopy::Bytes},
        {COMMENT, FIELD_TYPE_TEXT, FIELD_TYPE_LONGTEXT, CodingCellCopy::Text},
    };
    for (const auto &w : wanted) {
        const FieldDef *from = source->FindField(w.id);
        const FieldDef *to = target->FindField(w.id);
        if (!from || !to || from->m_type != to->m_type || from->m_size != to->m_size ||
            from->m_size <= 0 || (from->m_type != w.type1 && from->m_type != w.type2))
            return plan;
        if (w.kind == CodingCellCopy::Blob && from->m_size != int(sizeof(QByteArray *)))
            return plan;
        if (w.kind == CodingCellCopy::Text &&
            (!from->m_texts || !to->m_texts || from->m_size != int(sizeof(CTextTable::Handle))))
            return plan;
        plan.cells.push_back(
            {from->m_offset, to->m_offset, from->m_size, w.kind, from->m_texts, to->m_texts});
    }
    plan.usable = true;
    return plan;
}

// Copies the cells of the plan from a coding's row to a new row of the
// target; the rich text moves over. False, with the new row as it was, when
// the rows are not those the plan was made for.
bool CopyCodingCells(const CodingCellCopy &plan, RowCursor &from, RowCursor &to)
{
    unsigned char *source = from.GetRowData();
    unsigned char *target = to.GetRowData();
    if (!plan.usable || !source || !target ||
        from.GetLayoutVersion() != from.GetTopic()->GetLayoutVersion() ||
        to.GetLayoutVersion() != to.GetTopic()->GetLayoutVersion())
        return false;
    for (const CodingCellCopy::Cell &cell : plan.cells) {
        if (cell.from + cell.size > from.GetRowSize() || cell.to + cell.size > to.GetRowSize())
            return false;
    }
    for (const CodingCellCopy::Cell &cell : plan.cells) {
        switch (cell.kind) {
        case CodingCellCopy::Bytes:
            std::memcpy(target + cell.to, source + cell.from, size_t(cell.size));
            break;
        case CodingCellCopy::Text: {
            // Within one topic the handle stays good; another topic's table
            // takes the text.
            CTextTable::Handle handle;
            std::memcpy(&handle, source + cell.from, sizeof handle);
            if (cell.fromTexts != cell.toTexts)
                handle = cell.toTexts->AddFrom(*cell.fromTexts, handle);
            std::memcpy(target + cell.to, &handle, sizeof handle);
            break;
        }
        case CodingCellCopy::Blob: {
            QByteArray *bytes = nullptr;
            std::memcpy(&bytes, source + cell.from, sizeof bytes);
            // A value that is not there is no value, as a record writes it.
            if (bytes && bytes->isNull()) {
                delete bytes;
                bytes = nullptr;
            }
            QByteArray *old = nullptr;
            std::memcpy(&old, target + cell.to, sizeof old);
            delete old;
            std::memcpy(target + cell.to, &bytes, sizeof bytes);
            bytes = nullptr;
            std::memcpy(source + cell.from, &bytes, sizeof bytes);
            break;
        }
        }
    }
    return true;
}

// Fills the new row of a copied coding from the coding's row: its cells, the
// text, code and group it has in the target, and the range where it was
// brought into its text.
void FillCodingCopy(const CodingCellCopy &plan, const CodingRow &blank, RowCursor &row,
                    RowCursor &newRow, int textId, int code, int group, bool moved, int start,
                    int finish)
{
    if (CopyCodingCells(plan, row, newRow)) {
        // No action of this store made the copy.
        newRow.SetInt(CodingField::ACTION, 0);
        newRow.SetInt(CodingField::TEXT_ID, textId);
        newRow.SetInt(CodingField::CODE, code);
        newRow.SetInt(CodingField::GROUP, group);
    } else {
        CodingRow coding = blank;
        coding.ReadFrom(row);
        CodingRow copy = blank;
        copy.ReadFrom(newRow);
        copy.CopyFrom(coding);
        copy.textId = textId;
        copy.codeId = code;
        copy.groupId = group;
        copy.WriteTo(newRow);
    }
    if (moved) {
        newRow.SetInt(CodingField::START_CHAR, start);
        newRow.SetInt(CodingField::FINISH_CHAR, finish);
    }
}

// A coding of the source on its way into a text of the target.
struct IncomingCoding {
    int sourceId = 0;
    int code = 0;              // in the target
    int start = 0, finish = 0; // where it goes
    int storedStart = 0, storedFinish = 0;
    bool moved = false;
    bool fits = true; // false: nothing of it lies in the text
    int weight = 0;
    QString author;
    CExchangePlacement::Place place;
    QString placeNote;
    QString lines;   // protocol lines of its fit, told in its turn
    int paired = -1; // the held coding of its range it is already
};

// A coding the receiving text holds before the copy.
struct HeldCoding {
    int id = 0;
    int code = 0;
    int start = 0, finish = 0;
    int weight = 0;
    bool paired = false;
    bool gone = false; // replaced by one of the copy
};

// The target text's codings of the codes the copy brings, in row order.
// `edited` gives their ranges in a text being edited (a coding whose words
// the edit took is none).
std::vector<HeldCoding> HeldCodingsOf(const CTopicStore &store, int textId,
                                      const std::vector<IncomingCoding> &incoming,
                                      const std::function<int(int, int &, int &)> *edited)
{
    std::vector<HeldCoding> held;
    const CTopic *codings = store.GetTopic(TOPIC_CODINGS);
    if (!codings || incoming.empty())
        return held;
    QSet<int> codes;
    for (const IncomingCoding &coding : incoming)
        codes.insert(coding.code);
    const int codeAt = IntCellOffset(codings, CodingField::CODE);
    const int startAt = IntCellOffset(codings, CodingField::START_CHAR);
    const int finishAt = IntCellOffset(codings, CodingField::FINISH_CHAR);
    const int weightAt = IntCellOffset(codings, CodingField::WEIGHT);
    if (codeAt < 0 || startAt < 0 || finishAt < 0)
        return held;
    codings->ForEachLinkedRow(TOPIC_TEXTS, textId, [&](int id, const unsigned char *row) {
        HeldCoding coding;
        coding.id = id;
        coding.code = ReadIntCell(row, codeAt);
        if (coding.code == 0 || !codes.contains(coding.code))
            return;
        coding.start = ReadIntCell(row, startAt);
        coding.finish = ReadIntCell(row, finishAt);
        coding.weight = ReadIntCell(row, weightAt);
        if (edited && (*edited)(id, coding.start, coding.finish) < 0)
            return;
        held.push_back(coding);
    });
    return held;
}

// Pairs incoming codings with held ones of the same code and range, one with
// one: among several of one range (twins) those of the same weight and
// author first, then in their order.
void PairSameRanges(std::vector<IncomingCoding> &incoming, std::vector<HeldCoding> &held,
                    const std::function<QString(int)> &heldAuthor)
{
    using Key = std::tuple<int, int, int>;
    std::vector<int> in, at;
    for (int i = 0; i < int(incoming.size()); ++i)
        if (incoming[size_t(i)].fits)
            in.push_back(i);
    for (int i = 0; i < int(held.size()); ++i)
        at.push_back(i);
    const auto inKey = [&](int i) {
        const IncomingCoding &c = incoming[size_t(i)];
        return Key{c.code, c.start, c.finish};
    };
    const auto atKey = [&](int i) {
        const HeldCoding &c = held[size_t(i)];
        return Key{c.code, c.start, c.finish};
    };
    std::stable_sort(in.begin(), in.end(), [&](int a, int b) { return inKey(a) < inKey(b); });
    std::stable_sort(at.begin(), at.end(), [&](int a, int b) { return atKey(a) < atKey(b); });
    const auto pair = [&](int i, int j) {
        incoming[size_t(i)].paired = j;
        held[size_t(j)].paired = true;
    };
    size_t a = 0, b = 0;
    while (a < in.size() && b < at.size()) {
        const Key key = inKey(in[a]);
        if (key < atKey(at[b])) {
            ++a;
            continue;
        }
        if (atKey(at[b]) < key) {
            ++b;
            continue;
        }
        size_t aEnd = a, bEnd = b;
        while (aEnd < in.size() && inKey(in[aEnd]) == key)
            ++aEnd;
        while (bEnd < at.size() && atKey(at[bEnd]) == key)
            ++bEnd;
        if (aEnd - a > 1 || bEnd - b > 1) {
            for (size_t i = a; i < aEnd; ++i) {
                const IncomingCoding &c = incoming[size_t(in[i])];
                for (size_t j = b; j < bEnd; ++j) {
                    const HeldCoding &h = held[size_t(at[j])];
                    if (!h.paired && h.weight == c.weight && heldAuthor(h.id) == c.author) {
                        pair(in[i], at[j]);
                        break;
                    }
                }
            }
        }
        for (size_t i = a; i < aEnd; ++i) {
            if (incoming[size_t(in[i])].paired >= 0)
                continue;
            for (size_t j = b; j < bEnd; ++j)
                if (!held[size_t(at[j])].paired) {
                    pair(in[i], at[j]);
                    break;
                }
        }
        a = aEnd;
        b = bEnd;
    }
}

} // namespace

TextValueVerdict JudgeStoredText(const CTopicStore &store, int textId, const QByteArray &stored,
                                 qint64 codingReach)
{
    TextClaims claims = ClaimsOfText(store, textId);
    claims.reach = std::max(claims.reach, codingReach);
    return JudgeTextValue(stored, claims);
}

void CTalDoc::FailCopy(const QString &why)
{
    if (!m_bCopyWriteFailed && m_strCopyFailure.isEmpty())
        m_strCopyFailure = why;
    m_bCopyWriteFailed = true;
}

void CTalDoc::BeginCopyRun(CTopicStore *target, bool deferCodeWrites)
{
    m_copyRangeNotes.clear();
    m_copyUnreadableTexts.clear();
    m_copyNotWritten.clear();
    m_strCopyFailure.clear();
    m_pCopyTarget = target;
    m_copyPaths.clear();
    m_bDeferCodeWrites = deferCodeWrites;
    m_deferredCodes.clear();
    m_copyTextLengths.clear();
    m_nCopyTextsMeasured = 0;
    ForgetCopyCodes();
}

void CTalDoc::EndCopyRun()
{
    if (m_pCopyTarget && !m_deferredCodes.isEmpty()) {
        // The counters were kept in memory while the run went on.
        CIdArray ids(m_deferredCodes.cbegin(), m_deferredCodes.cend());
        std::sort(ids.begin(), ids.end());
        const bool own = m_pCopyTarget == &m_store;
        RowCursor row;
        for (int id : std::as_const(ids)) {
            if (!m_pCopyTarget->ReadRow(TOPIC_CODEWORDS, id, row, false))
                continue;
            if (!row.WriteRow(false, false)) {
                m_bCopyWriteFailed = true;
                break;
            }
            if (own)
                NotifyRowChanged(TOPIC_CODEWORDS, id);
        }
    }
    m_pCopyTarget = nullptr;
    m_copyPaths.clear();
    m_bDeferCodeWrites = false;
    m_deferredCodes.clear();
    m_copyTextLengths.clear();
    ForgetCopyCodes();
}

void CTalDoc::ForgetCopyCodes()
{
    m_pCopyCodeSource = nullptr;
    m_copyCodeTargets.clear();
    m_copyTargetsTaken.clear();
    m_bCopyTargetsShared = false;
    m_copyCodeMemosDone.clear();
}

bool CTalDoc::KnowsCopyCodes(const CTopicStore *source, const CTopicStore *target)
{
    if (!source || !target || target != m_pCopyTarget)
        return false;
    if (source != m_pCopyCodeSource) {
        ForgetCopyCodes();
        m_pCopyCodeSource = source;
    }
    return true;
}

void CTalDoc::NoteCopyCodeTarget(int sourceCode, int targetCode, int color)
{
    // Where two source codes meet in one target code, which of them gives
    // the target its counters depends on the order the tree is walked in:
    // the tree is walked again then.
    const auto taken = m_copyTargetsTaken.constFind(targetCode);
    if (taken != m_copyTargetsTaken.cend() && taken.value() != sourceCode)
        m_bCopyTargetsShared = true;
    const auto known = m_copyCodeTargets.constFind(sourceCode);
    if (known != m_copyCodeTargets.cend() && known->target != targetCode)
        m_bCopyTargetsShared = true;
    m_copyTargetsTaken.insert(targetCode, sourceCode);
    m_copyCodeTargets.insert(sourceCode, CopyCodeTarget{targetCode, color});
}

int CTalDoc::KnownCopyTextLength(const CTopicStore &target, int textId) const
{
    return &target == m_pCopyTarget ? m_copyTextLengths.value(textId, -1) : -1;
}

int CTalDoc::MeasureCopyText(CTopicStore &target, int textId)
{
    const int known = KnownCopyTextLength(target, textId);
    if (known >= 0)
        return known;
    const int length = TextSizeOf(target, textId);
    ++m_nCopyTextsMeasured;
    NoteCopyTextLength(target, textId, length);
    return length;
}

void CTalDoc::NoteCopyTextLength(const CTopicStore &target, int textId, int length)
{
    if (&target == m_pCopyTarget && length >= 0)
        m_copyTextLengths.insert(textId, length);
}

CTalDoc::CopyTextLength CTalDoc::CopyTextLengthOf(CTopicStore &target, int textId) const
{
    // Held against the stored size, a range is measured against the text's
    // words only where it reaches past that size.
    CopyTextLength length;
    length.length = KnownCopyTextLength(target, textId);
    length.measured = length.length >= 0;
    if (!length.measured)
        length.length = StoredTextSize(target, textId);
    return length;
}

bool CTalDoc::FitCopiedCoding(CTopicStore &target, int textId, const QString &textName,
                              CopyTextLength &length, int targetCode, int &start, int &finish,
                              bool &moved, QString *protocol)
{
    // A range beyond the end of the text it goes into (a text changed since
    // the file was written, a damaged file) is shortened to the text, or
    // left out when nothing of it is left there; before any coding of the
    // target gives way to it.
    moved = false;
    if (!length.measured && finish > length.length) {
        length.length = MeasureCopyText(target, textId);
        length.measured = true;
    }
    if (length.length <= 0 || finish <= length.length)
        return true;
    const int wasStart = start, wasFinish = finish;
    const bool kept = KeepRangeInText(start, finish, length.length);
    QStringList args{CodePathOf(target, targetCode), QString::number(wasStart),
                     QString::number(wasFinish), QString::number(length.length)};
    if (kept)
        args << QString::number(start) << QString::number(finish);
    const QString note = UiFormat(
        UiString(RangeNoteId(kept ? IDS_CODING_MOVED_IN : IDS_CODING_LEFT_OUT, length.length)),
        args);
    if (protocol)
        *protocol += QStringLiteral("\t\t%1\r\n").arg(note);
    m_copyRangeNotes << textName + QStringLiteral(": ") + note;
    moved = kept;
    return kept;
}

void CTalDoc::TellUnreadableSourceTexts(const QString &path)
{
    const QStringList names = std::exchange(m_copyUnreadableTexts, {});
    if (names.isEmpty())
        return;
    const QString file = QDir::toNativeSeparators(path);
    QString text;
    if (names.size() == 1) {
        text = UiFormat(UiString(IDS_SOURCE_TEXT_UNREADABLE), {names.first(), file});
    } else {
        QStringList lines = names.mid(0, MAX_NOTE_LINES);
        if (names.size() > MAX_NOTE_LINES)
            lines << QStringLiteral("(+%1)").arg(names.size() - MAX_NOTE_LINES);
        text = UiFormat(UiString(IDS_SOURCE_TEXTS_UNREADABLE), {file}) + QStringLiteral("\n\n") +
               lines.join(u'\n');
    }
    ShowMessage(text, QString(), MSG_OK | MSG_ICONWARNING);
}

void CTalDoc::TellCopyRangeNotes(int heading, const QString &file)
{
    if (m_copyRangeNotes.isEmpty())
        return;
    QStringList lines = m_copyRangeNotes.mid(0, MAX_NOTE_LINES);
    if (m_copyRangeNotes.size() > MAX_NOTE_LINES)
        lines << QStringLiteral("(+%1)").arg(m_copyRangeNotes.size() - MAX_NOTE_LINES);
    m_copyRangeNotes.clear();
    const QString head = file.isEmpty() ? UiString(heading) : UiFormat(UiString(heading), {file});
    ShowMessage(head + QStringLiteral("\n\n") + lines.join(u'\n'), QString(),
                MSG_OK | MSG_ICONWARNING);
}

int CTalDoc::FindOrCreateCopyPath(const QString &path, CTopicStore *target, QString *protocol)
{
    const bool cached = target == m_pCopyTarget && target != nullptr;
    QString key;
    if (cached) {
        key = FoldCaseKeepLength(path);
        const auto found = m_copyPaths.constFind(key);
        if (found != m_copyPaths.cend() && RowExists(*target, TOPIC_CODEWORDS, found.value()))
            return found.value();
    }
    const int id = FindOrCreateCodePath(0, path, true, target, 0, protocol);
    if (cached && id != 0)
        m_copyPaths.insert(key, id);
    return id;
}

bool CTalDoc::CopyCodeTree(int sourceParent, int mode, IdMap &codeMap, CTopicStore *source,
                           CTopicStore *target, QString *protocol)
{
    if (!source || !target || m_bCopyWriteFailed)
        return false;
    const bool own = target == &m_store;
    const QHash<int, int> counts = mode > 0 ? CodingsPerCode(*source, mode) : QHash<int, int>();
    // What is learnt of the codes reached from the root holds for the run.
    const bool learn = sourceParent == 0 && KnowsCopyCodes(source, target);

    // The target code takes the source code's colour where it has none, and
    // its number of codings as `mode` says.
    RowCursor targetRow;
    auto takeOver = [&](int targetId, int color, int n, const RowCursor *sourceRow) {
        if (!target->ReadRow(TOPIC_CODEWORDS, targetId, targetRow, false))
            return true;
        if (targetRow.GetInt(CODE_FIELD_TYPE) == 0 && color != 0)
            targetRow.SetInt(CODE_FIELD_TYPE, color);
        if (mode > 0)
            targetRow.SetInt(CODE_FIELD_CODES, n);
        else if (mode == 0)
            targetRow.SetInt(CODE_FIELD_CODES, AddCounts(targetRow.GetInt(CODE_FIELD_CODES),
                                                         sourceRow->GetInt(CODE_FIELD_CODES)));
        if (m_bDeferCodeWrites && target == m_pCopyTarget) {
            targetRow.WriteRowSilent();
            m_deferredCodes.insert(targetId);
        } else if (!targetRow.WriteRow(false, false)) {
            m_bCopyWriteFailed = true;
            return false;
        } else if (own) {
            NotifyRowChanged(TOPIC_CODEWORDS, targetId);
        }
        return true;
    };

    // A text whose every code an earlier text of the run brought over
    // already: each goes to the code it went to then, without walking the
    // tree and making the codes' paths again.
    if (mode > 0 && learn && !m_bCopyTargetsShared) {
        bool known = true;
        for (auto it = counts.cbegin(); known && it != counts.cend(); ++it) {
            const auto found = m_copyCodeTargets.constFind(it.key());
            known = found != m_copyCodeTargets.cend() &&
                    (found->target == 0 || RowExists(*target, TOPIC_CODEWORDS, found->target));
        }
        if (known) {
            for (auto it = counts.cbegin(); it != counts.cend() && !m_bCopyWriteFailed; ++it) {
                const CopyCodeTarget code = m_copyCodeTargets.value(it.key());
                if (code.target == 0)
                    continue;
                codeMap.Set(it.key(), code.target);
                if (!takeOver(code.target, code.color, it.value(), nullptr))
                    break;
            }
            return true;
        }
    }

    // Depth first, each code before its subcodes, siblings in row order.
    struct Entry {
        int id;
        QString path;
        int depth;
    };
    QString base;
    if (sourceParent != 0) {
        base = CodePathOf(*source, sourceParent);
        if (base.isEmpty())
            return false;
    }
    QList<Entry> stack;
    auto pushChildren = [&](int parent, const QString &path, int depth) {
        const CIdArray children = LinkedKeys(*source, TOPIC_CODEWORDS, TOPIC_CODEWORDS, parent);
        for (qsizetype i = children.size(); i-- > 0;)
            stack.append({children.at(i), path, depth});
    };
    // With a text, only codes with codings in it and their ancestors are
    // walked: the rest of the tree holds nothing to copy.
    QSet<int> wanted;
    if (mode > 0) {
        RowCursor up;
        for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
            int current = it.key();
            for (int depth = 0; current != 0 && depth <= MAX_PATH_DEPTH && !wanted.contains(current);
                 ++depth) {
                wanted.insert(current);
                if (!source->ReadRow(TOPIC_CODEWORDS, current, up, false))
                    break;
                current = up.GetInt(CODE_FIELD_PARENT);
            }
        }
    }
    pushChildren(sourceParent, base, 1);
    QSet<int> seen;
    RowCursor row;
    while (!stack.isEmpty() && !m_bCopyWriteFailed) {
        const Entry entry = stack.takeLast();
        if (mode > 0 && !wanted.contains(entry.id))
            continue;
        if (entry.depth > MAX_PATH_DEPTH || seen.contains(entry.id) ||
            !source->ReadRow(TOPIC_CODEWORDS, entry.id, row, false))
            continue;
        seen.insert(entry.id);
        const QString name = row.GetText(CODE_FIELD_NAME);
        const QString path = entry.path.isEmpty() ? name : entry.path + QLatin1Char('\\') + name;
        const int n = mode > 0 ? counts.value(entry.id) : 0;
        if (mode <= 0 || n >= 1) {
            const int targetId = FindOrCreateCopyPath(path, target, protocol);
            if (targetId == 0) {
                FailCopy(UiFormat(UiString(IDS_UNNAMED_CODE_LEVEL),
                                  {path, QString::number(entry.id)}));
                break;
            }
            codeMap.Set(entry.id, targetId);
            if (learn)
                NoteCopyCodeTarget(entry.id, targetId, row.GetInt(CODE_FIELD_TYPE));
            if (!takeOver(targetId, row.GetInt(CODE_FIELD_TYPE), n, &row))
                break;
        }
        pushChildren(entry.id, path, entry.depth + 1);
    }
    // A code of the text's codings that the walk did not reach (a damaged
    // tree) is not reached from any other text either.
    if (mode > 0 && learn && !m_bCopyWriteFailed)
        for (auto it = counts.cbegin(); it != counts.cend(); ++it)
            if (!m_copyCodeTargets.contains(it.key()))
                m_copyCodeTargets.insert(it.key(), CopyCodeTarget{});
    return true;
}

bool CTalDoc::CopyMemoCodes(int textId, IdMap &codeMap, CTopicStore *source, CTopicStore *target)
{
    if (!source || !target || m_bCopyWriteFailed)
        return false;
    const bool own = target == &m_store;
    const bool known = KnowsCopyCodes(source, target);
    RowCursor row;
    RowCursor targetRow;
    for (int memoId : LinkedKeys(*source, TOPIC_MEMOS, TOPIC_TEXTS, textId)) {
        if (m_bCopyWriteFailed)
            break;
        MemoRow memo;
        if (!source->ReadRow(TOPIC_MEMOS, memoId, row, true) || !memo.ReadFrom(row))
            continue;
        for (int i = 0; i < memo.GetCodeCount(); ++i) {
            const int code = memo.GetCode(i);
            if (code == 0 || !RowExists(*source, TOPIC_CODEWORDS, code))
                continue;
            // A code the run brought over already goes where its path led.
            const CopyCodeTarget cached = known ? m_copyCodeTargets.value(code) : CopyCodeTarget{};
            int targetId = cached.target;
            if (targetId == 0 || !RowExists(*target, TOPIC_CODEWORDS, targetId)) {
                const QString path = CodePathOf(*source, code);
                if (path.isEmpty())
                    continue;
                targetId = FindOrCreateCopyPath(path, target, nullptr);
                if (targetId == 0) {
                    FailCopy(UiFormat(UiString(IDS_UNNAMED_CODE_LEVEL),
                                      {path, QString::number(code)}));
                    break;
                }
            }
            codeMap.Set(code, targetId);
            if (!source->ReadRow(TOPIC_CODEWORDS, code, row, false) ||
                !target->ReadRow(TOPIC_CODEWORDS, targetId, targetRow, false))
                continue;
            const int color = row.GetInt(CODE_FIELD_TYPE);
            if (targetRow.GetInt(CODE_FIELD_TYPE) != 0 || color == 0)
                continue;
            targetRow.SetInt(CODE_FIELD_TYPE, color);
            if (!targetRow.WriteRow(false, false)) {
                m_bCopyWriteFailed = true;
                break;
            }
            if (own)
                NotifyRowChanged(TOPIC_CODEWORDS, targetId);
        }
    }
    return true;
}

bool CTalDoc::CopyCodeMemos(IdMap &codeMap, CTopicStore *source, CTopicStore *target, bool replace,
                            QString *protocol, const IdMap *groupMap, const IdMap *setMap)
{
    if (!source || !target || m_bCopyWriteFailed)
        return false;
    const bool own = target == &m_store;
    // Only the memos of mapped codes are read, in the order of the source's
    // rows (keys grow with the rows); a code whose counterpart keeps its
    // memo is passed over before its memo is read.
    // Without replacing, a source code whose counterpart has a memo, or
    // which has none, stays so for the rest of the run: it is not looked at
    // again for the next text.
    const bool remember = !replace && KnowsCopyCodes(source, target);
    CIdArray memoIds;
    for (auto it = codeMap.Entries().cbegin(); it != codeMap.Entries().cend(); ++it) {
        if (remember && m_copyCodeMemosDone.contains(it.key()))
            continue;
        if (!replace) {
            RowCursor code;
            if (target->ReadRow(TOPIC_CODEWORDS, it.value(), code, false)) {
                const int memo = code.GetInt(CODE_FIELD_MEMO_ID);
                if (memo != 0 && RowExists(*target, TOPIC_MEMOS, memo)) {
                    if (remember)
                        m_copyCodeMemosDone.insert(it.key());
                    continue;
                }
            }
        }
        const qsizetype before = memoIds.size();
        source->GetKeysByLink(TOPIC_MEMOS, TOPIC_CODEWORDS, it.key(), memoIds);
        if (remember && memoIds.size() == before)
            m_copyCodeMemosDone.insert(it.key());
    }
    std::sort(memoIds.begin(), memoIds.end());
    memoIds.erase(std::unique(memoIds.begin(), memoIds.end()), memoIds.end());

    RowCursor row;
    RowCursor codeRow;
    RowCursor memoRow;
    for (int memoId : std::as_const(memoIds)) {
        MemoRow memo;
        if (!source->ReadRow(TOPIC_MEMOS, memoId, row, true) || !memo.ReadFrom(row))
            continue;
        int targetCode = 0;
        if (memo.codeId == 0 || !codeMap.Lookup(memo.codeId, targetCode))
            continue;
        if (!target->ReadRow(TOPIC_CODEWORDS, targetCode, codeRow, false))
            continue;
        const int existing = codeRow.GetInt(CODE_FIELD_MEMO_ID);
        bool isNew = false;
        if (existing != 0 && RowExists(*target, TOPIC_MEMOS, existing)) {
            if (!replace)
                continue;
            if (!target->ReadRow(TOPIC_MEMOS, existing, memoRow, true))
                continue;
        } else {
            if (!target->NewRow(TOPIC_MEMOS, memoRow, 0))
                continue;
            isNew = true;
        }
        MemoRow copy;
        copy.ReadFrom(memoRow);
        copy.CopyFrom(memo);
        copy.textId = 0;
        copy.codeId = targetCode;
        copy.groupId = groupMap ? groupMap->Value(memo.groupId) : 0;
        copy.setId = setMap ? setMap->Value(memo.setId) : 0;
        for (int i = 0; i < copy.GetCodeCount(); ++i)
            copy.SetCode(i, codeMap.Value(copy.GetCode(i)));
        copy.WriteTo(memoRow);
        const int newMemoId = memoRow.GetKey();
        const bool written = isNew ? WriteNewRow(*target, TOPIC_MEMOS, memoRow, true)
                                   : memoRow.WriteRow(true, false);
        if (!written) {
            m_bCopyWriteFailed = true;
            break;
        }
        codeRow.SetInt(CODE_FIELD_MEMO_ID, newMemoId);
        if (!codeRow.WriteRow(false, false)) {
            m_bCopyWriteFailed = true;
            break;
        }
        if (own) {
            if (isNew)
                m_panes.NotifyObjectInserted(TOPIC_MEMOS, newMemoId, -1, TOPIC_CODEWORDS,
                                             targetCode, false);
            NotifyRowChanged(TOPIC_CODEWORDS, targetCode);
        }
        if (protocol)
            *protocol += QStringLiteral("\t%1 (%2: %3)\r\n")
                             .arg(copy.title, UiString(IDS_SOURCE),
                                  CodePathOf(*target, targetCode));
    }
    return true;
}

bool CTalDoc::CopyVariableFields(IdMap &fieldMap, CTopicStore *source, CTopicStore *target,
                                 QString *protocol)
{
    if (!source || !target || m_bCopyWriteFailed)
        return false;
    const CTopic *sourceTexts = source->GetTopic(TOPIC_TEXTS);
    const CTopic *targetTexts = target->GetTopic(TOPIC_TEXTS);
    if (!sourceTexts || !targetTexts)
        return false;
    // Only the user's own fields share one list of names: a built-in field
    // is known by its id, and its name is a caption in the interface's
    // language ("Datum" in German), which a user's variable may well carry.
    auto nameTaken = [&](const QString &name) {
        for (int i = 0; i < targetTexts->GetFieldCount(); ++i) {
            const FieldDef *def = targetTexts->GetFieldAt(i);
            if ((def->m_state & FIELD_STATE_USER) && EqualIgnoringCase(def->m_name, name))
                return true;
        }
        return false;
    };
    // The definitions are copied first: adding a field changes the list.
    QList<FieldDef> fields;
    for (int i = 0; i < sourceTexts->GetFieldCount(); ++i)
        if (sourceTexts->GetFieldAt(i)->m_state & FIELD_STATE_USER)
            fields << *sourceTexts->GetFieldAt(i);
    for (const FieldDef &field : std::as_const(fields)) {
        int match = 0;
        for (int i = 0; i < targetTexts->GetFieldCount() && match == 0; ++i) {
            const FieldDef *candidate = targetTexts->GetFieldAt(i);
            if ((candidate->m_state & FIELD_STATE_USER) && candidate->m_type == field.m_type &&
                EqualIgnoringCase(candidate->m_name, field.m_name))
                match = candidate->m_id;
        }
        if (match != 0) {
            fieldMap.Set(field.m_id, match);
            continue;
        }
        FieldDef copy = field;
        copy.m_source.clear();
        if (nameTaken(copy.m_name)) {
            for (int n = 1;; ++n) {
                // One pass over the pattern: a "%2" in the user's name stays as typed.
                const QString name = QStringLiteral("%1(%2)").arg(field.m_name, QString::number(n));
                if (!nameTaken(name)) {
                    copy.m_name = name;
                    break;
                }
            }
        }
        if (!target->AddField(TOPIC_TEXTS, copy)) {
            FailCopy(UiFormat(UiString(IDS_VARIABLE_NOT_ADDED), {copy.m_name}));
            break;
        }
        fieldMap.Set(field.m_id, copy.m_id);
        if (target == &m_store) {
            FieldDef stored;
            if (m_store.GetFieldDef(TOPIC_TEXTS, copy.m_id, stored))
                AddVariableListRow(stored);
        }
        if (protocol)
            *protocol += QStringLiteral("\t%1\r\n").arg(copy.m_name);
    }
    return true;
}

bool CTalDoc::CopyVariableValues(RowCursor &sourceText, RowCursor &targetText, IdMap &fieldMap,
                                 CTopicStore *source, CTopicStore *target, QString *protocol,
                                 QList<int> *changed)
{
    if (!source || !target || m_bCopyWriteFailed)
        return false;
    if (sourceText.IsEmpty() || targetText.IsEmpty())
        return false;
    if (protocol)
        *protocol += QStringLiteral("\t%1:\r\n").arg(UiString(IDS_VARIABLES));
    CIdArray fields;
    source->GetUserFieldIds(TOPIC_TEXTS, fields);
    for (int fieldId : std::as_const(fields)) {
        int targetField = 0;
        if (!fieldMap.Lookup(fieldId, targetField))
            continue;
        FieldCell from;
        FieldCell to;
        if (!sourceText.GetField(fieldId, from) || !targetText.GetField(targetField, to))
            continue;
        const bool changes = !SameTypedValue(from, to);
        if (!CopyTypedValue(from, to))
            continue;
        // The protocol names the values the import changed.
        if (protocol && changes)
            *protocol += QStringLiteral("\t\t%1\r\n").arg(to.m_name);
        if (changed && changes)
            changed->append(targetField);
    }
    return true;
}

bool CTalDoc::CopyTextCodings(int sourceTextId, int targetTextId, IdMap &codeMap,
                              CTopicStore *source, CTopicStore *target, bool checkOverlap,
                              QString *protocol, const CExchangePlacement *placement)
{
    if (!source || !target || m_bCopyWriteFailed)
        return false;
    const bool own = target == &m_store;
    if (protocol)
        *protocol += QStringLiteral("\t%1:\r\n").arg(UiString(IDS_CODINGS));
    // A coding's group is that of the text it lies in, in the target.
    const int targetGroup = target->GetLinkedKey(TOPIC_TEXTS, targetTextId, TOPIC_TEXTGROUPS);
    CopyTextLength textLength = CopyTextLengthOf(*target, targetTextId);
    const QString textName = target->GetRowText(TOPIC_TEXTS, targetTextId, false);
    QList<int> added;
    RowCursor row;
    RowCursor newRow;
    // Duplicates lower the counters of their code and of the text; each
    // counter is written once, at the end.
    QHash<int, int> codeDecrements;
    int textDecrement = 0;
    auto leaveOut = [&](int targetCode) {
        ++codeDecrements[targetCode];
        ++textDecrement;
    };
    // Every record below is read in full from a row, its date too; copies of
    // one blank record spare asking for the local time twice per coding.
    const CodingRow blank;
    const CTopic *codingsTopic = source->GetTopic(TOPIC_CODINGS);
    const FieldDef *codeField = codingsTopic ? codingsTopic->FindField(CodingField::CODE) : nullptr;
    if (codeField && codeField->m_type != FIELD_TYPE_INT && codeField->m_type != FIELD_TYPE_BOOL)
        codeField = nullptr;
    const FieldDef *startField =
        codingsTopic ? IntField(codingsTopic, CodingField::START_CHAR) : nullptr;
    const FieldDef *finishField =
        codingsTopic ? IntField(codingsTopic, CodingField::FINISH_CHAR) : nullptr;
    const CodingCellCopy cellCopy =
        PlanCodingCellCopy(codingsTopic, target->GetTopic(TOPIC_CODINGS));
    const int startParaAt = IntCellOffset(codingsTopic, CodingField::START_PARA);
    const int finishParaAt = IntCellOffset(codingsTopic, CodingField::FINISH_PARA);
    const int weightAt = IntCellOffset(codingsTopic, CodingField::WEIGHT);

    // Writes the copy of an incoming coding into the target text; false when
    // the target refused the write.
    auto bringIn = [&](const IncomingCoding &coding) {
        // The rich text goes over as it is stored.
        QByteArray rtf;
        if (!checkOverlap && m_pCopyBlobs && m_pCopyBlobs->Topic() == codingsTopic &&
            m_pCopyBlobs->Take(coding.sourceId, rtf)) {
            if (!source->ReadRow(TOPIC_CODINGS, coding.sourceId, row, false))
                return true;
            if (!rtf.isNull())
                SetRowBlob(row, CodingField::RTF, rtf);
        } else {
            CKeepPackedBlobs stored;
            if (!source->ReadRow(TOPIC_CODINGS, coding.sourceId, row, true))
                return true;
        }
        if (!target->NewRow(TOPIC_CODINGS, newRow, 0)) {
            leaveOut(coding.code);
            return true;
        }
        const int start = coding.start, finish = coding.finish;
        FillCodingCopy(cellCopy, blank, row, newRow, targetTextId, coding.code, targetGroup,
                       coding.moved, start, finish);
        const CExchangePlacement::Place &place = coding.place;
        if (place.how == CExchangePlacement::How::Moved && start == place.start &&
            finish == place.finish) {
            newRow.SetInt(CodingField::START_PARA, place.startPara);
            newRow.SetInt(CodingField::FINISH_PARA, place.finishPara);
        }
        const int startPara = newRow.GetInt(CodingField::START_PARA);
        const int finishPara = std::max(startPara, newRow.GetInt(CodingField::FINISH_PARA));
        const int newId = newRow.GetKey();
        if (!WriteNewRow(*target, TOPIC_CODINGS, newRow, true)) {
            m_bCopyWriteFailed = true;
            return false;
        }
        added << newId;
        if (protocol)
            *protocol += QStringLiteral("\t\t%1 (%2: %3-%4)\r\n")
                             .arg(CodePathOf(*target, coding.code), UiString(IDS_PARAGRAPHS),
                                  QString::number(startPara), QString::number(finishPara));
        if (protocol && !coding.placeNote.isEmpty())
            *protocol += QStringLiteral("\t\t\t%1\r\n").arg(coding.placeNote);
        return true;
    };

    // Where the target's codings are met, the text's codings are taken as one
    // set: each is placed first, then paired with those of the target text.
    std::vector<IncomingCoding> incoming;
    for (int codingId : LinkedKeys(*source, TOPIC_CODINGS, TOPIC_TEXTS, sourceTextId)) {
        if (m_bCopyWriteFailed)
            break;
        IncomingCoding coding;
        coding.sourceId = codingId;
        if (checkOverlap) {
            // The rich text is read only for a coding that is copied.
            CodingRow stored = blank;
            if (!source->ReadRow(TOPIC_CODINGS, codingId, row, false) || !stored.ReadFrom(row))
                continue;
            if (stored.codeId == 0 || !codeMap.Lookup(stored.codeId, coding.code))
                continue;
            coding.start = stored.startChar;
            coding.finish = stored.finishChar;
            coding.weight = stored.weight;
            coding.author = stored.author;
        } else {
            // Every coding of a mapped code is copied: its row is read once.
            const unsigned char *stored = codingsTopic ? codingsTopic->PeekRow(codingId) : nullptr;
            int code = 0;
            if (stored && codeField)
                std::memcpy(&code, stored + codeField->m_offset, sizeof code);
            if (code == 0 || !codeMap.Lookup(code, coding.code))
                continue;
            if (stored && startField && finishField) {
                std::memcpy(&coding.start, stored + startField->m_offset, sizeof coding.start);
                std::memcpy(&coding.finish, stored + finishField->m_offset, sizeof coding.finish);
            }
            // A second file gets only what its reader takes: a coding that
            // would have the file refused stays out, named.
            if (!own && stored) {
                const int startPara = ReadIntCell(stored, startParaAt);
                const int finishPara = ReadIntCell(stored, finishParaAt);
                const int weight = ReadIntCell(stored, weightAt);
                if (ExchangeCodingFaultOf(coding.start, coding.finish, startPara, finishPara,
                                          weight) != ExchangeCodingFault::None) {
                    m_copyNotWritten << UiFormat(
                        UiString(IDS_CODING_NOT_WRITTEN),
                        {CodePathOf(*source, code), QString::number(coding.start),
                         QString::number(coding.finish), QString::number(startPara),
                         QString::number(finishPara), QString::number(weight),
                         source->GetRowText(TOPIC_TEXTS, sourceTextId, false)});
                    leaveOut(coding.code);
                    continue;
                }
            }
        }
        // In a text whose words differ, the coding goes onto its words where
        // they are found; else it keeps its characters.
        coding.place = placement ? placement->PlaceOf(codingId) : CExchangePlacement::Place();
        coding.storedStart = coding.start;
        coding.storedFinish = coding.finish;
        if (placement) {
            const auto args = [&](std::initializer_list<int> more) {
                QStringList list{CodePathOf(*target, coding.code),
                                 QString::number(coding.storedStart),
                                 QString::number(coding.storedFinish)};
                for (int n : more)
                    list << QString::number(n);
                return list;
            };
            if (coding.place.how == CExchangePlacement::How::Moved) {
                coding.start = coding.place.start;
                coding.finish = coding.place.finish;
                coding.placeNote = UiFormat(UiString(IDS_CODING_ON_ITS_WORDS),
                                            args({coding.start, coding.finish}));
            } else if (coding.place.how == CExchangePlacement::How::Unchecked) {
                coding.placeNote = UiFormat(UiString(IDS_CODING_UNCHECKED), args({}));
            } else if (coding.place.how == CExchangePlacement::How::NotFound) {
                // On its characters it would mark words it was never made
                // on: it stays out, and the user hears which one.
                const QString note = UiFormat(UiString(IDS_CODING_NOT_FOUND), args({}));
                if (protocol)
                    coding.lines = QStringLiteral("\t\t%1\r\n").arg(note);
                m_copyRangeNotes << textName + QStringLiteral(": ") + note;
                coding.fits = false;
            }
        }
        // Its protocol lines are told in its turn.
        if (coding.fits)
            coding.fits = FitCopiedCoding(*target, targetTextId, textName, textLength, coding.code,
                                          coding.start, coding.finish, coding.moved,
                                          protocol ? &coding.lines : nullptr);
        coding.moved = coding.moved || coding.start != coding.storedStart ||
                       coding.finish != coding.storedFinish;
        if (!checkOverlap) {
            if (protocol)
                *protocol += coding.lines;
            if (!coding.fits)
                leaveOut(coding.code);
            else if (!bringIn(coding))
                break;
            continue;
        }
        incoming.push_back(std::move(coding));
    }

    if (checkOverlap && !m_bCopyWriteFailed) {
        std::vector<HeldCoding> held = HeldCodingsOf(*target, targetTextId, incoming,
                                                     own ? EditedRangesOf(targetTextId) : nullptr);
        PairSameRanges(incoming, held, [&](int id) {
            RowCursor heldRow;
            return target->ReadRow(TOPIC_CODINGS, id, heldRow, false)
                       ? heldRow.GetText(CodingField::AUTHOR)
                       : QString();
        });
        // The target's codings that nothing of the file pairs with, by code.
        QHash<int, std::vector<int>> unpaired;
        for (int i = 0; i < int(held.size()); ++i)
            if (!held[size_t(i)].paired)
                unpaired[held[size_t(i)].code].push_back(i);
        for (const IncomingCoding &coding : incoming) {
            if (m_bCopyWriteFailed)
                break;
            if (protocol)
                *protocol += coding.lines;
            if (!coding.fits || coding.paired >= 0) {
                leaveOut(coding.code);
                continue;
            }
            // A coding of the code inside the range or around it, which
            // only the target holds: one of the file's own never is.
            HeldCoding *other = nullptr;
            if (const auto ofCode = unpaired.constFind(coding.code); ofCode != unpaired.cend())
                for (int i : ofCode.value()) {
                    HeldCoding &h = held[size_t(i)];
                    if (!h.gone && ((h.start >= coding.start && h.finish <= coding.finish) ||
                                    (coding.start >= h.start && coding.finish <= h.finish))) {
                        other = &h;
                        break;
                    }
                }
            if (other && placement) {
                // The receiving text's own coding of this code there stays:
                // what the file brings is only a guess on these words.
                if (protocol)
                    *protocol += QStringLiteral("\t\t%1\r\n")
                                     .arg(UiFormat(UiString(IDS_CODING_KEPT_OWN),
                                                   {CodePathOf(*target, coding.code),
                                                    QString::number(coding.storedStart),
                                                    QString::number(coding.storedFinish)}));
                leaveOut(coding.code);
                continue;
            }
            if (other) {
                // Another store's row goes directly, without the document's
                // broadcasts.
                other->gone = true;
                if (own)
                    DeleteObject(TOPIC_CODINGS, other->id);
                else
                    target->DeleteRow(TOPIC_CODINGS, other->id, nullptr, nullptr);
            }
            if (!bringIn(coding))
                break;
        }
    }
    RowCursor counterRow;
    auto decrease = [&](int topic, int id, int field, int by) {
        if (by == 0 || m_bCopyWriteFailed || !target->ReadRow(topic, id, counterRow, false))
            return;
        counterRow.SetInt(field, counterRow.GetInt(field) - by);
        // A code's counter changes with nearly every text of a run: it is
        // kept in memory and written once, when the run ends.
        if (topic == TOPIC_CODEWORDS && target == m_pCopyTarget) {
            if (counterRow.WriteRowSilent())
                m_deferredCodes.insert(id);
            return;
        }
        if (!counterRow.WriteRow(false, false))
            m_bCopyWriteFailed = true;
        else if (own && topic == TOPIC_CODEWORDS)
            NotifyRowChanged(topic, id);
    };
    for (auto it = codeDecrements.cbegin(); it != codeDecrements.cend(); ++it)
        decrease(TOPIC_CODEWORDS, it.key(), CODE_FIELD_CODES, it.value());
    decrease(TOPIC_TEXTS, targetTextId, TEXT_FIELD_CODES, textDecrement);
    if (own && !added.isEmpty())
        m_panes.NotifyObjectsAdded(TOPIC_CODINGS, added, TOPIC_TEXTS, targetTextId);
    return true;
}

bool CTalDoc::CopyCodingsFromFile(CDataEngine *engine, IdMap &textMap, IdMap &codeMap,
                                  CTopicStore *source)
{
    CTopic *codings = source ? source->GetTopic(TOPIC_CODINGS) : nullptr;
    if (!engine || !codings || m_bCopyWriteFailed)
        return true;
    CTopicStore &target = m_store;
    // What a receiving text gives its codings, found at its first one.
    struct Receiving {
        int group = 0;
        QString name;
        CopyTextLength length;
        QList<int> added;
    };
    std::map<int, Receiving> texts;
    const CodingRow blank;
    const CodingCellCopy cellCopy = PlanCodingCellCopy(codings, target.GetTopic(TOPIC_CODINGS));
    RowCursor newRow;
    // The copies are written to the file on a thread of their own while the
    // next ones are made.
    CRowsWrittenAhead writing(m_pEngine, target.GetTopic(TOPIC_CODINGS));
    // The counters of texts and codes are counted again from the rows once
    // the run is done, so a coding left out lowers none here.
    const bool read = engine->ReadEveryRow(codings, [&](int, RowCursor &row) {
        if (m_bCopyWriteFailed)
            return false;
        int textId = 0, targetCode = 0;
        if (!textMap.Lookup(row.GetInt(CodingField::TEXT_ID), textId) || textId == 0)
            return true;
        const int code = row.GetInt(CodingField::CODE);
        if (code == 0 || !codeMap.Lookup(code, targetCode))
            return true;
        auto [it, isNew] = texts.try_emplace(textId);
        Receiving &text = it->second;
        if (isNew) {
            text.group = target.GetLinkedKey(TOPIC_TEXTS, textId, TOPIC_TEXTGROUPS);
            text.name = target.GetRowText(TOPIC_TEXTS, textId, false);
            text.length = CopyTextLengthOf(target, textId);
        }
        int start = row.GetInt(CodingField::START_CHAR);
        int finish = row.GetInt(CodingField::FINISH_CHAR);
        bool moved = false;
        if (!FitCopiedCoding(target, textId, text.name, text.length, targetCode, start, finish,
                             moved, nullptr) ||
            !target.NewRow(TOPIC_CODINGS, newRow, 0))
            return true;
        FillCodingCopy(cellCopy, blank, row, newRow, textId, targetCode, text.group, moved, start,
                       finish);
        const int newId = newRow.GetKey();
        if (!WriteNewRow(target, TOPIC_CODINGS, newRow, true)) {
            m_bCopyWriteFailed = true;
            return false;
        }
        text.added << newId;
        return true;
    });
    if (!writing.Finish())
        m_bCopyWriteFailed = true;
    for (const auto &[textId, text] : texts)
        if (!text.added.isEmpty())
            m_panes.NotifyObjectsAdded(TOPIC_CODINGS, text.added, TOPIC_TEXTS, textId);
    return read || m_bCopyWriteFailed;
}

bool CTalDoc::CopyTextMemos(int sourceTextId, int targetTextId, IdMap &codeMap,
                            CTopicStore *source, CTopicStore *target, bool skipDuplicates,
                            QString *protocol, const CExchangePlacement *placement)
{
    if (!source || !target || m_bCopyWriteFailed)
        return false;
    const bool own = target == &m_store;
    if (protocol)
        *protocol += QStringLiteral("\t%1:\r\n").arg(UiString(IDS_MEMOS));
    int textSize = KnownCopyTextLength(*target, targetTextId);
    bool measured = textSize >= 0;
    if (!measured)
        textSize = StoredTextSize(*target, targetTextId);
    const QString textName = target->GetRowText(TOPIC_TEXTS, targetTextId, false);
    QList<int> added;
    RowCursor row;
    RowCursor newRow;
    // A memo of a text carries the text's group, as the memos of the
    // project's own texts do, so that memo lists show it.
    const int targetGroup = target->GetLinkedKey(TOPIC_TEXTS, targetTextId, TOPIC_TEXTGROUPS);
    for (int memoId : LinkedKeys(*source, TOPIC_MEMOS, TOPIC_TEXTS, sourceTextId)) {
        if (m_bCopyWriteFailed)
            break;
        MemoRow memo;
        {
            // The rich text goes over as it is stored; only the code list,
            // whose ids change on the way, is unpacked.
            CKeepPackedBlobs stored;
            if (!source->ReadRow(TOPIC_MEMOS, memoId, row, true) || !memo.ReadFrom(row))
                continue;
        }
        if (!UnpackBlob(memo.codewords))
            continue;
        // A second file gets only what its reader takes.
        if (!own && !ExchangeMemoPlaceFits(memo.pos)) {
            m_copyNotWritten << UiFormat(UiString(IDS_MEMO_NOT_WRITTEN),
                                         {memo.title, QString::number(memo.pos),
                                          source->GetRowText(TOPIC_TEXTS, sourceTextId, false)});
            continue;
        }
        // In a text whose words differ, a memo moves as the codings before it.
        QString placeNote;
        if (placement) {
            const int storedPos = memo.pos;
            memo.pos = placement->MemoPosition(memo.pos, memo.paragraph);
            if (memo.pos != storedPos)
                placeNote = UiFormat(UiString(IDS_MEMO_MOVED_ALONG),
                                     {memo.title, QString::number(storedPos),
                                      QString::number(memo.pos)});
        }
        if (!measured && memo.pos > textSize) {
            textSize = MeasureCopyText(*target, targetTextId);
            measured = true;
        }
        if (memo.pos > textSize && textSize > 0) {
            // Anchored beyond the end of the text it goes into: at its end.
            const QString note = UiFormat(UiString(RangeNoteId(IDS_MEMO_MOVED_IN, textSize)),
                                          {memo.title, QString::number(memo.pos),
                                           QString::number(textSize), QString::number(textSize)});
            if (protocol)
                *protocol += QStringLiteral("\t\t%1\r\n").arg(note);
            m_copyRangeNotes << textName + QStringLiteral(": ") + note;
            memo.pos = textSize;
        }
        if (skipDuplicates && !IsNewTextMemo(targetTextId, memo.pos, memo.title, target))
            continue;
        // Where the words differ, a memo's place is a guess: one of the same
        // title and words is there already wherever it stands.
        if (skipDuplicates && placement &&
            HasTextMemoLike(*target, targetTextId, memo.title, memo.preview))
            continue;
        if (!target->NewRow(TOPIC_MEMOS, newRow, 0))
            continue;
        MemoRow copy;
        copy.ReadFrom(newRow);
        copy.CopyFrom(memo);
        copy.textId = targetTextId;
        copy.codeId = 0;
        // Groups and sets of the other store have no meaning here.
        copy.groupId = targetGroup;
        copy.setId = 0;
        for (int i = 0; i < copy.GetCodeCount(); ++i)
            copy.SetCode(i, codeMap.Value(copy.GetCode(i)));
        copy.WriteTo(newRow);
        const int newId = newRow.GetKey();
        if (!WriteNewRow(*target, TOPIC_MEMOS, newRow, true)) {
            m_bCopyWriteFailed = true;
            break;
        }
        added << newId;
        if (m_pCopyMemoMap)
            m_pCopyMemoMap->Set(memoId, newId);
        if (protocol)
            *protocol += QStringLiteral("\t\t%1:\r\n").arg(copy.title);
        if (protocol && !placeNote.isEmpty())
            *protocol += QStringLiteral("\t\t\t%1\r\n").arg(placeNote);
    }
    if (own && !added.isEmpty())
        m_panes.NotifyObjectsAdded(TOPIC_MEMOS, added, TOPIC_TEXTS, targetTextId);
    return true;
}

bool CTalDoc::CopyTextAsNew(int sourceTextId, IdMap &fieldMap, IdMap &codeMap, CTopicStore *source,
                            CTopicStore *target, int *newTextId)
{
    if (!source || !target || m_bCopyWriteFailed)
        return false;
    RowCursor row;
    RowCursor newRow;
    TextRow text;
    if (!source->ReadRow(TOPIC_TEXTS, sourceTextId, row, false) || !text.ReadFrom(row))
        return false;
    if (!target->NewRow(TOPIC_TEXTS, newRow, 0))
        return false;
    TextRow copy;
    copy.ReadFrom(newRow);
    copy.CopyFrom(text);
    copy.text.clear();
    copy.WriteTo(newRow);
    CopyVariableValues(row, newRow, fieldMap, source, target, nullptr);
    const int newId = newRow.GetKey();
    if (!WriteNewRow(*target, TOPIC_TEXTS, newRow, false, true)) {
        m_bCopyWriteFailed = true;
        return false;
    }
    if (newTextId)
        *newTextId = newId;
    CopyTextCodings(sourceTextId, newId, codeMap, source, target, false, nullptr);
    CopyTextMemos(sourceTextId, newId, codeMap, source, target, false, nullptr);
    if (target == &m_store)
        m_panes.NotifyObjectInserted(TOPIC_TEXTS, newId, -1, TOPIC_TEXTGROUPS,
                                     m_store.GetLinkedKey(TOPIC_TEXTS, newId, TOPIC_TEXTGROUPS),
                                     false);
    return true;
}

bool CTalDoc::MergeTextInto(int sourceTextId, int targetTextId, IdMap &fieldMap, IdMap &codeMap,
                            CTopicStore *source, CTopicStore *target, QString *protocol,
                            bool placeAnchored, bool textDiffers)
{
    if (!source || !target || m_bCopyWriteFailed)
        return false;
    RowCursor sourceRow;
    RowCursor targetRow;
    if (!source->ReadRow(TOPIC_TEXTS, sourceTextId, sourceRow, false) ||
        !target->ReadRow(TOPIC_TEXTS, targetTextId, targetRow, false))
        return true;
    if (protocol)
        *protocol += QStringLiteral("\t%1\r\n").arg(target->GetRowText(TOPIC_TEXTS, targetTextId, true));
    if (m_options.m_bExchangeVariables) {
        // Only the values the file changes are written: a variable the file
        // lacks, or one of the same value, stays as the text has it, stored
        // or not.
        QList<int> changed;
        CopyVariableValues(sourceRow, targetRow, fieldMap, source, target, protocol, &changed);
        if (!targetRow.WriteCells(changed)) {
            m_bCopyWriteFailed = true;
            return false;
        }
    }
    std::optional<CExchangePlacement> placement;
    if (placeAnchored && textDiffers &&
        (m_options.m_bExchangeMemos || m_options.m_bExchangeCodings))
        placement.emplace(*source, sourceTextId, *target, targetTextId);
    const CExchangePlacement *placing = placement ? &*placement : nullptr;
    if (m_options.m_bExchangeMemos && placeAnchored)
        CopyTextMemos(sourceTextId, targetTextId, codeMap, source, target, true, protocol, placing);
    if (m_options.m_bExchangeCodings && placeAnchored)
        CopyTextCodings(sourceTextId, targetTextId, codeMap, source, target, true, protocol,
                        placing);
    if (target == &m_store) {
        NotifyRowChanged(TOPIC_TEXTS, targetTextId);
        NotifyLinkedRowsChanged(TOPIC_TEXTLINKS, TOPIC_TEXTS, targetTextId);
        // The group's sum of codings shows the text's new ones.
        if (const int group = m_store.GetLinkedKey(TOPIC_TEXTS, targetTextId, TOPIC_TEXTGROUPS))
            NotifyRowChanged(TOPIC_TEXTGROUPS, group);
    }
    return true;
}

bool CTalDoc::CopyGroupTexts(int sourceGroupId, int targetGroupId, IdMap &textMap,
                             IdMap &fieldMap, IdMap &codeMap, CTopicStore *source,
                             CTopicStore *target)
{
    if (!source || !target || m_bCopyWriteFailed)
        return false;
    const bool own = target == &m_store;
    QList<int> added;
    RowCursor row;
    RowCursor newRow;
    for (int textId : LinkedKeys(*source, TOPIC_TEXTS, TOPIC_TEXTGROUPS, sourceGroupId)) {
        if (m_bCopyWriteFailed)
            break;
        TextRow text;
        {
            CKeepPackedBlobs stored;
            if (!source->ReadRow(TOPIC_TEXTS, textId, row, true) || !text.ReadFrom(row))
                continue;
        }
        // A text whose stored words cannot be read stays out with all that
        // hangs on it (its codings, memos, variables and set places follow
        // the text's map); the user hears of it once the copy is kept.
        const TextValueVerdict judged =
            JudgeStoredText(*source, textId, text.text, m_copySourceReach.value(textId));
        if (!judged.whole) {
            m_copyUnreadableTexts << text.name;
            continue;
        }
        if (!target->NewRow(TOPIC_TEXTS, newRow, 0))
            continue;
        TextRow copy;
        copy.ReadFrom(newRow);
        copy.CopyFrom(text);
        copy.groupId = targetGroupId;
        // A size the words do not bear out arrives as their length.
        if (judged.sizeWrong && judged.length >= 0 && judged.length <= std::numeric_limits<int>::max())
            copy.size = int(judged.length);
        copy.WriteTo(newRow);
        CopyVariableValues(row, newRow, fieldMap, source, target, nullptr);
        const int newId = newRow.GetKey();
        if (!WriteNewRow(*target, TOPIC_TEXTS, newRow, true, true)) {
            m_bCopyWriteFailed = true;
            break;
        }
        textMap.Set(textId, newId);
        added << newId;
        // The codings follow once every text is there (CopyCodingsFromFile).
        CopyTextMemos(textId, newId, codeMap, source, target, false, nullptr);
    }
    if (own && !added.isEmpty()) {
        if (targetGroupId != 0) {
            m_panes.NotifyObjectsAdded(TOPIC_TEXTS, added, TOPIC_TEXTGROUPS, targetGroupId);
            NotifyRowChanged(TOPIC_TEXTGROUPS, targetGroupId);
        } else {
            // Texts outside any group stand under group 0, as the trees know them.
            m_panes.NotifyObjectsAdded(TOPIC_TEXTS, added, TOPIC_TEXTGROUPS, 0);
        }
        NotifyRowChanged(TOPIC_TEXT_ROOT, 0);
    }
    return true;
}

int CTalDoc::CountTextCodingsOfCode(int codeId, int textId, CTopicStore *store)
{
    const CTopicStore &from = store ? *store : m_store;
    return CodingsPerCode(from, textId).value(codeId);
}

bool CTalDoc::IsNewTextMemo(int textId, int position, const QString &title, CTopicStore *store)
{
    CTopicStore &from = store ? *store : m_store;
    RowCursor row;
    for (int memoId : LinkedKeys(from, TOPIC_MEMOS, TOPIC_TEXTS, textId)) {
        if (!from.ReadRow(TOPIC_MEMOS, memoId, row, false))
            continue;
        if (row.GetInt(MEMO_FIELD_POS) == position && IsSameText(row.GetText(MEMO_FIELD_TITLE), title))
            return false;
    }
    return true;
}
