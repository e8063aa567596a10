/*
 * Keeps the changes of the text as steps in one list split by m_done: steps below it are applied,
 * those from it on can be redone. Recording, undoing and redoing all go through
 * CBrowserMarks::ApplyChange. Each run keeps the entries it reports, and the opposite run hands
 * them back.
 */
#include "panes/browser_edit_history.h"

#include <algorithm>

void CEditHistory::Clear()
{
    m_steps.clear();
    m_done = 0;
}

void CEditHistory::DropRedo()
{
    m_steps.resize(m_done);
}

void CEditHistory::BeginStep()
{
    DropRedo();
    m_steps.append(Step());
    ++m_done;
}

EditOutcome CEditHistory::Record(CBrowserMarks &marks, const TextChange &change)
{
    DropRedo();
    if (m_done == 0)
        BeginStep(); // a change before any step: it still needs one to be undone
    AppliedChange applied{change, {}};
    const EditOutcome outcome = marks.ApplyChange(change, nullptr, &applied.lossy);
    m_steps[m_done - 1].append(std::move(applied));
    return outcome;
}

EditOutcome CEditHistory::Undo(CBrowserMarks &marks)
{
    EditOutcome outcome;
    if (m_done == 0)
        return outcome;
    // m_done is a count: with 3 steps applied, this takes index 2 and leaves 2 applied.
    Step &step = m_steps[--m_done];
    for (auto it = step.rbegin(); it != step.rend(); ++it) {
        QVector<MarkEntry> lossy;
        // ApplyChange holds pointers into the list it restores from while it appends to the other,
        // so the two must be separate.
        outcome |= marks.ApplyChange(it->change.Inverse(), &it->lossy, &lossy);
        it->lossy = std::move(lossy);
    }
    return outcome;
}

EditOutcome CEditHistory::Redo(CBrowserMarks &marks)
{
    EditOutcome outcome;
    if (m_done >= m_steps.size())
        return outcome;
    Step &step = m_steps[m_done++];
    for (AppliedChange &applied : step) {
        QVector<MarkEntry> lossy;
        outcome |= marks.ApplyChange(applied.change, &applied.lossy, &lossy);
        applied.lossy = std::move(lossy);
    }
    return outcome;
}

void CEditHistory::Forget(int kind, int id)
{
    // Redoable steps are searched too, because Redo also restores from their entries.
    for (Step &step : m_steps)
        for (AppliedChange &applied : step)
            applied.lossy.removeIf(
                [kind, id](const MarkEntry &e) { return e.kind == kind && e.id == id; });
}

void CEditHistory::Rename(int kind, int id, int newKind, int newId)
{
    for (Step &step : m_steps)
        for (AppliedChange &applied : step)
            for (MarkEntry &e : applied.lossy)
                if (e.kind == kind && e.id == id) {
                    e.kind = newKind;
                    e.id = newId;
                }
}
