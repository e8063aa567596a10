// The open project cannot be lost through the program itself. A project is
// opened through the frame; the process then opens and closes the project's
// file, its log and every other name of it; then every file prompt of the
// program is answered with each of those names, for reading and for writing.
// After each step another program can neither write nor open the project,
// its log is the same file, and closing and reopening finds every row. The
// table of prompts is checked against the prompts found in the sources, so a
// new one cannot be left out.

#include "frame_fixture.h"

#include "data/data_engine.h"
#include "data/object_fields.h"
#include "data/project_files.h"
#include "data/object_rows.h"
#include "data/row_cursor.h"
#include "data/topic_ids.h"
#include "modeler/modeler_canvas.h"
#include "modeler/modeler_dlg.h"
#include "panes/browser_edit_ctrl.h"
#include "panes/document_browser_wnd.h"
#include "panes/logbook_dlg.h"
#include "panes/memo_dlg.h"
#include "platform/database_lock.h"
#include "platform/file_utils.h"
#include "platform/sql_database.h"
#include "tools/chart_browser_dlg.h"
#include "tools/doc_pic_dlg.h"
#include "tools/logical_activation_dlg.h"
#include "tools/overview_table_dlg.h"
#include "tools/search_dlg.h"
#include "shell/app_globals.h"
#include "support/child_program.h"
#include "support/legacy_archive_writer.h"
#include "support/test_files.h"
#include "support/test_strings.h"
#include "ui/file_prompt.h"
#include "ui/object_list_host.h"
#include "ui/options_dlgs.h"
#include "ui/print_dialog.h"
#include "ui/ui_utils.h"
#include "wordfreq/qnt_dic_dlg.h"
#include "wordfreq/stop_list_dlg.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QFile>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QRegularExpression>
#include <QSet>

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <memory>

namespace
{

const char TEXT_RTF[] = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\f0 Alpha beta gamma Delta\\par}";

class CPromptingSearchDlg : public CSearchDlg
{
public:
    explicit CPromptingSearchDlg(QWidget *parent) : CSearchDlg(parent, nullptr) {}
    using CSearchDlg::PromptForFile;
};

// The frame's own file dialogs (not the fixture's scripted ones): their
// answers come through SetFilePromptAnswer and pass the refusal.
class CGuardFrame : public CTestFrame
{
public:
    using CTestFrame::CTestFrame;
    QString PromptForFile(int kind, const QString &initialName) override
    {
        return CMainFrame::PromptForFile(kind, initialName);
    }
    QStringList PromptForFiles(int kind) override { return CMainFrame::PromptForFiles(kind); }
    void ShowImportPreview(int) override {}
};

// Another program that looks at a project whenever the test names one: it
// tries to write it with SQLite of its own, to find it locked, and to open it
// as a second copy of the program does. Its answer holds a letter for each:
// "w" it wrote, "l" it found the lock, "o" it opened the project.
TEST_CHILD_PART(LooksAtProjects)
{
    QByteArray line;
    while (NextLineFromParent(line)) {
        const QString path = QString::fromUtf8(line);
        QByteArray answer = "-";
        sqlite3 *db = nullptr;
        int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE,
                                 nullptr);
        if (rc == SQLITE_OK)
            rc = sqlite3_exec(db, "BEGIN IMMEDIATE; CREATE TABLE x(y); COMMIT;", nullptr, nullptr,
                              nullptr);
        sqlite3_close(db);
        if (rc == SQLITE_OK)
            answer += 'w';
        if (IsDatabaseFileWriteLocked(path))
            answer += 'l';
        CDataEngine second;
        if (second.OpenDatabase(path))
            answer += 'o';
        TellParent(answer);
    }
    return 0;
}

