// The document system tree: building it when a project opens (the pane's
// share of populating the panes), one drag move with renumbering, and a long
// text printed to PDF by the print engine against a plain QTextDocument::print.
//   bench_doctree [--project=FILE] [benchmark options]

#include "common/bench_support.h"

#include "data/pane_records.h"
#include "data/object_transaction.h"
#include "data/pane_registry.h"
#include "data/tal_doc.h"
#include "data/topic_ids.h"
#include "panes/document_tree_wnd.h"
#include "panes/object_command_target.h"
#include "panes/print_engine.h"
#include "ui/rich_edit50_ctrl.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTreeWidgetItem>

#include <cstdio>
#include <memory>

namespace
{

// Answers the pane's requests from the document, as the main frame does;
// `bulk` says whether it offers one transaction for many writes, as the frame
// does (off: the careful baseline of single writes).
class CBenchFrame : public QWidget, public CPaneRequestReceiver, public CBulkWriteHost
{
public:
    CTalDoc *doc = nullptr;
    bool bulk = true;
    bool OnPaneRequest(PaneRequest &request) override { return doc->AnswerRequest(request); }
    std::shared_ptr<void> BeginBulkWrites(bool) override
    {
        return bulk ? std::make_shared<CBulkWriteScope>(*doc) : nullptr;
    }
};

struct Project {
    QString path;
    std::unique_ptr<CTalDoc> doc;
    std::unique_ptr<CBenchFrame> frame;
    CDocumentTreeWnd *tree = nullptr;
};

Project g_projects[2]; // large, huge

ProjectGeneratorOptions DocSystemOptions(int texts)
{
    ProjectGeneratorOptions options = LargeProjectOptions();
    options.texts = texts;
    // The tree reads names, counts and states, not the texts themselves.
    options.textBytes = 1500;
    options.codings = texts * 10;
    options.memos = texts;
    options.rootTexts = 20;
    options.textSets = 40;
    options.textColors = true;
    return options;
}

bool Prepare(Project &p)
{
    p.doc = OpenLoadedDocument(p.path);
    if (!p.doc)
        return false;
    p.frame = std::make_unique<CBenchFrame>();
    p.frame->doc = p.doc.get();
    p.frame->resize(600, 4000);
    p.tree = new CDocumentTreeWnd(p.frame.get());
    p.tree->SetNotifyOwner(p.frame.get());
    p.tree->resize(400, 4000);
    p.frame->show();
    return true;
}

// What the document does for every pane when a project opens, with and
// without the tree registered: the difference is the tree's share.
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
    state.counters["texts"] = double(p.doc->m_store.GetRowCount(TOPIC_TEXTS));
}

// A text of the last group dropped on the first text of the first group and
// back again: each drop moves one item, writes its group and renumbers.
void BM_DragMove(benchmark::State &state)
{
    Project &p = g_projects[state.range(0)];
    p.frame->bulk = state.range(1) != 0;
    p.doc->m_panes.Register(p.tree);
    p.doc->m_panes.ResetAll();
    p.doc->PopulatePanes(false);
    QTreeWidgetItem *root = p.tree->GroupsRoot();
    QTreeWidgetItem *first = nullptr, *last = nullptr;
    for (int i = 0; i < root->childCount(); ++i) {
        QTreeWidgetItem *child = root->child(i);
        if (p.tree->GetItemKind(child) == DTK_GROUP && child->childCount() > 1) {
            if (!first)
                first = child;
            last = child;
        }
    }
    if (!first || first == last) {
        state.SkipWithError("no two groups with texts");
        return;
    }
    const int movedId = CDocumentTreeWnd::ObjectId(last->child(0));
    const int homeId = CDocumentTreeWnd::ObjectId(last->child(1));
    const int targetId = CDocumentTreeWnd::ObjectId(first->child(0));
    CDocumentTreeCtrl *view = p.tree->Tree();
    auto pointOf = [&](int textId) {
        QTreeWidgetItem *item = p.tree->FindItem(DTK_TEXT, textId);
        view->scrollToItem(item);
        const QRect r = view->visualItemRect(item);
        return view->viewport()->mapToGlobal(QPoint(120, r.center().y()));
    };
    bool there = false;
    for (auto _ : state) {
        const QPoint at = pointOf(there ? homeId : targetId);
        if (!p.tree->OnDrop(DTK_TEXT, unsigned(movedId), at.x(), at.y())) {
            state.SkipWithError("the drop was refused");
            break;
        }
        there = !there;
    }
    p.doc->m_panes.Unregister(p.tree);
}

