#include "ui/file_dialog_folder.h"
#include "data/message_sink.h"
#include "platform/held_files.h"
#include "ui/file_prompt.h"
#include "ui/file_dialog_guard.h"

#include "support/test_strings.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QTest>
#include <QTreeView>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

namespace
{

// The last folder chosen, else the project's, else the documents folder;
// never the working folder, and a folder that is gone counts as none.
TEST(FileDialogFolderTest, LastChoiceThenProjectThenDocuments)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString project = root.filePath(QStringLiteral("project"));
    const QString chosen = root.filePath(QStringLiteral("chosen"));
    ASSERT_TRUE(QDir().mkpath(project) && QDir().mkpath(chosen));
    ResetFileDialogFolder();
    QString open;
    SetProjectFileSource([&open] { return open; });

    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const QString fallback = QDir(documents).exists() ? documents : QDir::homePath();
    EXPECT_EQ(FileDialogFolder(), fallback);
    open = project + QStringLiteral("/Studie.tl3");
    EXPECT_EQ(FileDialogFolder(), project);
    NoteFileDialogChoice(QString());
    EXPECT_EQ(FileDialogFolder(), project);
    EXPECT_EQ(NotedFileDialogChoice(chosen + QStringLiteral("/Codes.txt")),
              chosen + QStringLiteral("/Codes.txt"));
    EXPECT_EQ(FileDialogFolder(), chosen);

    // A proposed bare name goes into that folder; a full path keeps its own.
    EXPECT_EQ(FileDialogStart(QStringLiteral("Memo.rtf")), chosen + QStringLiteral("/Memo.rtf"));
    EXPECT_EQ(FileDialogStart(project + QStringLiteral("/x.rtf")), project + QStringLiteral("/x.rtf"));
    EXPECT_EQ(FileDialogStart(), chosen);

    ASSERT_TRUE(QDir(chosen).removeRecursively());
    EXPECT_EQ(FileDialogFolder(), project);
    SetProjectFileSource(nullptr);
    ResetFileDialogFolder();
    EXPECT_NE(FileDialogFolder(), QDir::currentPath());
}

// The detail view of a file dialog shows every row's size and type whole,
// and a suffix the MIME database does not know names the file by it.
TEST(FileDialogGuardTest, SizeAndTypeColumnsShowTheirWholeTexts)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    for (const char *name : {"Studie.tl3", "Interview mit Frau Müller.rtf", "Notizen.txt"}) {
        QFile file(root.filePath(QString::fromUtf8(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(1234567, 'x'));
    }
    UseUiStrings({{142612, QStringLiteral("%s file")}});
    QFileDialog dialog;
    GuardFileDialog(dialog);
    dialog.setViewMode(QFileDialog::Detail);
    dialog.setDirectory(root.path());
    dialog.resize(700, 400);
    dialog.show();
    auto *view = dialog.findChild<QTreeView *>(QStringLiteral("treeView"));
    ASSERT_NE(view, nullptr);
    QAbstractItemModel *model = view->model();
    const QModelIndex rootIndex = view->rootIndex();
    QTRY_COMPARE_WITH_TIMEOUT(model->rowCount(rootIndex), 3, 5000);
    QTest::qWait(200);
    QStringList types;
    for (int row = 0; row < 3; ++row) {
        types << model->index(row, 2, rootIndex).data().toString();
        for (int column : {1, 2}) {
            const QModelIndex index = model->index(row, column, rootIndex);
            EXPECT_GE(view->header()->sectionSize(column), view->sizeHintForIndex(index).width())
                << qPrintable(index.data().toString());
        }
    }
    SetUiStringProvider({});
    EXPECT_TRUE(types.contains(QStringLiteral("TL3 file"))) << qPrintable(types.join(u','));
}

} // namespace

namespace
{

class AnsweringSink : public CMessageSink
{
public:
    int ShowMessage(const QString &text, const QString &, unsigned style) override
    {
        shown << text;
        return (style & MSG_BUTTON_MASK) == MSG_YESNO ? answer : ANSWER_OK;
    }
    QStringList shown;
    int answer = ANSWER_NO;
};

// A name typed into the program's own save dialog: the open project's file is
// refused before any question, another file that exists is asked about (and
// kept when the answer is no), a new one is taken without a word.
TEST(FilePromptTest, TheProjectIsRefusedBeforeTheQuestionWhetherToReplace)
{
    UseUiStrings({{142000, QStringLiteral("held %s")}, {142001, QStringLiteral("replace %s?")}});
    QTemporaryDir dir;
    const QString project = dir.filePath(QStringLiteral("p.tl3"));
    const QString other = dir.filePath(QStringLiteral("other.rtf"));
    const QString fresh = dir.filePath(QStringLiteral("new.rtf"));
    for (const QString &path : {project, other}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write("x") == 1);
    }
    const int holder = 0;
    HoldLockedFile(project, &holder);
    AnsweringSink sink;
    SetFilePromptMessageSink(&sink);
    SetFilePromptAnswer({});

    struct Case {
        QString typed;
        int answer;
        QString result;
        QStringList shown;
    };
    const QList<Case> cases = {
        {project, ANSWER_YES, QString(), {QStringLiteral("held ") + project}},
        {other, ANSWER_NO, QString(), {QStringLiteral("replace ") + other + u'?'}},
        {other, ANSWER_YES, other, {QStringLiteral("replace ") + other + u'?'}},
        {fresh, ANSWER_NO, fresh, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        sink.shown.clear();
        sink.answer = c.answer;
        QTimer typing;
        typing.setInterval(20);
        QObject::connect(&typing, &QTimer::timeout, [&] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *dialog = qobject_cast<QFileDialog *>(w); dialog && dialog->isVisible()) {
                    dialog->selectFile(c.typed);
                    dialog->accept();
                }
        });
        typing.start();
        FilePrompt prompt = MakeFilePrompt("test", FilePromptMode::Save, QStringLiteral("Save"),
                                           dir.path(), QString());
        EXPECT_EQ(QDir::cleanPath(PromptFileName(nullptr, prompt)), QDir::cleanPath(c.result));
        EXPECT_EQ(sink.shown, c.shown);
    }
    SetFilePromptMessageSink(nullptr);
    ReleaseLockedFile(&holder);
}

} // namespace
