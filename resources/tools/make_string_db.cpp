// Merges the string table sources (UTF-8, tab-separated, one column per UI
// language) into the string database that ships beside the program.
//
//   make_string_db OUTPUT.str SOURCE.tsv...
//
// The same number may stand in several files as long as no language has two
// different texts for it; a conflict fails the build and names both places.

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QStringList>

#include <sqlite3.h>

#include <cstdio>

namespace
{
// Collects all sources in one map from string number to texts, then writes that map as a single
// SQLite table. Nothing is written until every source has been read without error. The order of
// this list ties the steps together: it fixes the header each source must have, the index of a
// text in an entry and the columns of the table.
const QStringList COLUMNS = {
    QStringLiteral("GER"), QStringLiteral("ENG"), QStringLiteral("ESP"),   QStringLiteral("FRA"),
    QStringLiteral("JPN"), QStringLiteral("ITA"), QStringLiteral("CHINS"), QStringLiteral("CHINT"),
    QStringLiteral("RUS"), QStringLiteral("TUR"), QStringLiteral("POR")};

// Both lists are either empty (a new entry) or exactly as long as COLUMNS, and share its index.
struct Entry {
    QStringList texts;   // one per language column
    QStringList origins; // "file:line" per language column
};

// Only prints; the caller still has to return its failure.
void Fail(const QString &message)
{
    std::fprintf(stderr, "make_string_db: %s\n", qPrintable(message));
}

// Merges one source into the table and stops at the first error. Rows read before the error stay
// in the table, so the caller must not write it after a false.
bool ReadSource(const QString &path, QMap<int, Entry> &table)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        Fail(QStringLiteral("%1: cannot read").arg(path));
        return false;
    }
    const QString name = QFileInfo(path).fileName();
    const QString header = QStringLiteral("id\t") + COLUMNS.join(QLatin1Char('\t'));
    QByteArray bytes = file.readAll();
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    // A final newline yields one more, empty line, which the blank test skips; an empty file
    // yields one empty line, which fails the header test.
    const QStringList lines = QString::fromUtf8(bytes).split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        QString line = lines[i];
        // With Windows line ends the header would not match and the last language would keep a
        // stray character.
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        const QString where = QStringLiteral("%1:%2").arg(name).arg(i + 1);
        if (i == 0) {
            if (line != header) {
                Fail(
                    QStringLiteral("%1: the first line must be exactly \"%2\"").arg(where, header));
                return false;
            }
            continue;
        }
        if (line.trimmed().isEmpty())
            continue;
        QStringList cells = line.split(QLatin1Char('\t'));
        // A row may be shorter than the header, never longer: 11 languages and the number make at
        // most 12 cells.
        if (cells.size() > COLUMNS.size() + 1) {
            Fail(QStringLiteral("%1: more columns than languages").arg(where));
            return false;
        }
        bool ok = false;
        const int id = cells[0].trimmed().toInt(&ok);
        if (!ok) {
            Fail(QStringLiteral("%1: \"%2\" is not a string number").arg(where, cells[0]));
            return false;
        }
        // Creates the entry if the number is new, so a row without texts still ends up in the
        // database.
        Entry &entry = table[id];
        if (entry.texts.isEmpty()) {
            for (int c = 0; c < COLUMNS.size(); ++c) {
                entry.texts << QString();
                entry.origins << QString();
            }
        }
        for (int c = 0; c < COLUMNS.size(); ++c) {
            QString text = c + 1 < cells.size() ? cells[c + 1] : QString();
            // A backslash followed by n in the source stands for a line break; converted before
            // the comparison, so stored and new texts are compared in the same form.
            text.replace(QStringLiteral("\\n"), QStringLiteral("\n"));
            // An empty cell neither clears nor contradicts a text. If one file gives string 5 in
            // GER and another in ENG, both land in one entry.
            if (text.isEmpty())
                continue;
            if (!entry.texts[c].isEmpty() && entry.texts[c] != text) {
                Fail(QStringLiteral("string %1 (%2) differs between %3 and %4")
                         .arg(id)
                         .arg(COLUMNS[c], entry.origins[c], where));
                return false;
            }
            entry.texts[c] = text;
            entry.origins[c] = where;
        }
    }
    return true;
}

