#pragma once

#include "ui/editor_lifetime.h"

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>

class CRichEdit50Ctrl;

// Message number of the end of an in-place edit (accepted = 1, cancelled = 0).
constexpr int UM_CELL_EDIT_DONE = 0x406;

class CREdit4List;

// The window told when an in-place edit ends. It reads the editor's text and
// item while it handles the call; the editor goes right after the call.
class CCellEditOwner
{
public:
    virtual ~CCellEditOwner() = default;
    virtual void OnCellEditDone(CREdit4List *editor, bool accepted) = 0;
};

// The one-line editor that trees and lists put over an item to rename it or
// change a value in place. One exists at a time: Enter accepts, Escape
// cancels (keys typed into it; keys meant for another window stay theirs), a
// click or wheel turn outside it or the focus leaving it accepts; the owner is
// then told and the editor goes. Clicks on it are its own: they never reach the list beneath.
class CREdit4List : public QWidget
{
    Q_OBJECT

public:
    static constexpr int EDIT_CONTROL_ID = 100;

    // Ends an editor that is still open, without a result.
    CREdit4List();
    ~CREdit4List() override;

    // rect is in the parent's coordinates; owner is told of the result (the
    // parent when null). False when the window could not be made.
    bool Create(QWidget *parent, QWidget *owner, const QRect &rect, const QString &text,
                int textLimit, int item);

    // The edited text, trimmed on both sides.
    QString GetText();
    int GetItem() const { return m_item; }
    CRichEdit50Ctrl *EditControl() const { return m_edit; }

    // Tells the owner and removes the editor.
    void EndEdit(bool accepted);
    // Removes the open editor without telling anybody.
    static void DestroyActive();
    static CREdit4List *Active();
    // Accepts the open editor when it lies in `window`, as a click elsewhere
    // would; for keys that move the focus on. False when none was open there.
    static bool AcceptActiveIn(const QWidget *window);
    // The open editor's rectangle in screen coordinates.
    static QRect ActiveRect();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void Dispose();
    // Whether `object` is the editor or lies inside it, popups it opened too.
    bool Holds(const QObject *object) const;

    QString m_text;
    int m_item = 0;
    int m_limit = 0;
    CRichEdit50Ctrl *m_edit = nullptr;
    QPointer<QWidget> m_owner;
    CEditorLifetime m_lifetime;
};
