/*
 * Exercises the dialogs that create codes, filter codings by colour, offer favourite codes in a
 * tool bar and tick items in lists. A test fills a dialog's public members, opens it with show()
 * or through a subclass that exposes OnInitDialog, and works its controls. It then reads the
 * outcome from the members, the project document or the profile. CodeDialogDocTest supplies a
 * fresh project and profile for the tests about creating codes, while the others use fakes or
 * plain values. The popup tests go through the global g_colorCodingsFilter, which has to be
 * emptied again afterwards.
 */
#include "data/pane_records.h"
#include "data/project_doc_support.h"
#include "data/project_settings.h"
#include "data/topic_ids.h"
#include "data/topic_store.h"
#include "panes/check_list_dlg.h"
#include "panes/code_toolbar_dlg.h"
#include "panes/coding_filter_target.h"
#include "panes/color_filter_dlg.h"
#include "panes/new_code_dlg.h"
#include "panes/new_code_list_dlg.h"
#include "shell/profile.h"
#include "support/full_disk_vfs.h"
#include "support/test_strings.h"
#include "ui/flat_combo_box.h"
#include "ui/flat_icon_button.h"
#include "ui/rich_edit50_ctrl.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMap>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTest>

namespace
{

// Dialogs that keep their refusals instead of showing them.
class TestNewCodeListDlg : public CNewCodeListDlg
{
public:
    using CNewCodeListDlg::CNewCodeListDlg;
    // Refusals collect in order, so a test can check the number as well as the text. Clear the
    // list before each new attempt.
    QStringList warnings;
    // Runs the initialisation without showing the window, so whatever it reads must be set
    // beforehand.
    void Open() { OnInitDialog(); }

protected:
    void Warn(const QString &text) override { warnings << text; }
};

class TestNewCodeDlg : public CNewCodeDlg
{
public:
    using CNewCodeDlg::CNewCodeDlg;
    QStringList warnings;
    void Open() { OnInitDialog(); }

protected:
    void Warn(const QString &text) override { warnings << text; }
};

class CodeDialogDocTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // A fatal failure inside a helper only returns from that helper. Without this wrapper
        // SetUp would go on without an open document.
        ASSERT_NO_FATAL_FAILURE(
            OpenProjectDocument(doc, dir.filePath(QStringLiteral("project.tl3"))));
        profile = std::make_unique<CProfile>(dir.filePath(QStringLiteral("talver.ini")));
        // Short stand-alone texts for the three refusals, so the tests can compare warnings
        // literally.
        UseUiStrings({{5791, QStringLiteral("taken")},
                      {118610, QStringLiteral("empty part")},
                      {118611, QStringLiteral("too long")}});
    }

    // Counts the codes of every level, so a parent made by mistake shows up as well as a leaf.
    int CodeCount()
    {
        CIdArray ids;
        doc->GetStore().ListKeys(TOPIC_CODEWORDS, ids);
        return int(ids.size());
    }
    // The false asks for a lookup without creating anything. A result of 0 means the path does not
    // exist.
    int Find(const QString &path) { return doc->FindOrCreateCodePath(0, path, false); }
    std::unique_ptr<TestNewCodeListDlg> NewListDialog()
    {
        auto dlg = std::make_unique<TestNewCodeListDlg>(nullptr, nullptr);
        // Document and profile are in place before Open. The taken names can follow later, as some
        // tests do, because they matter when a code is created.
        dlg->m_pDoc = doc.get();
        dlg->m_pProfile = profile.get();
        dlg->Open();
        return dlg;
    }
    QStringList ListTexts(QListWidget *list)
    {
        QStringList texts;
        for (int i = 0; i < list->count(); ++i)
            texts << list->item(i)->text();
        return texts;
    }

    // Members are destroyed in reverse order, so the profile and the document are gone before the
    // directory with their files is removed.
    QTemporaryDir dir;
    std::unique_ptr<CTalDoc> doc;
    std::unique_ptr<CProfile> profile;
};

// -- new codes in a row -------------------------------------------------------

TEST_F(CodeDialogDocTest, EditStateFollowsTheTypedPath)
{
    const int x = doc->NewCode(0, QStringLiteral("x"), 0x0000FF);
    bool created = false;
    doc->GetOrCreateCodeMemo(x, created, QStringLiteral("memo of x"), true);
    auto dlg = NewListDialog();
    struct Case {
        const char *text;
        bool open;
        int parent;
        bool inheritEnabled;
    };
    // The parent is the deepest code that already exists, found without regard to case: both x\y
    // and X\y\z go under x, while new goes to the top level, 0. The whole path x exists already,
    // so editing is closed although its parent id is x itself. The box for the parent's colour is
    // enabled in just those rows that lead to x.
    const Case cases[] = {
        {"", false, 0, false},      {"Alpha\\", false, 0, false}, {"x\\y", true, x, true},
        {"X\\y\\z", true, x, true}, {"new", true, 0, false},      {"x", false, x, false},
        {"x\\", false, x, false},
    };
    for (const Case &c : cases) {
        // No case expects -1, so a parent id left over from the row before cannot pass for a
        // result.
        dlg->m_parentId = -1;
        dlg->NameEdit()->setText(QString::fromUtf8(c.text));
        EXPECT_EQ(dlg->IsEditOpen(), c.open) << c.text;
        // For the empty text and the paths ending in a backslash the parent id is left unchecked.
        if (c.open || QByteArray(c.text) == "x") {
            EXPECT_EQ(dlg->m_parentId, c.parent) << c.text;
        }
        EXPECT_EQ(dlg->InheritBox()->isEnabled(), c.inheritEnabled) << c.text;
        EXPECT_EQ(dlg->MemoEdit()->isReadOnly(), !c.open) << c.text;
    }
    // An existing code shows its memo, read-only.
    dlg->NameEdit()->setText(QStringLiteral("x"));
    EXPECT_TRUE(dlg->MemoEdit()->toPlainText().contains(QStringLiteral("memo of x")));
}

