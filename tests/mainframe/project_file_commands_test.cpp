// The open project stays locked to this program through every command that
// touches files: the real file dialogs list the project's folder, and the
// commands read and write files beside it.

#include "frame_fixture.h"

#include "common/project_generator.h"
#include "data/coding_fields.h"
#include "data/data_engine.h"
#include "data/project_settings.h"
#include "data/row_cursor.h"
#include "data/topic_ids.h"
#include "platform/sql_database.h"
#include "platform/sql_value.h"
#include "platform/file_utils.h"
#include "platform/held_files.h"
#include "support/child_program.h"
#include "support/test_strings.h"
#include "ui/file_dialog_guard.h"

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

// Whether another process finds the file locked. The look is taken in
// another program: a descriptor opened and closed here would itself drop the
// lock. Its exit code: 0 locked, 1 not, 2 not looked at.
TEST_CHILD_PART(ProbesTheLock)
{
    const int fd = ::open(QFile::encodeName(args.value(0)).constData(), O_RDONLY);
    if (fd < 0)
        return 2;
    struct flock probe = {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    probe.l_start = 0x40000000; // the byte range database locks use
    probe.l_len = 512;
    if (fcntl(fd, F_GETLK, &probe) != 0)
        return 2;
    return probe.l_type == F_UNLCK ? 1 : 0;
}

bool LockedForOtherProcesses(const QString &path)
{
    return RunChildProgram("ProbesTheLock", {path}) == 0;
}

// The modal dialog on screen, if any (offscreen windows are never active, so
// the window list is asked rather than the active modal widget).
QDialog *ShownModalDialog()
{
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *dialog = qobject_cast<QDialog *>(widget))
            if (dialog->isVisible() && dialog->isModal())
                return dialog;
    return nullptr;
}

ino_t InodeOf(const QString &path)
{
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

// The real file dialogs, answered the way a user would: the dialog shows the
// folder for a while (its list asks for icons and types), then takes a name.
class CLockFrame : public CTestFrame
{
public:
    CLockFrame(CTalDoc *document, CProfile *profile, bool startUp)
        : CTestFrame(document, profile, startUp)
    {
        // Any other modal dialog a command opens is accepted as it stands.
        m_acceptor.setInterval(20);
        QObject::connect(&m_acceptor, &QTimer::timeout, this, [] {
            QDialog *modal = ShownModalDialog();
            if (!modal || qobject_cast<QFileDialog *>(modal))
                return;
            if (auto *box = qobject_cast<QMessageBox *>(modal)) {
                QAbstractButton *button = box->defaultButton();
                if (!button)
                    button = box->buttons().value(0);
                if (button)
                    button->click();
            } else {
                modal->accept();
            }
        });
        m_acceptor.start();
    }
    int dialogsShown = 0;

    QString PromptForFile(int, const QString &) override
    {
        const QString answer = NextAnswer();
        if (!answer.isEmpty())
            ShowFolderInDialog(answer);
        return answer;
    }
    QStringList PromptForFiles(int) override
    {
        const QString answer = NextAnswer();
        if (answer.isEmpty())
            return {};
        ShowFolderInDialog(answer);
        return {answer};
    }
    bool RunUserNameDialog(QString &name, QStringList &history) override
    {
        name = QStringLiteral("Zweite Forscherin");
        history << name;
        return true;
    }

private:
    QTimer m_acceptor;
    QString NextAnswer()
    {
        if (fileAnswers.empty())
            return QString();
        const QString answer = fileAnswers.front();
        fileAnswers.pop_front();
        return answer;
    }
    // The program's file dialog (as every dialog of it is made: guarded) on
    // the answer's folder, shown until its list has asked for every file's
    // type, the project's among them.
    void ShowFolderInDialog(const QString &answer)
    {
        QFileDialog dialog(this);
        GuardFileDialog(dialog);
        dialog.setViewMode(QFileDialog::Detail);
        const QString folder = QFileInfo(answer).absolutePath();
        dialog.setDirectory(folder);
        dialog.show();
        const auto *view = dialog.findChild<QTreeView *>(QStringLiteral("treeView"));
        const qsizetype files = QDir(folder).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot).size();
        const auto listed = [view, files] {
            const QAbstractItemModel *model = view ? view->model() : nullptr;
            if (!model || model->rowCount(view->rootIndex()) < files)
                return false;
            for (int row = 0; row < model->rowCount(view->rootIndex()); ++row)
                if (model->index(row, 2, view->rootIndex()).data().toString().isEmpty())
                    return false;
            return true;
        };
        EXPECT_TRUE(QTest::qWaitFor(listed, 60000)) << folder.toStdString();
        QApplication::processEvents();
        ++dialogsShown;
        dialog.reject();
    }
};

