// The generators inside the real modeler window: its commands, its drops and
// the models it opens while a kind waits.

#include "generator_fixture.h"

#include "data/topic_ids.h"
#include "modeler/modeler_canvas.h"
#include "modeler/modeler_commands.h"
#include "modeler/modeler_dlg.h"
#include "shell/profile.h"
#include "shell/string_database.h"
#include "ui/command_table.h"
#include "platform/ui_strings.h"

#include <QApplication>
#include <QDialog>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QResource>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace
{

constexpr int ZOOM_IN = 536; // a view command greyed while a kind waits
// The English bundle of the build gives the window its tool bar; other suites
// expect no bundle, so it goes again after each test.
const QString ENGLISH_BUNDLE = QStringLiteral(TALVER_BIN_DIR "/tl2007eng.rcc");

class GeneratorWindowTest : public GeneratorTest
{
protected:
    void SetUp() override
    {
        GeneratorTest::SetUp();
        ASSERT_TRUE(QResource::registerResource(ENGLISH_BUNDLE, QStringLiteral("/lang")));
        profile.SetPath(dir.filePath("talver.ini"));
        code = AddCode(0, QStringLiteral("Trust"));
        dlg = std::make_unique<CModelerDlg>(nullptr, &Store(), &profile, nullptr, true, 0);
        dlg->setAttribute(Qt::WA_DeleteOnClose, false);
        dlg->m_tell = [](const QString &) {};
        dlg->show();
    }
    void TearDown() override
    {
        dlg.reset();
        QResource::unregisterResource(ENGLISH_BUNDLE, QStringLiteral("/lang"));
        GeneratorTest::TearDown();
    }

    bool ButtonEnabled(int id) const
    {
        CModelerToolBar *bar = dlg->ToolBar();
        for (int position = 0; position < bar->ButtonCount(); ++position)
            if (bar->CommandAt(position) == id && bar->ButtonAction(position))
                return bar->ButtonAction(position)->isEnabled();
        ADD_FAILURE() << "no button " << id;
        return false;
    }
    // Drops the code on the map as the drop target does; the option dialog
    // that may open is answered at once.
    void DropCode(bool ok)
    {
        CModelerCanvasState &map = dlg->Map()->State();
        ASSERT_TRUE(dlg->Map()->m_acceptDrop(TOPIC_CODEWORDS, code, {}));
        const int node =
            map.AddObjectNode(TOPIC_CODEWORDS, code, "Trust", 0, false, 0, false, QString(), nullptr);
        QTimer::singleShot(0, [ok] {
            if (auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget()))
                ok ? dialog->accept() : dialog->reject();
        });
        dlg->Map()->m_afterDrop(node);
    }

    CProfile profile;
    int code = 0;
    std::unique_ptr<CModelerDlg> dlg;
};

TEST_F(GeneratorWindowTest, CommandsComeBackWhenTheKindEnds)
{
    for (bool ok : {true, false}) {
        dlg->RunCommand(6000 + MODEL_KIND_ONE_CODE);
        ASSERT_TRUE(dlg->CommandInput().generatorActive);
        EXPECT_FALSE(ButtonEnabled(ZOOM_IN));
        DropCode(ok);
        EXPECT_FALSE(dlg->CommandInput().generatorActive) << ok;
        EXPECT_TRUE(ButtonEnabled(ZOOM_IN)) << ok;
    }
}

TEST_F(GeneratorWindowTest, OpeningAStoredModelEndsAWaitingKind)
{
    // The first model holds two nodes whose ids the new model's title and
    // prompt take again.
    CModelerCanvasState &map = dlg->Map()->State();
    const int first = dlg->OpenModelId();
    map.AddObjectNode(TOPIC_MEMOS, 1, "Memo A", 0, false, 0, false, QString(), nullptr);
    map.AddObjectNode(TOPIC_MEMOS, 2, "Memo B", 0, false, 0, false, QString(), nullptr);
    QList<int> ids;
    for (const MapNode &node : map.m_nodes)
        ids << node.m_nId;

    dlg->RunCommand(6000 + MODEL_KIND_ONE_CODE);
    ASSERT_TRUE(dlg->CommandInput().generatorActive);
    dlg->ModelList()->clearSelection();
    dlg->ModelList()->item(0)->setSelected(true);
    dlg->RunCommand(MCMD_OPEN_MODEL);
    ASSERT_EQ(dlg->OpenModelId(), first);

    EXPECT_FALSE(dlg->CommandInput().generatorActive);
    EXPECT_TRUE(ButtonEnabled(ZOOM_IN));
    EXPECT_TRUE(dlg->Map()->m_acceptDrop(TOPIC_TEXTS, 1, {})); // plain drops again
    DropCode(false);
    // A plain drop: the code joins the model and nothing of it goes.
    ASSERT_EQ(map.m_nodes.size(), 3);
    for (int id : ids)
        EXPECT_GE(map.FindNode(id), 0) << id;
}

TEST_F(GeneratorWindowTest, MenuItemsAreLabelledAndKindsNameTheModelsTheyMake)
{
    CStringDatabase strings;
    ASSERT_TRUE(strings.Open(QStringLiteral(TALVER_BIN_DIR "/TALver2007.str"), 1))
        << strings.LastError().toStdString();
    ASSERT_EQ(strings.GetLanguageColumn(), "ENG");
    strings.InstallAsUiStringProvider();
    dlg->UpdateCommands();

    std::function<void(QMenu *)> walk = [&](QMenu *menu) {
        for (QAction *action : menu->actions()) {
            if (action->isSeparator())
                continue;
            EXPECT_FALSE(action->text().isEmpty()) << "blank item in " << menu->title().toStdString();
            if (action->menu())
                walk(action->menu());
        }
    };
    for (QAction *action : dlg->MenuBar()->actions())
        if (action->menu())
            walk(action->menu());

    auto words = [](QString text) {
        return text.remove(QLatin1Char('&'))
            .replace(QLatin1Char('-'), QLatin1Char(' '))
            .toLower()
            .split(QLatin1Char(' '), Qt::SkipEmptyParts);
    };
    for (int kind = MODEL_KIND_ONE_CASE; kind <= MODEL_KIND_CODE_SUBCODE; ++kind) {
        // A model's name may misspell its last word; its first two words say
        // what it is built around.
        const QStringList name = words(CModelGenerator::KindName(kind)).mid(0, 2);
        const QStringList menu = words(CCommandTable::MenuText(6000 + kind));
        EXPECT_EQ(menu.mid(0, 2), name) << kind << " " << menu.join(' ').toStdString();
    }

    // In German the two-case model is made under the name its item offers.
    CStringDatabase german;
    ASSERT_TRUE(german.Open(QStringLiteral(TALVER_BIN_DIR "/TALver2007.str"), 0))
        << german.LastError().toStdString();
    ASSERT_EQ(german.GetLanguageColumn(), "GER");
    german.InstallAsUiStringProvider();
    EXPECT_EQ(CModelGenerator::KindName(MODEL_KIND_TWO_CASE),
              CCommandTable::MenuText(6000 + MODEL_KIND_TWO_CASE).remove(QLatin1Char('&')));
    dlg->RunCommand(6000 + MODEL_KIND_TWO_CASE);
    EXPECT_EQ(dlg->Map()->State().m_model.m_name, QStringLiteral("Zwei-Fall-Modell"));
    dlg.reset(); // closed while the string databases it reads are open
}

} // namespace
