// The object list's exports over 200,000 codings: the HTML table and the tab
// text (with and without the coded-text column) and the clipboard text, each
// beside a careful direct writer that reads the same rows from the store.

#include "common/bench_support.h"

#include "data/coding_fields.h"
#include "data/object_rows.h"
#include "data/pane_records.h"
#include "data/rtf_plain_text.h"
#include "data/tal_doc.h"
#include "platform/markup_document.h"
#include "platform/progress_text_sink.h"
#include "platform/rich_text_document.h"
#include "ui/object_list_ctrl.h"
#include "ui/object_list_host.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSaveFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <memory>

namespace
{

// Times the list control's HTML export, tab text export and clipboard text against DirectText over
// the same keys, first without and then with the coded text. main opens or generates the project,
// fills g_doc and g_keys and installs the quiet host before it makes a list; requests that reach
// Host are answered by g_doc, while DirectText reads the store itself. Each pass runs twice and
// prints both results, and the file copies and the xmllint check wait until the second run has
// been timed. g_doc is released last, after the lists are gone.
std::unique_ptr<CTalDoc> g_doc;
QList<std::uint32_t> g_keys;
// Both the list and DirectText take their columns from here, so the two do the same work per row;
// the coded text is added behind them.
const QList<int> COLUMNS = {CodingField::CODE, CodingField::TEXT_ID, CodingField::WEIGHT,
                            CodingField::START_CHAR, CodingField::AUTHOR};

class Host : public QWidget, public CPaneRequestReceiver
{
public:
    bool OnPaneRequest(PaneRequest &request) override
    {
        g_doc->AnswerRequest(request);
        return true;
    }
};

// Counts the texts a wait popup would show (each one repaints the popup and
// lets the window system in, which costs more than a row).
class CountingSink : public CProgressTextSink
{
public:
    void SetText(const QString &) override { ++texts; }
    long long texts = 0;
};

// Opens nothing and shows nothing.
class QuietHost : public CObjectListHost
{
public:
    CountingSink wait;
    void ShowMessage(QWidget *, const QString &text) override
    {
        std::fprintf(stderr, "message: %s\n", qPrintable(text));
    }
    // Hands out the one sink the host owns, so its count runs on from wait to wait until main sets
    // it to zero.
    CProgressTextSink *BeginWait(int) override { return &wait; }
    void EndWait() override {}
    bool OpenFile(const QString &) override { return true; }
};

double Seconds(QElapsedTimer &t)
{
    return double(t.nsecsElapsed()) / 1e9;
}

// The careful writer: each row read once, cells formatted, link names from
// the store, written through one buffered stream. The coded text goes through
// a whole document, or with `light` through the light reader first (as the
// list does), the document taking what that reader leaves.
double DirectText(const QString &path, bool withText, bool light = false)
{
    QElapsedTimer t;
    t.start();
    QSaveFile file(path);
    file.open(QIODevice::WriteOnly);
    QString out;
    out.reserve(1 << 20);
    auto flush = [&] {
        // size() counts UTF-16 units, so the byte count is twice that.
        file.write(reinterpret_cast<const char *>(out.utf16()), out.size() * 2);
        out.clear();
    };
    // The byte order mark for little-endian UTF-16 goes straight to the file, ahead of the first
    // flush.
    file.write("\xFF\xFE", 2);
    RowCursor row;
    CRichTextDocument scratch;
    for (std::uint32_t key : std::as_const(g_keys)) {
        // A key whose row cannot be read gives no line at all.
        if (!g_doc->m_store.ReadRow(TOPIC_CODINGS, int(key), row, withText))
            continue;
        for (int i = 0; i < COLUMNS.size(); ++i) {
            FieldCell cell;
            row.GetField(COLUMNS[i], cell);
            if (i)
                out += QLatin1Char('\t');
            // A cell with a parent topic holds the id of a row there, and that row's text is
            // written instead of the number.
            if (cell.m_parentTopic)
                out += g_doc->m_store.GetRowText(cell.m_parentTopic, cell.GetInt(), true);
            else {
                QString text;
                cell.FormatValue(&text);
                out += text;
            }
        }
        if (withText) {
            const QByteArray rtf = GetRowBlob(row, CodingField::RTF);
            out += QLatin1Char('\t');
            QString plain;
            // An empty blob counts as done and adds nothing; only when the light reader returns
            // false is the document needed, and whatever it left in plain is then dropped.
            if (light && (rtf.isEmpty() || RtfPlainTextLight(rtf, plain))) {
                out += plain;
            } else {
                const QString none;
                // The document is reused from row to row, so it is emptied first; otherwise a row
                // without RTF would repeat the text of an earlier one.
                scratch.SetText(&none);
                if (!rtf.isEmpty())
                    scratch.StreamIn(&rtf, false);
                out += scratch.GetText();
            }
        }
        out += QLatin1String("\r\n");
        if (out.size() > (1 << 20))
            flush();
    }
    flush();
    file.commit();
    return Seconds(t);
}

} // namespace

