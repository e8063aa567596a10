#include "data/pane_records.h"

#include "data/field_def.h"
#include "data/object_rows.h"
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

namespace
{

// Reads cells into the members of a record.
struct CellReader {
    const RowCursor &row;
    void Int(int field, int &value) const { value = row.GetInt(field); }
    void Text(int field, QString &value) const { value = row.GetText(field); }
    void Blob(int field, QByteArray &value) const { value = GetRowBlob(row, field); }
    void Date(int field, OleDateTime &value) const { value = GetDate(row, field); }
};

// Writes the members of a record into cells.
struct CellWriter {
    RowCursor &row;
    void Int(int field, int value) const { row.SetInt(field, value); }
    void Text(int field, const QString &value) const { row.SetText(field, value); }
    void Blob(int field, const QByteArray &value) const { SetBlob(row, field, value); }
    void Date(int field, const OleDateTime &value) const { SetDate(row, field, value); }
};

// The cells of each record but its key, in field order: one list serves both
// the read and the write. The key stays the cursor's own on writing.
template <typename Cells, typename Record> void MapCodingCells(const Cells &io, Record &r)
{
    using namespace CodingField;
    io.Int(TAID, r.actionId);
    io.Int(Type, r.type);
    io.Int(TextID, r.textId);
    io.Int(WordID, r.codeId);
    io.Int(StartChar, r.startChar);
    io.Int(FinishChar, r.finishChar);
    io.Int(StartPara, r.startPara);
    io.Int(FinishPara, r.finishPara);
    io.Int(Weight, r.weight);
    io.Text(Preview, r.preview);
    io.Blob(Text, r.text);
    io.Text(Author, r.author);
    io.Date(Date, r.date);
    io.Text(Comment, r.comment);
    io.Int(GroupID, r.groupId);
}

template <typename Cells, typename Record> void MapMemoCells(const Cells &io, Record &r)
{
    using namespace MemoField;
    io.Int(GroupID, r.groupId);
    io.Int(TextID, r.textId);
    io.Int(Paragraph, r.paragraph);
    io.Int(WordID, r.codeId);
    io.Int(SetID, r.setId);
    io.Int(Type, r.type);
    io.Int(Pos, r.pos);
    io.Text(Title, r.title);
    io.Text(Author, r.author);
    io.Date(Date, r.date);
    io.Blob(Text, r.text);
    io.Blob(Codewords, r.codewords);
    io.Text(Preview, r.preview);
}

template <typename Cells, typename Record> void MapLinkCells(const Cells &io, Record &r)
{
    using namespace LinkField;
    io.Int(TextID, r.textId);
    io.Int(StartChar, r.startChar);
    io.Int(FinishChar, r.finishChar);
    io.Int(LinkID, r.linkId);
    io.Blob(Text, r.text);
}

} // namespace

bool CodingRow::ReadFrom(const RowCursor &row)
{
    if (!IsRowOf(row, TOPIC_CODINGS))
        return false;
    id = row.GetInt(CodingField::ID);
    MapCodingCells(CellReader{row}, *this);
    return true;
}

bool CodingRow::WriteTo(RowCursor &row) const
{
    if (!IsRowOf(row, TOPIC_CODINGS))
        return false;
    MapCodingCells(CellWriter{row}, *this);
    return true;
}

bool MemoRow::ReadFrom(const RowCursor &row)
{
    if (!IsRowOf(row, TOPIC_MEMOS))
        return false;
    id = row.GetInt(MemoField::ID);
    MapMemoCells(CellReader{row}, *this);
    return true;
}

bool MemoRow::WriteTo(RowCursor &row) const
{
    if (!IsRowOf(row, TOPIC_MEMOS))
        return false;
    MapMemoCells(CellWriter{row}, *this);
    return true;
}

bool LinkRow::ReadFrom(const RowCursor &row)
{
    if (!IsRowOf(row, TOPIC_LINKS))
        return false;
    id = row.GetInt(LinkField::ID);
    MapLinkCells(CellReader{row}, *this);
    return true;
}

bool LinkRow::WriteTo(RowCursor &row) const
{
    if (!IsRowOf(row, TOPIC_LINKS))
        return false;
    MapLinkCells(CellWriter{row}, *this);
    return true;
}
