// The container of older archives and the readers of its members.

#include "data/legacy_archive.h"
#include "data/legacy_members.h"
#include "support/legacy_archive_writer.h"
#include "support/test_strings.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace legacy_writer;

namespace
{

QByteArray ReadAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<none>");
}

// Gives each test a temporary folder with the archive a.tla and, next to it, the folder out for
// its members. prefix is that folder with a closing slash, so a member name can be appended
// directly, as in prefix + "1.TLG".
class LegacyArchiveTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The reasons of a refusal, as the string database gives them.
        QHash<int, QString> reasons;
        for (int id = 181540; id <= 181572; ++id)
            reasons.insert(id, QStringLiteral("REASON%1 %s").arg(id));
        // Replaces the general text the loop stored under this id. The nesting test looks for the
        // limit, 64, in the reason, so this text needs a place for it.
        reasons.insert(181567, QStringLiteral("NESTED DEEPER THAN %s LEVELS"));
        UseUiStrings(reasons);
        ASSERT_TRUE(work.isValid());
        ASSERT_TRUE(QDir(work.path()).mkpath(QStringLiteral("out")));
        out = work.filePath(QStringLiteral("out"));
        prefix = out + QLatin1Char('/');
        archive = work.filePath(QStringLiteral("a.tla"));
    }
    // Replaces the archive file with the given bytes and extracts it. The folder out is not
    // emptied first: members of an earlier call stay there, so a test that extracts repeatedly has
    // to clear it where they matter.
    bool Extract(const QByteArray &bytes, QString *reason = nullptr)
    {
        QFile file(archive);
        // EXPECT, since the ASSERT macros of GoogleTest return without a value and do not compile
        // in a function returning bool.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        file.close();
        return ExtractLegacyArchiveTo(archive, out, reason);
    }
    QStringList Members() const { return QDir(out).entryList(QDir::Files, QDir::Name); }

    QTemporaryDir work;
    QString out;
    QString prefix;
    QString archive;
};

TEST_F(LegacyArchiveTest, MemberNamesFollowKindAndNumber)
{
    // Kinds 0 and 8 give a fixed name whatever the number. Kinds 1 to 3 put 001 before the number
    // padded to five digits, so 65535 still fits, while kind 6 pads to eight digits. A kind
    // without a name gives an empty string.
    EXPECT_EQ(LegacyMemberName(0, 9), QStringLiteral("1.TOB"));
    EXPECT_EQ(LegacyMemberName(1, 7), QStringLiteral("00100007.TT"));
    EXPECT_EQ(LegacyMemberName(2, 65535), QStringLiteral("00165535.TZ"));
    EXPECT_EQ(LegacyMemberName(3, 12), QStringLiteral("00100012.TVR"));
    EXPECT_EQ(LegacyMemberName(6, 42), QStringLiteral("00000042.001"));
    EXPECT_EQ(LegacyMemberName(8, 0), QStringLiteral("1.TWN"));
    EXPECT_TRUE(LegacyMemberName(9, 1).isEmpty());
}

TEST_F(LegacyArchiveTest, ContainerCases)
{
    ArchiveWriter empty;
    EXPECT_TRUE(Extract(empty.Bytes()));
    EXPECT_EQ(empty.Bytes().size(), 37);
    EXPECT_TRUE(Members().isEmpty());

    ArchiveWriter w;
    w.Add(1, 3, "first");
    w.Add(5, 0, "");
    // Same kind and number as the first record, so the same file name: the later data wins.
    w.Add(1, 3, "second");
    w.AddRaw(2, 3, -5, QByteArray()); // below 1: no data
    // Kind 77 has no name of its own, so its data goes to the member of the record before it, here
    // 00100003.TZ.
    w.Add(77, 0, "replaces the break table");
    ASSERT_TRUE(Extract(w.Bytes()));
    EXPECT_EQ(Members(), (QStringList{"00100003.TT", "00100003.TZ", "1.TLG"}));
    EXPECT_EQ(ReadAll(prefix + "00100003.TT"), QByteArray("second"));
    EXPECT_EQ(ReadAll(prefix + "1.TLG"), QByteArray());
    EXPECT_EQ(ReadAll(prefix + "00100003.TZ"), QByteArray("replaces the break table"));
}

