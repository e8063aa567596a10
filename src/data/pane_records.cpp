#include "data/pane_records.h"

#include "data/field_def.h"
#include "data/row_cursor.h"
#include "data/topic.h"
#include "data/topic_ids.h"

#include <QDateTime>

namespace {

// Field ids of the three topics, as the project schema numbers them.
namespace CodingField {
enum : int { ID, TAID, Type, TextID, WordID, StartChar, FinishChar, StartPara, FinishPara, Weight,
             Preview, Text, Author, Date, Comment, GroupID };
}
namespace MemoField {
enum : int { ID, GroupID, TextID, Paragraph, WordID, SetID, Type, Pos, Title, Author, Date, Text,
             Codewords, Preview };
}
namespace LinkField {
enum : int { ID, TextID, StartChar, FinishChar, LinkID, Text };
}

bool IsRowOf(const RowCursor &row, int topic)
{
    return !row.IsEmpty() && row.GetTopic()->GetId() == topic;
}

QByteArray GetBlob(const RowCursor &row, int fieldId)
{
    FieldCell cell;
    if (!row.GetField(fieldId, cell) || cell.m_type != FIELD_TYPE_BLOB)
        return QByteArray();
    const QByteArray *bytes = cell.GetBlob();
    return bytes ? *bytes : QByteArray();
}

void SetBlob(RowCursor &row, int fieldId, const QByteArray &bytes)
{
    FieldCell cell;
    if (row.GetField(fieldId, cell) && cell.m_type == FIELD_TYPE_BLOB)
        cell.SetBlob(bytes.isNull() ? nullptr : new QByteArray(bytes));
}

OleDateTime GetDate(const RowCursor &row, int fieldId)
{
    FieldCell cell;
    if (!row.GetField(fieldId, cell) || cell.m_type != FIELD_TYPE_DATE)
        return OleDateTime();
    return cell.GetDate();
}

void SetDate(RowCursor &row, int fieldId, const OleDateTime &date)
{
    FieldCell cell;
    if (row.GetField(fieldId, cell) && cell.m_type == FIELD_TYPE_DATE)
        cell.SetDate(date);
}

} // namespace

CodingRow::CodingRow()
{
    date.m_date = OleDateFromDateTime(QDateTime::currentDateTime());
    date.m_status = OLE_DATE_VALID;
}

bool CodingRow::ReadFrom(const RowCursor &row)
{
    if (!IsRowOf(row, TOPIC_CODINGS))
        return false;
    using namespace CodingField;
    id = row.GetInt(ID);
    actionId = row.GetInt(TAID);
    type = row.GetInt(Type);
    textId = row.GetInt(TextID);
    codeId = row.GetInt(WordID);
    startChar = row.GetInt(StartChar);
    finishChar = row.GetInt(FinishChar);
    startPara = row.GetInt(StartPara);
    finishPara = row.GetInt(FinishPara);
    weight = row.GetInt(Weight);
    preview = row.GetText(Preview);
    text = GetBlob(row, Text);
    author = row.GetText(Author);
    date = GetDate(row, Date);
    comment = row.GetText(Comment);
    groupId = row.GetInt(GroupID);
    return true;
}

bool CodingRow::WriteTo(RowCursor &row) const
{
    if (!IsRowOf(row, TOPIC_CODINGS))
        return false;
    using namespace CodingField;
    // The key stays the cursor's own.
    row.SetInt(TAID, actionId);
    row.SetInt(Type, type);
    row.SetInt(TextID, textId);
    row.SetInt(WordID, codeId);
    row.SetInt(StartChar, startChar);
    row.SetInt(FinishChar, finishChar);
    row.SetInt(StartPara, startPara);
    row.SetInt(FinishPara, finishPara);
    row.SetInt(Weight, weight);
    row.SetText(Preview, preview);
    SetBlob(row, Text, text);
    row.SetText(Author, author);
    SetDate(row, Date, date);
    row.SetText(Comment, comment);
    row.SetInt(GroupID, groupId);
    return true;
}

bool MemoRow::ReadFrom(const RowCursor &row)
{
    if (!IsRowOf(row, TOPIC_MEMOS))
        return false;
    using namespace MemoField;
    id = row.GetInt(ID);
    groupId = row.GetInt(GroupID);
    textId = row.GetInt(TextID);
    paragraph = row.GetInt(Paragraph);
    codeId = row.GetInt(WordID);
    setId = row.GetInt(SetID);
    type = row.GetInt(Type);
    pos = row.GetInt(Pos);
    title = row.GetText(Title);
    author = row.GetText(Author);
    date = GetDate(row, Date);
    text = GetBlob(row, Text);
    codewords = GetBlob(row, Codewords);
    preview = row.GetText(Preview);
    return true;
}

bool MemoRow::WriteTo(RowCursor &row) const
{
    if (!IsRowOf(row, TOPIC_MEMOS))
        return false;
    using namespace MemoField;
    row.SetInt(GroupID, groupId);
    row.SetInt(TextID, textId);
    row.SetInt(Paragraph, paragraph);
    row.SetInt(WordID, codeId);
    row.SetInt(SetID, setId);
    row.SetInt(Type, type);
    row.SetInt(Pos, pos);
    row.SetText(Title, title);
    row.SetText(Author, author);
    SetDate(row, Date, date);
    SetBlob(row, Text, text);
    SetBlob(row, Codewords, codewords);
    row.SetText(Preview, preview);
    return true;
}

bool LinkRow::ReadFrom(const RowCursor &row)
{
    if (!IsRowOf(row, TOPIC_LINKS))
        return false;
    using namespace LinkField;
    id = row.GetInt(ID);
    textId = row.GetInt(TextID);
    startChar = row.GetInt(StartChar);
    finishChar = row.GetInt(FinishChar);
    linkId = row.GetInt(LinkID);
    text = GetBlob(row, Text);
    return true;
}

bool LinkRow::WriteTo(RowCursor &row) const
{
    if (!IsRowOf(row, TOPIC_LINKS))
        return false;
    using namespace LinkField;
    row.SetInt(TextID, textId);
    row.SetInt(StartChar, startChar);
    row.SetInt(FinishChar, finishChar);
    row.SetInt(LinkID, linkId);
    SetBlob(row, Text, text);
    return true;
}
