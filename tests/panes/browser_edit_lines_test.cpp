#include "panes/browser_edit_ctrl.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QTextBlock>
#include <QTextDocument>

#include <gtest/gtest.h>

// While a long text is still being laid out, the browser's editor answers for
// lines and places from what is laid out: the first visible line is the first
// line, the client area ends where it does, and a line counted after the
// layout got further is counted exactly. Asking about the client area lays out
// no more than it.
TEST(BrowserEditCtrl, LinesOfATextLaidOutInPart)
{
    QByteArray rtf = "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 ";
    for (int i = 0; i < 3000; ++i)
        rtf += "Paragraph " + QByteArray::number(i) +
               " says a few words, and then some more words, so that it wraps.\\par ";
    rtf += "}";
    CBrowserEditCtrl edit;
    edit.resize(300, 200);
    edit.show();
    QApplication::processEvents();
    edit.StreamInRtf(&rtf, false);
    QTextDocument *doc = edit.document();
    const int blocks = doc->blockCount();

    EXPECT_EQ(edit.FirstVisibleLine(), 0);
    const int end = edit.VisibleEnd();
    EXPECT_GT(edit.PositionY(end), edit.ClientHeight());
    EXPECT_LE(edit.PositionY(edit.LineIndex(edit.LineFromChar(end) - 1)), edit.ClientHeight());
    EXPECT_LT(edit.LaidOutBlocks(), blocks / 10);

    // A paragraph far down, laid out and scrolled to the top.
    const int far = doc->findBlockByNumber(2000).position() + 30;
    edit.LayOutThrough(far);
    const int line = edit.LineFromChar(far);
    edit.ScrollToLine(line);
    EXPECT_EQ(edit.FirstVisibleLine(), line);
    EXPECT_EQ(edit.PositionY(far), 0);
    EXPECT_LT(edit.LaidOutBlocks(), blocks);

    // The line counted then is the line it is: the lines of every paragraph
    // before it and its own line in its paragraph.
    doc->documentLayout()->documentSize();
    ASSERT_TRUE(edit.IsLaidOut());
    const QTextBlock block = doc->findBlock(far);
    int counted = block.layout()->lineForTextPosition(far - block.position()).lineNumber();
    for (QTextBlock b = doc->begin(); b != block; b = b.next())
        counted += b.layout()->lineCount();
    EXPECT_EQ(line, counted);
    EXPECT_EQ(edit.LineFromChar(far), counted);
}
