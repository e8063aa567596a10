// The end of a session (SIGTERM) reaches the program while something waits
// for a user who is not there: a box the close shows on a full disk, a drag
// whose mouse button is never let go, a name typed into a tree's name editor,
// words typed in edit mode that the disk refused. From the signal to the end
// nobody answers: the program ends on its own, as Exit ends it, and keeps
// what was typed. The program runs as a process of its own
// (tests/programs/ending_program.cpp) and the signal comes from here.

#include "common/project_generator.h"
#include "data/data_engine.h"
#include "data/tal_doc.h"
#include "data/topic_ids.h"
#include "support/xvfb_server.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <csignal>
#include <functional>
#include <string>

namespace
{

struct Ending {
    bool ready = false; // the step was played
    bool ended = false; // the program ended on its own after the signal
    int exitCode = -1;
    QString errors; // what it wrote to the error output
};

// Starts the program with `step` on `project`, sends SIGTERM once the step is
// under way (and `beforeSignal` has run) and waits for the end. With
// `display` the program runs on that X server, else on the offscreen
// platform. Without `signal` the step ends the program itself; `variables`
// ("NAME=value") are set for the program.
Ending EndDuring(const char *step, const QString &dataDir, const QString &project,
                 const QString &display = QString(), const std::function<void()> &beforeSignal = {},
                 bool signal = true, const QStringList &variables = {})
{
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const QString &variable : variables)
        environment.insert(variable.section(u'=', 0, 0), variable.section(u'=', 1));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"),
                       display.isEmpty() ? QStringLiteral("offscreen") : QStringLiteral("xcb"));
    if (!display.isEmpty())
        environment.insert(QStringLiteral("DISPLAY"), display);
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(TALVER_ENDING_PROGRAM),
                  {QString::fromLatin1(step), dataDir, project});
    Ending ending;
    if (!program.waitForStarted(30000))
        return ending;
    QByteArray said;
    while (!said.contains("ready\n") && program.state() == QProcess::Running &&
           program.waitForReadyRead(120000))
        said += program.readAllStandardOutput();
    ending.ready = said.contains("ready\n");
    if (ending.ready) {
        if (beforeSignal)
            beforeSignal();
        const pid_t pid = pid_t(program.processId());
        if (signal && pid > 0)
            ::kill(pid, SIGTERM);
    }
    // Far longer than an end takes on a busy machine; an end that waits for
    // someone never comes.
    ending.ended = program.waitForFinished(60000);
    if (!ending.ended) {
        program.kill();
        program.waitForFinished(10000);
    }
    ending.exitCode = program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1;
    ending.errors = QString::fromLocal8Bit(program.readAllStandardError());
    if (!ending.ready)
        ADD_FAILURE() << "the step was not played: exit code " << ending.exitCode << "\n"
                      << ending.errors.toStdString();
    return ending;
}

class EndWithoutAnswer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        project = dir.filePath(QStringLiteral("project.tl3"));
        Generate(project);
    }

    // A small project of two texts and two codes at `path`.
    static void Generate(const QString &path)
    {
        ProjectGeneratorOptions options;
        options.texts = 2;
        options.codes = 2;
        options.codings = 4;
        options.memos = 0;
        QString error;
        ASSERT_TRUE(GenerateProject(path, options, &error)) << error.toStdString();
    }

    // The names of the project's codes as a reopen finds them.
    QStringList StoredCodeNames() const
    {
        CTalDoc doc;
        CDataEngine *engine = doc.OpenProjectFile(project, QStringLiteral("MAIN"));
        if (!engine || !doc.OnProjectOpened(engine, false))
            return {QStringLiteral("(not opened)")};
        CIdArray codes;
        doc.m_store.ListKeys(TOPIC_CODEWORDS, codes);
        QStringList names;
        for (int code : std::as_const(codes))
            names << doc.m_store.GetRowText(TOPIC_CODEWORDS, code, false);
        names.sort();
        return names;
    }
    bool LogIsLeft() const { return QFileInfo::exists(project + QStringLiteral("-wal")); }

    QTemporaryDir dir;
    QString project;
};

std::string Said(const Ending &ending)
{
    return "exit code " + std::to_string(ending.exitCode) + ", error output:\n" +
           ending.errors.toStdString();
}

} // namespace

