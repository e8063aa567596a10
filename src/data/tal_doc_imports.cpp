#include "data/tal_doc_imports.h"

#include "data/coding_fields.h"
#include "data/data_engine.h"
#include "data/field_def.h"
#include "data/object_fields.h"
#include "data/object_names.h"
#include "data/object_rows.h"
#include "data/pane_records.h"
#include "data/row_cursor.h"
#include "data/tal_doc.h"
#include "data/topic_ids.h"
#include "platform/codepage.h"
#include "platform/file_utils.h"
#include "platform/locale_text.h"
#include "platform/progress_text_sink.h"
#include "platform/rich_text_document.h"
#include "platform/sql_database.h"
#include "platform/sql_transaction.h"
#include "platform/table_text.h"
#include "platform/text_utils.h"
#include "platform/count_text.h"
#include "platform/ui_strings.h"

#include <QDir>
#include <QElapsedTimer>
#include <QHash>
#include <QLocale>
#include <QSet>

#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>
#include <vector>

namespace
{
constexpr int TEN_BLANKS = 10;
constexpr int NEW_VARIABLE_STATE = 0xC2;
constexpr int IDS_MISFIT_VALUES = 140901;
constexpr int IDS_MISFIT_LINE = 140902;
constexpr int MAX_LISTED_MISFITS = 20;
constexpr int IDS_LINE_TOO_LONG = 142500;
constexpr int IDS_TWO_WAY_LINE = 142501;
constexpr int IDS_TWO_WAY_VALUES = 142502;
constexpr int IDS_GUESSING_TYPES = 142503;
constexpr int IDS_COLUMN_OF_BUILT_IN_FIELD = 143640; // column "%s" skipped: a built-in field's name
constexpr int IDS_COLUMN_WITHOUT_NAME = 143641;      // column %s skipped: no name
constexpr int IDS_COLUMN_BECAME_TEXT = 143642;       // column "%s" text because of "%s" (line %s)
// The same for a value that is a number only with the decimal mark the other way round.
constexpr int IDS_COLUMN_TEXT_BY_NUMBER_FORMAT = 185300;
constexpr int IDS_NO_LINE_NAMES_A_TEXT = 178100;     // file, line, text name, group name
constexpr int IDS_NO_LINE_OF_VALUES = 178101;       // file

// One transaction for a whole import. A write the database refuses ends the
// import: the file goes back to where the import began and memory is loaded
// from it again, so no half-imported rows remain anywhere.
class CImportTransaction
{
public:
    explicit CImportTransaction(CTalDoc &doc) : m_doc(doc)
    {
        if (CDataEngine *engine = doc.GetEngine(); engine && engine->IsOpen()) {
            m_transaction = engine->BeginBulk();
            engine->GetDatabase()->ClearFirstError();
        }
    }
    ~CImportTransaction()
    {
        if (!m_done)
            Fail();
    }
    // False when the import could not start its transaction.
    bool IsActive() const { return m_transaction && m_transaction->IsActive(); }

    // Whether the file refused a write since the import began (or lost the
    // import's transaction): the import ends there, whole or not at all.
    bool Broken() const
    {
        CDataEngine *engine = m_doc.GetEngine();
        CSqlDatabase *db = engine ? engine->GetDatabase() : nullptr;
        return !IsActive() || !db || db->FirstError().IsError() || !db->InTransaction();
    }

    void Fail()
    {
        if (m_done)
            return;
        m_done = true;
        const QString reason = m_doc.GetEngine() ? m_doc.GetEngine()->LastError().message : QString();
        m_transaction.reset();
        m_doc.RestoreAfterFailedWrite(reason);
    }

