// The modeler windows as the frame connects them: node clicks in the sync
// mode, file nodes through the frame's file dialog, nodes between map and
// library, and the second window.

#include "frame_fixture.h"

#include "data/coding_fields.h"
#include "data/topic_ids.h"
#include "modeler/modeler_canvas.h"
#include "modeler/modeler_commands.h"
#include "modeler/modeler_dlg.h"
#include "shell/app_globals.h"
#include "ui/format_bar.h"

#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace
{

class CModelerFrame : public CTestFrame
{
public:
    using CTestFrame::CTestFrame;

    QStringList opened; // "file|folder"
    QString newCodeName;

    bool OpenLinkedDocument(const QString &file, const QString &folder) override
    {
        opened << file + QLatin1Char('|') + folder;
        return true;
    }
    bool AskForNewCode(QString &name, std::uint32_t &color, QString &memo) override
    {
        name = newCodeName;
        color = 0xFF;
        memo.clear();
        return !name.isEmpty();
    }
};

class ModelerFrameTest : public FrameTest
{
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        savedBackupDir = g_backupDir;
        g_backupDir = dir.filePath(QStringLiteral("external"));
        ASSERT_TRUE(QDir().mkpath(g_backupDir));
        mf = new CModelerFrame(doc.get(), &profile, false);
        frame.reset(mf);
        frame->show();
        CDataEngine *engine = doc->OpenProjectFile(ProjectPath(), QStringLiteral("MAIN"));
        ASSERT_NE(engine, nullptr);
        ASSERT_TRUE(doc->OnProjectOpened(engine, false));
        ASSERT_TRUE(doc->NewTextGroup());
        CIdArray groups;
        doc->m_store.ListKeys(TOPIC_TEXTGROUPS, groups);
        text = doc->NewText(groups.first(), QStringLiteral("Interview"));
        code = doc->NewCode(0, QStringLiteral("Trust"), 0x0000FF);
        frame->OnModeler();
        window = frame->ModelerWindow(true);
        ASSERT_NE(window, nullptr);
        window->m_tell = [](const QString &) {};
        map = window->Map();
    }
    void TearDown() override
    {
        g_backupDir = savedBackupDir;
        FrameTest::TearDown();
    }
    int Index(CModelerCanvas *canvas, int nodeId) const { return canvas->State().FindNode(nodeId); }

    CModelerFrame *mf = nullptr;
    CModelerDlg *window = nullptr;
    CModelerCanvas *map = nullptr;
    QString savedBackupDir;
    int text = 0, code = 0;
};

} // namespace

TEST_F(ModelerFrameTest, NodeClicksFollowTheProjectOnlyInTheSyncMode)
{
    const int codeNode = window->AddObjectNode(TOPIC_CODEWORDS, code, QStringLiteral("Trust"), 0, false, nullptr);
    const int textNode = window->AddObjectNode(TOPIC_TEXTS, text, QStringLiteral("Interview"), 0, false, nullptr);
    const int freeNode = window->AddObjectNode(0, 0, QStringLiteral("Notes"), 2, false, nullptr);
    map->State().m_nodes[Index(map, freeNode)].m_strLinkFile = QStringLiteral("/data/notes.txt");
    auto recentCodes = [this] {
        QList<int> ids;
        QStringList texts;
        frame->FormatBar()->GetCodeList(ids, texts);
        return ids;
    };

    // Without the sync mode neither a click nor a double click reaches the frame.
    map->NotifyNodeClicked(Index(map, codeNode), QPoint(5, 5));
    map->OpenNodeTarget(Index(map, textNode), QPoint(5, 5));
    map->OpenNodeTarget(Index(map, freeNode), QPoint(5, 5));
    EXPECT_FALSE(recentCodes().contains(code));
    EXPECT_EQ(doc->m_nOpenTextId, 0);
    EXPECT_TRUE(mf->opened.isEmpty());

    map->State().m_bSync = true;
    map->NotifyNodeClicked(Index(map, codeNode), QPoint(5, 5));
    EXPECT_TRUE(recentCodes().contains(code));
    map->OpenNodeTarget(Index(map, textNode), QPoint(5, 5));
    EXPECT_EQ(doc->m_nOpenTextId, text);
    map->OpenNodeTarget(Index(map, freeNode), QPoint(5, 5));
    EXPECT_EQ(mf->opened, QStringList{QStringLiteral("/data/notes.txt|") + g_backupDir});
}

