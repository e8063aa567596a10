/*
 * Converts between QTextDocument content and the model's plain text, and maps positions to
 * paragraphs. Reading joins the document's blocks with "\r"; the insertable form prepares such
 * text for the way back. A paragraph table is a sorted snapshot of block starts, so build it again
 * after the text changes.
 */
#include "platform/rich_text_positions.h"

#include <QTextBlock>
#include <QTextDocument>

#include <algorithm>

int RichTextSize(const QTextDocument *document)
{
    // An empty QTextDocument already counts one character, its final mark, and so gives 0.
    return document ? qMax(0, document->characterCount() - 1) : 0;
}

QString RichTextPlainText(const QTextDocument *document, int start, int end)
{
    const int size = RichTextSize(document);
    if (end < 0 || end > size)
        end = size;
    // A null document has size 0, so both ends become 0 and the return below comes before the
    // document is used.
    start = qBound(0, start, end);
    QString out;
    if (start == end)
        return out;
    out.reserve(end - start);
    for (QTextBlock block = document->findBlock(start); block.isValid(); block = block.next()) {
        const int bs = block.position();
        if (bs >= end)
            break;
        const QString text = block.text();
        const int from = qMax(start, bs) - bs;
        const int to = qMin<int>(end - bs, int(text.size()));
        if (to > from)
            out.append(QStringView(text).mid(from, to - from));
        // With blocks "ab" and "cd", range 0..2 gives "ab", 0..3 gives "ab\r" and 0..4 gives
        // "ab\rc".
        if (bs + text.size() < end) // the paragraph's end mark lies inside the range
            out.append(QChar(u'\r'));
    }
    for (QChar &c : out) {
        if (c == QChar::LineSeparator)
            c = u'\v';
    }
    return out;
}

QString RichTextInsertableText(const QString &plainText)
{
    QString out;
    out.reserve(plainText.size());
    for (qsizetype i = 0; i < plainText.size(); ++i) {
        const QChar c = plainText.at(i);
        if (c == u'\r') {
            if (i + 1 < plainText.size() && plainText.at(i + 1) == u'\n')
                ++i;
            out.append(QChar(u'\n'));
        } else if (c == u'\v') {
            out.append(QChar::LineSeparator);
        } else {
            out.append(c);
        }
    }
    return out;
}

CParagraphTable::CParagraphTable(const QTextDocument *document)
{
    if (!document)
        return;
    m_starts.reserve(document->blockCount());
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
        m_starts.append(block.position());
    m_size = RichTextSize(document);
}

CParagraphTable CParagraphTable::FromPlainText(const QString &text)
{
    CParagraphTable table;
    table.m_starts.append(0);
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A closing "\r" opens an empty last paragraph: "ab\r" has starts 0 and 3.
        if (text.at(i) == u'\r')
            table.m_starts.append(int(i + 1));
    }
    table.m_size = int(text.size());
    return table;
}

int CParagraphTable::ParagraphOf(int position) const
{
    if (m_starts.isEmpty())
        return 0;
    // Finds the first start beyond the position and steps back one: with starts 0 and 3, position
    // 2 gives 0 and position 3 gives 1.
    const auto it = std::upper_bound(m_starts.cbegin(), m_starts.cend(), position);
    return qMax(0, int(it - m_starts.cbegin()) - 1);
}

int CParagraphTable::Start(int paragraph) const
{
    if (paragraph < 0 || paragraph >= m_starts.size())
        return -1;
    return m_starts.at(paragraph);
}

int CParagraphTable::End(int paragraph) const
{
    if (paragraph < 0 || paragraph >= m_starts.size())
        return -1;
    if (paragraph + 1 < m_starts.size())
        return m_starts.at(paragraph + 1) - 1;
    return m_size;
}