    bool Commit()
    {
        if (m_done)
            return false;
        if (!m_transaction || !m_transaction->Commit()) {
            Fail();
            return false;
        }
        m_done = true;
        return true;
    }

private:
    CTalDoc &m_doc;
    std::unique_ptr<CSqlTransaction> m_transaction;
    bool m_done = false;
};

bool Refuse(ImportOutcome *outcome, const QString &error)
{
    if (outcome) {
        outcome->ok = false;
        outcome->error = error;
    }
    return false;
}

bool WriteFailed(ImportOutcome *outcome, CImportTransaction &transaction)
{
    transaction.Fail();
    if (outcome) {
        outcome->ok = false;
        outcome->textsMade = 0;
        outcome->codingsMade = 0;
        outcome->textsUpdated = 0;
    }
    return false;
}

// ---------------------------------------------------------------------------
// Marked-up rich text

struct MarkedSegment {
    int start = 0;
    int end = 0;
    QString path;
};

struct MarkedText {
    QString name;
    int bodyStart = 0;
    int bodyEnd = 0;
    QByteArray richText; // without markers
    int size = 0;
    QVector<int> paragraphBounds;
    QList<MarkedSegment> segments;
    QList<QByteArray> segmentRtf;
    QList<QString> segmentPreview;
};

// One edit of the body, in the coordinates of the body as it is when the
// edit is made; edits come in order of position, so each leaves the text
// before it alone.
struct BodyEdit {
    int start;
    int end;
    bool blanks; // replace by ten blanks instead of deleting
};

// Finds the code blocks of one body and the edits that take their markers out.
void ScanCodeBlocks(QString text, bool keepCodeLines, QList<BodyEdit> &edits,
                    QList<MarkedSegment> &segments)
{
    static const QString CODE = QStringLiteral("#CODE");
    static const QString ENDCODE = QStringLiteral("#ENDCODE");
    const QChar cr = QLatin1Char('\r');
    int o = 0;
    for (;;) {
        const int v = int(text.indexOf(CODE, o));
        if (v < 0)
            break;
        const int w = int(text.indexOf(cr, v));
        int e = w;
        if (keepCodeLines) {
            e = v + int(CODE.size()) - 1;
            while (e + 1 < text.size() && text.at(e + 1) == QLatin1Char(' '))
                ++e;
        }
        if (e < 0) {
            // A marker line that never ends holds no segment.
            edits.append({v, int(text.size()), false});
            text.truncate(v);
            break;
        }
        const int pathEnd = w < 0 ? int(text.size()) : w + 1;
        const QString path = text.mid(v + 5, qMax(0, pathEnd - (v + 5))).trimmed();
        edits.append({v, e + 1, false});
        text.remove(v, e + 1 - v);

        const int j = int(text.indexOf(ENDCODE, v));
        const int l = int(text.indexOf(CODE, v));
        int m = 0;
        if (j < 0 && l < 0) {
            m = int(text.size());
        } else if (l >= 0 && (j < 0 || j > l)) {
            m = l - 1;
        } else {
            const int lineEnd = int(text.indexOf(cr, j));
            const int selEnd = lineEnd < 0 ? int(text.size()) : lineEnd + 1;
            int after = j;
            if (j == v) {
                edits.append({j, selEnd, true});
                text.replace(j, selEnd - j, QString(TEN_BLANKS, QLatin1Char(' ')));
                after = j + TEN_BLANKS + 1;
            } else {
                edits.append({j, selEnd, false});
                text.remove(j, selEnd - j);
            }
            m = keepCodeLines ? j : after - 1;
        }
        m = qBound(0, m, int(text.size()));
        o = qMax(m, v);
        if (!path.isEmpty() && m - v > 1)
            segments.append({v, m, path});
    }
}
} // namespace

bool CTalDoc::ImportStructuredText(int groupId, bool keepCodeLines, CRichTextDocument *document,
                                   ImportOutcome *outcome)
{
    if (!document)
        return Refuse(outcome, QString());
    if (groupId != 0 && !RowExists(m_store, TOPIC_TEXTGROUPS, groupId))
        return Refuse(outcome, QString());
    static const QString TEXT = QStringLiteral("#TEXT");
    static const QString ENDTEXT = QStringLiteral("#ENDTEXT");
    const QChar cr = QLatin1Char('\r');

    // Split into texts on the plain text, read once.
    SetProgressText(UiString(57762));
    const QString whole = document->GetText();
    QList<MarkedText> texts;
    bool pending = false;
    MarkedText current;
    auto endPending = [&](int limit, bool last) {
        const int e = int(whole.indexOf(ENDTEXT, current.bodyStart));
        int end = 0;
        if (last)
            end = e >= 0 ? e - 1 : int(whole.size());
        else
            end = (e >= 0 && e < limit) ? e - 1 : limit - 1;
        current.bodyEnd = qMax(current.bodyStart, end);
        texts.append(current);
    };
    int m = int(whole.indexOf(TEXT, 0));
    while (m >= 0) {
        if (pending)
            endPending(m, false);
        pending = false;
        const int lineEnd = int(whole.indexOf(cr, m));
        if (lineEnd < 0)
            break; // a marker on the last line names no body
        current = MarkedText();
        current.name = whole.mid(m + 5, lineEnd - (m + 5) + 1).trimmed();
        current.bodyStart = lineEnd + 1;
        pending = true;
        m = int(whole.indexOf(TEXT, current.bodyStart));
    }
    if (pending)
        endPending(int(whole.size()), true);

    // Each body: markers out, segments found, rich text made; nothing is
    // written before every text is ready.
    const int weight = m_options.m_nDefaultWeight;
    for (int t = 0; t < texts.size(); ++t) {
        MarkedText &text = texts[t];
        SetProgressText(UiFormat(UiString(57763), {QString::number(t + 1), QString::number(texts.size())}));
        QByteArray bodyRtf;
        document->SetSel(text.bodyStart, text.bodyEnd);
        document->StreamOut(bodyRtf, true, true);
        CRichTextDocument body;
        body.StreamIn(&bodyRtf, false);
        QList<BodyEdit> edits;
        ScanCodeBlocks(body.GetText(), keepCodeLines, edits, text.segments);
        const QString blanks(TEN_BLANKS, QLatin1Char(' '));
        const QString nothing;
        for (const BodyEdit &edit : edits) {
            body.SetSel(edit.start, edit.end);
            body.ReplaceSel(edit.blanks ? &blanks : &nothing);
        }
        body.StreamOut(text.richText, false, true);
        text.size = body.GetTextLength();
        GetParagraphBounds(&body, text.paragraphBounds);
        QList<MarkedSegment> kept;
        for (const MarkedSegment &segment : text.segments) {
            if (GetParagraphNumber(segment.start, true, text.paragraphBounds) == 0 ||
                GetParagraphNumber(segment.end, false, text.paragraphBounds) == 0)
                continue;
            QByteArray rtf;
            body.SetSel(segment.start, segment.end);
            body.StreamOut(rtf, true, true);
            kept.append(segment);
            text.segmentRtf.append(rtf);
            text.segmentPreview.append(
                GetPlainTextExcerpt(&body, segment.start, segment.end, 63).left(63));
        }
        text.segments = kept;
    }

    CImportTransaction transaction(*this);
    bool rerun = false;
    for (const MarkedText &text : std::as_const(texts)) {
        const int textId = NewTextNamed(groupId, text.name, text.richText);
        if (textId == 0)
            return WriteFailed(outcome, transaction);
        if (outcome)
            ++outcome->textsMade;
        for (int i = 0; i < text.segments.size(); ++i) {
            const MarkedSegment &segment = text.segments.at(i);
            const int codeId = FindOrCreateCodePath(0, segment.path, true);
            if (transaction.Broken())
                return WriteFailed(outcome, transaction);
            if (codeId == 0)
                continue; // a path of separators only names no code
            CodingRow record;
            record.textId = textId;
            record.codeId = codeId;
            record.startChar = segment.start;
            record.finishChar = segment.end;
            GetRangeParagraphs(segment.start, segment.end, text.paragraphBounds, record.startPara,
                               record.finishPara);
            record.weight = weight;
            record.preview = text.segmentPreview.at(i);
            record.text = text.segmentRtf.at(i);
            int action = 0;
            bool added = false;
            rerun = InsertCoding(record, action, 0, &added) || rerun;
            if (transaction.Broken())
                return WriteFailed(outcome, transaction);
            if (added && outcome)
                ++outcome->codingsMade;
        }
    }
    if (!transaction.Commit())
        return WriteFailed(outcome, transaction);
    if (rerun)
        RunRetrieval(m_options, false);
    return true;
}

