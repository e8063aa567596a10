// The word analysis in the main window: the dictionary load at project open,
// and the commands and windows of word counts, dictionaries and stop lists.

#include "data/tal_doc.h"
#include "mainframe/main_frame.h"
#include "wordfreq/tal_doc_words.h"

void CMainFrame::AttachWordHandlers()
{
    if (CTalDoc *doc = GetDocument())
        doc->m_loadDictionary = [doc](const QString &path) { return LoadDictionaryAtOpen(*doc, path); };
}
