/*
 * Pins down the text and byte forms that memos are stored and shown in, and how the formatting
 * bars mirror a selection. The first tests feed literals to free functions and compare the exact
 * result, down to tabs and line breaks; the logbook test works on a real QTextDocument so that
 * formats and undo can be checked too. The bar tests put a settable format source behind a bar: a
 * test changes the format, calls SyncWithSelection, then reads the controls. The image test needs
 * the language bundle registered before it asks for an icon.
 */
#include "panes/memo_format.h"
#include "panes/text_format_bar.h"
#include "platform/rich_text_document.h"
#include "ui/color_menu.h"
#include "ui/flat_combo_box.h"
#include "ui/ui_utils.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QLineEdit>
#include <QResource>
#include <QTextDocument>

TEST(MemoFormat, TextFormatParsesDefaultsAndWritesBack)
{
    const RichCharFormat empty = ParseTextFormat(QString());
    // The defaults an empty setting falls back to. Height counts 20 units to the point, so 200 is
    // 10 pt.
    EXPECT_EQ(empty.faceName, QStringLiteral("Arial"));
    EXPECT_EQ(empty.height, 200);
    EXPECT_EQ(empty.effects, 0u);
    EXPECT_EQ(empty.textColor, 0u);

    const RichCharFormat f = ParseTextFormat(QStringLiteral("Verdana, 240, 1, 2, 4, 255, 0, 128"));
    EXPECT_EQ(f.faceName, QStringLiteral("Verdana"));
    EXPECT_EQ(f.height, 240);
    // Each style field holds the flag's own bit (1, 2, 4), not a yes or no.
    EXPECT_EQ(f.effects, CFE_BOLD | CFE_ITALIC | CFE_UNDERLINE);
    // Red sits in the low byte: 255, 0, 128 becomes 0xFF + (0x00 << 8) + (0x80 << 16) = 0x8000FF.
    EXPECT_EQ(f.textColor, 0x8000FFu);
    EXPECT_EQ(TextFormatText(f), QStringLiteral("Verdana, 240, 1, 2, 4, 255, 0, 128"));

    // A face of 40 characters is cut to 31; garbage numbers give defaults.
    const RichCharFormat longFace = ParseTextFormat(QString(40, QLatin1Char('x')) + QStringLiteral(", 300"));
    EXPECT_EQ(longFace.faceName.size(), 31);
    EXPECT_EQ(longFace.height, 300);
    const RichCharFormat garbage = ParseTextFormat(QStringLiteral(", abc, -5, x"));
    EXPECT_EQ(garbage.faceName, QStringLiteral("Arial"));
    EXPECT_EQ(garbage.height, 200);
    // The -5 stands in the bold field. Its low bits would set bold and italic if it were merged in
    // unchecked.
    EXPECT_EQ(garbage.effects, 0u);
}

TEST(MemoFormat, CodewordsAreFourByteIdsAndATailIsIgnored)
{
    const QByteArray bytes = PackCodewords({7, 300, -1});
    ASSERT_EQ(bytes.size(), 12);
    // The second id, low byte first: 300 is 0x012C, stored as 2C 01 00 00. The explicit length
    // keeps the zero bytes in the literal.
    EXPECT_EQ(bytes.mid(4, 4), QByteArray("\x2C\x01\x00\x00", 4));
    EXPECT_EQ(UnpackCodewords(bytes), (QList<int>{7, 300, -1}));
    // 14 bytes hold three whole ids; the two left over make no fourth.
    EXPECT_EQ(UnpackCodewords(bytes + QByteArray("\x01\x02", 2)), (QList<int>{7, 300, -1}));
    EXPECT_TRUE(UnpackCodewords(QByteArray("\x01", 1)).isEmpty());
}

TEST(MemoFormat, HeaderNamesOwnerAuthorDateAndCodes)
{
    MemoHeaderFields f;
    f.title = QStringLiteral("T");
    f.author = QStringLiteral("Ann");
    f.date = QStringLiteral("1/2/07");
    // The project's memo: no owner line, no codes line.
    QString text = BuildHeaderText(f);
    // Two breaks follow the title and two close the header, which leaves one for the lines
    // between.
    EXPECT_EQ(text.count(QLatin1Char('\n')), 5);
    EXPECT_TRUE(text.startsWith(QStringLiteral("T\n\n")));
    EXPECT_TRUE(text.endsWith(QStringLiteral("\n\n")));
    // A text's memo with two codes.
    f.hasTextOwner = true;
    f.ownerName = QStringLiteral("Interview");
    f.codes = {QStringLiteral("A"), QStringLiteral("B")};
    text = BuildHeaderText(f);
    EXPECT_TRUE(text.contains(QStringLiteral("\t\tInterview\n")));
    // The first code follows one tab, and each further code gets a line of its own with two.
    EXPECT_TRUE(text.contains(QStringLiteral("\tA\n\t\tB\n")));
    // A code's memo names its code with one tab.
    f.hasTextOwner = false;
    f.hasCodeOwner = true;
    text = BuildHeaderText(f);
    EXPECT_TRUE(text.contains(QStringLiteral("\tInterview\n")));
    // Needed beside the check above, because a name after two tabs also contains the one-tab form.
    EXPECT_FALSE(text.contains(QStringLiteral("\t\tInterview")));
}

