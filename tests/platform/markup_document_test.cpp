/*
 * Checks the in-memory markup document by parsing short texts, navigating and editing them, and
 * comparing offsets, flags, messages and whole texts with exact expected values. A document holds
 * its text plus a table of records that point into it, and record 0 is the root above the
 * top-level elements, so index 0 also ends a child or sibling chain. Searches and edits share one
 * current position, so the order of calls within a test matters. Edits change text and table
 * together. The two helpers walk the table and compare it with one parsed afresh from the same
 * text, which would show an offset or link that an edit left stale.
 */
#include "platform/markup_document.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>

namespace
{
// The element tree as (start, length, start-tag length, end-tag length, flags) in document order.
QString TreeOf(const CMarkupDocument &doc)
{
    // Start and length alone would miss a wrong split between tags and content, so both tag
    // lengths are in each line. Depth is written as leading spaces, which makes two trees with
    // equal offsets but different nesting compare unequal. For <a><b/></a> the lines are
    // "0:11:3:4:0" and, one space in, "3:4:4:0:0".
    QString out;
    // The lambda is held in a std::function so that it can call itself. It starts at record 0,
    // which is not printed itself, so several top-level elements come out as siblings at depth 0.
    std::function<void(int, int)> walk = [&](int index, int depth) {
        for (int c = doc.ElementAt(index).firstChild; c; c = doc.ElementAt(c).next) {
            const MarkupElementPos &e = doc.ElementAt(c);
            out += QStringLiteral("%1%2:%3:%4:%5:%6\n")
                       .arg(QString(depth, QLatin1Char(' ')))
                       .arg(e.start)
                       .arg(e.length)
                       .arg(e.StartTagLen())
                       .arg(e.EndTagLen())
                       .arg(e.levelFlags & MEP_NO_END ? 1 : 0);
            walk(c, depth + 1);
        }
    };
    walk(0, 0);
    return out;
}

// Links and offsets agree with the text: every record's tags stand where it says,
// sibling links run both ways, and parsing the text again gives the same table.
void ExpectConsistent(const CMarkupDocument &doc)
{
    const QString &text = doc.GetDoc();
    // Checks one sibling list and goes down into each child before moving to the next. The EXPECT
    // macros let the walk go on after a mismatch, so one run reports every broken record it
    // reaches.
    std::function<void(int)> check = [&](int parent) {
        const int first = doc.ElementAt(parent).firstChild;
        if (!first)
            return;
        int last = 0;
        for (int c = first; c; c = doc.ElementAt(c).next) {
            const MarkupElementPos &e = doc.ElementAt(c);
            EXPECT_EQ(e.parent, parent);
            // The first child is left out here because its prev is not 0: it holds the last
            // sibling, which is checked after the loop.
            if (last) {
                EXPECT_EQ(e.prev, last);
            }
            EXPECT_EQ(text[e.start], u'<');
            // The start-tag length includes both brackets. For <b> at offset 3 the length is 3,
            // and the '>' stands at 3 + 3 - 1 = 5.
            EXPECT_EQ(text[e.start + e.StartTagLen() - 1], u'>');
            // An end-tag length of 0 means that the element has no end tag, as with <b/> or a tag
            // left open, so there is no "</" to look for.
            if (e.EndTagLen()) {
                EXPECT_EQ(text.mid(e.start + e.length - e.EndTagLen(), 2), QStringLiteral("</"));
            }
            last = c;
            check(c);
        }
        // The prev links form a ring while the next links end in 0, so the last child can be
        // reached from the first without a walk. An edit that appends or removes at the end has to
        // update the first child's prev too.
        EXPECT_EQ(doc.ElementAt(first).prev, last);
    };
    check(0);
    // The fresh parse is the reference for the edited table. TreeOf carries no names or
    // attributes, so this compares positions and structure only.
    CMarkupDocument reparsed(text);
    EXPECT_EQ(TreeOf(doc), TreeOf(reparsed));
}
} // namespace

