/*
 * Creates codes by path, parts divided by backslashes, one after another while the dialog stays
 * open beside a list of the codes there are. The name field steers the rest: each change of its
 * text reaches OnNameChanged, which looks the path up, finds the parent and opens or closes the
 * other fields through SetEditMode; picking a list row just sets that text. Whether the create
 * button is enabled is the dialog's state, read by IsEditOpen, SwatchColor and OnCreate. OnCreate
 * writes path and memo to the document, adds the new rows and leaves the path in the field for a
 * child code.
 */
#include "panes/new_code_list_dlg.h"

#include "data/object_transaction.h"
#include "data/tal_doc.h"
#include "data/topic_ids.h"
#include "data/topic_store.h"
#include "panes/new_code_dlg.h"
#include "data/object_color.h"
#include "platform/color_utils.h"
#include "platform/locale_text.h"
#include "platform/text_utils.h"
#include "platform/ui_strings.h"
#include "shell/profile.h"
#include "shell/tal_app.h"
#include "ui/control_id.h"
#include "ui/flat_icon_button.h"
#include "ui/rich_edit50_ctrl.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPainter>
#include <QSet>

#include <algorithm>

namespace
{
constexpr int IDS_NAME_TAKEN = 5791;
constexpr int IDS_HINT = 2011;
constexpr int IDS_EMPTY_PART = 118610;
constexpr int IDS_PART_TOO_LONG = 118611;
constexpr int SMALL_ICON_IMAGE = 22;
constexpr int CREATE_BITMAP = 20056;
constexpr QRgb HINT_BACKGROUND = 0xFFFFC0; // 0xC0FFFF as a COLORREF

QString LastPart(const QString &text)
{
    const int sep = text.lastIndexOf(QLatin1Char('\\'));
    return (sep < 0 ? text : text.mid(sep + 1)).trimmed();
}

// Full names sort as the interface language sorts, ignoring case; equal
// ones keep their ids apart.
bool CodeRowLess(const QString &a, int idA, const QString &b, int idB)
{
    // FillCodeList sorts by this and AddListRow searches by it, so both must keep to the same
    // order.
    const int c = CollateNames(a, b);
    return c != 0 ? c < 0 : idA < idB;
}
} // namespace

// Returns 0 for a good path, else the string id of the first reason to refuse it, ready for
// UiString. Parts are measured after trimming, and a trailing backslash counts as an empty part.
int CheckCodePath(const QString &path)
{
    for (const QString &part : path.split(QLatin1Char('\\'))) {
        const QString trimmed = part.trimmed();
        if (trimmed.isEmpty())
            return IDS_EMPTY_PART;
        if (trimmed.size() > CNewCodeListDlg::CODE_NAME_LIMIT)
            return IDS_PART_TOO_LONG;
    }
    return 0;
}

