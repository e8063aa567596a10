#pragma once

// Set-up shared by the suites that work on a real project file through the
// document.

#include "data/data_engine.h"
#include "data/message_sink.h"
#include "data/tal_doc.h"
#include "data/topic_ids.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <memory>

// Makes `doc` a fresh document on the project file at `path`, every stored
// topic loaded; a file that cannot be opened or loaded fails the test.
inline void OpenProjectDocument(std::unique_ptr<CTalDoc> &doc, const QString &path)
{
    doc = std::make_unique<CTalDoc>();
    auto *engine = new CDataEngine;
    doc->m_pEngine = engine; // the document deletes it
    ASSERT_TRUE(engine->OpenDatabase(path)) << engine->LastError().message.toStdString();
    doc->m_store.SetEngine(engine);
    for (int topic : STORED_TOPIC_IDS)
        ASSERT_TRUE(engine->LoadTopic(doc->m_store.GetTopic(topic))) << topic;
}

// Makes `doc` a fresh document on the project file at `path` opened as the
// program opens a project: its one-time corrections and tasks run, and what
// it tells goes to `sink`.
inline void OpenProjectAsTheProgram(std::unique_ptr<CTalDoc> &doc, const QString &path,
                                    CMessageSink *sink)
{
    doc = std::make_unique<CTalDoc>();
    doc->SetMessageSink(sink);
    CDataEngine *engine = doc->OpenProjectFile(path, QStringLiteral("MAIN"));
    ASSERT_NE(engine, nullptr);
    ASSERT_TRUE(doc->OnProjectOpened(engine, false));
}

// Keeps every message the document shows and answers it as a user who
// presses the default button.
class RecordingSink : public CMessageSink
{
public:
    int ShowMessage(const QString &text, const QString &, unsigned style) override
    {
        messages << text;
        return DefaultMessageAnswer(style);
    }
    QStringList messages;
};
