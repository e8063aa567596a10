#include "panes/rich_tool_window.h"

#include "panes/memo_format.h"
#include "shell/profile.h"
#include "shell/tal_app.h"
#include "ui/color_menu.h"
#include "ui/font_boxes.h"
#include "ui/rich_edit50_ctrl.h"
#include "ui/ui_utils.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QUrl>

std::function<bool(const QString &)> CRichToolWindow::s_linkOpener = [](const QString &address) {
    return QDesktopServices::openUrl(QUrl(address));
};

CRichToolWindow::CRichToolWindow(const QString &section, QWidget *parent)
    : QDialog(parent, Qt::Window), m_section(section)
{
    setAttribute(Qt::WA_DeleteOnClose);
    m_textFormat = ParseTextFormat(QString());
    m_pEditor = new CRichEdit50Ctrl(this);
    m_pEditor->setObjectName(QStringLiteral("editor"));
    // A key bound to nothing goes on to the control, so Esc still closes the window.
    m_pKeys = new CAcceleratorKeys(this, [this](int command) {
        return command != ID_KEY_NOTHING && OnToolCommand(command);
    });
    // The editor keeps its own keys (Enter makes a new line, Tab a tab), and so do
    // the font boxes of the format bar (Enter takes the typed size or name).
    m_pKeys->SetExemption([this](const QWidget *control) {
        return control == m_pEditor || m_pEditor->isAncestorOf(control) ||
               qobject_cast<const QComboBox *>(control) ||
               qobject_cast<const QComboBox *>(control->parentWidget());
    });
    m_pKeys->SetTable(LoadAcceleratorTable(CLocalizedAccelDialog::ACCELERATOR_TABLE));
    m_pKeys->SetActive(true);
    // Bold, italic and underline have the keys in the editor that they have
    // in the main window's text.
    m_pFormatKeys = new CAcceleratorKeys(this, [this](int command) {
        if (m_pEditor->isReadOnly())
            return false;
        OnToolCommand(command);
        if (m_pFormatBar)
            m_pFormatBar->SyncWithSelection();
        return true;
    });
    m_pFormatKeys->SetExemption([this](const QWidget *control) {
        return control != m_pEditor && !m_pEditor->isAncestorOf(control);
    });
    SetFormatKeys(LoadAcceleratorTable(MAIN_KEY_TABLE));
    m_pFormatKeys->SetActive(true);
    connect(m_pEditor, &CRichEdit50Ctrl::LinkActivated, this,
            [](const QString &url, int, int) { OpenLink(url); });
}

CRichToolWindow::~CRichToolWindow() = default;

bool CRichToolWindow::OpenLink(const QString &text)
{
    const QString address = WebAddressOfLink(text);
    if (address.isEmpty() || !s_linkOpener)
        return false;
    return s_linkOpener(address);
}

bool CRichToolWindow::GetSelectionCharFormat(RichCharFormat &format)
{
    if (!m_pEditor)
        return false;
    format = m_pEditor->GetSelCharFormat();
    return true;
}

void CRichToolWindow::SetFormatKeys(const QList<CAccelerator> &mainTable)
{
    QList<CAccelerator> keys;
    for (const CAccelerator &key : mainTable)
        if (key.command == ID_FORMAT_BOLD || key.command == ID_FORMAT_ITALIC ||
            key.command == ID_FORMAT_UNDERLINE)
            keys.append(key);
    m_pFormatKeys->SetTable(keys);
}

QWidget *CRichToolWindow::FormattedEditor()
{
    return m_pEditor && !m_pEditor->isReadOnly() ? m_pEditor : nullptr;
}

void CRichToolWindow::LoadWindowSettings()
{
    CProfile &profile = m_pProfile ? *m_pProfile : AppProfile();
    WindowPlacement placement;
    if (ParseWindowPlacementText(profile.GetString(m_section, QStringLiteral("WindowPos")),
                                 placement) &&
        placement.right > placement.left && placement.bottom > placement.top)
        setGeometry(placement.left, placement.top, placement.right - placement.left,
                    placement.bottom - placement.top);
    m_textFormat = ParseTextFormat(profile.GetString(m_section, QStringLiteral("TextFormat")));
}

void CRichToolWindow::SaveWindowSettings()
{
    CProfile &profile = m_pProfile ? *m_pProfile : AppProfile();
    WindowPlacement placement;
    placement.showCmd = isMinimized() ? 2 : (isMaximized() ? 3 : 1);
    const QRect r = normalGeometry().isValid() ? normalGeometry() : geometry();
    placement.left = r.left();
    placement.top = r.top();
    placement.right = r.right() + 1;
    placement.bottom = r.bottom() + 1;
    profile.WriteString(m_section, QStringLiteral("WindowPos"), WindowPlacementText(placement));
    RichCharFormat format = m_pEditor->GetSelCharFormat();
    if (format.faceName.isEmpty())
        format.faceName = m_textFormat.faceName;
    if (format.height <= 0)
        format.height = m_textFormat.height;
    profile.WriteString(m_section, QStringLiteral("TextFormat"), TextFormatText(format));
}

