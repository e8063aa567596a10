/*
 * Checks the conversions between text, numbers, dates and fixed-size cells, many of which follow
 * the C locale or the time zone of the process. Values are mostly taken there and back, or
 * compared with a slower full conversion. The locale and TZ are shared by the whole process, so
 * tests that change them set them back as their last step; a new test that changes them has to do
 * the same, or those after it read numbers and dates differently.
 */
#include <gtest/gtest.h>

#include <QDateTime>

#include <climits>
#include <clocale>
#include <cstring>
#include <ctime>
#include <limits>
#include <utility>

#include "platform/cell_text.h"
#include "platform/locale_text.h"
#include "platform/local_clock.h"
#include "platform/ole_date.h"

TEST(LocaleText, LeadingIntegerStopsAtFirstOtherCharacter)
{
    // Leading blanks are skipped and a sign must touch its digits, so "- 5" gives 0. Values
    // outside the range of int stop at its limits instead of wrapping round.
    const struct {
        const char *text;
        int value;
    } cases[] = {
        {"42abc", 42},
        {"  -7", -7},
        {"+3 apples", 3},
        {"abc", 0},
        {"", 0},
        {"- 5", 0},
        {"12.9", 12},
        {"99999999999", INT_MAX},
        {"-99999999999", INT_MIN},
        {"\t 8", 8},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ParseLeadingInt(QString::fromUtf8(c.text)), c.value) << c.text;
}

TEST(LocaleText, LeadingDoubleAcceptsOnlyPlainNumbers)
{
    // The longest valid beginning counts: "1e" has an exponent without digits and gives 1, and
    // "0x10" gives the 0 before the x.
    const struct {
        const char *text;
        double value;
    } cases[] = {
        {"3.5kg", 3.5},
        {" -2e3x", -2000.0},
        {".5", 0.5},
        {"1e", 1.0},
        {"7.", 7.0},
        {"abc", 0.0},
        // Words and hexadecimal forms that strtod would take are not numbers here.
        {"inf", 0.0},
        {"nancy", 0.0},
        {"0x10", 0.0},
        {"-", 0.0},
        {".", 0.0},
    };
    for (const auto &c : cases)
        EXPECT_DOUBLE_EQ(ParseLeadingDouble(QString::fromUtf8(c.text)), c.value) << c.text;
}

TEST(LocaleText, FormatsLikePrintf)
{
    EXPECT_EQ(FormatIntText(-12), "-12");
    EXPECT_EQ(FormatDoubleFixed(1.5), "1.500000");
    EXPECT_EQ(FormatDoubleShort(0.1), "0.1");
    EXPECT_EQ(FormatDoubleShort(1e20), "1e+20");
    // 1e300 has 301 digits before the point; with the point and six decimals that makes 308
    // characters.
    EXPECT_EQ(FormatDoubleFixed(1e300).size(), 308); // no fixed buffer to overrun
}

TEST(LocaleText, CollationIgnoresCase)
{
    EXPECT_LT(CollateNoCase("A", "b"), 0);
    EXPECT_GT(CollateNoCase("b", "A"), 0);
    // This is the check that shows case being ignored: "A" comes before "b" in plain byte order as
    // well.
    EXPECT_EQ(CollateNoCase("abc", "ABC"), 0);
}

TEST(LocaleText, DateTextReadsBackAsTheSameMinute)
{
    // The 45 seconds are lost on the way, since the time text ends at the minute; the expected
    // value below is therefore 10:30:00.
    const QDateTime when(QDate(2026, 12, 14), QTime(10, 30, 45));
    const QString text = LocaleDateText(when) + " " + LocaleTimeText(when);
    QDateTime parsed;
    bool hasTime = false;
    ASSERT_TRUE(ParseLocaleDateTime(text, &parsed, &hasTime)) << text.toStdString();
    EXPECT_TRUE(hasTime);
    // The parsed wall-clock time comes back marked as UTC. QDateTime compares moments, so an
    // expected value in local time would differ wherever the zone is not at UTC.
    EXPECT_EQ(parsed, QDateTime(QDate(2026, 12, 14), QTime(10, 30), Qt::UTC));

    ASSERT_TRUE(ParseLocaleDateTime("2026-01-02", &parsed, &hasTime));
    EXPECT_FALSE(hasTime);
    EXPECT_EQ(parsed.date(), QDate(2026, 1, 2));
    // The last argument may be left out when the caller does not need to know whether a time was
    // given.
    EXPECT_FALSE(ParseLocaleDateTime("not a date", &parsed));
    EXPECT_FALSE(ParseLocaleDateTime("", &parsed));
}

