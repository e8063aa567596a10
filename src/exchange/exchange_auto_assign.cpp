/*
 * Groups the candidates in a hash by folded name, then lets each source look up its own group.
 */
#include "exchange/exchange_auto_assign.h"

#include "platform/text_utils.h"

QHash<int, int> AutoAssignTexts(const QList<QPair<int, QString>> &sources,
                                const QList<QPair<int, QString>> &candidates)
{
    // Each name is folded once; the free candidates of a name in their order.
    QHash<QString, QList<int>> free;
    free.reserve(candidates.size());
    for (const auto &[id, name] : candidates)
        free[FoldCaseKeepLength(name)].append(id);
    QHash<int, int> assignments;
    for (const auto &[id, name] : sources) {
        const auto found = free.find(FoldCaseKeepLength(name));
        if (found == free.end() || found->isEmpty())
            continue;
        assignments.insert(id, found->last());
        // The emptied list stays in the hash, so a second source of this name finds it and gets no
        // entry.
        found->clear();
    }
    return assignments;
}
