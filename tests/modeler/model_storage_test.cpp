/*
 * Exercises the storage side of CModelerCanvasState: models kept as project rows, model files
 * exported and imported, and the library file shared between windows. The fixture installs the
 * strings, opens a database in a temporary folder and hands the engine to the store before it
 * attaches the canvas, so a test starts with a canvas that can save. A typical test fills the
 * canvas, saves or exports it, and reads the row or the bytes back without going through that
 * canvas. The file tests then change or cut the exported bytes at computed offsets, import them,
 * and compare the model list and the open model before and after. Library tests attach no store
 * and work on a file path given by the fake owner.
 */
#include "modeler_fixture.h"

#include "data/data_engine.h"
#include "data/topic_ids.h"
#include "data/topic_store.h"
#include "support/test_files.h"

#include <QFile>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>

namespace
{

// The canvas is given pointers to the store and the owner, and the store a pointer to the engine.
// Members are destroyed in reverse order, so the canvas goes first and the folder last; keep that
// order when adding a member.
class ModelStorageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        UseModelerStrings();
        // A fatal failure in SetUp makes googletest skip the test body, so no test runs on a
        // database that did not open.
        ASSERT_TRUE(engine.OpenDatabase(dir.filePath("project.tl3")));
        store.SetEngine(&engine);
        owner.libraryPath = dir.filePath("TALGraph.tgb");
        canvas.Attach(&store, &owner);
    }

    QList<int> Ids()
    {
        QList<int> ids;
        QStringList names;
        store.ListModels(ids, names);
        return ids;
    }
    // Reads the row afresh from the store, so a test sees what was written and not what the canvas
    // holds. The result of LoadModel is not checked here; a failed read shows only in the fields
    // the caller compares.
    ModelRecord Row(int id)
    {
        ModelRecord record;
        record.m_id = id;
        store.LoadModel(record);
        return record;
    }

    QTemporaryDir dir;
    CDataEngine engine;
    CTopicStore store;
    FakeCanvasOwner owner;
    CModelerCanvasState canvas;
};

TEST_F(ModelStorageTest, NewSaveLoadRenameAndCopy)
{
    QString name;
    const int first = canvas.NewModel(1, &name);
    ASSERT_GT(first, 0);
    EXPECT_EQ(name, "One-Case-Model");
    EXPECT_TRUE(Row(first).m_data.isEmpty()); // stored at once, empty
    // The list is minimum, maximum, page and position. A map scrolls from -2500 to 2500, while the
    // library begins at 0.
    EXPECT_EQ(owner.hBar, (QList<int>{-2500, 2500, 10, 0}));

    // A new model numbers its nodes from 1, so these two become 1 and 2, the ids that the link
    // names.
    canvas.m_nodes.append(LaidOutNode(canvas.NextNodeId(), 0, 0, 30, 30));
    canvas.m_nodes.append(LaidOutNode(canvas.NextNodeId(), 50, 0, 30, 30));
    canvas.AddLink(1, 2, 1, 1, 0xFF000000);
    ASSERT_TRUE(canvas.SaveModel());
    // After a save the block is in the row only; the open record does not keep a second copy
    // beside the nodes and links.
    EXPECT_TRUE(canvas.m_model.m_data.isEmpty());

    const int second = canvas.NewModel(0);
    EXPECT_GT(second, first);
    EXPECT_TRUE(canvas.m_nodes.isEmpty());

    ASSERT_TRUE(canvas.LoadModel(first));
    EXPECT_EQ(canvas.m_model.m_id, first);
    EXPECT_EQ(canvas.m_nodes.size(), 2);
    EXPECT_EQ(canvas.m_links.size(), 1);
    // A deleted node's id is not given again.
    canvas.m_nodes.removeLast();
    // Only node 1 is left, yet the next id is 3 and not 2, so the counter is kept apart from the
    // nodes present.
    EXPECT_EQ(canvas.NextNodeId(), 3);

    // A row that cannot be read leaves the open model and its id.
    EXPECT_FALSE(canvas.LoadModel(999));
    EXPECT_EQ(canvas.m_model.m_id, first);
    // One node, not two: the failed load neither cleared the canvas nor brought the removed node
    // back.
    EXPECT_EQ(canvas.m_nodes.size(), 1);

    // Renaming the open model keeps its content in the project.
    ASSERT_TRUE(canvas.RenameModel(first, "Plan"));
    EXPECT_EQ(Row(first).m_name, "Plan");
    // The open record has an empty m_data after a save, so a rename that wrote that record as it
    // stands would wipe the stored content.
    EXPECT_FALSE(Row(first).m_data.isEmpty());
    // The second model is not the open one, so its new name has to reach the row without a load
    // into the canvas.
    ASSERT_TRUE(canvas.RenameModel(second, "Other"));
    EXPECT_EQ(Row(second).m_name, "Other");
    EXPECT_FALSE(canvas.RenameModel(999, "None"));

    // SaveModelAs uses this variable both ways: the id of the model to copy goes in, the id of the
    // new row comes out. The new name is string 1056, "Copy of", followed by the old name.
    int copyId = first;
    QString copyName;
    ASSERT_TRUE(canvas.SaveModelAs(copyId, copyName));
    EXPECT_GT(copyId, second);
    EXPECT_EQ(copyName, "Copy of Plan");
    const ModelRecord original = Row(first), copy = Row(copyId);
    EXPECT_EQ(copy.m_name, "Copy of Plan");
    EXPECT_EQ(copy.m_author, original.m_author);
    EXPECT_EQ(copy.m_date.m_date, original.m_date.m_date);
    EXPECT_EQ(QByteArray(copy.m_data), QByteArray(original.m_data));
    EXPECT_EQ(canvas.m_model.m_id, first); // the open model stays
}

