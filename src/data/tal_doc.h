#pragma once

#include "data/code_relations.h"
#include "data/pane_registry.h"
#include "data/plain_text_cache.h"
#include "data/portrait_segments.h"
#include "data/project_options.h"
#include "data/topic_store.h"
#include "data/word_analysis.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>

struct FieldAddRequest;
struct FieldDefRequest;
struct FieldDeleteRequest;
struct FieldListRequest;
struct FieldRenameRequest;
struct FieldTextRequest;
struct FieldTypeRequest;
struct FieldValuesRequest;
struct ObjectInfoRequest;
struct PaneRequest;
struct RowSortRequest;
struct RowCompareRequest;
struct RowRequest;
class CConditionArray;
class CDataEngine;
class CSegmentRefArray;
struct CodingRow;
struct KeptCodingPlace;
struct LinkRow;
struct MemoRow;
class CExchangePlacement;
class CStoredBlobStream;
class CRichTextDocument;
struct SegmentRef;
class CFrameHooks;
class CMessageSink;
class CExchangeUi;
class IdMap;
class RowCursor;
class CRichTextDocument;
struct ImportOutcome;

// The coding actions the user is offered to undo: the latest ones, as many
// as the recent-actions menu lists.
inline constexpr int OFFERED_CODING_ACTIONS = 6;

// The document: one for the whole run of the program. It owns the database
// engine of the open project, the topic store with every project object, the
// pane registry through which every change is broadcast, and the project
// options. Opening another project replaces the project in it, never the
// document. Every object operation of the system is a method of this class;
// the areas below keep their operations in files of their own
// (tal_doc_<area>.cpp).
class CTalDoc
{
public:
    CTalDoc();
    ~CTalDoc();
    CTalDoc(const CTalDoc &) = delete;
    CTalDoc &operator=(const CTalDoc &) = delete;

    // -- document lifecycle --

    // Project data lives in the database; there is nothing to archive.
    void Serialize() {}
    // The title becomes the main window's text unchanged when there is one.
    void SetTitle(const QString &title);
    const QString &GetTitle() const { return m_strTitle; }
    // Every change is written through at once, so the flag stays false and
    // closing never asks to save.
    bool IsModified() const { return m_bModified; }
    void SetModifiedFlag(bool modified = true) { m_bModified = modified; }
    // Clears every topic of the store.
    void DeleteContents();
    // Loads no project; a project is opened through the project commands.
    bool OnNewDocument();
    // Remembers the path when the file can be read.
    bool OnOpenDocument(const QString &path);

    // Forgets the open project in memory before another one is loaded and when
    // a project is closed; every pane reloads.
    void ClearProjectData();

    // Closes the project's file and lets its engine go. When the last
    // changes could not be written back into the file, they are kept in the
    // log beside it, and the user is told so, once. False then.
    bool CloseProjectFile();

    // Whether a project is loaded (its engine exists).
    bool HasEngine() const { return m_pEngine != nullptr; }
    CDataEngine *GetEngine() const { return m_pEngine; }
    CTopicStore &GetStore() { return m_store; }
    CPaneRegistry &GetPanes() { return m_panes; }
    CProjectOptions &GetOptions() { return m_options; }
    // Plain texts with paragraph bounds of the project's texts, made on need.
    CPlainTextCache &GetPlainTextCache() { return m_plainTexts; }
    // Forgets the cached plain text of a text whose rich text was written or
    // which was deleted; every writer of a text's rich text calls it.
    void DropPlainText(int textId) { m_plainTexts.Drop(textId); }

    // -- windows and sinks the data layer calls --

    // The main frame, also given to the pane registry for its hooks.
    void SetFrame(CFrameHooks *frame);
    CFrameHooks *GetFrame() const;
    void SetMessageSink(CMessageSink *sink) { m_pMessages = sink; }
    CMessageSink *GetMessageSink() const { return m_pMessages; }
    // Shows a message through the sink; without one, the harmless answer.
    int ShowMessage(const QString &text, const QString &caption, unsigned style) const;
    // A window that keeps what the user typed tells, in its own words, that
    // the file refused to store it: that is the one message of the step. The
    // refusal is not told again, nor a write-back of the log refused right
    // after it; memory, which the refused write never reached, stays.
    void TellRefusalKeptInWindow(const QString &text);
    // Moves the progress text of the wait popup while one is shown (the popup
    // itself is opened and closed by the main frame).
    void SetProgressText(const QString &text) const;

    // -- broadcasts --

    void NotifyRowChanged(int topic, int id);
    void NotifyRowsChanged(int topic, const QList<int> &ids);
    // Every row of the topic whose link to the parent topic holds the parent id.
    void NotifyLinkedRowsChanged(int topic, int parentTopic, int parentId);
    // The count of a code changed: its entries in code sets, those sets and
    // the code-sets root show totals made from it.
    void NotifyCodesetsOfCode(int codeId);
    bool BeginLabelEdit(int topic, int id);
    void SelectInPanes(int topic, int id);
    void SelectText(int textId);
    void RefreshTextRoot();
    void RefreshSetRoot();
    void RefreshCodesetRoot();
    void RefreshTextGroup(int groupId);
    void RefreshTextSet(int setId);
    void RefreshCodeset(int codesetId);
    // Code 0 refreshes the code-system root.
    void RefreshCode(int codeId);

    // Appends every code below the code, depth first (code 0: the whole code
    // system); the code itself is not appended, the list not cleared.
    void CollectSubcodes(int codeId, QList<int> &codes) const;
    // Announces the subcodes of the code to the windows that show it, parents
    // before their children.
    void NotifyCodeSubtreeAdded(int codeId);

    // -- project settings --

    void SaveSettings();
    void LoadSettings();
    // A colour given to a code joins the codings filter, which is stored at
    // once, so that a copy of the file taken before the project closes shows
    // the codings of that colour too.
    void AddColorToCodingsFilter(int color);
    // Stores the codings filter, and beside it the colours in use by codes
    // now: a colour that is in use when the filter is read again but was in
    // neither list came later, and its codings are shown.
    void StoreCodingsFilter();
    // The colours of the project's codes; after an operation that brought
    // codes in, the colours not among `before` join the codings filter, so
    // that the codings of new colours show.
    QSet<int> CodeColorsInUse() const;
    void AdmitNewCodeColors(const QSet<int> &before);

    // -- object creation, deletion and edits --

