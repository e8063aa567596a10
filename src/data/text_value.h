#pragma once

#include <QByteArray>

// Whether the value of a text's rich text, as a read of the file gave it, can
// be the text whole: nothing at all (an empty text), or RTF whose outermost
// group closes, whose last bytes other than blanks are that group's end, and
// whose bytes could hold the `storedSize` characters the
// row says the text has (RTF never has fewer bytes than characters; an older
// count took a paragraph end for two). A value still packed (read where
// values keep their stored form) is judged by the length its header states;
// whoever unpacks it asks again of the unpacked bytes, with a size of 0.
// Anything else (a cut RTF, bytes that are neither packed nor RTF, a damaged
// marker, a stray value) is no text: it is neither shown nor mended nor
// written back.
bool IsWholeTextValue(const QByteArray &value, int storedSize);

// How many bytes at each end of a value TextValueEndsCanBeWhole looks at.
constexpr int TEXT_VALUE_END_BYTES = 32;

// What the ends of a value alone decide of that rule: `head` and `tail` are its
// first and last bytes (TEXT_VALUE_END_BYTES each, or all of a shorter
// value), `length` its length. False when the value is no whole text for
// what they show; true when only its middle can still tell (the balance of
// the groups, whether a packed value unpacks): that is asked when the text is
// read. A value that begins or ends with more blanks than the ends hold is
// not taken for a text.
bool TextValueEndsCanBeWhole(const QByteArray &head, const QByteArray &tail, qint64 length,
                             int storedSize);
