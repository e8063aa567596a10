/*
 * Shows the document's stop list in a dialog where words can be added, renamed, deleted, imported,
 * merged and exported. Edits go to the document and to the list widget together, so that the
 * stored words and their rows keep the same order; an import or merge refills the widget from the
 * document instead. A new word starts as a row of kind 0 that the document does not know until
 * CommitEdit takes it over. The close button, accept and reject all end in OnClose, which saves
 * the window position and folder and reports through the dialog result whether the words were
 * changed.
 */
#include "wordfreq/stop_list_dlg.h"

#include "data/tal_doc.h"
#include "platform/color_utils.h"
#include "platform/ui_strings.h"
#include "shell/profile.h"
#include "shell/tal_app.h"
#include "ui/control_id.h"
#include "ui/flat_icon_button.h"
#include "ui/rich_edit50_ctrl.h"
#include "wordfreq/word_files.h"
#include "wordfreq/word_text.h"
#include "ui/file_prompt.h"

#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QResizeEvent>
#include <QShortcut>

#include <algorithm>

namespace
{
constexpr int IDS_TEXT_FILES = 5743;
constexpr int IDS_EXPORT_TITLE = 5744;
constexpr int IDS_IMPORT_TITLE = 5745;
constexpr int IDS_MERGE_TITLE = 5746;

constexpr int CMD_ENTER = 32964;
constexpr int CMD_NEXT_CONTROL = 33052;
constexpr int CMD_NOTHING = 32965;
constexpr int CMD_COPY = 32966;

// OnInitDialog reads these entries and OnClose writes them; with a changed spelling, values
// already saved would no longer be found.
const QString SECTION = QStringLiteral("StoppList");
const QString KEY_POS = QStringLiteral("WindowPos");
const QString KEY_FOLDER = QStringLiteral("DefaultPath");

// Item data of a row: 1 for a word of the stop list, 0 for the new row that
// is still being typed.
constexpr int ROW_KIND = Qt::UserRole;

// Reduces typed text to one word. Without a blank indexOf gives -1, and left(-1) returns the whole
// text; a blank in first place gives an empty word, which CommitEdit treats like a cancelled edit.
QString FirstWord(const QString &typed)
{
    QString text = typed;
    NormalizeWordText(text, true);
    return text.left(text.indexOf(u' '));
}
} // namespace

CStopListDlg::CStopListDlg(QWidget *parent, CTalDoc *doc)
    : CLocalizedAccelDialog(TEMPLATE_ID, parent), m_pDoc(doc)
{
    setWindowTitle(QStringLiteral("@STR105910"));
    m_header = new QLabel(this);
    m_list = new QListWidget(this);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Flat buttons with the image of their step beside the text; the mask
    // colour of the images is 0xFFFF00.
    auto button = [this](int id, int textId, int bitmap, int width) {
        auto *b = new CFlatIconButton(this);
        b->setText(QStringLiteral("@STR%1").arg(textId));
        b->setFocusPolicy(Qt::StrongFocus);
        if (bitmap)
            b->SetImageList(bitmap, ColorFromColorref(0xFFFF00), width);
        SetControlId(b, id);
        return b;
    };
    m_newWord = button(IDC_NEW_WORD, 105911, 3038, 11);
    m_delete = button(IDC_DELETE, 105912, 3039, 11);
    m_import = button(IDC_IMPORT, 105913, 3040, 15);
    m_merge = button(IDC_MERGE, 105914, 3050, 15);
    m_export = button(IDC_EXPORT, 105915, 159, 15);
    m_close = button(IDC_CLOSE, 105916, 0, 0);
    SetControlId(m_list, IDC_LIST);
    SetControlId(m_header, IDC_HEADER);

    resize(400, 342);
    LayoutControls();

    connect(m_newWord, &QAbstractButton::clicked, this, &CStopListDlg::OnNewWord);
    // The click moved the focus to the button; it goes back to the list so that the Delete key
    // works on the rows again.
    connect(m_delete, &QAbstractButton::clicked, this, [this] {
        m_list->setFocus();
        DeleteSelected();
    });
    connect(m_import, &QAbstractButton::clicked, this, &CStopListDlg::OnImport);
    connect(m_merge, &QAbstractButton::clicked, this, &CStopListDlg::OnMerge);
    connect(m_export, &QAbstractButton::clicked, this, &CStopListDlg::OnExport);
    connect(m_close, &QAbstractButton::clicked, this, &CStopListDlg::OnClose);
    connect(m_list, &QListWidget::itemSelectionChanged, this, &CStopListDlg::UpdateButtons);
    // With WidgetShortcut the key counts only while the list itself has the focus, not a child
    // such as an open editor.
    auto *del = new QShortcut(QKeySequence::Delete, m_list, nullptr, nullptr, Qt::WidgetShortcut);
    connect(del, &QShortcut::activated, this, &CStopListDlg::DeleteSelected);
    connect(m_list, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem *item) { EditRow(m_list->row(item)); });

    // ReadFile and OnExport ask for a file only through this member, and an empty path means that
    // none was chosen. The folder is read at the time of the call, so each prompt starts in the
    // folder used last.
    m_chooseFile = [this](int titleId, bool save) {
        const QString filter = UiString(IDS_TEXT_FILES) + QStringLiteral(" (*.txt)");
        return save ? PromptFileName(this, MakeFilePrompt("stop list save", FilePromptMode::Save, UiString(titleId), m_defaultFolder, filter))
                    : PromptFileName(this, MakeFilePrompt("stop list load", FilePromptMode::Open, UiString(titleId), m_defaultFolder, filter));
    };
    m_tell = [this](const QString &text) { QMessageBox::warning(this, windowTitle(), text); };
}

