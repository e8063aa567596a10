// The open text of the document browser and the variables list.

#include "object_doc_fixture.h"
#include "support/test_strings.h"

#include "data/field_requests.h"
#include "data/frame_hooks.h"

namespace
{

// The document browser: the one pane that takes a text to open.
class BrowserPane : public LoggingPane
{
public:
    // A request for another topic is logged too but answered false, which leaves the object to the
    // next pane.
    bool OpenObject(int topic, int id) override
    {
        log << QStringLiteral("open %1,%2").arg(topic).arg(id);
        return topic == TOPIC_TEXTS;
    }
};

// Counts the geo marker updates, so a test can tell how often a text was really opened; the other
// hooks have no effect.
class FakeFrame : public CFrameHooks
{
public:
    void OnObjectChanged(int, int) override {}
    void OnObjectRemoved(int, int) override {}
    void ClearCodeList() override {}
    void ApplyUiFont() override {}
    void UpdateGeoLinkMarkers() override { ++geoUpdates; }
    bool SetMainWindowTitle(const QString &) override { return true; }
    int geoUpdates = 0;
};

class OpenTextTest : public ObjectDocTest
{
protected:
    void SetUp() override
    {
        ObjectDocTest::SetUp();
        // The variables list takes its type names and captions from these strings, and
        // VariablesListDescribesTheTextFields compares them word for word, so both places must
        // change together.
        UseUiStrings({{57726, QStringLiteral("Text")},
                      {57727, QStringLiteral("Integer")},
                      {57728, QStringLiteral("Decimal")},
                      {57729, QStringLiteral("Date")},
                      {57733, QStringLiteral("Yes/No")},
                      {101002, QStringLiteral("Field")},
                      {101003, QStringLiteral("Variable")}});
        doc->DefineMemoryTopics();
        doc->m_panes.Register(&browser);
        doc->SetFrame(&frame);
    }

    // Keeps the open and added lines in the order they came, so that they can be compared as an
    // exact list; other calls, such as the change told for the text opened before, are looked up
    // in the full log.
    QStringList BrowserLines()
    {
        QStringList lines;
        for (const QString &line : browser.log)
            if (line.startsWith(QLatin1String("open")) || line.startsWith(QLatin1String("added")))
                lines << line;
        return lines;
    }

    // The definition goes in with id 0, and the answered request carries the id that was given.
    // The checks are EXPECT because gtest's ASSERT macros need a function that returns void.
    int AddVariable(const QString &name, int type)
    {
        FieldAddRequest add;
        add.topic = TOPIC_TEXTS;
        add.definition = FieldDef(0, name, QString(), type,
                                  FIELD_STATE_VISIBLE | FIELD_STATE_USER | FIELD_STATE_VARIABLE, 0);
        EXPECT_TRUE(doc->AnswerRequest(add));
        EXPECT_TRUE(add.result);
        return add.definition.m_id;
    }

