/*
 * Runs the making of a model from a dropped object and keeps its options as text. Setup starts a
 * kind: it reads the stored options and puts a title and a prompt node on the canvas, then
 * AcceptsDrop decides which objects may become seeds. Generate takes the node of a dropped object,
 * lets the host ask for options, calls the Build method of the kind and ends with Setup(0). The
 * kind, the node ids and the options are members shared by these steps, so a kind has to be set up
 * before a drop is tested or generated.
 */
#include "modeler/model_generator.h"

#include "data/model_record.h"
#include "data/topic_ids.h"
#include "modeler/modeler_canvas_owner.h"
#include "modeler/modeler_canvas_state.h"
#include "platform/ui_strings.h"

#include <QStringList>

// -- the option text ----------------------------------------------------------

QString ModelGeneratorOptions::OptionsToString() const
{
    // The position in this array is the storage format, and OptionsFromString reads back by the
    // same indexes, so a new option can only go at the end. The defaults give
    // "1|20|10|1|5|0|0|0|0|0|0|1|1|0|100".
    const int values[15] = {m_bMemos ? 1 : 0,
                            m_nMemoLimit,
                            m_nCodeLimit,
                            m_bSegments ? 1 : 0,
                            m_nSegmentLimit,
                            m_nSegmentOrder,
                            m_bActivatedCodesOnly ? 1 : 0,
                            m_bParentCodes ? 1 : 0,
                            m_bActivatedTextsOnly ? 1 : 0,
                            m_nDepth,
                            m_nMemoOrder,
                            m_nSpare,
                            m_nMinCooccurrences,
                            m_nWeightFrom,
                            m_nWeightTo};
    QStringList parts;
    for (int v : values)
        parts << QString::number(v);
    return parts.join(QLatin1Char('|'));
}

namespace
{
// Leading white space, an optional sign and the digits up to the first other
// character; no digits read as 0, and values beyond 32 bits are held at the
// limits instead of wrapping.
std::int32_t LeadingInteger(const QString &text)
{
    int i = 0;
    const int n = int(text.size());
    while (i < n && (text[i] == QLatin1Char(' ') || (text[i].unicode() >= 9 && text[i].unicode() <= 13)))
        ++i;
    bool negative = false;
    if (i < n && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-'))) {
        negative = text[i] == QLatin1Char('-');
        ++i;
    }
    qint64 value = 0;
    while (i < n && text[i] >= QLatin1Char('0') && text[i] <= QLatin1Char('9')) {
        value = value * 10 + (text[i].unicode() - '0');
        // Holding the value at 2147483648 on every digit keeps the next multiplication inside 64
        // bits, however long the number is. One more than INT32_MAX is allowed here so that
        // "-2147483648" still comes out exactly; without a sign it is cut to 2147483647 below.
        if (value > qint64(INT32_MAX) + 1)
            value = qint64(INT32_MAX) + 1;
        ++i;
    }
    if (negative)
        value = -value;
    if (value > INT32_MAX)
        value = INT32_MAX;
    if (value < INT32_MIN)
        value = INT32_MIN;
    return std::int32_t(value);
}
} // namespace

// Starts from the defaults, so a short text changes only the options it reaches: "0|7" turns memos
// off, sets the memo limit to 7 and leaves the other thirteen at their defaults. A part without
// digits counts as present and reads as 0.
void ModelGeneratorOptions::OptionsFromString(const QString &text)
{
    *this = ModelGeneratorOptions();
    std::int32_t values[15];
    bool present[15] = {};
    QString rest = text;
    for (int k = 0; k < 15; ++k) {
        const int bar = int(rest.indexOf(QLatin1Char('|')));
        if (bar >= 0) {
            values[k] = LeadingInteger(rest.left(bar));
            present[k] = true;
            rest = rest.mid(bar + 1);
        } else {
            // Without a further bar the rest is the last part. Leaving the loop here keeps the
            // later entries of present false, and their values, which were never set, are not
            // read. Parts after the fifteenth are ignored.
            values[k] = LeadingInteger(rest);
            present[k] = true;
            break;
        }
    }
    auto take = [&](int k, std::int32_t &field) {
        if (present[k])
            field = values[k];
    };
    auto takeBool = [&](int k, bool &field) {
        if (present[k])
            field = values[k] != 0;
    };
    takeBool(0, m_bMemos);
    take(1, m_nMemoLimit);
    take(2, m_nCodeLimit);
    takeBool(3, m_bSegments);
    take(4, m_nSegmentLimit);
    take(5, m_nSegmentOrder);
    takeBool(6, m_bActivatedCodesOnly);
    takeBool(7, m_bParentCodes);
    takeBool(8, m_bActivatedTextsOnly);
    take(9, m_nDepth);
    take(10, m_nMemoOrder);
    take(11, m_nSpare);
    take(12, m_nMinCooccurrences);
    take(13, m_nWeightFrom);
    take(14, m_nWeightTo);
}

