#pragma once

#include <QString>
#include <QStringView>

#include <cstdint>
#include <memory>
#include <vector>

class MarkupStream;
struct MarkupNode;
class MarkupToken;

// Document flags (also the stream flags of the encodings and modes).
enum : int {
    MDF_UTF16LE = 0x1,
    MDF_MODIFIED = 0x2,
    MDF_UTF8PREAMBLE = 0x4,
    MDF_IGNORECASE = 0x8,
    MDF_READFILE = 0x10,
    MDF_WRITEFILE = 0x20,
    MDF_APPENDFILE = 0x40,
    MDF_UTF16BE = 0x80,
};

// Flags of AddElement, AddSubDoc and SetAttribute (and EscapeMarkupText).
enum : int {
    MNF_WITHCDATA = 0x1,
    MNF_WITHNOLINES = 0x2,
    MNF_WITHXHTMLSPACE = 0x4,
    MNF_WITHREFS = 0x8,
    MNF_WITHNOEND = 0x10,
    MNF_ESCAPEQUOTES = 0x100,
    MNF_REPLACE = 0x1000,
    MNF_INSERT = 0x2000,
    MNF_CHILD = 0x4000,
};

// Flags kept in the level-and-flags field of an element position.
enum : uint32_t {
    MEP_LEVEL_MASK = 0xFFFF,
    MEP_DELETED = 0x20000,
    MEP_FIRST_CHILD = 0x80000,
    MEP_NO_END = 0x100000,
    MEP_PROBLEM = 0x200000,
    MEP_ILL_FORMED = 0x800000,
};

// Node types of the scanner; 1 is an element.
enum : int {
    MNT_END_OF_TEXT = -2,
    MNT_SYNTAX_ERROR = -1,
    MNT_END_TAG = 0,
    MNT_ELEMENT = 1,
    MNT_TEXT = 2,
    MNT_WHITESPACE = 4,
    MNT_CDATA_SECTION = 8,
    MNT_PROCESSING_INSTRUCTION = 16,
    MNT_COMMENT = 32,
    MNT_DOCUMENT_TYPE = 64,
    MNT_LONE_END_TAG = 128,
    MNT_NODE_ERROR = 32768,
};

// One element of the text, known by offsets into the document string.
struct MarkupElementPos {
    int32_t start = 0;
    int32_t length = 0;
    uint32_t tagLengths = 0; // bits 0-21 start tag, bits 22-31 end tag
    uint32_t levelFlags = 0;
    int32_t parent = 0;
    int32_t firstChild = 0;
    int32_t next = 0;
    int32_t prev = 0; // of the first child: the last child

    int StartTagLen() const { return int(tagLengths & 0x3FFFFF); }
    int EndTagLen() const { return int(tagLengths >> 22); }
    void SetStartTagLen(int n)
    {
        tagLengths = (tagLengths & ~0x3FFFFFu) | (uint32_t(n) & 0x3FFFFF);
    }
    void SetEndTagLen(int n) { tagLengths = (tagLengths & 0x3FFFFFu) | (uint32_t(n) << 22); }
    int Level() const { return int(levelFlags & MEP_LEVEL_MASK); }
    void SetLevel(int n)
    {
        levelFlags = (levelFlags & ~MEP_LEVEL_MASK) | (uint32_t(n) & MEP_LEVEL_MASK);
    }
    int ContentStart() const { return start + StartTagLen(); }
    int ContentLength() const { return length - StartTagLen() - EndTagLen(); }
    void Clear() { *this = MarkupElementPos(); }
};

// Element records in pages of 65,536, so growing copies at most one partial page.
class MarkupElementTable
{
public:
    static constexpr int PAGE_BITS = 16;
    static constexpr int PAGE_SIZE = 1 << PAGE_BITS;

    int Size() const { return m_size; }
    // Grows towards n records, at most to the end of the page after the current last one.
    void Resize(int n);
    // Grows until at least n records are usable.
    void Reserve(int n);
    void Release();
    MarkupElementPos &operator[](int i)
    {
        return m_pages[size_t(i) >> PAGE_BITS][i & (PAGE_SIZE - 1)];
    }
    const MarkupElementPos &operator[](int i) const
    {
        return m_pages[size_t(i) >> PAGE_BITS][i & (PAGE_SIZE - 1)];
    }

private:
    std::vector<std::unique_ptr<MarkupElementPos[]>> m_pages;
    std::vector<int> m_pageSizes;
    int m_size = 0;
};

// Text helpers shared by the document and its callers.
QString EscapeMarkupText(QStringView text, int flags);
QString UnescapeMarkupText(QStringView text, int length = -1);
QString WrapCdata(QStringView text);
// Compares names ignoring ASCII case until two equal characters at or above 128
// have been met; from there on the rest is compared exactly. Returns <0, 0, >0.
int CompareNoCase(QStringView a, QStringView b);
// A scanned name (scanned) against a wanted name that may continue with " =/[]".
bool MatchMarkupName(QStringView scanned, QStringView wanted, bool ignoreCase);

// Parse and file events are kept as a result text: itself a small markup text
// of one empty element per event, named by its kind and carrying its facts as
// attributes (tagname, offset, offset2, type, encoding, length, count, msg, n).
using MarkupResult = QString;

// Appends one event to a result text.
enum : int {
    MRF_COUNT = 0x1,
    MRF_TYPE = 0x2,
    MRF_NUMBER = 0x4,
    MRF_ENCODING = 0x8,
    MRF_LENGTH = 0x10,
    MRF_MODIFY = 0x20,
    MRF_MSG = 0x40,
};
void AddMarkupResult(MarkupResult &result, const char *kind, const QString *text = nullptr,
                     int flags = 0, int number = -1, int number2 = -1);

