/*
 * Builds a synthetic project database from a set of counts and a seed. GenerateProject checks the
 * counts and hands over to a CGenerator, whose Run creates the file, loads the topics and writes
 * all rows inside one bulk transaction. The steps share plan vectors, which fixes their order:
 * PlanCodings decides code parents, memo targets and text seeds, WriteTextsAndCodings adds up the
 * codings per code and the text sizes, and only then can WriteCodes and WriteMemos store them.
 * Rows pass through the topics of the store, which are emptied from time to time. If a step fails,
 * the unfinished file is removed.
 */
#include "common/project_generator.h"

#include "data/data_engine.h"
#include "data/topic_store.h"
#include "platform/ole_date.h"
#include "platform/sql_transaction.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <vector>

namespace
{

// A small generator with a fixed algorithm (splitmix64), so a seed gives the
// same project on every platform and library version.
class CRandom
{
public:
    explicit CRandom(uint64_t seed) : m_state(seed) {}
    uint64_t Next()
    {
        // The unsigned addition wraps around by definition, so the state may overflow freely.
        uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // In [low, high], both included.
    int Range(int low, int high)
    {
        // Range(2, 8) is 2 plus a remainder of 0 to 6. An empty or single-value range returns
        // `low` without drawing a number, so it does not advance the sequence.
        return high <= low ? low : low + int(Next() % uint64_t(high - low + 1));
    }

private:
    uint64_t m_state;
};

// Entries must be plain lower-case ASCII letters. Sentence capitalises by arithmetic, the RTF is
// built without escaping, and character positions rely on one byte per character. Adding or
// reordering words changes the projects that existing seeds produce.
const char *const WORDS[] = {
    "the",       "interview", "family",     "work",      "school",     "people",    "because",
    "time",      "we",        "they",       "said",      "would",      "about",     "really",
    "children",  "money",     "house",      "village",   "city",       "mother",    "father",
    "friend",    "teacher",   "job",        "morning",   "evening",    "never",     "always",
    "sometimes", "think",     "feel",       "know",      "remember",   "changed",   "started",
    "stopped",   "moved",     "lived",      "worked",    "helped",     "difficult", "easy",
    "important", "problem",   "question",   "answer",    "story",      "life",      "community",
    "church",    "market",    "river",      "road",      "car",        "bus",       "train",
    "health",    "doctor",    "hospital",   "illness",   "support",    "trust",     "fear",
    "hope",      "and",       "but",        "so",        "then",       "when",      "where",
    "while",     "after",     "before",     "again",     "together",   "alone",     "every",
    "many",      "some",      "few",        "year",      "month",      "week",      "day",
    "night",     "summer",    "winter",     "holiday",   "neighbour",  "language",  "english",
    "german",    "learning",  "reading",    "writing",   "talking",    "decision",  "future",
    "past",      "present",   "experience", "situation", "government", "office",    "of",
    "to",        "in",        "it",         "was",       "for",        "on",        "with",
};
constexpr int WORD_COUNT = int(sizeof WORDS / sizeof WORDS[0]);

// Author draws an index from 0 to 2, so its range has to change along with this list.
const char *const AUTHORS[] = {"anna", "ben", "carla"};

// One text: its RTF and, for placing codings, where each paragraph starts and
// how long it is in plain-text characters.
struct GeneratedText {
    QByteArray rtf;
    // Zero-based offsets into `plain`.
    std::vector<int> paraStart;
    // Lengths leave out the paragraph end, so a paragraph covers the characters from start up to,
    // but not including, start + length.
    std::vector<int> paraLength;
    QByteArray plain; // for previews
    // Counts one character for each paragraph end and therefore equals the length of `plain`.
    int size = 0;
};

QByteArray Sentence(CRandom &random, int words)
{
    QByteArray out;
    for (int i = 0; i < words; ++i) {
        if (i)
            out += ' ';
        QByteArray word = WORDS[random.Range(0, WORD_COUNT - 1)];
        // Shifts a letter from lower to upper case, "the" becoming "The"; other characters would
        // turn into something unrelated.
        if (i == 0)
            word[0] = char(word[0] - 'a' + 'A');
        out += word;
    }
    return out + '.';
}

// Leaves the outermost brace open, so whoever appends text must add the closing one. The blank at
// the end finishes the \fs20 control word; without it the first word would run into it.
const QByteArray RTF_HEADER =
    "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss\\fcharset0 Arial;}"
    "{\\f1\\froman\\fcharset0 Times New Roman;}}\r\n"
    "{\\colortbl ;\\red0\\green0\\blue0;\\red192\\green0\\blue0;}\r\n"
    "\\viewkind4\\uc1\\pard\\f0\\fs20 ";

GeneratedText MakeText(CRandom &random, int targetBytes)
{
    GeneratedText text;
    text.rtf = RTF_HEADER;
    int position = 0;
    // The target includes the header and is overshot by up to one paragraph. The second condition
    // gives at least one paragraph even for a target of 0, which the placing of codings depends
    // on.
    while (text.rtf.size() < targetBytes || text.paraStart.empty()) {
        QByteArray paragraph;
        const int sentences = random.Range(2, 8);
        for (int s = 0; s < sentences; ++s) {
            if (s)
                paragraph += ' ';
            paragraph += Sentence(random, random.Range(6, 22));
        }
        text.paraStart.push_back(position);
        text.paraLength.push_back(int(paragraph.size()));
        text.plain += paragraph + '\r';
        // After a first paragraph of 120 characters the next one starts at 121. The RTF spends
        // more bytes on the paragraph end, but positions follow the plain text.
        position += int(paragraph.size()) + 1; // the paragraph end is one character
        text.rtf += paragraph + "\\par\r\n";
    }
    text.rtf += '}';
    text.size = position;
    return text;
}

QByteArray SegmentRtf(const QByteArray &plain)
{
    QByteArray body = plain;
    // Replacing does not look again at inserted text, so the carriage return within the
    // replacement is not expanded a second time.
    body.replace('\r', "\\par\r\n");
    return RTF_HEADER + body + '}';
}

// Characters count from 0 with finishChar excluded, while paragraphs count from 1 with finishPara
// included.
struct Coding {
    int text;
    int code;
    int startChar;
    int finishChar;
    int startPara;
    int finishPara;
};

// Serves for a single Run: the plan vectors of memos and variables are appended to and never
// reset. The write methods report failure by returning false and leave the reason in m_error,
// which Run passes on.
class CGenerator
{
public:
    CGenerator(const ProjectGeneratorOptions &options) : m_options(options), m_random(options.seed)
    {
    }

