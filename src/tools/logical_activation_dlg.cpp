/*
 * Lets the user build a list of conditions, each made of a variable, an operator and a value,
 * joined by OR or AND except in cross table mode. The conditions live in m_conditions and row i of
 * the list shows condition i, so both must be changed together. Selecting a row fills the edit
 * controls, and editing them writes back to the condition and redraws its row; m_updating keeps
 * the first from setting off the second. Variable definitions and values are fetched by pane
 * requests. The list is read from the profile on opening and written back by done, whichever way
 * the dialog ends.
 */
#include "tools/logical_activation_dlg.h"

#include "data/field_def.h"
#include "data/field_requests.h"
#include "data/topic_ids.h"
#include "panes/check_list_dlg.h"
#include "platform/file_utils.h"
#include "platform/locale_text.h"
#include "platform/ui_strings.h"
#include "shell/app_globals.h"
#include "shell/profile.h"
#include "shell/tal_app.h"
#include "tools/dialog_placement.h"
#include "ui/color_menu.h"
#include "ui/control_id.h"
#include "ui/flat_combo_box.h"
#include "ui/flat_icon_button.h"
#include "ui/pane_request_owner.h"
#include "ui/file_prompt.h"

#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QRadioButton>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace
{

constexpr int IDS_CROSS_TAB_CAPTION = 666;
constexpr int IDS_OK = 57345;
constexpr int IDS_CANCEL = 57346;
constexpr int IDS_JOIN_OR = 57750;
constexpr int IDS_JOIN_AND = 57751;
constexpr int IDS_SAVE_TITLE = 57752;
constexpr int IDS_LOAD_TITLE = 57753;
constexpr int IDS_FILE_FILTER = 57755;
constexpr int IDS_DELETE_ALL_QUESTION = 118700;
constexpr int IDS_NOT_A_CONDITION_FILE = 118701;
constexpr int IDS_READ_FAILED = 118702;
constexpr int IDS_WRITE_FAILED = 118703;
constexpr int IDS_ADD = 118704;
constexpr int IDS_DELETE = 118705;
constexpr int IDS_DELETE_ALL = 118706;
constexpr int IDS_LOAD = 118707;
constexpr int IDS_SAVE = 118708;
constexpr int IDS_JOIN = 118713;
// The variables chooser's box: one condition for each value of a variable.
constexpr int IDS_CONDITION_PER_VALUE = 142779;
constexpr int IDS_OPERATOR = 118714;
constexpr int IDS_VALUE = 118715;
// "The value of these conditions is no date: ... Please enter a date, ..."
constexpr int IDS_CONDITIONS_WITHOUT_DATE = 147711;
constexpr int ICON_ACTIVATION = 5;
constexpr int ICON_CROSS_TABS = 23;
const QColor BUTTON_MASK(0, 255, 255);

// These keys are used below the section that Section() returns, so each of the two modes keeps its
// own set.
const char *const KEY_WINDOW_POS = "WindowPos";
const char *const KEY_DATA = "Data";
const char *const KEY_DEFAULT_PATH = "DefaultPath";

// A bitmap of 0 makes a button with text only; the text serves as the tooltip too.
CFlatIconButton *MakeButton(QWidget *parent, int id, int bitmap, int width, const QString &text)
{
    auto *button = new CFlatIconButton(parent);
    SetControlId(button, id);
    if (bitmap)
        button->SetImageList(bitmap, BUTTON_MASK, width);
    button->setText(text);
    button->SetToolTipText(text);
    return button;
}

} // namespace

