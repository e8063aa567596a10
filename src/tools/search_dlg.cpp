/*
 * Runs a modal form in which the controls and the record m_options hold two copies of one search.
 * ShowOptions copies the record into the controls and ReadOptions copies them back, so the record
 * lags behind while the user edits, and ReadOptions must run before it is stored or written.
 * OnInitDialog loads the last search and shows it; after that UpdateControls works out from the
 * number of terms and the check marks what can be used. Terms are edited in a popup over the list,
 * which reports back through OnCellEditDone. On closing, done ends such an edit, reads the
 * controls and saves, in that order.
 */
#include "tools/search_dlg.h"

#include "platform/ui_strings.h"
#include "shell/app_globals.h"
#include "shell/profile.h"
#include "shell/tal_app.h"
#include "ui/control_id.h"
#include "ui/flat_icon_button.h"
#include "ui/rich_edit50_ctrl.h"
#include "ui/file_prompt.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPainter>
#include <QRadioButton>
#include <QScrollBar>
#include <QShortcut>
#include <QSpinBox>
#include <QStyledItemDelegate>

namespace
{

constexpr int IDS_TERM = 57732;
constexpr int IDS_SAVE_TITLE = 57735;
constexpr int IDS_LOAD_TITLE = 57736;
constexpr int IDS_FILTER = 57738;
constexpr int IDS_NO_BAR = 118430;
constexpr int IDS_CANNOT_READ = 118431;
constexpr int IDS_CANNOT_WRITE = 118432;
constexpr int IDS_TOO_LARGE = 118433;
// The commands that OnCommand tells apart.
constexpr int CMD_RETURN = 32964;
constexpr int CMD_IGNORED = 32965;
constexpr int CMD_COPY = 32966;
constexpr int CMD_NEXT_CONTROL = 33052;
const QString SECTION = QStringLiteral("LookFor");
const QColor IMAGE_MASK(0, 255, 255);

// Terms drawn as the list of the dialog draws them: the selection stands out
// only while the list has the focus.
class CTermDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Draws the whole row itself without calling the base class, so background, text and focus
    // frame must all be painted here, the background first.
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override
    {
        const QWidget *view = option.widget;
        // Without a widget in the option the list counts as unfocused, and a selected row gets the
        // button colours.
        const bool focused = view && view->hasFocus();
        const bool selected = option.state & QStyle::State_Selected;
        const QPalette &pal = option.palette;
        QColor back = pal.color(QPalette::Base), fore = pal.color(QPalette::Text);
        if (selected) {
            back = focused ? pal.color(QPalette::Highlight) : pal.color(QPalette::Button);
            fore = focused ? pal.color(QPalette::HighlightedText) : pal.color(QPalette::ButtonText);
        }
        painter->fillRect(option.rect, back);
        // Four pixels stay free on each side, so a row 240 wide leaves 232 for the text, and the
        // text is shortened to that width.
        const QRect label = option.rect.adjusted(4, 0, -4, 0);
        const QString text = option.fontMetrics.elidedText(index.data().toString(), Qt::ElideRight,
                                                           label.width());
        painter->setPen(fore);
        painter->drawText(label, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
        // The dotted frame marks the current row, which need not be a selected one in a list with
        // extended selection.
        if (focused && (option.state & QStyle::State_HasFocus)) {
            painter->setPen(QPen(fore, 1, Qt::DotLine));
            // A one pixel pen draws the right and bottom edges just outside the rectangle given,
            // so it is made one smaller to stay within the row.
            painter->drawRect(option.rect.adjusted(0, 0, -1, -1));
        }
    }
};

// Reads a typed distance with the parser of the search files, so that the box and a file give the
// same number for the same digits. The text is cut at 20 characters and at its first bar: "12|5"
// is parsed as "0|0|0|12", and the 5 cannot slip into the next field.
int LeadingNumber(const QString &text)
{
    CSearchOptions probe;
    // The near distance is the fourth number of the text form.
    probe.FromString(QStringLiteral("0|0|0|") + text.left(20).section(u'|', 0, 0));
    return probe.m_nNearDistance;
}

// Makes a button that its parent owns. A bitmap of 0 leaves it without an image; OnInitDialog sets
// the images of OK, Load and Save later.
CFlatIconButton *MakeButton(QWidget *parent, int id, int bitmap, int width, const QString &tip)
{
    auto *button = new CFlatIconButton(parent);
    SetControlId(button, id);
    if (bitmap > 0)
        button->SetImageList(bitmap, IMAGE_MASK, width);
    if (!tip.isEmpty())
        button->SetToolTipText(tip);
    return button;
}

} // namespace

