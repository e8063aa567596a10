// The query tools on generated projects: activation of the 10,000 texts of a
// huge project by three variable conditions (beside a hand-written scan that
// compares the same cells directly, as a baseline of the evaluation alone),
// the query count the coding query window asks for after every edit, in every
// mode, on the large project, and the portrait of the longest text: its four
// pictures computed, and one picture painted.
//   bench_activation_tools [--project=LARGE.tl3] [benchmark options]
#include "common/bench_support.h"

#include "data/activation_conditions.h"
#include "data/coding_fields.h"
#include "data/field_def.h"
#include "data/object_fields.h"
#include "data/row_cursor.h"
#include "data/tal_doc.h"
#include "tools/doc_pic_wnd.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace
{

// Times the query tools against two open documents that main makes ready once and each benchmark
// then shares. Prepare opens both, looks up the field ids, builds the condition list and picks the
// longest text, and only after it succeeds may the benchmarks run. The three field ids and the
// conditions belong to the huge project, while the codes and the longest text belong to the large
// one, so an id must not be used with the other document. Main closes both documents itself once
// the benchmarks have run.
QString g_large;
QString g_huge;
std::unique_ptr<CTalDoc> g_largeDoc;
std::unique_ptr<CTalDoc> g_hugeDoc;
CConditionArray g_conditions;
int g_age = 0, g_region = 0, g_revised = 0;
CIdArray g_codes;
int g_longestText = 0;

// Walks the fields of the texts and compares names exactly, case included. 0 means that no field
// has the name, and Prepare takes it as a failure.
int FieldIdByName(CTalDoc &doc, const QString &name)
{
    CIdArray ids;
    doc.m_store.GetFieldIds(TOPIC_TEXTS, ids, false);
    for (int id : ids) {
        FieldDef def;
        if (doc.m_store.GetFieldDef(TOPIC_TEXTS, id, def) && def.m_name == name)
            return id;
    }
    return 0;
}

// Must run once, since it appends to g_conditions and a second call would double the list.
bool Prepare()
{
    g_hugeDoc = OpenLoadedDocument(g_huge);
    g_largeDoc = OpenLoadedDocument(g_large);
    if (!g_hugeDoc || !g_largeDoc)
        return false;
    g_age = FieldIdByName(*g_hugeDoc, "Age");
    g_region = FieldIdByName(*g_hugeDoc, "Region");
    g_revised = FieldIdByName(*g_hugeDoc, "Revised");
    // Age > 30 AND Region = north OR Revised = 1
    auto add = [](int field, int join, int op, const QString &value) {
        ActivationCondition c;
        c.m_fieldId = field;
        c.m_join = join;
        c.m_operator = op;
        c.m_value = value;
        g_conditions.Add(c);
    };
    // The join of a condition ties it to the one before it: 1 is AND, 0 is OR. A text with Age 25
    // and Revised 1 is meant to match by the last condition alone, one with Age 30, north and
    // Revised 0 not at all.
    add(g_age, 0, ACTIVATION_OP_GREATER, "30");
    add(g_region, 1, ACTIVATION_OP_EQUAL, "north");
    add(g_revised, 0, ACTIVATION_OP_EQUAL, "1");

    g_largeDoc->m_store.ListKeys(TOPIC_CODEWORDS, g_codes);
    g_largeDoc->SetActivation(1, 0, true, false);
    // Mode 0 counts the codings of the activated codes.
    for (int i = 0; i < 20 && i < g_codes.size(); ++i)
        g_largeDoc->SetActivation(TOPIC_CODEWORDS, g_codes[i], true, false);
    CIdArray texts;
    g_largeDoc->m_store.ListKeys(TOPIC_TEXTS, texts);
    // Starting below zero lets even an empty text be chosen. Among texts of equal size the first
    // listed one stays.
    int longest = -1;
    for (int id : texts) {
        RowCursor row;
        if (g_largeDoc->m_store.ReadRow(TOPIC_TEXTS, id, row, false) &&
            row.GetInt(TEXT_FIELD_SIZE) > longest) {
            longest = row.GetInt(TEXT_FIELD_SIZE);
            g_longestText = id;
        }
    }
    // Guards the benchmarks: they use the field ids unchecked, and BM_QueryCountPerEdit reads
    // g_codes[0] to g_codes[3].
    return g_age && g_region && g_revised && g_codes.size() > 4;
}

void BM_ActivateByThreeConditions(benchmark::State &state)
{
    int active = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Kept out of the timing, so that each pass measures an activation after a reset and not
        // on top of the previous pass.
        g_hugeDoc->DeactivateAll(false, true, false);
        state.ResumeTiming();
        g_hugeDoc->ActivateTextsByVariables(g_conditions);
        active = g_hugeDoc->m_nActivatedTexts;
    }
    // The hand-written scan reports its matches under the same counter name, so the two results
    // can be compared directly.
    state.counters["activated"] = active;
}

