// Imports, exports and file links started from the frame.

#include "mainframe/main_frame.h"
#include "mainframe/wait_cursor.h"

#include "data/message_sink.h"
#include "data/pane_records.h"
#include "data/tal_doc.h"
#include "data/tal_doc_imports.h"
#include "panes/browser_edit_source.h"
#include "panes/code_tree_wnd.h"
#include "panes/document_browser_wnd.h"
#include "panes/document_tree_wnd.h"
#include "panes/retrieved_segments_wnd.h"
#include "platform/codepage.h"
#include "platform/count_text.h"
#include "platform/file_utils.h"
#include "platform/rich_text_document.h"
#include "platform/table_text.h"
#include "platform/ui_strings.h"
#include "shell/app_globals.h"
#include "ui/import_preview_dlg.h"

#include <QDir>
#include <QFileInfo>

namespace
{
constexpr int IDS_CANNOT_OPEN = 57857;
constexpr int IDS_NOT_A_TABLE = 24005;
constexpr int IDS_NOT_IMPORTED = 24006;
// "Variables imported: %s." with the counts, each counted with its noun.
constexpr int IDS_VARIABLES_DONE = 142760;
constexpr int IDS_TEXT_UPDATED = 142761;
constexpr int IDS_TEXTS_UPDATED = 57780;
constexpr int IDS_LINE_UNMATCHED = 142762;
constexpr int IDS_LINES_UNMATCHED = 142763;
constexpr int IDS_VALUE_UNREADABLE = 142764;
constexpr int IDS_VALUES_UNREADABLE = 142765;
constexpr int IDS_ALREADY_BACKED_UP = 24019;
constexpr int IDS_ASK_CODE_MEMOS = 101042;
constexpr int IDS_ASK_PARAGRAPH_TABLE = 101020;
// "%1" the path, "%2" the reason.
constexpr int IDS_OUTLINE_NOT_WRITTEN = 101977;
constexpr int IDS_FILE_NOT_WRITTEN = 101960;
// Pictures left out of imported files: the files, the option that keeps them.
constexpr int IDS_OBJECTS_LEFT_OUT = 180503;
constexpr int IDS_KEEP_OBJECTS = 101110;

// Message for a file that could not be read: the path in the system's notation, two spaces, then
// the reason.
QString CannotOpen(const QString &path)
{
    return QDir::toNativeSeparators(path) + QStringLiteral("  ") + UiString(IDS_CANNOT_OPEN);
}

// Cuts a command text down to a plain label by taking the part before the first line break and
// dropping the ampersands: "&Keep\nHint" gives "Keep".
QString FirstLine(int id)
{
    return UiString(id).section(QLatin1Char('\n'), 0, 0).remove(QLatin1Char('&'));
}
} // namespace

// Shows the preview and waits until it is closed. How it was closed is not passed on, so the
// caller goes ahead either way.
void CMainFrame::ShowImportPreview(int mode)
{
    CImportPreviewDlg dialog(this, g_programDir, mode);
    dialog.exec();
}

// Imports RTF files into a text group, 0 standing for no group. Paths that are given are used as
// they are, and the user is asked just when the list is empty.
void CMainFrame::ImportRtfFiles(int groupId, const QStringList &given)
{
    CTalDoc *doc = GetDocument();
    if (!doc)
        return;
    const QStringList paths = given.isEmpty() ? PromptForFiles(FILE_IMPORT_RTF) : given;
    if (paths.isEmpty())
        return;
    ImportOutcome outcome;
    {
        // The block ends the wait cursor before a message can appear.
        CWaitCursor wait;
        doc->ImportRichTextFiles(groupId, paths, doc->m_options.m_bKeepImportedRtf, &outcome);
    }
    // The tree's order (the new texts first, in the order chosen) is kept.
    if (auto *tree = dynamic_cast<CDocumentTreeWnd *>(m_pDocumentTree))
        tree->StoreTreeOrder();
    // One message for the files left out and the pictures left out of files.
    QStringList told;
    if (!outcome.refused.isEmpty())
        told << outcome.refused.join(QLatin1Char('\n'));
    if (!outcome.withoutObjects.isEmpty())
        told << UiFormat(UiString(IDS_OBJECTS_LEFT_OUT),
                         {outcome.withoutObjects.join(QLatin1Char('\n')), FirstLine(IDS_KEEP_OBJECTS)});
    // One file refused and another without its pictures give two paragraphs under a warning icon;
    // left-out pictures alone give one paragraph under an information icon. When both lists are
    // empty nothing is shown.
    if (!told.isEmpty())
        ShowMessage(told.join(QStringLiteral("\n\n")), QString(),
                    MSG_OK | (outcome.refused.isEmpty() ? MSG_ICONINFORMATION : MSG_ICONWARNING));
}

