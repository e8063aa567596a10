// The overview windows opened by the main window over a real project.

#include "frame_fixture.h"

#include "data/coding_fields.h"
#include "data/object_fields.h"
#include "data/object_rows.h"
#include "data/pane_records.h"
#include "data/row_cursor.h"
#include "data/topic.h"
#include "data/topic_ids.h"
#include "platform/ui_strings.h"
#include "tools/overview_table_dlg.h"
#include "tools/overview_types.h"
#include "tools/search_hit_service.h"
#include "ui/flat_combo_box.h"
#include "ui/format_bar.h"
#include "ui/object_list_ctrl.h"
#include "ui/object_list_host.h"
#include "ui/flat_icon_button.h"
#include "ui/popup_dialogs.h"
#include "ui/rich_edit50_ctrl.h"
#include "support/locale_scope.h"
#include "support/shipped_key_tables.h"
#include "support/test_files.h"
#include "support/test_strings.h"
#include "ui/file_prompt.h"

#include <QAction>
#include <QClipboard>
#include <QElapsedTimer>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <clocale>

namespace
{

// With the paragraph break counted as one character, the offsets used below fall on words: 0 to 5
// is "Alpha", 6 to 10 is "beta", and 18 to 23 is "Delta", the start of the second paragraph. The
// end offset is one past the last character. Changing this text shifts the ranges that the link
// and hit tests rely on.
const char TEXT_RTF[] = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 "
                        "Alpha beta gamma.\\par Delta epsilon.\\par Zeta eta.}";

// Answers the list's text question as a user would type it.
class TypedAnswerHost : public CObjectListHost
{
public:
    // Overwrites whatever text the caller suggested and returns true, as a confirmed dialog would;
    // the parent, the question and the position play no part.
    bool AskText(QWidget *, const QString &, QString &text, QPoint) override
    {
        text = answer;
        return true;
    }
    // Set this before the list asks; left alone, the question is answered with an empty string.
    QString answer;
};

// Gives each test a main window over an open project that holds two texts with the same content
// and one code. Tests open an overview with frame->RunCommand, fetch it with Window(type), and
// close it with CloseWindow so that its closing code has run before they check what it left
// behind.
class OverviewFrameTest : public FrameTest
{
protected:
    // The order is fixed: the base fixture, then the frame, then a project opened through the
    // document, then rows in it. A fatal assertion here makes GoogleTest skip the test body but
    // still run TearDown.
    void SetUp() override
    {
        FrameTest::SetUp();
        MakeFrame();
        CDataEngine *engine = doc->OpenProjectFile(ProjectPath(), QStringLiteral("MAIN"));
        ASSERT_NE(engine, nullptr);
        ASSERT_TRUE(doc->OnProjectOpened(engine, false));
        // The texts need a group to live in, so one is made first and its key is read back from
        // the store.
        ASSERT_TRUE(doc->NewTextGroup());
        CIdArray groups;
        doc->m_store.ListKeys(TOPIC_TEXTGROUPS, groups);
        for (int i = 0; i < 2; ++i) {
            texts[i] = doc->NewText(groups.first(), QStringLiteral("Text%1").arg(i));
            RowCursor row;
            ASSERT_TRUE(doc->m_store.ReadRow(TOPIC_TEXTS, texts[i], row, true));
            // The body is written straight into the row, so both texts hold exactly TEXT_RTF and
            // character offsets are known in advance.
            SetRowBlob(row, TEXT_FIELD_TEXT, QByteArray(TEXT_RTF));
            ASSERT_TRUE(row.WriteRow(true, false));
        }
        code = doc->NewCode(0, QStringLiteral("Alpha"), 0x0000FF);
    }
    // Closes in the reverse order of opening: the overview windows while their project is still
    // open, then the project, then the base fixture. The engine check covers a SetUp that stopped
    // before a project was open.
    void TearDown() override
    {
        for (int slot = TOOL_OVERVIEW_FIRST; slot <= TOOL_OVERVIEW_LAST; ++slot)
            if (QWidget *w = frame->GetToolWindow(slot))
                CloseWindow(w);
        if (frame && doc->HasEngine())
            frame->CloseProject();
        FrameTest::TearDown();
    }
    // Searches the tool slots for an overview window of the given topic type and returns null when
    // none is open. The cast passes over slots that are empty or hold another kind of window.
    // Fetch the pointer again after a window was closed and reopened.
    COverviewTableDlg *Window(int type)
    {
        for (int slot = TOOL_OVERVIEW_FIRST; slot <= TOOL_OVERVIEW_LAST; ++slot)
            if (auto *w = qobject_cast<COverviewTableDlg *>(frame->GetToolWindow(slot)))
                if (w->Type() == type)
                    return w;
        return nullptr;
    }
    // Keys go to the window only once the application, not just the
    // platform, has it as the active window.
    void ActivateWindow(QWidget *w)
    {
        w->activateWindow();
        // Waits up to a minute for the activation. A failure ends only this helper, not the
        // calling test, but it still marks the test as failed.
        ASSERT_TRUE(QTest::qWaitFor([w] { return QApplication::activeWindow() == w; }, 60000));
    }
    // Closes the window and sees its deletion through before returning; the pointer must not be
    // used afterwards.
    void CloseWindow(QWidget *w)
    {
        // processEvents leaves deferred deletions pending, so they are sent explicitly. Without
        // that step the window object could outlive the call, and checks on what closing does
        // would come too early.
        w->close();
        QApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Adds a coding to the first text through the document, as opposed to writing a row, and
    // returns its key. The key is taken from the end of the topic's key list, so this counts on
    // new codings being listed last; 0 means that the topic has no codings.
    int AddCoding(int codeId, int start, int finish)
    {
        CodingRow record;
        record.textId = texts[0];
        record.codeId = codeId;
        record.startChar = start;
        record.finishChar = finish;
        record.weight = 50;
        int action = 0;
        bool added = false;
        doc->InsertCoding(record, action, 0, &added);
        CIdArray ids;
        doc->m_store.ListKeys(TOPIC_CODINGS, ids);
        return ids.isEmpty() ? 0 : ids.last();
    }
    // Writes a link row directly to the store and returns its key. The partner is set on this side
    // only, so a mutual pair needs a second write to the first link. The checks are EXPECT ones
    // because ASSERT cannot be used in a function that returns a value.
    int AddLink(int text, int start, int finish, int partner, const QString &target = QString())
    {
        RowCursor row;
        EXPECT_TRUE(doc->m_store.NewRow(TOPIC_LINKS, row, 0));
        const int key = row.GetKey();
        row.SetInt(LinkField::TEXT_ID, text);
        row.SetInt(LinkField::START_CHAR, start);
        row.SetInt(LinkField::FINISH_CHAR, finish);
        row.SetInt(LinkField::PARTNER, partner);
        // The target is stored as raw UTF-16, two bytes for each code unit and no terminator: a
        // target of 100 letters gives 200 bytes.
        if (!target.isEmpty())
            SetRowBlob(row, LinkField::RTF,
                       QByteArray(reinterpret_cast<const char *>(target.utf16()),
                                  target.size() * 2));
        EXPECT_TRUE(row.WriteRow(true, false));
        return key;
    }
    // Row keys filled in by SetUp. GoogleTest builds a new fixture object for each test, so they
    // never carry over.
    int texts[2] = {0, 0};
    int code = 0;
};

// Checks the functions that map a topic type to its window settings, tool bar, export plan and
// splitter values. They need no frame or project, so this is a plain TEST without the fixture.
TEST(OverviewTypes, SettingsToolBarsAndExportsByType)
{
    // One row of expectations per topic type; the loop below shows which setting each member is
    // compared with.
    struct Case {
        int type, title, noun;
        bool editable, preview, variables;
        int forward, bitmap;
    };
    // The last row uses 99, a type without settings of its own: it gets title 0, noun 57722,
    // bitmap 244 and every option off. The type is streamed into each check, so a failure names
    // its row.
    const Case cases[] = {
        {TOPIC_LINK_PAIRS, 546, 546, false, false, false, 0, 244},
        {TOPIC_MEMOS, 57716, 57716, true, false, false, 0, 244},
        {TOPIC_CODINGS, 57723, 57723, true, true, false, 0, 3074},
        {TOPIC_TEXTS, 57724, 57734, true, false, true, 0, 3078},
        {TOPIC_SEARCH_HITS, 57743, 57742, false, false, false, 33001, 3074},
        {TOPIC_WORD_RESULTS, 5757, 5758, false, false, false, 0, 30012},
        {99, 0, 57722, false, false, false, 0, 244},
    };
    for (const Case &c : cases) {
        const OverviewTypeSettings s = OverviewSettingsForType(c.type);
        EXPECT_EQ(s.titleString, c.title) << c.type;
        EXPECT_EQ(s.nounString, c.noun) << c.type;
        EXPECT_EQ(s.cellsEditable, c.editable) << c.type;
        EXPECT_EQ(s.preview, c.preview) << c.type;
        EXPECT_EQ(s.variablesList, c.variables) << c.type;
        EXPECT_EQ(s.forwardCommand, c.forward) << c.type;
        EXPECT_EQ(OverviewToolBarBitmap(c.type), c.bitmap) << c.type;
    }
    // Word results differ from the other types in two more settings, which the table does not
    // cover.
    EXPECT_FALSE(OverviewSettingsForType(TOPIC_WORD_RESULTS).restoreOrder);
    EXPECT_FALSE(OverviewSettingsForType(TOPIC_WORD_RESULTS).headerMenu);
    // The texts window has the extra run 1169, 1170, 1171, 1177 that the codes window lacks; the
    // rest of the two lists is the same, in the same order.
    EXPECT_EQ(OverviewToolBarButtons(TOPIC_TEXTS),
              QList<int>({1164, 1165, 1166, 1172, 0, 1169, 1170, 1171, 1177, 0, 8}));
    EXPECT_EQ(OverviewToolBarButtons(TOPIC_CODEWORDS), QList<int>({1164, 1165, 1166, 1172, 0, 8}));
    EXPECT_EQ(OverviewToolTipString(1169, true), 1172);
    EXPECT_EQ(OverviewToolTipString(1177, false), 101005);

    // Exports: hits rich text only; the last kind first; garbage falls back.
    EXPECT_EQ(PlanOverviewExport(TOPIC_SEARCH_HITS, "htm").filters, QStringList({"rtf"}));
    EXPECT_EQ(PlanOverviewExport(TOPIC_MEMOS, "").filters, QStringList({"rtf", "htm"}));
    // The remembered kind is matched without regard to case and moved to the front, while the
    // other kinds stay on offer. So "HTM" turns the memos' usual rtf, htm into htm, rtf.
    EXPECT_EQ(PlanOverviewExport(TOPIC_MEMOS, "HTM").filters, QStringList({"htm", "rtf"}));
    EXPECT_EQ(PlanOverviewExport(TOPIC_CODINGS, "").defaultExtension, QStringLiteral("txt"));
    // A remembered value that names no known kind leaves the usual order as it is, here txt before
    // htm.
    EXPECT_EQ(PlanOverviewExport(TOPIC_CODINGS, "exe;rm").filters, QStringList({"txt", "htm"}));
    // The longer spelling "html" is accepted for htm as well.
    EXPECT_EQ(PlanOverviewExport(TOPIC_CODINGS, "html").filters, QStringList({"htm", "txt"}));
    // The route depends on both type and extension. Memos go through the frame as rich text but
    // through the list as HTML. Hits take the rich text route even when htm is asked for, and
    // codings fall back to text for the unknown csv.
    EXPECT_EQ(RouteOverviewExport(TOPIC_MEMOS, "rtf"), OverviewExportRoute::RichTextByFrame);
    EXPECT_EQ(RouteOverviewExport(TOPIC_MEMOS, "htm"), OverviewExportRoute::ListHtml);
    EXPECT_EQ(RouteOverviewExport(TOPIC_SEARCH_HITS, "htm"), OverviewExportRoute::RichTextByFrame);
    EXPECT_EQ(RouteOverviewExport(TOPIC_CODINGS, "csv"), OverviewExportRoute::ListText);

    // Splitter and its setting.
    EXPECT_EQ(NextSplitterPosition(150, 70), 150);
    // The limit itself is refused: asked for 70, the splitter stays at 150, while 71 is accepted.
    EXPECT_EQ(NextSplitterPosition(150, 71), 71);
    EXPECT_EQ(ParseSplitterSetting("200"), 200);
    // Covers an empty value, text, a number that is too small, a negative one and one too large
    // for a 32-bit int. Each gives the default position, not the nearest allowed one.
    for (const char *bad : {"", "abc", "50", "-3", "99999999999"})
        EXPECT_EQ(ParseSplitterSetting(bad), DEFAULT_SPLITTER) << bad;
    // Modes out of range become 0; 2 is the highest value shown to be kept.
    for (int mode : {-1, 3, 1000})
        EXPECT_EQ(ValidHitContextMode(mode), 0);
    EXPECT_EQ(ValidHitContextMode(2), 2);
}

// Follows the codings window through one life: what it lists and shows on opening, how far the
// splitter can be dragged, and that the position survives closing and reopening.
TEST_F(OverviewFrameTest, CodingsWindowSplitterAndSettings)
{
    AddCoding(code, 0, 5);
    AddCoding(code, 6, 10);
    // A coding without a code is never listed.
    CodingRow orphan;
    // Inserted next to the two proper codings, so the count of 2 further down shows that it was
    // left out.
    orphan.textId = texts[0];
    orphan.codeId = 0;
    int action = 0;
    doc->InsertCoding(orphan, action);
    // Must be in the profile before the window opens. Taken as a placement, its last numbers would
    // give a width of 500 - 10 = 490, which is the width ruled out below.
    profile.WriteString(QStringLiteral("ObjList10"), QStringLiteral("WindowPos"),
                        QStringLiteral("0,1,0,0,0,0,10,10,500"));
    frame->RunCommand(32911);
    COverviewTableDlg *w = Window(TOPIC_CODINGS);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->List()->GetObjectCount(), 2);
    // The caption is indented by four spaces, and the info line starts with the row count followed
    // by a space.
    EXPECT_TRUE(w->HeaderText().startsWith(QStringLiteral("    ")));
    EXPECT_TRUE(w->InfoText().startsWith(QStringLiteral("2 ")));
    EXPECT_TRUE(w->Preview()->isVisible());
    // The settings of the codings type have no forward command (0), and the button is hidden
    // accordingly.
    EXPECT_FALSE(w->ToolBar()->Button(OVC_FORWARD)->isVisible());
    EXPECT_FALSE(w->ToolBar()->Button(OVC_UNUSED_1)->isVisible());
    EXPECT_NE(w->width(), 490); // nine numbers: the placement is ignored

