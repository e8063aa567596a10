/*
 * Checks that CTextTable stores each distinct text once and gives it a nonzero handle by which it
 * can be read back. The first test covers narrow and wide characters and the empty text; the
 * second adds enough entries to make the table grow, then clears it.
 */
#include <gtest/gtest.h>

#include <QString>

#include <vector>

#include "data/text_table.h"

namespace
{

// One character outside the 16-bit range: four bytes in UTF-8, two units in a QString.
QString Smile()
{
    return QString::fromUtf8("\xF0\x9F\x98\x80");
}

} // namespace

TEST(TextTable, TextsReadBackAsGivenAndEqualTextsShareAnEntry)
{
    CTextTable table;
    // The last two are the borderline: 0xff still fits in one byte, 0x100 no longer does.
    const QString texts[] = {
        QStringLiteral("Interview"),
        QString::fromUtf8("Grüße aus Köln"), // one byte a character
        QString::fromUtf8("Привет"),         // two bytes a character
        QStringLiteral("A ") + Smile(),
        QStringLiteral("Interviews"), // the first one is its prefix
        QStringLiteral("interview"),  // differs in case only
        QString(QChar(0xff)),
        QString(QChar(0x100)),
    };
    std::vector<CTextTable::Handle> handles;
    for (const QString &text : texts) {
        handles.push_back(table.Add(text));
        EXPECT_NE(handles.back(), 0u) << text.toStdString();
    }
    for (size_t i = 0; i < handles.size(); ++i) {
        EXPECT_EQ(table.Text(handles[i]), texts[i]) << i;
        // Length counts UTF-16 units as QString::size does, so "A " with the smile is 4, not 3.
        EXPECT_EQ(table.Length(handles[i]), size_t(texts[i].size())) << i;
        for (size_t j = 0; j < i; ++j)
            EXPECT_NE(handles[i], handles[j]) << i << " " << j;
    }
    EXPECT_EQ(table.GetCount(), std::size(texts));

    // The same text again, from UTF-16 or from one-byte characters, is the same entry.
    EXPECT_EQ(table.Add(texts[1]), handles[1]);
    // Each of the 14 characters fits in one Latin-1 byte, so this is the same text in another
    // form.
    const QByteArray latin1 = texts[1].toLatin1();
    EXPECT_EQ(table.AddLatin1(latin1.constData(), size_t(latin1.size())), handles[1]);
    EXPECT_EQ(table.AddLatin1("Interview", 9), handles[0]);
    EXPECT_EQ(table.Add(texts[2]), handles[2]);
    EXPECT_EQ(table.GetCount(), std::size(texts));

    // The empty text is handle 0 and is never stored; handles the table did
    // not give read as empty.
    EXPECT_EQ(table.Add(QString()), 0u);
    EXPECT_EQ(table.AddLatin1("", 0), 0u);
    EXPECT_EQ(table.Text(0), QString());
    EXPECT_EQ(table.Text(CTextTable::Handle(handles.size() + 1)), QString());
    const char *data = nullptr;
    size_t length = 0;
    bool wide = false;
    EXPECT_FALSE(table.Peek(0, &data, &length, &wide));
    ASSERT_TRUE(table.Peek(handles[2], &data, &length, &wide));
    EXPECT_TRUE(wide);
    // Characters are counted, not bytes: 6 for this text, which takes two bytes for each.
    EXPECT_EQ(length, size_t(texts[2].size()));
}

TEST(TextTable, ManyTextsKeepTheirHandlesAsTheTableGrowsAndAClearForgetsThem)
{
    CTextTable table;
    std::vector<CTextTable::Handle> handles;
    const int count = 20000;
    // Built from the number alone, so no second list is needed for comparison. The kinds
    // alternate: 3 gives plain ASCII, 4 a text with the smile, 5 one with an umlaut only.
    auto textAt = [](int i) {
        return i % 3 == 0 ? QStringLiteral("preview %1").arg(i)
                          : QString::fromUtf8("Überblick %1 ").arg(i) + (i % 3 == 1 ? Smile() : QString());
    };
    for (int i = 0; i < count; ++i)
        handles.push_back(table.Add(textAt(i)));
    // A separate pass, so that the early handles are read after all the growth.
    for (int i = 0; i < count; ++i) {
        ASSERT_EQ(table.Text(handles[size_t(i)]), textAt(i)) << i;
        ASSERT_EQ(table.Add(textAt(i)), handles[size_t(i)]) << i;
    }
    EXPECT_EQ(table.GetCount(), size_t(count));

    table.Clear();
    EXPECT_EQ(table.GetCount(), 0u);
    EXPECT_EQ(table.Text(handles[5]), QString());
    // This text was stored before the clear, so the count of 1 shows that it was entered anew.
    const CTextTable::Handle again = table.Add(textAt(7));
    EXPECT_EQ(table.Text(again), textAt(7));
    EXPECT_EQ(table.GetCount(), 1u);
}
