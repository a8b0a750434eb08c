/*
 * Serves the adapter's framed protocol over a local TCP connection. on_ready_read() cuts requests
 * out of the stream, removes the escaping and checks the CRC; handle() records each request,
 * applies the faults a test has set, then carries out the command. Answers pass through send(),
 * which may drop or hold them, to write_frame(), which may split them. An update clears the area,
 * sends the header and contiguous image pieces, checks, and then restarts to install the image.
 */
#include "lx520_tcp_sim.h"

#include <QTimer>

namespace {
constexpr char MARK = char(0x98);

QByteArray escaped(const QByteArray &body)
{
    QByteArray out;
    for (char c : body) {
        out.append(c);
        // A zero after each 0x98 in the body keeps data from looking like a frame mark: 98 03 goes
        // out as 98 00 03.
        if (c == MARK)
            out.append('\0');
    }
    return out;
}
} // namespace

Lx520TcpSim::Lx520TcpSim(QObject *parent) : QObject(parent)
{
    connect(&server, &QTcpServer::newConnection, this, &Lx520TcpSim::on_connection);
    sim1_block = QByteArray("\x00\x01", 2) + "internet" + '\0' + "user1" + '\0' + "secret1" + '\0';
    sim2_block = QByteArray("\x01\x02", 2) + "internet2" + '\0' + "user2" + '\0' + "secret2" + '\0';
    parameters = QByteArray::fromHex("00 01 04 0C 33C8D600 2726 000A 0FDB") + "127.0.0.1";
    set_version(1, 80);
}

bool Lx520TcpSim::listen()
{
    // Port 0 lets the system choose a free port, so simulators running side by side do not
    // collide.
    return server.listen(QHostAddress::LocalHost, 0);
}

void Lx520TcpSim::set_version(int major, int minor)
{
    description = QByteArray("KESTOR  ZEP-1  v") + QByteArray::number(major) + '.' + QByteArray::number(minor) + '~';
}

QList<int> Lx520TcpSim::commands() const
{
    QList<int> list;
    for (const Request &r : received)
        list << r.command;
    return list;
}

QByteArray Lx520TcpSim::answer_frame(uint8_t result, const QByteArray &data)
{
    QByteArray body = QByteArray(2, '\0') + char(result) + data;
    // The CRC is taken over the unescaped body and then escaped with it, since its own bytes may
    // be 0x98.
    const uint16_t crc = Lx520ImageStore::crc_modbus(body);
    body.append(char(crc >> 8)).append(char(crc));
    return QByteArray("\x98\x03", 2) + escaped(body) + QByteArray("\x98\x04", 2);
}

void Lx520TcpSim::on_connection()
{
    while (QTcpSocket *s = server.nextPendingConnection()) {
        // The newest connection replaces the earlier one, and a half-received request of the old
        // one is discarded with the buffer.
        if (socket)
            socket->deleteLater();
        socket = s;
        buffer.clear();
        connect(s, &QTcpSocket::readyRead, this, &Lx520TcpSim::on_ready_read);
    }
}

void Lx520TcpSim::on_ready_read()
{
    buffer += socket->readAll();
    for (;;) {
        const int start = buffer.indexOf(QByteArray("\x00\x98\x01", 3));
        if (start < 0)
            return;
        const int end = buffer.indexOf(QByteArray("\x98\x02\x00", 3), start + 3);
        // An incomplete frame stays in the buffer until more bytes arrive.
        if (end < 0)
            return;
        const QByteArray wire = buffer.mid(start + 3, end - start - 3);
        buffer.remove(0, end + 3);
        QByteArray body;
        bool good = true;
        for (int i = 0; i < wire.size(); ++i) {
            body.append(wire.at(i));
            if (wire.at(i) == MARK) {
                // Inside a frame 0x98 must be followed by its stuffed zero; anything else spoils
                // the whole frame.
                if (i + 1 >= wire.size() || wire.at(i + 1) != '\0') {
                    good = false;
                    break;
                }
                ++i;
            }
        }
        // The shortest request has five bytes: two zeros, the command and a two-byte CRC.
        if (!good || body.size() < 5)
            continue;
        const uint16_t crc = uint16_t(uint8_t(body.at(body.size() - 2)) << 8 | uint8_t(body.at(body.size() - 1)));
        // A bad frame is skipped without an answer or a record, so the client sees a timeout.
        if (crc != Lx520ImageStore::crc_modbus(body.left(body.size() - 2)) || body.at(0) != 0 || body.at(1) != 0)
            continue;
        handle(body.left(body.size() - 2));
    }
}