    // Creation. Each new object gets a default name ("%s %d": caption and key)
    // when none is given, is written through and announced to the panes. A row
    // the database refuses is not kept: the operation then answers false or 0.
    bool NewTextGroup();
    int NewText(int groupId, const QString &name);
    // Imports: the name is trimmed; the rich text becomes the text's content.
    int NewTextNamed(int groupId, const QString &name, const QByteArray &richText);
    // Target (2, group) or (5, text): a copy named "%s (%d)" without codings or memos.
    bool DuplicateText(int sourceTextId, int targetTopic, int targetId);
    bool FindOrCreateText(const QString &groupName, const QString &textName, RowCursor &cursor,
                          bool create);
    bool AddTextToSet(int textId, int setId, int position);
    bool NewTextSetFromActivated();
    bool NewTextSetFromGroup(int groupId);
    bool NewCodesetFromActivated();
    int NewCode(int parentId, const QString &name, std::uint32_t color);
    // A new code with a memo of `memo` (none when empty), in one write; its
    // id, 0 when it was not made or the file refused it.
    int NewCodeWithMemo(int parentId, const QString &name, std::uint32_t color,
                        const QString &memo);
    int NewTextMemo(int textId, int position, int paragraph);
    // The memo of an object, re-anchored to it when it was moved, or a new one
    // when `create` is set.
    int GetOrCreateTextMemo(int textId, bool &created, bool create);
    int GetOrCreateTextMemoOfLink(int linkId, bool &created, bool create);
    int GetOrCreateGroupMemo(int groupId, bool &created, bool create);
    int GetOrCreateSetMemo(int setId, bool &created, bool create);
    int GetOrCreateCodeMemo(int codeId, bool &created, const QString &initialText, bool create);
    int GetOrCreateProjectMemo(bool &created, bool create);

    // Deletion and edits.
    bool DeleteObject(int topic, int id);
    // Deletes the objects of a topic one by one (each with what depends on
    // it, as DeleteObject) in one bulk write; `deleted` hears of each id
    // tried. Stops when the file refuses a write: memory is then loaded
    // again from the file, which holds none of them. The number deleted
    // (0 after a refusal).
    int DeleteObjects(int topic, const CIdArray &ids,
                      const std::function<void(int id, bool deleted)> &deleted = {});
    // The write form of an object-information request: rename, state, order, move.
    bool SetObjectInfo(struct ObjectInfoRequest &request);
    void MoveTextCodings(int textId, int groupId);
    // The first dictionary category (key order) whose name equals the text
    // without regard to case; 0 when none.
    int FindCategoryByName(const QString &name);
    // Sets a category's word count to the number of words it holds and
    // tells the panes when that changed. Every step that adds, moves or
    // deletes dictionary words calls it for the categories it touched.
    void RecountCategoryWords(int categoryId);

    // Colours (COLORREF), marker codes and code variables.
    std::uint32_t GetObjectColor(int topic, int id);
    void SetObjectColor(int topic, int id, std::uint32_t color);
    void GetUsedColors(QList<std::uint32_t> &colors, int topic);
    static int CompareColors(std::uint32_t a, std::uint32_t b);
    void FindColorMarkerCodes();
    int GetCodeVariable(int codeId);
    bool CreateCodeVariable(int codeId);
    void FillCodeVariable(int codeId, int fieldId);
    bool DeleteCodeVariable(int codeId);
    void ResaveAllTexts();

    // Code system queries and code paths ("parent\child\grandchild").
    int FindOrCreateCodePath(int parentId, const QString &path, bool create,
                             CTopicStore *store = nullptr, int stateFlags = 0,
                             QString *protocol = nullptr, int *deepestExistingId = nullptr,
                             std::uint32_t color = 0x008000 /* the default green */);
    // The top-level code that paints with the marker bit (0x8 .. 0x40): the one
    // carrying the bit, else an unmarked one of that name, else a new one.
    int FindOrCreateHighlightCode(const QString &name, int markerBit);
    bool CopySubcodeTree(int sourceId, int targetId, bool intoTarget);
    void CollectCodePaths(int codeId, const QString &prefix, QStringList &paths);
    int GetMinLeafDepth(int codeId, int depth);
    bool IsCodeAncestor(int ancestorId, int codeId);
    void ListCodeNamesLowercase(QStringList &names);
    void ListCodingAuthors(QStringList &authors);
    bool GetCodeMemoRtf(int codeId, QByteArray &rtf);
    bool FindMemosOfCode(int codeId, QList<int> &memoIds);
    bool FindCodeLinkedMemos(QList<int> &memoIds);
    int GetCodesetLinkCode(int linkId);

    // -- activation, coding and retrieval --

    // Activation (memory only: State bit ROW_STATE_ACTIVE of texts and codes).
    // `kind` is an object kind of the trees: 1 all texts, 2 group, 3 all sets,
    // 4 set, 5 text, 6 text-in-set link, 7 all codes, 8 code, 23 all code sets,
    // 24 code set, 25 code-set link.
    void SetActivation(int kind, int id, bool on, bool keepSubcodes);
    bool SetTextActivation(int textId, bool on, bool finish);
    bool SetTextLinkActivation(int linkId, bool on, bool finish);
    bool SetCodeActivation(int codeId, bool on, bool finish, bool withSubcodes, bool byColor);
    bool SetCodesetLinkActivation(int linkId, bool on, bool finish);
    bool ActivateAllTexts(bool on, bool byColor);
    bool ActivateAllCodes(bool on, bool byColor);
    bool ActivateTextGroup(int groupId, bool on);
    bool ActivateTextSet(int setId, bool on);
    bool ActivateAllSetTexts(bool on);
    bool ActivateCodeset(int codesetId, bool on);
    bool ActivateAllCodesets(bool on);
    void DeactivateAll(bool notify, bool texts, bool codes);
    void ToggleTextActivation(int textId);
    void ToggleCodeActivation(int codeId);
    void InvertTextActivation();
    void InvertCodeActivation();
    bool ActivateTextsByVariables(const CConditionArray &conditions);
    bool IsCodeActivated(int codeId) const;
    bool IsCodeOrAncestorActivated(int codeId) const;
    bool IsCodingActivated(int codingId) const;
    // Clears the list first; returns the number of activated codes.
    int GetActivatedCodes(CIdArray &ids) const;
    void CollectActivatedCodes(int &count, CIdArray &ids) const;
    // Recounts ActiveCodes of one code (0: every code) while counting is on.
    void UpdateActiveCodingCounts(int codeId);
    void SetCountActiveCodings(bool on);
    // After loading: nothing activated, then every object goes to the panes.
    void PopulatePanes(bool refreshFonts);

