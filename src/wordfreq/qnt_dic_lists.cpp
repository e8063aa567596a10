/*
 * Gives the dictionary window's two lists their mouse, keyboard and drop behaviour, and lets their
 * change listener work with rows by object id. The base class handles the Qt events; for a drag it
 * reads the payload, finds the key under the pointer and asks DragOverPayload of the concrete list
 * for the effect. A drop asks once more and only then calls DropPayload, which changes the
 * dictionary through the dialog or the document and refreshes the tool bar. The lists therefore
 * need SetDialog before they can take a drop.
 */
#include "wordfreq/qnt_dic_lists.h"

#include "data/pane_observer.h"
#include "data/tal_doc.h"
#include "data/field_def.h"
#include "data/topic_ids.h"
#include "ui/object_drag.h"
#include "wordfreq/qnt_dic_dlg.h"
#include "wordfreq/word_commands.h"

#include <QDragEnterEvent>
#include <QMimeData>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>

// ---------------------------------------------------------------- common

CQntDicListBase::CQntDicListBase(QWidget *parent) : CObjectListCtrl(parent)
{
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    // The filter sits on the application, so key presses for a cell editor or a widget inside it
    // pass here first, and no filter has to be set on each editor as it opens.
    qApp->installEventFilter(this);
}

bool CQntDicListBase::eventFilter(QObject *watched, QEvent *event)
{
    // The filter sees the events of every widget, so anything but a key press inside this list's
    // open editor goes on to the base class.
    if (event->type() == QEvent::KeyPress && Editor() && watched->isWidgetType() &&
        (watched == Editor() || Editor()->isAncestorOf(static_cast<QWidget *>(watched)))) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            EndOpenEdit();
            return true;
        }
    }
    return CObjectListCtrl::eventFilter(watched, event);
}

// The clicked column is first mapped to its field record, since sections and records are numbered
// separately; a negative record means there is no field here. Read-only boolean columns do not
// count.
bool CQntDicListBase::IsCheckBoxAt(const QPoint &viewportPos) const
{
    const QModelIndex index = indexAt(viewportPos);
    const int record = index.isValid() ? RecordOfSection(index.column()) : -1;
    return record >= 0 && Columns()[record].type == FIELD_TYPE_BOOL &&
           (Columns()[record].flags & FIELD_STATE_EDITABLE);
}

void CQntDicListBase::mousePressEvent(QMouseEvent *event)
{
    // The base class handles the press first, so selection is settled before the cell is edited.
    // Clicks with Shift or Ctrl only select and leave the box as it was.
    CObjectListCtrl::mousePressEvent(event);
    const QPoint pos = event->position().toPoint();
    if (event->button() == Qt::LeftButton && !(event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier)) &&
        IsCheckBoxAt(pos)) {
        const QModelIndex index = indexAt(pos);
        EditCell(index.row(), index.column());
    }
}

void CQntDicListBase::mouseDoubleClickEvent(QMouseEvent *event)
{
    // The second click of a double click on a check box toggles it again.
    const QPoint pos = event->position().toPoint();
    // Qt delivers the second press as a double click and not as another press, so without this
    // branch two quick clicks would change the box once.
    if (event->button() == Qt::LeftButton && IsCheckBoxAt(pos)) {
        const QModelIndex index = indexAt(pos);
        EditCell(index.row(), index.column());
        return;
    }
    CObjectListCtrl::mouseDoubleClickEvent(event);
}

int CQntDicListBase::GetRowCount() const
{
    return Model()->rowCount();
}

int CQntDicListBase::GetRowObjectId(int row) const
{
    return int(Model()->KeyAt(row));
}

void CQntDicListBase::AddRows(const QList<int> &ids)
{
    QList<std::uint32_t> keys;
    keys.reserve(ids.size());
    for (int id : ids)
        keys << std::uint32_t(id);
    CObjectListCtrl::AddRows(keys);
}

void CQntDicListBase::AddRow(int id)
{
    CObjectListCtrl::AddRow(std::uint32_t(id));
}

bool CQntDicListBase::RemoveRow(int id)
{
    return CObjectListCtrl::RemoveRow(std::uint32_t(id));
}

