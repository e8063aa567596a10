// The object list's header menu, find, column chooser and variable columns.

#include "ui/object_list_ctrl.h"

#include "data/field_requests.h"
#include "data/pane_records.h"
#include "platform/text_utils.h"
#include "platform/ui_strings.h"
#include "ui/list_exports.h"
#include "ui/inplace_edit.h"
#include "ui/list_find_dlg.h"
#include "ui/menu_resources.h"
#include "ui/object_list_host.h"
#include "ui/pane_request_owner.h"
#include "ui/variable_name_dlg.h"

#include <QContextMenuEvent>
#include <QCursor>
#include <QMenu>
#include <QScrollBar>
#include <QSet>

#include <algorithm>

namespace
{

// The header menu when the bundle has none: the same layout.
QList<int> DefaultHeaderMenu()
{
    // Each 0 is a separator. HeaderMenuCommands removes separators by position and counts on
    // finding them at 2, 7 and 9, so a change of this layout must be followed there.
    return {22001, 22002, 0, 22003, 22006, 22004, 22005, 0, 22007, 0, 22008};
}

// Reads the first popup of the menu resource as a flat list of command ids. Entries that are not
// plain items become 0, which the menu draws as a separator.
QList<int> LoadHeaderMenu()
{
    MenuDefinition menu;
    if (LoadMenuResource(CObjectListCtrl::HEADER_MENU_ID, &menu) != ResourceState::OK ||
        menu.popups.isEmpty())
        return DefaultHeaderMenu();
    QList<int> items;
    for (const MenuEntry &entry : menu.popups.first().children)
        items.append(entry.kind == MenuEntry::ITEM ? entry.id : 0);
    return items;
}

void RemoveAt(QList<int> &items, int position)
{
    // Positions are fixed numbers while the menu may come from the bundle, so one past the end of
    // a shorter menu is ignored.
    if (position >= 0 && position < items.size())
        items.removeAt(position);
}

void RemoveCommand(QList<int> &items, int command)
{
    const qsizetype at = items.indexOf(command);
    if (at >= 0)
        items.removeAt(at);
}

// The menu text of a command: the first line of its string.
QString CommandText(int command)
{
    return UiString(command).section(QLatin1Char('\n'), 0, 0);
}

} // namespace

// ---------------------------------------------------------------- header menu

void CObjectListHeader::contextMenuEvent(QContextMenuEvent *event)
{
    m_list->OnHeaderRightClick(event->pos(), event->globalPos());
    event->accept();
}

// Returns the logical section under a header x, or -1 beside the columns. The right edge belongs
// to the next column: a section at 100 with width 50 covers 100 to 149.
int CObjectListCtrl::ColumnAtHeaderX(int x) const
{
    for (int visual = 0; visual < m_header->count(); ++visual) {
        const int section = m_header->logicalIndex(visual);
        if (m_header->isSectionHidden(section))
            continue;
        const int left = m_header->sectionViewportPosition(section);
        if (x >= left && x < left + m_header->sectionSize(section))
            return section;
    }
    return -1;
}

// Keeps the column and place for the command that follows, since the command handlers take no
// arguments. Those handlers copy the section and reset it to -1 before they act, so a second run
// does not hit the same column again.
void CObjectListCtrl::SetMenuColumn(int section, const QPoint &point)
{
    m_menuColumn = section;
    m_menuPoint = point;
}

