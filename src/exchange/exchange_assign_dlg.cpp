/*
 * Pairs the texts of an exchange file with project texts and asks what else to import.
 * OnInitDialog reads the source texts, takes a first pairing from AutoAssign and fills the list; a
 * double click on a project cell then lays a combo box over it. The pick travels through
 * m_editValue to OnCellEditDone, which updates m_assignments, the cell and the row's mark.
 * m_assignments (source id to project id, 0 for none) and m_placeChanged (source ids confirmed
 * despite a difference) hold the state, and the list rows only show it.
 */
#include "exchange/exchange_assign_dlg.h"

#include "data/exchange_ui.h"
#include "data/object_fields.h"
#include "data/row_cursor.h"
#include "data/topic_ids.h"
#include "data/topic_store.h"
#include "exchange/exchange_auto_assign.h"
#include "platform/ui_strings.h"
#include "ui/color_menu.h"
#include "ui/control_id.h"
#include "ui/flat_icon_button.h"
#include "ui/inplace_edit.h"
#include "ui/main_status_bar.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QScrollBar>
#include <QSet>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

namespace
{
constexpr int IDS_CAPTION = 100118;
constexpr int IDS_FILE_TEXT = 3117;
constexpr int IDS_PROJECT_TEXT = 3118;
constexpr int IDS_NO_TEXT = 3119;
constexpr int IDS_HEADER = 102411;
constexpr int IDS_VARIABLES = 102412;
constexpr int IDS_CODINGS = 102413;
constexpr int IDS_MEMOS = 102414;
constexpr int IDS_PROTOCOL = 102415;
constexpr int IDS_OK = 102416;
constexpr int IDS_CANCEL = 102417;
constexpr int IDS_CHANGED_COLUMN = 140801;
constexpr int IDS_PLACE_ANYWAY = 140802;
constexpr int IDS_CHANGED_TIP = 140803; // %d characters in the file, %d in the project
constexpr int IDS_CHANGED_WORDS_TIP = 142308; // other words from character %d on

// The last column: the loops in MarkRow run up to and including it, and its place must agree with
// the header labels set in OnInitDialog.
constexpr int COLUMN_CHANGED = 3;
// The tint of a row whose texts differ in size.
const QColor CHANGED_ROW_COLOR(255, 221, 204);

constexpr int CMD_NEXT = 32964;
constexpr int CMD_CANCEL_EDIT = 32965;
constexpr int CMD_NEXT_CONTROL = 33052;

const QColor EDITOR_COLOR(192, 192, 192);

// The row is read without its blobs, since the size is a field of its own. A null store or a
// missing text gives 0.
int SizeOf(CTopicStore *store, int textId)
{
    RowCursor row;
    if (!store || !store->ReadRow(TOPIC_TEXTS, textId, row, false))
        return 0;
    return row.GetInt(TEXT_FIELD_SIZE);
}

QString NameOf(CTopicStore *store, int textId)
{
    RowCursor row;
    if (!store || !store->ReadRow(TOPIC_TEXTS, textId, row, false))
        return QString();
    return row.GetText(TEXT_FIELD_NAME);
}
} // namespace

