#include "data/coding_fixture.h"

#include "data/coding_fields.h"
#include "data/segment_ref.h"
#include "panes/browser_columns.h"
#include "panes/retrieved_segments_wnd.h"
#include "platform/rich_text_document.h"
#include "platform/ui_strings.h"
#include "shell/profile.h"
#include "support/file_size_limit.h"
#include "support/test_files.h"
#include "support/tip_lines.h"
#include "ui/rich_edit50_ctrl.h"

#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <tuple>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QHeaderView>
#include <QMap>
#include <QMenu>
#include <QScrollBar>
#include <QSet>
#include <QTimer>
#include <QWheelEvent>

namespace
{

// The frame's part: answers the pane's requests from the document and keeps
// the clicks.
class DocOwner : public QWidget, public CPaneRequestReceiver
{
public:
    CTalDoc *doc = nullptr;
    QList<int> unanswered;
    QList<ObjectNotify> clicks;
    bool OnPaneRequest(PaneRequest &request) override
    {
        if (auto *click = dynamic_cast<ObjectNotify *>(&request)) {
            clicks << *click;
            return true;
        }
        if (auto *row = dynamic_cast<RowRequest *>(&request); row && unanswered.contains(row->key))
            return true;
        return doc->AnswerRequest(request);
    }
};

QString PlainOf(const QByteArray &rtf)
{
    QTextDocument d;
    CRichTextDocument core(&d);
    core.StreamIn(&rtf, false);
    return core.GetText();
}

class SegmentsPaneTest : public CodingDocTest
{
protected:
    void SetUp() override
    {
        CodingDocTest::SetUp();
        owner.doc = doc.get();
        owner.resize(600, 500);
        MakePane();
        owner.show();
    }
    // A new pane over the document, in place of the one there was.
    void MakePane()
    {
        delete segments;
        segments = new CRetrievedSegmentsWnd(&owner);
        segments->SetNotifyOwner(&owner);
        segments->SetTopicStore(&doc->m_store);
        segments->setGeometry(0, 0, 600, 500);
    }
    void TearDown() override
    {
        delete segments;
        CodingDocTest::TearDown();
    }

    // A coding with its own rich text; returns its id.
    int Seg(int text, int code, int start, int finish, const QString &body, int weight = 0)
    {
        const QByteArray rtf = Rtf(body.split(u'\n'));
        return NewRow(TOPIC_CODINGS,
                      {{CodingField::TEXT_ID, text},
                       {CodingField::CODE, code},
                       {CodingField::START_CHAR, start},
                       {CodingField::FINISH_CHAR, finish},
                       {CodingField::START_PARA, 1},
                       {CodingField::FINISH_PARA, 2},
                       {CodingField::WEIGHT, weight}},
                      &rtf, CodingField::RTF);
    }
    int Named(int code, const char *name)
    {
        RowCursor row;
        EXPECT_TRUE(doc->m_store.ReadRow(TOPIC_CODEWORDS, code, row, false));
        row.SetText(CodeField::NAME, QString::fromLatin1(name));
        EXPECT_TRUE(row.WriteRow(false, false));
        return code;
    }
    int Memo(int text, int pos)
    {
        RowCursor row;
        EXPECT_TRUE(doc->m_store.NewRow(TOPIC_MEMOS, row, 0));
        MemoRow memo;
        memo.id = row.GetKey();
        memo.textId = text;
        memo.pos = pos;
        memo.title = QStringLiteral("memo at %1").arg(pos);
        memo.author = QStringLiteral("tester");
        memo.text = Rtf({QStringLiteral("memo body %1").arg(pos)});
        EXPECT_TRUE(memo.WriteTo(row));
        EXPECT_TRUE(row.WriteRow(true, false));
        return memo.id;
    }
    void Fill(const QList<int> &ids)
    {
        segments->OnObjectsAdded(TOPIC_CODINGS, ids, TOPIC_CODINGS, -1);
    }
    QString Range(int start, int end)
    {
        return segments->Editor()->GetTextRange(start, end);
    }

