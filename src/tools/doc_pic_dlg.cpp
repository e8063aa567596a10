/*
 * Shows a picture in a tool window with a toolbar above it and saves that picture as a bitmap. The
 * opener fills four pairs of colour and id arrays before the window is shown; the two switches
 * choose one pair, and the child widget is pointed at it without copying. Switches and placement
 * are read from the profile when the dialog initialises and written back both on closing and on
 * destruction. Each toggle changes its flag, repoints the picture and then brings the toolbar
 * checks into line.
 */
#include "tools/doc_pic_dlg.h"

#include "platform/display_loss.h"
#include "platform/ui_strings.h"
#include "shell/profile.h"
#include "shell/tal_app.h"
#include "tools/doc_pic_wnd.h"
#include "ui/control_id.h"
#include "ui/ui_utils.h"
#include "ui/file_prompt.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QToolBar>

namespace
{

constexpr int IDS_CAPTION = 100115;
constexpr int IDS_SAVE_TITLE = 57714;
constexpr int IDS_WRITE_FAILED = 118703; // "%1 could not be written: %2"
constexpr int ICON_PORTRAIT = 18;
constexpr int TOOL_BITMAP = 245;
constexpr int TOOL_IMAGE = 17;
constexpr int BAR_HEIGHT = 31;
const char *const SECTION = "DocPic";

// The tip of a command: its string's text after the first line break.
QString ToolTipOf(int id)
{
    // For "Save\nSaves the picture" the tip is "Saves the picture", cut to 79 characters; a string
    // without a line break gives no tip.
    const QString text = UiString(id);
    const int cut = int(text.indexOf(QLatin1Char('\n')));
    return cut < 0 ? QString() : text.mid(cut + 1).trimmed().left(79);
}

} // namespace

CDocPicDlg::CDocPicDlg(QWidget *parent, const QList<QPixmap> *icons, CProfile *profile)
    : CLocalizedDialog(TEMPLATE_ID, parent), m_icons(icons), m_pProfile(profile)
{
    // The window deletes itself once closed, so it has to be created with new and not used after
    // closing.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setModal(false);
    setWindowTitle(UiString(IDS_CAPTION) + QStringLiteral(": "));
    setMinimumSize(178, 270);
    resize(340, 480);
    m_picture = new CDocPicWnd(this);
    m_toolBar = new QToolBar(this);
    SetControlId(m_toolBar, TOOL_BAR_ID);
    m_toolBar->setIconSize(QSize(TOOL_IMAGE, TOOL_IMAGE));
    const QList<QIcon> images = LoadBundleIcons(TOOL_BITMAP, QColor(0, 255, 255), TOOL_IMAGE);
    int image = 0;
    // A 0 stands for a separator and takes no image, so the four commands use images 0 to 3 in
    // this order.
    for (int id : {ID_SAVE_PICTURE, 0, ID_FULL_VIEW, ID_INTERSECT, 0, ID_CLOSE}) {
        if (id == 0) {
            m_toolBar->addSeparator();
            continue;
        }
        QAction *action = m_toolBar->addAction(
            UiString(id).section(QLatin1Char('\n'), 0, 0).remove(QLatin1Char('&')));
        action->setData(id);
        action->setToolTip(ToolTipOf(id));
        // With too few images the remaining actions keep just their text.
        if (image < images.size())
            action->setIcon(images[image]);
        ++image;
        action->setCheckable(id == ID_FULL_VIEW || id == ID_INTERSECT);
        // The triggered signal comes from a user's click and not from setChecked, so UpdateButtons
        // can set the checks without running a command again.
        connect(action, &QAction::triggered, this, [this, id] {
            switch (id) {
            case ID_SAVE_PICTURE:
                OnSavePicture();
                break;
            case ID_FULL_VIEW:
                OnToggleFullView();
                break;
            case ID_INTERSECT:
                OnToggleIntersect();
                break;
            default:
                reject();
                break;
            }
        });
    }
    m_tell = [this](const QString &text) { QMessageBox::warning(this, windowTitle(), text); };
    m_promptFile = [this] {
        return PromptFileName(this, MakeFilePrompt("portrait picture export", FilePromptMode::Save, UiString(IDS_SAVE_TITLE), QString(), QStringLiteral("Bitmap (*.bmp)")));
    };
}

CDocPicDlg::~CDocPicDlg()
{
    SaveSettings();
}

CProfile &CDocPicDlg::Profile() const
{
    return m_pProfile ? *m_pProfile : AppProfile();
}

QAction *CDocPicDlg::Action(int id) const
{
    // Separators carry no data and read as 0, so they match no command id.
    for (QAction *action : m_toolBar->actions())
        if (action->data().toInt() == id)
            return action;
    return nullptr;
}

