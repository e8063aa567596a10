/*
 * Puts a rich edit style interface on a QTextDocument: selection, plain text, search, character
 * formats as mask and effect bits, and RTF in both directions. m_cursor is the selection that the
 * selection methods share. Calls that replace the whole content work past it and then set a fresh
 * cursor at the start, so an earlier selection is lost. Formats pass through ToTextCharFormat on
 * the way in and FromTextCharFormat on the way out, while CRtfReader and CRtfWriter do the RTF
 * work.
 */
#include "platform/rich_text_document.h"

#include "platform/rich_text_positions.h"
#include "platform/rtf_reader.h"
#include "platform/rtf_writer.h"
#include "platform/text_utils.h"

#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextDocument>
#include <QTextFragment>

#include <cmath>

// StreamIn reads this when it gets no RTF, so emptying a document takes the same way as loading
// one. Its \fs20 counts half points and so means 10 points, the size SetDefaultFont sets.
const char EMPTY_RTF_TEMPLATE[] =
    "{\\rtf1\\ansi\\ansicpg1252\\deff0\\deflang1031{\\fonttbl{\\f0\\fnil\\fcharset0 Arial;}}"
    "{\\*\\generator Msftedit 5.41.15.1507;}\\viewkind4\\uc1\\pard\\fs20\\par}";

namespace
{

void SetDefaultFont(QTextDocument *document)
{
    QFont font(QStringLiteral("Arial"));
    font.setPointSizeF(10);
    document->setDefaultFont(font);
}

} // namespace

// A document passed in stays the caller's and keeps its font. With null the object makes its own,
// gives it the default font and deletes it in the destructor.
CRichTextDocument::CRichTextDocument(QTextDocument *document)
    : m_document(document), m_owned(document == nullptr)
{
    if (!m_document) {
        m_document = new QTextDocument;
        SetDefaultFont(m_document);
    }
    m_cursor = QTextCursor(m_document);
}

CRichTextDocument::~CRichTextDocument()
{
    // The cursor lets go of the document before the document may be deleted.
    m_cursor = QTextCursor();
    if (m_owned)
        delete m_document;
}

// A negative or too large end means the end of the text, and a negative start collapses the
// selection at the end position. In a text of 10, (0, -1) selects everything, (-1, -1) puts the
// caret at 10 and (-1, 4) puts it at 4.
void CRichTextDocument::SetSel(int start, int end)
{
    const int size = GetTextLength();
    if (end < 0 || end > size)
        end = size;
    start = start < 0 ? end : qMin(start, size);
    m_cursor.setPosition(start);
    m_cursor.setPosition(end, QTextCursor::KeepAnchor);
}

// Gives the smaller position first, even when SetSel was called with start behind end.
void CRichTextDocument::GetSel(int &start, int &end) const
{
    start = m_cursor.selectionStart();
    end = m_cursor.selectionEnd();
}

int CRichTextDocument::GetTextLength() const
{
    return RichTextSize(m_document);
}

QString CRichTextDocument::GetText() const
{
    return RichTextPlainText(m_document);
}

QString CRichTextDocument::GetSelText() const
{
    return RichTextPlainText(m_document, m_cursor.selectionStart(), m_cursor.selectionEnd());
}

QString CRichTextDocument::GetTextRange(int start, int end) const
{
    return RichTextPlainText(m_document, start, end);
}

// Null is refused with -1. An empty string is valid and just deletes the selection; afterwards the
// cursor stands behind the inserted text with nothing selected.
int CRichTextDocument::ReplaceSel(const QString *text)
{
    if (!text)
        return -1;
    m_cursor.insertText(RichTextInsertableText(*text));
    return 1;
}

namespace
{

// RTF handed over as UTF-16: its characters are the RTF's bytes, and one
// beyond a byte can only have been meant as itself, so it becomes \uN.
QByteArray RtfBytesOfText(const QString &text)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u <= 0xFF) {
            bytes.append(char(u));
        } else {
            bytes.append("\\u");
            bytes.append(QByteArray::number(u >= 0x8000 ? int(u) - 65536 : int(u)));
            bytes.append('?');
        }
    }
    return bytes;
}

} // namespace

