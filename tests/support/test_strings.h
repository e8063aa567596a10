#pragma once

#include "platform/ui_strings.h"

#include <QHash>
#include <QString>

// Serves the UI texts a test needs in place of the string database; every
// other number has no text.
inline void UseUiStrings(QHash<int, QString> texts)
{
    SetUiStringProvider([texts = std::move(texts)](int id) { return texts.value(id); });
}
