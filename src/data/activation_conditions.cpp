#include "data/activation_conditions.h"

#include "data/field_def.h"
#include "data/row_cursor.h"

namespace {

bool Holds(const ActivationCondition &condition, const RowCursor &text)
{
    FieldCell cell;
    if (!text.GetField(condition.m_fieldId, cell) || !cell.IsBound())
        return true;
    const int sign = cell.CompareText(condition.m_value);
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
        if (i == 0)
            result = value;
        else if (conditions.GetAt(i).m_join == 0)
            result = result || value;
        else
            result = result && value;
    }
    return result;
}
