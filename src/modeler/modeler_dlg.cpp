/*
 * Runs the modeler window: it holds the map and library canvases, the lists of models and layers,
 * the tool bar and the menu bar, and turns commands into calls on the canvases. Menu items, keys
 * and the command table's handler meet in RunCommand, which checks a command against the states
 * that also grey the menus. UpdateCommands then reads the state afresh and rebuilds menus and
 * buttons. A first window can open one second window on the same store and profile, which reports
 * imported models back by a signal. The open model is stored before another is opened in its
 * place, and closing writes library, settings and model.
 */
#include "modeler/modeler_dlg.h"
#include "modeler/generator_option_dialogs.h"

#include "data/topic_store.h"
#include "modeler/modeler_canvas.h"
#include "platform/ui_strings.h"
#include "shell/app_globals.h"
#include "shell/bundle_strings.h"
#include "shell/profile.h"
#include "shell/tal_app.h"
#include "ui/command_table.h"
#include "ui/menu_resources.h"
#include "ui/ui_utils.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

namespace
{
constexpr int STR_DELETE_MODEL = 544;
constexpr int STR_MODELS = 102700;
constexpr int STR_LAYERS = 102701;
constexpr int STR_LIBRARY = 102702;
constexpr int STR_CAPTION = 102703;
constexpr int STR_NOT_STORED = 102708;
constexpr int STR_NOT_READ = 102709;
constexpr int BUNDLE_STRING_GUIDE = 106;
// The list rows carry their model or layer id here; the model rows also keep an open mark in the
// role after it.
constexpr int ROLE_ID = Qt::UserRole;

// The wait cursor while a model is stored, read or made.
struct WaitCursor {
    // Qt keeps override cursors on a stack, so each set needs exactly one restore. Tying the pair
    // to an object's life covers the early returns of the methods that use it.
    WaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QGuiApplication::restoreOverrideCursor(); }
};

QString MenuEntryText(const MenuEntry &entry)
{
    // An entry without text takes the one of the command table. A text such as "@STR544" is
    // replaced by the first line of string 544, since the rest of a string is its tool tip; when
    // no number can be read after the mark, the text stays as it is.
    QString text = entry.text;
    if (text.isEmpty())
        return CCommandTable::MenuText(entry.id);
    if (text.left(4).compare(QStringLiteral("@STR"), Qt::CaseInsensitive) == 0) {
        const int number = text.mid(4).toInt();
        if (number != 0)
            text = UiString(number).section(QLatin1Char('\n'), 0, 0);
    }
    return text;
}

// Menu items with their texts; each item runs its command in the window.
void FillMenu(QMenu *menu, const MenuEntry &popup, const std::function<void(int)> &run,
              const QHash<int, CommandState> &states, bool mainWindow)
{
    for (const MenuEntry &entry : popup.children) {
        if (entry.kind == MenuEntry::SEPARATOR) {
            menu->addSeparator();
        } else if (entry.kind == MenuEntry::POPUP) {
            // A submenu is filled by the same function, so states and command handler reach every
            // depth.
            FillMenu(menu->addMenu(MenuEntryText(entry)), entry, run, states, mainWindow);
        } else {
            QAction *action = menu->addAction(MenuEntryText(entry));
            // Copied into a local because the action outlives the entry, which belongs to a menu
            // definition the caller drops.
            const int id = entry.id;
            action->setData(id);
            // An id without a state gives a default CommandState, so the item is enabled and
            // unchecked.
            const CommandState state = states.value(id);
            action->setEnabled(state.enabled);
            if (state.checked) {
                // Made checkable only when checked, so an item that is off shows no empty check
                // box.
                action->setCheckable(true);
                action->setChecked(true);
            }
            // The handler is captured by value, and the menu as context ends the connection when
            // the menu is deleted.
            QObject::connect(action, &QAction::triggered, menu, [run, id] { run(id); });
        }
    }
}

// Without the beta model features the second window is not offered; the
// model kinds always are.
void DropBetaModelItems(MenuEntry &popup)
{
    if (g_uiFlags[3])
        return;
    // Looks only at the direct children of the popup, not into its submenus.
    popup.children.removeIf([](const MenuEntry &entry) { return entry.id == MCMD_SECOND_WINDOW; });
}

QIcon ModelImage(bool open)
{
    // Image 1 marks the open model.
    return open ? qApp->style()->standardIcon(QStyle::SP_DialogOpenButton)
                : qApp->style()->standardIcon(QStyle::SP_FileIcon);
}
} // namespace

static QString ModelerGuidePath()
{
    // An empty result makes the guide command do nothing. Two dots in a row refuse a name wherever
    // they stand, even inside a file name.
    const QString name = LoadBundleString(BUNDLE_STRING_GUIDE);
    // Only a file inside the program folder: a bundle cannot point elsewhere.
    if (name.isEmpty() || QFileInfo(name).isAbsolute() || name.contains(QStringLiteral("..")))
        return QString();
    return QDir(g_programDir).filePath(name);
}

// -- the tool bar --

CModelerToolBar::CModelerToolBar(QWidget *parent) : CFlatToolBar(parent)
{
    setIconSize(QSize(17, 17));
}

void CModelerToolBar::UpdateButtons(const QHash<int, CommandState> &states)
{
    for (int position = 0; position < ButtonCount(); ++position) {
        QAction *action = ButtonAction(position);
        const int id = CommandAt(position);
        // Separators have the id 0, and a button without a state keeps what it shows.
        if (!action || id == 0 || !states.contains(id))
            continue;
        const CommandState state = states.value(id);
        action->setEnabled(state.enabled);
        // Qt shows a check mark only on a checkable action, so this comes before setChecked.
        action->setCheckable(true);
        action->setChecked(state.checked);
        action->setVisible(!state.hidden);
    }
}

// -- the window --

