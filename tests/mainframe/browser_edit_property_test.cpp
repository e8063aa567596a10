// Random editing of a text in the real browser, checked after every step
// against a reference written apart from the browser: every character has an
// identity, and a mark covers the identities it covered. Each run starts
// from the same project, makes 25 steps, leaves edit mode and checks what
// the file holds once it is closed.

#include "browser_edit_support.h"
#include "frame_fixture.h"

#include "data/coding_fields.h"
#include "data/packed_blob.h"
#include "data/object_fields.h"
#include "data/object_rows.h"
#include "data/pane_records.h"
#include "data/project_settings.h"
#include "data/row_cursor.h"
#include "data/topic_ids.h"
#include "panes/browser_edit_ctrl.h"
#include "panes/document_browser_wnd.h"
#include "platform/rich_text_positions.h"
#include "platform/rtf_reader.h"
#include "platform/sql_database.h"
#include "platform/text_utils.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QRandomGenerator>
#include <QTest>
#include <QTextDocument>

#include <sqlite3.h>

#include <algorithm>
#include <map>
#include <optional>
#include <sstream>
#include <vector>

namespace
{

// ---------------------------------------------------------------------------
// The reference.
//
// The text is a sequence of characters with identities; a removed character
// stays in the sequence, dead, so that undo can bring the same one back. A
// coding or link is the set of identities it covers; it knows, for every
// character it has seen, whether that one belongs to it. A memo is anchored
// before one character (or at the end) and shows where that character is, or
// where the next living one is while it is dead.
//
// The rules for what the browser cannot know from identities alone:
// - characters typed where a coding ends join it, unless its last character
//   is a paragraph mark; typed where it (or a link)
//   starts, they do not; typed inside either, they do (a mark is always one
//   unbroken run: every living character between its first and last one
//   belongs to it);
// - a replacement keeps the characters it leaves as they were (the longest
//   common beginning, then the longest common end of the rest); a
//   replacement by as many characters keeps the identities in place; other
//   new text takes the place of the first replaced character: a mark that
//   held that one holds the new text, a memo before it stays before it;
// - a character that comes back (undo of a removal, redo of typing) belongs
//   to a mark as it did when it went; one the mark has never seen comes in
//   as typed text would;
// - moved text keeps its identities: a mark all of whose living characters
//   moved goes along; any other mark loses the moved characters and meets
//   them at their new place as typed text.
class CReference
{
public:
    // Identities count up from 1, so neither value can be mistaken for a character. END anchors a
    // memo behind the last character; START stands for "no character before", the place at the
    // very beginning.
    static constexpr int END = -1;
    static constexpr int START = -2;

    // What a mark knows of each identity: not seen, not its own, its own.
    class Knowledge
    {
    public:
        // The state is 1 for its own, 0 for not its own and -1 for not seen. Only an unseen
        // character is judged anew by the typing rule when it comes back.
        bool Seen(int id) const { return Get(id) >= 0; }
        bool Belongs(int id) const { return Get(id) == 1; }
        void Set(int id, bool belongs)
        {
            // The vector grows on demand with some room to spare. The new slots hold -1, so
            // growing does not make a character look seen.
            if (id >= int(m_state.size()))
                m_state.resize(size_t(id) + 64, -1);
            m_state[size_t(id)] = belongs ? 1 : 0;
        }
        // Relocate uses this for marks a moved run leaves behind, so that the mark meets those
        // characters as if for the first time.
        void Forget(int id)
        {
            if (id < int(m_state.size()))
                m_state[size_t(id)] = -1;
        }

    private:
        int Get(int id) const { return id < int(m_state.size()) ? m_state[size_t(id)] : -1; }
        std::vector<signed char> m_state;
    };
    struct Range
    {
        int kind = 0; // MARK_CODING or MARK_LINK
        int dbId = 0;
        // Database id of the other link of the pair; Settle removes a link when its partner is
        // gone.
        int partner = 0; // of a link
        Knowledge member;
    };
    struct Memo
    {
        int dbId = 0;
        int anchor = END;
    };
    struct Place
    {
        // Positions count living characters, and finish is one past the last: 3..7 covers the
        // characters 3, 4, 5 and 6. A deleted mark has 0 for both.
        int start = 0;
        int finish = 0;
        bool deleted = false;
    };

    // The counter of identities is not set back, so one reference object never gives the same
    // identity twice, even over several runs.
    void Reset(const QString &text)
    {
        m_seq.clear();
        m_ranges.clear();
        m_memos.clear();
        m_steps.clear();
        m_done = 0;
        for (QChar c : text)
            m_seq.push_back({m_nextId++, c, true});
    }

    QString Text() const
    {
        QString out;
        for (const Char &c : m_seq)
            if (c.live)
                out.append(c.ch);
        return out;
    }
    int Length() const
    {
        return int(std::count_if(m_seq.begin(), m_seq.end(), [](const Char &c) { return c.live; }));
    }

    void AddRange(int kind, int dbId, int start, int finish, int partner = 0)
    {
        Range r;
        r.kind = kind;
        r.dbId = dbId;
        r.partner = partner;
        int pos = 0;
        for (const Char &c : m_seq) {
            if (!c.live)
                continue;
            // Every living character is entered, as belonging or not. Dead ones stay unseen: if
            // undo later brings one back, a coding made in the meantime treats it as typed text.
            r.member.Set(c.id, pos >= start && pos < finish);
            ++pos;
        }
        m_ranges.push_back(r);
    }
    // A position at or past the end yields END, so such a memo stays at the end when text is added
    // there.
    void AddMemo(int dbId, int pos) { m_memos.push_back({dbId, LiveIdAt(pos)}); }
    void PlaceMemo(int dbId, int pos)
    {
        for (Memo &m : m_memos)
            if (m.dbId == dbId)
                m.anchor = LiveIdAt(pos);
    }

    const std::vector<Range> &Ranges() const { return m_ranges; }
    const std::vector<Memo> &Memos() const { return m_memos; }

