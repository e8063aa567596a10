// Edit mode of the document browser in the real frame: whatever is typed,
// deleted, dragged, undone and redone, the codings, memos and links stay on
// their words and are stored so.

#include "browser_edit_support.h"
#include "frame_fixture.h"
#include "text_in_browser.h"

#include "data/coding_fields.h"
#include "data/exchange_ui.h"
#include "data/project_doc_support.h"
#include "data/object_fields.h"
#include "data/object_rows.h"
#include "data/pane_records.h"
#include "data/project_settings.h"
#include "data/row_cursor.h"
#include "data/topic_ids.h"
#include "panes/browser_edit_ctrl.h"
#include "panes/document_browser_wnd.h"
#include "platform/sql_database.h"
#include "support/full_disk_vfs.h"

#include <QApplication>
#include <QTest>
#include <QTextDocument>

#include <array>
#include <map>

namespace
{
// "Alpha beta gamma." / "Delta epsilon." / "Zeta."
const char TEXT_RTF[] = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 "
                        "Alpha beta gamma.\\par Delta epsilon.\\par Zeta.}";

// The words of the text and the eight codings on them.
struct Word
{
    int start, finish;
};
constexpr Word WORDS[8] = {{0, 5},   {6, 10},  {11, 16}, {0, 10},
                           {18, 23}, {24, 31}, {18, 32}, {33, 37}};

class BrowserEditTest : public FrameTest
{
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        g_colorCodingsFilter.clear();
        MakeFrame();
        CDataEngine *engine = doc->OpenProjectFile(ProjectPath(), QStringLiteral("MAIN"));
        ASSERT_NE(engine, nullptr);
        ASSERT_TRUE(doc->OnProjectOpened(engine, false));
        ASSERT_TRUE(doc->NewTextGroup());
        CIdArray groups;
        doc->m_store.ListKeys(TOPIC_TEXTGROUPS, groups);
        textId = doc->NewText(groups.first(), QStringLiteral("Interview"));
        RowCursor row;
        ASSERT_TRUE(doc->m_store.ReadRow(TOPIC_TEXTS, textId, row, true));
        SetRowBlob(row, TEXT_FIELD_TEXT, QByteArray(TEXT_RTF));
        row.SetInt(TEXT_FIELD_SIZE, 38);
        ASSERT_TRUE(row.WriteRow(true, false));
        // One code per coding, so that no coding ever replaces another.
        const QString text = QStringLiteral("Alpha beta gamma.\u2029Delta epsilon.\u2029Zeta.");
        for (const Word &w : WORDS)
            codings.append(Code(w.start, w.finish, text.mid(w.start, w.finish - w.start)));
        memoId = doc->NewTextMemo(textId, 11, 1);
        browser = EditInBrowser(*doc, *frame, textId);
        ASSERT_NE(browser, nullptr);
        editor = browser->Editor();
    }

    int Code(int start, int finish, const QString &words)
    {
        CodingRow coding;
        coding.preview = words;
        coding.textId = textId;
        coding.codeId = doc->NewCode(0, QStringLiteral("C%1").arg(++codes), 0x0000FF);
        coding.startChar = start;
        coding.finishChar = finish;
        int action = 0;
        doc->InsertCoding(coding, action);
        CIdArray ids;
        doc->m_store.ListKeys(TOPIC_CODINGS, ids);
        return *std::max_element(ids.begin(), ids.end());
    }

    QString Text() const { return EditorText(editor); }

    void Select(int from, int to)
    {
        editor->SetSel(from, to);
    }

    void Key(int key, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QTest::keyClick(editor, Qt::Key(key), mods);
        QApplication::processEvents();
    }

    void DragTo(int position)
    {
        DragSelectionTo(editor, position);
        QApplication::processEvents();
    }

    void LeaveEditMode()
    {
        frame->OnToggleEditMode();
        ASSERT_FALSE(browser->IsEditMode());
    }

    // The words each coding covers in the stored text, and its stored preview.
    std::map<int, std::pair<QString, QString>> Stored()
    {
        std::map<int, std::pair<QString, QString>> out;
        const QString text = Text();
        for (int id : std::as_const(codings)) {
            RowCursor row;
            if (!doc->m_store.ReadRow(TOPIC_CODINGS, id, row, false))
                continue;
            const int s = row.GetInt(CodingField::START_CHAR);
            const int f = row.GetInt(CodingField::FINISH_CHAR);
            out[id] = {text.mid(s, f - s), row.GetText(CodingField::PREVIEW)};
        }
        return out;
    }

