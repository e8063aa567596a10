#include "platform/ui_strings.h"

namespace {
UiStringProvider &Provider()
{
    static UiStringProvider provider;
    return provider;
}
} // namespace

void SetUiStringProvider(UiStringProvider provider)
{
    Provider() = std::move(provider);
}

QString UiString(int id)
{
    const UiStringProvider &provider = Provider();
    return provider ? provider(id) : QString();
}

// The one formatter of the string database's texts. A text uses one kind of
// placeholder: printf-style ones take the arguments in order; numbered ones
// (%1 to %99, as Qt writes them) take the argument of their number, in any
// order and as often as they stand. A '%' followed by 1-9 is always numbered,
// so a printf width cannot start with those digits (no text has one).
QString UiFormat(const QString &format, const QStringList &args)
{
    QString out;
    out.reserve(format.size() + 32);
    int next = 0;
    const int n = format.size();
    for (int i = 0; i < n; ++i) {
        const QChar c = format.at(i);
        if (c != QLatin1Char('%')) {
            out.append(c);
            continue;
        }
        if (i + 1 < n && format.at(i + 1) == QLatin1Char('%')) {
            out.append(QLatin1Char('%'));
            ++i;
            continue;
        }
        // A numbered placeholder: %1 to %99 names its argument, whatever
        // follows it ("%1 could" is the first argument and " could").
        if (i + 1 < n && format.at(i + 1) >= QLatin1Char('1') && format.at(i + 1) <= QLatin1Char('9')) {
            int number = format.at(i + 1).digitValue();
            int j = i + 2;
            if (j < n && format.at(j).isDigit() && format.at(j).unicode() < 128) {
                number = number * 10 + format.at(j).digitValue();
                ++j;
            }
            if (number <= args.size())
                out.append(args.at(number - 1));
            i = j - 1;
            continue;
        }
        // Skip flags, width, precision and length modifiers up to the conversion.
        int j = i + 1;
        while (j < n && QStringLiteral("-+ #0123456789.lhI").contains(format.at(j)))
            ++j;
        if (j < n && QStringLiteral("sdiuxXfgeEcSp").contains(format.at(j))) {
            if (next < args.size())
                out.append(args.at(next));
            ++next;
            i = j;
        } else {
            out.append(c); // not a placeholder: keep the text as it stands
        }
    }
    return out;
}
