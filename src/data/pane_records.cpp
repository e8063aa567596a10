/*
 * Copies rows of codings, memos, links and texts between a row cursor and plain records. Reading
 * and writing first check that the cursor stands on a row of the right topic, then run one field
 * list per record type, with a reader or a writer plugged in, so the two directions can't drift
 * apart. The key is read beside that list and not written back. CopyFrom carries a record's
 * content over to another record, taking the blobs out of the source and leaving the target's own
 * keys to the caller.
 */
#include "data/pane_records.h"

#include "data/field_def.h"
#include "data/object_rows.h"
#include "data/packed_blob.h"
#include "data/row_cursor.h"
#include "data/topic.h"
#include "data/topic_ids.h"
#include "platform/local_clock.h"

#include <QDateTime>
#include <QtEndian>

#include <utility>

namespace {

// Field ids of the three topics, as the project schema numbers them.
namespace CodingField {
// The numbers count up from 0, so position is meaning: TAID is 1 and GroupID 15. An entry put in
// the middle would shift all that follow and make the mapping address other cells.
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
namespace TextField {
// Each topic has a namespace of its own because the names repeat with other numbers: Text is 5
// here but 11 in MemoField.
enum : int { ID, Index, Group, State, Type, Text, Name, Date, Codes, Memos, MemoID, Author, Size };
}

bool IsRowOf(const RowCursor &row, int topic)
{
    // The emptiness test must come first, as the topic is dereferenced right after it.
    return !row.IsEmpty() && row.GetTopic()->GetId() == topic;
}

// Null and empty stay distinct: a null array sets the cell to nullptr, while an empty but non-null
// one is still handed over as an array. A cell of another type is left alone.
void SetBlob(RowCursor &row, int fieldId, const QByteArray &bytes)
{
    FieldCell cell;
    if (row.GetField(fieldId, cell) && cell.m_type == FIELD_TYPE_BLOB)
        cell.SetBlob(bytes.isNull() ? nullptr : new QByteArray(bytes));
}

OleDateTime GetDate(const RowCursor &row, int fieldId)
{
    FieldCell cell;
    // A missing cell or one of another type gives a default OleDateTime, so reading a date has no
    // failure to report.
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

// The current date serves records built from scratch; ReadFrom replaces it, even by a default date
// when the row has none.
CodingRow::CodingRow()
{
    date.m_date = OleDateNow();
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
    // The reference lets the const methods below change the cursor; it must outlive the writer,
    // which is built for a single mapping call.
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
    // On reading, Record is CodingRow and the call assigns the member. On writing, WriteTo is
    // const, so Record becomes const CodingRow and the same line only reads it.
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
    // The argument Text is the field id from CodingField; the method io.Text is a separate name,
    // reached only through io.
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

// Cells not listed here are not touched on writing, so a cursor that already holds the row keeps
// them.
template <typename Cells, typename Record> void MapTextCells(const Cells &io, Record &r)
{
    using namespace TextField;
    io.Int(Index, r.index);
    io.Int(Group, r.groupId);
    io.Int(State, r.state);
    io.Int(Type, r.type);
    io.Blob(Text, r.text);
    io.Text(Name, r.name);
    io.Date(Date, r.date);
    io.Int(Codes, r.codes);
    io.Int(Memos, r.memos);
    io.Int(MemoID, r.memoId);
    io.Text(Author, r.author);
    io.Int(Size, r.size);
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
    // The key is fetched here since the shared list leaves it out; in that list it would be
    // written too.
    id = row.GetInt(CodingField::ID);
    MapCodingCells(CellReader{row}, *this);
    return true;
}

bool CodingRow::WriteTo(RowCursor &row) const
{
    if (!IsRowOf(row, TOPIC_CODINGS))
        return false;
    // A true result tells that the topic matched. Blob and date cells of an unexpected type are
    // skipped without changing it.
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

void CodingRow::CopyFrom(CodingRow &source)
{
    actionId = 0;
    type = source.type;
    startChar = source.startChar;
    finishChar = source.finishChar;
    startPara = source.startPara;
    finishPara = source.finishPara;
    weight = source.weight;
    // The exchange leaves the source with a null array, hence the non-const parameter. Writing the
    // source back to its row afterwards would set its blob cell to nullptr.
    text = std::exchange(source.text, QByteArray());
    preview = source.preview;
    author = source.author;
    comment = source.comment;
    date = source.date;
    groupId = source.groupId;
}

void MemoRow::CopyFrom(MemoRow &source)
{
    groupId = source.groupId;
    paragraph = source.paragraph;
    setId = source.setId;
    type = source.type;
    pos = source.pos;
    title = source.title;
    author = source.author;
    date = source.date;
    text = std::exchange(source.text, QByteArray());
    codewords = std::exchange(source.codewords, QByteArray());
    // Memos are read unpacked: their code lists change on the way.
    DropUnpackedZero(text);
    DropUnpackedZero(codewords, 4);
    preview = source.preview;
}

int MemoRow::GetCode(int index) const
{
    // The count is the byte size divided by 4, rounded down: 10 bytes give 2 entries, so index 2
    // returns 0 and the last two bytes are not read.
    if (index < 0 || index >= GetCodeCount())
        return 0;
    // Entries are little-endian on any host. Index 2 reads bytes 8 to 11; widening to qsizetype
    // before multiplying keeps the offset from overflowing int.
    return qFromLittleEndian<qint32>(codewords.constData() + qsizetype(index) * 4);
}

void MemoRow::SetCode(int index, int codeId)
{
    if (index < 0 || index >= GetCodeCount())
        return;
    // The call to data() detaches a shared array first, so other copies of the list keep their old
    // entry. The list never grows here.
    qToLittleEndian<qint32>(codeId, codewords.data() + qsizetype(index) * 4);
}

bool TextRow::ReadFrom(const RowCursor &row)
{
    if (!IsRowOf(row, TOPIC_TEXTS))
        return false;
    id = row.GetInt(TextField::ID);
    MapTextCells(CellReader{row}, *this);
    return true;
}

bool TextRow::WriteTo(RowCursor &row) const
{
    if (!IsRowOf(row, TOPIC_TEXTS))
        return false;
    MapTextCells(CellWriter{row}, *this);
    return true;
}

// Masking with ~0x6 clears the bits 2 and 4 and keeps the others: a source state of 7 arrives as
// 1. The source's own state is unchanged, but its text is null afterwards.
void TextRow::CopyFrom(TextRow &source)
{
    // Open and activated are states of one session of one project.
    state = source.state & ~0x6;
    type = source.type;
    text = std::exchange(source.text, QByteArray());
    name = source.name;
    date = source.date;
    codes = source.codes;
    author = source.author;
    size = source.size;
}
