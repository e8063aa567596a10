// The paragraph-number column of the document browser as it is painted.

#include "panes/browser_columns.h"
#include "panes/browser_marks.h"

#include <gtest/gtest.h>

#include <QImage>

namespace
{

// Every character on the first line: markers stand at the column's top.
class TopLineGeometry : public CEditorGeometry
{
public:
    int TextLength() const override { return 40; }
    int LineFromChar(int) const override { return 0; }
    int LineCount() const override { return 1; }
    int LineIndex(int) const override { return 0; }
    int PositionY(int) const override { return 0; }
    int TextBottom() const override { return 16; }
    int FirstVisibleLine() const override { return 0; }
    int ClientHeight() const override { return 200; }
};

} // namespace

// A geo-link marker in the first paragraph leaves the number boxes of the
// paragraphs after it white.
TEST(ParagraphColumn, NumberBoxesAfterAGeoLinkMarkerStayWhite)
{
    CBrowserMarks marks;
    marks.paragraphs = {0, 10, 11, 20, 21, 30};
    marks.paragraphY = {0, 40, 40, 80, 80, 120};
    marks.firstVisibleParagraph = 0;
    marks.lastVisibleParagraph = 4;
    TopLineGeometry geometry;
    CParagraphColumnWnd column;
    column.SetMarks(&marks);
    column.SetEditor(&geometry);
    column.m_geoBarShown = true;
    column.m_geoLinks = {2};
    column.resize(column.m_markerWidth + column.m_numberWidth, 130);
    QImage image(column.size(), QImage::Format_RGB32);
    column.render(&image);

    const int x = column.width() - 3; // inside each box, right of its number
    EXPECT_EQ(image.pixelColor(x, 30), QColor(Qt::white));
    EXPECT_EQ(image.pixelColor(x, 70), QColor(Qt::white));
    EXPECT_EQ(image.pixelColor(x, 110), QColor(Qt::white));
    // The marker itself is painted, left of the boxes.
    EXPECT_NE(image.pixelColor(column.m_markerWidth / 2 - 1, 8), QColor(Qt::white));
}
