// The object list's header menu, find, columns, variables, in-place editors
// and exports against a fake owner and a fake host.

#include "ui/object_list_ctrl.h"

#include "data/field_requests.h"
#include "data/object_fields.h"
#include "data/pane_records.h"
#include "data/topic.h"
#include "data/topic_ids.h"
#include "data/topic_store.h"
#include "platform/codepage.h"
#include "platform/markup_document.h"
#include "platform/rich_text_document.h"
#include "shell/profile.h"
#include "ui/flat_icon_button.h"
#include "ui/inplace_edit.h"
#include "ui/list_exports.h"
#include "ui/list_find_dlg.h"
#include "ui/object_list_host.h"
#include "ui/variable_name_dlg.h"
#include "support/test_strings.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QResource>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <optional>

namespace
{

// This number also ends up in the profile section name ObjList30 that the column tests read back,
// so changing it means changing those literals too.
constexpr int TOPIC = 30;
// These are field ids, the form Make takes. SectionOfRecord, Columns and AlignmentOfRecord take a
// record index instead, which is the place in the list given to Make. With number, name and flag
// as columns, F_FLAG is field 3 but record 2.
constexpr int F_NUMBER = 1, F_NAME = 2, F_FLAG = 3, F_COLOR = 4, F_NOTE = 5, F_HIDDEN_TEXT = 6;

const QString ENGLISH_BUNDLE = QStringLiteral(TALVER_BIN_DIR "/tl2007eng.rcc");

// Answers the list's requests from a small store; refuses what it is told to.
class FakeOwner : public QWidget, public CPaneRequestReceiver
{
public:
    // Both topics get the same basic fields, so Add can fill a row in either of them; the memo
    // topic then gets its two extra ones. Color is the one field after ID without
    // FIELD_STATE_EDITABLE, and the editing test relies on that to see an edit turned down.
    FakeOwner()
    {
        for (int topicId : {TOPIC, int(TOPIC_MEMOS)}) {
            CTopic *topic = store.CreateTopic(topicId);
            topic->AddField(FieldDef(0, "ID", "ID", FIELD_TYPE_INT, 9, 0));
            topic->AddField(FieldDef(F_NUMBER, "Number", "Number", FIELD_TYPE_INT,
                                     1 | FIELD_STATE_EDITABLE, 0));
            topic->AddField(FieldDef(F_NAME, "Name", "Name", FIELD_TYPE_TEXT,
                                     1 | FIELD_STATE_EDITABLE, 0));
            topic->AddField(FieldDef(F_FLAG, "Flag", "Flag", FIELD_TYPE_BOOL,
                                     1 | FIELD_STATE_EDITABLE, 0));
            topic->AddField(FieldDef(F_COLOR, "Color", "Color", FIELD_TYPE_INT,
                                     1 | FIELD_STATE_FIRST, 0));
            topic->AddField(FieldDef(F_NOTE, "Note", "Note", FIELD_TYPE_TEXT,
                                     1 | FIELD_STATE_EDITABLE, 0));
            // The 0x200 state is what the export tests look for: the text file leaves this column
            // out, while the clipboard text and the HTML table keep it.
            topic->AddField(
                FieldDef(F_HIDDEN_TEXT, "Extra", "Extra", FIELD_TYPE_TEXT, 1 | 0x200, 0));
            if (topicId == TOPIC_MEMOS) {
                topic->AddField(FieldDef(MEMO_FIELD_RTF, "Rtf", "Rtf", FIELD_TYPE_BLOB, 1, 0));
                topic->AddField(
                    FieldDef(MEMO_FIELD_PREVIEW, "Preview", "Preview", FIELD_TYPE_TEXT, 1, 0));
            }
        }
        resize(600, 400);
    }

    // Returns the key of the new row, which the tests hand to the list and use to look the row up
    // again. The checks are EXPECT and not ASSERT because ASSERT can only be used in a function
    // returning void. Color is left unset, and the hidden text is the same x in each row.
    int Add(int number, const QString &name, int flag = 0, const QString &note = QString(),
            int topic = TOPIC)
    {
        RowCursor row;
        EXPECT_TRUE(store.NewRow(topic, row, 0));
        const int key = row.GetKey();
        row.SetInt(F_NUMBER, number);
        row.SetText(F_NAME, name);
        row.SetInt(F_FLAG, flag);
        row.SetText(F_NOTE, note);
        row.SetText(F_HIDDEN_TEXT, QStringLiteral("x"));
        EXPECT_TRUE(row.WriteRow(false, false));
        return key;
    }

    // Tries the request against one type after another. The return value only says that the
    // request was recognised; a refusal or a failed lookup is reported in the request's own
    // fields, so a caller must look at result, found, answered or done. False is returned only for
    // a type that is not in the chain.
    bool OnPaneRequest(PaneRequest &request) override
    {
        if (auto *r = dynamic_cast<RowRequest *>(&request)) {
            // A request without a cursor counts as unanswered, since there is nowhere to put the
            // row.
            r->answered = r->cursor && store.ReadRow(r->topic, r->key, *r->cursor, false);
            FieldCell cell;
            // The RTF bytes live in the rtf map and not in the store, so they are attached to the
            // cell after the row has been read, and only if the request asks for blobs. A row with
            // no entry in the map keeps whatever the store gave it.
            if (r->answered && r->loadBlobs && rtf.contains(r->key) &&
                r->cursor->GetField(MEMO_FIELD_RTF, cell))
                cell.SetBlob(new QByteArray(rtf.value(r->key)));
            return true;
        }
        if (auto *r = dynamic_cast<FieldDefRequest *>(&request)) {
            r->found = store.GetFieldDef(r->topic, r->fieldId, r->definition);
            return true;
        }
        if (auto *r = dynamic_cast<RowCompareRequest *>(&request)) {
            RowCursor a, b;
            FieldCell ca, cb;
            r->done = true;
            // The result starts as equal, so a row or field that cannot be read compares as 0 and
            // leaves the order to the sort. Otherwise the sign is that of the first row against
            // the second.
            r->result = 0;
            if (store.ReadRow(r->topic, r->firstId, a, false) &&
                store.ReadRow(r->topic, r->secondId, b, false) && a.GetField(r->fieldId, ca) &&
                b.GetField(r->fieldId, cb))
                r->result = ca.Compare(cb);
            return true;
        }
        if (auto *r = dynamic_cast<FieldTextRequest *>(&request)) {
            // Recorded before the refusal check, so writes counts attempts and not successes. The
            // refused-write test depends on it: one entry here while the store still holds row0.
            writes.append({r->id, r->fieldId, r->value});
            r->answered = true;
            RowCursor row;
            // The request is marked as answered, but result stays as the sender set it, and the
            // store is not touched.
            if (refuseWrites)
                return true;
            // Reading, setting the text and writing back are chained, so the first step that fails
            // gives false and the later ones are not run.
            r->result = store.ReadRow(r->topic, r->id, row, false) &&
                        row.SetFieldText(r->fieldId, r->value) && row.WriteRow(false, false);
            return true;
        }
        if (auto *r = dynamic_cast<FieldValuesRequest *>(&request)) {
            r->result = store.GetDistinctValues(r->topic, r->fieldId, r->values);
            return true;
        }
        if (auto *r = dynamic_cast<FieldListRequest *>(&request)) {
            r->result = r->names && store.GetFieldNames(r->topic, *r->names);
            return true;
        }
        if (auto *r = dynamic_cast<FieldAddRequest *>(&request)) {
            if (refuseFields)
                return true;
            r->result = store.AddField(r->topic, r->definition);
            // The definition is read back by the id it holds after the add, so the sender gets the
            // field as the store keeps it and not as it was asked for.
            if (r->result)
                store.GetFieldDef(r->topic, r->definition.m_id, r->definition);
            return true;
        }
        if (auto *r = dynamic_cast<FieldDeleteRequest *>(&request)) {
            r->result = !refuseFields && store.DeleteField(r->topic, r->fieldId);
            return true;
        }
        if (auto *r = dynamic_cast<FieldRenameRequest *>(&request)) {
            // Counted before the refusal check. A count of 0 therefore proves that no request was
            // sent, which is how the blank-name case is tested.
            ++renames;
            r->result = !refuseFields && store.RenameField(r->topic, r->fieldId, r->name);
            return true;
        }
        if (auto *r = dynamic_cast<FieldTypeRequest *>(&request)) {
            // Success here depends only on the refusal switch; nothing is read back from the topic
            // after the type is set.
            r->result = !refuseFields;
            if (r->result)
                store.GetTopic(r->topic)->SetFieldType(r->fieldId, r->type);
            return true;
        }
        if (auto *r = dynamic_cast<SetupValueRequest *>(&request)) {
            if (r->code == NTF_READ_SETUP_VALUE) {
                // A key that was not written gives result false and an empty value, so the sender
                // can tell it from a stored empty text.
                r->result = setup.contains(r->key);
                r->value = setup.value(r->key);
            } else if (r->code == NTF_WRITE_SETUP_VALUE) {
                setup.insert(r->key, r->value);
                r->result = true;
            } else {
                // Each code other than read and write lands here and removes the key; removing one
                // that is not there still counts as success.
                setup.remove(r->key);
                r->result = true;
            }
            return true;
        }
        if (dynamic_cast<ObjectNotify *>(&request)) {
            ++notifies;
            return true;
        }
        return false;
    }

