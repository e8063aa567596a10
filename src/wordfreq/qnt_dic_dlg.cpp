/*
 * Runs a modeless window for editing a dictionary of categories and words whose rows live in the
 * document's store. A tool bar command goes through RunCommand to a handler, which changes the
 * rows, tells the panes and refreshes the buttons. Categories appear as a list or as a tree, and
 * the tree's order is the order of the file. MarkSaved notes the change stamps and that order,
 * HasUnsavedChanges compares against them, and closeEvent stores the settings and writes the
 * dictionary. Many methods test m_pDoc or m_root first, as a window without a document has no tree
 * root.
 */
#include "wordfreq/qnt_dic_dlg.h"

#include "data/object_fields.h"
#include "data/pane_records.h"
#include "data/pane_registry.h"
#include "data/row_cursor.h"
#include "data/tal_doc.h"
#include "data/topic.h"
#include "data/topic_ids.h"
#include "panes/change_listeners.h"
#include "platform/sql_database.h"
#include "platform/ui_strings.h"
#include "shell/profile.h"
#include "shell/tal_app.h"
#include "ui/control_id.h"
#include "ui/object_drag.h"
#include "ui/pane_request_owner.h"
#include "ui/ui_utils.h"
#include "wordfreq/dictionary_file.h"
#include "wordfreq/qnt_dic_lists.h"
#include "wordfreq/qnt_dic_tree.h"
#include "wordfreq/tal_doc_words.h"
#include "wordfreq/word_files.h"
#include "ui/file_prompt.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QSet>
#include <QTimer>

#include <algorithm>

namespace
{
constexpr int IDS_CAPTION = 105960;
constexpr int IDS_CATEGORIES_LABEL = 105961;
constexpr int IDS_WORDS_LABEL = 105962;
constexpr int IDS_UNREADABLE_AT_OPEN = 105963;
constexpr int IDS_SAVE_BEFORE_REPLACE = 105975;
constexpr int IDS_WORD = 5749;
constexpr int IDS_CATEGORY = 5750;
constexpr int IDS_DICTIONARY_FILES = 5754;
constexpr int IDS_SAVE_AS_TITLE = 5755;
constexpr int IDS_OPEN_TITLE = 5756;
constexpr int IDS_DELETE_WORDS = 5759;
constexpr int IDS_DELETE_ALL = 5760;
constexpr int IDS_DELETE_CATEGORY = 33091;
constexpr int IDS_RTF_DOCUMENT = 3129;
constexpr int IDS_EXPORT_TITLE = 57714;

constexpr int BITMAP_TOOLBAR = 30013;
constexpr int BITMAP_TREE = 30014;
constexpr int BITMAP_WORDS = 3051;
constexpr int TREE_IMAGE_WIDTH = 11;
constexpr int TOOL_IMAGE_WIDTH = 17;
constexpr COLORREF CATEGORY_LIST_COLOR = 0xFFDCDC;
constexpr COLORREF WORD_LIST_COLOR = 0xD2D2FF;
constexpr int MAX_NAME_CHARS = 63;
constexpr int STATE_EXPANDED = 0x2;

constexpr int CMD_EDIT_NEXT_ROW = 32964;
constexpr int CMD_EDIT_NEXT_FIELD = 33052;
constexpr int CMD_EDIT_CANCEL = 32965;
constexpr int CMD_COPY = 32966;

const QString SECTION = QStringLiteral("QntDic");

// Wait cursor for the length of a scope.
struct WaitCursor {
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    // Qt keeps override cursors on a stack, so each one set needs exactly one restore. Doing this
    // in the destructor covers early returns as well.
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

// Finds the string that names a command. A command that is not listed, such as CMD_CLOSE, uses its
// own number as the string id.
int TipStringOf(int command)
{
    switch (command) {
    case CQntDicDlg::CMD_TOGGLE_VIEW: return 101036;
    case CQntDicDlg::CMD_NEW_CATEGORY: return 100471;
    case CQntDicDlg::CMD_DELETE_CATEGORY: return 100472;
    case CQntDicDlg::CMD_NEW_WORD: return 100474;
    case CQntDicDlg::CMD_DELETE_WORDS: return 100475;
    case CQntDicDlg::CMD_OPEN: return 100476;
    case CQntDicDlg::CMD_IMPORT: return 100477;
    case CQntDicDlg::CMD_SAVE_AS: return 100478;
    case CQntDicDlg::CMD_EXPORT_RTF: return 101037;
    case CQntDicDlg::CMD_DELETE_ALL: return 100479;
    default: return command;
    }
}

// A dotted line: every second pixel.
void DottedVertical(QPainter *p, int x, int top, int bottom)
{
    // The first dot is moved to an even coordinate, so the pieces drawn by neighbouring rows join
    // without a double dot or a gap. From top 5 the dots fall on 6, 8 and so on; bottom itself is
    // not drawn.
    for (int y = top + ((top & 1) ? 1 : 0); y < bottom; y += 2)
        p->drawPoint(x, y);
}

void DottedHorizontal(QPainter *p, int y, int left, int right)
{
    for (int x = left + ((left & 1) ? 1 : 0); x < right; x += 2)
        p->drawPoint(x, y);
}

// A top-level item has no parent item, so its position is asked of the tree widget. The casts are
// there because Qt's index functions take a pointer to a non-const item.
bool HasNextSiblingItem(const QTreeWidgetItem *item)
{
    const QTreeWidgetItem *parent = item->parent();
    if (!parent) {
        const QTreeWidget *tree = item->treeWidget();
        return tree && tree->indexOfTopLevelItem(const_cast<QTreeWidgetItem *>(item)) <
                           tree->topLevelItemCount() - 1;
    }
    return parent->indexOfChild(const_cast<QTreeWidgetItem *>(item)) < parent->childCount() - 1;
}

bool HasPreviousSiblingItem(const QTreeWidgetItem *item)
{
    const QTreeWidgetItem *parent = item->parent();
    if (!parent) {
        const QTreeWidget *tree = item->treeWidget();
        return tree && tree->indexOfTopLevelItem(const_cast<QTreeWidgetItem *>(item)) > 0;
    }
    return parent->indexOfChild(const_cast<QTreeWidgetItem *>(item)) > 0;
}
} // namespace

// ---------------------------------------------------------------- tool bar

const QList<int> &CQntDicToolBar::Slots()
{
    // A 0 stands for a separator. The other entries take their images from the toolbar strip in
    // turn, so changing their order here calls for the same change in the strip.
    static const QList<int> list = {CQntDicDlg::CMD_TOGGLE_VIEW, 0,
                                     CQntDicDlg::CMD_NEW_CATEGORY, CQntDicDlg::CMD_DELETE_CATEGORY, 0,
                                     CQntDicDlg::CMD_NEW_WORD, CQntDicDlg::CMD_DELETE_WORDS, 0,
                                     CQntDicDlg::CMD_OPEN, CQntDicDlg::CMD_IMPORT,
                                     CQntDicDlg::CMD_SAVE_AS, CQntDicDlg::CMD_EXPORT_RTF, 0,
                                     CQntDicDlg::CMD_DELETE_ALL, 0, CQntDicDlg::CMD_CLOSE};
    return list;
}

// A command's string can hold a label and a tip with a line break between them. The tip is what
// follows the break, or the whole string when there is none, cut to 79 characters.
QString CQntDicToolBar::ToolTipOf(int command)
{
    const QString text = UiString(TipStringOf(command));
    const qsizetype at = text.indexOf(QLatin1Char('\n'));
    return (at >= 0 ? text.mid(at + 1) : text).trimmed().left(79);
}

CQntDicToolBar::CQntDicToolBar(QWidget *parent) : QToolBar(parent)
{
    setIconSize(QSize(TOOL_IMAGE_WIDTH, TOOL_IMAGE_WIDTH));
    setToolButtonStyle(Qt::ToolButtonIconOnly);
    const QList<QIcon> images = LoadBundleIcons(BITMAP_TOOLBAR, QColor(192, 192, 192), TOOL_IMAGE_WIDTH);
    int image = 0;
    for (int command : Slots()) {
        if (command == 0) {
            addSeparator();
            continue;
        }
        QAction *action = addAction(QString());
        // When the strip has too few images, the button shows the label part of its string
        // instead, so the command can still be reached.
        if (image < images.size())
            action->setIcon(images[image]);
        else
            action->setText(UiString(TipStringOf(command)).section(QLatin1Char('\n'), 0, 0));
        // The counter moves on for buttons and not for separators, which have no image in the
        // strip.
        ++image;
        action->setData(command);
        const QString tip = ToolTipOf(command);
        if (!tip.isEmpty())
            action->setToolTip(tip);
        connect(action, &QAction::triggered, this, [this, command] { emit Command(command); });
        m_buttons.insert(command, action);
    }
}

QAction *CQntDicToolBar::Button(int command) const
{
    return m_buttons.value(command);
}

// Sets the buttons that depend on the selection. It is called after each command and each
// selection change, because nothing else keeps them up to date.
void CQntDicToolBar::UpdateButtons()
{
    if (!m_dialog)
        return;
    const bool category = m_dialog->GetSelectedCategory() != 0;
    if (QAction *a = Button(CQntDicDlg::CMD_DELETE_WORDS))
        a->setEnabled(m_dialog->WordList()->GetFirstSelectedKey() != 0);
    if (QAction *a = Button(CQntDicDlg::CMD_DELETE_CATEGORY))
        a->setEnabled(category);
    if (QAction *a = Button(CQntDicDlg::CMD_NEW_WORD))
        a->setEnabled(category);
    // The export button works only while a function for writing the document has been put into
    // m_exportRtf.
    if (QAction *a = Button(CQntDicDlg::CMD_EXPORT_RTF))
        a->setEnabled(bool(m_dialog->m_exportRtf));
}

// The base class goes first, so a click has run its command before the states are worked out.
void CQntDicToolBar::mouseReleaseEvent(QMouseEvent *event)
{
    QToolBar::mouseReleaseEvent(event);
    UpdateButtons();
}

// ---------------------------------------------------------------- dialog

CQntDicDlg::CQntDicDlg(QWidget *parent, CTalDoc *doc, CProfile *profile)
    : CLocalizedAccelDialog(TEMPLATE_ID, parent), m_pDoc(doc), m_pProfile(profile)
{
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint | Qt::WindowMinMaxButtonsHint);
    // Closing deletes the window, so it has to be created on the heap, and a pointer to it is not
    // valid after the close.
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    setWindowTitle(QStringLiteral("@STR%1").arg(IDS_CAPTION));

