// Activation of texts and codes: the material of every analysis. Activation
// lives in memory only (rows are written back silently, never to the database).

#include "data/tal_doc.h"

#include "data/activation_conditions.h"
#include "data/coding_fields.h"
#include "data/coding_snapshot.h"
#include "data/object_color.h"
#include "data/project_settings.h"
#include "data/retrieval_engine.h"
#include "data/row_cursor.h"
#include "data/topic.h"

#include <unordered_map>

namespace
{

// A row that does not exist counts as having the default object colour, so it can still match a
// list that holds that colour. An empty list matches nothing, which turns a colour filter without
// colours into a general deactivation.
bool ColorInList(int storedType, bool exists, const QList<int> &list)
{
    const ColorRef color = exists ? ColorFromStored(storedType) : DEFAULT_OBJECT_COLOR;
    for (int c : list)
        if (ColorRef(c) == color)
            return true;
    return false;
}

// Sets or clears the activation bit of a row copy; true when it changed.
bool ApplyActiveBit(RowCursor &row, int stateField, bool on)
{
    const int state = row.GetInt(stateField);
    const bool isOn = (state & ROW_STATE_ACTIVE) != 0;
    // Callers write the row and notify the panes on true, so a row already in the wanted state
    // costs neither.
    if (isOn == on)
        return false;
    // The other bits of the state field must survive, hence the masks instead of a plain
    // assignment.
    row.SetInt(stateField, on ? (state | ROW_STATE_ACTIVE) : (state & ~ROW_STATE_ACTIVE));
    return true;
}

// The keys are gathered before the caller starts its loop, so the loop can write rows without
// walking a live list.
CIdArray Keys(const CTopicStore &store, int topic)
{
    CIdArray ids;
    store.ListKeys(topic, ids);
    return ids;
}

// A parent key of 0 gives the rows without a parent: ActivateAllCodes gets the top-level codes
// this way, PopulatePanes the texts outside any group.
CIdArray LinkedKeys(const CTopicStore &store, int topic, int parentTopic, int parentKey)
{
    CIdArray ids;
    store.GetKeysByLink(topic, parentTopic, parentKey, ids);
    return ids;
}

// The member links of every set, set by set (a member of two sets comes twice).
CIdArray LinksOfAllSets(const CTopicStore &store, int linkTopic, int setTopic)
{
    CIdArray links;
    // A member met a second time does no harm in the activation batches: its bit already has the
    // wanted value, so that call reports no change.
    for (int set : Keys(store, setTopic))
        links.append(LinkedKeys(store, linkTopic, setTopic, set));
    return links;
}

// After a batch of text activation changes: recount and re-run the retrieval.
bool FinishTextChanges(CTalDoc &doc, bool changed)
{
    // Any text may hold codings of any code, so all codes are recounted (0), and a batch that
    // changed nothing skips both costly steps.
    if (changed) {
        doc.UpdateActiveCodingCounts(0);
        doc.RunRetrieval(doc.m_options, false);
    }
    return changed;
}

// After a batch of code activation changes: re-run the retrieval.
bool FinishCodeChanges(CTalDoc &doc, bool changed)
{
    // No recount is needed here, because the coding counts depend on which texts are active and
    // not on which codes are.
    if (changed)
        doc.RunRetrieval(doc.m_options, false);
    return changed;
}

// Sets every key of a batch (none is skipped after the first change); true
// when any of them changed.
template <typename Set> bool SetEach(const CIdArray &keys, Set set)
{
    bool changed = false;
    for (int key : keys)
        if (set(key))
            changed = true;
    return changed;
}

// Flips the activation bit of a row in memory only; false for a missing row,
// else `on` tells the new state.
bool FlipActiveBit(CTopicStore &store, int topic, int stateField, int id, bool &on)
{
    RowCursor row;
    if (!store.ReadRow(topic, id, row, false))
        return false;
    // The new state is the opposite of the stored one, so ApplyActiveBit is sure to change the row
    // and its result can be ignored.
    on = (row.GetInt(stateField) & ROW_STATE_ACTIVE) == 0;
    ApplyActiveBit(row, stateField, on);
    row.WriteRowSilent();
    return true;
}

// A code's subtree walk ends after this many levels, so that a damaged
// project whose parents form a cycle cannot run away.
int CodeDepthLimit(const CTopicStore &store)
{
    // A sound chain of parents cannot be longer than the number of codes, so the limit never cuts
    // one short. With 3 codes nested in each other the limit is 4, and the walk reaches the
    // deepest code with 2 levels left.
    return store.GetRowCount(TOPIC_CODEWORDS) + 1;
}

// Sets one code, then calls itself for the codes directly below it. The result is true when the
// code or anything beneath it changed, even if the code itself already had the wanted state.
bool SetCodeActivationWalk(CTalDoc &doc, int codeId, bool on, bool finish, bool withSubcodes,
                           bool byColor, int depthLeft)
{
    CTopicStore &store = doc.GetStore();
    RowCursor row;
    const bool exists = store.ReadRow(TOPIC_CODEWORDS, codeId, row, false);
    // With byColor the passed value is dropped and each code is judged by its own colour, so a
    // subcode can end up active under an inactive parent.
    if (byColor)
        on = ColorInList(exists ? row.GetInt(CodeField::TYPE) : 0, exists, g_colorCodesFilter);
    // The row is written further down, so a missing code stops here, and nothing below it is
    // visited.
    if (!exists)
        return false;
    bool changed = false;
    if (ApplyActiveBit(row, CodeField::STATE, on)) {
        row.WriteRowSilent();
        doc.GetPanes().NotifyObjectChanged(TOPIC_CODEWORDS, codeId);
        // The code is also shown as a member of code sets; the rows linking it there have to be
        // redrawn along with it.
        doc.NotifyLinkedRowsChanged(TOPIC_WORDLINKS, TOPIC_CODEWORDS, codeId);
        changed = true;
    }
    // This stands outside the test above because subcodes may differ from a parent that needed no
    // change. The project option can hold back the descent even when the caller asks for it.
    if ((withSubcodes || byColor) && doc.m_options.m_bActivateSubcodes && depthLeft > 0) {
        // A code that is its own parent is skipped at once, while longer cycles run out through
        // depthLeft. Subcodes get finish = false, so the retrieval runs at most once, at the code
        // where the walk began.
        for (int sub : LinkedKeys(store, TOPIC_CODEWORDS, TOPIC_CODEWORDS, codeId))
            if (sub != codeId &&
                SetCodeActivationWalk(doc, sub, on, false, withSubcodes, byColor, depthLeft - 1))
                changed = true;
    }
    if (changed && finish)
        doc.RunRetrieval(doc.m_options, false);
    return changed;
}

} // namespace

