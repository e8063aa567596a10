#pragma once

#include <QString>

// The word-analysis settings the document keeps while the program runs. The
// word frequency analysis reads and writes them (profile section "QNT"); the
// document only holds them.
struct WordAnalysisSettings
{
    QString m_strDictionaryPath;
    QString m_strStopListPath;
    bool m_bCaseSensitive = false;
    bool m_bOneWordCount = false;
    bool m_bValidate = false;
    QString m_strValidatePath;
    bool m_bNoEmptyItems = false;
    int m_nMinChars = 1;
    int m_nTypeCount = 0;
    int m_bOnlyActivatedTexts = 0;
    int m_bUseStopList = 1;
    int m_bOnlyActivatedSegments = 0;
};

// One place where a dictionary word was found in a text.
struct DictionaryHit
{
    int textId = 0;
    int categoryId = 0;
    int wordId = 0;
    int end = 0;    // just after the hit, in characters of the searched text
    int start = 0;  // first character of the hit
    int offset = 0; // start of the searched segment in its whole text
};
