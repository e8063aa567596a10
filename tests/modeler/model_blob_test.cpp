/*
 * Takes a modeler canvas through its binary block and back. FillModel gives a canvas values to
 * store, WriteBlob turns them into the bytes of m_model.m_data, and ReadBlob on a second canvas
 * takes those bytes apart again. BlockWriter puts blocks together by hand for forms the tests do
 * not get from WriteBlob: older layouts, one-byte strings and impossible counts. The tests on
 * damage and repeated ids check that reading still ends in a view that can be drawn and in ids
 * that can be used. The last test checks the cursor rules of CDataBuffer without a canvas.
 */
#include "modeler_fixture.h"

#include "platform/codepage.h"

#include <gtest/gtest.h>

#include <QSet>

#include <limits>
#include <random>

namespace
{

// A model that uses every stored field.
void FillModel(CModelerCanvasState &canvas)
{
    // Equal to the highest node id used below. ReadBlob keeps the last id at or above the ids it
    // reads, so a smaller number here would not come back unchanged.
    canvas.m_nLastNodeId = 12;
    canvas.m_nLastGroupId = 3;
    canvas.m_nCurrentLayerId = 1;
    canvas.m_fZoom = 1.5f;
    canvas.m_fScrollX = -20.5f;
    canvas.m_fScrollY = 7.25f;
    // The new layer goes behind the base layer, at index 1, and gets id 1. The current layer above
    // and the first node's layer below both mean this one.
    canvas.AddLayer();
    canvas.m_layers[1].m_strName = "Höhe";
    canvas.m_layers[1].m_bVisible = false;
    MapNode node = LaidOutNode(12, 1.5f, -2, 40, 50);
    node.m_nShape = SHAPE_CODE;
    // The second special character lies above 0xFF, so the text survives only if both bytes of
    // each UTF-16 unit are stored.
    node.m_strText = "Code \u00e9\u4e2d";
    node.m_nObjectTopic = 8;
    node.m_nObjectId = 77;
    node.m_fFontSize = 12.5f;
    node.m_crBorder = 1, node.m_crFill = 2, node.m_crText = 3;
    node.m_crTextBoxFill = 4, node.m_crTextBoxBorder = 5;
    node.m_bShadow = node.m_bTextBox = node.m_bTextBoxShadow = true;
    node.m_strFontName = "Arial";
    node.m_nGroupId = 3;
    node.m_nLayerId = 1;
    node.m_strPicturePath = "/p/pic.png";
    node.m_bShowSymbol = false;
    node.m_bShowBounds = true;
    node.m_fTextWidthFactor = 4;
    node.m_fBorderWidth = 9;
    node.m_bBackground = true;
    node.m_strLinkFile = "/p/doc.pdf";
    node.m_nPictureSize = 3;
    node.m_strGeoLink = "/p/map.KML";
    // Set here, and on the link below, so that the round trip can show that a selection does not
    // come back.
    node.m_bSelected = true;
    canvas.m_nodes.append(node);
    canvas.m_nodes.append(LaidOutNode(4, 0, 0, 30, 30));
    MapLink link;
    link.m_nArrows = 2;
    link.m_strLabel = "causes";
    link.m_nFromId = 12;
    link.m_nToId = 4;
    link.m_fFontSize = 8;
    link.m_crLine = 6, link.m_crText = 7, link.m_crLabelFill = 8, link.m_crLabelBorder = 9;
    link.m_bLabelBox = true;
    link.m_bLabelShadow = false;
    link.m_strFontName = "Tahoma";
    link.m_nDashStyle = 1;
    link.m_nWidth = 4;
    link.m_bSelected = true;
    canvas.m_links.append(link);
}

TEST(ModelBlob, EmptyModelAndRecordSizes)
{
    UseModelerStrings();
    CModelerCanvasState canvas;
    ASSERT_TRUE(canvas.WriteBlob());
    QByteArray expected;
    // The order is the version word, four words of last ids and current layer, the zoom
    // (0x3F800000 is 1.0f), two scroll offsets, then the counts of nodes, links and layers. The
    // layer count is 1 although no layer record follows, because it includes the base layer.
    const std::int32_t words[] = {9080529, 0, 0, 0, 0, 0x3F800000, 0, 0, 0, 0, 1};
    for (std::int32_t w : words)
        expected.append(reinterpret_cast<const char *>(&w), 4);
    // Eleven words make 44 bytes; WriteBlob fills the block with zeros up to the next multiple of
    // 16, here 48.
    expected.append(4, '\0');
    EXPECT_EQ(QByteArray(canvas.m_model.m_data), expected);

    std::int64_t size = 0;
    // 102 bytes are the fixed fields plus a four-byte count for each of the five strings: 81 for
    // fields 1 to 24, 17 for fields 25 to 29 and 4 for the geo link's count. The other 14 are
    // string characters, two bytes each, as many as a seven-letter font name needs.
    MapNode().MeasureSize(size);
    EXPECT_EQ(size, 102 + 14);
    size = 0;
    // 50 is twelve four-byte items, two of them string counts, and two one-byte flags.
    MapLink().MeasureSize(size);
    EXPECT_EQ(size, 50 + 14);
    size = 0;
    // An id, a name count and the visible flag: 4 + 4 + 1. This is the smallest record of the
    // three, and the damage tests take their limit from it.
    MapLayer().MeasureSize(size);
    EXPECT_EQ(size, 9);
}

TEST(ModelBlob, RoundTripKeepsEverythingStoredAndClearsSelections)
{
    UseModelerStrings();
    CModelerCanvasState canvas;
    FillModel(canvas);
    ASSERT_TRUE(canvas.WriteBlob());
    EXPECT_EQ(canvas.m_model.m_data.size() % 16, 0);
    const MapNode before = canvas.m_nodes[0];

    CModelerCanvasState back;
    // Only the bytes are handed over, so whatever the second canvas holds afterwards came out of
    // the block or from its own defaults.
    back.m_model.m_data = canvas.m_model.m_data;
    ASSERT_TRUE(back.ReadBlob());
    // Reading uses the buffer up. To read the same block again, its bytes must be assigned again.
    EXPECT_TRUE(back.m_model.m_data.isEmpty());
    EXPECT_EQ(back.m_nLastNodeId, 12);
    EXPECT_EQ(back.m_nLastGroupId, 3);
    EXPECT_EQ(back.m_nLastLayerId, 1);
    EXPECT_EQ(back.m_nCurrentLayerId, 1);
    EXPECT_EQ(back.m_fZoom, 1.5f);
    EXPECT_EQ(back.m_fScrollX, -20.5f);
    EXPECT_EQ(back.m_fScrollY, 7.25f);
    ASSERT_EQ(back.m_layers.size(), 2);
    EXPECT_EQ(back.m_layers[0].m_strName, "Base");
    EXPECT_EQ(back.m_layers[1].m_strName, "Höhe");
    EXPECT_FALSE(back.m_layers[1].m_bVisible);
    ASSERT_EQ(back.m_nodes.size(), 2);
    const MapNode &n = back.m_nodes[0];
    EXPECT_FALSE(n.m_bSelected);
    EXPECT_EQ(n.m_strText, before.m_strText);
    EXPECT_EQ(n.m_x, 1.5f);
    EXPECT_EQ(n.m_h, 50);
    EXPECT_EQ(n.m_nShape, SHAPE_CODE);
    EXPECT_EQ(n.m_nObjectTopic, 8);
    EXPECT_EQ(n.m_nObjectId, 77);
    EXPECT_EQ(n.m_fFontSize, 12.5f);
    EXPECT_EQ(n.m_crTextBoxBorder, 5u);
    EXPECT_TRUE(n.m_bTextBoxShadow);
    EXPECT_EQ(n.m_strFontName, "Arial");
    EXPECT_EQ(n.m_nLayerId, 1);
    EXPECT_EQ(n.m_strPicturePath, "/p/pic.png");
    EXPECT_FALSE(n.m_bShowSymbol);
    EXPECT_TRUE(n.m_bShowBounds);
    EXPECT_EQ(n.m_fTextWidthFactor, 4);
    EXPECT_EQ(n.m_fBorderWidth, 9);
    EXPECT_TRUE(n.m_bBackground);
    EXPECT_EQ(n.m_strLinkFile, "/p/doc.pdf");
    EXPECT_EQ(n.m_nPictureSize, 3);
    EXPECT_EQ(n.m_strGeoLink, "/p/map.KML");
    // The stored path ends in capitals, so the check for the file type must not depend on case.
    EXPECT_TRUE(n.HasGeoKml());
    EXPECT_TRUE(n.GetBounds().IsEmpty()); // computed again by the layout
    ASSERT_EQ(back.m_links.size(), 1);
    const MapLink &l = back.m_links[0];
    EXPECT_FALSE(l.m_bSelected);
    EXPECT_EQ(l.m_strLabel, "causes");
    EXPECT_EQ(l.m_nFromId, 12);
    EXPECT_EQ(l.m_crLabelBorder, 9u);
    EXPECT_FALSE(l.m_bLabelShadow);
    EXPECT_EQ(l.m_strFontName, "Tahoma");
    EXPECT_EQ(l.m_nWidth, 4);
}

// Builds a hand-made block.
struct BlockWriter {
    QByteArray bytes;
    void Int(std::int32_t v) { bytes.append(reinterpret_cast<const char *>(&v), 4); }
    void Float(float v) { bytes.append(reinterpret_cast<const char *>(&v), 4); }
    void Byte(char v) { bytes.append(v); }
    // The count is in characters, not bytes, and each character follows low byte first. "old"
    // becomes the count 3 and six bytes.
    void Str(const QString &s)
    {
        Int(std::int32_t(s.size()));
        for (QChar c : s) {
            Byte(char(c.unicode() & 0xFF));
            Byte(char(c.unicode() >> 8));
        }
    }
    // Node fields 1 to 24.
    void NodeBase(std::int32_t id, const QString &text)
    {
        // The order of these calls is the format itself: fields carry no tag, so one left out or
        // swapped would shift everything read after it.
        Float(5), Float(6), Float(40), Float(40);
        Int(SHAPE_RECTANGLE);
        Str(text);
        Int(0), Int(0);
        Float(11);
        Int(id);
        for (int i = 0; i < 5; ++i)
            Int(0xFF000000 | i);
        Byte(0), Byte(1), Byte(0);
        Str("Verdana");
        Int(0), Int(0);
        Str("");
        Byte(1), Byte(0);
    }
};

TEST(ModelBlob, OlderFormsReadTheirFieldsAndKeepDefaults)
{
    UseModelerStrings();
    // No version word: the first word is the last node id.
    BlockWriter old;
    old.Int(57), old.Int(2), old.Int(0), old.Int(0);
    old.Float(1), old.Float(0), old.Float(0);
    old.Int(1);
    old.NodeBase(57, "old");
    // No links, and a layer count of 1, which stands for the base layer alone, so the block ends
    // here.
    old.Int(0), old.Int(1);
    CModelerCanvasState canvas;
    canvas.m_model.m_data = old.bytes;
    canvas.ReadBlob();
    EXPECT_EQ(canvas.m_nLastNodeId, 57);
    EXPECT_EQ(canvas.m_nLastGroupId, 2);
    ASSERT_EQ(canvas.m_nodes.size(), 1);
    const MapNode &n = canvas.m_nodes[0];
    EXPECT_EQ(n.m_strText, "old");
    EXPECT_EQ(n.m_nShape, SHAPE_RECTANGLE);
    // The block stops at field 24, so this and the following values are the defaults of a new
    // node. If the reader looked for field 25 here, it would take the link and layer counts for
    // node data.
    EXPECT_EQ(n.m_fTextWidthFactor, 10);
    EXPECT_EQ(n.m_fBorderWidth, 3);
    EXPECT_FALSE(n.m_bBackground);
    EXPECT_TRUE(n.m_strLinkFile.isEmpty());
    EXPECT_EQ(n.m_nPictureSize, 1);

    // A version word below the current one: fields 25 to 29, no geo link.
    BlockWriter mid;
    mid.Int(9000000);
    mid.Int(8), mid.Int(0), mid.Int(0), mid.Int(0);
    mid.Float(2), mid.Float(0), mid.Float(0);
    mid.Int(1);
    mid.NodeBase(8, "mid");
    mid.Float(5), mid.Float(7), mid.Byte(1), mid.Str("file.txt"), mid.Int(2);
    mid.Int(0), mid.Int(0); // links, layers (0 reads none)
    // The same canvas is read into again. One node afterwards, not two, shows that ReadBlob
    // replaces the earlier content.
    canvas.m_model.m_data = mid.bytes;
    canvas.ReadBlob();
    ASSERT_EQ(canvas.m_nodes.size(), 1);
    EXPECT_EQ(canvas.m_nodes[0].m_fTextWidthFactor, 5);
    EXPECT_EQ(canvas.m_nodes[0].m_fBorderWidth, 7);
    EXPECT_TRUE(canvas.m_nodes[0].m_bBackground);
    EXPECT_EQ(canvas.m_nodes[0].m_strLinkFile, "file.txt");
    EXPECT_EQ(canvas.m_nodes[0].m_nPictureSize, 2);
    EXPECT_TRUE(canvas.m_nodes[0].m_strGeoLink.isEmpty());
    EXPECT_EQ(canvas.m_fZoom, 2);
    EXPECT_EQ(canvas.m_layers.size(), 1);

    // 8-bit strings, as in files without the mark.
    const int codePage = SystemAnsiCodePage();
    SetSystemAnsiCodePage(1252);
    BlockWriter narrow;
    narrow.Int(9080529);
    for (int i = 0; i < 4; ++i)
        narrow.Int(0);
    narrow.Float(1), narrow.Float(0), narrow.Float(0);
    narrow.Int(0), narrow.Int(0), narrow.Int(2);
    // A layer count of 2 means one stored record: id 1, four characters of one byte each, and the
    // visible flag. In code page 1252 the byte 0xFC is ü.
    narrow.Int(1), narrow.Int(4), narrow.bytes.append("M\xfchl"), narrow.Byte(1);
    canvas.m_model.m_data = narrow.bytes;
    canvas.m_model.m_data.m_bWide = false;
    canvas.ReadBlob();
    // Put back before the assertions, because a failed ASSERT leaves the function at once and
    // later tests would then run with code page 1252.
    SetSystemAnsiCodePage(codePage);
    ASSERT_EQ(canvas.m_layers.size(), 2);
    EXPECT_EQ(canvas.m_layers[1].m_strName, QStringLiteral("Mühl"));
}

TEST(ModelBlob, DamagedBlocksReadAsFarAsTheyGo)
{
    UseModelerStrings();
    CModelerCanvasState canvas;
    FillModel(canvas);
    canvas.WriteBlob();
    const QByteArray whole = canvas.m_model.m_data;

    // Cut at every byte: never more records than the bytes could hold, ids
    // never behind those in use, a view that can be drawn. (Reads after a
    // failed one see shifted fields, so the counts themselves may be any.)
    for (qsizetype cut = 0; cut <= whole.size(); ++cut) {
        CModelerCanvasState back;
        back.m_model.m_data = whole.left(cut);
        back.ReadBlob();
        // The 1 is the base layer, which exists without any bytes. Each other record needs at
        // least 9, so a cut at 48 bytes allows no more than 1 + 5 records.
        ASSERT_LE(back.m_nodes.size() + back.m_links.size() + back.m_layers.size(), 1 + cut / 9) << cut;
        ASSERT_GE(back.m_fZoom, CModelerCanvasState::MIN_ZOOM) << cut;
        for (const MapNode &n : back.m_nodes)
            ASSERT_LE(n.m_nId, back.m_nLastNodeId) << cut;
    }

    // Bytes changed at random: no crash, bounded memory.
    std::mt19937 random(11);
    // The generator has a fixed seed, so a failing round fails again in the next run with the same
    // bytes.
    for (int round = 0; round < 500; ++round) {
        QByteArray mutated = whole;
        for (int k = 0; k < 4; ++k)
            mutated[random() % mutated.size()] = char(random());
        CModelerCanvasState back;
        back.m_model.m_data = mutated;
        back.ReadBlob();
        ASSERT_LE(back.m_nodes.size() + back.m_links.size() + back.m_layers.size(),
                  1 + mutated.size() / 9);
    }

    // Huge and negative counts, a bad string count, a zoom of 0.
    BlockWriter bad;
    bad.Int(9080529);
    bad.Int(1), bad.Int(0), bad.Int(0), bad.Int(0);
    bad.Float(0), bad.Float(0), bad.Float(0);
    // Far more nodes than the block can hold; memory must follow the bytes that are there and not
    // this number.
    bad.Int(2000000000);
    bad.Float(1), bad.Float(1), bad.Float(30), bad.Float(30), bad.Int(0);
    bad.Int(-5); // a string count below 0
    bad.bytes.append(QByteArray(300, '\x01'));
    canvas.m_model.m_data = bad.bytes;
    canvas.ReadBlob();
    // After the node count come 20 + 4 + 300 = 324 bytes. A node with empty strings takes 102, so
    // three fit whole, and the limit allows one more.
    EXPECT_LE(canvas.m_nodes.size(), 4);
    ASSERT_FALSE(canvas.m_nodes.isEmpty());
    EXPECT_TRUE(canvas.m_nodes[0].m_strText.isEmpty());
    EXPECT_EQ(canvas.m_fZoom, CModelerCanvasState::MIN_ZOOM);

    BlockWriter negative;
    negative.Int(9080529);
    for (int i = 0; i < 4; ++i)
        negative.Int(0);
    negative.Float(1), negative.Float(0), negative.Float(0);
    negative.Int(-3), negative.Int(-1), negative.Int(-7);
    canvas.m_model.m_data = negative.bytes;
    canvas.ReadBlob();
    EXPECT_TRUE(canvas.m_nodes.isEmpty());
    EXPECT_TRUE(canvas.m_links.isEmpty());
    EXPECT_EQ(canvas.m_layers.size(), 1);

    // The layer count at its lowest value (it counts the unstored base layer).
    BlockWriter lowest;
    lowest.Int(9080529);
    for (int i = 0; i < 4; ++i)
        lowest.Int(0);
    lowest.Float(1), lowest.Float(0), lowest.Float(0);
    // Taking the base layer off this count gives a number that 32 bits cannot hold, so the
    // subtraction must not be done before the range is checked.
    lowest.Int(0), lowest.Int(0), lowest.Int(std::numeric_limits<std::int32_t>::min());
    canvas.m_model.m_data = lowest.bytes;
    canvas.ReadBlob();
    EXPECT_EQ(canvas.m_layers.size(), 1);

    // An empty buffer is an empty model.
    canvas.m_model.m_data = QByteArray();
    canvas.ReadBlob();
    EXPECT_TRUE(canvas.m_nodes.isEmpty());
    EXPECT_EQ(canvas.m_layers.size(), 1);
    // With nothing to read the zoom is the default 1, whereas the stored zoom of 0 above was
    // raised to MIN_ZOOM.
    EXPECT_EQ(canvas.m_fZoom, 1);
    EXPECT_EQ(canvas.m_fScrollX, 0);
}

TEST(ModelBlob, RepeatedIdsAndFarOffsetsAreMadeUsable)
{
    UseModelerStrings();
    CModelerCanvasState canvas;
    FillModel(canvas);
    canvas.m_nodes[1].m_nId = 12; // the same id as the first node
    canvas.m_nodes.append(LaidOutNode(12, 0, 0, 10, 10));
    canvas.AddLayer();
    // Layer 1 already has this id. The later layer must get another one, which may not be 0
    // either, as that belongs to the base layer.
    canvas.m_layers[2].m_nId = 1;
    canvas.m_layers[2].m_strName = "twin";
    // Still a finite float, but far beyond the scroll limit; the two offsets test the upper and
    // the lower end.
    canvas.m_fScrollX = 3e38f;
    canvas.m_fScrollY = -1e9f;
    canvas.WriteBlob();

    CModelerCanvasState back;
    back.m_model.m_data = canvas.m_model.m_data;
    back.ReadBlob();
    ASSERT_EQ(back.m_nodes.size(), 3);
    EXPECT_EQ(back.m_nodes[0].m_nId, 12); // the first keeps its id
    QSet<int> nodeIds;
    for (const MapNode &n : back.m_nodes) {
        nodeIds.insert(n.m_nId);
        EXPECT_LE(n.m_nId, back.m_nLastNodeId);
    }
    // Three different ids for three nodes that were all written with id 12: the two later ones
    // were numbered anew, and the last node id moved up with them.
    EXPECT_EQ(nodeIds.size(), 3);
    ASSERT_EQ(back.m_layers.size(), 3);
    EXPECT_EQ(back.m_layers[1].m_nId, 1);
    EXPECT_NE(back.m_layers[2].m_nId, 1);
    EXPECT_NE(back.m_layers[2].m_nId, 0);
    EXPECT_EQ(back.m_layers[2].m_strName, "twin");
    EXPECT_EQ(back.m_fScrollX, CModelerCanvasState::MAX_SCROLL_OFFSET);
    EXPECT_EQ(back.m_fScrollY, -CModelerCanvasState::MAX_SCROLL_OFFSET);
    // A new node after reading gets an id no one holds.
    EXPECT_FALSE(nodeIds.contains(back.m_nLastNodeId + 1));
}

TEST(DataBuffer, FailedReadsAndWritesLeaveCursorAndOutput)
{
    CDataBuffer b;
    b.Allocate(5);
    EXPECT_EQ(b.size(), 16);
    // Two of the 16 bytes are left, too few for a four-byte number, so neither the write nor the
    // read below may move the cursor.
    b.m_nPos = 14;
    EXPECT_FALSE(b.WriteInt(7));
    EXPECT_EQ(b.m_nPos, 14);
    std::int32_t value = 42;
    EXPECT_FALSE(b.ReadInt(value));
    EXPECT_EQ(value, 42);
    b.Rewind();
    EXPECT_TRUE(b.WriteInt(3)); // a count of 3 characters, 6 bytes wanted
    b.Rewind();
    QString text = "x";
    // Eight bytes hold the count and four more, two short of what three characters need. The
    // failed read puts the cursor back in front of the count and empties the text, unlike ReadInt,
    // which leaves its output as it was.
    b.resize(8);
    EXPECT_FALSE(b.ReadString(text));
    EXPECT_TRUE(text.isEmpty());
    EXPECT_EQ(b.m_nPos, 0);
}

} // namespace
