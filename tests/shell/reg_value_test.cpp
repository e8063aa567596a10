/*
 * Checks values addressed by registry-style paths whose storage is a CProfile: the key path serves
 * as the section and the last part as the key. The tests create value objects on a temporary ini
 * file and compare what Get returns with what the profile holds, including when a second CProfile
 * on the same file changes it.
 */
#include "shell/profile.h"
#include "shell/reg_value.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace
{

TEST(RegValueTest, PathSplitsIntoKeyPathAndValueName)
{
    struct Case {
        const char *path, *key, *value;
    };
    // The last part is the value's name and the rest is the key path. Leading and doubled
    // backslashes drop out, and a path with no backslash has an empty key path.
    const Case cases[] = {
        {"Software\\TALver2007\\Language", "Software\\TALver2007", "Language"},
        {"\\\\Software\\TALver2007\\\\Language", "Software\\TALver2007", "Language"},
        {"Language", "", "Language"},
    };
    for (const Case &c : cases) {
        QString key, value;
        SplitRegistryPath(QString::fromLatin1(c.path), key, value);
        EXPECT_EQ(key, QString::fromLatin1(c.key)) << c.path;
        EXPECT_EQ(value, QString::fromLatin1(c.value)) << c.path;
    }
}

TEST(RegValueTest, MissingNumberGivesItsDefaultAndIsCreatedWithZero)
{
    QTemporaryDir dir;
    CProfile profile(dir.path() + QStringLiteral("/values.ini"));
    {
        CRegDwordValue value(QStringLiteral("Software\\TALver2007\\Language"), 7, false, &profile);
        EXPECT_EQ(value.Get(), 7u);
        EXPECT_FALSE(value.IsValid());
    }
    // The stored number is 0, although Get returned the default 7.
    EXPECT_EQ(profile.GetString(QStringLiteral("Software\\TALver2007"), QStringLiteral("Language")),
              QStringLiteral("0"));
    {
        CRegStringValue text(QStringLiteral("Software\\TALver2007\\Company"), QStringLiteral("x"),
                             false, &profile);
        EXPECT_EQ(text.Get(), QStringLiteral("x"));
        text.Set(QStringLiteral("Acme, Inc."));
    }
    // The default is empty this time, so the text can only come from the profile.
    CRegStringValue again(QStringLiteral("Software\\TALver2007\\Company"), QString(), false,
                          &profile);
    EXPECT_EQ(again.Get(), QStringLiteral("Acme, Inc."));
    EXPECT_TRUE(again.IsValid());
}

TEST(RegValueTest, AlwaysReadSeesChangesMadeElsewhere)
{
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/values.ini");
    CProfile mine(path);
    CProfile other(path);
    other.WriteInt(QStringLiteral("Key"), QStringLiteral("Value"), 3);
    // Takes in the 3 that `other` wrote to the file after `mine` was made.
    mine.Reload();
    // The two differ in the third argument only: false keeps the value once read, true reads again
    // at Get.
    CRegDwordValue cached(QStringLiteral("Key\\Value"), 0, false, &mine);
    CRegDwordValue live(QStringLiteral("Key\\Value"), 0, true, &mine);
    EXPECT_EQ(cached.Get(), 3u);
    EXPECT_EQ(live.Get(), 3u);
    other.WriteInt(QStringLiteral("Key"), QStringLiteral("Value"), 9);
    EXPECT_EQ(cached.Get(), 3u);
    EXPECT_EQ(live.Get(), 9u);
}

} // namespace