    DocOwner owner;
    CRetrievedSegmentsWnd *segments = nullptr;
};

TEST_F(SegmentsPaneTest, FillListsBlocksWithLevelBoxesInOrder)
{
    const int t = Text(), c = Named(Code(), "top"), deep = Named(Code(Named(Code(c), "mid")), "low");
    const QList<int> ids = {Seg(t, c, 0, 4, QStringLiteral("short")),
                            Seg(t, deep, 10, 40, QString(600, u'y') + QStringLiteral("\nsecond")),
                            Seg(t, c, 50, 60, QStringLiteral("third"), 3)};
    Fill(ids);

    const auto &boxes = segments->Column()->Boxes();
    ASSERT_EQ(boxes.size(), 3);
    QList<std::uint32_t> listed;
    segments->GetSegmentIds(listed);
    EXPECT_EQ(listed, (QList<std::uint32_t>{std::uint32_t(ids[0]), std::uint32_t(ids[1]),
                                            std::uint32_t(ids[2])}));
    int expectedStart = 0;
    for (int i = 0; i < boxes.size(); ++i) {
        SCOPED_TRACE(i);
        const CSegmentBox *b = boxes[i];
        EXPECT_EQ(b->m_start, expectedStart);
        EXPECT_EQ(Range(b->m_end - 5, b->m_end), QString(5, u'\r'));
        EXPECT_NE(Range(b->m_end - 6, b->m_end - 5), QStringLiteral("\r"));
        expectedStart = b->m_end;
        // Level with the first line of its block; the next block starts below it.
        EXPECT_EQ(b->m_rect.top(), segments->DocY(b->m_start) + (i > 0 ? 2 : 0));
        if (i + 1 < boxes.size())
            EXPECT_GT(segments->DocY(boxes[i + 1]->m_start), b->m_rect.bottom());
    }
    EXPECT_EQ(expectedStart, segments->Editor()->GetTextLengthUnicode());
    const SegmentRowMetrics &m = segments->Column()->Metrics();
    EXPECT_EQ(boxes[0]->m_rect.height(), 4 * m.RowPitch() + 16);
    EXPECT_EQ(boxes[1]->m_rect.height(), 6 * m.RowPitch() + 16);
    // A long segment needs no more than the least gap.
    // A long segment needs no more than the least gap (8 pixels over its
    // four empty paragraphs); a short one gets what reaches below its box.
    auto gapOf = [&](const CSegmentBox *b) {
        int sum = 0;
        for (int pos = b->m_end - 4; pos < b->m_end; ++pos)
            sum += int(segments->Editor()->document()->findBlock(pos).blockFormat().lineHeight());
        return sum;
    };
    EXPECT_EQ(gapOf(boxes[1]), 8);
    EXPECT_GE(gapOf(boxes[0]), boxes[0]->m_rect.bottom() - boxes[0]->m_textEnd + 8);
    QVector<SegmentRef> refs;
    segments->GetSegmentRefs(refs);
    ASSERT_EQ(refs.size(), 3);
    EXPECT_EQ(refs[2].ID, ids[2]);
    EXPECT_EQ(refs[2].Weight, 3);
    EXPECT_EQ(refs[1].WordID, deep);
}

// What a fill leaves in the pane: block ranges, box rectangles, gap heights
// and memo places.
struct PanePlaces
{
    QList<std::array<int, 7>> boxes; // start, end, top, height, text end, gap, first-line y
    QList<std::array<int, 4>> memos; // id, position, y, level
    bool operator==(const PanePlaces &) const = default;
};

PanePlaces PlacesOf(CRetrievedSegmentsWnd *pane)
{
    PanePlaces places;
    const QTextDocument *doc = pane->Editor()->document();
    for (const CSegmentBox *b : pane->Column()->Boxes()) {
        int gap = 0;
        for (int pos = b->m_end - 4; pos < b->m_end; ++pos)
            gap += int(doc->findBlock(pos).blockFormat().lineHeight());
        places.boxes.append({b->m_start, b->m_end, b->m_rect.top(), b->m_rect.height(),
                             b->m_textEnd, gap, pane->DocY(b->m_start)});
    }
    for (const MemoMark &m : pane->Memos())
        places.memos.append({m.memo.id, m.memo.pos, m.y, int(m.level)});
    return places;
}

TEST_F(SegmentsPaneTest, FreshLayoutPlacesLikeRangeLayout)
{
    const int t = Text(), top = Named(Code(), "top");
    const int deep = Named(Code(Named(Code(top), "mid")), "low");
    for (int pos : {3, 40, 41, 900})
        Memo(t, pos);
    // Short, wrapping and several-paragraph segments under codes of one and
    // three levels: gaps of every kind, enough that a fill changes many.
    QList<int> ids;
    for (int i = 0; i < 48; ++i) {
        QString body;
        switch (i % 4) {
        case 0: body = QStringLiteral("short %1").arg(i); break;
        case 1: body = QString(500 + 10 * i, u'w'); break;
        case 2: body = QStringLiteral("one\ntwo\nthree\nfour\nfive\nsix\nseven"); break;
        default: body = QStringLiteral("word ").repeated(40); break;
        }
        ids << Seg(t, i % 3 ? top : deep, 20 * i, 20 * i + 30, body);
    }

    Fill(ids);
    const PanePlaces filled = PlacesOf(segments);
    ASSERT_EQ(filled.boxes.size(), ids.size());
    EXPECT_FALSE(filled.memos.isEmpty());
    // Every box level with its block's first line, below the one before.
    for (int i = 0; i < filled.boxes.size(); ++i) {
        SCOPED_TRACE(i);
        const auto &b = filled.boxes[i];
        EXPECT_EQ(b[2], b[6] + (i > 0 ? 2 : 0));
        if (i > 0)
            EXPECT_GT(b[2], filled.boxes[i - 1][2] + filled.boxes[i - 1][3]);
    }

    // The same fill with every gap change laid out as a changed range.
    segments->Reload();
    segments->SetFreshLayoutLimit(INT_MAX);
    Fill(ids);
    const PanePlaces ranged = PlacesOf(segments);
    EXPECT_EQ(filled.boxes, ranged.boxes);
    EXPECT_EQ(filled.memos, ranged.memos);
}

TEST_F(SegmentsPaneTest, UnansweredRowsAndDamagedTextsAreHandled)
{
    const int t = Text(), c = Code();
    const int a = Seg(t, c, 0, 4, QStringLiteral("first"));
    const int skipped = Seg(t, c, 5, 8, QStringLiteral("never"));
    // Rich text cut off in the middle of a group: what could be read is listed.
    const QByteArray damaged = "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 readable part {\\b bol";
    const int broken = NewRow(TOPIC_CODINGS,
                              {{CodingField::TEXT_ID, t}, {CodingField::CODE, c},
                               {CodingField::START_CHAR, 9}, {CodingField::FINISH_CHAR, 12}},
                              &damaged, CodingField::RTF);
    owner.unanswered = {skipped};
    Fill({a, skipped, broken});
    ASSERT_EQ(segments->GetSegmentCount(), 2);
    const CSegmentBox *b = segments->Column()->Boxes()[1];
    EXPECT_EQ(b->m_coding.id, broken);
    EXPECT_TRUE(Range(b->m_start, b->m_end).startsWith(QStringLiteral("readable part")));
}

TEST_F(SegmentsPaneTest, NextSegmentIteratesWithoutBreaks)
{
    CodingRow row;
    EXPECT_FALSE(segments->GetNextSegment(row, true));

    const int t = Text(), c = Code();
    const QString longText(100, u'z');
    const QByteArray rtf = Rtf({longText});
    const int second = NewRow(TOPIC_CODINGS,
                              {{CodingField::TEXT_ID, t}, {CodingField::CODE, c},
                               {CodingField::START_CHAR, 7}, {CodingField::FINISH_CHAR, 107},
                               {CodingField::WEIGHT, 40}, {CodingField::ACTION, 6},
                               {CodingField::TYPE, 3}, {CodingField::GROUP, 9}},
                              &rtf, CodingField::RTF);
    Fill({Seg(t, c, 0, 4, QStringLiteral("alpha")), second});
    segments->Editor()->SetSel(2, 3);
    ASSERT_TRUE(segments->GetNextSegment(row, true));
    EXPECT_EQ(PlainOf(row.text), QStringLiteral("alpha"));
    EXPECT_EQ(row.preview, QStringLiteral("alpha"));
    ASSERT_TRUE(segments->GetNextSegment(row, false));
    EXPECT_EQ(PlainOf(row.text), longText);
    EXPECT_EQ(row.preview.size(), 63);
    // The whole coding: its place, weight, action, colour and group.
    EXPECT_EQ(row.id, second);
    EXPECT_EQ(row.startChar, 7);
    EXPECT_EQ(row.finishChar, 107);
    EXPECT_EQ(row.weight, 40);
    EXPECT_EQ(std::make_tuple(row.actionId, row.type, row.groupId), std::make_tuple(6, 3, 9));
    EXPECT_FALSE(segments->GetNextSegment(row, false));
    int s = 0, e = 0;
    segments->Editor()->GetSel(s, e);
    EXPECT_EQ(std::make_pair(s, e), std::make_pair(2, 3));
    EXPECT_TRUE(segments->GetNextSegment(row, true));
}

TEST_F(SegmentsPaneTest, RemovalShiftsLaterBoxesAndClearEmpties)
{
    const int t = Text(), c = Code();
    const int a = Seg(t, c, 0, 4, QStringLiteral("one")), b = Seg(t, c, 5, 9, QStringLiteral("two")),
              d = Seg(t, c, 10, 14, QStringLiteral("three"));
    Fill({a, b, d});
    const int length = segments->Column()->Boxes()[1]->m_end - segments->Column()->Boxes()[1]->m_start;
    const int thirdStart = segments->Column()->Boxes()[2]->m_start;
    segments->OnObjectRemoved(TOPIC_CODINGS, b);
    ASSERT_EQ(segments->GetSegmentCount(), 2);
    const CSegmentBox *last = segments->Column()->Boxes()[1];
    EXPECT_EQ(last->m_start, thirdStart - length);
    EXPECT_EQ(Range(last->m_start, last->m_start + 5), QStringLiteral("three"));
    EXPECT_FALSE(segments->ShowsObject(TOPIC_CODINGS, b));
    EXPECT_TRUE(segments->ShowsObject(TOPIC_CODINGS, -1));

    Memo(t, 1);
    segments->OnObjectRemoved(TOPIC_CODINGS, 0);
    EXPECT_EQ(segments->GetSegmentCount(), 0);
    EXPECT_EQ(segments->Editor()->GetTextLengthUnicode(), 0);
    EXPECT_TRUE(segments->Memos().isEmpty());
    EXPECT_EQ(segments->MemoColumnWidth(), 23);
}

TEST_F(SegmentsPaneTest, MemosInsideSegmentsAreListedAtTheirPlace)
{
    const int t = Text(), other = Text(), c = Code();
    const int before = Memo(t, 99), atStart = Memo(t, 100), atFinish = Memo(t, 250);
    Memo(t, 251);
    Memo(other, 120);
    Fill({Seg(t, c, 0, 5, QStringLiteral("first")), Seg(t, c, 100, 250, QStringLiteral("second"))});
    const int blockStart = segments->Column()->Boxes()[1]->m_start;
    const auto &memos = segments->Memos();
    ASSERT_EQ(memos.size(), 2);
    EXPECT_EQ(memos[0].memo.id, atStart);
    EXPECT_EQ(memos[0].memo.pos, blockStart);
    EXPECT_EQ(memos[1].memo.id, atFinish);
    EXPECT_EQ(memos[1].memo.pos, blockStart + 150);
    for (const MemoMark &m : memos)
        EXPECT_NE(m.memo.id, before);

    // With memos hidden the next fill lists none.
    segments->Reload();
    segments->HideMemos();
    Fill({Seg(t, c, 100, 250, QStringLiteral("again"))});
    EXPECT_TRUE(segments->Memos().isEmpty());
}

// The memo tip of the list puts the memo's title, author and date on a line
// of their own and the memo's words below it, with a title or without.
TEST_F(SegmentsPaneTest, MemoTipPutsTheTitleLineAboveTheWords)
{
    const int t = Text(), c = Code();
    const int titled = Memo(t, 2), untitled = Memo(t, 6);
    RowCursor row;
    ASSERT_TRUE(doc->m_store.ReadRow(TOPIC_MEMOS, untitled, row, false));
    row.SetText(MEMO_FIELD_TITLE, QString());
    ASSERT_TRUE(row.WriteRow(false, false));
    QList<QPixmap> icons(11, QPixmap(16, 16));
    segments->SetMemoIcons(&icons);
    Fill({Seg(t, c, 0, 10, QStringLiteral("body text"))});
    QApplication::processEvents();
    CMemoColumnWnd *column = segments->MemoColumn();
    const struct {
        int id;
        QString opening, words;
    } cases[] = {{titled, QStringLiteral("memo at 2 (tester, "), QStringLiteral("memo body 2")},
                 {untitled, QStringLiteral("(tester, "), QStringLiteral("memo body 6")}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.words.toStdString());
        const auto &memos = segments->Memos();
        const auto at = std::find_if(memos.begin(), memos.end(),
                                     [&](const MemoMark &m) { return m.memo.id == c.id; });
        ASSERT_NE(at, memos.end());
        QTest::mouseMove(column, QPoint(5 + 21 * at->level + 2, at->y + 2));
        ASSERT_TRUE(column->Tip()->IsArmed());
        const QStringList painted = PaintedTipParagraphs(*column->Tip());
        ASSERT_GE(painted.size(), 2) << painted.join(u'|').toStdString();
        EXPECT_TRUE(painted[0].startsWith(c.opening)) << painted[0].toStdString();
        EXPECT_TRUE(painted[0].endsWith(u')')) << painted[0].toStdString();
        EXPECT_EQ(painted[1], c.words);
        QTest::mouseMove(column, QPoint(2, column->height() - 2));
    }
}