class FileCommandsTest : public FrameTest
{
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        ProjectGeneratorOptions options;
        options.texts = 4;
        options.codes = 6;
        options.codings = 30;
        options.memos = 3;
        options.textBytes = 800;
        QString error;
        ASSERT_TRUE(GenerateProject(ProjectPath(), options, &error)) << qPrintable(error);
        ASSERT_TRUE(GenerateProject(ProjectPath(QStringLiteral("other.tl3")), options, &error))
            << qPrintable(error);
        QFile rtf(dir.filePath(QStringLiteral("Interview.rtf")));
        ASSERT_TRUE(rtf.open(QIODevice::WriteOnly));
        rtf.write("{\\rtf1\\ansi Ein kurzer Text.\\par}");
        rtf.close();

        doc->m_strProjectPath = ProjectPath();
        frame = std::make_unique<CLockFrame>(doc.get(), &profile, false);
        frame->show();
        QApplication::processEvents();
        frame->OnDeferredStartup();
        ASSERT_TRUE(doc->HasEngine());
        ASSERT_TRUE(LockedForOtherProcesses(ProjectPath()));
        m_walInode = InodeOf(ProjectPath() + QStringLiteral("-wal"));
        ASSERT_NE(m_walInode, ino_t(0));
    }
    void TearDown() override
    {
        if (frame && doc->HasEngine())
            frame->CloseProject();
        SetUiStringProvider({});
        FrameTest::TearDown();
    }
    CLockFrame &Frame() { return static_cast<CLockFrame &>(*frame); }

    ino_t m_walInode = 0;
};

TEST_F(FileCommandsTest, EveryFileCommandKeepsTheProjectLocked)
{
    // The commands that end without a window of their own say so in the
    // status bar.
    UseUiStrings({{142402, QStringLiteral("EXCHANGE WRITTEN %1")},
                  {142403, QStringLiteral("COMPACTED TO %1")},
                  {142404, QStringLiteral("MERGED %1")}});
    struct Step {
        const char *name;
        int command;
        QString answer;
        const char *statusLine;
    };
    const QList<Step> steps = {
        {"write teamwork", 20059, dir.filePath(QStringLiteral("team.ttr")), ""},
        {"read teamwork", 20060, dir.filePath(QStringLiteral("team.ttr")), ""},
        {"change user", 33165, QString(), ""},
        {"merge", 32977, dir.filePath(QStringLiteral("other.tl3")), "MERGED "},
        {"import rtf", 20009, dir.filePath(QStringLiteral("Interview.rtf")), ""},
        {"exchange export", 20139, dir.filePath(QStringLiteral("all.tlx")), "EXCHANGE WRITTEN "},
        {"exchange import", 20121, dir.filePath(QStringLiteral("all.tlx")), ""},
        {"compressed copy", 32892, dir.filePath(QStringLiteral("copy.tl3")), "COMPACTED TO "},
        {"open the open project", 32783, ProjectPath(), ""},
        {"merge the open project", 32977, ProjectPath(), ""},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        const int before = Frame().dialogsShown;
        if (!step.answer.isEmpty())
            Frame().fileAnswers = {step.answer};
        Frame().StatusBar()->clearMessage();
        Frame().RunCommand(step.command);
        QApplication::processEvents();
        const QString line = *step.statusLine
                                 ? QLatin1String(step.statusLine) + QDir::toNativeSeparators(step.answer)
                                 : QString();
        EXPECT_EQ(Frame().StatusBar()->currentMessage(), line);
        if (!step.answer.isEmpty()) {
            EXPECT_EQ(Frame().dialogsShown, before + 1) << "the real dialog was not shown";
        }
        EXPECT_TRUE(doc->HasEngine());
        EXPECT_TRUE(LockedForOtherProcesses(ProjectPath()));
        EXPECT_EQ(InodeOf(ProjectPath() + QStringLiteral("-wal")), m_walInode);
    }
    EXPECT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("team.ttr"))));
    EXPECT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("copy.tl3"))));
}

