// The dictionary window in the main window: opening it, registering its
// panes, its clicks and renames, and the word table's words put into its
// selected category.

#include "data/pane_records.h"
#include "data/tal_doc.h"
#include "data/topic_ids.h"
#include "mainframe/main_frame.h"
#include "mainframe/wait_cursor.h"
#include "ui/command_table.h"
#include "ui/ui_utils.h"
#include "wordfreq/qnt_dic_dlg.h"

#include <QTimer>

#include "wordfreq/dictionary_rtf_export.h"

namespace
{
// Opens the dictionary window and links it with the frame. The window is not held in a field here:
// each method looks it up through DictionaryWindow(), so a missing window simply shows as null.
// The callbacks set in OnDictionary let the window ask the frame for a rename or an RTF export.
constexpr int ID_DICTIONARY = 33084;
constexpr int ID_WORDS_TO_CATEGORY = 20114;
} // namespace

void CMainFrame::AttachDictionaryCommands()
{
    CCommandTable &t = *m_pCommands;
    t.SetHandler(ID_DICTIONARY, [this](int) { OnDictionary(); });
    t.SetUpdate(ID_DICTIONARY, [this](CCmdUI &ui) { ui.Enable(GetDocument() != nullptr); });
    t.SetUpdate(ID_WORDS_TO_CATEGORY, [this](CCmdUI &ui) { ui.Enable(SelectedDictionaryCategory() != 0); });
}

CQntDicDlg *CMainFrame::DictionaryWindow() const
{
    // Null when no window is registered under this number or when it is of another class; callers
    // have to test for it.
    return qobject_cast<CQntDicDlg *>(GetToolWindow(TOOL_DICTIONARY));
}

int CMainFrame::SelectedDictionaryCategory() const
{
    CQntDicDlg *window = DictionaryWindow();
    // 0 stands for no selected category and also for no open window, which is why the callers
    // compare with 0 only.
    return window ? window->GetSelectedCategory() : 0;
}

void CMainFrame::OnDictionary()
{
    CTalDoc *doc = GetDocument();
    if (!doc)
        return;
    if (CQntDicDlg *open = DictionaryWindow()) {
        BringToolWindowForward(open);
        return;
    }
    CWaitCursor wait;
    auto *window = new CQntDicDlg(this, doc, m_pProfile);
    window->setWindowIcon(windowIcon());
    window->m_postBeginRename = [this](int topic, int id) {
        // The zero timer lets the window's own event handling finish before the rename starts.
        // With the frame as its context, the call is dropped if the frame is destroyed first.
        QTimer::singleShot(0, this, [this, topic, id] { OnBeginRename(topic, id); });
    };
    // The export keeps the plain document pointer, so it may run only while that document exists.
    window->m_exportRtf = [doc](const std::vector<std::pair<int, int>> &categories, const QString &path,
                                QString *error) {
        std::vector<DictionaryExportLine> lines;
        lines.reserve(categories.size());
        for (const auto &[category, level] : categories)
            lines.push_back(DictionaryExportLine{category, level});
        return WriteDictionaryRtf(*doc, lines, path, error);
    };
    SetToolWindow(TOOL_DICTIONARY, window);
    window->show();
    window->RegisterPanes(doc->GetPanes());
}

void CMainFrame::AddWordsToSelectedCategory(const QList<int> &recordKeys)
{
    const int category = SelectedDictionaryCategory();
    if (category == 0)
        return;
    AddWordsToCategory(category, recordKeys);
    // The window is looked up afresh after the words were added, not carried over from the
    // selection test.
    if (CQntDicDlg *window = DictionaryWindow())
        window->UpdateToolBar();
}

bool CMainFrame::OnDictionaryObjectClicked(const ObjectNotify &notify)
{
    CTalDoc *doc = GetDocument();
    return doc && CQntDicDlg::HandleOwnerClick(*doc, DictionaryWindow(), notify);
}