// -- kinds ----------------------------------------------------------------------

QString CModelGenerator::KindName(int kind)
{
    if (kind < MODEL_KIND_ONE_CASE || kind > MODEL_KIND_CODE_SUBCODE)
        return QString();
    return ModelRecord::NameOfKind(kind);
}

// An id without a text in the interface's language falls back to the German literal. Kinds without
// a case here, MODEL_KIND_TWO_CASE among them, get an empty prompt.
QString CModelGenerator::KindPrompt(int kind)
{
    // What the user is asked to drop on the map, in the interface's language.
    auto prompt = [](int id, const char *german) {
        const QString text = UiString(id);
        return text.isEmpty() ? QString::fromUtf8(german) : text;
    };
    switch (kind) {
    case MODEL_KIND_ONE_CASE: return prompt(148026, "Fügen Sie bitte hier einen Text ein");
    case MODEL_KIND_ONE_CODE:
    case MODEL_KIND_CODE_THEORY:
    case MODEL_KIND_CODE_SUBCODE: return prompt(148027, "Fügen Sie bitte hier einen Code ein");
    case MODEL_KIND_CODE_COOCCURRENCE: return prompt(148028, "Fügen Sie bitte hier die Codes ein");
    default: return QString();
    }
}

int CModelGeneratorHost::AddObjectNode(CModelerCanvasState &canvas, int topic, int id,
                                       const QString &text, int style)
{
    return AddGeneratedObjectNode(canvas, topic, id, text, style);
}

// -- set-up and dispatch ----------------------------------------------------------

void CModelGenerator::Setup(int kind)
{
    m_nKind = kind;
    m_nTitleNodeId = m_nPromptNodeId = m_nSeedNodeId = 0;
    m_seedNodeIds.clear();
    // Kind 0 ends a model: the ids are cleared, but the options stay as they are, which Generate
    // relies on when it stores them after Setup(0).
    if (kind == 0 || !m_pCanvas)
        return;
    OptionsFromString(m_pHost ? m_pHost->ReadOptions(kind) : QString());

    CModelerCanvasState &canvas = *m_pCanvas;
    m_nTitleNodeId = AddNode(0, 0, canvas.m_model.m_name, 0);
    // AddNode gives an id, not an index, so the node is looked up before it is changed.
    const int title = canvas.FindNode(m_nTitleNodeId);
    if (title >= 0) {
        MapNode &node = canvas.m_nodes[title];
        const PointF top = canvas.GetViewTopCentre();
        // Node positions are top left corners: with the view's centre at x 400 and a node 100
        // wide, the left edge goes to 350.
        node.m_x = top.x - node.m_w / 2;
        node.m_y = top.y + 10;
        node.m_fFontSize = 30;
        node.m_bTextBox = true;
        node.m_bTextBoxShadow = true;
        node.m_bLayoutDirty = true;
    }
    m_nPromptNodeId = AddNode(0, 0, KindPrompt(kind), 0);
    m_ptCentre = canvas.GetViewCentre();
    const int prompt = canvas.FindNode(m_nPromptNodeId);
    if (prompt >= 0) {
        MapNode &node = canvas.m_nodes[prompt];
        node.m_x = m_ptCentre.x - node.m_w / 2;
        node.m_y = m_ptCentre.y - node.m_h / 2;
        node.m_fFontSize = 20;
        node.m_fTextWidthFactor = 30;
        node.m_bLayoutDirty = true;
    }
    Finish();
}

// A single-seed kind takes one object and refuses more once m_nSeedNodeId is set. The
// co-occurrence kind goes on taking codes, each one once.
bool CModelGenerator::AcceptsDrop(int topic, int id) const
{
    switch (m_nKind) {
    case MODEL_KIND_ONE_CASE: return topic == TOPIC_TEXTS && m_nSeedNodeId == 0;
    case MODEL_KIND_ONE_CODE:
    case MODEL_KIND_CODE_THEORY:
    case MODEL_KIND_CODE_SUBCODE: return topic == TOPIC_CODEWORDS && m_nSeedNodeId == 0;
    case MODEL_KIND_CODE_COOCCURRENCE:
        if (topic != TOPIC_CODEWORDS)
            return false;
        if (m_pCanvas) {
            for (std::uint32_t seed : m_seedNodeIds) {
                const int i = m_pCanvas->FindNode(int(seed));
                // A seed whose node has left the canvas is not found and no longer blocks its code
                // from being dropped again.
                if (i >= 0 && m_pCanvas->m_nodes[i].m_nObjectTopic == TOPIC_CODEWORDS
                    && m_pCanvas->m_nodes[i].m_nObjectId == id)
                    return false;
            }
        }
        return true;
    default: return false;
    }
}

