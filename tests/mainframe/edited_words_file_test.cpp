// Words typed in edit mode are on the disk a few seconds after they were
// typed, in a file of their own beside the project (never in the project
// behind the user's back), until the project holds them: a crash or a power
// cut takes at most those seconds. The next opening of the project names the
// file such an end left and the text its words belong to.

#include "frame_fixture.h"
#include "started_program.h"
#include "text_in_browser.h"

#include "data/data_engine.h"
#include "data/plain_text_cache.h"
#include "mainframe/kept_words.h"
#include "panes/browser_edit_ctrl.h"
#include "panes/document_browser_wnd.h"
#include "platform/rtf_reader.h"
#include "platform/sql_database.h"
#include "platform/ui_strings.h"
#include "shell/app_globals.h"
#include "shell/string_database.h"
#include "support/child_program.h"
#include "support/file_size_limit.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <QTextDocument>

#include <functional>

namespace
{

const char TEXT_RTF[] = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\f0 Alpha beta gamma.\\par}";
const QString PLAIN = QStringLiteral("Alpha beta gamma.");
const char OTHER_RTF[] = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\f0 Other words.\\par}";

// Far longer than the words wait before they go to the disk.
constexpr int DISK_WAIT_MSEC = 60000;

QString PlainTextOfFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    QTextDocument document;
    CRtfReader::ReadDocument(file.readAll(), &document);
    return document.toPlainText();
}

// The files of words typed in edit mode that wait in `folder`.
QStringList UnsavedFiles(const QString &folder)
{
    QStringList paths;
    for (const QFileInfo &info :
         QDir(folder).entryInfoList({QStringLiteral("*.unsaved.rtf")}, QDir::Files))
        paths << info.absoluteFilePath();
    return paths;
}

// The one such file in `folder` once its words contain `words`; empty when
// none came within the wait.
QString WaitForUnsavedFile(const QString &folder, const QString &words)
{
    QString found;
    (void)QTest::qWaitFor(
        [&] {
            const QStringList files = UnsavedFiles(folder);
            if (files.size() == 1 && PlainTextOfFile(files.first()).contains(words))
                found = files.first();
            return !found.isEmpty();
        },
        DISK_WAIT_MSEC);
    return found;
}

QString StoredText(const QString &project)
{
    CTalDoc doc;
    CDataEngine *engine = doc.OpenProjectFile(project, QStringLiteral("MAIN"));
    if (!engine || !doc.OnProjectOpened(engine, false))
        return QStringLiteral("(not opened)");
    CIdArray texts;
    doc.m_store.ListKeys(TOPIC_TEXTS, texts);
    std::sort(texts.begin(), texts.end());
    const auto entry = texts.isEmpty() ? nullptr : doc.GetPlainTextCache().Get(texts.first());
    return entry ? entry->text.trimmed() : QString();
}

} // namespace

// The program, its project's first text in edit mode and `args[2]` typed at
// its start; then it runs until it is killed.
TEST_CHILD_PART(TypingInEditMode)
{
    StartEditing(args.value(0), args.value(1), args.value(2));
    TellParent("typing");
    RunUntilTheEnd();
}

class EditedWordsFileTest : public FrameTest
{
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        // Words no folder before it takes go to a data folder of the test's.
        savedDataDir = g_dataDir;
        g_dataDir = dir.filePath(QStringLiteral("data/"));
        ASSERT_TRUE(QDir().mkpath(g_dataDir));
        // The messages as the user reads them.
        ASSERT_TRUE(strings.Open(QStringLiteral(TALVER_BIN_DIR "/TALver2007.str"), 1));
        strings.InstallAsUiStringProvider();
    }
    void TearDown() override
    {
        FrameTest::TearDown();
        SetUiStringProvider(nullptr);
        g_dataDir = savedDataDir;
    }

    // A project of two texts ("Interview", then "Second") at the test's
    // project path; the first text's id.
    int MakeProject()
    {
        CTalDoc made;
        const int first = OpenProjectWithText(made, ProjectPath(), TEXT_RTF, int(PLAIN.size()));
        CIdArray groups;
        made.m_store.ListKeys(TOPIC_TEXTGROUPS, groups);
        const int second = made.NewText(groups.value(0), QStringLiteral("Second"));
        RowCursor row;
        if (second <= 0 || !made.m_store.ReadRow(TOPIC_TEXTS, second, row, true))
            return 0;
        SetRowBlob(row, TEXT_FIELD_TEXT, OTHER_RTF);
        row.SetInt(TEXT_FIELD_SIZE, 12);
        secondId = row.WriteRow(true, false) ? second : 0;
        return first;
    }
    // The project opened in the frame as the user opens it.
    void Open(const QString &path = QString())
    {
        const QString project = path.isEmpty() ? ProjectPath() : path;
        frame->fileAnswers = {project};
        ASSERT_TRUE(frame->RunCommand(ID_OPEN_PROJECT));
        ASSERT_EQ(doc->GetEngine() ? doc->GetEngine()->GetDatabasePath() : QString(), project);
    }
    // Words typed at the start of the text in edit mode, as keys.
    CDocumentBrowserWnd *Type(int textId, const QString &words)
    {
        CDocumentBrowserWnd *browser = EditInBrowser(*doc, *frame, textId);
        if (browser) {
            browser->Editor()->SetSel(0, 0);
            QTest::keyClicks(browser->Editor(), words);
        }
        return browser;
    }

    static constexpr int ID_OPEN_PROJECT = 32783;
    CStringDatabase strings;
    QString savedDataDir;
    int secondId = 0;
};

