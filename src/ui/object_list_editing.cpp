// Cells edited in place, and the list's exports.

#include "ui/object_list_ctrl.h"

#include "data/coding_fields.h"
#include "data/field_requests.h"
#include "data/object_fields.h"
#include "data/object_rows.h"
#include "data/packed_blob.h"
#include "data/pane_records.h"
#include "data/rtf_plain_text.h"
#include "data/topic_ids.h"
#include "platform/few_threads.h"
#include "platform/locale_text.h"
#include "platform/progress_text_sink.h"
#include "platform/rich_text_document.h"
#include "platform/count_text.h"
#include "platform/ui_strings.h"
#include "ui/inplace_edit.h"
#include "ui/list_exports.h"
#include "ui/object_list_host.h"
#include "ui/pane_request_owner.h"

#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QScrollBar>

#include <vector>

namespace
{

constexpr int EDITOR_ID = 101;
constexpr int MAX_COMBO_ROWS = 20;
// The variables list edits a variable's name only while its image cell is 0
// or less (the standard fields cannot be renamed).
constexpr int VARLIST_NAME_FIELD = 2;
constexpr int VARLIST_SHOW_FIELD = 4;
constexpr int WAIT_ICON = 15;
// "The table has been written to %1, but no web browser is set up to show it."
constexpr int IDS_HTML_NOT_SHOWN = 142405;
// Columns with this state bit stay out of the text file.
constexpr int FIELD_STATE_NOT_IN_TEXT = 0x200;
// ""%s" is no date. The earlier value is kept."
constexpr int IDS_NOT_A_DATE = 147710;

} // namespace

// ---------------------------------------------------------------- writing a cell

bool CObjectListCtrl::SetCellText(std::uint32_t key, int fieldId, const QString &text)
{
    // Variable names and the show flag need the consent of the nearest ancestor that is a
    // CVariableListParent before anything is sent. With no such ancestor the request goes out
    // directly.
    if (m_topic == TOPIC_VARIABLES &&
        (fieldId == VARLIST_NAME_FIELD || fieldId == VARLIST_SHOW_FIELD)) {
        CVariableListParent *parent = nullptr;
        for (QWidget *w = parentWidget(); w && !parent; w = w->parentWidget())
            parent = dynamic_cast<CVariableListParent *>(w);
        if (parent) {
            // The show flag travels as a number: the toggle in EditCell passes "1", read as 1, or
            // an empty string, which toInt reads as 0.
            const bool accepted = fieldId == VARLIST_NAME_FIELD
                                      ? parent->OnVarListRename(key, text)
                                      : parent->OnVarListShowColumn(key, text.toInt());
            if (!accepted)
                return false;
        }
    }
    FieldTextRequest request;
    request.SetSender(this, 0);
    request.topic = m_topic;
    request.id = int(key);
    request.fieldId = fieldId;
    request.value = text;
    const bool sent = SendPaneRequest(this, request);
    // The loaded row stops counting as current whatever the outcome, so cached cells are not taken
    // for the state after the write.
    m_loadedValid = false;
    // A refused value is no success, even though the owner answered.
    return sent && request.answered && request.result != 0;
}

// Remembers the widest text met in a column, and only ever widens it. Both sides of the comparison
// carry the padding of eight dots, so a new text replaces the stored one only if it is itself
// wider in the current font.
void CObjectListCtrl::UpdateMeasuredCell(int section, const QString &text)
{
    if (section < 0 || section >= m_placeholder.size())
        return;
    const QString padded = text + QStringLiteral("........");
    const QFontMetrics metrics = fontMetrics();
    if (metrics.horizontalAdvance(padded) > metrics.horizontalAdvance(m_placeholder[section]))
        m_placeholder[section] = padded;
}

// ---------------------------------------------------------------- editors

