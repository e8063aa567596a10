/*
 * Runs a markup document against a file. LoadFile reads the whole text and parses it, while
 * OpenStream attaches a MarkupStream and, for reading, leaves just the current stretch of the file
 * in m_strDoc. FindInStream then takes tokens one by one and holds at most one element, linked
 * under table slot 0; the names of the open levels live in the stream instead of in parent
 * elements. m_scanPos carries the place between searches. CloseStream flushes a write stream and
 * copies messages and error text back before the stream is destroyed.
 */
#include "platform/markup_document.h"
#include "platform/markup_file.h"
#include "platform/markup_parser.h"

// The file-backed modes of the markup document: the one-piece load, the read
// stream that walks a file forward block by block, and the write stream that
// writes elements out as the document grows.

bool MarkupToken::Refill(int &nodeStart, int &pos)
{
    // The stream returns how many characters it cut from the front of the text, and the offsets
    // kept here and by the caller must move back by as much: with 300 dropped, a node at 320 is
    // then at 20. A negative return leaves them all as they were.
    const int dropped = m_stream->Refill(m_text, nodeStart);
    if (dropped < 0)
        return false;
    nodeStart -= dropped;
    pos -= dropped;
    m_tokenStart -= dropped;
    m_tokenEnd -= dropped;
    return true;
}

// Refused while a stream is open, because both use m_strDoc. A failed read is parsed as an empty
// text, so the earlier text does not survive it, and the result is true only when reading and
// parsing both succeeded.
bool CMarkupDocument::LoadFile(const QString &path)
{
    if (m_pStream)
        return false;
    QString text;
    QString result;
    int flags = m_nDocFlags;
    const bool read = ReadMarkupTextFile(path, text, result, flags);
    m_nDocFlags = flags;
    m_strDoc = read ? text : QString();
    if (m_strDoc.isEmpty())
        m_table.Release();
    m_strResult = result;
    const bool wellFormed = ParseDoc();
    return read && wellFormed;
}

// A mode without any file bit is refused before anything changes. After that check the old stream
// is closed and the old text dropped, even when the new file then fails to open.
bool CMarkupDocument::OpenStream(const QString &path, int mode, QString *encoding)
{
    if (!(mode & (MDF_READFILE | MDF_WRITEFILE | MDF_APPENDFILE)))
        return false;
    CloseStream();
    m_strDoc.clear();
    m_strResult.clear();
    m_strFileError.clear();
    ClearPositions();
    m_table.Reserve(8);
    m_table[0].Clear();
    // Slot 0 is the root, so real elements start at 1 and an index of 0 can mean "no element".
    m_iPosFree = 1;
    m_iPosDeleted = 0;

    // Of the earlier flags just the case rule is carried over here. When a mode has both read and
    // write bits, reading wins.
    int flags = m_nDocFlags & MDF_IGNORECASE;
    if (mode & MDF_READFILE) {
        flags |= MDF_READFILE;
    } else {
        // Appending sets the write bit too, which is the one CloseStream tests before it flushes.
        flags |= MDF_WRITEFILE | (mode & MDF_APPENDFILE);
        // The encoding asked for by the mode wins over one the document kept
        // from an earlier file.
        const int encodingBits = MDF_UTF16LE | MDF_UTF8PREAMBLE | MDF_UTF16BE;
        flags |= (mode & encodingBits) ? (mode & encodingBits) : (m_nDocFlags & encodingBits);
    }
    auto stream = std::make_unique<MarkupStream>(this, flags);
    const bool opened = stream->Open(path);
    // Taken before the check so that the messages of a failed open are kept as well, then cleared
    // so that the append after ReadText cannot add them a second time.
    m_strResult = stream->m_result;
    stream->m_result.clear();
    if (!opened) {
        m_strFileError = stream->m_failure;
        return false;
    }
    // Mode and encoding bits are cleared first, so that those the stream holds after Open are the
    // only ones left set.
    m_nDocFlags = (m_nDocFlags & ~(MDF_UTF16LE | MDF_UTF8PREAMBLE | MDF_UTF16BE | MDF_READFILE |
                                   MDF_WRITEFILE | MDF_APPENDFILE)) |
                  stream->m_flags;
    m_pStream = std::move(stream);
    // The first block is read at once, which gives the first FindInStream text to scan from
    // position 0.
    if (mode & MDF_READFILE) {
        m_pStream->m_blockSize = MarkupStream::INITIAL_BUFFER_SIZE;
        m_pStream->ReadText(m_strDoc);
        m_strResult += m_pStream->m_result;
        m_pStream->m_result.clear();
        m_pStream->m_scanPos = 0;
    }
    m_pStream->SetEncoding(encoding);
    return true;
}