CLogicalActivationDlg::CLogicalActivationDlg(QWidget *parent, const CIdArray &fieldIds,
                                             const QList<QPixmap> *images, CProfile *profile)
    : CLocalizedDialog(TEMPLATE_ID, parent), m_fieldIds(fieldIds), m_images(images),
      m_pProfile(profile)
{
    // The title is taken from a command string: the part before the line break, without the
    // ampersand and the three dots.
    setWindowTitle(UiString(32999)
                       .section(QLatin1Char('\n'), 0, 0)
                       .remove(QLatin1Char('&'))
                       .remove(QStringLiteral("...")));
    m_list = new COwnerDrawListCtrl(this);
    SetControlId(m_list, IDC_LIST);
    m_list->setRootIsDecorated(false);
    m_list->setHeaderHidden(true);
    m_list->setColumnCount(1);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    // The filter on the list catches the Delete key; the one on its viewport below follows size
    // changes.
    m_list->installEventFilter(this);
    // A line is never cut short: the column is as wide as the widest line,
    // with a scroll bar when the window is narrower.
    m_list->header()->setStretchLastSection(false);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_list->setTextElideMode(Qt::ElideNone);
    m_list->viewport()->installEventFilter(this);

    m_or = new QRadioButton(UiString(IDS_JOIN_OR), this);
    m_and = new QRadioButton(UiString(IDS_JOIN_AND), this);
    SetControlId(m_or, IDC_JOIN_OR);
    SetControlId(m_and, IDC_JOIN_AND);
    // The position in this array is the operator number stored in a condition, so the order must
    // match ConditionOperatorText.
    const int opIds[4] = {IDC_OP_EQUAL, IDC_OP_NOT_EQUAL, IDC_OP_LESS, IDC_OP_GREATER};
    for (int op = 0; op < 4; ++op) {
        m_ops[op] = new QRadioButton(ConditionOperatorText(op), this);
        SetControlId(m_ops[op], opIds[op]);
    }
    m_value = new CFlatComboBox(Qt::white, this);
    m_value->setEditable(true);
    // Typed texts are not added to the box's own list, which UpdateEditControls fills with the
    // variable's values.
    m_value->setInsertPolicy(QComboBox::NoInsert);
    // A typed value stays as typed: completing "3" to a stored "3.3" would
    // make a condition the user did not ask for. Values come from the list
    // only when picked there.
    m_value->setCompleter(nullptr);
    SetControlId(m_value, IDC_VALUE);

    m_add = MakeButton(this, IDC_ADD, 3038, 11, UiString(IDS_ADD));
    m_delete = MakeButton(this, IDC_DELETE, 3039, 11, UiString(IDS_DELETE));
    m_deleteAll = MakeButton(this, IDC_DELETE_ALL, 0, 0, UiString(IDS_DELETE_ALL));
    m_load = MakeButton(this, IDC_LOAD, 3040, 15, UiString(IDS_LOAD));
    m_save = MakeButton(this, IDC_SAVE, 159, 15, UiString(IDS_SAVE));
    m_ok = MakeButton(this, 1, 0, 0, UiString(IDS_OK));
    m_cancel = MakeButton(this, 2, 0, 0, UiString(IDS_CANCEL));

    // The two radio groups are exclusive each on their own.
    auto *joinBox = new QWidget(this);
    auto *joinLayout = new QHBoxLayout(joinBox);
    joinLayout->setContentsMargins(0, 0, 0, 0);
    joinLayout->addWidget(m_or);
    joinLayout->addWidget(m_and);
    auto *opBox = new QWidget(this);
    auto *opLayout = new QHBoxLayout(opBox);
    opLayout->setContentsMargins(0, 0, 0, 0);
    for (QRadioButton *radio : m_ops)
        opLayout->addWidget(radio);

    auto *buttons = new QHBoxLayout;
    for (CFlatIconButton *b : {m_add, m_delete, m_deleteAll, m_load, m_save})
        buttons->addWidget(b);
    buttons->addStretch();
    auto *grid = new QGridLayout;
    m_joinLabel = new QLabel(UiString(IDS_JOIN), this);
    grid->addWidget(m_joinLabel, 0, 0);
    grid->addWidget(joinBox, 0, 1);
    grid->addWidget(new QLabel(UiString(IDS_OPERATOR), this), 1, 0);
    grid->addWidget(opBox, 1, 1);
    grid->addWidget(new QLabel(UiString(IDS_VALUE), this), 2, 0);
    grid->addWidget(m_value, 2, 1);
    auto *bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(m_ok);
    bottom->addWidget(m_cancel);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addWidget(m_list, 1);
    layout->addLayout(grid);
    layout->addLayout(bottom);
    resize(420, 380);

    // Every change of selection made by the user reloads the controls; code that changes the rows
    // blocks this signal and calls UpdateEditControls itself.
    connect(m_list, &QTreeWidget::itemSelectionChanged, this, [this] { UpdateEditControls(); });
    // The clicked signal is used because setChecked does not emit it, so filling the controls does
    // not count as an edit.
    for (QRadioButton *radio : {m_or, m_and, m_ops[0], m_ops[1], m_ops[2], m_ops[3]})
        connect(radio, &QRadioButton::clicked, this, [this] { OnEditControls(); });
    // Unlike clicked, this signal also comes when code changes the text, which is why
    // OnEditControls tests m_updating.
    connect(m_value, &QComboBox::editTextChanged, this, [this] { OnEditControls(); });
    // A choice from the list is taken once the box shows the chosen text.
    connect(m_value, &QComboBox::activated, this,
            [this] { QTimer::singleShot(0, this, [this] { OnEditControls(); }); });
    connect(m_add, &QAbstractButton::clicked, this, [this] { OnAddVariables(); });
    connect(m_delete, &QAbstractButton::clicked, this, [this] {
        // With the focus in the list, the Delete key can go on removing lines after a click on the
        // button.
        m_list->setFocus();
        DeleteSelected();
    });
    connect(m_deleteAll, &QAbstractButton::clicked, this, [this] { DeleteAll(true); });
    connect(m_load, &QAbstractButton::clicked, this, [this] { OnLoadFile(); });
    connect(m_save, &QAbstractButton::clicked, this, [this] { OnSaveFile(); });
    connect(m_ok, &QAbstractButton::clicked, this, [this] {
        if (!m_conditions.isEmpty())
            accept();
    });
    connect(m_cancel, &QAbstractButton::clicked, this, [this] { reject(); });

    // This and the three functions after it are members that can be replaced, so the dialog can
    // run without showing any other window.
    m_ask = [this](const QString &question) {
        return QMessageBox::warning(this, windowTitle(), question,
                                    QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
    };
    m_tell = [this](const QString &text) { QMessageBox::warning(this, windowTitle(), text); };
    m_promptFile = [this](bool save) {
        // The default path is read at each call, so a prompt starts in the folder of the last file
        // loaded or saved.
        const QString filter = UiString(IDS_FILE_FILTER) + QStringLiteral(" (*.loa)");
        FilePrompt prompt = save ? MakeFilePrompt("condition save", FilePromptMode::Save,
                                                  UiString(IDS_SAVE_TITLE), m_defaultPath, filter)
                                 : MakeFilePrompt("condition load", FilePromptMode::Open,
                                                  UiString(IDS_LOAD_TITLE), m_defaultPath, filter);
        prompt.defaultSuffix = QStringLiteral("loa");
        return PromptFileName(this, prompt);
    };
    m_chooseVariables = [this](QList<CheckListItem> &items, bool &perValue) {
        CCheckListDlg dialog(this, true, true);
        dialog.OptionBox()->setText(UiString(IDS_CONDITION_PER_VALUE));
        dialog.m_items = items;
        // On cancel neither the caller's items nor its flag is touched.
        if (dialog.exec() != QDialog::Accepted)
            return false;
        items = dialog.m_items;
        perValue = dialog.m_option;
        return true;
    };
}

QString CLogicalActivationDlg::Section() const
{
    // The mode must be set before the dialog initialises, because the section decides which
    // placement, conditions and path are read.
    return m_bCrossTabs ? QStringLiteral("LogActivationCrossTabs") : QStringLiteral("LogActivation");
}

CProfile &CLogicalActivationDlg::Profile() const
{
    return m_pProfile ? *m_pProfile : AppProfile();
}

QRadioButton *CLogicalActivationDlg::OperatorRadio(int op) const
{
    // An operator outside 0 to 3 gives null instead of reading past the array.
    return op >= 0 && op < 4 ? m_ops[op] : nullptr;
}

CFlatIconButton *CLogicalActivationDlg::Button(int id) const
{
    switch (id) {
    case IDC_ADD:
        return m_add;
    case IDC_DELETE:
        return m_delete;
    case IDC_DELETE_ALL:
        return m_deleteAll;
    case IDC_LOAD:
        return m_load;
    case IDC_SAVE:
        return m_save;
    case 1:
        return m_ok;
    case 2:
        return m_cancel;
    default:
        return nullptr;
    }
}

// Asks for the definition of a text variable. False means that nobody answered or the variable was
// not found; def is then left unchanged.
bool CLogicalActivationDlg::FieldDefOf(int fieldId, FieldDef &def) const
{
    FieldDefRequest request;
    request.SetSender(const_cast<CLogicalActivationDlg *>(this), TEMPLATE_ID);
    request.topic = TOPIC_TEXTS;
    request.fieldId = fieldId;
    if (!SendPaneRequest(this, request) || !request.found)
        return false;
    def = request.definition;
    return true;
}

QStringList CLogicalActivationDlg::ValuesOf(int fieldId) const
{
    QStringList values;
    FieldValuesRequest request;
    request.SetSender(const_cast<CLogicalActivationDlg *>(this), TEMPLATE_ID);
    request.topic = TOPIC_TEXTS;
    request.fieldId = fieldId;
    // The request points at the local list, which is returned right after sending. Without an
    // answer the list is empty.
    request.values = &values;
    SendPaneRequest(this, request);
    return values;
}

bool CLogicalActivationDlg::OnInitDialog()
{
    CLocalizedDialog::OnInitDialog();
    if (m_bCrossTabs)
        setWindowTitle(UiString(IDS_CROSS_TAB_CAPTION));

    CProfile &profile = Profile();
    // The placement is applied before the conditions are loaded, because loading measures lines
    // against the window's width.
    QRect rect;
    const bool kept =
        KeptDialogRect(profile.GetString(Section(), QLatin1String(KEY_WINDOW_POS)), rect);
    if (kept)
        setGeometry(rect);
    // Activating the layout first lets its minimum size take effect, so the width noted below is
    // the real one.
    if (layout())
        layout()->activate();
    // Kept, it opens as the user last sized it.
    m_programWidth = kept ? 0 : width();
    m_defaultPath = profile.GetString(Section(), QLatin1String(KEY_DEFAULT_PATH));

    const int icon = m_bCrossTabs ? ICON_CROSS_TABS : ICON_ACTIVATION;
    // A missing or short image list just leaves the window without this icon.
    if (m_images && icon < m_images->size())
        setWindowIcon(QIcon(m_images->at(icon)));
    if (g_guiFont) {
        m_list->setFont(*g_guiFont);
        m_value->setFont(*g_guiFont);
    }
    if (m_bCrossTabs) {
        m_ok->setText(UiString(IDS_OK));
        m_cancel->setText(UiString(IDS_CANCEL));
        // A cross table has no joins.
        m_joinLabel->hide();
        m_or->hide();
        m_and->hide();
    } else {
        m_ok->SetImageList(3045, BUTTON_MASK, 15);
        m_ok->setMinimumWidth(m_ok->sizeHint().width() + 8);
    }
    // These are starting values; selecting a row replaces the operator, and from the second row on
    // the join as well.
    m_or->setChecked(true);
    m_ops[0]->setChecked(true);

    // Variables by name, ignoring case; unknown ones dropped; a stable sort
    // keeps the first of equal names first.
    QList<QPair<QString, int>> named;
    // The ids are rebuilt from the variables that could be read, so the chooser opened by
    // OnAddVariables lists them by name.
    for (int id : std::as_const(m_fieldIds)) {
        FieldDef def;
        if (FieldDefOf(id, def))
            named.append({def.m_name, id});
    }
    std::stable_sort(named.begin(), named.end(), [](const auto &a, const auto &b) {
        return QString::compare(a.first, b.first, Qt::CaseInsensitive) < 0;
    });
    m_fieldIds.clear();
    for (const auto &entry : std::as_const(named))
        m_fieldIds.append(entry.second);

    // This comes after the fonts and the width are settled, since each added line is measured and
    // may widen the window.
    LoadConditionText(profile.GetString(Section(), QLatin1String(KEY_DATA)));
    UpdateEditControls();
    return true;
}

// The widest line so far, measured as the list draws it; the window, while it
// has the width the program gave it, grows to show it whole as far as the
// screen allows; the column always holds it.
void CLogicalActivationDlg::FitLines(QTreeWidgetItem *changed)
{
    // The earlier maximum is kept to tell whether this call made the widest line grow.
    const int widest = m_widestLine;
    // One changed line can only raise the maximum. Passing null measures all lines again, which is
    // needed after deletions so that the maximum can shrink.
    if (changed) {
        const QModelIndex index = m_list->indexFromItem(changed);
        m_widestLine = qMax(m_widestLine, m_list->sizeHintForIndex(index).width());
    } else {
        m_widestLine = 0;
        for (int i = 0; i < m_list->topLevelItemCount(); ++i)
            m_widestLine = qMax(m_widestLine, m_list->sizeHintForIndex(m_list->indexFromItem(
                                                  m_list->topLevelItem(i))).width());
    }
    // Once the user drags the window to another width, it no longer equals m_programWidth and the
    // automatic widening stops.
    if (m_programWidth > 0 && width() == m_programWidth && m_widestLine > widest)
        WidenForLines();
    FitColumn();
}

void CLogicalActivationDlg::WidenForLines()
{
    // The list's size is taken at the window's present width.
    if (layout()) {
        // The layout is brought up to date first, as the viewport size read below would otherwise
        // belong to an earlier width.
        layout()->invalidate();
        layout()->activate();
    }
    const int scrollBar = m_list->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_list);
    // Room for a vertical scroll bar is included: a widest line of 500, a scroll bar of 16 and a
    // viewport of 400 leave 116 missing, so a window of 420 asks for 536.
    const int missing = m_widestLine + scrollBar - m_list->maximumViewportSize().width();
    if (missing <= 0)
        return;
    // The width actually reached is noted so that a later, longer line can widen the window again;
    // 0 means nothing changed and keeps the old note.
    if (const int fitted = WidenOnScreen(*this, width() + missing))
        m_programWidth = fitted;
}

