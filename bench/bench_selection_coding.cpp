// Coding the browser's selection on a large generated project with every text
// and code activated: a code dropped on a selection (row from the selection,
// insert, quick-code list, retrieval, status) side by side with the bare
// InsertCoding plus RunRetrieval; the selection coded with 50 activated codes;
// and an object menu loaded and adjusted.
//   bench_selection_coding [--project=FILE.tl3] [benchmark options]
#include "common/bench_support.h"

#include "data/pane_records.h"
#include "data/tal_doc.h"
#include "mainframe/object_menu_model.h"
#include "mainframe/selection_coding.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QMenu>
#include <QResource>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>

namespace
{

// Path of the working copy inside the temporary directory, set in main before any benchmark runs,
// so the codings written here never reach the project the caller named.
QString g_project;
// One document serves the coding benchmarks in turn. Codings inserted by one stay in place for the
// next, so a later benchmark meets a slightly larger project.
std::unique_ptr<CTalDoc> g_doc;
int g_textId = 0;
int g_codeId = 0;
int g_next = 0; // a fresh range each time, so no coding is identical

// Plays the browser for the coder. The coder is handed a pointer to it once, and the benchmarks
// then move start and end before each call, so it must outlive the calls made through the coder.
class FixedSelection : public CSelectionSource
{
public:
    int start = 0, end = 0;
    bool GetSelection(int &s, int &e) const override
    {
        s = start;
        e = end;
        // Equal ends mean that nothing is selected.
        return s != e;
    }
    QString GetSelectedText() const override { return QStringLiteral("selected words"); }
    QString GetTextRange(int, int, int limit) const override
    {
        return QStringLiteral("selected words of the passage").left(limit);
    }
    void RangeParagraphs(int s, int e, int &startPara, int &finishPara) const override
    {
        // The baseline rows use the same 200 characters to a paragraph, counted from 1, so both
        // sides store like values: position 450 gives 450 / 200 + 1 = 3.
        startPara = s / 200 + 1;
        finishPara = e / 200 + 1;
    }
    QByteArray GetSelectionRtf() const override
    {
        return QByteArrayLiteral("{\\rtf1\\ansi selected words of the passage}");
    }
};

// Starts run from 10 to 12007 in steps of 3 and then wrap, while the length grows by one for each
// 4,000 calls. The first call gives 10 to 12; after the wrap the same start gives 10 to 13, so no
// pair comes back.
void NextRange(int &start, int &end)
{
    start = 10 + (g_next++ % 4000) * 3;
    end = start + 2 + g_next / 4000;
}

void BM_InsertAndRetrieve(benchmark::State &state)
{
    for (auto _ : state) {
        CodingRow row;
        row.textId = g_textId;
        row.codeId = g_codeId;
        NextRange(row.startChar, row.finishChar);
        row.startPara = row.startChar / 200 + 1;
        row.finishPara = row.finishChar / 200 + 1;
        row.weight = 0;
        row.text = QByteArrayLiteral("{\\rtf1\\ansi selected words of the passage}");
        row.preview = QStringLiteral("selected words of the passage");
        int action = 0;
        // The retrieval runs only after InsertCoding reports success, so a refused row would make
        // the iteration look cheaper than a real one.
        if (g_doc->InsertCoding(row, action))
            g_doc->RunRetrieval(g_doc->m_options, false);
    }
}

// The two runs alternate so that both meet the same disk and cache state;
// the best of each is reported.
void BM_DropVersusBaselineAlternating(benchmark::State &state)
{
    FixedSelection source;
    CSelectionCoder coder(*g_doc, &source);
    QList<int> recent;
    coder.addRecentCode = [&recent](int code) { recent.prepend(code); };
    coder.updateStatusBar = [] {};
    // Larger than any real time, so the first round replaces both.
    double bestDrop = 1e18, bestBase = 1e18;
    for (auto _ : state) {
        for (int round = 0; round < 10; ++round) {
            // Building the row and choosing the range fall inside the baseline's time, as choosing
            // the range falls inside the drop's time below.
            auto t0 = std::chrono::steady_clock::now();
            CodingRow row;
            row.textId = g_textId;
            row.codeId = g_codeId;
            NextRange(row.startChar, row.finishChar);
            row.startPara = row.startChar / 200 + 1;
            row.finishPara = row.finishChar / 200 + 1;
            row.text = QByteArrayLiteral("{\\rtf1\\ansi selected words of the passage}");
            row.preview = QStringLiteral("selected words of the passage");
            int action = 0;
            if (g_doc->InsertCoding(row, action))
                g_doc->RunRetrieval(g_doc->m_options, false);
            bestBase = std::min(bestBase, SecondsSince(t0) * 1e3);
            t0 = std::chrono::steady_clock::now();
            NextRange(source.start, source.end);
            coder.CodeSelection(g_codeId, true);
            bestDrop = std::min(bestDrop, SecondsSince(t0) * 1e3);
        }
    }
    // The benchmark's own time covers ten rounds of both sides together, so the comparison has to
    // be read from these counters.
    state.counters["best_baseline_ms"] = bestBase;
    state.counters["best_drop_ms"] = bestDrop;
    // The two minima may come from different rounds, so noise can push this difference below zero.
    state.counters["overhead_ms"] = bestDrop - bestBase;
}

// The coder is set up once outside the loop; the time is that of moving the selection and coding
// it.
void BM_DropCodeOnSelection(benchmark::State &state)
{
    FixedSelection source;
    CSelectionCoder coder(*g_doc, &source);
    QList<int> recent;
    coder.addRecentCode = [&recent](int code) { recent.prepend(code); };
    coder.updateStatusBar = [] {};
    for (auto _ : state) {
        NextRange(source.start, source.end);
        coder.CodeSelection(g_codeId, true);
    }
}

// Relies on main having activated all codes: it takes that list, switches everything off and
// switches the first 50 back on, so that a single call codes the range with up to 50 codes.
void BM_ActivatedCodes50(benchmark::State &state)
{
    FixedSelection source;
    CSelectionCoder coder(*g_doc, &source);
    coder.updateStatusBar = [] {};
    CIdArray all;
    g_doc->GetActivatedCodes(all);
    g_doc->ActivateAllCodes(false, false);
    // The third argument is true for the last code alone. With 30 codes that is i = 29, where i +
    // 1 equals the size; with 50 or more it is i = 49.
    for (int i = 0; i < 50 && i < all.size(); ++i)
        g_doc->SetCodeActivation(all[i], true, i == 49 || i + 1 == all.size(), false, false);
    for (auto _ : state) {
        NextRange(source.start, source.end);
        coder.CodeWithActivatedCodes();
    }
    // Puts back the activation that main set up, which the retrievals of the other benchmarks
    // depend on.
    g_doc->ActivateAllCodes(true, false);
}

void BM_CodeMenuBuiltAndAdjusted(benchmark::State &state)
{
    for (auto _ : state) {
        MenuDefinition definition;
        LoadMenuResource(151, &definition);
        // A copy, so the adjusting below leaves the loaded definition as it was. Loading is
        // repeated in each pass and is part of the time.
        MenuEntry popup = definition.popups.value(0);
        MenuAdjustState s;
        s.kind = 8;
        s.senderId = MENU_SENDER_CODE_TREE;
        s.browserSelection = true;
        s.hasCodings = true;
        s.clipboardCodeId = 1;
        s.clipboardCodeHasCodings = true;
        // Qt reads a single ampersand in menu text as the mark of a shortcut letter, which makes
        // this an awkward name to show in a menu.
        s.clipboardCodeName = QStringLiteral("R&D");
        s.objectCodeId = 2;
        AdjustObjectMenu(popup, s);
        QMenu menu;
        for (const MenuEntry &e : std::as_const(popup.children)) {
            if (e.kind == MenuEntry::SEPARATOR)
                menu.addSeparator();
            else if (e.kind == MenuEntry::POPUP)
                menu.addMenu(e.text);
            else
                menu.addAction(e.text.isEmpty() ? QString::number(e.id) : e.text);
        }
        benchmark::DoNotOptimize(menu.actions().size());
    }
}

} // namespace