QList<int> CObjectListCtrl::HeaderMenuCommands(int section, int *ticked) const
{
    QList<int> items = LoadHeaderMenu();
    if (ticked)
        *ticked = 0;
    const int record = RecordOfSection(section);
    if (record < 0) {
        // The separators go before the commands and from the highest position down: removing 9
        // leaves 7 and 2 where they were, while removing 2 first would shift the others by one.
        RemoveAt(items, 9);
        RemoveAt(items, 7);
        RemoveAt(items, 2);
        for (int command : {CMD_FIND, CMD_HIDE_COLUMN, CMD_RENAME_VARIABLE, CMD_UNUSED,
                            CMD_DELETE_VARIABLE, CMD_COLUMN_OPTION, CMD_FIND_IN_COLUMN})
            RemoveCommand(items, command);
        return items;
    }
    const ObjectListColumn &column = m_columns[record];
    // The option belongs to editable columns in a list that edits cells and allows combos; yes/no
    // fields do not have it. For other columns the command goes together with the separator before
    // it.
    if (m_cellsEditable && m_combosAllowed && (column.flags & FIELD_STATE_EDITABLE) &&
        column.type != FIELD_TYPE_BOOL) {
        if (ticked && column.option)
            *ticked = CMD_COLUMN_OPTION;
    } else {
        RemoveAt(items, 9);
        RemoveCommand(items, CMD_COLUMN_OPTION);
    }
    // The first column can be neither hidden nor searched from the menu. OnHideColumn and
    // OnFindInColumn refuse record 0 as well.
    if (record == 0) {
        RemoveAt(items, 7);
        RemoveAt(items, 2);
        for (int command : {CMD_FIND, CMD_HIDE_COLUMN, CMD_RENAME_VARIABLE, CMD_FIND_IN_COLUMN})
            RemoveCommand(items, command);
    }
    // Renaming and deleting variables are offered by the overview window.
    for (int command : {CMD_RENAME_VARIABLE, CMD_UNUSED, CMD_DELETE_VARIABLE})
        RemoveCommand(items, command);
    return items;
}

void CObjectListCtrl::OnHeaderRightClick(const QPoint &headerPos, const QPoint &globalPos)
{
    // Reset before the early return below, so that no column of an earlier menu stays behind when
    // the header menu is switched off.
    m_menuColumn = -1;
    EndOpenEdit();
    if (!m_headerMenu)
        return;
    const int section = ColumnAtHeaderX(headerPos.x());
    // The menu itself opens at the cursor. This point on the header's lower edge is for the
    // dialogs a command opens later; with a hidden header the cursor's height serves instead.
    const int bottom = m_header->isVisible()
                           ? m_header->mapToGlobal(QPoint(0, m_header->height())).y()
                           : globalPos.y();
    SetMenuColumn(section, QPoint(globalPos.x(), bottom));
    int ticked = 0;
    const QList<int> items = HeaderMenuCommands(section, &ticked);
    QMenu menu(this);
    for (int command : items) {
        if (command == 0) {
            menu.addSeparator();
            continue;
        }
        QAction *action = menu.addAction(CommandText(command));
        action->setData(command);
        // When nothing is ticked this is 0, which cannot match here because separators have
        // already been dealt with above.
        if (command == ticked) {
            action->setCheckable(true);
            action->setChecked(true);
        }
    }
    // A dismissed menu returns null and runs nothing. The menu column then stays set, and
    // AddVariableColumn places a new variable after it.
    QAction *chosen = menu.exec(globalPos);
    if (chosen)
        RunListCommand(chosen->data().toInt());
}

