// Moves on a large project while lists of one scope are open, through the
// program's own frame with its trees listening: the lists of a group (its
// texts, codings and memos), of a set (its texts and codings) and of a code
// (its codings and memos) stand open while
//   1. a text of the group goes to another group and back,
//   2. a text goes into the set and out of it again,
//   3. a code with subcodes goes under another code and back to the root.
// Each move prints the median and the best of its rounds (until the command
// returns, and until the event loop has done what it left) and the rows the
// lists hold after it.
//   bench_moves [--project=FILE.tl3] [--rounds=R]
// Without --project the project is generated first (2,000 texts, 300 codes,
// 200,000 codings, 2,000 memos with codes, 5 text sets, seed 7); a given
// project is copied first and left as it was.

#include "common/bench_support.h"

#include "data/pane_records.h"
#include "data/row_cursor.h"
#include "data/tal_doc.h"
#include "data/topic_ids.h"
#include "mainframe/main_frame.h"
#include "panes/code_tree_wnd.h"
#include "shell/profile.h"
#include "shell/string_database.h"
#include "tools/overview_table_dlg.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QMenu>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace
{

// A frame that runs with nobody at the screen: the two places where the program would wait for a
// user, popup menus and message boxes, are overridden to return at once, so a timed move is never
// held up by one.
class CBenchFrame : public CMainFrame
{
public:
    CBenchFrame(CTalDoc *doc, CProfile *profile) : CMainFrame(doc, profile)
    {
        m_startupTimer.stop();
    }
    // Null is also what QMenu::exec returns when a menu is dismissed without a choice.
    QAction *ExecPopupMenu(QMenu *, const QPoint &) override { return nullptr; }
    int ShowMessage(const QString &text, const QString &, unsigned style) override
    {
        // Line breaks become " / " so that each message stays on one line among the results.
        std::printf("    message: %s\n", qPrintable(QString(text).replace(QLatin1Char('\n'), QLatin1String(" / "))));
        return DefaultMessageAnswer(style);
    }
};

// Takes the --rounds= arguments out of the list and returns the count. Without one it is 5, and
// with several the last wins. Text that is no number converts to 0 and is raised to 1, so at least
// one round is run.
int Rounds(std::vector<char *> &rest)
{
    const QString prefix = QStringLiteral("--rounds=");
    int rounds = 5;
    for (auto it = rest.begin(); it != rest.end();) {
        const QString arg = QString::fromLocal8Bit(*it);
        if (arg.startsWith(prefix)) {
            rounds = std::max(1, arg.mid(prefix.size()).toInt());
            // erase returns the element after the removed one, so the iterator moves on only in
            // the other branch.
            it = rest.erase(it);
        } else {
            ++it;
        }
    }
    return rounds;
}

// The list comes by value, so sorting leaves the caller's order alone. With an even count the
// upper of the two middle values is taken: 10 runs give index 5, the sixth smallest. An empty list
// gives 0.
double Median(std::vector<double> runs)
{
    std::sort(runs.begin(), runs.end());
    return runs.empty() ? 0 : runs[runs.size() / 2];
}

void QuietPlatform(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (message.contains(QLatin1String("This plugin does not support")))
        return;
    std::fprintf(stderr, "%s%s\n", type == QtWarningMsg ? "warning: " : "", qPrintable(message));
}

} // namespace

