#pragma once

#include <QByteArray>

#include <memory>

class QTextDocument;

// Writes a QTextDocument, or a range of it, as RTF that CRtfReader reads back
// to the same text, positions and formats: fonts, sizes, bold, italic,
// underline, strike-out, colours, background, super/subscript, alignment,
// indents, line breaks, tabs, hyperlinks (as HYPERLINK fields) and pictures.
class CRtfWriter
{
public:
    // Characters start..end (character positions; end -1 = the end of the
    // text). Without objects every picture becomes a blank, so positions stay.
    static QByteArray Write(const QTextDocument *document, int start = 0, int end = -1,
                            bool withObjects = true);
    // A selection as the clipboard carries it: the paragraph marks within the
    // range and no closing mark after it, so that a paste adds a paragraph
    // only where the selection took one.
    static QByteArray WriteClip(const QTextDocument *document, int start, int end);
};

// Writes one long text that is built a piece at a time, so that no more than
// a piece is ever held: the same bytes as Write over the whole text. Each
// piece is a document of its own; all but the last end in an empty paragraph
// that the next piece begins with (its format carried over), so that no
// paragraph is written twice. Add returns the body written for the piece;
// the header (fonts, colours, lists) is known only after the last piece and
// goes before all bodies.
class CRtfPieceWriter
{
public:
    explicit CRtfPieceWriter(bool withObjects = true);
    ~CRtfPieceWriter();
    CRtfPieceWriter(const CRtfPieceWriter &) = delete;
    CRtfPieceWriter &operator=(const CRtfPieceWriter &) = delete;

    QByteArray Add(const QTextDocument *piece, bool last);
    QByteArray Header() const;

private:
    struct State;
    std::unique_ptr<State> m_state;
    bool m_objects;
};
