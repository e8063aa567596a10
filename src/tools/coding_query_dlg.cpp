/*
 * Runs a modeless window for composing a coding query on a working copy of the document's options.
 * The constructor copies the options and builds the controls for all ten modes, and OnInitDialog
 * fills them; UpdateModeControls then shows the ones the chosen mode needs. An edit passes through
 * OnEdit, which writes the controls into the copy and renews the heading and the count. m_updating
 * holds back the edit handling while code sets the controls. Only OnOk copies the query back to
 * the document, and only after a change; done saves the window position on the way out.
 */
#include "tools/coding_query_dlg.h"

#include "data/coding_fields.h"
#include "data/pane_records.h"
#include "data/row_cursor.h"
#include "data/topic_ids.h"
#include "data/topic_store.h"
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

#include <QApplication>
#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QRadioButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace
{

constexpr int IDS_COUNT = 1003;
constexpr int IDS_CODES = 1043;
constexpr int IDS_SOURCE = 1040;
constexpr int IDS_MIN_CODES = 57860;
constexpr int IDS_DISTANCE = 57832;
constexpr int IDS_PARAGRAPHS = 57833;
constexpr int IDS_EMPTY_QUICK_CODES = 57744;
constexpr int IDS_OK = 57345;
constexpr int IDS_CANCEL = 57346;
constexpr int IDS_TAKE_ACTIVATED = 118709;
constexpr int IDS_REMOVE = 118710;
constexpr int IDS_CHOOSE_CODE = 118711;
constexpr int IDS_SUBCODES = 118712;
constexpr int IDS_OUTPUT_B = 118717;
constexpr int IDS_OUTPUT_A = 118718;
constexpr int IDS_OUTPUT_BOTH = 118719;
constexpr int ICON_QUERY = 7;
// The heading label of a mode has the control id 1153 plus the mode, so mode 4 has 1157.
constexpr int FIRST_MODE_STATIC = 1153;
// SavePlacement and LoadPlacement must use the same section and key, or the window would not find
// its old place.
const char *const SECTION = "TextRetrievalDialog";
const char *const KEY_WINDOW_POS = "WindowPos";
const QColor BUTTON_MASK(0, 255, 255);

} // namespace

const QList<int> &QueryModeOrder()
{
    // Mode numbers in the order the combo box lists them: mode 4 stands third. A position in the
    // box is therefore not a mode number.
    static const QList<int> order = {0, 1, 4, 2, 3, 5, 6, 7, 8, 9};
    return order;
}

int QueryModeNameId(int mode)
{
    static const int ids[10] = {57791, 57792, 57794, 57795, 57803,
                                57804, 57805, 57806, 57807, 57808};
    // Modes outside 0 to 9 give 0 instead of reading past the table.
    return mode >= 0 && mode < 10 ? ids[mode] : 0;
}

int QueryNumberFromText(int mode, const QString &text)
{
    const int value = ParseLeadingInt(text.trimmed());
    // Mode 4 needs at least 2, so a typed 1 counts as 2; the other modes take 0 as their lowest.
    // There is no upper limit here, so a typed 20000 stays.
    if (mode == 4)
        return value < 2 ? 2 : value;
    return value < 0 ? 0 : value;
}

void CopyQueryValues(CProjectOptions &target, const CProjectOptions &source)
{
    // Copies the query fields one by one and leaves the rest of the target alone, such as its
    // topic store pointer. A new query field must be added here too, or OK would not carry it to
    // the document.
    target.m_nMode = source.m_nMode;
    target.m_codeIds = source.m_codeIds;
    target.m_bIncludeSubcodes = source.m_bIncludeSubcodes;
    target.m_nMinCodes = source.m_nMinCodes;
    target.m_nAloneCode = source.m_nAloneCode;
    target.m_nInsideCode = source.m_nInsideCode;
    target.m_nInsideOutput = source.m_nInsideOutput;
    target.m_nWithoutCode = source.m_nWithoutCode;
    target.m_nWithoutOutput = source.m_nWithoutOutput;
    target.m_nFollowCode = source.m_nFollowCode;
    target.m_nFollowDistance = source.m_nFollowDistance;
    target.m_nFollowOutput = source.m_nFollowOutput;
    target.m_nNearCode = source.m_nNearCode;
    target.m_nNearDistance = source.m_nNearDistance;
    target.m_nNearOutput = source.m_nNearOutput;
}

