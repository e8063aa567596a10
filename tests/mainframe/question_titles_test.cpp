// The boxes in which commands ask their questions bear the title of what the
// user is doing: the encoding of the project table and of the variables is
// asked under the export's own name, the deletion of variables under the
// program's.

#include "frame_fixture.h"

#include "shell/app_globals.h"
#include "support/test_strings.h"
#include "tools/overview_table_dlg.h"
#include "tools/overview_types.h"
#include "ui/object_list_ctrl.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QTimer>

#include <functional>

namespace
{

// Asks its questions in the real boxes.
class CBoxFrame : public CTestFrame
{
public:
    using CTestFrame::CTestFrame;
    int ShowMessage(const QString &text, const QString &caption, unsigned style) override
    {
        messages << text;
        return CMainFrame::ShowMessage(text, caption, style);
    }
};

class QuestionTitlesTest : public FrameTest
{
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        m_title = g_appTitle;
        g_appTitle = QStringLiteral("THE PROGRAM");
        UseUiStrings({{57714, QStringLiteral("EXPORT")},
                      {180502, QStringLiteral("EXPORT VARIABLES")},
                      {100620, QStringLiteral("UNICODE? %1")},
                      {5785, QStringLiteral("DELETE THE SELECTED VARIABLES?")}});
        frame = std::make_unique<CBoxFrame>(doc.get(), &profile, false);
        frame->show();
        CDataEngine *engine = doc->OpenProjectFile(ProjectPath(), QStringLiteral("MAIN"));
        ASSERT_NE(engine, nullptr);
        ASSERT_TRUE(doc->OnProjectOpened(engine, false));
        ASSERT_TRUE(doc->NewTextGroup());
        CIdArray groups;
        doc->m_store.ListKeys(TOPIC_TEXTGROUPS, groups);
        ASSERT_GT(doc->NewText(groups.first(), QStringLiteral("Interview")), 0);
    }
    void TearDown() override
    {
        for (int slot = TOOL_OVERVIEW_FIRST; slot <= TOOL_OVERVIEW_LAST; ++slot)
            if (QWidget *w = frame->GetToolWindow(slot)) {
                w->close();
                QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            }
        if (frame && doc->HasEngine())
            frame->CloseProject();
        FrameTest::TearDown();
        g_appTitle = m_title;
        UseUiStrings({});
    }

    // Runs `step` and answers No in every box it shows; the title and the
    // first line of each box.
    QStringList Boxes(const std::function<void()> &step)
    {
        QStringList seen;
        QTimer answer;
        answer.setInterval(10);
        QObject::connect(&answer, &QTimer::timeout, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box || !box->isVisible())
                return;
            seen << box->windowTitle() + QStringLiteral(" | ") + box->text().section(u' ', 0, 0);
            box->button(QMessageBox::No)->click();
        });
        answer.start();
        step();
        return seen;
    }

    COverviewTableDlg *TextsWindow()
    {
        for (int slot = TOOL_OVERVIEW_FIRST; slot <= TOOL_OVERVIEW_LAST; ++slot)
            if (auto *w = qobject_cast<COverviewTableDlg *>(frame->GetToolWindow(slot)))
                if (w->Type() == TOPIC_TEXTS)
                    return w;
        return nullptr;
    }

    QString m_title;
};

TEST_F(QuestionTitlesTest, EachQuestionBearsTheTitleOfItsStep)
{
    // The project table and the variables, each to a file.
    frame->fileAnswers = {dir.filePath(QStringLiteral("table.txt"))};
    EXPECT_EQ(Boxes([&] { frame->RunCommand(659); }), QStringList{"EXPORT | UNICODE?"});
    frame->fileAnswers = {dir.filePath(QStringLiteral("variables.txt"))};
    EXPECT_EQ(Boxes([&] { frame->RunCommand(33053); }),
              QStringList{"EXPORT VARIABLES | UNICODE?"});

    // A variable deleted in the texts window.
    frame->RunCommand(32912);
    COverviewTableDlg *w = TextsWindow();
    ASSERT_NE(w, nullptr);
    w->OnCommand(OVC_VARIABLES);
    const int id = w->List()->AddVariableColumn(QStringLiteral("Age"), FIELD_TYPE_INT);
    ASSERT_GT(id, 0);
    CObjectListCtrl *variables = w->VariablesList();
    variables->AddRows({std::uint32_t(id)});
    const int at = int(variables->Model()->Keys().indexOf(std::uint32_t(id)));
    ASSERT_GE(at, 0);
    variables->selectionModel()->select(variables->Model()->index(at, 0),
                                        QItemSelectionModel::Select | QItemSelectionModel::Rows);
    EXPECT_EQ(Boxes([&] { w->OnCommand(OVC_DELETE_VARIABLES); }),
              QStringList{"THE PROGRAM | DELETE"});
}

} // namespace