void CRichToolWindow::SetUpEditor(const QString &defaultFace)
{
    m_pEditor->SetLimitText(RICH_TOOL_TEXT_LIMIT);
    m_pEditor->AutoUrlDetect(true);
    RichCharFormat base;
    base.mask = CFM_FACE | CFM_SIZE;
    base.faceName = defaultFace;
    base.height = 200;
    m_pEditor->SetCharFormatAll(base);
    m_pEditor->setCurrentCharFormat(CRichTextDocument::ToTextCharFormat(m_textFormat));
    connect(m_pEditor, &QTextEdit::textChanged, this, [this] { m_changed = true; });
    FollowEditorFormat(m_pEditor, this, [this] {
        if (m_pFormatBar)
            m_pFormatBar->SyncWithSelection();
    });
}

void CRichToolWindow::bindFormatBar(CCharFormatBar *bar)
{
    m_pFormatBar = bar;
    connect(bar, &CCharFormatBar::commandTriggered, this, [this](int command) {
        OnToolCommand(command);
        // Typing goes on where it was, in the format just chosen.
        if (command != ID_TOOL_CLOSE && command != ID_MEMO_PRINT && command != ID_MEMO_SAVE_RTF &&
            m_pEditor && !m_pEditor->isReadOnly())
            m_pEditor->setFocus();
        if (m_pFormatBar)
            m_pFormatBar->SyncWithSelection();
    });
}

void CRichToolWindow::ApplyToSelection(const RichCharFormat &format)
{
    int start = 0, end = 0;
    m_pEditor->GetSel(start, end);
    if (start == end) {
        // With no selection the format is for what is typed next.
        QTextCharFormat next = m_pEditor->currentCharFormat();
        next.merge(CRichTextDocument::ToTextCharFormat(format));
        m_pEditor->setCurrentCharFormat(next);
        return;
    }
    m_pEditor->SetSelCharFormat2(format);
}

void CRichToolWindow::ToggleEffect(quint32 maskBit, quint32 effectBit)
{
    ApplyToSelection(ToggledEffect(m_pEditor->GetSelCharFormat(), maskBit, effectBit));
}

void CRichToolWindow::ShowColorMenu()
{
    CColorMenu menu(this);
    QPoint at = mapToGlobal(QPoint(0, 0));
    if (m_pFormatBar) {
        if (QAction *action = m_pFormatBar->ButtonAction(ID_FORMAT_COLOR))
            if (QWidget *button = m_pFormatBar->widgetForAction(action))
                at = button->mapToGlobal(QPoint(0, button->height()));
    }
    menu.exec(at);
    if (menu.ChosenId() >= ID_COLOR_FIRST && menu.ChosenId() <= ID_COLOR_AUTO)
        ApplyColor(menu.ChosenId());
}

void CRichToolWindow::ApplyColor(int id)
{
    RichCharFormat change;
    change.mask = CFM_COLOR;
    change.textColor = GetMenuColor(id);
    ApplyToSelection(change);
    if (m_pFormatBar)
        m_pFormatBar->SetColorImage(GetColorIndex(id, 0) +
                                    (dynamic_cast<CLogbookToolBar *>(m_pFormatBar) ? 3 : 0));
    // White text needs a grey page to be seen.
    m_pEditor->SetBackgroundColor(id == 3015 ? 0xC8C8C8 : 0xFFFFFF);
    m_changed = true;
}

bool CRichToolWindow::OnToolCommand(int command)
{
    switch (command) {
    case ID_FORMAT_BOLD:
        ToggleEffect(CFM_BOLD, CFE_BOLD);
        return true;
    case ID_FORMAT_ITALIC:
        ToggleEffect(CFM_ITALIC, CFE_ITALIC);
        return true;
    case ID_FORMAT_UNDERLINE:
        ToggleEffect(CFM_UNDERLINE, CFE_UNDERLINE);
        return true;
    case ID_FORMAT_SIZE_BOX: {
        const int size = m_pFormatBar ? m_pFormatBar->GetFontSize() : 0;
        if (size > 0 && size <= 1638) {
            RichCharFormat change;
            change.mask = CFM_SIZE;
            change.height = size * 20;
            ApplyToSelection(change);
        }
        m_pEditor->setFocus();
        return true;
    }
    case ID_FORMAT_NAME_BOX: {
        const QString face = m_pFormatBar ? m_pFormatBar->GetFontName().trimmed() : QString();
        if (!face.isEmpty()) {
            RichCharFormat change;
            change.mask = CFM_FACE;
            change.faceName = face;
            ApplyToSelection(change);
        }
        m_pEditor->setFocus();
        return true;
    }
    case ID_FORMAT_COLOR:
        ShowColorMenu();
        return true;
    case ID_TOOL_CLOSE:
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
        return true;
    case ID_KEY_COPY:
        if (auto *edit = qobject_cast<QTextEdit *>(QApplication::focusWidget()))
            edit->copy();
        else if (auto *line = qobject_cast<QLineEdit *>(QApplication::focusWidget()))
            line->copy();
        return true;
    case ID_KEY_NEXT_CONTROL:
    case ID_KEY_NEXT_CONTROL_TAB:
        focusNextChild();
        return true;
    case ID_KEY_NOTHING:
        return true;
    default:
        if (command >= ID_COLOR_FIRST && command <= ID_COLOR_AUTO) {
            ApplyColor(command);
            return true;
        }
        return false;
    }
}

void CRichToolWindow::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    // No default button: Enter goes to the controls.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}
