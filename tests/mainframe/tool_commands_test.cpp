// The frame's retrieval option rows, model commands, shipped documents, link
// deletion and the co-occurring codes submenu.

#include "frame_fixture.h"

#include "data/coding_fields.h"
#include "data/pane_records.h"
#include "data/row_cursor.h"
#include "data/topic_ids.h"
#include "mainframe/modeler_target.h"
#include "panes/code_tree_wnd.h"
#include "panes/document_browser_wnd.h"
#include "panes/document_tree_wnd.h"
#include "shell/app_globals.h"
#include "ui/retrieval_range_dlg.h"

#include <QDir>
#include <QFile>
#include <QMenu>
#include <QResource>

#include <map>

namespace
{

// A modeler window that keeps its nodes and lines; a node shows one object.
class CFakeModeler : public CModelerTarget
{
public:
    struct Node {
        int kind, id;
        QString text;
        int value;
    };
    // Keyed by node number, and numbers are handed out in rising order, so walking the map gives
    // the nodes in the order they were added. The expected lists in the tests rely on that.
    std::map<int, Node> nodes;
    // Pairs of from and to, appended without a check for duplicates or for nodes that exist, so
    // linking the same nodes again lengthens the list.
    QList<QPair<int, int>> lines;
    // Texts set afterwards are kept apart from the nodes: Texts() still gives the text a node was
    // added with.
    QHash<int, QString> texts;

    // Gives back the number of the node that already shows this kind and id, leaving its first
    // text and value as they were; otherwise adds one. The position and size arguments are not
    // recorded.
    int AddObjectNode(int kind, int id, const QString &text, int value, int, int) override
    {
        for (const auto &[node, shown] : nodes)
            if (shown.kind == kind && shown.id == id)
                return node;
        // The first node is 1. Counting this way keeps numbers unique because nothing here removes
        // a node.
        const int node = int(nodes.size()) + 1;
        nodes[node] = Node{kind, id, text, value};
        return node;
    }
    void LinkNodes(int from, int to, int) override { lines << qMakePair(from, to); }
    void SetNodeText(int node, const QString &text) override { texts[node] = text; }
    QStringList Texts() const
    {
        QStringList list;
        for (const auto &[node, shown] : nodes)
            list << shown.text;
        return list;
    }
};

// Stands in for the parts of the frame that would open dialogs, modeler windows or documents: the
// tests set the answers in its fields beforehand and read afterwards what the frame asked for.
class CToolFrame : public CTestFrame
{
public:
    using CTestFrame::CTestFrame;

    int retrievals = 0; // full retrieval runs (they remove every coding from the panes)
    bool rangeOk = true;
    int rangeLow = 0, rangeHigh = 0;
    CFakeModeler *modelers[2] = {nullptr, nullptr};
    QStringList openedDocuments;

    void OnObjectRemoved(int topic, int id) override
    {
        // Id 0 stands for every coding at once; the removal of a single coding has its own id and
        // is not counted. Both are passed on to the base class.
        if (topic == TOPIC_CODINGS && id == 0)
            ++retrievals;
        CTestFrame::OnObjectRemoved(topic, id);
    }
    bool RunRetrievalRangeDialog(int &low, int &high) override
    {
        // The values are handed over even when rangeOk is false, so a caller that used them after
        // a cancel would be caught.
        low = rangeLow;
        high = rangeHigh;
        return rangeOk;
    }
    CModelerTarget *ModelerWindow(int sender) const override
    {
        // The sender is the index of the window. Any other number gives null instead of reading
        // past the two entries, just like a window that is not open.
        return sender == 0 || sender == 1 ? modelers[sender] : nullptr;
    }
    bool OpenLinkedDocument(const QString &file, const QString &) override
    {
        openedDocuments << file;
        return true;
    }
};

class ToolCommandsTest : public FrameTest
{
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        tool = new CToolFrame(doc.get(), &profile, false);
        // The fixture's pointer owns the frame from here on; `tool` is the same object under its
        // own type, for reaching the fields that CTestFrame lacks.
        frame.reset(tool);
        frame->show();
        QApplication::processEvents();
        // A fatal failure inside the helper returns only from the helper; the macro makes SetUp
        // stop as well, before it works on a project that did not open.
        ASSERT_NO_FATAL_FAILURE(OpenProjectWithDocumentTree(tree));
        ASSERT_TRUE(doc->NewTextGroup());
        CIdArray groups;
        doc->m_store.ListKeys(TOPIC_TEXTGROUPS, groups);
        group = groups.first();
        text = doc->NewText(group, QStringLiteral("Interview"));
        parent = doc->NewCode(0, QStringLiteral("Parent"), 0x0000FF);
        // The one subcode in the fixture. Its ampersand has to reach a modeler node unchanged,
        // which the model command test checks.
        child = doc->NewCode(parent, QStringLiteral("R&D"), 0x00FF00);
        lone = doc->NewCode(0, QStringLiteral("Lone"), 0xFF0000);
    }