// The codes of a new path and the memo typed for it are one write: on a disk
// that refuses one write, or every write from one on, the project after a
// reopen holds the whole path with its memo or nothing of it.
TEST_F(CodeDialogDocTest, APathAndItsMemoAreWrittenWholeOrNotAtAll)
{
    // SetUp opened the project before this call, so the document is opened anew below before the
    // first failure is set.
    full_disk::Install();
    const QString path = dir.filePath(QStringLiteral("project.tl3"));
    const auto reopen = [&] {
        // The old document is closed before the same file is opened again, so later checks read
        // what reached the disk and not what was left in memory.
        doc.reset();
        ASSERT_NO_FATAL_FAILURE(OpenProjectDocument(doc, path));
    };
    ASSERT_NO_FATAL_FAILURE(reopen());
    const auto memoCount = [&] { return doc->GetStore().GetRowCount(TOPIC_MEMOS); };
    // Numbers the top codes across both rounds: Top1, Top2 and so on. With a fresh name each time,
    // a path written by an earlier attempt cannot be taken for the current one.
    int tries = 0;
    for (const bool staysFull : {false, true}) {
        SCOPED_TRACE(staysFull ? "stays full" : "one write refused");
        // Allows 0 writes, then 1, then 2, so the failure moves through the whole creation one
        // write at a time. The loop ends at the first attempt that is complete and met no refusal.
        for (int writes = 0;; ++writes) {
            SCOPED_TRACE(writes);
            // Stops a creation that never succeeds from looping for ever.
            ASSERT_LT(writes, 100);
            const QString top = QStringLiteral("Top%1").arg(++tries);
            const int memosBefore = memoCount();
            {
                // The dialog keeps a plain pointer to the document, so this block ends its life
                // before the document is replaced by the reopen.
                auto dlg = NewListDialog();
                dlg->NameEdit()->setText(top + QStringLiteral("\\Leaf"));
                dlg->MemoEdit()->setPlainText(QStringLiteral("why"));
                if (staysFull)
                    full_disk::FillAfter(writes);
                else
                    full_disk::FailOneWriteAfter(writes);
                dlg->OnCreate(true);
            }
            // Has to be read before the two resets below overwrite the counters. An allowance used
            // down to 0 counts as refused, which at worst costs one more round.
            const bool refused = staysFull ? full_disk::g_writesUntilFull == 0
                                           : full_disk::g_writesBeforeFailure < 0;
            // Both failures are switched off, whichever was set, so the reopen and the checks can
            // use the disk normally.
            full_disk::FillAfter(-1);
            full_disk::FailOneWriteAfter(-1);
            ASSERT_NO_FATAL_FAILURE(reopen());
            const int leaf = Find(top + QStringLiteral("\\Leaf"));
            if (leaf == 0) {
                // With the leaf missing, its parent must be missing too and the number of memos
                // unchanged.
                EXPECT_EQ(Find(top), 0) << "half of the path written";
                EXPECT_EQ(memoCount(), memosBefore) << "a memo without its code";
                continue;
            }
            QByteArray rtf;
            EXPECT_TRUE(doc->GetCodeMemoRtf(leaf, rtf) && rtf.contains("why"))
                << "the code without its memo";
            // A path can come through whole although a write was refused. That is a valid outcome,
            // but the loop goes on until nothing is refused.
            if (!refused)
                break;
        }
    }
}

TEST_F(CodeDialogDocTest, CreatingRefillsThePathWithABackslashAndListsTheNewCodes)
{
    doc->NewCode(0, QStringLiteral("b"), 0x0000FF);
    auto dlg = NewListDialog();
    EXPECT_EQ(ListTexts(dlg->CodeList()), QStringList{QStringLiteral("b")});
    // Neither level of this path exists. The top level b has the same name as the new leaf, which
    // is no obstacle because no taken names were given.
    dlg->NameEdit()->setText(QStringLiteral("a\\b"));
    dlg->MemoEdit()->setPlainText(QStringLiteral("  a memo  "));
    dlg->OnCreate(true);

    const int a = Find(QStringLiteral("a"));
    const int ab = Find(QStringLiteral("a\\b"));
    ASSERT_NE(a, 0);
    ASSERT_NE(ab, 0);
    // The code a did not exist when the path was typed, so there was no parent colour to take and
    // the default applies.
    EXPECT_EQ(doc->GetObjectColor(TOPIC_CODEWORDS, ab), DEFAULT_CODE_COLOR);
    QByteArray rtf;
    EXPECT_TRUE(doc->GetCodeMemoRtf(ab, rtf));
    EXPECT_TRUE(rtf.contains("a memo"));
    EXPECT_EQ(dlg->NameEdit()->text(), QStringLiteral("a\\b\\"));
    EXPECT_EQ(dlg->NameEdit()->cursorPosition(), 4);
    EXPECT_FALSE(dlg->IsEditOpen());
    EXPECT_TRUE(dlg->MemoEdit()->toPlainText().isEmpty());
    EXPECT_EQ(ListTexts(dlg->CodeList()),
              (QStringList{QStringLiteral("a"), QStringLiteral("a\\b"), QStringLiteral("b")}));

    // The subcode takes its parent's colour while the box is ticked.
    doc->SetObjectColor(TOPIC_CODEWORDS, ab, 0xFF0000);
    dlg->NameEdit()->setText(QStringLiteral("a\\b\\c"));
    ASSERT_TRUE(dlg->InheritBox()->isEnabled());
    dlg->InheritBox()->setChecked(true);
    EXPECT_EQ(dlg->SwatchColor(), 0xFF0000u);
    dlg->OnCreate(true);
    EXPECT_EQ(doc->GetObjectColor(TOPIC_CODEWORDS, Find(QStringLiteral("a\\b\\c"))), 0xFF0000u);
    // The default of -1 would show a missing key; the stored 1 is the tick used for this creation.
    EXPECT_EQ(profile->GetInt(QStringLiteral("NewCodeDlg"), QStringLiteral("InheritColor"), -1), 1);
    EXPECT_TRUE(dlg->warnings.isEmpty());
}

