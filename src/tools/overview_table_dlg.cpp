/*
 * Shows the records of one type as a table in a non-modal tool window: heading and count on top, a
 * tool bar, for some types a text preview over a draggable splitter, then the list. For texts a
 * second list with the variables can take the first one's place; both fill the same rectangle and
 * m_bShowVariables decides which one shows. Tool bar buttons and accelerator keys meet in
 * OnCommand, which works on the lists or hands the command to the frame. Closing stores columns,
 * placement and splitter in the profile, and the destructor then tells the frame. The methods at
 * the end answer for and change the main list when objects change elsewhere.
 */
#include "tools/overview_table_dlg.h"

#include "data/topic_ids.h"
#include "platform/count_text.h"
#include "platform/file_utils.h"
#include "platform/ui_strings.h"
#include "shell/app_globals.h"
#include "shell/profile.h"
#include "tools/dialog_placement.h"
#include "ui/localized_dialog.h"
#include "ui/main_status_bar.h"
#include "ui/object_list_ctrl.h"
#include "ui/pane_request_owner.h"
#include "ui/rich_edit50_ctrl.h"
#include "ui/ui_utils.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>
#include <QShortcut>
#include <QStyle>

namespace
{

constexpr int TOOLBAR_HEIGHT = 31;
// Also the height of the splitter: the strip InSplitterZone tests is exactly the gap RecalcLayout
// leaves between preview and list.
constexpr int MARGIN = 7;
constexpr int HEADER_HEIGHT = 20;
constexpr int ACCELERATOR_TABLE = 182;
constexpr int STRING_VARIABLES_TITLE = 547;
constexpr int STRING_VARIABLES_NOUN = 57724;
constexpr int STRING_VARIABLE_NOUN = 147739;
constexpr int STRING_DELETE_VARIABLES = 5785;
constexpr int STRING_EXPORT_FAILED = 118690;
constexpr int STRING_EXPORT_CAPTION = 57714;
constexpr int STRING_SELECTED_ROWS_EXPORTED_ONE = 181000;
constexpr int STRING_SELECTED_ROWS_EXPORTED = 181001;

// The first line of a command's string is its caption; the second its tip.
QString TipOf(int stringId)
{
    const QString text = UiString(stringId);
    // Of "Export\nWrites the table" the part after the break remains; a string without a break is
    // used whole. Either way the tip ends after 80 characters.
    const qsizetype at = text.indexOf(QLatin1Char('\n'));
    return (at >= 0 ? text.mid(at + 1) : text).trimmed().left(80);
}

// The count at the right of the heading: the noun for one, else the plural.
QString InfoLine(qint64 count, int singularId, int pluralId)
{
    // The trailing blanks keep the text off the window's right edge, since the label that shows it
    // is aligned right.
    return QStringLiteral("%1 %2    ")
        .arg(CountText(count), UiString(CountedStringId(count, singularId, pluralId)));
}

} // namespace

// ---------------------------------------------------------------- tool bar

COverviewToolBar::COverviewToolBar(int type, QWidget *parent) : QToolBar(parent)
{
    setIconSize(QSize(17, 17));
    // The images belong to the buttons in their order, without gaps for separators: with the
    // commands A, 0, B the button A takes image 0 and B image 1.
    const QList<QIcon> images = LoadBundleIcons(OverviewToolBarBitmap(type), QColor(192, 192, 192), 17);
    int image = 0;
    for (int command : OverviewToolBarButtons(type)) {
        if (command == 0) {
            addSeparator();
            continue;
        }
        QAction *action = addAction(QString());
        // A button beyond the last image shows the first line of its string instead, so a short or
        // unloaded strip still leaves usable buttons.
        if (image < images.size())
            action->setIcon(images[image]);
        else
            action->setText(UiString(command).section(QLatin1Char('\n'), 0, 0));
        ++image;
        action->setData(command);
        action->setToolTip(TipOf(OverviewToolTipString(command, false)));
        connect(action, &QAction::triggered, this, [this, command] { emit Command(command); });
        // Both lists grow together, because Button() finds a command's position in the one and
        // reads the action at the same position in the other.
        m_commands.append(command);
        m_actions.append(action);
    }
}

QAction *COverviewToolBar::Button(int command) const
{
    // Null for a command this type's bar doesn't have, so code that serves several types tests the
    // result.
    const qsizetype at = m_commands.indexOf(command);
    return at >= 0 ? m_actions[at] : nullptr;
}

// ---------------------------------------------------------------- window