TEST(OleDate, ConvertsBothSidesOfTheEpoch)
{
    // The whole part counts days from 30 December 1899, and the fraction is the time of day, added
    // forwards even when the number is negative: -1.25 is one day back, 29 December, and then a
    // quarter of a day on, 06:00.
    const struct {
        QDateTime when;
        double ole;
    } cases[] = {
        {QDateTime(QDate(1899, 12, 30), QTime(0, 0), Qt::UTC), 0.0},
        {QDateTime(QDate(1900, 1, 1), QTime(12, 0), Qt::UTC), 2.5},
        {QDateTime(QDate(1899, 12, 29), QTime(6, 0), Qt::UTC), -1.25}, // time stays a positive fraction
        {QDateTime(QDate(1899, 12, 30), QTime(18, 0), Qt::UTC), 0.75},
        {QDateTime(QDate(2000, 1, 1), QTime(0, 0), Qt::UTC), 36526.0},
    };
    for (const auto &c : cases) {
        EXPECT_DOUBLE_EQ(OleDateFromDateTime(c.when), c.ole) << c.ole;
        EXPECT_EQ(DateTimeFromOleDate(c.ole), c.when) << c.ole;
    }
    // A day number far outside the calendar and a value that is no number both give an invalid
    // QDateTime, which callers can test for.
    EXPECT_FALSE(DateTimeFromOleDate(1e12).isValid());
    EXPECT_FALSE(DateTimeFromOleDate(std::numeric_limits<double>::quiet_NaN()).isValid());
}

TEST(OleDate, LinearValueOrdersDatesBeforeTheEpoch)
{
    // 29 Dec 1899 06:00 (-1.25) comes before 29 Dec 1899 18:00 (-1.75).
    EXPECT_LT(OleDateToLinear(-1.25), OleDateToLinear(-1.75));
    // As plain numbers -1.75 is smaller than -1.25 although it is the later moment, so stored
    // values from before the epoch must go through OleDateToLinear before they are compared.
    EXPECT_LT(OleDateToLinear(-1.75), OleDateToLinear(0.0));
    // The way back must restore the stored form exactly, also for -2.0, a whole day without a
    // fraction.
    for (double ole : {-1.25, -1.75, -2.0, 0.5, 36526.25})
        EXPECT_DOUBLE_EQ(OleDateFromLinear(OleDateToLinear(ole)), ole);
}

// The local wall clock of a moment, with the zone looked up once a second,
// matches the full conversion exactly: on both sides of the zone's changes of
// offset (also before 1970), before 1899, in zones with odd offsets, and
// right after TZ changes within the same second.
TEST(OleDate, MomentMatchesTheFullConversionInEveryZone)
{
    const QByteArray saved = qgetenv("TZ");
    // An unset TZ and an empty one mean different things, and qgetenv returns empty bytes for
    // both, so this is kept apart for the restoring below.
    const bool hadZone = qEnvironmentVariableIsSet("TZ");
    const auto utc = [](int y, int m, int d, int h) {
        return QDateTime(QDate(y, m, d), QTime(h, 0), Qt::UTC).toMSecsSinceEpoch();
    };
    // Moments at which Berlin changes its offset. The last millisecond before a change and the
    // first one of it must get different offsets, while autumn + 999 still lies in the second of
    // the change.
    const qint64 spring = utc(2026, 3, 29, 1), autumn = utc(2026, 10, 25, 1);
    const qint64 postwar = utc(1949, 10, 2, 1);
    const qint64 last = 1781000000123LL;
    // The same moment stands first and last, so a new zone begins with the very second the zone
    // before it ended with; an offset kept for that second would show. -1 and -1001 need rounding
    // down to their second, not towards zero. -2209075200001 is the last millisecond of 30
    // December 1899 in UTC.
    const qint64 moments[] = {last,       spring - 1,   spring,           spring + 1,
                              autumn - 1, autumn + 999, postwar - 1,      postwar,
                              -1,         -1001,        -2209075200001LL, last};
    for (const char *zone : {"UTC", "Europe/Berlin", "America/St_Johns", "Asia/Kathmandu",
                             "Australia/Lord_Howe", "Europe/Berlin"}) {
        qputenv("TZ", zone);
        // Makes the C library take up the new TZ; setting the variable alone need not do that.
        tzset();
        for (qint64 msecs : moments)
            EXPECT_DOUBLE_EQ(
                OleDateFromUtc(msecs),
                OleDateFromDateTime(QDateTime::fromMSecsSinceEpoch(msecs, Qt::LocalTime)))
                << zone << " " << msecs;
    }
    for (const char *zone : {"Asia/Kathmandu", "America/St_Johns"}) {
        qputenv("TZ", zone);
        tzset();
        // The clock runs on between the calls, so the present moment can be checked only as lying
        // between two full conversions.
        const double before = OleDateFromDateTime(QDateTime::currentDateTime());
        const double now = OleDateNow();
        const double after = OleDateFromDateTime(QDateTime::currentDateTime());
        EXPECT_LE(before, now) << zone;
        EXPECT_LE(now, after) << zone;
    }
    if (hadZone)
        qputenv("TZ", saved);
    else
        qunsetenv("TZ");
    tzset();
}

