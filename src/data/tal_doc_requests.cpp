// The document's answers to the requests windows send their notify owner:
// rows, field definitions and values, display data, field changes, sort
// comparisons and setup values, and the small queries of the commands.

#include "data/tal_doc.h"

#include "data/coding_fields.h"
#include "data/coding_snapshot.h"
#include "data/data_engine.h"
#include "data/field_requests.h"
#include "data/object_color.h"
#include "data/object_fields.h"
#include "data/object_rows.h"
#include "data/variable_list.h"
#include "platform/locale_text.h"
#include "platform/text_utils.h"
#include "platform/ui_strings.h"

#include <QHash>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>
#include <functional>

namespace
{

// State bit of texts that may not be edited.
constexpr int TEXT_STATE_LOCKED = 0x80;

// Fields of the dictionary words (topic 19).
constexpr int DICT_WORD_FIELD_CATEGORY = 1;
constexpr int DICT_WORD_FIELD_TEXT = 3;
// Also serves as the icon number of a category: GetObjectInfo hands the stored value on without
// mapping it.
constexpr int CATEGORY_FIELD_TYPE = 1;

// Both ends are allowed: SetObjectFieldText takes 0 and 100 and refuses -1 and 101.
constexpr int WEIGHT_MIN = 0;
constexpr int WEIGHT_MAX = 100;

// Sum of one integer field over the rows of a topic, or over the rows whose
// link field holds a value.
int SumField(const CTopicStore &store, int topicId, int fieldId)
{
    // The scanner numbers its columns by their place in the list given here, so the field is
    // column 0. A topic without rows gives 0.
    CRowScanner rows(store, topicId, {fieldId});
    int sum = 0;
    for (int r = 0; r < rows.GetRowCount(); ++r)
        sum += rows.Get(r, 0);
    return sum;
}

// Column 1, the link field, only filters; column 0 is what gets added up.
int SumFieldWhere(const CTopicStore &store, int topicId, int fieldId, int linkFieldId,
                  int linkValue)
{
    CRowScanner rows(store, topicId, {fieldId, linkFieldId});
    int sum = 0;
    for (int r = 0; r < rows.GetRowCount(); ++r)
        if (rows.Get(r, 1) == linkValue)
            sum += rows.Get(r, 0);
    return sum;
}

// Codes counters of the members of set links: every link row (optionally of
// one set only) adds the counter of the object it points at.
int SumOfLinkedCounts(const CTopicStore &store, int linkTopic, int memberTopic,
                      int memberCountField, int setId)
{
    // The counters go into a hash first, so that each link costs one lookup instead of a row read.
    QHash<int, int> counts;
    {
        // The block ends the scan of the members before the scan of the links begins; only the
        // hash outlives it.
        CRowScanner members(store, memberTopic, {memberCountField});
        counts.reserve(members.GetRowCount());
        for (int r = 0; r < members.GetRowCount(); ++r)
            counts.insert(members.GetKey(r), members.Get(r, 0));
    }
    CRowScanner links(store, linkTopic, {SETLINK_FIELD_SET, SETLINK_FIELD_MEMBER});
    int sum = 0;
    // A set id of 0 takes the links of every set. An object linked twice is added twice: a text
    // with 5 codings in two sets gives 10. A link to a member that has no row adds 0, the default
    // of the hash lookup.
    for (int r = 0; r < links.GetRowCount(); ++r)
        if (setId == 0 || links.Get(r, 0) == setId)
            sum += counts.value(links.Get(r, 1));
    return sum;
}

// The first dictionary category (key order) whose name matches without
// regard to case, other than `except`; 0 when none.
int FindCategoryNamed(CTopicStore &store, const QString &name, int except)
{
    CIdArray keys;
    store.ListKeys(TOPIC_DICT_CATEGORIES, keys);
    // The order of the listed keys is not relied on; sorting them makes the lowest matching key
    // the answer whenever several names match.
    std::sort(keys.begin(), keys.end());
    RowCursor row;
    for (int key : std::as_const(keys)) {
        // Passing over `except` lets a category keep its own name or change only its case. A key
        // whose row cannot be read is no match.
        if (key == except || !store.ReadRow(TOPIC_DICT_CATEGORIES, key, row, false))
            continue;
        if (EqualIgnoringCase(row.GetText(CATEGORY_FIELD_NAME), name))
            return key;
    }
    return 0;
}

// A dictionary word of the category with exactly this text, other than `except`.
int FindWordInCategory(CTopicStore &store, int category, const QString &word, int except)
{
    CIdArray keys;
    store.GetKeysByLink(TOPIC_DICT_WORDS, TOPIC_DICT_CATEGORIES, category, keys);
    RowCursor row;
    // Unlike category names, words are compared exactly, so "Tree" and "tree" can stand side by
    // side in one category. The keys are not sorted, so with several matches any one of them may
    // be returned; the caller here only tests for 0.
    for (int key : std::as_const(keys)) {
        if (key != except && store.ReadRow(TOPIC_DICT_WORDS, key, row, false) &&
            row.GetText(DICT_WORD_FIELD_TEXT) == word)
            return key;
    }
    return 0;
}

// Being open picks the pair of icons and activation picks one of the pair. With 7, 6, 5, 4 an open
// active text gets 7, an open one 6, a closed active one 5 and any other 4. Without showActivation
// the active bit is ignored, leaving 6 or 4.
int TextIcon(int state, bool showActivation, int openActive, int open, int active, int plain)
{
    const bool activated = showActivation && (state & ROW_STATE_ACTIVE);
    if (state & TEXT_STATE_OPEN)
        return activated ? openActive : open;
    return activated ? active : plain;
}

} // namespace

