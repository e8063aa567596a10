#pragma once

#include <QString>

// A count as the interface shows it: digits grouped by the interface's
// locale ("29.014" in German, "29,014" in English).
QString CountText(qint64 count);

// A figure the program computed, such as a share in percent, as the
// interface shows it: the decimal mark of the interface's locale ("0,14" in
// German), no grouping, as few digits as give the same number back.
QString FigureText(double value);

// A size for the user in whole megabytes, rounded up and never less than
// one: room to be made is never understated.
QString MegabytesText(qint64 bytes);

// Which of the two strings of a counted noun suits `count`: `singularId` for
// exactly one, else `pluralId`. For texts that hold other values as well.
int CountedStringId(qint64 count, int singularId, int pluralId);

// A count with its noun: the string `singularId` for exactly one, else
// `pluralId`; each holds one placeholder that takes the count.
QString CountedText(qint64 count, int singularId, int pluralId);
