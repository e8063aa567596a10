#pragma once

#include "panes/base_view.h"
#include "panes/browser_edit_history.h"
#include "panes/browser_edit_source.h"
#include "panes/browser_marks.h"
#include "panes/coding_filter_target.h"
#include "panes/pane_wnd.h"
#include "platform/rich_text_document.h"

#include <QColor>
#include <QPixmap>
#include <QString>

#include <optional>

class CBrowserEditCtrl;
class CBrowserHeader;
class CCodingStripesWnd;
class CMemoColumnWnd;
class CParagraphColumnWnd;
class CProfile;
class CRTFTipCtrl;
class CRichTextDocument;

// Control ids of the browser's children.
enum BrowserChildId : int {
    IDC_BROWSER_MEMOS = 502,
    IDC_BROWSER_STRIPES = 503,
    IDC_BROWSER_PARAGRAPHS = 504,
    IDC_BROWSER_HEADER = 505,
    IDC_BROWSER_EDITOR = 506,
};

// Caption commands of the browser.
enum BrowserCommand : int {
    ID_BROWSER_CODINGS_MENU = 20111,
    ID_BROWSER_EXPORT = 657,
    ID_BROWSER_PRINT = 602,
};

// Where the browser keeps its settings; ".tab" template of the numbered export.
inline constexpr char BROWSER_PROFILE_SECTION[] = "TextCoderWindow";
inline constexpr char BROWSER_TEMPLATE_FILE[] = "Template.tab";

// Result of the text export.
enum BrowserExportResult : int {
    EXPORT_OK = 0,
    EXPORT_NO_TEMPLATE = 1,   // the template is missing or unreadable
    EXPORT_BAD_TEMPLATE = 2,  // the template holds no usable row layout
    EXPORT_NO_EDITOR = 3,     // no scratch editor could be made
    EXPORT_WRITE_FAILED = 4,  // the target could not be written
};

// The row layout of the numbered export, read from the template: the rich
// text before the first row, one row with the places of the number and the
// text, one gap row, and the rich text after the last row.
struct NumberedExportTemplate
{
    QByteArray head;
    QByteArray row;  // holds the markers for the number and the text
    QByteArray gap;  // holds the marker for the text
    QByteArray tail;
    bool Parse(const QByteArray &rtf);
};