// The list sorts names as the interface language does: in German the
// umlauts stand with their vowels, not after Z, when it is filled and when a
// new code joins it.
TEST_F(CodeDialogDocTest, TheListSortsNamesByTheInterfaceLanguage)
{
    // The default locale belongs to the whole process. It is put back before the checks, or later
    // tests would sort by German rules too.
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // By character code these would come out as Zeit, apfel, Öl, with capitals first and umlauts
    // last. The expected order apfel, Öl, Zeit therefore needs a comparison that knows the
    // language.
    for (const QString &name : {QStringLiteral("Zeit"), QStringLiteral("Öl"), QStringLiteral("apfel")})
        doc->NewCode(0, name, 0x0000FF);
    auto dlg = NewListDialog();
    const QStringList filled = ListTexts(dlg->CodeList());
    dlg->NameEdit()->setText(QStringLiteral("Ärger"));
    dlg->OnCreate(true);
    QLocale::setDefault(saved);
    EXPECT_EQ(filled, (QStringList{QStringLiteral("apfel"), QStringLiteral("Öl"), QStringLiteral("Zeit")}));
    EXPECT_EQ(ListTexts(dlg->CodeList()), (QStringList{QStringLiteral("apfel"), QStringLiteral("Ärger"),
                                                       QStringLiteral("Öl"), QStringLiteral("Zeit")}));
}

TEST_F(CodeDialogDocTest, PathsWithEmptyOrOverlongPartsAreRefusedWhole)
{
    auto dlg = NewListDialog();
    // One character more than the longest name this dialog accepts, which is 63.
    const QString longPart(64, QLatin1Char('n'));
    // A part counts as empty with nothing between two backslashes, before a leading one, or when
    // it consists of blanks alone.
    const struct {
        QString path;
        const char *warning;
    } cases[] = {
        {QStringLiteral("a\\\\b"), "empty part"},
        {QStringLiteral("\\a"), "empty part"},
        {QStringLiteral("a\\ \\b"), "empty part"},
        {QStringLiteral("a\\") + longPart, "too long"},
    };
    for (const auto &c : cases) {
        dlg->warnings.clear();
        dlg->NameEdit()->setText(c.path);
        dlg->OnCreate(true);
        EXPECT_EQ(dlg->warnings, QStringList{QString::fromUtf8(c.warning)}) << c.path.toStdString();
        // Three of these paths start with a usable part a. Not even that may be created, so the
        // whole path has to be checked before the first code is made.
        EXPECT_EQ(CodeCount(), 0) << c.path.toStdString();
        // The refused text stays in the field for the user to correct.
        EXPECT_EQ(dlg->NameEdit()->text(), c.path);
    }
    // A trailing backslash closes the editing: nothing to create.
    dlg->NameEdit()->setText(QStringLiteral("a\\"));
    dlg->OnCreate(true);
    EXPECT_EQ(CodeCount(), 0);
    // 63 characters are a name.
    dlg->NameEdit()->setText(QString(63, QLatin1Char('n')));
    dlg->OnCreate(true);
    EXPECT_EQ(CodeCount(), 1);
}