bool CObjectListCtrl::EditCell(int row, int section)
{
    // The section is a logical header index, while the record indexes m_columns; a negative record
    // means that no column stands behind the section. The return value says whether the cell took
    // the request, not whether an editor is now open: a toggled flag also gives true.
    const int record = RecordOfSection(section);
    if (!m_cellsEditable || record < 0 || row < 0 || row >= GetObjectCount())
        return false;
    const ObjectListColumn &column = m_columns[record];
    if (!(column.flags & FIELD_STATE_EDITABLE))
        return false;
    const std::uint32_t key = m_model->KeyAt(row);
    // An image text that is empty or no number converts to 0 and leaves the name editable. Without
    // an image column the lock does not apply.
    if (m_topic == TOPIC_VARIABLES && column.fieldId == VARLIST_NAME_FIELD &&
        m_imageColumn >= 0) {
        QString image;
        GetCellText(key, m_columns[m_imageColumn].fieldId, image);
        if (image.toInt() > 0)
            return false;
    }
    // scrollTo can lead into scrollContentsBy, which ends an open edit unless this flag is set. It
    // must be cleared again straight away, or scrolling by the user would no longer end edits.
    m_movingEditor = true;
    scrollTo(m_model->index(row, section));
    m_movingEditor = false;
    QString text;
    if (!GetCellText(key, column.fieldId, text))
        return true;
    // A flag is switched at once, without an editor: an empty cell becomes "1", and any other text
    // becomes empty. The edit position is then reset because no edit is under way.
    if (column.type == FIELD_TYPE_BOOL) {
        SetCellText(key, column.fieldId, text.isEmpty() ? QStringLiteral("1") : QString());
        m_loadedValid = false;
        viewport()->update(visualRect(m_model->index(row, section)));
        m_editRow = -1;
        m_editColumn = -1;
        return true;
    }
    // These members must be set before OpenEditor runs: CellEditRect measures m_editText, and
    // PlaceEditor hands its address to the editor. The key is what identifies the object later on,
    // since the row number can go stale while the editor is open.
    m_editRow = row;
    m_editKey = key;
    m_editColumn = section;
    m_editText = text;
    OpenEditor(row, section);
    return true;
}

// Makes room for the text plus one row height on either side, but never less than the cell. With a
// cell 60 wide and 20 high and a text of 90, the width is max(60, 90 + 40) = 130.
QRect CObjectListCtrl::CellEditRect(int row, int section) const
{
    QRect rect = visualRect(m_model->index(row, section));
    const int textWidth = fontMetrics().horizontalAdvance(m_editText);
    rect.setWidth(qMax(rect.width(), textWidth + 2 * rect.height()));
    return rect;
}

// Creates the editor as a child of the viewport, so its geometry is in the same coordinates as
// visualRect. The caller has checked that the section has a column; the record is used here
// without another test.
void CObjectListCtrl::OpenEditor(int row, int section)
{
    const int record = RecordOfSection(section);
    const ObjectListColumn &column = m_columns[record];
    const int cellWidth = visualRect(m_model->index(row, section)).width();
    const bool combo = m_combosAllowed && column.option;
    QWidget *editor = nullptr;
    if (combo) {
        auto *box = new CInPlaceCombo(viewport(), this, cellWidth, &m_editor, Qt::white);
        box->setObjectName(QStringLiteral("InPlaceCombo"));
        connect(box, &CInPlaceCombo::CellEditDone, this, &CObjectListCtrl::OnCellEditDone);
        connect(box, &CInPlaceCombo::CellEditCancel, this, &CObjectListCtrl::OnCellEditCancel);
        editor = box;
    } else {
        auto *edit = new CInPlaceEdit(viewport(), this, cellWidth, &m_editor);
        edit->setObjectName(QStringLiteral("InPlaceEdit"));
        connect(edit, &CInPlaceEdit::CellEditDone, this, &CObjectListCtrl::OnCellEditDone);
        connect(edit, &CInPlaceEdit::CellEditCancel, this, &CObjectListCtrl::OnCellEditCancel);
        editor = edit;
    }
    editor->setProperty("controlId", EDITOR_ID);
    editor->setFont(font());
    // PlaceEditor works on m_editor, so the member has to be set first. m_editorIsCombo is kept so
    // that OnCellEditCancel can tell whether this editor also suits the next cell.
    m_editor = editor;
    m_editorIsCombo = combo;
    PlaceEditor(row, section, false);
    editor->show();
    editor->setFocus();
}

