// Topic table throughput: filling a codings topic through the store, reading
// rows by key, deleting a text or a whole text group with their codings, and
// listing the distinct values of a column.
#include <benchmark/benchmark.h>

#include <QString>

#include <random>

#include <malloc.h>

#include "data/topic_store.h"

namespace
{

// The sizes divide evenly, giving 100 codings to a text and 2,000 to a code. The checks on the
// cascades compare against these quotients, so keep them whole when changing a size.
constexpr int TEXTS = 10000;
constexpr int CODES = 500;
constexpr int CODINGS = 1000000;

void AddFields(CTopic *topic, std::initializer_list<FieldDef> fields)
{
    for (const FieldDef &def : fields)
        topic->AddField(def);
}

// Texts, codes and codings with the stored layout of a project.
void BuildTopics(CTopicStore &store)
{
    // The last number of a field is the topic it links to, or 0 for none: 2 for text groups, 5 for
    // texts, 8 for codes. The first number is the field's position, which SetInt and GetInt take
    // later.
    AddFields(store.CreateTopic(TOPIC_TEXTS), {{0, "ID", "ID", 1, 9, 0},
                                               {1, "Index", "Index", 1, 9, 0},
                                               {2, "Group", "GroupID", 1, 1, 2},
                                               {3, "State", "State", 1, 9, 0},
                                               {4, "Type", "Type", 1, 33, 0},
                                               {5, "Text", "Text", 6, 9, 0},
                                               {6, "Name", "Name", 2, 1, 0},
                                               {7, "Date", "Date", 5, 1, 0},
                                               {8, "Codes", "Codes", 1, 1, 0},
                                               {9, "Memos", "Memos", 1, 1, 0},
                                               {10, "MemoID", "MemoID", 1, 9, 0},
                                               {11, "Author", "Author", 2, 1, 0},
                                               {12, "Size", "Size", 1, 1, 0}});
    // The Parent field links to topic 8, the codes themselves, which is what makes the codes a
    // tree.
    AddFields(store.CreateTopic(TOPIC_CODEWORDS), {{0, "ID", "ID", 1, 9, 0},
                                                   {1, "Index", "Index", 1, 1, 0},
                                                   {2, "Parent", "WordID", 1, 1, 8},
                                                   {3, "State", "State", 1, 9, 0},
                                                   {4, "Type", "Type", 1, 33, 0},
                                                   {5, "Name", "Name", 2, 1, 0},
                                                   {6, "MemoID", "MemoID", 1, 9, 0},
                                                   {7, "Codes", "Codes", 1, 1, 0},
                                                   {8, "ActiveCodes", "ActiveCodes", 1, 17, 0},
                                                   {9, "Author", "Author", 2, 1, 0},
                                                   {10, "Date", "Date", 5, 1, 0},
                                                   {11, "Variable", "Variable", 1, 9, 0}});
    // Fields 3 and 4 tie a coding to its text and its code. The look-ups by link and the deletions
    // that cascade go through these two.
    AddFields(store.CreateTopic(TOPIC_CODINGS), {{0, "ID", "ID", 1, 9, 0},
                                                 {1, "TAID", "TAID", 1, 9, 0},
                                                 {2, "Type", "Type", 1, 33, 0},
                                                 {3, "Text", "TextID", 1, 1, 5},
                                                 {4, "Codeword", "WordID", 1, 1, 8},
                                                 {5, "StartChar", "StartChar", 1, 9, 0},
                                                 {6, "FinishChar", "FinishChar", 1, 9, 0},
                                                 {7, "Start", "StartPara", 1, 1, 0},
                                                 {8, "Finish", "FinishPara", 1, 1, 0},
                                                 {9, "Weight", "Weight", 1, 65, 0},
                                                 {10, "Preview", "Preview", 2, 1, 0},
                                                 {11, "Text", "Text", 6, 9, 0},
                                                 {12, "Author", "Author", 2, 1, 0},
                                                 {13, "Date", "Date", 5, 1, 0},
                                                 {14, "Comment", "Comment", 2, 65, 0},
                                                 {15, "Group", "GroupID", 1, 1, 2}});
}

// Row 12345 gets text 2346, code 346 and characters 2345 to 2385. Because 500 and 5,000 both
// divide 10,000, the codings of one text all share the same code and range.
void AddCoding(CTopicStore &store, RowCursor &row, int i)
{
    // Passing 0 leaves the choice of key to the store. The benchmarks that read or delete by key
    // count on keys running upwards from 1.
    store.NewRow(TOPIC_CODINGS, row, 0);
    row.SetInt(3, 1 + i % TEXTS);
    row.SetInt(4, 1 + i % CODES);
    row.SetInt(5, i % 5000);
    row.SetInt(6, i % 5000 + 40);
    row.SetInt(9, 50);
    row.WriteRow(false, false);
}

// Texts and codes are written before the codings, so that a coding points at rows already there.
// The totals in field 8 of a text and field 7 of a code are entered in advance, as 100 and 2,000,
// and agree with what AddCoding then spreads out.
void FillProject(CTopicStore &store)
{
    BuildTopics(store);
    RowCursor row;
    for (int i = 0; i < TEXTS; ++i) {
        store.NewRow(TOPIC_TEXTS, row, 0);
        row.SetInt(8, CODINGS / TEXTS);
        row.WriteRow(false, false);
    }
    for (int i = 0; i < CODES; ++i) {
        store.NewRow(TOPIC_CODEWORDS, row, 0);
        row.SetInt(7, CODINGS / CODES);
        row.WriteRow(false, false);
    }
    for (int i = 0; i < CODINGS; ++i)
        AddCoding(store, row, i);
}

// Only the codings are written: the topics for texts and codes exist but hold no rows. Building
// the store and freeing a million rows are kept out of the time.
void BM_InsertCodings(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto store = std::make_unique<CTopicStore>();
        BuildTopics(*store);
        RowCursor row;
        state.ResumeTiming();
        for (int i = 0; i < CODINGS; ++i)
            AddCoding(*store, row, i);
        benchmark::DoNotOptimize(store->GetRowCount(TOPIC_CODINGS));
        state.PauseTiming();
        store.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * CODINGS);
}
BENCHMARK(BM_InsertCodings)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ReadCodingByKey(benchmark::State &state)
{
    // The library may call this function several times while it looks for a suitable iteration
    // count. The static store is filled on the first call and kept until the process ends, so the
    // costly filling happens once and outside the timed loop.
    static CTopicStore *store = nullptr;
    if (store == nullptr) {
        store = new CTopicStore;
        FillProject(*store);
    }
    // A fixed seed gives the same sequence of keys in each call. Both ends of the distribution are
    // included, which matches the keys 1 to 1,000,000.
    std::mt19937 random(7);
    std::uniform_int_distribution<int> key(1, CODINGS);
    RowCursor row;
    long long weights = 0;
    for (auto _ : state) {
        store->ReadRow(TOPIC_CODINGS, key(random), row, false);
        // Summing the weights gives the reads a result that is used, so they cannot be optimised
        // away.
        weights += row.GetInt(9);
    }
    benchmark::DoNotOptimize(weights);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ReadCodingByKey);

