// The object list over all codings of a huge project (a million rows): fill
// to first paint, sorting by an integer and by a link column, scroll steps,
// and the width worker's run, each beside a careful plain table view.

#include "common/bench_support.h"

#include "data/coding_fields.h"
#include "data/field_requests.h"
#include "data/pane_records.h"
#include "data/tal_doc.h"
#include "ui/object_list_ctrl.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QTableView>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <unordered_map>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

namespace
{

std::unique_ptr<CTalDoc> g_doc;
QList<std::uint32_t> g_keys;
// The order matters beyond display: the two sort baselines index this list with their benchmark
// argument, so 2 means WEIGHT (a plain integer) and 0 means CODE (a link). Inserting or moving a
// column changes what they measure.
const QList<int> COLUMNS = {CodingField::CODE, CodingField::TEXT_ID, CodingField::WEIGHT,
                            CodingField::START_CHAR, CodingField::AUTHOR};

// Answers the list's requests from the document, as the frame does.
class Host : public QWidget, public CPaneRequestReceiver
{
public:
    bool OnPaneRequest(PaneRequest &request) override
    {
        g_doc->AnswerRequest(request);
        return true;
    }
};

// The baseline: a plain model over the same keys that reads each shown row
// from the store and formats its cells, link fields by the linked name.
class PlainModel : public QAbstractTableModel
{
public:
    // Filled only through Reset, so the view hears of each change of the row count.
    QList<std::uint32_t> keys;
    int rowCount(const QModelIndex &) const override { return int(keys.size()); }
    int columnCount(const QModelIndex &) const override { return int(COLUMNS.size()); }
    // Nothing is kept between calls: each displayed cell reads its row again, so painting one row
    // of five columns costs five reads. Roles other than display return before the store is
    // touched. A row or field that cannot be read gives an empty cell.
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role != Qt::DisplayRole)
            return QVariant();
        if (!g_doc->m_store.ReadRow(TOPIC_CODINGS, int(keys[index.row()]), m_row, false))
            return QVariant();
        FieldCell cell;
        if (!m_row.GetField(COLUMNS[index.column()], cell))
            return QVariant();
        // A link field holds only the key of a row in another topic. The cell shows that row's
        // text, which takes a second lookup in the store.
        if (cell.m_parentTopic != 0)
            return g_doc->m_store.GetRowText(cell.m_parentTopic, cell.GetInt(), true);
        QString text;
        cell.FormatValue(&text);
        return text;
    }
    void Reset(const QList<std::uint32_t> &k)
    {
        // The keys must change between the two calls, because the view drops what it knew of the
        // old rows on the reset signals. The assignment shares the list's data, so a million keys
        // are not copied here.
        beginResetModel();
        keys = k;
        endResetModel();
    }

private:
    // Mutable because data() is const, yet reading a row fills the cursor; one cursor serves all
    // cells.
    mutable RowCursor m_row;
};

// Both views live side by side at the same size for the whole run. The list is a child of host and
// is destroyed with it, while the plain view has no parent.
struct Views {
    Host host;
    CObjectListCtrl *list = nullptr;
    QTableView *plain = nullptr;
    PlainModel model;
    Views()
    {
        host.resize(900, 700);
        list = new CObjectListCtrl(&host);
        list->setGeometry(0, 0, 900, 700);
        list->SetContent(TOPIC_CODINGS, 0, 0, COLUMNS, {});
        list->LoadColumnState(false);
        list->InitColumns(false, false, false, 3046, 0xE1FFE1, false);
        plain = new QTableView;
        plain->resize(900, 700);
        plain->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        // Equal row heights in viewports of like size make both views paint about the same number
        // of rows, which keeps the comparison fair.
        plain->verticalHeader()->setDefaultSectionSize(list->verticalHeader()->defaultSectionSize());
        plain->verticalHeader()->hide();
        plain->setModel(&model);
        host.show();
        plain->show();
    }
    // The destructor body runs before the members are destroyed, so the plain view is gone before
    // the model it points to.
    ~Views() { delete plain; }
};
// Points to a local object of main and is set only while that object lives; the benchmarks and
// WorkerRun use it without a null check.
Views *g_views = nullptr;

double Ms(QElapsedTimer &t)
{
    return double(t.nsecsElapsed()) / 1e6;
}

void BM_FillToFirstPaint(benchmark::State &state)
{
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        // The grab that follows paints synchronously, so the measured time ends with painted
        // pixels and does not depend on when the event loop would deliver a paint event.
        g_views->list->SetRows(0, 0, g_keys);
        (void)g_views->list->viewport()->grab();
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
        g_views->list->StopFiller();
    }
}