// Replaces the whole content. Text that begins with "{\rtf" is read as RTF, anything else is
// inserted as plain text, and null is refused with -1.
int CRichTextDocument::SetText(const QString *text)
{
    if (!text)
        return -1;
    if (text->isEmpty()) {
        StreamIn(nullptr, false);
        return 1;
    }
    QTextCursor all(m_document);
    all.select(QTextCursor::Document);
    if (text->startsWith(QLatin1String("{\\rtf"))) {
        CRtfReader::Insert(RtfBytesOfText(*text), all);
    } else {
        // The edit block joins the removal and the insertion into one undo step.
        all.beginEditBlock();
        all.removeSelectedText();
        all.insertText(RichTextInsertableText(*text));
        all.endEditBlock();
    }
    m_cursor = QTextCursor(m_document);
    return 1;
}

// Returns the document position of the match, or -1. The range includes last, so 3 and 5 search
// the characters 3, 4 and 5; a negative last reaches to the end of the text. Bounds in the wrong
// order are swapped.
int CRichTextDocument::FindTextInRange(int first, int last, int flags, const QString *text) const
{
    if (!text || text->isEmpty())
        return -1;
    const int size = GetTextLength();
    int lo = qBound(0, first, size);
    int hi = last < 0 ? size : qBound(0, last + 1, size);
    if (hi < lo)
        std::swap(lo, hi);
    const QString range = RichTextPlainText(m_document, lo, hi);
    // Without match case both sides are folded one character for one, so a
    // match found in the folded range stands at the same place in the text.
    const bool matchCase = (flags & FR_MATCHCASE) != 0;
    const QString haystack = matchCase ? range : FoldCaseKeepLength(range);
    const QString needle = matchCase ? *text : FoldCaseKeepLength(*text);
    auto isWordChar = [](QChar c) { return c.isLetterOrNumber() || c == u'_'; };
    // Looks at the characters on both sides of a match. They come from the unfolded range, so an
    // end of the range counts as a word boundary.
    auto wholeWord = [&](qsizetype at) {
        if (!(flags & FR_WHOLEWORD))
            return true;
        const qsizetype after = at + text->size();
        if (at > 0 && isWordChar(range.at(at - 1)))
            return false;
        if (after < range.size() && isWordChar(range.at(after)))
            return false;
        return true;
    };
    if (flags & FR_DOWN) {
        // Going on at at + 1, not behind the match, also tries matches that overlap one rejected
        // by the word test.
        for (qsizetype at = haystack.indexOf(needle, 0); at >= 0;
             at = haystack.indexOf(needle, at + 1)) {
            if (wholeWord(at))
                return int(lo + at);
        }
    } else {
        // The search upwards starts at the end of the range. The test for at > 0 is needed because
        // lastIndexOf takes -1 as "from the end": after a rejected match at 0 the loop would start
        // over and never stop.
        for (qsizetype at = haystack.lastIndexOf(needle, -1); at >= 0;
             at = at > 0 ? haystack.lastIndexOf(needle, at - 1) : -1) {
            if (wholeWord(at))
                return int(lo + at);
        }
    }
    return -1;
}

int CRichTextDocument::FindText(int flags, const RichFindText *find) const
{
    if (!find)
        return -1;
    // The record's range excludes its max, as the range of a search does.
    const int last = find->max < 0 ? -1 : find->max - 1;
    // A range given backwards covers the same characters as the forward one: min 8 and max 2
    // search from 2 to 7, just like min 2 and max 8.
    if (find->max >= 0 && find->max < find->min)
        return FindTextInRange(find->max, find->min - 1, flags, &find->text);
    return FindTextInRange(find->min, last, flags, &find->text);
}