void CLogicalActivationDlg::FitColumn()
{
    // With a viewport of 400, a widest line of 300 gives a column of 400 that fills the list, and
    // one of 500 gives a column of 500 that scrolls.
    m_list->header()->resizeSection(0, qMax(m_list->viewport()->width(), m_widestLine));
}

// Replaces the whole list by the conditions in a text. The old ones are cleared first, so if the
// variables cannot be listed the dialog ends up empty.
void CLogicalActivationDlg::LoadConditionText(const QString &text)
{
    m_conditions.clear();
    {
        // Blocking keeps the selection signal from running UpdateEditControls while the rows are
        // being removed.
        const QSignalBlocker block(m_list);
        m_list->clear();
    }
    m_widestLine = 0;
    // Records are bound by name: a stored id may name another variable in
    // another project.
    CIdArray ids;
    FieldListRequest idRequest(NTF_GET_FIELD_IDS);
    idRequest.SetSender(this, TEMPLATE_ID);
    idRequest.topic = TOPIC_TEXTS;
    idRequest.ids = &ids;
    if (!SendPaneRequest(this, idRequest) || !idRequest.result) {
        UpdateEditControls();
        return;
    }
    QHash<QString, int> byName;
    for (int id : std::as_const(ids)) {
        FieldDef def;
        // Of several variables with the same name the first one is bound. The lookup is
        // case-sensitive, unlike the sorting in OnInitDialog.
        if (FieldDefOf(id, def) && !byName.contains(def.m_name))
            byName.insert(def.m_name, id);
    }
    CConditionArray records;
    ParseConditionText(text, records);
    for (ActivationCondition record : std::as_const(records)) {
        // A condition whose variable does not exist here is dropped without a message. If it was
        // the first, the next one takes its place and is shown without a join.
        const auto it = byName.constFind(record.m_name);
        if (it == byName.constEnd())
            continue;
        // The stored id is replaced by the one found by name before AddCondition looks up the
        // definition.
        record.m_fieldId = it.value();
        AddCondition(record);
    }
    UpdateEditControls();
}

