/*
 * Holds the retrieval query and the user's preferences as plain members, turns them into
 * "|"-separated text and back, and words the retrieval modes for display. ToString and FromString
 * share one rule: a value is known by its position alone, so the order in both has to change
 * together. The profile form is a fixed row of values; the project form is twelve fixed values
 * followed by a code list of open length. Code names come from the topic store that was set, and
 * without one Describe shows a placeholder.
 */
#include "data/project_options.h"

#include "data/topic_ids.h"
#include "data/topic_store.h"
#include "platform/locale_text.h"
#include "platform/ui_strings.h"

CProjectOptions::CProjectOptions() = default;
CProjectOptions::~CProjectOptions() = default;

// Copies member by member, unlike the defaulted copy operations, which take everything. A member
// added to the class is left out here until it is listed.
void CProjectOptions::CopyFrom(const CProjectOptions &other)
{
    // Both objects then use the same store: only the pointer is copied, and this class does not
    // delete it.
    m_pTopicStore = other.m_pTopicStore;
    m_nHitContext = other.m_nHitContext;
    m_nContextBefore = other.m_nContextBefore;
    m_nContextAfter = other.m_nContextAfter;
    m_nAutoCodeId = other.m_nAutoCodeId;
    m_bIncludeSubcodes = other.m_bIncludeSubcodes;
    m_nSortOrder = other.m_nSortOrder;
    m_nMode = other.m_nMode;
    m_nMinCodes = other.m_nMinCodes;
    m_nAloneCode = other.m_nAloneCode;
    m_nInsideCode = other.m_nInsideCode;
    m_nInsideOutput = other.m_nInsideOutput;
    m_nWithoutCode = other.m_nWithoutCode;
    m_nWithoutOutput = other.m_nWithoutOutput;
    m_nFollowCode = other.m_nFollowCode;
    m_nFollowDistance = other.m_nFollowDistance;
    m_nFollowOutput = other.m_nFollowOutput;
    m_nNearCode = other.m_nNearCode;
    m_nNearDistance = other.m_nNearDistance;
    m_nNearOutput = other.m_nNearOutput;
    m_bWeightFilter = other.m_bWeightFilter;
    m_nWeightMin = other.m_nWeightMin;
    m_nWeightMax = other.m_nWeightMax;
    m_nDefaultWeight = other.m_nDefaultWeight;
    m_codeIds = other.m_codeIds;
}

// Replaces what `text` held. In the project form, a query with default values and no codes gives
// 2|0|0|1|0|1|0|0|1|0|0|1.
void CProjectOptions::ToString(QString &text, bool profileForm) const
{
    QStringList parts;
    if (profileForm) {
        // The order matches the `fields` table in FromString slot for slot, and flags become 0 or
        // 1. New values belong at the end: one put in between would shift the meaning of each
        // later value in texts already stored.
        const int values[] = {m_nHitContext,      m_nContextBefore,     m_nAutoCodeId,
                              m_bIncludeSubcodes, m_nSortOrder,         m_nMode,
                              m_bWeightFilter,    m_nWeightMin,         m_nWeightMax,
                              m_nDefaultWeight,   m_bExchangeVariables, m_bExchangeCodings,
                              m_bExchangeMemos,   m_bConfirmDelete,     m_bTableWithSubcodes,
                              m_bKeepImportedRtf, m_bExchangeProtocol,  m_bUniqueCodeNames,
                              m_bHideCodeCounts,  m_nQuickCodeCount,    m_nContextAfter,
                              m_bActivateSubcodes};
        for (int v : values)
            parts << QString::number(v);
    } else {
        // Same order as `query` in FromString. The mode is not among these values, so project text
        // carries the settings of the modes but not which one is chosen. The code ids follow
        // without a count or marker, so a thirteenth fixed value would swallow the first id of
        // texts stored without it.
        const int values[] = {m_nMinCodes,     m_nAloneCode,     m_nInsideCode,   m_nInsideOutput,
                              m_nWithoutCode,  m_nWithoutOutput, m_nFollowCode,   m_nFollowDistance,
                              m_nFollowOutput, m_nNearCode,      m_nNearDistance, m_nNearOutput};
        for (int v : values)
            parts << QString::number(v);
        // Ids are written as the signed numbers they were always stored as.
        for (quint32 id : m_codeIds)
            parts << QString::number(qint32(id));
    }
    text = parts.join(QLatin1Char('|'));
}

