// Code system queries: code paths, subtrees, depths, ancestors, names,
// authors and the memos linked to codes.

#include "data/tal_doc.h"

#include "data/code_tree.h"
#include "data/coding_fields.h"
#include "data/object_color.h"
#include "data/object_fields.h"
#include "data/object_names.h"
#include "data/object_rows.h"
#include "data/object_transaction.h"
#include "platform/text_utils.h"

#include <QSet>

namespace
{

// Appends the id of every memo that is linked to one of the codes.
void CollectMemosLinkedTo(CTopicStore &store, const QSet<int> &codes, QList<int> &memoIds)
{
    // Every memo is visited once; only ids the list held before can repeat.
    const QSet<int> listed(memoIds.cbegin(), memoIds.cend());
    ForEachRow(store, TOPIC_MEMOS, true, [&](int id, const RowCursor &memo) {
        for (int code : MemoCodeIds(memo)) {
            if (codes.contains(code)) {
                // The break below stands outside this test, so the first matching code ends the
                // scan: a memo linked to three of the codes is still appended once, and one
                // already listed is skipped just as early.
                if (!listed.contains(id))
                    memoIds.append(id);
                break;
            }
        }
    });
}

// The path of the code and of every code below it, each before its subcodes.
// An explicit stack, so that a very deep tree of a damaged file cannot
// exhaust the call stack.
void CollectPaths(CTopicStore &store, const CCodeTree &tree, int code, const QString &prefix,
                  QStringList &paths, QSet<int> &seen)
{
    QList<std::pair<int, QString>> stack{{code, prefix}};
    RowCursor row;
    while (!stack.isEmpty()) {
        const auto [current, above] = stack.takeLast();
        // A code reached a second time is dropped here, which ends the walk when parent links form
        // a loop. A code whose row cannot be read gives no path, and its subcodes are not visited.
        if (seen.contains(current) || !store.ReadRow(TOPIC_CODEWORDS, current, row, false))
            continue;
        seen.insert(current);
        const QString name = row.GetText(CODE_FIELD_NAME);
        // With "A" above and the name "B" the path is "A\B"; with nothing above it is just "B".
        const QString path = above.isEmpty() ? name : above + QLatin1Char('\\') + name;
        paths.append(path);
        const CIdArray children = tree.Children(current);
        // Pushed last to first, because the stack hands back the latest entry: children 1, 2, 3 go
        // on as 3, 2, 1, so child 1 and its whole subtree come out before child 2.
        for (qsizetype i = children.size(); i-- > 0;)
            stack.append({children.at(i), path});
    }
}

} // namespace

// Walks the path one name at a time, looking each up below the code found or made for the name
// before it. Returns the id for the last name, or 0 when the parent is missing, a name is empty, a
// code is absent and create is off, or a row cannot be added. Codes already made for earlier names
// are not taken back here.
int CTalDoc::FindOrCreateCodePath(int parentId, const QString &path, bool create,
                                  CTopicStore *store, int stateFlags, QString *protocol,
                                  int *deepestExistingId, std::uint32_t color)
{
    CTopicStore &target = store ? *store : m_store;
    // Parent 0 stands for the top level and has no row to look for.
    if (parentId != 0 && !RowExists(target, TOPIC_CODEWORDS, parentId))
        return 0;

    int parent = parentId;
    QString rest = path;
    for (;;) {
        QString head;
        QString tail;
        SplitCodePath(rest, head, tail);
        if (head.isEmpty())
            return 0;

        int result = FindSubcodeByName(target, parent, head);
        if (result != 0) {
            // Overwritten at each level that exists: for "A\B\C" with only A present it ends as
            // A's id. It is not touched when no level exists, so the caller must set it
            // beforehand.
            if (deepestExistingId)
                *deepestExistingId = result;
        } else {
            if (!create)
                return 0;
            result = AddCodeRow(target, parent, head, stateFlags, color, protocol);
            if (result == 0)
                return 0;
        }
        if (tail.isEmpty())
            return result;
        parent = result;
        rest = tail;
    }
}

