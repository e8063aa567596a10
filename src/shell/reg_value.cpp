/*
 * Keeps single settings in memory between a read from the profile and the write back on
 * destruction. Both classes split their path into section and key, then read through a profile
 * pointer they do not own. Set changes memory only; the file sees the value when the destructor
 * runs, so the profile must outlive the object.
 */
#include "shell/reg_value.h"

#include "shell/profile.h"

// Cuts at the last backslash: "\App\View\Size" gives key path "App\View" and value name "Size".
void SplitRegistryPath(const QString &path, QString &keyPath, QString &valueName)
{
    QString rest = path;
    while (rest.startsWith(u'\\'))
        rest.remove(0, 1);
    const qsizetype cut = rest.lastIndexOf(u'\\');
    if (cut < 0) {
        // Without a key path the destructors write nothing.
        keyPath.clear();
        valueName = rest;
        return;
    }
    valueName = rest.mid(cut + 1);
    keyPath = rest.left(cut);
    while (keyPath.endsWith(u'\\'))
        keyPath.chop(1);
}

CRegDwordValue::CRegDwordValue(const QString &path, quint32 defaultValue, bool alwaysRead,
                               CProfile *root)
    : m_default(defaultValue), m_root(root), m_alwaysRead(alwaysRead)
{
    SplitRegistryPath(path, m_keyPath, m_valueName);
    Read();
}

CRegDwordValue::~CRegDwordValue()
{
    // Written back also when it was never read: a missing value is created.
    if (m_root && !m_keyPath.isEmpty() && !m_valueName.isEmpty() &&
        m_root->WriteString(m_keyPath, m_valueName, QString::number(m_value)))
        m_valid = true;
}

quint32 CRegDwordValue::Read()
{
    if (m_root && m_alwaysRead)
        m_root->Reload(); // another program may have changed the file since
    if (!m_root || !m_root->HasKey(m_keyPath, m_valueName))
        return m_default;
    bool ok = false;
    const QString text = m_root->GetString(m_keyPath, m_valueName).trimmed();
    // Stored unsigned; a negative number written by other code keeps its bits.
    quint32 value = text.toUInt(&ok);
    // "-1" fails as unsigned, parses as signed and becomes 4294967295; "5000000000" fits neither
    // and gives the default.
    if (!ok) {
        const int signedValue = text.toInt(&ok);
        value = quint32(signedValue);
    }
    if (!ok)
        return m_default;
    m_value = value;
    m_valid = true;
    return m_value;
}

quint32 CRegDwordValue::Get()
{
    // With m_alwaysRead set, each call reloads the whole profile from disk before the lookup.
    if (!m_valid || m_alwaysRead)
        return Read();
    return m_value;
}

CRegStringValue::CRegStringValue(const QString &path, const QString &defaultValue, bool alwaysRead,
                                 CProfile *root)
    : m_default(defaultValue), m_root(root), m_alwaysRead(alwaysRead)
{
    SplitRegistryPath(path, m_keyPath, m_valueName);
    Read();
}

CRegStringValue::~CRegStringValue()
{
    if (m_root && !m_keyPath.isEmpty() && !m_valueName.isEmpty() &&
        m_root->WriteString(m_keyPath, m_valueName, m_value))
        m_valid = true;
}

QString CRegStringValue::Read()
{
    if (m_root && m_alwaysRead)
        m_root->Reload(); // another program may have changed the file since
    if (!m_root || !m_root->HasKey(m_keyPath, m_valueName))
        return m_default;
    QString text = m_root->GetString(m_keyPath, m_valueName);
    // The text ends at the first embedded null character, as a C string would.
    const qsizetype zero = text.indexOf(QChar(0));
    if (zero >= 0)
        text.truncate(zero);
    m_value = text;
    m_valid = true;
    return m_value;
}

QString CRegStringValue::Get()
{
    if (!m_valid || m_alwaysRead)
        return Read();
    return m_value;
}
