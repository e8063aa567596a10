// The code system tree: building it when a project opens (the pane's share of
// populating the panes: with the tree registered against without), for the
// large project (500 codes) and one with 5,000 codes.
//   bench_codetree [--project=FILE] [benchmark options]

#include "common/bench_support.h"

#include "data/pane_records.h"
#include "data/object_transaction.h"
#include "data/pane_registry.h"
#include "data/tal_doc.h"
#include "data/topic_ids.h"
#include "panes/code_tree_wnd.h"
#include "panes/object_command_target.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>

namespace
{

// Answers the pane's requests from the document, as the main frame does.
class CBenchFrame : public QWidget, public CPaneRequestReceiver, public CBulkWriteHost
{
public:
    // Not owned. Prepare sets it before the tree is created, because OnPaneRequest dereferences it
    // without a check.
    CTalDoc *doc = nullptr;
    bool OnPaneRequest(PaneRequest &request) override { return doc->AnswerRequest(request); }
    std::shared_ptr<void> BeginBulkWrites(bool) override
    {
        // The bulk write lasts as long as the caller holds the returned pointer. Although its type
        // is void, the shared pointer still runs the CBulkWriteScope destructor when the last copy
        // goes.
        return std::make_shared<CBulkWriteScope>(*doc);
    }
};

// Members are destroyed in reverse order, so the frame goes before the document it points to. The
// tree pointer owns nothing and must not be used once the frame is reset.
struct Project {
    QString path;
    std::unique_ptr<CTalDoc> doc;
    std::unique_ptr<CBenchFrame> frame;
    CCodeTreeWnd *tree = nullptr;
};

Project g_projects[2]; // large, 5,000 codes

// Codings and memos grow with the number of codes, so the load per code stays equal: 500 codes get
// 5,000 codings and 250 memos, 5,000 codes get 50,000 and 2,500.
ProjectGeneratorOptions CodeSystemOptions(int codes)
{
    ProjectGeneratorOptions options = LargeProjectOptions();
    options.codes = codes;
    // The tree reads names, counts, colours and memos, not the texts.
    options.texts = 200;
    options.textBytes = 1500;
    options.codings = codes * 10;
    options.memos = codes / 2;
    options.codeSets = 20;
    return options;
}

// Returns false, with no frame or tree made, when the document cannot be opened.
bool Prepare(Project &p)
{
    p.doc = OpenLoadedDocument(p.path);
    if (!p.doc)
        return false;
    p.frame = std::make_unique<CBenchFrame>();
    p.frame->doc = p.doc.get();
    p.frame->resize(600, 1000);
    p.tree = new CCodeTreeWnd(p.frame.get());
    p.tree->SetNotifyOwner(p.frame.get());
    p.tree->resize(400, 1000);
    p.frame->show();
    return true;
}

// The first argument picks the project, the second says whether the tree takes part. The library
// may call this function several times while it looks for an iteration count, so each call that
// registers the tree also unregisters it; otherwise a later run without the tree would still
// include it.
void BM_Populate(benchmark::State &state)
{
    Project &p = g_projects[state.range(0)];
    const bool withTree = state.range(1) != 0;
    if (withTree)
        p.doc->m_panes.Register(p.tree);
    for (auto _ : state) {
        p.doc->m_panes.ResetAll();
        p.doc->PopulatePanes(false);
        QApplication::processEvents(); // the first paint of the visible rows
    }
    if (withTree)
        p.doc->m_panes.Unregister(p.tree);
    state.counters["codes"] = double(p.doc->m_store.GetRowCount(TOPIC_CODEWORDS));
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    std::vector<char *> rest;
    QString given = TakeProjectArgument(argc, argv, &rest);
    QTemporaryDir dir;
    // Only the large project can come from the command line; the one with 5,000 codes starts with
    // no path given.
    g_projects[0].path = given;
    if (!EnsureProject(&g_projects[0].path, dir, QStringLiteral("large.tl3"),
                       CodeSystemOptions(500), "large") ||
        !EnsureProject(&g_projects[1].path, dir, QStringLiteral("codes5000.tl3"),
                       CodeSystemOptions(5000), "5000 codes"))
        return 1;
    for (Project &p : g_projects) {
        if (!Prepare(p)) {
            std::fprintf(stderr, "cannot open %s\n", qPrintable(p.path));
            return 1;
        }
    }
    // Same order as g_projects, since s is both the index of the label and the project argument.
    const char *sizes[] = {"large", "codes5000"};
    for (int s = 0; s < 2; ++s) {
        benchmark::RegisterBenchmark(
            (std::string("populate_without_tree/") + sizes[s]).c_str(), BM_Populate)
            ->Args({s, 0})
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string("populate_with_tree/") + sizes[s]).c_str(),
                                     BM_Populate)
            ->Args({s, 1})
            ->Unit(benchmark::kMillisecond);
    }
    RunBenchmarks(rest);
    // The tree is unregistered while it and the document both exist. Then the frame goes, and last
    // the document that it forwards requests to.
    for (Project &p : g_projects) {
        p.doc->m_panes.Unregister(p.tree);
        p.frame.reset();
        p.doc.reset();
    }
    return 0;
}