TEST_F(ModelStorageTest, WithoutAStoreNothingChanges)
{
    // This state is never attached. Calls that return an id answer 0 and the others false, and
    // none may reach for the absent store or owner.
    CModelerCanvasState alone;
    QString name;
    int id = 1;
    EXPECT_EQ(alone.NewModel(1, &name), 0);
    EXPECT_FALSE(alone.SaveModel());
    EXPECT_FALSE(alone.LoadModel(1));
    EXPECT_FALSE(alone.RenameModel(1, "x"));
    EXPECT_FALSE(alone.SaveModelAs(id, name));
    QString imported;
    EXPECT_EQ(alone.ImportModelFileFrom(dir.filePath("none.mod"), imported), 0);
}

TEST_F(ModelStorageTest, ModelFilesExportAndImport)
{
    canvas.NewModel(0);
    canvas.m_model.m_name = "A";
    canvas.m_model.m_author = "";
    canvas.m_nodes.append(LaidOutNode(canvas.NextNodeId(), 5, 5, 30, 30));
    canvas.m_nodes[0].m_strText = "Node";

    // The extension is added only where the path has none, so a name typed with another extension
    // is kept.
    EXPECT_EQ(CModelerCanvasState::ModelFilePathWithExtension("/x/plan"), "/x/plan.mod");
    EXPECT_EQ(CModelerCanvasState::ModelFilePathWithExtension("/x/plan.txt"), "/x/plan.txt");

    // The chosen path has no extension, but the file is read back as plan.mod, which shows that
    // the export completes the name itself.
    owner.savePath = dir.filePath("plan");
    ASSERT_TRUE(canvas.ExportModelFile());
    const QByteArray file = ReadFile(dir.filePath("plan.mod"));
    ASSERT_GT(file.size(), 26);
    // The mark FF FE, the length 1 in four bytes, "A" in two bytes and the length 0 of the empty
    // author make 2 + 4 + 2 + 4 = 12 bytes. The size is passed because the literal contains zeros.
    EXPECT_EQ(file.left(12), QByteArray("\xFF\xFE\x01\x00\x00\x00\x41\x00\x00\x00\x00\x00", 12));
    std::int32_t status = -1;
    // The date fills bytes 12 to 23 and its last four bytes are the status, so the block begins
    // with its version at byte 24.
    std::memcpy(&status, file.constData() + 20, 4);
    EXPECT_EQ(status, 0);
    std::int32_t version = 0;
    std::memcpy(&version, file.constData() + 24, 4);
    EXPECT_EQ(version, MODEL_BLOB_VERSION);
    // The block is padded with zeros to a multiple of 16 bytes; the 24 bytes of the header are not
    // counted.
    EXPECT_EQ((file.size() - 24) % 16, 0);

    // The import lists the new model under the file's name and stores its
    // content at once.
    const int before = Ids().size();
    QString name;
    owner.openPath = dir.filePath("plan.mod");
    const int imported = canvas.ImportModelFile(name);
    ASSERT_GT(imported, 0);
    // This is the name written in the header, "A", and not one taken from the path plan.mod.
    EXPECT_EQ(name, "A");
    EXPECT_EQ(Ids().size(), before + 1);
    EXPECT_EQ(Row(imported).m_name, "A");
    EXPECT_FALSE(Row(imported).m_data.isEmpty());
    // The import also opens the model: the canvas now shows the node read from the file.
    ASSERT_EQ(canvas.m_nodes.size(), 1);
    EXPECT_EQ(canvas.m_nodes[0].m_strText, "Node");

    // Files cut inside the header, missing or not ours add no model.
    const QList<QByteArray> damaged = {QByteArray(), QByteArray("\xFF\xFE\x05\x00", 4),
                                       file.left(14), QByteArray("\xFF\xFE\xFF\xFF\xFF\x7F", 6)};
    // The four cases are an empty file, a length cut after two of its four bytes, a header cut
    // inside the date, and a name length of 0x7FFFFFFF with no characters behind it. The last one
    // must not lead to a huge allocation or a read past the end.
    for (const QByteArray &bytes : damaged) {
        WriteFile(dir.filePath("bad.mod"), bytes);
        owner.errors.clear();
        EXPECT_EQ(canvas.ImportModelFileFrom(dir.filePath("bad.mod"), name), 0);
        EXPECT_EQ(owner.errors, QStringList{"read " + dir.filePath("bad.mod") + ": Not a model file."});
        EXPECT_EQ(Ids().size(), before + 1);
    }
    EXPECT_EQ(canvas.ImportModelFileFrom(dir.filePath("missing.mod"), name), 0);
    EXPECT_EQ(Ids().size(), before + 1);

    // A file without the mark has 8-bit strings.
    QByteArray old("\x03\x00\x00\x00Map\x00\x00\x00\x00", 11);
    // The literal holds the length 3, "Map" in single bytes and the length 0 of the author; these
    // zeros are the date. Nothing follows the header, and the file still comes in as a model.
    old.append(QByteArray(12, '\0'));
    WriteFile(dir.filePath("old.mod"), old);
    ASSERT_GT(canvas.ImportModelFileFrom(dir.filePath("old.mod"), name), 0);
    EXPECT_EQ(name, "Map");

    // An export that cannot be written says so and leaves nothing.
    owner.errors.clear();
    EXPECT_FALSE(canvas.ExportModelFileTo(dir.filePath("no/such/folder/x.mod")));
    ASSERT_EQ(owner.errors.size(), 1);
    // Only the start is compared, since the reason after the path may differ between systems.
    EXPECT_TRUE(owner.errors[0].startsWith("write " + dir.filePath("no/such/folder/x.mod")));
}

