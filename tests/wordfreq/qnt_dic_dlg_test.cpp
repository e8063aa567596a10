/*
 * Drives the dictionary window CQntDicDlg through its tree, lists, tool bar and file commands, and
 * checks the document rows and files that result. A test adds rows, calls Open and acts; the
 * fixture answers the window's questions, collects its messages and supplies the file names it
 * asks for. Clicks leave the window as requests to FakeOwner, which passes them back to
 * CQntDicDlg::HandleOwnerClick, so selecting by mouse needs both. Closing writes the dictionary
 * file, and several tests then read it or open the window again to see what was kept.
 */
#include "data/object_doc_fixture.h"

#include "data/object_rich_text.h"
#include "data/pane_records.h"
#include "data/topic.h"
#include "shell/profile.h"
#include "ui/rich_edit50_ctrl.h"
#include "wordfreq/dictionary_file.h"
#include "wordfreq/qnt_dic_dlg.h"
#include "support/shipped_key_tables.h"
#include "wordfreq/qnt_dic_lists.h"
#include "wordfreq/qnt_dic_tree.h"
#include "wordfreq/word_files.h"

#include <QAction>
#include <QCoreApplication>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QApplication>
#include <QClipboard>
#include <QTest>
#include <QWidget>

#include <cerrno>
#include <cstring>

namespace
{

// The main window's part: requests answered from the document, clicks
// handled as the main window does.
class FakeOwner : public QWidget, public CPaneRequestReceiver
{
public:
    // An ObjectNotify is a click: its id is noted and the window's own handler does the work. Any
    // other request goes to the document, whose answer is returned.
    bool OnPaneRequest(PaneRequest &request) override
    {
        if (auto *notify = dynamic_cast<ObjectNotify *>(&request)) {
            clicks << notify->id;
            CQntDicDlg::HandleOwnerClick(*doc, dialog, *notify);
            return true;
        }
        return doc->AnswerRequest(request);
    }
    // Not owned; the fixture sets it before a window exists.
    CTalDoc *doc = nullptr;
    // Turns null when the window deletes itself, so no stale address is left between a close and
    // the next Open.
    QPointer<CQntDicDlg> dialog;
    // Ids in the order of the clicks, with 0 for a click beside the items.
    QList<int> clicks;
};

// Rows go in first, then Open shows them. The members chosen and answer hold the reply to the next
// file dialog or question and must be set before the command that asks; told and asked collect
// what the window said. After CloseWindow a test may call Open again on the same document and
// profile.
class QntDicDlgTest : public ObjectDocTest
{
protected:
    void SetUp() override
    {
        ObjectDocTest::SetUp();
        // Where a text has two %s, the path fills the first and the reason the second. In the last
        // entry the part after the line break is the tool tip.
        UseUiStrings({{5749, QStringLiteral("Word")}, {5750, QStringLiteral("Category")},
                      {101038, QStringLiteral("Categories")}, {105904, QStringLiteral("not written %s: %s; the earlier file is kept")},
                      {105906, QStringLiteral("not written %s: %s")},
                      {105963, QStringLiteral("unreadable %s")}, {105975, QStringLiteral("unsaved in %s")},
                      {8, QStringLiteral("Close\nClose the window")}});
        doc->DefineMemoryTopics();
        // The recording pane would take the renames that belong to the tree.
        doc->m_panes.Unregister(pane.get());
        profile.SetPath(dir.filePath(QStringLiteral("profile.ini")));
        owner.doc = doc.get();
        // Lies in the test's own folder and does not exist until a test or a closing window writes
        // it.
        doc->m_wordSettings.m_strDictionaryPath = dir.filePath(QStringLiteral("dict.tld"));
    }

    void TearDown() override
    {
        // Comes before the base class tears down, since the window was given pointers to the
        // document and the profile. After CloseWindow the pointer is null and the delete does
        // nothing.
        delete dlg.data();
        ObjectDocTest::TearDown();
    }

    // The parent is not checked, so a test can name one that does not exist. In state the bit of
    // value 2 means expanded.
    int AddCategory(const QString &name, int parent, int state = 0)
    {
        return AddRow(TOPIC_DICT_CATEGORIES, {{CATEGORY_FIELD_PARENT, parent}, {CATEGORY_FIELD_STATE, state}},
                      {{CATEGORY_FIELD_NAME, name}});
    }
    int AddWord(const QString &word, int category)
    {
        return AddRow(TOPIC_DICT_WORDS, {{DICT_WORD_FIELD_CAT, category}}, {{DICT_WORD_FIELD_WORD, word}});
    }

    // The handlers are set before the window is shown, so it finds them in place from the start.
    // The lambdas read chosen and answer only when called, which lets a test change the reply
    // while the window is open.
    void Open()
    {
        dlg = new CQntDicDlg(&owner, doc.get(), &profile);
        owner.dialog = dlg;
        // An empty name counts as a cancelled file dialog.
        dlg->m_chooseFile = [this](int, bool, const QString &, const QString &) { return chosen; };
        // What is asked through m_ask is always confirmed; tests steer only the question with yes,
        // no and cancel.
        dlg->m_ask = [](int) { return true; };
        dlg->m_askYesNoCancel = [this](const QString &question) {
            asked << question;
            return answer;
        };
        dlg->m_tell = [this](const QString &text) { told << text; };
        // Begins the rename at once instead of later, so the editor is already open when
        // OnNewCategory returns and can be checked on the next line.
        dlg->m_postBeginRename = [this](int topic, int id) { doc->BeginLabelEdit(topic, id); };
        dlg->show();
        dlg->RegisterPanes(doc->GetPanes());
    }

    void CloseWindow()
    {
        dlg->close();
        // A window that deletes itself on closing only posts the deletion, and no event loop runs
        // here to carry it out. Sending these events by hand does it, and a later Open starts with
        // nothing left over.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(dlg.isNull()); // the window deletes itself
    }