// Imports marked RTF files one by one. A file that cannot be read or is refused gets its own
// message and the next one follows, so one bad file does not stop the rest.
void CMainFrame::ImportStructuredRtfFiles(int groupId)
{
    CTalDoc *doc = GetDocument();
    if (!doc)
        return;
    const QStringList paths = PromptForFiles(FILE_IMPORT_MARKED_RTF);
    if (paths.isEmpty())
        return;
    // Asked once ahead of the loop; the answer holds for all chosen files.
    const bool keep = ShowMessage(UiString(101006), UiString(57757), MSG_YESNO | MSG_ICONQUESTION) ==
                      ANSWER_YES;
    PumpPaintMessages();
    for (const QString &path : paths) {
        QByteArray rtf;
        // Other results than Ok, a file over the size limit among them, end in the same message.
        if (ReadSmallRegularFile(path, MAX_IMPORT_RTF_BYTES, rtf) != SmallFileRead::Ok) {
            ShowMessage(CannotOpen(path), QString(), MSG_OK | MSG_ICONWARNING);
            continue;
        }
        // An empty refusal means that the file may be imported.
        const QString refusal = RtfImportRefusal(rtf, QDir::toNativeSeparators(path));
        if (!refusal.isEmpty()) {
            ShowMessage(refusal, QString(), MSG_OK | MSG_ICONWARNING);
            continue;
        }
        // Set up after the checks, so that their messages appear without the wait cursor; it ends
        // with each pass of the loop.
        CWaitCursor wait;
        // From here to the closing of the popup there must be no early way out, or the popup would
        // stay on the screen.
        ShowWaitPopup(4);
        doc->SetProgressText(UiString(57758));
        CRichTextDocument document;
        document.StreamIn(&rtf, false);
        // The raw bytes are released once the document has been built from them, so a large file
        // is not held twice during the import.
        rtf.clear();
        // A file that yields no characters is passed over without a message.
        if (document.GetTextLength() > 0)
            doc->ImportStructuredText(groupId, keep, &document);
        if (auto *tree = dynamic_cast<CDocumentTreeWnd *>(m_pDocumentTree))
            tree->StoreTreeOrder();
        CloseWaitPopup();
    }
}

// Turns the rows of table files into documents. The preview comes first, then the choice of files,
// then one question whose answer applies to all of them; each file is then read, decoded and
// imported separately.
void CMainFrame::ImportTable()
{
    CTalDoc *doc = GetDocument();
    if (!doc)
        return;
    ShowImportPreview(1);
    const QStringList paths = PromptForFiles(FILE_IMPORT_TABLE);
    if (paths.isEmpty())
        return;
    const bool skip =
        ShowMessage(UiString(101007), FirstLine(20140), MSG_YESNO | MSG_ICONQUESTION) == ANSWER_YES;
    PumpPaintMessages();
    for (const QString &path : paths) {
        const QString shown = QDir::toNativeSeparators(path);
        QByteArray bytes;
        if (ReadSmallRegularFile(path, TableText::MAX_TABLE_BYTES, bytes) != SmallFileRead::Ok) {
            ShowMessage(CannotOpen(path), QString(), MSG_OK | MSG_ICONWARNING);
            continue;
        }
        QString table;
        QString reason;
        // The system's ANSI code page goes along for the decoding. On failure the reason is shown
        // together with the path, and the loop goes on with the next file.
        if (!TableText::Decode(bytes, SystemAnsiCodePage(), table, reason)) {
            ShowMessage(UiFormat(UiString(IDS_NOT_A_TABLE), {shown, reason}), QString(),
                        MSG_OK | MSG_ICONWARNING);
            continue;
        }
        // The decoded text is enough from here on, so the bytes need not take up memory during the
        // import.
        bytes.clear();
        ImportOutcome outcome;
        {
            CWaitCursor wait;
            doc->ImportTableAsDocuments(table, skip, &outcome);
        }
        // A success is not announced, and neither is a failure without an error text.
        if (!outcome.ok && !outcome.error.isEmpty())
            ShowMessage(UiFormat(UiString(IDS_NOT_IMPORTED), {shown, outcome.error}), QString(),
                        MSG_OK | MSG_ICONWARNING);
    }
}

