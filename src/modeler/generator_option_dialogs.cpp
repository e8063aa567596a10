/*
 * Builds the option dialogs of the model kinds, fills them from a ModelGeneratorOptions and reads
 * them back. The constructor creates the controls a kind needs and records them in member lists;
 * OnInitDialog and accept both walk those lists, so a control added through the helpers is loaded
 * and stored without further code. RunGeneratorOptionsDialog drives the cycle on a copy of the
 * options, which reaches the caller only after OK. Order choice and weight window are handled
 * apart, since they depend on the kind.
 */
#include "modeler/generator_option_dialogs.h"

#include "modeler/generator_options.h"
#include "ui/control_id.h"
#include "ui/flat_combo_box.h"
#include "ui/flat_icon_button.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <memory>

namespace
{
// Strings of the option dialogs.
enum {
    STR_CHECK_MEMOS = 139100,
    STR_CHECK_ACTIVE_CODES = 139101,
    STR_CHECK_SEGMENTS = 139102,
    STR_CHECK_PARENTS = 139103,
    STR_CHECK_ACTIVE_TEXTS = 139104,
    STR_LIST_MEMOS = 139105,
    STR_LIST_CODES = 139106,
    STR_LIST_SEGMENTS = 139107,
    STR_LIST_DEPTH = 139108,
    STR_LIST_LEAST = 139109,
    STR_WEIGHT_FROM = 139110,
    STR_WEIGHT_TO = 139111,
    STR_ORDER_WEIGHT = 139112,
    STR_ORDER_LENGTH = 139113,
    STR_ORDER_NONE = 139114,
    STR_ORDER_NEWEST = 139115,
    STR_CHECK_ACTIVE_SUBCODES = 139116,
    STR_CHECK_OWN_MEMOS = 139117,
    STR_CAPTION_FIRST = 139120, // + kind
    STR_OK = 57345,
    STR_CANCEL = 57346,
};

// Yields a marker holding the id, such as @STR139100, not the wording itself.
QString Str(int id)
{
    return QStringLiteral("@STR%1").arg(id);
}
} // namespace

// Only creates controls. Their values wait for OnInitDialog, because m_options is assigned after
// construction.
CGeneratorOptionsDlg::CGeneratorOptionsDlg(int kind, int templateId, QWidget *parent)
    : CLocalizedDialog(templateId, parent), m_nKind(kind)
{
    setWindowTitle(Str(STR_CAPTION_FIRST + kind));
    auto *layout = new QVBoxLayout(this);
    auto *grid = new QGridLayout;
    layout->addLayout(grid);
    setLayout(layout);

    using O = ModelGeneratorOptions;
    // The order of the calls is the order of the controls from top to bottom. Control ids are
    // reused between kinds with another meaning: 1183 is the parent codes box for one case but the
    // activated texts box for one code. An id must therefore be read together with the kind.
    switch (kind) {
    case MODEL_KIND_ONE_CASE:
        AddCheck(1180, STR_CHECK_MEMOS, &O::m_bMemos);
        AddList(GEN_LIST_MEMOS, STR_LIST_MEMOS);
        AddList(GEN_LIST_CODES, STR_LIST_CODES);
        AddCheck(1181, STR_CHECK_ACTIVE_CODES, &O::m_bActivatedCodesOnly);
        AddCheck(1183, STR_CHECK_PARENTS, &O::m_bParentCodes);
        AddCheck(1182, STR_CHECK_SEGMENTS, &O::m_bSegments);
        AddList(GEN_LIST_SEGMENTS, STR_LIST_SEGMENTS);
        AddRadios({STR_ORDER_WEIGHT, STR_ORDER_LENGTH, STR_ORDER_NONE});
        break;
    case MODEL_KIND_ONE_CODE:
        AddCheck(1180, STR_CHECK_MEMOS, &O::m_bMemos);
        AddList(GEN_LIST_MEMOS, STR_LIST_MEMOS);
        AddCheck(1182, STR_CHECK_SEGMENTS, &O::m_bSegments);
        AddList(GEN_LIST_SEGMENTS, STR_LIST_SEGMENTS);
        AddCheck(1183, STR_CHECK_ACTIVE_TEXTS, &O::m_bActivatedTextsOnly);
        AddRadios({STR_ORDER_WEIGHT, STR_ORDER_LENGTH, STR_ORDER_NONE});
        break;
    case MODEL_KIND_CODE_THEORY:
        // The codes list serves as the depth choice here, which is why the list helpers are given
        // the kind as well as the id.
        AddList(GEN_LIST_CODES, STR_LIST_DEPTH);
        AddCheck(1181, STR_CHECK_ACTIVE_CODES, &O::m_bActivatedCodesOnly);
        AddCheck(1180, STR_CHECK_OWN_MEMOS, &O::m_bMemos);
        AddList(GEN_LIST_MEMOS, STR_LIST_MEMOS);
        // The first choice differs from the other kinds, and the index chosen is stored as the
        // memo order instead of the segment order.
        AddRadios({STR_ORDER_NEWEST, STR_ORDER_LENGTH, STR_ORDER_NONE});
        break;
    case MODEL_KIND_CODE_COOCCURRENCE: {
        AddList(GEN_LIST_CODES, STR_LIST_DEPTH);
        AddCheck(1181, STR_CHECK_ACTIVE_SUBCODES, &O::m_bActivatedCodesOnly);
        // The memos list holds the least value for this kind, not a memo limit.
        AddList(GEN_LIST_MEMOS, STR_LIST_LEAST);
        auto *row = new QHBoxLayout;
        auto *from = new QLabel(Str(STR_WEIGHT_FROM), this);
        auto *to = new QLabel(Str(STR_WEIGHT_TO), this);
        // Created for this kind alone. In the other dialogs both pointers stay null, and
        // OnInitDialog and accept test for that.
        m_weightFrom = new QSpinBox(this);
        m_weightTo = new QSpinBox(this);
        for (QSpinBox *box : {m_weightFrom, m_weightTo})
            box->setRange(0, 100);
        SetControlId(from, 1112);
        SetControlId(to, 1113);
        SetControlId(m_weightFrom, 1111);
        SetControlId(m_weightTo, 1114);
        row->addWidget(from);
        row->addWidget(m_weightFrom);
        row->addWidget(to);
        row->addWidget(m_weightTo);
        layout->addLayout(row);
        break;
    }
    case MODEL_KIND_CODE_SUBCODE:
        AddCheck(1181, STR_CHECK_ACTIVE_CODES, &O::m_bActivatedCodesOnly);
        AddList(GEN_LIST_CODES, STR_LIST_CODES);
        AddCheck(1182, STR_CHECK_SEGMENTS, &O::m_bSegments);
        AddList(GEN_LIST_SEGMENTS, STR_LIST_SEGMENTS);
        AddCheck(1183, STR_CHECK_ACTIVE_TEXTS, &O::m_bActivatedTextsOnly);
        AddRadios({STR_ORDER_WEIGHT, STR_ORDER_LENGTH, STR_ORDER_NONE});
        break;
    default: break;
    }

    auto *buttons = new QHBoxLayout;
    m_ok = new CFlatIconButton(this);
    m_ok->setText(Str(STR_OK));
    m_cancel = new CFlatIconButton(this);
    m_cancel->setText(Str(STR_CANCEL));
    SetControlId(m_ok, 1);
    SetControlId(m_cancel, 2);
    buttons->addStretch();
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);
    layout->addLayout(buttons);
    // OK runs the override that stores the controls in m_options; Cancel goes straight to QDialog
    // and stores nothing.
    connect(m_ok, &QAbstractButton::clicked, this, &CGeneratorOptionsDlg::accept);
    connect(m_cancel, &QAbstractButton::clicked, this, &QDialog::reject);
}