CCodingQueryDlg::CCodingQueryDlg(QWidget *parent, CProjectOptions *documentOptions,
                                 const QList<QPixmap> *icons, CProfile *profile)
    : CLocalizedDialog(TEMPLATE_ID, parent), m_pDocumentOptions(documentOptions),
      m_icons(icons), m_pProfile(profile)
{
    // The window deletes itself once closed, so code that runs afterwards must not hold on to this
    // object.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setModal(false);
    // Only the first line of the string is used, without its & marks and its dots: "&Find..."
    // would become "Find".
    setWindowTitle(UiString(20101).section(QLatin1Char('\n'), 0, 0).remove(QLatin1Char('&'))
                       .remove(QStringLiteral("...")));
    // Without document options the dialog works on m_options as constructed, and OnOk has nowhere
    // to write.
    if (m_pDocumentOptions)
        m_options.CopyFrom(*m_pDocumentOptions);

    m_mode = new CFlatComboBox(Qt::white, this);
    SetControlId(m_mode, IDC_MODE);
    m_list = new COwnerDrawListCtrl(this);
    SetControlId(m_list, IDC_CODES);
    m_list->setRootIsDecorated(false);
    m_list->setHeaderHidden(true);
    m_list->setColumnCount(1);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    auto button = [this](int id, int textId) {
        auto *b = new CFlatIconButton(this);
        SetControlId(b, id);
        b->setText(UiString(textId));
        b->SetToolTipText(UiString(textId));
        return b;
    };
    m_takeActivated = button(IDC_TAKE_ACTIVATED, IDS_TAKE_ACTIVATED);
    m_remove = button(IDC_REMOVE, IDS_REMOVE);
    m_chooseCode = button(IDC_CHOOSE_CODE, IDS_CHOOSE_CODE);
    m_subcodes = button(IDC_SUBCODES, IDS_SUBCODES);
    m_ok = button(1, IDS_OK);
    m_cancel = button(2, IDS_CANCEL);
    m_codeName = new QLabel(this);
    SetControlId(m_codeName, IDC_CODE_NAME);
    m_codeName->setFrameShape(QFrame::Panel);
    m_codeName->setFrameShadow(QFrame::Sunken);
    m_number = new QLineEdit(this);
    SetControlId(m_number, IDC_NUMBER);
    // The filter sees the box lose focus; that is when a typed number is taken over, not at each
    // key.
    m_number->installEventFilter(this);
    m_numberUp = new QToolButton(this);
    m_numberUp->setArrowType(Qt::UpArrow);
    m_numberDown = new QToolButton(this);
    m_numberDown->setArrowType(Qt::DownArrow);
    m_numberLabel = new QLabel(this);
    SetControlId(m_numberLabel, IDC_NUMBER_LABEL);
    // The index of a radio is the output value it stands for: 0 for the first, 1 for the second, 2
    // for the third.
    const int optionIds[3] = {IDC_OPTION_0, IDC_OPTION_1, IDC_OPTION_2};
    const int optionTexts[3] = {IDS_OUTPUT_B, IDS_OUTPUT_A, IDS_OUTPUT_BOTH};
    for (int i = 0; i < 3; ++i) {
        m_options3[i] = new QRadioButton(UiString(optionTexts[i]), this);
        SetControlId(m_options3[i], optionIds[i]);
    }
    m_count = new QLabel(this);
    SetControlId(m_count, IDC_COUNT);
    m_count->setFrameShape(QFrame::Panel);
    m_hint = new QLabel(this);
    SetControlId(m_hint, IDC_HINT);
    m_hint->setWordWrap(true);
    m_labelA = new QLabel(this);
    m_labelB = new QLabel(this);
    m_labelC = new QLabel(this);
    SetControlId(m_labelA, IDC_LABEL_A);
    SetControlId(m_labelB, IDC_LABEL_B);
    SetControlId(m_labelC, IDC_LABEL_C);
    // One label for each mode, added in order so that the index in m_modeStatics equals the mode;
    // UpdateModeControls and RefreshModeHeading rely on this.
    for (int mode = 0; mode < 10; ++mode) {
        auto *label = new QLabel(this);
        SetControlId(label, FIRST_MODE_STATIC + mode);
        QString text;
        m_options.Describe(text, true, mode);
        label->setText(text);
        label->setWordWrap(true);
        m_modeStatics.append(label);
    }

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_mode);
    for (QLabel *label : std::as_const(m_modeStatics))
        layout->addWidget(label);
    layout->addWidget(m_labelA);
    auto *listRow = new QHBoxLayout;
    listRow->addWidget(m_list, 1);
    auto *listButtons = new QVBoxLayout;
    listButtons->addWidget(m_takeActivated);
    listButtons->addWidget(m_remove);
    listButtons->addWidget(m_subcodes);
    listButtons->addStretch();
    listRow->addLayout(listButtons);
    layout->addLayout(listRow, 1);
    layout->addWidget(m_labelB);
    auto *codeRow = new QHBoxLayout;
    codeRow->addWidget(m_chooseCode);
    codeRow->addWidget(m_codeName, 1);
    layout->addLayout(codeRow);
    layout->addWidget(m_labelC);
    auto *numberRow = new QHBoxLayout;
    numberRow->addWidget(m_number);
    numberRow->addWidget(m_numberUp);
    numberRow->addWidget(m_numberDown);
    numberRow->addWidget(m_numberLabel, 1);
    layout->addLayout(numberRow);
    auto *optionRow = new QHBoxLayout;
    for (QRadioButton *radio : m_options3)
        optionRow->addWidget(radio);
    layout->addLayout(optionRow);
    layout->addWidget(m_hint);
    layout->addWidget(m_count);
    auto *bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(m_ok);
    bottom->addWidget(m_cancel);
    layout->addLayout(bottom);
    resize(400, 520);

    // Adding entries and setting the index can emit this signal too, so the flag keeps the filling
    // in OnInitDialog from counting as a change by the user.
    connect(m_mode, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (!m_updating)
            OnModeChosen(index);
    });
    // setChecked does not emit clicked, so setting the radios from UpdateModeControls does not
    // reach OnEdit.
    for (QRadioButton *radio : m_options3)
        connect(radio, &QRadioButton::clicked, this, [this] { OnEdit(); });
    auto step = [this](int delta) {
        // The arrows stay inside the range; a typed number beyond it stays.
        int value = ParseLeadingInt(m_number->text().trimmed()) + delta;
        // std::clamp needs a low end that is not above the high end, which the inner max assures.
        // In mode 4, where the low end is 2, Down at 2 gives 1 and is brought back to 2.
        value = std::clamp(value, m_rangeLow, std::max(m_rangeLow, m_rangeHigh));
        // setText also clears the modified mark, so a later loss of focus does not handle the same
        // number twice.
        m_number->setText(QString::number(value));
        OnEdit();
    };
    connect(m_numberUp, &QToolButton::clicked, this, [step] { step(1); });
    connect(m_numberDown, &QToolButton::clicked, this, [step] { step(-1); });
    connect(m_takeActivated, &QAbstractButton::clicked, this, [this] { OnTakeActivated(); });
    connect(m_remove, &QAbstractButton::clicked, this, [this] { OnRemoveSelected(); });
    connect(m_subcodes, &QAbstractButton::clicked, this, [this] { OnToggleSubcodes(); });
    connect(m_chooseCode, &QAbstractButton::clicked, this, [this] { OnChooseCode(); });
    connect(m_list, &QTreeWidget::itemSelectionChanged, this,
            [this] { m_remove->setEnabled(!m_list->selectedItems().isEmpty()); });
    connect(m_ok, &QAbstractButton::clicked, this, [this] { OnOk(); });
    connect(m_cancel, &QAbstractButton::clicked, this, [this] { OnCancel(); });

    // Messages and menus go through these two function members, which OnChooseCode checks before
    // calling. The menu function returns the number kept in the chosen action, or 0 when the menu
    // is dismissed.
    m_tell = [this](const QString &text) { QMessageBox::warning(this, windowTitle(), text); };
    m_execMenu = [](QMenu *menu, const QPoint &at) {
        QAction *chosen = menu->exec(at);
        return chosen ? chosen->data().toInt() : 0;
    };
}

