/*
 * Turns extracted archive members into structures and maps their line and column positions to
 * character offsets. LoadLegacyProject drives the reading: the index comes first because its text
 * numbers decide which break tables, values and bodies are looked up, while memos are found by
 * listing the folder. CMemberReader guards the record parsers against running past the end, and
 * Short names the piece that was cut. RebuildLegacyText, LegacyLineStarts and LegacyRebuiltLength
 * walk a break table with the same arithmetic and must stay in step, or converted positions would
 * miss the rebuilt text.
 */
#include "data/legacy_members.h"

#include <QtEndian>

#include "platform/ui_strings.h"

#include <climits>
#include <cstdlib>

namespace {

constexpr int FIXED = 30;
constexpr int VARIABLE_RECORD = 66;

// Why a member is refused, in the user's language: "%s runs past the end"
// with the piece of the member that does.
constexpr int IDS_RUNS_PAST_END = 181550;
constexpr int IDS_PART_HEADER = 181551; // the header
constexpr int IDS_PART_GROUP_COUNT = 181552; // the group count
constexpr int IDS_PART_GROUP_RECORD = 181553; // a group record
constexpr int IDS_PART_TEXT_COUNT = 181554; // a text count
constexpr int IDS_PART_TEXT_RECORD = 181555; // a text record
constexpr int IDS_PART_TOP_CODE_COUNT = 181556; // the code count
constexpr int IDS_PART_CODE_COUNT = 181557; // a code count
constexpr int IDS_PART_CODE_RECORD = 181558; // a code record
constexpr int IDS_PART_CODING_COUNT = 181559; // a coding count
constexpr int IDS_PART_CODING_RECORD = 181560; // a coding record
constexpr int IDS_PART_SUBCODE_COUNT = 181561; // a subcode count
constexpr int IDS_PART_VARIABLE_RECORD = 181562; // a variable record
constexpr int IDS_PART_MEMO_HEADER = 181563; // the memo header
constexpr int IDS_PART_PATH_COUNT = 181564; // the path count
constexpr int IDS_PART_CODE_PATH = 181565; // a code path
constexpr int IDS_PART_MEMO_TEXT = 181566; // the memo text
constexpr int IDS_NESTED_TOO_DEEP = 181567; // deeper than %s levels
constexpr int IDS_SIZE_ODD = 181568;
constexpr int IDS_SIZE_NOT_MULTIPLE = 181569; // of %s
constexpr int IDS_LINE_ENDS_OUT_OF_ORDER = 181570;
constexpr int IDS_MEMBER_UNREADABLE = 181571;
constexpr int IDS_MEMBER_MISSING = 181572;
constexpr int IDS_CODING_WEIGHT = 102409; // a coding's weight outside 0 to 100

// Sequential reader that refuses to run past the end of its bytes.
class CMemberReader
{
public:
    explicit CMemberReader(const QByteArray &bytes) : m_bytes(bytes) {}
    // Compares with what is left instead of adding to the position, so a large n cannot overflow.
    bool Has(qint64 n) const { return n >= 0 && m_bytes.size() - m_pos >= n; }
    // A failed read leaves both the value and the position as they were.
    bool U16(int &value)
    {
        if (!Has(2))
            return false;
        value = qFromLittleEndian<quint16>(m_bytes.constData() + m_pos);
        m_pos += 2;
        return true;
    }
    // A u16 compared or stored as signed.
    bool S16(int &value)
    {
        if (!Has(2))
            return false;
        value = qFromLittleEndian<qint16>(m_bytes.constData() + m_pos);
        m_pos += 2;
        return true;
    }
    bool Bytes(qint64 n, QByteArray &out)
    {
        if (!Has(n))
            return false;
        out = m_bytes.mid(m_pos, n);
        m_pos += n;
        return true;
    }
    // Moves on by the full 30 bytes even when the text ends earlier, so the next field stays
    // aligned.
    bool Fixed(QByteArray &out)
    {
        QByteArray field;
        if (!Bytes(FIXED, field))
            return false;
        out = LegacyFixedText(field);
        return true;
    }
    qint64 Position() const { return m_pos; }
    qint64 Left() const { return m_bytes.size() - m_pos; }

private:
    // Held by reference: the byte array must outlive the reader.
    const QByteArray &m_bytes;
    qint64 m_pos = 0;
};

// Returns false so that a parser can report the cut piece and leave in one statement.
bool Short(QString &reason, int part)
{
    reason = UiFormat(UiString(IDS_RUNS_PAST_END), {UiString(part)});
    return false;
}

} // namespace

