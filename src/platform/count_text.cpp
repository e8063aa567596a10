#include "platform/count_text.h"

#include "platform/ui_strings.h"

#include <QLocale>

QString CountText(qint64 count)
{
    // The default locale is the interface's (set at start-up); the plain C
    // locale groups nothing.
    return QLocale().toString(count);
}

QString CountedText(qint64 count, int singularId, int pluralId)
{
    return UiFormat(UiString(count == 1 ? singularId : pluralId), {CountText(count)});
}
