#pragma once

#include "ui/view_frame.h"

#include <QPointer>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QWidget>

class CFlatIconButton;
class CPaneWnd;
class QMimeData;
class QPainter;

// What a pane may offer the view that hosts it, beyond the pane interface:
// the commands of the caption's buttons, whether it takes dropped ".rtf"
// files, and the commands themselves. Panes that offer none need not
// implement it.
class CPaneViewClient
{
public:
    virtual ~CPaneViewClient() = default;
    // Writes up to `capacity` command ids, 0 where the pane has no command.
    virtual void GetPaneCommands(int *commandIds, int capacity)
    {
        (void)commandIds, (void)capacity;
    }
    virtual bool AcceptsDroppedFiles() const { return false; }
    // A caption button of the pane's own was pressed.
    virtual void OnPaneCommand(int commandId) { (void)commandId; }
    // The tool tip of a caption button whose command number the frame's
    // menus use for something else; empty: the command's own.
    virtual QString GetPaneCommandTip(int commandId) const
    {
        (void)commandId;
        return QString();
    }
};

// Control ids of the caption buttons.
constexpr int VIEW_CLOSE_BUTTON_ID = 1;
constexpr int VIEW_MAXIMIZE_BUTTON_ID = 2;
constexpr int VIEW_FIRST_COMMAND_BUTTON_ID = 1990;
constexpr int VIEW_COMMAND_BUTTONS = 7;

// Pane command ids of the four main views.
constexpr int PANE_WHITE_VIEW = 0x8001;
constexpr int PANE_BLAU_VIEW = 0x8002;
constexpr int PANE_BLACK_VIEW = 0x8003;
constexpr int PANE_GREEN_VIEW = 0x8004;

// A view of the main window: a caption bar across its top (icon, title and the
// pane's own text, the pane's command buttons, maximise/restore and close) and
// one pane window below it. The panes belong to the frame and outlive the
// views: the first update takes the pane from the frame, destruction hides it
// and gives it back. The view is also where project objects and files are
// dropped on its pane.
class CBaseView : public QWidget, public CDocumentView
{
    Q_OBJECT

public:
    static constexpr int BUTTON_SIZE = 20;
    static constexpr int COMMAND_BUTTON_WIDTH = 22;
    static constexpr int DEFAULT_CAPTION_HEIGHT = 26;

    explicit CBaseView(QWidget *parent = nullptr);
    ~CBaseView() override;

    virtual const char *ClassName() const { return "CBaseView"; }

    // Takes the pane from the frame, makes the caption buttons and lays out.
    virtual void OnInitialUpdate();
    // Called by the frame when the view gains or loses the activation; an
    // activated view takes the keys into its pane unless `takeKeys` is off
    // or they are in the view already.
    virtual void OnActivateView(bool activate, bool takeKeys = true);
    // The pane's text changed: re-read it and repaint the caption. Answers 1.
    int OnUpdateCaption();
    // The drag-scroll test found the point near an edge; the view never
    // scrolls itself, the pane may.
    bool OnScroll(unsigned scrollCode);

    // Drag and drop of project objects over the view, as the pane decides:
    // the answer is a drop effect (0 none). Points are in screen coordinates.
    int OnDragOver(const QMimeData *data, QPoint screenPoint);
    // The project object a drag carries: its payload, or the browser's selection
    // (type 15, id 0) while the browser's editor has the focus.
    bool DraggedObject(const QMimeData *data, int &type, int &id) const;
    void OnDragLeave();
    bool OnDrop(const QMimeData *data, QPoint screenPoint);
    // Files dropped from the desktop: the ".rtf" ones go to the pane.
    void OnDropFiles(const QStringList &paths, QPoint screenPoint);
    bool AcceptsFiles() const { return m_acceptFiles; }

    // State the caption is drawn from.
    int PaneCommandId() const { return m_paneCommandId; }
    bool IsActive() const { return m_active; }
    int CaptionIcon() const { return m_captionIcon; }
    int CaptionHeight() const { return m_captionHeight; }
    QString CaptionTitle() const { return m_captionTitle; }
    QString PaneText() const { return m_paneText; }
    QWidget *Pane() const { return m_pane; }
    int CommandId(int position) const;
    CFlatIconButton *CloseButton() const { return m_closeButton; }
    CFlatIconButton *MaximizeButton() const { return m_maxButton; }
    CFlatIconButton *CommandButton(int position) const;
    // Bitmap the maximise button shows now (129 maximise, 130 restore).
    int MaximizeBitmap() const { return m_maxBitmap; }

    // Where the caption's parts go for the client width and the width of the
    // caption text.
    struct CaptionGeometry {
        QRect textRect;
        int reserved = 0; // width the buttons and icon need
        bool showText = false;
        bool showIcon = false;
        QPoint iconPos;
    };
    CaptionGeometry ComputeCaptionGeometry(int clientWidth, int textWidth) const;
    // Title, and ": " and the pane text when there is one.
    QString CaptionText() const;
    // Paints the caption band.
    void OnDraw(QPainter &painter);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

    // Set by the concrete views.
    int m_paneCommandId = 0;
    int m_captionIcon = 0;
    QString m_captionTitle;

private:
    void Layout();
    void SetMaximizeLook(bool singlePane);
    void ApplyButtonLook(CFlatIconButton *button) const;
    // Command, close and maximise buttons; a missing one is null.
    QList<CFlatIconButton *> CaptionButtons() const;
    void UpdateButtons();
    void OnCloseClicked();
    void OnMaximizeClicked();
    void OnCommandClicked(int position);
    CPaneWnd *PaneObject() const;
    QFont CaptionFont() const;

    bool m_active = false;
    int m_captionHeight = 0;
    int m_iconWidth = 0;
    int m_iconHeight = 0;
    QString m_paneText;
    QPointer<QWidget> m_pane;
    CFlatIconButton *m_closeButton = nullptr;
    CFlatIconButton *m_maxButton = nullptr;
    CFlatIconButton *m_commandButtons[VIEW_COMMAND_BUTTONS] = {};
    int m_commandIds[VIEW_COMMAND_BUTTONS] = {};
    int m_maxBitmap = 0;
    bool m_acceptFiles = false;
};

// Asks the view that hosts the pane to re-read the pane's text (a pane calls
// it after changing its window title). 0 when the pane is in no view.
int UpdateViewCaption(QWidget *pane);
