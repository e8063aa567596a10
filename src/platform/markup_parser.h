#pragma once

#include <QString>

class MarkupStream;

// Deepest nesting the parser follows; deeper start tags are kept as elements
// without end tag so that hostile input cannot make the parse quadratic.
constexpr int MARKUP_MAX_DEPTH = 1000;

// The result of one scan.
struct MarkupNode {
    int nodeType = -1;
    int start = 0;
    int length = 0;
    bool emptyElement = false;
    // A syntax problem of this node: its kind, and for unterminated tags the tag kind.
    const char *errorKind = nullptr;
    const char *errorType = nullptr;
};

// Scan state over a document text. In a read stream the text grows at its end
// and loses consumed text at its front while scanning (the offsets follow).
class MarkupToken
{
public:
    MarkupToken(QString &text, int flags, MarkupStream *stream = nullptr)
        : m_text(text), m_flags(flags), m_stream(stream)
    {
    }

    int ScanNode(MarkupNode &node);

    QString &Text() { return m_text; }
    int m_next = 0;       // scan position
    int m_tokenStart = 0; // name of the last tag
    int m_tokenEnd = 0;
    bool IgnoreCase() const { return (m_flags & 0x8) != 0; }
    QStringView TokenName() const
    {
        return QStringView(m_text).mid(m_tokenStart, m_tokenEnd - m_tokenStart);
    }

private:
    bool Refill(int &nodeStart, int &pos);

    QString &m_text;
    int m_flags;
    MarkupStream *m_stream;
};

// True for the characters that end a tag name or attribute token.
inline bool IsMarkupWhitespace(QChar c)
{
    const char16_t u = c.unicode();
    return u == ' ' || u == '\t' || u == '\n' || u == '\r';
}
