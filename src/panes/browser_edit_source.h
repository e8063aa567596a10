#pragma once

#include "data/pane_records.h"

#include <QByteArray>
#include <QList>

// Messages of the browser and of writing its text back.
enum BrowserStringId : int {
    STR_LINK_WAITING = 3120,
    STR_EDITED_TEXT_NOT_SAVED = 29901,
    STR_EXPORT_NO_TEMPLATE = 29902,
    STR_EXPORT_BAD_TEMPLATE = 29903,
    STR_EXPORT_WRITE_FAILED = 29904,
};

// What the main frame needs of the document browser to write back a text the
// user has edited: the editor's rich text and length, and the codings, memos
// and links whose positions the edit shifted. The browser keeps its marks
// flagged while the user types; the frame walks them once when editing ends.
class CBrowserEditSource
{
public:
    virtual ~CBrowserEditSource() = default;

    virtual bool IsEditMode() const = 0;
    virtual void SetEditMode(bool on) = 0;
    // Whether the editor holds words or moved marks the project does not
    // have yet.
    virtual bool HasUnstoredEdits() const { return IsEditMode(); }

    // The whole text as rich text, without the coding highlights.
    virtual QByteArray StreamOutEditedRtf() = 0;
    // Length of the editor's text in characters.
    virtual int GetEditedTextLength() const = 0;
    virtual void ApplyLinkFormat() = 0;

    // Each walk hands every flagged mark out once; `reset` starts it again.
    // `deleted` tells a mark the edit removed.
    virtual bool NextChangedCoding(CodingRow &coding, bool &deleted, bool reset) = 0;
    virtual bool NextChangedMemo(int &memoId, int &position, bool &deleted, bool reset) = 0;
    virtual bool NextChangedLink(LinkRow &link, bool &deleted, bool reset) = 0;
    // 1-based paragraph of a character position of the edited text.
    virtual int ParagraphAt(int position) const = 0;

    // While editing, where a coding of the open text stands in the edited
    // text: 1 with its range there, -1 when the edit took all its words, 0
    // when the browser holds no mark of it (its stored range holds).
    virtual int EditedCodingRange(int codingId, int &start, int &finish) const
    {
        (void)codingId, (void)start, (void)finish;
        return 0;
    }
    // A coding was given a range of the edited text in the project: it
    // stands there from now on, whatever earlier edits did to it.
    virtual void TakeStoredCodingRange(int codingId) { (void)codingId; }

    // What is kept of the open text's codings for the undo of actions: the
    // edit moves it as it moves the codings. Given when editing begins, and
    // for a coding kept while editing (from where the edit has it now).
    virtual void FollowKeptCodings(const QList<KeptCodingPlace> &kept) { (void)kept; }
    virtual void FollowKeptCoding(int action, int codingId) { (void)action, (void)codingId; }
    // The kept codings the edit moved (with the rich text and preview of
    // their new ranges where it reached into their words) or whose words it
    // took. Handed out once, after the codings' walk.
    virtual QList<KeptCodingPlace> TakeMovedKeptCodings() { return {}; }

    // The text and every mark it moved are stored in one write, taken while
    // editing goes on. Until EndWriteBack the browser keeps the marks as they
    // were before the walks and heeds no news of the project (a refused write
    // loads memory again beneath it); `stored` false gives the marks back, so
    // that the words, marks and undo steps stay as they were. With
    // `editingGoesOn` the marks stay as they were as well, only no longer
    // waiting to be written (those whose words are gone wait on, for the end
    // of editing).
    virtual void BeginWriteBack() {}
    virtual void EndWriteBack(bool stored, bool editingGoesOn = false)
    {
        (void)stored, (void)editingGoesOn;
    }
};

// A tool window that edits project data in a buffer of its own (the memo
// window, the logbook): before the project closes the frame asks it to store
// what the user has changed.
class CPendingEditor
{
public:
    virtual ~CPendingEditor() = default;
    // Writes the changes into the project; true when there was nothing to
    // write or the write succeeded.
    virtual bool SavePendingEdits() = 0;
    // The words the project refused at the last store, which the editor
    // still holds, as rich text, and the name of what holds them (for the
    // file that keeps them); false when the last store was not refused.
    virtual bool RefusedWords(QString &holder, QByteArray &rtf)
    {
        Q_UNUSED(holder);
        Q_UNUSED(rtf);
        return false;
    }
    // Those words are in a file now: the editor no longer gives them out.
    virtual void RefusedWordsKept() {}
};
