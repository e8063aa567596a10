// Values of a real project file that a damage changed: a text's stored words,
// the marks of the numbers given, the list of emptied marks, the sort field
// of a topic. What they no longer say is not trusted: nothing is made of it,
// nothing is written over it, and the user hears of it.

#include "object_doc_fixture.h"
#include "project_doc_support.h"

#include "data/coding_fields.h"
#include "data/object_rich_text.h"
#include "data/object_rows.h"
#include "data/packed_blob.h"
#include "data/pane_records.h"
#include "data/text_value.h"
#include "platform/rich_text_document.h"
#include "platform/sql_database.h"

#include <QFile>

#include <limits>

namespace
{

constexpr int IDS_TEXT_UNREADABLE = 180300;
constexpr int IDS_TEXTS_UNREADABLE = 180301;
constexpr int IDS_TEXT_LEFT_OUT = 181300;
constexpr int IDS_KEY_MARKS_SET_BACK = 181302;
constexpr int IDS_KEY_MARK_LINE = 181303;
constexpr int IDS_KEYS_USED_UP = 181304;
constexpr int IDS_SORT_FIELDS_UNUSABLE = 181305;

// The corrections of a first opening, each marked as not yet done.
const QStringList FIRST_OPEN_MARKERS = {
    QStringLiteral("RichText"),      QStringLiteral("MemoParagraph"),
    QStringLiteral("CodingsType"),   QStringLiteral("CodingsParagraph3"),
    QStringLiteral("CodingsTxtGroup"), QStringLiteral("RangesInTexts2"),
};

QString Query(const QString &path, const QString &sql, const QList<CSqlValue> &args = {})
{
    CSqlDatabase db;
    if (!db.Open(path, SqlOpenMode::Exclusive))
        return QStringLiteral("<not opened>");
    return db.QueryValue(sql, args).ToText();
}

bool Execute(const QString &path, const QString &sql, const QList<CSqlValue> &args = {})
{
    CSqlDatabase db;
    return db.Open(path, SqlOpenMode::Exclusive) && db.Execute(sql, args);
}

// What the file holds of one text and its codings.
QString StoredText(const QString &path, int text)
{
    const QList<CSqlValue> id{CSqlValue::FromInt(text)};
    return Query(path,
                 QStringLiteral("SELECT typeof(Size) || ' ' || Size || ' ' || typeof(Text) || ' ' || "
                                "length(Text) || ' ' || hex(substr(Text, 1, 12)) || ' ' || "
                                "hex(substr(Text, -12)) FROM Texts WHERE ID=?1"),
                 id) +
           QStringLiteral("\n") +
           Query(path,
                 QStringLiteral("SELECT group_concat(ID || ':' || StartChar || '-' || FinishChar "
                                "|| '/' || StartPara || '-' || FinishPara, ', ') FROM "
                                "(SELECT * FROM Codings WHERE TextID=?1 ORDER BY ID)"),
                 id);
}

// Where the codings of a text stand in the file.
QString CodingRanges(const QString &path, int text)
{
    return Query(path,
                 QStringLiteral("SELECT group_concat(ID || ':' || StartChar || '-' || FinishChar, "
                                "', ') FROM (SELECT * FROM Codings WHERE TextID=?1 ORDER BY ID)"),
                 {CSqlValue::FromInt(text)});
}

class DamagedValuesTest : public ObjectDocTest
{
protected:
    void SetUp() override
    {
        ObjectDocTest::SetUp();
        UseUiStrings({{1042, QStringLiteral("Text")},
                      {IDS_TEXT_UNREADABLE, QStringLiteral("UNREADABLE %s")},
                      {IDS_TEXTS_UNREADABLE, QStringLiteral("UNREADABLE:")},
                      {IDS_TEXT_LEFT_OUT, QStringLiteral("LEFT OUT %s")},
                      {IDS_KEY_MARKS_SET_BACK, QStringLiteral("MARKS SET BACK:")},
                      {IDS_KEY_MARK_LINE, QStringLiteral("%s %s->%s")},
                      {IDS_KEYS_USED_UP, QStringLiteral("USED UP %s %s")},
                      {IDS_SORT_FIELDS_UNUSABLE, QStringLiteral("UNSORTED:")},
                      {142305, QStringLiteral("MENDED:")},
                      {181308, QStringLiteral("SIZES:")},
                      {181309, QStringLiteral("NOT OPENED %s: LIST NAMES %s FOR %s")},
                      {180302, QStringLiteral("MENDED OR DROPPED:")}});
    }