TEST_F(LegacyArchiveTest, DamagedContainersAreRefused)
{
    struct Case
    {
        const char *what;
        QByteArray bytes;
    };
    ArchiveWriter unknownFirst;
    // An unknown kind as the very first record has no earlier member to fall back on, so the
    // archive is refused.
    unknownFirst.Add(9, 1, "x");
    ArchiveWriter tooLong;
    // The head announces 10 bytes but only 5 follow.
    tooLong.AddRaw(1, 1, 10, "short");
    ArchiveWriter huge;
    // The largest signed 32-bit length: adding any offset to it in 32 bits would overflow, so the
    // bounds check has to hold here too.
    huge.AddRaw(1, 1, 0x7FFFFFFF, "x");
    ArchiveWriter halfHead;
    halfHead.Add(1, 1, "x");
    const QList<Case> cases{
        {"bad magic", QByteArray("TAL-ARX") + QByteArray(40, '\0')},
        {"short header", QByteArray("TAL-ARC") + QByteArray(10, '\0')},
        {"unknown first kind", unknownFirst.Bytes()},
        {"length past the end", tooLong.Bytes()},
        {"length 2^31-1", huge.Bytes()},
        {"half a record head", halfHead.Bytes() + QByteArray(5, '\1')},
        {"empty file", QByteArray()},
    };
    for (const Case &c : cases) {
        QString reason;
        EXPECT_FALSE(Extract(c.bytes, &reason)) << c.what;
        EXPECT_FALSE(reason.isEmpty()) << c.what;
    }
    // Bad magic extracts nothing.
    QDir(out).removeRecursively();
    // removeRecursively deletes the folder itself as well, so it must exist again before the next
    // extraction.
    QDir().mkpath(out);
    // Header size and record are well formed, 7 + 30 = 37 bytes and then one byte of data, which
    // leaves the magic as the only reason to refuse.
    EXPECT_FALSE(Extract(QByteArray("NOT-ARC") + QByteArray(30, '\0') + U16(1) + U16(1) + I32(1) + "x"));
    EXPECT_TRUE(Members().isEmpty());

    QString reason;
    EXPECT_FALSE(ExtractLegacyArchiveTo(work.path(), out, &reason)) << "a folder";
    EXPECT_FALSE(ExtractLegacyArchiveTo(work.filePath("missing.tla"), out, &reason));
    EXPECT_FALSE(reason.isEmpty());
}

TEST_F(LegacyArchiveTest, BodiesAndPositionsRebuildLineByLine)
{
    const QList<qint32> breaks{5, -9};
    // The sign of a break selects what is inserted: 5 puts a line end after five characters, -9 a
    // blank after nine. The "j" behind the last break is dropped, so the length is 5 + 1 + 4 + 1 =
    // 11.
    EXPECT_EQ(RebuildLegacyText("abcdefghij", breaks), QByteArray("abcde\rfghi "));
    EXPECT_EQ(LegacyRebuiltLength(10, breaks), 11);
    // Line ends of the body turn into blanks; a line end beyond the body ends the text.
    EXPECT_EQ(RebuildLegacyText("ab\r\ncd", {2, 6, 9}), QByteArray("ab\r  cd\r"));
    EXPECT_EQ(LegacyRebuiltLength(6, {2, 6, 9}), 8);

    const QList<int> starts = LegacyLineStarts(breaks);
    // The second line starts at 6: five characters and the inserted line end. The break -9 adds no
    // start.
    EXPECT_EQ(starts, (QList<int>{0, 6}));
    int start = -1;
    int end = -1;
    EXPECT_TRUE(ConvertLegacyPosition(starts, 2, 0, 2, 3, start, end));
    EXPECT_EQ(start, 6);
    EXPECT_EQ(end, 10);
    // A missing start line counts from 0, leaving the column 4 alone. The end may then lie before
    // the start and the call still succeeds; a missing end line, below, makes it fail.
    EXPECT_TRUE(ConvertLegacyPosition(starts, 9, 4, 1, 2, start, end)); // no start line
    EXPECT_EQ(start, 4);
    EXPECT_EQ(end, 3);
    EXPECT_FALSE(ConvertLegacyPosition(starts, 1, 0, 3, 0, start, end));
    EXPECT_FALSE(ConvertLegacyPosition({}, 1, 0, 1, 0, start, end));
}

TEST_F(LegacyArchiveTest, IndexReadsGroupsTextsAndTheCodeTree)
{
    Code child{"Child", 1, {{2, 0, 2, 3, 40, 7}}, {}};
    Code parent{"Parent", 0, {}, {child}};
    const QByteArray bytes =
        IndexMember("Project", {{"G", 1, {{"T1", 7}, {"T2", 65535}}}}, {parent, {"Solo", 0, {}, {}}});
    LegacyIndex index;
    QString reason;
    ASSERT_TRUE(ParseLegacyIndex(bytes, index, reason)) << reason.toStdString();
    EXPECT_EQ(index.projectName, QByteArray("Project"));
    ASSERT_EQ(index.groups.size(), 1);
    EXPECT_TRUE(index.groups[0].flag);
    ASSERT_EQ(index.groups[0].texts.size(), 2);
    EXPECT_EQ(index.groups[0].texts[1].number, -1); // stored as signed
    // The tree comes back as a flat list, each parent ahead of its children: Parent 0, Child 1,
    // Solo 2. A code's parent is an index into this list, -1 at the top level.
    ASSERT_EQ(index.codes.size(), 3);
    EXPECT_EQ(index.codes[0].name, QByteArray("Parent"));
    EXPECT_EQ(index.codes[1].parent, 0);
    EXPECT_TRUE(index.codes[1].flag);
    ASSERT_EQ(index.codes[1].codings.size(), 1);
    EXPECT_EQ(index.codes[1].codings[0].weight, 40);
    EXPECT_EQ(index.codes[1].codings[0].textNumber, 7);
    EXPECT_EQ(index.codes[2].parent, -1);
}

