// The document's answers to the requests windows send, on a real project.

#include "object_doc_fixture.h"
#include "support/test_strings.h"

#include "data/coding_fields.h"
#include "data/field_requests.h"
#include "data/object_color.h"
#include "data/object_rich_text.h"
#include "data/object_rows.h"
#include "data/pane_records.h"

namespace
{

// Gives each test a fresh project with two groups, one text in each, and one code. The three
// codings, two in Anna and one in Ben, are where the counts 1, 2 and 3 expected further down come
// from.
class RequestTest : public ObjectDocTest
{
protected:
    void SetUp() override
    {
        ObjectDocTest::SetUp();
        // Some of these strings come back in expectations: "Integer" as a variable's type, "Texts"
        // as the name of the text root and "Categories" as the name of category id 0.
        UseUiStrings({{57726, QStringLiteral("Text")},
                      {57727, QStringLiteral("Integer")},
                      {57728, QStringLiteral("Decimal")},
                      {57350, QStringLiteral("Texts")},
                      {57668, QStringLiteral("Codes")},
                      {101038, QStringLiteral("Categories")}});
        doc->DefineMemoryTopics();
        group = AddGroup(QStringLiteral("Interviews"));
        other = AddGroup(QStringLiteral("annex"));
        text = AddText(group, QStringLiteral("Anna"));
        text2 = AddText(other, QStringLiteral("Ben"));
        code = AddCode(0, QStringLiteral("Mood"));
        // The 9 is read back in ObjectInfoByKind, both as the code's colour index and as entry 9
        // of the colour table.
        SetInt(TOPIC_CODEWORDS, code, CODE_FIELD_TYPE, 9);
        coding = AddCoding(text, code);
        AddCoding(text, code);
        AddCoding(text2, code);
    }

    // The definition goes in with id 0, and the answer writes the new id back into the request,
    // which is what the caller gets. The checks are EXPECT because ASSERT can't be used in a
    // function that returns a value.
    int AddVariable(const QString &name, int type, int extraState = 0)
    {
        FieldAddRequest add;
        add.topic = TOPIC_TEXTS;
        add.definition =
            FieldDef(0, name, QString(), type,
                     FIELD_STATE_VISIBLE | FIELD_STATE_USER | FIELD_STATE_VARIABLE | extraState, 0);
        EXPECT_TRUE(doc->AnswerRequest(add));
        EXPECT_TRUE(add.result);
        return add.definition.m_id;
    }

    int AddMemoryRow(int topic, std::initializer_list<std::pair<int, int>> ints,
                     std::initializer_list<std::pair<int, QString>> texts)
    {
        return AddRow(topic, ints, texts);
    }

    // Reads the stored row first so that only its text blob changes. A failing ASSERT leaves just
    // this helper; the calling test runs on.
    void SetRtf(int textId)
    {
        RowCursor row;
        ASSERT_TRUE(Store().ReadRow(TOPIC_TEXTS, textId, row, false));
        SetRowBlob(row, TEXT_FIELD_TEXT, RichTextFromPlainText(QStringLiteral("Hello")));
        ASSERT_TRUE(row.WriteRow(true, false));
    }

    // The return value of AnswerRequest only says that the request was handled, and that is
    // checked here for every call. Whether the object exists is told by the answered flag, which
    // callers check themselves.
    ObjectInfoRequest Info(int topic, int id, int bits, int activationLook = 0)
    {
        ObjectInfoRequest request;
        request.topic = topic;
        request.id = id;
        request.bits = bits;
        request.activationLook = activationLook;
        EXPECT_TRUE(doc->AnswerRequest(request));
        return request;
    }

