// Creation of text groups, texts, text sets, code sets, codes and memos.

#include "data/tal_doc.h"
#include "data/tal_doc_imports.h"

#include "data/data_engine.h"
#include "data/object_color.h"
#include "data/object_fields.h"
#include "data/object_names.h"
#include "data/object_rich_text.h"
#include "data/object_rows.h"
#include "data/object_transaction.h"
#include "platform/text_utils.h"
#include "platform/ui_strings.h"

#include <algorithm>

namespace
{

// Which object owns a memo and through which fields the two point at each other.
struct MemoOwner {
    int topic;       // topic of the owner
    int memoField;   // the owner's MemoID field
    int anchorField; // the memo's field that names the owner
};

constexpr MemoOwner TEXT_MEMO_OWNER{TOPIC_TEXTS, TEXT_FIELD_MEMO_ID, MEMO_FIELD_TEXT};
constexpr MemoOwner GROUP_MEMO_OWNER{TOPIC_TEXTGROUPS, GROUP_FIELD_MEMO_ID, MEMO_FIELD_GROUP};
// Set rows are addressed with the group's field numbers, here for the memo id and in NewSetRow for
// name and state, so the two kinds of row must keep those fields in the same places.
constexpr MemoOwner SET_MEMO_OWNER{TOPIC_TEXTSETS, GROUP_FIELD_MEMO_ID, MEMO_FIELD_SET};
constexpr MemoOwner CODE_MEMO_OWNER{TOPIC_CODEWORDS, CODE_FIELD_MEMO_ID, MEMO_FIELD_CODE};

// ReanchorMemo sets these to 0 before it names the owner. A new kind of anchor has to be added
// here too, or a moved memo would go on naming its former place.
constexpr int MEMO_ANCHOR_FIELDS[] = {MEMO_FIELD_GROUP, MEMO_FIELD_TEXT, MEMO_FIELD_CODE,
                                      MEMO_FIELD_SET};

// A memo that was moved elsewhere is tied to its owner again: only the
// owner's field names it, and it stands for the whole object (Pos -1).
void ReanchorMemo(CTopicStore &store, int memoId, const MemoOwner &owner, int ownerId)
{
    RowCursor memo;
    if (!store.ReadRow(TOPIC_MEMOS, memoId, memo, false))
        return;
    // A memo that already names this owner is left exactly as it is, position included, so an
    // ordinary lookup costs no write.
    if (memo.GetInt(owner.anchorField) == ownerId)
        return;
    // The clearing also wipes the owner's own field and therefore has to come before that field is
    // set.
    for (int field : MEMO_ANCHOR_FIELDS)
        memo.SetInt(field, 0);
    memo.SetInt(owner.anchorField, ownerId);
    memo.SetInt(MEMO_FIELD_POS, -1);
    memo.WriteRow(false, false);
}

// Makes a new set row (Textsets or Wordsets) with its default name.
int NewSetRow(CTopicStore &store, int topic)
{
    RowCursor row;
    if (!store.NewRow(topic, row, 0))
        return 0;
    // The key is known before the row is written, and the default name is built with it.
    const int key = row.GetKey();
    row.SetText(GROUP_FIELD_NAME, DefaultObjectName(UiString(57673), key));
    row.SetInt(GROUP_FIELD_STATE, 1);
    // 0 stands for failure here as in the other functions that return a key, so callers can test
    // the result directly.
    return WriteNewRow(store, topic, row, false) ? key : 0;
}

// The keys of a topic in key order.
CIdArray SortedKeys(const CTopicStore &store, int topic)
{
    CIdArray keys;
    store.ListKeys(topic, keys);
    // MakeSetWithMembers creates its links in the order of the list it gets, so sorting here gives
    // a set made from activated objects its members in key order.
    std::sort(keys.begin(), keys.end());
    return keys;
}

} // namespace

