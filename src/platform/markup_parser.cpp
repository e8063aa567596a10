#include "platform/markup_parser.h"

#include "platform/markup_document.h"

#include <vector>

namespace
{
enum ScanState {
    S_FIRST,
    S_WS,
    S_TEXT,
    S_LT,
    S_BANG,
    S_BANG_DASH,
    S_BANG_BRACKET,
    S_START_NAME,
    S_START_ATTRS,
    S_END_NAME,
    S_END_REST,
    S_PI_NAME,
    S_PI,
    S_COMMENT,
    S_CDATA,
    S_DOCTYPE,
    S_DT_LT,
    S_DT_BANG,
    S_DT_DECL,
    S_DT_COMMENT,
    S_ERROR,
};

const char *UnterminatedType(ScanState state)
{
    switch (state) {
    case S_START_NAME:
    case S_START_ATTRS:
        return "start_tag";
    case S_END_NAME:
    case S_END_REST:
        return "end_tag";
    case S_PI_NAME:
    case S_PI:
        return "processing_instruction";
    case S_COMMENT:
        return "comment";
    case S_CDATA:
        return "cdata_section";
    case S_DOCTYPE:
    case S_DT_LT:
    case S_DT_BANG:
    case S_DT_DECL:
    case S_DT_COMMENT:
        return "document_type";
    default:
        return "tag";
    }
}
} // namespace

