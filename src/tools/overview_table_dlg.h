#pragma once

#include "panes/change_listeners.h"
#include "tools/overview_types.h"
#include "ui/object_list_host.h"
#include "ui/stored_settings_window.h"

#include <QDialog>
#include <QPointer>
#include <QToolBar>

#include <cstdint>
#include <functional>

class CAcceleratorKeys;
class CHeaderStatic;
class CObjectListCtrl;
class CProfile;
class CRichEdit50Ctrl;
class QAction;

// What an overview window asks of the main window.
class COverviewFrame
{
public:
    virtual ~COverviewFrame() = default;
    // Writes the rows as rich text (memos, search hits); false when the file
    // could not be written. Rows with nothing left to write are told of by
    // the frame itself, and no file is written.
    virtual bool ExportObjectsAsRtf(int type, const QList<std::uint32_t> &keys,
                                    const QString &path) = 0;
    // Whether the rows have anything to export; when not, the frame says so
    // (before any file is asked for).
    virtual bool HasRowsToExport(int type, const QList<std::uint32_t> &keys)
    {
        Q_UNUSED(type);
        Q_UNUSED(keys);
        return true;
    }
    // Autocodes the hits or segments of the rows.
    virtual void AutoCodeRows(int type, const QList<std::uint32_t> &keys) = 0;
    // A command of the main window (forwarded tool bar buttons).
    virtual void RunFrameCommand(int command) = 0;
    // The window is going; the frame releases what it held for it.
    virtual void OverviewClosed(int type) = 0;
    // The export file; empty when cancelled.
    virtual QString ChooseExportFile(QWidget *parent, const QStringList &filters,
                                     const QString &defaultExtension) = 0;
    // A yes/no question; without a caption it bears the program's name.
    virtual bool AskYesNo(QWidget *parent, const QString &question, const QString &caption) = 0;
    virtual void ShowMessage(QWidget *parent, const QString &text) = 0;
    // A message that tells, where ShowMessage warns.
    virtual void ShowInformation(QWidget *parent, const QString &text)
    {
        ShowMessage(parent, text);
    }
    // The per-user data folder with its trailing separator.
    virtual QString DataFolder() = 0;
    // Whether the object `id` of the window's type belongs to the scope.
    virtual bool InOverviewScope(int type, const OverviewScope &scope, int id)
    {
        Q_UNUSED(type);
        Q_UNUSED(id);
        return scope.kind == 0;
    }
    // Deletes rows of the table (codings) as their context menu's delete
    // command does, with its question at `at` (screen).
    virtual void DeleteRows(int type, const QList<std::uint32_t> &keys, const QPoint &at)
    {
        Q_UNUSED(type);
        Q_UNUSED(keys);
        Q_UNUSED(at);
    }
};

// The tool bar of an overview window: the type's buttons, each a command.
class COverviewToolBar : public QToolBar
{
    Q_OBJECT

public:
    COverviewToolBar(int type, QWidget *parent);
    QAction *Button(int command) const;
    QList<int> Commands() const { return m_commands; }

signals:
    void Command(int command);

private:
    QList<int> m_commands;
    QList<QAction *> m_actions;
};

