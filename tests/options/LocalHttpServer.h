#pragma once
// A small HTTP server on 127.0.0.1 for the version-check tests: it records
// each request and answers with a prepared raw response (or stays silent).
#include <QByteArray>
#include <QList>
#include <QMap>
#include <QTcpServer>
#include <QTcpSocket>

namespace testsupport {

struct RecordedRequest {
    QByteArray requestLine;             // "GET /path?query HTTP/1.1"
    QByteArray method, target, version;
    QMap<QByteArray, QByteArray> headers; // names in lower case
};

class LocalHttpServer : public QObject {
    Q_OBJECT
public:
    explicit LocalHttpServer(QObject *parent = nullptr)
        : QObject(parent)
    {
        connect(&m_server, &QTcpServer::newConnection, this, &LocalHttpServer::onConnection);
        m_server.listen(QHostAddress::LocalHost, 0);
    }

    quint16 port() const { return m_server.serverPort(); }
    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(port()); }

    // The raw bytes sent after a request; empty means "answer nothing".
    void setRawResponse(const QByteArray &raw) { m_response = raw; }
    // A plain "200 OK" text reply with `body`.
    void setTextReply(const QByteArray &body, int status = 200, const QByteArray &reason = "OK",
                      const QByteArray &extraHeaders = QByteArray())
    {
        m_response = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason + "\r\n"
                     "Content-Type: text/html\r\n"
                     "Content-Length: " + QByteArray::number(body.size()) + "\r\n" + extraHeaders +
                     "Connection: close\r\n\r\n" + body;
    }

    QList<RecordedRequest> requests;

private:
    void onConnection()
    {
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            auto *buffer = new QByteArray;
            connect(socket, &QObject::destroyed, this, [buffer] { delete buffer; });
            connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
                *buffer += socket->readAll();
                const qsizetype end = buffer->indexOf("\r\n\r\n");
                if (end < 0)
                    return;
                record(buffer->left(end));
                buffer->clear();
                if (m_response.isEmpty())
                    return; // silent: the client has to give up by itself
                socket->write(m_response);
                socket->flush();
                socket->disconnectFromHost();
            });
        }
    }

    void record(const QByteArray &head)
    {
        RecordedRequest r;
        const QList<QByteArray> lines = head.split('\n');
        r.requestLine = lines.value(0).trimmed();
        const QList<QByteArray> parts = r.requestLine.split(' ');
        r.method = parts.value(0);
        r.target = parts.value(1);
        r.version = parts.value(2);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon > 0)
                r.headers.insert(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
        }
        requests.append(r);
    }

    QTcpServer m_server;
    QByteArray m_response;
};

} // namespace testsupport
