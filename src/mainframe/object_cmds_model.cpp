/*
 * Turns object menu commands into requests for overview tables, and tests whether a single object
 * belongs to a table with a given scope. BuildObjectOverview gathers row ids by following the
 * store's links and notes the scope they came from as a kind and an id. OverviewScopeHolds takes a
 * type and scope of the same form and checks one object from the other end, going from the object
 * up to its text, code or set. The two have to agree, so a new scope kind in one needs its case in
 * the other. The functions at the end are small independent rules for commands, weights, sorting,
 * widths and font names.
 */
#include "mainframe/object_cmds_model.h"

#include "data/row_cursor.h"
#include "data/tal_doc.h"
#include "data/topic_ids.h"
#include "data/object_rows.h"
#include "platform/ui_strings.h"
#include "tools/overview_types.h"

#include <algorithm>

#include <cmath>

namespace
{

constexpr int IDS_CODE = 1040;
constexpr int IDS_TEXT = 1042;
constexpr int IDS_ALL_TEXTS = 57717;
constexpr int IDS_GROUP = 57718;
constexpr int IDS_ALL_CODES = 57719;
constexpr int IDS_SET = 57720;
constexpr int IDS_ALL_SETS = 57721;
constexpr int MAX_CAPTION_NAME = 511;

// The id is tested before the store is read, so the 0 that a missing link gives simply counts as
// not existing.
bool Exists(CTalDoc &doc, int topic, int id)
{
    RowCursor row;
    return id > 0 && doc.m_store.ReadRow(topic, id, row, false);
}

// "caption: full name of the scope object".
QString ScopedCaption(CTalDoc &doc, int stringId, int topic, int id)
{
    // Only the name is cut, to 511 characters; the caption and the colon come on top of that.
    return UiString(stringId) + QStringLiteral(": ") +
           doc.m_store.GetRowText(topic, id, true).left(MAX_CAPTION_NAME);
}

CIdArray Linked(CTalDoc &doc, int topic, int parentTopic, int parentId)
{
    CIdArray ids;
    doc.m_store.GetKeysByLink(topic, parentTopic, parentId, ids);
    return ids;
}

CIdArray AllKeys(CTalDoc &doc, int topic)
{
    CIdArray ids;
    doc.m_store.ListKeys(topic, ids);
    return ids;
}

// The texts of a set's entries, entries without text skipped.
void AppendSetTexts(CTalDoc &doc, int setId, CIdArray &texts)
{
    // A text that is in several sets is appended once for each entry. TextsOverview removes the
    // repeats.
    for (int entry : Linked(doc, TOPIC_TEXTLINKS, TOPIC_TEXTSETS, setId))
        if (const int text = doc.m_store.GetLinkedKey(TOPIC_TEXTLINKS, entry, TOPIC_TEXTS))
            texts.append(text);
}

// The codes of a code set's entries, entries without code skipped.
void AppendCodesetCodes(CTalDoc &doc, int codesetId, CIdArray &codes)
{
    // The code is resolved by GetCodesetLinkCode, not by a plain link, and CodeInCodeset uses the
    // same call, so both see the same members. Repeats are left for the caller to remove.
    for (int entry : Linked(doc, TOPIC_WORDLINKS, TOPIC_WORDSETS, codesetId))
        if (const int code = doc.GetCodesetLinkCode(entry))
            codes.append(code);
}

CIdArray CodingsOf(CTalDoc &doc, int parentTopic, const CIdArray &parents)
{
    CIdArray codings;
    // All parents add to the same array, so a coding reached through two parents would appear
    // twice without the removal below. Dropping codings without a code matches OverviewScopeHolds,
    // which refuses them too.
    for (int parent : parents)
        doc.m_store.GetKeysByLink(TOPIC_CODINGS, parentTopic, parent, codings);
    RemoveDuplicateIds(codings);
    doc.RemoveCodelessCodings(codings);
    return codings;
}

CIdArray MemosOfTexts(CTalDoc &doc, const CIdArray &texts)
{
    CIdArray memos;
    for (int text : texts)
        doc.m_store.GetKeysByLink(TOPIC_MEMOS, TOPIC_TEXTS, text, memos);
    RemoveDuplicateIds(memos);
    return memos;
}

CIdArray MemosOfCodes(CTalDoc &doc, const CIdArray &codes)
{
    // A memo that belongs to two of the codes is found twice, hence the removal of duplicates at
    // the end.
    QList<int> memos;
    for (int code : codes)
        doc.FindMemosOfCode(code, memos);
    RemoveDuplicateIds(memos);
    return memos;
}

// One of the three overviews of a list of texts: their codings (type 10),
// memos (11) or the texts themselves (5).
void TextsOverview(CTalDoc &doc, int type, CIdArray texts, OverviewRequest &out)
{
    // The list is a copy, so the caller's array stays as it is. Texts 4, 7, 4 are reduced to one 4
    // and one 7 before their rows are collected.
    RemoveDuplicateIds(texts);
    out.type = type;
    if (type == TOPIC_CODINGS)
        out.rows = CodingsOf(doc, TOPIC_TEXTS, texts);
    else if (type == TOPIC_MEMOS)
        out.rows = MemosOfTexts(doc, texts);
    else
        out.rows = texts;
}

// Works only for three consecutive command numbers in the order codings, memos, texts, with first
// being the lowest. For 20034 and first 20033 the index is 1, which gives TOPIC_MEMOS.
int TypeOfTriple(int command, int first)
{
    static const int types[] = {TOPIC_CODINGS, TOPIC_MEMOS, TOPIC_TEXTS};
    return types[command - first];
}

} // namespace