CProfile &CStopListDlg::Profile() const
{
    return m_pProfile ? *m_pProfile : AppProfile();
}

bool CStopListDlg::OnInitDialog()
{
    // Must come before the second LayoutControls call, which measures the buttons with their final
    // texts.
    CLocalizedAccelDialog::OnInitDialog();
    if (!m_pDoc)
        return true;
    UpdateHeader();
    m_defaultFolder = Profile().GetString(SECTION, KEY_FOLDER, QString());
    // A saved position is used only if it parses and has a positive width and height; otherwise
    // the size from the constructor stays.
    WindowPlacement placement;
    if (ParseWindowPlacementText(Profile().GetString(SECTION, KEY_POS, QString()), placement)
        && placement.right > placement.left && placement.bottom > placement.top)
        setGeometry(placement.left, placement.top, placement.right - placement.left,
                    placement.bottom - placement.top);
    // The labels are in the interface language now: room for the longest.
    LayoutControls();
    FillList();
    return true;
}

// Places the controls by hand: the list on the left, a column of equally wide buttons on the
// right. The column is as wide as the widest label needs, but at least 112, which makes the
// smallest dialog width 16 + 12 + 160 + 112 = 300.
void CStopListDlg::LayoutControls()
{
    constexpr int MARGIN = 8;
    constexpr int GAP = 12;
    constexpr int MIN_LIST_WIDTH = 160;
    // The close button is created last, so while it is null the controls are not complete.
    if (!m_close)
        return;
    int buttonWidth = 112;
    for (CFlatIconButton *b : {m_newWord, m_delete, m_import, m_merge, m_export, m_close})
        buttonWidth = std::max(buttonWidth, b->sizeHint().width());
    const int needed = 2 * MARGIN + GAP + MIN_LIST_WIDTH + buttonWidth;
    if (width() < needed) {
        resize(needed, height()); // comes back here through the resize event
        // The resize has led to a layout at the new width already. If the window could not grow
        // that far, the code goes on with the width it has, and the max calls keep the sizes from
        // going negative.
        if (width() >= needed)
            return;
    }
    const int cx = width();
    const int cy = height();
    // At a width of 400 with 112 wide buttons, the column starts at 280 and the list is 260 wide,
    // from 8 to 268, leaving the gap of 12.
    const int left = cx - MARGIN - buttonWidth;
    m_header->setGeometry(MARGIN, MARGIN, cx - 2 * MARGIN, 20);
    m_list->setGeometry(MARGIN, 32, std::max(0, left - GAP - MARGIN), std::max(0, cy - 32 - 10));
    int y = 32;
    for (CFlatIconButton *b : {m_newWord, m_delete, m_import, m_merge, m_export}) {
        b->setGeometry(left, y, buttonWidth, 26);
        y += 32;
    }
    // The close button sticks to the bottom edge, at 306 for a height of 342. In a low window it
    // stops at 192, just below the five buttons above it.
    m_close->setGeometry(left, std::max(y, cy - 36), buttonWidth, 26);
}

void CStopListDlg::resizeEvent(QResizeEvent *event)
{
    CLocalizedAccelDialog::resizeEvent(event);
    LayoutControls();
}

void CStopListDlg::UpdateHeader()
{
    m_header->setText(u' ' + m_pDoc->m_wordSettings.m_strStopListPath);
}

