#pragma once

#include <QByteArray>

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
};
