// Codes of a new colour show their stripes through the codings filter, in the
// session that made them and after the project is opened again, until the
// user unticks their colour in the filter popup.

#include "frame_fixture.h"
#include "text_in_browser.h"

#include "data/object_color.h"
#include "data/project_settings.h"
#include "panes/browser_edit_ctrl.h"
#include "panes/color_filter_dlg.h"
#include "panes/new_code_list_dlg.h"
#include "platform/ui_strings.h"
#include "shell/string_database.h"

#include <QLineEdit>
#include <QListWidget>
#include <QTest>

namespace
{
// "Alpha beta gamma." / "Delta epsilon." / "Zeta."
const char TEXT_RTF[] = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 "
                        "Alpha beta gamma.\\par Delta epsilon.\\par Zeta.}";
constexpr int TEXT_LENGTH = 38;
constexpr ColorRef LISTED_COLOR = 0x336699;

class HighlightStripesTest : public FrameTest
{
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        ASSERT_TRUE(strings.Open(QStringLiteral(TALVER_BIN_DIR "/TALver2007.str"), 1));
        strings.InstallAsUiStringProvider();
        g_colorCodingsFilter.clear();
        MakeFrame();
        textId = OpenProjectWithText(*doc, ProjectPath(), QByteArray(TEXT_RTF), TEXT_LENGTH);
        ASSERT_GT(textId, 0);
        ShowBrowser();
        ASSERT_EQ(OpenInBrowser(*doc, *frame, textId), browser);
    }
    void TearDown() override
    {
        FrameTest::TearDown();
        SetUiStringProvider({});
    }

    void ShowBrowser()
    {
        browser = frame->GetDocumentBrowser();
        ASSERT_NE(browser, nullptr);
        browser->resize(500, 300);
        browser->show();
    }

    void Select(int start, int end)
    {
        browser->Editor()->SetSel(start, end);
        QApplication::processEvents();
    }

    // The project closed as the program closes it and opened again in a new
    // frame; the text that was open comes back into the browser.
    void Reopen()
    {
        ASSERT_TRUE(frame->CloseProject());
        frame.reset();
        doc = std::make_unique<CTalDoc>();
        g_colorCodingsFilter = {0x123456}; // what another project left
        MakeFrame();
        ShowBrowser();
        doc->m_panes.Register(browser);
        CDataEngine *engine = doc->OpenProjectFile(ProjectPath(), QStringLiteral("MAIN"));
        ASSERT_NE(engine, nullptr);
        ASSERT_TRUE(doc->OnProjectOpened(engine, false));
        QApplication::processEvents();
        ASSERT_EQ(browser->GetOpenTextId(), textId);
    }

    // The colours whose codings show a stripe in the browser, and those whose
    // codings show none.
    void StripesByColor(QSet<ColorRef> &shown, QSet<ColorRef> &hidden)
    {
        shown.clear();
        hidden.clear();
        for (const CodingMark &mark : browser->Marks().codings) {
            const ColorRef color = doc->GetObjectColor(TOPIC_CODEWORDS, mark.row.codeId);
            (mark.IsDrawn() ? shown : hidden).insert(color);
        }
    }

    CStringDatabase strings;
    CDocumentBrowserWnd *browser = nullptr;
    int textId = 0;
};

} // namespace

// The four highlight commands and a code of its own colour from the new-code
// list: every stripe shows at once and after the project was closed and
// opened again; the filter popup lists every colour ticked. A colour the
// user unticks there stays hidden after the next reopen, the others show.
TEST_F(HighlightStripesTest, NewCodeColoursShowThroughTheFilterUntilUnticked)
{
    const struct {
        int command;
        int start, end;
    } highlights[] = {{33146, 0, 5}, {33147, 6, 10}, {33148, 11, 16}, {33149, 18, 23}};
    QSet<ColorRef> expected;
    for (const auto &h : highlights) {
        SCOPED_TRACE(h.command);
        Select(h.start, h.end);
        ASSERT_TRUE(frame->RunCommand(h.command));
        const int code = doc->m_markerCodeIds[h.command - 33146];
        ASSERT_GT(code, 0);
        expected << doc->GetObjectColor(TOPIC_CODEWORDS, code);
    }
    EXPECT_EQ(expected, (QSet<ColorRef>{0x008000, 0x0000A4, 0x800000, 0xA400A4}));

    // A code typed into the new-code list with a colour of its own.
    {
        CNewCodeListDlg list(frame.get(), nullptr);
        list.m_pDoc = doc.get();
        list.m_color = LISTED_COLOR;
        list.show();
        QTest::keyClicks(list.NameEdit(), QStringLiteral("Listed"));
        QTest::keyClick(list.NameEdit(), Qt::Key_Return);
    }
    const int listed = doc->FindOrCreateCodePath(0, QStringLiteral("Listed"), false);
    ASSERT_GT(listed, 0);
    ASSERT_EQ(doc->GetObjectColor(TOPIC_CODEWORDS, listed), LISTED_COLOR);
    Select(24, 31);
    ASSERT_TRUE(frame->CodeBrowserSelection(listed, true));
    expected << LISTED_COLOR;

    QSet<ColorRef> shown, hidden;
    StripesByColor(shown, hidden);
    EXPECT_EQ(shown, expected);
    EXPECT_TRUE(hidden.isEmpty());

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "first reopen" : "second reopen");
        Reopen();
        StripesByColor(shown, hidden);
        EXPECT_EQ(shown, expected);
        EXPECT_TRUE(hidden.isEmpty());
        for (ColorRef color : std::as_const(expected))
            EXPECT_TRUE(g_colorCodingsFilter.contains(int(color))) << std::hex << color;
    }

    // The user unticks blue in the popup: blue stays hidden, and a new code
    // of another colour made later still shows.
    frame->ShowCodingFilterPopupAt(QPoint(50, 50));
    CCodingFilterPopup *popup = CCodingFilterPopup::OpenPopup();
    ASSERT_NE(popup, nullptr);
    QApplication::processEvents();
    QListWidget *rows = popup->ColorList();
    for (int i = 0; i < rows->count(); ++i) {
        const ColorRef color = rows->item(i)->data(Qt::UserRole).toUInt();
        EXPECT_EQ(rows->item(i)->checkState(), Qt::Checked) << std::hex << color;
        if (color == 0x800000)
            rows->item(i)->setCheckState(Qt::Unchecked);
    }
    popup->accept();
    ASSERT_TRUE(QTest::qWaitFor([] { return CCodingFilterPopup::OpenPopup() == nullptr; }));
    const int later = doc->NewCode(0, QStringLiteral("Later"), 0x00C4C4);
    Select(33, 37);
    ASSERT_TRUE(frame->CodeBrowserSelection(later, true));
    Reopen();
    StripesByColor(shown, hidden);
    EXPECT_EQ(hidden, QSet<ColorRef>{0x800000});
    expected.remove(0x800000);
    expected << 0x00C4C4;
    EXPECT_EQ(shown, expected);
    EXPECT_FALSE(g_colorCodingsFilter.contains(0x800000));
}
