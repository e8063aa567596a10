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

// A whole text as a number the way the user writes it: the current locale's
// decimal mark and digit grouping ("1.000,5" in German; the C runtime's
// locale, then the interface's where it differs), else the plain form
// with a decimal point ("1000.5"). False for anything else, blank included.
bool ParseUserNumber(const QString &text, double *value);
// How ParseUserNumber reads a text: which form read it (0 the C runtime's
// locale, 1 the interface's, 2 the plain form) and whether another of the
// forms reads it as another number ("2.500": 2500 in German, 2.5 plain).
struct UserNumberReading {
    bool ok = false;
    double value = 0;
    int form = -1;
    bool ambiguous = false;
};
UserNumberReading ReadUserNumber(const QString &text);
// A number as the user reads it: the current locale's decimal mark, no
// grouping, as few digits as give the same number back.
QString FormatUserNumber(double value);

// Decimal values kept as text in a project: one form for every locale (a
// decimal point, as few digits as give the same number back).
QString StoredNumberText(double value);
// Reads that form, and the one older versions wrote: printf's "%g" under the
// locale of the day, so "1234,5" under a decimal comma. A comma there is
// always the decimal mark ("%g" never groups digits), so a text with one
// comma and no point reads as a decimal comma; other texts keep their
// leading number.
double ReadStoredNumber(const QString &text);

// printf-style formatting under the current locale: "%d", "%f" and "%g".
QString FormatIntText(int value);
QString FormatDoubleFixed(double value);
QString FormatDoubleShort(double value);

// Case-insensitive comparison by the collation of the current locale
// (string sort: punctuation counts). Returns -1, 0 or 1.
int CollateNoCase(const QString &a, const QString &b);

// Case-insensitive comparison of names by the collation of the interface
// language (the application's default locale), so that "Ärger" sorts with
// the A's in German. Returns -1, 0 or 1.
int CollateNames(const QString &a, const QString &b);

// The date part (four-digit year) and the time part (hours and minutes) of a
// date and time, in the current locale's short formats.
QString LocaleDateText(const QDateTime &dateTime);
QString LocaleTimeText(const QDateTime &dateTime);
// Both, the date first, one blank between.
QString LocaleDateTimeText(const QDateTime &dateTime);

// Dates read from text are calendar days and times of day, never moments in
// a zone: each QDateTime handed out here is in UTC so that a time the local
// clock skips (a spring night, or midnight in zones that jump then) is a
// date like any other. Only its date() and time() matter.

// Parses a date, optionally followed by a time, as users of the current
// locale write it: its short and long forms, the short form with one-digit
// day and month and with two- or four-digit years ("5.11.23"), the long
// form without the weekday and with a short month name ("Nov 5, 2023"),
// and ISO 8601. `hasTime` tells whether a time was given.
bool ParseLocaleDateTime(const QString &text, QDateTime *dateTime, bool *hasTime = nullptr);

// Dates kept as text in a project: one form for every locale,
// "2023-11-13 14:30:00" (".zzz" milliseconds appended when there are any).
QString StoredDateText(const QDateTime &dateTime);

// The one reader of dates given as text: values stored in a project,
// typed ones, conditions and imported tables. It takes the stored form,
// then the current locale's forms, then American English and German (the
// forms older versions stored and colleagues write), and ISO. A text with
// words other than month and day names is refused before any form is
// tried. False for a text none of them reads.
bool ReadDateText(const QString &text, QDateTime *dateTime, bool *hasTime = nullptr);

// Whether a date text that ReadDateText reads would name another day read
// the other way round: day and month both 12 or less and not the same
// ("05/11/2023 14:30", written under day-first settings and read under
// month-first ones, or the reverse). The stored form is never such a text.
bool DateTextReadsTwoWays(const QString &text);
