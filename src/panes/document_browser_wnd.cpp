#include "panes/document_browser_wnd.h"

#include "panes/browser_columns.h"
#include "panes/browser_edit_ctrl.h"
#include "panes/object_command_target.h"

#include "data/object_color.h"
#include "data/project_settings.h"
#include "data/row_cursor.h"
#include "data/topic_ids.h"
#include "platform/file_utils.h"
#include "platform/kml_placemark.h"
#include "platform/rich_text_document.h"
#include "platform/rtf_writer.h"
#include "platform/text_utils.h"
#include "platform/ui_strings.h"
#include "shell/profile.h"
#include "ui/control_id.h"
#include "ui/notify_owner.h"
#include "ui/pane_request_owner.h"
#include "ui/rtftip_ctrl.h"
#include "ui/ui_utils.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextBlockFormat>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTimer>

#include <algorithm>
#include <utility>

namespace
{
constexpr int HEADER_HEIGHT = 14;
constexpr int MIN_COLUMN_WIDTH = 23;
// Stand-ins of the rows and cells of the numbered export inside the text,
// replaced by the template's row layout once the text is written.
constexpr char16_t MARK_ROW = 0xE000;
constexpr char16_t MARK_GAP_ROW = 0xE001;
constexpr char16_t MARK_CELL = 0xE002;
constexpr char16_t MARK_ROW_END = 0xE003;
// So much of a text is laid out at once when the stripe column is to be
// fitted; a longer one is fitted once the editor has laid it out step by step.
constexpr int FIT_LAYOUT_CHARS = 100000;
// A linked placemark file is read for a tip only up to this size.
constexpr qint64 MAX_KML_TIP_FILE = 4 * 1024 * 1024;

QByteArray WrittenMark(char16_t mark)
{
    return "\\u" + QByteArray::number(int(mark) - 65536) + "?";
}

QColor ToColor(COLORREF c)
{
    return QColor(ColorrefRed(c), ColorrefGreen(c), ColorrefBlue(c));
}

// The row definition of an RTF table row: from "\trowd" to the end of its
// last "\cellx" word. Empty when there is none with at least two cells.
QByteArray RowDefinitionAt(const QByteArray &rtf, qsizetype from, qsizetype *next)
{
    const qsizetype start = rtf.indexOf("\\trowd", from);
    if (start < 0)
        return QByteArray();
    qsizetype pos = start;
    qsizetype end = -1;
    int cells = 0;
    // The definition ends where the row's first paragraph starts.
    const qsizetype limitA = rtf.indexOf("\\intbl", start);
    const qsizetype limitB = rtf.indexOf("\\pard", start);
    qsizetype limit = rtf.size();
    if (limitA >= 0)
        limit = std::min(limit, limitA);
    if (limitB >= 0)
        limit = std::min(limit, limitB);
    while ((pos = rtf.indexOf("\\cellx", pos)) >= 0 && pos < limit) {
        pos += 6;
        while (pos < rtf.size() && (std::isdigit(static_cast<unsigned char>(rtf[pos])) ||
                                    rtf[pos] == '-'))
            ++pos;
        end = pos;
        ++cells;
    }
    if (cells < 2 || end < 0)
        return QByteArray();
    if (next)
        *next = end;
    return rtf.mid(start, end - start);
}
} // namespace

bool NumberedExportTemplate::Parse(const QByteArray &rtf)
{
    if (!rtf.trimmed().startsWith("{\\rtf"))
        return false;
    qsizetype next = 0;
    row = RowDefinitionAt(rtf, 0, &next);
    if (row.isEmpty())
        return false;
    gap = RowDefinitionAt(rtf, next, nullptr);
    if (gap.isEmpty())
        gap = row;
    return true;
}

// ---------------------------------------------------------------------------

CDocumentBrowserWnd::CDocumentBrowserWnd(QWidget *parent) : CPaneWnd(parent)
{
    m_dividerColor = palette().color(QPalette::Mid);
    m_header = new CBrowserHeader(this);
    SetControlId(m_header, IDC_BROWSER_HEADER);
    m_editor = new CBrowserEditCtrl(this);
    SetControlId(m_editor, IDC_BROWSER_EDITOR);
    m_editor->setFont(QFont(QStringLiteral("Arial"), 10));
    m_editor->document()->setUndoRedoEnabled(true);
    m_linkTip = new CRTFTipCtrl;
    m_linkTip->Create(m_editor);
    m_linkTip->m_enabled = true;
    m_linkTip->m_width = 300;
    m_linkTip->m_height = 160;
    m_memoColumn = new CMemoColumnWnd(this);
    SetControlId(m_memoColumn, IDC_BROWSER_MEMOS);
    m_stripes = new CCodingStripesWnd(this);
    SetControlId(m_stripes, IDC_BROWSER_STRIPES);
    m_paragraphColumn = new CParagraphColumnWnd(this);
    SetControlId(m_paragraphColumn, IDC_BROWSER_PARAGRAPHS);

    m_stripes->SetMarks(&m_marks.codings);
    m_memoColumn->SetMemos(&m_marks.memos);
    m_memoColumn->SetBrowser(this);
    m_paragraphColumn->SetMarks(&m_marks);
    m_paragraphColumn->SetEditor(m_editor);
    m_paragraphColumn->m_geoBarShown = false;

    connect(m_editor->document(), &QTextDocument::contentsChange, this,
            &CDocumentBrowserWnd::OnContentsChange);
    connect(m_editor->document(), &QTextDocument::undoCommandAdded, this,
            &CDocumentBrowserWnd::OnUndoStepAdded);
    connect(m_editor, &CBrowserEditCtrl::TextMoving, this, [this](int from, int length, int to) {
        m_pendingMove = {from, length, to};
    });
    connect(m_editor, &CBrowserEditCtrl::Scrolled, this, &CDocumentBrowserWnd::OnEditorScrolled);
    connect(m_editor, &CBrowserEditCtrl::LayoutChanged, this, [this] {
        if (m_openTextId && !m_applyingFormat)
            ScheduleRelayout(true);
    });
    connect(m_editor, &CBrowserEditCtrl::UndoRequested, this, &CDocumentBrowserWnd::Undo);
    connect(m_editor, &CBrowserEditCtrl::RedoRequested, this, &CDocumentBrowserWnd::Redo);
    connect(m_editor, &CBrowserEditCtrl::MouseMovedAt, this,
            &CDocumentBrowserWnd::OnEditorMouseMove);
    connect(m_editor, &CBrowserEditCtrl::MouseReleasedAt, this,
            &CDocumentBrowserWnd::OnEditorMouseRelease);
    connect(m_editor, &CBrowserEditCtrl::ContextRequested, this,
            &CDocumentBrowserWnd::OnEditorContext);
    connect(m_header, &QHeaderView::sectionMoved, this,
            [this](int, int, int) { QTimer::singleShot(0, this, [this] { OnHeaderMoved(); }); });
    connect(m_header, &QHeaderView::sectionResized, this, &CDocumentBrowserWnd::OnHeaderResized);
    connect(m_header, &QHeaderView::sectionHandleDoubleClicked, this,
            &CDocumentBrowserWnd::OnHeaderDoubleClicked);
    setFocusProxy(m_editor);
    LayoutChildren();
}

CDocumentBrowserWnd::~CDocumentBrowserWnd()
{
    SaveSettings();
    delete m_linkTip;
    delete m_core;
}

CRichTextDocument &CDocumentBrowserWnd::Core() const
{
    if (!m_core)
        m_core = new CRichTextDocument(m_editor->document());
    return *m_core;
}

void CDocumentBrowserWnd::SetMemoIcons(const QList<QPixmap> *icons)
{
    m_memoColumn->SetImageList(icons);
}

// ---------------------------------------------------------------------------
// Settings

void CDocumentBrowserWnd::SetProfile(CProfile *profile)
{
    m_profile = profile;
    LoadSettings();
}

void CDocumentBrowserWnd::LoadSettings()
{
    if (!m_profile)
        return;
    const QString section = QLatin1String(BROWSER_PROFILE_SECTION);
    QString settings = m_profile->GetString(section, QStringLiteral("Settings"));
    if (settings.trimmed().isEmpty())
        settings = QStringLiteral("1, 23, 1");
    int numbers[4] = {0, 0, 0, 1};
    const QStringList parts = settings.split(u',');
    for (int i = 0; i < 4 && i < parts.size(); ++i) {
        bool ok = false;
        const int value = parts[i].trimmed().toInt(&ok);
        if (!ok)
            break; // a value that does not parse keeps the rest preset
        numbers[i] = value;
    }
    m_headerOrder[0] = numbers[0] ? 0 : 1;
    m_headerOrder[1] = numbers[0] ? 1 : 0;
    m_header->SetOrder(m_headerOrder);
    // A stored width outside any screen is taken as the least width.
    m_stripeWidth = std::clamp(numbers[1], MIN_COLUMN_WIDTH, 4000);
    m_stripeWidthFitted = false;
    m_stripes->m_showCodeNames = numbers[2] != 0;
    m_stripes->m_tipDetails = numbers[3] != 0;

    const QString filter = m_profile->GetString(section, QStringLiteral("Filter"));
    m_marks.userFilterOn = m_marks.activatedFilterOn = false;
    if (!filter.trimmed().isEmpty()) {
        const QStringList f = filter.split(u',');
        bool ok1 = false, ok2 = false;
        const int a = f.value(0).trimmed().toInt(&ok1);
        const int b = f.value(1).trimmed().toInt(&ok2);
        if (ok1 && ok2) {
            m_marks.userFilterOn = a != 0;
            m_marks.activatedFilterOn = b != 0;
        }
    }
    m_marks.filterUser = m_profile->GetString(section, QStringLiteral("FilterUser"));
    m_paragraphColumn->m_geoBarShown =
        m_profile->GetInt(section, QStringLiteral("ShowGeoLinksBar"), 0) != 0;
}

