// Integer cells read straight from stored rows, and the snapshot of texts,
// codes and codings that activation and retrieval work on.

#include "coding_fixture.h"

#include "data/coding_snapshot.h"
#include "data/field_def.h"
#include "data/topic.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

TEST(IntCellOffsetTest, OnlyIntegerCellsInsideTheRowAreRead)
{
    // The field types come from the project file: a damaged one may give a
    // field the readers take for an integer any other type, or a type
    // without a cell, whose offset then lies at the very end of the row.
    CTopic topic(3);
    ASSERT_TRUE(topic.AddField(FieldDef(1, QStringLiteral("A"), QString(), FIELD_TYPE_INT, 0, 0)));
    ASSERT_TRUE(topic.AddField(FieldDef(2, QStringLiteral("B"), QString(), FIELD_TYPE_BOOL, 0, 0)));
    ASSERT_TRUE(topic.AddField(FieldDef(3, QStringLiteral("C"), QString(), FIELD_TYPE_TEXT, 0, 0)));
    topic.AddField(FieldDef(4, QStringLiteral("D"), QString(), FIELD_TYPE_MEMO, 0, 0));
    topic.AddField(FieldDef(5, QStringLiteral("E"), QString(), 99, 0, 0));

    const struct {
        int fieldId;
        int offset;
    } cases[] = {{1, 0}, {2, 4}, {3, -1}, {4, -1}, {5, -1}, {6, -1}};
    for (const auto &c : cases)
        EXPECT_EQ(IntCellOffset(&topic, c.fieldId), c.offset) << c.fieldId;
    EXPECT_EQ(IntCellOffset(nullptr, 1), -1);

    unsigned char row[8] = {};
    const int value = 1234;
    std::memcpy(row + 4, &value, sizeof value);
    EXPECT_EQ(ReadIntCell(row, IntCellOffset(&topic, 2)), 1234);
    EXPECT_EQ(ReadIntCell(row, IntCellOffset(&topic, 4), 7), 7);
}

namespace
{

using CodingSnapshotTest = CodingDocTest;

std::vector<std::array<int, 8>> CodingsOf(const CCodingSnapshot &snapshot, int code)
{
    std::vector<std::array<int, 8>> out;
    for (int pos : snapshot.CodingsOfCode(code)) {
        const CCodingSnapshot::Coding &c = snapshot.GetCodings()[size_t(pos)];
        out.push_back({c.id, c.textId, c.codeId, c.startChar, c.finishChar, c.startPara,
                       c.finishPara, c.weight});
    }
    return out;
}

} // namespace

TEST_F(CodingSnapshotTest, WantedCodesGiveWhatTheFullReadGives)
{
    // A few wanted codes are read through the link index, most of them by
    // reading the table: both must give the codings of the full read, in
    // row order, and the codeless rows.
    const QStringList long_ = {QString(2000, QLatin1Char('x'))};
    const int t1 = Text(0, 1, 0, long_), t2 = Text(0, 2, 0, long_);
    std::vector<int> codes;
    for (int i = 0; i < 40; ++i)
        codes.push_back(Code(0, i + 1));
    for (int i = 0; i < 160; ++i)
        Mark(i % 3 ? t1 : t2, codes[size_t(i * 7 % 40)], i * 10, i * 10 + 5, i % 5);
    const int codeless = NewRow(
        TOPIC_CODINGS,
        {{CodingField::TEXT_ID, t1}, {CodingField::START_CHAR, 3}, {CodingField::FINISH_CHAR, 9}});
    CIdArray ofCode;
    doc->m_store.GetKeysByLink(TOPIC_CODINGS, TOPIC_CODEWORDS, codes[7], ofCode);
    ASSERT_GE(ofCode.size(), 2);
    doc->m_store.RemoveRow(TOPIC_CODINGS, ofCode[0]); // a removed row stays in the table

    const CCodingSnapshot all(doc->m_store);
    ASSERT_EQ(all.GetCodings().size(), 160u); // 159 codings and the codeless row
    for (const std::vector<int> &wanted : {std::vector<int>{codes[7], codes[3], codes[7]},
                                           std::vector<int>(codes.begin(), codes.begin() + 30)}) {
        CCodingSnapshot some(doc->m_store, false);
        std::vector<int> noCode;
        some.LoadCodings(&wanted, &noCode);
        EXPECT_EQ(noCode, std::vector<int>{codeless});
        size_t read = 0;
        for (int code : codes) {
            const bool isWanted = std::find(wanted.begin(), wanted.end(), code) != wanted.end();
            const std::vector<std::array<int, 8>> expected =
                isWanted ? CodingsOf(all, code) : std::vector<std::array<int, 8>>();
            EXPECT_EQ(CodingsOf(some, code), expected)
                << "code " << code << " of " << wanted.size() << " wanted";
            read += isWanted ? all.CodingsOfCode(code).size() : 0;
        }
        EXPECT_EQ(some.GetCodings().size(), read);
    }
}

TEST_F(CodingSnapshotTest, TextsAndCodesAreReadWhenFirstAskedFor)
{
    const int t1 = Text(0, 4), t2 = Text(0, 9);
    const int parent = Code(0, 2), child = Code(parent, 3);
    doc->SetTextActivation(t1, true, false);
    const CCodingSnapshot snapshot(doc->m_store, false);

    int index = -1;
    EXPECT_TRUE(snapshot.IsTextActive(t1, &index));
    EXPECT_EQ(index, 4);
    EXPECT_FALSE(snapshot.IsTextActive(t2, &index)); // not activated
    EXPECT_EQ(index, 0);
    EXPECT_FALSE(snapshot.IsTextActive(t2 + 100, &index)); // missing
    EXPECT_FALSE(snapshot.IsTextActive(0));
    EXPECT_TRUE(snapshot.IsTextActive(t1, &index)); // the second time from memory
    EXPECT_EQ(index, 4);

    const CCodingSnapshot::Code *code = snapshot.FindCode(child);
    ASSERT_NE(code, nullptr);
    EXPECT_EQ(code->parent, parent);
    EXPECT_EQ(code->index, 3);
    EXPECT_EQ(snapshot.FindCode(child + 100), nullptr);
    // Reading the whole code list answers the same, and leaves the code found
    // before where it was.
    ASSERT_EQ(snapshot.GetCodes().size(), 2u);
    EXPECT_EQ(snapshot.ChildrenOf(parent), std::vector<int>{child});
    EXPECT_EQ(snapshot.ChildrenOf(0), std::vector<int>{parent});
    EXPECT_EQ(code->index, 3);
    EXPECT_EQ(snapshot.FindCode(child)->parent, parent);
    std::vector<int> tree;
    snapshot.AppendSubtree(parent, tree);
    EXPECT_EQ(tree, (std::vector<int>{parent, child}));
}
