// Restore of an older archive: 2,000 texts of about 20 KB, 500 codes and
// 200,000 codings, unpacked into a private folder and converted into a new
// project. The extraction is set beside a plain copy of the archive file.
// With "--write-sample=FILE" it only writes the small sample archive of the
// tests (Cyrillic second text) and ends.

#include "common/bench_support.h"

#include "data/project_files.h"
#include "data/project_settings.h"
#include "data/tal_doc.h"
#include "data/topic_store.h"
#include "platform/rich_text_document.h"
#include "support/legacy_archive_writer.h"

#include <QApplication>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>

using namespace legacy_writer;

namespace
{

QByteArray LargeArchive()
{
    // The fixed seed gives the same archive on every run. Draws share one sequence, so adding or
    // moving one changes everything generated after it.
    QRandomGenerator random(34);
    ArchiveWriter w;
    constexpr int texts = 2000;
    constexpr int codes = 500;
    constexpr int codingsPerCode = 400;
    // The number of lines of each text, kept from the first loop so that the codings below can
    // stay within their text.
    QList<int> lineCounts;
    for (int t = 1; t <= texts; ++t) {
        QByteArray body;
        QList<qint32> breaks;
        while (body.size() < 20000) {
            const int words = 8 + int(random.bounded(6));
            for (int i = 0; i < words; ++i)
                body += "word" + QByteArray::number(random.bounded(1000)) + ' ';
            // Each entry is the body's size after a line, negated for about one line in four. The
            // body is never empty here, so the sign always shows.
            breaks << (random.bounded(4) == 0 ? -qint32(body.size()) : qint32(body.size()));
        }
        lineCounts << int(breaks.size());
        // The members of one text share the number t, which is also the number its group entry
        // refers to.
        w.Add(1, t, body);
        w.Add(2, t, BreakTable(breaks));
        w.Add(3, t, VariableRecord("age", 1, "", t) + VariableRecord("place", 2, "Town", 0));
    }
    w.Add(4, 0, VariableRecord("age", 1, "", 0) + VariableRecord("place", 2, "", 0));
    QList<Group> groups;
    for (int g = 0; g < 20; ++g) {
        Group group{"Group " + QByteArray::number(g), 0, {}};
        for (int t = 1; t <= texts / 20; ++t) {
            // Group 3 with t = 5 gives 3 * 100 + 5 = 305. Over the 20 groups each number from 1 to
            // 2000 occurs once.
            const int number = g * (texts / 20) + t;
            group.texts.append({"Text " + QByteArray::number(number), number});
        }
        groups << group;
    }
    QList<Code> top;
    QByteArray numbers;
    // Code 0 becomes a top code, so top.last() has an entry when the first subcode arrives; Code
    // 53 goes under Code 50.
    for (int c = 0; c < codes; ++c) {
        Code code{"Code " + QByteArray::number(c), 0, {}, {}};
        for (int k = 0; k < codingsPerCode; ++k) {
            const int text = 1 + int(random.bounded(texts));
            // Texts and lines count from 1, the list from 0, hence text - 1. Every text has at
            // least one line, so the bound is above zero.
            const int line = 1 + int(random.bounded(lineCounts.at(text - 1)));
            code.codings.append({line, 0, qMin(line + 2, lineCounts.at(text - 1)), 10, 0, text});
        }
        // Ten top codes of 49 subcodes each, depth first as the index lists them.
        if (c % 50 == 0)
            top << code;
        else
            top.last().subcodes << code;
    }
    for (int c = 0; c < codes; ++c)
        numbers += U16(c + 1);
    w.Add(8, 0, numbers);
    for (int m = 1; m <= 200; ++m)
        w.Add(6, m, MemoMember(m % 2 ? m : 0, 3, "Memo", "me", 1, 2, 2003, {"Code 0"}, "A memo text"));
    // The index needs the finished groups and code tree, so it is added after both are built.
    w.Add(0, 0, IndexMember("Large", groups, top));
    return w.Bytes();
}

} // namespace

// Writes the archive, times a plain copy of it, creates and opens an empty project, then times
// unpacking and conversion separately. Any failure in preparing the project or in those two steps
// ends the program with 1.
int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg(argv[i]);
        // The 15 cut off below is the length of "--write-sample=". The exit code is 0 only if the
        // file opened and bytes were written.
        if (arg.startsWith("--write-sample=")) {
            QFile file(QString::fromLocal8Bit(arg.mid(15)));
            return file.open(QIODevice::WriteOnly) && file.write(SampleArchive(true)) > 0 ? 0 : 1;
        }
    }
    QTemporaryDir dir;
    const QString archive = dir.filePath(QStringLiteral("large.tla"));
    {
        // The block closes the file, so that its buffered bytes are on disk before the copy reads
        // it.
        QFile file(archive);
        if (!file.open(QIODevice::WriteOnly) || file.write(LargeArchive()) < 0)
            return 1;
    }
    // Baseline: copying the archive's bytes into the folder.
    double copySeconds = 0;
    {
        const auto start = std::chrono::steady_clock::now();
        QFile::copy(archive, dir.filePath(QStringLiteral("copy.tla")));
        copySeconds = SecondsSince(start);
    }
    const QString project = dir.filePath(QStringLiteral("restored.tl3"));
    QString error;
    if (!ProjectFiles::CreateEmptyProject(project, QString(), error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    auto doc = OpenLoadedDocument(project);
    if (!doc)
        return 1;
    // The unpacked members get a folder of their own, which must outlive the conversion because
    // its destructor deletes them. Unpacking and conversion take the same prefix, slash included.
    QTemporaryDir members;
    const QString prefix = members.path() + QLatin1Char('/');
    const auto unpackStart = std::chrono::steady_clock::now();
    if (!doc->UnpackLegacyArchive(archive, prefix)) {
        std::fprintf(stderr, "unpack failed\n");
        return 1;
    }
    const double unpackSeconds = SecondsSince(unpackStart);
    g_charSet = 0;
    // Constructed before the clock starts, so that it does not count as conversion time.
    CRichTextDocument scratch;
    const auto convertStart = std::chrono::steady_clock::now();
    if (!doc->ConvertOldProject(prefix, &scratch)) {
        std::fprintf(stderr, "conversion failed\n");
        return 1;
    }
    const double convertSeconds = SecondsSince(convertStart);
    // The counts come from the converted project, so they can be held against the 2,000 texts, 500
    // codes and 200,000 codings put in.
    std::printf("archive %.1f MB: copy %.2f s, unpack and check %.2f s; conversion %.2f s; "
                "%d texts, %d codes, %d codings; RSS %ld MB\n",
                double(QFile(archive).size()) / 1e6, copySeconds, unpackSeconds, convertSeconds,
                doc->m_store.GetRowCount(TOPIC_TEXTS), doc->m_store.GetRowCount(TOPIC_CODEWORDS),
                doc->m_store.GetRowCount(TOPIC_CODINGS), ResidentKiB() / 1024);
    return 0;
}
