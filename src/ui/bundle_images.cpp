/*
 * Turns bitmap ids into pixmaps, icons or whole strips by looking an id up in a text manifest,
 * then in a tool bar strip definition, and at last among raster files. The manifest is parsed once
 * per registered bundle and kept in g_cache with the SVG renderers; readers take a shared snapshot
 * of it. FindBitmap yields the slots of an id, and RenderSlot draws one slot at a given pixel
 * size. An unusable drawing leaves a transparent slot instead of shortening the list, because
 * images are picked by index.
 */
#include "ui/bundle_images.h"

#include "ui/menu_resources.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QHash>
#include <QIconEngine>
#include <QMutex>
#include <QPainter>
#include <QResource>
#include <QSet>
#include <QSvgRenderer>

#include <algorithm>
#include <cmath>
#include <memory>

namespace
{

const QString MANIFEST = QStringLiteral(":/lang/icons/bitmaps.txt");

struct BitmapEntry {
    // The size of one slot, not of the whole strip; LoadBundleBitmap multiplies the width by the
    // number of items.
    QSize size;
    QList<BundleImageSlot> items;
};

struct Manifest {
    QHash<int, BitmapEntry> bitmaps;
    // Keyed by command id; serves the tool bar strips and the "@" references of bitmap slots.
    QHash<int, BundleImageSlot> commands;
    // Collected while parsing, which goes on after a bad line, so one mistake does not discard the
    // rest of the manifest.
    QStringList problems;
};

// The parsed manifest and the drawings of the bundle registered now. A bundle
// is told apart by where its manifest lies in memory and how long it is.
struct Cache {
    const uchar *data = nullptr;
    // A bundle without a manifest is recorded as null and -1, the same as a fresh cache, so it is
    // the manifest pointer that tells whether anything has been parsed yet.
    qint64 size = -1;
    std::shared_ptr<const Manifest> manifest;
    QHash<QString, std::shared_ptr<QSvgRenderer>> drawings;
};

// Guards g_cache and is not recursive: CurrentCache must be called with it held, and a holder must
// not call CurrentManifest or Drawing, which lock it themselves.
QMutex g_cacheLock;
Cache g_cache;
std::function<void(int)> g_observer;

QByteArray ReadResourceFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Reads the words from index first on into the slot. Commands pass null for states, which makes
// that option an error for them. On failure the slot may be half filled, and the callers drop it.
bool ParseSlotOptions(const QStringList &words, int first, BundleImageSlot *slot, bool *states,
                      QString *error)
{
    for (int i = first; i < words.size(); ++i) {
        const QString &word = words[i];
        if (word == QLatin1String("disabled")) {
            slot->disabled = true;
        } else if (word == QLatin1String("states")) {
            if (!states) {
                *error = QStringLiteral("\"states\" belongs to a bitmap's slot");
                return false;
            }
            *states = true;
        } else if (word.startsWith(QLatin1String("theme="))) {
            slot->theme = word.mid(6);
        } else if (word.startsWith(QLatin1String("tint="))) {
            slot->tint = QColor(word.mid(5));
            // An unreadable colour has to be caught here, since an invalid tint later means "no
            // tint" and the mistake would go unnoticed.
            if (!slot->tint.isValid()) {
                *error = QStringLiteral("bad colour %1").arg(word);
                return false;
            }
        } else {
            *error = QStringLiteral("unknown option %1").arg(word);
            return false;
        }
    }
    return true;
}

// Reads line by line with current naming the open bitmap, then resolves references in a second
// pass. For example, "BITMAP 200 16 16" followed by two plain slot lines gives bitmap 200 two
// slots of 16 x 16; a COMMAND line closes it again.
std::shared_ptr<const Manifest> ParseManifest(const QString &text)
{
    auto manifest = std::make_shared<Manifest>();
    int current = 0; // the bitmap whose slots follow
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (int n = 0; n < lines.size(); ++n) {
        const QString line = lines[n].trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        auto problem = [&](const QString &what) {
            manifest->problems.append(QStringLiteral("line %1: %2").arg(n + 1).arg(what));
        };
        QString error;
        bool ok = false;
        if (words[0] == QLatin1String("BITMAP")) {
            const int id = words.value(1).toInt(&ok);
            const int w = words.value(2).toInt();
            const int h = words.value(3).toInt();
            // Closed before the checks: if this line is bad or repeats an id, the slot lines after
            // it are reported rather than added to the previous bitmap. Zero can stand for "none"
            // because ids must be positive.
            current = 0;
            if (!ok || id <= 0 || w <= 0 || h <= 0 || words.size() != 4) {
                problem(QStringLiteral("BITMAP <id> <width> <height> expected"));
            } else if (manifest->bitmaps.contains(id)) {
                problem(QStringLiteral("bitmap %1 twice").arg(id));
            } else {
                manifest->bitmaps[id].size = QSize(w, h);
                current = id;
            }
            continue;
        }
        if (words[0] == QLatin1String("COMMAND")) {
            current = 0;
            const int id = words.value(1).toInt(&ok);
            BundleImageSlot slot;
            slot.drawing = words.value(2);
            // Forbidding "@" in a command's drawing keeps references one step deep, so a single
            // pass resolves them.
            if (!ok || id <= 0 || slot.drawing.isEmpty() || slot.drawing.startsWith(u'@'))
                problem(QStringLiteral("COMMAND <id> <drawing> expected"));
            else if (manifest->commands.contains(id))
                problem(QStringLiteral("command %1 twice").arg(id));
            else if (!ParseSlotOptions(words, 3, &slot, nullptr, &error))
                problem(error);
            else
                manifest->commands.insert(id, slot);
            continue;
        }
        if (!current) {
            problem(QStringLiteral("a slot outside a bitmap"));
            continue;
        }
        BundleImageSlot slot;
        slot.drawing = words[0];
        bool states = false;
        if (!ParseSlotOptions(words, 1, &slot, &states, &error)) {
            problem(error);
            continue;
        }
        // A flat button's four images: normal, hot, down, disabled.
        QList<BundleImageSlot> &items = manifest->bitmaps[current].items;
        // One "states" line becomes four consecutive slots, so the next line starts four indexes
        // later. Only the fourth is disabled, unless the line itself says "disabled".
        for (int i = 0; i < (states ? 4 : 1); ++i) {
            BundleImageSlot one = slot;
            one.disabled = slot.disabled || (states && i == 3);
            items.append(one);
        }
    }
    // "@<command>": the drawing and theme icon of that command.
    for (BitmapEntry &entry : manifest->bitmaps) {
        // Done after the last line, so a slot may refer to a command defined further down.
        for (BundleImageSlot &slot : entry.items) {
            if (!slot.drawing.startsWith(u'@'))
                continue;
            bool ok = false;
            const int command = slot.drawing.mid(1).toInt(&ok);
            const auto found = manifest->commands.constFind(command);
            if (!ok || found == manifest->commands.cend()) {
                manifest->problems.append(
                    QStringLiteral("%1 names no command with a drawing").arg(slot.drawing));
                // The slot itself stays, so those behind it keep their index.
                slot.drawing.clear();
                continue;
            }
            // The slot's own theme and tint win over the command's. The command's disabled flag is
            // not taken over.
            slot.drawing = found->drawing;
            if (slot.theme.isEmpty())
                slot.theme = found->theme;
            if (!slot.tint.isValid())
                slot.tint = found->tint;
        }
    }
    return manifest;
}

// The cache of the bundle registered now; emptied when another one is.
Cache &CurrentCache()
{
    // Comparing address and length costs no reading of the file. Callers must hold g_cacheLock
    // during this call and for as long as they use the returned reference.
    const QResource resource(MANIFEST);
    const uchar *data = resource.isValid() ? resource.data() : nullptr;
    const qint64 size = resource.isValid() ? resource.size() : -1;
    if (g_cache.manifest && data == g_cache.data && size == g_cache.size)
        return g_cache;
    // Manifest and renderers are dropped together, since the same drawing name can mean another
    // SVG in the new bundle.
    g_cache = Cache();
    g_cache.data = data;
    g_cache.size = size;
    // QFile delivers the text unpacked, whereas data points at the stored bytes, which may be
    // compressed. A missing manifest is parsed as empty text and cached as such.
    g_cache.manifest = ParseManifest(data ? QString::fromUtf8(ReadResourceFile(MANIFEST))
                                          : QString());
    return g_cache;
}

// Hands out shared ownership, so the caller can go on reading after the lock is released and even
// after another bundle replaces the cache.
std::shared_ptr<const Manifest> CurrentManifest()
{
    QMutexLocker lock(&g_cacheLock);
    return CurrentCache().manifest;
}

QString DrawingPath(const QString &name)
{
    return QStringLiteral(":/lang/icons/%1.svg").arg(name);
}

// The renderer of a drawing in a tint; null when the bundle lacks it.
std::shared_ptr<QSvgRenderer> Drawing(const QString &name, const QColor &tint)
{
    if (name.isEmpty())
        return nullptr;
    QMutexLocker lock(&g_cacheLock);
    Cache &cache = CurrentCache();
    // The tint is part of the key because it changes the SVG text: "save" and "save #ff0000" are
    // two renderers. Manifest words are split at spaces, so a name holds none and the keys cannot
    // clash.
    const QString key = tint.isValid() ? name + u' ' + tint.name() : name;
    if (const auto found = cache.drawings.constFind(key); found != cache.drawings.cend())
        return *found;
    QByteArray svg = ReadResourceFile(DrawingPath(name));
    std::shared_ptr<QSvgRenderer> renderer;
    if (!svg.isEmpty()) {
        // The tint is put into the SVG source as text, so it colours only the parts drawn in
        // currentColor.
        if (tint.isValid())
            svg.replace("currentColor", tint.name().toLatin1());
        renderer = std::make_shared<QSvgRenderer>(svg);
        if (!renderer->isValid())
            renderer.reset();
    }
    // A null result is stored too, so a missing or invalid drawing is not read again for the next
    // image.
    cache.drawings.insert(key, renderer);
    return renderer;
}

// A strip whose commands take their drawings from the manifest.
bool StripSlots(const Manifest &manifest, int id, BitmapEntry *entry, QStringList *missing)
{
    StripDefinition strip;
    if (LoadStripResource(id, &strip) != ResourceState::OK || strip.width <= 0 ||
        strip.height <= 0)
        return false;
    entry->size = QSize(strip.width, strip.height);
    entry->items.clear();
    for (int command : strip.ids) {
        // Id 0 takes no slot: the ids 10, 0, 11 give two slots, with command 11 at index 1.
        if (command == 0)
            continue;
        const auto found = manifest.commands.constFind(command);
        if (found == manifest.commands.cend()) {
            if (missing)
                missing->append(QString::number(command));
            // Keeps the place of a command without a drawing; otherwise the buttons after it would
            // show their neighbours' pictures.
            entry->items.append(BundleImageSlot());
        } else {
            entry->items.append(*found);
        }
    }
    return true;
}

// Looks in the manifest first, so a bitmap defined there hides a strip of the same id. False sends
// the loaders to the raster files.
bool FindBitmap(int id, BitmapEntry *entry)
{
    const std::shared_ptr<const Manifest> manifest = CurrentManifest();
    if (const auto found = manifest->bitmaps.constFind(id); found != manifest->bitmaps.cend()) {
        *entry = *found;
        return true;
    }
    // Only a bundle that draws its pictograms draws its strips.
    return !manifest->commands.isEmpty() && StripSlots(*manifest, id, entry, nullptr);
}

// The loaders call this before their lookup, so the observer also hears of ids for which nothing
// is found.
void Notify(int id)
{
    if (g_observer)
        g_observer(id);
}

// Device pixels per image pixel: the screens' ratio, rounded up so that the
// drawings land on whole pixels (Qt scales down for a ratio like 1.5).
qreal ImageRatio()
{
    // A ratio of 1.5 gives ceil(1.49) = 2 and 2.0 gives ceil(1.99) = 2; taking off 0.01 keeps a
    // value such as 2.004 from becoming 3. Without a GUI application the ratio is 1.
    const qreal ratio = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
    return std::max(1.0, std::ceil(ratio - 0.01));
}

// Disabled look: every pixel turned into a light grey of its brightness.
void Grey(QImage &image)
{
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // The pixels are premultiplied, so the colour must be divided by its alpha before its
            // brightness can be measured.
            const QRgb pixel = qUnpremultiply(line[x]);
            const int alpha = qAlpha(pixel);
            if (alpha == 0)
                continue;
            // Black becomes 128 and white 128 + 127 = 255, which halves the contrast. An opaque
            // pixel drops to an alpha of 255 * 3 / 4 = 191.
            const int grey = 128 + qGray(pixel) / 2;
            line[x] = qPremultiply(qRgba(grey, grey, grey, alpha * 3 / 4));
        }
    }
}