    // 70 is refused by the same limit as in NextSplitterPosition, so the default stays; 220 is
    // accepted.
    w->DragSplitterTo(70);
    EXPECT_EQ(w->SplitterPos(), DEFAULT_SPLITTER);
    w->DragSplitterTo(220);
    EXPECT_EQ(w->SplitterPos(), 220);
    // The list starts 7 pixels below the splitter position: 220 + 7 = 227.
    EXPECT_EQ(w->List()->geometry().top(), 227);
    // Closing is what writes the position to the profile, so the setting is read only after it.
    // The reopened window then has to pick 220 up from there.
    CloseWindow(w);
    EXPECT_EQ(profile.GetString(QStringLiteral("ObjList10"), QStringLiteral("SplitterH")),
              QStringLiteral("220"));
    frame->RunCommand(32911);
    ASSERT_NE(Window(TOPIC_CODINGS), nullptr);
    EXPECT_EQ(Window(TOPIC_CODINGS)->SplitterPos(), 220);
}

// The document counts active codings only while this window is open: the flag goes up with it and
// has to come down on closing.
TEST_F(OverviewFrameTest, CodesWindowCountsWhileOpenAndRetargetsOnce)
{
    frame->RunCommand(32991);
    COverviewTableDlg *w = Window(TOPIC_CODEWORDS);
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(doc->m_bCountActiveCodings);
    frame->RunCommand(32991); // re-targets the same window
    EXPECT_EQ(Window(TOPIC_CODEWORDS), w);
    CloseWindow(w);
    EXPECT_FALSE(doc->m_bCountActiveCodings);
    EXPECT_EQ(Window(TOPIC_CODEWORDS), nullptr);
}

// Plays real key presses through the shipped key table, to show that Esc, Return, Tab and typing
// reach the cell editor while one is open and that Ctrl+C acts on the rows when the list has the
// focus.
TEST_F(OverviewFrameTest, KeyTableEndsCellEditsAndCopiesRows)
{
    frame->RunCommand(32912);
    COverviewTableDlg *w = Window(TOPIC_TEXTS);
    ASSERT_NE(w, nullptr);
    // Installs the shipped table on the window, so that the keys below compete with its shortcuts.
    w->AcceleratorKeys()->SetTable(ShippedKeyTable(182));
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    CObjectListCtrl *list = w->List();
    ASSERT_EQ(list->GetObjectCount(), 2);
    ASSERT_GT(list->AddVariableColumn(QStringLiteral("Note"), FIELD_TYPE_TEXT), 0);
    // A new variable's cells are edited in a combo with a typing field.
    const int section = list->Model()->columnCount() - 1;
    // Looks the field up anew on each call, because the editor changes as the edit moves from cell
    // to cell. A kept pointer could refer to an editor that is gone.
    auto field = [&]() -> QLineEdit * {
        auto *combo = qobject_cast<QComboBox *>(list->Editor());
        return combo ? combo->lineEdit() : qobject_cast<QLineEdit *>(list->Editor());
    };
    auto cell = [&](int row) { return list->Model()->index(row, section).data().toString(); };
    ASSERT_TRUE(list->EditCell(0, section));
    ASSERT_NE(field(), nullptr);
    // Kept for comparison, since Esc has to bring back exactly what the cell showed before.
    const QString before = cell(0);

    // Typing goes into the cell editor; Esc ends it writing nothing.
    field()->setFocus();
    QTest::keyClicks(field(), QStringLiteral("zz"));
    EXPECT_EQ(field()->text(), QStringLiteral("zz"));
    QTest::keyClick(field(), Qt::Key_Escape);
    EXPECT_EQ(list->Editor(), nullptr);
    EXPECT_EQ(cell(0), before);
    EXPECT_TRUE(w->isVisible());

    // Return writes and moves down a row; Tab ends the last column's edit.
    ASSERT_TRUE(list->EditCell(0, section));
    field()->setFocus();
    field()->selectAll();
    QTest::keyClicks(field(), QStringLiteral("Renamed"));
    QTest::keyClick(field(), Qt::Key_Return);
    EXPECT_EQ(cell(0), QStringLiteral("Renamed"));
    // The edit has moved on by itself: row 1 has an open editor without another EditCell call.
    EXPECT_EQ(list->EditRow(), 1);
    ASSERT_NE(field(), nullptr);
    field()->setFocus();
    QTest::keyClicks(field(), QStringLiteral("Second"));
    QTest::keyClick(field(), Qt::Key_Tab);
    EXPECT_EQ(cell(1), QStringLiteral("Second"));
    // Tab wrote "Second" too, but it closed the editor because no column follows.
    EXPECT_EQ(list->Editor(), nullptr);

    // Ctrl+C in the list copies its rows.
    list->setFocus();
    // The clipboard is emptied before the copy, so that older content cannot satisfy the check.
    list->selectAll();
    QApplication::clipboard()->clear();
    QTest::keyClick(list, Qt::Key_C, Qt::ControlModifier);
    EXPECT_TRUE(QApplication::clipboard()->text().contains(QStringLiteral("Renamed")));
    CloseWindow(w);
}

// Answers the two-button question of an object command with its first
// button, as a user agreeing would, and notes each question.
class CQuestionAnswerer : public QObject
{
public:
    // A modal dialog runs its own event loop, and the key press that opened it does not return
    // until it is closed. The timer keeps firing inside that loop, so it can find the dialog and
    // accept it within a few milliseconds. Create this object before the key that asks the
    // question.
    CQuestionAnswerer()
    {
        m_timer.setInterval(5);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            auto *popup = qobject_cast<CTwoButtonPopupDlg *>(QApplication::activeModalWidget());
            if (!popup)
                return;
            // The text is read before accept(), while the dialog is certain to be there.
            questions << popup->FirstButton()->text();
            popup->accept();
        });
        m_timer.start();
    }
    // One entry per dialog answered, so its size is the number of questions asked.
    QStringList questions;