TEST(MarkupParse, SyntaxProblemsGiveTheirResultRecords)
{
    struct Case {
        const char *text;
        const char *result; // the raw result record
        const char *message;
        bool wellFormed;
    };
    // Offsets count from 0 at the '<' of the faulty tag. In <a><b></a>, b opens at 3 and </a> at
    // 6, yet offset2 is 7, one past that end tag's '<'. Two problems can stand in one result: "<a"
    // gives both an unterminated tag and a missing root, while the message tells only the first.
    // The well-formed rows hold '>' or '<b>' inside a quoted value, a comment, a CDATA section and
    // a DOCTYPE, where they must not be read as markup.
    const Case cases[] = {
        {"<a><b></a>", "<unended_start_tag tagname=\"b\" offset=\"3\" offset2=\"7\"/>",
         "start tag 'b' at offset 3 expecting end tag at offset 7", false},
        {"<a></b></a>", "<lone_end_tag tagname=\"b\" offset=\"3\"/>",
         "lone end tag 'b' at offset 3", false},
        {"<a/><b/>", "<root_has_sibling/>", "root element has sibling", false},
        {"just text", "<no_root_element/>", "no root element", false},
        {"", "", "", false},
        {"<a><!x></a>", "<exclamation_tag_syntax offset=\"3\"/>",
         "tag syntax error at offset 3 expecting 'DOCTYPE' [ or -", false},
        {"<a><1/></a>", "<first_tag_syntax offset=\"3\"/>",
         "tag syntax error at offset 3 expecting tag name / ! or ?", false},
        {"<a><!-x></a>", "<comment_tag_syntax offset=\"3\"/>",
         "tag syntax error at offset 3 expecting - to begin comment", false},
        {"<a><![x]></a>", "<cdata_section_syntax offset=\"3\"/>",
         "tag syntax error at offset 3 expecting 'CDATA'", false},
        {"<a", "<unterminated_tag_syntax type=\"start_tag\" offset=\"0\"/><no_root_element/>",
         "unterminated tag at offset 0", false},
        {"<a><!DOCTYPE x [<!x>]></a>", "<doctype_tag_syntax offset=\"3\"/>",
         "tag syntax error at offset 3 expecting markup declaration", false},
        {"<a attr='x>y'></a>", "", "", true},
        {"<a><!-- <b> --></a>", "", "", true},
        {"<a><![CDATA[<b>]]></a>", "", "", true},
        {"<?xml version='1.0'?><!DOCTYPE a [<!ELEMENT a ANY>]><a/>", "", "", true},
    };
    // Each case gets its own document, and the raw record and the readable message are compared
    // separately because the message is made from the record.
    for (const Case &c : cases) {
        CMarkupDocument doc;
        EXPECT_EQ(doc.SetDoc(QString::fromUtf8(c.text)), c.wellFormed) << c.text;
        EXPECT_EQ(doc.GetResult(), QString::fromUtf8(c.result)) << c.text;
        EXPECT_EQ(doc.GetResultText(), QString::fromUtf8(c.message)) << c.text;
    }
}

TEST(MarkupParse, ElementLeftOpenAndChildrenMovedUp)
{
    CMarkupDocument doc(QStringLiteral("<a><b></a>"));
    ASSERT_TRUE(doc.FindElement(QStringLiteral("a")));
    // The end tag of a is found although b stays open: 3 characters for <a>, 3 for <b> and 4 for
    // </a> make 10.
    EXPECT_EQ(doc.ElementAt(doc.GetPos()).length, 10);
    EXPECT_EQ(doc.ElementAt(doc.GetPos()).EndTagLen(), 4);
    ASSERT_TRUE(doc.IntoElement());
    ASSERT_TRUE(doc.FindElement(QStringLiteral("b")));
    // GetPos gives a table index and ElementAt a reference into the table, so b is read before the
    // next SetDoc replaces the contents.
    const MarkupElementPos &b = doc.ElementAt(doc.GetPos());
    EXPECT_TRUE(b.levelFlags & MEP_NO_END);
    // An element left open covers its start tag only, so later text belongs to the parent and not
    // to b.
    EXPECT_EQ(b.length, 3);
    // The flag that the whole document is ill formed is kept on record 0, not on the element that
    // caused it.
    EXPECT_TRUE(doc.ElementAt(0).levelFlags & MEP_ILL_FORMED);

    // c was opened inside b, which is left open: c follows b under a.
    doc.SetDoc(QStringLiteral("<a><b><c/></a>"));
    ASSERT_TRUE(doc.FindElement(QStringLiteral("a/c")));
    EXPECT_EQ(doc.ElementAt(doc.GetParentPos()).start, 0);
    // a starts at 0, b at 3 and c at 6. The prev of c leads to the record at 3, which shows that c
    // is a sibling of b and not its child.
    EXPECT_EQ(doc.ElementAt(doc.ElementAt(doc.GetPos()).prev).start, 3);
    ExpectConsistent(doc);

    // Only the first parse problem is told.
    doc.SetDoc(QStringLiteral("<a></b></c></a>"));
    EXPECT_EQ(doc.GetResultText(), QStringLiteral("lone end tag 'b' at offset 3"));
}

