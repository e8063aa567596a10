/*
 * Checks a cache that hands out a stored text's plain characters and paragraph bounds by id,
 * reading the text through a loader on the first request. Get loads on a miss while Peek only
 * looks, and the tests use that difference to see what was kept. One test follows the document's
 * own cache through rewriting, deleting and clearing; the others build caches on their own
 * loaders, to watch a byte limit and to compare a threaded fill with a serial one.
 */
#include "object_doc_fixture.h"

#include "data/object_rich_text.h"
#include "data/plain_text_cache.h"

#include <QBuffer>
#include <QImage>

namespace
{

class PlainTextCacheTest : public ObjectDocTest
{
protected:
    int MakeText(const QString &plain)
    {
        return doc->NewTextNamed(0, QStringLiteral("T"), RichTextFromPlainText(plain));
    }
};

TEST_F(PlainTextCacheTest, GivesThePlainTextWithBoundsAndFollowsWritesAndDeletes)
{
    const int text = MakeText(QStringLiteral("One two\rthree"));
    ASSERT_GT(text, 0);
    CPlainTextCache &cache = doc->GetPlainTextCache();

    auto entry = cache.Get(text);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->text, QStringLiteral("One two\rthree"));
    // The bounds are pairs of first and last index, both inclusive: 0..7 is "One two" with its
    // closing \r, 8..12 is "three".
    EXPECT_EQ(entry->bounds, (QVector<int>{0, 7, 8, 12}));
    EXPECT_EQ(cache.Get(text), entry); // read once
    EXPECT_FALSE(cache.Get(text + 1000));

    // Rewriting every text drops what was cached; the held entry stays valid.
    doc->ResaveAllTexts();
    EXPECT_FALSE(cache.Peek(text));
    EXPECT_EQ(entry->text, QStringLiteral("One two\rthree"));

    // Loads the text again, so that the deletion below has an entry to drop.
    ASSERT_TRUE(cache.Get(text));
    ASSERT_TRUE(doc->DeleteObject(TOPIC_TEXTS, text));
    EXPECT_EQ(cache.Count(), 0);
    EXPECT_FALSE(cache.Get(text));

    // Creating a text caches nothing; only the Get below fills an entry for ClearProjectData to
    // remove.
    MakeText(QStringLiteral("x"));
    ASSERT_EQ(cache.Count(), 0);
    cache.Get(MakeText(QStringLiteral("y")));
    doc->ClearProjectData();
    EXPECT_EQ(cache.Count(), 0);
}

TEST(PlainTextCacheLimit, DropsTheLeastRecentlyUsedPastItsLimit)
{
    // 1000 UTF-16 characters take 2000 bytes, so two entries fit into the limit of 5000 and three
    // cannot.
    const QByteArray rtf = RichTextFromPlainText(QString(1000, QLatin1Char('a')));
    int loads = 0;
    CPlainTextCache cache(
        [&](int id, QByteArray &out, TextClaims &) {
            ++loads;
            out = rtf;
            return id > 0;
        },
        5000);
    cache.Get(1);
    cache.Get(2);
    cache.Get(1); // 1 is now the most recent
    cache.Get(3);
    EXPECT_TRUE(cache.Peek(1));
    EXPECT_FALSE(cache.Peek(2));
    EXPECT_TRUE(cache.Peek(3));
    EXPECT_LE(cache.Bytes(), 5000);
    // Ids 1, 2 and 3 were loaded once each: the second Get(1) was a hit, and Peek loads nothing,
    // not even for the dropped 2.
    EXPECT_EQ(loads, 3);

    // One entry over the limit on its own is still handed out and kept.
    cache.SetLimit(10);
    EXPECT_EQ(cache.Count(), 1);
    EXPECT_TRUE(cache.Get(4));
    // Text 4 has pushed out the entry that survived the lower limit.
    EXPECT_EQ(cache.Count(), 1);
}

// Texts of every kind the reader knows (pictures, tables, lists, fields, code
// pages, hidden text), parsed on four threads, give what one thread gives.
TEST(PlainTextCacheParallel, GivesWhatASerialFillGives)
{
    QImage image(5, 4, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    const QByteArray head = "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fcharset0 Arial;}"
                            "{\\f1\\fcharset204 Cyr;}}{\\colortbl ;\\red200\\green0\\blue0;}\\pard ";
    // Seven kinds, picked by id % 7, so 280 ids give each kind 40 times; id 1 takes the second
    // entry, the picture.
    const QList<QByteArray> kinds = {
        "Plain \\b text\\b0\\par second \\'e4\\u8364?\\line x\\tab y\\par",
        "\\f1\\'c0\\'c1\\f0 a{\\pict\\pngblip\\picw5\\pich4 " + png.toHex() + "}b\\par",
        "\\trowd\\cellx1000\\cellx2000\\intbl a\\cell b\\cell\\row after\\par",
        "{\\field{\\*\\fldinst HYPERLINK \"http://x\"}{\\fldrslt link}} and {\\v hidden}\\par",
        "{\\*\\listtable{\\list{\\listlevel\\levelnfc0{\\leveltext\\'02\\'00.;}}\\listid1}}"
        "{\\*\\listoverridetable{\\listoverride\\listid1\\ls1}}\\pard\\ls1 one\\par two\\par\\pard x",
        "{\\pntext 1.\\tab}{\\*\\pn\\pnlvlbody\\pndec{\\pntxta .}}numbered\\par\\cf1 red\\par",
        "{\\object\\objemb{\\*\\objdata 0102}{\\result{\\pict\\pngblip " + png.toHex() + "}}}\\par",
    };
    QHash<int, QByteArray> rtfs;
    QList<int> ids;
    for (int id = 1; id <= 280; ++id) {
        rtfs.insert(id, head + kinds[id % kinds.size()] + QByteArray::number(id) + '}');
        ids.append(id);
    }
    ids.append(9999); // no such text
    // Only reads rtfs, which no longer changes once the loop above has filled it, so calls may
    // overlap.
    const CPlainTextCache::Loader loader = [&](int id, QByteArray &rtf, TextClaims &) {
        rtf = rtfs.value(id);
        return rtfs.contains(id);
    };

    CPlainTextCache serial(loader);
    // The reference is read the full way, and both passes below are held against it, so light
    // reading must give the same text and bounds.
    serial.SetLightReading(false);
    for (bool light : {false, true}) {
        CPlainTextCache parallel(loader);
        parallel.SetLightReading(light);
        parallel.Prefetch(ids, 4);
        EXPECT_EQ(parallel.Count(), 280);
        EXPECT_FALSE(parallel.Peek(9999));
        for (int id = 1; id <= 280; ++id) {
            const auto want = serial.Get(id);
            // Peek rather than Get, since Get would quietly load whatever Prefetch had missed.
            const auto got = parallel.Peek(id);
            ASSERT_TRUE(want && got) << id;
            EXPECT_EQ(got->text, want->text) << id << " light " << light;
            EXPECT_EQ(got->bounds, want->bounds) << id;
        }
    }
    // The kinds are really there: a picture, a table row's tab, list items.
    EXPECT_TRUE(serial.Get(1)->text.contains(QChar(0xFFFC)));
    EXPECT_TRUE(serial.Get(2)->text.startsWith(QStringLiteral("a\tb\rafter")));
}

} // namespace