TEST(OleDate, CellIsTwelveUnalignedBytes)
{
    // One spare byte on either side of the cell, both zero, to catch a write outside it. The cell
    // itself starts at row + 1.
    unsigned char row[1 + OLE_DATE_CELL_SIZE + 1] = {};
    WriteOleDateCell(row + 1, OleDateTime{-1.25, OLE_DATE_NULL});
    const OleDateTime back = ReadOleDateCell(row + 1);
    // The date is kept although the status says null: the two fields are stored independently.
    EXPECT_DOUBLE_EQ(back.m_date, -1.25);
    EXPECT_EQ(back.m_status, OLE_DATE_NULL);
    EXPECT_EQ(row[0], 0);
    EXPECT_EQ(row[sizeof row - 1], 0);
}

TEST(CellText, TruncatesAndTerminates)
{
    // The cell holds 64 UTF-16 units, 128 bytes from index 1 on, and two guard bytes follow it.
    unsigned char cell[1 + 2 * 64 + 2];
    // Filled with a value other than zero, so that a missing terminator is not hidden by memory
    // that happened to be zero.
    std::memset(cell, 0xAB, sizeof cell);
    WriteCellText(cell + 1, 64, QString(70, QLatin1Char('x')));
    // One unit of the 64 belongs to the terminator, so 63 of the 70 characters remain.
    EXPECT_EQ(ReadCellText(cell + 1, 64), QString(63, QLatin1Char('x')));
    EXPECT_EQ(cell[sizeof cell - 1], 0xAB); // nothing written past the cell

    // A surrogate pair is never cut in half.
    const QString text = QString(62, QLatin1Char('a')) + QString::fromUtf8("\xF0\x9F\x98\x80");
    // The text has 62 letters and a pair of two units, 64 in all, and there is room for 63. Half
    // the pair would fit, but it is dropped whole.
    WriteCellText(cell + 1, 64, text);
    EXPECT_EQ(ReadCellText(cell + 1, 64), QString(62, QLatin1Char('a')));

    // Shorter than what the cell held before: reading must stop at the new terminator and not run
    // on into the old letters.
    WriteCellText(cell + 1, 64, "short");
    EXPECT_EQ(ReadCellText(cell + 1, 64), "short");
}

TEST(LocaleText, FollowsTheUserLocale)
{
    if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr)
        GTEST_SKIP() << "de_DE.UTF-8 is not installed";
    EXPECT_DOUBLE_EQ(ParseLeadingDouble("2,5 kg"), 2.5);
    // With a decimal comma the point is just another character, so reading stops after the 2.
    EXPECT_DOUBLE_EQ(ParseLeadingDouble("2.5"), 2.0);
    EXPECT_EQ(FormatDoubleFixed(2.5), "2,500000");
    const QDateTime when(QDate(2026, 12, 14), QTime(10, 30), Qt::UTC);
    EXPECT_EQ(LocaleDateText(when), "14.12.2026");
    QDateTime parsed;
    EXPECT_TRUE(ParseLocaleDateTime(LocaleDateText(when) + " " + LocaleTimeText(when), &parsed));
    EXPECT_EQ(parsed, when);
    // In plain byte order the UTF-8 form of Ä comes after B; the locale's collation puts it beside
    // A.
    EXPECT_LT(CollateNoCase("Äpfel", "Birne"), 0);
    std::setlocale(LC_ALL, "C.UTF-8");
}

