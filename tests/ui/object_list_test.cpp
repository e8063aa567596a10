// The object list against a fake owner that answers from a small topic.

#include "ui/object_list_ctrl.h"

#include "data/field_requests.h"
#include "data/pane_records.h"
#include "data/topic.h"
#include "data/topic_ids.h"
#include "data/topic_store.h"
#include "shell/profile.h"
#include "ui/app_ui_services.h"
#include "ui/rich_edit50_ctrl.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QHeaderView>
#include <QImage>
#include <QResource>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace
{

// Both test topics get the same field ids, so Make can build the same columns over either of them.
constexpr int TOPIC = 30;
// F_BROKEN is never added to a topic, and FakeOwner also refuses its definition by id, so a column
// asking for it has to be hidden. F_RTF is a real field, but its content comes from the owner's
// rtf table and not from Add.
constexpr int F_NUMBER = 1, F_NAME = 2, F_FLAG = 3, F_COLOR = 4, F_CODE = 5, F_PLACE = 6,
              F_BROKEN = 9, F_RTF = 11;
constexpr int TOPIC_PLACES = 31;

const QString ENGLISH_BUNDLE = QStringLiteral(TALVER_BIN_DIR "/tl2007eng.rcc");

// Answers the list's requests from its own store; records what it was told.
class FakeOwner : public QWidget, public CPaneRequestReceiver
{
public:
    // Builds the same fields in TOPIC and in TOPIC_CODINGS. F_CODE and F_PLACE carry a linked
    // topic as the last argument, where plain fields have 0; their cells show a name obtained
    // through an ObjectInfoRequest instead of the stored number.
    FakeOwner()
    {
        for (int topicId : {TOPIC, int(TOPIC_CODINGS)}) {
            CTopic *topic = store.CreateTopic(topicId);
            topic->AddField(FieldDef(0, "ID", "ID", FIELD_TYPE_INT, 9, 0));
            topic->AddField(FieldDef(F_NUMBER, "Number", "Number", FIELD_TYPE_INT, 1, 0));
            topic->AddField(FieldDef(F_NAME, "Name", "Name", FIELD_TYPE_TEXT, 1, 0));
            topic->AddField(FieldDef(F_FLAG, "Flag", "Flag", FIELD_TYPE_BOOL, 1, 0));
            topic->AddField(FieldDef(F_COLOR, "Color", "Color", FIELD_TYPE_INT,
                                     1 | FIELD_STATE_FIRST, 0));
            topic->AddField(FieldDef(F_CODE, "Code", "Code", FIELD_TYPE_INT, 1, TOPIC_CODEWORDS));
            topic->AddField(FieldDef(F_PLACE, "Place", "Place", FIELD_TYPE_INT, 1, TOPIC_PLACES));
            topic->AddField(FieldDef(F_RTF, "Rtf", "Rtf", FIELD_TYPE_BLOB, 1, 0));
        }
        resize(600, 400);
    }

    // Writes one row to the store and returns its key. The row is not put into any list: a test
    // passes the returned key to Make or SetRows itself.
    int Add(int number, const QString &name, int flag = 0, int color = 0, int code = 0,
            int topic = TOPIC)
    {
        RowCursor row;
        EXPECT_TRUE(store.NewRow(topic, row, 0));
        const int key = row.GetKey();
        row.SetInt(F_NUMBER, number);
        row.SetText(F_NAME, name);
        row.SetInt(F_FLAG, flag);
        row.SetInt(F_COLOR, color);
        row.SetInt(F_CODE, code);
        // The same value goes into both link fields, so a test can compare how one id is shown
        // through a code link and through another link.
        row.SetInt(F_PLACE, code);
        EXPECT_TRUE(row.WriteRow(false, false));
        return key;
    }

    // Tells the requests apart by dynamic_cast. The return value says whether the request was
    // handled at all, while the outcome lies in the request's own fields: a missing row still
    // returns true, with answered false. Only an unknown type, or a setup request without a
    // project, returns false.
    bool OnPaneRequest(PaneRequest &request) override
    {
        // Counted before any dispatch, so unhandled requests count too. The worker test relies on
        // this number standing still after the list is gone.
        ++requests;
        if (auto *r = dynamic_cast<RowRequest *>(&request)) {
            r->answered = r->cursor && store.ReadRow(r->topic, r->key, *r->cursor, false);
            FieldCell cell;
            // The blob is filled in only when the request asks for blobs and the rtf table has the
            // key. A coding without an entry therefore reads as one without text.
            if (r->answered && r->loadBlobs && rtf.contains(r->key) &&
                r->cursor->GetField(F_RTF, cell))
                cell.SetBlob(new QByteArray(rtf.value(r->key)));
            return true;
        }
        if (auto *r = dynamic_cast<FieldDefRequest *>(&request)) {
            // The test on F_BROKEN comes first, so the store is not asked for it; the request is
            // still handled, with found false.
            r->found = r->fieldId != F_BROKEN && store.GetFieldDef(r->topic, r->fieldId, r->definition);
            return true;
        }
        if (auto *r = dynamic_cast<RowCompareRequest *>(&request)) {
            ++compares;
            RowCursor a, b;
            FieldCell ca, cb;
            // The comparison counts as done even when a row or a field cannot be read; the result
            // then stays 0, so unknown keys compare as equal.
            r->done = true;
            r->result = 0;
            if (store.ReadRow(r->topic, r->firstId, a, false) &&
                store.ReadRow(r->topic, r->secondId, b, false) && a.GetField(r->fieldId, ca) &&
                b.GetField(r->fieldId, cb))
                r->result = ca.Compare(cb);
            return true;
        }
        if (auto *r = dynamic_cast<ObjectInfoRequest *>(&request)) {
            bits.append(r->bits);
            // Appends to the name, so whatever the request already held stays in front. Id 12 adds
            // "Root\N12" with OIR_FULL_NAME set and "N12" without it.
            r->name += (r->bits & OIR_FULL_NAME ? QStringLiteral("Root\\") : QString()) +
                       QStringLiteral("N%1").arg(r->id);
            r->answered = true;
            return true;
        }
        if (auto *r = dynamic_cast<ObjectNotify *>(&request)) {
            notes.append({r->code, r->id, r->extra});
            return true;
        }
        // Stands in for the setup values of a project. Without a project the request is left
        // unhandled, which makes the list fall back to its defaults. Reading an absent key gives
        // result false and an empty value; a code that is neither read nor write removes the key.
        if (auto *r = dynamic_cast<SetupValueRequest *>(&request)) {
            if (!project)
                return false;
            if (r->code == NTF_READ_SETUP_VALUE) {
                r->result = setup.contains(r->key);
                r->value = setup.value(r->key);
            } else if (r->code == NTF_WRITE_SETUP_VALUE) {
                setup.insert(r->key, r->value);
                r->result = true;
            } else {
                setup.remove(r->key);
                r->result = true;
            }
            return true;
        }
        return false;
    }

    // One ObjectNotify as it arrived. For a double click, extra holds the field id of the column
    // that was hit.
    struct Note {
        int code, id, extra;
    };
    CTopicStore store;
    QList<Note> notes;
    QList<int> bits;
    QHash<int, QByteArray> rtf;
    QHash<QString, QString> setup;
    // Tests switch this on to let column state be saved through SetupValueRequest; while it is
    // false such requests are refused.
    bool project = false;
    int requests = 0;
    int compares = 0;
};

// Holds one owner, one profile and the current list. The list is a child of the owner, and the
// owner is declared after the profile and the directory, so on teardown the list goes first, then
// the profile, and the directory last.
class ObjectListTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // The bundle is mapped below /lang once for the whole suite. Unregistering has to name the
        // same root, or the resource would stay registered.
        ASSERT_TRUE(QResource::registerResource(ENGLISH_BUNDLE, QStringLiteral("/lang")));
    }
    static void TearDownTestSuite()
    {
        QResource::unregisterResource(ENGLISH_BUNDLE, QStringLiteral("/lang"));
    }

    void SetUp() override
    {
        // Each test starts with an empty store and a profile file in its own temporary directory.
        // A test of saved state therefore calls Make twice within one body.
        owner = std::make_unique<FakeOwner>();
        profileFile = dir.filePath(QStringLiteral("t.ini"));
        profile = std::make_unique<CProfile>(profileFile);
    }

    // A list of the given columns over the given keys, shown.
    CObjectListCtrl *Make(const QList<int> &columns, const QList<std::uint32_t> &keys,
                          bool inProfile = true, int topic = TOPIC)
    {
        // The former list is destroyed before the new one is built, so sorting, widths and order
        // can pass to the new list only through saved state. On the first call the pointer is null
        // and the delete does nothing.
        delete list;
        list = new CObjectListCtrl(owner.get());
        list->setGeometry(0, 0, 600, 400);
        list->SetProfile(profile.get());
        // Profile and columns are set before LoadColumnState, which applies the saved entries to
        // those columns. With inProfile false the state is looked up through the owner's setup
        // requests instead of the profile.
        list->SetContent(topic, 0, 0, columns, keys);
        list->LoadColumnState(inProfile);
        // The colour 0xE1FFE1 is the ground of the sorted column, which the drawing test looks for
        // pixel by pixel.
        list->InitColumns(false, false, false, 3046, 0xE1FFE1, true);
        owner->show();
        list->show();
        return list;
    }

    void Finish()
    {
        // The worker's requests are answered by the event loop.
        QElapsedTimer clock;
        clock.start();
        // The loop has to keep processing events: a worker waiting for an answer from this thread
        // would otherwise never end. The limit of 60000 ms turns a hang into a failed expectation.
        while (list->IsFillerRunning() && clock.elapsed() < 60000) {
            QCoreApplication::processEvents();
            // Asked again after the events were handled, so no millisecond is slept once the
            // worker has ended; otherwise the pause gives it time to run.
            if (list->IsFillerRunning())
                QThread::msleep(1);
        }
        EXPECT_FALSE(list->IsFillerRunning()) << "the list was not filled within a minute";
    }

    // The keys in row order, so the result reflects sorting and rows added on top.
    QList<std::uint32_t> Shown() const { return list->Model()->Keys(); }
    QImage Grab() { return list->viewport()->grab().toImage(); }
    // The section is the logical one, not the place on screen, and the rectangle is in viewport
    // coordinates, which fit both Grab and the mouse events.
    QRect CellRect(int row, int section)
    {
        return list->visualRect(list->Model()->index(row, section));
    }

    QTemporaryDir dir;
    QString profileFile;
    std::unique_ptr<CProfile> profile;
    std::unique_ptr<FakeOwner> owner;
    CObjectListCtrl *list = nullptr;
};

