// A number names one object for the whole life of a project: the number of a
// deleted object is not given to a new one, in the same session, after a
// reopen, after the program was killed, and in files written before the
// project kept a mark of its numbers. So is the id of a deleted variable.
// A deleted text's search hits go with it.

#include "object_doc_fixture.h"
#include "support/killed_writer.h"

#include "data/activation_conditions.h"
#include "data/field_requests.h"
#include "data/object_rows.h"
#include "data/pane_records.h"
#include "data/row_cursor.h"
#include "data/search_hits.h"
#include "data/variable_list.h"

#include <sqlite3.h>

#include <QFile>

#include <functional>

namespace
{

// Deletes a variable as the variables list does.
bool DeleteVariable(CTalDoc &from, int fieldId)
{
    FieldDeleteRequest request;
    request.topic = TOPIC_TEXTS;
    request.fieldId = fieldId;
    return from.AnswerRequest(request) && request.result;
}

class ObjectNumbersTest : public ObjectDocTest
{
protected:
    // Group G with the texts T1, T2 and T3; T3 is the newest.
    void Build()
    {
        group = AddGroup(QStringLiteral("G"));
        for (const char *name : {"T1", "T2", "T3"})
            texts << AddText(group, QString::fromLatin1(name));
    }

    // Runs statements on the closed project file, as another program would.
    void ExecOnFile(const char *sql)
    {
        pane.reset();
        doc.reset();
        sqlite3 *db = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
        char *error = nullptr;
        EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
        sqlite3_free(error);
        sqlite3_close(db);
        Open();
    }

    QString StoredMark(int topic, const char *kind = "Key")
    {
        QString value;
        EXPECT_TRUE(doc->GetEngine()->GetSetupValue(
            QStringLiteral("Highest%1%2").arg(QLatin1String(kind)).arg(topic), value));
        return value;
    }

    // A text variable made and deleted as the variables editor does it.
    int NewVariable(const QString &name)
    {
        FieldAddRequest add;
        add.topic = TOPIC_TEXTS;
        add.definition = FieldDef(0, name, QString(), FIELD_TYPE_INT,
                                  FIELD_STATE_VISIBLE | FIELD_STATE_USER | FIELD_STATE_VARIABLE, 0);
        EXPECT_TRUE(doc->AnswerRequest(add) && add.result);
        return add.definition.m_id;
    }
    void SetVariable(int text, int fieldId, const QString &value)
    {
        RowCursor row;
        ASSERT_TRUE(Store().ReadRow(TOPIC_TEXTS, text, row, false));
        ASSERT_TRUE(row.SetFieldText(fieldId, value));
    }
    QString Variable(int text, int fieldId)
    {
        RowCursor row;
        FieldCell cell;
        if (!Store().ReadRow(TOPIC_TEXTS, text, row, false) || !row.GetField(fieldId, cell))
            return QStringLiteral("<none>");
        return cell.GetValueText();
    }
    bool HasVariable(int fieldId)
    {
        FieldDef def;
        return Store().GetFieldDef(TOPIC_TEXTS, fieldId, def);
    }

    int group = 0;
    QList<int> texts;
};

} // namespace

