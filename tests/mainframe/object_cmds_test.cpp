/*
 * Drives the main frame's object, retrieval, edit and format commands by their numeric ids and
 * checks the result in the project store, the document's state and the editor. A test names an
 * object by kind and id, runs a command on it and reads the rows back; the dialogs a command would
 * open are answered from queues the test filled beforehand. The fixture opens a project with one
 * text group, two texts of the same content and two codes, and shows the first text in the
 * browser. Two global lists, the tool bar's codes and the colour filter, outlive a frame, so the
 * fixture empties them between tests.
 */
#include "frame_fixture.h"

#include "data/message_sink.h"
#include "data/coding_fields.h"
#include "data/object_fields.h"
#include "data/object_rows.h"
#include "data/pane_observer.h"
#include "data/project_settings.h"
#include "data/row_cursor.h"
#include "data/topic_ids.h"
#include "mainframe/object_cmds_model.h"
#include "platform/ui_strings.h"
#include "support/test_strings.h"
#include "panes/browser_edit_ctrl.h"
#include "panes/code_toolbar_dlg.h"
#include "panes/code_tree_wnd.h"
#include "panes/document_browser_wnd.h"
#include "panes/document_tree_wnd.h"
#include "panes/sequence_chart_source.h"
#include "platform/rich_text_document.h"
#include "ui/flat_combo_box.h"
#include "ui/format_bar.h"
#include "ui/retrieval_range_dlg.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QTextCursor>

namespace
{

// Counts what the panes hear of changed objects.
class ChangeCounter : public CPaneObserver
{
public:
    // Topic and id of the notices in the order they came; repeats are kept, so the size tells how
    // often the panes were told.
    QList<std::pair<int, int>> changed;
    void OnObjectsAdded(int, const QList<int> &, int, int) override {}
    void Reload() override {}
    bool OnObjectInserted(int, int, int, int, int, bool) override { return true; }
    void OnObjectRemoved(int, int) override {}
    void OnObjectChanged(int topic, int id) override { changed.append({topic, id}); }
};

// A frame whose dialogs answer by script and whose memo window is recorded.
class CmdFrame : public CTestFrame
{
public:
    using CTestFrame::CTestFrame;
    // Answer to both kinds of delete question. It stays in force until a test changes it, unlike
    // the queues below, which lose an entry with every answer.
    bool confirm = true;
    // Counts the questions asked by string number and those asked by caption together;
    // confirmStrings and confirmCaptions tell them apart.
    int confirmations = 0;
    QList<int> confirmStrings;
    // Answer to whether a change should reach the subcodes too; subcodeQuestions counts how often
    // that was asked.
    bool subcodesAnswer = true;
    int subcodeQuestions = 0;
    // Scripted dialog answers, taken from the front. An empty queue stands for a cancelled dialog,
    // so a test that puts in one entry gets one accepted dialog and cancelled ones after it.
    std::deque<std::uint32_t> colors;
    std::deque<double> weights;
    std::deque<int> numbers;
    // The values the number dialog was opened with, noted before the scripted answer replaces them
    // and also when the dialog is cancelled.
    QList<int> numbersAsked;
    std::deque<std::pair<int, int>> ranges;
    int rangeDialogs = 0;
    std::deque<QString> comments;
    std::deque<QString> newCodeNames;
    // Memo id and whether the command had just made the memo, for each request to show one.
    QList<std::pair<int, bool>> memosShown;
    QList<int> colorActivations;
    int messageAnswer = 0; // 0: the answer of the message's default button

    int ShowMessage(const QString &text, const QString &caption, unsigned style) override
    {
        // The base is called even when messageAnswer overrides it, so whatever it does with a
        // message happens in both cases and just the returned answer differs.
        const int answer = CTestFrame::ShowMessage(text, caption, style);
        return messageAnswer ? messageAnswer : answer;
    }
    bool ConfirmAtPoint(int firstString, const QPoint &) override
    {
        ++confirmations;
        confirmStrings << firstString;
        return confirm;
    }
    QStringList confirmCaptions;
    bool ConfirmCaptionAtPoint(const QString &caption, const QPoint &) override
    {
        ++confirmations;
        confirmCaptions << caption;
        return confirm;
    }
    bool AskSubcodesToo() override
    {
        ++subcodeQuestions;
        return subcodesAnswer;
    }
    bool AskColor(std::uint32_t, std::uint32_t &color) override
    {
        if (colors.empty())
            return false;
        color = colors.front();
        colors.pop_front();
        return true;
    }
    bool AskCodingWeight(const QPoint &, int, double &value) override
    {
        if (weights.empty())
            return false;
        value = weights.front();
        weights.pop_front();
        return true;
    }
    bool AskNumber(int, int &value) override
    {
        // Taken down before the answer is written: value comes in as the preset of the dialog and
        // goes out as what was typed.
        numbersAsked << value;
        if (numbers.empty())
            return false;
        value = numbers.front();
        numbers.pop_front();
        return true;
    }
    bool AskWeightRange(int &low, int &high) override
    {
        ++rangeDialogs;
        if (ranges.empty())
            return false;
        // The pair is handed over as scripted, even with low above high, so putting the limits in
        // order is left to the caller.
        std::tie(low, high) = ranges.front();
        ranges.pop_front();
        return true;
    }
    bool EditCodingComment(QString &comment) override
    {
        if (comments.empty())
            return false;
        comment = comments.front();
        comments.pop_front();
        return true;
    }
    bool RunNewCodeDialog(int, QString &name, std::uint32_t &color, QString &memo) override
    {
        if (newCodeNames.empty())
            return false;
        name = newCodeNames.front();
        newCodeNames.pop_front();
        // The colour is fixed and the memo empty; a test scripts nothing but the name.
        color = 0x00FF00;
        memo.clear();
        return true;
    }
    bool ShowMemoInWindow(int memoId, bool isNew) override
    {
        // Records the request and reports success without opening a window, so memo commands can
        // be checked by id alone.
        memosShown.append({memoId, isNew});
        return true;
    }
    void ActivateByColor(int topic) override { colorActivations << topic; }
};

// Three paragraphs whose offsets the tests rely on: "Alpha" is 0 to 5, "beta" 6 to 10, "gamma" 11
// to 16, and "Delta" in the second paragraph 18 to 23. \fs20 counts half points, so the text is 10
// points high. Changing the words or the font breaks the coding and format bar tests.
const char TEXT_RTF[] = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 "
                        "Alpha beta gamma.\\par Delta epsilon.\\par Zeta.}";

// Fixture of the command tests. The helpers below write and read through doc's store, while Run
// goes through the frame, so a command's effect is checked independently of the panes that show
// it.
class ObjectCmdsTest : public FrameTest
{
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        // The frame takes the document and profile, so the base SetUp has to run first. From here
        // on, frame holds a CmdFrame; f relies on that for its cast.
        frame = std::make_unique<CmdFrame>(doc.get(), &profile, false);
        f = static_cast<CmdFrame *>(frame.get());
        frame->show();
        CDataEngine *engine = doc->OpenProjectFile(ProjectPath(), QStringLiteral("MAIN"));
        ASSERT_NE(engine, nullptr);
        ASSERT_TRUE(doc->OnProjectOpened(engine, false));
        ASSERT_TRUE(doc->NewTextGroup());
        groupId = Keys(TOPIC_TEXTGROUPS).first();
        textId = NewTextWithRtf(QStringLiteral("Interview"));
        otherText = NewTextWithRtf(QStringLiteral("Other"));
        codeA = doc->NewCode(0, QStringLiteral("Alpha"), 0x0000FF);
        codeB = doc->NewCode(0, QStringLiteral("Beta"), 0x00FF00);
        browser = frame->GetDocumentBrowser();
        ASSERT_NE(browser, nullptr);
        // A browser that already belongs to a registry is not registered a second time.
        if (!browser->m_pRegistry)
            doc->m_panes.Register(browser);
        browser->resize(500, 300);
        browser->show();
        ASSERT_TRUE(doc->OpenText(textId));
        // Deletions run without a question by default; tests about the question switch this on
        // themselves.
        doc->m_options.m_bConfirmDelete = false;
        g_toolbarCodeIds.clear();
        QApplication::processEvents();
    }
    void TearDown() override
    {
        // Both lists are global, so codes or colours left in them would carry over into the next
        // test.
        g_toolbarCodeIds.clear();
        g_colorCodingsFilter.clear();
        FrameTest::TearDown();
    }