    bool Run(const QString &path, QString *error, ProjectGeneratorStats *stats);

private:
    // Returns false so that callers can fail and return in one statement. The engine's last error,
    // if there is one, is added after a colon. A later call replaces the message, so steps must
    // stop at the first failure.
    bool Fail(const QString &message)
    {
        m_error = message;
        if (m_engine.LastError().IsError())
            m_error += QStringLiteral(": ") + m_engine.LastError().message;
        return false;
    }
    // Callers ask for blobs in the topics where they set blob fields, and for the full row only
    // when texts carry variables.
    bool Write(RowCursor &cursor, bool withBlobs, bool fullRow, const char *what)
    {
        if (!cursor.WriteRow(withBlobs, fullRow))
            return Fail(QStringLiteral("Writing %1 failed").arg(QLatin1String(what)));
        return true;
    }
    // Rows are written through the topics; the topics are emptied now and
    // then so a project of a million codings needs no memory to speak of.
    void Trim(int topicId)
    {
        // To be called only after the row is written. Clearing drops the row the cursor stood on,
        // so each loop takes a new row before it uses the cursor again.
        CTopic *topic = m_store.GetTopic(topicId);
        if (topic && topic->GetRowCount() >= 10000)
            topic->ClearRows();
    }
    bool SetBlob(RowCursor &cursor, int fieldId, const QByteArray &bytes)
    {
        FieldCell cell;
        if (!cursor.GetField(fieldId, cell))
            return false;
        // The cell receives a heap copy of its own, so `bytes` may be a temporary.
        cell.SetBlob(new QByteArray(bytes));
        return true;
    }
    void SetDate(RowCursor &cursor, int fieldId, double date)
    {
        FieldCell cell;
        if (cursor.GetField(fieldId, cell))
            cell.SetDate(OleDateTime{date, OLE_DATE_VALID});
    }
    // Whole days with the time of day as a fraction in steps of one second: 43200 / 86400 = 0.5 is
    // noon.
    double Date() { return 39000.0 + m_random.Range(0, 700) + m_random.Range(0, 86399) / 86400.0; }
    QString Author() { return QString::fromLatin1(AUTHORS[m_random.Range(0, 2)]); }