TEST_F(ObjectListTest, EmptyListHasOnlyThePlaceholderAndTheLightBackground)
{
    Make({F_NUMBER, F_NAME}, {});
    EXPECT_EQ(list->GetObjectCount(), 0);
    // Key 0 stands for no selection.
    EXPECT_EQ(list->GetFirstSelectedKey(), 0u);
    // Emitting the header's signal takes the same path as a click on the title. With no rows the
    // click must not set a sort column, so it stays at -1.
    list->horizontalHeader()->sectionClicked(0);
    EXPECT_EQ(list->SortColumn(), -1);
    Finish();
    // No rows: the titles followed by seven blanks.
    EXPECT_EQ(list->PlaceholderText(0), QStringLiteral("Number       "));
    EXPECT_EQ(list->PlaceholderText(1), QStringLiteral("Name       "));
    const QImage image = Grab();
    // Samples every seventh pixel in both directions; the mask drops the alpha byte. The
    // placeholder row must leave no text or grid in the view, since a single other colour stops
    // the test.
    for (int y = 0; y < image.height(); y += 7)
        for (int x = 0; x < image.width(); x += 7)
            ASSERT_EQ(image.pixel(x, y) & 0xFFFFFF, 0xF3F3F3u) << x << "," << y;
    EXPECT_FALSE(list->RemoveRow(5));
    EXPECT_FALSE(list->SelectRow(5));
}

