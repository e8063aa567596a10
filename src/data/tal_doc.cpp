#include "data/tal_doc.h"

#include "data/data_engine.h"
#include "data/frame_hooks.h"
#include "data/message_sink.h"
#include "data/object_fields.h"
#include "data/object_rows.h"
#include "data/packed_blob.h"
#include "data/row_cursor.h"
#include "data/text_value.h"
#include "platform/progress_text_sink.h"

#include <QFileInfo>
#include <QSet>

#include <utility>
#include <vector>

namespace {

// The topics every document holds from its construction: the stored ones get
// their fields and rows when a project is loaded, the in-memory ones their
// fields when they are defined. The code-category table is made on demand.
constexpr int DOCUMENT_TOPICS[] = {
    TOPIC_TEXTGROUPS,     TOPIC_TEXTSETS,     TOPIC_TEXTS,           TOPIC_TEXTLINKS,
    TOPIC_CODEWORDS,      TOPIC_WORDSETS,     TOPIC_WORDLINKS,       TOPIC_CODINGS,
    TOPIC_MEMOS,          TOPIC_LINKS,        TOPIC_SEARCH_HITS,     TOPIC_WORD_RECORDS,
    TOPIC_DICT_CATEGORIES, TOPIC_DICT_WORDS,  TOPIC_LINK_PAIRS,      TOPIC_VARIABLES,
};

} // namespace

CTalDoc::CTalDoc() : m_strDictionaryPath(m_wordSettings.m_strDictionaryPath)
{
    for (int topic : DOCUMENT_TOPICS)
        m_store.CreateTopic(topic);
    // A text whose stored words cannot be read is left alone: no mend,
    // no edit and no write of it works on what was made of its bytes.
    // Bytes that are not a whole rich text count as such a text too.
    m_store.GetTopic(TOPIC_TEXTS)->SetWholeBlobsOnly(true);
    // The words read to judge a value are kept for whoever reads them next.
    m_store.GetTopic(TOPIC_TEXTS)->SetWholeRowCheck([this](const RowCursor &row) {
        std::shared_ptr<const PlainTextEntry> words = m_plainTexts.Peek(row.GetKey());
        const bool known = words != nullptr;
        const bool whole =
            JudgeTextValue(GetRowBlob(row, TEXT_FIELD_TEXT),
                           ClaimsOfText(m_store, row.GetKey()), &words)
                .whole;
        if (whole && !known)
            m_plainTexts.Keep(row.GetKey(), words);
        return whole;
    });
    m_options.SetTopicStore(&m_store);
    m_plainTexts.SetLoader([this](int textId, QByteArray &rtf, TextClaims &claims) {
        // As stored: a prefetch unpacks and judges its texts on several
        // threads.
        CKeepPackedBlobs stored;
        RowCursor row;
        if (!m_store.ReadRow(TOPIC_TEXTS, textId, row, true))
            return false;
        rtf = GetRowBlob(row, TEXT_FIELD_TEXT);
        claims = ClaimsOfText(m_store, textId);
        return true;
    });
    m_plainTexts.SetUnreadableNote([this](int textId) { NoteUnreadableText(textId); });
    m_store.SetKeysUsedUpNote([this](int topicId) { TellKeysUsedUp(topicId); });
}

CTalDoc::~CTalDoc()
{
    // The rows go first, then the engine closes the database; the topics
    // themselves go with the store.
    m_store.ClearAll();
    CloseProjectFile();
}

void CTalDoc::SetTitle(const QString &title)
{
    m_strTitle = title;
    if (CFrameHooks *frame = GetFrame())
        frame->SetMainWindowTitle(title);
}

void CTalDoc::DeleteContents()
{
    m_store.ClearAll();
}

bool CTalDoc::OnNewDocument()
{
    DeleteContents();
    m_bModified = false;
    return true;
}

bool CTalDoc::OnOpenDocument(const QString &path)
{
    const QFileInfo file(path);
    if (path.isEmpty() || !file.isFile() || !file.isReadable())
        return false;
    DeleteContents();
    m_bModified = false;
    m_strProjectPath = path;
    return true;
}

void CTalDoc::ClearProjectData()
{
    m_nOpenTextId = 0;
    m_nClipboardCodeId = 0;
    m_nActivatedTexts = 0;
    m_nActivatedCodes = 0;
    m_nRetrievedCodings = 0;
    m_plainTexts.Clear();
    m_store.ClearAll();
    m_panes.ResetAll();
}

void CTalDoc::SetFrame(CFrameHooks *frame)
{
    m_panes.SetFrame(frame);
}

CFrameHooks *CTalDoc::GetFrame() const
{
    return m_panes.GetFrame();
}

int CTalDoc::ShowMessage(const QString &text, const QString &caption, unsigned style) const
{
    if (!m_pMessages)
        return DefaultMessageAnswer(style);
    return m_pMessages->ShowMessage(text, caption, style);
}

void CTalDoc::SetProgressText(const QString &text) const
{
    ::SetProgressText(text);
}