bool CTalDoc::NewTextGroup()
{
    RowCursor row;
    if (!m_store.NewRow(TOPIC_TEXTGROUPS, row, 0))
        return false;
    const int key = row.GetKey();
    row.SetText(GROUP_FIELD_NAME, DefaultObjectName(UiString(57669), key));
    row.SetInt(GROUP_FIELD_STATE, 1);
    if (!WriteNewRow(m_store, TOPIC_TEXTGROUPS, row, false))
        return false;
    // The panes hear of the group after its row is written, so a refused write leaves them
    // unchanged. The label edit comes last because it works on the entry just inserted.
    m_panes.NotifyObjectInserted(TOPIC_TEXTGROUPS, key, 0, TOPIC_TEXT_ROOT, 0, true);
    m_panes.BeginLabelEdit(TOPIC_TEXTGROUPS, key);
    return true;
}

int CTalDoc::NewText(int groupId, const QString &name)
{
    // Group 0 means that the text belongs to no group and needs no lookup. Another id must exist,
    // or the text would hang under a group that is not there.
    if (groupId != 0 && !RowExists(m_store, TOPIC_TEXTGROUPS, groupId))
        return 0;
    RowCursor row;
    if (!m_store.NewRow(TOPIC_TEXTS, row, 0))
        return 0;
    const int key = row.GetKey();
    // The name is tested as it was passed in. NewTextAfter trims first, so there a name of blanks
    // gets the default name, while here it does not.
    row.SetText(TEXT_FIELD_NAME,
                name.isEmpty() ? DefaultObjectName(UiString(57670), key) : CutObjectName(name));
    SetRowDateNow(row, TEXT_FIELD_DATE);
    row.SetInt(TEXT_FIELD_GROUP, groupId);
    row.SetText(TEXT_FIELD_AUTHOR, CutObjectName(m_store.GetUserName()));
    if (!WriteNewRow(m_store, TOPIC_TEXTS, row, false))
        return 0;
    m_panes.NotifyObjectInserted(TOPIC_TEXTS, key, 0, TOPIC_TEXTGROUPS, groupId, true);
    return key;
}

// Like CTalDoc::NewText, but the text comes with its words, and the caller can say which text it
// should follow in the panes. Returns the new key, or 0 when the group is missing or the row could
// not be made or written.
int NewTextAfter(CTalDoc &doc, int groupId, const QString &name, const QByteArray &richText,
                 int after)
{
    if (groupId != 0 && !RowExists(doc.m_store, TOPIC_TEXTGROUPS, groupId))
        return 0;
    const QString trimmed = CutObjectName(name.trimmed());
    RowCursor row;
    if (!doc.m_store.NewRow(TOPIC_TEXTS, row, 0))
        return 0;
    const int key = row.GetKey();
    row.SetText(TEXT_FIELD_NAME,
                trimmed.isEmpty() ? DefaultObjectName(UiString(1042), key) : trimmed);
    row.SetInt(TEXT_FIELD_STATE, 0);
    SetRowDateNow(row, TEXT_FIELD_DATE);
    SetRowBlob(row, TEXT_FIELD_TEXT, richText);
    row.SetInt(TEXT_FIELD_GROUP, groupId);
    row.SetText(TEXT_FIELD_AUTHOR, CutObjectName(doc.m_store.GetUserName()));
    // The size is derived from the same rich text that goes into the blob above; the two must
    // change together.
    row.SetInt(TEXT_FIELD_SIZE, RichTextLength(richText));
    // The last argument tells WriteNewRow that the row carries rich text. NewText passes false
    // because it sets none.
    if (!WriteNewRow(doc.m_store, TOPIC_TEXTS, row, true))
        return 0;
    // A negative `after` is passed on as 0, the value used where no particular neighbour is meant:
    // -1 becomes 0, while 12 stays 12.
    doc.m_panes.NotifyObjectInserted(TOPIC_TEXTS, key, std::max(0, after), TOPIC_TEXTGROUPS, groupId,
                                 true);
    return key;
}

