/*
 * Each test gets its own temporary folder, document and pane; SetUp installs the UI strings first
 * and then opens the project. The building helpers write rows directly to the store and bypass the
 * document's creation methods, so counters and links are only as complete as the helper makes
 * them. The reading helpers fetch one field by topic and key through a fresh cursor. Reopen swaps
 * document and pane for new ones on the same path, so keys remain usable while the log and the
 * document's own members start over.
 */
#pragma once

// A document with a real project file open, a pane that records what the
// document tells it, and helpers that build small projects row by row.

#include "project_doc_support.h"

#include "data/coding_fields.h"
#include "data/data_engine.h"
#include "data/object_fields.h"
#include "data/object_rich_text.h"
#include "data/object_rows.h"
#include "data/pane_observer.h"
#include "data/tal_doc.h"
#include "platform/ui_strings.h"
#include "support/test_strings.h"

#include <gtest/gtest.h>

#include <QHash>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

// Logs every broadcast as one short line, e.g. "insert 2,5 at 0 under 1,0".
class LoggingPane : public CPaneObserver
{
public:
    // Claims to show everything, so no broadcast is held back because its object is not on
    // display.
    bool ShowsObject(int, int) override { return true; }
    // Logs the whole batch as one line, e.g. "added 6 [1 2] under 4,1"; an empty batch gives
    // "added 6 []".
    void OnObjectsAdded(int topic, const QList<int> &ids, int parentTopic, int parentId) override
    {
        QStringList names;
        for (int id : ids)
            names << QString::number(id);
        log << QStringLiteral("added %1 [%2] under %3,%4")
                   .arg(topic)
                   .arg(names.join(QLatin1Char(' ')))
                   .arg(parentTopic)
                   .arg(parentId);
    }
    void Reload() override { log << QStringLiteral("reload"); }
    // An insert that should not be selected gets " quietly" at the end; the usual one has no
    // suffix. Returning true reports the insert as done.
    bool OnObjectInserted(int topic, int id, int position, int parentTopic, int parentId,
                          bool select) override
    {
        log << QStringLiteral("insert %1,%2 at %3 under %4,%5%6")
                   .arg(topic)
                   .arg(id)
                   .arg(position)
                   .arg(parentTopic)
                   .arg(parentId)
                   .arg(select ? QString() : QStringLiteral(" quietly"));
        return true;
    }
    bool BeginLabelEdit(int topic, int id) override
    {
        log << QStringLiteral("rename %1,%2").arg(topic).arg(id);
        return true;
    }
    void OnObjectRemoved(int topic, int id) override
    {
        log << QStringLiteral("removed %1,%2").arg(topic).arg(id);
    }
    void OnObjectChanged(int topic, int id) override
    {
        log << QStringLiteral("changed %1,%2").arg(topic).arg(id);
    }
    void SelectObject(int topic, int id) override
    {
        log << QStringLiteral("select %1,%2").arg(topic).arg(id);
    }

    // The lines that start with the prefix, in order.
    QStringList Lines(const QString &prefix) const
    {
        QStringList out;
        for (const QString &line : log)
            if (line.startsWith(prefix))
                out << line;
        return out;
    }

    // Lines in order of arrival. Tests clear it after their setup to look at one operation alone.
    QStringList log;
};

class ObjectDocTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Must come before the first creation, since default names are built from these strings:
        // "Text group" and key 5 give "Text group 5".
        UseUiStrings({{1042, QStringLiteral("Text")},
                      {57669, QStringLiteral("Text group")},
                      {57670, QStringLiteral("Text")},
                      {57673, QStringLiteral("Set")},
                      {57675, QStringLiteral("Code")},
                      {57710, QStringLiteral("Memo")}});
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath(QStringLiteral("project.tl3"));
        Open();
    }

    void TearDown() override
    {
        // The document goes first, while the strings are still installed and the project folder
        // still exists.
        doc.reset();
        SetUiStringProvider(nullptr);
    }

    void Open()
    {
        // A fatal assertion inside the helper only leaves the helper. The wrapper stops Open as
        // well, before doc is used.
        ASSERT_NO_FATAL_FAILURE(OpenProjectDocument(doc, path));
        // Set on every open, so texts created after a Reopen carry this author too.
        doc->m_store.SetUserName(QStringLiteral("Ada"));
        // A new pane starts with an empty log, and being registered after the project is open it
        // records nothing of the opening itself.
        pane = std::make_unique<LoggingPane>();
        doc->m_panes.Register(pane.get());
    }

    // Closes the document (and with it the database) and opens the file again.
    void Reopen()
    {
        pane.reset();
        doc.reset();
        Open();
    }

    CTopicStore &Store() { return doc->m_store; }

    // Gives -1 for a missing row, which differs from a field holding 0. Memos of whole objects
    // store -1 as their position, so use Exists where the two must be told apart.
    int Int(int topic, int id, int field)
    {
        RowCursor row;
        if (!Store().ReadRow(topic, id, row, false))
            return -1;
        return row.GetInt(field);
    }

    // The marker text keeps a missing row apart from a row whose field is empty.
    QString Text(int topic, int id, int field)
    {
        RowCursor row;
        if (!Store().ReadRow(topic, id, row, false))
            return QStringLiteral("<missing>");
        return row.GetText(field);
    }

    // Returns nothing because the ASSERT macros need a void function. It changes just this one
    // field; related counters are left to the caller.
    void SetInt(int topic, int id, int field, int value)
    {
        RowCursor row;
        ASSERT_TRUE(Store().ReadRow(topic, id, row, false));
        row.SetInt(field, value);
        ASSERT_TRUE(row.WriteRow(false, false));
    }

    bool Exists(int topic, int id)
    {
        RowCursor row;
        return Store().ReadRow(topic, id, row, false);
    }

    // Counts the rows the store holds in memory, so it still works after the engine has been
    // closed.
    int Count(int topic) { return Store().GetRowCount(topic); }

    // Rows written straight through the store, as a loaded project holds them;
    // with `wanted`, under that number, as a program that gave numbers again
    // would have made them.
    int AddRow(int topic, std::initializer_list<std::pair<int, int>> ints,
               std::initializer_list<std::pair<int, QString>> texts = {}, int wanted = 0)
    {
        RowCursor row;
        EXPECT_TRUE(Store().NewRow(topic, row, wanted));
        // The key is assigned by NewRow, so it is known before the row is written.
        const int key = row.GetKey();
        for (const auto &[field, value] : ints)
            row.SetInt(field, value);
        for (const auto &[field, value] : texts)
            row.SetText(field, value);
        // EXPECT and not ASSERT, because this function returns a value.
        EXPECT_TRUE(row.WriteRow(false, false));
        return key;
    }

    int AddGroup(const QString &name)
    {
        return AddRow(TOPIC_TEXTGROUPS, {}, {{GROUP_FIELD_NAME, name}});
    }
    // Group 0 means a text without a group. Body, size and author are not set here.
    int AddText(int group, const QString &name)
    {
        return AddRow(TOPIC_TEXTS, {{TEXT_FIELD_GROUP, group}}, {{TEXT_FIELD_NAME, name}});
    }
    // Gives a text of a store these words (one paragraph of plain text) and
    // their size.
    static void SetTextWords(CTopicStore &store, int text, const QString &words)
    {
        RowCursor row;
        // Reading and writing both pass true because the body is involved; the other helpers pass
        // false.
        ASSERT_TRUE(store.ReadRow(TOPIC_TEXTS, text, row, true));
        SetRowBlob(row, TEXT_FIELD_TEXT, RichTextFromPlainText(words));
        // The size counts the characters of the plain words, not of the rich text: "Some words"
        // gives 10.
        row.SetInt(TEXT_FIELD_SIZE, int(words.size()));
        ASSERT_TRUE(row.WriteRow(true, false));
    }
    void SetTextWords(int text, const QString &words) { SetTextWords(Store(), text, words); }
    int AddCode(int parent, const QString &name)
    {
        return AddRow(TOPIC_CODEWORDS, {{CODE_FIELD_PARENT, parent}}, {{CODE_FIELD_NAME, name}});
    }
    // A coding with the counts of its code and text raised, as coding does.
    int AddCoding(int text, int code, const QString &author = QString())
    {
        // A coding row repeats the group of its text, so it is looked up here and not asked of the
        // caller.
        const int group = Int(TOPIC_TEXTS, text, TEXT_FIELD_GROUP);
        const int id = AddRow(
            TOPIC_CODINGS,
            {{CodingField::TEXT_ID, text}, {CodingField::CODE, code}, {CodingField::GROUP, group}},
            {{CodingField::AUTHOR, author}});
        // Both counters are kept in other rows and must rise with each coding, otherwise a later
        // deletion would lower them below the true number.
        SetInt(TOPIC_CODEWORDS, code, CODE_FIELD_CODES,
               Int(TOPIC_CODEWORDS, code, CODE_FIELD_CODES) + 1);
        SetInt(TOPIC_TEXTS, text, TEXT_FIELD_CODES, Int(TOPIC_TEXTS, text, TEXT_FIELD_CODES) + 1);
        return id;
    }

    // Declared first and so destroyed last: the folder outlives the document that has a file open
    // in it.
    QTemporaryDir dir;
    QString path;
    std::unique_ptr<CTalDoc> doc;
    std::unique_ptr<LoggingPane> pane;
};