    // Makes a text in the fixture's group and gives it TEXT_RTF as its content, written straight
    // into the row rather than through the editor.
    int NewTextWithRtf(const QString &name)
    {
        const int id = doc->NewText(groupId, name);
        RowCursor row;
        EXPECT_TRUE(doc->m_store.ReadRow(TOPIC_TEXTS, id, row, true));
        SetRowBlob(row, TEXT_FIELD_TEXT, QByteArray(TEXT_RTF));
        // Length of the plain text, not of the RTF: 17 + 14 + 5 characters in the three paragraphs
        // and 2 breaks between them make 38. It must be adjusted together with TEXT_RTF.
        row.SetInt(TEXT_FIELD_SIZE, 38);
        EXPECT_TRUE(row.WriteRow(true, false));
        return id;
    }

    // Sorted upwards, so first() is the lowest id and last() the highest. The tests take last()
    // for the row made most recently, which holds as long as new rows get higher ids than those
    // present. Both need a list that is not empty.
    CIdArray Keys(int topic)
    {
        CIdArray keys;
        doc->m_store.ListKeys(topic, keys);
        std::sort(keys.begin(), keys.end());
        return keys;
    }

    bool Exists(int topic, int id)
    {
        RowCursor row;
        return doc->m_store.ReadRow(topic, id, row, false);
    }

    // Stores a coding by character offsets and returns the highest coding id afterwards, taken to
    // be the new one. The paragraphs are fixed at 1, so the offsets must lie in the first
    // paragraph, 0 to 17; a coding further down has to be filled in by hand, as the chart test
    // does.
    int Code(int text, int code, int start, int finish, int weight = 50)
    {
        CodingRow coding;
        coding.textId = text;
        coding.codeId = code;
        coding.startChar = start;
        coding.finishChar = finish;
        coding.startPara = 1;
        coding.finishPara = 1;
        coding.weight = weight;
        int action = 0;
        doc->InsertCoding(coding, action);
        return Keys(TOPIC_CODINGS).last();
    }

    // A row that cannot be read is reported as a failure, but the function still goes on and
    // returns a coding, so that the calling test continues.
    CodingRow ReadCoding(int id)
    {
        RowCursor row;
        CodingRow coding;
        EXPECT_TRUE(doc->m_store.ReadRow(TOPIC_CODINGS, id, row, false));
        coding.ReadFrom(row);
        return coding;
    }

    // Runs a command as if chosen from an object's menu. kind is the frame's own number for a sort
    // of object, not a TOPIC_ constant: 2 goes with a text group, 4 a text set, 5 a text, 6 a
    // set's entry, 8 a code, 10 a coding, 11 a memo, 24 a code set and 25 a code set's entry. Id 0
    // is passed where no single object is meant.
    void Run(int kind, int id, int command, QList<std::uint32_t> selection = {})
    {
        frame->SetCommandContext(kind, id, QPoint(10, 10), 0);
        if (!selection.isEmpty()) {
            // A right click on a list with several rows selected.
            ObjectNotify click(NTF_RCLICK_OBJECT);
            click.topic = kind;
            click.id = id;
            click.selection = selection;
            // SetCommandContext takes one object, so several selected rows can reach the frame
            // only through the notice of the click. The selection includes the clicked object
            // itself.
            frame->OnPaneContextMenu(click);
        }
        frame->OnContextCommand(command);
    }

    // The command is updated right before its state is read, so the answer fits the present
    // selection and edit mode and not those of an earlier update. Checked does the same for the
    // tick.
    bool Enabled(int id)
    {
        frame->Commands()->Action(id);
        frame->Commands()->UpdateCommand(id);
        return frame->Commands()->Action(id)->isEnabled();
    }
    bool Checked(int id)
    {
        frame->Commands()->Action(id);
        frame->Commands()->UpdateCommand(id);
        return frame->Commands()->Action(id)->isChecked();
    }

    // The same object as frame, under its own type, to reach the scripted answers and records. It
    // owns nothing and is valid as long as frame holds that window.
    CmdFrame *f = nullptr;
    CDocumentBrowserWnd *browser = nullptr;
    int groupId = 0, textId = 0, otherText = 0, codeA = 0, codeB = 0;
};

// -- the document side --