// Sets just the properties named in the mask, so that merging the result leaves all others in the
// text alone.
QTextCharFormat CRichTextDocument::ToTextCharFormat(const RichCharFormat &format)
{
    QTextCharFormat f;
    const quint32 m = format.mask;
    const quint32 e = format.effects;
    if (m & CFM_BOLD)
        f.setFontWeight((e & CFE_BOLD) ? QFont::Bold : QFont::Normal);
    // Comes after the bold flag and so overrides it when both are given. Weights reduce to two
    // steps: 600 gives 60 and is bold, 590 gives 59 and is normal.
    if ((m & CFM_WEIGHT) && format.weight > 0)
        f.setFontWeight(qBound(1, format.weight / 10, 1000) >= 60 ? QFont::Bold : QFont::Normal);
    if (m & CFM_ITALIC)
        f.setFontItalic(e & CFE_ITALIC);
    if (m & CFM_UNDERLINE)
        f.setFontUnderline(e & CFE_UNDERLINE);
    if (m & CFM_STRIKEOUT)
        f.setFontStrikeOut(e & CFE_STRIKEOUT);
    // Heights are in twentieths of a point, so 200 is 10 points.
    if ((m & CFM_SIZE) && format.height > 0)
        f.setFontPointSize(format.height / 20.0);
    if ((m & CFM_FACE) && !format.faceName.isEmpty())
        f.setFontFamilies(QStringList{format.faceName});
    if (m & CFM_COLOR) {
        // An empty brush stands for the automatic colour; FromTextCharFormat turns it back into
        // the flag.
        if (e & CFE_AUTOCOLOR)
            f.setForeground(QBrush());
        else
            f.setForeground(ColorFromColorref(format.textColor));
    }
    if (m & CFM_BACKCOLOR) {
        if (e & CFE_AUTOBACKCOLOR)
            f.setBackground(QBrush());
        else
            f.setBackground(ColorFromColorref(format.backColor));
    }
    // The script flags win over an offset. Of the offset only the sign counts, as the text format
    // knows raised and lowered but no distance.
    if (m & CFM_SUPERSCRIPT) {
        f.setVerticalAlignment((e & CFE_SUPERSCRIPT) ? QTextCharFormat::AlignSuperScript
                               : (e & CFE_SUBSCRIPT) ? QTextCharFormat::AlignSubScript
                                                     : QTextCharFormat::AlignNormal);
    } else if (m & CFM_OFFSET) {
        f.setVerticalAlignment(format.offset > 0   ? QTextCharFormat::AlignSuperScript
                               : format.offset < 0 ? QTextCharFormat::AlignSubScript
                                                   : QTextCharFormat::AlignNormal);
    }
    return f;
}

// Fills in all the properties of its mask, whether or not the text sets them itself;
// GetSelCharFormat later takes bits away.
RichCharFormat CRichTextDocument::FromTextCharFormat(const QTextCharFormat &f)
{
    RichCharFormat r;
    r.mask = CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE | CFM_STRIKEOUT | CFM_SIZE | CFM_FACE |
             CFM_COLOR | CFM_BACKCOLOR | CFM_SUPERSCRIPT | CFM_WEIGHT;
    const QFont font = f.font();
    if (font.bold())
        r.effects |= CFE_BOLD;
    if (font.italic())
        r.effects |= CFE_ITALIC;
    if (font.underline())
        r.effects |= CFE_UNDERLINE;
    if (font.strikeOut())
        r.effects |= CFE_STRIKEOUT;
    r.weight = font.bold() ? 700 : 400;
    // A font sized in pixels reports no positive point size and is given as 200, which is 10
    // points. Otherwise the height is rounded: 10.5 points give 210.
    r.height = font.pointSizeF() > 0 ? int(std::lround(font.pointSizeF() * 20)) : 200;
    r.faceName = font.family();
    if (f.foreground().style() == Qt::NoBrush)
        r.effects |= CFE_AUTOCOLOR;
    else
        r.textColor = ColorrefFromColor(f.foreground().color());
    if (f.background().style() == Qt::NoBrush)
        r.effects |= CFE_AUTOBACKCOLOR;
    else
        r.backColor = ColorrefFromColor(f.background().color());
    if (f.verticalAlignment() == QTextCharFormat::AlignSuperScript)
        r.effects |= CFE_SUPERSCRIPT;
    else if (f.verticalAlignment() == QTextCharFormat::AlignSubScript)
        r.effects |= CFE_SUBSCRIPT;
    if (f.isAnchor())
        r.effects |= CFE_LINK;
    return r;
}

// Applies the format in three places: the existing text, the default font, and the cursor.
int CRichTextDocument::SetCharFormatAll(const RichCharFormat &format)
{
    const QTextCharFormat f = ToTextCharFormat(format);
    QTextCursor all(m_document);
    all.select(QTextCursor::Document);
    all.mergeCharFormat(f);
    // The default font is what new text and an empty document show.
    QFont font = m_document->defaultFont();
    if ((format.mask & CFM_FACE) && !format.faceName.isEmpty())
        font.setFamily(format.faceName);
    if ((format.mask & CFM_SIZE) && format.height > 0)
        font.setPointSizeF(format.height / 20.0);
    if (format.mask & CFM_BOLD)
        font.setBold(format.effects & CFE_BOLD);
    if (format.mask & CFM_ITALIC)
        font.setItalic(format.effects & CFE_ITALIC);
    m_document->setDefaultFont(font);
    // Without a selection this sets the format of the text inserted next at the cursor.
    m_cursor.mergeCharFormat(f);
    return 1;
}

