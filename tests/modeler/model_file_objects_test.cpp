// A model file read back: the object nodes of a model the program made keep
// their objects in the project the model came from, whatever text the
// program gave them, and become free nodes in a project whose objects of
// those numbers are others.

#include "generator_fixture.h"

#include "data/object_rich_text.h"
#include "data/object_rows.h"

namespace
{

// One project's objects, made in the same order in every project, so that
// two projects made with other words hold their objects under the same
// numbers.
struct ProjectObjects {
    int group = 0, set = 0, first = 0, second = 0;
    int trust = 0, family = 0, work = 0;
    QList<int> codings;   // of trust, trust (commented), family, work, trust
    QStringList passages; // their coded words
    int textMemo = 0, codeMemo = 0, namingMemo = 0;
};

// Adds one row under the topic and returns its key. A blobField of 0 means the row has no blob,
// and WriteRow is told so. The checks are EXPECT because ASSERT can only be used in functions that
// return nothing.
int AddObject(CTopicStore &store, int topic, std::initializer_list<std::pair<int, int>> ints,
              std::initializer_list<std::pair<int, QString>> texts, int blobField = 0,
              const QByteArray &blob = QByteArray())
{
    RowCursor row;
    EXPECT_TRUE(store.NewRow(topic, row, 0));
    const int key = row.GetKey();
    for (const auto &[field, value] : ints)
        row.SetInt(field, value);
    for (const auto &[field, value] : texts)
        row.SetText(field, value);
    if (blobField != 0)
        SetRowBlob(row, blobField, blob);
    EXPECT_TRUE(row.WriteRow(blobField != 0, false));
    return key;
}

// `word` makes every name, title, comment and passage of the project its own.
ProjectObjects MakeProject(CTopicStore &store, const QString &word)
{
    ProjectObjects p;
    // Puts the project's word in front, as in "Home group", so the same object has different text
    // in each project while its number stays the same.
    auto name = [&word](const char *what) { return word + QLatin1Char(' ') + QLatin1String(what); };
    p.group = AddObject(store, TOPIC_TEXTGROUPS, {}, {{GROUP_FIELD_NAME, name("group")}});
    p.set = AddObject(store, TOPIC_TEXTSETS, {}, {{GROUP_FIELD_NAME, name("set")}});
    auto text = [&](const char *what) {
        return AddObject(store, TOPIC_TEXTS,
                         {{TEXT_FIELD_GROUP, p.group}, {TEXT_FIELD_STATE, ROW_STATE_ACTIVE}},
                         {{TEXT_FIELD_NAME, name(what)}});
    };
    p.first = text("interview");
    p.second = text("diary");
    auto code = [&](int parent, const char *what) {
        return AddObject(store, TOPIC_CODEWORDS,
                         {{CODE_FIELD_PARENT, parent}, {CODE_FIELD_STATE, ROW_STATE_ACTIVE}},
                         {{CODE_FIELD_NAME, name(what)}});
    };
    p.trust = code(0, "trust");
    // The only code with a parent; it needs the key of trust, so trust has to be made first.
    p.family = code(p.trust, "family");
    p.work = code(0, "work");
    struct Segment {
        int text, code, start, finish, weight;
        const char *comment;
    };
    // The order matters: tests pick segments by their index in codings and passages. In the first
    // text, trust (0 to 20) and work (10 to 25) overlap, while family (30 to 45) stands apart.
    const Segment segments[] = {{p.first, p.trust, 0, 20, 50, ""},
                                {p.second, p.trust, 5, 40, 40, "doubts"},
                                {p.first, p.family, 30, 45, 30, ""},
                                {p.first, p.work, 10, 25, 20, ""},
                                {p.second, p.trust, 50, 60, 10, ""}};
    for (const Segment &s : segments) {
        // An empty comment stays empty. Passed through name() it would become the word and a
        // blank, and the segment would count as commented.
        const QString comment = *s.comment ? name(s.comment) : QString();
        // The start position makes each passage different, since no two segments start at the same
        // character: "Home passage0", "Home passage5" and so on.
        p.passages << name("passage") + QString::number(s.start);
        p.codings << AddObject(store, TOPIC_CODINGS,
                               {{CodingField::TEXT_ID, s.text},
                                {CodingField::CODE, s.code},
                                {CodingField::START_CHAR, s.start},
                                {CodingField::FINISH_CHAR, s.finish},
                                {CodingField::WEIGHT, s.weight}},
                               {{CodingField::COMMENT, comment}}, CodingField::RTF,
                               RichTextFromPlainText(p.passages.last()));
    }
    p.textMemo = AddObject(store, TOPIC_MEMOS, {{MEMO_FIELD_TEXT, p.first}},
                           {{MEMO_FIELD_TITLE, name("text memo")}});
    p.codeMemo = AddObject(store, TOPIC_MEMOS, {{MEMO_FIELD_CODE, p.trust}},
                           {{MEMO_FIELD_TITLE, name("code memo")}});
    // The naming memo has no single code field set. Its codes are a blob of four-byte
    // little-endian numbers, here just one, the key of trust.
    QByteArray linked(4, '\0');
    qToLittleEndian<qint32>(p.trust, linked.data());
    p.namingMemo = AddObject(store, TOPIC_MEMOS, {}, {{MEMO_FIELD_TITLE, name("naming memo")}},
                             MEMO_FIELD_CODE_LIST, linked);
    return p;
}

class ModelFileObjectsTest : public GeneratorTest
{
protected:
    void SetUp() override
    {
        GeneratorTest::SetUp();
        UseUiStrings({{1042, QStringLiteral("Text")},
                      {1050, QStringLiteral("New model")},
                      {181100, QStringLiteral("Nodes made free: %1.")}});
    }
    // A drop of the object on the map, as the window hands it to the
    // waiting kind.
    void DropOnMap(int topic, int id)
    {
        // The drop only puts the node on the map. The generator then starts from that node's id,
        // so the drop has to come first.
        ASSERT_TRUE(canvas.DropObjects(topic, id, {}, QPoint(200, 200)));
        gen.Generate(canvas.FindObjectNode(topic, id));
    }
    // The segment node's text becomes its coded passage, as the node's
    // command for it does.
    void ShowPassage(const ProjectObjects &p, int index)
    {
        // FindObjectNode gives a node id and FindNode turns it into an index, which is below 0 if
        // the segment has no node on the map.
        const int i = canvas.FindNode(canvas.FindObjectNode(TOPIC_CODINGS, p.codings[index]));
        ASSERT_GE(i, 0);
        canvas.m_nodes[i].m_strText = p.passages[index];
    }