// The return value says that the request was recognised, not that it succeeded; success is
// reported in the request's own answered, found, done or result. The code selects the expected
// class and the dynamic_cast confirms it. A code with an object of another class therefore falls
// out of the switch and returns false, like an unknown code.
bool CTalDoc::AnswerRequest(PaneRequest &request)
{
    switch (request.code) {
    case NTF_GET_ROW:
        if (auto *r = dynamic_cast<RowRequest *>(&request))
            return OnRequestReadRow(*r);
        break;
    case NTF_GET_STORED_BLOBS:
        if (auto *r = dynamic_cast<StoredBlobsRequest *>(&request)) {
            r->answered = m_store.ReadStoredBlobs(r->topic, r->fieldId, r->keys, r->bytes);
            return true;
        }
        break;
    case NTF_GET_FIELD_DEF:
        if (auto *r = dynamic_cast<FieldDefRequest *>(&request))
            return OnRequestFieldDef(*r);
        break;
    case NTF_GET_OBJECT_INFO:
        if (auto *r = dynamic_cast<ObjectInfoRequest *>(&request)) {
            // One request class serves both directions. GetObjectInfo fills in answered itself,
            // while for a change the outcome of SetObjectInfo is stored here.
            if (r->read)
                return GetObjectInfo(*r);
            r->answered = SetObjectInfo(*r);
            return true;
        }
        break;
    case NTF_COMPARE_ROWS:
        if (auto *r = dynamic_cast<RowCompareRequest *>(&request))
            return OnRequestCompareRows(*r);
        break;
    case NTF_SORT_ROWS:
        if (auto *r = dynamic_cast<RowSortRequest *>(&request))
            return OnRequestSortRows(*r);
        break;
    case NTF_SET_FIELD_TEXT:
        if (auto *r = dynamic_cast<FieldTextRequest *>(&request))
            return SetObjectFieldText(*r);
        break;
    case NTF_GET_FIELD_VALUES:
        if (auto *r = dynamic_cast<FieldValuesRequest *>(&request))
            return OnRequestFieldValues(*r);
        break;
    case NTF_GET_FIELD_IDS:
        if (auto *r = dynamic_cast<FieldListRequest *>(&request))
            return OnRequestFieldIds(*r);
        break;
    case NTF_GET_FIELD_NAMES:
        if (auto *r = dynamic_cast<FieldListRequest *>(&request))
            return OnRequestFieldNames(*r);
        break;
    case NTF_RENAME_FIELD:
        if (auto *r = dynamic_cast<FieldRenameRequest *>(&request))
            return OnRequestRenameField(*r);
        break;
    case NTF_ADD_FIELD:
        if (auto *r = dynamic_cast<FieldAddRequest *>(&request))
            return OnRequestAddField(*r);
        break;
    case NTF_DELETE_FIELD:
        if (auto *r = dynamic_cast<FieldDeleteRequest *>(&request))
            return OnRequestDeleteField(*r);
        break;
    case NTF_SET_FIELD_TYPE:
        if (auto *r = dynamic_cast<FieldTypeRequest *>(&request))
            return OnRequestSetFieldType(*r);
        break;
    case NTF_READ_SETUP_VALUE:
    case NTF_WRITE_SETUP_VALUE:
    case NTF_DELETE_SETUP_VALUE:
        // Three codes share one request class, so the code has to be looked at again to choose
        // between reading, writing and deleting.
        if (auto *r = dynamic_cast<SetupValueRequest *>(&request)) {
            if (request.code == NTF_READ_SETUP_VALUE)
                r->result = GetSetupValue(r->key, r->value);
            else if (request.code == NTF_WRITE_SETUP_VALUE)
                r->result = SetSetupValue(r->key, r->value);
            else
                r->result = DeleteSetupKey(r->key);
            return true;
        }
        break;
    case NTF_OBJECT_CHANGED:
        if (auto *r = dynamic_cast<ObjectRefRequest *>(&request)) {
            // The memo window writes a memo's codes with its words: the memo
            // may belong to other codes now.
            if (r->topic == TOPIC_MEMOS)
                NotifyObjectMoved(r->topic, r->id);
            else
                NotifyRowChanged(r->topic, r->id);
            r->result = true;
            return true;
        }
        break;
    case NTF_DELETE_OBJECT:
        if (auto *r = dynamic_cast<ObjectRefRequest *>(&request)) {
            r->result = DeleteObject(r->topic, r->id);
            return true;
        }
        break;
    default:
        break;
    }
    return false;
}

bool CTalDoc::OnRequestReadRow(RowRequest &request)
{
    // The row is read straight into the requester's cursor. Without a cursor the store is not
    // asked and answered becomes false.
    request.answered = request.cursor && m_store.ReadRow(request.topic, request.key,
                                                         *request.cursor, request.loadBlobs);
    return true;
}

bool CTalDoc::OnRequestFieldDef(FieldDefRequest &request)
{
    request.found = m_store.GetFieldDef(request.topic, request.fieldId, request.definition);
    return true;
}