TEST_F(ObjectCmdsTest, GroupsTextsAndSets)
{
    const qsizetype groups = Keys(TOPIC_TEXTGROUPS).size();
    Run(1, 0, 20001);
    EXPECT_EQ(Keys(TOPIC_TEXTGROUPS).size(), groups + 1);

    // A new text on the root has no group and opens in edit mode.
    Run(1, 0, 20015);
    const int rootText = Keys(TOPIC_TEXTS).last();
    EXPECT_EQ(doc->GetTextGroupId(rootText), 0);
    EXPECT_EQ(doc->m_nOpenTextId, rootText);
    EXPECT_TRUE(browser->IsEditMode());
    // In a group that is gone nothing is made and the open text stays open.
    const qsizetype texts = Keys(TOPIC_TEXTS).size();
    // No group has the id 9999.
    Run(2, 9999, 20015);
    EXPECT_EQ(Keys(TOPIC_TEXTS).size(), texts);
    EXPECT_EQ(doc->m_nOpenTextId, rootText);
    Run(2, groupId, 20015);
    EXPECT_EQ(doc->GetTextGroupId(Keys(TOPIC_TEXTS).last()), groupId);

    // Sets: activation, an entry removed, the set deleted with its root refreshed.
    ASSERT_TRUE(doc->NewTextSetFromGroup(groupId));
    // Made from the fixture's group, the set has an entry for at least its two texts; removing one
    // entry below therefore leaves the set in being.
    const int setId = Keys(TOPIC_TEXTSETS).first();
    Run(4, setId, 20037);
    EXPECT_TRUE(doc->IsObjectActivated(TOPIC_TEXTS, textId));
    Run(3, 0, 20032);
    EXPECT_FALSE(doc->IsObjectActivated(TOPIC_TEXTS, textId));
    const CIdArray entries = Keys(TOPIC_TEXTLINKS);
    ASSERT_GE(entries.size(), 2);
    Run(6, entries.first(), 20047);
    EXPECT_EQ(Keys(TOPIC_TEXTLINKS).size(), entries.size() - 1);
    ChangeCounter counter;
    // Registered around the deletion alone, so that notices of the commands before it are not
    // recorded. The counter is a local object and has to be unregistered before it goes out of
    // scope, or the registry would keep a pointer to nothing.
    doc->m_panes.Register(&counter);
    Run(4, setId, 20040);
    doc->m_panes.Unregister(&counter);
    EXPECT_FALSE(Exists(TOPIC_TEXTSETS, setId));
    EXPECT_TRUE(counter.changed.contains(std::make_pair(TOPIC_SET_ROOT, 0)));

    // Colour of a text; a cancelled dialog changes nothing.
    f->colors = {0x123456};
    Run(5, textId, 20138);
    EXPECT_EQ(doc->GetObjectColor(TOPIC_TEXTS, textId), 0x123456u);
    // The one scripted colour was used up by the run before, so this dialog counts as cancelled
    // and the colour must stay.
    Run(5, textId, 20138);
    EXPECT_EQ(doc->GetObjectColor(TOPIC_TEXTS, textId), 0x123456u);

    // Inverting the activation of all texts.
    Run(1, 0, 20122);
    // Command 20032 had left the texts deactivated, so inverting has to turn this one on.
    EXPECT_TRUE(doc->IsObjectActivated(TOPIC_TEXTS, otherText));
    // A command that has run leaves no object behind; the next one needs a context of its own.
    EXPECT_EQ(frame->GetObjectContext().kind, 0);
}

TEST_F(ObjectCmdsTest, MemoCommandsFindOrMakeTheMemo)
{
    // A group, the project without any object, a text and a code: four commands, each of which
    // must find its own memo.
    Run(2, groupId, 20112);
    Run(0, 0, 20113);
    Run(5, textId, 20029);
    Run(8, codeA, 20067);
    ASSERT_EQ(f->memosShown.size(), 4);
    for (const auto &shown : f->memosShown) {
        EXPECT_GT(shown.first, 0);
        EXPECT_TRUE(shown.second); // made just now
    }
    const QList<int> made = {f->memosShown[0].first, f->memosShown[1].first,
                             f->memosShown[2].first, f->memosShown[3].first};
    // The set drops equal ids, so a size of 4 proves that no two commands share a memo.
    EXPECT_EQ(QSet<int>(made.begin(), made.end()).size(), 4);
    // Asked again: the same memos, not new.
    Run(2, groupId, 20112);
    EXPECT_EQ(f->memosShown.last(), std::make_pair(made[0], false));
    // No object, or a memo icon for 20090: nothing.
    f->memosShown.clear();
    Run(2, 0, 20112);
    Run(11, 0, 20089);
    Run(11, made[2], 20090);
    EXPECT_TRUE(f->memosShown.isEmpty());
    Run(11, made[2], 20089);
    EXPECT_EQ(f->memosShown.size(), 1);
}

TEST_F(ObjectCmdsTest, DeletingTheShownMemoClosesItsWindowFirst)
{
    bool created = false;
    const int memo = doc->GetOrCreateTextMemo(textId, created, true);
    ASSERT_TRUE(frame->OpenMemo(memo, false));
    // Closing may delete the window. A QPointer then turns null instead of dangling, which is why
    // the check below accepts a window that is gone as well as one that is hidden.
    QPointer<QWidget> window = frame->GetToolWindow(TOOL_MEMO);
    ASSERT_TRUE(window && window->isVisible());
    Run(11, memo, 20088);
    EXPECT_TRUE(!window || !window->isVisible());
    EXPECT_FALSE(Exists(TOPIC_MEMOS, memo));
}

TEST_F(ObjectCmdsTest, ColourCaptionButtonsAndMemoCommandsDoNotMeet)
{
    UseUiStrings({{118623, QStringLiteral("Activate codes by colour")},
                  {118624, QStringLiteral("Activate texts by colour")}});
    // The frame's 20112 and 20113 are the memo commands of the object menus.
    frame->SetCommandContext(2, groupId, QPoint(), 0);
    // RunCommand takes the path of the frame's own commands, where these numbers mean memos;
    // OnPaneCommand further down takes the same numbers through the trees.
    EXPECT_TRUE(frame->RunCommand(20112));
    ASSERT_EQ(f->memosShown.size(), 1);
    EXPECT_TRUE(frame->RunCommand(20113));
    EXPECT_EQ(f->memosShown.size(), 2);
    EXPECT_TRUE(f->colorActivations.isEmpty());
    // The trees' caption buttons of the same numbers activate by colour.
    auto *codes = dynamic_cast<CCodeTreeWnd *>(frame->GetPane(IDC_CODE_TREE_PANE));
    auto *texts = dynamic_cast<CDocumentTreeWnd *>(frame->GetPane(IDC_DOCUMENT_TREE_PANE));
    ASSERT_TRUE(codes && texts);
    codes->OnPaneCommand(20112);
    texts->OnPaneCommand(20113);
    // In the order of the two calls: the code tree asks with 8, the document tree with 5.
    EXPECT_EQ(f->colorActivations, (QList<int>{8, 5}));
    EXPECT_EQ(f->memosShown.size(), 2);
    EXPECT_FALSE(codes->GetPaneCommandTip(20112).isEmpty());
    EXPECT_NE(codes->GetPaneCommandTip(20112), texts->GetPaneCommandTip(20113));
    // Takes the strings put in above out again, so that later tests do not see them.
    UseUiStrings({});
}

// -- overviews, built now and shown once their window exists --