    // Looked up again at each call, because the items go with the window and a reopened one has
    // new items.
    QTreeWidgetItem *Item(int id) const { return dlg->TreePane()->ItemOf(id); }
    // Gives 0 for a category at the top, whose parent is the root item. The id must be in the
    // tree, since the item found is used without a check.
    int ParentOf(int id) const { return CQntDicCategoryTree::ItemId(Item(id)->parent()); }
    int IndexOf(int id) const { return Item(id)->parent()->indexOfChild(Item(id)); }
    // Ids below the root, in tree order.
    CIdArray TreeOrder() const
    {
        CIdArray ids;
        dlg->CollectCategoryIds(dlg->RootItem(), ids);
        return ids;
    }
    // Uses the tree's click notification rather than the current item, so the selection is made as
    // by a user. Id 0 stands for the root item.
    void Select(int id)
    {
        dlg->NotifyTreeClick(id == 0 ? dlg->RootItem() : Item(id), QPoint());
    }
    // The constructor takes a single id, so the whole list is set afterwards. For an empty list
    // value(0) gives 0 instead of failing.
    static CDragObject Payload(int topic, QList<std::uint32_t> ids)
    {
        CDragObject payload(std::uint32_t(topic), ids.value(0));
        payload.m_ids = ids;
        return payload;
    }
    QString Name(int id) { return Text(TOPIC_DICT_CATEGORIES, id, CATEGORY_FIELD_NAME); }
    // A file that cannot be opened gives no bytes, so a missing and an empty file look the same.
    QByteArray FileBytes(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    CProfile profile;
    FakeOwner owner;
    // A QPointer, because the window deletes itself when closed and TearDown must be able to tell.
    QPointer<CQntDicDlg> dlg;
    QString chosen;
    QStringList told;
    QStringList asked;
    // Cancel by default, so an unexpected question changes nothing.
    int answer = QMessageBox::Cancel;
};

TEST_F(QntDicDlgTest, CategoriesWithMissingOrCyclicParentsShowUnderTheRootAndAreWritten)
{
    const int a = AddCategory(QStringLiteral("A"), 0);
    const int b = AddCategory(QStringLiteral("B"), a);
    const int orphan = AddCategory(QStringLiteral("Orphan"), 999);
    const int d = AddCategory(QStringLiteral("D"), 0);
    const int e = AddCategory(QStringLiteral("E"), d);
    // A cycle can only be made afterwards: e needs the id of d as its parent, and d needs the id
    // of e.
    SetInt(TOPIC_DICT_CATEGORIES, d, CATEGORY_FIELD_PARENT, e); // d <-> e
    const int self = AddCategory(QStringLiteral("Self"), 0);
    SetInt(TOPIC_DICT_CATEGORIES, self, CATEGORY_FIELD_PARENT, self);
    AddWord(QStringLiteral("haus"), orphan);
    Open();

    EXPECT_EQ(ParentOf(a), 0);
    EXPECT_EQ(ParentOf(b), a);
    EXPECT_EQ(ParentOf(orphan), 0);
    EXPECT_EQ(ParentOf(self), 0);
    // The cycle hangs together below the root.
    EXPECT_TRUE((ParentOf(d) == 0 && ParentOf(e) == d) || (ParentOf(e) == 0 && ParentOf(d) == e));
    // Six rows, six items: none is lost and none is shown twice, though three of them have no path
    // to the root.
    EXPECT_EQ(TreeOrder().size(), 6);

    CloseWindow();
    EXPECT_TRUE(told.isEmpty());
    EXPECT_EQ(Count(TOPIC_DICT_CATEGORIES), 6);
    EXPECT_EQ(Count(TOPIC_DICT_WORDS), 1);
    QString text;
    ASSERT_EQ(ReadWordTextFile(doc->m_wordSettings.m_strDictionaryPath, text), WordFileStatus::Ok);
    int categories = 0;
    // Words and categories come as records of one list, so the words are passed over. All six
    // categories must be in the file, the orphan and the cycle included.
    for (const DictionaryFileRecord &record : CDictionaryFile::Parse(text))
        categories += record.isCategory ? 1 : 0;
    EXPECT_EQ(categories, 6);
}

TEST_F(QntDicDlgTest, NewCategoriesGoFirstUnderTheChosenParent)
{
    const int a = AddCategory(QStringLiteral("A"), 0);
    const int b = AddCategory(QStringLiteral("B"), a);
    Open();
    struct Case { bool treeView; int selected; int parent; };
    const Case cases[] = {
        {true, 0, 0},  // root selected: first top-level category
        {true, a, a},  // a category selected: its first child
        {false, a, 0}, // list view: always top level
    };
    for (const Case &c : cases) {
        // The command flips the view, so it is called only if the other one is showing.
        if (dlg->IsTreeView() != c.treeView)
            dlg->OnToggleView();
        if (c.treeView)
            Select(c.selected);
        else
            doc->GetPanes().SelectObject(TOPIC_DICT_CATEGORIES, c.selected);
        // A new row gets a key above all present ones, so the largest key before and after tells
        // whether a category was made and which one.
        const int before = Store().GetLargestKey(TOPIC_DICT_CATEGORIES);
        dlg->OnNewCategory();
        const int id = Store().GetLargestKey(TOPIC_DICT_CATEGORIES);
        ASSERT_GT(id, before);
        EXPECT_EQ(Int(TOPIC_DICT_CATEGORIES, id, CATEGORY_FIELD_PARENT), c.parent);
        // The stored parent and the place in the tree are checked apart, as one could be right
        // without the other.
        EXPECT_EQ(ParentOf(id), c.parent);
        EXPECT_EQ(IndexOf(id), 0);
        EXPECT_EQ(Name(id), QStringLiteral("Category %1").arg(id));
        EXPECT_GE(dlg->CategoryList()->GetRowCount(), 3);
        // In the tree its name is open for renaming.
        EXPECT_EQ(CREdit4List::Active() != nullptr, c.treeView);
        // An editor left open would last into the list view case, which expects none.
        CREdit4List::DestroyActive();
    }
    // The category added under A was put before B and must not have moved it elsewhere.
    EXPECT_EQ(ParentOf(b), a);
}

// New word opens the new row's word for typing: the word typed lands there
// and nowhere else; each category shows the number of words it holds.
TEST_F(QntDicDlgTest, NewWordTakesTheWordTypedNextAndCategoriesCountTheirWords)
{
    const int animals = AddCategory(QStringLiteral("Tiere"), 0);
    const int other = AddCategory(QStringLiteral("Andere"), 0);
    const int hund = AddWord(QStringLiteral("Hund"), animals);
    const int katze = AddWord(QStringLiteral("Katze"), animals);
    Open();
    Select(animals);
    CQntDicWordList *words = dlg->WordList();
    ASSERT_EQ(words->GetRowCount(), 2);
    dlg->ToolBar()->Button(CQntDicDlg::CMD_NEW_WORD)->trigger();
    // Lets queued events run, so an editor opened through one of them is there when it is asked
    // for.
    QApplication::processEvents();
    QWidget *typing = words->Editor();
    ASSERT_NE(typing, nullptr);
    ASSERT_GE(words->EditRow(), 0);
    const int added = int(words->Model()->KeyAt(words->EditRow()));
    // If the row being edited had one of the old keys, the typing below would overwrite that word.
    EXPECT_NE(added, hund);
    EXPECT_NE(added, katze);
    QTest::keyClicks(typing, QStringLiteral("Vogel"));
    QTest::keyClick(typing, Qt::Key_Return);
    QApplication::processEvents();

    EXPECT_EQ(doc->FindCategoryWord(animals, QStringLiteral("Vogel")), added);
    EXPECT_EQ(Count(TOPIC_DICT_WORDS), 3);
    EXPECT_EQ(Text(TOPIC_DICT_WORDS, hund, DICT_WORD_FIELD_WORD), QStringLiteral("Hund"));
    EXPECT_EQ(Text(TOPIC_DICT_WORDS, katze, DICT_WORD_FIELD_WORD), QStringLiteral("Katze"));
    EXPECT_EQ(words->GetRowCount(), 3);

    // The count column of the category list, as painted.
    dlg->OnToggleView();
    CQntDicCategoryList *list = dlg->CategoryList();
    // The way from field to column has two steps, first the column's record and then the section
    // that shows it. A negative section means there is no such column to read.
    const int section = list->SectionOfRecord(list->RecordOfField(DICT_CATEGORY_FIELD_WORD_COUNT));
    ASSERT_GE(section, 0);
    // Finds the row by key at each call, so it does not matter if the list changes its order in
    // between.
    auto shown = [&](int category) {
        const int row = int(list->Model()->Keys().indexOf(std::uint32_t(category)));
        return list->model()->data(list->model()->index(row, section)).toString();
    };
    EXPECT_EQ(shown(animals), QStringLiteral("3"));
    EXPECT_EQ(Int(TOPIC_DICT_CATEGORIES, animals, DICT_CATEGORY_FIELD_WORD_COUNT), 3);
    EXPECT_EQ(shown(other), QStringLiteral("0"));
    // Of the three words Katze moves over, which turns 3 and 0 into 2 and 1. Deleting Hund then
    // leaves only Vogel, and the shown count has to follow a change made in the document and not
    // in the window.
    ASSERT_TRUE(dlg->MoveWordsTo({std::uint32_t(katze)}, other));
    EXPECT_EQ(shown(animals), QStringLiteral("2"));
    EXPECT_EQ(shown(other), QStringLiteral("1"));
    ASSERT_TRUE(doc->DeleteObject(TOPIC_DICT_WORDS, hund));
    EXPECT_EQ(shown(animals), QStringLiteral("1"));
}

// Each new word is selected alone: "Remove words" after a second new word
// removes that word only, and the file written at the close keeps the first.
TEST_F(QntDicDlgTest, RemoveWordsAfterTwoNewWordsRemovesTheSecondOnly)
{
    const int animals = AddCategory(QStringLiteral("Tiere"), 0);
    Open();
    Select(animals);
    CQntDicWordList *words = dlg->WordList();
    // Returns the id of the new word, or 0 if no editor opened, so no keys are sent to a null
    // widget.
    auto newWord = [&](const QString &typed) {
        dlg->ToolBar()->Button(CQntDicDlg::CMD_NEW_WORD)->trigger();
        QApplication::processEvents();
        QWidget *typing = words->Editor();
        if (!typing)
            return 0;
        // Has to be read before Return, since no row is being edited once the edit has ended.
        const int id = int(words->Model()->KeyAt(words->EditRow()));
        QTest::keyClicks(typing, typed);
        QTest::keyClick(typing, Qt::Key_Return);
        QApplication::processEvents();
        return id;
    };
    const int vogel = newWord(QStringLiteral("Vogel"));
    const int maus = newWord(QStringLiteral("Maus"));
    ASSERT_NE(vogel, 0);
    ASSERT_NE(maus, 0);
    // The list must have the focus back after Return, with only the newest word selected, because
    // the command below works on the selection.
    ASSERT_TRUE(words->hasFocus());
    QList<std::uint32_t> selected;
    words->GetSelectedKeys(selected);
    EXPECT_EQ(selected, QList<std::uint32_t>{std::uint32_t(maus)});

    dlg->ToolBar()->Button(CQntDicDlg::CMD_DELETE_WORDS)->trigger();
    QApplication::processEvents();
    EXPECT_EQ(doc->FindCategoryWord(animals, QStringLiteral("Vogel")), vogel);
    EXPECT_EQ(doc->FindCategoryWord(animals, QStringLiteral("Maus")), 0);
    CloseWindow();
    const QByteArray bytes = FileBytes(doc->m_wordSettings.m_strDictionaryPath); // UTF-16
    // fromUtf16 counts 16-bit units, so the number of bytes is halved.
    const QString file = QString::fromUtf16(reinterpret_cast<const char16_t *>(bytes.constData()),
                                            bytes.size() / 2);
    EXPECT_TRUE(file.contains(QStringLiteral("Vogel"))) << file.toStdString();
    EXPECT_FALSE(file.contains(QStringLiteral("Maus"))) << file.toStdString();
}

TEST_F(QntDicDlgTest, RenamesRefuseUsedAndEmptyNames)
{
    const int a = AddCategory(QStringLiteral("Tiere"), 0);
    const int b = AddCategory(QStringLiteral("Pflanzen"), 0);
    Open();
    struct Case { QString typed; QString name; };
    // The rows build on one another: the first one sets the name, with the blanks at both ends cut
    // off, and the other two must leave it standing.
    const Case cases[] = {
        {QStringLiteral("  Vögel "), QStringLiteral("Vögel")},
        {QStringLiteral("PFLANZEN"), QStringLiteral("Vögel")}, // used by b, whatever the case
        {QStringLiteral("   "), QStringLiteral("Vögel")},      // no name
    };
    for (const Case &c : cases) {
        ASSERT_TRUE(doc->BeginLabelEdit(TOPIC_DICT_CATEGORIES, a));
        CREdit4List *editor = CREdit4List::Active();
        ASSERT_NE(editor, nullptr);
        editor->EditControl()->setPlainText(c.typed);
        // True asks for the text to be taken. A refused name still closes the editor, which the
        // check of IsRenaming below confirms in each case.
        editor->EndEdit(true);
        EXPECT_EQ(Name(a), c.name) << c.typed.toStdString();
        EXPECT_FALSE(dlg->IsRenaming());
    }
    EXPECT_EQ(Name(b), QStringLiteral("Pflanzen"));
    // A double click on the root item opens no editor.
    dlg->OnTreeDoubleClick(dlg->RootItem());
    EXPECT_EQ(CREdit4List::Active(), nullptr);
}

TEST_F(QntDicDlgTest, DroppedWordRecordsAndWordsAreFiledOnceEach)
{
    // The word records to be dragged come from a real word count, which needs a text with the
    // three words in it.
    doc->NewTextNamed(AddGroup(QStringLiteral("G")), QStringLiteral("T"),
                      RichTextFromPlainText(QStringLiteral("Hund Katze Maus")));
    doc->RunWordFrequency(0, nullptr);
    QHash<QString, std::uint32_t> records;
    CIdArray keys;
    Store().ListKeys(TOPIC_WORD_RECORDS, keys);
    for (int key : keys)
        records.insert(Text(TOPIC_WORD_RECORDS, key, WORD_RECORD_FIELD_WORD), std::uint32_t(key));
    const int animals = AddCategory(QStringLiteral("Tiere"), 0);
    const int other = AddCategory(QStringLiteral("Andere"), 0);
    AddWord(QStringLiteral("hund"), animals);
    Open();
    CQntDicWordList *words = dlg->WordList();
    // The count stores words in lower case, so "Hund" is found under "hund". A word missing from
    // the hash would give id 0 here.
    const CDragObject three = Payload(TOPIC_WORD_RECORDS, {records["hund"], records["katze"], records["maus"]});

    // No category selected: refused.
    EXPECT_EQ(words->DragOverPayload(three, 0), DROPEFFECT_NONE);
    Select(animals);
    EXPECT_EQ(words->GetRowCount(), 1);
    // Word records are copied and stay where they were, hence the copy effect. Objects of another
    // kind, such as texts, are refused even with a category selected.
    EXPECT_EQ(words->DragOverPayload(three, 0), DROPEFFECT_COPY);
    EXPECT_EQ(words->DragOverPayload(Payload(TOPIC_TEXTS, {1}), 0), DROPEFFECT_NONE);
    ASSERT_TRUE(words->DropPayload(three, 0));
    EXPECT_EQ(words->GetRowCount(), 3); // hund was there already
    EXPECT_EQ(Count(TOPIC_DICT_WORDS), 3);

    // Words onto a category: moved out of the list; onto their own: nothing.
    const int katze = doc->FindCategoryWord(animals, QStringLiteral("katze"));
    CQntDicCategoryList *list = dlg->CategoryList();
    const CDragObject one = Payload(TOPIC_DICT_WORDS, {std::uint32_t(katze)});
    // With 0 there is no category to take the words. Word records are refused by the category list
    // even over a category; they can be dropped on the word list only.
    EXPECT_EQ(list->DragOverPayload(one, 0), DROPEFFECT_NONE);
    EXPECT_EQ(list->DragOverPayload(Payload(TOPIC_WORD_RECORDS, {records["maus"]}), other), DROPEFFECT_NONE);
    ASSERT_TRUE(list->DropPayload(one, animals));
    EXPECT_EQ(words->GetRowCount(), 3);
    ASSERT_TRUE(list->DropPayload(one, other));
    EXPECT_EQ(Int(TOPIC_DICT_WORDS, katze, DICT_WORD_FIELD_CAT), other);
    EXPECT_EQ(words->GetRowCount(), 2);
    // The same onto a tree item; the root item takes no words.
    const int maus = doc->FindCategoryWord(animals, QStringLiteral("maus"));
    const CDragObject mouse = Payload(TOPIC_DICT_WORDS, {std::uint32_t(maus)});
    // False is the Shift state, which a drop of words has no need of.
    EXPECT_FALSE(dlg->Tree()->DropPayload(mouse, dlg->RootItem(), false));
    EXPECT_TRUE(dlg->Tree()->DropPayload(mouse, Item(other), false));
    EXPECT_EQ(Int(TOPIC_DICT_WORDS, maus, DICT_WORD_FIELD_CAT), other);
    EXPECT_EQ(words->GetRowCount(), 1);

    // Deleting all categories empties the list shown.
    dlg->OnDeleteAllCategories();
    EXPECT_EQ(Count(TOPIC_DICT_CATEGORIES), 0);
    EXPECT_EQ(words->GetRowCount(), 0);
    EXPECT_EQ(TreeOrder().size(), 0);
}

TEST_F(QntDicDlgTest, CategoryMovesCarryTheirSubtreeAndNeverEnterIt)
{
    const int a = AddCategory(QStringLiteral("A"), 0);
    const int a1 = AddCategory(QStringLiteral("A1"), a);
    const int a2 = AddCategory(QStringLiteral("A2"), a);
    const int a11 = AddCategory(QStringLiteral("A11"), a1);
    const int b = AddCategory(QStringLiteral("B"), 0);
    const int c = AddCategory(QStringLiteral("C"), 0);
    Open();
    CQntDicCategoryTree *tree = dlg->Tree();
    auto drag = [&](int id) { return Payload(TOPIC_DICT_CATEGORIES, {std::uint32_t(id)}); };

    // Onto itself or into its own subtree: refused while dragging.
    EXPECT_EQ(tree->DragOverPayload(drag(a), Item(a), false), DROPEFFECT_NONE);
    EXPECT_EQ(tree->DragOverPayload(drag(a), Item(a11), true), DROPEFFECT_NONE);
    // The drop is refused as well and not only the drag over it: A under A11 would make A its own
    // ancestor and cut the branch off from the root.
    EXPECT_FALSE(tree->DropPayload(drag(a), Item(a11), true));
    // Both marks must be gone after a refused drop, or the tree would go on showing a target.
    EXPECT_EQ(tree->DropHighlightItem(), nullptr);
    EXPECT_EQ(tree->InsertLineItem(), nullptr);
    // Feedback: the insertion line without Shift, the highlight with it.
    EXPECT_EQ(tree->DragOverPayload(drag(a), Item(c), false), DROPEFFECT_MOVE);
    // The line says that A will stand beside C, the highlight that it will go inside C.
    EXPECT_EQ(tree->InsertLineItem(), Item(c));
    EXPECT_EQ(tree->DragOverPayload(drag(a), Item(c), true), DROPEFFECT_MOVE);
    EXPECT_EQ(tree->DropHighlightItem(), Item(c));

    // After c without Shift: the whole subtree in its order.
    ASSERT_TRUE(tree->DropPayload(drag(a), Item(b), false));
    // Dropped on B without Shift, A comes right after it on the same level and takes A1, A11 and
    // A2 along.
    EXPECT_EQ(TreeOrder(), (CIdArray{b, a, a1, a11, a2, c}));
    EXPECT_EQ(tree->InsertLineItem(), nullptr);
    // With Shift: the first child of the target; the parent is written.
    ASSERT_TRUE(tree->DropPayload(drag(a), Item(c), true));
    EXPECT_EQ(ParentOf(a), c);
    // The row has to carry the new parent as well, since the tree alone would lose the move at the
    // close.
    EXPECT_EQ(Int(TOPIC_DICT_CATEGORIES, a, CATEGORY_FIELD_PARENT), c);
    EXPECT_EQ(TreeOrder(), (CIdArray{b, c, a, a1, a11, a2}));
    // Onto the root item: the first top-level category.
    ASSERT_TRUE(tree->DropPayload(drag(a11), dlg->RootItem(), false));
    // A11 leaves A1 and stands before B. What is left of the branch stays under C.
    EXPECT_EQ(TreeOrder(), (CIdArray{a11, b, c, a, a1, a2}));
    EXPECT_EQ(Int(TOPIC_DICT_CATEGORIES, a11, CATEGORY_FIELD_PARENT), 0);
    // The category moved is the selected one afterwards.
    EXPECT_EQ(dlg->GetSelectedCategory(), a11);

    // The moved order survives the close (file order) and a reopen.
    CloseWindow();
    Open();
    // Compared by name, so the check does not depend on the ids after the reopen.
    QStringList names;
    QList<int> levels;
    for (const auto &[id, level] : dlg->CollectExportLines()) {
        names << Name(id);
        levels << level;
    }
    EXPECT_EQ(names, (QStringList{"A11", "B", "C", "A", "A1", "A2"}));
    // A11 is now at the top with level 0; A stands under C with level 1, and its two children have
    // level 2.
    EXPECT_EQ(levels, (QList<int>{0, 0, 0, 1, 2, 2}));
}

TEST_F(QntDicDlgTest, CollapseIsKeptOverAReopen)
{
    // State 2 makes both categories start expanded, so the collapse below is a real change.
    const int open = AddCategory(QStringLiteral("Offen"), 0, 2);
    AddCategory(QStringLiteral("Kind 1"), open);
    const int shut = AddCategory(QStringLiteral("Zu"), 0, 2);
    AddCategory(QStringLiteral("Kind 2"), shut);
    Open();
    EXPECT_TRUE(Item(open)->isExpanded());
    ASSERT_TRUE(Item(shut)->isExpanded());
    Item(shut)->setExpanded(false); // the user's collapse
    // The bit is cleared as soon as the item collapses and not only at the close.
    EXPECT_EQ(Int(TOPIC_DICT_CATEGORIES, shut, CATEGORY_FIELD_STATE) & 2, 0);
    CloseWindow();
    Open();
    const CIdArray ids = TreeOrder();
    // The order is Offen, Kind 1, Zu, Kind 2, so the two parents are at 0 and 2. The size must be
    // right before these are used.
    ASSERT_EQ(ids.size(), 4);
    EXPECT_TRUE(Item(ids[0])->isExpanded());
    EXPECT_FALSE(Item(ids[2])->isExpanded());
    EXPECT_EQ(Name(ids[2]), QStringLiteral("Zu"));
}

TEST_F(QntDicDlgTest, DictionaryFilesAreCheckedBeforeUseAndNeverLostOnAFailedWrite)
{
    const int a = AddCategory(QStringLiteral("A"), 0);
    AddWord(QStringLiteral("haus"), a);
    const QString own = doc->m_wordSettings.m_strDictionaryPath;
    Open();

    // A file that is not text: told, dictionary and path stay.
    QFile binary(dir.filePath(QStringLiteral("bin.tld")));
    ASSERT_TRUE(binary.open(QIODevice::WriteOnly));
    // The length is given because a QByteArray made from the literal alone would end at the first
    // zero byte.
    binary.write(QByteArray("A\0\0\tB", 6));
    binary.close();
    chosen = binary.fileName();
    dlg->OnOpenDictionary();
    EXPECT_EQ(told.size(), 1);
    EXPECT_EQ(Count(TOPIC_DICT_CATEGORIES), 1);
    EXPECT_EQ(doc->m_wordSettings.m_strDictionaryPath, own);

    // Save as, then open that file: the dictionary is replaced and the path taken.
    chosen = dir.filePath(QStringLiteral("copy.tld"));
    dlg->OnSaveDictionaryAs();
    // After saving under a new name the window goes on with the new file, so later saves go there.
    EXPECT_EQ(doc->m_wordSettings.m_strDictionaryPath, chosen);
    AddCategory(QStringLiteral("Extra"), 0);
    answer = QMessageBox::No; // the extra category is an unsaved change, given up
    dlg->OnOpenDictionary();
    // The list was not emptied before, so the 1 also shows that the attempt with the binary file
    // asked nothing.
    EXPECT_EQ(asked.size(), 1);
    EXPECT_EQ(Count(TOPIC_DICT_CATEGORIES), 1);
    EXPECT_EQ(TreeOrder().size(), 1);
    // Importing adds to the dictionary where opening replaces it. The same file comes in again and
    // nothing is merged by name, which makes 1 + 1 categories and 1 + 1 words.
    dlg->OnImportDictionary();
    EXPECT_EQ(Count(TOPIC_DICT_CATEGORIES), 2);
    EXPECT_EQ(TreeOrder().size(), 2);
    EXPECT_EQ(Count(TOPIC_DICT_WORDS), 2);

    // A close that cannot write: told, the dictionary in memory kept.
    told.clear();
    doc->m_wordSettings.m_strDictionaryPath = dir.filePath(QStringLiteral("missing/dict.tld"));
    // The window closes although its file cannot be written, and CloseWindow checks that it is
    // gone. The rows then live on in the document only.
    CloseWindow();
    ASSERT_EQ(told.size(), 1);
    // The reason is named; no earlier file is spoken of where there was none.
    EXPECT_EQ(told[0], QStringLiteral("not written %1: %2")
                           .arg(doc->m_wordSettings.m_strDictionaryPath,
                                QString::fromLocal8Bit(std::strerror(ENOENT))));
    EXPECT_EQ(Count(TOPIC_DICT_CATEGORIES), 2);
    EXPECT_EQ(Count(TOPIC_DICT_WORDS), 2);
}

// Open after edits asks first: cancel keeps everything, no gives the edits
// up, yes writes them to the dictionary's own file before the other comes
// in, and a refused write keeps the dictionary. Only looking at the tree
// (collapsing a branch) asks nothing.
TEST_F(QntDicDlgTest, OpenAfterEditsAsksToSaveThemFirst)
{
    const QString own = doc->m_wordSettings.m_strDictionaryPath;
    const QString other = dir.filePath(QStringLiteral("other.tld"));
    const int a = AddCategory(QStringLiteral("Eigen"), 0, 2);
    const int a1 = AddCategory(QStringLiteral("Kind"), a);
    // Writes the present rows first, so the window starts with a dictionary that equals its file.
    ASSERT_TRUE(doc->WriteDictionaryFile(own, {a, a1}));
    ASSERT_TRUE(WriteWordTextFile(other, CDictionaryFile::CategoryLine(QStringLiteral("Fremd"), 0, 1, 0, 0)));
    // Kept to compare after each step: none of them may write to the other file.
    const QByteArray otherBytes = FileBytes(other);
    // New categories are named after their id, which the test does not foresee, so each is shown
    // as "New".
    auto names = [this] {
        QStringList out;
        for (int id : TreeOrder())
            out << (Name(id).startsWith(QStringLiteral("Category ")) ? QStringLiteral("New") : Name(id));
        return out.join(u'|').toStdString();
    };
    // With the root item selected the new category goes first at the top level, which is why "New"
    // stands in front. The editor opened for its name is closed, so no rename is left open when a
    // file is opened.
    auto edit = [this] {
        Select(0);
        dlg->OnNewCategory();
        CREdit4List::DestroyActive();
    };
    Open();

    Item(a)->setExpanded(false);
    chosen = other;
    dlg->OnOpenDictionary();
    EXPECT_TRUE(asked.isEmpty());
    EXPECT_EQ(names(), "Fremd");

    // The steps depend on their order. After "cancel" the edit is still there for "no" to give up;
    // "no" brings in dict.tld, and "yes" edits that one and saves it before other.tld replaces it.
    const struct {
        const char *step;
        int answer;
        const char *open;  // the file opened
        const char *shown; // the dictionary afterwards
    } steps[] = {
        {"cancel", QMessageBox::Cancel, "dict.tld", "New|Fremd"},
        {"no", QMessageBox::No, "dict.tld", "Eigen|Kind"},
        {"yes", QMessageBox::Yes, "other.tld", "Fremd"},
    };
    edit(); // a category beside "Fremd"
    for (const auto &step : steps) {
        SCOPED_TRACE(step.step);
        if (step.answer == QMessageBox::Yes)
            edit(); // beside "Eigen", saved in "dict.tld" before "other.tld" comes
        asked.clear();
        answer = step.answer;
        chosen = dir.filePath(QString::fromLatin1(step.open));
        // Read anew in each round, because an opened file becomes the dictionary's path. The
        // question must name the file that holds the unsaved dictionary, not the one about to be
        // opened.
        const QString before = doc->m_wordSettings.m_strDictionaryPath;
        dlg->OnOpenDictionary();
        ASSERT_EQ(asked.size(), 1);
        EXPECT_EQ(asked[0], QStringLiteral("unsaved in ") + before);
        EXPECT_EQ(names(), step.shown);
        EXPECT_EQ(doc->m_wordSettings.m_strDictionaryPath,
                  step.answer == QMessageBox::Cancel ? before : chosen);
        EXPECT_EQ(FileBytes(other), otherBytes); // given up or not yet saved
    }
    QString ownText;
    // Shows that "yes" did write: the new category is in dict.tld, though the window has gone on
    // to the other file.
    ASSERT_EQ(ReadWordTextFile(own, ownText), WordFileStatus::Ok);
    EXPECT_TRUE(ownText.contains(QStringLiteral("Category"))) << ownText.toStdString();
    EXPECT_FALSE(dlg->HasUnsavedChanges());

    // A write the disk refuses: told, and the dictionary with its edit stays.
    edit();
    told.clear();
    asked.clear();
    doc->m_wordSettings.m_strDictionaryPath = dir.filePath(QStringLiteral("missing/dict.tld"));
    answer = QMessageBox::Yes;
    chosen = own;
    const std::string kept = names();
    // The answer is yes but the save fails, so the chosen file must not be opened, since it would
    // replace the only copy of the edit.
    dlg->OnOpenDictionary();
    EXPECT_EQ(asked.size(), 1);
    EXPECT_EQ(told.size(), 1);
    EXPECT_EQ(names(), kept);
    EXPECT_TRUE(dlg->HasUnsavedChanges());
}

TEST_F(QntDicDlgTest, AFileUnreadableAtOpenIsNotWrittenOver)
{
    QFile file(doc->m_wordSettings.m_strDictionaryPath);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // A UTF-16 byte order mark, the letter A and a zero character. The literal is split because
    // the A would otherwise be read as part of the hex escape before it.
    file.write(QByteArray("\xFF\xFE" "A\0\0\0", 6));
    file.close();
    const QByteArray bytes = FileBytes(file.fileName());
    // Set by hand in place of a failed reading. While it is set, saving has to ask for another
    // file instead of using the dictionary's path.
    doc->m_bDictionaryUnreadable = true;
    AddCategory(QStringLiteral("Neu"), 0);

    // Cancelled: nothing written, the dictionary kept.
    Open();
    chosen.clear();
    // With no file chosen the save reports failure, so a caller can tell that the edits are still
    // only in memory.
    EXPECT_FALSE(dlg->SavePendingEdits());
    EXPECT_EQ(told.size(), 1);
    EXPECT_EQ(FileBytes(file.fileName()), bytes);
    EXPECT_EQ(Count(TOPIC_DICT_CATEGORIES), 1);
    // Another file chosen at the close: written there, which becomes the path.
    chosen = dir.filePath(QStringLiteral("other.tld"));
    CloseWindow();
    EXPECT_EQ(FileBytes(file.fileName()), bytes);
    EXPECT_EQ(doc->m_wordSettings.m_strDictionaryPath, chosen);
    // The flag belonged to the old file. It has to go together with the old path, now that the
    // dictionary has been written elsewhere.
    EXPECT_FALSE(doc->m_bDictionaryUnreadable);
    EXPECT_EQ(Count(TOPIC_DICT_CATEGORIES), 1);
    EXPECT_FALSE(FileBytes(chosen).isEmpty());
}

TEST_F(QntDicDlgTest, ToolBarFollowsTheSelection)
{
    const int a = AddCategory(QStringLiteral("A"), 0);
    AddWord(QStringLiteral("haus"), a);
    Open();
    CQntDicToolBar *bar = dlg->ToolBar();
    // Only the part after the line break of the command's text is the tool tip.
    EXPECT_EQ(CQntDicToolBar::ToolTipOf(CQntDicDlg::CMD_CLOSE), QStringLiteral("Close the window"));
    EXPECT_FALSE(bar->Button(CQntDicDlg::CMD_NEW_WORD)->isEnabled());
    EXPECT_FALSE(bar->Button(CQntDicDlg::CMD_DELETE_CATEGORY)->isEnabled());
    // New word without a category does nothing.
    dlg->OnNewWord();
    EXPECT_EQ(Count(TOPIC_DICT_WORDS), 1);
    Select(a);
    EXPECT_TRUE(bar->Button(CQntDicDlg::CMD_NEW_WORD)->isEnabled());
    EXPECT_TRUE(bar->Button(CQntDicDlg::CMD_DELETE_CATEGORY)->isEnabled());
    // This button depends on the words selected in the list, so a category alone does not enable
    // it.
    EXPECT_FALSE(bar->Button(CQntDicDlg::CMD_DELETE_WORDS)->isEnabled());
    // Other selections with id 0 clear the tree's.
    doc->GetPanes().SelectObject(TOPIC_TEXTS, 0);
    EXPECT_EQ(dlg->GetSelectedCategory(), 0);
}

} // namespace

namespace
{

TEST_F(QntDicDlgTest, ExportHandsOverTheTreeWithLevelsAndTellsAFailure)
{
    const int a = AddCategory(QStringLiteral("A"), 0);
    const int a1 = AddCategory(QStringLiteral("A1"), a);
    const int a11 = AddCategory(QStringLiteral("A11"), a1);
    const int b = AddCategory(QStringLiteral("B"), 0);
    Open();
    std::vector<std::pair<int, int>> handed;
    QString path;
    bool result = true;
    // Takes the place of the real export: it notes what it is given, writes no file, and can be
    // made to fail through result.
    dlg->m_exportRtf = [&](const std::vector<std::pair<int, int>> &lines, const QString &file, QString *error) {
        handed = lines;
        path = file;
        if (!result)
            *error = QStringLiteral("disk full");
        return result;
    };
    chosen.clear(); // cancelled: nothing exported
    dlg->OnExportRtf();
    EXPECT_TRUE(handed.empty());
    chosen = dir.filePath(QStringLiteral("dict.rtf"));
    dlg->OnExportRtf();
    // Depth first, each category before its children, with level 0 at the top. WriteDictionaryRtf
    // takes its lines in this form.
    EXPECT_EQ(handed, (std::vector<std::pair<int, int>>{{a, 0}, {a1, 1}, {a11, 2}, {b, 0}}));
    EXPECT_EQ(path, chosen);
    EXPECT_TRUE(told.isEmpty());
    result = false;
    dlg->OnExportRtf();
    // The user is told the text that the export put into its error, and nothing was told for the
    // export that worked.
    EXPECT_EQ(told, QStringList{QStringLiteral("disk full")});
}

TEST_F(QntDicDlgTest, ViewAndPlacementAreKeptInTheProfile)
{
    Open();
    EXPECT_TRUE(dlg->IsTreeView());
    dlg->OnToggleView();
    EXPECT_FALSE(dlg->Tree()->isVisible());
    EXPECT_TRUE(dlg->CategoryList()->isVisible());
    dlg->setGeometry(40, 50, 700, 480);
    CloseWindow();
    // The default passed is 1, so a result of 0 can only come from an entry that was written.
    EXPECT_EQ(profile.GetInt(QStringLiteral("QntDic"), QStringLiteral("CatTreeView"), 1), 0);
    Open();
    EXPECT_FALSE(dlg->IsTreeView());
    EXPECT_EQ(dlg->size(), QSize(700, 480));
    CloseWindow();
    // A placement of fewer than ten numbers is not used.
    profile.WriteString(QStringLiteral("QntDic"), QStringLiteral("WindowPos"), QStringLiteral("0,1,0,0,0,0,10,10,300"));
    Open();
    // The string has nine numbers. The window must then take its default size and not the first
    // nine values, nor the 700 by 480 from before.
    EXPECT_EQ(dlg->size(), QSize(640, 440));
}

} // namespace

namespace
{

TEST_F(QntDicDlgTest, MouseOnTheTreeSelectsExpandsAndRenames)
{
    // Starts expanded, as the row of A1 has to be visible to have a place that can be clicked.
    const int a = AddCategory(QStringLiteral("A"), 0, 2);
    const int a1 = AddCategory(QStringLiteral("A1"), a);
    AddWord(QStringLiteral("haus"), a1);
    Open();
    CQntDicCategoryTree *tree = dlg->Tree();
    QWidget *viewport = tree->viewport();
    const QRect row = tree->visualItemRect(Item(a1));
    // The name's place depends on the level, each level moving it right by INDENT; 30 pixels more
    // land on the name. The row's rectangle is used for the height only.
    const int level = CQntDicCategoryTree::ItemLevel(Item(a1));

    // On the name: selected everywhere and its words shown.
    QTest::mouseClick(viewport, Qt::LeftButton, {}, QPoint(level * CQntDicCategoryTree::INDENT + 30, row.center().y()));
    EXPECT_EQ(owner.clicks.last(), a1);
    EXPECT_EQ(dlg->GetSelectedCategory(), a1);
    EXPECT_EQ(dlg->WordList()->GetRowCount(), 1);
    EXPECT_EQ(dlg->CategoryList()->GetFirstSelectedKey(), std::uint32_t(a1));
    // Left of the item, on the lines: a click on nothing.
    QTest::mouseClick(viewport, Qt::LeftButton, {}, QPoint(2, row.center().y()));
    EXPECT_EQ(owner.clicks.last(), 0);
    EXPECT_EQ(dlg->GetSelectedCategory(), 0);
    // The box collapses the item and the state is written.
    const QPoint box = tree->ExpandBoxRect(Item(a)).center();
    QTest::mouseClick(viewport, Qt::LeftButton, {}, box);
    EXPECT_FALSE(Item(a)->isExpanded());
    EXPECT_EQ(Int(TOPIC_DICT_CATEGORIES, a, CATEGORY_FIELD_STATE) & 2, 0);
    // The keyboard moves the selection as a click does.
    tree->setFocus();
    // From the root item the Down key leads to A, its first child.
    tree->setCurrentItem(dlg->RootItem());
    QTest::keyClick(tree, Qt::Key_Down);
    EXPECT_EQ(owner.clicks.last(), a);
    EXPECT_EQ(dlg->GetSelectedCategory(), a);
    // A double click on the name renames instead of expanding.
    const QRect top = tree->visualItemRect(Item(a));
    QTest::mouseDClick(viewport, Qt::LeftButton, {}, QPoint(2 * CQntDicCategoryTree::INDENT + 30, top.center().y()));
    // A was collapsed by the click on its box and has to stay so, although a Qt tree by default
    // expands an item on a double click.
    EXPECT_FALSE(Item(a)->isExpanded());
    ASSERT_NE(CREdit4List::Active(), nullptr);
    EXPECT_EQ(CREdit4List::Active()->GetItem(), a);
    CREdit4List::DestroyActive();
}

TEST_F(QntDicDlgTest, KeyTableLeavesTheRenameEditorItsKeysAndCopiesTheFocusedList)
{
    const int a = AddCategory(QStringLiteral("Tiere"), 0);
    AddWord(QStringLiteral("hund"), a);
    Open();
    // With the program's own key table set, Return and Escape could go to a window command before
    // the open editor gets them, and that is what the cases try.
    dlg->SetAccelerators(ShippedKeyTable(CLocalizedAccelDialog::ACCELERATOR_TABLE));
    dlg->activateWindow();
    // The window system activates a window some time later, and the key and focus checks need it
    // active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(dlg));
    struct Case { Qt::Key key; QString typed; QString name; };
    // The second case builds on the first: Escape drops "Voegel", so the name typed before it
    // remains.
    const Case cases[] = {
        {Qt::Key_Return, QStringLiteral("Fische"), QStringLiteral("Fische")},
        {Qt::Key_Escape, QStringLiteral("Voegel"), QStringLiteral("Fische")},
    };
    for (const Case &c : cases) {
        ASSERT_TRUE(doc->BeginLabelEdit(TOPIC_DICT_CATEGORIES, a));
        ASSERT_NE(CREdit4List::Active(), nullptr);
        CRichEdit50Ctrl *edit = CREdit4List::Active()->EditControl();
        // Selects the old name, so the keys replace it and are not added to it.
        edit->selectAll();
        QTest::keyClicks(edit, c.typed);
        QTest::keyClick(edit, c.key);
        EXPECT_EQ(CREdit4List::Active(), nullptr) << c.key;
        EXPECT_EQ(Name(a), c.name) << c.key;
        // Escape may end the edit but must not reach the window and close it.
        EXPECT_TRUE(dlg->isVisible());
    }

    // Ctrl+C copies the rows of the list that has the focus.
    Select(a);
    CQntDicWordList *words = dlg->WordList();
    ASSERT_EQ(words->GetRowCount(), 1);
    words->setFocus();
    words->selectAll();
    // Emptied first, so that an old text on the clipboard cannot make the check succeed.
    QApplication::clipboard()->clear();
    QTest::keyClick(words, Qt::Key_C, Qt::ControlModifier);
    EXPECT_TRUE(QApplication::clipboard()->text().contains(QStringLiteral("hund")));
}

} // namespace

// The word list edits like a list of words: Return ends the edit on the word
// typed (the next word is not opened for typing over), and a check box cell
// changes with one click.
TEST_F(QntDicDlgTest, WordListReturnEndsTheEditAndOneClickTogglesACheckBox)
{
    const int category = AddCategory(QStringLiteral("Tiere"), 0);
    AddWord(QStringLiteral("Hund"), category);
    AddWord(QStringLiteral("Katze"), category);
    Open();
    dlg->ShowCategoryWords(category);
    CQntDicWordList *list = dlg->WordList();
    QApplication::processEvents();
    ASSERT_EQ(list->GetObjectCount(), 2);
    // Goes through the columns shown and asks each for its record. Sections without a record are
    // passed over, and -1 means the field is not shown.
    auto sectionOf = [list](int fieldId) {
        for (int section = 0; section < list->model()->columnCount(); ++section) {
            const int record = list->RecordOfSection(section);
            if (record >= 0 && list->Columns()[record].fieldId == fieldId)
                return section;
        }
        return -1;
    };
    const int wordSection = sectionOf(DICT_WORD_FIELD_WORD);
    const int wholeSection = sectionOf(DICT_WORD_FIELD_WHOLE_WORD);
    ASSERT_GE(wordSection, 0);
    ASSERT_GE(wholeSection, 0);
    // Kept as ids, so the checks after the edit read the stored rows and do not depend on what the
    // list displays.
    const int first = int(list->Model()->KeyAt(0));
    const int second = int(list->Model()->KeyAt(1));
    const QString secondWord = Text(TOPIC_DICT_WORDS, second, DICT_WORD_FIELD_WORD);

    ASSERT_TRUE(list->EditCell(0, wordSection));
    auto *editor = qobject_cast<QLineEdit *>(list->Editor());
    ASSERT_NE(editor, nullptr);
    editor->selectAll();
    QTest::keyClicks(editor, QStringLiteral("Vogel"));
    QTest::keyClick(editor, Qt::Key_Return);
    QApplication::processEvents();
    // -1 means that no row is being edited, so Return did not go on to the next word.
    EXPECT_EQ(list->EditRow(), -1);
    EXPECT_TRUE(list->Editor() == nullptr || !list->Editor()->isVisible());
    EXPECT_EQ(Text(TOPIC_DICT_WORDS, first, DICT_WORD_FIELD_WORD), QStringLiteral("Vogel"));
    EXPECT_EQ(Text(TOPIC_DICT_WORDS, second, DICT_WORD_FIELD_WORD), secondWord);

    // Row 1 must still hold the second word, so the edit in row 0 may not have moved the rows.
    const QPoint box = list->visualRect(list->model()->index(1, wholeSection)).center();
    const int before = Int(TOPIC_DICT_WORDS, second, DICT_WORD_FIELD_WHOLE_WORD);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, box);
    // Only zero or not zero is compared, so it does not matter which value stands for a set box.
    EXPECT_NE(Int(TOPIC_DICT_WORDS, second, DICT_WORD_FIELD_WHOLE_WORD) != 0, before != 0);
    // A second click at the same place must bring the first state back, so a click toggles the box
    // and does not just set it.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, box);
    EXPECT_EQ(Int(TOPIC_DICT_WORDS, second, DICT_WORD_FIELD_WHOLE_WORD) != 0, before != 0);
}