TEST(MarkupParse, ResultTextStopsGrowingPastItsLimit)
{
    QString text = QStringLiteral("<a>");
    // Each end tag is unmatched and adds a record of at least 39 characters, so 200 of them would
    // come to more than 7,800 without a limit.
    for (int i = 0; i < 200; ++i)
        text += QStringLiteral("</x%1>").arg(i);
    text += QStringLiteral("</a>");
    CMarkupDocument doc(text);
    // The limit is tested before a record is added and not by cutting one, so the size may pass it
    // by a part of one record. The two bounds leave room for that, and the first record has to
    // survive.
    EXPECT_GT(doc.GetResult().size(), 999);
    EXPECT_LT(doc.GetResult().size(), 1100);
    EXPECT_TRUE(doc.GetResult().startsWith(QStringLiteral("<lone_end_tag tagname=\"x0\"")));
}

TEST(MarkupParse, HostileNestingIsBoundedAndConsistent)
{
    // Many open tags that are never closed, then a run of unmatched end tags.
    QString text;
    // Nothing closes the 20,000 open tags, so a parser that recursed for each level, or searched
    // all open levels again for each of the 20,000 end tags, would exhaust the stack or take very
    // long here.
    for (int i = 0; i < 20000; ++i)
        text += QStringLiteral("<d>");
    for (int i = 0; i < 20000; ++i)
        text += QStringLiteral("</e>");
    CMarkupDocument doc;
    EXPECT_FALSE(doc.SetDoc(text));
    EXPECT_FALSE(doc.GetResultText().isEmpty());
    ExpectConsistent(doc);
}

TEST(MarkupNavigate, FindsIntoAndOutOfElements)
{
    CMarkupDocument doc(QStringLiteral("<a><b/><c>x</c></a>"));
    ASSERT_TRUE(doc.IsWellFormed());
    ASSERT_TRUE(doc.FindElement(QStringLiteral("a")));
    ASSERT_TRUE(doc.IntoElement());
    ASSERT_TRUE(doc.FindElement(QStringLiteral("b")));
    EXPECT_EQ(doc.ElementAt(doc.GetPos()).StartTagLen(), 4);
    // The search starts after the current b, so c is found as its next sibling.
    ASSERT_TRUE(doc.FindElement(QStringLiteral("c")));
    const MarkupElementPos &c = doc.ElementAt(doc.GetPos());
    EXPECT_EQ(c.StartTagLen(), 3);
    EXPECT_EQ(c.EndTagLen(), 4);
    // 3 for <c>, 1 for x and 4 for </c> make 8.
    EXPECT_EQ(c.length, 8);
    EXPECT_EQ(doc.GetData(), QStringLiteral("x"));
    EXPECT_EQ(doc.GetTagName(), QStringLiteral("c"));
    ASSERT_TRUE(doc.OutOfElement());
    EXPECT_EQ(doc.GetTagName(), QStringLiteral("a"));
    // With a top-level element current there is no parent to go to. The call fails and leaves a
    // current, which the following IntoElement depends on.
    EXPECT_FALSE(doc.OutOfElement());
    // Back into a, the element left is current again.
    ASSERT_TRUE(doc.IntoElement());
    EXPECT_EQ(doc.GetTagName(), QStringLiteral("c"));
}

