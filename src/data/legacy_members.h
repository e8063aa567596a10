#pragma once

// Readers of the members of an older generation's project archive. Each
// reader checks its member whole and names the first fault; nothing here
// touches a project.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

struct LegacyCoding
{
    int startLine = 0;
    int startColumn = 0;
    int endLine = 0;
    int endColumn = 0;
    int weight = 0;
    int textNumber = 0;
};

// One code record; the list of the index holds them depth first.
struct LegacyCode
{
    QByteArray name;
    bool flag = false;
    int parent = -1; // index of the parent in the list; -1 under the root
    int legacyNumber = 0;
    QList<LegacyCoding> codings;
};

struct LegacyText
{
    QByteArray name;
    int number = 0;
};

struct LegacyGroup
{
    QByteArray name;
    bool flag = false;
    QList<LegacyText> texts;
};

struct LegacyIndex
{
    QByteArray projectName;
    QList<LegacyGroup> groups;
    QList<LegacyCode> codes;
};

struct LegacyVariable
{
    QByteArray name;
    int type = 0; // 1 integer
    QByteArray text;
    int number = 0;
};

struct LegacyMemo
{
    int textNumber = 0; // 0: a code's memo
    int line = 0;
    QByteArray title;
    QByteArray author;
    int day = 0;
    int month = 0;
    int year = 0;
    QList<QByteArray> paths; // code paths, levels separated by "."
    QByteArray text;
};

// Deepest code nesting accepted (as deep as code paths render).
inline constexpr int LEGACY_MAX_CODE_DEPTH = 64;

// A fixed 30-byte field up to its first zero byte.
QByteArray LegacyFixedText(const QByteArray &field);

bool ParseLegacyIndex(const QByteArray &bytes, LegacyIndex &index, QString &reason);
// The code number member: one u16 per code record. The list may be shorter
// than the codes (the missing ones are 0).
bool ParseLegacyCodeNumbers(const QByteArray &bytes, QList<int> &numbers, QString &reason);
// A break table: 32-bit offsets whose absolute values never decrease.
bool ParseLegacyBreaks(const QByteArray &bytes, QList<qint32> &breaks, QString &reason);
// Variable definitions or values: records of 66 bytes.
bool ParseLegacyVariables(const QByteArray &bytes, QList<LegacyVariable> &records, QString &reason);
bool ParseLegacyMemo(const QByteArray &bytes, LegacyMemo &memo, QString &reason);

// The text rebuilt from a body and its break table: "\r" and "\n" of the
// body become blanks; each line is followed by "\r" (paragraph end) or a
// blank (soft end, negative offset); lines after the first offset beyond
// the body are dropped.
QByteArray RebuildLegacyText(const QByteArray &body, const QList<qint32> &breaks);

// Start of each line (from line 1) in the rebuilt text.
QList<int> LegacyLineStarts(const QList<qint32> &breaks);

// Character range of a line/column range. The start takes the line's start
// when the table has that line; true only when the table has the end line.
bool ConvertLegacyPosition(const QList<int> &lineStarts, int startLine, int startColumn,
                           int endLine, int endColumn, int &start, int &end);

// Everything the conversion reads from an extracted archive except the text
// bodies, each member parsed and checked. A memo is kept with its number.
struct LegacyProject
{
    LegacyIndex index;
    bool hasCodeNumbers = false;
    QList<int> codeNumbers;
    QList<LegacyVariable> variableDefs;
    QHash<int, QList<qint32>> breaks;                 // by text number, when the member exists
    QHash<int, QList<LegacyVariable>> variableValues; // by text number, when the member exists
    QHash<int, qint64> bodySizes;                     // by text number, when the member exists
    QList<QPair<int, LegacyMemo>> memos;              // in file name order
};

// Member path of a text's body, break table or values (kind 1, 2, 3).
QString LegacyTextMemberPath(const QString &prefix, int kind, int textNumber);

// Reads and checks every member the conversion uses. False without the index
// member or with a damaged member: `member` names it, `reason` says why.
bool LoadLegacyProject(const QString &prefix, LegacyProject &project, QString &member,
                       QString &reason);

// Length of the text RebuildLegacyText makes from a body of that size.
qint64 LegacyRebuiltLength(qint64 bodySize, const QList<qint32> &breaks);
