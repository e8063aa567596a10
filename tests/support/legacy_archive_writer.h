#pragma once

// Writes archives of the older program generation for tests: the container
// and each member type, byte by byte as the old program laid them out.

#include <QByteArray>
#include <QList>
#include <QString>

namespace legacy_writer {

QByteArray U16(int value);
QByteArray I32(qint32 value);
QByteArray Fixed(const QByteArray &text); // 30 bytes, zero-padded

struct Coding
{
    int startLine = 0;
    int startColumn = 0;
    int endLine = 0;
    int endColumn = 0;
    int weight = 0;
    int textNumber = 0;
};

struct Code
{
    QByteArray name;
    int flag = 0;
    QList<Coding> codings;
    QList<Code> subcodes;
};

struct Text
{
    QByteArray name;
    int number = 0;
};

struct Group
{
    QByteArray name;
    int flag = 0;
    QList<Text> texts;
};

QByteArray IndexMember(const QByteArray &projectName, const QList<Group> &groups,
                       const QList<Code> &codes);
QByteArray BreakTable(const QList<qint32> &offsets);
QByteArray VariableRecord(const QByteArray &name, int type, const QByteArray &text, qint32 number);
QByteArray MemoMember(int textNumber, int line, const QByteArray &title, const QByteArray &author,
                      int day, int month, int year, const QList<QByteArray> &paths,
                      const QByteArray &text);

// The container: magic, 30 header bytes, then the records as added.
class ArchiveWriter
{
public:
    // A record whose length field is that of the data.
    void Add(int kind, int number, const QByteArray &data);
    // A record whose length field says `length`, followed by `data` as given.
    void AddRaw(int kind, int number, qint32 length, const QByteArray &data);
    QByteArray Bytes() const;
    bool Save(const QString &path) const;

private:
    QByteArray m_records;
};

// A small project: two groups, three texts (one Cyrillic when `cyrillic`),
// integer and text variables, a code tree with codings, code numbers, a code
// memo and a text memo. The index member comes last, so any cut of it
// loses the index or a record's tail.
QByteArray SampleArchive(bool cyrillic = false);

} // namespace legacy_writer
