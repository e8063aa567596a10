// Pictograms of the language bundle: drawn from SVG by the bundle's manifest,
// sharp at any scale, theme icons first, raster bitmaps as before.

#include "ui/bundle_images.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QProcess>
#include <QResource>
#include <QSet>
#include <QTemporaryDir>

#include <map>

namespace
{

// A language bundle made for one test from files given as text, registered
// where the program's bundle goes.
class TestBundle
{
public:
    explicit TestBundle(const std::map<QString, QByteArray> &files)
    {
        QByteArray qrc = "<!DOCTYPE RCC><RCC version=\"1.0\">\n<qresource prefix=\"/\">\n";
        for (const auto &[name, bytes] : files) {
            const QString path = m_dir.filePath(name);
            QDir().mkpath(QFileInfo(path).path());
            QFile file(path);
            EXPECT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(bytes);
            qrc += "  <file alias=\"" + name.toUtf8() + "\">" + path.toUtf8() + "</file>\n";
        }
        qrc += "</qresource>\n</RCC>\n";
        QFile list(m_dir.filePath(QStringLiteral("bundle.qrc")));
        EXPECT_TRUE(list.open(QIODevice::WriteOnly));
        list.write(qrc);
        list.close();
        m_rcc = m_dir.filePath(QStringLiteral("bundle.rcc"));
        QProcess rcc;
        rcc.start(QStringLiteral(TALVER_RCC),
                  {QStringLiteral("--binary"), QStringLiteral("-o"), m_rcc, list.fileName()});
        EXPECT_TRUE(rcc.waitForFinished(30000));
        EXPECT_EQ(rcc.exitCode(), 0) << rcc.readAllStandardError().toStdString();
        m_registered = QResource::registerResource(m_rcc, QStringLiteral("/lang"));
        EXPECT_TRUE(m_registered);
    }
    ~TestBundle()
    {
        if (m_registered)
            QResource::unregisterResource(m_rcc, QStringLiteral("/lang"));
    }

private:
    QTemporaryDir m_dir;
    QString m_rcc;
    bool m_registered = false;
};

// A 15 x 15 drawing: a square of one colour inside a one-pixel frame.
QByteArray Square(const char *fill)
{
    return QByteArray("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"15\" height=\"15\" "
                      "viewBox=\"0 0 15 15\" color=\"#0000ff\">"
                      "<rect x=\"0.5\" y=\"0.5\" width=\"14\" height=\"14\" fill=\"") +
           fill + "\" stroke=\"#000000\"/></svg>";
}

QColor Centre(const QPixmap &pixmap)
{
    const QImage image = pixmap.toImage();
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

bool Blank(const QPixmap &pixmap)
{
    const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) != 0)
                return false;
    return true;
}

const std::map<QString, QByteArray> MANIFEST_FILES = {
    {QStringLiteral("icons/bitmaps.txt"),
     "# test\n"
     "COMMAND 10 red\n"
     "COMMAND 11 tinted theme=talver-test-icon\n"
     "BITMAP 500 15 15\n"
     "red states\n"
     "@11\n"
     "tinted tint=#00ff00\n"
     "BITMAP 501 15 15\n"
     "@99\n"
     "no-such-drawing\n"
     "broken\n"
     "red shiny\n"
     "BITMAP 502 0 15\n"},
    {QStringLiteral("icons/red.svg"), Square("#ff0000")},
    {QStringLiteral("icons/tinted.svg"), Square("currentColor")},
    {QStringLiteral("icons/broken.svg"), "<svg this is not"},
    {QStringLiteral("strips/600.txt"), "SIZE 15 15\n10\n0\n11\n12\n"},
};

} // namespace