// Bytes the allocator has handed out and not taken back.
double AllocatedMegabytes()
{
    // Large blocks are mapped separately by glibc and counted in hblkhd, not in uordblks, so both
    // are needed for the total.
    const struct mallinfo2 info = mallinfo2();
    return double(info.uordblks + info.hblkhd) / (1024.0 * 1024.0);
}

// Opening a text lists its codings, and a code tree walk the subcodes of a code.
void BM_CodingsOfText(benchmark::State &state)
{
    static CTopicStore *store = nullptr;
    static double indexMegabytes = 0;
    if (store == nullptr) {
        store = new CTopicStore;
        FillProject(*store);
        // The memory taken by the first look-ups through both links of the codings.
        const double before = AllocatedMegabytes();
        CIdArray ids;
        store->GetKeysByLink(TOPIC_CODINGS, TOPIC_TEXTS, 1, ids);
        store->GetKeysByLink(TOPIC_CODINGS, TOPIC_CODEWORDS, 1, ids);
        indexMegabytes = AllocatedMegabytes() - before;
    }
    // Counters belong to one call, while the measurement is made in the first call only; the
    // static value carries it over to the call that is reported.
    state.counters["link memory MB"] = indexMegabytes;
    std::mt19937 random(11);
    std::uniform_int_distribution<int> text(1, TEXTS);
    long long found = 0;
    for (auto _ : state) {
        CIdArray ids;
        store->GetKeysByLink(TOPIC_CODINGS, TOPIC_TEXTS, text(random), ids);
        found += ids.size();
    }
    benchmark::DoNotOptimize(found);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CodingsOfText)->Unit(benchmark::kMicrosecond);

void BM_DeleteTextWithCodings(benchmark::State &state)
{
    // Not static, unlike the stores that are only read, because the loop uses up the rows.
    CTopicStore store;
    FillProject(store);
    int text = 0;
    for (auto _ : state) {
        CObjectRefArray deleted, changed;
        // Takes the texts 1 to 20 in turn, one for each of the 20 fixed iterations. The check
        // expects exactly 100 entries, the codings alone, so the row of the text itself is not
        // counted in the list.
        store.DeleteRow(TOPIC_TEXTS, ++text, &deleted, &changed);
        if (deleted.size() != CODINGS / TEXTS)
            state.SkipWithError("cascade missed codings");
    }
    state.counters["codings per text"] = CODINGS / TEXTS;
    // After 20 texts with 100 codings each, 998,000 should remain.
    state.counters["codings left"] = store.GetRowCount(TOPIC_CODINGS);
}
BENCHMARK(BM_DeleteTextWithCodings)->Unit(benchmark::kMillisecond)->Iterations(20);

