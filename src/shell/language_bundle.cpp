/*
 * Maps a UI language index to a resource file and keeps at most one such file registered per
 * object. Loading drops the bundle held before, tries the wanted file, then the German one, and
 * checks the build marker inside. The registered path is the only state: it tells whether a bundle
 * is loaded and what to unregister.
 */
#include "shell/language_bundle.h"

#include "platform/ui_strings.h"

#include <QFile>
#include <QFileInfo>
#include <QResource>

namespace {
struct BundleName
{
    const char *file;
    const char *suffix;
};

// Index 0 and anything unknown use the German bundle.
const BundleName BUNDLES[] = {
    {"tl2007ger.rcc", "-GER"},   {"tl2007eng.rcc", "-ENG"},   {"tl2007esp.rcc", "-ESP"},
    {"tl2007fra.rcc", "-FRA"},   {"tl2007jpn.rcc", "-JPN"},   {"tl2007ita.rcc", "-ITA"},
    {"tl2007chins.rcc", "-CHIN-S"}, {"tl2007chint.rcc", "-CHIN-T"}, {"tl2007rus.rcc", "-RUS"},
    {"tl2007tur.rcc", "-TUR"},   {"tl2007por.rcc", "-POR"},
};

int BundleIndex(int language)
{
    return language >= 1 && language <= 10 ? language : 0;
}
} // namespace

CLanguageBundle::~CLanguageBundle()
{
    Unload();
}

QString CLanguageBundle::FileNameFor(int language)
{
    return QString::fromLatin1(BUNDLES[BundleIndex(language)].file);
}

QString CLanguageBundle::SuffixFor(int language)
{
    return QString::fromLatin1(BUNDLES[BundleIndex(language)].suffix);
}

void CLanguageBundle::Unload()
{
    if (!m_registered.isEmpty()) {
        QResource::unregisterResource(m_registered, QString::fromLatin1(ROOT));
        m_registered.clear();
    }
}

bool CLanguageBundle::Register(const QString &path)
{
    if (!QFileInfo(path).isFile())
        return false;
    if (!QResource::registerResource(path, QString::fromLatin1(ROOT)))
        return false;
    // Stored only after success, because Unload() has to name the same file and root that were
    // registered.
    m_registered = path;
    return true;
}

CLanguageBundle::LoadResult CLanguageBundle::Load(const QString &programDir, int language,
                                                  const QString &buildNumber)
{
    Unload();
    LoadResult result;
    int loaded = BundleIndex(language);
    if (!Register(programDir + FileNameFor(loaded))) {
        loaded = 0;
        // Language 3 without its file compares 0 with 3, so the German file is tried; language 42
        // already stood for index 0, so the file that just failed is not tried again.
        if (loaded == BundleIndex(language) || !Register(programDir + FileNameFor(0))) {
            // Literal on purpose: without a bundle there are no localised texts to show.
            result.message = QStringLiteral("Language file not found");
            return result;
        }
    }
    result.ok = true;
    result.fileName = FileNameFor(loaded);
    result.suffix = SuffixFor(loaded);

    // Readable only once the bundle is registered. A marker that cannot be opened leaves the text
    // empty, which counts as a mismatch unless the build number is blank too.
    QFile marker(QStringLiteral(":") + QString::fromLatin1(ROOT) + QStringLiteral("/build.txt"));
    QString bundleBuild;
    if (marker.open(QIODevice::ReadOnly))
        bundleBuild = QString::fromUtf8(marker.read(64)).trimmed();
    // A mismatch only sets the message: ok stays true and the bundle remains loaded.
    if (bundleBuild.compare(buildNumber.trimmed(), Qt::CaseInsensitive) != 0)
        result.message = UiFormat(QStringLiteral("Language file  '%s'  is wrong"), {result.fileName});
    return result;
}
