// Codings an action replaced, then the text edited: undoing the action gives
// them back on their words, with their paragraphs and preview, also when the
// edit took words away, was itself taken back, or replaced a coding while
// the text was being edited.

#include "browser_edit_support.h"
#include "frame_fixture.h"
#include "text_in_browser.h"

#include "data/coding_fields.h"
#include "data/object_fields.h"
#include "data/pane_records.h"
#include "data/project_doc_support.h"
#include "data/project_settings.h"
#include "data/row_cursor.h"
#include "data/topic_ids.h"
#include "panes/browser_edit_ctrl.h"
#include "panes/browser_edit_source.h"
#include "panes/document_browser_wnd.h"
#include "platform/sql_database.h"
#include "support/full_disk_vfs.h"
#include "support/test_strings.h"
#include "ui/format_bar.h"

#include <QApplication>
#include <QFile>
#include <QTest>

#include <functional>
#include <map>

namespace
{
// "Alpha beta gamma." / "Delta epsilon." / "Zeta."
const char TEXT_RTF[] = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 "
                        "Alpha beta gamma.\\par Delta epsilon.\\par Zeta.}";

constexpr int CMD_UNDO_LATEST_ACTION = 21004;
constexpr int CMD_CODE_WITH_THIS_CODE = 20061;
constexpr int CMD_OPEN_PROJECT = 32783;
constexpr int CMD_CODE_WITH_QUICK_CODE = 32905;
constexpr int CMD_MEMO_AT_SELECTION = 5797;
constexpr int CMD_LINK_ANCHOR = 33126;
constexpr int IDS_EDITED_TEXT_KEPT = 142200;

class ReplacedCodingsEditTest : public FrameTest
{
public:
    void SetUp() override
    {
        FrameTest::SetUp();
        g_colorCodingsFilter.clear();
        MakeFrame();
        textId = OpenProjectWithText(*doc, ProjectPath(), TEXT_RTF, 38);
        ASSERT_GT(textId, 0);
        code = doc->NewCode(0, QStringLiteral("Found"), 0x0000FF);
        // "beta" and "epsilon" coded by hand, then both replaced by one
        // action that codes their sentences.
        for (auto [start, finish] : {std::pair{6, 10}, {24, 31}}) {
            CodingRow coding = Coding(start, finish);
            int action = 0;
            doc->InsertCoding(coding, action);
        }
        QList<CodingRow> sentences{Coding(0, 17), Coding(18, 32)};
        bool rerun = false;
        int replaced = 0;
        doc->AutoCodePassages(sentences, code, 0, rerun, &replaced);
        ASSERT_EQ(replaced, 2);
        browser = EditInBrowser(*doc, *frame, textId);
        ASSERT_NE(browser, nullptr);
        editor = browser->Editor();
    }

    CodingRow Coding(int start, int finish) const
    {
        CodingRow coding;
        coding.textId = textId;
        coding.codeId = code;
        coding.startChar = start;
        coding.finishChar = finish;
        coding.startPara = coding.finishPara = start < 18 ? 1 : 2;
        const QString words =
            QStringLiteral("Alpha beta gamma.\rDelta epsilon.\rZeta.").mid(start, finish - start);
        coding.preview = words;
        coding.text = "{\\rtf1 " + words.toLatin1() + "}";
        return coding;
    }

    void Type(int at, const QString &words)
    {
        editor->SetSel(at, at);
        QTest::keyClicks(editor, words);
        QApplication::processEvents();
    }
    void Remove(int from, int to)
    {
        editor->SetSel(from, to);
        QTest::keyClick(editor, Qt::Key_Delete);
        QApplication::processEvents();
    }

    void Reopen()
    {
        frame->fileAnswers = {ProjectPath()};
        ASSERT_TRUE(frame->RunCommand(CMD_OPEN_PROJECT));
        ASSERT_TRUE(doc->HasEngine());
    }