TEST_F(ObjectListTest, SortTogglesAndAddedRowsGoOnTopUnsorted)
{
    // Numbers and names sort alike here (1 a, 2 b, 3 c), so either column gives the order b, c, a
    // when ascending.
    const int a = owner->Add(3, QStringLiteral("c"));
    const int b = owner->Add(1, QStringLiteral("a"));
    const int c = owner->Add(2, QStringLiteral("b"));
    Make({F_NUMBER, F_NAME}, {std::uint32_t(a), std::uint32_t(b), std::uint32_t(c)});
    list->horizontalHeader()->sectionClicked(0);
    EXPECT_EQ(list->SortColumn(), 0);
    EXPECT_TRUE(list->SortAscending());
    EXPECT_EQ(Shown(), (QList<std::uint32_t>{std::uint32_t(b), std::uint32_t(c), std::uint32_t(a)}));
    // A second click on the same column only turns the direction round: 3, 2, 1 gives a, c, b.
    list->horizontalHeader()->sectionClicked(0);
    EXPECT_FALSE(list->SortAscending());
    EXPECT_EQ(Shown(), (QList<std::uint32_t>{std::uint32_t(a), std::uint32_t(c), std::uint32_t(b)}));
    // Another column starts ascending again.
    list->SortByColumn(1);
    EXPECT_TRUE(list->SortAscending());

    int changed = 0;
    QObject::connect(list, &CObjectListCtrl::ListChanged, [&] { ++changed; });
    // The keys go on top one after the other, so the last one given ends up first. The call also
    // drops the sort column, because the rows no longer follow it, and emits ListChanged once for
    // the whole batch.
    list->AddRows({1001, 1002, 1003});
    EXPECT_EQ(Shown().mid(0, 3), (QList<std::uint32_t>{1003, 1002, 1001}));
    EXPECT_EQ(list->SortColumn(), -1);
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(list->GetObjectCount(), 6);
    Finish();
}

TEST_F(ObjectListTest, UnknownKeysDrawEmptyAndAreRefused)
{
    const int a = owner->Add(7, QStringLiteral("seven"));
    // Key 4242 is in the list but has no row in the store, so the owner answers its row requests
    // with answered false.
    Make({F_NUMBER, F_NAME}, {std::uint32_t(a), 4242});
    QString text;
    EXPECT_FALSE(list->GetCellText(4242, F_NAME, text));
    EXPECT_TRUE(text.isEmpty());
    EXPECT_TRUE(list->GetCellText(std::uint32_t(a), F_NAME, text));
    EXPECT_EQ(text, QStringLiteral("seven"));
    // Refusal depends on being in the list, not on having a record: -3 is not listed and the
    // placeholder is not an object, while 4242 can be selected and removed although its cells are
    // empty.
    EXPECT_FALSE(list->SelectRow(-3));
    EXPECT_FALSE(list->SelectRow(PLACEHOLDER_KEY));
    EXPECT_FALSE(list->RemoveRow(PLACEHOLDER_KEY));
    EXPECT_TRUE(list->SelectRow(4242));
    EXPECT_EQ(list->GetFirstSelectedKey(), 4242u);
    EXPECT_TRUE(list->RemoveRow(4242));
    EXPECT_EQ(list->GetObjectCount(), 1);
    Finish();
}