int MarkupToken::ScanNode(MarkupNode &node)
{
    node = MarkupNode();
    int nodeStart = m_next;
    int pos = m_next;
    const char16_t *p = reinterpret_cast<const char16_t *>(m_text.constData());
    int len = int(m_text.size());

    ScanState state = S_FIRST;
    int type = -1;
    // Quote tracking inside start tags, error nodes and document types.
    char16_t quote = 0;
    bool expectValue = false;
    bool inUnquoted = false;
    int closedQuoteAt = -1;
    bool slashEmpty = false;
    bool done = false;

    auto fail = [&](const char *kind) {
        if (!node.errorKind)
            node.errorKind = kind;
        state = S_ERROR;
        quote = 0;
        expectValue = false;
        inUnquoted = false;
    };

    while (!done) {
        if (pos >= len) {
            const int startBefore = nodeStart;
            if (m_stream && Refill(nodeStart, pos)) {
                p = reinterpret_cast<const char16_t *>(m_text.constData());
                len = int(m_text.size());
                if (closedQuoteAt >= 0)
                    closedQuoteAt -= startBefore - nodeStart;
                continue;
            }
            if (pos == nodeStart) {
                node.nodeType = MNT_END_OF_TEXT;
                node.start = nodeStart;
                node.length = 0;
                m_next = pos;
                return MNT_END_OF_TEXT;
            }
            if (state == S_WS || state == S_TEXT)
                break;
            if (!node.errorKind) {
                node.errorKind = "unterminated_tag_syntax";
                node.errorType = UnterminatedType(state);
            }
            type = -1;
            break;
        }
        const char16_t c = p[pos];
        switch (state) {
        case S_FIRST:
            if (c == '<') {
                state = S_LT;
                ++pos;
            } else if (IsMarkupSpace(c)) {
                state = S_WS;
                type = MNT_WHITESPACE;
            } else {
                state = S_TEXT;
                type = MNT_TEXT;
            }
            break;
        case S_WS:
            while (pos < len && IsMarkupSpace(p[pos]))
                ++pos;
            if (pos < len) {
                if (p[pos] == '<')
                    done = true;
                else {
                    state = S_TEXT;
                    type = MNT_TEXT;
                }
            }
            break;
        case S_TEXT:
            while (pos < len && p[pos] != '<')
                ++pos;
            if (pos < len)
                done = true;
            break;
        case S_LT:
            if ((c >= 'A' && c <= 'Z') || c == '_' || c == ':' || c >= 'a') {
                type = MNT_ELEMENT;
                m_tokenStart = pos;
                state = S_START_NAME;
                ++pos;
            } else if (c == '/') {
                type = MNT_END_TAG;
                m_tokenStart = pos + 1;
                state = S_END_NAME;
                ++pos;
            } else if (c == '!') {
                state = S_BANG;
                ++pos;
            } else if (c == '?') {
                type = MNT_PROCESSING_INSTRUCTION;
                m_tokenStart = pos + 1;
                state = S_PI_NAME;
                ++pos;
            } else {
                fail("first_tag_syntax");
            }
            break;
        case S_BANG:
            if (c == '-') {
                state = S_BANG_DASH;
                ++pos;
            } else if (c == '[') {
                state = S_BANG_BRACKET;
                ++pos;
            } else if (c == 'D') {
                type = MNT_DOCUMENT_TYPE;
                state = S_DOCTYPE;
                m_tokenStart = m_tokenEnd = pos;
                ++pos;
            } else {
                fail("exclamation_tag_syntax");
            }
            break;
        case S_BANG_DASH:
            if (c == '-') {
                type = MNT_COMMENT;
                state = S_COMMENT;
                ++pos;
            } else {
                fail("comment_tag_syntax");
            }
            break;
        case S_BANG_BRACKET:
            if (c == 'C') {
                type = MNT_CDATA_SECTION;
                state = S_CDATA;
                ++pos;
            } else {
                fail("cdata_section_syntax");
            }
            break;
        case S_START_NAME:
            while (pos < len) {
                const char16_t d = p[pos];
                if (IsMarkupSpace(d) || d == '/' || d == '>') {
                    m_tokenEnd = pos;
                    state = S_START_ATTRS;
                    break;
                }
                ++pos;
            }
            break;
        case S_START_ATTRS:
        case S_ERROR:
            if (quote) {
                while (pos < len && p[pos] != quote)
                    ++pos;
                if (pos < len) {
                    quote = 0;
                    closedQuoteAt = pos;
                    ++pos;
                }
                break;
            }
            if (c == '>') {
                if (state == S_START_ATTRS) {
                    node.emptyElement = slashEmpty && pos > 0 && p[pos - 1] == '/';
                }
                ++pos;
                done = true;
            } else if (c == '<' && state == S_ERROR) {
                done = true;
            } else if ((c == '"' || c == '\'') && expectValue) {
                quote = c;
                expectValue = false;
                ++pos;
            } else if (c == '=') {
                expectValue = true;
                inUnquoted = false;
                ++pos;
            } else if (IsMarkupSpace(c)) {
                inUnquoted = false;
                ++pos;
            } else if (c == '/' && !expectValue && !inUnquoted) {
                const bool afterName = state == S_START_ATTRS && pos == m_tokenEnd;
                slashEmpty = afterName || IsMarkupSpace(p[pos - 1]) || closedQuoteAt == pos - 1;
                ++pos;
            } else {
                if (expectValue) {
                    inUnquoted = true;
                    expectValue = false;
                }
                ++pos;
            }
            break;
        case S_END_NAME:
            while (pos < len) {
                const char16_t d = p[pos];
                if (IsMarkupSpace(d) || d == '/' || d == '>') {
                    m_tokenEnd = pos;
                    state = S_END_REST;
                    break;
                }
                ++pos;
            }
            break;
        case S_END_REST:
            while (pos < len && p[pos] != '>')
                ++pos;
            if (pos < len) {
                ++pos;
                done = true;
            }
            break;
        case S_PI_NAME:
            while (pos < len) {
                const char16_t d = p[pos];
                if (IsMarkupSpace(d) || d == '?' || d == '>') {
                    m_tokenEnd = pos;
                    state = S_PI;
                    break;
                }
                ++pos;
            }
            break;
        case S_PI:
            while (pos < len && p[pos] != '>')
                ++pos;
            if (pos < len) {
                if (pos - 1 > nodeStart + 1 && p[pos - 1] == '?')
                    done = true;
                ++pos;
            }
            break;
        case S_COMMENT:
            while (pos < len && p[pos] != '>')
                ++pos;
            if (pos < len) {
                if (pos - 2 >= nodeStart + 4 && p[pos - 1] == '-' && p[pos - 2] == '-')
                    done = true;
                ++pos;
            }
            break;
        case S_CDATA:
            while (pos < len && p[pos] != '>')
                ++pos;
            if (pos < len) {
                if (pos - 2 >= nodeStart + 9 && p[pos - 1] == ']' && p[pos - 2] == ']')
                    done = true;
                ++pos;
            }
            break;
        case S_DOCTYPE:
            if (quote) {
                if (c == quote)
                    quote = 0;
                ++pos;
            } else if (c == '"' || c == '\'') {
                quote = c;
                ++pos;
            } else if (c == '<') {
                state = S_DT_LT;
                ++pos;
            } else if (c == '>') {
                ++pos;
                done = true;
            } else {
                ++pos;
            }
            break;
        case S_DT_LT:
            if (c == '!') {
                state = S_DT_BANG;
                ++pos;
            } else {
                fail("doctype_tag_syntax");
            }
            break;
        case S_DT_BANG:
            if (c == 'E' || c == 'A' || c == 'N') {
                state = S_DT_DECL;
                ++pos;
            } else if (c == '-') {
                state = S_DT_COMMENT;
                closedQuoteAt = pos; // where the comment opened
                ++pos;
            } else {
                fail("doctype_tag_syntax");
            }
            break;
        case S_DT_DECL:
            if (quote) {
                if (c == quote)
                    quote = 0;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '>') {
                state = S_DOCTYPE;
            }
            ++pos;
            break;
        case S_DT_COMMENT:
            if (c == '>' && pos - 2 > closedQuoteAt + 1 && p[pos - 1] == '-' && p[pos - 2] == '-')
                state = S_DOCTYPE;
            ++pos;
            break;
        }
    }

    if (node.errorKind)
        type = -1;
    // Offsets of a start tag longer than its 22-bit field cannot be kept.
    if (type == MNT_ELEMENT && pos - nodeStart > 0x3FFFFF) {
        node.errorKind = "unterminated_tag_syntax";
        node.errorType = "start_tag";
        type = -1;
    }
    node.nodeType = type;
    node.start = nodeStart;
    node.length = pos - nodeStart;
    m_next = pos;
    return type;
}

