#pragma once

// The dictionary window: the categories as a tree or a flat list, the words
// of the selected category, a tool bar, and the dictionary file.

#include "data/object_ref.h"
#include "panes/browser_edit_source.h"
#include "ui/localized_dialog.h"
#include "ui/redit4list.h"
#include "ui/stored_settings_window.h"

#include <QList>
#include <QPixmap>
#include <QPointer>
#include <QToolBar>

#include <functional>
#include <utility>
#include <vector>

class CListChangeListener;
class CPaneRegistry;
class CProfile;
class CQntDicCategoryList;
class CQntDicCategoryTree;
class CQntDicDlg;
class CQntDicTreePane;
class CQntDicWordList;
class CTalDoc;
class QLabel;
class QTreeWidgetItem;
struct ObjectNotify;

// The dictionary window's tool bar: one button per command, images of
// bitmap 30013.
class CQntDicToolBar : public QToolBar
{
    Q_OBJECT

public:
    explicit CQntDicToolBar(QWidget *parent = nullptr);
    void SetDialog(CQntDicDlg *dialog) { m_dialog = dialog; }
    void UpdateButtons();
    QAction *Button(int command) const;
    // The tip of a button: the text of its string after the first line
    // break, trimmed; empty for none.
    static QString ToolTipOf(int command);
    // The commands of the slots, 0 for a separator.
    static const QList<int> &Slots();

signals:
    void Command(int command);

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    CQntDicDlg *m_dialog = nullptr;
    QHash<int, QAction *> m_buttons;
};

