// Exports on a disk that fills up at any point of the work: each ends either
// with a complete file and success, or with one failure message, no file at
// the target and nothing of its own left beside it.

#include "object_doc_fixture.h"
#include "support/file_size_limit.h"
#include "support/full_disk_vfs.h"
#include "support/test_files.h"

#include "data/chart_values.h"
#include "data/project_files.h"
#include "platform/rich_text_document.h"
#include "platform/sql_database.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <set>

namespace
{

struct Outcome {
    bool ok = false;
    QStringList messages; // what the user was told
};

struct Export {
    const char *name;
    bool database; // the target is a database file (else bytes to read back)
    std::function<Outcome(CTalDoc &, RecordingSink &, const QString &target)> run;
    // The failure names the file (else the caller's message does).
    bool named = true;
};

std::string FilesIn(const QString &folder)
{
    return QDir(folder)
        .entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name)
        .join(QLatin1Char(' '))
        .toStdString();
}

// "ok" and the number of codings of a database file that opens; else a reason.
QString CheckDatabase(const QString &path, qint64 *codings)
{
    CSqlDatabase db;
    if (!db.Open(path, SqlOpenMode::Exclusive))
        return db.LastError().message;
    const QString check = db.QueryValue(QStringLiteral("PRAGMA integrity_check")).ToText();
    *codings = db.QueryValue(QStringLiteral("SELECT count(*) FROM [Codings]")).ToInt();
    db.Close();
    return check;
}

class ExportFullDiskTest : public ObjectDocTest
{
protected:
    void SetUp() override
    {
        full_disk::Install();
        ObjectDocTest::SetUp();
        UseUiStrings({{1042, QStringLiteral("Text")},
                      {57675, QStringLiteral("Code")},
                      {102403, QStringLiteral("NOT WRITTEN %s: %s")},
                      {101953, QStringLiteral("CANNOT OPEN %s")},
                      {101981, QStringLiteral("REFUSED %s")},
                      {24009, QStringLiteral("NOT CREATED %s: %s")}});
        doc->SetMessageSink(&sink);
        // Enough rows that the work takes many writes and a log to write back.
        const int group = AddGroup(QStringLiteral("Interviews"));
        QList<int> codes;
        for (int c = 0; c < 8; ++c)
            codes << AddCode(0, QStringLiteral("Code %1").arg(c));
        for (int t = 0; t < 30; ++t) {
            const int text = AddText(group, QStringLiteral("Interview %1 ").arg(t).repeated(20));
            for (int c : std::as_const(codes))
                AddCoding(text, c, QStringLiteral("Ada"));
            SetInt(TOPIC_TEXTS, text, TEXT_FIELD_STATE, OBJECT_STATE_ACTIVE);
        }
        for (int c : std::as_const(codes))
            SetInt(TOPIC_CODEWORDS, c, CODE_FIELD_STATE, OBJECT_STATE_ACTIVE);
        target = dir.filePath(QStringLiteral("out/target"));
        ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("out")));
    }

    void TearDown() override
    {
        full_disk::FillAfter(-1);
        ObjectDocTest::TearDown();
    }

    // Runs the export on a disk without bounds; the complete result (and,
    // for a database, the number of its codings).
    QByteArray Reference(const Export &e)
    {
        sink.messages.clear();
        const Outcome outcome = e.run(*doc, sink, target);
        EXPECT_TRUE(outcome.ok) << e.name << " " << outcome.messages.join(" | ").toStdString();
        const QByteArray bytes = ReadFile(target);
        referenceCodings = -1;
        if (e.database) {
            EXPECT_EQ(CheckDatabase(target, &referenceCodings).toStdString(), "ok") << e.name;
        }
        QFile::remove(target);
        return bytes;
    }

    // One run while `makeFull` holds the disk filling; checks the outcome
    // and gives what the user was told.
    void RunFilling(const Export &e, const QByteArray &reference, const QString &point,
                    const std::function<std::shared_ptr<void>()> &makeFull, QStringList *told = nullptr)
    {
        const std::string before = FilesIn(dir.filePath(QStringLiteral("out")));
        sink.messages.clear();
        std::shared_ptr<void> full = makeFull();
        const Outcome outcome = e.run(*doc, sink, target);
        full.reset();
        const std::string at = std::string(e.name) + " at " + point.toStdString();
        if (outcome.ok) {
            EXPECT_TRUE(outcome.messages.isEmpty())
                << at << " " << outcome.messages.join(" | ").toStdString();
            ASSERT_TRUE(QFile::exists(target)) << at;
            if (e.database) {
                qint64 codings = -1;
                EXPECT_EQ(CheckDatabase(target, &codings).toStdString(), "ok") << at;
                EXPECT_EQ(codings, referenceCodings) << at;
            } else {
                EXPECT_EQ(ReadFile(target), reference) << at;
            }
            ++completed;
        } else {
            EXPECT_EQ(outcome.messages.size(), 1)
                << at << " " << outcome.messages.join(" | ").toStdString();
            if (e.named)
                ExpectNamesTheFileWritten(outcome, at);
            EXPECT_FALSE(QFile::exists(target)) << at;
            ++refused;
        }
        QFile::remove(target);
        // Nothing of the export's own stays beside the target.
        EXPECT_EQ(FilesIn(dir.filePath(QStringLiteral("out"))), before) << at;
        if (told)
            *told = outcome.messages;
    }

    // The failure names the file that was written and a reason, not the
    // failure of opening a project.
    void ExpectNamesTheFileWritten(const Outcome &outcome, const std::string &at)
    {
        for (const QString &message : outcome.messages) {
            EXPECT_TRUE(message.contains(QDir::toNativeSeparators(target))) << at << " " << message.toStdString();
            EXPECT_FALSE(message.startsWith(QStringLiteral("CANNOT OPEN"))) << at;
            EXPECT_FALSE(message.contains(QStringLiteral("Unknown error"))) << at;
            EXPECT_FALSE(message.trimmed().endsWith(QLatin1Char(':'))) << at << " " << message.toStdString();
        }
    }

    RecordingSink sink;
    qint64 referenceCodings = -1;
    QString target;
    int completed = 0;
    int refused = 0;
};

