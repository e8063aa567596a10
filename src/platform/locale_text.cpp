#include "platform/locale_text.h"

#include <QCollator>
#include <QLocale>
#include <QMutex>
#include <QStringList>

#include <cerrno>
#include <cmath>
#include <climits>
#include <clocale>
#include <cstdio>
#include <cstdlib>

namespace
{

bool IsBlank(QChar c)
{
    return c.isSpace();
}

bool IsDigit(QChar c)
{
    return c.unicode() >= '0' && c.unicode() <= '9';
}

// The name of the C runtime's locale for a category, as QLocale understands it.
QString CrtLocaleName(int category)
{
    const char *name = std::setlocale(category, nullptr);
    return QString::fromLatin1(name ? name : "C");
}

bool IsCLocale(const QString &name)
{
    return name == QLatin1String("C") || name == QLatin1String("POSIX") ||
           name.startsWith(QLatin1String("C."));
}

QLocale LocaleFor(int category)
{
    // Formatting a column of dates asks for the locale once per cell.
    thread_local QString cachedName;
    thread_local QLocale cached = QLocale::c();
    const QString name = CrtLocaleName(category);
    if (name != cachedName) {
        const QString base = name.section(QLatin1Char('.'), 0, 0).section(QLatin1Char('@'), 0, 0);
        cached = IsCLocale(name) ? QLocale::c() : QLocale(base);
        cachedName = name;
    }
    return cached;
}

QString FormatWith(const char *format, double value)
{
    char small[64];
    int length = std::snprintf(small, sizeof small, format, value);
    if (length < 0)
        return QString();
    if (length < int(sizeof small))
        return QString::fromLocal8Bit(small, length);
    QByteArray large(length + 1, '\0');
    std::snprintf(large.data(), size_t(large.size()), format, value);
    return QString::fromLocal8Bit(large.constData(), length);
}

// Four-digit years, so that a date written as text reads back as the same date.
QString WithFullYear(QString format)
{
    if (!format.contains(QLatin1String("yyyy")))
        format.replace(QLatin1String("yy"), QLatin1String("yyyy"));
    return format;
}

} // namespace

int ParseLeadingInt(QStringView text)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && IsBlank(text.at(i)))
        ++i;
    bool negative = false;
    if (i < n && (text.at(i) == QLatin1Char('+') || text.at(i) == QLatin1Char('-'))) {
        negative = text.at(i) == QLatin1Char('-');
        ++i;
    }
    qint64 value = 0;
    for (; i < n && IsDigit(text.at(i)); ++i) {
        value = value * 10 + (text.at(i).unicode() - '0');
        if (value > qint64(INT_MAX) + 1)
            value = qint64(INT_MAX) + 1; // saturate, keep reading the digits
    }
    if (negative)
        value = -value;
    return int(qBound(qint64(INT_MIN), value, qint64(INT_MAX)));
}

double ParseLeadingDouble(const QString &text)
{
    const char *point = std::localeconv()->decimal_point;
    const QString decimalPoint = QString::fromLocal8Bit(point && *point ? point : ".");
    int i = 0;
    const int n = text.size();
    while (i < n && IsBlank(text.at(i)))
        ++i;
    const int start = i;
    if (i < n && (text.at(i) == QLatin1Char('+') || text.at(i) == QLatin1Char('-')))
        ++i;
    int digits = 0;
    while (i < n && IsDigit(text.at(i)))
        ++i, ++digits;
    if (QStringView(text).mid(i).startsWith(decimalPoint)) {
        int j = i + int(decimalPoint.size());
        int fraction = 0;
        while (j < n && IsDigit(text.at(j)))
            ++j, ++fraction;
        if (digits + fraction > 0) {
            digits += fraction;
            i = j;
        }
    }
    if (digits == 0)
        return 0.0;
    if (i < n && (text.at(i) == QLatin1Char('e') || text.at(i) == QLatin1Char('E'))) {
        int j = i + 1;
        if (j < n && (text.at(j) == QLatin1Char('+') || text.at(j) == QLatin1Char('-')))
            ++j;
        if (j < n && IsDigit(text.at(j))) {
            while (j < n && IsDigit(text.at(j)))
                ++j;
            i = j;
        }
    }
    // Only the checked number reaches strtod, which applies the locale's decimal point.
    const QByteArray number = text.mid(start, i - start).toLocal8Bit();
    return std::strtod(number.constData(), nullptr);
}