int CTalDoc::NewTextNamed(int groupId, const QString &name, const QByteArray &richText)
{
    return NewTextAfter(*this, groupId, name, richText, 0);
}

// The target is either a group, whose id may be 0 for no group, or a text, beside which the copy
// is placed. Target and source are both checked before a row is made, so a refusal up to that
// point leaves nothing behind.
bool CTalDoc::DuplicateText(int sourceTextId, int targetTopic, int targetId)
{
    int groupId = 0;
    int position = 0;
    if (targetTopic == TOPIC_TEXTGROUPS) {
        if (targetId != 0 && !RowExists(m_store, TOPIC_TEXTGROUPS, targetId))
            return false;
        groupId = targetId;
    } else if (targetTopic == TOPIC_TEXTS) {
        RowCursor target;
        if (!m_store.ReadRow(TOPIC_TEXTS, targetId, target, false))
            return false;
        // The copy joins the group of the target text and is announced with that text as its
        // position. With a target text 12 in group 3, groupId becomes 3 and position 12.
        groupId = target.GetInt(TEXT_FIELD_GROUP);
        position = targetId;
    } else {
        return false;
    }

    RowCursor source;
    if (!m_store.ReadRow(TOPIC_TEXTS, sourceTextId, source, false))
        return false;
    const QString sourceName = source.GetText(TEXT_FIELD_NAME);
    // The name was taken out above, so the cursor can let go of the row before the same row is
    // copied.
    source.Free();

    RowCursor copy;
    if (!m_store.CopyRow(TOPIC_TEXTS, sourceTextId, copy))
        return false;
    const int key = copy.GetKey();
    // CopyRow brings the source's values along under a new key. What belongs to the source alone,
    // from its name to its memo, is replaced from here on.
    copy.SetText(TEXT_FIELD_NAME, NumberedObjectName(sourceName, key));
    SetRowDateNow(copy, TEXT_FIELD_DATE);
    copy.SetInt(TEXT_FIELD_GROUP, groupId);
    // This also clears the activation bit, so the copy of an activated text does not start out
    // activated.
    copy.SetInt(TEXT_FIELD_STATE, 0);
    copy.SetInt(TEXT_FIELD_CODES, 0);
    copy.SetInt(TEXT_FIELD_MEMOS, 0);
    // With the source's memo id left in place, GetOrCreateTextMemo on the copy would find the
    // source's memo, and ReanchorMemo would take it away from the source.
    copy.SetInt(TEXT_FIELD_MEMO_ID, 0);
    // The copy has no codings, so the variables that count codings start at
    // 0; the text's other variables come along and are stored with the row,
    // so that the file holds what memory shows.
    FieldCell cell;
    for (int i = 0; copy.GetFieldAt(i, cell); ++i) {
        if ((cell.m_state & FIELD_STATE_CODE_VARIABLE) && cell.m_type == FIELD_TYPE_INT)
            cell.SetInt(0);
    }
    if (!WriteNewRow(m_store, TOPIC_TEXTS, copy, true, true))
        return false;
    m_panes.NotifyObjectInserted(TOPIC_TEXTS, key, position, TOPIC_TEXTGROUPS, groupId, true);
    return true;
}