// ---------------------------------------------------------------------------
// Element parsing

namespace
{
struct OpenTag {
    int nameStart;
    int nameLength;
    int index;
};

bool SameName(QStringView a, QStringView b, bool ignoreCase)
{
    if (a.size() != b.size())
        return false;
    if (!ignoreCase)
        return a == b;
    return CompareNoCase(a, b) == 0;
}
} // namespace

void CMarkupDocument::LinkAsLastChild(int parent, int child)
{
    MarkupElementPos &c = m_table[child];
    c.parent = parent;
    c.next = 0;
    MarkupElementPos &p = m_table[parent];
    c.SetLevel(parent ? p.Level() + 1 : 1);
    const int first = p.firstChild;
    if (!first) {
        p.firstChild = child;
        c.prev = child;
        c.levelFlags |= MEP_FIRST_CHILD;
    } else {
        MarkupElementPos &f = m_table[first];
        const int last = f.prev;
        m_table[last].next = child;
        c.prev = last;
        f.prev = child;
    }
}

int CMarkupDocument::ParseElements(int root, MarkupToken &token)
{
    std::vector<OpenTag> stack;
    stack.reserve(32);
    const bool ignoreCase = token.IgnoreCase();
    int parent = root;
    int first = 0;
    MarkupNode node;
    // The names of the stack live in the token's text; unended elements need
    // their names from the same text (a fragment is not the document text).
    auto unend = [&](const OpenTag &tag, int closeOffset) {
        MarkupElementPos &e = m_table[tag.index];
        e.levelFlags |= MEP_NO_END;
        e.length = e.StartTagLen();
        e.SetEndTagLen(0);
        const int p = e.parent;
        const int firstChild = e.firstChild;
        if (firstChild) {
            const int last = m_table[firstChild].prev;
            for (int x = firstChild; x; x = m_table[x].next)
                m_table[x].parent = p;
            m_table[firstChild].levelFlags &= ~MEP_FIRST_CHILD;
            const int after = e.next;
            e.next = firstChild;
            m_table[firstChild].prev = tag.index;
            m_table[last].next = after;
            if (after)
                m_table[after].prev = last;
            else
                m_table[m_table[p].firstChild].prev = last;
            e.firstChild = 0;
        }
        if (e.levelFlags & MEP_PROBLEM) {
            e.levelFlags &= ~MEP_PROBLEM;
            m_table[p].levelFlags |= MEP_PROBLEM;
        }
        m_table[root].levelFlags |= MEP_ILL_FORMED;
        const QString name = token.Text().mid(tag.nameStart, tag.nameLength);
        AddMarkupResult(m_strResult, "unended_start_tag", &name, 0, e.start, closeOffset);
    };

    for (;;) {
        const int type = token.ScanNode(node);
        if (type == MNT_ELEMENT) {
            const int index = NewElementIndex();
            LinkAsLastChild(parent, index);
            MarkupElementPos &e = m_table[index];
            e.start = node.start;
            e.SetStartTagLen(node.length);
            if (!first)
                first = index;
            if (node.emptyElement) {
                e.length = node.length;
            } else if (int(stack.size()) >= MARKUP_MAX_DEPTH) {
                e.length = node.length;
                e.levelFlags |= MEP_NO_END;
                m_table[root].levelFlags |= MEP_ILL_FORMED;
                m_table[parent].levelFlags |= MEP_PROBLEM;
                const QString name = token.TokenName().toString();
                AddMarkupResult(m_strResult, "unended_start_tag", &name, 0, node.start,
                                node.start + node.length);
            } else {
                stack.push_back({token.m_tokenStart, token.m_tokenEnd - token.m_tokenStart, index});
                parent = index;
            }
        } else if (type == MNT_END_TAG) {
            const QStringView name = token.TokenName();
            int match = -1;
            // An end tag too long for its field is never matched.
            if (node.length <= 1023) {
                for (int i = int(stack.size()) - 1; i >= 0; --i) {
                    const OpenTag &tag = stack[size_t(i)];
                    if (SameName(name, QStringView(token.Text()).mid(tag.nameStart, tag.nameLength),
                                 ignoreCase)) {
                        match = i;
                        break;
                    }
                }
            }
            if (match < 0) {
                const QString nameText = name.toString();
                AddMarkupResult(m_strResult, "lone_end_tag", &nameText, 0, node.start);
                m_table[root].levelFlags |= MEP_ILL_FORMED;
                m_table[parent].levelFlags |= MEP_PROBLEM;
                continue;
            }
            while (int(stack.size()) - 1 > match) {
                const OpenTag tag = stack.back();
                stack.pop_back();
                unend(tag, node.start + 1);
            }
            MarkupElementPos &e = m_table[stack.back().index];
            e.length = node.start + node.length - e.start;
            e.SetEndTagLen(node.length);
            parent = e.parent;
            stack.pop_back();
        } else if (type == MNT_SYNTAX_ERROR) {
            m_table[root].levelFlags |= MEP_ILL_FORMED;
            m_table[parent].levelFlags |= MEP_PROBLEM;
            if (node.errorType) {
                const QString typeText = QString::fromLatin1(node.errorType);
                AddMarkupResult(m_strResult, node.errorKind, &typeText, MRF_TYPE, node.start);
            } else {
                AddMarkupResult(m_strResult, node.errorKind, nullptr, 0, node.start);
            }
        } else if (type == MNT_END_OF_TEXT) {
            const int end = int(token.Text().size());
            while (!stack.empty()) {
                const OpenTag tag = stack.back();
                stack.pop_back();
                unend(tag, end);
            }
            break;
        }
    }
    return first;
}