int main(int argc, char **argv)
{
    // Must be set before QApplication is made, which picks its platform then; a value from the
    // environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::vector<char *> rest;
    QString project = TakeProjectArgument(argc, argv, &rest);
    // --keep=DIR copies the written files there, to compare two builds' output.
    QString keep;
    for (auto it = rest.begin(); it != rest.end(); ++it) {
        if (std::strncmp(*it, "--keep=", 7) == 0) {
            keep = QString::fromLocal8Bit(*it + 7);
            // Taken out so that the benchmark library does not meet an option it does not know;
            // the loop ends here because erase makes the iterator invalid.
            rest.erase(it);
            break;
        }
    }
    QTemporaryDir dir;
    ProjectGeneratorOptions options;
    options.texts = 1000;
    options.codes = 300;
    options.codings = 200000;
    options.memos = 0;
    options.textBytes = 4000;
    options.seed = 11;
    if (!EnsureProject(&project, dir, QStringLiteral("large.tl3"), options, "large"))
        return 1;
    g_doc = OpenLoadedDocument(project);
    if (!g_doc)
        return 1;
    CIdArray ids;
    g_doc->m_store.ListKeys(TOPIC_CODINGS, ids);
    for (int id : std::as_const(ids))
        g_keys.append(std::uint32_t(id));
    std::printf("%lld codings\n", (long long)g_keys.size());

    QuietHost quiet;
    SetObjectListHost(&quiet);
    Host host;
    for (bool withText : {false, true}) {
        QList<int> columns = COLUMNS;
        if (withText)
            columns.append(CodingField::PREVIEW);
        auto *list = new CObjectListCtrl(&host);
        list->SetContent(TOPIC_CODINGS, 0, 0, columns, g_keys);
        list->LoadColumnState(false);
        list->InitColumns(false, false, false, 0, 0xE1FFE1, false);
        list->StopFiller();
        const char *label = withText ? "with coded text" : "without coded text";

        for (int run = 0; run < 2; ++run) { // best of two, warm
            const QString html = dir.filePath(QStringLiteral("codings.htm"));
            QElapsedTimer t;
            // The count covers the HTML export alone: zeroed before it and printed right after.
            quiet.wait.texts = 0;
            t.start();
            list->ExportHtml(html, QStringLiteral("Codings"));
            const double htmlSeconds = Seconds(t);
            std::printf("  HTML progress texts: %lld\n", quiet.wait.texts);
            t.start();
            list->ExportText(dir.filePath(QStringLiteral("codings.txt")), true);
            const double textSeconds = Seconds(t);
            t.start();
            const QString clip = list->GetListText();
            const double clipSeconds = Seconds(t);
            const double direct = DirectText(dir.filePath(QStringLiteral("direct.txt")), withText);
            const double directLight =
                withText ? DirectText(dir.filePath(QStringLiteral("light.txt")), true, true) : 0;
            std::printf("%s, run %d: HTML %.2f s (%.1f MB), tab text %.2f s, clipboard text "
                        "%.2f s (%lld chars); direct tab writer %.2f s",
                        label, run + 1, htmlSeconds, QFile(html).size() / 1e6, textSeconds,
                        clipSeconds, (long long)clip.size(), direct);
            if (withText) {
                QFile full(dir.filePath(QStringLiteral("direct.txt")));
                QFile lightFile(dir.filePath(QStringLiteral("light.txt")));
                // Both ways of reading the RTF must give the same file; one that cannot be opened
                // is reported as a difference too.
                const bool same = full.open(QIODevice::ReadOnly) &&
                                  lightFile.open(QIODevice::ReadOnly) &&
                                  full.readAll() == lightFile.readAll();
                std::printf(", with the light reader %.2f s (%s)", directLight,
                            same ? "same bytes" : "BYTES DIFFER");
            }
            std::printf("\n");
            if (run == 1 && !keep.isEmpty()) {
                const QString tag = withText ? QStringLiteral("with") : QStringLiteral("without");
                for (const char *name : {"codings.htm", "codings.txt", "direct.txt"}) {
                    const QString to = keep + QLatin1Char('/') + tag + QLatin1Char('-') +
                                       QLatin1String(name);
                    // QFile::copy does not overwrite, so the copy from an earlier run goes first;
                    // the tag keeps the two passes apart, as in with-codings.htm and
                    // without-codings.htm.
                    QFile::remove(to);
                    QFile::copy(dir.filePath(QLatin1String(name)), to);
                }
                QFile clipFile(keep + QLatin1Char('/') + tag + QStringLiteral("-clip.txt"));
                if (clipFile.open(QIODevice::WriteOnly))
                    clipFile.write(clip.toUtf8());
            }
            if (run == 1) {
                // execute returns a negative number when xmllint cannot be started, so FAILED may
                // also mean that the tool is not installed.
                const int lint = QProcess::execute(QStringLiteral("xmllint"),
                                                   {QStringLiteral("--noout"),
                                                    QStringLiteral("--huge"), html});
                std::printf("xmllint --noout: %s\n", lint == 0 ? "well formed" : "FAILED");
            }
        }
        delete list;
    }
    // quiet is a local of main, so the pointer to it is withdrawn before it goes away.
    SetObjectListHost(nullptr);
    RunBenchmarks(rest);
    // The document closes its file while the program's statics still live.
    g_doc.reset();
    return 0;
}
