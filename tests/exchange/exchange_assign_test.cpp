// The assignment of exchange file texts to project texts: the proposal by
// name and the dialog's cell editor, keys and check boxes.

#include "data/project_doc_support.h"

#include "data/object_fields.h"
#include "data/row_cursor.h"
#include "exchange/exchange_assign_dlg.h"
#include "exchange/exchange_auto_assign.h"
#include "support/assign_dialog_steps.h"
#include "support/modal_steps.h"
#include "support/test_strings.h"
#include "ui/color_menu.h"
#include "ui/control_id.h"
#include "ui/inplace_edit.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QTemporaryDir>
#include <QPointer>
#include <QTest>

namespace
{

// Checks how texts of an exchange file are matched with texts of a project: first the matching by
// name as a plain function over lists of key and name, then the dialog that shows the proposal and
// lets the user change it. The fixture makes two documents on disk, and each dialog test calls
// Show, which opens a dialog over both stores. Cell reads a row's choice, a double click opens a
// combo box in the row, and Assignments gives the resulting pairs of keys. Texts must be added or
// resized before Show, because the candidates are handed over there.
TEST(ExchangeAutoAssign, ProposesTheLastFreeTextOfTheSameName)
{
    using List = QList<QPair<int, QString>>;
    const struct {
        const char *name;
        List sources;
        List candidates;
        // Source key to candidate key; a source without a partner has no entry. With two sources
        // and two candidates all named T, source 1 gets 11, the later candidate, and source 2 gets
        // nothing, although there are as many candidates as sources.
        QHash<int, int> expected;
    } cases[] = {
        {"no equal name", {{1, QStringLiteral("A")}}, {{10, QStringLiteral("B")}}, {}},
        {"case ignored", {{1, QStringLiteral("Anna")}}, {{10, QStringLiteral("aNNA")}}, {{1, 10}}},
        {"not trimmed", {{1, QStringLiteral("A ")}}, {{10, QStringLiteral("A")}}, {}},
        {"later of two wins, both used up",
         {{1, QStringLiteral("T")}, {2, QStringLiteral("t")}},
         {{10, QStringLiteral("T")}, {11, QStringLiteral("T")}},
         {{1, 11}}},
        {"each its own",
         {{1, QStringLiteral("A")}, {2, QStringLiteral("B")}},
         {{11, QStringLiteral("B")}, {10, QStringLiteral("A")}},
         {{1, 10}, {2, 11}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AutoAssignTexts(c.sources, c.candidates), c.expected);
    }
}

TEST(ExchangeAutoAssign, TwoThousandTextsEachSideAssignInReverseOrder)
{
    QList<QPair<int, QString>> sources, candidates;
    for (int i = 0; i < 2000; ++i) {
        sources.append({i + 1, QStringLiteral("Interview %1").arg(i)});
        // The candidates run backwards: name i has source key i + 1 and candidate key 5001 + 1999
        // - i. Source 1, "Interview 0", must therefore find the last candidate, key 7000.
        candidates.append({i + 5001, QStringLiteral("INTERVIEW %1").arg(1999 - i)});
    }
    const QHash<int, int> result = AutoAssignTexts(sources, candidates);
    EXPECT_EQ(result.size(), 2000);
    EXPECT_EQ(result.value(1), 5001 + 1999);
}

// Each document holds three texts. Anna and Ben meet by name, the first despite its case, while
// Cleo and Other have no partner. The key lists keep the order of adding, so index 0 is Anna on
// both sides.
class ExchangeAssignDlgTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The expected captions in the tests are built from these words, so the provider has to be
        // in place before a dialog is made; the sizes pattern, for example, becomes "sizes 100/90"
        // in a tool tip.
        UseUiStrings({{3119, QStringLiteral("(no text)")},
                      {100118, QStringLiteral("Import")},
                      {3117, QStringLiteral("File text")},
                      {3118, QStringLiteral("Project text")},
                      {140803, QStringLiteral("sizes %d/%d")}});
        ASSERT_TRUE(dir.isValid());
        OpenProjectDocument(source, dir.filePath(QStringLiteral("s.tlx")));
        OpenProjectDocument(project, dir.filePath(QStringLiteral("p.tl3")));
        for (const char *name : {"Anna", "Ben", "Cleo"})
            sourceTexts << Add(source->m_store, QString::fromLatin1(name));
        for (const char *name : {"anna", "Ben", "Other"})
            projectTexts << Add(project->m_store, QString::fromLatin1(name));
    }
    void TearDown() override
    {
        // The dialog holds pointers to both stores, so it goes while the documents still exist,
        // and before the string provider is taken away.
        dialog.reset();
        SetUiStringProvider(nullptr);
    }

