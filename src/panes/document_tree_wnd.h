#pragma once

#include "panes/object_tree_wnd.h"

#include <QHash>
#include <QList>

class CDocumentTreeHeader;
class CDocumentTreeWnd;
class CRichEdit50Ctrl;
class QTreeWidgetItem;

// Item kinds of the document system tree, numbered from 0 in this order;
// they double as topics in the pane's requests and drag payloads.
enum DocTreeKind : int {
    DTK_NONE,
    DTK_GROUPS_ROOT,
    DTK_GROUP,
    DTK_SETS_ROOT,
    DTK_SET,
    DTK_TEXT,
    DTK_MEMBER,
};
static_assert(DTK_MEMBER == 6, "the kinds are stored as topics");

// Command ids the tree's keys run on the selected object.
enum DocTreeKeyCommand : int {
    CMD_DELETE_GROUP = 20017,
    CMD_DELETE_SET = 20040,
    CMD_DELETE_TEXT = 20025,
    CMD_DELETE_MEMBER = 20047,
    CMD_MEMO_GROUP = 20112,
    CMD_MEMO_SET = 20110,
    CMD_MEMO_TEXT = 20029,
    CMD_MEMO_MEMBER = 20111,
    CMD_NEW_TEXT = 20009,
    CMD_ACTIVATE_BY_COLOR = 20113,
    CMD_TREE_PRINT = 600,
    CMD_TREE_EXPORT = 655,
    CMD_TREE_FRAME = 20161,
};

// The command a key runs on an item of that kind; 0 for none.
int DocTreeKeyCommand(int kind, int key, Qt::KeyboardModifiers modifiers);

// The tree control of the pane: it draws every row itself and hands mouse,
// key, drag and expansion events to the pane.
class CDocumentTreeCtrl : public CObjectTreeCtrl
{
    Q_OBJECT
public:
    explicit CDocumentTreeCtrl(CDocumentTreeWnd *pane, QWidget *parent);
};

// The pane of the document system: text groups with their texts under one
// root, text sets with their members under another, in the order the user
// arranged them. It never reads the project: it asks its notify owner for
// names, icons, colours, counts and memos, and writes renames, moves and
// order numbers back the same way.
class CDocumentTreeWnd : public CObjectTreeWnd
{
    Q_OBJECT

public:
    explicit CDocumentTreeWnd(QWidget *parent = nullptr);
    ~CDocumentTreeWnd() override;

    // -- pane operations --
    bool ShowsObject(int topic, int id) override;
    void Reload() override;
    bool OnObjectInserted(int topic, int id, int after, int parentTopic, int parentId,
                          bool select) override;
    bool BeginLabelEdit(int topic, int id) override;
    void OnObjectRemoved(int topic, int id) override;
    void OnObjectChanged(int topic, int id) override;
    void RefreshObject(int kind, int id) override;
    int OnDragOver(unsigned type, unsigned id, int x, int y) override;
    void OnDropFiles(const QStringList &paths, int x, int y) override;

    // -- CPaneViewClient --
    void GetPaneCommands(int *commandIds, int capacity) override;
    bool AcceptsDroppedFiles() const override { return true; }
    void OnPaneCommand(int commandId) override;
    QString GetPaneCommandTip(int commandId) const override;

    // -- queries of the frame --
    bool GetSelection(int &kind, int &id) const;
    int GetSelectedGroupId() const;
    QList<int> GetDocumentIds() const;
    void RecalcLayout() override;

    // -- outline, export, print --
    // Appends the outline from the start item (root 1 when null) to the editor.
    void BuildOutline(CRichEdit50Ctrl *editor, QTreeWidgetItem *start = nullptr);
    // Writes the outline as rich text; false with a reason when the file
    // could not be written (an existing file then stays as it was).
    bool ExportToFile(const QString &path, QString *error = nullptr);
    // Prints the outline through the print dialog.
    void Print();

    // -- items --
    QTreeWidgetItem *GroupsRoot() const { return m_groupsRoot; }
    QTreeWidgetItem *SetsRoot() const { return m_setsRoot; }
    int GetItemKind(const QTreeWidgetItem *item) const override;
    CDocumentTreeCtrl *Tree() const { return static_cast<CDocumentTreeCtrl *>(m_tree); }
    CDocumentTreeHeader *Header() const;

    // -- events from the tree control --
    bool OnTreeKey(QKeyEvent *event) override;
    void OnBeginDrag() override;
    void OnHover(const QPoint &viewportPos) override;
    void OnNotify(int param, NotifyHeader *header) override;

    // Popup content of an object: the title line and rich text; false when
    // nothing is shown for it.
    bool GetPopupContent(int topic, int id, QString &text, QByteArray &richText)
    {
        return TipContent(topic, id, text, richText);
    }

protected:
    // Set members carry their text's name: they are renamed as texts.
    bool CanRename(int kind) const override;
    bool ApplyDrop(unsigned type, unsigned id, QTreeWidgetItem *target, int x, int y,
                   int keys) override;
    QString ObjectTipText(RowCursor &row) const override;
    bool WriteOutlineFile(const QString &path, QString *error) override
    {
        return ExportToFile(path, error);
    }
    void PrintWholeOutline() override { Print(); }

private:
    void BuildRoots();
    QTreeWidgetItem *NewItem(int kind, int id, int itemData);
    QTreeWidgetItem *InsertGroup(int id, int index);
    QTreeWidgetItem *InsertSet(int id, int index);
    QTreeWidgetItem *InsertText(QTreeWidgetItem *parent, int id, int index);
    QTreeWidgetItem *InsertMember(QTreeWidgetItem *set, int id, int index);
    void RefreshItem(QTreeWidgetItem *item);
    int RootTextCount() const;
    // Moves an item (children with it) to an index of a parent; a text is
    // marked as standing at the root or not.
    void MoveDocItem(QTreeWidgetItem *item, QTreeWidgetItem *parent, int index);
    void RunKeyCommand(QTreeWidgetItem *item, int command);

    QHash<int, QTreeWidgetItem *> &m_groupItems = m_rows[DTK_GROUP];
    QHash<int, QTreeWidgetItem *> &m_textItems = m_rows[DTK_TEXT];
    QHash<int, QTreeWidgetItem *> &m_setItems = m_rows[DTK_SET];
    QHash<int, QTreeWidgetItem *> &m_memberItems = m_rows[DTK_MEMBER];
    QTreeWidgetItem *m_groupsRoot = nullptr;
    QTreeWidgetItem *m_setsRoot = nullptr;
};
