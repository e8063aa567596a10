#include "platform/ui_strings.h"
#include "shell/string_database.h"
#include "shell/string_marker.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sqlite3.h>

namespace
{

// A small string database: number 10 in every language we fill, 11 with an
// empty English text, 12 with a NULL English text, 13 only in German.
QString MakeStringDb(const QTemporaryDir &dir)
{
    const QString path = dir.filePath(QStringLiteral("TALver2007.str"));
    sqlite3 *db = nullptr;
    // The function returns a value, and the fatal ASSERT macros work only in functions returning
    // void. A failure here is therefore reported, but the function runs on.
    EXPECT_EQ(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
    // A column not named in an INSERT is NULL, so number 10 has no French text and number 13 has
    // nothing but German.
    const char *sql = "CREATE TABLE tabStrings (ID INTEGER PRIMARY KEY, GER TEXT, ENG TEXT, ESP "
                      "TEXT, FRA TEXT, JPN TEXT,"
                      " ITA TEXT, CHINS TEXT, CHINT TEXT, RUS TEXT, TUR TEXT, POR TEXT);"
                      "INSERT INTO tabStrings (ID, GER, ENG, ESP, POR) VALUES (10, 'Größe', "
                      "'Size', 'Tamaño', 'Tamanho');"
                      "INSERT INTO tabStrings (ID, GER, ENG) VALUES (11, 'Leer', '');"
                      "INSERT INTO tabStrings (ID, GER, ENG) VALUES (12, 'Null', NULL);"
                      "INSERT INTO tabStrings (ID, GER) VALUES (13, 'Nur deutsch');"
                      "INSERT INTO tabStrings (ID, GER, ENG) VALUES (-5, 'Minus', 'Minus');";
    EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    return path;
}

TEST(StringDatabaseTest, LooksUpTheLanguageColumn)
{
    QTemporaryDir dir;
    const QString path = MakeStringDb(dir);
    struct Case {
        int language;
        int id;
        const char *expected;
    };
    // The language is the column's position, from 0 for GER to 10 for POR. Numbers outside that
    // range, here 11 and -1, fall back to German. A missing text does not: French (3) has none for
    // number 10, and the answer is empty rather than the German one.
    const Case cases[] = {
        {1, 10, "Size"},   {0, 10, "Größe"},       {2, 10, "Tamaño"}, {10, 10, "Tamanho"},
        {11, 10, "Größe"}, {-1, 10, "Größe"},      {1, 11, ""},       {1, 12, ""},
        {1, 13, ""},       {0, 13, "Nur deutsch"}, {1, 99, ""},       {3, 10, ""},
    };
    for (const Case &c : cases) {
        CStringDatabase db;
        ASSERT_TRUE(db.Open(path, c.language)) << qPrintable(db.LastError());
        EXPECT_EQ(db.GetString(c.id), QString::fromUtf8(c.expected)) << c.language << " " << c.id;
    }
    // Counting from GER as 0, CHINS is the seventh column and so has the number 6.
    EXPECT_EQ(CStringDatabase::LanguageColumn(6), QStringLiteral("CHINS"));
    EXPECT_EQ(CStringDatabase::LanguageColumn(42), QStringLiteral("GER"));
}

TEST(StringDatabaseTest, ClosedOrMissingDatabasesGiveEmptyTexts)
{
    QTemporaryDir dir;
    const QString path = MakeStringDb(dir);
    CStringDatabase db;
    EXPECT_EQ(db.GetString(10), QString());
    ASSERT_TRUE(db.Open(path, 1));
    db.Close();
    EXPECT_EQ(db.GetString(10), QString());

    EXPECT_FALSE(db.Open(dir.filePath(QStringLiteral("missing.str")), 0));
    EXPECT_FALSE(db.LastError().isEmpty());
    // The object was last opened with language 1. The 0 shows that a failed open still takes over
    // the language it was asked for; the next failed open below gives 1 in the same way.
    EXPECT_EQ(db.Language(), 0);
    EXPECT_EQ(db.GetString(10), QString());

    // A database without the string table is refused at the open.
    const QString other = dir.filePath(QStringLiteral("other.str"));
    sqlite3 *raw = nullptr;
    // sqlite3_open creates the missing file, and the table added next makes it a valid database
    // that merely lacks tabStrings.
    sqlite3_open(other.toUtf8().constData(), &raw);
    sqlite3_exec(raw, "CREATE TABLE t (x);", nullptr, nullptr, nullptr);
    sqlite3_close(raw);
    EXPECT_FALSE(db.Open(other, 1));
    EXPECT_EQ(db.Language(), 1);

    // Not a database at all.
    QFile junk(dir.filePath(QStringLiteral("junk.str")));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    // SQLite does not look at a file's content when it opens it, only at the first access.
    // Refusing this file therefore takes a real access to the database within Open.
    junk.write(QByteArray(4096, 'x'));
    junk.close();
    EXPECT_FALSE(db.Open(junk.fileName(), 1));
}

TEST(StringDatabaseTest, TwoCopiesShareTheFileAndServeUiString)
{
    QTemporaryDir dir;
    const QString path = MakeStringDb(dir);
    CStringDatabase first;
    CStringDatabase second;
    // Both objects have the same file open at once, each with its own language, and neither may
    // disturb the other.
    ASSERT_TRUE(first.Open(path, 1));
    ASSERT_TRUE(second.Open(path, 0));
    EXPECT_EQ(second.GetString(10), QStringLiteral("Größe"));
    first.InstallAsUiStringProvider();
    EXPECT_EQ(UiString(10), QStringLiteral("Size"));
    // Cleared while `first` still exists, so that UiString no longer depends on it once the test
    // ends.
    SetUiStringProvider({});
}

TEST(StringMarkerTest, ReplacesOnlyMarkedTexts)
{
    // Answers with the number itself, so the expected texts show which number was parsed. For -5
    // it gives an empty text, which must be shown as it is and not bring the marker back.
    SetUiStringProvider(
        [](int id) { return id == -5 ? QString() : QStringLiteral("S%1").arg(id); });
    struct Case {
        const char *text;
        const char *shown;
    };
    // The marker counts only at the start of the text and in any case. A space or a sign may come
    // before the number, and whatever follows the digits is dropped: "@STR+9x" asks for 9 and
    // shows S9. Without a number, or with 0, the text stays unchanged.
    const Case cases[] = {
        {"@str57600", "S57600"}, {"@STR12 (old)", "S12"}, {"@Str 7", "S7"}, {"@STR-5", ""},
        {"@STR0", "@STR0"},      {"@STRabc", "@STRabc"},  {"@STR", "@STR"}, {"@ST", "@ST"},
        {"x@STR5", "x@STR5"},    {"Plain", "Plain"},      {"", ""},         {"@STR+9x", "S9"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ApplyStringMarker(QString::fromLatin1(c.text)), QString::fromLatin1(c.shown))
            << c.text;
    SetUiStringProvider({});
}

// Every number the code asks for must have its English and German text in
// the string database the build made.
TEST(StringCoverageTest, EveryUsedNumberHasEnglishAndGermanTexts)
{
    const QString root = QDir(QStringLiteral(TALVER_FIXTURES_DIR "/../..")).absolutePath();
    // Finds calls with a plain number only; a number that is computed or held in a variable is not
    // covered by this test.
    const QRegularExpression call(QStringLiteral(R"(UiString\(\s*(\d+)\s*\))"));
    const QRegularExpression marker(QStringLiteral(R"(@STR(\d+))"),
                                    QRegularExpression::CaseInsensitiveOption);
    // Keeps one file for each number, the last one found, which is enough to name a place in the
    // failure message.
    QMap<int, QString> used;
    QDirIterator it(root + QStringLiteral("/src"), {QStringLiteral("*.cpp"), QStringLiteral("*.h")},
                    QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());
        for (const QRegularExpression *re : {&call, &marker}) {
            auto matches = re->globalMatch(text);
            while (matches.hasNext()) {
                const int id = matches.next().captured(1).toInt();
                // 0 is not a text number: "@STR0" is left as it stands by the marker test above.
                if (id != 0)
                    used.insert(id, QDir(root).relativeFilePath(path));
            }
        }
    }
    // With a wrong root the scan would find nothing, and the loop over the numbers would pass
    // without checking one.
    ASSERT_FALSE(used.isEmpty());

    const QString dbPath = QStringLiteral(TALVER_BIN_DIR "/TALver2007.str");
    ASSERT_TRUE(QFile::exists(dbPath)) << "the build did not make " << qPrintable(dbPath);
    CStringDatabase german;
    CStringDatabase english;
    ASSERT_TRUE(german.Open(dbPath, 0));
    ASSERT_TRUE(english.Open(dbPath, 1));
    for (auto i = used.cbegin(); i != used.cend(); ++i) {
        EXPECT_FALSE(german.GetString(i.key()).isEmpty())
            << "string " << i.key() << " (" << qPrintable(i.value()) << ") has no GER text";
        EXPECT_FALSE(english.GetString(i.key()).isEmpty())
            << "string " << i.key() << " (" << qPrintable(i.value()) << ") has no ENG text";
    }
}

} // namespace

namespace
{

// The placeholders of a text as the formatter reads them: "s" for each
// printf-style one (in order), "#n" for each numbered one (sorted).
QStringList Placeholders(const QString &text)
{
    static const QRegularExpression numbered(QStringLiteral(R"(%([1-9][0-9]?))"));
    static const QRegularExpression printf(
        QStringLiteral(R"(%[-+ #0]*(?:\.[0-9]+)?[lhI]*[sdiuxXfgeEcSp])"));
    // Doubled percent signs go first, as they stand for a plain percent sign: "%%d" would
    // otherwise count as a placeholder.
    QString plain = text;
    plain.replace(QStringLiteral("%%"), QString());
    QStringList found;
    for (auto m = numbered.globalMatch(plain); m.hasNext();)
        found << QStringLiteral("#") + m.next().captured(1);
    // A translation may name its arguments in another order, so they are sorted before the
    // languages are compared. The order is that of text, with #10 before #2, which does no harm as
    // both lists are sorted alike.
    found.sort();
    // The numbered ones are cut out before the other kind is searched. "%2 of %1: %s" gives #1, #2
    // and s.
    const QString rest = QString(plain).replace(numbered, QString());
    for (auto m = printf.globalMatch(rest); m.hasNext(); m.next())
        found << QStringLiteral("s");
    return found;
}

} // namespace

// Every text of the string database, in both languages, goes through the
// formatter its callers use: no placeholder may be left in what the user
// reads, a text uses one kind of placeholder only, and both languages take
// the same arguments.
TEST(StringFormatTest, EveryTextOfBothLanguagesFormatsCompletely)
{
    const QString dbPath = QStringLiteral(TALVER_BIN_DIR "/TALver2007.str");
    sqlite3 *db = nullptr;
    // Opened read-only so that a missing database fails here; a plain sqlite3_open would create an
    // empty one.
    ASSERT_EQ(sqlite3_open_v2(dbPath.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr),
              SQLITE_OK);
    sqlite3_stmt *stmt = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT ID, GER, ENG FROM tabStrings ORDER BY ID", -1, &stmt,
                                 nullptr),
              SQLITE_OK);
    QStringList args;
    // The closing bracket keeps the arguments apart: "<arg1>" is not part of "<arg12>". None holds
    // a percent sign, so a placeholder found after formatting comes from the text itself. A text
    // with a number above 12 needs a longer list, as args.at below must stay in range.
    for (int i = 1; i <= 12; ++i)
        args << QStringLiteral("<arg%1>").arg(i);
    static const QRegularExpression leftover(
        QStringLiteral(R"(%[1-9]|%[-+ #0]*(?:\.[0-9]+)?[lhI]*[sdiuxXfgeEcSp])"));
    int texts = 0;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        const int id = sqlite3_column_int(stmt, 0);
        QStringList kinds[2];
        for (int column = 1; column <= 2; ++column) {
            const auto *raw = reinterpret_cast<const char *>(sqlite3_column_text(stmt, column));
            if (!raw)
                continue;
            // SQLite's pointer is good only until the next step, so the text is copied into a
            // QString here.
            const QString text = QString::fromUtf8(raw);
            ++texts;
            const QString shown = UiFormat(text, args);
            const QRegularExpressionMatch left = leftover.match(shown);
            EXPECT_FALSE(left.hasMatch()) << "string " << id << (column == 1 ? " GER" : " ENG")
                                          << " leaves \"" << qPrintable(left.captured()) << "\" in \""
                                          << qPrintable(shown) << "\"";
            kinds[column - 1] = Placeholders(text);
            const bool numbered = kinds[column - 1].join(QString()).contains(QLatin1Char('#'));
            EXPECT_FALSE(numbered && kinds[column - 1].contains(QStringLiteral("s")))
                << "string " << id << " mixes numbered and printf-style placeholders";
            // Each numbered placeholder shows its own argument.
            for (const QString &kind : std::as_const(kinds[column - 1])) {
                if (kind.startsWith(QLatin1Char('#'))) {
                    // "#3" becomes 3 and, counting from 0, the argument at 2, which is "<arg3>".
                    EXPECT_TRUE(shown.contains(args.at(kind.mid(1).toInt() - 1)))
                        << "string " << id << " loses argument " << qPrintable(kind);
                }
            }
        }
        // A text missing in one language has no placeholders to compare, so only rows with both
        // texts count.
        if (sqlite3_column_type(stmt, 1) != SQLITE_NULL && sqlite3_column_type(stmt, 2) != SQLITE_NULL) {
            EXPECT_EQ(kinds[0], kinds[1]) << "string " << id
                                          << ": German and English take different arguments";
        }
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    // An empty or cut-off database would otherwise pass, since the loop would have little or
    // nothing to check.
    EXPECT_GT(texts, 1000);
}