// Creates, places and connects the controls but loads nothing; that waits for OnInitDialog, so a
// caller can still set another profile or data folder in between. Only the pointer to the images
// is kept, so the list must live until OnInitDialog has run.
CSearchDlg::CSearchDlg(QWidget *parent, const QList<QPixmap> *images)
    : CLocalizedAccelDialog(TEMPLATE_ID, parent), m_images(images), m_dataFolder(g_dataDir)
{
    setWindowTitle(QStringLiteral("@STR118410"));
    auto *termsLabel = new QLabel(QStringLiteral("@STR118411"), this);
    m_list = new QListWidget(this);
    m_addButton = MakeButton(this, 1093, 3038, 11, QStringLiteral("@STR118426"));
    m_deleteButton = MakeButton(this, 558, 3039, 11, QStringLiteral("@STR118427"));
    m_textsRadio = new QRadioButton(QStringLiteral("@STR118412"), this);
    m_memosRadio = new QRadioButton(QStringLiteral("@STR118413"), this);
    // Qt makes radio buttons exclusive among those with the same parent. Each pair therefore gets
    // a parent of its own; with one common parent, choosing memos would clear the choice between
    // any and all terms.
    auto *scopeGroup = new QWidget(this);
    m_textsRadio->setParent(scopeGroup);
    m_memosRadio->setParent(scopeGroup);
    m_anyRadio = new QRadioButton(QStringLiteral("@STR118414"), this);
    m_allRadio = new QRadioButton(QStringLiteral("@STR118415"), this);
    auto *termsGroup = new QWidget(this);
    m_anyRadio->setParent(termsGroup);
    m_allRadio->setParent(termsGroup);
    m_nearCheck = new QCheckBox(QStringLiteral("@STR118416"), this);
    m_distanceEdit = new QLineEdit(this);
    m_distanceSpin = new QSpinBox(this);
    m_distanceLabel = new QLabel(QStringLiteral("@STR118417"), this);
    m_wholeWordsCheck = new QCheckBox(QStringLiteral("@STR118418"), this);
    m_caseCheck = new QCheckBox(QStringLiteral("@STR118419"), this);
    m_activatedCheck = new QCheckBox(QStringLiteral("@STR118420"), this);
    m_segmentsCheck = new QCheckBox(QStringLiteral("@STR118421"), this);
    m_loadButton = MakeButton(this, 3, 0, 15, QString());
    m_loadButton->setText(QStringLiteral("@STR118422"));
    m_saveButton = MakeButton(this, 4, 0, 15, QString());
    m_saveButton->setText(QStringLiteral("@STR118423"));
    m_okButton = MakeButton(this, 1, 0, 15, QString());
    m_okButton->setText(QStringLiteral("@STR118424"));
    m_cancelButton = MakeButton(this, 2, 0, 15, QString());
    m_cancelButton->setText(QStringLiteral("@STR118425"));

    SetControlId(m_list, 1087);
    SetControlId(m_textsRadio, 1098);
    SetControlId(m_memosRadio, 1099);
    SetControlId(m_anyRadio, 1089);
    SetControlId(m_allRadio, 1090);
    SetControlId(m_nearCheck, 1088);
    SetControlId(m_distanceEdit, 1091);
    SetControlId(m_distanceSpin, 1096);
    SetControlId(m_distanceLabel, 1097);
    SetControlId(m_wholeWordsCheck, 1094);
    SetControlId(m_caseCheck, 1085);
    SetControlId(m_activatedCheck, 1086);
    SetControlId(m_segmentsCheck, 1095);

    termsLabel->setGeometry(10, 8, 240, 18);
    m_list->setGeometry(10, 28, 240, 150);
    m_addButton->setGeometry(256, 28, 22, 22);
    m_deleteButton->setGeometry(256, 54, 22, 22);
    // The rows below the buttons may use the dialog's whole width, so that
    // the longer translations of their texts fit.
    scopeGroup->setGeometry(10, 186, 392, 24);
    // Positions of the radio buttons count from their group widget, not from the dialog.
    m_textsRadio->setGeometry(0, 0, 160, 22);
    m_memosRadio->setGeometry(165, 0, 227, 22);
    termsGroup->setGeometry(10, 212, 392, 24);
    m_anyRadio->setGeometry(0, 0, 160, 22);
    m_allRadio->setGeometry(165, 0, 227, 22);
    m_nearCheck->setGeometry(28, 238, 140, 22);
    m_distanceEdit->setGeometry(170, 238, 44, 22);
    m_distanceSpin->setGeometry(214, 238, 18, 22);
    m_distanceLabel->setGeometry(236, 238, 166, 22);
    m_wholeWordsCheck->setGeometry(10, 266, 270, 22);
    m_caseCheck->setGeometry(10, 290, 270, 22);
    m_activatedCheck->setGeometry(10, 314, 270, 22);
    m_segmentsCheck->setGeometry(28, 338, 260, 22);
    m_okButton->setGeometry(294, 28, 108, 26);
    m_cancelButton->setGeometry(294, 60, 108, 26);
    m_loadButton->setGeometry(294, 120, 108, 26);
    m_saveButton->setGeometry(294, 152, 108, 26);
    setFixedSize(412, 370);

    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setItemDelegate(new CTermDelegate(m_list));
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The same limits stand in the two clamps that set this box, in ShowOptions and in the
    // textEdited handler below; change them together.
    m_distanceSpin->setRange(1, 10000);
    m_distanceSpin->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    // Only the arrows of this box are of use: the number is shown and typed in the edit box to its
    // left, so its own digits are made invisible.
    m_distanceSpin->setStyleSheet(QStringLiteral("QSpinBox { color: transparent; }"));

    connect(m_addButton, &QAbstractButton::clicked, this, &CSearchDlg::OnAddTerm);
    connect(m_deleteButton, &QAbstractButton::clicked, this, &CSearchDlg::OnDeleteTerms);
    connect(m_loadButton, &QAbstractButton::clicked, this, &CSearchDlg::OnLoad);
    connect(m_saveButton, &QAbstractButton::clicked, this, &CSearchDlg::OnSave);
    connect(m_okButton, &QAbstractButton::clicked, this, &QDialog::accept);
    connect(m_cancelButton, &QAbstractButton::clicked, this, &QDialog::reject);
    connect(m_list, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem *item) { EditTerm(m_list->row(item)); });
    connect(m_list, &QListWidget::itemSelectionChanged, this, &CSearchDlg::UpdateControls);
    // The shortcut works only while the list itself has the focus. Delete pressed in the distance
    // box or in the popup editor over the list thus removes characters there and not terms.
    auto *del = new QShortcut(QKeySequence::Delete, m_list, nullptr, nullptr, Qt::WidgetShortcut);
    connect(del, &QShortcut::activated, this, &CSearchDlg::OnDeleteTerms);
    // Switching a pair of radio buttons toggles both, so UpdateControls runs twice. That does no
    // harm, since it only derives states from the controls.
    for (QAbstractButton *b : {static_cast<QAbstractButton *>(m_textsRadio), static_cast<QAbstractButton *>(m_memosRadio),
                               static_cast<QAbstractButton *>(m_anyRadio), static_cast<QAbstractButton *>(m_allRadio),
                               static_cast<QAbstractButton *>(m_nearCheck)})
        connect(b, &QAbstractButton::toggled, this, &CSearchDlg::UpdateControls);
    // This listens to clicked, not toggled, so only the user's click clears the dependent box.
    // ShowOptions can set both boxes from a record without losing the second.
    connect(m_activatedCheck, &QAbstractButton::clicked, this, [this] {
        m_segmentsCheck->setChecked(false);
        UpdateControls();
    });
    connect(m_distanceEdit, &QLineEdit::editingFinished, this, &CSearchDlg::OnDistanceEdited);
    // The arrows write into the edit box. The comparison leaves the text alone when it already
    // means this number.
    connect(m_distanceSpin, &QSpinBox::valueChanged, this, [this](int value) {
        if (LeadingNumber(m_distanceEdit->text()) != value)
            m_distanceEdit->setText(QString::number(value));
    });
    // Typing moves the hidden number along, so that the next arrow click starts from it. The
    // signal is blocked because the clamped value would otherwise be written back during typing:
    // with 20000 typed the spin box goes to 10000, and the text would change to that under the
    // user's hands.
    connect(m_distanceEdit, &QLineEdit::textEdited, this, [this](const QString &text) {
        const QSignalBlocker block(m_distanceSpin);
        m_distanceSpin->setValue(std::clamp(LeadingNumber(text), 1, 10000));
    });
}