TEST_F(CodeDialogDocTest, TakenNamesAreRefusedWheneverThereAreAny)
{
    const int x = doc->NewCode(0, QStringLiteral("x"), 0);
    doc->NewCode(x, QStringLiteral("alpha"), 0);
    {
        auto dlg = NewListDialog();
        // The list now holds alpha, which stands under x. ALPHA under Beta is still refused,
        // because the leaf is compared without its place or case.
        doc->ListCodeNamesLowercase(dlg->m_takenNames);
        dlg->NameEdit()->setText(QStringLiteral("Beta\\ALPHA"));
        dlg->OnCreate(true);
        EXPECT_EQ(dlg->warnings, QStringList{QStringLiteral("taken")});
        // Beta would have been a new parent, and a refused leaf must not leave it behind.
        EXPECT_EQ(Find(QStringLiteral("Beta")), 0);
        EXPECT_EQ(dlg->NameEdit()->text(), QStringLiteral("Beta\\ALPHA"));
        // A leaf made here is taken for the next one.
        dlg->warnings.clear();
        dlg->NameEdit()->setText(QStringLiteral("Gamma"));
        // Creating Gamma adds it to the taken names of this dialog, which is why x\gamma is
        // refused next.
        dlg->OnCreate(true);
        dlg->NameEdit()->setText(QStringLiteral("x\\gamma"));
        dlg->OnCreate(true);
        EXPECT_EQ(dlg->warnings, QStringList{QStringLiteral("taken")});
    }
    {
        // A list from the opener counts without the unique-names switch.
        auto dlg = NewListDialog();
        dlg->m_takenNames = {QStringLiteral("alpha")};
        dlg->NameEdit()->setText(QStringLiteral("Beta\\Alpha"));
        dlg->OnCreate(true);
        EXPECT_EQ(dlg->warnings, QStringList{QStringLiteral("taken")});
        EXPECT_EQ(Find(QStringLiteral("Beta")), 0);
    }
    // Without unique names the project's codes may be repeated, but not a
    // leaf made earlier in the same dialog, whatever its case and place.
    auto dlg = NewListDialog();
    // The steps share one dialog and build on each other. The third fails because its leaf repeats
    // Xa, and the fourth then succeeds only because the third left no Other behind. The fifth
    // repeats that Other in capitals and under a new parent.
    const struct {
        const char *path;
        bool made;
    } steps[] = {
        {"alpha", true},           // the project's x\\alpha is no obstacle
        {"Xa", true},              // the first code is never refused
        {"Xa\\Other\\xa", false}, // refused whole: not even Xa\\Other is made
        {"Xa\\Other", true},
        {"Delta\\OTHER", false},
    };
    for (const auto &step : steps) {
        dlg->warnings.clear();
        const QString name = QString::fromUtf8(step.path);
        dlg->NameEdit()->setText(name);
        dlg->OnCreate(true);
        EXPECT_EQ(Find(name) != 0, step.made) << step.path;
        EXPECT_EQ(dlg->warnings.size(), step.made ? 0 : 1) << step.path;
    }
    // The refused leaf must not leave its missing parent behind either.
    EXPECT_EQ(Find(QStringLiteral("Delta")), 0);
}

TEST_F(CodeDialogDocTest, EnterCreatesOnlyFromTheNameFieldAndListSelectionFillsIt)
{
    doc->NewCode(0, QStringLiteral("Topics"), 0);
    auto dlg = NewListDialog();
    // Keyboard focus needs a window that is shown, so Open alone is not enough here.
    dlg->show();
    dlg->NameEdit()->setText(QStringLiteral("one"));
    // A usable name is already typed, so a Return that got through from the memo or the list would
    // create the code.
    for (QWidget *w : std::initializer_list<QWidget *>{dlg->MemoEdit(), dlg->CodeList()}) {
        w->setFocus();
        QTest::keyClick(w, Qt::Key_Return);
    }
    EXPECT_EQ(Find(QStringLiteral("one")), 0);
    dlg->NameEdit()->setFocus();
    QTest::keyClick(dlg->NameEdit(), Qt::Key_Return);
    EXPECT_NE(Find(QStringLiteral("one")), 0);

    // Picking a row puts its full name in the field: an existing code, closed.
    QListWidget *list = dlg->CodeList();
    ASSERT_EQ(list->count(), 2);
    list->setCurrentRow(1);
    EXPECT_EQ(dlg->NameEdit()->text(), list->item(1)->text());
    EXPECT_FALSE(dlg->IsEditOpen());
}

// -- the single new code ------------------------------------------------------

