// The frame's settings in the profile, the UI font and character set, the
// installed fonts, tool tips and the project file dialog.

#include "mainframe/main_frame.h"
#include "mainframe/object_cmds_model.h"

#include "data/project_settings.h"
#include "data/tal_doc.h"
#include "panes/document_browser_wnd.h"
#include "panes/pane_wnd.h"
#include "panes/retrieved_segments_wnd.h"
#include "panes/view_shells.h"
#include "platform/text_utils.h"
#include "platform/ui_strings.h"
#include "shell/app_globals.h"
#include "ui/file_dialog_folder.h"
#include "ui/flat_tool_bar.h"
#include "ui/format_bar.h"
#include "ui/main_cool_bar.h"
#include "ui/start_dlg.h"
#include "ui/file_prompt.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QScreen>
#include <QSet>

namespace
{

// These names are the sections of the stored profile. A changed spelling would leave the settings
// users already have unread.
const QString MAIN_WINDOW = QStringLiteral("MainWindow");
const QString PROJECT = QStringLiteral("Project");
const QString USER = QStringLiteral("User");
const QString QNT = QStringLiteral("QNT");

// A format bar wider than the maximum is set back to the usual width, not cut to the maximum; see
// LoadSettings.
constexpr int FORMAT_BAR_MAX_WIDTH = 500;
constexpr int FORMAT_BAR_WIDTH = 430;
constexpr int MAX_BAND_WIDTH = 16384;

// A stored flag is 0 or 1; anything else is a damaged value and gives the default.
bool ReadFlag(const CProfile &profile, const QString &section, const QString &key, bool fallback)
{
    // The fallback doubles as the default for a missing key, so an absent flag and a damaged one
    // end the same way: a stored 7 with fallback false gives false.
    const int value = profile.GetInt(section, key, fallback ? 1 : 0);
    return value == 0 || value == 1 ? value == 1 : fallback;
}

// Show commands of a placement.
constexpr quint32 SHOW_NORMAL = 1;
// ApplyPlacement treats all three minimized commands (2, 6 and 7) alike, while CurrentPlacement
// produces only 1, 2 or 3. The other two matter for placements read from the profile.
constexpr quint32 SHOW_MINIMIZED = 2;
constexpr quint32 SHOW_MAXIMIZED = 3;
constexpr quint32 SHOW_MINNOACTIVE = 7;
constexpr quint32 SHOW_MINIMIZE = 6;

struct CharsetCommand {
    int command;
    int charset;
};
// OnUiCharset and IsUiCharsetChecked both search this table, so one row here serves the command
// and its check mark together.
constexpr CharsetCommand CHARSET_COMMANDS[] = {
    {ID_CHARSET_DEFAULT, 0},  {ID_CHARSET_ARABIC, 178},  {ID_CHARSET_GREEK, 161},
    {ID_CHARSET_HEBREW, 177}, {ID_CHARSET_RUSSIAN, 204},
};

// A stored window rectangle that no screen shows any more (a monitor was
// removed or the resolution changed) is moved onto the primary screen, so the
// window does not open out of reach.
QRect OnScreenRect(const QRect &rect)
{
    // Any overlap with a screen's available area is enough to keep the rectangle, even if most of
    // the window lies outside.
    const QList<QScreen *> screens = QGuiApplication::screens();
    for (const QScreen *screen : screens)
        if (screen->availableGeometry().intersects(rect))
            return rect;
    const QScreen *primary = QGuiApplication::primaryScreen();
    if (!primary)
        return rect;
    const QRect area = primary->availableGeometry();
    QRect moved = rect;
    // The size is cut to the screen before the window is moved to its corner: 2560 by 1400 on an
    // available area of 1920 by 1040 becomes 1920 by 1040. A window that already fits keeps its
    // size.
    moved.setSize(rect.size().boundedTo(area.size()));
    moved.moveTopLeft(area.topLeft());
    return moved;
}

} // namespace