    Place PlaceOf(const Range &r) const
    {
        int pos = 0, first = -1, last = -1;
        for (const Char &c : m_seq) {
            if (!c.live)
                continue;
            // The place is not stored but found from the first and last living member each time.
            // It thus follows any edit by itself, and a mark with no living member left counts as
            // deleted.
            if (r.member.Belongs(c.id)) {
                if (first < 0)
                    first = pos;
                last = pos;
            }
            ++pos;
        }
        if (first < 0)
            return {0, 0, true};
        return {first, last + 1, false};
    }
    int PosOf(const Memo &m) const
    {
        if (m.anchor == END)
            return Length();
        int pos = 0;
        bool reached = false;
        for (const Char &c : m_seq) {
            // Once the anchor has been passed, the next living character gives the position, which
            // is the anchor itself while it lives. If nothing living follows, the loop ends with
            // the length of the text.
            reached |= c.id == m.anchor;
            if (c.live) {
                if (reached)
                    return pos;
                ++pos;
            }
        }
        return pos;
    }

    // -- edits --

    void BeginStep()
    {
        // A new step drops the undone ones, as a new edit ends the chance to redo them. A step may
        // stay empty when the document reports an undo level but the edit changes no character.
        m_steps.resize(m_done);
        m_steps.emplace_back();
        ++m_done;
    }

    void Replace(int from, int to, const QString &with)
    {
        const QString old = Text().mid(from, to - from);
        qsizetype prefix = 0;
        const qsizetype common = std::min(old.size(), with.size());
        while (prefix < common && old[prefix] == with[prefix])
            ++prefix;
        qsizetype suffix = 0;
        // The bound keeps the end from overlapping the beginning. For "aa" replaced by "a" the
        // prefix takes 1, which leaves 0 for the suffix, so exactly the second "a" is removed.
        while (suffix < common - prefix &&
               old[old.size() - 1 - suffix] == with[with.size() - 1 - suffix])
            ++suffix;
        const int at = from + int(prefix);
        const int removed = int(old.size() - prefix - suffix);
        const QString added = with.mid(prefix, with.size() - prefix - suffix);
        // Equal lengths keep the identities: "work" to "word" only overwrites the last letter.
        // When both are 0 the text is unchanged and nothing is recorded.
        if (removed == added.size()) {
            if (removed > 0)
                Record(Overwrite(at, added));
        } else if (removed > 0 && !added.isEmpty()) {
            Record(ReplaceOp(at, removed, added));
        } else if (removed > 0) {
            Record(Remove(at, removed));
        } else {
            Record(Insert(at, added));
        }
    }

    // Needs a run of at least one character inside the text. The target `to` counts positions in
    // the text with the run already taken out.
    void Move(int from, int length, int to)
    {
        Op op;
        op.kind = Op::MOVE;
        // The moved run: its characters and the dead ones between them and
        // the living character before.
        const std::vector<int> live = LiveIndexes();
        const int first = from == 0 ? 0 : live[from - 1] + 1;
        const int last = live[from + length - 1];
        for (int i = first; i <= last; ++i)
            op.ids.push_back(m_seq[i].id);
        op.originBefore = first == 0 ? START : m_seq[first - 1].id;
        // It goes straight after the living character before `to` in the
        // text without it, ahead of any dead ones.
        op.destinationBefore = START;
        // Counts living characters outside the run. In "abcdef", moving "bc" to 3 passes a, d and
        // e, so the run goes behind e and gives "adebcf"; with 0 the loop stops at once and START
        // remains.
        int pos = 0;
        for (const Char &c : m_seq) {
            if (pos == to)
                break;
            if (c.live && std::find(op.ids.begin(), op.ids.end(), c.id) == op.ids.end()) {
                op.destinationBefore = c.id;
                ++pos;
            }
        }
        // No earlier membership is known at the new place, hence the null. What the marks left
        // behind knew of the run is kept in atOrigin for undo.
        Relocate(op.ids, op.destinationBefore, op.atOrigin, nullptr);
        Record(op);
    }

    bool Undo()
    {
        if (m_done == 0)
            return false;
        // The step stays in the list behind m_done, so that Redo can find it.
        std::vector<Op> &step = m_steps[--m_done];
        // Backwards, because each operation was made on the text the earlier ones had left.
        for (auto it = step.rbegin(); it != step.rend(); ++it) {
            Op &op = *it;
            switch (op.kind) {
            case Op::INSERT:
                Kill(op.ids);
                break;
            case Op::REMOVE:
                Revive(op.ids);
                break;
            case Op::REPLACE:
                Swap(op.newIds, op.ids);
                break;
            case Op::OVERWRITE:
                SetChars(op.ids, op.before);
                break;
            case Op::MOVE:
                // The marks get back what they knew before the move, and what they know at the
                // destination is saved, because Redo needs it.
                Relocate(op.ids, op.originBefore, op.atDestination, &op.atOrigin);
                break;
            }
        }
        return true;
    }

    bool Redo()
    {
        if (m_done >= int(m_steps.size()))
            return false;
        std::vector<Op> &step = m_steps[m_done++];
        // Forwards again, with the same helpers in the opposite direction. For a move,
        // atDestination has been filled by the Undo that must have come before.
        for (Op &op : step) {
            switch (op.kind) {
            case Op::INSERT:
                Revive(op.ids);
                break;
            case Op::REMOVE:
                Kill(op.ids);
                break;
            case Op::REPLACE:
                Swap(op.ids, op.newIds);
                break;
            case Op::OVERWRITE:
                SetChars(op.ids, op.after);
                break;
            case Op::MOVE:
                Relocate(op.ids, op.destinationBefore, op.atOrigin, &op.atDestination);
                break;
            }
        }
        return true;
    }

    // Leaving edit mode: the history goes, marks that were deleted go, and
    // with a deleted link its partner.
    void Settle()
    {
        // The history has to go together with the marks: saved memberships refer to ranges by
        // index, and erasing ranges shifts the indexes.
        m_steps.clear();
        m_done = 0;
        std::vector<int> goneLinks;
        // The deleted links are collected before any range is erased, since erase_if moves
        // elements about and the list could not be searched reliably while it runs.
        for (const Range &r : m_ranges)
            if (r.kind == MARK_LINK && PlaceOf(r).deleted)
                goneLinks.push_back(r.dbId);
        // A link whose own words are intact still goes when its partner is among the deleted ones.
        std::erase_if(m_ranges, [&](const Range &r) {
            return PlaceOf(r).deleted ||
                   (r.kind == MARK_LINK &&
                    std::find(goneLinks.begin(), goneLinks.end(), r.partner) != goneLinks.end());
        });
    }

private:
    struct Char
    {
        int id;
        QChar ch;
        bool live;
    };
    using Membership = std::map<int, std::map<int, bool>>; // range index -> id -> belongs
    // One reversible change. It refers to characters by identity and not by position, so it still
    // applies after other steps were undone and redone around it.
    struct Op
    {
        enum Kind { INSERT, REMOVE, REPLACE, OVERWRITE, MOVE } kind;
        std::vector<int> ids;
        std::vector<int> newIds; // REPLACE: the text put in the place of `ids`
        QString before, after; // OVERWRITE
        int originBefore = START, destinationBefore = START;
        Membership atOrigin, atDestination; // MOVE: of the marks left behind
    };