QByteArray LegacyFixedText(const QByteArray &field)
{
    const qsizetype zero = field.indexOf('\0');
    return zero < 0 ? field : field.left(zero);
}

bool ParseLegacyIndex(const QByteArray &bytes, LegacyIndex &index, QString &reason)
{
    index = LegacyIndex();
    CMemberReader in(bytes);
    int unused = 0;
    int groups = 0;
    if (!in.Fixed(index.projectName) || !in.U16(unused) || !in.U16(groups))
        return Short(reason, IDS_PART_HEADER);
    // Each group takes at least 34 bytes: a count beyond that is damage, found
    // before anything is reserved.
    if (qint64(groups) * 34 > in.Left())
        return Short(reason, IDS_PART_GROUP_COUNT);
    for (int g = 0; g < groups; ++g) {
        LegacyGroup group;
        int flag = 0;
        int texts = 0;
        if (!in.Fixed(group.name) || !in.U16(flag) || !in.U16(texts))
            return Short(reason, IDS_PART_GROUP_RECORD);
        group.flag = flag != 0;
        // A text record is 34 bytes too: a 30-byte name and two 16-bit values.
        if (qint64(texts) * 34 > in.Left())
            return Short(reason, IDS_PART_TEXT_COUNT);
        for (int t = 0; t < texts; ++t) {
            LegacyText text;
            if (!in.Fixed(text.name) || !in.S16(text.number) || !in.U16(unused))
                return Short(reason, IDS_PART_TEXT_RECORD);
            group.texts.append(text);
        }
        index.groups.append(group);
    }
    int top = 0;
    if (!in.U16(top))
        return Short(reason, IDS_PART_TOP_CODE_COUNT);
    // Depth-first walk with an explicit stack: (parent index, depth, codes left).
    struct Level
    {
        int parent;
        int depth;
        int left;
    };
    // The root level has no parent (-1) and depth 1. A code with subcodes pushes a level that is
    // emptied before its siblings go on, which gives the depth-first order of the list.
    QList<Level> stack{{-1, 1, top}};
    while (!stack.isEmpty()) {
        Level &level = stack.last();
        if (level.left == 0) {
            stack.removeLast();
            continue;
        }
        --level.left;
        // Copied out because the append at the end of the loop may move the stack's storage and
        // leave the reference dangling.
        const int parent = level.parent;
        const int depth = level.depth;
        // Tested before the code is read: 64 levels pass, and the first code on level 65 refuses
        // the index.
        if (depth > LEGACY_MAX_CODE_DEPTH) {
            reason = UiFormat(UiString(IDS_NESTED_TOO_DEEP), {QString::number(LEGACY_MAX_CODE_DEPTH)});
            return false;
        }
        // A code takes at least 38 bytes: the name and four 16-bit values, the subcode count
        // included. left no longer counts the current code, whose own reads are checked below.
        if (qint64(level.left) * 38 > in.Left())
            return Short(reason, IDS_PART_CODE_COUNT);
        LegacyCode code;
        int flag = 0;
        int codings = 0;
        code.parent = parent;
        if (!in.Fixed(code.name) || !in.U16(unused) || !in.U16(flag) || !in.U16(codings))
            return Short(reason, IDS_PART_CODE_RECORD);
        code.flag = flag != 0;
        // A coding is six 16-bit values, 12 bytes; checking first keeps the reservation within the
        // member's size.
        if (qint64(codings) * 12 > in.Left())
            return Short(reason, IDS_PART_CODING_COUNT);
        code.codings.reserve(codings);
        for (int c = 0; c < codings; ++c) {
            LegacyCoding coding;
            if (!in.S16(coding.startLine) || !in.S16(coding.startColumn) || !in.S16(coding.endLine) ||
                !in.S16(coding.endColumn) || !in.S16(coding.weight) || !in.S16(coding.textNumber))
                return Short(reason, IDS_PART_CODING_RECORD);
            // One weight out of range refuses the whole index, not just this coding.
            if (coding.weight < 0 || coding.weight > 100) {
                reason = UiString(IDS_CODING_WEIGHT);
                return false;
            }
            code.codings.append(coding);
        }
        int subcodes = 0;
        if (!in.U16(subcodes))
            return Short(reason, IDS_PART_SUBCODE_COUNT);
        // Appended before its subcodes are pushed, so that its index is known as their parent and
        // a parent comes before its children.
        index.codes.append(code);
        if (subcodes > 0)
            stack.append({int(index.codes.size() - 1), depth + 1, subcodes});
    }
    return true;
}

