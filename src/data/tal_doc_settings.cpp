#include "data/tal_doc.h"

#include "data/data_engine.h"
#include "data/project_settings.h"
#include "data/topic_ids.h"
#include "platform/locale_text.h"

namespace {

const QString KEY_OPTIONS = QStringLiteral("Options");
const QString KEY_CHARSET = QStringLiteral("CharSet");
const QString KEY_PROJECT_MEMO = QStringLiteral("ProjectMemo");
const QString KEY_CODINGS_FILTER = QStringLiteral("ColorCodingsFilter");
// The colours the codings filter's popup has shown the user.
const QString KEY_CODINGS_FILTER_OFFERED = QStringLiteral("ColorCodingsOffered");
const QString KEY_CODES_FILTER = QStringLiteral("ColorCodesFilter");
const QString KEY_TEXT_FILTER = QStringLiteral("ColorTextFilter");
const QString KEY_TOOLBAR_CODES = QStringLiteral("Codes2Toolbar");

// A value that cannot be read counts as missing.
QString ReadSetup(CDataEngine *engine, const QString &key)
{
    QString text;
    if (!engine || !engine->GetSetupValue(key, text))
        return QString();
    return text;
}

} // namespace

void CTalDoc::SaveSettings()
{
    if (!m_pEngine)
        return;
    // Failed writes are not reported: the project itself is already stored.
    QString options;
    m_options.ToString(options, false);
    m_pEngine->SetSetupValue(KEY_OPTIONS, options);
    m_pEngine->SetSetupValue(KEY_CHARSET, QString::number(g_charSet));
    m_pEngine->SetSetupValue(KEY_PROJECT_MEMO, QString::number(m_nProjectMemoId));
    StoreCodingsFilter();
    m_pEngine->SetSetupValue(KEY_CODES_FILTER, FormatSettingsList(g_colorCodesFilter));
    m_pEngine->SetSetupValue(KEY_TEXT_FILTER, FormatSettingsList(g_colorTextFilter));
    m_pEngine->SetSetupValue(KEY_TOOLBAR_CODES, FormatSettingsList(g_toolbarCodeIds));
}

void CTalDoc::LoadSettings()
{
    m_options.FromString(ReadSetup(m_pEngine, KEY_OPTIONS), false);

    g_charSet = 0;
    if (m_pEngine) {
        g_charSet = ParseLeadingInt(ReadSetup(m_pEngine, KEY_CHARSET));
        m_nProjectMemoId = ParseLeadingInt(ReadSetup(m_pEngine, KEY_PROJECT_MEMO));
    }

    g_colorCodingsFilter.clear();
    g_colorCodingsOffered.clear();
    g_colorCodesFilter.clear();
    g_colorTextFilter.clear();
    g_toolbarCodeIds.clear();
    if (m_pEngine) {
        g_colorCodingsFilter = ParseSettingsList(ReadSetup(m_pEngine, KEY_CODINGS_FILTER));
        // A colour the user was never offered (given after the filter was
        // stored, in a copy of the file taken while the project was open, or
        // by a program that leaves the filter as it was) is shown; one the
        // user unticked stays hidden. A file without the list of offered
        // colours cannot tell the two apart, so its filter is taken as it is.
        g_colorCodingsOffered = ParseSettingsList(ReadSetup(m_pEngine, KEY_CODINGS_FILTER_OFFERED));
        if (!g_colorCodingsOffered.isEmpty()) {
            QList<std::uint32_t> used;
            GetUsedColors(used, TOPIC_CODEWORDS);
            for (std::uint32_t color : std::as_const(used))
                if (!g_colorCodingsOffered.contains(int(color)) &&
                    !g_colorCodingsFilter.contains(int(color)))
                    g_colorCodingsFilter.append(int(color));
        }
        g_colorCodesFilter = ParseSettingsList(ReadSetup(m_pEngine, KEY_CODES_FILTER));
        g_colorTextFilter = ParseSettingsList(ReadSetup(m_pEngine, KEY_TEXT_FILTER));
        g_toolbarCodeIds = ParseSettingsList(ReadSetup(m_pEngine, KEY_TOOLBAR_CODES));
    }
}

void CTalDoc::AddColorToCodingsFilter(int color)
{
    if (g_colorCodingsFilter.contains(color))
        return;
    g_colorCodingsFilter.append(color);
    StoreCodingsFilter();
}

void CTalDoc::StoreCodingsFilter()
{
    if (!m_pEngine)
        return;
    // Failed writes are not reported, as with the other settings: the list
    // in memory is stored again when the project closes.
    // Only colours the popup has shown count as offered: a colour new to
    // the project that is missing from the filter was never unticked.
    m_pEngine->SetSetupValue(KEY_CODINGS_FILTER, FormatSettingsList(g_colorCodingsFilter));
    m_pEngine->SetSetupValue(KEY_CODINGS_FILTER_OFFERED, FormatSettingsList(g_colorCodingsOffered));
}
