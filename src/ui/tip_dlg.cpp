/*
 * Shows tips from RTF files one at a time in a modeless dialog that deletes itself when closed.
 * OnInitDialog restores the position and tip index from the profile, then CollectTips fills the
 * parallel lists of file names and titles, which ShowTip and the two step methods address through
 * m_index. SaveState writes position, check box and index back, and m_saved keeps a close followed
 * by the destructor from writing twice.
 */
#include "ui/tip_dlg.h"

#include "platform/file_utils.h"
#include "platform/locale_text.h"
#include "platform/ui_strings.h"
#include "shell/app_globals.h"
#include "shell/bundle_strings.h"
#include "shell/profile.h"
#include "shell/tal_app.h"
#include "ui/control_id.h"
#include "ui/flat_icon_button.h"
#include "ui/rich_edit50_ctrl.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

namespace
{
// Tip files are a few kilobytes; anything far beyond is not a tip.
constexpr qint64 MAX_TIP_BYTES = 4 * 1024 * 1024;

const QString SECTION = QStringLiteral("Tipps");

// The number in the last eight characters of the title.
int TipNumber(const QString &title)
{
    // A title shorter than eight characters is taken whole.
    return ParseLeadingInt(QStringView(title).right(8));
}
} // namespace

CTipDlg::CTipDlg(QWidget *parent, CTipDlg **slot, const QString &programDir)
    : CLocalizedDialog(TEMPLATE_ID, parent), m_pSlot(slot)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    setWindowTitle(UiString(29530));
    QString base = programDir.isEmpty() ? g_programDir : programDir;
    // Only a non-empty base gets a slash; an empty one would otherwise turn the folder into a path
    // from the root.
    if (!base.isEmpty() && !base.endsWith(u'/'))
        base += u'/';
    m_folder = base + LoadBundleString(BUNDLE_STRING_TIP_FOLDER);
    // ShowTip appends the file name directly, so the folder has to end in a slash.
    if (!m_folder.isEmpty() && !m_folder.endsWith(u'/'))
        m_folder += u'/';

    auto *layout = new QVBoxLayout(this);
    m_pText = new CRichEdit50Ctrl(this);
    SetControlId(m_pText, IDC_TIP_TEXT);
    m_pText->setMinimumSize(420, 220);
    layout->addWidget(m_pText, 1);

    auto *row = new QHBoxLayout;
    m_pStartup = new QCheckBox(UiString(29531), this);
    SetControlId(m_pStartup, IDC_SHOW_AT_STARTUP);
    row->addWidget(m_pStartup);
    row->addStretch();
    m_pPrevious = new CFlatIconButton(this);
    m_pPrevious->setText(UiString(29532));
    SetControlId(m_pPrevious, IDC_PREVIOUS);
    m_pNext = new CFlatIconButton(this);
    m_pNext->setText(UiString(29533));
    SetControlId(m_pNext, IDC_NEXT);
    m_pClose = new CFlatIconButton(this);
    m_pClose->setText(UiString(29534));
    SetControlId(m_pClose, IDC_CLOSE);
    row->addWidget(m_pPrevious);
    row->addWidget(m_pNext);
    row->addWidget(m_pClose);
    layout->addLayout(row);

    connect(m_pPrevious, &QAbstractButton::clicked, this, [this] { ShowPreviousTip(); });
    connect(m_pNext, &QAbstractButton::clicked, this, [this] { ShowNextTip(); });
    connect(m_pClose, &QAbstractButton::clicked, this, &QWidget::close);
}

CTipDlg::~CTipDlg()
{
    // Covers deletion without a close. The check box can still be read, as child widgets are
    // deleted only after this body.
    SaveState();
    // The caller's pointer is cleared only while it still points here, so another dialog stored
    // there is kept.
    if (m_pSlot && *m_pSlot == this)
        *m_pSlot = nullptr;
}

