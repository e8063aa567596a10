// Integer cells read straight from stored rows.

#include "data/coding_snapshot.h"
#include "data/field_def.h"
#include "data/topic.h"

#include <gtest/gtest.h>

#include <cstring>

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
