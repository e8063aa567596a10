#pragma once

#include <QPoint>
#include <QRect>
#include <QWidget>

#include <cstdint>
#include <vector>

// The cell grid of a document portrait: 30 columns by 40 rows, cells of
// equal size, centred in the picture area. Cell (c, r) is entry c + 30 r.
struct DocPicGeometry {
    static constexpr int COLUMNS = 30;
    static constexpr int ROWS = 40;
    static constexpr int CELLS = COLUMNS * ROWS;

    DocPicGeometry(int width, int height);
    int cell = 0; // side of a cell in pixels
    int left = 0; // left edge of the grid
    int top = 0;  // top edge of the grid

    // The coloured inside of a cell (the lines between cells excluded).
    QRect CellRect(int column, int row) const;
    // The entry whose inside holds the point, -1 on a line or outside.
    int HitTest(const QPoint &point) const;
};

// Draws the cells of a portrait in their colours (COLORREF values) and tells
// its owner which coding a clicked cell stands for.
class CDocPicWnd : public QWidget
{
    Q_OBJECT

public:
    static constexpr int CONTROL_ID = 535;

    explicit CDocPicWnd(QWidget *parent = nullptr);

    // The arrays drawn (not owned); a colour array of another size than
    // DocPicGeometry::CELLS leaves only the background.
    void SetArrays(const std::vector<std::uint32_t> *colors, const std::vector<std::int32_t> *ids);
    const std::vector<std::uint32_t> *Colors() const { return m_colors; }
    // The coding id of the cell under a point, 0 for none.
    int CodingAt(const QPoint &point) const;
    // Paints the portrait into a painter of the widget's size.
    void Paint(QPainter &painter) const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    bool HasPicture() const;

    const std::vector<std::uint32_t> *m_colors = nullptr;
    const std::vector<std::int32_t> *m_ids = nullptr;
};