bool CTipDlg::OnInitDialog()
{
    CLocalizedDialog::OnInitDialog();
    m_saved = false;
    // Kept apart because ShowTip builds each title from it; building on the current title would
    // pile up the numbers.
    m_caption = windowTitle();
    m_pStartup->setChecked(m_bStartup);

    adjustSize();
    if (const QScreen *screen =
            parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen()) {
        const QRect area = parentWidget() && parentWidget()->isVisible()
                               ? parentWidget()->frameGeometry()
                               : screen->availableGeometry();
        // Centres the dialog: for a centre of (500, 400) and a size of 420 by 300 it moves to
        // (291, 251). A valid stored placement below overrides this.
        move(area.center() - rect().center());
    }
    CProfile &profile = AppProfile();
    WindowPlacement placement;
    if (ParseWindowPlacementText(profile.GetString(SECTION, QStringLiteral("WindowPos")),
                                 placement) &&
        placement.right > placement.left && placement.bottom > placement.top) {
        // Where the desktop allows it; a compositor may keep its own position.
        setGeometry(placement.left, placement.top, placement.right - placement.left,
                    placement.bottom - placement.top);
    }
    m_index = profile.GetInt(SECTION, QStringLiteral("Tipp"), 0);

    m_pText->setReadOnly(true);
    CollectTips();
    // Needs the collected titles. An index past the end, as stored after the last tip or left when
    // files have gone, starts over at 0. Without tips ShowTip returns at once.
    if (m_index < 0 || m_index >= m_titles.size())
        m_index = 0;
    ShowTip();
    return true;
}

void CTipDlg::CollectTips()
{
    QDir dir(m_folder);
    m_files = dir.entryList({QStringLiteral("*.tip")}, QDir::Files | QDir::Readable, QDir::NoSort);
    // By title, ignoring case; titles that compare equal keep the folder's order.
    const auto title = [](const QString &name) { return QStringView(name).chopped(4); };
    // chopped(4) takes off ".tip", which the name filter guarantees to be there.
    std::stable_sort(m_files.begin(), m_files.end(), [&title](const QString &a, const QString &b) {
        return title(a).compare(title(b), Qt::CaseInsensitive) < 0;
    });
    m_titles.clear();
    for (const QString &name : std::as_const(m_files))
        m_titles.append(title(name).toString());
}

void CTipDlg::ShowTip()
{
    if (m_index < 0 || m_index >= m_files.size())
        return;
    QByteArray rtf;
    // A file that cannot be read or is too large leaves the former text and title in place, while
    // m_index has already moved on.
    if (ReadSmallRegularFile(m_folder + m_files[m_index], MAX_TIP_BYTES, rtf) != SmallFileRead::Ok)
        return;
    m_pText->StreamInRtf(&rtf, false);
    setWindowTitle(
        QStringLiteral("%1   (%2)").arg(m_caption, QString::number(TipNumber(m_titles[m_index]))));
}

void CTipDlg::ShowNextTip()
{
    // Paints the button now, before the tip is loaded.
    m_pNext->repaint();
    if (m_titles.isEmpty())
        return;
    // Wraps round: with three tips, 2 is followed by 0.
    m_index = m_index + 1 >= m_titles.size() ? 0 : m_index + 1;
    ShowTip();
}

void CTipDlg::ShowPreviousTip()
{
    m_pPrevious->repaint();
    if (m_titles.isEmpty())
        return;
    // Wraps the other way: with three tips, 0 is followed by 2.
    m_index = m_index <= 0 ? int(m_titles.size()) - 1 : m_index - 1;
    ShowTip();
}

void CTipDlg::SaveState()
{
    if (m_saved)
        return;
    m_saved = true;
    CProfile &profile = AppProfile();
    // For a maximised window this is the rectangle it returns to, not the one filling the screen.
    const QRect normal = normalGeometry().isValid() ? normalGeometry() : geometry();
    WindowPlacement placement;
    placement.showCmd = isMinimized() ? 2 : (isMaximized() ? 3 : 1);
    placement.minX = placement.minY = placement.maxX = placement.maxY = -1;
    placement.left = normal.left();
    placement.top = normal.top();
    // Left plus width, as QRect::right() is one less: 100 and 420 give 520, from which
    // OnInitDialog gets the width 420 back.
    placement.right = normal.left() + normal.width();
    placement.bottom = normal.top() + normal.height();
    profile.WriteString(SECTION, QStringLiteral("WindowPos"), WindowPlacementText(placement));
    profile.WriteInt(SECTION, QStringLiteral("ShowOnStartUp"), m_pStartup->isChecked() ? 1 : 0);
    // One further, so that the next start shows the following tip.
    profile.WriteInt(SECTION, QStringLiteral("Tipp"), m_index + 1);
}

void CTipDlg::StoreWindowSettings()
{
    if (m_saved)
        return;
    SaveState();
    // The window stays open and may still change, so its later close must store again.
    m_saved = false;
}

void CTipDlg::closeEvent(QCloseEvent *event)
{
    SaveState();
    // The base class is left out on purpose: QDialog's closeEvent can call reject(), which here
    // calls close() again.
    event->accept();
}

void CTipDlg::reject()
{
    // Escape ends a QDialog through reject(). Going through close() makes it store the state and
    // delete the dialog like the Close button.
    close();
}
