/*
 * Puts the model canvas state into a scrolling Qt widget. Scroll bar actions, drags and drops are
 * translated into calls on m_state, which holds the zoom, offsets, nodes and links, while methods
 * such as SetScrollBar and Repaint carry its requests back to the widget. Painting goes through a
 * kept pixmap that is moved on a pan and redrawn only where needed. Questions and messages run
 * through replaceable callbacks, which the picture export and the file choosers share.
 */
#include "modeler/modeler_canvas.h"

#include "data/drag_object.h"
#include "modeler/map_painter.h"
#include "modeler/modeler_print_engine.h"
#include "platform/file_utils.h"
#include "platform/ui_strings.h"
#include "shell/app_globals.h"
#include "ui/file_prompt.h"

#include <QBuffer>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QPaintEvent>
#include <QImageWriter>
#include <QMessageBox>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace
{
constexpr int STR_CHOOSE_PICTURE = 1048;
constexpr int STR_ALL_FILES = 1049;
constexpr int STR_EXPORT_PICTURE = 1051;
constexpr int STR_FILE_NOT_WRITTEN = 101960; // "The file %1 could not be written: %2"
constexpr int STR_FILE_NOT_READ = 142400;    // "The file %1 could not be read: %2"
constexpr int STR_PICTURE_WRITTEN = 142401;
constexpr int STR_NOTHING_TO_EXPORT = 101991;
constexpr int STR_PICTURE_NOT_MADE = 101992;
constexpr int STR_PICTURE_SCALED = 101993;
} // namespace

CModelerCanvas::CModelerCanvas(QWidget *parent, bool library) : QAbstractScrollArea(parent)
{
    m_state.m_bLibrary = library;
    // A library canvas has no vertical bar and, further down, takes no drops.
    setVerticalScrollBarPolicy(library ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAlwaysOn);
    viewport()->setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Qt no longer clears the background before a paint, so paintEvent has to cover every pixel of
    // the region it is asked for.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    viewport()->setAutoFillBackground(false);
    // Qt sends actionTriggered before the bar takes its new value, which lets OnScrollAction
    // correct the slider position in between.
    connect(horizontalScrollBar(), &QScrollBar::actionTriggered, this,
            [this](int action) { OnScrollAction(true, action); });
    connect(verticalScrollBar(), &QScrollBar::actionTriggered, this,
            [this](int action) { OnScrollAction(false, action); });
    // The end of a slider drag is no slider action, so the final position is passed on separately
    // as a thumb position.
    connect(horizontalScrollBar(), &QScrollBar::sliderReleased, this, [this] {
        m_state.OnHScroll(SCROLL_THUMB_POSITION, horizontalScrollBar()->sliderPosition());
    });
    connect(verticalScrollBar(), &QScrollBar::sliderReleased, this, [this] {
        m_state.OnVScroll(SCROLL_THUMB_POSITION, verticalScrollBar()->sliderPosition());
    });
    setAcceptDrops(!library);
    viewport()->setAcceptDrops(!library);
    m_tell = [this](const QString &text) { QMessageBox::warning(this, window()->windowTitle(), text); };
    m_inform = [this](const QString &text) {
        // Opened without waiting: the call returns at once and the box deletes itself when closed.
        // The warning above, in contrast, holds its caller until it is answered.
        auto *box = new QMessageBox(QMessageBox::Information, window()->windowTitle(), text,
                                    QMessageBox::Ok, this);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->open();
    };
    m_chooseSaveFile = [this](const char *site, const QString &title, const QString &filter,
                              QString *selected) {
        FilePrompt prompt = MakeFilePrompt(site, FilePromptMode::Save, title, QString(), filter);
        // May be null, when the caller does not care which filter was picked.
        prompt.selectedFilter = selected;
        return PromptFileName(this, prompt);
    };
    m_chooseOpenFile = [this](const char *site, const QString &title, const QString &filter) {
        return PromptFileName(this, MakeFilePrompt(site, FilePromptMode::Open, title, QString(), filter));
    };
}