// Rebuilds the rows in the document's order, so that a row number equals the word's position
// there. CommitEdit depends on this when it inserts at a reported position.
void CStopListDlg::FillList()
{
    m_list->clear();
    if (!m_pDoc)
        return;
    // One block of items, without a repaint per row (long lists).
    m_list->setUpdatesEnabled(false);
    for (const QString &word : m_pDoc->m_wordList) {
        auto *item = new QListWidgetItem(word);
        item->setData(ROW_KIND, 1);
        m_list->addItem(item);
    }
    m_list->setUpdatesEnabled(true);
    // Adding rows does not signal a selection change, so the export button would otherwise keep
    // its old state.
    UpdateButtons();
}

void CStopListDlg::UpdateButtons()
{
    m_delete->setEnabled(!m_list->selectedItems().isEmpty());
    m_export->setEnabled(m_list->count() > 0);
}

// Puts an empty row on top and opens the editor on it. Until the edit ends, the other rows stand
// one below their position in the document.
void CStopListDlg::OnNewWord()
{
    if (!m_pDoc)
        return;
    m_list->setFocus();
    auto *item = new QListWidgetItem;
    item->setData(ROW_KIND, 0);
    m_list->insertItem(0, item);
    m_list->scrollToTop();
    EditRow(0);
}

void CStopListDlg::EditRow(int row)
{
    QListWidgetItem *item = m_list->item(row);
    if (!item)
        return;
    // The item's rectangle is relative to the viewport, while the editor is created on the list
    // itself, hence the shift by the viewport's position below. The editor reaches from one pixel
    // left of the item to the right edge of the viewport.
    QRect rect = m_list->visualItemRect(item);
    rect = QRect(rect.left() - 1, rect.top() - 1, m_list->viewport()->width() - rect.left() + 1,
                 rect.height() + 3);
    rect.translate(m_list->viewport()->pos());
    auto *editor = new CREdit4List;
    if (!editor->Create(m_list, this, rect, item->text(), MAX_WORD_CHARS, row))
        delete editor;
}

void CStopListDlg::OnCellEditDone(CREdit4List *editor, bool accepted)
{
    CommitEdit(editor->GetItem(), editor->GetText(), accepted);
}

// Takes over the result of an edit. Renaming "a" to "d" in {"a", "c", "e"} removes "a" from
// document and widget, gets position 1 for "d" among the remaining words and inserts the row
// there.
void CStopListDlg::CommitEdit(int row, const QString &text, bool accepted)
{
    QListWidgetItem *item = m_list->item(row);
    if (!item || !m_pDoc)
        return;
    const bool holdsWord = item->data(ROW_KIND).toInt() == 1;
    const QString word = accepted ? FirstWord(text) : QString();
    // A cancelled or blank edit drops a row that was new, but leaves a stored word as it was;
    // clearing the text does not delete the word.
    if (word.isEmpty()) {
        if (!holdsWord)
            delete m_list->takeItem(row);
        UpdateButtons();
        return;
    }
    if (holdsWord && item->text() == word)
        return;
    // The old text is read from the item, so this must happen before the row is deleted.
    if (holdsWord)
        m_pDoc->RemoveStopWord(item->text());
    // The old row has to go before the insertion, because the position counts stored words only.
    // takeItem hands the item over, so it is deleted here.
    delete m_list->takeItem(row);
    int position = 0;
    if (m_pDoc->AddStopWord(word, &position)) {
        auto *added = new QListWidgetItem(word);
        added->setData(ROW_KIND, 1);
        m_list->insertItem(position, added);
    }
    // When the word was in the list already, no row is added and the existing one is selected
    // instead.
    if (QListWidgetItem *at = m_list->item(position)) {
        m_list->clearSelection();
        m_list->setCurrentItem(at);
        at->setSelected(true);
        m_list->scrollToItem(at);
    }
    m_changed = true;
    UpdateButtons();
}

// Removes the topmost selected row, one per call. A row still being typed has no word in the
// document, so only the row goes and the list does not count as changed.
void CStopListDlg::DeleteSelected()
{
    if (!m_pDoc)
        return;
    int first = -1;
    for (int i = 0; i < m_list->count() && first < 0; ++i)
        if (m_list->item(i)->isSelected())
            first = i;
    if (first < 0)
        return;
    QListWidgetItem *item = m_list->takeItem(first);
    if (item->data(ROW_KIND).toInt() == 1) {
        m_pDoc->RemoveStopWord(item->text());
        m_changed = true;
    }
    delete item;
    UpdateButtons();
}

