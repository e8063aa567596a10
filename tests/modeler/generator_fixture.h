/*
 * Lets a test use the generator the way the program's window does. A test first writes rows for
 * texts, codes, codings and memos, then calls Start for an empty model with its placeholders, then
 * Drop, which adds the seed's node and runs the generator. During that run the generator calls
 * back into the fake host for options, dialog and questions. The canvas and the generator share
 * the one project store, so rows added later are seen by the next run.
 */
#pragma once

// A small project on a real file, a map canvas with an 800 x 600 view, and a
// window for the generator that answers dialogs and questions as told.

#include "modeler_fixture.h"

#include "data/coding_fields.h"
#include "data/object_fields.h"
#include "data/project_doc_support.h"
#include "modeler/model_generator.h"
#include "platform/ole_date.h"

#include <QDateTime>
#include <QHash>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

// Tests set stored, edit, dialogOk and answers before a drop and read writes, dialogKinds and
// questions after it.
class FakeGeneratorHost : public CModelGeneratorHost
{
public:
    // A kind without a stored text gives a null string.
    QString ReadOptions(int kind) override { return stored.value(kind); }
    void WriteOptions(int kind, const QString &text) override
    {
        stored[kind] = text;
        ++writes;
    }
    bool RunOptionsDialog(int kind, ModelGeneratorOptions &options) override
    {
        dialogKinds << kind;
        // The edit is made before the result is given, so it runs for a cancelled dialog too.
        if (edit)
            edit(options);
        return dialogOk;
    }
    bool AskForMoreCodes() override
    {
        ++questions;
        // With no answers left the reply is no, so a test that sets none stops after its first
        // seed.
        return answers.isEmpty() ? false : answers.takeFirst();
    }

    QHash<int, QString> stored;
    int writes = 0;
    QList<int> dialogKinds;
    bool dialogOk = true;
    std::function<void(ModelGeneratorOptions &)> edit;
    QList<bool> answers;
    int questions = 0;
};