    // Turns positions in the visible text into indexes in m_seq: entry k is where the living
    // character k stands among the dead ones.
    std::vector<int> LiveIndexes() const
    {
        std::vector<int> out;
        for (int i = 0; i < int(m_seq.size()); ++i)
            if (m_seq[i].live)
                out.push_back(i);
        return out;
    }
    // Gives -1 for an unknown identity, but callers use the result unchecked. That holds because
    // characters are never dropped from the sequence, except by Relocate, which puts them back
    // before it returns.
    int IndexOf(int id) const
    {
        for (int i = 0; i < int(m_seq.size()); ++i)
            if (m_seq[i].id == id)
                return i;
        return -1;
    }
    int LiveIdAt(int pos) const
    {
        const std::vector<int> live = LiveIndexes();
        return pos < int(live.size()) ? m_seq[live[pos]].id : END;
    }
    // Where new characters at a living position go: straight after the
    // living character before it, ahead of any dead ones.
    int SlotForLivePos(int pos) const
    {
        if (pos == 0)
            return 0;
        // With living "a", dead "b" and living "c", position 1 gives slot 1: new text comes
        // between "a" and "b", and a revived "b" would stand after it.
        return LiveIndexes()[pos - 1] + 1;
    }
    int LivePosOfIndex(int index) const
    {
        int pos = 0;
        for (int i = 0; i < index; ++i)
            pos += m_seq[i].live ? 1 : 0;
        return pos;
    }
    // Typed text at `pos` joins a coding that it falls inside or ends (but
    // not one that ends with its paragraph mark), a link only when inside.
    bool Joins(const Range &r, const Place &p, int pos) const
    {
        if (p.deleted)
            return false;
        // For a coding at 3..7, text typed at 3 stays outside, at 4 to 6 it joins, and at 7 it
        // joins unless character 6 is a paragraph mark. A link at 3..7 takes only 4 to 6.
        return p.start < pos && (pos < p.finish || (r.kind == MARK_CODING && pos == p.finish &&
                                                    !LiveBreakAt(p.finish - 1)));
    }
    bool LiveBreakAt(int pos) const
    {
        int at = 0;
        for (const Char &c : m_seq) {
            if (!c.live)
                continue;
            if (at++ == pos)
                return c.ch == QChar::ParagraphSeparator;
        }
        return false;
    }
    // A mark is one unbroken run.
    void Close()
    {
        // This can overrule what a mark knew: a character once entered as foreign becomes its own
        // when it stands between two of its members. It runs after the changes that could leave a
        // gap.
        for (Range &r : m_ranges) {
            const Place p = PlaceOf(r);
            if (p.deleted)
                continue;
            int pos = 0;
            for (const Char &c : m_seq) {
                if (!c.live)
                    continue;
                if (pos >= p.start && pos < p.finish)
                    r.member.Set(c.id, true);
                ++pos;
            }
        }
    }
    // Taken before new characters come in, because Joins judges by the edges as they were without
    // them.
    std::vector<Place> Places() const
    {
        std::vector<Place> out;
        for (const Range &r : m_ranges)
            out.push_back(PlaceOf(r));
        return out;
    }

    void Record(const Op &op)
    {
        // An operation with no new step before it joins the last one. Keys that the document
        // merges into one undo level bring no new signal, so a single undo must take them all back
        // here too.
        m_steps.resize(m_done);
        if (m_done == 0)
            BeginStep();
        m_steps[m_done - 1].push_back(op);
    }

    Op Insert(int pos, const QString &text)
    {
        Op op;
        op.kind = Op::INSERT;
        // Measured before the characters are inserted; afterwards the edges would no longer fit
        // `pos`.
        const std::vector<Place> places = Places();
        const int slot = SlotForLivePos(pos);
        std::vector<Char> chars;
        for (QChar c : text) {
            chars.push_back({m_nextId++, c, true});
            op.ids.push_back(chars.back().id);
        }
        m_seq.insert(m_seq.begin() + slot, chars.begin(), chars.end());
        for (size_t k = 0; k < m_ranges.size(); ++k) {
            const bool joins = Joins(m_ranges[k], places[k], pos);
            // The answer is stored even when it is no, so that undo and redo of the typing find
            // the character seen and do not decide again.
            for (int id : op.ids)
                m_ranges[k].member.Set(id, joins);
        }
        Close();
        return op;
    }

    Op Remove(int pos, int length)
    {
        Op op;
        op.kind = Op::REMOVE;
        const std::vector<int> live = LiveIndexes();
        // Only the characters alive now are listed. Their membership is left alone, which lets
        // undo return them to the same marks.
        for (int i = pos; i < pos + length; ++i)
            op.ids.push_back(m_seq[live[i]].id);
        Kill(op.ids);
        return op;
    }

    // Characters replaced by others: the new ones stand where the first
    // replaced one stood.
    Op ReplaceOp(int pos, int length, const QString &with)
    {
        Op op;
        op.kind = Op::REPLACE;
        const std::vector<int> live = LiveIndexes();
        for (int i = pos; i < pos + length; ++i)
            op.ids.push_back(m_seq[live[i]].id);
        std::vector<Char> chars;
        for (QChar c : with) {
            // The new characters are inserted dead and brought to life by Swap, so doing, undoing
            // and redoing a replacement share one path.
            chars.push_back({m_nextId++, c, false});
            op.newIds.push_back(chars.back().id);
        }
        m_seq.insert(m_seq.begin() + IndexOf(op.ids.front()), chars.begin(), chars.end());
        Swap(op.ids, op.newIds);
        return op;
    }

