// Whether a project's rows hang together: a project built by the program's
// own commands does, and each kind of broken reference or counter is named.

#include "coding_fixture.h"

#include "data/object_fields.h"
#include "data/project_consistency.h"
#include "platform/sql_database.h"
#include "support/test_files.h"

#include <QFile>

namespace
{

// Builds a small sound project through the document's commands and checks project files for faults
// through a connection of its own.
class ProjectConsistencyTest : public CodingDocTest
{
protected:
    // Texts in a group, codes, codings and a memo of every kind, made as
    // the program makes them.
    void BuildProject()
    {
        // The codings are laid out so that the counters are known: the first text has two, one by
        // the code and one by its subcode, and the second text has one by the code. The code
        // therefore has two codings as well, one in each text.
        const int group = Group();
        const int first = Text(group);
        const int second = Text(group);
        const int code = Code();
        const int sub = Code(code);
        Mark(first, code, 0, 10);
        Mark(first, sub, 20, 30);
        Mark(second, code, 5, 15);
        bool created = false;
        ASSERT_NE(doc->GetOrCreateTextMemo(first, created, true), 0);
        ASSERT_NE(doc->GetOrCreateGroupMemo(group, created, true), 0);
        ASSERT_NE(doc->GetOrCreateSetMemo(Set(), created, true), 0);
        ASSERT_NE(doc->GetOrCreateCodeMemo(sub, created, QString(), true), 0);
        ASSERT_NE(doc->NewTextMemo(second, 3, 1), 0);
        // Filled last, because a failed ASSERT above returns early; the caller has to stop on such
        // a failure before it uses these ids.
        ids = {group, first, second, code, sub};
    }

    // Returns an empty string for a sound project and the reported fault otherwise. A file that
    // does not open gives a text of its own, so it cannot pass for a sound one.
    QString FaultOf(const QString &file, ConsistencyScope scope)
    {
        CSqlDatabase db;
        if (!db.Open(file, SqlOpenMode::Exclusive))
            return QStringLiteral("not opened");
        QString fault;
        const bool sound = CheckProjectConsistency(db, scope, fault);
        return sound ? QString() : fault;
    }

    QList<int> ids; // group, first text, second text, code, subcode
};

// The sound project is checked first through the open document. Its file is then kept as bytes,
// and each case breaks a fresh copy with SQL, so that one case's damage cannot reach the next.
TEST_F(ProjectConsistencyTest, AProjectMadeByTheProgramHangsTogetherAndEachBreakIsNamed)
{
    ASSERT_NO_FATAL_FAILURE(BuildProject());
    // The subcode's coding is not counted for its parent; the "code counter" case relies on this
    // 2.
    ASSERT_EQ(Int(TOPIC_CODEWORDS, ids[3], CodeField::CODES), 2);
    {
        QString fault;
        EXPECT_TRUE(CheckProjectConsistency(*doc->GetEngine()->GetDatabase(),
                                            ConsistencyScope::ReferencesAndCounters, fault))
            << fault.toStdString();
    }
    // The document lets go of the project before its file is read, so that the bytes hold the
    // finished project without depending on a log beside it.
    doc.reset();
    const QByteArray project = ReadFile(path);
    ASSERT_FALSE(project.isEmpty());

    const QString group = QString::number(ids[0]);
    const QString first = QString::number(ids[1]);
    const QString code = QString::number(ids[3]);
    const QString sub = QString::number(ids[4]);
    const struct {
        const char *name;
        QString sql;
        // Only a part of the message, looked for with contains, so a case can leave out memo ids
        // the test does not know. In the "text counter" case a NULL counter is expected to be
        // reported as 0 against the 2 codings present.
        QString fault; // empty: still sound
        // True where the rows still refer to each other properly and just a stored count is wrong;
        // a check of references alone must then find nothing.
        bool countersOnly;
    } cases[] = {
        {"coding without its text", QStringLiteral("DELETE FROM [Texts] WHERE [ID]=") + first,
         QStringLiteral("belongs to text %1, which does not exist").arg(first), false},
        {"coding without its code", QStringLiteral("DELETE FROM [Codewords] WHERE [ID]=") + sub,
         QStringLiteral("has code %1, which does not exist").arg(sub), false},
        {"code counter", QStringLiteral("UPDATE [Codewords] SET [Codes]=7 WHERE [ID]=") + code,
         QStringLiteral("code %1 counts 7 codings but has 2").arg(code), true},
        {"text counter", QStringLiteral("UPDATE [Texts] SET [Codes]=NULL WHERE [ID]=") + first,
         QStringLiteral("text %1 counts 0 codings but has 2").arg(first), true},
        {"memo of a missing code",
         QStringLiteral("UPDATE [Memos] SET [WordID]=999 WHERE [WordID]=") + sub,
         QStringLiteral("the owner of memo"), false},
        {"memo of a missing group",
         QStringLiteral("UPDATE [Memos] SET [GroupID]=999 WHERE [TextID]=0 AND [GroupID]=") +
             group,
         QStringLiteral("the owner of memo"), false},
        // A text's memo names the text's group too: that alone is no fault.
        {"text memo in a group", QStringLiteral("UPDATE [Memos] SET [GroupID]=") + group +
                                     QStringLiteral(" WHERE [TextID]<>0"),
         QString(), false},
        {"one memo for a text and its group",
         QStringLiteral("UPDATE [Textgroups] SET [MemoID]=(SELECT [MemoID] FROM [Texts] WHERE "
                        "[ID]=%1); UPDATE [Memos] SET [GroupID]=%2 WHERE [TextID]<>0")
             .arg(first, group),
         QStringLiteral("is the memo of 2 owners"), false},
        // An owner whose memo is gone is not a fault: the memo is made anew.
        {"memo gone", QStringLiteral("DELETE FROM [Memos] WHERE [WordID]=") + sub, QString(),
         false},
    };
    const QString file = dir.filePath(QStringLiteral("case.tl3"));
    for (const auto &c : cases) {
        // Every case reuses the same file name, so the previous case's broken file is replaced by
        // the sound bytes.
        QFile::remove(file);
        WriteFile(file, project);
        {
            // The inner block ends this connection before FaultOf opens the same file exclusively.
            CSqlDatabase db;
            ASSERT_TRUE(db.Open(file, SqlOpenMode::Exclusive)) << c.name;
            ASSERT_TRUE(db.Execute(c.sql)) << c.name << db.LastError().message.toStdString();
        }
        const QString fault = FaultOf(file, ConsistencyScope::ReferencesAndCounters);
        // The empty case needs its own branch: every string contains the empty string, so contains
        // would accept any fault there.
        if (c.fault.isEmpty())
            EXPECT_TRUE(fault.isEmpty()) << c.name << ": " << fault.toStdString();
        else
            EXPECT_TRUE(fault.contains(c.fault)) << c.name << ": " << fault.toStdString();
        // Exchange files keep other counts in their counters.
        EXPECT_EQ(FaultOf(file, ConsistencyScope::References).isEmpty(),
                  c.fault.isEmpty() || c.countersOnly)
            << c.name;
    }
}

} // namespace
