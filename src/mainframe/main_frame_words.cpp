// The word analysis in the main window: the dictionary load at project open,
// the stop-list file, and the word table's commands.

#include "data/message_sink.h"
#include "data/tal_doc.h"
#include "data/topic_ids.h"
#include "mainframe/main_frame.h"
#include "platform/ui_strings.h"
#include "wordfreq/tal_doc_words.h"
#include "wordfreq/word_commands.h"

#include <QFileInfo>

namespace
{
constexpr int IDS_FILE_NOT_WRITTEN = 105904;
} // namespace

void CMainFrame::AttachWordHandlers()
{
    if (CTalDoc *doc = GetDocument())
        doc->m_loadDictionary = [doc](const QString &path) { return LoadDictionaryAtOpen(*doc, path); };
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