    // `out` goes, `in` (standing just before it) comes: a mark that held the
    // first of `out` holds `in`, a memo at it stays before `in`; other marks
    // take `in` as they knew it, or as typed text.
    void Swap(const std::vector<int> &out, const std::vector<int> &in)
    {
        std::vector<bool> held;
        // Read before anything changes: the first replaced character alone decides whether a mark
        // takes over the new text.
        for (const Range &r : m_ranges)
            held.push_back(r.member.Belongs(out.front()));
        // Without this the memo would slide to the next living character behind the replaced ones,
        // and so behind the new text.
        for (Memo &m : m_memos)
            if (m.anchor == out.front())
                m.anchor = in.front();
        Kill(out);
        // Edges and position are those of the text with `out` gone and `in` not yet there. If a
        // coding at 3..7 has characters 2 and 3 replaced by three others, it stands at 2..5 for a
        // moment and `pos` is 2; the new text stays outside and the coding ends up at 5..8.
        const std::vector<Place> places = Places();
        const int pos = LivePosOfIndex(IndexOf(in.front()));
        for (int id : in)
            m_seq[IndexOf(id)].live = true;
        for (size_t k = 0; k < m_ranges.size(); ++k) {
            const bool joins = held[k] || Joins(m_ranges[k], places[k], pos);
            // Only unseen characters are decided here, so undo and redo return to the earlier
            // membership.
            for (int id : in)
                if (!m_ranges[k].member.Seen(id))
                    m_ranges[k].member.Set(id, joins);
        }
        Close();
    }

    Op Overwrite(int pos, const QString &with)
    {
        Op op;
        op.kind = Op::OVERWRITE;
        const std::vector<int> live = LiveIndexes();
        for (int i = 0; i < with.size(); ++i) {
            op.ids.push_back(m_seq[live[pos + i]].id);
            // The old characters are kept for undo. The identities stay alive throughout, so no
            // mark or memo moves.
            op.before.append(m_seq[live[pos + i]].ch);
        }
        op.after = with;
        SetChars(op.ids, with);
        return op;
    }

    void SetChars(const std::vector<int> &ids, const QString &chars)
    {
        for (size_t k = 0; k < ids.size(); ++k)
            m_seq[IndexOf(ids[k])].ch = chars[qsizetype(k)];
    }

    void Kill(const std::vector<int> &ids)
    {
        // The character stays in the sequence and in every mark's knowledge; it merely stops
        // counting for positions.
        for (int id : ids)
            m_seq[IndexOf(id)].live = false;
        Close();
    }

    void Revive(const std::vector<int> &ids)
    {
        // Places and position come from the text before the characters return, as for typed text.
        // They matter for marks that have not seen these characters, such as a coding made after
        // the removal.
        const std::vector<Place> places = Places();
        const int pos = LivePosOfIndex(IndexOf(ids.front()));
        for (int id : ids)
            m_seq[IndexOf(id)].live = true;
        for (size_t k = 0; k < m_ranges.size(); ++k) {
            const bool joins = Joins(m_ranges[k], places[k], pos);
            for (int id : ids)
                if (!m_ranges[k].member.Seen(id)) // known ones stay as they were
                    m_ranges[k].member.Set(id, joins);
        }
        Close();
    }

    // Takes the run out and puts it after `before`. Marks all of whose
    // living characters are in the run go along; the others give up the
    // run's characters (kept in `leaving`) and take them as typed text at the
    // new place, or as `arriving` has them.
    void Relocate(const std::vector<int> &run, int before, Membership &leaving,
                  const Membership *arriving)
    {
        const auto inRun = [&](int id) { return std::find(run.begin(), run.end(), id) != run.end(); };
        std::vector<bool> along(m_ranges.size(), false);
        for (size_t k = 0; k < m_ranges.size(); ++k) {
            bool any = false, all = true;
            for (const Char &c : m_seq) {
                if (c.live && m_ranges[k].member.Belongs(c.id)) {
                    any |= inRun(c.id);
                    all &= inRun(c.id);
                }
            }
            // A mark goes along only if it has living characters and all of them are in the run. A
            // deleted mark fails `any` and is treated as left behind.
            along[k] = any && all;
        }
        leaving.clear();
        for (size_t k = 0; k < m_ranges.size(); ++k) {
            if (along[k])
                continue;
            for (int id : run) {
                if (!m_ranges[k].member.Seen(id))
                    continue;
                // The old membership is saved by range index and identity before it is forgotten.
                // Characters the mark had not seen are skipped, as there is nothing to restore.
                leaving[int(k)][id] = m_ranges[k].member.Belongs(id);
                m_ranges[k].member.Forget(id);
            }
        }
        std::vector<Char> chars;
        for (int id : run) {
            const int i = IndexOf(id);
            // The copy keeps the living flag, so dead characters inside the run travel with it and
            // can still be revived at the new place.
            chars.push_back(m_seq[i]);
            m_seq.erase(m_seq.begin() + i);
        }
        const std::vector<Place> places = Places();
        // Looked up only after the run is out, because erasing shifts the indexes. `before` is
        // never part of the run, so it is still found.
        const int slot = before == START ? 0 : IndexOf(before) + 1;
        const int to = LivePosOfIndex(slot);
        m_seq.insert(m_seq.begin() + slot, chars.begin(), chars.end());
        for (size_t k = 0; k < m_ranges.size(); ++k) {
            if (along[k])
                continue;
            const auto known = arriving ? arriving->find(int(k)) : Membership::const_iterator();
            // On undo and redo a mark gets back its saved membership. One without an entry, such
            // as a mark added later, is decided by the typing rule below.
            if (arriving && known != arriving->end()) {
                for (const auto &[id, belongs] : known->second)
                    m_ranges[k].member.Set(id, belongs);
                continue;
            }
            const bool joins = Joins(m_ranges[k], places[k], to);
            // Dead characters of the run are not entered; for these marks they stay unseen until
            // they come back.
            for (const Char &c : chars)
                if (c.live)
                    m_ranges[k].member.Set(c.id, joins);
        }
        Close();
    }

