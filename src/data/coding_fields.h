#pragma once

// Field ids of the stored topics that activation, coding and retrieval read and
// write. They follow the project schema, whose field order is fixed.

// State bit of texts and codes: activated. Kept in memory only.
inline constexpr int ROW_STATE_ACTIVE = 0x4;

namespace TextField {
inline constexpr int INDEX = 1;
inline constexpr int GROUP = 2;
inline constexpr int STATE = 3;
inline constexpr int TYPE = 4;
inline constexpr int TEXT = 5;
inline constexpr int NAME = 6;
inline constexpr int CODES = 8;
} // namespace TextField

namespace TextlinkField {
inline constexpr int SET = 2;
inline constexpr int TEXT = 3;
} // namespace TextlinkField

namespace CodeField {
inline constexpr int INDEX = 1;
inline constexpr int PARENT = 2;
inline constexpr int STATE = 3;
inline constexpr int TYPE = 4;
inline constexpr int NAME = 5;
inline constexpr int CODES = 7;
inline constexpr int ACTIVE_CODES = 8;
inline constexpr int VARIABLE = 11;
} // namespace CodeField

namespace WordlinkField {
inline constexpr int SET = 2;
inline constexpr int CODE = 3;
} // namespace WordlinkField

namespace CodingField {
inline constexpr int ACTION = 1; // TAID
inline constexpr int TYPE = 2;
inline constexpr int TEXT_ID = 3;
inline constexpr int CODE = 4; // WordID
inline constexpr int START_CHAR = 5;
inline constexpr int FINISH_CHAR = 6;
inline constexpr int START_PARA = 7;
inline constexpr int FINISH_PARA = 8;
inline constexpr int WEIGHT = 9;
inline constexpr int PREVIEW = 10;
inline constexpr int RTF = 11;
inline constexpr int AUTHOR = 12;
inline constexpr int DATE = 13;
inline constexpr int COMMENT = 14;
inline constexpr int GROUP = 15;
} // namespace CodingField

namespace LinkField {
inline constexpr int TEXT_ID = 1;
inline constexpr int START_CHAR = 2;
inline constexpr int FINISH_CHAR = 3;
inline constexpr int PARTNER = 4; // LinkID
inline constexpr int RTF = 5;
} // namespace LinkField