// Translates a tree item into the matching call: kind is the topic of the item and id its row,
// which the root kinds ignore.
void CTalDoc::SetActivation(int kind, int id, bool on, bool keepSubcodes)
{
    switch (kind) {
    case TOPIC_TEXT_ROOT:
        ActivateAllTexts(on, false);
        break;
    case TOPIC_TEXTGROUPS:
        ActivateTextGroup(id, on);
        break;
    case TOPIC_SET_ROOT:
        ActivateAllSetTexts(on);
        break;
    case TOPIC_TEXTSETS:
        ActivateTextSet(id, on);
        break;
    case TOPIC_TEXTS:
        // Single items ask for the finishing step themselves; the group and set methods suppress
        // it per member and run it once at the end.
        SetTextActivation(id, on, true);
        break;
    case TOPIC_TEXTLINKS:
        SetTextLinkActivation(id, on, true);
        break;
    case TOPIC_CODE_ROOT:
        ActivateAllCodes(on, false);
        break;
    case TOPIC_CODEWORDS:
        SetCodeActivation(id, on, true, !keepSubcodes, false);
        break;
    case TOPIC_CODESET_ROOT:
        ActivateAllCodesets(on);
        break;
    case TOPIC_WORDSETS:
        ActivateCodeset(id, on);
        break;
    case TOPIC_WORDLINKS:
        SetCodesetLinkActivation(id, on, true);
        break;
    default:
        break;
    }
}