// Appends a condition and its row, selects it and loads the controls. The argument is a copy, so
// the caller's condition keeps its raw value. An unknown variable gives false and changes nothing.
bool CLogicalActivationDlg::AddCondition(ActivationCondition condition)
{
    FieldDef def;
    if (!FieldDefOf(condition.m_fieldId, def))
        return false;
    // The name comes from the current definition, not from the caller, and is cut to the length a
    // condition may hold.
    condition.m_name = def.m_name.left(CONDITION_TEXT_CHARS);
    condition.m_value = CleanConditionValue(condition.m_value);
    // A date is shown as the user writes it, whatever form it came in (a
    // file keeps the stored form); one that no form reads stays as it is
    // and is named when the list is used.
    if (def.m_type == FIELD_TYPE_DATE) {
        const QString shown = CleanConditionValue(def.NormalizeText(condition.m_value));
        if (!shown.isEmpty())
            condition.m_value = shown;
    }
    // The condition goes in before its row, because LineOf reads the text from the array by index.
    m_conditions.Add(condition);
    auto *item = new QTreeWidgetItem(m_list);
    item->setText(0, LineOf(m_conditions.GetSize() - 1));
    FitLines(item);
    {
        // The selection signal is held back here, so the controls are filled just once, by the
        // call below.
        const QSignalBlocker block(m_list);
        m_list->setCurrentItem(item);
    }
    UpdateEditControls();
    // The focus moves to the value, so the user can type it straight after adding a condition.
    m_value->setFocus();
    return true;
}

