#pragma once

#include <QWidget>

// A control that reports to its owner fills this header and hands it to the
// owner in a synchronous call; the owner answers before the call returns.
struct NotifyHeader {
    QWidget *from = nullptr; // the control
    int idFrom = 0;          // its control id
    int code = 0;            // what happened
};

// Common notification codes.
constexpr int NM_DBLCLK = -3;

// Implemented by windows that receive their controls' notifications.
class CNotifyReceiver
{
public:
    virtual ~CNotifyReceiver() = default;
    // `param` is what the sender passes along (usually its control id).
    virtual void OnNotify(int param, NotifyHeader *header) = 0;
};

// The notify owner of a window is its owner window when one is set, otherwise
// its parent. Setting null (or the window itself) clears the owner. The owner
// is watched: once it is destroyed the parent takes its place again.
void SetNotifyOwner(QWidget *control, QWidget *owner);
// The owner window while it exists, else the parent; null when neither exists.
QWidget *GetNotifyOwnerWindow(const QWidget *window);

// Bounds the walk up the owner chain, so that owners set in a circle cannot
// make a message run forever.
constexpr int MAX_NOTIFY_HOPS = 256;

// The first window of type Receiver on the way up from the window's notify
// owner, each step going to the notify owner of the window before. Windows on
// the way that are no receivers (layout containers, splitters, scroll areas,
// hosting windows) pass the message on unchanged. Control notifications and
// pane requests both travel this way.
template <class Receiver> Receiver *FindNotifyReceiver(const QWidget *window)
{
    QWidget *owner = GetNotifyOwnerWindow(window);
    for (int hop = 0; owner && hop < MAX_NOTIFY_HOPS; ++hop) {
        if (auto *receiver = dynamic_cast<Receiver *>(owner))
            return receiver;
        owner = GetNotifyOwnerWindow(owner);
    }
    return nullptr;
}

// The receiver of the control's notifications, or null.
CNotifyReceiver *NotifyOwner(const QWidget *control);

// Sends `code` from `control` to its owner; false when there is none.
bool SendNotify(QWidget *control, int param, int code);
