/*
 * Gives model records their starting values, with a name that depends on the model kind. The
 * constructor sets only the default name; InitNew assigns every member, so a reused record does
 * not keep its former id, comment or data.
 */
#include "data/model_record.h"

#include "platform/local_clock.h"
#include "platform/ui_strings.h"

#include <QDateTime>

#include <iterator>

namespace
{
constexpr int STR_NEW_MODEL = 1050;
constexpr int STR_KIND_FIRST = 148020; // the names of model kinds 1 to 6
}

ModelRecord::ModelRecord() : m_name(UiString(STR_NEW_MODEL)) {}

QString ModelRecord::NameOfKind(int kind)
{
    // The names of the model kinds in the interface's language; the English
    // ones where the string database has none.
    static const struct {
        int string;
        const char *english;
    } KINDS[] = {{STR_KIND_FIRST, "One-Case-Model"},
                 {STR_KIND_FIRST + 1, "Two-Case-Model"},
                 {STR_KIND_FIRST + 2, "One-Code-Model"},
                 {STR_KIND_FIRST + 3, "Code-Theory-Mode"},
                 {STR_KIND_FIRST + 4, "Code-Co-Occurence-Mode"},
                 {STR_KIND_FIRST + 5, "Code-Subcode-Segments-Model"}};
    // Kinds count from 1, the table from 0: kind 3 takes entry 2, string 148022, while 0 or 7 gets
    // the default name.
    if (kind < 1 || kind > int(std::size(KINDS)))
        return UiString(STR_NEW_MODEL);
    const QString name = UiString(KINDS[kind - 1].string);
    return name.isEmpty() ? QString::fromLatin1(KINDS[kind - 1].english) : name;
}

void ModelRecord::InitNew(const QString &author, int kind)
{
    m_id = 0;
    m_name = NameOfKind(kind);
    // The status is set along with the date so that the two agree.
    m_date.m_date = OleDateNow();
    m_date.m_status = OLE_DATE_VALID;
    m_author = author;
    m_comment.clear();
    m_data = QByteArray();
    m_data.m_bWide = true;
}