// The same three comparisons written out by hand over the same rows, without
// the activation: what the evaluation alone costs.
void BM_HandWrittenConditionScan(benchmark::State &state)
{
    CIdArray texts;
    g_hugeDoc->m_store.ListKeys(TOPIC_TEXTS, texts);
    int matched = 0;
    for (auto _ : state) {
        matched = 0;
        RowCursor row;
        for (int id : texts) {
            if (!g_hugeDoc->m_store.ReadRow(TOPIC_TEXTS, id, row, false))
                continue;
            FieldCell age, region, revised;
            row.GetField(g_age, age);
            row.GetField(g_region, region);
            row.GetField(g_revised, revised);
            // Stands for the same condition list, so a change to the conditions in Prepare has to
            // be repeated here. The region is compared without regard to case.
            const bool result = (age.GetInt() > 30 &&
                                 region.GetText().compare(QLatin1String("north"),
                                                          Qt::CaseInsensitive) == 0) ||
                                revised.GetInt() != 0;
            matched += result ? 1 : 0;
        }
        benchmark::DoNotOptimize(matched);
    }
    state.counters["activated"] = matched;
}

// One count of the coding query window after an edit, per mode.
void BM_QueryCountPerEdit(benchmark::State &state)
{
    // Filled once with the settings of all the modes, so that only m_nMode differs from run to
    // run.
    CProjectOptions options;
    options.m_nMode = int(state.range(0));
    options.m_codeIds = {quint32(g_codes[0]), quint32(g_codes[1]), quint32(g_codes[2])};
    options.m_nMinCodes = 2;
    const int single = g_codes[3];
    options.m_nAloneCode = options.m_nInsideCode = options.m_nWithoutCode = single;
    options.m_nFollowCode = options.m_nNearCode = single;
    options.m_nFollowDistance = options.m_nNearDistance = 2;
    int count = 0;
    for (auto _ : state)
        count = g_largeDoc->RunRetrieval(options, true);
    state.counters["segments"] = count;
}

void BM_PortraitOpen(benchmark::State &state)
{
    CDWordArray colors[4];
    std::vector<std::int32_t> ids[4];
    // Pairs 0 to 3 give the flags true/false, false/false, true/true and false/true, which is
    // every combination. One iteration is the time of all four pictures together.
    for (auto _ : state)
        for (int pair = 0; pair < 4; ++pair)
            g_largeDoc->BuildColorSegments(g_longestText, 1200, pair % 2 == 0, pair >= 2,
                                           colors[pair], ids[pair], false);
}

void BM_PortraitPaint(benchmark::State &state)
{
    // Handed to the picture by address and declared before it, so they are destroyed after it.
    CDWordArray colors;
    std::vector<std::int32_t> ids;
    g_largeDoc->BuildColorSegments(g_longestText, 1200, false, true, colors, ids, false);
    CDocPicWnd picture;
    picture.resize(600, 800);
    picture.SetArrays(&colors, &ids);
    QImage image(600, 800, QImage::Format_RGB32);
    for (auto _ : state) {
        // A new painter for each pass, so its start and end are timed too, while the image is
        // allocated only once.
        QPainter painter(&image);
        picture.Paint(painter);
    }
}

} // namespace

BENCHMARK(BM_ActivateByThreeConditions)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_HandWrittenConditionScan)->Unit(benchmark::kMillisecond)->Iterations(10);
// DenseRange includes both ends, so this registers ten runs, for modes 0 to 9.
BENCHMARK(BM_QueryCountPerEdit)->DenseRange(0, 9)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_PortraitOpen)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_PortraitPaint)->Unit(benchmark::kMillisecond)->Iterations(50);

int main(int argc, char **argv)
{
    std::vector<char *> rest;
    g_large = TakeProjectArgument(argc, argv, &rest);
    // Has to come before the QApplication, which chooses its platform plugin when constructed. A
    // platform already set by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt sees only the program name. QApplication keeps a reference to this count, so it must live
    // as long as the application.
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    QTemporaryDir dir;
    ProjectGeneratorOptions huge = LargeProjectOptions();
    huge.texts = 10000;
    huge.textBytes = 1500;
    huge.codings = 100000;
    huge.memos = 1000;
    // Only the large project can come from the command line; the path of the huge one is still
    // empty here.
    if (!EnsureProject(&g_large, dir, QStringLiteral("large.tl3"), LargeProjectOptions(),
                       "large project") ||
        !EnsureProject(&g_huge, dir, QStringLiteral("huge.tl3"), huge, "huge project"))
        return 1;
    if (!Prepare()) {
        fprintf(stderr, "cannot prepare the projects\n");
        return 1;
    }
    RunBenchmarks(rest);
    // As globals the documents would otherwise outlive both the application and the temporary
    // folder, which end with main.
    g_largeDoc.reset();
    g_hugeDoc.reset();
    return 0;
}
