#pragma once

#include <QHash>
#include <QList>
#include <QRect>
#include <QString>

// The layout, splitters, command states and tool tips of the modeler window,
// as plain functions of what the window shows.

// Command ids of the modeler window.
enum ModelerCommand : int {
    MCMD_CLOSE = 2,
    MCMD_SELECT_MODE = 516,
    MCMD_CONNECT_MODE = 517,
    MCMD_PAN_MODE = 518,
    MCMD_SHAPES = 519,
    MCMD_DELETE = 520,
    MCMD_EDIT = 521,
    MCMD_GROUP = 522,
    MCMD_UNGROUP = 523,
    MCMD_TEXT_NODE = 524,
    MCMD_TO_FRONT = 525,
    MCMD_TO_BACK = 526,
    MCMD_COPY_STYLE = 527,
    MCMD_PASTE_STYLE = 528,
    MCMD_COPY_NODE = 529,
    MCMD_PASTE_NODE = 530,
    MCMD_SUBMODE_0 = 531,
    MCMD_SUBMODE_1 = 532,
    MCMD_SUBMODE_2 = 533,
    MCMD_ZOOM_IN = 536,
    MCMD_ZOOM_OUT = 537,
    MCMD_ZOOM_RESET = 538,
    MCMD_FIT = 539,
    MCMD_SYNC = 540,
    MCMD_LAYERS = 541,
    MCMD_EXPORT_PICTURE = 542,
    MCMD_PRINT = 543,
    MCMD_NEW_LAYER = 559,
    MCMD_DELETE_LAYER = 560,
    MCMD_OPTIONS = 561,
    MCMD_LIBRARY = 563,
    MCMD_NEW_KIND_FIRST = 6001,
    MCMD_NEW_KIND_LAST = 6006,
    MCMD_OPEN_MODEL = 33170,
    MCMD_NEW_MODEL = 33171,
    MCMD_RENAME_MODEL = 33172,
    MCMD_IMPORT_MODEL = 33173,
    MCMD_EXPORT_MODEL = 33174,
    MCMD_DELETE_MODEL = 33176,
    MCMD_COPY_MODEL = 33177,
    MCMD_GUIDE = 33187,
    MCMD_SECOND_WINDOW = 33315,
    MCMD_NEXT_CONTROL = 32964,
    MCMD_NEXT_CONTROL_2 = 33052,
    MCMD_NOTHING_1 = 32965,
    MCMD_NOTHING_2 = 32966,
};

// The tool bar's positions in order; 0 a separator.
QList<int> ModelerToolBarIds();

struct ModelerLayoutInput {
    int width = 0, height = 0; // client area
    int captionHeight = 0;     // the caption controls
    int scrollHeight = 0;      // a horizontal scroll bar
    int splitterW = 150, layersW = 150;
    bool mainWindow = true, layersShown = false, libraryShown = false;
};

struct ModelerLayout {
    QRect toolBar, map, modelsCaption, models, layersCaption, layers, libraryCaption, library;
};

ModelerLayout RecalcLayout(const ModelerLayoutInput &in);

// The smallest size the window may be made.
QSize ModelerMinimumSize(int splitterW, int layersW);

enum SplitterBar { SPLITTER_NONE = 0, SPLITTER_LEFT = 1, SPLITTER_RIGHT = 2 };

// The splitter bar under a point of the client area (the left one only in
// the first window, where the model list is).
SplitterBar SplitterBarAt(int x, int y, int width, int height, int splitterW, int layersW,
                          bool mainWindow);

// One move of a splitter drag from lastX to x: the new width is taken when it
// is at least 18 and the map keeps more than 200 pixels; false (nothing
// changed) ends the drag.
bool MoveSplitter(SplitterBar bar, int lastX, int x, int width, int &splitterW, int &layersW);

// What the commands depend on.
struct ModelerCommandInput {
    int mode = 0, subMode = 0;
    bool sync = false, layersShown = false, libraryShown = false;
    bool generatorActive = false;
    bool mainWindow = true;
    int selectedModel = 0, openModel = 0, secondWindowModel = 0;
    bool selectedLayerRemovable = false; // a layer other than the base layer is selected
    // Editing conditions of the selection on the map.
    bool hasSelection = false, singleSelection = false, backgroundSelected = false;
    bool nodeSelected = false, canGroup = false, canUngroup = false;
    bool canPasteStyle = false, canCopyNode = false, hasCopiedNode = false;
};

struct CommandState {
    bool enabled = true;
    bool checked = false;
    bool hidden = false;
    bool operator==(const CommandState &o) const
    {
        return enabled == o.enabled && checked == o.checked && hidden == o.hidden;
    }
};

// The tool bar's buttons.
QHash<int, CommandState> ModelerButtonStates(const ModelerCommandInput &in);
// The items of the menu bar and of the model list's menu (hidden: not shown).
QHash<int, CommandState> ModelerMenuStates(const ModelerCommandInput &in);
// Whether the window acts on a command of its menus, keys and tool bar.
bool IsModelerWindowCommand(int id);

// The tool tip of a tool bar command: the string of the command (or of its
// own tip), what follows its first line break, trimmed, at most 79
// characters.
QString ModelerToolTip(int command);