// Reads variables for the texts from one table file and reports what was matched.
void CMainFrame::OnImportVariables()
{
    CTalDoc *doc = GetDocument();
    if (!doc)
        return;
    const QStringList paths = PromptForFiles(FILE_IMPORT_VARIABLES);
    if (paths.isEmpty())
        return;
    ImportOutcome outcome;
    {
        CWaitCursor wait;
        ShowWaitPopup(8);
        // The dialog form for this kind does not allow several files, so the first path is the one
        // that was chosen.
        doc->ImportVariables(paths.first(), true, &outcome);
        CloseWaitPopup();
    }
    // A failure ends here, so the counts below are built for a completed import alone.
    if (!outcome.ok) {
        if (!outcome.error.isEmpty())
            ShowMessage(outcome.error, QString(), MSG_OK | MSG_ICONWARNING);
        return;
    }
    // Each count picks its singular or plural text. With 3 texts updated, 1 line unmatched and no
    // unreadable value the message holds two parts joined by a comma; 2 unreadable values would
    // add a third.
    QStringList counts = {
        CountedText(outcome.textsUpdated, IDS_TEXT_UPDATED, IDS_TEXTS_UPDATED),
        CountedText(outcome.unmatchedLines, IDS_LINE_UNMATCHED, IDS_LINES_UNMATCHED)};
    // Values stored as 0 are named only when there were some.
    if (outcome.unreadableValues > 0)
        counts << CountedText(outcome.unreadableValues, IDS_VALUE_UNREADABLE,
                              IDS_VALUES_UNREADABLE);
    QString message = UiFormat(UiString(IDS_VARIABLES_DONE), {counts.join(QStringLiteral(", "))});
    // The notes follow after an empty line, one to a line.
    if (!outcome.notes.isEmpty())
        message += QStringLiteral("\n\n") + outcome.notes.join(QLatin1Char('\n'));
    ShowMessage(message, QString(), MSG_OK | MSG_ICONINFORMATION);
}

