// Coding the browser's selection.

#include "mainframe/selection_coding.h"

#include "data/object_rows.h"
#include "data/object_transaction.h"
#include "data/row_cursor.h"
#include "data/tal_doc.h"
#include "data/topic_ids.h"
#include "platform/ui_strings.h"

namespace
{

// Turns the browser's selected text range into codings, under a given code, a new one, the
// activated codes or a marker code. The methods that add codings hand their writes to WriteWhole,
// which stores typed words first, runs the writes in one bulk scope and then repeats the retrieval
// if an insert asked for it. New codings reach the document through Insert, which raises the
// retrieve flag they share. Moving a coding and setting a link anchor write without that scope.
// Highlight commands, the HIGHLIGHTS table and the document's marker code slots share one index,
// the command id less ID_HIGHLIGHT_FIRST.
struct HighlightCode {
    int nameString;
    int stateBits;
};
// In the order of the document's marker code slots; each command and its code
// are named after the colour its bit paints (0x8 green, 0x20 red).
constexpr HighlightCode HIGHLIGHTS[4] = {{1004, 0x8}, {1006, 0x20}, {1005, 0x10}, {1007, 0x40}};

} // namespace

// Gives 0 for a command outside the highlight range; ID_HIGHLIGHT_FIRST + 1 gives 0x20. The range
// must not outgrow the four table entries.
int HighlightStateBit(int commandId)
{
    if (commandId < ID_HIGHLIGHT_FIRST || commandId > ID_HIGHLIGHT_LAST)
        return 0;
    return HIGHLIGHTS[commandId - ID_HIGHLIGHT_FIRST].stateBits;
}

int HighlightNameString(int commandId)
{
    if (commandId < ID_HIGHLIGHT_FIRST || commandId > ID_HIGHLIGHT_LAST)
        return 0;
    return HIGHLIGHTS[commandId - ID_HIGHLIGHT_FIRST].nameString;
}

// Each break, tab or object character becomes one space, so the length stays the same until the
// cut: "a\r\nb" gives two spaces between a and b. Spaces are neither merged nor trimmed, and the
// limit counts UTF-16 units.
QString CodePathFromSelection(const QString &selected, int limit)
{
    QString text = selected;
    for (QChar &c : text) {
        const char16_t u = c.unicode();
        if (u == u'\r' || u == u'\n' || u == u'\t' || u == 0x2028 || u == 0x2029 || u == 0xFFFC ||
            u == 0x0B || u == 0x0C)
            c = QLatin1Char(' ');
    }
    return text.left(limit);
}

bool FillCodingRowFromSelection(const CSelectionSource &source, int openTextId, int defaultWeight,
                                int codeId, CodingRow &row)
{
    int start = 0, end = 0;
    // Every refusal happens here, before the row is touched, so on false the caller's row is as it
    // was.
    if (codeId <= 0 || openTextId <= 0 || !source.GetSelection(start, end) || start >= end)
        return false;
    // Clears what a reused row may still hold, as only some fields are set below.
    row = CodingRow();
    row.textId = openTextId;
    row.codeId = codeId;
    row.startChar = start;
    row.finishChar = end;
    source.RangeParagraphs(start, end, row.startPara, row.finishPara);
    row.weight = defaultWeight;
    row.text = source.GetSelectionRtf();
    // The limit is passed on and then applied again, so the preview keeps to it even if the source
    // returns more.
    row.preview = source.GetTextRange(start, end, CODING_PREVIEW_CHARS).left(CODING_PREVIEW_CHARS);
    return true;
}

// True also means m_source is set, which callers rely on when they use it without a further test.
bool CSelectionCoder::HasSelection() const
{
    int s = 0, e = 0;
    return m_source && m_doc.m_nOpenTextId > 0 && m_source->GetSelection(s, e) && s < e;
}

bool CSelectionCoder::Insert(CodingRow &row, bool &retrieve)
{
    int action = 0;
    bool added = false;
    // The flag is only raised, never cleared, so one flag can gather the wish of many inserts. The
    // result is whether a coding was added, which is separate from what InsertCoding returns.
    if (m_doc.InsertCoding(row, action, 0, &added))
        retrieve = true;
    return added;
}

bool CSelectionCoder::InsertSelection(int codeId, bool &retrieve)
{
    CodingRow row;
    return m_source &&
           FillCodingRowFromSelection(*m_source, m_doc.m_nOpenTextId,
                                      m_doc.m_options.m_nDefaultWeight, codeId, row) &&
           Insert(row, retrieve);
}

