#pragma once

#include <QList>
#include <QPixmap>

class CTalDoc;
class QFont;
class QWidget;

// What the views and splitters of the main window need of the window that
// holds them. The main frame implements it; tests use a small fake. The views
// find it as their nearest enclosing widget that implements it.
class CViewFrame
{
public:
    virtual ~CViewFrame() = default;

    // The document a view attaches to when it is created without one; null
    // while the frame holds none.
    virtual CTalDoc *GetFrameDocument() const = 0;
    // The pane a view hosts: by its pane command id (0x8001 to 0x8004), or with
    // id 0 by the view's class name. Null for anything else.
    virtual QWidget *GetPaneWindow(int paneCommandId, const char *viewClassName = nullptr) = 0;
    // True while one view fills the frame as maximised.
    virtual bool IsSinglePane() const = 0;
    // The caption icons of the views; image 0 gives the icon size. May be null.
    virtual const QList<QPixmap> *GetCaptionImages() const = 0;
    // The text editor of the document browser pane (null when there is none):
    // while it has the focus, a drag over a view is the browser's selection.
    virtual QWidget *GetBrowserEditor() const = 0;

    // The active view. SetActiveView tells the views that lose and gain the
    // activation through CBaseView::OnActivateView.
    virtual QWidget *GetActiveView() const = 0;
    virtual void SetActiveView(QWidget *view) = 0;

    // A view's maximise/restore button and its close button. `view` is the
    // view that asks; the frame may destroy it while it handles the call, so
    // views make these calls from the event loop, never from inside their own
    // handlers.
    virtual void OnMaximizePane(int paneCommandId, QWidget *view) = 0;
    virtual void OnClosePane(int paneCommandId, QWidget *view) = 0;

    // The shared UI font, whether the large UI font is in use, and the UI
    // language (6 and 7 are the Chinese languages, whose bold captions need
    // more room).
    virtual QFont GetGuiFont() const = 0;
    virtual bool IsBigFont() const { return false; }
    virtual int GetUiLanguage() const { return 0; }
};

// The nearest ancestor of the widget (the widget itself excluded) that is a
// view frame; null when there is none.
CViewFrame *FindViewFrame(const QWidget *widget);

// A window that shows the document: the views of the main window carry the
// document they were attached to.
class CDocumentView
{
public:
    virtual ~CDocumentView() = default;
    CTalDoc *GetDocument() const { return m_pDocument; }
    void AttachDocument(CTalDoc *document) { m_pDocument = document; }

private:
    CTalDoc *m_pDocument = nullptr;
};

// A view class that splitters and the frame create by name.
struct CViewClass {
    const char *className = nullptr;
    QWidget *(*create)() = nullptr; // a new view without a parent
};
