#include "shell/string_database.h"

#include "platform/ui_strings.h"

#include <QFileInfo>

#include <sqlite3.h>

namespace {
const char *const LANGUAGE_COLUMNS[] = {"GER", "ENG",   "ESP",   "FRA", "JPN", "ITA",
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

bool CStringDatabase::Open(const QString &path, int language)
{
    Close();
    m_language = language;
    m_lastError.clear();
    if (!QFileInfo(path).isFile()) {
        m_lastError = QStringLiteral("%1: file not found").arg(path);
        return false;
    }
    sqlite3 *db = nullptr;
    const int rc = sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    if (rc != SQLITE_OK) {
        m_lastError = QStringLiteral("%1: %2").arg(path, QString::fromUtf8(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc)));
        sqlite3_close(db);
        return false;
    }
    // The file comes from outside: its schema gets no say in what runs.
    sqlite3_exec(db, "PRAGMA trusted_schema=OFF", nullptr, nullptr, nullptr);
    sqlite3_busy_timeout(db, 2000);
    // The column name comes from our own table, never from the caller.
    const QByteArray sql = "SELECT [" + GetLanguageColumn().toLatin1()
                           + "] AS [String] FROM [tabStrings] WHERE [ID]=?1;";
    sqlite3_stmt *stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql.constData(), -1, &stmt, nullptr) != SQLITE_OK) {
        m_lastError = QStringLiteral("%1: %2").arg(path, QString::fromUtf8(sqlite3_errmsg(db)));
        sqlite3_close(db);
        return false;
    }
    m_db = db;
    m_lookup = stmt;
    return true;
}

void CStringDatabase::Close()
{
    if (m_lookup) {
        sqlite3_finalize(m_lookup);
        m_lookup = nullptr;
    }
    if (m_db) {
        sqlite3_close(m_db);
        m_db = nullptr;
    }
}

QString CStringDatabase::GetString(int id) const
{
    if (!m_db || !m_lookup)
        return QString();
    QString result;
    sqlite3_reset(m_lookup);
    sqlite3_bind_int(m_lookup, 1, id);
    if (sqlite3_step(m_lookup) == SQLITE_ROW && sqlite3_column_type(m_lookup, 0) != SQLITE_NULL) {
        const auto *text = static_cast<const char16_t *>(sqlite3_column_text16(m_lookup, 0));
        const int bytes = sqlite3_column_bytes16(m_lookup, 0);
        if (text)
            result = QString::fromUtf16(text, bytes / 2);
    }
    sqlite3_reset(m_lookup);
    return result;
}

void CStringDatabase::InstallAsUiStringProvider()
{
    SetUiStringProvider([this](int id) { return GetString(id); });
}

CStringDatabase &TheStringDb()
{
    static CStringDatabase db;
    return db;
}