// Decimal values in a project: one stored form, and the comma form older
// versions wrote under a decimal-comma locale read as decimals.
TEST(LocaleText, StoredNumbersReadTheSameInEveryLocale)
{
    // Point and comma are both decimal signs here, whatever the locale, unlike in
    // ParseLeadingDouble. Text after the number is ignored, and text without a number gives 0.
    const std::pair<const char *, double> cases[] = {
        {"1234.5", 1234.5}, {"1234,5", 1234.5}, {"-0,125", -0.125}, {"1e+06", 1e6},
        {" 42 ", 42},       {"12abc", 12},      {"abc", 0},         {"", 0},
    };
    for (const char *locale : {"C.UTF-8", "de_DE.UTF-8"}) {
        if (std::setlocale(LC_ALL, locale) == nullptr)
            continue;
        for (const auto &[text, value] : cases)
            EXPECT_DOUBLE_EQ(ReadStoredNumber(QString::fromLatin1(text)), value) << locale << " " << text;
        // Compared with EXPECT_EQ, without tolerance: the stored text must have enough digits to
        // give back the very same double, which 1.0 / 3.0 puts to the test.
        for (double value : {1234.5, -0.1, 1.0 / 3.0, 1e-9, 123456789.125})
            EXPECT_EQ(ReadStoredNumber(StoredNumberText(value)), value) << locale;
        EXPECT_EQ(StoredNumberText(1234.5), "1234.5") << locale;
    }
    std::setlocale(LC_ALL, "C.UTF-8");
    double value = 0;
    EXPECT_FALSE(ParseUserNumber(QStringLiteral("1,5"), &value)); // no grouping in C
    EXPECT_TRUE(ParseUserNumber(QStringLiteral("1.5"), &value));
    EXPECT_DOUBLE_EQ(value, 1.5);
}

// Dates as users of each locale write them, and as colleagues and older
// versions wrote them, read by the one reader under each setting; texts
// with other words, and numbers, are no dates.
TEST(LocaleText, DatesReadInTheUsualFormsOfTheKnownLocales)
{
    // Rows for both locales follow, so the whole test is skipped when one of them is missing.
    for (const char *locale : {"en_US.UTF-8", "de_DE.UTF-8"})
        if (std::setlocale(LC_ALL, locale) == nullptr)
            GTEST_SKIP() << locale << " is not installed";
    const QDate day(2023, 11, 5);
    const QTime midnight(0, 0), afternoon(14, 30);
    // The separators decide the order of day and month, not the locale: 11/5 is month first under
    // de_DE as well, and 05.11 is day first under en_US. A year of 23 means 2023. Month 13 and 31
    // November are refused, not carried over into the next month. Midnight is a valid QTime, so a
    // date without a time stays distinct from a row that expects no date.
    const struct {
        const char *locale;
        const char *text;
        QTime time; // invalid: no date
    } cases[] = {
        {"de_DE.UTF-8", "5.11.23", midnight},
        {"de_DE.UTF-8", "05.11.2023", midnight},
        {"de_DE.UTF-8", "5. November 2023", midnight},
        {"de_DE.UTF-8", "5.11.23 14:30", afternoon},
        {"de_DE.UTF-8", "11/5/2023 2:30 PM", afternoon}, // an American colleague's
        {"en_US.UTF-8", "Nov 5, 2023", midnight},
        {"en_US.UTF-8", "November 5, 2023", midnight},
        {"en_US.UTF-8", "Sunday, November 5, 2023", midnight},
        {"en_US.UTF-8", "11/5/23 2:30 PM", afternoon},
        {"en_US.UTF-8", "05.11.2023 14:30", afternoon}, // a German colleague's
        {"C.UTF-8", "2023-11-05 14:30:00", afternoon},
        {"C.UTF-8", "2023-11-05T14:30", afternoon},
        {"C.UTF-8", "11/5/2023 2:30 PM", afternoon},
        {"C.UTF-8", "5.11.23", midnight},
        {"de_DE.UTF-8", "City 12", QTime()},
        {"de_DE.UTF-8", "3,5", QTime()},
        {"de_DE.UTF-8", "5.13.23", QTime()},
        {"en_US.UTF-8", "Nov 31, 2023", QTime()},
        {"en_US.UTF-8", "Person 11/5/23", QTime()},
        {"C.UTF-8", "1.000.000", QTime()},
    };
    for (const auto &c : cases) {
        // Set for each row, because ReadDateText takes no locale argument and reads under the one
        // in force.
        std::setlocale(LC_ALL, c.locale);
        QDateTime read;
        EXPECT_EQ(ReadDateText(QString::fromUtf8(c.text), &read), c.time.isValid())
            << c.locale << " " << c.text;
        // Where no date is expected, the contents of read are left unchecked.
        if (c.time.isValid()) {
            EXPECT_EQ(read.date(), day) << c.locale << " " << c.text;
            EXPECT_EQ(read.time(), c.time) << c.locale << " " << c.text;
        }
    }
    std::setlocale(LC_ALL, "C.UTF-8");
}
