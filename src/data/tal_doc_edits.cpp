// Deletion of objects with everything that depends on them, and the edits
// that panes make through the write form of an object-information request.

#include "data/tal_doc.h"

#include "data/code_tree.h"
#include "data/coding_snapshot.h"
#include "data/coding_fields.h"
#include "data/data_engine.h"
#include "data/deferred_row_writes.h"
#include "data/object_fields.h"
#include "data/object_names.h"
#include "data/object_rows.h"
#include "data/object_transaction.h"
#include "data/pane_records.h"
#include "data/search_hits.h"
#include "data/word_analysis.h"
#include "platform/text_utils.h"

#include <QSet>

#include <algorithm>

namespace
{

// The activated texts and codes a deletion of the object may take with it:
// the text, the texts of a group, a code with all its subcodes.
void CollectActivatedInCascade(CTalDoc &doc, int topic, int id, CIdArray &texts,
                               CIdArray &codes)
{
    CTopicStore &store = doc.GetStore();
    RowCursor row;
    auto active = [&](int rowTopic, int key, int stateField) {
        return store.ReadRow(rowTopic, key, row, false) &&
               (row.GetInt(stateField) & ROW_STATE_ACTIVE);
    };
    if (topic == TOPIC_TEXTS || topic == TOPIC_TEXTGROUPS) {
        CIdArray members;
        if (topic == TOPIC_TEXTS)
            members = {id};
        else
            store.GetKeysByLink(TOPIC_TEXTS, TOPIC_TEXTGROUPS, id, members);
        for (int text : std::as_const(members))
            if (active(TOPIC_TEXTS, text, TEXT_FIELD_STATE))
                texts.append(text);
    } else if (topic == TOPIC_CODEWORDS) {
        CIdArray tree{id};
        doc.CollectSubcodes(id, tree);
        for (int code : std::as_const(tree))
            if (active(TOPIC_CODEWORDS, code, CODE_FIELD_STATE))
                codes.append(code);
    }
}

// The texts or codes that leave a set when the object goes: the member of a
// set entry, the members of a set. Each is told as moved once the deletion
// is done (one that went with it is not).
void CollectMembersLeavingSets(CTopicStore &store, int topic, int id, int &memberTopic,
                               CIdArray &members)
{
    const bool texts = topic == TOPIC_TEXTLINKS || topic == TOPIC_TEXTSETS;
    const int linkTopic = texts ? TOPIC_TEXTLINKS : TOPIC_WORDLINKS;
    memberTopic = texts ? TOPIC_TEXTS : TOPIC_CODEWORDS;
    CIdArray links;
    if (topic == TOPIC_TEXTLINKS || topic == TOPIC_WORDLINKS)
        links = {id};
    else if (topic == TOPIC_TEXTSETS || topic == TOPIC_WORDSETS)
        store.GetKeysByLink(linkTopic, topic, id, links);
    RowCursor link;
    for (int entry : std::as_const(links))
        if (store.ReadRow(linkTopic, entry, link, false))
            members.append(link.GetInt(SETLINK_FIELD_MEMBER));
}

// The hits of the last search in the deleted texts go with them (a cascade
// may have taken them already): neither the hit list nor an autocoding from
// it may reach a text that is gone. The count of texts among the hits follows.
void DropSearchHitsOf(CTalDoc &doc, const CObjectRefArray &removed)
{
    bool dropped = false;
    for (const ObjectRef &ref : removed) {
        dropped = dropped || ref.m_topic == TOPIC_SEARCH_HITS;
        if (ref.m_topic != TOPIC_TEXTS)
            continue;
        CIdArray hits;
        doc.m_store.GetKeysByLink(TOPIC_SEARCH_HITS, TOPIC_TEXTS, ref.m_id, hits);
        for (int hit : std::as_const(hits)) {
            doc.m_store.RemoveRow(TOPIC_SEARCH_HITS, hit);
            doc.m_panes.NotifyObjectRemoved(TOPIC_SEARCH_HITS, hit);
            dropped = true;
        }
    }
    if (!dropped)
        return;
    doc.m_nHitTextCount = CountSearchHitTexts(doc.m_store);
}

} // namespace