    // Coding. InsertCoding takes the record's rich text over unless the coding
    // is identical to an existing one; `actionId` 0 starts a new action (and
    // receives its id), -1 means no action. True when the caller must run the
    // retrieval again. `replaced` tells a coding that was written in place of
    // one of the same code inside or around it (`added` is false then).
    bool InsertCoding(CodingRow &record, int &actionId, int unused = 0, bool *added = nullptr,
                      bool *replaced = nullptr);
    // The ranges of a text's codings while it is being edited, or null.
    const std::function<int(int, int &, int &)> *EditedRangesOf(int textId) const;
    // A coding, memo or link is about to be written at a position of the
    // text: where the text is being edited, the position is one of the
    // typed words, so they are stored first. False when they could not be
    // (nothing may be written at the position then).
    bool StoreEditedWordsOf(int textId);
    int GetCodeColorValue(int codeId) const;
    int GetTextGroupId(int textId) const;
    // The latest coding action (below `below` when not 0) and the code of its
    // first coding in row order; 0 when there is none. The latest of all is
    // asked by every command update pass and is kept between changes.
    int FindPrevCodingAction(int &codeId, int below) const;
    // Around one coding added at the end of the rows or one removed: the
    // stamp of the codings before it, then the kept latest action brought up
    // to date without reading the codings again.
    quint64 CodingsStamp() const;
    void KeepLatestActionAfterAdd(quint64 before, int key, int action, int codeId);
    void KeepLatestActionAfterRemove(quint64 before, int key);
    int CountCodingsOfAction(int actionId) const;
    bool ListRecentCodingActions(int count, QStringList &lines);
    // Deletes the codings of the action and gives back, as they were, the
    // codings it replaced, in one bulk write.
    bool UndoCodingAction(int position);
    // Keeps the coding that a coding of the action is about to replace, for
    // the action's undo; true when it may go (kept, or nothing to keep: no
    // action, no project file, or one of the action's own codings).
    bool KeepReplacedCoding(int action, int codingId);
    // A new action of that id starts: nothing kept under the id belongs to it.
    void ForgetReplacedCodings(int action);
    // Forgets what was kept for actions that no undo can reach any more:
    // those without codings, unless undoing a later action gives their
    // codings back. With `orphans` also what was kept of codings whose text
    // or code is gone.
    void DropReplacedCodingsOutOfReach(bool orphans);
    // What is kept for the undo of actions of one text's codings, where it
    // stands in the text: an edit of the text moves it with the codings.
    QList<KeptCodingPlace> ReplacedCodingsOfText(int textId);
    // Writes where the edit of the text moved what is kept of its codings,
    // in the write-back's own write.
    bool MoveReplacedCodingsWithEdit(int textId, const QList<KeptCodingPlace> &places);
    void PasteCodings(int targetCodeId);
    bool SetDefaultWeight(int weight);
    void RemoveCodelessCodings(CIdArray &codingIds) const;
    void SelectCodeOfCoding(int codingId);
    bool UpdateCodingFromEdit(CodingRow &record);
    bool AddLink(LinkRow &record);
    bool UpdateLinkFromEdit(LinkRow &record);
    void DeletePendingLink();

    // Retrieval. Returns the number of segments of the result; a count-only
    // run changes nothing.
    int RunRetrieval(CProjectOptions &options, bool countOnly);
    void SortSegments(const CProjectOptions *options, CSegmentRefArray &segments, int order) const;
    void RemoveDuplicateSegments(CSegmentRefArray &segments) const;
    // slotA 0 or -1: none; codes null: the options' code list.
    void CollectSegments(CSegmentRefArray &out, int slotA, const CProjectOptions &options,
                         const CIdArray *codes) const;
    void CollectSubcodeSegments(int codeId, int foldInto, CSegmentRefArray &out, int slotA,
                                const CProjectOptions &options) const;
    bool HasAncestorInList(int codeId, const CIdArray &codes) const;
    // Stores a result range as a coding without code; the segment gets its id.
    bool MaterializeSegment(SegmentRef &segment, QByteArray rtf, int startPara, int finishPara);
    void RetrieveCombined(const CSegmentRefArray &b, CSegmentRefArray &a, int n) const;
    void CombineOverlaps(const CSegmentRefArray &b, CSegmentRefArray &a, int from, int depth, int n,
                         const SegmentRef &current) const;
    void RemoveOverlappedSegments(CSegmentRefArray &segments) const;
    void RetrieveCodeAlone(const CProjectOptions &options, CSegmentRefArray &b, CSegmentRefArray &a) const;
    void RetrieveInsideCode(const CProjectOptions &options, CSegmentRefArray &b, CSegmentRefArray &a) const;
    void RetrieveWithoutCode(const CProjectOptions &options, CSegmentRefArray &b, CSegmentRefArray &a) const;
    void RetrieveFollowedBy(const CProjectOptions &options, CSegmentRefArray &b, CSegmentRefArray &a) const;
    void RetrieveNear(const CProjectOptions &options, CSegmentRefArray &b, CSegmentRefArray &a) const;

    // -- search hits and autocoding (tal_doc_search.cpp) --

    // The context of one row of the search-hits topic in a document that
    // holds the hit's text: the hit itself, its sentence, or its paragraphs
    // (the hit context's paragraphs before and after, within the bounds).
    // Empty without a row or document; positions past the text are cut to it.
    QString GetSearchHitText(int hitId, CRichTextDocument *text);
    QString GetSearchHitSentence(int hitId, CRichTextDocument *text);
    QString GetSearchHitParagraphs(int hitId, CRichTextDocument *text, const QVector<int> &bounds);
    // The listed hits with their context as rich text, each under a heading
    // "name (paragraph)" (paragraph blocks: "name (first-last)" and the terms
    // of the hits merged into the block). The exact and sentence writers load
    // each text into the output document itself and leave only the output
    // there; the paragraph writer loads the texts into the scratch document.
    // The number of hits (blocks) written; hits whose text cannot be read
    // are left out.
    int WriteSearchHitsExact(const QList<int> &hitIds, CRichTextDocument *output);
    int WriteSearchHitsSentence(const QList<int> &hitIds, CRichTextDocument *output);
    int WriteSearchHitsParagraphs(const QList<int> &hitIds, CRichTextDocument *output,
                                  CRichTextDocument *scratch);
    // Codes every row of the search-hits topic with the code as one coding
    // action in one transaction, by the options' hit context: the hit, its
    // sentence or its merged paragraph ranges, with the autocoding weight. The
    // retrieval runs again when a coding takes part in it. Returns the
    // codings stored; 0 for another context mode. `replaced` receives how many
    // of the new codings took the place of an existing coding of the code,
    // `alreadyCoded` how many passages already carried such a coding (none
    // is stored for them).
    int AutoCodeSearchHits(int codeId, CRichTextDocument *scratch, int *replaced = nullptr,
                           int *alreadyCoded = nullptr);
    int AutoCodeSearchHitsExact(int codeId, CRichTextDocument *scratch, int *replaced = nullptr,
                                int *alreadyCoded = nullptr);
    int AutoCodeSearchHitsSentence(int codeId, CRichTextDocument *scratch, int *replaced = nullptr,
                                   int *alreadyCoded = nullptr);
    int AutoCodeSearchHitsParagraphs(int codeId, CRichTextDocument *scratch,
                                     int *replaced = nullptr, int *alreadyCoded = nullptr);
    // Codes passages given as coding rows (text, range, paragraphs, preview,
    // rich text) with the code and weight, as one action in one transaction;
    // the progress line counts them. Returns the codings stored; `rerun`
    // tells whether the retrieval must run again. The rows' rich text passes
    // to the codings. `replaced` and `alreadyCoded` as for the search hits.
    int AutoCodePassages(QList<CodingRow> &rows, int codeId, int weight, bool &rerun,
                         int *replaced = nullptr, int *alreadyCoded = nullptr);