// One slot as `device` pixels at `ratio` device pixels per image pixel. A
// drawing keeps its own grid: it is drawn 1:1 or at a whole multiple when it
// fits, centred on whole pixels, and scaled down into a smaller slot.
QImage RenderSlot(const BundleImageSlot &slot, const QSize &device, qreal ratio, bool useTheme)
{
    QImage image(device, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    if (device.isEmpty())
        return image;
    // The theme icon takes precedence over the drawing and gets its disabled look from QIcon, so
    // this path returns before Grey.
    if (useTheme && !slot.theme.isEmpty() && QIcon::hasThemeIcon(slot.theme)) {
        const QPixmap pixmap = QIcon::fromTheme(slot.theme).pixmap(
            (QSizeF(device) / ratio).toSize(), ratio,
            slot.disabled ? QIcon::Disabled : QIcon::Normal);
        QPainter painter(&image);
        const QImage icon = pixmap.toImage().scaled(device, Qt::KeepAspectRatio,
                                                     Qt::SmoothTransformation);
        painter.drawImage((device.width() - icon.width()) / 2,
                          (device.height() - icon.height()) / 2, icon);
        image.setDevicePixelRatio(ratio);
        return image;
    }
    const std::shared_ptr<QSvgRenderer> renderer = Drawing(slot.drawing, slot.tint);
    // A missing drawing still gives a transparent image of the full size, so the caller's list
    // keeps its length.
    if (!renderer) {
        image.setDevicePixelRatio(ratio);
        return image;
    }
    // A 16 x 16 drawing in a 48 x 48 device slot at ratio 2 has 24 logical pixels a side. 24 / 16
    // = 1.5 is cut to 1, so scale is 2 and the drawing covers 32 x 32, starting at 8, 8. In a 24 x
    // 24 device slot the logical side is 12, scale is 2 * 0.75 = 1.5, and the drawing fills the
    // slot.
    const QSizeF native = renderer->viewBoxF().size();
    const QSizeF logical = QSizeF(device) / ratio;
    qreal scale = ratio;
    if (native.width() <= logical.width() && native.height() <= logical.height()) {
        const int whole = int(std::min(logical.width() / native.width(),
                                       logical.height() / native.height()));
        scale = ratio * std::max(1, whole);
    } else {
        scale = ratio * std::min(logical.width() / native.width(),
                                 logical.height() / native.height());
    }
    const QSizeF drawn = native * scale;
    // Rounded down to whole pixels, because an origin at half a pixel would blur the drawing's
    // edges.
    const QPointF origin(std::floor((device.width() - drawn.width()) / 2),
                         std::floor((device.height() - drawn.height()) / 2));
    {
        // The scope ends this painter before Grey writes to the same pixels.
        QPainter painter(&image);
        renderer->render(&painter, QRectF(origin, drawn));
    }
    if (slot.disabled)
        Grey(image);
    // Set only after painting: a painter on an image with a ratio of 2 would double the device
    // coordinates used above.
    image.setDevicePixelRatio(ratio);
    return image;
}

// Without a height, slots 24 high asked for at width 32 give 32 x 24, and at width 16 they give 16
// x 16. A given height is taken as it is, even above the slot's own.
QSize SlotSize(const BitmapEntry &entry, int width, int height)
{
    return QSize(width, height > 0 ? height : std::min(width, entry.size.height()));
}

QSize DeviceSize(const QSize &size, qreal ratio)
{
    return QSize(qRound(size.width() * ratio), qRound(size.height() * ratio));
}

// The raster strip of a bundle that does not draw bitmap `id`.
QImage RasterBitmap(int id)
{
    // PNG is tried before BMP; a file that cannot be loaded gives a null image and the next format
    // gets its turn.
    for (const char *ext : {"png", "bmp"}) {
        QImage image(QStringLiteral(":/lang/bitmaps/%1.%2").arg(id).arg(QLatin1String(ext)));
        if (!image.isNull())
            return image;
    }
    return QImage();
}

// An icon that renders its drawing for every size and ratio it is asked for.
class CBundleIconEngine : public QIconEngine
{
public:
    explicit CBundleIconEngine(const BundleImageSlot &slot) : m_slot(slot) {}

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode,
               QIcon::State state) override
    {
        // Renders for the pixels really covered: a 16 x 16 rectangle on a device of ratio 2 needs
        // 32 x 32. Setting the ratio on the pixmap then makes it cover 16 x 16 again.
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        QPixmap pixmap = scaledPixmap(DeviceSize(rect.size(), ratio), mode, state, ratio);
        pixmap.setDevicePixelRatio(ratio);
        painter->drawPixmap(rect.topLeft(), pixmap);
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return scaledPixmap(size, mode, state, 1.0);
    }

    // `size` is in device pixels.
    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State,
                         qreal scale) override
    {
        const bool disabled = m_slot.disabled || mode == QIcon::Disabled;
        // Holds what changes the picture: "32x32@2d" is the disabled form at ratio 2. The on/off
        // state is left out because it has no effect on the rendering.
        const QString key = QStringLiteral("%1x%2@%3%4")
                                .arg(size.width())
                                .arg(size.height())
                                .arg(scale)
                                .arg(disabled ? u'd' : u'n');
        if (const auto found = m_rendered.constFind(key); found != m_rendered.cend())
            return *found;
        BundleImageSlot slot = m_slot;
        slot.disabled = disabled;
        // Theme icons are chosen by QIcon::fromTheme before this engine.
        QImage image = RenderSlot(slot, size, std::max(scale, 1.0), false);
        // Back to 1, as paint sets the ratio on the result itself and QIcon does so for the
        // pixmaps it fetches.
        image.setDevicePixelRatio(1.0);
        const QPixmap pixmap = QPixmap::fromImage(image);
        m_rendered.insert(key, pixmap);
        return pixmap;
    }

    // QIcon asks for pixmaps at a device pixel ratio through this hook.
    void virtual_hook(int id, void *data) override
    {
        if (id != QIconEngine::ScaledPixmapHook) {
            QIconEngine::virtual_hook(id, data);
            return;
        }
        auto &argument = *static_cast<QIconEngine::ScaledPixmapArgument *>(data);
        argument.pixmap = scaledPixmap(argument.size, argument.mode, argument.state, argument.scale);
    }

    // A drawing can be rendered at any size, so QIcon is promised exactly what it asks for.
    QSize actualSize(const QSize &size, QIcon::Mode, QIcon::State) override { return size; }
    // The copy shares no rendered pixmaps; it starts with an empty cache and fills its own.
    QIconEngine *clone() const override { return new CBundleIconEngine(m_slot); }
    QString key() const override { return QStringLiteral("TalverBundleImage"); }
    bool isNull() override { return m_slot.drawing.isEmpty(); }

