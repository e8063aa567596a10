/*
 * Gives each test a project file of its own in a temporary directory, opened as a CTalDoc with a
 * recording window registered in it. Most helpers write rows directly through the document's
 * store; Mark goes through InsertCoding instead and so takes the document's own path. Reopen
 * closes the document and opens the same file again, which shows a test what really reached the
 * file. The window keeps the notifications in the order they came.
 */
#pragma once

#include "project_doc_support.h"

#include "data/coding_fields.h"
#include "data/data_engine.h"
#include "data/pane_observer.h"
#include "data/pane_records.h"
#include "data/row_cursor.h"
#include "data/tal_doc.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <memory>
#include <tuple>

// A window that records what the registry tells it.
class CRecordingPane : public CPaneObserver
{
public:
    struct Call {
        QString what;
        int topic;
        int id;
        bool operator==(const Call &) const = default;
    };

    bool ShowsObject(int, int) override { return true; }
    void OnObjectsAdded(int topic, const QList<int> &ids, int parentTopic, int) override
    {
        // For "added" the last slot holds the parent topic, not a row id, so Saw must be asked
        // with the parent topic there.
        calls.append({QStringLiteral("added"), topic, parentTopic});
        // Codings added under the codings topic itself replace the retrieved list; they are not
        // appended to it.
        if (topic == TOPIC_CODINGS && parentTopic == TOPIC_CODINGS)
            retrieved = ids;
    }
    void Reload() override {}
    bool OnObjectInserted(int topic, int id, int, int, int, bool) override
    {
        calls.append({QStringLiteral("inserted"), topic, id});
        return true;
    }
    void OnObjectRemoved(int topic, int id) override
    {
        calls.append({QStringLiteral("removed"), topic, id});
        // Id 0 stands for the whole list here, so it empties what was retrieved, while the removal
        // of a single coding leaves the list as it was.
        if (topic == TOPIC_CODINGS && id == 0)
            retrieved.clear();
    }
    void OnObjectChanged(int topic, int id) override
    {
        calls.append({QStringLiteral("changed"), topic, id});
    }

    bool Saw(const QString &what, int topic, int id) const
    {
        return calls.contains(Call{what, topic, id});
    }

    QList<Call> calls;
    QList<int> retrieved;
};