int CTalDoc::DeleteObjects(int topic, const CIdArray &ids,
                           const std::function<void(int id, bool deleted)> &deleted)
{
    // One transaction for the whole loop: a commit of its own for each
    // object made large deletions the file's work. The retrieval that the
    // deletions make stale runs once, at the end.
    CBulkWriteScope bulk(*this);
    const bool outer = !m_bDeletingBatch;
    m_bDeletingBatch = true;
    int count = 0;
    {
        // Each deleted coding lowers the counters of its text and code: they
        // are written once for the whole loop, inside its transaction.
        CDeferredRowWrites counters(m_store, {TOPIC_TEXTS, TOPIC_CODEWORDS});
        for (int id : ids) {
            if (bulk.Broken())
                break;
            const bool done = id > 0 && DeleteObject(topic, id);
            count += done ? 1 : 0;
            if (deleted)
                deleted(id, done);
        }
    }
    const bool committed = bulk.Commit();
    if (outer) {
        m_bDeletingBatch = false;
        if (m_bRetrievalStale) {
            m_bRetrievalStale = false;
            RunRetrieval(m_options, false);
        }
    }
    return committed ? count : 0;
}

bool CTalDoc::DeleteObject(int topic, int id)
{
    if (!RowExists(m_store, topic, id))
        return false;

    CObjectRefArray removed;
    CObjectRefArray changed;
    CIdArray activeTexts, activeCodes;
    CollectActivatedInCascade(*this, topic, id, activeTexts, activeCodes);
    int memberTopic = 0;
    CIdArray leavingSets;
    CollectMembersLeavingSets(m_store, topic, id, memberTopic, leavingSets);
    bool deleted;
    const int wordCategory =
        topic == TOPIC_DICT_WORDS ? m_store.GetLinkedKey(TOPIC_DICT_WORDS, id, TOPIC_DICT_CATEGORIES) : 0;
    {
        CBulkWriteScope bulk(*this);
        {
            // Texts and codes lose one count per deleted coding; each is
            // written once at the end instead of once per coding.
            CDeferredRowWrites counters(m_store, {TOPIC_TEXTS, TOPIC_CODEWORDS});
            const quint64 codingsBefore = topic == TOPIC_CODINGS ? CodingsStamp() : 0;
            deleted = m_store.DeleteRow(topic, id, &removed, &changed);
            KeepLatestActionAfterRemove(codingsBefore, id);
        }
        // When the file does not take the deletion, memory holds the object
        // again (loaded back from the file) and nothing below applies.
        if (!bulk.Commit())
            return false;
    }
    // A refusal of the database comes after the rows left memory; the panes
    // must still drop what memory no longer holds, but the caller learns that
    // the file may not follow.
    if (!deleted && RowExists(m_store, topic, id))
        return false;

    for (const ObjectRef &ref : removed)
        m_panes.NotifyObjectRemoved(ref.m_topic, ref.m_id);
    m_panes.NotifyObjectRemoved(topic, id);
    NotifyObjectsMoved(memberTopic, leavingSets);
    if (wordCategory != 0)
        RecountCategoryWords(wordCategory);
    QSet<QPair<int, int>> counted;
    for (const ObjectRef &ref : changed) {
        m_panes.NotifyObjectChanged(ref.m_topic, ref.m_id);
        // The entries of text and code sets show the counts of their object.
        if ((ref.m_topic == TOPIC_TEXTS || ref.m_topic == TOPIC_CODEWORDS) &&
            !counted.contains({ref.m_topic, ref.m_id})) {
            counted.insert({ref.m_topic, ref.m_id});
            if (ref.m_topic == TOPIC_TEXTS)
                NotifyLinkedRowsChanged(TOPIC_TEXTLINKS, TOPIC_TEXTS, ref.m_id);
            else
                NotifyCodesetsOfCode(ref.m_id);
        }
    }

    // What the document remembers of the deleted objects goes with them; the
    // subcodes and texts that went in the cascade count as well.
    removed.append(ObjectRef{topic, id});
    bool queryChanged = false;
    for (const ObjectRef &ref : removed) {
        if (ref.m_topic == TOPIC_TEXTS)
            DropPlainText(ref.m_id);
        if (ref.m_topic == TOPIC_MEMOS && ref.m_id == m_nProjectMemoId) {
            m_nProjectMemoId = 0;
            if (m_pEngine)
                m_pEngine->SetSetupValue(QStringLiteral("ProjectMemo"), QStringLiteral("0"));
        } else if (ref.m_topic == TOPIC_CODEWORDS) {
            const int index = m_options.m_codeIds.indexOf(quint32(ref.m_id));
            if (index >= 0) {
                m_options.m_codeIds.removeAt(index);
                queryChanged = true;
            }
            for (int &marker : m_markerCodeIds) {
                if (marker == ref.m_id)
                    marker = 0;
            }
            if (m_nContextObjectId == ref.m_id)
                m_nContextObjectId = 0;
        } else if (ref.m_topic == TOPIC_TEXTS && ref.m_id == m_nOpenTextId) {
            m_nOpenTextId = 0;
        }
    }
    DropSearchHitsOf(*this, removed);
    // The activation counters and the retrieved segments must not count
    // what is gone: the status bar and the commands that need activated
    // texts or codes go by them.
    for (int text : std::as_const(activeTexts)) {
        if (!RowExists(m_store, TOPIC_TEXTS, text)) {
            m_nActivatedTexts = std::max(0, m_nActivatedTexts - 1);
            queryChanged = true;
        }
    }
    for (int code : std::as_const(activeCodes)) {
        if (!RowExists(m_store, TOPIC_CODEWORDS, code)) {
            m_nActivatedCodes = std::max(0, m_nActivatedCodes - 1);
            queryChanged = true;
        }
    }
    if (queryChanged) {
        if (m_bDeletingBatch)
            m_bRetrievalStale = true;
        else
            RunRetrieval(m_options, false);
    }
    return deleted;
}