// Returns false for a command it does not handle or an object that no longer exists, and out is
// then in its reset state. A true result may still carry an empty row list, for example for a
// group without texts.
bool BuildObjectOverview(CTalDoc &doc, int command, int kind, int id, OverviewRequest &out)
{
    out = OverviewRequest();
    switch (command) {
    case 20002:
    case 20003:
    case 20004:
        TextsOverview(doc, TypeOfTriple(command, 20002), AllKeys(doc, TOPIC_TEXTS), out);
        out.caption = UiString(IDS_ALL_TEXTS);
        out.scopeKind = TOPIC_TEXT_ROOT;
        return true;
    case 20010:
    case 20013:
    case 20014:
        if (!Exists(doc, TOPIC_TEXTGROUPS, id))
            return false;
        // These three numbers are not consecutive: 20013 less 20010 is 3, outside the table of
        // TypeOfTriple, so the type is chosen here.
        TextsOverview(doc, command == 20010 ? TOPIC_CODINGS : command == 20013 ? TOPIC_MEMOS : TOPIC_TEXTS,
                      Linked(doc, TOPIC_TEXTS, TOPIC_TEXTGROUPS, id), out);
        out.caption = ScopedCaption(doc, IDS_GROUP, TOPIC_TEXTGROUPS, id);
        out.scopeKind = TOPIC_TEXTGROUPS;
        out.scopeId = id;
        return true;
    case 20021:
    case 20022:
    case 20023:
    case 20048:
    case 20049:
    case 20050: {
        // The commands from 20048 on carry the id of a set entry, the others the id of a text. The
        // entry is resolved to its text first, and the scope then names the text, so both ways
        // lead to the same overview.
        const bool entry = command >= 20048;
        const int text = entry ? doc.m_store.GetLinkedKey(TOPIC_TEXTLINKS, id, TOPIC_TEXTS) : id;
        if (!Exists(doc, TOPIC_TEXTS, text))
            return false;
        TextsOverview(doc, TypeOfTriple(command, entry ? 20048 : 20021), {text}, out);
        out.caption = ScopedCaption(doc, IDS_TEXT, TOPIC_TEXTS, text);
        out.scopeKind = TOPIC_TEXTS;
        out.scopeId = text;
        return true;
    }
    case 20033:
    case 20034:
    case 20035: {
        CIdArray texts;
        // Collects the texts of every set; texts that are in no set do not appear, unlike in the
        // overview of all texts.
        for (int set : AllKeys(doc, TOPIC_TEXTSETS))
            AppendSetTexts(doc, set, texts);
        TextsOverview(doc, TypeOfTriple(command, 20033), texts, out);
        out.caption = UiString(IDS_ALL_SETS);
        out.scopeKind = TOPIC_SET_ROOT;
        return true;
    }
    case 20041:
    case 20042:
    case 20043: {
        if (!Exists(doc, TOPIC_TEXTSETS, id))
            return false;
        CIdArray texts;
        AppendSetTexts(doc, id, texts);
        TextsOverview(doc, TypeOfTriple(command, 20041), texts, out);
        out.caption = ScopedCaption(doc, IDS_SET, TOPIC_TEXTSETS, id);
        out.scopeKind = TOPIC_TEXTSETS;
        out.scopeId = id;
        return true;
    }
    case 20054:
        out.type = TOPIC_CODINGS;
        out.rows = CodingsOf(doc, TOPIC_CODEWORDS, AllKeys(doc, TOPIC_CODEWORDS));
        out.caption = UiString(IDS_ALL_CODES);
        out.scopeKind = TOPIC_CODE_ROOT;
        return true;
    case 20055: {
        QList<int> memos;
        doc.FindCodeLinkedMemos(memos);
        out.type = TOPIC_MEMOS;
        out.rows = memos;
        out.caption = UiString(IDS_ALL_CODES);
        out.scopeKind = TOPIC_CODE_ROOT; // the memos of every code
        return true;
    }
    case 20062:
    case 20063: {
        // A model node's menu sends these too, its node id in place of the
        // kind: the code itself decides.
        if (!Exists(doc, TOPIC_CODEWORDS, id))
            return false;
        if (command == 20062) {
            // The list starts with the code itself and CollectSubcodes adds the ones below it.
            // OverviewScopeHolds tests codings with subcodes as well, so the two stay in step.
            QList<int> codes{id};
            doc.CollectSubcodes(id, codes);
            out.type = TOPIC_CODINGS;
            out.rows = CodingsOf(doc, TOPIC_CODEWORDS, codes);
        } else {
            out.type = TOPIC_MEMOS;
            out.rows = MemosOfCodes(doc, {id});
        }
        out.caption = ScopedCaption(doc, IDS_CODE, TOPIC_CODEWORDS, id);
        out.scopeKind = TOPIC_CODEWORDS;
        out.scopeId = id;
        return true;
    }
    case 20146:
    case 20147:
    case 20155:
    case 20156: {
        // 20155 and 20156 concern the one code set in id; 20146 and 20147 take the entries of all
        // code sets and do not look at id.
        const bool oneSet = command >= 20155;
        if (oneSet && !Exists(doc, TOPIC_WORDSETS, id))
            return false;
        CIdArray codes;
        if (oneSet) {
            AppendCodesetCodes(doc, id, codes);
        } else {
            for (int entry : AllKeys(doc, TOPIC_WORDLINKS))
                if (const int code = doc.GetCodesetLinkCode(entry))
                    codes.append(code);
        }
        RemoveDuplicateIds(codes);
        const bool codings = command == 20146 || command == 20155;
        // This branch sets no caption, so it stays as the reset left it.
        out.type = codings ? TOPIC_CODINGS : TOPIC_MEMOS;
        out.rows = codings ? CodingsOf(doc, TOPIC_CODEWORDS, codes) : MemosOfCodes(doc, codes);
        // The overview keeps to the code sets it was opened for.
        out.scopeKind = oneSet ? TOPIC_WORDSETS : TOPIC_CODESET_ROOT;
        out.scopeId = oneSet ? id : 0;
        return true;
    }
    default:
        return false;
    }
}

