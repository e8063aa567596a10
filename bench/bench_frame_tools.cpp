// Two frame commands on a large project: a code's context menu with its
// submenu of co-occurring codes filled, its first opening and the later ones
// (beside the document's count of the top co-occurring codes alone, the work
// the submenu cannot avoid), and the clearing of every activation (32996)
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
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QResource>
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

double Seconds(const QElapsedTimer &t)
{
    return double(t.nsecsElapsed()) / 1e9;
}

// Right click on a code: the menu built for the context, then the submenu
// filled as it opens. The first opening reads the codings of the code's texts;
// later ones (the project unchanged) find them read.
void BM_CodeMenuWithCooccurringCodes(benchmark::State &state)
{
    int shown = 0;
    std::vector<double> times;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        g_frame->SetCommandContext(TOPIC_CODEWORDS, g_code, QPoint(100, 100), 0);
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
    if (!times.empty()) {
        state.counters["first_ms"] = times.front();
        std::vector<double> again(times.begin() + 1, times.end());
        std::sort(again.begin(), again.end());
        state.counters["again_median_ms"] = again.empty() ? 0 : again[again.size() / 2];
    }
}

void BM_CollectTopCooccurringCodesAlone(benchmark::State &state)
{
    QList<TreeRow> rows;
    if (auto *tree = dynamic_cast<CCodeTreeWnd *>(g_frame->GetPane(IDC_CODE_TREE_PANE)))
        tree->GetCodeRows(rows);
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        CTreeRowArray items(rows.begin(), rows.end());
        g_doc->CollectTopCooccurringCodes(g_code, items);
        state.SetIterationTime(Seconds(t));
    }
    state.counters["codes"] = double(rows.size());
}

// Of that, reading the codings of the texts the code appears in.
void BM_ReadCodingsOfCodeTextsAlone(benchmark::State &state)
{
    int codings = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        const CChartCodings read(g_doc->m_store, g_code);
        state.SetIterationTime(Seconds(t));
        codings = read.GetCodingCount();
    }
    state.counters["codings"] = codings;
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

QString FindBundle()
{
    const QString dir = QCoreApplication::applicationDirPath();
    for (const QString &candidate :
         {dir + QStringLiteral("/tl2007eng.rcc"), dir + QStringLiteral("/../bin/tl2007eng.rcc")})
        if (QFile::exists(candidate))
            return candidate;
    return QString();
}

} // namespace

BENCHMARK(BM_CodeMenuWithCooccurringCodes)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_CollectTopCooccurringCodesAlone)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_ReadCodingsOfCodeTextsAlone)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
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
    const QString bundle = FindBundle();
    if (bundle.isEmpty() || !QResource::registerResource(bundle, QStringLiteral("/lang"))) {
        std::fprintf(stderr, "no language bundle beside the program\n");
        return 1;
    }
    CStringDatabase strings;
    if (strings.Open(QFileInfo(bundle).absolutePath() + QStringLiteral("/TALver2007.str"), 1))
        strings.InstallAsUiStringProvider();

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