// True says that the command belongs to the list, not that it did something: an edit command
// returns true even when no editor is open.
bool CObjectListCtrl::RunListCommand(int command)
{
    switch (command) {
    case CMD_FIND:
        OnFindCommand();
        return true;
    case CMD_FIND_IN_COLUMN:
        OnFindInColumn();
        return true;
    case CMD_HIDE_COLUMN:
        OnHideColumn();
        return true;
    case CMD_DELETE_VARIABLE:
        OnDeleteVariable();
        return true;
    case CMD_RENAME_VARIABLE:
        OnRenameVariable();
        return true;
    case CMD_COLUMN_OPTION:
        OnToggleColumnOption();
        return true;
    case CMD_CHOOSE_COLUMNS:
        OnChooseColumns();
        return true;
    case CMD_EDIT_NEXT_ROW:
        // The open editor is either a text field or a combo, so both classes are tried. Without an
        // editor both casts give null and nothing happens.
        if (auto *edit = qobject_cast<CInPlaceEdit *>(m_editor.data()))
            edit->EndEdit(CELL_EDIT_NEXT_ROW);
        else if (auto *combo = qobject_cast<CInPlaceCombo *>(m_editor.data()))
            combo->EndEdit(CELL_EDIT_NEXT_ROW);
        return true;
    case CMD_EDIT_NEXT_FIELD:
        if (auto *edit = qobject_cast<CInPlaceEdit *>(m_editor.data()))
            edit->EndEdit(CELL_EDIT_NEXT_FIELD);
        else if (auto *combo = qobject_cast<CInPlaceCombo *>(m_editor.data()))
            combo->EndEdit(CELL_EDIT_NEXT_FIELD);
        return true;
    case CMD_EDIT_CANCEL:
        if (auto *edit = qobject_cast<CInPlaceEdit *>(m_editor.data()))
            edit->CancelEdit();
        else if (auto *combo = qobject_cast<CInPlaceCombo *>(m_editor.data()))
            combo->CancelEdit();
        return true;
    case CMD_COPY:
        CopyToClipboard();
        return true;
    default:
        return false;
    }
}

// ---------------------------------------------------------------- find

void CObjectListCtrl::OnFindCommand()
{
    // The section is copied into the queued call because the member is already reset when that
    // call runs. With the list as its context, the call is dropped if the list is destroyed first.
    const int section = m_menuColumn;
    m_menuColumn = -1;
    if (section < 0)
        return;
    // Opened once the menu has gone, as a posted request.
    QMetaObject::invokeMethod(this, [this, section] { OnListFind(section); },
                              Qt::QueuedConnection);
}

// Searches downwards from the given row without wrapping round and returns the matching row or -1.
// Cells whose text cannot be had are passed over, and an empty search text finds nothing.
int CObjectListCtrl::FindText(int first, int section, const QString &text)
{
    const CListFindMatcher matcher(text);
    const int record = RecordOfSection(section);
    if (matcher.IsEmpty() || record < 0)
        return -1;
    const int fieldId = m_columns[record].fieldId;
    const int rows = GetObjectCount();
    QString cell;
    for (int row = qMax(0, first); row < rows; ++row) {
        if (!GetCellText(m_model->m_keys[row], fieldId, cell))
            continue;
        if (matcher.Matches(cell))
            return row;
    }
    return -1;
}

// Selects each row whose cell in the menu's column matches, then moves those rows to the top. Rows
// A, B, C, D with matches in B and D end up as B, D, A, C.
void CObjectListCtrl::OnFindInColumn()
{
    const int section = m_menuColumn;
    m_menuColumn = -1;
    const int record = RecordOfSection(section);
    if (record <= 0)
        return;
    FieldDef definition;
    const QString name = HasFieldDef(record, &definition) ? definition.m_name : QString();
    const QString caption =
        UiFormat(QStringLiteral("%s [%s]"), {UiString(660), name});
    // The dialog works on a copy, so cancelling it leaves the last search text as it was.
    QString text = m_lastFind;
    if (!ObjectListHost().AskText(this, caption, text, m_menuPoint))
        return;
    m_lastFind = text;
    clearSelection();
    QItemSelection selection;
    const int last = qMax(0, m_model->columnCount() - 1);
    int match = FindText(0, section, text);
    bool any = false;
    // Searching on from match + 1 is what ends the loop: starting again at the match itself would
    // find the same row forever. The rows are gathered first and selected in one step.
    while (match >= 0) {
        selection.select(m_model->index(match, 0), m_model->index(match, last));
        any = true;
        match = FindText(match + 1, section, text);
    }
    if (!any)
        return;
    selectionModel()->select(selection, QItemSelectionModel::Select);
    // The order made below follows no column, so the sort is given up first; otherwise the header
    // would go on showing one.
    Unsort();
    GetRowKeys(true);
    const QSet<std::uint32_t> first(m_keyArray.begin(), m_keyArray.end());
    QList<std::uint32_t> keys = m_model->m_keys;
    // The stable sort compares only whether a key was matched, so both groups keep the order they
    // had among themselves.
    std::stable_sort(keys.begin(), keys.end(), [&](std::uint32_t a, std::uint32_t b) {
        return first.contains(a) && !first.contains(b);
    });
    // Copied before the array is emptied. The selection is put back by key, because ReplaceOrder
    // gives the rows new numbers.
    const QList<std::uint32_t> selected = m_keyArray;
    m_keyArray.clear();
    m_quiet = true;
    m_model->ReplaceOrder(std::move(keys));
    Reselect(selected, 0);
    m_quiet = false;
    // The cell texts loaded last belong to a row number that may now hold another object.
    m_loadedValid = false;
    // The matches now lead the list: show the first one's cell, not the left
    // edge, which may be far from the searched column.
    scrollToTop();
    ScrollSectionIntoView(section);
    selectionModel()->setCurrentIndex(m_model->index(0, section), QItemSelectionModel::NoUpdate);
}