TEST(SegmentsSettings, StoredValuesAndDividerLimits)
{
    struct Case {
        const char *stored;
        bool left;
        int width;
    } cases[] = {{"0, 120", false, 120}, {"", true, 50}, {"1, 80", true, 80}, {"junk", true, 50}};
    for (const Case &c : cases) {
        bool left = false;
        int width = 0;
        CRetrievedSegmentsWnd::ParseSettings(QString::fromLatin1(c.stored), left, width);
        EXPECT_EQ(left, c.left) << c.stored;
        EXPECT_EQ(width, c.width) << c.stored;
    }
    QWidget host;
    CRetrievedSegmentsWnd pane(&host);
    pane.resize(500, 300);
    EXPECT_EQ(pane.TrackDivider(30), 50);
    EXPECT_EQ(pane.TrackDivider(300), 200);
    EXPECT_EQ(pane.TrackDivider(120), 120);
    EXPECT_EQ(pane.BoxColumnWidth(), 120);
    pane.SetBoxColumn(false, 120);
    EXPECT_FALSE(pane.BoxColumnLeft());
    EXPECT_GT(pane.Column()->x(), pane.Editor()->x());

    // Kept from one run to the next through the profile.
    QTemporaryDir dir;
    CProfile profile;
    profile.SetPath(dir.filePath(QStringLiteral("p.ini")));
    {
        CRetrievedSegmentsWnd first(&host);
        first.SetProfile(&profile);
        EXPECT_TRUE(first.BoxColumnLeft());
        EXPECT_EQ(first.BoxColumnWidth(), 50);
        first.SetBoxColumn(false, 140);
    }
    CRetrievedSegmentsWnd second(&host);
    second.SetProfile(&profile);
    EXPECT_FALSE(second.BoxColumnLeft());
    EXPECT_EQ(second.BoxColumnWidth(), 140);
}