CExchangeAssignDlg::CExchangeAssignDlg(CTopicStore *source, CTopicStore *project,
                                       const QString &sourceProject, QWidget *parent)
    : CLocalizedAccelDialog(TEMPLATE_ID, parent), m_pSource(source), m_pProject(project),
      m_strSourceProject(sourceProject)
{
    auto *layout = new QVBoxLayout(this);
    m_pHeader = new CHeaderStatic(this);
    SetControlId(m_pHeader, ID_HEADER);
    m_pHeader->setText(UiString(IDS_HEADER));
    layout->addWidget(m_pHeader);
    m_pList = new COwnerDrawListCtrl(this);
    SetControlId(m_pList, ID_LIST);
    m_pList->setMinimumSize(640, 300);
    layout->addWidget(m_pList, 1);
    // Here and in addButton, textId is the number of a user interface string, not the key of a
    // text.
    auto addCheck = [&](int id, int textId) {
        auto *box = new QCheckBox(UiString(textId), this);
        SetControlId(box, id);
        layout->addWidget(box);
        return box;
    };
    m_pVariables = addCheck(ID_VARIABLES, IDS_VARIABLES);
    m_pCodings = addCheck(ID_CODINGS, IDS_CODINGS);
    m_pMemos = addCheck(ID_MEMOS, IDS_MEMOS);
    m_pProtocol = addCheck(ID_PROTOCOL, IDS_PROTOCOL);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto addButton = [&](int id, int textId) {
        auto *button = new CFlatIconButton(this);
        SetControlId(button, id);
        button->setText(UiString(textId));
        button->setMinimumWidth(90);
        buttons->addWidget(button);
        return button;
    };
    CFlatIconButton *ok = addButton(1, IDS_OK);
    CFlatIconButton *cancel = addButton(2, IDS_CANCEL);
    layout->addLayout(buttons);
    connect(ok, &QAbstractButton::clicked, this, &CExchangeAssignDlg::accept);
    connect(cancel, &QAbstractButton::clicked, this, &CExchangeAssignDlg::reject);
    connect(m_pMemos, &QCheckBox::clicked, this, [this] { OnMemosClicked(); });
    // The signal comes for every column, so changes of the name cells are dropped here. MarkRow
    // blocks signals while it sets the box, which leaves the user's own ticks to reach
    // m_placeChanged.
    connect(m_pList, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem *item, int column) {
        if (column != COLUMN_CHANGED || !(item->flags() & Qt::ItemIsUserCheckable))
            return;
        const int sourceId = item->data(0, Qt::UserRole).toInt();
        if (item->checkState(COLUMN_CHANGED) == Qt::Checked)
            m_placeChanged.insert(sourceId);
        else
            m_placeChanged.remove(sourceId);
    });
    // Only the project column opens an editor; the file's texts are fixed.
    connect(m_pList, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem *item, int column) {
        if (column == 2)
            OnListDblClk(m_pList->indexOfTopLevelItem(item));
    });
}

CExchangeAssignDlg::~CExchangeAssignDlg()
{
    // An edit still open goes before the list it lies over, without
    // ending: the dialog is abandoned with it.
    CloseEditor();
}

bool CExchangeAssignDlg::OnInitDialog()
{
    CLocalizedAccelDialog::OnInitDialog();
    // Without a source the title, columns and check box states stay as the constructor left them.
    if (!m_pSource)
        return true;
    setWindowTitle(QStringLiteral("%1  -  '%2'").arg(UiString(IDS_CAPTION), m_strSourceProject));
    m_pList->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_pList->setRootIsDecorated(false);
    m_pList->setColumnCount(4);
    m_pList->setHeaderLabels({QString(), UiString(IDS_FILE_TEXT), UiString(IDS_PROJECT_TEXT),
                              UiString(IDS_CHANGED_COLUMN)});
    m_pVariables->setChecked(m_bVariables);
    m_pCodings->setChecked(m_bCodings);
    m_pMemos->setChecked(m_bMemos);
    m_pProtocol->setChecked(m_bProtocol);
    CIdArray texts;
    m_pSource->ListKeys(TOPIC_TEXTS, texts);
    // The order of the next steps matters: AutoAssign reads m_sourceTexts, and FillList shows the
    // assignments AutoAssign has made.
    m_sourceTexts = texts;
    AutoAssign();
    FillList();
    // setChecked does not emit clicked, so the protocol box has to be brought in line with the
    // memos box by hand.
    OnMemosClicked();
    return true;
}

// Both sides are handed over as pairs of id and short row text, and the result replaces the whole
// of m_assignments, picks of the user included. If either store is null, the assignments stay as
// they are.
void CExchangeAssignDlg::AutoAssign()
{
    if (!m_pSource || !m_pProject)
        return;
    QList<QPair<int, QString>> sources;
    QList<QPair<int, QString>> candidates;
    sources.reserve(m_sourceTexts.size());
    for (int id : std::as_const(m_sourceTexts))
        sources.append({id, m_pSource->GetRowText(TOPIC_TEXTS, id, false)});
    candidates.reserve(m_candidates.size());
    for (int id : std::as_const(m_candidates))
        candidates.append({id, m_pProject->GetRowText(TOPIC_TEXTS, id, false)});
    m_assignments = AutoAssignTexts(sources, candidates);
}