private:
    // As a member it stops with the object: from the end of the test's scope no dialog is answered
    // any more.
    QTimer m_timer;
};

// The line edit of the list's open cell editor (a combo's own or a plain one).
QLineEdit *CellField(CObjectListCtrl *list)
{
    // Gives null when no editor is open, because casting a null pointer gives null again; callers
    // check for it.
    auto *combo = qobject_cast<QComboBox *>(list->Editor());
    return combo ? combo->lineEdit() : qobject_cast<QLineEdit *>(list->Editor());
}

// Selects exactly the rows with these keys. Keys are turned into row numbers through the model's
// present order, so sorting does not matter. The Select flag adds to the selection, which is why
// it is cleared first.
void SelectKeys(CObjectListCtrl *list, const QList<int> &keys)
{
    list->clearSelection();
    for (int key : keys) {
        const int row = int(list->Model()->Keys().indexOf(std::uint32_t(key)));
        // A key that is not listed ends this helper early with the selection incomplete; the
        // message names the key.
        ASSERT_GE(row, 0) << key;
        list->selectionModel()->select(list->Model()->index(row, 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
}

// In an open cell editor Delete takes the character after the cursor and
// deletes no row.
void ExpectDeleteStaysInTheEditor(CObjectListCtrl *list)
{
    // The caller must have opened an editor. "ab" with the cursor at 0 becomes "b", which shows
    // that the key acted in the field; Escape then drops the edit, so the cell's value is
    // unchanged for the rest of the test.
    QLineEdit *field = CellField(list);
    ASSERT_NE(field, nullptr);
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("ab"));
    field->setCursorPosition(0);
    QTest::keyClick(field, Qt::Key_Delete);
    EXPECT_EQ(field->text(), QStringLiteral("b"));
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_EQ(list->Editor(), nullptr);
}

// Delete in the codings window removes the selected codings as their delete
// command does: one question for the selection, then gone from the window and
// the file. In a cell editor the key is the editor's.
TEST_F(OverviewFrameTest, DeleteKeyDeletesTheSelectedCodings)
{
    // Three codings, of which only the first two will be selected; the third shows that deletion
    // stops at the selection.
    const int first = AddCoding(code, 0, 5);
    const int second = AddCoding(code, 6, 10);
    const int kept = AddCoding(code, 11, 15);
    // The question depends on this option, so it is switched on rather than left to the default.
    doc->m_options.m_bConfirmDelete = true;
    frame->RunCommand(32911);
    COverviewTableDlg *w = Window(TOPIC_CODINGS);
    ASSERT_NE(w, nullptr);
    ActivateWindow(w);
    CObjectListCtrl *list = w->List();
    ASSERT_EQ(list->GetObjectCount(), 3);
    // Counts the rows with SQL in the project's database, independently of the rows the store
    // holds in memory.
    auto stored = [&] {
        return doc->GetEngine()
            ->GetDatabase()
            ->QueryValue(QStringLiteral("SELECT COUNT(*) FROM [Codings]"))
            .ToText();
    };
    CQuestionAnswerer answerer;

    // Tries the columns of row 0 until one accepts an edit, so the test does not depend on which
    // columns are editable or how they are ordered.
    int section = 0;
    while (section < list->Model()->columnCount() && !list->EditCell(0, section))
        ++section;
    ASSERT_NE(list->Editor(), nullptr) << "no editable cell";
    ExpectDeleteStaysInTheEditor(list);
    EXPECT_TRUE(answerer.questions.isEmpty());
    EXPECT_EQ(list->GetObjectCount(), 3);

    list->setFocus();
    SelectKeys(list, {first, second});
    // Returns only after the answerer has accepted the dialog, so the results can be checked
    // straight away.
    QTest::keyClick(list, Qt::Key_Delete);
    // Two codings were selected and one question was asked: it covers the selection as a whole.
    EXPECT_EQ(answerer.questions.size(), 1);
    EXPECT_FALSE(doc->m_store.GetTopic(TOPIC_CODINGS)->PeekRow(first));
    EXPECT_FALSE(doc->m_store.GetTopic(TOPIC_CODINGS)->PeekRow(second));
    EXPECT_TRUE(doc->m_store.GetTopic(TOPIC_CODINGS)->PeekRow(kept));
    EXPECT_EQ(list->GetObjectCount(), 1);
    EXPECT_EQ(stored(), QStringLiteral("1"));
    CloseWindow(w);
}

// Delete in the variables list asks the variables' question, as its button
// does while a variable is selected: No keeps the selected variable, Yes
// deletes it from the window and the file. In the name's cell editor the key
// is the editor's.
TEST_F(OverviewFrameTest, DeleteKeyDeletesTheSelectedVariablesAfterTheQuestion)
{
    frame->RunCommand(32912);
    COverviewTableDlg *w = Window(TOPIC_TEXTS);
    ASSERT_NE(w, nullptr);
    ActivateWindow(w);
    const int id = w->List()->AddVariableColumn(QStringLiteral("Note"), FIELD_TYPE_TEXT);
    ASSERT_GT(id, 0);
    w->OnCommand(OVC_VARIABLES);
    CObjectListCtrl *vars = w->VariablesList();
    ASSERT_NE(vars, nullptr);
    // The variables list may not have a row for the new variable yet; one is added only if it is
    // missing, which avoids a duplicate.
    if (!vars->Model()->Keys().contains(std::uint32_t(id)))
        vars->AddRows({std::uint32_t(id)});
    // Reads the field table of the file by name: "1" while the variable exists, "0" once it is
    // gone.
    auto stored = [&] {
        return doc->GetEngine()
            ->GetDatabase()
            ->QueryValue(QStringLiteral("SELECT COUNT(*) FROM [sys_Fields] WHERE "
                                        "[TopicID]=5 AND [Name]='Note'"))
            .ToText();
    };
    ASSERT_EQ(stored(), QStringLiteral("1"));
    // The baseline for the checks below: an unchanged count means that no question was asked.
    const int messages = frame->messages.size();

    const int row = int(vars->Model()->Keys().indexOf(std::uint32_t(id)));
    int section = 0;
    while (section < vars->Model()->columnCount() && !vars->EditCell(row, section))
        ++section;
    ASSERT_NE(vars->Editor(), nullptr) << "no editable cell";
    ExpectDeleteStaysInTheEditor(vars);
    EXPECT_EQ(frame->messages.size(), messages);

    // A field of the table itself is no variable to delete: no question.
    vars->setFocus();
    SelectKeys(vars, {TEXT_FIELD_NAME});
    QTest::keyClick(vars, Qt::Key_Delete);
    EXPECT_EQ(frame->messages.size(), messages);

    // The order counts: No comes first because the variable has to survive it for the Yes case to
    // have something to delete.
    const struct {
        int answer;
        const char *stored;
        bool listed;
    } cases[] = {{ANSWER_NO, "1", true}, {ANSWER_YES, "0", false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.answer);
        vars->setFocus();
        SelectKeys(vars, {id});
        // The answer is queued before the key press, since the question is asked and answered
        // during it.
        frame->messageAnswers.push_back(c.answer);
        QTest::keyClick(vars, Qt::Key_Delete);
        ASSERT_EQ(frame->messages.size(), messages + 1);
        EXPECT_EQ(frame->messages.last(), UiString(5785));
        EXPECT_EQ(stored(), QLatin1String(c.stored));
        EXPECT_EQ(vars->Model()->Keys().contains(std::uint32_t(id)), c.listed);
        // Takes the count back to the baseline, so the next case can again expect exactly one more
        // message.
        frame->messages.removeLast();
    }
    CloseWindow(w);
}

// A date typed into the texts window as users of the locale write it is
// taken; a typo typed over it keeps the date, in the window and in the file,
// and the user is told that the text is no date.
TEST_F(OverviewFrameTest, TypedDatesTakeTheLocalesFormsAndATypoKeepsTheDate)
{
    // The expected forms depend on both locales, so the test is skipped, not failed, on a system
    // that lacks one of them.
    const CLocaleScope locales({"en_US.UTF-8", "de_DE.UTF-8"});
    if (locales.Missing() != nullptr)
        GTEST_SKIP() << locales.Missing() << " is not installed";
    UseUiStrings({{147710, QStringLiteral("\"%s\" is no date.")}});
    // The destructor resets the string provider on every way out, including the early return of a
    // failed ASSERT.
    struct Strings {
        ~Strings() { SetUiStringProvider({}); }
    } strings;
    frame->RunCommand(32912);
    COverviewTableDlg *w = Window(TOPIC_TEXTS);
    ASSERT_NE(w, nullptr);
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    CObjectListCtrl *list = w->List();
    const int field = list->AddVariableColumn(QStringLiteral("Born"), FIELD_TYPE_DATE);
    ASSERT_GT(field, 0);
    const int section = list->Model()->columnCount() - 1;
    auto editor = [&]() -> QLineEdit * {
        auto *combo = qobject_cast<QComboBox *>(list->Editor());
        return combo ? combo->lineEdit() : qobject_cast<QLineEdit *>(list->Editor());
    };
    // Opens the cell in row 0, replaces its content and leaves with Tab, which ends the edit
    // because this is the last column. A failed ASSERT leaves only the lambda.
    auto type = [&](const QString &text) {
        ASSERT_TRUE(list->EditCell(0, section));
        ASSERT_NE(editor(), nullptr);
        editor()->setFocus();
        editor()->selectAll();
        QTest::keyClicks(editor(), text);
        QTest::keyClick(editor(), Qt::Key_Tab);
    };
    auto shown = [&] { return list->Model()->index(0, section).data().toString(); };
    // Reads the value as the file holds it, in a form that does not depend on the locale.
    auto stored = [&] {
        return doc->GetEngine()
            ->GetDatabase()
            ->QueryValue(QStringLiteral("SELECT [Value] FROM [sys_Values] WHERE [FieldID]=%1").arg(field))
            .ToText();
    };
    // Each typo is close to a real date of its locale: 5.13.23 would need a thirteenth month, and
    // "Nvo" is no month name.
    const struct {
        const char *locale;
        QString typed, shown, typo;
    } cases[] = {
        {"de_DE.UTF-8", "5.11.23", "05.11.2023 00:00", "5.13.23"},
        {"en_US.UTF-8", "Nov 5, 2023", "11/5/2023 12:00 AM", "Nvo 5, 2023"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.locale);
        std::setlocale(LC_ALL, c.locale);
        // Both cases end on the same day, so the cell is first set to another date. Otherwise the
        // second case would pass on the value left by the first.
        type(QStringLiteral("2000-01-01"));
        type(c.typed);
        EXPECT_EQ(shown(), c.shown);
        EXPECT_EQ(stored(), QStringLiteral("2023-11-05 00:00:00"));
        const int messages = frame->messages.size();
        type(c.typo);
        // One message for the typo, quoting the text as typed. The editor is closed, and the
        // earlier date is still in the window and in the file.
        ASSERT_EQ(frame->messages.size(), messages + 1);
        EXPECT_EQ(frame->messages.last(), "\"" + c.typo + "\" is no date.");
        EXPECT_EQ(list->Editor(), nullptr);
        EXPECT_EQ(shown(), c.shown);
        EXPECT_EQ(stored(), QStringLiteral("2023-11-05 00:00:00"));
    }
    CloseWindow(w);
}

// Follows the switch between the texts and their variables in one window, then renaming and
// deleting, where the table's own fields have to be left alone.
TEST_F(OverviewFrameTest, TextsWindowEditsVariables)
{
    frame->RunCommand(32912);
    COverviewTableDlg *w = Window(TOPIC_TEXTS);
    ASSERT_NE(w, nullptr);
    ASSERT_NE(w->VariablesList(), nullptr);
    // The variables list exists from the start but is not shown, and its tool bar button is hidden
    // along with it.
    EXPECT_FALSE(w->ShowsVariables());
    EXPECT_FALSE(w->ToolBar()->Button(OVC_NEW_VARIABLE)->isVisible());
    const QString caption = w->HeaderText();

    w->OnCommand(OVC_VARIABLES);
    EXPECT_TRUE(w->ShowsVariables());
    EXPECT_TRUE(w->ToolBar()->Button(OVC_VARIABLES)->isChecked());
    EXPECT_EQ(w->HeaderText(), QStringLiteral("    ") + UiString(547));
    const int before = w->VariablesList()->GetObjectCount();
    EXPECT_TRUE(w->InfoText().startsWith(QString::number(before) + QLatin1Char(' ')));
    // SetRows in the variables view leaves both lines alone.
    w->SetRows(0, 0, {std::uint32_t(texts[0])}, QStringLiteral("Other"));
    EXPECT_EQ(w->HeaderText(), QStringLiteral("    ") + UiString(547));
    // The texts list took the new rows although it is out of view, and the caption "Other" is kept
    // for when it comes back.
    EXPECT_EQ(w->List()->GetObjectCount(), 1);

    // A new variable column and its variables row.
    const int id = w->List()->AddVariableColumn(QStringLiteral("Age"), FIELD_TYPE_INT);
    ASSERT_GT(id, 0);
    // The row is added here by hand; it accounts for the "before + 1" expected after the refused
    // deletion.
    w->VariablesList()->AddRows({std::uint32_t(id)});
    // Standard columns are never renamed; a variable is.
    EXPECT_FALSE(w->OnVarListRename(std::uint32_t(TEXT_FIELD_NAME), QStringLiteral("X")));
    EXPECT_TRUE(w->OnVarListRename(std::uint32_t(id), QStringLiteral("Years")));
    FieldDef def;
    ASSERT_TRUE(doc->m_store.GetFieldDef(TOPIC_TEXTS, id, def));
    EXPECT_EQ(def.m_name, QStringLiteral("Years"));

    // Deleting asks once for the selection and keeps the standard fields.
    CObjectListCtrl *vars = w->VariablesList();
    vars->clearSelection();
    // Mixes a variable with a field of the table itself, so the single question covers a selection
    // of which only a part may be deleted.
    for (std::uint32_t key : {std::uint32_t(id), std::uint32_t(TEXT_FIELD_NAME)}) {
        const int at = int(vars->Model()->Keys().indexOf(key));
        ASSERT_GE(at, 0) << key;
        vars->selectionModel()->select(vars->Model()->index(at, 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    const int messages = frame->messages.size();
    w->OnDeleteVariables();
    EXPECT_EQ(frame->messages.size(), messages + 1);
    // The scripted user says no: everything stays.
    EXPECT_TRUE(doc->m_store.GetFieldDef(TOPIC_TEXTS, id, def));
    EXPECT_EQ(w->VariablesList()->GetObjectCount(), before + 1);
    // Yes deletes the variable and never a standard field.
    EXPECT_FALSE(w->List()->DeleteVariableColumn(TEXT_FIELD_NAME));
    EXPECT_TRUE(w->List()->DeleteVariableColumn(id));
    EXPECT_FALSE(doc->m_store.GetFieldDef(TOPIC_TEXTS, id, def));
    EXPECT_TRUE(doc->m_store.GetFieldDef(TOPIC_TEXTS, TEXT_FIELD_NAME, def));

    // Switching back brings up the caption passed to SetRows while the variables were shown.
    w->OnCommand(OVC_VARIABLES);
    EXPECT_EQ(w->HeaderText(), QStringLiteral("    Other"));
    (void)caption;
    CloseWindow(w);
    // The rows of the variables topic exist only for the window and are removed when it closes.
    EXPECT_EQ(doc->m_store.GetRowCount(TOPIC_VARIABLES), 0);
}

TEST_F(OverviewFrameTest, MemoCommandsFilterByAuthorAndPlace)
{
    // Set before the filters run. The two memos spell this name as "ANNA" and "anna", so a match
    // has to ignore case.
    doc->m_store.SetUserName(QStringLiteral("Anna"));
    const int onText = doc->NewTextMemo(texts[0], 3, 1);
    const int noParagraph = doc->NewTextMemo(texts[0], 0, 0);
    // Sets the paragraph along with the author: 2 for onText and 0 for the other memo, which is
    // what sets the two apart for the place.
    auto setAuthor = [&](int id, const QString &author) {
        RowCursor row;
        ASSERT_TRUE(doc->m_store.ReadRow(TOPIC_MEMOS, id, row, false));
        row.SetText(MEMO_FIELD_AUTHOR, author);
        row.SetInt(MEMO_FIELD_PARAGRAPH, id == onText ? 2 : 0);
        ASSERT_TRUE(row.WriteRow(true, false));
    };
    setAuthor(onText, QStringLiteral("ANNA"));
    setAuthor(noParagraph, QStringLiteral("anna"));
    frame->RunCommand(33220);
    COverviewTableDlg *w = Window(TOPIC_MEMOS);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->List()->GetObjectCount(), 2);
    frame->RunCommand(33222);
    // Both authors match the user, so the memo with paragraph 0 drops out because of its place,
    // not its author.
    EXPECT_EQ(w->List()->Model()->Keys(), QList<std::uint32_t>({std::uint32_t(onText)}));
    frame->RunCommand(33223);
    EXPECT_EQ(w->List()->GetObjectCount(), 0);

    // The memos as rich text through the frame.
    const QString path = dir.filePath(QStringLiteral("memos.rtf"));
    CIdArray ids = {onText, noParagraph};
    CRichTextDocument scratch;
    ASSERT_TRUE(doc->ExportMemos(path, ids, &scratch));
    EXPECT_TRUE(QFile(path).size() > 0);
    // The folder does not exist, so the file cannot be created and the export has to report
    // failure.
    EXPECT_FALSE(doc->ExportMemos(dir.filePath(QStringLiteral("no/dir/m.rtf")), ids, &scratch));
}

TEST_F(OverviewFrameTest, LinkListsBothEndsAndFileTargets)
{
    // The pair takes two steps: the first link is written with partner 0 because the second has no
    // key yet, and is then updated with that key.
    const int a = AddLink(texts[0], 0, 5, 0);
    const int b = AddLink(texts[1], 18, 23, a);
    {
        RowCursor row;
        ASSERT_TRUE(doc->m_store.ReadRow(TOPIC_LINKS, a, row, true));
        row.SetInt(LinkField::PARTNER, b);
        ASSERT_TRUE(row.WriteRow(false, false));
    }
    // A target with an upper-case extension, listed below as type 2.
    AddLink(texts[0], 18, 23, 0, QStringLiteral("C:/maps/route.KML"));
    // A target of 100 characters, listed as type 1 with its text cut to 63.
    AddLink(texts[1], 0, 3, 0, QString(100, QLatin1Char('f')));
    AddLink(999, 0, 3, 777); // no text, no partner row

    frame->RunCommand(33218);
    COverviewTableDlg *w = Window(TOPIC_LINK_PAIRS);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->List()->GetObjectCount(), 5);
    CIdArray rows;
    doc->m_store.ListKeys(TOPIC_LINK_PAIRS, rows);
    QList<int> types;
    RowCursor row;
    for (int key : std::as_const(rows)) {
        ASSERT_TRUE(doc->m_store.ReadRow(TOPIC_LINK_PAIRS, key, row, false));
        types << row.GetInt(1);
        if (row.GetInt(2) == a) {
            // Seen from the first link, the other end lies in the second text. Its position 18 is
            // where the second paragraph starts, which goes with the 2 in column 8; column 5 holds
            // the linked words, characters 0 to 5.
            EXPECT_EQ(row.GetInt(7), texts[1]);
            EXPECT_EQ(row.GetInt(8), 2);
            EXPECT_EQ(row.GetText(5), QStringLiteral("Alpha"));
        }
        // A link whose text does not exist is still listed, with 0 in column 4.
        if (row.GetInt(3) == 999) {
            EXPECT_EQ(row.GetInt(4), 0);
        }
        if (types.last() == 1) {
            EXPECT_EQ(row.GetText(9).size(), 63);
        }
    }
    // In the order the links were added: both ends of the pair, the file target, the long target
    // and the link without a partner row.
    EXPECT_EQ(types, QList<int>({0, 0, 2, 1, 0}));
    CloseWindow(w);
    // The list is built for the window and emptied when it closes; the links themselves are not
    // touched.
    EXPECT_EQ(doc->m_store.GetRowCount(TOPIC_LINK_PAIRS), 0);

    doc->BuildLinkList(texts[1]);
    // Limited to one text, the list holds the links that start there: the second end of the pair
    // and the long target. The first end only points to this text and is not counted.
    EXPECT_EQ(doc->m_store.GetRowCount(TOPIC_LINK_PAIRS), 2);
}

TEST_F(OverviewFrameTest, SearchHitRowsAndTheirWindow)
{
    QList<CTalDoc::SearchHitRow> hits(3);
    hits[0].textId = texts[0];
    // An end of -1 means not given: it is worked out from the term, 6 + 4 letters of "beta" = 10,
    // as checked below. The second hit has its own end, 25, which is kept although its term is 80
    // characters long.
    hits[0].start = 6;
    hits[0].end = -1;
    hits[0].term = QStringLiteral("beta");
    hits[1].textId = texts[0];
    hits[1].start = 20;
    hits[1].end = 25;
    hits[1].term = QString(80, QLatin1Char('t'));
    hits[2].textId = texts[1];
    ASSERT_TRUE(doc->SetSearchHitRows(hits, false));
    // Counts texts, not hits: three hits lie in two different texts.
    EXPECT_EQ(doc->m_nHitTextCount, 2);
    CIdArray rows;
    doc->m_store.ListKeys(TOPIC_SEARCH_HITS, rows);
    ASSERT_EQ(rows.size(), 3);
    RowCursor row;
    ASSERT_TRUE(doc->m_store.ReadRow(TOPIC_SEARCH_HITS, rows[0], row, false));
    EXPECT_EQ(row.GetInt(5), 10);
    ASSERT_TRUE(doc->m_store.ReadRow(TOPIC_SEARCH_HITS, rows[1], row, false));
    // The stored term is cut to 63 characters.
    EXPECT_EQ(row.GetText(3).size(), 63);
    EXPECT_EQ(row.GetInt(5), 25);

    frame->RunCommand(32989);
    COverviewTableDlg *w = Window(TOPIC_SEARCH_HITS);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->List()->GetObjectCount(), 3);
    EXPECT_EQ(PlanOverviewExport(w->Type(), QString()).filters, QStringList({"rtf"}));
}

TEST_F(OverviewFrameTest, DoubleClickInAScrolledListEditsTheCellUnderTheMouse)
{
    frame->RunCommand(32912);
    COverviewTableDlg *w = Window(TOPIC_TEXTS);
    ASSERT_NE(w, nullptr);
    CObjectListCtrl *list = w->List();
    ASSERT_EQ(list->GetObjectCount(), 2);
    ASSERT_GT(list->AddVariableColumn(QStringLiteral("Note"), FIELD_TYPE_TEXT), 0);
    const int section = list->Model()->columnCount() - 1;
    // Made narrow on purpose, so that the columns no longer fit and the list can be scrolled
    // sideways; the check on the scroll bar confirms it.
    w->resize(260, w->height());
    QApplication::processEvents();
    QScrollBar *across = list->horizontalScrollBar();
    ASSERT_GT(across->maximum(), 0);
    // Scrolls to the far right, where the new last column is, so that a jump back on selection
    // would show as a changed scroll value.
    across->setValue(across->maximum());
    list->clearSelection();
    // Coordinates of the viewport as it is scrolled at the time of the call, which is what the
    // mouse events expect.
    auto cellCentre = [&](int row) {
        return list->visualRect(list->Model()->index(row, section)).center();
    };
    ASSERT_TRUE(list->viewport()->rect().contains(cellCentre(0)));

    // A double click on an unselected row selects it where it is, keeps the
    // list scrolled and edits the cell it was made on.
    // (A double click comes as a press, a release, then the double click.)
    const QPoint at = cellCentre(0);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, at);
    EXPECT_TRUE(list->selectionModel()->isRowSelected(0, QModelIndex()));
    // Selecting the row did not scroll the list back, and so the editor opened on the column that
    // was clicked.
    EXPECT_EQ(across->value(), across->maximum());
    ASSERT_NE(list->Editor(), nullptr);
    EXPECT_EQ(list->EditRow(), 0);
    EXPECT_EQ(list->EditColumn(), section);
    CloseWindow(w);
}

TEST_F(OverviewFrameTest, DeletingACodeWhileTheCodesWindowIsOpenAddsNoEmptyQuickCode)
{
    // A second code remains after the deletion, to show at the end that selecting a row still
    // works.
    const int other = doc->NewCode(0, QStringLiteral("Beta"), 0x00FF00);
    frame->RunCommand(32991);
    COverviewTableDlg *w = Window(TOPIC_CODEWORDS);
    ASSERT_NE(w, nullptr);
    CObjectListCtrl *list = w->List();
    ASSERT_TRUE(list->SelectRow(code));
    CFormatBar *bar = frame->FormatBar();
    ASSERT_NE(bar, nullptr);
    QList<int> ids;
    // Hides the fixture's texts inside this test: here the name means the captions in the format
    // bar's code box.
    QStringList texts;
    auto readBox = [&] {
        ids.clear();
        texts.clear();
        bar->GetCodeList(ids, texts);
    };
    readBox();
    // The code has to be in the box beforehand, or its absence afterwards would prove nothing.
    ASSERT_TRUE(ids.contains(code));

    ASSERT_TRUE(doc->DeleteObject(TOPIC_CODEWORDS, code));
    // Lets updates posted by the deletion reach the window and the format bar before the box is
    // read again.
    QApplication::processEvents();
    readBox();
    EXPECT_FALSE(ids.contains(0)) << texts.join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(texts.contains(QStringLiteral("???")));
    // With its code deleted, the box has no selected code and reports 0.
    EXPECT_EQ(bar->GetSelectedCodeId(), 0);
    // A click on a row still puts its code first.
    ASSERT_TRUE(list->SelectRow(other));
    EXPECT_EQ(bar->GetSelectedCodeId(), other);
    CloseWindow(w);
}

// Searches a column of a list whose matches are apart from each other, then checks that both the
// found rows and a range picked with the mouse are still selected after the frame has passed the
// clicks on.
TEST_F(OverviewFrameTest, FindInColumnSelectsTheMatchesAndPutsThemOnTop)
{
    for (const char *name : {"Beta", "again 11", "Gamma", "again 2", "Delta"})
        doc->NewCode(0, QString::fromLatin1(name), 0x00FF00);
    frame->RunCommand(32991);
    COverviewTableDlg *w = Window(TOPIC_CODEWORDS);
    ASSERT_NE(w, nullptr);
    CObjectListCtrl *list = w->List();
    const int section = list->SectionOfRecord(list->RecordOfField(CODE_FIELD_NAME));
    ASSERT_GT(section, 0);
    // Reads the name from the store by the key of the row, so it shows which code really is in
    // that place.
    auto nameAt = [&](int row) {
        return doc->m_store.GetRowText(TOPIC_CODEWORDS, int(list->Model()->KeyAt(row)), false);
    };
    // The frame passes every list click on to the panes and lists of the
    // topic: the list's own selection must come back unharmed.
    TypedAnswerHost host;
    SetObjectListHost(&host);
    host.answer = QStringLiteral("again");
    // Finding in a column works on the column set here, as the heading's menu would set it.
    list->SetMenuColumn(section);
    list->OnFindInColumn();
    // The host is a local object, so it is taken out again as soon as the search is done.
    SetObjectListHost(nullptr);
    QList<std::uint32_t> selected;
    list->GetSelectedKeys(selected);
    ASSERT_EQ(selected.size(), 2);
    // The selected keys equal the first two of the list, so the matches were both selected and
    // moved to the top.
    EXPECT_EQ(selected, list->Model()->Keys().mid(0, 2));
    EXPECT_TRUE(nameAt(0).startsWith(QStringLiteral("again"))) << nameAt(0).toStdString();
    EXPECT_TRUE(nameAt(1).startsWith(QStringLiteral("again"))) << nameAt(1).toStdString();

    // A range selected by the user outlives the frame's relay as well.
    list->setFocus();
    list->clearSelection();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualRect(list->Model()->index(2, section)).center());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ShiftModifier,
                      list->visualRect(list->Model()->index(4, section)).center());
    list->GetSelectedKeys(selected);
    // A click on row 2 and a Shift click on row 4 take in rows 2, 3 and 4.
    EXPECT_EQ(selected.size(), 3);
    CloseWindow(w);
}

