// A new default weight in the status bar: the codings that carry the old one
// take the new weight only when the user says so.

#include "frame_fixture.h"

#include "common/project_generator.h"
#include "data/coding_fields.h"
#include "data/coding_snapshot.h"
#include "data/message_sink.h"
#include "data/row_cursor.h"
#include "data/topic_ids.h"
#include "support/test_strings.h"

namespace
{

class CWeightFrame : public CTestFrame
{
public:
    using CTestFrame::CTestFrame;
    int answer = ANSWER_YES;
    int newWeight = 0;
    bool AskNumber(int, int &value) override
    {
        value = newWeight;
        return true;
    }
    int ShowMessage(const QString &text, const QString &caption, unsigned style) override
    {
        CTestFrame::ShowMessage(text, caption, style);
        return answer;
    }
};

class DefaultWeightTest : public FrameTest
{
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        UseUiStrings({{140900, QStringLiteral("%s|%s|%s")}});
        ProjectGeneratorOptions options;
        options.texts = 3;
        options.codes = 4;
        options.codings = 12;
        options.textBytes = 600;
        QString error;
        ASSERT_TRUE(GenerateProject(ProjectPath(), options, &error)) << qPrintable(error);
        doc->m_strProjectPath = ProjectPath();
        frame = std::make_unique<CWeightFrame>(doc.get(), &profile, false);
        frame->show();
        QApplication::processEvents();
        frame->OnDeferredStartup();
        ASSERT_TRUE(doc->HasEngine());
        // Four codings keep the default weight, the others were set one by one.
        doc->m_options.m_nDefaultWeight = 20;
        CIdArray ids;
        doc->GetStore().ListKeys(TOPIC_CODINGS, ids);
        ASSERT_GE(ids.size(), 8);
        for (int i = 0; i < ids.size(); ++i) {
            RowCursor row;
            ASSERT_TRUE(doc->GetStore().ReadRow(TOPIC_CODINGS, ids[i], row, false));
            row.SetInt(CodingField::WEIGHT, i < 4 ? 20 : 50 + i);
            ASSERT_TRUE(row.WriteRow(false, false));
        }
    }
    void TearDown() override
    {
        if (frame && doc->HasEngine())
            frame->CloseProject();
        FrameTest::TearDown();
        UseUiStrings({});
    }
    CWeightFrame &Frame() { return static_cast<CWeightFrame &>(*frame); }
    QList<int> Weights()
    {
        QList<int> out;
        CRowScanner codings(doc->GetStore(), TOPIC_CODINGS, {CodingField::WEIGHT, CodingField::CODE});
        for (int r = 0; r < codings.GetRowCount(); ++r)
            if (codings.Get(r, 1) != 0)
                out << codings.Get(r, 0);
        return out;
    }
};

TEST_F(DefaultWeightTest, AsksBeforeGivingCodingsTheNewDefault)
{
    const QList<int> before = Weights();
    Frame().newWeight = 70;
    Frame().answer = ANSWER_NO;
    Frame().OnEditRetrievalOption(30004, 0);
    ASSERT_EQ(Frame().messages.size(), 1);
    EXPECT_EQ(Frame().messages.last(), QStringLiteral("4|20|70")); // how many, old and new weight
    EXPECT_EQ(doc->m_options.m_nDefaultWeight, 70);
    EXPECT_EQ(Weights(), before);

    // Yes: the codings of the current default (now 70: none) change nothing;
    // back to 20 the four codings of weight 20 are asked about and moved.
    Frame().answer = ANSWER_YES;
    Frame().newWeight = 20;
    Frame().OnEditRetrievalOption(30004, 0);
    EXPECT_EQ(Frame().messages.size(), 1) << "no coding carried 70: nothing to ask";
    Frame().newWeight = 35;
    Frame().OnEditRetrievalOption(30004, 0);
    ASSERT_EQ(Frame().messages.size(), 2);
    EXPECT_EQ(doc->m_options.m_nDefaultWeight, 35);
    const QList<int> after = Weights();
    EXPECT_EQ(after.count(35), 4);
    EXPECT_EQ(after.count(20), 0);
    for (int i = 0; i < after.size(); ++i)
        if (before[i] != 20)
            EXPECT_EQ(after[i], before[i]);
}

} // namespace