    // Every coding stored over the words it was made on, in the final text.
    void ExpectCodingsOn(const QStringList &words)
    {
        const auto stored = Stored();
        ASSERT_EQ(int(stored.size()), words.size());
        for (int k = 0; k < words.size(); ++k) {
            SCOPED_TRACE(words[k].toStdString());
            const auto it = stored.find(codings[k]);
            ASSERT_NE(it, stored.end());
            EXPECT_EQ(it->second.first.toStdString(), words[k].toStdString()) << "stored range";
            EXPECT_EQ(it->second.second.toStdString(), words[k].toStdString()) << "preview";
        }
    }

    CDocumentBrowserWnd *browser = nullptr;
    CBrowserEditCtrl *editor = nullptr;
    int textId = 0;
    int codes = 0;
    QList<int> codings;
    int memoId = 0;
};
} // namespace

// Typing over a selection and deleting across a paragraph break are undo
// steps of several parts; redoing them after an earlier undo once re-applied
// the undone typing to every coding.
TEST_F(BrowserEditTest, RedoAfterAnEarlierUndoKeepsEveryCodingOnItsWords)
{
    // Typed "abc", taken back, one letter of "gamma" typed over, taken back
    // and redone with Ctrl+Y.
    Select(0, 0);
    QTest::keyClicks(editor, QStringLiteral("abc"));
    Key(Qt::Key_Z, Qt::ControlModifier);
    Select(12, 13);
    QTest::keyClicks(editor, QStringLiteral("o"));
    Key(Qt::Key_Z, Qt::ControlModifier);
    Key(Qt::Key_Y, Qt::ControlModifier);
    ASSERT_EQ(Text().left(17).toStdString(), "Alpha beta gomma.");
    LeaveEditMode();
    ExpectCodingsOn({"Alpha", "beta", "gomma", "Alpha beta", "Delta", "epsilon",
                     "Delta epsilon.", "Zeta"});

    // The same with Delete across the first paragraph break, redone with
    // Ctrl+Shift+Z.
    frame->OnToggleEditMode();
    Select(0, 0);
    QTest::keyClicks(editor, QStringLiteral("abc"));
    Key(Qt::Key_Z, Qt::ControlModifier);
    Select(16, 19); // ".", the break, "D"
    Key(Qt::Key_Delete);
    Key(Qt::Key_Z, Qt::ControlModifier);
    Key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_EQ(Text().left(20).toStdString(), "Alpha beta gommaelta");
    LeaveEditMode();
    ExpectCodingsOn({"Alpha", "beta", "gomma", "Alpha beta", "elta", "epsilon", "elta epsilon.",
                     "Zeta"});
}

// Answers the exchange's question: each text of the file goes to the text of
// its name, and its codings are placed also where the text has changed.
class PlaceByNameUi : public CExchangeUi
{
public:
    bool AssignTexts(ExchangeAssignRequest &request) override
    {
        CIdArray sources;
        request.source->ListKeys(TOPIC_TEXTS, sources);
        for (int s : std::as_const(sources))
            for (int c : std::as_const(request.candidates))
                if (request.source->GetRowText(TOPIC_TEXTS, s, false) ==
                    request.project->GetRowText(TOPIC_TEXTS, c, false)) {
                    request.assignments.append({s, c});
                    request.placeChanged.insert(s);
                }
        return true;
    }
    QString ProtocolPath() override { return protocol; }
    void OpenProtocol(const QString &) override {}
    QString protocol;
};