CModelerDlg::CModelerDlg(QWidget *parent, CTopicStore *store, CProfile *profile,
                         QPointer<QWidget> *second, bool mainWindow, int modelId)
    : CLocalizedDialog(TEMPLATE_ID, parent), m_pStore(store), m_pProfile(profile),
      m_ppSecond(second), m_bMainWindow(mainWindow), m_nOpenModelId(modelId)
{
    // The window deletes itself after closing. The QPointer behind m_ppSecond then turns null by
    // itself, so SecondWindow() never hands out a deleted window.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlags(Qt::Window);
    setModal(false);
    // Moves must arrive without a pressed button too: mouseMoveEvent finds the splitter bar while
    // the pointer hovers, and mousePressEvent relies on what it found.
    setMouseTracking(true);
    setWindowTitle(QStringLiteral("@STR%1").arg(STR_CAPTION));

    m_commands = new CCommandTable(this);
    m_menuBar = new QMenuBar(this);
    m_menuBar->setNativeMenuBar(false);
    m_toolBar = new CModelerToolBar(this);
    m_map = new CModelerCanvas(this, false);
    m_map->State().m_bMainWindow = mainWindow;
    m_library = new CModelerCanvas(this, true);
    m_listModels = new QListWidget(this);
    m_listLayers = new QListWidget(this);
    m_labelModels = new QLabel(UiString(STR_MODELS), this);
    m_labelLayers = new QLabel(UiString(STR_LAYERS), this);
    m_labelLibrary = new QLabel(UiString(STR_LIBRARY), this);
    m_listModels->setObjectName(QStringLiteral("1156"));
    m_listLayers->setObjectName(QStringLiteral("1219"));
    m_map->setObjectName(QStringLiteral("534"));
    m_library->setObjectName(QStringLiteral("562"));
    // Rows are edited only through editItem, called by the rename command, so a double click stays
    // free to open the model.
    m_listModels->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_listModels->setContextMenuPolicy(Qt::CustomContextMenu);
    m_listLayers->setEditTriggers(QAbstractItemView::NoEditTriggers);

    // The model commands report failures through m_tell and confirm a deletion through m_ask, so a
    // different function set here applies at each of those places.
    m_tell = [this](const QString &text) { QMessageBox::warning(this, windowTitle(), text); };
    m_ask = [this](const QString &text) {
        return QMessageBox::question(this, windowTitle(), text, QMessageBox::Yes | QMessageBox::No) ==
               QMessageBox::Yes;
    };
    m_openFile = [this](const QString &path) { OpenLinkedFileForUser(this, path, QString()); };

    BuildCommands();
    m_toolBar->LoadToolBar(CModelerToolBar::STRIP_ID, m_commands);
    m_toolBar->m_pCanvas = m_map;
    for (int position = 0; position < m_toolBar->ButtonCount(); ++position) {
        const int id = m_toolBar->CommandAt(position);
        if (QAction *action = m_toolBar->ButtonAction(position))
            action->setToolTip(ModelerToolTip(id));
    }

    // The map reports every change, a drop of many objects once per node:
    // the tool bar follows at once, the menus (rebuilt whole) once the burst
    // is over.
    m_map->m_changed = [this] {
        m_toolBar->UpdateButtons(ModelerButtonStates(CommandInput()));
        if (m_bMenusPending)
            return;
        m_bMenusPending = true;
        // A drop of 20 nodes reports 20 changes but queues one menu update, since the flag stays
        // set until the event loop runs the timer. With the window as context the call is dropped
        // if the window is deleted first.
        QTimer::singleShot(0, this, [this] {
            m_bMenusPending = false;
            UpdateCommands();
        });
    };
    // A node handed over by a canvas: a library node clicked becomes a free
    // node of the map, a map node sent from its menu a node of the library.
    for (CModelerCanvas *canvas : {m_map, m_library}) {
        canvas->m_onSendNode = [this, canvas](int index, bool toLibrary) {
            const CModelerCanvasState &from = canvas->State();
            if (index < 0 || index >= from.m_nodes.size())
                return;
            // A copy rather than a reference, so the template stays valid whatever adding a node
            // does to the arrays.
            const MapNode node = from.m_nodes[index];
            if (toLibrary)
                m_library->State().AddObjectNode(0, 0, QString(), 0, false, 0, false, QString(), &node);
            else
                AddObjectNode(0, 0, QString(), 0, false, &node);
        };
    }
    m_generator.Attach(&m_map->State(), &m_generatorHost);
    // While a kind waits, only what it asks for may be dropped; a dropped
    // object then grows the model.
    m_map->m_acceptDrop = [this](int topic, int id, const CIdArray &ids) {
        return !m_generator.IsActive() || m_generator.AcceptsDrag(topic, id, ids);
    };
    m_map->m_afterDrop = [this](int nodeId) {
        if (m_generator.IsActive() && nodeId != 0)
            m_generator.Generate(nodeId);
    };
    connect(m_listModels, &QListWidget::itemDoubleClicked, this, [this] { OnModelDoubleClick(); });
    connect(m_listModels, &QListWidget::itemSelectionChanged, this, [this] { UpdateCommands(); });
    // Qt sends itemChanged for icons, data and texts set by code as well. The methods that set
    // them block the list's signals; otherwise marking a model as open would be taken for a
    // rename.
    connect(m_listModels, &QListWidget::itemChanged, this,
            [this](QListWidgetItem *item) { OnModelRenamed(item); });
    connect(m_listModels, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { OnModelMenu(pos); });
    connect(m_listLayers, &QListWidget::itemChanged, this,
            [this](QListWidgetItem *item) { OnLayerChanged(item); });
    // A null item tells OnLayerChanged that only the selection changed, not a row.
    connect(m_listLayers, &QListWidget::itemSelectionChanged, this,
            [this] { OnLayerChanged(nullptr); });
    connect(m_listLayers, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem *item) {
        // The base layer keeps its name.
        if (item->data(ROLE_ID).toInt() != 0)
            m_listLayers->editItem(item);
    });
}

CModelerDlg::~CModelerDlg()
{
    // Covers a window destroyed without a close event, for instance along with its parent. After
    // closeEvent the flag is set and nothing is written twice.
    if (!m_bClosed)
        SavePendingEdits();
}

QString CModelerDlg::SectionName() const
{
    // Each window keeps its placement, side widths and modes in its own section, so the two do not
    // overwrite each other's.
    return m_bMainWindow ? QStringLiteral("Modeler") : QStringLiteral("Modeler2");
}

bool CModelerDlg::LayersShown() const { return m_bLayersShown; }
bool CModelerDlg::LibraryShown() const { return m_bLibraryShown; }

void CModelerDlg::BuildCommands()
{
    CCommandTable &t = *m_commands;
    // One handler takes the whole range; RunCommand ignores ids it does not know.
    t.SetHandlerRange(1, 65535, [this](int id) { RunCommand(id); });
}