    // -- imports (tal_doc_imports.cpp) --

    // Each import checks its whole input before it writes anything and writes
    // in one transaction: a failed write leaves the project as it was.
    // Marked-up rich text ("#TEXT", "#CODE" lines) into texts of a group.
    bool ImportStructuredText(int groupId, bool keepCodeLines, CRichTextDocument *document,
                              ImportOutcome *outcome = nullptr);
    // A tab-separated table: one new text per row, one coded paragraph per column.
    bool ImportTableAsDocuments(const QString &tableText, bool skipEmptyCells,
                                ImportOutcome *outcome = nullptr);
    // A table of variable values for existing texts named by group and name.
    bool ImportVariables(const QString &path, bool notify, ImportOutcome *outcome = nullptr);
    // Rich-text files as texts of a group, named after the files; damaged files
    // are left out and listed in the outcome, as are the files whose pictures
    // and objects stayed out (without `keepObjects`).
    bool ImportRichTextFiles(int groupId, const QStringList &paths, bool keepObjects,
                             ImportOutcome *outcome = nullptr);

    // -- copies between two stores, exchange files (tal_doc_copy.cpp, tal_doc_exchange.cpp) --

    // Every copy operation reads from `source` and writes each row it makes
    // or changes through `target` at once; one of them is the document's own
    // store, whose panes are told. Ids go through the run's maps. A null
    // store gives false; a row that cannot be read is passed over; a write
    // the target refuses is remembered (CopyWriteFailed) for the caller, who
    // runs the copy inside one transaction and rolls it back.
    // `mode`: > 0 only codes with codings in that text (Codes set to their
    // number), 0 every code (Codes added), -1 every code (Codes kept).
    bool CopyCodeTree(int sourceParent, int mode, IdMap &codeMap, CTopicStore *source,
                      CTopicStore *target, QString *protocol);
    bool CopyMemoCodes(int textId, IdMap &codeMap, CTopicStore *source, CTopicStore *target);
    // Memos of mapped codes; `groupMap`/`setMap` translate the memo's group
    // and set (null: they become 0).
    bool CopyCodeMemos(IdMap &codeMap, CTopicStore *source, CTopicStore *target, bool replace,
                       QString *protocol, const IdMap *groupMap = nullptr,
                       const IdMap *setMap = nullptr);
    bool CopyVariableFields(IdMap &fieldMap, CTopicStore *source, CTopicStore *target,
                            QString *protocol);
    // The cells of the target's row it changed go to `changed` (field ids).
    bool CopyVariableValues(RowCursor &sourceText, RowCursor &targetText, IdMap &fieldMap,
                            CTopicStore *source, CTopicStore *target, QString *protocol,
                            QList<int> *changed = nullptr);
    // The new text's id goes to `newTextId` when given.
    bool CopyTextAsNew(int sourceTextId, IdMap &fieldMap, IdMap &codeMap, CTopicStore *source,
                       CTopicStore *target, int *newTextId = nullptr);
    // Without `placeAnchored` the text's codings and memos, which hold their
    // place by character position only, stay out whatever the options say.
    // With `textDiffers` (the receiving text's words are not the exported
    // ones) they go where their words are found (CExchangePlacement), and
    // none of the receiving text's own codings gives way to them.
    bool MergeTextInto(int sourceTextId, int targetTextId, IdMap &fieldMap, IdMap &codeMap,
                       CTopicStore *source, CTopicStore *target, QString *protocol,
                       bool placeAnchored = true, bool textDiffers = false);
    bool CopyGroupTexts(int sourceGroupId, int targetGroupId, IdMap &textMap, IdMap &fieldMap,
                        IdMap &codeMap, CTopicStore *source, CTopicStore *target);
    // With a `placement` the target text differs from the source text: see
    // MergeTextInto.
    bool CopyTextMemos(int sourceTextId, int targetTextId, IdMap &codeMap, CTopicStore *source,
                       CTopicStore *target, bool skipDuplicates, QString *protocol,
                       const CExchangePlacement *placement = nullptr);
    bool CopyTextCodings(int sourceTextId, int targetTextId, IdMap &codeMap, CTopicStore *source,
                         CTopicStore *target, bool checkOverlap, QString *protocol,
                         const CExchangePlacement *placement = nullptr);
    // Every coding of the other project whose text and code came along, read
    // once from its file in file order (the other store holds no coding
    // rows), into this project. A refused write sets CopyWriteFailed; false
    // when the other file could not be read to its end.
    bool CopyCodingsFromFile(CDataEngine *engine, IdMap &textMap, IdMap &codeMap,
                             CTopicStore *source);
    int CountTextCodingsOfCode(int codeId, int textId, CTopicStore *store);
    bool IsNewTextMemo(int textId, int position, const QString &title, CTopicStore *store);
    // Whether a write of the copy operations was refused since the last reset.
    bool CopyWriteFailed() const { return m_bCopyWriteFailed; }
    void ResetCopyWriteFailed() { m_bCopyWriteFailed = false; }
    // How many receiving texts the latest copy run read for their length.
    int CopyTextsMeasured() const { return m_nCopyTextsMeasured; }

    // Exchange files. Scopes: 0 every text (id ignored), 1 the texts of a
    // group, 2 one text. False without an engine, for an engine that is not
    // an exchange file, for another scope, and when the user cancels or a
    // write was refused (the file or the project is then as before).
    bool WriteExchangeFile(CDataEngine *engine, int scope, int id);
    bool ReadExchangeFile(CDataEngine *engine, int scope, int id);
    // Codes and Memos of every text and Codes of every code from the rows;
    // only changed rows are written and reported.
    bool RecountTextAndCodeCounters();
    // The commands' file work. Export: writes a new exchange file beside
    // `path` and puts it in place of `path` once complete. Import: reads a
    // private copy of the file at `path`, so the file itself stays as it is.
    // Both tell the user of every refusal through the message sink.
    bool ExportExchangeFile(const QString &path, int scope, int id);
    bool ImportExchangeFile(const QString &path, int scope, int id);
    void SetExchangeUi(CExchangeUi *ui) { m_pExchangeUi = ui; }