// The newest text is deleted and a text made afterwards, in each of the ways
// the project can have been left in between: the new text never takes the
// deleted one's number.
TEST_F(ObjectNumbersTest, TheNumberOfADeletedNewestObjectIsNeverGivenAgain)
{
    struct Case {
        const char *name;
        std::function<void()> between;
    } cases[] = {
        {"same session", [] {}},
        {"reopened", [this] { Reopen(); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Reopen();
        const int newest = AddText(0, QStringLiteral("Newest"));
        ASSERT_TRUE(doc->DeleteObject(TOPIC_TEXTS, newest));
        ASSERT_NO_FATAL_FAILURE(c.between());
        const int made = doc->NewText(0, QStringLiteral("Made"));
        EXPECT_GT(made, newest);
        EXPECT_FALSE(Exists(TOPIC_TEXTS, newest));
    }
}

// Deletes the text args[1] of the project args[0] and waits to be killed.
TEST_CHILD_PART(DeletesATextAndStops)
{
    std::unique_ptr<CTalDoc> doc;
    OpenProjectDocument(doc, args.value(0));
    if (!doc || !doc->DeleteObject(TOPIC_TEXTS, args.value(1).toInt()))
        return 2;
    TellParent("ready");
    for (;;)
        pause();
}

// Killed right after the deletion was stored: the mark went into the file
// with the deletion.
TEST_F(ObjectNumbersTest, AKillAfterTheDeletionKeepsTheNumberUsed)
{
    Build();
    const int newest = texts.last();
    pane.reset();
    doc.reset();
    ASSERT_TRUE(KillWriterMidway("DeletesATextAndStops", {path, QString::number(newest)}, 1000));
    Open();
    EXPECT_FALSE(Exists(TOPIC_TEXTS, newest));
    EXPECT_EQ(doc->NewText(group, QStringLiteral("After the kill")), newest + 1);
}

// A file without a mark (older, or one whose newest rows were never deleted)
// goes by its largest key; one that an older program changed after the mark
// was written goes by whichever is larger. Deleting a row that is not the
// newest writes no mark.
TEST_F(ObjectNumbersTest, FilesWithoutAMarkOrWithAStaleOneGoByTheLargestKey)
{
    Build();
    ASSERT_TRUE(doc->DeleteObject(TOPIC_TEXTS, texts[1]));
    EXPECT_EQ(StoredMark(TOPIC_TEXTS), QString());
    Reopen();
    EXPECT_EQ(doc->NewText(group, QStringLiteral("T4")), texts[2] + 1);

    ASSERT_TRUE(doc->DeleteObject(TOPIC_TEXTS, texts[2] + 1));
    EXPECT_EQ(StoredMark(TOPIC_TEXTS), QString::number(texts[2] + 1));
    // An older program knows nothing of the mark and adds two texts, the
    // first with the deleted text's number.
    ExecOnFile(QStringLiteral("INSERT INTO Texts (ID, Name, GroupID) VALUES (%1, 'Old 1', %2), "
                              "(%3, 'Old 2', %2);")
                   .arg(texts[2] + 1)
                   .arg(group)
                   .arg(texts[2] + 2)
                   .toLatin1()
                   .constData());
    EXPECT_EQ(doc->NewText(group, QStringLiteral("T6")), texts[2] + 3);

    // The file written before the project kept marks: the mark's row is gone.
    ExecOnFile("DELETE FROM sys_Setup WHERE Key LIKE 'HighestKey%';");
    EXPECT_EQ(doc->NewText(group, QStringLiteral("T7")), texts[2] + 4);
    ExecOnFile("INSERT INTO sys_Setup (Key, Value) VALUES ('HighestKey5', 'not a number');");
    EXPECT_EQ(doc->NewText(group, QStringLiteral("T8")), texts[2] + 5);
}

// The hits of the last search in a deleted text go with the text, and the
// windows that list them hear of it; hits in other texts stay, and hits kept
// from before (a word count's) are not listed for a text that is gone.
TEST_F(ObjectNumbersTest, ADeletedTextsSearchHitsGoWithIt)
{
    Build();
    // Opened as the program opens a project, hits and all.
    RecordingSink sink;
    pane.reset();
    ASSERT_NO_FATAL_FAILURE(OpenProjectAsTheProgram(doc, path, &sink));
    pane = std::make_unique<LoggingPane>();
    doc->m_panes.Register(pane.get());
    QList<CTalDoc::SearchHitRow> hits;
    for (int text : {texts[0], texts[2], texts[2]}) {
        CTalDoc::SearchHitRow hit;
        hit.textId = text;
        hit.start = 3;
        hit.end = 7;
        hit.paragraph = 1;
        hit.term = QStringLiteral("word");
        hits << hit;
    }
    ASSERT_TRUE(doc->SetSearchHitRows(hits, false));
    CIdArray before;
    Store().ListKeys(TOPIC_SEARCH_HITS, before);
    ASSERT_EQ(before.size(), 3);
    EXPECT_EQ(doc->m_nHitTextCount, 2);
    pane->log.clear();

    ASSERT_TRUE(doc->DeleteObject(TOPIC_TEXTS, texts[2]));
    CIdArray after;
    Store().ListKeys(TOPIC_SEARCH_HITS, after);
    EXPECT_EQ(after, CIdArray{before[0]});
    EXPECT_EQ(doc->m_nHitTextCount, 1);
    for (int gone : {before[1], before[2]})
        EXPECT_TRUE(pane->log.contains(QStringLiteral("removed %1,%2").arg(TOPIC_SEARCH_HITS).arg(gone)))
            << pane->log.join(u'\n').toStdString();

    // The same hits listed again: only the live text's hit is a row, and its
    // number is none the earlier hits had.
    ASSERT_TRUE(doc->SetSearchHitRows(hits, false));
    Store().ListKeys(TOPIC_SEARCH_HITS, after);
    ASSERT_EQ(after.size(), 1);
    EXPECT_GT(after[0], before[2]);
    SearchHitRow row;
    ASSERT_TRUE(ReadSearchHitRow(Store(), after[0], row));
    EXPECT_EQ(row.textId, texts[0]);
    EXPECT_EQ(doc->m_nHitTextCount, 1);
}

// Deletes the variable args[1] of the project args[0] and waits to be killed.
TEST_CHILD_PART(DeletesAVariableAndStops)
{
    std::unique_ptr<CTalDoc> doc;
    OpenProjectDocument(doc, args.value(0));
    if (!doc || !DeleteVariable(*doc, args.value(1).toInt()))
        return 2;
    TellParent("ready");
    for (;;)
        pause();
}

// The newest variable is deleted and a variable made afterwards, in each of
// the ways the project can have been left in between: the new variable never
// takes the deleted one's id. Deleting a variable that is not the newest
// keeps no mark; a variable an older program added above the mark counts, and
// a file without a mark goes by its largest id.
TEST_F(ObjectNumbersTest, TheIdOfADeletedNewestVariableIsNeverGivenAgain)
{
    Build();
    const int older = NewVariable(QStringLiteral("Older"));
    NewVariable(QStringLiteral("Kept"));
    ASSERT_TRUE(DeleteVariable(*doc, older));
    EXPECT_EQ(StoredMark(TOPIC_TEXTS, "Field"), QString());

    struct Case {
        const char *name;
        std::function<void(int)> deleteNewest;
    } cases[] = {
        {"same session", [this](int newest) { ASSERT_TRUE(DeleteVariable(*doc, newest)); }},
        {"reopened",
         [this](int newest) {
             ASSERT_TRUE(DeleteVariable(*doc, newest));
             Reopen();
         }},
        {"killed right after the deletion",
         [this](int newest) {
             pane.reset();
             doc.reset();
             ASSERT_TRUE(KillWriterMidway("DeletesAVariableAndStops",
                                          {path, QString::number(newest)}, 1000));
             Open();
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const int newest = NewVariable(QStringLiteral("Newest"));
        ASSERT_NO_FATAL_FAILURE(c.deleteNewest(newest));
        EXPECT_FALSE(HasVariable(newest));
        EXPECT_EQ(StoredMark(TOPIC_TEXTS, "Field"), QString::number(newest));
        EXPECT_EQ(NewVariable(QStringLiteral("Made")), newest + 1);
    }

    const int last = NewVariable(QStringLiteral("Last"));
    ASSERT_TRUE(DeleteVariable(*doc, last));
    ExecOnFile(QStringLiteral("INSERT INTO sys_Fields (TopicID, ID, Name, Source, Type, State, "
                              "ParentTopicID) VALUES (%1, %2, 'Old', '', 1, 131, 0);")
                   .arg(TOPIC_TEXTS)
                   .arg(last + 1)
                   .toLatin1()
                   .constData());
    EXPECT_EQ(NewVariable(QStringLiteral("After the old")), last + 2);
    ExecOnFile("DELETE FROM sys_Setup WHERE Key LIKE 'HighestField%';");
    EXPECT_EQ(NewVariable(QStringLiteral("Without a mark")), last + 3);
}

// The deletion of the newest variable and the mark of its id are one write:
// where the mark cannot be written, the variable stays with its values, in
// the program and in the file.
TEST_F(ObjectNumbersTest, ADeletionWhoseMarkIsNotWrittenKeepsTheVariable)
{
    Build();
    const int newest = NewVariable(QStringLiteral("Newest"));
    SetVariable(texts[0], newest, QStringLiteral("7"));
    ExecOnFile("CREATE TRIGGER NoMark BEFORE INSERT ON sys_Setup WHEN NEW.Key LIKE 'HighestField%' "
               "BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    EXPECT_FALSE(DeleteVariable(*doc, newest));
    EXPECT_TRUE(HasVariable(newest));
    ExecOnFile("DROP TRIGGER NoMark;");
    EXPECT_TRUE(HasVariable(newest));
    EXPECT_EQ(Variable(texts[0], newest), QStringLiteral("7"));
}

// What kept a variable's id from before the variable was deleted does not
// reach the variable made next, after a reopen as well: the conditions of an
// activation by variables (a condition chart keeps them), the overview's
// column setting of the variable and values an older program left for it.
TEST_F(ObjectNumbersTest, WhatKeptADeletedVariablesIdNeverReachesANewVariable)
{
    Build();
    const int age = NewVariable(QStringLiteral("Age"));
    SetVariable(texts[0], age, QStringLiteral("45"));
    SetVariable(texts[1], age, QStringLiteral("20"));
    CConditionArray olderThan30;
    ActivationCondition over;
    over.m_fieldId = age;
    over.m_name = QStringLiteral("Age");
    over.m_operator = ACTIVATION_OP_GREATER;
    over.m_value = QStringLiteral("30");
    olderThan30.Add(over);
    const QHash<QString, QString> profile = {
        {QStringLiteral("ObjList%1/Field%2").arg(TOPIC_TEXTS).arg(age), QStringLiteral("0,0,100,1")}};

    ASSERT_TRUE(DeleteVariable(*doc, age));
    ExecOnFile(QStringLiteral("INSERT INTO sys_Values (TopicID, ObjectID, FieldID, Value) "
                              "VALUES (%1, %2, %3, '45');")
                   .arg(TOPIC_TEXTS)
                   .arg(texts[2])
                   .arg(age)
                   .toLatin1()
                   .constData());
    const int children = NewVariable(QStringLiteral("Children"));
    SetVariable(texts[1], children, QStringLiteral("40"));
    Reopen();
    doc->m_readProfile = [&](const QString &section, const QString &key) {
        return profile.value(section + u'/' + key);
    };

    struct Holder {
        const char *name;
        std::function<void()> check;
    } holders[] = {
        {"activation conditions",
         [&] {
             // A condition on a variable the texts no longer have holds.
             doc->ActivateTextsByVariables(olderThan30);
             for (int text : std::as_const(texts)) {
                 int index = 0;
                 EXPECT_TRUE(doc->IsTextActivated(text, index)) << text;
             }
         }},
        {"column setting of the overview",
         [&] {
             doc->DefineMemoryTopics();
             doc->BuildVariableListTopic();
             EXPECT_EQ(Int(TOPIC_VARIABLES, children, VARLIST_FIELD_SHOWN), 1);
         }},
        {"values left in the file",
         [&] {
             EXPECT_EQ(Variable(texts[2], children), QStringLiteral("0"));
             EXPECT_EQ(Variable(texts[1], children), QStringLiteral("40"));
         }},
    };
    for (const Holder &holder : holders) {
        SCOPED_TRACE(holder.name);
        holder.check();
    }
}
