/*
 * Runs the loading of compiled language resources in a temporary program folder that holds just
 * the bundles a test puts there. Install copies a built bundle into that folder, Load picks one by
 * language index, and LanguageInUse reads a marker file from the resources to show which one is
 * really registered. The result of Load and the marker are checked apart, since a bundle can be in
 * use and still be reported.
 */
#include "shell/language_bundle.h"
#include "shell/program_strings.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class LanguageBundleTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // Names are appended directly, so the path must end in a slash.
        m_program = m_dir.path() + u'/';
    }
    void Install(const char *lang)
    {
        const QString name = QStringLiteral("tl2007%1.rcc").arg(QLatin1String(lang));
        ASSERT_TRUE(QFile::copy(QStringLiteral(TALVER_BIN_DIR "/") + name, m_program + name))
            << "the build did not make " << qPrintable(name);
    }
    // Gives an empty string when no registered bundle holds the marker, which is how unloading is
    // seen.
    static QString LanguageInUse()
    {
        QFile file(QStringLiteral(":/lang/language.txt"));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).trimmed() : QString();
    }

    QTemporaryDir m_dir;
    QString m_program;
    // Passing the program's own build keeps Load from reporting a mismatch.
    const QString m_build = ProgramString(PROGRAM_STRING_BUILD);
};

TEST_F(LanguageBundleTest, LoadsTheChosenLanguage)
{
    Install("eng");
    Install("ger");
    CLanguageBundle bundle;
    const auto result = bundle.Load(m_program, 1, m_build);
    EXPECT_TRUE(result.ok);
    EXPECT_TRUE(result.message.isEmpty()) << qPrintable(result.message);
    EXPECT_EQ(result.fileName, QStringLiteral("tl2007eng.rcc"));
    EXPECT_EQ(result.suffix, QStringLiteral("-ENG"));
    EXPECT_EQ(LanguageInUse(), QStringLiteral("eng"));

    // Loading again replaces the bundle in use.
    EXPECT_TRUE(bundle.Load(m_program, 0, m_build).ok);
    EXPECT_EQ(LanguageInUse(), QStringLiteral("ger"));
    bundle.Unload();
    EXPECT_TRUE(LanguageInUse().isEmpty());
}

TEST_F(LanguageBundleTest, FallsBackToGermanSilently)
{
    Install("ger");
    // A damaged English bundle counts as missing.
    QFile broken(m_program + QStringLiteral("tl2007eng.rcc"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not a resource file");
    broken.close();
    // Index 1 has the damaged file, 2 and 11 have none, -1 names no language, and 0 is German
    // itself.
    for (int language : {1, 2, 11, -1, 0}) {
        CLanguageBundle bundle;
        const auto result = bundle.Load(m_program, language, m_build);
        EXPECT_TRUE(result.ok) << language;
        EXPECT_TRUE(result.message.isEmpty()) << language;
        EXPECT_EQ(result.suffix, QStringLiteral("-GER")) << language;
        EXPECT_EQ(LanguageInUse(), QStringLiteral("ger")) << language;
    }
}

TEST_F(LanguageBundleTest, NoBundleAtAllStopsTheStart)
{
    // The fallback goes to German alone: an English bundle does not stand in for a missing German
    // one.
    Install("eng");
    CLanguageBundle bundle;
    const auto result = bundle.Load(m_program, 0, m_build);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.message, QStringLiteral("Language file not found"));
    EXPECT_FALSE(bundle.IsLoaded());
}

TEST_F(LanguageBundleTest, BundleOfAnotherBuildIsReportedButUsed)
{
    Install("eng");
    CLanguageBundle bundle;
    const auto result = bundle.Load(m_program, 1, QStringLiteral("2999"));
    EXPECT_TRUE(result.ok);
    EXPECT_EQ(result.message, QStringLiteral("Language file  'tl2007eng.rcc'  is wrong"));
    EXPECT_EQ(LanguageInUse(), QStringLiteral("eng"));
}

} // namespace
