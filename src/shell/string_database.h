#pragma once

#include "platform/sql_database.h"

#include <QString>

// The UI string database: one table "tabStrings" with the string number "ID"
// and one text column per UI language. The file ships beside the program and
// is opened read-only and shared, so a second running copy has its texts too.
class CStringDatabase
{
public:
    CStringDatabase() = default;
    ~CStringDatabase();

    CStringDatabase(const CStringDatabase &) = delete;
    CStringDatabase &operator=(const CStringDatabase &) = delete;

    // Opens the file and stores the language index (also when opening fails).
    // False when the file cannot be opened or holds no string table;
    // LastError() then says why, for the caller to show.
    bool Open(const QString &path, int language);
    void Close();
    bool IsOpen() const { return m_db.IsOpen(); }
    QString LastError() const { return m_lastError; }

    int Language() const { return m_language; }
    // The column of the language index: "GER", "ENG", ...; "GER" for any
    // index outside 0..10.
    QString GetLanguageColumn() const;
    static QString LanguageColumn(int language);

    // The text of a number in the current language; empty when the database is
    // closed, the number is missing, or its text is empty or NULL.
    QString GetString(int id) const;

    // Makes this database the source of UiString() (platform/ui_strings.h).
    void InstallAsUiStringProvider();

private:
    QString LookupStatement() const;

    mutable CSqlDatabase m_db;
    int m_language = 0;
    QString m_lookupSql; // built once per Open: every UI text goes through it
    QString m_lastError;
};

// The one string database of the running program.
CStringDatabase &TheStringDb();
