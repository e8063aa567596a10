#pragma once

#include <QString>

// The resource bundle of the UI language (menus, accelerators, bitmaps, tips):
// one Qt binary resource file per language beside the program, registered
// under the resource root ":/lang". Only one bundle is registered at a time.
class CLanguageBundle
{
public:
    static constexpr const char *ROOT = "/lang";

    struct LoadResult
    {
        bool ok = false;      // false: no bundle at all; the program must not start
        QString fileName;     // file name of the bundle in use
        QString suffix;       // appended to the version text, e.g. "-ENG"
        QString message;      // a message to show the user, or empty
    };

    CLanguageBundle() = default;
    ~CLanguageBundle();

    CLanguageBundle(const CLanguageBundle &) = delete;
    CLanguageBundle &operator=(const CLanguageBundle &) = delete;

    // Loads the bundle of `language` from `programDir` (ending in '/'); any
    // index outside 1..10, or a bundle that cannot be loaded, falls back to
    // German. The bundle's build marker is compared with `buildNumber`.
    LoadResult Load(const QString &programDir, int language, const QString &buildNumber);
    void Unload();
    bool IsLoaded() const { return !m_registered.isEmpty(); }

    static QString FileNameFor(int language);
    static QString SuffixFor(int language);

private:
    bool Register(const QString &path);

    QString m_registered;
};