// The disk is full when the end comes: the close cannot write the log back
// into the project file. What its box says goes to the error output, the log
// stays beside the file as the box says, and the program ends; the next open
// takes the change from the log.
TEST_F(EndWithoutAnswer, OnAFullDiskTheCloseTellsTheErrorOutputAndKeepsTheLog)
{
    const QStringList before = StoredCodeNames();
    const Ending ending = EndDuring("full-disk", dir.path(), project);
    ASSERT_TRUE(ending.ready);
    EXPECT_TRUE(ending.ended) << Said(ending);
    EXPECT_EQ(ending.exitCode, 0) << Said(ending);
    EXPECT_TRUE(ending.errors.contains(QStringLiteral("They are kept in the log file")))
        << Said(ending);
    EXPECT_TRUE(LogIsLeft());
    QStringList expected = before;
    expected << QStringLiteral("Kept");
    expected.sort();
    EXPECT_EQ(StoredCodeNames(), expected);
}

// A drag of a code is under way, its mouse button never let go, when the end
// comes: the drag is cancelled as Escape cancels it (nothing dropped) and the
// program ends as Exit ends it.
TEST_F(EndWithoutAnswer, ADragUnderWayIsCancelledAndTheProgramEnds)
{
    CXvfbServer display;
    if (!display.Start())
        GTEST_SKIP() << "needs Xvfb: the offscreen platform ends a drag at once";
    const QStringList before = StoredCodeNames();
    const Ending ending = EndDuring("drag", dir.path(), project, display.Name());
    ASSERT_TRUE(ending.ready);
    EXPECT_TRUE(ending.ended) << Said(ending);
    EXPECT_EQ(ending.exitCode, 0) << Said(ending);
    EXPECT_FALSE(LogIsLeft());
    EXPECT_EQ(StoredCodeNames(), before);
}

// A new name typed into the code tree's name editor, not yet entered, is
// stored as losing the focus would store it.
TEST_F(EndWithoutAnswer, ANameTypedIntoTheTreesNameEditorIsStored)
{
    const Ending ending = EndDuring("rename", dir.path(), project);
    ASSERT_TRUE(ending.ready);
    EXPECT_TRUE(ending.ended) << Said(ending);
    EXPECT_EQ(ending.exitCode, 0) << Said(ending);
    EXPECT_FALSE(LogIsLeft());
    EXPECT_TRUE(StoredCodeNames().contains(QStringLiteral("Typed")))
        << StoredCodeNames().join(u'|').toStdString();
}

