#include "support/SpawnedChild.h"

#include <QCoreApplication>
#include <QFile>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

extern char** environ;

SpawnedChild::SpawnedChild(const QStringList& arguments, const QStringList& environment, Read read)
    : SpawnedChild(QCoreApplication::applicationFilePath(), arguments, environment, read)
{
}

SpawnedChild::SpawnedChild(const QString& program, const QStringList& arguments, const QStringList& environment,
                           Read read)
{
    std::vector<QByteArray> argumentBytes{QFile::encodeName(program)};
    for (const QString& argument : arguments)
        argumentBytes.push_back(argument.toLocal8Bit());
    std::vector<QByteArray> environmentBytes;
    const auto nameOf = [](const QByteArray& entry) { return entry.left(entry.indexOf('=') + 1); };
    QList<QByteArray> givenNames;
    for (const QString& entry : environment)
        givenNames.append(nameOf(entry.toLocal8Bit()));
    for (char** entry = environ; *entry; ++entry) {
        const QByteArray ours(*entry);
        if (!givenNames.contains(nameOf(ours)))
            environmentBytes.push_back(ours);
    }
    for (const QString& entry : environment)
        environmentBytes.push_back(entry.toLocal8Bit());
    const auto pointers = [](std::vector<QByteArray>& bytes) {
        std::vector<char*> list;
        for (QByteArray& item : bytes)
            list.push_back(item.data());
        list.push_back(nullptr);
        return list;
    };
    std::vector<char*> argv = pointers(argumentBytes);
    std::vector<char*> envp = pointers(environmentBytes);

    int pipeEnds[2];
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0)
        return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    if (read == Read::OutputAndErrors)
        posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDERR_FILENO);
    const int error = ::posix_spawn(&_pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeEnds[1]);
    if (error != 0) {
        _pid = -1;
        ::close(pipeEnds[0]);
        return;
    }
    _output = pipeEnds[0];
}

SpawnedChild::~SpawnedChild()
{
    kill();
    if (_output >= 0)
        ::close(_output);
}

QByteArray SpawnedChild::readUntil(const QByteArray& text, std::chrono::milliseconds quiet)
{
    while (_output >= 0 && !_closed && (text.isEmpty() || !_read.contains(text))) {
        // A signal the test process handles (a child's end, with a handler for it installed)
        // interrupts the wait: it is no silence of the child's, and taken for one the child
        // would be killed as hung.
        pollfd ready{_output, POLLIN, 0};
        const int polled = ::poll(&ready, 1, int(quiet.count()));
        if (polled < 0 && errno == EINTR)
            continue;
        if (polled <= 0)
            break;
        char buffer[4096];
        const ssize_t length = ::read(_output, buffer, sizeof buffer);
        if (length < 0 && errno == EINTR)
            continue;
        if (length <= 0) {
            _closed = length == 0;
            break;
        }
        _read.append(buffer, length);
    }
    return _read;
}

void SpawnedChild::kill()
{
    if (_pid <= 0)
        return;
    ::kill(_pid, SIGKILL);
    int status = 0;
    ::waitpid(_pid, &status, 0);
    _pid = -1;
}

void SpawnedChild::terminate()
{
    if (_pid > 0)
        ::kill(_pid, SIGTERM);
}

int SpawnedChild::waitForExit()
{
    if (_pid <= 0)
        return -1;
    readUntil(QByteArray(), std::chrono::minutes(5));
    if (!_closed) {
        kill();   // silent for minutes with its output open: hung
        return -1;
    }
    int status = 0;
    ::waitpid(_pid, &status, 0);
    _pid = -1;
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return WEXITSTATUS(status);
}

QByteArray expectChildTestPasses(const QString& filter)
{
    // An image decoder's note on a file's contents is no fault of the child's end; on a busy
    // machine a crawl may come to the child's odd files just as it ends and land the note after
    // the verdict. Only that category is kept quiet, any other warning still shows.
    QString rules = qEnvironmentVariable("QT_LOGGING_RULES");
    if (!rules.isEmpty())
        rules += u';';
    rules += QStringLiteral("qt.gui.imageio.*.warning=false");
    SpawnedChild child({QStringLiteral("--gtest_filter=") + filter, QStringLiteral("--gtest_also_run_disabled_tests")},
                       {QStringLiteral("QT_LOGGING_RULES=") + rules}, SpawnedChild::Read::OutputAndErrors);
    EXPECT_TRUE(child.started());
    const int status = child.waitForExit();
    const QByteArray output = child.output();
    EXPECT_EQ(status, 0) << output.toStdString();
    const QByteArray verdict = "[  PASSED  ] 1 test.\n";
    const qsizetype at = output.indexOf(verdict);
    EXPECT_GE(at, 0) << output.toStdString();
    if (at >= 0) {
        EXPECT_EQ(output.mid(at + verdict.size()).trimmed(), QByteArray()) << output.toStdString();
    }
    return output;
}
