#pragma once

#include <QFont>
#include <QSizeF>
#include <QString>

class QPainter;

// Measures node and label texts in model units: the font is a face at a
// height in model units, lines break only at CR LF and each starts at the
// left edge. The drawing and the layout share one measurer, so screen,
// exported picture and printout lay a node out alike.
class CTextMeasurer
{
public:
    virtual ~CTextMeasurer() = default;
    virtual QSizeF Measure(const QString &face, float size, const QString &text) const = 0;
};

// The measurer of the installed fonts. Fonts are made at a fixed pixel
// height and scaled, since a font's pixel size is whole but model sizes are
// fractional. A face that is not installed falls back to a similar one; the
// stored face name stays.
class CFontTextMeasurer : public CTextMeasurer
{
public:
    static constexpr int BASE_PIXELS = 100;

    QSizeF Measure(const QString &face, float size, const QString &text) const override;

    static QFont BaseFont(const QString &face);
    // Draws the text with its top-left corner at (x, y) in the painter's
    // model units, lines as Measure counts them.
    static void DrawText(QPainter &painter, const QString &face, float size, float x, float y,
                         const QString &text);

    static const CFontTextMeasurer &Instance();
};