TEST_F(OverviewFrameTest, SortingAndEditingKeepTheColumnInSight)
{
    frame->RunCommand(32912);
    COverviewTableDlg *w = Window(TOPIC_TEXTS);
    ASSERT_NE(w, nullptr);
    CObjectListCtrl *list = w->List();
    ASSERT_EQ(list->GetObjectCount(), 2);
    // Three extra columns make the list wider than the 300 pixels the window gets below, so it can
    // be scrolled.
    for (const char *name : {"Note", "Place", "Tone"})
        ASSERT_GT(list->AddVariableColumn(QString::fromLatin1(name), FIELD_TYPE_TEXT), 0);
    const int section = list->Model()->columnCount() - 1;
    w->AcceleratorKeys()->SetTable(ShippedKeyTable(182));
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    w->resize(300, w->height());
    QApplication::processEvents();
    QScrollBar *across = list->horizontalScrollBar();
    ASSERT_GT(across->maximum(), 0);
    across->setValue(across->maximum());
    const int scrolled = across->value();
    // Checks two things: the scroll value is the one from before, and the cell in row 0 of the
    // last column lies within the viewport from left to right.
    auto inSight = [&] {
        const QRect cell = list->visualRect(list->Model()->index(0, section));
        return across->value() == scrolled && cell.left() >= 0 &&
               cell.right() <= list->viewport()->width();
    };
    // A row the user clicked, then a click on the heading in sight.
    list->setFocus();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualRect(list->Model()->index(1, section)).center());
    ASSERT_TRUE(inSight());
    QHeaderView *header = list->horizontalHeader();
    // 20 pixels into the section, clear of its edge, where a press would resize the column instead
    // of sorting.
    const QPoint heading(header->sectionViewportPosition(section) + 20, header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, heading);
    // The sort column is kept as a record index, not as a visible section, so the section is
    // converted before comparing.
    EXPECT_EQ(list->SortColumn(), list->RecordOfSection(section));
    EXPECT_TRUE(inSight()) << across->value();
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, heading);
    // A second click on the same heading turns the order round.
    EXPECT_FALSE(list->SortAscending());
    EXPECT_TRUE(inSight()) << across->value();

    // Return writes the cell and moves the editor down; the edit ends there.
    auto field = [&]() -> QLineEdit * {
        auto *combo = qobject_cast<QComboBox *>(list->Editor());
        return combo ? combo->lineEdit() : qobject_cast<QLineEdit *>(list->Editor());
    };
    ASSERT_TRUE(list->EditCell(0, section));
    ASSERT_NE(field(), nullptr);
    field()->setFocus();
    field()->selectAll();
    QTest::keyClicks(field(), QStringLiteral("high"));
    QTest::keyClick(field(), Qt::Key_Return);
    EXPECT_EQ(list->EditRow(), 1);
    EXPECT_TRUE(inSight()) << across->value();
    ASSERT_NE(field(), nullptr);
    field()->setFocus();
    QTest::keyClicks(field(), QStringLiteral("low"));
    QTest::keyClick(field(), Qt::Key_Tab);
    EXPECT_EQ(list->Editor(), nullptr);
    // Scrolling that was put off until the event loop runs gets its chance here, before the last
    // check.
    QApplication::processEvents();
    EXPECT_TRUE(inSight()) << across->value();
    CloseWindow(w);
}