TEST_F(ObjectListTest, ClickTellsTheKeyOnceAndZeroForOtherChanges)
{
    QList<std::uint32_t> keys;
    for (int i = 0; i < 5; ++i)
        keys.append(std::uint32_t(owner->Add(i, QStringLiteral("r%1").arg(i))));
    Make({F_NUMBER, F_NAME}, keys);
    Finish();
    // Collects the ids of one notification code in the order they arrived, so that a double
    // click's accompanying click notes do not disturb the comparison.
    auto clicks = [&](int code) {
        QList<int> ids;
        for (const auto &note : std::as_const(owner->notes))
            if (note.code == code)
                ids.append(note.id);
        return ids;
    };
    // Nothing was selected before, so this click gives a single note with the key of row 1.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, CellRect(1, 1).center());
    EXPECT_EQ(clicks(NTF_CLICK_OBJECT), QList<int>{int(keys[1])});
    owner->notes.clear();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, CellRect(3, 0).center());
    // Moving the selection first reports 0 for the change away from row 1, then the key of row 3.
    EXPECT_EQ(clicks(NTF_CLICK_OBJECT), (QList<int>{0, int(keys[3])}));
    owner->notes.clear();
    // Selecting everything costs one notification, not one per row.
    list->selectAll();
    EXPECT_EQ(clicks(NTF_CLICK_OBJECT), QList<int>{0});
    QList<std::uint32_t> selected;
    list->GetSelectedKeys(selected);
    // The selected keys come back in row order, equal to the list as it was given.
    EXPECT_EQ(selected, keys);
    owner->notes.clear();
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, CellRect(2, 1).center());
    EXPECT_EQ(clicks(NTF_DBLCLK_OBJECT), QList<int>{int(keys[2])});
    for (const auto &note : std::as_const(owner->notes)) {
        if (note.code == NTF_DBLCLK_OBJECT) {
            // The note names the field of the column, not its section: the click in section 1
            // reports F_NAME, which is 2.
            EXPECT_EQ(note.extra, F_NAME);
        }
    }
}

TEST_F(ObjectListTest, HiddenColumnsBeforeDoNotShiftTheRecords)
{
    const int a = owner->Add(2, QStringLiteral("x"), 0, 3);
    const int b = owner->Add(1, QStringLiteral("y"), 0, 4);
    // F_BROKEN has no definition: hidden. The image column is record 2.
    Make({F_BROKEN, F_NUMBER, F_COLOR, F_NAME}, {std::uint32_t(a), std::uint32_t(b)});
    // Four columns were asked for and one is hidden, which leaves three sections. A record is the
    // index in the list given to Make, so section 0 is record 1 and the image column F_COLOR is
    // record 2 but section 1.
    ASSERT_EQ(list->ColumnCount(), 3);
    EXPECT_EQ(list->RecordOfSection(0), 1);
    EXPECT_EQ(list->ImageColumn(), 2);
    list->horizontalHeader()->sectionClicked(0);
    // SortColumn gives the record, not the clicked section: section 0 was clicked and 1 is
    // returned. Mixing up the two would sort by the broken column.
    EXPECT_EQ(list->SortColumn(), 1);
    EXPECT_EQ(Shown(), (QList<std::uint32_t>{std::uint32_t(b), std::uint32_t(a)}));
    // The image column keeps its width; the others stay at least 45 wide.
    QHeaderView *header = list->horizontalHeader();
    EXPECT_EQ(header->sectionSize(1), OBJECT_LIST_IMAGE_WIDTH);
    // Widths set by code obey the same limits as those dragged by the user: the image column
    // springs back, and 10 is raised to the minimum.
    header->resizeSection(1, 80);
    EXPECT_EQ(header->sectionSize(1), OBJECT_LIST_IMAGE_WIDTH);
    header->resizeSection(2, 10);
    EXPECT_EQ(header->sectionSize(2), OBJECT_LIST_MIN_WIDTH);
    // The filler has to end first, because it is what measures the text that the double click fits
    // the column to.
    Finish();
    // A double click on a divider fits the column to the placeholder text,
    // but not for the image column.
    const int divider = header->sectionViewportPosition(2) + header->sectionSize(2);
    QTest::mouseDClick(header->viewport(), Qt::LeftButton, {}, QPoint(divider, 5));
    EXPECT_GT(header->sectionSize(2), OBJECT_LIST_MIN_WIDTH);
    const int imageDivider = header->sectionViewportPosition(1) + header->sectionSize(1);
    QTest::mouseDClick(header->viewport(), Qt::LeftButton, {}, QPoint(imageDivider, 5));
    EXPECT_EQ(header->sectionSize(1), OBJECT_LIST_IMAGE_WIDTH);
}