// A paragraph coded whole, its paragraph mark included, does not take the
// words typed at the start of the next paragraph: stored so, read so after a
// reopen, and an exchange carries the coding into a project whose text is
// still as it was before the typing (both ways).
TEST_F(BrowserEditTest, WholeParagraphCodingTakesNoWordsTypedInTheNextOne)
{
    // Project B holds the text as it is now, with a coding of its own on the
    // whole second paragraph.
    const QString pathB = dir.filePath(QStringLiteral("b.tl3"));
    std::unique_ptr<CTalDoc> docB;
    ASSERT_NO_FATAL_FAILURE(OpenProjectAsTheProgram(docB, pathB, nullptr));
    ASSERT_TRUE(docB->NewTextGroup());
    CIdArray groupsB;
    docB->m_store.ListKeys(TOPIC_TEXTGROUPS, groupsB);
    const int textB = docB->NewText(groupsB.first(), QStringLiteral("Interview"));
    {
        RowCursor row;
        ASSERT_TRUE(docB->m_store.ReadRow(TOPIC_TEXTS, textB, row, true));
        SetRowBlob(row, TEXT_FIELD_TEXT, QByteArray(TEXT_RTF));
        row.SetInt(TEXT_FIELD_SIZE, 38);
        ASSERT_TRUE(row.WriteRow(true, false));
        CodingRow coding;
        coding.textId = textB;
        coding.codeId = docB->NewCode(0, QStringLiteral("From B"), 0x0000FF);
        coding.startChar = 18;
        coding.finishChar = 33;
        coding.startPara = coding.finishPara = 2;
        coding.preview = QStringLiteral("Delta epsilon.");
        int action = 0;
        docB->InsertCoding(coding, action);
    }

    const int whole = Code(18, 33, QStringLiteral("Delta epsilon.")); // with its mark
    {
        RowCursor row; // numbered as the coding commands number it
        ASSERT_TRUE(doc->m_store.ReadRow(TOPIC_CODINGS, whole, row, false));
        row.SetInt(CodingField::START_PARA, 2);
        row.SetInt(CodingField::FINISH_PARA, 2);
        ASSERT_TRUE(row.WriteRow(false, false));
    }
    Select(33, 33); // the start of "Zeta."
    QTest::keyClicks(editor, QStringLiteral("[inaudible] "));
    ASSERT_EQ(Text(), QStringLiteral("Alpha beta gamma.\u2029Delta epsilon.\u2029[inaudible] Zeta."));
    LeaveEditMode();

    using Place = std::array<int, 4>;
    auto placeOf = [](CTalDoc &d, int id) {
        RowCursor row;
        if (!d.m_store.ReadRow(TOPIC_CODINGS, id, row, false))
            return Place{-1, -1, -1, -1};
        return Place{row.GetInt(CodingField::START_CHAR), row.GetInt(CodingField::FINISH_CHAR),
                     row.GetInt(CodingField::START_PARA), row.GetInt(CodingField::FINISH_PARA)};
    };
    // The places of the codings of a code, found by its name.
    auto placesOf = [&](CTalDoc &d, const QString &codeName) {
        QList<Place> places;
        CIdArray ids;
        d.m_store.ListKeys(TOPIC_CODINGS, ids);
        for (int id : std::as_const(ids)) {
            RowCursor row;
            if (d.m_store.ReadRow(TOPIC_CODINGS, id, row, false) &&
                d.m_store.GetRowText(TOPIC_CODEWORDS, row.GetInt(CodingField::CODE), false) ==
                    codeName)
                places << placeOf(d, id);
        }
        return places;
    };
    EXPECT_EQ(placeOf(*doc, whole), (Place{18, 33, 2, 2}));
    // The last paragraph's coding moved on with its words.
    EXPECT_EQ(placeOf(*doc, codings[7]), (Place{45, 49, 3, 3}));

    frame.reset();
    doc.reset();
    std::unique_ptr<CTalDoc> again;
    ASSERT_NO_FATAL_FAILURE(OpenProjectAsTheProgram(again, ProjectPath(), nullptr));
    EXPECT_EQ(placeOf(*again, whole), (Place{18, 33, 2, 2}));
    {
        RowCursor row;
        ASSERT_TRUE(again->m_store.ReadRow(TOPIC_CODINGS, whole, row, false));
        EXPECT_EQ(row.GetText(CodingField::PREVIEW), QStringLiteral("Delta epsilon."));
    }

    PlaceByNameUi ui;
    ui.protocol = dir.filePath(QStringLiteral("protocol.txt"));
    again->SetExchangeUi(&ui);
    docB->SetExchangeUi(&ui);
    // A to B: the coding arrives on its words.
    const QString fromA = dir.filePath(QStringLiteral("a.tlx"));
    ASSERT_TRUE(again->ExportExchangeFile(fromA, 0, 0));
    ASSERT_TRUE(docB->ImportExchangeFile(fromA, 0, 0));
    EXPECT_EQ(placesOf(*docB, QStringLiteral("C9")), QList<Place>{(Place{18, 33, 2, 2})});
    // B to A: B's coding of the same paragraph arrives there too.
    const QString fromB = dir.filePath(QStringLiteral("b.tlx"));
    ASSERT_TRUE(docB->ExportExchangeFile(fromB, 0, 0));
    ASSERT_TRUE(again->ImportExchangeFile(fromB, 0, 0));
    EXPECT_EQ(placesOf(*again, QStringLiteral("From B")), QList<Place>{(Place{18, 33, 2, 2})});
    again->SetExchangeUi(nullptr);
    docB->SetExchangeUi(nullptr);
}

