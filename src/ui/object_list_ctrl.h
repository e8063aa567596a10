#pragma once

#include "data/row_cursor.h"
#include "ui/list_find_dlg.h"
#include "ui/object_list_columns.h"
#include "ui/rich_edit50_ctrl.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QHeaderView>
#include <QPixmap>
#include <QPointer>
#include <QSet>
#include <QTableView>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <cstdint>

class CObjectListCtrl;
class CProfile;
class CListFindDlg;
class CRichTextDocument;


// The rows of an object list: nothing per row but its key. The placeholder
// is no row of the model; its texts are kept by the list.
class CObjectListModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    explicit CObjectListModel(CObjectListCtrl *list);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    QList<std::uint32_t> &Keys() { return m_keys; }
    const QList<std::uint32_t> &Keys() const { return m_keys; }
    std::uint32_t KeyAt(int row) const;

    void Reset(const QList<std::uint32_t> &keys);
    void ReplaceOrder(QList<std::uint32_t> &&keys);
    void InsertAtTop(const QList<std::uint32_t> &keys);
    void RemoveAt(int row);
    // Removes the rows of `keys` in one pass; the number removed.
    int RemoveKeys(const QSet<std::uint32_t> &keys);
    void SetColumnCount(int count);

private:
    friend class CObjectListCtrl;
    CObjectListCtrl *m_list;
    QList<std::uint32_t> m_keys;
    int m_columns = 0;
};

// The header: paints its own sections, keeps the image column at its width,
// keeps other columns at least 45 pixels wide and sizes a column to the
// placeholder's text on a divider double click.
class CObjectListHeader : public QHeaderView
{
    Q_OBJECT

public:
    explicit CObjectListHeader(CObjectListCtrl *list);

    bool IsTracking() const { return m_tracking; }
    // The section whose divider lies under x, or -1.
    int DividerAt(int x) const;

protected:
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    CObjectListCtrl *m_list;
    bool m_tracking = false;
};

// Measures the widest text of every column in the background. It reaches the
// list only through requests the UI thread answers in batches of a few
// milliseconds; it holds nothing of the list or the project.
class CObjectListFiller : public QThread
{
    Q_OBJECT

public:
    explicit CObjectListFiller(CObjectListCtrl *list);
    void RequestStop() { m_stop = true; }
    bool StopRequested() const { return m_stop; }

protected:
    void run() override;

private:
    bool Ask(const char *method, void *record);
    QObject *m_list;
    std::atomic<bool> m_stop{false};
};

// The list of the rows of one topic, in sortable, configurable columns. It
// holds no project data: cells, field definitions, comparisons and clicks go
// to its notify owner as pane requests.
class CObjectListCtrl : public QTableView
{
    Q_OBJECT

public:
    explicit CObjectListCtrl(QWidget *parent = nullptr);
    ~CObjectListCtrl() override;

    void SetContent(int topic, int subMode, int parentKey, const QList<int> &columnIds,
                    const QList<std::uint32_t> &keys);
    void InitColumns(bool chooser, bool cellsEditable, bool combosAllowed, int imageBitmapId,
                     COLORREF sortedColor, bool headerMenu);
    void SetRows(int subMode, int parentKey, const QList<std::uint32_t> &keys);
    void AddRow(std::uint32_t key);
    void AddRows(const QList<std::uint32_t> &keys);
    bool RemoveRow(std::uint32_t key);
    // The rows of many keys at once, in one pass over the list; the number
    // of rows removed.
    int RemoveRows(const QList<std::uint32_t> &keys);
    void UpdateRow(int topic, std::uint32_t key);
    bool SelectRow(qint64 key);
    std::uint32_t GetFirstSelectedKey() const;
    void GetSelectedKeys(QList<std::uint32_t> &keys) const;
    const QList<std::uint32_t> &GetRowKeys(bool selectedOnly);
    bool HasInputFocus() const;
    virtual int GetObjectCount() const;
    void SortByColumn(int record);
    bool GetCellText(std::uint32_t key, int fieldId, QString &text);
    bool LoadRowCells(std::uint32_t key);

