/*
 * Tests how text is split into words, how stop words are kept out, and how word files are written
 * and read. TallyWords turns delimiters into blanks, drops words by length and stop list and adds
 * the rest to the totals; CWordCounter has to reach the same result in one pass. CStopList edits a
 * plain string list in place and keeps it sorted and free of duplicates. The delimiters are shared
 * by the whole process, so a test that changes them saves the old set first and puts it back.
 */
#include "data/tal_doc.h"
#include "platform/text_utils.h"
#include "wordfreq/stop_list.h"
#include "wordfreq/word_files.h"
#include "wordfreq/word_text.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

namespace
{

QHash<QString, int> Tally(CTalDoc &doc, const QString &input, int *taken = nullptr)
{
    // TallyWords rewrites the text it is given, so it gets a copy and the caller's string stays as
    // it was.
    QString text = input;
    QHash<QString, int> totals;
    const int n = doc.TallyWords(text, totals, nullptr);
    if (taken)
        *taken = n;
    return totals;
}

TEST(WordText, TallyFoldsSplitsAndKeepsTheLengthLimits)
{
    CTalDoc doc;
    int taken = 0;
    EXPECT_EQ(Tally(doc, QStringLiteral("Haus. haus"), &taken), (QHash<QString, int>{{QStringLiteral("haus"), 2}}));
    EXPECT_EQ(taken, 2);

    doc.m_wordSettings.m_bCaseSensitive = true;
    EXPECT_EQ(Tally(doc, QStringLiteral("Haus. haus")),
              (QHash<QString, int>{{QStringLiteral("Haus"), 1}, {QStringLiteral("haus"), 1}}));
    doc.m_wordSettings.m_bCaseSensitive = false;

    // 63 characters is the longest word taken; one of 64 is dropped whole, not cut.
    const QString w63(63, u'a');
    const QString w64(64, u'b');
    EXPECT_EQ(Tally(doc, w63 + u' ' + w64, &taken), (QHash<QString, int>{{w63, 1}}));
    EXPECT_EQ(taken, 1);
    EXPECT_EQ(CountWordsInText(w63 + u' ' + w64), 1);

    doc.m_wordSettings.m_nMinChars = 3;
    EXPECT_EQ(Tally(doc, QStringLiteral("ab abc"), &taken), (QHash<QString, int>{{QStringLiteral("abc"), 1}}));
    // The minimum length is a setting of the document, which CountWordsInText does not get, so
    // "ab" counts here.
    EXPECT_EQ(CountWordsInText(QStringLiteral("ab abc")), 2);

    // Delimiters, line breaks and runs of blanks separate words; the text is
    // normalised in place.
    doc.m_wordSettings.m_nMinChars = 1;
    QString text = QStringLiteral("a,b\r\nc\t(d)");
    QHash<QString, int> totals;
    QHash<QString, int> column;
    EXPECT_EQ(doc.TallyWords(text, totals, &column), 4);
    EXPECT_EQ(column, totals);
    // Each delimiter, tab or line break character becomes one blank, and one more is added at the
    // end, so 10 characters become 11. The two blanks after b come from the line break, those
    // after c from the tab and the bracket.
    EXPECT_EQ(text, QStringLiteral("a b  c  d  "));
}

TEST(WordText, StopListAddsRemovesAndIsConsulted)
{
    CTalDoc doc;
    int position = -1;
    EXPECT_TRUE(doc.AddStopWord(QStringLiteral("und"), &position));
    EXPECT_EQ(position, 0);
    // Positions are those in the sorted list at that moment: "der" goes in before "und" at 0, then
    // "die" between the two at 1.
    EXPECT_TRUE(doc.AddStopWord(QStringLiteral("der"), &position));
    EXPECT_EQ(position, 0);
    EXPECT_TRUE(doc.AddStopWord(QStringLiteral("die"), &position));
    EXPECT_EQ(position, 1);
    // A word already held in another case is not added again; position then tells where the held
    // one is.
    EXPECT_FALSE(doc.AddStopWord(QStringLiteral("Die"), &position));
    EXPECT_EQ(position, 1);
    EXPECT_EQ(doc.m_wordList, (QStringList{QStringLiteral("der"), QStringLiteral("die"), QStringLiteral("und")}));

    EXPECT_TRUE(doc.IsStopWord(QStringLiteral("UND")));
    EXPECT_EQ(Tally(doc, QStringLiteral("Der Hund und die Katze")),
              (QHash<QString, int>{{QStringLiteral("hund"), 1}, {QStringLiteral("katze"), 1}}));
    doc.m_wordSettings.m_bCaseSensitive = true;
    // Stop words match without regard to case even in a case-sensitive count, so "Der" is dropped
    // while "Hund" keeps its capital.
    EXPECT_EQ(Tally(doc, QStringLiteral("Der Hund")), (QHash<QString, int>{{QStringLiteral("Hund"), 1}}));
    doc.m_wordSettings.m_bCaseSensitive = false;

    // Off means not consulted, not emptied: the three words are there again once it is switched
    // on.
    doc.m_wordSettings.m_bUseStopList = 0;
    EXPECT_FALSE(doc.IsStopWord(QStringLiteral("und")));
    EXPECT_EQ(doc.m_wordList.size(), 3);
    doc.m_wordSettings.m_bUseStopList = 1;

    EXPECT_TRUE(doc.RemoveStopWord(QStringLiteral("DER")));
    EXPECT_FALSE(doc.RemoveStopWord(QStringLiteral("der")));

    QString text = QStringLiteral("a,b;;a");
    // false replaces the list, true adds to it. Empty pieces and repeats give no entry, and the
    // "C" added below is stored as "c".
    doc.SetStopListText(text, false);
    EXPECT_EQ(doc.m_wordList, (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    QString more = QStringLiteral("C a");
    doc.SetStopListText(more, true);
    EXPECT_EQ(doc.m_wordList, (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
    QString joined;
    doc.JoinWordList(joined);
    EXPECT_EQ(joined, QStringLiteral("a\r\nb\r\nc\r\n"));
}

TEST(WordText, StopListMatchesWordByWordAdding)
{
    // Setting a text at once gives the list that adding its words one by one gives.
    QStringList once;
    QStringList single;
    QString text = QStringLiteral("zeta Alpha beta alpha Ärger äRGER b a zz z");
    // CStopList works on the list passed to it, so a temporary is enough and the words end up in
    // once. The sample repeats words in another case, with an umlaut too.
    CStopList(once).SetText(text, false);
    for (const QString &w : QStringLiteral("zeta Alpha beta alpha Ärger äRGER b a zz z").split(u' '))
        CStopList(single).Add(w);
    EXPECT_EQ(once, single);
}

TEST(WordText, WordFilesReadBothFormsAndRefuseWhatIsNotText)
{
    QTemporaryDir dir;
    auto write = [&](const QString &name, const QByteArray &bytes) {
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return dir.filePath(name);
    };
    QString text;
    // Written by the program: FF FE, UTF-16LE.
    const QString written = dir.filePath(QStringLiteral("w.txt"));
    ASSERT_TRUE(WriteWordTextFile(written, QStringLiteral("\u00e4b\r\n")));
    QFile check(written);
    ASSERT_TRUE(check.open(QIODevice::ReadOnly));
    // The mark takes 2 bytes and the four characters 2 bytes each, 10 in all. The literal is split
    // before b because b is a hex digit and would be read as part of the escape.
    EXPECT_EQ(check.readAll(), QByteArray("\xFF\xFE\xE4\x00" "b\x00\r\x00\n\x00", 10));
    EXPECT_EQ(ReadWordTextFile(written, text), WordFileStatus::Ok);
    EXPECT_EQ(text, QStringLiteral("\u00e4b\r\n"));

    struct Case {
        QByteArray bytes;
        WordFileStatus status;
        QString text;
    };
    // The lengths are given because some of the bytes are zero. After FF FE an odd last byte is
    // dropped, and a zero character makes either form binary. A refused file also empties text,
    // which still holds the result of the case before.
    const Case cases[] = {
        {QByteArray("\xE4rger und", 9), WordFileStatus::Ok, QStringLiteral("\u00e4rger und")}, // 8-bit
        {QByteArray("\xFF\xFEh\x00i\x00!", 7), WordFileStatus::Ok, QStringLiteral("hi")},        // cut
        {QByteArray("ab\0cd", 5), WordFileStatus::Binary, QString()},
        {QByteArray("\xFF\xFE" "a\x00\x00\x00", 6), WordFileStatus::Binary, QString()},
        {QByteArray(), WordFileStatus::Ok, QString()},
    };
    int i = 0;
    for (const Case &c : cases) {
        const QString path = write(QStringLiteral("f%1").arg(i++), c.bytes);
        EXPECT_EQ(ReadWordTextFile(path, text), c.status) << i;
        EXPECT_EQ(text, c.text) << i;
    }
    EXPECT_EQ(ReadWordTextFile(dir.filePath(QStringLiteral("missing")), text), WordFileStatus::Unreadable);
    EXPECT_EQ(ReadWordTextFile(dir.path(), text), WordFileStatus::Unreadable);

    // Over 64 MB: refused without reading it whole.
    const QString big = dir.filePath(QStringLiteral("big"));
    QFile file(big);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // One byte over the limit is the smallest size refused, and resize() reaches it without the
    // test writing any data.
    ASSERT_TRUE(file.resize(MAX_WORD_FILE_BYTES + 1));
    file.close();
    EXPECT_EQ(ReadWordTextFile(big, text), WordFileStatus::TooLarge);

    // A file that cannot be replaced stays as it was.
    const QString folder = dir.filePath(QStringLiteral("sub"));
    ASSERT_TRUE(QDir().mkdir(folder));
    EXPECT_FALSE(WriteWordTextFile(folder, QStringLiteral("x")));
}

TEST(WordText, DefaultDelimitersStayWhenNoneAreSet)
{
    // These sizes hold only while the built-in delimiters are in force, which is why the tests
    // that set others restore them.
    EXPECT_EQ(GetWordDelimiters(false).size(), 43);
    EXPECT_EQ(GetWordDelimiters(true).size(), 47);
    const QString saved = GetWordDelimiters(false);
    SetWordDelimiters(QStringLiteral("- x"));
    // Now the hyphen and x divide and the dot does not: a, b and c.d. With the saved set back the
    // words are a-bxc and d, so 2.
    EXPECT_EQ(CountWordsInText(QStringLiteral("a-bxc.d")), 3);
    // A no-break space parts words even when the user's list lacks it.
    EXPECT_EQ(CountWordsInText(QStringLiteral("wei\u00DF\u00A0wei\u00DF\u2009y")), 3);
    SetWordDelimiters(saved);
    EXPECT_EQ(CountWordsInText(QStringLiteral("a-bxc.d")), 2);
}

// A dash between times or words parts them, whatever the user's list; the
// hyphen keeps a word whole.
TEST(WordText, DashesPartWordsAndHyphensDoNot)
{
    CTalDoc doc;
    const QString text = QStringLiteral("06:00–09:30 Nord—Süd Ost-West");
    const QHash<QString, int> expected{{QStringLiteral("06"), 1},   {QStringLiteral("00"), 1},
                                       {QStringLiteral("09"), 1},   {QStringLiteral("30"), 1},
                                       {QStringLiteral("nord"), 1}, {QStringLiteral("süd"), 1},
                                       {QStringLiteral("ost-west"), 1}};
    EXPECT_EQ(Tally(doc, text), expected);
    const QString saved = GetWordDelimiters(false);
    SetWordDelimiters(QStringLiteral(":"));
    // With just the colon in the list the words are the same, since blanks and both dashes part
    // words on their own.
    EXPECT_EQ(Tally(doc, text), expected);
    EXPECT_EQ(CountWordsInText(text), 7);
    SetWordDelimiters(saved);
}

// German text: "weiß" after a no-break space and a quoted word count as the
// same words as the plain ones.
TEST(WordText, TypographicMarksAndEverySpaceDelimitWords)
{
    QString text = QStringLiteral("wei\u00DF \u00A0wei\u00DF \u201Cwork\u201D \u201EHaus\u201C \u00ABwork\u00BB \u2018x\u2019 \u201AHof\u2018 \u203Ay\u2039");
    // One mark becomes one blank, which leaves runs of blanks, so the split has to skip empty
    // parts.
    NormalizeWordText(text, false);
    EXPECT_EQ(text.split(u' ', Qt::SkipEmptyParts),
              QStringLiteral("wei\u00DF wei\u00DF work Haus work x Hof y").split(u' '));
    QStringList runs;
    const CWordDelimiterTable delimiters;
    ForEachWordRun(QStringLiteral("\u201Cwork\u201D\u00A0wei\u00DF\u202Fx"), delimiters,
                   [&runs](QStringView run) { runs << run.toString(); });
    EXPECT_EQ(runs, (QStringList{QStringLiteral("work"), QStringLiteral("wei\u00DF"), QStringLiteral("x")}));
}

} // namespace

#include "wordfreq/word_counter.h"

#include <QRandomGenerator>

namespace
{

TEST(WordText, OnePassCounterGivesWhatNormaliseAndSplitGive)
{
    // The fixed seed gives the same texts on each run, so a failing round can be repeated.
    QRandomGenerator random(17);
    // Indexing picks single UTF-16 units, so the last two letters, which need two units each, can
    // come out as halves or in the wrong order. U+0130 is a hard case for folding, as its full
    // lower-case form is two code points.
    const QString alphabet = QStringLiteral("aAbB\u00c4\u00e4\u0130\u03a3 .,\r\n\t-") + QString::fromUcs4(U"\U00010400\U00010428");
    for (int round = 0; round < 400; ++round) {
        CTalDoc doc;
        doc.m_wordSettings.m_bCaseSensitive = random.bounded(2) == 1;
        doc.m_wordSettings.m_nMinChars = 1 + random.bounded(3);
        QString stops = QStringLiteral("a \u00e4 ab");
        doc.SetStopListText(stops, false);
        doc.m_wordSettings.m_bUseStopList = random.bounded(2);
        QString text;
        const int length = random.bounded(200);
        for (int i = 0; i < length; ++i)
            text += alphabet[random.bounded(int(alphabet.size()))];
        // Adds 64 to 66 times x, which is past the limit of 63 characters for a word.
        if (round % 7 == 0)
            text += QString(64 + random.bounded(3), u'x');

        QString copy = text;
        QHash<QString, int> expected;
        const int expectedTaken = doc.TallyWords(copy, expected, nullptr);

        // The counter gets the untouched text, because TallyWords has changed its copy. It has one
        // column, so the column count of a word must equal its total.
        CWordCounter counter(doc.m_wordSettings, doc.m_wordList, 1);
        const int taken = counter.Tally(text, 0);
        QHash<QString, int> got;
        for (int w = 0; w < counter.DistinctWords(); ++w) {
            got.insert(counter.Word(w), counter.Total(w));
            EXPECT_EQ(counter.ColumnCount(0, w), counter.Total(w));
        }
        ASSERT_EQ(taken, expectedTaken) << round;
        ASSERT_EQ(got, expected) << round;
    }
}

} // namespace

// A stop list holds words only: numbers at the limits of an int, and beyond,
// are words like any other.
TEST(WordText, StopListFileNumbersAreWords)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("numbers.txt"));
    // The first two numbers are the limits of a 32-bit int, and twenty nines do not fit into 64
    // bits either.
    ASSERT_TRUE(WriteWordTextFile(path, QStringLiteral("2147483647 -2147483648\r\n99999999999999999999\r\n")));
    QString text;
    ASSERT_EQ(ReadWordTextFile(path, text), WordFileStatus::Ok);
    QStringList words;
    CStopList list(words);
    list.SetText(text, false);
    EXPECT_TRUE(list.Contains(QStringLiteral("2147483647")));
    EXPECT_TRUE(list.Contains(QStringLiteral("99999999999999999999")));
    // A failed conversion to a number would leave 0, so its absence shows that the words were kept
    // as text.
    EXPECT_FALSE(list.Contains(QStringLiteral("0")));
}
