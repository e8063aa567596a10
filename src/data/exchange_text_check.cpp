#include "data/exchange_ui.h"

#include "data/object_fields.h"
#include "data/row_cursor.h"
#include "data/topic_ids.h"
#include "data/topic_store.h"

bool ExchangeTextChanged(CTopicStore &source, int sourceText, CTopicStore &project,
                         int projectText)
{
    RowCursor from;
    RowCursor to;
    if (!source.ReadRow(TOPIC_TEXTS, sourceText, from, false) ||
        !project.ReadRow(TOPIC_TEXTS, projectText, to, false))
        return true;
    return from.GetInt(TEXT_FIELD_SIZE) != to.GetInt(TEXT_FIELD_SIZE);
}
