// Overview windows over a real project: windows opened for one object keep
// to it, typed cell values are stored as typed, exports of selected rows say
// so, and a saved sort column is found again by its field.

#include "frame_fixture.h"

#include "data/coding_fields.h"
#include "data/field_def.h"
#include "data/object_fields.h"
#include "data/object_rows.h"
#include "data/pane_records.h"
#include "data/row_cursor.h"
#include "data/topic_ids.h"
#include "mainframe/object_cmds_model.h"
#include "panes/memo_dlg.h"
#include "tools/overview_table_dlg.h"
#include "ui/file_prompt.h"
#include "ui/object_list_ctrl.h"
#include "ui/object_list_host.h"
#include "support/test_strings.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTest>

#include <QSet>

#include <functional>

namespace
{

const char TEXT_RTF[] = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 "
                        "Alpha beta gamma.\\par Delta epsilon.\\par Zeta eta.}";

class OverviewScopeTest : public FrameTest
{
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        MakeFrame();
        if (WithTrees()) {
            // The trees the user drags in, listening from the start as the
            // program's start-up sets them.
            docTree = dynamic_cast<CDocumentTreeWnd *>(frame->GetPane(IDC_DOCUMENT_TREE_PANE));
            codeTree = dynamic_cast<CCodeTreeWnd *>(frame->GetPane(IDC_CODE_TREE_PANE));
            ASSERT_NE(docTree, nullptr);
            ASSERT_NE(codeTree, nullptr);
            doc->m_panes.Register(docTree);
            codeTree->SetTopicStore(&doc->m_store);
            doc->m_panes.Register(codeTree);
        }
        CDataEngine *engine = doc->OpenProjectFile(ProjectPath(), QStringLiteral("MAIN"));
        ASSERT_NE(engine, nullptr);
        ASSERT_TRUE(doc->OnProjectOpened(engine, false));
        // Group 1 holds texts 1 and 2, group 2 text 3; the text set is made
        // of group 1. Code A has the subcode A1; the code set holds B.
        ASSERT_TRUE(doc->NewTextGroup());
        ASSERT_TRUE(doc->NewTextGroup());
        CIdArray groups;
        doc->m_store.ListKeys(TOPIC_TEXTGROUPS, groups);
        group1 = groups[0];
        group2 = groups[1];
        t1 = Text(group1, QStringLiteral("Interview 00001"));
        t2 = Text(group1, QStringLiteral("Interview 00002"));
        t3 = Text(group2, QStringLiteral("Interview 00003"));
        ASSERT_TRUE(doc->NewTextSetFromGroup(group1));
        CIdArray sets;
        doc->m_store.ListKeys(TOPIC_TEXTSETS, sets);
        set = sets.first();
        codeA = doc->NewCode(0, QStringLiteral("A"), 0x0000FF);
        codeA1 = doc->NewCode(codeA, QStringLiteral("A1"), 0x00FF00);
        codeB = doc->NewCode(0, QStringLiteral("B"), 0xFF0000);
        doc->ActivateAllCodes(false, false);
        doc->SetCodeActivation(codeB, true, true, false, false);
        ASSERT_TRUE(doc->NewCodesetFromActivated());
        CIdArray codesets;
        doc->m_store.ListKeys(TOPIC_WORDSETS, codesets);
        codeset = codesets.first();
        // Something in every scope before the window opens.
        for (int text : {t1, t2, t3})
            for (int code : {codeA, codeA1, codeB})
                Coding(text, code);
        for (int text : {t1, t2, t3})
            doc->NewTextMemo(text, 0, 0);
    }
    void TearDown() override
    {
        for (int slot = TOOL_OVERVIEW_FIRST; slot <= TOOL_OVERVIEW_LAST; ++slot)
            if (QWidget *w = frame->GetToolWindow(slot))
                Close(w);
        if (frame && doc->HasEngine())
            frame->CloseProject();
        FrameTest::TearDown();
    }