QString CLogicalActivationDlg::LineOf(int index) const
{
    if (index < 0 || index >= m_conditions.GetSize())
        return QString();
    const ActivationCondition &c = m_conditions.GetAt(index);
    FieldDef def;
    // A variable whose definition cannot be fetched is shown as [?], while its condition stays in
    // the list.
    const QString namePart =
        FieldDefOf(c.m_fieldId, def) ? QStringLiteral("[%1]").arg(def.m_name) : QStringLiteral("[?]");
    // The first condition has nothing before it to join to, and a cross table uses no joins at
    // all, so both are written without one.
    if (index == 0 || m_bCrossTabs)
        return ConditionLineText(namePart, c.m_operator, c.m_value);
    const QString join = c.m_join == 0   ? UiString(IDS_JOIN_OR)
                         : c.m_join == 1 ? UiString(IDS_JOIN_AND)
                                         : QString();
    return ConditionLineText(namePart, c.m_operator, c.m_value, &join);
}

void CLogicalActivationDlg::RewriteLine(int index)
{
    // An index without a row is ignored.
    if (QTreeWidgetItem *item = m_list->topLevelItem(index)) {
        item->setText(0, LineOf(index));
        FitLines(item);
    }
}

int CLogicalActivationDlg::SelectedIndex() const
{
    const QList<QTreeWidgetItem *> selected = m_list->selectedItems();
    // The selection is read and not the current item, since a row can be current without being
    // selected.
    return selected.isEmpty() ? -1 : m_list->indexOfTopLevelItem(selected.first());
}