// Every cell of the shown columns is painted whole: what the list draws is
// its text shortened to the column, and nothing of it is shortened; the
// columns lie inside the window.
void ExpectWholeCells(COverviewTableDlg *w)
{
    // The filler works while events are processed, so the list is pumped until it is done, for at
    // most a minute. Texts and widths are not final before that.
    CObjectListCtrl *list = w->List();
    QElapsedTimer clock;
    clock.start();
    while (list->IsFillerRunning() && clock.elapsed() < 60000)
        QApplication::processEvents();
    ASSERT_FALSE(list->IsFillerRunning()) << "the list was not filled within a minute";
    QApplication::processEvents();
    const QHeaderView *header = list->horizontalHeader();
    for (int section = 0; section < list->Model()->columnCount(); ++section) {
        for (int row = 0; row < list->GetObjectCount(); ++row) {
            QString text;
            // Takes the full text of the cell and runs it through the shortening function with the
            // actual width of the column. Equal strings mean that nothing was cut; a column that
            // is too narrow would bring in an ellipsis.
            list->GetCellText(list->Model()->KeyAt(row),
                              list->Columns()[list->RecordOfSection(section)].fieldId, text);
            EXPECT_EQ(CObjectListCtrl::FitTextWithEllipsis(list->fontMetrics(), text,
                                                           header->sectionSize(section), 6),
                      text)
                << w->Type() << " column " << section;
        }
    }
    // The window is as wide as its columns, or as the screen.
    EXPECT_TRUE(header->length() <= list->viewport()->width() ||
                w->frameGeometry().width() >= w->screen()->availableGeometry().width())
        << w->Type() << " " << header->length() << " " << w->width();
}