    void TearDown() override
    {
        // Null when SetUp stopped before the tree was made. The pane is taken out of the registry
        // before the base class tears down the rest.
        if (tree)
            doc->m_panes.Unregister(tree);
        FrameTest::TearDown();
    }

    // Codes the fixture's text from `start` to `finish` and returns the coding's id. The highest
    // id in the store is taken as the new one, so the order in which the keys are listed does not
    // matter.
    int Code(int code, int start, int finish)
    {
        CodingRow coding;
        coding.textId = text;
        coding.codeId = code;
        coding.startChar = start;
        coding.finishChar = finish;
        int action = 0;
        doc->InsertCoding(coding, action);
        CIdArray ids;
        doc->m_store.ListKeys(TOPIC_CODINGS, ids);
        return *std::max_element(ids.begin(), ids.end());
    }
    // Sets the object that the next command acts on, as a right click would. Sender 0, the
    // default, is the first modeler window.
    void Context(int kind, int id, int sender = 0)
    {
        frame->SetCommandContext(kind, id, QPoint(), sender);
    }

    CToolFrame *tool = nullptr;
    CDocumentTreeWnd *tree = nullptr;
    int group = 0, text = 0, parent = 0, child = 0, lone = 0;
};

} // namespace

TEST_F(ToolCommandsTest, RetrievalOptionsRunTheRetrievalOnlyWhenTheyChangeIt)
{
    CProjectOptions &options = doc->m_options;
    options.m_nSortOrder = 1;
    // Set to zero here so that retrievals run while the fixture was being set up are not counted.
    tool->retrievals = 0;
    ASSERT_TRUE(frame->RunCommand(20102)); // already in document order
    EXPECT_EQ(tool->retrievals, 0);
    frame->RunCommand(20104);
    EXPECT_EQ(options.m_nSortOrder, 3);
    EXPECT_EQ(tool->retrievals, 1);
    frame->RunCommand(20103);
    EXPECT_EQ(options.m_nSortOrder, 2);
    const bool subcodes = options.m_bIncludeSubcodes;
    frame->RunCommand(20105);
    EXPECT_NE(options.m_bIncludeSubcodes, subcodes);
    // One run each for 20104, 20103 and 20105; choosing the order already in use added none.
    EXPECT_EQ(tool->retrievals, 3);

    // A range entered upside down is stored as one point; with the filter off
    // nothing is retrieved.
    options.m_bWeightFilter = false;
    tool->rangeLow = 80;
    tool->rangeHigh = 20;
    frame->RunCommand(20107);
    // Low 80 and high 20 come back from the dialog, and the low end is brought down to the high
    // one: 20 to 20, not 20 to 80.
    EXPECT_EQ(options.m_nWeightMin, 20);
    EXPECT_EQ(options.m_nWeightMax, 20);
    EXPECT_EQ(tool->retrievals, 3);
    frame->RunCommand(20106); // filter on: a retrieval
    EXPECT_TRUE(options.m_bWeightFilter);
    EXPECT_EQ(tool->retrievals, 4);
    tool->rangeLow = 10;
    tool->rangeHigh = 90;
    frame->RunCommand(20107);
    EXPECT_EQ(tool->retrievals, 5);
    EXPECT_EQ(options.m_nWeightMax, 90);
    tool->rangeOk = false; // cancelled: nothing changes
    tool->rangeLow = 1;
    frame->RunCommand(20107);
    // Still the 10 of the range before; the 1 offered by the cancelled dialog was not taken.
    EXPECT_EQ(options.m_nWeightMin, 10);
    EXPECT_EQ(tool->retrievals, 5);
}

