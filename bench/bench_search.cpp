// The lexical search on a large generated project: a warm search (plain
// texts cached) of a plain term, case-insensitive and whole words, side by
// side with grep -cF, -ciF and -ciwF over the same plain texts written one
// after the other into one file (the CPU time of grep itself beside it);
// the first (cold) search; 10,000 exact hits autocoded, then their sentences
// in place of them, and the undo of that.
//   bench_search [--project=FILE.tl3] [--huge] [benchmark options]
// With --huge a project of 10,000 texts is generated as well and searched
// once: the time and the resident memory afterwards are printed.
#include "common/bench_support.h"

#include "data/object_fields.h"
#include "data/object_rows.h"
#include "data/plain_text_cache.h"
#include "data/row_cursor.h"
#include "data/rtf_plain_text.h"
#include "data/search_hits.h"
#include "data/segment_ref.h"
#include "data/tal_doc.h"
#include "platform/rich_text_document.h"
#include "tools/search_engine.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <sys/resource.h>
#include <cstdio>

namespace
{

const QString TERM = QStringLiteral("hospital");
std::unique_ptr<CTalDoc> g_doc;
QString g_textFile;

CSearchOptions Options(bool caseSensitive, bool wholeWords)
{
    CSearchOptions options;
    options.m_terms = {TERM};
    options.m_bCaseSensitive = caseSensitive;
    options.m_bWholeWords = wholeWords;
    return options;
}

int Search(const CSearchOptions &options)
{
    CSearchEngine engine(g_doc->m_store, options, &g_doc->GetPlainTextCache());
    engine.m_progress = nullptr;
    engine.SearchProject(CSegmentRefArray());
    return int(engine.Hits().size());
}

void BM_Search(benchmark::State &state, bool caseSensitive, bool wholeWords)
{
    const CSearchOptions options = Options(caseSensitive, wholeWords);
    Search(options); // the cache is warm
    int hits = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(hits = Search(options));
    state.counters["hits"] = hits;
}

// grep -F over one file that holds the same plain texts one after the other.
// The time of grep itself, by the clock and in CPU, is what is compared: the
// CPU of the child (its user and system time), not of this process.
void BM_Grep(benchmark::State &state, const char *flags)
{
    long matched = 0;
    double cpuMs = 0;
    for (auto _ : state) {
        rusage before{}, after{};
        getrusage(RUSAGE_CHILDREN, &before);
        QProcess grep;
        grep.start(QStringLiteral("grep"), {QString::fromLatin1(flags) + u'F', TERM, g_textFile});
        grep.waitForFinished(-1);
        getrusage(RUSAGE_CHILDREN, &after);
        const auto ms = [](const timeval &t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
        cpuMs += ms(after.ru_utime) - ms(before.ru_utime) + ms(after.ru_stime) -
                 ms(before.ru_stime);
        matched = grep.readAllStandardOutput().trimmed().toLong();
    }
    state.counters["lines"] = double(matched);
    state.counters["grep_cpu_ms"] = benchmark::Counter(cpuMs, benchmark::Counter::kAvgIterations);
}

// The project's plain texts, one after the other, in one file.
bool WriteTexts(const QString &path)
{
    CIdArray texts;
    g_doc->m_store.ListKeys(TOPIC_TEXTS, texts);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    for (int id : texts) {
        const auto entry = g_doc->GetPlainTextCache().Get(id);
        if (!entry)
            continue;
        QString text = entry->text;
        text.replace(u'\r', u'\n');
        text += u'\n';
        const QByteArray bytes = text.toUtf8();
        if (file.write(bytes) != bytes.size())
            return false;
    }
    return file.flush();
}

// The first search with nothing cached, best of `rounds`.
double ColdSearch(bool light, int rounds, int *hits)
{
    CPlainTextCache &cache = g_doc->GetPlainTextCache();
    cache.SetLightReading(light);
    double best = 1e9;
    for (int i = 0; i < rounds; ++i) {
        cache.Clear();
        const auto start = std::chrono::steady_clock::now();
        *hits = Search(Options(false, false));
        best = std::min(best, SecondsSince(start));
    }
    cache.SetLightReading(true);
    return best;
}

// Both readings give every text the same plain text; how many texts the light
// reading takes on its own.
void CompareReadings()
{
    CIdArray texts;
    g_doc->m_store.ListKeys(TOPIC_TEXTS, texts);
    int light = 0, differ = 0;
    for (int id : texts) {
        RowCursor row;
        if (!g_doc->m_store.ReadRow(TOPIC_TEXTS, id, row, true))
            continue;
        const QByteArray rtf = GetRowBlob(row, TEXT_FIELD_TEXT);
        QString text;
        light += RtfPlainTextLight(rtf, text) ? 1 : 0;
        const auto a = CPlainTextCache::MakeEntry(rtf, true);
        const auto b = CPlainTextCache::MakeEntry(rtf, false);
        differ += (a->text != b->text || a->bounds != b->bounds) ? 1 : 0;
    }
    std::printf("plain texts: %d texts, %d read light, %d differ from the whole-document reading\n",
                int(texts.size()), light, differ);
}

void ColdAndAutocoding()
{
    CompareReadings();
    int hitsLight = 0, hitsDocument = 0;
    const double document = ColdSearch(false, 3, &hitsDocument);
    const double light = ColdSearch(true, 3, &hitsLight);
    std::printf("cold search, whole documents (%d hits): %.3f s\n", hitsDocument, document);
    std::printf("cold search, light reading   (%d hits): %.3f s\n", hitsLight, light);

    // 10,000 exact hits coded with a new code in one run.
    CSearchEngine engine(g_doc->m_store, Options(false, false), &g_doc->GetPlainTextCache());
    engine.m_progress = nullptr;
    engine.SearchProject(CSegmentRefArray());
    QVector<SearchHit> first = engine.Hits().mid(0, 10000);
    StoreSearchHits(g_doc->m_store, first, engine.Terms());
    const int code = g_doc->NewCode(0, QStringLiteral("bench autocode"), 0xFF);
    g_doc->m_options.m_nHitContext = 0;
    CRichTextDocument scratch;
    const auto start = std::chrono::steady_clock::now();
    const int coded = g_doc->AutoCodeSearchHits(code, &scratch);
    std::printf("autocoding %d exact hits: %.3f s\n", coded, SecondsSince(start));

    // The same hits coded again as sentences: each sentence takes the place
    // of the hit's coding, which the undo of that run gives back.
    g_doc->m_options.m_nHitContext = 1;
    int replaced = 0;
    auto again = std::chrono::steady_clock::now();
    const int sentences = g_doc->AutoCodeSearchHits(code, &scratch, &replaced);
    std::printf("autocoding %d sentences, %d of them in place of a coding: %.3f s\n", sentences,
                replaced, SecondsSince(again));
    again = std::chrono::steady_clock::now();
    g_doc->UndoCodingAction(0);
    std::printf("undo of the sentences, %d codings given back: %.3f s\n",
                g_doc->GetCodeCodingCount(code), SecondsSince(again));
}

void Huge(const QTemporaryDir &dir)
{
    ProjectGeneratorOptions options;
    options.texts = 10000;
    options.codes = 1000;
    options.codings = 1000000;
    options.memos = 20000;
    options.seed = 7;
    QString project;
    if (!EnsureProject(&project, dir, QStringLiteral("huge.tl3"), options, "huge"))
        return;
    g_doc = OpenLoadedDocument(project);
    if (!g_doc)
        return;
    std::printf("huge project open, resident %ld MiB\n", ResidentKiB() / 1024);
    auto start = std::chrono::steady_clock::now();
    const int cold = Search(Options(false, false));
    std::printf("huge, cold search (%d hits): %.3f s, resident %ld MiB, cache %lld MiB\n", cold,
                SecondsSince(start), ResidentKiB() / 1024,
                (long long)(g_doc->GetPlainTextCache().Bytes() / (1024 * 1024)));
    start = std::chrono::steady_clock::now();
    const int warm = Search(Options(false, true));
    std::printf("huge, second search (%d hits): %.3f s, resident %ld MiB\n", warm,
                SecondsSince(start), ResidentKiB() / 1024);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::vector<char *> rest;
    QString source = TakeProjectArgument(argc, argv, &rest);
    bool huge = false;
    std::erase_if(rest, [&huge](char *arg) {
        if (qstrcmp(arg, "--huge") != 0)
            return false;
        huge = true;
        return true;
    });

    QTemporaryDir dir;
    if (source.isEmpty() &&
        !EnsureProject(&source, dir, QStringLiteral("large.tl3"), LargeProjectOptions(), "large"))
        return 1;
    const QString work = dir.filePath(QStringLiteral("work.tl3"));
    if (!QFile::copy(source, work)) {
        std::fprintf(stderr, "cannot copy %s\n", qPrintable(source));
        return 1;
    }
    g_doc = OpenLoadedDocument(work);
    if (!g_doc) {
        std::fprintf(stderr, "cannot open the project\n");
        return 1;
    }
    g_doc->DefineMemoryTopics();
    g_textFile = dir.filePath(QStringLiteral("texts.txt"));
    if (!WriteTexts(g_textFile))
        return 1;

    benchmark::RegisterBenchmark("search/plain", BM_Search, true, false)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("grep -cF", BM_Grep, "-c")->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("search/case-insensitive", BM_Search, false, false)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("grep -ciF", BM_Grep, "-ci")->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("search/case-insensitive whole words", BM_Search, false, true)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("grep -ciwF", BM_Grep, "-ciw")->Unit(benchmark::kMillisecond);
    RunBenchmarks(rest);

    ColdAndAutocoding();
    g_doc.reset();
    if (huge)
        Huge(dir);
    return 0;
}
