/*
 * Converts between Qt dates, OLE dates, their packed cells and a linear scale. The sign of the
 * value decides each conversion, because before the epoch the fraction is subtracted from the day
 * number.
 */
#include "platform/ole_date.h"

#include <cmath>
#include <cstring>

namespace
{
const qint64 OLE_EPOCH_JULIAN_DAY = QDate(1899, 12, 30).toJulianDay();
constexpr double MSECS_PER_DAY = 86400000.0;
} // namespace

OleDateTime ReadOleDateCell(const void *cell)
{
    OleDateTime value;
    // A null cell reads as date 0.0 with a valid status.
    if (cell == nullptr)
        return value;
    std::memcpy(&value.m_date, cell, sizeof(double));
    std::memcpy(&value.m_status, static_cast<const unsigned char *>(cell) + sizeof(double),
                sizeof(int32_t));
    return value;
}

void WriteOleDateCell(void *cell, const OleDateTime &value)
{
    if (cell == nullptr)
        return;
    std::memcpy(cell, &value.m_date, sizeof(double));
    std::memcpy(static_cast<unsigned char *>(cell) + sizeof(double), &value.m_status,
                sizeof(int32_t));
}

double OleDateFromDateTime(const QDateTime &dateTime)
{
    // An invalid input gives the same value as midnight on 30 December 1899.
    if (!dateTime.isValid())
        return 0.0;
    const double days = double(dateTime.date().toJulianDay() - OLE_EPOCH_JULIAN_DAY);
    const double fraction = dateTime.time().msecsSinceStartOfDay() / MSECS_PER_DAY;
    // 28 December 1899, 18:00 has days -2 and fraction 0.75, which gives -2.75.
    return days >= 0 ? days + fraction : days - fraction;
}

QDateTime DateTimeFromOleDate(double date)
{
    if (!std::isfinite(date) || date < OLE_DATE_MIN || date >= OLE_DATE_MAX + 0.00001)
        return QDateTime();
    // The whole part counts days, the fraction is the time of day on both
    // sides of the epoch.
    double day = date >= 0 ? std::floor(date) : std::ceil(date);
    qint64 msecs = qint64(std::llround(std::fabs(date - day) * MSECS_PER_DAY));
    qint64 julian = OLE_EPOCH_JULIAN_DAY + qint64(day);
    // Rounding can fill the day: 1.999999999 gives 86400000 ms, which no QTime can hold, so it
    // becomes midnight of the next day.
    if (msecs >= qint64(MSECS_PER_DAY)) {
        msecs -= qint64(MSECS_PER_DAY);
        julian += 1;
    }
    return QDateTime(QDate::fromJulianDay(julian), QTime::fromMSecsSinceStartOfDay(int(msecs)),
                     Qt::UTC);
}

// -1.25 has whole part -1 and becomes -0.75, a quarter day after -1.
double OleDateToLinear(double date)
{
    if (date >= 0)
        return date;
    const double whole = std::ceil(date);
    return whole + (whole - date);
}

// Undoes OleDateToLinear: -0.75 has floor -1 and fraction 0.25, which gives -1.25.
double OleDateFromLinear(double linear)
{
    if (linear >= 0)
        return linear;
    const double whole = std::floor(linear);
    const double fraction = linear - whole;
    return fraction == 0.0 ? whole : whole - fraction;
}