    // Teamwork files and the merge (tal_doc_merge.cpp). Each runs in one
    // transaction; a refused write leaves file and project as they were.
    bool WriteTeamworkFile(CDataEngine *engine);
    bool ReadTeamworkFile(CDataEngine *engine);
    bool MergeProject(CDataEngine *engine, bool replaceCodeMemos);
    bool CopyTextGroups(IdMap &textMap, IdMap &groupMap, IdMap &fieldMap, IdMap &codeMap,
                        CTopicStore *source, CTopicStore *target);
    bool CopyTextSets(IdMap &textMap, CTopicStore *source, CTopicStore *target);
    bool CopySetMembers(int sourceSetId, int targetSetId, IdMap &textMap, CTopicStore *source,
                        CTopicStore *target);
    bool CopyTextOwnMemos(IdMap &textMap, IdMap &codeMap, CTopicStore *source, CTopicStore *target);
    bool CopyGroupMemos(IdMap &groupMap, IdMap &codeMap, CTopicStore *source, CTopicStore *target);
    // The commands' file work, as for exchange files; the merge asks
    // `askReplace` (replace code memos?) once the other project is open.
    bool ExportTeamworkFile(const QString &path);
    bool ImportTeamworkFile(const QString &path);
    bool MergeProjectFile(const QString &path, const std::function<bool()> &askReplace);

    // Archives of the older program generation (tal_doc_legacy.cpp). The
    // prefix is a private folder with a trailing "/". Unpacking checks the
    // container and every member the conversion reads, and tells the user
    // which is damaged; nothing of the project is touched. The conversion
    // fills the open (new) project in one transaction; 8-bit texts use the
    // code page of g_charSet.
    bool ExtractLegacyArchive(const QString &archivePath, const QString &prefix,
                              QString *reason = nullptr);
    QString ReadLegacyProjectName(const QString &prefix) const;
    bool UnpackLegacyArchive(const QString &archivePath, const QString &prefix);
    bool ConvertOldProject(const QString &prefix, CRichTextDocument *scratch);

    // Code activation files (tal_doc_activation_file.cpp): the activated
    // codes' paths, UTF-16LE; loading clears the activation of every code
    // first and runs the retrieval. False, with a message, when the file
    // cannot be written or read.
    bool SaveCodeActivation(const QString &path);
    bool LoadCodeActivation(const QString &path);
    void ClearCodeActivation();

    // Tables for other programs (tal_doc_exports.cpp); false, with a
    // message and no file, when the file cannot be written.
    bool ExportVariables(const QString &path, const QList<int> *textIds, bool unicode);
    bool ExportTable(const QString &path, bool onlyActivated, bool unicode);
    int CountCodingsWithSubcodes(int textId, int codeId);
    CExchangeUi *GetExchangeUi() const { return m_pExchangeUi; }

    // -- project opening and loading --

    // Turns a path into an open engine that the caller owns, converting an
    // older project file (".tl2", ".t2k") into a new ".tl3" file first (the
    // old file is never changed). Null for an empty path and for a file that
    // cannot be converted or opened; the reason is shown through the message
    // sink, so a failed open never goes unexplained.
    // A file refused for the log beside it (not its own, or rows that do not
    // hang together) may be opened as it holds itself, with the log moved
    // aside, when the user agrees; `offerLogSetAside` false (a private copy
    // of another file) only reports the refusal.
    // A file read beside the project (an exchange or teamwork file, a project
    // to merge) is named as what it is: `words` hold the sentence that it
    // could not be read, and the one for a file that is no database of this
    // program.
    struct SecondFileWords {
        int unreadable = 0;  // the file's path (%s)
        int notDatabase = 0; // the file's path (%s)
        int otherKind = 0;   // a database of the other role: the file's path (%s)
    };
    CDataEngine *OpenProjectFile(const QString &path, const QString &dataType,
                                 bool offerLogSetAside = true,
                                 const SecondFileWords *words = nullptr);
    // Why an engine could not open or load the file at `path`, in the user's
    // words where there are any: the one explanation of every such refusal.
    static QString OpenFailureReason(const CDataEngine &engine, const QString &path);
    // Loads the project of the engine (owned by the document from now on) and
    // brings every pane up to date. `converted`: the file came from ".t2k".
    bool OnProjectOpened(CDataEngine *engine, bool converted);
    // Loads the stored topics of the engine into the document's store (target
    // null: the engine becomes the document's) or into the target store.
    // `codingRowsLater`: the codings' fields only, their rows are read once
    // by the copy that needs them.
    bool LoadProject(CDataEngine *engine, CTopicStore *target, bool showProgress,
                     bool codingRowsLater = false);
    // Loads one stored topic and lays the captions of the user's language
    // over its field names; a topic that cannot be loaded is left as the
    // engine left it.
    bool LoadStoredTopic(CDataEngine *engine, CTopic *topic, bool withRows = true);
    // Gives the topics that live in memory only their fields.
    void DefineMemoryTopics();
    // The activated texts and codes: activation lives in memory only and is
    // given back after memory was loaded from the file again, where the
    // objects still exist.
    struct KeptActivation {
        QList<int> texts;
        QList<int> codes;
    };
    KeptActivation KeepActivation();
    void GiveBackActivation(const KeptActivation &kept);
    // After the file refused a bulk write: the stored topics are loaded again,
    // so that memory holds what the file holds, and the panes start over as
    // after opening (outside the opening itself), each showing again what it
    // showed, with the activation as it was at the refusal, or `activation`
    // where the caller kept its own. The user is told once: of the refused
    // write, or `message` where the caller has its own; not at all without
    // `tell` (the caller asks the user instead).
    void RestoreAfterFailedWrite(const QString &reason, const QString &message = QString(),
                                 const KeptActivation *activation = nullptr, bool tell = true);
    // A write of a command (or of work the program did on its own) that the
    // file refused and that no step of it told of: memory is put back as the
    // file holds it, activation kept, and the user told once, with the
    // reason. Called by the project's database once the command has ended.
    void TellRefusedWrite();
    // Whether a path names an older project file that is converted on open.
    static bool IsOldProjectPath(const QString &path);
    // The ".tl3" path an older file is converted to at the given moment.
    static QString ConvertedProjectPath(const QString &oldPath, const QDateTime &now);

    // One-time migrations and the maintenance tasks a support technician
    // requests through the setup values "Support#1" to "Support#3".
    void MigrateRichText();
    void MigrateMemoParagraph();
    void MigrateCodingsType();
    void MigrateCodingsParagraph(bool forced);
    void MigrateCodingsTextGroup();
    // Codings, memos and links beyond the end of their text come into it;
    // paragraph ranges that run backwards are set forward. Once per project.
    void MendRangesOutsideTexts();
    // A topic's mark of the numbers given (see CTopic::GetKeyMark) that the
    // file keeps at the largest number there is, close to it, or far above
    // the largest key would stop new objects soon or at once: it is set back
    // to the largest key, and the opening says so. At every opening.
    void MendKeyMarks();
    QStringList m_keyMarkNotes; // what MendKeyMarks set back, for the user
    // Sets the sizes of the whole texts whose words an opening found to be of
    // another length than their row gives (FindUnreadableTexts) to that
    // length, in one write. At every opening.
    void MendTextSizes();
    // Notes for the user that the text's size, as its row holds it, is set
    // to `length`, the length of its words.
    void NoteTextSizeSet(int textId, qint64 length);
    QHash<int, qint64> m_textSizesToMend;
    QStringList m_textSizeNotes;
    // An edit gives the codings, links and kept codings whose words it took
    // an empty range while it goes on (an undo may bring the words back) and
    // removes them as it ends. Which ones an edit under way has parked so
    // goes to the file with the write that parked them (none once editing
    // ends); an opening removes those an edit cut off (the program killed)
    // left behind, where they are still empty.
    void NoteParkedMarks(int textId, const QList<std::pair<int, int>> &marks,
                         const QList<KeptCodingPlace> &kept);
    // Removes the parked marks of the text that are still empty, and the
    // parked kept codings, in one write; a line for each removed mark goes
    // to `removed` when given.
    void DropParkedMarks(int textId, const QList<std::pair<int, int>> &marks,
                         QList<KeptCodingPlace> kept, QStringList *removed = nullptr);
    void DropMarksWithoutWords();
    void MigrateColorFilterState();
    void CheckOptionsSetting();
    void RecountCodingCounters();
    void RunSupportTask1();
    void RunSupportTask2();
    void RunSupportTask3();

