// Imports on generated input: 1,000 RTF files of about 20 KB into one group
// (beside reading and writing the same bytes with the RTF reader and writer
// alone), a marked-up document of 200 texts with 20 code blocks each, a
// table of 5,000 rows, the variables of 10,000 texts, 10,000 variables of
// 100 texts and 50 text variables with digits in their values for 2,000
// texts.

#include "common/bench_support.h"

#include "data/data_engine.h"
#include "data/object_fields.h"
#include "data/row_cursor.h"
#include "data/tal_doc.h"
#include "data/tal_doc_imports.h"
#include "platform/rich_text_document.h"
#include "platform/rtf_reader.h"
#include "platform/rtf_writer.h"
#include "platform/sql_transaction.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTextDocument>

#include <benchmark/benchmark.h>

namespace
{

// The folder is made on the first call and shared by every benchmark of the process. As a
// function-local static it lives until after main has returned, when its destructor deletes the
// files. The benchmarks therefore keep apart by file name.
QTemporaryDir &Dir()
{
    static QTemporaryDir dir;
    return dir;
}

// About 20 KB of RTF with some formatting, different per file.
QByteArray MakeRtf(int n)
{
    QByteArray rtf = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}{\\colortbl;\\red200\\green0\\blue0;}\\f0\\fs20 ";
    int paragraph = 0;
    // The size is tested before a paragraph goes in, so the text passes 20,000 bytes by less than
    // one paragraph.
    while (rtf.size() < 20000) {
        rtf += "Interview " + QByteArray::number(n) + ", answer " + QByteArray::number(++paragraph) +
               ": the respondent said that {\\b the work} was {\\i often} hard and that "
               "{\\cf1 colleagues} helped when deadlines came near.\\par ";
    }
    // Closes the group opened by "{\rtf1" above; every other brace is already balanced within its
    // own paragraph or table.
    return rtf + "}";
}

// Writes the files on the first call and hands out the same list afterwards, so the import and its
// baseline work on identical bytes. Callers fetch the list before their timed loop, which keeps
// the generation out of the figures.
const QStringList &RtfFiles()
{
    static QStringList paths;
    if (paths.isEmpty()) {
        for (int i = 0; i < 1000; ++i) {
            const QString path = Dir().filePath(QStringLiteral("doc%1.rtf").arg(i));
            QFile file(path);
            if (file.open(QIODevice::WriteOnly))
                file.write(MakeRtf(i));
            paths << path;
        }
    }
    return paths;
}

// Makes an empty project under the name, with a text group for the callers to fill. The result is
// null if the project cannot be opened, so each caller tests it before use.
std::unique_ptr<CTalDoc> FreshProject(const QString &name)
{
    const QString path = Dir().filePath(name);
    // Names come back: the run counter starts at 0 for each argument of a benchmark, so "rtf0.tl3"
    // is asked for twice. Without the removal the second import would meet the texts of the first.
    QFile::remove(path);
    {
        // The inner block destroys this engine before the same file is opened again as a document.
        CDataEngine engine;
        engine.OpenDatabase(path);
    }
    auto doc = OpenLoadedDocument(path);
    if (doc)
        doc->NewTextGroup();
    return doc;
}

// Returns the first group key the store lists, or 0 if it has no group.
int FirstGroup(CTalDoc &doc)
{
    CIdArray groups;
    doc.GetStore().ListKeys(TOPIC_TEXTGROUPS, groups);
    return groups.isEmpty() ? 0 : groups.first();
}

