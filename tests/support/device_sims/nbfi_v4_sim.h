#pragma once

// NB-Fi v4 USB modem: command frames DD kind data check DE; replies to the info and settings commands; frames of
// kind 0x32 (0xD3 and a meter frame) go to the scripted meter, whose answers come back as radio packets of kind
// 0x10 from the meter's modem id.

#include "scripted_meter_sim.h"
#include "serial_device_sim.h"

#include "connection/nbfi_command_frame.h"

#include <QVector>

class NbfiV4Sim : public SerialDeviceSim
{
    Q_OBJECT

public:
    struct Command
    {
        quint8 kind;
        QByteArray data;
    };

    explicit NbfiV4Sim(QObject *parent = nullptr);

    ScriptedMeterSim &meter() { return scripted_meter; }
    // The 24-bit modem id that radio packets carry as their sender.
    void set_meter_modem_id(quint32 id) { meter_id = id; }
    // The seven bytes of settings page p that a page read returns.
    void set_page(int page, const QByteArray &seven_bytes) { pages[page] = seven_bytes; }
    QByteArray page(int page) const { return pages.value(page); }
    // Data of the reply to command 0x09 (4 bytes by default).
    void set_info_reply(const QByteArray &data) { info_reply = data; }
    // Meter answers go out as several radio packets of at most part_size payload bytes (0: one packet).
    void set_radio_part_size(int part_size) { radio_part_size = part_size; }
    // Delay between the radio parts of one answer, in ms; 0 sends all parts in one write.
    void set_radio_part_delay(int ms) { radio_part_delay = ms; }

    // Every host command, decoded, in order.
    const QVector<Command> &commands() const { return host_commands; }
    void clear_records() override
    {
        SerialDeviceSim::clear_records();
        host_commands.clear();
    }
    // Sends a radio packet (kind 0x10) from the meter's modem id with this part type and payload.
    void send_radio(const QByteArray &payload, quint8 part_type = 0xA0, quint8 byte5 = 0x80);
    // The data of such a radio packet, unframed.
    QByteArray radio_packet(const QByteArray &payload, quint8 part_type = 0xA0, quint8 byte5 = 0x80) const;
    // Sends several good frames in one write.
    void send_frames_in_one_write(const QList<QPair<quint8, QByteArray>> &frames);

protected:
    void on_bytes(const QByteArray &bytes) override;

private:
    void handle(const nbfi_v4::SlipFrame &frame);
    void send_meter_answer(const QByteArray &frame);

    nbfi_v4::type_slip_buf rx;
    QVector<Command> host_commands;
    ScriptedMeterSim scripted_meter;
    QVector<QByteArray> pages = QVector<QByteArray>(8, QByteArray(7, '\x01'));
    QByteArray info_reply = QByteArray::fromHex("04010203");
    quint32 meter_id = 0;
    int radio_part_size = 0;
    int radio_part_delay = 2;
};