void CObjectListCtrl::ScrollSectionIntoView(int section)
{
    // Scrolls no further than needed. In a view 300 wide, a section from 250 to 400 moves by
    // min(250, 100) = 100. One from 50 to 450 moves by 50 only, so that a column wider than the
    // view shows its left edge.
    const int left = m_header->sectionViewportPosition(section);
    const int right = left + m_header->sectionSize(section);
    QScrollBar *bar = horizontalScrollBar();
    if (left < 0)
        bar->setValue(bar->value() + left);
    else if (right > viewport()->width())
        bar->setValue(bar->value() + qMin(left, right - viewport()->width()));
}

void CObjectListCtrl::OnListFind(int section)
{
    const int record = RecordOfSection(section);
    if (GetObjectCount() == 0 || record < 0)
        return;
    // The find works on a list sorted ascending by the searched column. If it already is, the
    // order stays; a descending sort on the same column is redone.
    if (!(m_sortColumn == record && m_ascending)) {
        m_sortColumn = -1; // SortByColumn then sorts ascending
        SortByColumn(record);
    }
    scrollToTop();
    ScrollSectionIntoView(section);

    // Measured after the scrolling above, since that may have moved the column the popup is to
    // stand under.
    const QPoint topLeft = m_header->mapToGlobal(
        QPoint(m_header->sectionViewportPosition(section), m_header->height()));
    // A hidden header has no lower edge to use, so the popup goes 20 pixels below the top of the
    // list.
    const int y = m_header->isVisible() ? topLeft.y() : mapToGlobal(QPoint(0, 0)).y() + 20;
    if (m_findPopup)
        m_findPopup->CloseFind();
    auto *popup = new CListFindDlg(this, section, topLeft.x(), y, m_header->sectionSize(section),
                                   &m_findPopup);
    m_findPopup = popup;
    popup->show();
    popup->Combo()->setFocus();
}

// Moves the highlight from the previous match to the new one. A negative previous row marks the
// first match and clears the whole selection; a negative row means no match and returns the list
// to its top.
void CObjectListCtrl::ShowFoundRow(int row, int previous)
{
    const int last = qMax(0, m_model->columnCount() - 1);
    if (previous >= 0)
        selectionModel()->select(
            QItemSelection(m_model->index(previous, 0), m_model->index(previous, last)),
            QItemSelectionModel::Deselect);
    else
        clearSelection();
    if (row < 0) {
        scrollToTop();
        return;
    }
    // The row goes to the top; the column searched in stays in sight.
    SetCurrentRowInPlace(row, QItemSelectionModel::NoUpdate);
    selectionModel()->select(QItemSelection(m_model->index(row, 0), m_model->index(row, last)),
                             QItemSelectionModel::Select);
    QScrollBar *across = horizontalScrollBar();
    // scrollTo may also move the list sideways to reach the current cell, so the horizontal
    // position is saved and put back.
    const int scrolled = across->value();
    scrollTo(currentIndex(), QAbstractItemView::PositionAtTop);
    across->setValue(scrolled);
}