TEST(BundleImages, SlotsFollowTheManifest)
{
    TestBundle bundle(MANIFEST_FILES);
    // Four button states, a command's drawing, a tinted drawing.
    const QList<QPixmap> images = LoadBundleImages(500, Qt::cyan, 15);
    ASSERT_EQ(images.size(), 6);
    for (int i : {0, 1, 2})
        EXPECT_EQ(Centre(images[i]), QColor(Qt::red)) << i;
    const QColor disabled = Centre(images[3]);
    EXPECT_EQ(disabled.red(), disabled.green()) << "greyed";
    EXPECT_EQ(disabled.green(), disabled.blue());
    EXPECT_EQ(Centre(images[4]), QColor(Qt::blue)) << "the drawing's own colour";
    EXPECT_EQ(Centre(images[5]), QColor(Qt::green)) << "tinted";
    EXPECT_EQ(images[0].size(), QSize(15, 15));

    // A strip is drawn from its commands in its order; a command without a
    // drawing keeps its place, empty.
    const QList<QPixmap> strip = LoadBundleImages(600, Qt::cyan, 15);
    ASSERT_EQ(strip.size(), 3);
    EXPECT_EQ(Centre(strip[0]), QColor(Qt::red));
    EXPECT_EQ(Centre(strip[1]), QColor(Qt::blue));
    EXPECT_TRUE(Blank(strip[2]));
    const QImage whole = LoadBundleBitmap(600);
    EXPECT_EQ(whole.size(), QSize(45, 15));

    // Asked at another size, the slots are drawn at that size.
    const QList<QPixmap> small = LoadBundleImages(500, Qt::cyan, 9);
    ASSERT_EQ(small.size(), 6);
    EXPECT_EQ(small[0].size(), QSize(9, 9));
    EXPECT_EQ(Centre(small[0]), QColor(Qt::red));

    // Every fault of the bundle is named.
    const QString problems = BundleImageProblems().join(u'\n');
    for (const char *expected : {"@99", "no-such-drawing", "broken", "shiny", "line 13",
                                 "command 12"})
        EXPECT_TRUE(problems.contains(QLatin1String(expected))) << expected << "\n"
                                                                  << problems.toStdString();
    EXPECT_FALSE(problems.contains(QLatin1String("tinted")));
    EXPECT_EQ(BundleBitmapIds(), (QList<int>{500, 501, 600}));
}

TEST(BundleImages, RasterBitmapsStillLoadWithTheirMaskColour)
{
    // A bundle of the older kind: a strip of two 4-pixel images on cyan.
    QImage raster(8, 4, QImage::Format_RGB32);
    raster.fill(Qt::cyan);
    raster.setPixelColor(1, 1, Qt::red);
    raster.setPixelColor(6, 2, Qt::blue);
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        raster.save(&buffer, "PNG");
    }
    TestBundle bundle({{QStringLiteral("bitmaps/700.png"), png}});
    const QList<QPixmap> images = LoadBundleImages(700, Qt::cyan, 4);
    ASSERT_EQ(images.size(), 2);
    const QImage first = images[0].toImage();
    EXPECT_EQ(first.pixelColor(1, 1), QColor(Qt::red));
    EXPECT_EQ(first.pixelColor(0, 0).alpha(), 0);
    EXPECT_EQ(images[1].toImage().pixelColor(2, 2), QColor(Qt::blue));
    ASSERT_EQ(LoadBundleIcons(700, Qt::cyan, 4).size(), 2);
    // Neither drawn nor a raster: nothing.
    EXPECT_TRUE(LoadBundleImages(701, Qt::cyan, 4).isEmpty());
    EXPECT_TRUE(LoadBundleBitmap(701).isNull());
}

TEST(BundleImages, DrawingsStaySharpAtEveryScale)
{
    TestBundle bundle(MANIFEST_FILES);
    const QList<QIcon> icons = LoadBundleIcons(500, Qt::cyan, 15);
    ASSERT_EQ(icons.size(), 6);
    // At twice the scale the frame is two whole device pixels wide, with no
    // blurred edge, and the pixmap says it is for ratio 2.
    const QPixmap twice = icons[0].pixmap(QSize(15, 15), 2.0);
    EXPECT_EQ(twice.size(), QSize(30, 30));
    EXPECT_EQ(twice.devicePixelRatio(), 2.0);
    const QImage image = twice.toImage();
    for (int x : {0, 1})
        EXPECT_EQ(image.pixelColor(x, 15), QColor(Qt::black)) << x;
    EXPECT_EQ(image.pixelColor(2, 15), QColor(Qt::red));
    // In a larger slot a drawing keeps its pixel grid and is centred on
    // whole pixels; where the slot is twice as large, it is drawn twice.
    const QImage wide = icons[0].pixmap(QSize(17, 17), 1.0).toImage();
    EXPECT_EQ(wide.pixelColor(0, 8).alpha(), 0);
    EXPECT_EQ(wide.pixelColor(1, 8), QColor(Qt::black));
    const QImage big = icons[0].pixmap(QSize(36, 36), 1.0).toImage();
    EXPECT_EQ(big.pixelColor(2, 18).alpha(), 0);
    EXPECT_EQ(big.pixelColor(3, 18), QColor(Qt::black));
    EXPECT_EQ(big.pixelColor(4, 18), QColor(Qt::black));
    EXPECT_EQ(big.pixelColor(5, 18), QColor(Qt::red));
    // A disabled icon is grey.
    const QColor grey = Centre(icons[0].pixmap(QSize(15, 15), 1.0, QIcon::Disabled));
    EXPECT_EQ(grey.red(), grey.blue());

    // Cutting a strip drawn for ratio 2 counts image pixels, not device pixels.
    QImage strip(16, 8, QImage::Format_ARGB32);
    strip.fill(Qt::transparent);
    strip.setPixelColor(9, 1, Qt::red);
    strip.setDevicePixelRatio(2.0);
    const QList<QPixmap> pieces = SplitImageStrip(strip, Qt::cyan, 4);
    ASSERT_EQ(pieces.size(), 2);
    EXPECT_EQ(LogicalWidth(pieces[1]), 4);
    EXPECT_EQ(pieces[1].toImage().pixelColor(1, 1), QColor(Qt::red));
}