    // Column state (the host chooses the place when it loads).
    void SetProfile(CProfile *profile) { m_profile = profile; }
    void LoadColumnState(bool inProfile);
    void SaveColumnState();
    bool ReadProjectSetting(const QString &key, QString &value);
    void WriteProjectSetting(const QString &key, const QString &value);
    void DeleteProjectSetting(const QString &key);

    // The width worker.
    void StartFiller();
    void StopFiller();
    bool IsFillerRunning() const { return m_filler && !m_filler->isFinished(); }
    // The longest time the UI thread spent on one request of the last run.
    double LongestFillerAnswerMs() const { return m_longestAnswerMs; }

    void SetPreviewEditor(CRichEdit50Ctrl *editor) { m_preview = editor; }
    void SetFullNameReferences(bool full) { m_fullNameRefs = full; }
    void SetRestoreSavedOrder(bool restore) { m_restoreOrder = restore; }
    // Columns the user has not sized take the width of their widest text
    // once the width worker has measured it (up to a limit).
    void SetFitColumnsToTexts(bool fit) { m_fitColumns = fit; }

    int Topic() const { return m_topic; }
    int SubMode() const { return m_subMode; }
    int ParentKey() const { return m_parentKey; }
    int SortColumn() const { return m_sortColumn; }
    bool SortAscending() const { return m_ascending; }
    int ImageColumn() const { return m_imageColumn; }
    const QList<ObjectListColumn> &Columns() const { return m_columns; }
    const ObjectListColors &Colors() const { return m_colors; }
    // Record of a list column (a logical header section), -1 for none.
    int RecordOfSection(int section) const;
    // List column of a record, -1 when it is not shown.
    int SectionOfRecord(int record) const;
    int ColumnCount() const { return int(m_sectionRecord.size()); }
    // The placeholder's text of a list column.
    QString PlaceholderText(int section) const { return m_placeholder.value(section); }
    CObjectListModel *Model() const { return m_model; }

    // Shortens a text to the width less the allowance with "..." at the end;
    // unchanged when it fits.
    static QString FitTextWithEllipsis(const QFontMetrics &metrics, const QString &text,
                                       int width, int allowance);

    // Paints one cell (the delegate's work).
    void PaintCell(QPainter *painter, const QRect &rect, int row, int section, bool selected);


    // ---- header menu and its commands
    // Commands of the header menu, the list's own command ids.
    enum Command : int {
        CMD_FIND = 22001,
        CMD_FIND_IN_COLUMN = 22002,
        CMD_HIDE_COLUMN = 22003,
        CMD_UNUSED = 22004,
        CMD_DELETE_VARIABLE = 22005,
        CMD_RENAME_VARIABLE = 22006,
        CMD_COLUMN_OPTION = 22007,
        CMD_CHOOSE_COLUMNS = 22008,
        CMD_EDIT_NEXT_ROW = 32964,
        CMD_EDIT_CANCEL = 32965,
        CMD_COPY = 32966,
        CMD_EDIT_NEXT_FIELD = 33052,
    };
    static constexpr int HEADER_MENU_ID = 178;
    static constexpr int FIND_BITMAP_ID = 20114;

    // A right click on the header at a point of the header's viewport: sets
    // the menu column and point and shows the menu (when enabled).
    void OnHeaderRightClick(const QPoint &headerPos, const QPoint &globalPos);
    // The list column under an x position of the header's viewport, -1 for none.
    int ColumnAtHeaderX(int x) const;
    // The commands (0 for a separator) the header menu offers for a list
    // column (-1: right of the last one), and which of them is ticked.
    QList<int> HeaderMenuCommands(int section, int *ticked = nullptr) const;
    void SetMenuColumn(int section, const QPoint &point = QPoint());
    int MenuColumn() const { return m_menuColumn; }
    // Runs one of the list's commands; false when it is none of them.
    bool RunListCommand(int command);
    void OnFindCommand();
    void OnFindInColumn();
    // Scrolls horizontally so the section shows, its left edge first when it
    // is wider than the view.
    void ScrollSectionIntoView(int section);
    void OnHideColumn();
    void OnToggleColumnOption();
    void OnChooseColumns();
    void OnDeleteVariable();
    void OnRenameVariable();
    QString LastFindText() const { return m_lastFind; }

