/*
 * Shows one kind of chart in a modeless window: a tool bar with a slider on top, the grid below it
 * and an optional note line at the bottom. OnInitDialog loads the settings and connects the grid
 * to the data arrays held here, so these must be filled before it runs. Buttons lead to OnCommand,
 * which changes the display state in the grid or asks the owner through m_sendOwner to recompute;
 * UpdateButtons then reads the state back through IsShown and IsChecked. File prompts, questions
 * and messages go through function members, and done saves the settings.
 */
#include "tools/chart_browser_dlg.h"

#include "data/topic_ids.h"
#include "platform/display_loss.h"
#include "platform/ui_strings.h"
#include "shell/profile.h"
#include "shell/tal_app.h"
#include "tools/chart_grid_ctrl.h"
#include "tools/chart_options_dlgs.h"
#include "ui/control_id.h"
#include "ui/ui_utils.h"
#include "ui/file_prompt.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMessageBox>
#include <QSlider>

namespace
{

constexpr int IDS_SAVE_TITLE = 57714;
constexpr int IDS_TABLE_FILTER = 3127;
constexpr int IDS_COUNT_TEXTS_TIP = 101012;
// "name\ntip" of the two export buttons.
constexpr int IDS_EXPORT_TEXT_COMMAND = 142777;
constexpr int IDS_EXPORT_PICTURE_COMMAND = 142778;
constexpr int IDS_WRITE_FAILED = 118703;
constexpr int BAR_HEIGHT = 31;
constexpr int SLIDER_GAP = 4;
constexpr int TOOL_IMAGE = 17;

// The table is indexed by the kind, so its entries must follow the order of the kinds; a kind out
// of range gets the first caption.
int CaptionOf(int kind)
{
    static const int captions[CHART_KIND_COUNT] = {1008, 1009, 548, 553, 666};
    return kind >= 0 && kind < CHART_KIND_COUNT ? captions[kind] : 1008;
}

// Gives an index into the window icon list, which OnInitDialog checks against the list's size.
int IconOf(int kind)
{
    static const int icons[CHART_KIND_COUNT] = {13, 14, 19, 20, 23};
    return kind >= 0 && kind < CHART_KIND_COUNT ? icons[kind] : 13;
}

// The two exports have names and tips of their own: the commands whose ids
// they share export other things.
int CommandStringOf(int id)
{
    switch (id) {
    case CChartBrowserDlg::ID_EXPORT_TEXT:
        return IDS_EXPORT_TEXT_COMMAND;
    case CChartBrowserDlg::ID_EXPORT_PICTURE:
        return IDS_EXPORT_PICTURE_COMMAND;
    default:
        return id;
    }
}

// The tip is what follows the first line break: "Save\nSaves the table" gives "Saves the table". A
// string without a break gives no tip, and a long tip is cut to 79 characters.
QString TipOf(int id)
{
    const QString text = UiString(id == CChartBrowserDlg::ID_COUNT_TEXTS ? IDS_COUNT_TEXTS_TIP
                                                                         : CommandStringOf(id));
    const int cut = int(text.indexOf(QLatin1Char('\n')));
    return cut < 0 ? QString() : text.mid(cut + 1).trimmed().left(79);
}

} // namespace

// -- the tool bar --

QList<int> CChartToolBar::CommandsOf(int kind)
{
    // A 0 stands for a separator. The order matters beyond the layout: the constructor hands out
    // the pictures of the bitmap in this order, so an id added or moved here needs the same change
    // in the bitmap that BitmapOf names.
    switch (kind) {
    case CHART_CODE_MATRIX:
    case CHART_CODE_RELATIONS:
        return {5777, 5778, 659, 0, 1145, 1146, 1147, 0, 5779, 5780, 5788, 1168, 0, 8};
    case CHART_CONDITIONS:
        return {5777, 5778, 659, 0, 1179, 0, 1173, 1174, 1175, 0, 8};
    default:
        return {5777, 5778, 659, 0, 8};
    }
}

int CChartToolBar::BitmapOf(int kind)
{
    return kind == CHART_CONDITIONS ? 30011
           : kind == CHART_CODE_SEQUENCE || kind == CHART_TEXT_PARAGRAPHS ? 3081
                                                                          : 3076;
}

