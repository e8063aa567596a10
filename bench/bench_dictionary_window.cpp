// The dictionary window with 1,000 categories (100 top-level, 9 below each)
// and 10,000 words: opening it (tree, category list and tool bar filled and
// shown) against a plain tree widget filled with the same names in the same
// order, and closing it (the file written in tree order and read back)
// against the document's own write and reload of the same file.
//   bench_dictionary_window [--project=FILE.tl3] [benchmark options]

#include "common/bench_support.h"

#include "data/object_fields.h"
#include "data/pane_records.h"
#include "data/row_cursor.h"
#include "data/tal_doc.h"
#include "data/topic.h"
#include "data/topic_ids.h"
#include "wordfreq/qnt_dic_dlg.h"
#include "wordfreq/tal_doc_words.h"

#include <QApplication>
#include <QPointer>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <benchmark/benchmark.h>

#include <functional>
#include <memory>

namespace
{

// Together these give 100 * (1 + 9) = 1,000 categories and 1,000 * 10 = 10,000 words.
constexpr int TOP_CATEGORIES = 100;
constexpr int SUBCATEGORIES = 9;
constexpr int WORDS_PER_CATEGORY = 10;

std::unique_ptr<CTalDoc> g_doc;
// The path of the dictionary file in main's temporary directory. main sets it before
// MakeDictionary, and the write and reload steps use it.
QString g_dictionary;

// Answers the window's requests from the document, as the main window does.
class Owner : public QWidget, public CPaneRequestReceiver
{
public:
    bool OnPaneRequest(PaneRequest &request) override
    {
        // Object notifications go to the dialog's own static handler, so they have to be picked
        // out before the rest is passed to the document.
        if (auto *notify = dynamic_cast<ObjectNotify *>(&request))
            return CQntDicDlg::HandleOwnerClick(*g_doc, nullptr, *notify);
        return g_doc->AnswerRequest(request);
    }
};

// Both topics are emptied first, so rows from before do not remain beside those loaded from the
// file.
void ReloadDictionary()
{
    CTopicStore &store = g_doc->GetStore();
    store.GetTopic(TOPIC_DICT_CATEGORIES)->ClearRows();
    store.GetTopic(TOPIC_DICT_WORDS)->ClearRows();
    LoadDictionaryFile(*g_doc, g_dictionary, nullptr);
}

// Creates the rows in the store, writes them to the file and loads them back, so the benchmarks
// start from data that has been through the file. Returns false if a row cannot be made, the write
// fails or the reloaded category count is wrong.
bool MakeDictionary()
{
    CTopicStore &store = g_doc->GetStore();
    int word = 0;
    // Adds one category with its words and returns its id, or 0 on failure. The word counter is
    // shared by all calls, so the words run from wort1 to wort10000 without duplicates.
    auto category = [&](const QString &name, int parent) {
        RowCursor row;
        if (!store.NewRow(TOPIC_DICT_CATEGORIES, row, 0))
            return 0;
        // The key is taken before the words are made, because each word row stores it as its link
        // to the category.
        const int id = row.GetKey();
        row.SetText(CATEGORY_FIELD_NAME, name);
        row.SetInt(CATEGORY_FIELD_PARENT, parent);
        row.SetInt(CATEGORY_FIELD_STATE, 2);
        row.WriteRow(false, true);
        for (int w = 0; w < WORDS_PER_CATEGORY; ++w) {
            RowCursor entry;
            if (!store.NewRow(TOPIC_DICT_WORDS, entry, 0))
                return 0;
            entry.SetInt(DICT_WORD_FIELD_CAT, id);
            entry.SetText(DICT_WORD_FIELD_WORD, QStringLiteral("wort%1").arg(++word));
            entry.WriteRow(false, true);
        }
        return id;
    };
    CIdArray order;
    for (int t = 0; t < TOP_CATEGORIES; ++t) {
        const int top = category(QStringLiteral("Kategorie %1").arg(t + 1), 0);
        order << top;
        // Each top category is followed at once by its subcategories, which gives tree order:
        // Kategorie 1, 1.1 to 1.9, then Kategorie 2.
        for (int s = 0; s < SUBCATEGORIES; ++s)
            order << category(QStringLiteral("Kategorie %1.%2").arg(t + 1).arg(s + 1), top);
    }
    // The loops do not stop at a failed row, they only leave a 0 in the list. Testing for it first
    // keeps an incomplete dictionary from being written.
    if (order.contains(0) || !g_doc->WriteDictionaryFile(g_dictionary, order))
        return false;
    g_doc->m_wordSettings.m_strDictionaryPath = g_dictionary;
    ReloadDictionary();
    return store.GetRowCount(TOPIC_DICT_CATEGORIES) == TOP_CATEGORIES * (SUBCATEGORIES + 1);
}

// The caller has to delete or close the window. Events are processed before returning, so the
// first paint counts as part of opening.
CQntDicDlg *OpenWindow(Owner &owner)
{
    auto *window = new CQntDicDlg(&owner, g_doc.get(), nullptr);
    window->m_tell = [](const QString &text) { std::fprintf(stderr, "%s\n", qPrintable(text)); };
    window->show();
    window->RegisterPanes(g_doc->GetPanes());
    QApplication::processEvents();
    return window;
}

// Baseline: the category names in tree order into a plain tree widget.
void BM_PlainTreeFill(benchmark::State &state)
{
    CTopicStore &store = g_doc->GetStore();
    for (auto _ : state) {
        // Built and destroyed within each pass, so the timing covers the widget's whole life and
        // not just the fill.
        QTreeWidget tree;
        auto *root = new QTreeWidgetItem(QStringList{QStringLiteral("Categories")});
        tree.addTopLevelItem(root);
        // A std::function, because the lambda has to call itself by name. It holds references to
        // locals of this pass and must not outlive it.
        std::function<void(QTreeWidgetItem *, int)> fill = [&](QTreeWidgetItem *parent, int id) {
            // Each level of the recursion needs its own list and row, as the nested call runs
            // while this loop is still going.
            CIdArray children;
            store.GetKeysByLink(TOPIC_DICT_CATEGORIES, TOPIC_DICT_CATEGORIES, id, children);
            RowCursor row;
            for (int child : std::as_const(children)) {
                if (!store.ReadRow(TOPIC_DICT_CATEGORIES, child, row, false))
                    continue;
                auto *item = new QTreeWidgetItem(parent, QStringList{row.GetText(CATEGORY_FIELD_NAME)});
                item->setExpanded(true);
                fill(item, child);
            }
        };
        // Parent id 0 selects the top-level categories, which MakeDictionary stored with that
        // parent.
        fill(root, 0);
        root->setExpanded(true);
        tree.show();
        QApplication::processEvents();
        benchmark::DoNotOptimize(tree.topLevelItemCount());
    }
}

void BM_OpenDictionaryWindow(benchmark::State &state)
{
    Owner owner;
    int items = 0;
    for (auto _ : state) {
        // The QPointer turns null if the window is destroyed elsewhere, and deleting null does
        // nothing.
        QPointer<CQntDicDlg> window = OpenWindow(owner);
        CIdArray ids;
        window->CollectCategoryIds(window->RootItem(), ids);
        items = int(ids.size());
        // Only the deletion is left out of the timing; collecting the ids above is counted.
        state.PauseTiming();
        delete window.data(); // no close: the file stays as it is
        state.ResumeTiming();
    }
    state.counters["categories"] = items;
}

// Baseline: the document writes the same categories in the same order and
// reads the file back.
void BM_DocumentWriteAndReload(benchmark::State &state)
{
    // The order is read once from a real window, which is gone before the loop starts, so the
    // timed part is only the write and the reload.
    CIdArray order;
    {
        Owner owner;
        QPointer<CQntDicDlg> window = OpenWindow(owner);
        window->CollectCategoryIds(window->RootItem(), order);
        delete window.data();
    }
    for (auto _ : state) {
        g_doc->WriteDictionaryFile(g_dictionary, order);
        ReloadDictionary();
    }
}

void BM_CloseDictionaryWindow(benchmark::State &state)
{
    Owner owner;
    for (auto _ : state) {
        // Opening is not timed here; the clock runs only for the close and the deletion it may
        // schedule.
        state.PauseTiming();
        QPointer<CQntDicDlg> window = OpenWindow(owner);
        state.ResumeTiming();
        window->close();
        // No event loop is running between passes, so a deletion deferred by the close is carried
        // out here, inside the timing. Otherwise closed windows could pile up from pass to pass.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    state.counters["words"] = g_doc->GetStore().GetRowCount(TOPIC_DICT_WORDS);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    std::vector<char *> rest;
    QString path = TakeProjectArgument(argc, argv, &rest);
    QTemporaryDir dir;
    ProjectGeneratorOptions options;
    // The project itself can stay tiny, since the measured categories and words come from
    // MakeDictionary.
    options.texts = 5;
    options.codes = 10;
    options.codings = 20;
    if (!EnsureProject(&path, dir, QStringLiteral("dictionary.tl3"), options, "dictionary"))
        return 1;
    g_doc = OpenLoadedDocument(path);
    if (!g_doc) {
        std::fprintf(stderr, "cannot open %s\n", qPrintable(path));
        return 1;
    }
    // Comes before MakeDictionary, which adds rows to the dictionary topics.
    g_doc->DefineMemoryTopics();
    g_dictionary = dir.filePath(QStringLiteral("bench.tld"));
    if (!MakeDictionary()) {
        std::fprintf(stderr, "cannot make the dictionary\n");
        return 1;
    }
    benchmark::RegisterBenchmark("plain_tree_fill/1000", BM_PlainTreeFill)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("dictionary_window_open/1000x10000", BM_OpenDictionaryWindow)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("document_write_reload/1000x10000", BM_DocumentWriteAndReload)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("dictionary_window_close/1000x10000", BM_CloseDictionaryWindow)
        ->Unit(benchmark::kMillisecond);
    RunBenchmarks(rest);
    // Released before the temporary directory and the application object, which are destroyed when
    // main returns.
    g_doc.reset();
    return 0;
}
