// The models' numbers as the modeler window meets them: a damaged mark is
// set back when the project opens, so the window opens with a model and
// Model > New and a model file's import go on; where no number is left, they
// say why and the open model stays as it was.

#include "modeler_fixture.h"

#include "data/model_record.h"
#include "data/project_doc_support.h"
#include "modeler/modeler_canvas.h"
#include "modeler/modeler_commands.h"
#include "modeler/modeler_dlg.h"
#include "platform/sql_database.h"
#include "shell/profile.h"

#include <QListWidget>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <limits>

namespace
{

constexpr int LIMIT = std::numeric_limits<int>::max();

class ModelNumbersWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        UseModelerStrings();
        UseUiStrings({{1042, QStringLiteral("Text")},
                      {1050, QStringLiteral("New model")},
                      {102708, QStringLiteral("NOT STORED %s")},
                      {181302, QStringLiteral("MARKS SET BACK:")},
                      {181303, QStringLiteral("%s: %s, now %s")},
                      {181304, QStringLiteral("USED UP %s %s")},
                      {181390, QStringLiteral("Models")}});
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath(QStringLiteral("p.tl3"));
        profile.SetPath(dir.filePath(QStringLiteral("talver.ini")));
    }
    void TearDown() override
    {
        doc.reset();
        SetUiStringProvider(nullptr);
    }

    // A project file holding the model rows (the first with one node) and
    // the models' mark.
    void MakeProject(const QList<int> &rows, const QString &mark)
    {
        {
            std::unique_ptr<CTalDoc> maker;
            ASSERT_NO_FATAL_FAILURE(OpenProjectDocument(maker, path));
        }
        CSqlDatabase db;
        ASSERT_TRUE(db.Open(path, SqlOpenMode::Exclusive));
        for (int id : rows)
            ASSERT_TRUE(db.Execute(
                QStringLiteral("INSERT INTO sys_Models ([ID],[Name]) VALUES (?1,?2)"),
                {CSqlValue::FromInt(id), CSqlValue::FromText(QStringLiteral("Map %1").arg(id))}));
        ASSERT_TRUE(db.Execute(
            QStringLiteral("INSERT INTO sys_Setup ([Key],[Value]) VALUES ('HighestKeyModels',?1)"),
            {CSqlValue::FromText(mark)}));
        db.Close();
        if (rows.isEmpty())
            return;
        // The first model gets a node through the canvas, as the window stores it.
        std::unique_ptr<CTalDoc> maker;
        ASSERT_NO_FATAL_FAILURE(OpenProjectDocument(maker, path));
        FakeCanvasOwner owner;
        CModelerCanvasState map;
        map.Attach(&maker->m_store, &owner);
        ASSERT_TRUE(map.LoadModel(rows.first()));
        map.AddFreeNode(2);
        ASSERT_TRUE(map.SaveModel());
    }

    std::unique_ptr<CModelerDlg> OpenWindow()
    {
        auto dlg =
            std::make_unique<CModelerDlg>(nullptr, &doc->m_store, &profile, nullptr, true, 0);
        dlg->setAttribute(Qt::WA_DeleteOnClose, false);
        dlg->m_tell = [this](const QString &text) { windowTold << text; };
        dlg->m_ask = [](const QString &) { return true; };
        dlg->Map()->m_tell = dlg->m_tell;
        const QString file = dir.filePath(QStringLiteral("plan.mod"));
        dlg->Map()->m_chooseSaveFile = [file](const char *, const QString &, const QString &,
                                              QString *) { return file; };
        dlg->Map()->m_chooseOpenFile = [file](const char *, const QString &, const QString &) {
            return file;
        };
        dlg->show();
        return dlg;
    }

    QList<int> StoredIds()
    {
        QList<int> ids;
        QStringList names;
        doc->m_store.ListModels(ids, names);
        return ids;
    }
    static QList<int> ListedIds(CModelerDlg *dlg)
    {
        QList<int> ids;
        for (int i = 0; i < dlg->ModelList()->count(); ++i)
            ids << dlg->ModelList()->item(i)->data(Qt::UserRole).toInt();
        return ids;
    }

    QTemporaryDir dir;
    QString path;
    CProfile profile;
    std::unique_ptr<CTalDoc> doc;
    RecordingSink told;
    QStringList windowTold;
};