    int group = 0, other = 0, text = 0, text2 = 0, code = 0, coding = 0;
};

TEST_F(RequestTest, RowsFieldDefinitionsAndFieldLists)
{
    RowCursor cursor;
    RowRequest row;
    row.topic = TOPIC_TEXTS;
    row.key = text;
    row.cursor = &cursor;
    EXPECT_TRUE(doc->AnswerRequest(row));
    EXPECT_TRUE(row.answered);
    EXPECT_EQ(cursor.GetText(TEXT_FIELD_NAME), QStringLiteral("Anna"));
    // The same request is sent twice, so the flag left true by the first answer has to be cleared
    // by the second.
    row.key = 999;
    doc->AnswerRequest(row);
    EXPECT_FALSE(row.answered);

    FieldDefRequest def;
    def.topic = TOPIC_CODINGS;
    def.fieldId = CodingField::WEIGHT;
    doc->AnswerRequest(def);
    EXPECT_TRUE(def.found);
    EXPECT_EQ(def.definition.m_source, QStringLiteral("Weight"));
    def.fieldId = 77;
    doc->AnswerRequest(def);
    EXPECT_FALSE(def.found);

    CIdArray ids;
    // The code passed to the constructor selects ids or names, and the caller supplies the
    // matching list, which must outlive the request.
    FieldListRequest list(NTF_GET_FIELD_IDS);
    list.topic = TOPIC_TEXTS;
    list.ids = &ids;
    doc->AnswerRequest(list);
    EXPECT_TRUE(list.result);
    EXPECT_EQ(ids, (CIdArray{4, 2, 6, 7, 8, 9, 11, 12})); // the field put first leads

    QStringList names;
    FieldListRequest nameList(NTF_GET_FIELD_NAMES);
    nameList.topic = TOPIC_LINKS;
    nameList.names = &names;
    doc->AnswerRequest(nameList);
    EXPECT_EQ(names.size(), 6);

    QStringList values;
    FieldValuesRequest distinct;
    distinct.topic = TOPIC_TEXTGROUPS;
    distinct.fieldId = GROUP_FIELD_NAME;
    distinct.values = &values;
    doc->AnswerRequest(distinct);
    // Ignoring case, "annex" would lead, so this list isn't in the order that
    // RowsCompareByValueOrByTheNamesTheyLinkTo expects for group names.
    EXPECT_EQ(values, (QStringList{QStringLiteral("Interviews"), QStringLiteral("annex")}));
}

TEST_F(RequestTest, FieldChangesKeepTheVariablesListAndTheFileInStep)
{
    // The list is built before the variable is added, so the row checked next must come from the
    // add request itself and not from a later rebuild.
    doc->BuildVariableListTopic();
    const int age = AddVariable(QStringLiteral("Age"), FIELD_TYPE_TEXT);
    EXPECT_EQ(Text(TOPIC_VARIABLES, age, 2), QStringLiteral("Age"));

    FieldRenameRequest rename;
    rename.topic = TOPIC_TEXTS;
    rename.fieldId = age;
    // Names are cut to 63 characters. The shortened name is put back into the request, so the
    // sender sees what was stored: 70 go in and 63 come out.
    rename.name = QString(70, QLatin1Char('x'));
    doc->AnswerRequest(rename);
    EXPECT_TRUE(rename.result);
    EXPECT_EQ(rename.name.size(), 63);

    FieldTypeRequest retype;
    retype.topic = TOPIC_TEXTS;
    retype.fieldId = age;
    retype.type = FIELD_TYPE_INT;
    doc->AnswerRequest(retype);
    EXPECT_TRUE(retype.result);
    // The variables list shows the type as a UI text, so the retype has to refresh column 3 as
    // well as the definition.
    EXPECT_EQ(Text(TOPIC_VARIABLES, age, 3), QStringLiteral("Integer"));

    // The schema's own fields keep their types and stay.
    retype.fieldId = TEXT_FIELD_NAME;
    doc->AnswerRequest(retype);
    EXPECT_FALSE(retype.result);
    FieldDeleteRequest remove;
    remove.topic = TOPIC_TEXTS;
    remove.fieldId = TEXT_FIELD_NAME;
    doc->AnswerRequest(remove);
    EXPECT_FALSE(remove.result);
    EXPECT_EQ(Text(TOPIC_TEXTS, text, TEXT_FIELD_NAME), QStringLiteral("Anna"));

    // From here the definition comes from the reopened project, which proves that the rename and
    // the retype were saved.
    Reopen();
    FieldDef def;
    ASSERT_TRUE(Store().GetFieldDef(TOPIC_TEXTS, age, def));
    EXPECT_EQ(def.m_name, QString(63, QLatin1Char('x')));
    EXPECT_EQ(def.m_type, FIELD_TYPE_INT);
    // The source is the letter F and the field id padded with zeros to nine digits, so id 13 would
    // give F000000013. It depends on the id alone and therefore survives the rename.
    EXPECT_EQ(def.m_source, QStringLiteral("F%1").arg(age, 9, 10, QLatin1Char('0')));

    // The list is set up again after Reopen so that the delete has a row to remove. Without it,
    // the check that the row is gone would prove nothing.
    doc->DefineMemoryTopics();
    doc->BuildVariableListTopic();
    remove.fieldId = age;
    doc->AnswerRequest(remove);
    EXPECT_TRUE(remove.result);
    EXPECT_FALSE(Exists(TOPIC_VARIABLES, age));
    Reopen();
    EXPECT_FALSE(Store().GetFieldDef(TOPIC_TEXTS, age, def));
}

TEST_F(RequestTest, DeletingACodeVariableFreesItsCode)
{
    const int variable =
        AddVariable(QStringLiteral("Mood"), FIELD_TYPE_INT, FIELD_STATE_CODE_VARIABLE);
    // Ties the code to the variable by hand. Deleting the variable must set this field back to 0,
    // or the code would go on pointing at a field that no longer exists.
    SetInt(TOPIC_CODEWORDS, code, CODE_FIELD_VARIABLE, variable);
    FieldDeleteRequest remove;
    remove.topic = TOPIC_TEXTS;
    remove.fieldId = variable;
    doc->AnswerRequest(remove);
    EXPECT_TRUE(remove.result);
    Reopen();
    EXPECT_EQ(Int(TOPIC_CODEWORDS, code, CODE_FIELD_VARIABLE), 0);
}

TEST_F(RequestTest, FieldTextIsCheckedBeforeItIsWritten)
{
    // In the word rows, field 1 holds the category id and field 3 the word. "glad" and "sad" share
    // the first category, while "home" sits alone in the second.
    const int category = AddMemoryRow(TOPIC_DICT_CATEGORIES, {},
                                      {{CATEGORY_FIELD_NAME, QStringLiteral("Feelings")}});
    const int second =
        AddMemoryRow(TOPIC_DICT_CATEGORIES, {}, {{CATEGORY_FIELD_NAME, QStringLiteral("Places")}});
    const int word = AddMemoryRow(TOPIC_DICT_WORDS, {{1, category}}, {{3, QStringLiteral("glad")}});
    const int word2 = AddMemoryRow(TOPIC_DICT_WORDS, {{1, category}}, {{3, QStringLiteral("sad")}});
    AddMemoryRow(TOPIC_DICT_WORDS, {{1, second}}, {{3, QStringLiteral("home")}});

    struct Case {
        int topic;
        int id;
        int field;
        const char *value;
        bool accepted;
    };
    // The cases run in order on the same rows, and each accepted value stays for the ones after
    // it. Weights are accepted from 0 to 100 with both ends included; 0 comes last, which is why
    // the check after Reopen expects 0.
    const Case cases[] = {
        {TOPIC_CODINGS, coding, CodingField::WEIGHT, "101", false},
        {TOPIC_CODINGS, coding, CodingField::WEIGHT, "-1", false},
        {TOPIC_CODINGS, coding, CodingField::WEIGHT, "100", true},
        {TOPIC_CODINGS, coding, CodingField::WEIGHT, "0", true},
        {TOPIC_DICT_CATEGORIES, second, CATEGORY_FIELD_NAME, "FEELINGS", false},
        {TOPIC_DICT_CATEGORIES, category, CATEGORY_FIELD_NAME, "FEELINGS", true}, // its own name
        {TOPIC_DICT_WORDS, word2, 3, "glad", false},
        {TOPIC_DICT_WORDS, word2, 3, "home", true}, // held by another category
        {TOPIC_DICT_WORDS, word, 3, "Sad", true},   // words compare exactly
        {TOPIC_TEXTS, text, TEXT_FIELD_NAME, "Anna B.", true},
    };
    for (const Case &c : cases) {
        FieldTextRequest request;
        request.topic = c.topic;
        request.id = c.id;
        request.fieldId = c.field;
        request.value = QString::fromLatin1(c.value);
        // A value no answer is expected to set: a refusal must leave it at -1, while an accepted
        // write sets 1. AnswerRequest returns true in both cases.
        request.result = -1;
        EXPECT_TRUE(doc->AnswerRequest(request));
        if (c.accepted) {
            EXPECT_EQ(request.result, 1) << c.value;
            // Where the field gives no text, its integer is compared instead, so a weight stored
            // as 100 still matches "100".
            EXPECT_EQ(Text(c.topic, c.id, c.field).isEmpty()
                          ? QString::number(Int(c.topic, c.id, c.field))
                          : Text(c.topic, c.id, c.field),
                      QString::fromLatin1(c.value))
                << c.value;
        } else {
            EXPECT_EQ(request.result, -1) << c.value;
        }
    }
    Reopen();
    EXPECT_EQ(Int(TOPIC_CODINGS, coding, CodingField::WEIGHT), 0);
    EXPECT_EQ(Text(TOPIC_TEXTS, text, TEXT_FIELD_NAME), QStringLiteral("Anna B."));
}

TEST_F(RequestTest, RowsCompareByValueOrByTheNamesTheyLinkTo)
{
    struct Case {
        int topic;
        int field;
        int first;
        int second;
        int sign;
    };
    const int text3 = AddText(group, QStringLiteral("anna"));
    // The third case fixes both rules for groups: names are compared, and case is ignored. By
    // character code "I" comes before "a", which would turn the sign to -1.
    const Case cases[] = {
        {TOPIC_TEXTS, TEXT_FIELD_NAME, text, text2, -1}, // Anna < Ben
        {TOPIC_TEXTS, TEXT_FIELD_NAME, text, text3, 0},  // case ignored
        {TOPIC_TEXTS, TEXT_FIELD_GROUP, text, text2, 1}, // "Interviews" > "annex", ignoring case
        {TOPIC_TEXTS, TEXT_FIELD_CODES, text, text2, 1}, // 2 > 1
        {TOPIC_TEXTS, TEXT_FIELD_NAME, text, 999, 0},    // missing row
        {TOPIC_TEXTS, 77, text, text2, 0},               // missing field
    };
    for (const Case &c : cases) {
        RowCompareRequest request;
        request.topic = c.topic;
        request.fieldId = c.field;
        request.firstId = c.first;
        request.secondId = c.second;
        // The 42 shows whether the answer was written. If a missing row or field left it
        // untouched, the sign would be 1 instead of the expected 0.
        request.result = 42;
        doc->AnswerRequest(request);
        EXPECT_TRUE(request.done);
        // Reduces the result to -1, 0 or 1, since only the sign matters: 5 gives 1 - 0 = 1 and -3
        // gives 0 - 1 = -1.
        EXPECT_EQ((request.result > 0) - (request.result < 0), c.sign)
            << c.field << " " << c.second;
    }
}

TEST_F(RequestTest, ObjectInfoByKind)
{
    SetRtf(text);
    RowCursor row;
    ASSERT_TRUE(Store().ReadRow(TOPIC_TEXTS, text, row, false));
    row.SetInt(TEXT_FIELD_STATE, 0x2 | 0x4); // open and activated
    ASSERT_TRUE(row.WriteRowSilent());

    // With OIR_RTF among the bits, name and rich text are answered but state and icon stay 0,
    // although this row has state bits set and gives icon 6 or 7 when asked without it.
    ObjectInfoRequest rtf =
        Info(TOPIC_TEXTS, text, OIR_RTF | OIR_NAME | OIR_STATE | OIR_ICON | OIR_COUNT);
    EXPECT_TRUE(rtf.answered);
    EXPECT_EQ(rtf.name, QStringLiteral("Anna"));
    EXPECT_TRUE(rtf.richText.startsWith("{\\rtf"));
    EXPECT_EQ(rtf.state, 0);
    EXPECT_EQ(rtf.icon, 0);

    // The expected icons fit a base of 4, plus 2 for an open text, plus 1 for an activated one
    // when activationLook is set: 4 + 2 + 1 = 7 and 4 + 2 = 6 for Anna, 4 for Ben.
    EXPECT_EQ(Info(TOPIC_TEXTS, text, OIR_ICON, 1).icon, 7);
    EXPECT_EQ(Info(TOPIC_TEXTS, text, OIR_ICON, 0).icon, 6);
    EXPECT_EQ(Info(TOPIC_TEXTS, text2, OIR_ICON, 1).icon, 4);
    // Both name bits write to the same string, one after the other, so "Anna" is followed directly
    // by "Interviews\Anna".
    const ObjectInfoRequest full =
        Info(TOPIC_TEXTS, text, OIR_NAME | OIR_FULL_NAME | OIR_COUNT | OIR_COLOR);
    EXPECT_EQ(full.name, QStringLiteral("AnnaInterviews\\Anna"));
    EXPECT_EQ(full.count, 2);
    EXPECT_EQ(full.color, DEFAULT_OBJECT_COLOR);

    // The root's count is the number of codings in all texts, 3, and not the number of texts, 2.
    // In the same way the group below counts Anna's 2 codings.
    const ObjectInfoRequest root =
        Info(TOPIC_TEXT_ROOT, 0, OIR_NAME | OIR_ANNOTATION | OIR_STATE | OIR_COUNT | OIR_ICON);
    EXPECT_EQ(root.name, QStringLiteral("Texts"));
    EXPECT_EQ(root.annotation, QStringLiteral("Texts"));
    EXPECT_EQ(root.state, 1);
    EXPECT_EQ(root.count, 3);
    EXPECT_EQ(Info(TOPIC_TEXTGROUPS, group, OIR_COUNT | OIR_ICON).count, 2);
    EXPECT_EQ(Info(TOPIC_TEXTGROUPS, group, OIR_ICON).icon, 2);

    const ObjectInfoRequest codeInfo =
        Info(TOPIC_CODEWORDS, code, OIR_ICON | OIR_COLOR | OIR_COLOR_INDEX | OIR_COUNT);
    EXPECT_EQ(codeInfo.icon, 13);
    EXPECT_EQ(codeInfo.color, OBJECT_COLOR_TABLE[9]);
    EXPECT_EQ(codeInfo.colorIndex, 9);
    EXPECT_EQ(codeInfo.count, 3);

    // A coding that names no code gets an empty annotation. One with a code gets the code's name,
    // a line break and a number in brackets.
    const int codeless = AddRow(TOPIC_CODINGS, {{CodingField::TEXT_ID, text}});
    EXPECT_EQ(Info(TOPIC_CODINGS, codeless, OIR_ANNOTATION).annotation, QString());
    EXPECT_EQ(Info(TOPIC_CODINGS, coding, OIR_ANNOTATION).annotation, QStringLiteral("Mood\n[0]"));
    EXPECT_EQ(Info(13, 3, OIR_ANNOTATION).annotation, QStringLiteral("§ 3"));
    EXPECT_EQ(Info(TOPIC_DICT_CATEGORIES, 0, OIR_NAME).name, QStringLiteral("Categories"));

    // Unknown ids still count as handled, which Info checks, but must come back unanswered.
    for (int topic : {TOPIC_TEXTGROUPS, TOPIC_TEXTS, TOPIC_TEXTLINKS, TOPIC_CODEWORDS, TOPIC_MEMOS,
                      TOPIC_WORDSETS})
        EXPECT_FALSE(Info(topic, 999, OIR_NAME | OIR_ICON).answered) << topic;
}

TEST_F(RequestTest, SetupValuesAndSmallQueries)
{
    SetupValueRequest write(NTF_WRITE_SETUP_VALUE);
    // The apostrophe checks that a quote inside a key survives writing, reading and deleting
    // alike.
    write.key = QStringLiteral("It's mine");
    write.value = QStringLiteral("v");
    doc->AnswerRequest(write);
    EXPECT_TRUE(write.result);
    SetupValueRequest read(NTF_READ_SETUP_VALUE);
    read.key = write.key;
    doc->AnswerRequest(read);
    EXPECT_EQ(read.value, QStringLiteral("v"));
    SetupValueRequest remove(NTF_DELETE_SETUP_VALUE);
    remove.key = write.key;
    doc->AnswerRequest(remove);
    EXPECT_TRUE(remove.result);
    QByteArray log(200, 'L');
    EXPECT_TRUE(doc->SetSetupData(QStringLiteral("LOG"), log));
    QByteArray back;
    EXPECT_TRUE(doc->GetSetupData(QStringLiteral("LOG"), back));
    // Only the first 200 bytes are compared, so data that comes back longer than it was stored
    // still passes.
    EXPECT_EQ(back.left(200), QByteArray(200, 'L'));

    // Without a project nothing is read or written.
    CTalDoc empty;
    QString value;
    EXPECT_FALSE(empty.GetSetupValue(QStringLiteral("DataEngine"), value));
    EXPECT_FALSE(empty.SetSetupValue(QStringLiteral("x"), QStringLiteral("y")));
    EXPECT_FALSE(empty.DeleteSetupKey(QStringLiteral("x")));
    // Starts with old text to show that a failed call without a project still clears the message.
    QString error = QStringLiteral("old");
    EXPECT_FALSE(empty.CompactProject(dir.filePath(QStringLiteral("copy.tl3")), error));
    EXPECT_TRUE(error.isEmpty());

    EXPECT_FALSE(doc->IsTextLocked(text));
    // The toggle returns the new state, true for locked. The lock must outlast Reopen before the
    // second toggle removes it.
    EXPECT_TRUE(doc->ToggleTextLock(text));
    Reopen();
    EXPECT_TRUE(doc->IsTextLocked(text));
    EXPECT_FALSE(doc->ToggleTextLock(text));

    EXPECT_FALSE(doc->HasPendingLink());
    AddRow(TOPIC_LINKS, {{1, text}});
    EXPECT_TRUE(doc->HasPendingLink());
    // The set holds only Ben, so it counts 1 coding, while the code counts all 3.
    const int set = AddRow(TOPIC_TEXTSETS, {}, {{GROUP_FIELD_NAME, QStringLiteral("S")}});
    const int link =
        AddRow(TOPIC_TEXTLINKS, {{SETLINK_FIELD_SET, set}, {SETLINK_FIELD_MEMBER, text2}});
    EXPECT_EQ(doc->GetTextOfTextLink(link), text2);
    EXPECT_EQ(doc->CountSetCodings(set), 1);
    EXPECT_EQ(doc->GetCodeCodingCount(code), 3);
    // For an unknown text the call returns false and still sets the index, so -1 must become 0.
    int index = -1;
    EXPECT_FALSE(doc->IsTextActivated(999, index));
    EXPECT_EQ(index, 0);
    EXPECT_TRUE(doc->CompactProject(dir.filePath(QStringLiteral("copy.tl3")), error))
        << error.toStdString();
}

} // namespace
