// The object list's exports over a real project file: the coded texts that
// the HTML table reads many rows at a time from the store.

#include "data/project_doc_support.h"

#include "data/coding_fields.h"
#include "data/object_rows.h"
#include "data/packed_blob.h"
#include "data/pane_records.h"
#include "data/row_cursor.h"
#include "platform/progress_text_sink.h"
#include "platform/rich_text_document.h"
#include "ui/object_list_ctrl.h"
#include "ui/object_list_host.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <memory>

namespace
{

class DocHost : public QWidget, public CPaneRequestReceiver
{
public:
    bool OnPaneRequest(PaneRequest &request) override
    {
        doc->AnswerRequest(request);
        return true;
    }
    CTalDoc *doc = nullptr;
};

class CountingSink : public CProgressTextSink
{
public:
    void SetText(const QString &) override { ++texts; }
    int texts = 0;
};

class QuietHost : public CObjectListHost
{
public:
    void ShowMessage(QWidget *, const QString &text) override { messages << text; }
    CProgressTextSink *BeginWait(int) override { return &wait; }
    void EndWait() override {}
    bool OpenFile(const QString &) override { return true; }
    QStringList messages;
    CountingSink wait;
};

class ListExportStoreTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_NO_FATAL_FAILURE(
            OpenProjectDocument(doc, dir.filePath(QStringLiteral("project.tl3"))));
        host.doc = doc.get();
        SetObjectListHost(&quiet);
    }
    void TearDown() override
    {
        delete list;
        SetObjectListHost(nullptr);
    }

    // A coding whose start is `number`, with the given rich text (none: no value).
    int Coding(int number, const QByteArray *rtf)
    {
        RowCursor row;
        EXPECT_TRUE(doc->m_store.NewRow(TOPIC_CODINGS, row, 0));
        const int key = row.GetKey();
        row.SetInt(CodingField::START_CHAR, number);
        row.SetInt(CodingField::FINISH_CHAR, number + 1);
        if (rtf) {
            FieldCell cell;
            EXPECT_TRUE(row.GetField(CodingField::RTF, cell));
            cell.SetBlob(new QByteArray(*rtf));
        }
        EXPECT_TRUE(row.WriteRow(rtf != nullptr, false));
        return key;
    }

    void MakeList(const QList<std::uint32_t> &keys)
    {
        list = new CObjectListCtrl(&host);
        list->SetContent(TOPIC_CODINGS, 0, 0, {CodingField::START_CHAR, CodingField::PREVIEW},
                         keys);
        list->LoadColumnState(false);
        list->InitColumns(false, false, false, 0, 0xE1FFE1, false);
        list->StopFiller();
    }

    // What a whole document reads from the row's stored rich text.
    QString DocumentText(int key)
    {
        RowCursor row;
        if (!doc->m_store.ReadRow(TOPIC_CODINGS, key, row, true))
            return QString();
        const QByteArray rtf = GetRowBlob(row, CodingField::RTF);
        CRichTextDocument reference;
        if (!rtf.isEmpty())
            reference.StreamIn(&rtf, false);
        return reference.GetText();
    }

    QTemporaryDir dir;
    std::unique_ptr<CTalDoc> doc;
    DocHost host;
    QuietHost quiet;
    CObjectListCtrl *list = nullptr;
};

// The kinds of stored rich text a segment has: short plain paragraphs, long
// ones (stored packed), a table (beyond the light reader), an empty value and
// none at all.
QByteArray SegmentRtf(int number, int kind)
{
    switch (kind) {
    case 0:
        return "{\\rtf1\\ansi seg " + QByteArray::number(number) + "\\par second}";
    case 1:
        return "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\f0 long segment " +
               QByteArray::number(number) + " caf\\'e9 \\u8364? " + QByteArray(300, 'w') +
               "\\line end}";
    case 2:
        return "{\\rtf1\\ansi before " + QByteArray::number(number) +
               "\\par\\trowd\\cellx1000\\cellx2000 c1\\cell c2\\cell\\row after}";
    default:
        return QByteArray();
    }
}

} // namespace

// Many rows read together give each row what a whole document reads from its
// own stored text, in the order asked, across the pieces the store reads at
// once; rows that are gone or were never there give empty texts.
TEST_F(ListExportStoreTest, ManyRowsAtOnceGiveWhatEachRowReads)
{
    QList<std::uint32_t> keys;
    for (int i = 0; i < 700; ++i) {
        const QByteArray rtf = SegmentRtf(i, i % 5);
        keys.append(std::uint32_t(Coding(i, i % 5 == 4 ? nullptr : &rtf)));
    }
    const std::uint32_t gone = keys[10];
    ASSERT_TRUE(doc->m_store.RemoveRow(TOPIC_CODINGS, int(gone)));
    MakeList(keys);

    // Out of key order, with a row asked twice, the deleted one and one never made.
    QList<std::uint32_t> asked = keys;
    std::reverse(asked.begin(), asked.end());
    asked.insert(300, keys[5]);
    asked.append(999999);

    QStringList texts;
    list->GetRowPlainTexts(asked, texts);
    ASSERT_EQ(texts.size(), asked.size());
    int tables = 0;
    for (qsizetype i = 0; i < asked.size(); ++i) {
        const int key = int(asked[i]);
        EXPECT_EQ(texts[i], DocumentText(key)) << i;
        if (key == int(gone) || key == 999999) {
            EXPECT_TRUE(texts[i].isEmpty()) << i;
        }
        tables += texts[i].startsWith(QLatin1String("before"));
    }
    EXPECT_GT(tables, 100);

    // The store hands packed values over as stored.
    StoredBlobsRequest request;
    request.topic = TOPIC_CODINGS;
    request.fieldId = CodingField::RTF;
    request.keys = {int(keys[1])};
    ASSERT_TRUE(doc->AnswerRequest(request));
    ASSERT_TRUE(request.answered);
    ASSERT_EQ(request.bytes.size(), 1);
    EXPECT_TRUE(IsPackedBlob(request.bytes[0].constData(), request.bytes[0].size()));
}

// The HTML table over more rows than are read at once: each row carries its
// own coded text. The wait popup is told the progress a few times, not once
// a row (each text repaints it and lets the window system in).
TEST_F(ListExportStoreTest, HtmlRowsCarryTheirOwnCodedText)
{
    QList<std::uint32_t> keys;
    for (int i = 0; i < 2100; ++i) {
        const QByteArray rtf = "{\\rtf1\\ansi seg " + QByteArray::number(i) + "\\par x}";
        keys.append(std::uint32_t(Coding(i, &rtf)));
    }
    MakeList(keys);
    const QString path = dir.filePath(QStringLiteral("codings.html"));
    ASSERT_TRUE(list->ExportHtml(path, QStringLiteral("Codings")));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString html = QString::fromUtf8(file.readAll());
    static const QRegularExpression cell(
        QStringLiteral("<TR><TD[^>]*><FONT[^>]*>(\\d+)</FONT></TD><TD[^>]*><FONT[^>]*>([^<]*)"
                       "<BR/>x</FONT></TD></TR>"));
    int rows = 0;
    for (auto it = cell.globalMatch(html); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        EXPECT_EQ(match.captured(2), QStringLiteral("seg ") + match.captured(1));
        ++rows;
    }
    EXPECT_EQ(rows, 2100);
    EXPECT_TRUE(quiet.messages.isEmpty());
    EXPECT_GE(quiet.wait.texts, 1);
    EXPECT_LT(quiet.wait.texts, 100);
}
