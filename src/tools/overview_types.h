#pragma once

#include "platform/color_utils.h"

#include <QList>
#include <QString>

// What an overview table window is for each kind of object it shows, and the
// rules of its splitter, settings and exports, without widgets.

struct OverviewTypeSettings {
    int titleString = 0; // 0: the window keeps its own title
    int nounString = 57722;
    int singularNounString = 147736; // the noun for a count of one
    bool chooser = false;
    bool cellsEditable = false;
    bool combosAllowed = false;
    bool headerMenu = true;
    int icon = 0;
    COLORREF color = MakeColorref(232, 232, 255);
    int bitmap = 0;
    bool preview = false;
    bool fullNameRefs = true;
    bool restoreOrder = true;
    bool variablesList = false;
    int forwardCommand = 0;
};

OverviewTypeSettings OverviewSettingsForType(int type);

// What an overview window shows: an object kind and its id (the codings of
// text 7: kind 5, id 7; the codings of all texts: kind 1, id 0); kind 0 for
// all objects of the window's type. The window takes the new objects of
// its scope as they are made, and those only.
struct OverviewScope {
    int kind = 0;
    int id = 0;
};
// Rows picked once (the retrieved segments, search results, "my memos"):
// no new object belongs to them.
inline constexpr int OVERVIEW_SCOPE_FIXED = -1;
inline constexpr int OVERVIEW_SCOPE_RETRIEVAL = 14;

// Tool bar commands of the window.
enum OverviewCommand : int {
    OVC_CLOSE = 8,
    OVC_UNUSED_1 = 1164,
    OVC_PREVIEW_HTML = 1165,
    OVC_EXPORT = 1166,
    OVC_AUTOCODE = 1167,
    OVC_FORWARD = 1168,
    OVC_VARIABLES = 1169,
    OVC_NEW_VARIABLE = 1170,
    OVC_DELETE_VARIABLES = 1171,
    OVC_UNUSED_2 = 1172,
    OVC_TO_BOOLEAN = 1177,
    OVC_RESULT_TO_VARIABLES = 1178,
    OVC_RESULT_HITS = 1180,
};

// The tool bar's bitmap and buttons (0 a separator) of a type.
int OverviewToolBarBitmap(int type);
QList<int> OverviewToolBarButtons(int type);
// The string of a button's tool tip.
int OverviewToolTipString(int command, bool variablesView);

// The splitter below the preview: a drag step to `proposed` is taken only
// when it stays below MIN_SPLITTER.
inline constexpr int MIN_SPLITTER = 70;
inline constexpr int DEFAULT_SPLITTER = 150;
int NextSplitterPosition(int current, int proposed);
// The saved SplitterH: a number above the minimum, else the default.
int ParseSplitterSetting(const QString &text);

// How an export leaves the window.
enum class OverviewExportRoute {
    RichTextByFrame, // memos as rich text, search hits
    ListHtml,
    ListText,
};
struct OverviewExportPlan {
    QStringList filters; // in the order offered, the first the default
    QString defaultExtension;
};
// The filters offered: hits rich text only; memos rich text and HTML; the
// others text and HTML; the last chosen kind first. A saved kind that is no
// extension of the type counts as its default.
OverviewExportPlan PlanOverviewExport(int type, const QString &savedExportType);
OverviewExportRoute RouteOverviewExport(int type, const QString &extension);
// The window placement of the settings, when all ten numbers are there.
QString OverviewSettingsSection(int type);
