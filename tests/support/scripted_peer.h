#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSerialPort>
#include <QTcpServer>
#include <QTcpSocket>

#include <functional>

// The far end of a link in a test, scripted: it collects what the transport sends, cuts it into HDLC frames by their
// flag and length, and answers each frame with the next queued reply (or with what a handler returns). A reply is a
// list of chunks, written one by one with a short pause so that the transport receives them as separate reads.
class ScriptedPeer : public QObject
{
    Q_OBJECT
public:
    using Reply = QList<QByteArray>;
    using Handler = std::function<Reply(const QByteArray &frame)>;

    explicit ScriptedPeer(QObject *parent = nullptr);

    void push_reply(const Reply &chunks) { replies.append(chunks); }
    void set_handler(Handler h) { handler = std::move(h); }
    void set_chunk_pause_ms(int ms) { chunk_pause_ms = ms; }

    // Writes bytes to the transport now.
    void send(const QByteArray &bytes);
    // Writes the chunks one after another with the chunk pause between them.
    void send_chunks(const Reply &chunks);

    QByteArray received() const { return all_received; }
    QList<QByteArray> frames() const { return received_frames; }
    bool attached() const { return device != nullptr; }

signals:
    void frame_received(const QByteArray &frame);
    void bytes_received(const QByteArray &bytes);

protected:
    void attach(QIODevice *io);
    void detach();

private:
    void on_ready_read();

    QPointer<QIODevice> device;
    QByteArray pending;
    QByteArray all_received;
    QList<QByteArray> received_frames;
    QList<Reply> replies;
    Handler handler;
    int chunk_pause_ms = 20;
};

// A scripted peer listening on a loopback TCP port; it serves one client at a time.
class ScriptedTcpPeer : public ScriptedPeer
{
    Q_OBJECT
public:
    explicit ScriptedTcpPeer(QObject *parent = nullptr);
    bool listen(); // 127.0.0.1, a free port
    quint16 port() const { return server.serverPort(); }
    // Closes the client connection from the peer's side.
    void close_client();
    int connections() const { return connection_count; }

private:
    QTcpServer server;
    QPointer<QTcpSocket> client;
    int connection_count = 0;
};

// A scripted peer on the far end of a pseudo-terminal pair.
class ScriptedSerialPeer : public ScriptedPeer
{
    Q_OBJECT
public:
    explicit ScriptedSerialPeer(const QString &path, QObject *parent = nullptr);
    bool open();
    void close();

private:
    QSerialPort port;
};
