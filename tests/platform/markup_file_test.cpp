/*
 * Checks how markup gets from files into documents and back: the choice of encoding when loading,
 * and streams that write or read a file piece by piece. Expected files are given as exact bytes,
 * because marks, line ends and code pages show only there. In a write stream, elements are added
 * in document order and CloseStream completes the file; in a read stream, searches only move
 * forward and text already passed is dropped. Several tests walk the same content in memory and
 * through a stream and require equal answers. Files lie in a temporary directory that goes away
 * with the test.
 */
#include "platform/codepage.h"
#include "platform/markup_document.h"
#include "platform/markup_file.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <random>

namespace
{
QString WriteFile(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    // The file is closed when the QFile goes out of scope at the return, so the bytes are written
    // before the caller opens the path. A file of the same name is replaced.
    const QString path = dir.filePath(name);
    QFile file(path);
    // EXPECT is used because the ASSERT macros return without a value and can't stand in a
    // function that returns one.
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
}

QByteArray ReadAll(const QString &path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return file.readAll();
}

QByteArray Utf16Le(const QString &text)
{
    // Copies the UTF-16 units as they lie in memory, which is little-endian order on a
    // little-endian machine. size() counts units and not characters, hence two bytes for each.
    return QByteArray(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
}

QByteArray Utf16Be(const QString &text)
{
    QByteArray bytes = Utf16Le(text);
    // Exchanges the two bytes of each unit. Surrogate pairs need no extra care, as the order of
    // the units stays the same.
    for (qsizetype i = 0; i + 1 < bytes.size(); i += 2)
        std::swap(bytes[i], bytes[i + 1]);
    return bytes;
}
} // namespace

TEST(MarkupFile, DetectsAndReadsEachEncoding)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString word = QString::fromUtf8("Grüße");
    struct Case {
        const char *name;
        QByteArray bytes;
        int flags;          // encoding flags the document gains
        const char *result; // the message of the file entries
    };
    // The lengths leave out the byte order mark. <a>Grüße</a> has 12 characters, and ü and ß take
    // two bytes each in UTF-8, which gives 14. In the 8-bit code pages each character is one byte,
    // so both numbers agree, 55 and 126. Flags are gained from a mark only; text recognised by
    // declaration or by its bytes gains none of these three.
    const Case cases[] = {
        {"bom8", QByteArray("\xEF\xBB\xBF") + QByteArray("<a>") + word.toUtf8() + "</a>",
         MDF_UTF8PREAMBLE, "BOM + UTF-8 length 14 to UTF-16 length 12"},
        {"le", QByteArray("\xFF\xFE") + Utf16Le(QStringLiteral("<a>") + word + "</a>"), MDF_UTF16LE,
         "BOM + UTF-16LE length 12"},
        {"be", QByteArray("\xFE\xFF") + Utf16Be(QStringLiteral("<a>") + word + "</a>"), MDF_UTF16BE,
         "BOM + UTF-16BE length 12 endian swap"},
        {"latin1",
         QByteArray("<?xml version='1.0' encoding='ISO-8859-1'?><a>") + word.toLatin1() + "</a>", 0,
         "ISO-8859-1 length 55 to UTF-16 length 55"},
        {"html1251",
         QByteArray("<html><head><meta http-equiv='content-type' "
                    "content='text/html; charset=windows-1251'></head><body><a>") +
             EncodeCodePage(QString::fromUtf8("Привет"), 1251) + "</a></body></html>",
         0, "windows-1251 length 126 to UTF-16 length 126"},
        {"plain8", QByteArray("<a>") + word.toUtf8() + "</a>", 0,
         "UTF-8 length 14 to UTF-16 length 12"},
    };
    for (const Case &c : cases) {
        const QString path = WriteFile(dir, QString::fromLatin1(c.name), c.bytes);
        CMarkupDocument doc;
        // The HTML file leaves its meta tag open, so it loads but is not well formed.
        EXPECT_EQ(doc.LoadFile(path), QString::fromLatin1(c.name) != u"html1251") << c.name;
        EXPECT_EQ(doc.GetDocFlags() & (MDF_UTF16LE | MDF_UTF8PREAMBLE | MDF_UTF16BE), c.flags)
            << c.name;
        // Only the beginning is compared, since a parse problem may follow the file message, as it
        // does for the open meta tag.
        EXPECT_TRUE(doc.GetResultText().startsWith(QString::fromLatin1(c.result)))
            << c.name << ": " << doc.GetResultText().toStdString();
        // The a element is the root in most cases and lies inside body in the HTML one, so it is
        // searched at any depth.
        ASSERT_TRUE(doc.FindElement(QStringLiteral("//a"))) << c.name;
        const QString expected =
            QString::fromLatin1(c.name) == u"html1251" ? QString::fromUtf8("Привет") : word;
        EXPECT_EQ(doc.GetData(), expected) << c.name;
    }
}