TEST(MarkupNavigate, DataIsRawAttributesAreUnescaped)
{
    CMarkupDocument doc(
        QStringLiteral("<r><c v=\"a &amp; b\" w='&#65;&rarr;' flag>a &amp; b</c></r>"));
    ASSERT_TRUE(doc.FindElement(QStringLiteral("/r/c")));
    // GetData returns the text between the tags as it stands in the document, so a caller who
    // wants characters has to pass it through UnescapeMarkupText. Attribute values come back
    // already unescaped.
    EXPECT_EQ(doc.GetData(), QStringLiteral("a &amp; b"));
    EXPECT_EQ(doc.GetAttribute(QStringLiteral("v")), QStringLiteral("a & b"));
    EXPECT_EQ(doc.GetAttribute(QStringLiteral("w")), QString::fromUtf8("A→"));
    // An attribute without a value yields its own name, which tells it from a missing one. QString
    // compares null and empty as equal, so the line for the missing attribute does not settle
    // which of the two is returned.
    EXPECT_EQ(doc.GetAttribute(QStringLiteral("flag")), QStringLiteral("flag"));
    EXPECT_EQ(doc.GetAttribute(QStringLiteral("missing")), QString());
}

TEST(MarkupNavigate, SiblingSearchAndPaths)
{
    const QString text = QStringLiteral("<a><c id='1'/><d><e/></d><c id='7'>x</c><f><g/></f></a>");
    CMarkupDocument doc(text);
    doc.FindElement(QStringLiteral("a"));
    doc.IntoElement();
    ASSERT_TRUE(doc.FindElement(QStringLiteral("c")));
    EXPECT_EQ(doc.GetAttribute(QStringLiteral("id")), QStringLiteral("1"));
    ASSERT_TRUE(doc.FindElement(QStringLiteral("c")));
    EXPECT_EQ(doc.GetAttribute(QStringLiteral("id")), QStringLiteral("7"));
    // There are only two c elements at this level. The failed search leaves the second one
    // current, so a loop on FindElement ends with the last match still selected.
    EXPECT_FALSE(doc.FindElement(QStringLiteral("c")));
    EXPECT_EQ(doc.GetAttribute(QStringLiteral("id")), QStringLiteral("7")); // nothing moved

    struct PathCase {
        const char *path;
        int expectedStart; // -1: not found
    };
    const PathCase paths[] = {
        {"/a/c[2]", 25},    {"/a/c[@id='7']", 25}, {"/a/c[@id=\"1\"]", 3},
        {"/a/c[@id=1]", 3}, {"/a/c[@id]", 3},      {"/a/*[e]", 14},
        {"//g", 43},        {"/a/f/g", 43},        {"/a/c/@id", 3},
        {"c[", -1},         {"/a/c/@id/x", -1},    {"/a/c[3]", -1},
    };
    for (const PathCase &p : paths) {
        // A search moves the current position, so each path starts from a new document and cannot
        // be helped or hindered by the one before.
        CMarkupDocument fresh(text);
        const bool found = fresh.FindElement(QString::fromUtf8(p.path));
        EXPECT_EQ(found, p.expectedStart >= 0) << p.path;
        if (found) {
            EXPECT_EQ(fresh.ElementAt(fresh.GetPos()).start, p.expectedStart) << p.path;
        }
    }

    // Relative paths search the following siblings; "*" takes the next of any name.
    CMarkupDocument rel(text);
    rel.FindElement(QStringLiteral("a"));
    rel.IntoElement();
    ASSERT_TRUE(rel.FindElement(QStringLiteral("c[@id='7']")));
    ASSERT_TRUE(rel.FindElement(QStringLiteral("*")));
    EXPECT_EQ(rel.GetTagName(), QStringLiteral("f"));

    // Without MDF_IGNORECASE the lower-case path would have to match the names letter for letter.
    // The flag is given at construction, before the text is parsed.
    CMarkupDocument html(QStringLiteral("<HTML><Body/></HTML>"), MDF_IGNORECASE);
    EXPECT_TRUE(html.FindElement(QStringLiteral("/html/body")));
}