// A sentence dragged to another place takes its codings along; the words it
// leaves and the words it lands before keep theirs.
TEST_F(BrowserEditTest, DraggedSentenceTakesItsCodingsAlong)
{
    Select(18, 32); // "Delta epsilon."
    DragTo(6); // before "beta"
    ASSERT_EQ(Text(), QStringLiteral("Alpha Delta epsilon.beta gamma.\u2029\u2029Zeta.")) << Text().toStdString();
    LeaveEditMode();
    ExpectCodingsOn({"Alpha", "beta", "gamma", "Alpha Delta epsilon.beta", "Delta", "epsilon",
                     "Delta epsilon.", "Zeta"});

    // Undo and redo of a move move the codings back and forth.
    frame->OnToggleEditMode();
    Select(0, 6); // "Alpha "
    DragTo(33); // before "Zeta"
    ASSERT_EQ(Text(), QStringLiteral("Delta epsilon.beta gamma.\u2029\u2029Alpha Zeta.")) << Text().toStdString();
    Key(Qt::Key_Z, Qt::ControlModifier);
    Key(Qt::Key_Y, Qt::ControlModifier);
    LeaveEditMode();
    ExpectCodingsOn({"Alpha", "beta", "gamma", "Delta epsilon.beta", "Delta", "epsilon",
                     "Delta epsilon.", "Zeta"});
}

// A coding, a memo and a memo drag made while editing belong to the edit
// history from then on: undoing an earlier edit keeps them on their words.
TEST_F(BrowserEditTest, MarksMadeWhileEditingFollowUndo)
{
    Select(0, 0);
    QTest::keyClicks(editor, QStringLiteral("XX"));
    Select(8, 12); // "beta", two further on
    const int code = doc->NewCode(0, QStringLiteral("New"), 0xFF0000);
    ASSERT_TRUE(frame->CodeBrowserSelection(code, false));
    CIdArray ids;
    doc->m_store.ListKeys(TOPIC_CODINGS, ids);
    codings.append(*std::max_element(ids.begin(), ids.end()));
    const int newMemo = doc->NewTextMemo(textId, 20, 2); // at "Delta"
    // The old memo (at "gamma") dropped on the line of "Zeta".
    const int line = editor->LineFromChar(35);
    browser->MoveMemoTo(browser->Marks().FindMemo(memoId),
                        editor->PositionY(editor->LineIndex(line)) + 3);
    QApplication::processEvents();
    Key(Qt::Key_Z, Qt::ControlModifier);
    ASSERT_EQ(Text().left(10).toStdString(), "Alpha beta");
    LeaveEditMode();
    ExpectCodingsOn({"Alpha", "beta", "gamma", "Alpha beta", "Delta", "epsilon",
                     "Delta epsilon.", "Zeta", "beta"});
    RowCursor row;
    ASSERT_TRUE(doc->m_store.ReadRow(TOPIC_MEMOS, newMemo, row, false));
    EXPECT_EQ(row.GetInt(MEMO_FIELD_POS), 18);
    ASSERT_TRUE(doc->m_store.ReadRow(TOPIC_MEMOS, memoId, row, false));
    EXPECT_EQ(row.GetInt(MEMO_FIELD_POS), 33);
}

// Typing over the words of a coding puts the new words in its place: the
// coding stays on them instead of being deleted or cut.
TEST_F(BrowserEditTest, CodedWordsTypedOverKeepTheirCoding)
{
    Select(6, 10); // exactly the coded "beta"
    QTest::keyClicks(editor, QStringLiteral("BETTA"));
    Select(19, 24); // "Delta", now one further on, at the start of two codings
    QTest::keyClicks(editor, QStringLiteral("Omega"));
    ASSERT_EQ(Text().left(24), QStringLiteral("Alpha BETTA gamma.\u2029Omega")) << Text().toStdString();
    LeaveEditMode();
    ExpectCodingsOn({"Alpha", "BETTA", "gamma", "Alpha BETTA", "Omega", "epsilon",
                     "Omega epsilon.", "Zeta"});
}