bool CModelerDlg::OnInitDialog()
{
    CLocalizedDialog::OnInitDialog();
    WaitCursor wait;
    // Taken after the base class has set up the dialog and before the first SetCaption, which puts
    // this text in front of the model's name. Read later, it would already contain a name.
    m_strBaseCaption = windowTitle();
    LoadAccelResource(ACCELERATOR_TABLE, &m_accelerators);
    for (QLabel *label : {m_labelModels, m_labelLayers, m_labelLibrary})
        label->setText(QLatin1Char(' ') + label->text());
    // Fills the side widths and pane flags that RecalcLayout uses at the end of this method, and
    // writes the modes straight into the map's state.
    ReadSettings();
    // The library canvas gets no store: its nodes come from the library file, not from the
    // project.
    m_library->State().Attach(nullptr, m_library);
    m_library->State().LoadLibraryFile();
    m_map->State().Attach(m_pStore, m_map);
    m_map->setFocus();

    QList<int> ids;
    QStringList names;
    // The second window never lists models, so ids stays empty there and it depends on the model
    // id given to the constructor. Without one it would fall through to making a new model.
    if (m_bMainWindow) {
        if (m_pStore)
            m_pStore->ListModels(ids, names);
    } else {
        m_listModels->hide();
        m_labelModels->hide();
    }
    if (m_nOpenModelId != 0) {
        if (!m_map->State().LoadModel(m_nOpenModelId)) {
            m_tell(UiString(STR_NOT_READ));
            // Back to 0, so no row is marked as open below and the commands see no open model.
            m_nOpenModelId = 0;
        }
    } else if (!ids.isEmpty()) {
        m_nOpenModelId = ids.first();
        if (!m_map->State().LoadModel(m_nOpenModelId))
            m_tell(UiString(STR_NOT_READ));
    } else {
        QString name;
        // The model is stored at once, so it already has an id and a name for the list. The id is
        // 0 without a store or when the project refuses it, and the list then stays empty.
        m_nOpenModelId = m_map->State().NewModel(0, &name);
        if (m_nOpenModelId != 0) {
            ids << m_nOpenModelId;
            names << name;
        }
    }
    if (m_bMainWindow)
        for (int i = 0; i < ids.size(); ++i)
            AppendModelItem(ids[i], names.value(i), ids[i] == m_nOpenModelId);
    if (m_nOpenModelId != 0)
        ShowOpenModel(m_nOpenModelId);
    RecalcLayout();
    UpdateCommands();
    return true;
}

void CModelerDlg::ReadSettings()
{
    // Without a profile the members and the canvas keep the defaults they were made with.
    if (!m_pProfile)
        return;
    const QString section = SectionName();
    CProfile &p = *m_pProfile;
    WindowPlacement placement;
    if (ParseWindowPlacementText(p.GetString(section, QStringLiteral("WindowPos")), placement)) {
        // The stored right and bottom lie just outside the window, while the corner of a QRect
        // lies inside it. Left 100 and right 1000 give a last column of 999 and a width of 900.
        const QRect rect(QPoint(placement.left, placement.top),
                         QPoint(placement.right - 1, placement.bottom - 1));
        // A readable placement that is empty or reaches 20000 pixels is dropped and the window
        // keeps its present size; the 900 by 620 default serves only a text that cannot be parsed.
        if (rect.width() > 0 && rect.height() > 0 && rect.width() < 20000 && rect.height() < 20000)
            setGeometry(rect);
    } else {
        resize(900, 620);
    }
    // The lower bound is the one MoveSplitter keeps, so a stored width cannot start below what a
    // drag allows.
    m_nSplitterW = qBound(18, p.GetInt(section, QStringLiteral("SplitterW"), 150), 2000);
    m_nLayersW = qBound(18, p.GetInt(section, QStringLiteral("LayersW"), 150), 2000);
    CModelerCanvasState &map = m_map->State();
    // Bounded to the three modes there are, because the value decides which buttons are shown and
    // which is checked; a stored 7 becomes 2.
    map.m_nMode = qBound(0, p.GetInt(section, QStringLiteral("Mode"), 0), 2);
    map.m_nSubMode = qBound(0, p.GetInt(section, QStringLiteral("SubMode"), 0), 2);
    map.m_bSync = p.GetInt(section, QStringLiteral("Sync"), 0) != 0;
    map.m_bGridOn = p.GetInt(section, QStringLiteral("GridOn"), 0) != 0;
    map.m_nPictureSize = qBound(0, p.GetInt(section, QStringLiteral("MaxImageSize"), 1), 3);
    m_bLayersShown = p.GetInt(section, QStringLiteral("Layers"), 0) != 0;
    m_bLibraryShown = p.GetInt(section, QStringLiteral("Lib"), 0) != 0;
}

void CModelerDlg::WriteSettings()
{
    if (!m_pProfile)
        return;
    const QString section = SectionName();
    CProfile &p = *m_pProfile;
    // The key names and the 0 or 1 form of the flags have to match ReadSettings, which falls back
    // to its defaults for a key it does not find.
    p.WriteString(section, QStringLiteral("WindowPos"),
                  WindowPlacementText(ToolWindowPlacement(geometry(), isMinimized())));
    const CModelerCanvasState &map = m_map->State();
    p.WriteInt(section, QStringLiteral("SplitterW"), m_nSplitterW);
    p.WriteInt(section, QStringLiteral("Mode"), map.m_nMode);
    p.WriteInt(section, QStringLiteral("SubMode"), map.m_nSubMode);
    p.WriteInt(section, QStringLiteral("Sync"), map.m_bSync ? 1 : 0);
    p.WriteInt(section, QStringLiteral("LayersW"), m_nLayersW);
    p.WriteInt(section, QStringLiteral("Layers"), m_bLayersShown ? 1 : 0);
    p.WriteInt(section, QStringLiteral("GridOn"), map.m_bGridOn ? 1 : 0);
    p.WriteInt(section, QStringLiteral("MaxImageSize"), map.m_nPictureSize);
    p.WriteInt(section, QStringLiteral("Lib"), m_bLibraryShown ? 1 : 0);
}

bool CModelerDlg::SavePendingEdits()
{
    // Library and settings are written first and whatever becomes of the model; the result speaks
    // only for the model.
    m_library->State().SaveLibraryFile();
    WriteSettings();
    return m_map->State().SaveModel();
}

void CModelerDlg::closeEvent(QCloseEvent *event)
{
    // A window can get more than one close event; only the first one saves, and the flag also
    // tells the destructor that the work is done.
    if (!m_bClosed) {
        SavePendingEdits();
        m_bClosed = true;
    }
    // Brings the parent window to the front, so the focus returns to it when this window goes.
    if (parentWidget())
        parentWidget()->activateWindow();
    event->accept();
}

void CModelerDlg::reject()
{
    // Goes through close() so that closeEvent stores the edits. That handler must not call
    // QDialog's version, which calls reject() and would lead back here.
    close();
}

// -- models --

void CModelerDlg::SetCaption()
{
    // Both values go into one arg call, which fills the places in a single pass. A model named
    // "50%1" therefore keeps its name as typed.
    setWindowTitle(QStringLiteral("%1 - %2").arg(m_strBaseCaption, m_map->State().m_model.m_name));
}

