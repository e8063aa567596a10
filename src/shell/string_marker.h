#pragma once

#include <QString>

// Dialog, menu and owner-drawn menu texts may be written as "@STR<number>"
// and are then shown as the string-database text of that number. The marker
// is matched without regard to case; the number is read like the C runtime
// reads a long (leading blanks, optional sign, the leading digits only). The
// number 0 (which includes "no digits at all") leaves the text as it is.

// True, with the number, when `text` carries a marker that asks for a text.
bool ParseStringMarker(const QString &text, int *number);

// The text to show for `text`: the looked-up string for a marker, otherwise
// `text` unchanged. A marker asking for a missing number gives an empty text.
QString ApplyStringMarker(const QString &text);
