#pragma once

#include "data/pane_registry.h"
#include "data/tal_doc.h"

#include <QString>

#include <memory>

class CSqlTransaction;

// Bundles the many single-row writes of one object operation (a deletion
// with its cascade, a colour passed on to every coding of a code) into one
// database transaction, for speed. Every write has already reached memory
// when the operation ends, so the commit decides whether the file follows:
// when it does not (a full disk, an I/O error), the transaction is rolled
// back, the project in memory is loaded again from the file and the user is
// told. Operations that report a result call Commit() and pass its answer
// on; the destructor commits what was not committed yet. An operation that
// is a step of a larger one (one coding of an autocoding's thousands, one
// deletion of an undo) writes as a part of the larger one's transaction, so
// that the larger one pays nothing for the steps being whole on their own.
class CBulkWriteScope
{
public:
    explicit CBulkWriteScope(CTalDoc &doc);
    // A refused commit is told by `failureText` (%s: the project file, the
    // reason) where the scope's writes are a step of their own, which the
    // user must not take for the work before it.
    CBulkWriteScope(CTalDoc &doc, const QString &failureText);
    // A refused commit is not told: the caller asks the user what to do.
    void LeaveRefusalToCaller() { m_tell = false; }
    ~CBulkWriteScope();
    CBulkWriteScope(const CBulkWriteScope &) = delete;
    CBulkWriteScope &operator=(const CBulkWriteScope &) = delete;

    // True when the file took every write of the scope (or there was no
    // transaction to commit; within a larger transaction, while that one
    // holds). False when it refused them: the file is as it was before the
    // scope, and so is memory again.
    bool Commit();

    // Whether the file has refused a write of the scope already (its
    // transaction is gone): a long operation stops there instead of going on
    // with writes that can no longer be kept.
    bool Broken() const;

private:
    CTalDoc &m_doc;
    // The windows learn of the scope's removals and changes once it is over
    // (after the commit), in one pass each.
    CPaneBatchScope m_paneBatch;
    std::unique_ptr<CSqlTransaction> m_transaction;
    // The activation when the scope began: given back should the file refuse
    // the scope's writes (which may have taken activated objects out of
    // memory first).
    CTalDoc::KeptActivation m_activation;
    QString m_failureText;
    // The scope began inside an open transaction and writes as a part of it.
    bool m_joined = false;
    bool m_tell = true;
    bool m_done = false;
    bool m_result = true;
};