namespace
{

// A code or one of its subcodes; a damaged tree with a loop ends the walk.
bool IsInCodeSubtree(const CTopicStore &store, int code, int top)
{
    // Climbs the parent links from the code, starting with the code itself, until it meets top or
    // runs out of parents. For code 9 under 5 under 2 and top 2 it visits 9, 5, 2 and returns
    // true. The limit of 10000 steps bounds the walk.
    for (int steps = 0; code > 0 && steps < 10000; ++steps) {
        if (code == top)
            return true;
        code = store.GetLinkedKey(TOPIC_CODEWORDS, code, TOPIC_CODEWORDS);
    }
    return false;
}

bool TextInSet(const CTopicStore &store, int text, int set)
{
    CIdArray entries;
    store.GetKeysByLink(TOPIC_TEXTLINKS, TOPIC_TEXTS, text, entries);
    // Set 0 stands for any set, so a single entry of the text is then enough.
    for (int entry : std::as_const(entries))
        if (set == 0 || store.GetLinkedKey(TOPIC_TEXTLINKS, entry, TOPIC_TEXTSETS) == set)
            return true;
    return false;
}

bool CodeInCodeset(CTalDoc &doc, int code, int codeset)
{
    CIdArray entries;
    // Codeset 0 stands for all code sets. The search runs over the entries and resolves each to
    // its code until one matches, so a miss costs a pass over the whole list.
    if (codeset == 0)
        doc.m_store.ListKeys(TOPIC_WORDLINKS, entries);
    else
        doc.m_store.GetKeysByLink(TOPIC_WORDLINKS, TOPIC_WORDSETS, codeset, entries);
    for (int entry : std::as_const(entries))
        if (doc.GetCodesetLinkCode(entry) == code)
            return true;
    return false;
}

// A text within a scope of the document side; kind 0 and the text root hold
// every text.
bool TextInScope(const CTopicStore &store, int text, int kind, int scopeId)
{
    // Callers pass the result of a link lookup directly, so a coding or memo without a text
    // arrives as 0 and is in no scope.
    if (text <= 0)
        return false;
    switch (kind) {
    case 0:
    case TOPIC_TEXT_ROOT:
        return RowExists(store, TOPIC_TEXTS, text);
    case TOPIC_TEXTGROUPS:
        return store.GetLinkedKey(TOPIC_TEXTS, text, TOPIC_TEXTGROUPS) == scopeId;
    case TOPIC_TEXTS:
        return text == scopeId;
    case TOPIC_SET_ROOT:
        return TextInSet(store, text, 0);
    case TOPIC_TEXTSETS:
        // The test for a positive id matters, because TextInSet would read 0 as any set.
        return scopeId > 0 && TextInSet(store, text, scopeId);
    default:
        return false;
    }
}

// A code within a scope of the code side: all codes, a code with its
// subcodes, the codes of all code sets or of one.
bool CodeInScope(CTalDoc &doc, int code, int kind, int scopeId, bool withSubcodes)
{
    if (code <= 0)
        return false;
    switch (kind) {
    case 0:
    case TOPIC_CODE_ROOT:
        return RowExists(doc.m_store, TOPIC_CODEWORDS, code);
    case TOPIC_CODEWORDS:
        // A coding is always tested with subcodes, a memo only when the option asks for it.
        // Without them, just the code itself is in scope.
        return withSubcodes ? IsInCodeSubtree(doc.m_store, code, scopeId) : code == scopeId;
    case TOPIC_CODESET_ROOT:
        return CodeInCodeset(doc, code, 0);
    case TOPIC_WORDSETS:
        // As with text sets, an id of 0 must not reach CodeInCodeset here, where it would mean all
        // code sets.
        return scopeId > 0 && CodeInCodeset(doc, code, scopeId);
    default:
        return false;
    }
}

// Kind 0 is not among these; OverviewScopeHolds treats it separately as the scope without limits.
bool IsTextScope(int kind)
{
    return kind == TOPIC_TEXT_ROOT || kind == TOPIC_TEXTGROUPS || kind == TOPIC_TEXTS ||
           kind == TOPIC_SET_ROOT || kind == TOPIC_TEXTSETS;
}

} // namespace

