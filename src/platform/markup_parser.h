#pragma once

#include <QString>

#include <vector>

class MarkupStream;

// Deepest nesting the parser follows; deeper start tags are kept as elements
// without end tag so that hostile input cannot make the parse quadratic.
constexpr int MARKUP_MAX_DEPTH = 1000;

// Blank characters between markup tokens.
inline bool IsMarkupSpace(char16_t c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Characters that end a tag, attribute or declaration name.
inline bool EndsMarkupName(char16_t c)
{
    switch (c) {
    case ' ':
    case '\t':
    case '\n':
    case '\r':
    case '<':
    case '>':
    case '=':
    case '\\':
    case '/':
    case '?':
    case '!':
    case ';':
    case '"':
    case '\'':
        return true;
    default:
        return false;
    }
}

// One step of an element path: a name ("*" for any) and at most one predicate.
struct MarkupPathStep {
    enum Kind { NONE, NUMBER, ATTR_EXISTS, ATTR_EQUALS, CHILD };
    QString name;
    Kind kind = NONE;
    int number = 0; // NUMBER: the n-th match, from 1
    QString attr;   // ATTR_*: the attribute name; CHILD: the child's name
    QString value;  // ATTR_EQUALS: the value, unescaped
};

// Where a path is searched: among the following siblings, from the root
// ("/"), or in document order from the current position ("//").
enum PathMode { PATH_SIBLINGS, PATH_ABSOLUTE, PATH_DESCENDANTS };

// Splits a path into its steps; false for a malformed path (an unclosed
// predicate, text after a final attribute part), which finds nothing. The
// in-memory search and the read stream read paths the same way.
bool ParseMarkupPath(const QString &path, std::vector<MarkupPathStep> &steps, PathMode &mode);

// Finds an attribute in the start tag at tagStart (tagLength units long) and
// gives its unescaped value; false when the tag has no such attribute.
bool FindTagAttribute(QStringView text, int tagStart, int tagLength, QStringView name,
                      bool ignoreCase, QString *value = nullptr);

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