namespace
{

// Applies the name, state and order bits of a request to a row of the
// Textgroups layout (groups, text sets, code sets); true when a value
// changed. A blank name is refused: the object would vanish from sight.
bool ApplyGroupEdits(RowCursor &row, const ObjectInfoRequest &request)
{
    bool changed = false;
    if (request.bits & OIR_NAME) {
        const QString name = CutObjectName(request.name);
        if (!name.trimmed().isEmpty() && name != row.GetText(GROUP_FIELD_NAME)) {
            row.SetText(GROUP_FIELD_NAME, name);
            changed = true;
        }
    }
    if ((request.bits & OIR_STATE) && request.state != row.GetInt(GROUP_FIELD_STATE)) {
        row.SetInt(GROUP_FIELD_STATE, request.state);
        changed = true;
    }
    if ((request.bits & OIR_ORDER) && request.order != row.GetInt(GROUP_FIELD_INDEX)) {
        row.SetInt(GROUP_FIELD_INDEX, request.order);
        changed = true;
    }
    return changed;
}

// A name of the form "%s (%d)" that no direct subcode of `parent` has yet.
QString FreeSiblingName(CTopicStore &store, int parent, const QString &name, int self)
{
    for (int n = 1;; ++n) {
        const QString candidate = NumberedObjectName(name, n);
        if (FindSubcodeByName(store, parent, candidate, self) == 0)
            return candidate;
    }
}

// Whether another code of the whole code system has the name, compared
// trimmed and without regard to case.
bool CodeNameTaken(CTopicStore &store, const QString &name, int self)
{
    const QString wanted = name.trimmed();
    CIdArray codes;
    store.ListKeys(TOPIC_CODEWORDS, codes);
    RowCursor row;
    for (int id : codes) {
        if (id == self || !store.ReadRow(TOPIC_CODEWORDS, id, row, false))
            continue;
        if (EqualIgnoringCase(row.GetText(CODE_FIELD_NAME).trimmed(), wanted))
            return true;
    }
    return false;
}

// Whether `candidate` is the category itself or lies below it.
bool IsCategoryInSubtree(CTopicStore &store, int category, int candidate)
{
    QSet<int> seen;
    RowCursor row;
    for (int current = candidate; current != 0 && !seen.contains(current);) {
        if (current == category)
            return true;
        seen.insert(current);
        if (!store.ReadRow(TOPIC_DICT_CATEGORIES, current, row, false))
            break;
        current = row.GetInt(CATEGORY_FIELD_PARENT);
    }
    return false;
}

// The memos inside a text carry the text's group as well; left behind, they
// would be deleted with the old group although their text lives on elsewhere.
void MoveTextMemos(CTopicStore &store, int textId, int oldGroup, int newGroup)
{
    if (oldGroup == 0)
        return;
    CIdArray memos;
    store.GetKeysByLink(TOPIC_MEMOS, TOPIC_TEXTS, textId, memos);
    RowCursor row;
    for (int id : memos) {
        if (!store.ReadRow(TOPIC_MEMOS, id, row, false) || row.GetInt(MEMO_FIELD_GROUP) != oldGroup)
            continue;
        row.SetInt(MEMO_FIELD_GROUP, newGroup);
        row.WriteRow(false, false);
    }
}

} // namespace

