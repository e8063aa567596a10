#pragma once

#include <QList>
#include <QPixmap>
#include <QPointer>

#include "ui/wait_popup.h"

class QWidget;

// The main window's side of the wait popup: at most one popup at a time,
// published through g_pWaitPopup while it is shown, so that long operations
// can move its text.
class CWaitPopupOwner
{
public:
    CWaitPopupOwner() = default;
    ~CWaitPopupOwner();
    CWaitPopupOwner(const CWaitPopupOwner &) = delete;
    CWaitPopupOwner &operator=(const CWaitPopupOwner &) = delete;

    // The window the popup is centred over and the 36-pixel icons it shows.
    void SetOwnerWindow(QWidget *owner) { m_owner = owner; }
    void SetImages(const QList<QPixmap> *images) { m_images = images; }

    // Replaces a popup that is still shown by a new one with the icon (-1 for
    // none). False, with no popup left, when the window cannot be made.
    bool Show(int iconIndex);
    // Closes the popup; nothing when none is shown.
    void Close();
    CWaitPopup *Popup() const { return m_popup; }

private:
    QPointer<QWidget> m_owner;
    const QList<QPixmap> *m_images = nullptr;
    QPointer<CWaitPopup> m_popup; // cleared when the owner window takes it down
};
