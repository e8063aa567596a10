#pragma once

#include <QString>

#include <functional>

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

private:
    bool m_installed = false;
};

// True once the display connection is lost: from then on nothing can be
// shown, painted or asked. What would show a message, pump paint events or
// change the cursor leaves it out, and a question takes the answer given when
// nobody is there.
bool IsDisplayLost();
