/*
 * Checks typed field cells without a store or database: how they size and zero their values, read
 * and print text, order themselves and hold blobs. TestCell pairs a FieldCell with private memory,
 * so a test sets a value, then reads it back or compares it through the same cell. Definitions are
 * also tested alone, since sizes, zero values and NormalizeText need no cell. Text cells depend on
 * g_texts, which all tests here share and which outlives every TestCell.
 */
#include <gtest/gtest.h>

#include <QByteArray>

#include <algorithm>
#include <vector>

#include "data/field_def.h"
#include "data/text_table.h"

namespace
{

CTextTable g_texts;

// A cell of the given type bound to its own zeroed buffer (with a byte of
// slack in front so that values sit unaligned, as they do in rows); text
// cells share one table, as the cells of a topic do.
struct TestCell {
    // The inner maximum keeps one byte behind the slack even for a type whose cell size is 0, so
    // m_cell points at real memory. An 8-byte type gets 9 bytes.
    explicit TestCell(int type) : bytes(1 + std::max(FieldDef::CellSizeOfType(type), 1), '\0')
    {
        // Assigns only the FieldDef part of the cell; m_cell and m_texts are bound separately
        // below.
        static_cast<FieldDef &>(cell) = FieldDef(1, "F", "F", type, FIELD_STATE_VISIBLE, 0);
        cell.m_cell = reinterpret_cast<unsigned char *>(bytes.data()) + 1;
        if (FieldDef::TextCharsOfType(type) > 0)
            cell.m_texts = &g_texts;
    }
    QByteArray bytes;
    FieldCell cell;
};

} // namespace

TEST(FieldDef, CellSizesAndZeroValues)
{
    const int sizes[] = {0, 4, 4, 4, 8, 12, 8, 0, 4, 0};
    for (int type = 0; type <= 9; ++type) {
        const FieldDef def(1, "F", "F", type, 1, 0);
        EXPECT_EQ(def.m_size, sizes[type]) << type;
        // The preset content shows that a refusal leaves the output alone: types of size 0 return
        // false and the array still reads "untouched".
        QByteArray zero("untouched");
        EXPECT_EQ(def.MakeZeroValue(zero), sizes[type] > 0) << type;
        EXPECT_EQ(zero, sizes[type] > 0 ? QByteArray(sizes[type], '\0') : QByteArray("untouched"))
            << type;
    }
    FieldDef empty;
    EXPECT_EQ(empty.m_id, -1);
}

TEST(FieldCell, ParsesTextAndReadsItBack)
{
    // Numbers take the leading part that reads and fall back to 0, so "12abc" gives 12 and "abc"
    // still succeeds. Long texts are cut to 63 and 127 characters. A false boolean prints as
    // nothing, not as "0".
    const struct {
        int type;
        QString in;
        QString out;
    } cases[] = {
        {FIELD_TYPE_INT, "12abc", "12"},
        {FIELD_TYPE_INT, "abc", "0"},
        {FIELD_TYPE_TEXT, QString(70, 'x'), QString(63, 'x')},
        {FIELD_TYPE_LONGTEXT, QString(200, 'y'), QString(127, 'y')},
        {FIELD_TYPE_DOUBLE, " 2.5 m", "2.5"},
        {FIELD_TYPE_DOUBLE, "none", "0"},
        {FIELD_TYPE_DATE, "2026-12-14 10:30:45", "2026-12-14 10:30"},
        {FIELD_TYPE_DATE, "", "1899-12-30 00:00"}, // date 0.0, still valid
        {FIELD_TYPE_BOOL, "abc", ""},
        {FIELD_TYPE_BOOL, "-5", "1"},
        {FIELD_TYPE_BOOL, "", ""},
        {FIELD_TYPE_BOOL, "0", ""},
    };
    for (const auto &c : cases) {
        TestCell t(c.type);
        ASSERT_TRUE(t.cell.SetFromText(c.in)) << c.type;
        EXPECT_EQ(t.cell.GetValueText(), c.out) << c.type << " " << c.in.toStdString();
        // The old content must be gone afterwards, also where the expected output is empty:
        // FormatValue replaces the string and does not append to it.
        QString buffer = "old";
        t.cell.FormatValue(&buffer);
        EXPECT_EQ(buffer, c.out);
    }
    // A text no form reads is refused: the date typed over stays.
    TestCell date(FIELD_TYPE_DATE);
    ASSERT_TRUE(date.cell.SetFromText("2023-11-05"));
    // Each typo comes close to a date: there is no month 13, a letter trails the day, and November
    // has 30 days.
    for (const char *typo : {"garbage", "5.13.23", "2023-11-5x", "Nov 31, 2023"}) {
        EXPECT_FALSE(date.cell.SetFromText(typo)) << typo;
        EXPECT_EQ(date.cell.GetValueText(), "2023-11-05 00:00") << typo;
    }

    for (int type : {FIELD_TYPE_BLOB, FIELD_TYPE_MEMO, 42}) {
        TestCell t(type);
        EXPECT_FALSE(t.cell.SetFromText("1")) << type;
        EXPECT_EQ(t.cell.GetValueText(), "");
    }
    // A cell with no buffer prints as empty text, and a null target for FormatValue is accepted.
    FieldCell unbound;
    EXPECT_EQ(unbound.GetValueText(), "");
    unbound.FormatValue(nullptr);
}