void CLogicalActivationDlg::SelectIndex(int index)
{
    // An index outside the list, such as -1, clears the selection.
    if (QTreeWidgetItem *item = m_list->topLevelItem(index))
        m_list->setCurrentItem(item);
    else
        m_list->clearSelection();
}

// Loads the selected condition into the controls, or empties and disables them when nothing is
// selected. It has to follow every change to the list, as it also decides which buttons are
// enabled.
void CLogicalActivationDlg::UpdateEditControls()
{
    // Clearing and filling the value box emits text changes. Without this flag OnEditControls
    // would store the half-filled controls in the selected condition.
    m_updating = true;
    const int index = SelectedIndex();
    const bool any = index >= 0;
    m_value->clear();
    if (!any) {
        for (QRadioButton *radio : {m_or, m_and, m_ops[0], m_ops[1], m_ops[2], m_ops[3]})
            radio->setEnabled(false);
        m_value->setEnabled(false);
        m_value->setEditText(QString());
    } else {
        const ActivationCondition &c = m_conditions.GetAt(index);
        // The join belongs to the link with the line above, so it can be edited from the second
        // line on.
        const bool joinEditable = index > 0 && !m_bCrossTabs;
        m_or->setEnabled(joinEditable);
        m_and->setEnabled(joinEditable);
        if (index > 0) {
            m_or->setChecked(c.m_join == 0);
            m_and->setChecked(c.m_join != 0);
        }
        for (int op = 0; op < 4; ++op) {
            m_ops[op]->setEnabled(true);
            m_ops[op]->setChecked(c.m_operator == op);
        }
        m_value->setEnabled(true);
        for (const QString &value : ValuesOf(c.m_fieldId))
            m_value->AddItem(-1, value, 0);
        // The condition's own value is set after the list is filled, so it stands in the box even
        // when it is not among the variable's values.
        m_value->setEditText(c.m_value);
    }
    m_delete->setEnabled(any);
    // An empty list can be neither accepted nor saved.
    m_ok->setEnabled(!m_conditions.isEmpty());
    m_save->setEnabled(!m_conditions.isEmpty());
    m_updating = false;
}