    BrowserPane browser;
    FakeFrame frame;
};

TEST_F(OpenTextTest, OpeningATextHandsItsObjectsToThePanesAndRemembersIt)
{
    const int group = AddGroup(QStringLiteral("G"));
    const int first = AddText(group, QStringLiteral("First"));
    AddText(group, QStringLiteral("Other"));
    const int second = AddText(group, QStringLiteral("Second"));
    const int code = AddCode(0, QStringLiteral("C"));
    const int c1 = AddCoding(second, code);
    // Lies between c1 and c2 on the same text, so the expected list shows that code 0 is skipped
    // without cutting the run short.
    AddRow(TOPIC_CODINGS,
           {{CodingField::TEXT_ID, second}, {CodingField::CODE, 0}}); // a retrieval result
    const int c2 = AddCoding(second, code);
    // Belongs to the other text and must not turn up when second is opened.
    AddCoding(first, code);
    const int memo = AddRow(TOPIC_MEMOS, {{MEMO_FIELD_TEXT, second}});
    const int link = AddRow(TOPIC_LINKS, {{1, second}});

    // Opened beforehand so that opening second also has a text to close: that is where the change
    // told for first comes from, and why two marker updates are counted below.
    ASSERT_TRUE(doc->OpenText(first));
    browser.log.clear();
    ASSERT_TRUE(doc->OpenText(second));
    EXPECT_EQ(doc->m_nOpenTextId, second);
    // The text is opened before its objects are handed over, and each kind comes in a single call
    // with all its ids, under the parent 16 and the text's id.
    EXPECT_EQ(
        BrowserLines(),
        (QStringList{QStringLiteral("open 5,%1").arg(second),
                     QStringLiteral("added 10 [%1 %2] under 16,%3").arg(c1).arg(c2).arg(second),
                     QStringLiteral("added 11 [%1] under 16,%2").arg(memo).arg(second),
                     QStringLiteral("added 12 [%1] under 16,%2").arg(link).arg(second)}));
    EXPECT_TRUE(browser.log.contains(QStringLiteral("changed 5,%1").arg(first)));
    EXPECT_EQ(frame.geoUpdates, 2);

    // The same text again: nothing happens.
    browser.log.clear();
    EXPECT_TRUE(doc->OpenText(second));
    EXPECT_TRUE(browser.log.isEmpty());

    // Only the last text opened carries the mark in the file.
    Reopen();
    // SetUp did this for the document as first opened; after Reopen() it has to be done again
    // before the open text is looked for.
    doc->DefineMemoryTopics();
    EXPECT_EQ(doc->FindOpenText(), second);
    // Only bit 0x2 is the mark, so it is masked out and the text's other state bits do not matter.
    EXPECT_EQ(Int(TOPIC_TEXTS, first, TEXT_FIELD_STATE) & 0x2, 0);

    // Asking for a text that does not exist keeps the open text open, in
    // memory and in the file.
    ASSERT_TRUE(doc->OpenText(second));
    EXPECT_FALSE(doc->OpenText(999));
    EXPECT_EQ(doc->m_nOpenTextId, second);
    Reopen();
    doc->DefineMemoryTopics();
    EXPECT_EQ(doc->FindOpenText(), second);
}

TEST_F(OpenTextTest, TextOfASetLinkOpens)
{
    const int text = AddText(AddGroup(QStringLiteral("G")), QStringLiteral("T"));
    const int set = AddRow(TOPIC_TEXTSETS, {}, {{GROUP_FIELD_NAME, QStringLiteral("S")}});
    const int link =
        AddRow(TOPIC_TEXTLINKS, {{SETLINK_FIELD_SET, set}, {SETLINK_FIELD_MEMBER, text}});
    EXPECT_TRUE(doc->OpenTextOfTextLink(link));
    EXPECT_EQ(doc->m_nOpenTextId, text);
    // No link has this id. The failed call must leave the text opened through the real link as the
    // open one.
    EXPECT_FALSE(doc->OpenTextOfTextLink(link + 1));
    EXPECT_EQ(doc->FindOpenText(), text);
}

TEST_F(OpenTextTest, VariablesListDescribesTheTextFields)
{
    const int age = AddVariable(QStringLiteral("Age"), FIELD_TYPE_INT);
    const int place = AddVariable(QStringLiteral("Place"), FIELD_TYPE_TEXT);
    // The schema's own fields end at 12, so the variables get 13 and 14. The profile key Field14
    // and the tables below have these ids written in, hence the ASSERT.
    ASSERT_EQ(age, 13);
    ASSERT_EQ(place, 14);
    // Has to be set before the list is built. Only Place has a stored setting, and it makes its
    // shown value 0; the fields that get an empty answer count as shown.
    doc->m_readProfile = [](const QString &section, const QString &key) {
        return section == QLatin1String("ObjList5") && key == QLatin1String("Field14")
                   ? QStringLiteral("0,120,2,0")
                   : QString();
    };
    doc->BuildVariableListTopic();

    CIdArray rows;
    Store().ListKeys(TOPIC_VARIABLES, rows);
    // The schema's visible fields and the two variables; hidden fields and the
    // field put first (Type) are not listed.
    EXPECT_EQ(rows, (CIdArray{2, 6, 7, 8, 9, 11, 12, 13, 14}));
    // Kind, type name, shown and caption are compared with fields 1, 3, 4 and 5 of the row. Kind
    // is 1 for the schema's fields and 0 for the user's variables.
    struct Expect {
        int id;
        int kind;
        const char *typeName;
        int shown;
        const char *caption;
    };
    const Expect expected[] = {{6, 1, "Text", 1, "Field"},
                               {7, 1, "Date", 1, "Field"},
                               {13, 0, "Integer", 1, "Variable"},
                               {14, 0, "Text", 0, "Variable"}};
    for (const Expect &e : expected) {
        RowCursor row;
        // ASSERT, because the checks below would otherwise read a row that was never filled.
        ASSERT_TRUE(Store().ReadRow(TOPIC_VARIABLES, e.id, row, false)) << e.id;
        EXPECT_EQ(row.GetInt(1), e.kind) << e.id;
        EXPECT_EQ(row.GetText(3), QString::fromLatin1(e.typeName)) << e.id;
        EXPECT_EQ(row.GetInt(4), e.shown) << e.id;
        EXPECT_EQ(row.GetText(5), QString::fromLatin1(e.caption)) << e.id;
    }
    EXPECT_EQ(Text(TOPIC_VARIABLES, 13, 2), QStringLiteral("Age"));

    // Built again, the list has each field once.
    doc->BuildVariableListTopic();
    EXPECT_EQ(Count(TOPIC_VARIABLES), 9);
}

TEST_F(OpenTextTest, WordFrequencyVariableIsMadeOnce)
{
    AddVariable(QStringLiteral("Count"), FIELD_TYPE_INT); // the user's own, not taken
    const int first = doc->FindTextVariableByName(QStringLiteral("Count"));
    // The user's Count already has id 13, so a greater id proves that a new variable was made
    // although the name was in use.
    ASSERT_GT(first, 13);
    // The name is matched without regard to case, and this second call finds the variable instead
    // of making another.
    EXPECT_EQ(doc->FindTextVariableByName(QStringLiteral("COUNT")), first);
    FieldDef def;
    ASSERT_TRUE(Store().GetFieldDef(TOPIC_TEXTS, first, def));
    // Compared whole, so one flag too many or too few fails.
    EXPECT_EQ(def.m_state, 0x382);
    EXPECT_EQ(def.m_type, FIELD_TYPE_INT);

    Reopen();
    // The same id after reopening shows that the variable was kept in the file and is recognised
    // there.
    EXPECT_EQ(doc->FindTextVariableByName(QStringLiteral("Count")), first);
}

} // namespace