    // The code's codings by the words they stand on in the stored text: their
    // preview and first paragraph.
    std::map<QString, std::pair<QString, int>> StoredCodings()
    {
        doc->DropPlainText(textId);
        const auto plain = doc->GetPlainTextCache().Get(textId);
        std::map<QString, std::pair<QString, int>> out;
        CIdArray ids;
        doc->m_store.GetKeysByLink(TOPIC_CODINGS, TOPIC_CODEWORDS, code, ids);
        for (int id : std::as_const(ids)) {
            RowCursor row;
            if (!plain || !doc->m_store.ReadRow(TOPIC_CODINGS, id, row, false))
                continue;
            const int s = row.GetInt(CodingField::START_CHAR);
            const int f = row.GetInt(CodingField::FINISH_CHAR);
            EXPECT_LE(f, plain->text.size()) << "a coding beyond the text's end";
            out[plain->text.mid(s, f - s)] = {row.GetText(CodingField::PREVIEW),
                                              row.GetInt(CodingField::START_PARA)};
        }
        return out;
    }

    CDocumentBrowserWnd *browser = nullptr;
    CBrowserEditCtrl *editor = nullptr;
    int textId = 0;
    int code = 0;
};

// The edits, each on the text as the fixture leaves it, and the codings the
// undo then gives back: their words, preview and first paragraph.
struct EditCase {
    const char *name;
    std::function<void(ReplacedCodingsEditTest &)> edit;
    std::map<QString, std::pair<QString, int>> back;
};

const EditCase &Edit(int index)
{
    static const EditCase cases[] = {
        {"words typed before them",
         [](ReplacedCodingsEditTest &t) { t.Type(0, QStringLiteral("Quiet. ")); },
         {{QStringLiteral("beta"), {QStringLiteral("beta"), 1}},
          {QStringLiteral("epsilon"), {QStringLiteral("epsilon"), 2}}}},
        // The preview of one follows its words.
        {"a letter typed into one, words before them",
         [](ReplacedCodingsEditTest &t) {
             t.Type(26, QStringLiteral("x"));
             t.Type(0, QStringLiteral("Quiet. "));
         },
         {{QStringLiteral("beta"), {QStringLiteral("beta"), 1}},
          {QStringLiteral("epxsilon"), {QStringLiteral("epxsilon"), 2}}}},
        // "beta gamma.", the paragraph end and "Delta " go: "epsilon" is in
        // the first paragraph now, "beta" is gone with its words.
        {"the text shortened",
         [](ReplacedCodingsEditTest &t) { t.Remove(6, 24); },
         {{QStringLiteral("epsilon"), {QStringLiteral("epsilon"), 1}}}},
        {"words removed and taken back by the editor's undo",
         [](ReplacedCodingsEditTest &t) {
             t.Remove(0, 11);
             QTest::keyClick(t.editor, Qt::Key_Z, Qt::ControlModifier);
             QApplication::processEvents();
         },
         {{QStringLiteral("beta"), {QStringLiteral("beta"), 1}},
          {QStringLiteral("epsilon"), {QStringLiteral("epsilon"), 2}}}},
    };
    return cases[index];
}

class ReplacedCodingsAfterEditTest : public ReplacedCodingsEditTest,
                                     public ::testing::WithParamInterface<int>
{
};

TEST_P(ReplacedCodingsAfterEditTest, UndoGivesThemBackOnTheirWords)
{
    const EditCase &c = Edit(GetParam());
    SCOPED_TRACE(c.name);
    c.edit(*this);
    frame->OnToggleEditMode();
    ASSERT_FALSE(browser->IsEditMode());
    ASSERT_TRUE(frame->RunCommand(CMD_UNDO_LATEST_ACTION));
    ASSERT_NO_FATAL_FAILURE(Reopen());
    EXPECT_EQ(StoredCodings(), c.back);
}

INSTANTIATE_TEST_SUITE_P(Edits, ReplacedCodingsAfterEditTest, ::testing::Range(0, 4));

// A coding replaced while the text is being edited was kept as stored, from
// before the edit: it comes back where the edit had moved it.
TEST_F(ReplacedCodingsEditTest, ACodingReplacedWhileEditingComesBackOnItsWords)
{
    Type(0, QStringLiteral("Quiet. "));
    // "epsilon" coded in the edited text: it takes the place of the action's
    // "Delta epsilon." around it.
    editor->SetSel(31, 38);
    frame->SetCommandContext(TOPIC_CODEWORDS, code, QPoint(), 0);
    ASSERT_TRUE(frame->RunCommand(CMD_CODE_WITH_THIS_CODE));
    ASSERT_TRUE(browser->IsEditMode());
    Type(0, QStringLiteral("Now. "));
    frame->OnToggleEditMode();
    ASSERT_FALSE(browser->IsEditMode());

    ASSERT_TRUE(frame->RunCommand(CMD_UNDO_LATEST_ACTION));
    const std::map<QString, std::pair<QString, int>> sentences{
        {QStringLiteral("Alpha beta gamma."), {QStringLiteral("Alpha beta gamma."), 1}},
        {QStringLiteral("Delta epsilon."), {QStringLiteral("Delta epsilon."), 2}}};
    EXPECT_EQ(StoredCodings(), sentences);

    ASSERT_TRUE(frame->RunCommand(CMD_UNDO_LATEST_ACTION));
    ASSERT_NO_FATAL_FAILURE(Reopen());
    const std::map<QString, std::pair<QString, int>> words{
        {QStringLiteral("beta"), {QStringLiteral("beta"), 1}},
        {QStringLiteral("epsilon"), {QStringLiteral("epsilon"), 2}}};
    EXPECT_EQ(StoredCodings(), words);
}

// The program killed while a text is edited, after typed words were stored
// because a coding was made on them: the coding and the kept coding whose
// paragraph the edit removed wait in the file with an empty range, for an
// undo that never comes. The next opening removes them and says so once;
// the other codings keep their words.
TEST_F(ReplacedCodingsEditTest, MarksLeftWithoutWordsByAKilledEditGoAtTheNextOpening)
{
    Remove(18, 33); // "Delta epsilon." and its paragraph end
    Type(0, QStringLiteral("Quiet. "));
    editor->SetSel(0, 5);
    frame->SetCommandContext(TOPIC_CODEWORDS, code, QPoint(), 0);
    ASSERT_TRUE(frame->RunCommand(CMD_CODE_WITH_THIS_CODE));
    ASSERT_TRUE(browser->IsEditMode());
    auto emptyRanges = [](CTalDoc &d) {
        QStringList found;
        CIdArray ids;
        d.m_store.ListKeys(TOPIC_CODINGS, ids);
        for (int id : std::as_const(ids)) {
            RowCursor row;
            if (d.m_store.ReadRow(TOPIC_CODINGS, id, row, false) &&
                row.GetInt(CodingField::START_CHAR) == row.GetInt(CodingField::FINISH_CHAR))
                found << QString::number(id);
        }
        const qint64 kept =
            d.GetEngine()
                ->GetDatabase()
                ->QueryValue(QStringLiteral("SELECT count(*) FROM sys_ReplacedCodings "
                                            "WHERE StartChar=FinishChar"))
                .ToInt();
        if (kept > 0)
            found << QStringLiteral("%1 kept").arg(kept);
        return found;
    };
    ASSERT_EQ(emptyRanges(*doc).size(), 2) << "the edit parks a coding and a kept coding";

    // The file and its log as the kill leaves them.
    const QString killed = dir.filePath(QStringLiteral("killed.tl3"));
    for (const char *side : {"", "-wal"})
        ASSERT_TRUE(QFile::copy(ProjectPath() + QLatin1String(side), killed + QLatin1String(side)));

    UseUiStrings({{180302, QStringLiteral("MENDED OR REMOVED:")},
                  {180303, QStringLiteral("CODING OF %s AT %s REMOVED")}});
    RecordingSink told;
    CTalDoc opened;
    opened.SetMessageSink(&told);
    CDataEngine *engine = opened.OpenProjectFile(killed, QStringLiteral("MAIN"));
    ASSERT_NE(engine, nullptr);
    ASSERT_TRUE(opened.OnProjectOpened(engine, false));
    SetUiStringProvider(nullptr);
    const QStringList left = emptyRanges(opened);
    EXPECT_TRUE(left.isEmpty()) << left.join(u' ').toStdString();
    const QStringList said = told.messages.filter(QStringLiteral("MENDED OR REMOVED:"));
    ASSERT_EQ(said.size(), 1) << told.messages.join(u'|').toStdString();
    EXPECT_EQ(said.first().count(QStringLiteral("REMOVED")), 2) << said.first().toStdString();
    EXPECT_TRUE(said.first().contains(QStringLiteral("CODING OF Found AT ")));
    // "Alpha beta gamma." and "Quiet" keep their codings.
    EXPECT_EQ(opened.m_store.GetRowCount(TOPIC_CODINGS), 2);
}

// The fixture on a disk that can fill up, with a memo before "Delta" and two
// paired links on "epsilon" and "Zeta" besides the codings.
class ReplacedCodingsOnFullDiskTest : public ReplacedCodingsEditTest
{
public:
    void SetUp() override
    {
        full_disk::Install();
        UseUiStrings({{STR_EDITED_TEXT_NOT_SAVED, QStringLiteral("NOT STORED")},
                      {IDS_EDITED_TEXT_KEPT, QStringLiteral("KEPT")}});
        ReplacedCodingsEditTest::SetUp();
        ASSERT_GT(doc->NewTextMemo(textId, 18, 2), 0);
        for (auto [start, finish] : {std::pair{24, 31}, {33, 37}}) {
            LinkRow link;
            link.textId = textId;
            link.startChar = start;
            link.finishChar = finish;
            ASSERT_TRUE(doc->AddLink(link));
        }
    }
    void TearDown() override
    {
        full_disk::FillAfter(-1);
        ReplacedCodingsEditTest::TearDown();
        SetUiStringProvider(nullptr);
    }