namespace
{
// Walks the "|"-separated values the way the stored forms have always been
// read: the last value is the rest of the text, and once no separator is
// left, reading ends.
class CValueReader
{
public:
    // Only a view is kept, so the text has to outlive the reader.
    explicit CValueReader(const QString &text) : m_rest(text) {}

    // False when reading has ended before this value.
    bool Next(QStringView &value)
    {
        if (m_done)
            return false;
        // For "3|7" the calls give 3, then 7, then false. An empty text or a trailing bar still
        // yields one empty value before reading ends, which is why m_done marks the end and not an
        // empty rest.
        const qsizetype bar = m_rest.indexOf(u'|');
        if (bar < 0) {
            value = m_rest;
            m_done = true;
        } else {
            value = m_rest.left(bar);
            m_rest = m_rest.mid(bar + 1);
        }
        return true;
    }
    bool Done() const { return m_done; }
    QStringView Rest() const { return m_rest; }

private:
    QStringView m_rest;
    bool m_done = false;
};
} // namespace

// Sets defaults first and then overwrites as many as the text has values for, so a short text is
// accepted. Each form touches its own members only: the profile form leaves the code slots and the
// code list alone, the project form the preferences and the mode.
void CProjectOptions::FromString(const QString &text, bool profileForm)
{
    CValueReader reader(text);
    QStringView value;
    if (profileForm) {
        // The flags for confirming deletion, tables with subcodes and keeping imported RTF are not
        // reset here; a text that ends before their slots leaves them as they are.
        m_nHitContext = m_nContextBefore = m_nContextAfter = m_nAutoCodeId = 0;
        m_bIncludeSubcodes = false;
        m_nSortOrder = 1;
        m_nMode = 0;
        m_bWeightFilter = false;
        m_nWeightMin = 1;
        m_nWeightMax = 100;
        m_nDefaultWeight = 0;
        m_bExchangeVariables = m_bExchangeCodings = m_bExchangeMemos = m_bExchangeProtocol = true;
        m_bUniqueCodeNames = m_bHideCodeCounts = false;
        m_nQuickCodeCount = 20;
        m_bActivateSubcodes = true;

        enum Kind { INT, BOOL, SORT, SKIP };
        // Pairs a member's address with the way to store into it. The kind has to fit the member's
        // real type, because the void pointer is cast back by the kind alone: INT on a bool would
        // write past the member.
        struct Slot {
            Kind kind;
            void *target;
        };
        const Slot fields[] = {
            {INT, &m_nHitContext},         {INT, &m_nContextBefore},
            {INT, &m_nAutoCodeId},         {BOOL, &m_bIncludeSubcodes},
            {SORT, &m_nSortOrder},         {SKIP, nullptr},
            {BOOL, &m_bWeightFilter},      {INT, &m_nWeightMin},
            {INT, &m_nWeightMax},          {INT, &m_nDefaultWeight},
            {BOOL, &m_bExchangeVariables}, {BOOL, &m_bExchangeCodings},
            {BOOL, &m_bExchangeMemos},     {BOOL, &m_bConfirmDelete},
            {BOOL, &m_bTableWithSubcodes}, {BOOL, &m_bKeepImportedRtf},
            {BOOL, &m_bExchangeProtocol},  {BOOL, &m_bUniqueCodeNames},
            {BOOL, &m_bHideCodeCounts},    {INT, &m_nQuickCodeCount},
            {INT, &m_nContextAfter},       {BOOL, &m_bActivateSubcodes},
        };
        for (const Slot &slot : fields) {
            if (!reader.Next(value))
                break;
            const int number = ParseLeadingInt(value);
            switch (slot.kind) {
            case INT:
                *static_cast<int *>(slot.target) = number;
                break;
            case BOOL:
                *static_cast<bool *>(slot.target) = number != 0;
                break;
            // A stored 0 becomes sort order 1, the default.
            case SORT:
                *static_cast<int *>(slot.target) = number == 0 ? 1 : number;
                break;
            // The value is still consumed, so that the weight filter after it is read from its own
            // position.
            case SKIP:
                break; // the mode always starts at 0 for a new session
            }
        }
        return;
    }

    m_nMinCodes = 2;
    m_nAloneCode = m_nInsideCode = m_nWithoutCode = m_nFollowCode = m_nNearCode = 0;
    m_nInsideOutput = m_nWithoutOutput = m_nFollowOutput = m_nNearOutput = 1;
    m_nFollowDistance = m_nNearDistance = 0;
    m_codeIds.clear();

    int *const query[] = {&m_nMinCodes,     &m_nAloneCode,     &m_nInsideCode,   &m_nInsideOutput,
                          &m_nWithoutCode,  &m_nWithoutOutput, &m_nFollowCode,   &m_nFollowDistance,
                          &m_nFollowOutput, &m_nNearCode,      &m_nNearDistance, &m_nNearOutput};
    for (int *target : query) {
        // A text that ends here leaves the remaining targets at their defaults and the code list
        // empty.
        if (!reader.Next(value))
            return;
        *target = ParseLeadingInt(value);
        // The address picks out the one value with a lower bound: a stored 0 or 1 becomes 2.
        if (target == &m_nMinCodes && m_nMinCodes < 2)
            m_nMinCodes = 2;
    }
    while (reader.Next(value)) {
        const int id = ParseLeadingInt(value);
        // Id 0 ends the list: after the fixed values, 5|0|9 yields code 5 alone.
        if (id == 0)
            break;
        // The cast undoes the signed form ToString writes: id 4294967295 is stored as -1 and
        // becomes 4294967295 again.
        m_codeIds.append(quint32(id));
    }
}