CSearchDlg::~CSearchDlg()
{
    // An editor still open over the list goes with the dialog, untold.
    if (CREdit4List::Active() && CREdit4List::Active()->parentWidget() == m_list->viewport())
        CREdit4List::DestroyActive();
}

CProfile &CSearchDlg::Profile() const
{
    // A profile that was set is not owned here and must outlive the dialog's last save, which
    // happens in done or StoreWindowSettings.
    return m_pProfile ? *m_pProfile : AppProfile();
}

bool CSearchDlg::OnInitDialog()
{
    CLocalizedAccelDialog::OnInitDialog();
    // Loading has to come before ShowOptions below, which shows what m_options holds by then. A
    // last search that can be read replaces options the caller put in earlier.
    LoadSettings();
    // The window icon is the fifth image, so a shorter list leaves the icon as it is.
    if (m_images && m_images->size() > 4)
        setWindowIcon(QIcon(m_images->at(4)));
    if (g_guiFont)
        m_list->setFont(*g_guiFont);
    m_okButton->SetImageList(3037, IMAGE_MASK, 15);
    m_loadButton->SetImageList(3040, IMAGE_MASK, 15);
    m_saveButton->SetImageList(159, IMAGE_MASK, 15);
    ShowOptions();
    return true;
}

// Compares exactly, so terms that differ only in case are two terms. The row `except` is left out
// of the comparison; -1 leaves out none.
bool CSearchDlg::HasTerm(const QString &text, int except) const
{
    for (int i = 0; i < m_list->count(); ++i)
        if (i != except && m_list->item(i)->text() == text)
            return true;
    return false;
}