int CChartToolBar::SliderLeftOf(int kind)
{
    // This is the least left edge for the slider; PlaceSlider moves it further right when the
    // buttons need more room.
    return kind == CHART_CODE_MATRIX                                        ? 220
           : kind == CHART_CODE_SEQUENCE || kind == CHART_TEXT_PARAGRAPHS ? 75
                                                                          : 264;
}

CChartToolBar::CChartToolBar(CChartBrowserDlg *browser, int kind)
    : QToolBar(browser), m_browser(browser), m_nKind(kind)
{
    SetControlId(this, CONTROL_ID);
    setIconSize(QSize(TOOL_IMAGE, TOOL_IMAGE));
    const QList<QIcon> images = LoadBundleIcons(BitmapOf(kind), QColor(0, 255, 255), TOOL_IMAGE);
    int image = 0;
    // The picture index counts commands and skips separators: in {5777, 5778, 659, 0, 1145, ...}
    // command 1145 gets picture 3, not 4. A bitmap with too few pictures leaves the later buttons
    // with their names alone.
    for (int id : CommandsOf(kind)) {
        if (id == 0) {
            addSeparator();
            continue;
        }
        const QString name =
            UiString(CommandStringOf(id)).section(QLatin1Char('\n'), 0, 0).remove(QLatin1Char('&'));
        QAction *action = addAction(name);
        action->setData(id);
        action->setToolTip(TipOf(id));
        if (image < images.size())
            action->setIcon(images[image]);
        ++image;
        connect(action, &QAction::triggered, browser, [browser, id] { browser->OnCommand(id); });
    }
    // The slider is a plain child and not added to the bar's layout, so PlaceSlider has to
    // position it.
    m_slider = new QSlider(Qt::Horizontal, this);
    SetControlId(m_slider, SLIDER_ID);
    m_slider->setTickPosition(QSlider::TicksBelow);
    m_slider->setTickInterval(1);
    connect(m_slider, &QSlider::valueChanged, browser,
            [browser](int position) { browser->OnSliderMoved(position); });
}

// Separators carry no data, which reads as 0, so an id of 0 would find the first separator. An
// unknown id gives null.
QAction *CChartToolBar::Action(int id) const
{
    for (QAction *action : actions())
        if (action->data().toInt() == id)
            return action;
    return nullptr;
}

void CChartToolBar::PlaceSlider()
{
    // The slider starts right of the last button, so it never covers one (the
    // close button last of all), however wide the buttons came out.
    int left = SliderLeftOf(m_nKind);
    for (QAction *action : actions()) {
        const QWidget *button = widgetForAction(action);
        // Hidden buttons are left out, since they take no room. A button whose right() is 270
        // moves the slider to 270 + 1 + 4 = 275, past the default of 264.
        if (button && button != m_slider && !action->isSeparator() && action->isVisible())
            left = std::max(left, button->geometry().right() + 1 + SLIDER_GAP);
    }
    // The slider keeps at least 20 pixels, even where that reaches beyond the end of a narrow bar.
    m_slider->setGeometry(left, 0, std::max(20, width() - left), BAR_HEIGHT);
}

void CChartToolBar::resizeEvent(QResizeEvent *event)
{
    QToolBar::resizeEvent(event);
    PlaceSlider();
}

// Brings the buttons in line with the browser's state. A click on a checkable button flips its
// mark by itself, even on the view mode already in force, so OnCommand calls this afterwards to
// put the right mark back. setChecked does not emit triggered, so no command is run from here.
void CChartToolBar::UpdateButtons()
{
    for (QAction *action : actions()) {
        const int id = action->data().toInt();
        if (id == 0)
            continue;
        action->setVisible(m_browser->IsShown(id));
        // The ids listed stay checkable while they are off; without the list a toggle would be a
        // plain button until switched on.
        const bool checkable = m_browser->IsChecked(id) ||
                               (id >= 1145 && id <= 1147) || (id >= 1173 && id <= 1175) ||
                               id == 5779 || id == 5780 || id == 5788 || id == 1179;
        action->setCheckable(checkable);
        action->setChecked(m_browser->IsChecked(id));
    }
}

// -- the browser --

