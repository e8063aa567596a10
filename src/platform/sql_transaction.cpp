#include "platform/sql_transaction.h"

#include "platform/sql_database.h"

#include <atomic>

namespace
{
std::atomic<int> g_savepointNumber{0};
}

CSqlTransaction::CSqlTransaction(CSqlDatabase *db) : m_db(db)
{
    if (!m_db || !m_db->IsOpen())
        return;
    // A savepoint outside a transaction behaves as BEGIN DEFERRED; inside one it
    // nests, which lets bulk operations call code that guards its own writes.
    m_outermost = !m_db->InTransaction();
    m_name = "tal_sp" + QByteArray::number(++g_savepointNumber);
    m_active = m_db->Execute(QStringLiteral("SAVEPOINT ") + QString::fromLatin1(m_name));
}

CSqlTransaction::~CSqlTransaction()
{
    Rollback();
}

bool CSqlTransaction::Commit()
{
    if (!m_active)
        return false;
    if (!m_db->Execute(QStringLiteral("RELEASE ") + QString::fromLatin1(m_name)))
        return false;
    m_active = false;
    return true;
}

void CSqlTransaction::Rollback()
{
    if (!m_active)
        return;
    m_active = false;
    const QString name = QString::fromLatin1(m_name);
    // Keep the error that made the caller give up, not the one of the rollback.
    const CSqlError error = m_db->LastError();
    m_db->Execute(QStringLiteral("ROLLBACK TO ") + name + QStringLiteral("; RELEASE ") + name);
    // After a commit that failed on the disk (full, I/O error) the release
    // can fail as well; the transaction this guard began must not stay open.
    if (m_outermost && m_db->InTransaction())
        m_db->Execute(QStringLiteral("ROLLBACK"));
    if (error.IsError())
        m_db->Fail(error.code, error.message);
}
