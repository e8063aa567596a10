/*
 * Answers questions about the code hierarchy from parent links, and looks up names and places
 * among the subcodes of one parent. The constructor copies the links once into a parent map and a
 * children map, and the tree walks read only these maps, so a later change in the store shows only
 * in a newly built tree. The free functions that take a store read it again on each call.
 */
#include "data/code_tree.h"

#include "data/coding_snapshot.h"
#include "data/object_fields.h"
#include "data/object_names.h"
#include "data/topic_store.h"
#include "platform/text_utils.h"

#include <QSet>

#include <algorithm>
#include <climits>
#include <limits>

CCodeTree::CCodeTree(const CTopicStore &store)
{
    CIdArray keys;
    store.ListKeys(TOPIC_CODEWORDS, keys);
    m_parent.reserve(keys.size());
    for (int key : keys) {
        const int parent = store.GetLinkedKey(TOPIC_CODEWORDS, key, TOPIC_CODEWORDS);
        m_parent.insert(key, parent);
        m_children[parent].append(key);
    }
}

void CCodeTree::CollectSubtree(int code, CIdArray &out) const
{
    // The starting code counts as visited, so a loop that leads back to it does not append it.
    QSet<int> seen{code};
    // Explicit stack of (children, next index) so deep trees need no recursion.
    struct Level {
        CIdArray ids;
        int next = 0;
    };
    QList<Level> stack;
    stack.append({Children(code), 0});
    while (!stack.isEmpty()) {
        Level &top = stack.last();
        if (top.next >= top.ids.size()) {
            stack.removeLast();
            continue;
        }
        // The index moves on before the append below, which may move the levels in memory and
        // leave `top` dangling. With 2 and 3 under 1, and 4 under 2, a walk from 1 gives 2, 4, 3.
        const int child = top.ids.at(top.next++);
        if (seen.contains(child))
            continue;
        seen.insert(child);
        out.append(child);
        if (HasChildren(child))
            stack.append({Children(child), 0});
    }
}

bool CCodeTree::IsAncestor(int ancestor, int code) const
{
    if (!Exists(code) || ancestor == code)
        return false;
    // The walk below stops at 0 without comparing it, so the root has to be answered here.
    if (ancestor == 0)
        return true;
    QSet<int> seen{code};
    int current = Parent(code);
    while (current != 0 && !seen.contains(current)) {
        if (current == ancestor)
            return true;
        seen.insert(current);
        current = Parent(current);
    }
    return false;
}

int CCodeTree::MinLeafDepth(int code, int depth) const
{
    // Breadth first: the first code without subcodes is the shallowest leaf.
    QSet<int> seen{code};
    QList<std::pair<int, int>> queue{{code, depth}};
    for (int i = 0; i < queue.size(); ++i) {
        // The pair is copied, since appending to the queue may move its elements.
        const auto [id, d] = queue.at(i);
        const CIdArray children = Children(id);
        bool any = false;
        for (int child : children) {
            if (seen.contains(child))
                continue;
            seen.insert(child);
            queue.append({child, d + 1});
            any = true;
        }
        // Subcodes already visited do not count, so inside a loop the code that adds nothing new
        // is taken as the leaf.
        if (!any)
            return d;
    }
    return depth;
}

void SplitCodePath(const QString &path, QString &head, QString &rest)
{
    // `A\B\C` gives head `A` and rest `B\C`. `path` may be the same string as `rest` but not as
    // `head`, which is written before `path` is read for the last time.
    const int sep = path.indexOf(QLatin1Char('\\'));
    head = CutObjectName((sep < 0 ? path : path.left(sep)).trimmed());
    rest = sep < 0 ? QString() : path.mid(sep + 1);
}

int FindSubcodeByName(CTopicStore &store, int parent, const QString &name, int exclude)
{
    CIdArray children;
    store.GetKeysByLink(TOPIC_CODEWORDS, TOPIC_CODEWORDS, parent, children);
    RowCursor row;
    for (int id : children) {
        if (id == exclude || !store.ReadRow(TOPIC_CODEWORDS, id, row, false))
            continue;
        if (EqualIgnoringCase(row.GetText(CODE_FIELD_NAME), name))
            return id;
    }
    return 0;
}

// The stored place of a new code among the codes of `parent`: after the
// last of them, or before the first. The code tree is loaded in this order,
// so a new code stays where it was shown when the project is opened again.
int NewCodeOrder(const CTopicStore &store, int parent, bool first)
{
    CRowScanner codes(store, TOPIC_CODEWORDS, {CODE_FIELD_PARENT, CODE_FIELD_INDEX});
    bool any = false;
    // Held in 64 bits so that one step past the largest or smallest int cannot overflow; the clamp
    // then keeps the result at that limit. Places 3, 7 and 5 give 8 for a last code and 2 for a
    // first one.
    qint64 edge = 0;
    for (int r = 0; r < codes.GetRowCount(); ++r) {
        if (codes.Get(r, 0) != parent)
            continue;
        const int order = codes.Get(r, 1);
        edge = !any ? order : first ? std::min<qint64>(edge, order) : std::max<qint64>(edge, order);
        any = true;
    }
    if (!any)
        return 1;
    return int(std::clamp<qint64>(first ? edge - 1 : edge + 1, std::numeric_limits<int>::min(),
                                  std::numeric_limits<int>::max()));
}
