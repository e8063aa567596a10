#pragma once

#include <QtGlobal>

// The local wall clock as OLE dates (see ole_date.h), with the zone's offset
// looked up once for every second of UTC asked for in a row instead of on
// every call: each lookup may have the C library read the zone file again,
// and rows made in a loop all ask for the same second.

// A moment (milliseconds since 1970 UTC) on the local wall clock: the same
// value as OleDateFromDateTime(QDateTime::fromMSecsSinceEpoch(msecs,
// Qt::LocalTime)).
double OleDateFromUtc(qint64 msecsSinceEpoch);

// The present moment: OleDateFromUtc of the current time.
double OleDateNow();
