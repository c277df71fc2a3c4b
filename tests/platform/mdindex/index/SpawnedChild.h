#pragma once

// This test executable run again as a child process, its standard output read through a pipe.
//
// Started with posix_spawn, not QProcess: Qt 6.4 starts a child through its own clone call, which
// ThreadSanitizer does not see as a fork, and afterwards the sanitizer's record of the starting
// thread is wrong: every later hand-over of memory from that thread, through any lock, is reported
// as a race whose earlier access has no stack.

#include <QByteArray>
#include <QStringList>

#include <chrono>
#include <sys/types.h>

class SpawnedChild {
public:
    // arguments follow the executable's own path; environment adds NAME=value entries to ours.
    SpawnedChild(const QStringList& arguments, const QStringList& environment);
    // Kills the child if it still runs.
    ~SpawnedChild();
    SpawnedChild(const SpawnedChild&) = delete;
    SpawnedChild& operator=(const SpawnedChild&) = delete;

    bool started() const { return _pid > 0; }
    // Everything the child wrote until its output holds text, it closed its output, or nothing
    // came for quiet.
    QByteArray readUntil(const QByteArray& text, std::chrono::milliseconds quiet);
    // SIGKILL, then waits for the child to end.
    void kill();

private:
    pid_t _pid = -1;
    int _output = -1;
    QByteArray _read;
};
