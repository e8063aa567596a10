/*
 * Holds project settings as shared globals and converts number lists to bar-terminated text and
 * back; writer and parser must keep the same separator.
 */
#include "data/project_settings.h"

#include "platform/locale_text.h"

int g_charSet = 0;
QList<int> g_colorCodingsFilter;
QList<int> g_colorCodingsOffered;
QList<int> g_colorCodesFilter;
QList<int> g_colorTextFilter;
QList<int> g_toolbarCodeIds;

QString FormatSettingsList(const QList<int> &values)
{
    QString text;
    // A size hint only; the text grows if numbers run longer.
    text.reserve(values.size() * 8);
    for (int value : values) {
        text += QString::number(value);
        text += QLatin1Char('|');
    }
    return text;
}


QList<int> ParseSettingsList(const QString &text)
{
    QList<int> values;
    qsizetype start = 0;
    for (qsizetype bar = text.indexOf(QLatin1Char('|')); bar >= 0;
         bar = text.indexOf(QLatin1Char('|'), start)) {
        values.append(ParseLeadingInt(text.mid(start, bar - start)));
        // Stepping past the bar keeps empty entries: "12||7|" yields 12, 0, 7.
        start = bar + 1;
    }
    return values;
}
