/*
 * Runs the logbook window, a rich text editor with a tool bar whose content arrives as RTF in
 * m_buffer. The first show loads the buffer; from then on the editor holds the text, and
 * SaveLogbook refills m_buffer before it calls m_store. m_changed marks text still to be stored,
 * and closing with such text depends on the store succeeding. A logbook whose RTF is damaged is
 * not loaded: the editor becomes read-only and nothing is stored from it.
 */
#include "panes/logbook_dlg.h"

#include "platform/locale_text.h"

#include "panes/memo_format.h"
#include "panes/print_engine.h"
#include "platform/file_utils.h"
#include "platform/ui_strings.h"
#include "ui/rich_edit50_ctrl.h"
#include "ui/file_prompt.h"

#include <QCloseEvent>
#include <QDateTime>
#include <QMessageBox>
#include <QTextCursor>
#include <QScrollBar>

CLogbookDlg::CLogbookDlg(QWidget *parent, QWidget *notifyOwner)
    : CRichToolWindow(QStringLiteral("LogDialog"), parent), m_pNotifyOwner(notifyOwner)
{
    setObjectName(QStringLiteral("logbookWindow"));
    setMinimumSize(400, 200);
    auto *bar = new CLogbookToolBar(this, this);
    bar->setObjectName(QStringLiteral("logbookToolBar"));
    bindFormatBar(bar);
    m_tell = [this](const QString &text) { QMessageBox::warning(this, windowTitle(), text); };
    m_chooseExportPath = [this] {
        FilePrompt prompt = MakeFilePrompt("logbook export", FilePromptMode::Save, UiString(57714), QString(), UiString(57672) + QStringLiteral(" (*.rtf)"));
        // The dialog completes a name typed without suffix, so the question
        // whether to replace a file is asked of the file that is written.
        prompt.defaultSuffix = QStringLiteral("rtf");
        return PromptFileName(this, prompt);
    };
    // Dated as the user writes dates, whatever language the interface speaks.
    m_now = [] { return LocaleDateTimeText(QDateTime::currentDateTime()); };
    resize(640, 480);
}

void CLogbookDlg::showEvent(QShowEvent *event)
{
    // Loads once, so hiding the window and showing it again keeps the edits. m_buffer must be
    // filled before the first show.
    if (!m_initialised) {
        m_initialised = true;
        LoadWindowSettings();
        setWindowTitle(UiString(554));
        SetUpEditor(QStringLiteral("Verdana"));
        if (!m_buffer.isEmpty() && !IsDamagedRtf(m_buffer))
            m_pEditor->StreamInRtf(&m_buffer, false);
        else if (!m_buffer.isEmpty())
            m_damaged = true;
        m_buffer.clear();
        if (m_damaged) {
            m_pEditor->setReadOnly(true);
            m_pFormatBar->setEnabled(false);
            if (m_tell)
                m_tell(UiString(101093));
        }
        m_pFormatBar->SyncWithSelection();
        // Reset after the loading, which is not an edit of the user.
        m_changed = false;
        m_pEditor->SetSel(0, 0);
    }
    CRichToolWindow::showEvent(event);
}

void CLogbookDlg::resizeEvent(QResizeEvent *event)
{
    CRichToolWindow::resizeEvent(event);
    m_pFormatBar->setGeometry(0, 0, width(), 32);
    // Leaves 7 pixels free at the left, right and bottom: at 640 by 480 the editor is 626 wide and
    // 441 high.
    m_pEditor->setGeometry(7, 32, width() - 14, height() - 39);
}

bool CLogbookDlg::SaveLogbook()
{
    // Counts as success so that the window can close, while the stored logbook is not overwritten
    // from an editor that never loaded it.
    if (m_damaged)
        return true;
    m_buffer.clear();
    m_pEditor->StreamOutRtf(m_buffer, false, true);
    if (!m_store)
        return false;
    if (!m_store()) {
        // m_changed stays set, so the next close or SavePendingEdits tries again, and RefusedWords
        // can now hand out the text.
        m_saveRefused = true;
        if (m_tellRefusedSave)
            m_tellRefusedSave(UiString(101092));
        else if (m_tell)
            m_tell(UiString(101092));
        return false;
    }
    m_changed = false;
    m_saveRefused = false;
    return true;
}