// Gives three times the distance the cursor is outside the list, with the sign as direction: 10
// pixels past the left edge give -30, 10 past the right edge give 30. Height plays no part.
int CObjectListCtrl::AutoScrollDistance(const QRect &listRect, const QPoint &cursor)
{
    if (cursor.x() < listRect.left())
        return 3 * (cursor.x() - listRect.left());
    if (cursor.x() > listRect.right())
        return 3 * (cursor.x() - listRect.right());
    return 0;
}

void CObjectListCtrl::OnHeaderDragState(bool dragging)
{
    if (dragging)
        m_autoScroll.start(50);
    else
        m_autoScroll.stop();
}

void CObjectListCtrl::OnAutoScrollTimer()
{
    // Stopped during the step and started again at its end, so steps cannot pile up. It restarts
    // even when nothing was scrolled, since the cursor may leave the list later in the same drag;
    // OnHeaderDragState ends it.
    m_autoScroll.stop();
    const QRect rect(mapToGlobal(QPoint(0, 0)), size());
    const int distance = AutoScrollDistance(rect, QCursor::pos());
    if (distance != 0) {
        horizontalScrollBar()->setValue(horizontalScrollBar()->value() + distance);
        m_header->viewport()->update();
    }
    m_autoScroll.start(50);
}

// ---------------------------------------------------------------- column commands

void CObjectListCtrl::Unsort()
{
    // Forgets the sort and redraws the header; the rows stay in the order they have.
    m_sortColumn = -1;
    m_ascending = true;
    m_header->viewport()->update();
}

// Asks the windows up the owner chain for the field's definition. False covers a bad record, no
// answer and an unknown field alike. The output is written only on success and may be null when
// just the existence matters.
bool CObjectListCtrl::HasFieldDef(int record, FieldDef *definition) const
{
    if (record < 0 || record >= m_columns.size())
        return false;
    FieldDefRequest request;
    request.SetSender(const_cast<CObjectListCtrl *>(this), 0);
    request.topic = m_topic;
    request.fieldId = m_columns[record].fieldId;
    if (!SendPaneRequest(this, request) || !request.found)
        return false;
    if (definition)
        *definition = request.definition;
    return true;
}

void CObjectListCtrl::OnHideColumn()
{
    const int record = RecordOfSection(m_menuColumn);
    m_menuColumn = -1;
    if (record <= 0)
        return;
    ShowColumn(record, false, false);
}

void CObjectListCtrl::OnToggleColumnOption()
{
    const int record = RecordOfSection(m_menuColumn);
    m_menuColumn = -1;
    if (record < 0)
        return;
    // Only the record changes. The tick follows when HeaderMenuCommands builds the next menu, and
    // CColumnState::Save writes the new value.
    m_columns[record].option = !m_columns[record].option;
}

void CObjectListCtrl::OnChooseColumns()
{
    m_menuColumn = -1;
    if (GetObjectCount() == 0)
        return;
    QList<ColumnChoice> items;
    // Starts at 1 because the first column is not up for choice.
    for (int record = 1; record < m_columns.size(); ++record) {
        const ObjectListColumn &column = m_columns[record];
        if (column.deleted)
            continue;
        FieldDef definition;
        if (!HasFieldDef(record, &definition))
            continue;
        ColumnChoice item;
        item.record = record;
        item.ticked = column.visible;
        item.standard = !(definition.m_state & FIELD_STATE_USER);
        item.name = definition.m_name;
        int at = 0;
        // Inserts by name without regard to case; passing over equal names keeps those in record
        // order.
        while (at < items.size() && items[at].name.compare(item.name, Qt::CaseInsensitive) <= 0)
            ++at;
        items.insert(at, item);
    }
    if (!ObjectListHost().ChooseColumns(this, items, m_chooser))
        return;
    // Only the last item asks for the filler, so many changes lead to one start. ShowColumn
    // honours that even when the last column already is as wanted.
    for (int i = 0; i < items.size(); ++i)
        ShowColumn(items[i].record, items[i].ticked, i == items.size() - 1);
}

