// The marks of the numbers given, the models' among them: a damaged one is
// set back at the opening and said, a number that cannot be given is refused
// with the reason, and both messages name the kind of object as the user
// knows it, in English and in German.

#include "object_doc_fixture.h"

#include "data/model_record.h"
#include "platform/sql_database.h"

#include <QFile>

#include <limits>

namespace
{

constexpr int LIMIT = std::numeric_limits<int>::max();

bool Execute(const QString &path, const QString &sql, const QList<CSqlValue> &args = {})
{
    CSqlDatabase db;
    return db.Open(path, SqlOpenMode::Exclusive) && db.Execute(sql, args);
}

bool SetMark(const QString &path, const QString &key, const QString &value)
{
    return Execute(
        path, QStringLiteral("INSERT OR REPLACE INTO sys_Setup ([Key],[Value]) VALUES (?1,?2)"),
        {CSqlValue::FromText(key), CSqlValue::FromText(value)});
}

bool AddModelRow(const QString &path, int id)
{
    return Execute(path, QStringLiteral("INSERT INTO sys_Models ([ID],[Name]) VALUES (?1,?2)"),
                   {CSqlValue::FromInt(id), CSqlValue::FromText(QStringLiteral("Map %1").arg(id))});
}

class NumberMarksTest : public ObjectDocTest
{
protected:
    void SetUp() override
    {
        ObjectDocTest::SetUp();
        ASSERT_TRUE(strings.Open(QStringLiteral(TALVER_BIN_DIR "/TALver2007.str"),
                                 SqlOpenMode::ReadOnlyShared));
        UseLanguage("ENG");
    }
    void TearDown() override
    {
        ObjectDocTest::TearDown();
        strings.Close();
    }

    // The program's own texts in one language ("ENG", "GER").
    void UseLanguage(const char *column)
    {
        const QString sql = QStringLiteral("SELECT [%1] FROM [tabStrings] WHERE [ID]=?1")
                                .arg(QLatin1String(column));
        SetUiStringProvider([this, sql](int id) {
            return strings.QueryValue(sql, {CSqlValue::FromInt(id)}).ToText();
        });
    }

    void OpenAsProgram()
    {
        told.messages.clear();
        pane.reset();
        doc.reset();
        ASSERT_NO_FATAL_FAILURE(OpenProjectAsTheProgram(doc, path, &told));
    }
    void Close()
    {
        pane.reset();
        doc.reset();
    }

    // The number a new model gets (0: refused).
    int NewModel()
    {
        ModelRecord model;
        model.InitNew(QStringLiteral("Ada"), 0);
        return Store().SaveModel(model) ? model.m_id : 0;
    }

