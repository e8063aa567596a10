/*
 * Checks how codes are found, created, copied and listed by paths whose parts are separated by
 * backslashes, and how memos are linked to codes. Most tests build a small code tree, call the
 * document and look up the result by path or by stored field. Looking up with create set to false
 * is the way to ask whether a code exists without changing the tree. Some tests reopen the
 * project, so that the answers must come from the saved file.
 */
#include "object_doc_fixture.h"

#include <QtEndian>

namespace
{

using CodePathsTest = ObjectDocTest;

TEST_F(CodePathsTest, PathsAreFoundOrCreatedPartByPart)
{
    QString protocol;
    int deepest = -5;
    const int joy = doc->FindOrCreateCodePath(0, QStringLiteral("Emotions\\Joy"), true, nullptr, 0,
                                              &protocol, &deepest, 0x008000);
    ASSERT_NE(joy, 0);
    // deepest receives the last code on the path that already existed. Nothing did here, so it
    // keeps -5; in the second call the whole path exists and it becomes joy.
    EXPECT_EQ(deepest, -5);
    EXPECT_EQ(protocol, QStringLiteral("\tEmotions\r\n\tEmotions\\Joy\r\n"));
    const int emotions = Int(TOPIC_CODEWORDS, joy, CODE_FIELD_PARENT);
    EXPECT_EQ(Int(TOPIC_CODEWORDS, emotions, CODE_FIELD_PARENT), 0);
    EXPECT_EQ(Int(TOPIC_CODEWORDS, joy, CODE_FIELD_TYPE), 0);
    EXPECT_EQ(Text(TOPIC_CODEWORDS, joy, CODE_FIELD_AUTHOR), QStringLiteral("Ada"));
    EXPECT_EQ(pane->log,
              QStringList({QStringLiteral("insert 8,%1 at -1 under 7,0").arg(emotions),
                           QStringLiteral("insert 8,%1 at -1 under 8,%2").arg(joy).arg(emotions)}));

    protocol.clear();
    // Spaces around a part and the case of its letters do not count, so this finds the existing
    // code and writes nothing to the protocol.
    EXPECT_EQ(doc->FindOrCreateCodePath(0, QStringLiteral("  emotions \\JOY"), true, nullptr, 0,
                                        &protocol, &deepest, 0),
              joy);
    EXPECT_EQ(deepest, joy);
    EXPECT_TRUE(protocol.isEmpty());
    EXPECT_EQ(Count(TOPIC_CODEWORDS), 2);

    struct Case {
        const char *path;
        bool create;
        bool found;
    };
    const Case cases[] = {
        {"Emotions\\Fear", false, false},
        {"Emotions\\\\Joy", true, false}, // an empty part
        {"", true, false},
        {"   ", true, false},
        {"Emotions\\", false, true}, // a trailing backslash adds nothing
    };
    for (const Case &c : cases) {
        const int id = doc->FindOrCreateCodePath(0, QString::fromUtf8(c.path), c.create);
        EXPECT_EQ(id != 0, c.found) << c.path;
    }
    // The count is still 2, so the path with an empty middle part was refused before any piece of
    // it was created.
    EXPECT_EQ(Count(TOPIC_CODEWORDS), 2);
    Reopen();
    EXPECT_EQ(doc->FindOrCreateCodePath(0, QStringLiteral("Emotions\\Joy"), false), joy);
    EXPECT_EQ(doc->FindOrCreateCodePath(emotions, QStringLiteral("Joy"), false), joy);
}

TEST_F(CodePathsTest, NewCodesTakeCutNamesStateAndMarkerColours)
{
    const QString longHead = QString(70, QLatin1Char('h'));
    const int cut = doc->FindOrCreateCodePath(0, longHead, true);
    EXPECT_EQ(Text(TOPIC_CODEWORDS, cut, CODE_FIELD_NAME), QString(63, QLatin1Char('h')));
    // The name looked for is cut to 63 characters just like a stored one, so these 66 characters
    // find the code made from 70.
    EXPECT_EQ(
        doc->FindOrCreateCodePath(0, QString(63, QLatin1Char('h')) + QStringLiteral("zzz"), false),
        cut);

    struct Case {
        int flags;
        std::uint32_t color;
        int type;
    };
    // The flags decide before the colour does: 0x20 gives 3 whatever the colour, but together with
    // 0x8 the type is 0. With 0x1 the colour itself becomes the type.
    const Case cases[] = {{0x20, 0xFF8000, 3}, {0x8 | 0x20, 7, 0},        {0x10, 0, 2},
                          {0x40, 0, 4},        {0x1, 0xFF8000, 0xFF8000}, {0, 0x008000, 0}};
    int n = 0;
    for (const Case &c : cases) {
        // The running number gives each case a new name, because a name already present would be
        // found and keep its old type.
        const int id = doc->FindOrCreateCodePath(0, QStringLiteral("m%1").arg(n++), true, nullptr,
                                                 c.flags, nullptr, nullptr, c.color);
        EXPECT_EQ(Int(TOPIC_CODEWORDS, id, CODE_FIELD_TYPE), c.type) << c.flags;
        EXPECT_EQ(Int(TOPIC_CODEWORDS, id, CODE_FIELD_STATE), c.flags);
    }
    // A parent that does not exist gives 0, even when creating is allowed.
    EXPECT_EQ(doc->FindOrCreateCodePath(999, QStringLiteral("x"), true), 0);
}

TEST_F(CodePathsTest, SubtreesAreListedAndCopied)
{
    const int s = doc->FindOrCreateCodePath(0, QStringLiteral("S"), true);
    doc->FindOrCreateCodePath(0, QStringLiteral("S\\a\\b"), true);
    doc->FindOrCreateCodePath(0, QStringLiteral("S\\c"), true);
    const int p = doc->FindOrCreateCodePath(0, QStringLiteral("P"), true);
    const int t = doc->FindOrCreateCodePath(0, QStringLiteral("P\\T"), true);
    doc->FindOrCreateCodePath(0, QStringLiteral("P\\a"), true);

    QStringList paths{QStringLiteral("kept")};
    // Paths are added after what the list holds, each code before its subcodes, and the prefix is
    // put in front of the starting code as well.
    doc->CollectCodePaths(s, QStringLiteral("root"), paths);
    EXPECT_EQ(paths, QStringList({QStringLiteral("kept"), QStringLiteral("root\\S"),
                                  QStringLiteral("root\\S\\a"), QStringLiteral("root\\S\\a\\b"),
                                  QStringLiteral("root\\S\\c")}));

    // Beside T: under T's parent P, reusing P\a.
    const int before = Count(TOPIC_CODEWORDS);
    EXPECT_TRUE(doc->CopySubcodeTree(s, t, false));
    // Only the subcodes of S are copied, not S itself. a is already there under P, so the two new
    // codes are b and c.
    EXPECT_EQ(Count(TOPIC_CODEWORDS), before + 2);
    EXPECT_NE(doc->FindOrCreateCodePath(p, QStringLiteral("a\\b"), false), 0);
    EXPECT_NE(doc->FindOrCreateCodePath(p, QStringLiteral("c"), false), 0);
    // Into T itself; a missing target beside which nothing can go.
    EXPECT_TRUE(doc->CopySubcodeTree(s, t, true));
    EXPECT_NE(doc->FindOrCreateCodePath(t, QStringLiteral("a\\b"), false), 0);
    EXPECT_FALSE(doc->CopySubcodeTree(s, 999, false));
    // Into its own subtree: what was there is copied once.
    const int a = doc->FindOrCreateCodePath(s, QStringLiteral("a"), false);
    EXPECT_TRUE(doc->CopySubcodeTree(s, a, true));
    EXPECT_NE(doc->FindOrCreateCodePath(a, QStringLiteral("a\\b"), false), 0);
    // A copy that followed the tree while it grew would meet the new a inside a and copy it again;
    // this path shows that it does not.
    EXPECT_EQ(doc->FindOrCreateCodePath(a, QStringLiteral("a\\a"), false), 0);
}

TEST_F(CodePathsTest, DepthsAndAncestors)
{
    const int a = AddCode(0, QStringLiteral("A"));
    const int b = AddCode(a, QStringLiteral("B"));
    const int c = AddCode(b, QStringLiteral("C"));
    const int d = AddCode(a, QStringLiteral("D"));
    const int e = AddCode(d, QStringLiteral("E"));
    AddCode(e, QStringLiteral("F"));

    // The second argument is the depth of the starting code itself. With A at 1, the leaf C lies
    // at 3 and F at 4, so the smaller one, 3, is the answer.
    EXPECT_EQ(doc->GetMinLeafDepth(a, 1), 3);
    EXPECT_EQ(doc->GetMinLeafDepth(c, 5), 5);
    EXPECT_EQ(doc->GetMinLeafDepth(0, 0), 3);
    AddCode(0, QStringLiteral("Leaf"));
    EXPECT_EQ(doc->GetMinLeafDepth(0, 0), 1);

    struct Case {
        int ancestor, code;
        bool expected;
    };
    // A code is not its own ancestor. 0 stands above every existing code, but not above 999, which
    // does not exist.
    const Case cases[] = {{a, c, true},  {b, c, true},  {0, c, true},    {c, c, false},
                          {c, a, false}, {d, c, false}, {0, 999, false}, {a, 999, false}};
    for (const Case &k : cases)
        EXPECT_EQ(doc->IsCodeAncestor(k.ancestor, k.code), k.expected)
            << k.ancestor << " " << k.code;

    // A damaged file whose parents form a loop does not hang the walks.
    SetInt(TOPIC_CODEWORDS, a, CODE_FIELD_PARENT, c);
    // With A placed under C, climbing from A goes through C and B back to A and never meets E, so
    // the walk has to notice the loop and stop.
    EXPECT_FALSE(doc->IsCodeAncestor(e, a));
    QStringList paths;
    doc->CollectCodePaths(a, QString(), paths);
    // Each of the six codes is listed once, although A is now also a subcode of C.
    EXPECT_EQ(paths.size(), 6);
    doc->GetMinLeafDepth(a, 0);
}

TEST_F(CodePathsTest, NamesAndAuthorsAreListedOnce)
{
    AddCode(0, QStringLiteral(" Trust "));
    AddCode(0, QStringLiteral("trust"));
    AddCode(0, QStringLiteral("  "));
    AddCode(0, QStringLiteral("Doubt"));
    // Folded one character for one, as a typed name is folded for the check.
    AddCode(0, QString::fromUtf8("\u0130ZM\u0130R"));
    AddCode(0, QString::fromUtf8("\u0130stanbul"));
    QStringList names{QStringLiteral("hope"), QStringLiteral("DOUBT"), QStringLiteral("izmir")};
    doc->ListCodeNamesLowercase(names);
    EXPECT_EQ(names,
              QStringList({QStringLiteral("hope"), QStringLiteral("DOUBT"), QStringLiteral("izmir"),
                           QStringLiteral("trust"), QStringLiteral("istanbul")}));

    const int text = AddText(0, QStringLiteral("T"));
    const int code = AddCode(0, QStringLiteral("C"));
    AddCoding(text, code, QStringLiteral("Maria"));
    AddCoding(text, code, QStringLiteral("maria "));
    AddCoding(text, code, QString());
    AddCoding(text, code, QStringLiteral("Jon"));
    AddCoding(text, code, QString::fromUtf8("\u0130lse"));
    AddCoding(text, code, QStringLiteral("ilse"));
    QStringList authors;
    doc->ListCodingAuthors(authors);
    // Authors are compared without regard to case and outer spaces, the spelling met first is
    // kept, and a coding without an author adds nothing.
    EXPECT_EQ(authors, QStringList({QStringLiteral("Maria"), QStringLiteral("Jon"),
                                    QString::fromUtf8("\u0130lse")}));
}

TEST_F(CodePathsTest, MemosLinkedToCodes)
{
    const int a = AddCode(0, QStringLiteral("A"));
    const int b = AddCode(a, QStringLiteral("B"));
    const int c = AddCode(0, QStringLiteral("C"));
    // Writes the code list as 4-byte little-endian numbers. The checks are EXPECT and not ASSERT
    // because the lambda returns a key, and a failing ASSERT needs a function that returns void.
    auto addMemo = [this](QList<qint32> codes) {
        RowCursor row;
        EXPECT_TRUE(Store().NewRow(TOPIC_MEMOS, row, 0));
        const int key = row.GetKey();
        QByteArray bytes(codes.size() * 4, '\0');
        for (int i = 0; i < codes.size(); ++i)
            qToLittleEndian<qint32>(codes[i], bytes.data() + i * 4);
        FieldCell cell;
        EXPECT_TRUE(row.GetField(MEMO_FIELD_CODE_LIST, cell));
        cell.SetBlob(new QByteArray(bytes));
        EXPECT_TRUE(row.WriteRow(true, false));
        return key;
    };
    const int m1 = addMemo({a});
    const int m2 = addMemo({c, b});
    // This memo names a code that does not exist, so it must not appear among the memos linked to
    // codes; nor may the one with an empty list.
    const int m3 = addMemo({999});
    addMemo({});
    Reopen();

    QList<int> ids;
    EXPECT_TRUE(doc->FindMemosOfCode(a, ids));
    EXPECT_EQ(ids, QList<int>({m1}));
    doc->m_options.m_bIncludeSubcodes = true;
    ids.clear();
    doc->FindMemosOfCode(a, ids);
    // m2 is found through B, a subcode of A.
    EXPECT_EQ(ids, QList<int>({m1, m2}));
    ids.clear();
    EXPECT_TRUE(doc->FindCodeLinkedMemos(ids));
    EXPECT_EQ(ids, QList<int>({m1, m2}));
    (void)m3;

    QByteArray rtf("unchanged");
    // Without a memo the call returns false and leaves rtf as it was.
    EXPECT_FALSE(doc->GetCodeMemoRtf(a, rtf));
    bool created = false;
    doc->GetOrCreateCodeMemo(a, created, QString(), true);
    EXPECT_FALSE(doc->GetCodeMemoRtf(a, rtf)); // a memo without text
    EXPECT_EQ(rtf, QByteArray("unchanged"));
}

} // namespace