QString CExchangeAssignDlg::ProjectTextName(int id) const
{
    return id == 0 ? QString() : NameOf(m_pProject, id);
}

// Rebuilds the rows from m_sourceTexts and m_assignments, then shares out the column widths. Ticks
// survive a refill because MarkRow takes them from m_placeChanged, not from the old rows.
void CExchangeAssignDlg::FillList()
{
    m_pList->setUpdatesEnabled(false);
    m_pList->clear();
    QList<QTreeWidgetItem *> items;
    items.reserve(m_sourceTexts.size());
    for (int id : std::as_const(m_sourceTexts)) {
        auto *item = new QTreeWidgetItem;
        item->setData(0, Qt::UserRole, id);
        item->setText(1, NameOf(m_pSource, id));
        item->setText(2, ProjectTextName(m_assignments.value(id, 0)));
        items << item;
    }
    // MarkRow puts back the blocking state it found, so this block lasts over the whole loop and
    // the adding of the rows.
    m_pList->blockSignals(true);
    for (QTreeWidgetItem *item : std::as_const(items))
        MarkRow(item);
    m_pList->addTopLevelItems(items);
    m_pList->blockSignals(false);
    m_pList->setUpdatesEnabled(true);
    const int width = m_pList->viewport()->width();
    // The last column is at least as wide as its own header text and as the
    // box a changed row shows there, up to half the list.
    const QStyle *style = m_pList->style();
    const int boxWidth = style->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, m_pList) +
                         3 * style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, m_pList) +
                         m_pList->fontMetrics().horizontalAdvance(UiString(IDS_PLACE_ANYWAY)) + 12;
    // The cap of half the list applies to the box only; a longer header text can still make the
    // column wider. In a list 640 wide, a box of 400 counts as 320, and the column never falls
    // below 160.
    const int changedWidth =
        std::max({width / 4, m_pList->header()->sectionSizeHint(COLUMN_CHANGED) + 8,
                  std::min(boxWidth, width / 2)});
    // The first column only keeps the row's key; the three others share
    // the list's width, so no horizontal scroll bar is needed.
    m_pList->setColumnHidden(0, true);
    // With a width of 640 and a changed column of 200, the file column gets 220 and the project
    // column 218, which leaves 2 pixels free.
    const int fileWidth = (width - changedWidth) / 2;
    m_pList->setColumnWidth(1, fileWidth);
    m_pList->setColumnWidth(2, width - changedWidth - fileWidth - 2);
    m_pList->setColumnWidth(COLUMN_CHANGED, changedWidth);
}

// Compares the row's two texts and shows the outcome. The checkable flag set here is also the
// record of a changed row: IsRowChanged and the itemChanged handler both rely on it. Call this
// after each change of the row's assignment, since it reads the project id from m_assignments.
void CExchangeAssignDlg::MarkRow(QTreeWidgetItem *item)
{
    if (!item)
        return;
    const int sourceId = item->data(0, Qt::UserRole).toInt();
    const int projectId = m_assignments.value(sourceId, 0);
    const ExchangeTextDifference difference =
        projectId != 0 && m_pSource && m_pProject
            ? CompareExchangeText(*m_pSource, sourceId, *m_pProject, projectId)
            : ExchangeTextDifference();
    const bool changed = difference.changed;
    // Without the block, setting the check state would run the itemChanged handler and write to
    // m_placeChanged. The former state is restored at the end because FillList calls with signals
    // already blocked.
    const bool wasBlocked = m_pList->blockSignals(true);
    if (changed) {
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(COLUMN_CHANGED,
                            m_placeChanged.contains(sourceId) ? Qt::Checked : Qt::Unchecked);
        item->setText(COLUMN_CHANGED, UiString(IDS_PLACE_ANYWAY));
        // A firstDifference of 0 is a real position, the very first character, so the test is for
        // 0 or more. A negative value means no position is given, and the tip shows the two sizes
        // instead.
        const QString tip =
            difference.firstDifference >= 0
                ? UiFormat(UiString(IDS_CHANGED_WORDS_TIP),
                           {QString::number(difference.firstDifference)})
                : UiFormat(UiString(IDS_CHANGED_TIP), {QString::number(SizeOf(m_pSource, sourceId)),
                                                       QString::number(SizeOf(m_pProject, projectId))});
        for (int column = 0; column <= COLUMN_CHANGED; ++column) {
            item->setBackground(column, CHANGED_ROW_COLOR);
            item->setToolTip(column, tip);
        }
    } else {
        // A pair of equal size, or none: nothing to confirm.
        m_placeChanged.remove(sourceId);
        // An invalid value removes the box altogether; Qt::Unchecked would leave an empty box in
        // the cell.
        item->setData(COLUMN_CHANGED, Qt::CheckStateRole, QVariant());
        item->setFlags(item->flags() & ~Qt::ItemIsUserCheckable);
        item->setText(COLUMN_CHANGED, QString());
        for (int column = 0; column <= COLUMN_CHANGED; ++column) {
            item->setBackground(column, QBrush());
            item->setToolTip(column, QString());
        }
    }
    m_pList->blockSignals(wasBlocked);
}