// The group is looked up by name and made when missing if `create` is set. The text is handled
// differently: with `create` a new one is made without looking for its name, and without it the
// group's texts are searched. On success `cursor` holds the text's row.
bool CTalDoc::FindOrCreateText(const QString &groupName, const QString &textName, RowCursor &cursor,
                               bool create)
{
    int groupId = 0;
    if (!groupName.isEmpty()) {
        CIdArray groups;
        m_store.ListKeys(TOPIC_TEXTGROUPS, groups);
        RowCursor row;
        for (int id : groups) {
            // Stored names are trimmed for the comparison but the name asked for is not, so
            // callers must pass it without surrounding blanks. The first match in the order of the
            // listed keys wins.
            if (m_store.ReadRow(TOPIC_TEXTGROUPS, id, row, false) &&
                EqualIgnoringCase(row.GetText(GROUP_FIELD_NAME).trimmed(), groupName)) {
                groupId = id;
                break;
            }
        }
        if (groupId == 0) {
            // A mere search ends here: a group that does not exist cannot hold the text.
            if (!create || !m_store.NewRow(TOPIC_TEXTGROUPS, row, 0))
                return false;
            groupId = row.GetKey();
            row.SetText(GROUP_FIELD_NAME, CutObjectName(groupName));
            row.SetInt(GROUP_FIELD_STATE, 0);
            if (!WriteNewRow(m_store, TOPIC_TEXTGROUPS, row, false))
                return false;
            m_panes.NotifyObjectInserted(TOPIC_TEXTGROUPS, groupId, 0, TOPIC_TEXT_ROOT, 0, false);
        }
    }

    if (create) {
        const int textId = NewText(groupId, textName);
        // The new row is read back because NewText returns a key alone, while the caller expects
        // the row in its cursor.
        return textId != 0 && m_store.ReadRow(TOPIC_TEXTS, textId, cursor, false);
    }

    CIdArray texts;
    m_store.GetKeysByLink(TOPIC_TEXTS, TOPIC_TEXTGROUPS, groupId, texts);
    for (int id : texts) {
        if (m_store.ReadRow(TOPIC_TEXTS, id, cursor, false) &&
            EqualIgnoringCase(cursor.GetText(TEXT_FIELD_NAME).trimmed(), textName))
            return true;
    }
    // The cursor may still hold the last text that was compared, which must not pass for a result.
    cursor.Free();
    return false;
}

bool CTalDoc::AddTextToSet(int textId, int setId, int position)
{
    // Both ends of the link must exist before its row is made, so that no link points to a missing
    // text or set.
    if (!RowExists(m_store, TOPIC_TEXTS, textId) || !RowExists(m_store, TOPIC_TEXTSETS, setId))
        return false;
    RowCursor row;
    if (!m_store.NewRow(TOPIC_TEXTLINKS, row, 0))
        return false;
    const int key = row.GetKey();
    row.SetInt(SETLINK_FIELD_SET, setId);
    row.SetInt(SETLINK_FIELD_MEMBER, textId);
    if (!WriteNewRow(m_store, TOPIC_TEXTLINKS, row, false))
        return false;
    m_panes.NotifyObjectInserted(TOPIC_TEXTLINKS, key, position, TOPIC_TEXTSETS, setId, true);
    m_panes.NotifyObjectChanged(TOPIC_TEXTSETS, setId);
    m_panes.NotifyObjectChanged(TOPIC_SET_ROOT, 0);
    // The text is in one more set now.
    NotifyObjectMoved(TOPIC_TEXTS, textId);
    return true;
}

