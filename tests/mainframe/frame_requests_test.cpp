/*
 * Checks how the frame answers the requests its panes send. The fixture opens a small project and
 * keeps the ids of its rows; each test fills in a request object, sends it through a pane and
 * reads the answer from that same object. Send() returns whether the frame took the request at
 * all, while members such as answered, found, done or result tell how it went. So a read of a
 * missing row is taken and still comes back unanswered.
 */
#include "frame_fixture.h"

#include "data/coding_fields.h"
#include "data/field_requests.h"
#include "data/object_fields.h"
#include "data/object_rows.h"
#include "data/packed_blob.h"
#include "data/pane_observer.h"
#include "data/row_cursor.h"
#include "data/topic_ids.h"
#include "panes/pane_wnd.h"
#include "ui/splitter_wnd_ex.h"

namespace
{

// Records removals and changes as text lines such as "changed 8,3", topic first and then id, and
// lets the other notices pass without a trace.
class ChangeLog : public CPaneObserver
{
public:
    void OnObjectsAdded(int, const QList<int> &, int, int) override {}
    void Reload() override {}
    bool OnObjectInserted(int, int, int, int, int, bool) override { return true; }
    void OnObjectRemoved(int topic, int id) override
    {
        lines << QStringLiteral("removed %1,%2").arg(topic).arg(id);
    }
    void OnObjectChanged(int topic, int id) override
    {
        lines << QStringLiteral("changed %1,%2").arg(topic).arg(id);
    }
    QStringList lines;
};

// A project with one group, one text, two codes and one coding of the first.
class FrameRequestTest : public FrameTest
{
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        CMainFrame &f = MakeFrame();
        CDataEngine *engine = doc->OpenProjectFile(ProjectPath(), QStringLiteral("MAIN"));
        ASSERT_NE(engine, nullptr);
        ASSERT_TRUE(doc->OnProjectOpened(engine, false));
        doc->m_panes.Register(&log);

        ASSERT_TRUE(doc->NewTextGroup());
        CIdArray groups;
        doc->m_store.ListKeys(TOPIC_TEXTGROUPS, groups);
        ASSERT_FALSE(groups.isEmpty());
        textId = doc->NewText(groups.first(), QStringLiteral("Interview"));
        codeId = doc->NewCode(0, QStringLiteral("Alpha"), 0);
        otherCodeId = doc->NewCode(0, QStringLiteral("alpha two"), 0);
        ASSERT_GT(textId, 0);
        ASSERT_GT(codeId, 0);
        CodingRow coding;
        coding.textId = textId;
        coding.codeId = codeId;
        coding.startChar = 0;
        coding.finishChar = 4;
        coding.weight = 50;
        int action = 0;
        doc->InsertCoding(coding, action);
        CIdArray codings;
        doc->m_store.ListKeys(TOPIC_CODINGS, codings);
        ASSERT_EQ(codings.size(), 1);
        codingId = codings.first();
        sender = f.GetPane(IDC_DOCUMENT_TREE_PANE);
        // Forgets the notices that building the project caused, so each test sees its own.
        log.lines.clear();
    }

    void TearDown() override
    {
        // Comes before the base class, which destroys the document that the log is registered
        // with.
        doc->m_panes.Unregister(&log);
        FrameTest::TearDown();
    }

    // Sent as a pane sends it: to its notify owner, the frame.
    bool Send(PaneRequest &request)
    {
        // The id given here is what the frame later keeps as the sender in its object context.
        request.SetSender(sender, IDC_DOCUMENT_TREE_PANE);
        return sender->SendNotify(request);
    }

    ChangeLog log;
    CPaneWnd *sender = nullptr;
    int textId = 0;
    int codeId = 0;
    int otherCodeId = 0;
    int codingId = 0;
};

} // namespace

