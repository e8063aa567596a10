// Deletes a code with 50,000 codings from the large generated project, the
// whole cascade (codings, counts of the texts and the code, the database rows)
// in one operation of the document; and deletes a whole text group, its texts
// with their codings, memos and variable values.
//   bench_objects [--project=FILE.tl3] [benchmark options]
// Without --project the large project is generated into a temporary folder
// first; either way a copy gets the extra code before each run.
#include "common/bench_support.h"

#include "data/coding_fields.h"
#include "data/data_engine.h"
#include "data/object_fields.h"
#include "data/object_transaction.h"
#include "data/tal_doc.h"

#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>

namespace
{

constexpr int BULK_CODINGS = 50000;
QString g_source;   // the generated project
QString g_prepared; // the project with the code of 50,000 codings
int g_bulkCode = 0;

// Adds one code and spreads 50,000 codings of it over the texts, with the
// counts of texts and code raised as coding does.
bool PrepareProject(const QString &source, const QString &target)
{
    QFile::remove(target);
    if (!QFile::copy(source, target))
        return false;
    std::unique_ptr<CTalDoc> doc = OpenLoadedDocument(target);
    if (!doc)
        return false;
    CTopicStore &store = doc->m_store;
    g_bulkCode = doc->NewCode(0, QStringLiteral("Bulk"), 0);
    CIdArray texts;
    store.ListKeys(TOPIC_TEXTS, texts);
    if (g_bulkCode == 0 || texts.isEmpty())
        return false;

    CBulkWriteScope bulk(*doc);
    QHash<int, int> perText;
    RowCursor row;
    for (int i = 0; i < BULK_CODINGS; ++i) {
        const int text = texts.at(i % texts.size());
        if (!store.NewRow(TOPIC_CODINGS, row, 0))
            return false;
        row.SetInt(CodingField::TEXT_ID, text);
        row.SetInt(CodingField::CODE, g_bulkCode);
        row.SetInt(CodingField::GROUP, store.GetLinkedKey(TOPIC_TEXTS, text, TOPIC_TEXTGROUPS));
        row.SetInt(5, i);     // StartChar
        row.SetInt(6, i + 5); // FinishChar
        row.SetInt(9, 50);    // Weight
        if (!row.WriteRow(false, false))
            return false;
        ++perText[text];
    }
    for (auto it = perText.cbegin(); it != perText.cend(); ++it) {
        if (!store.ReadRow(TOPIC_TEXTS, it.key(), row, false))
            return false;
        row.SetInt(TEXT_FIELD_CODES, row.GetInt(TEXT_FIELD_CODES) + it.value());
        row.WriteRow(false, false);
    }
    if (!store.ReadRow(TOPIC_CODEWORDS, g_bulkCode, row, false))
        return false;
    row.SetInt(CODE_FIELD_CODES, BULK_CODINGS);
    return row.WriteRow(false, false);
}

void BM_DeleteCodeWith50000Codings(benchmark::State &state)
{
    const QString work = g_prepared + QStringLiteral(".run.tl3");
    int codingsLeft = 0;
    for (auto _ : state) {
        QFile::remove(work);
        if (!QFile::copy(g_prepared, work)) {
            state.SkipWithError("cannot copy the project");
            return;
        }
        std::unique_ptr<CTalDoc> doc = OpenLoadedDocument(work);
        if (!doc) {
            state.SkipWithError("cannot open the project");
            return;
        }
        const int before = doc->m_store.GetRowCount(TOPIC_CODINGS);
        const auto start = std::chrono::steady_clock::now();
        const bool deleted = doc->DeleteObject(TOPIC_CODEWORDS, g_bulkCode);
        const double seconds = SecondsSince(start);
        state.SetIterationTime(seconds);
        codingsLeft = doc->m_store.GetRowCount(TOPIC_CODINGS);
        if (!deleted || before - codingsLeft != BULK_CODINGS) {
            state.SkipWithError("the code and its codings were not deleted");
            return;
        }
    }
    QFile::remove(work);
    state.counters["codings_deleted"] = BULK_CODINGS;
    state.counters["codings_left"] = codingsLeft;
}
BENCHMARK(BM_DeleteCodeWith50000Codings)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

void BM_DeleteTextGroup(benchmark::State &state)
{
    const QString work = g_source + QStringLiteral(".group.tl3");
    int textsDeleted = 0;
    for (auto _ : state) {
        QFile::remove(work);
        if (!QFile::copy(g_source, work)) {
            state.SkipWithError("cannot copy the project");
            return;
        }
        std::unique_ptr<CTalDoc> doc = OpenLoadedDocument(work);
        CIdArray groups;
        if (doc)
            doc->m_store.ListKeys(TOPIC_TEXTGROUPS, groups);
        if (groups.isEmpty()) {
            state.SkipWithError("no text group to delete");
            return;
        }
        const int before = doc->m_store.GetRowCount(TOPIC_TEXTS);
        const auto start = std::chrono::steady_clock::now();
        const bool deleted = doc->DeleteObject(TOPIC_TEXTGROUPS, groups.first());
        state.SetIterationTime(SecondsSince(start));
        textsDeleted = before - doc->m_store.GetRowCount(TOPIC_TEXTS);
        if (!deleted || textsDeleted == 0) {
            state.SkipWithError("the group was not deleted");
            return;
        }
    }
    QFile::remove(work);
    state.counters["texts_deleted"] = textsDeleted;
}
BENCHMARK(BM_DeleteTextGroup)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    std::vector<char *> rest;
    QString project = TakeProjectArgument(argc, argv, &rest);
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    if (!EnsureProject(&project, dir, QStringLiteral("large.tl3"), LargeProjectOptions(),
                       "large"))
        return 1;
    g_source = project;
    g_prepared = dir.filePath(QStringLiteral("prepared.tl3"));
    if (!PrepareProject(g_source, g_prepared)) {
        std::fprintf(stderr, "cannot add the code of %d codings\n", BULK_CODINGS);
        return 1;
    }
    RunBenchmarks(rest);
    return 0;
}