void BM_RtfFilesImport(benchmark::State &state)
{
    const QStringList &files = RtfFiles();
    const bool keepObjects = state.range(0) != 0;
    int run = 0;
    for (auto _ : state) {
        // Making the project stays out of the time. The document is declared inside the loop, so
        // its destruction at the end of a pass does fall into the measured time.
        state.PauseTiming();
        auto doc = FreshProject(QStringLiteral("rtf%1.tl3").arg(run++));
        state.ResumeTiming();
        ImportOutcome outcome;
        // The null test comes first because FirstGroup dereferences the document. Comparing the
        // count turns an import that drops files into an error instead of a flattering figure.
        if (!doc || !doc->ImportRichTextFiles(FirstGroup(*doc), files, keepObjects, &outcome) ||
            outcome.textsMade != files.size()) {
            state.SkipWithError("import failed");
            // SkipWithError does not leave a range-based loop by itself, hence the explicit
            // return.
            return;
        }
    }
}
BENCHMARK(BM_RtfFilesImport)->Arg(0)->Arg(1)->ArgName("keepObjects")->Unit(benchmark::kMillisecond)->Iterations(3);

// The baseline: the same files read, parsed by the reader and written by the
// writer, without any project.
void BM_RtfFilesReadAndWriteOnly(benchmark::State &state)
{
    const QStringList &files = RtfFiles();
    for (auto _ : state) {
        // The written sizes are summed and handed to DoNotOptimize so that the compiler cannot
        // drop the work as unused.
        qint64 total = 0;
        for (const QString &path : files) {
            QFile file(path);
            file.open(QIODevice::ReadOnly);
            const QByteArray rtf = file.readAll();
            // A new document for each file, so that no text or formatting carries over from the
            // one before.
            QTextDocument document;
            CRtfReader::ReadDocument(rtf, &document);
            total += CRtfWriter::Write(&document).size();
        }
        benchmark::DoNotOptimize(total);
    }
}
BENCHMARK(BM_RtfFilesReadAndWriteOnly)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_MarkedUpImport(benchmark::State &state)
{
    QString plain;
    for (int t = 0; t < 200; ++t) {
        plain += QStringLiteral("#TEXT Interview %1\r").arg(t);
        for (int c = 0; c < 20; ++c) {
            plain += QStringLiteral("Lead-in sentence of part %1 that stays uncoded.\r").arg(c);
            // The C++ escape leaves one backslash in the text: c = 7 gives "#CODE Topic 2\Aspect
            // 7". Each text repeats the same 20 code lines, spread over five topics.
            plain += QStringLiteral("#CODE Topic %1\\Aspect %2\r").arg(c % 5).arg(c);
            plain += QStringLiteral("The coded answer number %1 of interview %2 runs over a line.\r#ENDCODE\r")
                         .arg(c)
                         .arg(t);
        }
        plain += QStringLiteral("#ENDTEXT\r");
    }
    int run = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto doc = FreshProject(QStringLiteral("marked%1.tl3").arg(run++));
        // The import receives a pointer to this document, so each pass builds a new one rather
        // than reusing one that an earlier import has worked on.
        CRichTextDocument rich;
        rich.SetText(&plain);
        state.ResumeTiming();
        ImportOutcome outcome;
        // 200 texts with 20 coded passages each must give 4,000 codings.
        if (!doc || !doc->ImportStructuredText(FirstGroup(*doc), false, &rich, &outcome) ||
            outcome.codingsMade != 4000) {
            state.SkipWithError("import failed");
            return;
        }
    }
}
BENCHMARK(BM_MarkedUpImport)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_TableImport5000(benchmark::State &state)
{
    QString table = QStringLiteral("Textgroup\tTextname\tQ1\tQ2\tQ3\\Why\tQ4\r\n");
    // Row 12 reads "Group 2", "Person 12", "Yes, mostly.", "About 12 hours a week", the reason,
    // and an empty cell for Q4. Both %2 marks are filled by the one argument r, and r % 10 spreads
    // the rows over ten groups.
    for (int r = 0; r < 5000; ++r)
        table += QStringLiteral("Group %1\tPerson %2\tYes, mostly.\tAbout %2 hours a week\t"
                                "Because the team asked for it\t\r\n")
                     .arg(r % 10)
                     .arg(r);
    int run = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto doc = FreshProject(QStringLiteral("table%1.tl3").arg(run++));
        state.ResumeTiming();
        ImportOutcome outcome;
        if (!doc || !doc->ImportTableAsDocuments(table, false, &outcome) || outcome.textsMade != 5000) {
            state.SkipWithError("import failed");
            return;
        }
    }
}
BENCHMARK(BM_TableImport5000)->Unit(benchmark::kMillisecond)->Iterations(3);