// Reads up to ten numbers separated by commas and stops at the first piece that is not a number;
// the remaining fields keep their defaults. "0,3,x,5" sets flags to 0 and showCmd to 3 and ignores
// the 5. Empty text gives the defaults throughout.
FramePlacement ParseFramePlacement(const QString &text)
{
    FramePlacement p;
    const QStringList parts = text.split(QLatin1Char(','));
    // Seeded with the defaults, so places the text does not reach are written back unchanged. The
    // 64-bit type holds both the unsigned fields and negative coordinates. The order here has to
    // match the assignments after the loop.
    qint64 values[10] = {p.flags, p.showCmd, p.minX, p.minY,  p.maxX,
                         p.maxY,  p.left,    p.top,  p.right, p.bottom};
    for (int i = 0; i < parts.size() && i < 10; ++i) {
        bool ok = false;
        const qint64 v = parts[i].trimmed().toLongLong(&ok);
        if (!ok)
            break;
        values[i] = v;
    }
    p.flags = quint32(values[0]);
    p.showCmd = quint32(values[1]);
    p.minX = int(values[2]);
    p.minY = int(values[3]);
    p.maxX = int(values[4]);
    p.maxY = int(values[5]);
    p.left = int(values[6]);
    p.top = int(values[7]);
    p.right = int(values[8]);
    p.bottom = int(values[9]);
    return p;
}

QString FramePlacementText(const FramePlacement &p)
{
    return WindowPlacementText(p);
}

// Only the two project kinds are described here; every other kind is filled in by
// GetOtherFileDialogForm. Fields a case does not set keep the defaults of FileDialogForm.
FileDialogForm GetFileDialogForm(int kind)
{
    FileDialogForm form;
    switch (kind) {
    case FILE_NEW_PROJECT:
        form.save = true;
        form.filter = UiString(100001) + QStringLiteral(" (*.tl3)");
        form.defaultSuffix = QStringLiteral("tl3");
        form.title = UiString(57699);
        form.deleteExisting = true;
        break;
    case FILE_OPEN_PROJECT:
        // The three texts are passed to one arg call, which replaces all places at once. With
        // chained calls, a translated text containing a percent sign and a digit could be replaced
        // again. The double semicolons separate the filters for Qt.
        form.filter = QStringLiteral("%1 (*.tl3);;%2 (*.tl2);;%3 (*.t2k)")
                          .arg(UiString(100001), UiString(100002), UiString(100003));
        form.defaultSuffix = QStringLiteral("tl3");
        form.title = UiString(57700);
        break;
    default:
        GetOtherFileDialogForm(kind, form);
        break;
    }
    return form;
}

void CMainFrame::FinishFileChoice(int kind, const QString &path)
{
    // Nothing is deleted here: the caller makes the new database under a
    // temporary name and moves it over the chosen file only when it is
    // complete, so a cancel or a failure keeps the old file.
    Q_UNUSED(kind);
    Q_UNUSED(path);
}

// The results are string literals, so the pointer stays valid for the whole run. An unlisted kind
// gives an empty string, never null; a new file kind needs its own case here.
const char *FileDialogSite(int kind)
{
    switch (kind) {
    case FILE_NEW_PROJECT: return "FILE_NEW_PROJECT";
    case FILE_OPEN_PROJECT: return "FILE_OPEN_PROJECT";
    case FILE_COMPACT_COPY: return "FILE_COMPACT_COPY";
    case FILE_RESTORE_ARCHIVE: return "FILE_RESTORE_ARCHIVE";
    case FILE_RESTORE_TARGET: return "FILE_RESTORE_TARGET";
    case FILE_MERGE_PROJECT: return "FILE_MERGE_PROJECT";
    case FILE_EXCHANGE_EXPORT: return "FILE_EXCHANGE_EXPORT";
    case FILE_EXCHANGE_IMPORT: return "FILE_EXCHANGE_IMPORT";
    case FILE_TEAMWORK_EXPORT: return "FILE_TEAMWORK_EXPORT";
    case FILE_TEAMWORK_IMPORT: return "FILE_TEAMWORK_IMPORT";
    case FILE_ACTIVATION_EXPORT: return "FILE_ACTIVATION_EXPORT";
    case FILE_ACTIVATION_IMPORT: return "FILE_ACTIVATION_IMPORT";
    case FILE_LINK_ANY: return "FILE_LINK_ANY";
    case FILE_LINK_KML: return "FILE_LINK_KML";
    case FILE_IMPORT_RTF: return "FILE_IMPORT_RTF";
    case FILE_IMPORT_MARKED_RTF: return "FILE_IMPORT_MARKED_RTF";
    case FILE_IMPORT_TABLE: return "FILE_IMPORT_TABLE";
    case FILE_IMPORT_VARIABLES: return "FILE_IMPORT_VARIABLES";
    case FILE_EXPORT_RTF: return "FILE_EXPORT_RTF";
    case FILE_EXPORT_TABLE: return "FILE_EXPORT_TABLE";
    default: return "";
    }
}

