/*
 * Builds an archive in memory, bottom up: small encoders turn numbers and names into fixed-width
 * bytes, the member builders join these into payloads, and the writer wraps each payload in a
 * record header. Nothing is padded or aligned between fields, so the order of the appends is the
 * format itself. Counts are taken from the lists and stand before their entries. Records keep the
 * order in which they were added, and the fixed header goes in front only when the bytes are asked
 * for.
 */
#include "support/legacy_archive_writer.h"

#include <QFile>
#include <QtEndian>

namespace legacy_writer {

QByteArray U16(int value)
{
    // The cast keeps the low 16 bits, so 258 gives 02 01 and 65536 gives 00 00.
    QByteArray out(2, '\0');
    qToLittleEndian<quint16>(quint16(value), out.data());
    return out;
}

QByteArray I32(qint32 value)
{
    QByteArray out(4, '\0');
    qToLittleEndian<qint32>(value, out.data());
    return out;
}

QByteArray Fixed(const QByteArray &text)
{
    // A name of 30 bytes or more fills the field and leaves no closing zero.
    QByteArray out = text.left(30);
    out.append(QByteArray(30 - out.size(), '\0'));
    return out;
}

static void WriteCode(QByteArray &out, const Code &code)
{
    out += Fixed(code.name) + U16(0) + U16(code.flag) + U16(int(code.codings.size()));
    for (const Coding &c : code.codings)
        out += U16(c.startLine) + U16(c.startColumn) + U16(c.endLine) + U16(c.endColumn) +
               U16(c.weight) + U16(c.textNumber);
    // The count covers direct children only; each child then writes its own codings and children,
    // so the tree lies depth first, parent before child.
    out += U16(int(code.subcodes.size()));
    for (const Code &sub : code.subcodes)
        WriteCode(out, sub);
}

QByteArray IndexMember(const QByteArray &projectName, const QList<Group> &groups,
                       const QList<Code> &codes)
{
    QByteArray out = Fixed(projectName) + U16(0) + U16(int(groups.size()));
    for (const Group &group : groups) {
        out += Fixed(group.name) + U16(group.flag) + U16(int(group.texts.size()));
        for (const Text &text : group.texts)
            out += Fixed(text.name) + U16(text.number) + U16(0);
    }
    out += U16(int(codes.size()));
    for (const Code &code : codes)
        WriteCode(out, code);
    return out;
}

QByteArray BreakTable(const QList<qint32> &offsets)
{
    QByteArray out;
    for (qint32 o : offsets)
        out += I32(o);
    return out;
}

QByteArray VariableRecord(const QByteArray &name, int type, const QByteArray &text, qint32 number)
{
    // Always 66 bytes (30 + 2 + 30 + 4), whichever value the type uses; records can be joined
    // without a count.
    return Fixed(name) + U16(type) + Fixed(text) + I32(number);
}

QByteArray MemoMember(int textNumber, int line, const QByteArray &title, const QByteArray &author,
                      int day, int month, int year, const QList<QByteArray> &paths,
                      const QByteArray &text)
{
    QByteArray out = U16(textNumber) + U16(line) + Fixed(title) + Fixed(author) + U16(day) +
                     U16(month) + U16(year) + U16(int(paths.size()));
    for (const QByteArray &path : paths)
        out += U16(int(path.size())) + path;
    out += U16(int(text.size())) + text;
    return out;
}

void ArchiveWriter::Add(int kind, int number, const QByteArray &data)
{
    AddRaw(kind, number, qint32(data.size()), data);
}

void ArchiveWriter::AddRaw(int kind, int number, qint32 length, const QByteArray &data)
{
    // The length is not checked against the data, so a caller can write a record that claims more
    // or less than it holds.
    m_records += U16(kind) + U16(number) + I32(length) + data;
}

QByteArray ArchiveWriter::Bytes() const
{
    // The first record starts at byte 37 (7 + 30).
    return QByteArray("TAL-ARC") + QByteArray(30, 'x') + m_records;
}

bool ArchiveWriter::Save(const QString &path) const
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(Bytes()) == Bytes().size();
}

QByteArray SampleArchive(bool cyrillic)
{
    ArchiveWriter w;
    // Text 1: "Hello" / "world" on two paragraphs; line 3 soft.
    w.Add(1, 1, "Hello\r\nworld again");
    // The offsets are line ends in the 18-byte body: 5 after "Hello", 12 after "world", 18 at the
    // end, negative for the soft line.
    w.Add(2, 1, BreakTable({5, 12, -18}));
    // Text 2: one paragraph, Cyrillic bytes of code page 1251 when asked.
    const QByteArray body2 = cyrillic ? QByteArray("\xcf\xf0\xe8\xe2\xe5\xf2 \xec\xe8\xf0")
                                      : QByteArray("Second text");
    w.Add(1, 2, body2);
    w.Add(2, 2, BreakTable({qint32(body2.size())}));
    // Text 3 has no body.
    w.Add(4, 0, VariableRecord("age", 1, "", 0) + VariableRecord("city", 2, "", 0));
    w.Add(3, 1, VariableRecord("age", 1, "", 42) + VariableRecord("city", 2, "Bonn", 0));
    w.Add(3, 2, VariableRecord("age", 1, "", 7) + VariableRecord("city", 2, "Rome", 0));
    // The index writes Topics, Work, Other in that order; the second number, 12, is also the
    // record number of the Topics.Work memo.
    w.Add(8, 0, U16(11) + U16(12) + U16(13));
    w.Add(6, 12, MemoMember(0, 0, "Code memo", "ann", 3, 4, 1999, {"Topics.Work"}, "About work"));
    w.Add(6, 20, MemoMember(1, 2, "Text memo", "bob", 31, 2, 1999, {}, "On line two"));
    w.Add(5, 0, "log");
    Code work{"Work", 1, {{2, 0, 2, 3, 50, 1}, {1, 0, 1, 4, 0, 2}}, {}};
    Code topics{"Topics", 0, {{1, 0, 1, 4, 0, 1}}, {work}};
    Code other{"Other", 0, {}, {}};
    const QList<Group> groups{{"Interviews", 1, {{"First", 1}, {"Second", 2}}},
                              {"Notes", 0, {{"Empty", 3}}}};
    w.Add(0, 0, IndexMember("Old/Proj:ect", groups, {topics, other}));
    return w.Bytes();
}

} // namespace legacy_writer
