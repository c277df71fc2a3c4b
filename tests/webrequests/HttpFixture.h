#pragma once

// A small HTTP server on 127.0.0.1 for the transport's tests: it reads each request's head and
// answers what the test's function says, on the thread that made it (the test's main thread, whose
// events run while the test waits). One request per connection; the connection is closed after
// the answer.

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QTcpServer>

#include <functional>
#include <vector>

namespace WebTest {

struct Asked {
    QByteArray method;
    QByteArray path;
    QHash<QByteArray, QByteArray> headers;   // names in lower case
};

// What the server sends for a request; hang keeps the connection open with nothing sent.
struct Answer {
    QByteArray bytes;
    bool hang = false;
};

// A whole response: the status line, the headers given, and the body (with its length unless
// withLength is false, in which case closing the connection ends it).
QByteArray response(int status, const QByteArray& body, const QList<QByteArray>& headers = {}, bool withLength = true);

class HttpFixture : public QObject {
public:
    using Answering = std::function<Answer(const Asked&)>;

    explicit HttpFixture(Answering answering);
    quint16 port() const { return _server.serverPort(); }
    std::vector<Asked> asked() const { return _asked; }

private:
    void connectionArrived();

    Answering _answering;
    QTcpServer _server;
    std::vector<Asked> _asked;
};

} // namespace WebTest