TEST_F(ModelNumbersWindowTest, EachDamagedMarkLetsNewModelsComeOrSaysWhyNot)
{
    const struct {
        const char *name;
        QList<int> rows;
        QString mark;
        QString opening; // what the opening says, empty: nothing
        int opened;      // the model the window opens with
        int made;        // the number Model > New gives, 0: none left
    } cases[] = {
        {"MarkAtTheLimitWithoutModels",
         {},
         QString::number(LIMIT),
         QStringLiteral("MARKS SET BACK:\n\nModels: 2147483647, now 0"),
         1,
         2},
        {"MarkAtTheLimit",
         {1, 2},
         QString::number(LIMIT),
         QStringLiteral("MARKS SET BACK:\n\nModels: 2147483647, now 2"),
         1,
         3},
        {"MarkBelowTheLargestModel", {1, 5}, QStringLiteral("3"), QString(), 1, 6},
        {"AModelAtTheLimit", {1, LIMIT}, QStringLiteral("0"), QString(), 1, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(path);
        ASSERT_NO_FATAL_FAILURE(MakeProject(c.rows, c.mark));
        told.messages.clear();
        windowTold.clear();
        ASSERT_NO_FATAL_FAILURE(OpenProjectAsTheProgram(doc, path, &told));
        EXPECT_EQ(told.messages, c.opening.isEmpty() ? QStringList() : QStringList{c.opening});
        told.messages.clear();

        std::unique_ptr<CModelerDlg> dlg = OpenWindow();
        EXPECT_EQ(dlg->OpenModelId(), c.opened);
        const QList<int> before = StoredIds();
        EXPECT_EQ(ListedIds(dlg.get()), before);
        const int nodes = int(dlg->Map()->State().m_nodes.size());
        dlg->RunCommand(MCMD_EXPORT_MODEL);

        dlg->RunCommand(MCMD_NEW_MODEL);
        if (c.made != 0) {
            EXPECT_EQ(dlg->OpenModelId(), c.made);
            EXPECT_EQ(StoredIds(), before + QList<int>{c.made});
            dlg->RunCommand(MCMD_IMPORT_MODEL);
            EXPECT_EQ(dlg->OpenModelId(), c.made + 1);
            EXPECT_EQ(int(dlg->Map()->State().m_nodes.size()), nodes);
            EXPECT_EQ(StoredIds(), (before + QList<int>{c.made, c.made + 1}));
            EXPECT_TRUE(told.messages.isEmpty()) << told.messages.join(u'|').toStdString();
        } else {
            // Refused with its reason, once per command; the open model and
            // the list stay, and nothing else is said.
            EXPECT_EQ(told.messages, QStringList{QStringLiteral("USED UP Models 2147483647")});
            dlg->RunCommand(MCMD_IMPORT_MODEL);
            EXPECT_EQ(told.messages, (QStringList{QStringLiteral("USED UP Models 2147483647"),
                                                  QStringLiteral("USED UP Models 2147483647")}));
            EXPECT_EQ(dlg->OpenModelId(), c.opened);
            EXPECT_EQ(int(dlg->Map()->State().m_nodes.size()), nodes);
            EXPECT_EQ(dlg->Map()->State().m_model.m_id, c.opened);
            EXPECT_EQ(ListedIds(dlg.get()), before);
            EXPECT_EQ(StoredIds(), before);
        }
        EXPECT_TRUE(windowTold.isEmpty()) << windowTold.join(u'|').toStdString();
        dlg->close();
        dlg.reset();
        EXPECT_TRUE(windowTold.isEmpty()) << windowTold.join(u'|').toStdString();
        // The model open when the window closed was stored whole.
        FakeCanvasOwner owner;
        CModelerCanvasState again;
        again.Attach(&doc->m_store, &owner);
        ASSERT_TRUE(again.LoadModel(c.made != 0 ? c.made + 1 : c.opened));
        EXPECT_EQ(int(again.m_nodes.size()), nodes);
        doc.reset();
    }
}

// The open model deleted where no number is left: no new model comes, and
// nothing of the deleted one is stored again under its number when the window
// closes.
TEST_F(ModelNumbersWindowTest, TheDeletedOpenModelIsNotStoredAgain)
{
    ASSERT_NO_FATAL_FAILURE(MakeProject({LIMIT}, QStringLiteral("0")));
    ASSERT_NO_FATAL_FAILURE(OpenProjectAsTheProgram(doc, path, &told));
    std::unique_ptr<CModelerDlg> dlg = OpenWindow();
    ASSERT_EQ(dlg->OpenModelId(), LIMIT);
    ASSERT_EQ(dlg->Map()->State().m_nodes.size(), 1);
    dlg->ModelList()->item(0)->setSelected(true);
    dlg->RunCommand(MCMD_DELETE_MODEL);
    EXPECT_TRUE(StoredIds().isEmpty());
    EXPECT_EQ(told.messages, QStringList{QStringLiteral("USED UP Models 2147483647")});
    EXPECT_TRUE(dlg->Map()->State().m_nodes.isEmpty());
    dlg->close();
    dlg.reset();
    EXPECT_TRUE(StoredIds().isEmpty());
}

} // namespace
