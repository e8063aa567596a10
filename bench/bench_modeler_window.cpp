// The modeler window on the large project with 50 stored models, two of them
// of 1,000 nodes and 2,000 links: opening the window on a large model (first
// paint included), switching between the two large models (store, load,
// paint), a pan step, and a drop of 500 codes at once. Each beside the same
// work done on a bare canvas state with no window around it (list, load,
// draw into an image; store, load, draw; nodes added for rows read), which
// shows what the window itself costs.
//
//   bench_modeler_window [--project=FILE] [benchmark flags]
//
// The 50 models are added to the project, also to one given by --project.

#include "common/bench_support.h"
#include "common/project_generator.h"

#include "data/drag_object.h"
#include "data/row_cursor.h"
#include "data/coding_fields.h"
#include "data/tal_doc.h"
#include "data/topic_ids.h"
#include "modeler/map_painter.h"
#include "modeler/map_painter_cache.h"
#include "modeler/modeler_canvas.h"
#include "modeler/modeler_canvas_owner.h"
#include "modeler/modeler_canvas_state.h"
#include "modeler/modeler_commands.h"
#include "modeler/modeler_dlg.h"
#include "shell/profile.h"
#include "shell/string_database.h"

#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QFileInfo>
#include <QImage>
#include <QListWidget>
#include <QMimeData>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QResource>
#include <QScrollBar>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <random>

