// Links through edit mode: however edit mode is left, a link to a file or a
// KML place keeps its target and a link between texts its words; after the
// project is opened again the links overview names each target and a click
// on each link opens what it opened before.

#include "frame_fixture.h"
#include "text_in_browser.h"

#include "data/coding_fields.h"
#include "data/object_rows.h"
#include "data/pane_records.h"
#include "data/project_settings.h"
#include "data/row_cursor.h"
#include "data/rtf_plain_text.h"
#include "data/topic_ids.h"
#include "panes/browser_edit_ctrl.h"
#include "panes/browser_marks.h"
#include "panes/document_browser_wnd.h"
#include "shell/app_globals.h"
#include "tools/overview_table_dlg.h"
#include "tools/overview_types.h"
#include "ui/format_bar.h"

#include <QApplication>
#include <QFile>
#include <QTest>

#include <map>

namespace
{
// "Alpha beta gamma." / "Delta epsilon." / "Zeta."
const char TEXT_RTF[] = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 "
                        "Alpha beta gamma.\\par Delta epsilon.\\par Zeta.}";
// The plain text is "Second text.", 12 characters, and SetUp writes that same number into the
// row's size field. Change the two together.
const char OTHER_RTF[] = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 "
                         "Second text.}";

constexpr int CMD_FILE_LINK = 33219, CMD_GEO_LINK = 33226, CMD_LINK_ANCHOR = 33126;
constexpr int CMD_OPEN_PROJECT = 32783, CMD_TEXT_LOCK = 30015;
// Fields of the links overview's rows.
constexpr int PAIR_TYPE = 1, PAIR_LINK = 2, PAIR_TARGET = 9;

// Stands in for the real frame so that following a link or autocoding runs unattended. The test
// reads what would have been opened from the recorded paths.
class LinkFrame : public CTestFrame
{
public:
    using CTestFrame::CTestFrame;
    QStringList opened;
    // Records the path and reports success, so a followed link counts as opened though no program
    // is started. The second argument is ignored.
    bool OpenLinkedDocument(const QString &file, const QString &) override
    {
        opened << file;
        return true;
    }
    // Answers as if the dialog had been confirmed, so the overview's Autocode goes on without
    // waiting for a user.
    bool RunAutoCodeDialog(CAutoCodeDlg &) override { return true; }
};

// The ways edit mode is left.
enum class Leave { EditButton, ContextCommand, OverviewAutocode };

class LinksThroughEditTest : public FrameTest, public ::testing::WithParamInterface<Leave>
{
protected:
    // Builds two texts, a code and two target files in a fresh project. A failed ASSERT here ends
    // the setup and gtest skips the test body, but TearDown still runs.
    void SetUp() override
    {
        FrameTest::SetUp();
        // The backup folder is a global shared by all tests in the process, so its value is kept
        // here and put back in TearDown.
        savedBackupDir = g_backupDir;
        g_backupDir.clear();
        g_colorCodingsFilter.clear();
        // The frame member owns this object; lf is a second, typed pointer to it for reading the
        // recorded paths, valid only until frame is reset.
        lf = new LinkFrame(doc.get(), &profile, false);
        frame.reset(lf);
        frame->show();
        QApplication::processEvents();
        // 38 is the length of the plain text: 17 characters, a break, 14, a break and 5. The
        // offsets used in the test count each paragraph break as one character.
        textId = OpenProjectWithText(*doc, ProjectPath(), TEXT_RTF, 38);
        ASSERT_GT(textId, 0);
        otherId = doc->NewText(doc->GetTextGroupId(textId), QStringLiteral("Other"));
        RowCursor row;
        ASSERT_TRUE(doc->m_store.ReadRow(TOPIC_TEXTS, otherId, row, true));
        SetRowBlob(row, TEXT_FIELD_TEXT, QByteArray(OTHER_RTF));
        row.SetInt(TEXT_FIELD_SIZE, 12);
        ASSERT_TRUE(row.WriteRow(true, false));
        code = doc->NewCode(0, QStringLiteral("Found"), 0x0000FF);
        filePath = MakeFile(QStringLiteral("minutes.txt"), "x");
        kmlPath = MakeFile(QStringLiteral("route.kml"), "x");
        frame->GetDocumentBrowser()->resize(500, 300);
        frame->GetDocumentBrowser()->show();
    }
    void TearDown() override
    {
        g_backupDir = savedBackupDir;
        FrameTest::TearDown();
    }

