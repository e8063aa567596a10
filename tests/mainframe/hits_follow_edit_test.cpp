// Search hits listed before the text was edited: once the edited text is
// saved they stand on the same words, or are gone when the edit changed
// their words. Autocoding them codes those words, and showing one selects
// them.

#include "browser_edit_support.h"
#include "frame_fixture.h"
#include "text_in_browser.h"

#include "data/coding_fields.h"
#include "data/object_fields.h"
#include "data/object_rows.h"
#include "data/pane_records.h"
#include "data/project_settings.h"
#include "data/row_cursor.h"
#include "data/search_hits.h"
#include "data/topic_ids.h"
#include "panes/browser_edit_ctrl.h"
#include "panes/document_browser_wnd.h"
#include "tools/overview_table_dlg.h"
#include "tools/overview_types.h"
#include "ui/format_bar.h"

#include <QApplication>
#include <QTest>

namespace
{
// "Alpha beta gamma." / "Delta epsilon." / "Zeta."
const char TEXT_RTF[] = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 "
                        "Alpha beta gamma.\\par Delta epsilon.\\par Zeta.}";

class AutoCodingFrame : public CTestFrame
{
public:
    using CTestFrame::CTestFrame;
    bool RunAutoCodeDialog(CAutoCodeDlg &) override { return true; }
};

class HitsFollowEditTest : public FrameTest
{
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        g_colorCodingsFilter.clear();
        frame = std::make_unique<AutoCodingFrame>(doc.get(), &profile, false);
        frame->show();
        QApplication::processEvents();
        textId = OpenProjectWithText(*doc, ProjectPath(), TEXT_RTF, 38);
        ASSERT_GT(textId, 0);
        code = doc->NewCode(0, QStringLiteral("Found"), 0x0000FF);

        browser = OpenInBrowser(*doc, *frame, textId);
        ASSERT_NE(browser, nullptr);

        // Hits on "beta", "gamma" and "Zeta", listed in the hits window.
        QList<CTalDoc::SearchHitRow> rows;
        for (const auto &[start, end, paragraph, term] :
             {std::tuple{6, 10, 1, "beta"}, {11, 16, 1, "gamma"}, {33, 37, 3, "Zeta"}}) {
            CTalDoc::SearchHitRow hit;
            hit.textId = textId;
            hit.start = start;
            hit.end = end;
            hit.paragraph = paragraph;
            hit.term = QString::fromLatin1(term);
            rows << hit;
        }
        ASSERT_TRUE(doc->SetSearchHitRows(rows, false));
        CIdArray keys;
        doc->m_store.ListKeys(TOPIC_SEARCH_HITS, keys);
        hitKeys = QList<int>(keys.begin(), keys.end());
        hits = frame->OpenOverview(TOPIC_SEARCH_HITS,
                                   QList<std::uint32_t>(keys.begin(), keys.end()), QString());
        ASSERT_NE(hits, nullptr);
        ASSERT_EQ(hits->GetRowCount(), 3);

        // Words typed before them all, and "beta" written anew.
        frame->OnToggleEditMode();
        ASSERT_TRUE(browser->IsEditMode());
        CBrowserEditCtrl *editor = browser->Editor();
        editor->SetSel(0, 0);
        QTest::keyClicks(editor, QStringLiteral("Quiet. "));
        editor->SetSel(13, 17);
        QTest::keyClicks(editor, QStringLiteral("BETA"));
        QApplication::processEvents();
        ASSERT_TRUE(EditorText(editor).startsWith(QStringLiteral("Quiet. Alpha BETA gamma.")));
    }

    // The words each hit stands on in the stored text.
    QStringList HitWords()
    {
        doc->DropPlainText(textId);
        const auto plain = doc->GetPlainTextCache().Get(textId);
        QStringList words;
        for (int key : std::as_const(hitKeys)) {
            SearchHitRow hit;
            if (plain && ReadSearchHitRow(doc->m_store, key, hit))
                words << plain->text.mid(hit.start, hit.end - hit.start);
        }
        return words;
    }

    CDocumentBrowserWnd *browser = nullptr;
    COverviewTableDlg *hits = nullptr;
    QList<int> hitKeys;
    int textId = 0;
    int code = 0;
};
} // namespace

// The hits' Autocode in edit mode saves the text first; the codings stand on
// the hits' words, and the hit whose word was rewritten codes nothing.
TEST_F(HitsFollowEditTest, AutocodedHitsAreCodedOnTheirWordsAfterAnEdit)
{
    frame->FormatBar()->AddRecentCode(code);
    hits->OnCommand(OVC_AUTOCODE);
    EXPECT_FALSE(browser->IsEditMode());
    EXPECT_EQ(HitWords().join(QLatin1Char('|')).toStdString(), "gamma|Zeta");
    EXPECT_EQ(hits->GetRowCount(), 2);

    const auto plain = doc->GetPlainTextCache().Get(textId);
    ASSERT_TRUE(plain);
    CIdArray codings;
    doc->m_store.GetKeysByLink(TOPIC_CODINGS, TOPIC_CODEWORDS, code, codings);
    QStringList coded;
    for (int id : std::as_const(codings)) {
        RowCursor row;
        ASSERT_TRUE(doc->m_store.ReadRow(TOPIC_CODINGS, id, row, false));
        const int s = row.GetInt(CodingField::START_CHAR);
        coded << plain->text.mid(s, row.GetInt(CodingField::FINISH_CHAR) - s);
        EXPECT_EQ(row.GetInt(CodingField::START_PARA), s > 30 ? 3 : 1);
    }
    coded.sort();
    EXPECT_EQ(coded.join(QLatin1Char('|')).toStdString(), "Zeta|gamma");
}

// Showing a hit while editing selects its words, not the characters at its
// old place.
TEST_F(HitsFollowEditTest, ShownHitSelectsItsWords)
{
    frame->ShowPassageOf(TOPIC_SEARCH_HITS, hitKeys[2]);
    EXPECT_EQ(browser->Editor()->textCursor().selectedText().toStdString(), "Zeta");
}
