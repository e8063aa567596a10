#pragma once

#include "platform/color_utils.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>

// What an object list writes out, without widgets: the find rule and its
// history, the tab text of files and the clipboard, the HTML table and the
// column shares of that table. The list hands its rows over through
// CListExportSource.

// ---------------------------------------------------------------- find

// The rule of the list's find: "*rest" finds the rest anywhere in a cell
// without regard to case; any other text is compared from the cell's start
// over the shorter of the two lengths (so the cell "a" matches "abc"). Empty
// cells never match.
class CListFindMatcher
{
public:
    explicit CListFindMatcher(const QString &text);
    bool IsEmpty() const { return m_empty; }
    bool Matches(const QString &cell) const;

private:
    QString m_text; // folded
    bool m_anywhere = false;
    bool m_empty = true;
};

// The search texts of all find popups, most recent first, at most
// MAX_ENTRIES, no two equal.
class CListFindHistory
{
public:
    static constexpr int MAX_ENTRIES = 20;
    // Puts a non-empty text in front; an equal entry moves there.
    void Add(const QString &text);
    const QStringList &Entries() const { return m_entries; }
    void Clear() { m_entries.clear(); }

private:
    QStringList m_entries;
};

extern CListFindHistory g_listFindHistory;

// ---------------------------------------------------------------- exports

// One exported column, in display order.
struct ListExportColumn {
    QString name;          // the field name; the HTML header may use its own
    bool answered = true;  // the field definition was answered
    bool inTextFile = true;
    bool longText = false; // the HTML table shows the row's plain text here
};

// The rows and cells of a list as the writers see them.
class CListExportSource
{
public:
    virtual ~CListExportSource() = default;
    virtual const QList<ListExportColumn> &Columns() const = 0;
    // The rows to write (the selected ones, or all), and every row of the list.
    virtual const QList<std::uint32_t> &ExportKeys() const = 0;
    virtual const QList<std::uint32_t> &AllKeys() const = 0;
    // The cell texts of a row, one per column; false for a row that cannot be read.
    virtual bool Cells(std::uint32_t key, QStringList &cells) = 0;
    // The plain text of a row's long-text column (paragraph ends as "\r").
    virtual bool LongText(std::uint32_t key, QString &text) = 0;
    // The plain texts of several rows' long-text column: texts[i] for
    // keys[i], empty for a row that cannot be read. Row by row through
    // LongText, unless a source reads many rows faster together.
    virtual void LongTexts(const QList<std::uint32_t> &keys, QStringList &texts);
    // Called after each written row of the HTML table.
    virtual void Progress(int written, int total) { (void)written, (void)total; }
};

// The tab-separated text: a line of the answered column names, then one line
// per row (an unreadable row as an empty line), every line ending in CR LF.
// `textFile` leaves out the columns that stay out of text files.
QStringList BuildListTextLines(CListExportSource &source, bool textFile);
QString BuildListText(CListExportSource &source, bool textFile);

// Writes the text file in UTF-16LE with its mark, or each line in the ANSI
// code page (a character it lacks becomes one substitute). The file replaces
// an old one only when it was written completely. False when it cannot be.
bool WriteListTextFile(const QString &path, CListExportSource &source, bool unicode);

// The width shares (percent) of the HTML table's columns. Each length is the
// longest of the name and the cells; a long-text column takes 55% and the
// others share 45%. With a total of 0 the columns share equally.
QList<int> ComputeColumnShares(const QList<int> &lengths, int longTextColumn);

// The HTML table of a list, written through a markup write stream to a
// scratch file and moved over `path` when it is complete. On failure `error`
// receives the writer's message.
struct ListHtmlOptions {
    QString title;
    COLORREF titleColor = 0xE8E8E8;
};
bool WriteListHtmlFile(const QString &path, CListExportSource &source,
                       const ListHtmlOptions &options, QString *error);

// One table row's markup: cell texts escaped, "~~~~" as a line break.
QString BuildHtmlRow(const QStringList &cells);
void AppendHtmlRow(QString &out, const QStringList &cells);
// One cell's text as markup: characters XML does not allow in text as blanks,
// "<", ">" and "&" escaped, each "~~~~" as a line break.
void AppendCellMarkup(QString &out, QStringView text);