// Texts are filled by that one formatter only: Qt's arg() or a replace()
// of one placeholder on a database text reads the other kind wrongly.
TEST(StringFormatTest, DatabaseTextsAreFilledByTheFormatterOnly)
{
    const QString root = QDir(QStringLiteral(TALVER_FIXTURES_DIR "/../..")).absolutePath();
    // Sees a call directly on the result of UiString, across line breaks too, but only if the
    // argument has no parentheses of its own.
    const QRegularExpression other(QStringLiteral(R"(UiString\([^()]*\)\s*\.\s*(arg|replace)\s*\()"));
    QDirIterator it(root + QStringLiteral("/src"), {QStringLiteral("*.cpp"), QStringLiteral("*.h")},
                    QDir::Files, QDirIterator::Subdirectories);
    int files = 0;
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        ++files;
        const QString text = QString::fromUtf8(file.readAll());
        for (auto m = other.globalMatch(text); m.hasNext();) {
            const QRegularExpressionMatch hit = m.next();
            // The line number is the count of line breaks before the match plus one. ADD_FAILURE
            // does not end the test, so a single run lists every place.
            ADD_FAILURE() << qPrintable(QDir(root).relativeFilePath(path)) << " line "
                          << text.left(hit.capturedStart()).count(QLatin1Char('\n')) + 1 << ": "
                          << qPrintable(hit.captured());
        }
    }
    // Guards against a scan that found no sources and so had nothing to object to.
    EXPECT_GT(files, 100);
}