void CDocumentBrowserWnd::SaveSettings()
{
    if (!m_profile)
        return;
    const QString section = QLatin1String(BROWSER_PROFILE_SECTION);
    m_profile->WriteString(section, QStringLiteral("Settings"),
                           QStringLiteral("%1, %2, %3, %4")
                               .arg(m_headerOrder[1])
                               .arg(StoredStripeWidth())
                               .arg(m_stripes->m_showCodeNames ? 1 : 0)
                               .arg(m_stripes->m_tipDetails ? 1 : 0));
    m_profile->WriteString(section, QStringLiteral("Filter"),
                           QStringLiteral("%1, %2")
                               .arg(m_marks.userFilterOn ? 1 : 0)
                               .arg(m_marks.activatedFilterOn ? 1 : 0));
    m_profile->WriteString(section, QStringLiteral("FilterUser"), m_marks.filterUser);
    m_profile->WriteInt(section, QStringLiteral("ShowGeoLinksBar"),
                        m_paragraphColumn->m_geoBarShown ? 1 : 0);
}

bool CDocumentBrowserWnd::GetShowCodeNames() const
{
    return m_stripes->m_showCodeNames;
}
void CDocumentBrowserWnd::SetShowCodeNames(bool show)
{
    m_stripes->m_showCodeNames = show;
    m_stripes->UpdateHover();
    m_stripes->update();
}
bool CDocumentBrowserWnd::GetStripeTipDetails() const
{
    return m_stripes->m_tipDetails;
}
void CDocumentBrowserWnd::SetStripeTipDetails(bool details)
{
    m_stripes->m_tipDetails = details;
}

// ---------------------------------------------------------------------------
// Requests

bool CDocumentBrowserWnd::ReadRow(int topic, int id, RowCursor &cursor, bool blobs)
{
    RowRequest request;
    request.SetSender(this, ControlId(this));
    request.topic = topic;
    request.key = id;
    request.loadBlobs = blobs;
    request.cursor = &cursor;
    SendNotify(request);
    return request.answered && !cursor.IsEmpty();
}

void CDocumentBrowserWnd::AskCodeLook(CodingMark &mark)
{
    ObjectInfoRequest info;
    info.SetSender(this, ControlId(this));
    info.topic = TOPIC_CODEWORDS;
    info.id = mark.row.codeId;
    info.bits = OIR_STATE | OIR_COLOR;
    SendNotify(info);
    if (info.answered) {
        mark.color = info.color;
        mark.highlight = info.state & 0x78;
    }
}

bool CDocumentBrowserWnd::IsCodeActivated(int codeId)
{
    ObjectInfoRequest info;
    info.SetSender(this, ControlId(this));
    info.topic = TOPIC_CODEWORDS;
    info.id = codeId;
    info.bits = OIR_STATE;
    SendNotify(info);
    // A code the frame does not know about is not filtered out.
    return !info.answered || (info.state & 0x4) != 0;
}

bool CDocumentBrowserWnd::FilterCoding(int index)
{
    return m_marks.FilterCoding(index, g_colorCodingsFilter,
                                [this](int code) { return IsCodeActivated(code); });
}

void CDocumentBrowserWnd::FilterCodings()
{
    QHash<int, bool> known;
    auto activated = [&](int codeId) {
        auto it = known.constFind(codeId);
        if (it != known.constEnd())
            return *it;
        const bool on = IsCodeActivated(codeId);
        known.insert(codeId, on);
        return on;
    };
    m_marks.FilterCodings(g_colorCodingsFilter, activated);
}

// ---------------------------------------------------------------------------
// Pane operations

bool CDocumentBrowserWnd::ShowsObject(int topic, int id)
{
    if (m_marksBeforeWriteBack)
        return false;
    switch (topic) {
    case TOPIC_TEXTS:
    case TOPIC_OPEN_TEXT:
        return id != 0 && id == m_openTextId;
    case TOPIC_CODINGS:
        return m_marks.FindCoding(id) >= 0;
    case TOPIC_MEMOS:
        return m_marks.FindMemo(id) >= 0;
    case TOPIC_LINKS:
        return m_marks.FindLink(id) >= 0;
    default:
        return false;
    }
}

void CDocumentBrowserWnd::OnObjectsAdded(int topic, const QList<int> &ids, int parentTopic,
                                         int parentId)
{
    if (m_marksBeforeWriteBack || m_reloadWhileEditing == ReloadWhileEditing::KeepMarks)
        return;
    if ((parentTopic != TOPIC_TEXTS && parentTopic != TOPIC_OPEN_TEXT) ||
        parentId != m_openTextId || m_openTextId == 0)
        return;
    if (topic == TOPIC_CODINGS) {
        // Appended and sorted once: the same order as inserting one by one
        // (equal starts keep their order of arrival), without moving the
        // array for every mark.
        m_marks.codings.reserve(m_marks.codings.size() + ids.size());
        for (int id : ids) {
            RowCursor row;
            CodingRow coding;
            if (!ReadRow(TOPIC_CODINGS, id, row, false) || !coding.ReadFrom(row))
                continue;
            CodingMark mark(coding);
            AskCodeLook(mark);
            m_marks.codings.append(mark);
        }
        std::stable_sort(m_marks.codings.begin(), m_marks.codings.end(),
                         [](const CodingMark &a, const CodingMark &b) {
                             return a.row.startChar < b.row.startChar;
                         });
        UpdateExtraSelections();
        UpdateLayout();
    } else if (topic == TOPIC_MEMOS) {
        for (int i = 0; i < ids.size(); ++i) {
            RowCursor row;
            MemoRow memo;
            if (ReadRow(TOPIC_MEMOS, ids[i], row, false) && memo.ReadFrom(row))
                AddMemo(memo, false);
        }
        RelayoutMemos();
    } else if (topic == TOPIC_LINKS) {
        for (int id : ids) {
            RowCursor row;
            LinkRow link;
            if (ReadRow(TOPIC_LINKS, id, row, false) && link.ReadFrom(row))
                AddLink(link);
        }
        UpdateExtraSelections();
    }
}

void CDocumentBrowserWnd::Reload()
{
    // Memory loaded again beneath a write-back the file refused: the editor
    // keeps its words and marks.
    if (m_marksBeforeWriteBack)
        return;
    // Memory loaded again after another refused write while the text is
    // edited: the words, edit mode and undo steps stay. The marks are taken
    // again from memory where they stand as stored; where they do not (words
    // typed since), they stay as they are: nothing could be written at them.
    if (m_reloadWhileEditing != ReloadWhileEditing::None) {
        if (m_reloadWhileEditing == ReloadWhileEditing::TakeMarks) {
            m_marks.codings.clear();
            m_marks.memos.clear();
            m_marks.links.clear();
            UpdateLayout();
        }
        return;
    }
    // Whatever was edited is written first: the frame saves on leaving edit mode.
    if (m_editMode)
        emit LeaveEditModeRequested();
    Clear(true, false);
}

void CDocumentBrowserWnd::KeepView()
{
    if (m_marksBeforeWriteBack)
        return;
    const QTextCursor cursor = m_editor->textCursor();
    m_keptView = {m_openTextId, cursor.anchor(), cursor.position(),
                  m_editor->verticalScrollBar()->value()};
    if (m_editMode)
        m_reloadWhileEditing =
            HasUnstoredEdits() ? ReloadWhileEditing::KeepMarks : ReloadWhileEditing::TakeMarks;
}

void CDocumentBrowserWnd::GiveBackView()
{
    if (m_marksBeforeWriteBack)
        return;
    m_reloadWhileEditing = ReloadWhileEditing::None;
    const KeptView kept = std::exchange(m_keptView, KeptView());
    if (kept.textId == 0 || kept.textId != m_openTextId)
        return;
    QTextCursor cursor(m_editor->document());
    const int end = std::max(0, m_editor->document()->characterCount() - 1);
    cursor.setPosition(std::clamp(kept.anchor, 0, end));
    cursor.setPosition(std::clamp(kept.position, 0, end), QTextCursor::KeepAnchor);
    m_editor->setTextCursor(cursor);
    m_editor->verticalScrollBar()->setValue(kept.top);
}

bool CDocumentBrowserWnd::OnObjectInserted(int topic, int id, int, int parentTopic, int parentId,
                                           bool)
{
    if (m_marksBeforeWriteBack)
        return false;
    if ((parentTopic != TOPIC_TEXTS && parentTopic != TOPIC_OPEN_TEXT) ||
        parentId != m_openTextId || m_openTextId == 0)
        return false;
    RowCursor row;
    switch (topic) {
    case TOPIC_MEMOS: {
        MemoRow memo;
        if (ReadRow(TOPIC_MEMOS, id, row, false) && memo.ReadFrom(row))
            AddMemo(memo, true);
        return true;
    }
    case TOPIC_CODINGS: {
        CodingRow coding;
        if (ReadRow(TOPIC_CODINGS, id, row, false) && coding.ReadFrom(row)) {
            AddCoding(coding, true);
            UpdateExtraSelections();
        }
        return true;
    }
    case TOPIC_LINKS: {
        LinkRow link;
        if (ReadRow(TOPIC_LINKS, id, row, false) && link.ReadFrom(row)) {
            AddLink(link);
            UpdateExtraSelections();
        }
        return true;
    }
    default:
        return false;
    }
}