TEST(RetrievalRange, FieldsStayInOrderAndInRange)
{
    const struct {
        int low, high, correctedLow, correctedHigh;
    } cases[] = {{-5, 50, 0, 50}, {70, 40, 40, 70}, {40, 30, 30, 40}, {10, 250, 10, 100}, {5, 5, 5, 5}};
    for (const auto &c : cases) {
        const QString low = QString::number(c.low), high = QString::number(c.high);
        int corrected = c.low;
        // Both helpers get the two texts as typed, and neither sees the other's correction. For 70
        // and 40 the low field becomes 40 and the high one 70, so the pair ends up swapped; -5 is
        // raised to 0 and 250 lowered to 100.
        ClampLowWeight(low, high, corrected);
        EXPECT_EQ(corrected, c.correctedLow) << c.low << " " << c.high;
        // Starts again from the typed high value, so that nothing of the low field's result
        // carries over, as when 5 and 5 need no correction.
        corrected = c.high;
        ClampHighWeight(low, high, corrected);
        EXPECT_EQ(corrected, c.correctedHigh) << c.low << " " << c.high;
    }
}

TEST_F(ToolCommandsTest, ModelCommandsAddNodesToTheWindowOfTheirSender)
{
    const int withComment = Code(parent, 0, 5);
    {
        RowCursor row;
        ASSERT_TRUE(doc->m_store.ReadRow(TOPIC_CODINGS, withComment, row, false));
        row.SetText(CodingField::COMMENT, QStringLiteral("Key passage"));
        ASSERT_TRUE(row.WriteRow(false, false));
    }
    const int plain = Code(lone, 6, 9);
    Code(lone, 10, 12); // a second coding of the same code

    // No modeler window: nothing happens.
    Context(TOPIC_CODEWORDS, parent);
    frame->RunCommand(20126);
    CFakeModeler first, second;
    tool->modelers[0] = &first;

    Context(TOPIC_CODINGS, withComment);
    frame->OnContextCommand(20127);
    Context(TOPIC_CODINGS, plain);
    frame->OnContextCommand(20127);
    // A coding's node is named by its comment, and by its code when it has none.
    EXPECT_EQ(first.Texts(), (QStringList{"Key passage", "Lone"}));
    Context(TOPIC_CODEWORDS, parent);
    frame->OnContextCommand(20126);
    frame->OnContextCommand(20126); // the node already there is reused
    Context(TOPIC_TEXTS, text);
    frame->OnContextCommand(20130);
    // The second 20126 added nothing, so Parent is node 3 and Interview node 4; the node commands
    // below count on these numbers.
    EXPECT_EQ(first.Texts(), (QStringList{"Key passage", "Lone", "Parent", "Interview"}));

    // A node's subcodes, without and with any.
    frame->OnModelerNodeCommand(33186, 3, lone, 0);
    // Lone has no subcodes, so neither a node nor a line was added.
    EXPECT_EQ(first.nodes.size(), 4u);
    frame->OnModelerNodeCommand(33186, 3, parent, 0);
    ASSERT_EQ(first.nodes.size(), 5u);
    EXPECT_EQ(first.nodes[5].text, QStringLiteral("R&D"));
    // R&D became node 5, linked from node 3, the node the command was given.
    EXPECT_EQ(first.lines, (QList<QPair<int, int>>{{3, 5}}));

    // The codes of a text, each once, in the second window; none for an
    // unknown sender or a closed window.
    frame->OnModelerNodeCommand(20132, 7, text, 1);
    tool->modelers[1] = &second;
    frame->OnModelerNodeCommand(20132, 7, text, 2);
    EXPECT_TRUE(second.nodes.empty());
    frame->OnModelerNodeCommand(20132, 7, text, 1);
    EXPECT_EQ(second.Texts(), (QStringList{"Parent", "Lone"}));
    // Node 7 is not in the second window; the fake only records the number it was given as the
    // start of each line. Lone has two codings but one node, number 2.
    EXPECT_EQ(second.lines, (QList<QPair<int, int>>{{7, 1}, {7, 2}}));
    EXPECT_EQ(first.nodes.size(), 5u);
}

