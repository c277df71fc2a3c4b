/*
 * Listens on the loopback address and answers requests with what the test's function returns. Each
 * connection gets a handler that waits until the whole head has arrived, parses and records it,
 * then writes the answer and closes, or leaves the connection open if told to hang.
 */
#include "webrequests/HttpFixture.h"

#include <QTcpSocket>

namespace WebTest {

QByteArray response(int status, const QByteArray& body, const QList<QByteArray>& headers, bool withLength)
{
    QByteArray text = "HTTP/1.1 " + QByteArray::number(status) + " Status\r\nConnection: close\r\n";
    for (const QByteArray& header : headers)
        text += header + "\r\n";
    if (withLength)
        text += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    return text + "\r\n" + body;
}

namespace {

Asked parseHead(const QByteArray& head)
{
    Asked asked;
    const QList<QByteArray> lines = head.split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    asked.method = requestLine.value(0);
    asked.path = requestLine.value(1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        // Skips the blank line at the end and a line that has no name before its colon.
        if (colon > 0)
            asked.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
    }
    return asked;
}

} // namespace

HttpFixture::HttpFixture(Answering answering)
    : _answering(std::move(answering))
{
    connect(&_server, &QTcpServer::newConnection, this, &HttpFixture::connectionArrived);
    // No port is given, so the system picks a free one, which port() reports.
    _server.listen(QHostAddress::LocalHost);
}

void HttpFixture::connectionArrived()
{
    while (QTcpSocket* socket = _server.nextPendingConnection()) {
        socket->setParent(this);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
            // Peeking leaves a partial head in the socket, so the next readyRead sees it from its
            // start again.
            const QByteArray received = socket->peek(socket->bytesAvailable());
            const qsizetype end = received.indexOf("\r\n\r\n");
            if (end < 0)
                return;
            // Removes the head and its four closing bytes, so that a later readyRead does not
            // answer the same request twice.
            socket->read(end + 4);
            const Asked asked = parseHead(received.left(end));
            _asked.push_back(asked);
            const Answer answer = _answering(asked);
            if (answer.hang)
                return;
            socket->write(answer.bytes);
            socket->disconnectFromHost();
        });
    }
}

} // namespace WebTest