// Keeps the folder with a closing slash: "/data/words/stop.txt" gives "/data/words/". OnClose
// saves it for the next session.
void CStopListDlg::TakeFolderOf(const QString &path)
{
    m_defaultFolder = QFileInfo(path).absolutePath() + u'/';
}

// Shared by import and merge. The document is touched only after the file was read without error,
// so a failed read leaves words, path and folder unchanged.
void CStopListDlg::ReadFile(int titleId, bool merge)
{
    if (!m_pDoc)
        return;
    const QString path = m_chooseFile(titleId, false);
    if (path.isEmpty())
        return;
    QString text;
    const WordFileStatus status = ReadWordTextFile(path, text);
    if (status != WordFileStatus::Ok) {
        m_tell(WordFileErrorText(status, path));
        return;
    }
    m_pDoc->SetStopListText(text, merge);
    FillList();
    m_changed = true;
    TakeFolderOf(path);
    // Only a replacing import makes the file the list's own path; after a merge the list can hold
    // words that the file lacks.
    if (!merge) {
        AddRecentPath(path);
        m_pDoc->m_wordSettings.m_strStopListPath = path;
        UpdateHeader();
    }
}

void CStopListDlg::OnImport()
{
    ReadFile(IDS_IMPORT_TITLE, false);
}

void CStopListDlg::OnMerge()
{
    ReadFile(IDS_MERGE_TITLE, true);
}

void CStopListDlg::OnExport()
{
    if (!m_pDoc)
        return;
    const QString path = m_chooseFile(IDS_EXPORT_TITLE, true);
    if (path.isEmpty())
        return;
    QString text;
    m_pDoc->JoinWordList(text);
    QString reason;
    // The path and folder are taken over only after a successful write, since the header then
    // names the file that holds the list.
    if (!WriteWordTextFile(path, text, &reason)) {
        m_tell(WordFileWriteErrorText(path, reason));
        return;
    }
    TakeFolderOf(path);
    AddRecentPath(path);
    m_pDoc->m_wordSettings.m_strStopListPath = path;
    UpdateHeader();
}

// Moves a path to the front without doubling it: "b" added to {"a", "b", "c"} gives {"b", "a",
// "c"}. Entries beyond the limit fall off the end. Without a list to fill it does nothing.
void CStopListDlg::AddRecentPath(const QString &path)
{
    if (!m_pRecentPaths)
        return;
    m_pRecentPaths->removeOne(path);
    m_pRecentPaths->prepend(path);
    while (m_pRecentPaths->size() > MAX_RECENT_PATHS)
        m_pRecentPaths->removeLast();
}

void CStopListDlg::OnClose()
{
    // Keeps a second call from running while the steps below are still at work; the flag is
    // cleared at the end so that the dialog can be closed again after another showing.
    if (m_closing)
        return;
    m_closing = true;
    CREdit4List::DestroyActive();
    const QRect g = geometry();
    WindowPlacement placement;
    placement.showCmd = 1;
    placement.left = g.left();
    placement.top = g.top();
    // QRect::right() is the last column inside, so one is added to store the outer edge: left 100
    // and width 400 give 499, saved as 500. OnInitDialog gets the width back as right minus left.
    placement.right = g.right() + 1;
    placement.bottom = g.bottom() + 1;
    Profile().WriteString(SECTION, KEY_POS, WindowPlacementText(placement));
    Profile().WriteString(SECTION, KEY_FOLDER, m_defaultFolder);
    // Accepted means that the words were changed, whichever way the dialog was closed.
    done(m_changed ? QDialog::Accepted : QDialog::Rejected);
    m_closing = false;
}

void CStopListDlg::reject()
{
    OnClose();
}

void CStopListDlg::accept()
{
    OnClose();
}

void CStopListDlg::OnCommand(int command)
{
    // Enter closes the dialog only from the close button; elsewhere it moves the focus on.
    if (command == CMD_ENTER) {
        if (focusWidget() == m_close)
            OnClose();
        else
            focusNextChild();
    } else if (command == CMD_NEXT_CONTROL) {
        // Leaving the popup editor takes its word, as a click elsewhere does.
        CREdit4List::AcceptActiveIn(this);
        focusNextChild();
    } else if (command == CMD_COPY) {
        if (CREdit4List *editor = CREdit4List::Active())
            if (editor->EditControl())
                editor->EditControl()->copy();
    } else {
        CLocalizedAccelDialog::OnCommand(command);
    }
}

bool CStopListDlg::OnAcceleratorKey(int command)
{
    // The key bound to nothing (Esc) goes on, so that it still closes the dialog.
    return command != CMD_NOTHING && CLocalizedAccelDialog::OnAcceleratorKey(command);
}
