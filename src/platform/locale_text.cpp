#include "platform/locale_text.h"

#include <QCollator>
#include <QLocale>
#include <QHash>
#include <QMutex>
#include <QSet>
#include <QStringList>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <climits>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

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
    // No form takes a letter other than an exponent's: "City 12" is no
    // number, without asking any locale.
    for (const QChar c : text) {
        if (c.isLetter() && c != u'e' && c != u'E')
            return reading;
    }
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

QString LocaleDateTimeText(const QDateTime &dateTime)
{
    if (!dateTime.isValid())
        return QString();
    return LocaleDateText(dateTime) + QLatin1Char(' ') + LocaleTimeText(dateTime);
}

namespace
{
// The date and time forms of one locale, and the words its dates may hold.
struct DateForms {
    QLocale locale;
    QStringList dates;
    QStringList times;
    QSet<QString> words; // month and day names, AM and PM, in lower case
};

// A format with its two-digit day and month fields made one-digit
// ("dd.MM.yy" to "d.M.yy"), so that "5.11.23" reads as people write it.
QString WithShortFields(const QString &format)
{
    QString out;
    for (qsizetype i = 0; i < format.size();) {
        const QChar c = format.at(i);
        if (c == u'\'') {
            const qsizetype close = format.indexOf(u'\'', i + 1);
            const qsizetype stop = close < 0 ? format.size() : close + 1;
            out += format.mid(i, stop - i);
            i = stop;
            continue;
        }
        qsizetype run = 1;
        while (i + run < format.size() && format.at(i + run) == c)
            ++run;
        out += (c == u'd' || c == u'M') && run == 2 ? QString(c) : QString(run, c);
        i += run;
    }
    return out;
}

// The long form without its day of the week: "MMMM d, yyyy", "d. MMMM yyyy".
QString WithoutWeekday(QString format)
{
    const qsizetype at = format.indexOf(QLatin1String("dddd"));
    if (at < 0)
        return format;
    qsizetype end = at + 4;
    while (end < format.size() && (format.at(end) == u',' || format.at(end) == u' '))
        ++end;
    format.remove(at, end - at);
    format = format.trimmed();
    while (format.endsWith(u','))
        format.chop(1);
    return format;
}

DateForms MakeDateForms(const QLocale &locale)
{
    DateForms forms;
    forms.locale = locale;
    if (locale.language() != QLocale::C) {
        const QString shortForm = locale.dateFormat(QLocale::ShortFormat);
        const QString longForm = locale.dateFormat(QLocale::LongFormat);
        const QString plainLong = WithoutWeekday(longForm);
        QString medium = plainLong;
        medium.replace(QLatin1String("MMMM"), QLatin1String("MMM"));
        // One-digit fields read two digits as well, so these come first: most
        // dates are read by the first form tried.
        forms.dates << WithShortFields(WithFullYear(shortForm)) << WithShortFields(shortForm)
                    << WithFullYear(shortForm) << shortForm << longForm << plainLong << medium;
        forms.times << locale.timeFormat(QLocale::ShortFormat)
                    << locale.timeFormat(QLocale::LongFormat);
    }
    forms.dates << QStringLiteral("yyyy-MM-dd") << QStringLiteral("yyyy/MM/dd")
                << QStringLiteral("d.M.yyyy");
    forms.times << QStringLiteral("H:mm") << QStringLiteral("H:mm:ss")
                << QStringLiteral("H:mm:ss.zzz");
    forms.dates.removeDuplicates();
    forms.times.removeDuplicates();
    for (int month = 1; month <= 12; ++month) {
        for (QLocale::FormatType type : {QLocale::LongFormat, QLocale::ShortFormat}) {
            forms.words << locale.monthName(month, type).toLower()
                        << locale.standaloneMonthName(month, type).toLower();
        }
    }
    for (int day = 1; day <= 7; ++day) {
        for (QLocale::FormatType type : {QLocale::LongFormat, QLocale::ShortFormat})
            forms.words << locale.dayName(day, type).toLower();
    }
    forms.words << locale.amText().toLower() << locale.pmText().toLower() << QStringLiteral("am")
                << QStringLiteral("pm") << QStringLiteral("t");
    // The words the forms themselves write ("um", the CJK year mark).
    const QDateTime sample(QDate(2023, 11, 5), QTime(14, 30), Qt::UTC);
    for (const QString &format : std::as_const(forms.dates))
        forms.words << locale.toString(sample.date(), format).toLower();
    for (const QString &format : std::as_const(forms.times))
        forms.words << locale.toString(sample.time(), format).toLower();
    // A text's words are its runs of letters ("Nov." as "nov", "年" and
    // "月" apart), and so are these.
    QSet<QString> runs;
    for (const QString &text : std::as_const(forms.words)) {
        QString run;
        for (QChar c : text) {
            if (c.isLetter()) {
                run += c;
            } else if (!run.isEmpty()) {
                runs << run;
                run.clear();
            }
        }
        if (!run.isEmpty())
            runs << run;
    }
    forms.words = runs;
    return forms;
}

const DateForms &FormsOf(const QLocale &locale)
{
    thread_local QHash<QString, std::shared_ptr<const DateForms>> cache;
    const QString key = locale.language() == QLocale::C ? QStringLiteral("C") : locale.name();
    auto it = cache.find(key);
    if (it == cache.end())
        it = cache.insert(key, std::make_shared<const DateForms>(MakeDateForms(locale)));
    return **it;
}

// Whether a text can be a date at all, without parsing it. Every word in
// it must be one of `words` (names of months and days, AM and PM, the
// words of the forms); a date without words is three groups of digits or
// more, the first two separated by the same character ("5.11.23",
// "11/5/2023 2:30", "2023-11-05"). "City 12", "1.234,5" and most numbers
// are no dates.
bool MayBeDateOf(QStringView text, const QSet<QString> &words)
{
    int groups = 0;
    bool inDigits = false;
    bool sawWord = false;
    QChar separators[2];
    QString word;
    auto wordIsKnown = [&] {
        const bool known = word.isEmpty() || words.contains(word);
        word.clear();
        return known;
    };
    for (const QChar c : text) {
        if (IsDigit(c)) {
            if (!inDigits)
                ++groups;
            inDigits = true;
            continue;
        }
        if (inDigits && groups <= 2)
            separators[groups - 1] = c;
        inDigits = false;
        if (c.isLetter()) {
            word += c.toLower();
            sawWord = true;
            continue;
        }
        if (!wordIsKnown())
            return false;
    }
    if (!wordIsKnown() || groups == 0)
        return false;
    return sawWord || (groups >= 3 && separators[0] == separators[1]);
}

// The forms a date is read in, in order: the user's (the C runtime's
// LC_TIME), American English and German; made again when the user's
// locale changes.
struct DateReaders {
    QByteArray localeName;
    std::vector<const DateForms *> forms;
    QSet<QString> words; // the words of all of them
};

const DateReaders &Readers()
{
    thread_local DateReaders readers;
    const char *name = std::setlocale(LC_TIME, nullptr);
    if (name == nullptr)
        name = "C";
    if (readers.forms.empty() || std::strcmp(name, readers.localeName.constData()) != 0) {
        const QLocale user = LocaleFor(LC_TIME);
        const QLocale english(QLocale::English, QLocale::UnitedStates);
        const QLocale german(QLocale::German, QLocale::Germany);
        readers.localeName = name;
        readers.forms.clear();
        readers.words.clear();
        for (const QLocale &locale : {user, english, german}) {
            const DateForms &forms = FormsOf(locale);
            if (std::find(readers.forms.begin(), readers.forms.end(), &forms) != readers.forms.end())
                continue;
            readers.forms.push_back(&forms);
            readers.words.unite(forms.words);
        }
    }
    return readers;
}

// Parses a date, optionally followed by a time, in one locale's forms. The
// date and the time are read apart, as a calendar day and a time of day:
// no zone is asked, so a time the local clock skips reads as well.
bool ParseDateTimeIn(const DateForms &forms, const QString &text, QDateTime *dateTime,
                     bool *hasTime)
{
    if (!MayBeDateOf(text, forms.words))
        return false;
    auto accept = [&](QDate date, QTime time, const QString &dateFormat, bool withTime) {
        // A two-digit year means 1930 to 2029.
        if (!dateFormat.contains(QLatin1String("yyyy")) && date.year() < 1930)
            date = date.addYears(100);
        if (dateTime)
            *dateTime = QDateTime(date, withTime ? time : QTime(0, 0), Qt::UTC);
        if (hasTime)
            *hasTime = withTime;
        return true;
    };
    for (const QString &dateFormat : forms.dates) {
        const QDate date = forms.locale.toDate(text, dateFormat);
        if (date.isValid())
            return accept(date, QTime(), dateFormat, false);
    }
    // A date, then a blank or "T", then a time.
    for (qsizetype at = 1; at + 1 < text.size(); ++at) {
        if (text.at(at) != u' ' && text.at(at) != u'T')
            continue;
        const QString datePart = text.left(at);
        const QString timePart = text.mid(at + 1);
        for (const QString &dateFormat : forms.dates) {
            const QDate date = forms.locale.toDate(datePart, dateFormat);
            if (!date.isValid())
                continue;
            for (const QString &timeFormat : forms.times) {
                const QTime time = forms.locale.toTime(timePart, timeFormat);
                if (time.isValid())
                    return accept(date, time, dateFormat, true);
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
        *dateTime = QDateTime(date, time, Qt::UTC);
    return true;
}
} // namespace

bool ParseLocaleDateTime(const QString &input, QDateTime *dateTime, bool *hasTime)
{
    if (hasTime)
        *hasTime = false;
    const QString text = input.simplified();
    return !text.isEmpty() && ParseDateTimeIn(*Readers().forms.front(), text, dateTime, hasTime);
}

QString StoredDateText(const QDateTime &dateTime)
{
    if (!dateTime.isValid())
        return QString();
    const QString format = dateTime.time().msec() != 0 ? QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")
                                                       : QStringLiteral("yyyy-MM-dd HH:mm:ss");
    return QLocale::c().toString(dateTime, format);
}

bool ReadDateText(const QString &input, QDateTime *dateTime, bool *hasTime)
{
    if (hasTime)
        *hasTime = false;
    const QString text = input.simplified();
    if (text.isEmpty())
        return false;
    if (ReadFixedDateTime(text, dateTime)) {
        if (hasTime)
            *hasTime = true;
        return true;
    }
    // The user's forms first, then those of the colleagues a table or a
    // condition file most often comes from.
    const DateReaders &readers = Readers();
    if (!MayBeDateOf(text, readers.words))
        return false;
    for (const DateForms *forms : readers.forms) {
        if (ParseDateTimeIn(*forms, text, dateTime, hasTime))
            return true;
    }
    return false;
}

bool DateTextReadsTwoWays(const QString &input)
{
    const QString text = input.simplified();
    if (ReadFixedDateTime(text, nullptr))
        return false;
    // The date part: up to a blank or a "T" before the time.
    qsizetype end = 0;
    while (end < text.size() && text.at(end) != u' ' && text.at(end) != u'T')
        ++end;
    const QStringView date = QStringView(text).left(end);
    // Three groups of digits joined by one separator, the year not first.
    int groups[3] = {0, 0, 0};
    int digits[3] = {0, 0, 0};
    int group = 0;
    QChar separator;
    for (const QChar c : date) {
        if (IsDigit(c)) {
            if (++digits[group] > 4)
                return false;
            groups[group] = groups[group] * 10 + (c.unicode() - '0');
            continue;
        }
        if (digits[group] == 0 || group == 2 || (group == 1 && c != separator))
            return false;
        separator = c;
        ++group;
    }
    if (group != 2 || digits[2] == 0 || digits[0] > 2 || digits[1] > 2)
        return false;
    const int first = groups[0], second = groups[1];
    if (first < 1 || first > 12 || second < 1 || second > 12 || first == second)
        return false;
    return ReadDateText(text, nullptr);
}