TEST_F(CodeDialogDocTest, NewCodeDialogRefusesTakenNamesIgnoringCaseAndBlanks)
{
    // This dialog gets no document and no parent, which makes the new code a top-level one.
    TestNewCodeDlg dlg;
    dlg.m_pProfile = profile.get();
    dlg.m_takenNames = {QStringLiteral("alpha")};
    dlg.Open();
    dlg.NameEdit()->setText(QStringLiteral("  ALPHA "));
    dlg.accept();
    EXPECT_EQ(dlg.warnings, QStringList{QStringLiteral("taken")});
    // The refusal leaves the dialog unaccepted, the typed text as it was, blanks included, and
    // m_name still empty.
    EXPECT_NE(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(dlg.NameEdit()->text(), QStringLiteral("  ALPHA "));
    EXPECT_TRUE(dlg.m_name.isEmpty());
    // Top level: the box is off and its choice is not stored.
    EXPECT_FALSE(dlg.InheritBox()->isEnabled());
    dlg.NameEdit()->setText(QStringLiteral(" beta "));
    dlg.MemoEdit()->setPlainText(QStringLiteral(" m "));
    dlg.accept();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    // Name and memo are handed over without their outer blanks.
    EXPECT_EQ(dlg.m_name, QStringLiteral("beta"));
    EXPECT_EQ(dlg.m_memo, QStringLiteral("m"));
    EXPECT_FALSE(profile->HasKey(QStringLiteral("NewCodeDlg"), QStringLiteral("InheritColor")));

    // 64 characters at most.
    QTest::keyClicks(dlg.NameEdit(), QString(70, QLatin1Char('k')));
    EXPECT_LE(dlg.NameEdit()->text().size(), CNewCodeDlg::NAME_LIMIT);
}

// Enter in the name accepts the dialog; in the memo it begins a new line.
TEST_F(CodeDialogDocTest, EnterInTheNameAcceptsTheNewCodeDialog)
{
    TestNewCodeDlg dlg;
    dlg.m_pProfile = profile.get();
    dlg.show();
    // Lets the window finish showing before the focus moves and keys are sent.
    QApplication::processEvents();
    dlg.MemoEdit()->setFocus();
    QTest::keyClicks(dlg.MemoEdit(), QStringLiteral("first"));
    QTest::keyClick(dlg.MemoEdit(), Qt::Key_Return);
    EXPECT_TRUE(dlg.isVisible());
    // The line break shows that the Return reached the memo; a visible dialog alone would not
    // prove that.
    EXPECT_TRUE(dlg.MemoEdit()->toPlainText().contains(QLatin1Char('\n')));
    dlg.NameEdit()->setFocus();
    QTest::keyClicks(dlg.NameEdit(), QStringLiteral("Entered"));
    QTest::keyClick(dlg.NameEdit(), Qt::Key_Return);
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(dlg.m_name, QStringLiteral("Entered"));
}

TEST_F(CodeDialogDocTest, NewCodeDialogTakesTheParentColourOnlyWithAParent)
{
    const int parent = doc->NewCode(0, QStringLiteral("p"), 0x00FFFF);
    {
        TestNewCodeDlg dlg;
        dlg.m_pProfile = profile.get();
        dlg.m_pDoc = doc.get();
        dlg.m_parentId = parent;
        dlg.Open();
        EXPECT_TRUE(dlg.InheritBox()->isChecked()); // default 1
        // While the parent's colour is taken there is nothing to choose, so the colour button is
        // off.
        EXPECT_FALSE(dlg.ColorButton()->isEnabled());
        dlg.NameEdit()->setText(QStringLiteral("c"));
        dlg.accept();
        EXPECT_EQ(dlg.m_color, 0x00FFFFu);
        EXPECT_EQ(profile->GetInt(QStringLiteral("NewCodeDlg"), QStringLiteral("InheritColor"), -1),
                  1);
    }
    {
        TestNewCodeDlg dlg;
        dlg.m_pProfile = profile.get();
        dlg.m_pDoc = doc.get();
        dlg.m_parentId = parent;
        dlg.Open();
        // The box opens ticked from the 1 the first dialog stored, so one click unticks it and
        // frees the colour button.
        dlg.InheritBox()->click();
        EXPECT_TRUE(dlg.ColorButton()->isEnabled());
        dlg.accept();
        EXPECT_EQ(dlg.m_color, DEFAULT_CODE_COLOR);
        // The untick replaces the stored 1, so the choice carries over to the next dialog in
        // either direction.
        EXPECT_EQ(profile->GetInt(QStringLiteral("NewCodeDlg"), QStringLiteral("InheritColor"), -1),
                  0);
    }
    // Cancel leaves the results as they were.
    TestNewCodeDlg dlg;
    dlg.m_pProfile = profile.get();
    // Values no control would produce here: if they survive the cancel, the results are written on
    // OK alone.
    dlg.m_name = QStringLiteral("before");
    dlg.m_color = 0x123456;
    dlg.Open();
    dlg.NameEdit()->setText(QStringLiteral("typed"));
    dlg.MemoEdit()->setPlainText(QStringLiteral("typed memo"));
    dlg.reject();
    EXPECT_EQ(dlg.m_name, QStringLiteral("before"));
    EXPECT_TRUE(dlg.m_memo.isEmpty());
    EXPECT_EQ(dlg.m_color, 0x123456u);
}

// -- colour filters -----------------------------------------------------------

class TestColorFilterDlg : public CColorFilterDlg
{
public:
    using CColorFilterDlg::CColorFilterDlg;
    void Open() { OnInitDialog(); }
};

TEST(ColorFilterTest, OkTakesTheTickedRowsInRowOrderAndDropsColoursOutOfUse)
{
    TestColorFilterDlg dlg;
    dlg.m_usedColors = {0x0000FF, 0x00FF00, 0xFF0000};
    // The member is both input and output. 0x777777 is not among the used colours, so it gets no
    // row and is lost on OK. The other two come back in the order of m_usedColors, not in the
    // order given here.
    dlg.m_tickedColors = {0xFF0000, 0x777777, 0x0000FF};
    dlg.Open();
    ASSERT_EQ(dlg.ColorList()->count(), 3);
    EXPECT_EQ(dlg.ColorList()->item(1)->checkState(), Qt::Unchecked);
    dlg.accept();
    EXPECT_EQ(dlg.m_tickedColors, (QList<int>{0x0000FF, 0xFF0000}));

    TestColorFilterDlg none;
    none.m_usedColors = {0x0000FF, 0x00FF00};
    none.m_tickedColors = {0x0000FF};
    none.Open();
    // Ticks every row first, so that OnCheckNone has something to clear in both of them.
    none.OnCheckAll();
    none.OnCheckNone();
    none.accept();
    EXPECT_TRUE(none.m_tickedColors.isEmpty());
}

TEST(ColorFilterTest, PopupPositionStaysInsideTheScreen)
{
    // A popup that runs over an edge is moved to 5 pixels from it: from x 900 it would end at
    // 1100, so it goes to 1000 - 200 - 5 = 795, and from y 750 to 800 - 100 - 5 = 695. At 800, 700
    // it ends exactly on the edges, so it still fits and stays put without the margin.
    const QRect screen(0, 0, 1000, 800);
    const QSize size(200, 100);
    const struct {
        QPoint in, out;
    } cases[] = {
        {{100, 100}, {100, 100}}, {{-30, 100}, {5, 100}},   {{900, 100}, {795, 100}},
        {{100, 750}, {100, 695}}, {{950, 790}, {795, 695}}, {{800, 700}, {800, 700}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ClampPopupPosition(c.in, size, screen), c.out) << c.in.x() << "," << c.in.y();
}

// Keeps the browser's options in plain fields, so a test can set what the popup reads and see what
// it writes back.
class FakeBrowser : public CCodingFilterTarget
{
public:
    bool GetShowCodeNames() const override { return showNames; }
    void SetShowCodeNames(bool v) override { showNames = v; }
    bool GetStripeTipDetails() const override { return details; }
    void SetStripeTipDetails(bool v) override { details = v; }
    bool GetUserFilter() const override { return byUser; }
    void SetUserFilter(bool v) override { byUser = v; }
    bool GetActivatedCodesFilter() const override { return activated; }
    void SetActivatedCodesFilter(bool v) override { activated = v; }
    QString GetFilterUser() const override { return user; }
    void SetFilterUser(const QString &v) override { user = v; }
    void UpdateLayout() override
    {
        ++layouts;
        // Copies the global filter at the moment of the layout. This shows whether the filter was
        // set before the browser was told to redraw.
        filterAtLayout = g_colorCodingsFilter;
    }
    bool showNames = true, details = false, byUser = false, activated = false;
    // The second name in the popup's author list, so it differs from what a box left at its first
    // entry would show.
    QString user = QStringLiteral("bob");
    int layouts = 0;
    QList<int> filterAtLayout;
};

// Runs the queued closes and the deletions they cause.
void Settle()
{
    // One round is not enough to rely on: the queued close runs first, and the deletion it causes
    // is a further event.
    for (int i = 0; i < 3; ++i)
        QTest::qWait(10);
}

// The popup deletes itself after it closes, so callers hold it in a QPointer. The members are
// filled before show, and a null browser is allowed.
CCodingFilterPopup *OpenFilterPopup(QWidget *parent, FakeBrowser *browser)
{
    auto *popup = new CCodingFilterPopup(parent, 40, 40);
    popup->ReadOptionsFrom(browser);
    popup->m_authors = {QStringLiteral("alice"), QStringLiteral("bob")};
    popup->m_usedColors = {0x0000FF, 0x00FF00};
    // The popup works on a copy, so ticking rows does not touch the global filter before OK.
    popup->m_tickedColors = g_colorCodingsFilter;
    popup->show();
    return popup;
}

TEST(ColorFilterTest, PopupAppliesToTheBrowserOnOkAndClosesOnAnOutsideClick)
{
    QWidget frame;
    frame.setGeometry(0, 0, 800, 600);
    frame.show();
    FakeBrowser browser;
    // The colour 0x123456 has no row in the popup. It must outlast a click outside, leaving three
    // colours, and disappear on OK.
    g_colorCodingsFilter = {0x0000FF, 0x00FF00, 0x123456};

    QPointer<CCodingFilterPopup> popup = OpenFilterPopup(&frame, &browser);
    EXPECT_EQ(CCodingFilterPopup::OpenPopup(), popup.data());
    EXPECT_TRUE(popup->ShowNamesBox()->isChecked());
    // The author box shows the browser's user even while the filter by author is off, but cannot
    // be used until that is ticked.
    EXPECT_FALSE(popup->UsersBox()->isEnabled());
    EXPECT_EQ(popup->UsersBox()->currentText(), QStringLiteral("bob"));
    // A click inside, and one on its own list, keep it open.
    QTest::mouseClick(popup->ColorList()->viewport(), Qt::LeftButton);
    QTest::mousePress(popup, Qt::RightButton, {}, QPoint(2, 2));
    QApplication::processEvents();
    ASSERT_TRUE(popup);
    // A right click outside closes it and changes nothing.
    const QPoint outside = popup->frameGeometry().bottomRight() + QPoint(30, 30);
    QTest::mousePress(&frame, Qt::RightButton, {}, frame.mapFromGlobal(outside));
    Settle();
    EXPECT_FALSE(popup);
    EXPECT_EQ(CCodingFilterPopup::OpenPopup(), nullptr);
    EXPECT_EQ(browser.layouts, 0);
    EXPECT_EQ(g_colorCodingsFilter.size(), 3);

    popup = OpenFilterPopup(&frame, &browser);
    popup->ByAuthorBox()->click();
    EXPECT_TRUE(popup->UsersBox()->isEnabled());
    // Entry 0 is alice, a change from the bob the popup opened with.
    popup->UsersBox()->setCurrentIndex(0);
    popup->ShowNamesBox()->setChecked(false);
    popup->DetailsBox()->setChecked(true);
    popup->ActivatedBox()->setChecked(true);
    // Row 1 is 0x00FF00, so 0x0000FF is the only colour left for the filter.
    popup->ColorList()->item(1)->setCheckState(Qt::Unchecked);
    popup->accept();
    Settle();
    EXPECT_FALSE(popup);
    EXPECT_FALSE(browser.showNames);
    EXPECT_TRUE(browser.details);
    EXPECT_TRUE(browser.activated);
    EXPECT_TRUE(browser.byUser);
    EXPECT_EQ(browser.user, QStringLiteral("alice"));
    // Five options and the filter change, yet there is a single layout, and it already sees the
    // new filter.
    EXPECT_EQ(browser.layouts, 1);
    EXPECT_EQ(browser.filterAtLayout, QList<int>{0x0000FF});
    EXPECT_EQ(g_colorCodingsFilter, QList<int>{0x0000FF});

    // Without a browser OK only closes.
    popup = OpenFilterPopup(&frame, nullptr);
    // Ticks a second colour. Had OK been applied without a browser, the filter would now hold two.
    popup->ColorList()->item(1)->setCheckState(Qt::Checked);
    popup->accept();
    Settle();
    EXPECT_FALSE(popup);
    EXPECT_EQ(g_colorCodingsFilter, QList<int>{0x0000FF});
    // The filter is global, so the next test would otherwise start with this one's colour.
    g_colorCodingsFilter.clear();
}

// -- the code tool bar window -------------------------------------------------

class FakeOwner : public QWidget, public CPaneRequestReceiver
{
public:
    QMap<int, QString> names;
    bool OnPaneRequest(PaneRequest &request) override
    {
        // The cast gives null for any other kind of request, which is then left unanswered.
        auto *info = dynamic_cast<ObjectInfoRequest *>(&request);
        // An unknown id also returns false. This is how the tool bar learns that the code of a
        // favourite no longer exists.
        if (!info || info->topic != TOPIC_CODEWORDS || !names.contains(info->id))
            return false;
        // Name and colour are filled in only when their bit is set, and the name is appended to
        // what the request already holds.
        if (info->bits & OIR_FULL_NAME)
            info->name += names[info->id];
        if (info->bits & OIR_COLOR)
            info->color = 0x0000FF;
        info->answered = true;
        return true;
    }
};

class TestCodeToolbarDlg : public CCodeToolbarDlg
{
public:
    using CCodeToolbarDlg::CCodeToolbarDlg;
    void Open() { OnInitDialog(); }
};

// Asks the style where the check box of a row is drawn, since its size and place differ between
// styles. The option must announce a check indicator, because the style works out the position
// from it. The result is in viewport coordinates, as the mouse clicks need.
QRect CheckRectOf(QListWidget *list, int row)
{
    QStyleOptionViewItem option;
    option.initFrom(list);
    option.rect = list->visualRect(list->model()->index(row, 0));
    option.features |= QStyleOptionViewItem::HasCheckIndicator;
    return list->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, list);
}

TEST(CodeToolbarTest, RowsFollowTheFavouritesAndClicksCodeOnlyOutsideTheCheckBox)
{
    QTemporaryDir dir;
    CProfile profile(dir.filePath(QStringLiteral("talver.ini")));
    FakeOwner owner;
    owner.names = {{1, QStringLiteral("a")}, {2, QStringLiteral("a\\b")}, {3, QStringLiteral("c")}};
    // The owner knows no code 99, so opening the dialog has to take that id out of this list as
    // well.
    QList<int> favourites = {1, 99, 2};
    // Made on the heap because the dialog deletes itself when closed; the QPointer notices that at
    // the end.
    auto *dlg = new TestCodeToolbarDlg(&owner);
    QPointer<CCodeToolbarDlg> guard = dlg;
    // The dialog works on the caller's list through this pointer, so the list has to outlive it.
    dlg->m_pCodeIds = &favourites;
    dlg->m_pProfile = &profile;
    dlg->show();
    QListWidget *list = dlg->CodeList();
    // A favourite whose code is gone is dropped.
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(favourites, (QList<int>{1, 2}));
    EXPECT_EQ(list->item(1)->text(), QStringLiteral("a\\b"));
    EXPECT_FALSE(dlg->RemoveButton()->isEnabled());

    // The id goes into the favourites first, then AddCode shows its row. Both end up at place 0,
    // keeping rows and favourites in step.
    favourites.prepend(3);
    dlg->AddCode(3);
    EXPECT_EQ(list->item(0)->text(), QStringLiteral("c"));

    QList<int> coded;
    QObject::connect(dlg, &CCodeToolbarDlg::codeSelected, [&](int id) { coded << id; });
    // Row 1 is code 1 after the insertion. A click on its box ticks it and enables the remove
    // button, but must not send codeSelected.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, CheckRectOf(list, 1).center());
    EXPECT_EQ(list->item(1)->checkState(), Qt::Checked);
    EXPECT_TRUE(coded.isEmpty());
    EXPECT_TRUE(dlg->RemoveButton()->isEnabled());
    // Right of the row's middle, well clear of the check box on the left.
    const QPoint label = list->visualRect(list->model()->index(2, 0)).center() + QPoint(40, 0);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, label);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, label);
    EXPECT_EQ(coded, (QList<int>{2, 2}));
    // The row does not stay selected, so the same code can be applied again with another click.
    EXPECT_FALSE(list->item(2)->isSelected());
    EXPECT_EQ(list->item(2)->checkState(), Qt::Unchecked);

    dlg->OnRemoveTicked(); // code 1
    EXPECT_EQ(favourites, (QList<int>{3, 2}));
    EXPECT_EQ(list->count(), 2);
    // The only tick went away with its row, so nothing is left to remove.
    EXPECT_FALSE(dlg->RemoveButton()->isEnabled());
    dlg->RemoveCode(3);
    dlg->RemoveCode(42); // not there: nothing
    EXPECT_EQ(favourites, QList<int>{2});
    ASSERT_EQ(list->count(), 1);
    EXPECT_EQ(list->item(0)->data(Qt::UserRole).toInt(), 2);

    // Closing first stores the window's place in the profile and then deletes the dialog.
    dlg->close();
    Settle();
    EXPECT_FALSE(guard);
    WindowPlacement saved;
    EXPECT_TRUE(ParseWindowPlacementText(
        profile.GetString(QStringLiteral("CodeToolBar"), QStringLiteral("WindowPos")), saved));
}