// Reads, navigates, edits and writes XML and HTML held as one UTF-16 string
// beside a table of element offsets. Problems never throw: operations return
// false and parse and file events are collected in the result text.
class CMarkupDocument
{
public:
    CMarkupDocument();
    explicit CMarkupDocument(const QString &text, int flags = 0);
    ~CMarkupDocument();
    CMarkupDocument(const CMarkupDocument &) = delete;
    CMarkupDocument &operator=(const CMarkupDocument &) = delete;

    // Text
    bool SetDoc(const QString &text);
    bool SetDoc() { return SetDoc(QString()); }
    const QString &GetDoc() const { return m_strDoc; }
    bool IsWellFormed() const;
    int GetDocFlags() const { return m_nDocFlags; }
    // Sets the case, encoding and changed flags; the stream modes belong to OpenStream.
    void SetDocFlags(int flags)
    {
        const int modes = MDF_READFILE | MDF_WRITEFILE | MDF_APPENDFILE;
        m_nDocFlags = (m_nDocFlags & modes) | (flags & ~modes);
    }

    // Files and streams
    bool LoadFile(const QString &path);
    bool OpenStream(const QString &path, int mode, QString *encoding = nullptr);
    // False when the stream's file failed at any step (for a write stream:
    // the file is not whole).
    bool CloseStream();
    bool IsStreamOpen() const { return m_pStream != nullptr; }

    // Navigation
    bool FindElement(const QString &path = QString());
    bool IntoElement();
    bool OutOfElement();
    QString GetTagName() const;
    QString GetData() const { return GetElementData(m_iPos); }
    QString GetElementData(int index) const;
    QString GetAttribute(const QString &name) const { return GetAttribute(m_iPos, name); }
    QString GetAttribute(int index, const QString &name) const;

    // Editing
    bool AddElement(const QString &name, const QString &data = QString(), int flags = 0);
    bool AddSubDoc(const QString &markup, int flags = 0);
    bool SetAttribute(const QString &name, const QString &value, int flags = 0)
    {
        return SetAttribute(m_iPos, name, value, flags);
    }
    bool SetAttribute(const QString &name, int value, int flags = 0)
    {
        return SetAttribute(m_iPos, name, QString::number(value), flags);
    }
    bool SetAttribute(int index, const QString &name, const QString &value, int flags = 0);

    // Results
    const MarkupResult &GetResult() const { return m_strResult; }
    QString GetResultText() const;
    // The first error of the stream's file (open, write, flush or close), also
    // after CloseStream; empty when there was none.
    QString GetFileErrorText() const;
    // Whether the open stream's file failed at any step so far.
    bool StreamFailed() const;

    // Positions and records, for callers that walk the table themselves.
    int GetPos() const { return m_iPos; }
    int GetParentPos() const { return m_iPosParent; }
    int GetChildPos() const { return m_iPosChild; }
    int GetNodeType() const { return m_nNodeType; }
    // The record of an element index; an empty record for an index outside the table.
    const MarkupElementPos &ElementAt(int index) const;
    int TableSize() const { return m_table.Size(); }

    // Parses the whole document text again; returns whether it is well formed.
    bool ParseDoc();

private:
    friend class MarkupStream;

    // Parses from the token's position to the end of its text, creating
    // elements under rootIndex; returns the first element created (0: none).
    int ParseElements(int rootIndex, MarkupToken &token);

    int NewElementIndex();
    void ReleaseElementIndex(int index);
    void ClearPositions();
    void LinkAsLastChild(int parent, int child);
    void LinkElement(int parent, int after, int child);
    void ShiftPositions(int parent, int firstAfter, int delta);
    // Whether a node can be added here (as a child of the current element in
    // child mode); parses the document first when it has no element table.
    bool ReadyToInsert(bool childMode);
    // The element after x in document order among the descendants of root;
    // 0 when the subtree is done.
    int NextInSubtree(int x, int root) const;
    void ShiftSubtree(int index, int delta);
    QString TagNameAt(int offset) const;
    bool ElementMatchesStep(int index, const struct MarkupPathStep &step) const;
    bool FindPathFrom(int firstCandidate, const std::vector<MarkupPathStep> &steps,
                      size_t stepIndex, bool descendants, int &found) const;
    int NextInDocOrder(int index, bool intoChildren) const;

    // Finds where new markup goes and splices it in; returns false when refused.
    struct Insertion {
        int parent = 0;
        int after = -1; // sibling after which the new markup is linked; 0 = first in parent
        int offset = 0;
        int markupOffset = 0; // offset of the new markup itself in the text after splicing
        int replaceLength = 0;
    };
    bool InsertText(Insertion &ins, QString markup, int flags, bool childMode);
    bool FlushBeforeInsertion(int &offset, int extra);
    void ClearContentChildren(int parent);

    bool FindInStream(int nodeMask, bool toEndOfLevel, const QString &path);
    bool ScanToEndTagInWriteStream();

    QString m_strDoc;
    MarkupResult m_strResult;
    QString m_strFileError; // of the last stream, after its close
    int m_iPosParent = 0;
    int m_iPos = 0;
    int m_iPosChild = 0;
    int m_iPosFree = 1;
    int m_iPosDeleted = 0;
    int m_nNodeType = 0;
    int m_nNodeOffset = 0;
    int m_nNodeLength = 0;
    int m_nDocFlags = 0;
    std::unique_ptr<MarkupStream> m_pStream;
    MarkupElementTable m_table;
};
