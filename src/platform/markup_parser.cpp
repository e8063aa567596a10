/*
 * Splits markup text into tags, text, comments and other nodes, and builds a table of elements
 * linked by index. MarkupToken::ScanNode drives a state machine that reads one node per call and
 * leaves m_next where the following node begins. ParseElements pulls nodes this way and matches
 * end tags against a stack of open start tags; broken markup does not stop it, but sets flags on
 * table entries and adds a record to m_strResult. The records are themselves markup text, which
 * AddMarkupResult extends and GetResultText turns into a readable message. ParseDoc has to reset
 * entry 0 before parsing, because that entry is the parent of the top-level elements.
 */
#include "platform/markup_parser.h"

#include "platform/markup_document.h"

#include <vector>

namespace
{
// The S_DT_ states are nested in a document type and return to S_DOCTYPE when their part closes.
// S_ERROR is entered through Fail and lasts until the node ends.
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

// Names the tag kind of a node cut off by the end of the text. The default serves states where the
// kind is still open, such as text ending right after "<!". ScanNode deals with blanks, text and
// S_ERROR before it would ask here.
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

namespace
{
// One scan of a node: where it started, how far the scan has come, and what
// the tag read so far says. Each state of the scan has its step below.
struct NodeScan {
    // Name offsets are written straight into the token, so TokenName gives the name of the node
    // just scanned if that node has one; a text node leaves the offsets of an earlier tag in
    // place.
    MarkupToken &token;
    MarkupNode &node;
    int nodeStart;
    int pos;
    // Copies of the text's address and size; ScanNode must set both again after a Refill, which
    // can move or resize the text.
    const char16_t *p = nullptr;
    int len = 0;

    ScanState state = S_FIRST;
    // Set once the opening characters settle the kind of node; -1 until then.
    int type = -1;
    // Quote tracking inside start tags, error nodes and document types.
    char16_t quote = 0;
    // Set by '=' and kept across blanks, so a quote opens a value only as the first thing after an
    // equals sign. Elsewhere in a tag a quote is an ordinary character.
    bool expectValue = false;
    // Holds from the first character of a value without quotes to the next blank or '=', so a '/'
    // within it stays part of the value.
    bool inUnquoted = false;
    // Offset of the last closing quote in a tag. Document types reuse it for the first '-' of a
    // comment, which cannot clash, because the empty-element result is taken only in
    // S_START_ATTRS.
    int closedQuoteAt = -1;
    bool slashEmpty = false;
    bool done = false;

    // Keeps the first error and does not move pos, so Attributes sees the offending character
    // next. "<1>" thus becomes one error node of 3 characters, while in "<<a>" the node is the
    // first '<' alone and the second one starts a tag.
    void Fail(const char *kind)
    {
        if (!node.errorKind)
            node.errorKind = kind;
        state = S_ERROR;
        quote = 0;
        expectValue = false;
        inUnquoted = false;
    }