bool CTalDoc::ImportTableAsDocuments(const QString &tableText, bool skipEmptyCells,
                                     ImportOutcome *outcome)
{
    const QStringList lines = TableText::SplitLines(tableText);
    if (!tableText.contains(QLatin1Char('\n')) || lines.isEmpty())
        return Refuse(outcome, UiString(24003));
    const QStringList header = TableText::SplitCells(lines.first());
    const TableText::HeaderRoles roles = TableText::FindHeaderRoles(header);
    if (!roles.IsComplete())
        return Refuse(outcome, UiString(24004));

    // Rows first, so that a refused table creates no codes either.
    struct Row {
        QString group;
        QString name;
        QStringList cells; // one per header column; missing cells stay null
    };
    QList<Row> rows;
    const QString blanks(TEN_BLANKS, QLatin1Char(' '));
    for (int i = 1; i < lines.size(); ++i) {
        if (lines.at(i).trimmed().isEmpty())
            continue;
        QStringList cells = TableText::SplitCells(lines.at(i), int(header.size()));
        for (QString &cell : cells) {
            // A line end inside a cell would make paragraphs the header knows nothing of.
            cell.replace(QLatin1Char('\r'), QLatin1Char(' '));
            if (cell.isEmpty())
                cell = blanks;
        }
        Row row;
        row.cells.resize(header.size());
        for (int c = 0; c < cells.size(); ++c)
            row.cells[c] = cells.at(c);
        row.group = row.cells.at(roles.groupColumn).isNull() ? blanks : row.cells.at(roles.groupColumn);
        row.name = row.cells.at(roles.nameColumn).isNull() ? blanks : row.cells.at(roles.nameColumn);
        rows.append(row);
    }

    CImportTransaction transaction(*this);
    QList<int> columnCodes(header.size(), 0);
    for (int c = 0; c < header.size(); ++c) {
        // Every column headed as a group or a name column is one, though
        // only the last of each kind is read: none of them is a question.
        if (TableText::IsGroupHeader(header.at(c)) || TableText::IsNameHeader(header.at(c)) ||
            header.at(c).isEmpty())
            continue;
        columnCodes[c] = FindOrCreateCodePath(0, header.at(c), true);
        if (transaction.Broken())
            return WriteFailed(outcome, transaction);
    }

    const int weight = m_options.m_nDefaultWeight;
    bool rerun = false;
    CRichTextDocument scratch;
    for (const Row &row : std::as_const(rows)) {
        QString plain;
        QList<QPair<int, int>> spans; // column, length
        for (int c = 0; c < header.size(); ++c) {
            if (columnCodes.at(c) == 0)
                continue;
            const QString &cell = row.cells.at(c);
            spans.append({c, int(cell.size())});
            plain += cell;
            plain += QLatin1Char('\r');
        }
        scratch.SetText(&plain);
        QByteArray rtf;
        scratch.StreamOut(rtf, false, true);
        QVector<int> bounds;
        GetParagraphBounds(&scratch, bounds);

        RowCursor cursor;
        if (!FindOrCreateText(row.group, row.name, cursor, true))
            return WriteFailed(outcome, transaction);
        const int textId = cursor.GetKey();
        SetRowBlob(cursor, TEXT_FIELD_TEXT, rtf);
        DropPlainText(textId);
        cursor.SetInt(TEXT_FIELD_SIZE, scratch.GetTextLength());
        if (!cursor.WriteRow(true, false))
            return WriteFailed(outcome, transaction);
        m_panes.NotifyObjectChanged(TOPIC_TEXTS, textId);
        if (outcome)
            ++outcome->textsMade;

        int s = 0;
        for (const auto &[column, n] : std::as_const(spans)) {
            const QString &cell = row.cells.at(column);
            const bool missing = cell.isNull();
            const bool empty = cell == blanks;
            if (!missing && !(skipEmptyCells && empty)) {
                CodingRow record;
                record.textId = textId;
                record.codeId = columnCodes.at(column);
                record.startChar = s;
                record.finishChar = s + n;
                GetRangeParagraphs(s, s + n, bounds, record.startPara, record.finishPara);
                record.weight = weight;
                record.preview = GetPlainTextExcerpt(&scratch, s, s + n, 63).left(63);
                scratch.SetSel(s, s + n);
                scratch.StreamOut(record.text, true, true);
                int action = 0;
                bool added = false;
                rerun = InsertCoding(record, action, 0, &added) || rerun;
                if (transaction.Broken())
                    return WriteFailed(outcome, transaction);
                if (added && outcome)
                    ++outcome->codingsMade;
            }
            s += n + 1;
        }
    }
    if (!transaction.Commit())
        return WriteFailed(outcome, transaction);
    if (rerun)
        RunRetrieval(m_options, false);
    return true;
}

