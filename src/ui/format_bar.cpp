// The format and quick-code bar.

#include "ui/format_bar.h"

#include "data/pane_records.h"
#include "shell/app_globals.h"
#include "ui/flat_combo_box.h"
#include "ui/pane_request_owner.h"

#include <QAction>
#include <QToolButton>

namespace
{
constexpr int FONT_SIZES[] = {8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72};
// Strip positions turned into gaps: the boxes stand in the first.
constexpr int BOX_GAP_POSITION = 1;
constexpr int BOX_GAP_WIDTH = 300;
constexpr int SECOND_GAP_POSITION = 6;
constexpr int SECOND_GAP_WIDTH = 20;

// Buttons of the coding face and of the editing face.
constexpr int CODING_BUTTONS[] = {32905, 32904, 32907, 33126, 33138};
constexpr int EDITING_BUTTONS[] = {32799, 32800, 32802, 32773, 33249, 33250, 33251, 57643};
constexpr int EDIT_MODE_BUTTON = 32906;

// Reads "12pt" as 12, "10.5" as 10 and "-5" as -5; text without leading digits gives 0.
int LeadingNumber(const QString &text)
{
    // The C runtime's way: leading blanks, a sign, the leading digits only.
    const QString t = text.trimmed();
    int i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == QLatin1Char('+') || t[i] == QLatin1Char('-')))
        negative = t[i++] == QLatin1Char('-');
    qint64 value = 0;
    // Stopping once the value reaches INT_MAX keeps the 64-bit product from overflowing however
    // many digits follow; the result is then cut to INT_MAX.
    while (i < t.size() && t[i].isDigit() && value < INT_MAX)
        value = value * 10 + t[i++].digitValue();
    value = qMin<qint64>(value, INT_MAX);
    return int(negative ? -value : value);
}

} // namespace

CFormatBar::CFormatBar(QWidget *parent) : CFlatToolBar(parent) {}

CFormatBar::~CFormatBar() = default;

// Builds the boxes even when the strip fails to load; they are then appended to the bar and the
// result is false. SetEditMode comes last because it needs the three box actions.
bool CFormatBar::Create(CCommandTable *commands)
{
    const bool loaded = LoadToolBar(STRIP_ID, commands);
    if (loaded) {
        MakeGap(SECOND_GAP_POSITION, SECOND_GAP_WIDTH);
        MakeGap(BOX_GAP_POSITION, 1);
    }
    // The boxes take the place of the first gap; the one shown depends on the face.
    QAction *before =
        ButtonCount() > BOX_GAP_POSITION + 1 ? actions().value(BOX_GAP_POSITION + 1) : nullptr;
    auto makeBox = [&](int id, bool editable, int width, QAction **placed) {
        auto *box = new CFlatComboBox(Qt::white, this);
        box->Create(CFlatComboBox::FLAT_TOOLBAR_LOOK, QRect(0, 0, width, 22), this, id);
        // Creates the line edit that setCompleter works on further down, so it has to come first.
        box->setEditable(editable);
        // What is typed is applied, never added to the list.
        box->setInsertPolicy(QComboBox::NoInsert);
        box->setFixedWidth(width);
        *placed = before ? insertWidget(before, box) : addWidget(box);
        return box;
    };
    // All three go in before the same action and so stand in the order of creation. Name and size
    // (237 and 57 pixels) share the place with the quick-code box (291); SetEditMode shows either
    // the pair or the single box.
    m_pFontName = makeBox(IDC_FONT_NAME_BOX, true, 266 - 29, &m_pFontNameAction);
    m_pFontSize = makeBox(IDC_FONT_SIZE_BOX, true, 327 - 270, &m_pFontSizeAction);
    m_pQuickCode = makeBox(IDC_QUICK_CODE_BOX, false, 320 - 29, &m_pQuickCodeAction);
    // A size is taken as typed: "3" is not completed to "36".
    m_pFontSize->setCompleter(nullptr);
    m_pFontName->setFont(g_baseUiFont);
    m_pFontSize->setFont(g_baseUiFont);
    if (g_guiFont)
        m_pQuickCode->setFont(*g_guiFont);
    for (int size : FONT_SIZES)
        m_pFontSize->AddItem(-1, QString::number(size), quint32(size));
    // QComboBox selects the first item added to an empty box; this leaves the size blank instead.
    m_pFontSize->setCurrentIndex(-1);
    m_pFontName->setCurrentIndex(-1);
    SetEditMode(true);
    return loaded;
}

// Answers from what SetEditMode recorded; a command it never touched counts as shown.
bool CFormatBar::IsButtonShown(int command) const
{
    return !m_hidden.value(command, false);
}

void CFormatBar::SetEditMode(bool on)
{
    m_bEditMode = on;
    SetButtonChecked(EDIT_MODE_BUTTON, on);
    auto hide = [this](int command, bool hidden) {
        m_hidden.insert(command, hidden);
        SetButtonHidden(command, hidden);
    };
    for (int command : CODING_BUTTONS)
        hide(command, on);
    for (int command : EDITING_BUTTONS)
        hide(command, !on);
    // The last of the three actions to be set, so it vouches for the other two. A widget on a tool
    // bar is shown and hidden through its action.
    if (m_pQuickCodeAction) {
        m_pQuickCodeAction->setVisible(!on);
        m_pFontNameAction->setVisible(on);
        m_pFontSizeAction->setVisible(on);
        m_pFontName->setEnabled(on);
        m_pFontSize->setEnabled(on);
    }
}

