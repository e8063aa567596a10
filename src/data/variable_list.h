#pragma once

#include <QString>

// The variables list (topic 22): one row per field of the texts, kept in
// memory only, as the texts overview and its variables editor show it.

// State bit of a text: open in the document browser when the project was last used.
constexpr int TEXT_STATE_OPEN = 0x2;

// Fields of the variables list.
constexpr int VARLIST_FIELD_KIND = 1;
constexpr int VARLIST_FIELD_NAME = 2;
constexpr int VARLIST_FIELD_TYPE_NAME = 3;
constexpr int VARLIST_FIELD_SHOWN = 4;
constexpr int VARLIST_FIELD_CAPTION = 5;

// The name of a field type as the list shows it; a type the user cannot
// choose shows as the first choice of the list.
QString VariableTypeName(int type);