    m_categoriesLabel = new QLabel(QStringLiteral("@STR%1").arg(IDS_CATEGORIES_LABEL), this);
    SetControlId(m_categoriesLabel, IDC_CATEGORIES_LABEL);
    m_categoriesLabel->setGeometry(7, 38, 160, 16);
    m_wordsLabel = new QLabel(QStringLiteral("@STR%1").arg(IDS_WORDS_LABEL), this);
    SetControlId(m_wordsLabel, IDC_WORDS_LABEL);
    m_wordsLabel->setGeometry(200, 38, 220, 16);

    m_toolBar = new CQntDicToolBar(this);
    m_toolBar->SetDialog(this);
    SetControlId(m_toolBar, IDC_TOOLBAR);
    connect(m_toolBar, &CQntDicToolBar::Command, this, &CQntDicDlg::RunCommand);

    m_categoryList = new CQntDicCategoryList(this);
    m_categoryList->SetDialog(this);
    m_categoryList->setObjectName(QStringLiteral("DictionaryCategoryList"));
    SetControlId(m_categoryList, IDC_CATEGORY_LIST);
    m_wordList = new CQntDicWordList(this);
    m_wordList->SetDialog(this);
    m_wordList->setObjectName(QStringLiteral("DictionaryWordList"));
    SetControlId(m_wordList, IDC_WORD_LIST);

    m_tree = new CQntDicCategoryTree(this);
    m_tree->SetDialog(this);
    SetControlId(m_tree, IDC_TREE);
    m_tree->setItemDelegate(new CQntDicTreeDelegate(this, m_tree));

    // The listeners are hidden children that receive changes on behalf of the two lists. They get
    // their lists in OnInitDialog, after the content is set.
    m_categoryListener = new CListChangeListener(this);
    m_categoryListener->hide();
    m_wordListener = new CListChangeListener(this);
    m_wordListener->hide();
    m_treePane = new CQntDicTreePane(this, this);

    // The lists, the tree and the pane ask the owner of the window for the
    // project's data.
    if (parent) {
        for (QWidget *w : {static_cast<QWidget *>(m_categoryList), static_cast<QWidget *>(m_wordList),
                           static_cast<QWidget *>(m_tree), static_cast<QWidget *>(m_treePane)})
            SetPaneRequestOwner(w, parent);
    }
    // Either list can change what the commands apply to, so both refresh the tool bar.
    for (CObjectListCtrl *list : {static_cast<CObjectListCtrl *>(m_categoryList),
                                  static_cast<CObjectListCtrl *>(m_wordList)})
        connect(list, &CObjectListCtrl::ListSelectionChanged, this, &CQntDicDlg::UpdateToolBar);