TEST(MarkupFile, AnsiFallbackNullsAndMissingFiles)
{
    QTemporaryDir dir;
    // The setting belongs to no document and has to be made before loading, because the fallback
    // uses it to decode. In 1252 the byte E9 is é.
    SetSystemAnsiCodePage(1252);
    // Text before any tag and bytes that are not UTF-8: the system ANSI code page.
    const QString ansi = WriteFile(dir, "ansi.txt", QByteArray("caf\xE9 <a>\xE9t\xE9</a>"));
    CMarkupDocument doc;
    doc.LoadFile(ansi);
    EXPECT_EQ(doc.GetDoc(), QString::fromUtf8("café <a>été</a>"));
    EXPECT_TRUE(doc.GetResult().contains(QStringLiteral("<utf8_detection/>")));
    EXPECT_TRUE(doc.GetResultText().contains(QStringLiteral("(used UTF-8 detection)")));

    // The length 12 is given because a QByteArray made from a plain C string would end at the
    // first null. Three nulls are dropped and the 9 characters of <a>xy</a> remain.
    const QString nulls = WriteFile(dir, "nulls.xml", QByteArray("<a>x\0\0y\0</a>", 12));
    EXPECT_TRUE(doc.LoadFile(nulls));
    EXPECT_EQ(doc.GetDoc(), QStringLiteral("<a>xy</a>"));
    EXPECT_TRUE(doc.GetResultText().contains(QStringLiteral("removed 3 nulls")));

    // The document still holds the text of the file before. After the failed load the a element
    // can't be found any more, so old content is not left behind.
    EXPECT_FALSE(doc.LoadFile(dir.filePath("missing.xml")));
    EXPECT_EQ(doc.GetResultText(), QString::fromLocal8Bit(strerror(ENOENT)));
    EXPECT_TRUE(doc.GetResult().contains(QStringLiteral("n=\"%1\"").arg(ENOENT)));
    EXPECT_FALSE(doc.FindElement(QStringLiteral("a")));
}

TEST(MarkupFile, EncodingNamesAndDeclarations)
{
    struct Case {
        const char *name;
        int codePage;
    };
    // Case does not matter, a trailing blank is ignored, and aliases such as ISO_8859-1:1987 are
    // known. An empty name gives 0 while an unknown one gives -1, so a caller has to tell "nothing
    // named" from "not supported".
    const Case cases[] = {
        {"", 0},
        {"UTF-8", 65001},
        {"Windows-1251", 1251},
        {"ISO_8859-1:1987", 28591},
        {"cp1256 ", 1256},
        {"UTF-32BE", 65005},
        {"utf-32", 12000},
        {"Shift_JIS", 932},
        {"bogus", -1},
        {"x-mac-croatian", 10082},
    };
    for (const Case &c : cases)
        EXPECT_EQ(EncodingToCodePage(QString::fromLatin1(c.name)), c.codePage) << c.name;
    // A name longer than any known one has to be refused and not overrun whatever the lookup works
    // with.
    EXPECT_EQ(EncodingToCodePage(QString(100, QLatin1Char('a'))), -1);
    EXPECT_TRUE(NoDefaultCharCodePage(65001));
    EXPECT_FALSE(NoDefaultCharCodePage(1252));

    EXPECT_EQ(
        DetectMarkupEncoding(QStringLiteral("<?xml version=\"1.0\" encoding=\"koi8-r\"?><a/>")),
        QStringLiteral("koi8-r"));
    EXPECT_EQ(DetectMarkupEncoding(QStringLiteral("<?xml version=\"1.0\"?><a/>")), QString());
    // Names are compared without regard to case, and charset= is found directly after the
    // semicolon, with no blank between.
    EXPECT_EQ(
        DetectMarkupEncoding(QStringLiteral(
            "<HTML><HEAD><META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html;charset=big5\">")),
        QStringLiteral("big5"));
    // Here the meta tag comes after </head>, and in the next check inside body. Only a meta tag
    // within the head counts, so both give no encoding.
    EXPECT_EQ(DetectMarkupEncoding(QStringLiteral(
                  "<html><head></head><meta http-equiv='Content-Type' content='charset=x'>")),
              QString());
    EXPECT_EQ(DetectMarkupEncoding(
                  QStringLiteral("<body><meta http-equiv='Content-Type' content='charset=x'>")),
              QString());

    bool cut = false;
    EXPECT_TRUE(IsValidUtf8(QByteArray("a\xC3\xBC")));
    // C3 announces a second byte and the text ends there. The flag tells such a cut sequence from
    // a wrong one, which matters to a caller that has only a part of a file in hand.
    EXPECT_FALSE(IsValidUtf8(QByteArray("a\xC3"), &cut));
    EXPECT_TRUE(cut);
    // E9 is followed by a blank, which is wrong wherever the text ends. cut is still true from the
    // call before, so the check also shows that the function writes false.
    EXPECT_FALSE(IsValidUtf8(QByteArray("a\xE9 b"), &cut));
    EXPECT_FALSE(cut);
}

