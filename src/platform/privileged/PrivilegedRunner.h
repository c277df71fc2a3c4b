#pragma once

// Runs a tool with administrator rights and waits for it to end. The standard runner starts
// pkexec with the tool and its arguments as an argument list (never through a shell); pkexec asks
// the desktop's polkit agent for the password. No agent, a dismissed dialog or a refused right end
// with a non-zero status: a clear failure, never a false success.
//
// Returns when the tool has ended. On the GUI thread the wait runs a local event loop that lets
// the windows paint but holds back user input; other threads block.

#include <QString>
#include <QStringList>

class PrivilegedRunner {
public:
    struct Result {
        bool started = false;
        int exitCode = -1;
        QString error;   // why it failed, for the log
        bool succeeded() const { return started && exitCode == 0; }
    };

    virtual ~PrivilegedRunner() = default;
    virtual Result run(const QString& tool, const QStringList& arguments) = 0;
    // Whether the runner can ask for rights at all.
    virtual bool isAvailable() const = 0;

    // The pkexec runner of the process.
    static PrivilegedRunner& standard();
};

// The pkexec runner; program is the pkexec binary (a test may name another).
class PkexecRunner : public PrivilegedRunner {
public:
    explicit PkexecRunner(QString program = QStringLiteral("/usr/bin/pkexec"));
    Result run(const QString& tool, const QStringList& arguments) override;
    bool isAvailable() const override;

private:
    QString _program;
};
