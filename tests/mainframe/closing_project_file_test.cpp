// Closing the program when the disk refuses to take the log back into the
// project file: the user is told once where the last changes are.

#include "frame_fixture.h"

#include "data/data_engine.h"
#include "data/tal_doc.h"
#include "support/full_disk_vfs.h"
#include "support/test_strings.h"

#include <QDir>
#include <QFileInfo>

namespace
{

TEST_F(FrameTest, ClosingOnAFullDiskSaysOnceThatTheLastChangesAreInTheLogBesideTheProject)
{
    full_disk::Install();
    UseUiStrings({{146472, QStringLiteral("KEPT %s IN %s")}});
    CTestFrame &f = MakeFrame();
    const QString path = ProjectPath();
    CDataEngine *engine = doc->OpenProjectFile(path, QStringLiteral("MAIN"));
    ASSERT_TRUE(engine);
    ASSERT_TRUE(doc->OnProjectOpened(engine, false));
    ASSERT_NE(doc->NewCode(0, QStringLiteral("Kept"), 0), 0);

    full_disk::FillAfter(0);
    const bool closed = f.close();
    full_disk::FillAfter(-1);
    EXPECT_TRUE(closed);
    const QString native = QDir::toNativeSeparators(path);
    EXPECT_EQ(f.messages.filter(QStringLiteral("KEPT ")).size(), 1) << f.messages.join('|').toStdString();
    EXPECT_TRUE(f.messages.value(0).startsWith(QStringLiteral("KEPT %1 IN %1-wal").arg(native)));
    EXPECT_EQ(doc->GetEngine(), nullptr);
    EXPECT_GT(QFileInfo(path + QStringLiteral("-wal")).size(), 0);
    SetUiStringProvider(nullptr);
}

} // namespace
