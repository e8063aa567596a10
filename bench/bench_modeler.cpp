// The stored form of a model and the canvas geometry on a large model of
// 1,000 nodes and 2,000 links: the block written and read, the model saved
// and loaded through the project beside a bare SQLite write and read of the
// same bytes, the hit test of one mouse move, the painting of the whole
// window, a pan step drawn as the canvas draws it (the kept picture moved,
// the strip that comes into view drawn) beside a bare painter scrolling the
// same way, and the mouse steps of editing with their repaints.
#include <benchmark/benchmark.h>

#include "data/data_engine.h"
#include "data/topic_store.h"
#include "modeler/canvas_controller.h"
#include "modeler/map_painter.h"
#include "modeler/map_painter_cache.h"
#include "modeler/modeler_canvas.h"
#include "modeler/modeler_canvas_state.h"
#include "modeler/modeler_print_engine.h"

#include <QApplication>
#include <QPainter>
#include <QPixmap>
#include <QPrinter>

#include <QTemporaryDir>

#include <sqlite3.h>

#include <cmath>
#include <random>

namespace
{

constexpr int NODES = 1000;
constexpr int LINKS = 2000;

void BuildLargeModel(CModelerCanvasState &canvas)
{
    std::mt19937 random(7);
    for (int i = 0; i < NODES; ++i) {
        MapNode node;
        node.m_nId = canvas.NextNodeId();
        node.m_x = float((i % 40) * 60);
        node.m_y = float((i / 40) * 60);
        node.m_strText = QStringLiteral("Node %1 with a longer text").arg(i);
        node.m_rcBounds = RectF{node.m_x, node.m_y, 30, 45};
        node.m_rcText = RectF{node.m_x - 10, node.m_y + 31, 50, 14};
        node.m_nObjectTopic = i % 3 == 0 ? 8 : 0;
        node.m_nObjectId = i;
        canvas.m_nodes.append(node);
    }
    std::uniform_int_distribution<int> pick(1, NODES);
    while (canvas.m_links.size() < LINKS) {
        const int from = pick(random), to = pick(random);
        if (from != to)
            canvas.AddLink(from, to, 1, 1, 0xFF000000);
        canvas.m_links.last().m_strLabel = QStringLiteral("label");
    }
}

struct Fixture {
    QTemporaryDir dir;
    CDataEngine engine;
    CTopicStore store;
    CModelerCanvasState canvas;
    Fixture()
    {
        engine.OpenDatabase(dir.filePath("bench.tl3"));
        store.SetEngine(&engine);
        canvas.Attach(&store, nullptr);
        canvas.NewModel(0);
        BuildLargeModel(canvas);
    }
};

Fixture &Shared()
{
    static Fixture fixture;
    return fixture;
}

void BM_WriteAndReadBlob(benchmark::State &state)
{
    CModelerCanvasState &canvas = Shared().canvas;
    CModelerCanvasState reader;
    for (auto _ : state) {
        canvas.WriteBlob();
        reader.m_model.m_data = canvas.m_model.m_data;
        reader.ReadBlob();
        benchmark::DoNotOptimize(reader.m_nodes.size());
    }
    state.counters["bytes"] = double(canvas.m_model.m_data.size());
}

void BM_SaveAndLoadThroughProject(benchmark::State &state)
{
    Fixture &f = Shared();
    const int id = f.canvas.m_model.m_id;
    CModelerCanvasState loader;
    loader.Attach(&f.store, nullptr);
    for (auto _ : state) {
        f.canvas.SaveModel();
        loader.LoadModel(id);
        benchmark::DoNotOptimize(loader.m_nodes.size());
    }
    state.counters["nodes"] = double(loader.m_nodes.size());
}

// What a careful engineer would write for the same bytes: one prepared
// UPDATE and one prepared SELECT on the same row of the same file.
void BM_BareSqliteWriteAndRead(benchmark::State &state)
{
    Fixture &f = Shared();
    f.canvas.WriteBlob();
    const QByteArray bytes = f.canvas.m_model.m_data;
    f.canvas.m_model.m_data = QByteArray();
    // A file of its own (the project is held exclusively by its engine),
    // set up as the engine sets up its files.
    sqlite3 *db = nullptr;
    sqlite3_open_v2(f.dir.filePath("bare.db").toUtf8().constData(), &db,
                    SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    sqlite3_exec(db,
                 "PRAGMA locking_mode=EXCLUSIVE; PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;"
                 "CREATE TABLE sys_Models (ID INTEGER PRIMARY KEY, Name TEXT, Date REAL, Author TEXT,"
                 " Comment BLOB, Data BLOB); INSERT INTO sys_Models (ID) VALUES (1);",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt *write = nullptr, *read = nullptr;
    sqlite3_prepare_v2(db, "UPDATE sys_Models SET Data=?1 WHERE ID=?2", -1, &write, nullptr);
    sqlite3_prepare_v2(db, "SELECT Data FROM sys_Models WHERE ID=?1", -1, &read, nullptr);
    const int id = 1;
    qint64 readBytes = 0;
    for (auto _ : state) {
        sqlite3_bind_blob(write, 1, bytes.constData(), int(bytes.size()), SQLITE_STATIC);
        sqlite3_bind_int(write, 2, id);
        sqlite3_step(write);
        sqlite3_reset(write);
        sqlite3_bind_int(read, 1, id);
        sqlite3_step(read);
        QByteArray back(static_cast<const char *>(sqlite3_column_blob(read, 0)), sqlite3_column_bytes(read, 0));
        sqlite3_reset(read);
        readBytes = back.size();
    }
    state.counters["bytes"] = double(readBytes);
    sqlite3_finalize(write);
    sqlite3_finalize(read);
    sqlite3_close(db);
}

void BM_HitTestOfAMouseMove(benchmark::State &state)
{
    CModelerCanvasState &canvas = Shared().canvas;
    std::mt19937 random(3);
    std::uniform_int_distribution<int> x(0, 2400), y(0, 1500);
    for (auto _ : state) {
        int kind;
        bool resize, marker;
        benchmark::DoNotOptimize(canvas.HitTest(x(random), y(random), true, kind, resize, marker));
    }
}

// Drawing into an image of 1,600 x 1,000 pixels, as the window paints.
void BM_FirstPaintWithLayout(benchmark::State &state)
{
    CModelerCanvasState &canvas = Shared().canvas;
    QImage image(1600, 1000, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        for (MapNode &node : canvas.m_nodes)
            node.m_bLayoutDirty = true;
        QPainter painter(&image);
        CMapPainter::DrawMap(painter, canvas, image.size());
    }
}

void BM_RepaintAfterPanStep(benchmark::State &state)
{
    CModelerCanvasState &canvas = Shared().canvas;
    QImage image(1600, 1000, QImage::Format_ARGB32_Premultiplied);
    {
        QPainter painter(&image);
        CMapPainter::DrawMap(painter, canvas, image.size());
    }
    float step = 10;
    for (auto _ : state) {
        canvas.m_fScrollX -= step;
        step = -step;
        QPainter painter(&image);
        CMapPainter::DrawMap(painter, canvas, image.size());
    }
}

// The nodes' ellipses and texts and the links' lines drawn straight; with a
// valid `within` (model units) only those that reach into it.
void DrawBare(QPainter &painter, const CModelerCanvasState &canvas, const QRectF &within)
{
    for (const MapNode &node : canvas.m_nodes) {
        if (within.isValid() && !QRectF(node.m_x, node.m_y, node.m_w, node.m_h + 40).intersects(within))
            continue;
        painter.setPen(QPen(Qt::black, 3));
        painter.setBrush(Qt::white);
        painter.drawEllipse(QRectF(node.m_x + 3, node.m_y + 3, node.m_w - 6, node.m_h - 6));
        painter.drawText(QPointF(node.m_x, node.m_y + 40), node.m_strText);
    }
    painter.setPen(QPen(Qt::black, 1));
    for (const MapLink &link : canvas.m_links) {
        const MapNode &a = canvas.m_nodes[canvas.FindNode(link.m_nFromId)];
        const MapNode &b = canvas.m_nodes[canvas.FindNode(link.m_nToId)];
        const QPointF from(a.m_x + 15, a.m_y + 15), to(b.m_x + 15, b.m_y + 15);
        if (within.isValid() && !QRectF(from, to).normalized().adjusted(-1, -1, 1, 1).intersects(within))
            continue;
        painter.drawLine(from, to);
    }
}

// The bare counterpart: as many ellipses, texts and lines drawn straight
// with the same painter settings.
void BM_BarePainterLoop(benchmark::State &state)
{
    const CModelerCanvasState &canvas = Shared().canvas;
    QImage image(1600, 1000, QImage::Format_ARGB32_Premultiplied);
    QFont font(QStringLiteral("Verdana"));
    font.setPixelSize(10);
    for (auto _ : state) {
        QPainter painter(&image);
        CMapPainter::Prepare(painter);
        painter.fillRect(image.rect(), Qt::white);
        painter.setFont(font);
        DrawBare(painter, canvas, QRectF());
    }
}

// A pan step as the canvas makes it: the kept picture moved by whole pixels
// and only the strip that comes into view drawn.
void BM_PanStepAsTheCanvas(benchmark::State &state)
{
    CModelerCanvasState &canvas = Shared().canvas;
    const QSize client(1600, 1000);
    CMapPaintCache cache;
    cache.Update(canvas, client);
    QPixmap picture(client);
    {
        QPainter painter(&picture);
        CMapPainter::DrawMap(painter, canvas, client, QRegion(), &cache);
    }
    const float startX = canvas.m_fScrollX;
    int step = 10;
    const auto originOf = [&] {
        return QPoint(int(std::round(canvas.m_fScrollX * canvas.m_fZoom)),
                      int(std::round(canvas.m_fScrollY * canvas.m_fZoom)));
    };
    QPoint origin = originOf();
    for (auto _ : state) {
        canvas.m_fScrollX -= step;
        step = -step;
        cache.Update(canvas, client);
        const QPoint now = originOf();
        QRegion exposed;
        picture.scroll(now.x() - origin.x(), now.y() - origin.y(), picture.rect(), &exposed);
        origin = now;
        QPainter painter(&picture);
        CMapPainter::DrawMovedRegion(painter, canvas, client, origin, exposed, &cache);
    }
    canvas.m_fScrollX = startX;
}

// Its bare counterpart: the picture moved the same way, and in the strip
// only the ellipses, texts and lines that reach into it drawn straight.
void BM_BareScrollStep(benchmark::State &state)
{
    const CModelerCanvasState &canvas = Shared().canvas;
    const QSize client(1600, 1000);
    QPixmap picture(client);
    picture.fill(Qt::white);
    QFont font(QStringLiteral("Verdana"));
    font.setPixelSize(10);
    int offset = 0, step = 10;
    for (auto _ : state) {
        offset -= step;
        QRegion exposed;
        picture.scroll(-step, 0, picture.rect(), &exposed);
        step = -step;
        QPainter painter(&picture);
        CMapPainter::Prepare(painter);
        painter.setFont(font);
        for (const QRect &part : exposed) {
            painter.save();
            painter.setClipRect(part);
            painter.fillRect(part, Qt::white);
            painter.translate(offset, 0);
            DrawBare(painter, canvas, QRectF(part).translated(-offset, 0).adjusted(-3, -3, 3, 3));
            painter.restore();
        }
    }
}

void BM_ExportPictureAtScale5(benchmark::State &state)
{
    CModelerCanvasState &canvas = Shared().canvas;
    for (auto _ : state) {
        double scale = 0;
        const QImage image = CMapPainter::RenderPicture(canvas, &scale);
        state.counters["pixels"] = double(image.width()) * image.height();
        state.counters["scale"] = scale;
    }
}

void BM_PrintToPdf(benchmark::State &state)
{
    Fixture &f = Shared();
    CModelerCanvas widget;
    widget.State().m_nodes = f.canvas.m_nodes;
    widget.State().m_links = f.canvas.m_links;
    for (auto _ : state) {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(f.dir.filePath("print.pdf"));
        CModelerPrintEngine(&widget).PrintTo(printer);
    }
}

} // namespace

BENCHMARK(BM_FirstPaintWithLayout)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RepaintAfterPanStep)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BarePainterLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PanStepAsTheCanvas)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareScrollStep)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExportPictureAtScale5)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PrintToPdf)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteAndReadBlob)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveAndLoadThroughProject)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareSqliteWriteAndRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HitTestOfAMouseMove)->Unit(benchmark::kMicrosecond);
// A window that only has a size.
struct FitOwner : CModelerCanvasOwner {
    QSize ClientSize() const override { return QSize(1600, 1000); }
};

