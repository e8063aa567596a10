#include "platform/replacing_file.h"
#include "platform/sql_database.h"
#include "support/child_program.h"

#include <QApplication>
#include <gtest/gtest.h>

#include <clocale>

// Every suite runs inside one QApplication so that widget tests can build real
// windows on the offscreen platform and non-widget tests see the same setup.
int main(int argc, char **argv)
{
    // As the program starts: a file-size limit fails a write, not the process.
    IgnoreFileSizeLimitSignal();
    ConfigureSqlLibrary();
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen")
                                                                    : qgetenv("QT_QPA_PLATFORM"));
    // Started by a test as another program: only the part it was started for.
    QString part;
    QStringList partArgs;
    const bool child = StartedAsChild(argc, argv, part, partArgs);
    QApplication app(argc, argv);
    std::setlocale(LC_ALL, "C.UTF-8");
    if (child)
        return RunChildPart(part, partArgs);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