    // A text of 30 paragraphs with 25 codings spread over it, and a sound
    // text beside it; the file is closed afterwards.
    void MakeTexts()
    {
        QStringList paragraphs;
        for (int i = 1; i <= 30; ++i)
            paragraphs << QStringLiteral("Paragraph %1 holds the words of an interview.").arg(i);
        words = paragraphs.join(u'\n');
        const int group = AddGroup(QStringLiteral("G"));
        text = AddText(group, QStringLiteral("Interview"));
        SetBlob(text, RichTextFromPlainText(words));
        SetInt(TOPIC_TEXTS, text, TEXT_FIELD_SIZE, int(words.size()));
        code = AddCode(0, QStringLiteral("C"));
        for (int i = 0; i < 25; ++i) {
            const int start = i * int(words.size() / 25);
            codings << AddRow(TOPIC_CODINGS, {{CodingField::TEXT_ID, text},
                                              {CodingField::CODE, code},
                                              {CodingField::START_CHAR, start},
                                              {CodingField::FINISH_CHAR, start + 30}});
        }
        SetInt(TOPIC_TEXTS, text, TEXT_FIELD_CODES, int(codings.size()));
        sound = AddText(group, QStringLiteral("Sound"));
        SetBlob(sound, RichTextFromPlainText(QStringLiteral("Alpha beta gamma interview.")));
        pane.reset();
        doc.reset();
    }

    void SetBlob(int id, const QByteArray &rtf)
    {
        RowCursor row;
        ASSERT_TRUE(Store().ReadRow(TOPIC_TEXTS, id, row, false));
        SetRowBlob(row, TEXT_FIELD_TEXT, rtf);
        ASSERT_TRUE(row.WriteRow(true, false));
    }

    // Puts `bytes` in place of the text's stored value, as a damage would.
    void Damage(const QByteArray &bytes)
    {
        ASSERT_TRUE(Execute(path, QStringLiteral("UPDATE Texts SET Text=?1 WHERE ID=?2"),
                            {CSqlValue::FromBlob(bytes), CSqlValue::FromInt(text)}));
    }

    QByteArray Stored()
    {
        CSqlDatabase db;
        EXPECT_TRUE(db.Open(path, SqlOpenMode::Exclusive));
        return db.QueryValue(QStringLiteral("SELECT Text FROM Texts WHERE ID=?1"),
                             {CSqlValue::FromInt(text)})
            .ToBlob();
    }

    void AskFirstOpen()
    {
        for (const QString &key : FIRST_OPEN_MARKERS)
            ASSERT_TRUE(Execute(path, QStringLiteral("DELETE FROM sys_Setup WHERE [Key]=?1"),
                                {CSqlValue::FromText(key)}));
    }

    // Opens the file as the program does; what it says goes to `told`.
    void OpenAsProgram()
    {
        told.messages.clear();
        pane.reset();
        doc.reset();
        ASSERT_NO_FATAL_FAILURE(OpenProjectAsTheProgram(doc, path, &told));
    }

    QStringList Told(const QString &prefix) const { return told.messages.filter(prefix); }