bool CModelGenerator::AcceptsDrag(int topic, int id, const CIdArray &selected) const
{
    if (selected.size() > 1)
        return false;
    return AcceptsDrop(topic, id);
}

void CModelGenerator::Generate(int nodeId)
{
    // Setup(0) below resets m_nKind, while the options still have to be written under the kind
    // that was running.
    const int kind = m_nKind;
    switch (kind) {
    case MODEL_KIND_ONE_CASE:
    case MODEL_KIND_ONE_CODE:
    case MODEL_KIND_CODE_THEORY:
    case MODEL_KIND_CODE_SUBCODE: {
        RemovePromptNode();
        m_nSeedNodeId = nodeId;
        PlaceSeedNode();
        // Shows the placed seed before the option dialog opens.
        Finish();
        if (m_pHost && m_pHost->RunOptionsDialog(kind, Options())) {
            if (kind == MODEL_KIND_ONE_CASE)
                BuildOneCaseModel();
            else if (kind == MODEL_KIND_ONE_CODE)
                BuildOneCodeModel();
            else if (kind == MODEL_KIND_CODE_THEORY)
                BuildCodeTheoryModel();
            else
                BuildSubcodeSegmentsModel();
        }
        // Reached after a refused dialog too, so the kind is over either way and the seed node
        // stays on the map.
        Setup(0);
        break;
    }
    case MODEL_KIND_CODE_COOCCURRENCE:
        m_seedNodeIds.append(std::uint32_t(nodeId));
        // On Yes the kind stays active and waits for the next drop; the seeds gathered so far are
        // kept in m_seedNodeIds.
        if (m_pHost && m_pHost->AskForMoreCodes())
            break;
        Finish();
        if (m_pHost && m_pHost->RunOptionsDialog(kind, Options())) {
            BuildCooccurrenceModel();
            RemovePromptNode();
        }
        Setup(0);
        break;
    default: break;
    }
    // Runs on every path of a known kind, also between two co-occurrence seeds.
    if (m_pHost && kind != 0)
        m_pHost->WriteOptions(kind, OptionsToString());
    // The window greys its commands while a kind waits: tell it once the kind
    // is over, or they stay grey until something else changes.
    if (m_pHost && kind != 0 && !IsActive())
        m_pHost->ModelChanged();
}

void CModelGenerator::RemovePromptNode()
{
    if (!m_pCanvas || m_nPromptNodeId == 0)
        return;
    const int i = m_pCanvas->FindNode(m_nPromptNodeId);
    if (i >= 0)
        m_pCanvas->m_nodes.removeAt(i);
}

void CModelGenerator::PlaceSeedNode()
{
    if (!m_pCanvas || m_nSeedNodeId == 0)
        return;
    const int i = m_pCanvas->FindNode(m_nSeedNodeId);
    if (i < 0)
        return;
    // The seed stands under the title horizontally but in the middle of the view vertically.
    const float x0 = TitleCentreX();
    const PointF c = m_pCanvas->GetViewCentre();
    MapNode &node = m_pCanvas->m_nodes[i];
    node.m_x = x0 - node.m_w / 2;
    node.m_y = c.y - node.m_h / 2;
    node.m_bLayoutDirty = true;
}

// False comes before the wait cursor is set and leaves the outputs untouched, so EndSeedModel is
// needed only after true.
bool CModelGenerator::BeginSeedModel(MapNode &seed, float &cx, float &cy)
{
    if (!m_pCanvas || m_nSeedNodeId == 0 || m_pCanvas->FindNode(m_nSeedNodeId) < 0)
        return false;
    if (m_pHost)
        m_pHost->SetWaitCursor(true);
    // A copy: the nodes the model adds may move the canvas's list.
    seed = m_pCanvas->m_nodes[m_pCanvas->FindNode(m_nSeedNodeId)];
    cx = seed.m_x + seed.m_w / 2;
    cy = seed.m_y + seed.m_h / 2;
    return true;
}

void CModelGenerator::EndSeedModel()
{
    if (m_pHost)
        m_pHost->SetWaitCursor(false);
    Finish();
}

// The canvas owner is told first, then the host; either may be absent.
void CModelGenerator::Finish()
{
    if (m_pCanvas && m_pCanvas->m_pOwner) {
        m_pCanvas->m_pOwner->Repaint();
        m_pCanvas->m_pOwner->CanvasChanged();
    }
    if (m_pHost)
        m_pHost->ModelChanged();
}