    // One FieldTextRequest as it arrived: the row key, the field id and the text, before the store
    // had a chance to refuse or convert it.
    struct Write {
        int id, field;
        QString value;
    };
    CTopicStore store;
    QList<Write> writes;
    // RTF source by row key. Tests fill it after Add, since the key is known only then.
    QHash<int, QByteArray> rtf;
    QHash<QString, QString> setup;
    bool refuseWrites = false;
    // Covers adding, deleting, renaming and retyping fields. Cell writes have their own switch
    // above, so a test can refuse one kind and let the other through.
    bool refuseFields = false;
    int renames = 0;
    int notifies = 0;
};

// Answers the dialogs without windows.
class FakeHost : public CObjectListHost
{
public:
    // The caption and the text offered are recorded before the answer is looked at, so they are
    // there even when the test has the user cancel. The offered text must be copied first, because
    // the answer then overwrites the same string.
    bool AskText(QWidget *, const QString &caption, QString &text, QPoint) override
    {
        captions.append(caption);
        offered = text;
        if (!answer)
            return false;
        text = *answer;
        return true;
    }
    bool ChooseColumns(QWidget *, QList<ColumnChoice> &items, bool) override
    {
        ++chooserRuns;
        // Copied before the ticks are applied, so chooserItems shows what the list offered and not
        // what the user made of it. Items without an entry in ticks keep the state they came with.
        chooserItems = items;
        for (ColumnChoice &item : items) {
            if (ticks.contains(item.name))
                item.ticked = ticks.value(item.name);
        }
        return true;
    }
    // Stands in for the user by setting the dialog's members directly. The name box and its length
    // limit are bypassed, so an overlong name reaches the list's own code uncut.
    bool RunVariableDialog(CVariableNameDlg &dialog) override
    {
        dialogNames = dialog.m_namesInUse;
        if (!variableName)
            return false;
        dialog.m_name = *variableName;
        dialog.m_type = variableType;
        return true;
    }
    bool ConfirmDelete(QWidget *, QPoint) override { return true; }
    void ShowMessage(QWidget *, const QString &text) override { messages.append(text); }
    // Without a sink the exports in these tests have no progress object to report to, so they must
    // cope with a null pointer.
    CProgressTextSink *BeginWait(int) override { return nullptr; }
    bool OpenFile(const QString &path) override
    {
        opened.append(path);
        // False plays a system with no program for HTML files; the path is recorded in either
        // case.
        return browser;
    }

    // Unset means that the user cancels; an empty string would be an answer.
    std::optional<QString> answer;
    QStringList captions;
    QString offered;
    int chooserRuns = 0;
    QList<ColumnChoice> chooserItems;
    QHash<QString, bool> ticks;
    std::optional<QString> variableName;
    int variableType = FIELD_TYPE_TEXT;
    QStringList dialogNames;
    QStringList messages;
    QStringList opened;
    bool browser = true; // a program is set up to show HTML files
};

// A file that cannot be opened reads as empty, so a test should first check that the export
// succeeded.
QByteArray ReadAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Builds the bytes unit by unit, low byte first, so the expected data does not depend on the
// machine's byte order. The Cyrillic letter U+0436 becomes 36 04. A character outside the basic
// plane is two QChars in the string and so gives four bytes.
QByteArray Utf16Le(const QString &text)
{
    QByteArray bytes;
    for (QChar c : text) {
        bytes.append(char(c.unicode() & 0xFF));
        bytes.append(char(c.unicode() >> 8));
    }
    return bytes;
}

// Sets up a fresh owner, profile, folder and host for each test. A test adds rows through the
// owner, builds the list with Make, calls list commands directly and then checks the list, the
// owner's store or what the host recorded. The editing and export fixtures derive from this one.
class ListCommandsTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // Static set-up is inherited, so the bundle is registered for each suite built on this
        // fixture and must be taken out again with the same file and root in TearDownTestSuite.
        ASSERT_TRUE(QResource::registerResource(ENGLISH_BUNDLE, QStringLiteral("/lang")));
    }
    static void TearDownTestSuite()
    {
        QResource::unregisterResource(ENGLISH_BUNDLE, QStringLiteral("/lang"));
    }

    void SetUp() override
    {
        owner = std::make_unique<FakeOwner>();
        // The folder belongs to the fixture object, which is new for each test, so column states
        // saved by one test are not loaded by another.
        profile = std::make_unique<CProfile>(dir.filePath(QStringLiteral("t.ini")));
        SetObjectListHost(&host);
        // The history is global and outlives the fixture; without this the popup test, which
        // expects exactly one entry, would also see texts from earlier tests.
        g_listFindHistory.Clear();
        UseUiStrings({{660, QStringLiteral("Find in column")},
                      {1044, QStringLiteral("Memo text")},
                      {3130, QStringLiteral("%d of %d")},
                      {142405, QStringLiteral("Written to %1; no browser")}});
    }
    void TearDown() override
    {
        // The list goes first, while the owner it was created on, its profile and the host still
        // exist. The two globals are then reset, because the host is a member of this fixture and
        // is about to be destroyed.
        delete list;
        list = nullptr;
        SetObjectListHost(nullptr);
        SetUiStringProvider(nullptr);
    }

    // Replaces the current list, so a pointer kept from an earlier call is no longer valid. The
    // steps are in a fixed order: the profile and the content are set before the column state is
    // loaded, and the columns are built from that state. The widgets are shown because several
    // tests need real geometry and focus.
    CObjectListCtrl *Make(const QList<int> &columns, const QList<std::uint32_t> &keys,
                          bool editable = false, bool combos = false, int topic = TOPIC)
    {
        delete list;
        list = new CObjectListCtrl(owner.get());
        list->setGeometry(0, 0, 600, 400);
        list->SetProfile(profile.get());
        list->SetContent(topic, 0, 0, columns, keys);
        list->LoadColumnState(true);
        list->InitColumns(false, editable, combos, 0, 0xE1FFE1, true);
        owner->show();
        list->show();
        // Tests start with the filler worker stopped, so it does not run in the middle of their
        // checks. OnChooseColumns starts it again, which is why tests stop it once more after that
        // call.
        list->StopFiller();
        return list;
    }

    // Adds n new rows numbered from 0, named row0, row1 and so on, and returns their keys in that
    // order. Rows from an earlier call stay in the store, where they still count as field values,
    // but are not in the returned list.
    QList<std::uint32_t> Keys(int n, bool withNotes = false)
    {
        QList<std::uint32_t> keys;
        for (int i = 0; i < n; ++i)
            keys.append(std::uint32_t(owner->Add(
                i, QStringLiteral("row%1").arg(i), 0,
                withNotes ? QStringLiteral("note%1").arg(i) : QString())));
        return keys;
    }

    // Goes from screen position to section to record to title, so moved columns come out in the
    // order the user sees. QHeaderView counts hidden sections as well, so a hidden column can be
    // missing here only because the list has no section for it.
    QStringList ColumnTitles() const
    {
        QStringList titles;
        const QHeaderView *header = list->horizontalHeader();
        for (int visual = 0; visual < header->count(); ++visual) {
            const int record = list->RecordOfSection(header->logicalIndex(visual));
            titles.append(list->Columns()[record].title);
        }
        return titles;
    }

    void SelectRows(const QList<int> &rows)
    {
        list->clearSelection();
        // Select without Clear adds to what is there, so the rows pile up; the Rows flag widens
        // the one index to its whole row.
        for (int row : rows)
            list->selectionModel()->select(list->Model()->index(row, 0),
                                           QItemSelectionModel::Select |
                                               QItemSelectionModel::Rows);
    }

    // Declared first and therefore destroyed last, so the folder still exists when the profile
    // that points into it goes away.
    QTemporaryDir dir;
    std::unique_ptr<CProfile> profile;
    std::unique_ptr<FakeOwner> owner;
    FakeHost host;
    // Made only by Make and deleted in TearDown or by the next Make.
    CObjectListCtrl *list = nullptr;
};