TEST(MarkupWriteStream, ByteOrderMarksAndAppend)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("out.html");
    CMarkupDocument doc;
    ASSERT_TRUE(doc.OpenStream(path, 0x24));
    doc.AddElement(QStringLiteral("p"), QString::fromUtf8("ä"));
    ASSERT_TRUE(doc.CloseStream());
    // Mode 0x24 puts the three bytes of the UTF-8 mark in front, and 0x21, used next, the two of
    // UTF-16LE. The second open replaces the file, so nothing of the first output remains.
    EXPECT_EQ(ReadAll(path), QByteArray("\xEF\xBB\xBF<p>\xC3\xA4</p>\r\n"));

    ASSERT_TRUE(doc.OpenStream(path, 0x21));
    doc.AddElement(QStringLiteral("p"), QString::fromUtf8("ä"));
    doc.CloseStream();
    EXPECT_EQ(ReadAll(path), QByteArray("\xFF\xFE") + Utf16Le(QString::fromUtf8("<p>ä</p>\r\n")));

    // Mode 0x64 keeps what is in the file and adds to its end without another mark. The added
    // bytes follow the mode and not the mark already there, so <q/> stands in 8-bit form after the
    // UTF-16 text.
    ASSERT_TRUE(doc.OpenStream(path, 0x64));
    doc.AddElement(QStringLiteral("q"));
    doc.CloseStream();
    EXPECT_EQ(ReadAll(path), QByteArray("\xFF\xFE") + Utf16Le(QString::fromUtf8("<p>ä</p>\r\n")) +
                                 QByteArray("<q/>\r\n"));

    // The modes that open a file in these tests contain 0x10 for reading or 0x20 for writing. 0x4
    // contains neither and is refused.
    EXPECT_FALSE(doc.OpenStream(path, 0x4));
    EXPECT_FALSE(doc.OpenStream(dir.filePath("no/such/dir/x.html"), 0x24));
    EXPECT_EQ(doc.GetResultText(), QString::fromLocal8Bit(strerror(ENOENT)));
}

TEST(MarkupWriteStream, EightBitEncodingAndLostCharacters)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("latin1.xml");
    CMarkupDocument doc;
    QString encoding = QStringLiteral("ISO-8859-1");
    ASSERT_TRUE(doc.OpenStream(path, 0x20, &encoding));
    // ISO-8859-1 has a place for ä, E4, but none for the euro sign.
    doc.AddElement(QStringLiteral("p"), QString::fromUtf8("ä€"));
    // A lost character does not make closing fail. It is written as '?' and told in the result
    // text only, so a caller who cares has to look there. The length is 11 on both sides: 3 for
    // <p>, 2 characters, 4 for </p> and 2 for the line end.
    ASSERT_TRUE(doc.CloseStream());
    EXPECT_EQ(ReadAll(path), QByteArray("<p>\xE4?</p>\r\n"));
    EXPECT_EQ(
        doc.GetResultText(),
        QStringLiteral("UTF-16 length 11 to (chars lost in conversion!) ISO-8859-1 length 11"));

    // Without a mark or a name, the text's own declaration decides.
    ASSERT_TRUE(doc.OpenStream(path, 0x20));
    doc.AddSubDoc(QStringLiteral("<?xml version=\"1.0\" encoding=\"windows-1251\"?>"));
    doc.AddElement(QStringLiteral("p"), QString::fromUtf8("Да"));
    doc.CloseStream();
    // C4 E0 is Да in windows-1251, one byte for each letter; in UTF-8 it would be four bytes. Only
    // the end is compared because the declaration stands in front.
    EXPECT_TRUE(ReadAll(path).endsWith(QByteArray("<p>\xC4\xE0</p>\r\n")));
    CMarkupDocument back;
    back.LoadFile(path);
    ASSERT_TRUE(back.FindElement(QStringLiteral("p")));
    EXPECT_EQ(back.GetData(), QString::fromUtf8("Да"));
}