// SIGKILL while the user types in edit mode: the typed words are in their
// file, the project holds the text as it was, and the next opening says
// which file holds the words of which text, once.
TEST_F(EditedWordsFileTest, AKillInEditModeLeavesTheWordsInAFileTheNextOpeningNames)
{
    const int textId = MakeProject();
    ASSERT_GT(textId, 0);
    const QString typed = QStringLiteral("Typed before the crash ");
    {
        CChildProgram program("TypingInEditMode", {dir.path(), ProjectPath(), typed});
        ASSERT_EQ(program.NextLine(), QByteArray("typing"));
        const QString file = WaitForUnsavedFile(dir.path(), typed);
        ASSERT_FALSE(file.isEmpty()) << "the typed words did not reach the disk";
        EXPECT_TRUE(program.Kill());
    }
    // Nothing was written into the project behind the user's back.
    EXPECT_EQ(StoredText(ProjectPath()).toStdString(), PLAIN.toStdString());

    MakeFrame();
    ASSERT_NO_FATAL_FAILURE(Open());
    const QString said = frame->messages.join(u'\n');
    const QStringList kept =
        QDir(dir.path()).entryList({QStringLiteral("*.rtf")}, QDir::Files, QDir::Name);
    ASSERT_EQ(kept.size(), 1) << kept.join(u' ').toStdString();
    const QString path = dir.filePath(kept.first());
    EXPECT_TRUE(UnsavedFiles(dir.path()).isEmpty());
    EXPECT_TRUE(said.contains(QStringLiteral("words typed in edit mode into the text 'Interview' "
                                             "were not yet saved in the project")))
        << said.toStdString();
    EXPECT_TRUE(said.contains(QDir::toNativeSeparators(path))) << said.toStdString();
    EXPECT_EQ(PlainTextOfFile(path).trimmed(), typed + PLAIN);
    EXPECT_EQ(doc->m_store.GetRowText(TOPIC_TEXTS, textId, false), QStringLiteral("Interview"));

    // Told once: the file is one of kept words now.
    ASSERT_NO_FATAL_FAILURE(Open(MakeProjectFile(QStringLiteral("other.tl3"))));
    ASSERT_NO_FATAL_FAILURE(Open());
    EXPECT_TRUE(frame->messages.join(u'\n') == said) << frame->messages.join(u'\n').toStdString();
    EXPECT_TRUE(QFile::exists(path));
}

// Every normal end of editing stores the words in the project and takes
// their file away: edit mode left, another text opened, the project closed.
TEST_F(EditedWordsFileTest, TheWordsFileGoesWhenTheProjectHoldsTheWords)
{
    const struct {
        const char *name;
        std::function<void()> end;
    } ends[] = {
        {"edit mode left", [this] { frame->OnToggleEditMode(); }},
        {"another text opened", [this] { OpenInBrowser(*doc, *frame, secondId); }},
        {"project closed", [this] { EXPECT_TRUE(frame->CloseProject()); }},
    };
    for (const auto &end : ends) {
        SCOPED_TRACE(end.name);
        frame.reset();
        doc = std::make_unique<CTalDoc>();
        for (const QString &name :
             QDir(dir.path())
                 .entryList({QStringLiteral("project.tl3*"), QStringLiteral("*.rtf")}, QDir::Files))
            QFile::remove(dir.filePath(name));
        const int textId = MakeProject();
        ASSERT_GT(textId, 0);
        MakeFrame();
        ASSERT_NO_FATAL_FAILURE(Open());
        const QString typed = QStringLiteral("Fresh words ");
        ASSERT_NE(Type(textId, typed), nullptr);
        const QString file = WaitForUnsavedFile(dir.path(), typed);
        ASSERT_FALSE(file.isEmpty()) << "the typed words did not reach the disk";
        EditedWordsOrigin origin;
        ASSERT_TRUE(ReadEditedWordsOrigin(file, origin));
        EXPECT_EQ(origin.project, ProjectPath());
        EXPECT_EQ(origin.textId, textId);
        EXPECT_EQ(origin.textName, QStringLiteral("Interview"));

        end.end();
        EXPECT_FALSE(QFile::exists(file));
        EXPECT_TRUE(frame->messages.isEmpty()) << frame->messages.join(u'\n').toStdString();
        frame.reset();
        doc.reset();
        EXPECT_EQ(StoredText(ProjectPath()).toStdString(), (typed + PLAIN).toStdString());
    }
}

