#pragma once

#include "data/object_ref.h"
#include "modeler/rect_f.h"

#include <QString>
#include <QVector>

#include <cstdint>
#include <functional>

struct MapNode;

class CModelerCanvasState;
class RowCursor;

// Kinds of generated models.
enum ModelKind {
    MODEL_KIND_NONE = 0,
    MODEL_KIND_ONE_CASE = 1,
    MODEL_KIND_TWO_CASE = 2,
    MODEL_KIND_ONE_CODE = 3,
    MODEL_KIND_CODE_THEORY = 4,
    MODEL_KIND_CODE_COOCCURRENCE = 5,
    MODEL_KIND_CODE_SUBCODE = 6,
};

// The question asked after each code dropped on a co-occurrence model.
constexpr int STR_MORE_SEED_CODES = 101154;

// The options of a model kind, in the order of their stored text.
struct ModelGeneratorOptions {
    bool m_bMemos = true;
    std::int32_t m_nMemoLimit = 20;
    std::int32_t m_nCodeLimit = 10;
    bool m_bSegments = true;
    std::int32_t m_nSegmentLimit = 5;
    std::int32_t m_nSegmentOrder = 0; // 0 weight, 1 length, 2 none
    bool m_bActivatedCodesOnly = false;
    bool m_bParentCodes = false;
    bool m_bActivatedTextsOnly = false;
    std::int32_t m_nDepth = 0;
    std::int32_t m_nMemoOrder = 0; // 0 newest, 1 longest, 2 none
    std::int32_t m_nSpare = 1;
    std::int32_t m_nMinCooccurrences = 1;
    std::int32_t m_nWeightFrom = 0;
    std::int32_t m_nWeightTo = 100;

    QString OptionsToString() const;
    void OptionsFromString(const QString &text);
    ModelGeneratorOptions &Options() { return *this; }
    const ModelGeneratorOptions &Options() const { return *this; }
};

// What the generator needs of its window: the stored options, the option
// dialogs, the question of the co-occurrence model, the node of a project
// object, the wait cursor and the change notice. Tests fake it.
class CModelGeneratorHost
{
public:
    virtual ~CModelGeneratorHost() = default;
    // The stored option text of a kind (empty when none is stored).
    virtual QString ReadOptions(int kind) = 0;
    virtual void WriteOptions(int kind, const QString &text) = 0;
    // Shows the kind's option dialog filled from the options; on OK the
    // dialog's values are copied into them and the answer is true.
    virtual bool RunOptionsDialog(int kind, ModelGeneratorOptions &options) = 0;
    // Asks whether more codes follow; true for Yes.
    virtual bool AskForMoreCodes() = 0;
    // Adds the node of a project object (topic 0: a free node) or returns
    // the node that already shows it.
    virtual int AddObjectNode(CModelerCanvasState &canvas, int topic, int id, const QString &text,
                              int style);
    virtual void SetWaitCursor(bool /*on*/) {}
    virtual void ModelChanged() {}
};

// The colour of a text, code or coded segment of colour index `style`.
std::uint32_t ObjectStyleColor(int style);
// Adds a node for a project object without a window: reuses a node that
// shows the object, else makes one with the symbol and colours of its topic
// at the first free spot from the top left of the view.
int AddGeneratedObjectNode(CModelerCanvasState &canvas, int topic, int id, const QString &text,
                           int style);

// The recipes that build a model out of project objects around a seed that
// the user drops on the map, with the layout rules they share.
class CModelGenerator : public ModelGeneratorOptions
{
public:
    CModelGenerator(CModelerCanvasState *canvas = nullptr, CModelGeneratorHost *host = nullptr)
        : m_pCanvas(canvas), m_pHost(host)
    {
    }
    void Attach(CModelerCanvasState *canvas, CModelGeneratorHost *host)
    {
        m_pCanvas = canvas;
        m_pHost = host;
    }