// The line a command left in the status bar speaks of the project it ran
// on: once another project is opened it is gone (the wide pane shows the
// new project's retrieval again).
TEST_F(FileCommandsTest, TheStatusLineOfOneProjectIsGoneInTheNext)
{
    UseUiStrings({{142403, QStringLiteral("COMPACTED TO %1")}});
    const QString copy = dir.filePath(QStringLiteral("copy.tl3"));
    Frame().fileAnswers = {copy};
    Frame().RunCommand(32892);
    ASSERT_EQ(Frame().StatusBar()->currentMessage(),
              QStringLiteral("COMPACTED TO ") + QDir::toNativeSeparators(copy));

    const QString other = dir.filePath(QStringLiteral("other.tl3"));
    Frame().fileAnswers = {other};
    Frame().RunCommand(32783);
    QApplication::processEvents();
    ASSERT_TRUE(doc->HasEngine());
    ASSERT_EQ(QFileInfo(doc->GetEngine()->GetDatabasePath()).fileName(),
              QStringLiteral("other.tl3"));
    EXPECT_EQ(Frame().StatusBar()->currentMessage(), QString());
}

// Another name of the project's file (a hard link, its log) is the project
// too: readers of user-chosen files refuse it instead of dropping the lock.
TEST_F(FileCommandsTest, OtherNamesOfTheOpenProjectAreNotRead)
{
    const QString link = dir.filePath(QStringLiteral("link.rtf"));
    ASSERT_EQ(::link(QFile::encodeName(ProjectPath()).constData(), QFile::encodeName(link).constData()), 0);
    EXPECT_TRUE(IsLockedFileOfThisProcess(link));
    EXPECT_TRUE(IsLockedFileOfThisProcess(ProjectPath() + QStringLiteral("-wal")));
    EXPECT_FALSE(IsLockedFileOfThisProcess(dir.filePath(QStringLiteral("other.tl3"))));

    QByteArray bytes;
    EXPECT_EQ(ReadSmallRegularFile(link, 1 << 20, bytes), SmallFileRead::Unreadable);
    EXPECT_FALSE(CopyFileToFolder(link, dir.filePath(QStringLiteral("nowhere"))));
    Frame().fileAnswers = {link};
    Frame().RunCommand(20009);
    Frame().fileAnswers = {link};
    Frame().RunCommand(32977);
    EXPECT_TRUE(LockedForOtherProcesses(ProjectPath()));
    EXPECT_EQ(InodeOf(ProjectPath() + QStringLiteral("-wal")), m_walInode);

}

// A compressed copy holds the real codings only (not the rows of the last
// query's result) and the colour filters of this session, every colour.
TEST_F(FileCommandsTest, ACompressedCopyHoldsRealCodingsAndTheWholeFilter)
{
    CIdArray ids;
    doc->GetStore().ListKeys(TOPIC_CODINGS, ids);
    ASSERT_GE(ids.size(), 3);
    RowCursor row;
    ASSERT_TRUE(doc->GetStore().ReadRow(TOPIC_CODINGS, ids.last(), row, false));
    row.SetInt(CodingField::CODE, 0);
    ASSERT_TRUE(row.WriteRow(false, false));
    const QList<int> filter{0x0000FF, 0x00FF00, 0xFF0000};
    g_colorCodingsFilter = filter;

    const QString copy = dir.filePath(QStringLiteral("small.tl3"));
    Frame().fileAnswers = {copy};
    Frame().RunCommand(32892);
    CDataEngine engine;
    ASSERT_TRUE(engine.OpenDatabase(copy));
    CSqlDatabase *db = engine.GetDatabase();
    EXPECT_EQ(db->QueryValue(QStringLiteral("SELECT count(*) FROM [Codings] WHERE [WordID]=0")).ToInt(), 0);
    EXPECT_EQ(db->QueryValue(QStringLiteral("SELECT count(*) FROM [Codings]")).ToInt(), ids.size() - 1);
    QString stored;
    ASSERT_TRUE(engine.GetSetupValue(QStringLiteral("ColorCodingsFilter"), stored));
    EXPECT_EQ(ParseSettingsList(stored), filter);
}

} // namespace