    // The same start on a new project file.
    void StartOver()
    {
        TearDown();
        QFile::remove(ProjectPath());
        QFile::remove(ProjectPath() + QStringLiteral("-wal"));
        SetUp();
    }

    // "Quiet. " typed at the start, then `attempt` on a disk that takes
    // `writes` writes first, for each number of writes from none, each time
    // on a new project, until an attempt meets no refusal.
    void ForEachRefusal(const std::function<void(int writes, bool &refused)> &attempt)
    {
        for (int writes = 0; !HasFatalFailure(); ++writes) {
            SCOPED_TRACE(writes);
            ASSERT_LT(writes, 500);
            if (writes > 0) {
                ASSERT_NO_FATAL_FAILURE(StartOver());
            }
            Type(0, QStringLiteral("Quiet. "));
            bool refused = false;
            attempt(writes, refused);
            if (!refused)
                return;
        }
    }

    QString TextStart()
    {
        doc->DropPlainText(textId);
        const auto plain = doc->GetPlainTextCache().Get(textId);
        return plain ? plain->text.left(10) : QString();
    }

    // Every mark of the text by the words it stands on in the text as the
    // project holds it: codings with their preview, memos by the word they
    // stand before, links by their words.
    std::string MarksOnWords()
    {
        doc->DropPlainText(textId);
        const auto plain = doc->GetPlainTextCache().Get(textId);
        QStringList marks;
        if (!plain)
            return {};
        const auto words = [&](int start, int finish) { return plain->text.mid(start, finish - start); };
        CIdArray ids;
        doc->m_store.GetKeysByLink(TOPIC_CODINGS, TOPIC_TEXTS, textId, ids);
        for (int id : std::as_const(ids)) {
            RowCursor row;
            if (doc->m_store.ReadRow(TOPIC_CODINGS, id, row, false))
                marks << QStringLiteral("coding ") +
                             words(row.GetInt(CodingField::START_CHAR),
                                   row.GetInt(CodingField::FINISH_CHAR)) +
                             QStringLiteral(" | ") + row.GetText(CodingField::PREVIEW);
        }
        ids.clear();
        doc->m_store.GetKeysByLink(TOPIC_MEMOS, TOPIC_TEXTS, textId, ids);
        for (int id : std::as_const(ids)) {
            RowCursor row;
            if (doc->m_store.ReadRow(TOPIC_MEMOS, id, row, false))
                marks << QStringLiteral("memo ") + plain->text.mid(row.GetInt(MEMO_FIELD_POS), 5);
        }
        ids.clear();
        doc->m_store.GetKeysByLink(TOPIC_LINKS, TOPIC_TEXTS, textId, ids);
        for (int id : std::as_const(ids)) {
            RowCursor row;
            LinkRow link;
            if (doc->m_store.ReadRow(TOPIC_LINKS, id, row, false) && link.ReadFrom(row))
                marks << QStringLiteral("link ") + words(link.startChar, link.finishChar);
        }
        marks.sort();
        return marks.join(QStringLiteral("; ")).toStdString();
    }
};

// Edit mode left on a disk that fills up after each number of writes the
// leaving may take: the text is stored with every coding, memo, link and
// kept coding it moved, or nothing is stored, the user hears that the edited
// text was not, and edit mode goes on with the typed words over memory that
// holds what the file holds; leaving again with room then stores it all.
// The undo of the action afterwards gives back the codings it replaced on
// their words either way.
TEST_F(ReplacedCodingsOnFullDiskTest, LeavingStoresTheTextWithAllItMovedOrNothing)
{
    const std::string onWords = "coding Alpha beta gamma. | Alpha beta gamma.; "
                                "coding Delta epsilon. | Delta epsilon.; link Zeta; "
                                "link epsilon; memo Delta";
    const std::map<QString, std::pair<QString, int>> givenBack{
        {QStringLiteral("beta"), {QStringLiteral("beta"), 1}},
        {QStringLiteral("epsilon"), {QStringLiteral("epsilon"), 2}}};
    ASSERT_EQ(MarksOnWords(), onWords);
    ForEachRefusal([&](int writes, bool &refused) {
        frame->messages.clear();
        full_disk::FillAfter(writes);
        frame->OnToggleEditMode();
        full_disk::FillAfter(-1);
        refused = browser->IsEditMode();
        bool stored = !refused;
        if (refused) {
            EXPECT_EQ(frame->messages, QStringList{QStringLiteral("NOT STORED\n\nKEPT")});
            EXPECT_TRUE(EditorText(editor).startsWith(QStringLiteral("Quiet. Alpha beta")));
            EXPECT_EQ(TextStart().toStdString(), "Alpha beta");
            EXPECT_EQ(MarksOnWords(), onWords) << "memory";
            // Every other time the words are stored with room, else given up.
            if (writes % 2 == 0) {
                frame->OnToggleEditMode();
                EXPECT_FALSE(browser->IsEditMode());
                stored = true;
            } else {
                frame->DiscardEditedText();
            }
        }
        ASSERT_NO_FATAL_FAILURE(Reopen());
        EXPECT_EQ(TextStart().toStdString(), stored ? "Quiet. Alp" : "Alpha beta");
        EXPECT_EQ(MarksOnWords(), onWords);
        ASSERT_TRUE(frame->RunCommand(CMD_UNDO_LATEST_ACTION));
        ASSERT_NO_FATAL_FAILURE(Reopen());
        EXPECT_EQ(StoredCodings(), givenBack);
    });
}

class MarksWhileEditingTest;

// What is made or moved at a place among typed words, while editing, in
// each way it can be; the disk then refuses the edited text and the user
// gives the words up.
struct MarkWhileEditing {
    const char *name;
    std::function<void(MarksWhileEditingTest &)> make;
    // The text as stored and its marks afterwards, apart from the fixture's.
    const char *textStart;
    QStringList added;
    QStringList gone;
};

void PrintTo(const MarkWhileEditing &c, std::ostream *out)
{
    *out << c.name;
}

class MarksWhileEditingTest : public ReplacedCodingsOnFullDiskTest,
                              public ::testing::WithParamInterface<MarkWhileEditing>
{
public:
    // "gamma" as the text stands after "Quiet. " was typed.
    static constexpr int GAMMA = 18;

    // A project started over has its codes anew.
    void SetUp() override
    {
        ReplacedCodingsOnFullDiskTest::SetUp();
        otherCode = 0;
    }
    CTestFrame &Frame() { return *frame; }
    void SelectGamma() { editor->SetSel(GAMMA, GAMMA + 5); }
    int OtherCode()
    {
        if (!otherCode)
            otherCode = doc->NewCode(0, QStringLiteral("Other"), 0x00FF00);
        return otherCode;
    }
    int CodingOn(const QString &words)
    {
        for (const CodingMark &mark : browser->Marks().codings)
            if (EditorText(editor).mid(mark.row.startChar, mark.row.finishChar - mark.row.startChar) ==
                words)
                return mark.row.id;
        return 0;
    }
    int otherCode = 0;
};

const MarkWhileEditing MARKS_WHILE_EDITING[] = {
    {"CodedWithThisCode",
     [](MarksWhileEditingTest &m) {
         m.SelectGamma();
         m.Frame().SetCommandContext(TOPIC_CODEWORDS, m.OtherCode(), QPoint(), 0);
         EXPECT_TRUE(m.Frame().RunCommand(CMD_CODE_WITH_THIS_CODE));
     },
     "Quiet. Alp", {QStringLiteral("coding gamma | gamma")}, {}},
    {"CodedWithTheQuickCode",
     [](MarksWhileEditingTest &m) {
         m.Frame().FormatBar()->AddRecentCode(m.OtherCode());
         m.SelectGamma();
         EXPECT_TRUE(m.Frame().RunCommand(CMD_CODE_WITH_QUICK_CODE));
     },
     "Quiet. Alp", {QStringLiteral("coding gamma | gamma")}, {}},
    {"MemoAtTheSelection",
     [](MarksWhileEditingTest &m) {
         m.SelectGamma();
         EXPECT_TRUE(m.Frame().RunCommand(CMD_MEMO_AT_SELECTION));
     },
     "Quiet. Alp", {QStringLiteral("memo gamma")}, {}},
    {"LinkAnchor",
     [](MarksWhileEditingTest &m) {
         m.SelectGamma();
         EXPECT_TRUE(m.Frame().RunCommand(CMD_LINK_ANCHOR));
     },
     "Quiet. Alp", {QStringLiteral("link gamma")}, {}},
    {"CodingMovedToTheSelection",
     [](MarksWhileEditingTest &m) {
         const int coding = m.CodingOn(QStringLiteral("Delta epsilon."));
         ASSERT_NE(coding, 0);
         m.SelectGamma();
         EXPECT_TRUE(m.Frame().MoveCodingToSelection(coding));
     },
     "Quiet. Alp", {QStringLiteral("coding gamma | gamma")},
     {QStringLiteral("coding Delta epsilon. | Delta epsilon.")}},
    // The memo column's drop moves no stored memo: the place goes with the
    // words.
    {"MemoDroppedOnAnotherLine",
     [](MarksWhileEditingTest &m) {
         CBrowserEditCtrl *editor = m.editor;
         const int line = editor->LineFromChar(MarksWhileEditingTest::GAMMA + 25); // "Zeta."
         m.browser->MoveMemoTo(0, editor->PositionY(editor->LineIndex(line)) + 3);
         QApplication::processEvents();
     },
     "Alpha beta", {}, {}},
};

// Nothing made or moved among the typed words lands on other words when they
// are given up: what was made is stored with the words typed before it.
TEST_P(MarksWhileEditingTest, NothingStandsOnOtherWordsAfterTheWordsAreGivenUp)
{
    const MarkWhileEditing &c = GetParam();
    QStringList expected = {QStringLiteral("coding Alpha beta gamma. | Alpha beta gamma."),
                            QStringLiteral("coding Delta epsilon. | Delta epsilon."),
                            QStringLiteral("link Zeta"), QStringLiteral("link epsilon"),
                            QStringLiteral("memo Delta")};
    for (const QString &gone : c.gone)
        expected.removeOne(gone);
    expected += c.added;
    expected.sort();

    Type(0, QStringLiteral("Quiet. "));
    ASSERT_NO_FATAL_FAILURE(c.make(*this));
    Type(0, QStringLiteral("Now. "));
    {
        full_disk::CScope full;
        frame->OnToggleEditMode();
    }
    ASSERT_TRUE(browser->IsEditMode());
    frame->DiscardEditedText();
    ASSERT_NO_FATAL_FAILURE(Reopen());
    EXPECT_EQ(TextStart().toStdString(), c.textStart);
    EXPECT_EQ(MarksOnWords(), expected.join(QStringLiteral("; ")).toStdString());
}

INSTANTIATE_TEST_SUITE_P(EveryWay, MarksWhileEditingTest, ::testing::ValuesIn(MARKS_WHILE_EDITING),
                         [](const auto &info) { return std::string(info.param.name); });

// A disk that refuses the typed words before a coding is made on them: no
// coding is made, the user hears why, and editing goes on.
TEST_F(MarksWhileEditingTest, ACodingIsNotMadeWhenTheWordsBeforeItAreRefused)
{
    Type(0, QStringLiteral("Quiet. "));
    SelectGamma();
    frame->SetCommandContext(TOPIC_CODEWORDS, OtherCode(), QPoint(), 0);
    frame->messages.clear();
    {
        full_disk::CScope full;
        frame->RunCommand(CMD_CODE_WITH_THIS_CODE);
    }
    EXPECT_EQ(frame->messages, QStringList{QStringLiteral("NOT STORED\n\nKEPT")});
    ASSERT_TRUE(browser->IsEditMode());
    EXPECT_EQ(CodingOn(QStringLiteral("gamma")), 0);
    frame->DiscardEditedText();
    ASSERT_NO_FATAL_FAILURE(Reopen());
    EXPECT_EQ(TextStart().toStdString(), "Alpha beta");
    EXPECT_EQ(MarksOnWords(), "coding Alpha beta gamma. | Alpha beta gamma.; "
                              "coding Delta epsilon. | Delta epsilon.; link Zeta; "
                              "link epsilon; memo Delta");
}

// "Delta epsilon." is removed with its coding, its link on "epsilon" and the
// coding kept there for the undo, then "gamma" is coded, which stores the text
// without them. An undo of the removal brings them all back; words given up
// instead leave none of them behind, nor anything on other words.
TEST_F(MarksWhileEditingTest, MarksRemovedBeforeAStoreComeBackOnUndoOrGo)
{
    for (const bool undo : {true, false}) {
        SCOPED_TRACE(undo ? "undone" : "given up");
        if (!undo) {
            ASSERT_NO_FATAL_FAILURE(StartOver());
        }
        Type(0, QStringLiteral("Quiet. "));
        Remove(25, 39);
        SelectGamma();
        frame->SetCommandContext(TOPIC_CODEWORDS, OtherCode(), QPoint(), 0);
        ASSERT_TRUE(frame->RunCommand(CMD_CODE_WITH_THIS_CODE));
        ASSERT_TRUE(browser->IsEditMode());
        if (undo) {
            QTest::keyClick(editor, Qt::Key_Z, Qt::ControlModifier);
            QApplication::processEvents();
            frame->OnToggleEditMode();
        } else {
            {
                full_disk::CScope full;
                frame->OnToggleEditMode();
            }
            frame->DiscardEditedText();
        }
        ASSERT_FALSE(browser->IsEditMode());
        ASSERT_NO_FATAL_FAILURE(Reopen());
        EXPECT_EQ(TextStart().toStdString(), "Quiet. Alp");
        EXPECT_EQ(MarksOnWords(),
                  undo ? "coding Alpha beta gamma. | Alpha beta gamma.; "
                         "coding Delta epsilon. | Delta epsilon.; coding gamma | gamma; "
                         "link Zeta; link epsilon; memo Delta"
                       : "coding Alpha beta gamma. | Alpha beta gamma.; coding gamma | gamma; "
                         "memo \rZeta");
        // The undo of the action that coded the sentences.
        ASSERT_TRUE(frame->RunCommand(CMD_UNDO_LATEST_ACTION + 1));
        ASSERT_NO_FATAL_FAILURE(Reopen());
        std::map<QString, std::pair<QString, int>> back{
            {QStringLiteral("beta"), {QStringLiteral("beta"), 1}}};
        if (undo)
            back[QStringLiteral("epsilon")] = {QStringLiteral("epsilon"), 2};
        EXPECT_EQ(StoredCodings(), back);
    }
}

// "beta" coded among typed words, in place of the coding of its sentence, on
// a disk that refuses one of the writes, after each number of writes: the
// refusal keeps the typed words in edit mode whatever it took back, and once
// the text is stored every mark stands on its words.
TEST_F(MarksWhileEditingTest, ACodingRefusedAnywhereKeepsTheTypedWords)
{
    ForEachRefusal([&](int writes, bool &refused) {
        editor->SetSel(13, 17);
        frame->SetCommandContext(TOPIC_CODEWORDS, code, QPoint(), 0);
        frame->messages.clear();
        full_disk::FailOneWriteAfter(writes);
        frame->RunCommand(CMD_CODE_WITH_THIS_CODE);
        full_disk::FailOneWriteAfter(-1);
        QApplication::processEvents();
        refused = !frame->messages.isEmpty();
        EXPECT_TRUE(browser->IsEditMode());
        EXPECT_TRUE(EditorText(editor).startsWith(QStringLiteral("Quiet. Alpha beta")));
        frame->OnToggleEditMode();
        ASSERT_FALSE(browser->IsEditMode());
        ASSERT_NO_FATAL_FAILURE(Reopen());
        EXPECT_EQ(TextStart().toStdString(), "Quiet. Alp");
        const QStringList marks = QString::fromStdString(MarksOnWords()).split(QStringLiteral("; "));
        for (const QString &mark : marks) {
            if (mark.startsWith(QStringLiteral("coding ")))
                EXPECT_EQ(mark.section(QStringLiteral(" | "), 0, 0).mid(7).toStdString(),
                          mark.section(QStringLiteral(" | "), 1).toStdString());
        }
        for (const char *other : {"link Zeta", "link epsilon", "memo Delta"})
            EXPECT_TRUE(marks.contains(QString::fromUtf8(other))) << other;
    });
}

} // namespace