namespace
{
// Tries the forms a user's number may be written in, in order; with `all`
// every form is tried to tell a text that reads two ways.
UserNumberReading ReadNumber(const QString &input, bool all)
{
    UserNumberReading reading;
    const QString text = input.trimmed();
    if (text.isEmpty())
        return reading;
    QLocale runtime = LocaleFor(LC_NUMERIC);
    // Nobody groups digits in the C locale: "1,5" is no number there.
    if (runtime.language() == QLocale::C)
        runtime.setNumberOptions(QLocale::RejectGroupSeparator);
    // The interface's locale where it differs from the C runtime's.
    const QLocale ui;
    const bool uiDiffers = ui.language() != QLocale::C && ui.name() != runtime.name();
    QLocale plain = QLocale::c();
    plain.setNumberOptions(QLocale::RejectGroupSeparator);
    const QLocale *forms[] = {&runtime, uiDiffers ? &ui : nullptr, &plain};
    for (int form = 0; form < 3; ++form) {
        if (!forms[form] || (reading.ok && !all))
            continue;
        bool ok = false;
        const double number = forms[form]->toDouble(text, &ok);
        if (!ok || !std::isfinite(number))
            continue;
        if (!reading.ok) {
            reading.ok = true;
            reading.value = number;
            reading.form = form;
        } else if (number != reading.value) {
            reading.ambiguous = true;
        }
    }
    return reading;
}
} // namespace

bool ParseUserNumber(const QString &input, double *value)
{
    const UserNumberReading reading = ReadNumber(input, false);
    if (reading.ok && value)
        *value = reading.value;
    return reading.ok;
}

UserNumberReading ReadUserNumber(const QString &text)
{
    return ReadNumber(text, true);
}

QString FormatUserNumber(double value)
{
    QLocale locale = LocaleFor(LC_NUMERIC);
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale.toString(value, 'g', QLocale::FloatingPointShortest);
}

QString StoredNumberText(double value)
{
    if (!std::isfinite(value))
        return QStringLiteral("0");
    QLocale plain = QLocale::c();
    plain.setNumberOptions(QLocale::OmitGroupSeparator);
    return plain.toString(value, 'g', QLocale::FloatingPointShortest);
}

double ReadStoredNumber(const QString &input)
{
    const QString text = input.trimmed();
    QLocale plain = QLocale::c();
    plain.setNumberOptions(QLocale::RejectGroupSeparator);
    bool ok = false;
    double value = plain.toDouble(text, &ok);
    if (ok && std::isfinite(value))
        return value;
    if (text.count(QLatin1Char(',')) == 1 && !text.contains(QLatin1Char('.'))) {
        QString point = text;
        point.replace(QLatin1Char(','), QLatin1Char('.'));
        value = plain.toDouble(point, &ok);
        if (ok && std::isfinite(value))
            return value;
    }
    // The leading number in the plain form, whatever the current locale.
    qsizetype end = 0;
    while (end < text.size() && (text.at(end).isDigit() || QStringLiteral("+-.eE").contains(text.at(end))))
        ++end;
    for (; end > 0; --end) {
        value = plain.toDouble(text.left(end), &ok);
        if (ok && std::isfinite(value))
            return value;
    }
    return 0.0;
}

QString FormatIntText(int value)
{
    return QString::number(value);
}

QString FormatDoubleFixed(double value)
{
    return FormatWith("%f", value);
}

QString FormatDoubleShort(double value)
{
    return FormatWith("%g", value);
}