void CDocumentBrowserWnd::OnObjectRemoved(int topic, int id)
{
    if (m_marksBeforeWriteBack)
        return;
    switch (topic) {
    case TOPIC_TEXTS:
        if (id == m_openTextId && id != 0) {
            // The text is gone: nothing of it can be written back.
            m_editMode = false;
            m_editor->SetTextReadOnly(true);
            Clear(true, true);
        }
        break;
    case TOPIC_CODINGS:
        RemoveCoding(id, true);
        break;
    case TOPIC_MEMOS:
        RemoveMemo(id, true);
        break;
    case TOPIC_LINKS:
        RemoveLink(id);
        break;
    case TOPIC_CODEWORDS:
        m_stripes->ClearNameCache();
        break;
    default:
        break;
    }
}

void CDocumentBrowserWnd::OnObjectsRemoved(int topic, const QList<int> &ids)
{
    if (m_marksBeforeWriteBack)
        return;
    if (topic != TOPIC_CODINGS) {
        CPaneWnd::OnObjectsRemoved(topic, ids);
        return;
    }
    bool removed = false;
    for (int id : ids)
        removed = RemoveCoding(id, false) || removed;
    if (removed)
        UpdateLayout();
}

bool CDocumentBrowserWnd::ChangeMarkFromRow(int topic, int id, bool relayout, int hint)
{
    RowCursor row;
    if (topic == TOPIC_LINKS) {
        LinkRow link;
        return m_marks.FindLink(id) >= 0 && ReadRow(TOPIC_LINKS, id, row, false) &&
               link.ReadFrom(row) && ChangeLink(link, relayout);
    }
    if (topic == TOPIC_CODINGS) {
        CodingRow coding;
        const int at = m_marks.FindCoding(id, hint);
        if (at < 0 || !ReadRow(TOPIC_CODINGS, id, row, false) || !coding.ReadFrom(row))
            return false;
        m_stripes->ClearNameCache();
        return ChangeCoding(coding, relayout, at);
    }
    MemoRow memo;
    return m_marks.FindMemo(id) >= 0 && ReadRow(TOPIC_MEMOS, id, row, false) &&
           memo.ReadFrom(row) && ChangeMemo(memo, relayout);
}

void CDocumentBrowserWnd::OnObjectsChanged(int topic, const QList<int> &ids)
{
    if (m_marksBeforeWriteBack)
        return;
    if ((topic != TOPIC_CODINGS && topic != TOPIC_MEMOS && topic != TOPIC_LINKS) || m_writingBack) {
        CPaneWnd::OnObjectsChanged(topic, ids);
        return;
    }
    // One layout for the whole batch (once per mark, the write-back of an edit
    // that moved every coding after it took minutes). Changes in place leave
    // the other marks where they are, so each is found where it stood.
    QHash<int, int> places;
    if (topic == TOPIC_CODINGS)
        for (int i = 0; i < m_marks.codings.size(); ++i)
            places.insert(m_marks.codings[i].row.id, i);
    bool changed = false;
    for (int id : ids)
        changed = ChangeMarkFromRow(topic, id, false, places.value(id, -1)) || changed;
    if (!changed)
        return;
    if (topic == TOPIC_MEMOS) {
        RelayoutMemos();
        return;
    }
    UpdateExtraSelections();
    if (topic == TOPIC_CODINGS)
        RelayoutCodings();
}

void CDocumentBrowserWnd::OnObjectChanged(int topic, int id)
{
    if (m_marksBeforeWriteBack)
        return;
    switch (topic) {
    case TOPIC_CODINGS:
        if (ChangeMarkFromRow(topic, id, !m_writingBack) && m_writingBack)
            m_layoutAfterWriteBack = true;
        break;
    case TOPIC_MEMOS:
        ChangeMarkFromRow(topic, id, !m_writingBack);
        break;
    case TOPIC_LINKS:
        ChangeMarkFromRow(topic, id, true);
        break;
    case TOPIC_CODEWORDS: {
        // A code's name, colour or marker changed: its codings follow.
        bool any = false;
        for (CodingMark &m : m_marks.codings) {
            if (m.row.codeId == id) {
                AskCodeLook(m);
                any = true;
            }
        }
        m_stripes->ClearNameCache();
        if (any) {
            UpdateExtraSelections();
            ScheduleRelayout();
        }
        break;
    }
    default:
        break;
    }
}

int CDocumentBrowserWnd::OnDragOver(unsigned type, unsigned id, int x, int y)
{
    DropRequest drop;
    drop.SetSender(this, ControlId(this));
    drop.x = x;
    drop.y = y;
    drop.mode = 0;
    drop.draggedTopic = int(type);
    drop.draggedId = int(id);
    drop.targetTopic = 15;
    drop.targetId = 0;
    SendNotify(drop);
    return drop.Effect();
}

bool CDocumentBrowserWnd::OnDrop(unsigned type, unsigned id, int x, int y)
{
    DropRequest drop;
    drop.SetSender(this, ControlId(this));
    drop.x = x;
    drop.y = y;
    drop.mode = 1;
    drop.draggedTopic = int(type);
    drop.draggedId = int(id);
    drop.targetTopic = 15;
    SendNotify(drop);
    return drop.answered && drop.effect != 0;
}

bool CDocumentBrowserWnd::OpenObject(int topic, int id)
{
    if (m_marksBeforeWriteBack)
        return false;
    if (topic != TOPIC_TEXTS || id == m_openTextId)
        return false;
    // The frame writes an edited text back before it opens another; by now
    // the document names the new text as the open one, so nothing could be
    // written to the right row any more.
    if (m_editMode) {
        m_editMode = false;
        m_editor->SetTextReadOnly(true);
    }
    m_stripes->ResetHover();
    ObjectInfoRequest info;
    info.SetSender(this, ControlId(this));
    info.topic = TOPIC_TEXTS;
    info.id = id;
    info.bits = OIR_FULL_NAME | OIR_RTF;
    SendNotify(info);
    if (!info.answered)
        return false;
    // Full name and rich text come in one answer only for rows read without
    // blobs; ask for the name on its own when it did not come.
    if (info.name.isEmpty()) {
        ObjectInfoRequest name;
        name.SetSender(this, ControlId(this));
        name.topic = TOPIC_TEXTS;
        name.id = id;
        name.bits = OIR_FULL_NAME;
        SendNotify(name);
        info.name = name.name;
    }
    Clear(false, info.richText.isEmpty());
    if (!info.richText.isEmpty()) {
        m_applyingFormat = true;
        m_editor->StreamInRtf(&info.richText, false);
        m_applyingFormat = false;
        info.richText = QByteArray();
        m_editor->SetBackgroundColor(0xFFFFFF);
    }
    m_editor->document()->clearUndoRedoStacks();
    RebuildParagraphTable();
    // The codings come with the opening; once it is done, new ones do not
    // widen the stripe column and the text keeps its place.
    m_stripeFitOpen = true;
    QTimer::singleShot(0, this, [this] {
        // The fit comes once the text is laid out whole: a long one is, step
        // by step, after this; one shown far down as it opened (a coding
        // near its end) already is, and is fitted by the relayout asked for
        // here.
        m_stripeFitOpen = false;
        m_stripeFitWaiting = true;
        ScheduleRelayout(true);
    });
    UpdateLayout();
    m_openTextId = id;
    setWindowTitle(info.name);
    UpdateViewCaption(this);
    m_editor->SetSel(0, 0);
    return true;
}

void CDocumentBrowserWnd::Clear(bool redraw, bool clearText)
{
    if (clearText) {
        m_applyingFormat = true;
        m_editor->StreamInRtf(nullptr, false);
        m_applyingFormat = false;
        m_editor->document()->clearUndoRedoStacks();
    }
    m_stripes->ResetHover();
    m_stripes->ClearNameCache();
    m_marks.Clear();
    m_history.Clear();
    m_stripeFitWaiting = false;
    m_stripeWidth = std::max(m_stripeWidth, MIN_COLUMN_WIDTH);
    m_memoWidth = MIN_COLUMN_WIDTH;
    m_paragraphWidth = MIN_COLUMN_WIDTH;
    m_paragraphColumn->m_geoLinks.clear();
    UpdateExtraSelections();
    LayoutChildren();
    if (redraw)
        update();
    setWindowTitle(QString());
    m_openTextId = 0;
    UpdateViewCaption(this);
}

bool CDocumentBrowserWnd::ClearText()
{
    if (m_editMode)
        emit LeaveEditModeRequested();
    Clear(true, true);
    return true;
}

// ---------------------------------------------------------------------------
// Marks

bool CDocumentBrowserWnd::AddCoding(const CodingRow &row, bool relayout)
{
    CodingMark mark(row);
    AskCodeLook(mark);
    const int index = m_marks.InsertCoding(mark);
    FilterCoding(index);
    if (relayout)
        RelayoutCodings();
    return true;
}

bool CDocumentBrowserWnd::ChangeCoding(const CodingRow &row, bool relayout, int hint)
{
    const int index = m_marks.FindCoding(row.id, hint);
    if (index < 0)
        return false;
    m_stripes->ResetHover();
    CodingMark mark(row);
    const CodingMark &old = m_marks.codings[index];
    if (old.flags & MARK_CHANGED) {
        // An edit moved the coding and is not written back yet: its tracked
        // range and flags stay, or the write-back would store the old range.
        mark.row.startChar = old.row.startChar;
        mark.row.finishChar = old.row.finishChar;
        mark.row.startPara = old.row.startPara;
        mark.row.finishPara = old.row.finishPara;
        mark.flags = old.flags & ~MARK_HIGHLIGHTED;
    }
    if (old.row.startChar != mark.row.startChar || old.row.finishChar != mark.row.finishChar)
        m_history.Forget(MARK_CODING, row.id);
    AskCodeLook(mark);
    int at = index;
    if (old.row.startChar == mark.row.startChar) {
        // In place: the write-back walk over the array is not disturbed.
        m_marks.codings[index] = mark;
    } else {
        // A changed start keeps the array in StartChar order, which the
        // stripe placement relies on.
        m_marks.codings.remove(index);
        at = m_marks.InsertCoding(mark);
    }
    FilterCoding(at);
    if (relayout) {
        UpdateExtraSelections();
        RelayoutCodings();
    }
    return true;
}

