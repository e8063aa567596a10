#pragma once

#include <QList>
#include <QString>

class RowCursor;

// One condition of the activation of texts by their variables.
struct ActivationCondition
{
    int m_fieldId = 0;      // a field of Texts
    QString m_name;         // the variable's name, at most 63 characters
    int m_join = 0;         // 0: OR with the result so far; any other value: AND
    int m_operator = 0;     // ACTIVATION_OP_*; any other value always holds
    QString m_value;        // compared with the text's cell, at most 63 characters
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