TEST(MarkupWriteStream, BuildsAnHtmlTableLineByLine)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("table.html");
    CMarkupDocument doc;
    ASSERT_TRUE(doc.OpenStream(path, 0x24));
    // A write stream offers no search, since what was written may have left memory already.
    EXPECT_FALSE(doc.FindElement(QStringLiteral("html")));
    // The declaration is no element, so the call gives false, yet it is written and becomes
    // current. The SetAttribute after it therefore puts encoding into the declaration.
    EXPECT_FALSE(doc.AddSubDoc(QStringLiteral("<?xml version=\"1.0\"?>")));
    EXPECT_TRUE(doc.SetAttribute(QStringLiteral("encoding"), QStringLiteral("UTF-8")));
    doc.AddElement(QStringLiteral("html"));
    doc.IntoElement();
    doc.AddElement(QStringLiteral("head"));
    doc.IntoElement();
    doc.AddElement(QStringLiteral("meta"));
    // Attributes are set right after the element is added, while its tag is still current; adding
    // or leaving anything moves the position on.
    doc.SetAttribute(QStringLiteral("http-equiv"), QStringLiteral("Content-Type"));
    doc.SetAttribute(QStringLiteral("content"), QStringLiteral("text/html; charset=UTF-8"));
    // Leaving head writes its end tag, and body then follows as its sibling below html.
    EXPECT_TRUE(doc.OutOfElement());
    doc.AddElement(QStringLiteral("body"));
    doc.IntoElement();
    doc.AddElement(QStringLiteral("table"));
    doc.IntoElement();
    for (int i = 0; i < 2; ++i) {
        // Each row is composed in a document of its own and handed over as finished text. The '<'
        // is escaped once, when the td is added, and AddSubDoc takes the markup as it is, so it
        // does not turn into &amp;lt;.
        CMarkupDocument row;
        row.AddElement(QStringLiteral("tr"));
        row.IntoElement();
        // MNF_WITHNOLINES keeps td on the line of its tr, so a row takes one line in the file.
        row.AddElement(QStringLiteral("td"), QStringLiteral("a<%1").arg(i), MNF_WITHNOLINES);
        EXPECT_TRUE(doc.AddSubDoc(row.GetDoc()));
    }
    EXPECT_TRUE(doc.OutOfElement()); // past </table>
    EXPECT_TRUE(doc.OutOfElement()); // past </body>
    // html was entered but not left, so its end tag is written by closing. The expected bytes end
    // with </html>.
    ASSERT_TRUE(doc.CloseStream());
    // Closing also empties the document, and the object can be used for another file.
    EXPECT_TRUE(doc.GetDoc().isEmpty());

    const QByteArray expected =
        "\xEF\xBB\xBF"
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
        "<html>\r\n"
        "<head>\r\n"
        "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=UTF-8\"/>\r\n"
        "</head>\r\n"
        "<body>\r\n"
        "<table>\r\n"
        "<tr><td>a&lt;0</td></tr>\r\n"
        "<tr><td>a&lt;1</td></tr>\r\n"
        "</table>\r\n"
        "</body>\r\n"
        "</html>\r\n";
    // Compared as std::string so that a failure prints readable text.
    EXPECT_EQ(ReadAll(path).toStdString(), expected.toStdString());
}

