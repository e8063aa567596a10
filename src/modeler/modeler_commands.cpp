/*
 * Works out, without touching a widget, where the parts of the modeler window lie, which splitter
 * bar a point is on, how a drag changes the side widths, and how commands look on the tool bar and
 * in the menus. The window fills an input struct from its present state, calls these functions and
 * applies what they return, so nothing is kept here between calls. Bar and menus share EditAllowed
 * for the editing commands but differ outside select mode: the bar hides those buttons, the menus
 * grey their items. Coordinates start below the menu bar, whose height the caller adds again.
 */
#include "modeler/modeler_commands.h"

#include "platform/ui_strings.h"

#include <QSize>

QList<int> ModelerToolBarIds()
{
    return {516, 517, 518, 0,   519, 524, 520, 521, 522, 523, 525, 526, 527, 528, 529, 530, 531, 532,
            533, 0,   538, 536, 537, 539, 0,   540, 543, 542, 561, 563, 0,   541, 559, 560, 0,   2};
}

ModelerLayout RecalcLayout(const ModelerLayoutInput &in)
{
    ModelerLayout l;
    const int W = in.width, H = in.height, c = in.captionHeight, s = in.scrollHeight;
    const int x0 = in.mainWindow ? in.splitterW + 12 : 5;
    // With a width of 900 and both side widths 150, the map starts at 162 and is 900 - 150 - 162 -
    // 12 = 576 wide with the layers shown, 733 without. The 7 pixels left between map and layer
    // list are the right splitter bar.
    const int mapW = in.layersShown ? W - in.layersW - x0 - 12 : W - x0 - 5;
    // With the library shown the map gives up its height, so that the library's rectangle below
    // ends 2 pixels above the bottom: h + c + 45 + s + 70 = H - 2.
    const int h = in.libraryShown ? H - c - s - 117 : H - 45;
    l.toolBar = QRect(5, 5, W - 10, 31);
    l.map = QRect(x0, 38, mapW, h);
    if (in.mainWindow) {
        l.modelsCaption = QRect(5, 38, in.splitterW, c);
        l.models = QRect(5, c + 40, in.splitterW, h - c - 2);
    }
    // These rectangles are filled in even when the layer list or the library is hidden; the caller
    // must hide the controls.
    l.layersCaption = QRect(W - in.layersW - 5, 38, in.layersW, c);
    l.layers = QRect(W - in.layersW - 5, c + 40, in.layersW, h - c - 2);
    l.libraryCaption = QRect(5, h + 43, W - 10, c);
    l.library = QRect(5, h + c + 45, W - 10, s + 70);
    return l;
}

QSize ModelerMinimumSize(int splitterW, int layersW)
{
    return QSize(splitterW + layersW + 200, 300);
}

SplitterBar SplitterBarAt(int x, int y, int width, int height, int splitterW, int layersW,
                          bool mainWindow)
{
    if (y < 31 || y > height - 5)
        return SPLITTER_NONE;
    // Both ends count, so a left width of 150 puts the bar at x 155 to 162.
    if (mainWindow && x >= splitterW + 5 && x <= splitterW + 12)
        return SPLITTER_LEFT;
    // Reported whether or not the layer list is shown, which this function is not told; the caller
    // has to drop it.
    if (x >= width - layersW - 12 && x <= width - layersW - 5)
        return SPLITTER_RIGHT;
    return SPLITTER_NONE;
}

bool MoveSplitter(SplitterBar bar, int lastX, int x, int width, int &splitterW, int &layersW)
{
    if (bar == SPLITTER_LEFT) {
        const int w = splitterW + (x - lastX);
        // Both side widths count even when the layer list is hidden, and margins do not. With a
        // width of 600 and layersW 150, a left width of 249 leaves 201 and is taken, while 250
        // leaves 200 and is refused.
        if (w < 18 || width - layersW - w <= 200)
            return false;
        splitterW = w;
        return true;
    }
    if (bar == SPLITTER_RIGHT) {
        // Mirrored: moving left widens the layer list.
        const int w = layersW + (lastX - x);
        if (w < 18 || width - splitterW - w <= 200)
            return false;
        layersW = w;
        return true;
    }
    return false;
}

namespace
{
bool EditAllowed(int id, const ModelerCommandInput &in)
{
    const bool propertiesOk = in.singleSelection && !in.backgroundSelected;
    // A background selected alone cannot be reordered, but one selected together with other nodes
    // does not block the command.
    const bool orderOk = in.nodeSelected && !(in.singleSelection && in.backgroundSelected);
    switch (id) {
    case 520: return in.hasSelection;
    case 521: return propertiesOk;
    case 522: return in.canGroup;
    case 523: return in.canUngroup;
    case 525:
    case 526: return orderOk;
    case 527: return propertiesOk;
    case 528: return in.canPasteStyle;
    case 529: return in.canCopyNode;
    case 530: return in.hasCopiedNode;
    default: return true;
    }
}

bool PendingKindGreys(int id)
{
    return (id >= 516 && id <= 533) || (id >= 536 && id <= 543) || id == 559 || id == 560 ||
           id == 561 || id == 563;
}
} // namespace