    bool WriteGroups();
    bool WriteCodes();
    bool PlanCodings();
    bool WriteTextsAndCodings(ProjectGeneratorStats *stats);
    bool WriteMemos();
    bool WriteSets(int setTopic, int linkTopic, int count, int members, const char *name);
    bool WriteLinks();

    ProjectGeneratorOptions m_options;
    // One stream shared by planning, dates, authors, memos, sets and links. An additional draw
    // anywhere shifts everything drawn after it.
    CRandom m_random;
    CDataEngine m_engine;
    CTopicStore m_store;
    QString m_error;

    int m_groups = 0;
    // Vectors per code and per text are indexed by id, with entry 0 unused or standing for the
    // root. The number of codes is therefore the size less one.
    std::vector<int> m_codeParent;
    std::vector<int> m_codeCount;   // codings per code
    std::vector<int> m_codeMemo;    // memo id per code, 0 when none
    std::vector<int> m_textCodings; // codings per text
    std::vector<int> m_textMemos;   // memos per text
    std::vector<int> m_textSizes;   // characters per text
    std::vector<int> m_textMemoId;  // memo of the text as a whole
    std::vector<int> m_variableIds;
    // Each text draws its body and codings from its own seed, so they do not depend on how much
    // was drawn for the texts before it.
    std::vector<uint64_t> m_textSeeds;
    // The two memo vectors are filled in step and start at 0, so memo m is entry m - 1.
    std::vector<int> m_memoText; // per memo: text, or 0 for a code memo
    std::vector<int> m_memoCode;
};

bool CGenerator::WriteGroups()
{
    // One group per 50 texts: 2000 texts give 40, and 49 give 1. The minimum of one matters
    // because WriteTextsAndCodings takes a remainder by this number.
    m_groups = std::max(1, m_options.texts / 50);
    RowCursor cursor;
    for (int g = 1; g <= m_groups; ++g) {
        if (!m_store.NewRow(TOPIC_TEXTGROUPS, cursor, g))
            return Fail(QStringLiteral("No memory for a text group"));
        cursor.SetInt(1, g);
        cursor.SetText(3, QStringLiteral("Group %1").arg(g));
        if (!Write(cursor, false, false, "a text group"))
            return false;
    }
    return true;
}

bool CGenerator::PlanCodings()
{
    // At least one code is planned even if none was asked for, so that code memos have a target.
    const int codes = std::max(1, m_options.codes);
    // Three levels: a few top-level codes, more below them, the rest below those.
    const int level1 = std::max(1, codes / 20);
    // For 500 codes the levels hold 25, 125 and 350. With only 3 codes the second level is empty
    // and the other two hang directly below the single top code. A parent's id is always lower
    // than its child's, which rules out cycles and has parents written first.
    const int level2 = std::max(0, std::min(codes - level1, codes / 4));
    m_codeParent.assign(size_t(codes) + 1, 0);
    for (int c = 1; c <= codes; ++c) {
        if (c <= level1)
            m_codeParent[size_t(c)] = 0;
        else if (c <= level1 + level2)
            m_codeParent[size_t(c)] = m_random.Range(1, level1);
        else
            m_codeParent[size_t(c)] = level2 > 0 ? m_random.Range(level1 + 1, level1 + level2)
                                                 : m_random.Range(1, level1);
    }
    // Only sized here; the codings are counted while WriteTextsAndCodings places them.
    m_codeCount.assign(size_t(codes) + 1, 0);
    m_codeMemo.assign(size_t(codes) + 1, 0);
    m_textCodings.assign(size_t(m_options.texts) + 1, 0);
    m_textMemos.assign(size_t(m_options.texts) + 1, 0);
    m_textSizes.assign(size_t(m_options.texts) + 1, 0);
    m_textMemoId.assign(size_t(m_options.texts) + 1, 0);
    m_textSeeds.resize(size_t(m_options.texts) + 1);
    for (auto &seed : m_textSeeds)
        seed = m_random.Next();
    // Memos: four of five belong to texts, the rest to codes.
    for (int m = 1; m <= m_options.memos; ++m) {
        // Of 40 memos, 8 go to codes, namely numbers 5, 10 and so on up to 40. Without texts all
        // of them do.
        if (m_options.texts > 0 && m % 5 != 0) {
            const int text = m_random.Range(1, m_options.texts);
            m_memoText.push_back(text);
            m_memoCode.push_back(0);
            ++m_textMemos[size_t(text)];
            // The first memo drawn for a text becomes the memo of the text as a whole; later ones
            // are anchored at a position by WriteMemos.
            if (m_textMemoId[size_t(text)] == 0)
                m_textMemoId[size_t(text)] = m;
        } else {
            const int code = m_random.Range(1, codes);
            m_memoText.push_back(0);
            m_memoCode.push_back(code);
            // When several memos hit the same code, the last one is the one its row refers to.
            m_codeMemo[size_t(code)] = m;
        }
    }
    return true;
}

bool CGenerator::WriteCodes()
{
    RowCursor cursor;
    // Numbers the children of each parent from 1, with entry 0 serving the top-level codes.
    std::vector<int> siblingIndex(m_codeParent.size(), 0);
    for (int c = 1; c < int(m_codeParent.size()); ++c) {
        if (!m_store.NewRow(TOPIC_CODEWORDS, cursor, c))
            return Fail(QStringLiteral("No memory for a code"));
        const int parent = m_codeParent[size_t(c)];
        cursor.SetInt(1, ++siblingIndex[size_t(parent)]);
        cursor.SetInt(2, parent);
        // The id at the end keeps names unique although the words repeat, as in "school 17".
        cursor.SetText(5, QStringLiteral("%1 %2")
                              .arg(QLatin1String(WORDS[m_random.Range(0, WORD_COUNT - 1)]))
                              .arg(c));
        cursor.SetInt(6, m_codeMemo[size_t(c)]);
        // Complete only once all codings are placed, which is why the codes are written after the
        // texts.
        cursor.SetInt(7, m_codeCount[size_t(c)]);
        cursor.SetText(9, Author());
        SetDate(cursor, 10, Date());
        if (!Write(cursor, false, false, "a code"))
            return false;
    }
    return true;
}

bool CGenerator::WriteTextsAndCodings(ProjectGeneratorStats *stats)
{
    const int texts = m_options.texts;
    const int codes = int(m_codeParent.size()) - 1;
    if (texts <= 0)
        return true;
    // Spread the codings over the texts as evenly as the count allows.
    std::vector<int> perText(size_t(texts) + 1, m_options.codings / texts);
    // The remainder goes to scattered texts, one coding each. For 10 codings on 4 texts every text
    // gets 2, and the two left over go to texts 1 and 4, since 7919 % 4 = 3.
    for (int i = 0; i < m_options.codings % texts; ++i)
        ++perText[size_t(1 + (i * 7919) % texts)];

    RowCursor cursor;
    int codingId = 0;
    for (int t = 1; t <= texts; ++t) {
        CRandom textRandom(m_textSeeds[size_t(t)]);
        const GeneratedText text = MakeText(textRandom, m_options.textBytes);
        if (stats)
            stats->rtfBytes += text.rtf.size();
        // The last texts may stand directly under the root (group 0).
        const int group = t > texts - m_options.rootTexts ? 0 : 1 + (t - 1) % m_groups;

        // The codings of this text, on paragraph and character positions.
        std::vector<Coding> codings;
        // All codings are placed before the text row is written because that row stores their
        // number.
        codings.reserve(size_t(perText[size_t(t)]));
        const int paragraphs = int(text.paraStart.size());
        for (int k = 0; k < perText[size_t(t)]; ++k) {
            Coding coding;
            coding.text = t;
            coding.code = textRandom.Range(1, codes);
            const int p0 = textRandom.Range(0, paragraphs - 1);
            // One coding in four reaches one or two paragraphs further, as far as the text has
            // them.
            const int p1 = std::min(
                paragraphs - 1, p0 + (textRandom.Range(0, 3) == 0 ? textRandom.Range(1, 2) : 0));
            const int len0 = text.paraLength[size_t(p0)];
            const int len1 = text.paraLength[size_t(p1)];
            // Starting in the first half of the paragraph leaves room for the segment. Within one
            // paragraph it runs 20 to 300 characters but stops at the paragraph's end; otherwise
            // it ends somewhere in the last paragraph.
            coding.startChar =
                text.paraStart[size_t(p0)] + textRandom.Range(0, std::max(0, len0 / 2));
            coding.finishChar = p1 == p0 ? std::min(text.paraStart[size_t(p0)] + len0,
                                                    coding.startChar + textRandom.Range(20, 300))
                                         : text.paraStart[size_t(p1)] + textRandom.Range(1, len1);
            // Segments begin and end on word boundaries, as users code them.
            const int paraEnd0 = text.paraStart[size_t(p0)] + len0;
            // In "We said so." a start of 5 moves back to 3 and a finish of 5 moves on to 7, which
            // gives "said". The position is compared first, so the character before the paragraph
            // is never looked at.
            while (coding.startChar > text.paraStart[size_t(p0)] &&
                   text.plain[coding.startChar - 1] != ' ')
                --coding.startChar;
            const int paraEnd1 = text.paraStart[size_t(p1)] + len1;
            while (coding.finishChar < paraEnd1 && text.plain[coding.finishChar] != ' ')
                ++coding.finishChar;
            // Keeps at least one character in the segment.
            if (coding.finishChar <= coding.startChar)
                coding.finishChar = std::min(paraEnd0, coding.startChar + 1);
            coding.startPara = p0 + 1;
            coding.finishPara = p1 + 1;
            codings.push_back(coding);
            ++m_codeCount[size_t(coding.code)];
        }

        if (!m_store.NewRow(TOPIC_TEXTS, cursor, t))
            return Fail(QStringLiteral("No memory for a text"));
        cursor.SetInt(1, t);
        cursor.SetInt(2, group);
        // The number is padded with zeros to five digits, text 7 becoming "Interview 00007", so
        // names sort in the order of the ids.
        cursor.SetText(6, QStringLiteral("Interview %1").arg(t, 5, 10, QLatin1Char('0')));
        SetDate(cursor, 7, Date());
        cursor.SetInt(8, int(codings.size()));
        cursor.SetInt(9, m_textMemos[size_t(t)]);
        cursor.SetInt(10, m_textMemoId[size_t(t)]);
        cursor.SetText(11, Author());
        cursor.SetInt(12, text.size);
        // Kept for WriteMemos, which must not anchor a memo beyond the end of the text.
        m_textSizes[size_t(t)] = text.size;
        // Every seventh text gets a value of 1 to 10: text 7 gets 8, text 14 gets 5.
        if (m_options.textColors && t % 7 == 0)
            cursor.SetInt(4, 1 + t % 10);
        SetBlob(cursor, 5, text.rtf);
        // A few variables: age, a region and whether the text was revised.
        static const char *const regions[] = {"north", "south", "east", "west"};
        // The position decides the kind of value, so this has to match the order of the variables
        // table in Run.
        for (size_t v = 0; v < m_variableIds.size(); ++v) {
            const int id = m_variableIds[v];
            const QString value = v % 3 == 0 ? QString::number(textRandom.Range(18, 90))
                                  : v % 3 == 1
                                      ? QString::fromLatin1(regions[textRandom.Range(0, 3)])
                                      : QString::number(textRandom.Range(0, 1));
            FieldCell cell;
            if (cursor.GetField(id, cell))
                cell.SetFromText(value);
        }
        if (!Write(cursor, true, !m_variableIds.empty(), "a text"))
            return false;
        Trim(TOPIC_TEXTS);

        // Coding ids run on over all texts instead of starting again for each one.
        for (const Coding &coding : codings) {
            if (!m_store.NewRow(TOPIC_CODINGS, cursor, ++codingId))
                return Fail(QStringLiteral("No memory for a coding"));
            const QByteArray segment =
                text.plain.mid(coding.startChar, coding.finishChar - coding.startChar);
            cursor.SetInt(3, coding.text);
            cursor.SetInt(4, coding.code);
            cursor.SetInt(5, coding.startChar);
            cursor.SetInt(6, coding.finishChar);
            cursor.SetInt(7, coding.startPara);
            cursor.SetInt(8, coding.finishPara);
            cursor.SetInt(9, textRandom.Range(0, 100));
            // The preview takes the first 63 characters. A segment across paragraphs contains
            // carriage returns, which become blanks to keep it on one line.
            cursor.SetText(
                10,
                QString::fromLatin1(segment.left(63)).replace(QLatin1Char('\r'), QLatin1Char(' ')));
            SetBlob(cursor, 11, SegmentRtf(segment));
            cursor.SetText(12, Author());
            SetDate(cursor, 13, Date());
            if (textRandom.Range(0, 9) == 0)
                cursor.SetText(14, QStringLiteral("check this"));
            cursor.SetInt(15, group);
            if (!Write(cursor, true, false, "a coding"))
                return false;
            Trim(TOPIC_CODINGS);
        }
    }
    return true;
}

// Needs the memo targets from PlanCodings and the text sizes from WriteTextsAndCodings.
bool CGenerator::WriteMemos()
{
    RowCursor cursor;
    for (int m = 1; m <= m_options.memos; ++m) {
        if (!m_store.NewRow(TOPIC_MEMOS, cursor, m))
            return Fail(QStringLiteral("No memory for a memo"));
        const int text = m_memoText[size_t(m - 1)];
        QByteArray body;
        for (int s = 0; s < m_random.Range(2, 12); ++s)
            body += Sentence(m_random, m_random.Range(6, 18)) + ' ';
        if (text) {
            cursor.SetInt(2, text);
            // The memo of the whole text stores 0 here and -1 as its position; any other memo gets
            // a number from 1 to 20 and a character position.
            cursor.SetInt(3, m_textMemoId[size_t(text)] == m ? 0 : m_random.Range(1, 20));
            // Anchored inside the text, short ones too.
            cursor.SetInt(7, m_textMemoId[size_t(text)] == m
                                 ? -1
                                 : m_random.Range(0, std::min(2000, m_textSizes[size_t(text)])));
        } else {
            cursor.SetInt(4, m_memoCode[size_t(m - 1)]);
        }
        cursor.SetText(8, QStringLiteral("Memo %1").arg(m));
        cursor.SetText(9, Author());
        SetDate(cursor, 10, Date());
        SetBlob(cursor, 11, SegmentRtf(body));
        cursor.SetText(13, QString::fromLatin1(body.left(63)));
        if (m_options.memoCodes) {
            // A stream of its own, so projects without linked codes stay as they were.
            CRandom linkRandom(m_options.seed * 7919 + uint64_t(m));
            const int codes = int(m_codeParent.size()) - 1;
            QByteArray list;
            for (int k = linkRandom.Range(0, 3); k > 0 && codes > 0; --k) {
                // Codes are packed as 32-bit integers in the machine's byte order, so three codes
                // make 12 bytes. With no code drawn the field is left unset.
                const qint32 code = linkRandom.Range(1, codes);
                list.append(reinterpret_cast<const char *>(&code), 4);
            }
            if (!list.isEmpty() && !SetBlob(cursor, 12, list))
                return false;
        }
        if (!Write(cursor, true, false, "a memo"))
            return false;
        Trim(TOPIC_MEMOS);
    }
    return true;
}

bool CGenerator::WriteLinks()
{
    // Link fields: text, start, finish, partner link (-1 for a file), target blob.
    RowCursor cursor;
    // Pairs and file links draw from the same counter, so their ids never collide.
    int key = 0;
    // Fills a new row but does not write it, so that the caller can still add a target. Texts are
    // drawn from 1 upwards, hence Run calls WriteLinks only when there are some.
    auto anchor = [&](int id, int partner) {
        if (!m_store.NewRow(TOPIC_LINKS, cursor, id))
            return Fail(QStringLiteral("No memory for a link"));
        const int start = m_random.Range(0, 400);
        cursor.SetInt(1, m_random.Range(1, m_options.texts));
        cursor.SetInt(2, start);
        cursor.SetInt(3, start + m_random.Range(3, 30));
        cursor.SetInt(4, partner);
        return true;
    };
    for (int p = 0; p < m_options.linkPairs; ++p) {
        const int a = ++key;
        const int b = ++key;
        // Both anchors use the same cursor, so the first must be written before the second is
        // begun. The first pair has ids 1 and 2, each row naming the other.
        if (!anchor(a, b) || !Write(cursor, true, false, "a link") || !anchor(b, a) ||
            !Write(cursor, true, false, "a link"))
            return false;
        Trim(TOPIC_LINKS);
    }
    // A file link has no partner anchor: the program stores -1 there.
    for (int f = 0; f < m_options.fileLinks; ++f) {
        if (!anchor(++key, -1))
            return false;
        const QString target = f % 3 == 2 ? QStringLiteral("C:/maps/route%1.kml").arg(f)
                                          : QStringLiteral("C:/data/file%1.pdf").arg(f);
        // Stored as UTF-16 units without a terminating zero: the 17 characters of
        // "C:/data/file0.pdf" take 34 bytes.
        SetBlob(cursor, 5,
                QByteArray(reinterpret_cast<const char *>(target.utf16()), target.size() * 2));
        if (!Write(cursor, true, false, "a file link"))
            return false;
        Trim(TOPIC_LINKS);
    }
    return true;
}

bool CGenerator::WriteSets(int setTopic, int linkTopic, int count, int members, const char *name)
{
    RowCursor cursor;
    // Link ids continue from set to set, while the position within a set starts again at 1.
    int link = 0;
    for (int s = 1; s <= count; ++s) {
        if (!m_store.NewRow(setTopic, cursor, s))
            return Fail(QStringLiteral("No memory for a set"));
        cursor.SetInt(1, s);
        cursor.SetInt(2, 1); // shown open
        cursor.SetText(3, QStringLiteral("%1 %2").arg(QLatin1String(name)).arg(s));
        if (!Write(cursor, false, false, "a set"))
            return false;
        // A set has 3 to 20 members, or fewer when there are not that many texts or codes to draw
        // from. Members are drawn independently, so one may occur twice in a set.
        const int size = std::min(members, 3 + m_random.Range(0, 17));
        for (int k = 0; k < size; ++k) {
            if (!m_store.NewRow(linkTopic, cursor, ++link))
                return Fail(QStringLiteral("No memory for a set member"));
            cursor.SetInt(1, k + 1);
            cursor.SetInt(2, s);
            cursor.SetInt(3, m_random.Range(1, members));
            if (!Write(cursor, false, false, "a set member"))
                return false;
        }
    }
    return true;
}

bool CGenerator::Run(const QString &path, QString *error, ProjectGeneratorStats *stats)
{
    QElapsedTimer timer;
    timer.start();
    // Must come before the database is opened: the failure path at the end deletes the file at
    // `path`, and that may only be one created here.
    if (QFileInfo::exists(path)) {
        if (error)
            *error = QStringLiteral("%1 exists already.").arg(path);
        return false;
    }
    bool ok = m_engine.OpenDatabase(path);
    if (!ok)
        Fail(QStringLiteral("Cannot create %1").arg(path));
    if (ok) {
        m_store.SetEngine(&m_engine);
        for (int id :
             {TOPIC_TEXTGROUPS, TOPIC_TEXTSETS, TOPIC_TEXTS, TOPIC_TEXTLINKS, TOPIC_CODEWORDS,
              TOPIC_CODINGS, TOPIC_MEMOS, TOPIC_LINKS, TOPIC_WORDSETS, TOPIC_WORDLINKS}) {
            if (ok && !m_engine.LoadTopic(m_store.CreateTopic(id)))
                ok = Fail(QStringLiteral("Cannot load topic %1").arg(id));
        }
    }
    if (ok) {
        // The transaction object lives within this block, so it is gone before the store is
        // cleared and the engine closed.
        std::unique_ptr<CSqlTransaction> bulk = m_engine.BeginBulk();
        static const struct {
            const char *name;
            int type;
        } variables[] = {
            {"Age", FIELD_TYPE_INT}, {"Region", FIELD_TYPE_TEXT}, {"Revised", FIELD_TYPE_BOOL}};
        // At most three variables are added, however many are asked for. They have to exist before
        // the texts are written, as their values are part of the text rows.
        for (int v = 0; ok && v < std::min(m_options.variables, 3); ++v) {
            FieldDef def(0, QString::fromLatin1(variables[v].name), QString(), variables[v].type,
                         FIELD_STATE_VISIBLE | FIELD_STATE_USER | FIELD_STATE_VARIABLE, 0);
            if (!m_store.AddField(TOPIC_TEXTS, def))
                ok = Fail(QStringLiteral("Cannot add a variable"));
            // The id is read from `def` after the field was added, and WriteTextsAndCodings finds
            // the field by it.
            m_variableIds.push_back(def.m_id);
        }
        // The chain stops at the first failure, so m_error keeps the reason of the step that
        // caused it.
        ok = ok && PlanCodings() && WriteGroups() && WriteTextsAndCodings(stats) && WriteCodes() &&
             WriteMemos();
        // WriteSets draws members from 1 to the count given, so there must be at least one.
        if (ok && m_options.textSets > 0 && m_options.texts > 0)
            ok = WriteSets(TOPIC_TEXTSETS, TOPIC_TEXTLINKS, m_options.textSets, m_options.texts,
                           "Set");
        if (ok && m_options.codeSets > 0 && m_options.codes > 0)
            ok = WriteSets(TOPIC_WORDSETS, TOPIC_WORDLINKS, m_options.codeSets, m_options.codes,
                           "Code set");
        if (ok && m_options.texts > 0 && (m_options.linkPairs > 0 || m_options.fileLinks > 0))
            ok = WriteLinks();
        if (ok && !bulk->Commit())
            ok = Fail(QStringLiteral("Cannot commit"));
    }
    // Rows are released and the database is closed before the file is removed or measured.
    m_store.ClearAll();
    m_engine.Close();
    if (!ok) {
        QFile::remove(path);
        if (error)
            *error = m_error;
        return false;
    }
    if (stats) {
        // The time covers opening, writing, committing and closing.
        stats->seconds = double(timer.nsecsElapsed()) / 1e9;
        stats->fileBytes = QFileInfo(path).size();
    }
    return true;
}

} // namespace

bool GenerateProject(const QString &path, const ProjectGeneratorOptions &options, QString *error,
                     ProjectGeneratorStats *stats)
{
    // Codings are divided among the texts and drawn from the codes, so neither may be zero when
    // codings are wanted. Link counts are not checked, as zero or less merely writes no links.
    if (options.texts < 0 || options.codes < 0 || options.codings < 0 || options.memos < 0 ||
        options.rootTexts < 0 || options.textSets < 0 || options.codeSets < 0 ||
        (options.codings > 0 && (options.texts == 0 || options.codes == 0))) {
        if (error)
            *error = QStringLiteral(
                "Codings need at least one text and one code; counts cannot be negative.");
        return false;
    }
    CGenerator generator(options);
    return generator.Run(path, error, stats);
}

ProjectGeneratorOptions LargeProjectOptions()
{
    // Averages 100 codings per text and 400 per code, spread over 40 groups. Options not set here
    // and in the other presets keep their defaults.
    ProjectGeneratorOptions options;
    options.texts = 2000;
    options.codes = 500;
    options.codings = 200000;
    options.memos = 5000;
    options.seed = 2007;
    return options;
}

ProjectGeneratorOptions DenseProjectOptions()
{
    ProjectGeneratorOptions options;
    // Puts 2000 codings on each of two texts of about 1 MB, so segments overlap heavily.
    options.texts = 2;
    options.codes = 60;
    options.codings = 4000;
    options.memos = 40;
    options.textBytes = 1000000;
    options.seed = 19;
    return options;
}

ProjectGeneratorOptions BigTextProjectOptions()
{
    ProjectGeneratorOptions options;
    // Here the size of the text dominates: about 4 MB of RTF each with only 200 codings. Both
    // memos go to texts, as only every fifth goes to a code.
    options.texts = 2;
    options.codes = 10;
    options.codings = 400;
    options.memos = 2;
    options.textBytes = 4000000;
    options.seed = 5;
    return options;
}