TEST(MarkupWriteStream, WritesWhatTheReaderReadsBack)
{
    // Far more than the stream's buffer, with characters beyond 8 bits and markup in data.
    QTemporaryDir dir;
    // The mode is written in decimal in the file name, so the three runs use big36.xml, big33.xml
    // and big160.xml and can't read each other's output.
    for (int mode : {0x24, 0x21, 0xA0}) {
        const QString path = dir.filePath(QStringLiteral("big%1.xml").arg(mode));
        CMarkupDocument out;
        ASSERT_TRUE(out.OpenStream(path, mode));
        out.AddElement(QStringLiteral("list"));
        out.IntoElement();
        for (int i = 0; i < 3000; ++i) {
            out.AddElement(QStringLiteral("item"),
                           QString::fromUtf8("Nr. %1 – <ü> & \U0001F600").arg(i));
            // The attribute is set after the data has been added, so the start tag has to be still
            // in reach at each of the 3,000 items, wherever the buffer happens to be emptied.
            out.SetAttribute(QStringLiteral("id"), i);
        }
        out.OutOfElement();
        ASSERT_TRUE(out.CloseStream());

        CMarkupDocument in;
        ASSERT_TRUE(in.LoadFile(path)) << mode << in.GetResultText().toStdString();
        ASSERT_TRUE(in.FindElement(QStringLiteral("list")));
        in.IntoElement();
        int count = 0;
        while (in.FindElement(QStringLiteral("item"))) {
            // Comparing with the running count finds a lost, doubled or misplaced item at once,
            // where the final count alone could miss it.
            ASSERT_EQ(in.GetAttribute(QStringLiteral("id")), QString::number(count));
            ASSERT_EQ(UnescapeMarkupText(in.GetData()),
                      QString::fromUtf8("Nr. %1 – <ü> & \U0001F600").arg(count));
            ++count;
        }
        EXPECT_EQ(count, 3000) << mode;
    }
}

TEST(MarkupReadStream, WalksForwardThroughTheFile)
{
    QTemporaryDir dir;
    const QString small = WriteFile(dir, "small.xml", "<a><b/><c>x</c></a>");
    CMarkupDocument doc;
    // Mode 0x10 opens for reading. The document then holds only a part of the file, so reading
    // data and adding elements are not available.
    ASSERT_TRUE(doc.OpenStream(small, 0x10));
    ASSERT_TRUE(doc.FindElement(QStringLiteral("a")));
    ASSERT_TRUE(doc.IntoElement());
    ASSERT_TRUE(doc.FindElement(QStringLiteral("c")));
    EXPECT_EQ(doc.GetTagName(), QStringLiteral("c"));
    // GetData gives an empty string and no error, so a caller can't tell it from an element
    // without text.
    EXPECT_EQ(doc.GetData(), QString()); // no data in stream mode
    EXPECT_FALSE(doc.AddElement(QStringLiteral("x")));
    ASSERT_TRUE(doc.OutOfElement());
    ASSERT_TRUE(doc.OutOfElement());
    EXPECT_FALSE(doc.FindElement());
    // Asked after the walk has come to the end of the file, as faults further on could not be
    // known before.
    EXPECT_TRUE(doc.IsWellFormed());
    doc.CloseStream();

    // "[n]" counts the elements of a name at their level, also those passed before.
    const QString counted =
        WriteFile(dir, "counted.xml", "<a><c i='1'/><d/><c i='2'><c/></c><c i='3'/></a>");
    ASSERT_TRUE(doc.OpenStream(counted, 0x10));
    doc.FindElement(QStringLiteral("a"));
    doc.IntoElement();
    ASSERT_TRUE(doc.FindElement(QStringLiteral("c")));
    // c[3] means the third c at this level, not the third from here: i='1' was passed before and
    // counts. The c inside i='2' lies a level deeper and does not, otherwise it would be the third
    // and have no i attribute.
    ASSERT_TRUE(doc.FindElement(QStringLiteral("c[3]")));
    EXPECT_EQ(doc.GetAttribute(QStringLiteral("i")), QStringLiteral("3"));
    // A failed search stops at the end of its level; leaving a still works.
    EXPECT_FALSE(doc.FindElement(QStringLiteral("zz")));
    EXPECT_FALSE(doc.FindElement(QStringLiteral("zz")));
    EXPECT_TRUE(doc.OutOfElement());
    EXPECT_FALSE(doc.FindElement());
    doc.CloseStream();

    // Many blocks, with characters of several units across the block ends.
    QString big = QStringLiteral("<?xml version=\"1.0\"?>\n<root>\n");
    // The '>' in q='a>b' must not end the tag, and the characters of two, three and four UTF-8
    // bytes make it likely that a block ends inside one. A reader that decoded each block alone
    // would damage them.
    for (int i = 0; i < 20000; ++i)
        big +=
            QString::fromUtf8("  <rec id=\"%1\" name=\"Größe \U0001F600\" q='a>b'>text ü €</rec>\n")
                .arg(i);
    big += QStringLiteral("</root>\n");
    const QByteArray files[] = {big.toUtf8(), QByteArray("\xFF\xFE") + Utf16Le(big),
                                QByteArray("\xFE\xFF") + Utf16Be(big)};
    QString bigPath;
    // Each pass overwrites big.xml, so the stream has to be closed first. The last form is
    // UTF-16BE, and that is the file which the predicate search below reads.
    for (const QByteArray &bytes : files) {
        bigPath = WriteFile(dir, "big.xml", bytes);
        ASSERT_TRUE(doc.OpenStream(bigPath, 0x10));
        ASSERT_TRUE(doc.FindElement(QStringLiteral("root")));
        ASSERT_TRUE(doc.IntoElement());
        int count = 0;
        while (doc.FindElement(QStringLiteral("rec"))) {
            ASSERT_EQ(doc.GetAttribute(QStringLiteral("id")), QString::number(count));
            ASSERT_EQ(doc.GetAttribute(QStringLiteral("name")),
                      QString::fromUtf8("Größe \U0001F600"));
            ++count;
        }
        EXPECT_EQ(count, 20000);
        // After 20,000 records less than a quarter of the text may remain, which shows that memory
        // does not grow with the file.
        EXPECT_LT(doc.GetDoc().size(), big.size() / 4); // consumed text was dropped
        EXPECT_TRUE(doc.IsWellFormed());
        doc.CloseStream();
    }

    // Attribute predicates pick an element in the stream.
    ASSERT_TRUE(doc.OpenStream(bigPath, 0x10));
    ASSERT_TRUE(doc.FindElement(QStringLiteral("root")));
    doc.IntoElement();
    ASSERT_TRUE(doc.FindElement(QStringLiteral("rec[@id='12345']")));
    EXPECT_EQ(doc.GetAttribute(QStringLiteral("id")), QStringLiteral("12345"));
    doc.CloseStream();
}