void BM_PlainFillToFirstPaint(benchmark::State &state)
{
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        g_views->model.Reset(g_keys);
        (void)g_views->plain->viewport()->grab();
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
    }
}

void BM_SortByColumn(benchmark::State &state)
{
    const int record = int(state.range(0));
    for (auto _ : state) {
        // Hands the list the original key order again before the clock starts, so no run begins
        // from the order the previous one left.
        g_views->list->SetRows(0, 0, g_keys);
        g_views->list->StopFiller();
        QElapsedTimer t;
        t.start();
        g_views->list->SortByColumn(record);
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
    }
}

// The owner's part of a sort alone: one request for the whole key list.
void BM_SortRequestOnly(benchmark::State &state)
{
    for (auto _ : state) {
        // A fresh list for each run, since the request takes a pointer to it. It shares its data
        // with g_keys until the first write, so a sort in place pays for the copy within the
        // measured time and leaves g_keys as it was.
        QList<std::uint32_t> keys = g_keys;
        RowSortRequest sort;
        sort.topic = TOPIC_CODINGS;
        sort.fieldId = COLUMNS[int(state.range(0))];
        sort.keys = &keys;
        QElapsedTimer t;
        t.start();
        g_doc->AnswerRequest(sort);
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
    }
}

// The same order computed on pre-extracted (value, key) pairs. A link column
// holds few distinct names: they are ranked once (case-insensitive, equal
// names share a rank), and the pairs are sorted by (rank, position), which is
// the stable order of the comparison.
void BM_StdSortPairs(benchmark::State &state)
{
    const int field = COLUMNS[int(state.range(0))];
    const bool link = field == CodingField::CODE || field == CodingField::TEXT_ID;
    std::vector<std::pair<int, std::uint32_t>> ints;
    std::unordered_map<int, QString> names; // linked key -> its name
    RowCursor row;
    // Reading the rows and names happens once, before the measured loop, so the timings cover only
    // the ordering.
    for (std::uint32_t key : std::as_const(g_keys)) {
        g_doc->m_store.ReadRow(TOPIC_CODINGS, int(key), row, false);
        FieldCell cell;
        row.GetField(field, cell);
        const int value = cell.GetInt();
        ints.emplace_back(value, key);
        if (link && !names.count(value))
            names.emplace(value, g_doc->m_store.GetRowText(cell.m_parentTopic, value, true));
    }
    for (auto _ : state) {
        // Copied before the clock starts, because the integer branch sorts in place and the next
        // run would otherwise get sorted input.
        auto i = ints;
        QElapsedTimer t;
        t.start();
        if (link) {
            // Pointers into the names map avoid copying strings; they hold because the map is not
            // changed after the extraction.
            std::vector<std::pair<const QString *, int>> distinct;
            distinct.reserve(names.size());
            for (const auto &[parent, name] : names)
                distinct.emplace_back(&name, parent);
            std::sort(distinct.begin(), distinct.end(), [](const auto &a, const auto &b) {
                return a.first->compare(*b.first, Qt::CaseInsensitive) < 0;
            });
            std::unordered_map<int, int> rankOf;
            int rank = 0;
            for (size_t k = 0; k < distinct.size(); ++k) {
                // The rank rises only when the previous name is truly smaller. The sorted names
                // "anger", "Anger", "joy" get the ranks 0, 0 and 1.
                if (k > 0 && distinct[k - 1].first->compare(*distinct[k].first,
                                                             Qt::CaseInsensitive) < 0)
                    ++rank;
                rankOf[distinct[k].second] = rank;
            }
            std::vector<std::pair<std::int64_t, std::uint32_t>> ranked;
            ranked.reserve(i.size());
            // Rank goes in the upper 32 bits and the position in the lower, so one integer
            // comparison orders by rank first. Rank 2 at position 5 becomes 2 * 4294967296 + 5 =
            // 8589934597. Positions are unique, so ties keep their input order although std::sort
            // is not stable.
            for (size_t k = 0; k < i.size(); ++k)
                ranked.emplace_back((std::int64_t(rankOf[i[k].first]) << 32) | std::int64_t(k),
                                    i[k].second);
            std::sort(ranked.begin(), ranked.end());
            benchmark::DoNotOptimize(ranked.data());
        } else {
            std::sort(i.begin(), i.end(),
                      [](const auto &a, const auto &b) { return a.first < b.first; });
        }
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
    }
}