// A window nobody has sized fits its columns to the texts; one the user has sized comes back as it
// was left. Both are checked with a name long enough to overflow a narrow column.
TEST_F(OverviewFrameTest, WindowsOpenWideEnoughForTheirTextsOrAsTheUserSizedThem)
{
    const QString longName = QStringLiteral("int_de_06_mueller_second_family_visit_2026");
    RowCursor text;
    ASSERT_TRUE(doc->m_store.ReadRow(TOPIC_TEXTS, texts[0], text, false));
    // The long name has to be stored before the window opens, because the widths are chosen then.
    text.SetText(TEXT_FIELD_NAME, longName);
    ASSERT_TRUE(text.WriteRow(false, false));
    frame->RunCommand(32912);
    COverviewTableDlg *w = Window(TOPIC_TEXTS);
    ASSERT_NE(w, nullptr);
    ExpectWholeCells(w);

    QList<CTalDoc::SearchHitRow> hits(2);
    hits[0].textId = texts[0];
    hits[0].start = 6;
    hits[0].end = 10;
    hits[0].term = QStringLiteral("beta");
    hits[1].textId = texts[1];
    hits[1].start = 0;
    hits[1].end = 5;
    hits[1].term = QStringLiteral("alpha");
    ASSERT_TRUE(doc->SetSearchHitRows(hits, false));
    frame->RunCommand(32989);
    COverviewTableDlg *hitsWindow = Window(TOPIC_SEARCH_HITS);
    ASSERT_NE(hitsWindow, nullptr);
    ExpectWholeCells(hitsWindow);
    CloseWindow(hitsWindow);

    // Sized by the user, the window and a column open as they were left; the
    // columns the user did not touch still hold their texts.
    CObjectListCtrl *list = w->List();
    const int nameSection = list->SectionOfRecord(list->RecordOfField(TEXT_FIELD_NAME));
    ASSERT_GE(nameSection, 0);
    // Two user settings that have to survive closing: the width of the window and that of the name
    // column, which is now too narrow for its text and must stay so.
    w->resize(430, w->height());
    list->horizontalHeader()->resizeSection(nameSection, 90);
    CloseWindow(w);
    frame->RunCommand(32912);
    w = Window(TOPIC_TEXTS);
    ASSERT_NE(w, nullptr);
    // The old list went with its window, so the pointer is fetched again before anything is read.
    list = w->List();
    QElapsedTimer clock;
    clock.start();
    while (list->IsFillerRunning() && clock.elapsed() < 60000)
        QApplication::processEvents();
    ASSERT_FALSE(list->IsFillerRunning()) << "the list was not filled within a minute";
    QApplication::processEvents();
    EXPECT_EQ(w->width(), 430);
    EXPECT_EQ(list->horizontalHeader()->sectionSize(nameSection), 90);
    const int dateSection = list->SectionOfRecord(list->RecordOfField(TEXT_FIELD_DATE));
    ASSERT_GE(dateSection, 0);
    QString date;
    list->GetCellText(std::uint32_t(texts[0]), TEXT_FIELD_DATE, date);
    ASSERT_FALSE(date.isEmpty());
    // The date column was not resized by hand, so it still has to show its text whole although its
    // neighbour and the window were narrowed.
    EXPECT_EQ(CObjectListCtrl::FitTextWithEllipsis(list->fontMetrics(), date,
                                                   list->horizontalHeader()->sectionSize(dateSection),
                                                   6),
              date);
}

