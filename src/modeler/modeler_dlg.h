#pragma once

#include "modeler/model_generator.h"

#include "modeler/modeler_commands.h"
#include "panes/browser_edit_source.h"
#include "ui/flat_tool_bar.h"
#include "ui/localized_dialog.h"
#include "ui/menu_resources.h"

#include <QPointer>

#include <functional>

class CCommandTable;
class CModelerCanvas;
class CProfile;
class CTopicStore;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QMenu;
class QMenuBar;
struct MapNode;

// The modeler's tool bar: the strip's buttons, their states from the map.
class CModelerToolBar : public CFlatToolBar
{
    Q_OBJECT
public:
    static constexpr int STRIP_ID = 3072;
    explicit CModelerToolBar(QWidget *parent = nullptr);
    // Sets every button from the states (enabled, checked, hidden).
    void UpdateButtons(const QHash<int, CommandState> &states);

    CModelerCanvas *m_pCanvas = nullptr;
};

// The modeless window in which models are drawn: the project's models, the
// map of the open model, its layers, the model library and the tool bar.
// The first window lists the models; a second one shows another model beside
// it and keeps its settings in a section of its own.
class CModelerDlg : public CLocalizedDialog, public CPendingEditor
{
    Q_OBJECT
public:
    static constexpr int TEMPLATE_ID = 3119;
    static constexpr int MENU_ID = 239;
    static constexpr int MODEL_MENU_ID = 240;
    static constexpr int ACCELERATOR_TABLE = 1001;

    // `self` is the frame's slot for this window, `second` its slot for the
    // second window (null in the second window); both are cleared by Qt when
    // the windows go.
    CModelerDlg(QWidget *parent, CTopicStore *store, CProfile *profile, QPointer<QWidget> *second,
                bool mainWindow, int modelId);
    ~CModelerDlg() override;

    // -- used by the frame --
    int AddObjectNode(int topic, int objectId, const QString &text, int style, bool placeBelow,
                      const MapNode *templateNode);
    void LinkNodes(int fromId, int toId, int arrows);
    void SetNodeText(int nodeId, const QString &text);
    // Shows the model unless this is the first window or it shows it already.
    void OpenModelInWindow(int modelId);
    // Stores the open model and the library and settings (the project closes).
    bool SavePendingEdits() override;

    // -- window operations --
    int GetSelectedModelId() const;
    int OpenModelId() const { return m_nOpenModelId; }
    bool IsMainWindow() const { return m_bMainWindow; }
    void ShowOpenModel(int modelId);
    void FillLayerList();
    void RecalcLayout();
    void UpdateCommands();
    void RunCommand(int id);
    QString SectionName() const;

    CModelerCanvas *Map() const { return m_map; }
    // The map's selection as the editing commands' states need it.
    void FillSelectionInput(struct ModelerCommandInput &in) const;
    // What the command states are computed from.
    struct ModelerCommandInput CommandInput() const;
    CModelerCanvas *Library() const { return m_library; }
    QListWidget *ModelList() const { return m_listModels; }
    QListWidget *LayerList() const { return m_listLayers; }
    CModelerToolBar *ToolBar() const { return m_toolBar; }
    QMenuBar *MenuBar() const { return m_menuBar; }
    CCommandTable *Commands() const { return m_commands; }
    int SplitterW() const { return m_nSplitterW; }
    int LayersW() const { return m_nLayersW; }
    bool LayersShown() const;
    bool LibraryShown() const;
    QHash<int, CommandState> MenuStates() const;
    // The model list's context menu, its items greyed by the selection.
    bool FillModelListMenu(QMenu *popup);

    // Hooks the tests replace: messages, questions, the open of the guide,
    // the second window being made.
    std::function<void(const QString &)> m_tell;
    std::function<bool(const QString &)> m_ask;
    std::function<void(const QString &)> m_openFile;

signals:
    void secondWindowCreated(CModelerDlg *window);
    // The second window stored a model of its own making (an import).
    void modelAdded(int id, const QString &name);

protected:
    bool OnInitDialog() override;
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void reject() override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void BuildCommands();
    void ReadSettings();
    void WriteSettings();
    void ResetModelImages();
    void AppendModelItem(int id, const QString &name, bool open);
    QListWidgetItem *ModelItem(int id) const;
    bool StoreOpenModel();
    void SetCaption();
    int SecondWindowModel() const;
    CModelerDlg *SecondWindow() const;

    void OnOpenModel();
    void OnModelDoubleClick();
    void OnNewModel(int kind);
    void OnRenameModel();
    void OnModelRenamed(QListWidgetItem *item);
    void OnCopyModel();
    void OnDeleteModel();
    void OnImportModel();
    void OnSecondWindow();
    void OnLayerChanged(QListWidgetItem *item);
    void OnNewLayer();
    void OnDeleteLayer();
    void OnShapesPopup();
    void OnModelMenu(const QPoint &pos);
    void EndSplitterDrag();

    CTopicStore *m_pStore = nullptr;
    CProfile *m_pProfile = nullptr;
    QPointer<QWidget> *m_ppSecond = nullptr;
    bool m_bMainWindow = true;
    int m_nOpenModelId = 0;
    QString m_strBaseCaption;
    int m_nSplitterW = 150;
    int m_nLayersW = 150;
    bool m_bLayerEvents = true;
    bool m_bLayersShown = false;
    bool m_bLibraryShown = false;
    bool m_bClosed = false;
    bool m_bMenusPending = false;
    QList<AccelEntry> m_accelerators;
    QString m_renameOldText;

    SplitterBar m_splitterBar = SPLITTER_NONE;
    bool m_bDragging = false;
    int m_nLastX = 0;

    CCommandTable *m_commands = nullptr;
    QMenuBar *m_menuBar = nullptr;
    QList<QPointer<QMenu>> m_menus; // the bar's menus of the last build
    CModelerToolBar *m_toolBar = nullptr;
    CModelerCanvas *m_map = nullptr;
    CModelerCanvas *m_library = nullptr;
    QListWidget *m_listModels = nullptr;
    QListWidget *m_listLayers = nullptr;
    QLabel *m_labelModels = nullptr;
    QLabel *m_labelLayers = nullptr;
    QLabel *m_labelLibrary = nullptr;

    // The generator of model kinds on the map: its options live in the
    // profile, its dialogs and question are this window's.
    class CGeneratorHost : public CModelGeneratorHost
    {
    public:
        explicit CGeneratorHost(CModelerDlg *window) : m_window(window) {}
        QString ReadOptions(int kind) override;
        void WriteOptions(int kind, const QString &text) override;
        bool RunOptionsDialog(int kind, ModelGeneratorOptions &options) override;
        bool AskForMoreCodes() override;
        // The window's own object nodes, as drops make them.
        int AddObjectNode(CModelerCanvasState &canvas, int topic, int id, const QString &text,
                          int style) override;
        void SetWaitCursor(bool on) override;
        void ModelChanged() override;

    private:
        CModelerDlg *m_window;
    };
    CGeneratorHost m_generatorHost{this};
    CModelGenerator m_generator;
};
