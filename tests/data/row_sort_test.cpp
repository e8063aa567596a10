// The one-request sort of a key list gives the order of the pairwise
// comparison, stable, on a real project.

#include "object_doc_fixture.h"

#include "data/coding_fields.h"
#include "data/field_requests.h"
#include "data/object_fields.h"

#include <QRandomGenerator>

#include <algorithm>
#include <limits>
#include <random>

namespace
{

class RowSortTest : public ObjectDocTest
{
protected:
    QList<std::uint32_t> Pairwise(QList<std::uint32_t> keys, int field, bool ascending)
    {
        std::stable_sort(keys.begin(), keys.end(), [&](std::uint32_t a, std::uint32_t b) {
            RowCompareRequest compare;
            compare.topic = TOPIC_CODINGS;
            compare.fieldId = field;
            compare.firstId = int(a);
            compare.secondId = int(b);
            doc->AnswerRequest(compare);
            return (ascending ? compare.result : -compare.result) < 0;
        });
        return keys;
    }

    QList<std::uint32_t> Batch(QList<std::uint32_t> keys, int field, bool ascending)
    {
        RowSortRequest sort;
        sort.topic = TOPIC_CODINGS;
        sort.fieldId = field;
        sort.ascending = ascending;
        sort.keys = &keys;
        EXPECT_TRUE(doc->AnswerRequest(sort));
        EXPECT_TRUE(sort.done);
        return keys;
    }
};

TEST_F(RowSortTest, BatchSortMatchesPairwiseComparisonWithTies)
{
    const int group = AddGroup(QStringLiteral("G"));
    const int text = AddText(group, QStringLiteral("T"));
    // Code names that tie when case is ignored, and repeated weights.
    const QStringList names = {QStringLiteral("beta"), QStringLiteral("Alpha"),
                               QStringLiteral("alpha"), QStringLiteral("Gamma")};
    QList<int> codes;
    for (const QString &name : names)
        codes.append(AddCode(0, name));
    QRandomGenerator random(7);
    QList<std::uint32_t> keys;
    for (int i = 0; i < 60; ++i) {
        const int coding = AddCoding(text, codes[random.bounded(int(codes.size()))]);
        SetInt(TOPIC_CODINGS, coding, CodingField::WEIGHT, random.bounded(5));
        RowCursor row;
        ASSERT_TRUE(Store().ReadRow(TOPIC_CODINGS, coding, row, false));
        row.SetText(CodingField::AUTHOR, random.bounded(3) == 0 ? QString()
                                                                : QStringLiteral("u%1").arg(random.bounded(4)));
        ASSERT_TRUE(row.WriteRow(false, false));
        keys.append(std::uint32_t(coding));
    }
    std::shuffle(keys.begin(), keys.end(), std::mt19937(11));
    for (int field : {CodingField::WEIGHT, CodingField::CODE, CodingField::AUTHOR}) {
        for (bool ascending : {true, false}) {
            EXPECT_EQ(Batch(keys, field, ascending), Pairwise(keys, field, ascending))
                << field << " " << ascending;
        }
    }
}

TEST_F(RowSortTest, KeysWithoutRowsGoLastInTheirOrder)
{
    const int group = AddGroup(QStringLiteral("G"));
    const int text = AddText(group, QStringLiteral("T"));
    const int code = AddCode(0, QStringLiteral("C"));
    const int a = AddCoding(text, code);
    const int b = AddCoding(text, code);
    SetInt(TOPIC_CODINGS, a, CodingField::WEIGHT, 9);
    SetInt(TOPIC_CODINGS, b, CodingField::WEIGHT, 1);
    const QList<std::uint32_t> keys = {77777, std::uint32_t(a), 88888, std::uint32_t(b)};
    EXPECT_EQ(Batch(keys, CodingField::WEIGHT, false),
              (QList<std::uint32_t>{std::uint32_t(a), std::uint32_t(b), 77777, 88888}));
    // An unknown field leaves the list as it was.
    EXPECT_EQ(Batch(keys, 4711, true), keys);
}

} // namespace

// A long list is read in one pass over the table: the same order as the
// comparison over the full range of integers, negative ones included, with
// a deleted row and unknown keys last.
TEST_F(RowSortTest, LongListsSortByIntegersAsThePairwiseComparison)
{
    const int group = AddGroup(QStringLiteral("G"));
    const int text = AddText(group, QStringLiteral("T"));
    const int code = AddCode(0, QStringLiteral("C"));
    QRandomGenerator random(3);
    const int wide[] = {std::numeric_limits<int>::min(), -1, 0, 1, std::numeric_limits<int>::max()};
    QList<std::uint32_t> keys;
    for (int i = 0; i < 4200; ++i) {
        const int coding = AddCoding(text, code);
        const int value = i % 3 == 0 ? wide[random.bounded(5)] : int(random.generate()) % 70000;
        SetInt(TOPIC_CODINGS, coding, CodingField::WEIGHT, value);
        keys.append(std::uint32_t(coding));
    }
    const std::uint32_t deleted = keys[100];
    ASSERT_TRUE(doc->DeleteObject(TOPIC_CODINGS, int(deleted)));
    keys.append(999999);
    std::shuffle(keys.begin(), keys.end(), std::mt19937(5));
    // The comparison has no order for keys without a row: they are left out
    // of the reference and expected last, in the order they came.
    QList<std::uint32_t> stored, missing;
    for (std::uint32_t key : std::as_const(keys))
        (key == deleted || key == 999999 ? missing : stored).append(key);
    for (bool narrow : {false, true}) {
        // Wide values are ordered by digits, a narrow range by counting.
        if (narrow)
            for (std::uint32_t key : std::as_const(stored))
                SetInt(TOPIC_CODINGS, int(key), CodingField::WEIGHT, random.bounded(7) - 3);
        for (bool ascending : {true, false})
            EXPECT_EQ(Batch(keys, CodingField::WEIGHT, ascending),
                      Pairwise(stored, CodingField::WEIGHT, ascending) + missing)
                << ascending << " " << narrow;
    }
}
