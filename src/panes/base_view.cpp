/*
 * Puts a caption bar with buttons over a pane window borrowed from the frame, and turns Qt's
 * mouse, focus and drag events into calls on that frame and pane. OnInitialUpdate fetches the
 * pane, asks it for its commands and builds the buttons; Layout places them and runs again on
 * every resize. Presses and focus changes only ask the frame for activation: the view's own state,
 * m_active, changes in OnActivateView and then decides font, stripes and text colours. Drag events
 * are reduced to an object type, an id and a screen point before the pane judges them.
 */
#include "panes/base_view.h"

#include "data/drag_object.h"
#include "panes/pane_wnd.h"
#include "platform/color_utils.h"
#include "platform/ui_strings.h"
#include "ui/ui_utils.h"
#include "ui/bundle_images.h"
#include "ui/command_table.h"
#include "ui/control_id.h"
#include "ui/flat_icon_button.h"
#include "ui/object_drag.h"
#include "ui/text_renderer.h"
#include "ui/file_prompt.h"

#include <QApplication>
#include <QCursor>
#include <QDragEnterEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QPainter>
#include <QUrl>

namespace
{

constexpr int CLOSE_BITMAP = 111;
constexpr int MAXIMIZE_BITMAP = 129;
constexpr int RESTORE_BITMAP = 130;
// Counted in characters. A path of exactly this length still passes; a longer one is skipped in
// OnDropFiles.
constexpr int MAX_DROPPED_PATH = 1024;
// Distance from the pane's top or bottom edge at which a drag scrolls it.
constexpr int DRAG_SCROLL_INSET = 11;

// A COLORREF keeps red in its lowest byte, so 0x00FFFF has red and green full and blue empty:
// yellow, not cyan.
const QColor CAPTION_MASK(255, 255, 0); // COLORREF 0x00FFFF
const QColor COMMAND_MASK(0, 255, 255); // COLORREF 0xFFFF00

// Read as a COLORREF this is red C8, green DD, blue E9, a light blue.
constexpr COLORREF ACTIVE_TEXT_BACK = 0xE9DDC8;

COLORREF FaceColor(const QWidget *widget)
{
    return ColorrefFromColor(widget->palette().color(QPalette::Button));
}

// A press anywhere inside a view, on the pane or any of its controls, first
// makes that view the frame's active view. One filter serves every view.
class CViewMouseActivation : public QObject
{
public:
    // Climbs from the pressed widget to the nearest enclosing view and asks its frame to activate
    // it. The filter sits on the application, so it runs before the widget gets the press: a
    // caption button is pressed only after the frame has been asked.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // An application filter is also handed events of objects that are not widgets; the cast
        // below is valid only after this test.
        if (event->type() != QEvent::MouseButtonPress || !watched->isWidgetType())
            return false;
        for (QWidget *w = static_cast<QWidget *>(watched); w; w = w->parentWidget()) {
            if (auto *view = qobject_cast<CBaseView *>(w)) {
                if (!view->IsActive()) {
                    if (CViewFrame *frame = FindViewFrame(view))
                        frame->SetActiveView(view);
                }
                // The nearest view settles the search, whether or not it had to be activated.
                break;
            }
            // A dialog or popup may have a widget of the view as its parent; a press in it must
            // not count as a press in the view. The test follows the view test, so a view that is
            // itself a window is still found.
            if (w->isWindow())
                break;
        }
        // The press is only observed. Returning true would swallow it and the pressed control
        // would not react.
        return false;
    }
};

// Called by every view's constructor, but only the first call installs something. The filter is a
// child of the application and dies with it; the QPointer then turns null, so a later application
// object would get a filter of its own.
void InstallMouseActivation()
{
    static QPointer<CViewMouseActivation> filter;
    if (!filter && qApp) {
        filter = new CViewMouseActivation;
        filter->setParent(qApp);
        qApp->installEventFilter(filter);
    }
}

} // namespace