CProfile &CCodingQueryDlg::Profile() const
{
    return m_pProfile ? *m_pProfile : AppProfile();
}

QLabel *CCodingQueryDlg::SlotLabel(int id) const
{
    switch (id) {
    case IDC_LABEL_A:
        return m_labelA;
    case IDC_LABEL_B:
        return m_labelB;
    case IDC_LABEL_C:
        return m_labelC;
    case IDC_NUMBER_LABEL:
        return m_numberLabel;
    default:
        return nullptr;
    }
}

CFlatIconButton *CCodingQueryDlg::Button(int id) const
{
    switch (id) {
    case IDC_TAKE_ACTIVATED:
        return m_takeActivated;
    case IDC_REMOVE:
        return m_remove;
    case IDC_CHOOSE_CODE:
        return m_chooseCode;
    case IDC_SUBCODES:
        return m_subcodes;
    case 1:
        return m_ok;
    case 2:
        return m_cancel;
    default:
        return nullptr;
    }
}

QWidget *CCodingQueryDlg::Control(int id) const
{
    return FindControl(this, id);
}

bool CCodingQueryDlg::OnInitDialog()
{
    CLocalizedDialog::OnInitDialog();
    if (g_guiFont)
        m_codeName->setFont(*g_guiFont);
    if (m_icons && ICON_QUERY < m_icons->size())
        setWindowIcon(QIcon(m_icons->at(ICON_QUERY)));
    m_chooseCode->m_giveFocusBack = true;

    m_updating = true;
    for (int mode : QueryModeOrder()) {
        QString name;
        m_options.Describe(name, false, mode);
        // The mode number travels as the item id, because position and mode differ: position 2
        // carries mode 4.
        m_mode->AddItem(-1, name, quint32(mode));
    }
    // The entry is found by its mode, not by its name: two names may share a
    // beginning.
    for (int i = 0; i < m_mode->count(); ++i)
        if (int(m_mode->GetItemId(i)) == m_options.m_nMode)
            m_mode->setCurrentIndex(i);
    m_updating = false;
    // This sets the flag itself and clears it near its end, so calling it inside the guarded part
    // above would lift the guard too early.
    UpdateModeControls();
    LoadPlacement();
    FillCodeList();
    m_remove->setEnabled(!m_list->selectedItems().isEmpty());
    m_subcodes->m_toggle = true;
    m_subcodes->m_giveFocusBack = true;
    m_subcodes->SetImageList(3080, BUTTON_MASK, 15);
    m_subcodes->SetChecked(m_options.m_bIncludeSubcodes);
    return true;
}

