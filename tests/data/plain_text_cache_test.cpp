#include "object_doc_fixture.h"

#include "data/object_rich_text.h"
#include "data/plain_text_cache.h"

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
    EXPECT_EQ(entry->bounds, (QVector<int>{0, 7, 8, 12}));
    EXPECT_EQ(cache.Get(text), entry); // read once
    EXPECT_FALSE(cache.Get(text + 1000));

    // Rewriting every text drops what was cached; the held entry stays valid.
    doc->ResaveAllTexts();
    EXPECT_FALSE(cache.Peek(text));
    EXPECT_EQ(entry->text, QStringLiteral("One two\rthree"));

    ASSERT_TRUE(cache.Get(text));
    ASSERT_TRUE(doc->DeleteObject(TOPIC_TEXTS, text));
    EXPECT_EQ(cache.Count(), 0);
    EXPECT_FALSE(cache.Get(text));

    MakeText(QStringLiteral("x"));
    ASSERT_EQ(cache.Count(), 0);
    cache.Get(MakeText(QStringLiteral("y")));
    doc->ClearProjectData();
    EXPECT_EQ(cache.Count(), 0);
}

TEST(PlainTextCacheLimit, DropsTheLeastRecentlyUsedPastItsLimit)
{
    const QByteArray rtf = RichTextFromPlainText(QString(1000, QLatin1Char('a')));
    int loads = 0;
    CPlainTextCache cache(
        [&](int id, QByteArray &out) {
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
    EXPECT_EQ(loads, 3);

    // One entry over the limit on its own is still handed out and kept.
    cache.SetLimit(10);
    EXPECT_EQ(cache.Count(), 1);
    EXPECT_TRUE(cache.Get(4));
    EXPECT_EQ(cache.Count(), 1);
}

} // namespace