int CTalDoc::AddCodeRow(CTopicStore &target, int parent, const QString &name, int stateFlags,
                        std::uint32_t color, QString *protocol)
{
    const int marker = MarkerPaletteIndex(stateFlags);
    RowCursor row;
    if (!target.NewRow(TOPIC_CODEWORDS, row, 0))
        return 0;
    const int result = row.GetKey();
    row.SetInt(CODE_FIELD_PARENT, parent);
    row.SetInt(CODE_FIELD_INDEX, NewCodeOrder(target, parent, false));
    row.SetText(CODE_FIELD_NAME, name);
    // The author comes from the document's own store even when the row goes into another one.
    row.SetText(CODE_FIELD_AUTHOR, CutObjectName(m_store.GetUserName()));
    SetRowDateNow(row, CODE_FIELD_DATE);
    row.SetInt(CODE_FIELD_STATE, stateFlags);
    // A marker in the state flags decides the stored colour; the color argument counts only when
    // the index is negative.
    const std::int32_t stored = marker >= 0 ? marker : StoredFromColor(color);
    row.SetInt(CODE_FIELD_TYPE, stored);
    // The protocol text is read back from the store by id and the panes are told of the row, so
    // both must wait until the write has succeeded.
    if (!WriteNewRow(target, TOPIC_CODEWORDS, row, false))
        return 0;
    if (protocol)
        *protocol += QStringLiteral("\t%1\r\n").arg(target.GetRowText(TOPIC_CODEWORDS, result, true));
    // Codes made in another store change neither the codings filter nor the panes, which belong to
    // this document.
    if (&target == &m_store) {
        // A new code's colour shows through the codings filter until the
        // user unticks it.
        AddColorToCodingsFilter(int(ColorFromStored(stored)));
        if (parent != 0)
            m_panes.NotifyObjectInserted(TOPIC_CODEWORDS, result, -1, TOPIC_CODEWORDS, parent, true);
        else
            m_panes.NotifyObjectInserted(TOPIC_CODEWORDS, result, -1, TOPIC_CODE_ROOT, 0, true);
    }
    return result;
}

// Looks at top-level codes only, so a subcode with the bit or the name is not found.
int CTalDoc::FindOrCreateHighlightCode(const QString &name, int markerBit)
{
    // A code carrying the bit is the highlight code whatever it is called:
    // the bit decides the colour it paints. A code of that name that paints
    // another colour is not taken for it.
    int byName = 0;
    CIdArray topLevel;
    m_store.GetKeysByLink(TOPIC_CODEWORDS, TOPIC_CODEWORDS, 0, topLevel);
    RowCursor row;
    for (int id : std::as_const(topLevel)) {
        if (!m_store.ReadRow(TOPIC_CODEWORDS, id, row, false))
            continue;
        const int state = row.GetInt(CODE_FIELD_STATE);
        if (state & markerBit)
            return id;
        // A name match is only remembered, since a later row may still carry the bit and takes
        // precedence. The first match without any marker bit is kept.
        if (byName == 0 && !(state & ROW_STATE_MARKERS) &&
            EqualIgnoringCase(row.GetText(CODE_FIELD_NAME), name))
            byName = id;
    }
    // This code is returned as it stands; the marker bit is not added to its state.
    if (byName != 0)
        return byName;
    return AddCodeRow(m_store, 0, name, markerBit, 0, nullptr);
}

// Copies the codes below the source, not the source itself, either under the target or beside it
// under the target's parent. Only paths are carried over: a name already present there is reused,
// and new codes get state 0 and the default colour.
bool CTalDoc::CopySubcodeTree(int sourceId, int targetId, bool intoTarget)
{
    int base = targetId;
    if (!intoTarget) {
        RowCursor target;
        if (!m_store.ReadRow(TOPIC_CODEWORDS, targetId, target, false))
            return false;
        base = target.GetInt(CODE_FIELD_PARENT);
    }
    // The paths are all taken before anything is made, so copying a subtree
    // into itself copies what was there and stops.
    QStringList paths;
    const CCodeTree tree(m_store);
    // Starting with the source as seen keeps a loop in the tree from leading back into it; the set
    // is shared by all its children.
    QSet<int> seen{sourceId};
    for (int child : tree.Children(sourceId))
        CollectPaths(m_store, tree, child, QString(), paths, seen);

    CBulkWriteScope bulk(*this);
    // CollectPaths lists a code before its subcodes, so the parent part of each path has been
    // handled by the time a deeper one comes.
    for (const QString &path : paths)
        FindOrCreateCodePath(base, path, true, nullptr, 0, nullptr, nullptr, DEFAULT_OBJECT_COLOR);
    return bulk.Commit();
}