    // The parts of a node that decide whether it kept its object. Two lists are equal only if the
    // nodes also come in the same order.
    struct Seen {
        QString text;
        int topic, id;
        bool operator==(const Seen &) const = default;
    };
    static QList<Seen> Nodes(const CModelerCanvasState &state)
    {
        QList<Seen> seen;
        for (const MapNode &node : state.m_nodes)
            seen.append({node.m_strText, node.m_nObjectTopic, node.m_nObjectId});
        return seen;
    }
    static int ObjectNodes(const CModelerCanvasState &state)
    {
        int n = 0;
        // Topic 0 marks a free node, one that stands for no object.
        for (const MapNode &node : state.m_nodes)
            n += node.m_nObjectTopic != 0 ? 1 : 0;
        return n;
    }
    // Links are compared by the ids of their end nodes, so equal lists also show that the ids came
    // through the file unchanged.
    static QList<std::pair<int, int>> Links(const CModelerCanvasState &state)
    {
        QList<std::pair<int, int>> links;
        for (const MapLink &link : state.m_links)
            links.append({link.m_nFromId, link.m_nToId});
        return links;
    }
};

TEST_F(ModelFileObjectsTest, EachKindsModelKeepsItsObjectsAtHomeAndFreesThemElsewhere)
{
    const ProjectObjects p = MakeProject(Store(), QStringLiteral("Home"));
    std::unique_ptr<CTalDoc> other;
    // A failed ASSERT in a helper ends only the helper; this macro makes it end the test as well.
    ASSERT_NO_FATAL_FAILURE(OpenProjectDocument(other, dir.filePath(QStringLiteral("other.tl3"))));
    const ProjectObjects q = MakeProject(other->m_store, QStringLiteral("Away"));
    // Both projects must use the same numbers. Otherwise a node could become free just because its
    // number does not exist in the other project, and the comparison of the words would go
    // untested.
    ASSERT_EQ(q.codings, p.codings);
    ASSERT_EQ(q.namingMemo, p.namingMemo);

    // Asks the generators for memos, segments and parent codes too, so that the models hold nodes
    // of several kinds of object and not just the one dropped.
    host.edit = [](ModelGeneratorOptions &o) {
        o.m_bMemos = true;
        o.m_bSegments = true;
        o.m_bParentCodes = true;
        o.m_nDepth = 2;
    };
    const struct {
        const char *name;
        int kind;
        std::function<void()> build;
    } cases[] = {
        {"OneCase", MODEL_KIND_ONE_CASE, [&] { DropOnMap(TOPIC_TEXTS, p.first); }},
        // No generator: the objects dropped, a segment added by its node
        // command and shown with its passage.
        {"TwoCase", MODEL_KIND_TWO_CASE,
         [&] {
             for (int topic :
                  {TOPIC_TEXTGROUPS, TOPIC_TEXTSETS, TOPIC_TEXTS, TOPIC_CODEWORDS, TOPIC_MEMOS})
                 ASSERT_TRUE(canvas.DropObjects(topic,
                                                topic == TOPIC_TEXTGROUPS  ? p.group
                                                : topic == TOPIC_TEXTSETS  ? p.set
                                                : topic == TOPIC_TEXTS     ? p.second
                                                : topic == TOPIC_CODEWORDS ? p.work
                                                                           : p.codeMemo,
                                                {}, QPoint(100, 100)));
             ASSERT_TRUE(canvas.DropObjects(TOPIC_CODINGS, p.codings[1], {}, QPoint(300, 100)));
             // The node starts with the name of its code as text, and ShowPassage then replaces it
             // with the passage. The segment must be recognised by either text when the file is
             // read.
             canvas.AddObjectNode(TOPIC_CODINGS, p.codings[3],
                                  Store().GetRowText(TOPIC_CODEWORDS, p.work, false), 0, false, 0,
                                  false, QString(), nullptr);
             ShowPassage(p, 3);
         }},
        {"OneCode", MODEL_KIND_ONE_CODE,
         [&] {
             // Segment 4 is the second one of trust in the diary. Its node has to come from the
             // drop, because ShowPassage only changes a node that is already there.
             DropOnMap(TOPIC_CODEWORDS, p.trust);
             ShowPassage(p, 4);
         }},
        {"CodeTheory", MODEL_KIND_CODE_THEORY, [&] { DropOnMap(TOPIC_CODEWORDS, p.trust); }},
        {"Cooccurrence", MODEL_KIND_CODE_COOCCURRENCE,
         [&] {
             host.answers = {true, false};
             // Both codes are dropped because it takes two to co-occur; their passages in the
             // interview share characters 10 to 20.
             DropOnMap(TOPIC_CODEWORDS, p.trust);
             DropOnMap(TOPIC_CODEWORDS, p.work);
         }},
        {"SubcodeSegments", MODEL_KIND_CODE_SUBCODE, [&] { DropOnMap(TOPIC_CODEWORDS, p.trust); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Start(c.kind);
        c.build();
        // Keeps the comparisons below from passing on a model with hardly any objects in it.
        ASSERT_GE(ObjectNodes(canvas), 3);
        // Taken before the export, because the import further down replaces what the canvas holds.
        const QList<Seen> made = Nodes(canvas);
        const auto links = Links(canvas);
        const QString path = dir.filePath(QStringLiteral("%1.mod").arg(QLatin1String(c.name)));
        ASSERT_TRUE(canvas.ExportModelFileTo(path));

        // Read back into its own project: every node keeps its object and
        // every link its nodes; nothing is said.
        owner.told.clear();
        QString name;
        const int home = canvas.ImportModelFileFrom(path, name);
        ASSERT_GT(home, 0);
        EXPECT_EQ(Nodes(canvas), made);
        EXPECT_EQ(Links(canvas), links);
        EXPECT_TRUE(owner.told.isEmpty()) << owner.told.join(u'|').toStdString();
        // A fresh canvas loads the model by the number the import returned, which shows that the
        // objects were also kept in the project and not only on the open canvas.
        CModelerCanvasState stored;
        stored.Attach(&Store(), &owner);
        ASSERT_TRUE(stored.LoadModel(home));
        EXPECT_EQ(Nodes(stored), made);

        // Into a project whose objects of those numbers carry other words:
        // every object node is free, with its text.
        FakeCanvasOwner awayOwner;
        CModelerCanvasState away;
        away.Attach(&other->m_store, &awayOwner);
        ASSERT_GT(away.ImportModelFileFrom(path, name), 0);
        EXPECT_EQ(ObjectNodes(away), 0);
        // Checked before the loop, which uses the same index for both lists.
        ASSERT_EQ(away.m_nodes.size(), made.size());
        for (int i = 0; i < made.size(); ++i)
            EXPECT_EQ(away.m_nodes[i].m_strText, made[i].text);
        EXPECT_EQ(Links(away), links);
        // One message for the whole import. Its number comes from the home canvas, which still has
        // its object nodes, so it must equal the number of nodes made free.
        EXPECT_EQ(awayOwner.told,
                  QStringList{QStringLiteral("Nodes made free: %1.").arg(ObjectNodes(canvas))});
    }
}

} // namespace