TEST_F(ModelStorageTest, ModelFileOfANewerFormIsRefusedAndAddsNothing)
{
    // String 142100 is not in the table of UseModelerStrings. It is supplied here so that the
    // refusal can be told from other errors by its words.
    UseUiStrings({{1050, QStringLiteral("New model")},
                  {142100, QStringLiteral("saved by a newer version")}});
    canvas.NewModel(0);
    canvas.m_model.m_name = "Plan";
    canvas.m_nodes.append(LaidOutNode(canvas.NextNodeId(), 5, 5, 30, 30));
    ASSERT_TRUE(canvas.ExportModelFileTo(dir.filePath("plan.mod")));
    QByteArray file = ReadFile(dir.filePath("plan.mod"));
    ASSERT_GT(file.size(), 28);
    const int open = canvas.m_model.m_id;
    const int before = int(Ids().size());

    // The form number follows the header (mark, name "Plan", empty author, date).
    const qsizetype formAt = 2 + 4 + 8 + 4 + 12;
    // The header is 2 bytes of mark, 4 + 8 for "Plan", 4 for the empty author and 12 for the date,
    // so the number sits at byte 30. The next higher form and the largest 32-bit value are both
    // tried.
    for (const std::int32_t form : {MODEL_BLOB_VERSION + 1, std::int32_t(0x7FFFFFFF)}) {
        std::memcpy(file.data() + formAt, &form, 4);
        WriteFile(dir.filePath("later.mod"), file);
        owner.errors.clear();
        QString name;
        EXPECT_EQ(canvas.ImportModelFileFrom(dir.filePath("later.mod"), name), 0) << form;
        ASSERT_EQ(owner.errors.size(), 1) << form;
        EXPECT_TRUE(owner.errors[0].contains("newer version")) << owner.errors[0].toStdString();
        EXPECT_EQ(Ids().size(), before) << form;
        // The refusal must come before the canvas is touched: the same model stays open with its
        // one node.
        EXPECT_EQ(canvas.m_model.m_id, open);
        EXPECT_EQ(canvas.m_nodes.size(), 1);
    }

    // The form this program writes still comes in.
    const std::int32_t current = MODEL_BLOB_VERSION;
    // Only these four bytes differ from the refused files, so the form number alone decided the
    // refusal.
    std::memcpy(file.data() + formAt, &current, 4);
    WriteFile(dir.filePath("same.mod"), file);
    QString name;
    EXPECT_GT(canvas.ImportModelFileFrom(dir.filePath("same.mod"), name), 0);
    EXPECT_EQ(name, "Plan");
}