// Builds the prompt from the kind's form and returns the chosen path, or an empty string when none
// was chosen. FinishFileChoice is called only for a real choice.
QString CMainFrame::PromptForFile(int kind, const QString &initialName)
{
    const FileDialogForm form = GetFileDialogForm(kind);
    FilePrompt prompt;
    prompt.site = FileDialogSite(kind);
    prompt.mode = form.save ? FilePromptMode::Save : FilePromptMode::Open;
    prompt.title = form.title;
    prompt.start = initialName;
    prompt.filter = form.filter;
    prompt.defaultSuffix = form.defaultSuffix;
    const QString path = PromptFileName(this, prompt);
    if (!path.isEmpty())
        FinishFileChoice(kind, path);
    // Runs after a cancel as well, before control goes back to the caller.
    PumpPaintMessages();
    return path;
}

// ---------------------------------------------------------------------------
// Settings

void CMainFrame::LoadSettings()
{
    // Without a profile the members keep the values they have. The layout is read in any case; the
    // recent projects, the options and the user name are read only when there is a document to
    // receive them.
    if (!m_pProfile)
        return;
    CProfile &profile = *m_pProfile;
    // Only remembered here; the window itself moves when ApplyPlacement is called.
    m_placement = ParseFramePlacement(profile.GetString(MAIN_WINDOW, QStringLiteral("WindowPos")));
    m_buttonState = profile.GetInt(MAIN_WINDOW, QStringLiteral("ButtonState"), 1);
    m_oldViewState = profile.GetInt(MAIN_WINDOW, QStringLiteral("OldViewState"), VIEW_SET_ALL);
    m_viewState = profile.GetInt(MAIN_WINDOW, QStringLiteral("ViewState"), VIEW_SET_ALL);
    m_splitter1 = profile.GetInt(MAIN_WINDOW, QStringLiteral("Splitter 1"), 350);
    m_splitter2 = profile.GetInt(MAIN_WINDOW, QStringLiteral("Splitter 2"), 350);
    m_splitter3 = profile.GetInt(MAIN_WINDOW, QStringLiteral("Splitter 3"), 350);
    const int toolBarDefaults[4] = {350, 430, 430, 0};
    for (int i = 0; i < 4; ++i) {
        m_toolBarWidths[i] =
            profile.GetInt(MAIN_WINDOW, QStringLiteral("ToolBar%1").arg(i + 1), toolBarDefaults[i]);
        // A width no screen could show, or a negative one, is a damaged value.
        if (m_toolBarWidths[i] < 0 || m_toolBarWidths[i] > MAX_BAND_WIDTH)
            m_toolBarWidths[i] = toolBarDefaults[i];
    }
    // A second, tighter limit for the format bar alone: a width of 600 passes the check in the
    // loop but becomes 430 here, while 500 stays.
    if (m_toolBarWidths[1] > FORMAT_BAR_MAX_WIDTH)
        m_toolBarWidths[1] = FORMAT_BAR_WIDTH;
    g_treeLeft = profile.GetInt(MAIN_WINDOW, QStringLiteral("TreeLeft"), 1) != 0;

    if (CTalDoc *doc = GetDocument()) {
        m_recentProjects.clear();
        for (int i = 1; i <= MAX_RECENT_PROJECTS; ++i) {
            const QString path = profile.GetString(PROJECT, QStringLiteral("Path%1").arg(i));
            // Empty entries and repeats are passed over and the gaps close up: A, empty, A, B
            // gives the list A, B. Files that no longer exist are taken out afterwards.
            if (!path.isEmpty() && !m_recentProjects.contains(path))
                m_recentProjects.append(path);
        }
        RemoveMissingRecentProjects();

        const QString options = profile.GetString(PROJECT, QStringLiteral("Options"));
        // An empty string means that nothing was stored, and the document keeps the options it
        // already has.
        if (!options.isEmpty())
            doc->m_options.FromString(options, true);
        // These globals copy values from the options, so they have to be set after FromString has
        // read the stored ones.
        g_quickCodeLimit = doc->m_options.m_nQuickCodeCount;
        g_uiFlags[0] = doc->m_options.m_bHideCodeCounts;

        QString user = profile.GetString(USER, QStringLiteral("DefaultUser"));
        // With no stored user, the name of the account stands in, and SaveSettings later stores
        // whatever name the document's store then holds.
        if (user.isEmpty())
            user = AccountUserName();
        doc->m_store.SetUserName(user);
    }

    g_uiFlags[1] = ReadFlag(profile, QStringLiteral("CCBar"), QStringLiteral("Show"), false);
    g_uiFlags[2] = ReadFlag(profile, QStringLiteral("VisualBar"), QStringLiteral("Show"), false);
    m_bShowSegmentMemos =
        profile.GetInt(QStringLiteral("RetrievedSegments"), QStringLiteral("ShowMemos"), 1) != 0;
    // The pane was made before the settings were read: it starts as stored.
    if (auto *segments = qobject_cast<CRetrievedSegmentsWnd *>(m_pRetrievedSegments)) {
        if (m_bShowSegmentMemos)
            segments->ShowMemos();
        else
            segments->HideMemos();
    }
}

