// Search hits turned back into text: the context of one hit, the writers that
// put listed hits with their context into a rich-text document (the hit
// export), and autocoding of every hit, or of any list of passages, with one
// code.

#include "data/tal_doc.h"

#include "data/coding_fields.h"
#include "data/object_rows.h"
#include "data/object_transaction.h"
#include "data/pane_records.h"
#include "data/row_cursor.h"
#include "data/search_hits.h"
#include "platform/rich_text_document.h"
#include "platform/text_utils.h"
#include "platform/count_text.h"
#include "platform/ui_strings.h"

#include <QElapsedTimer>
#include <QHash>
#include <QSet>

#include <algorithm>

namespace
{

constexpr int IDS_PASSAGES_CODED = 57747;
constexpr int IDS_PASSAGE_CODED = 142776;
constexpr int PREVIEW_CHARS = 63;
// The popup's line moves at most this often; each move repaints.
constexpr qint64 PROGRESS_INTERVAL_MS = 50;

enum class HitContext { Exact, Sentence };

// Moves the wait popup's "n passages coded" line now and then, and always
// for the last one.
class CCodingProgress
{
public:
    explicit CCodingProgress(const CTalDoc &doc) : m_doc(doc) { m_clock.start(); }
    void Show(int count, bool force = false)
    {
        if (!force && m_shown >= 0 && m_clock.elapsed() - m_shown < PROGRESS_INTERVAL_MS)
            return;
        m_shown = m_clock.elapsed();
        // The strings are looked up once each, not at every passage.
        const int id = CountedStringId(count, IDS_PASSAGE_CODED, IDS_PASSAGES_CODED);
        auto format = m_formats.find(id);
        if (format == m_formats.end())
            format = m_formats.insert(id, UiString(id));
        m_doc.SetProgressText(UiFormat(*format, {QString::number(count)}));
    }

private:
    const CTalDoc &m_doc;
    QHash<int, QString> m_formats;
    QElapsedTimer m_clock;
    qint64 m_shown = -1;
};

// What one autocoding run did with its passages: codings stored (some in
// place of a coding of the code inside or around them), and passages that
// already carried exactly such a coding. A range the run itself coded
// before is neither.
class CCodingTally
{
public:
    // Counts the outcome of one InsertCoding of the range.
    void Count(int textId, int start, int finish, bool join, bool added, bool replaced)
    {
        const Range range{textId, start, finish};
        if (added || replaced) {
            ++stored;
            if (replaced)
                ++this->replaced;
            m_coded.insert(range);
        } else if (join && !m_coded.contains(range)) {
            // Refused as identical to a coding that was there before the run.
            ++alreadyCoded;
            m_coded.insert(range);
        }
    }
    // Hands the figures to the caller's counters; none when the run was not kept.
    int Report(bool kept, int *replacedOut, int *alreadyOut) const
    {
        if (replacedOut)
            *replacedOut = kept ? replaced : 0;
        if (alreadyOut)
            *alreadyOut = kept ? alreadyCoded : 0;
        return kept ? stored : 0;
    }

