// A small HTTP server on 127.0.0.1 for the window tests: answers GET requests from a table of
// paths (status, content type, body, an optional delay), 404 for anything else, and records the
// paths and user agents it was asked for. One request per connection. An answer can drip: its
// head at once, then its body one byte every DripMs.
#pragma once

#include <QHostAddress>
#include <QMap>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <memory>

// Set fills a table keyed by the request path exactly as it appears in the request line, query
// included; Paths and UserAgents gain one entry per request head received, in arrival order.
class TLocalHttpServer : public QObject {
 public:
  // DelayMs holds back the whole answer, while DripMs > 0 sends the head at once and then one body
  // byte per tick.
  struct TAnswer {
    int Status = 200;
    QByteArray Body;
    QByteArray ContentType = "text/html; charset=utf-8";
    int DelayMs = 0;
    QByteArray Location{};  // for redirects
    int DripMs = 0;
  };

  TLocalHttpServer() {
    // Port 0 lets the system choose a free port; Base, Port and HostAndPort read the chosen one
    // back from the server.
    server_.listen(QHostAddress(QStringLiteral("127.0.0.1")), 0);
    connect(&server_, &QTcpServer::newConnection, this, [this] {
      while (QTcpSocket* socket = server_.nextPendingConnection()) {
        // Both connections use the socket as context, so its handlers go away with it once
        // deleteLater runs after the peer or the server closes.
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { Read(socket); });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
      }
    });
  }

  QString Base() const { return QStringLiteral("http://127.0.0.1:%1").arg(server_.serverPort()); }
  int Port() const { return server_.serverPort(); }
  QString HostAndPort() const { return QStringLiteral("127.0.0.1:%1").arg(server_.serverPort()); }
  void Set(const QString& path, TAnswer answer) { answers_[path] = std::move(answer); }
  QStringList Paths;
  QStringList UserAgents;

 private:
  // Bytes pile up per socket until the blank line that ends the head; any request body is never
  // read.
  void Read(QTcpSocket* socket) {
    QByteArray& buffer = buffers_[socket];
    buffer += socket->readAll();
    const int end = buffer.indexOf("\r\n\r\n");
    if (end < 0) return;
    // Lines still end in '\r' here, which trimmed() removes below.
    const QList<QByteArray> lines = buffer.left(end).split('\n');
    buffers_.remove(socket);
    // "GET /a?b HTTP/1.1" gives "/a?b"; a malformed line gives an empty path.
    const QList<QByteArray> request = lines.value(0).trimmed().split(' ');
    const QString path = QString::fromUtf8(request.value(1));
    QString agent;
    // The header name is matched in any case; the last User-Agent line wins, and the agent stays
    // empty without one.
    for (const QByteArray& line : lines)
      if (line.toLower().startsWith("user-agent:"))
        agent = QString::fromUtf8(line.mid(11).trimmed());
    Paths.push_back(path);
    UserAgents.push_back(agent);
    TAnswer answer;
    if (answers_.contains(path)) answer = answers_[path];
    else answer = {404, "<html><body><h1>Not found</h1></body></html>"};
    // The answer is captured by value, so a Set after the request arrives does not change it.
    auto send = [socket, answer] {
      // Content-Length is always the whole body, dripped or not.
      QByteArray head = "HTTP/1.1 " + QByteArray::number(answer.Status) +
                        " X\r\nContent-Type: " + answer.ContentType +
                        "\r\nContent-Length: " + QByteArray::number(answer.Body.size()) +
                        "\r\nConnection: close\r\n";
      if (!answer.Location.isEmpty()) head += "Location: " + answer.Location + "\r\n";
      if (answer.DripMs > 0) {
        socket->write(head + "\r\n");
        auto* drip = new QTimer(socket);
        // With body "abc" and DripMs 10, ticks send "a", "b", "c"; the fourth stops the timer and
        // closes the connection.
        auto sent = std::make_shared<qsizetype>(0);
        connect(drip, &QTimer::timeout, socket, [socket, drip, sent, body = answer.Body] {
          if (*sent >= body.size()) {
            drip->stop();
            socket->disconnectFromHost();
            return;
          }
          socket->write(body.mid((*sent)++, 1));
        });
        drip->start(answer.DripMs);
        return;
      }
      socket->write(head + "\r\n" + answer.Body);
      socket->disconnectFromHost();
    };
    // The delay timer's context is the socket, so a socket gone before the delay ends gets no
    // answer.
    if (answer.DelayMs > 0) QTimer::singleShot(answer.DelayMs, socket, send);
    else send();
  }

  QTcpServer server_;
  QMap<QString, TAnswer> answers_;
  QMap<QTcpSocket*, QByteArray> buffers_;
};