namespace
{
enum class GuessedType { Empty, ZeroOne, Numeric, Date, Text };

bool IsZeroOne(const QString &cell)
{
    return cell == QLatin1String("0") || cell == QLatin1String("1");
}

// Dates in the forms every stored or typed date is read in: the stored
// form, the user's, American English, German and ISO.
bool IsUserDate(const QString &cell)
{
    return ReadDateText(cell, nullptr);
}

// The kind of one trimmed, non-empty cell as the user writes it: 0 and 1
// only, dates (the locale's or ISO), numbers (the locale's decimal mark and
// grouping, or a decimal point), else text.
GuessedType KindOf(const QString &cell)
{
    if (IsZeroOne(cell))
        return GuessedType::ZeroOne;
    if (IsUserDate(cell))
        return GuessedType::Date;
    if (ParseUserNumber(cell, nullptr))
        return GuessedType::Numeric;
    return GuessedType::Text;
}

// A column of mixed kinds is text, so that no value is stored as a number
// or date it is not; 0 and 1 among numbers are numbers.
GuessedType JoinKinds(GuessedType type, GuessedType kind)
{
    if (type == GuessedType::Empty || type == kind)
        return kind;
    if ((type == GuessedType::ZeroOne && kind == GuessedType::Numeric) ||
        (type == GuessedType::Numeric && kind == GuessedType::ZeroOne))
        return GuessedType::Numeric;
    return GuessedType::Text;
}

bool FitsKind(GuessedType type, const QString &cell)
{
    switch (type) {
    case GuessedType::ZeroOne:
        return IsZeroOne(cell);
    case GuessedType::Numeric:
        return ParseUserNumber(cell, nullptr);
    case GuessedType::Date:
        return IsUserDate(cell);
    case GuessedType::Text:
        return true;
    case GuessedType::Empty:
        break;
    }
    return false;
}

// The first values of a column decide its type; every later value only has
// to fit it, and one that does not widens the type as it would in the sample.
constexpr int GUESS_SAMPLE = 50;

// `textFrom` is set to the row whose value made the column text.
GuessedType GuessColumnType(const QList<QStringList> &rows, int column, int *textFrom)
{
    GuessedType type = GuessedType::Empty;
    int sampled = 0;
    *textFrom = -1;
    for (int r = 0; r < rows.size() && type != GuessedType::Text; ++r) {
        const QString &cell = rows.at(r).at(column);
        if (cell.isEmpty())
            continue;
        if (sampled < GUESS_SAMPLE)
            ++sampled;
        else if (FitsKind(type, cell))
            continue;
        type = JoinKinds(type, KindOf(cell));
        if (type == GuessedType::Text)
            *textFrom = r;
    }
    return type;
}

// A value that is no number here but one with the decimal mark and the
// digit grouping the other way round ("3,5" on an English desktop, "3.5"
// where a comma is the decimal mark and the point groups).
bool IsNumberWrittenTheOtherWay(const QString &cell)
{
    if (!cell.contains(QLatin1Char(',')) && !cell.contains(QLatin1Char('.')))
        return false;
    QString swapped = cell;
    for (QChar &c : swapped) {
        if (c == QLatin1Char(','))
            c = QLatin1Char('.');
        else if (c == QLatin1Char('.'))
            c = QLatin1Char(',');
    }
    return ParseUserNumber(swapped, nullptr);
}

// Whether a text column holds values of another kind as well, so that one
// value made it text (which the user is told); false for a column of words.
// `oddRow` is the row of the value to name: a number written with the other
// decimal mark where there is one (what the desktop does not read as a
// number is what made the column text, however many there are); else among
// words and values of other kinds the first of the fewer ("Köln", "Berlin",
// "3" names "3"); on a tie, or without words, the value that made the column
// text. Each distinct value is classified once.
bool IsMixedTextColumn(const QList<QStringList> &rows, int column, int textFrom, int *oddRow)
{
    *oddRow = textFrom;
    if (textFrom < 0)
        return false;
    QHash<QString, bool> isWord;
    int words = 0, others = 0, firstWord = -1, firstOther = -1, firstOtherWayNumber = -1;
    for (int r = 0; r < rows.size(); ++r) {
        const QString &cell = rows.at(r).at(column);
        if (cell.isEmpty())
            continue;
        auto known = isWord.constFind(cell);
        if (known == isWord.constEnd())
            known = isWord.insert(cell, KindOf(cell) == GuessedType::Text);
        if (*known) {
            if (words++ == 0)
                firstWord = r;
            if (firstOtherWayNumber < 0 && IsNumberWrittenTheOtherWay(cell))
                firstOtherWayNumber = r;
        } else if (others++ == 0) {
            firstOther = r;
        }
    }
    if (others == 0)
        return false;
    if (firstOtherWayNumber >= 0)
        *oddRow = firstOtherWayNumber;
    else if (words > others)
        *oddRow = firstOther;
    else if (words > 0 && others > words)
        *oddRow = firstWord;
    return true;
}

// Numbers of one column that read one way under the user's settings and
// another way plainly ("2.500") beside numbers that another form reads
// ("3.5"): which of them is meant cannot be told. The first such pair.
struct TwoWayNumbers {
    int ambiguousRow = -1;
    int otherRow = -1;
    bool Found() const { return otherRow >= 0; }
};

TwoWayNumbers FindTwoWayNumbers(const QList<QStringList> &rows, int column)
{
    TwoWayNumbers found;
    int ambiguousForm = -1;
    int firstRowOfForm[3] = {-1, -1, -1};
    for (int r = 0; r < rows.size(); ++r) {
        const QString &cell = rows.at(r).at(column);
        if (cell.isEmpty())
            continue;
        const UserNumberReading reading = ReadUserNumber(cell);
        if (!reading.ok)
            continue;
        if (firstRowOfForm[reading.form] < 0)
            firstRowOfForm[reading.form] = r;
        if (reading.ambiguous && found.ambiguousRow < 0) {
            found.ambiguousRow = r;
            ambiguousForm = reading.form;
        }
        if (found.ambiguousRow < 0)
            continue;
        for (int form = 0; form < 3; ++form) {
            if (form != ambiguousForm && firstRowOfForm[form] >= 0) {
                found.otherRow = firstRowOfForm[form];
                return found;
            }
        }
    }
    return TwoWayNumbers();
}

int FieldTypeOfGuess(GuessedType type)
{
    switch (type) {
    case GuessedType::Empty:
    case GuessedType::ZeroOne:
        break;
    case GuessedType::Numeric:
        return FIELD_TYPE_DOUBLE;
    case GuessedType::Date:
        return FIELD_TYPE_DATE;
    case GuessedType::Text:
        return FIELD_TYPE_TEXT;
    }
    return FIELD_TYPE_BOOL;
}

// Loops over many columns show how far they are, a few times a second.
class CColumnProgress
{
public:
    explicit CColumnProgress(int columns) : m_columns(columns) {}
    void Show(int column)
    {
        if (m_clock.isValid() && column + 1 < m_columns && m_clock.elapsed() < 100)
            return;
        m_clock.start();
        SetProgressText(UiFormat(UiString(IDS_GUESSING_TYPES),
                                 {QString::number(column + 1), QString::number(m_columns)}));
    }

private:
    int m_columns;
    QElapsedTimer m_clock;
};

// Writes a cell's text into a variable of any type. False, with the cell
// left as it is, when the text is no value of that type: it is never
// stored as 0 or as an empty date.
bool SetVariableValue(FieldCell &cell, const QString &text)
{
    const QString value = text.trimmed();
    switch (cell.m_type) {
    case FIELD_TYPE_DOUBLE: {
        double number = 0;
        if (value.isEmpty()) {
            cell.SetDouble(0);
            return true;
        }
        if (!ParseUserNumber(value, &number))
            return false;
        cell.SetDouble(number);
        return true;
    }
    case FIELD_TYPE_INT: {
        double number = 0;
        if (value.isEmpty()) {
            cell.SetInt(0);
            return true;
        }
        if (!ParseUserNumber(value, &number) || number != std::floor(number) ||
            number < double(INT_MIN) || number > double(INT_MAX))
            return false;
        cell.SetInt(int(number));
        return true;
    }
    case FIELD_TYPE_BOOL:
        if (!value.isEmpty() && !IsZeroOne(value))
            return false;
        cell.SetInt(value == QLatin1String("1") ? 1 : 0);
        return true;
    case FIELD_TYPE_DATE:
        // Empty is the zero date; a text no date form reads is refused.
        return cell.SetFromText(value);
    default:
        return cell.SetFromText(text);
    }
}

// Texts by folded group name and folded text name: the first group of a
// name, and in it the first text of a name, as the name lookup finds them.
class CTextIndex
{
public:
    explicit CTextIndex(CTopicStore &store)
    {
        CIdArray groups;
        store.ListKeys(TOPIC_TEXTGROUPS, groups);
        RowCursor row;
        for (int id : groups) {
            if (!store.ReadRow(TOPIC_TEXTGROUPS, id, row, false))
                continue;
            const QString key = FoldCaseKeepLength(row.GetText(GROUP_FIELD_NAME).trimmed());
            if (!m_groups.contains(key))
                m_groups.insert(key, id);
        }
        CIdArray texts;
        store.ListKeys(TOPIC_TEXTS, texts);
        for (int id : texts) {
            if (!store.ReadRow(TOPIC_TEXTS, id, row, false))
                continue;
            const QString key = QString::number(row.GetInt(TEXT_FIELD_GROUP)) + QLatin1Char('\t') +
                                FoldCaseKeepLength(row.GetText(TEXT_FIELD_NAME).trimmed());
            m_texts[key].append(id);
        }
        m_store = &store;
    }