TEST_F(ObjectCmdsTest, OverviewsListEachRowOnce)
{
    // One text in two sets, and twice in one.
    ASSERT_TRUE(doc->NewTextSetFromGroup(groupId));
    // With both texts of the group in each set and one added once more to the first, there are
    // five entries for two texts. An overview that went by entries would list 5 rows instead of 2.
    ASSERT_TRUE(doc->NewTextSetFromGroup(groupId));
    const CIdArray sets = Keys(TOPIC_TEXTSETS);
    ASSERT_TRUE(doc->AddTextToSet(textId, sets.first(), -1));
    const int c1 = Code(textId, codeA, 0, 5);
    const int c2 = Code(otherText, codeB, 6, 10);
    bool created = false;
    const int memo = doc->GetOrCreateTextMemo(textId, created, true);

    // The same request is filled again and again, so the exact row lists below also show that a
    // new overview replaces the rows of the one before.
    OverviewRequest o;
    ASSERT_TRUE(BuildObjectOverview(*doc, 20035, 3, 0, o));
    EXPECT_EQ(o.type, TOPIC_TEXTS);
    EXPECT_EQ(o.rows.size(), 2);
    EXPECT_EQ(std::tie(o.scopeKind, o.scopeId), std::make_tuple(3, 0));
    ASSERT_TRUE(BuildObjectOverview(*doc, 20033, 3, 0, o));
    // Compared as sets because the order does not matter here. A set hides repeats, though, so the
    // size is checked on its own in the next line.
    EXPECT_EQ(QSet<int>(o.rows.begin(), o.rows.end()), (QSet<int>{c1, c2}));
    EXPECT_EQ(o.rows.size(), 2);
    ASSERT_TRUE(BuildObjectOverview(*doc, 20034, 3, 0, o));
    EXPECT_EQ(o.rows, CIdArray{memo});

    // A text's codings under a caption naming it; a missing text: none.
    ASSERT_TRUE(BuildObjectOverview(*doc, 20021, 5, textId, o));
    EXPECT_EQ(o.rows, CIdArray{c1});
    EXPECT_TRUE(o.caption.endsWith(QStringLiteral("Interview")));
    // An id without a row, like 0 where a set is needed, yields no overview and the function
    // returns false.
    EXPECT_FALSE(BuildObjectOverview(*doc, 20021, 5, 9999, o));
    EXPECT_FALSE(BuildObjectOverview(*doc, 20041, 4, 0, o));

    // A code in two code sets lists its codings once.
    doc->ActivateAllCodes(true, false);
    ASSERT_TRUE(doc->NewCodesetFromActivated());
    // Both sets are made from the same activated codes, so each of the two codings can be reached
    // by two ways and must still come once.
    ASSERT_TRUE(doc->NewCodesetFromActivated());
    ASSERT_TRUE(BuildObjectOverview(*doc, 20146, 23, 0, o));
    EXPECT_EQ(o.rows.size(), 2);
    EXPECT_TRUE(o.caption.isEmpty());
    ASSERT_TRUE(BuildObjectOverview(*doc, 20062, 8, codeA, o));
    EXPECT_EQ(o.rows, CIdArray{c1});

    // Their menu items are offered, the table of categories by code too.
    for (int id : {20002, 20021, 20033, 20062, 20146, 20133, 20134, 20143, 20057, 20001, 20029, 20116})
        EXPECT_TRUE(Enabled(id)) << id;
}

// -- the code side --

TEST_F(ObjectCmdsTest, CodesAndCodeSets)
{
    // Three codes deleted, asked once; a code-set entry only leaves its set.
    doc->m_options.m_bConfirmDelete = true;
    const int c = doc->NewCode(0, QStringLiteral("Gamma"), 0);
    const int d = doc->NewCode(0, QStringLiteral("Delta"), 0);
    const int e = doc->NewCode(0, QStringLiteral("Epsilon"), 0);
    // The clicked code is part of the selection, so a command that handled both the click and the
    // list would try to delete it twice.
    Run(8, c, 20064, {std::uint32_t(c), std::uint32_t(d), std::uint32_t(e)});
    EXPECT_EQ(f->confirmations, 1);
    EXPECT_FALSE(Exists(TOPIC_CODEWORDS, c) || Exists(TOPIC_CODEWORDS, d) ||
                 Exists(TOPIC_CODEWORDS, e));
    // After the three deletions Alpha and Beta are the codes left, so the new code set has two
    // entries.
    doc->ActivateAllCodes(true, false);
    ASSERT_TRUE(doc->NewCodesetFromActivated());
    const int entry = Keys(TOPIC_WORDLINKS).first();
    const int entryCode = doc->GetCodesetLinkCode(entry);
    // The same command that deletes a code when given kind 8 takes away just the link when given
    // an entry of a code set.
    Run(25, entry, 20064);
    EXPECT_FALSE(Exists(TOPIC_WORDLINKS, entry));
    EXPECT_TRUE(Exists(TOPIC_CODEWORDS, entryCode));
    doc->m_options.m_bConfirmDelete = false;

    // Code-set activation and deletion through the renumbered ids.
    const int setId = Keys(TOPIC_WORDSETS).first();
    // All codes were activated to build the set; without this step the check on the set's
    // activation would hold even if the command did nothing.
    doc->DeactivateAll(true, true, true);
    Run(24, setId, 20037);
    // One entry was removed above, so the set holds the other code alone: if the removed entry was
    // Alpha's, Beta must be active, and the other way round.
    EXPECT_TRUE(doc->IsCodeActivated(entryCode == codeA ? codeB : codeA));
    Run(24, setId, 20040);
    EXPECT_FALSE(Exists(TOPIC_WORDSETS, setId));

    // Colour: no question without subcodes; with them asked once.
    f->colors = {0x111111};
    Run(8, codeA, 20070);
    EXPECT_EQ(f->subcodeQuestions, 0);
    EXPECT_EQ(doc->GetObjectColor(TOPIC_CODEWORDS, codeA), 0x111111u);
    const int sub = doc->NewCode(codeB, QStringLiteral("Sub"), 0);
    f->colors = {0x222222};
    // Alpha has no subcode and Beta has one, which is enough for a single question. The answer is
    // yes, so Sub takes the colour too. With one colour in the queue, the colour dialog is also
    // limited to one accepted answer for the whole selection.
    Run(8, codeA, 20070, {std::uint32_t(codeA), std::uint32_t(codeB)});
    EXPECT_EQ(f->subcodeQuestions, 1);
    EXPECT_EQ(doc->GetObjectColor(TOPIC_CODEWORDS, sub), 0x222222u);
    EXPECT_EQ(doc->GetObjectColor(TOPIC_CODEWORDS, codeA), 0x222222u);

    // A subcode tree copy needs its source first.
    const qsizetype codes = Keys(TOPIC_CODEWORDS).size();
    // Nothing has been marked as the source yet, so there is nothing to copy.
    Run(8, codeA, 20136);
    EXPECT_EQ(Keys(TOPIC_CODEWORDS).size(), codes);
    Run(8, codeB, 20135);
    Run(8, codeA, 20136);
    // Beta has one subcode, so copying what lies below it adds one code; copying Beta itself as
    // well would add two.
    EXPECT_EQ(Keys(TOPIC_CODEWORDS).size(), codes + 1);

    // A new subcode under the code.
    f->newCodeNames = {QStringLiteral("Child")};
    Run(8, codeA, 20065);
    // Passed false, so that the lookup does not make the missing code; otherwise the check would
    // succeed without the command having done anything.
    EXPECT_EQ(doc->FindOrCreateCodePath(codeA, QStringLiteral("Child"), false) > 0, true);

    // The code tool bar: a listed code keeps the list and still shows the window.
    Run(8, codeA, 20142);
    EXPECT_EQ(g_toolbarCodeIds, QList<int>{codeA});
    ASSERT_NE(frame->CodeToolbar(), nullptr);
    // Closed so that the second run has to bring the window back although the code is already
    // listed. The window is fetched anew afterwards, since the old one may be gone.
    frame->CodeToolbar()->close();
    Run(8, codeA, 20142);
    EXPECT_EQ(g_toolbarCodeIds, QList<int>{codeA});
    EXPECT_TRUE(frame->CodeToolbar() && frame->CodeToolbar()->isVisible());
}