CNewCodeListDlg::CNewCodeListDlg(QWidget *parent, const QList<QPixmap> *imageList)
    : CLocalizedDialog(TEMPLATE_ID, parent), m_color(DEFAULT_CODE_COLOR), m_pImageList(imageList)
{
    setWindowTitle(QStringLiteral("@STR118605"));
    auto *nameLabel = new QLabel(QStringLiteral("@STR118601"), this);
    m_nameEdit = new QLineEdit(this);
    auto *memoLabel = new QLabel(QStringLiteral("@STR118602"), this);
    m_memoEdit = new CRichEdit50Ctrl(this);
    m_inheritBox = new QCheckBox(QStringLiteral("@STR118603"), this);
    m_colorButton = new CFlatIconButton(this);
    m_colorButton->setText(QStringLiteral("@STR118604"));
    m_createButton = new CFlatIconButton(this);
    m_createButton->setText(QStringLiteral("@STR118606"));
    m_cancelButton = new CFlatIconButton(this);
    m_cancelButton->setText(QStringLiteral("@STR118607"));
    auto *listLabel = new QLabel(QStringLiteral("@STR118608"), this);
    m_list = new QListWidget(this);
    m_hint = new CRichEdit50Ctrl(this);
    nameLabel->setBuddy(m_nameEdit);
    memoLabel->setBuddy(m_memoEdit);
    SetControlId(nameLabel, 1001);
    SetControlId(memoLabel, 1002);
    listLabel->setBuddy(m_list);
    SetControlId(listLabel, 1003);
    SetControlId(m_nameEdit, 2004);
    SetControlId(m_memoEdit, 245);
    SetControlId(m_inheritBox, 1158);
    SetControlId(m_colorButton, 1159);
    SetControlId(m_createButton, 1166);
    SetControlId(m_cancelButton, 2);
    SetControlId(m_list, 1032);
    SetControlId(m_hint, 2011);

    nameLabel->setGeometry(10, 10, 330, 18);
    m_nameEdit->setGeometry(10, 30, 330, 24);
    memoLabel->setGeometry(10, 62, 330, 18);
    m_memoEdit->setGeometry(10, 82, 330, 110);
    m_inheritBox->setGeometry(10, 200, 330, 22);
    m_colorButton->setGeometry(10, 228, 90, 26);
    m_createButton->setGeometry(350, 30, 100, 26);
    m_cancelButton->setGeometry(350, 62, 100, 26);
    listLabel->setGeometry(10, 266, 440, 18);
    m_list->setGeometry(10, 286, 440, 220);
    m_hint->setGeometry(10, 514, 440, 60);
    setFixedSize(460, 584);

    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setUniformItemSizes(true);

    connect(m_createButton, &QAbstractButton::clicked, this, [this] {
        // repaint() draws at once; update() would wait until OnCreate had returned to the event
        // loop.
        repaint();
        OnCreate(true);
    });
    connect(m_cancelButton, &QAbstractButton::clicked, this, &QDialog::reject);
    connect(m_inheritBox, &QAbstractButton::clicked, this, &CNewCodeListDlg::OnInheritColor);
    connect(m_colorButton, &QAbstractButton::clicked, this, &CNewCodeListDlg::OnChooseColor);
    // textChanged also fires for setText, which OnCodeSelected and OnCreate rely on.
    connect(m_nameEdit, &QLineEdit::textChanged, this, &CNewCodeListDlg::OnNameChanged);
    connect(m_list, &QListWidget::itemSelectionChanged, this, &CNewCodeListDlg::OnCodeSelected);
}

CProfile &CNewCodeListDlg::Profile() const
{
    return m_pProfile ? *m_pProfile : AppProfile();
}

bool CNewCodeListDlg::OnInitDialog()
{
    CLocalizedDialog::OnInitDialog();
    if (m_pImageList && m_pImageList->size() > SMALL_ICON_IMAGE)
        setWindowIcon(QIcon(m_pImageList->at(SMALL_ICON_IMAGE)));
    m_createButton->SetImageList(CREATE_BITMAP, QColor(0x00, 0xFF, 0xFF), 15);
    m_hint->setFrameStyle(QFrame::NoFrame);
    QPalette palette = m_hint->palette();
    palette.setColor(QPalette::Base, QColor(HINT_BACKGROUND));
    m_hint->setPalette(palette);
    m_hint->setPlainText(UiString(IDS_HINT));
    m_hint->setReadOnly(true);
    m_memoEdit->setAcceptRichText(false);
    m_inheritBox->setEnabled(m_parentId != 0);
    m_inheritBox->setChecked(Profile().GetInt(QLatin1String(NEW_CODE_SECTION),
                                              QLatin1String(INHERIT_COLOR_KEY), 1) != 0);
    m_colorButton->setEnabled(!(m_parentId != 0 && m_inheritBox->isChecked()));
    FillCodeList();
    // This overrides the enabled states set above: the fields stay closed until a new name is
    // entered. The tick of the inherit box is kept.
    SetEditMode(false);
    m_nameEdit->setFocus();
    return true;
}

void CNewCodeListDlg::FillCodeList()
{
    m_list->clear();
    if (!m_pDoc)
        return;
    CTopicStore &store = m_pDoc->GetStore();
    CIdArray ids;
    store.ListKeys(TOPIC_CODEWORDS, ids);
    struct Row {
        QString name;
        int id;
    };
    std::vector<Row> rows;
    rows.reserve(ids.size());
    // The names are read once up front, so sorting does not go to the store. They have to be full
    // paths, because OnCodeSelected puts them in the name field, where the whole path is looked
    // up.
    for (int id : ids)
        rows.push_back({store.GetRowText(TOPIC_CODEWORDS, id, true), id});
    std::sort(rows.begin(), rows.end(),
              [](const Row &a, const Row &b) { return CodeRowLess(a.name, a.id, b.name, b.id); });
    m_list->setUpdatesEnabled(false);
    for (const Row &row : rows) {
        auto *item = new QListWidgetItem(row.name);
        item->setData(Qt::UserRole, row.id);
        m_list->addItem(item);
    }
    m_list->setUpdatesEnabled(true);
}