// Translates a Qt slider action into the scroll code the state understands. The same codes serve
// both directions, so "line up" means left on the horizontal bar. Actions without a case, such as
// a jump to either end, are ignored.
void CModelerCanvas::OnScrollAction(bool horizontal, int action)
{
    // Set while the code itself moves a bar; without this test such a move would be taken for the
    // user's and scroll the state again.
    if (m_settingBars)
        return;
    QScrollBar *bar = horizontal ? horizontalScrollBar() : verticalScrollBar();
    int code = -1;
    switch (action) {
    case QAbstractSlider::SliderSingleStepSub: code = SCROLL_LINE_UP; break;
    case QAbstractSlider::SliderSingleStepAdd: code = SCROLL_LINE_DOWN; break;
    case QAbstractSlider::SliderPageStepSub: code = SCROLL_PAGE_UP; break;
    case QAbstractSlider::SliderPageStepAdd: code = SCROLL_PAGE_DOWN; break;
    case QAbstractSlider::SliderMove: code = SCROLL_THUMB_TRACK; break;
    default: return;
    }
    if (horizontal)
        m_state.OnHScroll(code, bar->sliderPosition());
    else
        m_state.OnVScroll(code, bar->sliderPosition());
    // The state sets the bar itself; the slider must not move on by its own.
    if (code != SCROLL_THUMB_TRACK) {
        // Qt has already moved the slider by its own step; it is put where the state's offset
        // says. A thumb track is left out, since there the slider follows the mouse.
        const int position = CModelerCanvasState::ScrollPosOf(horizontal ? m_state.m_fScrollX : m_state.m_fScrollY);
        m_settingBars = true;
        bar->setSliderPosition(position);
        m_settingBars = false;
    }
}

namespace
{
CIdArray IdsOf(const QList<std::uint32_t> &keys)
{
    CIdArray ids;
    ids.reserve(keys.size());
    for (std::uint32_t key : keys)
        ids << int(key);
    return ids;
}
} // namespace

