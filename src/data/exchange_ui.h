#pragma once

#include <QHash>
#include <QList>
#include <QPair>
#include <QSet>
#include <QString>
#include <QVector>

class CPlainTextCache;
class CTopicStore;

// The four choices of an exchange file import.
struct ExchangeFlags {
    bool variables = true;
    bool codings = true;
    bool memos = true;
    bool protocol = true;
};

// What the user is asked before an exchange file is read into the project.
struct ExchangeAssignRequest {
    CTopicStore *source = nullptr;  // the exchange file's texts
    CTopicStore *project = nullptr; // the project's texts
    QString sourceProject;          // where the file's texts came from
    QList<int> candidates;          // project texts that may receive data
    ExchangeFlags flags;            // in: the options; out: the user's choice
    // Out: source text -> project text (0: none), in the file's text order;
    // a source text without an entry receives nothing.
    QList<QPair<int, int>> assignments;
    // Out: source texts assigned to a changed project text (see
    // CompareExchangeText) whose codings the user still wants placed. The
    // codings of the other changed texts stay out.
    QSet<int> placeChanged;
};

// How the receiving text of an exchange differs from the exported one.
struct ExchangeTextDifference {
    bool changed = false;
    int sourceSize = 0;       // the exported text's length
    int projectSize = 0;      // the receiving text's length
    int firstDifference = -1; // of equal lengths: where the words first differ
    // The receiving text's length as its words give it, where the comparison
    // read them; -1 where it did not.
    int projectLength = -1;
};

// Codings carry character positions only: on a project text that is not the
// file's text they would mark other words. The texts differ when their
// sizes do, or, of equal sizes, when the file's text (where it came along)
// or the words a coding of the file was made on are not what the receiving
// text holds there. Changed too for a text that either store does not hold.
// With `projectPlain`, the plain texts of the project's texts are taken from
// there rather than made again from their rich text.
ExchangeTextDifference CompareExchangeText(CTopicStore &source, int sourceText,
                                           CTopicStore &project, int projectText,
                                           CPlainTextCache *projectPlain = nullptr);
bool ExchangeTextChanged(CTopicStore &source, int sourceText, CTopicStore &project,
                         int projectText);

// Where the codings and text memos of an exported text go in a receiving text
// whose words differ from it, when the user places them anyway. A coding goes
// onto its own words where they are found near its place (its place moved as
// far as the codings before it moved); one whose words are not found there
// has no place in the text: on its characters it would mark other words.
// Where its words cannot be looked for (the file holds none of them, the
// receiving text has no words) it keeps its characters. A memo, which marks
// no words, moves as the nearest coding before it moved.
class CExchangePlacement
{
public:
    enum class How { Kept, Moved, NotFound, Unchecked };
    struct Place {
        How how = How::NotFound;
        int start = 0, finish = 0;         // where the coding goes
        int startPara = 0, finishPara = 0; // the paragraphs there (a moved coding)
    };
    CExchangePlacement(CTopicStore &source, int sourceText, CTopicStore &project,
                       int projectText);
    // The place of a coding of the source text; not found for any other.
    Place PlaceOf(int codingId) const { return m_codings.value(codingId); }
    // Where a memo stored at `pos` goes; `paragraph` is set when it moved.
    int MemoPosition(int pos, int &paragraph) const;

private:
    QHash<int, Place> m_codings;
    // (stored start, shift) of the codings found, by stored start.
    QList<QPair<int, int>> m_shifts;
    QVector<int> m_bounds;
    int m_size = 0;
};

// What the exchange code needs of the windows: the assignment dialog and the
// opening of the protocol file. The main frame implements it; tests put a
// fake in its place.
class CExchangeUi
{
public:
    virtual ~CExchangeUi() = default;
    // Shows the assignment dialog; false when the user cancels.
    virtual bool AssignTexts(ExchangeAssignRequest &request) = 0;
    // Where the protocol of an import is written.
    virtual QString ProtocolPath() = 0;
    // Opens the written protocol for the user to read.
    virtual void OpenProtocol(const QString &path) = 0;
};
