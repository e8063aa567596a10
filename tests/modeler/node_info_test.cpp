/*
 * Checks the tip GetNodeInfo builds for a map node: from a linked file in the first test, from
 * table rows in the second. There FakeRows answers the lookups out of hashes the test fills, and
 * one NodeInfo is reused from node to node, so text left over from an earlier call would show. The
 * last test calls MemoHeaderLine alone to fix its date format. g_backupDir and the default QLocale
 * are shared by the whole process and outlive a test.
 */
#include "modeler/node_info.h"
#include "shell/app_globals.h"
#include "support/locale_scope.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace
{
// The main window's rows as a table.
struct FakeRows : CNodeInfoSource {
    // The return value says whether the lookup worked, exists whether a row was found. Without a
    // row, weight and rtf keep what the caller had in them.
    bool CodingRow(int id, bool &exists, int &weight, QByteArray &rtf) override
    {
        exists = codings.contains(id);
        if (exists) {
            weight = codings[id].first;
            rtf = codings[id].second;
        }
        return answer;
    }
    bool MemoRow(int id, bool &exists, NodeMemo &memo) override
    {
        exists = memos.contains(id);
        if (exists)
            memo = memos[id];
        return answer;
    }
    bool MemoIdOf(int topic, int id, bool &exists, int &memoId) override
    {
        // Topic and id share one key: topic 5 with id 9 is 5009. Ids must stay below 1000, or two
        // pairs could meet.
        exists = memoIds.contains(topic * 1000 + id);
        // value() gives 0 for an absent key, so exists is what tells a missing row from a stored
        // memo id of 0.
        memoId = memoIds.value(topic * 1000 + id);
        return answer;
    }
    QString CodingText(int id) override { return QStringLiteral("segment %1").arg(id); }
    bool answer = true;
    QHash<int, QPair<int, QByteArray>> codings;
    QHash<int, NodeMemo> memos;
    QHash<int, int> memoIds;
};

MapNode ObjectNode(int topic, int id)
{
    MapNode n;
    n.m_nObjectTopic = topic;
    n.m_nObjectId = id;
    return n;
}
} // namespace

TEST(NodeInfo, GeoLinkFileAndTheirOrder)
{
    QTemporaryDir dir;
    // The upper-case extension must still be taken for a KML file.
    const QString kml = dir.filePath(QStringLiteral("place.KML"));
    QFile f(kml);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("<kml><Document><Placemark><name>Hut</name><Point><coordinates>1,2</coordinates></Point>"
            "</Placemark></Document></kml>");
    f.close();
    QDir(dir.path()).mkdir(QStringLiteral("ext"));
    g_backupDir = dir.filePath(QStringLiteral("ext"));
    QFile::copy(kml, dir.filePath(QStringLiteral("ext/report.pdf")));

    MapNode n;
    n.m_strGeoLink = kml;
    // This folder plays no part in the result; the file name alone leads to the copy in ext.
    n.m_strLinkFile = QStringLiteral("/elsewhere/report.pdf");
    NodeInfo info;
    ASSERT_TRUE(GetNodeInfo(n, true, nullptr, info));
    EXPECT_TRUE(info.text.startsWith(QStringLiteral("Hut\r")));
    EXPECT_FALSE(info.rich);
    EXPECT_EQ(info.height, 32);
    // Off the marker the linked file shows, as its copy in the external folder.
    ASSERT_TRUE(GetNodeInfo(n, false, nullptr, info));
    EXPECT_EQ(info.text, dir.filePath(QStringLiteral("ext/report.pdf")));

    n.m_strGeoLink = QStringLiteral("/maps/place.gpx");
    ASSERT_TRUE(GetNodeInfo(n, true, nullptr, info));
    EXPECT_EQ(info.text, n.m_strGeoLink);

    // A damaged or empty file gives an empty tip, no stall and no failure.
    const QString bad = dir.filePath(QStringLiteral("bad.kml"));
    QFile b(bad);
    ASSERT_TRUE(b.open(QIODevice::WriteOnly));
    b.write("<kml><Document><Placem");
    b.close();
    n.m_strGeoLink = bad;
    ASSERT_TRUE(GetNodeInfo(n, true, nullptr, info));
    EXPECT_TRUE(info.text.isEmpty());
    // The temporary folder goes away with this test, so the global must not keep pointing there.
    g_backupDir.clear();
}

