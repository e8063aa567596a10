// The word analysis on the large generated project: the word frequency over
// all texts (beside `wc -w` over the same plain texts written to one file,
// run by run in turn),
// the dictionary count with a 10,000-entry dictionary (against the
// word-by-word search on a sample of texts), and the category table at
// depth 0 and at depth 1 for every top-level code.
//   bench_wordfreq [--project=FILE.tl3] [benchmark options]

#include "common/bench_support.h"

#include "data/object_fields.h"
#include "data/project_settings.h"
#include "data/row_cursor.h"
#include "data/tal_doc.h"
#include "data/topic_ids.h"
#include "wordfreq/dictionary_matcher.h"
#include "wordfreq/stop_list_dlg.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

namespace
{

QString g_project;
std::unique_ptr<CTalDoc> g_doc;
std::unique_ptr<QTemporaryDir> g_plainDir;
QString g_plainFile;
QList<MatchWord> g_dictionary;

bool Ready(benchmark::State &state)
{
    if (!g_doc) {
        g_doc = OpenLoadedDocument(g_project);
        if (g_doc)
            g_doc->DefineMemoryTopics();
    }
    if (!g_doc) {
        state.SkipWithError("project not opened");
        return false;
    }
    return true;
}

void WarmCache()
{
    CIdArray texts;
    g_doc->m_store.ListKeys(TOPIC_TEXTS, texts);
    for (int id : std::as_const(texts))
        g_doc->GetPlainTextCache().Get(id);
}

// The plain texts of every text, one after the other, in one file, written
// once: what `wc -w` reads.
bool WritePlainFile()
{
    if (g_plainDir)
        return true;
    g_plainDir = std::make_unique<QTemporaryDir>();
    const QString path = g_plainDir->filePath(QStringLiteral("texts.txt"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    CIdArray texts;
    g_doc->m_store.ListKeys(TOPIC_TEXTS, texts);
    for (int id : std::as_const(texts)) {
        const auto entry = g_doc->GetPlainTextCache().Get(id);
        if (file.write(entry->text.toUtf8()) < 0 || file.write("\n") != 1)
            return false;
    }
    if (!file.flush())
        return false;
    file.close();
    if (file.error() != QFileDevice::NoError)
        return false;
    g_plainFile = path;
    return true;
}

double Ms(const timeval &t)
{
    return double(t.tv_sec) * 1e3 + double(t.tv_usec) / 1e3;
}

struct WcRun {
    double wallMs = 0;
    double cpuMs = 0; // of wc itself: its user and system time
    double words = 0;
};

WcRun RunWc(const QString &locale)
{
    WcRun run;
    rusage before{}, after{};
    getrusage(RUSAGE_CHILDREN, &before);
    QProcess wc;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LC_ALL"), locale);
    wc.setProcessEnvironment(env);
    const auto start = std::chrono::steady_clock::now();
    wc.start(QStringLiteral("wc"), QStringList{QStringLiteral("-w"), g_plainFile});
    wc.waitForFinished(-1);
    run.wallMs = SecondsSince(start) * 1e3;
    getrusage(RUSAGE_CHILDREN, &after);
    run.cpuMs = Ms(after.ru_utime) - Ms(before.ru_utime) + Ms(after.ru_stime) - Ms(before.ru_stime);
    run.words = wc.readAllStandardOutput().trimmed().split(' ').first().toDouble();
    return run;
}

double ThreadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// The first three figures of /proc/loadavg, to print beside the times.
std::string LoadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return "unknown";
    const QList<QByteArray> parts = file.readAll().split(' ');
    return parts.size() >= 3 ? (parts[0] + ' ' + parts[1] + ' ' + parts[2]).toStdString()
                             : std::string("unknown");
}

struct Figures {
    std::vector<double> wall, cpu;
};

double Best(std::vector<double> v)
{
    return *std::min_element(v.begin(), v.end());
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The word frequency over every text (plain texts cached, as after a first
// count) beside `wc -w` over one file of the same plain texts, run by run in
// turn, the same number of runs each after one warm run of each. wc runs in
// whichever of the C and the C.UTF-8 locale is faster here, both giving its
// count of words. Wall and CPU: wc's own CPU (not this process's), the
// count's CPU on its thread.
void BM_WordFrequencyBesideWc(benchmark::State &state)
{
    if (!Ready(state))
        return;
    WarmCache();
    if (!WritePlainFile()) {
        state.SkipWithError("cannot write the plain texts");
        return;
    }
    QString locale = QStringLiteral("C");
    {
        const WcRun c = RunWc(locale);
        const WcRun utf8 = RunWc(QStringLiteral("C.UTF-8"));
        const WcRun c2 = RunWc(locale);
        const WcRun utf82 = RunWc(QStringLiteral("C.UTF-8"));
        if (std::min(utf8.cpuMs, utf82.cpuMs) < std::min(c.cpuMs, c2.cpuMs))
            locale = QStringLiteral("C.UTF-8");
    }
    g_doc->RunWordFrequency(0, nullptr);
    Figures wc, count;
    double wcWords = 0;
    for (auto _ : state) {
        const WcRun w = RunWc(locale);
        wc.wall.push_back(w.wallMs);
        wc.cpu.push_back(w.cpuMs);
        wcWords = w.words;
        const double cpu0 = ThreadCpuMs();
        const auto start = std::chrono::steady_clock::now();
        g_doc->RunWordFrequency(0, nullptr);
        count.wall.push_back(SecondsSince(start) * 1e3);
        count.cpu.push_back(ThreadCpuMs() - cpu0);
    }
    state.counters["words"] = g_doc->m_nWordTotal;
    state.counters["wc_words"] = wcWords;
    std::printf("word frequency beside wc -w (LC_ALL=%s), %zu runs each, load %s\n"
                "  wall: count best %.1f ms, median %.1f ms; wc best %.1f ms, median %.1f ms;"
                " count/wc best %.3f, median %.3f\n"
                "  CPU:  count best %.1f ms, median %.1f ms; wc best %.1f ms, median %.1f ms;"
                " count/wc best %.3f, median %.3f\n",
                qPrintable(locale), count.wall.size(), LoadAverage().c_str(), Best(count.wall),
                Median(count.wall), Best(wc.wall), Median(wc.wall),
                Best(count.wall) / Best(wc.wall), Median(count.wall) / Median(wc.wall),
                Best(count.cpu), Median(count.cpu), Best(wc.cpu), Median(wc.cpu),
                Best(count.cpu) / Best(wc.cpu), Median(count.cpu) / Median(wc.cpu));
}

void BM_WordFrequency(benchmark::State &state)
{
    if (!Ready(state))
        return;
    const bool cached = state.range(0) != 0;
    if (cached)
        WarmCache();
    for (auto _ : state) {
        if (!cached) {
            state.PauseTiming();
            g_doc->GetPlainTextCache().Clear();
            state.ResumeTiming();
        }
        g_doc->RunWordFrequency(0, nullptr);
    }
    state.counters["words"] = g_doc->m_nWordTotal;
    state.counters["distinct"] = g_doc->m_store.GetRowCount(TOPIC_WORD_RECORDS);
}

// 10,000 entries: words of the texts, absent words, and every pattern kind
// with every flag.
void MakeDictionary()
{
    if (!g_dictionary.isEmpty())
        return;
    CTopicStore &store = g_doc->m_store;
    g_doc->RunWordFrequency(0, nullptr);
    QStringList textWords;
    CIdArray keys;
    store.ListKeys(TOPIC_WORD_RECORDS, keys);
    RowCursor row;
    for (int key : std::as_const(keys))
        if (store.ReadRow(TOPIC_WORD_RECORDS, key, row, false))
            textWords << row.GetText(WORD_RECORD_FIELD_WORD);
    QRandomGenerator random(99);
    const QStringList shapes = {QStringLiteral("%1"),     QStringLiteral("%1*"),   QStringLiteral("*%1"),
                                QStringLiteral("%1*%2"),  QStringLiteral("%1?%2"), QStringLiteral("<(%1)"),
                                QStringLiteral("(%1)>"),  QStringLiteral("%1?")};
    for (int c = 1; c <= 100; ++c) {
        RowCursor cat;
        store.NewRow(TOPIC_DICT_CATEGORIES, cat, c);
        cat.SetText(CATEGORY_FIELD_NAME, QStringLiteral("Category %1").arg(c));
        cat.WriteRow(false, true);
    }
    // Half of the texts' distinct words plain and half in a pattern; every
    // other entry is absent from the texts, in every shape.
    const int fromTexts = int(textWords.size());
    for (int i = 0; i < 10000; ++i) {
        const bool present = i < fromTexts;
        const QString base = present ? textWords[i] : QStringLiteral("absent%1x").arg(i);
        const int kind = present ? (i % 2 == 0 ? 0 : 1 + random.bounded(int(shapes.size()) - 1))
                                 : random.bounded(int(shapes.size()));
        QString text = shapes[kind];
        if (text.contains(QStringLiteral("%2")))
            text = text.arg(base.left(2), base.mid(base.size() > 3 ? 3 : 1));
        else
            text = text.arg(kind == 0 ? base : base.left(qMax(2, int(base.size()) - 2)));
        MatchWord w;
        w.categoryId = 1 + i % 100;
        w.text = text;
        w.wholeWord = random.bounded(2);
        w.caseSensitive = random.bounded(4) == 0;
        w.wordStart = random.bounded(2);
        RowCursor word;
        store.NewRow(TOPIC_DICT_WORDS, word, 0);
        w.wordId = word.GetKey();
        word.SetInt(DICT_WORD_FIELD_CAT, w.categoryId);
        word.SetText(DICT_WORD_FIELD_WORD, w.text);
        word.SetInt(DICT_WORD_FIELD_WHOLE_WORD, w.wholeWord);
        word.SetInt(DICT_WORD_FIELD_CASE, w.caseSensitive);
        word.SetInt(DICT_WORD_FIELD_WORD_START, w.wordStart);
        word.WriteRow(false, true);
        g_dictionary.append(w);
    }
}

void BM_DictionaryCount(benchmark::State &state)
{
    if (!Ready(state))
        return;
    MakeDictionary();
    WarmCache();
    for (auto _ : state)
        g_doc->CountDictionaryWords(0, nullptr);
    state.counters["hits"] = g_doc->m_nWordTotal;
    state.counters["entries"] = g_dictionary.size();
}

// Baseline: every word searched on its own through the texts of a sample,
// the time scaled up to all texts.
void BM_DictionaryWordByWordSample(benchmark::State &state)
{
    if (!Ready(state))
        return;
    MakeDictionary();
    WarmCache();
    CIdArray texts;
    g_doc->m_store.ListKeys(TOPIC_TEXTS, texts);
    const int sample = int(state.range(0));
    for (auto _ : state) {
        for (int i = 0; i < sample && i < texts.size(); ++i) {
            const auto entry = g_doc->GetPlainTextCache().Get(texts[i]);
            QList<DictionaryHit> hits;
            for (const MatchWord &w : std::as_const(g_dictionary))
                FindDictionaryWordDirect(texts[i], entry->text, w, hits, 0, false, g_charSet);
            benchmark::DoNotOptimize(hits.size());
        }
    }
    state.counters["sample_texts"] = sample;
    state.counters["all_texts"] = double(texts.size());
}

void BM_CategoryTable(benchmark::State &state)
{
    if (!Ready(state))
        return;
    MakeDictionary();
    WarmCache();
    CIdArray texts;
    g_doc->m_store.ListKeys(TOPIC_TEXTS, texts);
    CIdArray top;
    g_doc->m_store.GetKeysByLink(TOPIC_CODEWORDS, TOPIC_CODEWORDS, 0, top);
    const int depth = int(state.range(0));
    for (auto _ : state)
        g_doc->BuildCodeCategoryTable(texts, depth == 0 ? CIdArray() : top, depth);
    state.counters["rows"] = g_doc->m_store.GetRowCount(TOPIC_WORD_RESULTS);
}

// A stop list of 10,000 words, sorted as the document keeps it.
QStringList StopWords()
{
    QStringList words;
    words.reserve(10000);
    for (int i = 0; i < 10000; ++i)
        words << QStringLiteral("stopword%1").arg(i, 5, 10, QLatin1Char('0'));
    return words;
}

// Baseline: a plain list widget given the same words at once and shown.
void BM_PlainListOpen(benchmark::State &state)
{
    const QStringList words = StopWords();
    for (auto _ : state) {
        QListWidget list;
        list.resize(260, 300);
        list.addItems(words);
        list.show();
        QApplication::processEvents();
        benchmark::DoNotOptimize(list.count());
    }
}

// The stop-list editor opened over 10,000 stop words, until it is painted.
void BM_StopListEditorOpen(benchmark::State &state)
{
    if (!Ready(state))
        return;
    const QStringList saved = g_doc->m_wordList;
    g_doc->m_wordList = StopWords();
    int rows = 0;
    for (auto _ : state) {
        CStopListDlg dlg(nullptr, g_doc.get());
        dlg.show();
        QApplication::processEvents();
        rows = dlg.findChild<QListWidget *>()->count();
        dlg.hide();
    }
    state.counters["rows"] = rows;
    g_doc->m_wordList = saved;
}

} // namespace

BENCHMARK(BM_PlainListOpen)->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(BM_StopListEditorOpen)->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(BM_WordFrequencyBesideWc)->Unit(benchmark::kMillisecond)->Iterations(9);
BENCHMARK(BM_WordFrequency)->Arg(1)->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(BM_WordFrequency)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_DictionaryCount)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(2);
BENCHMARK(BM_DictionaryWordByWordSample)->Arg(10)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_CategoryTable)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_CategoryTable)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char **argv)
{
    std::vector<char *> rest;
    g_project = TakeProjectArgument(argc, argv, &rest);
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    QTemporaryDir dir;
    if (!EnsureProject(&g_project, dir, QStringLiteral("large.tl3"), LargeProjectOptions(), "large project"))
        return 1;
    RunBenchmarks(rest);
    g_doc.reset();
    g_plainDir.reset();
    return 0;
}