// Points into m_options at the code field of the current mode; null in modes 0 to 4, which have no
// single code to choose.
int *CCodingQueryDlg::ModeCodeField()
{
    switch (m_options.m_nMode) {
    case 5:
        return &m_options.m_nAloneCode;
    case 6:
        return &m_options.m_nInsideCode;
    case 7:
        return &m_options.m_nWithoutCode;
    case 8:
        return &m_options.m_nFollowCode;
    case 9:
        return &m_options.m_nNearCode;
    default:
        return nullptr;
    }
}

void CCodingQueryDlg::UpdateModeControls()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_updating = true;
    const int mode = m_options.m_nMode;
    for (QRadioButton *radio : m_options3) {
        // A checked radio in an exclusive group cannot simply be unchecked, so the exclusivity is
        // lifted while it is cleared. Otherwise the output choice of the former mode would stay.
        radio->setAutoExclusive(false);
        radio->setChecked(false);
        radio->setAutoExclusive(true);
    }
    for (int i = 0; i < m_modeStatics.size(); ++i)
        m_modeStatics[i]->setVisible(i == mode);

    // The groups add up by mode: 0 shows none of them, 2 only the list, 4 the list and the number,
    // 7 the list and the code, 8 all four.
    const bool list = mode >= 1;
    const bool code = mode >= 5;
    const bool number = mode == 4 || mode == 8 || mode == 9;
    const bool option = mode == 6 || mode == 8 || mode == 9;
    for (QWidget *w : {static_cast<QWidget *>(m_list), static_cast<QWidget *>(m_takeActivated),
                       static_cast<QWidget *>(m_remove)})
        w->setVisible(list);
    m_chooseCode->setVisible(code);
    m_codeName->setVisible(code);
    for (QWidget *w : {static_cast<QWidget *>(m_number), static_cast<QWidget *>(m_numberUp),
                       static_cast<QWidget *>(m_numberDown), static_cast<QWidget *>(m_numberLabel)})
        w->setVisible(number);
    for (QRadioButton *radio : m_options3)
        radio->setVisible(option);

    m_labelA->setText(list ? QStringLiteral("A: ") + UiString(IDS_CODES) : QStringLiteral("A:"));
    m_labelB->setText(code ? QStringLiteral("B: ") + UiString(IDS_SOURCE) : QStringLiteral("B:"));
    if (mode == 4) {
        m_labelC->setText(QStringLiteral("C: ") + UiString(IDS_MIN_CODES));
        m_numberLabel->setText(UiString(IDS_CODES));
        m_number->setText(QString::number(m_options.m_nMinCodes));
        m_rangeLow = 2;
    } else if (mode == 8 || mode == 9) {
        m_labelC->setText(QStringLiteral("C: ") + UiString(IDS_DISTANCE));
        m_numberLabel->setText(UiString(IDS_PARAGRAPHS));
        m_number->setText(QString::number(mode == 8 ? m_options.m_nFollowDistance
                                                    : m_options.m_nNearDistance));
        m_rangeLow = 0;
    } else {
        m_labelC->setText(QStringLiteral("C:"));
    }
    m_rangeHigh = 10000;
    if (option) {
        const int value = mode == 6   ? m_options.m_nInsideOutput
                          : mode == 8 ? m_options.m_nFollowOutput
                                      : m_options.m_nNearOutput;
        // Values other than 0 and 1 select the third radio, which OptionFromRadios reads back as
        // 2.
        m_options3[value == 0 ? 0 : value == 1 ? 1 : 2]->setChecked(true);
    }
    if (int *field = ModeCodeField()) {
        // The stored id is kept even when no name is found and the label shows a question mark, so
        // a later edit writes the same id back instead of clearing it.
        m_nChosenCode = *field;
        const QString name = *field != 0 ? GetCodeName(*field) : QString();
        m_codeName->setText(name.isEmpty() ? QStringLiteral("?") : name);
    }
    QString hint;
    m_options.GetModeHint(hint, -1);
    m_hint->setText(hint);
    RefreshModeHeading();
    m_updating = false;
    QApplication::restoreOverrideCursor();
    // Comes last, when the flag is down and the wait cursor is gone, and counts with the mode just
    // shown.
    RefreshCount();
}