// A document with a real project file open, filled by the tests through
// small helpers that write rows through to the file.
class CodingDocTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath(QStringLiteral("project.tl3"));
        Open();
    }

    void Open()
    {
        // A fatal failure inside a called function leaves only that function. The wrapper ends
        // Open too, before doc is used below.
        ASSERT_NO_FATAL_FAILURE(OpenProjectDocument(doc, path));
        doc->m_store.SetUserName(QStringLiteral("tester"));
        pane = std::make_unique<CRecordingPane>();
        doc->m_panes.Register(pane.get());
    }

    void Reopen()
    {
        // The registry was given a plain pointer to the pane, so the pane goes while its document
        // still exists. Open then makes both anew.
        pane.reset();
        doc.reset();
        Open();
    }

    // `wanted` 0: the next free number; another: that number, as a program
    // that gave numbers again would have made the row.
    int NewRow(int topic, std::initializer_list<std::pair<int, int>> cells,
               const QByteArray *rtf = nullptr, int rtfField = 0, int wanted = 0)
    {
        RowCursor row;
        // This function returns a value, so it can't use the ASSERT macros, which need a void
        // function; after a failure it runs on.
        EXPECT_TRUE(doc->m_store.NewRow(topic, row, wanted));
        const int key = row.GetKey();
        for (auto [field, value] : cells)
            row.SetInt(field, value);
        if (rtf) {
            FieldCell cell;
            EXPECT_TRUE(row.GetField(rtfField, cell));
            cell.SetBlob(new QByteArray(*rtf));
        }
        // The first argument is true exactly when a rich text was put into the row.
        EXPECT_TRUE(row.WriteRow(rtf != nullptr, false));
        return key;
    }

    // Plain paragraphs as rich text; character positions count one per
    // character and one per paragraph end.
    static QByteArray Rtf(const QStringList &paragraphs)
    {
        // The paragraphs go in unescaped and as Latin-1, so they must not hold braces, backslashes
        // or characters outside that set.
        QByteArray out = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\f0 ";
        out += paragraphs.join(QStringLiteral("\\par ")).toLatin1();
        out += "}";
        return out;
    }

    int Group(int index = 1) { return NewRow(TOPIC_TEXTGROUPS, {{1, index}}); }
    int Text(int group = 0, int index = 0, int type = 0, const QStringList &paragraphs = {})
    {
        // Without paragraphs the text is a single one of 200 letters, long enough for tests that
        // care about positions but not about words.
        const QByteArray rtf =
            Rtf(paragraphs.isEmpty() ? QStringList{QString(200, QLatin1Char('x'))} : paragraphs);
        return NewRow(
            TOPIC_TEXTS,
            {{TextField::GROUP, group}, {TextField::INDEX, index}, {TextField::TYPE, type}}, &rtf,
            TextField::TEXT);
    }
    int Code(int parent = 0, int index = 0, int type = 0)
    {
        return NewRow(
            TOPIC_CODEWORDS,
            {{CodeField::PARENT, parent}, {CodeField::INDEX, index}, {CodeField::TYPE, type}});
    }
    int Set() { return NewRow(TOPIC_TEXTSETS, {}); }
    int InSet(int set, int text)
    {
        return NewRow(TOPIC_TEXTLINKS, {{TextlinkField::SET, set}, {TextlinkField::TEXT, text}});
    }
    int Codeset() { return NewRow(TOPIC_WORDSETS, {}); }
    int InCodeset(int set, int code)
    {
        return NewRow(TOPIC_WORDLINKS, {{WordlinkField::SET, set}, {WordlinkField::CODE, code}});
    }

    // Inserts a coding through the document; returns the result of InsertCoding.
    bool Mark(int text, int code, int start, int finish, int weight = 0, int sp = 1, int fp = 1,
              int *action = nullptr, bool *added = nullptr)
    {
        CodingRow record;
        record.textId = text;
        record.codeId = code;
        record.startChar = start;
        record.finishChar = finish;
        record.startPara = sp;
        record.finishPara = fp;
        record.weight = weight;
        // The segment's text is fixed and does not follow start and finish.
        record.text = "{\\rtf1 seg}";
        int noAction = -1;
        // Both branches name an int variable, so the caller's own one is passed where there is
        // one, else a local that starts at -1.
        return doc->InsertCoding(record, action ? *action : noAction, 0, added);
    }

    int Int(int topic, int id, int field)
    {
        RowCursor row;
        // A row that can't be read gives -999 and no failure of its own; the caller's comparison
        // has to show it.
        if (!doc->m_store.ReadRow(topic, id, row, false))
            return -999;
        return row.GetInt(field);
    }
    bool Active(int topic, int id)
    {
        // Topics other than texts are looked up by the state field of codes.
        return (Int(topic, id, topic == TOPIC_TEXTS ? TextField::STATE : CodeField::STATE) &
                ROW_STATE_ACTIVE) != 0;
    }

    // (text, code, start, finish) of every coding in row order.
    using CodingTuple = std::tuple<int, int, int, int>;
    QList<CodingTuple> Codings()
    {
        QList<CodingTuple> out;
        CIdArray ids;
        doc->m_store.ListKeys(TOPIC_CODINGS, ids);
        for (int id : ids)
            out.append({Int(TOPIC_CODINGS, id, CodingField::TEXT_ID),
                        Int(TOPIC_CODINGS, id, CodingField::CODE),
                        Int(TOPIC_CODINGS, id, CodingField::START_CHAR),
                        Int(TOPIC_CODINGS, id, CodingField::FINISH_CHAR)});
        return out;
    }

    // Members are destroyed from the last to the first: the pane, then the document, and the
    // directory at the end, so the project is closed before its file is removed.
    QTemporaryDir dir;
    QString path;
    std::unique_ptr<CTalDoc> doc;
    std::unique_ptr<CRecordingPane> pane;
};
