// The chart grid: a 500 x 500 code relations chart painted in full into an
// image (symbols, view mode 0), one scroll step's repaint of a window-sized
// part, the code matrix of the large project (500 codes x 2,000 texts)
// computed and first painted, and texts by paragraphs of the large project
// with a cold plain-text cache (paragraph bounds of every text, then the
// colour runs).
//   bench_chart_grid [--project=LARGE.tl3] [benchmark options]
#include "common/bench_support.h"

#include "data/pane_records.h"
#include "data/plain_text_cache.h"
#include "data/tal_doc.h"
#include "tools/chart_grid_ctrl.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <memory>
#include <random>

namespace
{

QString g_large;
std::unique_ptr<CTalDoc> g_doc;

// Answers the grid's name and icon requests as the frame does, from memory.
class CNameOwner : public QWidget, public CPaneRequestReceiver
{
public:
    bool OnPaneRequest(PaneRequest &request) override
    {
        if (auto *info = dynamic_cast<ObjectInfoRequest *>(&request)) {
            info->name = QStringLiteral("Code %1").arg(info->id);
            info->icon = 0;
            info->color = 0;
            info->answered = true;
            return true;
        }
        return g_doc && g_doc->AnswerRequest(request);
    }
};

struct Relations {
    CIdArray columns;
    CTreeRowArray rows;
    CDWordArray values;
};

Relations MakeRelations(int n)
{
    Relations r;
    std::mt19937 random(7);
    for (int i = 0; i < n; ++i) {
        r.columns.append(i + 1);
        TreeRow row;
        row.id = i + 1;
        row.depth = 1 + i % 3;
        row.expanded = 1;
        row.hasChildren = i % 3 != 2;
        r.rows.push_back(row);
    }
    r.values.resize(std::size_t(n) * std::size_t(n));
    for (auto &v : r.values)
        v = random() % 4 == 0 ? random() % 50 : 0;
    return r;
}

void BM_RelationsFullPaint(benchmark::State &state)
{
    Relations data = MakeRelations(500);
    CNameOwner owner;
    CChartGridCtrl grid(&owner);
    grid.Setup(CHART_CODE_RELATIONS, &data.columns, &data.rows, &data.values, nullptr, nullptr);
    QImage image;
    for (auto _ : state) {
        grid.ClearNameCache();
        image = QImage();
        image = grid.RenderAll();
    }
    state.counters["width"] = image.width();
    state.counters["height"] = image.height();
}

// The full picture made the plain way, for comparison: an ordinary image
// cleared whole, then the rows painted over it.
void BM_RelationsFullPaintClearedFirst(benchmark::State &state)
{
    Relations data = MakeRelations(500);
    CNameOwner owner;
    CChartGridCtrl grid(&owner);
    grid.Setup(CHART_CODE_RELATIONS, &data.columns, &data.rows, &data.values, nullptr, nullptr);
    const QSize size(grid.RenderAll().size());
    QImage image;
    for (auto _ : state) {
        grid.ClearNameCache();
        image = QImage();
        image = QImage(size, QImage::Format_RGB32);
        image.fill(grid.palette().color(QPalette::Base));
        QPainter painter(&image);
        grid.PaintGrid(painter, 0, grid.ItemCount(), 0, size.width(), size.height(), false);
    }
}

// The size of the full picture as the grid makes it today: the floors below
// are measured at that size, whatever the grid's cells come to.
QSize PictureSize()
{
    static const QSize size = [] {
        Relations data = MakeRelations(500);
        CNameOwner owner;
        CChartGridCtrl grid(&owner);
        grid.Setup(CHART_CODE_RELATIONS, &data.columns, &data.rows, &data.values, nullptr,
                   nullptr);
        return grid.RenderAll().size();
    }();
    return size;
}

// The floor under the full painting: an image of the same size allocated and
// filled with one colour, nothing drawn.
void BM_BareImageOfSameSize(benchmark::State &state)
{
    const QSize size = PictureSize();
    QImage image;
    for (auto _ : state) {
        image = QImage();
        image = QImage(size, QImage::Format_RGB32);
        image.fill(Qt::white);
    }
    state.counters["width"] = size.width();
    state.counters["height"] = size.height();
}

// The floor of the picture's own memory: the same size from
// MakePictureImage, filled with one colour.
void BM_BarePictureImage(benchmark::State &state)
{
    const QSize size = PictureSize();
    QImage image;
    for (auto _ : state) {
        image = QImage();
        image = MakePictureImage(size.width(), size.height());
        image.fill(Qt::white);
    }
    state.counters["width"] = size.width();
    state.counters["height"] = size.height();
}

// The same painting into an image made once, as a window's backing store is:
// what the painting itself costs without allocating 300 MB each time.
void BM_RelationsFullPaintIntoImage(benchmark::State &state)
{
    Relations data = MakeRelations(500);
    CNameOwner owner;
    CChartGridCtrl grid(&owner);
    grid.Setup(CHART_CODE_RELATIONS, &data.columns, &data.rows, &data.values, nullptr, nullptr);
    QImage image = grid.RenderAll(); // also faults its memory in before timing
    for (auto _ : state) {
        grid.ClearNameCache();
        QPainter painter(&image);
        grid.PaintGrid(painter, 0, grid.ItemCount(), 0, image.width(), image.height());
    }
}

void BM_ScrollRepaint(benchmark::State &state)
{
    Relations data = MakeRelations(500);
    CNameOwner owner;
    CChartGridCtrl grid(&owner);
    grid.Setup(CHART_CODE_RELATIONS, &data.columns, &data.rows, &data.values, nullptr, nullptr);
    QImage image(1000, 700, QImage::Format_RGB32);
    int first = 0;
    for (auto _ : state) {
        QPainter painter(&image);
        first = (first + 3) % 400;
        grid.PaintGrid(painter, first, 40, first * 17, image.width(), image.height());
    }
}

void BM_CodeMatrixComputedAndPainted(benchmark::State &state)
{
    CIdArray texts;
    g_doc->m_store.ListKeys(TOPIC_TEXTS, texts);
    CIdArray codeKeys;
    g_doc->m_store.ListKeys(TOPIC_CODEWORDS, codeKeys);
    CTreeRowArray codes;
    for (int id : codeKeys) {
        TreeRow row;
        row.id = id;
        row.depth = 1;
        codes.push_back(row);
    }
    CNameOwner owner;
    QImage image(1000, 700, QImage::Format_RGB32);
    CDWordArray values;
    for (auto _ : state) {
        g_doc->BuildCodeMatrix(texts, codes, values);
        CChartGridCtrl grid(&owner);
        grid.Setup(CHART_CODE_MATRIX, &texts, &codes, &values, nullptr, nullptr);
        QPainter painter(&image);
        grid.PaintGrid(painter, 0, 40, 0, image.width(), image.height());
    }
    state.counters["rows"] = double(codes.size());
    state.counters["columns"] = double(texts.size());
}

void BM_TextsByParagraphsColdCache(benchmark::State &state)
{
    CIdArray texts;
    g_doc->m_store.ListKeys(TOPIC_TEXTS, texts);
    CDWordArray cells, colors;
    CIdArray columns;
    for (auto _ : state) {
        g_doc->GetPlainTextCache().Clear();
        columns.clear();
        int longest = 0;
        for (int id : texts) {
            const auto entry = g_doc->GetPlainTextCache().Get(id);
            longest = std::max(longest, entry ? int(entry->bounds.size()) / 2 : 0);
        }
        for (int p = 1; p <= longest; ++p)
            columns.append(p);
        g_doc->BuildParagraphColorMatrix(columns, texts, cells, colors, false);
    }
    state.counters["paragraphs"] = double(columns.size());
}

} // namespace

BENCHMARK(BM_RelationsFullPaint)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_RelationsFullPaintClearedFirst)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_BareImageOfSameSize)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_BarePictureImage)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_RelationsFullPaintIntoImage)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ScrollRepaint)->Unit(benchmark::kMillisecond)->Iterations(50);
BENCHMARK(BM_CodeMatrixComputedAndPainted)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_TextsByParagraphsColdCache)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char **argv)
{
    std::vector<char *> rest;
    g_large = TakeProjectArgument(argc, argv, &rest);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    QTemporaryDir dir;
    if (!EnsureProject(&g_large, dir, QStringLiteral("large.tl3"), LargeProjectOptions(),
                       "large project"))
        return 1;
    g_doc = OpenLoadedDocument(g_large);
    if (!g_doc)
        return 1;
    RunBenchmarks(rest);
    g_doc.reset();
    return 0;
}
