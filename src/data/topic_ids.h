#pragma once

// Topic ids name a kind of project object and its table (or, for the roots
// and the open text, a place in the panes).
constexpr int TOPIC_TEXT_ROOT = 1;
constexpr int TOPIC_TEXTGROUPS = 2;
constexpr int TOPIC_SET_ROOT = 3;
constexpr int TOPIC_TEXTSETS = 4;
constexpr int TOPIC_TEXTS = 5;
constexpr int TOPIC_TEXTLINKS = 6;
constexpr int TOPIC_CODE_ROOT = 7;
constexpr int TOPIC_CODEWORDS = 8;
constexpr int TOPIC_SEARCH_HITS = 9; // memory only
constexpr int TOPIC_CODINGS = 10;
constexpr int TOPIC_MEMOS = 11;
constexpr int TOPIC_LINKS = 12;
constexpr int TOPIC_OPEN_TEXT = 16;
constexpr int TOPIC_WORD_RECORDS = 17;    // memory only
constexpr int TOPIC_DICT_CATEGORIES = 18; // memory only
constexpr int TOPIC_DICT_WORDS = 19;      // memory only
constexpr int TOPIC_WORD_RESULTS = 20;    // memory only
constexpr int TOPIC_LINK_PAIRS = 21;      // memory only
constexpr int TOPIC_VARIABLES = 22;       // memory only
constexpr int TOPIC_CODESET_ROOT = 23;
constexpr int TOPIC_WORDSETS = 24;
constexpr int TOPIC_WORDLINKS = 25;
// Not a topic: the modeler's models, where the numbers of every kind of
// stored object are spoken of (their marks, a number refused).
constexpr int MODEL_NUMBERS = -1;

// The topics a project file stores, in the order the document loads them.
inline constexpr int STORED_TOPIC_IDS[] = {TOPIC_TEXTGROUPS, TOPIC_TEXTS,     TOPIC_TEXTSETS,
                                           TOPIC_TEXTLINKS,  TOPIC_CODEWORDS, TOPIC_WORDSETS,
                                           TOPIC_WORDLINKS,  TOPIC_CODINGS,   TOPIC_MEMOS,
                                           TOPIC_LINKS};