    QString words;
    int text = 0, sound = 0, code = 0;
    QList<int> codings;
    RecordingSink told;
};

// One flipped bit of the packed marker leaves bytes that are neither packed
// nor rich text. The first opening (every correction asked for) and every
// later one name the text once and leave it, its size and its codings as
// they are; the text is not opened.
TEST_F(DamagedValuesTest, AFlippedMarkerIsNamedAtEveryOpeningAndLeftAlone)
{
    MakeTexts();
    QByteArray bytes = Stored();
    ASSERT_TRUE(IsPackedBlob(bytes.constData(), bytes.size()));
    bytes[1] = char(bytes[1] ^ 0x01); // "*ZIP*" -> "*[IP*"
    Damage(bytes);
    AskFirstOpen();
    const QString damaged = StoredText(path, text);

    for (int opening = 1; opening <= 3; ++opening) {
        SCOPED_TRACE(opening);
        ASSERT_NO_FATAL_FAILURE(OpenAsProgram());
        EXPECT_EQ(Told(QStringLiteral("UNREADABLE")),
                  QStringList{QStringLiteral("UNREADABLE Interview")})
            << told.messages.join(u'|').toStdString();
        EXPECT_TRUE(Told(QStringLiteral("MENDED")).isEmpty());
        told.messages.clear();
        EXPECT_FALSE(doc->OpenText(text));
        EXPECT_NE(doc->m_nOpenTextId, text);
        EXPECT_EQ(told.messages, QStringList{QStringLiteral("UNREADABLE Interview")});
        EXPECT_TRUE(doc->OpenText(sound));
        pane.reset();
        doc.reset();
        EXPECT_EQ(StoredText(path, text).toStdString(), damaged.toStdString());
    }
}

// A text cell that holds what does not read whole is no text: a stray
// value, a cut rich text (also one cut where a group closes, or cut and
// closed with a brace), a value without words while the row gives a size or
// codings lie in it, packed data cut short, a size beyond any int. The
// opening's mend leaves its codings and size as they are, at the first
// opening (every correction asked for) and at a later one; each names it
// once, by the ends of its value where they tell (packed data cut short
// shows only to a read: a later opening names it when the text is clicked).
// A click does not open it, and the autocoding of a hit in it leaves it out.
TEST_F(DamagedValuesTest, ValuesThatDoNotReadWholeLeaveTheCodingsAsTheyAre)
{
    MakeTexts();
    const QByteArray rich = RichTextFromPlainText(words);
    QByteArray packed = rich;
    PackBlob(packed);
    const QString base = dir.filePath(QStringLiteral("base.tl3"));
    ASSERT_TRUE(QFile::copy(path, base));
    const QString beyondAnInt = QStringLiteral("1099511627776");
    struct Case {
        const char *name;
        QByteArray value;
        QString size;  // the stored size where the case gives one
        bool null = false;
        bool namedByEveryOpening = true;
    };
    const Case cases[] = {
        {"StrayValue", QByteArray("x1")},
        {"StrayNumber", QByteArray("12345")},
        {"CutRichText", QByteArray("{\\rtf1\\ansi broken")},
        {"CutInsideAGroup", QByteArray("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 Paragraph 1 {\\b holds")},
        {"CutAfterAGroup",
         QByteArray("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 Paragraph 1 {\\b holds}")},
        {"WholeButFarTooShort", QByteArray("{\\rtf1\\ansi Par}")},
        {"PlainBytes", QByteArray("Paragraph 1 holds the words of an interview.")},
        {"Empty", QByteArray()},
        {"Null", QByteArray(), QString(), true},
        {"OnlyBlanks", QByteArray(" \r\n\t  ")},
        {"EmptyOfSizeNoneWithCodings", QByteArray(), QStringLiteral("0")},
        {"CutWithAClosingBrace", rich.left(rich.size() * 3 / 4) + "}"},
        {"CutWithAClosingBraceOfSizeBeyondAnInt", rich.left(rich.size() * 3 / 4) + "}",
         beyondAnInt},
        {"CutInsideThePackedData", packed.left(packed.size() * 3 / 4), QString(), false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(path);
        ASSERT_TRUE(QFile::copy(base, path));
        if (c.null)
            ASSERT_TRUE(Execute(path, QStringLiteral("UPDATE Texts SET Text=NULL WHERE ID=?1"),
                                {CSqlValue::FromInt(text)}));
        else
            Damage(c.value);
        if (!c.size.isEmpty())
            ASSERT_TRUE(Execute(path, QStringLiteral("UPDATE Texts SET Size=") + c.size +
                                          QStringLiteral(" WHERE ID=?1"),
                                {CSqlValue::FromInt(text)}));
        const QString damaged = StoredText(path, text);
        for (const bool first : {true, false}) {
            SCOPED_TRACE(first ? "first opening" : "later opening");
            if (first)
                AskFirstOpen();
            ASSERT_NO_FATAL_FAILURE(OpenAsProgram());
            EXPECT_EQ(Told(QStringLiteral("UNREADABLE")),
                      first || c.namedByEveryOpening
                          ? QStringList{QStringLiteral("UNREADABLE Interview")}
                          : QStringList())
                << told.messages.join(u'|').toStdString();
            EXPECT_TRUE(Told(QStringLiteral("MENDED")).isEmpty())
                << told.messages.join(u'|').toStdString();
            EXPECT_TRUE(Told(QStringLiteral("SIZES")).isEmpty())
                << told.messages.join(u'|').toStdString();
            told.messages.clear();
            EXPECT_FALSE(doc->OpenText(text));
            EXPECT_EQ(told.messages, QStringList{QStringLiteral("UNREADABLE Interview")});
            CTalDoc::SearchHitRow hit;
            hit.textId = text;
            hit.start = 0;
            hit.end = 9;
            ASSERT_TRUE(doc->SetSearchHitRows({hit}, false));
            CRichTextDocument scratch;
            told.messages.clear();
            EXPECT_EQ(doc->AutoCodeSearchHits(code, &scratch, nullptr, nullptr), 0);
            EXPECT_EQ(Told(QStringLiteral("LEFT OUT")),
                      QStringList{QStringLiteral("LEFT OUT Interview")});
            pane.reset();
            doc.reset();
            EXPECT_EQ(StoredText(path, text).toStdString(), damaged.toStdString());
        }
    }
}

// A whole rich text is opened whatever its ends hold beyond it (blanks or
// zero bytes past what the ends of a value show) and whatever size its row
// gives. A size its words do not bear out (a number beyond any int, a real
// number, a stale count) is set to their length at the first opening and
// at a later one, and said with the value as the file held it; the codings
// stay where they are, and the next opening has nothing more to say.
TEST_F(DamagedValuesTest, WholeTextsAreOpenedAndAWrongSizeIsSetRight)
{
    MakeTexts();
    const QByteArray rich = RichTextFromPlainText(words);
    const QString length = QString::number(words.size());
    const QString base = dir.filePath(QStringLiteral("base.tl3"));
    ASSERT_TRUE(QFile::copy(path, base));
    const QString ranges = CodingRanges(path, text);
    struct Case {
        const char *name;
        QByteArray value; // empty: as stored
        QString size;     // the stored size, as SQL
        QString said;     // how the size is echoed; empty: nothing said
    };
    const Case cases[] = {
        {"FollowedByBlanks", rich + QByteArray(40, ' '), length, QString()},
        {"FollowedByZeroBytes", rich + QByteArray(40, '\0'), length, QString()},
        {"FollowedByLinesOfBlanks", rich + QByteArray(20, '\n') + QByteArray(30, ' '), length,
         QString()},
        {"SizeFiveTimesItsWords", QByteArray(), QString::number(words.size() * 5),
         QString::number(words.size() * 5)},
        {"SizeBeyondAnInt", QByteArray(), QStringLiteral("1099511627776"),
         QStringLiteral("1099511627776")},
        {"SizeAsARealNumber", QByteArray(), QStringLiteral("1e20"), QStringLiteral("1.0e+20")},
        {"RawSizeBeyondAnInt", rich, QStringLiteral("1099511627776"),
         QStringLiteral("1099511627776")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        for (const bool first : {true, false}) {
            SCOPED_TRACE(first ? "first opening" : "later opening");
            QFile::remove(path);
            ASSERT_TRUE(QFile::copy(base, path));
            if (!c.value.isEmpty())
                Damage(c.value);
            ASSERT_TRUE(Execute(path, QStringLiteral("UPDATE Texts SET Size=") + c.size +
                                          QStringLiteral(" WHERE ID=?1"),
                                {CSqlValue::FromInt(text)}));
            if (first)
                AskFirstOpen();
            ASSERT_NO_FATAL_FAILURE(OpenAsProgram());
            EXPECT_TRUE(Told(QStringLiteral("UNREADABLE")).isEmpty())
                << told.messages.join(u'|').toStdString();
            EXPECT_TRUE(Told(QStringLiteral("MENDED")).isEmpty())
                << told.messages.join(u'|').toStdString();
            EXPECT_EQ(Told(QStringLiteral("SIZES")),
                      c.said.isEmpty() ? QStringList()
                                       : QStringList{QStringLiteral("SIZES:\n\nInterview ") +
                                                     c.said + QStringLiteral("->") + length})
                << told.messages.join(u'|').toStdString();
            told.messages.clear();
            EXPECT_TRUE(doc->OpenText(text));
            EXPECT_TRUE(told.messages.isEmpty()) << told.messages.join(u'|').toStdString();
            pane.reset();
            doc.reset();
            EXPECT_EQ(Query(path, QStringLiteral("SELECT Size FROM Texts WHERE ID=?1"),
                            {CSqlValue::FromInt(text)}),
                      length);
            EXPECT_EQ(CodingRanges(path, text), ranges);
            ASSERT_NO_FATAL_FAILURE(OpenAsProgram());
            EXPECT_TRUE(told.messages.isEmpty()) << told.messages.join(u'|').toStdString();
            pane.reset();
            doc.reset();
        }
    }
}

// The rule itself, on what sound texts hold (braces in control symbols and
// raw \bin bytes, a final zero byte of unpacking, blanks around it, an older
// size that counted a paragraph end twice), on what damage leaves, and on
// what the project says of the text: a size or something hanging in a text
// without words, codings beyond the words of a text that lost its end.
TEST(WholeTextValue, TellsWholeRichTextFromWhatIsNot)
{
    const struct {
        QByteArray value;
        qint64 size;
        qint64 reach;
        bool whole;
        qint64 length; // -1: the words need not be read
    } cases[] = {
        {"", 0, 0, true, 0},
        {"", 500, 0, false, -1},
        {"", 0, 3, false, -1},
        {QByteArray("\0", 1), 0, 0, true, 0},
        {" \r\n\t", 0, 0, true, 0},
        {"{\\rtf1 a \\{ b \\} c\\\\}", 0, 0, true, -1},
        {"{\\rtf1 {\\pict\\bin3 }}{}\\par}", 0, 0, true, -1},
        {QByteArray("{\\rtf1 ok}\0", 11), 0, 0, true, -1},
        {"  {\\rtf1 ok}\r\n", 2, 2, true, 2},
        {QByteArray(40, ' ') + "{\\rtf1 ok}", 2, 1, true, 2},
        {"{\\rtf1 ok}" + QByteArray(40, '\0'), 2, 2, true, 2},
        {"{\\rtf1 a\\par b\\par c}", 7, 7, true, 5},
        {"{\\rtf1 a \\}", 0, 0, false, -1},
        {"{\\rtf1 {\\b a}", 0, 0, false, -1},
        {"{\\rtf", 0, 0, false, -1},
        {"rtf1 a}", 0, 0, false, -1},
        {"{\\rtf1 ok} and more", 0, 0, false, -1},
        {"{\\rtf1\\ansi }", 5, 0, false, -1},
        {"{\\rtf1\\ansi }", 0, 1, false, -1},
        {"{\\rtf1 short}", 500, 0, true, 5},
        {"{\\rtf1 short}", 500, 40, false, -1},
        {"{\\rtf1 short}", 5, 40, true, 5},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value.toStdString() + " " + std::to_string(c.size) + " " +
                     std::to_string(c.reach));
        const TextClaims claims{c.size, c.reach};
        const TextValueVerdict whole = JudgeTextValue(c.value, claims);
        EXPECT_EQ(whole.whole, c.whole);
        if (c.whole)
            EXPECT_EQ(whole.length, c.length);
        // The ends alone (as every opening judges) never refuse what the
        // whole value passes, and where they settle it they agree with it.
        const qint64 ends = qMin<qint64>(TEXT_VALUE_END_BYTES, c.value.size());
        const TextValueVerdict byEnds =
            JudgeTextValueByEnds(c.value.left(ends), c.value.right(ends), c.value.size(), claims,
                                 [&c] { return c.value; });
        if (c.whole)
            EXPECT_TRUE(byEnds.whole);
        if (byEnds.length >= 0 || !byEnds.whole)
            EXPECT_EQ(byEnds.whole, whole.whole);
    }
    // A value kept packed is judged by what it unpacks to, and by its ends
    // as far as the length its header states can hold the claims.
    QByteArray packed = RichTextFromPlainText(QString(400, u'a'));
    PackBlob(packed);
    ASSERT_TRUE(IsPackedBlob(packed.constData(), packed.size()));
    const TextValueVerdict sound = JudgeTextValue(packed, {400, 30});
    EXPECT_TRUE(sound.whole);
    EXPECT_EQ(sound.length, 400);
    EXPECT_FALSE(sound.sizeWrong);
    const TextValueVerdict stale = JudgeTextValue(packed, {100000, 30});
    EXPECT_TRUE(stale.whole);
    EXPECT_TRUE(stale.sizeWrong && stale.sizeFarOff);
    EXPECT_FALSE(JudgeTextValue(packed, {100000, 500}).whole);
    EXPECT_FALSE(JudgeTextValue(packed.left(packed.size() - 8), {400, 30}).whole);
    bool read = false;
    const auto readWhole = [&] {
        read = true;
        return packed;
    };
    EXPECT_TRUE(JudgeTextValueByEnds(packed.left(32), packed.right(32), packed.size(), {400, 30},
                                     readWhole)
                    .whole);
    EXPECT_FALSE(read);
    EXPECT_FALSE(JudgeTextValueByEnds(packed.left(32), packed.right(32), packed.size(),
                                      {100000, 500}, readWhole)
                     .whole);
    EXPECT_TRUE(read);
}

// Commands that read every text leave an unreadable one out and say so,
// once, naming it: here the autocoding of search hits, which reads the words
// of each hit's text.
TEST_F(DamagedValuesTest, AutocodingNamesTheTextItLeftOut)
{
    MakeTexts();
    Damage(QByteArray("{\\rtf1\\ansi broken"));
    ASSERT_NO_FATAL_FAILURE(OpenAsProgram());
    CTalDoc::SearchHitRow inDamaged, inSound;
    inDamaged.textId = text;
    inDamaged.start = 0;
    inDamaged.end = 9;
    inSound.textId = sound;
    inSound.start = 0;
    inSound.end = 5;
    ASSERT_TRUE(doc->SetSearchHitRows({inDamaged, inSound}, false));
    const int before = Count(TOPIC_CODINGS);
    CRichTextDocument scratch;
    told.messages.clear();
    doc->m_options.m_nHitContext = 0;
    EXPECT_EQ(doc->AutoCodeSearchHits(code, &scratch, nullptr, nullptr), 1);
    EXPECT_EQ(Count(TOPIC_CODINGS), before + 1); // in the sound text only
    EXPECT_EQ(Told(QStringLiteral("LEFT OUT")), QStringList{QStringLiteral("LEFT OUT Interview")})
        << told.messages.join(u'|').toStdString();
}

// A mark of the numbers given at the largest number there is, or far above
// the largest key, is set back at the opening and said; one a little above
// (objects made and deleted) stays.
TEST_F(DamagedValuesTest, DamagedKeyMarksAreSetBackAtTheOpening)
{
    const int first = AddCode(0, QStringLiteral("A"));
    pane.reset();
    doc.reset();
    const QString base = dir.filePath(QStringLiteral("base.tl3"));
    ASSERT_TRUE(QFile::copy(path, base));
    const QString key = QStringLiteral("HighestKey%1").arg(TOPIC_CODEWORDS);
    const struct {
        const char *name;
        QString mark;
        bool setBack;
        int next; // the number the next code gets
    } cases[] = {
        {"AtTheLimit", QString::number(std::numeric_limits<int>::max()), true, first + 1},
        {"OneBelowTheLimit", QString::number(std::numeric_limits<int>::max() - 1), true, first + 1},
        {"FarAbove", QString::number(first + 900000000), true, first + 1},
        {"DeletedBefore", QString::number(first + 40), false, first + 41},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(path);
        ASSERT_TRUE(QFile::copy(base, path));
        ASSERT_TRUE(Execute(path, QStringLiteral("INSERT OR REPLACE INTO sys_Setup ([Key],[Value]) VALUES (?1,?2)"),
                            {CSqlValue::FromText(key), CSqlValue::FromText(c.mark)}));
        ASSERT_NO_FATAL_FAILURE(OpenAsProgram());
        const QStringList said = Told(QStringLiteral("MARKS SET BACK"));
        EXPECT_EQ(said.size(), c.setBack ? 1 : 0) << told.messages.join(u'|').toStdString();
        if (c.setBack)
            EXPECT_TRUE(said.value(0).contains(c.mark + QStringLiteral("->") + QString::number(first)));
        // Twice: the one after the next fits too.
        EXPECT_EQ(doc->NewCode(0, QStringLiteral("B"), 0), c.next);
        EXPECT_EQ(doc->NewCode(0, QStringLiteral("C"), 0), c.next + 1);
        EXPECT_TRUE(Told(QStringLiteral("USED UP")).isEmpty());
        // The mark set back is the file's: a later opening says nothing.
        ASSERT_NO_FATAL_FAILURE(OpenAsProgram());
        EXPECT_TRUE(Told(QStringLiteral("MARKS SET BACK")).isEmpty());
    }
}

// When a row holds the largest number there is, no new number can be given:
// the refusal says why instead of doing nothing.
TEST_F(DamagedValuesTest, ARefusedNewNumberSaysWhy)
{
    doc->SetMessageSink(&told);
    AddRow(TOPIC_CODEWORDS, {{CODE_FIELD_PARENT, 0}}, {{CODE_FIELD_NAME, QStringLiteral("Last")}},
           std::numeric_limits<int>::max());
    const int codes = Count(TOPIC_CODEWORDS);
    EXPECT_EQ(doc->NewCode(0, QStringLiteral("New"), 0), 0);
    const QStringList said = Told(QStringLiteral("USED UP"));
    ASSERT_EQ(said.size(), 1);
    EXPECT_TRUE(said.first().contains(QString::number(std::numeric_limits<int>::max())));
    EXPECT_EQ(Count(TOPIC_CODEWORDS), codes);
}

// The list of emptied marks of an edit that did not end removes only rows
// that are empty in that text: a list damaged or left from another session
// (naming intact codings, kept codings of an undo, or garbage) removes
// nothing else.
TEST_F(DamagedValuesTest, TheEmptiedMarksListRemovesOnlyEmptyRows)
{
    MakeTexts();
    ASSERT_NO_FATAL_FAILURE(Open());
    // An undoable action that replaced two codings: their kept rows, one of
    // them emptied by the edit.
    const int kept = codings.at(3);
    const int emptyKept = codings.at(4);
    SetInt(TOPIC_CODINGS, codings.at(10), CodingField::ACTION, 7); // the action's own
    ASSERT_TRUE(doc->GetEngine()->KeepReplacedCoding(7, kept));
    ASSERT_TRUE(doc->GetEngine()->KeepReplacedCoding(7, emptyKept));
    ASSERT_TRUE(doc->GetEngine()->GetDatabase()->Execute(
        QStringLiteral("UPDATE sys_ReplacedCodings SET FinishChar=StartChar WHERE ID=?1"),
        {CSqlValue::FromInt(emptyKept)}));
    // An emptied coding of the edit.
    const int emptied = codings.at(5);
    SetInt(TOPIC_CODINGS, emptied, CodingField::FINISH_CHAR, Int(TOPIC_CODINGS, emptied, CodingField::START_CHAR));
    const QString intact = QString::number(codings.at(0));
    ASSERT_TRUE(doc->SetSetupValue(
        QStringLiteral("EditParkedMarks"),
        QStringLiteral("t%1|c%2|c%3|c%4|k7.%5|k7.%6|zz|k|c|t").arg(QString::number(text), intact,
                                                                  QString::number(emptied),
                                                                  QString::number(codings.at(1)),
                                                                  QString::number(kept),
                                                                  QString::number(emptyKept))));
    pane.reset();
    doc.reset();
    ASSERT_NO_FATAL_FAILURE(OpenAsProgram());
    EXPECT_TRUE(Exists(TOPIC_CODINGS, codings.at(0)));
    EXPECT_TRUE(Exists(TOPIC_CODINGS, codings.at(1)));
    EXPECT_FALSE(Exists(TOPIC_CODINGS, emptied));
    pane.reset();
    doc.reset();
    EXPECT_EQ(Query(path, QStringLiteral("SELECT group_concat(ID) FROM sys_ReplacedCodings WHERE Action=7")),
              QString::number(kept));
}

// A sort field that names no usable column (a bracket in it, a column the
// table lacks) loads the topic in key order; the opening goes on and says so.
TEST_F(DamagedValuesTest, ASortFieldNamingNoColumnFallsBackToKeyOrder)
{
    const int b = AddCode(0, QStringLiteral("B"));
    const int a = AddCode(0, QStringLiteral("A"));
    // The two codes in the order the store lists them.
    auto Order = [&] {
        CIdArray keys;
        Store().ListKeys(TOPIC_CODEWORDS, keys);
        QList<int> order;
        for (int key : std::as_const(keys))
            if (key == a || key == b)
                order << key;
        return order;
    };
    pane.reset();
    doc.reset();
    for (const char *field : {"Na]me", "NoSuchColumn"}) {
        SCOPED_TRACE(field);
        pane.reset();
        doc.reset();
        ASSERT_TRUE(Execute(path, QStringLiteral("UPDATE sys_Topics SET SortField=?1 WHERE ID=?2"),
                            {CSqlValue::FromText(QString::fromLatin1(field)),
                             CSqlValue::FromInt(TOPIC_CODEWORDS)}));
        ASSERT_NO_FATAL_FAILURE(OpenAsProgram());
        const QStringList said = Told(QStringLiteral("UNSORTED"));
        ASSERT_EQ(said.size(), 1) << told.messages.join(u'|').toStdString();
        EXPECT_TRUE(said.first().contains(QString::fromLatin1(field)));
        EXPECT_EQ(Order(), (QList<int>{b, a}));
    }
    // A sound one still sorts.
    pane.reset();
    doc.reset();
    ASSERT_TRUE(Execute(path, QStringLiteral("UPDATE sys_Topics SET SortField='Name' WHERE ID=?1"),
                        {CSqlValue::FromInt(TOPIC_CODEWORDS)}));
    ASSERT_NO_FATAL_FAILURE(OpenAsProgram());
    EXPECT_TRUE(Told(QStringLiteral("UNSORTED")).isEmpty());
    EXPECT_EQ(Order(), (QList<int>{a, b}));
}

// A damaged value of a system table that refuses the file is named in the
// refusal cut short, not echoed whole: a table name of 70,000 characters, a
// version of as many.
TEST_F(DamagedValuesTest, ARefusalEchoesADamagedSystemValueCutShort)
{
    pane.reset();
    doc.reset();
    const QString base = dir.filePath(QStringLiteral("base.tl3"));
    ASSERT_TRUE(QFile::copy(path, base));
    const struct {
        const char *name;
        QString sql;
        QString value;
        QString shown; // what of it the refusal names
    } cases[] = {
        {"TableName", QStringLiteral("UPDATE sys_Topics SET Source=?1 WHERE ID=8"),
         QStringLiteral("Codewords") + QString(70000, u'x'), QStringLiteral("Codewordsxxx")},
        {"Version", QStringLiteral("UPDATE sys_Setup SET [Value]=?1 WHERE [Key]='DataEngine'"),
         QStringLiteral("7.") + QString(70000, u'9'), QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(path);
        ASSERT_TRUE(QFile::copy(base, path));
        ASSERT_TRUE(Execute(path, c.sql, {CSqlValue::FromText(c.value)}));
        told.messages.clear();
        {
            CTalDoc opening;
            opening.SetMessageSink(&told);
            if (CDataEngine *engine = opening.OpenProjectFile(path, QStringLiteral("MAIN")))
                EXPECT_FALSE(opening.OnProjectOpened(engine, false) && told.messages.isEmpty());
        }
        ASSERT_FALSE(told.messages.isEmpty());
        const QString said = told.messages.join(u'\n');
        EXPECT_LT(said.size(), 1000);
        EXPECT_TRUE(said.contains(c.shown)) << said.left(300).toStdString();
    }
}

} // namespace