bool CLogbookDlg::SavePendingEdits()
{
    return !m_changed || SaveLogbook();
}

bool CLogbookDlg::RefusedWords(QString &holder, QByteArray &rtf)
{
    if (!m_saveRefused || m_refusedWordsKept || m_damaged)
        return false;
    holder = UiString(554);
    rtf.clear();
    // Taken from the editor and not from m_buffer, so words typed after the refusal are included.
    m_pEditor->StreamOutRtf(rtf, false, true);
    return true;
}

void CLogbookDlg::NewEntry()
{
    if (m_damaged)
        return;
    const int caret = InsertLogbookEntry(m_pEditor->Core(), m_now ? m_now() : QString(), m_userName);
    m_pEditor->SetSel(caret, caret);
    // The caret stands on an empty line after the bold heading; what is typed
    // takes that empty line's plain format, not the heading's.
    QTextCursor line(m_pEditor->document());
    line.setPosition(caret + 1);
    m_pEditor->setCurrentCharFormat(line.charFormat());
    m_pFormatBar->SyncWithSelection();
    // Set here so that a new entry is stored even if nothing is typed under it.
    m_changed = true;
}

bool CLogbookDlg::ExportRtf(const QString &path)
{
    QByteArray rtf;
    m_pEditor->StreamOutRtf(rtf, false, true);
    if (!WriteFileReplacing(path, rtf)) {
        if (m_tell)
            m_tell(UiFormat(UiString(101094), {path}));
        return false;
    }
    return true;
}

void CLogbookDlg::Print()
{
    int start = 0, end = 0;
    m_pEditor->GetSel(start, end);
    {
        // The engine prints from its own copy of the text, and the block ends its life before
        // selection and focus are restored.
        CPrintEngine engine(UiString(554), CPrintEngine::TodayText());
        QByteArray rtf;
        m_pEditor->StreamOutRtf(rtf, false, true);
        engine.TextControl()->StreamInRtf(&rtf, false);
        engine.PrintRichText(nullptr, this);
    }
    m_pEditor->SetSel(start, end);
    m_pEditor->setFocus();
}

void CLogbookDlg::OnSaveRtf()
{
    int start = 0, end = 0;
    m_pEditor->GetSel(start, end);
    const int scroll = m_pEditor->verticalScrollBar()->value();
    const QString path = m_chooseExportPath ? m_chooseExportPath() : QString();
    // An empty path means that no file was chosen.
    if (!path.isEmpty())
        ExportRtf(path);
    m_pEditor->SetSel(start, end);
    // Comes after SetSel, because setting a selection can scroll the editor to the caret.
    m_pEditor->verticalScrollBar()->setValue(scroll);
    m_pEditor->setFocus();
}

bool CLogbookDlg::OnToolCommand(int command)
{
    switch (command) {
    case ID_LOG_NEW_ENTRY:
        NewEntry();
        return true;
    case ID_MEMO_PRINT:
        Print();
        return true;
    case ID_MEMO_SAVE_RTF:
        OnSaveRtf();
        return true;
    default:
        return CRichToolWindow::OnToolCommand(command);
    }
}

void CLogbookDlg::closeEvent(QCloseEvent *event)
{
    if (m_changed && !SaveLogbook()) {
        // A refused store keeps the window and the text.
        event->ignore();
        return;
    }
    SaveWindowSettings();
    // Without a notify owner the parent window is activated; with neither, closing simply goes on.
    if (QWidget *owner = m_pNotifyOwner ? m_pNotifyOwner : parentWidget())
        owner->activateWindow();
    event->accept();
}
