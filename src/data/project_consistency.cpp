/*
 * Checks an open project database for rows that contradict each other: references to rows that do
 * not exist, stored counts that differ from the counted codings, and memos claimed by several
 * owners. Each check is a query in a table that returns a row only when something is wrong, so an
 * empty result means the rule holds. The queries run in table order and the first row found ends
 * the check, its numbers filled into the rule's message. Nothing is written to the project's
 * tables.
 */
#include "data/project_consistency.h"

#include "platform/sql_database.h"

#include <sqlite3.h>

#include <array>

namespace
{

// The first row of a statement: up to three whole numbers. Found is false
// for no row; the result is false when the statement fails.
bool FirstRow(CSqlDatabase &db, const char *sql, bool &found, std::array<qint64, 3> &values)
{
    // Set before anything can fail, so a failed statement never leaves an earlier answer behind.
    found = false;
    sqlite3_stmt *stmt = nullptr;
    int rc = sqlite3_prepare_v2(db.Handle(), sql, -1, &stmt, nullptr);
    if (rc == SQLITE_OK) {
        rc = sqlite3_step(stmt);
        if (rc == SQLITE_ROW) {
            found = true;
            // Columns the query does not have leave their values untouched; the query for memo
            // owners has one column and sets only the first.
            for (int i = 0; i < int(values.size()) && i < sqlite3_column_count(stmt); ++i)
                values[size_t(i)] = sqlite3_column_int64(stmt, i);
            // One row is all that is wanted, so it counts as a normal end; only a real error then
            // differs from SQLITE_DONE below.
            rc = SQLITE_DONE;
        }
    }
    // Taken before the statement is finalized, while the connection still describes this call.
    // After a failed prepare `stmt` is null, which sqlite3_finalize accepts.
    const QString message = QString::fromUtf8(sqlite3_errmsg(db.Handle()));
    sqlite3_finalize(stmt);
    if (rc != SQLITE_DONE)
        db.Fail(rc, message);
    return rc == SQLITE_DONE;
}

// One check. The order of the query's columns must match the numbers in `fault`: the first column
// replaces %1, the second %2, the third %3.
struct Rule {
    const char *sql;
    // The fault, with %1.. %3 for the row's values.
    const char *fault;
    // True for rules that compare a stored count with the codings counted; they run only when the
    // scope includes counters.
    bool counter;
};

// A missing number reads as 0, as the program reads it.
const Rule RULES[] = {
    {"SELECT c.[ID], c.[TextID] FROM [Codings] c WHERE NOT EXISTS "
     "(SELECT 1 FROM [Texts] t WHERE t.[ID] = c.[TextID]) LIMIT 1",
     "coding %1 belongs to text %2, which does not exist", false},
    {"SELECT c.[ID], c.[WordID] FROM [Codings] c WHERE ifnull(c.[WordID], 0) <> 0 AND NOT "
     "EXISTS (SELECT 1 FROM [Codewords] w WHERE w.[ID] = c.[WordID]) LIMIT 1",
     "coding %1 has code %2, which does not exist", false},
    {"SELECT w.[ID], ifnull(w.[Codes], 0), ifnull(n.[Count], 0) FROM [Codewords] w LEFT JOIN "
     "(SELECT [WordID], count(*) AS [Count] FROM [Codings] WHERE ifnull([WordID], 0) <> 0 "
     "GROUP BY [WordID]) n ON n.[WordID] = w.[ID] "
     "WHERE ifnull(w.[Codes], 0) <> ifnull(n.[Count], 0) LIMIT 1",
     "code %1 counts %2 codings but has %3", true},
    {"SELECT t.[ID], ifnull(t.[Codes], 0), ifnull(n.[Count], 0) FROM [Texts] t LEFT JOIN "
     "(SELECT [TextID], count(*) AS [Count] FROM [Codings] WHERE ifnull([WordID], 0) <> 0 "
     "GROUP BY [TextID]) n ON n.[TextID] = t.[ID] "
     "WHERE ifnull(t.[Codes], 0) <> ifnull(n.[Count], 0) LIMIT 1",
     "text %1 counts %2 codings but has %3", true},
    // A text's memo also names the text's group; the text is its owner.
    {"SELECT m.[ID] FROM [Memos] m WHERE CASE WHEN ifnull(m.[TextID], 0) <> 0 THEN "
     "NOT EXISTS (SELECT 1 FROM [Texts] t WHERE t.[ID] = m.[TextID]) ELSE "
     "(ifnull(m.[GroupID], 0) <> 0 AND NOT EXISTS "
     "(SELECT 1 FROM [Textgroups] g WHERE g.[ID] = m.[GroupID])) OR "
     "(ifnull(m.[WordID], 0) <> 0 AND NOT EXISTS "
     "(SELECT 1 FROM [Codewords] w WHERE w.[ID] = m.[WordID])) OR "
     "(ifnull(m.[SetID], 0) <> 0 AND NOT EXISTS "
     "(SELECT 1 FROM [Textsets] s WHERE s.[ID] = m.[SetID])) END LIMIT 1",
     "the owner of memo %1 does not exist", false},
    {"SELECT [MemoID], count(*) FROM ("
     "SELECT o.[MemoID] FROM [Texts] o JOIN [Memos] m ON m.[ID] = o.[MemoID] AND "
     "m.[TextID] = o.[ID] "
     "UNION ALL SELECT o.[MemoID] FROM [Textgroups] o JOIN [Memos] m ON m.[ID] = o.[MemoID] "
     "AND m.[GroupID] = o.[ID] "
     "UNION ALL SELECT o.[MemoID] FROM [Textsets] o JOIN [Memos] m ON m.[ID] = o.[MemoID] "
     "AND m.[SetID] = o.[ID] "
     "UNION ALL SELECT o.[MemoID] FROM [Codewords] o JOIN [Memos] m ON m.[ID] = o.[MemoID] "
     "AND m.[WordID] = o.[ID]) "
     "WHERE ifnull([MemoID], 0) <> 0 GROUP BY [MemoID] HAVING count(*) > 1 LIMIT 1",
     "memo %1 is the memo of %2 owners", false},
};

} // namespace

// True when every rule in scope holds, with `fault` left empty. False covers a closed database and
// a failed query as well as a broken rule; only the text in `fault` tells them apart.
bool CheckProjectConsistency(CSqlDatabase &db, ConsistencyScope scope, QString &fault)
{
    fault.clear();
    if (!db.IsOpen()) {
        fault = QStringLiteral("no database is open");
        return false;
    }
    for (const Rule &rule : RULES) {
        if (rule.counter && scope != ConsistencyScope::ReferencesAndCounters)
            continue;
        bool found = false;
        // Fresh zeros for each rule, so no number of an earlier query can reach this one's
        // message.
        std::array<qint64, 3> values{};
        if (!FirstRow(db, rule.sql, found, values)) {
            fault = db.LastError().message;
            return false;
        }
        if (found) {
            fault = QString::fromLatin1(rule.fault);
            // A row of 7 and 12 from the first rule gives "coding 7 belongs to text 12, which does
            // not exist". A number the message does not name is simply not used, and the inserted
            // digits hold no percent sign that a later round could replace.
            for (int i = 0; i < int(values.size()); ++i)
                fault.replace(QLatin1Char('%') + QString::number(i + 1),
                              QString::number(values[size_t(i)]));
            return false;
        }
    }
    return true;
}