// ---------------------------------------------------------------- header menu

TEST_F(ListCommandsTest, HeaderMenuOffersWhatTheColumnAllows)
{
    // The menu is checked through its command numbers, with a 0 between groups. 22001, 22002 and
    // 22003 are the three the first column lacks, 22007 is the option and 22008 the chooser.
    Make({F_NUMBER, F_NAME, F_FLAG}, Keys(3), true, true);
    // Starts at a value that is neither a command nor 0, so the later check for 0 shows that the
    // call really wrote no tick.
    int ticked = -1;
    // Right of the last column: only the chooser.
    EXPECT_EQ(list->HeaderMenuCommands(-1, &ticked), QList<int>({22008}));
    // The first column: neither find, find in column nor hide.
    EXPECT_EQ(list->HeaderMenuCommands(0, &ticked), QList<int>({22007, 0, 22008}));
    EXPECT_EQ(ticked, 22007); // its option is on by default
    // An editable text column with combos allowed: the option, ticked as set.
    const int nameSection = list->SectionOfRecord(1);
    EXPECT_EQ(list->HeaderMenuCommands(nameSection, &ticked),
              QList<int>({22001, 22002, 0, 22003, 0, 22007, 0, 22008}));
    // The toggle acts on the remembered menu column and takes no argument, so the column must be
    // set first.
    list->SetMenuColumn(nameSection);
    list->OnToggleColumnOption();
    list->HeaderMenuCommands(nameSection, &ticked);
    EXPECT_EQ(ticked, 0);
    // A boolean column never offers the option.
    EXPECT_EQ(list->HeaderMenuCommands(list->SectionOfRecord(2)),
              QList<int>({22001, 22002, 0, 22003, 0, 22008}));
    // Without editable cells the option is gone everywhere.
    Make({F_NUMBER, F_NAME}, Keys(2), false, true);
    EXPECT_EQ(list->HeaderMenuCommands(1), QList<int>({22001, 22002, 0, 22003, 0, 22008}));
    // Asking for the commands of a column does not make it the menu column; a new list has none.
    EXPECT_EQ(list->MenuColumn(), -1);
}

TEST_F(ListCommandsTest, FindInColumnSelectsMatchesAndMovesThemToTheTop)
{
    const QList<std::uint32_t> keys = {
        std::uint32_t(owner->Add(1, "apple")), std::uint32_t(owner->Add(2, "Banana")),
        std::uint32_t(owner->Add(3, "cherry")), std::uint32_t(owner->Add(4, "banjo"))};
    Make({F_NUMBER, F_NAME}, keys);
    // Sorting first gives the two searches something to differ in: a search without a match must
    // leave the sort alone, while one with matches must drop it.
    list->SortByColumn(0);
    const QList<std::uint32_t> before = list->Model()->Keys();

    // No match: nothing changes.
    host.answer = QStringLiteral("zzz");
    list->SetMenuColumn(1);
    list->OnFindInColumn();
    EXPECT_EQ(list->SortColumn(), 0);
    EXPECT_EQ(list->Model()->Keys(), before);
    EXPECT_FALSE(list->selectionModel()->hasSelection());
    // The menu column is used up even when nothing was found, so each search below sets it again.
    EXPECT_EQ(list->MenuColumn(), -1);
    EXPECT_EQ(host.captions.value(0), QStringLiteral("Find in column [Name]"));

    host.answer = QStringLiteral("BAN");
    list->SetMenuColumn(1);
    list->OnFindInColumn();
    EXPECT_EQ(host.offered, QStringLiteral("zzz")); // the last text is offered again
    EXPECT_EQ(list->SortColumn(), -1);
    // BAN matches Banana and banjo without regard to case. They move up in their old order,
    // followed by apple and cherry in theirs. The list is then no longer in number order, hence
    // the sort column of -1.
    EXPECT_EQ(list->Model()->Keys(), QList<std::uint32_t>({keys[1], keys[3], keys[0], keys[2]}));
    QList<std::uint32_t> selected;
    list->GetSelectedKeys(selected);
    EXPECT_EQ(selected, QList<std::uint32_t>({keys[1], keys[3]}));

    // The first column cannot be searched this way.
    host.captions.clear();
    list->SetMenuColumn(0);
    list->OnFindInColumn();
    // No caption was recorded, so the user was not even asked.
    EXPECT_TRUE(host.captions.isEmpty());
}

// In a list wider than its window the search leaves the found cell in view,
// whichever side of the view the searched column lies.
TEST_F(ListCommandsTest, FindInColumnShowsTheFoundCell)
{
    Make({F_NUMBER, F_NAME, F_FLAG, F_NOTE}, Keys(40, true));
    // Four columns of 180 make 720 pixels in a window of 260, and 40 rows do not fit its height,
    // so the found cell has to be scrolled to in both directions.
    list->resize(260, 200);
    for (int section = 0; section < list->Model()->columnCount(); ++section)
        list->setColumnWidth(section, 180);
    QApplication::processEvents();
    const int note = list->SectionOfRecord(3);
    const int name = list->SectionOfRecord(1);
    // The order matters. Searching the note column first scrolls the view to the right, so the
    // name column then lies to the left of it.
    for (int section : {note, name}) {
        // The match moves to row 0, so starting from the bottom makes the search scroll up as
        // well.
        list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
        host.answer = section == note ? QStringLiteral("note37") : QStringLiteral("row5");
        list->SetMenuColumn(section);
        list->OnFindInColumn();
        QApplication::processEvents();
        const QModelIndex found = list->Model()->index(0, section);
        EXPECT_TRUE(list->selectionModel()->isSelected(found)) << section;
        EXPECT_TRUE(list->viewport()->rect().intersects(list->visualRect(found))) << section;
        EXPECT_EQ(list->currentIndex(), found);
    }
}