int CModelerDlg::GetSelectedModelId() const
{
    const QList<QListWidgetItem *> selected = m_listModels->selectedItems();
    // 0 stands for no selection and is what the command states test for. The second window's
    // hidden list has no rows, so it always yields 0 there.
    return selected.isEmpty() ? 0 : selected.first()->data(ROLE_ID).toInt();
}

QListWidgetItem *CModelerDlg::ModelItem(int id) const
{
    for (int i = 0; i < m_listModels->count(); ++i)
        if (m_listModels->item(i)->data(ROLE_ID).toInt() == id)
            return m_listModels->item(i);
    // Callers must expect null: the second window has no rows, though it has an open model.
    return nullptr;
}

void CModelerDlg::AppendModelItem(int id, const QString &name, bool open)
{
    auto *item = new QListWidgetItem(ModelImage(open), name);
    item->setData(ROLE_ID, id);
    item->setData(Qt::UserRole + 1, open ? 1 : 0);
    // Needed even though no edit trigger is set, because editItem refuses a row without this flag.
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    const QSignalBlocker block(m_listModels);
    m_listModels->addItem(item);
}

// Clears the mark on every row. Callers do this before the newly opened model gets its mark, so
// two rows are never marked together.
void CModelerDlg::ResetModelImages()
{
    const QSignalBlocker block(m_listModels);
    for (int i = 0; i < m_listModels->count(); ++i) {
        m_listModels->item(i)->setIcon(ModelImage(false));
        m_listModels->item(i)->setData(Qt::UserRole + 1, 0);
    }
}

void CModelerDlg::ShowOpenModel(int modelId)
{
    // Another model is on the map: a kind that waited for the previous one
    // ends, or a drop would build into (and remove a node of) this one.
    m_generator.Setup(0);
    m_nOpenModelId = modelId;
    // In the second window no row is found; the caption and the layer list below are still brought
    // up to date.
    if (QListWidgetItem *item = ModelItem(modelId)) {
        const QSignalBlocker block(m_listModels);
        item->setIcon(ModelImage(true));
        item->setData(Qt::UserRole + 1, 1);
    }
    SetCaption();
    FillLayerList();
}

bool CModelerDlg::StoreOpenModel()
{
    if (m_map->State().SaveModel())
        return true;
    // Nothing else is opened: the user's work stays on the map.
    m_tell(UiFormat(UiString(STR_NOT_STORED), {m_map->State().m_model.m_name}));
    return false;
}

void CModelerDlg::OnOpenModel()
{
    const int id = GetSelectedModelId();
    if (id == 0)
        return;
    WaitCursor wait;
    // The canvas holds one model at a time, so the present one has to be stored before LoadModel
    // takes its place. When storing fails, the method stops here.
    if (!StoreOpenModel())
        return;
    // A failed load returns before the marks change, so the list and the caption go on naming the
    // earlier model.
    if (!m_map->State().LoadModel(id)) {
        m_tell(UiString(STR_NOT_READ));
        return;
    }
    ResetModelImages();
    ShowOpenModel(id);
    UpdateCommands();
}

void CModelerDlg::OnModelDoubleClick()
{
    const int id = GetSelectedModelId();
    if (id == 0)
        return;
    // A model already open in the second window is brought forward there. Opening it here as well
    // would leave two canvases storing the same model.
    if (m_bMainWindow && id == SecondWindowModel()) {
        OnSecondWindow();
        return;
    }
    // A double click on the model already on the map does nothing; it would only store and read it
    // again.
    if (id != m_nOpenModelId)
        OnOpenModel();
}

void CModelerDlg::OnNewModel(int kind)
{
    WaitCursor wait;
    if (!StoreOpenModel())
        return;
    QString name;
    // On 0 the canvas keeps the model it shows, so the generator, marks and caption are left alone
    // too.
    const int id = m_map->State().NewModel(kind, &name);
    if (id == 0)
        return;
    // A kind waits for the objects it is built around; a plain model ends it.
    m_generator.Setup(kind);
    ResetModelImages();
    // Repeats the steps of ShowOpenModel instead of calling it, because that method begins with
    // Setup(0) and would end the kind set up just above.
    m_nOpenModelId = id;
    if (m_bMainWindow)
        AppendModelItem(id, name, true);
    SetCaption();
    FillLayerList();
    UpdateCommands();
}

void CModelerDlg::OnRenameModel()
{
    const QList<QListWidgetItem *> selected = m_listModels->selectedItems();
    if (selected.isEmpty())
        return;
    // Kept because editItem returns at once and the new text arrives later in OnModelRenamed, when
    // the row no longer holds the old one.
    m_renameOldText = selected.first()->text();
    m_listModels->editItem(selected.first());
}

void CModelerDlg::OnModelRenamed(QListWidgetItem *item)
{
    const int id = item->data(ROLE_ID).toInt();
    const QString text = item->text().trimmed();
    // Without this the setText calls below would send itemChanged and enter this method again.
    const QSignalBlocker block(m_listModels);
    // An empty name keeps the old one.
    if (text.isEmpty() || !m_map->State().RenameModel(id, text)) {
        item->setText(m_renameOldText);
        return;
    }
    // Writes the trimmed text back, so the row shows exactly the name that was stored.
    item->setText(text);
    m_renameOldText = text;
    SetCaption();
    if (CModelerDlg *second = SecondWindow(); second && second->OpenModelId() == id)
        second->SetCaption();
}

void CModelerDlg::OnCopyModel()
{
    // Not const: SaveModelAs takes id and name by reference. The model to copy goes in, and the
    // values that come back make the new row. The copy is not opened, so the map and its marks
    // stay as they are.
    int id = GetSelectedModelId();
    if (id == 0)
        return;
    WaitCursor wait;
    QString name;
    if (m_map->State().SaveModelAs(id, name))
        AppendModelItem(id, name, false);
}

void CModelerDlg::OnDeleteModel()
{
    const QList<QListWidgetItem *> selected = m_listModels->selectedItems();
    if (selected.isEmpty())
        return;
    QListWidgetItem *item = selected.first();
    const int id = item->data(ROLE_ID).toInt();
    if (!m_ask(UiString(STR_DELETE_MODEL)))
        return;
    activateWindow();
    bool wasOpen = false;
    // The project comes first: when it does not delete the model, the row stays in the list.
    if (!m_map->State().DeleteStoredModel(id, &wasOpen))
        return;
    {
        const QSignalBlocker block(m_listModels);
        // Deleting the item takes its row out of the list. With the signals blocked, the change of
        // selection does not reach UpdateCommands before the map is in order again.
        delete item;
    }
    // Another model was deleted, so the map is unaffected and only the commands need an update.
    if (!wasOpen) {
        UpdateCommands();
        return;
    }
    // The canvas now holds a new model that is not stored, so StoreOpenModel is left out here. The
    // first remaining model takes the place, or a new one when the list is empty.
    if (m_listModels->count() > 0) {
        const int first = m_listModels->item(0)->data(ROLE_ID).toInt();
        if (m_map->State().LoadModel(first)) {
            ResetModelImages();
            ShowOpenModel(first);
        } else {
            m_tell(UiString(STR_NOT_READ));
        }
    } else {
        QString name;
        const int fresh = m_map->State().NewModel(0, &name);
        if (fresh != 0) {
            AppendModelItem(fresh, name, true);
            ShowOpenModel(fresh);
        }
    }
    UpdateCommands();
}

