// Two frame commands on a large project: a code's context menu with its
// submenu of co-occurring codes filled, opened again and again for one code
// and once each for many codes (beside the document's count of the top
// co-occurring codes alone, the work the submenu cannot avoid), and the clearing of every activation (32996)
// beside the document's DeactivateAll alone.
//   bench_frame_tools [--project=FILE.tl3] [benchmark options]
// Without --project a project of 2,000 texts, 500 codes and 200,000 codings
// is generated first.

#include "common/bench_support.h"

#include "data/code_relations.h"
#include "data/data_engine.h"
#include "data/pane_records.h"
#include "data/tal_doc.h"
#include "data/topic_ids.h"
#include "mainframe/main_frame.h"
#include "panes/code_tree_wnd.h"
#include "shell/profile.h"
#include "shell/string_database.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QMenu>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace
{

CMainFrame *g_frame = nullptr;
CTalDoc *g_doc = nullptr;
int g_code = 0;
std::vector<int> g_codes; // codes opened one after another, none of them g_code

double Seconds(const QElapsedTimer &t)
{
    return double(t.nsecsElapsed()) / 1e9;
}

// The code of the n-th opening: the same one each time (0), or each time
// another (1), so that every opening is that code's first.
int CodeOfOpening(benchmark::State &state, int n)
{
    return state.range(0) == 0 || g_codes.empty() ? g_code
                                                   : g_codes[std::size_t(n) % g_codes.size()];
}

void ReportOpenings(benchmark::State &state, std::vector<double> times)
{
    if (times.empty())
        return;
    state.counters["first_ms"] = times.front();
    std::vector<double> rest(times.begin() + (state.range(0) == 0 ? 1 : 0), times.end());
    std::sort(rest.begin(), rest.end());
    if (rest.empty())
        return;
    state.counters[state.range(0) == 0 ? "again_median_ms" : "median_ms"] = rest[rest.size() / 2];
    state.counters[state.range(0) == 0 ? "again_best_ms" : "best_ms"] = rest.front();
}

// Right click on a code: the menu built for the context, then the submenu
// filled as it opens. Opened again for the same code (the project unchanged)
// it finds the count kept; a code's first opening counts on the stored rows.
void BM_CodeMenuWithCooccurringCodes(benchmark::State &state)
{
    int shown = 0, n = 0;
    std::vector<double> times;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        g_frame->SetCommandContext(TOPIC_CODEWORDS, CodeOfOpening(state, n++), QPoint(100, 100),
                                   0);
        QMenu *menu = g_frame->BuildObjectMenu(151);
        QMenu *submenu = nullptr;
        for (QAction *action : menu->actions())
            if (action->menu())
                submenu = action->menu();
        if (submenu)
            g_frame->Commands()->UpdateMenu(submenu);
        state.SetIterationTime(Seconds(t));
        times.push_back(Seconds(t) * 1e3);
        shown = submenu ? int(submenu->actions().size()) : -1;
        delete menu;
    }
    state.counters["entries"] = shown;
    ReportOpenings(state, times);
}

void BM_CollectTopCooccurringCodesAlone(benchmark::State &state)
{
    QList<TreeRow> rows;
    if (auto *tree = dynamic_cast<CCodeTreeWnd *>(g_frame->GetPane(IDC_CODE_TREE_PANE)))
        tree->GetCodeRows(rows);
    int n = 0;
    std::vector<double> times;
    for (auto _ : state) {
        const int code = CodeOfOpening(state, n++);
        QElapsedTimer t;
        t.start();
        CTreeRowArray items(rows.begin(), rows.end());
        g_doc->CollectTopCooccurringCodes(code, items);
        state.SetIterationTime(Seconds(t));
        times.push_back(Seconds(t) * 1e3);
    }
    state.counters["codes"] = double(rows.size());
    ReportOpenings(state, times);
}

void ActivateEverything()
{
    g_doc->SetActivation(TOPIC_TEXT_ROOT, 0, true, false);
    g_doc->SetActivation(TOPIC_CODE_ROOT, 0, true, false);
}

void BM_DeactivateAllCommand(benchmark::State &state)
{
    for (auto _ : state) {
        ActivateEverything();
        QElapsedTimer t;
        t.start();
        g_frame->RunCommand(32996);
        state.SetIterationTime(Seconds(t));
    }
}

void BM_DeactivateAllDocumentAlone(benchmark::State &state)
{
    for (auto _ : state) {
        ActivateEverything();
        QElapsedTimer t;
        t.start();
        g_doc->DeactivateAll(true, true, true);
        state.SetIterationTime(Seconds(t));
    }
}

} // namespace

BENCHMARK(BM_CodeMenuWithCooccurringCodes)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_CollectTopCooccurringCodesAlone)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_DeactivateAllCommand)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DeactivateAllDocumentAlone)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::vector<char *> rest;
    QString project = TakeProjectArgument(argc, argv, &rest);
    QTemporaryDir dir;
    ProjectGeneratorOptions options;
    options.texts = 2000;
    options.codes = 500;
    options.codings = 200000;
    options.memos = 0;
    options.seed = 5;
    if (!EnsureProject(&project, dir, QStringLiteral("large.tl3"), options, "large"))
        return 1;
    CStringDatabase strings;
    if (!LoadLanguageBundle(strings, false))
        return 1;

    auto doc = std::make_unique<CTalDoc>();
    CProfile profile;
    profile.SetPath(dir.filePath(QStringLiteral("bench.ini")));
    CMainFrame frame(doc.get(), &profile);
    g_frame = &frame;
    g_doc = doc.get();
    // What the deferred start-up does: the code tree shows the project.
    auto *tree = dynamic_cast<CCodeTreeWnd *>(frame.GetPane(IDC_CODE_TREE_PANE));
    if (tree) {
        tree->SetTopicStore(&doc->m_store);
        doc->m_panes.Register(tree);
    }
    CDataEngine *engine = doc->OpenProjectFile(project, QStringLiteral("MAIN"));
    if (!engine || !doc->OnProjectOpened(engine, false)) {
        std::fprintf(stderr, "cannot open the project\n");
        return 1;
    }
    // The first code of the project; the generator gives every code codings.
    CIdArray codes;
    doc->m_store.ListKeys(TOPIC_CODEWORDS, codes);
    g_code = codes.isEmpty() ? 0 : codes.first();
    for (qsizetype i = 1; i < codes.size(); i += std::max<qsizetype>(1, codes.size() / 40))
        g_codes.push_back(codes[i]);
    CIdArray codings;
    doc->m_store.ListKeys(TOPIC_CODINGS, codings);
    std::printf("%lld codes, %lld codings\n", (long long)codes.size(), (long long)codings.size());

    RunBenchmarks(rest);
    if (tree)
        doc->m_panes.Unregister(tree);
    g_frame = nullptr;
    g_doc = nullptr;
    return 0;
}
