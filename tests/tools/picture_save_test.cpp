// The pictures of the document portrait and of a chart, saved onto an older
// picture on a disk that fills up: the old file stays whole and the user is
// told which file was not written and why.

#include "tools_fixture.h"

#include "support/file_size_limit.h"
#include "support/test_files.h"
#include "support/test_strings.h"
#include "tools/chart_browser_dlg.h"
#include "tools/chart_settings.h"
#include "tools/doc_pic_dlg.h"

#include <QDir>
#include <QImage>

#include <functional>
#include <map>

namespace
{

// Saves a picture from each of two dialogs onto an existing file, first under a file size limit
// and then without one. Both dialogs report through the same told list, so it is emptied before
// each save and its content belongs to the save just made. The failing save has to come first,
// because it needs the old bytes on disk to compare with.
class PictureSaveTest : public ToolsDocTest
{
protected:
    QStringList told;
};

TEST_F(PictureSaveTest, AFailedSaveKeepsTheOldPictureAndNamesTheReason)
{
    UseUiStrings({{118703, QStringLiteral("NOT WRITTEN %1: %2")}});
    auto *portrait = new CDocPicDlg(owner.get(), nullptr, &profile);
    portrait->m_tell = [this](const QString &text) { told << text; };
    portrait->show();
    auto *chart = new CChartBrowserDlg(owner.get(), CHART_CODE_MATRIX, nullptr, nullptr, &profile);
    chart->m_tell = [this](const QString &text) { told << text; };
    chart->show();
    const std::map<QString, std::function<bool(const QString &)>> pictures = {
        {"portrait", [portrait](const QString &path) { return portrait->SavePicture(path); }},
        {"chart", [chart](const QString &path) { return chart->SavePicture(path); }},
    };
    for (const auto &[name, save] : pictures) {
        SCOPED_TRACE(name.toStdString());
        const QString folder = dir.filePath(name);
        ASSERT_TRUE(QDir().mkpath(folder));
        const QString path = QDir(folder).filePath(name + QStringLiteral(".bmp"));
        WriteFile(path, "old picture");
        told.clear();
        // Starts as true so that the check for false can pass through the result of the save
        // alone.
        bool saved = true;
        {
            // The old picture is written before this limit exists, and the inner block ends the
            // limit's lifetime before the second save, which must succeed.
            CFileSizeLimit full{rlim_t(200)};
            saved = save(path);
        }
        EXPECT_FALSE(saved);
        ASSERT_EQ(told.size(), 1);
        const QString prefix = QStringLiteral("NOT WRITTEN ") + QDir::toNativeSeparators(path) + QStringLiteral(": ");
        EXPECT_TRUE(told[0].startsWith(prefix)) << told[0].toStdString();
        EXPECT_GT(told[0].size(), prefix.size()) << "no reason given";
        EXPECT_EQ(ReadFile(path), "old picture");
        // Hidden files are counted too, so a partly written temporary file left beside the old
        // picture would make this 2.
        EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 1);

        told.clear();
        EXPECT_TRUE(save(path));
        EXPECT_TRUE(told.isEmpty());
        EXPECT_FALSE(QImage(path, "BMP").isNull());
    }
    portrait->close();
    chart->close();
    SetUiStringProvider(nullptr);
}

} // namespace