int CCodingQueryDlg::OptionFromRadios() const
{
    if (m_options3[0]->isChecked())
        return 0;
    if (m_options3[1]->isChecked())
        return 1;
    return 2;
}

void CCodingQueryDlg::ApplyControls()
{
    // Writes only the fields of the current mode, so values entered for other modes are still
    // there after switching back. Modes 0 to 3 have nothing to read here; the code list is changed
    // directly in m_codeIds.
    switch (m_options.m_nMode) {
    case 4:
        m_options.m_nMinCodes = QueryNumberFromText(4, m_number->text());
        break;
    case 5:
        m_options.m_nAloneCode = m_nChosenCode;
        break;
    case 6:
        m_options.m_nInsideCode = m_nChosenCode;
        m_options.m_nInsideOutput = OptionFromRadios();
        break;
    case 7:
        m_options.m_nWithoutCode = m_nChosenCode;
        break;
    case 8:
        m_options.m_nFollowDistance = QueryNumberFromText(8, m_number->text());
        m_options.m_nFollowCode = m_nChosenCode;
        m_options.m_nFollowOutput = OptionFromRadios();
        break;
    case 9:
        m_options.m_nNearDistance = QueryNumberFromText(9, m_number->text());
        m_options.m_nNearCode = m_nChosenCode;
        m_options.m_nNearOutput = OptionFromRadios();
        break;
    default:
        break;
    }
}