void CTalDoc::NotifyRowChanged(int topic, int id)
{
    m_panes.NotifyObjectChanged(topic, id);
}

void CTalDoc::NotifyRowsChanged(int topic, const QList<int> &ids)
{
    for (int id : ids)
        m_panes.NotifyObjectChanged(topic, id);
}

void CTalDoc::NotifyLinkedRowsChanged(int topic, int parentTopic, int parentId)
{
    CIdArray ids;
    m_store.GetKeysByLink(topic, parentTopic, parentId, ids);
    for (int id : std::as_const(ids))
        m_panes.NotifyObjectChanged(topic, id);
}

void CTalDoc::NotifyCodesetsOfCode(int codeId)
{
    CIdArray links;
    m_store.GetKeysByLink(TOPIC_WORDLINKS, TOPIC_CODEWORDS, codeId, links);
    if (links.isEmpty())
        return;
    QList<int> sets;
    for (int link : std::as_const(links)) {
        m_panes.NotifyObjectChanged(TOPIC_WORDLINKS, link);
        const int set = m_store.GetLinkedKey(TOPIC_WORDLINKS, link, TOPIC_WORDSETS);
        if (set != 0 && !sets.contains(set))
            sets.append(set);
    }
    for (int set : std::as_const(sets))
        m_panes.NotifyObjectChanged(TOPIC_WORDSETS, set);
    m_panes.NotifyObjectChanged(TOPIC_CODESET_ROOT, 0);
}

bool CTalDoc::BeginLabelEdit(int topic, int id)
{
    return m_panes.BeginLabelEdit(topic, id);
}

void CTalDoc::SelectInPanes(int topic, int id)
{
    m_panes.SelectObject(topic, id);
}

void CTalDoc::SelectText(int textId)
{
    m_panes.SelectObject(TOPIC_TEXTS, textId);
}

void CTalDoc::RefreshTextRoot()
{
    m_panes.RefreshObject(TOPIC_TEXT_ROOT, 0);
}

void CTalDoc::RefreshSetRoot()
{
    m_panes.RefreshObject(TOPIC_SET_ROOT, 0);
}

void CTalDoc::RefreshCodesetRoot()
{
    m_panes.RefreshObject(TOPIC_CODESET_ROOT, 0);
}

void CTalDoc::RefreshTextGroup(int groupId)
{
    m_panes.RefreshObject(TOPIC_TEXTGROUPS, groupId);
}

void CTalDoc::RefreshTextSet(int setId)
{
    m_panes.RefreshObject(TOPIC_TEXTSETS, setId);
}

void CTalDoc::RefreshCodeset(int codesetId)
{
    m_panes.RefreshObject(TOPIC_WORDSETS, codesetId);
}

void CTalDoc::RefreshCode(int codeId)
{
    if (codeId == 0)
        m_panes.RefreshObject(TOPIC_CODE_ROOT, 0);
    else
        m_panes.RefreshObject(TOPIC_CODEWORDS, codeId);
}

namespace {

// Walks the code tree below a code depth first, each code right before its own
// subcodes. A code met a second time (a damaged file whose Parent fields form
// a cycle) is not entered again, so the walk always ends.
template <typename Visit>
void WalkSubcodes(const CTopicStore &store, int codeId, Visit visit)
{
    struct Level
    {
        CIdArray children;
        qsizetype next = 0;
    };
    QSet<int> seen{codeId};
    std::vector<Level> stack(1);
    store.GetKeysByLink(TOPIC_CODEWORDS, TOPIC_CODEWORDS, codeId, stack.back().children);
    while (!stack.empty()) {
        Level &level = stack.back();
        if (level.next >= level.children.size()) {
            stack.pop_back();
            continue;
        }
        const int child = level.children[level.next++];
        if (seen.contains(child))
            continue;
        seen.insert(child);
        visit(child);
        Level below;
        store.GetKeysByLink(TOPIC_CODEWORDS, TOPIC_CODEWORDS, child, below.children);
        stack.push_back(std::move(below));
    }
}

} // namespace

void CTalDoc::CollectSubcodes(int codeId, QList<int> &codes) const
{
    WalkSubcodes(m_store, codeId, [&codes](int code) { codes.append(code); });
}

void CTalDoc::NotifyCodeSubtreeAdded(int codeId)
{
    // Each code's subcodes are announced in one call, after the code itself
    // was announced to its own parent.
    QSet<int> seen{codeId};
    std::vector<int> pending{codeId};
    while (!pending.empty()) {
        const int parent = pending.back();
        pending.pop_back();
        CIdArray children;
        m_store.GetKeysByLink(TOPIC_CODEWORDS, TOPIC_CODEWORDS, parent, children);
        CIdArray fresh;
        for (int child : std::as_const(children)) {
            if (!seen.contains(child)) {
                seen.insert(child);
                fresh.append(child);
            }
        }
        m_panes.NotifyObjectsAdded(TOPIC_CODEWORDS, fresh, TOPIC_CODE_ROOT, parent);
        for (qsizetype i = fresh.size(); i-- > 0;)
            pending.push_back(fresh[i]);
    }
}