void CModelerCanvas::dragEnterEvent(QDragEnterEvent *event)
{
    CDragObject payload;
    // Three tests in order: the payload must be readable, the state must take its type and id, and
    // the optional m_acceptDrop may still refuse. Only this last one sees the whole list of ids.
    if (payload.ReadFromMimeData(event->mimeData()) && m_state.AcceptsDrop(int(payload.m_type), int(payload.m_id)) &&
        (!m_acceptDrop || m_acceptDrop(int(payload.m_type), int(payload.m_id), IdsOf(payload.m_ids)))) {
        event->setDropAction(Qt::LinkAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void CModelerCanvas::dragMoveEvent(QDragMoveEvent *event)
{
    CDragObject payload;
    // Repeats the test of dragEnterEvent, because the answer to the latest move is the one that
    // counts for the drop.
    if (payload.ReadFromMimeData(event->mimeData()) && m_state.AcceptsDrop(int(payload.m_type), int(payload.m_id)) &&
        (!m_acceptDrop || m_acceptDrop(int(payload.m_type), int(payload.m_id), IdsOf(payload.m_ids)))) {
        event->setDropAction(Qt::LinkAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void CModelerCanvas::dropEvent(QDropEvent *event)
{
    CDragObject payload;
    if (!payload.ReadFromMimeData(event->mimeData())) {
        event->ignore();
        return;
    }
    // Events of the viewport arrive here in its coordinates.
    const QPoint at = event->position().toPoint();
    if (m_acceptDrop && !m_acceptDrop(int(payload.m_type), int(payload.m_id), IdsOf(payload.m_ids))) {
        event->ignore();
        return;
    }
    // The state's own test is left to DropObjects here, whose false answer refuses the drop.
    if (m_state.DropObjects(int(payload.m_type), int(payload.m_id), payload.m_ids, at)) {
        event->setDropAction(Qt::LinkAction);
        event->accept();
        // Called only after the state has taken the objects, so the node can be looked up by type
        // and id.
        if (m_afterDrop)
            m_afterDrop(m_state.FindObjectNode(int(payload.m_type), int(payload.m_id)));
    } else {
        event->ignore();
    }
}

void CModelerCanvas::scrollContentsBy(int, int)
{
    // The view moves through the state's offsets, never by scrolling pixels.
    viewport()->update();
}

void CModelerCanvas::paintEvent(QPaintEvent *event)
{
    const QSize client = viewport()->size();
    if (client.isEmpty())
        return;
    // Has to come first: ContentChanged, Holds and the drawing below all use what this update
    // records.
    m_paintCache.Update(m_state, client);
    const qreal ratio = viewport()->devicePixelRatioF();
    // The kept picture is in device pixels: a client of 800 by 600 at a ratio of 1.5 needs 1200 by
    // 900.
    const QSize pixels = (QSizeF(client) * ratio).toSize();
    const QRect whole(QPoint(0, 0), client);
    // The map is drawn from the model's origin, placed at the offsets
    // rounded to whole pixels (less than half a pixel from the exact ones).
    // The picture at one offset moved by whole pixels is then, pixel for
    // pixel, the picture at another: a pan step moves the kept picture and
    // draws only the strips that come into view.
    const double zoom = m_state.m_fZoom, ox = std::round(m_state.m_fScrollX * zoom),
                 oy = std::round(m_state.m_fScrollY * zoom);
    // Views very far from the origin are drawn as they are, never kept.
    static constexpr double FAR = 1 << 24;
    // Also keeps the conversion of the offsets to int within range; a far view gets a null origin
    // that is not used for drawing.
    const bool near = std::abs(ox) < FAR && std::abs(oy) < FAR;
    const QPoint origin = near ? QPoint(int(ox), int(oy)) : QPoint();
    // What must be drawn afresh into the kept picture, in client pixels.
    QRegion redraw;
    const bool fits = !m_backing.isNull() && m_backing.size() == pixels && m_backing.devicePixelRatio() == ratio;
    // Any change of what is drawn draws the whole map again; so do ratios
    // of device pixels that turn whole pixels into fractions.
    bool kept = near && fits && m_backingZoom == m_state.m_fZoom && !m_paintCache.ContentChanged() &&
                ratio == std::round(ratio);
    if (kept) {
        const QPoint step = origin - m_backingOrigin;
        // A step as large as the client leaves nothing of the old picture in view, so moving it
        // would gain nothing.
        if (std::abs(step.x()) >= client.width() || std::abs(step.y()) >= client.height()) {
            kept = false;
        } else if (!step.isNull()) {
            QRegion exposed;
            const int r = int(ratio);
            // scroll works in device pixels, so the step is multiplied by the ratio. With the
            // origin going from 100 to 130, the picture moves 30 client pixels to the right and a
            // strip 30 wide is exposed on the left.
            m_backing.scroll(step.x() * r, step.y() * r, m_backing.rect(), &exposed);
            // Back to client pixels, with the size rounded up so that no exposed pixel is lost: at
            // ratio 2 a width of 61 becomes 31.
            for (const QRect &e : exposed)
                redraw += QRect(e.x() / r, e.y() / r, (e.width() + r - 1) / r, (e.height() + r - 1) / r);
        }
    }
    if (!kept) {
        // A pixmap that still fits is reused even when the whole map is drawn again.
        if (!fits) {
            m_backing = QPixmap(pixels);
            m_backing.setDevicePixelRatio(ratio);
        }
        redraw = whole;
    }
    // Recorded for the next paint, which compares its zoom and origin with these to decide whether
    // the picture can be moved.
    m_backingZoom = m_state.m_fZoom;
    m_backingOrigin = origin;
    // Nothing outside the client is drawn; an empty region means the kept picture already shows
    // the present state.
    redraw &= whole;
    if (!redraw.isEmpty() && !near) {
        QPainter picture(&m_backing);
        CMapPainter::DrawMap(picture, m_state, client, redraw, &m_paintCache);
    } else if (!redraw.isEmpty()) {
        // The painter looks nodes and links up in the cache by index, so the cache is passed only
        // when its counts match the model's.
        const CMapPaintCache *cache =
            m_paintCache.Holds(m_state.m_nodes.size(), m_state.m_links.size()) ? &m_paintCache : nullptr;
        QPainter picture(&m_backing);
        CMapPainter::DrawMovedRegion(picture, m_state, client, origin, redraw, cache);
    }
    // The painter on the pixmap has ended with its block above, so the picture is complete before
    // it is copied to the viewport.
    QPainter painter(viewport());
    // Copies just the region Qt asked for. The target is in client pixels and the source in device
    // pixels: x 10 at ratio 2 is read from x 20.
    for (const QRect &r : event->region().intersected(whole))
        painter.drawPixmap(QRectF(r), m_backing,
                           QRectF(r.x() * ratio, r.y() * ratio, r.width() * ratio, r.height() * ratio));
}

void CModelerCanvas::Repaint()
{
    viewport()->update();
}

void CModelerCanvas::SetScrollBar(bool horizontal, int minimum, int maximum, int page, int position)
{
    QScrollBar *bar = horizontal ? horizontalScrollBar() : verticalScrollBar();
    m_settingBars = true;
    // The range goes before the position, because Qt clamps a value to the range in force: with an
    // old maximum of 100, a position of 250 would end up at 100.
    bar->setRange(minimum, maximum);
    bar->setPageStep(page);
    bar->setSingleStep(1);
    bar->setValue(position);
    m_settingBars = false;
}

// Keeps the range as it is, so a position outside the one last given to SetScrollBar is clamped by
// Qt.
void CModelerCanvas::SetScrollPos(bool horizontal, int position)
{
    m_settingBars = true;
    (horizontal ? horizontalScrollBar() : verticalScrollBar())->setValue(position);
    m_settingBars = false;
}

QSize CModelerCanvas::ClientSize() const
{
    return viewport()->size();
}

void CModelerCanvas::LoadNodePicture(MapNode &node, bool library)
{
    node.LoadPicture(library);
}

QString CModelerCanvas::QtFilter(const QString &filter)
{
    // "Name (*.a)|*.a||" -> "Name (*.a)"
    const QStringList parts = filter.split(QLatin1Char('|'), Qt::SkipEmptyParts);
    QStringList out;
    // Parts come in pairs of name and pattern, and a last name without a pattern is dropped. A
    // name without a bracket gets its pattern added: "Map|*.map||" becomes "Map (*.map)". Several
    // entries are joined by ";;", as Qt's file dialogs expect.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QString name = parts[i].trimmed();
        out << (name.contains(QLatin1Char('(')) ? name : name + QStringLiteral(" (") + parts[i + 1] + QLatin1Char(')'));
    }
    return out.join(QStringLiteral(";;"));
}

QString CModelerCanvas::ChooseModelFileToSave(const QString &title, const QString &filter)
{
    return m_chooseSaveFile ? m_chooseSaveFile("model export", title, QtFilter(filter), nullptr) : QString();
}

QString CModelerCanvas::ChooseModelFileToOpen(const QString &title, const QString &filter)
{
    return m_chooseOpenFile ? m_chooseOpenFile("model import", title, QtFilter(filter)) : QString();
}

// The path fills the first place of the message and the reason the second; reading picks which of
// the two texts is used.
void CModelerCanvas::ReportFileError(const QString &path, const QString &reason, bool reading)
{
    if (m_tell)
        m_tell(UiFormat(UiString(reading ? STR_FILE_NOT_READ : STR_FILE_NOT_WRITTEN),
                        {QDir::toNativeSeparators(path), reason}));
}

void CModelerCanvas::Tell(const QString &text)
{
    if (m_tell)
        m_tell(text);
}

// Empty when no data directory is set, instead of a path relative to the working directory.
QString CModelerCanvas::LibraryFilePath() const
{
    return g_dataDir.isEmpty() ? QString() : CModelerCanvasState::LibraryFileIn(g_dataDir);
}

// The place of the type in Qt's list of writable formats, or -1 when Qt cannot write it.
// ExportPictureTo only tests for a negative answer.
int CModelerCanvas::GetEncoderClsid(const QByteArray &mimeType)
{
    const QList<QByteArray> types = QImageWriter::supportedMimeTypes();
    return int(types.indexOf(mimeType));
}

void CModelerCanvas::ExportPicture()
{
    const QString jpeg = QStringLiteral("JPEG (*.jpg)"), bmp = QStringLiteral("BMP (*.bmp)");
    // Preset to JPEG, so BMP is passed on only when the dialog reports exactly that entry.
    QString selected = jpeg;
    const QString path =
        m_chooseSaveFile ? m_chooseSaveFile("model picture export", UiString(STR_EXPORT_PICTURE), jpeg + QStringLiteral(";;") + bmp, &selected)
                         : QString();
    if (path.isEmpty())
        return;
    ExportPictureTo(path, selected == bmp);
}

// True only once the file is written. Each failure before that tells the user one message and
// returns false. PicturePathFor settles both the final path and the format, and the format then
// decides the encoder.
bool CModelerCanvas::ExportPictureTo(const QString &chosen, bool bmpEntry)
{
    QByteArray format;
    const QString path = CMapPainter::PicturePathFor(chosen, bmpEntry, format);
    auto fail = [this](const QString &text) {
        if (m_tell)
            m_tell(text);
        return false;
    };
    if (m_state.m_nodes.isEmpty())
        return fail(UiString(STR_NOTHING_TO_EXPORT));
    const QByteArray mime = format == "bmp" ? QByteArray("image/bmp") : QByteArray("image/jpeg");
    if (GetEncoderClsid(mime) < 0)
        return fail(UiString(STR_PICTURE_NOT_MADE));
    // RenderPicture gets the address of the scale, and the closing message reports the value found
    // there afterwards.
    double scale = CMapPainter::EXPORT_SCALE;
    bool reduced = false;
    QImage image = CMapPainter::RenderPicture(m_state, &scale, &reduced);
    if (image.isNull())
        return fail(UiString(STR_PICTURE_NOT_MADE));
    // JPEG has no alpha channel, so the image is brought to a format without one before it is
    // encoded.
    if (format == "jpg")
        image = image.convertToFormat(QImage::Format_RGB32);
    // Made in memory, then written beside and renamed: a failure leaves no half file.
    QBuffer encoded;
    encoded.open(QIODevice::WriteOnly);
    QImageWriter writer(&encoded, format);
    if (format == "jpg")
        writer.setQuality(100);
    if (!writer.write(image))
        return fail(UiFormat(UiString(STR_FILE_NOT_WRITTEN), {path, writer.errorString()}));
    QString error;
    if (!WriteFileReplacing(path, encoded.data(), &error))
        return fail(UiFormat(UiString(STR_FILE_NOT_WRITTEN), {path, error}));
    // One message ends the export: where the picture went, and when the model
    // was too large for the usual scale, the scale it was made at.
    QString done = UiFormat(UiString(STR_PICTURE_WRITTEN), {QDir::toNativeSeparators(path)});
    // The scale is shown with two decimals: 1.5 reads as "1.50".
    if (reduced)
        done += QLatin1Char('\n') + UiFormat(UiString(STR_PICTURE_SCALED), {QString::number(scale, 'f', 2)});
    if (m_inform)
        m_inform(done);
    return true;
}

// False for an index out of range, a cancelled dialog, a node that has gone meanwhile or a picture
// that does not load; only a loaded picture causes a repaint.
bool CModelerCanvas::ChoosePicture(int nodeIndex)
{
    if (nodeIndex < 0 || nodeIndex >= m_state.m_nodes.size())
        return false;
    // The id is taken before the dialog opens, since the index may belong to another node by the
    // time it closes.
    const int nodeId = m_state.m_nodes[nodeIndex].m_nId;
    const QString filter = UiString(STR_ALL_FILES) +
                           QStringLiteral(" (*);;JPEG (*.jpg);;BMP (*.bmp);;TIFF (*.tif);;WMF (*.wmf)");
    const QString path = m_chooseOpenFile ? m_chooseOpenFile("node picture", UiString(STR_CHOOSE_PICTURE), filter) : QString();
    if (path.isEmpty())
        return false;
    // Found again by its id: the file dialog was open a while.
    const int now = m_state.FindNode(nodeId);
    if (now < 0)
        return false;
    MapNode &node = m_state.m_nodes[now];
    node.m_strPicturePath = path;
    if (!node.LoadPicture(m_state.m_bLibrary)) {
        node.m_strPicturePath.clear();
        return false;
    }
    Repaint();
    return true;
}

void CModelerCanvas::Print()
{
    // The engine is built for this one call and is gone when it returns.
    CModelerPrintEngine engine(this);
    engine.Print(this);
}