// The entries are added later by OnInitDialog. The label's id is derived from the list's, so list
// 5 would have label 2005. The unchecked cast relies on the constructor having installed a
// QVBoxLayout before the first call.
void CGeneratorOptionsDlg::AddList(int id, int labelString)
{
    auto *row = new QHBoxLayout;
    auto *label = new QLabel(Str(labelString), this);
    auto *list = new CFlatComboBox(Qt::white, this);
    SetControlId(list, id);
    SetControlId(label, 2000 + id);
    row->addWidget(label);
    row->addWidget(list);
    static_cast<QVBoxLayout *>(layout())->addLayout(row);
    m_lists << list;
}

// Keeps the box together with a pointer to the option member it edits, so loading and storing need
// no switch over ids.
void CGeneratorOptionsDlg::AddCheck(int id, int textString, bool ModelGeneratorOptions::*option)
{
    auto *box = new QCheckBox(Str(textString), this);
    SetControlId(box, id);
    layout()->addWidget(box);
    m_checks.append({box, option});
}

// The position in the list is the stored order value, so rearranging the strings changes what a
// saved number selects. Control ids count up from 1056. Qt makes radio buttons with the same
// parent exclusive, so no button group is needed.
void CGeneratorOptionsDlg::AddRadios(const QList<int> &strings)
{
    int id = 1056;
    for (int s : strings) {
        auto *radio = new QRadioButton(Str(s), this);
        SetControlId(radio, id++);
        layout()->addWidget(radio);
        m_radios << radio;
    }
}

// Null when this kind has no list with that id.
CFlatComboBox *CGeneratorOptionsDlg::List(int id) const
{
    for (CFlatComboBox *list : m_lists)
        if (ControlId(list) == id)
            return list;
    return nullptr;
}

QCheckBox *CGeneratorOptionsDlg::Check(int id) const
{
    for (const auto &check : m_checks)
        if (ControlId(check.first) == id)
            return check.first;
    return nullptr;
}

// Takes the position from 0, not a control id, and answers null outside the range.
QRadioButton *CGeneratorOptionsDlg::Radio(int index) const
{
    return index >= 0 && index < m_radios.size() ? m_radios[index] : nullptr;
}