// The pane that shows one text of the project with its codings as stripes,
// its memos as icons, its paragraph numbers and links, and lets the user edit
// it with every mark kept in step.
class CDocumentBrowserWnd : public CPaneWnd,
                            public CBrowserEditSource,
                            public CCodingFilterTarget,
                            public CPaneViewClient
{
    Q_OBJECT

public:
    explicit CDocumentBrowserWnd(QWidget *parent = nullptr);
    ~CDocumentBrowserWnd() override;

    // Settings come from this profile and go back to it on destruction.
    void SetProfile(CProfile *profile);
    void LoadSettings();
    void SaveSettings();
    void SetMemoIcons(const QList<QPixmap> *icons);
    // The program folder that holds the export template.
    void SetProgramDir(const QString &dir) { m_programDir = dir; }

    // -- CPaneObserver --
    bool ShowsObject(int topic, int id) override;
    void OnObjectsAdded(int topic, const QList<int> &ids, int parentTopic, int parentId) override;
    void Reload() override;
    bool OnObjectInserted(int topic, int id, int position, int parentTopic, int parentId,
                          bool select) override;
    bool BeginLabelEdit(int, int) override { return false; }
    // Codings of the open text go with one layout of the stripes for all.
    void OnObjectsRemoved(int topic, const QList<int> &ids) override;
    void OnObjectRemoved(int topic, int id) override;
    void OnObjectChanged(int topic, int id) override;
    // Codings, memos and links of the open text: one layout for the batch.
    void OnObjectsChanged(int topic, const QList<int> &ids) override;
    int OnDragOver(unsigned type, unsigned id, int x, int y) override;
    bool OnDrop(unsigned type, unsigned id, int x, int y) override;
    bool OpenObject(int topic, int id) override;
    // The open text comes back after a reload where it was scrolled to, with
    // its selection.
    void KeepView() override;
    void GiveBackView() override;

    // -- CPaneViewClient --
    void GetPaneCommands(int *commandIds, int capacity) override;
    void OnPaneCommand(int commandId) override;

    // -- CBrowserEditSource --
    bool IsEditMode() const override { return m_editMode; }
    void SetEditMode(bool on) override;
    bool HasUnstoredEdits() const override;
    QByteArray StreamOutEditedRtf() override;
    int GetEditedTextLength() const override;
    void ApplyLinkFormat() override;
    bool NextChangedCoding(CodingRow &coding, bool &deleted, bool reset) override;
    bool NextChangedMemo(int &memoId, int &position, bool &deleted, bool reset) override;
    bool NextChangedLink(LinkRow &link, bool &deleted, bool reset) override;
    int ParagraphAt(int position) const override { return m_marks.ParagraphAt(position, true); }
    int EditedCodingRange(int codingId, int &start, int &finish) const override;
    void TakeStoredCodingRange(int codingId) override;
    void FollowKeptCodings(const QList<KeptCodingPlace> &kept) override;
    void FollowKeptCoding(int action, int codingId) override;
    QList<KeptCodingPlace> TakeMovedKeptCodings() override;
    void BeginWriteBack() override;
    void EndWriteBack(bool stored, bool editingGoesOn = false) override;

    // -- CCodingFilterTarget --
    bool GetShowCodeNames() const override;
    void SetShowCodeNames(bool show) override;
    bool GetStripeTipDetails() const override;
    void SetStripeTipDetails(bool details) override;
    bool GetUserFilter() const override { return m_marks.userFilterOn; }
    void SetUserFilter(bool on) override { m_marks.userFilterOn = on; }
    bool GetActivatedCodesFilter() const override { return m_marks.activatedFilterOn; }
    void SetActivatedCodesFilter(bool on) override { m_marks.activatedFilterOn = on; }
    QString GetFilterUser() const override { return m_marks.filterUser; }
    void SetFilterUser(const QString &author) override { m_marks.filterUser = author; }
    void UpdateLayout() override;

    // -- the text --
    int GetOpenTextId() const { return m_openTextId; }
    CBrowserEditCtrl *Editor() const { return m_editor; }
    const CBrowserMarks &Marks() const { return m_marks; }
    int ParagraphAt(int position, bool strict) const { return m_marks.ParagraphAt(position, strict); }
    void RangeParagraphs(int start, int end, int &startPara, int &finishPara) const
    {
        m_marks.RangeParagraphs(start, end, startPara, finishPara);
    }
    bool GetSelection(int &start, int &end) const;
    QString GetTextRange(int start, int end, int limit) const;
    QByteArray GetTextRtf() const;
    QByteArray GetSelectionRtf() const;
    QByteArray GetRangeRtf(int start, int end) const;
    QString GetOpenTextName();
    QString GetCodingLabel(int index);
    bool SelectParagraph(int n, bool toTop);
    void ExtendSelectionToParagraph(int n);
    bool ShowCoding(int codingId);
    void ShowRange(int p, int q);
    bool ShowMemo(int memoId);
    bool ClearText();
    int LineStartAtY(int y) const;
    void ScrollLines(int lines);
    // A memo icon dropped at a y of the memo column: the memo's new anchor.
    void MoveMemoTo(int memoIndex, int y);

    // Edit mode text commands.
    void ToggleBold();
    void ToggleItalic();
    void ToggleUnderline();
    void SetFontSize(int points);
    void SetFontName(const QString &face);
    // Colour of the selection; the editor turns grey behind white text.
    void SetTextColor(const RichCharFormat &format, bool grey);
    // The selection's character format, for the format bar.
    RichCharFormat GetSelectionCharFormat() const;
    // Alignment of the paragraphs of the selection, in and out of edit mode;
    // it moves no mark and flags no coding as changed.
    void SetParagraphAlignment(Qt::Alignment alignment);
    Qt::Alignment GetParagraphAlignment() const;
    void UpdateHover();
    void RedrawStripes();
    // Undo and redo keep the marks in step with the text.
    void Undo();
    void Redo();
    void UndoAll();
    void WrapLines(int n);
    void ToggleGeoLinksBar();
    bool IsGeoLinksBarShown() const;
    void SetGeoLinkPositions(const QVector<int> &positions);
    // Writes the open text as rich text, whole or as a numbered table.
    // A failed write gives its reason in `error`, when given.
    int ExportToFile(const QString &path, bool numbered, QString *error = nullptr);

    // Link tips: the text, and the rich text when there is one. True for a
    // plain text.
    bool GetLinkTip(int index, QString &text, QByteArray &rtf);
    void FollowLink(int index);
    // The link under the last right click (0 none), for the delete command.
    int MenuLinkId() const { return m_menuLinkId; }
    void SetMenuLinkId(int id) { m_menuLinkId = id; }
    // The address of the hyperlink last clicked in the text.
    const QString &ClickedAddress() const { return m_clickedAddress; }

    // -- layout --
    void LayoutChildren();
    bool IsColumnBefore(int a, int b) const;
    int GetColumnOffset(int column) const;
    int StripeWidth() const { return m_stripeWidth; }
    int RequiredStripeWidth() const { return m_requiredStripeWidth; }
    void SwapHeaderColumns();
    CCodingStripesWnd *Stripes() const { return m_stripes; }
    CMemoColumnWnd *MemoColumn() const { return m_memoColumn; }
    CRTFTipCtrl *LinkTip() const { return m_linkTip; }
    CParagraphColumnWnd *ParagraphColumn() const { return m_paragraphColumn; }
    // How many relayouts ran (for tests of batched additions).
    int RelayoutCount() const { return m_relayoutCount; }

signals:
    // Edited text must be written back before the browser forgets it.
    void LeaveEditModeRequested();
    // A link was clicked: the partner link's id (0 for a detected address)
    // and 1 for a file link or address.
    void FollowLinkRequested(int linkId, int file);
    // Caption commands 602 and 657, for the frame.
    void CommandRequested(int commandId);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;

private:
    void Clear(bool redraw, bool clearText);
    bool AddCoding(const CodingRow &row, bool relayout);
    bool ChangeCoding(const CodingRow &row, bool relayout, int hint = -1);
    bool RemoveCoding(int id, bool relayout);
    // A coding's, memo's or link's mark takes its stored row; false without
    // a mark. `hint`: where a coding's mark stood last.
    bool ChangeMarkFromRow(int topic, int id, bool relayout, int hint = -1);
    bool AddMemo(const MemoRow &row, bool relayout);
    bool ChangeMemo(const MemoRow &row, bool relayout);
    bool RemoveMemo(int id, bool relayout);
    bool AddLink(const LinkRow &row);
    bool ChangeLink(const LinkRow &row, bool redraw);
    bool RemoveLink(int id);
    void AskCodeLook(CodingMark &mark);
    bool IsCodeActivated(int codeId);
    bool FilterCoding(int index);
    void FilterCodings();
    void RelayoutCodings();
    // A memo column that may narrow follows its memos exactly; one that may
    // not keeps its width when its memos need less.
    void RelayoutMemos(bool mayNarrow = true);
    void Relayout(bool memosMayNarrow);
    void PlaceAll();
    void RebuildParagraphTable();
    void UpdateParagraphWidth();
    // The width of the stripe column that shows every label whole, up to
    // half the browser.
    int FittedStripeWidth() const;
    // Half the browser: the most a fitted column takes.
    int MaxFittedStripeWidth() const;
    // A column at its least or fitted width that the user has not dragged,
    // with code names shown.
    bool CanFitStripeWidth() const;
    // Such a column is narrower than its labels need.
    bool LabelsWantRoom() const;
    // The width the settings keep: the user's, never a fitted one.
    int StoredStripeWidth() const;
    void UpdateExtraSelections();
    // A relayout because the editor laid more of the text out (or again)
    // does not narrow the memo column: narrowed, the column would widen the
    // text, whose new layout would count the memos anew and widen the column
    // again, so that the text would never be laid out whole.
    void ScheduleRelayout(bool layoutProgressed = false);
    bool ReadRow(int topic, int id, RowCursor &cursor, bool blobs);

    void OnContentsChange(int position, int removed, int added);
    void OnUndoStepAdded();
    void AfterMarksMoved(const EditOutcome &outcome);
    void OnEditorScrolled();
    void OnEditorMouseMove(const QPoint &pos);
    void OnEditorMouseRelease(const QPoint &pos, Qt::MouseButton button);
    void OnEditorContext(const QPoint &global);
    void OnHeaderMoved();
    void OnHeaderResized(int section, int oldSize, int newSize);
    void OnHeaderDoubleClicked(int section);
    QString RawText(int position, int length) const;
    CRichTextDocument &Core() const;

    CBrowserHeader *m_header = nullptr;
    CBrowserEditCtrl *m_editor = nullptr;
    CMemoColumnWnd *m_memoColumn = nullptr;
    CCodingStripesWnd *m_stripes = nullptr;
    CParagraphColumnWnd *m_paragraphColumn = nullptr;
    mutable CRichTextDocument *m_core = nullptr; // over the editor's document

    CBrowserMarks m_marks;
    CProfile *m_profile = nullptr;
    QString m_programDir;
    int m_openTextId = 0;
    // What KeepView noted: the text, its selection and the scroll position.
    struct KeptView {
        int textId = 0;
        int anchor = 0;
        int position = 0;
        int top = 0;
    } m_keptView;
    bool m_editMode = false;
    bool m_applyingFormat = false; // our own format changes are no edits
    bool m_undoing = false;
    bool m_writingBack = false;
    // The marks as they were when the write-back began, while it runs.
    std::optional<CBrowserMarks> m_marksBeforeWriteBack;
    // A reload of memory while the text is edited, from KeepView to
    // GiveBackView (see Reload).
    enum class ReloadWhileEditing { None, TakeMarks, KeepMarks };
    ReloadWhileEditing m_reloadWhileEditing = ReloadWhileEditing::None;
    bool m_relayoutPending = false;
    bool m_relayoutNarrows = false; // the pending relayout may narrow the memo column
    bool m_layoutAfterWriteBack = false;
    // The text changed since the paragraph table was built.
    bool m_paragraphsStale = true;
    int m_relayoutCount = 0;
    int m_menuLinkId = 0;
    QString m_clickedAddress;
    int m_tipLink = -2;
    // The link's tip: its target's name and rich text.
    CRTFTipCtrl *m_linkTip = nullptr;

    // The text as it was before the last change, to trim what Qt reports.
    QString m_prevText;
    // The marks' side of the editor's undo stack.
    CEditHistory m_history;
    // A move the editor announced, applied with its change report.
    struct PendingMove
    {
        int from = 0;
        int length = 0;
        int to = 0;
    } m_pendingMove;

    int m_headerOrder[2] = {0, 1};
    int m_stripeWidth = 23;
    int m_memoWidth = 23;
    int m_paragraphWidth = 23;
    int m_requiredStripeWidth = 23;
    // The user has set the stripe column's width by dragging the divider.
    bool m_stripeWidthDragged = false;
    // The stripe column may grow to its labels: while a text is being
    // opened, after the browser changed its size, and when a label has no
    // room; it never grows for anything else, so that the text does not
    // shift under the user's hand.
    bool m_stripeFitOpen = false;
    // The browser changed its size, or the text opened before its layout was
    // done: the column fits once the text is laid out.
    bool m_stripeFitWaiting = false;
    // The column's width is the one fitted to the labels, not one the user
    // chose; it is not kept in the settings.
    bool m_stripeWidthFitted = false;
    bool m_printing = false;
    QColor m_dividerColor;
};