TEST(MemoFormat, LogbookEntriesStackNewestFirst)
{
    QTextDocument qdoc;
    CRichTextDocument log(&qdoc);
    for (const char *when : {"d1", "d2", "d3"})
        InsertLogbookEntry(log, QString::fromLatin1(when), QStringLiteral("ann"));
    // Line breaks are brought to one form first, so the comparison does not depend on which one
    // GetText gives.
    EXPECT_EQ(log.GetText().replace(QLatin1Char('\r'), QLatin1Char('\n')),
              QStringLiteral("d3 ann\n\n\nd2 ann\n\n\nd1 ann\n\n\n"));
    log.SetSel(0, 1);
    EXPECT_EQ(log.GetSelCharFormat().textColor, 0x0000FFu); // red
    EXPECT_TRUE(log.GetSelCharFormat().effects & CFE_BOLD);
    // In "d3 ann" the date takes positions 0 and 1 and the blank 2, so 3 is the first letter of
    // the user.
    log.SetSel(3, 4);
    EXPECT_EQ(log.GetSelCharFormat().textColor, 0xFF0000u); // blue
    log.SetSel(8, 8);
    // The empty user gives the date, a blank, and no blue.
    QTextDocument qdoc2;
    CRichTextDocument log2(&qdoc2);
    const int caret = InsertLogbookEntry(log2, QStringLiteral("d"), QString());
    EXPECT_EQ(log2.GetText().replace(QLatin1Char('\r'), QLatin1Char('\n')), QStringLiteral("d \n\n\n"));
    // "d", the blank and the first break take 0 to 2, so 3 is the start of the empty line under
    // the heading.
    EXPECT_EQ(caret, 3);
    log2.SetSel(3, 4);
    // The heading's bold must not reach the place where the entry's text begins.
    EXPECT_FALSE(log2.GetSelCharFormat().effects & CFE_BOLD);
    // An entry is one edit: one undo takes the whole entry back.
    qdoc.undo();
    EXPECT_EQ(log.GetText().replace(QLatin1Char('\r'), QLatin1Char('\n')),
              QStringLiteral("d2 ann\n\n\nd1 ann\n\n\n"));
}

TEST(MemoFormat, BackupFolderAndWebLinks)
{
    EXPECT_EQ(NormalizeBackupFolder(QStringLiteral("  /data/backup// ")), QStringLiteral("/data/backup"));
    // Blanks and slashes have to be stripped in turn until neither is left: "/ /", "/ ", "/", then
    // nothing. One pass of each would leave a slash.
    EXPECT_EQ(NormalizeBackupFolder(QStringLiteral("/ / ")), QString());
    EXPECT_EQ(NormalizeBackupFolder(QStringLiteral("rel")), QStringLiteral("rel"));
    EXPECT_EQ(WebAddressOfLink(QStringLiteral("www.example.org")), QStringLiteral("http://www.example.org"));
    EXPECT_EQ(WebAddressOfLink(QStringLiteral("https://a.b/c")), QStringLiteral("https://a.b/c"));
    // An empty result means the link is no web address, so callers have to test for it before
    // opening anything.
    EXPECT_TRUE(WebAddressOfLink(QStringLiteral("file:///etc/passwd")).isEmpty());
    EXPECT_TRUE(WebAddressOfLink(QStringLiteral("/usr/bin/xterm")).isEmpty());
    EXPECT_TRUE(WebAddressOfLink(QStringLiteral("mailto:a@b.c")).isEmpty());
    EXPECT_TRUE(IsDamagedRtf(QByteArray("\x78\x9c garbage")));
    EXPECT_FALSE(IsDamagedRtf(QByteArray("{\\rtf1 x}")));
    // Empty data is not damage; only bytes that are present can fail the check.
    EXPECT_FALSE(IsDamagedRtf(QByteArray()));
}

namespace
{
struct FakeSource : CCharFormatSource {
    RichCharFormat format;
    bool GetSelectionCharFormat(RichCharFormat &out) override
    {
        // Copied on each call, so a test can change `format` between two syncs.
        out = format;
        return true;
    }
};
} // namespace

