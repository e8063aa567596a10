/*
 * An empty name from GetFieldTypeName gives way to the text type's.
 */
#include "data/variable_list.h"

#include "data/field_def.h"

QString VariableTypeName(int type)
{
    QString name = GetFieldTypeName(type);
    return name.isEmpty() ? GetFieldTypeName(FIELD_TYPE_TEXT) : name;
}