QHash<int, CommandState> ModelerButtonStates(const ModelerCommandInput &in)
{
    QHash<int, CommandState> states;
    for (int id : ModelerToolBarIds())
        if (id != 0)
            states.insert(id, CommandState());
    // Returns before any check mark is set; of the bar's buttons only command 2 stays enabled.
    if (in.generatorActive) {
        for (auto it = states.begin(); it != states.end(); ++it)
            if (PendingKindGreys(it.key()))
                it->enabled = false;
        return states;
    }
    const bool select = in.mode == 0, connect = in.mode == 1, pan = in.mode == 2;
    for (int id = 519; id <= 530; ++id) {
        if (!select)
            states[id].hidden = true;
        else if (id != 519 && id != 524)
            states[id].enabled = EditAllowed(id, in);
    }
    states[516].checked = select;
    states[517].checked = connect;
    for (int id = 531; id <= 533; ++id) {
        states[id].hidden = !connect;
        states[id].checked = connect && in.subMode == id - 531;
    }
    states[518].checked = pan;
    states[540].checked = in.sync;
    states[541].checked = in.layersShown;
    states[559].enabled = in.layersShown;
    states[560].enabled = in.layersShown && in.selectedLayerRemovable;
    states[563].checked = in.libraryShown;
    return states;
}

QHash<int, CommandState> ModelerMenuStates(const ModelerCommandInput &in)
{
    // Holds only the ids touched below. Callers take a missing id as enabled and unchecked, the
    // defaults of CommandState.
    QHash<int, CommandState> states;
    auto grey = [&states](std::initializer_list<int> ids) {
        for (int id : ids)
            states[id].enabled = false;
    };
    if (in.selectedModel == 0)
        grey({33170, 33315, 33172, 33177, 33176});
    else if (in.selectedModel == in.openModel)
        grey({33170, 33315});
    else if (in.mainWindow && in.selectedModel == in.secondWindowModel)
        grey({33170, 33172, 33177, 33176});
    if (in.generatorActive) {
        for (int id = 516; id <= 533; ++id)
            states[id].enabled = false;
        grey({536, 537, 538, 539, 540, 541, 542, 543, 559, 560, 561, 563, 33173, 33174});
        return states;
    }
    if (in.mode != 0) {
        for (int id = 519; id <= 530; ++id)
            states[id].enabled = false;
    } else {
        states[516].checked = true;
        for (int id = 520; id <= 530; ++id)
            if (id != 524 && !EditAllowed(id, in))
                states[id].enabled = false;
    }
    // The bound keeps the id within 531 to 533; a sub-mode outside 0 to 2 then leaves the mark off
    // instead of touching another command.
    states[531 + qBound(0, in.subMode, 2)].checked = in.subMode >= 0 && in.subMode <= 2;
    if (in.mode == 1)
        states[517].checked = true;
    else
        grey({531, 532, 533});
    if (in.mode == 2)
        states[518].checked = true;
    states[540].checked = in.sync;
    states[541].checked = in.layersShown;
    return states;
}

bool IsModelerWindowCommand(int id)
{
    if (id >= MCMD_NEW_KIND_FIRST && id <= MCMD_NEW_KIND_LAST)
        return true;
    switch (id) {
    case MCMD_CLOSE: case MCMD_SELECT_MODE: case MCMD_CONNECT_MODE: case MCMD_PAN_MODE:
    case MCMD_SHAPES: case MCMD_DELETE: case MCMD_EDIT: case MCMD_GROUP: case MCMD_UNGROUP:
    case MCMD_TEXT_NODE: case MCMD_TO_FRONT: case MCMD_TO_BACK: case MCMD_COPY_STYLE:
    case MCMD_PASTE_STYLE: case MCMD_COPY_NODE: case MCMD_PASTE_NODE: case MCMD_SUBMODE_0:
    case MCMD_SUBMODE_1: case MCMD_SUBMODE_2: case MCMD_ZOOM_IN: case MCMD_ZOOM_OUT:
    case MCMD_ZOOM_RESET: case MCMD_FIT: case MCMD_SYNC: case MCMD_LAYERS:
    case MCMD_EXPORT_PICTURE: case MCMD_PRINT: case MCMD_NEW_LAYER: case MCMD_DELETE_LAYER:
    case MCMD_OPTIONS: case MCMD_LIBRARY: case MCMD_OPEN_MODEL: case MCMD_NEW_MODEL:
    case MCMD_RENAME_MODEL: case MCMD_IMPORT_MODEL: case MCMD_EXPORT_MODEL:
    case MCMD_DELETE_MODEL: case MCMD_COPY_MODEL: case MCMD_GUIDE: case MCMD_SECOND_WINDOW:
    case MCMD_NEXT_CONTROL: case MCMD_NEXT_CONTROL_2:
        return true;
    default:
        return false;
    }
}

QString ModelerToolTip(int command)
{
    int stringId = command;
    switch (command) {
    case 2: stringId = 8; break;
    case 559: stringId = 100540; break;
    case 560: stringId = 100541; break;
    case 561: stringId = 101061; break;
    case 563: stringId = 101049; break;
    default: break;
    }
    QString text = UiString(stringId);
    const int lineBreak = text.indexOf(QLatin1Char('\n'));
    // Drops the part before the first line break, which menus use as the item's text; a string
    // without a break is used whole.
    if (lineBreak >= 0)
        text = text.mid(lineBreak + 1);
    return text.trimmed().left(79);
}
