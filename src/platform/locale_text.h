#pragma once

#include <QDateTime>
#include <QString>

// Number and date texts follow the C runtime's locale, which the application
// sets to the user's default with setlocale(LC_ALL, "") at start-up. Numbers
// use LC_NUMERIC, collation LC_COLLATE, dates and times LC_TIME.

// The leading integer of a text: leading white space skipped, an optional sign,
// decimal digits up to the first other character; 0 when there are none.
// Values beyond the 32-bit range are clamped to it.
int ParseLeadingInt(QStringView text);

// The leading floating-point number of a text (white space, sign, digits, the
// locale's decimal point, digits, exponent); 0.0 when there is none. Words such
// as "inf" or "nan" and hexadecimal forms are not numbers here.
double ParseLeadingDouble(const QString &text);

// printf-style formatting under the current locale: "%d", "%f" and "%g".
QString FormatIntText(int value);
QString FormatDoubleFixed(double value);
QString FormatDoubleShort(double value);

// Case-insensitive comparison by the collation of the current locale
// (string sort: punctuation counts). Returns -1, 0 or 1.
int CollateNoCase(const QString &a, const QString &b);

// The date part (four-digit year) and the time part (hours and minutes) of a
// date and time, in the current locale's short formats.
QString LocaleDateText(const QDateTime &dateTime);
QString LocaleTimeText(const QDateTime &dateTime);

// Parses a date, optionally followed by a time, as users of the current
// locale write it (also ISO 8601). `hasTime` tells whether a time was given.
bool ParseLocaleDateTime(const QString &text, QDateTime *dateTime, bool *hasTime = nullptr);