// False means either that no stream was open or that the stream had failed at some point,
// including during the last flush.
bool CMarkupDocument::CloseStream()
{
    if (!m_pStream)
        return false;
    ClearPositions();
    m_pStream->m_result.clear();
    // The flush needs the text still in m_strDoc, so it comes before the close and before the text
    // is cleared.
    if (m_nDocFlags & MDF_WRITEFILE)
        m_pStream->Flush(m_strDoc, -1, true);
    m_pStream->Close();
    // Read after Close, so that trouble with the last write is included, and before reset()
    // destroys the stream that holds it.
    m_strResult = m_pStream->m_result;
    const bool whole = !m_pStream->m_failed;
    m_strFileError = m_pStream->m_failure;
    m_pStream.reset();
    m_strDoc.clear();
    // The encoding bits stay set: a later OpenStream for writing falls back on them when its mode
    // names no encoding.
    m_nDocFlags &= ~(MDF_READFILE | MDF_WRITEFILE | MDF_APPENDFILE);
    m_table.Reserve(8);
    m_table[0].Clear();
    m_iPosFree = 1;
    m_iPosDeleted = 0;
    return whole;
}

// Answers for an open stream only. Once it is closed, the outcome is in the return value of
// CloseStream and in GetFileErrorText.
bool CMarkupDocument::StreamFailed() const
{
    return m_pStream && m_pStream->m_failed;
}

QString CMarkupDocument::GetFileErrorText() const
{
    return m_pStream ? m_pStream->m_failure : m_strFileError;
}

// Steps onto an end tag that follows the current position directly or after whitespace; with
// anything else there it returns false and changes nothing. A stream must be open. In "<b/>", a
// line break and "</a>", with b current at 0, the scan starts at 4, passes the whitespace and
// finds the end tag at 5.
bool CMarkupDocument::ScanToEndTagInWriteStream()
{
    int pos = 0;
    if (m_iPos && m_nNodeType == MNT_ELEMENT)
        pos = m_table[m_iPos].start + m_table[m_iPos].length;
    else if (m_nNodeLength > 0)
        pos = m_nNodeOffset + m_nNodeLength;
    if (pos < 0)
        return false;
    // The token gets no stream, so the scan stays within the text held in m_strDoc.
    MarkupToken token(m_strDoc, m_nDocFlags);
    token.m_next = pos;
    MarkupNode node;
    int type = token.ScanNode(node);
    if (type == MNT_WHITESPACE)
        type = token.ScanNode(node);
    if (type != MNT_END_TAG)
        return false;
    // The element belongs to the level that is now finished. The root must let go of it too, or it
    // would point to a released slot.
    if (m_iPos) {
        ReleaseElementIndex(m_iPos);
        m_table[0].firstChild = 0;
    }
    m_iPos = m_iPosParent = m_iPosChild = 0;
    // The end tag becomes the current node, so the next call starts behind it and can leave the
    // next level up.
    m_nNodeType = MNT_END_TAG;
    m_nNodeOffset = node.start;
    m_nNodeLength = node.length;
    m_pStream->LeaveLevel();
    return true;
}