    // The text open in the document browser, and the variables list (topic 22).
    bool OpenText(int textId);
    // The panes are given the open text with its codings, memos and links.
    void ShowOpenText();
    bool OpenTextOfTextLink(int linkId);
    int FindOpenText();
    void BuildVariableListTopic();
    void AddVariableListRow(const FieldDef &definition);
    void RemoveVariableListRow(int fieldId);
    int FindTextVariableByName(const QString &name);

    // What the program gives the document for opening: its title (for the
    // window caption), the profile, and the word analysis's dictionary load.
    QString m_strAppTitle;
    std::function<QString(const QString &section, const QString &key)> m_readProfile;
    std::function<void(const QString &section, const QString &key, const QString &value)> m_writeProfile;
    std::function<bool(const QString &path)> m_loadDictionary;

    // -- word frequency analysis (the counting lives with the analysis) --

    // Splits the text (normalised in place) into words and adds each taken
    // word to the totals and, when given, to the column map; returns the
    // number of words taken.
    int TallyWords(QString &text, QHash<QString, int> &totals, QHash<QString, int> *column);
    bool IsStopWord(const QString &word);
    bool AddStopWord(const QString &word, int *position = nullptr);
    bool RemoveStopWord(const QString &word);
    void SetStopListText(QString &text, bool merge);
    void JoinWordList(QString &text);
    // Kind 0 totals only, 5 one column per text, 4 one per text set; the
    // segments are read only when the settings count retrieved segments.
    void RunWordFrequency(int kind, const CSegmentRefArray *segments);
    void DefineWordResultTopic(const CIdArray *columnKeys, int kind);
    bool CountAllWords(const CIdArray &texts, const CIdArray &textSets, int kind,
                       const CSegmentRefArray *segments);

    // Dictionary: categories and words in memory, kept in a dictionary file.
    bool WriteDictionaryFile(const QString &path, const CIdArray &categories, QString *error = nullptr);
    bool LoadDictionary(const QString &path, CIdArray *newKeys = nullptr);
    void CheckDictionaryPath();
    int FindCategoryWord(int categoryId, const QString &word);
    int GetDictWordCategory(int wordId);
    int FindDictionaryWords(int textId, const QString &text, const QString &word, int wordId,
                            bool wholeWord, bool caseSensitive, bool wordStart, int categoryId,
                            QList<DictionaryHit> &hits, int offset);
    bool AddDictionaryHit(int textId, int categoryId, int wordId, int end, int start, int offset,
                          QList<DictionaryHit> &hits);
    void GetUniqueDictionaryWords(CIdArray &ids);
    void CountDictionaryWords(int kind, const CSegmentRefArray *segments);
    static bool CompareHitsByWordAndText(const DictionaryHit &a, const DictionaryHit &b);
    static bool CompareHitsByTextAndEnd(const DictionaryHit &a, const DictionaryHit &b);

    // The table of dictionary categories per text, or per text and code.
    bool BuildCodeCategoryTable(const CIdArray &texts, const CIdArray &codes, int depth);
    // Copies the category columns of a table built per whole text into text
    // variables of the same names.
    void ResultColumnsToVariables();

    // -- reports --

    // Writes the project's counts under a centred bold title at the start of
    // the text; false, writing nothing, without an open project.
    bool WriteProjectInfo(CRichTextDocument *target);
    // Appends the block of every memo of the text anchored in first..last
    // (both included), in memo order; false only without a target.
    bool WriteTextMemos(CRichTextDocument *target, int textId, int first, int last);

    // Overview tables: the link pairs (topic 21) of one text or of all (0),
    // an anchor's paragraph and excerpt, and the rows of search hits (topic 9).
    void BuildLinkList(int textId);
    int GetAnchorExcerpt(int textId, int start, int end, QString &excerpt);
    struct SearchHitRow {
        int color = 0;
        int textId = 0;
        int start = 0;
        int end = 0; // -1: start plus the term's length
        int paragraph = 0;
        QString term;
        int category = 0;
    };
    // Replaces the rows of topic 9; sets m_nHitTextCount; false without the topic.
    bool SetSearchHitRows(const QList<SearchHitRow> &hits, bool listCategory);
    // The memos of the ids as rich text, built in `target`; false when the
    // file could not be written (an old file then stays as it was).
    bool ExportMemos(const QString &path, const CIdArray &ids, CRichTextDocument *target);
    // Appends the header lines and the rich text of one memo.
    void WriteMemoBlock(CRichTextDocument *target, const MemoRow &memo);

    // -- requests answered by the document --

    // Answers any request record a window sends its notify owner that the
    // document handles; false for codes it does not know.
    bool AnswerRequest(PaneRequest &request);
    bool OnRequestReadRow(RowRequest &request);
    bool OnRequestFieldDef(FieldDefRequest &request);
    // The read form of the object-information request.
    bool GetObjectInfo(ObjectInfoRequest &request);
    bool OnRequestCompareRows(RowCompareRequest &request);
    bool OnRequestSortRows(RowSortRequest &request);
    bool SetObjectFieldText(FieldTextRequest &request);
    bool OnRequestFieldValues(FieldValuesRequest &request);
    bool OnRequestFieldIds(FieldListRequest &request);
    bool OnRequestFieldNames(FieldListRequest &request);
    bool OnRequestRenameField(FieldRenameRequest &request);
    bool OnRequestAddField(FieldAddRequest &request);
    bool OnRequestDeleteField(FieldDeleteRequest &request);
    bool OnRequestSetFieldType(FieldTypeRequest &request);
    // Setup values of the open project; false without one.
    bool GetSetupValue(const QString &key, QString &value);
    bool SetSetupValue(const QString &key, const QString &value);
    bool DeleteSetupKey(const QString &key);
    bool GetSetupData(const QString &key, QByteArray &bytes);
    bool SetSetupData(const QString &key, QByteArray &bytes);