void CNewCodeListDlg::AddListRow(int codeId)
{
    // OnCreate offers every code on the path, including those listed already.
    for (int i = 0; i < m_list->count(); ++i)
        if (m_list->item(i)->data(Qt::UserRole).toInt() == codeId)
            return;
    const QString name = m_pDoc->GetStore().GetRowText(TOPIC_CODEWORDS, codeId, true);
    // Binary search for the first row that does not sort before the new one. With A, C, E and a
    // new D, row 1 (C) moves lo to 2, row 2 (E) moves hi to 2, and D goes in at 2.
    int lo = 0, hi = m_list->count();
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        const QListWidgetItem *item = m_list->item(mid);
        if (CodeRowLess(item->text(), item->data(Qt::UserRole).toInt(), name, codeId))
            lo = mid + 1;
        else
            hi = mid;
    }
    auto *item = new QListWidgetItem(name);
    item->setData(Qt::UserRole, codeId);
    // Keeps a selection change during the insertion from reaching OnCodeSelected, which would
    // overwrite the name field.
    const QSignalBlocker block(m_list);
    m_list->insertItem(lo, item);
}

bool CNewCodeListDlg::IsEditOpen() const
{
    return m_createButton->isEnabled();
}

void CNewCodeListDlg::OnNameChanged()
{
    QString text = m_nameEdit->text().trimmed();
    const QString last = LastPart(text);
    if (text.endsWith(QLatin1Char('\\')))
        text.chop(1);
    if (text.isEmpty() || last.isEmpty() || !m_pDoc) {
        SetEditMode(false);
        return;
    }
    // Cleared first so that the parent found for an earlier text cannot linger. The lookup passes
    // false, so it creates nothing, and is given m_parentId to fill.
    m_parentId = 0;
    const int existing =
        m_pDoc->FindOrCreateCodePath(0, text, false, nullptr, 0, nullptr, &m_parentId);
    if (existing != 0) {
        // SetEditMode clears the memo field, so it must run before the memo is streamed in.
        SetEditMode(false);
        QByteArray rtf;
        if (m_pDoc->GetCodeMemoRtf(existing, rtf) && !rtf.isEmpty())
            m_memoEdit->StreamInRtf(&rtf, false);
    } else {
        SetEditMode(true);
    }
}

void CNewCodeListDlg::SetEditMode(bool open)
{
    // Emptied on each call, so the memo shown for an existing code does not stay under another
    // name.
    m_memoEdit->clear();
    m_inheritBox->setEnabled(open && m_parentId != 0);
    m_colorButton->setEnabled(open && !(m_parentId != 0 && m_inheritBox->isChecked()));
    m_createButton->setEnabled(open);
    m_memoEdit->setReadOnly(!open);
    update();
}

std::uint32_t CNewCodeListDlg::SwatchColor() const
{
    // With the fields closed there is no new code to colour, so the swatch takes the button
    // colour.
    if (!m_createButton->isEnabled())
        return ColorrefFromColor(palette().color(QPalette::Button));
    if (m_inheritBox->isChecked() && m_parentId != 0 && m_pDoc)
        return m_pDoc->GetObjectColor(TOPIC_CODEWORDS, m_parentId);
    return m_color;
}

void CNewCodeListDlg::paintEvent(QPaintEvent *event)
{
    CLocalizedDialog::paintEvent(event);
    PaintCodeColorSwatch(this, m_colorButton, m_nameEdit, SwatchColor());
}

void CNewCodeListDlg::OnInheritColor()
{
    m_colorButton->setEnabled(!(m_parentId != 0 && m_inheritBox->isChecked()));
    update();
}