// Describes the window as it is now, for SaveSettings to store. The work starts from the loaded
// placement, so the flags and the minimum and maximum positions, which are not worked out here,
// are carried over.
FramePlacement CMainFrame::CurrentPlacement() const
{
    FramePlacement p = m_placement;
    // A window that was asked to be maximized but was sized by hand since
    // (or by a desktop that does not maximize) keeps the size it has.
    bool maximized = isMaximized();
    if (maximized && screen()) {
        // The frame may fall short of the available area by 16 in width and 64 in height and still
        // count as maximized. With 1920 by 1040 available, it must measure at least 1904 by 976.
        const QSize area = screen()->availableGeometry().size();
        const QSize have = frameGeometry().size();
        maximized = have.width() >= area.width() - 16 && have.height() >= area.height() - 64;
    }
    // Minimized is tested first, so it wins when a window is both minimized and maximized.
    if (isMinimized())
        p.showCmd = SHOW_MINIMIZED;
    else if (maximized)
        p.showCmd = SHOW_MAXIMIZED;
    else
        p.showCmd = SHOW_NORMAL;
    // For a maximized or minimized window the restored rectangle is stored, so that the next start
    // knows the size to return to. Where Qt has no valid one, the present geometry is used.
    const QRect normal = (maximized || isMinimized()) && normalGeometry().isValid()
                             ? normalGeometry()
                             : geometry();
    p.left = normal.left();
    p.top = normal.top();
    // Right and bottom lie one past the last pixel, unlike QRect::right, which is one less.
    // ApplyPlacement subtracts them again: left 100 and width 800 are stored as right 900 and come
    // back as width 800.
    p.right = normal.left() + normal.width();
    p.bottom = normal.top() + normal.height();
    return p;
}

void CMainFrame::ApplyPlacement()
{
    // An empty or reversed rectangle leaves the geometry alone, but the show command is still
    // carried out. The geometry is set before the state, so a window opened maximized has its
    // normal size to go back to.
    const FramePlacement &p = m_placement;
    // Where the desktop places windows itself, the position is a wish only.
    if (p.right > p.left && p.bottom > p.top)
        setGeometry(OnScreenRect(QRect(p.left, p.top, p.right - p.left, p.bottom - p.top)));
    switch (p.showCmd) {
    case SHOW_MAXIMIZED:
        setWindowState(Qt::WindowMaximized);
        break;
    case SHOW_MINIMIZED:
    case SHOW_MINIMIZE:
    case SHOW_MINNOACTIVE:
        setWindowState(Qt::WindowMinimized);
        break;
    default:
        setWindowState(Qt::WindowNoState);
        break;
    }
}