TEST_F(ObjectCmdsTest, PastingCutCodingsAsksCopiesDoNot)
{
    Code(textId, codeA, 0, 5);
    Code(textId, codeA, 6, 10);
    // Copying leaves Alpha's two codings in place, so pasting them to Beta takes nothing away and
    // needs no question.
    Run(8, codeA, 20081);
    Run(8, codeB, 20083);
    EXPECT_EQ(f->confirmations, 0);
    EXPECT_EQ(doc->GetCodeCodingCount(codeB), 2);
    const int codeC = doc->NewCode(0, QStringLiteral("Gamma"), 0);
    Run(8, codeA, 20082);
    f->confirm = false;
    Run(8, codeC, 20083);
    // Asked although m_bConfirmDelete is off: pasting after a cut removes the codings from their
    // old code, and that question does not depend on the option.
    EXPECT_EQ(f->confirmations, 1);
    EXPECT_EQ(doc->GetCodeCodingCount(codeC), 0);
    f->confirm = true;
    // The refused paste has not used up the cut, so it can be pasted now without cutting again.
    // Alpha then loses both codings, as they are moved.
    Run(8, codeC, 20083);
    EXPECT_EQ(doc->GetCodeCodingCount(codeC), 2);
    EXPECT_EQ(doc->GetCodeCodingCount(codeA), 0);
}

TEST_F(ObjectCmdsTest, WeightAndCommentOfACoding)
{
    const int coding = Code(textId, codeA, 0, 5);
    // Starting from the default 50, the stored weight goes 100, 0, 42, 100, 0. Each case differs
    // from the one before, so a write that did not take place would show. 42.7 is cut off, not
    // rounded.
    const struct {
        double typed;
        int stored;
    } cases[] = {{150, 100}, {-5, 0}, {42.7, 42}, {100, 100}, {0, 0}};
    for (const auto &c : cases) {
        f->weights = {c.typed};
        Run(10, coding, 20086);
        EXPECT_EQ(ReadCoding(coding).weight, c.stored) << c.typed;
    }
    // The queue of weights is empty by now, so the last case's 0 must remain.
    Run(10, coding, 20086); // cancelled
    EXPECT_EQ(ReadCoding(coding).weight, 0);

    ChangeCounter counter;
    doc->m_panes.Register(&counter);
    f->comments = {QString(70, QLatin1Char('x'))};
    Run(10, coding, 20141);
    // A comment holds 63 characters at most: of the 70 typed, the last 7 are dropped.
    EXPECT_EQ(ReadCoding(coding).comment, QString(63, QLatin1Char('x')));
    EXPECT_EQ(counter.changed.size(), 1);
    // The same text again writes nothing and tells no pane.
    f->comments = {QString(63, QLatin1Char('x'))};
    Run(10, coding, 20141);
    EXPECT_EQ(counter.changed.size(), 1);
    EXPECT_FALSE(frame->EditCodingCommentOf(coding)); // cancelled
    doc->m_panes.Unregister(&counter);
}

TEST_F(ObjectCmdsTest, DeletingCodingsCountsOrRetrievesOnce)
{
    // In mode 0 the count of found codings is lowered by the number deleted; in mode 3 it has to
    // match a new retrieval. Both modes run through the same steps.
    for (int mode : {0, 3}) {
        // Clears the codings of the round before. Keys returns a list of its own, so deleting rows
        // does not disturb the loop.
        for (int id : Keys(TOPIC_CODINGS))
            doc->DeleteObject(TOPIC_CODINGS, id);
        const int a = Code(textId, codeA, 0, 5);
        const int b = Code(textId, codeA, 6, 10);
        Code(textId, codeA, 11, 16);
        doc->ActivateAllTexts(true, false);
        doc->ActivateAllCodes(true, false);
        doc->m_options.m_nMode = mode;
        doc->m_options.m_codeIds = {quint32(codeA), quint32(codeB)};
        doc->RunRetrieval(doc->m_options, false);
        const int before = doc->m_nRetrievedCodings;
        // Two of Alpha's three codings go in one command, which leaves one.
        Run(10, a, 20085, {std::uint32_t(a), std::uint32_t(b)});
        EXPECT_EQ(doc->GetCodeCodingCount(codeA), 1) << mode;
        if (mode == 0) {
            EXPECT_EQ(doc->m_nRetrievedCodings, before - 2);
        } else {
            // Kept in a variable first, because the retrieval in the next line may set the
            // document's count anew and the comparison would then prove nothing.
            const int after = doc->m_nRetrievedCodings;
            EXPECT_EQ(after, doc->RunRetrieval(doc->m_options, true)) << mode;
        }
    }
}

// Several codings are named with their number in the question; one coding
// under the mouse keeps the bare "Delete".
TEST_F(ObjectCmdsTest, DeletingSeveralCodingsAsksWithTheirNumber)
{
    doc->m_options.m_bConfirmDelete = true;
    const int a = Code(textId, codeA, 0, 5);
    const int b = Code(textId, codeA, 6, 10);
    const int c = Code(textId, codeA, 11, 16);
    const QList<std::uint32_t> three = {std::uint32_t(a), std::uint32_t(b), std::uint32_t(c)};
    f->confirm = false;
    Run(10, a, 20085, three);
    // Several codings go through ConfirmCaptionAtPoint with the number in the text; the single one
    // below goes through ConfirmAtPoint with a string number.
    EXPECT_EQ(f->confirmCaptions, QStringList{DeleteCodingsCaption(3)});
    EXPECT_EQ(Keys(TOPIC_CODINGS).size(), 3); // refused: nothing deleted
    f->confirm = true;
    Run(10, a, 20085, three);
    EXPECT_TRUE(Keys(TOPIC_CODINGS).isEmpty());

    const int d = Code(textId, codeA, 0, 5);
    f->confirmStrings.clear();
    Run(10, d, 20085);
    EXPECT_EQ(f->confirmStrings, QList<int>{57674});
    // The refused question and the accepted one; the single coding has added none.
    EXPECT_EQ(f->confirmCaptions.size(), 2); // the two questions above only
    EXPECT_FALSE(Exists(TOPIC_CODINGS, d));
}

// -- the weight range, and the numbers of the retrieval commands --

