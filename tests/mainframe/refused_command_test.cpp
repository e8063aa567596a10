// A command whose write the project file refuses (a full disk) tells the
// user once, with the reason, whichever way it wrote; memory stays what the
// file holds.

#include "frame_fixture.h"
#include "scripted_frame.h"
#include "support/full_disk_vfs.h"
#include "support/test_strings.h"

#include "data/pane_records.h"
#include "data/row_cursor.h"
#include "data/topic_ids.h"
#include "platform/sql_database.h"

#include <QDir>

#include <functional>
#include <map>

namespace
{

class RefusedCommandTest : public FrameTest
{
protected:
    void SetUp() override
    {
        full_disk::Install();
        FrameTest::SetUp();
        UseUiStrings({{101981, QStringLiteral("NOT WRITTEN %s (DISK)")},
                      {178541, QStringLiteral("NOT WRITTEN %s")}});
        frame = std::make_unique<ScriptedFrame>(doc.get(), &profile, false);
        frame->show();
        CDataEngine *engine = doc->OpenProjectFile(ProjectPath(), QStringLiteral("MAIN"));
        ASSERT_NE(engine, nullptr);
        ASSERT_TRUE(doc->OnProjectOpened(engine, false));
        ASSERT_TRUE(doc->NewTextGroup());
        group = Keys(TOPIC_TEXTGROUPS).first();
        text = doc->NewText(group, QStringLiteral("Interview"));
        code = doc->NewCode(0, QStringLiteral("Alpha"), 0x0000FF);
        CodingRow coding;
        coding.textId = text;
        coding.codeId = code;
        coding.startChar = 0;
        coding.finishChar = 4;
        coding.startPara = coding.finishPara = 1;
        coding.weight = 50;
        int action = 0;
        doc->InsertCoding(coding, action);
        coding.startChar = 5;
        coding.finishChar = 9;
        doc->InsertCoding(coding, action);
        codings = Keys(TOPIC_CODINGS);
        ASSERT_EQ(codings.size(), 2);
        doc->m_options.m_bConfirmDelete = false;
        frame->messages.clear();
    }
    void TearDown() override
    {
        full_disk::SetFull(false);
        FrameTest::TearDown();
        SetUiStringProvider(nullptr);
    }

    CIdArray Keys(int topic)
    {
        CIdArray keys;
        doc->m_store.ListKeys(topic, keys);
        std::sort(keys.begin(), keys.end());
        return keys;
    }

    // The stored topics' keys, the code's colour and the codings' weights:
    // what a refused command must leave as it was.
    std::map<int, CIdArray> Snapshot()
    {
        std::map<int, CIdArray> rows;
        for (int topic : STORED_TOPIC_IDS)
            rows[topic] = Keys(topic);
        rows[-1] = {int(doc->GetObjectColor(TOPIC_CODEWORDS, code))};
        RowCursor row;
        for (int coding : codings) {
            CodingRow read;
            if (doc->m_store.ReadRow(TOPIC_CODINGS, coding, row, false) && read.ReadFrom(row))
                rows[-2].append(read.weight);
        }
        return rows;
    }

    void Run(int kind, int id, int command, const QList<std::uint32_t> &selection = {})
    {
        frame->SetCommandContext(kind, id, QPoint(10, 10), 0);
        ObjectNotify click(NTF_RCLICK_OBJECT);
        click.topic = kind;
        click.id = id;
        click.selection = selection.isEmpty() ? QList<std::uint32_t>{std::uint32_t(id)} : selection;
        frame->OnPaneContextMenu(click);
        frame->OnContextCommand(command);
    }

    int group = 0, text = 0, code = 0;
    CIdArray codings;
};

} // namespace

// The commands this covers: each writes in its own way (a new row, a cell,
// a row rewritten, a cascade in a bulk write).
TEST_F(RefusedCommandTest, EveryRefusedCommandIsToldOnceAndMemoryStaysAsTheFile)
{
    struct Case {
        const char *name;
        std::function<void()> run;
    };
    const std::vector<Case> cases = {
        {"new code", [&] { Run(TOPIC_CODE_ROOT, 0, 20056); }},
        {"new subcode", [&] { Run(TOPIC_CODEWORDS, code, 20065); }},
        {"new text group", [&] { Run(TOPIC_TEXT_ROOT, 0, 20001); }},
        {"new text", [&] { Run(TOPIC_TEXTGROUPS, group, 20015); }},
        {"colour of a code", [&] { Run(TOPIC_CODEWORDS, code, 20070); }},
        {"weight of a coding", [&] { Run(TOPIC_CODINGS, codings.first(), 20086); }},
        {"delete a code", [&] { Run(TOPIC_CODEWORDS, code, 20064); }},
    };
    const QString path = QDir::toNativeSeparators(ProjectPath());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto before = Snapshot();
        frame->messages.clear();
        {
            full_disk::CScope full;
            c.run();
            QApplication::processEvents();
        }
        ASSERT_EQ(frame->messages.size(), 1) << frame->messages.join(u'\n').toStdString();
        const QString told = frame->messages.first();
        EXPECT_TRUE(told.startsWith(QStringLiteral("NOT WRITTEN %1 (DISK)\n\n").arg(path)))
            << told.toStdString();
        EXPECT_TRUE(told.contains(QStringLiteral("full"))) << told.toStdString(); // the reason
        EXPECT_EQ(Snapshot(), before);
        // Nothing more follows once the program is idle.
        QApplication::processEvents();
        EXPECT_EQ(frame->messages.size(), 1);
    }
    // The file holds what memory shows.
    const auto shown = Snapshot();
    ASSERT_TRUE(doc->CloseProjectFile());
    CDataEngine *engine = doc->OpenProjectFile(ProjectPath(), QStringLiteral("MAIN"));
    ASSERT_NE(engine, nullptr);
    ASSERT_TRUE(doc->OnProjectOpened(engine, false));
    EXPECT_EQ(Snapshot(), shown);
}

// With room on the disk, the same commands say nothing and keep their work.
TEST_F(RefusedCommandTest, CommandsTheFileTakesTellNothing)
{
    Run(TOPIC_CODE_ROOT, 0, 20056);
    Run(TOPIC_CODINGS, codings.first(), 20086);
    QApplication::processEvents();
    EXPECT_TRUE(frame->messages.isEmpty()) << frame->messages.join(u'\n').toStdString();
    EXPECT_EQ(Keys(TOPIC_CODEWORDS).size(), 2);
}