    std::vector<Char> m_seq;
    std::vector<Range> m_ranges;
    std::vector<Memo> m_memos;
    std::vector<std::vector<Op>> m_steps;
    // Steps before this index are in effect, those from it on have been undone and can be redone.
    int m_done = 0;
    int m_nextId = 1;
};

// ---------------------------------------------------------------------------
// The text every run starts from.

const char *const WORDS[] = {"interview", "we", "talked", "about", "the", "village", "and",
                             "school", "my", "mother", "said", "it", "was", "hard",
                             "then", "later", "work", "came", "back", "home"};

// Gives five paragraphs of 8 to 15 words, separated by paragraph marks with none after the last.
// The result depends on the generator alone, so the same seed gives the same text.
QString MakeText(QRandomGenerator &random)
{
    QString text;
    for (int p = 0; p < 5; ++p) {
        if (p > 0)
            text.append(QChar::ParagraphSeparator);
        const int words = 8 + int(random.bounded(8));
        for (int w = 0; w < words; ++w) {
            if (w > 0)
                text.append(u' ');
            text.append(QLatin1String(WORDS[random.bounded(int(std::size(WORDS)))]));
        }
        text.append(u'.');
    }
    return text;
}

QByteArray TextRtf(const QString &text)
{
    QByteArray rtf = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 ";
    // Nothing is escaped, so the text must be Latin-1 without braces or backslashes, as the word
    // list is.
    rtf += QString(text).replace(QChar::ParagraphSeparator, QLatin1String("\\par ")).toLatin1();
    rtf += '}';
    return rtf;
}

// With 8 blocks each test makes 50 runs: block 3, for example, makes the runs 3, 11, 19 and so on
// up to 395.
constexpr int RUNS = 400;
constexpr int STEPS = 25;
constexpr int BLOCKS = 8; // runs are spread over this many tests

class BrowserEditPropertyTest : public FrameTest, public ::testing::WithParamInterface<int>
{
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        // The filter is global, so a value left by another test would carry over into this one.
        g_colorCodingsFilter.clear();
        MakePristine();
        MakeFrame();
    }

    // The project every run starts from, made once and closed.
    void MakePristine()
    {
        // A fixed seed, apart from those of the runs: every block builds the same text and the
        // same marks.
        QRandomGenerator random(2007);
        pristineText = MakeText(random);
        const int length = int(pristineText.size());
        CTalDoc maker;
        CDataEngine *engine = maker.OpenProjectFile(ProjectPath(QStringLiteral("pristine.tl3")),
                                                    QStringLiteral("MAIN"));
        ASSERT_NE(engine, nullptr);
        ASSERT_TRUE(maker.OnProjectOpened(engine, false));
        ASSERT_TRUE(maker.NewTextGroup());
        CIdArray groups;
        maker.m_store.ListKeys(TOPIC_TEXTGROUPS, groups);
        textId = maker.NewText(groups.first(), QStringLiteral("Interview"));
        RowCursor row;
        ASSERT_TRUE(maker.m_store.ReadRow(TOPIC_TEXTS, textId, row, true));
        SetRowBlob(row, TEXT_FIELD_TEXT, TextRtf(pristineText));
        row.SetInt(TEXT_FIELD_SIZE, length);
        ASSERT_TRUE(row.WriteRow(true, false));
        // Ten codings, overlapping, some across paragraph breaks.
        for (int k = 0; k < 10; ++k) {
            const int start = int(random.bounded(length - 20));
            // Every third coding is 3 to 62 characters long, the others 3 to 17. The start leaves
            // only 21 characters for certain, so the end is cut to the length below.
            const int finish = start + 3 + int(random.bounded(k % 3 == 0 ? 60 : 15));
            CodingRow coding;
            coding.textId = textId;
            coding.codeId = maker.NewCode(0, QStringLiteral("Code %1").arg(k), 0x0000FF);
            coding.startChar = start;
            coding.finishChar = std::min(finish, length);
            // Made with the same call and length as in CompareStored, which compares the stored
            // preview with it.
            coding.preview = PlainTextExcerpt(pristineText.mid(start, coding.finishChar - start), 63);
            int action = 0;
            maker.InsertCoding(coding, action);
            pristineCodings.push_back({coding.startChar, coding.finishChar});
        }
        for (int pos : {0, 40, 90})
            ASSERT_GT(maker.NewTextMemo(textId, pos, 1), 0);
        // A link pair inside the text.
        for (auto [s, f] : {std::pair{12, 20}, std::pair{60, 70}}) {
            LinkRow link;
            link.textId = textId;
            link.startChar = s;
            link.finishChar = f;
            ASSERT_TRUE(maker.AddLink(link));
        }
    }

    // Opens a fresh copy of the pristine project in the frame, with the text
    // in the browser, the reference made from the file.
    bool StartRun(int run)
    {
        const QString path = ProjectPath(QStringLiteral("run%1.tl3").arg(run));
        // QFile::copy does not overwrite, so a copy left at this path has to go first.
        QFile::remove(path);
        if (!QFile::copy(ProjectPath(QStringLiteral("pristine.tl3")), path))
            return false;
        // The path is queued as the answer to the file question that opening a project asks.
        frame->fileAnswers.push_back(path);
        frame->OnOpenProject();
        if (!doc->GetEngine() || doc->GetEngine()->GetPath(true) != path)
            return false;
        browser = frame->GetDocumentBrowser();
        if (!browser->m_pRegistry)
            doc->m_panes.Register(browser);
        // A refusal is accepted when the text is already the open one.
        if (!doc->OpenText(textId) && browser->GetOpenTextId() != textId)
            return false;
        QApplication::processEvents();
        editor = browser->Editor();
        reference.Reset(pristineText);
        // The marks come from the browser, so the reference uses the ids of the file; the words
        // come from pristineText and are thus independent of what the editor loaded.
        for (const CodingMark &m : browser->Marks().codings)
            reference.AddRange(MARK_CODING, m.row.id, m.row.startChar, m.row.finishChar);
        for (const LinkMark &l : browser->Marks().links)
            reference.AddRange(MARK_LINK, l.row.id, l.row.startChar, l.row.finishChar, l.row.linkId);
        for (const MemoMark &m : browser->Marks().memos)
            reference.AddMemo(m.memo.id, m.memo.pos);
        runPath = path;
        return true;
    }

