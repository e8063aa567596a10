// The word analysis in the main window: the dictionary load at project open,
// the stop-list file, and the word table's commands.

#include "data/message_sink.h"
#include "data/tal_doc.h"
#include "data/topic_ids.h"
#include "mainframe/main_frame.h"
#include "platform/ui_strings.h"
#include "data/segment_ref.h"
#include "panes/retrieved_segments_wnd.h"
#include "platform/text_utils.h"
#include "ui/command_table.h"
#include "mainframe/wait_cursor.h"
#include "wordfreq/stop_list_dlg.h"
#include "wordfreq/tal_doc_words.h"
#include "wordfreq/word_commands.h"
#include "wordfreq/word_settings_dlgs.h"

#include <QFileInfo>

namespace
{
constexpr int IDS_FILE_NOT_WRITTEN = 105904;
constexpr int ID_WORD_FREQUENCY = 33065;
constexpr int ID_STOP_LIST = 33072;
constexpr int ID_COUNT_DICTIONARY_WORDS = 33090;
constexpr int ID_WORD_SETTINGS = 33096;
constexpr int WAIT_ICON_WORDS = 12;

// Column kind of a count from the run options' layout: totals, a column per
// text, a column per text set; -1 for a layout that has none.
int CountKind(int typeCount)
{
    switch (typeCount) {
    case 0: return 0;
    case 1: return TOPIC_TEXTS;
    case 2: return TOPIC_TEXTSETS;
    default: return -1;
    }
}
} // namespace

void CMainFrame::AttachWordHandlers()
{
    if (CTalDoc *doc = GetDocument())
        doc->m_loadDictionary = [doc](const QString &path) { return LoadDictionaryAtOpen(*doc, path); };
    CCommandTable &t = *m_pCommands;
    auto needsDocument = [this](CCmdUI &ui) { ui.Enable(GetDocument() != nullptr); };
    t.SetHandler(ID_STOP_LIST, [this](int) { OnStopList(); });
    t.SetUpdate(ID_STOP_LIST, needsDocument);
    t.SetHandler(ID_WORD_SETTINGS, [this](int) { OnWordSettings(); });
    t.SetUpdate(ID_WORD_SETTINGS, needsDocument);
    t.SetHandler(ID_WORD_FREQUENCY, [this](int) { OnWordFrequency(); });
    t.SetUpdate(ID_WORD_FREQUENCY, needsDocument);
    t.SetHandler(ID_COUNT_DICTIONARY_WORDS, [this](int) { OnCountDictionaryWords(); });
    t.SetUpdate(ID_COUNT_DICTIONARY_WORDS, needsDocument);
}

void CMainFrame::OnStopList()
{
    CTalDoc *doc = GetDocument();
    if (!doc)
        return;
    CStopListDlg dlg(this, doc);
    dlg.m_pRecentPaths = &m_wordFiles;
    if (dlg.exec() == QDialog::Accepted)
        SaveStopList();
}

void CMainFrame::OnWordSettings()
{
    CTalDoc *doc = GetDocument();
    if (!doc)
        return;
    CWordSettingsDlg dlg(this);
    dlg.FromSettings(doc->m_wordSettings, GetWordDelimiters(false));
    dlg.exec();
    // The dialog is closed, not confirmed: its values count either way.
    SetWordDelimiters(dlg.m_delimiters);
    dlg.ToSettings(doc->m_wordSettings);
}

void CMainFrame::OnWordFrequency()
{
    CTalDoc *doc = GetDocument();
    if (!doc)
        return;
    WordAnalysisSettings &w = doc->m_wordSettings;
    CQntOptionsDlg dlg(this);
    dlg.m_nMinChars = w.m_nMinChars;
    dlg.m_nTypeCount = w.m_nTypeCount;
    dlg.m_bOnlyActivatedTexts = w.m_bOnlyActivatedTexts != 0;
    dlg.m_bUseStopList = w.m_bUseStopList != 0;
    dlg.m_bOnlyActivatedSegments = w.m_bOnlyActivatedSegments != 0;
    dlg.m_pRecentPaths = &m_wordFiles;
    if (dlg.exec() != QDialog::Accepted)
        return;
    w.m_nMinChars = dlg.m_nMinChars;
    w.m_nTypeCount = dlg.m_nTypeCount;
    w.m_bOnlyActivatedTexts = dlg.m_bOnlyActivatedTexts;
    w.m_bUseStopList = dlg.m_bUseStopList;
    w.m_bOnlyActivatedSegments = dlg.m_bOnlyActivatedSegments;

    const bool otherStopList = !dlg.m_strStopListFile.isEmpty();
    if (otherStopList) {
        SaveStopList();
        LoadStopList(dlg.m_strStopListFile);
    }
    RunWordCount(false);
    if (otherStopList)
        ReloadStopList();
}