// Positions the current editor over a cell and binds it to m_editText and m_editValue, both for a
// new editor and for one that moves on to another cell. m_editText must already hold the new
// cell's text, because the width is derived from it.
void CObjectListCtrl::PlaceEditor(int row, int section, bool reuse)
{
    const int record = RecordOfSection(section);
    if (!m_editor || record < 0)
        return;
    QRect rect = CellEditRect(row, section);
    const int cellWidth = visualRect(m_model->index(row, section)).width();
    if (auto *edit = qobject_cast<CInPlaceEdit *>(m_editor.data())) {
        rect.setHeight(rect.height() - 1);
        edit->m_minWidth = cellWidth;
        edit->setGeometry(rect);
        edit->SetValue(&m_editText, &m_editValue);
    } else if (auto *box = qobject_cast<CInPlaceCombo *>(m_editor.data())) {
        rect.setTop(rect.top() - 1);
        box->m_minWidth = cellWidth;
        // The receiver fills this local list through the pointer in the request, so the answer has
        // to be complete when SendPaneRequest returns.
        QStringList values;
        FieldValuesRequest request;
        request.SetSender(this, 0);
        request.topic = m_topic;
        request.fieldId = m_columns[record].fieldId;
        request.values = &values;
        SendPaneRequest(this, request);
        // Clearing and refilling a combo box changes its current index and emits signals; they are
        // blocked so that the refill does not pass for a choice by the user.
        box->blockSignals(true);
        box->clear();
        for (const QString &value : std::as_const(values))
            box->addItem(value);
        // Keeps the popup between 1 and 20 rows: no values give 1, 7 give 7, and 35 give 20.
        box->setMaxVisibleItems(qMin(MAX_COMBO_ROWS, qMax(1, int(values.size()))));
        box->blockSignals(false);
        // The box may grow past its row. A cell 20 high is 21 after the top moved up by one, then
        // 22 here; if the size hint asks for 26, the box gets 26.
        box->setGeometry(rect.left(), rect.top(), rect.width(),
                         qMax(rect.height() + 1, box->sizeHint().height()));
        box->SetValue(&m_editText, &m_editValue);
    }
    (void)reuse;
}

// Walks to the right in display order, so columns the user has moved are met as they appear on
// screen. Flags are passed over because they are toggled without an editor. There is no wrap to
// the start: -1 tells the caller to end the edit.
int CObjectListCtrl::NextEditableSection(int section) const
{
    for (int visual = m_header->visualIndex(section) + 1; visual < m_header->count(); ++visual) {
        const int next = m_header->logicalIndex(visual);
        const int record = RecordOfSection(next);
        if (record < 0)
            continue;
        const ObjectListColumn &column = m_columns[record];
        if ((column.flags & FIELD_STATE_EDITABLE) && column.type != FIELD_TYPE_BOOL)
            return next;
    }
    return -1;
}

void CObjectListCtrl::CloseEditor()
{
    // The member is cleared before the widget is torn down, so a scroll, resize or editor signal
    // arriving meanwhile finds no open editor and does nothing.
    QWidget *editor = m_editor;
    m_editor = nullptr;
    if (!editor)
        return;
    auto *state = dynamic_cast<CInPlaceEditState *>(editor);
    // The old editor also loses its pointer to the list's member, since OnCellEditCancel may put a
    // new editor there right after this call.
    if (state) {
        state->m_done = true;
        state->m_editorMember = nullptr;
    }
    // Retiring gives the keys back to the list before the editor hides: a
    // focused editor that is hidden hands them on as a Tab would, which
    // moves the current cell and scrolls the list to it.
    if (state) {
        state->m_lifetime.Retire(editor);
    } else {
        // CloseEditor can run inside a slot called by the editor's own signal, so the widget must
        // outlive this call; deleteLater leaves the deletion to the event loop.
        editor->hide();
        editor->deleteLater();
    }
}