    int stored = 0;
    int replaced = 0;
    int alreadyCoded = 0;

private:
    struct Range {
        int text, start, finish;
        bool operator==(const Range &o) const
        {
            return text == o.text && start == o.start && finish == o.finish;
        }
    };
    friend size_t qHash(const Range &r, size_t seed = 0)
    {
        return qHashMulti(seed, r.text, r.start, r.finish);
    }
    QSet<Range> m_coded;
};

int ContextCount(int value)
{
    return std::clamp(value, 0, 100);
}

// The end (exclusive) of paragraph k. The last paragraph's pair ends at the
// text's last character, which belongs to it.
int ParagraphEnd(const QVector<int> &bounds, int k, int length)
{
    const int pairs = int(bounds.size() / 2);
    const int start = bounds.at(2 * k), end = bounds.at(2 * k + 1);
    if (k == pairs - 1 && end == length - 1 && start <= end)
        return length;
    return end;
}

// The characters of paragraphs first..last.
void ParagraphSpan(const QVector<int> &bounds, int first, int last, int length, int &start, int &end)
{
    start = std::clamp(bounds.at(2 * first), 0, length);
    end = std::clamp(ParagraphEnd(bounds, last, length), start, length);
}

// A range cut to the text; false when nothing of it is left.
bool ClampRange(int &start, int &end, int length)
{
    if (start > end)
        std::swap(start, end);
    start = std::clamp(start, 0, length);
    end = std::clamp(end, 0, length);
    return start < end;
}

QString Heading(CTopicStore &store, int textId, const QString &numbers)
{
    QString name;
    store.AppendRowText(TOPIC_TEXTS, textId, true, name);
    return name + QStringLiteral(" (") + numbers + QStringLiteral(")\n");
}

// Inserts plain text at `at` and moves `at` past it.
void InsertPlain(CRichTextDocument *target, int &at, const QString &text)
{
    const int before = target->GetTextLength();
    target->SetSel(at, at);
    target->ReplaceSel(&text);
    at += target->GetTextLength() - before;
}

// Inserts rich text at `at` and moves `at` past it.
void InsertRich(CRichTextDocument *target, int &at, const QByteArray &rtf)
{
    const int before = target->GetTextLength();
    target->SetSel(at, at);
    target->StreamIn(&rtf, true);
    at += target->GetTextLength() - before;
}

} // namespace

// Reads a text's rich text; false when the text cannot be read.
static bool ReadTextRtf(CTopicStore &store, int textId, QByteArray &rtf)
{
    RowCursor row;
    if (textId <= 0 || !store.ReadRow(TOPIC_TEXTS, textId, row, true))
        return false;
    rtf = GetRowBlob(row, TextField::TEXT);
    return true;
}

QString CTalDoc::GetSearchHitText(int hitId, CRichTextDocument *text)
{
    ::SearchHitRow hit;
    if (!text || !ReadSearchHitRow(m_store, hitId, hit))
        return QString();
    int start = hit.start, end = hit.end;
    if (!ClampRange(start, end, text->GetTextLength()))
        return QString();
    return text->GetTextRange(start, end);
}

QString CTalDoc::GetSearchHitSentence(int hitId, CRichTextDocument *text)
{
    ::SearchHitRow hit;
    if (!text || !ReadSearchHitRow(m_store, hitId, hit))
        return QString();
    const QString plain = text->GetText();
    int start = 0, end = 0;
    HitSentenceRange(plain, hit.start, hit.end, false, start, end);
    return plain.mid(start, end - start);
}

QString CTalDoc::GetSearchHitParagraphs(int hitId, CRichTextDocument *text,
                                        const QVector<int> &bounds)
{
    ::SearchHitRow hit;
    if (!text || !ReadSearchHitRow(m_store, hitId, hit))
        return QString();
    int first = 0, last = 0;
    if (!HitParagraphRange(bounds, hit.paragraph, hit.start, ContextCount(m_options.m_nContextBefore),
                           ContextCount(m_options.m_nContextAfter), first, last))
        return QString();
    int start = 0, end = 0;
    ParagraphSpan(bounds, first, last, text->GetTextLength(), start, end);
    return text->GetTextRange(start, end);
}

// The exact and sentence writers: the output document doubles as the place
// the hit's text is loaded, always after the output written so far.
static int WriteHitsInPlace(CTalDoc &doc, const QList<int> &hitIds, CRichTextDocument *output,
                            HitContext context)
{
    if (!output || hitIds.isEmpty())
        return 0;
    CTopicStore &store = doc.GetStore();
    int at = 0;
    int current = 0;
    QString plain;
    int written = 0;
    for (int id : hitIds) {
        ::SearchHitRow hit;
        if (!ReadSearchHitRow(store, id, hit))
            continue;
        if (hit.textId != current) {
            QByteArray rtf;
            // A hit whose text cannot be read is left out: the text loaded
            // before belongs to another hit.
            if (!ReadTextRtf(store, hit.textId, rtf))
                continue;
            // The text takes the place of the one loaded before, after the
            // output written so far.
            output->SetSel(at, -1);
            output->StreamIn(&rtf, true);
            current = hit.textId;
            plain = output->GetTextRange(at, -1);
        }
        const int length = int(plain.size());
        int s = hit.start, e = hit.end;
        if (context == HitContext::Sentence) {
            HitSentenceRange(plain, hit.start, hit.end, false, s, e);
        }
        if (!ClampRange(s, e, length))
            continue;
        QByteArray piece;
        output->SetSel(at + s, at + e);
        output->StreamOut(piece, true, true);
        InsertPlain(output, at, Heading(store, hit.textId, QString::number(hit.paragraph)));
        InsertRich(output, at, piece);
        InsertPlain(output, at, QStringLiteral("\n\n"));
        ++written;
    }
    if (at > 0 || current != 0) {
        output->SetSel(at, -1);
        output->StreamIn(nullptr, true);
    }
    return written;
}