// A disk without room for the words' file: the user hears it once, with
// every folder tried, and goes on typing; once there is room the file comes.
TEST_F(EditedWordsFileTest, AWordsFileTheDiskRefusesIsToldOnceAndEditingGoesOn)
{
    const int textId = MakeProject();
    ASSERT_GT(textId, 0);
    MakeFrame();
    ASSERT_NO_FATAL_FAILURE(Open());
    CDocumentBrowserWnd *browser = EditInBrowser(*doc, *frame, textId);
    ASSERT_NE(browser, nullptr);
    // Nothing of the project waits for the disk meanwhile.
    ASSERT_EQ(doc->GetEngine()->GetDatabase()->WriteBackNow(), CSqlDatabase::WriteBack::Done);
    {
        // No file grows past a few bytes: every folder refuses the words.
        CFileSizeLimit full(16);
        browser->Editor()->SetSel(0, 0);
        QTest::keyClicks(browser->Editor(), QStringLiteral("First "));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !frame->messages.isEmpty(); }, DISK_WAIT_MSEC))
            << "the refusal was not told";
        QTest::keyClicks(browser->Editor(), QStringLiteral("second "));
        EXPECT_FALSE(frame->KeepEditedWordsOnDisk());
        ASSERT_EQ(frame->messages.size(), 1) << frame->messages.join(u'\n').toStdString();
        const QString said = frame->messages.first();
        EXPECT_TRUE(said.contains(QStringLiteral("The words you type into 'Interview' cannot be "
                                                 "kept in a file on the disk")))
            << said.toStdString();
        for (const QString &folder : KeptWordsFolders(ProjectPath(), g_dataDir))
            EXPECT_TRUE(said.contains(QDir::toNativeSeparators(folder) + QStringLiteral(": ")))
                << folder.toStdString() << "\n"
                << said.toStdString();
        EXPECT_TRUE(browser->IsEditMode());
    }
    QTest::keyClicks(browser->Editor(), QStringLiteral("third "));
    EXPECT_FALSE(WaitForUnsavedFile(dir.path(), QStringLiteral("First second third ")).isEmpty());
    EXPECT_EQ(frame->messages.size(), 1);
    frame->OnToggleEditMode();
    EXPECT_TRUE(UnsavedFiles(dir.path()).isEmpty());
}

// Which left files an opening names: those of its own project, and beside
// it those of the project under its old name when they belong to a text it
// has; never another project's, though it has the same name and folder.
TEST(LeftEditedWords, AnOpeningFindsTheFilesOfItsOwnProjectOnly)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString project = dir.filePath(QStringLiteral("project.tl3"));
    const QString other = dir.filePath(QStringLiteral("elsewhere/project.tl3"));
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("elsewhere"))));
    for (const QString &path : {project, other}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    const struct {
        const char *name;
        QString project;
        int textId;
        QString textName;
        bool named;
    } cases[] = {
        {"its own", project, 5, QStringLiteral("Interview"), true},
        {"the project renamed", dir.filePath(QStringLiteral("old name.tl3")), 5,
         QStringLiteral("Interview"), true},
        {"renamed, a text it lacks", dir.filePath(QStringLiteral("old name.tl3")), 6,
         QStringLiteral("Interview"), false},
        {"another project of that name", other, 5, QStringLiteral("Interview"), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        CEditedWordsFile file;
        file.Begin({c.project, c.textId, c.textName}, {dir.path()});
        QStringList refusals;
        ASSERT_TRUE(file.Save(TEXT_RTF, refusals)) << refusals.join(u'\n').toStdString();
        const QList<LeftEditedWords> found =
            FindLeftEditedWords(project, {dir.path()}, [](int id, const QString &name) {
                return id == 5 && name == QLatin1String("Interview");
            });
        ASSERT_EQ(found.size(), c.named ? 1 : 0);
        if (c.named) {
            EXPECT_EQ(found.first().path, file.Path());
            EXPECT_EQ(found.first().origin.textName, c.textName);
        }
        // What any reader makes of it: the words alone.
        EXPECT_EQ(PlainTextOfFile(file.Path()).trimmed(), PLAIN);
        file.Remove();
        EXPECT_TRUE(UnsavedFiles(dir.path()).isEmpty());
    }
}