bool OverviewScopeHolds(CTalDoc &doc, int type, int scopeKind, int scopeId, int id)
{
    // A negative scope kind and the scope of a retrieval hold no object, so nothing is accepted
    // for them by way of its links.
    if (id <= 0 || scopeKind < 0 || scopeKind == OVERVIEW_SCOPE_RETRIEVAL)
        return false;
    CTopicStore &store = doc.m_store;
    switch (type) {
    case TOPIC_TEXTS:
        return TextInScope(store, id, scopeKind, scopeId);
    case TOPIC_CODEWORDS:
        // A code is accepted only without a scope; any other scope kind refuses it.
        return scopeKind == 0 && RowExists(store, TOPIC_CODEWORDS, id);
    case TOPIC_CODINGS: {
        // Codings the retrieval made have no code and are never listed.
        const int code = store.GetLinkedKey(TOPIC_CODINGS, id, TOPIC_CODEWORDS);
        if (code <= 0)
            return false;
        // Here the coding's text decides. With scope kind 0 the text must still exist, so a coding
        // without one is refused even then.
        if (scopeKind == 0 || IsTextScope(scopeKind))
            return TextInScope(store, store.GetLinkedKey(TOPIC_CODINGS, id, TOPIC_TEXTS),
                               scopeKind, scopeId);
        // The codings of a code are those of its subcodes too.
        return CodeInScope(doc, code, scopeKind, scopeId, true);
    }
    case TOPIC_MEMOS: {
        if (scopeKind == 0)
            return RowExists(store, TOPIC_MEMOS, id);
        if (IsTextScope(scopeKind))
            return TextInScope(store, store.GetLinkedKey(TOPIC_MEMOS, id, TOPIC_TEXTS), scopeKind,
                               scopeId);
        // The codes of a memo are read from its row, not through a link. A memo may have several,
        // and one code in scope is enough.
        RowCursor memo;
        if (!store.ReadRow(TOPIC_MEMOS, id, memo, true))
            return false;
        // A memo of a code counts its subcodes' memos when the option says so.
        const bool subcodes = doc.GetOptions().m_bIncludeSubcodes;
        const QList<int> codes = MemoCodeIds(memo);
        return std::any_of(codes.cbegin(), codes.cend(), [&](int code) {
            return CodeInScope(doc, code, scopeKind, scopeId, subcodes);
        });
    }
    default:
        // Tables made by a search or a count take no objects of their own.
        return scopeKind == 0;
    }
}