// Returns false both for a missing text and for one already in the wanted state; neither touches
// the counter or the panes.
bool CTalDoc::SetTextActivation(int textId, bool on, bool finish)
{
    RowCursor row;
    if (!m_store.ReadRow(TOPIC_TEXTS, textId, row, false) ||
        !ApplyActiveBit(row, TextField::STATE, on))
        return false;
    row.WriteRowSilent();
    // Reached only after the bit really changed, so setting the same text on twice counts it once.
    m_nActivatedTexts += on ? 1 : -1;
    m_panes.NotifyObjectChanged(TOPIC_TEXTS, textId);
    NotifyLinkedRowsChanged(TOPIC_TEXTLINKS, TOPIC_TEXTS, textId);
    // The bit has changed by now, so finish takes the place of the changed flag: batch callers
    // pass false and recount later.
    FinishTextChanges(*this, finish);
    return true;
}

// The activation belongs to the text and not to its membership, so switching it through one set
// shows in the other sets holding that text as well.
bool CTalDoc::SetTextLinkActivation(int linkId, bool on, bool finish)
{
    RowCursor link;
    if (!m_store.ReadRow(TOPIC_TEXTLINKS, linkId, link, false))
        return false;
    return SetTextActivation(link.GetInt(TextlinkField::TEXT), on, finish);
}

bool CTalDoc::SetCodeActivation(int codeId, bool on, bool finish, bool withSubcodes, bool byColor)
{
    return SetCodeActivationWalk(*this, codeId, on, finish, withSubcodes, byColor,
                                 CodeDepthLimit(m_store));
}

bool CTalDoc::SetCodesetLinkActivation(int linkId, bool on, bool finish)
{
    RowCursor link;
    if (!m_store.ReadRow(TOPIC_WORDLINKS, linkId, link, false))
        return false;
    // A code reached through a set takes its subcodes along, as far as the project option allows.
    return SetCodeActivation(link.GetInt(WordlinkField::CODE), on, finish, true, false);
}

bool CTalDoc::ActivateAllTexts(bool on, bool byColor)
{
    bool changed = false;
    for (int text : Keys(m_store, TOPIC_TEXTS)) {
        bool value = on;
        if (byColor) {
            RowCursor row;
            const bool exists = m_store.ReadRow(TOPIC_TEXTS, text, row, false);
            // Under a colour filter the on argument has no effect: texts whose colour is missing
            // from the filter are switched off.
            value =
                ColorInList(exists ? row.GetInt(TextField::TYPE) : 0, exists, g_colorTextFilter);
        }
        if (SetTextActivation(text, value, false))
            changed = true;
    }
    return FinishTextChanges(*this, changed);
}

bool CTalDoc::ActivateAllCodes(bool on, bool byColor)
{
    // Starts from the top-level codes and leaves the rest to the walk. One of the last two
    // arguments is true in either mode, so the descent is always asked for.
    return FinishCodeChanges(
        *this, SetEach(LinkedKeys(m_store, TOPIC_CODEWORDS, TOPIC_CODEWORDS, 0), [&](int code) {
            return SetCodeActivation(code, on, false, !byColor, byColor);
        }));
}

bool CTalDoc::ActivateTextGroup(int groupId, bool on)
{
    // The whole batch runs while this argument is evaluated, so the single recount and retrieval
    // see the final state of the group.
    return FinishTextChanges(
        *this, SetEach(LinkedKeys(m_store, TOPIC_TEXTS, TOPIC_TEXTGROUPS, groupId),
                       [&](int text) { return SetTextActivation(text, on, false); }));
}

bool CTalDoc::ActivateTextSet(int setId, bool on)
{
    return FinishTextChanges(
        *this, SetEach(LinkedKeys(m_store, TOPIC_TEXTLINKS, TOPIC_TEXTSETS, setId),
                       [&](int link) { return SetTextLinkActivation(link, on, false); }));
}

bool CTalDoc::ActivateAllSetTexts(bool on)
{
    return FinishTextChanges(
        *this, SetEach(LinksOfAllSets(m_store, TOPIC_TEXTLINKS, TOPIC_TEXTSETS),
                       [&](int link) { return SetTextLinkActivation(link, on, false); }));
}

