// The totals the code tree shows for code sets, their entries and the
// code-sets root follow every coding made or deleted, without a reopen.

#include "frame_fixture.h"

#include "data/pane_records.h"
#include "data/topic_ids.h"
#include "panes/code_tree_wnd.h"

#include <functional>

namespace
{

class CodeSetTotalsTest : public CodeTreeFrameTest
{
protected:
    void SetUp() override
    {
        CodeTreeFrameTest::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(doc->NewTextGroup());
        CIdArray keys;
        doc->m_store.ListKeys(TOPIC_TEXTGROUPS, keys);
        textId = doc->NewText(keys.first(), QStringLiteral("Interview"));
        inSet = doc->NewCode(0, QStringLiteral("Trust"), 0x0000FF);
        outside = doc->NewCode(0, QStringLiteral("Doubt"), 0x00FF00);
        doc->ActivateAllCodes(false, false);
        doc->SetCodeActivation(inSet, true, true, false, false);
        ASSERT_TRUE(doc->NewCodesetFromActivated());
        doc->m_store.ListKeys(TOPIC_WORDSETS, keys);
        setId = keys.first();
        doc->m_store.ListKeys(TOPIC_WORDLINKS, keys);
        entry = keys.first();
    }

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
        auto count = [this](int topic, int id) {
            const QTreeWidgetItem *item = tree->FindItem(topic, id);
            return item ? CCodeTreeWnd::ItemCount(item) : -1;
        };
        const bool there = doc->m_store.GetTopic(TOPIC_WORDLINKS)->HasKey(entry);
        if (shown)
            return QStringLiteral("%1 %2 %3")
                .arg(count(TOPIC_CODESET_ROOT, 0))
                .arg(count(TOPIC_WORDSETS, setId))
                .arg(there ? count(TOPIC_WORDLINKS, entry) : -1)
                .toStdString();
        return QStringLiteral("%1 %2 %3")
            .arg(doc->CountAllCodesetCodings())
            .arg(doc->CountCodesetCodings(setId))
            .arg(there ? doc->GetCodeCodingCount(inSet) : -1)
            .toStdString();
    }

    int textId = 0, inSet = 0, outside = 0, setId = 0, entry = 0;
};

} // namespace

TEST_F(CodeSetTotalsTest, TotalsFollowCodingsMadeAndDeleted)
{
    std::vector<int> codings;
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