    // Opens the find popup of a list column (queued from the find command).
    void OnListFind(int section);
    CListFindDlg *FindPopup() const { return m_findPopup; }
    // The first row from `first` on whose cell in the list column matches.
    int FindText(int first, int section, const QString &text);
    // Selects, focuses and brings a row to the top; -1 deselects all rows.
    void ShowFoundRow(int row, int previous);

    // Horizontal scroll for a header drag: the cursor's distance outside the
    // list, times three; 0 inside or outside only vertically.
    static int AutoScrollDistance(const QRect &listRect, const QPoint &cursor);
    void OnAutoScrollTimer();
    bool IsAutoScrolling() const { return m_autoScroll.isActive(); }

    // ---- columns and variables
    int NewVariable(QWidget *parent);
    int AddVariableColumn(const QString &name, int type);
    bool DeleteVariableColumn(int fieldId);
    bool RenameVariableColumn(int fieldId, const QString &name);
    bool SetColumnType(int fieldId, int type);
    int GetColumnFlags(int fieldId, int *type) const;
    bool IsStandardColumn(int fieldId) const;
    void ShowColumn(int record, bool show, bool restartWorker);
    void ShowColumnById(int fieldId, bool show);
    // Record of the column with that field id, -1 for none.
    int RecordOfField(int fieldId) const;
    // The display alignment of a column: 0 left, 1 centre, 2 right.
    int AlignmentOfRecord(int record) const;

    // ---- cells edited in place
    bool SetCellText(std::uint32_t key, int fieldId, const QString &text);
    void UpdateMeasuredCell(int section, const QString &text);
    // A double click on a cell: toggles a boolean, opens an editor, or
    // tells the owner. True when the cell was taken for editing.
    bool EditCell(int row, int section);
    QWidget *Editor() const { return m_editor; }
    bool EditorIsCombo() const { return m_editorIsCombo; }
    int EditRow() const { return m_editRow; }
    int EditColumn() const { return m_editColumn; }
    void OnCellEditDone(int move);
    void OnCellEditCancel(int move);
    // Ends an open edit as a scroll does (a changed value is written).
    void EndOpenEdit();

    // ---- exports
    // The rows the exports write: the selected ones in list order, or every
    // row when none is selected; `all` receives every row.
    QList<std::uint32_t> ExportRowKeys(QList<std::uint32_t> *all = nullptr) const;
    bool Export(const QString &path, const QString &title, bool html, bool unicode);
    bool ExportHtml(const QString &path, const QString &title);
    bool ExportText(const QString &path, bool unicode);
    void CopyToClipboard();
    QString GetListText();
    // The plain text of a row's long-text column; key -1 forgets the text
    // loaded last.
    bool GetRowPlainText(qint64 key, QString &text);
    // The same for many rows: texts[i] for keys[i], empty for a row that
    // cannot be read. Segments and memos are read together from the store
    // and their plain paragraphs made on several threads.
    void GetRowPlainTexts(const QList<std::uint32_t> &keys, QStringList &texts);
    // The long-text column of a topic: its field id, 0 for none.
    static int LongTextField(int topic);

signals:
    // Rows were added or removed.
    void ListChanged();
    // Once per change of the selection, however many rows it touched.
    void ListSelectionChanged();
    // The width worker has fitted the columns to their texts.
    void ColumnsFitted();

public slots:
    // Requests of the width worker, answered on the UI thread.
    void FillerCounts(void *record);
    void FillerTitles(void *record);
    void FillerMeasure(void *record);
    void FillerFinish(void *record);

protected:
    void startDrag(Qt::DropActions supportedActions) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    friend class CObjectListHeader;
    friend class CObjectListModel;

