// Restore of an archive of the older program generation into a new project:
// the archive is unpacked into a private temporary folder and checked whole
// before the new project file is asked for; the folder goes on every path.

#include "mainframe/main_frame.h"
#include "mainframe/wait_cursor.h"

#include "data/data_engine.h"
#include "data/message_sink.h"
#include "data/project_settings.h"
#include "data/tal_doc.h"
#include "exchange/charset_dlg.h"
#include "panes/code_tree_wnd.h"
#include "panes/document_tree_wnd.h"
#include "platform/rich_text_document.h"
#include "platform/ui_strings.h"
#include "platform/work_folder.h"
#include "ui/command_table.h"


namespace
{
constexpr int ID_RESTORE_ARCHIVE = 32923;
constexpr int IDS_UNPACKING = 57745;
constexpr int IDS_CONVERTING = 57746;
constexpr int IDS_NO_TEMP_FOLDER = 102432;
constexpr int ICON_ARCHIVE = 1;
} // namespace

void CMainFrame::OnRestoreArchive()
{
    CTalDoc *doc = GetDocument();
    if (!doc)
        return;
    const QString archive = PromptForFile(FILE_RESTORE_ARCHIVE, QString());
    if (archive.isEmpty())
        return;
    // Removed by the next start should the program be killed meanwhile.
    const CWorkFolder temp;
    if (!temp.IsValid()) {
        ShowMessage(UiFormat(UiString(IDS_NO_TEMP_FOLDER), {temp.ErrorString()}), QString(),
                    MSG_OK | MSG_ICONERROR);
        return;
    }
    const QString prefix = temp.Path() + QLatin1Char('/');
    ShowWaitPopup(ICON_ARCHIVE);
    doc->SetProgressText(UiString(IDS_UNPACKING));
    bool unpacked = false;
    {
        CWaitCursor wait;
        unpacked = doc->UnpackLegacyArchive(archive, prefix);
    }
    CloseWaitPopup();
    if (!unpacked)
        return;

    const QString name = doc->ReadLegacyProjectName(prefix);
    const QString path = PrepareNewProjectFile(PromptForFile(FILE_RESTORE_TARGET, name));
    if (path.isEmpty())
        return;
    CDataEngine *engine = doc->OpenProjectFile(path, QStringLiteral("MAIN"));
    if (!engine)
        return;
    const int charSetBefore = g_charSet;
    if (!SwitchToProject(engine, false))
        return;

    // Whatever way the dialog is closed, its choice is the project's script.
    CCharsetDlg charset(this);
    charset.SetCharset(g_charSet);
    charset.exec();
    g_charSet = charset.GetCharset();

    {
        CWaitCursor wait;
        ShowWaitPopup(ICON_ARCHIVE);
        doc->SetProgressText(UiString(IDS_CONVERTING));
        CRichTextDocument scratch;
        doc->ConvertOldProject(prefix, &scratch);
        doc->PopulatePanes(g_charSet != charSetBefore);
        CloseWaitPopup();
    }
    UpdateStatusBar();
    if (auto *tree = dynamic_cast<CDocumentTreeWnd *>(m_pDocumentTree))
        tree->StoreTreeOrder();
    if (auto *tree = dynamic_cast<CCodeTreeWnd *>(m_pCodeTree))
        tree->StoreTreeOrder();
    if (doc->GetEngine())
        AddRecentProject(doc->GetEngine()->GetDatabasePath());
}

void CMainFrame::AttachLegacyCommands()
{
    m_pCommands->SetHandler(ID_RESTORE_ARCHIVE, [this](int) { OnRestoreArchive(); });
}
