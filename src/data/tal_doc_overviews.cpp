// The data of the overview tables that the document builds on demand: the
// link pairs and the rows of search hits.

#include "data/tal_doc.h"

#include "data/coding_fields.h"
#include "data/object_rows.h"
#include "data/pane_records.h"
#include "data/topic.h"
#include "data/topic_ids.h"
#include "platform/file_utils.h"
#include "platform/rich_text_document.h"
#include "platform/text_utils.h"

#include <QHash>
#include <unordered_map>
#include <QSet>

#include <memory>

namespace
{

// Fills the link pair and search hit topics row by row, and writes chosen memos to a file.
// BuildLinkList walks the links and asks one CTextExcerpts for the words and paragraph number at
// each end, so a text touched by many links is loaded once per build. Search hits arrive as a
// finished list and replace the topic's rows. The memo export only gathers the rows and leaves
// their layout to WriteMemoBlock.
constexpr int EXCERPT_CHARS = 62;
// Limits the excerpts as well as the link targets when they are stored in a pair row.
constexpr int TARGET_CHARS = 63;

// Link pair fields (topic 21).
constexpr int LP_TYPE = 1, LP_LINK1 = 2, LP_TEXT1 = 3, LP_PARA1 = 4, LP_EXCERPT1 = 5,
              LP_LINK2 = 6, LP_TEXT2 = 7, LP_PARA2 = 8, LP_EXCERPT2 = 9;
// Search hit fields (topic 9).
constexpr int SH_TYPE = 1, SH_TEXT = 2, SH_TERM = 3, SH_START = 4, SH_END = 5, SH_PARA = 6,
              SH_CATEGORY = 7;

// One text loaded for excerpts: its rich text and paragraph bounds.
struct LoadedText {
    std::unique_ptr<CRichTextDocument> text;
    QVector<int> bounds;
    // Stays false for an id of zero or below and for a row that cannot be read. An empty text
    // still counts as readable.
    bool readable = false;
};

// Texts read once per build of the link list.
class CTextExcerpts
{
public:
    explicit CTextExcerpts(CTopicStore &store) : m_store(store) {}
    // Gives 0 and an empty excerpt for an unreadable text, so a caller that reuses one string does
    // not store the words of the link before.
    int Excerpt(int textId, int start, int end, QString &excerpt)
    {
        excerpt.clear();
        LoadedText &loaded = Load(textId);
        if (!loaded.readable)
            return 0;
        excerpt = GetPlainTextExcerpt(loaded.text.get(), start, end, EXCERPT_CHARS);
        return GetParagraphNumber(start, true, loaded.bounds);
    }

private:
    // A failed load is kept too, so an unreadable text is tried once and not again for each link.
    // The reference stays valid while further texts are added, because unordered_map does not move
    // its elements when it grows.
    LoadedText &Load(int textId)
    {
        auto it = m_texts.find(textId);
        if (it != m_texts.end())
            return it->second;
        LoadedText loaded;
        RowCursor row;
        if (textId > 0 && m_store.ReadRow(TOPIC_TEXTS, textId, row, true)) {
            const QByteArray rtf = GetRowBlob(row, TextField::TEXT);
            loaded.text = std::make_unique<CRichTextDocument>();
            if (!rtf.isEmpty())
                loaded.text->StreamIn(&rtf, false);
            GetParagraphBounds(loaded.text.get(), loaded.bounds);
            loaded.readable = true;
        }
        return m_texts.emplace(textId, std::move(loaded)).first->second;
    }

    CTopicStore &m_store;
    std::unordered_map<int, LoadedText> m_texts;
};

QString TargetOfLink(const RowCursor &row)
{
    const QByteArray blob = GetRowBlob(row, LinkField::RTF);
    if (blob.size() < 2)
        return QString();
    // UTF-16 text, an odd last byte ignored, up to a terminator.
    QString target = QString::fromUtf16(reinterpret_cast<const char16_t *>(blob.constData()),
                                        blob.size() / 2);
    // With an explicit length, fromUtf16 runs past a zero, so the cut is made here. A blob of 9
    // bytes gives 4 characters; if the third is zero, the first two remain.
    const qsizetype zero = target.indexOf(QChar(0));
    if (zero >= 0)
        target.truncate(zero);
    return target;
}

} // namespace

// The loader lives for this call only, so each call reads the text again. BuildLinkList keeps its
// own loader for that reason.
int CTalDoc::GetAnchorExcerpt(int textId, int start, int end, QString &excerpt)
{
    CTextExcerpts texts(m_store);
    return texts.Excerpt(textId, start, end, excerpt);
}