// A row number out of range has no item and gives false.
bool CExchangeAssignDlg::IsRowChanged(int row) const
{
    const QTreeWidgetItem *item = m_pList->topLevelItem(row);
    return item && (item->flags() & Qt::ItemIsUserCheckable);
}

// The pairs follow the order of m_sourceTexts. A text set to no project text is included with 0,
// while one that has no entry in m_assignments is left out, so the caller must expect a 0 as
// second value.
QList<QPair<int, int>> CExchangeAssignDlg::Assignments() const
{
    QList<QPair<int, int>> out;
    for (int id : m_sourceTexts) {
        const auto found = m_assignments.constFind(id);
        if (found != m_assignments.cend())
            out.append({id, found.value()});
    }
    return out;
}

// Null when no editor is open, which is how the other methods tell whether an edit is running.
CInPlaceCombo *CExchangeAssignDlg::Combo() const
{
    return qobject_cast<CInPlaceCombo *>(m_editor.data());
}

void CExchangeAssignDlg::OnListDblClk(int row)
{
    if (row < 0 || row >= m_pList->topLevelItemCount())
        return;
    // A double click on another row while an edit is open ends that edit
    // first (its loss of focus), keeping its pick; one still open is ended
    // the same way here.
    if (CInPlaceCombo *open = Combo())
        open->EndEdit(CELL_EDIT_END);
    CloseEditor();
    // Set only after the earlier edit has ended: OnCellEditDone finds the row to write through
    // m_nEditRow, and CloseEditor resets it to -1.
    m_nEditRow = row;
    // The project texts are the only choices: a drop-down list.
    auto *combo = new CInPlaceCombo(m_pList->viewport(), m_pList, m_pList->columnWidth(2),
                                    &m_editor, EDITOR_COLOR, CInPlaceCombo::DROP_DOWN_LIST);
    SetControlId(combo, ID_COMBO);
    combo->setMaxVisibleItems(20);
    QPalette palette = combo->palette();
    palette.setColor(QPalette::Base, EDITOR_COLOR);
    palette.setColor(QPalette::Button, EDITOR_COLOR);
    combo->setPalette(palette);
    combo->setFont(font());
    connect(combo, &CInPlaceCombo::CellEditDone, this, &CExchangeAssignDlg::OnCellEditDone);
    connect(combo, &CInPlaceCombo::CellEditCancel, this, &CExchangeAssignDlg::OnCellEditCancel);
    // PlaceEditor and FillEditor fetch the combo through Combo() and return at once when it is
    // null, so m_editor must be set before they are called.
    m_editor = combo;
    PlaceEditor(row);
    FillEditor(row);
    combo->show();
    combo->setFocus();
}