// While editing, a new coding is weighed against where the text's codings
// stand in the edited text, not where they were stored before the edit; a
// coding moved onto a selection follows later undo like any mark.
TEST_F(BrowserEditTest, EditedPositionsDecideWhatANewCodingReplaces)
{
    auto codeOf = [this](int codingId) {
        RowCursor row;
        return doc->m_store.ReadRow(TOPIC_CODINGS, codingId, row, false)
                   ? row.GetInt(CodingField::CODE)
                   : 0;
    };
    auto rangesOf = [this](int code) {
        CIdArray ids;
        doc->m_store.ListKeys(TOPIC_CODINGS, ids);
        QStringList words;
        const QString text = Text();
        for (int id : std::as_const(ids)) {
            RowCursor row;
            if (doc->m_store.ReadRow(TOPIC_CODINGS, id, row, false) &&
                row.GetInt(CodingField::CODE) == code) {
                const int s = row.GetInt(CodingField::START_CHAR);
                words << text.mid(s, row.GetInt(CodingField::FINISH_CHAR) - s);
            }
        }
        words.sort();
        return words.join(QLatin1Char('|')).toStdString();
    };
    const int alphaCode = codeOf(codings[0]), betaCode = codeOf(codings[1]);

    Select(0, 0);
    QTest::keyClicks(editor, QStringLiteral("XX"));
    // "beta", now two further on, with its own code: the coding it has.
    Select(8, 12);
    frame->CodeBrowserSelection(betaCode, false);
    // Where "Alpha" was stored before the edit, but other words now.
    Select(0, 5);
    frame->CodeBrowserSelection(alphaCode, false);
    // "Delta" moved onto "gamma"; then the typing is taken back.
    Select(13, 18);
    ASSERT_TRUE(frame->MoveCodingToSelection(codings[4]));
    Key(Qt::Key_Z, Qt::ControlModifier);
    ASSERT_EQ(Text().left(10).toStdString(), "Alpha beta");
    LeaveEditMode();

    EXPECT_EQ(rangesOf(betaCode), "beta");
    EXPECT_EQ(rangesOf(alphaCode), "Alp|Alpha");
    ExpectCodingsOn({"Alpha", "beta", "gamma", "Alpha beta", "gamma", "epsilon",
                     "Delta epsilon.", "Zeta"});
}

// Two edits at different places are two undo steps: each undo takes back its
// own step's change from the marks, and a redo applies the first again.
TEST_F(BrowserEditTest, UndoAcrossTwoStepsTakesBackEachStepsOwnChange)
{
    Select(0, 0);
    QTest::keyClicks(editor, QStringLiteral("XX"));
    Select(13, 13); // before "gamma"
    QTest::keyClicks(editor, QStringLiteral("YY"));
    ASSERT_EQ(Text().left(21).toStdString(), "XXAlpha beta YYgamma.");
    Key(Qt::Key_Z, Qt::ControlModifier);
    ASSERT_EQ(Text().left(19).toStdString(), "XXAlpha beta gamma.");
    Key(Qt::Key_Z, Qt::ControlModifier);
    ASSERT_EQ(Text().left(17).toStdString(), "Alpha beta gamma.");
    Key(Qt::Key_Y, Qt::ControlModifier);
    ASSERT_EQ(Text().left(19).toStdString(), "XXAlpha beta gamma.");
    LeaveEditMode();
    ExpectCodingsOn({"Alpha", "beta", "gamma", "Alpha beta", "Delta", "epsilon",
                     "Delta epsilon.", "Zeta"});
}

namespace
{
// The edit-mode fixture on a disk that can be made full.
class WriteBackFailureTest : public BrowserEditTest
{
protected:
    void SetUp() override
    {
        full_disk::Install();
        BrowserEditTest::SetUp();
    }
    QByteArray StoredRtf()
    {
        RowCursor row;
        return doc->m_store.ReadRow(TOPIC_TEXTS, textId, row, true)
                   ? GetRowBlob(row, TEXT_FIELD_TEXT)
                   : QByteArray();
    }
};
} // namespace

