// Reports the document writes into a rich text: the project information
// printout and the memo blocks of exports and printouts.

#include "data/coding_fields.h"
#include "data/coding_snapshot.h"
#include "data/pane_records.h"
#include "data/row_cursor.h"
#include "data/tal_doc.h"
#include "data/topic_ids.h"
#include "platform/locale_text.h"
#include "platform/ole_date.h"
#include "platform/rich_text_document.h"
#include "platform/ui_strings.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <cstring>

namespace
{

// Writes the project information and memo blocks into a rich text that the caller supplies. The
// information goes in at the start, and its title is then formatted through the underlying Qt
// document. Memo blocks go at the end: WriteMemoBlock builds the heading lines as one string,
// appends it, and streams the memo's own rich text in after it. WriteTextMemos feeds it the memos
// of one text that lie in a range of positions.
constexpr int IDS_INFO_TITLE = 57819;
constexpr int IDS_MEMO_TITLE = 1039;
constexpr int IDS_MEMO_CODE = 1040;
constexpr int IDS_MEMO_AUTHOR = 1041;
constexpr int IDS_MEMO_TEXT = 1042;
constexpr int IDS_MEMO_CODES = 1043;
constexpr int IDS_MEMO_DATE = 57713;
constexpr int IDS_MEMO_PARAGRAPH = 57834;

RichCharFormat ReportFormat(bool bold)
{
    RichCharFormat f;
    // Strikeout is in the mask but not in the effects, so applying the format turns it off; bold
    // is turned off the same way when not asked for.
    f.mask = CFM_BOLD | CFM_STRIKEOUT | CFM_FACE | CFM_SIZE;
    f.effects = bold ? CFE_BOLD : 0;
    f.height = 300;
    f.faceName = QStringLiteral("Arial");
    return f;
}

void AppendPlain(CRichTextDocument *target, const QString &text)
{
    const int end = target->GetTextLength();
    // An empty selection at the end makes ReplaceSel insert without overwriting anything.
    target->SetSel(end, end);
    target->ReplaceSel(&text);
}

} // namespace

bool CTalDoc::WriteProjectInfo(CRichTextDocument *target)
{
    if (!m_pEngine || !target)
        return false;
    target->SetCharFormatAll(ReportFormat(false));
    // The rows of the last query's result (code 0) are no coded segments.
    int codings = 0;
    {
        CRowScanner rows(m_store, TOPIC_CODINGS, {CodingField::CODE});
        for (int r = 0; r < rows.GetRowCount(); ++r)
            if (rows.Get(r, 0) != 0)
                ++codings;
    }
    const int counts[8] = {
        m_store.GetRowCount(TOPIC_TEXTGROUPS), m_store.GetRowCount(TOPIC_TEXTS),
        m_store.CountUserFields(TOPIC_TEXTS),  m_store.GetRowCount(TOPIC_TEXTSETS),
        m_store.GetRowCount(TOPIC_TEXTLINKS),  m_store.GetRowCount(TOPIC_CODEWORDS),
        codings,                               m_store.GetRowCount(TOPIC_MEMOS)};
    QString text = QStringLiteral("\r\r%1\r\r\r").arg(UiString(IDS_INFO_TITLE));
    // Captions are found by position: the string ids 57820 to 57827 follow the order of counts,
    // from text groups to memos. Reordering one side alone would put numbers under the wrong
    // captions.
    for (int i = 0; i < 8; ++i)
        text += UiString(IDS_INFO_TITLE + 1 + i) + QString::number(counts[i]) + u'\r';
    target->SetSel(0, 0);
    target->ReplaceSel(&text);

    // The title's paragraphs are the first three, however the title wraps.
    QTextDocument *doc = target->Document();
    // Two paragraph ends precede the title, so blocks 0 and 1 are empty and the title is block 2.
    const QTextBlock title = doc->findBlockByNumber(2);
    if (!title.isValid())
        return true;
    QTextCursor cursor(doc);
    cursor.setPosition(0);
    // The block length includes its separator, which the -1 leaves out. A title of 10 characters
    // starts at 2 with length 11, so the selection ends at 12.
    cursor.setPosition(title.position() + title.length() - 1, QTextCursor::KeepAnchor);
    QTextBlockFormat centred;
    centred.setAlignment(Qt::AlignHCenter);
    cursor.mergeBlockFormat(centred);
    target->SetSel(0, title.position() + title.length() - 1);
    target->SetSelCharFormat(ReportFormat(true));
    target->SetSel(0, 0);
    return true;
}

