/*
 * Gathers top-level codes and texts from the store, and runs a dialog in which codes are checked
 * and a depth is typed or stepped. The caller fills the public fields first; OnInitDialog sorts
 * them and fills the list, and accept writes the choice back into the same fields. The checked
 * codes limit the depth, so a change of a check leads to UpdateDepthLimit, which corrects the
 * field and the spin together. The flag m_filling keeps changes made by the code itself from being
 * handled as the user's.
 */
#include "wordfreq/qnt_codes_dlg.h"

#include "data/coding_fields.h"
#include "data/row_cursor.h"
#include "data/tal_doc.h"
#include "data/topic_ids.h"
#include "platform/color_utils.h"
#include "platform/text_utils.h"
#include "platform/ui_strings.h"
#include "shell/app_globals.h"
#include "ui/control_id.h"
#include "ui/flat_icon_button.h"
#include "ui/ui_utils.h"

#include <QCheckBox>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QSet>
#include <QSpinBox>
#include <QStyledItemDelegate>

#include <algorithm>

namespace
{
constexpr int CHECK_BITMAP = 250;
constexpr int CHECK_IMAGE_WIDTH = 13;
constexpr COLORREF IMAGE_MASK = 0xFFFF00;
constexpr int IDS_NOT_A_NUMBER = 105950;
constexpr int IDS_CAPTION = 105951;
constexpr int IDS_DEPTH_LABEL = 105952;
constexpr int IDS_CODES_LABEL = 105953;
constexpr int IDS_CHECK_ALL = 105954;
constexpr int IDS_CHECK_NONE = 105955;
constexpr int IDS_ONLY_ACTIVATED = 105956;
constexpr int IDS_OK = 105957;
constexpr int IDS_CANCEL = 105958;

// Makes a placeholder from the id, such as "@STR105951", and not the text itself. It serves the
// caption and the check box; the two labels without a control id take their text from UiString at
// once.
QString Str(int id)
{
    return QStringLiteral("@STR%1").arg(id);
}

// The text of the depth field as a number; text that is none reads as 0.
int ReadDepth(const QString &text)
{
    bool ok = false;
    const qlonglong value = text.trimmed().toLongLong(&ok);
    if (!ok)
        return 0;
    // The value is clamped before it is narrowed to int, so a huge number cannot wrap round:
    // 9999999999 becomes 1000000, and -5 becomes -1.
    return int(std::clamp<qlonglong>(value, -1, 1000000));
}

// Draws each code with its check image and shortened name.
class CCodeRowDelegate : public QStyledItemDelegate
{
public:
    CCodeRowDelegate(const QList<QPixmap> *images, QObject *parent)
        : QStyledItemDelegate(parent), m_images(images)
    {
    }