// The disk stops confirming writes (its syncs fail) right after the log was
// written into the file, so that the text left edit mode on starts the log
// afresh: it is refused and said so. The user ends the program and gives the
// words up; the next opening, which takes in whatever the log kept, shows
// the text and its codings as stored before, as the user was told.
TEST_F(WriteBackFailureTest, ARefusedSyncThenAGiveUpLeaveTheTextAsStored)
{
    Select(0, 0);
    QTest::keyClicks(editor, QStringLiteral("XX"));
    const QByteArray stored = StoredRtf();
    std::map<int, std::pair<int, int>> ranges;
    for (int id : std::as_const(codings)) {
        RowCursor row;
        ASSERT_TRUE(doc->m_store.ReadRow(TOPIC_CODINGS, id, row, false));
        ranges[id] = {row.GetInt(CodingField::START_CHAR), row.GetInt(CodingField::FINISH_CHAR)};
    }
    // The write-back's own two syncs pass; the new start of the log fails.
    full_disk::FailSyncsAfter(2);
    ASSERT_EQ(doc->GetEngine()->GetDatabase()->WriteBackNow(), CSqlDatabase::WriteBack::Done);
    frame->messages.clear();
    frame->OnToggleEditMode();
    EXPECT_TRUE(browser->IsEditMode());
    EXPECT_EQ(frame->messages.size(), 1);
    frame->messageAnswers = {ANSWER_NO};
    frame->close();
    QApplication::processEvents();
    frame.reset();
    doc.reset();
    full_disk::FailSyncsAfter(-1);

    CTalDoc next;
    CDataEngine *engine = next.OpenProjectFile(ProjectPath(), QStringLiteral("MAIN"));
    ASSERT_NE(engine, nullptr);
    ASSERT_TRUE(next.OnProjectOpened(engine, false));
    RowCursor text;
    ASSERT_TRUE(next.m_store.ReadRow(TOPIC_TEXTS, textId, text, true));
    EXPECT_EQ(GetRowBlob(text, TEXT_FIELD_TEXT), stored);
    for (const auto &[id, range] : ranges) {
        RowCursor row;
        ASSERT_TRUE(next.m_store.ReadRow(TOPIC_CODINGS, id, row, false));
        EXPECT_EQ(row.GetInt(CodingField::START_CHAR), range.first) << id;
        EXPECT_EQ(row.GetInt(CodingField::FINISH_CHAR), range.second) << id;
    }
}

// A write-back the disk refuses keeps edit mode with the typed words and says
// so once; commands from outside the editor, another text and closing the
// window do not go past the unsaved words. With room again the words are
// stored and every coding stands on them.
TEST_F(WriteBackFailureTest, RefusedWriteBackKeepsTheTypedWords)
{
    Select(0, 0);
    QTest::keyClicks(editor, QStringLiteral("XX"));
    const QByteArray stored = StoredRtf();
    CIdArray groups;
    doc->m_store.ListKeys(TOPIC_TEXTGROUPS, groups);
    const int other = doc->NewText(groups.first(), QStringLiteral("Other"));
    ASSERT_GT(other, 0);
    {
        full_disk::CScope full;
        frame->messages.clear();
        frame->OnToggleEditMode();
        EXPECT_TRUE(browser->IsEditMode());
        EXPECT_EQ(frame->messages.size(), 1);
        EXPECT_TRUE(Text().startsWith(QStringLiteral("XXAlpha beta")));
        EXPECT_FALSE(frame->RunCommand(32912)); // the texts overview
        EXPECT_TRUE(browser->IsEditMode());
        // The question whether to give the words up is answered no.
        EXPECT_FALSE(doc->OpenText(other));
        EXPECT_EQ(doc->m_nOpenTextId, textId);
        EXPECT_TRUE(Text().startsWith(QStringLiteral("XXAlpha beta")));
    }
    EXPECT_EQ(StoredRtf(), stored);
    LeaveEditMode();
    EXPECT_TRUE(Text().startsWith(QStringLiteral("XXAlpha beta")));
    ExpectCodingsOn({"Alpha", "beta", "gamma", "Alpha beta", "Delta", "epsilon",
                     "Delta epsilon.", "Zeta"});
}