TEST(CodeToolbarTest, OnlyUsablePlacementsAreTaken)
{
    // The last four numbers are left, top, right and bottom. On this screen a window from x 1014
    // to 1300 shows only 1024 - 1014 = 10 pixels, which is too little. One from -100 to 200 in
    // both directions still shows 200 by 200 and is accepted.
    const QList<QRect> screens = {QRect(0, 0, 1024, 768)};
    const struct {
        const char *text;
        bool usable;
    } cases[] = {
        {"0,1,-1,-1,-1,-1,100,100,300,400", true},
        {"0,1,-1,-1,-1,-1,100,100,300", false}, // nine numbers
        {"", false},
        {"garbage", false},
        {"0,1,-1,-1,-1,-1,5000,5000,5200,5300", false}, // off every screen
        {"0,1,-1,-1,-1,-1,300,300,100,100", false},     // upside down
        {"0,1,-1,-1,-1,-1,1014,100,1300,400", false},   // a sliver on screen
        {"0,1,-1,-1,-1,-1,-100,-100,200,200", true},    // partly on screen
    };
    for (const auto &c : cases) {
        QRect rect;
        EXPECT_EQ(ParseUsableWindowPos(QString::fromUtf8(c.text), screens, rect), c.usable)
            << c.text;
    }
    QRect rect;
    ASSERT_TRUE(
        ParseUsableWindowPos(QStringLiteral("0,1,-1,-1,-1,-1,100,120,300,420"), screens, rect));
    // The corners become a position and a size: 300 - 100 = 200 wide and 420 - 120 = 300 high.
    EXPECT_EQ(rect, QRect(100, 120, 200, 300));

    // A short placement leaves the window where it was made.
    QTemporaryDir dir;
    CProfile profile(dir.filePath(QStringLiteral("talver.ini")));
    profile.WriteString(QStringLiteral("CodeToolBar"), QStringLiteral("WindowPos"),
                        QStringLiteral("0,1,-1,-1,-1,-1,100,100,300"));
    FakeOwner owner;
    TestCodeToolbarDlg dlg(&owner);
    // This dialog lives on the stack, so it must not delete itself on closing.
    dlg.setAttribute(Qt::WA_DeleteOnClose, false);
    dlg.m_pProfile = &profile;
    const QRect before = dlg.geometry();
    dlg.Open();
    EXPECT_EQ(dlg.geometry(), before);
}