class CQntDicDlg : public CLocalizedAccelDialog,
                   public CCellEditOwner,
                   public CPendingEditor,
                   public CStoredSettingsWindow
{
    Q_OBJECT

public:
    static constexpr int TEMPLATE_ID = 217;
    static constexpr int IDC_WORDS_LABEL = 1134, IDC_CATEGORIES_LABEL = 1133,
                         IDC_CATEGORY_LIST = 1132, IDC_WORD_LIST = 1033, IDC_TREE = 509,
                         IDC_TOOLBAR = 1163;
    enum Command : int {
        CMD_TOGGLE_VIEW = 1217,
        CMD_NEW_CATEGORY = 1093,
        CMD_DELETE_CATEGORY = 558,
        CMD_NEW_WORD = 1094,
        CMD_DELETE_WORDS = 1095,
        CMD_OPEN = 3,
        CMD_IMPORT = 5,
        CMD_SAVE_AS = 4,
        CMD_EXPORT_RTF = 1218,
        CMD_DELETE_ALL = 6,
        CMD_CLOSE = 8,
    };

    // `parent` answers the lists' and the tree's requests (the main window).
    CQntDicDlg(QWidget *parent, CTalDoc *doc, CProfile *profile = nullptr);
    ~CQntDicDlg() override;

    // The three windows the owner registers with the document's panes, in
    // this order: category-list listener, word-list listener, tree pane.
    CListChangeListener *CategoryListener() const { return m_categoryListener; }
    CListChangeListener *WordListener() const { return m_wordListener; }
    CQntDicTreePane *TreePane() const { return m_treePane; }
    void RegisterPanes(CPaneRegistry &registry);

    CQntDicCategoryTree *Tree() const { return m_tree; }
    QTreeWidgetItem *RootItem() const { return m_root; }
    CQntDicCategoryList *CategoryList() const { return m_categoryList; }
    CQntDicWordList *WordList() const { return m_wordList; }
    CQntDicToolBar *ToolBar() const { return m_toolBar; }
    CTalDoc *Document() const { return m_pDoc; }
    bool IsTreeView() const { return m_bTreeView; }
    QString DefaultFolder() const { return m_defaultFolder; }
    const QList<QPixmap> &TreeImages() const { return m_treeImages; }

    // Owner's hooks (tests replace them). File choice: title string, save or
    // open, filter text, default suffix; empty when cancelled.
    std::function<QString(int titleId, bool save, const QString &filter, const QString &suffix)>
        m_chooseFile;
    // A Yes/No question by string number.
    std::function<bool(int stringId)> m_ask;
    // A Yes/No/Cancel question; the answer is QMessageBox::Yes, No or Cancel.
    std::function<int(const QString &question)> m_askYesNoCancel;
    std::function<void(const QString &)> m_tell;
    // Asks the owner to open the rename of an object once the current event
    // is over.
    std::function<void(int topic, int id)> m_postBeginRename;
    // Writes the rich-text export: the categories in tree order with their
    // levels (category id, level); false with a reason when not written.
    std::function<bool(const std::vector<std::pair<int, int>> &categories, const QString &path,
                       QString *error)>
        m_exportRtf;

    int GetSelectedCategory() const;
    void ShowCategoryWords(int categoryId);
    void UpdateToolBar();
    void UpdateCaption();

    // Commands.
    void RunCommand(int command);
    void OnToggleView();
    void OnNewCategory();
    void OnNewWord();
    void OnDeleteWords();
    void OnDeleteCategory();
    void OnDeleteAllCategories();
    void OnOpenDictionary();
    void OnImportDictionary();
    void OnSaveDictionaryAs();
    void OnExportRtf();

    // The dictionary file at close: written in tree order and read back.
    // A file that already holds this dictionary is left alone, and an empty
    // dictionary never goes over a file with categories unless categories
    // were deleted here. A file that could not be read at project open is
    // not written over: another file is asked for. False when a write that
    // was due did not happen (the dictionary in memory then stays as it is).
    bool WriteDictionary(bool reload);
    bool SavePendingEdits() override;
    // The dictionary differs from what its file held when it was last read
    // or written (a category or word added, changed, moved or deleted).
    bool HasUnsavedChanges() const;
    // Every step that puts another dictionary in the window's place passes
    // here first: unsaved changes are written to the dictionary's file or
    // given up as the user answers. False: the dictionary stays as it is.
    bool ReleaseDictionary();

    // Tree.
    void InitTree();
    // The tree after the panes were reset: the dictionary lives in memory of
    // its own, which a reload of the project leaves alone, so the tree keeps
    // its items (their order is the file's order to come), drops those whose
    // category memory no longer has, and takes in those it lacks.
    void FollowMemory();
    // A category was deleted through the document while the window was open.
    void NoteCategoryRemoved() { m_bCategoryRemoved = true; }
    void FillTree(int categoryId);
    // Categories that no walk from the root reaches (missing or cyclic
    // parents) go below the root item, with what hangs below them.
    void PlaceUnreachedCategories();
    // Inserts the item of a category at the index among the parent's children
    // (-1: last); null when the category cannot be read.
    QTreeWidgetItem *InsertCategoryItem(QTreeWidgetItem *parent, int id, int index);
    void RefreshCategoryItem(QTreeWidgetItem *item);
    void OnTreeExpanded(QTreeWidgetItem *item, bool expanded);
    void CollectCategoryIds(QTreeWidgetItem *item, CIdArray &ids) const;
    // The categories in tree order with their levels (top level 0).
    std::vector<std::pair<int, int>> CollectExportLines() const;
    void CollectSubtreePairs(QTreeWidgetItem *item, QList<std::pair<int, int>> &pairs) const;
    void ReinsertSubtree(const QList<std::pair<int, int>> &pairs);
    bool IsOutsideSubtree(QTreeWidgetItem *target, QTreeWidgetItem *subtree) const;
    // Moves the category's subtree: as the first child of the target with
    // Shift or onto the root item, else right after the target.
    bool MoveCategory(int categoryId, QTreeWidgetItem *target, bool shift);
    bool MoveWordsTo(const QList<std::uint32_t> &words, int categoryId);

    // Clicks from the tree.
    void NotifyTreeClick(QTreeWidgetItem *item, const QPoint &screenPoint);
    void OnTreeDoubleClick(QTreeWidgetItem *item);
    void OnTreeBeginDrag(QTreeWidgetItem *item);

    // Renames in place.
    void EditCategoryName(QTreeWidgetItem *item);
    void OpenNameEditor(QTreeWidgetItem *item);
    void OnCellEditDone(CREdit4List *editor, bool accepted) override;
    bool IsRenaming() const { return m_bRenaming; }

    // Drawing of one tree row over its whole width.
    void DrawTreeItem(QPainter *painter, const QRect &rect, QTreeWidgetItem *item,
                      bool selected) const;
    QString CategoryName(int id) const;

    // The main window's click handling for dictionary objects: a category
    // is selected in every pane and its words shown, a word updates the tool
    // bar. False for other topics.
    static bool HandleOwnerClick(CTalDoc &doc, CQntDicDlg *dialog, const ObjectNotify &notify);

    // The lists' columns and the window's own settings; the dictionary
    // itself is SavePendingEdits'.
    void StoreWindowSettings() override;

protected:
    bool OnInitDialog() override;
    void OnCommand(int command) override;
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void reject() override;

private:
    void LayoutControls(int cx, int cy);
    void LoadSettings();
    void SaveSettings();
    // `closing` stops the lists' measuring first.
    void SaveListsAndSettings(bool closing);
    void ForwardListCommand(int command);
    CProfile &Profile() const;
    QString DictionaryFilter() const;
    // Reads the file and tells the user when it cannot be used.
    bool CheckDictionaryFile(const QString &path);
    void DeleteAllCategories();
    void AnnounceNewCategories(const CIdArray &ids);
    // What the dictionary was when it matched its file: the stamps of the
    // two topics and the categories in tree order. A branch opened or closed
    // moves the mark along with it.
    struct SavedMark {
        quint64 categories = 0;
        quint64 words = 0;
        CIdArray order;
    };
    SavedMark CurrentMark() const;
    void MarkSaved();
    // The categories in the order the file gets them.
    CIdArray CategoriesForFile() const;

    CTalDoc *m_pDoc = nullptr;
    CProfile *m_pProfile = nullptr;
    QLabel *m_wordsLabel = nullptr;
    QLabel *m_categoriesLabel = nullptr;
    CQntDicCategoryList *m_categoryList = nullptr;
    CQntDicWordList *m_wordList = nullptr;
    CQntDicCategoryTree *m_tree = nullptr;
    QTreeWidgetItem *m_root = nullptr;
    CListChangeListener *m_categoryListener = nullptr;
    CListChangeListener *m_wordListener = nullptr;
    QString m_defaultFolder;
    QString m_caption;
    CQntDicToolBar *m_toolBar = nullptr;
    QList<QPixmap> m_treeImages;
    bool m_bTreeView = true;
    QSize m_imageSize;
    CQntDicTreePane *m_treePane = nullptr;
    bool m_bRenaming = false;
    QPointer<CREdit4List> m_editor;
    bool m_closed = false;
    SavedMark m_saved;
    // A category was deleted since the dictionary last matched its file.
    bool m_bCategoryRemoved = false;
};