CChartBrowserDlg::CChartBrowserDlg(QWidget *frame, int kind, const QList<QPixmap> *objectIcons,
                                   const QList<QPixmap> *windowIcons, CProfile *profile)
    : CLocalizedDialog(TEMPLATE_ID, frame), m_nKind(kind), m_objectIcons(objectIcons),
      m_windowIcons(windowIcons), m_pProfile(profile)
{
    // The window deletes itself when closed, so it must be created with new, and plain pointers to
    // it must not be used afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::WindowMinMaxButtonsHint);
    setModal(false);
    setMinimumSize(500, 152);
    resize(760, 520);
    m_grid = new CChartGridCtrl(this);
    m_grid->m_objectIcons = objectIcons;
    m_toolBar = new CChartToolBar(this, kind);
    m_filterNote = new QLabel(this);
    m_filterNote->setObjectName(QStringLiteral("filterNote"));
    m_filterNote->hide();
    // m_sendOwner is looked up at the time of the double click, so it may be set after
    // construction.
    m_grid->m_doubleClick = [this](int message, int wParam, int lParam) {
        if (m_sendOwner)
            m_sendOwner(message, wParam, lParam);
    };

    m_ask = [this](const QString &question) {
        return QMessageBox::question(this, windowTitle(), question) == QMessageBox::Yes;
    };
    m_tell = [this](const QString &text) { QMessageBox::warning(this, windowTitle(), text); };
    // Kind 1 asks for a picture file, other values for a table file. OnCommand takes an empty name
    // to mean that nothing is to be written.
    m_promptFile = [this](int fileKind) {
        // A name typed without an extension gets the one of the kind written.
        if (fileKind == 1) {
            const QString title = UiString(IDS_EXPORT_PICTURE_COMMAND).section(u'\n', 0, 0);
            FilePrompt prompt = MakeFilePrompt("chart picture export", FilePromptMode::Save, title,
                                               QString(), QStringLiteral("Bitmap (*.bmp)"));
            prompt.defaultSuffix = QStringLiteral("bmp");
            return PromptFileName(this, prompt);
        }
        FilePrompt prompt =
            MakeFilePrompt("chart table export", FilePromptMode::Save, UiString(IDS_SAVE_TITLE),
                           QString(), UiString(IDS_TABLE_FILTER) + QStringLiteral(" (*.txt *.csv)"));
        prompt.defaultSuffix = QStringLiteral("txt");
        return PromptFileName(this, prompt);
    };
    // The distance goes in and comes out through the reference, and is changed only when the
    // dialog is accepted.
    m_editDistance = [this](int &distance) {
        CCOBrowserOptionsDlg dialog(this);
        dialog.m_nNearDistance = distance;
        if (dialog.exec() != QDialog::Accepted)
            return false;
        distance = dialog.m_nNearDistance;
        return true;
    };
}

// A profile given to the constructor takes precedence over the application's own, for loading as
// well as saving.
CProfile &CChartBrowserDlg::Profile() const
{
    return m_pProfile ? *m_pProfile : AppProfile();
}