COverviewTableDlg::COverviewTableDlg(QWidget *parent, QWidget *owner, COverviewFrame *frame,
                                     CProfile *profile, const Setup &setup)
    : QDialog(parent, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::WindowMinMaxButtonsHint),
      m_nType(setup.type), m_strCaption(setup.caption), m_bShowVariables(setup.showVariables),
      m_nOrigin(setup.origin), m_columnIds(setup.columnIds), m_frame(frame), m_profile(profile)
{
    // Cast across to QObject so that the end of the frame can be noticed. Whether the cast worked
    // is kept apart: later a null m_frameAlive alone could not tell a frame that has gone from one
    // that never was a QObject.
    m_frameAlive = dynamic_cast<QObject *>(frame);
    m_frameIsObject = m_frameAlive != nullptr;
    // The window has to be created with new, and a plain pointer to it dangles once it was closed.
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    // LoadSettings refuses a saved size below the same 200 by 150; change the two together.
    setMinimumSize(200, 150);
    resize(760, 520); // until a saved placement says otherwise
    // Without tracking, move events come only while a button is held, and the cursor would not
    // change over the splitter.
    setMouseTracking(true);
    m_settings = OverviewSettingsForType(m_nType);
    m_listener = new CListChangeListener(this);
    m_listener->hide();
    m_listener->SetOwner(this);
    m_header = new CHeaderStatic(this);
    m_info = new CHeaderStatic(this);
    m_info->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_toolBar = new COverviewToolBar(m_nType, this);
    connect(m_toolBar, &COverviewToolBar::Command, this, &COverviewTableDlg::OnCommand);
    m_preview = new CRichEdit50Ctrl(this);
    m_preview->setReadOnly(true);
    m_list = new CObjectListCtrl(this);
    m_list->setObjectName(QStringLiteral("OverviewList"));
    SetPaneRequestOwner(m_list, owner);
    m_list->SetProfile(profile);
    m_list->SetContent(m_nType, setup.subMode, setup.parentKey, setup.columnIds, setup.keys);
    // Other types, and texts opened without variables, have no second list, which is why m_varList
    // is tested before use throughout.
    if (m_nType == TOPIC_TEXTS && setup.withVariables) {
        m_varList = new CObjectListCtrl(this);
        m_varList->setObjectName(QStringLiteral("VariablesList"));
        SetPaneRequestOwner(m_varList, owner);
        m_varList->SetProfile(profile);
        m_varList->SetContent(TOPIC_VARIABLES, 0, 0, setup.variableColumnIds,
                              setup.variableKeys);
    }

    // Settings of the type.
    if (m_settings.titleString)
        setWindowTitle(UiString(m_settings.titleString));
    m_strNoun = UiString(m_settings.nounString);
    m_nForwardCommand = m_settings.forwardCommand;
    m_bPreview = m_settings.preview;
    m_list->SetFullNameReferences(m_settings.fullNameRefs);
    m_list->SetRestoreSavedOrder(m_settings.restoreOrder);
    // The preview is created for every type and merely hidden where it isn't wanted, so it can be
    // asked for the focus without regard to the type.
    m_preview->setVisible(m_bPreview);
    if (g_guiFont) {
        m_header->setFont(*g_guiFont);
        m_info->setFont(*g_guiFont);
        m_list->setFont(*g_guiFont);
    }
    for (CObjectListCtrl *list : {m_list, m_varList}) {
        if (list)
            list->SetFitColumnsToTexts(true);
    }
    m_list->LoadColumnState(true);
    m_list->InitColumns(m_settings.chooser, m_settings.cellsEditable, m_settings.combosAllowed,
                        m_settings.bitmap, m_settings.color, m_settings.headerMenu);
    if (m_bPreview)
        m_list->SetPreviewEditor(m_preview);
    if (m_varList) {
        m_varList->LoadColumnState(true);
        m_varList->InitColumns(false, true, false, 3079, m_settings.color, true);
        m_varList->setVisible(m_bShowVariables);
        m_list->setVisible(!m_bShowVariables);
    } else {
        // Without a second list the caller's wish to show variables is dropped. UpdateHeaderLine
        // looks at this flag alone and would otherwise put the variables' title over the main
        // list.
        m_bShowVariables = false;
    }
    for (CObjectListCtrl *list : {m_list, m_varList}) {
        if (!list)
            continue;
        connect(list, &CObjectListCtrl::ListChanged, this, &COverviewTableDlg::UpdateInfoLine);
        if (list == m_list)
            connect(list, &CObjectListCtrl::ListChanged, this, [this] {
                // Without a source the caption given at construction or by SetRows stays. Only the
                // main list renews it; while the variables show, UpdateHeaderLine keeps their
                // title and the new caption waits.
                if (!m_captionSource)
                    return;
                m_strCaption = m_captionSource();
                UpdateHeaderLine();
            });
        connect(list, &CObjectListCtrl::ListSelectionChanged, this,
                &COverviewTableDlg::UpdateToolBar);
        connect(list, &CObjectListCtrl::ColumnsFitted, this,
                [this, list] { FitWidthToColumns(list); });
    }
    // Has to come before LoadSettings, which sets it to 0 when it takes over a saved placement.
    // Set afterwards, it would let FitWidthToColumns widen a window the user had sized.
    m_nProgramWidth = width();
    LoadSettings();

    // The window's keys come before every control's, the preview's and the cell
    // editors' included: the commands themselves pass them on to the right place.
    m_keys = new CAcceleratorKeys(this, [this](int command) {
        OnCommand(command);
        // The answer is true even for a command that OnCommand ignores.
        return true;
    });
    m_keys->SetTable(LoadAcceleratorTable(ACCELERATOR_TABLE));
    m_keys->SetActive(true);

    // Delete removes the selected codings or variables while their list has
    // the focus; a cell editor that has it keeps the key for its text.
    for (CObjectListCtrl *list : {m_nType == TOPIC_CODINGS ? m_list : nullptr, m_varList}) {
        if (!list)
            continue;
        auto *deleteKey = new QShortcut(QKeySequence::Delete, list);
        deleteKey->setContext(Qt::WidgetShortcut);
        connect(deleteKey, &QShortcut::activated, this, [this, list] { OnDeleteKey(list); });
    }

    // Last, because these calls need the final m_bShowVariables, the filled lists and the splitter
    // position that LoadSettings read.
    UpdateHeaderLine();
    UpdateInfoLine();
    UpdateToolBar();
    RecalcLayout();
}