void CModelerDlg::OnImportModel()
{
    if (!StoreOpenModel())
        return;
    QString name;
    // 0 means nothing was imported; the marks and the caption then stay with the present model.
    const int id = m_map->State().ImportModelFile(name);
    if (id == 0)
        return;
    ResetModelImages();
    // The second window has no list of its own, so it sends the model to the first window, which
    // adds the row without an open mark.
    if (m_bMainWindow)
        AppendModelItem(id, name, true);
    else
        emit modelAdded(id, name);
    ShowOpenModel(id);
    UpdateCommands();
}

CModelerDlg *CModelerDlg::SecondWindow() const
{
    // Null when no second window exists, after it was deleted, and in the second window itself,
    // which is made without this pointer.
    return m_ppSecond ? qobject_cast<CModelerDlg *>(m_ppSecond->data()) : nullptr;
}

int CModelerDlg::SecondWindowModel() const
{
    CModelerDlg *second = SecondWindow();
    return second ? second->OpenModelId() : 0;
}

void CModelerDlg::OpenModelInWindow(int modelId)
{
    // Serves only the second window; when that window already shows the model, nothing is stored
    // or read again.
    if (m_bMainWindow || modelId == m_nOpenModelId)
        return;
    WaitCursor wait;
    if (!StoreOpenModel())
        return;
    if (!m_map->State().LoadModel(modelId)) {
        m_tell(UiString(STR_NOT_READ));
        return;
    }
    ShowOpenModel(modelId);
    UpdateCommands();
}

void CModelerDlg::OnSecondWindow()
{
    if (!m_bMainWindow || !m_ppSecond)
        return;
    const int id = GetSelectedModelId();
    // The model on this map is not opened a second time, so the two windows start out on different
    // models.
    if (id == 0 || id == m_nOpenModelId)
        return;
    // There is at most one second window: an existing one is brought forward and told to change
    // its model. It stores its own model first and keeps it when that fails.
    if (CModelerDlg *second = SecondWindow()) {
        // show() would leave a minimized window minimized.
        if (second->isMinimized())
            second->showNormal();
        second->show();
        second->raise();
        second->activateWindow();
        second->OpenModelInWindow(id);
        UpdateCommands();
        return;
    }
    // The second window belongs to the main window, as the first does.
    auto *second = new CModelerDlg(parentWidget(), m_pStore, m_pProfile, nullptr, false, id);
    *m_ppSecond = second;
    // Qt clears QPointers before it sends destroyed, so SecondWindowModel() already gives 0 in
    // this update and the commands for that model are enabled again.
    connect(second, &QObject::destroyed, this, [this] { UpdateCommands(); });
    // A model the second window imports belongs in this window's list too.
    connect(second, &CModelerDlg::modelAdded, this, [this](int id, const QString &name) {
        AppendModelItem(id, name, false);
        UpdateCommands();
    });
    // Sent before show(), so a directly connected receiver gets the window before it appears.
    emit secondWindowCreated(second);
    second->show();
    UpdateCommands();
}

// -- layers --

void CModelerDlg::FillLayerList()
{
    // Filling the list sends change and selection signals. While the flag is false OnLayerChanged
    // ignores them, so building the rows writes nothing back to the map.
    m_bLayerEvents = false;
    m_listLayers->clear();
    const CModelerCanvasState &map = m_map->State();
    for (const MapLayer &layer : map.m_layers) {
        auto *item = new QListWidgetItem(layer.m_strName);
        item->setData(ROLE_ID, layer.m_nId);
        // The base layer, id 0, can be hidden and shown but its name cannot be edited.
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable |
                       (layer.m_nId != 0 ? Qt::ItemIsEditable : Qt::NoItemFlags));
        item->setCheckState(layer.m_bVisible ? Qt::Checked : Qt::Unchecked);
        m_listLayers->addItem(item);
        if (layer.m_nId == map.m_nCurrentLayerId) {
            item->setSelected(true);
            m_listLayers->setCurrentItem(item);
        }
    }
    m_bLayerEvents = true;
}

void CModelerDlg::OnLayerChanged(QListWidgetItem *item)
{
    if (!m_bLayerEvents)
        return;
    CModelerCanvasState &map = m_map->State();
    if (item) {
        const int id = item->data(ROLE_ID).toInt();
        const int index = map.FindLayer(id);
        if (index >= 0) {
            const bool checked = item->checkState() == Qt::Checked;
            // The same signal also comes for an edited name, so the map is called only when the
            // check mark really differs.
            if (map.m_layers[index].m_bVisible != checked)
                map.SetLayerVisible(id, checked);
            // A label edit: the base layer keeps its name, an empty text the old one.
            const QString text = item->text().trimmed();
            if (id != 0 && !text.isEmpty())
                map.m_layers[index].m_strName = text;
            else if (item->text() != map.m_layers[index].m_strName) {
                // Putting the old name back sends itemChanged again; the flag stops that from
                // entering this method a second time.
                m_bLayerEvents = false;
                item->setText(map.m_layers[index].m_strName);
                m_bLayerEvents = true;
            }
        }
    }
    const QList<QListWidgetItem *> selected = m_listLayers->selectedItems();
    // With nothing selected the base layer becomes the current one.
    map.m_nCurrentLayerId = selected.isEmpty() ? 0 : selected.first()->data(ROLE_ID).toInt();
    UpdateCommands();
}

void CModelerDlg::OnNewLayer()
{
    m_bLayerEvents = false;
    CModelerCanvasState &map = m_map->State();
    // The new layer is named by its id and looked up by it.
    const int id = map.AddLayer();
    // Looking the layer up by id keeps this right whatever its place in m_layers; -1 skips the
    // list when no layer was made.
    const int index = id != 0 ? map.FindLayer(id) : -1;
    if (index >= 0) {
        auto *item = new QListWidgetItem(map.m_layers[index].m_strName);
        item->setData(ROLE_ID, id);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable | Qt::ItemIsEditable);
        item->setCheckState(Qt::Checked);
        m_listLayers->addItem(item);
        m_listLayers->setFocus();
        m_listLayers->clearSelection();
        item->setSelected(true);
        m_listLayers->setCurrentItem(item);
        // Set by hand because the selection signals sent above were ignored while the flag was
        // false.
        map.m_nCurrentLayerId = id;
        // Only opens the editor. The name typed there arrives after this method has ended, when
        // layer events are on again, and OnLayerChanged stores it.
        m_listLayers->editItem(item);
    }
    m_bLayerEvents = true;
    UpdateCommands();
}