// Writes the controls back into the selected condition and redraws its row. It runs on each
// keystroke, so the condition is up to date without a separate step.
void CLogicalActivationDlg::OnEditControls()
{
    const int index = SelectedIndex();
    if (m_updating || index < 0)
        return;
    // This is a reference into the array, so the assignments below change the stored condition
    // directly.
    ActivationCondition &c = m_conditions[index];
    c.m_join = m_or->isChecked() ? 0 : 1;
    for (int op = 0; op < 4; ++op)
        if (m_ops[op]->isChecked())
            c.m_operator = op;
    FieldDef def;
    QString value = CleanConditionValue(m_value->currentText());
    // The value is brought into the variable's form for the condition and its row. The box itself
    // keeps what was typed, so the text does not change under the cursor.
    if (FieldDefOf(c.m_fieldId, def))
        value = CleanConditionValue(def.NormalizeText(value));
    c.m_value = value;
    RewriteLine(index);
}

void CLogicalActivationDlg::DeleteSelected()
{
    const int index = SelectedIndex();
    if (index < 0)
        return;
    m_conditions.removeAt(index);
    {
        // Condition and row are out of step between the two removals, so the selection signal must
        // not reach UpdateEditControls here.
        const QSignalBlocker block(m_list);
        // Taking an item out of the tree hands it to the caller, who has to delete it.
        delete m_list->takeTopLevelItem(index);
    }
    if (index == 0 && !m_conditions.isEmpty()) {
        // The new first line has no join; it shows the stored name.
        const ActivationCondition &c = m_conditions.GetAt(0);
        m_list->topLevelItem(0)->setText(
            0, ConditionLineText(QStringLiteral("[%1]").arg(c.m_name), c.m_operator, c.m_value));
    }
    FitLines(nullptr);
    UpdateEditControls();
}

void CLogicalActivationDlg::DeleteAll(bool ask)
{
    // With ask false the list is emptied without a question.
    if (ask && !m_ask(UiString(IDS_DELETE_ALL_QUESTION)))
        return;
    m_conditions.clear();
    {
        const QSignalBlocker block(m_list);
        m_list->clear();
    }
    FitLines(nullptr);
    UpdateEditControls();
}

void CLogicalActivationDlg::OnAddVariables()
{
    QList<CheckListItem> items;
    for (int id : std::as_const(m_fieldIds)) {
        FieldDef def;
        CheckListItem item;
        item.id = id;
        // A variable that can no longer be read is still offered, with a question mark for its
        // name; AddCondition refuses it if it is chosen.
        item.name = FieldDefOf(id, def) ? def.m_name : QStringLiteral("?");
        items.append(item);
    }
    bool perValue = false;
    // A cancelled choice adds nothing.
    if (!m_chooseVariables || !m_chooseVariables(items, perValue))
        return;
    for (const CheckListItem &item : std::as_const(items)) {
        if (!item.ticked)
            continue;
        ActivationCondition c;
        c.m_fieldId = item.id;
        if (perValue) {
            // A variable with three values gives three conditions, and one without values gives
            // none.
            for (const QString &value : ValuesOf(item.id)) {
                c.m_value = value;
                AddCondition(c);
            }
        } else {
            // Without the option there is one condition for each ticked variable, and the user
            // fills in the value afterwards.
            AddCondition(c);
        }
    }
}

// Reads and checks a file before touching the list, so each failure reports its reason, returns
// false and leaves the present conditions in place.
bool CLogicalActivationDlg::LoadFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        m_tell(UiFormat(UiString(IDS_READ_FAILED), {path, file.errorString()}));
        return false;
    }
    // Read one byte past the limit so that an oversized file is told apart.
    const QByteArray bytes = file.read(MAX_CONDITION_FILE_BYTES + 1);
    QString text;
    // Reading can fail even after the file was opened, so the error is tested before the bytes are
    // interpreted.
    if (file.error() != QFileDevice::NoError) {
        m_tell(UiFormat(UiString(IDS_READ_FAILED), {path, file.errorString()}));
        return false;
    }
    if (!ConditionTextFromFileBytes(bytes, text)) {
        m_tell(UiFormat(UiString(IDS_NOT_A_CONDITION_FILE), {path}));
        return false;
    }
    // From here on the file's conditions replace the old ones; they are not added to them.
    LoadConditionText(text);
    // The folder is kept with a slash at its end: /data/a.loa leaves /data/ for the next prompt.
    m_defaultPath = QFileInfo(path).absolutePath() + QLatin1Char('/');
    return true;
}