TEST_F(ObjectListTest, CodesAreShownByFullNameOtherLinksByChoice)
{
    const int a = owner->Add(1, QStringLiteral("x"), 0, 0, 12);
    Make({F_CODE, F_PLACE}, {std::uint32_t(a)});
    // Turns off full names for ordinary links only. F_CODE must still ask for OIR_FULL_NAME, so
    // the same id 12 reads differently in the two columns.
    list->SetFullNameReferences(false);
    QString text;
    ASSERT_TRUE(list->GetCellText(std::uint32_t(a), F_CODE, text));
    EXPECT_EQ(text, QStringLiteral("Root\\N12"));
    ASSERT_TRUE(list->GetCellText(std::uint32_t(a), F_PLACE, text));
    EXPECT_EQ(text, QStringLiteral("N12"));
    Finish();
}

TEST_F(ObjectListTest, CodingPreviewShowsTheSelectedCodingsText)
{
    const int a = owner->Add(1, QStringLiteral("x"), 0, 0, 0, TOPIC_CODINGS);
    const int b = owner->Add(2, QStringLiteral("y"), 0, 0, 0, TOPIC_CODINGS);
    owner->rtf.insert(a, QByteArray("{\\rtf1\\ansi Hello preview\\par}"));
    // A local object with the owner as its parent: it is destroyed at the end of the test body,
    // before the owner, and so is not deleted a second time as a child.
    CRichEdit50Ctrl preview(owner.get());
    Make({F_NUMBER}, {std::uint32_t(a), std::uint32_t(b)}, true, TOPIC_CODINGS);
    list->SetPreviewEditor(&preview);
    // Selecting a row loads its record with blobs and puts the text into the preview; that is how
    // the entry of the rtf table gets there.
    ASSERT_TRUE(list->SelectRow(a));
    EXPECT_TRUE(preview.toPlainText().contains(QStringLiteral("Hello preview")));
    ASSERT_TRUE(list->SelectRow(b)); // no text: emptied
    EXPECT_TRUE(preview.toPlainText().trimmed().isEmpty());
    Finish();
}

TEST_F(ObjectListTest, CellsAreDrawnByTheColourAndImageRules)
{
    const int a = owner->Add(5, QStringLiteral("a"), 1, 3);
    const int b = owner->Add(6, QStringLiteral("b"), 0, 255);
    Make({F_COLOR, F_NUMBER, F_FLAG, F_NAME}, {std::uint32_t(a), std::uint32_t(b)});
    // Sorting by number (5 before 6) leaves the first object in row 0 and the second in row 1, so
    // the expectations below can name rows directly.
    list->SortByColumn(1); // sorted column light green (0xE1FFE1)
    list->clearFocus();
    QImage image = Grab();
    auto at = [&](const QPoint &p) { return image.pixel(p) & 0xFFFFFF; };
    // Row 0 even: base shades; row 1 odd: lighter shades.
    EXPECT_EQ(at(CellRect(0, 3).topLeft() + QPoint(2, 1)), 0xE8E8E8u);
    // The odd row's shade lies halfway to white, rounded down: 0xE8 is 232, and (232 + 255) / 2
    // gives 243, or 0xF3. In the same way 0xE1 becomes 0xF0 in the sorted column.
    EXPECT_EQ(at(CellRect(1, 3).topLeft() + QPoint(2, 1)), 0xF3F3F3u);
    EXPECT_EQ(at(CellRect(0, 1).topLeft() + QPoint(2, 1)), 0xE1FFE1u);
    EXPECT_EQ(at(CellRect(1, 1).topLeft() + QPoint(2, 1)), 0xF0FFF0u);
    // Grid: white right edge and bottom line.
    EXPECT_EQ(at(QPoint(CellRect(0, 3).right(), CellRect(0, 3).center().y())), 0xFFFFFFu);
    EXPECT_EQ(at(QPoint(CellRect(0, 3).center().x(), CellRect(0, 3).bottom())), 0xFFFFFFu);
    // Image value 3: colour image 3 (0x0000A4 is dark red); 255: red inside white.
    const QRect c0 = CellRect(0, 0), c1 = CellRect(1, 0);
    // A COLORREF keeps red in its lowest byte, so 0x0000A4 appears as 0xA40000 in the image's RGB
    // order.
    EXPECT_EQ(at(QPoint(c0.center().x(), c0.top() + 5)), 0xA40000u);
    EXPECT_EQ(at(c1.center()), 0xFF0000u);
    // The image for 255 is a 9 pixel square centred in the cell; its corner must be white while
    // its middle is red.
    const int side = 9;
    const QPoint corner(c1.left() + (c1.width() - side) / 2, c1.top() + (c1.height() - side) / 2);
    EXPECT_EQ(at(corner), 0xFFFFFFu);
    // Check boxes: both have a frame; the ticked one has more dark ink.
    auto ink = [&](const QRect &r) {
        int n = 0;
        for (int y = r.top(); y < r.bottom(); ++y)
            for (int x = r.left(); x < r.right(); ++x)
                n += qGray(image.pixel(x, y)) < 110;
        return n;
    };
    EXPECT_GT(ink(CellRect(0, 2)), ink(CellRect(1, 2)) + 5);
    // Selected rows are striped by display column.
    list->setFocus();
    list->SelectRow(a);
    QApplication::processEvents();
    image = Grab();
    // Display position 3 (odd): the lighter shade; the focus pair is the
    // COLORREF 0x00F0F0 / 0x00F7F7, without focus 0x84F0F0 / 0xC1F7F7.
    EXPECT_EQ(at(CellRect(0, 3).topLeft() + QPoint(2, 1)), list->hasFocus() ? 0xF7F700u : 0xF7F7C1u);
    // Display position 1 is odd as well and gets the same shade as position 3; the selection
    // covers the green of the sorted column. Read in RGB order, the COLORREF 0x00F7F7 is 0xF7F700
    // and 0xC1F7F7 is 0xF7F7C1.
    EXPECT_EQ(at(CellRect(0, 1).topLeft() + QPoint(2, 1)), list->hasFocus() ? 0xF7F700u : 0xF7F7C1u);
    Finish();
}