// -- check lists --------------------------------------------------------------

class TestCheckListDlg : public CCheckListDlg
{
public:
    using CCheckListDlg::CCheckListDlg;
    void Open() { OnInitDialog(); }
};

class TestCodeCheckListDlg : public CCodeCheckListDlg
{
public:
    using CCodeCheckListDlg::CCodeCheckListDlg;
    void Open() { OnInitDialog(); }
};

TEST(CheckListTest, HiddenOptionStaysFalseAndDefaultsAreRestored)
{
    // Only the third constructor argument differs from the second dialog below: with false the
    // option box is hidden, with true it starts ticked.
    TestCheckListDlg dlg(nullptr, false, false);
    dlg.m_showDefaults = true;
    // Each item gives its id, its tick, its default and its text. Every tick here is the opposite
    // of its default, so restoring the defaults has to change all three rows.
    dlg.m_items = {{10, true, false, QStringLiteral("one")},
                   {20, false, true, QStringLiteral("two")},
                   {30, false, true, QStringLiteral("three")}};
    dlg.Open();
    EXPECT_TRUE(dlg.OptionBox()->isHidden());
    EXPECT_FALSE(dlg.DefaultsButton()->isHidden());
    // Even a tick set on the hidden box must not reach m_option.
    dlg.OptionBox()->setChecked(true);
    dlg.OnRestoreDefaults();
    dlg.accept();
    EXPECT_FALSE(dlg.m_option);
    EXPECT_FALSE(dlg.m_items[0].ticked);
    EXPECT_TRUE(dlg.m_items[1].ticked);
    EXPECT_TRUE(dlg.m_items[2].ticked);

    TestCheckListDlg withOption(nullptr, false, true);
    withOption.m_items = {{1, false, false, QStringLiteral("x")}};
    withOption.Open();
    EXPECT_TRUE(withOption.DefaultsButton()->isHidden());
    EXPECT_TRUE(withOption.OptionBox()->isChecked());
    withOption.OnCheckAll();
    // The option is independent of the list: ticking all items leaves it alone, and unticking it
    // leaves the items ticked.
    withOption.OptionBox()->setChecked(false);
    withOption.accept();
    EXPECT_FALSE(withOption.m_option);
    EXPECT_TRUE(withOption.m_items[0].ticked);
}