// Collects the live state of the frame, the bars and the document, then writes it. Without a
// document, the project, user, bar and word count entries are not written, and what was stored
// earlier stays.
void CMainFrame::SaveSettings()
{
    if (!m_pProfile)
        return;
    CProfile &profile = *m_pProfile;
    profile.WriteString(MAIN_WINDOW, QStringLiteral("WindowPos"),
                        FramePlacementText(CurrentPlacement()));
    profile.WriteInt(MAIN_WINDOW, QStringLiteral("ButtonState"), m_buttonState);
    profile.WriteInt(MAIN_WINDOW, QStringLiteral("OldViewState"), m_oldViewState);
    profile.WriteInt(MAIN_WINDOW, QStringLiteral("ViewState"), m_viewState);
    profile.WriteInt(MAIN_WINDOW, QStringLiteral("Splitter 3"), m_splitter3);
    profile.WriteInt(MAIN_WINDOW, QStringLiteral("Splitter 2"), m_splitter2);
    profile.WriteInt(MAIN_WINDOW, QStringLiteral("Splitter 1"), m_splitter1);
    // The widths come from the bars as they stand now; for a bar that does not exist, the value
    // held since loading is written back.
    if (m_pCoolBar) {
        for (int i = 0; i < 4; ++i)
            if (const CFlatToolBar *bar = m_pCoolBar->GetToolBar(i))
                m_toolBarWidths[i] = bar->m_nWidth;
    }
    for (int i = 0; i < 4; ++i)
        profile.WriteInt(MAIN_WINDOW, QStringLiteral("Toolbar%1").arg(i + 1), m_toolBarWidths[i]);

    CTalDoc *doc = GetDocument();
    if (doc) {
        for (int i = 0; i < m_recentProjects.size(); ++i)
            profile.WriteString(PROJECT, QStringLiteral("Path%1").arg(i + 1), m_recentProjects[i]);
        // ToString is the counterpart of the FromString call in LoadSettings; both pass true as
        // the second argument and have to stay matched.
        QString options;
        doc->m_options.ToString(options, true);
        profile.WriteString(PROJECT, QStringLiteral("Options"), options);
        profile.WriteString(USER, QStringLiteral("DefaultUser"), doc->m_store.GetUserName());
        profile.WriteInt(QStringLiteral("CCBar"), QStringLiteral("Show"), g_uiFlags[1] ? 1 : 0);
        profile.WriteInt(QStringLiteral("VisualBar"), QStringLiteral("Show"), g_uiFlags[2] ? 1 : 0);

        // LoadWordFrequencySettings reads these keys back, so a key renamed or added here needs
        // the same change there.
        const WordAnalysisSettings &w = doc->m_wordSettings;
        profile.WriteString(QNT, QStringLiteral("Dictionar"), w.m_strDictionaryPath);
        profile.WriteString(QNT, QStringLiteral("StopList"), w.m_strStopListPath);
        profile.WriteInt(QNT, QStringLiteral("CaseWordCount"), w.m_bCaseSensitive ? 1 : 0);
        profile.WriteInt(QNT, QStringLiteral("OneWordCount"), w.m_bOneWordCount ? 1 : 0);
        profile.WriteInt(QNT, QStringLiteral("NoEmptyItems"), w.m_bNoEmptyItems ? 1 : 0);
        profile.WriteInt(QNT, QStringLiteral("Validate"), w.m_bValidate ? 1 : 0);
        profile.WriteString(QNT, QStringLiteral("ValidateDir"), w.m_strValidatePath);
        profile.WriteString(QNT, QStringLiteral("Delimiters"), GetWordDelimiters(false));
        profile.WriteInt(QNT, QStringLiteral("MinCharsCount"), w.m_nMinChars);
        profile.WriteInt(QNT, QStringLiteral("TypeCount"), w.m_nTypeCount);
        profile.WriteInt(QNT, QStringLiteral("OnlyActTextsCount"), w.m_bOnlyActivatedTexts);
        profile.WriteInt(QNT, QStringLiteral("UseStopList"), w.m_bUseStopList);
        profile.WriteInt(QNT, QStringLiteral("OnlyActSegmentsCount"), w.m_bOnlyActivatedSegments);
        for (int i = 0; i < m_wordFiles.size(); ++i)
            profile.WriteString(QNT, QStringLiteral("Path%1").arg(i + 1), m_wordFiles[i]);
    }
    profile.WriteInt(QStringLiteral("RetrievedSegments"), QStringLiteral("ShowMemos"),
                     m_bShowSegmentMemos ? 1 : 0);
    // The panes' own columns: their windows write them again as they go,
    // which an end without the display never lets them do.
    if (auto *segments = qobject_cast<CRetrievedSegmentsWnd *>(m_pRetrievedSegments))
        segments->SaveSettings();
    if (auto *browser = qobject_cast<CDocumentBrowserWnd *>(m_pDocumentBrowser))
        browser->SaveSettings();
}