TEST_F(FrameRequestTest, RowsAndFieldDefinitionsAreReadFromTheStore)
{
    RowCursor row;
    RowRequest read;
    read.topic = TOPIC_CODEWORDS;
    read.key = codeId;
    read.cursor = &row;
    EXPECT_TRUE(Send(read));
    EXPECT_TRUE(read.answered);
    EXPECT_EQ(row.GetText(CODE_FIELD_NAME), QStringLiteral("Alpha"));

    RowCursor missingRow;
    RowRequest missing;
    missing.topic = TOPIC_CODEWORDS;
    missing.key = 9999;
    missing.cursor = &missingRow;
    EXPECT_TRUE(Send(missing));
    EXPECT_FALSE(missing.answered);
    EXPECT_TRUE(missingRow.IsEmpty());

    // A blob field of many rows at once reaches the store too.
    RowCursor coding;
    ASSERT_TRUE(doc->m_store.ReadRow(TOPIC_CODINGS, codingId, coding, true));
    StoredBlobsRequest blobs;
    blobs.topic = TOPIC_CODINGS;
    blobs.fieldId = CodingField::RTF;
    // One key exists and one does not. The answers keep the order of the keys, and the missing row
    // gives a null byte array, which Qt tells apart from an empty one.
    blobs.keys = {codingId, 9999};
    EXPECT_TRUE(Send(blobs));
    ASSERT_TRUE(blobs.answered);
    ASSERT_EQ(blobs.bytes.size(), 2);
    // The bytes arrive packed and are unpacked in place, so this must come before the comparison
    // with GetRowBlob(), which gives them unpacked.
    EXPECT_TRUE(UnpackBlob(blobs.bytes[0]));
    EXPECT_EQ(blobs.bytes[0], GetRowBlob(coding, CodingField::RTF));
    EXPECT_TRUE(blobs.bytes[1].isNull());

    FieldDefRequest def;
    def.topic = TOPIC_TEXTS;
    def.fieldId = TEXT_FIELD_NAME;
    EXPECT_TRUE(Send(def));
    EXPECT_TRUE(def.found);
    EXPECT_EQ(def.definition.m_id, TEXT_FIELD_NAME);
    FieldDefRequest noDef;
    noDef.topic = TOPIC_TEXTS;
    noDef.fieldId = 777;
    EXPECT_TRUE(Send(noDef));
    EXPECT_FALSE(noDef.found);
}

TEST_F(FrameRequestTest, ObjectInformationIsReadAndWritten)
{
    ObjectInfoRequest info;
    info.topic = TOPIC_CODEWORDS;
    info.id = codeId;
    info.bits = OIR_NAME;
    EXPECT_TRUE(Send(info));
    EXPECT_TRUE(info.answered);
    EXPECT_EQ(info.name, QStringLiteral("Alpha"));

    // Each request for rich text gets its own copy of the stored bytes.
    const QByteArray stored("{\\rtf1\\ansi Alpha {\\b segment}}");
    {
        RowCursor row;
        ASSERT_TRUE(doc->m_store.ReadRow(TOPIC_CODINGS, codingId, row, true));
        SetRowBlob(row, CodingField::RTF, stored);
        ASSERT_TRUE(row.WriteRow(true, false));
    }
    ObjectInfoRequest first;
    first.topic = TOPIC_CODINGS;
    first.id = codingId;
    first.bits = OIR_RTF;
    ObjectInfoRequest second = first;
    EXPECT_TRUE(Send(first));
    EXPECT_TRUE(Send(second));
    EXPECT_TRUE(first.answered && second.answered);
    EXPECT_EQ(first.richText, stored);
    EXPECT_EQ(second.richText, stored);
    first.richText[1] = 'X'; // the requester owns its bytes
    EXPECT_EQ(second.richText, stored);
    // The change to the first copy must not have reached the store either.
    RowCursor reread;
    ASSERT_TRUE(doc->m_store.ReadRow(TOPIC_CODINGS, codingId, reread, true));
    EXPECT_EQ(GetRowBlob(reread, CodingField::RTF), stored);

    ObjectInfoRequest gone;
    gone.topic = TOPIC_CODEWORDS;
    gone.id = 4242;
    gone.bits = OIR_NAME;
    EXPECT_TRUE(Send(gone));
    EXPECT_FALSE(gone.answered);

    ObjectInfoRequest rename;
    // The same request type writes when read is false; the bits then name the parts to store.
    rename.read = false;
    rename.topic = TOPIC_CODEWORDS;
    rename.id = codeId;
    rename.bits = OIR_NAME;
    rename.name = QStringLiteral("Beta");
    EXPECT_TRUE(Send(rename));
    EXPECT_TRUE(rename.answered);
    // Read through a new cursor, so the name comes from the store and not from the request.
    RowCursor row;
    ASSERT_TRUE(doc->m_store.ReadRow(TOPIC_CODEWORDS, codeId, row, false));
    EXPECT_EQ(row.GetText(CODE_FIELD_NAME), QStringLiteral("Beta"));
}