// A textId of 0 lists the links of all texts, any other only the links anchored in that text. Rows
// are added to those the topic already holds.
void CTalDoc::BuildLinkList(int textId)
{
    CTopic *pairs = m_store.GetTopic(TOPIC_LINK_PAIRS);
    if (!pairs)
        return;
    CIdArray links;
    m_store.ListKeys(TOPIC_LINKS, links);
    std::sort(links.begin(), links.end());
    CTextExcerpts texts(m_store);
    RowCursor link, partner, out;
    QString excerpt;
    for (int id : std::as_const(links)) {
        // Read with true because TargetOfLink needs the link's blob. The partner is read with
        // false, as only its integer fields are used.
        if (!m_store.ReadRow(TOPIC_LINKS, id, link, true))
            continue;
        const int linkText = link.GetInt(LinkField::TEXT_ID);
        if (textId != 0 && linkText != textId)
            continue;
        if (!m_store.NewRow(TOPIC_LINK_PAIRS, out, 0))
            return;
        out.SetInt(LP_TYPE, 0);
        out.SetInt(LP_LINK1, id);
        out.SetInt(LP_TEXT1, linkText);
        // Excerpt fills the string while giving the paragraph number, so this call must come
        // before the excerpt column is set. The partner's call overwrites the same string.
        out.SetInt(LP_PARA1, texts.Excerpt(linkText, link.GetInt(LinkField::START_CHAR),
                                           link.GetInt(LinkField::FINISH_CHAR), excerpt));
        out.SetText(LP_EXCERPT1, excerpt.left(TARGET_CHARS));
        const int partnerId = link.GetInt(LinkField::PARTNER);
        // A partner id whose row cannot be read still yields a pair row, of type 0 and with the
        // second half left unset.
        if (partnerId <= 0) {
            const QString target = TargetOfLink(link);
            // The ending is tested on the whole target, before the cut to TARGET_CHARS, so a long
            // path keeps its type. "tour.KML" gives 2, while "notes.pdf" or an empty target gives
            // 1.
            out.SetInt(LP_TYPE, target.right(4).compare(QStringLiteral(".kml"),
                                                        Qt::CaseInsensitive) == 0
                                    ? 2
                                    : 1);
            out.SetText(LP_EXCERPT2, target.left(TARGET_CHARS));
        } else if (m_store.ReadRow(TOPIC_LINKS, partnerId, partner, false)) {
            const int partnerText = partner.GetInt(LinkField::TEXT_ID);
            out.SetInt(LP_LINK2, partnerId);
            out.SetInt(LP_TEXT2, partnerText);
            out.SetInt(LP_PARA2,
                       texts.Excerpt(partnerText, partner.GetInt(LinkField::START_CHAR),
                                     partner.GetInt(LinkField::FINISH_CHAR), excerpt));
            out.SetText(LP_EXCERPT2, excerpt.left(TARGET_CHARS));
        }
        out.WriteRow(false, false);
    }
}

bool CTalDoc::SetSearchHitRows(const QList<SearchHitRow> &hits, bool listCategory)
{
    CTopic *topic = m_store.GetTopic(TOPIC_SEARCH_HITS);
    if (!topic)
        return false;
    topic->ClearRows();
    QSet<int> textIds;
    RowCursor row;
    for (const SearchHitRow &hit : hits) {
        // Hits kept from before (a word count's) may name a text deleted since.
        if (!RowExists(m_store, TOPIC_TEXTS, hit.textId))
            continue;
        if (!m_store.NewRow(TOPIC_SEARCH_HITS, row, 0))
            break;
        row.SetInt(SH_TYPE, hit.color);
        row.SetInt(SH_TEXT, hit.textId);
        row.SetInt(SH_START, hit.start);
        // An end of -1 is worked out from the whole term, not from the shortened one stored below:
        // start 10 with a term of 4 characters gives 14.
        row.SetInt(SH_END, hit.end == -1 ? hit.start + int(hit.term.size()) : hit.end);
        row.SetInt(SH_PARA, hit.paragraph);
        row.SetText(SH_TERM, hit.term.left(FIELD_TEXT_CHARS));
        row.SetInt(SH_CATEGORY, hit.category);
        row.WriteRow(false, false);
        textIds.insert(hit.textId);
    }
    // Counts distinct texts among the rows written, so hits in texts 5, 5 and 8 give 2.
    m_nHitTextCount = int(textIds.size());
    // The category is stored in the rows either way; listCategory changes only the state of the
    // field.
    m_store.SetFieldState(TOPIC_SEARCH_HITS, SH_CATEGORY, listCategory ? 1 : 9);
    return true;
}

// Memos are appended to target in the order of ids, and the whole of target is then written,
// including what it held before. Rows that cannot be read are passed over without failing the
// export.
bool CTalDoc::ExportMemos(const QString &path, const CIdArray &ids, CRichTextDocument *target)
{
    if (!target)
        return false;
    for (int id : ids) {
        RowCursor cursor;
        MemoRow memo;
        if (!m_store.ReadRow(TOPIC_MEMOS, id, cursor, true) || !memo.ReadFrom(cursor))
            continue;
        WriteMemoBlock(target, memo);
    }
    QByteArray rtf;
    target->StreamOut(rtf, false, true);
    return WriteFileReplacing(path, rtf);
}