// Tells whether a number belongs to the object menus' commands: 20054 does, 20006 does not. Every
// command that BuildObjectOverview handles is in the set, and a new one has to be added here as
// well. The set is built once, at the first call.
bool IsDispatchedObjectCommand(int command)
{
    // Every command the object menus' switch acts on, itself or by handing
    // it on: the document side, the code side, the overviews and the tools.
    static const QSet<int> ids = {
        // texts, groups, sets and memos
        20001, 20002, 20003, 20004, 20005, 20007, 20008, 20010, 20011, 20012, 20013, 20014,
        20015, 20016, 20017, 20018, 20020, 20021, 20022, 20023, 20024, 20025, 20026, 20029,
        20030, 20031, 20032, 20033, 20034, 20035, 20036, 20037, 20038, 20039, 20040, 20041,
        20042, 20043, 20044, 20045, 20046, 20047, 20048, 20049, 20050, 20088, 20089, 20090,
        20110, 20111, 20112, 20113, 20122, 20133, 20138,
        // codes, code sets and codings
        20051, 20052, 20053, 20054, 20055, 20056, 20061, 20062, 20063, 20064, 20065, 20066,
        20067, 20068, 20069, 20070, 20081, 20082, 20083, 20084, 20085, 20086, 20087, 20123,
        20124, 20125, 20135, 20136, 20141, 20142, 20144, 20145, 20146, 20147, 20148, 20149,
        20150, 20151, 20153, 20154, 20155, 20156, 20157, 20158,
        // retrieval options, word tables and the model
        20102, 20103, 20104, 20105, 20106, 20107, 20109, 20114, 20115, 20116, 20117, 20126,
        20127, 20128, 20129, 20130, 20131, 20132, 20164,
    };
    return ids.contains(command);
}

// Brings a typed weight into the range 0 to 100 and drops the fraction: 62.9 gives 62, 100.5 gives
// 100 and -3 gives 0. The limits are applied before the conversion, since a double outside the
// range of int must not be cast.
int ClampCodingWeight(double typed)
{
    // The comparison is negated because every comparison with NaN is false: NaN enters this
    // branch, fails the test for below 0 as well and comes out as 100.
    if (!(typed <= 100.0)) // also NaN
        return typed < 0.0 ? 0 : 100;
    if (typed < 0.0)
        return 0;
    return int(std::trunc(typed));
}

int NextSortOrder(int order)
{
    // Goes round 1, 2, 3 and back to 1, as 3 % 3 + 1 is 1. A value outside that range, such as 0,
    // is returned unchanged.
    return order >= 1 && order <= 3 ? order % 3 + 1 : order;
}

int StoredWrapWidth(int stored)
{
    // Sets a lower limit only: 0, a negative number and 12 all give 20, while 75 stays 75.
    return stored < 20 ? 20 : stored;
}

// Adds a face name once, whatever its capitals, and returns true only when it was added. The list
// keeps the first spelling met, while the set holds the folded forms: after "Sample Sans", "SAMPLE
// SANS" is refused. Callers must pass the same pair of containers for a whole run, or repeats are
// no longer noticed.
bool AddFontNameTo(QStringList &names, QSet<QString> &folded, const QString &face, bool raster)
{
    if (face.isEmpty() || raster)
        return false;
    const QString key = face.toCaseFolded();
    if (folded.contains(key))
        return false;
    // The folded form and the name are entered together; a name put in the list alone would be
    // accepted a second time.
    folded.insert(key);
    names.append(face);
    return true;
}
