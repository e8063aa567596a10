#pragma once

#include "data/pane_records.h"
#include "panes/object_tree_wnd.h"

#include <QHash>
#include <QList>

class CCodeTreeHeader;
class CCodeTreeWnd;
class CRichEdit50Ctrl;
class CTopicStore;
class QTreeWidgetItem;

// Item kinds of the code system tree; they are the topics of the pane's
// requests and drag payloads.
enum CodeTreeKind : int {
    CTK_NONE = 0,
    CTK_CODES_ROOT = 7,
    CTK_CODE = 8,
    CTK_SETS_ROOT = 23,
    CTK_SET = 24,
    CTK_MEMBER = 25,
};

// Commands of the code tree's caption and keys.
enum CodeTreeCommand : int {
    CMD_CODE_LIST_TOGGLE = 30010,
    CMD_CODES_BY_COLOR = 20112,
    CMD_NEW_CODE_LIST = 20159,
    CMD_CODE_TREE_NEW_CODE = 20056,
    CMD_CODE_TREE_EXPORT = 656,
    CMD_CODE_TREE_PRINT = 601,
    CMD_CODE_TREE_FRAME = 20162,
    CMD_DELETE_CODE = 20064,
};

// The flat list of all codes that the pane can show instead of the tree. The
// list control itself lives elsewhere; the pane only drives it through this.
class CCodeListView
{
public:
    virtual ~CCodeListView() = default;
    virtual QWidget *Widget() = 0;
    // The first codes since the program started: columns from the code
    // fields of the store, rows for the ids; requests go to notifyOwner.
    virtual void SetUp(CTopicStore *store, const QList<int> &ids, QWidget *notifyOwner) = 0;
    virtual void AddRows(const QList<int> &ids) = 0;
    virtual void RemoveRow(int id) = 0;
    virtual void DeleteAllRows() = 0;
    virtual void RedrawRow(int topic, int id) = 0;
    virtual void SelectRow(int id) = 0;
};

// The tree control of the code pane: the pane paints every row and handles
// mouse, keys, drags and expansion.
class CCodeTreeCtrl : public CObjectTreeCtrl
{
    Q_OBJECT
public:
    explicit CCodeTreeCtrl(CCodeTreeWnd *pane, QWidget *parent);
};

// The pane of the code system: the codes under one root and the code sets
// with their member codes under another. It never reads the project: names,
// icons, states, counts, colours and memos come from its notify owner, and
// renames, moves, expansion and order numbers go back to it the same way.
class CCodeTreeWnd : public CObjectTreeWnd
{
    Q_OBJECT

public:
    static constexpr int LIST_ID = 1032;

    explicit CCodeTreeWnd(QWidget *parent = nullptr);
    ~CCodeTreeWnd() override;

    // -- pane operations --
    bool ShowsObject(int topic, int id) override;
    void OnObjectsAdded(int topic, const QList<int> &ids, int parentTopic, int parentId) override;
    void Reload() override;
    bool OnObjectInserted(int topic, int id, int after, int parentTopic, int parentId,
                          bool select) override;
    bool BeginLabelEdit(int topic, int id) override;
    void OnObjectRemoved(int topic, int id) override;
    void OnObjectChanged(int topic, int id) override;
    void ExpandObject(int topic, int id) override;
    void RefreshObject(int topic, int id) override;
    int OnDragOver(unsigned type, unsigned id, int x, int y) override;
    bool OpenObject(int, int) override { return false; }
    void SelectObject(int topic, int id) override;
    void OnDropFiles(const QStringList &, int, int) override {}

    // -- CPaneViewClient --
    void GetPaneCommands(int *commandIds, int capacity) override;
    void OnPaneCommand(int commandId) override;
    QString GetPaneCommandTip(int commandId) const override;

    // -- frame side --
    void ApplyGuiFont();
    void SetTopicStore(CTopicStore *store) { m_store = store; }
    // Attaches the flat code list (the pane takes the widget as a child);
    // without one the list command does nothing.
    void SetCodeList(CCodeListView *list);
    CCodeListView *CodeList() const { return m_list; }
    bool TreeShown() const { return m_treeShown; }
    int GetSelectedId() const;
    void GetCodeRows(QList<TreeRow> &rows) const;
    void RecalcLayout() override;

    // -- outline, export, print --
    void BuildOutline(CRichEdit50Ctrl *editor, bool withMemos);
    // False with a reason when the file could not be written; an existing
    // file then stays as it was.
    bool ExportToFile(const QString &path, bool withMemos, QString *error = nullptr);
    void Print(bool withMemos);

    // -- items --
    QTreeWidgetItem *CodesRoot() const { return m_codesRoot; }
    QTreeWidgetItem *SetsRoot() const { return m_setsRoot; }
    int GetItemKind(const QTreeWidgetItem *item) const override;
    CCodeTreeCtrl *Tree() const { return static_cast<CCodeTreeCtrl *>(m_tree); }
    CCodeTreeHeader *Header() const { return m_header; }

    // -- events from the tree control --
    bool OnTreeKey(QKeyEvent *event) override;
    void OnBeginDrag() override;
    void OnHover(const QPoint &viewportPos) override;
    void OnNotify(int, NotifyHeader *) override {}

    // Tooltip content of a code (the text only) or a memo (head line and
    // rich text); false when there is none.
    bool GetTipContent(int topic, int id, QString &text, QByteArray &richText)
    {
        return TipContent(topic, id, text, richText);
    }

protected:
    void focusInEvent(QFocusEvent *event) override;
    void showEvent(QShowEvent *event) override;

    bool CanRename(int kind) const override;
    bool RenamesOnClick(int kind) const override;
    bool OpensMemoOnDoubleClick(int kind) const override;
    void CompleteDoubleClick(ObjectNotify &notify, const QPoint &screen) const override;
    bool ApplyDrop(unsigned type, unsigned id, QTreeWidgetItem *target, int x, int y,
                   int keys) override;
    QString ObjectTipText(RowCursor &row) const override;
    bool WriteOutlineFile(const QString &path, QString *error) override
    {
        return ExportToFile(path, true, error);
    }
    void PrintWholeOutline() override { Print(true); }

private:
    void BuildRoots();
    QTreeWidgetItem *NewItem(int kind, int id);
    void RefreshItem(QTreeWidgetItem *item);
    bool MoveCode(QTreeWidgetItem *dragged, QTreeWidgetItem *target, bool asChild);
    void EnableListButton();
    void AddToList(const QList<int> &ids);

    CCodeListView *m_list = nullptr;
    bool m_listSetUp = false;
    CTopicStore *m_store = nullptr;
    QHash<int, QTreeWidgetItem *> &m_codeItems = m_rows[CTK_CODE];
    QHash<int, QTreeWidgetItem *> &m_setItems = m_rows[CTK_SET];
    QHash<int, QTreeWidgetItem *> &m_memberItems = m_rows[CTK_MEMBER];
    QTreeWidgetItem *m_codesRoot = nullptr;
    QTreeWidgetItem *m_setsRoot = nullptr;
    bool m_treeShown = true;
};