TEST_F(ObjectListTest, TextsAreShortenedAtTheExactEdgeAndThenLeftAligned)
{
    const QFontMetrics metrics(QApplication::font());
    const QString text = QStringLiteral("Interview material");
    const int width = metrics.horizontalAdvance(text);
    // The margin of 6 counts against the width: text width plus 6 just fits and returns the text
    // unchanged, and one pixel less forces the ellipsis.
    EXPECT_EQ(CObjectListCtrl::FitTextWithEllipsis(metrics, text, width + 6, 6), text);
    const QString cut = CObjectListCtrl::FitTextWithEllipsis(metrics, text, width + 5, 6);
    EXPECT_TRUE(cut.endsWith(QStringLiteral("...")));
    // The shortened text, dots included, must again fit together with the margin.
    EXPECT_LE(metrics.horizontalAdvance(cut) + 6, width + 5);
    EXPECT_EQ(CObjectListCtrl::FitTextWithEllipsis(metrics, QString(), 1, 6), QString());

    // A number fits: right-aligned; a long number does not: drawn from the left.
    const int a = owner->Add(7, QStringLiteral("a"));
    // Ten digits do not fit into the 50 pixels set below, whereas the single digit of the first
    // row does.
    const int b = owner->Add(2000000000, QStringLiteral("b"));
    Make({F_NUMBER}, {std::uint32_t(a), std::uint32_t(b)});
    list->horizontalHeader()->resizeSection(0, 50);
    const QImage image = Grab();
    // Goes through the columns from the left and returns the offset of the first one with a dark
    // pixel, or -1 if the cell is blank. The rows at the top and bottom are skipped to keep clear
    // of the grid.
    auto firstInk = [&](const QRect &r) {
        for (int x = r.left(); x < r.right(); ++x)
            for (int y = r.top() + 2; y < r.bottom() - 1; ++y)
                if (qGray(image.pixel(x, y)) < 128)
                    return x - r.left();
        return -1;
    };
    // More than 25 of 50 pixels means that the 7 starts in the right half.
    EXPECT_GT(firstInk(CellRect(0, 0)), 25);
    const int left = firstInk(CellRect(1, 0));
    EXPECT_GE(left, 4);
    EXPECT_LE(left, 8);
    Finish();
}