// The range is 0 to 100 with both ends allowed. The refused cases stand first because they expect
// the 50 from SetUp() to be still there; after them 100 and then 0 are stored. The weight is sent
// as text, and a refusal still counts as a handled request.
TEST_F(FrameRequestTest, CodingWeightOutsideItsRangeIsRefused)
{
    const struct {
        const char *text;
        bool accepted;
        int stored;
    } cases[] = {{"101", false, 50}, {"-1", false, 50}, {"100", true, 100}, {"0", true, 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        FieldTextRequest edit;
        edit.topic = TOPIC_CODINGS;
        edit.id = codingId;
        edit.fieldId = CodingField::WEIGHT;
        edit.value = QLatin1String(c.text);
        EXPECT_TRUE(Send(edit));
        EXPECT_EQ(edit.result != 0, c.accepted);
        RowCursor row;
        ASSERT_TRUE(doc->m_store.ReadRow(TOPIC_CODINGS, codingId, row, false));
        EXPECT_EQ(row.GetInt(CodingField::WEIGHT), c.stored);
    }

    // The weight is valid but the coding does not exist, so the result of 0 comes from the missing
    // row alone.
    FieldTextRequest missing;
    missing.topic = TOPIC_CODINGS;
    missing.id = 5555;
    missing.fieldId = CodingField::WEIGHT;
    missing.value = QStringLiteral("10");
    EXPECT_TRUE(Send(missing));
    EXPECT_EQ(missing.result, 0);
}

// One field goes through its whole life, and each step needs what the step before left: it is
// added as text, renamed, made an integer field, listed, given a value and deleted.
TEST_F(FrameRequestTest, VariablesAreAddedRenamedRetypedListedAndDeleted)
{
    FieldAddRequest add;
    add.topic = TOPIC_TEXTS;
    add.definition = FieldDef(0, QStringLiteral("Age"), QString(), FIELD_TYPE_TEXT, 0xC2, 0);
    EXPECT_TRUE(Send(add));
    ASSERT_TRUE(add.result);
    // The definition goes in with id 0 and comes back with the id it was given, which the later
    // requests need.
    const int fieldId = add.definition.m_id;
    EXPECT_GT(fieldId, 0);

    FieldRenameRequest rename;
    rename.topic = TOPIC_TEXTS;
    rename.fieldId = fieldId;
    rename.name = QStringLiteral("Years");
    EXPECT_TRUE(Send(rename));
    EXPECT_TRUE(rename.result);

    FieldTypeRequest retype;
    retype.topic = TOPIC_TEXTS;
    retype.fieldId = fieldId;
    retype.type = FIELD_TYPE_INT;
    EXPECT_TRUE(Send(retype));
    EXPECT_TRUE(retype.result);

    CIdArray ids;
    // The notification code decides whether ids or names are listed. The lists belong to the
    // caller and are filled through the pointers, so they must outlive Send().
    FieldListRequest listIds(NTF_GET_FIELD_IDS);
    listIds.topic = TOPIC_TEXTS;
    listIds.ids = &ids;
    EXPECT_TRUE(Send(listIds));
    EXPECT_TRUE(listIds.result);
    EXPECT_TRUE(ids.contains(fieldId));

    QStringList names;
    FieldListRequest listNames(NTF_GET_FIELD_NAMES);
    listNames.topic = TOPIC_TEXTS;
    listNames.names = &names;
    EXPECT_TRUE(Send(listNames));
    EXPECT_TRUE(names.contains(QStringLiteral("Years")));

    FieldTextRequest set;
    set.topic = TOPIC_TEXTS;
    set.id = textId;
    set.fieldId = fieldId;
    set.value = QStringLiteral("42");
    EXPECT_TRUE(Send(set));
    QStringList values;
    FieldValuesRequest distinct;
    distinct.topic = TOPIC_TEXTS;
    distinct.fieldId = fieldId;
    distinct.values = &values;
    EXPECT_TRUE(Send(distinct));
    EXPECT_TRUE(distinct.result);
    // The project has one text, so "42" is the one value the field holds.
    EXPECT_EQ(values, QStringList{QStringLiteral("42")});

    FieldDeleteRequest remove;
    remove.topic = TOPIC_TEXTS;
    remove.fieldId = fieldId;
    EXPECT_TRUE(Send(remove));
    EXPECT_TRUE(remove.result);
    FieldDefRequest def;
    def.topic = TOPIC_TEXTS;
    def.fieldId = fieldId;
    Send(def);
    EXPECT_FALSE(def.found);
}

// A negative result puts the first row before the second. "Alpha" sorts before "alpha two" whether
// or not case counts, since it is a prefix of it when case is ignored.
TEST_F(FrameRequestTest, RowsCompareByTheNamesOfTheirLinkedRows)
{
    RowCompareRequest compare;
    compare.topic = TOPIC_CODEWORDS;
    compare.fieldId = CODE_FIELD_NAME;
    compare.firstId = codeId;
    compare.secondId = otherCodeId;
    EXPECT_TRUE(Send(compare));
    EXPECT_TRUE(compare.done);
    EXPECT_LT(compare.result, 0);

    // The copy brings along done as true from the first answer, so it is cleared to show that the
    // frame sets it. A missing row makes the two count as equal.
    RowCompareRequest missing = compare;
    missing.secondId = 31337;
    missing.done = false;
    EXPECT_TRUE(Send(missing));
    EXPECT_TRUE(missing.done);
    EXPECT_EQ(missing.result, 0);
}

TEST_F(FrameRequestTest, ChangesDeletionsAndSetupValuesGoThroughTheDocument)
{
    ObjectRefRequest changed(NTF_OBJECT_CHANGED);
    changed.topic = TOPIC_CODEWORDS;
    changed.id = codeId;
    EXPECT_TRUE(Send(changed));
    // 8 is the value of TOPIC_CODEWORDS. The line shows that the change reached the observers
    // registered with the document.
    EXPECT_TRUE(log.lines.contains(QStringLiteral("changed 8,%1").arg(codeId)));

    ObjectRefRequest removed(NTF_DELETE_OBJECT);
    removed.topic = TOPIC_CODEWORDS;
    removed.id = otherCodeId;
    EXPECT_TRUE(Send(removed));
    EXPECT_TRUE(removed.result);
    EXPECT_FALSE(doc->m_store.GetTopic(TOPIC_CODEWORDS)->HasKey(otherCodeId));

    // The memo window's delete message: 1 once, 0 for what is gone.
    EXPECT_EQ(frame->OnDeleteObjectMessage(TOPIC_CODINGS, codingId), 1);
    EXPECT_EQ(frame->OnDeleteObjectMessage(TOPIC_CODINGS, codingId), 0);

    SetupValueRequest write(NTF_WRITE_SETUP_VALUE);
    // The key contains an apostrophe, which must survive writing, reading and deleting alike.
    write.key = QStringLiteral("Frame'Key");
    write.value = QStringLiteral("some value");
    EXPECT_TRUE(Send(write));
    EXPECT_TRUE(write.result);
    SetupValueRequest read(NTF_READ_SETUP_VALUE);
    read.key = write.key;
    EXPECT_TRUE(Send(read));
    EXPECT_TRUE(read.result);
    EXPECT_EQ(read.value, QStringLiteral("some value"));
    SetupValueRequest erase(NTF_DELETE_SETUP_VALUE);
    erase.key = write.key;
    EXPECT_TRUE(Send(erase));
    EXPECT_TRUE(erase.result);
    SetupValueRequest again(NTF_READ_SETUP_VALUE);
    again.key = write.key;
    Send(again);
    EXPECT_TRUE(again.value.isEmpty());
}

// A right click leaves its object, selection, column and position in the frame's object context,
// where the topic is called kind. The sender id there comes from Send(), not from the fields
// filled in here.
TEST_F(FrameRequestTest, RightClicksSetTheContextAndUnlistedDropsTakeNothing)
{
    ObjectNotify click(NTF_RCLICK_OBJECT);
    click.topic = 8;
    click.id = codeId;
    click.selection = {1, 2};
    click.extra = 3; // a list's clicked column
    click.x = 40;
    click.y = 50;
    EXPECT_TRUE(Send(click));
    EXPECT_EQ(frame->GetObjectContext().id, codeId);
    EXPECT_EQ(frame->GetObjectContext().kind, 8);
    EXPECT_EQ(frame->GetObjectContext().senderId, IDC_DOCUMENT_TREE_PANE);
    EXPECT_EQ(frame->GetObjectContext().extra, click.extra);
    EXPECT_EQ(frame->GetObjectContext().selection, click.selection);
    EXPECT_EQ(frame->GetObjectContext().point, QPoint(40, 50));

    DropRequest drop;
    drop.mode = 1;
    drop.draggedTopic = 8;
    drop.draggedId = codeId;
    drop.targetTopic = 5;
    drop.targetId = textId;
    // The frame takes the request but refuses the drop: an effect of 0 means that nothing is done.
    EXPECT_TRUE(Send(drop));
    EXPECT_EQ(drop.Effect(), 0);

    const QStringList files{QStringLiteral("/nonexistent/a.rtf")};
    FileDropRequest fileDrop;
    fileDrop.targetTopic = 2;
    fileDrop.files = &files;
    const qsizetype shown = frame->messages.size();
    EXPECT_TRUE(Send(fileDrop));
    // Dropped files are imported: a missing one is reported and makes no text.
    EXPECT_TRUE(fileDrop.answered);
    EXPECT_EQ(frame->messages.size(), shown + 1);
}

TEST_F(FrameRequestTest, UnknownCodesAndRequestsWithoutDocumentAreNotAnswered)
{
    // -200 is no request the frame knows, so Send() itself returns false, unlike for a row that is
    // missing.
    PaneRequest tooltip(-200);
    EXPECT_FALSE(Send(tooltip));

    // A frame without a document answers nothing (its views report that they
    // have no document).
    static int fatal = 0;
    // The handler captures nothing and can still count, because the counter is static. The former
    // handler goes back as soon as the frame is built, so later errors reach it again.
    auto previous = CSplitterWndEx::SetFatalErrorHandler([](QWidget *) { ++fatal; });
    CTestFrame bare(nullptr, &profile, false);
    CSplitterWndEx::SetFatalErrorHandler(previous);
    EXPECT_GT(fatal, 0);
    // Send() would go through the fixture's pane to a frame that has a document, so this request
    // leaves from the bare frame's own pane.
    auto *pane = bare.GetPane(IDC_CODE_TREE_PANE);
    RowCursor row;
    RowRequest read;
    read.topic = TOPIC_CODEWORDS;
    read.key = codeId;
    read.cursor = &row;
    EXPECT_FALSE(pane->SendNotify(read));
    EXPECT_FALSE(read.answered);
    EXPECT_EQ(bare.OnDeleteObjectMessage(TOPIC_CODEWORDS, codeId), 0);
}

TEST_F(FrameRequestTest, CodingPlainTextComesFromItsRichText)
{
    EXPECT_EQ(frame->GetCodingPlainText(codingId), QString()); // no rich text yet
    RowCursor row;
    ASSERT_TRUE(doc->m_store.ReadRow(TOPIC_CODINGS, codingId, row, true));
    // In RTF \'e9 is the character with hex code E9, an e with an acute accent in the Windows
    // Latin code page. The space after \b ends the control word and is no text, so the space
    // before the group is the one that parts the words.
    SetRowBlob(row, CodingField::RTF, QByteArray("{\\rtf1\\ansi Caf\\'e9 {\\b au} lait}"));
    ASSERT_TRUE(row.WriteRow(true, false));
    EXPECT_EQ(frame->GetCodingPlainText(codingId), QStringLiteral("Caf\u00e9 au lait"));
    // A coding that does not exist gives an empty text, the same as one without rich text.
    EXPECT_EQ(frame->GetCodingPlainText(987654), QString());
}
