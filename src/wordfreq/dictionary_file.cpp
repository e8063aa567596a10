/*
 * Turns the tab-separated text of a dictionary file into records and builds such lines for
 * writing. Parse carries the id of the last category line along and stamps it on the word lines
 * below; text in the first field makes a line a category. The line builders write the fields in
 * the order Parse reads them. They escape nothing, so names and words must hold no tab or CR LF.
 */
#include "wordfreq/dictionary_file.h"

#include <QStringView>

#include <climits>

namespace
{

// Missing and unreadable fields both give 0; `present` tells a missing field from one that is
// there but empty or not a number.
int NumberField(const QList<QStringView> &fields, int index, bool *present = nullptr)
{
    if (present)
        *present = index < fields.size();
    if (index >= fields.size())
        return 0;
    bool ok = false;
    const int value = fields[index].trimmed().toInt(&ok);
    return ok ? value : 0;
}

// Exactly 1 sets a flag; 2, an empty field or a missing one leaves it off.
bool FlagField(const QList<QStringView> &fields, int index)
{
    return NumberField(fields, index) == 1;
}

} // namespace

QList<DictionaryFileRecord> CDictionaryFile::Parse(const QString &text)
{
    QList<DictionaryFileRecord> records;
    int current = 0;
    const QList<QStringView> lines = QStringView(text).split(QStringLiteral("\r\n"));
    for (const QStringView line : lines) {
        if (line.isEmpty())
            continue;
        const QList<QStringView> fields = line.split(u'\t');
        const QStringView first = fields[0].trimmed();
        if (!first.isEmpty()) {
            DictionaryFileRecord record;
            record.isCategory = true;
            record.name = first.toString();
            bool hasType = false;
            bool hasId = false;
            record.type = NumberField(fields, 1, &hasType);
            // After id 7, a line with name and type but no id gets 8, and a bare name gets 7
            // again. An id field that is there but empty counts as present and gives 0.
            record.id = NumberField(fields, 2, &hasId);
            // A category without an id follows the one before; after the
            // largest id there is none (0 is no category).
            if (!hasId)
                record.id = !hasType ? current : current < INT_MAX ? current + 1 : 0;
            record.parent = NumberField(fields, 3);
            record.state = NumberField(fields, 4);
            current = record.id;
            records.append(record);
            continue;
        }
        // An id of 0 is no category, so the words below such a line are dropped until a category
        // with another id comes.
        if (fields.size() < 2 || current == 0)
            continue;
        DictionaryFileRecord record;
        record.id = current;
        record.word = fields[1].trimmed().toString();
        if (record.word.isEmpty())
            continue;
        const int type = NumberField(fields, 2);
        record.type = type == 1 ? 1 : 0;
        record.wholeWord = FlagField(fields, 3);
        record.caseSensitive = FlagField(fields, 4);
        record.wordStart = FlagField(fields, 5);
        records.append(record);
    }
    return records;
}

QString CDictionaryFile::CategoryLine(const QString &name, int type, int id, int parent, int state)
{
    // One arg call, so that a "%" in the name is never taken for a place holder.
    return QStringLiteral("%1\t%2\t%3\t%4\t%5\r\n")
        .arg(name, QString::number(type), QString::number(id), QString::number(parent),
             QString::number(state));
}

QString CDictionaryFile::WordLine(const QString &word, int type, bool wholeWord, bool caseSensitive,
                                  bool wordStart)
{
    return QStringLiteral("\t%1\t%2\t%3\t%4\t%5\r\n")
        .arg(word, QString::number(type), QString::number(wholeWord ? 1 : 0),
             QString::number(caseSensitive ? 1 : 0), QString::number(wordStart ? 1 : 0));
}
