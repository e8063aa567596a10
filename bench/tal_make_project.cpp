// Writes a synthetic project for benchmarks and manual tests:
//   tal_make_project OUT.tl3 --texts N --codes M --codings K --memos K2 --seed S
//   (optionally --root-texts R --text-sets T --code-sets C --text-colors 1)
#include "common/project_generator.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

namespace
{

// Turns pairs of option and number into the generator's settings, runs the generator once and
// prints a summary. The whole command line is checked first, so a bad argument ends with the usage
// text and exit code 2 before anything is generated. A failed generation ends with exit code 1 and
// its message on stderr. Options not given keep the defaults of the options struct.
void Usage()
{
    std::fprintf(
        stderr,
        "usage: tal_make_project OUT.tl3 [--texts N] [--codes M] [--codings K] [--memos K2] "
        "[--seed S] [--text-bytes B] [--root-texts R] [--text-sets T] [--code-sets C] "
        "[--text-colors 0|1] [--link-pairs P] [--file-links F] [--memo-codes 0|1]\n");
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    ProjectGeneratorOptions options;
    QString out;
    for (int i = 0; i < args.size(); ++i) {
        const QString &arg = args[i];
        // An argument without leading dashes is the output path, wherever it stands among the
        // options; a second one is refused.
        if (!arg.startsWith(QLatin1String("--"))) {
            if (!out.isEmpty()) {
                Usage();
                return 2;
            }
            out = arg;
            continue;
        }
        // First says whether a value follows at all, then toLongLong overwrites it, so "--texts"
        // at the end and "--texts abc" fail alike.
        bool ok = i + 1 < args.size();
        const qlonglong value = ok ? args[i + 1].toLongLong(&ok) : 0;
        // The upper bound keeps the casts to int below from overflowing; the seed is exempt
        // because it is kept in 64 bits.
        if (!ok || value < 0 || (arg != QLatin1String("--seed") && value > 100000000)) {
            Usage();
            return 2;
        }
        // Steps over the value; arg still refers to the option's name.
        ++i;
        if (arg == QLatin1String("--texts"))
            options.texts = int(value);
        else if (arg == QLatin1String("--codes"))
            options.codes = int(value);
        else if (arg == QLatin1String("--codings"))
            options.codings = int(value);
        else if (arg == QLatin1String("--memos"))
            options.memos = int(value);
        else if (arg == QLatin1String("--seed"))
            options.seed = uint64_t(value);
        else if (arg == QLatin1String("--text-bytes"))
            options.textBytes = int(value);
        else if (arg == QLatin1String("--root-texts"))
            options.rootTexts = int(value);
        else if (arg == QLatin1String("--text-sets"))
            options.textSets = int(value);
        else if (arg == QLatin1String("--code-sets"))
            options.codeSets = int(value);
        else if (arg == QLatin1String("--text-colors"))
            options.textColors = value != 0;
        else if (arg == QLatin1String("--link-pairs"))
            options.linkPairs = int(value);
        else if (arg == QLatin1String("--file-links"))
            options.fileLinks = int(value);
        else if (arg == QLatin1String("--memo-codes"))
            options.memoCodes = value != 0;
        else {
            // An unknown option comes this far only with a valid number after it.
            Usage();
            return 2;
        }
    }
    if (out.isEmpty()) {
        Usage();
        return 2;
    }
    QString error;
    ProjectGeneratorStats stats;
    if (!GenerateProject(out, options, &error, &stats)) {
        std::fprintf(stderr, "tal_make_project: %s\n", qPrintable(error));
        return 1;
    }
    // The counts are those asked for; only the sizes and the time come from the generator.
    std::printf(
        "%s: %d texts, %d codes, %d codings, %d memos; %.1f MB of RTF, file %.1f MB, %.2f s\n",
        qPrintable(out), options.texts, options.codes, options.codings, options.memos,
        double(stats.rtfBytes) / 1e6, double(stats.fileBytes) / 1e6, stats.seconds);
    return 0;
}