// False means either that the typed words could not be stored, and `writes` never ran, or that the
// commit failed. Callers must then discard whatever their lambda has set, such as a new code's id
// or a count.
bool CSelectionCoder::WriteWhole(const std::function<void(bool &retrieve)> &writes)
{
    // Typed words are stored first: the selection's positions are theirs.
    if (!m_doc.StoreEditedWordsOf(m_doc.m_nOpenTextId)) {
        if (updateStatusBar)
            updateStatusBar();
        return false;
    }
    bool retrieve = false;
    bool stored = false;
    {
        // A command that makes a code and codes with it, or codes with many,
        // is one write: a refusal anywhere leaves none of it.
        CBulkWriteScope write(m_doc);
        writes(retrieve);
        stored = write.Commit();
    }
    // Waits until the write scope has closed, and is skipped after a refused commit.
    if (stored && retrieve)
        m_doc.RunRetrieval(m_doc.m_options, false);
    if (updateStatusBar)
        updateStatusBar();
    return stored;
}

bool CSelectionCoder::CodeSelection(int codeId, bool addRecent)
{
    CodingRow row;
    if (!m_source ||
        !FillCodingRowFromSelection(*m_source, m_doc.m_nOpenTextId,
                                    m_doc.m_options.m_nDefaultWeight, codeId, row))
        return false;
    bool added = false;
    const bool stored = WriteWhole([&](bool &retrieve) { added = Insert(row, retrieve); });
    // A code the document refused (it is gone) is no entry for the list.
    if (addRecent && addRecentCode && RowExists(m_doc.m_store, TOPIC_CODEWORDS, codeId))
        addRecentCode(codeId);
    // A commit alone is not success: the document may have added no coding. The recent list above
    // does not depend on that, only on the code still existing.
    return stored && added;
}

int CSelectionCoder::NewCodeFromSelection()
{
    // Checked before anything is written, so no code is made when there is nothing to code.
    if (!HasSelection())
        return 0;
    const QString path = CodePathFromSelection(m_source->GetSelectedText());
    int code = 0;
    const bool stored = WriteWhole([&](bool &retrieve) {
        // A path that yields no code gives no positive id; the insert is then skipped and the
        // method returns 0.
        code = m_doc.FindOrCreateCodePath(0, path, true, &m_doc.m_store);
        if (code > 0)
            InsertSelection(code, retrieve);
    });
    if (!stored || code <= 0)
        return 0;
    if (addRecentCode)
        addRecentCode(code);
    return code;
}

int CSelectionCoder::NewCodeForSelection(const QString &name, std::uint32_t color,
                                         const QString &memo,
                                         const std::function<void()> &alsoWrite)
{
    if (!HasSelection())
        return 0;
    int code = 0;
    const bool stored = WriteWhole([&](bool &retrieve) {
        code = m_doc.NewCodeWithMemo(0, name, color, memo);
        if (code <= 0)
            return;
        // Whether a coding was added is not looked at: the result is the new code's id once the
        // write is stored.
        InsertSelection(code, retrieve);
        // Runs inside the same scope, so a refused commit takes these writes back too, and not at
        // all when the code could not be made.
        if (alsoWrite)
            alsoWrite();
    });
    if (!stored || code <= 0)
        return 0;
    if (addRecentCode)
        addRecentCode(code);
    return code;
}

int CSelectionCoder::CodeWithActivatedCodes()
{
    CIdArray codes;
    // The zero test also guards codes.first() further down, which needs a list that is not empty.
    if (m_doc.GetActivatedCodes(codes) == 0 || !HasSelection())
        return 0;
    CodingRow common;
    // Any positive code fills the shared fields; each row then gets its own.
    if (!FillCodingRowFromSelection(*m_source, m_doc.m_nOpenTextId,
                                    m_doc.m_options.m_nDefaultWeight, codes.first(), common))
        return 0;
    int coded = 0;
    // Each code is an action of its own, but the file takes all or none.
    const bool stored = WriteWhole([&](bool &retrieve) {
        for (int code : std::as_const(codes)) {
            CodingRow row = common;
            row.codeId = code;
            // Building from pointer and size copies the bytes; a plain assignment would leave all
            // rows sharing one buffer.
            row.text = QByteArray(common.text.constData(), common.text.size());
            if (Insert(row, retrieve))
                ++coded;
        }
    });
    // The count is dropped here, since a refused write leaves none of the codings it counted.
    if (!stored)
        return 0;
    if (addRecentCode)
        for (int code : std::as_const(codes))
            addRecentCode(code);
    return coded;
}