namespace
{

// A new memo row, not written yet: the user as author, now as its date and
// `position` in its text (-1 for a memo of no text position).
bool NewMemoRow(CTopicStore &store, RowCursor &memo, int position)
{
    // The row exists in the cursor alone until the caller passes it to WriteNewRow. Callers add
    // the title and the anchor first.
    if (!store.NewRow(TOPIC_MEMOS, memo, 0))
        return false;
    memo.SetText(MEMO_FIELD_AUTHOR, CutObjectName(store.GetUserName()));
    memo.SetInt(MEMO_FIELD_POS, position);
    SetRowDateNow(memo, MEMO_FIELD_DATE);
    return true;
}

// A new set (Textsets or Wordsets) with one link row per member, announced
// under its root. Shared by the three set-making operations.
bool MakeSetWithMembers(CTalDoc &doc, int setTopic, int linkTopic, int rootTopic,
                        const CIdArray &members)
{
    // The scope spans the set's row and its links, so that Commit decides on them together. It
    // must be opened before the first write.
    CBulkWriteScope bulk(doc);
    CTopicStore &store = doc.m_store;
    const int setId = NewSetRow(store, setTopic);
    if (setId == 0)
        return false;
    doc.m_panes.NotifyObjectInserted(setTopic, setId, 0, rootTopic, 0, true);

    CIdArray links;
    links.reserve(members.size());
    RowCursor row;
    // An empty member list passes straight through and yields a set without links.
    for (int member : members) {
        if (!store.NewRow(linkTopic, row, 0))
            break;
        const int key = row.GetKey();
        row.SetInt(SETLINK_FIELD_SET, setId);
        row.SetInt(SETLINK_FIELD_MEMBER, member);
        // Just the links that were written are collected, so the panes are not told of a row that
        // does not exist.
        if (WriteNewRow(store, linkTopic, row, false))
            links.append(key);
    }
    // A set the file did not take is gone again, and the panes with it.
    if (!bulk.Commit())
        return false;
    // The links are announced in one call after the commit, and the set and its root are refreshed
    // once rather than per member.
    doc.m_panes.NotifyObjectsAdded(linkTopic, links, setTopic, setId);
    doc.m_panes.NotifyObjectChanged(setTopic, setId);
    doc.m_panes.NotifyObjectChanged(rootTopic, 0);
    // The members are in one more set now.
    doc.NotifyObjectsMoved(setTopic == TOPIC_TEXTSETS ? TOPIC_TEXTS : TOPIC_CODEWORDS, members);
    return true;
}

// The objects of a topic (texts or codes) whose State has the activation bit, in key order.
CIdArray ActivatedKeys(CTopicStore &store, int topic, int stateField)
{
    CIdArray result;
    RowCursor row;
    for (int key : SortedKeys(store, topic)) {
        // State is a set of bits, so the activation bit is masked out rather than the whole value
        // compared.
        if (store.ReadRow(topic, key, row, false) && (row.GetInt(stateField) & OBJECT_STATE_ACTIVE))
            result.append(key);
    }
    return result;
}

} // namespace

bool CTalDoc::NewTextSetFromActivated()
{
    return MakeSetWithMembers(*this, TOPIC_TEXTSETS, TOPIC_TEXTLINKS, TOPIC_SET_ROOT,
                              ActivatedKeys(m_store, TOPIC_TEXTS, TEXT_FIELD_STATE));
}

bool CTalDoc::NewTextSetFromGroup(int groupId)
{
    // Group 0 is accepted and stands for the texts that are in no group.
    if (groupId != 0 && !RowExists(m_store, TOPIC_TEXTGROUPS, groupId))
        return false;
    CIdArray texts;
    m_store.GetKeysByLink(TOPIC_TEXTS, TOPIC_TEXTGROUPS, groupId, texts);
    return MakeSetWithMembers(*this, TOPIC_TEXTSETS, TOPIC_TEXTLINKS, TOPIC_SET_ROOT, texts);
}

bool CTalDoc::NewCodesetFromActivated()
{
    return MakeSetWithMembers(*this, TOPIC_WORDSETS, TOPIC_WORDLINKS, TOPIC_CODESET_ROOT,
                              ActivatedKeys(m_store, TOPIC_CODEWORDS, CODE_FIELD_STATE));
}