CBaseView::CBaseView(QWidget *parent) : QWidget(parent)
{
    InstallMouseActivation();
    setAcceptDrops(true);
    // Leaves Qt filling the background before each paint. OnDraw depends on that: for an active
    // view it paints the caption band and nothing below it.
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    // Whatever inside the view takes the focus makes it the frame's active view.
    // (The frame is asked, not the caption's state: that is told later, and
    // may still show an activation the frame has moved on from.)
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) {
        // A null widget means that the focus has left the application; the active view then stays
        // as it is.
        if (!now || !isAncestorOf(now))
            return;
        // Activation can itself move the focus into the pane, which brings control back here.
        // Comparing with the frame's active view lets that second round pass without another
        // request.
        if (CViewFrame *frame = FindViewFrame(this); frame && frame->GetActiveView() != this)
            frame->SetActiveView(this);
    });
}

CBaseView::~CBaseView()
{
    // The pane belongs to the frame: it is hidden and given back, never
    // destroyed with the view, even when another view has taken it meanwhile.
    if (QWidget *pane = m_pane) {
        pane->hide();
        // QWidget's destructor deletes the children it still has, so the pane must be detached
        // while this body runs. If the pane was destroyed earlier, m_pane is already null and this
        // is skipped.
        pane->setParent(nullptr);
    }
}

// An out-of-range position answers 0, the same as a position without a command, so callers need a
// single test.
int CBaseView::CommandId(int position) const
{
    return position >= 0 && position < VIEW_COMMAND_BUTTONS ? m_commandIds[position] : 0;
}

// Null both outside 0 to 6 and where the pane offers no command.
CFlatIconButton *CBaseView::CommandButton(int position) const
{
    return position >= 0 && position < VIEW_COMMAND_BUTTONS ? m_commandButtons[position] : nullptr;
}

// Null without a pane and also when the pane is a widget of another class. The drag and drop
// methods treat both cases alike: nothing can land.
CPaneWnd *CBaseView::PaneObject() const
{
    return qobject_cast<CPaneWnd *>(m_pane.data());
}

// Serves for measuring the caption as well as for the plain drawing path. The bold weight of an
// active view makes the same text wider, so activation can change whether the text fits.
QFont CBaseView::CaptionFont() const
{
    CViewFrame *frame = FindViewFrame(this);
    QFont font = frame ? frame->GetGuiFont() : QApplication::font();
    if (m_active)
        font.setWeight(QFont::Bold);
    return font;
}

// Only sets the button's fields and asks for no repaint; UpdateButtons does that.
void CBaseView::ApplyButtonLook(CFlatIconButton *button) const
{
    button->m_noBorder = true;
    button->m_striped = true;
    button->m_stripeStyle = m_active ? 1 : 0;
}

// Layout calls this on every resize, so m_maxBitmap remembers which image is loaded and the image
// list is replaced only when the state flips. The tool tip is set each time.
void CBaseView::SetMaximizeLook(bool singlePane)
{
    if (!m_maxButton)
        return;
    const int bitmap = singlePane ? RESTORE_BITMAP : MAXIMIZE_BITMAP;
    if (bitmap != m_maxBitmap) {
        m_maxButton->SetImageList(bitmap, CAPTION_MASK, 15);
        m_maxBitmap = bitmap;
    }
    m_maxButton->SetToolTipText(singlePane ? UiString(57789) : UiString(32775));
}

