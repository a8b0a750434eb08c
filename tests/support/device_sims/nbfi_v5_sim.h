#pragma once

// NB-Fi v5 USB modem. AT mode: echo of each command, its reply lines and "OK"; "AT+SEND=EF01" answers the scripted
// packet ids, "AT+SEND_STATUS.<id>=?" the scripted statuses, "AT+USER.0=1" turns the dongle mode on. Dongle mode:
// whole HDLC frames go to the scripted meter and its answers come back unchanged; the AT-mode word (the same
// setting the transport reads) is echoed and brings the modem back to AT mode.

#include "scripted_meter_sim.h"
#include "serial_device_sim.h"

#include <QStringList>

#include <utility>

class NbfiV5Sim : public SerialDeviceSim
{
    Q_OBJECT

public:
    explicit NbfiV5Sim(QObject *parent = nullptr);

    ScriptedMeterSim &meter() { return scripted_meter; }
    // Packet ids given to successive "AT+SEND=EF01" (the last one repeats); an empty text gives no id line.
    void set_packet_ids(const QStringList &ids) { packet_ids = ids; }
    // Statuses given to successive status requests (the last one repeats).
    void set_statuses(const QList<int> &list) { statuses = list; }
    // Answer these commands (without line end) with "AT_PARAM_ERROR" the first time.
    void set_param_error_once(const QByteArray &command) { param_error_once = command; }
    // The first status request for packet `asked_id` is answered first by a late status answer of packet
    // `late_id` (an earlier request whose answer the modem gave late), then by its own answer, in one write.
    void send_late_status_first(quint32 asked_id, quint32 late_id, int status)
    {
        late_status = {asked_id, {late_id, status}};
    }
    // A modem that restarted on its own: in AT mode, unaware of any dongle session, it takes the AT-mode word
    // without echoing it.
    void restart_without_word_echo()
    {
        dongle = false;
        echo_word = false;
    }
    bool in_dongle_mode() const { return dongle; }
    // AT command lines received, without line ends, and the number of AT-mode words heard.
    const QList<QByteArray> &at_lines() const { return lines; }
    int words_heard() const { return words; }
    bool was_reset() const { return resets > 0; }

protected:
    void on_bytes(const QByteArray &bytes) override;

private:
    void handle_line(const QByteArray &line);
    bool take_word();

    ScriptedMeterSim scripted_meter;
    QByteArray buffer;
    QByteArray word;
    QStringList packet_ids{QStringLiteral("17")};
    QList<int> statuses{3};
    int id_index = 0;
    int status_index = 0;
    QByteArray param_error_once;
    std::pair<quint32, std::pair<quint32, int>> late_status{0, {0, 0}};
    bool echo_word = true;
    QList<QByteArray> lines;
    bool dongle = false;
    int words = 0;
    int resets = 0;
};