void Lx520TcpSim::handle(const QByteArray &body)
{
    const int command = uint8_t(body.at(2));
    const QByteArray data = body.mid(3);
    // Recorded before any drop or refusal, so commands() also lists requests that failed on
    // purpose.
    received.append({command, data});
    emit request_received(command);
    // With drop_skip at 1, the first matching request is served and the second cuts the
    // connection.
    if (command == drop_command && drop_skip > 0) {
        --drop_skip;
    } else if (command == drop_command) {
        drop_command = -1;
        if (socket)
            socket->abort();
        return;
    }
    if (command == hold_command) {
        hold_command = -1;
        // Set before the command runs, so its own answer is held along with those that follow
        // until the release.
        holding = true;
        if (hold_ms >= 0)
            QTimer::singleShot(hold_ms, this, &Lx520TcpSim::release_answers);
    }
    if (command == refused_command) {
        if (refused_skip > 0) {
            --refused_skip;
        } else {
            // The refusal applies once and returns before the switch, so the command changes
            // nothing.
            refused_command = -1;
            send(refused_result, QByteArray());
            return;
        }
    }
    switch (command) {
    case 254: {
        // Fixed layout of 54 bytes: 16 counting bytes, up to 32 of description from offset 16, and
        // six closing bytes from offset 48. A shorter description leaves zeros behind it.
        QByteArray info(54, '\0');
        for (int i = 0; i < 16; ++i)
            info[i] = char(i);
        info.replace(16, qMin(32, description.size()), description.left(32));
        info.replace(48, 6, "TAIL42");
        send(0, info);
        break;
    }
    case 11:
    case 10: {
        QByteArray &block = command == 11 ? sim1_block : sim2_block;
        uint8_t result = 0;
        // Empty data is a read. A write takes the pending result, and if that is not 0 the old
        // block stays and is sent back with the error.
        if (!data.isEmpty()) {
            result = next_write_result;
            next_write_result = 0;
            if (result == 0)
                block = data;
        }
        send(result, block);
        break;
    }
    case 9: {
        uint8_t result = 0;
        if (!data.isEmpty()) {
            result = next_write_result;
            next_write_result = 0;
            if (result == 0)
                parameters = data;
        }
        send(result, parameters);
        break;
    }
    case 12:
        send(0, QByteArray("\x01\x02\x03\x04", 4) + "89701000000000000001,860000000000001,-71,127.0.0.1");
        break;
    case 14:
        send(0, QByteArray(1, char(frequency_code)));
        break;
    case 7: {
        QByteArray number(5, '\0');
        // The number follows a zero byte, low byte first: 123456 (0x1E240) becomes 00 40 E2 01 00.
        for (int i = 0; i < 4; ++i)
            number[1 + i] = char(modem_number >> (8 * i));
        send(0, number);
        break;
    }
    case 1: {
        QByteArray words(16, '\0');
        // High byte first, unlike the number above: 0x08010000 is sent as 08 01 00 00.
        for (int i = 0; i < 4; ++i)
            words[i] = char(store.start_address >> (24 - 8 * i));
        send(0, words);
        break;
    }
    case 2:
        store.clear();
        checked = false;
        next_offset = 0;
        send(0, QByteArray());
        break;
    case 3:
        send(store.set_header(data) ? 0 : 2, QByteArray());
        break;
    case 4: {
        // Three offset bytes and at least one data byte are required.
        if (data.size() < 4) {
            send(1, QByteArray());
            break;
        }
        const uint32_t offset = uint32_t(uint8_t(data.at(0))) << 16 | uint32_t(uint8_t(data.at(1))) << 8 |
                                uint8_t(data.at(2));
        // Pieces must follow on without gaps or repeats: after 64 bytes at offset 0 the next must
        // start at 64, and sending offset 0 again gets result 1.
        if (offset != next_offset || data.size() > 3 + 64) {
            send(1, QByteArray());
            break;
        }
        store.write(offset, data.mid(3));
        next_offset += uint32_t(data.size() - 3);
        send(0, QByteArray());
        break;
    }
    case 5: {
        const int result = forced_check >= 0 ? forced_check : store.check();
        forced_check = -1;
        checked = result == 0;
        // The check's outcome travels as data; the frame's own result stays 0 even when the check
        // fails.
        send(0, QByteArray(1, char(result)));
        break;
    }
    case 6:
        // Not answered: the adapter restarts, running the checked image.
        if (!reboot_restarts)
            break;
        // Without a passed check the connection still closes, but the installed image stays as it
        // was.
        if (checked)
            store.apply();
        checked = false;
        if (socket)
            socket->disconnectFromHost();
        break;
    default:
        break; // unknown commands are not answered
    }
}

void Lx520TcpSim::release_answers()
{
    holding = false;
    const auto frames = held;
    held.clear();
    // Answers of a connection that has since closed are lost with it.
    for (const auto &frame : frames)
        if (frame.first && frame.first == socket)
            write_frame(frame.second);
}

void Lx520TcpSim::send(uint8_t result, const QByteArray &data)
{
    if (silent || !socket)
        return;
    const QByteArray frame = answer_frame(result, data);
    if (holding) {
        // The socket is kept with the frame so that a later connection does not receive this
        // answer.
        held.append({socket, frame});
        return;
    }
    write_frame(frame);
}

void Lx520TcpSim::write_frame(const QByteArray &frame)
{
    if (!socket)
        return;
    if (split_at > 0 && split_at < frame.size()) {
        const QByteArray rest = frame.mid(split_at);
        socket->write(frame.left(split_at));
        // Pushes the first part out on its own, so the client is likely to read an incomplete
        // frame.
        socket->flush();
        // The split applies to one frame; a frame no longer than split_at leaves it set for a
        // later one.
        split_at = 0;
        // The connection may be gone when the timer fires; QPointer then reads as null and the
        // rest is dropped.
        QPointer<QTcpSocket> s = socket;
        QTimer::singleShot(30, this, [s, rest] {
            if (s)
                s->write(rest);
        });
        return;
    }
    socket->write(frame);
}