// The order matters: the icon size fixes the caption height, the pane must be in place before it
// can name its commands, and the command buttons follow from those. Without a frame the method
// stops after setting the default height and makes neither buttons nor a pane.
void CBaseView::OnInitialUpdate()
{
    m_captionHeight = DEFAULT_CAPTION_HEIGHT;
    CViewFrame *frame = FindViewFrame(this);
    if (!frame) {
        update();
        return;
    }
    if (const QList<QPixmap> *images = frame->GetCaptionImages(); images && !images->isEmpty()) {
        m_iconWidth = LogicalWidth(images->first());
        m_iconHeight = LogicalHeight(images->first());
        // The icon keeps at least two pixels above and below. An icon 16 high needs 20 and leaves
        // the default 26; one 24 high raises the caption to 28.
        if (m_iconHeight + 4 > m_captionHeight)
            m_captionHeight = m_iconHeight + 4;
    }

    // A second initial update starts from fresh buttons.
    delete m_closeButton;
    delete m_maxButton;
    for (CFlatIconButton *&button : m_commandButtons) {
        delete button;
        // The slots are filled again only for commands the pane has, so a pointer left here would
        // refer to a deleted button.
        button = nullptr;
    }
    // Zero matches neither bitmap, which forces SetMaximizeLook to load an image into the new
    // button.
    m_maxBitmap = 0;

    const bool singlePane = frame->IsSinglePane();
    m_closeButton = new CFlatIconButton(this);
    SetControlId(m_closeButton, VIEW_CLOSE_BUTTON_ID);
    // While the frame shows a single pane, the close button is visible but cannot be pressed.
    m_closeButton->setEnabled(!singlePane);
    m_closeButton->SetImageList(CLOSE_BITMAP, CAPTION_MASK, 15);
    m_closeButton->SetToolTipText(UiString(32774));
    // None of the caption buttons takes the focus, so the keys stay in the pane when one is
    // clicked.
    m_closeButton->setFocusPolicy(Qt::NoFocus);
    connect(m_closeButton, &QAbstractButton::clicked, this, &CBaseView::OnCloseClicked);

    m_maxButton = new CFlatIconButton(this);
    SetControlId(m_maxButton, VIEW_MAXIMIZE_BUTTON_ID);
    m_maxButton->setFocusPolicy(Qt::NoFocus);
    SetMaximizeLook(singlePane);
    connect(m_maxButton, &QAbstractButton::clicked, this, &CBaseView::OnMaximizeClicked);
    ApplyButtonLook(m_closeButton);
    ApplyButtonLook(m_maxButton);
    m_closeButton->show();
    m_maxButton->show();

    // A pane may write fewer ids than there are places, or none at all; what it leaves must read
    // as "no command".
    for (int &id : m_commandIds)
        id = 0;
    m_acceptFiles = false;
    // The pane is looked up by m_paneCommandId, so a concrete view must have set that before this
    // method runs.
    m_pane = frame->GetPaneWindow(m_paneCommandId);
    if (QWidget *pane = m_pane) {
        pane->setParent(this);
        // Qt hides a widget when its parent changes, hence the explicit show.
        pane->show();
        m_paneText = pane->windowTitle();
        if (auto *client = dynamic_cast<CPaneViewClient *>(pane)) {
            client->GetPaneCommands(m_commandIds, VIEW_COMMAND_BUTTONS);
            m_acceptFiles = client->AcceptsDroppedFiles();
        }
        // A view activated before it had a pane could not hand over the keys in OnActivateView; it
        // is made up for here.
        if (m_active)
            pane->setFocus();
    }

    for (int i = 0; i < VIEW_COMMAND_BUTTONS; ++i) {
        if (m_commandIds[i] == 0)
            continue;
        auto *button = new CFlatIconButton(this);
        // The position in the list, not the count of buttons, fixes the control id and the
        // argument of the click: position 2 is 1992 even when position 1 is empty.
        SetControlId(button, VIEW_FIRST_COMMAND_BUTTON_ID + i);
        button->setFocusPolicy(Qt::NoFocus);
        ApplyButtonLook(button);
        button->SetImageList(m_commandIds[i], COMMAND_MASK, 15);
        const auto *client = dynamic_cast<CPaneViewClient *>(m_pane.data());
        const QString ownTip = client ? client->GetPaneCommandTip(m_commandIds[i]) : QString();
        button->SetToolTipText(ownTip.isEmpty() ? CommandToolTipText(m_commandIds[i]) : ownTip);
        connect(button, &QAbstractButton::clicked, this, [this, i] { OnCommandClicked(i); });
        button->show();
        m_commandButtons[i] = button;
    }
    Layout();
    update();
}

