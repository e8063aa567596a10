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