COverviewTableDlg::~COverviewTableDlg()
{
    // A frame side that is no QObject lives as long as the window.
    const bool alive = m_frameAlive || !m_frameIsObject;
    // Told from here and not from closeEvent, so the frame also hears of a window that is
    // destroyed without being closed, for instance along with its parent.
    if (m_frame && alive)
        m_frame->OverviewClosed(m_nType);
}

QString COverviewTableDlg::HeaderText() const
{
    // Includes the four blanks UpdateHeaderLine puts before the caption.
    return m_header->text();
}

QString COverviewTableDlg::InfoText() const
{
    return m_info->text();
}

void COverviewTableDlg::UpdateHeaderLine()
{
    m_header->setText(QStringLiteral("    ") +
                      (m_bShowVariables ? UiString(STRING_VARIABLES_TITLE) : m_strCaption));
}

void COverviewTableDlg::UpdateInfoLine()
{
    if (m_bShowVariables && m_varList)
        m_info->setText(InfoLine(m_varList->GetObjectCount(), STRING_VARIABLE_NOUN,
                                 STRING_VARIABLES_NOUN));
    else
        m_info->setText(InfoLine(m_list->GetObjectCount(), m_settings.singularNounString,
                                 m_settings.nounString));
}

void COverviewTableDlg::SetRows(int subMode, int parentKey, const QList<std::uint32_t> &keys,
                                const QString &caption)
{
    // The caption is kept even while the variables show, so that switching back finds the right
    // heading.
    m_strCaption = caption;
    if (!m_bShowVariables) {
        m_header->setText(QStringLiteral("    ") + caption);
        // Counts the keys handed in, not the list's rows, because the list takes them over only
        // below; heading and count are thus right before it starts.
        m_info->setText(
            InfoLine(keys.size(), m_settings.singularNounString, m_settings.nounString));
    }
    m_list->SetRows(subMode, parentKey, keys);
}

void COverviewTableDlg::SetCaptionSource(std::function<QString()> source)
{
    // The source is called at once and again whenever the main list changes, so whatever it
    // captures has to live as long as the window or until another source replaces it. An empty
    // function ends the updates and leaves the last caption.
    m_captionSource = std::move(source);
    if (!m_captionSource)
        return;
    m_strCaption = m_captionSource();
    UpdateHeaderLine();
}

void COverviewTableDlg::ApplyUiFont()
{
    if (!g_guiFont)
        return;
    m_header->setFont(*g_guiFont);
    m_info->setFont(*g_guiFont);
    m_list->setFont(*g_guiFont);
    update();
}

// ---------------------------------------------------------------- layout