bool CChartBrowserDlg::OnInitDialog()
{
    CLocalizedDialog::OnInitDialog();
    QString caption = UiString(CaptionOf(m_nKind));
    if (m_nKind == CHART_CODE_SEQUENCE)
        caption += QStringLiteral(":  ") + m_strTitleSuffix;
    setWindowTitle(caption);
    if (m_windowIcons && IconOf(m_nKind) < m_windowIcons->size())
        setWindowIcon(QIcon(m_windowIcons->at(IconOf(m_nKind))));

    CProfile &profile = Profile();
    WindowPlacement placement;
    if (ParseWindowPlacementText(
            profile.GetString(ChartBrowserSettings::Section(m_nKind), QStringLiteral("WindowPos")),
            placement)) {
        // The stored right and bottom lie just outside the window, while QRect counts its second
        // corner as inside, hence the 1 taken off: left 100 and right 860 give a width of 760.
        const QRect rect(QPoint(placement.left, placement.top),
                         QPoint(placement.right - 1, placement.bottom - 1));
        // The lower limits are the minimum size set in the constructor. Sizes below them or from
        // 10000 up are ignored, and the window keeps its default size.
        if (rect.width() >= 500 && rect.height() >= 152 && rect.width() < 10000 &&
            rect.height() < 10000)
            setGeometry(rect);
    }
    // The near distance and the near switch are not copied here: they belong to this dialog and
    // not to the grid, and CurrentSettings saves them from its members.
    ChartBrowserSettings settings;
    settings.Load(profile, m_nKind);
    m_grid->m_nFirstColWidth = settings.firstColWidth;
    m_grid->m_nViewMode = settings.viewMode;
    m_grid->m_bNumbers = settings.numbers;
    m_grid->m_bCircles = settings.circles;
    m_grid->m_bCountTexts = settings.countTexts;
    if (m_nKind == CHART_CODE_SEQUENCE)
        m_grid->m_nColWidth = settings.colWidth;
    m_grid->m_bNoTreeBoxes = m_nKind == CHART_CODE_SEQUENCE && m_bWithSubcodes;
    m_grid->m_conditions = m_conditions;
    m_grid->m_conditionTitles = m_conditionTitles;
    // The grid gets the addresses of this dialog's arrays. RefreshChart passes no data, so an
    // owner that recomputes has to put the new values into the same members.
    m_grid->Setup(m_nKind, &m_columnIds, &m_rows, &m_values, &m_rowIds, &m_values2);

    QSlider *slider = m_toolBar->Slider();
    const int columns = m_grid->KeyCount();
    // With fewer than two columns there is nothing to scroll away.
    slider->setVisible(columns >= 2);
    {
        // Blocked so that setting the range does not reach OnSliderMoved. The end is one less than
        // the number of columns, so one column stays in view: five columns give 0 to 4.
        const QSignalBlocker block(slider);
        slider->setRange(0, std::max(0, columns - 1));
        slider->setValue(0);
    }
    Layout();
    m_toolBar->UpdateButtons();
    return true;
}

void CChartBrowserDlg::Layout()
{
    m_toolBar->setGeometry(0, 0, width(), BAR_HEIGHT);
    // Called directly because setGeometry sends no resize event when the bar's size stays the
    // same.
    m_toolBar->PlaceSlider();
    // The note, when there is one, takes a line of its own under the grid.
    const int note = m_filterNote->isHidden() ? 0 : m_filterNote->sizeHint().height() + 2;
    // The 38 is the bar's 31 plus a lower margin of 7. At a height of 520 without a note the grid
    // is 482 high and ends at 513. A label 16 high makes note 18: the grid then ends at 495 and
    // the label runs from 497 to 513.
    m_grid->setGeometry(7, BAR_HEIGHT, std::max(0, width() - 14),
                        std::max(0, height() - 38 - note));
    if (note > 0)
        m_filterNote->setGeometry(7, height() - 7 - note + 2, std::max(0, width() - 14),
                                  note - 2);
}

// An empty note hides the line and gives its room back to the grid, which is why the layout is run
// again.
void CChartBrowserDlg::SetFilterNote(const QString &note)
{
    m_filterNote->setText(note);
    m_filterNote->setVisible(!note.isEmpty());
    Layout();
}

QString CChartBrowserDlg::FilterNote() const
{
    return m_filterNote->isHidden() ? QString() : m_filterNote->text();
}

void CChartBrowserDlg::resizeEvent(QResizeEvent *event)
{
    CLocalizedDialog::resizeEvent(event);
    Layout();
}

// For use after the values have changed: the range is computed again before the repaint is
// requested.
void CChartBrowserDlg::RefreshChart()
{
    m_grid->ComputeRange();
    m_grid->viewport()->update();
}

// Decides which buttons a chart kind offers. OnCommand asks it too before the text export, so that
// command does nothing for the kinds without one.
bool CChartBrowserDlg::IsShown(int id) const
{
    switch (id) {
    case ID_PRINT:
        return false;
    case ID_EXPORT_TEXT:
        return m_nKind != CHART_CODE_SEQUENCE && m_nKind != CHART_TEXT_PARAGRAPHS;
    case ID_NEAR:
    case ID_OPTIONS:
        return m_nKind == CHART_CODE_RELATIONS;
    default:
        return true;
    }
}

