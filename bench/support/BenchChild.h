#pragma once

// Another program run beside a benchmark and watched from outside while it runs: what it says on
// standard output and error (read as it comes, each text timed from the start), its CPU time and
// memory as the kernel counts them for all its threads, and its end on SIGTERM.
//
// Main thread of the benchmark. The child is killed when the object goes.

#include "support/BenchUsage.h"

#include <QByteArray>
#include <QFile>
#include <QStringList>

#include <csignal>
#include <functional>
#include <poll.h>

class BenchChild {
public:
    BenchChild() = default;
    ~BenchChild() { kill(); }
    BenchChild(const BenchChild&) = delete;
    BenchChild& operator=(const BenchChild&) = delete;

    // Starts program with arguments; environment's NAME=value entries are laid over ours. The
    // child's output is kept only when readOutput, else thrown away.
    bool start(const QString& program, const QStringList& arguments, const QStringList& environment = {},
               bool readOutput = true)
    {
        QList<QByteArray> argumentBytes{QFile::encodeName(program)};
        for (const QString& argument : arguments)
            argumentBytes.append(argument.toUtf8());
        QList<QByteArray> environmentBytes;
        for (char** entry = environ; *entry; ++entry) {
            const QByteArray line(*entry);
            const QByteArray name = line.left(line.indexOf('=') + 1);
            const bool replaced = std::any_of(environment.begin(), environment.end(),
                                              [&](const QString& given) { return given.toUtf8().startsWith(name); });
            if (!replaced)
                environmentBytes.append(line);
        }
        for (const QString& given : environment)
            environmentBytes.append(given.toUtf8());
        std::vector<char*> argv, envp;
        for (QByteArray& bytes : argumentBytes)
            argv.push_back(bytes.data());
        argv.push_back(nullptr);
        for (QByteArray& bytes : environmentBytes)
            envp.push_back(bytes.data());
        envp.push_back(nullptr);

        int pipeEnds[2] = {-1, -1};
        if (::pipe2(pipeEnds, O_CLOEXEC) != 0)
            return false;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (readOutput) {
            posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
            posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDERR_FILENO);
        } else {
            posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
            posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        }
        std::fflush(stdout);
        _startedAt = wallSeconds();
        const int spawned = posix_spawn(&_pid, argv[0], &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        ::close(pipeEnds[1]);
        _output = pipeEnds[0];
        if (spawned != 0) {
            _pid = -1;
            return false;
        }
        return true;
    }

    bool running() const { return _pid > 0; }
    pid_t pid() const { return _pid; }
    // Wall seconds since the child was started.
    double elapsed() const { return wallSeconds() - _startedAt; }
    const QByteArray& output() const { return _read; }

    // Reads what the child wrote meanwhile, without waiting longer than waitMs for it.
    void readAvailable(int waitMs = 0)
    {
        if (_output < 0)
            return;
        pollfd watched{_output, POLLIN, 0};
        if (::poll(&watched, 1, waitMs) <= 0)
            return;
        char buffer[8192];
        const ssize_t count = ::read(_output, buffer, sizeof buffer);
        if (count > 0) {
            _read.append(buffer, count);
        } else {
            ::close(_output);
            _output = -1;
        }
    }

    // Reads the output until done holds (checked at least every stepMs) or seconds have passed;
    // the wall seconds since the start when it held, else -1.
    double waitFor(const std::function<bool()>& done, double seconds, int stepMs = 5)
    {
        const double end = wallSeconds() + seconds;
        while (wallSeconds() < end) {
            if (done())
                return elapsed();
            if (_output >= 0)
                readAvailable(stepMs);
            else
                ::usleep(useconds_t(stepMs) * 1000);
        }
        return -1;
    }
    double waitForText(const QByteArray& text, double seconds)
    {
        return waitFor([&] { return _read.contains(text); }, seconds);
    }

    // User + system seconds of all the child's threads so far; 0 once it has ended.
    double cpuSeconds() const
    {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(_pid));
        if (_pid <= 0 || !stat.open(QIODevice::ReadOnly))
            return 0;
        const QByteArray line = stat.readAll();
        // The fields after the command's name, which may hold spaces, closed by the last ')'.
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() < 13)
            return 0;
        const double ticks = double(::sysconf(_SC_CLK_TCK));
        return (fields[11].toDouble() + fields[12].toDouble()) / ticks;   // utime, stime
    }
    // A line of the child's /proc status in kB ("VmRSS", "VmHWM"); 0 when it cannot be read.
    long statusKb(const char* field) const
    {
        QFile status(QStringLiteral("/proc/%1/status").arg(_pid));
        if (_pid <= 0 || !status.open(QIODevice::ReadOnly))
            return 0;
        const QByteArray name = QByteArray(field) + ':';
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith(name))
                return line.mid(name.size()).trimmed().split(' ').value(0).toLong();
        }
        return 0;
    }

    // SIGTERM, then waits up to seconds for the end: the exit status, 128 + the signal that ended
    // it, or -1 when it hung (it is killed then).
    int terminate(double seconds = 30)
    {
        if (_pid <= 0)
            return -1;
        ::kill(_pid, SIGTERM);
        const double end = wallSeconds() + seconds;
        int status = 0;
        while (wallSeconds() < end) {
            readAvailable(5);
            if (::waitpid(_pid, &status, WNOHANG) == _pid) {
                _pid = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
        }
        kill();
        return -1;
    }

    void kill()
    {
        if (_pid > 0) {
            ::kill(_pid, SIGKILL);
            ::waitpid(_pid, nullptr, 0);
            _pid = -1;
        }
        if (_output >= 0) {
            ::close(_output);
            _output = -1;
        }
    }

private:
    pid_t _pid = -1;
    int _output = -1;
    double _startedAt = 0;
    QByteArray _read;
};
