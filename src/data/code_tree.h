#pragma once

#include <QHash>
#include <QString>

#include "data/object_ref.h"

class CTopicStore;

// A snapshot of the code hierarchy (Codewords rows linked by their Parent
// field), built with one pass over the codes so that walks over subtrees do
// not rescan the whole table at every level. Children keep row order. Every
// walk stops at a code it has already visited, so a damaged file whose
// parent links form a loop cannot make it run forever.
class CCodeTree
{
public:
    explicit CCodeTree(const CTopicStore &store);

    bool Exists(int code) const { return m_parent.contains(code); }
    // The parent of a code, 0 for a top-level or missing code.
    int Parent(int code) const { return m_parent.value(code, 0); }
    // The direct subcodes; code 0 gives the top-level codes.
    CIdArray Children(int code) const { return m_children.value(code); }
    bool HasChildren(int code) const { return m_children.contains(code); }

    // Appends every code below `code`, depth first, each followed by its own
    // subtree. The code itself is not appended.
    void CollectSubtree(int code, CIdArray &out) const;
    // True when `ancestor` is the parent, grandparent, ... of an existing
    // code; ancestor 0 counts for every existing code.
    bool IsAncestor(int ancestor, int code) const;
    // Depth of the shallowest code without subcodes below `code`, counting
    // `depth` for the code itself.
    int MinLeafDepth(int code, int depth) const;

private:
    QHash<int, int> m_parent;
    QHash<int, CIdArray> m_children;
};

// Splits a code path at its first backslash: the head is trimmed and cut to
// the 63 characters of a name, the rest is what follows the backslash (empty
// when there is none).
void SplitCodePath(const QString &path, QString &head, QString &rest);

// The first direct subcode of `parent` (row order) whose name equals `name`
// without regard to case, 0 when none. `exclude` is never answered.
int FindSubcodeByName(CTopicStore &store, int parent, const QString &name, int exclude = 0);

// The stored place (Index) of a new code among the codes of `parent`: after
// the last of them, or before the first. The code tree is loaded in this
// order, so a new code stays where it was shown when the project is opened
// again.
int NewCodeOrder(const CTopicStore &store, int parent, bool first);