TEST_F(ListCommandsTest, FindTextFollowsTheListRule)
{
    struct Case {
        const char *cell;
        const char *text;
        bool match;
    };
    // Without a star, cell and text are compared from the start over the length of the shorter
    // one, ignoring case, so the cell a matches the text abc. With a leading star the rest may
    // stand anywhere in the cell. An empty cell or an empty text gives no match.
    const Case cases[] = {
        {"Abcdef", "ab", true},  {"Abcdef", "abd", false}, {"a", "abc", true},
        {"xyBz", "*b", true},    {"xyz", "*b", false},     {"", "a", false},
        {"abc", "", false},      {"ÄRGER", "ärg", true},   {"a*b", "*", true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(CListFindMatcher(QString::fromUtf8(c.text)).Matches(QString::fromUtf8(c.cell)),
                  c.match)
            << c.cell << " / " << c.text;

    const QList<std::uint32_t> keys = {std::uint32_t(owner->Add(1, "apple")),
                                       std::uint32_t(owner->Add(2, "")),
                                       std::uint32_t(owner->Add(3, "Apricot"))};
    Make({F_NUMBER, F_NAME}, keys);
    // The start row is included, so from 0 the answer is 0. From 1 the empty cell is passed over
    // and row 2 is found. A negative start counts as the top, and a start behind the last row
    // gives -1.
    EXPECT_EQ(list->FindText(0, 1, QStringLiteral("ap")), 0);
    EXPECT_EQ(list->FindText(1, 1, QStringLiteral("ap")), 2);
    EXPECT_EQ(list->FindText(-5, 1, QStringLiteral("*RIC")), 2);
    EXPECT_EQ(list->FindText(3, 1, QStringLiteral("ap")), -1);
}

TEST_F(ListCommandsTest, FindHistoryKeepsTwentyDistinctTexts)
{
    CListFindHistory history;
    // One more than the limit: t21 comes first and t1, the oldest, drops out. Adding t5 again then
    // moves it to the front without a second entry, and an empty text is ignored.
    for (int i = 1; i <= 21; ++i)
        history.Add(QStringLiteral("t%1").arg(i));
    ASSERT_EQ(history.Entries().size(), 20);
    EXPECT_EQ(history.Entries().first(), QStringLiteral("t21"));
    EXPECT_FALSE(history.Entries().contains(QStringLiteral("t1")));
    history.Add(QStringLiteral("t5"));
    EXPECT_EQ(history.Entries().first(), QStringLiteral("t5"));
    EXPECT_EQ(history.Entries().count(QStringLiteral("t5")), 1);
    EXPECT_EQ(history.Entries().size(), 20);
    history.Add(QString());
    EXPECT_EQ(history.Entries().first(), QStringLiteral("t5"));
}

TEST_F(ListCommandsTest, FindPopupIsAtLeast200WideAndStaysOnScreen)
{
    const QRect screen(0, 0, 1000, 800);
    // The height is taken off the second argument, so 50 and 20 put the top at 30. A width of 80
    // is raised to 200, while 300 is kept.
    EXPECT_EQ(ListFindPopupRect(100, 50, 80, 20, screen), QRect(100, 30, 200, 20));
    EXPECT_EQ(ListFindPopupRect(100, 50, 300, 20, screen), QRect(100, 30, 300, 20));
    // From 750 only 250 of the 300 fit, which is still enough, so the left edge stays and the
    // width shrinks. From 900 only 100 would be left, so the width stays at 200 and the popup
    // moves left to 800.
    EXPECT_EQ(ListFindPopupRect(750, 50, 300, 20, screen), QRect(750, 30, 250, 20));
    EXPECT_EQ(ListFindPopupRect(900, 50, 80, 20, screen), QRect(800, 30, 200, 20));
}

TEST_F(ListCommandsTest, FindPopupSelectsAsTheUserTypesAndRecordsTheText)
{
    const QList<std::uint32_t> keys = {
        std::uint32_t(owner->Add(1, "cab")), std::uint32_t(owner->Add(2, "abc")),
        std::uint32_t(owner->Add(3, "abd")), std::uint32_t(owner->Add(4, "xyz"))};
    Make({F_NUMBER, F_NAME}, keys);
    list->OnListFind(1);
    CListFindDlg *popup = list->FindPopup();
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(list->SortColumn(), 1); // sorted ascending by the column
    EXPECT_TRUE(list->SortAscending());
    EXPECT_GE(popup->width(), CListFindDlg::MIN_WIDTH);

    // Sorted by name the rows are abc, abd, cab, xyz. Searching ab gives abc, then abd, and then
    // stops, because cab does not begin with it.
    popup->SearchFromTop(QStringLiteral("ab"));
    EXPECT_EQ(list->GetFirstSelectedKey(), keys[1]);
    // SearchNext takes no text of its own and reads the combo, while SearchFromTop is given its
    // text.
    popup->Combo()->setEditText(QStringLiteral("ab"));
    popup->SearchNext();
    EXPECT_EQ(list->GetFirstSelectedKey(), keys[2]);
    popup->SearchNext(); // no wrap: the last match stays
    EXPECT_EQ(list->GetFirstSelectedKey(), keys[2]);
    popup->SearchFromTop(QStringLiteral("*y"));
    EXPECT_EQ(list->GetFirstSelectedKey(), keys[3]);
    // A search from the top without a match clears the selection, unlike SearchNext, which leaves
    // the last match selected.
    popup->SearchFromTop(QStringLiteral("q"));
    EXPECT_FALSE(list->selectionModel()->hasSelection());

    popup->Combo()->setEditText(QStringLiteral("ab"));
    // Closing records the text in the box. The texts passed to SearchFromTop above are not in the
    // history, so only ab is expected.
    popup->CloseFind();
    QCoreApplication::processEvents();
    EXPECT_EQ(g_listFindHistory.Entries(), QStringList({QStringLiteral("ab")}));
    // The popup deletes itself later. Plain processEvents does not reliably deliver deferred
    // deletions outside a running event loop, so they are sent explicitly before the pointer is
    // checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(list->FindPopup(), nullptr);
}

// ---------------------------------------------------------------- columns

TEST_F(ListCommandsTest, HidingTheSortColumnUnsortsAndTheChooserBringsItBack)
{
    Make({F_NUMBER, F_NAME, F_FLAG}, Keys(3));
    list->SortByColumn(1);
    list->SetMenuColumn(list->SectionOfRecord(1));
    list->OnHideColumn();
    EXPECT_EQ(list->SortColumn(), -1);
    EXPECT_EQ(ColumnTitles(), QStringList({"Number", "Flag"}));
    // The record stays in Columns with visible switched off, so the record indexes of the other
    // columns do not shift when one is hidden.
    EXPECT_FALSE(list->Columns()[1].visible);

    // The first column can never be hidden.
    list->SetMenuColumn(list->SectionOfRecord(0));
    list->OnHideColumn();
    EXPECT_EQ(ColumnTitles(), QStringList({"Number", "Flag"}));

    // Name is ticked and Flag unticked in one run, so the chooser has to show one column and hide
    // another together.
    host.ticks.insert(QStringLiteral("Name"), true);
    host.ticks.insert(QStringLiteral("Flag"), false);
    list->OnChooseColumns();
    ASSERT_EQ(host.chooserItems.size(), 2); // sorted by name, the first column left out
    EXPECT_EQ(host.chooserItems[0].name, QStringLiteral("Flag"));
    EXPECT_TRUE(host.chooserItems[0].standard);
    EXPECT_EQ(ColumnTitles(), QStringList({"Number", "Name"}));
    EXPECT_TRUE(list->IsFillerRunning()); // the last item restarts the worker
    list->StopFiller();
    EXPECT_EQ(list->PlaceholderText(list->SectionOfRecord(1)), QStringLiteral("Name........"));

    // The state is saved as left.
    list->SaveColumnState();
    // Entries are named by field id, so Field3 is the flag column; a leading 0 marks it as hidden.
    EXPECT_TRUE(profile->GetString(QStringLiteral("ObjList30"), QStringLiteral("Field3"))
                    .startsWith(QStringLiteral("0,")));
}

TEST_F(ListCommandsTest, ChooserDoesNothingWithoutRows)
{
    Make({F_NUMBER, F_NAME}, {});
    list->OnChooseColumns();
    EXPECT_EQ(host.chooserRuns, 0);
}

TEST_F(ListCommandsTest, AutoScrollDistanceIsThreeTimesTheDistanceOutside)
{
    const QRect rect(100, 100, 200, 100); // right edge 299
    // The point at 90 is 10 left of the edge at 100, which gives -30, and 309 is 10 right of 299,
    // which gives 30. Only the horizontal distance counts: a point above the rectangle gives 0.
    EXPECT_EQ(CObjectListCtrl::AutoScrollDistance(rect, QPoint(90, 150)), -30);
    EXPECT_EQ(CObjectListCtrl::AutoScrollDistance(rect, QPoint(309, 150)), 30);
    EXPECT_EQ(CObjectListCtrl::AutoScrollDistance(rect, QPoint(150, 20)), 0);
    EXPECT_EQ(CObjectListCtrl::AutoScrollDistance(rect, QPoint(150, 150)), 0);
}

// ---------------------------------------------------------------- variables

TEST_F(ListCommandsTest, VariableColumnsFollowTheOwnersAnswers)
{
    Make({F_NUMBER, F_NAME, F_FLAG}, Keys(2));
    // Refused: nothing changes.
    owner->refuseFields = true;
    // A refused field gives id 0 and leaves no half-made column behind.
    EXPECT_EQ(list->AddVariableColumn(QStringLiteral("Age"), FIELD_TYPE_INT), 0);
    EXPECT_EQ(list->Columns().size(), 3);
    owner->refuseFields = false;

    // The new column goes right after the column of the last header menu.
    list->SetMenuColumn(list->SectionOfRecord(0));
    // On screen the new column comes second, but its record is appended, so it is record 3 in the
    // checks that follow. Town becomes record 4 in the same way.
    const int age = list->AddVariableColumn(QStringLiteral("Age"), FIELD_TYPE_INT);
    ASSERT_GT(age, 0);
    EXPECT_EQ(ColumnTitles(), QStringList({"Number", "Age", "Name", "Flag"}));
    EXPECT_EQ(list->horizontalHeader()->sectionSize(list->SectionOfRecord(3)), 100);
    EXPECT_FALSE(list->IsStandardColumn(age));
    EXPECT_TRUE(list->IsStandardColumn(F_NAME));
    // Without a menu column: at the end.
    list->SetMenuColumn(-1);
    const int town = list->AddVariableColumn(QStringLiteral("Town"), FIELD_TYPE_TEXT);
    EXPECT_EQ(ColumnTitles().last(), QStringLiteral("Town"));

    // Blank renames do nothing; a refused one neither.
    EXPECT_FALSE(list->RenameVariableColumn(age, QStringLiteral("   ")));
    EXPECT_EQ(owner->renames, 0);
    EXPECT_TRUE(list->RenameVariableColumn(age, QStringLiteral("  Years ")));
    EXPECT_EQ(list->Columns()[3].title, QStringLiteral("Years"));

    // Retyping to boolean centres the column; standard columns keep their type.
    EXPECT_TRUE(list->SetColumnType(age, FIELD_TYPE_BOOL));
    EXPECT_EQ(list->AlignmentOfRecord(3), 1);
    EXPECT_FALSE(list->SetColumnType(F_NAME, FIELD_TYPE_INT));
    int type = 0;
    EXPECT_EQ(list->GetColumnFlags(age, &type) & FIELD_STATE_USER, FIELD_STATE_USER);
    EXPECT_EQ(type, FIELD_TYPE_BOOL);
    // For an unknown field the type is set to 0 as well; it held the boolean type from the call
    // before, so the check shows it was overwritten.
    EXPECT_EQ(list->GetColumnFlags(999, &type), 0);
    EXPECT_EQ(type, 0);

    // A deleted variable goes and never comes back; its saved entry is cleared.
    list->SaveColumnState();
    const QString entry = QStringLiteral("Field%1").arg(town);
    EXPECT_FALSE(profile->GetString(QStringLiteral("ObjList30"), entry).isEmpty());
    // Sorting by the column about to be deleted shows that deletion drops the sort, as hiding
    // does. The standard name column is refused and keeps its place.
    list->SortByColumn(4);
    EXPECT_FALSE(list->DeleteVariableColumn(F_NAME));
    EXPECT_TRUE(list->DeleteVariableColumn(town));
    EXPECT_EQ(list->SortColumn(), -1);
    EXPECT_FALSE(ColumnTitles().contains(QStringLiteral("Town")));
    // Tries each way a column could be brought back: by record, by field id and through the
    // chooser. The chooser must not even offer it.
    list->ShowColumn(4, true, false);
    list->ShowColumnById(town, true);
    host.ticks.insert(QStringLiteral("Town"), true);
    list->OnChooseColumns();
    list->StopFiller();
    EXPECT_FALSE(ColumnTitles().contains(QStringLiteral("Town")));
    for (const ColumnChoice &item : host.chooserItems)
        EXPECT_NE(item.name, QStringLiteral("Town"));
    list->SaveColumnState();
    EXPECT_TRUE(profile->GetString(QStringLiteral("ObjList30"), entry).isEmpty());
}

TEST_F(ListCommandsTest, NewVariableAsksForANameAndType)
{
    Make({F_NUMBER, F_NAME}, Keys(1));
    // The fake has no name to give yet, which counts as a cancelled dialog, and no field is made.
    // The names in use were passed to the dialog all the same.
    EXPECT_EQ(list->NewVariable(nullptr), 0); // cancelled
    EXPECT_TRUE(host.dialogNames.contains(QStringLiteral("Name")));
    host.variableName = QString(5000, QLatin1Char('v'));
    host.variableType = FIELD_TYPE_DOUBLE;
    const int id = list->NewVariable(nullptr);
    ASSERT_GT(id, 0);
    FieldDef def;
    ASSERT_TRUE(owner->store.GetFieldDef(TOPIC, id, def));
    // The fake put all 5000 characters straight into the dialog's member, so the cut to 63 did not
    // come from the name box.
    EXPECT_EQ(def.m_name.size(), 63);
    EXPECT_EQ(def.m_type, FIELD_TYPE_DOUBLE);
    EXPECT_EQ(def.m_state & 0xC2, 0xC2);
}

TEST(VariableNameDlg, ChecksNamesDefaultsAndPlacement)
{
    // Names are compared trimmed and without regard to case, but as a whole, so ages does not
    // clash with Age.
    EXPECT_TRUE(IsVariableNameInUse(QStringLiteral("  age "), {QStringLiteral("AGE")}));
    EXPECT_FALSE(IsVariableNameInUse(QStringLiteral("ages"), {QStringLiteral("Age")}));

    CVariableNameDlg dialog;
    // The members are filled in before the dialog is shown, so that OK is judged against them from
    // the start.
    dialog.m_namesInUse = {QStringLiteral("Age")};
    dialog.m_name = QStringLiteral("Age");
    dialog.show();
    EXPECT_FALSE(dialog.OkButton()->isEnabled()); // the rename of the same name
    EXPECT_EQ(dialog.m_type, FIELD_TYPE_TEXT);    // text comes first
    dialog.NameEdit()->setText(QStringLiteral(" age  "));
    EXPECT_FALSE(dialog.OkButton()->isEnabled());
    dialog.NameEdit()->setText(QStringLiteral("   "));
    EXPECT_FALSE(dialog.OkButton()->isEnabled());
    dialog.NameEdit()->setText(QString(5000, QLatin1Char('n')));
    EXPECT_EQ(dialog.NameEdit()->text().size(), 63);
    EXPECT_TRUE(dialog.OkButton()->isEnabled());
    // Choosing a type sets m_type at once, without waiting for OK.
    dialog.TypeCombo()->setCurrentIndex(1);
    EXPECT_EQ(dialog.m_type, dialog.TypeCombo()->itemData(1).toInt());
    // Enter in the type box presses OK, as it does in the name box.
    QTest::keyClick(dialog.TypeCombo(), Qt::Key_Return);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.m_name.size(), 63);

    CVariableNameDlg rename;
    // In rename mode the type cannot be changed, so it is shown as text instead of in the combo.
    rename.m_newMode = false;
    rename.m_type = FIELD_TYPE_DATE;
    rename.show();
    EXPECT_FALSE(rename.TypeCombo()->isVisible());
    EXPECT_EQ(rename.TypeName()->text(), GetFieldTypeName(FIELD_TYPE_DATE));

    const QRect screen(0, 0, 1000, 700);
    // A dialog 300 wide at 900 would end at 1200, so it moves to 1000 - 300 = 700. One 80 high at
    // 680 would end at 760 and moves up to 700 - 80 = 620. One that fits stays put.
    EXPECT_EQ(ClampDialogPosition(QPoint(900, 100), QSize(300, 80), screen), QPoint(700, 100));
    EXPECT_EQ(ClampDialogPosition(QPoint(10, 680), QSize(300, 80), screen), QPoint(10, 620));
    EXPECT_EQ(ClampDialogPosition(QPoint(10, 10), QSize(300, 80), screen), QPoint(10, 10));
}

// ---------------------------------------------------------------- editing

class ListEditTest : public ListCommandsTest
{
protected:
    // Notes are filled in because the tests for moving to the next field expect to land on note0.
    // Records 0 to 3 are number, name, flag and note.
    void MakeEditable(bool combos = false)
    {
        keys = Keys(3, true);
        Make({F_NUMBER, F_NAME, F_FLAG, F_NOTE}, keys, true, combos);
        if (combos) { // the name column edits with a combo, the note column with text
            // The option is on by default, so toggling it once turns it off for the note column
            // and leaves one column of each kind.
            list->SetMenuColumn(list->SectionOfRecord(3));
            list->OnToggleColumnOption();
        }
    }
    // Null both when nothing is being edited and when the editor is a combo box, so the tests
    // check it before use.
    QLineEdit *TextEditor() const { return qobject_cast<QLineEdit *>(list->Editor()); }
    // Reads the store directly and not through the list, so it shows what was really written and
    // not what the list displays.
    QString Stored(int row, int field)
    {
        RowCursor cursor;
        owner->store.ReadRow(TOPIC, int(keys[row]), cursor, false);
        FieldCell cell;
        cursor.GetField(field, cell);
        return cell.GetValueText();
    }
    QList<std::uint32_t> keys;
};

TEST_F(ListEditTest, ReturnWritesAndMovesDownUntilTheLastRow)
{
    MakeEditable();
    ASSERT_TRUE(list->EditCell(1, 1));
    ASSERT_NE(TextEditor(), nullptr);
    EXPECT_EQ(TextEditor()->text(), QStringLiteral("row1"));
    // The whole text is selected when the editor opens, so typing replaces it.
    EXPECT_EQ(TextEditor()->selectedText(), QStringLiteral("row1"));
    TextEditor()->setText(QStringLiteral("  renamed  "));
    list->RunListCommand(CObjectListCtrl::CMD_EDIT_NEXT_ROW);
    EXPECT_EQ(Stored(1, F_NAME), QStringLiteral("renamed")); // trimmed
    EXPECT_EQ(list->EditRow(), 2);
    ASSERT_NE(TextEditor(), nullptr);
    EXPECT_EQ(TextEditor()->text(), QStringLiteral("row2"));
    TextEditor()->setText(QStringLiteral("last"));
    list->RunListCommand(CObjectListCtrl::CMD_EDIT_NEXT_ROW);
    EXPECT_EQ(Stored(2, F_NAME), QStringLiteral("last"));
    // There is no row after the last, so the command writes the text, closes the editor and resets
    // the edit row to -1.
    EXPECT_EQ(list->Editor(), nullptr);
    EXPECT_EQ(list->EditRow(), -1);
}

TEST_F(ListEditTest, NextFieldSkipsBooleansAndClosesAfterTheLast)
{
    MakeEditable();
    ASSERT_TRUE(list->EditCell(0, 1));
    list->RunListCommand(CObjectListCtrl::CMD_EDIT_NEXT_FIELD);
    EXPECT_EQ(list->EditColumn(), list->SectionOfRecord(3)); // the flag column skipped
    ASSERT_NE(TextEditor(), nullptr);
    EXPECT_EQ(TextEditor()->text(), QStringLiteral("note0"));
    list->RunListCommand(CObjectListCtrl::CMD_EDIT_NEXT_FIELD);
    EXPECT_EQ(list->Editor(), nullptr);
    // Leaving a field without a change sends no request at all; the owner would have recorded even
    // a refused one.
    EXPECT_TRUE(owner->writes.isEmpty()); // nothing was changed
}

TEST_F(ListEditTest, EscapeWritesNothingAndFocusLossWritesOnce)
{
    MakeEditable();
    list->EditCell(0, 1);
    TextEditor()->setText(QStringLiteral("typed"));
    list->RunListCommand(CObjectListCtrl::CMD_EDIT_CANCEL);
    EXPECT_EQ(list->Editor(), nullptr);
    EXPECT_TRUE(owner->writes.isEmpty());
    // Clears away the cancelled editor before the next one opens, so the focus events below
    // concern only the new one.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    list->EditCell(0, 1);
    auto *edit = qobject_cast<CInPlaceEdit *>(list->Editor());
    ASSERT_NE(edit, nullptr);
    edit->setText(QStringLiteral("once"));
    QFocusEvent out(QEvent::FocusOut, Qt::MouseFocusReason);
    // The first event writes and closes the editor. The second goes to the same object, so it must
    // still exist then and must not write again: closing cannot delete it at once.
    QCoreApplication::sendEvent(edit, &out);
    QCoreApplication::sendEvent(edit, &out);
    EXPECT_EQ(owner->writes.size(), 1);
    EXPECT_EQ(Stored(0, F_NAME), QStringLiteral("once"));
    EXPECT_EQ(list->Editor(), nullptr);
}

TEST_F(ListEditTest, BooleanCellsToggleWithoutAnEditor)
{
    MakeEditable();
    // True means that the click was dealt with, not that an editor is open. The flag was added as
    // 0, so the first call makes it 1 and the second turns it back.
    EXPECT_TRUE(list->EditCell(0, 2));
    EXPECT_EQ(list->Editor(), nullptr);
    EXPECT_EQ(Stored(0, F_FLAG), QStringLiteral("1"));
    EXPECT_TRUE(list->EditCell(0, 2));
    EXPECT_NE(Stored(0, F_FLAG), QStringLiteral("1"));
    // A column that is not editable goes to the owner.
    Make({F_NUMBER, F_COLOR}, keys, true);
    EXPECT_FALSE(list->EditCell(0, 1));
}

TEST_F(ListEditTest, ComboColumnGivesWayToATextEditor)
{
    MakeEditable(true);
    ASSERT_TRUE(list->EditCell(0, 1));
    auto *combo = qobject_cast<QComboBox *>(list->Editor());
    ASSERT_NE(combo, nullptr);
    // The three rows have three different names, and the owner answers with the distinct values of
    // the field.
    EXPECT_EQ(combo->count(), 3); // the field's values
    EXPECT_EQ(combo->currentText(), QStringLiteral("row0"));
    // The flag column between the two is skipped, and the note column, with its option turned off,
    // opens as text.
    list->RunListCommand(CObjectListCtrl::CMD_EDIT_NEXT_FIELD);
    EXPECT_NE(TextEditor(), nullptr);
    EXPECT_EQ(list->EditColumn(), list->SectionOfRecord(3));
}

TEST_F(ListEditTest, ARefusedWriteStillMovesOn)
{
    MakeEditable();
    owner->refuseWrites = true;
    list->EditCell(0, 1);
    TextEditor()->setText(QStringLiteral("refused"));
    list->RunListCommand(CObjectListCtrl::CMD_EDIT_NEXT_ROW);
    // The attempt was made once and not repeated. The old text stays in the store, but the editor
    // still goes on to row 1, as after a successful write.
    EXPECT_EQ(owner->writes.size(), 1);
    EXPECT_EQ(Stored(0, F_NAME), QStringLiteral("row0"));
    EXPECT_EQ(list->EditRow(), 1);
    EXPECT_NE(list->Editor(), nullptr);
    EXPECT_FALSE(list->SetCellText(keys[0], F_NAME, QStringLiteral("no")));
}

TEST(InPlaceEditorWidth, GrowsShrinksAndKeepsTheMinimum)
{
    // With a step of 20, a text of 90 in a width of 100 grows it to 120. A text of 40 shrinks it
    // to 40 + 20 = 60, and one of 70 lies between the two and leaves it at 100.
    EXPECT_EQ(InPlaceEditorWidth(100, 20, 90, 50), 120); // near the edge: grows
    EXPECT_EQ(InPlaceEditorWidth(100, 20, 30, 50), 50);  // room to spare: not below minimum
    EXPECT_EQ(InPlaceEditorWidth(100, 20, 40, 10), 60);
    EXPECT_EQ(InPlaceEditorWidth(100, 20, 70, 50), 100);
}

// ---------------------------------------------------------------- exports

class ListExportTest : public ListCommandsTest
{
protected:
    // The four columns cover the three cases of the exports: number and name appear everywhere,
    // color nowhere, and the hidden text in some of them.
    void MakeTen()
    {
        keys = Keys(10);
        Make({F_NUMBER, F_NAME, F_COLOR, F_HIDDEN_TEXT}, keys);
    }
    QList<std::uint32_t> keys;
};

TEST_F(ListExportTest, TextFileBytesInUtf16AndEightBit)
{
    const QList<std::uint32_t> two = {std::uint32_t(owner->Add(7, QString::fromUtf8("Grüße"))),
                                      std::uint32_t(owner->Add(8, QString::fromUtf8("a€ж\tb😀c")))};
    Make({F_NUMBER, F_NAME, F_COLOR, F_HIDDEN_TEXT}, two);
    const QString unicodePath = dir.filePath(QStringLiteral("u.txt"));
    ASSERT_TRUE(list->ExportText(unicodePath, true));
    // The file starts with the FF FE mark, ends each line with CR LF and leaves a tab inside a
    // cell as it is.
    const QString expected = QString::fromUtf8("Number\tName\r\n7\tGrüße\r\n8\ta€ж\tb😀c\r\n");
    EXPECT_EQ(ReadAll(unicodePath), QByteArray("\xFF\xFE") + Utf16Le(expected));

    // Fixes the code page so that the expected bytes do not depend on the machine's settings.
    SetSystemAnsiCodePage(1252);
    const QString ansiPath = dir.filePath(QStringLiteral("a.txt"));
    // In code page 1252 the umlaut is FC, the sharp s DF and the euro sign 80. The expected
    // literal is split after DF because the e that follows is a hex digit and would be read as
    // part of the escape.
    ASSERT_TRUE(list->ExportText(ansiPath, false));
    // The Cyrillic letter and the emoji (two UTF-16 units) are missing from
    // the code page: one substitute each, the line whole.
    EXPECT_EQ(ReadAll(ansiPath),
              QByteArray("Number\tName\r\n7\tGr\xFC\xDF"
                         "e\r\n8\ta\x80?\tb?c\r\n"));
}

TEST_F(ListExportTest, SelectedRowsOrAllAndWhichColumns)
{
    MakeTen();
    SelectRows({2, 5});
    const QString path = dir.filePath(QStringLiteral("sel.txt"));
    ASSERT_TRUE(list->ExportText(path, true));
    // Skips the two bytes of the mark and halves the rest to get the number of units. The
    // temporary array lives until the end of the statement, by which time the text has been copied
    // out of it.
    QString text = QString::fromUtf16(
        reinterpret_cast<const char16_t *>(ReadAll(path).constData() + 2),
        (ReadAll(path).size() - 2) / 2);
    EXPECT_EQ(text, QStringLiteral("Number\tName\r\n2\trow2\r\n5\trow5\r\n"));
    // The clipboard keeps the 0x200 column; the image column is in none.
    EXPECT_EQ(list->GetListText(),
              QStringLiteral("Number\tName\tExtra\r\n2\trow2\tx\r\n5\trow5\tx\r\n"));
    list->CopyToClipboard();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), list->GetListText());

    const QString html = dir.filePath(QStringLiteral("sel.html"));
    ASSERT_TRUE(list->ExportHtml(html, QStringLiteral("Codes")));
    EXPECT_TRUE(ReadAll(html).startsWith("\xEF\xBB\xBF<HTML>"));
    CMarkupDocument doc;
    ASSERT_TRUE(doc.LoadFile(html));
    EXPECT_TRUE(doc.IsWellFormed());
    const QString markup = QString::fromUtf8(ReadAll(html));
    // Counts only the data rows, by the way they begin: the two that are selected.
    EXPECT_EQ(markup.count(QStringLiteral("<TR><TD bgcolor=\"#FFFFFF\"")), 2);
    EXPECT_TRUE(markup.contains(QStringLiteral(">Extra</B>")));
    EXPECT_FALSE(markup.contains(QStringLiteral("Color")));
    EXPECT_EQ(host.opened, QStringList({html}));

    list->clearSelection();
    // With nothing selected all rows are taken: ten rows and the titles make 11 line ends.
    EXPECT_EQ(list->GetListText().count(QStringLiteral("\r\n")), 11);
}