// A window of 1,600 x 1,000 pixels for the controller: client size and
// repaints drawn at once into an image, as the window would: through the
// paint cache, or without it when `cached` is false.
struct PaintingOwner : CModelerCanvasOwner {
    PaintingOwner(CModelerCanvasState &c, bool withCache)
        : canvas(c), cached(withCache), image(1600, 1000, QImage::Format_ARGB32_Premultiplied)
    {
    }
    QSize ClientSize() const override { return image.size(); }
    void Repaint() override
    {
        if (cached)
            cache.Update(canvas, image.size());
        QPainter painter(&image);
        CMapPainter::DrawMap(painter, canvas, image.size(), QRegion(), cached ? &cache : nullptr);
    }
    CModelerCanvasState &canvas;
    bool cached;
    QImage image;
    CMapPaintCache cache;
};

// One mouse step of a drag moving the selected nodes, with the repaint.
void MoveStep(benchmark::State &state, const QList<int> &selected, bool cached)
{
    CModelerCanvasState &canvas = Shared().canvas;
    PaintingOwner owner(canvas, cached);
    canvas.m_pOwner = &owner;
    CCanvasController ctl(canvas);
    ctl.DeselectAll(false);
    for (int i : selected)
        canvas.m_nodes[i].m_bSelected = true;
    owner.Repaint(); // the window as it shows before the drag
    const QPoint start(15, 15); // inside node 0, a selected one
    ctl.OnLButtonDown(start, true);
    int step = 1;
    for (auto _ : state) {
        ctl.OnMouseMove(canvas.m_ptLast + QPoint(step, step));
        step = -step;
    }
    ctl.OnLButtonUp(canvas.m_ptLast);
    ctl.DeselectAll(false);
    canvas.m_pOwner = nullptr;
}