namespace
{
constexpr int MODELS = 50;
constexpr int NODES = 1000;
constexpr int LINKS = 2000;
constexpr int DROPPED = 500;

CTalDoc *g_doc = nullptr;
CProfile *g_profile = nullptr;
int g_large[2] = {0, 0};
QList<std::uint32_t> g_codes;

class BenchOwner : public CModelerCanvasOwner
{
public:
    QSize ClientSize() const override { return QSize(1200, 800); }
};

// A model of codes and texts of the project spread over a grid, with
// labelled links between random pairs.
void FillLargeModel(CModelerCanvasState &canvas, unsigned seed)
{
    std::mt19937 random(seed);
    for (int i = 0; i < NODES; ++i) {
        const int topic = i % 2 == 0 ? TOPIC_CODEWORDS : TOPIC_TEXTS;
        const int id = canvas.AddObjectNode(topic, 100000 + i, QStringLiteral("Node %1 with a longer text").arg(i),
                                            i % 11, false, 0, false, QString(), nullptr);
        MapNode &node = canvas.m_nodes[canvas.FindNode(id)];
        node.m_x = float((i % 40) * 70);
        node.m_y = float((i / 40) * 70);
    }
    std::uniform_int_distribution<int> pick(0, NODES - 1);
    while (canvas.m_links.size() < LINKS) {
        const int from = canvas.m_nodes[pick(random)].m_nId, to = canvas.m_nodes[pick(random)].m_nId;
        if (from == to)
            continue;
        canvas.AddLink(from, to, 1, 1, 0xFF000000);
        canvas.m_links.last().m_strLabel = QStringLiteral("label");
    }
}

// 50 models: the first and the second large, the others of 20 nodes.
void StoreModels(CTopicStore &store)
{
    BenchOwner owner;
    for (int m = 0; m < MODELS; ++m) {
        CModelerCanvasState canvas;
        canvas.Attach(&store, &owner);
        const int id = canvas.NewModel(0);
        if (m < 2) {
            FillLargeModel(canvas, unsigned(m + 1));
            g_large[m] = id;
        } else {
            for (int i = 0; i < 20; ++i)
                canvas.AddFreeNode(1 + i % 3);
        }
        canvas.SaveModel();
    }
}

CModelerDlg *OpenWindow(QPointer<QWidget> *second)
{
    auto *dlg = new CModelerDlg(nullptr, &g_doc->m_store, g_profile, second, true, 0);
    dlg->setAttribute(Qt::WA_DeleteOnClose, false);
    dlg->m_tell = [](const QString &text) { std::fprintf(stderr, "message: %s\n", qPrintable(text)); };
    dlg->m_ask = [](const QString &) { return true; };
    dlg->resize(1400, 900);
    dlg->show();
    return dlg;
}

// The map painted as the screen gets it (grab runs the paint event even
// where the platform has no screen to expose).
void PaintNow(CModelerDlg *dlg)
{
    benchmark::DoNotOptimize(dlg->Map()->viewport()->grab());
}

void SelectModel(CModelerDlg *dlg, int id)
{
    QListWidget *list = dlg->ModelList();
    for (int i = 0; i < list->count(); ++i)
        list->item(i)->setSelected(list->item(i)->data(Qt::UserRole).toInt() == id);
}

// Opening the window: the models listed, the first (large) one loaded and
// painted. Closing (which stores the model) is outside the timing.
void BM_OpenModelerWindow(benchmark::State &state)
{
    int nodes = 0;
    for (auto _ : state) {
        QPointer<QWidget> second;
        CModelerDlg *dlg = OpenWindow(&second);
        PaintNow(dlg);
        nodes = int(dlg->Map()->State().m_nodes.size());
        state.PauseTiming();
        dlg->close();
        delete dlg;
        QApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["nodes"] = nodes;
}

void BM_OpenBareCanvas(benchmark::State &state)
{
    BenchOwner owner;
    QImage image(1200, 800, QImage::Format_ARGB32_Premultiplied);
    int nodes = 0;
    for (auto _ : state) {
        QList<int> ids;
        QStringList names;
        g_doc->m_store.ListModels(ids, names);
        CModelerCanvasState canvas;
        canvas.Attach(&g_doc->m_store, &owner);
        canvas.LoadModel(ids.first());
        QPainter painter(&image);
        CMapPainter::DrawMap(painter, canvas, image.size());
        nodes = int(canvas.m_nodes.size());
    }
    state.counters["nodes"] = nodes;
}

// One switch between the two large models: the open one stored, the other
// loaded and painted.
void BM_SwitchLargeModels(benchmark::State &state)
{
    QPointer<QWidget> second;
    CModelerDlg *dlg = OpenWindow(&second);
    PaintNow(dlg);
    int next = 1;
    for (auto _ : state) {
        SelectModel(dlg, g_large[next]);
        dlg->RunCommand(MCMD_OPEN_MODEL);
        PaintNow(dlg);
        next = 1 - next;
    }
    if (dlg->OpenModelId() != g_large[1 - next])
        state.SkipWithError("the model did not change");
    state.counters["nodes"] = double(dlg->Map()->State().m_nodes.size());
    dlg->close();
    delete dlg;
    QApplication::processEvents();
}

void BM_SwitchBareCanvas(benchmark::State &state)
{
    BenchOwner owner;
    CModelerCanvasState canvas;
    canvas.Attach(&g_doc->m_store, &owner);
    canvas.LoadModel(g_large[0]);
    QImage image(1200, 800, QImage::Format_ARGB32_Premultiplied);
    int next = 1;
    for (auto _ : state) {
        canvas.SaveModel();
        canvas.LoadModel(g_large[next]);
        QPainter painter(&image);
        CMapPainter::DrawMap(painter, canvas, image.size());
        next = 1 - next;
    }
    state.counters["nodes"] = double(canvas.m_nodes.size());
}

// One pan step on the large model fitted into a large window, so that every
// node and link is in view: the horizontal bar moved a line to the right or
// back, and the map painted as the screen gets it (the whole map area).
// The view the window's pan steps start from and the step they make, for the
// bare canvas to pan the same way.
struct PanView {
    QSize client{1200, 800};
    float zoom = 1, scrollX = 0, scrollY = 0, step = -10;
} g_pan;

void BM_PanStepLargeModel(benchmark::State &state)
{
    QPointer<QWidget> second;
    CModelerDlg *dlg = OpenWindow(&second);
    dlg->resize(1920, 1200);
    QApplication::processEvents();
    dlg->Map()->State().FitToView();
    PaintNow(dlg);
    QScrollBar *bar = dlg->Map()->horizontalScrollBar();
    const float start = dlg->Map()->State().m_fScrollX;
    g_pan.client = dlg->Map()->viewport()->size();
    g_pan.zoom = dlg->Map()->State().m_fZoom;
    g_pan.scrollX = start;
    g_pan.scrollY = dlg->Map()->State().m_fScrollY;
    bool right = true;
    for (auto _ : state) {
        bar->triggerAction(right ? QAbstractSlider::SliderSingleStepAdd : QAbstractSlider::SliderSingleStepSub);
        PaintNow(dlg);
        if (right && dlg->Map()->State().m_fScrollX != start)
            g_pan.step = dlg->Map()->State().m_fScrollX - start;
        right = !right;
    }
    const float moved = dlg->Map()->State().m_fScrollX;
    if (state.iterations() % 2 == 1 ? moved == start : moved != start)
        state.SkipWithError("the view did not move");
    state.counters["nodes"] = double(dlg->Map()->State().m_nodes.size());
    state.counters["width"] = dlg->Map()->viewport()->width();
    state.counters["height"] = dlg->Map()->viewport()->height();
    state.counters["zoom"] = dlg->Map()->State().m_fZoom;
    dlg->close();
    delete dlg;
    QApplication::processEvents();
}

// The same pan steps on a bare canvas state, drawn as the window draws them:
// the kept picture moved by whole pixels and only the strip that comes into
// view drawn (at the window's size, zoom and step).
void BM_PanStepBareCanvas(benchmark::State &state)
{
    BenchOwner owner;
    CModelerCanvasState canvas;
    canvas.Attach(&g_doc->m_store, &owner);
    canvas.LoadModel(g_large[0]);
    canvas.m_fZoom = g_pan.zoom;
    canvas.m_fScrollX = g_pan.scrollX;
    canvas.m_fScrollY = g_pan.scrollY;
    const QSize client = g_pan.client;
    CMapPaintCache cache;
    cache.Update(canvas, client);
    QPixmap picture(client);
    const auto originOf = [&] {
        return QPoint(int(std::round(canvas.m_fScrollX * canvas.m_fZoom)),
                      int(std::round(canvas.m_fScrollY * canvas.m_fZoom)));
    };
    QPoint origin = originOf();
    {
        QPainter painter(&picture);
        CMapPainter::DrawMap(painter, canvas, client, QRegion(), &cache);
    }
    bool right = true;
    for (auto _ : state) {
        canvas.m_fScrollX += right ? g_pan.step : -g_pan.step;
        cache.Update(canvas, client);
        const QPoint now = originOf();
        QRegion exposed;
        picture.scroll(now.x() - origin.x(), now.y() - origin.y(), picture.rect(), &exposed);
        origin = now;
        QPainter painter(&picture);
        CMapPainter::DrawMovedRegion(painter, canvas, client, origin, exposed, &cache);
        right = !right;
    }
    state.counters["nodes"] = double(canvas.m_nodes.size());
    state.counters["width"] = client.width();
    state.counters["height"] = client.height();
}

// 500 codes dragged from the code tree at once onto an empty model, as the
// drop event brings them; the nodes are taken away again between runs.
void BM_Drop500Codes(benchmark::State &state)
{
    QPointer<QWidget> second;
    CModelerDlg *dlg = OpenWindow(&second);
    dlg->RunCommand(MCMD_NEW_MODEL);
    CDragObject payload(TOPIC_CODEWORDS, g_codes.first());
    payload.m_ids = g_codes;
    std::unique_ptr<QMimeData> mime(payload.ToMimeData());
    CModelerCanvasState &map = dlg->Map()->State();
    qsizetype added = DROPPED;
    for (auto _ : state) {
        // Qt hands the drop to the widget that took the entering drag.
        QDragEnterEvent enter(QPoint(300, 60), Qt::LinkAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(dlg->Map()->viewport(), &enter);
        QDropEvent event(QPointF(300, 60), Qt::LinkAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(dlg->Map()->viewport(), &event);
        PaintNow(dlg);
        QApplication::processEvents(); // the window's menus follow
        state.PauseTiming();
        added = std::min(added, map.m_nodes.size());
        map.m_nodes.clear();
        state.ResumeTiming();
    }
    if (added != DROPPED)
        state.SkipWithError("not every code became a node");
    state.counters["nodes"] = double(added);
    dlg->close();
    delete dlg;
    QApplication::processEvents();
}

void BM_AddBareCodeNodes(benchmark::State &state)
{
    BenchOwner owner;
    CModelerCanvasState canvas;
    canvas.Attach(&g_doc->m_store, &owner);
    canvas.NewModel(0);
    QImage image(1200, 800, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        int anchor = 0;
        for (std::uint32_t code : std::as_const(g_codes)) {
            RowCursor row;
            if (!g_doc->m_store.ReadRow(TOPIC_CODEWORDS, int(code), row, false))
                continue;
            anchor = canvas.AddObjectNode(TOPIC_CODEWORDS, int(code), row.GetText(CodeField::NAME),
                                          row.GetInt(CodeField::TYPE), true, anchor, false, QString(), nullptr);
        }
        QPainter painter(&image);
        CMapPainter::DrawMap(painter, canvas, image.size());
        state.PauseTiming();
        canvas.m_nodes.clear();
        state.ResumeTiming();
    }
}

BENCHMARK(BM_OpenModelerWindow)->Unit(benchmark::kMillisecond)->Repetitions(3)->Iterations(5);
BENCHMARK(BM_OpenBareCanvas)->Unit(benchmark::kMillisecond)->Repetitions(3)->Iterations(5);
BENCHMARK(BM_SwitchLargeModels)->Unit(benchmark::kMillisecond)->Repetitions(3)->Iterations(10);
BENCHMARK(BM_SwitchBareCanvas)->Unit(benchmark::kMillisecond)->Repetitions(3)->Iterations(10);
BENCHMARK(BM_PanStepLargeModel)->Unit(benchmark::kMillisecond)->Repetitions(3)->Iterations(20);
BENCHMARK(BM_PanStepBareCanvas)->Unit(benchmark::kMillisecond)->Repetitions(3)->Iterations(20);
BENCHMARK(BM_Drop500Codes)->Unit(benchmark::kMillisecond)->Repetitions(3)->Iterations(5);
BENCHMARK(BM_AddBareCodeNodes)->Unit(benchmark::kMillisecond)->Repetitions(3)->Iterations(5);

// The shipped menus and texts, when the program's files are at hand.
void LoadLanguageFiles(CStringDatabase &strings)
{
    for (const QString &dir : {QCoreApplication::applicationDirPath(),
                               QCoreApplication::applicationDirPath() + QStringLiteral("/../bin")}) {
        if (QFileInfo::exists(dir + QStringLiteral("/tl2007eng.rcc"))) {
            QResource::registerResource(dir + QStringLiteral("/tl2007eng.rcc"), QStringLiteral("/lang"));
            if (strings.Open(dir + QStringLiteral("/TALver2007.str"), 1))
                strings.InstallAsUiStringProvider();
            return;
        }
    }
    std::fprintf(stderr, "no language bundle found: the window runs without menus\n");
}
} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::vector<char *> rest;
    QString project = TakeProjectArgument(argc, argv, &rest);
    QTemporaryDir dir;
    if (!EnsureProject(&project, dir, QStringLiteral("modeler_window.tl3"), LargeProjectOptions(), "large"))
        return 1;
    std::unique_ptr<CTalDoc> doc = OpenLoadedDocument(project);
    if (!doc) {
        std::fprintf(stderr, "cannot open %s\n", qPrintable(project));
        return 1;
    }
    g_doc = doc.get();
    CStringDatabase strings;
    LoadLanguageFiles(strings);
    CProfile profile;
    profile.SetPath(dir.filePath(QStringLiteral("talver.ini")));
    g_profile = &profile;
    StoreModels(doc->m_store);
    CIdArray codes;
    doc->m_store.ListKeys(TOPIC_CODEWORDS, codes);
    for (int i = 0; i < codes.size() && g_codes.size() < DROPPED; ++i)
        g_codes << std::uint32_t(codes[i]);
    std::printf("models %d, large %d and %d, codes dropped %lld\n", MODELS, g_large[0], g_large[1],
                (long long)g_codes.size());
    RunBenchmarks(rest);
    return 0;
}