int CTalDoc::WriteSearchHitsExact(const QList<int> &hitIds, CRichTextDocument *output)
{
    return WriteHitsInPlace(*this, hitIds, output, HitContext::Exact);
}

int CTalDoc::WriteSearchHitsSentence(const QList<int> &hitIds, CRichTextDocument *output)
{
    return WriteHitsInPlace(*this, hitIds, output, HitContext::Sentence);
}

int CTalDoc::WriteSearchHitsParagraphs(const QList<int> &hitIds, CRichTextDocument *output,
                                       CRichTextDocument *scratch)
{
    if (!output || !scratch || hitIds.isEmpty())
        return 0;
    const int before = ContextCount(m_options.m_nContextBefore);
    const int after = ContextCount(m_options.m_nContextAfter);
    int at = 0;
    int current = 0;
    int length = 0;
    QVector<int> bounds;
    QList<HitParagraphBlock> blocks;
    int written = 0;
    auto flush = [&] {
        for (const HitParagraphBlock &block : std::as_const(blocks)) {
            int start = 0, end = 0;
            ParagraphSpan(bounds, block.first, block.last, length, start, end);
            QByteArray piece;
            scratch->SetSel(start, end);
            scratch->StreamOut(piece, true, true);
            const QString numbers =
                QString::number(block.first + 1) + u'-' + QString::number(block.last + 1);
            InsertPlain(output, at, Heading(m_store, current, numbers) + block.terms + u'\n');
            InsertRich(output, at, piece);
            InsertPlain(output, at, QStringLiteral("\n\n"));
            ++written;
        }
        blocks.clear();
    };
    for (int id : hitIds) {
        ::SearchHitRow hit;
        if (!ReadSearchHitRow(m_store, id, hit))
            continue;
        if (hit.textId != current) {
            QByteArray rtf;
            if (!ReadTextRtf(m_store, hit.textId, rtf))
                continue;
            flush();
            scratch->StreamIn(&rtf, false);
            const QString plain = scratch->GetText();
            length = int(plain.size());
            GetParagraphBoundsOfText(plain, bounds);
            current = hit.textId;
        }
        HitParagraphBlock block;
        if (!HitParagraphRange(bounds, hit.paragraph, hit.start, before, after, block.first,
                               block.last))
            continue;
        block.terms = hit.term;
        AddParagraphBlock(blocks, block);
    }
    flush();
    return written;
}

int CTalDoc::AutoCodeSearchHits(int codeId, CRichTextDocument *scratch, int *replaced,
                                int *alreadyCoded)
{
    const CSkippedTextsScope skipped(*this);
    if (replaced)
        *replaced = 0;
    if (alreadyCoded)
        *alreadyCoded = 0;
    switch (m_options.m_nHitContext) {
    case 0:
        return AutoCodeSearchHitsExact(codeId, scratch, replaced, alreadyCoded);
    case 1:
        return AutoCodeSearchHitsSentence(codeId, scratch, replaced, alreadyCoded);
    case 2:
        return AutoCodeSearchHitsParagraphs(codeId, scratch, replaced, alreadyCoded);
    default:
        return 0;
    }
}