void COverviewTableDlg::RecalcLayout()
{
    // A call before the constructor has made the tool bar does nothing.
    if (!m_toolBar)
        return;
    const int cx = width();
    const int cy = height();
    m_header->setGeometry(0, 0, cx / 2, HEADER_HEIGHT);
    // The remainder instead of another half gives the odd pixel to the count: a width of 761 is
    // split into 380 and 381.
    m_info->setGeometry(cx / 2, 0, cx - cx / 2, HEADER_HEIGHT);
    m_toolBar->setGeometry(0, HEADER_HEIGHT + 2, cx, TOOLBAR_HEIGHT);
    const int below = HEADER_HEIGHT + TOOLBAR_HEIGHT;
    int top = below;
    if (m_bPreview) {
        // With the splitter at 200 the preview runs from 51 for 149 pixels and the list starts at
        // 207, after the splitter's 7. In a window 520 high the list gets 520 - 7 - 207 = 306
        // pixels. The qMax calls keep a small window from producing negative sizes.
        m_preview->setGeometry(MARGIN, below, cx - 2 * MARGIN, qMax(0, m_nSplitterH - below));
        top = m_nSplitterH + MARGIN;
    }
    const QRect lists(MARGIN, top, qMax(0, cx - 2 * MARGIN), qMax(0, cy - MARGIN - top));
    m_list->setGeometry(lists);
    if (m_varList)
        m_varList->setGeometry(lists);
}

// A window without a kept placement opens wide enough for the columns of its
// list, as far as the screen allows, until the user sizes it.
void COverviewTableDlg::FitWidthToColumns(CObjectListCtrl *list)
{
    // Three things have to hold: no saved placement was taken (then the width is 0), the window
    // still has the width the program gave it, and the signal comes from the list that shows. Once
    // the user has dragged the window from 760 to 800, the second test fails and the columns no
    // longer move it.
    if (m_nProgramWidth <= 0 || width() != m_nProgramWidth || list != ShownList())
        return;
    const int scrollBar = list->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, list);
    // All that the header's length doesn't include: the list's frame on both sides, a vertical
    // scroll bar and the margins beside the list. Columns of 900 with a frame of 1 and a scroll
    // bar of 16 need 900 + 2 + 16 + 14 + 2 = 934.
    const int needed = list->horizontalHeader()->length() + 2 * list->frameWidth() + scrollBar +
                       2 * MARGIN + 2;
    // The new width is remembered as the program's own; otherwise the comparison above would take
    // it for the user's and the next fit would do nothing.
    if (const int fitted = WidenOnScreen(*this, needed))
        m_nProgramWidth = fitted;
}

void COverviewTableDlg::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    RecalcLayout();
}

bool COverviewTableDlg::InSplitterZone(const QPoint &p) const
{
    // No child covers this strip, so its mouse events reach the window itself. With the splitter
    // at 200 it takes in the rows 200 to 206.
    return m_bPreview && p.x() >= MARGIN && p.x() <= width() - MARGIN && p.y() >= m_nSplitterH &&
           p.y() < m_nSplitterH + MARGIN;
}

void COverviewTableDlg::DragSplitterTo(int y)
{
    // NextSplitterPosition decides where the splitter may really go; if that is where it already
    // stands, the layout is spared.
    const int next = NextSplitterPosition(m_nSplitterH, y);
    if (next != m_nSplitterH) {
        m_nSplitterH = next;
        RecalcLayout();
    }
}

void COverviewTableDlg::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint p = event->position().toPoint();
    if (m_dragging) {
        // Moves by the distance since the last event, so the splitter doesn't jump to the pointer
        // when it was gripped below its top edge. With the splitter at 200 and the pointer going
        // from 203 to 210, position 207 is asked for.
        if (p.y() != m_lastY)
            DragSplitterTo(m_nSplitterH + (p.y() - m_lastY));
        m_lastY = p.y();
        // The zone isn't tested during a drag, so the cursor keeps its shape when the pointer runs
        // ahead of the splitter.
        return;
    }
    const bool inZone = InSplitterZone(p);
    // m_cursorSaved records that the splitter cursor is set, so it is changed on entering and
    // leaving the strip and not at every move.
    if (inZone && !m_cursorSaved) {
        setCursor(Qt::SizeVerCursor);
        m_cursorSaved = true;
    } else if (!inZone && m_cursorSaved) {
        unsetCursor();
        m_cursorSaved = false;
    }
}

void COverviewTableDlg::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && m_bPreview && !m_dragging &&
        InSplitterZone(event->position().toPoint())) {
        // Qt sends the moves that follow to this window until the button is released, even over
        // the lists, so the drag doesn't end at the strip's edge.
        m_dragging = true;
        m_lastY = event->position().toPoint().y();
        return;
    }
    QDialog::mousePressEvent(event);
}

void COverviewTableDlg::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_dragging) {
        m_dragging = false;
        // The cursor goes back even if the pointer still rests on the strip; the next move there
        // sets it again.
        unsetCursor();
        m_cursorSaved = false;
        return;
    }
    QDialog::mouseReleaseEvent(event);
}

// ---------------------------------------------------------------- settings

