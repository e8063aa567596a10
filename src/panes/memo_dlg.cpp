/*
 * Shows one memo in a window of its own, lets the user edit it and writes it back to the row it
 * came from. The row cursor must be filled before the first show, because showEvent loads the
 * controls from it through ShowMemo; from then on the controls hold the working state and SaveMemo
 * gathers them into a row again. Names of codes and owners are not known here: they are asked of
 * the notify owner, or of the parent widget, through pane requests. A change flag and a
 * save-on-close flag decide whether closing writes, and a read-only flag stops both saving and
 * most commands.
 */
#include "panes/memo_dlg.h"

#include "data/drag_object.h"
#include "data/field_requests.h"
#include "data/object_fields.h"
#include "data/pane_records.h"
#include "data/topic.h"
#include "data/topic_ids.h"
#include "panes/memo_format.h"
#include "panes/print_engine.h"
#include "platform/file_utils.h"
#include "platform/locale_text.h"
#include "platform/ole_date.h"
#include "platform/text_utils.h"
#include "platform/ui_strings.h"
#include "ui/flat_icon_button.h"
#include "ui/pane_request_owner.h"
#include "ui/rich_edit50_ctrl.h"
#include "ui/ui_utils.h"
#include "ui/file_prompt.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextDocument>

namespace
{
// Marks this window's requests to its owner; GetCodeName, GetOwnerName and SendObjectChanged give
// it as the sender's control id.
constexpr int CONTROL_ID_OWNER_REQUEST = 100;

// The tip is what follows the first line break of the command's string, cut to 79 characters:
// "Print\nPrints the memo" gives "Prints the memo". A string without a break gives no tip.
QString ToolTipOf(int command)
{
    const QString text = UiString(command);
    const int brk = text.indexOf(QLatin1Char('\n'));
    return brk < 0 ? QString() : text.mid(brk + 1).trimmed().left(79);
}

// The label is what stands before the line break, without its ampersand: "&Delete\nDeletes the
// memo" gives "Delete". With no break indexOf gives -1, and left(-1) keeps the whole string. A
// command without a string shows its number, so that its button is never blank.
QString CommandLabel(int command)
{
    QString text = UiString(command);
    text = text.left(text.indexOf(QLatin1Char('\n'))).remove(QLatin1Char('&'));
    return text.isEmpty() ? QString::number(command) : text;
}
} // namespace

// ---------------------------------------------------------------- code list

CMemoCodeList::CMemoCodeList(CMemoDlg *memo, QWidget *parent)
    : COwnerDrawListCtrl(parent), m_pMemo(memo)
{
    setColumnCount(1);
    setHeaderHidden(true);
    setRootIsDecorated(false);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setAcceptDrops(true);
    // Drag events over an item view arrive at its viewport, so that one has to accept drops as
    // well as the list itself.
    viewport()->setAcceptDrops(true);
    // Codes can be dropped in but not dragged out.
    setDragDropMode(QAbstractItemView::DropOnly);
}

// The code's id travels in the item's user data, as the row itself shows only the name. A row
// outside the list gives 0, which AddCode never stores as a code.
int CMemoCodeList::CodeAt(int row) const
{
    QTreeWidgetItem *item = topLevelItem(row);
    return item ? item->data(0, Qt::UserRole).toInt() : 0;
}

// The ids come in row order, top to bottom; SaveMemo packs them in that order and AddCode searches
// them for duplicates.
QList<int> CMemoCodeList::Codes() const
{
    QList<int> ids;
    for (int i = 0; i < topLevelItemCount(); ++i)
        ids.append(CodeAt(i));
    return ids;
}

// Nonzero only for a dragged object that can be read, is a codeword and has an id. The 4 equals
// Qt::LinkAction, but the callers only test it against zero and set the action themselves.
int CMemoCodeList::DropEffectFor(const QMimeData *data)
{
    CDragObject object;
    if (!data || !object.ReadFromMimeData(data))
        return 0;
    return object.m_type == TOPIC_CODEWORDS && object.m_id != 0 ? 4 : 0;
}

// The base list refuses every drop through its filter; this list takes codes.
bool CMemoCodeList::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
        // False lets the event travel on to the drag handlers below instead of ending in the base
        // filter.
        return false;
    default:
        return COwnerDrawListCtrl::eventFilter(watched, event);
    }
}