bool CDocumentBrowserWnd::RemoveCoding(int id, bool relayout)
{
    const int index = m_marks.FindCoding(id);
    if (index < 0)
        return false;
    m_stripes->ResetHover();
    const bool highlighted = m_marks.codings[index].highlight != 0;
    m_marks.codings.remove(index);
    if (highlighted)
        UpdateExtraSelections();
    if (relayout)
        UpdateLayout();
    return true;
}

bool CDocumentBrowserWnd::AddMemo(const MemoRow &row, bool relayout)
{
    const bool added = m_marks.InsertMemo(row) >= 0;
    if (relayout)
        RelayoutMemos();
    return added;
}

bool CDocumentBrowserWnd::ChangeMemo(const MemoRow &row, bool relayout)
{
    const int index = m_marks.FindMemo(row.id);
    if (index < 0)
        return false;
    MemoMark &m = m_marks.memos[index];
    const int pendingPos = m.memo.pos;
    const bool pending = (m.flags & MARK_CHANGED) != 0;
    m.memo = row;
    m.line = -1;
    m.y = 0;
    m.level = 0;
    if (pending) {
        // Moved by an edit that is not written back yet: the anchor stays.
        m.memo.pos = pendingPos;
    } else {
        m.flags = 0;
        if (m.memo.pos != pendingPos)
            m_history.Forget(MARK_MEMO, row.id);
    }
    if (relayout)
        RelayoutMemos();
    return true;
}

bool CDocumentBrowserWnd::RemoveMemo(int id, bool relayout)
{
    const int index = m_marks.FindMemo(id);
    if (index < 0)
        return false;
    m_marks.memos.remove(index);
    if (relayout)
        RelayoutMemos();
    return true;
}

bool CDocumentBrowserWnd::AddLink(const LinkRow &row)
{
    m_marks.links.append(LinkMark(row));
    return true;
}

bool CDocumentBrowserWnd::ChangeLink(const LinkRow &row, bool redraw)
{
    const int index = m_marks.FindLink(row.id);
    if (index < 0)
        return false;
    LinkMark &mark = m_marks.links[index];
    if (mark.flags & MARK_CHANGED) {
        // Moved by an edit that is not written back yet (the first anchor
        // of a pair learning its partner): the tracked range stays.
        LinkRow changed = row;
        changed.startChar = mark.row.startChar;
        changed.finishChar = mark.row.finishChar;
        mark.row = changed;
    } else {
        if (mark.row.startChar != row.startChar || mark.row.finishChar != row.finishChar)
            m_history.Forget(MARK_LINK, row.id);
        mark = LinkMark(row);
    }
    if (redraw)
        UpdateExtraSelections();
    return true;
}

bool CDocumentBrowserWnd::RemoveLink(int id)
{
    const int index = m_marks.FindLink(id);
    if (index < 0)
        return false;
    m_marks.links.remove(index);
    UpdateExtraSelections();
    return true;
}

void CDocumentBrowserWnd::UpdateExtraSelections()
{
    // Marker-code backgrounds and the link look are drawn over the text, not
    // stored in it: they never reach the saved rich text or the undo stack.
    // The editor lays a long text out as far as the ranges handed to it, so
    // only their visible part is handed over, again after each scroll.
    QList<QTextEdit::ExtraSelection> selections;
    QTextDocument *doc = m_editor->document();
    const int from = m_editor->LineIndex(m_editor->FirstVisibleLine());
    const int to = std::min(m_editor->TextLength(), m_editor->VisibleEnd());
    auto add = [&](int start, int finish, const QTextCharFormat &format) {
        start = std::clamp(start, from, to);
        finish = std::clamp(finish, from, to);
        if (start >= finish)
            return;
        QTextEdit::ExtraSelection s;
        s.cursor = QTextCursor(doc);
        s.cursor.setPosition(start);
        s.cursor.setPosition(finish, QTextCursor::KeepAnchor);
        s.format = format;
        selections.append(s);
    };
    for (const CodingMark &m : std::as_const(m_marks.codings)) {
        if (m.row.startChar >= to)
            break; // in start order: the rest lie below the client area
        if (!m.IsLive() || !(m.highlight & 0x78))
            continue;
        QTextCharFormat format;
        format.setBackground(ToColor(MarkerBackColor(m.highlight)));
        add(m.row.startChar, m.row.finishChar, format);
    }
    QTextCharFormat link;
    link.setForeground(QColor(0, 0, 0xFF));
    link.setFontUnderline(true);
    for (const LinkMark &l : std::as_const(m_marks.links)) {
        if (l.IsLive())
            add(l.row.startChar, l.row.finishChar, link);
    }
    m_editor->setExtraSelections(selections);
}

void CDocumentBrowserWnd::ApplyLinkFormat()
{
    UpdateExtraSelections();
}

// ---------------------------------------------------------------------------
// Layout

void CDocumentBrowserWnd::RelayoutCodings()
{
    ++m_relayoutCount;
    m_marks.LayOutShown(*m_editor, m_editor->VisibleEnd());
    m_marks.UpdateCodingLines(*m_editor);
    const int columns = m_marks.AssignStripeColumns();
    m_requiredStripeWidth = m_stripes->ComputeColumns(columns);
    m_marks.PlaceStripes(*m_editor);
    m_marks.UpdateCodingParagraphs();
    m_stripes->update();
    // A label that has no room (a new code's) widens the column at once.
    if (LabelsWantRoom())
        ScheduleRelayout(true);
}

bool CDocumentBrowserWnd::LabelsWantRoom() const
{
    return CanFitStripeWidth() && FittedStripeWidth() > m_stripeWidth;
}

void CDocumentBrowserWnd::RelayoutMemos(bool mayNarrow)
{
    const int largest = m_marks.AssignMemoSlots(*m_editor);
    int width = largest < 0 ? MIN_COLUMN_WIDTH
                            : std::max(MIN_COLUMN_WIDTH, m_memoColumn->WidthForLevels(largest));
    if (!mayNarrow)
        width = std::max(width, m_memoWidth);
    if (width != m_memoWidth) {
        m_memoWidth = width;
        LayoutChildren();
    }
    m_marks.PlaceMemoMarks(*m_editor);
    m_memoColumn->update();
}

void CDocumentBrowserWnd::PlaceAll()
{
    UpdateExtraSelections();
    m_marks.PlaceStripes(*m_editor);
    m_marks.PlaceMemoMarks(*m_editor);
    m_marks.UpdateParagraphPixels(*m_editor);
    m_stripes->update();
    m_memoColumn->update();
    m_paragraphColumn->update();
}

void CDocumentBrowserWnd::UpdateLayout()
{
    Relayout(true);
}

void CDocumentBrowserWnd::Relayout(bool memosMayNarrow)
{
    m_relayoutPending = false;
    m_relayoutNarrows = false;
    if (!m_printing)
        LayoutChildren();
    const bool fitPending = m_stripeFitOpen || m_stripeFitWaiting;
    if (fitPending && CanFitStripeWidth())
        m_editor->LayOutThrough(FIT_LAYOUT_CHARS);
    RelayoutMemos(memosMayNarrow);
    FilterCodings();
    ++m_relayoutCount;
    m_marks.LayOutShown(*m_editor, m_editor->VisibleEnd());
    m_marks.UpdateCodingLines(*m_editor);
    const int columns = m_marks.AssignStripeColumns();
    m_requiredStripeWidth = m_stripes->ComputeColumns(columns);
    m_marks.PlaceStripes(*m_editor);
    m_marks.UpdateCodingParagraphs();
    UpdateParagraphWidth();
    // Code names need room: a stripe column at its least width, which the
    // user has not dragged, grows as wide as its labels need (up to half the
    // window) instead of cutting them to a few letters. It only grows, so the
    // new wrapping of the text cannot make it swing to and fro: as a text
    // opens, as the browser changes its size, and as soon as a label has no
    // room (a new code's, a renamed one's); a coding whose label fits moves
    // no word. A text opened at start-up opens before the desktop has given
    // the window its size, so the fit follows the size the browser gets.
    // Stripes further down than the layout has come may be counted in more
    // columns than they need, so the fit waits until the text is laid out
    // whole (a long one is, step by step, after it opens or its width
    // changes).
    const bool canFit = CanFitStripeWidth();
    const bool laidOut = m_editor->IsLaidOut();
    const bool fit = fitPending || LabelsWantRoom();
    if (laidOut || !canFit)
        m_stripeFitWaiting = false;
    else if (fit)
        m_stripeFitWaiting = true;
    bool refitted = false;
    if (fit && canFit && laidOut) {
        m_stripeWidthFitted = true;
        // The column widens for the labels and never takes more than half
        // the browser: a browser made narrower gives it back to the text.
        const int fitted = std::min(std::max(m_stripeWidth, FittedStripeWidth()),
                                    MaxFittedStripeWidth());
        refitted = fitted != m_stripeWidth;
        m_stripeWidth = fitted;
    }
    if (!m_printing) {
        // The text wraps anew in its changed column; the line the user sees
        // at the top stays there (a text opened at a place far down keeps
        // showing it).
        const int firstShown = refitted ? m_editor->LineIndex(m_editor->FirstVisibleLine()) : 0;
        LayoutChildren();
        if (firstShown > 0)
            m_editor->ScrollToLine(m_editor->LineFromChar(firstShown));
        UpdateExtraSelections();
    }
    m_marks.UpdateParagraphPixels(*m_editor);
    if (!m_printing) {
        m_stripes->update();
        m_memoColumn->update();
        m_paragraphColumn->update();
        update();
    }
    if (refitted)
        ScheduleRelayout(); // the text wraps anew in its changed column
}