TEST_F(ListExportTest, MemoHtmlShowsThePlainTextWithLineBreaks)
{
    QList<std::uint32_t> memos;
    for (int i = 0; i < 2; ++i) {
        const int key = owner->Add(i, QStringLiteral("memo%1").arg(i), 0, QString(), TOPIC_MEMOS);
        // The text comes from the RTF and not from the preview field, which stays unset here. The
        // paragraph mark must turn into a line break, and the caret must pass through unchanged.
        owner->rtf.insert(key, QByteArray("{\\rtf1\\ansi first line\\par second ^ line}"));
        memos.append(std::uint32_t(key));
    }
    Make({F_NUMBER, F_NAME, MEMO_FIELD_PREVIEW}, memos, false, false, TOPIC_MEMOS);
    const QString path = dir.filePath(QStringLiteral("memos.html"));
    ASSERT_TRUE(list->ExportHtml(path, QStringLiteral("Memos")));
    const QString markup = QString::fromUtf8(ReadAll(path));
    // 55 is also the share that ComputeColumnShares gives the long-text column.
    EXPECT_TRUE(markup.contains(QStringLiteral("width=\"55%\"")));
    EXPECT_TRUE(markup.contains(QStringLiteral(">Memo text</B>")));
    EXPECT_TRUE(markup.contains(QStringLiteral("first line<BR/>second ^ line"))) << qPrintable(markup);
    CMarkupDocument doc;
    ASSERT_TRUE(doc.LoadFile(path));
    EXPECT_TRUE(doc.IsWellFormed());
}