TEST_F(ModelerFrameTest, ObjectCommandsOfANodeRunOnItsObject)
{
    const int sub1 = doc->NewCode(code, QStringLiteral("Trust in people"), 0x00FF00);
    const int sub2 = doc->NewCode(code, QStringLiteral("Trust in things"), 0x00FF00);
    const int codeNode = window->AddObjectNode(TOPIC_CODEWORDS, code, QStringLiteral("Trust"), 0, false, nullptr);
    const int textNode = window->AddObjectNode(TOPIC_TEXTS, text, QStringLiteral("Interview"), 0, false, nullptr);

    // "Subcodes of the code" puts the subcodes on the map, linked from the node.
    map->m_onWindowCommand(33186, Index(map, codeNode), QPoint());
    QList<int> linked;
    for (const MapLink &link : map->State().m_links) {
        EXPECT_EQ(link.m_nFromId, codeNode);
        linked << map->State().m_nodes[Index(map, link.m_nToId)].m_nObjectId;
    }
    EXPECT_EQ(linked, (QList<int>{sub1, sub2}));

    // The others go through the object-command dispatcher with the node as
    // the context: "codes of the text" links the text's code to its node.
    CodingRow coding;
    coding.textId = text;
    coding.codeId = sub2;
    coding.startChar = 0;
    coding.finishChar = 4;
    int action = 0;
    doc->InsertCoding(coding, action);
    map->m_onWindowCommand(20132, Index(map, textNode), QPoint());
    ASSERT_EQ(map->State().m_links.size(), 3);
    const MapLink &last = map->State().m_links.last();
    EXPECT_EQ(last.m_nFromId, textNode);
    EXPECT_EQ(map->State().m_nodes[Index(map, last.m_nToId)].m_nObjectId, sub2);
}

TEST_F(ModelerFrameTest, FileCommandsUseTheFrameDialogAndCopyTheFile)
{
    const QString any = MakeFile(QStringLiteral("minutes.txt"), "<kml/>");
    const QString kml = MakeFile(QStringLiteral("route.KML"), "<kml/>");
    const QString spot = MakeFile(QStringLiteral("spot.kml"), "<kml/>");
    CanvasMenuPlan space;
    space.menuId = MENU_CANVAS_SPACE;

    // Cancelled dialogs leave the model as it was.
    map->RunPopupCommand(space, CMD_FILE_NODE_HERE, QPoint(50, 50));
    map->RunPopupCommand(space, CMD_GEO_LINK, QPoint(50, 50));
    EXPECT_TRUE(map->State().m_nodes.isEmpty());
    EXPECT_EQ(mf->fileKinds, (QList<int>{12, 13}));

    mf->fileAnswers = {any, kml};
    map->RunPopupCommand(space, CMD_FILE_NODE_HERE, QPoint(50, 50));
    map->RunPopupCommand(space, CMD_GEO_LINK, QPoint(150, 50));
    ASSERT_EQ(map->State().m_nodes.size(), 2);
    const MapNode &fileNode = map->State().m_nodes[0];
    EXPECT_EQ(fileNode.m_strText, any);
    EXPECT_EQ(fileNode.m_strLinkFile, any);
    EXPECT_FALSE(fileNode.m_bShowSymbol);
    const MapNode &geoNode = map->State().m_nodes[1];
    EXPECT_EQ(geoNode.m_strGeoLink, kml);
    EXPECT_TRUE(geoNode.m_strLinkFile.isEmpty());
    EXPECT_EQ(geoNode.m_crBorder, 0xFF0000C4u);
    // Each node stands centred on its click point.
    const PointF centre = map->State().DeviceToModel(150, 50);
    EXPECT_FLOAT_EQ(geoNode.m_x + geoNode.m_w / 2, centre.x);

    // A KML file for a node that is there already.
    CanvasMenuPlan onNode;
    onNode.menuId = MENU_CANVAS_NODE;
    onNode.hit = 0;
    mf->fileAnswers = {spot};
    map->RunPopupCommand(onNode, CMD_GEO_LINK, QPoint(50, 50));
    EXPECT_EQ(map->State().m_nodes[0].m_strGeoLink, spot);
    EXPECT_EQ(mf->fileKinds.mid(2), (QList<int>{12, 13, 13}));

    QStringList copies = QDir(g_backupDir).entryList(QDir::Files, QDir::Name);
    EXPECT_EQ(copies, (QStringList{"minutes.txt", "route.KML", "spot.kml"}));
}