void CCodingQueryDlg::RefreshCount()
{
    // Without a counting function the count is 0. The function gets the working copy, so the
    // number follows edits that the document does not have yet.
    const int count = m_countRetrieval ? m_countRetrieval(m_options) : 0;
    m_nLastCount = count;
    QString text = UiString(IDS_COUNT);
    text.replace(QStringLiteral("%d"), QString::number(count));
    m_count->setText(text);
}

QString CCodingQueryDlg::GetCodeName(int codeId) const
{
    ObjectInfoRequest request;
    request.SetSender(const_cast<CCodingQueryDlg *>(this), TEMPLATE_ID);
    request.topic = TOPIC_CODEWORDS;
    request.id = codeId;
    request.bits = OIR_FULL_NAME;
    request.read = true;
    // An empty name stands for a request that failed or that nobody answered; the callers show a
    // question mark for it.
    if (!SendPaneRequest(this, request) || !request.answered)
        return QString();
    return request.name;
}

void CCodingQueryDlg::FillCodeList()
{
    // Appends to the list without clearing it, so OnTakeActivated empties the list first.
    CTopicStore *store = m_options.m_pTopicStore;
    for (quint32 id : std::as_const(m_options.m_codeIds)) {
        QString text;
        // A listed code that is gone stays in the query but is not shown.
        if (!store || !store->AppendRowText(TOPIC_CODEWORDS, int(id), true, text))
            continue;
        auto *item = new QTreeWidgetItem(m_list);
        item->setText(0, text);
        item->setData(0, Qt::UserRole, int(id));
    }
}

void CCodingQueryDlg::CollectActivatedCodes()
{
    // Cleared before anything can fail: without a store or a key list the query ends up with no
    // codes, not with the old ones.
    m_options.m_codeIds.clear();
    CTopicStore *store = m_options.m_pTopicStore;
    CIdArray keys;
    if (!store || !store->ListKeys(TOPIC_CODEWORDS, keys))
        return;
    RowCursor row;
    // A code is taken when its row can be read and its state has the active bit; other bits in the
    // state do not matter.
    for (int id : std::as_const(keys))
        if (store->ReadRow(TOPIC_CODEWORDS, id, row, false) &&
            (row.GetInt(CodeField::STATE) & ROW_STATE_ACTIVE))
            m_options.m_codeIds.append(quint32(id));
}

void CCodingQueryDlg::OnModeChosen(int comboIndex)
{
    if (comboIndex < 0)
        return;
    m_options.m_nMode = int(m_mode->GetItemId(comboIndex));
    m_bChanged = true;
    // ApplyControls must not run before this: the controls still hold the old mode's values, which
    // would be written into the new mode's fields.
    UpdateModeControls();
}

void CCodingQueryDlg::OnEdit()
{
    if (m_updating)
        return;
    m_bChanged = true;
    // The copy must be brought up to date first, because the heading and the count are both made
    // from it.
    ApplyControls();
    RefreshModeHeading();
    RefreshCount();
}

void CCodingQueryDlg::RefreshModeHeading()
{
    // The heading names the values chosen so far: the code, the number.
    const int mode = m_options.m_nMode;
    if (mode < 0 || mode >= m_modeStatics.size())
        return;
    QString text;
    m_options.Describe(text, true, mode);
    m_modeStatics[mode]->setText(text);
}

void CCodingQueryDlg::OnTakeActivated()
{
    // repaint draws the button at once instead of waiting until the work below is done.
    m_takeActivated->repaint();
    m_list->clear();
    CollectActivatedCodes();
    FillCodeList();
    OnEdit();
}

void CCodingQueryDlg::OnRemoveSelected()
{
    m_remove->repaint();
    m_list->setFocus();
    for (;;) {
        // The selection is asked for anew in each round, since deleting an item leaves a dead
        // pointer in the earlier list.
        const QList<QTreeWidgetItem *> selected = m_list->selectedItems();
        if (selected.isEmpty())
            break;
        // The topmost selected item goes first, whatever order the selection comes in: rows 5, 2
        // and 4 are removed as 2, 4, 5.
        QTreeWidgetItem *first = selected.first();
        for (QTreeWidgetItem *item : selected)
            if (m_list->indexOfTopLevelItem(item) < m_list->indexOfTopLevelItem(first))
                first = item;
        m_options.m_codeIds.removeOne(quint32(first->data(0, Qt::UserRole).toInt()));
        // Deleting the item also takes it out of the tree and the selection, which is what brings
        // the loop to its end.
        delete first;
    }
    OnEdit();
}