void CObjectListCtrl::OnDeleteVariable()
{
    const int record = RecordOfSection(m_menuColumn);
    m_menuColumn = -1;
    if (record < 0)
        return;
    if (!ObjectListHost().ConfirmDelete(this, m_menuPoint))
        return;
    // The confirmation alone does not delete: DeleteVariableColumn still refuses fields that are
    // not user variables.
    DeleteVariableColumn(m_columns[record].fieldId);
}

void CObjectListCtrl::OnRenameVariable()
{
    const int record = RecordOfSection(m_menuColumn);
    m_menuColumn = -1;
    FieldDef definition;
    if (record < 0 || !HasFieldDef(record, &definition))
        return;
    CVariableNameDlg dialog(this);
    dialog.m_newMode = false;
    dialog.m_name = definition.m_name;
    dialog.m_type = definition.m_type;
    dialog.m_position = m_menuPoint;
    QStringList names;
    FieldListRequest request(NTF_GET_FIELD_NAMES);
    request.SetSender(this, 0);
    request.topic = m_topic;
    // The answer is written through this pointer into the local list, so the dialog can take the
    // names only after the request has returned.
    request.names = &names;
    SendPaneRequest(this, request);
    dialog.m_namesInUse = names;
    if (!ObjectListHost().RunVariableDialog(dialog) || dialog.m_name.trimmed().isEmpty())
        return;
    RenameVariableColumn(definition.m_id, dialog.m_name);
}

// ---------------------------------------------------------------- showing and hiding

void CObjectListCtrl::KeepHeaderLayout()
{
    // Brings the order and widths the user has set in the header into the records. It must run
    // before the sections are rebuilt from them, or those changes would be lost. Hidden columns
    // have no section and keep their old values.
    for (int section = 0; section < m_sectionRecord.size(); ++section) {
        ObjectListColumn &column = m_columns[m_sectionRecord[section]];
        column.order = m_header->visualIndex(section);
        if (!column.IsImage())
            column.width = StoredWidth(column, m_header->sectionSize(section));
    }
}

// Rebuilds the sections from the records. Section numbers change in this, so placeholder texts are
// carried over by record, and selection and current row by key. A record that had no section
// before starts with its title as placeholder.
void CObjectListCtrl::RebuildListColumns()
{
    QHash<int, QString> placeholder; // by record
    for (int section = 0; section < m_sectionRecord.size(); ++section)
        placeholder.insert(m_sectionRecord[section], m_placeholder.value(section));
    QList<std::uint32_t> selected;
    GetSelectedKeys(selected);
    const std::uint32_t current = m_model->KeyAt(currentIndex().row());
    m_quiet = true;
    InsertListColumns();
    Reselect(selected, current);
    m_quiet = false;
    m_placeholder.clear();
    for (int record : std::as_const(m_sectionRecord))
        m_placeholder.append(placeholder.value(record, m_columns[record].title));
    m_loadedValid = false;
    viewport()->update();
    m_header->viewport()->update();
}

// Deleted columns keep their records, so their fields are still found here.
int CObjectListCtrl::RecordOfField(int fieldId) const
{
    for (int i = 0; i < m_columns.size(); ++i) {
        if (m_columns[i].fieldId == fieldId)
            return i;
    }
    return -1;
}

