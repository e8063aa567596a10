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

// Fills the placeholders of a format text with the given texts. Two kinds
// stand in the string database, and both are filled:
// - numbered ones, %1 to %99, each naming its argument (%1 the first), in any
//   order and as often as a translation needs; what follows the digits is
//   plain text ("%1s" is the first argument and "s");
// - printf-style ones (%s, %d, %i, %u, %x, %X, %f, %g, %e, %E, %c, %S, %p,
//   with optional flags, width, precision and length such as %ld or %5.2f),
//   which take the arguments one after the other, from the first, whatever
//   numbered ones the text also holds.
// "%%" gives "%"; a "%" that starts neither kind stays as it stands. A
// placeholder without an argument becomes empty and surplus arguments are
// ignored, so a wrong translation can never read past what was passed.
QString UiFormat(const QString &format, const QStringList &args);