// Fills in only what the bits ask for. Fields that do not depend on the kind of object come first,
// then the switch reads the object's row and overrides them by topic. A row that cannot be read
// sets answered to false, but the method still returns true, and fields filled before that point
// keep their values.
bool CTalDoc::GetObjectInfo(ObjectInfoRequest &request)
{
    const int bits = request.bits;
    const int id = request.id;
    request.answered = true;

    // Colour index, count and memo start at 0, so a topic that has none of its own, such as the
    // set root with its memo, does not return what the requester left there. State and icon have
    // no such default: for a topic that does not set them, the request keeps the values it came
    // with.
    if (bits & OIR_COLOR_INDEX)
        request.colorIndex = 0;
    if (bits & OIR_NAME)
        m_store.AppendRowText(request.topic, id, false, request.name);
    if (bits & OIR_FULL_NAME)
        m_store.AppendRowText(request.topic, id, true, request.name);
    if (bits & OIR_ANNOTATION)
        request.annotation = m_store.GetRowAnnotation(request.topic, id);
    if (bits & OIR_COUNT)
        request.count = 0;
    if (bits & OIR_MEMO)
        request.memoId = 0;

    // The small helpers below each test their own bit, so the cases of the switch can list what an
    // object has without asking what was requested.
    auto setState = [&](int state) {
        if (bits & OIR_STATE)
            request.state = state;
    };
    auto setIcon = [&](int icon) {
        if (bits & OIR_ICON)
            request.icon = icon;
    };
    // The count comes as a function and not as a number, because several of the counts scan whole
    // tables. Nothing is scanned unless the count was asked for.
    auto setCount = [&](const std::function<int()> &count) {
        if (bits & OIR_COUNT)
            request.count = count();
    };
    auto setMemo = [&](int memo) {
        if (bits & OIR_MEMO)
            request.memoId = memo;
    };
    auto setColor = [&](int stored) {
        if (bits & OIR_COLOR)
            request.color = ColorFromStored(stored);
    };
    // The caption is added behind the text already in the name, once even if both name bits are
    // set, and the whole is cut to OIR_MAX_NAME characters. The annotation is replaced instead.
    auto setRootCaption = [&](const QString &caption) {
        if (bits & (OIR_NAME | OIR_FULL_NAME))
            request.name = (request.name + caption).left(OIR_MAX_NAME);
        if (bits & OIR_ANNOTATION)
            request.annotation = caption;
    };

    RowCursor row;
    const bool showActivation = request.activationLook != 0;
    switch (request.topic) {
    case TOPIC_TEXT_ROOT:
        setState(1);
        setIcon(0);
        setCount([this] { return CountAllTextCodings(); });
        setMemo(m_nProjectMemoId);
        setRootCaption(UiString(57350));
        break;
    case TOPIC_TEXTGROUPS:
    case TOPIC_TEXTSETS:
    case TOPIC_WORDSETS:
        // The row is read whichever bits are set, so even a request for the name alone reports a
        // missing group or set through answered.
        if (!m_store.ReadRow(request.topic, id, row, false)) {
            request.answered = false;
            break;
        }
        setState(row.GetInt(GROUP_FIELD_STATE));
        setIcon(request.topic == TOPIC_TEXTGROUPS ? 2 : request.topic == TOPIC_TEXTSETS ? 3 : 15);
        // Groups add up their texts by the group field, while both kinds of sets go through their
        // link tables. This runs inside setCount, before request or id can change.
        setCount([&] {
            if (request.topic == TOPIC_TEXTGROUPS)
                return CountGroupCodings(id);
            return request.topic == TOPIC_TEXTSETS ? CountSetCodings(id) : CountCodesetCodings(id);
        });
        setMemo(row.GetInt(GROUP_FIELD_MEMO_ID));
        break;
    case TOPIC_SET_ROOT:
        setState(1);
        setIcon(1);
        setCount([this] { return CountAllSetCodings(); });
        setRootCaption(UiString(57665));
        break;
    case TOPIC_TEXTS:
        // The blobs of the row are loaded only when the rich text is wanted; listing texts with
        // their icons and counts stays cheap.
        if (!m_store.ReadRow(TOPIC_TEXTS, id, row, (bits & OIR_RTF) != 0)) {
            request.answered = false;
            break;
        }
        // For a text, a request for rich text ends here: state, icon, memo and colour are not
        // filled in, and the count keeps its 0. A coding, further down, can return rich text and
        // comment in one request.
        if (bits & OIR_RTF) {
            // The requester owns the bytes from now on.
            request.richText = GetRowBlob(row, TEXT_FIELD_TEXT);
            break;
        }
        setState(row.GetInt(TEXT_FIELD_STATE));
        setIcon(TextIcon(row.GetInt(TEXT_FIELD_STATE), showActivation, 7, 6, 5, 4));
        setCount([&] { return row.GetInt(TEXT_FIELD_CODES); });
        setMemo(row.GetInt(TEXT_FIELD_MEMO_ID));
        setColor(row.GetInt(TEXT_FIELD_TYPE));
        break;
    case TOPIC_TEXTLINKS: {
        // A link in a set shows the state, count, memo and colour of the text it points at; only
        // the icons, 8 to 11 instead of 4 to 7, tell the two apart. A link whose text cannot be
        // read is unanswered.
        const int text = m_store.GetLinkedKey(TOPIC_TEXTLINKS, id, TOPIC_TEXTS);
        if (!m_store.ReadRow(TOPIC_TEXTS, text, row, false)) {
            request.answered = false;
            break;
        }
        setState(row.GetInt(TEXT_FIELD_STATE));
        setIcon(TextIcon(row.GetInt(TEXT_FIELD_STATE), showActivation, 11, 10, 9, 8));
        setCount([&] { return row.GetInt(TEXT_FIELD_CODES); });
        setMemo(row.GetInt(TEXT_FIELD_MEMO_ID));
        setColor(row.GetInt(TEXT_FIELD_TYPE));
        break;
    }
    case TOPIC_CODE_ROOT:
        setState(1);
        setIcon(12);
        setCount([this] { return CountAllTextCodings(); });
        setRootCaption(UiString(57668));
        break;
    case TOPIC_CODEWORDS:
    case TOPIC_WORDLINKS: {
        // From here on a code and a link to a code are handled alike, by the row of the code
        // itself. Only the icon and the colour index still depend on which of them was asked for.
        const int code = request.topic == TOPIC_CODEWORDS
                             ? id
                             : m_store.GetLinkedKey(TOPIC_WORDLINKS, id, TOPIC_CODEWORDS);
        if (!m_store.ReadRow(TOPIC_CODEWORDS, code, row, false)) {
            request.answered = false;
            break;
        }
        const int state = row.GetInt(CODE_FIELD_STATE);
        const bool activated = showActivation && (state & ROW_STATE_ACTIVE);
        setState(state);
        if (request.topic == TOPIC_CODEWORDS)
            setIcon(activated ? 14 : 13);
        else
            setIcon(activated ? 17 : 16);
        setCount([&] { return row.GetInt(CODE_FIELD_CODES); });
        setMemo(row.GetInt(CODE_FIELD_MEMO_ID));
        setColor(row.GetInt(CODE_FIELD_TYPE));
        // Replaces the 0 set at the start, with the stored number and not a converted colour. A
        // link to a code keeps the 0.
        if ((bits & OIR_COLOR_INDEX) && request.topic == TOPIC_CODEWORDS)
            request.colorIndex = row.GetInt(CODE_FIELD_TYPE);
        break;
    }
    case TOPIC_CODINGS:
        if (!m_store.ReadRow(TOPIC_CODINGS, id, row, (bits & OIR_RTF) != 0)) {
            request.answered = false;
            break;
        }
        // The blob was loaded by the read above only because the same bit was set; the two tests
        // have to stay in step.
        if (bits & OIR_RTF)
            request.richText = GetRowBlob(row, CodingField::RTF);
        if (bits & OIR_COMMENT)
            request.comment = row.GetText(CodingField::COMMENT);
        // A coding without a code renders as a bare line break and its weight.
        if ((bits & OIR_ANNOTATION) && request.annotation.startsWith(u'\n'))
            request.annotation.clear();
        break;
    case TOPIC_MEMOS:
        if (!m_store.ReadRow(TOPIC_MEMOS, id, row, false)) {
            request.answered = false;
            break;
        }
        // The memo's type number is the icon number, with no mapping between them. Neither state
        // nor count is set here, so the count stays 0.
        setIcon(row.GetInt(MEMO_FIELD_TYPE));
        break;
    case 13: // a paragraph of the open text
        if (bits & OIR_ANNOTATION)
            request.annotation = QStringLiteral("§ %1").arg(id);
        break;
    case TOPIC_DICT_CATEGORIES:
        // Id 0 is the root of the dictionary and has no row. It has to be caught before the read,
        // which would otherwise mark it as unanswered. Only its name is given.
        if (id == 0) {
            if (bits & (OIR_NAME | OIR_FULL_NAME))
                request.name = (request.name + UiString(101038)).left(OIR_MAX_NAME);
            break;
        }
        if (!m_store.ReadRow(TOPIC_DICT_CATEGORIES, id, row, false)) {
            request.answered = false;
            break;
        }
        setState(row.GetInt(CATEGORY_FIELD_STATE));
        setIcon(row.GetInt(CATEGORY_FIELD_TYPE));
        break;
    case TOPIC_CODESET_ROOT:
        setState(1);
        setIcon(1);
        setCount([this] { return CountAllCodesetCodings(); });
        setRootCaption(UiString(57665));
        break;
    default:
        break;
    }
    return true;
}