void CFormatBar::FillFontNames(const QStringList &names)
{
    if (!m_pFontName)
        return;
    // The box keeps its names sorted, without regard to case.
    for (const QString &name : names) {
        // Finds the first name that sorts after the new one: "Bell" goes to position 1 between
        // "Arial" and "Courier". Equal names are kept, the newer one behind, so a second call with
        // the same names lists them twice.
        int pos = 0;
        while (pos < m_pFontName->count() &&
               QString::compare(m_pFontName->GetItemText(pos), name, Qt::CaseInsensitive) <= 0)
            ++pos;
        m_pFontName->AddItem(pos, name, 0);
    }
    m_pFontName->setCurrentIndex(-1);
}

QString CFormatBar::GetFontName() const
{
    return m_pFontName ? m_pFontName->GetCurrentText() : QString();
}

// Gives 0 when the box is missing, empty or holds no number.
int CFormatBar::GetFontSize() const
{
    return m_pFontSize ? LeadingNumber(m_pFontSize->GetCurrentText()) : 0;
}

void CFormatBar::UpdateGuiFont()
{
    if (m_pQuickCode && g_guiFont) {
        m_pQuickCode->setFont(*g_guiFont);
        m_pQuickCode->update();
    }
}

QString CFormatBar::CodeText(int codeId)
{
    ObjectInfoRequest request;
    request.SetSender(this, 0);
    request.id = codeId;
    request.topic = 8;
    request.bits = OIR_FULL_NAME;
    request.read = true;
    SendPaneRequest(this, request);
    // The answer is read as soon as the call returns, so it has to be filled in during the call; a
    // request nobody answers shows as question marks.
    return request.answered ? request.name : QStringLiteral("???");
}

// m_positions maps a code to its index in the box. Inserting or removing an entry shifts the ones
// behind it, so the map is rebuilt after such a change.
void CFormatBar::RebuildPositions()
{
    m_positions.clear();
    for (int i = 0; i < m_pQuickCode->count(); ++i)
        m_positions.insert(int(m_pQuickCode->GetItemId(i)), i);
}

bool CFormatBar::AddRecentCode(int codeId)
{
    // Key 0 stands for "no code" (a list tells every other selection change
    // with it); it never becomes an entry.
    if (!m_pQuickCode || codeId <= 0)
        return false;
    // A code already listed is taken out first, so it moves to the front instead of appearing
    // twice. The map is out of date from here until RebuildPositions.
    if (const auto it = m_positions.constFind(codeId); it != m_positions.constEnd())
        m_pQuickCode->removeItem(it.value());
    const QString text = CodeText(codeId);
    if (m_pQuickCode->AddItem(0, text, quint32(codeId)) < 0) {
        RebuildPositions();
        return false;
    }
    m_pQuickCode->setCurrentIndex(0);
    // Keeps the trimming below from removing the entry just added. The global limit itself is
    // changed.
    if (g_quickCodeLimit < 1)
        g_quickCodeLimit = 1;
    // The newest code is at the front, so the oldest fall off the end: with a limit of 3, adding D
    // to C B A leaves D C B.
    while (m_pQuickCode->count() > g_quickCodeLimit)
        m_pQuickCode->removeItem(m_pQuickCode->count() - 1);
    RebuildPositions();
    return true;
}

bool CFormatBar::RefreshCode(int codeId)
{
    if (!m_pQuickCode)
        return true;
    const auto it = m_positions.constFind(codeId);
    if (it == m_positions.constEnd())
        return true;
    const int pos = it.value();
    // Read before the removal, which moves the selection to another entry.
    const bool selected = m_pQuickCode->currentIndex() == pos;
    m_pQuickCode->removeItem(pos);
    // The entry returns to the index it had, so the map stays valid without a rebuild.
    m_pQuickCode->AddItem(pos, CodeText(codeId), quint32(codeId));
    if (selected)
        m_pQuickCode->setCurrentIndex(pos);
    return true;
}

bool CFormatBar::RemoveCode(int codeId)
{
    if (!m_pQuickCode)
        return true;
    const auto it = m_positions.constFind(codeId);
    if (it == m_positions.constEnd())
        return true;
    const int pos = it.value();
    const bool selected = m_pQuickCode->currentIndex() == pos;
    m_pQuickCode->removeItem(pos);
    // The box would select a neighbour; the list has no selection after its
    // selected entry went.
    if (selected)
        m_pQuickCode->setCurrentIndex(-1);
    RebuildPositions();
    return true;
}

void CFormatBar::ClearCodeList()
{
    if (m_pQuickCode)
        m_pQuickCode->ResetContent();
    m_positions.clear();
}

// Returns 0 for no selection, a value AddRecentCode refuses as a code.
int CFormatBar::GetSelectedCodeId() const
{
    if (!m_pQuickCode || m_pQuickCode->currentIndex() < 0)
        return 0;
    return int(m_pQuickCode->GetItemId(m_pQuickCode->currentIndex()));
}

// Appends to both lists without clearing them, id and text at matching places; the result counts
// only the entries of this box.
int CFormatBar::GetCodeList(QList<int> &ids, QStringList &texts) const
{
    if (!m_pQuickCode)
        return 0;
    for (int i = 0; i < m_pQuickCode->count(); ++i) {
        ids.append(int(m_pQuickCode->GetItemId(i)));
        texts.append(m_pQuickCode->GetItemText(i));
    }
    return m_pQuickCode->count();
}