TEST_F(ListExportTest, BadCellsAreWrittenSafely)
{
    // Combines markup characters, a CDATA end, the break mark, two control characters and a long
    // run of z in one text of 24 + 2 + 480 characters.
    const QString nasty = QStringLiteral("a<b & c ^ d ]]> e ~~~~ f") + QChar(0x01) +
                          QChar(0x1F) + QString(480, QLatin1Char('z'));
    // The first 63 characters keep the 24 special ones, both control characters and 37 of the z,
    // so the stored cell still has every difficult part.
    const QList<std::uint32_t> rows = {std::uint32_t(owner->Add(1, nasty.left(63)))};
    Make({F_NUMBER, F_NAME}, rows);
    const QString path = dir.filePath(QStringLiteral("bad.html"));
    ASSERT_TRUE(list->ExportHtml(path, QStringLiteral("T<i>tle \"&\"")));
    const QString markup = QString::fromUtf8(ReadAll(path));
    EXPECT_TRUE(markup.contains(QStringLiteral("a&lt;b &amp; c ^ d ]]&gt; e <BR/> f")));
    CMarkupDocument doc;
    ASSERT_TRUE(doc.LoadFile(path));
    EXPECT_TRUE(doc.IsWellFormed());

    // Long cells, escaped title, control characters: still well formed.
    QStringList cells = {nasty, QStringLiteral("<tag>")};
    // Building the row directly lets the full text through without the cut made above for the
    // store. The row is then wrapped in a table, so that it is checked where it normally stands.
    const QString row = BuildHtmlRow(cells);
    CMarkupDocument rowDoc(QStringLiteral("<TABLE>") + row + QStringLiteral("</TABLE>"));
    EXPECT_TRUE(rowDoc.IsWellFormed());
    // The whole run of 480 is still there, so a long cell is neither shortened nor broken up.
    EXPECT_TRUE(row.contains(QString(480, QLatin1Char('z'))));
}