int main(int argc, char **argv)
{
    // Must come before QApplication, which loads the platform plugin while it is constructed. A
    // value already in the environment is kept, so the run can also be watched on a real screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler(QuietPlatform);
    QApplication app(argc, argv);
    std::vector<char *> rest;
    QString project = TakeProjectArgument(argc, argv, &rest);
    const int rounds = Rounds(rest);
    QTemporaryDir dir;
    ProjectGeneratorOptions options;
    options.texts = 2000;
    options.codes = 300;
    options.codings = 200000;
    options.memos = 2000;
    options.textSets = 5;
    options.memoCodes = true;
    options.seed = 7;
    if (!EnsureProject(&project, dir, QStringLiteral("moves.tl3"), options, "moves"))
        return 1;
    // QFile::copy does not overwrite an existing file, so this name has to differ from the one
    // used for the generated project.
    const QString copy = dir.filePath(QStringLiteral("work.tl3"));
    if (!QFile::copy(project, copy)) {
        std::fprintf(stderr, "cannot copy %s\n", qPrintable(project));
        return 1;
    }
    project = copy;
    CStringDatabase strings;
    if (!LoadLanguageBundle(strings, false))
        return 1;

    auto doc = std::make_unique<CTalDoc>();
    CProfile profile;
    // The settings live in the temporary directory too, so the run does not touch the user's own.
    profile.SetPath(dir.filePath(QStringLiteral("bench.ini")));
    profile.WriteString(QStringLiteral("MainWindow"), QStringLiteral("WindowPos"),
                        QStringLiteral("0,1,0,0,0,0,0,0,1280,900"));
    // The frame is given pointers to the document and the profile. Both are declared before it and
    // are therefore destroyed after it.
    CBenchFrame frame(doc.get(), &profile);
    frame.show();
    QApplication::processEvents();
    doc->SetFrame(&frame);
    if (auto *codeTree = dynamic_cast<CCodeTreeWnd *>(frame.GetPane(IDC_CODE_TREE_PANE)))
        codeTree->SetTopicStore(&doc->m_store);
    const int panes[] = {IDC_DOCUMENT_TREE_PANE, IDC_CODE_TREE_PANE, IDC_BROWSER_PANE, IDC_SEGMENTS_PANE};
    for (int pane : panes)
        if (auto *observer = dynamic_cast<CPaneObserver *>(frame.GetPane(pane)))
            doc->m_panes.Register(observer);
    CDataEngine *engine = doc->OpenProjectFile(project, QStringLiteral("MAIN"));
    // The engine is tested first, so OnProjectOpened is not called with a null one.
    if (!engine || !doc->OnProjectOpened(engine, false)) {
        std::fprintf(stderr, "cannot open the project\n");
        return 1;
    }
    QApplication::processEvents();
    // Taking the text out of the set goes through DeleteObject in each round, which should not
    // stop to ask.
    doc->m_options.m_bConfirmDelete = false;

    CIdArray groups, sets, codes;
    doc->m_store.ListKeys(TOPIC_TEXTGROUPS, groups);
    doc->m_store.ListKeys(TOPIC_TEXTSETS, sets);
    doc->m_store.ListKeys(TOPIC_CODEWORDS, codes);
    // Checked before first() and last(), which need a filled list. With two or more groups they
    // also name different ones, so the text has somewhere to go.
    if (groups.size() < 2 || sets.isEmpty() || codes.size() < 2) {
        std::fprintf(stderr, "the project needs two groups, a set and two codes\n");
        return 1;
    }
    const int group = groups.first(), other = groups.last(), set = sets.first();
    CIdArray groupTexts;
    doc->m_store.GetKeysByLink(TOPIC_TEXTS, TOPIC_TEXTGROUPS, group, groupTexts);
    // A text not in the set yet.
    int text = 0;
    for (int candidate : std::as_const(groupTexts)) {
        CIdArray entries;
        doc->m_store.GetKeysByLink(TOPIC_TEXTLINKS, TOPIC_TEXTS, candidate, entries);
        // The text must be in no set at all, not just outside the chosen one, because the step
        // back deletes every set entry it has.
        if (entries.isEmpty()) {
            text = candidate;
            break;
        }
    }
    // The top code with the most subcodes moves under another top code.
    int code = 0, target = 0, most = -1;
    for (int candidate : std::as_const(codes)) {
        // Codes with a parent are passed over, since the step back puts the code at the root and
        // would not restore them.
        if (doc->m_store.GetLinkedKey(TOPIC_CODEWORDS, candidate, TOPIC_CODEWORDS) != 0)
            continue;
        CIdArray subcodes;
        doc->m_store.GetKeysByLink(TOPIC_CODEWORDS, TOPIC_CODEWORDS, candidate, subcodes);
        // Starting from -1, even a code without subcodes is taken first. A better one pushes the
        // former best into target: subcode counts 5, 3, 7 pick the first, make the second the
        // target, then pick the third with the first as target. So code and target always differ.
        if (int(subcodes.size()) > most) {
            if (code)
                target = code;
            code = candidate;
            most = int(subcodes.size());
        } else if (!target) {
            target = candidate;
        }
    }
    // 0 means not found.
    if (!text || !code || !target) {
        std::fprintf(stderr, "no text outside the sets or no two top codes\n");
        return 1;
    }
    CIdArray codeCodings;
    doc->m_store.GetKeysByLink(TOPIC_CODINGS, TOPIC_CODEWORDS, code, codeCodings);
    std::printf("project %s: %lld groups, %lld sets, %lld codes; text %d, code %d (%d subcodes, "
                "%lld codings of its own)\n",
                qPrintable(project), (long long)groups.size(), (long long)sets.size(),
                (long long)codes.size(), text, code, most, (long long)codeCodings.size());

    // A list to open: command is run on the object given by kind and id, and type is what its
    // window is looked up by afterwards.
    struct Open {
        int command, kind, id, type;
        const char *name;
    };
    const Open lists[] = {
        {20014, TOPIC_TEXTGROUPS, group, TOPIC_TEXTS, "group's texts"},
        {20010, TOPIC_TEXTGROUPS, group, TOPIC_CODINGS, "group's codings"},
        {20013, TOPIC_TEXTGROUPS, group, TOPIC_MEMOS, "group's memos"},
    };
    const Open setLists[] = {
        {20043, TOPIC_TEXTSETS, set, TOPIC_TEXTS, "set's texts"},
        {20041, TOPIC_TEXTSETS, set, TOPIC_CODINGS, "set's codings"},
    };
    const Open codeLists[] = {
        {20062, TOPIC_CODEWORDS, code, TOPIC_CODINGS, "code's codings"},
        {20063, TOPIC_CODEWORDS, code, TOPIC_MEMOS, "code's memos"},
    };
    auto open = [&](const auto &which) {
        for (const Open &l : which) {
            // The context is set anew before each command, as it names the object the command
            // works on.
            frame.SetCommandContext(l.kind, l.id, QPoint(), IDC_DOCUMENT_TREE_PANE);
            frame.OnContextCommand(l.command);
        }
        QApplication::processEvents();
    };
    auto rows = [&](const auto &which) {
        QString said;
        for (const Open &l : which) {
            COverviewTableDlg *w = frame.OverviewWindow(l.type);
            // -1 shows that no window of this type is open, as against 0 for an open but empty
            // one.
            said += QStringLiteral(" %1 %2;").arg(QLatin1String(l.name)).arg(w ? w->GetRowCount() : -1);
        }
        return said;
    };
    // Each round times two moves, there and back, so 5 rounds give 10 values and the next round
    // starts from the same state.
    auto time = [&](const char *name, const std::function<void()> &there,
                    const std::function<void()> &back, const QString &note) {
        std::vector<double> returned, done;
        for (int round = 0; round < rounds; ++round)
            for (const auto *step : {&there, &back}) {
                // Work left over from the step before is finished first, so that it is not charged
                // to this one.
                QApplication::processEvents();
                QElapsedTimer clock;
                clock.start();
                (*step)();
                returned.push_back(double(clock.nsecsElapsed()) / 1e6);
                // The clock runs on, so the second time includes the first.
                QApplication::processEvents();
                done.push_back(double(clock.nsecsElapsed()) / 1e6);
            }
        std::printf("%-32s median %7.1f ms (returned %7.1f ms), best %7.1f ms over %d moves;%s\n",
                    name, Median(done), Median(returned),
                    *std::min_element(done.begin(), done.end()), int(done.size()),
                    qPrintable(note));
        std::fflush(stdout);
    };
    auto moveText = [&](int to) {
        ObjectInfoRequest request;
        request.topic = TOPIC_TEXTS;
        request.id = text;
        request.bits = OIR_PARENT;
        request.parentTopic = TOPIC_TEXTGROUPS;
        request.parentId = to;
        doc->SetObjectInfo(request);
    };
    // 0 stands for the root, which has a parent topic of its own; any other id is a code.
    auto moveCode = [&](int to) {
        ObjectInfoRequest request;
        request.topic = TOPIC_CODEWORDS;
        request.id = code;
        request.bits = OIR_PARENT;
        request.parentTopic = to ? TOPIC_CODEWORDS : TOPIC_CODE_ROOT;
        request.parentId = to;
        doc->SetObjectInfo(request);
    };

    open(lists);
    std::printf("open:%s\n", qPrintable(rows(lists)));
    time("text to another group and back", [&] { moveText(other); }, [&] { moveText(group); },
         rows(lists));
    open(setLists);
    time("text into the set and out", [&] { doc->AddTextToSet(text, set, -1); },
         [&] {
             // The entry is looked up each time because every step into the set makes a new one.
             CIdArray entries;
             doc->m_store.GetKeysByLink(TOPIC_TEXTLINKS, TOPIC_TEXTS, text, entries);
             for (int entry : std::as_const(entries))
                 doc->DeleteObject(TOPIC_TEXTLINKS, entry);
         },
         rows(setLists));
    open(codeLists);
    time("code under another and back", [&] { moveCode(target); }, [&] { moveCode(0); },
         rows(codeLists));
    doc->m_panes.ResetAll();
    // The panes are unregistered while the frame still exists, as the document outlives it and
    // would be left with pointers to destroyed panes.
    for (int pane : panes)
        if (auto *observer = dynamic_cast<CPaneObserver *>(frame.GetPane(pane)))
            doc->m_panes.Unregister(observer);
    return 0;
}