// Asks the editor to finish by itself rather than closing it here. CELL_EDIT_END means that no
// other cell is to be opened afterwards.
void CObjectListCtrl::EndOpenEdit()
{
    if (auto *edit = qobject_cast<CInPlaceEdit *>(m_editor.data()))
        edit->EndEdit(CELL_EDIT_END);
    else if (auto *box = qobject_cast<CInPlaceCombo *>(m_editor.data()))
        box->EndEdit(CELL_EDIT_END);
}

// Must succeed before m_editRow is used in the editor slots. If key 57 was opened in row 3 and a
// row is then added at the top, m_editRow becomes 4. A key of 0 or one no longer listed abandons
// the edit, closes the editor and gives false.
bool CObjectListCtrl::LocateEditRow()
{
    // The rows may have moved since the edit began (a sort by a header
    // click, a row added at the top): the object edited is found by its key.
    m_editRow = m_editKey ? RowOfKey(m_editKey) : -1;
    if (m_editRow >= 0)
        return true;
    if (m_editor)
        CloseEditor();
    m_editColumn = -1;
    return false;
}

// Writes the edited text, then leaves the move to the next cell to OnCellEditCancel, so that
// finishing and cancelling share one path. The text is taken from m_editText, whose address the
// editor was given in PlaceEditor.
void CObjectListCtrl::OnCellEditDone(int move)
{
    const int record = RecordOfSection(m_editColumn);
    if (!m_editor || record < 0 || !LocateEditRow())
        return;
    const bool written =
        SetCellText(m_model->KeyAt(m_editRow), m_columns[record].fieldId, m_editText);
    // Only a non-empty text that cannot be read as a date takes this branch. An emptied date cell,
    // or a readable date that was refused, carries on with the requested move.
    if (!written && m_columns[record].type == FIELD_TYPE_DATE && !m_editText.isEmpty() &&
        !ReadDateText(m_editText, nullptr)) {
        // A typo keeps the date it was typed over: the edit ends and the
        // user learns why nothing changed.
        const QString typed = m_editText;
        // The edit is fully closed before the message appears: a modal box runs its own event
        // loop, and painting or scrolling in it should not meet a half-finished edit. The copy in
        // typed keeps the wording independent of m_editText.
        CloseEditor();
        m_editRow = -1;
        m_editColumn = -1;
        viewport()->update();
        ObjectListHost().ShowMessage(this, UiFormat(UiString(IDS_NOT_A_DATE), {typed}));
        return;
    }
    UpdateMeasuredCell(m_editColumn, m_editText);
    viewport()->update();
    OnCellEditCancel(move);
}