TEST(FieldDef, NormalizeText)
{
    // The results differ from those of a cell: texts keep 64 and 128 characters instead of 63 and
    // 127, doubles get six decimals, false is "0", and an unreadable date becomes empty.
    const struct {
        int type;
        QString in;
        QString out;
    } cases[] = {
        {FIELD_TYPE_INT, " 7z", "7"},
        {FIELD_TYPE_TEXT, QString(70, 'x'), QString(64, 'x')},
        {FIELD_TYPE_LONGTEXT, QString(200, 'y'), QString(128, 'y')},
        {FIELD_TYPE_DOUBLE, "2.5", "2.500000"},
        {FIELD_TYPE_DATE, "garbage", ""},
        {FIELD_TYPE_DATE, "2026-12-14", "2026-12-14 00:00"},
        {FIELD_TYPE_BOOL, "-3", "1"},
        {FIELD_TYPE_BOOL, "x", "0"},
        {FIELD_TYPE_MEMO, "memo", ""},
        {FIELD_TYPE_BLOB, "blob", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(FieldDef(1, "F", "F", c.type, 1, 0).NormalizeText(c.in), c.out) << c.type;
}

TEST(FieldCell, SortingTextPutsEmptyLastAndIgnoresCase)
{
    const QStringList texts = {"b", "", "A", "c", "a"};
    std::vector<TestCell> cells;
    // With room for all five, emplace_back moves no cell while its m_cell points into its own
    // bytes.
    cells.reserve(texts.size());
    for (const QString &text : texts) {
        cells.emplace_back(FIELD_TYPE_TEXT);
        cells.back().cell.SetText(text);
    }
    std::vector<const FieldCell *> order;
    for (const TestCell &t : cells)
        order.push_back(&t.cell);
    // The sort needs equal texts to give 0 both ways; "A" and "a" do, so neither counts as less.
    std::sort(order.begin(), order.end(),
              [](const FieldCell *x, const FieldCell *y) { return x->Compare(*y) < 0; });
    QStringList sorted;
    for (const FieldCell *c : order)
        sorted << c->GetText().toLower(); // equal A and a may come in either order
    EXPECT_EQ(sorted, QStringList({"a", "a", "b", "c", ""}));
}

TEST(FieldCell, CompareByType)
{
    TestCell i1(FIELD_TYPE_INT), i2(FIELD_TYPE_INT);
    i1.cell.SetInt(-3);
    i2.cell.SetInt(2);
    EXPECT_EQ(i1.cell.Compare(i2.cell), -1);
    EXPECT_EQ(i2.cell.Compare(i1.cell), 1);

    TestCell d(FIELD_TYPE_DOUBLE);
    d.cell.SetDouble(2.0);
    EXPECT_EQ(i2.cell.Compare(d.cell), 0) << "different types compare equal";

    TestCell early(FIELD_TYPE_DATE), late(FIELD_TYPE_DATE);
    // The whole part counts days and the fraction is the time of day regardless of sign. Comparing
    // the raw doubles would put -1.75 before -1.25, the wrong way round.
    early.cell.SetDate(OleDateTime{-1.25, OLE_DATE_VALID}); // 29 Dec 1899 06:00
    late.cell.SetDate(OleDateTime{-1.75, OLE_DATE_VALID});  // 29 Dec 1899 18:00
    EXPECT_EQ(early.cell.Compare(late.cell), -1);
    late.cell.SetDate(OleDateTime{-1.75, OLE_DATE_INVALID});
    EXPECT_EQ(early.cell.Compare(late.cell), 0);
    EXPECT_EQ(late.cell.GetValueText(), "");

    TestCell f(FIELD_TYPE_BOOL), t(FIELD_TYPE_BOOL);
    t.cell.SetInt(7);
    EXPECT_EQ(f.cell.Compare(t.cell), -1);

    TestCell b1(FIELD_TYPE_BLOB), b2(FIELD_TYPE_BLOB);
    EXPECT_EQ(b1.cell.Compare(b2.cell), 0);
}

TEST(FieldCell, CompareWithText)
{
    TestCell i(FIELD_TYPE_INT);
    i.cell.SetInt(10);
    // The text is first read as the cell's type: "10x" is 10 and equal, while "abc" is 0, so 10 is
    // greater.
    EXPECT_EQ(i.cell.CompareText("10x"), 0);
    EXPECT_EQ(i.cell.CompareText("9"), 1);
    EXPECT_EQ(i.cell.CompareText("abc"), 1);

    TestCell d(FIELD_TYPE_DOUBLE);
    d.cell.SetDouble(1.5);
    EXPECT_EQ(d.cell.CompareText("1.75"), -1);

    TestCell s(FIELD_TYPE_TEXT);
    s.cell.SetText("Apple");
    EXPECT_EQ(s.cell.CompareText("apple"), 0);
    EXPECT_EQ(s.cell.CompareText("banana"), -1);

    TestCell date(FIELD_TYPE_DATE);
    date.cell.SetFromText("2026-12-14 10:30");
    EXPECT_EQ(date.cell.CompareText("2026-12-15"), -1);
    EXPECT_EQ(date.cell.CompareText("2026-12-14 10:30"), 0);
    // An unreadable date gives 0, which the caller cannot tell from a real match.
    EXPECT_EQ(date.cell.CompareText("no date"), 0);

    // Booleans compare as booleans: "0", empty and texts reading as 0 are
    // false, so "= 0" matches only cleared cells.
    TestCell b(FIELD_TYPE_BOOL);
    EXPECT_EQ(b.cell.CompareText("x"), 0);
    EXPECT_EQ(b.cell.CompareText(""), 0);
    EXPECT_EQ(b.cell.CompareText("0"), 0);
    EXPECT_EQ(b.cell.CompareText("1"), -1);
    b.cell.SetInt(1);
    EXPECT_EQ(b.cell.CompareText(""), 1);
    EXPECT_EQ(b.cell.CompareText("0"), 1);
    EXPECT_EQ(b.cell.CompareText("1"), 0);
    EXPECT_EQ(b.cell.CompareText("-3"), 0);
}

TEST(FieldCell, BlobCellOwnsNothingItself)
{
    TestCell b(FIELD_TYPE_BLOB);
    EXPECT_EQ(b.cell.GetBlob(), nullptr);
    auto *bytes = new QByteArray("payload");
    // The cell keeps the pointer it is given, not a copy, so the test must not delete the array
    // itself; setting null below frees it.
    b.cell.SetBlob(bytes);
    EXPECT_EQ(b.cell.GetBlob(), bytes);
    b.cell.SetBlob(nullptr); // deletes the old array
    EXPECT_EQ(b.cell.GetBlob(), nullptr);
}
