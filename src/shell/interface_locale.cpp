/*
 * Turns a UI language index into a locale, and makes Qt's own texts and the application's default
 * locale follow a given one. Installing remembers the default locale it replaces and keeps the
 * translators it loads, so that removal can undo both. Each installation begins with that removal,
 * so two never overlap within one object.
 */
#include "shell/interface_locale.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace
{
struct LanguageLocale {
    QLocale::Language language;
    QLocale::Territory territory;
};

// Same order as the UI language indexes.
const LanguageLocale LANGUAGES[] = {
    {QLocale::German, QLocale::Germany},         {QLocale::English, QLocale::UnitedStates},
    {QLocale::Spanish, QLocale::Spain},          {QLocale::French, QLocale::France},
    {QLocale::Japanese, QLocale::Japan},         {QLocale::Italian, QLocale::Italy},
    {QLocale::Chinese, QLocale::China},          {QLocale::Chinese, QLocale::Taiwan},
    {QLocale::Russian, QLocale::Russia},         {QLocale::Turkish, QLocale::Turkey},
    {QLocale::Portuguese, QLocale::Portugal},
};
} // namespace

// Language 0 with a system locale of de_CH returns de_CH, since only the language has to match;
// language 7 with zh_CN returns zh_TW, since for Chinese the territory counts too.
QLocale InterfaceLocale(int language, const QLocale &system)
{
    const LanguageLocale &wanted = LANGUAGES[language >= 1 && language <= 10 ? language : 0];
    // Simplified and traditional Chinese are told apart by the territory.
    if (system.language() == wanted.language &&
        (wanted.language != QLocale::Chinese || system.territory() == wanted.territory))
        return system;
    return QLocale(wanted.language, wanted.territory);
}

CInterfaceTranslations::CInterfaceTranslations() = default;

CInterfaceTranslations::~CInterfaceTranslations()
{
    Remove();
}

bool CInterfaceTranslations::Install(const QLocale &locale, const QString &folder)
{
    // Must come before the default is saved: a default-constructed QLocale copies the default in
    // force, which would otherwise be that of an earlier installation.
    Remove();
    m_previousDefault = std::make_unique<QLocale>();
    QLocale::setDefault(locale);

    const QString from =
        folder.isEmpty() ? QLibraryInfo::path(QLibraryInfo::TranslationsPath) : folder;
    bool found = false;
    // qtbase carries the standard buttons and the file, colour and print dialogs.
    for (const char *catalogue : {"qtbase"}) {
        auto translator = std::make_unique<QTranslator>();
        if (!translator->load(locale, QString::fromLatin1(catalogue), QStringLiteral("_"), from))
            continue;
        if (QCoreApplication::installTranslator(translator.get())) {
            m_translators.push_back(std::move(translator));
            found = true;
        }
    }
    // False leaves the new default locale in force until Remove() is called.
    return found;
}

void CInterfaceTranslations::Remove()
{
    for (const auto &translator : m_translators)
        QCoreApplication::removeTranslator(translator.get());
    m_translators.clear();
    if (m_previousDefault) {
        QLocale::setDefault(*m_previousDefault);
        m_previousDefault.reset();
    }
}
