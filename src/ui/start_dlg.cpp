/*
 * Lets the user pick between a new and an existing project and a user name at start-up. The
 * constructor builds the widgets and their connections, and OnInitDialog fills them from the
 * public members, so the caller sets those first. AcceptChoice, reached by OK, a double click in
 * the list or Enter, writes the widgets' state back into the same members before it ends the
 * dialog; Cancel goes straight to reject and skips that. The pictures come from the bundle, with
 * drawn ones taking their place when it has none.
 */
#include "ui/start_dlg.h"

#include "platform/ui_strings.h"
#include "shell/app_globals.h"
#include "ui/control_id.h"
#include "ui/flat_combo_box.h"
#include "ui/flat_icon_button.h"
#include "ui/ui_utils.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPainterPath>
#include <QRadioButton>
#include <QVBoxLayout>

#include <pwd.h>
#include <unistd.h>

namespace
{
constexpr int IMAGE_SIZE = 32;
constexpr int REMOVE_IMAGE_SIZE = 15;

// The two pictures beside the choices, drawn when the bundle has no bitmap
// 202: a blank page with a star (new) and an opened folder (open).
QList<QPixmap> ChoiceImages()
{
    QList<QPixmap> images = LoadBundleImages(202, QColor(0xFF, 0x00, 0xFF), IMAGE_SIZE);
    // paintEvent takes index 0 for new and 1 for open, so a list with a single picture is of no
    // use: it is dropped and both are drawn.
    if (images.size() >= 2)
        return images;
    images.clear();
    QPixmap page(IMAGE_SIZE, IMAGE_SIZE);
    page.fill(Qt::transparent);
    {
        // The inner block ends the painter before the pixmap is copied into the list.
        QPainter p(&page);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QColor(0x50, 0x50, 0x50));
        p.setBrush(Qt::white);
        p.drawRect(6, 3, 18, 25);
        p.setPen(QColor(0xa0, 0xa0, 0xa0));
        // Four lines of text, at y 9, 13, 17 and 21, inside the page that spans 3 to 28.
        for (int y = 9; y < 25; y += 4)
            p.drawLine(9, y, 21, y);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xe8, 0xb0, 0x30));
        p.drawEllipse(QPointF(24, 24), 6, 6);
    }
    QPixmap folder(IMAGE_SIZE, IMAGE_SIZE);
    folder.fill(Qt::transparent);
    {
        QPainter p(&folder);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QColor(0x8a, 0x64, 0x10));
        p.setBrush(QColor(0xf0, 0xc8, 0x50));
        p.drawRect(3, 8, 24, 18);
        p.drawRect(3, 5, 10, 4);
        QPainterPath lid;
        lid.moveTo(7, 13);
        lid.lineTo(30, 13);
        lid.lineTo(26, 26);
        lid.lineTo(3, 26);
        lid.closeSubpath();
        p.setBrush(QColor(0xf8, 0xdc, 0x80));
        p.drawPath(lid);
    }
    images << page << folder;
    return images;
}

// The remove-user button's four states when the bundle has no bitmap 3044.
QImage RemoveUserStrip()
{
    // Four cells of 15 by 15 pixels side by side. The fill must stay the same colour that
    // OnInitDialog passes to SetImageList together with this strip.
    QImage strip(REMOVE_IMAGE_SIZE * 4, REMOVE_IMAGE_SIZE, QImage::Format_RGB32);
    strip.fill(QColor(0xFF, 0xFF, 0x00));
    QPainter p(&strip);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor colors[4] = {QColor(0xb0, 0x30, 0x30), QColor(0xe0, 0x30, 0x30),
                              QColor(0x80, 0x20, 0x20), QColor(0x90, 0x90, 0x90)};
    for (int i = 0; i < 4; ++i) {
        p.setPen(QPen(colors[i], 2));
        // Cell i starts at i * 15: for i = 2 that is 30, and its cross runs from 34 to 41.
        const int x = i * REMOVE_IMAGE_SIZE;
        p.drawLine(x + 4, 4, x + 11, 11);
        p.drawLine(x + 11, 4, x + 4, 11);
    }
    return strip;
}
} // namespace

