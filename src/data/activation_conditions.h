#pragma once

#include <QList>
#include <QByteArray>
#include <QString>
#include <QStringList>

class RowCursor;

// One condition of the activation of texts by their variables.
struct ActivationCondition {
    int m_fieldId = 0;  // a field of Texts
    QString m_name;     // the variable's name, at most 63 characters
    int m_join = 0;     // 0: OR with the result so far; any other value: AND
    int m_operator = 0; // ACTIVATION_OP_*; any other value always holds
    QString m_value;    // compared with the text's cell, at most 63 characters
};

enum ActivationOperator : int {
    ACTIVATION_OP_EQUAL = 0,
    ACTIVATION_OP_NOT_EQUAL = 1,
    ACTIVATION_OP_LESS = 2,
    ACTIVATION_OP_GREATER = 3,
};

// The conditions in the order the user gave them.
class CConditionArray : public QList<ActivationCondition>
{
public:
    int GetSize() const { return int(size()); }
    const ActivationCondition &GetAt(int i) const { return at(i); }
    int Add(const ActivationCondition &c)
    {
        append(c);
        return int(size()) - 1;
    }
};

// Evaluates the conditions on one text row strictly left to right, without
// precedence: every condition is evaluated, and each joins the running result
// with OR (join 0) or AND. A condition on a field the text does not have
// holds. An empty list holds for every text.
bool EvaluateConditions(const CConditionArray &conditions, const RowCursor &text);

// Longest name or value a condition keeps.
inline constexpr int CONDITION_TEXT_CHARS = 63;
// Largest condition file read: far beyond any list a user builds, small
// enough that a wrong file cannot stall the dialog.
inline constexpr qint64 MAX_CONDITION_FILE_BYTES = 1024 * 1024;

// The stored form of a list: "%d|%s|%d|%d|%s~" per condition (field id,
// name, join, operator, value), all joined without separator.
QString ConditionsToText(const CConditionArray &conditions);

// Splits a stored form into records as they were written (the stored ids
// included; the caller binds them). Names and values are cut to 63
// characters; text after the last "~" is ignored. A record with fewer than
// four "|" ends the reading; the records before it are kept, and false
// tells that the text was cut short.
bool ParseConditionText(const QString &text, CConditionArray &records);

// A condition file: the stored form in UTF-16LE without a byte-order mark,
// followed by one 0 character.
QByteArray ConditionFileBytes(const QString &text);
// The stored form of a condition file: the characters up to the first 0
// character or the end. False for bytes no condition file can hold: an odd
// number of bytes or more than MAX_CONDITION_FILE_BYTES.
bool ConditionTextFromFileBytes(const QByteArray &bytes, QString &text);

// "=", "<>", "<", ">", and "?" for any other operator.
QString ConditionOperatorText(int op);
// The list line of a condition: "%s %s %s" (name part, operator, value), or
// with a join text ".%s. %s %s %s" when `joinText` is not null.
QString ConditionLineText(const QString &namePart, int op, const QString &value,
                          const QString *joinText = nullptr);

// A typed value made fit for the stored form: "~" dropped (it would split
// the record), cut to 63 characters.
QString CleanConditionValue(const QString &text);
