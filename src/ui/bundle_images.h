#pragma once

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QList>
#include <QPixmap>
#include <QSize>
#include <QString>

#include <functional>

// Pictograms of the UI-language bundle. A bitmap id names a strip of equally
// sized images (slots) that tool bars, buttons and lists cut up by index.
// The bundle draws them from SVG files:
//   icons/bitmaps.txt   which drawing fills each slot of each bitmap, and
//                       which drawing each command shows in the tool bar
//                       strips (strips/<id>.txt) (format in the file itself)
//   icons/<name>.svg    one drawing per meaning
// Drawings are rendered at the device pixel ratio, so they stay sharp when
// the screen is scaled; where the desktop's icon theme has the freedesktop
// icon a slot names, that icon comes first. An id the bundle does not draw
// falls back to bitmaps/<id>.png (or .bmp), whose mask colour marks the
// transparent pixels; without either the result is empty.

// One slot as the bundle describes it.
struct BundleImageSlot {
    QString drawing;   // name of icons/<drawing>.svg
    QString theme;     // freedesktop icon name, or empty
    QColor tint;       // the drawing's currentColor, or invalid for its own
    bool disabled = false;
};

// Images of bitmap `id`, one per slot, `width` x `height` device-independent
// pixels (height 0: as high as the strip, at most `width`), for the ratio of
// the screens. `mask` is the transparent colour of a raster fallback.
QList<QPixmap> LoadBundleImages(int id, QColor mask, int width, int height = 0);

// The same as icons that render at any size and device pixel ratio (and grey
// themselves when disabled), for tool bars, menus and window icons.
QList<QIcon> LoadBundleIcons(int id, QColor mask, int width, int height = 0);

// The whole strip of bitmap `id` at its own slot size, rendered for the ratio
// of the screens (see QImage::devicePixelRatio); a null image when the
// bundle has none.
QImage LoadBundleBitmap(int id);

// Cuts a strip into images `imageWidth` pixels wide and at most `maxHeight`
// high (0: at most as high as wide), both in device-independent pixels of
// the strip. Pixels of the mask colour become transparent in a strip that
// has no transparent pixels of its own. Empty for a null strip or a width
// below 1.
QList<QPixmap> SplitImageStrip(const QImage &strip, const QColor &mask, int imageWidth,
                               int maxHeight = 0);

// What the registered bundle says about bitmap `id`: its slots and their
// size. False when the bundle does not draw it (it may still have a raster).
bool BundleBitmapSlots(int id, QList<BundleImageSlot> *items, QSize *size);

// Every bitmap id the registered bundle draws: its own bitmaps and the tool
// bar strips whose commands all have drawings.
QList<int> BundleBitmapIds();

// Ids of the commands that have a drawing of their own.
QList<int> BundleCommandIds();

// Problems of the registered bundle's pictograms, one line each: manifest
// lines that cannot be read, drawings that are missing or not valid SVG,
// strip commands without a drawing. Empty for a sound bundle.
QStringList BundleImageProblems();

// The size of an image in device-independent pixels: what layouts measure
// (a pixmap's own width and height count device pixels).
inline int LogicalWidth(const QPixmap &image)
{
    return qRound(image.deviceIndependentSize().width());
}
inline int LogicalHeight(const QPixmap &image)
{
    return qRound(image.deviceIndependentSize().height());
}

// Called with the id of every bitmap a window asks for; null to stop.
void SetBundleBitmapObserver(std::function<void(int)> observer);