// The password database is asked first; USER is the fallback when there is no entry or its name is
// empty. The result is still empty when both give nothing, and a name of 25 characters loses its
// last five.
QString AccountUserName()
{
    QString name;
    if (const passwd *entry = getpwuid(getuid()); entry && entry->pw_name)
        name = QString::fromLocal8Bit(entry->pw_name);
    if (name.isEmpty())
        name = qEnvironmentVariable("USER");
    return name.left(20);
}

CStartDlg::CStartDlg(QWidget *parent) : CLocalizedDialog(TEMPLATE_ID, parent)
{
    // Nothing later assigns this again, so a replacement set after construction stays in force.
    m_accountName = AccountUserName;
    m_images = ChoiceImages();

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    auto *choices = new QGridLayout;
    // Room for the pictures left of the two choices.
    choices->setContentsMargins(60, 4, 0, 0);
    choices->setVerticalSpacing(14);
    // Both radio buttons have the dialog as parent, which makes them one exclusive group in Qt:
    // checking one unchecks the other.
    m_pNew = new QRadioButton(UiString(29520), this);
    SetControlId(m_pNew, IDC_NEW_PROJECT);
    m_pOpen = new QRadioButton(UiString(29521), this);
    SetControlId(m_pOpen, IDC_OPEN_PROJECT);
    // 40 pixels, so that each row is high enough for its 32 pixel picture.
    m_pNew->setMinimumHeight(IMAGE_SIZE + 8);
    m_pOpen->setMinimumHeight(IMAGE_SIZE + 8);
    choices->addWidget(m_pNew, 0, 0);
    choices->addWidget(m_pOpen, 1, 0);
    layout->addLayout(choices);

    m_pList = new QListWidget(this);
    SetControlId(m_pList, IDC_RECENT_LIST);
    m_pList->setSelectionMode(QAbstractItemView::SingleSelection);
    m_pList->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_pList->setMinimumSize(420, 140);
    layout->addWidget(m_pList);

    auto *userRow = new QHBoxLayout;
    userRow->addWidget(new QLabel(UiString(29522), this));
    m_pUsers = new CFlatComboBox(Qt::white, this);
    m_pUsers->setEditable(true);
    // Enter in the edit field must not add the typed text as an entry, because AcceptChoice hands
    // all entries back as the known users.
    m_pUsers->setInsertPolicy(QComboBox::NoInsert);
    SetControlId(m_pUsers, IDC_USER);
    userRow->addWidget(m_pUsers, 1);
    m_pRemove = new CFlatIconButton(this);
    SetControlId(m_pRemove, IDC_REMOVE_USER);
    userRow->addWidget(m_pRemove);
    layout->addLayout(userRow);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    m_pOk = new CFlatIconButton(this);
    m_pOk->setText(UiString(29516));
    SetControlId(m_pOk, 1);
    m_pCancel = new CFlatIconButton(this);
    m_pCancel->setText(UiString(29523));
    SetControlId(m_pCancel, 2);
    buttons->addWidget(m_pOk);
    buttons->addWidget(m_pCancel);
    layout->addLayout(buttons);

    connect(m_pNew, &QRadioButton::toggled, this, [this] { UpdateListState(); });
    connect(m_pOpen, &QRadioButton::toggled, this, [this] { UpdateListState(); });
    connect(m_pList, &QListWidget::itemDoubleClicked, this, [this] { AcceptChoice(); });
    connect(m_pRemove, &QAbstractButton::clicked, this, [this] { RemoveUser(); });
    connect(m_pOk, &QAbstractButton::clicked, this, [this] { AcceptChoice(); });
    connect(m_pCancel, &QAbstractButton::clicked, this, &QDialog::reject);
}

CStartDlg::~CStartDlg() = default;