bool ParseLegacyCodeNumbers(const QByteArray &bytes, QList<int> &numbers, QString &reason)
{
    numbers.clear();
    // With an even size the loop below ends exactly at the last byte; an empty member gives an
    // empty list.
    if (bytes.size() % 2 != 0) {
        reason = UiString(IDS_SIZE_ODD);
        return false;
    }
    CMemberReader in(bytes);
    int n = 0;
    while (in.U16(n))
        numbers.append(n);
    return true;
}

bool ParseLegacyBreaks(const QByteArray &bytes, QList<qint32> &breaks, QString &reason)
{
    breaks.clear();
    if (bytes.size() % 4 != 0) {
        reason = UiFormat(UiString(IDS_SIZE_NOT_MULTIPLE), {QStringLiteral("4")});
        return false;
    }
    breaks.reserve(bytes.size() / 4);
    qint64 previous = 0;
    for (qsizetype i = 0; i < bytes.size(); i += 4) {
        const qint32 offset = qFromLittleEndian<qint32>(bytes.constData() + i);
        // The sign only marks the kind of line end, so the order is checked on magnitudes: 5, -12,
        // 12 passes, 5, -3 does not. Widening first keeps the smallest 32-bit value from
        // overflowing.
        const qint64 magnitude = std::llabs(qint64(offset));
        if (magnitude < previous) {
            reason = UiString(IDS_LINE_ENDS_OUT_OF_ORDER);
            return false;
        }
        previous = magnitude;
        breaks.append(offset);
    }
    return true;
}

bool ParseLegacyVariables(const QByteArray &bytes, QList<LegacyVariable> &records, QString &reason)
{
    records.clear();
    // 66 bytes are a 30-byte name, a 16-bit type, a 30-byte text and a 32-bit number.
    if (bytes.size() % VARIABLE_RECORD != 0) {
        reason = UiFormat(UiString(IDS_SIZE_NOT_MULTIPLE), {QString::number(VARIABLE_RECORD)});
        return false;
    }
    CMemberReader in(bytes);
    while (in.Left() > 0) {
        LegacyVariable record;
        QByteArray number;
        if (!in.Fixed(record.name) || !in.S16(record.type) || !in.Fixed(record.text) ||
            !in.Bytes(4, number))
            return Short(reason, IDS_PART_VARIABLE_RECORD);
        record.number = qFromLittleEndian<qint32>(number.constData());
        records.append(record);
    }
    return true;
}