// Does nothing to a column already in the wanted state, apart from starting the filler when asked.
// Callers with several changes pass false for restartWorker until the last one.
void CObjectListCtrl::ShowColumn(int record, bool show, bool restartWorker)
{
    if (record < 0 || record >= m_columns.size())
        return;
    ObjectListColumn &column = m_columns[record];
    const bool shown = SectionOfRecord(record) >= 0;
    if (column.deleted && show)
        return; // a deleted variable never comes back
    if (shown == show) {
        if (restartWorker)
            StartFiller();
        return;
    }
    // The filler must stand still before records and sections change. The header layout is saved
    // next, while the sections still match their records.
    StopFiller();
    KeepHeaderLayout();
    if (show) {
        FieldDef definition;
        if (!HasFieldDef(record, &definition))
            return;
        column.visible = true;
        // Taken anew from the definition, since the field may have been renamed or changed its
        // type while the column was hidden.
        column.type = definition.m_type;
        column.flags = definition.m_state;
        column.parentTopic = definition.m_parentTopic;
        column.title = column.IsImage() ? QString()
                                        : definition.m_name.left(OBJECT_LIST_TEXT_CHARS);
        // Goes behind the last shown column: with shown orders 0 to 2 it gets 3. Orders of hidden
        // columns do not count.
        int last = -1;
        for (int other : std::as_const(m_sectionRecord))
            last = qMax(last, m_columns[other].order);
        column.order = last + 1;
        RebuildListColumns();
        const int section = SectionOfRecord(record);
        if (section >= 0 && section < m_placeholder.size())
            m_placeholder[section] = column.title + QStringLiteral("........");
    } else {
        // The sort is given up before its column disappears, so that it never names a column
        // without a section.
        if (m_sortColumn == record)
            Unsort();
        column.visible = false;
        RebuildListColumns();
    }
    if (restartWorker)
        StartFiller();
}

void CObjectListCtrl::ShowColumnById(int fieldId, bool show)
{
    const int record = RecordOfField(fieldId);
    if (record < 0)
        return;
    StopFiller();
    ShowColumn(record, show, false);
    // Started here rather than by ShowColumn, which can return before it reaches its own start.
    StartFiller();
}

// ---------------------------------------------------------------- variables

int CObjectListCtrl::AlignmentOfRecord(int record) const
{
    if (record < 0 || record >= m_columns.size())
        return 0;
    const ObjectListColumn &column = m_columns[record];
    if (column.type == FIELD_TYPE_BOOL)
        return 1;
    // Numbers and dates get 2, but a link field gets 0 even when its type is a number.
    if ((column.type == FIELD_TYPE_INT || column.type == FIELD_TYPE_DOUBLE ||
         column.type == FIELD_TYPE_DATE) &&
        column.parentTopic == 0)
        return 2;
    return 0;
}

// Returns the new field's id, or 0 when the dialog is cancelled, the name is blank or the field is
// not created.
int CObjectListCtrl::NewVariable(QWidget *parent)
{
    CVariableNameDlg dialog(parent ? parent : this);
    dialog.m_newMode = true;
    dialog.m_name = UiString(57725);
    QStringList names;
    FieldListRequest request(NTF_GET_FIELD_NAMES);
    request.SetSender(this, 0);
    request.topic = m_topic;
    request.names = &names;
    SendPaneRequest(this, request);
    dialog.m_namesInUse = names;
    if (!ObjectListHost().RunVariableDialog(dialog) || dialog.m_name.trimmed().isEmpty())
        return 0;
    return AddVariableColumn(dialog.m_name.trimmed(), dialog.m_type);
}