void CDocumentBrowserWnd::ScheduleRelayout(bool layoutProgressed)
{
    if (!layoutProgressed)
        m_relayoutNarrows = true;
    if (m_relayoutPending)
        return;
    m_relayoutPending = true;
    QTimer::singleShot(0, this, [this] {
        if (m_relayoutPending)
            Relayout(m_relayoutNarrows);
    });
}

void CDocumentBrowserWnd::RebuildParagraphTable()
{
    QVector<int> bounds;
    GetParagraphBounds(&Core(), bounds);
    m_marks.paragraphs = bounds;
    m_paragraphsStale = false;
}

void CDocumentBrowserWnd::UpdateParagraphWidth()
{
    const int width =
        std::max(MIN_COLUMN_WIDTH,
                 m_paragraphColumn->MeasureNumberWidth(std::max(1, m_marks.GetParagraphCount())));
    if (width != m_paragraphWidth)
        m_paragraphWidth = width;
}

bool CDocumentBrowserWnd::IsColumnBefore(int a, int b) const
{
    int pa = 0, pb = 0;
    for (int i = 0; i < 2; ++i) {
        if (m_headerOrder[i] == a)
            pa = i;
        if (m_headerOrder[i] == b)
            pb = i;
    }
    return pa < pb;
}

int CDocumentBrowserWnd::GetColumnOffset(int column) const
{
    int offset = 0;
    for (int i = 0; i < 2 && m_headerOrder[i] != column; ++i)
        offset += m_header->sectionSize(m_headerOrder[i]);
    return offset;
}

void CDocumentBrowserWnd::LayoutChildren()
{
    const QRect client = rect();
    if (client.width() == 0)
        return;
    const int w = client.width() - 2;
    const int h = client.height() - 2;
    int w0 = m_stripeWidth;
    if (w0 < MIN_COLUMN_WIDTH)
        w0 = MIN_COLUMN_WIDTH;
    else if (w > 161 && w0 > w / 2)
        w0 = w / 2;
    m_stripeWidth = w0;
    const int w1 = w - w0;
    {
        const QSignalBlocker block(m_header);
        const bool stripesFirst = m_headerOrder[0] == 0;
        m_header->resizeSection(0, w0 + (stripesFirst ? 0 : 2));
        m_header->resizeSection(1, w1 + (stripesFirst ? 2 : 0));
    }
    m_header->setGeometry(1, 1, w + 1, HEADER_HEIGHT);
    const int contentHeight = std::max(0, h - HEADER_HEIGHT);
    const int top = HEADER_HEIGHT + 1;
    const bool stripesFirst = IsColumnBefore(0, 1);
    m_stripes->SetAnchoredLeft(!stripesFirst);
    m_stripes->setGeometry(GetColumnOffset(0) + 1, top, w0 - (stripesFirst ? 1 : 0),
                           contentHeight);
    const int x1 = GetColumnOffset(1) + 1;
    const bool geo = m_paragraphColumn->m_geoBarShown;
    const int marker = geo ? m_paragraphColumn->m_markerWidth : 0;
    m_memoColumn->setGeometry(x1, top, m_memoWidth - 1, contentHeight);
    m_paragraphColumn->setGeometry(x1 + m_memoWidth, top, m_paragraphWidth - 1 + marker,
                                   contentHeight);
    m_paragraphColumn->m_numberWidth = m_paragraphWidth - 1;
    const int editorX = x1 + m_memoWidth + m_paragraphWidth + marker;
    const int editorWidth =
        w1 - m_memoWidth - m_paragraphWidth - marker - (stripesFirst ? 0 : 1);
    m_editor->setGeometry(editorX, top, std::max(0, editorWidth), contentHeight);
    m_editor->SetLeftMargin(3);
}

void CDocumentBrowserWnd::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QRect r = rect();
    Draw3dRect(painter, r, palette().color(QPalette::Light), palette().color(QPalette::Button));
    painter.setPen(m_dividerColor);
    const bool stripesFirst = IsColumnBefore(0, 1);
    const int base = stripesFirst ? m_header->sectionSize(0) : 0;
    const int x1 = base + m_memoWidth;
    const int x2 = x1 + m_paragraphWidth +
                   (m_paragraphColumn->m_geoBarShown ? m_paragraphColumn->m_markerWidth : 0);
    const int x3 = m_header->sectionSize(m_headerOrder[0]);
    for (int x : {x1, x2, x3})
        painter.drawLine(x, HEADER_HEIGHT + 1, x, r.bottom() - 1);
}

void CDocumentBrowserWnd::resizeEvent(QResizeEvent *event)
{
    CPaneWnd::resizeEvent(event);
    LayoutChildren();
    if (m_openTextId) {
        if (event->size().width() != event->oldSize().width())
            m_stripeFitWaiting = true;
        ScheduleRelayout();
    }
}

int CDocumentBrowserWnd::StoredStripeWidth() const
{
    // A width fitted to the labels of one text is no choice of the user's:
    // kept, it would stop the next start from fitting the column again.
    return m_stripeWidthFitted && !m_stripeWidthDragged ? MIN_COLUMN_WIDTH : m_stripeWidth;
}

bool CDocumentBrowserWnd::CanFitStripeWidth() const
{
    return !m_printing && !m_stripeWidthDragged && m_stripes->m_showCodeNames &&
           (m_stripeWidthFitted || m_stripeWidth <= MIN_COLUMN_WIDTH);
}

int CDocumentBrowserWnd::FittedStripeWidth() const
{
    // Left of the text the stripes window is a pixel narrower than its
    // column (the divider runs beside it); right of the text its labels start
    // a pixel further out than the stripes' own measure counts. One more
    // pixel keeps the last letter in either order.
    return std::min(m_requiredStripeWidth + 1, MaxFittedStripeWidth());
}

int CDocumentBrowserWnd::MaxFittedStripeWidth() const
{
    return std::max(MIN_COLUMN_WIDTH, (width() - 2) / 2);
}

void CDocumentBrowserWnd::focusInEvent(QFocusEvent *)
{
    m_editor->setFocus();
}

void CDocumentBrowserWnd::OnEditorScrolled()
{
    PlaceAll();
}

void CDocumentBrowserWnd::SwapHeaderColumns()
{
    std::swap(m_headerOrder[0], m_headerOrder[1]);
    m_header->SetOrder(m_headerOrder);
    LayoutChildren();
    PlaceAll();
    update();
}

void CDocumentBrowserWnd::OnHeaderMoved()
{
    int order[2];
    m_header->GetOrder(order);
    m_headerOrder[0] = order[0];
    m_headerOrder[1] = order[1];
    LayoutChildren();
    PlaceAll();
    update();
}

void CDocumentBrowserWnd::OnHeaderResized(int section, int, int newSize)
{
    m_stripeWidthDragged = true;
    const int w = width() - 2;
    const int old = m_stripeWidth;
    if (section == 0) {
        int s = newSize;
        if (s <= 22)
            s = MIN_COLUMN_WIDTH;
        if (w > 161)
            s = std::min(s, w / 2);
        m_stripeWidth = s;
    } else {
        int textWidth = std::max(newSize, w / 2);
        int s = w - textWidth - 2;
        if (s <= 22)
            s = MIN_COLUMN_WIDTH;
        m_stripeWidth = s;
    }
    if (m_stripeWidth != old)
        QTimer::singleShot(0, this, [this] { UpdateLayout(); });
}

void CDocumentBrowserWnd::OnHeaderDoubleClicked(int)
{
    const int fitted = FittedStripeWidth();
    if (m_stripeWidth == fitted)
        return;
    m_stripeWidth = fitted;
    UpdateLayout();
}

// ---------------------------------------------------------------------------
// Edit tracking

QString CDocumentBrowserWnd::RawText(int position, int length) const
{
    QTextCursor cursor(m_editor->document());
    const int size = m_editor->document()->characterCount() - 1;
    position = std::clamp(position, 0, size);
    cursor.setPosition(position);
    cursor.setPosition(std::clamp(position + length, 0, size), QTextCursor::KeepAnchor);
    return cursor.selectedText();
}

void CDocumentBrowserWnd::OnUndoStepAdded()
{
    if (m_editMode && !m_undoing)
        m_history.BeginStep();
}