bool ParseLegacyMemo(const QByteArray &bytes, LegacyMemo &memo, QString &reason)
{
    memo = LegacyMemo();
    CMemberReader in(bytes);
    int paths = 0;
    if (!in.S16(memo.textNumber) || !in.S16(memo.line) || !in.Fixed(memo.title) ||
        !in.Fixed(memo.author) || !in.U16(memo.day) || !in.U16(memo.month) || !in.U16(memo.year) ||
        !in.U16(paths))
        return Short(reason, IDS_PART_MEMO_HEADER);
    // Each path needs at least its 2-byte length, so a count beyond that is refused before the
    // loop.
    if (qint64(paths) * 2 > in.Left())
        return Short(reason, IDS_PART_PATH_COUNT);
    for (int p = 0; p < paths; ++p) {
        int length = 0;
        QByteArray path;
        if (!in.U16(length) || !in.Bytes(length, path))
            return Short(reason, IDS_PART_CODE_PATH);
        memo.paths.append(path);
    }
    int length = 0;
    if (!in.U16(length) || !in.Bytes(length, memo.text))
        return Short(reason, IDS_PART_MEMO_TEXT);
    return true;
}

// Expects breaks in the order ParseLegacyBreaks enforces, or a piece would get a negative length.
// Body "onetwo" with breaks -3 and 6 gives "one two" followed by "\r". Bytes after the last break
// are not copied.
QByteArray RebuildLegacyText(const QByteArray &body, const QList<qint32> &breaks)
{
    QByteArray flat = body;
    flat.replace('\r', ' ');
    flat.replace('\n', ' ');
    QByteArray out;
    out.reserve(flat.size() + 1);
    qint64 previous = 0;
    for (qint32 offset : breaks) {
        const qint64 end = std::llabs(qint64(offset));
        if (end > flat.size())
            break;
        out.append(flat.constData() + previous, end - previous);
        out.append(offset < 0 ? ' ' : '\r');
        previous = end;
    }
    return out;
}

// Knows nothing of the body's size, so it also lists lines that RebuildLegacyText drops. Breaks -3
// and 6 give the starts 0 and 4.
QList<int> LegacyLineStarts(const QList<qint32> &breaks)
{
    QList<int> starts;
    starts.reserve(breaks.size());
    qint64 start = 0;
    qint64 previous = 0;
    for (qint32 offset : breaks) {
        // Many large offsets can add up beyond an int; the start is then held at INT_MAX.
        starts.append(int(qMin<qint64>(start, INT_MAX)));
        const qint64 end = std::llabs(qint64(offset));
        // One more than the line's length, for the line end character that RebuildLegacyText adds.
        start += end - previous + 1;
        previous = end;
    }
    return starts;
}

bool ConvertLegacyPosition(const QList<int> &lineStarts, int startLine, int startColumn,
                           int endLine, int endColumn, int &start, int &end)
{
    // Lines count from 1, the list from 0. A start line outside the table leaves the start column
    // as an offset from 0.
    const auto has = [&](int line) { return line >= 1 && line <= lineStarts.size(); };
    // Columns and line starts come from the archive: they are added wide,
    // and a place beyond any text is no place.
    const qint64 from = qint64(startColumn) + (has(startLine) ? lineStarts.at(startLine - 1) : 0);
    if (!has(endLine))
        return false;
    const qint64 to = qint64(endColumn) + lineStarts.at(endLine - 1) + 1;
    if (from < INT_MIN || from > INT_MAX || to < INT_MIN || to > INT_MAX)
        return false;
    start = int(from);
    end = int(to);
    return true;
}

#include "data/legacy_archive.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// Missing is kept apart from Failed because LoadLegacyProject can do without some members, but not
// with one it cannot read.
enum class MemberRead { Missing, Read, Failed };

MemberRead ReadMember(const QString &path, QByteArray &bytes, QString &reason)
{
    QFile file(path);
    if (!file.exists())
        return MemberRead::Missing;
    if (!file.open(QIODevice::ReadOnly)) {
        reason = UiString(IDS_MEMBER_UNREADABLE);
        return MemberRead::Failed;
    }
    bytes = file.readAll();
    // readAll reports no error of its own; a length that differs from the file's reveals a partial
    // read.
    if (bytes.size() != file.size()) {
        reason = UiString(IDS_MEMBER_UNREADABLE);
        return MemberRead::Failed;
    }
    return MemberRead::Read;
}

} // namespace

// Text numbers are parsed as signed, but file names are made from the unsigned value: -1 becomes
// 65535, giving 00165535.TT for a body.
QString LegacyTextMemberPath(const QString &prefix, int kind, int textNumber)
{
    return prefix + LegacyMemberName(kind, textNumber & 0xFFFF);
}

