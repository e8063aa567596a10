#pragma once

#include <QEventLoop>
#include <QString>

#include <functional>

class QObject;

// The connection to the display can break under the running program: the X
// server stops without asking the programs, a remote connection goes. Qt's
// X11 plugin then says "The X11 connection broke" and ends the process with
// exit(1) from inside the event loop, which would run the static destructors
// under live windows and lose what the user typed. While a `CDisplayLoss`
// lives, that message runs `onLost` first, on the GUI thread, once: it stores
// what it can without showing anything and gives the exit status, with which
// the process then ends at once. One object at a time.
class CDisplayLoss
{
public:
    // `onLost` gives the exit status of the process.
    explicit CDisplayLoss(std::function<int()> onLost);
    ~CDisplayLoss();
    CDisplayLoss(const CDisplayLoss &) = delete;
    CDisplayLoss &operator=(const CDisplayLoss &) = delete;

    // The program's own end has begun: a loss from now on ends the process
    // at once with status 0, as there is nothing left to store.
    void SetEnding();

    // Whether `message` is the platform's word that the display is gone.
    static bool IsLossMessage(const QString &message);

    // From the program's start until an object takes over nothing is open: a
    // display that cannot be reached while the application object connects
    // to it (the platform would abort the process), or one that goes away
    // before the main window is up, ends the process at once with status 1
    // after `words` on the error output. The platform may also crash when the
    // server goes while it connects; a crash then, with a local display that
    // no longer answers, ends the same way. Called once, before the
    // application object is made; `Connected` after it is made. From then
    // on, for the whole run, a write to a display that has gone fails
    // instead of ending the process with SIGPIPE: the loss is then met as
    // any other.
    static void WatchStartUp(std::function<QString()> words);
    static void Connected();

private:
    bool m_installed = false;
};

// True once the display connection is lost: from then on nothing can be
// shown, painted or asked. What would show a message, pump paint events or
// change the cursor leaves it out, and a question takes the answer given when
// nobody is there. The platform's X library knows of the loss before the
// platform says so (the platform ends the process right after its word, in
// the middle of whatever work its event processing interrupts): asked here
// first, the work under way goes on to its end without pumps or questions,
// and the event loop meets the loss then.
bool IsDisplayLost();

// While one lives, the program's close is storing and closing the project:
// the paint pumps in its way are left out. A loss of the display met in such
// a pump would end the process there, with the project half closed; met in
// the event loop after the close, nothing is left to do. A question the close
// must ask still runs its own event loop. Scopes nest.
class CHeldPaintPumps
{
public:
    CHeldPaintPumps();
    ~CHeldPaintPumps();
    CHeldPaintPumps(const CHeldPaintPumps &) = delete;
    CHeldPaintPumps &operator=(const CHeldPaintPumps &) = delete;
};

// False when paint events must not be pumped now: the display is gone or the
// program's close is running.
bool MayPumpPaintEvents();

// Every paint pump of the program: windows move and repaint while long work
// goes on, input stays queued (`more` leaves out more), and nothing happens
// when MayPumpPaintEvents says no.
void PumpPaintEvents(QEventLoop::ProcessEventsFlags more = {});

// The program's end from outside (a signal, the end of the session) runs from
// the event loop itself: never inside a command, whose writes belong
// together, nor inside a paint pump, whose caller goes on over the windows
// such an end frees. True when the end must wait now: `retry` then runs from
// the event loop once the command or the pump has ended (and asks again), as
// long as `context` lives.
bool EndMustWait(QObject *context, std::function<void()> retry);

// True while a close holds the paint pumps, that is while it runs.
bool PaintPumpsHeld();