    bool ReadRow(std::uint32_t key, bool blobs);
    QString LinkText(int parentTopic, int key);
    QString CellTextOfRow(const ObjectListColumn &column);
    void InsertListColumns();
    int HeadingWidth(const ObjectListColumn &column) const;
    int StoredWidth(const ObjectListColumn &column, int shownWidth) const;
    // The width the list gives a column the user has not sized.
    int AutoWidth(const ObjectListColumn &column) const;
    void FitColumnsToTexts();
    void ShowSortImage();
    void SortRows();
    void ResetPlaceholder();
    void OnSelectionChanged(const QItemSelection &selected, const QItemSelection &deselected);
    void OnCurrentChanged(const QModelIndex &current, const QModelIndex &previous);
    void NotifyClick(std::uint32_t key);
    void UpdatePreview(std::uint32_t key);
    void OnSectionResized(int section, int oldSize, int newSize);
    void OnSectionClicked(int section);
    void SendObjectNotify(int code, int row, int section, const QPoint &globalPos);
    int RowOfKey(std::uint32_t key) const;
    void Reselect(const QList<std::uint32_t> &keys, std::uint32_t currentKey);
    // Makes a row the current one where the list stands: the current column
    // and the horizontal scroll stay, so that the column in sight keeps it.
    void SetCurrentRowInPlace(int row, QItemSelectionModel::SelectionFlags flags);
    // Takes the header's order and widths into the records, then lays the
    // list columns out again from the records.
    void KeepHeaderLayout();
    void RebuildListColumns();
    void Unsort();
    bool HasFieldDef(int record, FieldDef *definition) const;
    QRect CellEditRect(int row, int section) const;
    void OpenEditor(int row, int section);
    void PlaceEditor(int row, int section, bool reuse);
    int NextEditableSection(int section) const;
    void CloseEditor();
    // The edit row found again by its object; false (the editor closed) when
    // that row is gone.
    bool LocateEditRow();
    void OnHeaderDragState(bool dragging);

    CObjectListModel *m_model;
    CObjectListHeader *m_header;
    int m_topic = 0;
    int m_subMode = 0;
    int m_parentKey = 0;
    QList<std::uint32_t> m_keyArray;
    QList<ObjectListColumn> m_columns;
    QList<int> m_sectionRecord;
    QStringList m_placeholder;
    int m_sortColumn = -1;
    bool m_ascending = true;
    bool m_fullNameRefs = true;
    bool m_restoreOrder = true;
    bool m_fitColumns = false;
    bool m_chooser = false;
    bool m_cellsEditable = false;
    bool m_combosAllowed = false;
    bool m_headerMenu = false;
    bool m_inProfile = true;
    int m_imageColumn = -1;
    CProfile *m_profile = nullptr;
    QPointer<CRichEdit50Ctrl> m_preview;
    ObjectListColors m_colors;
    QList<QPixmap> m_smallImages;
    QList<QPixmap> m_colorImages;
    RowCursor m_row;
    std::uint32_t m_loadedKey = 0;
    bool m_loadedValid = false;
    QHash<qint64, QString> m_linkNames;
    // The worker's run: the width of each text a column showed so far, so
    // that a repeated name or number is shaped once.
    QList<QHash<QString, int>> m_fillerWidths;
    CObjectListFiller *m_filler = nullptr;
    double m_longestAnswerMs = 0;
    QModelIndexList m_awaitCurrent;
    QItemSelection m_justSelected;
    bool m_quiet = false;
    bool m_tellingClick = false; // a click is being told to the owner

    // Header menu, find and editing.
    int m_menuColumn = -1;
    QPoint m_menuPoint;
    QString m_lastFind;
    QPointer<CListFindDlg> m_findPopup;
    QTimer m_autoScroll;
    QPointer<QWidget> m_editor;
    bool m_editorIsCombo = false;
    int m_editRow = -1;       // where the edited row was last seen
    std::uint32_t m_editKey = 0; // the object edited
    int m_editColumn = -1;
    QString m_editText;
    int m_editValue = 0;
    bool m_movingEditor = false; // the list scrolls for the editor itself
    // The plain text of the row loaded last for the exports.
    qint64 m_plainKey = -1;
    CRichTextDocument *m_plainDoc = nullptr;
    QString m_plainText; // of m_plainKey
    QString DocumentPlainText(const QByteArray &rtf);
};
