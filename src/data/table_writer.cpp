/*
 * Encodes each row as one line and hands it to a replacing file. Open must come first, since it
 * writes the mark; WriteLine reports no failure, so callers learn the outcome from Commit.
 */
#include "data/table_writer.h"

#include "platform/codepage.h"

#include <QtEndian>

CTableWriter::CTableWriter(const QString &path, bool unicode, int codePage)
    : m_file(path), m_unicode(unicode), m_codePage(codePage)
{
}

bool CTableWriter::Open()
{
    if (!m_file.Open())
        return false;
    // A failed mark fails the commit (the file remembers it).
    if (m_unicode)
        m_file.Write("\xFF\xFE", 2);
    return true;
}

void CTableWriter::WriteLine(const QStringList &fields)
{
    const QString line = fields.join(QLatin1Char('\t')) + QStringLiteral("\r\n");
    QByteArray bytes;
    if (m_unicode) {
        // The size counts UTF-16 units, not characters, at two bytes each: "ab" with CR LF is 4
        // units, so 8 bytes.
        bytes.resize(line.size() * 2);
        qToLittleEndian<quint16>(line.utf16(), line.size(), bytes.data());
    } else {
        bytes = EncodeCodePage(line, m_codePage);
    }
    m_file.Write(bytes);
}

bool CTableWriter::Commit()
{
    return m_file.Commit();
}