int main(int argc, char **argv)
{
    // Qt picks its platform while QApplication is constructed, so this has to come first. A
    // platform chosen by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QResource::registerResource(QCoreApplication::applicationDirPath() +
                                    QStringLiteral("/tl2007eng.rcc"),
                                QStringLiteral("/lang"));
    std::vector<char *> rest;
    QString source = TakeProjectArgument(argc, argv, &rest);
    int restCount = int(rest.size());
    benchmark::Initialize(&restCount, rest.data());

    QTemporaryDir dir;
    g_project = dir.filePath(QStringLiteral("work.tl3"));
    if (source.isEmpty()) {
        if (!EnsureProject(&source, dir, QStringLiteral("large.tl3"), LargeProjectOptions(),
                           "large"))
            return 1;
    }
    // QFile::copy refuses to overwrite, which is no hindrance here: the directory is new, and a
    // generated project has another name, large.tl3.
    if (!QFile::copy(source, g_project)) {
        std::fprintf(stderr, "cannot copy %s\n", qPrintable(source));
        return 1;
    }
    g_doc = OpenLoadedDocument(g_project);
    if (!g_doc) {
        std::fprintf(stderr, "cannot open the project\n");
        return 1;
    }
    CIdArray texts, codes;
    g_doc->m_store.ListKeys(5, texts);
    g_doc->m_store.ListKeys(8, codes);
    // The two first() calls below need lists that are not empty.
    if (texts.isEmpty() || codes.isEmpty())
        return 1;
    g_textId = texts.first();
    g_codeId = codes.first();
    g_doc->m_nOpenTextId = g_textId;
    g_doc->m_options.m_nMode = 0;
    g_doc->ActivateAllTexts(true, false);
    g_doc->ActivateAllCodes(true, false);

    // The iteration counts are fixed because the coding runs add to the document: 60 ranges here,
    // 60 for the drop, 20 for the alternating run and 3 for the activated codes.
    benchmark::RegisterBenchmark("baseline_insert_and_retrieve", BM_InsertAndRetrieve)
        ->Unit(benchmark::kMillisecond)->Iterations(20)->Repetitions(3)
        ->ReportAggregatesOnly(false);
    benchmark::RegisterBenchmark("drop_code_on_selection", BM_DropCodeOnSelection)
        ->Unit(benchmark::kMillisecond)->Iterations(20)->Repetitions(3);
    benchmark::RegisterBenchmark("drop_versus_baseline_alternating",
                                 BM_DropVersusBaselineAlternating)
        ->Unit(benchmark::kMillisecond)->Iterations(1);
    benchmark::RegisterBenchmark("selection_with_50_activated_codes", BM_ActivatedCodes50)
        ->Unit(benchmark::kMillisecond)->Iterations(3);
    benchmark::RegisterBenchmark("code_menu_built_and_adjusted", BM_CodeMenuBuiltAndAdjusted)
        ->Unit(benchmark::kMicrosecond);
    RunBenchmarks(rest);
    return 0;
}