bool CTalDoc::ActivateCodeset(int codesetId, bool on)
{
    // The same code may be reached both directly and as a subcode of another member; the second
    // visit simply finds it done.
    return FinishCodeChanges(
        *this, SetEach(LinkedKeys(m_store, TOPIC_WORDLINKS, TOPIC_WORDSETS, codesetId),
                       [&](int link) { return SetCodesetLinkActivation(link, on, false); }));
}

bool CTalDoc::ActivateAllCodesets(bool on)
{
    return FinishCodeChanges(
        *this, SetEach(LinksOfAllSets(m_store, TOPIC_WORDLINKS, TOPIC_WORDSETS),
                       [&](int link) { return SetCodesetLinkActivation(link, on, false); }));
}

void CTalDoc::DeactivateAll(bool notify, bool texts, bool codes)
{
    CIdArray changedTexts, changedCodes;
    // Clears the bits directly instead of going through the single setters, which keeps
    // notifications out of the loop. The ids are collected only if someone is to be told.
    auto clearAll = [&](int topic, int stateField, CIdArray &changed) {
        for (int id : Keys(m_store, topic)) {
            RowCursor row;
            if (!m_store.ReadRow(topic, id, row, false) || !ApplyActiveBit(row, stateField, false))
                continue;
            row.WriteRowSilent();
            if (notify)
                changed.append(id);
        }
    };
    if (texts) {
        clearAll(TOPIC_TEXTS, TextField::STATE, changedTexts);
        m_nActivatedTexts = 0;
    }
    if (notify) {
        for (int id : changedTexts)
            m_panes.NotifyObjectChanged(TOPIC_TEXTS, id);
        for (int link : Keys(m_store, TOPIC_TEXTLINKS))
            m_panes.NotifyObjectChanged(TOPIC_TEXTLINKS, link);
    }
    if (codes) {
        clearAll(TOPIC_CODEWORDS, CodeField::STATE, changedCodes);
        m_nActivatedCodes = 0;
    }
    // Clearing one side alone can leave a result, so the retrieval has to run again. With both
    // sides cleared the run is spared and the count is set to 0 by hand.
    const bool rerun = !(texts && codes);
    if (rerun)
        RunRetrieval(m_options, false);
    else
        m_nRetrievedCodings = 0;
    if (notify) {
        for (int id : changedCodes)
            m_panes.NotifyObjectChanged(TOPIC_CODEWORDS, id);
        // Sends its own notification for codes whose count differs, so it follows the one about
        // the cleared bits.
        UpdateActiveCodingCounts(0);
        // A re-run has already replaced the panes' segments with its result
        // (modes 1 to 9 need no activated code), which they keep showing.
        if (!rerun)
            m_panes.NotifyObjectRemoved(TOPIC_CODINGS, 0);
        for (int link : Keys(m_store, TOPIC_WORDLINKS))
            m_panes.NotifyObjectChanged(TOPIC_WORDLINKS, link);
    }
}

// Neither recounts nor retrieves; a caller has to do that afterwards, as InvertTextActivation does
// once for its whole loop.
void CTalDoc::ToggleTextActivation(int textId)
{
    bool on = false;
    if (!FlipActiveBit(m_store, TOPIC_TEXTS, TextField::STATE, textId, on))
        return;
    m_nActivatedTexts += on ? 1 : -1;
    m_panes.NotifyObjectChanged(TOPIC_TEXTS, textId);
    NotifyLinkedRowsChanged(TOPIC_TEXTLINKS, TOPIC_TEXTS, textId);
}

// Flips this one code and leaves its subcodes alone, whatever the project option says.
void CTalDoc::ToggleCodeActivation(int codeId)
{
    bool on = false;
    if (!FlipActiveBit(m_store, TOPIC_CODEWORDS, CodeField::STATE, codeId, on))
        return;
    m_nActivatedCodes += on ? 1 : -1;
    m_panes.NotifyObjectChanged(TOPIC_CODEWORDS, codeId);
}

