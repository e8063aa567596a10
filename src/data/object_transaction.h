#pragma once

#include <memory>

class CTalDoc;
class CSqlTransaction;

// Bundles the many single-row writes of one object operation (a deletion
// with its cascade, a colour passed on to every coding of a code) into one
// database transaction, for speed. Every write has already reached the
// database when it returns, so what was written is committed at the end
// whatever the operation's result: the file stays equal to memory.
class CBulkWriteScope
{
public:
    explicit CBulkWriteScope(CTalDoc &doc);
    ~CBulkWriteScope();
    CBulkWriteScope(const CBulkWriteScope &) = delete;
    CBulkWriteScope &operator=(const CBulkWriteScope &) = delete;

private:
    std::unique_ptr<CSqlTransaction> m_transaction;
};