private:
    BundleImageSlot m_slot;
    QHash<QString, QPixmap> m_rendered;
};

} // namespace

QList<QPixmap> LoadBundleImages(int id, QColor mask, int width, int height)
{
    Notify(id);
    QList<QPixmap> images;
    BitmapEntry entry;
    if (!FindBitmap(id, &entry))
        return SplitImageStrip(RasterBitmap(id), mask, width, height);
    // Matches SplitImageStrip, which also returns nothing for a width below 1.
    if (width <= 0)
        return images;
    const qreal ratio = ImageRatio();
    const QSize device = DeviceSize(SlotSize(entry, width, height), ratio);
    for (const BundleImageSlot &slot : std::as_const(entry.items))
        images.append(QPixmap::fromImage(RenderSlot(slot, device, ratio, true)));
    return images;
}

QList<QIcon> LoadBundleIcons(int id, QColor mask, int width, int height)
{
    Notify(id);
    QList<QIcon> icons;
    BitmapEntry entry;
    if (!FindBitmap(id, &entry)) {
        for (const QPixmap &pixmap : SplitImageStrip(RasterBitmap(id), mask, width, height))
            icons.append(QIcon(pixmap));
        return icons;
    }
    // Width and height matter only to the raster branch above; these icons get their size when
    // they are drawn.
    for (const BundleImageSlot &slot : std::as_const(entry.items)) {
        const QIcon drawn(new CBundleIconEngine(slot));
        // QIcon::fromTheme returns the drawn icon when the desktop's theme lacks the name.
        icons.append(slot.theme.isEmpty() ? drawn : QIcon::fromTheme(slot.theme, drawn));
    }
    return icons;
}