// Gives the plural and the singular nouns different words, so the info line reveals which one was
// used for 1 and for 0.
TEST_F(OverviewFrameTest, ACountOfOneTakesTheSingular)
{
    UseUiStrings({{546, QStringLiteral("Links")},
                  {147730, QStringLiteral("Link")},
                  {57742, QStringLiteral("hits")},
                  {147734, QStringLiteral("hit")}});
    // Resets the strings when the test ends, also after a failed ASSERT.
    struct Strings {
        ~Strings() { SetUiStringProvider(nullptr); }
    } strings;
    AddLink(texts[0], 0, 5, 0);
    frame->RunCommand(33218);
    ASSERT_NE(Window(TOPIC_LINK_PAIRS), nullptr);
    EXPECT_EQ(Window(TOPIC_LINK_PAIRS)->InfoText().trimmed(), QStringLiteral("1 Link"));
    CloseWindow(Window(TOPIC_LINK_PAIRS));

    QList<CTalDoc::SearchHitRow> hits(1);
    hits[0].textId = texts[0];
    hits[0].start = 6;
    hits[0].end = 10;
    hits[0].term = QStringLiteral("beta");
    ASSERT_TRUE(doc->SetSearchHitRows(hits, false));
    frame->RunCommand(32989);
    COverviewTableDlg *w = Window(TOPIC_SEARCH_HITS);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->InfoText().trimmed(), QStringLiteral("1 hit"));
    // An empty set of rows takes the plural: "0 hits".
    w->SetRows(0, 0, {}, QString());
    EXPECT_EQ(w->InfoText().trimmed(), QStringLiteral("0 hits"));
}