bool CDocPicDlg::OnInitDialog()
{
    CLocalizedDialog::OnInitDialog();
    if (m_icons && ICON_PORTRAIT < m_icons->size())
        setWindowIcon(QIcon(m_icons->at(ICON_PORTRAIT)));
    // The title is set again because the opener supplies the suffix after construction.
    setWindowTitle(UiString(IDS_CAPTION) + QStringLiteral(": ") + m_strTitleSuffix);
    CProfile &profile = Profile();
    WindowPlacement placement;
    if (ParseWindowPlacementText(profile.GetString(QLatin1String(SECTION), QStringLiteral("WindowPos")),
                                 placement)) {
        // The stored right and bottom lie one past the last pixel, while QRect counts its corners
        // as inside: left 100 and right 440 give a width of 340.
        const QRect rect(QPoint(placement.left, placement.top),
                         QPoint(placement.right - 1, placement.bottom - 1));
        // A rectangle below the minimum size or of 10,000 and more is ignored, which leaves the
        // size set in the constructor.
        if (rect.width() >= 178 && rect.height() >= 270 && rect.width() < 10000 &&
            rect.height() < 10000)
            setGeometry(rect);
    }
    // Both switches must be read before PointPicture, which derives the pair from them.
    m_bFullView = profile.GetInt(QLatin1String(SECTION), QStringLiteral("FullView"), 0) != 0;
    m_bIntersect = profile.GetInt(QLatin1String(SECTION), QStringLiteral("Intersect"), 0) != 0;
    PointPicture();
    Layout();
    UpdateButtons();
    return true;
}

void CDocPicDlg::PointPicture()
{
    // Full view alone gives pair 1, intersect alone 2, both together 3. The widget receives
    // addresses of this dialog's own vectors.
    const int pair = SelectedPair();
    m_picture->SetArrays(&m_colors[pair], &m_ids[pair]);
}

void CDocPicDlg::UpdateButtons()
{
    if (QAction *full = Action(ID_FULL_VIEW))
        full->setChecked(m_bFullView);
    if (QAction *mix = Action(ID_INTERSECT))
        mix->setChecked(m_bIntersect);
}

void CDocPicDlg::OnToggleFullView()
{
    m_bFullView = !m_bFullView;
    PointPicture();
    update();
    UpdateButtons();
}

void CDocPicDlg::OnToggleIntersect()
{
    m_bIntersect = !m_bIntersect;
    PointPicture();
    update();
    UpdateButtons();
}

bool CDocPicDlg::SavePicture(const QString &path)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QString error;
    // The picture widget alone is saved, without toolbar or margins, at its present size on
    // screen.
    const bool saved = SaveWindowAsBmp(m_picture, path, &error);
    // The normal cursor returns before a failure is reported, so the message box does not appear
    // under the wait cursor.
    QApplication::restoreOverrideCursor();
    if (!saved && m_tell)
        m_tell(UiFormat(UiString(IDS_WRITE_FAILED), {QDir::toNativeSeparators(path), error}));
    return saved;
}

void CDocPicDlg::OnSavePicture()
{
    const QString path = m_promptFile ? m_promptFile() : QString();
    if (path.isEmpty())
        return;
    // Where the file dialog covered the picture, it is drawn again first.
    PumpPaintEvents();
    SavePicture(path);
}

void CDocPicDlg::Layout()
{
    // A window of 340 x 480 leaves the picture 326 x 442 at (7, 31); the lower bound of 0 keeps
    // sizes from going negative.
    m_toolBar->setGeometry(0, 0, width(), BAR_HEIGHT);
    m_picture->setGeometry(7, BAR_HEIGHT, std::max(0, width() - 14),
                           std::max(0, height() - BAR_HEIGHT - 7));
}

void CDocPicDlg::resizeEvent(QResizeEvent *event)
{
    CLocalizedDialog::resizeEvent(event);
    Layout();
}

void CDocPicDlg::SaveSettings()
{
    CProfile &profile = Profile();
    // A hidden window writes its switches but no placement, so the destructor's call after closing
    // leaves the position written by done as it is.
    if (isVisible()) {
        const QRect rect = geometry();
        WindowPlacement placement;
        placement.showCmd = 1;
        placement.minX = placement.minY = placement.maxX = placement.maxY = -1;
        placement.left = rect.left();
        placement.top = rect.top();
        placement.right = rect.right() + 1;
        placement.bottom = rect.bottom() + 1;
        profile.WriteString(QLatin1String(SECTION), QStringLiteral("WindowPos"),
                            WindowPlacementText(placement));
    }
    profile.WriteInt(QLatin1String(SECTION), QStringLiteral("FullView"), m_bFullView ? 1 : 0);
    profile.WriteInt(QLatin1String(SECTION), QStringLiteral("Intersect"), m_bIntersect ? 1 : 0);
}

void CDocPicDlg::done(int result)
{
    // Close, Esc, Enter and the close box all end here.
    SaveSettings();
    CLocalizedDialog::done(result);
}
