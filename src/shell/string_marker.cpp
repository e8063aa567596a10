/*
 * Replaces marker texts with their database string and passes other texts through.
 */
#include "shell/string_marker.h"

#include "platform/locale_text.h"
#include "platform/ui_strings.h"

bool ParseStringMarker(const QString &text, int *number)
{
    if (text.size() < 4 || !text.startsWith(QLatin1String("@STR"), Qt::CaseInsensitive))
        return false;
    // "@STR12" leaves "12" behind the four marker characters, giving 12.
    const int value = ParseLeadingInt(QStringView(text).mid(4));
    if (value == 0)
        return false;
    if (number)
        *number = value;
    return true;
}

QString ApplyStringMarker(const QString &text)
{
    int number = 0;
    return ParseStringMarker(text, &number) ? UiString(number) : text;
}
