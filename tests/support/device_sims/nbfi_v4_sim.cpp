/*
 * Plays the modem's end of the serial line: host bytes are cut into frames, and each frame is
 * recorded and, unless the simulator is silent, handled by its kind. Info and settings requests
 * are answered from stored data, while meter frames go to the scripted meter and return as radio
 * packets. Replies of both sorts leave through answer() of the base class, so a requested split
 * applies to them too.
 */
#include "nbfi_v4_sim.h"

#include <QTimer>

using namespace nbfi_v4;

NbfiV4Sim::NbfiV4Sim(QObject *parent) : SerialDeviceSim(parent) {}

void NbfiV4Sim::on_bytes(const QByteArray &bytes)
{
    for (const SlipFrame &frame : SLIP_parse(rx, bytes)) {
        // Recorded before the silence check, so a test can also see the commands that got no
        // answer.
        host_commands.append(Command{frame.kind, frame.payload});
        if (!is_silent())
            handle(frame);
    }
}

void NbfiV4Sim::handle(const SlipFrame &frame)
{
    switch (frame.kind) {
    case KIND_INFO:
        answer(CMD_to_SLIP(KIND_INFO, info_reply));
        break;
    case KIND_SETTINGS:
        // The payload size tells a read from a write: one byte is a page index, eight are a page
        // selector and seven new bytes.
        if (frame.payload.size() == 1) {
            const int p = quint8(frame.payload.at(0));
            if (p < pages.size())
                answer(CMD_to_SLIP(KIND_SETTINGS, QByteArray(1, char(p)) + pages[p]));
        } else if (frame.payload.size() == 8) {
            // A write selects its page as KIND_SETTINGS plus the index, so KIND_SETTINGS + 2 means
            // page 2, while a read sends the bare index.
            const int p = quint8(frame.payload.at(0)) - KIND_SETTINGS;
            if (p >= 0 && p < pages.size())
                pages[p] = frame.payload.mid(1);
            answer(CMD_to_SLIP(KIND_SETTINGS, QByteArray(1, '\0')));
        }
        break;
    case KIND_DATA:
        if (!frame.payload.isEmpty() && quint8(frame.payload.at(0)) == PAYLOAD_HDLC) {
            for (const QByteArray &reply : scripted_meter.take(frame.payload.mid(1)))
                send_meter_answer(reply);
        }
        break;
    default:
        break;
    }
}

QByteArray NbfiV4Sim::radio_packet(const QByteArray &payload, quint8 part_type, quint8 byte5) const
{
    QByteArray packet;
    packet.append('\0');
    packet.append(char((meter_id >> 16) & 0xFF));
    packet.append(char((meter_id >> 8) & 0xFF));
    packet.append(char(meter_id & 0xFF));
    packet.append(char(part_type));
    packet.append(char(byte5));
    packet.append(payload);
    return packet;
}

void NbfiV4Sim::send_radio(const QByteArray &payload, quint8 part_type, quint8 byte5)
{
    answer(CMD_to_SLIP(KIND_RADIO, radio_packet(payload, part_type, byte5)));
}

void NbfiV4Sim::send_frames_in_one_write(const QList<QPair<quint8, QByteArray>> &frames)
{
    QByteArray bytes;
    for (const auto &frame : frames)
        bytes += CMD_to_SLIP(frame.first, frame.second);
    answer(bytes);
}

void NbfiV4Sim::send_meter_answer(const QByteArray &frame)
{
    const QByteArray payload = QByteArray(1, char(PAYLOAD_HDLC)) + frame;
    // The limit counts the marker byte too, but not the packet header.
    if (radio_part_size <= 0 || payload.size() <= radio_part_size) {
        send_radio(payload);
        return;
    }
    // First part: type 0xA0 with the top bit of byte 5 clear and two more header bytes; then parts of type 0x20.
    QByteArray first;
    first.append('\0');
    first.append('\0');
    first.append(payload.left(radio_part_size));
    QList<QPair<quint8, QByteArray>> packets;
    packets.append({KIND_RADIO, radio_packet(first, 0xA0, 0x00)});
    // With a limit of 40, a payload of 100 bytes gives 40 bytes in the first packet, then parts
    // from 40 (40 bytes) and from 80 (20 bytes).
    for (int from = radio_part_size; from < payload.size(); from += radio_part_size) {
        // A part of type 0x20 carries its data from byte 5 on, so byte 5 is data here.
        const QByteArray part = payload.mid(from, radio_part_size);
        packets.append({KIND_RADIO, radio_packet(part.mid(1), 0x20, quint8(part.at(0)))});
    }
    if (radio_part_delay <= 0) {
        send_frames_in_one_write(packets);
        return;
    }
    int delay = 0;
    for (const auto &packet : packets) {
        const QByteArray frame = CMD_to_SLIP(packet.first, packet.second);
        // The frame is captured by value because the packet list is gone when the timer fires.
        QTimer::singleShot(delay, this, [this, frame] { answer(frame); });
        delay += radio_part_delay;
    }
}