// Serves the four export commands 655 to 658. All questions come before the writing starts, and a
// failure is collected as text and shown at the end; success stays silent.
void CMainFrame::OnExport(int commandId)
{
    CTalDoc *doc = GetDocument();
    if (!doc)
        return;
    // Each cast gives null when the window is missing or of another class. The test below depends
    // on that, and the switch can then use the pointer of its own command without testing it
    // again.
    auto *documentTree = qobject_cast<CDocumentTreeWnd *>(m_pDocumentTree);
    auto *codeTree = qobject_cast<CCodeTreeWnd *>(m_pCodeTree);
    auto *segments = qobject_cast<CRetrievedSegmentsWnd *>(m_pRetrievedSegments);
    // A command whose window does not exist does nothing.
    if ((commandId == 655 && !documentTree) || (commandId == 656 && !codeTree) ||
        (commandId == 657 && !m_pBrowser) || (commandId == 658 && !segments))
        return;
    // The command is compared first, so the question appears for the code tree alone. It comes
    // before the file prompt, whereas the one about paragraphs follows it.
    const bool withMemos = commandId == 656 &&
                           ShowMessage(UiString(IDS_ASK_CODE_MEMOS), QString(),
                                       MSG_YESNO | MSG_ICONQUESTION) == ANSWER_YES;
    const QString path = PromptForFile(FILE_EXPORT_RTF, QString());
    if (path.isEmpty())
        return;
    const bool numbered = commandId == 657 &&
                          ShowMessage(UiString(IDS_ASK_PARAGRAPH_TABLE), QString(),
                                      MSG_YESNO | MSG_ICONQUESTION) == ANSWER_YES;
    PumpPaintMessages();
    // Every failure names the file; the writers leave an old file as it was.
    QString failure;
    {
        // Ends with the block, so the wait cursor is gone when the failure is shown.
        CWaitCursor wait;
        QString error;
        switch (commandId) {
        case 655:
            if (!documentTree->ExportToFile(path, &error))
                failure = UiFormat(UiString(IDS_OUTLINE_NOT_WRITTEN), {QDir::toNativeSeparators(path), error});
            break;
        case 656:
            if (!codeTree->ExportToFile(path, withMemos, &error))
                failure = UiFormat(UiString(IDS_OUTLINE_NOT_WRITTEN), {QDir::toNativeSeparators(path), error});
            break;
        case 657:
            switch (m_pBrowser->ExportToFile(path, numbered, &error)) {
            case EXPORT_OK:
                break;
            case EXPORT_NO_TEMPLATE:
                failure = UiString(STR_EXPORT_NO_TEMPLATE);
                break;
            case EXPORT_BAD_TEMPLATE:
                failure = UiString(STR_EXPORT_BAD_TEMPLATE);
                break;
            // The remaining results are reported with the path and the error text that the browser
            // filled in.
            default:
                failure = UiFormat(UiString(IDS_FILE_NOT_WRITTEN), {QDir::toNativeSeparators(path), error});
                break;
            }
            break;
        case 658:
            if (!segments->ExportToFile(path, &error))
                failure = UiFormat(UiString(IDS_FILE_NOT_WRITTEN), {QDir::toNativeSeparators(path), error});
            break;
        default:
            break;
        }
    }
    if (!failure.isEmpty())
        ShowMessage(failure, QString(), MSG_OK | MSG_ICONERROR);
}

// Links the selected passage of the open text to a file. It needs an open text, for which an id of
// 0 stands for none, and a selection that is not empty, since the link is anchored to its two
// ends.
void CMainFrame::OnInsertFileLink(bool kml)
{
    CTalDoc *doc = GetDocument();
    if (!doc || !m_pBrowser || doc->m_nOpenTextId == 0)
        return;
    int start = 0;
    int end = 0;
    if (!m_pBrowser->GetSelection(start, end) || start == end)
        return;
    const QString path = PromptForFile(kml ? FILE_LINK_KML : FILE_LINK_ANY, QString());
    if (path.isEmpty())
        return;
    CWaitCursor wait;
    // The backup is optional: without a configured and existing folder it is skipped, and the link
    // is added in either case.
    if (!g_backupDir.isEmpty() && DirectoryExists(g_backupDir)) {
        // Names are compared without their folders, so a second "map.kml" from another folder
        // counts as already present.
        const QString name = QFileInfo(path).fileName();
        // A file of that name is kept, never overwritten: the user hears
        // that this one was not copied.
        if (QFileInfo::exists(QDir(g_backupDir).filePath(name)))
            ShowMessage(UiFormat(UiString(IDS_ALREADY_BACKED_UP), {name}), QString(),
                        MSG_OK | MSG_ICONINFORMATION);
        else
            CopyFileToFolder(path, g_backupDir);
    }
    LinkRow link;
    link.textId = doc->m_nOpenTextId;
    link.startChar = start;
    link.finishChar = end;
    link.linkId = -1;
    // The link refers to the chosen file at its full path, not to the copy in the backup folder.
    const QString full = QFileInfo(path).absoluteFilePath();
    // The path is stored as raw UTF-16, two bytes to each code unit, and closed by a two-byte
    // zero: a path of 10 units takes 20 + 2 = 22 bytes. The length has to be doubled because the
    // byte array counts bytes and the string counts units.
    link.text = QByteArray(reinterpret_cast<const char *>(full.utf16()), full.size() * 2);
    link.text.append(2, '\0');
    doc->AddLink(link);
    // Comes after the link has been added, so that the refreshed markers can include it; a link to
    // another kind of file does not need this.
    if (kml)
        UpdateGeoLinkMarkers();
}