TEST(RetrievalRangeRules, ClampsWhenAFieldIsLeft)
{
    // Each row gives the text of both fields, then for either field whether leaving it changes its
    // text, and its value. Both functions get the original texts, so "70" and "40" yield 40 for
    // the low field and 70 for the high one. Text that is not a number counts as 0, or as its
    // leading digits as in "12abc", without being reported as changed.
    const struct {
        const char *low, *high;
        bool lowChanged;
        int low_;
        bool highChanged;
        int high_;
    } cases[] = {
        {"-5", "50", true, 0, false, 50},   {"70", "40", true, 40, true, 70},
        {"40", "30", true, 30, true, 40},  {"10", "250", false, 10, true, 100},
        {"12abc", "20", false, 12, false, 20}, {"abc", "20", false, 0, false, 20},
        {"", "", false, 0, false, 0},
    };
    for (const auto &c : cases) {
        // Neither is an expected result, so a function that forgot to set its value would fail
        // even where 0 is expected.
        int low = -1, high = -1;
        EXPECT_EQ(ClampLowWeight(QString::fromLatin1(c.low), QString::fromLatin1(c.high), low),
                  c.lowChanged) << c.low << " " << c.high;
        EXPECT_EQ(low, c.low_) << c.low << " " << c.high;
        EXPECT_EQ(ClampHighWeight(QString::fromLatin1(c.low), QString::fromLatin1(c.high), high),
                  c.highChanged) << c.low << " " << c.high;
        EXPECT_EQ(high, c.high_) << c.low << " " << c.high;
    }
    // OK runs both: what Enter passes is in range and in order.
    const struct {
        // Here the second clamp sees the result of the first: low 70 is brought down to 40, and
        // high 40 is then in order and stays. The result is 40 to 40, not the swapped pair that
        // the separate calls above give.
        const char *low, *high;
        int low_, high_;
    } ok[] = {{"-5", "250", 0, 100}, {"70", "40", 40, 40}, {"20", "80", 20, 80}};
    for (const auto &c : ok) {
        CRetrievalRangeDlg dialog(nullptr, 1, 100);
        UseUiStrings({{61721, QStringLiteral("Lowest weight:")}});
        dialog.show(); // texts are put in when it first shows
        EXPECT_EQ(dialog.findChild<QLabel *>()->text(), QStringLiteral("Lowest weight:"));
        UseUiStrings({});
        dialog.LowEdit()->setText(QString::fromLatin1(c.low));
        dialog.HighEdit()->setText(QString::fromLatin1(c.high));
        dialog.accept();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(std::tie(dialog.m_low, dialog.m_high), std::make_tuple(c.low_, c.high_));
    }

    EXPECT_EQ(ClampCodingWeight(150), 100);
    EXPECT_EQ(ClampCodingWeight(-5), 0);
    EXPECT_EQ(ClampCodingWeight(42.7), 42);
    // Far beyond the range of int, where converting a double is undefined in C++; the limit has to
    // be applied before the conversion.
    EXPECT_EQ(ClampCodingWeight(1e30), 100);
    // The orders go round 1, 2, 3 and back to 1; a number outside them, like 7, is returned as it
    // is.
    EXPECT_EQ((QList<int>{NextSortOrder(1), NextSortOrder(2), NextSortOrder(3), NextSortOrder(7)}),
              (QList<int>{2, 3, 1, 7}));
    EXPECT_EQ(StoredWrapWidth(5), 20);
    EXPECT_EQ(StoredWrapWidth(60), 60);
    QStringList names;
    // Names already taken, compared without regard to case: "arial" is refused after "Arial". An
    // empty name is refused too, as is one passed with true, and neither reaches the list.
    QSet<QString> folded;
    EXPECT_TRUE(AddFontNameTo(names, folded, QStringLiteral("Arial"), false));
    EXPECT_FALSE(AddFontNameTo(names, folded, QStringLiteral("arial"), false));
    EXPECT_FALSE(AddFontNameTo(names, folded, QStringLiteral("Fixed"), true));
    EXPECT_FALSE(AddFontNameTo(names, folded, QString(), false));
    EXPECT_EQ(names, QStringList{QStringLiteral("Arial")});
}

// -- status bar panes and the messages --

TEST_F(ObjectCmdsTest, StatusPanesChangeTheRetrieval)
{
    CProjectOptions &o = doc->m_options;
    o.m_bWeightFilter = false;
    // The right part of the filter pane with the filter off: no dialog.
    frame->OnEditRetrievalOption(30005, 1);
    EXPECT_EQ(f->rangeDialogs, 0);
    // Part 0 of the pane switches the filter, part 1 opens the range dialog, and that only while
    // the filter is on.
    frame->OnEditRetrievalOption(30005, 0);
    EXPECT_TRUE(o.m_bWeightFilter);
    f->ranges = {{80, 20}};
    frame->OnEditRetrievalOption(30005, 1);
    // The scripted range skips the dialog's own clamping, so the frame has to put it in order: low
    // 80 is brought down to high 20, which gives 20 to 20.
    EXPECT_EQ(std::tie(o.m_nWeightMin, o.m_nWeightMax), std::make_tuple(20, 20));
    frame->OnEditRetrievalOption(30005, 1); // cancelled
    EXPECT_EQ(std::tie(o.m_nWeightMin, o.m_nWeightMax), std::make_tuple(20, 20));

    // A default weight change with the filter off runs no retrieval.
    o.m_bWeightFilter = false;
    o.m_nDefaultWeight = 50;
    const int coding = Code(textId, codeA, 0, 5, 50);
    // A count no retrieval can yield. If it is still there after the command, no retrieval has
    // run.
    doc->m_nRetrievedCodings = -7;
    f->numbers = {70};
    f->messageAnswer = ANSWER_YES; // the codings of the old default take the new one
    frame->OnEditRetrievalOption(30004, 0);
    // Back to the default answers, so that later messages are not answered with yes.
    f->messageAnswer = 0;
    EXPECT_EQ(ReadCoding(coding).weight, 70);
    EXPECT_EQ(doc->m_nRetrievedCodings, -7);

    QList<int> orders;
    // Four steps from order 1, so that the return from 3 to 1 is passed and the cycle seen to go
    // on.
    for (int i = 0; i < 4; ++i) {
        frame->OnEditRetrievalOption(30007, 0);
        orders << o.m_nSortOrder;
    }
    EXPECT_EQ(orders, (QList<int>{2, 3, 1, 2}));
    const bool subcodes = o.m_bIncludeSubcodes;
    frame->OnEditRetrievalOption(30006, 0);
    EXPECT_NE(o.m_bIncludeSubcodes, subcodes);
    // A number that belongs to no pane has to be passed over; reaching the end of the test is the
    // check.
    frame->OnEditRetrievalOption(99999, 0);
}