void CModelerDlg::OnDeleteLayer()
{
    const QList<QListWidgetItem *> selected = m_listLayers->selectedItems();
    if (!selected.isEmpty()) {
        const int id = selected.first()->data(ROLE_ID).toInt();
        // The base layer cannot be deleted, since the nodes of a deleted layer move to it. The row
        // goes only once the map has dropped the layer.
        if (id != 0 && m_map->State().DeleteLayer(id)) {
            m_bLayerEvents = false;
            delete selected.first();
            m_bLayerEvents = true;
            // The selection change caused by the delete was ignored, so it is taken over now.
            // Otherwise m_nCurrentLayerId could go on naming the deleted layer.
            OnLayerChanged(nullptr);
        }
    }
    UpdateCommands();
}

// -- nodes from the frame --

int CModelerDlg::AddObjectNode(int topic, int objectId, const QString &text, int style,
                               bool placeBelow, const MapNode *templateNode)
{
    return m_map->State().AddObjectNode(topic, objectId, text, style, placeBelow, 0, false, QString(),
                                        templateNode);
}

void CModelerDlg::LinkNodes(int fromId, int toId, int arrows)
{
    // A link one unit wide in opaque black; the colour is ARGB, so the leading FF makes it opaque.
    m_map->State().AddLink(fromId, toId, arrows, 1, 0xFF000000);
    m_map->Repaint();
}

void CModelerDlg::SetNodeText(int nodeId, const QString &text)
{
    CModelerCanvasState &map = m_map->State();
    const int index = map.FindNode(nodeId);
    // An id that is no longer on the map is ignored.
    if (index < 0)
        return;
    map.m_nodes[index].m_strText = text;
    // Goes with every change of the text, so the layout made for the old one is not kept.
    map.m_nodes[index].m_bLayoutDirty = true;
    m_map->Repaint();
    UpdateCommands();
}

// -- commands --

void CModelerDlg::FillSelectionInput(ModelerCommandInput &in) const
{
    // What the map's selection allows, for the editing commands.
    in.hasSelection = m_map->HasSelection(true);
    in.singleSelection = m_map->HasSingleSelection();
    in.backgroundSelected = m_map->IsBackgroundSelected();
    in.nodeSelected = m_map->HasSelection(false);
    in.canGroup = m_map->CanGroup();
    in.canUngroup = m_map->CanUngroup();
    in.canPasteStyle = m_map->CanPasteStyle();
    in.canCopyNode = m_map->CanCopyNode();
    in.hasCopiedNode = m_map->HasCopiedNode();
}

ModelerCommandInput CModelerDlg::CommandInput() const
{
    // Read afresh on each call, so the buttons, the menus and the check in RunCommand all work
    // from the present state.
    ModelerCommandInput in;
    const CModelerCanvasState &map = m_map->State();
    in.mode = map.m_nMode;
    in.subMode = map.m_nSubMode;
    in.sync = map.m_bSync;
    in.layersShown = m_bLayersShown;
    in.libraryShown = m_bLibraryShown;
    in.mainWindow = m_bMainWindow;
    in.selectedModel = GetSelectedModelId();
    in.openModel = m_nOpenModelId;
    in.secondWindowModel = SecondWindowModel();
    in.generatorActive = m_generator.IsActive();
    const QList<QListWidgetItem *> layer = m_listLayers->selectedItems();
    // The base layer has id 0 and does not count as removable.
    in.selectedLayerRemovable = !layer.isEmpty() && layer.first()->data(ROLE_ID).toInt() != 0;
    FillSelectionInput(in);
    return in;
}

QHash<int, CommandState> CModelerDlg::MenuStates() const
{
    const ModelerCommandInput in = CommandInput();
    QHash<int, CommandState> states = ModelerMenuStates(in);
    // ModelerMenuStates leaves the two layer commands enabled, unless a kind is waiting, so their
    // conditions are added here. The button states already contain them.
    if (!m_bLayersShown || !in.selectedLayerRemovable)
        states[560].enabled = false;
    if (!m_bLayersShown)
        states[559].enabled = false;
    return states;
}

void CModelerDlg::UpdateCommands()
{
    const ModelerCommandInput in = CommandInput();
    QHash<int, CommandState> buttons = ModelerButtonStates(in);
    m_toolBar->UpdateButtons(buttons);

    const QHash<int, CommandState> states = MenuStates();
    MenuDefinition menu;
    // The menus of the last build go once control is back in the event loop:
    // the command that asked for this update may be running from one of them.
    for (const QPointer<QMenu> &old : std::as_const(m_menus))
        if (old)
            old->deleteLater();
    m_menus.clear();
    m_menuBar->clear();
    // When the menu resource cannot be read, the bar stays empty; the tool bar and the keys go on
    // working.
    if (LoadMenuResource(MENU_ID, &menu) == ResourceState::OK) {
        const auto run = [this](int id) { RunCommand(id); };
        for (int i = 0; i < menu.popups.size(); ++i) {
            MenuEntry popup = menu.popups[i];
            // The second window has no model list, so its first menu leaves out the first 8
            // entries and starts with the ninth. A change in the order of the menu resource has to
            // be followed here.
            if (i == 0 && !m_bMainWindow)
                popup.children = popup.children.mid(8);
            else if (i == 0)
                DropBetaModelItems(popup);
            QMenu *menu = m_menuBar->addMenu(MenuEntryText(popup));
            // Remembered so that the next update can delete it.
            m_menus << menu;
            FillMenu(menu, popup, run, states, m_bMainWindow);
        }
    }
    // The first filled menu bar is taller than the empty one the window was
    // laid out with.
    if (m_menuBar->height() != m_menuBar->sizeHint().height())
        RecalcLayout();
}

bool CModelerDlg::FillModelListMenu(QMenu *popup)
{
    MenuDefinition menu;
    // Only the first popup of the resource is used; on false no menu is shown.
    if (LoadMenuResource(MODEL_MENU_ID, &menu) != ResourceState::OK || menu.popups.isEmpty())
        return false;
    DropBetaModelItems(menu.popups.first());
    FillMenu(popup, menu.popups.first(), [this](int id) { RunCommand(id); }, MenuStates(),
             m_bMainWindow);
    return true;
}