TEST(NodeInfo, SegmentsAndMemosFromTheRows)
{
    FakeRows rows;
    // A weight of 0 is still written out, as "(0)".
    rows.codings[4] = {0, QByteArray("{\\rtf1 seg}")};
    NodeMemo full{QStringLiteral("Idea"), QStringLiteral("Ann"), QDateTime(QDate(2024, 3, 5), QTime(10, 0)),
                  QByteArray("{\\rtf1 memo}")};
    NodeMemo untitled = full;
    untitled.title.clear();
    untitled.rtf.clear();
    rows.memos[1] = full;
    rows.memos[2] = untitled;
    rows.memoIds[5 * 1000 + 9] = 1;
    rows.memoIds[8 * 1000 + 3] = 0;

    NodeInfo info;
    ASSERT_TRUE(GetNodeInfo(ObjectNode(10, 4), false, &rows, info));
    EXPECT_EQ(info.text, QStringLiteral("segment 4 (0)\r"));
    EXPECT_TRUE(info.rich);
    EXPECT_EQ(info.height, 160);

    const QString date = QStringLiteral("2024-03-05"); // the tests' C locale
    // Topic 5 takes two lookups: MemoIdOf turns 5009 into memo 1, then MemoRow fetches that memo.
    ASSERT_TRUE(GetNodeInfo(ObjectNode(5, 9), false, &rows, info));
    EXPECT_EQ(info.text, QStringLiteral("Idea (Ann, ") + date + QStringLiteral(")\r"));
    EXPECT_EQ(info.rtf, full.rtf);
    // A memo without text never shows the previous node's.
    ASSERT_TRUE(GetNodeInfo(ObjectNode(11, 2), false, &rows, info));
    EXPECT_EQ(info.text, QStringLiteral("Ann, ") + date + QStringLiteral("\r"));
    EXPECT_TRUE(info.rtf.isEmpty());
    untitled.author.clear();
    EXPECT_EQ(MemoHeaderLine(untitled), date + QStringLiteral("\r"));

    EXPECT_FALSE(GetNodeInfo(ObjectNode(8, 3), false, &rows, info));  // a code without memo
    EXPECT_FALSE(GetNodeInfo(ObjectNode(10, 77), false, &rows, info)); // deleted object
    EXPECT_FALSE(GetNodeInfo(ObjectNode(2, 1), false, &rows, info));   // text group
    EXPECT_FALSE(GetNodeInfo(ObjectNode(0, 0), false, &rows, info));
    // The coding is still in the table, so the failed lookup alone makes this call return false.
    rows.answer = false;
    EXPECT_FALSE(GetNodeInfo(ObjectNode(10, 4), false, &rows, info));
}

// A memo's date is written as the user writes dates (German here), whatever
// language the interface speaks (English here).
TEST(NodeInfo, AMemosDateFollowsTheUsersLocaleNotTheInterfaces)
{
    // A default-constructed QLocale copies the current default, kept here to be put back.
    const QLocale interface;
    const CLocaleScope locales({"de_DE.UTF-8"});
    if (locales.Missing() != nullptr)
        GTEST_SKIP() << locales.Missing() << " is not installed";
    // A date formatted with this default would put the month first, so 05.03.2024 can't come from
    // it.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const NodeMemo memo{QStringLiteral("Idea"), QStringLiteral("Ann"),
                        QDateTime(QDate(2024, 3, 5), QTime(10, 0)), QByteArray()};
    const QString line = MemoHeaderLine(memo);
    QLocale::setDefault(interface);
    EXPECT_EQ(line.toStdString(), "Idea (Ann, 05.03.2024)\r");
}