    int GetActivatedCount(int topic) const;
    bool IsTextActivated(int textId, int &index);
    bool IsObjectActivated(int topic, int id);
    bool IsTextLocked(int textId);
    // Flips the lock of a text; true when it is locked now.
    bool ToggleTextLock(int textId);
    int GetCodeCodingCount(int codeId);
    int GetTextOfTextLink(int linkId);
    // Whether a link waits for its second end.
    bool HasPendingLink();
    bool CompactProject(const QString &targetPath, QString &errorText);

    // Sums of the Codes counters shown beside the tree entries.
    int CountAllTextCodings();
    int CountGroupCodings(int groupId);
    int CountAllSetCodings();
    int CountSetCodings(int setId);
    int CountAllCodesetCodings();
    int CountCodesetCodings(int codesetId);

    // Two row copies reused by every comparison while a list sorts.
    RowCursor m_compareFirst;
    RowCursor m_compareSecond;

    // -- charts and portrait --

    // Co-occurrence of code A with each item's code: counts[i] is the number
    // of overlapping pairs of codings (with `nearby`: of segments taking part
    // in pairs that touch or lie within `distance` paragraphs); each item's
    // pairCount grows by its number of pairs. An item equal to A counts 0.
    void CountCodeCooccurrences(int codeA, CTreeRowArray &items, CDWordArray &counts, bool onlyActivated,
                                bool nearby, int distance);
    // The (at most ten) codes that co-occur most often with A into
    // m_topCodeIds / m_topCodeCounts; the items end sorted by pair count.
    void CollectTopCooccurringCodes(int codeA, CTreeRowArray &items);
    // Appends the item codes that co-occur with A, most pairs first.
    void GetCooccurringCodes(int codeA, CTreeRowArray &items, CIdArray &ids);
    // rows x columns counts of the code relations browser; the columns'
    // pair counters add up over all rows.
    void BuildCooccurrenceMatrix(CTreeRowArray &columns, const CTreeRowArray &rows, CDWordArray &matrix,
                                 bool onlyActivated, bool nearby, int distance);
    // codes x texts: the number of codings of each code in each text.
    void BuildCodeMatrix(const CIdArray &texts, const CTreeRowArray &codes, CDWordArray &matrix);
    // codes x paragraphs of one text: the colour of the first coding of the
    // code covering the paragraph, 0 for none. With subcodes only top-level
    // codes remain in `codes` and take their subcodes' codings.
    void BuildCodeParagraphMatrix(int textId, const CIdArray &paragraphs, CTreeRowArray &codes,
                                  CDWordArray &matrix, bool withSubcodes);
    // texts x paragraphs of indexes into `colors`, where each non-empty cell
    // starts a run of the colours of the codings covering it, ended by 0.
    void BuildParagraphColorMatrix(const CIdArray &paragraphs, const CIdArray &texts, CDWordArray &cells,
                                   CDWordArray &colors, bool activatedCodesOnly);
    // (codes + 1) x (conditions + 1): codings and coded texts per code and
    // condition, with totals in the last row and column.
    void BuildCrossTab(const CConditionArray &conditions, const CIdArray &codes, CDWordArray &codingMatrix,
                       CDWordArray &textMatrix, bool activatedOnly);

    // The document portrait of a text: `cells` colours and coding ids.
    bool BuildColorSegments(int textId, int cells, bool codingsOnly, bool mix, CDWordArray &colors,
                            std::vector<std::int32_t> &ids, bool activatedCodesOnly);
    static bool CountColorSegmentsInRange(const CColorPieceArray &pieces, double from, double to, int &count);
    static int CompareColorSegmentsByStart(const ColorPiece &a, const ColorPiece &b);

public:
    // A text whose stored words cannot be read whole is left out by whoever
    // comes across it, and noted here to be named to the user.
    void NoteUnreadableText(int textId);
    // Notes every text of the project whose stored value cannot be read
    // whole, and those whose size wants mending (MendTextSizes), judging
    // each by the ends of its value where they tell enough; an opening calls
    // it, so that each one names them, not only the first, whose corrections
    // read every text.
    void FindUnreadableTexts();
    // Held by a command that reads every text (word frequency, search,
    // exports, autocoding, retrieval with text, printing): the texts it left
    // out for being unreadable are named once, when the outermost such scope
    // ends, as left out of the command.
    class CSkippedTextsScope
    {
    public:
        explicit CSkippedTextsScope(CTalDoc &doc);
        ~CSkippedTextsScope();
        CSkippedTextsScope(const CSkippedTextsScope &) = delete;
        CSkippedTextsScope &operator=(const CSkippedTextsScope &) = delete;

    private:
        CTalDoc &m_doc;
        bool m_counted = false;
    };

    // Members, as the document's areas and the main frame use them directly.
    CDataEngine *m_pEngine = nullptr; // owned; null until a project is opened
    CTopicStore m_store;
    CPaneRegistry m_panes;
    CProjectOptions m_options;
    CPlainTextCache m_plainTexts;
    // Paragraph bounds of the texts, kept by one correction of an opening for
    // the next one that needs them; empty outside the corrections.
    QHash<int, QVector<int>> m_openTextBounds;
    int m_nOpenTextId = 0;      // text open in the document browser
    // While the open text is being edited its codings' stored ranges are
    // those of the text before the edit, until editing ends. This tells where
    // one stands now: 1 with its range in the edited text, -1 when the edit
    // took all its words, 0 where the stored range holds. Unset otherwise.
    std::function<int(int codingId, int &start, int &finish)> m_editedCodingRange;
    // While the open text is being edited: asked before another text takes
    // its place, so that the typed words are stored first; false keeps the
    // edited text open. Unset otherwise.
    std::function<bool()> m_releaseEditedText;
    // While the open text is being edited: told when one of its codings is
    // kept for the undo of an action, so that what is kept follows the edit
    // from where the coding stands in it. Unset otherwise.
    std::function<void(int action, int codingId)> m_editedCodingKept;
    // While the open text is being edited: stores the typed words with every
    // mark they moved, editing going on; false when they could not be
    // stored (the user has been told). Unset otherwise.
    std::function<bool()> m_storeEditedWords;
    int m_nHitTextCount = 0;    // different texts among the current search hits
    int m_nClipboardCodeId = 0; // code whose codings were cut or copied
    bool m_bCopyCodings = true; // paste copies (true) or moves them
    bool m_bCountActiveCodings = false;
    int m_nActivatedTexts = 0;
    int m_nActivatedCodes = 0;
    // While DeleteObjects runs: a retrieval made stale by one of its
    // deletions waits for the end of the batch.
    bool m_bDeletingBatch = false;
    bool m_bRetrievalStale = false;
    int m_nRetrievedCodings = 0;
    QString m_strProjectPath;
    int m_nProjectMemoId = 0;