// Export from the codings and the memos windows: the type picked in the
// dialog decides what is written, a name typed without an extension gets the
// type's, and the question whether to replace a file is asked of that name.
TEST_F(OverviewFrameTest, ExportWritesTheTypePickedUnderItsExtension)
{
    AddCoding(code, 0, 5);
    AddCoding(code, 6, 10);
    ASSERT_GT(doc->NewTextMemo(texts[0], 3, 1), 0);
    // Notes each path that the list asks to have opened, without opening anything.
    struct Opener : CObjectListHost {
        bool OpenFile(const QString &path) override
        {
            opened << path;
            return true;
        }
        QStringList opened;
    } host;
    SetObjectListHost(&host);
    UseUiStrings({{142001, QStringLiteral("REPLACE %s")}});
    // Set anew for each case; the dialog's answer below refers to these variables and so sees the
    // current values.
    QString typed, picked;
    int dialogs = 0;
    SetFilePromptAnswer([&](const FilePrompt &prompt) {
        // The dialog back after a No to replacing: cancelled.
        if (dialogs++ > 0)
            return QStringList();
        // Filter entries are separated by ";;". The one containing the wanted pattern is reported
        // back as selected, as when a user picks a type in the dialog; the returned path has no
        // extension.
        for (const QString &entry : prompt.filter.split(QStringLiteral(";;")))
            if (prompt.selectedFilter && entry.contains(picked))
                *prompt.selectedFilter = entry;
        return QStringList{dir.filePath(typed)};
    });
    // The start bytes tell the formats apart: HTML opens with the UTF-8 byte order mark, the text
    // file with the UTF-16 little-endian one, and rich text with its own header.
    const struct {
        int command, type;
        const char *pattern, *typed, *written;
        QByteArray start;
        int questions; // the text file's encoding
    } cases[] = {
        {32911, TOPIC_CODINGS, "*.htm", "Codings", "Codings.htm", "\xEF\xBB\xBF<HTML>", 0},
        {32911, TOPIC_CODINGS, "*.txt", "Codings", "Codings.txt", "\xFF\xFE", 1},
        {32784, TOPIC_MEMOS, "*.htm", "Memos", "Memos.htm", "\xEF\xBB\xBF<HTML>", 0},
        {32784, TOPIC_MEMOS, "*.rtf", "Memos", "Memos.rtf", "{\\rtf", 0},
    };
    for (const auto &c : cases) {
        const QString written = dir.filePath(QString::fromLatin1(c.written));
        SCOPED_TRACE(c.written);
        frame->RunCommand(c.command);
        COverviewTableDlg *w = Window(c.type);
        ASSERT_NE(w, nullptr);
        typed = QString::fromLatin1(c.typed);
        picked = QString::fromLatin1(c.pattern);
        frame->messages.clear();
        // Meant for the encoding question of the text export; the other cases ask nothing and
        // leave it unused.
        frame->messageAnswers = {ANSWER_YES};
        host.opened.clear();
        dialogs = 0;
        w->ToolBar()->Button(OVC_EXPORT)->trigger();
        EXPECT_EQ(frame->messages.size(), c.questions) << frame->messages.join(u'|').toStdString();
        EXPECT_TRUE(ReadFile(written).startsWith(c.start)) << ReadFile(written).left(16).toStdString();
        // Nothing may be written under the bare name: the extension is added before the file is
        // created.
        EXPECT_FALSE(QFileInfo::exists(dir.filePath(typed)));
        const bool html = written.endsWith(QLatin1String(".htm"));
        // Only an HTML export is handed on to be opened.
        EXPECT_EQ(host.opened, html ? QStringList{written} : QStringList());
        // The next export offers the type picked first.
        EXPECT_EQ(profile.GetString(OverviewSettingsSection(c.type), QStringLiteral("ExportType")),
                  QFileInfo(written).suffix());

        // Again: that file is there now, and "No" keeps it.
        const QByteArray before = ReadFile(written);
        // Messages and answers start afresh, so the list compared below holds exactly the question
        // about replacing.
        frame->messages.clear();
        frame->messageAnswers = {ANSWER_NO};
        dialogs = 0;
        w->ToolBar()->Button(OVC_EXPORT)->trigger();
        // The question names the file with its extension, though the name was again typed without
        // one.
        EXPECT_EQ(frame->messages, QStringList{QStringLiteral("REPLACE ") + QDir::toNativeSeparators(written)});
        // The first dialog gave the name, "No" brought up the second, and that one was cancelled,
        // which ends the export with the file unchanged.
        EXPECT_EQ(dialogs, 2); // the dialog came back
        EXPECT_EQ(ReadFile(written), before);
        CloseWindow(w);
    }
    // The answer function and the host refer to local variables, so both are removed before the
    // test returns.
    SetFilePromptAnswer({});
    SetObjectListHost(nullptr);
    SetUiStringProvider({});
}

} // namespace
