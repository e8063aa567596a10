#include "frame_fixture.h"

#include "shell/language_bundle.h"
#include "shell/program_strings.h"

#include <QFile>
#include <QImage>

namespace
{

// Images of a list that show something: not every pixel is the mask colour.
int DrawnImages(const QList<QPixmap> &images)
{
    int drawn = 0;
    for (const QPixmap &pixmap : images) {
        const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
        bool any = false;
        for (int y = 0; y < image.height() && !any; ++y)
            for (int x = 0; x < image.width() && !any; ++x)
                any = qAlpha(image.pixel(x, y)) != 0;
        drawn += any ? 1 : 0;
    }
    return drawn;
}

} // namespace

TEST_F(FrameTest, BothLanguageBundlesFillEveryImageListOfTheWindow)
{
    // The lists, their image sizes and how many images their users ask for:
    // the tree icons by object state, the memo types 0 to 10, the activation
    // marks, the tool windows' icons and the wait popup's icons.
    const struct {
        const char *name;
        const QList<QPixmap> &(CMainFrame::*list)() const;
        QSize size;
        int count;
    } lists[] = {
        {"tree images", &CMainFrame::TreeImages, {16, 16}, 18},
        {"memo icons", &CMainFrame::MemoIcons, {11, 11}, 11},
        {"tree state images", &CMainFrame::TreeStateImages, {7, 7}, 2},
        {"16-pixel icons", &CMainFrame::ImageList16, {16, 16}, 24},
        {"36-pixel icons", &CMainFrame::ImageList36, {36, 36}, 16},
        {"status icons", &CMainFrame::StatusIcons, {16, 16}, 12},
    };
    const QString program = dir.filePath(QStringLiteral("program")) + u'/';
    ASSERT_TRUE(QDir().mkpath(program));
    for (const auto &[lang, number] : {std::pair{"eng", 1}, std::pair{"ger", 0}}) {
        SCOPED_TRACE(lang);
        const QString name = QStringLiteral("tl2007%1.rcc").arg(QLatin1String(lang));
        ASSERT_TRUE(QFile::copy(QStringLiteral(TALVER_BIN_DIR "/") + name, program + name));
        CLanguageBundle bundle;
        ASSERT_TRUE(bundle.Load(program, number, ProgramString(PROGRAM_STRING_BUILD)).ok);
        CMainFrame &f = MakeFrame();
        for (const auto &l : lists) {
            const QList<QPixmap> &images = (f.*l.list)();
            ASSERT_EQ(images.size(), l.count) << l.name;
            EXPECT_EQ(images.first().size(), l.size) << l.name;
            EXPECT_EQ(DrawnImages(images), l.count) << l.name;
        }
        // The popup of a project being opened shows its icon.
        EXPECT_FALSE(f.ImageList36().value(0).isNull());
        frame.reset();
        bundle.Unload();
    }
}