bool CMarkupDocument::ParseDoc()
{
    ClearPositions();
    m_table.Reserve(int(m_strDoc.size() / 64) + 8);
    m_iPosFree = 1;
    m_iPosDeleted = 0;
    m_table[0].Clear();
    if (!m_strDoc.isEmpty()) {
        MarkupToken token(m_strDoc, m_nDocFlags);
        const int first = ParseElements(0, token);
        m_table[0].length = int(m_strDoc.size());
        if (!first)
            AddMarkupResult(m_strResult, "no_root_element");
        else if (m_table[first].next)
            AddMarkupResult(m_strResult, "root_has_sibling");
    }
    ClearPositions();
    return IsWellFormed();
}

// ---------------------------------------------------------------------------
// Result records

void AddMarkupResult(MarkupResult &result, const char *kind, const QString *text, int flags,
                     int number, int number2)
{
    if (result.size() > 999 || !kind)
        return;
    CMarkupDocument scratch(result);
    const QString kindName = QString::fromLatin1(kind);
    if (flags & MRF_MODIFY) {
        if (!scratch.FindElement(kindName))
            return;
    } else {
        if (!scratch.AddElement(kindName, QString(), MNF_WITHNOLINES))
            return;
    }
    if (text) {
        const char *attr = (flags & MRF_TYPE)       ? "type"
                           : (flags & MRF_ENCODING) ? "encoding"
                           : (flags & MRF_MSG)      ? "msg"
                                                    : "tagname";
        scratch.SetAttribute(QString::fromLatin1(attr), *text);
    }
    if (flags & MRF_NUMBER)
        scratch.SetAttribute(QStringLiteral("n"), number);
    else if (flags & MRF_COUNT)
        scratch.SetAttribute(QStringLiteral("count"), number);
    else if (flags & MRF_LENGTH)
        scratch.SetAttribute(QStringLiteral("length"), number);
    else if (number != -1)
        scratch.SetAttribute(QStringLiteral("offset"), number);
    if (number2 != -1)
        scratch.SetAttribute(QStringLiteral("offset2"), number2);
    result = scratch.GetDoc();
}