// Moves m_options into the controls, so the options must be set before this runs.
bool CGeneratorOptionsDlg::OnInitDialog()
{
    CLocalizedDialog::OnInitDialog();
    for (CFlatComboBox *list : m_lists) {
        const int id = ControlId(list);
        QStringList entries;
        for (int v : GeneratorListEntries(m_nKind, id))
            entries << QString::number(v);
        list->ResetContent();
        for (const QString &entry : entries)
            list->AddItem(-1, entry, 0);
        // Without an option behind the list, nothing is selected (-1).
        const std::int32_t *value = GeneratorListOption(m_nKind, id, m_options);
        list->setCurrentIndex(value ? GeneratorListSelection(entries, *value) : -1);
    }
    for (const auto &[box, option] : m_checks)
        box->setChecked(m_options.*option);
    // An order outside the radio range leaves all of them unchecked, and accept then keeps the
    // stored order.
    const int order = m_nKind == MODEL_KIND_CODE_THEORY ? m_options.m_nMemoOrder : m_options.m_nSegmentOrder;
    for (int i = 0; i < m_radios.size(); ++i)
        m_radios[i]->setChecked(i == order);
    if (m_weightFrom) {
        m_weightFrom->setValue(m_options.m_nWeightFrom);
        m_weightTo->setValue(m_options.m_nWeightTo);
    }
    return true;
}

// Writes the controls back to m_options. The base accept comes last, because it ends the dialog
// and the caller reads m_options once exec returns.
void CGeneratorOptionsDlg::accept()
{
    for (CFlatComboBox *list : m_lists) {
        const QString text = list->GetCurrentText();
        // A null text stands for a list with no selection, which keeps it apart from a selected
        // entry.
        GeneratorTakeListValue(m_nKind, ControlId(list), list->currentIndex() >= 0 ? &text : nullptr,
                               m_options);
    }
    for (const auto &[box, option] : m_checks)
        m_options.*option = box->isChecked();
    int order = -1;
    for (int i = 0; i < m_radios.size(); ++i)
        if (m_radios[i]->isChecked())
            order = i;
    // Stores the order only if a radio is checked, so a kind without radios leaves both order
    // options as they were.
    if (!m_radios.isEmpty() && order >= 0) {
        if (m_nKind == MODEL_KIND_CODE_THEORY)
            m_options.m_nMemoOrder = order;
        else
            m_options.m_nSegmentOrder = order;
    }
    if (m_weightFrom) {
        m_options.m_nWeightFrom = m_weightFrom->value();
        m_options.m_nWeightTo = m_weightTo->value();
    }
    CLocalizedDialog::accept();
}

// Each subclass only fixes the kind and template id. The kind has to reach the base constructor,
// which chooses the controls by it.
COneCaseOptionsDlg::COneCaseOptionsDlg(QWidget *parent)
    : CGeneratorOptionsDlg(MODEL_KIND_ONE_CASE, 3129, parent)
{
}
COneCodeOptionsDlg::COneCodeOptionsDlg(QWidget *parent)
    : CGeneratorOptionsDlg(MODEL_KIND_ONE_CODE, 3130, parent)
{
}
CCodeTheoryOptionsDlg::CCodeTheoryOptionsDlg(QWidget *parent)
    : CGeneratorOptionsDlg(MODEL_KIND_CODE_THEORY, 3131, parent)
{
}
CCooccurrenceOptionsDlg::CCooccurrenceOptionsDlg(QWidget *parent)
    : CGeneratorOptionsDlg(MODEL_KIND_CODE_COOCCURRENCE, 3135, parent)
{
}
CSubcodeSegmentsOptionsDlg::CSubcodeSegmentsOptionsDlg(QWidget *parent)
    : CGeneratorOptionsDlg(MODEL_KIND_CODE_SUBCODE, 3133, parent)
{
}

// The caller receives a new dialog, and null for a kind not listed, which must be tested before
// use.
CGeneratorOptionsDlg *CreateGeneratorOptionsDialog(int kind, QWidget *parent)
{
    switch (kind) {
    case MODEL_KIND_ONE_CASE: return new COneCaseOptionsDlg(parent);
    case MODEL_KIND_ONE_CODE: return new COneCodeOptionsDlg(parent);
    case MODEL_KIND_CODE_THEORY: return new CCodeTheoryOptionsDlg(parent);
    case MODEL_KIND_CODE_COOCCURRENCE: return new CCooccurrenceOptionsDlg(parent);
    case MODEL_KIND_CODE_SUBCODE: return new CSubcodeSegmentsOptionsDlg(parent);
    default: return nullptr;
    }
}

bool RunGeneratorOptionsDialog(int kind, ModelGeneratorOptions &options, QWidget *parent)
{
    // The unique_ptr deletes the dialog on every return, even when it has a parent; a deleted
    // QObject removes itself from its parent, so it isn't deleted twice.
    std::unique_ptr<CGeneratorOptionsDlg> dialog(CreateGeneratorOptionsDialog(kind, parent));
    if (!dialog)
        return false;
    // Has to happen before exec, as OnInitDialog fills the controls from this copy.
    dialog->m_options = options;
    // Leaving any way but OK keeps the caller's options untouched.
    if (dialog->exec() != QDialog::Accepted)
        return false;
    options = dialog->m_options;
    return true;
}