namespace
{

// What the three autocoding modes share: the hits in row order, the text
// loaded in the scratch document, one action, one transaction, progress.
class CHitCoder
{
public:
    CHitCoder(CTalDoc &doc, int codeId, CRichTextDocument *scratch)
        : m_doc(doc), m_code(codeId), m_scratch(scratch), m_scope(doc), m_progress(doc),
          m_weight(std::clamp(doc.m_options.m_nAutoCodeWeight, 0, 100))
    {
        doc.GetStore().ListKeys(TOPIC_SEARCH_HITS, m_keys);
    }

    bool Usable() const { return m_scratch && m_code > 0 && !m_keys.isEmpty(); }
    const CIdArray &Keys() const { return m_keys; }

    // Loads the hit's text unless it is loaded; false when it cannot be read.
    bool Load(int textId, bool &changed)
    {
        changed = textId != m_current;
        if (!changed)
            return true;
        QByteArray rtf;
        if (!ReadTextRtf(m_doc.GetStore(), textId, rtf)) {
            m_current = 0;
            return false;
        }
        m_scratch->StreamIn(&rtf, false);
        m_plain = m_scratch->GetText();
        GetParagraphBoundsOfText(m_plain, m_bounds);
        m_current = textId;
        return true;
    }
    const QString &Plain() const { return m_plain; }
    const QVector<int> &Bounds() const { return m_bounds; }
    int Current() const { return m_current; }

    // Codes start..end of the loaded text; true when a coding was written
    // (added, or in place of one of the code inside or around it).
    bool Code(int start, int end)
    {
        if (m_scope.Broken())
            return false;
        CodingRow row;
        row.textId = m_current;
        row.codeId = m_code;
        row.startChar = start;
        row.finishChar = end;
        GetRangeParagraphs(start, end, m_bounds, row.startPara, row.finishPara);
        row.weight = m_weight;
        row.preview = GetPlainTextExcerpt(m_scratch, start, end, PREVIEW_CHARS).left(PREVIEW_CHARS);
        m_scratch->SetSel(start, end);
        m_scratch->StreamOut(row.text, true, true);
        bool added = false;
        bool replaced = false;
        const bool join = m_doc.InsertCoding(row, m_action, 0, &added, &replaced);
        // An identical coding asks for a retrieval too, though nothing changed.
        if (join && (added || replaced))
            m_rerun = true;
        m_tally.Count(m_current, start, end, join, added, replaced);
        return added || replaced;
    }

    void Progress(int count, bool force = false) { m_progress.Show(count, force); }

    // Commits the run and runs the retrieval again when a coding takes part.
    // The count of codings stored: none when the file refused the run.
    int Finish(int count, int *replaced, int *alreadyCoded)
    {
        Progress(count, true);
        const bool stored = m_scope.Commit();
        if (stored && m_rerun)
            m_doc.RunRetrieval(m_doc.m_options, false);
        return m_tally.Report(stored, replaced, alreadyCoded);
    }

private:
    CTalDoc &m_doc;
    int m_code;
    CRichTextDocument *m_scratch;
    CBulkWriteScope m_scope;
    CCodingProgress m_progress;
    int m_weight;
    CIdArray m_keys;
    int m_current = 0;
    QString m_plain;
    QVector<int> m_bounds;
    int m_action = 0; // the first coding starts the run's action
    bool m_rerun = false;
    CCodingTally m_tally;
};

} // namespace

int CTalDoc::AutoCodeSearchHitsExact(int codeId, CRichTextDocument *scratch, int *replaced,
                                     int *alreadyCoded)
{
    CCodingTally().Report(false, replaced, alreadyCoded);
    CHitCoder coder(*this, codeId, scratch);
    if (!coder.Usable())
        return 0;
    int count = 0;
    for (int key : coder.Keys()) {
        ::SearchHitRow hit;
        bool changed = false;
        if (!ReadSearchHitRow(m_store, key, hit) || !coder.Load(hit.textId, changed))
            continue;
        int start = hit.start, end = hit.end;
        if (!ClampRange(start, end, int(coder.Plain().size())))
            continue;
        coder.Code(start, end);
        coder.Progress(++count);
    }
    return coder.Finish(count, replaced, alreadyCoded);
}

