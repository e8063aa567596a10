/*
 * Checks two reports that a document writes into a rich text: the project's counts and the memos
 * of a stretch of one text. Rows are created through the fixture's helpers or directly with a
 * RowCursor, the report goes into a CRichTextDocument laid over a QTextDocument, and the result is
 * read back as plain text with carriage returns between paragraphs. Both report methods return
 * false when they have nothing to work with, be it a project or a target.
 */
#include "coding_fixture.h"

#include "data/coding_fields.h"
#include "data/row_cursor.h"
#include "platform/rich_text_document.h"
#include "platform/ui_strings.h"

#include <gtest/gtest.h>

#include <QTextBlock>
#include <QTextDocument>

namespace
{

class ProjectReportTest : public CodingDocTest
{
protected:
    // The title is the third paragraph, with two empty ones before and two after it. Eight lines
    // follow, each a string from 57820 up with its count directly behind.
    QString Expected(const int counts[8]) const
    {
        QString text = QStringLiteral("\r\r%1\r\r\r").arg(UiString(57819));
        for (int i = 0; i < 8; ++i)
            text += UiString(57820 + i) + QString::number(counts[i]) + u'\r';
        return text;
    }
};

TEST_F(ProjectReportTest, CountsUnderACentredBoldTitle)
{
    QTextDocument d;
    CRichTextDocument core(&d);
    ASSERT_TRUE(doc->WriteProjectInfo(&core));
    const int empty[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(core.GetText(), Expected(empty));

    const int g = Group(), t = Text(g), c = Code();
    Text(g);
    InSet(Set(), t);
    Mark(t, c, 0, 5);
    // A row of the last query's result (code 0) is no coded segment.
    Mark(t, c, 6, 9);
    {
        CIdArray ids;
        doc->m_store.ListKeys(TOPIC_CODINGS, ids);
        RowCursor row;
        ASSERT_TRUE(doc->m_store.ReadRow(TOPIC_CODINGS, ids.last(), row, false));
        row.SetInt(CodingField::CODE, 0);
        ASSERT_TRUE(row.WriteRow(false, false));
    }
    QTextDocument d2;
    CRichTextDocument filled(&d2);
    ASSERT_TRUE(doc->WriteProjectInfo(&filled));
    // Two codings exist, but the one whose code was set to 0 is left out, so their count stays at
    // 1. The number of user fields is asked of the store because it depends on the fixture's
    // setup.
    const int counts[8] = {1, 2, doc->m_store.CountUserFields(TOPIC_TEXTS), 1, 1, 1, 1, 0};
    EXPECT_EQ(filled.GetText(), Expected(counts));

    // Only the title paragraphs are centred and bold; the counts stay plain.
    for (QTextBlock b = d2.begin(); b.isValid(); b = b.next()) {
        // Blocks 0 and 1 are the empty lines above the title, which is block 2.
        const bool title = b.blockNumber() <= 2;
        SCOPED_TRACE(b.blockNumber());
        EXPECT_EQ(b.blockFormat().alignment() == Qt::AlignHCenter, title);
        // An empty block has length 1, its separator alone, and offers no character to select.
        if (b.length() > 1) {
            filled.SetSel(b.position(), b.position() + 1);
            const RichCharFormat f = filled.GetSelCharFormat();
            EXPECT_EQ(bool(f.effects & CFE_BOLD), title);
            EXPECT_EQ(f.height, 300);
            EXPECT_EQ(f.faceName, QStringLiteral("Arial"));
        }
    }
}

// This needs a bare CTalDoc, since the fixture's document already has a project.
TEST(ProjectReport, NoProjectLeavesTheTextAlone)
{
    CTalDoc empty;
    QTextDocument d;
    d.setPlainText(QStringLiteral("keep"));
    CRichTextDocument core(&d);
    EXPECT_FALSE(empty.WriteProjectInfo(&core));
    EXPECT_EQ(d.toPlainText(), QStringLiteral("keep"));
}

TEST_F(ProjectReportTest, TextMemosInTheRangeWithTheirHeaders)
{
    const int t = Text(), c = Code(), c2 = Code();
    auto memo = [&](int pos, int paragraph, QList<qint32> codes) {
        RowCursor row;
        EXPECT_TRUE(doc->m_store.NewRow(TOPIC_MEMOS, row, 0));
        MemoRow m;
        m.id = row.GetKey();
        m.textId = t;
        m.pos = pos;
        m.paragraph = paragraph;
        m.title = QStringLiteral("at %1").arg(pos);
        m.author = QStringLiteral("ann");
        // Code ids are packed as 4 bytes each in native byte order, so two codes make 8 bytes.
        for (qint32 id : codes)
            m.codewords.append(reinterpret_cast<const char *>(&id), 4);
        if (pos == 100)
            m.text = Rtf({QStringLiteral("memo text")});
        EXPECT_TRUE(m.WriteTo(row));
        EXPECT_TRUE(row.WriteRow(true, false));
    };
    // Both ends of the range 100 to 250 belong to it: 99 and 251 lie just outside, 100 and 250 on
    // its borders.
    memo(99, 0, {});
    memo(100, 3, {c, c2});
    memo(250, 0, {});
    memo(251, 0, {});
    QTextDocument d;
    CRichTextDocument core(&d);
    EXPECT_FALSE(doc->WriteTextMemos(nullptr, t, 100, 250));
    ASSERT_TRUE(doc->WriteTextMemos(&core, t, 100, 250));
    const QString text = core.GetText();
    EXPECT_FALSE(text.contains(QStringLiteral("at 99")));
    EXPECT_FALSE(text.contains(QStringLiteral("at 251")));
    EXPECT_LT(text.indexOf(QStringLiteral("at 100")), text.indexOf(QStringLiteral("at 250")));
    // Title, text, paragraph, author, date, two code lines, two breaks, the
    // memo's own text and three breaks.
    const QStringList first =
        text.left(text.indexOf(QStringLiteral("at 250"))).split(u'\r');
    ASSERT_GE(first.size(), 12);
    EXPECT_EQ(first[2], UiString(57834) + QStringLiteral("\t\t3"));
    EXPECT_EQ(first[3], UiString(1041) + QStringLiteral("\t\tann"));
    EXPECT_TRUE(first[5].startsWith(UiString(1043) + u'\t'));
    // The second code has tabs where the first has the label.
    EXPECT_TRUE(first[6].startsWith(QStringLiteral("\t\t")));
    // The two breaks leave indexes 7 and 8 empty, which puts the memo's own text at 9.
    EXPECT_EQ(first[9], QStringLiteral("memo text"));
    // The memo without a paragraph has the text line only.
    const QStringList second = text.mid(text.indexOf(QStringLiteral("at 250"))).split(u'\r');
    // Paragraph 0 writes no paragraph line, so the author moves up from index 3 to 2.
    EXPECT_EQ(second[2], UiString(1041) + QStringLiteral("\t\tann"));
}

} // namespace
