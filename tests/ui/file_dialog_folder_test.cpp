#include "ui/file_dialog_folder.h"
#include "ui/file_dialog_guard.h"

#include "support/test_strings.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QTest>
#include <QTreeView>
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
    QTRY_COMPARE_WITH_TIMEOUT(model->rowCount(rootIndex), 3, 30000);
    // The sizes and types come from the dialog's own thread, and the columns
    // follow them.
    const auto whole = [&] {
        for (int row = 0; row < 3; ++row)
            for (int column : {1, 2})
                if (view->header()->sectionSize(column) <
                    view->sizeHintForIndex(model->index(row, column, rootIndex)).width())
                    return false;
        return true;
    };
    EXPECT_TRUE(QTest::qWaitFor(whole, 30000)) << "the columns did not widen to their cells";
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