int CTalDoc::NewCode(int parentId, const QString &name, std::uint32_t color)
{
    if (parentId != 0 && !RowExists(m_store, TOPIC_CODEWORDS, parentId))
        return 0;
    // The colour is turned into its stored form once. The row gets this value, and the codings
    // filter gets it converted back, so the filter holds the colour as the file will give it.
    const std::int32_t stored = StoredFromColor(color);
    RowCursor row;
    if (!m_store.NewRow(TOPIC_CODEWORDS, row, 0))
        return 0;
    const int key = row.GetKey();
    row.SetText(CODE_FIELD_NAME,
                name.isEmpty() ? DefaultObjectName(UiString(57675), key) : CutObjectName(name));
    row.SetInt(CODE_FIELD_PARENT, parentId);
    row.SetInt(CODE_FIELD_STATE, 1);
    row.SetText(CODE_FIELD_AUTHOR, CutObjectName(m_store.GetUserName()));
    SetRowDateNow(row, CODE_FIELD_DATE);
    row.SetInt(CODE_FIELD_TYPE, stored);
    if (!WriteNewRow(m_store, TOPIC_CODEWORDS, row, false))
        return 0;
    // This comes after the write, so a code that was refused adds no colour to the filter.
    AddColorToCodingsFilter(int(ColorFromStored(stored)));
    // Codes form a tree: a subcode is announced under its parent code, a top-level code under the
    // root, which is a topic of its own with id 0.
    if (parentId != 0)
        m_panes.NotifyObjectInserted(TOPIC_CODEWORDS, key, 0, TOPIC_CODEWORDS, parentId, true);
    else
        m_panes.NotifyObjectInserted(TOPIC_CODEWORDS, key, 0, TOPIC_CODE_ROOT, 0, true);
    // The selection goes to the parent, not to the new code.
    m_panes.SelectObject(TOPIC_CODEWORDS, parentId);
    return key;
}

int CTalDoc::NewCodeWithMemo(int parentId, const QString &name, std::uint32_t color,
                            const QString &memo)
{
    // Opened before the code is made, so that code and memo stand or fall together although the
    // memo lookup opens a scope of its own. The result is the code's key, or 0 when the commit
    // fails.
    CBulkWriteScope write(*this);
    const int code = NewCode(parentId, name, color);
    if (code > 0 && !memo.isEmpty()) {
        bool created = false;
        GetOrCreateCodeMemo(code, created, memo, true);
    }
    return write.Commit() ? code : 0;
}

int CTalDoc::NewTextMemo(int textId, int position, int paragraph)
{
    // Words still being edited are stored before the text's row is read. The row is written back
    // further down, and one read earlier would not include what this store changes.
    if (!StoreEditedWordsOf(textId))
        return 0;
    // The memo and its text's count of memos are one write.
    CBulkWriteScope write(*this);
    RowCursor text;
    if (!m_store.ReadRow(TOPIC_TEXTS, textId, text, false))
        return 0;
    RowCursor memo;
    if (!NewMemoRow(m_store, memo, position))
        return 0;
    const int key = memo.GetKey();
    memo.SetText(MEMO_FIELD_TITLE, DefaultObjectName(UiString(57710), key));
    memo.SetInt(MEMO_FIELD_PARAGRAPH, paragraph);
    memo.SetInt(MEMO_FIELD_TEXT, textId);
    // The memo names its text and also the group the text is in at this moment.
    memo.SetInt(MEMO_FIELD_GROUP, text.GetInt(TEXT_FIELD_GROUP));
    if (!WriteNewRow(m_store, TOPIC_MEMOS, memo, false))
        return 0;
    // Memos at a position raise the count but leave the text's memo id alone. That field names the
    // one memo for the text as a whole, which GetOrCreateTextMemo handles.
    text.SetInt(TEXT_FIELD_MEMOS, text.GetInt(TEXT_FIELD_MEMOS) + 1);
    text.WriteRow(false, false);
    m_panes.NotifyObjectInserted(TOPIC_MEMOS, key, 0, TOPIC_TEXTS, textId, true);
    m_panes.NotifyObjectChanged(TOPIC_TEXTS, textId);
    return write.Commit() ? key : 0;
}