// Gives each test its own project file, canvas and generator. The helpers that add rows return the
// new row's key, which the tests pass on as text, code or memo id.
class GeneratorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        UseUiStrings({{1042, QStringLiteral("Text")}, {1050, QStringLiteral("New model")}});
        ASSERT_TRUE(dir.isValid());
        // A fatal failure inside the helper would return only from the helper; this wrapper ends
        // SetUp as well, before doc is used.
        ASSERT_NO_FATAL_FAILURE(OpenProjectDocument(doc, dir.filePath(QStringLiteral("p.tl3"))));
        canvas.Attach(&Store(), &owner);
        gen.Attach(&canvas, &host);
    }
    void TearDown() override
    {
        // Closes the project while its directory still exists. The canvas still holds the store's
        // address afterwards and must not be used any more.
        doc.reset();
        SetUiStringProvider(nullptr);
    }

    CTopicStore &Store() { return doc->m_store; }

    // Adds a row from pairs of field and value and returns its key. The checks are EXPECT because
    // ASSERT cannot be used in a function that returns a value.
    int AddRow(int topic, std::initializer_list<std::pair<int, int>> ints,
               std::initializer_list<std::pair<int, QString>> texts = {})
    {
        RowCursor row;
        EXPECT_TRUE(Store().NewRow(topic, row, 0));
        const int key = row.GetKey();
        for (const auto &[field, value] : ints)
            row.SetInt(field, value);
        for (const auto &[field, value] : texts)
            row.SetText(field, value);
        EXPECT_TRUE(row.WriteRow(false, false));
        return key;
    }
    int AddText(const QString &name, bool active = false)
    {
        return AddRow(TOPIC_TEXTS, {{TEXT_FIELD_STATE, active ? ROW_STATE_ACTIVE : 0}},
                      {{TEXT_FIELD_NAME, name}});
    }
    int AddCode(int parent, const QString &name, bool active = false, int color = 0)
    {
        return AddRow(TOPIC_CODEWORDS,
                      {{CODE_FIELD_PARENT, parent},
                       {CODE_FIELD_STATE, active ? ROW_STATE_ACTIVE : 0},
                       {CODE_FIELD_TYPE, color}},
                      {{CODE_FIELD_NAME, name}});
    }
    int AddCoding(int text, int code, int start = 0, int finish = 10, int weight = 0,
                  const QString &comment = QString(), int type = 0)
    {
        return AddRow(TOPIC_CODINGS,
                      {{CodingField::TEXT_ID, text},
                       {CodingField::CODE, code},
                       {CodingField::START_CHAR, start},
                       {CodingField::FINISH_CHAR, finish},
                       {CodingField::WEIGHT, weight},
                       {CodingField::TYPE, type}},
                      {{CodingField::COMMENT, comment}});
    }
    // A memo of a text or code; a null date is stored as no date.
    int AddMemo(int text, int code, const QString &title, const QList<int> &linked = {},
                QDate date = QDate(), int rtfBytes = 0, int type = 0)
    {
        RowCursor row;
        EXPECT_TRUE(Store().NewRow(TOPIC_MEMOS, row, 0));
        const int key = row.GetKey();
        row.SetInt(MEMO_FIELD_TEXT, text);
        row.SetInt(MEMO_FIELD_CODE, code);
        row.SetInt(MEMO_FIELD_TYPE, type);
        row.SetText(MEMO_FIELD_TITLE, title);
        FieldCell cell;
        if (row.GetField(MEMO_FIELD_DATE, cell)) {
            // Noon of the given day, so memos of different days keep their order; otherwise the
            // status marks the cell as having no date.
            OleDateTime value;
            if (date.isValid())
                value.m_date = OleDateFromDateTime(QDateTime(date, QTime(12, 0)));
            else
                value.m_status = OLE_DATE_NULL;
            cell.SetDate(value);
        }
        if (!linked.isEmpty()) {
            // The list of codes is stored as 4-byte little-endian numbers without a count, so {1,
            // 258} becomes 01 00 00 00 02 01 00 00.
            QByteArray bytes(linked.size() * 4, '\0');
            for (int i = 0; i < linked.size(); ++i)
                qToLittleEndian<qint32>(linked[i], bytes.data() + i * 4);
            EXPECT_TRUE(row.GetField(MEMO_FIELD_CODE_LIST, cell));
            // The array is handed over to the cell; nothing here deletes it.
            cell.SetBlob(new QByteArray(bytes));
        }
        if (rtfBytes > 0 && row.GetField(MEMO_FIELD_RTF, cell))
            cell.SetBlob(new QByteArray(rtfBytes, 'x'));
        EXPECT_TRUE(row.WriteRow(true, false));
        return key;
    }

    // A new model of the kind with its placeholders.
    void Start(int kind)
    {
        // The model comes first, because Setup puts title and prompt on the canvas and reads the
        // view to place them.
        canvas.NewModel(kind);
        gen.Setup(kind);
    }
    // Drops an object: its node is added, then the generator runs.
    int Drop(int topic, int id)
    {
        // 0 tells the caller that the drop was refused; nothing has been added then.
        if (!gen.AcceptsDrop(topic, id))
            return 0;
        const int node = AddGeneratedObjectNode(canvas, topic, id, QStringLiteral("seed"), 0);
        gen.Generate(node);
        return node;
    }

    const MapNode *NodeOf(int topic, int id) const
    {
        // FindObjectNode gives a node id, or 0 for none, and FindNode turns it into an index, so a
        // missing object ends as null.
        const int nodeId = canvas.FindObjectNode(topic, id);
        const int i = canvas.FindNode(nodeId);
        return i >= 0 ? &canvas.m_nodes[i] : nullptr;
    }
    // The pointer leads into the canvas's array and is good only until nodes are added or removed.
    const MapNode *Node(int nodeId) const
    {
        const int i = canvas.FindNode(nodeId);
        return i >= 0 ? &canvas.m_nodes[i] : nullptr;
    }
    static PointF Centre(const MapNode &n) { return PointF{n.m_x + n.m_w / 2, n.m_y + n.m_h / 2}; }
    // The link between two nodes, or null.
    const MapLink *LinkBetween(int from, int to) const
    {
        // Direction counts: a link from a code to the seed is not found when asked for from the
        // seed.
        for (const MapLink &link : canvas.m_links)
            if (link.m_nFromId == from && link.m_nToId == to)
                return &link;
        return nullptr;
    }
    int CountNodes(int topic) const
    {
        int n = 0;
        for (const MapNode &node : canvas.m_nodes)
            n += node.m_nObjectTopic == topic ? 1 : 0;
        return n;
    }

    // Declared before the document, so the directory is removed after the document is gone.
    QTemporaryDir dir;
    std::unique_ptr<CTalDoc> doc;
    FakeCanvasOwner owner;
    CModelerCanvasState canvas;
    FakeGeneratorHost host;
    CModelGenerator gen;
};

// The loop makes the two checks one statement, so the macro can stand under a for without braces.
// Both arguments p are evaluated twice.
#define EXPECT_POINT(p, X, Y)                                                                      \
    do {                                                                                           \
        EXPECT_NEAR((p).x, (X), 0.01);                                                             \
        EXPECT_NEAR((p).y, (Y), 0.01);                                                             \
    } while (0)