TEST_F(SegmentsPaneTest, ExportReadsBackAndRefusesUnwritablePaths)
{
    const int t = Text(), c = Code();
    NewRow(TOPIC_TEXTS, {}); // a second text, so that names are not trivial
    Fill({Seg(t, c, 0, 4, QStringLiteral("alpha text")), Seg(t, c, 5, 9, QStringLiteral("beta text"))});
    QTemporaryDir tmp;
    const QString file = tmp.filePath(QStringLiteral("out.rtf"));
    ASSERT_TRUE(segments->ExportToFile(file));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString plain = PlainOf(f.readAll());
    EXPECT_TRUE(plain.contains(QStringLiteral("alpha text")));
    EXPECT_TRUE(plain.contains(QStringLiteral("beta text")));
    EXPECT_EQ(plain.count(UiString(57697) + QStringLiteral(":\t0")), 2);
    EXPECT_LT(plain.indexOf(QStringLiteral("alpha")), plain.indexOf(QStringLiteral("beta")));

    // A folder that does not exist: a clear failure and no file.
    QString error;
    const QString bad = tmp.filePath(QStringLiteral("missing/out.rtf"));
    EXPECT_FALSE(segments->ExportToFile(bad, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(QFile::exists(bad));
}

// A segment of an overlap result has no code of its own: its print has the
// same four lines as a coding's, with the weight 0 and no code name.
TEST_F(SegmentsPaneTest, RenderOfAQueryResultHasItsWeightAndCodeLines)
{
    const int t = Text(), c = Named(Code(), "Work");
    Fill({Seg(t, 0, 0, 4, QStringLiteral("overlap")), Seg(t, c, 5, 9, QStringLiteral("coded"), 3)});
    CRichEdit50Ctrl target;
    segments->RenderTo(&target, false, nullptr);
    const QStringList lines = target.GetTextUnicode().split(u'\r');
    ASSERT_GE(lines.size(), 12);
    EXPECT_TRUE(lines[0].startsWith(UiString(1042) + QStringLiteral(":\t\t")));
    EXPECT_EQ(lines.mid(1, 4),
              (QStringList{UiString(57697) + QStringLiteral(":\t0"),
                           UiString(57698) + QStringLiteral(":\t1 - 2"),
                           UiString(1040) + QStringLiteral(":\t"), QStringLiteral("overlap")}));
    EXPECT_EQ(lines.count(UiString(57697) + QStringLiteral(":\t3")), 1);
    EXPECT_EQ(lines.count(UiString(1040) + QStringLiteral(":\tWork")), 1);
}

TEST_F(SegmentsPaneTest, RenderWritesHeadersAndMemos)
{
    const int t = Text(), c = Named(Code(Named(Code(), "Work")), "Stress");
    Memo(t, 2);
    Fill({Seg(t, c, 0, 4, QStringLiteral("body"), 7)});
    CRichEdit50Ctrl target;
    segments->RenderTo(&target, true, doc.get());
    const QString text = target.GetTextUnicode();
    const QStringList lines = text.split(u'\r');
    ASSERT_GE(lines.size(), 6);
    EXPECT_TRUE(lines[0].startsWith(UiString(1042) + QStringLiteral(":\t\t")));
    EXPECT_EQ(lines[1], UiString(57697) + QStringLiteral(":\t7"));
    EXPECT_EQ(lines[2], UiString(57698) + QStringLiteral(":\t1 - 2"));
    EXPECT_EQ(lines[3], UiString(1040) + QStringLiteral(":\tWork\\Stress"));
    EXPECT_EQ(lines[4], QStringLiteral("body"));
    EXPECT_TRUE(text.contains(QStringLiteral("memo body 2")));
    // The header lines are bold Arial 9 points, the segment keeps its own look.
    target.SetSel(0, 1);
    EXPECT_TRUE(target.GetSelCharFormat().effects & CFE_BOLD);
    EXPECT_EQ(target.GetSelCharFormat().height, 180);
    const int body = text.indexOf(QStringLiteral("body"));
    target.SetSel(body, body + 1);
    EXPECT_FALSE(target.GetSelCharFormat().effects & CFE_BOLD);
}

TEST_F(SegmentsPaneTest, ColumnRowsNamesAndClicks)
{
    QString group, name;
    CSegmentColumnWnd::SplitTextName(QStringLiteral("plain"), group, name);
    EXPECT_TRUE(group.isEmpty());
    EXPECT_EQ(name, QStringLiteral("plain"));
    CSegmentColumnWnd::SplitTextName(QStringLiteral("G\\T\\x"), group, name);
    EXPECT_EQ(group, QStringLiteral("G"));
    EXPECT_EQ(name, QStringLiteral("T\\x"));

    SegmentRowMetrics m;
    EXPECT_EQ(m.RowX(0, 3), 2);
    EXPECT_EQ(m.RowX(0, 5), 2 + 2 * (6 + 2));
    EXPECT_EQ(m.RowX(0, 2), 2 + 24);

    const int t = Text(), c = Code();
    const int id = Seg(t, c, 0, 4, QStringLiteral("x"));
    Fill({id});
    QApplication::processEvents();
    CSegmentColumnWnd *column = segments->Column();
    const CSegmentBox *box = column->Boxes()[0];
    const QPoint inside(5, box->m_rect.top() + 5 - column->Scroll());
    QTest::mouseClick(column, Qt::LeftButton, {}, inside);
    QTest::mouseClick(column, Qt::LeftButton, {}, QPoint(5, box->m_rect.bottom() + 20));
    ASSERT_EQ(owner.clicks.size(), 2);
    EXPECT_EQ(owner.clicks[0].topic, TOPIC_CODINGS);
    EXPECT_EQ(owner.clicks[0].id, id);
    EXPECT_EQ(owner.clicks[1].topic, 14);
    EXPECT_EQ(owner.clicks[1].id, 98);
}

// A coding stripe's label: a subcode shows ".." and its own name.
TEST(CodingStripeLabels, SubcodesShowTheirOwnNameAfterDots)
{
    struct Names : QWidget, CPaneRequestReceiver {
        QHash<int, QString> names;
        bool OnPaneRequest(PaneRequest &request) override
        {
            auto *info = dynamic_cast<ObjectInfoRequest *>(&request);
            if (!info)
                return false;
            info->name = names.value(info->id);
            info->answered = true;
            return true;
        }
    } owner;
    auto *stripes = new CCodingStripesWnd(&owner);
    const struct {
        const char *full, *label;
    } cases[] = {{"Work\\Stress", "..Stress"}, {"A\\B\\C", "..C"}, {"Top", "Top"},
                 {"and/or", "and/or"}, {"\\lead", "\\lead"}};
    int id = 1;
    for (const auto &c : cases) {
        owner.names.insert(id, QString::fromLatin1(c.full));
        EXPECT_EQ(stripes->GetCodingName(id, false), QString::fromLatin1(c.label)) << c.full;
        EXPECT_EQ(stripes->GetCodingName(id, true), QString::fromLatin1(c.full));
        ++id;
    }
}

// -- long lists: only a window around the view is laid out --

TEST(SegmentRowHeights, SumsAndRowsAfterChanges)
{
    CSegmentRowHeights h;
    h.Assign({10, 0, 30, 5, 20});
    EXPECT_EQ(h.Total(), 65);
    struct Case {
        qint64 y;
        int row;
    } cases[] = {{-5, 0}, {0, 0}, {9, 0}, {10, 2}, {39, 2}, {40, 3}, {45, 4}, {64, 4}, {500, 4}};
    for (const Case &c : cases)
        EXPECT_EQ(h.RowAt(c.y), c.row) << c.y;
    h.Set(1, 7); // a row that had no height gets one
    h.Set(4, 1);
    EXPECT_EQ(h.Before(2), 17);
    EXPECT_EQ(h.Before(5), 53);
    EXPECT_EQ(h.RowAt(12), 1);
    EXPECT_EQ(h.RowAt(52), 4);
    CSegmentRowHeights empty;
    empty.Assign({});
    EXPECT_EQ(empty.Total(), 0);
    EXPECT_EQ(empty.RowAt(3), 0);
    // Rows of one height, filled at once, sum as the same rows one by one,
    // also after one of them changes.
    for (int n : {0, 1, 5, 8, 13}) {
        SCOPED_TRACE(n);
        CSegmentRowHeights filled, assigned;
        filled.Assign({4, 4});
        filled.Fill(n, 7);
        assigned.Assign(QVector<int>(n, 7));
        for (int change = 0; change < 2; ++change) {
            ASSERT_EQ(filled.Count(), n);
            for (int r = 0; r <= n; ++r)
                EXPECT_EQ(filled.Before(r), assigned.Before(r)) << r;
            for (qint64 y = -1; y <= 7 * n + 1; ++y)
                EXPECT_EQ(filled.RowAt(y), assigned.RowAt(y)) << y;
            filled.Set(n / 2, 3);
            assigned.Set(n / 2, 3);
        }
    }
}

class LongListTest : public SegmentsPaneTest
{
protected:
    // `count` segments of mixed lengths under codes of one and three levels.
    QList<int> MakeList(int count)
    {
        const int t = Text(), top = Named(Code(), "top");
        const int deep = Named(Code(Named(Code(top), "middle level")), "a rather long code name");
        QList<int> ids;
        for (int i = 0; i < count; ++i) {
            QString body = QStringLiteral("segment %1 ").arg(i);
            if (i % 5 == 1)
                body += QStringLiteral("long words ").repeated(60);
            if (i % 7 == 3)
                body += QStringLiteral("\nsecond\nthird");
            ids << Seg(t, i % 3 ? top : deep, 20 * i, 20 * i + (i % 5 == 1 ? 600 : 30), body);
        }
        return ids;
    }
    // The row's box and the text at the view's top belong together and the
    // view lies inside the laid-out window.
    void ExpectViewCovered(int step)
    {
        SCOPED_TRACE(step);
        const int view = segments->Editor()->viewport()->height();
        const int local = -segments->Editor()->PositionY(0);
        const int bottom = segments->DocY(segments->Editor()->GetTextLengthUnicode());
        EXPECT_GE(local, 0);
        if (segments->EndShownRow() < segments->GetSegmentCount())
            EXPECT_GE(bottom - local, view);
        const auto &boxes = segments->Column()->Boxes();
        ASSERT_FALSE(boxes.isEmpty());
        for (const CSegmentBox *b : boxes) {
            EXPECT_EQ(b->m_rect.top(), segments->DocY(b->m_start) + (b->m_row > 0 ? 2 : 0));
            EXPECT_EQ(Range(b->m_start, b->m_start + 8), QStringLiteral("segment "));
            EXPECT_EQ(Range(b->m_start + 8, b->m_start + 8 + QString::number(b->m_row).size()),
                      QString::number(b->m_row));
        }
    }
};

TEST_F(LongListTest, ScrollingThroughKeepsTheViewLaidOutAndLevel)
{
    const QList<int> ids = MakeList(240);
    segments->SetWholeListLimit(20);
    Fill(ids);
    // Only the rows around the view are laid out, the rest is still to be read.
    EXPECT_EQ(segments->FirstShownRow(), 0);
    EXPECT_LT(segments->EndShownRow(), 60);
    EXPECT_EQ(segments->Column()->Boxes().size(), segments->EndShownRow());
    EXPECT_TRUE(segments->FillRunning());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !segments->FillRunning(); }, 60000))
        << "the rest of the list was not read within a minute";
    ExpectViewCovered(0);

    // Down the whole list in steps of the bar, then back from the end.
    QScrollBar *bar = segments->ListScrollBar();
    ASSERT_GT(bar->maximum(), 20 * segments->Editor()->viewport()->height());
    int steps = 0;
    QSet<int> seen;
    while (bar->value() < bar->maximum() && steps < 2000) {
        bar->setValue(bar->value() + 97);
        ++steps;
        ExpectViewCovered(steps);
        if (HasFailure())
            return;
        EXPECT_NEAR(segments->ViewTop(), bar->value(), 1);
        for (const CSegmentBox *b : segments->Column()->Boxes())
            seen.insert(b->m_row);
    }
    EXPECT_EQ(seen.size(), ids.size());
    EXPECT_EQ(segments->EndShownRow(), ids.size());
    bar->setValue(bar->maximum() / 2);
    ExpectViewCovered(-1);
    const int row = segments->Column()->Boxes().first()->m_row;
    EXPECT_GT(row, 0);
    EXPECT_LT(segments->FirstShownRow(), ids.size() / 2 + 10);

    // The wheel over the text turns the list's bar.
    const int before = bar->value();
    QWheelEvent wheel(QPointF(10, 10), segments->Editor()->viewport()->mapToGlobal(QPointF(10, 10)),
                      QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(segments->Editor()->viewport(), &wheel);
    EXPECT_GT(bar->value(), before);
    QApplication::processEvents();
    EXPECT_NEAR(segments->ViewTop(), bar->value(), 1);

    // The frame's view of the list is every segment, in order.
    QList<std::uint32_t> listed;
    segments->GetSegmentIds(listed);
    ASSERT_EQ(listed.size(), ids.size());
    for (int i = 0; i < ids.size(); ++i)
        EXPECT_EQ(listed[i], std::uint32_t(ids[i]));
}

