#pragma once

#include "modeler/map_node.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <functional>

class QWidget;

// What the hover tip of a node shows.
struct NodeInfo {
    bool rich = false;  // the rich text goes below the text line
    QString text;       // plain text, or the header line of the rich text
    QByteArray rtf;     // the segment's or memo's rich text
    int width = 0, height = 0;
};

// A memo as its tip shows it.
struct NodeMemo {
    QString title, author;
    QDateTime date;
    QByteArray rtf;
};

// The project rows behind nodes. Each call returns false when nobody
// answered; `exists` tells whether the row was found.
class CNodeInfoSource
{
public:
    virtual ~CNodeInfoSource() = default;
    virtual bool CodingRow(int codingId, bool &exists, int &weight, QByteArray &rtf) = 0;
    virtual bool MemoRow(int memoId, bool &exists, NodeMemo &memo) = 0;
    // The memo id of a text (topic 5) or code (topic 8).
    virtual bool MemoIdOf(int topic, int id, bool &exists, int &memoId) = 0;
    // The coded segment's text as the modeler shows it.
    virtual QString CodingText(int codingId) = 0;
};

// KML files larger than this are not read for a tip (their path shows).
constexpr qint64 MAX_TIP_KML_BYTES = 16 * 1024 * 1024;

// The tip of a node: the geo point of its KML file when the pointer is on
// the geo-link marker, its linked file, or the segment or memo behind it.
// False when there is nothing to show. Every call starts from an empty
// result, so no text of an earlier node can show.
bool GetNodeInfo(const MapNode &node, bool marker, CNodeInfoSource *source, NodeInfo &info);
// "title (author, date)\r", without parentheses when there is no title.
QString MemoHeaderLine(const NodeMemo &memo);

// The source that asks the main window for rows through the window's notify owner.
class CNotifyRowSource : public CNodeInfoSource
{
public:
    explicit CNotifyRowSource(QWidget *window) : m_window(window) {}
    bool CodingRow(int codingId, bool &exists, int &weight, QByteArray &rtf) override;
    bool MemoRow(int memoId, bool &exists, NodeMemo &memo) override;
    bool MemoIdOf(int topic, int id, bool &exists, int &memoId) override;
    QString CodingText(int codingId) override;

    std::function<QString(int)> m_codingText;

private:
    QWidget *m_window;
};