QImage LoadBundleBitmap(int id)
{
    Notify(id);
    BitmapEntry entry;
    if (!FindBitmap(id, &entry))
        return RasterBitmap(id);
    const qreal ratio = ImageRatio();
    const QSize device = DeviceSize(entry.size, ratio);
    // Laid out in device pixels: ten slots of 16 x 16 at ratio 2 make a strip of 320 x 32.
    QImage strip(device.width() * int(entry.items.size()), device.height(),
                 QImage::Format_ARGB32_Premultiplied);
    strip.fill(Qt::transparent);
    {
        QPainter painter(&strip);
        for (int i = 0; i < entry.items.size(); ++i) {
            QImage slot = RenderSlot(entry.items[i], device, ratio, true);
            // With its ratio left on, the slot would be drawn at its smaller logical size and
            // leave gaps between the images.
            slot.setDevicePixelRatio(1.0);
            painter.drawImage(i * device.width(), 0, slot);
        }
    }
    strip.setDevicePixelRatio(ratio);
    return strip;
}

QList<QPixmap> SplitImageStrip(const QImage &strip, const QColor &mask, int imageWidth,
                               int maxHeight)
{
    QList<QPixmap> images;
    if (strip.isNull() || imageWidth <= 0)
        return images;
    // The arguments are device-independent while the image is cut in its own pixels: at ratio 2 an
    // imageWidth of 16 takes 32 columns.
    const qreal ratio = strip.devicePixelRatio();
    QImage image = strip.convertToFormat(QImage::Format_ARGB32);
    // A strip with transparent pixels of its own (a drawn one) needs no mask
    // colour; an opaque one marks its background with it.
    bool opaque = true;
    for (int y = 0; y < image.height() && opaque; ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width() && opaque; ++x)
            opaque = qAlpha(line[x]) == 255;
    }
    if (opaque) {
        // Alpha is masked off on both sides so that only the colour is compared; writing 0 makes a
        // match fully transparent.
        const QRgb key = mask.rgb() & 0xFFFFFF;
        for (int y = 0; y < image.height(); ++y) {
            auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                if ((line[x] & 0xFFFFFF) == key)
                    line[x] = 0;
            }
        }
    }
    const int logicalHeight = int(image.height() / ratio);
    // With an imageWidth of 16, no maxHeight and a strip 24 high, the pieces are 16 high and the
    // rows below are dropped.
    const int height = qMin(maxHeight > 0 ? maxHeight : imageWidth, logicalHeight);
    const int deviceWidth = qRound(imageWidth * ratio);
    const int deviceHeight = qRound(height * ratio);
    // A remainder narrower than one image is left out: a strip 50 wide at ratio 1 gives three
    // images of 16.
    for (int x = 0; x + deviceWidth <= image.width(); x += deviceWidth) {
        QPixmap piece = QPixmap::fromImage(image.copy(x, 0, deviceWidth, deviceHeight));
        piece.setDevicePixelRatio(ratio);
        images.append(piece);
    }
    return images;
}

