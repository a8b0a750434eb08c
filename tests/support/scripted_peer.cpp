/*
 * Drives the far end of a link from the event loop: reads from the attached device gather in one
 * buffer, complete frames are cut from it, and each draws at most one reply, written back in
 * chunks. The TCP and serial peers only supply the device. Nothing is read or sent until one is
 * attached; detaching drops a half-received frame but keeps the record of received bytes and the
 * replies still queued.
 */
#include "scripted_peer.h"

#include <QHostAddress>
#include <QTimer>

ScriptedPeer::ScriptedPeer(QObject *parent) : QObject(parent) {}

void ScriptedPeer::attach(QIODevice *io)
{
    device = io;
    connect(io, &QIODevice::readyRead, this, &ScriptedPeer::on_ready_read);
    if (io->bytesAvailable() > 0) // bytes that came before the peer took the connection
        QTimer::singleShot(0, this, &ScriptedPeer::on_ready_read);
}

void ScriptedPeer::detach()
{
    if (device)
        device->disconnect(this);
    device = nullptr;
    pending.clear();
}

void ScriptedPeer::send(const QByteArray &bytes)
{
    // A delayed chunk may come due after detach(); with no device it is dropped.
    if (!device)
        return;
    device->write(bytes);
    if (auto *socket = qobject_cast<QAbstractSocket *>(device.data()))
        socket->flush();
    else if (auto *serial = qobject_cast<QSerialPort *>(device.data()))
        serial->flush();
}

void ScriptedPeer::send_chunks(const Reply &chunks)
{
    for (int i = 0; i < chunks.size(); ++i) {
        const QByteArray chunk = chunks.at(i);
        // Delays count from this call, not from the previous chunk: with a pause of 20 ms, chunks
        // 1 and 2 go out after 20 and 40 ms.
        if (i == 0)
            send(chunk);
        else
            QTimer::singleShot(chunk_pause_ms * i, this, [this, chunk] { send(chunk); });
    }
}

void ScriptedPeer::on_ready_read()
{
    if (!device)
        return;
    const QByteArray bytes = device->readAll();
    all_received.append(bytes);
    emit bytes_received(bytes);
    pending.append(bytes);
    // One read may bring several frames or only part of one, so cutting goes on until the buffer
    // runs short.
    for (;;) {
        const int start = pending.indexOf(char(0x7E));
        if (start < 0) {
            pending.clear();
            return;
        }
        pending.remove(0, start);
        if (pending.size() < 3)
            return;
        // The length has 11 bits, the upper three from the first byte, and leaves out both flags:
        // A1 02 gives 258, a frame of 260 bytes.
        const int length = ((static_cast<uint8_t>(pending.at(1)) & 0x07) << 8) | static_cast<uint8_t>(pending.at(2));
        // Only the opening flag is dropped, so the search resumes at the next flag inside the
        // rejected bytes.
        if (length < 4 || (pending.size() >= length + 2 && pending.at(length + 1) != char(0x7E))) {
            pending.remove(0, 1);
            continue;
        }
        if (pending.size() < length + 2)
            return;
        const QByteArray frame = pending.left(length + 2);
        pending.remove(0, length + 2);
        received_frames.append(frame);
        emit frame_received(frame);
        Reply reply;
        // A handler takes precedence and leaves the queue untouched; with neither, the frame goes
        // unanswered.
        if (handler)
            reply = handler(frame);
        else if (!replies.isEmpty())
            reply = replies.takeFirst();
        send_chunks(reply);
    }
}

ScriptedTcpPeer::ScriptedTcpPeer(QObject *parent) : ScriptedPeer(parent)
{
    connect(&server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *socket = server.nextPendingConnection()) {
            ++connection_count;
            if (client) {
                // The old socket is disconnected from the peer before the abort, and the newcomer
                // takes its place.
                detach();
                client->abort();
                client->deleteLater();
            }
            client = socket;
            attach(socket);
        }
    });
}

bool ScriptedTcpPeer::listen()
{
    return server.listen(QHostAddress::LocalHost, 0);
}

void ScriptedTcpPeer::close_client()
{
    if (!client)
        return;
    detach();
    client->disconnectFromHost();
    client->deleteLater();
    client = nullptr;
}

ScriptedSerialPeer::ScriptedSerialPeer(const QString &path, QObject *parent) : ScriptedPeer(parent)
{
    port.setPortName(path);
    port.setBaudRate(QSerialPort::Baud9600);
    port.setDataBits(QSerialPort::Data8);
    port.setParity(QSerialPort::NoParity);
    port.setStopBits(QSerialPort::OneStop);
    port.setFlowControl(QSerialPort::NoFlowControl);
}

bool ScriptedSerialPeer::open()
{
    if (!port.open(QIODevice::ReadWrite))
        return false;
    attach(&port);
    return true;
}

void ScriptedSerialPeer::close()
{
    detach();
    port.close();
}