    CSqlDatabase strings;
    RecordingSink told;
};

// Every kind's mark at the limit: the opening sets each back and names each
// kind in the user's words, in both languages; no table's name is shown.
TEST_F(NumberMarksTest, TheOpeningNamesEveryKindWhoseMarkItSetBack)
{
    Close();
    const struct {
        int topic;
        const char *english, *german, *table;
    } kinds[] = {
        {TOPIC_TEXTGROUPS, "Text groups", "Textgruppen", "Textgroups"},
        {TOPIC_TEXTS, "Texts", "Texte", nullptr},
        {TOPIC_TEXTSETS, "Text sets", "Textsets", nullptr},
        {TOPIC_TEXTLINKS, "Text set entries", "Einträge in Textsets", "Textlinks"},
        {TOPIC_CODEWORDS, "Codes", "Codes", "Codewords"},
        {TOPIC_WORDSETS, "Code sets", "Code-Sets", "Wordsets"},
        {TOPIC_WORDLINKS, "Code set entries", "Einträge in Code-Sets", "Wordlinks"},
        {TOPIC_CODINGS, "Codings", "Codierungen", nullptr},
        {TOPIC_MEMOS, "Memos", "Memos", nullptr},
        {TOPIC_LINKS, "Links", "Links", nullptr},
        {MODEL_NUMBERS, "Models", "Modelle", nullptr},
    };
    const QString base = dir.filePath(QStringLiteral("base.tl3"));
    ASSERT_TRUE(QFile::copy(path, base));
    for (const char *language : {"ENG", "GER"}) {
        SCOPED_TRACE(language);
        QFile::remove(path);
        ASSERT_TRUE(QFile::copy(base, path));
        for (const auto &kind : kinds)
            ASSERT_TRUE(SetMark(path,
                                kind.topic == MODEL_NUMBERS
                                    ? QStringLiteral("HighestKeyModels")
                                    : QStringLiteral("HighestKey%1").arg(kind.topic),
                                QString::number(LIMIT)));
        UseLanguage(language);
        ASSERT_NO_FATAL_FAILURE(OpenAsProgram());
        ASSERT_EQ(told.messages.size(), 1) << told.messages.join(u'|').toStdString();
        const QString message = told.messages.first();
        EXPECT_TRUE(message.startsWith(UiString(181302))) << message.toStdString();
        for (const auto &kind : kinds) {
            const QString name =
                QString::fromUtf8(QByteArrayView(language) == "ENG" ? kind.english : kind.german);
            const QString line =
                UiFormat(UiString(181303), {name, QString::number(LIMIT), QStringLiteral("0")});
            EXPECT_TRUE(message.contains(QLatin1Char('\n') + line + QLatin1Char('\n')) ||
                        message.endsWith(QLatin1Char('\n') + line))
                << line.toStdString() << "\nin: " << message.toStdString();
            if (kind.table)
                EXPECT_FALSE(message.contains(QLatin1String(kind.table))) << message.toStdString();
        }
        // Set back in the file: the next opening is silent.
        ASSERT_NO_FATAL_FAILURE(OpenAsProgram());
        EXPECT_TRUE(told.messages.isEmpty()) << told.messages.join(u'|').toStdString();
    }
}

// The models' mark goes by the rule of every other mark: at or close to the
// limit, or far above the largest model number, it is set back and said; a
// mark a little above (models made and deleted), below the largest number or
// no number at all stays, and the numbering goes on from it.
TEST_F(NumberMarksTest, TheModelsMarkIsMendedAtTheOpening)
{
    Close();
    const QString base = dir.filePath(QStringLiteral("base.tl3"));
    ASSERT_TRUE(QFile::copy(path, base));
    const struct {
        const char *name;
        QList<int> rows;
        QString mark;
        int setBackTo; // -1: nothing said
        int next;      // the number of the next new model
    } cases[] = {
        {"AtTheLimitWithoutModels", {}, QString::number(LIMIT), 0, 1},
        {"AtTheLimit", {1, 2}, QString::number(LIMIT), 2, 3},
        {"CloseToTheLimit", {1, 2}, QString::number(LIMIT - 7), 2, 3},
        {"FarAbove", {1, 2}, QString::number(2 + (1 << 28) + 1), 2, 3},
        {"AboveAfterDeletions", {1, 2}, QStringLiteral("40"), -1, 41},
        {"BelowTheLargestModel", {1, 5}, QStringLiteral("3"), -1, 6},
        {"NotANumber", {1, 2}, QStringLiteral("x9"), -1, 3},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(path);
        ASSERT_TRUE(QFile::copy(base, path));
        for (int id : c.rows)
            ASSERT_TRUE(AddModelRow(path, id));
        ASSERT_TRUE(SetMark(path, QStringLiteral("HighestKeyModels"), c.mark));
        ASSERT_NO_FATAL_FAILURE(OpenAsProgram());
        if (c.setBackTo < 0) {
            EXPECT_TRUE(told.messages.isEmpty()) << told.messages.join(u'|').toStdString();
        } else {
            ASSERT_EQ(told.messages.size(), 1) << told.messages.join(u'|').toStdString();
            EXPECT_TRUE(told.messages.first().endsWith(
                QStringLiteral("\nModels: %1, now %2").arg(c.mark).arg(c.setBackTo)))
                << told.messages.first().toStdString();
        }
        // Twice: the one after the next fits too.
        EXPECT_EQ(NewModel(), c.next);
        EXPECT_EQ(NewModel(), c.next + 1);
        EXPECT_TRUE(told.messages.size() <= 1);
        ASSERT_NO_FATAL_FAILURE(OpenAsProgram());
        EXPECT_TRUE(told.messages.isEmpty()) << told.messages.join(u'|').toStdString();
    }
}

// A project whose largest number of a kind is the largest there is can give
// no new one: the refusal says why, naming the kind, and changes nothing.
TEST_F(NumberMarksTest, ARefusedNumberSaysWhyAndNamesTheKind)
{
    AddRow(TOPIC_CODEWORDS, {{CODE_FIELD_PARENT, 0}}, {{CODE_FIELD_NAME, QStringLiteral("Last")}},
           LIMIT);
    Close();
    ASSERT_TRUE(AddModelRow(path, LIMIT));
    const struct {
        const char *language, *codes, *models;
    } cases[] = {
        {"ENG", "No new object of this kind can be made (Codes)",
         "No new object of this kind can be made (Models)"},
        {"GER", "Es kann kein neues Objekt dieser Art angelegt werden (Codes)",
         "Es kann kein neues Objekt dieser Art angelegt werden (Modelle)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.language);
        UseLanguage(c.language);
        ASSERT_NO_FATAL_FAILURE(OpenAsProgram());
        EXPECT_TRUE(told.messages.isEmpty()) << told.messages.join(u'|').toStdString();
        const int codes = Count(TOPIC_CODEWORDS);
        EXPECT_EQ(doc->NewCode(0, QStringLiteral("New"), 0), 0);
        EXPECT_EQ(Count(TOPIC_CODEWORDS), codes);
        EXPECT_EQ(NewModel(), 0);
        QList<int> ids;
        QStringList names;
        ASSERT_TRUE(Store().ListModels(ids, names));
        EXPECT_EQ(ids, QList<int>{LIMIT});
        ASSERT_EQ(told.messages.size(), 2) << told.messages.join(u'|').toStdString();
        EXPECT_TRUE(told.messages[0].startsWith(QString::fromUtf8(c.codes)))
            << told.messages[0].toStdString();
        EXPECT_TRUE(told.messages[1].startsWith(QString::fromUtf8(c.models)))
            << told.messages[1].toStdString();
        for (const QString &message : told.messages) {
            EXPECT_TRUE(message.contains(QString::number(LIMIT)));
            EXPECT_FALSE(message.contains(QLatin1String("Codewords")));
        }
    }
}

} // namespace