TEST_F(ObjectCmdsTest, ResetAndTheCodeListSubmenu)
{
    doc->ActivateAllTexts(true, false);
    doc->ActivateAllCodes(true, false);
    doc->m_options.m_bWeightFilter = true;
    doc->m_options.m_nMode = 3;
    g_colorCodingsFilter = {0x0000FF};
    EXPECT_TRUE(frame->RunCommand(33247));
    EXPECT_EQ(doc->m_nActivatedCodes + doc->m_nActivatedTexts, 0);
    EXPECT_FALSE(doc->m_options.m_bWeightFilter);
    EXPECT_EQ(doc->m_options.m_nMode, 0);
    QList<std::uint32_t> used;
    doc->GetUsedColors(used, TOPIC_CODEWORDS);
    // The filter held one colour before. After the reset it lists every colour the codes use, here
    // those of Alpha and Beta.
    EXPECT_EQ(g_colorCodingsFilter.size(), used.size());
    EXPECT_TRUE(g_colorCodingsFilter.contains(0x0000FF) && g_colorCodingsFilter.contains(0x00FF00));

    // A second code from the submenu: mode 1 with both codes over all texts.
    Code(textId, codeA, 0, 5);
    Code(textId, codeB, 2, 8);
    // Command 33152 takes its code from the first place of this list, 33153 from the second, where
    // 0 means that there is no code.
    doc->m_topCodeIds[0] = codeB;
    doc->m_topCodeIds[1] = 0;
    frame->SetCommandContext(5, textId, QPoint(), 0); // not a code: nothing
    frame->OnCodeListCommand(33152);
    // For an object that is not a code the command returns before touching anything, so even the
    // context stays; the cases below clear it.
    EXPECT_EQ(frame->GetObjectContext().id, textId);
    frame->SetCommandContext(8, codeA, QPoint(), 0);
    frame->OnCodeListCommand(33153); // names no code: only the context goes
    EXPECT_EQ(frame->GetObjectContext().kind, 0);
    EXPECT_EQ(doc->m_options.m_nMode, 0);
    frame->SetCommandContext(8, codeA, QPoint(), 0);
    frame->OnCodeListCommand(33152);
    EXPECT_EQ(doc->m_options.m_nMode, 1);
    EXPECT_EQ(doc->m_options.m_codeIds, (QList<quint32>{quint32(codeA), quint32(codeB)}));
    // The fixture's two texts, although the reset had deactivated them: the command activates all
    // texts for its retrieval.
    EXPECT_EQ(doc->m_nActivatedTexts, 2);
    EXPECT_EQ(frame->GetObjectContext().kind, 0);
}

TEST_F(ObjectCmdsTest, LockingTheEditedTextKeepsTheEdits)
{
    ASSERT_TRUE(frame->EnterEditMode());
    // Edit mode is already on, and entering it a second time is reported as false.
    EXPECT_FALSE(frame->EnterEditMode());
    // A new cursor stands at the start of the document. The text goes in there without being
    // saved, which leaves an open edit for the lock to deal with.
    QTextCursor cursor(browser->Editor()->document());
    cursor.insertText(QStringLiteral("Added "));
    frame->SetCommandContext(5, textId, QPoint(), 0);
    EXPECT_TRUE(frame->RunCommand(30015));
    EXPECT_FALSE(browser->IsEditMode());
    EXPECT_TRUE(doc->IsTextLocked(textId));
    EXPECT_TRUE(Checked(30015));
    RowCursor row;
    // Read back from the store and not from the editor, so the added word is found only if locking
    // has written the edit.
    ASSERT_TRUE(doc->m_store.ReadRow(TOPIC_TEXTS, textId, row, true));
    EXPECT_TRUE(GetRowBlob(row, TEXT_FIELD_TEXT).contains("Added"));
}

// Stands in for an open sequence chart: it names the text the chart shows and whether codings of
// subcodes count for their parent code.
class FakeChart : public CSequenceChartSource
{
public:
    int text = 0;
    bool subcodes = false;
    int ChartTextId() const override { return text; }
    bool ChartIncludesSubcodes() const override { return subcodes; }
};

TEST_F(ObjectCmdsTest, JumpsFromChartsAndTheQuery)
{
    // Without a retrieval to refresh, the answer is 0.
    EXPECT_EQ(frame->OnRefreshRetrieval(nullptr), 0);
    frame->OnShowTextPosition(2, otherText);
    EXPECT_EQ(doc->m_nOpenTextId, otherText);
    frame->OnShowTextPosition(1, 9999); // cannot be opened: the browser stays
    EXPECT_EQ(doc->m_nOpenTextId, otherText);

    const int sub = doc->NewCode(codeA, QStringLiteral("Sub"), 0);
    // Filled in by hand because Code places everything in paragraph 1. The first paragraph has 17
    // characters and a break, so the second starts at 18, and 18 to 23 is "Delta".
    CodingRow coding;
    coding.textId = textId;
    coding.codeId = sub;
    coding.startChar = 18;
    coding.finishChar = 23;
    coding.startPara = 2;
    coding.finishPara = 2;
    int action = 0;
    doc->InsertCoding(coding, action);
    FakeChart chart;
    chart.text = textId;
    frame->OnShowCodingAt(2, codeA); // no chart open: nothing
    EXPECT_EQ(doc->m_nOpenTextId, otherText);
    // The frame keeps a bare pointer to this local object, so it is reset at the end of the test,
    // before the chart goes out of scope.
    frame->SetSequenceChart(&chart);
    frame->OnShowCodingAt(2, codeA); // the subcode does not count
    EXPECT_EQ(doc->m_nOpenTextId, otherText);
    // The coding at the position belongs to Sub. Once the chart counts subcodes, it is found for
    // Alpha too, and its text opens.
    chart.subcodes = true;
    frame->OnShowCodingAt(2, codeA);
    EXPECT_EQ(doc->m_nOpenTextId, textId);
    frame->SetSequenceChart(nullptr);
}

// -- edit and format commands --

TEST_F(ObjectCmdsTest, EditCommandsFollowModeAndSelection)
{
    browser->Editor()->SetSel(0, 0);
    EXPECT_FALSE(Enabled(57634));
    EXPECT_FALSE(Enabled(57635));
    EXPECT_FALSE(Enabled(57637));
    EXPECT_FALSE(Enabled(33253));
    // A selection is enough for 57634, which leaves the text as it is; 57635 needs edit mode as
    // well.
    browser->Editor()->SetSel(0, 5);
    EXPECT_TRUE(Enabled(57634));
    EXPECT_FALSE(Enabled(57635));
    ASSERT_TRUE(frame->EnterEditMode());
    EXPECT_TRUE(Enabled(57635));
    // An empty selection in edit mode: 57637 needs no selected text, while 57643 and 33254 stay
    // off until the text has been changed.
    browser->Editor()->SetSel(3, 3);
    EXPECT_TRUE(Enabled(57637));
    EXPECT_FALSE(Enabled(57643));
    EXPECT_FALSE(Enabled(33254));
    browser->Editor()->insertPlainText(QStringLiteral("x"));
    EXPECT_TRUE(Enabled(57643));
    EXPECT_TRUE(Enabled(33254));

    // Bold over a mixed selection shows the effect bit the editor reports.
    browser->Editor()->SetSel(0, 5);
    EXPECT_TRUE(frame->RunCommand(32799));
    EXPECT_TRUE(Checked(32799));
    browser->Editor()->SetSel(3, 10);
    // Bold covers 0 to 5, so of the range 3 to 10 only the first two characters are bold. The tick
    // is compared with what the editor reports for such a mixture, not with a fixed answer.
    EXPECT_EQ(Checked(32799), (browser->GetSelectionCharFormat().effects & CFE_BOLD) != 0);

    // White text on grey, then any other colour on white.
    EXPECT_TRUE(frame->RunCommand(3015));
    EXPECT_EQ(browser->Editor()->palette().color(QPalette::Base), QColor(200, 200, 200));
    EXPECT_TRUE(frame->RunCommand(3006));
    EXPECT_EQ(browser->Editor()->palette().color(QPalette::Base), QColor(Qt::white));

    // Centring changes no mark: no coding counts as changed.
    Code(textId, codeA, 0, 5);
    // Edit mode is left and entered again after the bold, the colours and the new coding, so that
    // centring is the one edit made since it was entered.
    ASSERT_TRUE(frame->LeaveEditMode());
    ASSERT_TRUE(frame->EnterEditMode());
    browser->Editor()->SetSel(0, 3);
    EXPECT_TRUE(frame->RunCommand(33250));
    EXPECT_TRUE(Checked(33250));
    EXPECT_FALSE(Checked(33249));
    CodingRow changed;
    bool deleted = false;
    EXPECT_FALSE(browser->NextChangedCoding(changed, deleted, true));

    // The wrap width of the profile, at least 20.
    profile.WriteInt(QStringLiteral("Project"), QStringLiteral("WrapCharCount"), 5);
    f->numbers = {30};
    EXPECT_TRUE(frame->RunCommand(33253));
    // The stored 5 is raised to 20 before the dialog gets it as its preset; the 30 typed there is
    // what goes back to the profile.
    EXPECT_EQ(f->numbersAsked.last(), 20);
    EXPECT_EQ(profile.GetInt(QStringLiteral("Project"), QStringLiteral("WrapCharCount"), 0), 30);
}