bool BundleBitmapSlots(int id, QList<BundleImageSlot> *items, QSize *size)
{
    BitmapEntry entry;
    // The outputs are written only on success, and either may be null. The observer is not called,
    // since no image is requested here.
    if (!FindBitmap(id, &entry))
        return false;
    if (items)
        *items = entry.items;
    if (size)
        *size = entry.size;
    return true;
}

QList<int> BundleBitmapIds()
{
    const std::shared_ptr<const Manifest> manifest = CurrentManifest();
    QList<int> ids = manifest->bitmaps.keys();
    // The same condition as in FindBitmap, so strips are listed only for a bundle whose strips the
    // loaders would draw.
    if (!manifest->commands.isEmpty()) {
        const QStringList strips =
            QDir(QStringLiteral(":/lang/strips")).entryList({QStringLiteral("*.txt")});
        for (const QString &file : strips) {
            // Cuts off ".txt": "120.txt" gives 120, while a name that is not a number gives 0 and
            // is passed over.
            const int id = file.chopped(4).toInt();
            BitmapEntry entry;
            if (id > 0 && !manifest->bitmaps.contains(id) &&
                StripSlots(*manifest, id, &entry, nullptr))
                ids.append(id);
        }
    }
    // QHash returns its keys in no fixed order, so sorting makes the list repeatable.
    std::sort(ids.begin(), ids.end());
    return ids;
}

