// The document browser on generated projects: opening the text with the most
// codings (against reading its RTF into a QTextDocument, which every opening
// needs anyway), a keystroke in edit mode with its tracking and relayout,
// scrolling, and writing back a text whose codings all moved.
//   bench_browser [--project=FILE.tl3] [benchmark options]
// Without --project the large benchmark project is generated; a second
// project with texts of about 1 MB and 2,000 codings each and a third with
// two texts of about 4 MB are always generated.

#include "common/bench_support.h"

#include "data/coding_fields.h"
#include "data/data_engine.h"
#include "data/object_fields.h"
#include "data/object_rows.h"
#include "data/row_cursor.h"
#include "data/tal_doc.h"
#include "mainframe/kept_words.h"
#include "panes/browser_edit_ctrl.h"
#include "panes/document_browser_wnd.h"
#include "platform/rtf_reader.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>

namespace
{
// Answers the browser's requests from the document, as the main frame does.
class Host : public QWidget, public CPaneRequestReceiver
{
public:
    explicit Host(CTalDoc *doc) : m_doc(doc) {}
    bool OnPaneRequest(PaneRequest &request) override
    {
        m_doc->AnswerRequest(request);
        return true;
    }

private:
    CTalDoc *m_doc;
};

struct Fixture
{
    std::unique_ptr<CTalDoc> doc;
    std::unique_ptr<Host> host;
    CDocumentBrowserWnd *browser = nullptr;
    int textId = 0;
    int codings = 0;
    QByteArray rtf;
};

std::map<std::string, Fixture> g_fixtures;
QString g_large;
QString g_twoThousand;
QString g_bigText;

Fixture &Open(const QString &path, const std::string &key)
{
    Fixture &f = g_fixtures[key];
    if (f.doc)
        return f;
    f.doc = OpenLoadedDocument(path);
    if (!f.doc)
        return f;
    // The text with the most codings.
    std::map<int, int> counts;
    CIdArray ids;
    f.doc->m_store.ListKeys(TOPIC_CODINGS, ids);
    for (int id : std::as_const(ids)) {
        RowCursor row;
        if (f.doc->m_store.ReadRow(TOPIC_CODINGS, id, row, false))
            ++counts[row.GetInt(CodingField::TEXT_ID)];
    }
    for (const auto &[text, n] : counts)
        if (n > f.codings) {
            f.codings = n;
            f.textId = text;
        }
    RowCursor text;
    f.doc->m_store.ReadRow(TOPIC_TEXTS, f.textId, text, true);
    f.rtf = GetRowBlob(text, TEXT_FIELD_TEXT);
    f.host = std::make_unique<Host>(f.doc.get());
    f.host->resize(900, 700);
    f.browser = new CDocumentBrowserWnd(f.host.get());
    f.browser->setGeometry(0, 0, 900, 700);
    f.doc->m_panes.Register(f.browser);
    f.host->show();
    QApplication::processEvents();
    return f;
}

Fixture *Get(benchmark::State &state)
{
    const bool large = state.range(0) == 0;
    Fixture &f = Open(large ? g_large : g_twoThousand, large ? "large" : "2000");
    if (!f.browser) {
        state.SkipWithError("project not opened");
        return nullptr;
    }
    state.counters["codings"] = f.codings;
    return &f;
}

// Baseline: the RTF of the same text read into a fresh document.
void BM_ReadTextRtf(benchmark::State &state)
{
    Fixture *f = Get(state);
    if (!f)
        return;
    for (auto _ : state) {
        QTextDocument doc;
        CRtfReader::ReadDocument(f->rtf, &doc);
        benchmark::DoNotOptimize(doc.characterCount());
    }
}

// Opening the text in the browser: text, marks, layout, first paint.
void BM_OpenText(benchmark::State &state)
{
    Fixture *f = Get(state);
    if (!f)
        return;
    for (auto _ : state) {
        f->doc->m_nOpenTextId = 0;
        f->browser->OpenObject(TOPIC_TEXTS, 0); // nothing; keeps the call warm
        f->browser->ClearText();
        f->doc->OpenText(f->textId);
        f->browser->repaint();
        state.PauseTiming();
        f->doc->m_nOpenTextId = 0;
        state.ResumeTiming();
    }
}

void EnsureOpen(Fixture *f)
{
    if (f->browser->GetOpenTextId() != f->textId) {
        f->doc->m_nOpenTextId = 0;
        f->doc->OpenText(f->textId);
        QApplication::processEvents();
    }
}

// Opening a text of about 4 MB with 200 codings in a browser of the given
// width: the wide one of a large window, and the narrow ones of a window
// without stored settings, whose text column is a few words wide. Both lay
// out only what shows; the counter tells how many of the text's paragraphs
// were laid out when the opening returned.
void BM_OpenBigText(benchmark::State &state)
{
    Fixture &f = Open(g_bigText, "big");
    if (!f.browser) {
        state.SkipWithError("project not opened");
        return;
    }
    state.counters["codings"] = f.codings;
    f.browser->setGeometry(0, 0, int(state.range(0)), 700);
    QApplication::processEvents();
    const QTextDocument *text = f.browser->Editor()->document();
    for (auto _ : state) {
        f.doc->m_nOpenTextId = 0;
        f.browser->ClearText();
        f.doc->OpenText(f.textId);
        f.browser->repaint();
        state.PauseTiming();
        int laidOut = 0;
        for (QTextBlock block = text->begin(); block.isValid(); block = block.next())
            laidOut += block.layout()->lineCount() > 0 ? 1 : 0;
        state.counters["laid_out"] = double(laidOut) / text->blockCount();
        f.doc->m_nOpenTextId = 0;
        state.ResumeTiming();
    }
}

// A key pressed in the editor, as the keyboard sends it.
void PressKey(QWidget *editor, int key, const QString &text)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(editor, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(editor, &release);
}

// One character typed in the middle of the text, with its tracking, the
// relayout that follows and the repaint. Every 20th key is Enter and every
// 10th after a caret move, so that the editor's undo steps come and go as
// they do while someone types.
void BM_Keystroke(benchmark::State &state)
{
    Fixture *f = Get(state);
    if (!f)
        return;
    EnsureOpen(f);
    f->browser->SetEditMode(true);
    CBrowserEditCtrl *editor = f->browser->Editor();
    const int middle = editor->TextLength() / 2;
    state.counters["chars"] = editor->TextLength();
    editor->SetSel(middle, middle);
    int n = 0;
    for (auto _ : state) {
        if (++n % 10 == 0)
            editor->SetSel(middle + n % 7, middle + n % 7);
        if (n % 20 == 0)
            PressKey(editor, Qt::Key_Return, QStringLiteral("\r"));
        else
            PressKey(editor, Qt::Key_X, QStringLiteral("x"));
        QApplication::processEvents();
        f->browser->repaint();
    }
    f->browser->SetEditMode(false);
}

// Baseline of the keystroke: the same keys in a bare rich edit of the
// editor's size holding the same text, which lays out and paints the text
// but has no marks to follow and no side columns.
void BM_KeystrokeBareEditor(benchmark::State &state)
{
    Fixture *f = Get(state);
    if (!f)
        return;
    CRichEdit50Ctrl bare;
    bare.resize(f->browser->Editor()->size());
    bare.StreamInRtf(&f->rtf, false);
    bare.show();
    QApplication::processEvents();
    const int middle = (bare.document()->characterCount() - 1) / 2;
    bare.SetSel(middle, middle);
    int n = 0;
    for (auto _ : state) {
        if (++n % 10 == 0)
            bare.SetSel(middle + n % 7, middle + n % 7);
        if (n % 20 == 0)
            PressKey(&bare, Qt::Key_Return, QStringLiteral("\r"));
        else
            PressKey(&bare, Qt::Key_X, QStringLiteral("x"));
        QApplication::processEvents();
        bare.repaint();
    }
}

// One scroll step: stripes, memos and paragraph numbers follow.
void BM_Scroll(benchmark::State &state)
{
    Fixture *f = Get(state);
    if (!f)
        return;
    EnsureOpen(f);
    QScrollBar *bar = f->browser->Editor()->verticalScrollBar();
    int step = 1;
    for (auto _ : state) {
        if (bar->value() >= bar->maximum())
            step = -1;
        else if (bar->value() <= bar->minimum())
            step = 1;
        bar->setValue(bar->value() + step * bar->singleStep() * 3);
        f->browser->repaint();
    }
}

// Baseline of the scroll: the same text scrolled in a bare rich edit of the
// editor's size, which paints the text but has no side columns.
void BM_ScrollBareEditor(benchmark::State &state)
{
    Fixture *f = Get(state);
    if (!f)
        return;
    EnsureOpen(f);
    CRichEdit50Ctrl bare;
    bare.resize(f->browser->Editor()->size());
    bare.StreamInRtf(&f->rtf, false);
    bare.show();
    QApplication::processEvents();
    QScrollBar *bar = bare.verticalScrollBar();
    int step = 1;
    for (auto _ : state) {
        if (bar->value() >= bar->maximum())
            step = -1;
        else if (bar->value() <= bar->minimum())
            step = 1;
        bar->setValue(bar->value() + step * bar->singleStep() * 3);
        bare.repaint();
    }
}

// Writing back a text whose codings all moved: one character typed at the
// start, then the frame's walk over the changed codings.
void BM_WriteBack(benchmark::State &state)
{
    Fixture *f = Get(state);
    if (!f)
        return;
    EnsureOpen(f);
    for (auto _ : state) {
        state.PauseTiming();
        f->browser->SetEditMode(true);
        QTextCursor c(f->browser->Editor()->document());
        c.setPosition(0);
        c.insertText(QStringLiteral("x"));
        QApplication::processEvents();
        state.ResumeTiming();
        f->browser->SetEditMode(false);
        CodingRow coding;
        bool deleted = false;
        int written = 0;
        for (bool reset = true; f->browser->NextChangedCoding(coding, deleted, reset);
             reset = false) {
            if (!deleted)
                f->doc->UpdateCodingFromEdit(coding);
            ++written;
        }
        QApplication::processEvents();
        state.counters["written"] = written;
    }
}

// The words of a text in edit mode put in their file on the disk, as the
// frame does once the typing pauses: the text as rich text, written beside
// the file and put in its place. This is the pause the user may notice.
// 0: the large project's text with the most codings, 1: a text of about
// 1 MB, 2: one of about 4 MB.
void BM_KeepEditedWords(benchmark::State &state)
{
    Fixture *f = state.range(0) == 2 ? &Open(g_bigText, "big") : Get(state);
    if (!f || !f->browser) {
        state.SkipWithError("project not opened");
        return;
    }
    EnsureOpen(f);
    f->browser->SetEditMode(true);
    QTemporaryDir dir;
    CEditedWordsFile file;
    file.Begin({dir.filePath(QStringLiteral("project.tl3")), f->textId, QStringLiteral("Text")},
               {dir.path()});
    QStringList refusals;
    for (auto _ : state) {
        if (!file.Save(f->browser->StreamOutEditedRtf(), refusals)) {
            state.SkipWithError("the file was refused");
            break;
        }
    }
    state.counters["chars"] = f->browser->Editor()->TextLength();
    state.counters["file_bytes"] = double(QFileInfo(file.Path()).size());
    file.Remove();
    f->browser->SetEditMode(false);
}

// What the opening of a project adds to look for words an earlier session
// left in edit mode: the kept-words folders listed for such files, here a
// project folder and a temporary folder of 2,000 other files each, among
// them 20 files of words typed into other projects.
void BM_FindLeftEditedWords(benchmark::State &state)
{
    QTemporaryDir project;
    QTemporaryDir temporary;
    const QString path = project.filePath(QStringLiteral("project.tl3"));
    for (const QTemporaryDir *dir : {&project, &temporary})
        for (int i = 0; i < 2000; ++i) {
            QFile file(dir->filePath(QStringLiteral("file%1.txt").arg(i)));
            (void)file.open(QIODevice::WriteOnly);
        }
    for (int i = 0; i < 20; ++i) {
        CEditedWordsFile other;
        other.Begin(
            {temporary.filePath(QStringLiteral("other%1.tl3").arg(i)), 1, QStringLiteral("Text")},
            {i % 2 ? project.path() : temporary.path()});
        QStringList refusals;
        (void)other.Save("{\\rtf1 words}", refusals);
    }
    const QStringList folders = {project.path(), temporary.path()};
    for (auto _ : state)
        benchmark::DoNotOptimize(
            FindLeftEditedWords(path, folders, [](int, const QString &) { return false; }));
}

} // namespace

BENCHMARK(BM_ReadTextRtf)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_OpenText)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_OpenBigText)->Arg(900)->Arg(160)->Arg(130)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_Keystroke)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_KeystrokeBareEditor)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_Scroll)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_ScrollBareEditor)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_WriteBack)->Arg(1)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindLeftEditedWords)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_KeepEditedWords)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

int main(int argc, char **argv)
{
    std::vector<char *> rest;
    g_large = TakeProjectArgument(argc, argv, &rest);
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    QTemporaryDir dir;
    if (!EnsureProject(&g_large, dir, QStringLiteral("large.tl3"), LargeProjectOptions(),
                       "large project"))
        return 1;
    if (!EnsureProject(&g_twoThousand, dir, QStringLiteral("dense.tl3"), DenseProjectOptions(),
                       "project with 2,000 codings a text"))
        return 1;
    if (!EnsureProject(&g_bigText, dir, QStringLiteral("bigtext.tl3"), BigTextProjectOptions(),
                       "project with texts of 4 MB"))
        return 1;
    RunBenchmarks(rest);
    for (auto &[key, f] : g_fixtures) {
        if (f.browser)
            f.doc->m_panes.Unregister(f.browser);
        delete f.browser;
    }
    g_fixtures.clear();
    return 0;
}
