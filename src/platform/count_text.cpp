/*
 * Turns counts, computed figures and sizes into interface text, with the default QLocale setting
 * the digits of the first two.
 */
#include "platform/count_text.h"

#include "platform/ui_strings.h"

#include <QLocale>

QString CountText(qint64 count)
{
    // The default locale is the interface's (set at start-up); the plain C
    // locale groups nothing.
    return QLocale().toString(count);
}

QString FigureText(double value)
{
    QLocale locale;
    // Changes this local copy only; counts keep their grouping.
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale.toString(value, 'g', QLocale::FloatingPointShortest);
}

QString MegabytesText(qint64 bytes)
{
    constexpr qint64 MB = qint64(1) << 20;
    // Adding MB - 1 rounds up: 1048577 bytes give 2, and 0 gives 1 through qMax.
    return QString::number(qMax<qint64>(1, (bytes + MB - 1) / MB));
}

int CountedStringId(qint64 count, int singularId, int pluralId)
{
    // Zero takes the plural.
    return count == 1 ? singularId : pluralId;
}

QString CountedText(qint64 count, int singularId, int pluralId)
{
    return UiFormat(UiString(CountedStringId(count, singularId, pluralId)), {CountText(count)});
}