// Here the project is made once and all passes import the same file into it. Only the first pass
// meets texts without these values; the later ones find those of the pass before.
void BM_VariablesImport10000(benchmark::State &state)
{
    auto doc = FreshProject(QStringLiteral("variables.tl3"));
    if (!doc) {
        state.SkipWithError("no project");
        return;
    }
    const int group = FirstGroup(*doc);
    {
        // All rows are written between BeginBulk and Commit, and the block ends the transaction
        // object before the group row is read below.
        auto transaction = doc->GetEngine()->BeginBulk();
        for (int i = 0; i < 10000; ++i) {
            RowCursor row;
            doc->GetStore().NewRow(TOPIC_TEXTS, row, 0);
            row.SetInt(TEXT_FIELD_GROUP, group);
            row.SetText(TEXT_FIELD_NAME, QStringLiteral("Person %1").arg(i));
            row.WriteRow(false, false);
        }
        transaction->Commit();
    }
    RowCursor groupRow;
    doc->GetStore().ReadRow(TOPIC_TEXTGROUPS, group, groupRow, false);
    // The group got its name from NewTextGroup, so it is read back: the first column of the table
    // has to name the group that holds the texts.
    const QString groupName = groupRow.GetText(GROUP_FIELD_NAME);
    QByteArray table = "Textgroup\tTextname\tAge\tScore\tCity\tMember\r\n";
    // For i = 123 the row holds Person 123, age 43 (20 + 23), score 23.5, City 3 and member 1. In
    // "%4.5" only %4 is a place mark; ".5" is literal text.
    for (int i = 0; i < 10000; ++i)
        table += QStringLiteral("%1\tPerson %2\t%3\t%4.5\tCity %5\t%6\r\n")
                     .arg(groupName)
                     .arg(i)
                     .arg(20 + i % 50)
                     .arg(i % 100)
                     .arg(i % 30)
                     .arg(i % 2)
                     .toUtf8();
    const QString path = Dir().filePath(QStringLiteral("variables.txt"));
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(table);
    // The import opens the table by its path, so the buffered bytes must be in the file by then.
    file.close();
    for (auto _ : state) {
        ImportOutcome outcome;
        if (!doc->ImportVariables(path, false, &outcome) || outcome.textsUpdated != 10000) {
            state.SkipWithError("import failed");
            return;
        }
    }
}
BENCHMARK(BM_VariablesImport10000)->Unit(benchmark::kMillisecond)->Iterations(3);

// Writes the table, then imports it into a fresh project of `rows` texts
// "Person 0" ... in a group "G" in each run (the project is made untimed).
void ImportIntoFreshProjects(benchmark::State &state, const QByteArray &table, int rows,
                             const QString &name)
{
    const QString path = Dir().filePath(name + QStringLiteral(".txt"));
    QFile file(path);
    // The flush forces buffered bytes out here, so a short or failed write ends the benchmark
    // before anything is timed.
    if (!file.open(QIODevice::WriteOnly) || file.write(table) != table.size() || !file.flush()) {
        state.SkipWithError("no table file");
        return;
    }
    file.close();
    int run = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto doc = FreshProject(name + QString::number(run++) + QStringLiteral(".tl3"));
        bool ok = doc != nullptr;
        if (ok) {
            const int group = FirstGroup(*doc);
            RowCursor groupRow;
            ok = doc->GetStore().ReadRow(TOPIC_TEXTGROUPS, group, groupRow, false);
            // The generated tables carry "G" in their first column, so the group must bear that
            // name before the import looks for its texts.
            groupRow.SetText(GROUP_FIELD_NAME, QStringLiteral("G"));
            ok = ok && groupRow.WriteRow(false, false);
            auto transaction = doc->GetEngine()->BeginBulk();
            // The loop stops at the first text that cannot be made, for which NewText gives 0, and
            // the commit below is then left out.
            for (int r = 0; ok && r < rows; ++r)
                ok = doc->NewText(group, QStringLiteral("Person %1").arg(r)) != 0;
            ok = ok && transaction->Commit();
        }
        if (!ok) {
            state.SkipWithError("no project");
            return;
        }
        state.ResumeTiming();
        ImportOutcome outcome;
        // Each row names one of the texts made above, so the number updated must equal the number
        // of rows.
        if (!doc->ImportVariables(path, false, &outcome) || outcome.textsUpdated != rows) {
            state.SkipWithError("import failed");
            return;
        }
    }
}

