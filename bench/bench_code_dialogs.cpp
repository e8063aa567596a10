// The list of all codes in the dialog that creates codes in a row, filled for
// a project of 5,000 codes, against a plain fill: full names from one parent
// map, sorted the same way, then added.
//   bench_code_dialogs [--project=FILE] [benchmark options]

#include "common/bench_support.h"
#include "common/project_generator.h"

#include "data/object_fields.h"
#include "data/row_cursor.h"
#include "data/tal_doc.h"
#include "data/topic_ids.h"
#include "data/topic_store.h"
#include "panes/new_code_list_dlg.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QHash>
#include <QListWidget>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace
{

// Both benchmarks read this document. main opens it before it registers them and resets it before
// returning, so it is not left to static destruction after the QApplication is gone.
std::unique_ptr<CTalDoc> g_doc;

// The dialog is built once, outside the loop, so only FillCodeList is timed. Each pass after the
// first refills a list that already holds the codes.
void BM_NewCodeListFill(benchmark::State &state)
{
    CNewCodeListDlg dlg(nullptr, nullptr);
    dlg.m_pDoc = g_doc.get();
    for (auto _ : state)
        dlg.FillCodeList();
    state.counters["rows"] = double(dlg.CodeList()->count());
}

void BM_PlainListFill(benchmark::State &state)
{
    QListWidget list;
    CTopicStore &store = g_doc->GetStore();
    for (auto _ : state) {
        list.clear();
        CIdArray ids;
        store.ListKeys(TOPIC_CODEWORDS, ids);
        // Maps each code id to its parent id and own name, so the walk up to the root needs no
        // further store reads.
        QHash<int, std::pair<int, QString>> codes;
        RowCursor row;
        for (int id : ids)
            if (store.ReadRow(TOPIC_CODEWORDS, id, row, false))
                codes.insert(id, {row.GetInt(CODE_FIELD_PARENT), row.GetText(CODE_FIELD_NAME)});
        std::vector<std::pair<QString, int>> rows;
        rows.reserve(ids.size());
        for (int id : ids) {
            QString name = codes[id].second;
            // Puts the ancestors' names in front: C under B under A becomes B\C, then A\B\C. The
            // walk ends at parent 0 or at a parent that was not read, and the limit of 64 steps
            // stops it if parent links form a cycle.
            for (int p = codes[id].first, hops = 0; p != 0 && codes.contains(p) && hops < 64;
                 p = codes[p].first, ++hops)
                name = codes[p].second + QLatin1Char('\\') + name;
            rows.emplace_back(std::move(name), id);
        }
        // Names that differ only in case compare equal, so the id decides. This keeps the order
        // the same on every pass, as std::sort is not stable.
        std::sort(rows.begin(), rows.end(), [](const auto &a, const auto &b) {
            const int c = a.first.compare(b.first, Qt::CaseInsensitive);
            return c != 0 ? c < 0 : a.second < b.second;
        });
        for (const auto &[name, id] : rows) {
            auto *item = new QListWidgetItem(name);
            item->setData(Qt::UserRole, id);
            list.addItem(item);
        }
    }
    state.counters["rows"] = double(list.count());
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    std::vector<char *> rest;
    QString path = TakeProjectArgument(argc, argv, &rest);
    QTemporaryDir dir;
    ProjectGeneratorOptions options;
    options.texts = 20;
    options.codes = 5000;
    options.codings = 2000;
    options.memos = 20;
    options.textBytes = 1500;
    if (!EnsureProject(&path, dir, QStringLiteral("codes5000.tl3"), options, "codes5000"))
        return 1;
    g_doc = OpenLoadedDocument(path);
    if (!g_doc) {
        std::fprintf(stderr, "cannot open %s\n", qPrintable(path));
        return 1;
    }
    benchmark::RegisterBenchmark("new_code_list_fill/5000", BM_NewCodeListFill)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("plain_list_fill/5000", BM_PlainListFill)
        ->Unit(benchmark::kMillisecond);
    RunBenchmarks(rest);
    // Closes the document while the application and the temporary directory still exist.
    g_doc.reset();
    return 0;
}