void CDocumentBrowserWnd::OnContentsChange(int position, int removed, int added)
{
    m_editor->InvalidateLines();
    m_paragraphsStale = true;
    if (m_applyingFormat)
        return;
    if (!m_editMode) {
        ScheduleRelayout();
        return;
    }
    const int newLength = m_editor->TextLength();
    // Qt reports the change over whole fragments (and an edit block as one
    // change over everything it touched); the previous text tells what
    // really changed.
    const int size = int(m_prevText.size());
    position = std::clamp(position, 0, size);
    removed = std::clamp(removed, 0, size - position);
    // The reported range can run over the final paragraph mark, which is
    // not part of the text.
    const QString newPart = RawText(position, added);
    const QString oldPart = m_prevText.mid(position, removed);
    QString expectedAfterMove;
    const PendingMove move = std::exchange(m_pendingMove, PendingMove());
    // Whether a character stands right after a paragraph mark: text put
    // there belongs to the next paragraph, not to a coding ending before it.
    const auto afterBreak = [this](int at) {
        return at > 0 && at <= m_prevText.size() && m_prevText.at(at - 1) == QChar::ParagraphSeparator;
    };
    const bool moveBackAfterBreak = move.length > 0 && afterBreak(move.from);
    if (move.length > 0 && !m_undoing) {
        expectedAfterMove = m_prevText;
        const QString moved = expectedAfterMove.mid(move.from, move.length);
        expectedAfterMove.remove(move.from, move.length);
        expectedAfterMove.insert(move.to, moved);
    }
    m_prevText.replace(position, removed, newPart);
    if (m_prevText.size() != newLength)
        m_prevText = RawText(0, newLength); // out of step: start again from the text
    const bool paragraphsChanged = oldPart.size() != newPart.size() ||
                                   oldPart.contains(QChar::ParagraphSeparator) ||
                                   newPart.contains(QChar::ParagraphSeparator);
    if (paragraphsChanged)
        RebuildParagraphTable();
    if (m_undoing) {
        // Undo and redo move the marks by the steps they belong to.
        ScheduleRelayout();
        return;
    }

    EditOutcome outcome;
    if (!expectedAfterMove.isNull() && expectedAfterMove == m_prevText) {
        // Text dragged to another place: its marks go with it.
        outcome = m_history.Record(m_marks, {TextChange::MOVE, move.from, move.length, move.to, 0,
                                             afterBreak(move.to), moveBackAfterBreak});
    } else {
        const qsizetype common = std::min(oldPart.size(), newPart.size());
        qsizetype prefix = 0;
        while (prefix < common && oldPart[prefix] == newPart[prefix])
            ++prefix;
        qsizetype suffix = 0;
        while (suffix < common - prefix &&
               oldPart[oldPart.size() - 1 - suffix] == newPart[newPart.size() - 1 - suffix])
            ++suffix;
        const int o = position + int(prefix);
        const int r = int(oldPart.size() - prefix - suffix);
        const int a = int(newPart.size() - prefix - suffix);
        // What stands before o is the same before and after the change.
        const bool breakBefore = afterBreak(o);
        if (r == a) {
            // Replaced in place by as many characters, or only formatted.
            const int length = r > 0 ? r : int(common);
            if (length > 0)
                outcome = m_history.Record(m_marks, {TextChange::OVERWRITE, r > 0 ? o : position,
                                                     length, 0});
        } else if (r > 0 && a > 0) {
            outcome = m_history.Record(
                m_marks, {TextChange::REPLACE, o, r, 0, a, breakBefore, breakBefore});
        } else if (r > 0) {
            outcome = m_history.Record(
                m_marks, {TextChange::REMOVE, o, r, 0, 0, breakBefore, breakBefore});
        } else {
            outcome = m_history.Record(
                m_marks, {TextChange::INSERT, o, a, 0, 0, breakBefore, breakBefore});
        }
    }
    AfterMarksMoved(outcome);
    ScheduleRelayout();
}

void CDocumentBrowserWnd::AfterMarksMoved(const EditOutcome &outcome)
{
    if (outcome.reordered)
        m_stripes->ResetHover();
    // The marker and link look follows in the relayout that comes after
    // every edit.
    if (outcome.links)
        m_marks.SaveLinkPositions();
}

void CDocumentBrowserWnd::Undo()
{
    if (!m_editMode || !m_editor->document()->isUndoAvailable())
        return;
    m_undoing = true;
    m_editor->undo();
    m_undoing = false;
    AfterMarksMoved(m_history.Undo(m_marks));
    RebuildParagraphTable();
    UpdateLayout();
}

void CDocumentBrowserWnd::Redo()
{
    if (!m_editMode || !m_editor->document()->isRedoAvailable())
        return;
    m_undoing = true;
    m_editor->redo();
    m_undoing = false;
    AfterMarksMoved(m_history.Redo(m_marks));
    RebuildParagraphTable();
    UpdateLayout();
}

void CDocumentBrowserWnd::UndoAll()
{
    m_editor->setUpdatesEnabled(false);
    QTextDocument *doc = m_editor->document();
    while (m_editMode && doc->isUndoAvailable()) {
        const int before = doc->availableUndoSteps();
        Undo();
        if (doc->availableUndoSteps() >= before)
            break;
    }
    m_editor->setUpdatesEnabled(true);
    UpdateLayout();
}

void CDocumentBrowserWnd::SetEditMode(bool on)
{
    if (on == m_editMode)
        return;
    m_editor->SetTextReadOnly(!on);
    m_editor->document()->clearUndoRedoStacks();
    m_history.Clear();
    m_pendingMove = PendingMove();
    m_editMode = on;
    if (on) {
        // From here on the project lacks what changes.
        m_editor->document()->setModified(false);
        m_prevText = RawText(0, m_editor->TextLength());
        m_editor->setFocus();
        return;
    }
    m_prevText.clear();
    // Paragraphs of every coding, the hidden ones too, for the text as stored.
    if (m_paragraphsStale)
        RebuildParagraphTable();
    m_marks.UpdateCodingParagraphs(true);
    UpdateLayout();
}

// ---------------------------------------------------------------------------
// Write-back

QByteArray CDocumentBrowserWnd::StreamOutEditedRtf()
{
    QByteArray rtf;
    m_editor->StreamOutRtf(rtf, false, true);
    return rtf;
}

int CDocumentBrowserWnd::GetEditedTextLength() const
{
    return m_editor->TextLength();
}

QByteArray CDocumentBrowserWnd::GetRangeRtf(int start, int end) const
{
    const int length = m_editor->TextLength();
    start = std::clamp(start, 0, length);
    end = std::clamp(end, start, length);
    return CRtfWriter::Write(m_editor->document(), start, end, true);
}

int CDocumentBrowserWnd::EditedCodingRange(int codingId, int &start, int &finish) const
{
    const int at = m_editMode ? m_marks.FindCoding(codingId) : -1;
    if (at < 0)
        return 0;
    const CodingMark &mark = m_marks.codings[at];
    if (!mark.IsLive())
        return -1;
    start = mark.row.startChar;
    finish = mark.row.finishChar;
    return 1;
}

void CDocumentBrowserWnd::TakeStoredCodingRange(int codingId)
{
    RowCursor row;
    CodingRow coding;
    const int index = m_marks.FindCoding(codingId);
    if (index < 0 || !ReadRow(TOPIC_CODINGS, codingId, row, false) || !coding.ReadFrom(row))
        return;
    // Taken as stored, not kept from the edits; flagged so that the end of
    // editing writes it with the other moved marks.
    m_marks.codings[index].flags &= ~MARK_CHANGED;
    ChangeCoding(coding, true);
    const int at = m_marks.FindCoding(codingId);
    if (at >= 0)
        m_marks.codings[at].flags |= MARK_CHANGED;
}

void CDocumentBrowserWnd::FollowKeptCodings(const QList<KeptCodingPlace> &kept)
{
    if (m_editMode)
        m_marks.SetKept(kept);
}

void CDocumentBrowserWnd::FollowKeptCoding(int action, int codingId)
{
    if (!m_editMode)
        return;
    const int at = m_marks.KeepCoding(action, codingId);
    // Where the coding's steps put it back, they put back what was kept.
    if (at >= 0)
        m_history.Rename(MARK_CODING, codingId, MARK_KEPT, at);
}

QList<KeptCodingPlace> CDocumentBrowserWnd::TakeMovedKeptCodings()
{
    if (m_paragraphsStale)
        RebuildParagraphTable();
    QList<KeptCodingPlace> moved = m_marks.TakeMovedKept();
    for (KeptCodingPlace &place : moved) {
        if (!place.newWords)
            continue;
        place.text = GetRangeRtf(place.startChar, place.finishChar);
        place.preview = GetTextRange(place.startChar, place.finishChar, 63);
    }
    return moved;
}

void CDocumentBrowserWnd::BeginWriteBack()
{
    m_marksBeforeWriteBack = m_marks;
}

bool CDocumentBrowserWnd::HasUnstoredEdits() const
{
    return m_editMode && (m_editor->document()->isModified() || m_marks.HasChanges());
}

void CDocumentBrowserWnd::EndWriteBack(bool stored, bool editingGoesOn)
{
    if (!m_marksBeforeWriteBack)
        return;
    if (stored)
        m_editor->document()->setModified(false);
    if (!stored || editingGoesOn)
        m_marks = std::move(*m_marksBeforeWriteBack);
    if (stored && editingGoesOn)
        m_marks.MarkStored();
    m_marksBeforeWriteBack.reset();
    // A walk the refusal cut short.
    m_writingBack = false;
    if (!stored)
        UpdateLayout();
}

bool CDocumentBrowserWnd::NextChangedCoding(CodingRow &coding, bool &deleted, bool reset)
{
    if (reset) {
        m_writingBack = true;
        m_layoutAfterWriteBack = false;
        // Typing kept the table current: a long text is not walked again.
        if (m_paragraphsStale)
            RebuildParagraphTable();
        m_marks.UpdateCodingParagraphs(true);
    }
    if (!m_marks.NextChangedCoding(reset, coding, deleted)) {
        m_writingBack = false;
        if (m_layoutAfterWriteBack)
            ScheduleRelayout();
        return false;
    }
    if (!deleted) {
        coding.text = GetRangeRtf(coding.startChar, coding.finishChar);
        coding.preview = GetTextRange(coding.startChar, coding.finishChar, 63);
    }
    return true;
}

bool CDocumentBrowserWnd::NextChangedMemo(int &memoId, int &position, bool &deleted, bool reset)
{
    MemoRow row;
    if (!m_marks.NextChangedMemo(reset, row, deleted))
        return false;
    memoId = row.id;
    position = row.pos;
    return true;
}

bool CDocumentBrowserWnd::NextChangedLink(LinkRow &link, bool &deleted, bool reset)
{
    if (!m_marks.NextChangedLink(reset, link, deleted))
        return false;
    if (!deleted)
        link.text = GetRangeRtf(link.startChar, link.finishChar);
    return true;
}