void CModelerDlg::OnModelMenu(const QPoint &pos)
{
    QMenu popup(this);
    if (!FillModelListMenu(&popup))
        return;
    // Centred on the pointer horizontally.
    const QPoint at = m_listModels->viewport()->mapToGlobal(pos);
    // A menu 200 pixels wide opened at x 500 starts at 400. exec returns only when the menu is
    // closed, so the local popup outlives the command picked from it.
    popup.exec(at - QPoint(popup.sizeHint().width() / 2, 0));
}

void CModelerDlg::OnShapesPopup()
{
    QMenu popup(this);
    for (int i = 0; i < 3; ++i) {
        QAction *action = popup.addAction(UiString(101051 + i));
        // The entries stand for styles 1 to 3; style 0 is the node made by the text node command.
        connect(action, &QAction::triggered, this, [this, i] { m_map->State().AddFreeNode(i + 1); });
    }
    // Under its button, left edges aligned; at the pointer when the button
    // is not on the bar.
    QPoint at = QCursor::pos();
    for (int position = 0; position < m_toolBar->ButtonCount(); ++position) {
        if (m_toolBar->CommandAt(position) != MCMD_SHAPES)
            continue;
        if (QWidget *button = m_toolBar->widgetForAction(m_toolBar->ButtonAction(position)))
            at = button->mapToGlobal(QPoint(0, button->height()));
        break;
    }
    popup.exec(at);
}

void CModelerDlg::RunCommand(int id)
{
    CModelerCanvasState &map = m_map->State();
    // The states are worked out again because a key or a tool bar button gets here without passing
    // a greyed menu item. An id without an entry counts as allowed.
    const QHash<int, CommandState> states = MenuStates();
    if (states.contains(id) && !states.value(id).enabled)
        return;
    switch (id) {
    case MCMD_CLOSE: close(); return;
    // Cases that break go on to UpdateCommands below, while those that return skip it. A new
    // command that changes something shown on the bar has to break or do its own update.
    case MCMD_SHAPES: OnShapesPopup(); break;
    case MCMD_TEXT_NODE: map.AddFreeNode(0); break;
    case MCMD_ZOOM_IN: map.GrowOrZoomIn(1); break;
    case MCMD_ZOOM_OUT: map.ShrinkOrZoomOut(1); break;
    case MCMD_ZOOM_RESET: map.ResetZoom(); break;
    case MCMD_FIT: map.FitToView(); break;
    case MCMD_SYNC: map.m_bSync = !map.m_bSync; break;
    case MCMD_LAYERS:
        m_bLayersShown = !m_bLayersShown;
        // RecalcLayout also shows or hides the pane, so flipping the flag alone would change
        // nothing on the screen.
        RecalcLayout();
        break;
    case MCMD_LIBRARY:
        m_bLibraryShown = !m_bLibraryShown;
        RecalcLayout();
        break;
    case MCMD_SELECT_MODE: m_map->SetMode(CANVAS_MODE_SELECT, -1); break;
    case MCMD_CONNECT_MODE: m_map->SetMode(CANVAS_MODE_CONNECT, -1); break;
    case MCMD_PAN_MODE: m_map->SetMode(CANVAS_MODE_PAN, -1); break;
    case MCMD_SUBMODE_0:
    case MCMD_SUBMODE_1:
    // The sub-mode is the distance from the first id, so 532 gives 1; the same call asks for
    // connect mode.
    case MCMD_SUBMODE_2: m_map->SetMode(CANVAS_MODE_CONNECT, id - MCMD_SUBMODE_0); break;
    case MCMD_DELETE: m_map->DeleteSelection(); break;
    case MCMD_EDIT: m_map->EditSelected(); break;
    case MCMD_GROUP: m_map->GroupSelection(); break;
    case MCMD_UNGROUP: m_map->UngroupSelection(); break;
    case MCMD_TO_FRONT: m_map->BringToFront(); break;
    case MCMD_TO_BACK: m_map->SendToBack(); break;
    case MCMD_COPY_STYLE: m_map->CopyStyle(); break;
    case MCMD_PASTE_STYLE: m_map->PasteStyle(); break;
    case MCMD_COPY_NODE: m_map->CopyNode(); break;
    case MCMD_PASTE_NODE: m_map->PasteNode(); break;
    case MCMD_OPTIONS: m_map->EditOptions(); break;
    case MCMD_EXPORT_PICTURE: m_map->ExportPicture(); break;
    case MCMD_PRINT: m_map->Print(); break;
    case MCMD_NEW_LAYER: OnNewLayer(); return;
    case MCMD_DELETE_LAYER: OnDeleteLayer(); return;
    case MCMD_OPEN_MODEL: OnOpenModel(); return;
    case MCMD_NEW_MODEL: OnNewModel(0); return;
    case MCMD_RENAME_MODEL: OnRenameModel(); return;
    case MCMD_IMPORT_MODEL: OnImportModel(); return;
    case MCMD_EXPORT_MODEL: map.ExportModelFile(); return;
    case MCMD_DELETE_MODEL: OnDeleteModel(); return;
    case MCMD_COPY_MODEL: OnCopyModel(); return;
    case MCMD_SECOND_WINDOW: OnSecondWindow(); return;
    case MCMD_GUIDE: {
        const QString path = ModelerGuidePath();
        if (!path.isEmpty())
            m_openFile(path);
        return;
    }
    case MCMD_NEXT_CONTROL:
    case MCMD_NEXT_CONTROL_2: focusNextChild(); return;
    default:
        if (id >= MCMD_NEW_KIND_FIRST && id <= MCMD_NEW_KIND_LAST) {
            // Id 6001 gives kind 1 and 6006 kind 6; kind 0 is the plain model of the new model
            // command.
            OnNewModel(id - 6000);
            return;
        }
        return;
    }
    UpdateCommands();
}

void CModelerDlg::keyPressEvent(QKeyEvent *event)
{
    // Keys the focused control leaves go through the window's key table
    // (Enter and Tab move on to the next control, Esc does nothing); Enter
    // never starts a command.
    const Qt::KeyboardModifiers mods = event->modifiers();
    // The flags are built in the form of the table's entries and must match exactly: an entry for
    // Ctrl alone does not fire on Ctrl+Shift with the same key.
    int flags = ACCEL_VIRTKEY;
    if (mods & Qt::AltModifier)
        flags |= ACCEL_ALT;
    if (mods & Qt::ControlModifier)
        flags |= ACCEL_CONTROL;
    if (mods & Qt::ShiftModifier)
        flags |= ACCEL_SHIFT;
    for (const AccelEntry &accelerator : std::as_const(m_accelerators)) {
        if (accelerator.key == event->key() && accelerator.flags == flags) {
            event->accept();
            RunCommand(accelerator.command);
            return;
        }
    }
    // Reached only when the table has no entry for the key. Passed on, Enter would make QDialog
    // press its default button.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        return;
    }
    CLocalizedDialog::keyPressEvent(event);
}

