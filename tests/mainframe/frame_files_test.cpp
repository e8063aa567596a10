// Project file commands and imports started from the frame, with the file
// dialogs answered by the tests.

#include "frame_fixture.h"

#include "data/pane_records.h"
#include "data/row_cursor.h"
#include "data/object_fields.h"
#include "data/topic_ids.h"
#include "platform/ui_strings.h"

#include <QFile>

namespace
{

// Runs the project file commands and imports with scripted answers in place of file dialogs. The
// frame type here hands out queued lists of paths and notes which preview it was asked for; the
// fixture starts each of its tests with first.tl3 open in such a frame. A test queues its answers,
// runs a command by number, and then compares the open path, the recent list, the messages and the
// bytes on disk. The answers must be queued before the command, because the command takes them
// while it runs.
class CImportFrame : public CTestFrame
{
public:
    using CTestFrame::CTestFrame;

    std::deque<QStringList> filesAnswers;
    QList<int> previews;

    // The kind is noted even when no answer is left. An empty queue gives an empty list, the same
    // as choosing no file.
    QStringList PromptForFiles(int kind) override
    {
        fileKinds << kind;
        if (filesAnswers.empty())
            return {};
        QStringList paths = filesAnswers.front();
        filesAnswers.pop_front();
        return paths;
    }
    void ShowImportPreview(int mode) override { previews << mode; }
};

class FrameFilesTest : public FrameTest
{
protected:
    // The strings are set before the frame is made, so it never sees other ones. The frame is
    // built here as a CImportFrame, which the cast in Frame() relies on.
    void SetUp() override
    {
        FrameTest::SetUp();
        // The three messages under test get recognisable words with their %s places; every other
        // id comes back as its number, such as S3127, so a check can tell which string was used.
        SetUiStringProvider([](int id) {
            if (id == 24008)
                return QStringLiteral("IN USE %s");
            if (id == 24009)
                return QStringLiteral("NOT CREATED %s %s");
            if (id == 24006)
                return QStringLiteral("NOT IMPORTED %s: %s");
            return QStringLiteral("S%1").arg(id);
        });
        frame = std::make_unique<CImportFrame>(doc.get(), &profile, false);
        frame->show();
        QApplication::processEvents();
        first = MakeProjectFile(QStringLiteral("first.tl3"));
        // Opened through the frame and not just in the document, which also puts the file on the
        // list of recent projects.
        ASSERT_TRUE(Frame().SwitchToProject(doc->OpenProjectFile(first, QStringLiteral("MAIN")), false));
    }
    // The provider goes last, so a frame or project closed by the base class can still ask for its
    // strings.
    void TearDown() override
    {
        FrameTest::TearDown();
        SetUiStringProvider(nullptr);
    }

    CImportFrame &Frame() { return static_cast<CImportFrame &>(*frame); }
    QString OpenPath() const { return doc->GetEngine() ? doc->GetEngine()->GetDatabasePath() : QString(); }

    // A file that cannot be opened reads as "<missing>", which keeps it apart from an empty one.
    static QByteArray Read(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }
    // Names come in the order of the store's keys and are left unsorted; the test for dropped
    // files depends on that.
    QStringList TextNames()
    {
        QStringList names;
        CIdArray ids;
        doc->m_store.ListKeys(TOPIC_TEXTS, ids);
        for (int id : ids) {
            RowCursor row;
            if (doc->m_store.ReadRow(TOPIC_TEXTS, id, row, false))
                names << row.GetText(TEXT_FIELD_NAME);
        }
        return names;
    }