QString CProjectOptions::CodeName(int codeId) const
{
    // Full name through the code system's template; an id without a row renders empty.
    QString name;
    // Without a store the name stays empty as well; Describe tests for that before it calls.
    if (m_pTopicStore)
        m_pTopicStore->AppendRowText(TOPIC_CODEWORDS, codeId, true, name);
    return name;
}

// With `detailed`, mode 4 adds the minimum number of codes, by default " [2]". Modes 5 to 7 add
// the code's name, and 8 and 9 also the distance: a code named A at distance 3 gives " [A; 3]".
void CProjectOptions::Describe(QString &text, bool detailed, int mode) const
{
    text.clear();
    if (mode < 0)
        mode = m_nMode;
    // The text numbers have gaps (mode 1 is 57792, mode 2 is 57794), so they cannot be computed
    // from the mode.
    switch (mode) {
    case 0:
        text = UiString(57791);
        break;
    case 1:
        text = UiString(57792);
        break;
    case 2:
        text = UiString(57794);
        break;
    case 3:
        text = UiString(57795);
        break;
    case 4:
        text = UiString(57803);
        break;
    case 5:
        text = UiString(57804);
        break;
    case 6:
        text = UiString(57805);
        break;
    case 7:
        text = UiString(57806);
        break;
    case 8:
        text = UiString(57807);
        break;
    case 9:
        text = UiString(57808);
        break;
    default:
        return;
    }
    if (!detailed || mode < 4)
        return;
    if (mode == 4) {
        text += QStringLiteral(" [") + QString::number(m_nMinCodes) + QLatin1Char(']');
        return;
    }
    int slot = 0;
    int distance = 0;
    // Only modes 5 to 9 get this far, the others having returned above, so no default is needed.
    switch (mode) {
    case 5:
        slot = m_nAloneCode;
        break;
    case 6:
        slot = m_nInsideCode;
        break;
    case 7:
        slot = m_nWithoutCode;
        break;
    case 8:
        slot = m_nFollowCode;
        distance = m_nFollowDistance;
        break;
    case 9:
        slot = m_nNearCode;
        distance = m_nNearDistance;
        break;
    }
    // Code 0 means that none is chosen for the slot.
    if (!m_pTopicStore || slot == 0) {
        text += QStringLiteral(" [?]");
        return;
    }
    const QString name = CodeName(slot);
    // Concatenated, not formatted: a code name may itself hold "%1".
    if (mode <= 7)
        text += QStringLiteral(" [") + name + QLatin1Char(']');
    else
        text += QStringLiteral(" [") + name + QStringLiteral("; ") + QString::number(distance) +
                QLatin1Char(']');
}

void CProjectOptions::GetModeHint(QString &text, int mode) const
{
    text.clear();
    if (mode < 0)
        mode = m_nMode;
    // Here the numbers run on without gaps, 57809 plus the mode, up to 57818 for mode 9. An
    // unknown mode leaves the text empty.
    switch (mode) {
    case 0:
        text = UiString(57809);
        break;
    case 1:
        text = UiString(57810);
        break;
    case 2:
        text = UiString(57811);
        break;
    case 3:
        text = UiString(57812);
        break;
    case 4:
        text = UiString(57813);
        break;
    case 5:
        text = UiString(57814);
        break;
    case 6:
        text = UiString(57815);
        break;
    case 7:
        text = UiString(57816);
        break;
    case 8:
        text = UiString(57817);
        break;
    case 9:
        text = UiString(57818);
        break;
    default:
        break;
    }
}
