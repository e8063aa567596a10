#pragma once

#include <QStringView>

// The named character references of HTML 4.01 plus "apos". Returns the code
// point of the name, or 0 when it is not a known entity. Names are matched
// ignoring ASCII case; for the names that exist in two letter cases (Oslash and
// oslash, Delta and delta, rArr and rarr ...) the reference's own spelling
// chooses, and a spelling that matches neither exactly (all capitals) takes the
// form whose first letter has the same case.
int LookupHtmlEntity(QStringView name);