    static int Add(CTopicStore &store, const QString &name)
    {
        RowCursor row;
        // EXPECT is used because an ASSERT can only stand in a function that returns void, and
        // this one returns the new row's key.
        EXPECT_TRUE(store.NewRow(TOPIC_TEXTS, row, 0));
        const int key = row.GetKey();
        row.SetText(TEXT_FIELD_NAME, name);
        EXPECT_TRUE(row.WriteRow(false, false));
        return key;
    }

    void Show()
    {
        dialog = std::make_unique<CExchangeAssignDlg>(&source->m_store, &project->m_store,
                                                      QStringLiteral("/x/source.tl3"));
        // The candidates are set between construction and show. Only keys in this list are given
        // to the dialog as project texts, so a test that adds more texts must also append their
        // keys to projectTexts first.
        dialog->m_candidates = projectTexts;
        dialog->m_bMemos = true;
        // The keys of table 1001 as the language bundle gives them.
        dialog->SetAccelerators(ParseAcceleratorTable(
            QStringLiteral("Return\t32964\nTab\t33052\nEsc\t32965\nCtrl+C\t32966\n")));
        dialog->show();
        QCoreApplication::processEvents();
    }

    QStringList ComboTexts()
    {
        QStringList out;
        // Without an open combo box the result is an empty list, not a crash.
        for (int i = 0; dialog->Combo() && i < dialog->Combo()->count(); ++i)
            out << dialog->Combo()->itemText(i);
        return out;
    }
    // Column 2 shows the name of the chosen project text and is empty when there is none. The row
    // must exist, since topLevelItem gives null beyond the end.
    QString Cell(int row) { return dialog->List()->topLevelItem(row)->text(2); }

    // Members are destroyed from the last to the first: the dialog, then the documents, and only
    // then the directory with their files.
    QTemporaryDir dir;
    std::unique_ptr<CTalDoc> source;
    std::unique_ptr<CTalDoc> project;
    QList<int> sourceTexts;
    QList<int> projectTexts;
    std::unique_ptr<CExchangeAssignDlg> dialog;
};

TEST_F(ExchangeAssignDlgTest, ProposesByNameAndTheComboOffersOnlyFreeTexts)
{
    Show();
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Import  -  '/x/source.tl3'"));
    ASSERT_EQ(dialog->List()->topLevelItemCount(), 3);
    EXPECT_EQ(Cell(0), QStringLiteral("anna"));
    EXPECT_EQ(Cell(1), QStringLiteral("Ben"));
    EXPECT_EQ(Cell(2), QString());
    // Row 0 keeps its own text; Ben's is taken by row 1.
    dialog->OnListDblClk(0);
    ASSERT_NE(dialog->Combo(), nullptr);
    EXPECT_EQ(ComboTexts(), (QStringList{QStringLiteral("(no text)"), QStringLiteral("anna"),
                                         QStringLiteral("Other")}));
    EXPECT_EQ(dialog->Combo()->currentText(), QStringLiteral("anna"));
    // "(no text)" stores 0: the text is imported into none.
    dialog->Combo()->setCurrentIndex(0);
    dialog->Combo()->EndEdit(CELL_EDIT_END);
    EXPECT_EQ(dialog->Combo(), nullptr);
    EXPECT_EQ(Cell(0), QString());
    // A row set to "(no text)" by hand stays in the result with 0, while Cleo's row, which had no
    // proposal and no choice, does not appear at all.
    EXPECT_EQ(dialog->Assignments(),
              (QList<QPair<int, int>>{{sourceTexts[0], 0}, {sourceTexts[1], projectTexts[1]}}));
    // Now anna is free for Cleo's row.
    dialog->OnListDblClk(2);
    EXPECT_EQ(ComboTexts(), (QStringList{QStringLiteral("(no text)"), QStringLiteral("anna"),
                                         QStringLiteral("Other")}));
    EXPECT_EQ(dialog->Combo()->currentText(), QStringLiteral("(no text)"));
}