TEST(MarkupText, EscapeUnescapeAndCdata)
{
    // Quotes stay as they are unless MNF_ESCAPEQUOTES is given, since only attribute values need
    // them escaped.
    EXPECT_EQ(EscapeMarkupText(u"1<2 & 3>2 'q' \"d\"", 0),
              QStringLiteral("1&lt;2 &amp; 3&gt;2 'q' \"d\""));
    EXPECT_EQ(EscapeMarkupText(u"'q' \"d\"", MNF_ESCAPEQUOTES),
              QStringLiteral("&apos;q&apos; &quot;d&quot;"));
    // With MNF_WITHREFS an ampersand that already begins a reference is kept, so &amp; does not
    // become &amp;amp;. A bare & and the one in x&y begin none and are escaped.
    EXPECT_EQ(EscapeMarkupText(u"&amp; &#65; & x&y", MNF_WITHREFS),
              QStringLiteral("&amp; &#65; &amp; x&amp;y"));
    // A CDATA section can't contain its own end mark, so "]]>" is divided: the first section ends
    // after "]]" and the second begins with ">". A reader that joins both gets a]]>b back.
    EXPECT_EQ(WrapCdata(u"a]]>b"), QStringLiteral("<![CDATA[a]]]]><![CDATA[>b]]>"));

    struct Case {
        const char16_t *in;
        const char16_t *out;
    };
    // Names are case-sensitive where case makes two characters, as in rarr and rArr, yet &AMP; is
    // taken as well. A reference that names no character stays in the text unchanged: an unknown
    // or overlong name, number 0, the lone surrogate D800, and 1114112, which is one past the last
    // code point 10FFFF. Code point 1F600 becomes two UTF-16 units.
    const Case cases[] = {
        {u"&rarr;", u"\u2192"},  {u"&rArr;", u"\u21D2"},
        {u"&#65;&#x42;", u"AB"}, {u"&#x1F600;", u"\U0001F600"},
        {u"&nope;", u"&nope;"},  {u"&abcdefghijk;", u"&abcdefghijk;"},
        {u"&#0;", u"&#0;"},
        {u"&#xD800;&#1114112;", u"&#xD800;&#1114112;"},      {u"&AMP; &Oslash;&oslash; &apos;", u"& \u00D8\u00F8 '"},
        {u"a & b", u"a & b"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(UnescapeMarkupText(QStringView(c.in)), QString::fromUtf16(c.out))
            << QString::fromUtf16(c.in).toStdString();
}

TEST(MarkupEdit, AddElementComposesEscapesAndPlaces)
{
    CMarkupDocument doc;
    EXPECT_TRUE(doc.AddElement(QStringLiteral("p"), QStringLiteral("1<2")));
    EXPECT_EQ(doc.GetDoc(), QStringLiteral("<p>1&lt;2</p>\r\n"));

    doc.SetDoc();
    // With MNF_WITHCDATA the data is wrapped instead of escaped, and GetData then returns the
    // wrapping too, because it gives raw text.
    doc.AddElement(QStringLiteral("p"), QStringLiteral("1<2"), MNF_WITHCDATA);
    EXPECT_EQ(doc.GetDoc(), QStringLiteral("<p><![CDATA[1<2]]></p>\r\n"));
    EXPECT_EQ(doc.GetData(), QStringLiteral("<![CDATA[1<2]]>"));

    EXPECT_FALSE(doc.AddElement(QString()));
    // An element written without an end tag has nowhere to hold data, so the combination is
    // refused, as is an empty name.
    EXPECT_FALSE(doc.AddElement(QStringLiteral("br"), QStringLiteral("x"), MNF_WITHNOEND));

    // A child under an empty element gives it an end tag.
    doc.SetDoc(QStringLiteral("<r/>"));
    doc.FindElement(QStringLiteral("r"));
    doc.IntoElement();
    // The position is inside r with no child current. <r/> has to be opened into a start and an
    // end tag first, which also changes the length of r in the table.
    ASSERT_TRUE(doc.AddElement(QStringLiteral("c")));
    EXPECT_EQ(doc.GetDoc(), QStringLiteral("<r>\r\n<c/>\r\n</r>"));
    // The c just added is current, so d goes after it and not to the front.
    ASSERT_TRUE(doc.AddElement(QStringLiteral("d"), QStringLiteral("x")));
    EXPECT_EQ(doc.GetDoc(), QStringLiteral("<r>\r\n<c/>\r\n<d>x</d>\r\n</r>"));
    ExpectConsistent(doc);

    // An HTML element without end tag receives one too; child mode keeps the parent current.
    doc.SetDoc(QStringLiteral("<html><br></html>"));
    doc.FindElement(QStringLiteral("html"));
    doc.IntoElement();
    ASSERT_TRUE(doc.FindElement(QStringLiteral("br")));
    // MNF_CHILD adds below the current element without an IntoElement call, and br stays current
    // afterwards, so further children could be added in the same way.
    ASSERT_TRUE(doc.AddElement(QStringLiteral("i"), QString(), MNF_CHILD | MNF_WITHNOLINES));
    EXPECT_EQ(doc.GetDoc(), QStringLiteral("<html><br><i/></br></html>"));
    EXPECT_EQ(doc.GetTagName(), QStringLiteral("br"));
    ExpectConsistent(doc);

    // Before the current element, and into <p></p>.
    doc.SetDoc(QStringLiteral("<a><p></p><q/></a>"));
    doc.FindElement(QStringLiteral("/a/q"));
    // MNF_INSERT places the new element before the current q; without it n would follow q.
    ASSERT_TRUE(doc.AddElement(QStringLiteral("n"), QString(), MNF_INSERT | MNF_WITHNOLINES));
    EXPECT_EQ(doc.GetDoc(), QStringLiteral("<a><p></p><n/><q/></a>"));
    doc.FindElement(QStringLiteral("/a/p"));
    doc.IntoElement();
    ASSERT_TRUE(doc.AddElement(QStringLiteral("x"), QString(), MNF_WITHNOLINES));
    EXPECT_EQ(doc.GetDoc(), QStringLiteral("<a><p>\r\n<x/></p><n/><q/></a>"));
    ExpectConsistent(doc);
}

TEST(MarkupEdit, SetAttributeInsertsReplacesAndEscapes)
{
    CMarkupDocument doc(QStringLiteral("<html><meta/><b>t</b></html>"));
    doc.FindElement(QStringLiteral("html"));
    doc.IntoElement();
    doc.FindElement(QStringLiteral("meta"));
    ASSERT_TRUE(doc.SetAttribute(QStringLiteral("http-equiv"), QStringLiteral("content-type")));
    EXPECT_EQ(doc.GetDoc(),
              QStringLiteral("<html><meta http-equiv=\"content-type\"/><b>t</b></html>"));
    // The second call with the same name replaces the value and adds no second attribute. The
    // quote inside it is written as &quot; because the value is enclosed in double quotes.
    ASSERT_TRUE(doc.SetAttribute(QStringLiteral("http-equiv"), QStringLiteral("x\"y")));
    EXPECT_EQ(doc.GetDoc(), QStringLiteral("<html><meta http-equiv=\"x&quot;y\"/><b>t</b></html>"));
    ASSERT_TRUE(doc.SetAttribute(QStringLiteral("n"), 42));
    EXPECT_EQ(doc.GetAttribute(QStringLiteral("n")), QStringLiteral("42"));
    EXPECT_EQ(doc.GetAttribute(QStringLiteral("http-equiv")), QStringLiteral("x\"y"));
    // Both edits made the text in front of b longer. Finding b and reading "t" from it shows that
    // the offsets behind the edited tag were moved along.
    ASSERT_TRUE(doc.FindElement(QStringLiteral("b")));
    EXPECT_EQ(doc.GetData(), QStringLiteral("t"));
    ExpectConsistent(doc);
    EXPECT_TRUE(doc.GetDocFlags() & MDF_MODIFIED);

    // A stray quote in a tag must not carry the edit past the tag's end.
    doc.SetDoc(QStringLiteral("<r><a'/><b/>'</r>"));
    ASSERT_TRUE(doc.FindElement(QStringLiteral("//a")));
    ASSERT_TRUE(doc.SetAttribute(QStringLiteral("x"), QStringLiteral("1")));
    EXPECT_EQ(doc.GetDoc(), QStringLiteral("<r><a' x=\"1\"/><b/>'</r>"));
    ExpectConsistent(doc);
}

TEST(MarkupEdit, AddSubDocInsertsFragments)
{
    CMarkupDocument doc(QStringLiteral("<table/>"));
    doc.FindElement(QStringLiteral("table"));
    doc.IntoElement();
    // Blanks around the fragment are dropped and line ends are put in their place. The first
    // element of the fragment becomes current.
    EXPECT_TRUE(doc.AddSubDoc(QStringLiteral("  <tr><td>x</td></tr> ")));
    EXPECT_EQ(doc.GetDoc(), QStringLiteral("<table>\r\n<tr><td>x</td></tr>\r\n</table>"));
    EXPECT_EQ(doc.GetTagName(), QStringLiteral("tr"));
    // The return value tells whether the fragment is well formed on its own, not whether it was
    // inserted. Two top-level elements give false, yet both are in the text and a is current.
    EXPECT_FALSE(doc.AddSubDoc(QStringLiteral("<a/><b/>")));
    EXPECT_EQ(doc.GetDoc(),
              QStringLiteral("<table>\r\n<tr><td>x</td></tr>\r\n<a/><b/>\r\n</table>"));
    EXPECT_EQ(doc.GetTagName(), QStringLiteral("a"));
    ASSERT_TRUE(doc.FindElement(QStringLiteral("b")));
    ExpectConsistent(doc);
    // A fragment that is not well formed goes in as it stands.
    EXPECT_FALSE(doc.AddSubDoc(QStringLiteral("<i>")));
    EXPECT_TRUE(doc.GetDoc().contains(QStringLiteral("<b/><i>")));
}

TEST(MarkupEdit, ManyEditsKeepTheTableConsistent)
{
    CMarkupDocument doc(QStringLiteral("<root/>"));
    doc.FindElement(QStringLiteral("root"));
    doc.IntoElement();
    // Only every third item gets children, and every seventh round inserts before the current
    // element, so appending, opening up empty elements and inserting are mixed as the table grows.
    for (int i = 0; i < 300; ++i) {
        doc.AddElement(QStringLiteral("item"));
        doc.SetAttribute(QStringLiteral("n"), i);
        if (i % 3 == 0) {
            doc.IntoElement();
            doc.AddElement(QStringLiteral("sub"), QStringLiteral("v&%1").arg(i));
            doc.AddSubDoc(QStringLiteral("<x a='1'><y/></x>"));
            // Leaves the item again, so that the next round adds a sibling and not a deeper child.
            doc.OutOfElement();
        }
        if (i % 7 == 0)
            doc.AddElement(QStringLiteral("first"), QString(), MNF_INSERT);
    }
    ExpectConsistent(doc);
    CMarkupDocument read(doc.GetDoc());
    EXPECT_TRUE(read.IsWellFormed());
    // 297 is the last number below 300 that 3 divides, so this is the last item to have received a
    // sub. Its data was escaped when added and has to be unescaped for the comparison.
    ASSERT_TRUE(read.FindElement(QStringLiteral("/root/item[@n='297']/sub")));
    EXPECT_EQ(UnescapeMarkupText(read.GetData()), QStringLiteral("v&297"));
}

TEST(MarkupTable, EmptyDocumentAndGrowth)
{
    CMarkupDocument doc;
    EXPECT_FALSE(doc.SetDoc());
    EXPECT_FALSE(doc.IsWellFormed());
    // An empty document already has a table of 8 records, so the table size is not the number of
    // elements.
    EXPECT_EQ(doc.TableSize(), 8);
    EXPECT_FALSE(doc.FindElement());

    // More elements than one page of the table.
    QString text = QStringLiteral("<r>");
    for (int i = 0; i < 70000; ++i)
        text += QStringLiteral("<e/>");
    text += QStringLiteral("</r>");
    ASSERT_TRUE(doc.SetDoc(text));
    ASSERT_TRUE(doc.FindElement(QStringLiteral("r")));
    doc.IntoElement();
    int count = 0;
    // Each call goes on from the element found before, and the failing last call leaves the
    // position on the final e.
    while (doc.FindElement(QStringLiteral("e")))
        ++count;
    EXPECT_EQ(count, 70000);
    // <r> takes 3 characters and each <e/> 4, so the last of the 70,000 starts at 3 + 69999 * 4 =
    // 279999.
    EXPECT_EQ(doc.ElementAt(doc.GetPos()).start, 3 + 69999 * 4);
}

TEST(MarkupEdit, RandomEditSequencesMatchAFreshParse)
{
    // The fixed seed and the sequence that the standard prescribes for mt19937 make a failure
    // repeatable.
    std::mt19937 rng(7);
    const QString names[] = {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("HTML")};
    for (int round = 0; round < 1500; ++round) {
        CMarkupDocument doc(QStringLiteral("<r x='1'>\n <a/><b>t</b>\n</r>"));
        for (int step = 0; step < 25; ++step) {
            const QString &name = names[rng() % 3];
            // One number drives a whole step: bits 0 to 3 choose the flags, bits 4 to 6 the
            // operation, and bits 8 and 9 whether there is data and whether it is wrapped. Results
            // are ignored because a step may well fail, for instance when nothing is current; a
            // failed step must leave text and table in agreement too.
            const unsigned r = rng();
            const int flags = ((r & 1) ? MNF_WITHNOLINES : 0) | ((r & 2) ? MNF_INSERT : 0) |
                              ((r & 4) ? MNF_WITHXHTMLSPACE : 0) | ((r & 8) ? MNF_CHILD : 0);
            switch ((r >> 4) % 8) {
            case 0:
                doc.FindElement();
                break;
            case 1:
                doc.IntoElement();
                break;
            case 2:
                doc.OutOfElement();
                break;
            case 3:
                // The data holds '<', '&' and "]]>", so both escaping and the division of CDATA
                // sections are exercised.
                doc.AddElement(name, (r & 0x100) ? QStringLiteral("d<&]]>") : QString(),
                               flags | ((r & 0x200) ? MNF_WITHCDATA : 0));
                break;
            case 4:
                doc.AddSubDoc(QStringLiteral("<%1 y='2'><c/>x</%1>").arg(name), flags);
                break;
            case 5:
                doc.SetAttribute(name, QStringLiteral("v'\"<%1").arg(step));
                break;
            case 6:
                doc.FindElement(QStringLiteral("//") + name);
                break;
            case 7:
                doc.FindElement(QStringLiteral("/r"));
                break;
            }
        }
        CMarkupDocument reparsed(doc.GetDoc());
        // Compared once per round after 25 steps. The text is printed on failure, since the seed
        // alone does not show which edits led to it.
        ASSERT_EQ(TreeOf(doc), TreeOf(reparsed)) << doc.GetDoc().toStdString();
    }
}

TEST(MarkupParse, GarbageNeverLeavesTheText)
{
    // Random runs of markup pieces: every recorded element stays inside the text.
    std::mt19937 rng(42);
    // The pieces are mostly openings and endings of constructs, so random order gives many
    // unfinished and overlapping ones. The one non-ASCII piece is written as its two UTF-8 bytes,
    // as the run is decoded from UTF-8 afterwards.
    const char *pieces[] = {"<",    ">",         "/",    "!",     "?",         "-",    "[",
                            "]",    "'",         "\"",   "=",     " ",         "a",    "<a>",
                            "</a>", "<b/>",      "<!--", "-->",   "<![CDATA[", "]]>",  "<?x",
                            "?>",   "<!DOCTYPE", "<!E",  "&amp;", "\xC3\xA9",  "\r\n", "x="};
    for (int round = 0; round < 3000; ++round) {
        QByteArray bytes;
        const int length = int(rng() % 40);
        for (int i = 0; i < length; ++i)
            bytes += pieces[rng() % (sizeof(pieces) / sizeof(*pieces))];
        const QString text = QString::fromUtf8(bytes);
        CMarkupDocument doc(text);
        // Random flag bits on a random text: the call may be refused or carried out, and the
        // records have to stay inside the text in both cases.
        doc.AddElement(QStringLiteral("n"), QStringLiteral("d"), int(rng() % 0x8000));
        doc.SetAttribute(QStringLiteral("x"), QStringLiteral("v"));
        const QString &edited = doc.GetDoc();
        // Goes through the table by index and not by links, so that records no link leads to are
        // checked as well. Record 0 is the root and has no '<' of its own.
        for (int i = 1; i < doc.TableSize(); ++i) {
            const MarkupElementPos &e = doc.ElementAt(i);
            // Deleted records and unused slots, which are all zero in start and length, describe
            // no element.
            if ((e.levelFlags & MEP_DELETED) || (e.start == 0 && e.length == 0))
                continue;
            ASSERT_GE(e.start, 0) << bytes.constData();
            ASSERT_LE(e.start + e.length, edited.size()) << bytes.constData();
            ASSERT_EQ(edited[e.start], u'<') << bytes.constData();
        }
        // The value is not needed; the call makes sure that a message can be made from whatever
        // the random text produced.
        doc.GetResultText();
    }
}