    // The EXPECT reports a failed opening but does not stop the caller, which has to check the
    // returned pointer itself before using it.
    CDocumentBrowserWnd *Open(int text)
    {
        CDocumentBrowserWnd *browser = OpenInBrowser(*doc, *frame, text);
        EXPECT_NE(browser, nullptr);
        return browser;
    }

    // The menu command on the words from..to of the open text.
    void LinkWords(int from, int to, int command, const QString &file = QString())
    {
        // Selects in whatever text the browser has open, so Open must come first. The end is
        // exclusive: 6 to 10 selects "beta".
        frame->GetDocumentBrowser()->Editor()->SetSel(from, to);
        if (!file.isEmpty())
            frame->fileAnswers = {file};
        EXPECT_TRUE(frame->RunCommand(command));
    }

    // Every link of a text by the words it stands on in the stored text.
    std::map<QString, LinkRow> StoredLinks(int text)
    {
        // The cached plain text is dropped first, since words cut from a text cached before the
        // edit would not match the links' new offsets.
        doc->DropPlainText(text);
        const auto plain = doc->GetPlainTextCache().Get(text);
        std::map<QString, LinkRow> out;
        CIdArray ids;
        doc->m_store.ListKeys(TOPIC_LINKS, ids);
        for (int id : std::as_const(ids)) {
            RowCursor row;
            LinkRow link;
            // Links of other texts and rows that cannot be read are left out, and without a plain
            // text the map stays empty. Two links on the same words would share one entry, so a
            // size of 3 also means three different wordings.
            if (plain && doc->m_store.ReadRow(TOPIC_LINKS, id, row, true) && link.ReadFrom(row) &&
                link.textId == text)
                out[plain->text.mid(link.startChar, link.finishChar - link.startChar)] = link;
        }
        return out;
    }

    // Reads a link's bytes as UTF-16 up to the first null character. The byte count is halved to
    // get code units. With no null, indexOf gives -1 and left(-1) returns the whole string.
    static QString PathIn(const QByteArray &text)
    {
        QString path = QString::fromUtf16(reinterpret_cast<const char16_t *>(text.constData()),
                                          text.size() / 2);
        return path.left(path.indexOf(QChar(0)));
    }

    LinkFrame *lf = nullptr;
    QString savedBackupDir, filePath, kmlPath;
    int textId = 0, otherId = 0, code = 0;
};

} // namespace