void CTalDoc::InvertTextActivation()
{
    for (int text : Keys(m_store, TOPIC_TEXTS))
        ToggleTextActivation(text);
    FinishTextChanges(*this, true);
}

void CTalDoc::InvertCodeActivation()
{
    // The list holds the subcodes too, so each code is flipped exactly once; descending from the
    // parents here would flip some of them back.
    for (int code : Keys(m_store, TOPIC_CODEWORDS))
        ToggleCodeActivation(code);
    RunRetrieval(m_options, false);
}

// The conditions replace the activation instead of adding to it: a text that fails them is
// switched off even if it was active before.
bool CTalDoc::ActivateTextsByVariables(const CConditionArray &conditions)
{
    bool changed = false;
    for (int text : Keys(m_store, TOPIC_TEXTS)) {
        RowCursor row;
        if (!m_store.ReadRow(TOPIC_TEXTS, text, row, false))
            continue;
        const bool result = EvaluateConditions(conditions, row);
        // The cursor is released before SetTextActivation reads and writes the same row through a
        // cursor of its own.
        row.Free();
        if (SetTextActivation(text, result, false))
            changed = true;
    }
    return FinishTextChanges(*this, changed);
}

bool CTalDoc::IsCodeActivated(int codeId) const
{
    RowCursor row;
    // ReadRow is not const, hence the cast; nothing is written here. A missing code counts as not
    // activated.
    return const_cast<CTopicStore &>(m_store).ReadRow(TOPIC_CODEWORDS, codeId, row, false) &&
           (row.GetInt(CodeField::STATE) & ROW_STATE_ACTIVE);
}

// Climbs the parents until an active code is found or parent 0 is reached. For code 7 below 3,
// with 3 at the top, it reads 7, then 3, then gives up. The guard ends the climb if the parents
// form a cycle.
bool CTalDoc::IsCodeOrAncestorActivated(int codeId) const
{
    CTopicStore &store = const_cast<CTopicStore &>(m_store);
    int guard = CodeDepthLimit(m_store);
    while (codeId != 0 && guard-- > 0) {
        RowCursor row;
        if (!store.ReadRow(TOPIC_CODEWORDS, codeId, row, false))
            return false;
        if (row.GetInt(CodeField::STATE) & ROW_STATE_ACTIVE)
            return true;
        codeId = row.GetInt(CodeField::PARENT);
    }
    return false;
}

bool CTalDoc::IsCodingActivated(int codingId) const
{
    CTopicStore &store = const_cast<CTopicStore &>(m_store);
    RowCursor coding, text;
    if (!store.ReadRow(TOPIC_CODINGS, codingId, coding, false))
        return false;
    if (!store.ReadRow(TOPIC_TEXTS, coding.GetInt(CodingField::TEXT_ID), text, false) ||
        !(text.GetInt(TextField::STATE) & ROW_STATE_ACTIVE))
        return false;
    const int code = coding.GetInt(CodingField::CODE);
    // The code's own bit decides, not that of an ancestor. The code in the mode slot also passes
    // without being activated, and the test against 0 keeps a coding without a code from matching
    // an empty slot.
    return IsCodeActivated(code) || (code != 0 && code == ModeCodeSlot(m_options));
}

int CTalDoc::GetActivatedCodes(CIdArray &ids) const
{
    ids.clear();
    int count = 0;
    CollectActivatedCodes(count, ids);
    return count;
}

// Adds to both arguments without resetting them; GetActivatedCodes clears them first.
void CTalDoc::CollectActivatedCodes(int &count, CIdArray &ids) const
{
    CRowScanner codes(m_store, TOPIC_CODEWORDS, {CodeField::STATE});
    for (int r = 0; r < codes.GetRowCount(); ++r) {
        if (codes.Get(r, 0) & ROW_STATE_ACTIVE) {
            ids.append(codes.GetKey(r));
            ++count;
        }
    }
}