    // A position near what matters: a mark's edge, a paragraph break, or
    // anywhere.
    int PickPosition()
    {
        const int length = reference.Length();
        const int kind = int(random->bounded(10));
        // Four times in ten a coding's edge, give or take 2, and twice in ten a paragraph mark,
        // give or take 1. Without codings the first case falls to the second, and without a mark
        // after the random start the position is any, the end included.
        if (kind < 4 && !browser->Marks().codings.isEmpty()) {
            const auto &codings = browser->Marks().codings;
            const CodingMark &m = codings[random->bounded(int(codings.size()))];
            const int edge = random->bounded(2) ? m.row.startChar : m.row.finishChar;
            return std::clamp(edge + int(random->bounded(5)) - 2, 0, length);
        }
        if (kind < 6) {
            const QString text = reference.Text();
            const int at = text.indexOf(QChar::ParagraphSeparator, int(random->bounded(length + 1)));
            if (at >= 0)
                return std::clamp(at + int(random->bounded(3)) - 1, 0, length);
        }
        return int(random->bounded(length + 1));
    }
    std::pair<int, int> PickSelection()
    {
        const int a = PickPosition();
        // One selection in four may reach 39 characters, the others 7. The span goes either way
        // from the first position, and the result is ordered but may be empty.
        const int span = random->bounded(4) == 0 ? int(random->bounded(40)) : int(random->bounded(8));
        const int b = std::clamp(a + (random->bounded(2) ? span : -span), 0, reference.Length());
        return {std::min(a, b), std::max(a, b)};
    }
    QString PickWord()
    {
        // The first 1 to 6 letters of a word, in one case of three with a space before them; never
        // empty.
        QString w = QLatin1String(WORDS[random->bounded(int(std::size(WORDS)))]).left(
            1 + int(random->bounded(6)));
        if (random->bounded(3) == 0)
            w.prepend(u' ');
        return w;
    }

    void Press(int key, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QTest::keyClick(editor, Qt::Key(key), mods);
    }

    // Types into the editor; the first key replaces the selection.
    void Type(int a, int b, const QString &text)
    {
        editor->SetSel(a, b);
        for (qsizetype i = 0; i < text.size(); ++i) {
            QTest::keyClick(editor, text[i].toLatin1());
            // The reference follows key by key: the first replaces a..b, the key i after it is
            // inserted at a + i, where the caret has moved by then.
            if (i == 0)
                reference.Replace(a, b, text.left(1));
            else
                reference.Replace(a + int(i), a + int(i), text.mid(i, 1));
        }
    }

    void Drag(int a, int b, int drop)
    {
        editor->SetSel(a, b);
        const int lands = DragSelectionTo(editor, drop);
        // Landing inside a..b or at its edges changes nothing. Behind it, the length of the run is
        // taken off: 5..8 dropped at 12 is a move to 9 in the text without the run.
        if (lands < a || lands > b)
            reference.Move(a, b - a, lands > b ? lands - (b - a) : lands);
    }

    // One random step; its description goes to the log.
    QString Step()
    {
        const int length = reference.Length();
        // Of 100 steps on average 20 type, 12 delete, 8 press Enter, 8 paste, 10 drag, 14 undo, 12
        // redo, 8 code, 4 add a memo and 4 move one. The length limits below shift this.
        int choice = int(random->bounded(100));
        if (length < 120 && choice >= 20 && choice < 40)
            choice -= 20; // a short text gets more typing than deleting
        if (length > 900 && choice < 20)
            choice += 20;
        QTextDocument *document = editor->document();
        if (choice < 12) {
            const int p = PickPosition();
            const QString w = PickWord();
            Type(p, p, w);
            return QStringLiteral("type '%1' at %2").arg(w).arg(p);
        }
        if (choice < 20) {
            const auto [a, b] = PickSelection();
            const QString w = PickWord();
            Type(a, b, w);
            return QStringLiteral("type '%1' over %2..%3").arg(w).arg(a).arg(b);
        }
        if (choice < 32) {
            auto [a, b] = PickSelection();
            const bool back = random->bounded(2);
            if (random->bounded(3) == 0)
                a = b = PickPosition();
            editor->SetSel(a, b);
            Press(back ? Qt::Key_Backspace : Qt::Key_Delete);
            // Either key removes a selection. At a bare caret, Backspace at 0 and Delete at the
            // end do nothing, and `length` still holds the value from before the key.
            if (a < b)
                reference.Replace(a, b, QString());
            else if (back && a > 0)
                reference.Replace(a - 1, a, QString());
            else if (!back && a < length)
                reference.Replace(a, a + 1, QString());
            return QStringLiteral("%1 at %2..%3").arg(back ? "Backspace" : "Delete").arg(a).arg(b);
        }
        if (choice < 40) {
            auto [a, b] = PickSelection();
            if (random->bounded(2))
                a = b;
            editor->SetSel(a, b);
            Press(Qt::Key_Return);
            reference.Replace(a, b, QString(QChar::ParagraphSeparator));
            return QStringLiteral("Enter at %1..%2").arg(a).arg(b);
        }
        if (choice < 48) {
            auto [a, b] = PickSelection();
            if (random->bounded(2))
                a = b;
            QString paste = PickWord() + PickWord();
            if (random->bounded(2))
                paste.insert(int(random->bounded(int(paste.size()))), u'\n');
            QApplication::clipboard()->setText(paste);
            editor->SetSel(a, b);
            Press(Qt::Key_V, Qt::ControlModifier);
            // A line break in the clipboard becomes a new paragraph in the document, so the
            // reference stores the paragraph mark for it.
            reference.Replace(a, b, QString(paste).replace(u'\n', QChar::ParagraphSeparator));
            return QStringLiteral("paste '%1' at %2..%3").arg(paste).arg(a).arg(b);
        }
        if (choice < 58) {
            const auto [a, b] = PickSelection();
            const int drop = PickPosition();
            if (a == b)
                return QStringLiteral("nothing to drag");
            Drag(a, b, drop);
            return QStringLiteral("drag %1..%2 to %3").arg(a).arg(b).arg(drop);
        }
        if (choice < 72) {
            // Asked before the key, because the key itself changes the answer. With nothing to
            // undo the reference must not step back either.
            const bool can = document->isUndoAvailable();
            Press(Qt::Key_Z, Qt::ControlModifier);
            if (can)
                reference.Undo();
            return QStringLiteral("undo");
        }
        if (choice < 84) {
            const bool can = document->isRedoAvailable();
            const bool y = random->bounded(2);
            // Redo is tried through both of its shortcuts, Ctrl+Y and Ctrl+Shift+Z.
            Press(y ? Qt::Key_Y : Qt::Key_Z,
                  y ? Qt::ControlModifier : Qt::ControlModifier | Qt::ShiftModifier);
            if (can)
                reference.Redo();
            return QStringLiteral("redo");
        }
        if (choice < 92) {
            const auto [a, b] = PickSelection();
            if (a == b)
                return QStringLiteral("nothing to code");
            editor->SetSel(a, b);
            const int code = doc->NewCode(0, QStringLiteral("New %1").arg(++newCodes), 0xFF0000);
            // If the browser refuses the coding, the reference is left without it; the new code
            // remains in the project but covers nothing.
            if (!frame->CodeBrowserSelection(code, false))
                return QStringLiteral("coding refused");
            CIdArray ids;
            doc->m_store.ListKeys(TOPIC_CODINGS, ids);
            // The new coding is taken to be the row with the largest key, which relies on keys
            // going up as rows are added.
            reference.AddRange(MARK_CODING, *std::max_element(ids.begin(), ids.end()), a, b);
            return QStringLiteral("code %1..%2").arg(a).arg(b);
        }
        if (choice < 96) {
            const int p = PickPosition();
            const int id = doc->NewTextMemo(textId, p, 1);
            if (id > 0)
                reference.AddMemo(id, p);
            return QStringLiteral("memo at %1").arg(p);
        }
        // A memo dropped on a line on screen.
        const auto &memos = browser->Marks().memos;
        if (memos.isEmpty())
            return QStringLiteral("no memo to drag");
        const int index = int(random->bounded(int(memos.size())));
        const int id = memos[index].memo.id;
        const int first = editor->FirstVisibleLine();
        // One of six lines from the first visible one on, but not beyond the last line of the
        // text.
        const int line = std::min(first + int(random->bounded(6)), editor->LineCount() - 1);
        const int start = editor->LineIndex(line);
        // Three pixels below the top of the line, to hit this line and not its neighbour. A point
        // outside the visible area is not used.
        const int y = editor->PositionY(start) + 3;
        if (y <= 0 || y >= editor->ClientHeight())
            return QStringLiteral("no line to drop a memo on");
        browser->MoveMemoTo(index, y);
        reference.PlaceMemo(id, start);
        return QStringLiteral("memo %1 to %2").arg(id).arg(start);
    }

