#include "platform/sql_transaction.h"

#include "platform/sql_database.h"

#include <sqlite3.h>

#include <atomic>
#include <memory>

namespace
{
std::atomic<int> g_savepointNumber{0};

// Lets the commits of one call through and closes the door again.
class CCommitDoor
{
public:
    explicit CCommitDoor(CSqlDatabase *db) : m_db(db) { m_db->AllowCommit(true); }
    ~CCommitDoor() { m_db->AllowCommit(false); }
    CCommitDoor(const CCommitDoor &) = delete;
    CCommitDoor &operator=(const CCommitDoor &) = delete;

private:
    CSqlDatabase *m_db;
};
} // namespace

CSqlTransaction::CSqlTransaction(CSqlDatabase *db) : m_db(db)
{
    if (!m_db || !m_db->IsOpen())
        return;
    // A savepoint outside a transaction behaves as BEGIN DEFERRED; inside one it
    // nests, which lets bulk operations call code that guards its own writes.
    // The first guard owns the transaction. A later guard never does, even
    // when the owner's transaction was lost and its savepoint starts a new one:
    // that one is not committed on its own.
    m_outermost = !m_db->InTransaction() && m_db->OpenGuards() == 0;
    m_name = "tal_sp" + QByteArray::number(++g_savepointNumber);
    m_active = m_db->Execute(QStringLiteral("SAVEPOINT ") + QString::fromLatin1(m_name));
    if (m_active)
        m_db->EnterGuard();
}

CSqlTransaction::~CSqlTransaction()
{
    Rollback();
}

bool CSqlTransaction::Commit()
{
    if (!m_active)
        return false;
    // SQLite rolls the whole transaction back by itself on some errors (a full
    // disk, an I/O error); what was written after that went nowhere, or went
    // to the file on its own. Either way the work is not whole: a failure,
    // told by what made the library roll back.
    if (m_outermost && !m_db->InTransaction()) {
        const CSqlError cause = m_db->TransactionLossCause();
        if (cause.IsError())
            m_db->Fail(cause);
        else
            m_db->Fail(SQLITE_ABORT_ROLLBACK,
                       QStringLiteral("The database rolled the transaction back after an error."));
        Rollback();
        return false;
    }
    bool released;
    {
        std::unique_ptr<CCommitDoor> door(m_outermost ? new CCommitDoor(m_db) : nullptr);
        released = m_db->Execute(QStringLiteral("RELEASE ") + QString::fromLatin1(m_name));
    }
    if (!released)
        return false;
    m_active = false;
    m_db->LeaveGuard();
    return true;
}

void CSqlTransaction::Rollback()
{
    if (!m_active)
        return;
    m_active = false;
    m_db->LeaveGuard();
    const QString name = QString::fromLatin1(m_name);
    // Keep the error that made the caller give up, not the one of the rollback.
    const CSqlError error = m_db->LastError();
    {
        // Releasing a savepoint that was rolled back to ends a transaction
        // with nothing in it; that end is let through.
        CCommitDoor door(m_db);
        m_db->Execute(QStringLiteral("ROLLBACK TO ") + name + QStringLiteral("; RELEASE ") + name);
        // After a commit that failed on the disk (full, I/O error) the release
        // can fail as well; the transaction this guard began must not stay open.
        if (m_outermost && m_db->InTransaction())
            m_db->Execute(QStringLiteral("ROLLBACK"));
    }
    if (error.IsError())
        m_db->Fail(error);
}