    void paint(QPainter *p, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override
    {
        const auto *list = qobject_cast<const QListWidget *>(option.widget);
        const bool enabled = list ? list->isEnabled() : true;
        const bool selected = option.state & QStyle::State_Selected;
        const bool focus = list && list->hasFocus();
        const QPalette &pal = option.palette;
        QColor back = enabled ? pal.color(QPalette::Base) : pal.color(QPalette::Button);
        QColor text = pal.color(QPalette::Text);
        if (selected) {
            // A selected row in a list without focus gets the button colour and keeps the ordinary
            // text colour, so it can be told from the row the keyboard acts on.
            back = focus ? pal.color(QPalette::Highlight) : pal.color(QPalette::Button);
            if (focus)
                text = pal.color(QPalette::HighlightedText);
        }
        if (!enabled)
            text = pal.color(QPalette::Disabled, QPalette::Text);
        const QRect r = option.rect;
        const int imageSpace = CHECK_IMAGE_WIDTH + 6;
        const QRect label(r.left() + 4 + imageSpace, r.top(), r.width() - 4 - imageSpace,
                          r.height());
        // The fill starts to the right of the check image, so a selection colours the name and not
        // the image.
        p->fillRect(label.adjusted(1, 0, 0, 0), back);
        const bool checked = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
        // The images lie in pairs: 0 and 1 are unchecked and checked, and adding 2 gives their
        // disabled forms. A checked code in a disabled list takes image 3. When the strip holds
        // fewer images, the row is drawn without one.
        const int image = (checked ? 1 : 0) + (enabled ? 0 : 2);
        if (m_images && image < m_images->size()) {
            const QPixmap &pm = m_images->at(image);
            const int x = r.left() + 4 + (imageSpace - 1 - LogicalWidth(pm)) / 2;
            const int y = r.top() + (r.height() - LogicalHeight(pm)) / 2 - 1;
            p->drawPixmap(x, y, pm);
        }
        QString name = index.data(Qt::DisplayRole).toString();
        const QFontMetrics metrics(option.font);
        EllipsizeText(metrics, name, label.width() - 4, 0);
        p->setPen(text);
        p->setFont(option.font);
        p->drawText(label.adjusted(4, 1, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, name);
        if (focus && (option.state & QStyle::State_HasFocus)) {
            QPen pen(text, 1, Qt::DotLine);
            p->setPen(pen);
            p->drawRect(label.adjusted(0, 0, -1, -1));
        }
    }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        // A row is at least 13 + 6 = 19 pixels high, so the image fits even when the font is
        // small.
        size.setHeight(std::max(size.height(), CHECK_IMAGE_WIDTH + 6));
        return size;
    }

    // Takes over the toggling from the base class, whose check rectangle would not match the image
    // drawn here. A left release toggles within the first 23 pixels of the row (13 + 10), a double
    // click anywhere on it, and the space key on the current row. The new state goes through the
    // model, so the list emits itemChanged and the dialog works out the depth limit again.
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override
    {
        const auto toggle = [&] {
            const bool checked = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
            model->setData(index, checked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
            return true;
        };
        if (event->type() == QEvent::MouseButtonRelease) {
            auto *mouse = static_cast<QMouseEvent *>(event);
            const int x = int(mouse->position().x()) - option.rect.left();
            if (mouse->button() == Qt::LeftButton && x >= 0 && x < CHECK_IMAGE_WIDTH + 10)
                return toggle();
        } else if (event->type() == QEvent::MouseButtonDblClick) {
            return toggle();
        } else if (event->type() == QEvent::KeyPress) {
            if (static_cast<QKeyEvent *>(event)->key() == Qt::Key_Space)
                return toggle();
        }
        return false;
    }

private:
    const QList<QPixmap> *m_images;
};

} // namespace

QList<CodeChoice> CollectTopLevelCodes(CTalDoc &doc, const QString &checkedCodes)
{
    QList<CodeChoice> codes;
    CTopicStore &store = doc.GetStore();
    CIdArray ids;
    store.ListKeys(TOPIC_CODEWORDS, ids);
    RowCursor row;
    for (int id : std::as_const(ids)) {
        // Codes below another code are skipped, and so are rows that cannot be read.
        if (!store.ReadRow(TOPIC_CODEWORDS, id, row, false) || row.GetInt(CodeField::PARENT) != 0)
            continue;
        CodeChoice code;
        code.id = id;
        code.order = row.GetInt(CodeField::INDEX);
        code.name = row.GetText(CodeField::NAME).left(511);
        code.depthLimit = doc.GetMinLeafDepth(id, 1);
        // The brackets are part of the search, so code 12 is found in "[3][12]" but not in
        // "[112]".
        code.checked = checkedCodes.contains(QStringLiteral("[%1]").arg(id));
        codes.append(code);
    }
    return codes;
}

// Writes the form that CollectTopLevelCodes reads back: with codes 3 and 12 checked the result is
// "[3][12]", and with none checked it is empty.
QString JoinCheckedCodes(const QList<CodeChoice> &codes)
{
    QString joined;
    for (const CodeChoice &code : codes)
        if (code.checked)
            joined += QStringLiteral("[%1]").arg(code.id);
    return joined;
}

QList<TextChoice> CollectScopeTexts(CTalDoc &doc, int kind, int id)
{
    CTopicStore &store = doc.GetStore();
    QList<TextChoice> texts;
    QSet<int> seen;
    // Each branch below ends here, so the rules for a text hold for every kind of scope: an id of
    // zero or less, a text met before and a text without a readable row are dropped. The order
    // number is the size of the list so far plus one, so it starts at 1 and has no gaps.
    auto add = [&](int text) {
        if (text <= 0 || seen.contains(text))
            return;
        RowCursor row;
        if (!store.ReadRow(TOPIC_TEXTS, text, row, false))
            return;
        seen.insert(text);
        texts.append({text, int(texts.size()) + 1});
    };
    // Texts in their groups' order, then by their own order.
    auto addSorted = [&](const CIdArray &ids) {
        struct Place {
            int group, index, id;
        };
        QList<Place> places;
        RowCursor row;
        for (int text : ids) {
            if (!store.ReadRow(TOPIC_TEXTS, text, row, false))
                continue;
            RowCursor group;
            const int groupId = row.GetInt(TextField::GROUP);
            // A text whose group cannot be read is sorted as if its group had index 0. Field 1 of
            // the group row serves as the group's place.
            const int groupIndex =
                store.ReadRow(TOPIC_TEXTGROUPS, groupId, group, false) ? group.GetInt(1) : 0;
            places.append({groupIndex, row.GetInt(TextField::INDEX), text});
        }
        // The sort is stable, so texts with equal group and text indexes keep the order in which
        // the store listed them.
        std::stable_sort(places.begin(), places.end(), [](const Place &a, const Place &b) {
            return a.group != b.group ? a.group < b.group : a.index < b.index;
        });
        for (const Place &place : std::as_const(places))
            add(place.id);
    };
    // The entries of a set, or of all sets, in their order.
    auto addLinks = [&](int setId) {
        CIdArray links;
        // Zero stands for the entries of every set, which are then sorted by set id first and by
        // their index within the set second.
        if (setId > 0)
            store.GetKeysByLink(TOPIC_TEXTLINKS, TOPIC_TEXTSETS, setId, links);
        else
            store.ListKeys(TOPIC_TEXTLINKS, links);
        struct Entry {
            int set, index, text;
        };
        QList<Entry> entries;
        RowCursor row;
        for (int link : std::as_const(links))
            if (store.ReadRow(TOPIC_TEXTLINKS, link, row, false))
                entries.append({row.GetInt(TextlinkField::SET), row.GetInt(SETLINK_FIELD_INDEX),
                                row.GetInt(TextlinkField::TEXT)});
        std::stable_sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) {
            return a.set != b.set ? a.set < b.set : a.index < b.index;
        });
        for (const Entry &entry : std::as_const(entries))
            add(entry.text);
    };
    CIdArray ids;
    switch (kind) {
    case 0:
    case TOPIC_TEXT_ROOT:
        store.ListKeys(TOPIC_TEXTS, ids);
        addSorted(ids);
        break;
    case TOPIC_TEXTGROUPS:
        store.GetKeysByLink(TOPIC_TEXTS, TOPIC_TEXTGROUPS, id, ids);
        addSorted(ids);
        break;
    case TOPIC_SET_ROOT:
        addLinks(0);
        break;
    case TOPIC_TEXTSETS:
        // Without this test an id of 0 would reach addLinks as its sign for all sets, and a
        // missing set would bring in the texts of every set.
        if (id > 0)
            addLinks(id);
        break;
    case TOPIC_TEXTS:
        add(id);
        break;
    case TOPIC_TEXTLINKS: {
        RowCursor row;
        if (store.ReadRow(TOPIC_TEXTLINKS, id, row, false))
            add(row.GetInt(TextlinkField::TEXT));
        break;
    }
    // An object of another kind has no texts to offer, and the caller gets an empty list.
    default:
        break;
    }
    return texts;
}

