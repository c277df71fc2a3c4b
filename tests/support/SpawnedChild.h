#pragma once

// This test executable run again as a child process, its standard output (and, when asked, its
// standard error) read through a pipe.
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
    enum class Read { Output, OutputAndErrors };
    // arguments follow the executable's own path; environment's NAME=value entries are laid over
    // ours (a name given replaces ours).
    SpawnedChild(const QStringList& arguments, const QStringList& environment, Read read = Read::Output);
    // Another program (its path) the same way.
    SpawnedChild(const QString& program, const QStringList& arguments, const QStringList& environment,
                 Read read = Read::Output);
    // Kills the child if it still runs.
    ~SpawnedChild();
    SpawnedChild(const SpawnedChild&) = delete;
    SpawnedChild& operator=(const SpawnedChild&) = delete;

    bool started() const { return _pid > 0; }
    // What was read so far.
    const QByteArray& output() const { return _read; }
    // Everything the child wrote until its output holds text (never, for an empty text), it closed
    // its output, or nothing came for quiet.
    QByteArray readUntil(const QByteArray& text, std::chrono::milliseconds quiet);
    // SIGKILL, then waits for the child to end.
    void kill();
    // SIGTERM; waitForExit tells how the child ended.
    void terminate();
    // Reads everything until the child closes its output, then waits for it to end: its exit
    // status, or 128 plus the signal that ended it; -1 when nothing was started or the child hung
    // (it is killed then).
    int waitForExit();

private:
    pid_t _pid = -1;
    int _output = -1;
    QByteArray _read;
    bool _closed = false;
};

// Runs the one test the filter names (disabled or not) in a child process, its errors read too,
// and expects it to pass with nothing said after its verdict: no warning and no sanitizer report
// from the process's own end (image decoders' notes on files' contents are turned off in the
// child). What the child wrote.
QByteArray expectChildTestPasses(const QString& filter);