    bool IsActive() const { return m_nKind != 0; }
    int Kind() const { return m_nKind; }

    void Setup(int kind);
    bool AcceptsDrop(int topic, int id) const;
    // A drag of several objects is refused as a whole while a kind is pending.
    bool AcceptsDrag(int topic, int id, const CIdArray &selected) const;
    void Generate(int nodeId);
    void PlaceSeedNode();
    void RemovePromptNode();

    // The literal name and prompt of a kind.
    static QString KindName(int kind);
    static QString KindPrompt(int kind);

    void BuildOneCaseModel();
    void BuildOneCodeModel();
    void BuildSubcodeSegmentsModel();
    void BuildCodeTheoryModel();
    void BuildCooccurrenceModel();

    // The seed node a model grows from and its centre, with the wait cursor
    // on; false (and nothing done) without a canvas or a seed on it.
    bool BeginSeedModel(MapNode &seed, float &cx, float &cy);
    // The wait cursor off again and the model shown.
    void EndSeedModel();

    // -- shared layout rules --

    float ShortTitleLine() const;
    float LongTitleLine() const;
    float TitleCentreX() const;
    // Radius of a ring of n nodes with the given spacing around (cx, cy)
    // under the line; the centre (and the seed node, when given) moves down
    // when the ring must grow.
    float RingRadius(float &cy, float line, int n, float spacing, int seedNodeId);
    static PointF RingPoint(float cx, float cy, float r, int i, int n);
    void CentreNode(int nodeId, float x, float y);
    // The memo row under the title; the memos' fifth integers get node ids.
    void PlaceMemoRow(CObjectRefArray &memos, float top);
    // Coding ids read, filtered, keyed by the segment order, sorted and cut.
    void BuildSegmentList(const CIdArray &codings, const std::function<bool(RowCursor &)> &filter,
                          CObjectRefArray &out);
    void AddObjectFan(int parentIndex, float cx, float cy, float middle, const QString &defaultText,
                      CObjectRefArray &objects);
    // Codes on a ring of radius r around (cx, cy), each linked to the seed;
    // when segments are shown each code gets the fan of the children whose
    // `parentOf` names it. The codes' third integers get node ids; returns
    // the fans' members.
    CObjectRefArray PlaceCodeRing(CObjectRefArray &codes, float cx, float cy, float r,
                                  const CObjectRefArray &children, int ObjectRef::*parentOf);
    int AddNode(int topic, int id, const QString &text, int style);
    void AddGeneratedLink(int from, int to, int width = 1, std::uint32_t color = 0xFF000000);

    // Code walks that stop at a code already visited.
    void CollectSubcodes(int code, CIdArray &out, bool activatedOnly);
    void CollectSubcodesToDepth(int code, CIdArray &out, bool activatedOnly, int level, int depth);
    void FindCooccurringCodes(int code, CIdArray &out, int least, int weightFrom, int weightTo);
    // The same counts by comparing every pair of codings (for comparison).
    void FindCooccurringCodesByPairs(int code, CIdArray &out, int least, int weightFrom,
                                     int weightTo);

    // -- state --

    int m_nKind = 0;
    CModelerCanvasState *m_pCanvas = nullptr;
    CModelGeneratorHost *m_pHost = nullptr;
    int m_nTitleNodeId = 0;
    int m_nPromptNodeId = 0;
    int m_nSeedNodeId = 0;
    QVector<std::uint32_t> m_seedNodeIds;
    PointF m_ptCentre{0, 0};

private:
    void SortDesc(CObjectRefArray &list, bool bySecond = false) const;
    void Finish();
    void WalkSubcodes(int code, CIdArray &out, bool activatedOnly, int level, int depth,
                      QVector<int> &visited);
};

// Single-precision constants of the layout.
constexpr float GEN_TWO_PI = 6.2831855f;
constexpr float GEN_INV_TWO_PI = 0.15915494f;
constexpr float GEN_FAN_ARC = 2.3561945f;
