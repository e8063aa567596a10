/*
 * Checks how colours given to codes, codings, texts and memos are stored, read back, listed and
 * used for activation, and also marker codes, code variables and the resaving of texts. The tests
 * add rows with the fixture's helpers, set raw field values where a stored state matters, call the
 * document, and compare what it returns or what the rows hold. Several reopen the project before
 * the comparison, so that the result does not rest on the state of the earlier document object.
 * The colour filters are globals that outlive a single test, so tests that change them clear them
 * or put them back.
 */
#include "object_doc_fixture.h"

#include "data/object_color.h"
#include "data/object_rich_text.h"
#include "data/project_settings.h"

#include <QBuffer>
#include <QImage>

namespace
{

using ObjectColorsTest = ObjectDocTest;

TEST_F(ObjectColorsTest, CodeColourGoesToItsCodingsOnly)
{
    g_colorCodingsFilter.clear();
    const int text = AddText(0, QStringLiteral("T"));
    const int code = AddCode(0, QStringLiteral("C"));
    const int other = AddCode(0, QStringLiteral("D"));
    // The code and its first coding start at 5, so that the zeros expected further down can only
    // come from the colour call.
    SetInt(TOPIC_CODEWORDS, code, CODE_FIELD_TYPE, 5);
    const int c1 = AddCoding(text, code);
    const int c2 = AddCoding(text, code);
    const int c3 = AddCoding(text, other);
    SetInt(TOPIC_CODINGS, c1, CodingField::TYPE, 5);
    pane->log.clear();

    doc->SetObjectColor(TOPIC_CODEWORDS, code, 0x008000);

    // The code is announced first, then its two codings in the order they were made. The coding c3
    // hangs on the other code and must not appear.
    EXPECT_EQ(pane->log, QStringList({QStringLiteral("changed 8,%1").arg(code),
                                      QStringLiteral("changed 10,%1").arg(c1),
                                      QStringLiteral("changed 10,%1").arg(c2)}));
    EXPECT_EQ(g_colorCodingsFilter, QList<int>({0x008000}));
    Reopen();
    // The colour 0x008000 is stored as 0, not as its own value, and 0 reads back as 0x008000.
    EXPECT_EQ(Int(TOPIC_CODEWORDS, code, CODE_FIELD_TYPE), 0);
    EXPECT_EQ(Int(TOPIC_CODINGS, c1, CodingField::TYPE), 0);
    EXPECT_EQ(Int(TOPIC_CODINGS, c2, CodingField::TYPE), 0);
    EXPECT_EQ(doc->GetObjectColor(TOPIC_CODEWORDS, code), 0x008000u);

    // The same colour again changes nothing; a coding's colour leaves its code.
    SetInt(TOPIC_CODINGS, c3, CodingField::TYPE, 0);
    pane->log.clear();
    doc->SetObjectColor(TOPIC_CODEWORDS, code, 0x008000);
    EXPECT_TRUE(pane->log.isEmpty());
    doc->SetObjectColor(TOPIC_CODINGS, c3, 0xFF8000);
    EXPECT_EQ(doc->GetObjectColor(TOPIC_CODINGS, c3), 0xFF8000u);
    // Colouring a coding works one way only: its code still reads 0x008000 after c3 has become
    // 0xFF8000.
    EXPECT_EQ(doc->GetObjectColor(TOPIC_CODEWORDS, other), 0x008000u);
    g_colorCodingsFilter.clear();
}

TEST_F(ObjectColorsTest, ColourReadsAndTheColoursInUse)
{
    const int text = AddText(0, QStringLiteral("T"));
    const int memo = doc->NewTextMemo(text, 0, 1);
    // The stored values 0 and 3 stand for the colours 0x008000 and 0x0000A4, while 0xFF8000 stands
    // for itself. The second 3 is there to show that a colour in use twice is listed once.
    for (int type : {0, 3, 0xFF8000, 3})
        SetInt(TOPIC_CODEWORDS, AddCode(0, QStringLiteral("c")), CODE_FIELD_TYPE, type);
    SetInt(TOPIC_TEXTS, text, TEXT_FIELD_TYPE, 9);

    EXPECT_EQ(doc->GetObjectColor(TOPIC_MEMOS, memo), 0u);
    // An id without a row reads as 0x008000, whereas the memo above, which exists, reads as 0.
    EXPECT_EQ(doc->GetObjectColor(TOPIC_TEXTS, 999), 0x008000u);
    EXPECT_EQ(doc->GetObjectColor(TOPIC_TEXTS, text), 0x0000FFu);

    // The list starts with two values that must be gone afterwards: the call replaces the content
    // instead of adding to it, and the result is in ascending order.
    QList<std::uint32_t> colors{1, 2};
    doc->GetUsedColors(colors, TOPIC_CODEWORDS);
    EXPECT_EQ(colors, QList<std::uint32_t>({0x0000A4, 0x008000, 0xFF8000}));
    doc->GetUsedColors(colors, TOPIC_TEXTS);
    EXPECT_EQ(colors, QList<std::uint32_t>({0x0000FF, 0x008000}));
    // No coding is made in this test, yet 0x008000 is listed.
    doc->GetUsedColors(colors, TOPIC_CODINGS);
    EXPECT_EQ(colors, QList<std::uint32_t>({0x008000}));
    // Colours compare as unsigned numbers. Taken as signed 32-bit values, 0x80000000 would be
    // negative and sort first.
    EXPECT_LT(CTalDoc::CompareColors(0x7FFFFFFF, 0x80000000), 0);
}

// Black and the darkest reds have the values of palette indexes: they are
// stored so that they read back as themselves, and activation by colour
// tells them from the palette's colours.
TEST_F(ObjectColorsTest, BlackAndNearBlackReadBackAsPicked)
{
    const int text = AddText(0, QStringLiteral("T"));
    const int darkText = AddText(0, QStringLiteral("U"));
    const int black = AddCode(0, QStringLiteral("black"));
    const int nearBlack = AddCode(0, QStringLiteral("near black"));
    const int green = AddCode(0, QStringLiteral("green"));
    const int olive = AddCode(0, QStringLiteral("olive"));
    // The coding exists before its code is coloured, so the black has to reach it through the
    // code.
    const int coding = AddCoding(text, black);
    doc->SetObjectColor(TOPIC_CODEWORDS, black, 0x000000);
    doc->SetObjectColor(TOPIC_CODEWORDS, nearBlack, 0x000001); // RGB(1, 0, 0)
    doc->SetObjectColor(TOPIC_CODEWORDS, green, 0x008000);
    doc->SetObjectColor(TOPIC_CODEWORDS, olive, 0x00C4C4);
    doc->SetObjectColor(TOPIC_TEXTS, text, 0x000000);
    doc->SetObjectColor(TOPIC_TEXTS, darkText, 0x00000A);
    Reopen();

    // One more step of blue than picked, nothing else.
    EXPECT_EQ(doc->GetObjectColor(TOPIC_CODEWORDS, black), 0x010000u);
    EXPECT_EQ(doc->GetObjectColor(TOPIC_CODINGS, coding), 0x010000u);
    EXPECT_EQ(doc->GetObjectColor(TOPIC_CODEWORDS, nearBlack), 0x010001u);
    EXPECT_EQ(doc->GetObjectColor(TOPIC_CODEWORDS, green), 0x008000u);
    EXPECT_EQ(doc->GetObjectColor(TOPIC_CODEWORDS, olive), 0x00C4C4u);
    EXPECT_EQ(doc->GetObjectColor(TOPIC_TEXTS, text), 0x010000u);
    EXPECT_EQ(doc->GetObjectColor(TOPIC_TEXTS, darkText), 0x01000Au);
    // Stored values that old files hold read as they always did.
    SetInt(TOPIC_CODEWORDS, olive, CODE_FIELD_TYPE, 1);
    // A stored 1 is a palette index and reads 0x00C4C4, while the picked colour 0x000001 above
    // came back as 0x010001. The two must stay apart.
    EXPECT_EQ(doc->GetObjectColor(TOPIC_CODEWORDS, olive), 0x00C4C4u);
    SetInt(TOPIC_CODEWORDS, olive, CODE_FIELD_TYPE, 0x00C4C4);
    QList<std::uint32_t> colors;
    doc->GetUsedColors(colors, TOPIC_CODEWORDS);
    EXPECT_EQ(colors, QList<std::uint32_t>({0x008000, 0x00C4C4, 0x010000, 0x010001}));

    // Activation by the black code's colour takes the black code alone.
    const QList<int> codeFilter = g_colorCodesFilter;
    const QList<int> textFilter = g_colorTextFilter;
    // The filters take the colours as they read back, 0x010000 for black, and not the 0 that was
    // picked. The near black differs from it by 1 and must not match.
    g_colorCodesFilter = {int(doc->GetObjectColor(TOPIC_CODEWORDS, black))};
    g_colorTextFilter = {int(doc->GetObjectColor(TOPIC_TEXTS, text))};
    doc->ActivateAllCodes(true, true);
    doc->ActivateAllTexts(true, true);
    g_colorCodesFilter = codeFilter;
    g_colorTextFilter = textFilter;
    // The state field can hold other bits too, so only the active bit is looked at.
    auto active = [&](int topic, int id, int field) {
        return (Int(topic, id, field) & ROW_STATE_ACTIVE) != 0;
    };
    EXPECT_TRUE(active(TOPIC_CODEWORDS, black, CODE_FIELD_STATE));
    EXPECT_FALSE(active(TOPIC_CODEWORDS, nearBlack, CODE_FIELD_STATE));
    EXPECT_FALSE(active(TOPIC_CODEWORDS, green, CODE_FIELD_STATE));
    EXPECT_FALSE(active(TOPIC_CODEWORDS, olive, CODE_FIELD_STATE));
    EXPECT_TRUE(active(TOPIC_TEXTS, text, TEXT_FIELD_STATE));
    EXPECT_FALSE(active(TOPIC_TEXTS, darkText, TEXT_FIELD_STATE));
}

TEST_F(ObjectColorsTest, MarkerCodesAreFoundByTheirFirstBit)
{
    const int green = AddCode(0, QStringLiteral("g"));
    const int red = AddCode(0, QStringLiteral("r"));
    const int both = AddCode(0, QStringLiteral("b"));
    const int purple = AddCode(0, QStringLiteral("p"));
    const int later = AddCode(0, QStringLiteral("l"));
    SetInt(TOPIC_CODEWORDS, green, CODE_FIELD_STATE, 0x8 | 0x1);
    SetInt(TOPIC_CODEWORDS, red, CODE_FIELD_STATE, 0x20);
    SetInt(TOPIC_CODEWORDS, both, CODE_FIELD_STATE, 0x10 | 0x40); // counts as blue only
    SetInt(TOPIC_CODEWORDS, purple, CODE_FIELD_STATE, 0x40);
    SetInt(TOPIC_CODEWORDS, later, CODE_FIELD_STATE, 0x20); // replaces red
    // A leftover id in the last slot has to give way to the code found by the search.
    doc->m_markerCodeIds[3] = 77;

    doc->FindColorMarkerCodes();
    // Member order: 0x8, 0x20, 0x10, 0x40.
    EXPECT_EQ(doc->m_markerCodeIds[0], green);
    EXPECT_EQ(doc->m_markerCodeIds[1], later);
    EXPECT_EQ(doc->m_markerCodeIds[2], both);
    EXPECT_EQ(doc->m_markerCodeIds[3], purple);
}

TEST_F(ObjectColorsTest, CodeVariableCountsCodingsPerTextAndStaysInStep)
{
    const int t1 = AddText(0, QStringLiteral("T1"));
    const int t2 = AddText(0, QStringLiteral("T2"));
    const int t3 = AddText(0, QStringLiteral("T3"));
    const int code = AddCode(0, QStringLiteral("Trust"));
    const int other = AddCode(0, QStringLiteral("Other"));
    QList<int> codings;
    // Three codings in T1, one in T2 and none of this code in T3, so that each text has a
    // different count to check.
    for (int i = 0; i < 3; ++i)
        codings << AddCoding(t1, code);
    AddCoding(t2, code);
    AddCoding(t3, other);

    ASSERT_TRUE(doc->CreateCodeVariable(code));
    const int field = doc->GetCodeVariable(code);
    ASSERT_GT(field, 12);
    FieldDef def;
    ASSERT_TRUE(Store().GetFieldDef(TOPIC_TEXTS, field, def));
    EXPECT_EQ(def.m_name, QStringLiteral("Trust"));
    EXPECT_EQ(def.m_state, 0x182);

    // Deleting a coding lowers the count in its text.
    ASSERT_TRUE(doc->DeleteObject(TOPIC_CODINGS, codings.first()));
    Reopen();
    EXPECT_EQ(doc->GetCodeVariable(code), field);
    // Three codings less the deleted one make 2; the coding of the other code in T3 does not
    // count.
    EXPECT_EQ(Int(TOPIC_TEXTS, t1, field), 2);
    EXPECT_EQ(Int(TOPIC_TEXTS, t2, field), 1);
    EXPECT_EQ(Int(TOPIC_TEXTS, t3, field), 0);

    ASSERT_TRUE(doc->DeleteCodeVariable(code));
    EXPECT_EQ(doc->GetCodeVariable(code), 0);
    EXPECT_FALSE(Store().GetFieldDef(TOPIC_TEXTS, field, def));
    // Without a variable nothing of the texts is touched.
    EXPECT_FALSE(doc->DeleteCodeVariable(code));
    EXPECT_FALSE(doc->DeleteCodeVariable(999));
    // GetCodeVariable answers 0 when there is no variable. Taken as a field number, that 0 would
    // mean the texts' field 0, so this field must still be there after the refused calls.
    EXPECT_TRUE(Store().GetFieldDef(TOPIC_TEXTS, 0, def));
    Reopen();
    EXPECT_EQ(doc->GetCodeVariable(code), 0);
    EXPECT_FALSE(Store().GetFieldDef(TOPIC_TEXTS, field, def));
    EXPECT_FALSE(doc->CreateCodeVariable(999));
}

TEST_F(ObjectColorsTest, ResavedTextsKeepTheirTextAndPictures)
{
    QImage image(2, 2, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    // The picture, written as hex digits, stands inside the word "Beta", so that losing or moving
    // it would show in the text around it.
    const QByteArray plain = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\f0 Alpha\\par Be"
                             "{\\pict\\pngblip\\picw2\\pich2 " +
                             png.toHex() + "}ta}";
    const int text = doc->NewTextNamed(0, QStringLiteral("T"), plain);
    const int empty = AddText(0, QStringLiteral("E"));
    doc->ResaveAllTexts();
    Reopen();
    RowCursor row;
    ASSERT_TRUE(Store().ReadRow(TOPIC_TEXTS, text, row, true));
    FieldCell cell;
    ASSERT_TRUE(row.GetField(TEXT_FIELD_TEXT, cell));
    ASSERT_NE(cell.GetBlob(), nullptr);
    // The bytes are kept in a variable of their own because row and cell are filled again below
    // for the empty text.
    const QByteArray resaved = *cell.GetBlob();
    EXPECT_TRUE(resaved.startsWith("{\\rtf"));
    EXPECT_TRUE(resaved.contains("Alpha"));
    EXPECT_TRUE(resaved.contains("\\pict"));
    // Alpha is 5, the paragraph break 1, "Be" 2, the picture 1 and "ta" 2, which makes 11.
    EXPECT_EQ(RichTextLength(resaved), 11);
    ASSERT_TRUE(Store().ReadRow(TOPIC_TEXTS, empty, row, true));
    ASSERT_TRUE(row.GetField(TEXT_FIELD_TEXT, cell));
    // A text without content still has no blob after the resaving, not an empty RTF document.
    EXPECT_EQ(cell.GetBlob(), nullptr);
}

} // namespace