    int Find(const QString &group, const QString &name) const
    {
        int groupId = 0;
        if (!group.isEmpty()) {
            groupId = m_groups.value(FoldCaseKeepLength(group), -1);
            if (groupId < 0)
                return 0;
        }
        const QList<int> candidates =
            m_texts.value(QString::number(groupId) + QLatin1Char('\t') + FoldCaseKeepLength(name));
        if (candidates.isEmpty())
            return 0;
        // The group's own order decides which of two equal names is first.
        CIdArray ordered;
        m_store->GetKeysByLink(TOPIC_TEXTS, TOPIC_TEXTGROUPS, groupId, ordered);
        if (candidates.size() == 1)
            return candidates.first();
        for (int id : ordered)
            if (candidates.contains(id))
                return id;
        return candidates.first();
    }

private:
    QHash<QString, int> m_groups;
    QHash<QString, QList<int>> m_texts;
    CTopicStore *m_store = nullptr;
};
} // namespace

bool CTalDoc::ImportVariables(const QString &path, bool notify, ImportOutcome *outcome)
{
    SetProgressText(UiString(57779));
    const QString shown = QDir::toNativeSeparators(path);
    QByteArray bytes;
    TableText::LineBound bound;
    const SmallFileRead read =
        ReadSmallRegularFile(path, TableText::MAX_TABLE_BYTES, bytes,
                             [&bound](QByteArrayView chunk) { return bound.Feed(chunk); });
    if (bound.Exceeded())
        return Refuse(outcome, UiFormat(UiString(24006),
                                        {shown, UiFormat(UiString(IDS_LINE_TOO_LONG),
                                                         {QString::number(bound.Line()),
                                                          QString::number(bound.MaxLineBytes() >> 20)})}));
    if (read != SmallFileRead::Ok)
        return Refuse(outcome, UiFormat(UiString(24002), {shown}));
    QString table;
    QString reason;
    if (!TableText::Decode(bytes, SystemAnsiCodePage(), table, reason))
        return Refuse(outcome, UiFormat(UiString(24005), {shown, reason}));
    bytes.clear();
    const QStringList lines = TableText::SplitLines(table);
    if (!table.contains(QLatin1Char('\n')) || lines.isEmpty())
        return Refuse(outcome, UiFormat(UiString(24006), {shown, UiString(24003)}));

    // Spreadsheets write semicolons or commas as well as tabs.
    const QChar separator = TableText::DetectSeparator(lines.first());
    QStringList header = TableText::SplitCells(lines.first(), -1, separator);
    for (QString &cell : header)
        cell.remove(QLatin1Char('\''));
    const int columns = int(header.size());

    // Roles of the columns, before anything is made.
    enum Role { Ignored, Group, Name, Existing, New };
    QList<Role> roles(columns, Ignored);
    QList<int> fieldIds(columns, 0);
    QList<int> fieldTypes(columns, 0);
    int groupColumn = -1;
    int nameColumn = -1;
    // A built-in field's name is a caption in the interface's language, which
    // a user's variable may carry as well: a column of that name fills the
    // variable. Only the group and name fields are read from the table.
    const CTopic *textsTopic = m_store.GetTopic(TOPIC_TEXTS);
    auto fieldNamed = [&](const QString &name, bool user) -> const FieldDef * {
        for (int i = 0; textsTopic && i < textsTopic->GetFieldCount(); ++i) {
            const FieldDef *def = textsTopic->GetFieldAt(i);
            if (((def->m_state & FIELD_STATE_USER) != 0) == user &&
                def->m_name.compare(name, Qt::CaseInsensitive) == 0)
                return def;
        }
        return nullptr;
    };
    QStringList skipped; // columns left out, named in the closing message
    for (int c = 0; c < columns; ++c) {
        const QString &cell = header.at(c);
        if (cell.isEmpty())
            continue;
        const FieldDef *builtIn = fieldNamed(cell, false);
        const FieldDef *user = fieldNamed(cell, true);
        if (TableText::IsGroupHeader(cell) || (builtIn && builtIn->m_id == TEXT_FIELD_GROUP)) {
            roles[c] = Group;
        } else if (TableText::IsNameHeader(cell) || (builtIn && builtIn->m_id == TEXT_FIELD_NAME)) {
            roles[c] = Name;
        } else if (user) {
            roles[c] = Existing;
            fieldIds[c] = user->m_id;
            fieldTypes[c] = user->m_type;
        } else if (builtIn) {
            skipped << UiFormat(UiString(IDS_COLUMN_OF_BUILT_IN_FIELD), {cell});
        } else {
            roles[c] = New;
        }
        if (roles.at(c) == Group)
            groupColumn = c;
        else if (roles.at(c) == Name)
            nameColumn = c;
    }
    if (groupColumn < 0 || nameColumn < 0)
        return Refuse(outcome, UiFormat(UiString(24006), {shown, UiString(24004)}));

    QList<QStringList> rows;
    QStringList rowLines; // the file's line number of each row
    for (int i = 1; i < lines.size(); ++i) {
        if (lines.at(i).trimmed().isEmpty())
            continue;
        QStringList cells = TableText::SplitCells(lines.at(i), columns, separator);
        while (cells.size() < columns)
            cells.append(QString());
        rows.append(cells);
        rowLines.append(QString::number(i + 1));
    }
    // The texts the lines name. A table none of whose lines names a text of
    // the project is not for it (another project's, or columns in another
    // order): nothing is made of it, not even its new variables, whose types
    // would be guessed from values that belong elsewhere and would then
    // refuse the values of the right table.
    CTextIndex index(m_store);
    QList<int> rowTexts;
    rowTexts.reserve(rows.size());
    for (const QStringList &cells : std::as_const(rows))
        rowTexts.append(index.Find(cells.at(groupColumn), cells.at(nameColumn)));
    if (rows.isEmpty())
        return Refuse(outcome, UiFormat(UiString(IDS_NO_LINE_OF_VALUES), {shown}));
    if (std::all_of(rowTexts.cbegin(), rowTexts.cend(), [](int id) { return id == 0; }))
        return Refuse(outcome, UiFormat(UiString(IDS_NO_LINE_NAMES_A_TEXT),
                                        {shown, rowLines.first(), rows.first().at(nameColumn),
                                         rows.first().at(groupColumn)}));
    // A column without a name whose cells hold values is left out as well.
    for (int c = 0; c < columns; ++c) {
        if (!header.at(c).isEmpty())
            continue;
        for (const QStringList &cells : std::as_const(rows)) {
            if (!cells.at(c).trimmed().isEmpty()) {
                skipped << UiFormat(UiString(IDS_COLUMN_WITHOUT_NAME), {QString::number(c + 1)});
                break;
            }
        }
    }
    QList<GuessedType> guesses(columns, GuessedType::Empty);
    QStringList becameText;
    CColumnProgress progress(columns);
    for (int c = 0; c < columns; ++c) {
        if (roles.at(c) != New)
            continue;
        progress.Show(c);
        int textFrom = -1;
        int odd = -1;
        guesses[c] = GuessColumnType(rows, c, &textFrom);
        // A mixed column is text, so that no value is lost; the user learns
        // which value made it so (a later "[Pages] > 20" compares texts).
        if (guesses.at(c) == GuessedType::Text && IsMixedTextColumn(rows, c, textFrom, &odd))
            becameText << UiFormat(UiString(IsNumberWrittenTheOtherWay(rows.at(odd).at(c))
                                                ? IDS_COLUMN_TEXT_BY_NUMBER_FORMAT
                                                : IDS_COLUMN_BECAME_TEXT),
                                   {header.at(c), rows.at(odd).at(c), rowLines.at(odd)});
    }

    // A new variable takes the type its values fit. A value its variable
    // cannot take, or numbers of one column that read two ways, stop the
    // import before anything is written; the message names them.
    QStringList misfits;
    QStringList twoWay;
    for (int c = 0; c < columns; ++c) {
        if (roles.at(c) == New)
            fieldTypes[c] = FieldTypeOfGuess(guesses.at(c));
        else if (roles.at(c) != Existing)
            continue;
        if (fieldTypes.at(c) == FIELD_TYPE_DOUBLE || fieldTypes.at(c) == FIELD_TYPE_INT) {
            const TwoWayNumbers pair = FindTwoWayNumbers(rows, c);
            if (pair.Found())
                twoWay << UiFormat(UiString(IDS_TWO_WAY_LINE),
                                   {header.at(c), rows.at(pair.ambiguousRow).at(c),
                                    rowLines.at(pair.ambiguousRow), rows.at(pair.otherRow).at(c),
                                    rowLines.at(pair.otherRow)});
        }
        FieldDef def;
        def.m_type = fieldTypes.at(c);
        def.m_size = FieldDef::CellSizeOfType(def.m_type);
        QByteArray scratch(qMax(def.m_size, 16), '\0');
        FieldCell probe;
        static_cast<FieldDef &>(probe) = def;
        probe.m_offset = 0;
        probe.m_cell = reinterpret_cast<unsigned char *>(scratch.data());
        // Only whether a value fits is asked: no text goes into the topic's table.
        probe.m_texts = nullptr;
        for (int r = 0; r < rows.size(); ++r) {
            if (def.m_type == FIELD_TYPE_BLOB || SetVariableValue(probe, rows.at(r).at(c)))
                continue;
            if (misfits.size() < MAX_LISTED_MISFITS)
                misfits << UiFormat(UiString(IDS_MISFIT_LINE),
                                    {header.at(c), rows.at(r).at(c), rowLines.at(r)});
            else if (misfits.size() == MAX_LISTED_MISFITS)
                misfits << QStringLiteral("...");
        }
    }
    if (!misfits.isEmpty())
        return Refuse(outcome, UiFormat(UiString(IDS_MISFIT_VALUES), {shown, misfits.join(QLatin1Char('\n'))}));
    if (!twoWay.isEmpty())
        return Refuse(outcome, UiFormat(UiString(IDS_TWO_WAY_VALUES), {shown, twoWay.join(QLatin1Char('\n'))}));

    SetProgressText(CountedText(0, 142761, 57780));
    CImportTransaction transaction(*this);
    // The new variables join the texts together: their rows are laid out
    // anew once, not once for each column.
    std::vector<FieldDef> newFields;
    std::vector<int> newColumns;
    for (int c = 0; c < columns; ++c) {
        if (roles.at(c) != New)
            continue;
        FieldDef def;
        def.m_name = header.at(c).left(63);
        def.m_state = NEW_VARIABLE_STATE;
        def.m_type = fieldTypes.at(c);
        newFields.push_back(def);
        newColumns.push_back(c);
    }
    if (!newFields.empty() && !m_store.AddFields(TOPIC_TEXTS, newFields.data(), int(newFields.size())))
        return WriteFailed(outcome, transaction);
    for (size_t i = 0; i < newFields.size(); ++i) {
        fieldIds[newColumns[i]] = newFields[i].m_id;
        fieldTypes[newColumns[i]] = newFields[i].m_type;
    }

    int updated = 0;
    for (qsizetype r = 0; r < rows.size(); ++r) {
        const QStringList &cells = rows.at(r);
        const int textId = rowTexts.at(r);
        RowCursor row;
        if (textId == 0 || !m_store.ReadRow(TOPIC_TEXTS, textId, row, false)) {
            if (outcome)
                ++outcome->unmatchedLines;
            continue;
        }
        for (int c = 0; c < columns; ++c) {
            if (fieldIds.at(c) == 0)
                continue;
            FieldCell cell;
            if (!row.GetField(fieldIds.at(c), cell))
                continue;
            if (!SetVariableValue(cell, cells.at(c)) && outcome)
                ++outcome->unreadableValues;
        }
        if (!row.WriteRow(false, true))
            return WriteFailed(outcome, transaction);
        if (notify)
            m_panes.NotifyObjectChanged(TOPIC_TEXTS, textId);
        ++updated;
        SetProgressText(CountedText(updated, 142761, 57780));
    }
    if (outcome)
        outcome->textsUpdated = updated;
    if (!transaction.Commit())
        return WriteFailed(outcome, transaction);
    if (outcome)
        outcome->notes = skipped + becameText;
    return true;
}