bool CChartBrowserDlg::IsChecked(int id) const
{
    const bool symbols = m_nKind == CHART_CODE_MATRIX || m_nKind == CHART_CODE_RELATIONS;
    switch (id) {
    case ID_VIEW_MODE_0:
    case ID_VIEW_MODE_1:
    case ID_VIEW_MODE_2:
        // The subtraction needs the three mode ids to be consecutive and in the order of the mode
        // numbers; OnCommand relies on the same.
        return symbols && m_grid->m_nViewMode == id - ID_VIEW_MODE_0;
    case ID_NUMBERS:
        return symbols && m_grid->m_bNumbers;
    case ID_NEAR:
        return symbols && m_bNear;
    case ID_CIRCLES:
        return symbols && m_grid->m_bCircles;
    case ID_COUNT_MODE_0:
    case ID_COUNT_MODE_1:
    case ID_COUNT_MODE_2:
        return m_nKind == CHART_CONDITIONS && m_grid->m_nCountMode == id - ID_COUNT_MODE_0;
    case ID_COUNT_TEXTS:
        return m_nKind == CHART_CONDITIONS && m_grid->m_bCountTexts;
    default:
        return false;
    }
}

// Carries out one tool bar command. Display switches change the grid and repaint it, while the
// near switch and its distance affect the data itself and go to the owner for a new computation.
void CChartBrowserDlg::OnCommand(int id)
{
    switch (id) {
    case ID_EXPORT_TEXT: {
        if (!IsShown(id))
            break;
        const QString path = m_promptFile ? m_promptFile(0) : QString();
        if (path.isEmpty())
            break;
        // Asked after the file name, so cancelling the prompt spares the user this question.
        // Without m_ask the text is written in the non-Unicode form.
        const bool unicode = m_ask && m_ask(UnicodeExportQuestion());
        WriteChartText(path, unicode);
        break;
    }
    case ID_EXPORT_PICTURE: {
        const QString path = m_promptFile ? m_promptFile(1) : QString();
        if (path.isEmpty())
            break;
        // Pending paint events are handled before the grid is saved, as the file prompt may have
        // covered it until now.
        PumpPaintEvents();
        SavePicture(path);
        break;
    }
    case ID_VIEW_MODE_0:
    case ID_VIEW_MODE_1:
    case ID_VIEW_MODE_2:
        m_grid->SetViewMode(id - ID_VIEW_MODE_0);
        break;
    case ID_NUMBERS:
        m_grid->m_bNumbers = !m_grid->m_bNumbers;
        m_grid->viewport()->update();
        break;
    case ID_CIRCLES:
        m_grid->m_bCircles = !m_grid->m_bCircles;
        m_grid->viewport()->update();
        break;
    case ID_NEAR:
        if (m_nKind != CHART_CODE_RELATIONS)
            break;
        m_bNear = !m_bNear;
        // Updated ahead of the request to the owner, so the button is already set when the
        // computation starts.
        m_toolBar->UpdateButtons();
        if (m_sendOwner)
            m_sendOwner(UM_RECOMPUTE_CHART, 0, 0);
        break;
    case ID_OPTIONS: {
        if (m_nKind != CHART_CODE_RELATIONS)
            break;
        // A copy is edited, so a cancelled dialog leaves the distance in force unchanged.
        int distance = m_nNearDistance;
        if (!m_editDistance || !m_editDistance(distance))
            break;
        m_nNearDistance = distance;
        // While the near switch is off the new distance is just remembered; it goes into the next
        // computation after switching on.
        if (m_bNear && m_sendOwner)
            m_sendOwner(UM_RECOMPUTE_CHART, 0, 0);
        break;
    }
    case ID_COUNT_TEXTS:
        m_grid->m_bCountTexts = !m_grid->m_bCountTexts;
        m_grid->viewport()->update();
        break;
    case ID_COUNT_MODE_0:
    case ID_COUNT_MODE_1:
    case ID_COUNT_MODE_2:
        m_grid->m_nCountMode = id - ID_COUNT_MODE_0;
        m_grid->viewport()->update();
        break;
    case ID_CLOSE:
        reject();
        // Leaves at once, since the window is closing and its buttons need no update.
        return;
    default:
        break;
    }
    m_toolBar->UpdateButtons();
}