namespace
{
// A start tag in the stream text against a one-step path: name and attribute tests.
bool StreamTagMatches(const QString &text, const MarkupNode &node, const QString &name,
                      const QString &attr, const QString *value, bool ignoreCase)
{
    // The name runs from behind the "<" to whitespace, "/" or ">". For <item id="1"> at 0 the loop
    // stops at 5, and the four characters from 1 on give "item".
    int end = node.start + 1;
    const int limit = node.start + node.length;
    while (end < limit) {
        const char16_t c = text[end].unicode();
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '/' || c == '>')
            break;
        ++end;
    }
    const QStringView tagName = QStringView(text).mid(node.start + 1, end - node.start - 1);
    if (!name.isEmpty() && name != u"*" &&
        (ignoreCase ? CompareNoCase(tagName, name) != 0 : tagName != name))
        return false;
    if (attr.isEmpty())
        return true;
    QString found;
    if (!FindTagAttribute(text, node.start, node.length, attr, ignoreCase, &found))
        return false;
    // Without a value to compare, the presence of the attribute is enough.
    return !value || found == *value;
}
} // namespace

// Either looks for the next node of nodeMask on the starting level or, with toEndOfLevel, skips to
// the end tag that closes the level. A path it cannot follow is refused with the position
// unchanged; once the scan has begun, false leaves no current element or node.
bool CMarkupDocument::FindInStream(int nodeMask, bool toEndOfLevel, const QString &path)
{
    if (!m_pStream)
        return false;
    m_strResult.clear();
    MarkupStream &stream = *m_pStream;
    const bool ignoreCase = (m_nDocFlags & MDF_IGNORECASE) != 0;

    // A stream walks forward: one step, with a name or "*" and one predicate:
    // an attribute test, or "[n]" for the n-th element of that name at its level.
    QString name;
    QString attr;
    QString value;
    bool hasValue = false;
    int wantedCount = 1;
    bool hasNumber = false;
    if (!path.isEmpty()) {
        // A stream walks forward through one level: one step, and no test of
        // children it has not read yet.
        std::vector<MarkupPathStep> steps;
        PathMode mode;
        if (!ParseMarkupPath(path, steps, mode) || mode != PATH_SIBLINGS || steps.size() != 1)
            return false;
        const MarkupPathStep &step = steps.front();
        switch (step.kind) {
        case MarkupPathStep::NONE:
            break;
        case MarkupPathStep::NUMBER:
            wantedCount = step.number;
            hasNumber = true;
            break;
        case MarkupPathStep::ATTR_EQUALS:
            value = step.value;
            hasValue = true;
            attr = step.attr;
            break;
        case MarkupPathStep::ATTR_EXISTS:
            attr = step.attr;
            break;
        case MarkupPathStep::CHILD:
            return false;
        }
        name = step.name;
    }

    int startPos;
    // A search for an element starts at the current element's own level, even
    // when it begins inside its unread content; the end of a level is the end
    // tag of that content.
    int startLevel = stream.Depth();
    if (m_iPos && m_nNodeType == MNT_ELEMENT) {
        const MarkupElementPos &e = m_table[m_iPos];
        // An end tag length of 1 is the mark, set further down, of an element whose content is
        // unread. Its level is entered and the scan starts behind its start tag; an empty element
        // is passed over whole.
        if (e.EndTagLen() == 1) {
            stream.EnterLevel(TagNameAt(e.start));
            startPos = e.start + e.StartTagLen();
        } else {
            startPos = e.start + e.length;
        }
        ReleaseElementIndex(m_iPos);
        m_table[0].firstChild = 0;
    } else if (m_nNodeLength > 0) {
        startPos = m_nNodeOffset + m_nNodeLength;
    } else {
        startPos = stream.m_scanPos;
    }
    ClearPositions();
    // Taken again because the current element may just have been entered. From depth 1, a sibling
    // search keeps level 1 and passes through the content, while a skip to the end uses 2, so that
    // the element's own end tag at level 1 stops it.
    if (toEndOfLevel)
        startLevel = stream.Depth();
    MarkupToken token(m_strDoc, m_nDocFlags, &stream);
    token.m_next = std::clamp(startPos, 0, int(m_strDoc.size()));
    MarkupNode node;
    for (;;) {
        int type = token.ScanNode(node);
        m_strResult += stream.m_result;
        stream.m_result.clear();
        // Updated for each token, so that a later search without a current element or node goes on
        // from here.
        stream.m_scanPos = token.m_next;
        if (type == MNT_END_OF_TEXT)
            return false;
        if (type == MNT_SYNTAX_ERROR) {
            m_table[0].levelFlags |= MEP_ILL_FORMED;
            if (node.errorType) {
                const QString typeText = QString::fromLatin1(node.errorType);
                AddMarkupResult(m_strResult, node.errorKind, &typeText, MRF_TYPE, node.start);
            } else {
                AddMarkupResult(m_strResult, node.errorKind, nullptr, 0, node.start);
            }
            // From here on the error counts as a node that nodeMask can ask for; if it is not
            // wanted, the scan goes on behind it.
            type = MNT_NODE_ERROR;
        } else if (type == MNT_ELEMENT) {
            // Called for each element scanned, before the other tests, since the number in
            // "item[3]" counts items that this search does not return.
            const int occurrence = stream.CountOccurrence(token.TokenName());
            if (!toEndOfLevel && stream.Depth() == startLevel && (nodeMask & MNT_ELEMENT) &&
                StreamTagMatches(m_strDoc, node, name, attr, hasValue ? &value : nullptr,
                                 ignoreCase) &&
                (!hasNumber || occurrence == wantedCount)) {
                const int index = NewElementIndex();
                MarkupElementPos &e = m_table[index];
                e.start = node.start;
                e.SetStartTagLen(node.length);
                if (node.emptyElement) {
                    e.length = node.length;
                } else {
                    e.SetEndTagLen(1); // content not read yet
                    // The length includes the one-character mark: a start tag of 12 characters
                    // gives 13.
                    e.length = node.length + 1;
                }
                LinkElement(0, 0, index);
                m_table[0].firstChild = index;
                m_iPos = index;
                m_iPosParent = 0;
                m_nNodeType = MNT_ELEMENT;
                return true;
            }
            // An element passed by opens a level, which keeps its children from being taken for
            // siblings. At MARKUP_MAX_DEPTH no level is entered and the text is flagged as
            // ill-formed instead.
            if (!node.emptyElement) {
                if (stream.Depth() >= MARKUP_MAX_DEPTH)
                    m_table[0].levelFlags |= MEP_ILL_FORMED;
                else
                    stream.EnterLevel(token.TokenName().toString());
            }
            continue;
        } else if (type == MNT_END_TAG) {
            const int level = stream.FindLevel(token.TokenName());
            if (level < 0) {
                m_table[0].levelFlags |= MEP_ILL_FORMED;
                type = MNT_LONE_END_TAG;
            } else {
                // An end tag may close several levels at once. At depth 3, one that belongs to
                // level 0 leaves two inner elements unclosed, which is flagged before the levels
                // are cut back to 0.
                if (level < stream.Depth() - 1)
                    m_table[0].levelFlags |= MEP_ILL_FORMED;
                if (level < startLevel && !toEndOfLevel) {
                    // Not found in this level: the search stops before the end tag,
                    // so that leaving the element afterwards still finds it.
                    stream.TruncateLevels(startLevel);
                    // Overrides the position behind the tag that was stored at the top of the
                    // loop.
                    stream.m_scanPos = node.start;
                    return false;
                }
                stream.TruncateLevels(level);
                if (level < startLevel) {
                    m_nNodeType = MNT_END_TAG;
                    m_nNodeOffset = node.start;
                    m_nNodeLength = node.length;
                    return true;
                }
                continue;
            }
        }
        // Elements and matched end tags have been dealt with above, so this is for the other node
        // types; a mask of MNT_ELEMENT alone never gets a node here.
        if (!toEndOfLevel && stream.Depth() == startLevel && nodeMask != MNT_ELEMENT &&
            (nodeMask & type)) {
            m_nNodeType = type;
            m_nNodeOffset = node.start;
            m_nNodeLength = node.length;
            return true;
        }
    }
}