// ---------------------------------------------------------------------------
// Queries

bool CDocumentBrowserWnd::GetSelection(int &start, int &end) const
{
    const QTextCursor c = m_editor->textCursor();
    start = c.selectionStart();
    end = c.selectionEnd();
    return start != end;
}

QString CDocumentBrowserWnd::GetTextRange(int start, int end, int limit) const
{
    return GetPlainTextExcerpt(&Core(), start, end, limit);
}

QByteArray CDocumentBrowserWnd::GetTextRtf() const
{
    return CRtfWriter::Write(m_editor->document(), 0, -1, true);
}

QByteArray CDocumentBrowserWnd::GetSelectionRtf() const
{
    int s = 0, e = 0;
    GetSelection(s, e);
    return GetRangeRtf(s, e);
}

QString CDocumentBrowserWnd::GetOpenTextName()
{
    if (!m_openTextId)
        return QString();
    ObjectInfoRequest info;
    info.SetSender(this, ControlId(this));
    info.topic = TOPIC_TEXTS;
    info.id = m_openTextId;
    info.bits = OIR_FULL_NAME;
    SendNotify(info);
    return info.name;
}

QString CDocumentBrowserWnd::GetCodingLabel(int index)
{
    if (index < 0 || index >= m_marks.codings.size())
        return QString();
    ObjectInfoRequest info;
    info.SetSender(this, ControlId(this));
    info.topic = TOPIC_CODINGS;
    info.id = m_marks.codings[index].row.id;
    info.bits = OIR_NAME;
    SendNotify(info);
    return info.name;
}

bool CDocumentBrowserWnd::SelectParagraph(int n, bool toTop)
{
    if (n <= 0 || n > m_marks.GetParagraphCount())
        return false;
    m_editor->SetSel(m_marks.paragraphs[2 * n - 2], m_marks.paragraphs[2 * n - 1]);
    const int line = m_editor->LineFromChar(m_marks.paragraphs[2 * n - 2]);
    if (toTop && line != m_editor->FirstVisibleLine())
        m_editor->ScrollToLine(line);
    else
        PlaceAll();
    m_editor->setFocus();
    return true;
}

void CDocumentBrowserWnd::ExtendSelectionToParagraph(int n)
{
    const int count = m_marks.GetParagraphCount();
    if (n <= 0 || n > count)
        return;
    int s = 0, e = 0;
    GetSelection(s, e);
    const int start = m_marks.paragraphs[2 * n - 2];
    if (start < s)
        m_editor->SetSel(start, e);
    else
        m_editor->SetSel(s, n < count ? m_marks.paragraphs[2 * n] : m_editor->TextLength() - 1);
    m_editor->setFocus();
}

bool CDocumentBrowserWnd::ShowCoding(int codingId)
{
    const int index = m_marks.FindCoding(codingId);
    if (index < 0)
        return false;
    const CodingRow &row = m_marks.codings[index].row;
    ShowRange(row.startChar, row.finishChar);
    return true;
}

void CDocumentBrowserWnd::ShowRange(int p, int q)
{
    if (m_editor->PositionY(p) >= m_editor->ClientHeight() || m_editor->PositionY(p) < 0)
        m_editor->ScrollToLine(m_editor->LineFromChar(p));
    QTextCursor c = m_editor->textCursor();
    const int length = m_editor->TextLength();
    c.setPosition(std::clamp(q, 0, length));
    c.setPosition(std::clamp(p, 0, length), QTextCursor::KeepAnchor);
    m_editor->setTextCursor(c);
}

bool CDocumentBrowserWnd::ShowMemo(int memoId)
{
    const int index = m_marks.FindMemo(memoId);
    if (index < 0)
        return false;
    const int pos = m_marks.memos[index].memo.pos;
    if (m_editor->PositionY(pos) >= m_editor->ClientHeight())
        m_editor->ScrollToLine(std::max(0, m_editor->LineFromChar(pos) - 1));
    m_editor->SetSel(pos, pos);
    return true;
}

int CDocumentBrowserWnd::LineStartAtY(int y) const
{
    if (m_editor->TextLength() == 0)
        return -1;
    const int first = m_editor->FirstVisibleLine();
    const int count = m_editor->LineCount();
    for (int line = first; line < count; ++line) {
        const int top = m_editor->PositionY(m_editor->LineIndex(line));
        const int next = line + 1 < count ? m_editor->PositionY(m_editor->LineIndex(line + 1))
                                          : m_editor->TextBottom();
        if (top > m_editor->ClientHeight())
            break;
        if (top < y && next > y)
            return m_editor->LineIndex(line);
    }
    return -1;
}

void CDocumentBrowserWnd::ScrollLines(int lines)
{
    QScrollBar *bar = m_editor->verticalScrollBar();
    bar->setValue(bar->value() + lines * bar->singleStep());
}

void CDocumentBrowserWnd::MoveMemoTo(int index, int y)
{
    if (index < 0 || index >= m_marks.memos.size())
        return;
    const int pos = LineStartAtY(y);
    if (pos < 0)
        return;
    const int para = m_marks.ParagraphAt(pos, true);
    MemoMark &m = m_marks.memos[index];
    m.memo.pos = pos;
    m.memo.paragraph = para;
    const int id = m.memo.id;
    // Put here by the user: undoing an earlier edit moves it from here.
    m_history.Forget(MARK_MEMO, id);
    // A place among typed words is stored with them, as the edit's own moves
    // are.
    if (m_editMode)
        m.flags |= MARK_CHANGED;
    UpdateLayout();
    if (m_editMode)
        return;
    // Place and paragraph are one write: a refusal of either keeps neither.
    auto *host = FindNotifyReceiver<CBulkWriteHost>(this);
    const std::shared_ptr<void> write = host ? host->BeginBulkWrites(false) : nullptr;
    for (const auto &[field, value] : {std::pair{7, pos}, std::pair{3, para}}) {
        FieldTextRequest request;
        request.SetSender(m_memoColumn, IDC_BROWSER_MEMOS);
        request.topic = TOPIC_MEMOS;
        request.id = id;
        request.fieldId = field;
        request.value = QString::number(value);
        SendNotify(request);
    }
}

// ---------------------------------------------------------------------------
// Text commands

void CDocumentBrowserWnd::ToggleBold()
{
    if (m_editMode)
        m_editor->SetSelCharFormat2(ToggledEffect(m_editor->GetSelCharFormat(), CFM_BOLD, CFE_BOLD));
}

void CDocumentBrowserWnd::ToggleItalic()
{
    if (m_editMode)
        m_editor->SetSelCharFormat2(ToggledEffect(m_editor->GetSelCharFormat(), CFM_ITALIC, CFE_ITALIC));
}

void CDocumentBrowserWnd::ToggleUnderline()
{
    if (m_editMode)
        m_editor->SetSelCharFormat2(ToggledEffect(m_editor->GetSelCharFormat(), CFM_UNDERLINE, CFE_UNDERLINE));
}

void CDocumentBrowserWnd::SetFontSize(int points)
{
    if (!m_editMode)
        return;
    RichCharFormat set;
    set.mask = CFM_SIZE;
    set.height = points * 20;
    m_editor->SetSelCharFormat2(set);
}

void CDocumentBrowserWnd::SetFontName(const QString &face)
{
    if (!m_editMode)
        return;
    RichCharFormat set;
    set.mask = CFM_FACE;
    set.faceName = face;
    m_editor->SetSelCharFormat2(set);
}

void CDocumentBrowserWnd::SetTextColor(const RichCharFormat &format, bool grey)
{
    m_editor->SetSelCharFormat2(format);
    m_editor->SetBackgroundColor(grey ? 0xC8C8C8 : 0xFFFFFF);
}

RichCharFormat CDocumentBrowserWnd::GetSelectionCharFormat() const
{
    return m_editor->GetSelCharFormat();
}

void CDocumentBrowserWnd::SetParagraphAlignment(Qt::Alignment alignment)
{
    QTextCursor cursor = m_editor->textCursor();
    QTextBlockFormat format;
    format.setAlignment(alignment);
    m_applyingFormat = true;
    cursor.mergeBlockFormat(format);
    m_applyingFormat = false;
    m_editor->InvalidateLines();
    ScheduleRelayout();
}

Qt::Alignment CDocumentBrowserWnd::GetParagraphAlignment() const
{
    return m_editor->textCursor().blockFormat().alignment() & Qt::AlignHorizontal_Mask;
}

void CDocumentBrowserWnd::UpdateHover()
{
    m_stripes->UpdateHover();
}

void CDocumentBrowserWnd::RedrawStripes()
{
    m_stripes->update();
}

void CDocumentBrowserWnd::WrapLines(int n)
{
    const QString text = m_editor->GetTextUnicode();
    m_editor->setUpdatesEnabled(false);
    int counter = 0;
    int lastBlank = -1;
    QTextCursor cursor(m_editor->document());
    cursor.beginEditBlock();
    for (int i = 0; i < text.size(); ++i) {
        if (counter > n && lastBlank >= 0) {
            cursor.setPosition(lastBlank);
            cursor.setPosition(lastBlank + 1, QTextCursor::KeepAnchor);
            cursor.insertText(QString(QChar::ParagraphSeparator));
            i = lastBlank; // continue after the new break
            counter = 0;
            lastBlank = -1;
            continue;
        }
        const QChar c = text[i];
        if (c == u' ') {
            ++counter;
            lastBlank = i;
        } else if (c == u'\r' || c == QChar::ParagraphSeparator || c == u'\n') {
            counter = 0;
            lastBlank = -1;
        } else {
            ++counter;
        }
    }
    if (counter > n && lastBlank >= 0) {
        cursor.setPosition(lastBlank);
        cursor.setPosition(lastBlank + 1, QTextCursor::KeepAnchor);
        cursor.insertText(QString(QChar::ParagraphSeparator));
    }
    cursor.endEditBlock();
    m_editor->SetSel(0, 0);
    m_editor->setUpdatesEnabled(true);
    UpdateLayout();
}

