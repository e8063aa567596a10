// The image-only headers over the document browser and the retrieved segments.

#include "panes/browser_edit_ctrl.h"

#include <gtest/gtest.h>

#include <QHash>
#include <QImage>
#include <QPixmap>
#include <QResource>

#include <memory>

namespace
{

// Pixels of `rect` in `image` that differ from the colour most of them have.
int InkPixels(const QImage &image, const QRect &rect)
{
    QHash<QRgb, int> counts;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            ++counts[image.pixel(x, y)];
    int most = 0;
    for (int n : std::as_const(counts))
        most = std::max(most, n);
    return int(rect.width() * rect.height()) - most;
}

// Each of the two items of both headers carries its own 9-pixel image of its
// header's bitmap, and the header paints it.
TEST(PaneHeaders, EachItemShowsAndPaintsItsImage)
{
    const QString rcc = QStringLiteral(TALVER_BIN_DIR "/tl2007eng.rcc");
    ASSERT_TRUE(QResource::registerResource(rcc, QStringLiteral("/lang")));
    std::unique_ptr<CBrowserHeader> headers[] = {std::make_unique<CBrowserHeader>(),
                                                 std::make_unique<CSegmentsHeader>()};
    QList<QImage> firstImages;
    for (const auto &header : headers) {
        SCOPED_TRACE(header->metaObject()->className());
        header->resize(200, 14);
        header->resizeSection(0, 40);
        header->resizeSection(1, 160);
        QList<QImage> images;
        for (int section = 0; section < 2; ++section) {
            const QPixmap image =
                header->model()->headerData(section, Qt::Horizontal, Qt::DecorationRole).value<QPixmap>();
            ASSERT_FALSE(image.isNull()) << "section " << section;
            EXPECT_EQ(qRound(image.deviceIndependentSize().width()), 9);
            images << image.toImage();
        }
        EXPECT_NE(images[0], images[1]);
        firstImages << images[0];

        const QImage shown = header->grab().toImage().scaled(header->size());
        for (int section = 0; section < 2; ++section) {
            const int left = header->sectionViewportPosition(section);
            // The image stands at the item's left, clear of its divider.
            EXPECT_GE(InkPixels(shown, QRect(left + 2, 2, 18, 10)), 8) << "section " << section;
        }
    }
    // The two headers draw their columns with images of their own.
    EXPECT_NE(firstImages[0], firstImages[1]);
    QResource::unregisterResource(rcc, QStringLiteral("/lang"));
}

} // namespace
