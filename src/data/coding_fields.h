#pragma once

// Field ids of the stored topics that activation, coding and retrieval read and
// write. They follow the project schema, whose field order is fixed; those of
// texts, codes and set links are the object operations' own ids under the
// names the retrieval uses.

#include "data/object_fields.h"

// State bit of texts and codes: activated. Kept in memory only.
inline constexpr int ROW_STATE_ACTIVE = 0x4;

namespace TextField
{
inline constexpr int INDEX = TEXT_FIELD_INDEX;
inline constexpr int GROUP = TEXT_FIELD_GROUP;
inline constexpr int STATE = TEXT_FIELD_STATE;
inline constexpr int TYPE = TEXT_FIELD_TYPE;
inline constexpr int TEXT = TEXT_FIELD_TEXT;
inline constexpr int NAME = TEXT_FIELD_NAME;
inline constexpr int CODES = TEXT_FIELD_CODES;
} // namespace TextField

namespace TextlinkField
{
inline constexpr int SET = SETLINK_FIELD_SET;
inline constexpr int TEXT = SETLINK_FIELD_MEMBER;
} // namespace TextlinkField

namespace CodeField
{
inline constexpr int INDEX = CODE_FIELD_INDEX;
inline constexpr int PARENT = CODE_FIELD_PARENT;
inline constexpr int STATE = CODE_FIELD_STATE;
inline constexpr int TYPE = CODE_FIELD_TYPE;
inline constexpr int NAME = CODE_FIELD_NAME;
inline constexpr int CODES = CODE_FIELD_CODES;
inline constexpr int ACTIVE_CODES = CODE_FIELD_ACTIVE_CODES;
inline constexpr int VARIABLE = CODE_FIELD_VARIABLE;
} // namespace CodeField

namespace WordlinkField
{
inline constexpr int SET = SETLINK_FIELD_SET;
inline constexpr int CODE = SETLINK_FIELD_MEMBER;
} // namespace WordlinkField

namespace CodingField
{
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

namespace LinkField
{
inline constexpr int TEXT_ID = 1;
inline constexpr int START_CHAR = 2;
inline constexpr int FINISH_CHAR = 3;
inline constexpr int PARTNER = 4; // LinkID
inline constexpr int RTF = 5;
} // namespace LinkField
