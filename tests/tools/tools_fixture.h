/*
 * Gives tests of tool windows a document, a profile in the test's own directory and a window that
 * stands in for the main frame. A request reaches the window through OnPaneRequest: object clicks
 * are recorded there, and other requests go on to the document. The window only borrows the
 * document, which must therefore outlive it.
 */
#pragma once

// A real project document behind a plain window that answers the tool
// windows' requests from it, as the main frame does.

#include "data/coding_fixture.h"

#include "data/field_def.h"
#include "data/pane_records.h"
#include "shell/profile.h"

#include <QWidget>

class CDocOwnerWindow : public QWidget, public CPaneRequestReceiver
{
public:
    explicit CDocOwnerWindow(CTalDoc *document) : m_doc(document) {}
    bool OnPaneRequest(PaneRequest &request) override
    {
        if (request.code == NTF_CLICK_OBJECT) {
            if (auto *notify = dynamic_cast<ObjectNotify *>(&request))
                clicks.append(notify->id);
            // A click counts as handled and never reaches the document.
            return true;
        }
        return m_doc && m_doc->AnswerRequest(request);
    }
    QList<int> clicks;

private:
    CTalDoc *m_doc;
};

class ToolsDocTest : public CodingDocTest
{
protected:
    void SetUp() override
    {
        // The base must run first, since the directory and the document used below come from it.
        CodingDocTest::SetUp();
        profile.SetPath(dir.filePath(QStringLiteral("profile.ini")));
        owner = std::make_unique<CDocOwnerWindow>(doc.get());
    }
    void TearDown() override { owner.reset(); }

    // A variable of texts; its id.
    int Variable(const QString &name, int type)
    {
        FieldDef def(0, name, name, type,
                     FIELD_STATE_VISIBLE | FIELD_STATE_VARIABLE | FIELD_STATE_USER, 0);
        EXPECT_TRUE(doc->m_store.AddField(TOPIC_TEXTS, def));
        // The definition starts with id 0, so the id is read back only after AddField.
        return def.m_id;
    }
    void SetValue(int text, int field, const QString &value)
    {
        RowCursor row;
        ASSERT_TRUE(doc->m_store.ReadRow(TOPIC_TEXTS, text, row, false));
        ASSERT_TRUE(row.SetFieldText(field, value));
    }

    CProfile profile;
    std::unique_ptr<CDocOwnerWindow> owner;
};