    // Questions and messages go through function members, so they can be replaced without touching
    // the handlers. The handlers take an empty path to mean that no file was chosen.
    m_chooseFile = [this](int titleId, bool save, const QString &filter, const QString &suffix) {
        FilePrompt prompt = save ? MakeFilePrompt("dictionary save", FilePromptMode::Save, UiString(titleId), m_defaultFolder, filter)
                                 : MakeFilePrompt("dictionary load", FilePromptMode::Open, UiString(titleId), m_defaultFolder, filter);
        prompt.defaultSuffix = suffix;
        return PromptFileName(this, prompt);
    };
    m_ask = [this](int stringId) {
        return QMessageBox::question(this, windowTitle(), UiString(stringId),
                                     QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
    };
    // Returns the code of the button pressed, which ReleaseDictionary compares with Yes and No.
    m_askYesNoCancel = [this](const QString &question) {
        return int(QMessageBox::question(this, windowTitle(), question,
                                         QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
                                         QMessageBox::Yes));
    };
    m_tell = [this](const QString &text) { QMessageBox::warning(this, windowTitle(), text); };
    // The rename starts from the event loop, after the double click that asked for it has been
    // handled. The timer is bound to this window, so nothing runs if the window is destroyed
    // first.
    m_postBeginRename = [this](int topic, int id) {
        QTimer::singleShot(0, this, [this, topic, id] {
            if (m_pDoc)
                m_pDoc->BeginLabelEdit(topic, id);
        });
    };
    resize(640, 440);
}

// An open editor was given this window as the one to report to, so it must go before the window
// does.
CQntDicDlg::~CQntDicDlg()
{
    if (m_editor)
        CREdit4List::DestroyActive();
}

// A profile handed to the constructor takes precedence over the application's own.
CProfile &CQntDicDlg::Profile() const
{
    return m_pProfile ? *m_pProfile : AppProfile();
}

// The lists are not registered themselves; changes reach them through their listeners, and the
// tree through its pane.
void CQntDicDlg::RegisterPanes(CPaneRegistry &registry)
{
    registry.Register(m_categoryListener);
    registry.Register(m_wordListener);
    registry.Register(m_treePane);
}

bool CQntDicDlg::OnInitDialog()
{
    CLocalizedAccelDialog::OnInitDialog();
    // The title is taken after the base class has run and is kept apart from the path, so
    // UpdateCaption can build the full caption afresh each time.
    m_caption = windowTitle();
    UpdateCaption();
    if (parentWidget() && !parentWidget()->windowIcon().isNull())
        setWindowIcon(parentWidget()->windowIcon());
    // Without a document the window still opens, but the lists stay empty and no tree root is
    // made.
    if (!m_pDoc)
        return true;
    CTopicStore &store = m_pDoc->GetStore();

    CIdArray fields, keys;
    store.GetFieldIds(TOPIC_DICT_CATEGORIES, fields, true);
    store.ListKeys(TOPIC_DICT_CATEGORIES, keys);
    QList<std::uint32_t> rows;
    rows.reserve(keys.size());
    for (int key : std::as_const(keys))
        rows << std::uint32_t(key);
    m_categoryList->SetProfile(&Profile());
    m_categoryList->SetContent(TOPIC_DICT_CATEGORIES, 0, 0, fields, rows);
    fields.clear();
    store.GetFieldIds(TOPIC_DICT_WORDS, fields, true);
    m_wordList->SetProfile(&Profile());
    // The word list starts with parent 0 and no rows. ShowCategoryWords fills it once a category
    // is chosen.
    m_wordList->SetContent(TOPIC_DICT_WORDS, TOPIC_DICT_CATEGORIES, 0, fields, {});

    m_categoryList->LoadColumnState(true);
    m_categoryList->InitColumns(false, true, false, BITMAP_TREE, CATEGORY_LIST_COLOR, false);

    m_treeImages = LoadBundleImages(BITMAP_TREE, QColor(0, 255, 255), TREE_IMAGE_WIDTH);
    // The text position in the tree is worked out from this size, so it needs a usable value even
    // when the images could not be loaded.
    m_imageSize = m_treeImages.isEmpty()
                      ? QSize(TREE_IMAGE_WIDTH, TREE_IMAGE_WIDTH)
                      : QSize(LogicalWidth(m_treeImages[0]), LogicalHeight(m_treeImages[0]));
    InitTree();

    m_wordList->LoadColumnState(true);
    m_wordList->InitColumns(false, true, false, BITMAP_WORDS, WORD_LIST_COLOR, false);

    // The settings decide which view is visible and may change the window's size, so they are read
    // before the views are shown and laid out.
    LoadSettings();
    m_categoryList->setVisible(!m_bTreeView);
    m_tree->setVisible(m_bTreeView);
    m_categoryListener->SetOwner(m_categoryList);
    m_wordListener->SetOwner(m_wordList);
    LayoutControls(width(), height());

    m_tree->setUpdatesEnabled(false);
    // The first call places what can be reached from the root. The second adds categories whose
    // chain of parents does not lead there.
    FillTree(0);
    PlaceUnreachedCategories();
    m_tree->setUpdatesEnabled(true);
    // The mark includes the tree's order, so it is taken after the tree is filled. Taken earlier,
    // it would make an untouched dictionary look changed.
    MarkSaved();
    UpdateToolBar();
    return true;
}

void CQntDicDlg::LayoutControls(int cx, int cy)
{
    if (!m_toolBar)
        return;
    // The categories get two fifths of the width. At 640 pixels w is 256: their list covers 7 to
    // 263, and the word list starts at 270 and is 640 - 256 - 21 = 363 wide, which leaves 7 pixels
    // at the right.
    const int w = 2 * cx / 5;
    m_toolBar->setGeometry(0, 2, cx, 31);
    QRect label = m_categoriesLabel->geometry();
    m_categoriesLabel->setGeometry(label.x(), 38, label.width(), label.height());
    const QRect words = m_wordsLabel->geometry();
    m_wordsLabel->setGeometry(w + 17, 38, words.width(), words.height());
    const int b = m_categoriesLabel->geometry().bottom() + 1;
    m_categoryList->setGeometry(7, b + 2, w, cy - b - 9);
    m_wordList->setGeometry(w + 14, b + 2, cx - w - 21, cy - b - 9);
    // The tree lies one pixel inside the category list's rectangle on each side, as the two take
    // turns in the same place.
    m_tree->setGeometry(8, b + 3, w - 2, cy - b - 11);
    m_tree->viewport()->update();
    // The least width is that of both labels plus 70, so with the widths set in the constructor it
    // is 160 + 220 + 70 = 450.
    setMinimumSize(m_categoriesLabel->width() + m_wordsLabel->width() + 70, 233);
}

void CQntDicDlg::resizeEvent(QResizeEvent *event)
{
    CLocalizedAccelDialog::resizeEvent(event);
    LayoutControls(width(), height());
}

void CQntDicDlg::UpdateCaption()
{
    const QString path = m_pDoc ? m_pDoc->m_wordSettings.m_strDictionaryPath : QString();
    setWindowTitle(m_caption + QStringLiteral(": ") + path);
}

void CQntDicDlg::UpdateToolBar()
{
    m_toolBar->UpdateButtons();
}

// Asks the view that is showing. The result is 0 when nothing is selected, and also for the tree's
// root, whose id is 0, so callers need one test for both.
int CQntDicDlg::GetSelectedCategory() const
{
    if (m_bTreeView) {
        const QList<QTreeWidgetItem *> selected = m_tree->selectedItems();
        return selected.isEmpty() ? 0 : CQntDicCategoryTree::ItemId(selected.first());
    }
    return int(m_categoryList->GetFirstSelectedKey());
}

void CQntDicDlg::ShowCategoryWords(int categoryId)
{
    // Nothing is loaded when the list shows this category already, which keeps its selection and
    // scroll position. For category 0 the rows stay empty and the list is cleared.
    if (m_pDoc && categoryId != m_wordList->ParentKey()) {
        QList<std::uint32_t> rows;
        if (categoryId != 0) {
            CIdArray keys;
            m_pDoc->GetStore().GetKeysByLink(TOPIC_DICT_WORDS, TOPIC_DICT_CATEGORIES, categoryId, keys);
            for (int key : std::as_const(keys))
                rows << std::uint32_t(key);
        }
        m_wordList->SetRows(TOPIC_DICT_CATEGORIES, categoryId, rows);
    }
    UpdateToolBar();
}

// Answers clicks reported to the window's owner, and returns true when the object was a category
// or a word. A category is first selected in the panes, then its words are shown. The dialog may
// be null, in which case only the panes follow.
bool CQntDicDlg::HandleOwnerClick(CTalDoc &doc, CQntDicDlg *dialog, const ObjectNotify &notify)
{
    if (notify.topic == TOPIC_DICT_CATEGORIES) {
        doc.GetPanes().SelectObject(TOPIC_DICT_CATEGORIES, notify.id);
        if (dialog)
            dialog->ShowCategoryWords(notify.id);
        return true;
    }
    if (notify.topic == TOPIC_DICT_WORDS) {
        if (dialog)
            dialog->UpdateToolBar();
        return true;
    }
    return false;
}

// ---------------------------------------------------------------- commands

void CQntDicDlg::RunCommand(int command)
{
    CCommandScope scope;
    switch (command) {
    case CMD_TOGGLE_VIEW: OnToggleView(); break;
    case CMD_NEW_CATEGORY: OnNewCategory(); break;
    case CMD_DELETE_CATEGORY: OnDeleteCategory(); break;
    case CMD_NEW_WORD: OnNewWord(); break;
    case CMD_DELETE_WORDS: OnDeleteWords(); break;
    case CMD_OPEN: OnOpenDictionary(); break;
    case CMD_IMPORT: OnImportDictionary(); break;
    case CMD_SAVE_AS: OnSaveDictionaryAs(); break;
    case CMD_EXPORT_RTF: OnExportRtf(); break;
    case CMD_DELETE_ALL: OnDeleteAllCategories(); break;
    // The close waits for the event loop, so the window does not go away while the tool button
    // that asked for it is still handling its click.
    case CMD_CLOSE: QTimer::singleShot(0, this, &QWidget::close); break;
    default: break;
    }
}

// The four list commands depend on which list has the focus, so they are settled here; the rest
// goes to the base class.
void CQntDicDlg::OnCommand(int command)
{
    switch (command) {
    case CMD_EDIT_NEXT_ROW:
    case CMD_EDIT_NEXT_FIELD:
    case CMD_EDIT_CANCEL:
    case CMD_COPY:
        ForwardListCommand(command);
        break;
    default:
        CLocalizedAccelDialog::OnCommand(command);
        break;
    }
}

void CQntDicDlg::ForwardListCommand(int command)
{
    CObjectListCtrl *target = nullptr;
    // The focus decides which list gets the command. The tree is not among the targets, so with
    // the tree in use Enter and Tab move the focus, while copy and cancel do nothing here.
    if (m_categoryList->HasInputFocus())
        target = m_categoryList;
    else if (m_wordList->HasInputFocus())
        target = m_wordList;
    if (target) {
        // Return ends the edit of a word: the next row is another word, not
        // the next value of a table, and typing there would overwrite it.
        if (command == CMD_EDIT_NEXT_ROW && target->Editor())
            target->EndOpenEdit();
        else
            target->RunListCommand(command);
        return;
    }
    // Enter and Tab without a list to go to move on to the next control; an
    // open rename editor takes its text first, as a click elsewhere does.
    if (command == CMD_EDIT_NEXT_ROW || command == CMD_EDIT_NEXT_FIELD) {
        CREdit4List::AcceptActiveIn(this);
        focusNextChild();
    }
}

void CQntDicDlg::OnToggleView()
{
    // The flag changes first, because GetSelectedCategory reads it when the tool bar is refreshed
    // below. The focus moves to the view that appears, as the other one is now hidden.
    m_bTreeView = !m_bTreeView;
    m_categoryList->setVisible(!m_bTreeView);
    m_tree->setVisible(m_bTreeView);
    (m_bTreeView ? static_cast<QWidget *>(m_tree) : m_categoryList)->setFocus();
    UpdateToolBar();
}

void CQntDicDlg::OnNewCategory()
{
    if (!m_pDoc)
        return;
    // In the tree the new category goes below the selected one, or to the top level when nothing
    // or the root is selected. In the list view, which has no depth, it goes to the top level.
    const int parent = m_bTreeView ? GetSelectedCategory() : 0;
    RowCursor row;
    if (!m_pDoc->GetStore().NewRow(TOPIC_DICT_CATEGORIES, row, 0)) {
        UpdateToolBar();
        return;
    }
    const int id = row.GetKey();
    // The key makes the first name distinct: with key 12 it is the word for a category followed by
    // "12". It is cut to 63 characters, the limit the name editor has too.
    row.SetText(CATEGORY_FIELD_NAME,
                QStringLiteral("%1 %2").arg(UiString(IDS_CATEGORY)).arg(id).left(MAX_NAME_CHARS));
    row.SetInt(CATEGORY_FIELD_PARENT, parent);
    // The panes hear of the category only after its row is written, so a failed write leaves no
    // item without a row.
    if (!row.WriteRow(false, true)) {
        UpdateToolBar();
        return;
    }
    CPaneRegistry &panes = m_pDoc->GetPanes();
    panes.NotifyObjectInserted(TOPIC_DICT_CATEGORIES, id, 0, TOPIC_DICT_CATEGORIES, parent, true);
    // In the tree the new category becomes the current one, its empty word list is shown and its
    // name opens for editing at once.
    if (m_bTreeView) {
        panes.SelectObject(TOPIC_DICT_CATEGORIES, id);
        ShowCategoryWords(id);
        panes.BeginLabelEdit(TOPIC_DICT_CATEGORIES, id);
    }
    UpdateToolBar();
}

void CQntDicDlg::OnNewWord()
{
    const int category = int(m_categoryList->GetFirstSelectedKey());
    if (!m_pDoc || category == 0)
        return;
    RowCursor row;
    if (!m_pDoc->GetStore().NewRow(TOPIC_DICT_WORDS, row, 0)) {
        UpdateToolBar();
        return;
    }
    const int id = row.GetKey();
    row.SetText(DICT_WORD_FIELD_WORD, QStringLiteral("%1 %2").arg(UiString(IDS_WORD)).arg(id).left(MAX_NAME_CHARS));
    row.SetInt(DICT_WORD_FIELD_CAT, category);
    if (!row.WriteRow(false, true)) {
        UpdateToolBar();
        return;
    }
    m_pDoc->GetPanes().NotifyObjectInserted(TOPIC_DICT_WORDS, id, 0, TOPIC_DICT_CATEGORIES, category, true);
    // The category's word count is worked out again once the row is in the store; counting earlier
    // would miss the new word.
    m_pDoc->RecountCategoryWords(category);
    // The word typed next is the new word's: its cell opens for typing over.
    const int listRow = int(m_wordList->Model()->Keys().indexOf(std::uint32_t(id)));
    // The word's column is looked up by its field, since a list's columns need not match the order
    // of the fields. The cell opens only when both the row and the column are found.
    const int section = m_wordList->SectionOfRecord(m_wordList->RecordOfField(DICT_WORD_FIELD_WORD));
    if (listRow >= 0 && section >= 0) {
        m_wordList->SelectRow(id);
        m_wordList->setFocus();
        m_wordList->EditCell(listRow, section);
    }
    UpdateToolBar();
}

void CQntDicDlg::OnDeleteWords()
{
    if (!m_pDoc || !m_ask(IDS_DELETE_WORDS)) {
        UpdateToolBar();
        return;
    }
    WaitCursor wait;
    CIdArray ids;
    // The keys are copied before anything is deleted, because the deletion changes the rows of the
    // list they come from.
    for (std::uint32_t key : m_wordList->GetRowKeys(true))
        ids.append(int(key));
    m_pDoc->DeleteObjects(TOPIC_DICT_WORDS, ids);
    UpdateToolBar();
}

void CQntDicDlg::OnDeleteCategory()
{
    if (m_pDoc && m_ask(IDS_DELETE_CATEGORY)) {
        WaitCursor wait;
        // With nothing selected, or the tree's root, the id is 0 and nothing is deleted even after
        // a yes.
        if (const int id = GetSelectedCategory(); id != 0)
            m_pDoc->DeleteObject(TOPIC_DICT_CATEGORIES, id);
    }
    UpdateToolBar();
}

// Removes the categories in one call with the full list of keys. It does not test m_pDoc, so the
// caller has to.
void CQntDicDlg::DeleteAllCategories()
{
    CIdArray keys;
    m_pDoc->GetStore().ListKeys(TOPIC_DICT_CATEGORIES, keys);
    m_pDoc->DeleteObjects(TOPIC_DICT_CATEGORIES, keys);
}

void CQntDicDlg::OnDeleteAllCategories()
{
    if (m_pDoc && m_ask(IDS_DELETE_ALL)) {
        WaitCursor wait;
        DeleteAllCategories();
    }
    UpdateToolBar();
}

QString CQntDicDlg::DictionaryFilter() const
{
    return UiString(IDS_DICTIONARY_FILES) + QStringLiteral(" (*.tld)");
}

// Tries to read the file and drops the text; the caller loads it again later. A failure is told to
// the user here, so callers just stop.
bool CQntDicDlg::CheckDictionaryFile(const QString &path)
{
    QString text;
    const WordFileStatus status = ReadWordTextFile(path, text);
    if (status == WordFileStatus::Ok)
        return true;
    m_tell(WordFileErrorText(status, path));
    return false;
}

// Reports a loaded batch to the panes in one notification, with 0 as the parent. An empty batch is
// not reported.
void CQntDicDlg::AnnounceNewCategories(const CIdArray &ids)
{
    if (!ids.isEmpty())
        m_pDoc->GetPanes().NotifyObjectsAdded(TOPIC_DICT_CATEGORIES, ids, TOPIC_DICT_CATEGORIES, 0);
}

void CQntDicDlg::OnOpenDictionary()
{
    const QString path = m_pDoc ? m_chooseFile(IDS_OPEN_TITLE, false, DictionaryFilter(), QStringLiteral("tld"))
                                : QString();
    // The file is read before anything is emptied: a file that cannot be
    // used leaves the dictionary and its path as they are, and so does a
    // "cancel" to the question about unsaved changes.
    if (!path.isEmpty() && CheckDictionaryFile(path) && ReleaseDictionary()) {
        WaitCursor wait;
        // The order matters: the old categories go first, then the new ones are loaded and
        // announced so the tree can take them in. The mark comes last, since it records the tree
        // as it then stands.
        DeleteAllCategories();
        CIdArray ids;
        LoadDictionaryFile(*m_pDoc, path, &ids);
        AnnounceNewCategories(ids);
        m_pDoc->m_wordSettings.m_strDictionaryPath = path;
        m_pDoc->m_bDictionaryUnreadable = false;
        UpdateCaption();
        MarkSaved();
    }
    UpdateToolBar();
}

void CQntDicDlg::OnImportDictionary()
{
    const QString path = m_pDoc ? m_chooseFile(IDS_OPEN_TITLE, false, DictionaryFilter(), QStringLiteral("tld"))
                                : QString();
    // An import adds to what is there, so nothing is emptied and no question about unsaved changes
    // is needed. The path and the saved mark stay as they were, and the added rows count as
    // unsaved.
    if (!path.isEmpty() && CheckDictionaryFile(path)) {
        WaitCursor wait;
        CIdArray ids;
        LoadDictionaryFile(*m_pDoc, path, &ids);
        AnnounceNewCategories(ids);
    }
    UpdateToolBar();
}

void CQntDicDlg::OnSaveDictionaryAs()
{
    const QString path = m_pDoc ? m_chooseFile(IDS_SAVE_AS_TITLE, true, DictionaryFilter(), QStringLiteral("tld"))
                                : QString();
    if (!path.isEmpty()) {
        WaitCursor wait;
        QString reason;
        // The path and the unreadable flag change only after a successful write. A failed one
        // leaves the window tied to the file it had.
        if (m_pDoc->WriteDictionaryFile(path, CategoriesForFile(), &reason)) {
            m_pDoc->m_wordSettings.m_strDictionaryPath = path;
            m_pDoc->m_bDictionaryUnreadable = false;
            UpdateCaption();
            MarkSaved();
        } else {
            m_tell(WordFileWriteErrorText(path, reason));
        }
    }
    UpdateToolBar();
}

void CQntDicDlg::OnExportRtf()
{
    if (!m_pDoc || !m_exportRtf)
        return;
    const QString filter = UiString(IDS_RTF_DOCUMENT) + QStringLiteral(" (*.rtf)");
    const QString path = m_chooseFile(IDS_EXPORT_TITLE, true, filter, QStringLiteral("rtf"));
    if (path.isEmpty())
        return;
    QString error;
    bool written;
    {
        WaitCursor wait;
        written = m_exportRtf(CollectExportLines(), path, &error);
    }
    if (!written)
        m_tell(error.isEmpty() ? WordFileWriteErrorText(path, QString()) : error);
}

// ---------------------------------------------------------------- file at close

bool CQntDicDlg::WriteDictionary(bool reload)
{
    // Saves to the dictionary's path, asking for another one when that file could not be read at
    // opening. The result is false when nothing was written because a choice was cancelled or the
    // write failed, and true also when the file was rightly left as it is.
    if (!m_pDoc || !m_root)
        return false;
    QString path = m_pDoc->m_wordSettings.m_strDictionaryPath;
    const CIdArray ids = CategoriesForFile();
    const QString text = DictionaryFileText(*m_pDoc, ids);
    QString onDisk;
    if (!m_pDoc->m_bDictionaryUnreadable && ReadWordTextFile(path, onDisk) == WordFileStatus::Ok) {
        // The file holds this dictionary already: it is left alone.
        if (onDisk == text) {
            MarkSaved();
            return true;
        }
        // Memory lost the dictionary without a deletion here (a project
        // closed beneath the window): the file keeps its categories.
        if (ids.isEmpty() && !m_bCategoryRemoved) {
            // The file is parsed only to see whether it holds a category. If it does, an empty
            // memory does not overwrite it; if it holds none, the ordinary write goes ahead.
            const QList<DictionaryFileRecord> records = CDictionaryFile::Parse(onDisk);
            if (std::any_of(records.cbegin(), records.cend(),
                            [](const DictionaryFileRecord &r) { return r.isCategory; }))
                return true;
        }
    }
    // The file could not be read when the project was opened: writing the
    // dictionary there would replace what the user still has in it.
    if (m_pDoc->m_bDictionaryUnreadable) {
        m_tell(UiFormat(UiString(IDS_UNREADABLE_AT_OPEN), {path}));
        path = m_chooseFile(IDS_SAVE_AS_TITLE, true, DictionaryFilter(), QStringLiteral("tld"));
        if (path.isEmpty())
            return false;
    }
    WaitCursor wait;
    QString reason;
    if (!WriteWordTextFile(path, text, &reason)) {
        m_tell(WordFileWriteErrorText(path, reason));
        return false;
    }
    // The path differs only when the user has just chosen another one. From now on the dictionary
    // belongs to that file.
    if (path != m_pDoc->m_wordSettings.m_strDictionaryPath) {
        m_pDoc->m_wordSettings.m_strDictionaryPath = path;
        UpdateCaption();
    }
    m_pDoc->m_bDictionaryUnreadable = false;
    // Read back, the file's order (the tree's) becomes the rows' order.
    if (reload) {
        if (CTopic *topic = m_pDoc->GetStore().GetTopic(TOPIC_DICT_CATEGORIES)) {
            // Both topics are emptied directly and not through DeleteObjects, since the same
            // categories come straight back from the file just written.
            topic->ClearRows();
            if (CTopic *words = m_pDoc->GetStore().GetTopic(TOPIC_DICT_WORDS))
                words->ClearRows();
            LoadDictionaryFile(*m_pDoc, path, nullptr);
        }
    }
    MarkSaved();
    return true;
}

// Saves without reading back, so the rows and their keys stay as they are while the window remains
// in use.
bool CQntDicDlg::SavePendingEdits()
{
    return WriteDictionary(false);
}

// The state is two change stamps and the tree's order of ids. The order is kept apart because
// moving a category among its siblings changes the file without changing its parent.
CQntDicDlg::SavedMark CQntDicDlg::CurrentMark() const
{
    SavedMark mark;
    CTopicStore &store = m_pDoc->GetStore();
    if (const CTopic *categories = store.GetTopic(TOPIC_DICT_CATEGORIES))
        mark.categories = categories->GetChangeStamp();
    if (const CTopic *words = store.GetTopic(TOPIC_DICT_WORDS))
        mark.words = words->GetChangeStamp();
    CollectCategoryIds(m_root, mark.order);
    return mark;
}

// Makes the present state the one later changes are measured against. The flag for removed
// categories is cleared too, so WriteDictionary again treats an empty memory as a loss and not as
// a deletion.
void CQntDicDlg::MarkSaved()
{
    if (m_pDoc && m_root)
        m_saved = CurrentMark();
    m_bCategoryRemoved = false;
}

// With 5 and 2 in the tree and the keys 2, 5 and 9 in the store, the result is 5, 2, 9.
CIdArray CQntDicDlg::CategoriesForFile() const
{
    CIdArray ids;
    CollectCategoryIds(m_root, ids);
    // A category the tree does not show is written all the same, after the
    // others in row order: the file never loses what memory holds.
    CIdArray keys;
    m_pDoc->GetStore().ListKeys(TOPIC_DICT_CATEGORIES, keys);
    const QSet<int> listed(ids.cbegin(), ids.cend());
    for (int key : std::as_const(keys))
        if (!listed.contains(key))
            ids.append(key);
    return ids;
}

bool CQntDicDlg::HasUnsavedChanges() const
{
    if (!m_pDoc || !m_root)
        return false;
    // Any write of a category or a word moves its topic's stamp on; the
    // order of the tree is the order of the file.
    const SavedMark now = CurrentMark();
    return now.categories != m_saved.categories || now.words != m_saved.words ||
           now.order != m_saved.order;
}

// Returns true when the dictionary in memory may be replaced: nothing is unsaved, the user gives
// up the changes, or they have been written. Any other answer, or a missing question function,
// counts as a cancel.
bool CQntDicDlg::ReleaseDictionary()
{
    if (!HasUnsavedChanges())
        return true;
    const QString question =
        UiFormat(UiString(IDS_SAVE_BEFORE_REPLACE), {m_pDoc->m_wordSettings.m_strDictionaryPath});
    switch (m_askYesNoCancel ? m_askYesNoCancel(question) : int(QMessageBox::Cancel)) {
    case QMessageBox::Yes:
        // A refused write has been told; the dictionary stays.
        return WriteDictionary(false);
    case QMessageBox::No:
        return true;
    default:
        return false;
    }
}

// QDialog's own reject would hide the window without a close event. Going through close lets
// closeEvent store the settings and write the dictionary.
void CQntDicDlg::reject()
{
    close();
}

void CQntDicDlg::StoreWindowSettings()
{
    // A window already closed stored them then; one that stays open (a
    // session saved) goes on measuring its columns.
    if (!m_closed)
        SaveListsAndSettings(false);
}

void CQntDicDlg::SaveListsAndSettings(bool closing)
{
    for (CObjectListCtrl *list : {static_cast<CObjectListCtrl *>(m_categoryList),
                                  static_cast<CObjectListCtrl *>(m_wordList)}) {
        // At the close the filler is stopped before the column state is saved, so it cannot change
        // the columns afterwards.
        if (closing)
            list->StopFiller();
        list->SaveColumnState();
    }
    SaveSettings();
}

// The flag makes the saving happen once, even if a second close event arrives. QDialog's handler
// is not called, because it would call reject, and reject calls close. The window closes whatever
// WriteDictionary returns.
void CQntDicDlg::closeEvent(QCloseEvent *event)
{
    if (!m_closed) {
        m_closed = true;
        if (m_editor)
            CREdit4List::DestroyActive();
        SaveListsAndSettings(true);
        WriteDictionary(true);
    }
    event->accept();
}

void CQntDicDlg::LoadSettings()
{
    CProfile &p = Profile();
    WindowPlacement placement;
    // A stored position is used only when it can be parsed and has a positive width and height.
    // Otherwise the size from the constructor stays.
    if (ParseWindowPlacementText(p.GetString(SECTION, QStringLiteral("WindowPos"), QString()), placement) &&
        placement.right > placement.left && placement.bottom > placement.top)
        setGeometry(placement.left, placement.top, placement.right - placement.left,
                    placement.bottom - placement.top);
    m_defaultFolder = p.GetString(SECTION, QStringLiteral("DefaultPath"), QString());
    m_bTreeView = p.GetInt(SECTION, QStringLiteral("CatTreeView"), 1) != 0;
}

void CQntDicDlg::SaveSettings()
{
    CProfile &p = Profile();
    // An invalid geometry is not stored, so the last usable position survives.
    if (geometry().isValid())
        p.WriteString(SECTION, QStringLiteral("WindowPos"),
                      WindowPlacementText(ToolWindowPlacement(geometry(), isMinimized())));
    p.WriteString(SECTION, QStringLiteral("DefaultPath"), m_defaultFolder);
    p.WriteInt(SECTION, QStringLiteral("CatTreeView"), m_bTreeView ? 1 : 0);
}

// ---------------------------------------------------------------- tree

void CQntDicDlg::InitTree()
{
    // Clearing the widget deletes its items, so the pane's record of them is cleared too before
    // new ones are added. The new root has id 0 and no parent, and other methods recognise it by
    // either.
    m_tree->clear();
    m_treePane->Clear();
    m_root = new QTreeWidgetItem;
    m_root->setData(0, CQntDicCategoryTree::ID_ROLE, 0);
    m_root->setData(0, CQntDicCategoryTree::BOLD_ROLE, true);
    m_root->setData(0, CQntDicCategoryTree::IMAGE_ROLE, 0);
    m_tree->addTopLevelItem(m_root);
    m_tree->SetExpandedQuietly(m_root, true);
}

void CQntDicDlg::FillTree(int categoryId)
{
    if (!m_pDoc)
        return;
    CIdArray children;
    m_pDoc->GetStore().GetKeysByLink(TOPIC_DICT_CATEGORIES, TOPIC_DICT_CATEGORIES, categoryId, children);
    // Each child is inserted after the one before it, which keeps the store's order: children 4
    // and 7 go in as 4 after 0 and 7 after 4. The recursion completes the branch of one child
    // before the next is placed.
    int previous = 0;
    for (int child : std::as_const(children)) {
        // A category that is its own ancestor is met again: it stays where
        // it was placed first.
        if (child == categoryId || m_treePane->Contains(child))
            continue;
        m_treePane->OnObjectInserted(TOPIC_DICT_CATEGORIES, child, previous, TOPIC_DICT_CATEGORIES,
                                     categoryId, false);
        previous = child;
        FillTree(child);
    }
}

// Brings the tree into line with the rows in the store: items whose category is gone are removed,
// and categories without an item are added. Items that still have a row are left in place, which
// keeps their order and expanded state.
void CQntDicDlg::FollowMemory()
{
    if (!m_pDoc || !m_root) {
        m_treePane->Clear();
        return;
    }
    const CTopic *categories = m_pDoc->GetStore().GetTopic(TOPIC_DICT_CATEGORIES);
    // The items are collected first and deleted after the walk, since a deletion during it would
    // shift the child indexes. The walk does not go below a missing item, so no item is listed
    // together with its own ancestor and deleted twice.
    QList<QTreeWidgetItem *> gone;
    const std::function<void(QTreeWidgetItem *)> walk = [&](QTreeWidgetItem *item) {
        for (int i = 0; i < item->childCount(); ++i) {
            QTreeWidgetItem *child = item->child(i);
            if (categories && categories->HasKey(CQntDicCategoryTree::ItemId(child)))
                walk(child);
            else
                gone.append(child);
        }
    };
    walk(m_root);
    m_tree->setUpdatesEnabled(false);
    if (!gone.isEmpty()) {
        // The editor may belong to an item that is about to go.
        if (m_editor)
            CREdit4List::DestroyActive();
        m_tree->ClearDropFeedback();
    }
    // An item goes with those below it; a category among them that memory
    // still has comes back below its parent.
    for (QTreeWidgetItem *item : std::as_const(gone)) {
        // The pane drops its pointers to the item and those below it before they are deleted;
        // afterwards they would point to freed memory.
        m_treePane->ForgetSubtree(item);
        delete item;
    }
    PlaceUnreachedCategories();
    m_tree->setUpdatesEnabled(true);
    UpdateToolBar();
}

void CQntDicDlg::PlaceUnreachedCategories()
{
    if (!m_pDoc)
        return;
    CTopicStore &store = m_pDoc->GetStore();
    CIdArray keys;
    store.ListKeys(TOPIC_DICT_CATEGORIES, keys);
    // Equal counts mean that nothing is missing, which saves reading the rows in the usual case.
    if (m_treePane->Count() >= keys.size())
        return;
    RowCursor row;
    for (int key : std::as_const(keys)) {
        if (m_treePane->Contains(key))
            continue;
        // The topmost category of the chain that is not in the tree: the
        // chain stays together below it, and it below its parent when the
        // tree holds that.
        int top = key;
        // Say 8 lies below 6 and 6 below 3, and only 3 is in the tree. Starting at 8, top moves up
        // to 6, and then 3 is found and becomes above. Category 6 goes below 3, and FillTree
        // brings in 8.
        int above = 0;
        QSet<int> seen = {key};
        while (true) {
            const int parent = store.ReadRow(TOPIC_DICT_CATEGORIES, top, row, false)
                                   ? row.GetInt(CATEGORY_FIELD_PARENT)
                                   : 0;
            if (parent != 0 && m_treePane->Contains(parent)) {
                above = parent;
                break;
            }
            // The climb ends at a top-level category, at a parent whose row cannot be read, or at
            // a category seen before. In a ring such as 4 and 5, each the parent of the other, it
            // starts at 4 and stops at 5, which then goes below the root with 4 under it.
            if (parent == 0 || seen.contains(parent) ||
                !store.ReadRow(TOPIC_DICT_CATEGORIES, parent, row, false))
                break;
            seen.insert(parent);
            top = parent;
        }
        m_treePane->OnObjectInserted(TOPIC_DICT_CATEGORIES, top, -1, TOPIC_DICT_CATEGORIES, above,
                                     false);
        FillTree(top);
    }
}

// Makes the item but does not enter it in the pane; MoveCategory and ReinsertSubtree do that with
// SetItem. An index that is negative or past the end appends. No name is stored, since drawing
// asks for it each time.
QTreeWidgetItem *CQntDicDlg::InsertCategoryItem(QTreeWidgetItem *parent, int id, int index)
{
    if (!parent)
        return nullptr;
    ObjectInfoRequest info;
    info.topic = TOPIC_DICT_CATEGORIES;
    info.id = id;
    info.bits = OIR_ICON | OIR_STATE;
    // A category whose details cannot be fetched still gets an item, with the first image and
    // collapsed.
    if (!FetchOwnerObjectInfo(m_tree, info)) {
        info.icon = 0;
        info.state = 0;
    }
    auto *item = new QTreeWidgetItem;
    item->setData(0, CQntDicCategoryTree::ID_ROLE, id);
    item->setData(0, CQntDicCategoryTree::IMAGE_ROLE, info.icon);
    if (index < 0 || index > parent->childCount())
        parent->addChild(item);
    else
        parent->insertChild(index, item);
    // Qt keeps the expanded state in the view, so the item has to be in the tree before it is set.
    m_tree->SetExpandedQuietly(item, (info.state & STATE_EXPANDED) != 0);
    return item;
}

void CQntDicDlg::RefreshCategoryItem(QTreeWidgetItem *item)
{
    ObjectInfoRequest info;
    info.topic = TOPIC_DICT_CATEGORIES;
    info.id = CQntDicCategoryTree::ItemId(item);
    info.bits = OIR_ICON | OIR_STATE | OIR_COUNT;
    if (!item || !FetchOwnerObjectInfo(m_tree, info))
        return;
    item->setData(0, CQntDicCategoryTree::IMAGE_ROLE, info.icon);
    m_tree->SetExpandedQuietly(item, (info.state & STATE_EXPANDED) != 0);
}

void CQntDicDlg::OnTreeExpanded(QTreeWidgetItem *item, bool expanded)
{
    const int id = CQntDicCategoryTree::ItemId(item);
    // The root has no row in which its state could be kept.
    if (id == 0)
        return;
    ObjectInfoRequest info;
    info.topic = TOPIC_DICT_CATEGORIES;
    info.id = id;
    info.bits = OIR_STATE;
    if (!FetchOwnerObjectInfo(m_tree, info))
        return;
    // The state is fetched first so that only the one bit changes: 0x5 becomes 0x7 on expanding
    // and 0x5 again on collapsing.
    info.state = expanded ? (info.state | STATE_EXPANDED) : (info.state & ~STATE_EXPANDED);
    // Only looking at the tree changes nothing that asks to be saved.
    const bool saved = !HasUnsavedChanges();
    // This request stores the state and may move the topic's stamp, so the question about unsaved
    // changes had to be put before it. If there were none, the mark is renewed; if there were
    // some, they stay unsaved.
    QueryOwnerObjectInfo(m_tree, info);
    if (saved)
        MarkSaved();
}

// Adds the ids below an item, each category before those under it. The item's own id is not added,
// so starting at the root does not bring in its 0.
void CQntDicDlg::CollectCategoryIds(QTreeWidgetItem *item, CIdArray &ids) const
{
    if (!item)
        return;
    for (int i = 0; i < item->childCount(); ++i) {
        QTreeWidgetItem *child = item->child(i);
        ids.append(CQntDicCategoryTree::ItemId(child));
        CollectCategoryIds(child, ids);
    }
}

std::vector<std::pair<int, int>> CQntDicDlg::CollectExportLines() const
{
    std::vector<std::pair<int, int>> lines;
    // The children of the root get level 0, as the root is not exported, and each step down adds
    // one.
    const std::function<void(QTreeWidgetItem *, int)> walk = [&](QTreeWidgetItem *item, int level) {
        for (int i = 0; i < item->childCount(); ++i) {
            QTreeWidgetItem *child = item->child(i);
            lines.emplace_back(CQntDicCategoryTree::ItemId(child), level);
            walk(child, level + 1);
        }
    };
    if (m_root)
        walk(m_root, 0);
    return lines;
}

// Notes a branch as pairs of parent and child, with a parent's own pair ahead of those of its
// children. ReinsertSubtree relies on this order.
void CQntDicDlg::CollectSubtreePairs(QTreeWidgetItem *item, QList<std::pair<int, int>> &pairs) const
{
    const int id = CQntDicCategoryTree::ItemId(item);
    for (int i = 0; i < item->childCount(); ++i) {
        QTreeWidgetItem *child = item->child(i);
        pairs.append({id, CQntDicCategoryTree::ItemId(child)});
        CollectSubtreePairs(child, pairs);
    }
}

void CQntDicDlg::ReinsertSubtree(const QList<std::pair<int, int>> &pairs)
{
    for (const auto &[parent, child] : pairs) {
        // The parent is looked up by id because the old items have been deleted. As the pairs run
        // from the top down, it has been entered again by the time its children come.
        QTreeWidgetItem *parentItem = m_treePane->ItemOf(parent);
        if (!parentItem)
            continue;
        if (QTreeWidgetItem *item = InsertCategoryItem(parentItem, child, -1))
            m_treePane->SetItem(child, item);
    }
}

// Climbs from the target to the top. The subtree's own first item counts as inside, so a category
// cannot be dropped on itself or below itself.
bool CQntDicDlg::IsOutsideSubtree(QTreeWidgetItem *target, QTreeWidgetItem *subtree) const
{
    for (QTreeWidgetItem *item = target; item; item = item->parent())
        if (item == subtree)
            return false;
    return true;
}

bool CQntDicDlg::MoveCategory(int categoryId, QTreeWidgetItem *target, bool shift)
{
    QTreeWidgetItem *moved = m_treePane->ItemOf(categoryId);
    if (!moved || !target || CQntDicCategoryTree::ItemId(target) == categoryId || !IsOutsideSubtree(target, moved))
        return false;
    // The branch is written down before its items are deleted; afterwards it could no longer be
    // read from the tree.
    QList<std::pair<int, int>> pairs;
    CollectSubtreePairs(moved, pairs);
    m_tree->ClearDropFeedback();
    m_treePane->ForgetSubtree(moved);
    delete moved;

    const int targetId = CQntDicCategoryTree::ItemId(target);
    // With shift the category becomes the first child of the target, and without it the next
    // sibling. Dropped on the root without shift, it becomes the first top-level category.
    QTreeWidgetItem *parent = m_root;
    int index = 0;
    if (shift) {
        parent = target;
    } else if (targetId > 0 && target->parent()) {
        parent = target->parent();
        // The index is taken after the moved item is gone, so no correction is needed. With
        // siblings A, B and C, dropping A on C leaves C at 1, and A goes in at 2.
        index = parent->indexOfChild(target) + 1;
    }
    QTreeWidgetItem *item = InsertCategoryItem(parent, categoryId, index);
    if (!item)
        return false;
    m_treePane->SetItem(categoryId, item);
    ReinsertSubtree(pairs);
    m_tree->setCurrentItem(item);

    // So far only the items have moved. This request passes the new parent to the owner of the
    // data.
    ObjectInfoRequest info;
    info.topic = TOPIC_DICT_CATEGORIES;
    info.id = categoryId;
    info.bits = OIR_PARENT;
    info.parentTopic = TOPIC_DICT_CATEGORIES;
    info.parentId = CQntDicCategoryTree::ItemId(parent);
    QueryOwnerObjectInfo(m_tree, info);
    return true;
}

bool CQntDicDlg::MoveWordsTo(const QList<std::uint32_t> &words, int categoryId)
{
    if (!m_pDoc || categoryId <= 0)
        return false;
    CTopicStore &store = m_pDoc->GetStore();
    RowCursor row;
    // Categories that lost or gained a word are collected, so each is counted once however many
    // words were moved.
    QSet<int> touched;
    for (std::uint32_t id : words) {
        // Words that cannot be read or are in the category already are passed over, and the result
        // is still true. It is false only without a document or for a category id of zero or less,
        // such as the root's.
        if (!store.ReadRow(TOPIC_DICT_WORDS, int(id), row, false) || row.GetInt(DICT_WORD_FIELD_CAT) == categoryId)
            continue;
        const int from = row.GetInt(DICT_WORD_FIELD_CAT);
        row.SetInt(DICT_WORD_FIELD_CAT, categoryId);
        if (row.WriteRow(false, false)) {
            touched << from << categoryId;
            // The word has left its old category, so the panes are told to take it out, but only
            // after the write succeeded.
            m_pDoc->GetPanes().NotifyObjectRemoved(TOPIC_DICT_WORDS, int(id));
        }
    }
    for (int category : std::as_const(touched))
        m_pDoc->RecountCategoryWords(category);
    return true;
}

// Reports the click to the owner of the tree as if it came from a list, so a click in either view
// can be handled in one place.
void CQntDicDlg::NotifyTreeClick(QTreeWidgetItem *item, const QPoint &screenPoint)
{
    ObjectNotify notify(NTF_CLICK_OBJECT);
    notify.SetSender(m_tree, IDC_TREE);
    notify.topic = TOPIC_DICT_CATEGORIES;
    notify.id = CQntDicCategoryTree::ItemId(item);
    notify.x = screenPoint.x();
    notify.y = screenPoint.y();
    notify.keys = GetModifierKeys();
    SendPaneRequest(m_tree, notify);
    UpdateToolBar();
}

void CQntDicDlg::OnTreeDoubleClick(QTreeWidgetItem *item)
{
    if (item && m_postBeginRename)
        m_postBeginRename(TOPIC_DICT_CATEGORIES, CQntDicCategoryTree::ItemId(item));
}

void CQntDicDlg::OnTreeBeginDrag(QTreeWidgetItem *item)
{
    // The root has no parent item and cannot be dragged.
    if (!item || !item->parent())
        return;
    const QRect rect = m_tree->visualItemRect(item);
    // A click is reported before the drag starts, so the dragged category is the current one. The
    // point given is just below the item's lower left corner.
    NotifyTreeClick(item, m_tree->viewport()->mapToGlobal(QPoint(rect.left(), rect.bottom() + 1)));
    const int id = CQntDicCategoryTree::ItemId(item);
    CDragObject payload(TOPIC_DICT_CATEGORIES, std::uint32_t(id));
    payload.m_ids = {std::uint32_t(id)};
    StartObjectDrag(m_tree, payload);
}

// ---------------------------------------------------------------- renames

QString CQntDicDlg::CategoryName(int id) const
{
    // A name that cannot be fetched comes back as an empty string.
    ObjectInfoRequest info;
    info.topic = TOPIC_DICT_CATEGORIES;
    info.id = id;
    info.bits = OIR_NAME;
    return FetchOwnerObjectInfo(m_tree, info) ? info.name : QString();
}

void CQntDicDlg::EditCategoryName(QTreeWidgetItem *item)
{
    if (m_bRenaming && m_editor) {
        CREdit4List *editor = m_editor;
        // The id and the text are copied first, because the editor does not outlive DestroyActive.
        const int id = editor->GetItem();
        const QString text = editor->GetText().trimmed();
        CREdit4List::DestroyActive();
        m_bRenaming = false;
        // A name of blanks alone is dropped, and the old one stays.
        if (!text.isEmpty()) {
            ObjectInfoRequest info;
            info.topic = TOPIC_DICT_CATEGORIES;
            info.id = id;
            info.bits = OIR_NAME;
            info.name = text;
            QueryOwnerObjectInfo(m_tree, info);
        }
    }
    // The root cannot be renamed. A null item is allowed and just completes the rename that was
    // open.
    if (item && item->parent())
        OpenNameEditor(item);
}

void CQntDicDlg::OpenNameEditor(QTreeWidgetItem *item)
{
    const int id = CQntDicCategoryTree::ItemId(item);
    ObjectInfoRequest info;
    info.topic = TOPIC_DICT_CATEGORIES;
    info.id = id;
    info.bits = OIR_NAME;
    if (!FetchOwnerObjectInfo(m_tree, info))
        return;
    // The item is scrolled into view before its rectangle is measured, since scrolling moves it.
    m_tree->scrollToItem(item);
    const QRect row = m_tree->visualItemRect(item);
    // This is the position at which DrawTreeItem starts the text: the indent of the level, the
    // image width and 5 pixels. The two have to change together, or the editor will not lie over
    // the name.
    const int left = CQntDicCategoryTree::ItemLevel(item) * CQntDicCategoryTree::INDENT + m_imageSize.width() + 5;
    const QRect rect(QPoint(left - 2, row.top() - 1), QPoint(m_tree->viewport()->width() - 1, row.bottom()));
    auto *editor = new CREdit4List;
    // An editor that could not be created is deleted here, and m_editor and m_bRenaming keep their
    // values.
    if (!editor->Create(m_tree->viewport(), this, rect, info.name, MAX_NAME_CHARS, id)) {
        delete editor;
        return;
    }
    m_editor = editor;
    m_bRenaming = true;
}

void CQntDicDlg::OnCellEditDone(CREdit4List *editor, bool accepted)
{
    // An empty name is no name: the old one stays.
    const QString text = editor ? editor->GetText().trimmed() : QString();
    if (accepted && editor && !text.isEmpty()) {
        ObjectInfoRequest info;
        info.topic = TOPIC_DICT_CATEGORIES;
        info.id = editor->GetItem();
        info.bits = OIR_NAME;
        info.name = text;
        QueryOwnerObjectInfo(m_tree, info);
    }
    // The rename is over in every case, including a cancel or an empty name.
    m_bRenaming = false;
}

// ---------------------------------------------------------------- drawing

void CQntDicDlg::DrawTreeItem(QPainter *p, const QRect &r, QTreeWidgetItem *item, bool selected) const
{
    const QPalette &pal = m_tree->palette();
    const int n = CQntDicCategoryTree::INDENT;
    const int level = CQntDicCategoryTree::ItemLevel(item);
    const QColor line = pal.color(QPalette::Dark);
    const QColor window = pal.color(QPalette::Base);

    QColor text = pal.color(QPalette::Text);
    p->fillRect(r, window);
    if (selected) {
        QColor back;
        if (m_tree->hasFocus()) {
            back = pal.color(QPalette::Highlight);
            text = pal.color(QPalette::HighlightedText);
        } else {
            // Without the focus the selection gets fixed colours, so it stays visible while the
            // word list is in use.
            back = QColor(51, 102, 236);
            text = Qt::white;
        }
        p->fillRect(QRect(QPoint(r.left() + 1, r.top()), r.bottomRight()), back);
    }

    // The box and the lines stand in the column before the item's own level. In a row 17 pixels
    // high y0 is 4 + 5 = 9 below the top, so the box of 9 pixels covers 5 to 13.
    const int x0 = r.left() + (n - 9) / 2 + n * (level - 1) + 3;
    const int y0 = r.top() + (r.height() - 9) / 2 + 5;
    const int middle = r.top() + r.height() / 2;
    // A first child has no sibling above it but still needs the line up to its parent. Only the
    // first top-level item goes without.
    const bool upper = item->parent() != nullptr || HasPreviousSiblingItem(item);
    const bool lower = HasNextSiblingItem(item);
    p->setPen(line);
    if (item->childCount() > 0) {
        const QRect box(x0 - 4, y0 - 4, 9, 9);
        p->fillRect(box, window);
        // drawRect with a pen one pixel wide paints one pixel beyond the given size, so the
        // rectangle is made smaller to stay within the filled box.
        p->drawRect(box.adjusted(0, 0, -1, -1));
        p->drawLine(x0 - 2, y0, x0 + 2, y0);
        // The second stroke turns the minus into a plus for a collapsed item.
        if (!item->isExpanded())
            p->drawLine(x0, y0 - 2, x0, y0 + 2);
        if (upper)
            DottedVertical(p, x0, r.top(), box.top());
        // QRect::bottom is the last row inside the rectangle, so one is added to start below the
        // box and to reach the row's end, which DottedVertical leaves out.
        if (lower)
            DottedVertical(p, x0, box.bottom() + 1, r.bottom() + 1);
        DottedHorizontal(p, y0, x0 + 5, level * n);
    } else {
        if (upper)
            DottedVertical(p, x0, r.top(), middle);
        if (lower)
            DottedVertical(p, x0, middle, r.bottom() + 1);
        DottedHorizontal(p, y0, x0, level * n);
    }
    // The lines of the ancestors that have siblings below them.
    const QTreeWidgetItem *ancestor = item->parent();
    // The parent's line stands in column level - 2, and each step to a higher ancestor goes one
    // column left. An ancestor that is the last among its siblings has no line to continue.
    for (int p0 = level - 2; p0 >= 0 && ancestor; --p0, ancestor = ancestor->parent())
        if (HasNextSiblingItem(ancestor))
            DottedVertical(p, r.left() + (n - 9) / 2 + p0 * n + 3, r.top(), r.bottom() + 1);

    const int image = item->data(0, CQntDicCategoryTree::IMAGE_ROLE).toInt();
    int x = level * n;
    if (image >= 0 && image < m_treeImages.size()) {
        const QPixmap &pixmap = m_treeImages[image];
        p->drawPixmap(x, r.top() + (r.height() - pixmap.height()) / 2, pixmap);
    }
    // The text moves on by the image width even when no image was drawn, so names stay aligned
    // with each other and with the editor.
    x += m_imageSize.width() + 5;

    QFont font = m_tree->font();
    font.setBold(item->data(0, CQntDicCategoryTree::BOLD_ROLE).toBool());
    p->setFont(font);
    const QFontMetrics metrics(font);
    // The name is asked for at each drawing, so a rename shows with the next repaint and no copy
    // in the item has to be kept up to date.
    const QString name = CategoryName(CQntDicCategoryTree::ItemId(item));
    const QString shown = CObjectListCtrl::FitTextWithEllipsis(metrics, name, r.right() - x, 0);
    p->setPen(text);
    p->drawText(QRect(x, r.top() + 3, r.right() - x, r.height() - 3), Qt::AlignLeft | Qt::AlignTop, shown);
}
