/*
 * Judges a text row against a list of conditions, and carries such a list between memory, its
 * stored form, condition files and display lines. EvaluateConditions folds the single verdicts of
 * Holds into one result. On the way to a file a list passes ConditionsToText and then
 * ConditionFileBytes; on the way back ConditionTextFromFileBytes comes first and
 * ParseConditionText second. The stored form escapes nothing, so typed values go through
 * CleanConditionValue before they enter a list. No state is kept between calls.
 */
#include "data/activation_conditions.h"

#include "data/field_def.h"
#include "data/row_cursor.h"

namespace
{

// Gives true when the row has no such field or its cell is not bound, so such a condition never
// rules a text out under AND, but satisfies an OR.
bool Holds(const ActivationCondition &condition, const RowCursor &text)
{
    FieldCell cell;
    if (!text.GetField(condition.m_fieldId, cell) || !cell.IsBound())
        return true;
    const int sign = cell.CompareText(condition.m_value);
    // A stored date that no form reads, or a condition value that is no
    // date, equals no date and is neither before nor after one.
    if (!cell.ComparesWithText(condition.m_value)) {
        // Here the sign means nothing, so the operator alone decides: only "not equal" and unknown
        // operators hold.
        switch (condition.m_operator) {
        case ACTIVATION_OP_EQUAL:
        case ACTIVATION_OP_LESS:
        case ACTIVATION_OP_GREATER:
            return false;
        case ACTIVATION_OP_NOT_EQUAL:
            return true;
        default:
            return true;
        }
    }
    switch (condition.m_operator) {
    case ACTIVATION_OP_EQUAL:
        return sign == 0;
    case ACTIVATION_OP_NOT_EQUAL:
        return sign != 0;
    case ACTIVATION_OP_LESS:
        return sign < 0;
    case ACTIVATION_OP_GREATER:
        return sign > 0;
    default:
        return true;
    }
}

} // namespace

bool EvaluateConditions(const CConditionArray &conditions, const RowCursor &text)
{
    bool result = true;
    for (int i = 0; i < conditions.GetSize(); ++i) {
        const bool value = Holds(conditions.GetAt(i), text);
        // The first condition's join is ignored, as there is nothing to join yet. For A, OR B, AND
        // C the result is (A or B) and C: with A true and C false it is false.
        if (i == 0)
            result = value;
        else if (conditions.GetAt(i).m_join == 0)
            result = result || value;
        else
            result = result && value;
    }
    return result;
}

QString ConditionsToText(const CConditionArray &conditions)
{
    QString text;
    for (const ActivationCondition &c : conditions)
        // Concatenated, not formatted: a name may itself hold "%1".
        text += QString::number(c.m_fieldId) + QLatin1Char('|') + c.m_name + QLatin1Char('|') +
                QString::number(c.m_join) + QLatin1Char('|') + QString::number(c.m_operator) +
                QLatin1Char('|') + c.m_value + QLatin1Char('~');
    return text;
}

// Appends to the records without clearing them, so a caller that wants only the new list passes an
// empty one.
bool ParseConditionText(const QString &text, CConditionArray &records)
{
    const int end = int(text.lastIndexOf(QLatin1Char('~')));
    if (end < 0)
        return true;
    // Empty parts are kept: a lone "~" gives one empty record, which has no "|" and returns false.
    const QStringList parts = text.left(end).split(QLatin1Char('~'));
    for (const QString &record : parts) {
        // Id, name, join and operator are cut off in turn; the rest is the value.
        int cuts[4];
        int from = 0;
        // Only the first four "|" separate, so a value such as "a|b" comes back whole.
        for (int i = 0; i < 4; ++i) {
            cuts[i] = int(record.indexOf(QLatin1Char('|'), from));
            if (cuts[i] < 0)
                return false;
            from = cuts[i] + 1;
        }
        ActivationCondition c;
        // A part that is no number becomes 0.
        c.m_fieldId = record.left(cuts[0]).toInt();
        c.m_name = record.mid(cuts[0] + 1, cuts[1] - cuts[0] - 1).left(CONDITION_TEXT_CHARS);
        c.m_join = record.mid(cuts[1] + 1, cuts[2] - cuts[1] - 1).toInt();
        c.m_operator = record.mid(cuts[2] + 1, cuts[3] - cuts[2] - 1).toInt();
        c.m_value = record.mid(cuts[3] + 1).left(CONDITION_TEXT_CHARS);
        records.Add(c);
    }
    return true;
}

QByteArray ConditionFileBytes(const QString &text)
{
    QByteArray bytes;
    bytes.reserve((text.size() + 1) * 2);
    for (QChar ch : text) {
        // Low byte first by arithmetic, whatever the machine's byte order: U+20AC is written as AC
        // 20.
        const char16_t u = ch.unicode();
        bytes.append(char(u & 0xFF));
        bytes.append(char(u >> 8));
    }
    bytes.append('\0');
    bytes.append('\0');
    return bytes;
}

bool ConditionTextFromFileBytes(const QByteArray &bytes, QString &text)
{
    text.clear();
    if (bytes.size() % 2 != 0 || bytes.size() > MAX_CONDITION_FILE_BYTES)
        return false;
    const qsizetype count = bytes.size() / 2;
    text.reserve(count);
    for (qsizetype i = 0; i < count; ++i) {
        // Without the quint8 casts a byte of 0x80 or more could turn negative and spoil the other
        // half of the character.
        const char16_t u = char16_t(quint8(bytes[2 * i]) | (quint8(bytes[2 * i + 1]) << 8));
        if (u == 0)
            break;
        text.append(QChar(u));
    }
    return true;
}

QString ConditionOperatorText(int op)
{
    switch (op) {
    case ACTIVATION_OP_EQUAL:
        return QStringLiteral("=");
    case ACTIVATION_OP_NOT_EQUAL:
        return QStringLiteral("<>");
    case ACTIVATION_OP_LESS:
        return QStringLiteral("<");
    case ACTIVATION_OP_GREATER:
        return QStringLiteral(">");
    default:
        return QStringLiteral("?");
    }
}

QString ConditionLineText(const QString &namePart, int op, const QString &value,
                          const QString *joinText)
{
    const QString line = namePart + QLatin1Char(' ') + ConditionOperatorText(op) +
                         QLatin1Char(' ') + value;
    return joinText ? QLatin1Char('.') + *joinText + QStringLiteral(". ") + line : line;
}

QString CleanConditionValue(const QString &text)
{
    QString value = text;
    // Dropped before the cut, so that the 63 characters are counted among those that stay.
    value.remove(QLatin1Char('~'));
    return value.left(CONDITION_TEXT_CHARS);
}