void COverviewTableDlg::LoadSettings()
{
    // Without a profile the window keeps the size from the constructor and the splitter its
    // initial position.
    if (!m_profile)
        return;
    const QString section = OverviewSettingsSection(m_nType);
    WindowPlacement placement;
    if (ParseWindowPlacementText(m_profile->GetString(section, QStringLiteral("WindowPos")),
                                 placement)) {
        const int w = placement.right - placement.left;
        const int h = placement.bottom - placement.top;
        // Edges of 100, 100, 900 and 700 give 800 by 600 and are taken. A text that can't be
        // parsed, a size below the window's minimum or a side of 20000 and more is passed over,
        // which also leaves the fitting to columns switched on.
        if (w >= 200 && h >= 150 && w < 20000 && h < 20000) {
            setGeometry(placement.left, placement.top, w, h);
            m_nProgramWidth = 0; // the user's last size stays
        }
    }
    m_nSplitterH = ParseSplitterSetting(m_profile->GetString(section, QStringLiteral("SplitterH")));
}

void COverviewTableDlg::SaveSettings()
{
    if (!m_profile)
        return;
    const QString section = OverviewSettingsSection(m_nType);
    m_profile->WriteString(section, QStringLiteral("WindowPos"),
                           WindowPlacementText(ToolWindowPlacement(geometry(), isMinimized())));
    m_profile->WriteString(section, QStringLiteral("SplitterH"), QString::number(m_nSplitterH));
}

void COverviewTableDlg::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    RecalcLayout();
}

void COverviewTableDlg::StoreWindowSettings()
{
    // A window already closed stored them then; one that stays open (a
    // session saved) goes on measuring its columns.
    if (!m_closed)
        SaveListsAndSettings(false);
}

void COverviewTableDlg::SaveListsAndSettings(bool closing)
{
    for (CObjectListCtrl *list : {m_list, m_varList}) {
        // The hidden list is saved as well as the one that shows.
        if (!list)
            continue;
        // Stopped before the columns are saved, and only on closing: a window that stays open
        // still needs its filler.
        if (closing)
            list->StopFiller();
        list->SaveColumnState();
    }
    SaveSettings();
}

void COverviewTableDlg::closeEvent(QCloseEvent *event)
{
    // The settings are written once, at the first close event. The flag also keeps a later
    // StoreWindowSettings from writing them again.
    if (!m_closed) {
        m_closed = true;
        QApplication::setOverrideCursor(Qt::WaitCursor);
        SaveListsAndSettings(true);
        QApplication::restoreOverrideCursor();
    }
    QDialog::closeEvent(event);
}

// ---------------------------------------------------------------- commands

CObjectListCtrl *COverviewTableDlg::ShownList() const
{
    // Falls back to the main list, so callers can use the result without a test.
    return m_bShowVariables && m_varList ? m_varList : m_list;
}

CObjectListCtrl *COverviewTableDlg::FocusList() const
{
    if (m_list->HasInputFocus())
        return m_list;
    if (m_varList && m_varList->HasInputFocus())
        return m_varList;
    // Null while the focus is elsewhere, such as in the preview; callers have to expect that.
    return nullptr;
}

void COverviewTableDlg::PassToList(int command)
{
    // With the focus in neither list the key moves it on to the next control, as Tab would.
    if (CObjectListCtrl *list = FocusList())
        list->RunListCommand(command);
    else if (command != CObjectListCtrl::CMD_EDIT_CANCEL)
        focusNextChild();
}