QString CMarkupDocument::GetResultText() const
{
    CMarkupDocument results(m_strResult);
    QString message;
    bool parseProblemSeen = false;
    while (results.FindElement()) {
        const QString kind = results.GetTagName();
        auto attr = [&](const char *name) {
            return results.GetAttribute(QString::fromLatin1(name));
        };
        auto encodingPrefix = [&]() {
            const QString encoding = attr("encoding");
            return encoding.isEmpty() ? QString() : encoding + QLatin1Char(' ');
        };
        QString phrase;
        bool parseProblem = true;
        if (kind == u"root_has_sibling")
            phrase = QStringLiteral("root element has sibling");
        else if (kind == u"no_root_element")
            phrase = QStringLiteral("no root element");
        else if (kind == u"lone_end_tag")
            phrase = QStringLiteral("lone end tag '") + attr("tagname") +
                     QStringLiteral("' at offset ") + attr("offset");
        else if (kind == u"unended_start_tag")
            phrase = QStringLiteral("start tag '") + attr("tagname") +
                     QStringLiteral("' at offset ") + attr("offset") +
                     QStringLiteral(" expecting end tag at offset ") + attr("offset2");
        else if (kind == u"first_tag_syntax")
            phrase = QStringLiteral("tag syntax error at offset ") + attr("offset") +
                     QStringLiteral(" expecting tag name / ! or ?");
        else if (kind == u"exclamation_tag_syntax")
            phrase = QStringLiteral("tag syntax error at offset ") + attr("offset") +
                     QStringLiteral(" expecting 'DOCTYPE' [ or -");
        else if (kind == u"doctype_tag_syntax")
            phrase = QStringLiteral("tag syntax error at offset ") + attr("offset") +
                     QStringLiteral(" expecting markup declaration");
        else if (kind == u"comment_tag_syntax")
            phrase = QStringLiteral("tag syntax error at offset ") + attr("offset") +
                     QStringLiteral(" expecting - to begin comment");
        else if (kind == u"cdata_section_syntax")
            phrase = QStringLiteral("tag syntax error at offset ") + attr("offset") +
                     QStringLiteral(" expecting 'CDATA'");
        else if (kind == u"unterminated_tag_syntax")
            phrase = QStringLiteral("unterminated tag at offset ") + attr("offset");
        else {
            parseProblem = false;
            if (kind == u"file_error")
                phrase = attr("msg");
            else if (kind == u"bom")
                phrase = QStringLiteral("BOM +");
            else if (kind == u"read" || kind == u"write")
                phrase = encodingPrefix() + QStringLiteral("length ") + attr("length");
            else if (kind == u"converted_to")
                phrase = QStringLiteral("to ") + encodingPrefix() + QStringLiteral("length ") +
                         attr("length");
            else if (kind == u"converted_from")
                phrase = encodingPrefix() + QStringLiteral("length ") + attr("length") +
                         QStringLiteral(" to");
            else if (kind == u"nulls_removed")
                phrase = QStringLiteral("removed ") + attr("count") + QStringLiteral(" nulls");
            else if (kind == u"conversion_loss")
                phrase = QStringLiteral("(chars lost in conversion!)");
            else if (kind == u"utf8_detection")
                phrase = QStringLiteral("(used UTF-8 detection)");
            else if (kind == u"endian_swap")
                phrase = QStringLiteral("endian swap");
            else if (kind == u"truncation_error")
                phrase = QStringLiteral("encoding ") + attr("encoding") +
                         QStringLiteral(" adjustment error");
        }
        if (parseProblem) {
            if (parseProblemSeen)
                continue;
            parseProblemSeen = true;
        }
        if (phrase.isEmpty())
            continue;
        if (!message.isEmpty())
            message += QLatin1Char(' ');
        message += phrase;
    }
    return message;
}
