#pragma once

// A one-answer HTTP server on the loopback host for tests of network code:
// every request gets the same canned response, or none at all.

#include <QByteArray>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

class CLocalHttpServer : public QTcpServer
{
public:
    // `response` is the whole answer (status line, headers, body); an empty
    // one leaves the connection open without answering.
    explicit CLocalHttpServer(QByteArray response) : m_response(std::move(response))
    {
        listen(QHostAddress::LocalHost);
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    m_request += socket->readAll();
                    if (!m_request.contains("\r\n\r\n") || m_response.isEmpty())
                        return;
                    ++m_answered;
                    socket->write(m_response);
                    socket->disconnectFromHost();
                });
            }
        });
    }

    static QByteArray Answer(int status, const QByteArray &body, const QByteArray &headers = {})
    {
        return "HTTP/1.1 " + QByteArray::number(status) + " X\r\nContent-Length: "
               + QByteArray::number(body.size()) + "\r\nConnection: close\r\n" + headers + "\r\n"
               + body;
    }

    QUrl Url(const QString &path = QStringLiteral("/version.txt")) const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(serverPort()).arg(path));
    }
    int Answered() const { return m_answered; }

private:
    QByteArray m_response;
    QByteArray m_request;
    int m_answered = 0;
};