// The field is created by the window that answers the request. The definition goes out with id 0
// and must come back with one above 0 before the list adds a column.
int CObjectListCtrl::AddVariableColumn(const QString &name, int type)
{
    FieldAddRequest request;
    request.SetSender(this, 0);
    request.topic = m_topic;
    request.definition = FieldDef(0, name.left(FIELD_NAME_CHARS), QString(), type,
                                  FIELD_STATE_VARIABLE | FIELD_STATE_EDITABLE | FIELD_STATE_USER,
                                  0);
    if (!SendPaneRequest(this, request) || !request.result || request.definition.m_id <= 0)
        return 0;
    StopFiller();
    KeepHeaderLayout();
    // Placed right after the column of the last header menu, else at the end.
    const int after = RecordOfSection(m_menuColumn);
    int order = 0;
    if (after >= 0) {
        // After a column of order 2 the new one gets 3, and all records from 3 on, hidden ones
        // included, move up by one. KeepHeaderLayout has just run, so these orders match the
        // header.
        order = m_columns[after].order + 1;
        for (ObjectListColumn &column : m_columns) {
            if (column.order >= order)
                ++column.order;
        }
    } else {
        for (int record : std::as_const(m_sectionRecord))
            order = qMax(order, m_columns[record].order + 1);
    }
    ObjectListColumn column;
    column.fieldId = request.definition.m_id;
    column.flags = request.definition.m_state;
    column.type = type;
    column.order = order;
    column.visible = true;
    column.width = OBJECT_LIST_DEFAULT_WIDTH;
    column.option = true;
    column.title = request.definition.m_name.isEmpty() ? name : request.definition.m_name;
    // Appended, never inserted: the sort column and the section table hold record indexes, which
    // would otherwise point to the wrong columns.
    m_columns.append(column);
    RebuildListColumns();
    StartFiller();
    return column.fieldId;
}

// Deletes a user variable, changing the list only after the request has succeeded. The record
// stays, marked as deleted: this keeps the other record indexes valid and lets CColumnState::Save
// clear the saved entry.
bool CObjectListCtrl::DeleteVariableColumn(int fieldId)
{
    const int record = RecordOfField(fieldId);
    if (record < 0 || !(m_columns[record].flags & FIELD_STATE_USER))
        return false;
    FieldDeleteRequest request;
    request.SetSender(this, 0);
    request.topic = m_topic;
    request.fieldId = fieldId;
    if (!SendPaneRequest(this, request) || !request.result)
        return false;
    StopFiller();
    KeepHeaderLayout();
    if (m_sortColumn == record)
        Unsort();
    m_columns[record].visible = false;
    m_columns[record].deleted = true;
    RebuildListColumns();
    StartFiller();
    return true;
}

bool CObjectListCtrl::RenameVariableColumn(int fieldId, const QString &name)
{
    const int record = RecordOfField(fieldId);
    const QString trimmed = name.trimmed();
    if (record < 0 || trimmed.isEmpty())
        return false;
    FieldRenameRequest request;
    request.SetSender(this, 0);
    request.topic = m_topic;
    request.fieldId = fieldId;
    request.name = trimmed.left(FIELD_NAME_CHARS);
    if (!SendPaneRequest(this, request) || !request.result)
        return false;
    // Takes the name as sent, trimmed and cut to FIELD_NAME_CHARS, so that the header shows the
    // same text the request carried.
    m_columns[record].title = request.name;
    m_header->viewport()->update();
    return true;
}

bool CObjectListCtrl::SetColumnType(int fieldId, int type)
{
    const int record = RecordOfField(fieldId);
    if (record < 0 || !(m_columns[record].flags & FIELD_STATE_USER))
        return false;
    FieldTypeRequest request;
    request.SetSender(this, 0);
    request.topic = m_topic;
    request.fieldId = fieldId;
    request.type = type;
    if (!SendPaneRequest(this, request) || !request.result)
        return false;
    // Order and sections stay, so no rebuild is needed, but texts loaded under the old type are
    // dropped and the cells drawn again.
    m_columns[record].type = type;
    m_loadedValid = false;
    viewport()->update();
    m_header->viewport()->update();
    return true;
}

// An unknown field gives 0 for both flags and type, which callers cannot tell from a field whose
// values are 0.
int CObjectListCtrl::GetColumnFlags(int fieldId, int *type) const
{
    const int record = RecordOfField(fieldId);
    if (type)
        *type = record >= 0 ? m_columns[record].type : 0;
    return record >= 0 ? m_columns[record].flags : 0;
}

// False also for a field the list does not have, so it does not prove a user variable.
bool CObjectListCtrl::IsStandardColumn(int fieldId) const
{
    const int record = RecordOfField(fieldId);
    return record >= 0 && !(m_columns[record].flags & FIELD_STATE_USER);
}
