#pragma once

#include <cfloat>

// A rectangle in model units: top-left corner, width and height.
struct RectF {
    float x = 0;
    float y = 0;
    float width = 0;
    float height = 0;

    float Right() const { return x + width; }
    float Bottom() const { return y + height; }
    float CentreX() const { return x + width / 2; }
    float CentreY() const { return y + height / 2; }

    // Empty when it has no area to speak of.
    bool IsEmpty() const { return width <= FLT_EPSILON || height <= FLT_EPSILON; }
    // Half-open: the left and top edges belong to it, the right and bottom not.
    bool Contains(float px, float py) const
    {
        return x <= px && px < x + width && y <= py && py < y + height;
    }
    void Inflate(float dx, float dy)
    {
        x -= dx;
        y -= dy;
        width += 2 * dx;
        height += 2 * dy;
    }
    // The rectangle round both; true when it has area.
    static bool Union(const RectF &a, const RectF &b, RectF &out)
    {
        const float left = a.x < b.x ? a.x : b.x;
        const float top = a.y < b.y ? a.y : b.y;
        const float right = a.Right() > b.Right() ? a.Right() : b.Right();
        const float bottom = a.Bottom() > b.Bottom() ? a.Bottom() : b.Bottom();
        out = RectF{left, top, right - left, bottom - top};
        return !out.IsEmpty();
    }
    bool operator==(const RectF &o) const
    {
        return x == o.x && y == o.y && width == o.width && height == o.height;
    }
};

// A point in model units.
struct PointF {
    float x = 0;
    float y = 0;
};