void CSearchDlg::ShowOptions()
{
    m_list->clear();
    for (const QString &term : std::as_const(m_options.m_terms))
        if (!term.isEmpty())
            m_list->addItem(term);
    // These five would call UpdateControls on each change, while the controls are still half old
    // and half new. It is called once at the end instead.
    const QSignalBlocker a(m_textsRadio), b(m_memosRadio), c(m_anyRadio), d(m_allRadio),
        e(m_nearCheck);
    // Qt ignores the unchecking of the checked button of an exclusive pair. Setting both buttons
    // works in either direction because one of the two calls always checks a button, and that
    // unchecks the other.
    m_memosRadio->setChecked(m_options.m_bInMemos);
    m_textsRadio->setChecked(!m_options.m_bInMemos);
    m_allRadio->setChecked(m_options.m_bAllTerms);
    m_anyRadio->setChecked(!m_options.m_bAllTerms);
    m_nearCheck->setChecked(m_options.m_bNear);
    m_distanceEdit->setText(QString::number(m_options.m_nNearDistance));
    {
        // Without the block a record with a distance outside 1 to 10000 would have its text
        // replaced by the clamped number.
        const QSignalBlocker f(m_distanceSpin);
        m_distanceSpin->setValue(std::clamp(m_options.m_nNearDistance, 1, 10000));
    }
    m_wholeWordsCheck->setChecked(m_options.m_bWholeWords);
    m_caseCheck->setChecked(m_options.m_bCaseSensitive);
    m_activatedCheck->setChecked(m_options.m_bOnlyActivated);
    m_segmentsCheck->setChecked(m_options.m_bInRetrievedSegments);
    UpdateControls();
}

