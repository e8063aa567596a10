#include "data/object_transaction.h"

#include "data/data_engine.h"
#include "data/tal_doc.h"
#include "platform/sql_transaction.h"

CBulkWriteScope::CBulkWriteScope(CTalDoc &doc)
{
    if (doc.m_pEngine && doc.m_pEngine->IsOpen())
        m_transaction = doc.m_pEngine->BeginBulk();
}

CBulkWriteScope::~CBulkWriteScope()
{
    if (m_transaction)
        m_transaction->Commit();
}
