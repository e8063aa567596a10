#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVector>

#include <array>

class CRichTextDocument;
class QFontMetrics;

// --- Words and search terms -------------------------------------------------

// The configured extra word delimiters (no blanks), and the same followed by
// "\n\r\t\v". Both hold the program's defaults until SetWordDelimiters runs.
extern QString g_wordDelimiterChars;
extern QString g_wordDelimiterSet;

void SetWordDelimiters(const QString &delimiters);
QString GetWordDelimiters(bool full);
// A blank always delimits words; so does any character of g_wordDelimiterSet.
bool IsWordDelimiter(QChar c);

// Lower case one character for one: every UTF-16 unit of the result stands
// where it stood in the text, so positions found in the folded text are
// positions of the text. Each character takes its own simple lower case
// (\u0130 gives "i", a final sigma the same sigma as any other), a surrogate
// pair is folded as one character, and a character whose lower case would
// need another length stays as it is. Under a Turkish or Azerbaijani locale
// "I" gives the dotless "\u0131". Every fold used for positions or for
// matching goes through here, so search, word counts and name checks agree.
QString FoldCaseKeepLength(const QString &text);

// Names compared without regard to case: equal once both are folded.
bool EqualIgnoringCase(const QString &text, const QString &other);

// Lower case under the user's locale (FoldCaseKeepLength), except for the
// Arabic character set (178), whose texts stay as they are. `charSet` is the
// project's set.
QString MakeLowerByCharset(const QString &text, int charSet);

// Kinds of search terms.
enum SearchPatternKind {
    SEARCH_PLAIN = 0,
    SEARCH_WILDCARD_ANY = 1, // prefix*suffix
    SEARCH_WILDCARD_ONE = 2, // prefix?suffix, "?" one character
    SEARCH_WORD_START = 3,   // <(prefix)
    SEARCH_WORD_END = 4,     // (prefix)>
};
int ParseSearchPattern(QString term, QString &prefix, QString &suffix);

bool StringEquals(const QString &text, const QString &other);

// --- Numbers ----------------------------------------------------------------

// Rounds to n decimals, 0.45 units of the last place and more away from zero.
// Values whose scaled form does not fit 32 bits are returned unchanged.
double RoundToDecimals(double x, int decimals);

// --- Rich text geometry and excerpts ----------------------------------------

// Paragraph bounds as (start, end) pairs; the end is the paragraph's CR, the
// last end the last character. Empty paragraphs are left out, except an empty
// last one after a final CR, whose pair is (length, length - 1).
void GetParagraphBounds(const CRichTextDocument *text, QVector<int> &bounds);
void GetParagraphBoundsOfText(const QString &plainText, QVector<int> &bounds);
// Positions of every CR of the text.
void GetParagraphBreaks(const CRichTextDocument *text, QVector<int> &breaks);
void GetParagraphBreaksOfText(const QString &plainText, QVector<int> &breaks);
// 1-based paragraph number of a start or end position; 0 when none matches.
int GetParagraphNumber(int position, bool isStart, const QVector<int> &bounds);
// The paragraphs a range start..finish is numbered with wherever they are
// stored (codings made, moved by an edit, kept for an undo, imported, merged):
// the start by the start rule, the end by the end rule, so that a range that
// ends with its paragraph mark ends in that paragraph; never before the start
// (a range of empty paragraphs only).
void GetRangeParagraphs(int start, int finish, const QVector<int> &bounds, int &startPara,
                        int &finishPara);
// Shortens a range to what of it lies in a text of `size` characters (a
// reversed range becomes empty at its start); false when nothing of it is
// left. The range is unchanged when it lies inside.
bool KeepRangeInText(int &start, int &finish, int size);

// Collapses every run of blanks into one blank.
QString ReplaceWithBlank(const QString &text);
// The text of start..end on one line, cut at a blank to at most maxLength
// characters. Empty without a text.
QString GetPlainTextExcerpt(const CRichTextDocument *text, int start, int end, int maxLength);
// The same for a plain text (also the previews of new memos): LF and the
// paragraph separator count as breaks as well.
QString PlainTextExcerpt(const QString &text, int maxLength);

// Cuts characters from the end and appends "..." until text and offset fit
// the width; at least one character stays.
void EllipsizeText(const QFontMetrics &metrics, QString &text, int width, int offset);

// True when a record's first two integers are a and b.
bool ContainsIdPair(const QList<std::array<int, 5>> &records, int a, int b);

// Removes the switches after the address of HYPERLINK field instructions
// (tool tips, targets); true when something was removed.
bool StripRtfHyperlinks(QByteArray &rtf);