TEST(MarkupReadStream, PathsReadAsInMemory)
{
    // Each path is searched among the children of r, in a stream and in memory;
    // the answer is the "n" attribute of the element found, or "-".
    const QString text = QStringLiteral(
        "<r><c hidden='1' n='1'/><c n='2' id='7'/><c n='3' v='a&amp;b'/><d n='4'><c/></d></r>");
    struct Case {
        const char *path;
        const char *found;
    };
    // c[@id] has to pass the first c, whose attribute "hidden" contains the letters id but is
    // another name. c/@id does not filter: it takes the first c even though that has no id. The
    // value with &amp; is written in the path as in the file. Unclosed or empty brackets find
    // nothing.
    const Case cases[] = {
        {"c[@id]", "2"}, {"c[@id='7']", "2"},      {"c[@id=\"7\"]", "2"}, {"c[@id=7]", "2"},
        {"c[2]", "2"},   {"*[@v='a&amp;b']", "3"}, {"c[@id='7", "-"},     {"c[", "-"},
        {"c[@]", "-"},   {"c[@nope]", "-"},        {"c/@id", "1"},        {"c[@id]/@n", "2"},
    };
    QTemporaryDir dir;
    const QString path = WriteFile(dir, "paths.xml", text.toUtf8());
    for (const Case &c : cases) {
        const QString p = QString::fromUtf8(c.path);
        // Built anew for each path, as is the stream, because a search moves the position and a
        // stream can't go back.
        CMarkupDocument memory(text);
        memory.FindElement(QStringLiteral("r"));
        memory.IntoElement();
        const QString inMemory =
            memory.FindElement(p) ? memory.GetAttribute(QStringLiteral("n")) : QStringLiteral("-");
        EXPECT_EQ(inMemory, QString::fromUtf8(c.found)) << c.path;

        CMarkupDocument stream;
        ASSERT_TRUE(stream.OpenStream(path, 0x10));
        stream.FindElement(QStringLiteral("r"));
        stream.IntoElement();
        const QString inStream =
            stream.FindElement(p) ? stream.GetAttribute(QStringLiteral("n")) : QStringLiteral("-");
        EXPECT_EQ(inStream, inMemory) << c.path;
        stream.CloseStream();
    }
}