void CCodingQueryDlg::OnToggleSubcodes()
{
    // The flag in the copy decides and the button is set from it, so the two cannot drift apart.
    m_options.m_bIncludeSubcodes = !m_options.m_bIncludeSubcodes;
    m_subcodes->SetChecked(m_options.m_bIncludeSubcodes);
    OnEdit();
}

void CCodingQueryDlg::OnChooseCode()
{
    m_chooseCode->repaint();
    QList<int> ids;
    QStringList texts;
    if (m_quickCodes)
        m_quickCodes(ids, texts);
    // An empty list, or no function to supply one, gives a message instead of an empty menu.
    if (ids.isEmpty()) {
        if (m_tell)
            m_tell(UiString(IDS_EMPTY_QUICK_CODES));
        return;
    }
    QMenu menu(this);
    for (int i = 0; i < ids.size(); ++i) {
        QAction *action = menu.addAction(i < texts.size() ? texts[i] : QString());
        action->setData(CODE_COMMAND_BASE + ids[i]);
    }
    const int command =
        m_execMenu ? m_execMenu(&menu, m_chooseCode->mapToGlobal(m_chooseCode->rect().bottomLeft()))
                   : 0;
    // A dismissed menu ends here, as does an entry for id 0; the code chosen before stays as it
    // was.
    if (command <= CODE_COMMAND_BASE)
        return;
    const QString name = GetCodeName(command - CODE_COMMAND_BASE);
    // A code that cannot be named becomes 0 here, unlike in UpdateModeControls, which keeps the
    // id.
    m_nChosenCode = name.isEmpty() ? 0 : command - CODE_COMMAND_BASE;
    m_codeName->setText(name.isEmpty() ? QStringLiteral("?") : name);
    m_codeName->repaint();
    OnEdit();
}

void CCodingQueryDlg::OnOk()
{
    // The number typed last counts even when the focus never left the box.
    if (m_number->isVisible() && m_number->isModified()) {
        // Clearing the mark first keeps the loss of focus at closing from handling the same number
        // again.
        m_number->setModified(false);
        OnEdit();
    }
    if (m_bChanged && m_pDocumentOptions) {
        CopyQueryValues(*m_pDocumentOptions, m_options);
        if (m_queryApplied) {
            // The function is copied and the timer hangs on qApp, because this window may be gone
            // when the call comes. The call waits for the event loop, so the closing below goes
            // first.
            auto applied = m_queryApplied;
            QTimer::singleShot(0, qApp, [applied] { applied(); });
        }
    }
    accept();
}

void CCodingQueryDlg::OnCancel()
{
    reject();
}

void CCodingQueryDlg::done(int result)
{
    // OK, Cancel, Esc and the close box all end here; the working copy goes
    // with the window.
    SavePlacement();
    // Must follow SavePlacement: the base class hides the window, and a hidden window saves no
    // position.
    CLocalizedDialog::done(result);
}

bool CCodingQueryDlg::eventFilter(QObject *watched, QEvent *event)
{
    // Only typing sets the modified mark, so merely passing through the box does not count as a
    // change.
    if (watched == m_number && event->type() == QEvent::FocusOut && m_number->isModified()) {
        m_number->setModified(false);
        OnEdit();
    }
    return CLocalizedDialog::eventFilter(watched, event);
}

void CCodingQueryDlg::SavePlacement()
{
    // A window that is not on screen leaves the kept position untouched.
    if (!isVisible())
        return;
    Profile().WriteString(QLatin1String(SECTION), QLatin1String(KEY_WINDOW_POS),
                          DialogPlacementText(geometry()));
}

void CCodingQueryDlg::LoadPlacement()
{
    QRect rect;
    // When the kept text gives no usable rectangle, the size set in the constructor stays.
    if (KeptDialogRect(Profile().GetString(QLatin1String(SECTION), QLatin1String(KEY_WINDOW_POS)),
                       rect))
        setGeometry(rect);
}
