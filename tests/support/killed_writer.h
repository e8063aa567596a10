#pragma once

#include <csignal>
#include <functional>

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

// Runs `write` in a child process and kills it hard `settleMicros` after it
// called `ready` (its sign that it is in the middle of writing). `write` is
// meant to write until it is killed. True when the child was told it was
// ready and died by the signal.
inline bool KillWriterMidway(const std::function<void(const std::function<void()> &ready)> &write,
                             useconds_t settleMicros)
{
    int fds[2];
    if (pipe(fds) != 0)
        return false;
    const pid_t child = fork();
    if (child < 0) {
        close(fds[0]);
        close(fds[1]);
        return false;
    }
    if (child == 0) {
        close(fds[0]);
        write([&] {
            if (::write(fds[1], "x", 1) != 1)
                _exit(3);
        });
        _exit(0);
    }
    close(fds[1]);
    char c = 0;
    const bool ready = read(fds[0], &c, 1) == 1;
    if (ready)
        usleep(settleMicros);
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    close(fds[0]);
    return ready && WIFSIGNALED(status);
}