TEST_F(ObjectListTest, NumbersAndTheirHeadingsStandAtTheRightWithTheProgramsRenderers)
{
    // The renderers as start-up makes them.
    CAppUiServices ui;
    ui.CreateRenderers(160);
    const int a = owner->Add(7, QStringLiteral("a"));
    Make({F_NAME, F_NUMBER}, {std::uint32_t(a)});
    list->horizontalHeader()->resizeSection(1, 160);
    QApplication::processEvents();
    // The columns of ink inside a rectangle of an image, first and last.
    auto inkSpan = [](const QImage &image, const QRect &r) {
        int first = -1, last = -1;
        for (int x = r.left(); x <= r.right(); ++x)
            for (int y = r.top(); y <= r.bottom(); ++y)
                if (qGray(image.pixel(x, y)) < 128) {
                    if (first < 0)
                        first = x - r.left();
                    last = x - r.left();
                    break;
                }
        return std::pair(first, last);
    };
    const QRect cell = CellRect(0, 1);
    const auto [cellFirst, cellLast] = inkSpan(Grab(), cell.adjusted(1, 2, -1, -2));
    // A value of -1 means that no ink was found, so the comparisons after it would say nothing.
    ASSERT_GE(cellFirst, 0);
    // Cut 5 pixels in: the digit ends there, not in the middle.
    EXPECT_GE(cellLast, cell.width() - 12) << cellFirst << ".." << cellLast;
    EXPECT_GT(cellFirst, cell.width() / 2);

    QHeaderView *header = list->horizontalHeader();
    // The heading is grabbed from the header itself, so the section is located with the header's
    // own viewport position. The frame of 3 pixels cut off keeps the divider lines out of the ink.
    const QImage heading = header->grab().toImage();
    const QRect section(header->sectionViewportPosition(1), 0, header->sectionSize(1),
                        header->height());
    const auto [titleFirst, titleLast] = inkSpan(heading, section.adjusted(3, 3, -3, -3));
    ASSERT_GE(titleFirst, 0);
    EXPECT_GE(titleLast, section.width() - 16) << titleFirst << ".." << titleLast;
    EXPECT_GT(titleFirst, section.width() / 2);
    // Text columns stay at the left.
    const auto [nameFirst, nameLast] = inkSpan(Grab(), CellRect(0, 0).adjusted(1, 2, -1, -2));
    EXPECT_LT(nameFirst, 10);
    (void)nameLast;
    ui.DestroyRenderers();
    Finish();
}

TEST_F(ObjectListTest, ColumnStateRoundTripsThroughProfileAndProject)
{
    const int a = owner->Add(1, QStringLiteral("a"));
    Make({F_NUMBER, F_NAME, F_FLAG}, {std::uint32_t(a)});
    QHeaderView *header = list->horizontalHeader();
    // Moves the section at visual place 2 to place 0: the flag stands first, the number at 1 and
    // the name at 2.
    header->moveSection(2, 0);
    header->resizeSection(1, 140);
    list->SortByColumn(1);
    list->SortByColumn(1); // descending
    // The worker is halted before the state is saved and the list replaced; there is no need to
    // wait for its measurements.
    list->StopFiller();
    list->SaveColumnState();
    // Entries are numbered from 1, so Field2 is the name column: shown, at position 2, 140 wide.
    // Sorting holds record 1, 0 for descending and the field id.
    EXPECT_EQ(profile->GetString(QStringLiteral("ObjList30"), QStringLiteral("Field2")),
              QStringLiteral("1,2,140,1"));
    EXPECT_EQ(profile->GetString(QStringLiteral("ObjList30"), QStringLiteral("Sorting")),
              QStringLiteral("1,0,%1").arg(F_NAME));

    Make({F_NUMBER, F_NAME, F_FLAG}, {std::uint32_t(a)});
    header = list->horizontalHeader();
    EXPECT_EQ(header->visualIndex(2), 0);
    EXPECT_EQ(header->sectionSize(1), 140);
    EXPECT_EQ(list->SortColumn(), 1);
    EXPECT_FALSE(list->SortAscending());

    // Without the restore byte the given order stays.
    delete list;
    list = new CObjectListCtrl(owner.get());
    list->SetProfile(profile.get());
    // Has to be set before the state is loaded. The profile still says that the flag stands first,
    // yet it stays at place 2.
    list->SetRestoreSavedOrder(false);
    list->SetContent(TOPIC, 0, 0, {F_NUMBER, F_NAME, F_FLAG}, {});
    list->LoadColumnState(true);
    list->InitColumns(false, false, false, 0, 0xE8E8E8, false);
    EXPECT_EQ(list->horizontalHeader()->visualIndex(2), 2);

    // Project mode: nothing goes to the profile; without a project, defaults.
    const QString before = profile->GetString(QStringLiteral("ObjList30"), QStringLiteral("Field1"));
    Make({F_NUMBER, F_NAME}, {}, false);
    EXPECT_EQ(list->horizontalHeader()->sectionSize(0), OBJECT_LIST_DEFAULT_WIDTH);
    // From here the owner accepts setup requests, so the save goes into its table. The key joins
    // section and entry with a dash, as in "ObjList30-Field1".
    owner->project = true;
    list->horizontalHeader()->resizeSection(0, 77);
    list->StopFiller();
    list->SaveColumnState();
    EXPECT_EQ(owner->setup.value(QStringLiteral("ObjList30-Field1")), QStringLiteral("1,0,77,1"));
    EXPECT_EQ(profile->GetString(QStringLiteral("ObjList30"), QStringLiteral("Field1")), before);
    Make({F_NUMBER, F_NAME}, {}, false);
    EXPECT_EQ(list->horizontalHeader()->sectionSize(0), 77);
}