TEST_P(LinksThroughEditTest, FileAndPlaceLinksKeepTheirTargetAndTextLinksTheirWords)
{
    // "beta" links a file, "gamma" a KML place, "Delta" the other text.
    ASSERT_NE(Open(textId), nullptr);
    LinkWords(6, 10, CMD_FILE_LINK, filePath);
    LinkWords(11, 16, CMD_GEO_LINK, kmlPath);
    // A link between texts takes two commands: this one marks the first end, and the same command
    // on "Second" in the other text completes the pair.
    LinkWords(18, 23, CMD_LINK_ANCHOR);
    ASSERT_NE(Open(otherId), nullptr);
    LinkWords(0, 6, CMD_LINK_ANCHOR);
    CDocumentBrowserWnd *browser = Open(textId);
    ASSERT_NE(browser, nullptr);
    ASSERT_EQ(StoredLinks(textId).size(), 3u);

    // A search hit listed for the overview's Autocode.
    COverviewTableDlg *hits = nullptr;
    if (GetParam() == Leave::OverviewAutocode) {
        // The hit covers "Zeta" at 33 to 37 in the third paragraph, as the text stands before the
        // typing. It is stored and listed before edit mode starts, so the overview is already open
        // when its command has to end that mode.
        CTalDoc::SearchHitRow hit;
        hit.textId = textId;
        hit.start = 33;
        hit.end = 37;
        hit.paragraph = 3;
        hit.term = QStringLiteral("Zeta");
        ASSERT_TRUE(doc->SetSearchHitRows({hit}, false));
        CIdArray keys;
        doc->m_store.ListKeys(TOPIC_SEARCH_HITS, keys);
        hits = frame->OpenOverview(TOPIC_SEARCH_HITS, QList<std::uint32_t>(keys.begin(), keys.end()),
                                   QString());
        ASSERT_NE(hits, nullptr);
        frame->FormatBar()->AddRecentCode(code);
    }

    // A word typed before the links moves them all.
    frame->OnToggleEditMode();
    ASSERT_TRUE(browser->IsEditMode());
    // The caret goes before every link, and the seven characters of "Quiet. " shift them all:
    // "beta" from 6-10 to 13-17, "gamma" to 18-23, "Delta" to 25-30. A link left at 6-10 would now
    // cut out " Alp" and be missed by the lookup of its words.
    browser->Editor()->SetSel(0, 0);
    QTest::keyClicks(browser->Editor(), QStringLiteral("Quiet. "));
    QApplication::processEvents();
    switch (GetParam()) {
    case Leave::EditButton:
        frame->OnToggleEditMode();
        break;
    case Leave::ContextCommand:
        frame->SetCommandContext(TOPIC_TEXTS, textId, QPoint(), 0);
        EXPECT_TRUE(frame->RunCommand(CMD_TEXT_LOCK));
        break;
    case Leave::OverviewAutocode:
        // Nothing here switches edit mode off directly; the Autocode command has to do so itself,
        // which the check after the switch confirms.
        hits->OnCommand(OVC_AUTOCODE);
        break;
    }
    EXPECT_FALSE(browser->IsEditMode());

    frame->fileAnswers = {ProjectPath()};
    ASSERT_TRUE(frame->RunCommand(CMD_OPEN_PROJECT));
    ASSERT_TRUE(doc->HasEngine());
    // The list is built again after the reopening and before the loop reads the pair rows.
    doc->BuildLinkList(0);

    struct Kind {
        const char *words;
        QString target; // empty: the link to the other text
        int overviewType;
    };
    const Kind kinds[] = {{"beta", filePath, 1}, {"gamma", kmlPath, 2}, {"Delta", QString(), 0}};
    const auto links = StoredLinks(textId);
    ASSERT_EQ(links.size(), 3u);
    for (const Kind &kind : kinds) {
        SCOPED_TRACE(kind.words);
        const auto it = links.find(QString::fromLatin1(kind.words));
        ASSERT_NE(it, links.end()) << "the link moved off its words";
        const LinkRow &link = it->second;

        // The stored Text: the target, or the rich text of the linked words.
        if (kind.target.isEmpty()) {
            // The link id tells the two forms of the text field apart: above 0 it holds rich text,
            // at -1 a UTF-16 path.
            EXPECT_GT(link.linkId, 0);
            QString words;
            ASSERT_TRUE(RtfPlainTextLight(link.text, words));
            EXPECT_EQ(words.trimmed().toStdString(), kind.words);
        } else {
            EXPECT_EQ(link.linkId, -1);
            EXPECT_EQ(PathIn(link.text).toStdString(), kind.target.toStdString());
        }

        // The links overview: the kind and the target.
        CIdArray pairs;
        doc->m_store.ListKeys(TOPIC_LINK_PAIRS, pairs);
        // Without this flag the loop would pass silently when no pair row belongs to the link.
        bool listed = false;
        for (int pair : std::as_const(pairs)) {
            RowCursor row;
            if (!doc->m_store.ReadRow(TOPIC_LINK_PAIRS, pair, row, false) ||
                row.GetInt(PAIR_LINK) != link.id)
                continue;
            listed = true;
            EXPECT_EQ(row.GetInt(PAIR_TYPE), kind.overviewType);
            if (!kind.target.isEmpty())
                EXPECT_EQ(row.GetText(PAIR_TARGET).toStdString(), kind.target.toStdString());
        }
        EXPECT_TRUE(listed);

        // A click on the link opens its target.
        browser = Open(textId);
        ASSERT_NE(browser, nullptr);
        const int index = browser->Marks().FindLink(link.id);
        ASSERT_GE(index, 0);
        // Emptied each round, so the comparison below proves that this click opened exactly one
        // target.
        lf->opened.clear();
        browser->FollowLink(index);
        QApplication::processEvents();
        // A link between texts must switch the browser to the other text and hand nothing to
        // OpenLinkedDocument; a file or place link must do the reverse and leave the current text
        // open.
        if (kind.target.isEmpty()) {
            EXPECT_TRUE(lf->opened.isEmpty());
            EXPECT_EQ(doc->m_nOpenTextId, otherId);
        } else {
            EXPECT_EQ(lf->opened, QStringList{kind.target});
            EXPECT_EQ(doc->m_nOpenTextId, textId);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EveryWayOut, LinksThroughEditTest,
                         ::testing::Values(Leave::EditButton, Leave::ContextCommand,
                                           Leave::OverviewAutocode));