bool CTalDoc::SetObjectInfo(ObjectInfoRequest &request)
{
    request.answered = false;
    const int id = request.id;
    RowCursor row;
    switch (request.topic) {
    case TOPIC_TEXTGROUPS: {
        if (!m_store.ReadRow(TOPIC_TEXTGROUPS, id, row, false))
            break;
        // Renumbering a tree sends every item; unchanged ones cost nothing.
        if (!ApplyGroupEdits(row, request)) {
            request.answered = true;
            break;
        }
        request.answered = row.WriteRow(false, false);
        CIdArray texts;
        m_store.GetKeysByLink(TOPIC_TEXTS, TOPIC_TEXTGROUPS, id, texts);
        for (int text : texts)
            NotifyLinkedRowsChanged(TOPIC_TEXTLINKS, TOPIC_TEXTS, text);
        break;
    }
    case TOPIC_TEXTSETS:
    case TOPIC_WORDSETS:
        if (!m_store.ReadRow(request.topic, id, row, false))
            break;
        if (!ApplyGroupEdits(row, request)) {
            request.answered = true;
            break;
        }
        request.answered = row.WriteRow(false, false);
        break;
    case TOPIC_TEXTS: {
        if (!m_store.ReadRow(TOPIC_TEXTS, id, row, false))
            break;
        bool changed = false;
        if (request.bits & OIR_NAME) {
            // A blank name is refused: the text would vanish from sight.
            const QString name = CutObjectName(request.name);
            if (!name.trimmed().isEmpty() && name != row.GetText(TEXT_FIELD_NAME)) {
                row.SetText(TEXT_FIELD_NAME, name);
                changed = true;
            }
        }
        if ((request.bits & OIR_STATE) && request.state != row.GetInt(TEXT_FIELD_STATE)) {
            row.SetInt(TEXT_FIELD_STATE, request.state);
            changed = true;
        }
        if ((request.bits & OIR_ORDER) && request.order != row.GetInt(TEXT_FIELD_INDEX)) {
            row.SetInt(TEXT_FIELD_INDEX, request.order);
            changed = true;
        }
        const int oldGroup = row.GetInt(TEXT_FIELD_GROUP);
        int newGroup = oldGroup;
        if ((request.bits & OIR_PARENT) && request.parentTopic == TOPIC_TEXTGROUPS &&
            (request.parentId == 0 || RowExists(m_store, TOPIC_TEXTGROUPS, request.parentId)))
            newGroup = request.parentId;
        if (newGroup != oldGroup) {
            row.SetInt(TEXT_FIELD_GROUP, newGroup);
            changed = true;
        }
        // Renumbering a tree sends every item; unchanged ones cost nothing.
        if (!changed) {
            request.answered = true;
            break;
        }
        // The text and the group its codings and memos name are one write.
        CBulkWriteScope write(*this);
        request.answered = row.WriteRow(false, false);
        if (!request.answered)
            break;
        m_panes.NotifyObjectChanged(TOPIC_TEXTS, id);
        NotifyLinkedRowsChanged(TOPIC_TEXTLINKS, TOPIC_TEXTS, id);
        if (newGroup != oldGroup) {
            m_panes.NotifyObjectChanged(TOPIC_TEXTGROUPS, newGroup);
            m_panes.NotifyObjectChanged(TOPIC_TEXTGROUPS, oldGroup);
            MoveTextCodings(id, newGroup);
            MoveTextMemos(m_store, id, oldGroup, newGroup);
            NotifyObjectMoved(TOPIC_TEXTS, id);
        }
        request.answered = write.Commit();
        break;
    }
    case TOPIC_TEXTLINKS:
    case TOPIC_WORDLINKS: {
        const int setTopic = request.topic == TOPIC_TEXTLINKS ? TOPIC_TEXTSETS : TOPIC_WORDSETS;
        if (!m_store.ReadRow(request.topic, id, row, false))
            break;
        bool changed = false;
        if ((request.bits & OIR_ORDER) && request.order != row.GetInt(SETLINK_FIELD_INDEX)) {
            row.SetInt(SETLINK_FIELD_INDEX, request.order);
            changed = true;
        }
        const int oldSet = row.GetInt(SETLINK_FIELD_SET);
        int newSet = oldSet;
        if ((request.bits & OIR_PARENT) && request.parentTopic == setTopic &&
            RowExists(m_store, setTopic, request.parentId))
            newSet = request.parentId;
        if (newSet != oldSet) {
            row.SetInt(SETLINK_FIELD_SET, newSet);
            changed = true;
        }
        if (!changed) {
            request.answered = true;
            break;
        }
        const int member = row.GetInt(SETLINK_FIELD_MEMBER);
        request.answered = row.WriteRow(false, false);
        if (request.answered && newSet != oldSet) {
            m_panes.NotifyObjectChanged(setTopic, newSet);
            m_panes.NotifyObjectChanged(setTopic, oldSet);
            NotifyObjectMoved(request.topic == TOPIC_TEXTLINKS ? TOPIC_TEXTS : TOPIC_CODEWORDS,
                              member);
        }
        break;
    }
    case TOPIC_CODEWORDS: {
        if (!m_store.ReadRow(TOPIC_CODEWORDS, id, row, false))
            break;
        bool changed = false;
        bool renamed = false;
        bool moved = false;
        const int oldParent = row.GetInt(CODE_FIELD_PARENT);

        if (request.bits & OIR_NAME) {
            const QString name = CutObjectName(request.name);
            if (name != row.GetText(CODE_FIELD_NAME)) {
                // A code keeps a real name, and no two codes under one parent
                // share one; the code's own current name never stands in the
                // way, so a change of case is allowed.
                bool refused = name.trimmed().isEmpty();
                if (!refused && m_options.m_bUniqueCodeNames)
                    refused = CodeNameTaken(m_store, name, id);
                if (!refused)
                    refused = FindSubcodeByName(m_store, oldParent, name.trimmed(), id) != 0;
                if (!refused) {
                    row.SetText(CODE_FIELD_NAME, name);
                    changed = renamed = true;
                }
            }
        }
        if ((request.bits & OIR_STATE) && request.state != row.GetInt(CODE_FIELD_STATE)) {
            row.SetInt(CODE_FIELD_STATE, request.state);
            changed = true;
        }
        if ((request.bits & OIR_ORDER) && request.order != row.GetInt(CODE_FIELD_INDEX)) {
            row.SetInt(CODE_FIELD_INDEX, request.order);
            changed = true;
        }
        if (request.bits & OIR_PARENT) {
            int newParent = -1;
            if (request.parentTopic == TOPIC_CODEWORDS)
                newParent = request.parentId;
            else if (request.parentTopic == TOPIC_CODE_ROOT)
                newParent = 0;
            // A code cannot go under itself or its own subtree: the tree would
            // become a loop that every walk over it follows for ever.
            if (newParent >= 0 && newParent != oldParent &&
                (newParent == 0 ||
                 (RowExists(m_store, TOPIC_CODEWORDS, newParent) && newParent != id &&
                  !CCodeTree(m_store).IsAncestor(id, newParent)))) {
                const QString name = row.GetText(CODE_FIELD_NAME);
                if (FindSubcodeByName(m_store, newParent, name.trimmed(), id) != 0)
                    row.SetText(CODE_FIELD_NAME, FreeSiblingName(m_store, newParent, name, id));
                row.SetInt(CODE_FIELD_PARENT, newParent);
                changed = moved = true;
            }
        }
        if (!changed)
            break;
        request.answered = row.WriteRow(false, false);
        if (!request.answered)
            break;
        m_panes.NotifyObjectChanged(TOPIC_CODEWORDS, id);
        if (renamed || moved)
            NotifyLinkedRowsChanged(TOPIC_CODINGS, TOPIC_CODEWORDS, id);
        if (moved)
            NotifyObjectMoved(TOPIC_CODEWORDS, id);
        break;
    }
    case TOPIC_DICT_CATEGORIES: {
        if (!m_store.ReadRow(TOPIC_DICT_CATEGORIES, id, row, false))
            break;
        bool changed = false;
        if ((request.bits & OIR_STATE) && request.state != row.GetInt(CATEGORY_FIELD_STATE)) {
            row.SetInt(CATEGORY_FIELD_STATE, request.state);
            changed = true;
        }
        if (request.bits & OIR_NAME) {
            const QString name = CutObjectName(request.name);
            const int owner = FindCategoryByName(name);
            if ((owner == 0 || owner == id) && name != row.GetText(CATEGORY_FIELD_NAME)) {
                row.SetText(CATEGORY_FIELD_NAME, name);
                changed = true;
            }
        }
        if ((request.bits & OIR_PARENT) && !IsCategoryInSubtree(m_store, id, request.parentId)) {
            row.SetInt(CATEGORY_FIELD_PARENT, request.parentId);
            changed = true;
        }
        if (!changed)
            break;
        request.answered = row.WriteRow(false, false);
        if (request.answered)
            m_panes.NotifyObjectChanged(TOPIC_DICT_CATEGORIES, id);
        break;
    }
    default:
        break;
    }
    return request.answered;
}

