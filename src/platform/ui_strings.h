#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// Every user-visible text is looked up by number in the string database of the
// current UI language. The lower layers only see this function; the application
// installs the string database as the provider at start-up.
using UiStringProvider = std::function<QString(int id)>;

void SetUiStringProvider(UiStringProvider provider);

// The text of string number `id` in the current UI language; empty when no
// provider is installed or the number has no text.
QString UiString(int id);

// Fills the printf-style placeholders of a format text (as they stand in the
// string database: %s, %d, %i, %u, %ld, %lu, %x, %f, %g, with optional flags,
// width and precision) with the given texts, one after the other. "%%" gives
// "%". A placeholder without an argument becomes empty and surplus arguments
// are ignored, so a wrong translation can never read past what was passed.
QString UiFormat(const QString &format, const QStringList &args);