// Two rows that cannot be compared, because the field, a row or a cell is missing, count as equal:
// done is true and result stays 0. The two cursors are members of the document and are reused by
// each comparison, so a call overwrites the rows of the call before.
bool CTalDoc::OnRequestCompareRows(RowCompareRequest &request)
{
    request.result = 0;
    request.done = true;
    const CTopic *topic = m_store.GetTopic(request.topic);
    const FieldDef *def = topic ? topic->FindField(request.fieldId) : nullptr;
    if (!def || !m_store.ReadRow(request.topic, request.firstId, m_compareFirst, false) ||
        !m_store.ReadRow(request.topic, request.secondId, m_compareSecond, false))
        return true;
    FieldCell first, second;
    if (!m_compareFirst.GetField(request.fieldId, first) ||
        !m_compareSecond.GetField(request.fieldId, second))
        return true;
    // A link field is ordered by the full text of the row it points at, since the key says nothing
    // to the user: key 9 named "Alpha" comes before key 2 named "beta". OnRequestSortRows must use
    // the same rule to give the same order.
    if (def->m_parentTopic != 0) {
        const QString a = m_store.GetRowText(def->m_parentTopic, first.GetInt(), true);
        const QString b = m_store.GetRowText(def->m_parentTopic, second.GetInt(), true);
        request.result = a.compare(b, Qt::CaseInsensitive);
    } else {
        request.result = first.Compare(second);
    }
    return true;
}