// Broken entries fall back to what the host gave.
TEST(ColumnStateTest, GarbageEntriesFallBackToDefaults)
{
    // Keeps the entries in memory, so Load can be fed any text; an absent entry reads as an empty
    // string.
    class Place : public CColumnStatePlace
    {
    public:
        QHash<QString, QString> values;
        QString Read(const QString &entry) override { return values.value(entry); }
        void Write(const QString &entry, const QString &value) override { values[entry] = value; }
        void Clear(const QString &entry) override { values[entry].clear(); }
    };
    // Makes fresh columns for each case, with field ids 1 to 3 in positions 0 to 2, since Load
    // changes the list it is given.
    auto columns = [] {
        QList<ObjectListColumn> list;
        for (int i = 0; i < 3; ++i) {
            ObjectListColumn c;
            c.fieldId = i + 1;
            c.order = i;
            list.append(c);
        }
        return list;
    };
    // The three texts are the stored entries, the rest is what Load must leave behind. Faults are
    // judged apart: bad positions bring back the given order but keep a sound width of 50. In
    // "0,0,2" the field id 2 outweighs the stored index 0, so the sort column is 1.
    struct Case {
        const char *field1, *field2, *sorting;
        int order0, order1, width0, sort;
        bool visible0;
    };
    const Case cases[] = {
        {"abc", "x,y", "q", 0, 1, 0, -1, true},              // letters
        {"1,0,-5,1", "1,1,99999999,1", "", 0, 1, 0, -1, true}, // widths out of range
        {"1,1,50,1", "1,1,60,1", "", 0, 1, 50, -1, true},    // repeated positions
        {"1,7,50,1", "1,0,60,1", "", 0, 1, 50, -1, true},    // position past the columns
        {"1,1,50,1", "1,0,60,1", "5,1", 1, 0, 50, -1, true}, // sort past the columns
        {"0,0,50,1", "1,0,60,1", "0,1", 0, 0, 50, -1, false}, // sort by a hidden column
        {"1,2,50,0", "1,0,60,1", "1,0", 2, 0, 50, 1, true},  // sound, as written before the field
        {"1,2,50,0", "1,0,60,1", "0,0,2", 2, 0, 50, 1, true}, // the field names the column
        {"1,2,50,0", "1,0,60,1", "1,0,9", 2, 0, 50, -1, true}, // its field is gone
        {"1,2,50,0", "1,0,60,1", "1,0,x", 2, 0, 50, -1, true}, // a field that does not parse
    };
    for (const Case &c : cases) {
        Place place;
        place.values[QStringLiteral("Field1")] = QString::fromLatin1(c.field1);
        place.values[QStringLiteral("Field2")] = QString::fromLatin1(c.field2);
        place.values[QStringLiteral("Sorting")] = QString::fromLatin1(c.sorting);
        QList<ObjectListColumn> list = columns();
        // Starts at a value that no case expects, so a Load that left it untouched would fail.
        int sort = 9;
        bool ascending = false;
        CColumnState::Load(place, TOPIC, true, list, sort, ascending);
        EXPECT_EQ(list[0].order, c.order0) << c.field1 << " " << c.field2;
        EXPECT_EQ(list[1].order, c.order1) << c.field1 << " " << c.field2;
        EXPECT_EQ(list[0].width, c.width0) << c.field1;
        EXPECT_EQ(list[0].visible, c.visible0) << c.field1;
        EXPECT_EQ(sort, c.sort) << c.sorting;
    }
}

TEST_F(ObjectListTest, WorkerMeasuresWidestTextsAndStopsCleanly)
{
    QList<std::uint32_t> keys;
    keys.append(std::uint32_t(owner->Add(1, QStringLiteral("short"))));
    keys.append(std::uint32_t(owner->Add(2, QStringLiteral("a considerably longer name"))));
    Make({F_NUMBER, F_NAME}, keys);
    Finish();
    // After the fill the placeholder is the widest text of the column, or the title with its
    // blanks if that is wider.
    EXPECT_EQ(list->PlaceholderText(1), QStringLiteral("a considerably longer name"));
    EXPECT_EQ(list->PlaceholderText(0), QStringLiteral("Number       ")); // title wider

    // Two fills at once: the first worker is stopped before the rows change.
    QList<std::uint32_t> many;
    for (int i = 0; i < 3000; ++i)
        many.append(keys[0]);
    list->SetRows(0, 0, many);
    // Replaces the rows while the first worker may still be busy with 3000 entries. Only the short
    // name remains, so the placeholder must return to the title and not keep the long name
    // measured earlier.
    list->SetRows(0, 0, {keys[0]});
    Finish();
    EXPECT_EQ(list->PlaceholderText(1), QStringLiteral("Name       "));

    // Destroyed mid-run: the worker ends first and asks nothing afterwards.
    list->SetRows(0, 0, many);
    delete list;
    list = nullptr;
    // Read after the delete, so requests answered while the worker was being stopped are included;
    // from then on the count must not move.
    const int requests = owner->requests;
    QTest::qWait(50);
    QCoreApplication::processEvents();
    EXPECT_EQ(owner->requests, requests);
}

} // namespace
