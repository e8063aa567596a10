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
#include <memory>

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

namespace
{
// A case-insensitive collator kept for one locale at a time. Comparisons run
// on the UI thread and the object list's worker, hence the lock.
class CCollatorSlot
{
public:
    int Compare(const QString &name, const QLocale &locale, const QString &a, const QString &b)
    {
        QMutexLocker lock(&m_mutex);
        if (!m_collator || m_name != name) {
            m_collator = std::make_unique<QCollator>(locale);
            m_collator->setCaseSensitivity(Qt::CaseInsensitive);
            m_collator->setIgnorePunctuation(false);
            m_name = name;
        }
        return m_collator->compare(a, b);
    }

private:
    QMutex m_mutex;
    QString m_name;
    std::unique_ptr<QCollator> m_collator;
};

int Sign(int value)
{
    return value < 0 ? -1 : (value > 0 ? 1 : 0);
}
} // namespace

int CollateNoCase(const QString &a, const QString &b)
{
    const QString name = CrtLocaleName(LC_COLLATE);
    if (IsCLocale(name))
        return Sign(a.compare(b, Qt::CaseInsensitive));
    static CCollatorSlot slot;
    return Sign(slot.Compare(name, LocaleFor(LC_COLLATE), a, b));
}

int CollateNames(const QString &a, const QString &b)
{
    const QLocale locale;
    if (locale.language() == QLocale::C)
        return Sign(a.compare(b, Qt::CaseInsensitive));
    static CCollatorSlot slot;
    return Sign(slot.Compare(locale.name(), locale, a, b));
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

namespace
{
// Parses a date, optionally followed by a time, in the given locale's short
// and long forms, then the extra time forms and the ISO forms.
bool ParseDateTimeIn(const QLocale &locale, const QString &input, const QStringList &extraTimes,
                     QDateTime *dateTime, bool *hasTime)
{
    const QString text = input.simplified();
    if (hasTime)
        *hasTime = false;
    if (text.isEmpty())
        return false;
    QStringList dateFormats;
    QStringList timeFormats;
    if (locale.language() != QLocale::C) {
        dateFormats << WithFullYear(locale.dateFormat(QLocale::ShortFormat))
                    << locale.dateFormat(QLocale::ShortFormat)
                    << locale.dateFormat(QLocale::LongFormat);
        timeFormats << locale.timeFormat(QLocale::ShortFormat)
                    << locale.timeFormat(QLocale::LongFormat);
    }
    timeFormats << extraTimes;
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

// Two digits of a text at `at`, or -1.
int TwoDigits(QStringView text, int at)
{
    const QChar a = text.at(at), b = text.at(at + 1);
    if (!IsDigit(a) || !IsDigit(b))
        return -1;
    return (a.unicode() - '0') * 10 + (b.unicode() - '0');
}

// The stored form exactly: "yyyy-MM-dd HH:mm:ss", optionally ".zzz". Read by
// hand: a project's dates are read once each at every opening.
bool ReadFixedDateTime(QStringView text, QDateTime *dateTime)
{
    if (text.size() != 19 && text.size() != 23)
        return false;
    if (text.at(4) != u'-' || text.at(7) != u'-' || text.at(10) != u' ' || text.at(13) != u':' ||
        text.at(16) != u':')
        return false;
    const int century = TwoDigits(text, 0), year = TwoDigits(text, 2);
    const int month = TwoDigits(text, 5), day = TwoDigits(text, 8);
    const int hour = TwoDigits(text, 11), minute = TwoDigits(text, 14);
    const int second = TwoDigits(text, 17);
    int msec = 0;
    if (text.size() == 23) {
        const int tens = TwoDigits(text, 20);
        if (text.at(19) != u'.' || tens < 0 || !IsDigit(text.at(22)))
            return false;
        msec = tens * 10 + (text.at(22).unicode() - '0');
    }
    if (century < 0 || year < 0 || month < 0 || day < 0 || hour < 0 || minute < 0 || second < 0)
        return false;
    const QDate date(century * 100 + year, month, day);
    const QTime time(hour, minute, second, msec);
    if (!date.isValid() || !time.isValid())
        return false;
    if (dateTime)
        *dateTime = QDateTime(date, time);
    return true;
}
} // namespace

bool ParseLocaleDateTime(const QString &input, QDateTime *dateTime, bool *hasTime)
{
    return ParseDateTimeIn(LocaleFor(LC_TIME), input, {}, dateTime, hasTime);
}

QString StoredDateText(const QDateTime &dateTime)
{
    if (!dateTime.isValid())
        return QString();
    const QString format = dateTime.time().msec() != 0 ? QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")
                                                       : QStringLiteral("yyyy-MM-dd HH:mm:ss");
    return QLocale::c().toString(dateTime, format);
}

bool ReadStoredDateTime(const QString &input, QDateTime *dateTime)
{
    const QString text = input.trimmed();
    if (text.isEmpty())
        return false;
    if (ReadFixedDateTime(text, dateTime))
        return true;
    // Older versions wrote the date as shown under the locale of the day.
    if (ParseLocaleDateTime(text, dateTime))
        return true;
    const QStringList englishTimes{QStringLiteral("h:mm AP"), QStringLiteral("h:mm:ss AP")};
    return ParseDateTimeIn(QLocale(QLocale::English, QLocale::UnitedStates), text, englishTimes,
                           dateTime, nullptr) ||
           ParseDateTimeIn(QLocale(QLocale::German, QLocale::Germany), text, {}, dateTime,
                           nullptr);
}
