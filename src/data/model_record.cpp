#include "data/model_record.h"

#include "platform/local_clock.h"
#include "platform/ui_strings.h"

#include <QDateTime>

namespace
{
constexpr int STR_NEW_MODEL = 1050;
}

ModelRecord::ModelRecord() : m_name(UiString(STR_NEW_MODEL)) {}

QString ModelRecord::NameOfKind(int kind)
{
    // The names of the model kinds are the system's own and not translated.
    switch (kind) {
    case 1: return QStringLiteral("One-Case-Model");
    case 2: return QStringLiteral("Two-Case-Model");
    case 3: return QStringLiteral("One-Code-Model");
    case 4: return QStringLiteral("Code-Theory-Mode");
    case 5: return QStringLiteral("Code-Co-Occurence-Mode");
    case 6: return QStringLiteral("Code-Subcode-Segments-Model");
    default: return UiString(STR_NEW_MODEL);
    }
}

void ModelRecord::InitNew(const QString &author, int kind)
{
    m_id = 0;
    m_name = NameOfKind(kind);
    m_date.m_date = OleDateNow();
    m_date.m_status = OLE_DATE_VALID;
    m_author = author;
    m_comment.clear();
    m_data = QByteArray();
    m_data.m_bWide = true;
}
