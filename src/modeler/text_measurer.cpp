#include "modeler/text_measurer.h"

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QTextLayout>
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

namespace
{

// What a text looks like in one face: the face and the text (and, for
// drawn texts, the size on the device). Equal keys draw equal pixels, so
// a cache keyed by them never needs to be told of a change.
struct TextKey {
    QString face;
    QString text;
    int size = 0; // twentieths of a point on the device; 0 for measures
    int dpi = 0;
    bool operator==(const TextKey &o) const
    {
        return size == o.size && dpi == o.dpi && text == o.text && face == o.face;
    }
};

size_t qHash(const TextKey &key, size_t seed = 0)
{
    return qHashMulti(seed, key.face, key.text, key.size, key.dpi);
}

// The widest line and the number of lines, in pixels of the base font.
struct Measured {
    qreal width = 0;
    int lines = 0;
};

// Glyphs of each line of a text laid out once, their baseline at y = 0.
struct LaidOutText {
    QList<QList<QGlyphRun>> lines;
};

// Caches are dropped whole when they grow past this many texts: a model
// shows far fewer, so this only bounds memory after long sessions.
constexpr qsizetype MAX_CACHED_TEXTS = 8192;

const QFontMetricsF &BaseMetrics(const QString &face)
{
    // Metrics are kept per face: fonts are looked up once, not per node.
    static QHash<QString, std::shared_ptr<QFontMetricsF>> metrics;
    std::shared_ptr<QFontMetricsF> &fm = metrics[face];
    if (!fm)
        fm = std::make_shared<QFontMetricsF>(CFontTextMeasurer::BaseFont(face));
    return *fm;
}

} // namespace

QSizeF CFontTextMeasurer::Measure(const QString &face, float size, const QString &text) const
{
    if (text.isEmpty() || !(size > 0))
        return QSizeF();
    const QFontMetricsF &fm = BaseMetrics(face);
    // Shaping a text is the costly part and labels are measured on every
    // paint: the base-font size of each text is kept.
    static QHash<TextKey, Measured> measured;
    TextKey key{face, text};
    auto it = measured.constFind(key);
    if (it == measured.cend()) {
        if (measured.size() >= MAX_CACHED_TEXTS)
            measured.clear();
        Measured m;
        const QStringList lines = LinesOf(text);
        for (const QString &line : lines)
            m.width = std::max(m.width, fm.horizontalAdvance(line));
        m.lines = int(lines.size());
        it = measured.insert(key, m);
    }
    const qreal scale = qreal(size) / BASE_PIXELS;
    return QSizeF(it->width * scale, fm.lineSpacing() * it->lines * scale);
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
        QPaintDevice *device = painter.device();
        const int dpi = device->logicalDpiY();
        const qreal points = pixels * 72.0 / dpi;
        // The glyphs of a text at a size are laid out once and drawn from
        // then on without shaping; they are the glyphs and positions a
        // text drawn with the font would get, so the pixels are the same.
        static QHash<TextKey, std::shared_ptr<const LaidOutText>> laidOut;
        const TextKey key{face, text, qRound(points * 20), dpi};
        auto it = laidOut.constFind(key);
        if (it == laidOut.cend()) {
            if (laidOut.size() >= MAX_CACHED_TEXTS)
                laidOut.clear();
            QFont font = BaseFont(face);
            font.setPointSizeF(key.size / 20.0);
            auto made = std::make_shared<LaidOutText>();
            for (const QString &line : LinesOf(text)) {
                QTextLayout layout(line, font, device);
                layout.setCacheEnabled(true);
                layout.beginLayout();
                const QTextLine textLine = layout.createLine();
                layout.endLayout();
                QList<QGlyphRun> runs = layout.glyphRuns();
                const qreal ascent = textLine.isValid() ? textLine.ascent() : 0;
                for (QGlyphRun &run : runs) {
                    QList<QPointF> positions = run.positions();
                    for (QPointF &p : positions)
                        p.ry() -= ascent;
                    run.setPositions(positions);
                }
                made->lines << runs;
            }
            it = laidOut.insert(key, std::move(made));
        }
        const QFontMetricsF &base = BaseMetrics(face);
        const std::shared_ptr<const LaidOutText> glyphs = *it;
        painter.setWorldTransform(QTransform());
        qreal top = base.ascent() * scale;
        for (const QList<QGlyphRun> &line : glyphs->lines) {
            const QPointF at = transform.map(QPointF(x, y + top));
            for (const QGlyphRun &run : line)
                painter.drawGlyphRun(at, run);
            top += base.lineSpacing() * scale;
        }
        painter.setWorldTransform(transform);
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