QList<CFlatIconButton *> CBaseView::CaptionButtons() const
{
    QList<CFlatIconButton *> buttons(std::begin(m_commandButtons), std::end(m_commandButtons));
    buttons << m_closeButton << m_maxButton;
    return buttons;
}

void CBaseView::UpdateButtons()
{
    // The buttons draw their stripes from the view's activation.
    for (CFlatIconButton *button : CaptionButtons()) {
        if (button)
            button->update();
    }
}

// Works from the right edge leftwards. In a view 400 wide, close starts at 377, maximise at 357,
// the first command at 357 - 10 - 22 = 325 and the next at 303. A caption 26 high puts the
// 20-pixel buttons at y 3.
void CBaseView::Layout()
{
    const int w = width();
    const int h = m_captionHeight;
    const int s = BUTTON_SIZE;
    if (m_pane)
        m_pane->setGeometry(0, h, w, qMax(height() - h, 0));
    if (!m_closeButton || !m_maxButton)
        return;
    m_closeButton->setGeometry(w - s - 3, (h - s) / 2, s, s);
    const int maxX = w - s - 3 - s;
    m_maxButton->setGeometry(maxX, (h - s) / 2, s, s);
    // The pane count is asked again at each layout, so the maximise button follows a frame that
    // has gained or lost panes since.
    if (CViewFrame *frame = FindViewFrame(this))
        SetMaximizeLook(frame->IsSinglePane());
    int x = maxX - s / 2 - COMMAND_BUTTON_WIDTH;
    for (CFlatIconButton *button : m_commandButtons) {
        if (!button)
            continue; // a missing command takes no place
        button->setGeometry(x, (h - 20) / 2, COMMAND_BUTTON_WIDTH, 20);
        x -= COMMAND_BUTTON_WIDTH;
    }
}

void CBaseView::resizeEvent(QResizeEvent *)
{
    Layout();
}

QString CBaseView::CaptionText() const
{
    if (m_paneText.isEmpty())
        return m_captionTitle;
    return m_captionTitle + QStringLiteral(": ") + m_paneText;
}

// Pure arithmetic on the two widths and the view's state, nothing is drawn. The text width must be
// measured with CaptionFont, as OnDraw does.
CBaseView::CaptionGeometry CBaseView::ComputeCaptionGeometry(int clientWidth, int textWidth) const
{
    CaptionGeometry g;
    const int h = m_captionHeight;
    const int s = BUTTON_SIZE;
    CViewFrame *frame = FindViewFrame(this);
    int top = (h - 13) / 2;
    if (frame && frame->IsBigFont())
        top -= 2;
    int right = textWidth + 2 * m_iconWidth;
    int needed = textWidth;
    const int language = frame ? frame->GetUiLanguage() : 0;
    // The same addition goes to the rectangle and to the space test: a measured width of 100
    // counts as 121 in both.
    if (m_active && (language == 6 || language == 7)) {
        right += textWidth / 5 + 1; // bold Chinese text measures short
        needed += textWidth / 5 + 1;
    }
    // A QRect made from two points includes both corners, hence the -1 and the 12 for a text 13
    // rows high. With an icon 16 wide the text starts at 32 and the icon at 8.
    g.textRect = QRect(QPoint(2 * m_iconWidth, top), QPoint(right - 1, top + 12));
    int buttons = 0;
    for (CFlatIconButton *button : m_commandButtons)
        buttons += button ? 1 : 0;
    // Buttons of 20, two commands and a 16-pixel icon reserve 10 + 44 + 40 + 32 = 126. A text 100
    // wide then appears from a client width of 227.
    g.reserved = s / 2 + COMMAND_BUTTON_WIDTH * buttons + 2 * s + 2 * m_iconWidth;
    // A text that does not fit whole is left out, not shortened. The icon asks for less room, so
    // it outlasts the text as the view narrows.
    g.showText = clientWidth > g.reserved + needed;
    g.showIcon = clientWidth > g.reserved && frame && clientWidth > 23;
    g.iconPos = QPoint(m_iconWidth / 2, (h - m_iconHeight) / 2);
    return g;
}

