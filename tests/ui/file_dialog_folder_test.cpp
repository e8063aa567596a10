#include "ui/file_dialog_folder.h"

#include <QDir>
#include <QStandardPaths>
#include <QTemporaryDir>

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

} // namespace
