#pragma once

#include "data/object_ref.h"

#include <QString>

class CProfile;

// What a chart browser keeps under "ChartBrowser%d" of the profile. Values
// read back are brought into range, so that a damaged profile cannot give a
// column nobody can see or grab.
struct ChartBrowserSettings {
    static constexpr int MAX_WIDTH = 2000;

    int firstColWidth = 200;
    int viewMode = 0;
    bool numbers = false;
    bool circles = false;
    int nearDistance = 0; // code relations only
    bool nearOn = false;
    int colWidth = 20; // code sequence only
    bool countTexts = false; // condition chart only

    static QString Section(int kind);
    // The condition chart always starts in view mode 2.
    void Load(const CProfile &profile, int kind);
    void Save(CProfile &profile, int kind) const;
};

// The codes chosen for the code relations chart ("COCodesX"): each id as
// "[%d]". Reading keeps, in the text's order, the ids that are numbers and
// among `existing`; letters, gone codes and repeats are dropped.
QString ChosenCodesText(const CIdArray &codes);
CIdArray ParseChosenCodes(const QString &text, const CIdArray &existing);

// The question a chart command asks before it computes: which of its
// objects only the activated ones stand for. 0 when nothing is asked.
int ChartActivationQuestion(int kind, int activatedTexts, int activatedCodes);
// What a Yes to that question restricts.
void ChartRestrictions(int kind, bool yes, int activatedTexts, int activatedCodes,
                       bool &onlyTexts, bool &onlyCodes);