void CMainFrame::LoadWordFrequencySettings()
{
    // The values SaveSettings writes come back unchanged, so that a run that
    // never counts words keeps what the user set before.
    CTalDoc *doc = GetDocument();
    if (!doc || !m_pProfile)
        return;
    const CProfile &profile = *m_pProfile;
    WordAnalysisSettings &w = doc->m_wordSettings;
    // From here on each read passes the present value as its default, so a missing key leaves that
    // setting as it was.
    w.m_strDictionaryPath =
        profile.GetString(QNT, QStringLiteral("Dictionar"), w.m_strDictionaryPath);
    w.m_strStopListPath = profile.GetString(QNT, QStringLiteral("StopList"), w.m_strStopListPath);
    w.m_bCaseSensitive =
        profile.GetInt(QNT, QStringLiteral("CaseWordCount"), w.m_bCaseSensitive) != 0;
    w.m_bOneWordCount = profile.GetInt(QNT, QStringLiteral("OneWordCount"), w.m_bOneWordCount) != 0;
    w.m_bNoEmptyItems = profile.GetInt(QNT, QStringLiteral("NoEmptyItems"), w.m_bNoEmptyItems) != 0;
    w.m_bValidate = profile.GetInt(QNT, QStringLiteral("Validate"), w.m_bValidate) != 0;
    w.m_strValidatePath =
        profile.GetString(QNT, QStringLiteral("ValidateDir"), w.m_strValidatePath);
    // HasKey tells a missing entry from a stored empty one. Without the check, a profile that
    // never held delimiters would replace the current set with an empty one.
    if (profile.HasKey(QNT, QStringLiteral("Delimiters")))
        SetWordDelimiters(profile.GetString(QNT, QStringLiteral("Delimiters")));
    w.m_nMinChars = profile.GetInt(QNT, QStringLiteral("MinCharsCount"), w.m_nMinChars);
    w.m_nTypeCount = profile.GetInt(QNT, QStringLiteral("TypeCount"), w.m_nTypeCount);
    w.m_bOnlyActivatedTexts =
        profile.GetInt(QNT, QStringLiteral("OnlyActTextsCount"), w.m_bOnlyActivatedTexts);
    w.m_bUseStopList = profile.GetInt(QNT, QStringLiteral("UseStopList"), w.m_bUseStopList);
    w.m_bOnlyActivatedSegments =
        profile.GetInt(QNT, QStringLiteral("OnlyActSegmentsCount"), w.m_bOnlyActivatedSegments);
    // Built anew on each call, with empty entries and repeats left out as for the recent projects.
    // Missing files are removed before CompleteWordAnalysisFiles runs.
    m_wordFiles.clear();
    for (int i = 1; i <= MAX_RECENT_PROJECTS; ++i) {
        const QString path = profile.GetString(QNT, QStringLiteral("Path%1").arg(i));
        if (!path.isEmpty() && !m_wordFiles.contains(path))
            m_wordFiles.append(path);
    }
    RemoveMissingWordFiles();
    CompleteWordAnalysisFiles();
    // The flag takes the result of ShowQntBar, so a failed attempt is repeated on the next call
    // and a successful one is not.
    if (m_pCoolBar && !m_bQntBarShown)
        m_bQntBarShown = m_pCoolBar->ShowQntBar();
}

namespace
{

// Edits the list in place and keeps the order of the paths that remain.
void RemoveMissingFiles(QStringList &paths)
{
    paths.removeIf([](const QString &path) { return !QFileInfo::exists(path); });
}

} // namespace

void CMainFrame::RemoveMissingRecentProjects()
{
    RemoveMissingFiles(m_recentProjects);
}

void CMainFrame::RemoveMissingWordFiles()
{
    RemoveMissingFiles(m_wordFiles);
}

// An index outside 0 to 3 gives 0, so callers need not check it first.
int CMainFrame::GetToolBarWidth(int index) const
{
    return index >= 0 && index < 4 ? m_toolBarWidths[index] : 0;
}