TEST_F(ToolCommandsTest, CooccurringCodesBecomeNodesMostFrequentFirst)
{
    // The code tree gives the codes to count; it learns of the codes made here.
    auto *codeTree = dynamic_cast<CCodeTreeWnd *>(frame->GetPane(IDC_CODE_TREE_PANE));
    ASSERT_NE(codeTree, nullptr);
    codeTree->SetTopicStore(&doc->m_store);
    codeTree->Reload();
    doc->m_panes.Register(codeTree);
    const int focus = doc->NewCode(0, QStringLiteral("Focus"), 0x0000FF);
    const int once = doc->NewCode(0, QStringLiteral("Once"), 0x0000FF);
    // A subcode of Once and made after it, so that neither the tree's order nor the order of
    // creation would put it first; only its count does.
    const int twice = doc->NewCode(once, QStringLiteral("Twice"), 0x00FF00);
    doc->NewCode(0, QStringLiteral("Apart"), 0xFF0000);
    Code(focus, 0, 5);
    Code(focus, 6, 9);
    Code(once, 1, 3);
    Code(twice, 2, 4);
    Code(twice, 7, 8);
    Code(lone, 10, 12); // in the text, but beside every coding of Focus
    CFakeModeler first;
    tool->modelers[0] = &first;
    // The window needs a node for the lines to start from; this one gets number 1, so the codes
    // found become 2 and 3.
    const int node = first.AddObjectNode(8, focus, "Focus", 0, 0, 0);
    frame->OnModelerNodeCommand(33185, node, focus, 0);
    doc->m_panes.Unregister(codeTree);
    // Twice overlaps both codings of Focus (2 to 4 within 0 to 5, 7 to 8 within 6 to 9), Once only
    // the first. Lone and Apart overlap neither and are left out.
    EXPECT_EQ(first.Texts(), (QStringList{"Focus", "Twice", "Once"}));
    EXPECT_EQ(first.lines, (QList<QPair<int, int>>{{node, 2}, {node, 3}}));
    // Through the node's menu: the nodes are there already and linked again.
    Context(node, focus);
    frame->RunCommand(33185);
    EXPECT_EQ(first.nodes.size(), 3u);
    // Two lines from each run: the second run found the nodes by kind and id but drew its lines
    // anew.
    EXPECT_EQ(first.lines.size(), 4);
}

TEST_F(ToolCommandsTest, CodeListSubmenuShowsADashWithoutCooccurringCodes)
{
    QMenu menu;
    // The menu starts with all ten code entries, so the single dash shows that filling it also
    // removes those it has no code for.
    for (int id = 33152; id <= 33161; ++id)
        menu.addAction(frame->Commands()->Action(id));
    Context(TOPIC_CODEWORDS, lone);
    frame->FillCodeListMenu(&menu);
    ASSERT_EQ(menu.actions().size(), 1);
    EXPECT_EQ(menu.actions().first()->text(), QStringLiteral("-"));
    frame->RunCommand(33152); // names no code: nothing is activated
    EXPECT_EQ(doc->m_nActivatedCodes, 0);
}

