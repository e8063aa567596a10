#pragma once

#include <QObject>

#include <functional>
#include <memory>

class QSocketNotifier;

// SIGTERM, SIGHUP and SIGINT (a logout or shutdown without a session manager,
// a closed terminal, Ctrl+C) end the program as its Exit command does, so that
// nothing the user typed is lost with it. The signal handler only writes the
// signal's number into a pipe; the event loop of the GUI thread reads it and
// calls `onEnd` there. One object at a time; the handlers in force before
// are put back when it goes.
class CEndSignals : public QObject
{
public:
    explicit CEndSignals(std::function<void()> onEnd);
    ~CEndSignals() override;
    CEndSignals(const CEndSignals &) = delete;
    CEndSignals &operator=(const CEndSignals &) = delete;

    // False when the signals could not be caught; they then end the program
    // as they always did.
    bool IsCatching() const { return m_catching; }

    // The program's end has begun: a signal that comes from now on is taken
    // and dropped, so that a second one cannot cut the end short. The
    // handlers in force before come back only when the object goes.
    void KeepUntilEnd();

private:
    void OnSignalled();

    std::function<void()> m_onEnd;
    std::unique_ptr<QSocketNotifier> m_notifier;
    bool m_catching = false;
};