// Paints in layers, each over the one before: background, frame lines, stripes, text, icon. The
// font, and with it the text width, is taken anew on each paint.
void CBaseView::OnDraw(QPainter &painter)
{
    // Child widgets are painted after their parent, so the buttons pick up the activation set here
    // in the same round.
    for (CFlatIconButton *button : CaptionButtons()) {
        if (button)
            ApplyButtonLook(button);
    }

    const int w = width();
    const int h = m_captionHeight;
    const QPalette &pal = palette();
    const COLORREF face = FaceColor(this);
    // With a pane only the band needs filling, since the pane covers the rest; without one the
    // whole view is filled.
    if (!m_active)
        painter.fillRect(m_pane ? QRect(0, 0, w, h) : rect(), pal.color(QPalette::Button));
    if (h <= 0)
        return;

    // Raised frame round the band.
    painter.setPen(pal.color(QPalette::Light));
    painter.drawLine(0, 0, w - 1, 0);
    painter.drawLine(0, 0, 0, h - 1);
    painter.setPen(pal.color(QPalette::Mid));
    painter.drawLine(0, h - 1, w - 1, h - 1);
    painter.drawLine(w - 1, 0, w - 1, h - 1);

    // Stripes; the caption buttons continue the same four-row pattern.
    for (int i = 0; i <= h - 3; ++i)
        painter.fillRect(QRect(1, 1 + i, qMax(w - 2, 0), 1),
                         CaptionStripeColor(i, m_active, pal.color(QPalette::Button)));

    const QFont font = CaptionFont();
    const QString text = CaptionText();
    const int textWidth = QFontMetrics(font).horizontalAdvance(text);
    const CaptionGeometry g = ComputeCaptionGeometry(w, textWidth);
    if (g.showText && !text.isEmpty()) {
        const COLORREF back = m_active ? ACTIVE_TEXT_BACK : OffsetColor(face, 2);
        const COLORREF textColor = ColorrefFromColor(pal.color(QPalette::WindowText));
        if (CTextRenderer *renderer = g_textRenderers[0]) {
            // QRect's right and bottom name the last pixel inside, so one is added to pass the
            // edge just beyond it.
            renderer->DrawText(&painter, text, g.textRect.left(), g.textRect.top(),
                               g.textRect.right() + 1, g.textRect.bottom() + 1, textColor, back,
                               m_active, false);
        } else {
            painter.setFont(font);
            painter.setPen(ColorFromColorref(textColor));
            // Two more rows above and below give glyphs taller than the 13-pixel rectangle room.
            painter.drawText(g.textRect.adjusted(0, -2, 0, 2),
                             Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
        }
    }
    if (g.showIcon) {
        CViewFrame *frame = FindViewFrame(this);
        const QList<QPixmap> *images = frame ? frame->GetCaptionImages() : nullptr;
        // The index comes from the concrete view and the list from the frame; an index outside the
        // list draws no icon, though its space stays reserved.
        if (images && m_captionIcon >= 0 && m_captionIcon < images->size())
            painter.drawPixmap(g.iconPos, images->at(m_captionIcon));
    }
}

void CBaseView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    OnDraw(painter);
}

void CBaseView::OnActivateView(bool activate, bool takeKeys)
{
    // Set before the repaint below, which reads it for font, stripes and colours.
    m_active = activate;
    // Keys already in the view (its pane, or the view itself as their home
    // in edit mode) stay where they are.
    if (activate && takeKeys && m_pane && !isAncestorOf(QApplication::focusWidget()))
        m_pane->setFocus();
    // Repaints at once. OnDraw thereby passes the new state to the buttons before UpdateButtons
    // schedules them.
    repaint();
    UpdateButtons();
}

// Answers 1 even without a pane: the value tells the caller of UpdateViewCaption that a view was
// found, not that the text changed.
int CBaseView::OnUpdateCaption()
{
    if (!m_pane)
        return 1;
    m_paneText = m_pane->windowTitle();
    update(0, 0, width(), m_captionHeight);
    UpdateButtons();
    return 1;
}