// Takes check marks from disabled controls too, so a setting that cannot be chosen just now is
// still kept in the record and in the files.
void CSearchDlg::ReadOptions()
{
    m_options.m_terms.clear();
    for (int i = 0; i < m_list->count(); ++i)
        m_options.m_terms.append(m_list->item(i)->text());
    m_options.m_bInMemos = m_memosRadio->isChecked();
    m_options.m_bAllTerms = m_allRadio->isChecked();
    m_options.m_bNear = m_nearCheck->isChecked();
    // The edit box counts, not the spin box, so a typed 20000 is not cut to 10000 here.
    m_options.m_nNearDistance = LeadingNumber(m_distanceEdit->text());
    m_options.m_bWholeWords = m_wholeWordsCheck->isChecked();
    m_options.m_bCaseSensitive = m_caseCheck->isChecked();
    m_options.m_bOnlyActivated = m_activatedCheck->isChecked();
    m_options.m_bInRetrievedSegments = m_segmentsCheck->isChecked();
}

// Derives every enabled state afresh from the controls, so it may be called at any time and in any
// order. It must be called after terms are added or removed, since adding an item sends none of
// the signals connected here. With two terms, "all" and "near" checked, the distance can be
// edited; with one of the terms deleted, it cannot.
void CSearchDlg::UpdateControls()
{
    const int terms = m_list->count();
    const bool texts = !m_memosRadio->isChecked();
    const bool all = m_allRadio->isChecked();
    const bool some = terms > 0;
    const bool several = terms > 1;
    const bool near = m_nearCheck->isChecked();
    m_deleteButton->setEnabled(!m_list->selectedItems().isEmpty());
    m_okButton->setEnabled(some);
    m_saveButton->setEnabled(some);
    m_wholeWordsCheck->setEnabled(some);
    m_caseCheck->setEnabled(some);
    m_textsRadio->setEnabled(some);
    m_memosRadio->setEnabled(some);
    m_activatedCheck->setEnabled(some && texts);
    // Retrieved segments are a narrowing of the activated texts, so this box depends on the one
    // above it. The search engine likewise heeds it only together with that one.
    m_segmentsCheck->setEnabled(some && texts && m_activatedCheck->isChecked());
    // One term cannot be combined with another: the settings keep their
    // values but cannot be chosen.
    m_anyRadio->setEnabled(several);
    m_allRadio->setEnabled(several);
    m_nearCheck->setEnabled(several && all);
    m_distanceSpin->setEnabled(several && all && near);
    m_distanceEdit->setEnabled(several && all && near);
    m_distanceLabel->setEnabled(several && all && near);
}

// A distance of 0 would make the engine's near filter drop every hit of a search for several
// terms, so it becomes 1 when the user leaves the box.
void CSearchDlg::OnDistanceEdited()
{
    if (LeadingNumber(m_distanceEdit->text()) == 0)
        m_distanceEdit->setText(QStringLiteral("1"));
}

// Adds a term with a made-up name and opens it for editing. If the edit is cancelled or its text
// refused, the made-up name stays in the list as a term.
void CSearchDlg::OnAddTerm()
{
    m_list->setFocus();
    int n = m_list->count();
    QString candidate;
    // Counting starts at the number of terms plus one and goes on past names in use: with two
    // terms, one of them already numbered 3, the new one gets 4.
    do {
        ++n;
        candidate = UiFormat(QStringLiteral("%s %d"), {UiString(IDS_TERM), QString::number(n)});
    } while (HasTerm(candidate, -1));
    m_list->addItem(candidate);
    UpdateControls();
    EditTerm(m_list->count() - 1);
}