int CTalDoc::AutoCodeSearchHitsSentence(int codeId, CRichTextDocument *scratch, int *replaced,
                                        int *alreadyCoded)
{
    CCodingTally().Report(false, replaced, alreadyCoded);
    CHitCoder coder(*this, codeId, scratch);
    if (!coder.Usable())
        return 0;
    int count = 0;
    for (int key : coder.Keys()) {
        ::SearchHitRow hit;
        bool changed = false;
        if (!ReadSearchHitRow(m_store, key, hit) || !coder.Load(hit.textId, changed))
            continue;
        const QString &plain = coder.Plain();
        const int length = int(plain.size());
        int start = 0, end = 0;
        HitSentenceRange(plain, hit.start, hit.end, true, start, end);
        if (!ClampRange(start, end, length))
            continue;
        // Two hits of one sentence give one range: the second is refused as
        // identical and not counted. A sentence whose coding replaced a
        // smaller or larger one of the code is coded and counts.
        if (coder.Code(start, end))
            ++count;
        coder.Progress(count);
    }
    return coder.Finish(count, replaced, alreadyCoded);
}

int CTalDoc::AutoCodeSearchHitsParagraphs(int codeId, CRichTextDocument *scratch,
                                          int *replaced, int *alreadyCoded)
{
    CCodingTally().Report(false, replaced, alreadyCoded);
    CHitCoder coder(*this, codeId, scratch);
    if (!coder.Usable())
        return 0;
    const int before = ContextCount(m_options.m_nContextBefore);
    const int after = ContextCount(m_options.m_nContextAfter);
    const QVector<int> &bounds = coder.Bounds();
    QList<HitParagraphBlock> blocks;
    int count = 0;
    auto codeBlocks = [&] {
        const int length = int(coder.Plain().size());
        for (const HitParagraphBlock &block : std::as_const(blocks)) {
            int start = 0, end = 0;
            ParagraphSpan(bounds, block.first, block.last, length, start, end);
            if (start >= end)
                continue;
            coder.Code(start, end);
            coder.Progress(++count);
        }
        blocks.clear();
    };
    for (int key : coder.Keys()) {
        ::SearchHitRow hit;
        if (!ReadSearchHitRow(m_store, key, hit))
            continue;
        if (hit.textId != coder.Current()) {
            // The ranges of the text loaded so far go before another loads.
            codeBlocks();
            bool changed = false;
            if (!coder.Load(hit.textId, changed))
                continue;
        }
        HitParagraphBlock block;
        if (HitParagraphRange(bounds, hit.paragraph, hit.start, before, after, block.first,
                              block.last))
            AddParagraphBlock(blocks, block);
    }
    codeBlocks();
    return coder.Finish(count, replaced, alreadyCoded);
}

int CTalDoc::AutoCodePassages(QList<CodingRow> &rows, int codeId, int weight, bool &rerun,
                              int *replaced, int *alreadyCoded)
{
    rerun = false;
    CCodingTally tally;
    tally.Report(false, replaced, alreadyCoded);
    if (codeId <= 0 || rows.isEmpty())
        return 0;
    CBulkWriteScope scope(*this);
    CCodingProgress progress(*this);
    int action = 0; // the first coding starts the run's action
    int count = 0;
    for (CodingRow &passage : rows) {
        CodingRow row;
        row.textId = passage.textId;
        row.codeId = codeId;
        row.startChar = passage.startChar;
        row.finishChar = passage.finishChar;
        row.startPara = passage.startPara;
        row.finishPara = passage.finishPara;
        row.weight = std::clamp(weight, 0, 100);
        row.preview = passage.preview.left(PREVIEW_CHARS);
        row.text = std::move(passage.text);
        passage.text = QByteArray();
        bool added = false;
        bool took = false;
        const bool join = InsertCoding(row, action, 0, &added, &took);
        // An identical coding asks for a retrieval too, though nothing changed.
        if (join && (added || took))
            rerun = true;
        tally.Count(row.textId, row.startChar, row.finishChar, join, added, took);
        if (scope.Broken())
            break;
        progress.Show(++count);
    }
    progress.Show(count, true);
    const bool kept = scope.Commit();
    // Nothing of a refused run was kept.
    if (!kept)
        rerun = false;
    return tally.Report(kept, replaced, alreadyCoded);
}