    void Step(char16_t c);
    void First(char16_t c);
    void Whitespace();
    void Text();
    void AfterLessThan(char16_t c);
    void AfterBang(char16_t c);
    void AfterBangDash(char16_t c);
    void AfterBangBracket(char16_t c);
    void Name(ScanState next, char16_t otherEnd);
    void Attributes(char16_t c);
    void UntilClose(QStringView terminator, int minOffset);
    void DocumentType(char16_t c);
    void DocumentTypeAfterLessThan(char16_t c);
    void DocumentTypeAfterBang(char16_t c);
    void DocumentTypeDeclaration(char16_t c);
};

// Relies on pos being below len. A step has to advance pos, change the state or set done; one that
// did none of these would keep ScanNode looping.
void NodeScan::Step(char16_t c)
{
    switch (state) {
    case S_FIRST:
        First(c);
        break;
    case S_WS:
        Whitespace();
        break;
    case S_TEXT:
        Text();
        break;
    case S_LT:
        AfterLessThan(c);
        break;
    case S_BANG:
        AfterBang(c);
        break;
    case S_BANG_DASH:
        AfterBangDash(c);
        break;
    case S_BANG_BRACKET:
        AfterBangBracket(c);
        break;
    case S_START_NAME:
        Name(S_START_ATTRS, '/');
        break;
    case S_START_ATTRS:
    case S_ERROR:
        Attributes(c);
        break;
    case S_END_NAME:
        Name(S_END_REST, '/');
        break;
    case S_END_REST:
        UntilClose(u"", 0);
        break;
    case S_PI_NAME:
        Name(S_PI, '?');
        break;
    case S_PI:
        UntilClose(u"?", 2);
        break;
    case S_COMMENT:
        UntilClose(u"--", 4);
        break;
    case S_CDATA:
        UntilClose(u"]]", 9);
        break;
    case S_DOCTYPE:
        DocumentType(c);
        break;
    case S_DT_LT:
        DocumentTypeAfterLessThan(c);
        break;
    case S_DT_BANG:
        DocumentTypeAfterBang(c);
        break;
    case S_DT_DECL:
        DocumentTypeDeclaration(c);
        break;
    case S_DT_COMMENT:
        // The closing dashes must lie behind the two opening ones. With the first '-' at offset 2,
        // a '>' at 5 fails (3 > 3) and a '>' at 6 passes (4 > 3), so the shortest comment has four
        // dashes.
        if (c == '>' && pos - 2 > closedQuoteAt + 1 && p[pos - 1] == '-' && p[pos - 2] == '-')
            state = S_DOCTYPE;
        ++pos;
        break;
    }
}

// For blanks and text pos stays put, so the next state examines this same character again.
void NodeScan::First(char16_t c)
{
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
}

// Blanks are a whitespace node only up to the next tag; anything else makes
// them part of a text node.
void NodeScan::Whitespace()
{
    // Running out of text decides nothing here: done stays false, and ScanNode can ask a stream
    // for more before the run is taken as whitespace.
    while (pos < len && IsMarkupSpace(p[pos]))
        ++pos;
    if (pos < len) {
        if (p[pos] == '<') {
            done = true;
        } else {
            state = S_TEXT;
            type = MNT_TEXT;
        }
    }
}

void NodeScan::Text()
{
    // The '<' is not consumed, since it opens the next node.
    while (pos < len && p[pos] != '<')
        ++pos;
    if (pos < len)
        done = true;
}

void NodeScan::AfterLessThan(char16_t c)
{
    // The open upper end of the last test lets in all characters beyond ASCII, and also '{', '|',
    // '}' and '~'.
    if ((c >= 'A' && c <= 'Z') || c == '_' || c == ':' || c >= 'a') {
        type = MNT_ELEMENT;
        token.m_tokenStart = pos;
        state = S_START_NAME;
        ++pos;
    } else if (c == '/') {
        type = MNT_END_TAG;
        token.m_tokenStart = pos + 1;
        state = S_END_NAME;
        ++pos;
    } else if (c == '!') {
        state = S_BANG;
        ++pos;
    } else if (c == '?') {
        type = MNT_PROCESSING_INSTRUCTION;
        token.m_tokenStart = pos + 1;
        state = S_PI_NAME;
        ++pos;
    } else {
        Fail("first_tag_syntax");
    }
}

void NodeScan::AfterBang(char16_t c)
{
    if (c == '-') {
        state = S_BANG_DASH;
        ++pos;
    } else if (c == '[') {
        state = S_BANG_BRACKET;
        ++pos;
    } else if (c == 'D') {
        type = MNT_DOCUMENT_TYPE;
        state = S_DOCTYPE;
        // A document type gets an empty name; otherwise TokenName would still span an earlier tag.
        token.m_tokenStart = token.m_tokenEnd = pos;
        ++pos;
    } else {
        Fail("exclamation_tag_syntax");
    }
}

void NodeScan::AfterBangDash(char16_t c)
{
    if (c == '-') {
        type = MNT_COMMENT;
        state = S_COMMENT;
        ++pos;
    } else {
        Fail("comment_tag_syntax");
    }
}

void NodeScan::AfterBangBracket(char16_t c)
{
    // One letter settles the kind; the letters after it are not compared.
    if (c == 'C') {
        type = MNT_CDATA_SECTION;
        state = S_CDATA;
        ++pos;
    } else {
        Fail("cdata_section_syntax");
    }
}

// A tag name ends at a blank, '>' or the given other character.
void NodeScan::Name(ScanState next, char16_t otherEnd)
{
    while (pos < len) {
        const char16_t d = p[pos];
        if (IsMarkupSpace(d) || d == otherEnd || d == '>') {
            // The ending character is left for the next state. In "<a>" the '>' must still reach
            // Attributes, which ends the node there.
            token.m_tokenEnd = pos;
            state = next;
            break;
        }
        ++pos;
    }
}

// The attributes of a start tag, or the rest of a broken tag: quoted values
// may hold '>' and '<'; a '/' before the '>' makes the element empty.
void NodeScan::Attributes(char16_t c)
{
    // If the text runs out inside a value, quote stays set, so the search goes on in the next
    // block of a stream.
    if (quote) {
        while (pos < len && p[pos] != quote)
            ++pos;
        if (pos < len) {
            quote = 0;
            closedQuoteAt = pos;
            ++pos;
        }
        return;
    }
    if (c == '>') {
        // The slash must stand directly before the '>'; the flag alone could come from a slash
        // earlier in the tag.
        if (state == S_START_ATTRS)
            node.emptyElement = slashEmpty && pos > 0 && p[pos - 1] == '/';
        ++pos;
        done = true;
    } else if (c == '<' && state == S_ERROR) {
        // A broken tag gives way to the next '<' without consuming it, so parsing recovers at the
        // following tag. In an intact start tag a '<' is skipped like other characters.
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
        // A slash counts directly after the tag name, a blank or a closing quote. In "<a/>" pos is
        // 2, equal to m_tokenEnd; in "<a b="1"/>" the quote closed at 7 and the slash is at 8. In
        // "<a b=x/>" it belongs to the value and does not get here.
        const bool afterName = state == S_START_ATTRS && pos == token.m_tokenEnd;
        slashEmpty = afterName || IsMarkupSpace(p[pos - 1]) || closedQuoteAt == pos - 1;
        ++pos;
    } else {
        if (expectValue) {
            inUnquoted = true;
            expectValue = false;
        }
        ++pos;
    }
}

// Up to a '>' that follows the terminator; the terminator counts only when it
// starts at least minOffset characters into the node ("<?" "?>", "<!--" "-->",
// "<![CDATA[" "]]>").
void NodeScan::UntilClose(QStringView terminator, int minOffset)
{
    // A '>' without the terminator before it is stepped over and the search resumes on the next
    // call. The minimum offset keeps the opening characters from serving as the close: in "<?>"
    // the '?' is at 1, below 2, so the instruction stays open.
    while (pos < len && p[pos] != '>')
        ++pos;
    if (pos >= len)
        return;
    const int n = int(terminator.size());
    if (n == 0) {
        done = true;
    } else if (pos - n >= nodeStart + minOffset &&
               QStringView(p + pos - n, n) == terminator) {
        done = true;
    }
    ++pos;
}

// A document type: quoted text, and an internal subset of declarations and
// comments, up to its '>'.
void NodeScan::DocumentType(char16_t c)
{
    // Square brackets need no tracking: the '>' of an inner declaration is consumed in S_DT_DECL,
    // so one seen here outside quotes ends the whole document type.
    if (quote) {
        if (c == quote)
            quote = 0;
    } else if (c == '"' || c == '\'') {
        quote = c;
    } else if (c == '<') {
        state = S_DT_LT;
    } else if (c == '>') {
        done = true;
    }
    ++pos;
}

void NodeScan::DocumentTypeAfterLessThan(char16_t c)
{
    if (c == '!') {
        state = S_DT_BANG;
        ++pos;
    } else {
        Fail("doctype_tag_syntax");
    }
}

void NodeScan::DocumentTypeAfterBang(char16_t c)
{
    // Covers ELEMENT, ENTITY, ATTLIST and NOTATION by their first letter.
    if (c == 'E' || c == 'A' || c == 'N') {
        state = S_DT_DECL;
        ++pos;
    } else if (c == '-') {
        state = S_DT_COMMENT;
        closedQuoteAt = pos; // where the comment opened
        ++pos;
    } else {
        Fail("doctype_tag_syntax");
    }
}

void NodeScan::DocumentTypeDeclaration(char16_t c)
{
    // Entity values may hold a '>' in quotes, which must not close the declaration.
    if (quote) {
        if (c == quote)
            quote = 0;
    } else if (c == '"' || c == '\'') {
        quote = c;
    } else if (c == '>') {
        state = S_DOCTYPE;
    }
    ++pos;
}
} // namespace

// Reads the node at m_next, fills node and returns its type. Nodes adjoin without gaps: each
// starts where the one before ended. A broken node still gets its start and length, so the caller
// can report it and go on.
int MarkupToken::ScanNode(MarkupNode &node)
{
    node = MarkupNode();
    NodeScan scan{*this, node, m_next, m_next};
    scan.p = reinterpret_cast<const char16_t *>(m_text.constData());
    scan.len = int(m_text.size());

    while (!scan.done) {
        if (scan.pos >= scan.len) {
            // A read stream may have more text; a node cut off by the end of
            // the text ends there.
            const int startBefore = scan.nodeStart;
            // Refill receives the node start and the position by reference and moves them along
            // with the text; the scan then continues in the same state.
            if (m_stream && Refill(scan.nodeStart, scan.pos)) {
                scan.p = reinterpret_cast<const char16_t *>(m_text.constData());
                scan.len = int(m_text.size());
                // This offset is not passed to Refill, so it is shifted here by the amount
                // dropped. If the node start went from 100 to 0, a quote closed at 130 is now at
                // 30.
                if (scan.closedQuoteAt >= 0)
                    scan.closedQuoteAt -= startBefore - scan.nodeStart;
                continue;
            }
            // No character was taken, so this is the true end of the text and not a node cut
            // short.
            if (scan.pos == scan.nodeStart) {
                node.nodeType = MNT_END_OF_TEXT;
                node.start = scan.nodeStart;
                node.length = 0;
                m_next = scan.pos;
                return MNT_END_OF_TEXT;
            }
            if (scan.state == S_WS || scan.state == S_TEXT)
                break;
            // A node that had already failed keeps its more precise error.
            if (!node.errorKind) {
                node.errorKind = "unterminated_tag_syntax";
                node.errorType = UnterminatedType(scan.state);
            }
            scan.type = -1;
            break;
        }
        scan.Step(scan.p[scan.pos]);
    }

    // An error overrides the kind settled earlier. The limit below is 4194303 characters; a longer
    // start tag is turned into an error node, so ParseElements gets no element for it.
    int type = node.errorKind ? -1 : scan.type;
    // Offsets of a start tag longer than its 22-bit field cannot be kept.
    if (type == MNT_ELEMENT && scan.pos - scan.nodeStart > 0x3FFFFF) {
        node.errorKind = "unterminated_tag_syntax";
        node.errorType = "start_tag";
        type = -1;
    }
    node.nodeType = type;
    node.start = scan.nodeStart;
    node.length = scan.pos - scan.nodeStart;
    m_next = scan.pos;
    return type;
}

// ---------------------------------------------------------------------------
// Element parsing

namespace
{
// A start tag still waiting for its end tag: where its name lies in the token's text and its index
// in m_table.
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

// Siblings form a list whose next ends in 0, while the first child's prev points to the last
// child, so appending needs no walk. With children 5 and 6, adding 7 finds 6 through 5's prev,
// then sets 6's next to 7, 7's prev to 6 and 5's prev to 7.
void CMarkupDocument::LinkAsLastChild(int parent, int child)
{
    MarkupElementPos &c = m_table[child];
    c.parent = parent;
    c.next = 0;
    MarkupElementPos &p = m_table[parent];
    // Entry 0 is the document and not an element, so its children are at level 1.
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

// Adds the elements of the token's text below root and returns the index of the first one, or 0 if
// there are none. Problems are recorded and parsing goes on to the end of the text.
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
        // Without an end tag the element shrinks to its start tag, and its children move up to
        // follow it as siblings. In "<a><b><c/></a>" b keeps a length of 3 and a ends up with the
        // children b and c.
        e.levelFlags |= MEP_NO_END;
        e.length = e.StartTagLen();
        e.SetEndTagLen(0);
        const int p = e.parent;
        const int firstChild = e.firstChild;
        if (firstChild) {
            const int last = m_table[firstChild].prev;
            for (int x = firstChild; x; x = m_table[x].next)
                m_table[x].parent = p;
            // It now follows the unended element, so it is no longer a first child.
            m_table[firstChild].levelFlags &= ~MEP_FIRST_CHILD;
            const int after = e.next;
            e.next = firstChild;
            m_table[firstChild].prev = tag.index;
            m_table[last].next = after;
            // If nothing followed the element, the last moved child is now the parent's last, and
            // the parent's first child must point back to it.
            if (after)
                m_table[after].prev = last;
            else
                m_table[m_table[p].firstChild].prev = last;
            e.firstChild = 0;
        }
        // The faulty content now lies directly in the parent, so the mark moves there too.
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
            // Taken only after NewElementIndex, so the reference does not depend on entries
            // staying in place while one is added.
            MarkupElementPos &e = m_table[index];
            e.start = node.start;
            e.SetStartTagLen(node.length);
            if (!first)
                first = index;
            if (node.emptyElement) {
                e.length = node.length;
            } else if (int(stack.size()) >= MARKUP_MAX_DEPTH) {
                // At the depth limit the element becomes a leaf and is not pushed. An element
                // moves up once for each unended ancestor, so the limit also bounds that work.
                // With 1001 nested start tags of one name, the first end tag closes the 1000th and
                // the last one is reported as lone.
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
                // Searched from the innermost open tag outwards, so an end tag closes the nearest
                // element of its name.
                for (int i = int(stack.size()) - 1; i >= 0; --i) {
                    const OpenTag &tag = stack[size_t(i)];
                    if (SameName(name, QStringView(token.Text()).mid(tag.nameStart, tag.nameLength),
                                 ignoreCase)) {
                        match = i;
                        break;
                    }
                }
            }
            // A lone end tag closes nothing; the open elements and the current parent stay as they
            // are.
            if (match < 0) {
                const QString nameText = name.toString();
                AddMarkupResult(m_strResult, "lone_end_tag", &nameText, 0, node.start);
                m_table[root].levelFlags |= MEP_ILL_FORMED;
                m_table[parent].levelFlags |= MEP_PROBLEM;
                continue;
            }
            // Tags opened after the match never got their end tag. They go innermost first, so
            // children handed up by one are moved again if the next is unended too.
            while (int(stack.size()) - 1 > match) {
                const OpenTag tag = stack.back();
                stack.pop_back();
                unend(tag, node.start + 1);
            }
            MarkupElementPos &e = m_table[stack.back().index];
            // Spans from the '<' of the start tag to the '>' of the end tag: in "<a>x</a>" that is
            // 4 + 4 - 0 = 8.
            e.length = node.start + node.length - e.start;
            e.SetEndTagLen(node.length);
            // Needed after the loop above too, which pops tags without updating parent.
            parent = e.parent;
            stack.pop_back();
        } else if (type == MNT_SYNTAX_ERROR) {
            // A broken node gets no entry of its own; the mark goes on the element around it.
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

// Rebuilds the whole element table from m_strDoc, so indexes held from before no longer apply.
// Problems are added to what m_strResult already holds.
bool CMarkupDocument::ParseDoc()
{
    ClearPositions();
    // A guess of one element per 64 characters, plus 8: a text of 6400 characters reserves 108
    // entries.
    m_table.Reserve(int(m_strDoc.size() / 64) + 8);
    // Elements are numbered from 1, which leaves 0 free to mean "none" in the links.
    m_iPosFree = 1;
    m_iPosDeleted = 0;
    m_table[0].Clear();
    // An empty document is not parsed and gets no record of a missing root.
    if (!m_strDoc.isEmpty()) {
        MarkupToken token(m_strDoc, m_nDocFlags);
        const int first = ParseElements(0, token);
        m_table[0].length = int(m_strDoc.size());
        // An unended root can cause the second record too: in "<a><b/>" b moves up beside a.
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
    // The size is tested before adding, so the last record may carry the result past 999
    // characters. After that further problems are dropped, which also bounds the cost of
    // rebuilding the result on each call.
    if (result.size() > 999 || !kind)
        return;
    CMarkupDocument scratch(result);
    const QString kindName = QString::fromLatin1(kind);
    // With MRF_MODIFY the attributes go to an existing record of this kind; if there is none,
    // nothing is added.
    if (flags & MRF_MODIFY) {
        if (!scratch.FindElement(kindName))
            return;
    } else {
        if (!scratch.AddElement(kindName, QString(), MNF_WITHNOLINES))
            return;
    }
    if (text) {
        // The flags choose the attribute that receives the text; with none of them set it is a tag
        // name.
        const char *attr = (flags & MRF_TYPE)       ? "type"
                           : (flags & MRF_ENCODING) ? "encoding"
                           : (flags & MRF_MSG)      ? "msg"
                                                    : "tagname";
        scratch.SetAttribute(QString::fromLatin1(attr), *text);
    }
    // The first matching flag names the number. Only a plain offset treats -1 as absent; with a
    // flag the number is written whatever its value.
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

// Walks the records in order and joins their phrases with blanks. Some phrases are halves that
// lean on the next record: "BOM +" followed by a read record gives "BOM + UTF-8 length 20".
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
        // Brings its own blank, so a record without an encoding leaves no double blank.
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
            // File and conversion records are not limited to one. A kind matched nowhere below
            // leaves the phrase empty and is skipped.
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
        // Only the first parse problem is told, since one mistake often causes more, such as an
        // unended root that also yields a sibling record.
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
