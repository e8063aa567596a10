/*
 * Checks the document portrait: the geometry that maps a 30 by 40 grid of cells onto an area, the
 * widget that paints the cells, and the dialog that switches between four prepared pairs of colour
 * and coding arrays. A cell's index in the grid is also its index in both arrays, so painting and
 * clicking agree on which coding a cell stands for. The dialog points the widget at one pair,
 * reports a clicked coding to its owner and keeps its two switches in the profile. The last test
 * checks that the document delivers 1200 colours even for texts without codings or with broken
 * content.
 */
#include "tools_fixture.h"

#include "tools/doc_pic_dlg.h"
#include "tools/doc_pic_wnd.h"

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>

namespace
{

TEST(DocPicGeometry, CellsFillOrCentreTheArea)
{
    const DocPicGeometry exact(300, 400);
    EXPECT_EQ(exact.cell, 10);
    EXPECT_EQ(exact.left, 0);
    EXPECT_EQ(exact.top, 0);
    // The smaller fit decides: 600 / 30 is 20 but 400 / 40 is 10, so the cell is 10. The grid is
    // then 300 wide, and half of the remaining 300 goes to the left.
    const DocPicGeometry wide(600, 400);
    EXPECT_EQ(wide.cell, 10);
    EXPECT_EQ(wide.left, 150);
    EXPECT_EQ(wide.top, 0);

    // Inside a cell: its entry; the lines between cells and outside: none.
    EXPECT_EQ(exact.HitTest({1, 1}), 0);
    EXPECT_EQ(exact.HitTest({8, 8}), 0);
    EXPECT_EQ(exact.HitTest({9, 5}), -1);
    EXPECT_EQ(exact.HitTest({10, 5}), -1);
    // Column 1 and row 2 give 1 + 30 * 2 = 61. The last cell, column 29 and row 39, gives 29 + 30
    // * 39 = 1199.
    EXPECT_EQ(exact.HitTest({15, 25}), 1 + 30 * 2);
    EXPECT_EQ(exact.HitTest({295, 395}), 1199);
    // The centred grid covers x from 150 to 450, so 100 lies before it and 455 after it.
    EXPECT_EQ(wide.HitTest({100, 5}), -1);
    EXPECT_EQ(wide.HitTest({455, 5}), -1);
    // An area of 20 by 20 leaves less than one pixel per cell; the hit test then finds no cell.
    EXPECT_EQ(DocPicGeometry(20, 20).HitTest({0, 0}), -1);
}

TEST(DocPicWnd, PaintsCellsOnlyForAFullArray)
{
    CDocPicWnd picture;
    picture.resize(300, 400);
    std::vector<std::uint32_t> colors(1200, 0x0000FF); // red as COLORREF
    std::vector<std::int32_t> ids(1200, 0);
    // Index 31 is column 1 in row 1, which covers the point (15, 15) at a cell size of 10.
    ids[31] = 77;
    // The widget works on these vectors themselves: the later resize of colors takes effect
    // without a second call. They have to stay alive as long as it paints or answers clicks.
    picture.SetArrays(&colors, &ids);
    QImage image(300, 400, QImage::Format_RGB32);
    {
        // The inner block ends the painter before the pixels of the image are read.
        QPainter painter(&image);
        picture.Paint(painter);
    }
    EXPECT_EQ(image.pixelColor(5, 5), QColor(255, 0, 0));
    EXPECT_NE(image.pixelColor(9, 5), QColor(255, 0, 0)); // the line keeps the background
    EXPECT_EQ(picture.CodingAt({15, 15}), 77);
    EXPECT_EQ(picture.CodingAt({5, 5}), 0);

    // One entry short is enough to drop the whole picture. Paint() also covers the red cells left
    // in the image by the first pass, and CodingAt() gives 0 although ids is still complete.
    colors.resize(1199);
    {
        QPainter painter(&image);
        picture.Paint(painter);
    }
    EXPECT_NE(image.pixelColor(5, 5), QColor(255, 0, 0));
    EXPECT_EQ(picture.CodingAt({15, 15}), 0);
}

class DocPicTest : public ToolsDocTest
{
protected:
    // Gives each pair its own colour and the coding id pair + 1, so the id that a click reports
    // reveals which pair is on show.
    CDocPicDlg *Portrait()
    {
        auto *d = new CDocPicDlg(owner.get(), nullptr, &profile);
        for (int pair = 0; pair < 4; ++pair) {
            d->m_colors[pair].assign(1200, 0x10 * (pair + 1));
            d->m_ids[pair].assign(1200, pair + 1);
        }
        d->m_strTitleSuffix = "Interview";
        d->show();
        return d;
    }
};

TEST_F(DocPicTest, SwitchesPickPrecomputedPairsAndAreRemembered)
{
    auto *d = Portrait();
    EXPECT_TRUE(d->windowTitle().endsWith("Interview"));
    EXPECT_EQ(d->SelectedPair(), 0);
    const std::uint32_t *first = d->m_colors[0].data();
    // The pair number is 1 for the full view plus 2 for the intersection. The clicks below
    // therefore lead from 0 to 1, 3 and 2, and two more clicks on the full view end at 2 again.
    d->Action(CDocPicDlg::ID_FULL_VIEW)->trigger();
    EXPECT_EQ(d->SelectedPair(), 1);
    EXPECT_EQ(d->Picture()->Colors(), &d->m_colors[1]);
    EXPECT_TRUE(d->Action(CDocPicDlg::ID_FULL_VIEW)->isChecked());
    d->Action(CDocPicDlg::ID_INTERSECT)->trigger();
    EXPECT_EQ(d->SelectedPair(), 3);
    d->Action(CDocPicDlg::ID_FULL_VIEW)->trigger();
    EXPECT_EQ(d->SelectedPair(), 2);
    d->Action(CDocPicDlg::ID_FULL_VIEW)->trigger();
    d->Action(CDocPicDlg::ID_FULL_VIEW)->trigger();
    // Toggling never recomputes: the arrays are the ones filled in.
    EXPECT_EQ(d->m_colors[0].data(), first);

    // A click on a cell tells the owner its coding.
    const DocPicGeometry g(d->Picture()->width(), d->Picture()->height());
    const QPoint inside = g.CellRect(0, 0).center();
    QMouseEvent press(QEvent::MouseButtonPress, inside, d->Picture()->mapToGlobal(inside),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(d->Picture(), &press);
    // Pair 2 is selected, and its cells all hold the id 3.
    EXPECT_EQ(owner->clicks, QList<int>{3});

    const QString bmp = dir.filePath("portrait.bmp");
    EXPECT_TRUE(d->SavePicture(bmp));
    EXPECT_FALSE(QImage(bmp).isNull());

    d->Action(CDocPicDlg::ID_CLOSE)->trigger();
    QApplication::processEvents();
    EXPECT_EQ(profile.GetInt("DocPic", "FullView", 0), 0);
    EXPECT_EQ(profile.GetInt("DocPic", "Intersect", 0), 1);
    auto *next = Portrait();
    EXPECT_EQ(next->SelectedPair(), 2);
    next->reject();

    // Garbage settings fall back to the defaults.
    profile.WriteString("DocPic", "FullView", "x");
    profile.WriteString("DocPic", "WindowPos", "9,9");
    auto *fallback = Portrait();
    EXPECT_FALSE(fallback->FullView());
    fallback->reject();
}

TEST_F(DocPicTest, TextsWithoutCodingsOrReadableTextStillGetAPortrait)
{
    const int plain = Text();
    CDWordArray colors;
    std::vector<std::int32_t> ids;
    EXPECT_TRUE(doc->BuildColorSegments(plain, 1200, false, false, colors, ids, false));
    EXPECT_EQ(colors.size(), 1200u);
    const int code = Code();
    const QByteArray broken = "{\\rtf1 broken";
    const int damaged = NewRow(TOPIC_TEXTS, {}, &broken, TextField::TEXT);
    Mark(damaged, code, 0, 5);
    // Only the size is checked for the unclosed RTF, since the caller needs 1200 entries whatever
    // the return value says.
    doc->BuildColorSegments(damaged, 1200, true, true, colors, ids, false);
    EXPECT_EQ(colors.size(), 1200u);
}

} // namespace
