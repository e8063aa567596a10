// The totals the code tree shows for code sets, their entries and the
// code-sets root follow every coding made or deleted, without a reopen.

#include "frame_fixture.h"

#include "data/exchange_ui.h"
#include "data/object_fields.h"
#include "data/object_rich_text.h"
#include "data/object_rows.h"
#include "data/pane_records.h"
#include "data/row_cursor.h"
#include "data/topic_ids.h"
#include "panes/code_tree_wnd.h"
#include "panes/document_tree_wnd.h"

#include <QFile>

#include <functional>

namespace
{

// Checks the counts displayed in the code tree against literal expectations and against counts
// asked from the document. The fixture stores one text and two codes and makes a code set holding
// just one of them, so a coding with the other code must leave the set's figures alone. One test
// walks through single codings made, undone and deleted; the other brings in many at once by merge
// and import. After each change the totals are read with no refill by the test, so a tree that was
// not updated shows up as a mismatch.
class CodeSetTotalsTest : public CodeTreeFrameTest
{
protected:
    void SetUp() override
    {
        CodeTreeFrameTest::SetUp();
        // A fatal assertion in the base SetUp returns from that function alone, so without this
        // check the lines below would run on a half-built fixture.
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(doc->NewTextGroup());
        CIdArray keys;
        doc->m_store.ListKeys(TOPIC_TEXTGROUPS, keys);
        textId = doc->NewText(keys.first(), QStringLiteral("Interview"));
        {
            // Words for the codings to lie in.
            const QString words(40, QLatin1Char('w'));
            RowCursor row;
            ASSERT_TRUE(doc->m_store.ReadRow(TOPIC_TEXTS, textId, row, true));
            SetRowBlob(row, TEXT_FIELD_TEXT, RichTextFromPlainText(words));
            // The size is stored beside the text and has to match its 40 characters; the codings
            // made later reach no further than position 32.
            row.SetInt(TEXT_FIELD_SIZE, int(words.size()));
            ASSERT_TRUE(row.WriteRow(true, false));
        }
        inSet = doc->NewCode(0, QStringLiteral("Trust"), 0x0000FF);
        outside = doc->NewCode(0, QStringLiteral("Doubt"), 0x00FF00);
        // Activation is cleared first because the set is built from whatever is activated, and it
        // must contain inSet alone.
        doc->ActivateAllCodes(false, false);
        doc->SetCodeActivation(inSet, true, true, false, false);
        ASSERT_TRUE(doc->NewCodesetFromActivated());
        doc->m_store.ListKeys(TOPIC_WORDSETS, keys);
        setId = keys.first();
        doc->m_store.ListKeys(TOPIC_WORDLINKS, keys);
        entry = keys.first();
    }

    // Codes two characters from start and returns the highest coding key afterwards as the new
    // coding's id. That is right as long as a new row's key is above those already present.
    int Coding(int code, int start)
    {
        CodingRow coding;
        coding.textId = textId;
        coding.codeId = code;
        coding.startChar = start;
        coding.finishChar = start + 2;
        int action = 0;
        doc->InsertCoding(coding, action);
        CIdArray ids;
        doc->m_store.ListKeys(TOPIC_CODINGS, ids);
        return *std::max_element(ids.begin(), ids.end());
    }

    // Shown and right totals of the root, the set and its entry.
    std::string Totals(bool shown)
    {
        // A missing tree item gives -1, which keeps it apart from an item that shows 0.
        auto count = [this](int topic, int id) {
            const QTreeWidgetItem *item = tree->FindItem(topic, id);
            return item ? CCodeTreeWnd::ItemCount(item) : -1;
        };
        // Once the entry is deleted both forms report -1 for it. The code itself outlives the
        // entry and may still have codings, so its own count would be wrong here.
        const bool there = doc->m_store.GetTopic(TOPIC_WORDLINKS)->HasKey(entry);
        if (shown)
            return QStringLiteral("%1 %2 %3")
                .arg(count(TOPIC_CODESET_ROOT, 0))
                .arg(count(TOPIC_WORDSETS, setId))
                .arg(there ? count(TOPIC_WORDLINKS, entry) : -1)
                .toStdString();
        // The entry stands for the code inSet, so its right total is that code's coding count.
        return QStringLiteral("%1 %2 %3")
            .arg(doc->CountAllCodesetCodings())
            .arg(doc->CountCodesetCodings(setId))
            .arg(there ? doc->GetCodeCodingCount(inSet) : -1)
            .toStdString();
    }

    int textId = 0, inSet = 0, outside = 0, setId = 0, entry = 0;
};

// Every text of the exchange file goes to the one text the import offers.
class AssignToOffered : public CExchangeUi
{
public:
    bool AssignTexts(ExchangeAssignRequest &request) override
    {
        CIdArray sources;
        request.source->ListKeys(TOPIC_TEXTS, sources);
        // With no candidate offered, value(0) yields 0 instead of reading past the end of the
        // list.
        for (int source : std::as_const(sources))
            request.assignments.append({source, request.candidates.value(0)});
        request.flags.protocol = false;
        return true;
    }
    QString ProtocolPath() override { return QString(); }
    void OpenProtocol(const QString &) override {}
};

} // namespace