bool CLogicalActivationDlg::SaveFile(const QString &path)
{
    QString error;
    // The file gets the stored form of the conditions, with dates independent of the user's
    // settings, not the text shown in the list.
    if (!WriteFileReplacing(path, ConditionFileBytes(StoredConditionText()), &error)) {
        m_tell(UiFormat(UiString(IDS_WRITE_FAILED), {path, error}));
        return false;
    }
    // The folder is remembered after a successful write only; a failed one returns above.
    m_defaultPath = QFileInfo(path).absolutePath() + QLatin1Char('/');
    return true;
}

void CLogicalActivationDlg::OnLoadFile()
{
    // An empty path means that the user cancelled, or that no prompt function is set.
    const QString path = m_promptFile ? m_promptFile(false) : QString();
    if (!path.isEmpty())
        LoadFile(path);
}

void CLogicalActivationDlg::OnSaveFile()
{
    // The test is repeated here because the method can be called without the button, which is
    // disabled for an empty list.
    if (m_conditions.isEmpty())
        return;
    const QString path = m_promptFile ? m_promptFile(true) : QString();
    if (!path.isEmpty())
        SaveFile(path);
}

void CLogicalActivationDlg::SaveProfile()
{
    CProfile &profile = Profile();
    // Position, conditions and folder are written together under the section of the current mode.
    profile.WriteString(Section(), QLatin1String(KEY_WINDOW_POS), DialogPlacementText(geometry()));
    profile.WriteString(Section(), QLatin1String(KEY_DATA), StoredConditionText());
    profile.WriteString(Section(), QLatin1String(KEY_DEFAULT_PATH), m_defaultPath);
}

QString CLogicalActivationDlg::StoredConditionText() const
{
    // Dates are written in the one stored form, so that a file or profile
    // reads the same under any settings.
    CConditionArray stored = m_conditions;
    // The loop changes a copy, so the conditions in the dialog keep the form the user sees. A date
    // that cannot be read is written as it stands.
    for (ActivationCondition &c : stored) {
        FieldDef def;
        QDateTime dateTime;
        if (FieldDefOf(c.m_fieldId, def) && def.m_type == FIELD_TYPE_DATE &&
            ReadDateText(c.m_value, &dateTime))
            c.m_value = StoredDateText(dateTime);
    }
    return ConditionsToText(stored);
}

// Collects the rows of date conditions whose value cannot be read as a date, worded as in the list
// so that the user can find them. Variables of other types are passed over.
QStringList CLogicalActivationDlg::ConditionsWithoutDate() const
{
    QStringList lines;
    for (int i = 0; i < m_conditions.GetSize(); ++i) {
        FieldDef def;
        if (FieldDefOf(m_conditions.GetAt(i).m_fieldId, def) && def.m_type == FIELD_TYPE_DATE &&
            !ReadDateText(m_conditions.GetAt(i).m_value, nullptr))
            lines << LineOf(i);
    }
    return lines;
}

void CLogicalActivationDlg::accept()
{
    // An empty list would leave the texts' activation to chance.
    if (m_conditions.isEmpty())
        return;
    // A date condition that names no date would compare with nothing: it is
    // named, and the list stays open to be mended.
    const QStringList noDate = ConditionsWithoutDate();
    if (!noDate.isEmpty()) {
        // The message gets the lines concerned, one below the other, and today's date as a second
        // text.
        m_tell(UiFormat(UiString(IDS_CONDITIONS_WITHOUT_DATE),
                        {noDate.join(QLatin1Char('\n')), LocaleDateText(QDateTime::currentDateTime())}));
        // Returning without the base call means done is not reached, so the dialog stays open and
        // nothing is saved yet.
        return;
    }
    CLocalizedDialog::accept();
}

void CLogicalActivationDlg::done(int result)
{
    // OK and Cancel alike keep the list for the next opening.
    SaveProfile();
    CLocalizedDialog::done(result);
}

bool CLogicalActivationDlg::eventFilter(QObject *watched, QEvent *event)
{
    // The viewport also changes size when a scroll bar comes or goes, so the column is fitted here
    // and not on window changes alone.
    if (watched == m_list->viewport() && event->type() == QEvent::Resize)
        FitColumn();
    // The key is taken from the list alone; in the value box Delete still edits the text.
    if (watched == m_list && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent *>(event)->key() == Qt::Key_Delete) {
        DeleteSelected();
        // Returning true ends the handling, so the list does not see the key as well.
        return true;
    }
    return CLocalizedDialog::eventFilter(watched, event);
}