void CSearchDlg::EditTerm(int row)
{
    QListWidgetItem *item = m_list->item(row);
    if (!item)
        return;
    // Scroll first: the rectangle below is in viewport coordinates and would be out of date after
    // scrolling.
    m_list->scrollToItem(item);
    QRect rect = m_list->visualItemRect(item);
    // The editor reaches to the right edge of the viewport however short the term is, and one
    // pixel beyond the row on the left, top and bottom.
    rect.setRight(m_list->viewport()->width() - 1);
    rect.adjust(-1, -1, 0, 1);
    auto *editor = new CREdit4List;
    // The row number travels with the editor and comes back through GetItem when the edit ends.
    // Only an editor that could not be created is deleted here.
    if (!editor->Create(m_list->viewport(), this, rect, item->text(), TERM_CHARS, row))
        delete editor;
}

void CSearchDlg::OnCellEditDone(CREdit4List *editor, bool accepted)
{
    if (!accepted || !editor)
        return;
    QListWidgetItem *item = m_list->item(editor->GetItem());
    const QString text = editor->GetText().trimmed();
    // The edited row takes part in the comparison as well, so an unchanged text ends here too,
    // with nothing to do.
    if (!item || text.isEmpty() || HasTerm(text, -1))
        return;
    // A bar separates the terms of the text form: such a term could not be
    // read back as one.
    if (text.contains(u'|')) {
        Warn(UiString(IDS_NO_BAR));
        return;
    }
    item->setText(text);
}

void CSearchDlg::OnDeleteTerms()
{
    // The selection is copied before the loop because taking items out changes it. Each row number
    // is looked up anew, since the rows below a removed one move up.
    const QList<QListWidgetItem *> selected = m_list->selectedItems();
    // takeItem hands the item over to the caller, so it has to be deleted here.
    for (QListWidgetItem *item : selected)
        delete m_list->takeItem(m_list->row(item));
    m_list->setFocus();
    UpdateControls();
}

// An empty result means that no file was chosen; both callers then do nothing.
QString CSearchDlg::PromptForFile(bool save)
{
    const QString filter = UiString(IDS_FILTER) + QStringLiteral(" (*.sea)");
    if (save)
        return PromptFileName(this, MakeFilePrompt("search settings save", FilePromptMode::Save, UiString(IDS_SAVE_TITLE), m_defaultPath, filter));
    return PromptFileName(this, MakeFilePrompt("search settings load", FilePromptMode::Open, UiString(IDS_LOAD_TITLE), m_defaultPath, filter));
}

void CSearchDlg::Warn(const QString &text)
{
    QMessageBox::warning(this, windowTitle(), text);
}

void CSearchDlg::OnLoad()
{
    const QString path = PromptForFile(false);
    // The folder is remembered only after a successful load. absolutePath ends without a slash, so
    // one is added: "/home/a/x.sea" gives "/home/a/".
    if (!path.isEmpty() && LoadSearchFile(path, true))
        m_defaultPath = QFileInfo(path).absolutePath() + u'/';
}

void CSearchDlg::OnSave()
{
    const QString path = PromptForFile(true);
    if (path.isEmpty())
        return;
    if (SaveSearchFile(path, true))
        m_defaultPath = QFileInfo(path).absolutePath() + u'/';
}

// Reads the controls first, so the file gets what is shown. The record is brought up to date even
// when writing fails.
bool CSearchDlg::SaveSearchFile(const QString &path, bool report)
{
    ReadOptions();
    if (WriteSearchFile(path, m_options) == SearchFileStatus::Ok)
        return true;
    if (report)
        Warn(UiFormat(UiString(IDS_CANNOT_WRITE), {QDir::toNativeSeparators(path)}));
    return false;
}

