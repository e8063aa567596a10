#pragma once

#include "panes/browser_marks.h"

#include <QVector>

// The marks' side of the editor's undo stack: one step per undo step of the
// editor, holding the changes of the text that step made, in order. Undoing a
// step takes exactly its own changes back from the marks, last first; redoing
// it applies them again. Every mark follows, also one made after the step.
//
// Most changes a rule can take back by itself (text typed is removed again).
// Where a change cut or deleted a mark, the step keeps where the mark stood,
// and taking the change back puts the mark there again as long as nothing
// else has moved it since.
class CEditHistory
{
public:
    void Clear();

    // The editor began a new undo step: what could be redone is gone.
    void BeginStep();
    // A change of the text the user made: applied to the marks and kept with
    // the current step (a change the editor merged into its last step
    // belongs to that step).
    EditOutcome Record(CBrowserMarks &marks, const TextChange &change);
    // The editor took its last step back / did its next step again.
    EditOutcome Undo(CBrowserMarks &marks);
    EditOutcome Redo(CBrowserMarks &marks);

    // A mark placed anew (dragged, changed by a command) follows the rules
    // from now on; where an earlier step had it is no longer its place.
    void Forget(int kind, int id);
    // A mark that goes on as another (a coding kept for an undo goes on as
    // a kept mark): where the steps had the one, they have the other.
    void Rename(int kind, int id, int newKind, int newId);

    int UndoCount() const { return m_done; }
    int RedoCount() const { return int(m_steps.size()) - m_done; }

private:
    struct AppliedChange
    {
        TextChange change;
        // The marks its last application (either way) moved beyond what a
        // rule takes back.
        QVector<MarkEntry> lossy;
    };
    using Step = QVector<AppliedChange>;

    void DropRedo();

    QVector<Step> m_steps;
    int m_done = 0; // steps applied; the rest can be redone
};
