#pragma once

#include <QString>

// Added to a text or text-set key to form the field id of its count column
// in the word result table.
constexpr int COLUMN_KEY_BASE = 100000000;

// Fields of the word result table (word records).
inline constexpr int WORD_RECORD_FIELD_TYPE = 1;
inline constexpr int WORD_RECORD_FIELD_WORD = 2;
inline constexpr int WORD_RECORD_FIELD_LENGTH = 3;
inline constexpr int WORD_RECORD_FIELD_COUNT = 4;
inline constexpr int WORD_RECORD_FIELD_PERCENT = 5;
inline constexpr int WORD_RECORD_FIELD_DICT_WORD = 6;

// Fields of dictionary categories and words.
inline constexpr int DICT_CATEGORY_FIELD_TYPE = 1;
// The number of words the category holds, kept by CTalDoc::RecountCategoryWords.
inline constexpr int DICT_CATEGORY_FIELD_WORD_COUNT = 3;
inline constexpr int DICT_WORD_FIELD_CAT = 1;
inline constexpr int DICT_WORD_FIELD_TYPE = 2;
inline constexpr int DICT_WORD_FIELD_WORD = 3;
inline constexpr int DICT_WORD_FIELD_WHOLE_WORD = 4;
inline constexpr int DICT_WORD_FIELD_CASE = 5;
inline constexpr int DICT_WORD_FIELD_WORD_START = 6;

// Fixed fields of the code-category table; the count columns carry the
// category keys as ids.
inline constexpr int CODE_CATEGORY_FIELD_TYPE = 2000000001;
inline constexpr int CODE_CATEGORY_FIELD_GROUP = 2000000002;
inline constexpr int CODE_CATEGORY_FIELD_TEXT = 2000000003;
inline constexpr int CODE_CATEGORY_FIELD_TEXT_ID = 2000000004;
inline constexpr int CODE_CATEGORY_FIELD_CODE = 2000000005;
inline constexpr int CODE_CATEGORY_FIELD_WORDS = 2000000006;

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