bool CSearchDlg::LoadSearchFile(const QString &path, bool report)
{
    // The file is read into a copy, so that a failed read leaves both the record and the controls
    // as they were.
    CSearchOptions read = m_options;
    const SearchFileStatus status = ReadSearchFile(path, read);
    if (status != SearchFileStatus::Ok) {
        if (report)
            Warn(UiFormat(UiString(status == SearchFileStatus::TooLarge ? IDS_TOO_LARGE
                                                                         : IDS_CANNOT_READ),
                          {QDir::toNativeSeparators(path)}));
        return false;
    }
    m_options = read;
    ShowOptions();
    return true;
}

// Writes m_options as it stands and does not look at the controls; done and StoreWindowSettings
// call ReadOptions first for that reason.
void CSearchDlg::SaveSettings()
{
    CProfile &profile = Profile();
    WindowPlacement placement;
    placement.showCmd = 1;
    const QRect r = geometry();
    placement.left = r.left();
    placement.top = r.top();
    // QRect::right is the last column inside, while the placement stores the edge after it: a left
    // of 100 and a width of 412 give 511 here and 512 in the profile.
    placement.right = r.right() + 1;
    placement.bottom = r.bottom() + 1;
    profile.WriteString(SECTION, QStringLiteral("WindowPos"), WindowPlacementText(placement));
    // Without a data folder there is no place for the last search, and only the position and the
    // default path are kept.
    if (!m_dataFolder.isEmpty())
        WriteSearchFile(LastSearchPath(m_dataFolder), m_options);
    profile.WriteString(SECTION, QStringLiteral("DefaultPath"), m_defaultPath);
}

void CSearchDlg::StoreWindowSettings()
{
    ReadOptions();
    SaveSettings();
}

void CSearchDlg::LoadSettings()
{
    CProfile &profile = Profile();
    WindowPlacement placement;
    // Only the corner is used, since the size is fixed. The text must parse and describe a
    // rectangle with some area, otherwise the dialog stays where it was placed.
    if (ParseWindowPlacementText(profile.GetString(SECTION, QStringLiteral("WindowPos")),
                                 placement) &&
        placement.right > placement.left && placement.bottom > placement.top)
        move(placement.left, placement.top);
    // A missing or unreadable last search leaves the defaults.
    if (!m_dataFolder.isEmpty())
        ReadSearchFile(LastSearchPath(m_dataFolder), m_options);
    m_defaultPath = profile.GetString(SECTION, QStringLiteral("DefaultPath"));
}

void CSearchDlg::OnCommand(int command)
{
    switch (command) {
    case CMD_RETURN:
        // This command closes the dialog only from the OK or Cancel button. Anywhere else it moves
        // the focus on, so it cannot start a search in the middle of typing.
        if (m_okButton->hasFocus())
            accept();
        else if (m_cancelButton->hasFocus())
            reject();
        else
            focusNextChild();
        break;
    case CMD_COPY:
        // Copying applies to the popup editor; without an open one the command does nothing.
        if (CREdit4List *editor = CREdit4List::Active())
            if (editor->EditControl())
                editor->EditControl()->copy();
        break;
    case CMD_NEXT_CONTROL:
        // Leaving the popup editor takes its text, as a click elsewhere does.
        CREdit4List::AcceptActiveIn(this);
        focusNextChild();
        break;
    case CMD_IGNORED:
    default:
        break;
    }
}

// accept and reject both end up here. An open edit is accepted first, because its text reaches the
// list only through OnCellEditDone and ReadOptions would otherwise miss it.
void CSearchDlg::done(int result)
{
    // OK and Cancel alike keep what the dialog shows as the last search.
    if (CREdit4List::Active() && CREdit4List::Active()->parentWidget() == m_list->viewport())
        CREdit4List::Active()->EndEdit(true);
    ReadOptions();
    SaveSettings();
    CLocalizedAccelDialog::done(result);
}