// A model file that ends inside a record (a copy broken off) is refused like
// one of a newer form, not read as the smaller model before the cut; only
// the zeros that pad the end may be missing.
TEST_F(ModelStorageTest, ModelFileCutShortIsRefusedAndAddsNothing)
{
    UseUiStrings({{1050, QStringLiteral("New model")},
                  {143647, QStringLiteral("ends inside a record")}});
    canvas.NewModel(0);
    canvas.m_model.m_name = "Plan";
    canvas.m_nodes.append(LaidOutNode(canvas.NextNodeId(), 5, 5, 30, 30));
    canvas.m_nodes.append(LaidOutNode(canvas.NextNodeId(), 60, 5, 30, 30));
    canvas.AddLink(1, 2, 1, 1, 0xFF000000);
    // With two nodes, a link and a layer the block holds each kind of record, so the cuts below
    // can fall in different ones.
    MapLayer layer;
    layer.m_nId = 1;
    layer.m_strName = "Top";
    canvas.m_layers.append(layer);
    ASSERT_TRUE(canvas.ExportModelFileTo(dir.filePath("plan.mod")));
    const QByteArray file = ReadFile(dir.filePath("plan.mod"));
    // The header (mark, name "Plan", empty author, date), then the block up
    // to its last record and the zeros that round it up.
    const qsizetype header = 2 + 4 + 8 + 4 + 12;
    // Nine four-byte fields stand before the first node. MeasureSize adds each record to the
    // running total, and four more bytes stand before the links and before the layers.
    std::int64_t data = 9 * 4;
    for (const MapNode &node : canvas.m_nodes)
        node.MeasureSize(data);
    data += 4;
    canvas.m_links[0].MeasureSize(data);
    data += 4;
    // Only the added layer is measured although two are expected after the import, so the base
    // layer has no record in the block.
    layer.MeasureSize(data);
    const qsizetype end = header + qsizetype(data);
    ASSERT_LE(end, file.size());
    const int open = canvas.m_model.m_id;
    const int before = int(Ids().size());

    // The cuts fall inside the first field, four bytes into the first node (36 + 4), 120 bytes
    // past the start of the nodes, and 30 bytes and one byte before the end of the last record.
    for (const qsizetype cut : {header + 2, header + 40, header + 36 + 120, end - 30, end - 1}) {
        WriteFile(dir.filePath("cut.mod"), file.left(cut));
        owner.errors.clear();
        QString name;
        EXPECT_EQ(canvas.ImportModelFileFrom(dir.filePath("cut.mod"), name), 0) << cut;
        ASSERT_EQ(owner.errors.size(), 1) << cut;
        EXPECT_TRUE(owner.errors[0].contains("ends inside a record")) << owner.errors[0].toStdString();
        EXPECT_EQ(Ids().size(), before) << cut;
        EXPECT_EQ(canvas.m_model.m_id, open);
        EXPECT_EQ(canvas.m_nodes.size(), 2);
    }
    // The first length drops the padding, the second keeps it; both must give the same complete
    // model.
    for (const qsizetype whole : {end, file.size()}) {
        WriteFile(dir.filePath("whole.mod"), file.left(whole));
        QString name;
        EXPECT_GT(canvas.ImportModelFileFrom(dir.filePath("whole.mod"), name), 0) << whole;
        EXPECT_EQ(canvas.m_nodes.size(), 2);
        EXPECT_EQ(canvas.m_links.size(), 1);
        EXPECT_EQ(canvas.m_layers.size(), 2);
    }
}