namespace
{

// Ranks of distinct values under a strict weak order: equal values share a
// rank, so a sort by rank gives the order of the comparison itself.
template <typename T, typename Less>
std::vector<int> RankValues(const std::vector<T> &values, Less less)
{
    // The indexes are sorted and the values stay in place, so that each rank can be written back
    // to the slot of its value. For 5, 2, 5 the sorted indexes begin with 1, and the ranks become
    // 1, 0, 1.
    std::vector<int> order(values.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = int(i);
    std::sort(order.begin(), order.end(),
              [&](int a, int b) { return less(values[size_t(a)], values[size_t(b)]); });
    std::vector<int> ranks(values.size());
    int rank = 0;
    for (size_t i = 0; i < order.size(); ++i) {
        // The values are already in order here, so a neighbour that is not less is equal and keeps
        // the rank. The order in which the sort left equal values therefore does not matter.
        if (i > 0 && less(values[size_t(order[i - 1])], values[size_t(order[i])]))
            ++rank;
        ranks[size_t(order[i])] = rank;
    }
    return ranks;
}

// Orders items of (value digits in the high half, position in the low half)
// by the high half alone with a stable radix sort: equal values keep their
// positions' order. Byte digits that all items share are skipped.
void RadixSortByHighHalf(std::vector<std::uint64_t> &items)
{
    std::vector<std::uint64_t> buffer(items.size());
    // Four passes, one for each byte of the high half, from the lowest byte to the highest. Each
    // pass keeps the order of equal digits, so the work of the earlier passes survives. The low
    // half is never compared and must already rise with the position.
    for (int shift = 32; shift < 64; shift += 8) {
        // A digit is counted one slot higher than its value, so that the running sum leaves the
        // start of digit d in count[d]. For the digits 1, 0, 1 the slots 1 and 2 hold 1 and 2,
        // then 1 and 3: digit 0 starts at 0 and digit 1 at 1.
        size_t count[257] = {};
        for (std::uint64_t item : items)
            ++count[((item >> shift) & 0xFF) + 1];
        // A slot equal to the number of items means that they all share that digit. The test has
        // to come before the running sum, after which the last slot always equals the total. An
        // empty list leaves here too, as all slots are 0.
        if (std::find(std::begin(count) + 1, std::end(count), items.size()) != std::end(count))
            continue; // one digit for all
        for (int d = 1; d <= 256; ++d)
            count[d] += count[d - 1];
        // Going forward and raising the start after each item is what keeps equal digits in their
        // order.
        for (std::uint64_t item : items)
            buffer[count[(item >> shift) & 0xFF]++] = item;
        // The next pass reads from items again, so each pass that moved something must hand its
        // result back. A skipped pass leaves items as it was.
        items.swap(buffer);
    }
}

// Integer and yes/no columns, in the comparison's order and stable, with the
// keys without a row last in their order. Each value is read once: a long
// list in one pass over the table in row order into a slot per key (no key
// lookup, memory read front to back), a short one by lookup. Values are
// mapped to unsigned numbers in the wanted order (descending reverses their
// bits); a narrow range is then placed by counting, a wide one by radix.
void SortKeysByIntegers(const CTopic &topic, const FieldDef &def, bool ascending,
                        QList<std::uint32_t> &keys)
{
    const size_t n = size_t(keys.size());
    const bool isBool = def.m_type == FIELD_TYPE_BOOL;
    auto orderOf = [&def, isBool, ascending](const unsigned char *row) {
        std::int32_t value = 0;
        // The cell is copied bytewise, as its offset in the row need not suit an aligned 32-bit
        // read.
        std::memcpy(&value, row + def.m_offset, sizeof value);
        // Any nonzero cell means yes, so 1 and 5 must become the same value or they would sort
        // apart.
        if (isBool)
            value = value != 0;
        // Flipping the top bit makes signed order into unsigned order: -1, 0 and 1 become
        // 0x7FFFFFFF, 0x80000000 and 0x80000001. Descending uses the complement, which turns 1, 0,
        // -1 into -2, -1, 0. Unlike a minus sign, it cannot overflow on the smallest integer.
        return std::uint32_t(ascending ? value : ~value) ^ 0x80000000u;
    };
    // The limits start crossed, so that low stays above high if no row is found; the choice of
    // method below relies on that.
    std::uint32_t low = std::numeric_limits<std::uint32_t>::max();
    std::uint32_t high = 0;
    const int largest = topic.GetLargestKey();
    constexpr size_t SHORT_LIST = 4096;
    // One pass over the table pays off only for a long list whose keys are not spread too far.
    // 5000 keys take this way up to a largest key of 40000 and not at 40001. The factor also
    // bounds the slot arrays at about eight entries per listed key.
    const bool dense = n >= SHORT_LIST && largest > 0 && size_t(largest) <= 8 * n;
    std::vector<std::uint32_t> orders; // by key (dense) or by position
    std::vector<char> present;
    if (dense) {
        orders.assign(size_t(largest) + 1, 0);
        present.assign(size_t(largest) + 1, 0);
        // This visits every row of the topic, listed or not, so low and high may span more than
        // the list needs. That can change which method is chosen below, but not the resulting
        // order.
        topic.ForEachRow([&](int key, const unsigned char *row) {
            // The arrays have slots for 0 to largest only, so a key outside that range must not be
            // stored.
            if (key <= 0 || key > largest)
                return;
            const std::uint32_t order = orderOf(row);
            orders[size_t(key)] = order;
            present[size_t(key)] = 1;
            low = std::min(low, order);
            high = std::max(high, order);
        });
    } else {
        orders.assign(n, 0);
        present.assign(n, 0);
        // Here the arrays are indexed by position in the list, not by key; lookup hides the
        // difference from the rest of the function.
        for (size_t i = 0; i < n; ++i) {
            if (const unsigned char *row = topic.PeekRow(int(keys[qsizetype(i)]))) {
                const std::uint32_t order = orderOf(row);
                orders[i] = order;
                present[i] = 1;
                low = std::min(low, order);
                high = std::max(high, order);
            }
        }
    }
    // Returns false for a key without a row and then leaves order alone. Callers must use order
    // only after true.
    auto lookup = [&](size_t i, std::uint32_t &order) {
        size_t at = i;
        if (dense) {
            const std::uint32_t key = keys[qsizetype(i)];
            // Keys come from the requester and may name no row at all; without this test they
            // could index past the slot array.
            if (key == 0 || key > std::uint32_t(largest))
                return false;
            at = key;
        }
        if (!present[at])
            return false;
        order = orders[at];
        return true;
    };

    QList<std::uint32_t> sorted;
    sorted.resize(qsizetype(n));
    std::uint32_t order = 0;
    // Counting needs one slot per possible value, so the range may reach twice the number of keys
    // or 65536, whichever is larger. With 100 keys, a span of 65536 is still counted and 65537
    // goes to the radix sort. If no row was found, low is above high and the other branch puts all
    // keys among the unknown ones.
    if (low <= high && size_t(high - low) <= std::max<size_t>(2 * n, 65536)) {
        // The two extra entries cover both ends of the range and the shift by one: as in the radix
        // sort, a value is counted one slot above its own, and the sum then gives its first place.
        std::vector<std::uint32_t> start(size_t(high - low) + 2, 0);
        size_t stored = 0;
        for (size_t i = 0; i < n; ++i) {
            if (lookup(i, order)) {
                ++start[order - low + 1];
                ++stored;
            }
        }
        for (size_t v = 1; v < start.size(); ++v)
            start[v] += start[v - 1];
        // The keys without a row fill the places behind those that have one. With 5 keys of which
        // 3 have rows, they go to places 3 and 4.
        size_t unknownAt = stored;
        for (size_t i = 0; i < n; ++i) {
            const std::uint32_t key = keys[qsizetype(i)];
            // The second run goes through the list in its old order and moves each start up by
            // one, so equal values and unknown keys both keep their order.
            sorted[qsizetype(lookup(i, order) ? start[order - low]++ : unknownAt++)] = key;
        }
    } else {
        std::vector<std::uint64_t> items;
        items.reserve(n);
        std::vector<std::uint32_t> unknown;
        for (size_t i = 0; i < n; ++i) {
            if (lookup(i, order))
                items.push_back((std::uint64_t(order) << 32) | std::uint64_t(i));
            else
                unknown.push_back(keys[qsizetype(i)]);
        }
        RadixSortByHighHalf(items);
        std::uint32_t *out = sorted.data();
        for (std::uint64_t item : items)
            *out++ = keys[qsizetype(item & 0xFFFFFFFFu)];
        for (std::uint32_t key : unknown)
            *out++ = key;
    }
    // The result replaces the list only now, because lookup and the copying above still read the
    // old one.
    keys.swap(sorted);
}

} // namespace

// Sorts the requester's list of keys in place, by the order that OnRequestCompareRows gives for
// two rows, but reads each value only once. Plain integer and yes/no fields go to
// SortKeysByIntegers; the others are reduced to ranks and sorted by those. An unknown field or a
// list of fewer than two keys leaves the list as it is, with done still true.
bool CTalDoc::OnRequestSortRows(RowSortRequest &request)
{
    request.done = true;
    if (!request.keys)
        return true;
    QList<std::uint32_t> &keys = *request.keys;
    const CTopic *topic = m_store.GetTopic(request.topic);
    const FieldDef *def = topic ? topic->FindField(request.fieldId) : nullptr;
    if (!def || keys.size() < 2)
        return true;
    // Link fields are kept out even though they hold integers, since they sort by the text of the
    // linked row and not by its key.
    if (def->m_parentTopic == 0 && def->m_size > 0 &&
        (def->m_type == FIELD_TYPE_INT || def->m_type == FIELD_TYPE_BOOL)) {
        SortKeysByIntegers(*topic, *def, request.ascending, keys);
        return true;
    }

    // One value per key: an integer rank, or -1 for a key without a value.
    const size_t n = size_t(keys.size());
    std::vector<qint64> rank(n, 0);
    std::vector<char> known(n, 0);
    const bool link = def->m_parentTopic != 0;
    const int type = def->m_type;
    // Texts and link names are ranked once per distinct value.
    QHash<QString, int> textSlot;
    QHash<int, int> linkSlot;
    std::vector<QString> texts;
    std::vector<double> numbers;
    // Index of the key's value in texts or numbers. It stays -1 for a key without a value, so it
    // may be used only where known is set.
    std::vector<int> slot(n, -1);
    // The cells are read in place: no row is copied.
    // Visiting the keys in ascending order keeps the key index and the row
    // table in cache; a list sorted before comes in a scattered key order.
    std::vector<std::pair<std::uint32_t, int>> visit(n);
    for (size_t i = 0; i < n; ++i)
        visit[i] = {keys[qsizetype(i)], int(i)};
    std::sort(visit.begin(), visit.end());
    FieldCell cell;
    // Only the field definition part of the cell is copied, once; in the loop just the pointer
    // moves from row to row.
    static_cast<FieldDef &>(cell) = *def;
    for (const auto &[key, position] : visit) {
        const size_t i = size_t(position);
        const unsigned char *stored = topic->PeekRow(int(key));
        // The key stays unknown and ends up behind the sorted ones, whichever direction was asked
        // for.
        if (!stored || def->m_size <= 0)
            continue;
        // The cast only satisfies the type of the cell's pointer; the loop reads through it and
        // writes nothing to the stored row.
        cell.m_cell = const_cast<unsigned char *>(stored) + def->m_offset;
        if (link) {
            const int parent = cell.GetInt();
            // The text of a linked row is fetched once per distinct key: a thousand rows that
            // point at three parents cost three calls of GetRowText.
            auto it = linkSlot.constFind(parent);
            if (it == linkSlot.constEnd()) {
                // The slot is the size of texts before the text is added, which is the index it is
                // about to get. Swapping the two lines would make every slot one too high.
                it = linkSlot.insert(parent, int(texts.size()));
                texts.push_back(m_store.GetRowText(def->m_parentTopic, parent, true));
            }
            slot[i] = *it;
            known[i] = 1;
            continue;
        }
        switch (type) {
        case FIELD_TYPE_INT:
            rank[i] = cell.GetInt();
            known[i] = 1;
            break;
        case FIELD_TYPE_BOOL:
            rank[i] = cell.GetInt() != 0 ? 1 : 0;
            known[i] = 1;
            break;
        case FIELD_TYPE_TEXT:
        case FIELD_TYPE_LONGTEXT: {
            const QString text = cell.GetText();
            // Slots are shared by identical texts only. "Abc" and "abc" get two slots here, and
            // the ranking decides later whether they are equal.
            auto it = textSlot.constFind(text);
            if (it == textSlot.constEnd()) {
                it = textSlot.insert(text, int(texts.size()));
                texts.push_back(text);
            }
            slot[i] = *it;
            known[i] = 1;
            break;
        }
        case FIELD_TYPE_DOUBLE:
            // Numbers are not checked for duplicates; RankValues gives equal ones the same rank
            // anyway.
            slot[i] = int(numbers.size());
            numbers.push_back(cell.GetDouble());
            known[i] = 1;
            break;
        case FIELD_TYPE_DATE: {
            const OleDateTime date = cell.GetDate();
            if (!date.IsValid())
                break; // an invalid date has no place in the order
            slot[i] = int(numbers.size());
            // An OLE date keeps its time as a fraction without sign, so before the epoch the raw
            // number does not rise with time: -1.25 is 06:00 and -1.75 is 18:00 of the same day.
            // The converted value is therefore what gets ranked.
            numbers.push_back(OleDateToLinear(date.m_date));
            known[i] = 1;
            break;
        }
        default:
            break;
        }
    }
    if (link) {
        // This is the comparison OnRequestCompareRows uses for link fields; the two have to change
        // together.
        const std::vector<int> r = RankValues(texts, [](const QString &a, const QString &b) {
            return a.compare(b, Qt::CaseInsensitive) < 0;
        });
        for (size_t i = 0; i < n; ++i)
            if (known[i])
                rank[i] = r[size_t(slot[i])];
    } else if (type == FIELD_TYPE_TEXT || type == FIELD_TYPE_LONGTEXT) {
        // Empty texts get the highest rank. They are still known values, so a descending sort,
        // which negates the ranks, puts them first, while keys without a row stay at the end.
        const std::vector<int> r = RankValues(texts, [](const QString &a, const QString &b) {
            if (a.isEmpty() != b.isEmpty())
                return b.isEmpty(); // empty texts sort last
            return CollateNoCase(a, b) < 0;
        });
        for (size_t i = 0; i < n; ++i)
            if (known[i])
                rank[i] = r[size_t(slot[i])];
    } else if (type == FIELD_TYPE_DOUBLE || type == FIELD_TYPE_DATE) {
        const std::vector<int> r =
            RankValues(numbers, [](double a, double b) { return a < b; });
        for (size_t i = 0; i < n; ++i)
            if (known[i])
                rank[i] = r[size_t(slot[i])];
    } else if (type != FIELD_TYPE_INT && type != FIELD_TYPE_BOOL) {
        return true; // no order for this type: the list stays as it is
    }

    // Sorting by (value, old position) is the stable sort of the comparison;
    // descending negates the value, never the position.
    struct Item {
        qint64 value;
        int position;
    };
    std::vector<Item> items;
    items.reserve(n);
    std::vector<int> unknown;
    for (size_t i = 0; i < n; ++i) {
        // For the ranks 2, 0, 2 a descending sort gets the values -2, 0, -2 and so the positions
        // 0, 2, 1: the two equal keys keep their order.
        if (known[i])
            items.push_back({request.ascending ? rank[i] : -rank[i], int(i)});
        else
            unknown.push_back(int(i));
    }
    // No two items share a position, so this order has no ties and the plain std::sort gives a
    // stable result.
    std::sort(items.begin(), items.end(), [](const Item &a, const Item &b) {
        return a.value != b.value ? a.value < b.value : a.position < b.position;
    });
    QList<std::uint32_t> sorted;
    sorted.reserve(qsizetype(n));
    for (const Item &item : items)
        sorted.append(keys[item.position]);
    for (int position : unknown)
        sorted.append(keys[position]);
    keys.swap(sorted);
    return true;
}

// Checks the rules that hold for single fields, then writes the text to the row. A refused value
// returns early with answered true, and result is then left as the requester set it.
bool CTalDoc::SetObjectFieldText(FieldTextRequest &request)
{
    request.answered = true;
    if (request.topic == TOPIC_CODINGS && request.fieldId == CodingField::WEIGHT) {
        // The definition exists only for its NormalizeText, which prepares the text as for an
        // integer field before the range is checked. toInt gives 0 for what is not a number, and 0
        // lies within the range.
        FieldDef def;
        def.m_type = FIELD_TYPE_INT;
        const int weight = def.NormalizeText(request.value).toInt();
        if (weight < WEIGHT_MIN || weight > WEIGHT_MAX)
            return true;
    }
    // The row's own id is excepted, so changing "Verbs" to "verbs" is not refused as a duplicate
    // of itself.
    if (request.topic == TOPIC_DICT_CATEGORIES && request.fieldId == CATEGORY_FIELD_NAME &&
        FindCategoryNamed(m_store, request.value, request.id) != 0)
        return true;
    // A word has to be unique only within its category, so the category is looked up first; the
    // same word may stand in another one.
    if (request.topic == TOPIC_DICT_WORDS && request.fieldId == DICT_WORD_FIELD_TEXT) {
        const int category =
            m_store.GetLinkedKey(TOPIC_DICT_WORDS, request.id, TOPIC_DICT_CATEGORIES);
        if (FindWordInCategory(m_store, category, request.value, request.id) != 0)
            return true;
    }
    RowCursor row;
    // The order matters: the text is set only on a row that was really read.
    request.result = m_store.ReadRow(request.topic, request.id, row, false) &&
                     row.SetFieldText(request.fieldId, request.value);
    return true;
}

bool CTalDoc::OnRequestFieldValues(FieldValuesRequest &request)
{
    request.result = m_store.GetDistinctValues(request.topic, request.fieldId, request.values);
    return true;
}

bool CTalDoc::OnRequestFieldIds(FieldListRequest &request)
{
    // Ids and names are asked for with the same request class, so the list that this question
    // needs may be null; result is then false.
    request.result = request.ids && m_store.GetFieldIds(request.topic, *request.ids, true);
    return true;
}

bool CTalDoc::OnRequestFieldNames(FieldListRequest &request)
{
    request.result = request.names && m_store.GetFieldNames(request.topic, *request.names);
    return true;
}

bool CTalDoc::OnRequestRenameField(FieldRenameRequest &request)
{
    request.result = m_store.RenameField(request.topic, request.fieldId, request.name);
    return true;
}

bool CTalDoc::OnRequestAddField(FieldAddRequest &request)
{
    // The store works on a copy. If it refuses the field, the requester's definition is unchanged;
    // if it accepts, the id is taken from the copy to fetch the stored definition.
    FieldDef def = request.definition;
    request.result = m_store.AddField(request.topic, def);
    if (!request.result)
        return true;
    // The stored definition, with its offset and size.
    m_store.GetFieldDef(request.topic, def.m_id, request.definition);
    // The fields of texts are also listed as variables in a table of their own. The row is made
    // from the stored definition, so this has to follow the call above.
    if (request.topic == TOPIC_TEXTS)
        AddVariableListRow(request.definition);
    return true;
}

// References to the field are cleared first, then the field is deleted, and its row in the
// variable list goes last. Unknown fields and fields without the user flag are refused with result
// false.
bool CTalDoc::OnRequestDeleteField(FieldDeleteRequest &request)
{
    request.result = false;
    FieldDef def;
    // Only the user's own fields may go: the schema's fields lay out the rows
    // every operation reads.
    if (!m_store.GetFieldDef(request.topic, request.fieldId, def) ||
        !(def.m_state & FIELD_STATE_USER))
        return true;
    // A code names its variable by field id. That id is set back to 0 before the field goes, or
    // the code would point at a field that no longer exists.
    if (request.topic == TOPIC_TEXTS && (def.m_state & FIELD_STATE_CODE_VARIABLE)) {
        // The matching keys are collected first, so that the scan of the codes is over before
        // their rows are written.
        CIdArray codes;
        {
            CRowScanner rows(m_store, TOPIC_CODEWORDS, {CODE_FIELD_VARIABLE});
            for (int r = 0; r < rows.GetRowCount(); ++r)
                if (rows.Get(r, 0) == request.fieldId)
                    codes.append(rows.GetKey(r));
        }
        RowCursor row;
        for (int code : std::as_const(codes)) {
            if (!m_store.ReadRow(TOPIC_CODEWORDS, code, row, false))
                continue;
            row.SetInt(CODE_FIELD_VARIABLE, 0);
            row.WriteRow(false, false);
        }
    }
    request.result = m_store.DeleteField(request.topic, request.fieldId);
    // The row in the variable list goes only if the field really went, so the list and the fields
    // of the texts do not drift apart.
    if (request.result && request.topic == TOPIC_TEXTS)
        RemoveVariableListRow(request.fieldId);
    return true;
}

bool CTalDoc::OnRequestSetFieldType(FieldTypeRequest &request)
{
    request.result = false;
    FieldDef def;
    // The schema's fields keep their types, as their cells are read by layout.
    if (!m_store.GetFieldDef(request.topic, request.fieldId, def) ||
        !(def.m_state & FIELD_STATE_USER))
        return true;
    request.result = m_store.SetFieldType(request.topic, request.fieldId, request.type);
    // Only fields of texts have a row in the variable list, and with an empty list there is
    // nothing to keep up to date. The result of the type change stands either way.
    if (!request.result || request.topic != TOPIC_TEXTS ||
        m_store.GetRowCount(TOPIC_VARIABLES) == 0)
        return true;
    RowCursor row;
    // Rows of the variable list have the field id as their key. The name of the type is stored
    // there as text, so it must be written again after a change.
    if (m_store.ReadRow(TOPIC_VARIABLES, request.fieldId, row, false)) {
        row.SetText(VARLIST_FIELD_TYPE_NAME, VariableTypeName(request.type));
        row.WriteRow(false, false);
    }
    return true;
}

// The setup methods pass their work to the engine. Without an engine they return false and leave
// the value or bytes of the caller untouched.
bool CTalDoc::GetSetupValue(const QString &key, QString &value)
{
    return m_pEngine && m_pEngine->GetSetupValue(key, value);
}

bool CTalDoc::SetSetupValue(const QString &key, const QString &value)
{
    return m_pEngine && m_pEngine->SetSetupValue(key, value);
}

bool CTalDoc::DeleteSetupKey(const QString &key)
{
    return m_pEngine && m_pEngine->DeleteSetup(key);
}

bool CTalDoc::GetSetupData(const QString &key, QByteArray &bytes)
{
    return m_pEngine && m_pEngine->GetSetupData(key, bytes);
}

bool CTalDoc::SetSetupData(const QString &key, QByteArray &bytes)
{
    return m_pEngine && m_pEngine->SetSetupData(key, bytes);
}

// Returns counters that the document holds, without reading a table. For codings the number
// retrieved stands in for an activated count; other topics give 0.
int CTalDoc::GetActivatedCount(int topic) const
{
    switch (topic) {
    case TOPIC_TEXTS:
        return m_nActivatedTexts;
    case TOPIC_CODEWORDS:
        return m_nActivatedCodes;
    case TOPIC_CODINGS:
        return m_nRetrievedCodings;
    default:
        return 0;
    }
}

bool CTalDoc::IsTextActivated(int textId, int &index)
{
    // The index is cleared first, so a missing text returns false with index 0. For an existing
    // text it is filled in even if the text is not activated.
    index = 0;
    RowCursor row;
    if (!m_store.ReadRow(TOPIC_TEXTS, textId, row, false))
        return false;
    index = row.GetInt(TEXT_FIELD_INDEX);
    return (row.GetInt(TEXT_FIELD_STATE) & ROW_STATE_ACTIVE) != 0;
}

bool CTalDoc::IsObjectActivated(int topic, int id)
{
    RowCursor row;
    switch (topic) {
    case TOPIC_TEXTS:
        return m_store.ReadRow(TOPIC_TEXTS, id, row, false) &&
               (row.GetInt(TEXT_FIELD_STATE) & ROW_STATE_ACTIVE);
    case TOPIC_TEXTLINKS:
        // A link to a text has no activation of its own; the state of the linked text decides.
        // Codes and codings below are left to their own methods.
        return m_store.ReadRow(TOPIC_TEXTS, m_store.GetLinkedKey(TOPIC_TEXTLINKS, id, TOPIC_TEXTS),
                               row, false) &&
               (row.GetInt(TEXT_FIELD_STATE) & ROW_STATE_ACTIVE);
    case TOPIC_CODEWORDS:
        return IsCodeActivated(id);
    case TOPIC_CODINGS:
        return IsCodingActivated(id);
    default:
        return false;
    }
}

// A text whose row cannot be read counts as not locked.
bool CTalDoc::IsTextLocked(int textId)
{
    RowCursor row;
    return m_store.ReadRow(TOPIC_TEXTS, textId, row, false) &&
           (row.GetInt(TEXT_FIELD_STATE) & TEXT_STATE_LOCKED);
}

// Returns the lock state after the call, not whether the call succeeded. A missing text gives
// false.
bool CTalDoc::ToggleTextLock(int textId)
{
    RowCursor row;
    if (!m_store.ReadRow(TOPIC_TEXTS, textId, row, false))
        return false;
    // The exclusive or flips the lock bit alone and keeps the others: 0x01 becomes 0x81, and 0x81
    // becomes 0x01 again. If the write is refused, the stored bit is the opposite of the one in
    // state, which is why the answer below is inverted.
    const int state = row.GetInt(TEXT_FIELD_STATE) ^ TEXT_STATE_LOCKED;
    row.SetInt(TEXT_FIELD_STATE, state);
    // A refused write leaves the lock as it was, and so does the answer.
    if (!row.WriteRow(false, false))
        return (state & TEXT_STATE_LOCKED) == 0;
    return (state & TEXT_STATE_LOCKED) != 0;
}

// Reads the counter kept in the code's row instead of counting codings; a missing code gives 0.
int CTalDoc::GetCodeCodingCount(int codeId)
{
    RowCursor row;
    return m_store.ReadRow(TOPIC_CODEWORDS, codeId, row, false) ? row.GetInt(CODE_FIELD_CODES) : 0;
}

int CTalDoc::GetTextOfTextLink(int linkId)
{
    return m_store.GetLinkedKey(TOPIC_TEXTLINKS, linkId, TOPIC_TEXTS);
}

// A link counts as pending while its partner field is 0. The search stops at the first one found.
bool CTalDoc::HasPendingLink()
{
    CRowScanner links(m_store, TOPIC_LINKS, {LinkField::PARTNER});
    for (int r = 0; r < links.GetRowCount(); ++r)
        if (links.Get(r, 0) == 0)
            return true;
    return false;
}

bool CTalDoc::CompactProject(const QString &targetPath, QString &errorText)
{
    // Without an engine the call fails with an empty error text, so a caller must go by the return
    // value and not by the text.
    if (!m_pEngine) {
        errorText.clear();
        return false;
    }
    return m_pEngine->Compact(targetPath, errorText);
}

// Adds up the counters stored in the text rows; the codings themselves are not read, so the sum is
// only as current as those counters.
int CTalDoc::CountAllTextCodings()
{
    return SumField(m_store, TOPIC_TEXTS, TEXT_FIELD_CODES);
}

int CTalDoc::CountGroupCodings(int groupId)
{
    return SumFieldWhere(m_store, TOPIC_TEXTS, TEXT_FIELD_CODES, TEXT_FIELD_GROUP, groupId);
}

// The 0 asks for the links of all sets. A text in several sets is counted once per link, so this
// sum can exceed that of CountAllTextCodings, while texts in no set are left out.
int CTalDoc::CountAllSetCodings()
{
    return SumOfLinkedCounts(m_store, TOPIC_TEXTLINKS, TOPIC_TEXTS, TEXT_FIELD_CODES, 0);
}

// Set 0 has to be caught here, because SumOfLinkedCounts would take it to mean all sets and return
// the grand total.
int CTalDoc::CountSetCodings(int setId)
{
    return setId == 0
               ? 0
               : SumOfLinkedCounts(m_store, TOPIC_TEXTLINKS, TOPIC_TEXTS, TEXT_FIELD_CODES, setId);
}

// Counts per link as for the text sets: a code with 4 codings that is in three sets adds 12.
int CTalDoc::CountAllCodesetCodings()
{
    return SumOfLinkedCounts(m_store, TOPIC_WORDLINKS, TOPIC_CODEWORDS, CODE_FIELD_CODES, 0);
}

// As in CountSetCodings, 0 must not reach the helper, where it stands for all sets.
int CTalDoc::CountCodesetCodings(int codesetId)
{
    return codesetId == 0 ? 0
                          : SumOfLinkedCounts(m_store, TOPIC_WORDLINKS, TOPIC_CODEWORDS,
                                              CODE_FIELD_CODES, codesetId);
}