TEST(BundleImages, TheDesktopThemeIconComesFirst)
{
    QTemporaryDir themes;
    const QString folder = themes.filePath(QStringLiteral("talvertest/16x16/actions"));
    ASSERT_TRUE(QDir().mkpath(folder));
    QFile index(themes.filePath(QStringLiteral("talvertest/index.theme")));
    ASSERT_TRUE(index.open(QIODevice::WriteOnly));
    index.write("[Icon Theme]\nName=talvertest\nDirectories=16x16/actions\n\n"
                "[16x16/actions]\nSize=16\nType=Fixed\n");
    index.close();
    QImage magenta(16, 16, QImage::Format_ARGB32);
    magenta.fill(Qt::magenta);
    ASSERT_TRUE(magenta.save(folder + QStringLiteral("/talver-test-icon.png")));
    const QStringList oldPaths = QIcon::themeSearchPaths();
    const QString oldName = QIcon::themeName();
    QIcon::setThemeSearchPaths({themes.path()});
    QIcon::setThemeName(QStringLiteral("talvertest"));

    TestBundle bundle(MANIFEST_FILES);
    // Slot 4 is command 11, whose theme icon exists; the others are drawn.
    EXPECT_EQ(Centre(LoadBundleIcons(500, Qt::cyan, 15)[4].pixmap(QSize(15, 15), 1.0)),
              QColor(Qt::magenta));
    EXPECT_EQ(Centre(LoadBundleImages(500, Qt::cyan, 15)[4]), QColor(Qt::magenta));
    EXPECT_EQ(Centre(LoadBundleImages(500, Qt::cyan, 15)[0]), QColor(Qt::red));

    QIcon::setThemeName(oldName);
    QIcon::setThemeSearchPaths(oldPaths);
    // Without the theme the drawing stands in.
    EXPECT_EQ(Centre(LoadBundleImages(500, Qt::cyan, 15)[4]), QColor(Qt::blue));
}

TEST(BundleImages, BothShippedBundlesDrawEverySlotOfEveryImage)
{
    for (const char *lang : {"eng", "ger"}) {
        SCOPED_TRACE(lang);
        const QString rcc = QStringLiteral(TALVER_BIN_DIR "/tl2007%1.rcc").arg(QLatin1String(lang));
        ASSERT_TRUE(QResource::registerResource(rcc, QStringLiteral("/lang")));
        EXPECT_EQ(BundleImageProblems(), QStringList());
        // No raster pictures are left: every image is a drawing.
        QStringList rasters;
        for (QDirIterator it(QStringLiteral(":/lang"), QDirIterator::Subdirectories); it.hasNext();) {
            const QString path = it.next();
            if (path.endsWith(QLatin1String(".png")) || path.endsWith(QLatin1String(".bmp")))
                rasters << path;
        }
        EXPECT_EQ(rasters, QStringList());
        const QList<int> ids = BundleBitmapIds();
        // The tool bar strips are drawn from their commands.
        for (int strip : {128, 135, 144, 145, 146, 148, 149, 1000, 3072})
            EXPECT_TRUE(ids.contains(strip)) << strip;
        for (int id : ids) {
            QList<BundleImageSlot> cells;
            QSize size;
            ASSERT_TRUE(BundleBitmapSlots(id, &cells, &size)) << id;
            const QList<QPixmap> images = LoadBundleImages(id, Qt::cyan, size.width(), size.height());
            ASSERT_EQ(images.size(), cells.size()) << id;
            for (int i = 0; i < images.size(); ++i) {
                EXPECT_FALSE(cells[i].drawing.isEmpty()) << id << " slot " << i;
                EXPECT_EQ(LogicalWidth(images[i]), size.width()) << id;
                EXPECT_FALSE(Blank(images[i])) << id << " slot " << i << " "
                                               << cells[i].drawing.toStdString();
            }
        }
        QResource::unregisterResource(rcc, QStringLiteral("/lang"));
    }
}
