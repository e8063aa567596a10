/*
 * Looks up interface texts by number in an SQLite file, using the column of the language given to
 * Open. Open builds the statement text once and prepares it as a test of the file; GetString then
 * runs that cached statement for each lookup. TheStringDb hands out one shared instance.
 */
#include "shell/string_database.h"

#include "platform/ui_strings.h"

#include <sqlite3.h>

namespace
{
// The position is the language index, so the order must stay: 0 is "GER", 10 is "POR".
const char *const LANGUAGE_COLUMNS[] = {"GER",   "ENG",   "ESP", "FRA", "JPN", "ITA",
                                        "CHINS", "CHINT", "RUS", "TUR", "POR"};
}

CStringDatabase::~CStringDatabase()
{
    Close();
}

QString CStringDatabase::LanguageColumn(int language)
{
    if (language < 0 || language > 10)
        language = 0;
    return QString::fromLatin1(LANGUAGE_COLUMNS[language]);
}

QString CStringDatabase::GetLanguageColumn() const
{
    return LanguageColumn(m_language);
}

QString CStringDatabase::LookupStatement() const
{
    // The column name comes from our own table of languages, never from outside.
    return QStringLiteral("SELECT [%1] AS [String] FROM [tabStrings] WHERE [ID]=?1;")
        .arg(GetLanguageColumn());
}

bool CStringDatabase::Open(const QString &path, int language)
{
    Close();
    m_language = language;
    m_lastError.clear();
    // Needs m_language set first, since the column name is part of the statement.
    m_lookupSql = LookupStatement();
    const QString &sql = m_lookupSql;
    // A file without the string table (or without the language's column) is refused at once.
    const bool ok = m_db.Open(path, SqlOpenMode::ReadOnlyShared, [&sql](CSqlDatabase &db) {
        return db.CachedStatement(sql) != nullptr;
    });
    if (!ok) {
        m_lastError = QStringLiteral("%1: %2").arg(path, m_db.LastError().message);
        m_db.Close();
    }
    return ok;
}

void CStringDatabase::Close()
{
    m_db.Close();
}

QString CStringDatabase::GetString(int id) const
{
    if (!m_db.IsOpen())
        return QString();
    sqlite3_stmt *stmt = m_db.CachedStatement(m_lookupSql);
    if (!stmt)
        return QString();
    QString result;
    sqlite3_bind_int(stmt, 1, id);
    if (sqlite3_step(stmt) == SQLITE_ROW && sqlite3_column_type(stmt, 0) != SQLITE_NULL) {
        const auto *text = static_cast<const char16_t *>(sqlite3_column_text16(stmt, 0));
        // The byte count is asked for after the UTF-16 text, so it measures that form; half of it
        // is the length in char16_t units.
        const int bytes = sqlite3_column_bytes16(stmt, 0);
        if (text)
            result = QString::fromUtf16(text, bytes / 2);
    }
    // Reset only after the text is copied, because SQLite's pointer does not survive it.
    sqlite3_reset(stmt);
    return result;
}

void CStringDatabase::InstallAsUiStringProvider()
{
    // The provider holds a bare pointer to this object, which must outlive its use.
    SetUiStringProvider([this](int id) { return GetString(id); });
}

CStringDatabase &TheStringDb()
{
    static CStringDatabase db;
    return db;
}
