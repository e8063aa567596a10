#pragma once

#include <QString>

// A count as the interface shows it: digits grouped by the interface's
// locale ("29.014" in German, "29,014" in English).
QString CountText(qint64 count);

// A count with its noun: the string `singularId` for exactly one, else
// `pluralId`; each holds one placeholder that takes the count.
QString CountedText(qint64 count, int singularId, int pluralId);