// ---------------------------------------------------------------------------

CQntCodesDlg::CQntCodesDlg(QWidget *parent) : CLocalizedDialog(TEMPLATE_ID, parent)
{
    setWindowTitle(Str(IDS_CAPTION));
    // Controls without an id get their texts here: the localisation looks
    // only at controls with ids.
    auto *depthLabel = new QLabel(UiString(IDS_DEPTH_LABEL), this);
    auto *codesLabel = new QLabel(UiString(IDS_CODES_LABEL), this);
    m_depth = new QLineEdit(this);
    m_spin = new QSpinBox(this);
    m_spin->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    // This range is provisional: UpdateDepthLimit sets the real one once the codes are in the
    // list.
    m_spin->setRange(0, 1);
    m_ok = new CFlatIconButton(this);
    m_cancel = new CFlatIconButton(this);
    m_checkAll = new CFlatIconButton(this);
    m_checkNone = new CFlatIconButton(this);
    m_list = new QListWidget(this);
    m_onlyActivated = new QCheckBox(Str(IDS_ONLY_ACTIVATED), this);
    SetControlId(m_depth, IDC_DEPTH);
    SetControlId(m_spin, IDC_SPIN);
    SetControlId(m_ok, IDC_OK);
    SetControlId(m_cancel, IDC_CANCEL);
    SetControlId(m_checkAll, IDC_CHECK_ALL);
    SetControlId(m_checkNone, IDC_CHECK_NONE);
    SetControlId(m_list, IDC_LIST);
    SetControlId(m_onlyActivated, IDC_ONLY_ACTIVATED);
    const std::pair<CFlatIconButton *, int> texts[] = {
        {m_ok, IDS_OK}, {m_cancel, IDS_CANCEL}, {m_checkAll, IDS_CHECK_ALL}, {m_checkNone, IDS_CHECK_NONE}};
    for (const auto &[button, string] : texts) {
        button->setText(UiString(string));
        button->SetToolTipText(UiString(string));
        button->setFocusPolicy(Qt::StrongFocus);
    }

    codesLabel->setGeometry(10, 8, 280, 18);
    m_list->setGeometry(10, 28, 280, 200);
    m_checkAll->setGeometry(10, 234, 136, 24);
    m_checkNone->setGeometry(154, 234, 136, 24);
    depthLabel->setGeometry(10, 270, 150, 22);
    m_depth->setGeometry(166, 270, 60, 22);
    m_spin->setGeometry(226, 270, 18, 22);
    m_onlyActivated->setGeometry(10, 300, 280, 22);
    m_ok->setGeometry(110, 334, 86, 26);
    m_cancel->setGeometry(204, 334, 86, 26);
    setFixedSize(300, 370);

    // Only the spin's arrows show; the field beside it holds the number.
    m_spin->setStyleSheet(QStringLiteral("QSpinBox { color: transparent; }"));
    // The spin takes no focus, so a click on its arrows leaves the focus in the depth field and
    // does not set off the correction that follows a loss of focus.
    m_spin->setFocusPolicy(Qt::NoFocus);
    // A step of the arrows is copied into the field. While m_filling is set the spin is only
    // following the field, and copying back would overwrite what is being corrected.
    connect(m_spin, &QSpinBox::valueChanged, this, [this](int value) {
        if (m_filling)
            return;
        m_depth->setText(QString::number(value));
    });
    // textChanged also fires when the code sets the text, so the list is greyed or enabled just
    // the same after a step of the spin.
    connect(m_depth, &QLineEdit::textChanged, this, [this] { OnDepthChange(); });
    m_depth->installEventFilter(this);
    connect(m_checkAll, &QAbstractButton::clicked, this, [this] { CheckAll(true); });
    connect(m_checkNone, &QAbstractButton::clicked, this, [this] { CheckAll(false); });
    connect(m_ok, &QAbstractButton::clicked, this, &CQntCodesDlg::accept);
    connect(m_cancel, &QAbstractButton::clicked, this, &CQntCodesDlg::reject);
    connect(m_list, &QListWidget::itemChanged, this, [this] {
        if (!m_filling)
            UpdateDepthLimit();
    });
}