// Also 0 for a highlight command whose marker code has not been made yet.
int CSelectionCoder::HighlightCodeOf(int commandId) const
{
    if (commandId < ID_HIGHLIGHT_FIRST || commandId > ID_HIGHLIGHT_LAST)
        return 0;
    return m_doc.m_markerCodeIds[commandId - ID_HIGHLIGHT_FIRST];
}

bool CSelectionCoder::Highlight(int commandId)
{
    if (commandId < ID_HIGHLIGHT_FIRST || commandId > ID_HIGHLIGHT_LAST || !HasSelection())
        return false;
    const int slot = commandId - ID_HIGHLIGHT_FIRST;
    // A reference into the document's slots, so a code made below is remembered and used again by
    // the next highlight of that colour.
    int &code = m_doc.m_markerCodeIds[slot];
    bool added = false;
    const bool stored = WriteWhole([&](bool &retrieve) {
        if (code == 0) {
            const QString name = CodePathFromSelection(UiString(HIGHLIGHTS[slot].nameString), 63);
            // A negative result becomes 0, which keeps the slot marked as empty, so the next
            // command tries again.
            code = std::max(m_doc.FindOrCreateHighlightCode(name, HIGHLIGHTS[slot].stateBits), 0);
        }
        if (code > 0)
            added = InsertSelection(code, retrieve);
    });
    // A code made by a write the file refused is gone again: its number may
    // go to another code next.
    if (code != 0 && !RowExists(m_doc.m_store, TOPIC_CODEWORDS, code))
        code = 0;
    return stored && added;
}

bool CSelectionCoder::UndoCodingAction(int position)
{
    // Only positions 0 to OFFERED_CODING_ACTIONS - 1 reach the document.
    if (position < 0 || position >= OFFERED_CODING_ACTIONS)
        return false;
    const bool undone = m_doc.UndoCodingAction(position);
    if (updateStatusBar)
        updateStatusBar();
    return undone;
}

// Replaces the range, paragraphs, text and preview of a stored coding; its code and weight stay as
// read.
bool CSelectionCoder::MoveCodingToSelection(int codingId)
{
    int start = 0, end = 0;
    if (!m_source || codingId <= 0 || !m_source->GetSelection(start, end) || start >= end ||
        !m_doc.StoreEditedWordsOf(m_doc.m_nOpenTextId))
        return false;
    RowCursor cursor;
    CodingRow coding;
    if (!m_doc.m_store.ReadRow(TOPIC_CODINGS, codingId, cursor, true) || !coding.ReadFrom(cursor))
        return false;
    // The selection's range means something only in the text it was made in.
    if (coding.textId != m_doc.m_nOpenTextId)
        return false;
    coding.startChar = start;
    coding.finishChar = end;
    m_source->RangeParagraphs(start, end, coding.startPara, coding.finishPara);
    coding.text = m_source->GetSelectionRtf();
    coding.preview = m_source->GetTextRange(start, end, CODING_PREVIEW_CHARS).left(CODING_PREVIEW_CHARS);
    // Written through the cursor that read the row, so the change lands in that same coding.
    if (!coding.WriteTo(cursor) || !cursor.WriteRow(true, false))
        return false;
    m_doc.NotifyRowChanged(TOPIC_CODINGS, codingId);
    // Runs without a retrieve flag, unlike in WriteWhole, because no insert reports here whether
    // the retrieval is affected.
    m_doc.RunRetrieval(m_doc.m_options, false);
    if (updateStatusBar)
        updateStatusBar();
    return true;
}

// Refuses an empty selection and one that touches an existing link; otherwise the result is that
// of AddLink.
bool CSelectionCoder::SetLinkAnchor()
{
    int start = 0, end = 0;
    if (!m_source || m_doc.m_nOpenTextId <= 0 || !m_source->GetSelection(start, end) ||
        start >= end || m_source->SelectionTouchesLink())
        return false;
    LinkRow link;
    link.textId = m_doc.m_nOpenTextId;
    link.startChar = start;
    link.finishChar = end;
    link.linkId = 0;
    link.text = m_source->GetSelectionRtf();
    return m_doc.AddLink(link);
}