// Times one step of the scroll bar including its paint. The view is first moved to just before the
// target and painted untimed, so the jump there does not count. With a maximum of 1000 and where =
// 0.5 it settles at 499 and times the move to 500; at the top it times 0 to 1. If there is nothing
// to scroll, only a repaint is timed.
double ScrollStep(QAbstractItemView *view, double where)
{
    QScrollBar *bar = view->verticalScrollBar();
    const int at = int(bar->maximum() * where);
    bar->setValue(qMax(0, at - 1));
    (void)view->viewport()->grab();
    QElapsedTimer t;
    t.start();
    bar->setValue(qMin(bar->maximum(), qMax(0, at - 1) + 1));
    (void)view->viewport()->grab();
    return Ms(t);
}

void BM_ScrollStep(benchmark::State &state)
{
    // The arguments 0, 1 and 2 become 0.0, 0.5 and 1.0: top, middle and end.
    const double where = double(state.range(0)) / 2.0;
    const bool plain = state.range(1) != 0;
    QAbstractItemView *view = plain ? static_cast<QAbstractItemView *>(g_views->plain)
                                    : g_views->list;
    // ScrollStep returns milliseconds, while the manual time is given in seconds.
    for (auto _ : state)
        state.SetIterationTime(ScrollStep(view, where) / 1e3);
}

// The worker's run on `rows` rows; the longest single answer of the UI thread.
void WorkerRun(int rows)
{
    g_views->list->SetRows(0, 0, g_keys.mid(0, rows));
    QElapsedTimer total, step;
    total.start();
    double longest = 0;
    // Events are pumped by hand because no event loop runs here. processEvents does not wait when
    // nothing is pending, so the loop spins until the filler ends. One pass may handle several
    // events, which is why it is reported apart from the longest single answer.
    while (g_views->list->IsFillerRunning()) {
        step.start();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        longest = std::max(longest, Ms(step));
    }
    std::printf("worker over %d rows: %.2f s, longest answer %.2f ms (longest event-loop pass "
                "%.2f ms), placeholder of code column \"%s\"\n",
                rows, total.elapsed() / 1e3, g_views->list->LongestFillerAnswerMs(), longest,
                qPrintable(g_views->list->PlaceholderText(0)));
    g_views->list->StopFiller();
}

} // namespace

// With manual time, only what SetIterationTime receives is reported, so the preparation and
// StopFiller calls inside the loops stay out of the result.
BENCHMARK(BM_FillToFirstPaint)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PlainFillToFirstPaint)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SortByColumn)->Arg(2)->Arg(0)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SortRequestOnly)->Arg(2)->Arg(0)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_StdSortPairs)->Arg(2)->Arg(0)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
// Six runs: each of the three positions, once for the object list (0) and once for the plain view
// (1).
BENCHMARK(BM_ScrollStep)
    ->ArgsProduct({{0, 1, 2}, {0, 1}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

int main(int argc, char **argv)
{
    // Must come before the application object, which chooses its platform plugin when constructed.
    // A value already set in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::vector<char *> rest;
    QString project = TakeProjectArgument(argc, argv, &rest);
    QTemporaryDir dir;
    ProjectGeneratorOptions options;
    options.texts = 2000;
    options.codes = 500;
    options.codings = 1000000;
    options.memos = 0;
    options.textBytes = 4000;
    options.seed = 7;
    if (!EnsureProject(&project, dir, QStringLiteral("huge.tl3"), options, "huge"))
        return 1;
    g_doc = OpenLoadedDocument(project);
    if (!g_doc) {
        std::fprintf(stderr, "cannot open %s\n", qPrintable(project));
        return 1;
    }
    CIdArray ids;
    g_doc->m_store.ListKeys(TOPIC_CODINGS, ids);
    for (int id : std::as_const(ids))
        g_keys.append(std::uint32_t(id));
    std::printf("%lld codings\n", (long long)g_keys.size());
    {
        // The block ends the widgets' life before the document is reset below, since both views
        // fetch their rows through g_doc.
        Views views;
        g_views = &views;
        // Taken when both views exist but hold no rows. Only the object list is filled before the
        // second reading, so the difference does not include the plain view's fill.
        const long before = ResidentKiB();
        views.list->SetRows(0, 0, g_keys);
        views.list->StopFiller();
        std::printf("resident: %.1f MiB before the fill, %.1f MiB with a million rows\n",
                    before / 1024.0, ResidentKiB() / 1024.0);
        RunBenchmarks(rest);
        WorkerRun(200000);
        WorkerRun(int(g_keys.size()));
        std::printf("resident after the worker: %.1f MiB\n", ResidentKiB() / 1024.0);
        g_views = nullptr;
    }
    // The document goes before the application object does.
    g_doc.reset();
    return 0;
}