int CRichTextDocument::SetSelCharFormat(const RichCharFormat &format)
{
    m_cursor.mergeCharFormat(ToTextCharFormat(format));
    return 1;
}

// Returns the format of the first selected character, with the mask bits removed for whatever
// varies in the selection. Callers must check the mask first, because effects and values still
// show the first character where a bit is gone.
RichCharFormat CRichTextDocument::GetSelCharFormat() const
{
    const int start = m_cursor.selectionStart();
    const int end = m_cursor.selectionEnd();
    if (start == end)
        return FromTextCharFormat(m_cursor.charFormat());
    QTextCursor first(m_document);
    // A cursor reports the format of the character before it, so the first selected character is
    // read from start + 1.
    first.setPosition(start + 1);
    RichCharFormat result = FromTextCharFormat(first.charFormat());
    // Clear the mask bits of properties that differ somewhere in the selection.
    for (QTextBlock block = m_document->findBlock(start); block.isValid() && block.position() < end;
         block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            // A fragment that ends where the selection starts is outside it: with start 5, one at
            // 0 of length 5 is skipped.
            if (fragment.position() + fragment.length() <= start)
                continue;
            if (fragment.position() >= end)
                break;
            const RichCharFormat other = FromTextCharFormat(fragment.charFormat());
            // A set bit marks an effect that just one of the two has. For bold text followed by
            // plain text the bold bit is set, and the mask loses bold and weight together.
            const quint32 diff = result.effects ^ other.effects;
            auto drop = [&](quint32 maskBits, bool differs) {
                if (differs)
                    result.mask &= ~maskBits;
            };
            drop(CFM_BOLD | CFM_WEIGHT, diff & CFE_BOLD);
            drop(CFM_ITALIC, diff & CFE_ITALIC);
            drop(CFM_UNDERLINE, diff & CFE_UNDERLINE);
            drop(CFM_STRIKEOUT, diff & CFE_STRIKEOUT);
            drop(CFM_SUPERSCRIPT, diff & (CFE_SUPERSCRIPT | CFE_SUBSCRIPT));
            drop(CFM_SIZE, other.height != result.height);
            drop(CFM_FACE, other.faceName != result.faceName);
            // Colours are compared along with the automatic flag, since automatic text and text
            // with a set colour may hold equal colour values.
            drop(CFM_COLOR, (diff & CFE_AUTOCOLOR) || other.textColor != result.textColor);
            drop(CFM_BACKCOLOR, (diff & CFE_AUTOBACKCOLOR) || other.backColor != result.backColor);
        }
    }
    return result;
}

// Stores the colour and returns the one before it; the document itself is not changed.
COLORREF CRichTextDocument::SetBackgroundColor(COLORREF color)
{
    const COLORREF previous = m_background;
    m_background = color;
    return previous;
}

int CRichTextDocument::SetTextMode(int mode)
{
    // Keeps the low 16 bits of the mode.
    m_textMode = mode & 0xFFFF;
    return 0;
}

// Null RTF means "empty": it resets the whole document, or deletes the selection when
// replaceSelection is set. Loading a whole document also puts the cursor back at the start, while
// an insertion works at the current selection.
void CRichTextDocument::StreamIn(const QByteArray *rtf, bool replaceSelection)
{
    if (!replaceSelection) {
        const QByteArray empty(EMPTY_RTF_TEMPLATE);
        CRtfReader::ReadDocument(rtf ? *rtf : empty, m_document);
        if (!rtf) {
            // An emptied document shows its default font again.
            SetDefaultFont(m_document);
        }
        m_cursor = QTextCursor(m_document);
        return;
    }
    if (!rtf) {
        m_cursor.removeSelectedText();
        return;
    }
    CRtfReader::Insert(*rtf, m_cursor);
}

// Writes the selection or, with the range 0 to -1, the whole document; neither the text nor the
// selection changes.
void CRichTextDocument::StreamOut(QByteArray &rtf, bool selectionOnly, bool withObjects) const
{
    if (selectionOnly)
        rtf = CRtfWriter::Write(m_document, m_cursor.selectionStart(), m_cursor.selectionEnd(),
                                withObjects);
    else
        rtf = CRtfWriter::Write(m_document, 0, -1, withObjects);
}