TEST_F(ToolCommandsTest, DeletingALinkAsksOnlyWhenConfirmationIsOn)
{
    CDocumentBrowserWnd *browser = frame->GetDocumentBrowser();
    ASSERT_NE(browser, nullptr);
    auto linkCount = [this] {
        CIdArray ids;
        doc->m_store.ListKeys(TOPIC_LINKS, ids);
        return ids.size();
    };
    LinkRow first;
    first.textId = text;
    first.finishChar = 3;
    first.linkId = -1;
    ASSERT_TRUE(doc->AddLink(first));
    LinkRow second = first;
    // The copy carries the id that the first link got when it was added; with 0 it goes in as a
    // row of its own.
    second.id = 0;
    second.startChar = 5;
    second.finishChar = 8;
    ASSERT_TRUE(doc->AddLink(second));

    EXPECT_FALSE(frame->RunCommand(33237)); // no link was right-clicked
    browser->SetMenuLinkId(first.id);
    doc->m_options.m_bConfirmDelete = true;
    frame->RunCommand(33237); // the scripted answer is No
    // The question was asked once and the link stayed. The count must still be 1 after the next
    // deletion, which asks nothing.
    EXPECT_EQ(frame->messages.size(), 1);
    EXPECT_EQ(linkCount(), 2);
    doc->m_options.m_bConfirmDelete = false;
    frame->RunCommand(33237);
    EXPECT_EQ(frame->messages.size(), 1);
    EXPECT_EQ(linkCount(), 1);
    // The browser forgets the link once it is gone, so a later command does not act on the id of a
    // deleted row.
    EXPECT_EQ(browser->MenuLinkId(), 0);
}

TEST_F(ToolCommandsTest, PortraitNeedsATextSelectedInTheTree)
{
    auto enabled = [this](int id) {
        QAction *action = frame->Commands()->Action(id);
        // The action keeps the state of its last update, so it is refreshed before it is read.
        frame->Commands()->UpdateCommand(id);
        return action->isEnabled();
    };
    doc->m_panes.SelectObject(TOPIC_TEXTGROUPS, group);
    EXPECT_FALSE(enabled(33201));
    doc->m_panes.SelectObject(TOPIC_TEXTS, text);
    EXPECT_EQ(frame->SelectedTreeText(), text);
    EXPECT_TRUE(enabled(33201));
}

TEST_F(ToolCommandsTest, ShippedDocumentsOpenFromTheProgramFolderWhenPresent)
{
    const QString bundle = QStringLiteral(TALVER_BIN_DIR "/tl2007eng.rcc");
    ASSERT_TRUE(QResource::registerResource(bundle, QStringLiteral("/lang")));
    // The program folder is a global that other tests share, so it is put back at the end.
    const QString savedDir = g_programDir;
    QTemporaryDir programDir;
    g_programDir = programDir.path() + QLatin1Char('/');
    auto enabled = [this](int id) {
        QAction *action = frame->Commands()->Action(id);
        frame->Commands()->UpdateCommand(id);
        return action->isEnabled();
    };
    EXPECT_FALSE(enabled(33049));
    const QString manual = CMainFrame::ProgramDocumentPath(33049);
    EXPECT_TRUE(manual.startsWith(g_programDir));
    // The document may lie in a subfolder, and opening a file for writing does not create folders.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(manual).path()));
    QFile file(manual);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // An empty file is enough: the command depends on the file being there, not on what it holds.
    file.close();
    EXPECT_TRUE(enabled(33049));
    // Each document is looked for by itself; the manual's file does not enable its neighbour.
    EXPECT_FALSE(enabled(33050));
    frame->RunCommand(33049);
    EXPECT_EQ(tool->openedDocuments, QStringList{manual});
    EXPECT_TRUE(CMainFrame::ProgramDocumentPath(33144).isEmpty());
    g_programDir = savedDir;
    // Qt releases a resource only when given the same file and root it was registered with.
    QResource::unregisterResource(bundle, QStringLiteral("/lang"));
}
