/*
 * Checks that a linked shell script is refused and that the user gets a message box naming its
 * path.
 */
#include "platform/file_utils.h"
#include "platform/ui_strings.h"
#include "ui/ui_utils.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

namespace
{

TEST(LinkedFileMessage, ARefusedFileIsExplainedToTheUser)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString script = dir.filePath(QStringLiteral("run.sh"));
    {
        QFile file(script);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\necho hello\n");
    }
    SetUiStringProvider([](int id) {
        return id == STR_LINKED_FILE_PROGRAM ? QStringLiteral("Not started: %s") : QString();
    });
    // Nothing may reach the desktop; a handler of our own would see it.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), qApp, "quit");

    QString shown;
    // Must be queued before the call below: the message box blocks in its own event loop, where
    // this timer fires, reads the text and closes it. Without it the test would hang.
    QTimer::singleShot(0, [&shown] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            shown = box->text();
            box->close();
        }
    });
    EXPECT_FALSE(OpenLinkedFileForUser(nullptr, script, QString()));
    EXPECT_EQ(shown, QStringLiteral("Not started: ") + QDir::toNativeSeparators(script));

    // The URL handler and the string provider are shared by the whole process, so both are reset
    // for the tests that follow.
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    SetUiStringProvider(nullptr);
}

} // namespace