// Gives the button with this control id, or null for an id that is not one of the four.
CFlatIconButton *CQntCodesDlg::Button(int id) const
{
    switch (id) {
    case IDC_OK: return m_ok;
    case IDC_CANCEL: return m_cancel;
    case IDC_CHECK_ALL: return m_checkAll;
    case IDC_CHECK_NONE: return m_checkNone;
    default: return nullptr;
    }
}

bool CQntCodesDlg::OnInitDialog()
{
    CLocalizedDialog::OnInitDialog();
    if (g_guiFont)
        m_list->setFont(*g_guiFont);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_checkImages = LoadBundleImages(CHECK_BITMAP, ColorFromColorref(IMAGE_MASK), CHECK_IMAGE_WIDTH);
    // The delegate keeps the address of m_checkImages, so that member must outlive it. The list is
    // its parent and deletes it.
    m_list->setItemDelegate(new CCodeRowDelegate(&m_checkImages, m_list));
    // The sort has to come before the rows are made, because each row stores an index into
    // m_codes. Reordering m_codes later would tie the rows to the wrong codes.
    std::stable_sort(m_codes.begin(), m_codes.end(), CompareChoiceOrder<CodeChoice>);
    std::stable_sort(m_texts.begin(), m_texts.end(), CompareChoiceOrder<TextChoice>);
    // Setting the check state of a row already in the list emits itemChanged. The flag holds back
    // UpdateDepthLimit until the rows are complete; otherwise a half-filled list could lower the
    // depth too far.
    m_filling = true;
    m_list->clear();
    for (int i = 0; i < m_codes.size(); ++i) {
        auto *item = new QListWidgetItem(m_codes[i].name, m_list);
        item->setData(Qt::UserRole, i);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(m_codes[i].checked ? Qt::Checked : Qt::Unchecked);
    }
    m_filling = false;
    // The caller's depth goes in unchecked and is corrected by the next call. With 5 given and
    // checked codes that allow 4 and 3, the field ends up showing 3.
    m_depth->setText(QString::number(m_nDepth));
    UpdateDepthLimit();
    m_onlyActivated->setChecked(m_bOnlyActivated);
    m_onlyActivated->setEnabled(m_bActivatedAvailable);
    return true;
}

