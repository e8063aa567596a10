#pragma once

// Field ids of the stored topics as the project schema defines them. The
// object operations of the document address cells by these ids.

// Textgroups, Textsets and Wordsets share one layout.
inline constexpr int GROUP_FIELD_INDEX = 1;
inline constexpr int GROUP_FIELD_STATE = 2;
inline constexpr int GROUP_FIELD_NAME = 3;
inline constexpr int GROUP_FIELD_MEMO_ID = 4;

inline constexpr int TEXT_FIELD_INDEX = 1;
inline constexpr int TEXT_FIELD_GROUP = 2;
inline constexpr int TEXT_FIELD_STATE = 3;
inline constexpr int TEXT_FIELD_TYPE = 4;
inline constexpr int TEXT_FIELD_TEXT = 5;
inline constexpr int TEXT_FIELD_NAME = 6;
inline constexpr int TEXT_FIELD_DATE = 7;
inline constexpr int TEXT_FIELD_CODES = 8;
inline constexpr int TEXT_FIELD_MEMOS = 9;
inline constexpr int TEXT_FIELD_MEMO_ID = 10;
inline constexpr int TEXT_FIELD_AUTHOR = 11;
inline constexpr int TEXT_FIELD_SIZE = 12;

// Textlinks (text in a set) and Wordlinks (code in a code set).
inline constexpr int SETLINK_FIELD_INDEX = 1;
inline constexpr int SETLINK_FIELD_SET = 2;
inline constexpr int SETLINK_FIELD_MEMBER = 3;

inline constexpr int CODE_FIELD_INDEX = 1;
inline constexpr int CODE_FIELD_PARENT = 2;
inline constexpr int CODE_FIELD_STATE = 3;
inline constexpr int CODE_FIELD_TYPE = 4;
inline constexpr int CODE_FIELD_NAME = 5;
inline constexpr int CODE_FIELD_MEMO_ID = 6;
inline constexpr int CODE_FIELD_CODES = 7;
inline constexpr int CODE_FIELD_ACTIVE_CODES = 8;
inline constexpr int CODE_FIELD_AUTHOR = 9;
inline constexpr int CODE_FIELD_DATE = 10;
inline constexpr int CODE_FIELD_VARIABLE = 11;

// The field ids of codings are CodingField (data/coding_fields.h).

inline constexpr int MEMO_FIELD_GROUP = 1;
inline constexpr int MEMO_FIELD_TEXT = 2;
inline constexpr int MEMO_FIELD_PARAGRAPH = 3;
inline constexpr int MEMO_FIELD_CODE = 4;
inline constexpr int MEMO_FIELD_SET = 5;
inline constexpr int MEMO_FIELD_TYPE = 6;
inline constexpr int MEMO_FIELD_POS = 7;
inline constexpr int MEMO_FIELD_TITLE = 8;
inline constexpr int MEMO_FIELD_AUTHOR = 9;
inline constexpr int MEMO_FIELD_DATE = 10;
inline constexpr int MEMO_FIELD_RTF = 11;
inline constexpr int MEMO_FIELD_CODE_LIST = 12;
inline constexpr int MEMO_FIELD_PREVIEW = 13;

// Dictionary categories (memory only).
inline constexpr int CATEGORY_FIELD_NAME = 2;
inline constexpr int CATEGORY_FIELD_PARENT = 4;
inline constexpr int CATEGORY_FIELD_STATE = 5;

// Activation lives in bit 0x4 of the State of texts and codes.
inline constexpr int OBJECT_STATE_ACTIVE = 0x4;
