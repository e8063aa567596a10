// The update pass over every command of the main window (what runs before a
// menu opens and, while the program is idle, for the bars), with a large
// project open, against a hand-written loop over the same actions that asks
// the same callbacks and applies their answers the same way, without the
// table's lookups.
//   bench_commands [--project=FILE.tl3] [benchmark options]
// Without --project a project of 5,000 texts, 1,000 codes, 200,000 codings and
// 5,000 memos is generated first.

#include "common/bench_support.h"

#include "data/data_engine.h"
#include "data/tal_doc.h"
#include "mainframe/main_frame.h"
#include "shell/profile.h"
#include "shell/string_database.h"
#include "ui/command_table.h"
#include "ui/main_cool_bar.h"
#include "ui/menu_bar.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

namespace
{

CMainFrame *g_frame = nullptr;
std::vector<double> g_tableTimes;
std::vector<double> g_loopTimes;

void BM_UpdatePass(benchmark::State &state)
{
    CCommandTable *table = g_frame->Commands();
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        table->UpdateAll();
        g_tableTimes.push_back(SecondsSince(start));
    }
    state.counters["commands"] = double(table->Ids().size());
}

// The same work written out: one entry per action with its handler state
// and update callback found once beforehand; each pass asks every callback
// and applies its answer as the table does, without the table's lookups by
// id.
void BM_DirectLoop(benchmark::State &state)
{
    CCommandTable *table = g_frame->Commands();
    struct Entry {
        QAction *action;
        int id;
        bool handled;
        const CommandUpdate *update;
    };
    std::vector<Entry> entries;
    for (int id : table->Ids())
        entries.push_back({table->FindAction(id), id, table->HasHandler(id), table->UpdateOf(id)});
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (const Entry &e : entries) {
            CCmdUI ui;
            ui.m_nID = e.id;
            if (e.update)
                (*e.update)(ui);
            CCommandTable::ApplyUpdate(e.action, ui, e.handled);
        }
        g_loopTimes.push_back(SecondsSince(start));
    }
}

BENCHMARK(BM_UpdatePass)->Iterations(2000);
BENCHMARK(BM_DirectLoop)->Iterations(2000);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::vector<char *> rest;
    QString project = TakeProjectArgument(argc, argv, &rest);
    QTemporaryDir dir;
    ProjectGeneratorOptions options;
    options.texts = 5000;
    options.codes = 1000;
    options.codings = 200000;
    options.memos = 5000;
    options.seed = 11;
    if (!EnsureProject(&project, dir, QStringLiteral("large.tl3"), options, "large"))
        return 1;
    CStringDatabase strings;
    if (!LoadLanguageBundle(strings, true))
        return 1;

    auto doc = std::make_unique<CTalDoc>();
    CDataEngine *engine = doc->OpenProjectFile(project, QStringLiteral("MAIN"));
    if (!engine) {
        std::fprintf(stderr, "cannot open the project\n");
        return 1;
    }
    doc->ClearProjectData();
    doc->OnProjectOpened(engine, false);
    CProfile profile;
    profile.SetPath(dir.filePath(QStringLiteral("bench.ini")));
    CMainFrame frame(doc.get(), &profile);
    g_frame = &frame;
    // Every context menu once, so that the table holds every command the
    // program offers.
    for (int id : {135, 143, 146, 147, 148, 149, 150, 151, 152, 154, 155, 180, 181, 236, 242, 1002,
                   1003, 1004})
        delete frame.LoadContextMenu(id);
    std::printf("menus: %d, reported files: %s\n", int(frame.CoolBar()->MenuBar()->ButtonCount()),
                qPrintable(frame.ReportedResources().join(QLatin1Char(' '))));

    RunBenchmarks(rest);
    if (!g_tableTimes.empty() && !g_loopTimes.empty()) {
        std::sort(g_tableTimes.begin(), g_tableTimes.end());
        std::sort(g_loopTimes.begin(), g_loopTimes.end());
        std::printf("update pass over %d commands: best %.1f us, median %.1f us; "
                    "direct loop: best %.1f us, median %.1f us\n",
                    int(frame.Commands()->Ids().size()), g_tableTimes.front() * 1e6,
                    g_tableTimes[g_tableTimes.size() / 2] * 1e6, g_loopTimes.front() * 1e6,
                    g_loopTimes[g_loopTimes.size() / 2] * 1e6);
    }
    g_frame = nullptr;
    return 0;
}
