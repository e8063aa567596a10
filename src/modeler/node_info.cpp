/*
 * Builds the hover tip of a map node, taking the first source that applies: the geo link under the
 * marker, the linked file, then the project row behind the node. Link tips need no row source. Row
 * tips go through CNodeInfoSource, whose implementation here sends a request from its window to
 * the notify receiver and reads the answer out of a cursor. A text or code takes two lookups,
 * first its memo id and then that memo, while a memo node needs only the second.
 */
#include "modeler/node_info.h"

#include "data/coding_fields.h"
#include "data/object_fields.h"
#include "data/pane_records.h"
#include "data/row_cursor.h"
#include "platform/file_utils.h"
#include "platform/kml_placemark.h"
#include "platform/locale_text.h"
#include "platform/ole_date.h"
#include "shell/app_globals.h"
#include "ui/notify_owner.h"

#include <QFileInfo>

namespace
{
constexpr int TIP_WIDTH = 300;
constexpr int PLAIN_HEIGHT = 32;
constexpr int RICH_HEIGHT = 160;
constexpr int TOPIC_TEXT = 5;
constexpr int TOPIC_CODE = 8;
constexpr int TOPIC_CODING = 10;
constexpr int TOPIC_MEMO = 11;

// Leaves rtf alone, so it relies on GetNodeInfo having reset the result first.
void Plain(NodeInfo &info, const QString &text)
{
    info.rich = false;
    info.width = TIP_WIDTH;
    info.height = PLAIN_HEIGHT;
    info.text = text;
}

// Writes to info only once the row is there, so a failed lookup leaves the caller's empty result
// as it was.
bool FromMemo(CNodeInfoSource *source, int memoId, NodeInfo &info)
{
    NodeMemo memo;
    bool exists = false;
    if (!source->MemoRow(memoId, exists, memo) || !exists)
        return false;
    info.rich = true;
    info.width = TIP_WIDTH;
    info.height = RICH_HEIGHT;
    info.rtf = memo.rtf;
    info.text = MemoHeaderLine(memo);
    return true;
}
} // namespace

// Title "Plan", author "Ann" and date D give "Plan (Ann, D)\r"; without the author "Plan (D)\r",
// without the title "Ann, D\r".
QString MemoHeaderLine(const NodeMemo &memo)
{
    const QString date = LocaleDateText(memo.date);
    QString body;
    if (!memo.author.isEmpty())
        body = memo.author + QStringLiteral(", ");
    body += date;
    if (!memo.title.isEmpty())
        return memo.title + QStringLiteral(" (") + body + QStringLiteral(")\r");
    return body + QStringLiteral("\r");
}

bool GetNodeInfo(const MapNode &node, bool marker, CNodeInfoSource *source, NodeInfo &info)
{
    info = NodeInfo();
    // Off the marker a geo link is passed over, and the tip comes from the linked file or the row.
    if (marker && !node.m_strGeoLink.isEmpty()) {
        if (node.m_strGeoLink.right(4).compare(QStringLiteral(".kml"), Qt::CaseInsensitive) == 0) {
            const QString path = ResolveLinkedFile(node.m_strGeoLink, g_backupDir);
            // A huge file is not read for a tip; its path shows instead.
            const QFileInfo file(path);
            // A file of exactly the limit is still read, and a missing one also goes to
            // ReadKmlPlacemark.
            if (file.exists() && file.size() > MAX_TIP_KML_BYTES)
                Plain(info, path);
            else
                Plain(info, ReadKmlPlacemark(path));
        } else {
            Plain(info, node.m_strGeoLink);
        }
        return true;
    }
    if (!node.m_strLinkFile.isEmpty()) {
        Plain(info, ResolveLinkedFile(node.m_strLinkFile, g_backupDir));
        return true;
    }
    if (!source)
        return false;
    bool exists = false;
    switch (node.m_nObjectTopic) {
    case TOPIC_CODING: {
        int weight = 0;
        QByteArray rtf;
        if (!source->CodingRow(node.m_nObjectId, exists, weight, rtf) || !exists)
            return false;
        info.rich = true;
        info.width = TIP_WIDTH;
        info.height = RICH_HEIGHT;
        info.rtf = rtf;
        info.text = QStringLiteral("%1 (%2)\r").arg(source->CodingText(node.m_nObjectId)).arg(weight);
        return true;
    }
    case TOPIC_MEMO:
        return FromMemo(source, node.m_nObjectId, info);
    case TOPIC_TEXT:
    case TOPIC_CODE: {
        int memoId = 0;
        // Memo id 0 means that no memo is attached, so no second request is sent.
        if (!source->MemoIdOf(node.m_nObjectTopic, node.m_nObjectId, exists, memoId) || !exists || memoId == 0)
            return false;
        return FromMemo(source, memoId, info);
    }
    default:
        return false;
    }
}

