#pragma once

#include <QLocale>
#include <QString>

#include <memory>
#include <vector>

class QTranslator;

// The locale of the interface: the user's own when it speaks the interface
// language (so a Swiss or Austrian user keeps their formats), else the usual
// locale of that language. `language` is the UI language index (0 German ...
// 10 Portuguese, anything else German).
QLocale InterfaceLocale(int language, const QLocale &system);

// Qt's own texts (standard buttons, file, colour and print dialogs) in the
// interface language, taken from the translations that come with Qt, and the
// application's default locale, so dates and numbers that the program formats
// follow the interface. Undone by Remove() or on destruction.
class CInterfaceTranslations
{
public:
    CInterfaceTranslations();
    ~CInterfaceTranslations();
    CInterfaceTranslations(const CInterfaceTranslations &) = delete;
    CInterfaceTranslations &operator=(const CInterfaceTranslations &) = delete;

    // Installs the translations of `locale` found in `folder` (empty: Qt's
    // translations folder) and makes `locale` the default. Returns whether a
    // translation of Qt's texts was found; English needs none.
    bool Install(const QLocale &locale, const QString &folder = QString());
    void Remove();

private:
    std::vector<std::unique_ptr<QTranslator>> m_translators;
    std::unique_ptr<QLocale> m_previousDefault;
};