// Words typed in edit mode that the full disk refused, its box not answered,
// when the end comes: nobody is there to make room or to choose, so the words
// are kept in a rich-text file of their own, beside the project or, when its
// folder takes none, in the data folder. The error output says where, and
// the program ends.
TEST_F(EndWithoutAnswer, TypedWordsTheDiskRefusedAreKeptInAFileAndTheProgramEnds)
{
    struct Case {
        const char *name;
        bool folderGone; // the project's folder is gone (a stick pulled out)
    };
    const Case cases[] = {{"beside the project", false},
                          {"in the data folder, the project's folder gone", true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = dir.filePath(QStringLiteral("projects"));
        const QString dataDir = dir.filePath(QStringLiteral("data"));
        ASSERT_TRUE(QDir().mkpath(folder) && QDir().mkpath(dataDir));
        const QString edited = folder + QStringLiteral("/edited.tl3");
        ASSERT_NO_FATAL_FAILURE(Generate(edited));
        const Ending ending = EndDuring("edit", dataDir, edited, QString(), [&] {
            if (c.folderGone)
                QDir(folder).removeRecursively();
        });
        ASSERT_TRUE(ending.ready);
        EXPECT_TRUE(ending.ended) << Said(ending);
        EXPECT_EQ(ending.exitCode, 0) << Said(ending);
        const QFileInfoList kept = QDir(c.folderGone ? dataDir : folder)
                                       .entryInfoList({QStringLiteral("*.rtf")}, QDir::Files);
        ASSERT_EQ(kept.size(), 1) << Said(ending);
        EXPECT_TRUE(ending.errors.contains(kept.first().absoluteFilePath())) << Said(ending);
        QFile file(kept.first().absoluteFilePath());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_TRUE(file.readAll().contains("Typed words "));
        QDir(folder).removeRecursively();
        QDir(dataDir).removeRecursively();
    }
}

// Neither the project's folder nor the data folder takes the words (both
// gone): the home folder and the temporary folder are tried as well, and the
// message names every folder tried with its reason, or the file where one of
// them took the words.
TEST_F(EndWithoutAnswer, TypedWordsNoFolderTakesNameEveryPlaceTried)
{
    struct Case {
        const char *name;
        bool temporaryFolderThere;
    };
    const Case cases[] = {{"no folder takes them", false},
                          {"the temporary folder takes them", true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = dir.filePath(QStringLiteral("projects"));
        const QString dataDir = dir.filePath(QStringLiteral("data"));
        // A home that is a file, and a temporary folder that is one too
        // (nothing can be made in them) or a folder.
        const QString home = dir.filePath(QStringLiteral("home"));
        const QString temporary = dir.filePath(QStringLiteral("temporary"));
        ASSERT_TRUE(QDir().mkpath(folder) && QDir().mkpath(dataDir));
        for (const QString &path : {home, temporary}) {
            if (path == temporary && c.temporaryFolderThere)
                continue;
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
        if (c.temporaryFolderThere)
            ASSERT_TRUE(QDir().mkpath(temporary));
        const QString edited = folder + QStringLiteral("/edited.tl3");
        ASSERT_NO_FATAL_FAILURE(Generate(edited));
        const Ending ending = EndDuring(
            "edit", dataDir, edited, QString(),
            [&] {
                QDir(folder).removeRecursively();
                QDir(dataDir).removeRecursively();
            },
            true, {QStringLiteral("HOME=") + home, QStringLiteral("TMPDIR=") + temporary});
        ASSERT_TRUE(ending.ready);
        EXPECT_TRUE(ending.ended) << Said(ending);
        EXPECT_EQ(ending.exitCode, 0) << Said(ending);
        const QFileInfoList kept =
            c.temporaryFolderThere
                ? QDir(temporary).entryInfoList({QStringLiteral("*.rtf")}, QDir::Files)
                : QFileInfoList();
        if (c.temporaryFolderThere) {
            ASSERT_EQ(kept.size(), 1) << Said(ending);
            EXPECT_TRUE(
                ending.errors.contains(QStringLiteral("Your changes are kept in the file ") +
                                       kept.first().absoluteFilePath()))
                << Said(ending);
        } else {
            const qsizetype at = ending.errors.indexOf(QStringLiteral(
                "The edited text could not be saved in the project before the program ended, nor "
                "kept in a file. These folders were tried:"));
            ASSERT_GE(at, 0) << Said(ending);
            const QString told = ending.errors.mid(at);
            for (const QString &tried : {folder, dataDir, home, temporary})
                EXPECT_TRUE(told.contains(QLatin1Char('\n') + tried + QStringLiteral(": ")))
                    << tried.toStdString() << "\n"
                    << Said(ending);
        }
        for (const QString &path : {folder, dataDir, temporary})
            QDir(path).removeRecursively();
        QFile::remove(home);
        QFile::remove(temporary);
    }
}

namespace
{
// The one rich-text file in `folder`, read; empty when there is not exactly one.
QByteArray OnlyKeptFile(const QString &folder, QString *path = nullptr)
{
    const QFileInfoList kept = QDir(folder).entryInfoList({QStringLiteral("*.rtf")}, QDir::Files);
    if (kept.size() != 1)
        return {};
    QFile file(kept.first().absoluteFilePath());
    if (path)
        *path = file.fileName();
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
} // namespace

// The ends the program meets with typed words that the project refused:
// each one keeps the words in a file of its own and says which. The display
// gone while the refusal of edit mode's words waits for an answer; a memo's
// words refused by the full disk when SIGTERM comes; the edited text of a
// project whose name alone nearly fills a file name.
TEST_F(EndWithoutAnswer, EveryEndKeepsTheWordsTheDiskRefusedInAFileItNames)
{
    struct Case {
        const char *step;
        QString projectName;
        bool signal;
        const char *words;
    };
    const Case cases[] = {
        {"edit-display", QStringLiteral("edited.tl3"), false, "Typed words "},
        {"memo", QStringLiteral("edited.tl3"), true, "Memo words "},
        {"edit", QString(120, QChar(0xE4)) + QStringLiteral(".tl3"), true, "Typed words "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.step);
        const QString folder = dir.filePath(QStringLiteral("projects"));
        const QString dataDir = dir.filePath(QStringLiteral("data"));
        ASSERT_TRUE(QDir().mkpath(folder) && QDir().mkpath(dataDir));
        const QString edited = folder + QLatin1Char('/') + c.projectName;
        ASSERT_NO_FATAL_FAILURE(Generate(edited));
        const Ending ending = EndDuring(c.step, dataDir, edited, QString(), {}, c.signal);
        ASSERT_TRUE(ending.ready);
        EXPECT_TRUE(ending.ended) << Said(ending);
        QString path;
        const QByteArray kept = OnlyKeptFile(folder, &path);
        EXPECT_TRUE(kept.contains(c.words)) << Said(ending);
        EXPECT_FALSE(path.isEmpty() || !ending.errors.contains(QDir::toNativeSeparators(path)))
            << Said(ending);
        EXPECT_LE(QFileInfo(path).fileName().toUtf8().size(), 255);
        // Nothing claims a window stays open with the words.
        EXPECT_FALSE(ending.errors.contains(QStringLiteral("The window stays open"))) << Said(ending);
        QDir(folder).removeRecursively();
        QDir(dataDir).removeRecursively();
    }
}