int CollateNoCase(const QString &a, const QString &b)
{
    const QString name = CrtLocaleName(LC_COLLATE);
    int result;
    if (IsCLocale(name)) {
        result = a.compare(b, Qt::CaseInsensitive);
    } else {
        // One collator per locale; comparisons run on the UI thread and the
        // object list's worker, hence the lock.
        static QMutex mutex;
        static QString collatorName;
        static QCollator *collator = nullptr;
        QMutexLocker lock(&mutex);
        if (collator == nullptr || collatorName != name) {
            delete collator;
            collator = new QCollator(LocaleFor(LC_COLLATE));
            collator->setCaseSensitivity(Qt::CaseInsensitive);
            collator->setIgnorePunctuation(false);
            collatorName = name;
        }
        result = collator->compare(a, b);
    }
    return result < 0 ? -1 : (result > 0 ? 1 : 0);
}

QString LocaleDateText(const QDateTime &dateTime)
{
    if (!dateTime.isValid())
        return QString();
    const QLocale locale = LocaleFor(LC_TIME);
    if (locale.language() == QLocale::C)
        return dateTime.date().toString(QStringLiteral("yyyy-MM-dd"));
    return locale.toString(dateTime.date(), WithFullYear(locale.dateFormat(QLocale::ShortFormat)));
}

QString LocaleTimeText(const QDateTime &dateTime)
{
    if (!dateTime.isValid())
        return QString();
    const QLocale locale = LocaleFor(LC_TIME);
    if (locale.language() == QLocale::C)
        return dateTime.time().toString(QStringLiteral("HH:mm"));
    return locale.toString(dateTime.time(), locale.timeFormat(QLocale::ShortFormat));
}

bool ParseLocaleDateTime(const QString &input, QDateTime *dateTime, bool *hasTime)
{
    const QString text = input.simplified();
    if (hasTime)
        *hasTime = false;
    if (text.isEmpty())
        return false;
    const QLocale locale = LocaleFor(LC_TIME);
    QStringList dateFormats;
    QStringList timeFormats;
    if (locale.language() != QLocale::C) {
        dateFormats << WithFullYear(locale.dateFormat(QLocale::ShortFormat))
                    << locale.dateFormat(QLocale::ShortFormat)
                    << locale.dateFormat(QLocale::LongFormat);
        timeFormats << locale.timeFormat(QLocale::ShortFormat)
                    << locale.timeFormat(QLocale::LongFormat);
    }
    dateFormats << QStringLiteral("yyyy-MM-dd") << QStringLiteral("yyyy/MM/dd")
                << QStringLiteral("d.M.yyyy");
    timeFormats << QStringLiteral("H:mm") << QStringLiteral("H:mm:ss")
                << QStringLiteral("H:mm:ss.zzz");
    dateFormats.removeDuplicates();
    timeFormats.removeDuplicates();

    auto accept = [&](QDate date, QTime time, const QString &dateFormat, bool withTime) {
        // A two-digit year means 1930 to 2029.
        if (!dateFormat.contains(QLatin1String("yyyy")) && date.year() < 1930)
            date = date.addYears(100);
        if (dateTime)
            *dateTime = QDateTime(date, withTime ? time : QTime(0, 0));
        if (hasTime)
            *hasTime = withTime;
        return true;
    };
    for (const QString &dateFormat : dateFormats) {
        const QDate date = locale.toDate(text, dateFormat);
        if (date.isValid())
            return accept(date, QTime(), dateFormat, false);
    }
    for (const QString &dateFormat : dateFormats) {
        for (const QString &timeFormat : timeFormats) {
            for (const QString &separator : {QStringLiteral(" "), QStringLiteral("T")}) {
                const QDateTime both = locale.toDateTime(text, dateFormat + separator + timeFormat);
                if (both.isValid())
                    return accept(both.date(), both.time(), dateFormat, true);
            }
        }
    }
    return false;
}