// Selects the row, scrolls it into view and lays the combo over its project cell. Vertical
// scrolling comes first, because visualItemRect gives the position at the moment of the call.
void CExchangeAssignDlg::PlaceEditor(int row)
{
    QTreeWidgetItem *item = m_pList->topLevelItem(row);
    CInPlaceCombo *combo = Combo();
    if (!item || !combo)
        return;
    m_pList->setCurrentItem(item);
    m_pList->scrollToItem(item);
    QRect cell = m_pList->visualItemRect(item);
    const int left = m_pList->header()->sectionViewportPosition(2);
    // The project column may lie beyond the visible part of the list.
    if (left + m_pList->columnWidth(2) > m_pList->viewport()->width() ||
        left < 0)
        m_pList->horizontalScrollBar()->setValue(m_pList->header()->sectionPosition(2));
    // Read again, since the horizontal scrolling above may have moved the column.
    const int x = m_pList->header()->sectionViewportPosition(2);
    cell.setLeft(x);
    cell.setWidth(m_pList->columnWidth(2) + 1);
    cell.setTop(cell.top() - 1);
    // The combo may be taller than the row: a cell of 18 with a size hint of 24 gives an editor 24
    // high, which covers part of the row below.
    cell.setHeight(qMax(cell.height() + 1, combo->sizeHint().height()));
    combo->setGeometry(cell);
}

// Offers "no text" and the candidates still free, then selects the row's present assignment. It
// runs again for each row the editor moves to, so the choices reflect the picks made just before.
void CExchangeAssignDlg::FillEditor(int row)
{
    QTreeWidgetItem *item = m_pList->topLevelItem(row);
    CInPlaceCombo *combo = Combo();
    if (!item || !combo)
        return;
    const int sourceId = item->data(0, Qt::UserRole).toInt();
    const int current = m_assignments.value(sourceId, 0);
    // Texts that another row has taken are not offered; the row's own is.
    QSet<int> taken;
    // With 1 assigned to 10 and 2 to 11, editing source text 1 leaves out 11 but still offers 10.
    // The value 0 is skipped because any number of rows may have no project text.
    for (auto it = m_assignments.cbegin(); it != m_assignments.cend(); ++it)
        if (it.key() != sourceId && it.value() != 0)
            taken.insert(it.value());
    // Clearing and refilling changes the current index, which must not be signalled as if the user
    // had picked something.
    combo->blockSignals(true);
    combo->clear();
    combo->addItem(UiString(IDS_NO_TEXT), 0);
    for (int id : std::as_const(m_candidates))
        if (!taken.contains(id))
            combo->addItem(NameOf(m_pProject, id), id);
    // The combo is given the addresses of these two members, so they must hold the row's present
    // value before SetValue. OnCellEditDone later reads the pick from m_editValue.
    m_editText = item->text(2).isEmpty() ? UiString(IDS_NO_TEXT) : item->text(2);
    m_editValue = current;
    combo->SetValue(&m_editText, &m_editValue);
    // Two project texts may share a name: the row's own is the one shown.
    const int index = combo->findData(current);
    // A present text that is not among the candidates is not found, and the first entry, "no
    // text", is shown.
    combo->setCurrentIndex(index < 0 ? 0 : index);
    combo->blockSignals(false);
}

// Drops the editor without storing its pick. Both members are cleared first, so an edit signal
// arriving during the closing finds no editor and is ignored by OnCellEditDone and
// OnCellEditCancel. Calling it with no editor open only resets the row.
void CExchangeAssignDlg::CloseEditor()
{
    CInPlaceCombo *combo = Combo();
    m_editor = nullptr;
    m_nEditRow = -1;
    if (!combo)
        return;
    // Closed from here, the editor does not end its edit once more when it
    // loses the keys on the way out.
    combo->m_done = true;
    // The combo was built with the address of m_editor. Cutting that link keeps a closing combo
    // from changing the member, which may by then hold the next editor.
    combo->m_editorMember = nullptr;
    combo->m_lifetime.Retire(combo);
}