TEST_F(LegacyArchiveTest, HostileMembersAreRefused)
{
    LegacyIndex index;
    QString reason;
    // A count that runs past its member.
    EXPECT_FALSE(ParseLegacyIndex(Fixed("P") + U16(0) + U16(60000), index, reason));
    QByteArray texts = Fixed("P") + U16(0) + U16(1) + Fixed("G") + U16(0) + U16(500);
    EXPECT_FALSE(ParseLegacyIndex(texts, index, reason));
    EXPECT_FALSE(ParseLegacyIndex(Fixed("P") + U16(0) + U16(0) + U16(3) + Fixed("C"), index, reason));
    // 1,000 nested codes.
    Code deep{"c", 0, {}, {}};
    // Builds from the inside out, each round wrapping the code so far: 999 rounds give 1,000
    // levels. The 63 rounds below give exactly 64, the deepest nesting accepted.
    for (int i = 0; i < 999; ++i)
        deep = Code{"c", 0, {}, {deep}};
    EXPECT_FALSE(ParseLegacyIndex(IndexMember("P", {}, {deep}), index, reason));
    EXPECT_TRUE(reason.contains(QStringLiteral("64")));
    Code ok{"c", 0, {}, {}};
    for (int i = 0; i < 63; ++i)
        ok = Code{"c", 0, {}, {ok}};
    EXPECT_TRUE(ParseLegacyIndex(IndexMember("P", {}, {ok}), index, reason));
    // The refused calls above used the same index, so the count also shows that a parse does not
    // add to what an earlier one left.
    EXPECT_EQ(index.codes.size(), 64);

    QList<qint32> breaks;
    // Breaks are compared without their sign and must not decrease: 9, 5 and 5, -4 fail, while 5,
    // -5, 9 passes because equal positions are allowed. Bytes left over after the last break are
    // refused too.
    EXPECT_FALSE(ParseLegacyBreaks(BreakTable({9, 5}), breaks, reason));
    EXPECT_FALSE(ParseLegacyBreaks(BreakTable({5, -4}), breaks, reason));
    EXPECT_FALSE(ParseLegacyBreaks(BreakTable({5}) + "x", breaks, reason));
    EXPECT_TRUE(ParseLegacyBreaks(BreakTable({5, -5, 9}), breaks, reason));
    QList<LegacyVariable> vars;
    EXPECT_FALSE(ParseLegacyVariables(VariableRecord("a", 1, "", 1) + "x", vars, reason));
    LegacyMemo memo;
    EXPECT_FALSE(ParseLegacyMemo(MemoMember(1, 1, "t", "a", 1, 1, 2000, {}, "text").chopped(1), memo, reason));
    EXPECT_FALSE(ParseLegacyMemo(U16(1) + U16(1) + Fixed("t") + Fixed("a") + U16(1) + U16(1) + U16(1) + U16(900),
                                 memo, reason));
    QList<int> numbers;
    EXPECT_FALSE(ParseLegacyCodeNumbers("abc", numbers, reason));
}

TEST_F(LegacyArchiveTest, EveryCutOfAnArchiveIsRefused)
{
    const QByteArray whole = SampleArchive();
    LegacyProject project;
    QString member;
    QString reason;
    ASSERT_TRUE(Extract(whole));
    ASSERT_TRUE(LoadLegacyProject(prefix, project, member, reason)) << reason.toStdString();
    // A cut between two records can leave a well-formed shorter container, which extracts without
    // complaint; the load then has to notice what is absent.
    for (qsizetype cut = 0; cut < whole.size(); ++cut) {
        // Without this, members of the whole archive extracted above would still be there and
        // could make the load succeed for a cut one.
        QDir(out).removeRecursively();
        QDir().mkpath(out);
        const bool refused = !Extract(whole.left(cut)) || !LoadLegacyProject(prefix, project, member, reason);
        EXPECT_TRUE(refused) << "cut at " << cut;
    }
}

TEST_F(LegacyArchiveTest, ProjectLoadNamesTheDamagedMember)
{
    ArchiveWriter w;
    // Extraction does not look into members, so the decreasing breaks only surface in the load.
    // The index refers to text 1, which leads to its break table.
    w.Add(2, 1, BreakTable({8, 4}));
    w.Add(0, 0, IndexMember("P", {{"G", 0, {{"T", 1}}}}, {}));
    ASSERT_TRUE(Extract(w.Bytes()));
    LegacyProject project;
    QString member;
    QString reason;
    EXPECT_FALSE(LoadLegacyProject(prefix, project, member, reason));
    EXPECT_EQ(member, QStringLiteral("00100001.TZ"));

    // The index of the first archive would otherwise remain as 1.TOB and be found by the second
    // load.
    QDir(out).removeRecursively();
    QDir().mkpath(out);
    ArchiveWriter noIndex;
    noIndex.Add(1, 1, "body");
    ASSERT_TRUE(Extract(noIndex.Bytes()));
    EXPECT_FALSE(LoadLegacyProject(prefix, project, member, reason));
    EXPECT_EQ(member, QStringLiteral("1.TOB"));
}

} // namespace