TEST_F(ListExportTest, WithoutABrowserTheUserIsToldWhereTheTableIs)
{
    MakeTen();
    const QString html = dir.filePath(QStringLiteral("shown.html"));
    ASSERT_TRUE(list->ExportHtml(html, QStringLiteral("T")));
    EXPECT_TRUE(host.messages.isEmpty());
    host.browser = false;
    const QString unseen = dir.filePath(QStringLiteral("unseen.html"));
    // A missing browser does not make the export fail: the file is written and the result is true.
    // The user gets exactly one message, with the path in the system's own notation.
    ASSERT_TRUE(list->ExportHtml(unseen, QStringLiteral("T")));
    EXPECT_TRUE(QFile::exists(unseen));
    EXPECT_EQ(host.messages,
              QStringList{QStringLiteral("Written to %1; no browser").arg(QDir::toNativeSeparators(unseen))});
}

TEST_F(ListExportTest, AnUnwritablePathGivesAMessageAndNoFile)
{
    MakeTen();
    const QString html = dir.filePath(QStringLiteral("no/such/folder/x.html"));
    EXPECT_FALSE(list->ExportHtml(html, QStringLiteral("T")));
    EXPECT_EQ(host.messages.size(), 1);
    EXPECT_TRUE(host.messages.first().contains(QStringLiteral("x.html")));
    EXPECT_FALSE(QFile::exists(html));
    EXPECT_TRUE(host.opened.isEmpty());
    // The text export only returns false. It shows no message of its own, as the count of 2 at the
    // end of this test confirms.
    EXPECT_FALSE(list->ExportText(dir.filePath(QStringLiteral("no/such/x.txt")), true));

    // A path below a file cannot be made either.
    const QString blocker = dir.filePath(QStringLiteral("plain"));
    {
        // The block closes the file before the export tries to use its name as a folder.
        QFile file(blocker);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    EXPECT_FALSE(list->ExportHtml(blocker + QStringLiteral("/x.html"), QStringLiteral("T")));
    EXPECT_EQ(host.messages.size(), 2);
}

TEST(ListColumnShares, SplitThePageByLength)
{
    struct Case {
        QList<int> lengths;
        int longText;
        QList<int> shares;
    };
    // With a long-text column, that column gets 55 and the others divide 45 by length: 10 of 40
    // gives 11.25 and 30 of 40 gives 33.75, cut to 11 and 33. The shares may thus add up to less
    // than 100. Where all lengths are 0 the split is even, so 45 becomes 22 twice.
    const Case cases[] = {
        {{10, 30}, -1, {25, 75}},
        {{10, 30, 0}, 2, {11, 33, 55}},
        {{0, 0}, -1, {50, 50}},
        {{0, 0, 0}, 1, {22, 55, 22}},
        {{}, -1, {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ComputeColumnShares(c.lengths, c.longText), c.shares);
}

} // namespace

// The long-text column reads plain paragraphs with the light reader and
// everything else through the document: each row gives what the document
// gives, whichever way it was read and in whatever order rows are asked.
TEST_F(ListExportTest, LongTextOfEveryRowIsWhatTheDocumentReads)
{
    // One source for each kind of content: plain paragraphs, a table, escaped characters, no text
    // at all and a field of which only the result is shown.
    const QList<QByteArray> sources = {
        "{\\rtf1\\ansi first line\\par second\\tab line\\line end}",
        "{\\rtf1\\ansi before\\par\\trowd\\cellx1000\\cellx2000 c1\\cell c2\\cell\\row after}",
        "{\\rtf1\\ansi caf\\'e9 \\u8364? euro}",
        "",
        "{\\rtf1\\ansi {\\field{\\*\\fldinst HYPERLINK \"x\"}{\\fldrslt shown}} tail}",
    };
    QList<std::uint32_t> memos;
    for (int i = 0; i < sources.size(); ++i) {
        const int key = owner->Add(i, QStringLiteral("memo%1").arg(i), 0, QString(), TOPIC_MEMOS);
        // An empty source gets no entry, so the owner answers that row without attaching RTF.
        if (!sources[i].isEmpty())
            owner->rtf.insert(key, sources[i]);
        memos.append(std::uint32_t(key));
    }
    Make({F_NUMBER, F_NAME, MEMO_FIELD_PREVIEW}, memos, false, false, TOPIC_MEMOS);
    for (int pass = 0; pass < 2; ++pass) {
        for (int i = 0; i < sources.size(); ++i) {
            // The second pass runs backwards, from 4 down to 0, so each row is also read after
            // different neighbours. Anything left over from the row before would show up as a
            // difference.
            const int at = pass == 0 ? i : int(sources.size()) - 1 - i;
            // A new document for each row keeps the expected text free of the previous one. For
            // the empty source nothing is streamed in, and the text of an untouched document is
            // what the list must give.
            CRichTextDocument reference;
            if (!sources[at].isEmpty())
                reference.StreamIn(&sources[at], false);
            QString text;
            ASSERT_TRUE(list->GetRowPlainText(memos[at], text)) << at;
            EXPECT_EQ(text, reference.GetText()) << at;
        }
    }
}

// A cell's markup in one pass is what cleaning, escaping and then replacing
// each "~~~~" give, for runs of marks of every length beside entities and
// characters XML does not take.
TEST(ListHtmlCells, OnePassEqualsCleanEscapeReplace)
{
    // Runs of marks are taken in fours from the left: five give a break and one mark, nine give
    // two breaks and one mark. Two pairs with an ampersand between them do not add up to a break,
    // and neither do runs shorter than four.
    const QString cases[] = {
        QString(),
        QStringLiteral("plain"),
        QStringLiteral("~"),
        QStringLiteral("~~~"),
        QStringLiteral("~~~~"),
        QStringLiteral("a~~~~~b"),
        QStringLiteral("~~~~~~~~~"),
        QStringLiteral("<~~~~&~~~~>"),
        QStringLiteral("x~~&~~y"),
        QStringLiteral("\"quoted\" 'single' \t tab\r\nline"),
        QStringLiteral("ctl") + QChar(0x01) + QChar(0x1F) + QStringLiteral("end") + QChar(0xFFFE) +
            QChar(0xFFFF) + QChar(0x7F) + QStringLiteral("\u00e9\u20ac"),
        QStringLiteral("~~~~") + QChar(0x02) + QStringLiteral("~~~~"),
    };
    for (const QString &text : cases) {
        QString cleaned = text;
        for (QChar &c : cleaned) {
            const char16_t u = c.unicode();
            // Each unwanted character becomes one space, so two runs of marks with a control
            // character between them stay apart. Tab, line feed, carriage return and 7F are kept.
            if ((u < 0x20 && u != '\t' && u != '\n' && u != '\r') || u == 0xFFFE || u == 0xFFFF)
                c = QLatin1Char(' ');
        }
        // Escaping has to come before the replacement, or the brackets of the inserted break would
        // be escaped as well.
        QString expected = EscapeMarkupText(cleaned, 0);
        expected.replace(QLatin1String("~~~~"), QLatin1String("<BR/>"));
        // The prefix shows that the markup is added behind what the string already holds and does
        // not replace it.
        QString got = QStringLiteral("kept:");
        AppendCellMarkup(got, text);
        EXPECT_EQ(got, QStringLiteral("kept:") + expected) << qPrintable(text);
    }
}