QList<int> BundleCommandIds()
{
    QList<int> ids = CurrentManifest()->commands.keys();
    std::sort(ids.begin(), ids.end());
    return ids;
}

QStringList BundleImageProblems()
{
    const std::shared_ptr<const Manifest> manifest = CurrentManifest();
    QStringList problems = manifest->problems;
    if (!QFile::exists(MANIFEST))
        problems.append(QStringLiteral("the bundle has no %1").arg(MANIFEST));
    QSet<QString> checked;
    auto check = [&](const BundleImageSlot &slot, const QString &where) {
        // A drawing is tested once, so a broken one used in several places is reported only for
        // the first place reached. A slot with an empty name is not reported here.
        if (slot.drawing.isEmpty() || checked.contains(slot.drawing))
            return;
        checked.insert(slot.drawing);
        if (!QFile::exists(DrawingPath(slot.drawing)))
            problems.append(QStringLiteral("%1: no drawing %2").arg(where, slot.drawing));
        else if (!Drawing(slot.drawing, QColor()))
            problems.append(QStringLiteral("%1: %2 is not valid SVG").arg(where, slot.drawing));
    };
    for (auto it = manifest->commands.cbegin(); it != manifest->commands.cend(); ++it)
        check(*it, QStringLiteral("command %1").arg(it.key()));
    for (auto it = manifest->bitmaps.cbegin(); it != manifest->bitmaps.cend(); ++it) {
        if (it->items.isEmpty())
            problems.append(QStringLiteral("bitmap %1 has no slots").arg(it.key()));
        for (const BundleImageSlot &slot : it->items)
            check(slot, QStringLiteral("bitmap %1").arg(it.key()));
    }
    const QStringList strips =
        QDir(QStringLiteral(":/lang/strips")).entryList({QStringLiteral("*.txt")});
    for (const QString &file : strips) {
        const int id = file.chopped(4).toInt();
        BitmapEntry entry;
        QStringList missing;
        // A bitmap of the manifest is passed over, because FindBitmap would not get as far as the
        // strip of that id.
        if (!manifest->bitmaps.contains(id) && StripSlots(*manifest, id, &entry, &missing) &&
            !missing.isEmpty())
            problems.append(QStringLiteral("strip %1: no drawing for command %2")
                                .arg(id)
                                .arg(missing.join(QStringLiteral(", "))));
    }
    return problems;
}

void SetBundleBitmapObserver(std::function<void(int)> observer)
{
    g_observer = std::move(observer);
}
