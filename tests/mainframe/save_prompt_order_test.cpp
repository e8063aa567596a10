// A command that saves asks whether to replace an existing file only after
// the name has passed the refusal of the open project's own files: the
// project's name gets the refusal alone, another existing file the question
// (and "No" writes nothing), a new name no question. The frame's own file
// prompt runs, with the dialog's answer given by the test and every message
// and question recorded in the order the user would meet them.

#include "frame_fixture.h"

#include "data/message_sink.h"
#include "support/test_strings.h"
#include "tools/search_dlg.h"
#include "ui/file_prompt.h"
#include "wordfreq/qnt_dic_dlg.h"
#include "wordfreq/stop_list_dlg.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <deque>
#include <functional>

namespace
{

class CAskingFrame : public CTestFrame
{
public:
    using CTestFrame::CTestFrame;

    QString PromptForFile(int kind, const QString &initialName) override
    {
        return CMainFrame::PromptForFile(kind, initialName);
    }
    int ShowMessage(const QString &text, const QString &caption, unsigned style) override
    {
        const bool question = (style & MSG_BUTTON_MASK) == MSG_YESNO;
        shown << (question ? QStringLiteral("? ") : QStringLiteral("! ")) + text;
        if (question && !replies.empty()) {
            const int reply = replies.front();
            replies.pop_front();
            return reply;
        }
        return CTestFrame::ShowMessage(text, caption, style);
    }

    QStringList shown;       // "? " questions, "! " messages
    std::deque<int> replies; // answers to the questions, in order
};

class SavePromptOrderTest : public FrameTest
{
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        UseUiStrings({{142000, QStringLiteral("REFUSED %s")}, {142001, QStringLiteral("REPLACE %s")}});
        frame = std::make_unique<CAskingFrame>(doc.get(), &profile, false);
        frame->show();
        QApplication::processEvents();
        project = MakeProjectFile(QStringLiteral("project.tl3"));
        ASSERT_TRUE(frame->SwitchToProject(doc->OpenProjectFile(project, QStringLiteral("MAIN")), false));
        ASSERT_TRUE(doc->NewTextGroup());
        // The dialog back after a No to replacing is cancelled.
        SetFilePromptAnswer([this](const FilePrompt &) {
            return dialogs++ > 0 ? QStringList() : QStringList{answer};
        });
    }
    void TearDown() override
    {
        SetFilePromptAnswer({});
        FrameTest::TearDown();
        SetUiStringProvider(nullptr);
    }

    CAskingFrame &Frame() { return static_cast<CAskingFrame &>(*frame); }

    // Runs the command with the dialog returning `name`; the messages shown,
    // one a line.
    std::string Save(int command, const QString &name, std::deque<int> replies = {})
    {
        answer = name;
        dialogs = 0;
        Frame().shown.clear();
        Frame().replies = std::move(replies);
        frame->RunCommand(command);
        QApplication::processEvents();
        return Frame().shown.join(u'\n').toStdString();
    }

    static QByteArray Read(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QString project;
    QString answer;
    int dialogs = 0;
};

TEST_F(SavePromptOrderTest, TheRefusalComesBeforeAnyQuestionAndNoWritesNothing)
{
    const struct {
        const char *command;
        int id;
        const char *suffix;
    } commands[] = {
        {"compacted copy", 32892, "tl3"},
        {"exchange export", 20139, "tlx"},
    };
    for (const auto &c : commands) {
        SCOPED_TRACE(c.command);
        const QString native = QDir::toNativeSeparators(project);

        // The project's own file: the refusal alone, the project untouched.
        const QByteArray before = Read(project);
        EXPECT_EQ(Save(c.id, project, {ANSWER_YES}), ("! REFUSED " + native).toStdString());
        EXPECT_EQ(Read(project), before);
        EXPECT_EQ(doc->GetEngine()->GetDatabasePath(), project);

        // Another existing file: asked once; "No" keeps it as it was.
        const QString existing = dir.filePath(QStringLiteral("old.") + QLatin1String(c.suffix));
        {
            QFile file(existing);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            ASSERT_EQ(file.write("old contents"), 12);
        }
        const std::string question = ("? REPLACE " + QDir::toNativeSeparators(existing)).toStdString();
        EXPECT_EQ(Save(c.id, existing, {ANSWER_NO}), question);
        EXPECT_EQ(Read(existing), "old contents");
        // "Yes" replaces it.
        EXPECT_EQ(Save(c.id, existing, {ANSWER_YES}), question);
        const QByteArray replaced = Read(existing);
        EXPECT_GT(replaced.size(), 12);
        EXPECT_NE(replaced, "old contents");

        // A new name: written without a question.
        const QString fresh = dir.filePath(QStringLiteral("new.") + QLatin1String(c.suffix));
        EXPECT_EQ(Save(c.id, fresh), "");
        EXPECT_GT(Read(fresh).size(), 0);
        if (QLatin1String(c.suffix) == QLatin1String("tl3")) {
            EXPECT_TRUE(replaced.startsWith("SQLite format 3"));
            EXPECT_TRUE(Read(fresh).startsWith("SQLite format 3"));
        }
        QFile::remove(existing);
        QFile::remove(fresh);
    }
}

// A name typed without its extension: the question names the file that is
// written, and "No" keeps that file as it was.
TEST_F(SavePromptOrderTest, ABareNameIsAskedAboutUnderTheNameItIsWrittenAs)
{
    const struct {
        const char *window, *extension;
        std::function<void()> save;
    } windows[] = {
        {"stop list", "txt", [this] { CStopListDlg(frame.get(), doc.get()).OnExport(); }},
        {"dictionary", "tld", [this] { CQntDicDlg(frame.get(), doc.get(), &profile).OnSaveDictionaryAs(); }},
        {"search settings", "sea", [this] { CSearchDlg(frame.get(), nullptr).OnSave(); }},
    };
    for (const auto &w : windows) {
        SCOPED_TRACE(w.window);
        answer = dir.filePath(QString::fromLatin1(w.window).replace(u' ', u'_'));
        const QString written = answer + u'.' + QLatin1String(w.extension);
        {
            QFile file(written);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            ASSERT_EQ(file.write("old contents"), 12);
        }
        const QString question = QStringLiteral("? REPLACE ") + QDir::toNativeSeparators(written);
        Frame().shown.clear();
        Frame().replies = {ANSWER_NO};
        dialogs = 0;
        w.save();
        EXPECT_EQ(Frame().shown, QStringList{question});
        EXPECT_EQ(Read(written), "old contents");
        Frame().shown.clear();
        Frame().replies = {ANSWER_YES};
        dialogs = 0;
        w.save();
        EXPECT_EQ(Frame().shown, QStringList{question});
        EXPECT_NE(Read(written), "old contents");
        EXPECT_FALSE(QFileInfo::exists(answer));
    }
}

} // namespace