// Carries out the move without writing anything: stop, go one row down in the same column, or, for
// any other value, go to the next editable column in the same row.
void CObjectListCtrl::OnCellEditCancel(int move)
{
    if (!m_editor || RecordOfSection(m_editColumn) < 0 || !LocateEditRow())
        return;
    const int last = qMax(0, m_model->columnCount() - 1);
    // This path only forgets the position; it does not call CloseEditor, as the request to end is
    // one that the editor itself was given.
    if (move == CELL_EDIT_END) {
        m_editRow = -1;
        m_editColumn = -1;
        return;
    }
    if (move == CELL_EDIT_NEXT_ROW) {
        // There is no row below the last one, so the edit ends there: with 10 rows, a move down
        // from row 9 closes the editor.
        if (m_editRow >= GetObjectCount() - 1) {
            CloseEditor();
            m_editRow = -1;
            m_editColumn = -1;
            return;
        }
        // The row being left is deselected only when moving down. A move to another column stays
        // in the row, whose selection is to remain.
        selectionModel()->select(QItemSelection(m_model->index(m_editRow, 0),
                                                m_model->index(m_editRow, last)),
                                 QItemSelectionModel::Deselect);
        // Row and key advance together. With the old key left in place, the next LocateEditRow
        // would jump back to the previous object.
        m_editKey = m_model->KeyAt(++m_editRow);
    } else {
        const int next = NextEditableSection(m_editColumn);
        if (next < 0) {
            CloseEditor();
            m_editRow = -1;
            m_editColumn = -1;
            return;
        }
        m_editColumn = next;
    }
    const QModelIndex index = m_model->index(m_editRow, m_editColumn);
    // Changing the current index and scrolling can both move the view, and the flag keeps the open
    // editor alive throughout. NoUpdate leaves the selection alone, so the select call that
    // follows can mark the whole row.
    m_movingEditor = true;
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    selectionModel()->select(QItemSelection(m_model->index(m_editRow, 0),
                                            m_model->index(m_editRow, last)),
                             QItemSelectionModel::Select);
    scrollTo(index);
    const QRect cell = visualRect(index);
    // Brings the right edge of a wide or partly hidden cell into view: a right edge at 820 in a
    // viewport 800 wide adds 20 to the scroll bar's value.
    if (cell.right() > viewport()->width())
        horizontalScrollBar()->setValue(horizontalScrollBar()->value() + cell.right() -
                                        viewport()->width());
    m_movingEditor = false;
    const int record = RecordOfSection(m_editColumn);
    QString text;
    if (!GetCellText(m_model->KeyAt(m_editRow), m_columns[record].fieldId, text))
        return;
    // The new text has to be in place before the editor is moved or opened, since both ways
    // measure it and bind to it.
    m_editText = text;
    const bool wantCombo = m_combosAllowed && m_columns[record].option;
    // An editor of the right kind is moved and filled again; a change between combo and plain edit
    // needs a new widget. PlaceEditor does not set the focus, so the reused editor gets it here.
    if (wantCombo == m_editorIsCombo) {
        PlaceEditor(m_editRow, m_editColumn, true);
        m_editor->setFocus();
    } else {
        CloseEditor();
        OpenEditor(m_editRow, m_editColumn);
    }
}

void CObjectListCtrl::scrollContentsBy(int dx, int dy)
{
    // Scrolling by the user ends the edit before the cells shift under it, while the list's own
    // scrolling to the edited cell is exempt through m_movingEditor.
    if (m_editor && !m_movingEditor)
        EndOpenEdit();
    QTableView::scrollContentsBy(dx, dy);
}

void CObjectListCtrl::resizeEvent(QResizeEvent *event)
{
    // A new size ends the edit for the same reason, before the base class lays out the view again.
    if (m_editor && !m_movingEditor)
        EndOpenEdit();
    QTableView::resizeEvent(event);
}

// ---------------------------------------------------------------- exports

int CObjectListCtrl::LongTextField(int topic)
{
    // The result is the field whose column is replaced by the full text in the HTML export; 0 says
    // that the topic has none, so callers must test for it before comparing field ids.
    switch (topic) {
    case TOPIC_CODINGS:
        return 10;
    case TOPIC_MEMOS:
        return MEMO_FIELD_PREVIEW;
    case TOPIC_SEARCH_HITS:
        return 3;
    default:
        return 0;
    }
}