void CDocumentBrowserWnd::ToggleGeoLinksBar()
{
    m_paragraphColumn->m_geoBarShown = !m_paragraphColumn->m_geoBarShown;
    UpdateLayout();
}

bool CDocumentBrowserWnd::IsGeoLinksBarShown() const
{
    return m_paragraphColumn->m_geoBarShown;
}

void CDocumentBrowserWnd::SetGeoLinkPositions(const QVector<int> &positions)
{
    m_paragraphColumn->m_geoLinks = positions;
    m_paragraphColumn->update();
}

// ---------------------------------------------------------------------------
// Export

int CDocumentBrowserWnd::ExportToFile(const QString &path, bool numbered, QString *error)
{
    QByteArray out;
    if (!numbered) {
        out = GetTextRtf();
    } else {
        const QString templatePath = QDir(m_programDir.isEmpty() ? QCoreApplication::applicationDirPath()
                                                                 : m_programDir)
                                         .filePath(QLatin1String(BROWSER_TEMPLATE_FILE));
        QFile file(templatePath);
        if (!QFileInfo(templatePath).isFile() || !file.open(QIODevice::ReadOnly))
            return EXPORT_NO_TEMPLATE;
        NumberedExportTemplate layout;
        if (!layout.Parse(file.read(1024 * 1024)))
            return EXPORT_BAD_TEMPLATE;

        // The rows are built as one paragraph of a scratch text with stand-in
        // characters for the row and cell boundaries, so the writer keeps one
        // font and colour table for every row.
        QTextDocument scratch;
        scratch.setDefaultFont(m_editor->document()->defaultFont());
        QTextCursor out_cursor(&scratch);
        const QTextDocument *doc = m_editor->document();
        auto copy = [&](int s, int e) {
            QTextCursor c(const_cast<QTextDocument *>(doc));
            c.setPosition(s);
            c.setPosition(e, QTextCursor::KeepAnchor);
            out_cursor.insertFragment(c.selection());
        };
        RebuildParagraphTable();
        const int count = m_marks.GetParagraphCount();
        for (int k = 1; k <= count; ++k) {
            const int s = m_marks.paragraphs[2 * k - 2];
            const int f = m_marks.paragraphs[2 * k - 1];
            out_cursor.insertText(QString(QChar(MARK_ROW)) + QString::number(k) + QChar(MARK_CELL));
            // The last paragraph's end is its last character, the others'
            // their paragraph mark.
            const int e = k == count ? std::min(f + 1, m_editor->TextLength()) : f;
            if (e > s)
                copy(s, e);
            out_cursor.insertText(QString(QChar(MARK_ROW_END)));
            if (k < count) {
                const int next = m_marks.paragraphs[2 * k];
                if (next - f != 0 && next - f != 1) {
                    out_cursor.insertText(QString(QChar(MARK_GAP_ROW)) + QChar(MARK_CELL));
                    // The gap between the paragraphs, without their breaks.
                    const QString gap = RawText(f + 1, next - f - 1);
                    out_cursor.insertText(QString(gap).replace(QChar::ParagraphSeparator, u' '));
                    out_cursor.insertText(QString(QChar(MARK_ROW_END)));
                }
            }
        }
        // Paragraph breaks inside a copied range would end the row.
        QByteArray rtf = CRtfWriter::Write(&scratch, 0, -1, true);
        rtf.replace(WrittenMark(MARK_ROW), layout.row + "\\pard\\intbl ");
        rtf.replace(WrittenMark(MARK_GAP_ROW), layout.gap + "\\pard\\intbl ");
        rtf.replace(WrittenMark(MARK_CELL), "\\cell ");
        rtf.replace(WrittenMark(MARK_ROW_END), "\\cell\\row ");
        out = rtf;
    }
    if (!WriteFileReplacing(path, out, error))
        return EXPORT_WRITE_FAILED;
    return EXPORT_OK;
}

// ---------------------------------------------------------------------------
// Links

bool CDocumentBrowserWnd::GetLinkTip(int index, QString &text, QByteArray &rtf)
{
    text.clear();
    rtf.clear();
    if (index < 0 || index >= m_marks.links.size())
        return false;
    const LinkRow &link = m_marks.links[index].row;
    if (link.linkId == 0) {
        text = UiString(STR_LINK_WAITING);
        return false;
    }
    RowCursor cursor;
    LinkRow row;
    if (!ReadRow(TOPIC_LINKS, link.linkId == -1 ? link.id : link.linkId, cursor, true) ||
        !row.ReadFrom(cursor))
        return false;
    if (link.linkId == -1) {
        QString target = QString::fromUtf16(reinterpret_cast<const char16_t *>(row.text.constData()),
                                            row.text.size() / 2);
        const int nul = target.indexOf(QChar(0));
        if (nul >= 0)
            target.truncate(nul);
        const QString path = ResolveLinkedFile(target, QString());
        text = path;
        if (path.right(4).compare(QLatin1String(".kml"), Qt::CaseInsensitive) == 0) {
            // Only a regular file of sane size is read.
            const QFileInfo info(path);
            if (info.isFile() && info.size() <= MAX_KML_TIP_FILE)
                text = ReadKmlPlacemark(path);
        }
        return true;
    }
    ObjectInfoRequest info;
    info.SetSender(this, ControlId(this));
    info.topic = TOPIC_TEXTS;
    info.id = row.textId;
    info.bits = OIR_FULL_NAME;
    SendNotify(info);
    text = info.name + u'\n';
    rtf = row.text;
    return false;
}

void CDocumentBrowserWnd::FollowLink(int index)
{
    int wParam = 0, lParam = 1;
    if (index >= 0 && index < m_marks.links.size()) {
        const LinkRow &link = m_marks.links[index].row;
        if (link.linkId == -1) {
            wParam = link.id;
            lParam = 1;
        } else {
            wParam = link.linkId;
            lParam = 0;
        }
    }
    m_linkTip->Hide();
    // The frame follows it once this event is over.
    QTimer::singleShot(0, this, [this, wParam, lParam] { emit FollowLinkRequested(wParam, lParam); });
}

void CDocumentBrowserWnd::OnEditorMouseMove(const QPoint &pos)
{
    const int p = m_editor->cursorForPosition(pos).position();
    const int index = m_marks.LinkAt(p, p);
    if (index < 0 || !m_marks.links[index].IsLive()) {
        if (m_tipLink != -2)
            m_linkTip->Hide();
        m_tipLink = -2;
        return;
    }
    if (index == m_tipLink)
        return;
    m_tipLink = index;
    QString text;
    QByteArray rtf;
    GetLinkTip(index, text, rtf);
    // The linked passage keeps its formatting in the tip.
    m_linkTip->Arm(QRect(m_editor->viewport()->mapToGlobal(pos - QPoint(5, 5)), QSize(10, 10)),
                   &text, rtf.isEmpty() ? nullptr : &rtf);
}

void CDocumentBrowserWnd::OnEditorMouseRelease(const QPoint &pos, Qt::MouseButton button)
{
    const int p = m_editor->cursorForPosition(pos).position();
    const int index = m_marks.LinkAt(p, p);
    if (index < 0) {
        // A hyperlink of the text itself: the frame opens its address.
        const QString address = m_editor->anchorAt(pos);
        if (button == Qt::LeftButton && !m_editMode && !address.isEmpty() &&
            !m_editor->textCursor().hasSelection()) {
            m_clickedAddress = address;
            QTimer::singleShot(0, this, [this] { emit FollowLinkRequested(0, 0); });
        }
        return;
    }
    if (button == Qt::LeftButton && !m_editMode && !m_editor->textCursor().hasSelection())
        FollowLink(index);
    else if (button == Qt::RightButton && m_marks.links[index].row.linkId != 0) {
        m_linkTip->Hide();
        m_menuLinkId = m_marks.links[index].row.id;
    }
}

void CDocumentBrowserWnd::OnEditorContext(const QPoint &global)
{
    ObjectNotify notify(NTF_RCLICK_OBJECT);
    notify.SetSender(m_editor, IDC_BROWSER_EDITOR);
    notify.topic = 15;
    notify.id = 0;
    notify.x = global.x();
    notify.y = global.y();
    SendNotify(notify);
}

// ---------------------------------------------------------------------------
// Caption commands

void CDocumentBrowserWnd::GetPaneCommands(int *commandIds, int capacity)
{
    const int commands[] = {0, 0, ID_BROWSER_CODINGS_MENU, ID_BROWSER_EXPORT, ID_BROWSER_PRINT,
                            0, 0};
    for (int i = 0; i < capacity && i < 7; ++i)
        commandIds[i] = commands[i];
}

void CDocumentBrowserWnd::OnPaneCommand(int commandId)
{
    if (commandId == ID_BROWSER_CODINGS_MENU) {
        ObjectNotify notify(NTF_RCLICK_OBJECT);
        notify.SetSender(this, ControlId(this));
        notify.topic = TOPIC_CODINGS;
        notify.id = 0;
        const QPoint p(QCursor::pos().x(), m_stripes->mapToGlobal(QPoint(0, 0)).y());
        notify.x = p.x();
        notify.y = p.y();
        SendNotify(notify);
        return;
    }
    if (commandId == ID_BROWSER_EXPORT || commandId == ID_BROWSER_PRINT) {
        emit CommandRequested(commandId);
    }
}
