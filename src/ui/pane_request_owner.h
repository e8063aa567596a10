#pragma once

class QWidget;
struct PaneRequest;

// Requests of windows that show project objects (the records of
// data/pane_records.h) go to the window's notify owner: its owner window when
// one is set, otherwise its parent. The owner answers synchronously; the
// sender reads the answer from the record when the call returns. The owner is
// the one of ui/notify_owner.h: one owner, one walk for requests and control
// notifications alike.

// Sets (or, with null, clears) the owner window of a window. The owner is
// watched: when it is destroyed the parent becomes the notify owner again.
void SetPaneRequestOwner(QWidget *window, QWidget *owner);

// The owner window when one is set, else the parent; null when neither exists.
QWidget *GetPaneRequestOwner(const QWidget *window);

// Delivers the request to the first receiver (CPaneRequestReceiver) on the way up
// from the window's notify owner; plain container widgets on the way (layouts,
// splitters, scroll areas) pass it on unchanged. False, with the record left
// as it was, when there is no receiver or it did not handle the request.
bool SendPaneRequest(const QWidget *window, PaneRequest &request);