    QString first;
};

TEST(FileDialogKinds, EveryKindHasItsDialog)
{
    SetUiStringProvider([](int id) { return QStringLiteral("S%1").arg(id); });
    // One row for each kind: save or open, suffix, whether an existing file is to be replaced, and
    // whether several files may be chosen. The last row, 77, is no known kind and must give a
    // plain open dialog without suffix or filter.
    const struct {
        int kind;
        bool save;
        const char *suffix;
        bool replaces;
        bool multiple;
    } kinds[] = {
        {FILE_NEW_PROJECT, true, "tl3", true, false},      {FILE_OPEN_PROJECT, false, "tl3", false, false},
        {FILE_COMPACT_COPY, true, "tl3", true, false},     {FILE_RESTORE_ARCHIVE, false, "tla", false, false},
        {FILE_RESTORE_TARGET, true, "tl3", true, false},   {FILE_MERGE_PROJECT, false, "tl3", false, false},
        {FILE_EXCHANGE_EXPORT, true, "tlx", true, false},  {FILE_EXCHANGE_IMPORT, false, "tlx", false, false},
        {FILE_TEAMWORK_EXPORT, true, "ttr", true, false},  {FILE_TEAMWORK_IMPORT, false, "ttr", false, false},
        {FILE_ACTIVATION_EXPORT, true, "act", false, false}, {FILE_ACTIVATION_IMPORT, false, "act", false, false},
        {FILE_LINK_ANY, false, "", false, false},          {FILE_LINK_KML, false, "kml", false, false},
        {FILE_IMPORT_RTF, false, "rtf", false, true},      {FILE_IMPORT_MARKED_RTF, false, "rtf", false, true},
        {FILE_IMPORT_TABLE, false, "txt", false, true},    {FILE_IMPORT_VARIABLES, false, "txt", false, false},
        {FILE_EXPORT_RTF, true, "rtf", false, false},      {FILE_EXPORT_TABLE, true, "txt", false, false},
        {77, false, "", false, false},
    };
    for (const auto &k : kinds) {
        const FileDialogForm form = GetFileDialogForm(k.kind);
        EXPECT_EQ(form.save, k.save) << k.kind;
        EXPECT_EQ(form.defaultSuffix, QString::fromLatin1(k.suffix)) << k.kind;
        EXPECT_EQ(form.deleteExisting, k.replaces) << k.kind;
        EXPECT_EQ(form.multiple, k.multiple) << k.kind;
        // Filter and suffix go together: a kind has a filter exactly when it has a suffix.
        EXPECT_EQ(form.filter.isEmpty(), QByteArray(k.suffix).isEmpty()) << k.kind;
    }
    // The table import also lists csv files, although its default suffix is txt.
    EXPECT_EQ(GetFileDialogForm(FILE_IMPORT_TABLE).filter, QStringLiteral("S3127 (*.txt *.csv)"));
    SetUiStringProvider(nullptr);
}

TEST_F(FrameFilesTest, ANewProjectReplacesAFileOnlyWhenMadeAndNeverTheOpenOne)
{
    const QString other = MakeFile(QStringLiteral("other.tl3"), "old contents");
    // Choosing a file deletes nothing by itself.
    CMainFrame::FinishFileChoice(FILE_NEW_PROJECT, other);
    EXPECT_EQ(Read(other), "old contents");

    Frame().fileAnswers = {other};
    ASSERT_TRUE(Frame().RunCommand(32891));
    EXPECT_EQ(OpenPath(), other);
    // Every SQLite database file begins with these words, so the old contents have given way to a
    // real project.
    EXPECT_TRUE(Read(other).startsWith("SQLite format 3"));
    EXPECT_EQ(Frame().RecentProjects().value(0), other);
    EXPECT_EQ(Frame().RecentProjects().value(1), first);
    EXPECT_TRUE(Frame().messages.isEmpty()) << Frame().messages.join('\n').toStdString();
    // Hidden files are listed too, so a working file left behind under a .new name would be
    // noticed.
    EXPECT_TRUE(QDir(dir.path()).entryList({QStringLiteral("*.new")}, QDir::Hidden | QDir::Files).isEmpty());

    // The open project's file is refused and stays open and whole.
    doc->NewTextGroup();
    // The project now holds one text group. If the file were replaced after all, the count of 1
    // checked below would no longer hold.
    Frame().fileAnswers = {other};
    Frame().RunCommand(32891);
    ASSERT_EQ(Frame().messages.size(), 1);
    EXPECT_TRUE(Frame().messages[0].startsWith("IN USE")) << Frame().messages[0].toStdString();
    EXPECT_EQ(OpenPath(), other);
    CIdArray groups;
    doc->m_store.ListKeys(TOPIC_TEXTGROUPS, groups);
    EXPECT_EQ(groups.size(), 1);

    // A file another engine holds is refused as well.
    const QString held = MakeProjectFile(QStringLiteral("held.tl3"));
    // Keeps the file open until the test ends, so the command meets a file in use that is not the
    // frame's own project.
    CDataEngine holder;
    ASSERT_TRUE(holder.OpenDatabase(held));
    const QByteArray before = Read(held);
    Frame().fileAnswers = {held};
    Frame().RunCommand(32891);
    // The messages are not cleared in between, so this counts the refusal above and one new one.
    EXPECT_EQ(Frame().messages.size(), 2);
    EXPECT_EQ(OpenPath(), other);
    EXPECT_EQ(Read(held), before);
}

TEST_F(FrameFilesTest, ACompactedCopyReplacesAFileOnlyOnSuccess)
{
    doc->NewTextGroup();
    const QString copy = MakeFile(QStringLiteral("copy.tl3"), "old copy");
    Frame().fileAnswers = {copy};
    ASSERT_TRUE(Frame().RunCommand(32892));
    EXPECT_TRUE(Read(copy).startsWith("SQLite format 3"));
    EXPECT_EQ(OpenPath(), first); // the copy is not opened
    {
        CDataEngine engine;
        ASSERT_TRUE(engine.OpenDatabase(copy));
    }

    // Onto the open project's own file: refused, the project unchanged.
    const QByteArray open = Read(first);
    Frame().fileAnswers = {first};
    Frame().RunCommand(32892);
    // This is the first message of the whole test, so the successful copy before it was silent.
    EXPECT_EQ(Frame().messages.size(), 1);
    EXPECT_EQ(Read(first), open);
    EXPECT_EQ(OpenPath(), first);
}

TEST_F(FrameFilesTest, RecentCommandsOpenTheEarlierProjects)
{
    const QString second = MakeProjectFile(QStringLiteral("second.tl3"));
    Frame().fileAnswers = {second};
    ASSERT_TRUE(Frame().RunCommand(32783));
    EXPECT_EQ(OpenPath(), second);
    // The newest project stands first. Command 33028 therefore leads to the second entry and 33029
    // to a third, which does not exist yet.
    EXPECT_EQ(Frame().RecentProjects(), (QStringList{second, first}));
    Frame().RunCommand(33029); // no third entry: nothing happens
    EXPECT_EQ(OpenPath(), second);
    Frame().RunCommand(33028);
    EXPECT_EQ(OpenPath(), first);
    // Opening a listed project moves it to the front and does not add it a second time.
    EXPECT_EQ(Frame().RecentProjects(), (QStringList{first, second}));
}

TEST_F(FrameFilesTest, DroppedRtfFilesArriveInDropOrderNamedUpToTheFirstDot)
{
    ASSERT_TRUE(doc->NewTextGroup());
    CIdArray groups;
    doc->m_store.ListKeys(TOPIC_TEXTGROUPS, groups);
    // The names are deliberately out of alphabetical order, so a sorted import would fail.
    // "alpha.v2.rtf" has two dots and must become "alpha", not "alpha.v2".
    const QStringList files{MakeFile(QStringLiteral("zeta.rtf"), "{\\rtf1 z}"),
                            MakeFile(QStringLiteral("alpha.v2.rtf"), "{\\rtf1 a}"),
                            MakeFile(QStringLiteral("mid.rtf"), "{\\rtf1 m}")};
    FileDropRequest drop;
    drop.targetTopic = TOPIC_TEXTGROUPS;
    drop.targetId = groups.first();
    // The request holds only a pointer, so the list has to live until OnPaneRequest returns.
    drop.files = &files;
    Frame().OnPaneRequest(drop);
    EXPECT_TRUE(drop.answered);
    EXPECT_EQ(TextNames(), (QStringList{"zeta", "alpha", "mid"}));
}

TEST_F(FrameFilesTest, TableImportShowsItsPageThenReadsUtf16Tables)
{
    // The byte order mark for little-endian UTF-16. The text after it is copied as two bytes for
    // each unit.
    QByteArray bytes("\xFF\xFE", 2);
    const QString table = QStringLiteral("Textgroup\tTextname\tQ\r\nGruppe\tÄnne\tja\r\n");
    bytes.append(reinterpret_cast<const char *>(table.utf16()), table.size() * 2);
    const QString path = MakeFile(QStringLiteral("table.txt"), bytes);
    const QString broken = MakeFile(QStringLiteral("broken.txt"), "Name\tQ\r\nx\ty\r\n");
    // The refused table comes first, which shows that the one after it is still read.
    Frame().filesAnswers = {{broken, path}};
    ASSERT_TRUE(Frame().RunCommand(20140));
    EXPECT_EQ(Frame().previews, QList<int>{1});
    EXPECT_EQ(TextNames(), QStringList{QStringLiteral("Änne")});
    ASSERT_EQ(Frame().messages.size(), 2); // the question, then the refused file
    EXPECT_TRUE(Frame().messages[1].contains("broken.txt"));
}

} // namespace
