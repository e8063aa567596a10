#include "modeler/modeler_canvas.h"

#include "data/drag_object.h"
#include "modeler/map_painter.h"
#include "modeler/modeler_print_engine.h"
#include "platform/ui_strings.h"
#include "shell/app_globals.h"
#include "ui/file_dialog_folder.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QMimeData>
#include <QPaintEvent>
#include <QImageWriter>
#include <QMessageBox>
#include <QPainter>
#include <QSaveFile>
#include <QScrollBar>

namespace
{
constexpr int STR_CHOOSE_PICTURE = 1048;
constexpr int STR_ALL_FILES = 1049;
constexpr int STR_EXPORT_PICTURE = 1051;
constexpr int STR_FILE_NOT_WRITTEN = 101960; // "The file %1 could not be written: %2"
constexpr int STR_NOTHING_TO_EXPORT = 101991;
constexpr int STR_PICTURE_NOT_MADE = 101992;
constexpr int STR_PICTURE_SCALED = 101993;
} // namespace

CModelerCanvas::CModelerCanvas(QWidget *parent, bool library) : QAbstractScrollArea(parent)
{
    m_state.m_bLibrary = library;
    setVerticalScrollBarPolicy(library ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAlwaysOn);
    viewport()->setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    viewport()->setAutoFillBackground(false);
    connect(horizontalScrollBar(), &QScrollBar::actionTriggered, this,
            [this](int action) { OnScrollAction(true, action); });
    connect(verticalScrollBar(), &QScrollBar::actionTriggered, this,
            [this](int action) { OnScrollAction(false, action); });
    connect(horizontalScrollBar(), &QScrollBar::sliderReleased, this, [this] {
        m_state.OnHScroll(SCROLL_THUMB_POSITION, horizontalScrollBar()->sliderPosition());
    });
    connect(verticalScrollBar(), &QScrollBar::sliderReleased, this, [this] {
        m_state.OnVScroll(SCROLL_THUMB_POSITION, verticalScrollBar()->sliderPosition());
    });
    setAcceptDrops(!library);
    viewport()->setAcceptDrops(!library);
    m_tell = [this](const QString &text) { QMessageBox::warning(this, window()->windowTitle(), text); };
    m_chooseSaveFile = [this](const QString &title, const QString &filter, QString *selected) {
        return NotedFileDialogChoice(QFileDialog::getSaveFileName(this, title, FileDialogStart(QString()), filter, selected));
    };
    m_chooseOpenFile = [this](const QString &title, const QString &filter) {
        return NotedFileDialogChoice(QFileDialog::getOpenFileName(this, title, FileDialogStart(QString()), filter));
    };
}

void CModelerCanvas::OnScrollAction(bool horizontal, int action)
{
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
    if (m_state.DropObjects(int(payload.m_type), int(payload.m_id), payload.m_ids, at)) {
        event->setDropAction(Qt::LinkAction);
        event->accept();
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
    m_paintCache.Update(m_state, viewport()->size());
    QPainter painter(viewport());
    CMapPainter::DrawMap(painter, m_state, viewport()->size(), event->region(), &m_paintCache);
}

void CModelerCanvas::Repaint()
{
    viewport()->update();
}

void CModelerCanvas::SetScrollBar(bool horizontal, int minimum, int maximum, int page, int position)
{
    QScrollBar *bar = horizontal ? horizontalScrollBar() : verticalScrollBar();
    m_settingBars = true;
    bar->setRange(minimum, maximum);
    bar->setPageStep(page);
    bar->setSingleStep(1);
    bar->setValue(position);
    m_settingBars = false;
}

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
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QString name = parts[i].trimmed();
        out << (name.contains(QLatin1Char('(')) ? name : name + QStringLiteral(" (") + parts[i + 1] + QLatin1Char(')'));
    }
    return out.join(QStringLiteral(";;"));
}

QString CModelerCanvas::ChooseModelFileToSave(const QString &title, const QString &filter)
{
    return m_chooseSaveFile ? m_chooseSaveFile(title, QtFilter(filter), nullptr) : QString();
}

QString CModelerCanvas::ChooseModelFileToOpen(const QString &title, const QString &filter)
{
    return m_chooseOpenFile ? m_chooseOpenFile(title, QtFilter(filter)) : QString();
}

void CModelerCanvas::ReportFileError(const QString &path, const QString &reason)
{
    if (m_tell)
        m_tell(UiFormat(UiString(STR_FILE_NOT_WRITTEN), {path, reason}));
}

QString CModelerCanvas::LibraryFilePath() const
{
    return g_dataDir.isEmpty() ? QString() : CModelerCanvasState::LibraryFileIn(g_dataDir);
}

int CModelerCanvas::GetEncoderClsid(const QByteArray &mimeType)
{
    const QList<QByteArray> types = QImageWriter::supportedMimeTypes();
    return int(types.indexOf(mimeType));
}

void CModelerCanvas::ExportPicture()
{
    const QString jpeg = QStringLiteral("JPEG (*.jpg)"), bmp = QStringLiteral("BMP (*.bmp)");
    QString selected = jpeg;
    const QString path =
        m_chooseSaveFile ? m_chooseSaveFile(UiString(STR_EXPORT_PICTURE), jpeg + QStringLiteral(";;") + bmp, &selected)
                         : QString();
    if (path.isEmpty())
        return;
    ExportPictureTo(path, selected == bmp);
}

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
    double scale = CMapPainter::EXPORT_SCALE;
    bool reduced = false;
    QImage image = CMapPainter::RenderPicture(m_state, &scale, &reduced);
    if (image.isNull())
        return fail(UiString(STR_PICTURE_NOT_MADE));
    if (format == "jpg")
        image = image.convertToFormat(QImage::Format_RGB32);
    // Written beside and renamed: a failure leaves no half file.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return fail(UiFormat(UiString(STR_FILE_NOT_WRITTEN), {path, file.errorString()}));
    QImageWriter writer(&file, format);
    if (format == "jpg")
        writer.setQuality(100);
    if (!writer.write(image) || !file.commit())
        return fail(UiFormat(UiString(STR_FILE_NOT_WRITTEN), {path, writer.errorString()}));
    if (reduced && m_tell)
        m_tell(UiFormat(UiString(STR_PICTURE_SCALED), {QString::number(scale, 'f', 2)}));
    return true;
}

bool CModelerCanvas::ChoosePicture(int nodeIndex)
{
    if (nodeIndex < 0 || nodeIndex >= m_state.m_nodes.size())
        return false;
    const QString filter = UiString(STR_ALL_FILES) +
                           QStringLiteral(" (*);;JPEG (*.jpg);;BMP (*.bmp);;TIFF (*.tif);;WMF (*.wmf)");
    const QString path = m_chooseOpenFile ? m_chooseOpenFile(UiString(STR_CHOOSE_PICTURE), filter) : QString();
    if (path.isEmpty())
        return false;
    MapNode &node = m_state.m_nodes[nodeIndex];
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
    CModelerPrintEngine engine(this);
    engine.Print(this);
}