// A retrieval run replaces the newest rows: remove them, then add as many.
void BM_ReplaceNewestCodings(benchmark::State &state)
{
    CTopicStore store;
    FillProject(store);
    const int count = int(state.range(0));
    RowCursor row;
    for (auto _ : state) {
        // Read again in each pass, since adding rows moves the end. With 1,000,000 as the largest
        // key and a count of 100,000, the keys 900,001 to 1,000,000 are removed.
        const int largest = store.GetLargestKey(TOPIC_CODINGS);
        for (int key = largest - count + 1; key <= largest; ++key)
            store.RemoveRow(TOPIC_CODINGS, key);
        // Numbering from 0 again gives the same texts, codes and ranges as the removed rows had,
        // because 100,000 is a multiple of 10,000; the topic keeps its size and make-up from pass
        // to pass.
        for (int i = 0; i < count; ++i)
            AddCoding(store, row, i);
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_ReplaceNewestCodings)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(5);

// A text group with a tenth of the texts and their codings: one cascade
// through a thousand texts.
void BM_DeleteGroupWithTexts(benchmark::State &state)
{
    constexpr int GROUPS = 10;
    for (auto _ : state) {
        state.PauseTiming();
        auto store = std::make_unique<CTopicStore>();
        AddFields(store->CreateTopic(TOPIC_TEXTGROUPS), {{0, "ID", "ID", 1, 9, 0},
                                                         {1, "Index", "Index", 1, 9, 0},
                                                         {2, "State", "State", 1, 9, 0},
                                                         {3, "Name", "Name", 2, 1, 0},
                                                         {4, "MemoID", "MemoID", 1, 9, 0}});
        RowCursor row;
        for (int g = 0; g < GROUPS; ++g) {
            store->NewRow(TOPIC_TEXTGROUPS, row, 0);
            row.WriteRow(false, false);
        }
        FillProject(*store);
        for (int t = 1; t <= TEXTS; ++t) {
            store->ReadRow(TOPIC_TEXTS, t, row, false);
            // Text 7 goes to group 8, and the texts 10, 20 and so on up to 10,000 go to group 1,
            // the one deleted below.
            row.SetInt(2, 1 + t % GROUPS);
            row.WriteRow(false, false);
        }
        state.ResumeTiming();
        CObjectRefArray deleted, changed;
        store->DeleteRow(TOPIC_TEXTGROUPS, 1, &deleted, &changed);
        // 9,000 texts must be left. This checks the texts; the codings are not counted here.
        if (store->GetRowCount(TOPIC_TEXTS) != TEXTS - TEXTS / GROUPS)
            state.SkipWithError("cascade missed texts");
        state.PauseTiming();
        store.reset();
        state.ResumeTiming();
    }
    state.counters["texts in group"] = TEXTS / GROUPS;
}
BENCHMARK(BM_DeleteGroupWithTexts)->Unit(benchmark::kMillisecond)->Iterations(1);

// A code whose codings lie in every text: each deleted coding changes its
// text, and the list of changed objects grows to every text.
void BM_DeleteCodeInEveryText(benchmark::State &state)
{
    constexpr int CODE_CODINGS = 100000;
    for (auto _ : state) {
        state.PauseTiming();
        auto store = std::make_unique<CTopicStore>();
        BuildTopics(*store);
        RowCursor row;
        for (int i = 0; i < TEXTS; ++i) {
            store->NewRow(TOPIC_TEXTS, row, 0);
            row.SetInt(8, CODE_CODINGS / TEXTS);
            row.WriteRow(false, false);
        }
        store->NewRow(TOPIC_CODEWORDS, row, 0);
        row.SetInt(7, CODE_CODINGS);
        row.WriteRow(false, false);
        for (int i = 0; i < CODE_CODINGS; ++i) {
            store->NewRow(TOPIC_CODINGS, row, 0);
            row.SetInt(3, 1 + i % TEXTS);
            row.SetInt(4, 1);
            row.WriteRow(false, false);
        }
        state.ResumeTiming();
        CObjectRefArray deleted, changed;
        store->DeleteRow(TOPIC_CODEWORDS, 1, &deleted, &changed);
        // The deleted list must match exactly, while the changed list has only a lower bound, so
        // further entries beside the 10,000 texts are accepted.
        if (deleted.size() != CODE_CODINGS || changed.size() < TEXTS)
            state.SkipWithError("cascade missed codings");
        state.PauseTiming();
        store.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_DeleteCodeInEveryText)->Unit(benchmark::kMillisecond)->Iterations(1);

// The values a column holds, for a list of choices: here every row's key, so
// that every value is new.
void BM_DistinctValues(benchmark::State &state)
{
    static CTopicStore *store = nullptr;
    if (store == nullptr) {
        store = new CTopicStore;
        FillProject(*store);
    }
    for (auto _ : state) {
        QStringList values;
        // Column 0 is the key, so the result must have as many values as there are rows; a smaller
        // number would mean that values were lost.
        store->GetDistinctValues(TOPIC_CODINGS, 0, &values);
        if (values.size() != CODINGS)
            state.SkipWithError("values missing");
    }
    state.SetItemsProcessed(state.iterations() * CODINGS);
}
BENCHMARK(BM_DistinctValues)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

BENCHMARK_MAIN();
