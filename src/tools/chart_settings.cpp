/*
 * Keeps the display settings of each chart kind in its own profile section, turns a list of chosen
 * codes into text and back, and decides which question about activated objects a chart asks. Load
 * forces the numbers it reads into usable ranges, while Save writes the members as they are.
 * ChartRestrictions works the question out again, so a Yes restricts nothing for a chart that has
 * none to ask.
 */
#include "tools/chart_settings.h"

#include "data/chart_values.h"
#include "shell/profile.h"

#include <QRegularExpression>

#include <algorithm>

QString ChartBrowserSettings::Section(int kind)
{
    return QStringLiteral("ChartBrowser%1").arg(kind);
}

void ChartBrowserSettings::Load(const CProfile &profile, int kind)
{
    const QString section = Section(kind);
    // A stored 50 becomes 150 and a stored 5000 becomes 2000; a missing entry gives 200.
    firstColWidth = std::clamp(profile.GetInt(section, QStringLiteral("FirstColWidth"), 200), 150,
                               MAX_WIDTH);
    const int mode = profile.GetInt(section, QStringLiteral("Mode"), 0);
    // An unknown mode falls back to 0 rather than to the nearest valid one, so 5 gives 0 and not
    // 2.
    viewMode = kind == CHART_CONDITIONS ? 2 : (mode >= 0 && mode <= 2 ? mode : 0);
    numbers = profile.GetInt(section, QStringLiteral("Numbers"), 0) != 0;
    circles = profile.GetInt(section, QStringLiteral("Circles"), 0) != 0;
    nearDistance = std::max(0, profile.GetInt(section, QStringLiteral("NearDistance"), 0));
    nearOn = profile.GetInt(section, QStringLiteral("Near"), 0) != 0;
    colWidth = std::clamp(profile.GetInt(section, QStringLiteral("ColWidth"), 20), 20, MAX_WIDTH);
    countTexts = profile.GetInt(section, QStringLiteral("CRTDocCount"), 0) != 0;
}

void ChartBrowserSettings::Save(CProfile &profile, int kind) const
{
    const QString section = Section(kind);
    profile.WriteInt(section, QStringLiteral("FirstColWidth"), firstColWidth);
    profile.WriteInt(section, QStringLiteral("Mode"), viewMode);
    profile.WriteInt(section, QStringLiteral("Numbers"), numbers ? 1 : 0);
    profile.WriteInt(section, QStringLiteral("Circles"), circles ? 1 : 0);
    // The entries from here on are written only for the kind that uses them, though Load reads
    // them for every kind and gets the default where there is no entry.
    if (kind == CHART_CODE_RELATIONS) {
        profile.WriteInt(section, QStringLiteral("NearDistance"), nearDistance);
        profile.WriteInt(section, QStringLiteral("Near"), nearOn ? 1 : 0);
    }
    if (kind == CHART_CODE_SEQUENCE)
        profile.WriteInt(section, QStringLiteral("ColWidth"), colWidth);
    if (kind == CHART_CONDITIONS)
        profile.WriteInt(section, QStringLiteral("CRTDocCount"), countTexts ? 1 : 0);
}

QString ChosenCodesText(const CIdArray &codes)
{
    QString text;
    // Ids 4 and 17 give "[4][17]"; an empty list gives an empty text.
    for (int id : codes)
        text += QStringLiteral("[%1]").arg(id);
    return text;
}

CIdArray ParseChosenCodes(const QString &text, const CIdArray &existing)
{
    // At most nine digits are matched, so the largest id, 999999999, still fits an int and toInt
    // cannot overflow.
    static const QRegularExpression item(QStringLiteral("\\[(\\d{1,9})\\]"));
    CIdArray codes;
    for (auto it = item.globalMatch(text); it.hasNext();) {
        const int id = it.next().captured(1).toInt();
        // With 3 and 7 existing, "[7][x][3][9][7]" gives 7, 3.
        if (existing.contains(id) && !codes.contains(id))
            codes.append(id);
    }
    return codes;
}

namespace
{
constexpr int IDS_TEXTS_AND_CODES = 3017;
constexpr int IDS_ONLY_TEXTS = 3122;
constexpr int IDS_ONLY_CODES = 3132;
} // namespace

int ChartActivationQuestion(int kind, int activatedTexts, int activatedCodes)
{
    switch (kind) {
    case CHART_CODE_MATRIX:
        return activatedTexts > 0 ? IDS_TEXTS_AND_CODES : 0;
    case CHART_CONDITIONS:
        return activatedTexts > 0 ? IDS_ONLY_TEXTS : 0;
    case CHART_CODE_SEQUENCE:
        return 0; // its options dialog asks instead
    default:
        if (activatedTexts > 0 && activatedCodes > 0)
            return IDS_TEXTS_AND_CODES;
        if (activatedTexts > 0)
            return IDS_ONLY_TEXTS;
        if (activatedCodes > 0)
            return IDS_ONLY_CODES;
        return 0;
    }
}

void ChartRestrictions(int kind, bool yes, int activatedTexts, int activatedCodes,
                       bool &onlyTexts, bool &onlyCodes)
{
    const int question = ChartActivationQuestion(kind, activatedTexts, activatedCodes);
    onlyTexts = yes && question != 0 && activatedTexts > 0;
    // In the matrix, 0 activated texts and 5 activated codes give no question, so even a Yes
    // leaves both flags false. The condition chart is never restricted to codes.
    onlyCodes = yes && question != 0 && activatedCodes > 0 && kind != CHART_CONDITIONS;
}