// A pair of texts of different sizes is marked and its codings wait for the
// box; another project text for the row asks anew.
TEST_F(ExchangeAssignDlgTest, TextsOfAnotherSizeAreMarkedAndNeedTheBox)
{
    // A failed ASSERT in here leaves the lambda only; the test itself goes on.
    auto setSize = [](CTopicStore &store, int text, int size) {
        RowCursor row;
        ASSERT_TRUE(store.ReadRow(TOPIC_TEXTS, text, row, false));
        row.SetInt(TEXT_FIELD_SIZE, size);
        ASSERT_TRUE(row.WriteRow(false, false));
    };
    setSize(source->m_store, sourceTexts[0], 100);
    setSize(project->m_store, projectTexts[0], 90); // Anna was edited
    setSize(source->m_store, sourceTexts[1], 40);
    setSize(project->m_store, projectTexts[1], 40);
    setSize(project->m_store, projectTexts[2], 100);
    Show();
    EXPECT_TRUE(dialog->IsRowChanged(0));
    EXPECT_FALSE(dialog->IsRowChanged(1));
    EXPECT_FALSE(dialog->IsRowChanged(2)); // no project text
    QTreeWidgetItem *anna = dialog->List()->topLevelItem(0);
    EXPECT_EQ(anna->checkState(3), Qt::Unchecked);
    EXPECT_EQ(anna->toolTip(1), QStringLiteral("sizes 100/90"));
    // The set holds the source keys whose box is ticked. A mark alone puts nothing in it, so an
    // unconfirmed pair can be told from a confirmed one.
    EXPECT_TRUE(dialog->m_placeChanged.isEmpty());

    // The user ticks the box: the codings may come.
    anna->setCheckState(3, Qt::Checked);
    EXPECT_EQ(dialog->m_placeChanged, QSet<int>{sourceTexts[0]});
    // Cleo (size 0) goes to Other (size 100): marked, not ticked.
    dialog->OnListDblClk(2);
    dialog->Combo()->setCurrentIndex(dialog->Combo()->findText(QStringLiteral("Other")));
    dialog->Combo()->EndEdit(CELL_EDIT_END);
    EXPECT_TRUE(dialog->IsRowChanged(2));
    EXPECT_EQ(dialog->m_placeChanged, QSet<int>{sourceTexts[0]});
    // Anna's row moves to no text: nothing left to confirm.
    dialog->OnListDblClk(0);
    dialog->Combo()->setCurrentIndex(0);
    dialog->Combo()->EndEdit(CELL_EDIT_END);
    EXPECT_FALSE(dialog->IsRowChanged(0));
    // The earlier tick is dropped together with the assignment it was given for.
    EXPECT_TRUE(dialog->m_placeChanged.isEmpty());
}

TEST_F(ExchangeAssignDlgTest, EnterMovesOnAndEscapeCancels)
{
    Show();
    dialog->OnListDblClk(1);
    ASSERT_NE(dialog->Combo(), nullptr);
    dialog->Combo()->setCurrentIndex(dialog->Combo()->findText(QStringLiteral("Other")));
    QTest::keyClick(dialog->Combo(), Qt::Key_Return);
    EXPECT_EQ(Cell(1), QStringLiteral("Other"));
    // Return has stored Other in row 1 and opened the next row's editor. Ben is free again from
    // then on, which is why row 2 can find it below.
    ASSERT_NE(dialog->Combo(), nullptr);
    EXPECT_EQ(dialog->EditRow(), 2);
    // Escape leaves the row as it was.
    dialog->Combo()->setCurrentIndex(dialog->Combo()->findText(QStringLiteral("Ben")));
    QTest::keyClick(dialog->Combo(), Qt::Key_Escape);
    EXPECT_EQ(dialog->Combo(), nullptr);
    EXPECT_EQ(Cell(2), QString());
    // Escape ends the cell's editor only; the dialog around it stays open.
    EXPECT_TRUE(dialog->isVisible());
    // Enter on the last row accepts it and ends editing.
    dialog->OnListDblClk(2);
    dialog->Combo()->setCurrentIndex(dialog->Combo()->findText(QStringLiteral("Ben")));
    QTest::keyClick(dialog->Combo(), Qt::Key_Return);
    EXPECT_EQ(dialog->Combo(), nullptr);
    EXPECT_EQ(Cell(2), QStringLiteral("Ben"));
}