// A size typed into the format bar's box and ended with Return is applied as
// typed, once: "3" is not completed to a listed size and joins no list, and a
// listed size typed is one step that one Edit > Undo takes back.
TEST_F(ObjectCmdsTest, ASizeTypedIntoTheFormatBarIsTakenAsTyped)
{
    ASSERT_TRUE(frame->EnterEditMode());
    CFormatBar *bar = frame->FormatBar();
    ASSERT_NE(bar, nullptr);
    // Taken before typing, to show that a size of its own making does not lengthen the list.
    const int listed = bar->FontSizeBox()->count();
    browser->Editor()->SetSel(0, 5);
    // Typed as a user does: into the box that has the focus, in the window
    // that is active.
    QApplication::setActiveWindow(frame.get());
    CFlatComboBox *box = bar->FontSizeBox();
    auto type = [box](const QString &size) {
        box->setFocus();
        QApplication::processEvents();
        // An ASSERT inside a lambda leaves just the lambda. Selecting everything afterwards makes
        // the typed digits replace the shown size instead of joining it.
        ASSERT_TRUE(box->hasFocus());
        box->lineEdit()->selectAll();
        QTest::keyClicks(QApplication::focusWidget(), size);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    };
    // The height is in twentieths of a point: 36 points are stored as 720, and 720 / 20 gives 36.
    auto points = [this] { return browser->Editor()->GetSelCharFormat().height / 20; };
    type(QStringLiteral("3"));
    EXPECT_EQ(points(), 3);
    EXPECT_EQ(bar->FontSizeBox()->count(), listed);
    type(QStringLiteral("36"));
    EXPECT_EQ(points(), 36);
    // One undo leads from 36 straight back to 3; a size applied in two steps would need a second
    // one.
    EXPECT_TRUE(frame->RunCommand(57643));
    EXPECT_EQ(points(), 3);
}

// A size or a font typed into the format bar and ended with Return gives the
// keys back to the edited text: the words typed next land in it, in the
// format chosen. Over words of two sizes the size box shows none.
TEST_F(ObjectCmdsTest, AfterATypedSizeOrFontTheEditedTextHasTheKeys)
{
    ASSERT_TRUE(frame->EnterEditMode());
    CFormatBar *bar = frame->FormatBar();
    ASSERT_NE(bar, nullptr);
    CBrowserEditCtrl *editor = browser->Editor();
    // Nothing is selected, so a size or font chosen now applies to the characters typed next at
    // this place.
    editor->SetSel(0, 0);
    QApplication::setActiveWindow(frame.get());
    auto type = [](CFlatComboBox *box, const QString &text) {
        box->setFocus();
        QApplication::processEvents();
        ASSERT_TRUE(box->hasFocus());
        box->lineEdit()->selectAll();
        QTest::keyClicks(QApplication::focusWidget(), text);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    };
    // Wrapped because a fatal failure inside the lambda would not end the test by itself; the keys
    // would then go to whichever widget has the focus.
    ASSERT_NO_FATAL_FAILURE(type(bar->FontSizeBox(), QStringLiteral("18")));
    EXPECT_EQ(QApplication::focusWidget(), editor);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("xy"));
    ASSERT_NO_FATAL_FAILURE(type(bar->FontNameBox(), QStringLiteral("Courier New")));
    EXPECT_EQ(QApplication::focusWidget(), editor);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("z"));
    EXPECT_TRUE(editor->toPlainText().startsWith(QStringLiteral("xyz"))) << editor->toPlainText().toStdString();
    editor->SetSel(0, 2);
    EXPECT_EQ(editor->GetSelCharFormat().height, 18 * 20);
    editor->SetSel(2, 3);
    EXPECT_EQ(editor->GetSelCharFormat().faceName, QStringLiteral("Courier New"));

    // "xy" at 18 points, the word after it at 10.
    editor->setFocus();
    // The text now starts "xyzAlpha", so 0 to 6 is "xyzAlp" and spans two sizes and two fonts.
    // Neither box can name one value, and both must be empty.
    editor->SetSel(0, 6);
    frame->SyncFormatBar();
    EXPECT_EQ(bar->FontSizeBox()->currentText(), QString());
    EXPECT_EQ(bar->FontNameBox()->currentText(), QString());
    editor->SetSel(0, 2);
    frame->SyncFormatBar();
    EXPECT_EQ(bar->FontSizeBox()->currentText(), QStringLiteral("18"));
}

TEST_F(ObjectCmdsTest, FormatBarLeavesAFocusedBoxAlone)
{
    ASSERT_TRUE(frame->EnterEditMode());
    CFormatBar *bar = frame->FormatBar();
    ASSERT_NE(bar, nullptr);
    browser->Editor()->SetSel(0, 5);
    frame->SyncFormatBar();
    // \fs20 in TEXT_RTF is 20 half points, hence 10.
    EXPECT_EQ(bar->FontSizeBox()->currentText(), QStringLiteral("10"));
    EXPECT_EQ(bar->FontNameBox()->currentText(), QStringLiteral("Arial"));
    frame->activateWindow();
    bar->FontSizeBox()->setFocus();
    QApplication::processEvents();
    QWidget *focus = QApplication::focusWidget();
    // Whether the window becomes active is up to the window system. If the focus has not reached
    // the box, the part that needs it is passed over rather than failed.
    if (focus && (focus == bar->FontSizeBox() || bar->FontSizeBox()->isAncestorOf(focus))) {
        bar->FontSizeBox()->setEditText(QStringLiteral("3"));
        frame->SyncFormatBar();
        // The selected text has 10 points, so an update that wrote into the focused box would
        // replace the half-typed "3" by "10".
        EXPECT_EQ(bar->FontSizeBox()->currentText(), QStringLiteral("3"));
    }
}

} // namespace