// Whether anything is listed is answered by the first row that can be read,
// not by reading the list: a long list stays with the background reading.
// A row whose coding cannot be read is no segment.
TEST_F(LongListTest, AnySegmentListedIsFoundWithoutReadingTheList)
{
    const QList<int> ids = MakeList(120);
    segments->SetWholeListLimit(20);
    Fill(ids);
    ASSERT_TRUE(segments->FillRunning());
    EXPECT_TRUE(segments->HasSegments());
    EXPECT_TRUE(segments->FillRunning());

    const int missing = ids.last() + 1000;
    struct Case {
        const char *name;
        QList<int> listed;
        bool has;
    } cases[] = {{"unreadable rows, then a segment", {missing, missing + 1, ids[7]}, true},
                 {"unreadable rows only", {missing, missing + 1}, false},
                 {"nothing", {}, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        segments->Reload();
        Fill(c.listed);
        EXPECT_EQ(segments->HasSegments(), c.has);
        EXPECT_EQ(segments->GetSegmentCount(), c.has ? 1 : 0);
    }
}

TEST_F(LongListTest, ChangesAndSelectionOutsideTheWindow)
{
    const QList<int> ids = MakeList(120);
    segments->SetWholeListLimit(20);
    Fill(ids);
    // Selecting a far segment brings it into the window with its text selected.
    segments->SelectObject(TOPIC_CODINGS, ids[100]);
    EXPECT_LE(segments->FirstShownRow(), 100);
    EXPECT_GT(segments->EndShownRow(), 100);
    int s = 0, e = 0;
    segments->Editor()->GetSel(s, e);
    EXPECT_TRUE(Range(s, e).startsWith(QStringLiteral("segment 100")));

    // Removing rows before, inside and outside the window.
    const int firstBefore = segments->FirstShownRow();
    segments->OnObjectRemoved(TOPIC_CODINGS, ids[2]);
    EXPECT_EQ(segments->FirstShownRow(), firstBefore - 1);
    segments->OnObjectRemoved(TOPIC_CODINGS, ids[100]);
    segments->OnObjectRemoved(TOPIC_CODINGS, ids[119]);
    EXPECT_EQ(segments->GetSegmentCount(), 117);
    EXPECT_FALSE(segments->ShowsObject(TOPIC_CODINGS, ids[100]));
    for (const CSegmentBox *b : segments->Column()->Boxes())
        EXPECT_NE(b->m_coding.id, ids[100]);

    // A new coding appended and selected is shown at once.
    const int added = Seg(Text(), Code(), 0, 5, QStringLiteral("segment added"));
    EXPECT_TRUE(segments->OnObjectInserted(TOPIC_CODINGS, added, -1, 0, 0, true));
    EXPECT_EQ(segments->EndShownRow(), 118);
    segments->Editor()->GetSel(s, e);
    EXPECT_TRUE(Range(s, e).startsWith(QStringLiteral("segment added\r")));
    QList<std::uint32_t> listed;
    segments->GetSegmentIds(listed);
    EXPECT_EQ(listed.last(), std::uint32_t(added));
    EXPECT_EQ(listed.first(), std::uint32_t(ids[0]));
}

// A deletion of many codings reaches the pane as one removal: each listed
// row is touched a few times in all, not once per coding, and the pane lists
// what a fresh fill of the remaining codings lists.
TEST_F(LongListTest, ManyRemovedCodingsTakeOnePassOverTheList)
{
    const QList<int> ids = MakeList(300);
    segments->SetWholeListLimit(20);
    Fill(ids);
    segments->FinishFill();
    segments->SelectObject(TOPIC_CODINGS, ids[150]);
    doc->m_panes.Register(segments);
    CIdArray gone;
    QList<std::uint32_t> kept;
    for (int i = 0; i < ids.size(); ++i) {
        // Rows before, inside and after the laid-out window.
        if (i % 3 == 0)
            gone.append(ids[i]);
        else
            kept.append(std::uint32_t(ids[i]));
    }
    const quint64 before = segments->RowHeightWrites();
    EXPECT_EQ(doc->DeleteObjects(TOPIC_CODINGS, gone), gone.size());
    // One removal at a time wrote every row's height once per coding.
    EXPECT_LE(segments->RowHeightWrites() - before, 4 * quint64(ids.size()));

    QList<std::uint32_t> listed;
    segments->GetSegmentIds(listed);
    EXPECT_EQ(listed, kept);
    EXPECT_EQ(segments->GetSegmentCount(), kept.size());
    // The window shows the remaining rows in order, each box level with its text.
    const auto &boxes = segments->Column()->Boxes();
    ASSERT_FALSE(boxes.isEmpty());
    for (const CSegmentBox *b : boxes) {
        ASSERT_LT(b->m_row, kept.size());
        EXPECT_EQ(std::uint32_t(b->m_coding.id), kept[b->m_row]);
        EXPECT_EQ(b->m_rect.top(), segments->DocY(b->m_start) + (b->m_row > 0 ? 2 : 0));
        EXPECT_FALSE(gone.contains(b->m_coding.id));
    }
    // The view stays where it was: the selected row's neighbours are shown.
    EXPECT_LE(segments->FirstShownRow(), 100);
    EXPECT_GT(segments->EndShownRow(), 100);

    // Removing every row leaves the empty list.
    CIdArray rest;
    for (std::uint32_t id : std::as_const(kept))
        rest.append(int(id));
    EXPECT_EQ(doc->DeleteObjects(TOPIC_CODINGS, rest), rest.size());
    EXPECT_EQ(segments->GetSegmentCount(), 0);
    EXPECT_TRUE(segments->Column()->Boxes().isEmpty());
    doc->m_panes.Unregister(segments);
}

TEST_F(LongListTest, RowsAddedAboveAJumpShowAsInAFreshWindow)
{
    // Rows guessed many times taller than they are (thirty paragraphs by
    // their numbers, two short lines of text): after a jump the rows above
    // the view turn out short and more of them go in before the window.
    // Boxes of four levels leave wide gaps below the text.
    const int one = Named(Code(), "one"), two = Named(Code(one), "two");
    const int code = Named(Code(Named(Code(two), "three")), "four");
    QList<int> ids;
    for (int i = 0; i < 80; ++i) {
        const int text = Text();
        Memo(text, 3);
        const QStringList body =
            i % 3 == 0 ? QStringList{QStringLiteral("segment %1").arg(i),
                                     QStringLiteral("\\qc centred"), QStringLiteral("\\ql last")}
                       : QStringList{QStringLiteral("segment %1 \\b bold\\b0").arg(i),
                                     QStringLiteral("second")};
        const QByteArray rtf = Rtf(body);
        ids << NewRow(TOPIC_CODINGS,
                      {{CodingField::TEXT_ID, text},
                       {CodingField::CODE, code},
                       {CodingField::START_CHAR, 0},
                       {CodingField::FINISH_CHAR, 20},
                       {CodingField::START_PARA, 1},
                       {CodingField::FINISH_PARA, 30}},
                      &rtf, CodingField::RTF);
    }
    segments->SetWholeListLimit(10);
    Fill(ids);
    segments->FinishFill();
    QScrollBar *bar = segments->ListScrollBar();
    bar->setValue(bar->maximum() / 2);
    ExpectViewCovered(0);
    const int view = segments->Editor()->viewport()->height();
    EXPECT_GE(-segments->Editor()->PositionY(0), view / 2); // room above the view

    // Each row's paragraphs with their alignment and weight, its memos
    // (offsets into its text) and its box's place against its text.
    const auto rowsShown = [this] {
        QMap<int, QStringList> rows;
        const QTextDocument *doc = segments->Editor()->document();
        for (const CSegmentBox *b : segments->Column()->Boxes()) {
            QStringList &out = rows[b->m_row];
            for (QTextBlock k = doc->findBlock(b->m_start); k.isValid() && k.position() < b->m_end;
                 k = k.next())
                out << QStringLiteral("%1|%2|%3|%4")
                           .arg(k.text())
                           .arg(int(k.blockFormat().alignment()))
                           .arg(k.charFormat().fontWeight())
                           .arg(k.blockFormat().lineHeight());
            for (const MemoMark &m : segments->Memos())
                if (m.memo.pos >= b->m_start && m.memo.pos < b->m_end)
                    out << QStringLiteral("memo %1").arg(m.memo.pos - b->m_start);
            out << QStringLiteral("box %1").arg(b->m_rect.top() - segments->DocY(b->m_start));
        }
        return rows;
    };
    const QMap<int, QStringList> jumped = rowsShown();
    ASSERT_GT(jumped.size(), 3);
    for (auto row = jumped.begin(); row != jumped.end(); ++row)
        EXPECT_TRUE(row.value().contains(QStringLiteral("memo 3"))) << row.key();

    // Placing the boxes again moves nothing: the gaps set are the ones the
    // text needs.
    QList<QRect> placed;
    for (const CSegmentBox *b : segments->Column()->Boxes())
        placed << b->m_rect;
    segments->Relayout();
    for (int i = 0; i < placed.size(); ++i)
        EXPECT_EQ(segments->Column()->Boxes()[i]->m_rect, placed[i]) << i;

    // The window built again where the view stands, on the heights known
    // now: it starts at another row, and each row shows as it did.
    const int row = segments->Column()->Boxes().first()->m_row;
    segments->OnObjectChanged(TOPIC_CODINGS, ids[row]);
    const QMap<int, QStringList> fresh = rowsShown();
    int compared = 0;
    for (auto r = fresh.begin(); r != fresh.end(); ++r)
        if (jumped.contains(r.key())) {
            EXPECT_EQ(r.value(), jumped[r.key()]) << r.key();
            ++compared;
        }
    EXPECT_GT(compared, 3);
}

TEST_F(LongListTest, ExportAndNextSegmentCoverTheWholeList)
{
    const QList<int> ids = MakeList(90);
    segments->SetWholeListLimit(10);
    Fill(ids);
    ASSERT_LT(segments->EndShownRow(), 90);
    QTemporaryDir tmp;
    const QString file = tmp.filePath(QStringLiteral("all.rtf"));
    ASSERT_TRUE(segments->ExportToFile(file));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString plain = PlainOf(f.readAll());
    int at = -1;
    for (int i = 0; i < ids.size(); ++i) {
        const int next = plain.indexOf(QStringLiteral("segment %1 ").arg(i));
        EXPECT_GT(next, at) << i;
        at = next;
    }
    EXPECT_EQ(plain.count(QStringLiteral(":\t\t")), 90); // one text line a segment
    int n = 0;
    CodingRow row;
    for (bool more = segments->GetNextSegment(row, true); more;
         more = segments->GetNextSegment(row, false))
        EXPECT_TRUE(row.preview.startsWith(QStringLiteral("segment %1 ").arg(n++)));
    EXPECT_EQ(n, 90);
}

// On a disk that fills up anywhere in the export, the file is whole or the
// reason is named; an older file stays and nothing is left beside it.
TEST_F(LongListTest, ExportOnAFillingDiskIsWholeOrNamesTheReason)
{
    Fill(MakeList(90));
    QTemporaryDir tmp;
    const QString file = tmp.filePath(QStringLiteral("all.rtf"));
    ASSERT_TRUE(segments->ExportToFile(file));
    const QByteArray whole = ReadFile(file);
    const qint64 size = whole.size();
    for (const qint64 room : {qint64(0), qint64(100), size / 2, size - 1, size}) {
        const std::string at = std::to_string(room) + " of " + std::to_string(size);
        WriteFile(file, "old");
        QString error;
        bool ok = false;
        {
            CFileSizeLimit full{rlim_t(room)};
            ok = segments->ExportToFile(file, &error);
        }
        EXPECT_EQ(ok, room >= size) << at;
        EXPECT_EQ(ReadFile(file), ok ? whole : QByteArray("old")) << at;
        if (!ok) {
            EXPECT_FALSE(error.isEmpty()) << at;
            EXPECT_NE(error, QStringLiteral("Unknown error")) << at;
        }
        EXPECT_EQ(QDir(tmp.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("all.rtf")}) << at;
    }
}

// The export renders a few segments at a time; whatever the size of the
// pieces, the file holds the bytes of the whole list written as one text:
// fonts, colours, lists and links met in any piece, paragraphs on both
// sides of every seam.
TEST_F(LongListTest, ExportInPiecesWritesTheBytesOfOneWholeText)
{
    const int t = Text(), c = Named(Code(), "top");
    const QList<QByteArray> bodies = {
        Rtf({QStringLiteral("plain words")}),
        QByteArrayLiteral("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}{\\f1 Courier New;}}"
                          "{\\colortbl ;\\red200\\green0\\blue0;}\\f1\\cf1 red courier "
                          "\\b bold \\strike struck to the end}"),
        QByteArrayLiteral("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}{\\*\\listtable{\\list"
                          "\\listtemplateid1{\\listlevel\\levelnfc0\\levelstartat1"
                          "{\\leveltext\\'02\\'00.;}{\\levelnumbers\\'01;}}\\listid1}}"
                          "{\\*\\listoverridetable{\\listoverride\\listid1\\listoverridecount0"
                          "\\ls1}}\\pard\\ls1\\ilvl0 one\\par\\ls1\\ilvl0 two\\par}"),
        QByteArrayLiteral("{\\rtf1\\ansi{\\field{\\*\\fldinst{HYPERLINK \"http://x.example/\"}}"
                          "{\\fldrslt{a link}}} after it\\par}"),
        QByteArrayLiteral("{\\rtf1\\ansi{\\colortbl ;\\red0\\green0\\blue250;}left\\par"
                          "\\pard\\qc\\highlight1 centred\\par}"),
        QByteArray(),
    };
    QList<int> ids;
    for (int i = 0; i < 40; ++i) {
        const QByteArray &rtf = bodies.at(i % bodies.size());
        ids << NewRow(TOPIC_CODINGS,
                      {{CodingField::TEXT_ID, t},
                       {CodingField::CODE, c},
                       {CodingField::START_CHAR, 10 * i},
                       {CodingField::FINISH_CHAR, 10 * i + 5},
                       {CodingField::START_PARA, 1},
                       {CodingField::FINISH_PARA, 1},
                       {CodingField::WEIGHT, i}},
                      rtf.isEmpty() ? nullptr : &rtf, CodingField::RTF);
    }
    Fill(ids);
    QTemporaryDir tmp;
    auto exported = [&](int piece) {
        segments->SetExportPiece(piece);
        const QString file = tmp.filePath(QStringLiteral("out%1.rtf").arg(piece));
        EXPECT_TRUE(segments->ExportToFile(file));
        QFile f(file);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return f.readAll();
    };
    const QByteArray whole = exported(1000);
    for (const char *part : {"Courier New", "\\red200", "\\ls1", "HYPERLINK", "\\highlight"})
        EXPECT_TRUE(whole.contains(part)) << part;
    EXPECT_EQ(PlainOf(whole).count(QStringLiteral(":\t\t")), 40);
    for (int piece : {1, 2, 3, 7, 39}) {
        const QByteArray bytes = exported(piece);
        EXPECT_EQ(bytes.size(), whole.size()) << piece;
        EXPECT_TRUE(bytes == whole) << piece;
    }
    // Nothing beside the files themselves: the waiting body is gone.
    EXPECT_EQ(QDir(tmp.path()).entryList(QDir::Files | QDir::Hidden).size(), 6);
}

TEST_F(SegmentsPaneTest, BoxColumnWidensToItsNamesUnlessTheUserSetIt)
{
    const int t = Text();
    const int c = Named(Code(Named(Code(), "Emotions")), "Frustration at work");
    Fill({Seg(t, c, 0, 4, QStringLiteral("body"))});
    const int fitted = segments->BoxColumnWidth();
    EXPECT_GT(fitted, 100);
    EXPECT_LE(fitted, 200);
    const QFontMetrics fm(segments->Column()->font());
    EXPECT_GE(fitted, fm.horizontalAdvance(QStringLiteral("Frustration at work")));
    // The text keeps most of the pane.
    EXPECT_GT(segments->Editor()->width(), 300);

    // A width the user dragged to stays.
    segments->Reload();
    QHeaderView *header = segments->findChild<QHeaderView *>();
    ASSERT_NE(header, nullptr);
    header->resizeSection(0, 70);
    EXPECT_EQ(segments->BoxColumnWidth(), 70);
    Fill({Seg(t, c, 0, 4, QStringLiteral("body"))});
    EXPECT_EQ(segments->BoxColumnWidth(), 70);
}

// The columns are as wide as the list needs before a jump shows its far
// rows: a long code name is known from the start, a long paragraph range and
// memos side by side once the background fill has read their row; the jump
// to the far row then lays nothing out at a new width. A code renamed longer
// widens the box column at once.
TEST_F(SegmentsPaneTest, ColumnsFitTheListBeforeAJumpShowsItsFarRows)
{
    const struct {
        const char *code;
        int startPara, finishPara;
        const char *needs; // the row the last box needs room for
        int memos;         // memos in the last segment's one line
    } cases[] = {
        {"x", 1234567, 1234599, "1234567-1234599", 0},
        {"x", 1, 2, "x", 2},
        {"a much longer code name", 1, 2, "a much longer code name", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.needs);
        // A new pane each time: the column never narrows while it lives.
        MakePane();
        segments->show();
        segments->SetWholeListLimit(8);
        const int t = Text(), plain = Named(Code(), "x"), last = Named(Code(), c.code);
        QList<int> ids;
        for (int i = 0; i < 200; ++i)
            ids << Seg(t, plain, 10 * i, 10 * i + 5, QStringLiteral("row %1").arg(i));
        const QByteArray rtf = Rtf({QStringLiteral("the last row")});
        ids << NewRow(TOPIC_CODINGS,
                      {{CodingField::TEXT_ID, t},
                       {CodingField::CODE, last},
                       {CodingField::START_CHAR, 3000},
                       {CodingField::FINISH_CHAR, 3010},
                       {CodingField::START_PARA, c.startPara},
                       {CodingField::FINISH_PARA, c.finishPara}},
                      &rtf, CodingField::RTF);
        for (int m = 0; m < c.memos; ++m)
            Memo(t, 3002 + 3 * m);
        Fill(ids);
        ASSERT_LT(segments->EndShownRow(), ids.size());
        const int memoWidth = segments->MemoColumnWidth();
        for (int guard = 0; segments->FillRunning() && guard < 1000; ++guard)
            QApplication::processEvents();
        ASSERT_FALSE(segments->FillRunning());
        const int fitted = segments->BoxColumnWidth();
        const QFontMetrics fm(segments->Column()->font());
        EXPECT_GE(fitted, fm.horizontalAdvance(QLatin1String(c.needs)));
        EXPECT_LE(fitted, 200);

        const int memosFitted = segments->MemoColumnWidth();
        if (c.memos > 1) {
            EXPECT_GT(memosFitted, memoWidth);
        }

        segments->ScrollListTo(INT_MAX);
        ASSERT_EQ(segments->EndShownRow(), ids.size());
        EXPECT_EQ(segments->BoxColumnWidth(), fitted);
        EXPECT_EQ(segments->MemoColumnWidth(), memosFitted);
        EXPECT_EQ(segments->Memos().size(), c.memos);

        Named(plain, "x renamed to a longer name than any");
        segments->OnObjectChanged(TOPIC_CODEWORDS, plain);
        EXPECT_GT(segments->BoxColumnWidth(), fitted);
        Named(plain, "x");
    }
}

// The widths of the texts' names are kept from one list to the next while
// no text changes: a text or its group renamed in between widens the box
// column of the next list as it would a new pane's.
TEST_F(SegmentsPaneTest, NextListFitsATextRenamedSinceTheLast)
{
    const QString longName = QStringLiteral("a longer name of a text");
    const struct {
        const char *what;
        int topic, field;
    } cases[] = {{"text", TOPIC_TEXTS, TextField::NAME},
                 {"group", TOPIC_TEXTGROUPS, GROUP_FIELD_NAME}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        MakePane();
        segments->show();
        const int group = Group(), t = Text(group), code = Named(Code(), "x");
        const int renamed = c.topic == TOPIC_TEXTS ? t : group;
        auto rename = [&](const QString &name) {
            RowCursor row;
            ASSERT_TRUE(doc->m_store.ReadRow(c.topic, renamed, row, false));
            row.SetText(c.field, name);
            ASSERT_TRUE(row.WriteRow(false, false));
        };
        rename(QStringLiteral("t"));
        const QList<int> ids{Seg(t, code, 0, 4, QStringLiteral("body"))};
        Fill(ids);
        const int fitted = segments->BoxColumnWidth();
        for (int again = 0; again < 2; ++again) {
            // A new retrieval empties the list and fills it anew.
            segments->OnObjectRemoved(TOPIC_CODINGS, 0);
            Fill(ids);
            EXPECT_EQ(segments->BoxColumnWidth(), fitted);
        }
        segments->OnObjectRemoved(TOPIC_CODINGS, 0);
        rename(longName);
        Fill(ids);
        const QFontMetrics fm(segments->Column()->font());
        ASSERT_LT(fitted, fm.horizontalAdvance(longName));
        EXPECT_GE(segments->BoxColumnWidth(), fm.horizontalAdvance(longName));
        rename(QStringLiteral("t"));
    }
}

// The read-only memo column: an icon answers a right click with the memo,
// the room beside the icons with the column's own menu.
TEST_F(SegmentsPaneTest, MemoColumnMenuBesideTheIcons)
{
    const int t = Text(), c = Code();
    const int memo = Memo(t, 2);
    QList<QPixmap> icons;
    for (int i = 0; i < 11; ++i) {
        icons << QPixmap(16, 16);
        icons.last().fill(Qt::darkYellow);
    }
    segments->SetMemoIcons(&icons);
    Fill({Seg(t, c, 0, 10, QStringLiteral("body text"))});
    QApplication::processEvents();
    CMemoColumnWnd *column = segments->MemoColumn();
    ASSERT_EQ(segments->Memos().size(), 1);
    QList<int> requested;
    QObject::connect(segments, &CRetrievedSegmentsWnd::CommandRequested,
                     [&](int id) { requested << id; });

    QList<int> items;
    QStringList texts;
    QTimer::singleShot(0, [&] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu)
            return;
        for (QAction *a : menu->actions())
            if (!a->isSeparator()) {
                items << a->data().toInt();
                texts << a->text();
            }
        // The first item is the memo toggle, checked while memos show.
        EXPECT_TRUE(menu->actions().first()->isChecked());
        menu->setActiveAction(menu->actions().first());
        QTest::keyClick(menu, Qt::Key_Return);
    });
    const QPoint beside(3, column->height() - 5);
    QTest::mouseClick(column, Qt::RightButton, {}, beside);
    EXPECT_EQ(items, (QList<int>{33286, 32784, 604}));
    EXPECT_EQ(texts, (QStringList{UiString(33286).section(u'\n', 0, 0),
                                  UiString(32784).section(u'\n', 0, 0),
                                  UiString(604).section(u'\n', 0, 0)}));
    EXPECT_EQ(requested, QList<int>{33286});
    EXPECT_TRUE(owner.clicks.isEmpty());

    // On the icon: the memo's own menu through the frame, no column menu.
    const MemoMark &m = segments->Memos().first();
    QTest::mouseClick(column, Qt::RightButton, {}, QPoint(5 + 2, m.y + 2));
    ASSERT_EQ(owner.clicks.size(), 1);
    EXPECT_EQ(owner.clicks[0].topic, TOPIC_MEMOS);
    EXPECT_EQ(owner.clicks[0].id, memo);
    EXPECT_EQ(requested.size(), 1);
}

} // namespace