TEST(CheckListTest, CodesAreListedByOrderThenId)
{
    TestCodeCheckListDlg dlg;
    // Each item gives id, order, tick and name. Code 5 has order 1 and comes first; codes 7 and 3
    // share order 2, so the smaller id goes ahead.
    dlg.m_items = {{7, 2, true, QStringLiteral("c7")},
                   {5, 1, false, QStringLiteral("c5")},
                   {3, 2, true, QStringLiteral("c3")}};
    dlg.Open();
    QStringList names;
    for (int i = 0; i < dlg.List()->count(); ++i)
        names << dlg.List()->item(i)->text();
    EXPECT_EQ(names,
              (QStringList{QStringLiteral("c5"), QStringLiteral("c3"), QStringLiteral("c7")}));
    // Rows 0 and 2 are codes 5 and 7, which were given in places 1 and 0. Each tick has to reach
    // the item of its own code, whatever place it was given in.
    dlg.List()->item(0)->setCheckState(Qt::Checked);
    dlg.List()->item(2)->setCheckState(Qt::Unchecked);
    dlg.accept();
    // Code 3 was left alone and keeps its tick, code 5 gained one, and only code 7 is without.
    for (const CodeCheckItem &item : dlg.m_items)
        EXPECT_EQ(item.ticked, item.id != 7) << item.id;
}

} // namespace
