#pragma once

#include <QDateTime>

#include <cstdint>

// Dates are kept as OLE automation dates: a double counting whole days since
// 30 December 1899, the fraction being the time of day. Before that day the
// whole part is negative but the fraction still counts forward from midnight
// (-1.25 is 29 December 1899, 06:00), so such values are not linear in time.

constexpr int OLE_DATE_VALID = 0;
constexpr int OLE_DATE_INVALID = 1;
constexpr int OLE_DATE_NULL = 2;

// Byte size of a date cell: the double followed by the 32-bit status.
constexpr int OLE_DATE_CELL_SIZE = 12;

// Range of dates that can be shown: 1 January 100 to 31 December 9999.
constexpr double OLE_DATE_MIN = -657434.0;
constexpr double OLE_DATE_MAX = 2958465.99999;

struct OleDateTime {
    double m_date = 0.0;
    int32_t m_status = OLE_DATE_VALID;

    bool IsValid() const { return m_status == OLE_DATE_VALID; }
};

// Cells are read and written with memcpy: rows pack them without alignment.
OleDateTime ReadOleDateCell(const void *cell);
void WriteOleDateCell(void *cell, const OleDateTime &value);

// The OLE date of a date and time: its date() and time(), whatever its time zone.
double OleDateFromDateTime(const QDateTime &dateTime);

// The date and time of an OLE date, rounded to milliseconds, as a UTC value
// whose date() and time() are the calendar fields (no zone is asked, so a
// time the local clock skips is kept); an invalid QDateTime when the value
// is outside OLE_DATE_MIN..OLE_DATE_MAX or not finite.
QDateTime DateTimeFromOleDate(double date);

// Conversion between OLE dates and a value that grows linearly with time, for
// comparing and subtracting dates before 30 December 1899.
double OleDateToLinear(double date);
double OleDateFromLinear(double linear);