TEST_F(ModelStorageTest, LibraryFile)
{
    CModelerCanvasState library;
    // The flag has to be set before Attach, because the bar range sent to the owner there is the
    // one for a library.
    library.m_bLibrary = true;
    FakeCanvasOwner libraryOwner;
    libraryOwner.libraryPath = dir.filePath("TALGraph.tgb");
    // The library gets no store: it is kept in the file whose path the owner supplies.
    library.Attach(nullptr, &libraryOwner);
    EXPECT_EQ(library.m_nMode, CANVAS_MODE_PAN);
    EXPECT_EQ(library.m_fScrollY, 4);
    EXPECT_EQ(libraryOwner.hBar, (QList<int>{0, 2500, 10, 0}));

    EXPECT_FALSE(library.LoadLibraryFile()); // first start: silent
    EXPECT_TRUE(libraryOwner.errors.isEmpty());
    library.m_nodes.append(LaidOutNode(library.NextNodeId(), 0, 0, 30, 30));
    ASSERT_TRUE(library.SaveLibraryFile());
    EXPECT_TRUE(ReadFile(libraryOwner.libraryPath).startsWith("\xFF\xFE"));

    // A second state reads the file, so the node counted below can only have come from disk.
    CModelerCanvasState again;
    again.m_bLibrary = true;
    again.Attach(nullptr, &libraryOwner);
    ASSERT_TRUE(again.LoadLibraryFile());
    EXPECT_EQ(again.m_nodes.size(), 1);
    EXPECT_EQ(again.m_fScrollX, 0);
    EXPECT_EQ(again.m_fScrollY, 4);
}

TEST_F(ModelStorageTest, ARefusedWriteIsReported)
{
    canvas.NewModel(0);
    canvas.m_nodes.append(LaidOutNode(canvas.NextNodeId(), 0, 0, 30, 30));
    // Closing the engine under the attached store makes the following writes fail. The canvas must
    // return false and keep its node, so that the user loses nothing that is still in memory.
    ASSERT_TRUE(engine.Close());
    EXPECT_FALSE(canvas.SaveModel());
    EXPECT_FALSE(canvas.RenameModel(canvas.m_model.m_id, "x"));
    EXPECT_EQ(canvas.m_nodes.size(), 1);
}

} // namespace

// Two modeler windows each hold the library: whichever closes last keeps
// what the other added and does not bring back what the other removed.
TEST(ModelLibraryTest, TwoWindowsKeepEachOthersNodes)
{
    UseModelerStrings();
    QTemporaryDir dir;
    FakeCanvasOwner owner;
    owner.libraryPath = dir.filePath("TALGraph.tgb");
    // Each call acts as a newly opened window that reads the file as it is now. The result of the
    // load is ignored because no file exists when the first node is added.
    auto window = [&owner] {
        auto state = std::make_unique<CModelerCanvasState>();
        state->m_bLibrary = true;
        state->Attach(nullptr, &owner);
        state->LoadLibraryFile();
        return state;
    };
    // The low byte of the fill colour serves as a tag: 0xFF000002 is read back as 2, whatever id
    // or place the node gets.
    auto add = [](CModelerCanvasState &library, std::uint32_t fill) {
        MapNode look;
        look.m_crFill = fill;
        library.AddObjectNode(0, 0, QString(), 0, false, 0, false, QString(), &look);
    };
    // Both windows put their new node in the next free place after the same seed, so a merge must
    // move one of them; the check on m_x finds nodes left on top of each other. The tags are
    // sorted because their order depends on which window saved last.
    auto fills = [&window] {
        const auto library = window();
        QList<std::uint32_t> out;
        QList<float> places;
        for (const MapNode &node : library->m_nodes) {
            out << (node.m_crFill & 0xFF);
            EXPECT_FALSE(places.contains(node.m_x)) << "two nodes on one place";
            places << node.m_x;
        }
        std::sort(out.begin(), out.end());
        return out;
    };

    for (bool firstClosesFirst : {true, false}) {
        SCOPED_TRACE(firstClosesFirst ? "first closes first" : "second closes first");
        // Removing a file that does not exist returns false, so on the first pass it is the second
        // condition that holds.
        ASSERT_TRUE(QFile::remove(owner.libraryPath) || !QFile::exists(owner.libraryPath));
        {
            const auto seed = window();
            add(*seed, 0xFF000001);
            ASSERT_TRUE(seed->SaveLibraryFile());
        }
        // Both windows must read the file before either saves; only then does each hold an
        // outdated view of what the other changes.
        const auto first = window();
        const auto second = window();
        add(*first, 0xFF000002);
        add(*second, 0xFF000003);
        // The first window also removes the node both found.
        ASSERT_EQ(first->m_nodes.first().m_crFill & 0xFF, 1u);
        first->m_nodes.removeFirst();
        CModelerCanvasState &early = firstClosesFirst ? *first : *second;
        CModelerCanvasState &late = firstClosesFirst ? *second : *first;
        ASSERT_TRUE(early.SaveLibraryFile());
        ASSERT_TRUE(late.SaveLibraryFile());
        // The file began with {1}; the first window now holds {2} and the second {1, 3}. A plain
        // overwrite would leave {1, 3} or {2}, depending on who came last, instead of {2, 3}.
        EXPECT_EQ(fills(), (QList<std::uint32_t>{2, 3}));
        // Written once more, nothing is taken twice.
        ASSERT_TRUE(early.SaveLibraryFile());
        EXPECT_EQ(fills(), (QList<std::uint32_t>{2, 3}));
    }
    EXPECT_TRUE(owner.errors.isEmpty());
}

