/*
 * Answers, from a topic type and a few plain values, what an overview window needs to know: its
 * settings, buttons, tip strings, splitter height, export choices and settings section. The
 * functions share no state and touch no window or file, so they can be called in any order. Export
 * takes two steps: the plan offers the extensions and the default, then the route turns the
 * extension finally chosen into a way of writing. Both steps have to agree on the types they treat
 * specially, search hits and memos.
 */
#include "tools/overview_types.h"

#include "data/topic_ids.h"

#include <QStringList>

// Starts from the defaults of OverviewTypeSettings and overrides only what a type needs, so an
// unknown type gets the plain defaults back.
OverviewTypeSettings OverviewSettingsForType(int type)
{
    OverviewTypeSettings s;
    // Sets the four flags together, in the order chooser, cellsEditable, combosAllowed,
    // headerMenu. A type that doesn't call it, such as link pairs, keeps the defaults for all
    // four.
    auto options = [&](bool a, bool b, bool c, bool d) {
        s.chooser = a;
        s.cellsEditable = b;
        s.combosAllowed = c;
        s.headerMenu = d;
    };
    switch (type) {
    case TOPIC_LINK_PAIRS:
        s.titleString = s.nounString = 546;
        s.singularNounString = 147730;
        s.icon = 17;
        s.bitmap = 3075;
        s.fullNameRefs = true;
        break;
    case TOPIC_MEMOS:
        s.titleString = s.nounString = 57716;
        s.singularNounString = 147731;
        options(false, true, true, true);
        s.icon = 1;
        s.bitmap = 3033;
        s.fullNameRefs = false;
        break;
    case TOPIC_CODINGS:
        s.titleString = s.nounString = 57723;
        s.singularNounString = 147732;
        options(false, true, true, true);
        s.icon = 2;
        s.color = MakeColorref(255, 224, 180);
        s.bitmap = 3035;
        s.preview = true;
        s.fullNameRefs = false;
        break;
    case TOPIC_TEXTS:
        s.titleString = 57724;
        s.nounString = 57734;
        s.singularNounString = 147733;
        options(true, true, true, true);
        s.icon = 3;
        s.color = MakeColorref(200, 225, 224);
        s.bitmap = 3036;
        s.variablesList = true;
        break;
    case TOPIC_SEARCH_HITS:
        s.titleString = 57743;
        s.nounString = 57742;
        s.singularNounString = 147734;
        s.icon = 4;
        s.color = MakeColorref(255, 210, 224);
        s.bitmap = 3047;
        s.forwardCommand = 33001;
        break;
    case TOPIC_CODEWORDS:
        s.titleString = s.nounString = 1043;
        s.singularNounString = 147735;
        options(false, true, true, true);
        s.icon = 6;
        s.color = MakeColorref(225, 255, 225);
        s.bitmap = 3046;
        break;
    case TOPIC_WORD_RECORDS:
        s.titleString = 5739;
        s.nounString = 5740;
        s.singularNounString = 147737;
        s.icon = 9;
        s.color = MakeColorref(255, 215, 215);
        s.bitmap = 3049;
        break;
    case TOPIC_WORD_RESULTS:
        s.titleString = 5757;
        s.nounString = 5758;
        s.singularNounString = 147738;
        options(false, false, false, false);
        s.icon = 12;
        s.color = MakeColorref(220, 220, 255);
        s.bitmap = 3049;
        s.fullNameRefs = false;
        s.restoreOrder = false;
        break;
    default:
        break;
    }
    return s;
}

int OverviewToolBarBitmap(int type)
{
    switch (type) {
    case TOPIC_TEXTS:
        return 3078;
    case TOPIC_SEARCH_HITS:
    case TOPIC_CODINGS:
        return 3074;
    case TOPIC_WORD_RESULTS:
        return 30012;
    default:
        return 244;
    }
}