Outcome Told(bool ok, RecordingSink &sink)
{
    return {ok, sink.messages};
}
Outcome Returned(bool ok, const QString &error)
{
    return {ok, error.isEmpty() ? QStringList() : QStringList{error}};
}

const Export EXPORTS[] = {
    {"exchange export", true,
     [](CTalDoc &doc, RecordingSink &sink, const QString &path) {
         return Told(doc.ExportExchangeFile(path, 0, 0), sink);
     }},
    {"teamwork export", true,
     [](CTalDoc &doc, RecordingSink &sink, const QString &path) {
         return Told(doc.ExportTeamworkFile(path), sink);
     }},
    {"compacted copy", true,
     [](CTalDoc &doc, RecordingSink &, const QString &path) {
         QString error;
         const bool ok = ProjectFiles::WriteCompactedCopy(*doc.GetEngine(), path, error);
         return Returned(ok, error);
     }},
    {"variables table", false,
     [](CTalDoc &doc, RecordingSink &sink, const QString &path) {
         return Told(doc.ExportVariables(path, nullptr, true), sink);
     }},
    {"coding table", false,
     [](CTalDoc &doc, RecordingSink &sink, const QString &path) {
         return Told(doc.ExportTable(path, false, false), sink);
     }},
    {"code activation", false,
     [](CTalDoc &doc, RecordingSink &sink, const QString &path) {
         return Told(doc.SaveCodeActivation(path), sink);
     }},
    {"chart values", false,
     [](CTalDoc &, RecordingSink &, const QString &path) {
         QString error;
         const bool ok = WriteChartText(
             path, true, {QStringLiteral("a"), QStringLiteral("b")},
             QStringList(400, QStringLiteral("row")),
             [](int row, int column) { return QString::number(row * 7 + column); }, &error);
         return Returned(ok, ok ? QString() : error.isEmpty() ? QStringLiteral("?") : error);
     },
     false},
};

TEST_F(ExportFullDiskTest, DatabaseExportsFillingAtEveryStageCompleteOrLeaveNothing)
{
    for (const Export &e : EXPORTS) {
        if (!e.database)
            continue;
        full_disk::ResetWriteCount();
        const QByteArray reference = Reference(e);
        const int writes = full_disk::WriteCount();
        ASSERT_GT(writes, 4) << e.name;
        // Every write up to the last one (the write-back of the log and the
        // header come at the end) is once the first that finds the disk full.
        std::set<int> points;
        for (int n = 0; n < writes; n += std::max(1, writes / 16))
            points.insert(n);
        for (int n = std::max(0, writes - 6); n <= writes; ++n)
            points.insert(n);
        for (int n : points)
            RunFilling(e, reference, QStringLiteral("write %1 of %2").arg(n).arg(writes), [n] {
                full_disk::FillAfter(n);
                return std::shared_ptr<void>(nullptr, [](void *) { full_disk::FillAfter(-1); });
            });
    }
    EXPECT_GT(refused, 0);
    EXPECT_GT(completed, 0);
}

TEST_F(ExportFullDiskTest, EveryExportFillingAtSeveralSizesCompletesOrLeavesNothing)
{
    for (const Export &e : EXPORTS) {
        const QByteArray reference = Reference(e);
        ASSERT_FALSE(reference.isEmpty()) << e.name;
        const qint64 size = reference.size();
        // The disk ends at once, inside the first block, halfway, just short
        // of the end, and past the end.
        for (const qint64 room : {qint64(0), qint64(1), qint64(100), size / 2, size - 1, size * 4}) {
            QStringList told;
            RunFilling(e, reference, QStringLiteral("%1 of %2 bytes").arg(room).arg(size),
                       [room] { return std::make_shared<CFileSizeLimit>(rlim_t(room)); }, &told);
            // A database stopped by the limit is told by the system's reason,
            // not by the library's "disk I/O error".
            if (e.database) {
                for (const QString &message : told)
                    EXPECT_TRUE(message.contains(QString::fromLocal8Bit(std::strerror(EFBIG))))
                        << e.name << " at " << room << ": " << message.toStdString();
            }
        }
    }
}

TEST_F(ExportFullDiskTest, AnExportIntoAMissingFolderNamesTheFileAndTheReason)
{
    target = dir.filePath(QStringLiteral("no such folder/target"));
    const QString reason = QString::fromLocal8Bit(std::strerror(ENOENT));
    for (const Export &e : EXPORTS) {
        sink.messages.clear();
        const Outcome outcome = e.run(*doc, sink, target);
        EXPECT_FALSE(outcome.ok) << e.name;
        ASSERT_EQ(outcome.messages.size(), 1) << e.name << " " << outcome.messages.join(" | ").toStdString();
        if (e.named)
            ExpectNamesTheFileWritten(outcome, e.name);
        EXPECT_TRUE(outcome.messages[0].contains(reason)) << e.name << " " << outcome.messages[0].toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("no such folder"))));
}

} // namespace