QString LongText(int paragraphs)
{
    QStringList lines;
    for (int i = 1; i <= paragraphs; ++i)
        lines << QStringLiteral("Paragraph %1: the respondent describes the neighbourhood, the "
                                "work and the family in some detail.")
                     .arg(i);
    return lines.join(u'\n');
}

// About 100 pages of A4 at 600 dpi.
constexpr int PRINT_PARAGRAPHS = 6300;

void BM_PrintEngine(benchmark::State &state)
{
    QTemporaryDir dir;
    CPrintEngine engine(QStringLiteral("Title"), QStringLiteral("1/1/2008"));
    const QString text = LongText(PRINT_PARAGRAPHS);
    engine.TextControl()->SetTextUnicode(&text);
    int pages = 0;
    for (auto _ : state) {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(dir.filePath(QStringLiteral("engine.pdf")));
        printer.setResolution(600);
        pages = engine.Print(printer);
    }
    state.counters["pages"] = pages;
}

void BM_PlainDocumentPrint(benchmark::State &state)
{
    QTemporaryDir dir;
    CRichEdit50Ctrl control;
    control.Create(RichEditStyle::MULTILINE, QRect(0, 0, 500, 500), nullptr, 7);
    const QString text = LongText(PRINT_PARAGRAPHS);
    control.SetTextUnicode(&text);
    for (auto _ : state) {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(dir.filePath(QStringLiteral("plain.pdf")));
        printer.setResolution(600);
        std::unique_ptr<QTextDocument> copy(control.document()->clone());
        copy->print(&printer);
    }
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    std::vector<char *> rest;
    QString given = TakeProjectArgument(argc, argv, &rest);
    QTemporaryDir dir;
    g_projects[0].path = given;
    if (!EnsureProject(&g_projects[0].path, dir, QStringLiteral("large.tl3"),
                       DocSystemOptions(2000), "large") ||
        !EnsureProject(&g_projects[1].path, dir, QStringLiteral("huge.tl3"),
                       DocSystemOptions(10000), "huge"))
        return 1;
    for (Project &p : g_projects) {
        if (!Prepare(p)) {
            std::fprintf(stderr, "cannot open %s\n", qPrintable(p.path));
            return 1;
        }
    }
    const char *sizes[] = {"large", "huge"};
    for (int s = 0; s < 2; ++s) {
        benchmark::RegisterBenchmark(
            (std::string("populate_without_tree/") + sizes[s]).c_str(), BM_Populate)
            ->Args({s, 0})
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string("populate_with_tree/") + sizes[s]).c_str(),
                                     BM_Populate)
            ->Args({s, 1})
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string("drag_move_single_writes/") + sizes[s]).c_str(),
                                     BM_DragMove)
            ->Args({s, 0})
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string("drag_move/") + sizes[s]).c_str(), BM_DragMove)
            ->Args({s, 1})
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark("print_engine_pdf", BM_PrintEngine)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("plain_document_print_pdf", BM_PlainDocumentPrint)
        ->Unit(benchmark::kMillisecond);
    RunBenchmarks(rest);
    for (Project &p : g_projects) {
        p.doc->m_panes.Unregister(p.tree);
        p.frame.reset();
        p.doc.reset();
    }
    return 0;
}