// Must stop at the same break as RebuildLegacyText and count one line end per line: size 6 with
// breaks -3 and 6 gives 4 + 4 = 8.
qint64 LegacyRebuiltLength(qint64 bodySize, const QList<qint32> &breaks)
{
    qint64 length = 0;
    qint64 previous = 0;
    for (qint32 offset : breaks) {
        const qint64 end = std::llabs(qint64(offset));
        if (end > bodySize)
            break;
        length += end - previous + 1;
        previous = end;
    }
    return length;
}

// The prefix is put directly before each member name, so a folder needs its trailing separator. On
// failure the project may be partly filled.
bool LoadLegacyProject(const QString &prefix, LegacyProject &project, QString &member,
                       QString &reason)
{
    project = LegacyProject();
    QByteArray bytes;
    // Sets member before reading, so that a later parse error names the right file too. A missing
    // file returns true with present false and leaves bytes with the previous member's content, so
    // present has to be tested before parsing.
    auto read = [&](const QString &name, bool &present) {
        member = name;
        const MemberRead result = ReadMember(prefix + name, bytes, reason);
        present = result == MemberRead::Read;
        return result != MemberRead::Failed;
    };
    bool present = false;
    if (!read(LegacyMemberName(0, 0), present))
        return false;
    if (!present) {
        reason = UiString(IDS_MEMBER_MISSING);
        return false;
    }
    if (!ParseLegacyIndex(bytes, project.index, reason))
        return false;
    if (!read(LegacyMemberName(8, 0), present))
        return false;
    project.hasCodeNumbers = present;
    if (present && !ParseLegacyCodeNumbers(bytes, project.codeNumbers, reason))
        return false;
    if (!read(LegacyMemberName(4, 0), present))
        return false;
    if (present && !ParseLegacyVariables(bytes, project.variableDefs, reason))
        return false;
    for (const LegacyGroup &group : std::as_const(project.index.groups)) {
        for (const LegacyText &text : group.texts) {
            const int number = text.number;
            // The same text number can come up more than once; with its break table loaded, its
            // members are not read again.
            if (project.breaks.contains(number))
                continue;
            if (!read(LegacyMemberName(2, number & 0xFFFF), present))
                return false;
            if (present) {
                QList<qint32> breaks;
                if (!ParseLegacyBreaks(bytes, breaks, reason))
                    return false;
                // Stored even when empty, so that an empty table differs from a missing member,
                // which has no entry.
                project.breaks.insert(number, breaks);
            }
            if (!read(LegacyMemberName(3, number & 0xFFFF), present))
                return false;
            if (present) {
                QList<LegacyVariable> values;
                if (!ParseLegacyVariables(bytes, values, reason))
                    return false;
                project.variableValues.insert(number, values);
            }
            // Only the size is taken here; the body itself is not opened.
            const QFileInfo body(LegacyTextMemberPath(prefix, 1, number));
            if (body.exists())
                project.bodySizes.insert(number, body.size());
        }
    }
    // The added "x" makes the last part a file name, so that absolutePath gives the folder:
    // "/tmp/a/" leads to "/tmp/a".
    const QDir folder(QFileInfo(prefix + QStringLiteral("x")).absolutePath());
    // Memo names are padded to eight digits, so name order is also number order.
    const QStringList memoFiles =
        folder.entryList({QStringLiteral("*.001")}, QDir::Files, QDir::Name);
    for (const QString &name : memoFiles) {
        bool numeric = false;
        const int number = name.section(QLatin1Char('.'), 0, 0).toInt(&numeric);
        // Skips files whose name before the first dot is not a number; 00000012.001 gives memo 12.
        if (!numeric)
            continue;
        if (!read(name, present))
            return false;
        LegacyMemo memo;
        if (!ParseLegacyMemo(bytes, memo, reason))
            return false;
        project.memos.append({number, memo});
    }
    member.clear();
    return true;
}
