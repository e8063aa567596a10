// The five model generators on the large project, each seeded with the text
// or code that gives the largest model, option dialogs skipped; and the
// co-occurrence count beside the plain rule that compares every pair of
// codings.
//
//   bench_generators [--project=FILE] [benchmark flags]

#include "common/bench_support.h"
#include "common/project_generator.h"

#include "data/coding_fields.h"
#include "data/tal_doc.h"
#include "data/topic_ids.h"
#include "modeler/model_generator.h"
#include "modeler/modeler_canvas_owner.h"
#include "modeler/modeler_canvas_state.h"

#include <QApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>

namespace
{
// Times the model builders and the two ways of counting co-occurring codes against one loaded
// project. The entry point opens the document, publishes it in a global and lets ChooseSeeds fill
// in the seed ids; only then may the benchmarks run, since they take no ids of their own and read
// these globals. Each model build gets a new canvas and generator, with stub owner and host
// classes in place of a window and dialogs, while the document's store is shared by all of them.
CTalDoc *g_doc = nullptr;
int g_text = 0, g_code = 0, g_parent = 0;

class BenchOwner : public CModelerCanvasOwner
{
public:
    QSize ClientSize() const override { return QSize(800, 600); }
};

class BenchHost : public CModelGeneratorHost
{
public:
    // The kind is ignored, so all generators start from this one string, and WriteOptions drops
    // what it is given, so no run changes the options of the next.
    QString ReadOptions(int) override { return QStringLiteral("1|20|10|1|5|0|0|0|0|2|0|1|1|0|100"); }
    void WriteOptions(int, const QString &) override {}
    bool RunOptionsDialog(int, ModelGeneratorOptions &) override { return true; }
    bool AskForMoreCodes() override { return false; }
};

// Builds one model of the kind around the seed object; returns its nodes.
int BuildModel(int kind, int topic, int id)
{
    // Declared ahead of the canvas and the generator, which keep pointers to them: locals are
    // destroyed in reverse order, so both stubs outlive their users.
    BenchOwner owner;
    BenchHost host;
    CModelerCanvasState canvas;
    canvas.m_pStore = &g_doc->m_store;
    canvas.m_pOwner = &owner;
    canvas.m_model.m_name = CModelGenerator::KindName(kind);
    CModelGenerator gen(&canvas, &host);
    gen.Setup(kind);
    // The generators are seeded with this canvas node id, not with the database id passed in.
    const int seed = AddGeneratedObjectNode(canvas, topic, id, QStringLiteral("seed"), 0);
    switch (kind) {
    case MODEL_KIND_ONE_CASE: gen.m_nSeedNodeId = seed; gen.BuildOneCaseModel(); break;
    case MODEL_KIND_ONE_CODE: gen.m_nSeedNodeId = seed; gen.BuildOneCodeModel(); break;
    case MODEL_KIND_CODE_THEORY: gen.m_nSeedNodeId = seed; gen.BuildCodeTheoryModel(); break;
    case MODEL_KIND_CODE_SUBCODE: gen.m_nSeedNodeId = seed; gen.BuildSubcodeSegmentsModel(); break;
    // This kind takes a list of seeds, where the others take a single node id.
    case MODEL_KIND_CODE_COOCCURRENCE:
        gen.m_seedNodeIds.append(std::uint32_t(seed));
        gen.BuildCooccurrenceModel();
        break;
    default: break;
    }
    // The seed node is counted too if it is still on the canvas.
    return int(canvas.m_nodes.size());
}

void BM_Generator(benchmark::State &state)
{
    const int kind = int(state.range(0));
    const int topic = kind == MODEL_KIND_ONE_CASE ? TOPIC_TEXTS : TOPIC_CODEWORDS;
    const int id = kind == MODEL_KIND_ONE_CASE ? g_text
                   : (kind == MODEL_KIND_CODE_THEORY || kind == MODEL_KIND_CODE_SUBCODE) ? g_parent
                                                                                         : g_code;
    int nodes = 0;
    // The time includes setting up and destroying the canvas, not just the generator's work.
    for (auto _ : state)
        nodes = BuildModel(kind, topic, id);
    state.counters["nodes"] = nodes;
}

void BM_Cooccurrence(benchmark::State &state)
{
    CModelerCanvasState canvas;
    canvas.m_pStore = &g_doc->m_store;
    CModelGenerator gen(&canvas, nullptr);
    CIdArray found;
    for (auto _ : state) {
        // Emptied each round so that codes from earlier rounds cannot add to the reported count.
        found.clear();
        if (state.range(0) == 0)
            gen.FindCooccurringCodesByPairs(g_code, found, 1, 0, 100);
        else
            gen.FindCooccurringCodes(g_code, found, 1, 0, 100);
    }
    state.counters["codes"] = double(found.size());
}

BENCHMARK(BM_Generator)->Arg(1)->Arg(3)->Arg(4)->Arg(5)->Arg(6)->Unit(benchmark::kMillisecond)->Repetitions(3);
// 0: every pair of codings compared (baseline); 1: per text, sorted.
BENCHMARK(BM_Cooccurrence)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Repetitions(3);

// The text and code with the most codings, and the code with the most
// descendants; every third code activated.
void ChooseSeeds(CTopicStore &store)
{
    CIdArray ids;
    store.ListKeys(TOPIC_TEXTS, ids);
    // Starting at -1 lets even a text with no codings be chosen. The strict comparison keeps the
    // first of equals: with counts 4, 9, 9 the second text wins.
    qsizetype best = -1;
    for (int t : ids) {
        CIdArray codings;
        store.GetKeysByLink(TOPIC_CODINGS, TOPIC_TEXTS, t, codings);
        if (codings.size() > best) {
            best = codings.size();
            g_text = t;
        }
    }
    // Saved for the printout, because best is reused for the codes below.
    const qsizetype textCodings = best;
    ids.clear();
    store.ListKeys(TOPIC_CODEWORDS, ids);
    best = -1;
    qsizetype bestKids = -1;
    CModelerCanvasState canvas;
    canvas.m_pStore = &store;
    CModelGenerator gen(&canvas, nullptr);
    for (int c : ids) {
        CIdArray codings, subs;
        store.GetKeysByLink(TOPIC_CODINGS, TOPIC_CODEWORDS, c, codings);
        if (codings.size() > best) {
            best = codings.size();
            g_code = c;
        }
        gen.CollectSubcodes(c, subs, false);
        if (subs.size() > bestKids) {
            bestKids = subs.size();
            g_parent = c;
        }
        RowCursor row;
        // The test is on the id, not the position: ids 3, 6 and 9 qualify, whatever gaps lie
        // between. OR-ing the flag in keeps the other state bits.
        if (c % 3 == 0 && store.ReadRow(TOPIC_CODEWORDS, c, row, false)) {
            row.SetInt(CodeField::STATE, row.GetInt(CodeField::STATE) | ROW_STATE_ACTIVE);
            row.WriteRowSilent();
        }
    }
    std::printf("seeds: text %d (%lld codings), code %d (%lld codings), parent %d (%lld subcodes)\n", g_text,
                (long long)textCodings, g_code, (long long)best, g_parent, (long long)bestKids);
}
} // namespace

int main(int argc, char **argv)
{
    // Must come before QApplication is constructed, which is when Qt picks its platform plugin; no
    // display is then needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::vector<char *> rest;
    QString project = TakeProjectArgument(argc, argv, &rest);
    // Deletes its directory when destroyed; being declared before the document, it outlasts it.
    QTemporaryDir dir;
    ProjectGeneratorOptions options = LargeProjectOptions();
    options.memoCodes = true;
    if (!EnsureProject(&project, dir, QStringLiteral("generators.tl3"), options, "large"))
        return 1;
    std::unique_ptr<CTalDoc> doc = OpenLoadedDocument(project);
    if (!doc) {
        std::fprintf(stderr, "cannot open %s\n", qPrintable(project));
        return 1;
    }
    g_doc = doc.get();
    ChooseSeeds(doc->m_store);
    RunBenchmarks(rest);
    return 0;
}