void CBaseView::OnCloseClicked()
{
    // The frame rebuilds its layout and may destroy this view: the call is
    // made from the event loop, after the button's click has ended.
    QPointer<CBaseView> self(this);
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (!self)
                return;
            if (CViewFrame *frame = FindViewFrame(self))
                frame->OnClosePane(self->m_paneCommandId, self);
        },
        Qt::QueuedConnection);
}

// Queued for the same reason as closing: the frame may rearrange or destroy views, which must not
// happen inside the button's own click.
void CBaseView::OnMaximizeClicked()
{
    QPointer<CBaseView> self(this);
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (!self)
                return;
            if (CViewFrame *frame = FindViewFrame(self))
                frame->OnMaximizePane(self->m_paneCommandId, self);
        },
        Qt::QueuedConnection);
}

// Runs directly within the click. The view is made active first, and the pane is read only
// afterwards through its guarded pointer, so a pane lost during activation is not called.
void CBaseView::OnCommandClicked(int position)
{
    if (CViewFrame *frame = FindViewFrame(this))
        frame->SetActiveView(this);
    if (auto *client = dynamic_cast<CPaneViewClient *>(m_pane.data())) {
        if (const int id = CommandId(position))
            client->OnPaneCommand(id);
    }
}

bool CBaseView::OnScroll(unsigned scrollCode)
{
    if (CPaneWnd *pane = PaneObject())
        pane->OnDragScroll(scrollCode);
    return true;
}

bool CBaseView::DraggedObject(const QMimeData *data, int &type, int &id) const
{
    // A drag that offers a project object is judged by that alone: an unreadable payload answers
    // false and does not fall through to the editor's selection.
    if (CDragObject::IsOffered(data)) {
        CDragObject payload;
        if (!payload.ReadFromMimeData(data))
            return false;
        type = payload.m_type;
        id = payload.m_id;
        return true;
    }
    // Text dragged out of the document browser's editor travels as its selection.
    CViewFrame *frame = FindViewFrame(this);
    QWidget *editor = frame ? frame->GetBrowserEditor() : nullptr;
    QWidget *focus = QApplication::focusWidget();
    if (editor && focus && (focus == editor || editor->isAncestorOf(focus))) {
        type = 15;
        id = 0;
        return true;
    }
    return false;
}

int CBaseView::OnDragOver(const QMimeData *data, QPoint screenPoint)
{
    CPaneWnd *pane = PaneObject();
    int type = 0, id = 0;
    if (!pane || !data || !DraggedObject(data, type, id))
        return DROPEFFECT_NONE;
    return pane->OnDragOver(type, id, screenPoint.x(), screenPoint.y());
}

void CBaseView::OnDragLeave()
{
    if (CPaneWnd *pane = PaneObject())
        pane->OnDragLeave();
}

bool CBaseView::OnDrop(const QMimeData *data, QPoint screenPoint)
{
    CPaneWnd *pane = PaneObject();
    int type = 0, id = 0;
    if (!pane || !data || !DraggedObject(data, type, id))
        return false;
    return pane->OnDrop(type, id, screenPoint.x(), screenPoint.y());
}

void CBaseView::OnDropFiles(const QStringList &paths, QPoint screenPoint)
{
    CPaneWnd *pane = PaneObject();
    if (!pane)
        return;
    QStringList rtf;
    for (const QString &path : paths) {
        if (path.size() > MAX_DROPPED_PATH)
            continue;
        // One refused file ends the whole drop, including files already collected. The question
        // comes before the extension test, so it is put for files of other types too.
        if (!AcceptUserFile(this, path))
            return;
        // Compares the last four characters without regard to case, so "A.RTF" counts. The pane
        // gets all matches in one call, and no call when there are none.
        if (path.right(4).compare(QLatin1String(".rtf"), Qt::CaseInsensitive) == 0)
            rtf.append(path);
    }
    if (!rtf.isEmpty())
        pane->OnDropFiles(rtf, screenPoint.x(), screenPoint.y());
}