bool CTalDoc::ImportRichTextFiles(int groupId, const QStringList &paths, bool keepObjects,
                                  ImportOutcome *outcome)
{
    if (groupId != 0 && !RowExists(m_store, TOPIC_TEXTGROUPS, groupId))
        return Refuse(outcome, QString());
    // Every file is read and checked first; damaged ones are left out.
    QList<QPair<QString, QByteArray>> documents;
    for (const QString &path : paths) {
        const QString shown = QDir::toNativeSeparators(path);
        QByteArray rtf;
        const SmallFileRead read = ReadSmallRegularFile(path, MAX_IMPORT_RTF_BYTES, rtf);
        if (read != SmallFileRead::Ok) {
            if (outcome)
                outcome->refused.append(UiFormat(UiString(24002), {shown}));
            continue;
        }
        const QString refusal = RtfImportRefusal(rtf, shown);
        if (!refusal.isEmpty()) {
            if (outcome)
                outcome->refused.append(refusal);
            continue;
        }
        StripRtfHyperlinks(rtf);
        if (!keepObjects) {
            CRichTextDocument scratch;
            scratch.StreamIn(&rtf, false);
            rtf.clear();
            scratch.StreamOut(rtf, false, false);
            // A picture or object is one character of its own in the text.
            if (outcome && scratch.GetText().contains(QChar::ObjectReplacementCharacter))
                outcome->withoutObjects.append(shown);
        }
        documents.append({FileTitleOfPath(path), rtf});
    }

    CImportTransaction transaction(*this);
    // The first text goes first in its group, each next one right after the
    // one before, so the tree lists them in the order the files were chosen.
    int previous = 0;
    for (const auto &[name, rtf] : std::as_const(documents)) {
        previous = NewTextAfter(*this, groupId, name, rtf, previous);
        if (previous == 0)
            return WriteFailed(outcome, transaction);
        if (outcome)
            ++outcome->textsMade;
    }
    if (!transaction.Commit())
        return WriteFailed(outcome, transaction);
    return true;
}
