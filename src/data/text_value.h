#pragma once

#include <QByteArray>

// Whether the value of a text's rich text, as a read of the file gave it, can
// be the text whole: nothing at all (an empty text), or RTF whose outermost
// group closes and whose bytes could hold the `storedSize` characters the
// row says the text has (RTF never has fewer bytes than characters; an older
// count took a paragraph end for two). A value still packed (read where
// values keep their stored form) is judged by the length its header states;
// whoever unpacks it asks again of the unpacked bytes, with a size of 0.
// Anything else (a cut RTF, bytes that are neither packed nor RTF, a damaged
// marker, a stray value) is no text: it is neither shown nor mended nor
// written back.
bool IsWholeTextValue(const QByteArray &value, int storedSize);