// Gives the full text of one row and keeps the last one read for codings and memos. A negative key
// is the call to let go: it drops the kept text and deletes the shared document. The 64-bit
// parameter leaves room for -1 beside the whole range of 32-bit row keys.
bool CObjectListCtrl::GetRowPlainText(qint64 key, QString &text)
{
    text.clear();
    if (key < 0) {
        m_plainKey = -1;
        m_plainText = QString();
        delete m_plainDoc;
        m_plainDoc = nullptr;
        return false;
    }
    if (m_topic == TOPIC_SEARCH_HITS) {
        HitContextRequest request;
        request.SetSender(this, 0);
        request.key = int(key);
        if (!SendPaneRequest(this, request) || !request.answered)
            return false;
        text = request.text;
        return true;
    }
    if (m_topic != TOPIC_CODINGS && m_topic != TOPIC_MEMOS)
        return false;
    // The kept key is invalidated before reading and set again only at the end, so a failed read
    // cannot leave a wrong or empty text filed under a valid key.
    if (key != m_plainKey) {
        m_plainKey = -1;
        m_plainText.clear();
        if (!ReadRow(std::uint32_t(key), true))
            return false;
        m_loadedValid = false;
        const QByteArray rtf =
            GetRowBlob(m_row, m_topic == TOPIC_CODINGS ? CodingField::RTF : MEMO_FIELD_RTF);
        // Most segments and memos are plain paragraphs, which the light
        // reader gives at a fraction of the cost of a document; tables,
        // pictures and the like go through the document.
        if (!rtf.isEmpty() && !RtfPlainTextLight(rtf, m_plainText))
            m_plainText = DocumentPlainText(rtf);
        m_plainKey = key;
    }
    text = m_plainText;
    return true;
}

// For texts the light reader gives up on. The document is created on first use and shared by later
// calls, so SetText has to replace the previous content before each StreamIn. It lives until
// GetRowPlainText is called with a negative key.
QString CObjectListCtrl::DocumentPlainText(const QByteArray &rtf)
{
    if (!m_plainDoc)
        m_plainDoc = new CRichTextDocument();
    const QString none;
    m_plainDoc->SetText(&none);
    m_plainDoc->StreamIn(&rtf, false);
    return m_plainDoc->GetText();
}

// Fetches the stored values of many rows with one request. On every path texts ends up with one
// entry per key in the same order, so texts[i] belongs to keys[i].
void CObjectListCtrl::GetRowPlainTexts(const QList<std::uint32_t> &keys, QStringList &texts)
{
    texts.clear();
    StoredBlobsRequest request;
    if (m_topic == TOPIC_CODINGS || m_topic == TOPIC_MEMOS) {
        request.SetSender(this, 0);
        request.topic = m_topic;
        request.fieldId = m_topic == TOPIC_CODINGS ? CodingField::RTF : MEMO_FIELD_RTF;
        request.keys.reserve(keys.size());
        // A placeholder row is sent as 0 instead of being left out, so that the answer keeps the
        // positions of the keys.
        for (std::uint32_t key : keys)
            request.keys.append(key == PLACEHOLDER_KEY ? 0 : int(key));
    }
    // Topics without RTF leave the key list empty and come here too. An answer of another length
    // cannot be matched to the keys, so the rows are read singly; a row that fails adds an empty
    // text, because GetRowPlainText clears it first.
    if (request.keys.isEmpty() || !SendPaneRequest(this, request) || !request.answered ||
        request.bytes.size() != keys.size()) {
        QString text;
        for (std::uint32_t key : keys) {
            GetRowPlainText(key, text);
            texts.append(text);
        }
        return;
    }
    // The values arrive as stored; unpacking and the light reading go to a
    // few threads, the rare texts the light reader leaves to the document
    // (which belongs to this thread) come after.
    const bool unpack = !KeepingPackedBlobs();
    const qsizetype n = keys.size();
    texts.resize(n);
    // Bytes rather than vector<bool>, whose elements share storage: two threads setting
    // neighbouring bits would race.
    std::vector<char> whole(size_t(n), 0);
    // Each thread touches its own items only, through pointers taken here.
    QString *out = texts.data();
    // Taking the pointers here makes any detaching of the shared Qt containers happen once, on
    // this thread, and not inside the workers.
    QByteArray *stored = request.bytes.data();
    ForEachOnFewThreads(
        size_t(n),
        [&](size_t i) {
            QByteArray &rtf = stored[i];
            if (unpack)
                UnpackBlob(rtf);
            if (!rtf.isEmpty() && !RtfPlainTextLight(rtf, out[i]))
                whole[i] = 1;
            // The raw bytes are released as soon as the text is out; only those the document still
            // has to read are kept for the loop below.
            if (!whole[i])
                rtf = QByteArray();
        },
        0, 64);
    for (qsizetype i = 0; i < n; ++i) {
        if (whole[size_t(i)])
            texts[i] = DocumentPlainText(request.bytes[i]);
    }
}