    int Text(int group, const QString &name)
    {
        const int id = doc->NewText(group, name);
        RowCursor row;
        EXPECT_TRUE(doc->m_store.ReadRow(TOPIC_TEXTS, id, row, true));
        SetRowBlob(row, TEXT_FIELD_TEXT, QByteArray(TEXT_RTF));
        EXPECT_TRUE(row.WriteRow(true, false));
        return id;
    }
    // A new coding of the text with the code, each at a place of its own.
    int Coding(int text, int code, int weight = 50, const QString &comment = QString())
    {
        CodingRow record;
        record.textId = text;
        record.codeId = code;
        record.startChar = m_next % 40;
        record.finishChar = record.startChar + 1 + m_next / 40;
        ++m_next;
        record.weight = weight;
        int action = 0;
        bool added = false;
        doc->InsertCoding(record, action, 0, &added);
        EXPECT_TRUE(added);
        CIdArray ids;
        doc->m_store.ListKeys(TOPIC_CODINGS, ids);
        const int id = ids.isEmpty() ? 0 : ids.last();
        RowCursor row;
        if (!comment.isEmpty() && doc->m_store.ReadRow(TOPIC_CODINGS, id, row, false)) {
            row.SetText(CodingField::COMMENT, comment);
            EXPECT_TRUE(row.WriteRow(false, false));
        }
        return id;
    }
    virtual bool WithTrees() const { return false; }
    COverviewTableDlg *Window(int type) { return frame->OverviewWindow(type); }
    void Close(QWidget *w)
    {
        w->close();
        QApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    static QSet<std::uint32_t> Rows(COverviewTableDlg *w)
    {
        const QList<std::uint32_t> &keys = w->List()->Model()->Keys();
        return QSet<std::uint32_t>(keys.begin(), keys.end());
    }
    QSet<std::uint32_t> FreshRows(int command, int kind, int id)
    {
        OverviewRequest request;
        EXPECT_TRUE(BuildObjectOverview(*doc, command, kind, id, request));
        QSet<std::uint32_t> rows;
        for (int row : std::as_const(request.rows))
            rows.insert(std::uint32_t(row));
        return rows;
    }

public:
    // The objects of the project, named by the cases of the tests.
    int group1 = 0, group2 = 0, t1 = 0, t2 = 0, t3 = 0, set = 0;
    int codeA = 0, codeA1 = 0, codeB = 0, codeset = 0;
    CDocumentTreeWnd *docTree = nullptr;
    CCodeTreeWnd *codeTree = nullptr;

private:
    int m_next = 0;
};

// Each overview opened from an object's menu takes the new object that is
// its own and refuses one of another object; afterwards it holds what the
// same command would list anew.
TEST_F(OverviewScopeTest, EachScopedOverviewTakesItsOwnNewRowsOnly)
{
    struct Case {
        const char *name;
        int command, kind;
        int OverviewScopeTest::*id;
        int type;
        std::function<int()> own, other;
    };
    using T = OverviewScopeTest;
    const Case cases[] = {
        {"codings of a text", 20021, TOPIC_TEXTS, &T::t2, TOPIC_CODINGS,
         [this] { return Coding(t2, codeB); }, [this] { return Coding(t1, codeB); }},
        {"codings of a group", 20010, TOPIC_TEXTGROUPS, &T::group1, TOPIC_CODINGS,
         [this] { return Coding(t2, codeA); }, [this] { return Coding(t3, codeA); }},
        {"codings of a set", 20041, TOPIC_TEXTSETS, &T::set, TOPIC_CODINGS,
         [this] { return Coding(t1, codeA1); }, [this] { return Coding(t3, codeB); }},
        {"codings of all sets", 20033, TOPIC_SET_ROOT, nullptr, TOPIC_CODINGS,
         [this] { return Coding(t2, codeB); }, [this] { return Coding(t3, codeA); }},
        {"codings of a code and its subcodes", 20062, TOPIC_CODEWORDS, &T::codeA, TOPIC_CODINGS,
         [this] { return Coding(t3, codeA1); }, [this] { return Coding(t3, codeB); }},
        {"codings of a code set", 20155, TOPIC_WORDSETS, &T::codeset, TOPIC_CODINGS,
         [this] { return Coding(t3, codeB); }, [this] { return Coding(t1, codeA); }},
        {"memos of a text", 20022, TOPIC_TEXTS, &T::t1, TOPIC_MEMOS,
         [this] { return doc->NewTextMemo(t1, 3, 0); },
         [this] { return doc->NewTextMemo(t2, 3, 0); }},
        {"memos of a group", 20013, TOPIC_TEXTGROUPS, &T::group2, TOPIC_MEMOS,
         [this] { return doc->NewTextMemo(t3, 5, 0); },
         [this] { return doc->NewTextMemo(t1, 5, 0); }},
        {"texts of a group", 20014, TOPIC_TEXTGROUPS, &T::group2, TOPIC_TEXTS,
         [this] { return Text(group2, QStringLiteral("Interview 00004")); },
         [this] { return Text(group1, QStringLiteral("Interview 00005")); }},
        {"all texts", 20004, TOPIC_TEXT_ROOT, nullptr, TOPIC_TEXTS,
         [this] { return Text(group1, QStringLiteral("Interview 00006")); }, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const int id = c.id ? this->*c.id : 0;
        frame->SetCommandContext(c.kind, id, QPoint(10, 10), 0);
        frame->OnContextCommand(c.command);
        COverviewTableDlg *w = Window(c.type);
        ASSERT_NE(w, nullptr);
        ASSERT_EQ(Rows(w), FreshRows(c.command, c.kind, id));
        ASSERT_FALSE(Rows(w).isEmpty());

        const int own = c.own();
        ASSERT_GT(own, 0);
        EXPECT_TRUE(Rows(w).contains(std::uint32_t(own)));
        if (c.other) {
            const int other = c.other();
            ASSERT_GT(other, 0);
            EXPECT_FALSE(Rows(w).contains(std::uint32_t(other)));
        }
        EXPECT_EQ(Rows(w), FreshRows(c.command, c.kind, id));
        EXPECT_EQ(w->List()->GetObjectCount(), Rows(w).size());
        EXPECT_TRUE(w->InfoText().startsWith(QString::number(Rows(w).size()) + QLatin1Char(' ')));
        Close(w);
    }
}

// Lists of everything take every new object of their kind; lists picked once
// (the retrieved segments, one's own memos) take none.
TEST_F(OverviewScopeTest, WholeListsTakeEveryNewRowAndPickedListsNone)
{
    frame->RunCommand(32912); // all texts
    COverviewTableDlg *texts = Window(TOPIC_TEXTS);
    ASSERT_NE(texts, nullptr);
    const int text = Text(group2, QStringLiteral("Interview 00009"));
    EXPECT_TRUE(Rows(texts).contains(std::uint32_t(text)));

    frame->RunCommand(32784); // all memos
    COverviewTableDlg *memos = Window(TOPIC_MEMOS);
    ASSERT_NE(memos, nullptr);
    const int memo = doc->NewTextMemo(t3, 7, 0);
    EXPECT_TRUE(Rows(memos).contains(std::uint32_t(memo)));

    frame->RunCommand(32911); // all codings
    COverviewTableDlg *codings = Window(TOPIC_CODINGS);
    ASSERT_NE(codings, nullptr);
    const int coding = Coding(t3, codeA);
    EXPECT_TRUE(Rows(codings).contains(std::uint32_t(coding)));

    // The same window re-targeted to the retrieved segments keeps to them.
    frame->SetCommandContext(0, 0, QPoint(10, 10), 0);
    frame->OnContextCommand(20109);
    ASSERT_EQ(Window(TOPIC_CODINGS), codings);
    const QSet<std::uint32_t> retrieved = Rows(codings);
    Coding(t1, codeA);
    Coding(t2, codeB);
    EXPECT_EQ(Rows(codings), retrieved);

    // "My memos" are the memos of the user when the list was made.
    frame->RunCommand(33220);
    const QSet<std::uint32_t> mine = Rows(memos);
    doc->NewTextMemo(t1, 9, 0);
    EXPECT_EQ(Rows(memos), mine);
}

// A window opened again for another object keeps to the new one.
TEST_F(OverviewScopeTest, RetargetedOverviewFollowsItsNewObject)
{
    frame->SetCommandContext(TOPIC_TEXTS, t1, QPoint(10, 10), 0);
    frame->OnContextCommand(20021);
    COverviewTableDlg *w = Window(TOPIC_CODINGS);
    ASSERT_NE(w, nullptr);
    frame->SetCommandContext(TOPIC_TEXTS, t3, QPoint(10, 10), 0);
    frame->OnContextCommand(20021);
    ASSERT_EQ(Window(TOPIC_CODINGS), w);
    const int first = Coding(t1, codeA);
    const int third = Coding(t3, codeA);
    EXPECT_FALSE(Rows(w).contains(std::uint32_t(first)));
    EXPECT_TRUE(Rows(w).contains(std::uint32_t(third)));
    EXPECT_EQ(Rows(w), FreshRows(20021, TOPIC_TEXTS, t3));
}

// The trees of the frame listen, so that objects move as the user drags
// them.
class ScopedListMovesTest : public OverviewScopeTest
{
protected:
    bool WithTrees() const override { return true; }

    // A drop of a dragged object on a tree's item, where the user lets go.
    static bool DropOn(CObjectTreeWnd *tree, QTreeWidget *widget, unsigned type, int id,
                       QTreeWidgetItem *target)
    {
        if (!target)
            return false;
        widget->scrollToItem(target);
        const QRect r = widget->visualItemRect(target);
        const QPoint p = widget->viewport()->mapToGlobal(QPoint(60, r.center().y()));
        return tree->OnDrop(type, unsigned(id), p.x(), p.y());
    }
    bool DropText(int text, QTreeWidgetItem *target)
    {
        return DropOn(docTree, docTree->Tree(), DTK_TEXT, text, target);
    }
    bool DropCode(int code, QTreeWidgetItem *target)
    {
        return DropOn(codeTree, codeTree->Tree(), CTK_CODE, code, target);
    }
    int GroupOf(int text) { return doc->m_store.GetLinkedKey(TOPIC_TEXTS, text, TOPIC_TEXTGROUPS); }
    int ParentOf(int code) { return doc->m_store.GetLinkedKey(TOPIC_CODEWORDS, code, TOPIC_CODEWORDS); }
    int EntryOf(int text)
    {
        CIdArray entries;
        doc->m_store.GetKeysByLink(TOPIC_TEXTLINKS, TOPIC_TEXTS, text, entries);
        return entries.isEmpty() ? 0 : entries.first();
    }
    // The memo's codes as its window sets them: one added, or all taken away.
    void GiveMemoCode(int memo, int code)
    {
        ASSERT_TRUE(frame->OpenMemo(memo, false));
        auto *window = qobject_cast<CMemoDlg *>(frame->GetToolWindow(TOOL_MEMO));
        ASSERT_NE(window, nullptr);
        if (code > 0) {
            ASSERT_TRUE(window->AddCode(code));
        } else {
            for (int i = 0; i < window->CodeList()->topLevelItemCount(); ++i)
                window->CodeList()->topLevelItem(i)->setSelected(true);
            window->RemoveSelectedCodes();
        }
        Close(window);
        ASSERT_EQ(frame->GetToolWindow(TOOL_MEMO), nullptr);
    }
    int MemoOf(int text)
    {
        CIdArray memos;
        doc->m_store.GetKeysByLink(TOPIC_MEMOS, TOPIC_TEXTS, text, memos);
        return memos.isEmpty() ? 0 : memos.first();
    }
    // The rows the window's export wrote: lines of a text file, rows of an
    // HTML table for the memos (their headings not counted).
    int ExportedRows(COverviewTableDlg *w)
    {
        const bool html = w->Type() == TOPIC_MEMOS;
        const QString path = dir.filePath(
            QStringLiteral("export%1.%2").arg(++m_exports).arg(html ? "htm" : "txt"));
        SetFilePromptAnswer([path](const FilePrompt &) { return QStringList{path}; });
        w->List()->clearSelection();
        if (!html)
            frame->messageAnswers = {ANSWER_YES}; // UTF-16
        w->ToolBar()->Button(OVC_EXPORT)->trigger();
        SetFilePromptAnswer({});
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return -1;
        const QByteArray bytes = file.readAll();
        if (html) // a title row and a heading row
            return int(bytes.count("<TR>")) - 2;
        const QByteArray utf16 = bytes.mid(2);
        const QString text = QString::fromUtf16(
            reinterpret_cast<const char16_t *>(utf16.constData()), utf16.size() / 2);
        return int(text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts).size()) - 1;
    }

private:
    int m_exports = 0;
};

// A list opened for one scope follows the objects that move into or out of
// it, and the codings and memos that hang on them: after each move (and
// each coding made after it) it holds what the same command lists anew, its
// count says so, and its export writes those rows and no others.
TEST_F(ScopedListMovesTest, ScopedListsFollowObjectsThatMoveInAndOut)
{
    doc->m_options.m_bConfirmDelete = false;
    doc->m_options.m_bIncludeSubcodes = true; // a code's memos are its subcodes' too
    struct List {
        int command, kind;
        int OverviewScopeTest::*id;
        int type;
    };
    struct Step {
        const char *name;
        std::function<void()> act;
    };
    struct Case {
        const char *name;
        QList<List> lists;
        QList<Step> steps;
    };
    using T = OverviewScopeTest;
    const Case cases[] = {
        {"a text between groups and to the root",
         {{20014, TOPIC_TEXTGROUPS, &T::group1, TOPIC_TEXTS},
          {20010, TOPIC_TEXTGROUPS, &T::group1, TOPIC_CODINGS},
          {20013, TOPIC_TEXTGROUPS, &T::group1, TOPIC_MEMOS}},
         {{"to the other group",
           [this] {
               ASSERT_TRUE(DropText(t1, docTree->FindItem(DTK_GROUP, group2)));
               ASSERT_EQ(GroupOf(t1), group2);
           }},
          {"a coding of it", [this] { Coding(t1, codeA); }},
          {"to the texts root",
           [this] {
               ASSERT_TRUE(DropText(t1, docTree->GroupsRoot()));
               ASSERT_EQ(GroupOf(t1), 0);
           }},
          {"back to its group",
           [this] {
               ASSERT_TRUE(DropText(t1, docTree->FindItem(DTK_GROUP, group1)));
               ASSERT_EQ(GroupOf(t1), group1);
           }},
          {"a coding of it back home", [this] { Coding(t1, codeB); }}}},
        {"a text into and out of a set",
         {{20043, TOPIC_TEXTSETS, &T::set, TOPIC_TEXTS},
          {20041, TOPIC_TEXTSETS, &T::set, TOPIC_CODINGS},
          {20042, TOPIC_TEXTSETS, &T::set, TOPIC_MEMOS}},
         {{"into the set",
           [this] {
               ASSERT_TRUE(DropText(t3, docTree->FindItem(DTK_SET, set)));
               ASSERT_NE(EntryOf(t3), 0);
           }},
          {"a coding of it", [this] { Coding(t3, codeA1); }},
          {"out of the set",
           [this] {
               frame->SetCommandContext(TOPIC_TEXTLINKS, EntryOf(t3), QPoint(10, 10), 0);
               frame->OnContextCommand(20047);
               ASSERT_EQ(EntryOf(t3), 0);
           }},
          {"a coding of it outside", [this] { Coding(t3, codeB); }}}},
        {"a code under another parent",
         {{20062, TOPIC_CODEWORDS, &T::codeA, TOPIC_CODINGS},
          {20063, TOPIC_CODEWORDS, &T::codeA, TOPIC_MEMOS}},
         {{"a memo of the code", [this] { GiveMemoCode(MemoOf(t2), codeB); }},
          {"under the other code",
           [this] {
               ASSERT_TRUE(DropCode(codeB, codeTree->FindItem(CTK_CODE, codeA1)));
               ASSERT_EQ(ParentOf(codeB), codeA);
           }},
          {"a coding of it", [this] { Coding(t2, codeB); }},
          {"back to the root",
           [this] {
               ASSERT_TRUE(DropCode(codeB, codeTree->CodesRoot()));
               ASSERT_EQ(ParentOf(codeB), 0);
           }},
          {"a coding of it at the root", [this] { Coding(t3, codeB); }}}},
        {"a memo given a code",
         {{20063, TOPIC_CODEWORDS, &T::codeA, TOPIC_MEMOS}},
         {{"the code given", [this] { GiveMemoCode(MemoOf(t3), codeA); }},
          {"the code taken away", [this] { GiveMemoCode(MemoOf(t3), 0); }},
          {"a subcode given", [this] { GiveMemoCode(MemoOf(t1), codeA1); }}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QList<COverviewTableDlg *> windows;
        for (const List &l : c.lists) {
            frame->SetCommandContext(l.kind, this->*l.id, QPoint(10, 10), 0);
            frame->OnContextCommand(l.command);
            COverviewTableDlg *w = Window(l.type);
            ASSERT_NE(w, nullptr);
            windows << w;
        }
        for (const Step &step : c.steps) {
            SCOPED_TRACE(step.name);
            step.act();
            if (HasFatalFailure())
                return;
            for (int i = 0; i < c.lists.size(); ++i) {
                const List &l = c.lists[i];
                COverviewTableDlg *w = windows[i];
                SCOPED_TRACE(l.command);
                const QSet<std::uint32_t> fresh = FreshRows(l.command, l.kind, this->*l.id);
                EXPECT_EQ(Rows(w), fresh);
                EXPECT_EQ(w->List()->GetObjectCount(), fresh.size());
                EXPECT_TRUE(
                    w->InfoText().startsWith(QString::number(fresh.size()) + QLatin1Char(' ')))
                    << w->InfoText().toStdString();
                EXPECT_EQ(ExportedRows(w), fresh.size());
            }
        }
        for (COverviewTableDlg *w : std::as_const(windows))
            Close(w);
    }
}

// What is typed into a cell is stored as typed: the column's values are
// offered in the editor's list, never completed into the field.
TEST_F(OverviewScopeTest, TypedCellValuesAreStoredAsTyped)
{
    const int mother = Coding(t1, codeA, 100, QStringLiteral("Mutter sagt nein, zweimal"));
    Coding(t1, codeA, 40, QStringLiteral("Vater"));
    const int edited = Coding(t2, codeB, 50, QStringLiteral("alt"));
    struct Case {
        const char *name;
        int command, topic, key, field;
        const char *typed;
    };
    const Case cases[] = {
        {"weight 10 beside 100", 32911, TOPIC_CODINGS, edited, CodingField::WEIGHT, "10"},
        {"weight 4 beside 40", 32911, TOPIC_CODINGS, edited, CodingField::WEIGHT, "4"},
        {"comment, the start of another", 32911, TOPIC_CODINGS, edited, CodingField::COMMENT,
         "Mutter"},
        {"text variable, the start of another", 32912, TOPIC_TEXTS, t3, 0, "Nord"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        frame->RunCommand(c.command);
        COverviewTableDlg *w = Window(c.topic);
        ASSERT_NE(w, nullptr);
        CObjectListCtrl *list = w->List();
        int field = c.field;
        if (field == 0) {
            // A variable of the texts with a value in another text.
            field = list->AddVariableColumn(QStringLiteral("Region"), FIELD_TYPE_TEXT);
            ASSERT_GT(field, 0);
            ASSERT_TRUE(list->SetCellText(std::uint32_t(t1), field, QStringLiteral("Nordwest")));
            ASSERT_TRUE(list->SetCellText(std::uint32_t(t2), field, QStringLiteral("Süd")));
        }
        const int row = int(list->Model()->Keys().indexOf(std::uint32_t(c.key)));
        const int section = list->SectionOfRecord(list->RecordOfField(field));
        ASSERT_GE(row, 0);
        ASSERT_GE(section, 0);
        // Typed as a user types: into the focused field of the active window.
        w->activateWindow();
        ASSERT_TRUE(QTest::qWaitFor([w] { return QApplication::activeWindow() == w; }, 60000));
        ASSERT_TRUE(list->EditCell(row, section));
        auto *combo = qobject_cast<QComboBox *>(list->Editor());
        ASSERT_NE(combo, nullptr) << "a cell editor with a list";
        ASSERT_NE(combo->lineEdit(), nullptr);
        EXPECT_GE(combo->count(), 2); // the column's values are offered
        combo->lineEdit()->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([combo] { return combo->lineEdit()->hasFocus(); }, 60000));
        combo->lineEdit()->selectAll();
        QTest::keyClicks(combo->lineEdit(), QString::fromLatin1(c.typed));
        EXPECT_EQ(combo->lineEdit()->text(), QString::fromLatin1(c.typed));
        QTest::keyClick(combo->lineEdit(), Qt::Key_Return);
        RowCursor stored;
        ASSERT_TRUE(doc->m_store.ReadRow(c.topic, c.key, stored, false));
        const QString value = field == CodingField::WEIGHT && c.topic == TOPIC_CODINGS
                                  ? QString::number(stored.GetInt(field))
                                  : stored.GetText(field);
        EXPECT_EQ(value, QString::fromLatin1(c.typed));
        if (list->Editor())
            list->RunListCommand(CObjectListCtrl::CMD_EDIT_CANCEL);
        Close(w);
    }
    RowCursor row;
    ASSERT_TRUE(doc->m_store.ReadRow(TOPIC_CODINGS, mother, row, false));
    EXPECT_EQ(row.GetText(CodingField::COMMENT), QStringLiteral("Mutter sagt nein, zweimal"));
}

// A row coming in above the cell being edited moves it down: the typed value
// still goes to the object whose cell was opened, and Return moves on below it.
TEST_F(OverviewScopeTest, AnEditedCellKeepsItsObjectWhileRowsMove)
{
    frame->RunCommand(32911);
    COverviewTableDlg *w = Window(TOPIC_CODINGS);
    ASSERT_NE(w, nullptr);
    CObjectListCtrl *list = w->List();
    const std::uint32_t edited = list->Model()->KeyAt(0);
    const int section = list->SectionOfRecord(list->RecordOfField(CodingField::WEIGHT));
    ASSERT_TRUE(list->EditCell(0, section));
    auto *combo = qobject_cast<QComboBox *>(list->Editor());
    ASSERT_NE(combo, nullptr);
    combo->lineEdit()->selectAll();
    QTest::keyClicks(combo->lineEdit(), QStringLiteral("33"));

    const int arrived = Coding(t1, codeB);
    ASSERT_EQ(list->Model()->KeyAt(0), std::uint32_t(arrived));
    QTest::keyClick(combo->lineEdit(), Qt::Key_Return);
    RowCursor row;
    ASSERT_TRUE(doc->m_store.ReadRow(TOPIC_CODINGS, int(edited), row, false));
    EXPECT_EQ(row.GetInt(CodingField::WEIGHT), 33);
    ASSERT_TRUE(doc->m_store.ReadRow(TOPIC_CODINGS, arrived, row, false));
    EXPECT_EQ(row.GetInt(CodingField::WEIGHT), 50);
    EXPECT_EQ(list->EditRow(), int(list->Model()->Keys().indexOf(edited)) + 1);
    list->RunListCommand(CObjectListCtrl::CMD_EDIT_CANCEL);
}

// An export of an overview with some rows selected writes those rows and
// says so; with none selected it writes all rows and says nothing more.
TEST_F(OverviewScopeTest, ExportOfSelectedRowsSaysHowManyWereWritten)
{
    UseUiStrings({{181000, QStringLiteral("ONE %1 of %2")}, {181001, QStringLiteral("MANY %1 of %2")}});
    int exports = 0; // a file of its own each time: no question to replace one
    auto path = [&] { return dir.filePath(QStringLiteral("codings%1.txt").arg(exports)); };
    SetFilePromptAnswer([&](const FilePrompt &) { return QStringList{path()}; });
    frame->RunCommand(32911);
    COverviewTableDlg *w = Window(TOPIC_CODINGS);
    ASSERT_NE(w, nullptr);
    CObjectListCtrl *list = w->List();
    const int rows = list->GetObjectCount();
    ASSERT_GT(rows, 2);
    auto exportLines = [&] {
        frame->messages.clear();
        frame->messageAnswers = {ANSWER_YES}; // UTF-16
        ++exports;
        w->ToolBar()->Button(OVC_EXPORT)->trigger();
        QFile file(path());
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll().mid(2);
        const QString text = QString::fromUtf16(reinterpret_cast<const char16_t *>(bytes.constData()),
                                                bytes.size() / 2);
        return int(text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts).size()) - 1;
    };

    // A weight typed and Return, then Escape in the next row: that row
    // stays selected.
    const int section = list->SectionOfRecord(list->RecordOfField(CodingField::WEIGHT));
    ASSERT_TRUE(list->EditCell(0, section));
    auto *combo = qobject_cast<QComboBox *>(list->Editor());
    ASSERT_NE(combo, nullptr);
    combo->lineEdit()->selectAll();
    QTest::keyClicks(combo->lineEdit(), QStringLiteral("7"));
    QTest::keyClick(combo->lineEdit(), Qt::Key_Return);
    combo = qobject_cast<QComboBox *>(list->Editor());
    ASSERT_NE(combo, nullptr);
    QTest::keyClick(combo->lineEdit(), Qt::Key_Escape);
    QList<std::uint32_t> selected;
    list->GetSelectedKeys(selected);
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(exportLines(), 1);
    ASSERT_EQ(frame->messages.size(), 2); // the encoding, then what was written
    EXPECT_EQ(frame->messages.last(), QStringLiteral("ONE 1 of %1").arg(rows));

    list->selectRow(0);
    list->selectionModel()->select(list->Model()->index(2, 0),
                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
    EXPECT_EQ(exportLines(), 2);
    ASSERT_EQ(frame->messages.size(), 2);
    EXPECT_EQ(frame->messages.last(), QStringLiteral("MANY 2 of %1").arg(rows));

    list->clearSelection();
    EXPECT_EQ(exportLines(), rows);
    EXPECT_EQ(frame->messages.size(), 1); // the encoding only
    SetFilePromptAnswer({});
    SetUiStringProvider({});
}

// The texts window sorted by a variable is sorted by it again after another
// variable before it was deleted: the saved sort names the column's field.
TEST_F(OverviewScopeTest, SavedSortColumnIsFoundByItsFieldAfterAVariableWentAway)
{
    frame->RunCommand(32912);
    COverviewTableDlg *w = Window(TOPIC_TEXTS);
    ASSERT_NE(w, nullptr);
    CObjectListCtrl *list = w->List();
    const int age = list->AddVariableColumn(QStringLiteral("Age"), FIELD_TYPE_INT);
    const int region = list->AddVariableColumn(QStringLiteral("Region"), FIELD_TYPE_TEXT);
    const int town = list->AddVariableColumn(QStringLiteral("Town"), FIELD_TYPE_TEXT);
    ASSERT_GT(age, 0);
    ASSERT_GT(region, 0);
    ASSERT_GT(town, 0);
    list->SortByColumn(list->RecordOfField(region));
    ASSERT_EQ(list->Columns()[list->SortColumn()].fieldId, region);
    ASSERT_TRUE(list->DeleteVariableColumn(age));
    Close(w);

    frame->RunCommand(32912);
    w = Window(TOPIC_TEXTS);
    ASSERT_NE(w, nullptr);
    list = w->List();
    ASSERT_GE(list->SortColumn(), 0);
    EXPECT_EQ(list->Columns()[list->SortColumn()].fieldId, region);
}

} // namespace