QList<int> OverviewToolBarButtons(int type)
{
    // Order here is the order of the list. A 0 ends each group and is no command; OVC_CLOSE comes
    // last for every type.
    QList<int> buttons = {OVC_UNUSED_1, OVC_PREVIEW_HTML, OVC_EXPORT, OVC_UNUSED_2, 0};
    switch (type) {
    case TOPIC_TEXTS:
        buttons << OVC_VARIABLES << OVC_NEW_VARIABLE << OVC_DELETE_VARIABLES << OVC_TO_BOOLEAN
                << 0;
        break;
    case TOPIC_SEARCH_HITS:
    case TOPIC_CODINGS:
        buttons << OVC_AUTOCODE << OVC_FORWARD << 0;
        break;
    case TOPIC_WORD_RESULTS:
        buttons << OVC_RESULT_TO_VARIABLES << OVC_RESULT_HITS << 0;
        break;
    default:
        break;
    }
    buttons << OVC_CLOSE;
    return buttons;
}

// A command's own number serves as its string id unless a case names another. Only OVC_VARIABLES
// depends on the view, as its button toggles.
int OverviewToolTipString(int command, bool variablesView)
{
    switch (command) {
    case OVC_TO_BOOLEAN:
        return 101005;
    case OVC_RESULT_TO_VARIABLES:
        return 101009;
    case OVC_RESULT_HITS:
        return 101021;
    case OVC_VARIABLES:
        return variablesView ? 1172 : OVC_VARIABLES;
    default:
        return command;
    }
}

// A proposal at or below MIN_SPLITTER is refused, not clamped, so the splitter stays where it last
// was. There is no upper limit here.
int NextSplitterPosition(int current, int proposed)
{
    return proposed > MIN_SPLITTER ? proposed : current;
}

int ParseSplitterSetting(const QString &text)
{
    bool ok = false;
    // Empty, non-numeric or overflowing text leaves ok false and so yields the default, as does a
    // value equal to MIN_SPLITTER.
    const int value = text.trimmed().toInt(&ok);
    // Taller than any screen is taken for a broken entry as well.
    return ok && value > MIN_SPLITTER && value < 20000 ? value : DEFAULT_SPLITTER;
}

OverviewExportPlan PlanOverviewExport(int type, const QString &savedExportType)
{
    OverviewExportPlan plan;
    const QString rtf = QStringLiteral("rtf");
    const QString htm = QStringLiteral("htm");
    const QString txt = QStringLiteral("txt");
    // Search hits have one format, so the saved type is ignored.
    if (type == TOPIC_SEARCH_HITS) {
        plan.filters = {rtf};
        plan.defaultExtension = rtf;
        return plan;
    }
    const QString other = type == TOPIC_MEMOS ? rtf : txt;
    QString saved = savedExportType.trimmed().toLower();
    if (saved == QStringLiteral("csv") && type != TOPIC_MEMOS)
        saved = txt;
    if (saved == QStringLiteral("html"))
        saved = htm;
    // Whatever is still unknown, including an empty setting, becomes the type's non-HTML format.
    // For texts " HTML " is trimmed and lowered, turns into htm and gives the filters htm, txt;
    // for memos "csv" ends here as rtf.
    if (saved != htm && saved != other)
        saved = other;
    plan.defaultExtension = saved;
    // The default extension's filter is put first.
    plan.filters = saved == htm ? QStringList{htm, other} : QStringList{other, htm};
    return plan;
}

OverviewExportRoute RouteOverviewExport(int type, const QString &extension)
{
    const QString ext = extension.toLower();
    // Tested before the extension, so that search hits go to the frame even with an htm name.
    if (type == TOPIC_SEARCH_HITS)
        return OverviewExportRoute::RichTextByFrame;
    if (ext == QStringLiteral("htm") || ext == QStringLiteral("html"))
        return OverviewExportRoute::ListHtml;
    // Comes after the HTML test: memos named htm are written by the list, with any other extension
    // by the frame.
    if (type == TOPIC_MEMOS)
        return OverviewExportRoute::RichTextByFrame;
    return OverviewExportRoute::ListText;
}

// The type's number is part of the section name, 22 giving "ObjList22", so renumbering a topic
// would cut it off from its stored settings.
QString OverviewSettingsSection(int type)
{
    return QStringLiteral("ObjList%1").arg(type);
}