TEST(TextFormatBar, FollowsTheSelectionFormat)
{
    FakeSource source;
    CTextFormatBar bar(&source);
    bar.show();
    // Mixed bold (mask without bold) shows unchecked; a link is no underline.
    source.format.mask = CFM_ITALIC | CFM_UNDERLINE | CFM_SIZE | CFM_COLOR;
    // Bold is set here but missing from the mask, so its value must not be believed.
    source.format.effects = CFE_BOLD | CFE_ITALIC | CFE_UNDERLINE | CFE_LINK;
    source.format.height = 240;
    source.format.textColor = 0x0000FF;
    bar.SyncWithSelection();
    EXPECT_FALSE(bar.IsButtonChecked(ID_FORMAT_BOLD));
    EXPECT_TRUE(bar.IsButtonChecked(ID_FORMAT_ITALIC));
    EXPECT_FALSE(bar.IsButtonChecked(ID_FORMAT_UNDERLINE));
    // 240 / 20 = 12 points.
    EXPECT_EQ(bar.SizeBox()->currentText(), QStringLiteral("12"));
    EXPECT_EQ(GetColorIndexColor(bar.ColorImage()), 0x0000FFu);
    // Mixed fonts (no face bit) show no name: the selection has no one
    // font, and the one shown before is not the selection's.
    bar.NameBox()->setEditText(QStringLiteral("Courier"));
    // A known character set without a face must still clear the name typed above.
    source.format.mask |= CFM_CHARSET;
    bar.SyncWithSelection();
    EXPECT_EQ(bar.NameBox()->currentText(), QString());
    source.format.mask |= CFM_FACE;
    source.format.faceName = QStringLiteral("Verdana");
    bar.SyncWithSelection();
    EXPECT_EQ(bar.NameBox()->currentText(), QStringLiteral("Verdana"));
    // This time the name to be cleared is one the bar filled in itself.
    source.format.mask &= ~CFM_FACE;
    bar.SyncWithSelection();
    EXPECT_EQ(bar.NameBox()->currentText(), QString());
    // Typing a size is not overwritten by selection changes.
    bar.SizeBox()->setFocus();
    bar.activateWindow();
    bar.SizeBox()->setEditText(QStringLiteral("3"));
    // Some platforms give a test window no focus; the check is skipped there. With focus, a sync
    // that ignored it would replace "3" with "12".
    if (bar.SizeBox()->hasFocus()) {
        bar.SyncWithSelection();
        EXPECT_EQ(bar.SizeBox()->currentText(), QStringLiteral("3"));
    }
    // A face of more than 31 characters is taken cut.
    bar.NameBox()->setEditText(QString(40, QLatin1Char('f')));
    EXPECT_EQ(bar.GetFontName().size(), 31);
    bar.SizeBox()->setEditText(QStringLiteral("abc"));
    // A size that is no number reads as 0, which callers must not apply as a height.
    EXPECT_EQ(bar.GetFontSize(), 0);
}

TEST(TextFormatBar, LogbookBarOffsetsItsColourImage)
{
    FakeSource source;
    source.format.mask = CFM_COLOR;
    source.format.textColor = 0xFF0000;
    CLogbookToolBar bar(&source);
    bar.SyncWithSelection();
    // This bar's colour images start three places later, so its image number is not a bare colour
    // index as in the text bar.
    EXPECT_EQ(bar.ColorImage(), GetColorIndex(0, 0xFF0000) + 3);
    EXPECT_NE(bar.ButtonAction(ID_LOG_NEW_ENTRY), nullptr);
    EXPECT_NE(bar.ButtonAction(ID_TOOL_CLOSE), nullptr);
}

TEST(TextFormatBar, BarsTakeTheirImagesFromTheirStrips)
{
    const QString bundle = QStringLiteral(TALVER_BIN_DIR "/tl2007eng.rcc");
    ASSERT_TRUE(QResource::registerResource(bundle, QStringLiteral("/lang")));
    // Memo tool bar: six images; text bar: the date stamp is image 20;
    // logbook bar: close is image 23, the last.
    EXPECT_FALSE(BarStripIcon(235, 5).isNull());
    // One past the last image gives a null icon, which fixes the strip's length from both sides.
    EXPECT_TRUE(BarStripIcon(235, 6).isNull());
    EXPECT_FALSE(BarStripIcon(3017, 20).isNull());
    EXPECT_FALSE(BarStripIcon(246, 23).isNull());
    EXPECT_TRUE(BarStripIcon(246, 24).isNull());
    // Each memo type has normal, hot, pushed and disabled images.
    for (int type = 0; type < 11; ++type)
        EXPECT_EQ(LoadBundleBitmap(3020 + type).width(), 60) << type;
    // Registration holds for the whole process, so it is undone to keep later tests from finding
    // the bundle.
    QResource::unregisterResource(bundle, QStringLiteral("/lang"));
}