    // What the browser shows against the reference; empty when they agree.
    QString Compare()
    {
        const QString text = reference.Text();
        // Compared first and alone, since positions say nothing once the texts differ.
        if (EditorText(editor) != text)
            return QStringLiteral("text differs:\n  shown     '%1'\n  reference '%2'")
                .arg(EditorText(editor), text);
        const CBrowserMarks &marks = browser->Marks();
        QString out;
        for (const CReference::Range &r : reference.Ranges()) {
            const CReference::Place want = reference.PlaceOf(r);
            // Stays empty when the browser does not have the mark at all, which is an error even
            // for a mark the reference counts as deleted.
            std::optional<CReference::Place> shown;
            if (r.kind == MARK_CODING) {
                const int i = marks.FindCoding(r.dbId);
                if (i >= 0)
                    shown = CReference::Place{marks.codings[i].row.startChar,
                                              marks.codings[i].row.finishChar,
                                              !marks.codings[i].IsLive()};
            } else {
                const int i = marks.FindLink(r.dbId);
                if (i >= 0)
                    shown = CReference::Place{marks.links[i].row.startChar,
                                              marks.links[i].row.finishChar,
                                              !marks.links[i].IsLive()};
            }
            const auto describe = [&](const CReference::Place &p) {
                return p.deleted ? QStringLiteral("deleted")
                                 : QStringLiteral("%1..%2 '%3'")
                                       .arg(p.start)
                                       .arg(p.finish)
                                       .arg(text.mid(p.start, p.finish - p.start));
            };
            // Two deleted marks agree whatever positions the browser still holds for them; only
            // living ones are compared by place.
            if (!shown || shown->deleted != want.deleted ||
                (!want.deleted && (shown->start != want.start || shown->finish != want.finish)))
                out += QStringLiteral("%1 %2: shown %3, reference %4\n")
                           .arg(r.kind == MARK_CODING ? "coding" : "link")
                           .arg(r.dbId)
                           .arg(shown ? describe(*shown) : QStringLiteral("missing"), describe(want));
        }
        for (const CReference::Memo &m : reference.Memos()) {
            const int i = marks.FindMemo(m.dbId);
            const int want = reference.PosOf(m);
            if (i < 0 || marks.memos[i].memo.pos != want)
                out += QStringLiteral("memo %1: shown %2, reference %3\n")
                           .arg(m.dbId)
                           .arg(i < 0 ? -1 : marks.memos[i].memo.pos)
                           .arg(want);
        }
        // The other direction: a mark that the browser shows but the reference never got. Kind and
        // id are both needed, as codings and links are numbered apart.
        const auto known = [&](int kind, int id) {
            return std::any_of(reference.Ranges().begin(), reference.Ranges().end(),
                               [&](const CReference::Range &r) { return r.kind == kind && r.dbId == id; });
        };
        for (const CodingMark &m : marks.codings)
            if (!known(MARK_CODING, m.row.id))
                out += QStringLiteral("coding %1 shown at %2..%3 (%4), not in the reference\n")
                           .arg(m.row.id).arg(m.row.startChar).arg(m.row.finishChar).arg(m.flags);
        for (const LinkMark &l : marks.links)
            if (!known(MARK_LINK, l.row.id))
                out += QStringLiteral("link %1 shown, not in the reference\n").arg(l.row.id);
        return out;
    }