// A modeless window showing project objects of one kind as a table; the
// texts window also edits the text variables in a second table.
class COverviewTableDlg : public QDialog,
                          public CListListenerOwner,
                          public CVariableListParent,
                          public CStoredSettingsWindow
{
    Q_OBJECT

public:
    struct Setup {
        int type = 0;
        int subMode = 0;
        int parentKey = 0;
        QList<int> columnIds;
        QList<std::uint32_t> keys;
        QString caption;
        // The variables list of the texts window (topic 22).
        bool withVariables = false;
        QList<int> variableColumnIds;
        QList<std::uint32_t> variableKeys;
        bool showVariables = false;
        int origin = 0;
    };

    // `owner` answers the lists' requests; `frame` the window's own.
    COverviewTableDlg(QWidget *parent, QWidget *owner, COverviewFrame *frame, CProfile *profile,
                      const Setup &setup);
    ~COverviewTableDlg() override;

    int Type() const { return m_nType; }
    CListChangeListener *Listener() const { return m_listener; }
    CObjectListCtrl *List() const { return m_list; }
    CObjectListCtrl *VariablesList() const { return m_varList; }
    CRichEdit50Ctrl *Preview() const { return m_preview; }
    COverviewToolBar *ToolBar() const { return m_toolBar; }
    CAcceleratorKeys *AcceleratorKeys() const { return m_keys; }
    QString HeaderText() const;
    QString InfoText() const;
    int SplitterPos() const { return m_nSplitterH; }
    bool ShowsVariables() const { return m_bShowVariables; }
    int Origin() const { return m_nOrigin; }
    OverviewScope Scope() const;
    // The columns the window was made with.
    const QList<int> &ColumnIds() const { return m_columnIds; }
    void SetOrigin(int origin) { m_nOrigin = origin; }

    void SetRows(int subMode, int parentKey, const QList<std::uint32_t> &keys,
                 const QString &caption);
    // A caption that tells of the rows (the hits' count of texts) is made
    // again whenever rows come or go.
    void SetCaptionSource(std::function<QString()> source);
    void ApplyUiFont();

    // Commands of the tool bar and the keys.
    void OnCommand(int command);
    void UpdateToolBar();
    void OnExport();
    void OnPreviewHtml();
    void OnToggleVariables();
    void OnNewVariable();
    void OnDeleteVariables();
    // The Delete key in a list: its selected rows go as the list's delete
    // command removes them.
    void OnDeleteKey(CObjectListCtrl *list);
    void OnVariablesToBoolean();
    // A splitter drag step to the client y (the preview's bottom).
    void DragSplitterTo(int y);

    // CListListenerOwner
    int GetListTopic() const override { return m_nType; }
    int GetParentFilterTopic() const override;
    int GetParentFilterId() const override;
    bool JudgesAdditions() const override { return true; }
    bool TakesObject(int id) const override;
    bool FollowsMoves() const override;
    int GetRowCount() const override;
    int GetRowObjectId(int row) const override;
    void AddRows(const QList<int> &ids) override;
    void AddRow(int id) override;
    bool RemoveRow(int id) override;
    void RemoveRows(const QList<int> &ids) override;
    void RepaintRows(const QList<int> &rows) override;
    void RepaintRow(int row) override;
    void SelectRow(int id) override;

    // CVariableListParent
    bool OnVarListRename(std::uint32_t key, const QString &name) override;
    bool OnVarListShowColumn(std::uint32_t key, int show) override;

    // CStoredSettingsWindow: the lists' columns, the placement and the
    // splitter.
    void StoreWindowSettings() override;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void RecalcLayout();
    void FitWidthToColumns(CObjectListCtrl *list);
    void LoadSettings();
    void SaveSettings();
    // The lists' columns, the placement and the splitter; `closing` stops
    // the lists' measuring first.
    void SaveListsAndSettings(bool closing);
    void UpdateInfoLine();
    void UpdateHeaderLine();
    CObjectListCtrl *ShownList() const;
    CObjectListCtrl *FocusList() const;
    void PassToList(int command);
    bool InSplitterZone(const QPoint &p) const;

    int m_nType = 0;
    QString m_strCaption;
    std::function<QString()> m_captionSource;
    QString m_strNoun;
    int m_nForwardCommand = 0;
    int m_nSplitterH = DEFAULT_SPLITTER;
    // The width the window was given, while no kept size and no user's
    // resize holds; 0 once one does.
    int m_nProgramWidth = 0;
    bool m_dragging = false;
    int m_lastY = 0;
    bool m_cursorSaved = false;
    bool m_bPreview = false;
    bool m_bShowVariables = false;
    int m_nOrigin = 0;
    QList<int> m_columnIds;
    bool m_closed = false;
    OverviewTypeSettings m_settings;
    COverviewFrame *m_frame;
    QPointer<QObject> m_frameAlive; // the frame's side may go before the window
    bool m_frameIsObject = false;
    CProfile *m_profile;
    CListChangeListener *m_listener = nullptr;
    CHeaderStatic *m_header = nullptr;
    CHeaderStatic *m_info = nullptr;
    CObjectListCtrl *m_list = nullptr;
    CObjectListCtrl *m_varList = nullptr;
    CRichEdit50Ctrl *m_preview = nullptr;
    CAcceleratorKeys *m_keys = nullptr;
    COverviewToolBar *m_toolBar = nullptr;
};