    // Word analysis: owned by the word frequency analysis, only held here.
    QList<int> m_countedTextIds;
    int m_nWordTotal = 0;
    QStringList m_wordList; // stop list, sorted
    WordAnalysisSettings m_wordSettings;
    QString &m_strDictionaryPath; // the dictionary path of the settings
    QList<DictionaryHit> m_dictionaryHits;
    QList<DictionaryHit> m_categoryHits;
    // The dictionary file could not be read when the project opened: it is
    // never written over, so what it holds is not lost.
    bool m_bDictionaryUnreadable = false;

    int m_markerCodeIds[4] = {}; // marker codes of State bits 0x8, 0x20, 0x10, 0x40
    int m_topCodeIds[10] = {};
    int m_topCodeCounts[10] = {};
    int m_nContextObjectId = 0;

private:
    int AddCodeRow(CTopicStore &target, int parent, const QString &name, int stateFlags,
                   std::uint32_t color, QString *protocol);
    QString m_strTitle;
    bool m_bModified = false;
    CMessageSink *m_pMessages = nullptr;
    // While a project opens, failed writes are gathered and told once at its
    // end; the reason of the first one is kept.
    bool m_bOpening = false;
    bool m_bOpenWriteFailed = false;
    int m_nOpenRefusals = 0; // writes of the opening the file refused so far
    QString m_strOpenWriteFailure;
    bool m_bRestoring = false;
    bool m_bCopyWriteFailed = false;
    // Why a copy run stopped where no write was refused: the row of the
    // source that could not be copied, told in place of an empty reason.
    QString m_strCopyFailure;
    void FailCopy(const QString &why);
    CExchangeUi *m_pExchangeUi = nullptr;
    // During one copy run into a store: code paths already found there
    // (folded path -> id), and, where the run asks for it, code rows whose
    // counters are written once at the end instead of once per text.
    friend class CFileCopyRun;
    friend class CProjectCopyRun;
    // Loads a second database into a store and checks its contents; false,
    // with a message naming the file, when either fails. `codingRowsLater`
    // as for LoadProject: the codings are checked in the file.
    bool LoadSecondStore(CDataEngine *engine, CTopicStore &store, bool codingRowsLater = false);
    // Makes a new second database beside `path` for `write`, and puts it in
    // place of `path` once complete.
    bool WriteSecondFile(const QString &path,
                         const std::function<bool(CDataEngine *, const QString &temp)> &write);
    // Opens a private copy of the file at `path` in the role and hands it to
    // `read`; every refusal names the file in the `words` given.
    bool ReadSecondFile(const QString &path, const QString &role, const SecondFileWords &words,
                        const std::function<bool(CDataEngine *)> &read);
    // The refusal of a second file that could not be read, and why.
    QString SecondFileUnreadable(const QString &path, const QString &why) const;
    const SecondFileWords *m_pSecondFileWords = nullptr; // while ReadSecondFile runs
    bool CopyOwnMemos(bool groups, IdMap &ownerMap, IdMap &codeMap, CTopicStore *source,
                      CTopicStore *target);
    IdMap *m_pCopyMemoMap = nullptr; // source memo -> copy, while a merge runs
    // Codings and memos of the copy run that lay beyond the end of their
    // text, one line each, for the user once the run is kept.
    QStringList m_copyRangeNotes;
    // Whether m_copyRangeNotes name marks the opening removed.
    bool m_bMarksDropped = false;
    // Names the texts found unreadable since it was last called (their
    // stored words cannot be read: see CTopic::SetWholeBlobsOnly), once;
    // with `leftOut`, as texts a command left out.
    void TellUnreadableTexts(bool leftOut = false);
    // Says why no new object of the topic was made (every number is given),
    // once per command.
    void TellKeysUsedUp(int topicId);
    quint64 m_keysUsedUpToldIn = 0;
    int m_nSkippedTextsScopes = 0;
    // Shows the notes in one message under the heading (a string id).
    void TellCopyRangeNotes(int heading = 142304);
    int FindOrCreateCopyPath(const QString &path, CTopicStore *target, QString *protocol);
    void BeginCopyRun(CTopicStore *target, bool deferCodeWrites);
    void EndCopyRun();
    CTopicStore *m_pCopyTarget = nullptr;
    QHash<QString, int> m_copyPaths;
    // The length of a receiving text that copied ranges and anchors are held
    // against. Its stored size holds for every position up to it; only for a
    // position past it are the text's words read (a stored size may be
    // stale), at most once per run into the run's target. -1 while the words
    // were not read.
    int KnownCopyTextLength(const CTopicStore &target, int textId) const;
    // A copied coding's range held against the receiving text: `length`
    // starts as the text's known or stored length (`measured` false for a
    // stored one) and is measured here once a range reaches past it. A range
    // beyond the end is shortened (true) or left out (false), with a note.
    struct CopyTextLength {
        int length = 0;
        bool measured = false;
    };
    CopyTextLength CopyTextLengthOf(CTopicStore &target, int textId) const;
    bool FitCopiedCoding(CTopicStore &target, int textId, const QString &textName,
                         CopyTextLength &length, int targetCode, int &start, int &finish,
                         bool &moved, QString *protocol);
    int MeasureCopyText(CTopicStore &target, int textId);
    // A length read from the text's words by the caller, for the run to use.
    void NoteCopyTextLength(const CTopicStore &target, int textId, int length);
    QHash<int, int> m_copyTextLengths;
    int m_nCopyTextsMeasured = 0;
    bool m_bDeferCodeWrites = false;
    QSet<int> m_deferredCodes;
    // What the run learnt of the codes of its source (m_pCopyCodeSource):
    // the target code a source code went to (0: one the code tree never
    // reaches) with the source code's colour, and the source codes whose
    // memos need no second look. A text after text copy asks this for every
    // code of every text.
    struct CopyCodeTarget {
        int target = 0;
        int color = 0;
    };
    const CTopicStore *m_pCopyCodeSource = nullptr;
    QHash<int, CopyCodeTarget> m_copyCodeTargets;
    QHash<int, int> m_copyTargetsTaken; // target code -> the source code it came from
    bool m_bCopyTargetsShared = false; // two source codes went to one target code
    QSet<int> m_copyCodeMemosDone;
    // Whether the run's knowledge of the codes holds for this pair of stores.
    bool KnowsCopyCodes(const CTopicStore *source, const CTopicStore *target);
    void NoteCopyCodeTarget(int sourceCode, int targetCode, int color);
    void ForgetCopyCodes();
    // The stored rich texts of the source's codings, read in one pass in file
    // order while a run copies them text by text (null: read by key).
    CStoredBlobStream *m_pCopyBlobs = nullptr;

    // The latest coding action as last found, good while the codings' change
    // stamp is `stamp`; `key` is the coding that gave the code.
    struct LatestCodingAction {
        quint64 stamp = 0;
        int action = 0;
        int codeId = 0;
        int key = 0;
    };
    mutable LatestCodingAction m_latestAction;
};