// -- rows through the notify owner -------------------------------------------

namespace
{
// True means the request was answered, even if no row was found; that case shows only in exists.
// The request points at the caller's cursor, so the receiver has to fill it before OnPaneRequest
// returns.
bool AskRow(QWidget *window, int topic, int key, bool blobs, RowCursor &cursor, bool &exists)
{
    exists = false;
    auto *receiver = window ? FindNotifyReceiver<CPaneRequestReceiver>(window) : nullptr;
    if (!receiver)
        return false;
    RowRequest request;
    request.SetSender(window, 0);
    request.topic = topic;
    request.key = key;
    request.loadBlobs = blobs;
    request.cursor = &cursor;
    if (!receiver->OnPaneRequest(request) || !request.answered)
        return false;
    exists = !cursor.IsEmpty();
    return true;
}

// Returns its own QByteArray, which stays valid after the local cell is gone. A missing field,
// another field type or a null blob gives an empty array.
QByteArray BlobOf(const RowCursor &cursor, int field)
{
    FieldCell cell;
    if (!cursor.GetField(field, cell) || cell.m_type != FIELD_TYPE_BLOB)
        return QByteArray();
    QByteArray *bytes = cell.GetBlob();
    return bytes ? *bytes : QByteArray();
}
} // namespace

bool CNotifyRowSource::CodingRow(int codingId, bool &exists, int &weight, QByteArray &rtf)
{
    RowCursor cursor;
    if (!AskRow(m_window, TOPIC_CODING, codingId, true, cursor, exists))
        return false;
    // Without a row, weight and rtf keep the caller's values, so exists must be checked before
    // they are used.
    if (exists) {
        weight = cursor.GetInt(CodingField::WEIGHT);
        rtf = BlobOf(cursor, CodingField::RTF);
    }
    return true;
}

bool CNotifyRowSource::MemoRow(int memoId, bool &exists, NodeMemo &memo)
{
    RowCursor cursor;
    if (!AskRow(m_window, TOPIC_MEMO, memoId, true, cursor, exists))
        return false;
    if (exists) {
        memo.title = cursor.GetText(MEMO_FIELD_TITLE);
        memo.author = cursor.GetText(MEMO_FIELD_AUTHOR);
        FieldCell cell;
        if (cursor.GetField(MEMO_FIELD_DATE, cell))
            memo.date = DateTimeFromOleDate(cell.GetDate().m_date);
        memo.rtf = BlobOf(cursor, MEMO_FIELD_RTF);
    }
    return true;
}

bool CNotifyRowSource::MemoIdOf(int topic, int id, bool &exists, int &memoId)
{
    RowCursor cursor;
    // Only an id is read here, so the blobs are not requested.
    if (!AskRow(m_window, topic, id, false, cursor, exists))
        return false;
    if (exists)
        memoId = cursor.GetInt(topic == TOPIC_TEXT ? TEXT_FIELD_MEMO_ID : CODE_FIELD_MEMO_ID);
    return true;
}

QString CNotifyRowSource::CodingText(int codingId)
{
    // Calling an empty std::function would throw, so an unset callback gives an empty text.
    return m_codingText ? m_codingText(codingId) : QString();
}
