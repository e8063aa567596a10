/*
 * Compares generated INSERT and UPDATE texts with literal expectations, then writes through a
 * recordset into a table whose column names contain percent numbers. The first test needs no
 * database. The second adds a record, edits it in a new recordset and reads both text columns back
 * by a query.
 */
#include "platform/sql_database.h"
#include "platform/sql_dynaset.h"
#include "platform/sql_statement.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(SqlStatement, NamesAreTakenAsTheyStand)
{
    // An empty column list still gives an insert, but the update text is empty, as there is
    // nothing to set. The key's parameter follows the last column's: three columns take ?1 to ?3
    // and the key ?4.
    const struct {
        QStringList columns;
        const char *insert;
        const char *update;
    } cases[] = {
        {{}, "INSERT INTO [T] DEFAULT VALUES", ""},
        {{"[A]"}, "INSERT INTO [T] ([A]) VALUES (?1)", "UPDATE [T] SET [A]=?1 WHERE [K]=?2"},
        // Numbers of the kind QString::arg fills stay in the names.
        {{"[%1]", "[Rate %2 of %1]", "[b]"},
         "INSERT INTO [T] ([%1],[Rate %2 of %1],[b]) VALUES (?1,?2,?3)",
         "UPDATE [T] SET [%1]=?1,[Rate %2 of %1]=?2,[b]=?3 WHERE [K]=?4"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(SqlInsertStatement(QStringLiteral("[T]"), c.columns), QLatin1String(c.insert));
        EXPECT_EQ(SqlUpdateStatement(QStringLiteral("[T]"), c.columns, QStringLiteral("[K]")),
                  QLatin1String(c.update));
    }
    const QStringList many = {"[c1]", "[c2]", "[c3]", "[c4]", "[c5]", "[c6]",
                              "[c7]", "[c8]", "[c9]", "[c10]", "[c11]"};
    EXPECT_TRUE(SqlUpdateStatement("[T]", many, "[K]").endsWith("[c11]=?11 WHERE [K]=?12"));
    // Several records in one statement number their parameters on.
    EXPECT_EQ(SqlInsertStatement("[T]", {"[A]", "[B]"}, 3),
              QLatin1String("INSERT INTO [T] ([A],[B]) VALUES (?1,?2),(?3,?4),(?5,?6)"));
}

TEST(SqlStatement, RecordsetWritesColumnsWithPercentNumbers)
{
    // Declared before the database, so it is destroyed after it and the folder outlives the
    // connection.
    QTemporaryDir dir;
    CSqlDatabase db;
    ASSERT_TRUE(db.Create(dir.filePath("t.db")));
    ASSERT_TRUE(db.Execute("CREATE TABLE [T] ([ID] INTEGER, [%1] TEXT, [Rate %2 of %1] TEXT)"));
    {
        CSqlDynaset rs(&db);
        ASSERT_TRUE(rs.Open("SELECT * FROM [T]"));
        ASSERT_TRUE(rs.AddNew());
        rs.SetValue("ID", CSqlValue::FromInt(1));
        rs.SetValue("%1", CSqlValue::FromText("a"));
        rs.SetValue("Rate %2 of %1", CSqlValue::FromText("b"));
        ASSERT_TRUE(rs.Update()) << db.LastError().message.toStdString();
    }
    {
        CSqlDynaset rs(&db);
        ASSERT_TRUE(rs.Open("SELECT * FROM [T] WHERE [ID]=1"));
        ASSERT_TRUE(rs.Edit());
        rs.SetValue("Rate %2 of %1", CSqlValue::FromText("c"));
        ASSERT_TRUE(rs.Update()) << db.LastError().message.toStdString();
    }
    // The edit set only the second text column: "a" stays from the insert, "c" replaced "b".
    EXPECT_EQ(db.QueryValue("SELECT [%1] || [Rate %2 of %1] FROM [T]").ToText(), "ac");
}