TEST_F(ModelerFrameTest, FreeNodesGoIntoTheLibraryAndBackOntoTheMap)
{
    CModelerCanvas *library = window->Library();
    const qsizetype before = library->State().m_nodes.size();
    const int freeNode = window->AddObjectNode(0, 0, QStringLiteral("Idea"), 3, false, nullptr);
    map->State().m_nodes[Index(map, freeNode)].m_crFill = 0xFF123456;
    map->SendNodeToWindow(Index(map, freeNode), true);
    ASSERT_EQ(library->State().m_nodes.size(), before + 1);
    // Library nodes carry the look, not the text.
    const MapNode &kept = library->State().m_nodes.last();
    EXPECT_TRUE(kept.m_strText.isEmpty());
    EXPECT_EQ(kept.m_crFill, 0xFF123456u);

    library->SendNodeToWindow(int(library->State().m_nodes.size() - 1), false);
    ASSERT_EQ(map->State().m_nodes.size(), 2);
    const MapNode &copy = map->State().m_nodes.last();
    EXPECT_NE(copy.m_nId, freeNode);
    EXPECT_EQ(copy.m_crFill, 0xFF123456u);
    EXPECT_EQ(copy.m_nObjectTopic, 0);
}

TEST_F(ModelerFrameTest, TheSecondWindowIsConnectedAsItself)
{
    window->RunCommand(MCMD_NEW_MODEL);
    window->RunCommand(MCMD_NEW_MODEL);
    QListWidget *models = window->ModelList();
    ASSERT_GE(models->count(), 2);
    for (int row = 0; row < models->count(); ++row) {
        if (models->item(row)->data(Qt::UserRole).toInt() != window->OpenModelId()) {
            models->clearSelection();
            models->item(row)->setSelected(true);
            break;
        }
    }
    window->RunCommand(MCMD_SECOND_WINDOW);
    CModelerDlg *second = frame->ModelerWindow(false);
    ASSERT_NE(second, nullptr);
    second->m_tell = [](const QString &) {};
    CModelerCanvas *map2 = second->Map();

    // A new code from the second window's empty-space menu lands on its map.
    mf->newCodeName = QStringLiteral("Hope");
    map2->m_onWindowCommand(CMD_NEW_CODE_HERE, -1, map2->viewport()->mapToGlobal(QPoint(40, 40)));
    ASSERT_EQ(map2->State().m_nodes.size(), 1);
    EXPECT_EQ(map2->State().m_nodes[0].m_strText, QStringLiteral("Hope"));
    EXPECT_TRUE(map->State().m_nodes.isEmpty());

    // Its clicks, file dialog and library reach the frame as the first's do.
    const int textNode = second->AddObjectNode(TOPIC_TEXTS, text, QStringLiteral("Interview"), 0, false, nullptr);
    map2->State().m_bSync = true;
    map2->OpenNodeTarget(Index(map2, textNode), QPoint(5, 5));
    EXPECT_EQ(doc->m_nOpenTextId, text);
    CanvasMenuPlan space;
    space.menuId = MENU_CANVAS_SPACE;
    map2->RunPopupCommand(space, CMD_FILE_NODE_HERE, QPoint(10, 10));
    EXPECT_EQ(mf->fileKinds, QList<int>{12});
    EXPECT_TRUE(second->Library()->m_onSendNode != nullptr);
    second->close();
    delete second;
}

// A node stays on the map after its code is deleted: a click on it, a double
// click and its node commands say that the code is gone and do nothing.
TEST_F(ModelerFrameTest, ANodeOfADeletedCodeIsRefusedWithAWord)
{
    const int other = doc->NewCode(0, QStringLiteral("Doubt"), 0x00FF00);
    const int codeNode =
        window->AddObjectNode(TOPIC_CODEWORDS, code, QStringLiteral("Trust"), 0, false, nullptr);
    frame->FormatBar()->AddRecentCode(other);
    ASSERT_TRUE(doc->DeleteObject(TOPIC_CODEWORDS, code));
    ASSERT_GE(Index(map, codeNode), 0);
    map->State().m_bSync = true;
    mf->messages.clear();

    map->NotifyNodeClicked(Index(map, codeNode), QPoint(5, 5));
    EXPECT_EQ(mf->messages.size(), 1);
    EXPECT_EQ(frame->FormatBar()->GetSelectedCodeId(), other);
    map->OpenNodeTarget(Index(map, codeNode), QPoint(5, 5));
    EXPECT_EQ(mf->messages.size(), 2);
    map->m_onWindowCommand(33186, Index(map, codeNode), QPoint()); // its subcodes
    EXPECT_EQ(mf->messages.size(), 3);
    EXPECT_TRUE(map->State().m_links.isEmpty());
}

