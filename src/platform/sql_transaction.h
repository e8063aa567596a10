#pragma once

#include <QByteArray>

class CSqlDatabase;

// Groups writes into one atomic unit: begins in the constructor, rolls back in
// the destructor unless Commit() succeeded. Guards nest (an inner guard is a
// savepoint of the outer one), so a bulk operation may call code that uses a
// guard of its own.
class CSqlTransaction
{
public:
    explicit CSqlTransaction(CSqlDatabase *db);
    ~CSqlTransaction();
    CSqlTransaction(const CSqlTransaction &) = delete;
    CSqlTransaction &operator=(const CSqlTransaction &) = delete;

    // False when the transaction could not begin (no database, or the
    // database refused); Commit then fails too.
    bool IsActive() const { return m_active; }
    // True for the guard that began the database's transaction (not a
    // savepoint inside another guard's).
    bool OwnsTransaction() const { return m_outermost; }
    bool Commit();
    void Rollback();

private:
    CSqlDatabase *m_db = nullptr;
    QByteArray m_name;
    bool m_active = false;
    bool m_outermost = false; // began the database's transaction
};