void CTalDoc::CollectCodePaths(int codeId, const QString &prefix, QStringList &paths)
{
    // The set lives for one call, so repeated calls with the same list can append the same paths
    // again.
    QSet<int> seen;
    CollectPaths(m_store, CCodeTree(m_store), codeId, prefix, paths, seen);
}

int CTalDoc::GetMinLeafDepth(int codeId, int depth)
{
    return CCodeTree(m_store).MinLeafDepth(codeId, depth);
}

bool CTalDoc::IsCodeAncestor(int ancestorId, int codeId)
{
    return CCodeTree(m_store).IsAncestor(ancestorId, codeId);
}

// Appends to what the list already holds. New names are trimmed and folded, and spellings that
// fold alike give one entry; the caller's own entries are compared folded but left unchanged.
void CTalDoc::ListCodeNamesLowercase(QStringList &names)
{
    QSet<QString> known;
    for (const QString &name : names)
        known.insert(FoldCaseKeepLength(name));
    ForEachRow(m_store, TOPIC_CODEWORDS, false, [&](int, const RowCursor &row) {
        const QString name = FoldCaseKeepLength(row.GetText(CODE_FIELD_NAME).trimmed());
        if (name.isEmpty() || known.contains(name))
            return;
        known.insert(name);
        names.append(name);
    });
}

void CTalDoc::ListCodingAuthors(QStringList &authors)
{
    QSet<QString> known;
    for (const QString &author : authors)
        known.insert(FoldCaseKeepLength(author));
    ForEachRow(m_store, TOPIC_CODINGS, false, [&](int, const RowCursor &row) {
        const QString author = row.GetText(CodingField::AUTHOR).trimmed();
        const QString folded = FoldCaseKeepLength(author);
        if (author.isEmpty() || known.contains(folded))
            return;
        known.insert(folded);
        // The folded form serves only for comparison: of "AB" and "ab", the spelling met first is
        // listed as written.
        authors.append(author);
    });
}

// The output is assigned only on success; a missing code, no linked memo, a missing memo row or an
// absent blob returns false and leaves it as it was.
bool CTalDoc::GetCodeMemoRtf(int codeId, QByteArray &rtf)
{
    RowCursor code;
    if (!m_store.ReadRow(TOPIC_CODEWORDS, codeId, code, false))
        return false;
    const int memoId = code.GetInt(CODE_FIELD_MEMO_ID);
    RowCursor memo;
    if (memoId == 0 || !m_store.ReadRow(TOPIC_MEMOS, memoId, memo, true))
        return false;
    bool exists = false;
    const QByteArray text = GetRowBlob(memo, MEMO_FIELD_RTF, &exists);
    if (!exists)
        return false;
    rtf = text;
    return true;
}

bool CTalDoc::FindMemosOfCode(int codeId, QList<int> &memoIds)
{
    // The code itself is always searched, and its subtree only when the option is on. The result
    // is true even when nothing is found, so callers must look at the list.
    CIdArray codes{codeId};
    if (m_options.m_bIncludeSubcodes)
        CCodeTree(m_store).CollectSubtree(codeId, codes);
    CollectMemosLinkedTo(m_store, QSet<int>(codes.begin(), codes.end()), memoIds);
    return true;
}

bool CTalDoc::FindCodeLinkedMemos(QList<int> &memoIds)
{
    // Matching against the existing codes leaves out memos that name only deleted ones.
    CIdArray codes;
    m_store.ListKeys(TOPIC_CODEWORDS, codes);
    CollectMemosLinkedTo(m_store, QSet<int>(codes.begin(), codes.end()), memoIds);
    return true;
}

int CTalDoc::GetCodesetLinkCode(int linkId)
{
    RowCursor link;
    if (!m_store.ReadRow(TOPIC_WORDLINKS, linkId, link, false))
        return 0;
    return link.GetInt(SETLINK_FIELD_MEMBER);
}