    // The closed file of the run against the reference, read straight from
    // its tables.
    QString CompareStored(const QString &path, const CReference &expected)
    {
        CSqlDatabase db;
        if (!db.Open(path, SqlOpenMode::ReadOnlyShared))
            return QStringLiteral("the run's project does not open again");
        const auto rows = [&](const char *sql) {
            // A statement that cannot be prepared or bound gives no rows, which then shows up as a
            // missing text or as marks not stored.
            std::vector<std::vector<CSqlValue>> out;
            sqlite3_stmt *stmt = db.CachedStatement(QLatin1String(sql));
            if (!stmt || !BindSqlValue(stmt, 1, CSqlValue::FromInt(textId)))
                return out;
            while (sqlite3_step(stmt) == SQLITE_ROW) {
                std::vector<CSqlValue> row;
                for (int c = 0; c < sqlite3_column_count(stmt); ++c)
                    row.push_back(ReadSqlValue(stmt, c));
                out.push_back(row);
            }
            return out;
        };
        const auto texts = rows("SELECT Text FROM Texts WHERE ID = ?1");
        if (texts.size() != 1)
            return QStringLiteral("the text is gone");
        // The stored text is unpacked and read into a fresh document, so nothing the browser holds
        // in memory can take part in the comparison.
        QByteArray rtf = texts[0][0].ToBlob();
        UnpackBlob(rtf);
        QTextDocument document;
        CRtfReader::ReadDocument(rtf, &document);
        const QString text = expected.Text();
        const QString storedText = RichTextPlainText(&document, 0, -1);
        // The plain text has a carriage return for each paragraph, the reference a paragraph mark.
        if (storedText != QString(text).replace(QChar::ParagraphSeparator, u'\r'))
            return QStringLiteral("stored text differs: '%1'").arg(storedText);

        // Every mark the reference has, as stored; nothing else.
        std::map<std::pair<int, int>, std::vector<CSqlValue>> stored;
        for (const auto &row : rows("SELECT ID, StartChar, FinishChar, Preview FROM Codings "
                                    "WHERE TextID = ?1"))
            stored[{MARK_CODING, int(row[0].ToInt())}] = row;
        for (const auto &row : rows("SELECT ID, StartChar, FinishChar FROM Links WHERE TextID = ?1"))
            stored[{MARK_LINK, int(row[0].ToInt())}] = row;
        QString out;
        for (const CReference::Range &r : expected.Ranges()) {
            const CReference::Place want = expected.PlaceOf(r);
            const auto it = stored.find({r.kind, r.dbId});
            const QString name = QLatin1String(r.kind == MARK_CODING ? "coding" : "link");
            if (it == stored.end()) {
                out += QStringLiteral("%1 %2 not stored\n").arg(name).arg(r.dbId);
                continue;
            }
            // A copy, because the map entry is erased next. What remains in the map after the loop
            // is stored in the file but unknown to the reference.
            const std::vector<CSqlValue> row = it->second;
            stored.erase(it);
            const int s = int(row[1].ToInt()), f = int(row[2].ToInt());
            const QString words = text.mid(want.start, want.finish - want.start);
            if (s != want.start || f != want.finish)
                out += QStringLiteral("%1 %2 stored at %3..%4, reference %5..%6 '%7'\n")
                           .arg(name).arg(r.dbId).arg(s).arg(f)
                           .arg(want.start).arg(want.finish).arg(words);
            else if (r.kind == MARK_CODING && row[3].ToText() != PlainTextExcerpt(words, 63))
                out += QStringLiteral("coding %1 preview '%2', words '%3'\n")
                           .arg(r.dbId).arg(row[3].ToText(), words);
        }
        for (const auto &[key, row] : stored)
            out += QStringLiteral("%1 %2 stored, deleted in the reference\n")
                       .arg(key.first).arg(key.second);
        std::map<int, int> memos;
        for (const auto &row : rows("SELECT ID, Pos FROM Memos WHERE TextID = ?1"))
            memos[int(row[0].ToInt())] = int(row[1].ToInt());
        for (const CReference::Memo &m : expected.Memos())
            if (memos[m.dbId] != expected.PosOf(m))
                out += QStringLiteral("memo %1 stored at %2, reference %3\n")
                           .arg(m.dbId).arg(memos[m.dbId]).arg(expected.PosOf(m));
        return out;
    }

    QString pristineText;
    std::vector<std::pair<int, int>> pristineCodings;
    // The same in each copy, as the text is made once in the pristine project.
    int textId = 0;
    int newCodes = 0;
    QString runPath;
    CDocumentBrowserWnd *browser = nullptr;
    CBrowserEditCtrl *editor = nullptr;
    CReference reference;
    // Empty until the run's seed is set, so each run has its own sequence and can be repeated
    // alone.
    std::optional<QRandomGenerator> random;
};

} // namespace

TEST_P(BrowserEditPropertyTest, EveryMarkStaysOnItsWords)
{
    // TALVER_EDIT_RUN=n repeats one run alone (its seed is 46000 + n).
    const int only = qEnvironmentVariableIsSet("TALVER_EDIT_RUN")
                         ? qEnvironmentVariableIntValue("TALVER_EDIT_RUN")
                         : -1;
    // A single run belongs to one block only: run 13 is made by block 5, and the other seven tests
    // skip. A value that is not a number reads as run 0.
    const int block = only >= 0 ? only % BLOCKS : GetParam();
    if (only >= 0 && block != GetParam())
        GTEST_SKIP();
    ASSERT_TRUE(StartRun(only >= 0 ? only : block));
    for (int run = only >= 0 ? only : block; run < RUNS; run += BLOCKS) {
        const quint32 seed = 46000 + quint32(run);
        random.emplace(seed);
        // Each undo level the document adds opens a step in the reference. The signal comes while
        // the key is handled, so the step is open before the edit is recorded. Connecting after
        // StartRun keeps the loading of the text out of the history.
        QMetaObject::Connection steps = QObject::connect(editor->document(), &QTextDocument::undoCommandAdded,
                                                [this] { reference.BeginStep(); });
        frame->OnToggleEditMode();
        ASSERT_TRUE(browser->IsEditMode());
        QStringList log;
        for (int step = 0; step < STEPS; ++step) {
            log << Step();
            QApplication::processEvents();
            const QString differs = Compare();
            // The message gives the seed and every step so far, enough to follow the run by hand.
            ASSERT_TRUE(differs.isEmpty())
                << "seed " << seed << " step " << step << "\n"
                << log.join(u'\n').toStdString() << "\n"
                << differs.toStdString();
        }
        // Cut before edit mode ends, so that leaving it cannot open another step.
        QObject::disconnect(steps);
        frame->OnToggleEditMode();
        ASSERT_FALSE(browser->IsEditMode());
        // Brings the reference to the state the browser has outside edit mode, where deleted marks
        // are gone for good and no longer count as merely hidden.
        reference.Settle();
        const QString shown = Compare();
        ASSERT_TRUE(shown.isEmpty()) << "seed " << seed << " after leaving edit mode\n"
                                     << log.join(u'\n').toStdString() << "\n"
                                     << shown.toStdString();
        // Opening the next run's project closes this one; then its file is
        // read again.
        const CReference finished = reference;
        const QString path = runPath;
        // This also follows the last run: block 0 ends with run 392 and still opens a copy
        // numbered 400, which is never edited and only serves to close the file to be checked.
        ASSERT_TRUE(StartRun(run + BLOCKS)) << "run " << run + BLOCKS;
        const QString stored = CompareStored(path, finished);
        ASSERT_TRUE(stored.isEmpty()) << "seed " << seed << " as stored\n"
                                      << log.join(u'\n').toStdString() << "\n"
                                      << stored.toStdString();
        if (only >= 0)
            break;
    }
}

INSTANTIATE_TEST_SUITE_P(Blocks, BrowserEditPropertyTest, ::testing::Range(0, BLOCKS));