// Code 0 stands for all codes. The counts are kept in the code rows, in memory, and take in
// codings of active texts only.
void CTalDoc::UpdateActiveCodingCounts(int codeId)
{
    if (!m_bCountActiveCodings)
        return;
    // One pass over the codings counts every code at once.
    std::unordered_map<int, int> counts;
    {
        // The inner block lets go of the snapshot before the code rows are written.
        CCodingSnapshot snapshot(m_store);
        for (const CCodingSnapshot::Coding &c : snapshot.GetCodings())
            if ((codeId == 0 || c.codeId == codeId) && snapshot.IsTextActive(c.textId))
                ++counts[c.codeId];
    }
    const CIdArray codes = codeId == 0 ? Keys(m_store, TOPIC_CODEWORDS) : CIdArray{codeId};
    // Loops over the codes and not over the counts, because a code whose last active coding has
    // gone is missing from the map and still needs its 0.
    for (int code : codes) {
        RowCursor row;
        if (!m_store.ReadRow(TOPIC_CODEWORDS, code, row, false))
            continue;
        auto it = counts.find(code);
        const int count = it == counts.end() ? 0 : it->second;
        // An unchanged count is neither written nor announced, which spares the panes a redraw of
        // that code.
        if (row.GetInt(CodeField::ACTIVE_CODES) == count)
            continue;
        row.SetInt(CodeField::ACTIVE_CODES, count);
        row.WriteRowSilent();
        m_panes.NotifyObjectChanged(TOPIC_CODEWORDS, code);
    }
}

void CTalDoc::SetCountActiveCodings(bool on)
{
    m_bCountActiveCodings = on;
    if (on)
        UpdateActiveCodingCounts(0);
}

void CTalDoc::PopulatePanes(bool refreshFonts)
{
    // The activation is cleared without notification, as the panes are only about to receive their
    // objects.
    DeactivateAll(false, true, true);
    if (refreshFonts)
        m_panes.RefreshFonts();
    m_panes.NotifyObjectsAdded(TOPIC_TEXTS, LinkedKeys(m_store, TOPIC_TEXTS, TOPIC_TEXTGROUPS, 0),
                               TOPIC_TEXTGROUPS, 0);
    const CIdArray groups = Keys(m_store, TOPIC_TEXTGROUPS);
    m_panes.NotifyObjectsAdded(TOPIC_TEXTGROUPS, groups, TOPIC_TEXT_ROOT, 0);
    // Parents are announced before their children: the groups are in the panes by the time their
    // texts are added.
    for (int group : groups)
        m_panes.NotifyObjectsAdded(TOPIC_TEXTS,
                                   LinkedKeys(m_store, TOPIC_TEXTS, TOPIC_TEXTGROUPS, group),
                                   TOPIC_TEXTGROUPS, group);
    m_panes.NotifyObjectChanged(TOPIC_TEXT_ROOT, 0);
    const CIdArray sets = Keys(m_store, TOPIC_TEXTSETS);
    m_panes.NotifyObjectsAdded(TOPIC_TEXTSETS, sets, TOPIC_SET_ROOT, 0);
    for (int set : sets)
        m_panes.NotifyObjectsAdded(TOPIC_TEXTLINKS,
                                   LinkedKeys(m_store, TOPIC_TEXTLINKS, TOPIC_TEXTSETS, set),
                                   TOPIC_TEXTSETS, set);
    m_panes.NotifyObjectChanged(TOPIC_SET_ROOT, 0);
    NotifyCodeSubtreeAdded(0);
    // The recount announces changed codes, so the code tree must have been added before.
    UpdateActiveCodingCounts(0);
    m_panes.NotifyObjectChanged(TOPIC_CODE_ROOT, 0);
    const CIdArray codesets = Keys(m_store, TOPIC_WORDSETS);
    m_panes.NotifyObjectsAdded(TOPIC_WORDSETS, codesets, TOPIC_CODESET_ROOT, 0);
    for (int set : codesets)
        m_panes.NotifyObjectsAdded(TOPIC_WORDLINKS,
                                   LinkedKeys(m_store, TOPIC_WORDLINKS, TOPIC_WORDSETS, set),
                                   TOPIC_WORDSETS, set);
    m_panes.NotifyObjectChanged(TOPIC_CODESET_ROOT, 0);
}