namespace
{

// The list as the writers see it.
class CListSource : public CListExportSource
{
public:
    // records and columns run in parallel, entry i of both describing the same exported column.
    // The list is held by a plain pointer and must outlive the source.
    CListSource(CObjectListCtrl *list, QList<int> records, QList<ListExportColumn> columns,
                QList<std::uint32_t> exportKeys, QList<std::uint32_t> allKeys)
        : m_list(list), m_records(std::move(records)), m_columns(std::move(columns)),
          m_exportKeys(std::move(exportKeys)), m_allKeys(std::move(allKeys))
    {
    }
    const QList<ListExportColumn> &Columns() const override { return m_columns; }
    const QList<std::uint32_t> &ExportKeys() const override { return m_exportKeys; }
    const QList<std::uint32_t> &AllKeys() const override { return m_allKeys; }
    // LoadRowCells puts the row into the list's own columns, from which the texts are copied, so
    // each call overwrites the row loaded before. A row that cannot be loaded gives false and no
    // cells.
    bool Cells(std::uint32_t key, QStringList &cells) override
    {
        cells.clear();
        if (!m_list->LoadRowCells(key))
            return false;
        for (int record : std::as_const(m_records))
            cells.append(m_list->Columns()[record].text);
        return true;
    }
    bool LongText(std::uint32_t key, QString &text) override
    {
        return m_list->GetRowPlainText(key, text);
    }
    void LongTexts(const QList<std::uint32_t> &keys, QStringList &texts) override
    {
        m_list->GetRowPlainTexts(keys, texts);
    }
    // Does nothing without a popup. The first text passes because the timer has not started, and
    // the last because written equals total; others need 100 ms since the previous one. Calls at
    // 0, 40 and 120 ms show texts at 0 and 120.
    void Progress(int written, int total) override
    {
        // The popup repaints and lets the window system in at every text,
        // which costs more than writing a row: a few texts a second will do.
        if (!m_wait || (written < total && m_shown.isValid() && m_shown.elapsed() < 100))
            return;
        m_shown.start();
        m_wait->SetText(UiFormat(UiString(CountedStringId(total, 142775, 3130)),
                                 {QString::number(written), QString::number(total)}));
    }
    // Set by ExportHtml after construction and not owned here; the text exports leave it null and
    // so report no progress.
    CProgressTextSink *m_wait = nullptr;

private:
    QElapsedTimer m_shown; // since the last text
    CObjectListCtrl *m_list;
    QList<int> m_records;
    QList<ListExportColumn> m_columns;
    QList<std::uint32_t> m_exportKeys;
    QList<std::uint32_t> m_allKeys;
};

} // namespace

