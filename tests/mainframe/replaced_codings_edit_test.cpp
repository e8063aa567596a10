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
#include "data/project_settings.h"
#include "data/row_cursor.h"
#include "data/topic_ids.h"
#include "panes/browser_edit_ctrl.h"
#include "panes/document_browser_wnd.h"

#include <QApplication>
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

} // namespace