namespace
{

// The shared road of the memo lookups: the owner's memo when it exists
// (re-anchored to the owner when it was moved), else a new memo when asked.
// `prepare` fills a new memo's title and text; `ownerChange` adjusts the
// owner's row before it is written with the new memo id.
template <typename Prepare, typename OwnerChange>
int GetOrCreateOwnedMemo(CTalDoc &doc, const MemoOwner &owner, int ownerId, bool &created,
                         bool create, Prepare prepare, OwnerChange ownerChange)
{
    // Set before the first return, so callers can rely on it after a failure too.
    created = false;
    CTopicStore &store = doc.m_store;
    RowCursor ownerRow;
    if (!store.ReadRow(owner.topic, ownerId, ownerRow, false))
        return 0;
    const int memoId = ownerRow.GetInt(owner.memoField);
    // An id whose memo no longer exists counts as no memo. If the owner names memo 7 and that is
    // gone, a call with `create` makes, say, memo 9 and stores 9 in the owner; without `create` it
    // returns 0.
    if (memoId != 0 && RowExists(store, TOPIC_MEMOS, memoId)) {
        // Even a lookup without `create` can write here, when the memo had been moved.
        ReanchorMemo(store, memoId, owner, ownerId);
        return memoId;
    }
    if (!create)
        return 0;

    // The memo and its owner's pointer to it are one write.
    CBulkWriteScope write(doc);
    RowCursor memo;
    if (!NewMemoRow(store, memo, -1))
        return 0;
    const int key = memo.GetKey();
    memo.SetInt(owner.anchorField, ownerId);
    // `prepare` returns whether it gave the memo rich text, which WriteNewRow has to know. The
    // memo already has its key and author by now, so a title can be built from the key.
    const bool withRichText = prepare(memo, ownerRow);
    if (!WriteNewRow(store, TOPIC_MEMOS, memo, withRichText))
        return 0;

    ownerRow.SetInt(owner.memoField, key);
    // Runs on the same row as the new memo id, so a raised memo count and the id go out in one
    // write.
    ownerChange(ownerRow);
    if (!ownerRow.WriteRow(false, false)) {
        // The owner could not take the memo: do not leave one that nothing points to.
        store.RemoveRow(TOPIC_MEMOS, key);
        return 0;
    }
    doc.m_panes.NotifyObjectInserted(TOPIC_MEMOS, key, 0, owner.topic, ownerId, true);
    if (!write.Commit())
        return 0;
    // Set after the commit alone, so a caller that refreshes its panes on `created` does not act
    // on a memo the file refused.
    created = true;
    return key;
}

auto TitledByDefault()
{
    return [](RowCursor &memo, const RowCursor &) {
        memo.SetText(MEMO_FIELD_TITLE, DefaultObjectName(UiString(57710), memo.GetKey()));
        return false;
    };
}

auto NoOwnerChange()
{
    return [](RowCursor &) {};
}

// The text's own memo counts in the same field as the memos NewTextMemo places at positions.
auto CountTextMemo()
{
    return
        [](RowCursor &text) { text.SetInt(TEXT_FIELD_MEMOS, text.GetInt(TEXT_FIELD_MEMOS) + 1); };
}

} // namespace

int CTalDoc::GetOrCreateTextMemo(int textId, bool &created, bool create)
{
    const int memoId = GetOrCreateOwnedMemo(
        *this, TEXT_MEMO_OWNER, textId, created, create,
        [](RowCursor &memo, const RowCursor &text) {
            memo.SetText(MEMO_FIELD_TITLE, text.GetText(TEXT_FIELD_NAME));
            return false;
        },
        CountTextMemo());
    if (created)
        m_panes.NotifyObjectChanged(TOPIC_TEXTS, textId);
    return memoId;
}