int CTalDoc::FindCategoryByName(const QString &name)
{
    CIdArray keys;
    m_store.ListKeys(TOPIC_DICT_CATEGORIES, keys);
    std::sort(keys.begin(), keys.end());
    RowCursor row;
    for (int id : keys) {
        if (m_store.ReadRow(TOPIC_DICT_CATEGORIES, id, row, false) &&
            EqualIgnoringCase(row.GetText(CATEGORY_FIELD_NAME), name))
            return id;
    }
    return 0;
}

void CTalDoc::RecountCategoryWords(int categoryId)
{
    RowCursor row;
    if (categoryId <= 0 || !m_store.ReadRow(TOPIC_DICT_CATEGORIES, categoryId, row, false))
        return;
    CIdArray words;
    m_store.GetKeysByLink(TOPIC_DICT_WORDS, TOPIC_DICT_CATEGORIES, categoryId, words);
    if (row.GetInt(DICT_CATEGORY_FIELD_WORD_COUNT) == words.size())
        return;
    row.SetInt(DICT_CATEGORY_FIELD_WORD_COUNT, int(words.size()));
    if (row.WriteRow(false, false))
        m_panes.NotifyObjectChanged(TOPIC_DICT_CATEGORIES, categoryId);
}

void CTalDoc::MoveTextCodings(int textId, int groupId)
{
    {
        CBulkWriteScope bulk(*this);
        CIdArray codings;
        m_store.GetKeysByLink(TOPIC_CODINGS, TOPIC_TEXTS, textId, codings);
        RowCursor row;
        for (int id : codings) {
            if (!m_store.ReadRow(TOPIC_CODINGS, id, row, false))
                continue;
            row.SetInt(CodingField::GROUP, groupId);
            row.WriteRow(false, false);
        }
        if (!bulk.Commit())
            return;
    }
    NotifyLinkedRowsChanged(TOPIC_CODINGS, TOPIC_TEXTS, textId);
}