void CNewCodeListDlg::OnChooseColor()
{
    m_colorButton->repaint();
    const QColor chosen = QColorDialog::getColor(ColorFromColorref(ShownColor(m_color)), this);
    if (!chosen.isValid())
        return;
    m_color = ColorrefFromColor(chosen);
    update();
}

void CNewCodeListDlg::OnCodeSelected()
{
    // The current row can be one that is no longer selected, hence the second test.
    QListWidgetItem *item = m_list->currentItem();
    if (!item || !item->isSelected())
        return;
    // Leads through OnNameChanged, which finds the code, closes the fields and shows its memo if
    // it has one.
    m_nameEdit->setText(item->text());
}

void CNewCodeListDlg::keyPressEvent(QKeyEvent *event)
{
    // Enter ends here and does not reach the base class, whether or not OnCreate acts on it.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        OnCreate(false);
        return;
    }
    CLocalizedDialog::keyPressEvent(event);
}

void CNewCodeListDlg::Warn(const QString &text)
{
    QMessageBox::warning(this, windowTitle(), text);
}

void CNewCodeListDlg::OnCreate(bool fromButton)
{
    // Enter gets here even while the button is disabled.
    if (!m_createButton->isEnabled())
        return;
    QWidget *focus = focusWidget();
    // Enter creates a code only from the name field or the create button, so pressing it in the
    // list does nothing.
    if (!fromButton && focus != m_nameEdit && focus != m_createButton)
        return;
    // Every exit below this line empties the memo field, refusals included.
    const auto finish = [this] { m_memoEdit->clear(); };
    m_name = m_nameEdit->text().trimmed();
    const QString leaf = LastPart(m_name);
    if (leaf.isEmpty() || !m_pDoc)
        return finish();
    // A path with an empty or overlong part would be made only up to that
    // part, or with a cut name: it is refused as a whole.
    if (const int why = CheckCodePath(m_name)) {
        Warn(UiString(why));
        return finish();
    }
    // The opener's list of taken names, and every leaf made in this dialog,
    // may not be repeated.
    if (IsCodeNameTaken(leaf, m_takenNames)) {
        Warn(UiString(IDS_NAME_TAKEN));
        return finish();
    }
    m_memoText = m_memoEdit->toPlainText().trimmed();
    if (m_inheritBox->isChecked() && m_parentId != 0)
        m_color = m_pDoc->GetObjectColor(TOPIC_CODEWORDS, m_parentId);
    if (m_parentId != 0)
        Profile().WriteInt(QLatin1String(NEW_CODE_SECTION), QLatin1String(INHERIT_COLOR_KEY),
                           m_inheritBox->isChecked() ? 1 : 0);
    int codeId = 0;
    {
        // The codes of the path and the memo are one write.
        CBulkWriteScope write(*m_pDoc);
        codeId = m_pDoc->FindOrCreateCodePath(0, m_name, true, nullptr, 0, nullptr, nullptr, m_color);
        if (codeId != 0 && !m_memoText.isEmpty()) {
            bool created = false;
            m_pDoc->GetOrCreateCodeMemo(codeId, created, m_memoText, true);
        }
        // A failed commit is treated like a failed creation: no taken name, no list row, and the
        // path stays in the field for another try.
        if (!write.Commit())
            codeId = 0;
    }
    if (codeId == 0)
        return finish();
    m_takenNames.append(FoldCaseKeepLength(leaf));
    // Every code on the path that is new here joins the list.
    const QStringList parts = m_name.split(QLatin1Char('\\'));
    // For A\B\C the prefixes are A, A\B and A\B\C. They are looked up without creating, and
    // AddListRow skips the ones it has.
    QString prefix;
    for (const QString &part : parts) {
        prefix += prefix.isEmpty() ? part : QStringLiteral("\\") + part;
        if (const int id = m_pDoc->FindOrCreateCodePath(0, prefix, false))
            AddListRow(id);
    }
    // The trailing backslash makes room for a child: setText runs OnNameChanged, which closes the
    // fields until a name follows it.
    const QString next = m_name + QLatin1Char('\\');
    m_nameEdit->setText(next);
    m_nameEdit->setFocus();
    m_nameEdit->setCursorPosition(int(next.size()));
    // The code is in the document already, so no name is left for the caller to create.
    m_name.clear();
    finish();
}