// Carries the editor on after an edit has ended or been cancelled, reusing the same combo for the
// new row. Returns true while the editor stays open.
bool CExchangeAssignDlg::MoveEditor(int move)
{
    if (move == CELL_EDIT_END) {
        // The editor closes itself.
        m_nEditRow = -1;
        return false;
    }
    // A move other than CELL_EDIT_NEXT_ROW keeps the row and only refills the editor.
    int row = m_nEditRow;
    if (move == CELL_EDIT_NEXT_ROW) {
        // In a list of 5 rows, row 3 moves on to row 4; from row 4 there is no next one, so the
        // editor closes and the list takes the focus.
        if (row + 1 >= m_pList->topLevelItemCount()) {
            CloseEditor();
            m_pList->setFocus();
            return false;
        }
        ++row;
    }
    m_nEditRow = row;
    PlaceEditor(row);
    FillEditor(row);
    if (CInPlaceCombo *combo = Combo())
        combo->setFocus();
    return true;
}

void CExchangeAssignDlg::OnCellEditDone(int move)
{
    // With m_nEditRow at -1 there is no item, so a signal that comes after the edit has closed
    // changes nothing.
    QTreeWidgetItem *item = m_pList->topLevelItem(m_nEditRow);
    if (!Combo() || !item)
        return;
    // Taken before MoveEditor, whose call of FillEditor overwrites m_editValue with the value of
    // the row it moves to.
    const int chosen = m_editValue;
    const int sourceId = item->data(0, Qt::UserRole).toInt();
    // Another project text asks for a confirmation of its own.
    if (m_assignments.value(sourceId, 0) != chosen)
        m_placeChanged.remove(sourceId);
    // Must come before MarkRow, which compares with the project text found here, and before
    // MoveEditor, which leaves taken texts out of the next row's choices.
    m_assignments.insert(sourceId, chosen);
    item->setText(2, ProjectTextName(chosen));
    MarkRow(item);
    MoveEditor(move);
}

// Nothing is stored. If the editor stays open, FillEditor loads it afresh from m_assignments, so
// the abandoned pick is gone.
void CExchangeAssignDlg::OnCellEditCancel(int move)
{
    if (!Combo() || !m_pList->topLevelItem(m_nEditRow))
        return;
    MoveEditor(move);
}

// Only the enabled state follows the memos box. The protocol tick itself is kept, so m_bProtocol
// can be true after accept while m_bMemos is false.
void CExchangeAssignDlg::OnMemosClicked()
{
    m_pProtocol->setEnabled(m_pMemos->isChecked());
}

void CExchangeAssignDlg::MoveFocusToNextControl()
{
    focusNextChild();
}

void CExchangeAssignDlg::OnCommand(int command)
{
    switch (command) {
    // The same command steps down the rows during an edit and through the controls otherwise.
    case CMD_NEXT:
        if (CInPlaceCombo *combo = Combo())
            combo->EndEdit(CELL_EDIT_NEXT_ROW);
        else
            MoveFocusToNextControl();
        break;
    // Without an open edit this does nothing; in particular it does not close the dialog.
    case CMD_CANCEL_EDIT:
        if (CInPlaceCombo *combo = Combo())
            combo->CancelEdit();
        break;
    case CMD_NEXT_CONTROL:
        MoveFocusToNextControl();
        break;
    default:
        CLocalizedAccelDialog::OnCommand(command);
        break;
    }
}

void CExchangeAssignDlg::accept()
{
    // Ending the edit runs OnCellEditDone, so a pick still open in the combo reaches m_assignments
    // before the dialog closes.
    if (CInPlaceCombo *combo = Combo())
        combo->EndEdit(CELL_EDIT_END);
    // These members are written only here; after a reject they still hold the values the dialog
    // opened with.
    m_bVariables = m_pVariables->isChecked();
    m_bCodings = m_pCodings->isChecked();
    m_bMemos = m_pMemos->isChecked();
    m_bProtocol = m_pProtocol->isChecked();
    CLocalizedAccelDialog::accept();
}

// Assignments and confirmations made by edits that ended earlier stay in their members, so a
// caller must go by the dialog's result before using them.
void CExchangeAssignDlg::reject()
{
    // Nothing of an open edit counts once the import is abandoned.
    if (CInPlaceCombo *combo = Combo())
        combo->CancelEdit();
    CLocalizedAccelDialog::reject();
}