void CMemoCodeList::dragEnterEvent(QDragEnterEvent *event)
{
    if (DropEffectFor(event->mimeData())) {
        event->setDropAction(Qt::LinkAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void CMemoCodeList::dragMoveEvent(QDragMoveEvent *event)
{
    if (DropEffectFor(event->mimeData())) {
        event->setDropAction(Qt::LinkAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void CMemoCodeList::dropEvent(QDropEvent *event)
{
    CDragObject object;
    if (!DropEffectFor(event->mimeData()) || !object.ReadFromMimeData(event->mimeData())) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::LinkAction);
    event->accept();
    // The list does not add the row itself: AddCode looks up the name, refuses a code already
    // listed and marks the memo as changed. Dropping the same code twice therefore leaves one row.
    if (m_pMemo && !m_pMemo->IsReadOnly())
        m_pMemo->AddCode(int(object.m_id));
}

void CMemoCodeList::keyPressEvent(QKeyEvent *event)
{
    // Delete goes through the memo, so that the removal counts as a change to be saved. A
    // read-only memo has this list disabled, and a disabled widget gets no keys.
    if (event->key() == Qt::Key_Delete && m_pMemo) {
        m_pMemo->RemoveSelectedCodes();
        return;
    }
    COwnerDrawListCtrl::keyPressEvent(event);
}

// ---------------------------------------------------------------- tool bar

namespace
{
constexpr int MEMO_TOOLBAR_BITMAP = 235;
constexpr int TYPE_BUTTON_BITMAP = 3020; // plus the memo type
constexpr int MEMO_ICONS_BITMAP = 3032;  // the memo types' icons
constexpr int IDS_MEMO_TYPE_TIP = 142640;
} // namespace

CMemoToolBar::CMemoToolBar(QWidget *parent) : QToolBar(parent)
{
    setMovable(false);
    setFloatable(false);
    // The buttons take the strip's images in order, separators skipped.
    int image = 0;
    // A 0 stands for a separator and uses up no image: print and export take images 0 and 1,
    // delete takes 2, the two code commands 3 and 4, and close takes 5. A new command must be put
    // in at the place its picture has in the strip.
    for (int command : {int(ID_MEMO_PRINT), int(ID_MEMO_SAVE_RTF), 0, int(ID_MEMO_DELETE), 0,
                        int(ID_MEMO_ADD_CODE), int(ID_MEMO_REMOVE_CODES), 0, int(ID_TOOL_CLOSE)}) {
        if (command == 0) {
            addSeparator();
            continue;
        }
        // The index moves on even when an image is missing, so the buttons after it keep their own
        // pictures.
        QIcon icon = BarStripIcon(MEMO_TOOLBAR_BITMAP, image++);
        if (icon.isNull() && CCharFormatBar::s_iconFor)
            icon = CCharFormatBar::s_iconFor(command);
        // The label appears only on a button without a picture.
        QAction *action = icon.isNull() ? addAction(CommandLabel(command)) : addAction(icon, QString());
        // ButtonAction finds the button again by this number.
        action->setData(command);
        action->setToolTip(ToolTipOf(command));
        connect(action, &QAction::triggered, this, [this, command] { emit commandTriggered(command); });
    }
}

// Null when no button has the command. Separators carry no data and read as 0, so 0 is not a
// command to ask for.
QAction *CMemoToolBar::ButtonAction(int command) const
{
    for (QAction *action : actions())
        if (action->data().toInt() == command)
            return action;
    return nullptr;
}

// ---------------------------------------------------------------- window

CMemoDlg::CMemoDlg(QWidget *parent, QWidget *notifyOwner, CMemoChangeListener **listener,
                   bool saveOnClose)
    : CRichToolWindow(QStringLiteral("MemoDialog"), parent), m_pNotifyOwner(notifyOwner),
      m_initSaveOnClose(saveOnClose)
{
    setObjectName(QStringLiteral("memoWindow"));
    setMinimumSize(535, 350);
    // The listener is made here so that the caller can have it through the out parameter at once,
    // but it gets its owner only at the first show.
    m_pListener = new CMemoChangeListener();
    if (listener)
        *listener = m_pListener;
    // The callbacks get working defaults that a caller may replace. This one offers no codes, so
    // until it is replaced the add command only tells that there are none to choose.
    m_quickCodes = [](QList<int> &, QStringList &) {};
    // Each menu item carries its index in the list, which is the answer; closing the menu without
    // a choice gives -1.
    m_chooseCode = [this](const QStringList &texts, QPoint at) {
        QMenu menu(this);
        for (int i = 0; i < texts.size(); ++i)
            menu.addAction(texts[i])->setData(i);
        QAction *chosen = menu.exec(at);
        return chosen ? chosen->data().toInt() : -1;
    };
    m_ask = [this](const QString &text) {
        return QMessageBox::question(this, windowTitle(), text) == QMessageBox::Yes;
    };
    m_tell = [this](const QString &text) { QMessageBox::warning(this, windowTitle(), text); };
    m_chooseExportPath = [this](const QString &proposed) {
        FilePrompt prompt = MakeFilePrompt("memo export", FilePromptMode::Save, UiString(57714), proposed, UiString(57672) + QStringLiteral(" (*.rtf)"));
        // The dialog completes a name typed without suffix, so the question
        // whether to replace a file is asked of the file that is written.
        prompt.defaultSuffix = QStringLiteral("rtf");
        return PromptFileName(this, prompt);
    };
    BuildControls();
}

CMemoDlg::~CMemoDlg()
{
    // The listener leaves the registry as it goes.
    if (m_pListener) {
        // The owner is cleared first, because deleteLater keeps the listener alive until the event
        // loop runs again, when this window is already gone.
        m_pListener->SetOwner(nullptr);
        m_pListener->deleteLater();
    }
}

// Creates the controls and gives them their starting places. Rows above the editor keep their
// heights and tops; LayoutControls later changes what follows the window's size, so a moved row
// has to be moved in both where both set it.
void CMemoDlg::BuildControls()
{
    m_pToolBar = new CMemoToolBar(this);
    m_pToolBar->setObjectName(QStringLiteral("memoToolBar"));
    connect(m_pToolBar, &CMemoToolBar::commandTriggered, this,
            [this](int command) { OnToolCommand(command); });
    auto *bar = new CTextFormatBar(this, this);
    bar->setObjectName(QStringLiteral("formatBar"));
    bindFormatBar(bar);

    m_pTypeFrame = new QWidget(this);
    m_pTypeFrame->setObjectName(QStringLiteral("typeFrame"));
    const QList<QPixmap> typeIcons = LoadBundleImages(MEMO_ICONS_BITMAP, QColor(0, 255, 255), 11);
    for (int type = 0; type < TYPE_COUNT; ++type) {
        auto *button = new CFlatIconButton(this);
        button->setObjectName(QStringLiteral("type%1").arg(type));
        // Each type has its own strip of normal, hot, pushed and disabled
        // images; the small type icons stand in when it is missing.
        if (!button->SetImageList(TYPE_BUTTON_BITMAP + type, QColor(0, 255, 255), 15) &&
            type < typeIcons.size())
            button->SetImageList(typeIcons[type].toImage(), QColor(0, 255, 255), 11);
        button->m_toggle = true;
        button->m_giveFocusBack = true;
        button->resize(24, 22);
        // The button shows only its picture: the tip says which type it sets.
        button->setToolTip(UiFormat(UiString(IDS_MEMO_TYPE_TIP), {QString::number(type + 1)}));
        connect(button, &QAbstractButton::clicked, this, [this, type] {
            // The click is checked here because SelectType itself does not look at the read-only
            // flag; ShowMemo needs it to work on a window that is still read-only.
            if (!m_readOnly)
                SelectType(type);
        });
        m_typeButtons.append(button);
    }
    auto label = [this](int id) {
        auto *l = new QLabel(UiString(id), this);
        return l;
    };
    QLabel *titleLabel = label(1039);
    QLabel *authorLabel = label(1041);
    QLabel *codesLabel = label(1043);
    m_pTitle = new QLineEdit(this);
    m_pTitle->setObjectName(QStringLiteral("title"));
    m_pAuthor = new QLineEdit(this);
    m_pAuthor->setObjectName(QStringLiteral("author"));
    m_pOwner = new QLabel(this);
    m_pOwner->setObjectName(QStringLiteral("owner"));
    m_pDate = new QLabel(this);
    m_pDate->setObjectName(QStringLiteral("date"));
    m_pCodes = new CMemoCodeList(this, this);
    m_pCodes->setObjectName(QStringLiteral("codes"));
    // textEdited comes only from the user's typing, not from setText, so filling the field in
    // ShowMemo does not count as a change.
    connect(m_pTitle, &QLineEdit::textEdited, this, [this] {
        m_changed = true;
        UpdateCaption();
    });
    connect(m_pAuthor, &QLineEdit::textEdited, this, [this] { m_changed = true; });
    connect(m_pCodes, &QTreeWidget::itemSelectionChanged, this, [this] {
        // The remove button follows the selection: it is enabled only while a code is selected and
        // the memo may be edited.
        if (QAction *remove = m_pToolBar->ButtonAction(ID_MEMO_REMOVE_CODES))
            remove->setEnabled(!m_readOnly && !m_pCodes->selectedItems().isEmpty());
    });

    // Fixed rows above the editor: bar, owner line, type buttons with title,
    // author with date, then the code list beside the labels.
    m_pToolBar->setGeometry(0, 0, 535, 31);
    m_pOwner->setGeometry(8, 34, 500, 18);
    // Buttons are 24 wide and stand 25 apart: type 0 starts at 80, type 1 at 105, which leaves one
    // pixel between them.
    for (int type = 0; type < TYPE_COUNT; ++type)
        m_typeButtons[type]->move(80 + type * 25, 56);
    // The frame stands around the row of type buttons and beneath them; left
    // at its default place it lay over the tool bar and took its clicks.
    m_pTypeFrame->setGeometry(78, 54, TYPE_COUNT * 25 + 3, 26);
    m_pTypeFrame->lower();
    titleLabel->setGeometry(8, 84, 70, 22);
    m_pTitle->setGeometry(80, 84, 275, 22);
    authorLabel->setGeometry(8, 110, 70, 22);
    m_pAuthor->setGeometry(80, 110, 275, 22);
    m_pDate->setGeometry(80, 136, 275, 18);
    codesLabel->setGeometry(365, 56, 100, 18);
    m_pCodes->setGeometry(365, 74, 160, 80);
    m_pEditor->move(10, 192);
    m_pEditor->resize(515, 150);
    if (QAction *remove = m_pToolBar->ButtonAction(ID_MEMO_REMOVE_CODES))
        remove->setEnabled(false);
    resize(600, 520);
}

void CMemoDlg::showEvent(QShowEvent *event)
{
    // Loading waits for the first show and happens once; hiding the window and showing it again
    // keeps what was typed. The editor is set up before ShowMemo streams text into it, and a memo
    // that cannot be read leaves the window read-only.
    if (!m_initialised) {
        m_initialised = true;
        m_pListener->SetOwner(this);
        LoadWindowSettings();
        SetUpEditor(QStringLiteral("Arial"));
        if (!ShowMemo(m_initSaveOnClose))
            MakeReadOnly();
        m_pFormatBar->SyncWithSelection();
        // Cleared after the filling, so that nothing done while loading passes for an edit of the
        // user.
        m_changed = false;
        LayoutControls();
    }
    CRichToolWindow::showEvent(event);
}

void CMemoDlg::resizeEvent(QResizeEvent *event)
{
    CRichToolWindow::resizeEvent(event);
    LayoutControls();
}

// Stretches the tool bar, owner line, format bar, editor and code list with the window; the other
// controls stay where BuildControls put them.
void CMemoDlg::LayoutControls()
{
    if (!m_pEditor)
        return;
    const int w = width();
    const int h = height();
    m_pToolBar->setGeometry(0, 0, w, 31);
    m_pOwner->setGeometry(8, 34, w - 21, 18);
    const int editorTop = 192;
    // In a window of 600 by 520 the editor is 580 wide and 319 high, ending 9 pixels above the
    // bottom.
    m_pEditor->setGeometry(10, editorTop, w - 20, h - editorTop - 9);
    m_pFormatBar->setGeometry(5, editorTop - 30, w - 10, 30);
    const int listLeft = m_pCodes->x();
    // Makes the list end where the editor ends: with the editor 580 wide and the list starting at
    // 365, the width is 580 + 12 - 365 - 2 = 225, so both reach 590.
    m_pCodes->setGeometry(listLeft, m_pCodes->y(), m_pEditor->width() + 12 - listLeft - 2,
                          m_pCodes->height());
    m_pCodes->setColumnWidth(0, qMax(10, m_pCodes->viewport()->width() - 2));
}

// Fills the controls from the row under the cursor. False, with the controls untouched, when there
// is no row to read. A damaged memo still gives true: it is shown empty and read-only. Showing a
// sound memo afterwards makes the window editable again.
bool CMemoDlg::ShowMemo(bool saveOnClose)
{
    MemoRow row;
    if (m_cursor.IsEmpty() || !row.ReadFrom(m_cursor))
        return false;
    {
        const QDateTime when = DateTimeFromOleDate(row.date.m_date);
        // Dated as the user writes dates, as the prints that show it are.
        m_pDate->setText(row.date.IsValid() ? LocaleDateText(when) : QString());
    }
    // The owner line has to be set before UpdateCaption, which reads both it and the title from
    // the controls.
    m_pOwner->setText(GetOwnerName());
    m_pTitle->setText(row.title);
    m_pAuthor->setText(row.author);
    UpdateCaption();
    if (row.type >= 0 && row.type < TYPE_COUNT)
        SelectType(row.type);
    const bool damaged = IsDamagedRtf(row.text);
    if (damaged) {
        m_pEditor->clear();
    } else if (row.text.isEmpty()) {
        m_pEditor->clear();
        // An empty memo has no text to bring a format along, so the words typed first take the
        // default one.
        m_pEditor->setCurrentCharFormat(CRichTextDocument::ToTextCharFormat(TextFormat()));
    } else {
        // Without a page size the document lays nothing out while the text
        // streams in; giving the size back starts one layout of the whole
        // text, which runs in steps as the view needs it.
        QTextDocument *doc = m_pEditor->document();
        const QSizeF page = doc->pageSize();
        doc->setPageSize(QSizeF(0, 0));
        m_pEditor->StreamInRtf(&row.text, false);
        doc->setPageSize(page);
    }
    m_pCodes->clear();
    // AddCode leaves out codes that are listed already or for which the owner gives no name.
    for (int id : UnpackCodewords(row.codewords))
        AddCode(id);
    m_saveOnClose = saveOnClose;
    // AddCode and SelectType may have set the flag while filling, so it is cleared only after
    // them.
    m_changed = false;
    if (damaged) {
        // Saving would put an empty text over the stored one.
        MakeReadOnly();
        Tell(UiString(101091));
    } else if (m_readOnly) {
        m_readOnly = false;
        m_pCodes->setEnabled(true);
        for (CFlatIconButton *b : std::as_const(m_typeButtons))
            b->setEnabled(true);
        m_pFormatBar->setEnabled(true);
        m_pToolBar->setEnabled(true);
        m_pEditor->setReadOnly(false);
        m_pTitle->setReadOnly(false);
        m_pAuthor->setReadOnly(false);
    }
    return true;
}

// The flag makes SaveMemo write nothing and OnToolCommand swallow the editing commands; the
// controls are disabled to match. ShowMemo undoes this control by control, so one added here must
// be added there too.
void CMemoDlg::MakeReadOnly()
{
    m_readOnly = true;
    m_pCodes->setEnabled(false);
    for (CFlatIconButton *b : std::as_const(m_typeButtons))
        b->setEnabled(false);
    m_pFormatBar->setEnabled(false);
    m_pToolBar->setEnabled(false);
    m_pEditor->setReadOnly(true);
    m_pTitle->setReadOnly(true);
    m_pAuthor->setReadOnly(true);
}

void CMemoDlg::SelectType(int type)
{
    if (type < 0 || type >= TYPE_COUNT)
        return;
    // A negative type means that none was set yet, so the first selection, made while loading, is
    // no change. Going from type 0 to 1 is one; choosing 1 again is not.
    const int before = m_type;
    m_type = type;
    // Every button is set, not just the old and the new one, so only the chosen type stays
    // checked.
    for (int i = 0; i < TYPE_COUNT; ++i)
        m_typeButtons[i]->SetChecked(i == type);
    const QList<QIcon> icons = LoadBundleIcons(MEMO_ICONS_BITMAP, QColor(0, 255, 255), 11);
    if (type < icons.size())
        setWindowIcon(icons[type]);
    if (before >= 0 && before != type)
        m_changed = true;
}

// True only when a row was added. Id 0, a code already in the list and a code without a name are
// refused, and the memo then stays unchanged.
bool CMemoDlg::AddCode(int codeId)
{
    if (codeId == 0 || m_pCodes->Codes().contains(codeId))
        return false;
    const QString name = GetCodeName(codeId);
    if (name.isEmpty())
        return false;
    auto *item = new QTreeWidgetItem(m_pCodes, QStringList(name));
    item->setData(0, Qt::UserRole, codeId);
    m_changed = true;
    return true;
}

void CMemoDlg::RemoveSelectedCodes()
{
    m_pCodes->setFocus();
    // The selection is copied first, as deleting an item takes it out of the tree and changes the
    // selection during the loop.
    const QList<QTreeWidgetItem *> selected = m_pCodes->selectedItems();
    for (QTreeWidgetItem *item : selected)
        delete item;
    if (!selected.isEmpty())
        m_changed = true;
}

// The owner fills in the request during the call, so the answer is there when it returns. An owner
// that does not take pane requests itself is passed by and the request goes out through
// SendPaneRequest. No answer gives an empty name, which AddCode takes as a refusal.
QString CMemoDlg::GetCodeName(int codeId)
{
    ObjectInfoRequest info;
    info.SetSender(this, CONTROL_ID_OWNER_REQUEST);
    info.topic = TOPIC_CODEWORDS;
    info.id = codeId;
    info.bits = OIR_FULL_NAME;
    info.read = true;
    QWidget *owner = m_pNotifyOwner ? m_pNotifyOwner : parentWidget();
    if (!owner)
        return QString();
    auto *receiver = dynamic_cast<CPaneRequestReceiver *>(owner);
    if (receiver)
        receiver->OnPaneRequest(info);
    else
        SendPaneRequest(this, info);
    return info.answered ? info.name : QString();
}

void CMemoDlg::UpdateCaption()
{
    // The memo's title and what it belongs to, so that several memo windows
    // can be told apart in the task bar.
    const QString title = m_pTitle->text().trimmed().isEmpty() ? UiString(IDS_UNTITLED)
                                                               : m_pTitle->text().trimmed();
    const QString owner = m_pOwner->text().trimmed();
    setWindowTitle(owner.isEmpty() ? title : UiFormat(UiString(IDS_CAPTION_FORMAT), {title, owner}));
}

// Asks for the full name of what the memo belongs to. Empty when there is no row, no owner or no
// answer, and UpdateCaption then shows the title alone.
QString CMemoDlg::GetOwnerName()
{
    MemoRow row;
    if (m_cursor.IsEmpty() || !row.ReadFrom(m_cursor))
        return QString();
    int topic = 0, id = 0;
    // The first id that is not zero decides, in the order text, code, group, set: with textId 0
    // and codeId 7 the name of code 7 is asked for.
    if (row.textId) {
        topic = TOPIC_TEXTS;
        id = row.textId;
    } else if (row.codeId) {
        topic = TOPIC_CODEWORDS;
        id = row.codeId;
    } else if (row.groupId) {
        topic = TOPIC_TEXTGROUPS;
        id = row.groupId;
    } else if (row.setId) {
        topic = TOPIC_TEXTSETS;
        id = row.setId;
    } else {
        return QString();
    }
    ObjectInfoRequest info;
    info.SetSender(this, CONTROL_ID_OWNER_REQUEST);
    info.topic = topic;
    info.id = id;
    info.bits = OIR_FULL_NAME;
    QWidget *owner = m_pNotifyOwner ? m_pNotifyOwner : parentWidget();
    if (auto *receiver = dynamic_cast<CPaneRequestReceiver *>(owner))
        receiver->OnPaneRequest(info);
    return info.answered ? info.name : QString();
}

// The owner is told at once, within the call; an owner that takes no pane requests is passed over
// silently.
void CMemoDlg::SendObjectChanged(int topic, int id)
{
    ObjectRefRequest request(NTF_OBJECT_CHANGED);
    request.SetSender(this, CONTROL_ID_OWNER_REQUEST);
    request.topic = topic;
    request.id = id;
    QWidget *owner = m_pNotifyOwner ? m_pNotifyOwner : parentWidget();
    if (auto *receiver = dynamic_cast<CPaneRequestReceiver *>(owner))
        receiver->OnPaneRequest(request);
}

void CMemoDlg::Tell(const QString &text)
{
    if (m_tell)
        m_tell(text);
}

// False only when the write was refused. No row or a read-only memo gives true, as there is
// nothing to store and a closing window must not be held back by it.
bool CMemoDlg::SaveMemo()
{
    MemoRow row;
    if (m_cursor.IsEmpty() || !row.ReadFrom(m_cursor))
        return true;
    if (m_readOnly)
        return true;
    // Id and topic are taken before the write, which empties the cursor they come from; both are
    // needed again to read the row back.
    const int id = m_cursor.GetKey();
    CTopic *topic = m_cursor.GetTopic();
    // Where the memo stands (its paragraph and position in the text) is not
    // the window's: the browser moves it while the window is open, when its
    // icon is dragged to another line or words are typed before it. The
    // window's own fields go over the row as it is stored now, so that such a
    // move stays; the row read at opening serves only when the stored one is
    // gone.
    RowCursor stored;
    RowCursor *target = &m_cursor;
    if (topic && topic->ReadRow(id, stored, false) && row.ReadFrom(stored))
        target = &stored;
    // Title, author and preview are cut to FIELD_MAX characters; the text itself is stored whole.
    row.title = m_pTitle->text().left(FIELD_MAX);
    row.author = m_pAuthor->text().left(FIELD_MAX);
    m_pEditor->StreamOutRtf(row.text, false, true);
    row.codewords = PackCodewords(m_pCodes->Codes());
    row.preview = GetPlainTextExcerpt(m_pEditor, 0, -1, FIELD_MAX);
    // With no valid type selected, the type stored in the row stays as it is.
    if (m_type >= 0)
        row.type = m_type;
    row.WriteTo(*target);
    if (!target->WriteRow(true, true)) {
        m_saveRefused = true;
        // The edits stay in the window; nobody is told of a change that did
        // not happen.
        const QString text = UiFormat(UiString(101090), {row.title});
        if (m_tellRefusedSave)
            m_tellRefusedSave(text);
        else
            Tell(text);
        return false;
    }
    // The write empties the cursor, but the window goes on showing the memo
    // (a save from outside, such as the session's, leaves it open): it takes
    // the row as stored back, so that what is typed next is written too.
    // Its text and codes are in the controls; the blobs stay unloaded.
    topic->ReadRow(id, m_cursor, false);
    m_changed = false;
    m_saveRefused = false;
    // Told only after the write has succeeded. A memo on code 7 sends two notices, one for the
    // memo and one for code 7; memos on texts, groups or sets send only their own.
    SendObjectChanged(TOPIC_MEMOS, id);
    if (row.codeId != 0)
        SendObjectChanged(TOPIC_CODEWORDS, row.codeId);
    return true;
}

bool CMemoDlg::SavePendingEdits()
{
    // The project closes: the memo is written whatever the flags say, as the
    // window closes without its own close handling.
    return SaveMemo();
}

// Hands out the title and the text of a memo whose last store was refused, read from the controls
// as they are now. It gives false, and leaves both arguments alone, when no store was refused or
// the words are kept already. A later successful save ends the refusal.
bool CMemoDlg::RefusedWords(QString &holder, QByteArray &rtf)
{
    if (!m_saveRefused || m_refusedWordsKept)
        return false;
    holder = m_pTitle->text().trimmed().isEmpty() ? UiString(IDS_UNTITLED)
                                                  : m_pTitle->text().trimmed();
    rtf.clear();
    m_pEditor->StreamOutRtf(rtf, false, true);
    return true;
}

// Asks the topic as well as the cursor, since a filled cursor alone does not tell that the topic
// still has a row with that key.
bool CMemoDlg::MemoRowInMemory() const
{
    const CTopic *topic = m_cursor.GetTopic();
    return !m_cursor.IsEmpty() && topic && topic->HasKey(m_cursor.GetKey());
}

// With both flags down closeEvent does not call SaveMemo. Typing could raise m_changed again, and
// SavePendingEdits looks at neither flag, so the cursor is emptied too: SaveMemo then returns
// before it writes.
void CMemoDlg::ClearWriteFlags()
{
    m_saveOnClose = false;
    m_changed = false;
    // The memo is gone; its row must not be written back.
    m_cursor.Free();
}

// Queued, so that the caller finishes first and closeEvent, with its save, does not run in the
// middle of the caller's work.
void CMemoDlg::PostClose()
{
    QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
}

void CMemoDlg::closeEvent(QCloseEvent *event)
{
    // m_saveOnClose has the memo written even when nothing was edited, otherwise only a change
    // does.
    if ((m_saveOnClose || m_changed) && !SaveMemo()) {
        // A refused write keeps the window and its edits.
        event->ignore();
        return;
    }
    SaveWindowSettings();
    if (QWidget *owner = m_pNotifyOwner ? m_pNotifyOwner : parentWidget())
        owner->activateWindow();
    event->accept();
}

// The editor is left out, as the fonts in it belong to the memo's text and are stored with it.
void CMemoDlg::ApplyGuiFont(const QFont &font)
{
    for (QWidget *w : {static_cast<QWidget *>(m_pCodes), static_cast<QWidget *>(m_pTitle),
                       static_cast<QWidget *>(m_pAuthor), static_cast<QWidget *>(m_pOwner),
                       static_cast<QWidget *>(m_pDate)}) {
        w->setFont(font);
        w->update();
    }
    m_pFormatBar->SetUiFont(font);
}

void CMemoDlg::OnAddCodeCommand()
{
    // Two lists in step: the name at an index belongs to the id at the same index, and the menu
    // answers with that index.
    QList<int> ids;
    QStringList texts;
    if (m_quickCodes)
        m_quickCodes(ids, texts);
    if (ids.isEmpty()) {
        Tell(UiString(57744));
        return;
    }
    // The menu opens under the add button, or at the window's top left corner when the bar has no
    // widget for it.
    QPoint at = mapToGlobal(QPoint(0, 0));
    if (QAction *action = m_pToolBar->ButtonAction(ID_MEMO_ADD_CODE))
        if (QWidget *button = m_pToolBar->widgetForAction(action))
            at = button->mapToGlobal(QPoint(0, button->height()));
    const int choice = m_chooseCode ? m_chooseCode(texts, at) : -1;
    // The range check also catches the -1 of a menu closed without a choice.
    if (choice >= 0 && choice < ids.size() && AddCode(ids[choice]))
        m_changed = true;
}

// Only asks the user and then posts the request; the row is deleted by whoever receives it, not
// here.
void CMemoDlg::OnDeleteMemo()
{
    if (m_cursor.IsEmpty() || !m_ask || !m_ask(UiString(57802)))
        return;
    activateWindow();
    const int id = GetMemoId();
    QWidget *owner = m_pNotifyOwner ? m_pNotifyOwner : parentWidget();
    QPointer<QWidget> target = owner;
    // The request runs from the event loop, after this handler has returned. The lambda holds the
    // memo's id and a guarded pointer to the owner but nothing of this window, so it does not
    // matter whether the window still exists by then.
    QMetaObject::invokeMethod(
        owner,
        [target, id] {
            if (auto *receiver = dynamic_cast<CPaneRequestReceiver *>(target.data())) {
                ObjectRefRequest request(NTF_DELETE_OBJECT);
                request.topic = TOPIC_MEMOS;
                request.id = id;
                receiver->OnPaneRequest(request);
            }
        },
        Qt::QueuedConnection);
}

// The stamp goes in at the editor's cursor and replaces a selection. The editor takes the focus
// for this, and whatever had it before gets it back.
void CMemoDlg::InsertDateStamp()
{
    QWidget *before = QApplication::focusWidget();
    m_pEditor->setFocus();
    // Dated as the user writes dates, whatever language the interface speaks.
    const QString stamp = LocaleDateTimeText(QDateTime::currentDateTime());
    m_pEditor->ReplaceSelUnicode(&stamp);
    if (before)
        before->setFocus();
}

// The fields come from the controls, so edits not yet saved appear in print and export. The row is
// read only to tell whether the memo stands on a text or a code.
QString CMemoDlg::BuildHeaderText()
{
    MemoRow row;
    if (m_cursor.IsEmpty() || !row.ReadFrom(m_cursor))
        return QString();
    MemoHeaderFields fields;
    fields.title = m_pTitle->text();
    fields.ownerName = m_pOwner->text();
    fields.hasTextOwner = row.textId != 0;
    fields.hasCodeOwner = row.codeId != 0;
    fields.author = m_pAuthor->text();
    fields.date = m_pDate->text();
    for (int i = 0; i < m_pCodes->topLevelItemCount(); ++i)
        fields.codes.append(m_pCodes->topLevelItem(i)->text(0));
    // The leading colons reach the free function; the bare name would find this method, which
    // takes no fields.
    return ::BuildHeaderText(fields);
}

// Shared by printing and export, so both give the same document. The text is copied as RTF into
// the target, and the header goes into that copy; the memo in the editor stays as it is.
void CMemoDlg::BuildPrintDocument(CRichEdit50Ctrl *target)
{
    QByteArray rtf;
    m_pEditor->StreamOutRtf(rtf, false, true);
    target->clear();
    target->StreamInRtf(&rtf, false);
    const QString header = BuildHeaderText();
    // An empty selection at the very start puts the header before the text without replacing any
    // of it.
    target->SetSel(0, 0);
    target->ReplaceSelUnicode(&header);
    // The title line (the first paragraph, however it wraps) is centred.
    QTextCursor cursor(target->document());
    cursor.setPosition(0);
    // The paragraph's own format is taken and only its alignment changed, so its other settings
    // stay.
    QTextBlockFormat centred = cursor.blockFormat();
    centred.setAlignment(Qt::AlignHCenter);
    cursor.setBlockFormat(centred);
}

// Builds the document in a control that is never shown and writes its RTF to the path. When the
// file cannot be written the user is told its name and the answer is false.
bool CMemoDlg::ExportRtf(const QString &path)
{
    CRichEdit50Ctrl scratch;
    RichCharFormat base;
    // The mask limits the change to face and size.
    base.mask = CFM_FACE | CFM_SIZE;
    base.faceName = QStringLiteral("Arial");
    base.height = 200;
    scratch.SetCharFormatAll(base);
    scratch.setCurrentCharFormat(CRichTextDocument::ToTextCharFormat(TextFormat()));
    BuildPrintDocument(&scratch);
    QByteArray rtf;
    scratch.StreamOutRtf(rtf, false, true);
    if (!WriteFileReplacing(path, rtf)) {
        Tell(UiFormat(UiString(101094), {path}));
        return false;
    }
    return true;
}

void CMemoDlg::OnPrint()
{
    CPrintEngine engine(UiString(57790), CPrintEngine::TodayText());
    BuildPrintDocument(engine.TextControl());
    engine.PrintRichText(nullptr, this);
}

void CMemoDlg::OnSaveRtf()
{
    // The title is proposed as an RTF file's name, also when it holds a dot.
    QString proposed = MakeSafeFileName(m_pTitle->text());
    // A memo without a title gets no proposal, rather than a name made of the suffix alone.
    if (!proposed.isEmpty())
        proposed += QStringLiteral(".rtf");
    const QString path = m_chooseExportPath ? m_chooseExportPath(proposed) : QString();
    // An empty path means that the user chose none.
    if (path.isEmpty())
        return;
    // A failure needs no handling here, as ExportRtf has told of it already.
    ExportRtf(path);
}

bool CMemoDlg::OnToolCommand(int command)
{
    // True means the command is dealt with: on a read-only memo it ends here without effect and
    // does not reach the base window. Closing, copying and moving between controls still work.
    if (m_readOnly && command != ID_TOOL_CLOSE && command != ID_KEY_COPY &&
        command != ID_KEY_NEXT_CONTROL && command != ID_KEY_NEXT_CONTROL_TAB)
        return true;
    switch (command) {
    case ID_MEMO_DELETE:
        OnDeleteMemo();
        return true;
    case ID_MEMO_PRINT:
        OnPrint();
        return true;
    case ID_MEMO_SAVE_RTF:
        OnSaveRtf();
        return true;
    case ID_MEMO_ADD_CODE:
        OnAddCodeCommand();
        return true;
    case ID_MEMO_REMOVE_CODES:
        RemoveSelectedCodes();
        return true;
    case ID_FORMAT_DATE_STAMP:
        InsertDateStamp();
        return true;
    default:
        // Commands that are not the memo's own, closing among them, go to the base window.
        return CRichToolWindow::OnToolCommand(command);
    }
}
