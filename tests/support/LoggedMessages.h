#pragma once

// The messages of one kind logged while it lives, kept from the output. Main thread; one at a time.

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <utility>

class LoggedMessages {
public:
    explicit LoggedMessages(QtMsgType type)
    {
        sType = type;
        _previous = qInstallMessageHandler(&LoggedMessages::keep);
    }
    ~LoggedMessages()
    {
        qInstallMessageHandler(_previous);
        sSeen.clear();
    }
    LoggedMessages(const LoggedMessages&) = delete;
    LoggedMessages& operator=(const LoggedMessages&) = delete;

    // What was logged since the last take.
    QStringList take() { return std::exchange(sSeen, {}); }

private:
    static void keep(QtMsgType type, const QMessageLogContext&, const QString& message)
    {
        if (type == sType)
            sSeen.append(message);
    }
    static inline QtMsgType sType = QtWarningMsg;
    static inline QStringList sSeen;
    QtMessageHandler _previous = nullptr;
};
