#pragma once

// One running instance of the program per user session. The first start claims the program's
// name in the desktop session and from then on answers requests to open files or to come
// forward; a later start finds the name taken, hands its files (or, with none, the request to come
// forward) to the running instance and ends. The desktop's launchers send the same requests, so a
// file opened from the file manager reaches the running instance too.
//
// The owner sets onOpen and onActivate; they run from the event loop, after the request has been
// answered, so a slow open never keeps the asking process waiting. Without a desktop session every
// start runs on its own (Role::Alone) and one log line says why. Main thread.

#include <QObject>
#include <QStringList>

#include <functional>

class SingleInstance : public QObject {
    Q_OBJECT
public:
    enum class Role {
        Primary,   // this process is the session's instance and answers requests
        Secondary, // another process is: hand over and end
        Alone,     // no session to register with: run on its own
    };

    // applicationId: the program's reverse-DNS name, the same as its desktop entry's file name.
    explicit SingleInstance(const QString& applicationId, QObject* parent = nullptr);
    ~SingleInstance() override;

    // Tries to become the session's instance; asked once, at start-up.
    Role registerInstance();
    Role role() const { return m_role; }

    // In a secondary: hands the absolute paths to the running instance, or asks it to come
    // forward when there are none. False, after a log line, when it did not answer.
    bool handOver(const QStringList& paths);

    // Local files to open, as absolute paths; never empty.
    std::function<void(const QStringList& paths)> onOpen;
    std::function<void()> onActivate;

    // What an open request names, as paths: the local file URLs among uris; others are dropped.
    static QStringList pathsFromURIs(const QStringList& uris);

private:
    friend class SingleInstanceRequests;
    void openRequested(const QStringList& uris);
    void activateRequested();

    QString m_applicationId;
    QString m_objectPath;
    Role m_role = Role::Alone;
};