namespace
{

// A model file's ids and sizes at the limits of their fields come in as a
// model that can be added to: its ids stay apart, and the next node, group
// and layer take ids that no record holds.
TEST_F(ModelStorageTest, ModelFileNumbersAtTheLimitsComeInUsable)
{
    UseUiStrings({{1050, QStringLiteral("New model")}});
    const std::int32_t max = std::numeric_limits<std::int32_t>::max();
    const std::int32_t min = std::numeric_limits<std::int32_t>::min();
    canvas.NewModel(0);
    canvas.m_model.m_name = "Limits";
    // 3e38 is just below the largest float, about 3.4e38, so adding x and width already overflows.
    MapNode far = LaidOutNode(max, 3e38f, -3e38f, 3e38f, -3e38f);
    far.m_nGroupId = max;
    far.m_nLayerId = min;
    far.m_nShape = max;
    far.m_nObjectTopic = min;
    far.m_nObjectId = max;
    far.m_fFontSize = -3e38f;
    far.m_nPictureSize = min;
    MapNode low = LaidOutNode(min, 0, 0, 10, 10);
    low.m_nGroupId = min;
    // Two nodes share the highest id and the third has the lowest. One of the pair needs a new id,
    // and counting up from the highest would overflow.
    canvas.m_nodes << far << LaidOutNode(max, 5, 5, 10, 10) << low;
    MapLink link;
    link.m_nFromId = max;
    link.m_nToId = min;
    link.m_nWidth = max;
    link.m_nDashStyle = min;
    link.m_nArrows = max;
    canvas.m_links << link;
    canvas.AddLayer();
    canvas.m_layers.last().m_nId = max;
    // No layer has this id, so the current layer in the file points nowhere.
    canvas.m_nCurrentLayerId = min;
    ASSERT_TRUE(canvas.ExportModelFileTo(dir.filePath("limits.mod")));

    CModelerCanvasState back;
    back.Attach(&store, &owner);
    QString name;
    ASSERT_GT(back.ImportModelFileFrom(dir.filePath("limits.mod"), name), 0);
    EXPECT_TRUE(owner.errors.isEmpty());
    ASSERT_EQ(back.m_nodes.size(), 3);
    ASSERT_EQ(back.m_links.size(), 1);
    QSet<int> nodeIds, groupIds, layerIds;
    for (const MapNode &node : std::as_const(back.m_nodes)) {
        nodeIds.insert(node.m_nId);
        groupIds.insert(node.m_nGroupId);
    }
    for (const MapLayer &layer : std::as_const(back.m_layers))
        layerIds.insert(layer.m_nId);
    EXPECT_EQ(nodeIds.size(), 3);
    // The sets were filled before these calls, so each new id is compared with those that came
    // from the file.
    const int node = back.NextNodeId();
    const int group = back.NextGroupId();
    const int layer = back.AddLayer();
    EXPECT_FALSE(nodeIds.contains(node)) << node;
    EXPECT_FALSE(groupIds.contains(group)) << group;
    EXPECT_FALSE(layerIds.contains(layer)) << layer;
    EXPECT_GT(node, 0);
    EXPECT_GT(group, 0);
    EXPECT_GT(layer, 0);
}

} // namespace