namespace
{
// Nested elements with comments, CDATA, quoted ">" and characters of several
// units, long enough for many refills of the read stream.
QString GenerateContent(std::mt19937 &rng, int depth)
{
    QString out;
    // Up to five pieces, but at most one below the fifth level. Only a third of the pieces are
    // elements and two thirds of those get content, so fewer than one nested call is expected from
    // each call and the recursion dies out.
    const int n = int(rng() % (depth > 4 ? 2 : 6));
    for (int i = 0; i < n; ++i) {
        switch (rng() % 6) {
        case 0:
            // Holds "--" and '>' apart, but only "-->" together ends the comment. The CDATA text
            // does the same with "]] >" and also contains a tag that must not be counted.
            out += QStringLiteral("<!-- c > -- x -->");
            break;
        case 1:
            out += QStringLiteral("<![CDATA[ <a> ]] > ]]>");
            break;
        case 2:
            // Runs of up to 299 blanks shift what follows, so the block ends of the reader fall on
            // ever different places.
            out += QString(int(rng() % 300), QLatin1Char(' ')) + QStringLiteral("\r\n");
            break;
        case 3:
            out += QString::fromUtf8("tëxt € \U0001F600 &amp; ");
            break;
        default: {
            const QString name = QStringLiteral("e%1").arg(rng() % 4);
            // The blank at the end keeps the '/' of "/>" apart from the unquoted value of w. The
            // numbers are drawn here and before the content, so the same seed gives the same text.
            const QString attrs =
                QStringLiteral(" id=\"%1\" q='a>b' w=%2 ").arg(rng()).arg(rng() % 100);
            if (rng() % 3 == 0)
                out += QLatin1Char('<') + name + attrs + QStringLiteral("/>");
            else
                out += QLatin1Char('<') + name + attrs + QLatin1Char('>') +
                       GenerateContent(rng, depth + 1) + QStringLiteral("</") + name +
                       QLatin1Char('>');
        }
        }
    }
    return out;
}

void Walk(CMarkupDocument &doc, QStringList &out)
{
    // FindElement without a name takes the next sibling, and its failure marks the end of the
    // level. Data is left out of the record because a read stream gives none.
    while (doc.FindElement()) {
        out << doc.GetTagName() + doc.GetAttribute(QStringLiteral("id")) +
                   doc.GetAttribute(QStringLiteral("q"));
        if (doc.IntoElement()) {
            Walk(doc, out);
            // Has to be called once for each IntoElement that succeeded, so that the loop goes on
            // with the next sibling. The extra entry on failure makes the two lists differ where
            // the walk broke off, instead of only ending early.
            if (!doc.OutOfElement()) {
                out << QStringLiteral("cannot leave");
                return;
            }
        }
    }
}
} // namespace

TEST(MarkupReadStream, AgreesWithTheDocumentInMemory)
{
    QTemporaryDir dir;
    for (unsigned seed = 1; seed <= 6; ++seed) {
        std::mt19937 rng(seed);
        QString text = QStringLiteral("<root>");
        for (int k = 0; k < 300; ++k)
            text += GenerateContent(rng, 0);
        text += QStringLiteral("</root>");
        CMarkupDocument memory(text);
        QStringList expected;
        Walk(memory, expected);
        // Guards the test itself: a change to the generator that made the text short would leave
        // the stream without refills, and the comparison would pass without showing much.
        ASSERT_GT(text.size(), 50000);
        ASSERT_GT(expected.size(), 100);
        // The same text has different byte lengths in the two encodings, so the blocks end at
        // different characters while the walk must stay the same.
        const QByteArray files[] = {text.toUtf8(), QByteArray("\xFF\xFE") + Utf16Le(text)};
        for (const QByteArray &bytes : files) {
            const QString path = WriteFile(dir, "walk.xml", bytes);
            CMarkupDocument stream;
            ASSERT_TRUE(stream.OpenStream(path, 0x10));
            QStringList walked;
            Walk(stream, walked);
            // expected comes from the in-memory walk, so a fault shared by both readers would not
            // show here.
            EXPECT_EQ(walked, expected) << seed;
            EXPECT_TRUE(stream.IsWellFormed());
        }
    }
}