ino_t InodeOf(const QString &path)
{
    struct stat st = {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

// Every prompt named in the sources: the literal site names and the kinds of
// the frame's project file dialog.
QSet<QString> PromptSitesInSources()
{
    const QString src = QDir::cleanPath(QStringLiteral(TALVER_FIXTURES_DIR "/../../src"));
    static const QRegularExpression literal(
        QStringLiteral(R"re((?:MakeFilePrompt\(|site = |m_choose(?:Save|Open)File\()"([^"]+)")re"));
    static const QRegularExpression kind(QStringLiteral(R"(\b(FILE_[A-Z_]+) = \d+)"));
    QSet<QString> sites;
    QDirIterator it(src, {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QString text = QString::fromUtf8(file.readAll());
        for (auto m = literal.globalMatch(text); m.hasNext();)
            sites.insert(m.next().captured(1));
        if (it.fileName() == QLatin1String("main_frame.h"))
            for (auto m = kind.globalMatch(text); m.hasNext();)
                sites.insert(m.next().captured(1));
    }
    return sites;
}

// Source files that run a file or print dialog themselves.
QStringList DialogsOutsideThePrompt()
{
    const QString src = QDir::cleanPath(QStringLiteral(TALVER_FIXTURES_DIR "/../../src"));
    static const QRegularExpression fileDialog(QStringLiteral(R"re(QFileDialog\s*(::|\w+\s*[({]))re"));
    static const QRegularExpression printDialog(QStringLiteral(R"re(QPrintDialog\s+(\w+)\s*[({])re"));
    QStringList found;
    QDirIterator it(src, {QStringLiteral("*.cpp")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (path.endsWith(QLatin1String("ui/file_prompt.cpp")) ||
            path.endsWith(QLatin1String("ui/file_dialog_guard.cpp")))
            continue;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QString text = QString::fromUtf8(file.readAll());
        bool runs = fileDialog.match(text).hasMatch();
        for (auto m = printDialog.globalMatch(text); m.hasNext();)
            runs = runs || text.contains(m.next().captured(1) + QStringLiteral(".exec()"));
        if (runs)
            found << path;
    }
    return found;
}

// Another copy of the program with a project open: it opens it as the
// program does, writes to it, says "y", and keeps it until the test lets go;
// its exit code 0 when it closed it cleanly.
TEST_CHILD_PART(HoldsAProjectAndWrites)
{
    CDataEngine engine;
    bool ok = engine.OpenDatabase(args.value(0)) &&
              engine.SetSetupValue(QStringLiteral("HeldBy"), QStringLiteral("other copy"));
    TellParent(ok ? "y" : "n");
    WaitForParent();
    ok = engine.Close() && ok;
    return ok ? 0 : 1;
}

// Source files that make, copy or rename files themselves, outside the
// replacing writer.
QStringList FileMakersInSources()
{
    const QString src = QDir::cleanPath(QStringLiteral(TALVER_FIXTURES_DIR "/../../src"));
    static const QRegularExpression maker(QStringLiteral(
        R"re(\brename\s*\(|\bO_CREAT\b|\bQSaveFile\b|\bfopen\s*\(|\bQFile::copy\s*\(|\.copy\s*\(\s*\w+\s*\)|QIODevice::(WriteOnly|ReadWrite|Append)|\.save\s*\(\s*\w+\s*,)re"));
    QStringList found;
    QDirIterator it(src, {QStringLiteral("*.cpp")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        if (file.open(QIODevice::ReadOnly) && maker.match(QString::fromUtf8(file.readAll())).hasMatch())
            found << path.mid(src.size() + 1);
    }
    found.sort();
    return found;
}

class HeldProjectFilesTest : public FrameTest
{
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        savedDataDir = g_dataDir;
        savedBackupDir = g_backupDir;
        g_dataDir = dir.path();
        g_backupDir.clear();
        project = MakeProjectFile(QStringLiteral("project.tl3"));
        archive = dir.filePath(QStringLiteral("old.tla"));
        {
            QFile file(archive);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(legacy_writer::SampleArchive());
        }
        SetFilePromptAnswer([this](const FilePrompt &prompt) {
            asked << QString::fromLatin1(prompt.site);
            return answers.value(QString::fromLatin1(prompt.site));
        });
        SetPrintDialogAnswer([this](QPrintDialog &dialog) {
            asked << QStringLiteral("print output file");
            // The project's folder typed into "Output file" first: its
            // completer lists the folder.
            for (QLineEdit *edit : dialog.findChildren<QLineEdit *>())
                if (edit->objectName() == QLatin1String("filename"))
                    edit->setText(dir.path() + QLatin1Char('/'));
            QApplication::processEvents();
            const QStringList name = answers.value(QStringLiteral("print output file"));
            dialog.printer()->setOutputFormat(QPrinter::PdfFormat);
            dialog.printer()->setOutputFileName(name.value(0));
            return !name.isEmpty();
        });

        guard = new CGuardFrame(doc.get(), &profile, false);
        frame.reset(guard);
        frame->show();
        answers[QStringLiteral("FILE_OPEN_PROJECT")] = {project};
        frame->RunCommand(ID_OPEN_PROJECT);
        ASSERT_NE(doc->GetEngine(), nullptr);
        answers.clear();
        Populate();
        // The refusal as the string database words it.
        UseUiStrings({{142000, QStringLiteral("REFUSED %s")}});
    }

    void TearDown() override
    {
        SetFilePromptAnswer({});
        SetPrintDialogAnswer({});
        SetUiStringProvider({});
        if (heldFd >= 0)
            ::close(heldFd);
        g_dataDir = savedDataDir;
        g_backupDir = savedBackupDir;
        FrameTest::TearDown();
    }

    void Populate()
    {
        ASSERT_TRUE(doc->NewTextGroup());
        CIdArray groups;
        doc->m_store.ListKeys(TOPIC_TEXTGROUPS, groups);
        textId = doc->NewText(groups.first(), QStringLiteral("Interview"));
        RowCursor row;
        ASSERT_TRUE(doc->m_store.ReadRow(TOPIC_TEXTS, textId, row, true));
        SetRowBlob(row, TEXT_FIELD_TEXT, QByteArray(TEXT_RTF));
        row.SetInt(TEXT_FIELD_SIZE, 28);
        ASSERT_TRUE(row.WriteRow(true, false));
        ASSERT_GT(doc->NewCode(0, QStringLiteral("Alpha"), 0x0000FF), 0);
        memoId = doc->NewTextMemo(textId, 6, 1);
        ASSERT_GT(memoId, 0);
    }

    // Every prompt of the program, with what reaches it.
    std::map<QString, std::function<void()>> PromptTable()
    {
        CDocumentBrowserWnd *browser = frame->GetDocumentBrowser();
        if (!browser)
            return {};
        if (!browser->m_pRegistry)
            doc->m_panes.Register(browser);
        auto selectInOpenText = [=, this] {
            doc->OpenText(textId);
            QApplication::processEvents();
            browser->Editor()->SetSel(0, 5);
        };
        frame->OnModeler();
        CModelerDlg *modeler = frame->ModelerWindow(true);
        if (!modeler)
            return {};
        modeler->m_tell = [](const QString &) {};
        CModelerCanvas *map = modeler->Map();
        map->m_tell = [](const QString &) {};
        map->State().AddFreeNode(0);

        auto command = [this](std::initializer_list<int> ids) {
            // The ids are copied: the list given lives only as long as the call.
            return [this, list = std::vector<int>(ids)] {
                for (int id : list)
                    frame->RunCommand(id);
            };
        };
        // Every prompt, with what reaches it. A prompt reached through another
        // (the target of a restored archive) gets that one's answer too.
        std::map<QString, std::function<void()>> prompts = {
            {"FILE_NEW_PROJECT", command({32891})},
            {"FILE_OPEN_PROJECT", command({32783})},
            {"FILE_COMPACT_COPY", command({32892})},
            {"FILE_RESTORE_ARCHIVE", command({32923})},
            {"FILE_RESTORE_TARGET", command({32923})},
            {"FILE_MERGE_PROJECT", command({32977})},
            {"FILE_EXCHANGE_EXPORT", command({20139})},
            {"FILE_EXCHANGE_IMPORT", command({20121})},
            {"FILE_TEAMWORK_EXPORT", command({20059})},
            {"FILE_TEAMWORK_IMPORT", command({20060})},
            {"FILE_ACTIVATION_EXPORT", command({20057})},
            {"FILE_ACTIVATION_IMPORT", command({20058})},
            {"FILE_LINK_ANY", [=, this] { selectInOpenText(); frame->RunCommand(33219); }},
            {"FILE_LINK_KML", [=, this] { selectInOpenText(); frame->RunCommand(33226); }},
            {"FILE_IMPORT_RTF", command({20009})},
            {"FILE_IMPORT_MARKED_RTF", command({20019})},
            {"FILE_IMPORT_TABLE", command({20140})},
            {"FILE_IMPORT_VARIABLES", command({549})},
            {"FILE_EXPORT_RTF", [=, this] { selectInOpenText(); command({655, 656, 657})(); }},
            {"FILE_EXPORT_TABLE", command({659, 33053})},
            {"model export", [=, this] { map->State().ExportModelFile(); }},
            {"model import", [=, this] { QString name; map->State().ImportModelFile(name); }},
            {"model picture export", [=, this] { map->ExportPicture(); }},
            {"node picture", [=, this] { map->ChoosePicture(0); }},
            {"print output file", [=, this] { frame->RunCommand(605); map->Print(); }},
        };
        // Tool windows and dialogs, through the prompts their commands call.
        // Each made only for its step: a tool window joins the frame's commands.
        auto dictionary = [=, this] { return std::make_unique<CQntDicDlg>(frame.get(), doc.get(), &profile); };
        auto stopList = [=, this] { return std::make_unique<CStopListDlg>(frame.get(), doc.get()); };
        auto chart = [=, this] { return std::make_unique<CChartBrowserDlg>(frame.get(), 0, nullptr, nullptr, &profile); };
        auto conditions = [=, this] {
            return std::make_unique<CLogicalActivationDlg>(frame.get(), CIdArray(), nullptr, &profile);
        };
        const QString rtf = QStringLiteral("RTF (*.rtf)");
        const std::map<QString, std::function<void()>> windowPrompts = {
            {"overview table export",
             [=, this] {
                 frame->RunCommand(32912);
                 if (COverviewTableDlg *overview = frame->OverviewWindow(TOPIC_TEXTS))
                     overview->OnExport();
             }},
            {"logbook export",
             [=, this] {
                 frame->OpenLogbook();
                 if (auto *logbook = qobject_cast<CLogbookDlg *>(frame->GetToolWindow(TOOL_LOGBOOK)))
                     logbook->m_chooseExportPath();
             }},
            {"memo export",
             [=, this] {
                 frame->OpenMemo(memoId, false);
                 if (auto *memo = qobject_cast<CMemoDlg *>(frame->GetToolWindow(TOOL_MEMO)))
                     memo->m_chooseExportPath(QStringLiteral("Memo"));
             }},
            {"dictionary save", [=, this] { dictionary()->m_chooseFile(5755, true, rtf, QStringLiteral("tld")); }},
            {"dictionary load", [=, this] { dictionary()->m_chooseFile(5756, false, rtf, QStringLiteral("tld")); }},
            {"stop list save", [=, this] { stopList()->m_chooseFile(5755, true); }},
            {"stop list load", [=, this] { stopList()->m_chooseFile(5756, false); }},
            {"chart picture export", [=, this] { chart()->m_promptFile(1); }},
            {"chart table export", [=, this] { chart()->m_promptFile(0); }},
            {"portrait picture export", [=, this] { CDocPicDlg(frame.get(), nullptr, &profile).m_promptFile(); }},
            {"condition save", [=, this] { conditions()->m_promptFile(true); }},
            {"condition load", [=, this] { conditions()->m_promptFile(false); }},
            {"search settings save", [=, this] { CPromptingSearchDlg(frame.get()).PromptForFile(true); }},
            {"search settings load", [=, this] { CPromptingSearchDlg(frame.get()).PromptForFile(false); }},
            {"backup folder",
             [=, this] {
                 CPreferencesDlg preferences(frame.get());
                 preferences.show(); // builds its controls
                 preferences.m_chooseFolder();
             }},
            // The outline's own export runs only in a tree without the frame's
            // export command; the same prompt answers it.
            {"outline export",
             [=, this] { PromptFileName(frame.get(), MakeFilePrompt("outline export", FilePromptMode::Save, QString())); }},
        };
        for (const auto &entry : windowPrompts)
            prompts.insert(entry);
        return prompts;
    }

    // Rows of the stored tables, as the open engine or a reopened file reads them.
    static qint64 CountRows(CSqlDatabase &db)
    {
        qint64 rows = 0;
        for (const char *table : {"Textgroups", "Texts", "Codewords", "Codings", "Memos"})
            rows += db.QueryValue(QStringLiteral("SELECT count(*) FROM [%1]").arg(QLatin1String(table)))
                        .ToInt();
        return rows;
    }

    QStringList Aliases()
    {
        const QString sym = dir.filePath(QStringLiteral("alias-link.tl3"));
        const QString hard = dir.filePath(QStringLiteral("alias-hard.tl3"));
        if (!QFileInfo::exists(sym)) {
            EXPECT_TRUE(QFile::link(project, sym));
        }
        if (!QFileInfo::exists(hard)) {
            EXPECT_EQ(::link(QFile::encodeName(project).constData(), QFile::encodeName(hard).constData()), 0);
        }
        if (heldFd < 0)
            heldFd = ::open(QFile::encodeName(project).constData(), O_RDONLY | O_CLOEXEC);
        return {project, project + QStringLiteral("-wal"), sym, hard,
                QStringLiteral("/proc/self/fd/%1").arg(heldFd)};
    }

    // Every prompt, answered with each name, refuses it with one message
    // that holds `refusal` and the name; `check` follows each step.
    void RefuseEveryPromptWith(const std::map<QString, std::function<void()>> &prompts,
                               const QStringList &names, const QString &refusal,
                               const std::function<void(const QString &)> &check)
    {
        for (const auto &[site, run] : prompts) {
            for (const QString &name : names) {
                answers.clear();
                asked.clear();
                frame->messages.clear();
                answers[site] = {name};
                if (site == QLatin1String("FILE_RESTORE_TARGET"))
                    answers[QStringLiteral("FILE_RESTORE_ARCHIVE")] = {archive};
                run();
                QApplication::processEvents();
                const QString step = site + QStringLiteral(" with ") + name;
                EXPECT_TRUE(asked.contains(site)) << "not reached: " << step.toStdString();
                EXPECT_EQ(frame->messages.filter(refusal + QDir::toNativeSeparators(name)).size(),
                          asked.count(site))
                    << "not one refusal each for " << step.toStdString() << ": "
                    << frame->messages.join(QStringLiteral(" | ")).toStdString();
                check(step);
            }
        }
    }

    // What must hold after every step.
    void ExpectStillHeld(const QString &step)
    {
        SCOPED_TRACE(step.toStdString());
        if (!otherProgram)
            otherProgram = std::make_unique<CChildProgram>("LooksAtProjects");
        const QByteArray seen = otherProgram->Ask(project.toUtf8());
        ASSERT_TRUE(seen.startsWith('-')) << "the other program did not answer";
        EXPECT_FALSE(seen.contains('w')) << "another program wrote the project";
        // The lock as any other program sees it.
        EXPECT_TRUE(seen.contains('l')) << "the project's lock is gone";
        EXPECT_FALSE(seen.contains('o')) << "a second copy of the program opened the project";
        EXPECT_EQ(InodeOf(project + QStringLiteral("-wal")), walInode);
        EXPECT_EQ(InodeOf(project), projectInode);
        QFile file(project);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_TRUE(file.read(16) == QByteArray("SQLite format 3\0", 16));
        ASSERT_NE(doc->GetEngine(), nullptr);
        EXPECT_EQ(CountRows(*doc->GetEngine()->GetDatabase()), rowsBefore);
    }

    static constexpr int ID_OPEN_PROJECT = 32783;

    CGuardFrame *guard = nullptr;
    QString project;
    QString archive;
    QString savedDataDir;
    QString savedBackupDir;
    int textId = 0;
    int memoId = 0;
    int heldFd = -1;
    std::unique_ptr<CChildProgram> otherProgram;
    ino_t walInode = 0;
    ino_t projectInode = 0;
    qint64 rowsBefore = 0;
    QStringList asked;
    QMap<QString, QStringList> answers;
};

TEST_F(HeldProjectFilesTest, NoCommandReadsOrReplacesTheOpenProjectUnderAnyName)
{
    const std::map<QString, std::function<void()>> prompts = PromptTable();
    ASSERT_FALSE(prompts.empty());

    QSet<QString> listed;
    for (const auto &entry : prompts)
        listed.insert(entry.first);
    const QSet<QString> inSources = PromptSitesInSources();
    for (const QString &site : inSources)
        EXPECT_TRUE(listed.contains(site)) << "a file prompt missing from the table: " << site.toStdString();
    for (const QString &site : listed) {
        if (site != QLatin1String("print output file")) {
            EXPECT_TRUE(inSources.contains(site)) << "no such prompt in the sources: " << site.toStdString();
        }
    }
    EXPECT_EQ(DialogsOutsideThePrompt(), QStringList());

    rowsBefore = CountRows(*doc->GetEngine()->GetDatabase());
    walInode = InodeOf(project + QStringLiteral("-wal"));
    projectInode = InodeOf(project);
    ASSERT_NE(walInode, 0u);
    const QStringList names = Aliases();
    for (const QString &name : names) {
        const int fd = ::open(QFile::encodeName(name).constData(), O_RDONLY);
        ASSERT_GE(fd, 0) << name.toStdString();
        ::close(fd);
    }
    ExpectStillHeld(QStringLiteral("raw opens and closes"));

    RefuseEveryPromptWith(prompts, names, QString(), [this](const QString &step) { ExpectStillHeld(step); });
    ExpectStillHeld(QStringLiteral("all prompts"));

    // Closed, the project opens again with every row.
    frame.reset();
    doc.reset();
    CSqlDatabase reopened;
    ASSERT_TRUE(reopened.Open(project, SqlOpenMode::Exclusive));
    EXPECT_EQ(CountRows(reopened), rowsBefore);
    EXPECT_TRUE(reopened.QueryValue(QStringLiteral("SELECT name FROM sqlite_master WHERE name='x'")).IsNull());
}

// Every prompt that saves and offers several types, with what its file
// starts with when the last type is picked and a bare name typed. A prompt
// of several types missing here fails the test.
TEST_F(HeldProjectFilesTest, EverySaveOfSeveralTypesWritesTheTypePicked)
{
    const std::map<QString, QByteArray> severalTypes = {
        {"overview table export", QByteArray("\xEF\xBB\xBF<HTML>")}, // text or HTML (memos: RTF or HTML)
        {"model picture export", QByteArray("BM")},                  // JPEG or BMP
    };
    struct Opener : CObjectListHost {
        bool OpenFile(const QString &) override { return true; }
    } host;
    SetObjectListHost(&host);
    const std::map<QString, std::function<void()>> prompts = PromptTable();
    ASSERT_FALSE(prompts.empty());
    frame->ModelerWindow(true)->Map()->m_inform = [](const QString &) {};

    // Cancelled, each prompt shows what it offers.
    QSet<QString> found;
    SetFilePromptAnswer([&found](const FilePrompt &prompt) {
        if (prompt.mode == FilePromptMode::Save && prompt.filter.split(QStringLiteral(";;")).size() > 1)
            found.insert(QString::fromLatin1(prompt.site));
        return QStringList();
    });
    for (const auto &entry : prompts)
        entry.second();
    QSet<QString> listed;
    for (const auto &entry : severalTypes)
        listed.insert(entry.first);
    EXPECT_EQ(found, listed);

    for (const auto &[site, start] : severalTypes) {
        SCOPED_TRACE(site.toStdString());
        const QString typed = dir.filePath(QString(site).replace(u' ', u'_'));
        QString written;
        SetFilePromptAnswer([&](const FilePrompt &prompt) {
            if (QLatin1String(prompt.site) != site || !prompt.selectedFilter)
                return QStringList();
            *prompt.selectedFilter = prompt.filter.section(QStringLiteral(";;"), -1);
            written = typed + QLatin1Char('.') +
                      prompt.selectedFilter->section(QStringLiteral("(*."), 1).section(QLatin1Char(' '), 0, 0).remove(u')');
            return QStringList{typed};
        });
        frame->messages.clear();
        prompts.at(site)();
        QApplication::processEvents();
        ASSERT_FALSE(written.isEmpty());
        EXPECT_TRUE(ReadFile(written).startsWith(start)) << written.toStdString();
        EXPECT_FALSE(QFileInfo::exists(typed));
        EXPECT_TRUE(frame->messages.isEmpty()) << frame->messages.join(u'|').toStdString();
    }
    SetObjectListHost(nullptr);
}

TEST_F(HeldProjectFilesTest, NoWriterOrPromptReplacesAProjectAnotherCopyHolds)
{
    const QString other = MakeProjectFile(QStringLiteral("other.tl3"));
    CChildProgram copy("HoldsAProjectAndWrites", {other});
    ASSERT_EQ(copy.NextLine(), "y");
    const QString log = other + QStringLiteral("-wal");
    ASSERT_TRUE(QFileInfo::exists(log));
    UseUiStrings({{142000, QStringLiteral("REFUSED %s")},
                  {24008, QStringLiteral("IN USE %s")},
                  {24022, QStringLiteral("IN USE %s")}});
    const QString link = dir.filePath(QStringLiteral("other-link.tl3"));
    const QString hard = dir.filePath(QStringLiteral("other-hard.tl3"));
    const QString logLink = dir.filePath(QStringLiteral("other-log"));
    ASSERT_TRUE(QFile::link(other, link));
    ASSERT_EQ(::link(QFile::encodeName(other).constData(), QFile::encodeName(hard).constData()), 0);
    ASSERT_TRUE(QFile::link(log, logLink));
    // The journal is not there: a file of that name would be taken for it.
    const QStringList names = {other, log, other + QStringLiteral("-journal"), link, hard, logLink};

    const QByteArray otherBytes = ReadFile(other);
    const QByteArray logBytes = ReadFile(log);
    const ino_t otherInode = InodeOf(other);
    const ino_t logInode = InodeOf(log);
    auto expectUntouched = [&](const QString &step) {
        SCOPED_TRACE(step.toStdString());
        EXPECT_EQ(InodeOf(other), otherInode);
        EXPECT_EQ(InodeOf(log), logInode);
        EXPECT_TRUE(ReadFile(other) == otherBytes) << "the other copy's project was written";
        EXPECT_TRUE(ReadFile(log) == logBytes) << "the other copy's log was written";
        EXPECT_FALSE(QFileInfo::exists(other + QStringLiteral("-journal")));
        EXPECT_TRUE(IsDatabaseFileWriteLocked(other));
    };

    // Every file prompt, answered with each name, refuses it with one message.
    const std::map<QString, std::function<void()>> prompts = PromptTable();
    ASSERT_FALSE(prompts.empty());
    RefuseEveryPromptWith(prompts, names, QStringLiteral("IN USE "), expectUntouched);
    // A file chosen to be read (the project to merge) is not read while it is
    // open there; a name to write to asks for another name.
    UseUiStrings({{24008, QStringLiteral("IN USE, ANOTHER NAME %s")},
                  {24022, QStringLiteral("IN USE, NOT READ WHILE OPEN THERE %s")}});
    for (const auto &[site, refusal] :
         {std::pair{"FILE_MERGE_PROJECT", "IN USE, NOT READ WHILE OPEN THERE "},
          std::pair{"FILE_EXCHANGE_EXPORT", "IN USE, ANOTHER NAME "}}) {
        answers.clear();
        frame->messages.clear();
        answers[QString::fromLatin1(site)] = {other};
        prompts.at(QString::fromLatin1(site))();
        QApplication::processEvents();
        EXPECT_EQ(frame->messages,
                  QStringList{QString::fromLatin1(refusal) + QDir::toNativeSeparators(other)})
            << site;
    }
    UseUiStrings({{142000, QStringLiteral("REFUSED %s")},
                  {24008, QStringLiteral("IN USE %s")},
                  {24022, QStringLiteral("IN USE %s")}});
    answers.clear();

    // Every whole-file writer, called without a prompt (a name kept from
    // before, a command that writes where it was told).
    const QString open = doc->GetEngine()->GetDatabasePath();
    const std::map<QString, std::function<bool(const QString &)>> writers = {
        {"replacing writer", [](const QString &name) { return WriteFileReplacing(name, "{\\rtf1 x}"); }},
        {"window picture", [this](const QString &name) { return SaveWindowAsBmp(frame.get(), name); }},
        {"exchange file", [this](const QString &name) { return doc->ExportExchangeFile(name, 0, 0); }},
        {"teamwork file", [this](const QString &name) { return doc->ExportTeamworkFile(name); }},
        {"compacted copy",
         [this](const QString &name) {
             QString error;
             return ProjectFiles::WriteCompactedCopy(*doc->GetEngine(), name, error);
         }},
        {"new project",
         [open](const QString &name) {
             QString error;
             return ProjectFiles::CreateEmptyProject(name, open, error);
         }},
    };
    for (const auto &[writer, write] : writers) {
        for (const QString &name : names) {
            frame->messages.clear();
            EXPECT_FALSE(write(name)) << writer.toStdString() << " wrote " << name.toStdString();
            expectUntouched(writer + QStringLiteral(" onto ") + name);
        }
    }
    // Whatever makes or replaces a file outside the replacing writer is one
    // of the writers above, or never replaces a file the user named.
    const std::map<QString, QString> makers = {
        {"platform/replacing_file.cpp", "replacing writer"},
        {"data/tal_doc_exchange.cpp", "exchange file"},  // and the teamwork file
        {"data/project_files.cpp", "compacted copy"},     // and a new project
        {"platform/database_lock.cpp", ""},               // a new database file only
        {"platform/file_utils.cpp", ""},                  // copies into a folder, never over a file
        {"platform/markup_file.cpp", ""},                 // the list table's scratch file
        {"data/legacy_archive.cpp", ""},                  // into a private temporary folder
        {"shell/profile.cpp", ""},                        // the program's settings
        {"wordfreq/tal_doc_words_dictionary.cpp", ""},    // a new file only
        {"data/tal_doc_open.cpp", ""},                    // a converted project, never over a file
        {"modeler/modeler_canvas.cpp", ""},               // a buffer in memory
        {"platform/rtf_writer.cpp", ""},                  // a buffer in memory
        {"ui/rich_edit50_ctrl.cpp", ""},                  // a buffer in memory
        {"ui/ui_utils.cpp", ""},                          // a buffer in memory
        {"platform/work_folder.cpp", ""},                 // a new private folder and its lock
    };
    QStringList listed;
    for (const auto &[file, writer] : makers) {
        listed << file;
        if (!writer.isEmpty()) {
            EXPECT_TRUE(writers.count(writer)) << file.toStdString();
        }
    }
    listed.sort();
    EXPECT_EQ(FileMakersInSources().join(QLatin1Char(' ')).toStdString(),
              listed.join(QLatin1Char(' ')).toStdString())
        << "a file writer is missing from the table";

    // The other copy closes its project whole.
    ASSERT_EQ(copy.Finish(), 0);
    CSqlDatabase reopened;
    ASSERT_TRUE(reopened.Open(other, SqlOpenMode::Exclusive));
    EXPECT_EQ(reopened.QueryValue(QStringLiteral("SELECT [Value] FROM [sys_Setup] WHERE [Key]='HeldBy'"))
                  .ToText(),
              QStringLiteral("other copy"));
}

} // namespace