// A memo with a text shows that text and never its code, even if codeId is set as well; the code
// line is for memos without a text.
void CTalDoc::WriteMemoBlock(CRichTextDocument *target, const MemoRow &memo)
{
    auto fullName = [this](int topic, int id) {
        QString name;
        m_store.AppendRowText(topic, id, true, name);
        return name.left(OIR_MAX_NAME);
    };
    QString text = UiString(IDS_MEMO_TITLE) + QStringLiteral("\t\t") + memo.title + u'\r';
    if (memo.textId != 0) {
        text += UiString(IDS_MEMO_TEXT) + QStringLiteral("\t\t") + fullName(TOPIC_TEXTS, memo.textId) +
                u'\r';
        if (memo.paragraph != 0)
            text += UiString(IDS_MEMO_PARAGRAPH) + QStringLiteral("\t\t") +
                    QString::number(memo.paragraph) + u'\r';
    } else if (memo.codeId != 0) {
        text += UiString(IDS_MEMO_CODE) + u'\t' + fullName(TOPIC_CODEWORDS, memo.codeId) + u'\r';
    }
    text += UiString(IDS_MEMO_AUTHOR) + QStringLiteral("\t\t") + memo.author + u'\r';
    text += UiString(IDS_MEMO_DATE) + u'\t' +
            (memo.date.IsValid() ? LocaleDateText(DateTimeFromOleDate(memo.date.m_date)) : QString()) +
            u'\r';
    // The ids are packed 4 bytes each, and an incomplete rest is ignored: 10 bytes give 2 ids.
    // They are copied out because the bytes need not be aligned for an integer. Only the first
    // line carries the caption.
    const int codes = int(memo.codewords.size() / 4);
    for (int i = 0; i < codes; ++i) {
        qint32 id = 0;
        std::memcpy(&id, memo.codewords.constData() + 4 * i, 4);
        text += (i == 0 ? UiString(IDS_MEMO_CODES) + u'\t' : QStringLiteral("\t\t")) +
                fullName(TOPIC_CODEWORDS, id) + u'\r';
    }
    text += QStringLiteral("\r\r");
    AppendPlain(target, text);
    if (!memo.text.isEmpty()) {
        const int end = target->GetTextLength();
        // The memo's text is streamed in at the selection, so the caret must first stand behind
        // the heading lines just appended.
        target->SetSel(end, end);
        target->StreamIn(&memo.text, true);
    }
    AppendPlain(target, QStringLiteral("\r\r\r"));
}

// Both bounds are inclusive: with first 10 and last 20, memos at 10 and at 20 are written. A text
// without memos writes nothing and still returns true.
bool CTalDoc::WriteTextMemos(CRichTextDocument *target, int textId, int first, int last)
{
    if (!target)
        return false;
    CIdArray ids;
    if (!m_store.GetKeysByLink(TOPIC_MEMOS, TOPIC_TEXTS, textId, ids))
        return true;
    for (int id : ids) {
        RowCursor cursor;
        MemoRow memo;
        if (!m_store.ReadRow(TOPIC_MEMOS, id, cursor, true) || !memo.ReadFrom(cursor))
            continue;
        if (memo.pos >= first && memo.pos <= last)
            WriteMemoBlock(target, memo);
    }
    return true;
}