// A wide table: 10,000 new variables (decimals, whole numbers, 0/1 and words
// in turn) for 100 texts; each run into a fresh project.
void BM_VariablesImportWide(benchmark::State &state)
{
    constexpr int COLUMNS = 10000;
    constexpr int ROWS = 100;
    QByteArray table = "Textgroup\tTextname";
    for (int c = 0; c < COLUMNS; ++c)
        table += "\tV" + QByteArray::number(c);
    table += "\r\n";
    for (int r = 0; r < ROWS; ++r) {
        table += "G\tPerson " + QByteArray::number(r);
        for (int c = 0; c < COLUMNS; ++c) {
            // The value lies between 0 and 999, and c % 4 fixes its form, so a column keeps one
            // kind in all rows. Row 2 gives 90 in column 4, written "9.0"; 97 in column 5; 104 in
            // column 6, written "0"; and 111 in column 7, written "w111".
            const int v = (r * 31 + c * 7) % 1000;
            switch (c % 4) {
            // Whole-number arithmetic yields exactly one decimal and a point in any locale: 7
            // becomes "0.7".
            case 0: table += '\t' + QByteArray::number(v / 10) + '.' + QByteArray::number(v % 10); break;
            case 1: table += '\t' + QByteArray::number(v); break;
            case 2: table += '\t' + QByteArray::number(v % 2); break;
            default: table += "\tw" + QByteArray::number(v); break;
            }
        }
        table += "\r\n";
    }
    ImportIntoFreshProjects(state, table, ROWS, QStringLiteral("wide"));
}
BENCHMARK(BM_VariablesImportWide)->Unit(benchmark::kMillisecond)->Iterations(1);

// Text columns whose values hold digits ("City 12"): 50 new variables for
// 2,000 texts, each cell of them classified before anything is written.
// The baseline is the same table with letters for the digits ("City bc"),
// which no reader of numbers or dates ever took for one.
void BM_VariablesImportTextColumns(benchmark::State &state)
{
    constexpr int COLUMNS = 50;
    constexpr int ROWS = 2000;
    const bool digits = state.range(0) != 0;
    QByteArray table = "Textgroup\tTextname";
    for (int c = 0; c < COLUMNS; ++c)
        table += "\tPlace" + QByteArray::number(c);
    table += "\r\n";
    for (int r = 0; r < ROWS; ++r) {
        table += "G\tPerson " + QByteArray::number(r);
        for (int c = 0; c < COLUMNS; ++c) {
            QByteArray number = QByteArray::number((r * 31 + c * 7) % 1000);
            if (!digits) {
                // Each digit becomes one letter, 0 to a up to 9 to j, so 52 turns into "fc". The
                // lengths stay equal, and both tables have the same number of bytes.
                for (char &ch : number)
                    ch = char('a' + (ch - '0'));
            }
            table += "\tCity " + number;
        }
        table += "\r\n";
    }
    // Separate names keep the table files and projects of the two arguments apart.
    ImportIntoFreshProjects(state, table, ROWS,
                            digits ? QStringLiteral("digits") : QStringLiteral("letters"));
}
BENCHMARK(BM_VariablesImportTextColumns)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("digits")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    // Must be set before the QApplication is constructed, which picks the platform plugin; the
    // benchmarks then run without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