TEST_F(CodeSetTotalsTest, TotalsFollowCodingsMadeAndDeleted)
{
    std::vector<int> codings;
    // The steps build on each other and must run in this order: the first fills codings, which the
    // third reads. The last one starts with one coding still on the code, yet the set drops to 0
    // because its only entry is gone.
    const struct {
        const char *step;
        std::function<void()> run;
        const char *totals; // root, set, entry
    } steps[] = {
        {"coded twice", [&] { codings = {Coding(inSet, 0), Coding(inSet, 10)}; }, "2 2 2"},
        {"a code outside the set", [&] { Coding(outside, 20); }, "2 2 2"},
        {"one deleted", [&] { doc->DeleteObject(TOPIC_CODINGS, codings[0]); }, "1 1 1"},
        {"coded again", [&] { Coding(inSet, 30); }, "2 2 2"},
        {"that one undone", [&] { doc->UndoCodingAction(0); }, "1 1 1"},
        {"the entry left the set", [&] { doc->DeleteObject(TOPIC_WORDLINKS, entry); }, "0 0 -1"},
    };
    ASSERT_EQ(Totals(true), "0 0 0");
    for (const auto &step : steps) {
        SCOPED_TRACE(step.step);
        step.run();
        EXPECT_EQ(Totals(false), step.totals);
        EXPECT_EQ(Totals(true), step.totals);
    }
}

// A merge and an exchange import bring many codings at once: the sets and
// both sets roots of the two trees show the new totals straight away.
TEST_F(CodeSetTotalsTest, TotalsFollowAMergeAndAnExchangeImport)
{
    auto *docTree = dynamic_cast<CDocumentTreeWnd *>(frame->GetPane(IDC_DOCUMENT_TREE_PANE));
    ASSERT_NE(docTree, nullptr);
    doc->m_panes.Register(docTree);
    // A shared_ptr runs its deleter even when it holds null, so the tree is unregistered on every
    // way out, including a failed assertion.
    const std::shared_ptr<void> unregister(nullptr,
                                           [&](void *) { doc->m_panes.Unregister(docTree); });
    std::vector<int> codings{Coding(inSet, 0), Coding(inSet, 10)};
    Coding(outside, 20);
    ASSERT_TRUE(doc->NewTextSetFromGroup(
        doc->m_store.GetLinkedKey(TOPIC_TEXTS, textId, TOPIC_TEXTGROUPS)));
    // Fills the newly registered document tree too. The later totals must come from the merge and
    // the import themselves.
    doc->m_panes.ResetAll();
    doc->PopulatePanes(false);
    CIdArray textSets;
    doc->m_store.ListKeys(TOPIC_TEXTSETS, textSets);
    ASSERT_EQ(textSets.size(), 1);
    // Shown totals of the text sets' root and of the first text set.
    auto textSetTotals = [&] {
        const QTreeWidgetItem *root = docTree->FindItem(TOPIC_SET_ROOT, 0);
        const QTreeWidgetItem *first = docTree->FindItem(TOPIC_TEXTSETS, textSets.first());
        return QStringLiteral("%1 %2")
            .arg(root ? CObjectTreeWnd::ItemCount(root) : -1)
            .arg(first ? CObjectTreeWnd::ItemCount(first) : -1)
            .toStdString();
    };
    ASSERT_EQ(Totals(true), "2 2 2");
    // The text set counts codings by text, so the one with the outside code is included: 3 here
    // against 2 for the code set.
    ASSERT_EQ(textSetTotals(), "3 3");

    // The project merged with a copy of itself: every figure doubles, the
    // old text set keeps its own.
    const QString other = dir.filePath(QStringLiteral("other.tl3"));
    const QString project = doc->GetEngine()->GetPath(true);
    ASSERT_TRUE(QFile::copy(project, other));
    // Recent changes may still be only in SQLite's write-ahead log, so a copy of the project file
    // alone could lack them.
    if (QFile::exists(project + QStringLiteral("-wal"))) {
        ASSERT_TRUE(QFile::copy(project + QStringLiteral("-wal"), other + QStringLiteral("-wal")));
    }
    frame->fileAnswers = {other};
    frame->RunCommand(32977);
    ASSERT_EQ(doc->m_store.GetRowCount(TOPIC_TEXTS), 2) << frame->messages.join(u'\n').toStdString();
    EXPECT_EQ(Totals(false), "4 4 4");
    EXPECT_EQ(Totals(true), "4 4 4");
    // The copy's interview arrives as a second text outside the old text set: the root counts 3 +
    // 3, the set stays at 3.
    EXPECT_EQ(textSetTotals(), "6 3");

    // An exchange file of the interview brings back its codings after they
    // were deleted here.
    const QString exchange = dir.filePath(QStringLiteral("interview.tlx"));
    ASSERT_TRUE(doc->ExportExchangeFile(exchange, 2, textId));
    for (int coding : codings)
        ASSERT_TRUE(doc->DeleteObject(TOPIC_CODINGS, coding));
    ASSERT_EQ(Totals(true), "2 2 2");
    // Two of the first text's three codings are gone: 6 - 2 = 4 for the root, 3 - 2 = 1 for the
    // set.
    ASSERT_EQ(textSetTotals(), "4 1");
    AssignToOffered ui;
    doc->SetExchangeUi(&ui);
    const bool imported = doc->ImportExchangeFile(exchange, 2, textId);
    // The document is given a pointer to a local object, so it is cleared before the assertion
    // below can leave the test.
    doc->SetExchangeUi(nullptr);
    ASSERT_TRUE(imported) << frame->messages.join(u'\n').toStdString();
    EXPECT_EQ(Totals(false), "4 4 4");
    EXPECT_EQ(Totals(true), "4 4 4");
    // The file also carries the outside coding, which was never deleted. Adding it a second time
    // would give 7 and 4.
    EXPECT_EQ(textSetTotals(), "6 3");
}