bool CStartDlg::OnInitDialog()
{
    CLocalizedDialog::OnInitDialog();
    activateWindow();
    setWindowTitle(g_appTitle);

    // Row 0 is the fixed entry that stands for another project, so m_recentPaths[i] is in row i +
    // 1. AcceptChoice relies on this order.
    m_pList->clear();
    m_pList->addItem(UiString(57748));
    for (const QString &path : m_recentPaths)
        m_pList->addItem(path);
    m_pList->setCurrentRow(0);

    (m_nChoice == CHOICE_OPEN ? m_pOpen : m_pNew)->setChecked(true);
    // toggled is emitted only when a button changes, so the list's state is also set directly for
    // a choice that was already checked.
    UpdateListState();
    if (m_nChoice == CHOICE_OPEN)
        m_pList->setFocus();

    m_pUsers->ResetContent();
    if (m_userNames.isEmpty()) {
        m_pUsers->AddItem(-1, m_strUser, 0);
    } else {
        // Case is ignored: with "Anna" known, a current user "anna" gets no second entry.
        bool listed = false;
        for (const QString &name : m_userNames) {
            m_pUsers->AddItem(-1, name, 0);
            listed = listed || name.compare(m_strUser, Qt::CaseInsensitive) == 0;
        }
        if (!listed)
            m_pUsers->AddItem(-1, m_strUser, 0);
    }
    int current = 0;
    for (int i = 0; i < m_pUsers->count(); ++i)
        if (m_pUsers->GetItemText(i).compare(m_strUser, Qt::CaseInsensitive) == 0) {
            current = i;
            break;
        }
    m_pUsers->setCurrentIndex(current);
    // Must follow setCurrentIndex, which puts the entry's own text into the edit field. The user's
    // spelling wins: "anna" is shown even when the entry is "Anna".
    m_pUsers->setEditText(m_strUser);

    if (!m_pRemove->SetImageList(3044, QColor(0xFF, 0xFF, 0x00), REMOVE_IMAGE_SIZE))
        m_pRemove->SetImageList(RemoveUserStrip(), QColor(0xFF, 0xFF, 0x00), REMOVE_IMAGE_SIZE);
    m_pRemove->SetToolTipText(UiString(5770));
    return true;
}

void CStartDlg::UpdateListState()
{
    m_pList->setEnabled(m_pOpen->isChecked());
}

// Removes the first entry that begins with the typed text, ignoring case: "an" removes "Anna". An
// empty text matches the first entry; without a match nothing goes. Either way the first entry is
// shown afterwards.
void CStartDlg::RemoveUser()
{
    const QString typed = m_pUsers->currentText();
    for (int i = 0; i < m_pUsers->count(); ++i) {
        if (m_pUsers->GetItemText(i).startsWith(typed, Qt::CaseInsensitive)) {
            m_pUsers->removeItem(i);
            break;
        }
    }
    // The box is never left empty, so entry 0 exists for the lines below. An empty m_accountName
    // is not called, as that would throw.
    if (m_pUsers->count() == 0)
        m_pUsers->AddItem(-1, m_accountName ? m_accountName() : QString(), 0);
    m_pUsers->setCurrentIndex(0);
    m_pUsers->setEditText(m_pUsers->GetItemText(0));
}

void CStartDlg::AcceptChoice()
{
    m_nChoice = m_pOpen->isChecked() ? CHOICE_OPEN : CHOICE_NEW;
    m_strPath.clear();
    const int row = m_pList->currentRow();
    // Row 0 and a missing current row (-1) both leave the path empty.
    if (m_nChoice == CHOICE_OPEN && row > 0)
        m_strPath = m_pList->item(row)->text();
    // The typed name need not be an entry. It is then returned only here, not in m_userNames, and
    // OnInitDialog adds it to the box the next time.
    m_strUser = m_pUsers->currentText();
    m_userNames.clear();
    for (int i = 0; i < m_pUsers->count(); ++i)
        m_userNames.append(m_pUsers->GetItemText(i));
    accept();
}

void CStartDlg::paintEvent(QPaintEvent *event)
{
    CLocalizedDialog::paintEvent(event);
    if (m_images.size() < 2)
        return;
    QPainter p(this);
    const QRect newRadio = m_pNew->geometry();
    const QRect openRadio = m_pOpen->geometry();
    // The choices start about 72 pixels in (margins of 12 and 60), which puts this picture at
    // about x 20 and its right edge at 52, clear of the button.
    p.drawPixmap(newRadio.left() - 52, newRadio.center().y() - 20, m_images[0]);
    p.drawPixmap(openRadio.left() - 48, openRadio.center().y() - 17, m_images[1]);
}

void CStartDlg::keyPressEvent(QKeyEvent *event)
{
    // The flat buttons are no default buttons: Enter accepts here.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // The key stops here and does not reach the base class as well.
        AcceptChoice();
        return;
    }
    CLocalizedDialog::keyPressEvent(event);
}