// The position is the number of leading columns scrolled away, and the grid is told the
// difference: from 2 to 5 hides three more, from 5 back to 1 shows four again. m_nSliderPos must
// therefore match what the grid has hidden.
void CChartBrowserDlg::OnSliderMoved(int position)
{
    if (position > m_nSliderPos)
        m_grid->HideLeadingColumns(position - m_nSliderPos);
    else if (position < m_nSliderPos)
        m_grid->ShowLeadingColumns(m_nSliderPos - position);
    m_nSliderPos = position;
}

// Writes the table from the data arrays and not from the screen, so columns scrolled away by the
// slider are included. Returns false after a failed write, which is reported through m_tell.
bool CChartBrowserDlg::WriteChartText(const QString &path, bool unicode)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const int keys = m_grid->KeyCount();
    QStringList titles;
    for (int c = 0; c < keys; ++c)
        titles << (m_nKind == CHART_CONDITIONS
                       ? m_conditionTitles.value(c)
                       : m_grid->ObjectName(m_grid->ColumnTopic(), m_columnIds[c], true));
    // Every row of the data, folded or not, each with its own values.
    QStringList names;
    for (const TreeRow &row : m_rows)
        names << m_grid->ObjectName(TOPIC_CODEWORDS, row.id, true);
    const CDWordArray &counts = m_values;
    const int countMode = m_grid->m_nCountMode;
    auto cell = [&](int r, int c) -> QString {
        // Conditions are written in the count mode chosen on the tool bar, so the same chart can
        // give different files.
        if (m_nKind == CHART_CONDITIONS)
            return ConditionChartCellText(counts, r, c, keys, countMode, true);
        const std::size_t index = std::size_t(ChartValueIndex(m_nKind, r, c, keys));
        // A position outside the array is written as 0; a negative index becomes a huge one
        // through the cast and ends here as well.
        return QString::number(index < counts.size() ? counts[index] : 0);
    };
    QString error;
    // The leading :: picks the free function; without it the name would mean this method.
    const bool written = ::WriteChartText(path, unicode, titles, names, cell, &error);
    // Restored before the message, so that the box does not appear under the wait cursor.
    QApplication::restoreOverrideCursor();
    if (!written && m_tell)
        m_tell(UiFormat(UiString(IDS_WRITE_FAILED), {path, error}));
    return written;
}

// Saves the grid widget alone, without the tool bar and the note line.
bool CChartBrowserDlg::SavePicture(const QString &path)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QString error;
    const bool saved = SaveWindowAsBmp(m_grid, path, &error);
    QApplication::restoreOverrideCursor();
    if (!saved && m_tell)
        m_tell(UiFormat(UiString(IDS_WRITE_FAILED), {QDir::toNativeSeparators(path), error}));
    return saved;
}

// Collects the display state from the grid and the near values from this dialog, as the
// counterpart of the loading in OnInitDialog. A column width below 20 is stored as 20.
ChartBrowserSettings CChartBrowserDlg::CurrentSettings() const
{
    ChartBrowserSettings settings;
    settings.firstColWidth = m_grid->FirstColumnWidth();
    settings.viewMode = m_grid->m_nViewMode;
    settings.numbers = m_grid->m_bNumbers;
    settings.circles = m_grid->m_bCircles;
    settings.nearDistance = m_nNearDistance;
    settings.nearOn = m_bNear;
    settings.colWidth = std::max(20, m_grid->m_nColWidth);
    settings.countTexts = m_grid->m_bCountTexts;
    return settings;
}

void CChartBrowserDlg::SaveSettings()
{
    CProfile &profile = Profile();
    // A window that is not on screen leaves the stored position as it is; the other settings are
    // saved regardless.
    if (isVisible()) {
        profile.WriteString(ChartBrowserSettings::Section(m_nKind), QStringLiteral("WindowPos"),
                            WindowPlacementText(ToolWindowPlacement(geometry(), isMinimized())));
    }
    CurrentSettings().Save(profile, m_nKind);
}

void CChartBrowserDlg::done(int result)
{
    // Must come before the base call, which hides the window: SaveSettings would then find it
    // invisible and skip the position. Closing by the title bar arrives here too, because QDialog
    // turns it into reject.
    SaveSettings();
    CLocalizedDialog::done(result);
}