// -- layout and splitters --

void CModelerDlg::RecalcLayout()
{
    if (!m_map)
        return;
    // The layout functions know nothing of the menu bar. They get the height without it, and
    // place() below moves every rectangle down by the same amount.
    const int top = m_menuBar->sizeHint().height();
    m_menuBar->setGeometry(0, 0, width(), top);
    ModelerLayoutInput in;
    in.width = width();
    in.height = height() - top;
    in.captionHeight = m_labelLayers->sizeHint().height();
    in.scrollHeight = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    in.splitterW = m_nSplitterW;
    in.layersW = m_nLayersW;
    in.mainWindow = m_bMainWindow;
    in.layersShown = m_bLayersShown;
    in.libraryShown = m_bLibraryShown;
    // The leading :: is needed, since this method has the same name and hides the free function.
    const ModelerLayout l = ::RecalcLayout(in);
    auto place = [top](QWidget *w, const QRect &r) { w->setGeometry(r.translated(0, top)); };
    place(m_toolBar, l.toolBar);
    place(m_map, l.map);
    // In the second window the layout leaves these two rectangles empty and the controls stay
    // hidden.
    if (m_bMainWindow) {
        place(m_labelModels, l.modelsCaption);
        place(m_listModels, l.models);
    }
    place(m_labelLayers, l.layersCaption);
    place(m_listLayers, l.layers);
    place(m_labelLibrary, l.libraryCaption);
    place(m_library, l.library);
    // The layout gives hidden panes a rectangle too, so only these calls keep them off the map.
    m_labelLayers->setVisible(m_bLayersShown);
    m_listLayers->setVisible(m_bLayersShown);
    m_labelLibrary->setVisible(m_bLibraryShown);
    m_library->setVisible(m_bLibraryShown);
    // With both side widths 150 the minimum is 500 wide. Raising it may resize the window and call
    // this method again; that ends there, since the widths are unchanged.
    setMinimumSize(ModelerMinimumSize(m_nSplitterW, m_nLayersW) + QSize(0, top));
    if (m_bLibraryShown)
        m_library->Repaint();
}

void CModelerDlg::resizeEvent(QResizeEvent *event)
{
    CLocalizedDialog::resizeEvent(event);
    RecalcLayout();
}

void CModelerDlg::EndSplitterDrag()
{
    // Also called without a drag, by leaveEvent, to take back the cursor and the bar found while
    // hovering.
    m_bDragging = false;
    m_splitterBar = SPLITTER_NONE;
    unsetCursor();
}

void CModelerDlg::mouseMoveEvent(QMouseEvent *event)
{
    const int top = m_menuBar->height();
    // Shifted by the menu bar, so the point is measured like the rectangles of the layout.
    const QPoint p = event->position().toPoint() - QPoint(0, top);
    if (m_bDragging) {
        if (p.x() == m_nLastX)
            return;
        // Each accepted step measures the next one from here. A refused step ends the drag with
        // the widths of the last accepted one, and the button has to be pressed again.
        if (MoveSplitter(m_splitterBar, m_nLastX, p.x(), width(), m_nSplitterW, m_nLayersW)) {
            m_nLastX = p.x();
            RecalcLayout();
        } else {
            EndSplitterDrag();
        }
        return;
    }
    const SplitterBar bar =
        SplitterBarAt(p.x(), p.y(), width(), height() - top, m_nSplitterW, m_nLayersW, m_bMainWindow);
    // The right bar only stands while the layer list is shown.
    m_splitterBar = (bar == SPLITTER_RIGHT && !m_bLayersShown) ? SPLITTER_NONE : bar;
    if (m_splitterBar != SPLITTER_NONE)
        setCursor(Qt::SizeHorCursor);
    else
        unsetCursor();
}

void CModelerDlg::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && m_splitterBar != SPLITTER_NONE) {
        m_bDragging = true;
        // Only y is shifted for the menu bar, so x can be compared directly with the values in
        // mouseMoveEvent.
        m_nLastX = event->position().toPoint().x();
        return;
    }
    CLocalizedDialog::mousePressEvent(event);
}

void CModelerDlg::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_bDragging && event->button() == Qt::LeftButton) {
        EndSplitterDrag();
        return;
    }
    CLocalizedDialog::mouseReleaseEvent(event);
}

void CModelerDlg::leaveEvent(QEvent *event)
{
    // A drag goes on when the pointer leaves the window; without one, the resize cursor must not
    // stay behind.
    if (!m_bDragging)
        EndSplitterDrag();
    CLocalizedDialog::leaveEvent(event);
}

// -- the generator's host --

QString CModelerDlg::CGeneratorHost::ReadOptions(int kind)
{
    // Both windows share the section "Modeler" for these options, unlike the window settings. Kind
    // 3 is kept under "Model3", and without a profile the text is empty.
    CProfile *profile = m_window->m_pProfile;
    return profile ? profile->GetString(QStringLiteral("Modeler"), QStringLiteral("Model%1").arg(kind), QString())
                   : QString();
}

void CModelerDlg::CGeneratorHost::WriteOptions(int kind, const QString &text)
{
    if (CProfile *profile = m_window->m_pProfile)
        profile->WriteString(QStringLiteral("Modeler"), QStringLiteral("Model%1").arg(kind), text);
}

bool CModelerDlg::CGeneratorHost::RunOptionsDialog(int kind, ModelGeneratorOptions &options)
{
    return RunGeneratorOptionsDialog(kind, options, m_window);
}

bool CModelerDlg::CGeneratorHost::AskForMoreCodes()
{
    // Only a click on Yes counts; closing the box gives No.
    return QMessageBox::question(m_window, m_window->windowTitle(), UiString(101154),
                                 QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

int CModelerDlg::CGeneratorHost::AddObjectNode(CModelerCanvasState &canvas, int topic, int id,
                                               const QString &text, int style)
{
    return canvas.AddObjectNode(topic, id, text, style, false, 0, false, QString(), nullptr);
}

void CModelerDlg::CGeneratorHost::SetWaitCursor(bool on)
{
    // Calls have to come in pairs: each one with true adds a cursor to Qt's stack, and each one
    // with false takes one off.
    if (on)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

void CModelerDlg::CGeneratorHost::ModelChanged()
{
    // Updates at once rather than through the pending flag, and each call rebuilds all the menus.
    m_window->m_map->Repaint();
    m_window->UpdateCommands();
}
