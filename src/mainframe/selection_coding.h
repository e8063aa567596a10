#pragma once

// Coding the text selected in the document browser: the coding row built
// from the selection, and the commands that code it, take codings back, move
// a coding onto it and set link anchors. The selection comes through a small
// interface so the commands run without windows.

#include "data/pane_records.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>

class CTalDoc;

// The browser's side of a selection.
class CSelectionSource
{
public:
    virtual ~CSelectionSource() = default;
    // False when nothing is selected.
    virtual bool GetSelection(int &start, int &end) const = 0;
    // The selected characters as they stand (breaks and objects included).
    virtual QString GetSelectedText() const = 0;
    // An excerpt of a range on one line, at most `limit` characters.
    virtual QString GetTextRange(int start, int end, int limit) const = 0;
    // The paragraphs a range is numbered with (GetRangeParagraphs).
    virtual void RangeParagraphs(int start, int end, int &startPara, int &finishPara) const = 0;
    // The selection as rich text, embedded objects included.
    virtual QByteArray GetSelectionRtf() const = 0;
    // Whether the selection overlaps a link of the text.
    virtual bool SelectionTouchesLink() const { return false; }
};

constexpr int CODING_PREVIEW_CHARS = 63;
constexpr int NEW_CODE_NAME_CHARS = 32;

// The highlight commands and their fixed codes.
constexpr int ID_HIGHLIGHT_FIRST = 33146;
constexpr int ID_HIGHLIGHT_LAST = 33149;
// The state bit a highlight command's code carries and the string that names
// the code; 0 for another command.
int HighlightStateBit(int commandId);
int HighlightNameString(int commandId);

// A code path from selected text: breaks, tabs and object characters become
// blanks (a break in a code name would spoil activation files and exports),
// then the first `limit` characters.
QString CodePathFromSelection(const QString &selected, int limit = NEW_CODE_NAME_CHARS);

// Fills a new coding row from the selection; false when nothing is selected,
// no text is open or the code is not positive.
bool FillCodingRowFromSelection(const CSelectionSource &source, int openTextId, int defaultWeight,
                                int codeId, CodingRow &row);

// The commands on the selection. The frame hands in what lies outside the
// document: the quick-code list and the status bar.
class CSelectionCoder
{
public:
    CSelectionCoder(CTalDoc &doc, const CSelectionSource *source) : m_doc(doc), m_source(source) {}

    std::function<void(int codeId)> addRecentCode; // head of the quick-code list
    std::function<void()> updateStatusBar;

    bool HasSelection() const;

    // Codes the selection with one code as a new action; the code goes to the
    // head of the quick-code list when asked. True when a coding was added.
    bool CodeSelection(int codeId, bool addRecent);
    // A new or existing code named after the selected words ("a\b" a path).
    int NewCodeFromSelection();
    // A new code of the given name, colour and memo that codes the selection;
    // `alsoWrite` runs in the same write (the tree's order with the new code).
    int NewCodeForSelection(const QString &name, std::uint32_t color, const QString &memo,
                            const std::function<void()> &alsoWrite);
    // Every activated code, each as an action of its own; the number coded.
    int CodeWithActivatedCodes();
    // A highlight command: its code is found or made once and remembered.
    bool Highlight(int commandId);
    int HighlightCodeOf(int commandId) const;
    // Takes back the action at a place of the recent list (0 the newest).
    bool UndoCodingAction(int position);
    // An existing coding takes the selection's range and text.
    bool MoveCodingToSelection(int codingId);
    // A link anchor on the selection; the second anchor completes the link.
    bool SetLinkAnchor();

private:
    bool Insert(CodingRow &row, bool &retrieve);
    // Codes the selection inside the write under way; true when added.
    bool InsertSelection(int codeId, bool &retrieve);
    // The command's `writes` as one write, then the retrieval they call for;
    // false when the file refused them (the project is as it was).
    bool WriteWhole(const std::function<void(bool &retrieve)> &writes);

    CTalDoc &m_doc;
    const CSelectionSource *m_source;
};
