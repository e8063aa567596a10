#pragma once

#include <QString>
#include <QVector>

class QTextDocument;

// The one character position model of the program's rich text. Codings, memos,
// links and paragraph numbers store positions in it, so every layer converts
// through these functions:
// - a paragraph end is one character ("\r" in plain text);
// - a picture or other embedded object is one character (U+FFFC);
// - a line break is one character ("\v" in plain text), a tab one character;
// - a hyperlink contributes its visible text only;
// - a table row is one paragraph whose cells are separated by one tab;
// - the size does not count the final paragraph mark a QTextDocument keeps.
// The RTF reader builds documents in which a QTextDocument position is the
// model position (no frames or tables), so positions map one to one.

// Characters of the text (its Size).
int RichTextSize(const QTextDocument *document);

// Plain text of characters start..end (end -1 = to the end), paragraph ends as
// "\r", line breaks as "\v", objects as U+FFFC.
QString RichTextPlainText(const QTextDocument *document, int start = 0, int end = -1);

// Plain text in the model form made ready for QTextCursor::insertText: "\r\n",
// "\r" and "\n" each end one paragraph, "\v" becomes a line break.
QString RichTextInsertableText(const QString &plainText);

// Start positions of the paragraphs, for mapping characters to paragraphs
// without walking the document again.
class CParagraphTable
{
public:
    CParagraphTable() = default;
    explicit CParagraphTable(const QTextDocument *document);
    // From model plain text ("\r" paragraph ends).
    static CParagraphTable FromPlainText(const QString &text);

    int Count() const { return int(m_starts.size()); }
    // The 0-based paragraph that holds the position; positions past the end
    // belong to the last paragraph, negative ones to the first.
    int ParagraphOf(int position) const;
    int Start(int paragraph) const;
    // The position of the paragraph's end mark (the text size for the last one).
    int End(int paragraph) const;

private:
    QVector<int> m_starts;
    int m_size = 0;
};