void COverviewTableDlg::keyPressEvent(QKeyEvent *event)
{
    // Return and Escape belong to the lists and editors, not to a default button.
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Return ||
        event->key() == Qt::Key_Enter) {
        // Accepted and dropped here, since QDialog would close the window on Escape and press a
        // default button on Return.
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void COverviewTableDlg::OnCommand(int command)
{
    const bool previewFocus = m_preview && m_preview->hasFocus();
    // Commands that may change what the buttons offer leave by break and reach UpdateToolBar;
    // closing, copying and the cell editor's keys return before it.
    switch (command) {
    case OVC_CLOSE:
        close();
        return;
    case OVC_PREVIEW_HTML:
        OnPreviewHtml();
        break;
    case OVC_EXPORT:
        OnExport();
        break;
    case OVC_AUTOCODE:
        if (m_frame && (m_nType == TOPIC_SEARCH_HITS || m_nType == TOPIC_CODINGS))
            // The hits are coded all; of the codings, those selected.
            m_frame->AutoCodeRows(m_nType, m_list->GetRowKeys(m_nType == TOPIC_CODINGS));
        break;
    case OVC_FORWARD:
        // A forward command of 0 means the type has none.
        if (m_frame && m_nForwardCommand)
            m_frame->RunFrameCommand(m_nForwardCommand);
        break;
    case OVC_VARIABLES:
        OnToggleVariables();
        break;
    case OVC_NEW_VARIABLE:
        OnNewVariable();
        break;
    case OVC_DELETE_VARIABLES:
        OnDeleteVariables();
        break;
    case OVC_TO_BOOLEAN:
        OnVariablesToBoolean();
        break;
    case OVC_RESULT_TO_VARIABLES:
        if (m_frame && m_nOrigin == 0)
            m_frame->RunFrameCommand(OVC_RESULT_TO_VARIABLES);
        break;
    case OVC_RESULT_HITS:
        if (m_frame)
            m_frame->RunFrameCommand(OVC_RESULT_HITS);
        break;
    case CObjectListCtrl::CMD_EDIT_NEXT_ROW:
    case CObjectListCtrl::CMD_EDIT_NEXT_FIELD:
        PassToList(command);
        return;
    case CObjectListCtrl::CMD_EDIT_CANCEL:
        // Goes just to a list that has the focus; elsewhere the key has no effect.
        if (CObjectListCtrl *list = FocusList())
            list->RunListCommand(command);
        return;
    case CObjectListCtrl::CMD_COPY:
        // The preview copies its own selection while it has the focus. Otherwise the list that
        // shows copies, even if the focus is on neither.
        if (previewFocus)
            m_preview->copy();
        else
            ShownList()->RunListCommand(command);
        return;
    default:
        return;
    }
    UpdateToolBar();
}

void COverviewTableDlg::UpdateToolBar()
{
    for (int hidden : {OVC_UNUSED_1, OVC_UNUSED_2})
        if (QAction *a = m_toolBar->Button(hidden))
            a->setVisible(false);
    if (m_nType == TOPIC_CODINGS)
        if (QAction *a = m_toolBar->Button(OVC_FORWARD))
            a->setVisible(false);
    if (m_nType == TOPIC_TEXTS) {
        // The bar for texts has to contain these four commands, as their buttons are used without
        // a test.
        QAction *toggle = m_toolBar->Button(OVC_VARIABLES);
        QAction *add = m_toolBar->Button(OVC_NEW_VARIABLE);
        QAction *remove = m_toolBar->Button(OVC_DELETE_VARIABLES);
        QAction *boolean = m_toolBar->Button(OVC_TO_BOOLEAN);
        toggle->setCheckable(true);
        toggle->setChecked(m_bShowVariables);
        toggle->setEnabled(m_varList != nullptr);
        toggle->setToolTip(TipOf(OverviewToolTipString(OVC_VARIABLES, m_bShowVariables)));
        for (QAction *a : {add, remove, boolean})
            a->setVisible(m_bShowVariables);
        if (m_bShowVariables && m_varList) {
            QList<std::uint32_t> selected;
            m_varList->GetSelectedKeys(selected);
            bool anyUser = false;
            bool anyCodeInt = false;
            // The row keys of the variables list are column ids of the main list, which is why the
            // main list is asked about them. The same holds for deleting, renaming, converting and
            // showing variables below.
            for (std::uint32_t key : std::as_const(selected)) {
                int type = 0;
                const int flags = m_list->GetColumnFlags(int(key), &type);
                // One fitting variable in the selection is enough to enable a button. For the
                // conversion, flag 0x100 and type 1 have to meet in the same column; two columns
                // with one of them each don't count.
                anyUser |= (flags & 0x2) != 0;
                anyCodeInt |= (flags & 0x100) != 0 && type == 1;
            }
            add->setEnabled(true);
            remove->setEnabled(anyUser);
            boolean->setEnabled(anyCodeInt);
        }
    }
    if (m_nType == TOPIC_WORD_RESULTS)
        if (QAction *a = m_toolBar->Button(OVC_RESULT_TO_VARIABLES))
            a->setEnabled(m_nOrigin <= 0);
}

void COverviewTableDlg::OnToggleVariables()
{
    if (!m_varList)
        return;
    // Nothing is loaded here: both lists stay filled and just trade visibility, after which
    // heading, count and buttons are brought in line with the new flag.
    m_bShowVariables = !m_bShowVariables;
    m_list->setVisible(!m_bShowVariables);
    m_varList->setVisible(m_bShowVariables);
    ShownList()->viewport()->update();
    UpdateHeaderLine();
    UpdateInfoLine();
    UpdateToolBar();
}

void COverviewTableDlg::OnNewVariable()
{
    if (!m_bShowVariables || !m_varList)
        return;
    // The main list creates the variable, because it becomes one of its columns; an id of 0 or
    // less means there is none, and no row is added.
    const int id = m_list->NewVariable(m_varList);
    if (id > 0)
        m_varList->AddRows({std::uint32_t(id)});
    UpdateInfoLine();
}

void COverviewTableDlg::OnDeleteVariables()
{
    if (!m_varList)
        return;
    QList<std::uint32_t> selected;
    m_varList->GetSelectedKeys(selected);
    // Without a frame there is nobody to ask, so nothing is deleted.
    if (selected.isEmpty() || !m_frame ||
        !m_frame->AskYesNo(this, UiString(STRING_DELETE_VARIABLES), QString()))
        return;
    // Runs over keys collected beforehand, since removing rows changes the selection. A row goes
    // only if its column went, so a refused variable stays in both lists while the rest of a mixed
    // selection is deleted.
    for (std::uint32_t key : std::as_const(selected)) {
        if (m_list->DeleteVariableColumn(int(key)))
            m_varList->RemoveRow(key);
    }
    UpdateInfoLine();
}

void COverviewTableDlg::OnDeleteKey(CObjectListCtrl *list)
{
    if (!list || !list->isVisible())
        return;
    if (list == m_varList) {
        // As its button: only while a variable of the user is selected.
        QAction *button = m_toolBar->Button(OVC_DELETE_VARIABLES);
        if (button && button->isEnabled())
            OnCommand(OVC_DELETE_VARIABLES);
        return;
    }
    QList<std::uint32_t> selected;
    list->GetSelectedKeys(selected);
    if (selected.isEmpty() || !m_frame)
        return;
    // The question stands where a right click on the current row would put it.
    QModelIndex at = list->currentIndex();
    // The current row can lie outside the selection, for instance after it was deselected with
    // Ctrl; then the first selected row serves. If that gives no visible rectangle, the question
    // goes to the middle of the list.
    if (!at.isValid() || !list->selectionModel()->isRowSelected(at.row(), at.parent()))
        at = list->selectionModel()->selectedRows().value(0);
    const QRect row = list->visualRect(at);
    const QPoint point = row.isValid() ? list->viewport()->mapToGlobal(row.center())
                                       : list->mapToGlobal(list->rect().center());
    // The frame is given the deleting; no row is taken out of the list here.
    m_frame->DeleteRows(m_nType, selected, point);
    UpdateInfoLine();
}

void COverviewTableDlg::OnVariablesToBoolean()
{
    if (!m_varList)
        return;
    QList<std::uint32_t> selected;
    m_varList->GetSelectedKeys(selected);
    for (std::uint32_t key : std::as_const(selected)) {
        // Tried for each selected variable, whether or not it was the one that enabled the button;
        // those the main list refuses stay unchanged.
        if (m_list->SetColumnType(int(key), 8))
            m_varList->viewport()->update();
    }
}

bool COverviewTableDlg::OnVarListRename(std::uint32_t key, const QString &name)
{
    // Standard columns keep their names; false tells the caller that nothing was renamed.
    if (m_list->IsStandardColumn(int(key)))
        return false;
    return m_list->RenameVariableColumn(int(key), name);
}

bool COverviewTableDlg::OnVarListShowColumn(std::uint32_t key, int show)
{
    m_list->ShowColumnById(int(key), show != 0);
    return true;
}

// ---------------------------------------------------------------- exports

void COverviewTableDlg::OnExport()
{
    if (!m_frame)
        return;
    const QString section = OverviewSettingsSection(m_nType);
    const QString saved =
        m_profile ? m_profile->GetString(section, QStringLiteral("ExportType")) : QString();
    // Asked before the file dialog, so the user doesn't choose a name for an export without rows.
    if (!m_frame->HasRowsToExport(m_nType, m_list->GetRowKeys(false)))
        return;
    const OverviewExportPlan plan = PlanOverviewExport(m_nType, saved);
    const QString path = m_frame->ChooseExportFile(this, plan.filters, plan.defaultExtension);
    if (path.isEmpty())
        return;
    // Override cursors pile up in Qt, so every route below has to take this one off exactly once,
    // and before a question or message appears.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const QString extension = QFileInfo(path).suffix();
    // The extension chosen is the next export's suggestion, by way of PlanOverviewExport. It is
    // kept before anything is written, so it survives a failed export too.
    if (m_profile)
        m_profile->WriteString(section, QStringLiteral("ExportType"), extension);
    bool written = false;
    // The list writes its selected rows only, when some are: a row left
    // selected after an edit would otherwise make a table of one row unsaid.
    QList<std::uint32_t> all;
    const qsizetype rows = ShownList()->ExportRowKeys(&all).size();
    switch (RouteOverviewExport(m_nType, extension)) {
    case OverviewExportRoute::RichTextByFrame:
        written = m_frame->ExportObjectsAsRtf(m_nType, m_list->GetRowKeys(false), path);
        QApplication::restoreOverrideCursor();
        if (!written)
            m_frame->ShowMessage(this, UiFormat(UiString(STRING_EXPORT_FAILED), {path}));
        // Leaves without the note at the end: this route hands over all rows, whatever is
        // selected.
        return;
    case OverviewExportRoute::ListHtml:
        // The list tells of its own failure.
        QApplication::restoreOverrideCursor();
        if (!ShownList()->Export(path, windowTitle(), true, true))
            return;
        break;
    case OverviewExportRoute::ListText: {
        QApplication::restoreOverrideCursor();
        const bool unicode =
            m_frame->AskYesNo(this, UnicodeExportQuestion(), UiString(STRING_EXPORT_CAPTION));
        // Set again after the question, so the pointer is an ordinary one while the user answers
        // and shows waiting only during the writing.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        written = ShownList()->Export(path, windowTitle(), false, unicode);
        QApplication::restoreOverrideCursor();
        if (!written) {
            m_frame->ShowMessage(this, UiFormat(UiString(STRING_EXPORT_FAILED), {path}));
            return;
        }
        break;
    }
    }
    // Reached only after the list has written its file. With 3 rows selected out of 120 the
    // message names 3 and 120; with none selected both counts are equal and nothing is said.
    if (rows < all.size())
        m_frame->ShowInformation(
            this, UiFormat(UiString(CountedStringId(rows, STRING_SELECTED_ROWS_EXPORTED_ONE,
                                                    STRING_SELECTED_ROWS_EXPORTED)),
                           {CountText(rows), CountText(all.size())}));
}

void COverviewTableDlg::OnPreviewHtml()
{
    const QString title = m_bShowVariables ? UiString(STRING_VARIABLES_TITLE) : windowTitle();
    const QString folder = m_frame ? m_frame->DataFolder() : QString();
    // The name is joined straight to the folder, so DataFolder has to end with a separator.
    // Without a frame the folder is empty and the path is relative to the current directory.
    const QString path = folder + MakeSafeFileName(title) + QStringLiteral(".htm");
    ShownList()->Export(path, title, true, true);
}

// ---------------------------------------------------------------- listener

OverviewScope COverviewTableDlg::Scope() const
{
    // Read from the list at each call instead of being kept here, so there is no second copy to
    // hold in step with SetRows.
    return {m_list->SubMode(), m_list->ParentKey()};
}

int COverviewTableDlg::GetParentFilterTopic() const
{
    return m_list->SubMode();
}

int COverviewTableDlg::GetParentFilterId() const
{
    return m_list->ParentKey();
}

bool COverviewTableDlg::TakesObject(int id) const
{
    const bool alive = m_frameAlive || !m_frameIsObject;
    // With the frame gone the answer is false, so a window that outlives it takes in no further
    // objects.
    return m_frame && alive && m_frame->InOverviewScope(m_nType, Scope(), id);
}

bool COverviewTableDlg::FollowsMoves() const
{
    // Rows picked once (the retrieved segments, a search's memos) stay as
    // they were picked; a list of a scope is judged again row by row, and
    // only while the frame can judge them.
    const OverviewScope scope = Scope();
    const bool alive = m_frameAlive || !m_frameIsObject;
    // A negative kind means no scope that could be judged, so such a list doesn't follow moves
    // either.
    return m_frame && alive && scope.kind >= 0 && scope.kind != OVERVIEW_SCOPE_RETRIEVAL;
}

int COverviewTableDlg::GetRowCount() const
{
    // This and the row methods below concern the main list even while the variables show, so row
    // numbers and ids here never refer to variables.
    return m_list->GetObjectCount();
}

int COverviewTableDlg::GetRowObjectId(int row) const
{
    return int(m_list->Model()->KeyAt(row));
}

void COverviewTableDlg::AddRows(const QList<int> &ids)
{
    QList<std::uint32_t> keys;
    for (int id : ids)
        keys.append(std::uint32_t(id));
    m_list->AddRows(keys);
}

void COverviewTableDlg::AddRow(int id)
{
    m_list->AddRow(std::uint32_t(id));
}

bool COverviewTableDlg::RemoveRow(int id)
{
    return m_list->RemoveRow(std::uint32_t(id));
}

void COverviewTableDlg::RemoveRows(const QList<int> &ids)
{
    QList<std::uint32_t> keys;
    keys.reserve(ids.size());
    for (int id : ids)
        keys.append(std::uint32_t(id));
    m_list->RemoveRows(keys);
}

void COverviewTableDlg::RepaintRows(const QList<int> &rows)
{
    // The list forgets every cached cell at once and repaints what shows.
    if (!rows.isEmpty())
        RepaintRow(rows.first());
}

void COverviewTableDlg::RepaintRow(int row)
{
    // Works by position, whereas AddRow, RemoveRow and SelectRow take object ids; the key at that
    // position is looked up for the list.
    m_list->UpdateRow(m_nType, m_list->Model()->KeyAt(row));
}

void COverviewTableDlg::SelectRow(int id)
{
    m_list->SelectRow(id);
}
