#include "data/table_writer.h"

#include "platform/codepage.h"

#include <QtEndian>

CTableWriter::CTableWriter(const QString &path, bool unicode, int codePage)
    : m_file(path), m_unicode(unicode), m_codePage(codePage)
{
}

bool CTableWriter::Open()
{
    if (!m_file.open(QIODevice::WriteOnly))
        return false;
    if (m_unicode && m_file.write("\xFF\xFE", 2) != 2)
        m_failed = true;
    return true;
}

void CTableWriter::WriteLine(const QStringList &fields)
{
    const QString line = fields.join(QLatin1Char('\t')) + QStringLiteral("\r\n");
    QByteArray bytes;
    if (m_unicode) {
        bytes.resize(line.size() * 2);
        qToLittleEndian<quint16>(line.utf16(), line.size(), bytes.data());
    } else {
        bytes = EncodeCodePage(line, m_codePage);
    }
    if (m_file.write(bytes) != bytes.size())
        m_failed = true;
}

bool CTableWriter::Commit()
{
    if (m_failed) {
        m_file.cancelWriting();
        m_file.commit();
        return false;
    }
    return m_file.commit();
}