// Accepts SQLITE_DONE too, since that is what sqlite3_step returns for a finished INSERT. Call it
// right after the step it checks, as the message is the connection's latest error.
bool Check(sqlite3 *db, int rc, const char *what)
{
    if (rc == SQLITE_OK || rc == SQLITE_DONE)
        return true;
    Fail(QStringLiteral("%1: %2").arg(QString::fromLatin1(what),
                                      QString::fromUtf8(sqlite3_errmsg(db))));
    return false;
}

bool WriteDatabase(const QString &path, const QMap<int, Entry> &table)
{
    // Built under a temporary name and renamed at the end, so a failed run
    // never leaves a half-written file beside the program.
    const QString temp = path + QStringLiteral(".tmp");
    // A leftover from an aborted run would already hold the table and make CREATE TABLE fail.
    QFile::remove(temp);
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(temp.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                        nullptr) != SQLITE_OK) {
        Fail(QStringLiteral("%1: cannot create").arg(temp));
        // SQLite usually hands out a handle even when opening fails, and it must be closed;
        // closing null does nothing.
        sqlite3_close(db);
        return false;
    }
    QString create = QStringLiteral("CREATE TABLE [tabStrings] ([ID] INTEGER PRIMARY KEY");
    QString insert = QStringLiteral("INSERT INTO [tabStrings] ([ID]");
    QString values = QStringLiteral("?1");
    // Parameter 1 is the number, so column c is bound at c + 2: GER (0) at ?2, POR (10) at ?12.
    for (int c = 0; c < COLUMNS.size(); ++c) {
        create += QStringLiteral(", [%1] TEXT").arg(COLUMNS[c]);
        insert += QStringLiteral(", [%1]").arg(COLUMNS[c]);
        values += QStringLiteral(", ?%1").arg(c + 2);
    }
    create += QStringLiteral(");");
    insert += QStringLiteral(") VALUES (") + values + QStringLiteral(");");

    // One transaction spans the table and all inserts. No rollback journal is needed, as a failed
    // file is deleted anyway.
    bool ok =
        Check(db, sqlite3_exec(db, "PRAGMA journal_mode=OFF; BEGIN;", nullptr, nullptr, nullptr),
              "begin") &&
        Check(db, sqlite3_exec(db, create.toUtf8().constData(), nullptr, nullptr, nullptr),
              "create");
    sqlite3_stmt *stmt = nullptr;
    ok = ok && Check(db, sqlite3_prepare_v2(db, insert.toUtf8().constData(), -1, &stmt, nullptr),
                     "prepare");
    for (auto it = table.cbegin(); ok && it != table.cend(); ++it) {
        // A statement that has been stepped must be reset before it takes new values. Bindings
        // survive the reset, so the loop below binds every column, the empty ones as NULL.
        sqlite3_reset(stmt);
        sqlite3_bind_int(stmt, 1, it.key());
        for (int c = 0; c < COLUMNS.size(); ++c) {
            // Gone before the statement runs, hence SQLITE_TRANSIENT, which makes SQLite take its
            // own copy.
            const QByteArray text = it->texts[c].toUtf8();
            if (it->texts[c].isEmpty())
                sqlite3_bind_null(stmt, c + 2);
            else
                sqlite3_bind_text(stmt, c + 2, text.constData(), int(text.size()),
                                  SQLITE_TRANSIENT);
        }
        ok = Check(db, sqlite3_step(stmt), "insert");
    }
    // Must come before the close, which fails while a statement is open; harmless on null when
    // preparing was never reached.
    sqlite3_finalize(stmt);
    ok = ok && Check(db, sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr), "commit");
    sqlite3_close(db);
    if (ok) {
        // QFile::rename does not overwrite an existing file, so the old database has to go first.
        QFile::remove(path);
        ok = QFile::rename(temp, path);
        if (!ok)
            Fail(QStringLiteral("%1: cannot replace").arg(path));
    }
    if (!ok)
        QFile::remove(temp);
    return ok;
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() < 2) {
        Fail(QStringLiteral("usage: make_string_db OUTPUT.str SOURCE.tsv..."));
        return 2;
    }
    QMap<int, Entry> table;
    for (const QString &source : args.mid(1)) {
        if (!ReadSource(source, table))
            return 1;
    }
    return WriteDatabase(args[0], table) ? 0 : 1;
}