QStringList CMainFrame::ReadUserList() const
{
    if (!m_pProfile)
        return {};
    // Each name ends with "|"; text after the last one is no name.
    QString text = m_pProfile->GetString(USER, QStringLiteral("Users"));
    // Cuts the text just after the last separator: "A|B|Cx" becomes "A|B|" and yields A and B.
    // Without any separator, lastIndexOf gives -1, the text is cut to length 0 and the list is
    // empty.
    text.truncate(text.lastIndexOf(QLatin1Char('|')) + 1);
    return text.split(QLatin1Char('|'), Qt::SkipEmptyParts);
}

// Replaces the whole stored list, and an empty one clears it. Every name gets a closing separator
// because ReadUserList drops what follows the last one. The separator is not escaped, so a name
// must not contain it.
void CMainFrame::SaveUserList(const QStringList &users)
{
    if (!m_pProfile)
        return;
    QString text;
    for (const QString &name : users)
        if (!name.isEmpty())
            text += name + QLatin1Char('|');
    m_pProfile->WriteString(USER, QStringLiteral("Users"), text);
}

// ---------------------------------------------------------------------------
// Fonts

void CMainFrame::ApplyUiFont()
{
    // The new font goes into the slot not in use, so that a window still
    // holding the previous one never sees it change under it.
    const int next = 1 - m_currentFont;
    // Tahoma first, the face the bars and menus are measured for; where it is
    // not installed, the face the program started with, at the program's size.
    QFont font = m_pStartupFont ? *m_pStartupFont : QApplication::font();
    // Qt tries the families in the order given. The argument reads font.family() before the list
    // is replaced, which keeps the starting face as the second choice.
    font.setFamilies({QStringLiteral("Tahoma"), font.family()});
    m_uiFonts[next] = font;
    m_currentFont = next;
    // The slot is filled before the global pointer moves to it. The pointer refers into the
    // frame's own array, so it is valid only while the frame exists.
    g_guiFont = &m_uiFonts[next];
    if (m_pStatusBar) {
        m_pStatusBar->setFont(font);
        m_pStatusBar->update();
    }
    if (m_pCoolBar)
        m_pCoolBar->setFont(font);
    if (CFormatBar *formatBar = FormatBar())
        formatBar->UpdateGuiFont();
    // The trees take the font; the browser's stripes and the segments column
    // are drawn with it.
    for (CPaneWnd *pane : {m_pDocumentTree, m_pCodeTree})
        if (pane)
            pane->setFont(font);
    for (CPaneWnd *pane : {m_pDocumentBrowser, m_pRetrievedSegments})
        if (pane)
            pane->update();
    // Tool windows that have not been made are null and are skipped.
    if (QWidget *memo = m_toolWindows[TOOL_MEMO])
        memo->setFont(font);
    for (int slot = TOOL_OVERVIEW_FIRST; slot <= TOOL_OVERVIEW_LAST; ++slot)
        if (QWidget *overview = m_toolWindows[slot])
            overview->setFont(font);
    update();
}

// The character set is stored before the font is applied again, so the windows are refreshed with
// the new value in place. A command that is not in the table changes nothing.
void CMainFrame::OnUiCharset(int commandId)
{
    for (const CharsetCommand &c : CHARSET_COMMANDS) {
        if (c.command == commandId) {
            g_charSet = c.charset;
            ApplyUiFont();
            return;
        }
    }
}

bool CMainFrame::IsUiCharsetChecked(int commandId) const
{
    for (const CharsetCommand &c : CHARSET_COMMANDS)
        if (c.command == commandId)
            return g_charSet == c.charset;
    return false;
}

void CMainFrame::EnumerateFonts()
{
    // Cleared first, so a second call rebuilds the list and does not add to it.
    m_fontNames.clear();
    // A set keeps the start-up linear on systems with thousands of faces.
    QSet<QString> folded;
    const QStringList families = QFontDatabase::families();
    // Names starting with "@" are the variants for vertical writing that Windows lists beside the
    // normal faces; they are left out. The last argument is true for a family that is not
    // scalable.
    for (const QString &family : families)
        if (!family.startsWith(QLatin1Char('@')))
            AddFontNameTo(m_fontNames, folded, family, !QFontDatabase::isScalable(family));
}
