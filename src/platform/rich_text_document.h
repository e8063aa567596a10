#pragma once

#include "platform/color_utils.h"

#include <QByteArray>
#include <QString>
#include <QTextCursor>

class QTextDocument;
class QTextCharFormat;

// Character format record of the rich-text operations: which properties the
// record carries (mask) and their values. Heights are in twips.
struct RichCharFormat {
    quint32 mask = 0;
    quint32 effects = 0;
    int height = 0; // twips
    int offset = 0; // twips, positive raises
    COLORREF textColor = 0;
    COLORREF backColor = 0;
    int weight = 0;
    int charSet = 0;
    QString faceName;
};

// Mask bits.
constexpr quint32 CFM_BOLD = 0x00000001;
constexpr quint32 CFM_ITALIC = 0x00000002;
constexpr quint32 CFM_UNDERLINE = 0x00000004;
constexpr quint32 CFM_STRIKEOUT = 0x00000008;
constexpr quint32 CFM_PROTECTED = 0x00000010;
constexpr quint32 CFM_LINK = 0x00000020;
constexpr quint32 CFM_SUPERSCRIPT = 0x00030000; // together with CFM_SUBSCRIPT
constexpr quint32 CFM_SUBSCRIPT = 0x00030000;
constexpr quint32 CFM_WEIGHT = 0x00400000;
constexpr quint32 CFM_BACKCOLOR = 0x04000000;
constexpr quint32 CFM_CHARSET = 0x08000000;
constexpr quint32 CFM_OFFSET = 0x10000000;
constexpr quint32 CFM_FACE = 0x20000000;
constexpr quint32 CFM_COLOR = 0x40000000;
constexpr quint32 CFM_SIZE = 0x80000000;
// Effect bits.
constexpr quint32 CFE_BOLD = 0x00000001;
constexpr quint32 CFE_ITALIC = 0x00000002;
constexpr quint32 CFE_UNDERLINE = 0x00000004;
constexpr quint32 CFE_STRIKEOUT = 0x00000008;
constexpr quint32 CFE_PROTECTED = 0x00000010;
constexpr quint32 CFE_LINK = 0x00000020;
constexpr quint32 CFE_SUBSCRIPT = 0x00010000;
constexpr quint32 CFE_SUPERSCRIPT = 0x00020000;
constexpr quint32 CFE_AUTOBACKCOLOR = 0x04000000;
constexpr quint32 CFE_AUTOCOLOR = 0x40000000;

// The change that toggles one effect of a selection: on unless the whole
// selection has it already.
inline RichCharFormat ToggledEffect(const RichCharFormat &current, quint32 maskBit,
                                    quint32 effectBit)
{
    RichCharFormat change;
    change.mask = maskBit;
    change.effects = ((current.mask & maskBit) && (current.effects & effectBit)) ? 0 : effectBit;
    return change;
}

// Search flags.
constexpr int FR_DOWN = 0x1;
constexpr int FR_WHOLEWORD = 0x2;
constexpr int FR_MATCHCASE = 0x4;

// Text modes.
constexpr int TM_PLAINTEXT = 1;
constexpr int TM_RICHTEXT = 2;
constexpr int TM_SINGLELEVELUNDO = 4;
constexpr int TM_MULTILEVELUNDO = 8;
constexpr int TM_SINGLECODEPAGE = 16;
constexpr int TM_MULTICODEPAGE = 32;

// A search over a character range; max -1 is the end of the text.
struct RichFindText {
    int min = 0;
    int max = -1;
    QString text;
};

// The rich text of an empty document: one font, Arial, 10 pt.
extern const char EMPTY_RTF_TEMPLATE[];

// The operations of the rich-edit control, without a window: the data layer,
// the hidden converters and the control itself all go through this class, so
// text, positions and RTF behave the same everywhere. It works on a
// QTextDocument (its own, or one it is given) and keeps a selection cursor.
class CRichTextDocument
{
public:
    // With no document, an own document is made and owned.
    explicit CRichTextDocument(QTextDocument *document = nullptr);
    ~CRichTextDocument();
    CRichTextDocument(const CRichTextDocument &) = delete;
    CRichTextDocument &operator=(const CRichTextDocument &) = delete;

    QTextDocument *Document() const { return m_document; }
    QTextCursor &Cursor() { return m_cursor; }
    void SetCursor(const QTextCursor &cursor) { m_cursor = cursor; }

    // Selection in character positions; end -1 selects to the end.
    void SetSel(int start, int end);
    void GetSel(int &start, int &end) const;

    int GetTextLength() const;
    QString GetText() const;
    QString GetSelText() const;
    QString GetTextRange(int start, int end) const;

    // Replaces the selection (undoable). -1 for a null text, else 1.
    int ReplaceSel(const QString *text);
    // Replaces the whole text; a text that begins with an RTF header is read as
    // RTF, an empty text leaves the empty document. -1 for a null text, else 1.
    int SetText(const QString *text);

    // Position of the first match in first..last (both included; last -1 =
    // to the end), -1 when none or for a null text. Without FR_DOWN the last
    // match in the range is found.
    int FindTextInRange(int first, int last, int flags, const QString *text) const;
    int FindText(int flags, const RichFindText *find) const;

    int SetCharFormatAll(const RichCharFormat &format);
    int SetSelCharFormat(const RichCharFormat &format);
    // The format at the selection (of its first character); the mask tells
    // what is the same over the whole selection.
    RichCharFormat GetSelCharFormat() const;

    COLORREF SetBackgroundColor(COLORREF color);
    COLORREF BackgroundColor() const { return m_background; }
    int SetTextMode(int mode);
    int GetTextMode() const { return m_textMode; }

    // RTF in: null with replaceSelection false clears to the empty document;
    // null with replaceSelection true removes the selection.
    void StreamIn(const QByteArray *rtf, bool replaceSelection);
    // RTF out of the whole text or the selection; without objects every
    // picture is written as a blank. The buffer is replaced, never appended to.
    void StreamOut(QByteArray &rtf, bool selectionOnly, bool withObjects) const;

    static QTextCharFormat ToTextCharFormat(const RichCharFormat &format);
    static RichCharFormat FromTextCharFormat(const QTextCharFormat &format);

private:
    QTextDocument *m_document;
    bool m_owned;
    QTextCursor m_cursor;
    COLORREF m_background = 0xFFFFFF;
    int m_textMode = TM_RICHTEXT | TM_MULTILEVELUNDO | TM_MULTICODEPAGE;
};