QList<int> EveryTenthNode()
{
    QList<int> nodes;
    for (int i = 0; i < 100; ++i)
        nodes << i * 10;
    return nodes;
}

// 100 nodes spread over the model, about 400 links between them and the
// rest: their old and new lines cross nearly the whole window, so the step
// repaints all of it.
void BM_MoveStepOf100Nodes(benchmark::State &state)
{
    MoveStep(state, EveryTenthNode(), true);
}

void BM_MoveStepOf100NodesWithoutPaintCache(benchmark::State &state)
{
    MoveStep(state, EveryTenthNode(), false);
}

// The release of a rubber band drawn round the whole model.
void BM_RubberBandOverAllNodes(benchmark::State &state)
{
    CModelerCanvasState &canvas = Shared().canvas;
    FitOwner owner;
    canvas.m_pOwner = &owner;
    CCanvasController ctl(canvas);
    const float z = canvas.m_fZoom;
    const QPoint b(int((2600 + canvas.m_fScrollX) * z), int((1700 + canvas.m_fScrollY) * z));
    for (auto _ : state) {
        ctl.DeselectAll(false);
        ctl.OnLButtonDown(QPoint(-5000, -5000), false); // empty space, left of everything
        ctl.OnMouseMove(b);
        ctl.OnLButtonUp(b);
    }
    if (canvas.CountSelectedNodes() != NODES)
        state.SkipWithError("not every node was selected");
    ctl.DeselectAll(false);
    canvas.m_pOwner = nullptr;
}

// The whole hover step of the controller: hit test without a drag.
void BM_ControllerHoverMove(benchmark::State &state)
{
    CModelerCanvasState &canvas = Shared().canvas;
    FitOwner owner;
    canvas.m_pOwner = &owner;
    CCanvasController ctl(canvas);
    std::mt19937 random(5);
    std::uniform_int_distribution<int> x(0, 1600), y(0, 1000);
    for (auto _ : state)
        ctl.OnMouseMove(QPoint(x(random), y(random)));
    canvas.m_pOwner = nullptr;
}

BENCHMARK(BM_MoveStepOf100Nodes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MoveStepOf100NodesWithoutPaintCache)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RubberBandOverAllNodes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ControllerHoverMove)->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