int CQntCodesDlg::GetDepthLimit() const
{
    // -1 means that no checked code has been met yet. Checked codes with limits 4 and 2 give 2,
    // whatever an unchecked code allows. A stored limit below 1 counts as 1.
    int limit = -1;
    for (int row = 0; row < m_list->count(); ++row) {
        const QListWidgetItem *item = m_list->item(row);
        if (item->checkState() != Qt::Checked)
            continue;
        const int index = item->data(Qt::UserRole).toInt();
        if (index < 0 || index >= m_codes.size())
            continue;
        const int depth = std::max(1, m_codes[index].depthLimit);
        limit = limit < 0 ? depth : std::min(limit, depth);
    }
    return limit < 0 ? 1 : limit;
}

void CQntCodesDlg::UpdateDepthLimit()
{
    const int limit = GetDepthLimit();
    // With a limit of 3, a typed 7 becomes 3, and both "-4" and "abc" become 0.
    const int value = std::clamp(ReadDepth(m_depth->text()), 0, limit);
    // Both setRange and setValue can emit valueChanged, since a narrower range moves the value.
    // The flag stops these signals from writing to the field before the comparison below.
    m_filling = true;
    m_spin->setRange(0, limit);
    m_spin->setValue(value);
    m_filling = false;
    // Comparing text and not numbers also tidies entries such as "007", which becomes "7". A text
    // that is right already is left alone, which keeps the cursor where it is.
    if (m_depth->text() != QString::number(value))
        m_depth->setText(QString::number(value));
    m_spin->update();
}

// At depth 0 the list and both check buttons are disabled, yet the check marks stay and apply
// again when the depth rises. Text that is not a number greys them as well.
void CQntCodesDlg::OnDepthChange()
{
    const bool codes = ReadDepth(m_depth->text()) != 0;
    m_list->setEnabled(codes);
    m_checkAll->setEnabled(codes);
    m_checkNone->setEnabled(codes);
}

// Each row that changes emits itemChanged, so the limit is worked out again on the way. After the
// last row is cleared no code is checked, the limit is 1, and a greater depth has dropped to 1.
void CQntCodesDlg::CheckAll(bool checked)
{
    update();
    for (int row = 0; row < m_list->count(); ++row)
        m_list->item(row)->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

// The depth is corrected when the field loses the focus and not at each key, so a number can be
// typed digit by digit. The event still goes on to the base class.
bool CQntCodesDlg::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_depth && event->type() == QEvent::FocusOut)
        UpdateDepthLimit();
    return CLocalizedDialog::eventFilter(watched, event);
}

void CQntCodesDlg::accept()
{
    bool ok = false;
    // An unsigned conversion refuses a minus sign, an empty field and other text. The dialog then
    // stays open with the entry selected, and the caller's fields are unchanged.
    const uint depth = m_depth->text().trimmed().toUInt(&ok);
    if (!ok) {
        if (m_tellUser)
            m_tellUser(UiString(IDS_NOT_A_NUMBER));
        else
            QMessageBox::warning(this, windowTitle(), UiString(IDS_NOT_A_NUMBER));
        m_depth->setFocus();
        m_depth->selectAll();
        return;
    }
    // A depth typed past the limit counts as the limit, as on leaving the field.
    if (int(std::min<uint>(depth, 1000000)) > GetDepthLimit())
        UpdateDepthLimit();
    // The field is read again here, because UpdateDepthLimit may have just lowered the number in
    // it.
    m_nDepth = m_depth->text().toUInt();
    m_bOnlyActivated = m_onlyActivated->isChecked();
    for (int row = 0; row < m_list->count(); ++row) {
        const QListWidgetItem *item = m_list->item(row);
        const int index = item->data(Qt::UserRole).toInt();
        // The index stored with the row leads back to its code, and the check is copied there.
        // This happens only on OK, so a cancelled dialog leaves the checked flags as the caller
        // set them.
        if (index >= 0 && index < m_codes.size())
            m_codes[index].checked = item->checkState() == Qt::Checked;
    }
    CLocalizedDialog::accept();
}
