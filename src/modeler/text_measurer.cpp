#include "modeler/text_measurer.h"

#include <QFontMetricsF>
#include <QHash>
#include <QPainter>
#include <QStringList>

#include <memory>

namespace
{

QStringList LinesOf(const QString &text)
{
    return text.split(QStringLiteral("\r\n"));
}

} // namespace

QFont CFontTextMeasurer::BaseFont(const QString &face)
{
    QFont font(face);
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(BASE_PIXELS);
    return font;
}

const CFontTextMeasurer &CFontTextMeasurer::Instance()
{
    static CFontTextMeasurer measurer;
    return measurer;
}

QSizeF CFontTextMeasurer::Measure(const QString &face, float size, const QString &text) const
{
    if (text.isEmpty() || !(size > 0))
        return QSizeF();
    // Metrics are kept per face: fonts are looked up once, not per node.
    static QHash<QString, std::shared_ptr<QFontMetricsF>> metrics;
    std::shared_ptr<QFontMetricsF> &fm = metrics[face];
    if (!fm)
        fm = std::make_shared<QFontMetricsF>(BaseFont(face));
    qreal width = 0;
    const QStringList lines = LinesOf(text);
    for (const QString &line : lines)
        width = std::max(width, fm->horizontalAdvance(line));
    const qreal scale = qreal(size) / BASE_PIXELS;
    return QSizeF(width * scale, fm->lineSpacing() * lines.size() * scale);
}

void CFontTextMeasurer::DrawText(QPainter &painter, const QString &face, float size, float x, float y,
                                 const QString &text)
{
    if (text.isEmpty() || !(size > 0))
        return;
    const QTransform transform = painter.worldTransform();
    const qreal scale = qreal(size) / BASE_PIXELS;
    if (transform.type() <= QTransform::TxScale && transform.m11() > 0 && transform.m11() == transform.m22()) {
        // Drawn at its size on the device: a scaled font is far faster to
        // draw than scaled glyphs. Positions and line spacing still follow
        // the measured base font, so lines land where the layout put them.
        const qreal pixels = size * transform.m11();
        if (pixels < 0.5)
            return; // too small to be read
        // Fonts and metrics are made once per face and size, not per text.
        struct Cached {
            QFont font;
            qreal ascent;
            qreal lineSpacing;
        };
        static QHash<QString, Cached> fonts;
        const qreal points = pixels * 72.0 / painter.device()->logicalDpiY();
        const QString key = face + QLatin1Char('\n') + QString::number(qRound(points * 20));
        auto it = fonts.find(key);
        if (it == fonts.end()) {
            if (fonts.size() > 512)
                fonts.clear();
            QFont font = BaseFont(face);
            font.setPointSizeF(qRound(points * 20) / 20.0);
            const QFontMetricsF base(BaseFont(face));
            it = fonts.insert(key, Cached{font, base.ascent(), base.lineSpacing()});
        }
        painter.save();
        painter.resetTransform();
        painter.setFont(it->font);
        qreal top = it->ascent * scale;
        for (const QString &line : LinesOf(text)) {
            const QPointF at = transform.map(QPointF(x, y + top));
            painter.drawText(at, line);
            top += it->lineSpacing * scale;
        }
        painter.restore();
        return;
    }
    const QFont font = BaseFont(face);
    const QFontMetricsF fm(font);
    painter.save();
    painter.translate(x, y);
    painter.scale(scale, scale);
    painter.setFont(font);
    qreal top = fm.ascent();
    for (const QString &line : LinesOf(text)) {
        painter.drawText(QPointF(0, top), line);
        top += fm.lineSpacing();
    }
    painter.restore();
}
