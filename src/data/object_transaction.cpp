#include "data/object_transaction.h"

#include "data/data_engine.h"
#include "data/tal_doc.h"
#include "platform/sql_database.h"
#include "platform/sql_transaction.h"
#include "platform/temp_file_layer.h"
#include "platform/ui_strings.h"

#include <QDir>

CBulkWriteScope::CBulkWriteScope(CTalDoc &doc) : m_doc(doc), m_paneBatch(doc.GetPanes())
{
    if (!doc.m_pEngine || !doc.m_pEngine->IsOpen())
        return;
    // Within an open transaction the scope's writes are a part of it, which
    // its owner commits or gives up whole. A savepoint of their own would
    // have the library keep a copy of every page they change, for a rollback
    // to it that never comes: the undo of thousands of codings, each deleted
    // in a scope of its own, copied the pages of each deletion again.
    if (doc.m_pEngine->GetDatabase()->InTransaction()) {
        m_joined = true;
        return;
    }
    m_transaction = doc.m_pEngine->BeginBulk();
    if (m_transaction && m_transaction->OwnsTransaction())
        m_activation = doc.KeepActivation();
}

CBulkWriteScope::CBulkWriteScope(CTalDoc &doc, const QString &failureText)
    : CBulkWriteScope(doc)
{
    m_failureText = failureText;
}

bool CBulkWriteScope::Broken() const
{
    if (m_done || (!m_joined && (!m_transaction || !m_transaction->IsActive())))
        return false;
    const CSqlDatabase *db = m_doc.m_pEngine ? m_doc.m_pEngine->GetDatabase() : nullptr;
    return !db || !db->InTransaction();
}

CBulkWriteScope::~CBulkWriteScope()
{
    Commit();
}

bool CBulkWriteScope::Commit()
{
    if (m_done)
        return m_result;
    // A part of a larger transaction holds as long as that goes on; the
    // scope that owns it commits it, or tells of its loss.
    if (m_joined) {
        m_result = !Broken();
        m_done = true;
        return m_result;
    }
    m_done = true;
    // Without a transaction every write went to the file on its own and
    // answered for itself.
    if (!m_transaction || !m_transaction->IsActive())
        return m_result = true;
    if (m_transaction->Commit())
        return m_result = true;
    if (!m_transaction->OwnsTransaction()) {
        // Inside a larger operation: its own scope finds the transaction
        // gone, puts memory back and tells the user, once.
        m_transaction.reset();
        return m_result = false;
    }
    CDataEngine *engine = m_doc.m_pEngine;
    const CSqlError cause = engine->LastError();
    const QString reason = cause.message;
    // What the caller learns afterwards: the write the file refused, as from
    // a single refused write, not the rollback or the reload after it.
    const CSqlError &refusal = engine->GetDatabase()->Refusal();
    const CSqlError kept = refusal.IsError() ? refusal : cause;
    // The file goes back to where the scope began before memory is loaded
    // from it again.
    m_transaction.reset();
    const QString message =
        m_failureText.isEmpty()
            ? QString()
            : UiFormat(m_failureText, {QDir::toNativeSeparators(engine->GetPath(true)),
                                       FailureReasonText(cause)});
    m_doc.RestoreAfterFailedWrite(reason, message, &m_activation, m_tell);
    if (m_doc.m_pEngine == engine)
        engine->GetDatabase()->KeepError(kept);
    return m_result = false;
}