namespace
{

// Local files of a desktop drop; other addresses are not files.
QStringList DroppedFiles(const QMimeData *data)
{
    QStringList paths;
    if (!data || !data->hasUrls())
        return paths;
    for (const QUrl &url : data->urls()) {
        if (url.isLocalFile())
            paths.append(url.toLocalFile());
    }
    return paths;
}

// A drag that also carries a project object is not treated as files, even when it has addresses.
bool IsFileDrop(const QMimeData *data)
{
    return data && data->hasUrls() && !CDragObject::IsOffered(data);
}

} // namespace

void CBaseView::dragEnterEvent(QDragEnterEvent *event)
{
    // Entering is always allowed while there is a pane, so that the moves
    // keep coming and the pane can decide point by point. The first point
    // may be one where nothing can land (a drag begun over the dragged
    // item's own children): the pane shows that, and the entry still stands,
    // for a view whose entry was refused is sent no further moves.
    if (!m_pane || (IsFileDrop(event->mimeData()) && !m_acceptFiles)) {
        event->ignore();
        return;
    }
    // An enter event is also a move event, so the first point is judged like any later one. That
    // call may ignore the event, which is why the acceptance must come after it.
    dragMoveEvent(event);
    event->accept();
}

void CBaseView::dragMoveEvent(QDragMoveEvent *event)
{
    const QPoint local = event->position().toPoint();
    const QPoint screen = mapToGlobal(local);
    if (IsFileDrop(event->mimeData())) {
        if (m_acceptFiles && m_pane) {
            event->setDropAction(Qt::CopyAction);
            event->accept();
        } else {
            event->ignore();
        }
        return;
    }
    if (m_pane) {
        // Near the pane's top or bottom edge the pane may scroll.
        const QRect paneRect = m_pane->geometry();
        // With the pane's top at 26, rows 26 to 36 scroll up; the last 11 rows scroll down, and in
        // a very low pane the upper band wins. Scrolling comes before OnDragOver so that the pane
        // judges the point against the content now under it.
        if (local.y() >= paneRect.top() && local.y() < paneRect.top() + DRAG_SCROLL_INSET)
            OnScroll(DRAG_SCROLL_LINE_UP);
        else if (local.y() <= paneRect.bottom() &&
                 local.y() > paneRect.bottom() - DRAG_SCROLL_INSET)
            OnScroll(DRAG_SCROLL_LINE_DOWN);
    }
    // A named object on purpose: it lives to the end of the method and so spans the pane's
    // decision, where a temporary would already be gone.
    const CDragEventKeys keys(event->modifiers());
    const int effect = OnDragOver(event->mimeData(), screen);
    if (effect == DROPEFFECT_NONE) {
        event->ignore();
        return;
    }
    event->setDropAction(DropActionFromEffect(effect));
    event->accept();
}

void CBaseView::dragLeaveEvent(QDragLeaveEvent *event)
{
    OnDragLeave();
    event->accept();
}

void CBaseView::dropEvent(QDropEvent *event)
{
    const QPoint screen = mapToGlobal(event->position().toPoint());
    if (IsFileDrop(event->mimeData())) {
        if (m_acceptFiles) {
            OnDropFiles(DroppedFiles(event->mimeData()), QCursor::pos());
            event->setDropAction(Qt::CopyAction);
            event->accept();
        } else {
            event->ignore();
        }
        return;
    }
    // The keys held at the moment of the drop count, not those of the last move.
    const CDragEventKeys keys(event->modifiers());
    if (OnDrop(event->mimeData(), screen))
        event->accept();
    else
        event->ignore();
}

// Looks only at the direct parent, which is where OnInitialUpdate puts the pane; a widget nested
// deeper answers 0.
int UpdateViewCaption(QWidget *pane)
{
    if (!pane)
        return 0;
    auto *view = qobject_cast<CBaseView *>(pane->parentWidget());
    return view ? view->OnUpdateCaption() : 0;
}