void CQntDicListBase::RepaintRow(int row)
{
    // The listener counts in rows while UpdateRow works by topic and key, so the row is turned
    // into its key first.
    UpdateRow(Topic(), Model()->KeyAt(row));
}

void CQntDicListBase::SelectRow(int id)
{
    CObjectListCtrl::SelectRow(id);
}

int CQntDicListBase::KeyAt(const QPoint &pos) const
{
    const QModelIndex index = indexAt(pos);
    return index.isValid() ? int(Model()->KeyAt(index.row())) : 0;
}

void CQntDicListBase::dragEnterEvent(QDragEnterEvent *event)
{
    if (CDragObject::IsOffered(event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

// The effect is worked out again for each move, because it can depend on the row under the
// pointer.
void CQntDicListBase::dragMoveEvent(QDragMoveEvent *event)
{
    CDragObject payload;
    const int effect = payload.ReadFromMimeData(event->mimeData())
                           ? DragOverPayload(payload, KeyAt(event->position().toPoint()))
                           : DROPEFFECT_NONE;
    if (effect == DROPEFFECT_NONE) {
        event->ignore();
        return;
    }
    event->setDropAction(DropActionFromEffect(effect));
    event->accept();
}

void CQntDicListBase::dragLeaveEvent(QDragLeaveEvent *event)
{
    event->accept();
}

void CQntDicListBase::dropEvent(QDropEvent *event)
{
    CDragObject payload;
    if (!payload.ReadFromMimeData(event->mimeData())) {
        event->ignore();
        return;
    }
    const int key = KeyAt(event->position().toPoint());
    // The rule is applied again at the drop itself, and its effect is kept to report the action to
    // the drag source.
    const int effect = DragOverPayload(payload, key);
    if (effect == DROPEFFECT_NONE || !DropPayload(payload, key)) {
        event->ignore();
        return;
    }
    event->setDropAction(DropActionFromEffect(effect));
    event->accept();
}

// ---------------------------------------------------------------- categories

int CQntDicCategoryList::DragOverPayload(const CDragObject &payload, int rowKey)
{
    // Words need a real category as target: over empty space the key is 0 and the drop is refused.
    return payload.m_type == TOPIC_DICT_WORDS && !payload.m_ids.isEmpty() && rowKey > 0
               ? DROPEFFECT_MOVE
               : DROPEFFECT_NONE;
}

bool CQntDicCategoryList::DropPayload(const CDragObject &payload, int rowKey)
{
    if (!m_dialog || DragOverPayload(payload, rowKey) == DROPEFFECT_NONE)
        return false;
    m_dialog->MoveWordsTo(payload.m_ids, rowKey);
    m_dialog->UpdateToolBar();
    return true;
}

// ---------------------------------------------------------------- words

int CQntDicWordList::GetParentFilterTopic() const
{
    return TOPIC_DICT_CATEGORIES;
}

int CQntDicWordList::DragOverPayload(const CDragObject &payload, int)
{
    return payload.m_type == TOPIC_WORD_RECORDS && !payload.m_ids.isEmpty() && m_dialog &&
                   m_dialog->GetSelectedCategory() != 0
               ? DROPEFFECT_COPY
               : DROPEFFECT_NONE;
}

bool CQntDicWordList::DropPayload(const CDragObject &payload, int rowKey)
{
    // The order matters: DragOverPayload gives no effect when m_dialog is null, so the dialog is
    // only used after that test.
    if (DragOverPayload(payload, rowKey) == DROPEFFECT_NONE || !m_dialog->Document())
        return false;
    CTalDoc &doc = *m_dialog->Document();
    const int category = m_dialog->GetSelectedCategory();
    CIdArray records;
    for (std::uint32_t id : payload.m_ids)
        records << int(id);
    // Words the category holds already are passed over.
    const CIdArray added = AddWordRecordsToCategory(doc, category, records);
    // Only the ids that were really added are announced, each with the category as its parent.
    for (int id : added)
        doc.GetPanes().NotifyObjectInserted(TOPIC_DICT_WORDS, id, 0, TOPIC_DICT_CATEGORIES, category, true);
    m_dialog->UpdateToolBar();
    return true;
}
