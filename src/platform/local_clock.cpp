#include "platform/local_clock.h"

#include "platform/ole_date.h"

#include <QByteArray>
#include <QDateTime>

#include <climits>
#include <cstdlib>

double OleDateFromUtc(qint64 msecsSinceEpoch)
{
    // Zones change their offset at whole seconds of UTC, so one lookup holds
    // for the whole second. The zone setting is part of the key: a program
    // that changes TZ sees the new zone at once.
    static thread_local qint64 cachedSecond = LLONG_MIN;
    static thread_local qint64 offsetMsecs = 0;
    static thread_local QByteArray cachedZone;
    constexpr qint64 SECOND = 1000;
    const qint64 second = msecsSinceEpoch >= 0 ? msecsSinceEpoch / SECOND
                                               : -((-msecsSinceEpoch + SECOND - 1) / SECOND);
    const char *zone = std::getenv("TZ");
    const bool sameZone = zone ? !cachedZone.isNull() && cachedZone == zone : cachedZone.isNull();
    if (second != cachedSecond || !sameZone) {
        const QDateTime local = QDateTime::fromMSecsSinceEpoch(second * SECOND, Qt::LocalTime);
        if (!local.isValid())
            return OleDateFromDateTime(
                QDateTime::fromMSecsSinceEpoch(msecsSinceEpoch, Qt::LocalTime));
        offsetMsecs = qint64(local.offsetFromUtc()) * SECOND;
        cachedSecond = second;
        cachedZone = zone ? QByteArray(zone) : QByteArray();
    }
    // The wall clock's date and time read as if they were UTC: no zone
    // lookup, the same fields.
    return OleDateFromDateTime(
        QDateTime::fromMSecsSinceEpoch(msecsSinceEpoch + offsetMsecs, Qt::UTC));
}

double OleDateNow()
{
    return OleDateFromUtc(QDateTime::currentMSecsSinceEpoch());
}