// The exported columns in display order (no image columns) and the rows.
static std::unique_ptr<CListSource> MakeSource(CObjectListCtrl *list, bool html)
{
    QList<int> records;
    QList<ListExportColumn> columns;
    const int longField = CObjectListCtrl::LongTextField(list->Topic());
    const QHeaderView *header = list->horizontalHeader();
    for (int visual = 0; visual < header->count(); ++visual) {
        const int record = list->RecordOfSection(header->logicalIndex(visual));
        if (record < 0)
            continue;
        const ObjectListColumn &column = list->Columns()[record];
        if (column.IsImage())
            continue;
        FieldDefRequest request;
        request.SetSender(list, 0);
        request.topic = list->Topic();
        request.fieldId = column.fieldId;
        ListExportColumn out;
        // A column whose definition is not found stays in the export, with an empty name and
        // answered set to false, so the writer can tell the cases apart.
        out.answered = SendPaneRequest(list, request) && request.found;
        out.name = out.answered ? request.definition.m_name : QString();
        out.inTextFile = !(column.flags & FIELD_STATE_NOT_IN_TEXT);
        // Only HTML carries the long text. Its column then takes a heading chosen by topic in
        // place of the field's own name.
        out.longText = html && longField != 0 && column.fieldId == longField;
        if (out.longText) {
            const int name = list->Topic() == TOPIC_CODINGS ? 1045
                             : list->Topic() == TOPIC_MEMOS ? 1044
                                                            : 57855;
            out.name = UiString(name);
        }
        records.append(record);
        columns.append(out);
    }
    QList<std::uint32_t> all;
    QList<std::uint32_t> rows = list->ExportRowKeys(&all);
    return std::make_unique<CListSource>(list, records, columns, std::move(rows), all);
}

// The selected rows are returned if there are any, otherwise all of them; allRows receives the
// full list in either case. With 3 of 200 rows selected, the result has 3 keys and allRows 200. A
// selection of placeholders alone counts as none.
QList<std::uint32_t> CObjectListCtrl::ExportRowKeys(QList<std::uint32_t> *allRows) const
{
    QList<std::uint32_t> selected;
    GetSelectedKeys(selected);
    selected.removeAll(PLACEHOLDER_KEY);
    QList<std::uint32_t> all = m_model->Keys();
    all.removeAll(PLACEHOLDER_KEY);
    if (allRows)
        *allRows = all;
    return selected.isEmpty() ? all : selected;
}

bool CObjectListCtrl::Export(const QString &path, const QString &title, bool html, bool unicode)
{
    return html ? ExportHtml(path, title) : ExportText(path, unicode);
}

bool CObjectListCtrl::ExportHtml(const QString &path, const QString &title)
{
    auto source = MakeSource(this, true);
    CObjectListHost &host = ObjectListHost();
    source->m_wait = host.BeginWait(WAIT_ICON);
    ListHtmlOptions options;
    options.title = title;
    options.titleColor = m_colors.sorted;
    QString error;
    const bool written = WriteListHtmlFile(path, *source, options, &error);
    host.EndWait();
    // Reading long texts may have built the shared document, which is let go here. This comes
    // before the test of the result, so a failed export releases it as well.
    if (m_topic == TOPIC_SEARCH_HITS || m_topic == TOPIC_CODINGS || m_topic == TOPIC_MEMOS) {
        QString none;
        GetRowPlainText(-1, none);
    }
    if (!written) {
        host.ShowMessage(this, error);
        return false;
    }
    // The table is written either way; without a browser the user is told
    // where to find it.
    if (!host.OpenFile(path))
        host.ShowMessage(this, UiFormat(UiString(IDS_HTML_NOT_SHOWN), {QDir::toNativeSeparators(path)}));
    return true;
}

bool CObjectListCtrl::ExportText(const QString &path, bool unicode)
{
    auto source = MakeSource(this, false);
    return WriteListTextFile(path, *source, unicode);
}

// Builds the same columns and rows as the text file, so a selection limits what is returned.
QString CObjectListCtrl::GetListText()
{
    auto source = MakeSource(this, false);
    return BuildListText(*source, false);
}

void CObjectListCtrl::CopyToClipboard()
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (!clipboard)
        return;
    // Clearing first means that an export without text leaves the clipboard empty instead of
    // holding what was there before.
    clipboard->clear();
    const QString text = GetListText();
    if (!text.isEmpty())
        clipboard->setText(text);
}