void CMainFrame::OnCountDictionaryWords()
{
    CTalDoc *doc = GetDocument();
    if (!doc)
        return;
    WordAnalysisSettings &w = doc->m_wordSettings;
    CQntOptionsDlg dlg(this);
    dlg.m_bDictionaryMode = true;
    dlg.m_nTypeCount = w.m_nTypeCount;
    dlg.m_bOnlyActivatedTexts = w.m_bOnlyActivatedTexts != 0;
    dlg.m_bOnlyActivatedSegments = w.m_bOnlyActivatedSegments != 0;
    if (dlg.exec() != QDialog::Accepted)
        return;
    w.m_nTypeCount = dlg.m_nTypeCount;
    w.m_bOnlyActivatedTexts = dlg.m_bOnlyActivatedTexts;
    w.m_bOnlyActivatedSegments = dlg.m_bOnlyActivatedSegments;
    RunWordCount(true);
}

void CMainFrame::RunWordCount(bool dictionary)
{
    CTalDoc *doc = GetDocument();
    const int kind = CountKind(doc->m_wordSettings.m_nTypeCount);
    if (kind < 0)
        return;
    CWaitCursor wait;
    ShowWaitPopup(WAIT_ICON_WORDS);
    CSegmentRefArray segments;
    if (doc->m_wordSettings.m_bOnlyActivatedSegments) {
        if (auto *pane = dynamic_cast<CRetrievedSegmentsWnd *>(m_pRetrievedSegments)) {
            QVector<SegmentRef> refs;
            pane->GetSegmentRefs(refs);
            segments.assign(refs.begin(), refs.end());
            doc->SortSegments(nullptr, segments, 1);
        }
    }
    if (dictionary)
        doc->CountDictionaryWords(kind, &segments);
    else
        doc->RunWordFrequency(kind, &segments);
    CloseWaitPopup();
}

void CMainFrame::CompleteWordAnalysisFiles()
{
    CTalDoc *doc = GetDocument();
    if (!doc)
        return;
    CompleteWordAnalysisPaths(*doc);
    ReloadStopList();
}

void CMainFrame::SaveStopList()
{
    CTalDoc *doc = GetDocument();
    if (!doc)
        return;
    const QString &path = doc->m_wordSettings.m_strStopListPath;
    if (!SaveStopListFile(*doc, path))
        ShowMessage(UiFormat(UiString(IDS_FILE_NOT_WRITTEN), {path}), QString(), MSG_OK | MSG_ICONWARNING);
}

void CMainFrame::LoadStopList(const QString &path)
{
    CTalDoc *doc = GetDocument();
    if (!doc)
        return;
    const WordFileStatus status = LoadStopListFile(*doc, path);
    // A stop list that was never saved has no file yet; anything else that
    // cannot be read is told, and the list stays as it was.
    if (status != WordFileStatus::Ok && QFileInfo::exists(path))
        ShowMessage(WordFileErrorText(status, path), QString(), MSG_OK | MSG_ICONWARNING);
}

void CMainFrame::ReloadStopList()
{
    if (CTalDoc *doc = GetDocument())
        LoadStopList(doc->m_wordSettings.m_strStopListPath);
}

void CMainFrame::AddWordsToStopList(const CIdArray &recordKeys)
{
    CTalDoc *doc = GetDocument();
    if (doc && AddWordRecordsToStopList(*doc, recordKeys))
        SaveStopList();
}

void CMainFrame::AddWordsToCategory(int categoryId, const CIdArray &recordKeys)
{
    CTalDoc *doc = GetDocument();
    if (!doc)
        return;
    const CIdArray added = AddWordRecordsToCategory(*doc, categoryId, recordKeys);
    for (int id : added)
        doc->GetPanes().NotifyObjectInserted(TOPIC_DICT_WORDS, id, -1, TOPIC_DICT_CATEGORIES, categoryId, true);
}