// A pick made with the mouse stays however the edit ends, except by
// Escape: the row shows it, and OK hands it to the import.
TEST_F(ExchangeAssignDlgTest, APickStaysHoweverTheEditEndsButByEscape)
{
    struct End {
        const char *name;
        // Ends the edit in its own way; both the dialog and the open combo box are passed, as some
        // ways act on the one and some on the other.
        std::function<void(CExchangeAssignDlg &, QComboBox *)> end;
        bool kept;
        int editRowAfter; // -1: no cell is edited afterwards
    };
    const std::vector<End> ends = {
        {"a click on the list beside the rows",
         [](CExchangeAssignDlg &d, QComboBox *) {
             // Five pixels above the lower edge of the view, where the three rows do not reach.
             QTest::mouseClick(d.List()->viewport(), Qt::LeftButton, {},
                               QPoint(5, d.List()->viewport()->height() - 5));
         },
         true, -1},
        {"a double click on the next row",
         [](CExchangeAssignDlg &d, QComboBox *) { OpenCell(d, 1); }, true, 1},
        {"Tab", [](CExchangeAssignDlg &, QComboBox *c) { QTest::keyClick(c, Qt::Key_Tab); },
         true, -1},
        {"Return",
         [](CExchangeAssignDlg &, QComboBox *c) { QTest::keyClick(c, Qt::Key_Return); }, true,
         1},
        {"OK",
         [](CExchangeAssignDlg &d, QComboBox *) {
             QTest::mouseClick(qobject_cast<QAbstractButton *>(FindControl(&d, 1)), Qt::LeftButton);
         },
         true, -1},
        {"Escape",
         [](CExchangeAssignDlg &, QComboBox *c) { QTest::keyClick(c, Qt::Key_Escape); }, false,
         -1},
    };
    for (const End &e : ends) {
        SCOPED_TRACE(e.name);
        Show();
        dialog->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
        // A guarded pointer, because ending the edit may delete the combo box; it then turns null
        // instead of dangling. The wait for focus matters since the keys and the loss of focus are
        // what end the edit.
        QPointer<QComboBox> combo = OpenCell(*dialog, 0);
        ASSERT_NE(combo, nullptr);
        ASSERT_TRUE(QTest::qWaitFor([combo] { return combo && combo->hasFocus(); }));
        EXPECT_EQ(combo->currentText(), QStringLiteral("anna"));
        ASSERT_TRUE(PickWithMouse(combo, QStringLiteral("(no text)")));
        e.end(*dialog, combo);
        QApplication::processEvents();
        // The pick is "(no text)", so a kept pick shows as an empty cell and a dropped one as the
        // proposed name.
        EXPECT_EQ(Cell(0), e.kept ? QString() : QStringLiteral("anna"));
        // value(0) gives a pair of zeros when the list is empty, so a missing assignment fails the
        // comparison and does not crash.
        EXPECT_EQ(dialog->Assignments().value(0),
                  (QPair<int, int>{sourceTexts[0], e.kept ? 0 : projectTexts[0]}));
        EXPECT_EQ(Cell(1), QStringLiteral("Ben"));
        EXPECT_EQ(dialog->EditRow(), e.editRowAfter);
        EXPECT_EQ(dialog->Combo() != nullptr, e.editRowAfter >= 0);
        // Each way of ending starts from a new dialog with the original proposal.
        dialog.reset();
    }
}

// Show sets m_bMemos, so the memos box starts ticked. The first click clears it and must disable
// the protocol box, the second brings both back.
TEST_F(ExchangeAssignDlgTest, TheProtocolBoxFollowsTheMemosBox)
{
    Show();
    auto *memos = qobject_cast<QCheckBox *>(FindControl(dialog.get(), CExchangeAssignDlg::ID_MEMOS));
    auto *protocol =
        qobject_cast<QCheckBox *>(FindControl(dialog.get(), CExchangeAssignDlg::ID_PROTOCOL));
    ASSERT_TRUE(memos && protocol);
    EXPECT_TRUE(protocol->isEnabled());
    memos->click();
    EXPECT_FALSE(protocol->isEnabled());
    memos->click();
    EXPECT_TRUE(protocol->isEnabled());
}

TEST_F(ExchangeAssignDlgTest, ListsTwoThousandTextsASide)
{
    for (int i = 0; i < 2000; ++i) {
        sourceTexts << Add(source->m_store, QStringLiteral("Interview %1").arg(i));
        projectTexts << Add(project->m_store, QStringLiteral("interview %1").arg(i));
    }
    Show();
    // The 2000 added texts come on top of the three from SetUp.
    EXPECT_EQ(dialog->List()->topLevelItemCount(), 2003);
}

} // namespace
