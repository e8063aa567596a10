#include "data/pane_records.h"

#include <QDateTime>

CodingRow::CodingRow()
{
    date.m_date = OleDateFromDateTime(QDateTime::currentDateTime());
    date.m_status = OLE_DATE_VALID;
}