int CTalDoc::GetOrCreateTextMemoOfLink(int linkId, bool &created, bool create)
{
    created = false;
    RowCursor link;
    if (!m_store.ReadRow(TOPIC_TEXTLINKS, linkId, link, false))
        return 0;
    // The memo belongs to the text behind the link, not to the link. The same text reached through
    // two sets therefore has one memo, the one GetOrCreateTextMemo also finds.
    const int textId = link.GetInt(SETLINK_FIELD_MEMBER);
    const int memoId = GetOrCreateOwnedMemo(*this, TEXT_MEMO_OWNER, textId, created, create,
                                            TitledByDefault(), CountTextMemo());
    // The text is refreshed whether or not a memo was made, but the link may name a text that is
    // gone, hence the check.
    if (RowExists(m_store, TOPIC_TEXTS, textId))
        m_panes.NotifyObjectChanged(TOPIC_TEXTS, textId);
    return memoId;
}

int CTalDoc::GetOrCreateGroupMemo(int groupId, bool &created, bool create)
{
    return GetOrCreateOwnedMemo(*this, GROUP_MEMO_OWNER, groupId, created, create,
                                TitledByDefault(), NoOwnerChange());
}

int CTalDoc::GetOrCreateSetMemo(int setId, bool &created, bool create)
{
    return GetOrCreateOwnedMemo(*this, SET_MEMO_OWNER, setId, created, create, TitledByDefault(),
                                NoOwnerChange());
}

int CTalDoc::GetOrCreateCodeMemo(int codeId, bool &created, const QString &initialText, bool create)
{
    // `initialText` is used when a memo is made; an existing memo keeps its words. The lambda
    // holds it by reference, which suffices because it runs before this call returns.
    return GetOrCreateOwnedMemo(
        *this, CODE_MEMO_OWNER, codeId, created, create,
        [&initialText](RowCursor &memo, const RowCursor &code) {
            memo.SetText(MEMO_FIELD_TITLE, code.GetText(CODE_FIELD_NAME));
            if (initialText.isEmpty())
                return false;
            SetRowBlob(memo, MEMO_FIELD_RTF, RichTextFromPlainText(initialText));
            // The preview is a plain excerpt of the same text, stored beside the rich text and
            // limited to OBJECT_NAME_MAX.
            memo.SetText(MEMO_FIELD_PREVIEW, PlainTextExcerpt(initialText, OBJECT_NAME_MAX));
            return true;
        },
        NoOwnerChange());
}

// The project has no row that could hold a memo id, so the shared lookup does not fit. The id is
// kept in a member and in the project's setup values, and the memo gets no anchor field.
int CTalDoc::GetOrCreateProjectMemo(bool &created, bool create)
{
    created = false;
    if (m_nProjectMemoId != 0 && RowExists(m_store, TOPIC_MEMOS, m_nProjectMemoId))
        return m_nProjectMemoId;
    if (!create)
        return 0;
    // The memo and the project's setting that names it are one write: a
    // memo that nothing names is lost to the user.
    CBulkWriteScope write(*this);
    RowCursor memo;
    if (!NewMemoRow(m_store, memo, -1))
        return 0;
    const int key = memo.GetKey();
    memo.SetText(MEMO_FIELD_TITLE, DefaultObjectName(UiString(57710), key));
    if (!WriteNewRow(m_store, TOPIC_MEMOS, memo, false))
        return 0;
    // Without an engine there is no setup value to store, and the id lives in memory alone. If the
    // setting is refused, the memo just written is removed again.
    if (m_pEngine && !m_pEngine->SetSetupValue(QStringLiteral("ProjectMemo"), QString::number(key))) {
        m_store.RemoveRow(TOPIC_MEMOS, key);
        return 0;
    }
    const int before = m_nProjectMemoId;
    m_nProjectMemoId = key;
    m_panes.NotifyObjectInserted(TOPIC_MEMOS, key, 0, TOPIC_TEXT_ROOT, 0, true);
    if (!write.Commit()) {
        // The id is a plain member, not a row of the store, so after a refused commit it has to be
        // put back by hand. Otherwise it would name a memo that was not kept.
        m_nProjectMemoId = before;
        return 0;
    }
    created = true;
    return key;
}
