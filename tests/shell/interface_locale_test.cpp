#include "shell/interface_locale.h"

#include <QCoreApplication>
#include <QDate>
#include <QLocale>

#include <gtest/gtest.h>

namespace
{

TEST(InterfaceLocaleTest, FollowsTheInterfaceLanguageKeepingTheUsersOwnVariant)
{
    const struct {
        int language;
        const char *system;
        const char *expected;
    } cases[] = {
        {0, "C", "de_DE"},      // no locale of the user's own: the language's usual one
        {0, "en_US", "de_DE"},  // another language: the interface's
        {0, "de_AT", "de_AT"},  // the user's own variant of the language stays
        {1, "de_DE", "en_US"},
        {1, "en_GB", "en_GB"},
        {7, "zh_CN", "zh_TW"},  // traditional Chinese is not the simplified one
        {42, "C", "de_DE"},     // an unknown index is German
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.system);
        EXPECT_EQ(InterfaceLocale(c.language, QLocale(QLatin1String(c.system))).name(),
                  QLatin1String(c.expected));
    }
}

// Qt's standard buttons and the dates the program writes speak German while
// the translations are installed, and nothing of it stays after Remove.
TEST(InterfaceLocaleTest, GermanTranslationsAndDatesUntilRemoved)
{
    const QLocale before;
    const QDate date(2026, 12, 15);
    {
        CInterfaceTranslations translations;
        ASSERT_TRUE(translations.Install(QLocale(QLocale::German, QLocale::Germany)));
        EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "&Yes"), QStringLiteral("&Ja"));
        EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"),
                  QStringLiteral("Abbrechen"));
        EXPECT_EQ(QLocale().toString(date, QLocale::ShortFormat), QStringLiteral("15.12.26"));
        EXPECT_EQ(QLocale().toString(1234.5, 'f', 1), QStringLiteral("1.234,5"));
        translations.Remove();
        EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "&Yes"), QStringLiteral("&Yes"));
        EXPECT_EQ(QLocale(), before);
    }
    // English needs no translation; a folder without any gives none, and the
    // locale is set all the same.
    CInterfaceTranslations english;
    EXPECT_FALSE(english.Install(QLocale(QLocale::English, QLocale::UnitedStates),
                                 QStringLiteral("/nonexistent")));
    EXPECT_EQ(QLocale().language(), QLocale::English);
    english.Remove();
    EXPECT_EQ(QLocale(), before);
}

} // namespace