// Nodes of the newest code and the newest text stay on the map after both are
// deleted and a new code and a new text made, which a project that gave
// numbers again would have given their numbers: a click, a double click and
// a node command say the object is gone and leave the new ones alone.
TEST_F(ModelerFrameTest, ANodeWhoseNumberANewObjectWouldTakeNamesNothing)
{
    const int codeNode =
        window->AddObjectNode(TOPIC_CODEWORDS, code, QStringLiteral("Trust"), 0, false, nullptr);
    const int textNode =
        window->AddObjectNode(TOPIC_TEXTS, text, QStringLiteral("Interview"), 0, false, nullptr);
    ASSERT_EQ(doc->m_store.GetLargestKey(TOPIC_CODEWORDS), code);
    ASSERT_EQ(doc->m_store.GetLargestKey(TOPIC_TEXTS), text);
    ASSERT_TRUE(doc->DeleteObject(TOPIC_CODEWORDS, code));
    ASSERT_TRUE(doc->DeleteObject(TOPIC_TEXTS, text));
    const int hospital = doc->NewCode(0, QStringLiteral("hospital"), 0x00FF00);
    CIdArray groups;
    doc->m_store.ListKeys(TOPIC_TEXTGROUPS, groups);
    const int another = doc->NewText(groups.first(), QStringLiteral("Another"));
    EXPECT_GT(hospital, code);
    EXPECT_GT(another, text);
    map->State().m_bSync = true;
    mf->messages.clear();

    map->NotifyNodeClicked(Index(map, codeNode), QPoint(5, 5));
    EXPECT_EQ(mf->messages.size(), 1);
    EXPECT_NE(frame->FormatBar()->GetSelectedCodeId(), hospital);
    map->OpenNodeTarget(Index(map, textNode), QPoint(5, 5));
    EXPECT_EQ(mf->messages.size(), 2);
    EXPECT_NE(doc->m_nOpenTextId, another);
    map->m_onWindowCommand(33186, Index(map, codeNode), QPoint()); // its subcodes
    EXPECT_EQ(mf->messages.size(), 3);
    EXPECT_TRUE(map->State().m_links.isEmpty());
}

// With the map following the project, a press on a node whose code is gone
// brings up the box while the button is down, and the box takes the
// release. Once it is answered the node stays where it is while the pointer
// moves with no button held, on the map and in the stored model.
TEST_F(ModelerFrameTest, ANodeDoesNotFollowThePointerAfterTheBoxOfAGoneObject)
{
    const int codeNode =
        window->AddObjectNode(TOPIC_CODEWORDS, code, QStringLiteral("Trust"), 0, false, nullptr);
    ASSERT_TRUE(doc->DeleteObject(TOPIC_CODEWORDS, code));
    map->State().m_bSync = true;
    auto node = [&]() -> const MapNode & { return map->State().m_nodes[Index(map, codeNode)]; };
    // Hits need the node laid out, which its first paint does.
    map->viewport()->update();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !node().m_bLayoutDirty; }, 30000));
    const float x = node().m_x, y = node().m_y;
    const QPoint at = map->State().ModelToDevice(node().SymbolRect()).center();

    int boxes = 0;
    mf->onMessage = [&](const QString &) {
        // The box as the user meets it: the button goes up over it, then OK.
        QMessageBox box(QMessageBox::Warning, QStringLiteral("TALVER"), QStringLiteral("gone"),
                        QMessageBox::Ok, window);
        QTimer::singleShot(0, &box, [&box] {
            QTest::mouseRelease(&box, Qt::LeftButton);
            box.button(QMessageBox::Ok)->click();
        });
        box.exec();
        ++boxes;
    };
    QTest::mousePress(map->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    ASSERT_EQ(boxes, 1);
    for (int step = 1; step <= 3; ++step) {
        const QPoint p = at + QPoint(20 * step, 12 * step);
        QMouseEvent move(QEvent::MouseMove, p, map->viewport()->mapToGlobal(p), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(map->viewport(), &move);
    }
    EXPECT_EQ(node().m_x, x);
    EXPECT_EQ(node().m_y, y);
    EXPECT_FALSE(map->Controller().IsDragging());

    ASSERT_TRUE(map->State().SaveModel());
    CModelerCanvasState stored;
    stored.Attach(&doc->m_store, nullptr);
    ASSERT_TRUE(stored.LoadModel(map->State().m_model.m_id));
    const int index = stored.FindNode(codeNode);
    ASSERT_GE(index, 0);
    EXPECT_EQ(stored.m_nodes[index].m_x, x);
    EXPECT_EQ(stored.m_nodes[index].m_y, y);
    EXPECT_EQ(boxes, 1);
}
